; RDMPY and RDDIV read while the multiplier or divider is at work. The unit
; takes one step a CPU cycle, the first as the cycle after the starting
; write ends: a read d cycles after the write sees d - 1 steps (its own
; cycle's step ends with it). d 3 and odd: direct-page store and load with
; the direct page on the registers; d 4 and even: absolute ones; NOPs (2
; cycles) between.
; $FF x $FF after k steps: $FF x (2^k - 1). $FFFF / $01 after k steps:
; quotient 2^k - 1 below what RDDIV held shifted up k places (after a reset
; $0101, then $FFFF), remainder 2^(16 - k) - 1.
; Results (bytes, one a case, in the order of the table in the test):
;   $0100  $FF x $FF, RDMPYL at d 3, 4, 5, 9; RDMPYH at d 4, 6, 8, 9
;   $0108  $FFFF / 1, RDDIVL at d 3; RDMPYH at d 4; RDDIVH at d 10;
;          RDMPYL at d 16, 17; RDDIVH at d 17
; $A5 at $0120 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW ALU READ", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

; The unit done with what ran before.
.macro SETTLE
  .repeat 10
    nop
  .endrepeat
.endmacro

; X to wreg, then a read of rreg d cycles after the write, kept at `at`.
.macro CASE wreg, rreg, dist, at
  SETTLE
  .if (dist .mod 2) = 1
    stx .lobyte(wreg)
    .repeat (dist - 3) / 2
      nop
    .endrepeat
    lda .lobyte(rreg)
  .else
    stx wreg
    .repeat (dist - 4) / 2
      nop
    .endrepeat
    lda rreg
  .endif
  sta at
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
  sep #$30            ; 8-bit A and index
  .a8
  .i8
  stz $4200
  pea $4200           ; the direct page on the registers
  pld

  ldx #$FF            ; $FF x $FF
  stx $4202
  CASE $4203, $4216, 3, $0100
  CASE $4203, $4216, 4, $0101
  CASE $4203, $4216, 5, $0102
  CASE $4203, $4216, 9, $0103
  CASE $4203, $4217, 4, $0104
  CASE $4203, $4217, 6, $0105
  CASE $4203, $4217, 8, $0106
  CASE $4203, $4217, 9, $0107

  ldx #$FF            ; $FFFF / $01
  stx $4204
  stx $4205
  ldx #$01
  CASE $4206, $4214, 3, $0108
  CASE $4206, $4217, 4, $0109
  CASE $4206, $4215, 10, $010A
  CASE $4206, $4216, 16, $010B
  CASE $4206, $4216, 17, $010C
  CASE $4206, $4215, 17, $010D

  lda #$A5
  sta $0120
@forever:
  bra @forever
