; Smallest ROM of the kit: after reset it fills $7E:2000-$7E:20FF with
; the bytes $00..$FF, writes the marker $A5 at $7E:0010 and loops.
.p816
.include "header.inc"

SNES_HEADER "HALVEX PATTERN", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce                 ; native mode
  rep #$10            ; 16-bit index
  sep #$20            ; 8-bit accumulator
  .a8
  .i16
  ldx #$1FFF
  txs
  ldx #$0000
@fill:
  txa
  sta $7E2000,x
  inx
  cpx #$0100
  bne @fill
  lda #$A5
  sta $7E0010
@forever:
  bra @forever
