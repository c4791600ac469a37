; Sprites whose 9-bit X is 256 take part in the line's sprite range (32)
; and tile (34) limits though nothing of them shows. Mode 1, sprites only,
; 8x8 / 32x32 sprites, every tile solid colour 1 ($03E0) on a black
; backdrop.
;   Rows 16-23:  sprite 0 at X = 256, then sprites 1-32 (8x8) side by side
;                from X = 0: sprite 32 (X = 248) is the 33rd in range.
;   Rows 100-131: sprites 41-48 (32x32) side by side from X = 0 (32 tiles),
;                then sprite 49 (32x32) at X = 256 (4 tiles, fetched first):
;                the last two tiles of sprite 41 (X = 16-31) drop.
;   Rows 150-157: sprite 60 at X = 257 (not on the line), then sprites
;                61-92 (8x8) side by side from X = 0: all shown.
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX HW SPRITE X256", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  lda #$01            ; mode 1
  sta $2105
  lda #$20            ; 8x8 / 32x32, characters at word $0000
  sta $2101
  stz $2116
  stz $2117
  RT_DMA $01, $18, Tiles, 2048
  lda #$80
  sta $2121
  RT_DMA $00, $22, ObjPalette, 4
  stz $2102
  stz $2103
  RT_DMA $00, $04, Oam, 544
  lda #$10            ; sprites on the main screen
  sta $212C
  lda #$0F
  sta $2100
@forever:
  bra @forever

.segment "BANK1"
ObjPalette:
  .word $0000, $03E0
Oam:
  .byte 0, 16, 0, $30             ; 0: X = 256 (high bit below)
  .repeat 32, I                   ; 1-32
    .byte I * 8, 16, 0, $30
  .endrepeat
  .repeat 8                       ; 33-40
    .byte 0, $F0, 0, 0
  .endrepeat
  .repeat 8, I                    ; 41-48, large
    .byte I * 32, 100, 0, $30
  .endrepeat
  .byte 0, 100, 0, $30            ; 49: X = 256, large
  .repeat 10                      ; 50-59
    .byte 0, $F0, 0, 0
  .endrepeat
  .byte 1, 150, 0, $30            ; 60: X = 257
  .repeat 32, I                   ; 61-92
    .byte I * 8, 150, 0, $30
  .endrepeat
  .repeat 35                      ; 93-127
    .byte 0, $F0, 0, 0
  .endrepeat
  ; high table: two bits a sprite (X bit 8, size), four sprites a byte
  .byte $01, 0, 0, 0, 0, 0, 0, 0, 0, 0  ; 0-39
  .byte $A8, $AA, $0E             ; 40-51: 41-48 large, 49 large + X bit 8
  .byte 0, 0                      ; 52-59
  .byte $01                       ; 60-63: 60 X bit 8
  .res 16, 0                      ; 64-127
Tiles:                ; 64 tiles of colour 1
  .repeat 64
    .repeat 8
      .byte $FF, $00
    .endrepeat
    .res 16, 0
  .endrepeat
