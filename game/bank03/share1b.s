; The lower share of bank 03, second unit: the extra-life award and defeat
; effect, the contact handlers of this share, the player's hit responses,
; the graphics-slot claim and release, and the star and coin drops, each at
; its ROM address in a LoROM image of ours; small stand-ins of ours for what
; they call elsewhere. Entries the interpreter runs keep a row without a
; body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK03 SHARE1B", $20, $14, $07, $00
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
; push_sound_queue as bank 00 has it: the sound in A appended at $0059 + the
; count $0057.
.segment "S85D2"
.a16
.i8
  ldy a:$0057
  sta a:$0059,y
  inc a:$0057
  rtl
; spawn_ambient_sprite: the ambient slot offset from $0F38, the next call
; taking the next entry; the type in A stands for the per-type value it
; writes to $7002,Y; counts its calls in $0F3A.
.segment "S8B21"
.a16
.i8
  ldy $0F38
  sta $7002,y
  inc $0F3A
  iny
  iny
  iny
  iny
  sty $0F38
  dey
  dey
  dey
  dey
  rtl
; CODE_04F74A (bank $04, mirrored at $00): clears $60DE and $60D4 and counts
; its calls in $0F3C.
.segment "SF74A"
.a16
.i8
  stz $60DE
  stz $60D4
  inc $0F3C
  rtl
; CODE_03A0E5 (sound $0C) runs into CODE_03A0E7: the contact effect keeps
; its sound in $0F20 and counts its calls in $0F22.
.segment "SA0E5"
.a16
.i8
  ldy #$0C
  sty $0F20
  inc $0F22
  rtl
; despawn_sprite_stage_ID: keeps the slot in $0F24 and counts its calls in
; $0F26.
.segment "SA31E"
.a16
.i8
  stx $0F24
  inc $0F26
  rtl
; spawn_sprite: slot Y takes the ID in A, which also stands for the property
; word $7042,Y it loads; counts its calls in $0F28.
.segment "SA377"
.a16
.i8
  sta $7360,y
  sta $7042,y
  inc $0F28
  rtl
; The sprite-defeat routine's common exit, as the game has it.
.segment "SB3BE"
.a16
.i8
defeat_exit:
  ldx $12
  clc
  rtl
; (the drop dispatcher up to $03:B3F1)
.res $B3F1 - $B3C2, $00

; ==== Extra-life award and defeat effect ====
.segment "SA4A2"
.a16
.i8
;@ body CODE_03A4A2 M0X1
CODE_03A4A2:
  lda #$0001
;@ body CODE_03A4A5 M0X1
CODE_03A4A5:
  sta a:$0004
  clc
  adc $0379
  sta $0379
  lda a:$0004
  clc
  adc $037F
  sta $037F
  lda #$0008
  jsl $0085D2
  lsr a:$0004
  lda #$01BF
  jsl $008B21
  lda a:$0000
  sta $70A2,y
  lda a:$0002
  sta $7142,y
  lda a:$0004
  sta $73C2,y
  lda #$0040
  sta $7782,y
  lda #$FF00
  sta $71E2,y
  rtl
.assert * = $03A4E9, lderror, "CODE_03A4A5 grew"
;@ body CODE_03A4E9 M0X1
CODE_03A4E9:
  sta a:$0006
  lda $70E2,x
  sta a:$0000
  lda $7182,x
  sta a:$0002
  lda #$0226
  jsl $008B21
  lda a:$0000
  sta $70A2,y
  lda a:$0002
  sta $7142,y
  lda $7002,y
  ora a:$0006
  sta $7002,y
  lda #$0040
  sta $7782,y
  lda #$FE80
  sta $71E2,y
.assert * = $03A520, lderror, "CODE_03A4E9 grew"
;@ body CODE_03A520 M0X1
CODE_03A520:
  inc $037B
  lda $037B
  cmp #$0064
  bcc @out
  jsl $03A4A2
  lda #$FE40
  sta $71E2,y
  stz $037B
@out:
  rtl
.assert * = $03A539, lderror, "CODE_03A520 grew"
; The sprite distances that follow run in the interpreter.
;@ row 03A539
;@ row 03A550

