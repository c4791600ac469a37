; Window picture: BG1 covers the screen with colour 1; window 1 (left and
; right edge from the data below) masks BG1 on the main screen, so the
; backdrop shows inside it.
;   $01:8000  CGRAM 0-1       $01:8010  WH0, WH1
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX RT WINDOW", $20, $00, $07, $00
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
  RT_VRAM_FILL $1010, $00FF, 8   ; tile 1: bitplane 0 set, colour 1
  RT_VRAM_FILL $0400, $0001, 1024
  stz $2121
  RT_DMA $00, $22, Palette, 4
  lda #$02            ; window 1 on BG1, not inverted
  sta $2123
  lda f:Edges
  sta $2126
  lda f:Edges+1
  sta $2127
  lda #$01
  sta $212E           ; windows mask BG1 on the main screen
  sta $212C
  lda #$0F
  sta $2100
@forever:
  bra @forever

.segment "BANK1"
Palette:              ; $01:8000
  .word $7C00, $001F
  .res 12, 0
Edges:                ; $01:8010
  .byte 64, 191
