; A mode 7 rotation/zoom scene for judging the PPU's share of a frame under
; romrun: BG1 in mode 7 over a busy 128 x 128 map (the whole of VRAM from
; scene.inc), with sprites. The matrix changes on every line: HDMA channels
; 0-3 write A, B, C and D (each written twice) from tables in bank 1, a zoom
; growing down the screen and a shear that swings to and fro. Each frame the
; NMI handler moves the centre and the scroll. With -D PER_FRAME=1 the HDMA
; stays off and the handler writes one matrix a frame instead.
;   bench/roms/build.sh OUT_DIR
.p816
.include "header.inc"
.include "scene.inc"

SNES_HEADER "HALVEX ROTZOOM", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset

.ifndef PER_FRAME
PER_FRAME = 0
.endif

; Line i's matrix (8.8 fixed point): A = D = 160 + i / 2, the zoom, and
; B = -C = (tri(i) - 16) * 12, the shear, tri(i) a triangle wave 0..31..0
; of period 64.
.macro M7_LINE i, which
  tri .set ((i) & 31) ^ ((((i) >> 5) & 1) * 31)
  .if which = 0 || which = 3
    .word 160 + (i) / 2
  .elseif which = 1
    .word ((tri - 16) * 12) & $FFFF
  .else
    .word ((16 - tri) * 12) & $FFFF
  .endif
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  SCENE_BOOT $ACE1
  lda #$07
  sta $2105           ; mode 7
  stz $211A           ; M7SEL: wrap, no flips
  lda #$11
  sta $212C           ; BG1 and sprites on the main screen
  lda #$02
  sta $2101           ; OBSEL: 8x8/16x16, names at $4000
  lda #$80
  sta $211F
  stz $211F           ; centre x 128
  lda #$70
  sta $2120
  stz $2120           ; centre y 112
.if PER_FRAME = 0
  ldx #$0000
@hdma:
  lda #$02            ; one register written twice
  sta $4300,x
  txa
  lsr a
  lsr a
  lsr a
  lsr a
  clc
  adc #$1B            ; $211B + channel
  sta $4301,x
  rep #$20
  .a16
  txa
  lsr a
  lsr a
  lsr a               ; the channel's word in TableStarts
  tay
  lda TableStarts,y
  sta $4302,x
  txa
  clc
  adc #$0010
  tax
  sep #$20
  .a8
  lda #^TableA
  sta $42F4,x         ; the channel's $4304
  cpx #$40
  bne @hdma
  lda #$0F
  sta $420C
.endif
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
  lda $10
  sep #$20
  .a8
  sta $210D           ; M7HOFS
  xba
  and #$1F
  sta $210D
  lda $10
  asl a
  sta $210E           ; M7VOFS
  lda #$00
  sta $210E
.if PER_FRAME <> 0
  lda $10
  and #$3F
  rep #$20
  .a16
  asl a
  asl a
  asl a
  tax
  sep #$20
  .a8
  lda FrameMatrix,x
  sta $211B
  lda FrameMatrix+1,x
  sta $211B
  lda FrameMatrix+2,x
  sta $211C
  lda FrameMatrix+3,x
  sta $211C
  lda FrameMatrix+4,x
  sta $211D
  lda FrameMatrix+5,x
  sta $211D
  lda FrameMatrix+6,x
  sta $211E
  lda FrameMatrix+7,x
  sta $211E
.endif
  rep #$20
  .a16
  pla
  sep #$20
  .a8
  rti

TableStarts:
  .word .loword(TableA), .loword(TableB), .loword(TableC), .loword(TableD)

FrameMatrix:          ; 64 frames of A, B, C, D: line f's matrix
.repeat 64, f
  M7_LINE f, 0
  M7_LINE f, 1
  M7_LINE f, 2
  M7_LINE f, 3
.endrep

.segment "BANK1"
; Two repeat-mode blocks of 112 lines each.
.macro M7_TABLE which
.repeat 2, half
  .byte $80 | 112
  .repeat 112, j
    M7_LINE half * 112 + j, which
  .endrep
.endrep
  .byte 0
.endmacro
TableA: M7_TABLE 0
TableB: M7_TABLE 1
TableC: M7_TABLE 2
TableD: M7_TABLE 3
