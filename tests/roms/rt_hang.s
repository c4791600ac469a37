; An NMI handler that never returns: the frame driver must stop with its
; fatal message once the interpreter's step cap is reached.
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
