; Bank-01 routines at their ROM addresses in a Super FX LoROM image, for the
; native-against-interpreter comparison of the translated bodies. The bank-00
; and bank-03 services they call are small stand-ins of ours here (the real
; ones have their own banks); the ROM tables are synthetic ramps.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK01 CORE", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- stand-ins of the services called from bank 01 ----
.a16
.i8
; dma_init_gen_purpose: marks the fill it was asked for.
.segment "S82AB"
  sta $0F10
  sty $0F12
  rtl
; clear_basic_states: marks its call.
.segment "S831C"
.a8
  inc $0F14
  rtl
; spawn_ambient_sprite: the entry offset from $0F04.
.segment "S8B21"
  ldy $0F04
  rtl
; CODE_00BEA6: records the transfer it was asked for.
.segment "SBEA6"
.a16
.i16
  sta $0F20
  stx $0F22
  sty $0F24
  rtl
; despawn_sprite_stage_ID: marks the slot removed.
.segment "SA31E"
.a16
.i8
  stx $0F16
  rtl
; spawn_sprite_active: carry from bit 0 of $0F00, slot offset from $0F02.
.segment "SA364"
  pha
  lda $0F00
  lsr a
  pla
  ldy $0F02
  rtl
; CODE_03BEB9: appends the slot in the direct-page byte $12 to the list.
.segment "SBEB9"
  ldx $12
  txa
  ldy $7DF6
  sta $7DF8,y
  inc $7DF6
  inc $7DF6
  lda #$0003
  sta a:$0057
  rtl

; ---- synthetic ROM tables ----
.segment "T9000"
.repeat $1000, i
  .byte (i * 37 + 11) & $FF
.endrepeat
.segment "TAC7A"
.repeat 16, i
  .byte (i * 29 + 5) & $FF
.endrepeat
.segment "TC000"
.repeat $3000, i
  .byte (i * 53 + 7) & $FF
.endrepeat

; ==== Sprite support routines ====
.segment "S819F"
.a8
;@ body CODE_01819F M1X1
CODE_01819F:
  sep #$10
  ldx $12
  inc $18,x
  inc $18,x
  rts

.segment "S9291"
.a8
.i8
;@ body CODE_019291 M1X1
CODE_019291:
  ldx #$1C
@colour:
  lda f:$5FDA80,x
  sta f:$702D6E,x
  sta f:$702002,x
  lda f:$5FDAA0,x
  sta f:$702F2E,x
  sta f:$7021C2,x
  lda f:$5FDAC0,x
  sta f:$702F4E,x
  sta f:$7021E2,x
  dex
  dex
  bpl @colour
  lda f:$5FDA9E
  sta f:$702F2C
  sta f:$7021C0
  lda f:$5FDABE
  sta f:$702F4C
  sta f:$7021E0
  ldx $12
  rts

.segment "SACF9"
;@ body CODE_01ACF9 M1X1
CODE_01ACF9:
  ora $00
  tay
  lda $AC7A,y
  sta $75E0,x
  lda $00
  lsr a
  sta $78,x
  tay
  lda $AC82,y
  sta $7540,x
  rtl

.segment "SAE1E"
.a16
.i8
;@ body CODE_01AE1E M0X1
CODE_01AE1E:
  lda #$0229
  jsl $008B21
  lda $70E2,x
  sta $70A2,y
  lda $7182,x
  sta $7142,y
  lda $7220,x
  sta $71E0,y
  beq @still
  cmp #$8000
  ror a
  eor #$FFFF
  inc a
  sta $71E0,y
  lda #$FD80
@still:
  sta $71E2,y
  lda #$FFFF
  sta $7782,y
  jml $03A31E

; ==== Level start state ====
.segment "SAF6E"
.a8
.i8
;@ body prepare_in_level_states M1X1
prepare_in_level_states:
  jsl $00831C
  rep #$20
  lda #$4000
  sta $61BC
  stz $7E04
  sep #$20
  rtl

