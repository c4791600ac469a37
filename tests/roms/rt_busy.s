; CPU-bound fixture: forced blank, no interrupts, a tight loop of loads,
; arithmetic and stores that never waits.
.p816
.include "header.inc"

SNES_HEADER "HALVEX RT BUSY", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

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
  lda #$80
  sta $2100
  stz $4200
  ldx #$0000
@loop:
  inx
  lda $10
  clc
  adc #$03
  sta $10
  stx $12
  bra @loop
