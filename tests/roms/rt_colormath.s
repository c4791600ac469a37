; Colour math picture: BG1 (colour 1) over map rows 0-13, the backdrop
; below; the fixed colour is added to both (no halving), each channel
; saturating at 31.
;   $01:8000  CGRAM 0-1       $01:8010  COLDATA writes (red, green, blue)
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX RT COLMATH", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  lda #$01
  sta $2105
  lda #$04
  sta $2107
  lda #$01
  sta $210B
  lda #$FF            ; V scroll -1: line 1 shows map row 0
  sta $210E
  lda #$03
  sta $210E
  RT_VRAM_FILL $1010, $00FF, 8
  RT_VRAM_FILL $0400, $0001, 14 * 32
  stz $2121
  RT_DMA $00, $22, Palette, 4
  lda f:FixedColour
  sta $2132
  lda f:FixedColour+1
  sta $2132
  lda f:FixedColour+2
  sta $2132
  stz $2130           ; math everywhere, fixed colour as the addend
  lda #$21            ; add; BG1 and backdrop
  sta $2131
  lda #$01
  sta $212C
  lda #$0F
  sta $2100
@forever:
  bra @forever

.segment "BANK1"
Palette:              ; $01:8000: backdrop (2, 30, 1), colour 1 (20, 10, 5)
  .word 2 | (30 << 5) | (1 << 10), 20 | (10 << 5) | (5 << 10)
  .res 12, 0
FixedColour:          ; $01:8010: red 15, green 3, blue 30
  .byte $20 | 15, $40 | 3, $80 | 30