; $01:B24A: the track of each music set.
.segment "SB24A"
.repeat 20, i
  .byte (i * 3) & $0F
.endrepeat
.a8
.i8
;@ body CODE_01B25E M1X1
CODE_01B25E:
  php
  sep #$30
  lda $0205
  bne @chosen
  ldx $0203
  lda f:$01B24A,x
  sta a:$004D
  sta $0205
@chosen:
  stz a:$0053
  stz a:$0057
  plp
  rtl

;@ body CODE_01B27B M1X1
CODE_01B27B:
  lda #$70
  sta $22
  rep #$20
  lda #$5800
  sta $20
  lda #$0800
  ldy #$00
  jsl $0082AB
  sep #$20
  rtl

; ==== Egg inventory ====
.a8
.i8
;@ body CODE_01B292 M1X1
CODE_01B292:
  rep #$30
  ldx #$020C
@vars:
  lda f:$7E79A6,x
  sta $03B2,x
  dex
  dex
  bpl @vars
  stz $7DF6
  ldx #$000C
@inv:
  lda f:$7E7BB0,x
  sta f:$7E5D98,x
  dex
  dex
  bpl @inv
  sep #$30
  rts

;@ body save_egg_inventory M1X1 M0X1 M0X0
save_egg_inventory:
  php
  rep #$20
  sep #$10
  lda $7DF6
  sta f:$7E5D98
  beq @done
  tax
@egg:
  ldy $7DF6,x
  lda $7360,y
  sta f:$7E5D98,x
  dex
  dex
  bne @egg
@done:
  plp
  rtl

;@ body CODE_01B2D6 M1X1 M0X1
CODE_01B2D6:
  php
  rep #$20
  sep #$10
  stz $7DF6
  lda f:$7E5D98
  beq @done
  sta $00
  phd
  lda #$7960
  tcd
  ldx #$00
@egg:
  phx
  lda f:$7E5D9A,x
  cmp #$0029
  beq @next
  jsl $03A364
  bcc @next
  tyx
  lda $608C
  sta $70E2,x
  lda $6090
  clc
  adc #$0010
  sta $7182,x
  lda $7042,x
  and #$FFCF
  ora $6126
  sta $7042,x
  stx $12
  jsl $03BEB9
  stz a:$0057
@next:
  plx
  inx
  inx
  cpx a:$0000
  bcc @egg
  pld
  lda #$0000
  sta f:$7E5D98
@done:
  plp
  rtl

; ---- entries of the range that the interpreter runs ----
;@ row 0181FB
;@ row 01821D
;@ row 018A50
;@ row 018A95
;@ row 018AB6
;@ row 018AC9
;@ row 018AE1
;@ row 018B15
;@ row 018CC7
;@ row 018CD8
;@ row 018D1C
;@ row 018FE3
;@ row 01909B
;@ row 01913C
;@ row 0191BB
;@ row 01922A
;@ row 01924D
;@ row 0192DA
;@ row 01936B
;@ row 0193BA
;@ row 01A60B
;@ row 01A740
;@ row 01A972
;@ row 01A9DE
;@ row 01AB13
;@ row 01AF90
;@ row 01B335
;@ row 01B403
;@ row 01B47C
;@ row 01B4E1
;@ row 01B580

.segment "SB4A3"
.a8
.i8
;@ body load_3d_sprite_graphic M1X1
load_3d_sprite_graphic:
  rep #$20
  ldx #$80
  stx $2115
  lda #$1801
  sta $4300
  ldx #$52
  stx $4304
  lda #$4280
  sta $2116
  lda #$1D80
  sta $4302
  lda #$0080
  sta $4305
  ldx #$01
  stx $420B
  sta $4305
  lda #$4380
  sta $2116
  lda #$1F80
  sta $4302
  stx $420B
  sep #$20
  rts
