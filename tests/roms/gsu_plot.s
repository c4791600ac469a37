; Super FX picture: the S-CPU points the GSU at a small program in ROM
; (hand-encoded bytes below), starts it through $301E/$301F, polls SFR until
; GO clears, copies the 4bpp bitmap from $70:0000 to VRAM by DMA and shows it
; on BG1 in mode 1. The GSU draws three rectangles on a 256 x 128 screen
; (4bpp, 128-row column layout):
;   A: x 16..111, y 16..63, colour 1
;   B: x 120..199, y 40..99, colour 2
;   C: x 24..55, y 80..111, dithered COLR $31 (colour 3 where x+y is odd, else 1)
; Palette: 0 black, 1 red, 2 green, 3 blue.
.p816
.include "header.inc"

SNES_HEADER "HALVEX GSU PLOT", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

; GSU opcodes used below.
.macro GSU_IWT reg, value
  .byte $F0 | reg, <(value), >(value)
.endmacro
.macro GSU_IBT reg, value
  .byte $A0 | reg, <(value)
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER
ZeroByte: .byte 0

Reset:
  sei
  clc
  xce
  rep #$10
  sep #$20
  .a8
  .i16
  ldx #$1FFF
  txs
  lda #$80
  sta $2100           ; forced blank
  stz $4200
  stz $420C

  ; GSU set-up: 21 MHz, IRQ masked (we poll), screen at RAM offset 0,
  ; 4bpp with 128 rows, program bank 0.
  lda #$01
  sta $3039           ; CLSR
  lda #$80
  sta $3037           ; CFGR
  stz $3038           ; SCBR
  lda #$01
  sta $303A           ; SCMR
  stz $3034           ; PBR
  ldx #GsuMain
  stx $301E           ; R15 low, then high byte: GO
@wait:
  lda $3030
  and #$20
  bne @wait

  ; bitmap -> VRAM word $0000 (16 KiB)
  lda #$80
  sta $2115
  ldx #$0000
  stx $2116
  lda #$01
  sta $4300
  lda #$18
  sta $4301
  ldx #$0000
  stx $4302
  lda #$70
  sta $4304
  ldx #$4000
  stx $4305
  lda #$01
  sta $420B

  ; BG1 map at word $4000: rows 0-15 hold the bitmap's characters in the
  ; GSU's column order (column * 16 + row), the other rows tile 0 (blank).
  ldx #$4000
  stx $2116
  rep #$20
  .a16
  stz $00
@row:
  ldx #$0000
@col:
  lda $00
  cmp #16
  bcs @blank
  txa
  asl
  asl
  asl
  asl
  clc
  adc $00
  bra @put
@blank:
  lda #$0000
@put:
  sta $2118
  inx
  cpx #32
  bne @col
  inc $00
  lda $00
  cmp #32
  bne @row
  sep #$20
  .a8

  stz $2121
  ldx #$0000
@pal:
  lda Palette, x
  sta $2122
  inx
  cpx #8
  bne @pal

  lda #$01
  sta $2105           ; mode 1
  lda #$40
  sta $2107           ; BG1 map at word $4000, 32x32
  stz $210B           ; BG1 characters at word 0
  stz $210D
  stz $210D
  lda #$FF            ; V scroll -1: picture row 0 shows bitmap row 0
  sta $210E
  lda #$03
  sta $210E
  lda #$01
  sta $212C
  lda #$0F
  sta $2100
@idle:
  bra @idle

Palette:
  .word $0000, $001F, $03E0, $7C00

; ---------------------------------------------------------------- GSU code
; R3 = left x, R4 = width, R2 = top y, R5 = bottom y (exclusive).
GsuMain:
  GSU_IWT 13, GsuSpan         ; LOOP target
  GSU_IWT 3, 16
  GSU_IWT 4, 96
  GSU_IWT 2, 16
  GSU_IWT 5, 64
  GSU_IBT 0, 1
  .byte $4E                   ; COLOR
  .byte $94                   ; LINK #4
  GSU_IWT 15, GsuRect
  .byte $01                   ; NOP (delay slot)

  GSU_IWT 3, 120
  GSU_IWT 4, 80
  GSU_IWT 2, 40
  GSU_IWT 5, 100
  GSU_IBT 0, 2
  .byte $4E
  .byte $94
  GSU_IWT 15, GsuRect
  .byte $01

  GSU_IBT 0, 2
  .byte $3D, $4E              ; CMODE: dither
  GSU_IBT 0, $31
  .byte $4E                   ; COLOR $31
  GSU_IWT 3, 24
  GSU_IWT 4, 32
  GSU_IWT 2, 80
  GSU_IWT 5, 112
  .byte $94
  GSU_IWT 15, GsuRect
  .byte $01

  .byte $3D, $4C              ; RPIX: writes both plot-cache lines back
  .byte $00, $01              ; STOP, NOP

GsuRect:
GsuLine:
  .byte $23, $11              ; MOVE R1,R3
  .byte $24, $1C              ; MOVE R12,R4
GsuSpan:
  .byte $3C, $4C              ; LOOP with PLOT in its delay slot
  .byte $D2                   ; INC R2
  .byte $B2, $3F, $65         ; FROM R2, CMP R5
@bne:
  .byte $08, <(GsuLine - (@bne + 2))  ; BNE GsuLine
  .byte $01                   ; NOP
  .byte $9B, $01              ; JMP R11, NOP
