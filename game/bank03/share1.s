; The lower share of bank 03 ($03:94B8-$03:B4D6) in a LoROM image of ours:
; the routines with bodies at their ROM addresses, and small stand-ins for
; what they call elsewhere. Entries the interpreter runs keep a row without
; a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK03 SHARE1", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- stand-ins ----
; CODE_04906C (bank $04, mirrored at $00): Z set for the IDs $001E, $0133,
; $012A, $009B and $0074 of the word $7360,X.
.segment "S906C"
.a8
.i8
CODE_04906C:
  php
  rep #$20
  lda $7360,x
  cmp #$001E
  beq @yes
  cmp #$0133
  beq @yes
  cmp #$012A
  beq @yes
  cmp #$009B
  beq @yes
  cmp #$0074
  beq @yes
  plp
  rep #$02
  rtl
@yes:
  plp
  sep #$02
  rtl
; CODE_0EBE8D (bank $0E, mirrored at $02): Z set for the ID $0156.
.segment "SBE8D"
CODE_0EBE8D:
  php
  rep #$20
  lda $7360,x
  cmp #$0156
  beq @yes
  plp
  rep #$02
  rtl
@yes:
  plp
  sep #$02
  rtl
; CODE_03D35D: the table index in Y, from $0F62.
.segment "SD35D"
.a8
.i8
  ldy $0F62
  rtl
; The contact-effect routines of the dispatch: each marks its call at $0F64.
.segment "SB18B"
  lda #$02
  sta $0F64
  rts
.segment "SB1C4"
  lda #$03
  sta $0F64
  rts
; $03:B1F0: counts its calls at $0F66.
.segment "SB1F0"
  inc $0F66
  rts

; ==== Sprite slot tables: clearing every entry, the engine's state routines ====
; The 16 ambient entries and 24 sprite slots, last to first: state word free,
; word 1 of family 9 $00FF.
.segment "S94B8"
.a8
.i8
;@ body clear_all_sprites M1X1 M0X1
clear_all_sprites:
  rep #$30
  lda #$00FF
  ldx #$009C
@entry:
  stz $6EC0,x
  sta $7462,x
  dex
  dex
  dex
  dex
  bpl @entry
  sep #$30
  rtl
; The per-sprite handler and the state routines run in the interpreter.
;@ row 039A12 entry=handle_sprite
;@ row 039A90 entry=spr_state_main
;@ row 03A085 entry=spr_state_on_head_bop
;@ row 03A247 entry=spr_state_turn_star

; ==== Defeat exemption test and contact services ====
; CODE_03B078 runs with a 16-bit accumulator, where it has no body.
.segment "SB078"
;@ row 03B078
  rtl

.segment "SB133"
.a8
.i8
;@ body CODE_03B133 M1X1
;@ table CODE_03B133_table 4
CODE_03B133:
  ldy $7D36,x
  bpl @done
  jsl $03D35D
  tyx
  jsr (.loword(CODE_03B133_table),x)
@done:
  rtl
; $03:B141: the contact effects by table index (ROM data; these are ours).
CODE_03B133_table:
  .word $B149, $B149, $B18B, $B1C4
;@ row 03B149
  lda #$01
  sta $0F64
  rts
;@ row 03B18B
;@ row 03B1C4
;@ row 03B1F0

.segment "SB20B"
.a8
.i8
;@ body CODE_03B20B M1X1
CODE_03B20B:
  stz $60D4
  jsr $B1F0
  rtl

.segment "SB24B"
;@ body CODE_03B24B M0X1 M1X1 handover=B25B
CODE_03B24B:
  jsl $04906C
  beq @exempt
  jsl $0EBE8D
  bne @defeat
@exempt:
  ldx $12
  sec
  rtl
; $03:B25B, the defeat routine (the other share of the bank): a stand-in
; that marks the sprite it defeats and returns to the exemption test's caller.
@defeat:
  stx $0F68
  clc
  rtl
