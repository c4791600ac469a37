; The multiplier and divider written again while they run. A write to
; WRMPYB or WRDIVB while the unit is at work does not start it again and
; is not taken as an operand: it only sets RDMPY (0 for WRMPYB, the
; dividend for WRDIVB), and the unit finishes the steps it has left with
; the operands it started with (one step a CPU cycle: 8 for a product, 16
; for a quotient). d is the second write's cycle counted from the first's.
; Results (words):
;   $0100-$010B  $FF x $FF, WRMPYB $00 again at d = 3, 4, 5, 6, 7: the
;                steps from d on alone: $F708, $EF10, $DF20, $BF40, $7F80;
;                d = 8, the unit done: the new product $FF x $00 = $0000
;   $010C        d = 4 with WRMPYB $FF: $EF10 (the same)
;   $010E        d = 6 with WRMPYB $03: $BF40 (the same)
;   $0110        d = 8 with WRMPYB $03: the new product $02FD
;   $0112/$0114  $FFFF / $01, WRDIVB $FF again at d = 4: the quotient of
;                4 steps goes on, the remainder starts over from $FFFF:
;                quotient $FFFF, remainder $F000
;   $0116        $FFFF / $01 again at d = 18, done: quotient $FFFF
;   $0118/$011A  $FFFF / $01, WRMPYB at d = 4: remainder from 0, nothing
;                fits: quotient $F000, remainder $0000
;   $011C        $FF x $FF, WRDIVB (dividend $1234) at d = 4: RDMPY from
;                $1234: $1234 + $EF10 = $0144 (16 bits)
; $A5 at $0130 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW ALU RESTART", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.macro SETTLE
  .repeat 10
    nop
  .endrepeat
.endmacro

.macro KEEP_PRODUCT at
  SETTLE
  lda $4216
  sta at
  lda $4217
  sta at + 1
.endmacro

.macro KEEP_QUOTIENT at
  SETTLE
  lda $4214
  sta at
  lda $4215
  sta at + 1
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce
  rep #$10
  .i16
  ldx #$1FFF
  txs
  sep #$30            ; 8-bit A and index: STX/STA of one byte
  .a8
  .i8
  stz $4200
  ldx #$FF
  stx $4202

  ; d = 3: two direct-page stores with the direct page on the registers
  lda #$00
  pea $4200
  pld
  stx $03
  sta $03
  pea $0000
  pld
  KEEP_PRODUCT $0100

  lda #$00            ; d = 4
  stx $4203
  sta $4203
  KEEP_PRODUCT $0102

  lda #$00            ; d = 5
  stx $4203
  sta f:$004203
  KEEP_PRODUCT $0104

  lda #$00            ; d = 6
  stx $4203
  nop
  sta $4203
  KEEP_PRODUCT $0106

  lda #$00            ; d = 7
  stx $4203
  nop
  sta f:$004203
  KEEP_PRODUCT $0108

  lda #$00            ; d = 8
  stx $4203
  nop
  nop
  sta $4203
  KEEP_PRODUCT $010A

  lda #$FF            ; d = 4, WRMPYB $FF
  stx $4203
  sta $4203
  KEEP_PRODUCT $010C

  lda #$03            ; d = 6, WRMPYB $03
  stx $4203
  nop
  sta $4203
  KEEP_PRODUCT $010E

  lda #$03            ; d = 8, WRMPYB $03
  stx $4203
  nop
  nop
  sta $4203
  KEEP_PRODUCT $0110

  ; $FFFF / $01, WRDIVB $FF at d = 4
  ldy #$FF
  sty $4204
  sty $4205
  ldx #$01
  lda #$FF
  stx $4206
  sta $4206
  SETTLE
  KEEP_QUOTIENT $0112
  KEEP_PRODUCT $0114

  ; d = 18
  stx $4206
  .repeat 7
    nop
  .endrepeat
  stx $4206
  SETTLE
  KEEP_QUOTIENT $0116

  ; $FFFF / $01, WRMPYB at d = 4
  stx $4206
  sta $4203
  SETTLE
  KEEP_QUOTIENT $0118
  KEEP_PRODUCT $011A

  ; $FF x $FF, WRDIVB at d = 4 with the dividend $1234
  lda #$34
  sta $4204
  lda #$12
  sta $4205
  ldx #$FF
  stx $4203
  stx $4206
  KEEP_PRODUCT $011C

  lda #$A5
  sta $0130
@forever:
  bra @forever
