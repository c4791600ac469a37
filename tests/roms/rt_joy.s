; Joypad fixture: the NMI handler copies the automatic read of pad 1 (JOY1,
; $4218/$4219, bit 15 dropped) into the backdrop colour.
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX RT JOY", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  stz $212C
  lda #$0F
  sta $2100
  lda #$81            ; NMI and automatic joypad read
  sta $4200
@forever:
  bra @forever

Nmi:
  pha
  php
  sep #$20
  lda $4210
@busy:
  lda $4212
  and #$01
  bne @busy
  stz $2121
  lda $4218
  sta $2122
  lda $4219
  and #$7F
  sta $2122
  plp
  pla
  rti
