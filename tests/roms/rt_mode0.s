; Mode 0 picture: four 2bpp backgrounds, each filling one 64-pixel column
; band with tile 1 (colour 1) in its own palette section; BG4 also fills
; the first band under BG1, which must stay hidden.
;   $01:8000  CGRAM 0-127 (BG n colour 1 at 32 * (n - 1) + 1)
;   $01:8100  tile 1 (2bpp, 16 bytes)
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX RT MODE0", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

; Map at word BASE: columns LO..HI-1 of every row get tile 1.
.macro BAND base, lo, hi
  .local row, col, put
  ldx #base
  stx $2116
  ldy #32
row:
  ldx #$0000
col:
  rep #$20
  .a16
  lda #$0000
  cpx #lo
  bcc put
  cpx #hi
  bcs put
  lda #$0001
put:
  sta $2118
  sep #$20
  .a8
  inx
  cpx #32
  bne col
  dey
  bne row
.endmacro

Reset:
  RT_BOOT
  stz $2105           ; mode 0
  lda #$04
  sta $2107
  lda #$08
  sta $2108
  lda #$0C
  sta $2109
  lda #$10
  sta $210A
  lda #$22            ; all characters at word $2000
  sta $210B
  sta $210C
  ldx #$2008
  stx $2116
  RT_DMA $01, $18, Tile1, 16
  stz $2121
  RT_DMA $00, $22, Palette, 256
  BAND $0400, 0, 8
  BAND $0800, 8, 16
  BAND $0C00, 16, 24
  ; BG4: bands 0 and 3
  ldx #$1000
  stx $2116
  ldy #32
@row4:
  ldx #$0000
@col4:
  rep #$20
  .a16
  lda #$0001
  cpx #8
  bcc @put4
  cpx #24
  bcs @put4
  lda #$0000
@put4:
  sta $2118
  sep #$20
  .a8
  inx
  cpx #32
  bne @col4
  dey
  bne @row4
  lda #$0F
  sta $212C
  sta $2100
@forever:
  bra @forever

.segment "BANK1"
Palette:              ; $01:8000
  .word $0000, $001F
  .res 60, 0
  .word $0000, $03E0
  .res 60, 0
  .word $0000, $7C00
  .res 60, 0
  .word $0000, $7FFF
  .res 60, 0
Tile1:                ; $01:8100
  .repeat 8
    .byte $FF, $00
  .endrepeat
