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
; push_sound_queue (bank $00): the sound queued as the game's routine does
; with a 16-bit accumulator and 8-bit index registers.
.segment "S85D2"
.a16
.i8
  ldy a:$0057
  sta a:$0059,y
  inc a:$0057
  rtl
; spawn_ambient_sprite (bank $00): the entry offset from $0F38; keeps the
; type in $0F3C and counts its calls in $0F3A.
.segment "S8B21"
.a16
.i8
  sta $0F3C
  ldy $0F38
  inc $0F3A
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
.assert * = $0394CF, error, "clear_all_sprites runs into $03:94CF"
; The per-sprite handler and the state routines run in the interpreter.
;@ row 039A12 entry=handle_sprite
;@ row 039A90 entry=spr_state_main
;@ row 03A085 entry=spr_state_on_head_bop
;@ row 03A247 entry=spr_state_turn_star

; ==== Spawning and removal ====
; CODE_039D68: a carried sprite back in the running state, with two of its
; per-ID properties reloaded.
.segment "S9D68"
.a16
.i8
;@ body CODE_039D68 M0X1
CODE_039D68:
  lda #$0010
  sta $6F00,x
  lda $7862,x
  ora #$00FF
  sta $7862,x
  txy
  rep #$10
  lda $7360,y
  asl a
  tax
  lda $0A9F1A,x
  and #$00FF
  sta $74A2,y
  lda $7360,y
  cmp #$0108
  bne @rom
  lda $7900,y
  bne @chosen
@rom:
  lda $0A9B1C,x
@chosen:
  and #$000C
  ora $7040,y
  sta $7040,y
  sep #$10
  tyx
  rtl

; Removal: the spawn-list byte, then the slot, its graphics slot and the
; player's tie to it.
;@ body despawn_sprite_stage_ID M1X1 M0X1
;@ body despawn_sprite_free_slot M0X1
.include "sprite_removal.inc"

