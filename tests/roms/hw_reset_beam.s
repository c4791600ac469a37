; The beam where the program starts. The reset's first instruction latches
; the counters (LDA $2137: its read 24 clocks in, after three fetches from
; slow ROM); then the counters' two bytes each go to work RAM.
;   $0100/$0101  OPHCT low byte, then bit 8
;   $0102/$0103  OPVCT low byte, then bit 8
; $A5 at $0110 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW RESET BEAM", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  lda $2137           ; (emulation mode: 8-bit A)
  lda $213F           ; the counters' byte order from the low byte
  lda $213C
  sta $0100
  lda $213C
  and #$01
  sta $0101
  lda $213D
  sta $0102
  lda $213D
  and #$01
  sta $0103
  lda #$A5
  sta $0110
@forever:
  bra @forever
