; The multiplier and divider written again while they run: the unit does
; not start over, it keeps its step, the result starts again from 0 (the
; dividend) and the steps left use the new operand. Results (words):
;   $0100  $FF x $FF, WRMPYB again 3 cycles later (direct page): $F708
;   $0102  the same 4 cycles later (absolute):                   $EF10
;   $0104  6 cycles later:                                       $BF40
;   $0106  8 cycles later, the unit done: a new product          $FE01
;   $0108  6 cycles later with WRMPYB $03:                       $0240
;   $010A  $FFFF / $01, WRDIVB again 4 cycles later: quotient    $0FFF
;   $010C                                            remainder   $F000
;   $010E  $FFFF / $01 again 18 cycles later: quotient           $FFFF
; $A5 at $0120 when done.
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

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce
  rep #$10
  sep #$20
  .a8
  .i16
  ldx #$1FFF
  txs
  stz $4200
  lda #$FF
  sta $4202

  pea $4200           ; direct page on the CPU registers
  pld
  sta $03
  sta $03
  pea $0000
  pld
  KEEP_PRODUCT $0100

  lda #$FF
  sta $4203
  sta $4203
  KEEP_PRODUCT $0102

  lda #$FF
  sta $4203
  nop
  sta $4203
  KEEP_PRODUCT $0104

  lda #$FF
  sta $4203
  nop
  nop
  sta $4203
  KEEP_PRODUCT $0106

  lda #$FF
  sta $4203
  lda #$03
  sta $4203
  KEEP_PRODUCT $0108

  ldx #$FFFF
  stx $4204
  lda #$01
  sta $4206
  sta $4206
  SETTLE
  SETTLE
  lda $4214
  sta $010A
  lda $4215
  sta $010B
  lda $4216
  sta $010C
  lda $4217
  sta $010D

  ldx #$FFFF
  stx $4204
  lda #$01
  sta $4206
  .repeat 7
    nop
  .endrepeat
  sta $4206
  SETTLE
  SETTLE
  lda $4214
  sta $010E
  lda $4215
  sta $010F

  lda #$A5
  sta $0120
@forever:
  bra @forever