; The spawn entries: four scan the slots for a free one from slot 23 (or
; the caller's Y) down to slot 6, the fifth sets up the caller's slot Y.
;@ body spawn_sprite_init M0X1
spawn_sprite_init:
  ldy #$5C
;@ body CODE_03A34E M0X1
CODE_03A34E:
  pha
@scan:
  lda $6F00,y
  beq @found
  dey
  dey
  dey
  dey
  cpy #$18
  bcs @scan
  pla
  clc
  rtl
@found:
  lda #$0002
  bra spawn_found
;@ body spawn_sprite_active M0X1
spawn_sprite_active:
  ldy #$5C
;@ body spawn_sprite_active_y M0X1
spawn_sprite_active_y:
  pha
@scan:
  lda $6F00,y
  beq spawn_found_active
  dey
  dey
  dey
  dey
  cpy #$18
  bcs @scan
  pla
  clc
  rtl
;@ body spawn_sprite M0X1
spawn_sprite:
  pha
  bra spawn_setup
; A free slot of the scanning entries: its state and the words only they
; clear.
spawn_found_active:
  lda #$0010
spawn_found:
  sta $6F00,y
  lda #$00FF
  sta $74A0,y
  lda #$0000
  sta $7400,y
  sta $7D96,y
  sta $7900,y
  sta $7902,y
  bra spawn_cleared
spawn_setup:
  lda #$0000
spawn_cleared:
  sta $7220,y
  sta $7222,y
  sta $7976,y
  sta $70E0,y
  sta $7D36,y
  sta $7978,y
  sta $79D6,y
  sta $79D8,y
  sta $7A36,y
  sta $7A38,y
  sta $7A96,y
  sta $7A98,y
  sta $7AF6,y
  sta $7AF8,y
  sta $7402,y
  sta $7860,y
  sta $6F02,y
  sta $7D38,y
  sta $7720,y
  sta $7680,y
  sta $7682,y
  sta $7540,y
  sta $75E0,y
  sta $77C0,y
  dec a
  sta $7362,y
  sta $7722,y
  lda #$1FFF
  sta $7862,y
  pla
  sta $7360,y
  phx
  asl a
  rep #$10
  tax
  sep #$20
  phy
; The set position code: (k + 7) * 4 for the first of the six set codes
; (from the last) that equals the ID's, else 0.
  lda $0AA716,x
  ldy #$0006
@code:
  cmp $6EB5,y
  beq @coded
  dey
  bne @code
  tya
  bra @position
@coded:
  tya
  adc #$06
  asl a
  asl a
@position:
  rep #$20
  and #$00FF
  ply
  sta $7180,y
  lda $0A9F1B,x
  and #$00FF
  eor #$0020
  sta $7042,y
  lda $0A9F1A,x
  and #$00FF
  sta $74A2,y
  lda $0AA317,x
  and #$FF00
  beq @low
  ora #$00FF
@low:
  xba
  sta $7542,y
  lda $0AA318,x
  and #$FF00
  beq @high
  ora #$00FF
@high:
  xba
  asl a
  asl a
  asl a
  asl a
  sta $75E2,y
  lda $0A9B1C,x
  sta $7040,y
  lda $0A971E,x
  sta $6FA2,y
  lda $0A9320,x
  sta $6FA0,y
; The hit-box record of the low five bits.
  and #$001F
  asl a
  asl a
  asl a
  tax
  lda $0A9220,x
  sta $7B56,y
  lda $0A9222,x
  sta $7B58,y
  lda $0A9224,x
  sta $7BB6,y
  lda $0A9226,x
  sta $7BB8,y
  sep #$10
  plx
  sec
  rtl

; Each entry at its ROM address.
.assert despawn_sprite_free_slot = $03A32E, error, "despawn_sprite_free_slot moved"
.assert spawn_sprite_init = $03A34C, error, "spawn_sprite_init moved"
.assert CODE_03A34E = $03A34E, error, "CODE_03A34E moved"
.assert spawn_sprite_active = $03A364, error, "spawn_sprite_active moved"
.assert spawn_sprite_active_y = $03A366, error, "spawn_sprite_active_y moved"
.assert spawn_sprite = $03A377, error, "spawn_sprite moved"

; The per-ID property tables of bank $0A (ROM data; these are ours), where
; this image mirrors bank $0A.
.segment "T9220"
.repeat $18F6, i
  .byte (i * 73 + (i >> 7) * 5 + 17) & $FF
.endrepeat

; ==== Contact hit effects and the special contact routine ====
; The hit effect: under the cooldown $0CCE, a sound and an ambient sprite of
; type $01BE, placed from the sprite's pair tables (CODE_03A0A1) or halfway
; between player and sprite (CODE_03A0E5 / CODE_03A0E7, which ends in the
; first one's last steps).
.segment "SA0A1"
.a16
.i8
;@ body CODE_03A0A1 M0X1
CODE_03A0A1:
  lda $0CCE
  bne hit_effect_done
  lda #$0010
  sta $0CCE
  lda #$000C
  jsl $0085D2
  lda #$01BE
  jsl $008B21
  lda $7C76,x
  cmp #$8000
  ror a
  clc
  adc $7CD6,x
  sec
  sbc #$0008
  sta $70A2,y
  lda $7C78,x
  cmp #$8000
  ror a
  clc
  adc $7CD8,x
  sec
  sbc #$0008
hit_effect_y:
  sta $7142,y
  lda #$0005
  sta $7782,y
hit_effect_done:
  rtl

;@ body CODE_03A0E5 M0X1
CODE_03A0E5:
  ldy #$0C
;@ body CODE_03A0E7 M0X1
CODE_03A0E7:
  lda $0CCE
  bne hit_effect_done
  tya
  jsl $0085D2
  lda #$0010
  sta $0CCE
  lda #$01BE
  jsl $008B21
  lda $7C16,x
  cmp #$8000
  ror a
  clc
  adc $608C
  sta $70A2,y
  lda $7C18,x
  cmp #$8000
  ror a
  clc
  adc $6122
  clc
  adc $6090
  bra hit_effect_y
; The next entry of the bank follows here.
.assert CODE_03A0E5 = $03A0E5, error, "CODE_03A0E5 moved"
.assert * = $03A11D, error, "CODE_03A0E7 runs into $03:A11D"

; A negative contact type: the reaction index from $03:D35D, the reaction
; called through the table behind the routine; an index past the table has
; the interpreter make the call through the bytes after it, as the console
; does.
.segment "SA1BE"
.a8
.i8
;@ body CODE_03A1BE M1X1
;@ table CODE_03A1BE_table 4 guard
CODE_03A1BE:
  ldy $7D36,x
  bpl @done
  jsl $03D35D
  tyx
  jsr (.loword(CODE_03A1BE_table),x)
@done:
  rtl
; $03:A1CC: the reactions by index (ROM data; these are ours).
CODE_03A1BE_table:
  .word $A1D4, $A1D4, $A209, $A22E
.assert * = $03A1D4, error, "the first reaction moved"
; The reactions, interpreted: each marks its call at $0F6A.
;@ row 03A1D4
  lda #$01
  sta $0F6A
  rts
.segment "SA209"
;@ row 03A209
  lda #$02
  sta $0F6A
  rts
.segment "SA22E"
;@ row 03A22E
  lda #$03
  sta $0F6A
  rts
; $03:D4A1, the word an index of 1 takes across the first two entries (high
; byte of the one, low byte of the other): marks 4.
.segment "SD4A1"
  lda #$04
  sta $0F6A
  rts

; ==== Defeat exemption test and contact services ====
; CODE_03B078 runs with a 16-bit accumulator, where it has no body.
.segment "SB078"
;@ row 03B078
  rtl

.segment "SB133"
.a8
.i8
; An index past the table has the interpreter make the call through the
; bytes after it, as the console does.
;@ body CODE_03B133 M1X1
;@ table CODE_03B133_table 4 guard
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
; A sprite that is not exempt goes on into the defeat routine at $03:B25B as
; a tail jump: with a 16-bit accumulator into its body, otherwise the
; interpreter runs it.
;@ body CODE_03B24B M0X1 M1X1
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
