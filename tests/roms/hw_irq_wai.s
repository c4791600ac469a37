; Work done inside an IRQ handler that waits there with WAI: the handler
; keeps running across frames as the console's running code. V-IRQ on
; line 50 each frame; the main line waits with WAI and copies $12 to $14
; after each wake-up. The handler counts IRQs at $10; the third one stays in
; the handler: with I set, each later IRQ only ends its WAI (the handler
; is not entered again); on the sixth it writes $A5 to $12 and returns to
; the main line. NMI on: its handler counts at $18 (it comes in whatever
; runs, the waiting handler included).
;   $10 = IRQs, $12 = $A5, $14 = $A5 (the main line ran after the RTI),
;   $18 = NMIs, $1A = $A5 (the waiting handler saw an NMI come and go)
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW IRQ WAI", $20, $00, $07, $00
SNES_VECTORS Nmi, Irq, Reset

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
  lda #50
  sta $4209
  stz $420A
  lda #$A0            ; NMI and V-IRQ
  sta $4200
  cli
@main:
  wai
  lda $12             ; what the handler left, seen by the main line
  sta $14
  bra @main

Nmi:
  sep #$20
  inc $18
  rti

Irq:
  sep #$20
  lda $4211
  inc $10
  lda $10
  cmp #3
  bne @out
  lda $18
  sta $1C             ; NMIs so far
@wait:
  wai
  lda $4211           ; an IRQ ended the wait; I is set: acknowledge here
  bpl @wait           ; (an NMI ended it)
  inc $10
  lda $10
  cmp #6
  bcc @wait
  lda $18
  cmp $1C
  beq @none
  lda #$A5
  sta $1A
@none:
  lda #$A5
  sta $12
@out:
  rti
