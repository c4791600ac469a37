; Mode 7 picture: a 128x128 map whose columns alternate tiles 1 and 2 (rows
; all alike), drawn with matrix A = 2.0, B = C = 0, D = 1.0, so that screen
; column x shows texture column 2x.
;   $01:8000  CGRAM 0-2        $01:8010  matrix A, B, C, D (words)
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX RT MODE7", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  ; map bytes (low halves of VRAM words 0-16383): 1, 2, 1, 2, ...
  stz $2115           ; increment after the low byte
  ldx #$0000
  stx $2116
  ldx #$0000
@map:
  txa
  and #$01
  inc a
  sta $2118
  inx
  cpx #16384
  bne @map
  ; characters (high halves): tile 1 all colour 1, tile 2 all colour 2
  lda #$80
  sta $2115
  ldx #64
  stx $2116
  RT_DMA $00, $19, Chars, 128
  stz $2121
  RT_DMA $00, $22, Palette, 6
  lda #$07
  sta $2105
  stz $211A
  ldx #$0000
@m7:
  lda f:Matrix,x
  sta $211B,x
  lda f:Matrix+1,x
  sta $211B,x
  inx
  inx
  cpx #8
  bne @m7
  stz $211F           ; centre 0, 0
  stz $211F
  stz $2120
  stz $2120
  stz $210D
  stz $210D
  stz $210E
  stz $210E
  lda #$01
  sta $212C
  lda #$0F
  sta $2100
@forever:
  bra @forever

Chars:
  .res 64, 1
  .res 64, 2

.segment "BANK1"
Palette:              ; $01:8000
  .word $0000, $001F, $03E0
  .res 10, 0
Matrix:               ; $01:8010: A, B, C, D in 8.8 fixed point
  .word $0200, $0000, $0000, $0100
