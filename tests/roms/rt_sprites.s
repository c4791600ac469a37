; Sprite picture: a high-priority BG1 (colour 1) behind four sprites of both
; sizes (8x8 and 16x16), with horizontal and vertical flips, two sprite
; palettes and one sprite of priority 0 that BG1 must hide.
;   $01:8000  CGRAM 0-255     $01:8200  OAM (544 bytes)
;   $01:8500  sprite tiles 0-17 (4bpp, 32 bytes each)
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX RT SPRITES", $20, $00, $07, $00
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
  lda #$01            ; 8x8 and 16x16 sprites, characters at word $2000
  sta $2101
  RT_VRAM_FILL $1010, $00FF, 8
  RT_VRAM_FILL $0400, $2001, 1024   ; tile 1, priority bit set
  ldx #$2000
  stx $2116
  RT_DMA $01, $18, ObjTiles, 18 * 32
  stz $2121
  RT_DMA $00, $22, Palette, 512
  stz $2102
  stz $2103
  RT_DMA $00, $04, Oam, 544
  lda #$11
  sta $212C
  lda #$0F
  sta $2100
@forever:
  bra @forever

.segment "BANK1"
Palette:              ; $01:8000
  .word $0000, $0010
  .res 252, 0
  .word $0000, $001F, $03E0, $7C00, $7FFF, $03FF   ; CGRAM 128-133: sprite palette 0
  .res 20, 0
  .res 32, 0
  .word $0000, $7C1F, $0210, $4210, $2108, $6318   ; CGRAM 160-165: sprite palette 2
  .res 20, 0
  .res 512 - 352, 0
Oam:                  ; $01:8200
  .byte 20, 20, 0, $30            ; 16x16, palette 0, priority 3
  .byte 100, 50, 0, $00           ; 8x8, priority 0: hidden by BG1
  .byte 150, 80, 0, $74           ; 8x8, h-flip, palette 2
  .byte 200, 120, 0, $B4          ; 16x16, v-flip, palette 2
  .repeat 124
    .byte 0, $F0, 0, 0
  .endrepeat
  .byte $82                       ; high table: sprites 0 and 3 large
  .res 31, 0
  .res $8500 - $8420, 0
ObjTiles:             ; $01:8500
  ; tile 0: left half colour 1, right half colour 2
  .repeat 8
    .byte $F0, $0F
  .endrepeat
  .res 16, 0
  ; tile 1: colour 3
  .repeat 8
    .byte $FF, $FF
  .endrepeat
  .res 16, 0
  ; tiles 2-15 unused
  .res 14 * 32, 0
  ; tile 16: colour 4; tile 17: colour 5
  .res 16, 0
  .repeat 8
    .byte $FF, $00
  .endrepeat
  .repeat 8
    .byte $FF, $00
  .endrepeat
  .repeat 8
    .byte $FF, $00
  .endrepeat
