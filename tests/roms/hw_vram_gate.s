; VRAM writes while the picture is drawn: the port drops them, the address
; steps all the same. Words $1000-$100F start as $EEEE (forced blank);
; then, with the screen on:
;   during the picture, CPU: $2222 to $1001 and $1002 (VMADD set to $1001)
;   in vertical blank, CPU, VMADD untouched: $3333 (lands at $1003)
;   during the picture, DMA of 4 bytes from $1008, then in vertical blank
;     a CPU word with VMADD untouched: $4444 (lands at $100A)
;   in vertical blank, DMA of 2 bytes to $100C: $5555
;   during the picture, a 16-bit store to $100E, then forced blank on and
;     the next word: $6666 (lands at $100F)
; Read back in forced blank: the 16 words at $0100-$011F, $A5 at $0120.
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX HW VRAM GATE", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.macro WAIT_VBLANK
  .local w
w:
  lda $4212
  bpl w
.endmacro

.macro WAIT_PICTURE
  .local w
w:
  lda $4212
  bmi w
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0
FillWord:   .word $EEEE
DmaData:    .word $7777, $7777
VblData:    .word $5555

Reset:
  RT_BOOT
  ldx #$1000
  stx $2116
  RT_DMA $09, $18, FillWord, 32
  lda #$0F            ; screen on
  sta $2100

  WAIT_VBLANK
  WAIT_PICTURE
  ldx #$1001
  stx $2116
  ldx #$2222
  stx $2118           ; dropped at $1001
  stx $2118           ; dropped at $1002
  WAIT_VBLANK
  ldx #$3333
  stx $2118           ; $1003

  WAIT_PICTURE
  ldx #$1008
  stx $2116
  RT_DMA $01, $18, DmaData, 4
  WAIT_VBLANK
  ldx #$4444
  stx $2118           ; $100A

  ldx #$100C
  stx $2116
  RT_DMA $01, $18, VblData, 2

  WAIT_PICTURE
  ldx #$100E
  stx $2116
  rep #$20
  .a16
  lda #$2222
  sta $2118           ; dropped at $100E
  sep #$20
  .a8
  lda #$80
  sta $2100
  ldx #$6666
  stx $2118           ; $100F

  ldx #$1000
  stx $2116
  lda $213A           ; the first read gives the buffer from before
  ldy #$0000
@read:
  lda $2139
  sta $0100,y
  lda $213A
  sta $0101,y
  iny
  iny
  cpy #32
  bne @read
  lda #$A5
  sta $0120
@forever:
  bra @forever
