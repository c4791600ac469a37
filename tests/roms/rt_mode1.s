; Mode 1 picture: BG1 checkerboard of two 4bpp tiles over the upper 112
; rows, four 8x8 sprites, and an HDMA gradient on the backdrop (CGRAM 0)
; in 8-line bands. All picture data sits at fixed places in bank 1 so the
; test can compute the expected picture from the image itself:
;   $01:8000  BG palette (16 colours)      $01:8020  sprite palette
;   $01:8040  OAM (544 bytes)              $01:8300  HDMA table (mode 3)
;   $01:8400  BG tiles 1 and 2             $01:8440  sprite tile 0
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX RT MODE1", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  lda #$01            ; mode 1
  sta $2105
  lda #$04            ; BG1 map at word $0400, 32x32
  sta $2107
  lda #$01            ; BG1 characters at word $1000
  sta $210B
  stz $210D
  stz $210D
  lda #$FF            ; BG1 V scroll -1: line 1 shows map row 0
  sta $210E
  lda #$03
  sta $210E
  lda #$01            ; sprites 8x8/16x16, characters at word $2000
  sta $2101

  ldx #$1010          ; BG tiles 1-2
  stx $2116
  RT_DMA $01, $18, BgTiles, 64
  ldx #$2000          ; sprite tile 0
  stx $2116
  RT_DMA $01, $18, ObjTile, 32
  stz $2121
  RT_DMA $00, $22, BgPalette, 32
  lda #$80
  sta $2121
  RT_DMA $00, $22, ObjPalette, 32
  stz $2102
  stz $2103
  RT_DMA $00, $04, OamTable, 544

  ; tilemap: rows 0-13 alternate tiles 1/2, the rest tile 0 (transparent)
  ldx #$0400
  stx $2116
  rep #$20
  .a16
  ldy #$0000
@row:
  ldx #$0000
@col:
  cpy #14
  bcs @empty
  stx $00
  tya
  clc
  adc $00
  and #$0001
  beq @two
  lda #$0001
  bra @put
@two:
  lda #$0002
  bra @put
@empty:
  lda #$0000
@put:
  sta $2118
  inx
  cpx #32
  bne @col
  iny
  cpy #32
  bne @row
  sep #$20
  .a8

  lda #$03            ; HDMA channel 1: mode 3 into CGADD/CGDATA
  sta $4310
  lda #$21
  sta $4311
  ldx #.loword(HdmaTable)
  stx $4312
  lda #^HdmaTable
  sta $4314
  lda #$02
  sta $420C
  lda #$11            ; BG1 and sprites on the main screen
  sta $212C
  lda #$0F
  sta $2100
@forever:
  bra @forever

.segment "BANK1"
BgPalette:            ; $01:8000
  .word $0000, $001F, $7C00, $03FF
  .res 24, 0
ObjPalette:           ; $01:8020
  .word $0000, $03E0, $7FFF
  .res 26, 0
OamTable:             ; $01:8040
  .byte 16, 16, 0, $30
  .byte 100, 40, 0, $30
  .byte 200, 150, 0, $30
  .byte 50, 180, 0, $30
  .repeat 124
    .byte 0, $F0, 0, 0
  .endrepeat
  .res 32, 0
  .res $8300 - $8260, 0
HdmaTable:            ; $01:8300: 28 bands of 8 lines
  .repeat 28, I
    .byte 8, 0, 0
    .word I | ((31 - I) << 5) | (10 << 10)
  .endrepeat
  .byte 0
  .res $8400 - $838D, 0
BgTiles:              ; $01:8400
  ; tile 1: even rows colour 1, odd rows colour 3
  .byte $FF, $00, $FF, $FF, $FF, $00, $FF, $FF, $FF, $00, $FF, $FF, $FF, $00, $FF, $FF
  .res 16, 0
  ; tile 2: colour 2
  .repeat 8
    .byte $00, $FF
  .endrepeat
  .res 16, 0
ObjTile:              ; $01:8440: left half colour 1, right half colour 2
  .repeat 8
    .byte $F0, $0F
  .endrepeat
  .res 16, 0
