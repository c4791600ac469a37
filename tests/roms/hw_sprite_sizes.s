; The eight OBSEL sprite sizes (width x height, small / large):
;   0  8x8 / 16x16     1  8x8 / 32x32     2  8x8 / 64x64
;   3  16x16 / 32x32   4  16x16 / 64x64   5  32x32 / 64x64
;   6  16x32 / 32x64   7  16x32 / 32x32
; The size comes from the pad: B, Y and Select (the first three bits of a
; serial read of port 0) are its bits 0-2. Mode 1, sprites only, every tile
; of the first table colour 1; sprite 0 small at (16, 40) in palette 0 (red),
; sprite 1 large at (96, 40) in palette 1 (green); the others small at
; Y = 224, below the picture. Backdrop black.
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX HW OBJ SIZES", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  lda #$01            ; mode 1
  sta $2105
  ldx #$0000          ; 256 tiles of colour 1 from word $0000
  stx $2116
  rep #$20
  .a16
  ldy #256
@tile:
  ldx #8
  lda #$00FF
@planes01:
  sta $2118
  dex
  bne @planes01
  ldx #8
@planes23:
  stz $2118
  dex
  bne @planes23
  dey
  bne @tile
  sep #$20
  .a8
  lda #$80
  sta $2121
  RT_DMA $00, $22, ObjPalette, 36
  stz $2102
  stz $2103
  RT_DMA $00, $04, Oam, 544
@vblank:              ; the pads read once
  bit $4212
  bpl @vblank
  lda #$01
  sta $4016
  stz $4016
  ldx #3
@bit:
  lda $4016
  lsr
  ror $00
  dex
  bne @bit
  lda $00             ; the three bits in bits 5-7: OBSEL's size, names at 0
  and #$E0
  sta $2101
  lda #$10            ; sprites on the main screen
  sta $212C
  lda #$0F
  sta $2100
@forever:
  bra @forever

.segment "BANK1"
ObjPalette:
  .word $0000, $001F
  .res 28, 0
  .word $0000, $03E0
Oam:
  .byte 16, 40, $00, $30          ; 0: small, palette 0
  .byte 96, 40, $00, $32          ; 1: large, palette 1
  .repeat 126
    .byte 0, 224, 0, $30
  .endrepeat
  .byte $08                       ; 1 large
  .res 31, 0
