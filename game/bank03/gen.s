; The bank-03 sprite generators and their neighbours in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK03 GEN", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- the graphics-slot release called from here, as its own unit has it ----
.include "gfx_release.inc"

; ---- synthetic ROM tables ----
.segment "TD3C3"
  .word $1400, $1480, $1500, $1580 ; page-word tables by selector
.repeat 16, i
  .word 1 << ((i * 7) & 15)        ; column masks
.endrepeat

; ==== Page column bits and sprite graphics reset ====
.segment "SD3F3"
.a16
.i8
;@ body CODE_03D3F3 M0X1
CODE_03D3F3:
  sta $06
  sec
  php
  rep #$10
  phx
  lda $04
  lsr a
  lsr a
  lsr a
  lsr a
  and #$000F
  asl a
  tax
  lda f:$03D3CB,x
  sta $0C
  lda $0150
  asl a
  tay
  lda $06
  xba
  and #$0007
  asl a
  asl a
  asl a
  asl a
  sta $00
  lda $04
  xba
  and #$000F
  ora $00
  tax
  lda $6CAA,x
  and #$003F
  asl a
  tyx
  clc
  adc f:$03D3C3,x
  sta $02
  lda ($02)
  plx
  plp
.i8
  ora $0C
  sta ($02)
  rtl

.segment "SD5E4"
.a8
.i8
;@ body CODE_03D5E4 M1X1
CODE_03D5E4:
  phx
  phy
  php
  rep #$20
  ldx #$5C
@slot:
  lda $6F00,x
  beq @next
  jsl $03AF0D
  lda $7402,x
  and #$00FF
  sta $7402,x
@next:
  dex
  dex
  dex
  dex
  bpl @slot
  lda #$FFFF
  sta $7ECC
  plp
  ply
  plx
  rtl

; ==== The generator stop and the row spawner's starter ====
; The stop every generator that removes itself ends in: frees the generator
; slot Y and zeroes the level spawn-list byte it came from.
.segment "SD62C"
.a16
.i16
gen_stop:
  sep #$30
  ldx $0C0C,y
  lda #$00
  sta f:$7028CA,x
  rep #$30
  lda #$0000
  sta $0C04,y
  rts

; ---- stand-in of despawn_sprite_stage_ID: frees slot X ----
.segment "SA31E"
.a16
.i8
  stz $6F00,x
  lda #$00FF
  sta $74A2,x
  sec
  rtl

; ==== Group remover ====
; Watches the sprite slots listed at $0FEF-$0FF5 ($0FF7 = 2 x entries);
; once none is within -256 to +511 pixels of the screen it removes them all,
; empties the list and stops.
.segment "SE190"
.a16
.i16
;@ body bank_03_E190 M0X0 check=bank03_group_list_check@group_cleared
bank_03_E190:
  phy
  sep #$10
  ldy $0FF7
@scan:
  sty $00
  lda $0FED,y
  tay
  lda $7680,y
  clc
  adc #$0100
  cmp #$0300
  bcs @far
  lda $7682,y
  clc
  adc #$0100
  cmp #$0300
  bcs @far
  rep #$10
  ply
  rts
@far:
  ldy $00
  dey
  dey
  bne @scan
  ldy $0FF7
@remove:
  sty $00
  ldx $0FED,y
  jsl $03A31E
  ldy $00
  lda #$0000
  sta $0FED,y
  dey
  dey
  bne @remove
  rep #$10
  ply
group_cleared:
  stz $0C76
  stz $0FF7
  jmp gen_stop

.segment "SE2CC"
;@ body bank_03_E2CC M0X0
bank_03_E2CC:
  lda $0C3E
  beq @arm
  jmp gen_stop
@arm:
  inc $0C3E
  lda a:$0039
  sta $0C44
  rts

; ---- entries run by the interpreter at every width ----
;@ row 03CD07  ; CODE_03CD07
;@ row 03D060  ; bank_03_D060
;@ row 03D127  ; CODE_03D127
;@ row 03D129  ; CODE_03D129
;@ row 03D942  ; CODE_03D942
;@ row 03D9C6  ; CODE_03D9C6
;@ row 03E002  ; bank_03_E002
;@ row 03EC91  ; CODE_03EC91
;@ row 03EEF6  ; CODE_03EEF6
;@ row 03F6B1  ; CODE_03F6B1
