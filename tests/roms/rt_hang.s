; An NMI handler that never returns: it goes on as the console's running
; code (as it would on the console), entered again by every NMI.
.p816
.include "header.inc"

SNES_HEADER "HALVEX RT HANG", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce
  lda #$80
  sta $4200
@l:
  bra @l

Nmi:
@spin:
  bra @spin
