; Frame-counting fixture: the NMI handler adds 1 to the word at $0010 and
; shows it as the backdrop colour, so every frame's picture differs.
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX RA COUNT", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  stz $212C
  ldx #$0000
  stx $10
  lda #$0F
  sta $2100
  lda #$80            ; NMI only
  sta $4200
@forever:
  bra @forever

Nmi:
  pha
  php
  rep #$20
  .a16
  inc $10
  sep #$20
  .a8
  lda $4210
  stz $2121
  lda $10
  sta $2122
  lda $11
  and #$7F
  sta $2122
  plp
  pla
  rti
