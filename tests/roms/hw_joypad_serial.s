; The automatic joypad read clocks the controllers bit by bit over its busy
; time, so manual reads of the ports made while it runs take bits out of
; the same shift sequence. Once the read is under way (HVBJOY bit 0 set),
; two reads of $4016 and three of $4017, then JOY1/JOY2 after it:
;   $0100-$0101  bit 0 of the two $4016 reads: the controller's first two
;                bits (B, Y)
;   $0102-$0104  bit 0 of the three $4017 reads: pad 2's B, Y, Select
;   $0110-$0113  JOY1, JOY2 (low byte first): the 16 bits after the
;                manual ones, the first in bit 15: pad 1 from Select on,
;                then the two 1s past the controller's 16 bits; pad 2
;                from Start on and three 1s. No buttons: $0003, $0007.
; $A5 at $0120 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW JOY SERIAL", $20, $00, $07, $00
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
  lda #$01            ; the automatic read, no NMI
  sta $4200
@out:
  lda $4212
  bmi @out
@in:
  lda $4212
  bpl @in
@start:
  lda $4212
  lsr
  bcc @start
  lda $4016
  and #$01
  sta $0100
  lda $4016
  and #$01
  sta $0101
  lda $4017
  and #$01
  sta $0102
  lda $4017
  and #$01
  sta $0103
  lda $4017
  and #$01
  sta $0104
@busy:
  lda $4212
  lsr
  bcs @busy
  lda $4218
  sta $0110
  lda $4219
  sta $0111
  lda $421A
  sta $0112
  lda $421B
  sta $0113
  stz $4200
  lda #$A5
  sta $0120
@forever:
  bra @forever
