; A 256-colour background scene for judging the PPU's share of a frame
; under romrun: mode 3, BG1 8bpp and BG2 4bpp and sprites over busy VRAM
; (scene.inc): every tile, palette and flip bit of the maps used. Each
; frame the NMI handler scrolls BG1 one dot to the right and down and BG2
; the other way.
;   bench/roms/build.sh OUT_DIR
.p816
.include "header.inc"
.include "scene.inc"

SNES_HEADER "HALVEX BG 8BPP", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  SCENE_BOOT $D00D
  lda #$03
  sta $2105           ; mode 3
  lda #$62
  sta $2101
  lda #$79
  sta $2107           ; BG1 map at $7800, 64 x 32
  lda #$74
  sta $2108           ; BG2 map at $7400
  lda #$40
  sta $210B           ; BG1 characters at $0000, BG2 at $4000
  lda #$13
  sta $212C           ; BG1, BG2, sprites on the main screen
  lda #$0F
  sta $2100
  lda #$80
  sta $4200
@forever:
  wai
  bra @forever

Nmi:
  rep #$20
  .a16
  pha
  inc $10
  sep #$20
  .a8
  lda $10
  sta $210D
  stz $210D
  sta $210E
  stz $210E
  eor #$FF
  sta $210F
  stz $210F
  sta $2110
  stz $2110
  rep #$20
  .a16
  pla
  sep #$20
  .a8
  rti
