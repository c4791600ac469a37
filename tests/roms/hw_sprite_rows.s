; Sprite tiles and the per-line limits. Mode 1, sprites only, 8x8 / 16x16
; sprites, characters at word $0000 (the second table at $1000), colours 1
; red, 2 green, 3 blue on a black backdrop; the OAM priority rotation on,
; from sprite 2 (OAMADD word 4, bit 15 set).
;   Rows 20-35:  sprite 60 (16x16, tile $F0) at X = 40: its lower half is
;                tile row 0 of the same table ($00/$01, red), the row number
;                wrapping within the table's 16 rows; $100 would be the
;                second table's first tiles (blue).
;   Rows 60-75:  sprites 40-51 (16x16) at X = -8, 40 red and the others
;                green, then sprites 52-59 (16x16, green) side by side from
;                X = 64: 12 + 16 tiles are fetched (a tile wholly left of
;                the screen is not), so nothing drops and sprite 40 shows
;                at X 0-7.
;   Rows 100-107: sprites 0-33 (8x8, blue) at X = 7i: from sprite 2 on, 32
;                are in range (2-33), and sprites 0 and 1 (X 0-13) drop.
; The NMI handler keeps STAT77 ($213E) at $0100: range over (bit 6) only.
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX HW SPRITE ROWS", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset

.macro TILE colour
  .repeat 8
    .byte (colour & 1) * $FF, ((colour >> 1) & 1) * $FF
  .endrepeat
  .res 16, 0
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  lda #$01            ; mode 1
  sta $2105
  stz $2101           ; 8x8 / 16x16, characters at word $0000
  ldx #$0000
  stx $2116
  RT_DMA $01, $18, Tiles, TilesEnd - Tiles
  ldx #$0F00
  stx $2116
  RT_DMA $01, $18, TilesF0, 64
  ldx #$1000
  stx $2116
  RT_DMA $01, $18, Tiles2, 64
  lda #$80
  sta $2121
  RT_DMA $00, $22, ObjPalette, 8
  stz $2102
  stz $2103
  RT_DMA $00, $04, Oam, 544
  lda #$04            ; priority rotation from sprite 2
  sta $2102
  lda #$80
  sta $2103
  lda #$10            ; sprites on the main screen
  sta $212C
  lda #$0F
  sta $2100
  lda $4210
  lda #$80            ; NMI on
  sta $4200
@forever:
  bra @forever

Nmi:
  pha
  lda $213E
  sta $0100
  lda $4210
  pla
  rti

.segment "BANK1"
ObjPalette:
  .word $0000, $001F, $03E0, $7C00
Oam:
  .repeat 34, I                   ; 0-33, 8x8
    .byte I * 7, 100, $06, $30
  .endrepeat
  .repeat 6                       ; 34-39
    .byte 0, $F0, 0, 0
  .endrepeat
  .byte $F8, 60, $02, $30         ; 40: X = -8 (X bit 8 below), red
  .repeat 11                      ; 41-51: X = -8, green
    .byte $F8, 60, $04, $30
  .endrepeat
  .repeat 8, I                    ; 52-59
    .byte 64 + I * 16, 60, $04, $30
  .endrepeat
  .byte 40, 20, $F0, $30          ; 60
  .repeat 67                      ; 61-127
    .byte 0, $F0, 0, 0
  .endrepeat
  ; high table: two bits a sprite (X bit 8, size), four sprites a byte
  .res 10, 0                      ; 0-39
  .byte $FF, $FF, $FF             ; 40-51: X bit 8, large
  .byte $AA, $AA                  ; 52-59: large
  .byte $02                       ; 60-63: 60 large
  .res 16, 0                      ; 64-127
Tiles:                            ; $00-$15
  TILE 1                          ; $00, $01: red
  TILE 1
  TILE 1                          ; $02, $03: red
  TILE 1
  TILE 2                          ; $04, $05: green
  TILE 2
  TILE 3                          ; $06: blue
  .repeat 11                      ; $07-$11
    TILE 0
  .endrepeat
  TILE 1                          ; $12, $13: red
  TILE 1
  TILE 2                          ; $14, $15: green
  TILE 2
TilesEnd:
TilesF0:                          ; $F0, $F1: green
  TILE 2
  TILE 2
Tiles2:                           ; second table $00, $01: blue
  TILE 3
  TILE 3