; ==== Sprite-contact handlers (entered by JSR, X = the table index) ====
.segment "SA6B5"
.a16
.i8
; The player bounces off; the sprite stops in state $0E.
;@ body bank_03_A6B5 M0X1
bank_03_A6B5:
  ldx $12
  ldy #$3A
  jsl $03A0E7
  lda #$000E
  sta $6F00,x
  stz $7220,x
  stz $7222,x
  lda #$FC00
  sta $60AA
  lda #$8001
  sta $60D2
  rts
.assert * = $03A6D6, lderror, "bank_03_A6B5 grew"

.segment "SA79B"
;@ body bank_03_A79B M0X0 M1X1
bank_03_A79B:
  rts
; (other routines up to $03:A7AB)
.res $A7AB - $A79C, $00
.a16
.i8
; The horizontal push: P = the player's x speed, S = the sprite's, D = the
; sprite's x distance from the player; the carry holds whether the two move
; apart, then whether S >= P.
;@ body bank_03_A7AB M0X1
bank_03_A7AB:
  ldx $12
  lda $60A8
  ora $7220,x
  beq bank_03_A79B
  rep #$10
.i16
  lda $60A8
  eor $7220,x
  asl a
  lda $60A8
  pha
  ldy $7220,x
  eor $7C16,x
  bpl @player_away
  bcs @player_takes
  tya
  sec
  sbc $60A8
  eor $60A8
  bmi @sprite
@player_takes:
  sty $60A8
  bra @sprite
@player_away:
  bcs @sprite
  stz $60A8
@sprite:
  pla
  tay
  eor $7C16,x
  bpl @sprite_away
  bcs @done
  stz $7220,x
  bra @done
@sprite_away:
  bcs @sprite_takes
  tya
  sec
  sbc $7220,x
  eor $7220,x
  bmi @done
@sprite_takes:
  tya
  sta $7220,x
@done:
  sep #$10
.i8
  jsl $03A0E5
  rts
.assert * <= $03A806, lderror, "bank_03_A7AB grew"

.segment "SA80B"
.a16
.i8
; No response: the sprite routine goes on after its call of the dispatcher.
;@ body bank_03_A80B M0X1
bank_03_A80B:
  ldx $12
  pla
  rtl
; Entered with a 16-bit accumulator, where it has no body.
;@ row 03A813

; ==== Player-hit responses ====
;@ body bank_03_A8AE M0X1
;@ body bank_03_A8C1 M0X1
;@ body bank_03_A8CF M0X1
;@ body bank_03_A8D3 M0X1
;@ body bank_03_A8FC M0X1
;@ body bank_03_A901 M0X1
;@ body bank_03_A936 M0X1
;@ body bank_03_A940 M0X1
;@ body bank_03_A94A M0X1
;@ body bank_03_A94B M0X1
.include "hit_responses.inc"

; ==== Sprite graphics slots ====
; The tile writers, the other claims and releases run in the interpreter.
;@ row 03AA2E
;@ row 03AA3C
;@ row 03AA52
;@ row 03AA60
;@ row 03AAAB
;@ row 03AB1C
;@ row 03ABFA
;@ row 03AE60
;@ row 03AEEB
;@ row 03AEFD
.segment "SADFE"
.a16
.i8
; The whole graphics area for sprite X (key 0) when every slot is free.
;@ body CODE_03ADFE M0X1
CODE_03ADFE:
  lda $7ECC
  bne @taken
  dec a
  sta $7ECE
  sta $7ECC
  stz $7722,x
  sec
  rtl
@taken:
  clc
  rtl
.assert * = $03AE11, lderror, "CODE_03ADFE grew"
;@ body CODE_03AF0D M0X1
.include "gfx_release.inc"

; ==== Star and coin drops ====
;@ body CODE_03B212 M0X1
;@ body CODE_03B4D6 M0X1
;@ row 03B4DF
.include "item_effects.inc"
; Inside the defeat routine, whose body runs through it.
;@ row 03B35B

.segment "SB3BE"
.a16
.i8
;@ body bank_03_B3F1 M0X1
;@ body bank_03_B3FA M0X1
;@ body init_coin_timers M0X1
;@ body bank_03_B41D M0X1
.include "coin_drops.inc"
