; A windows and colour math scene for judging the PPU's share of a frame
; under romrun: mode 1, BG1-BG3 and sprites on the main screen, BG2 and BG3
; on the sub screen, over busy VRAM (scene.inc). HDMA moves both windows on
; every line, channel 0 window 1's edges ($2126/$2127), channel 1 window 2's
; ($2128/$2129), and channel 2 writes the fixed colour ($2132). The windows
; mask BG1 and the sprites on the main screen and BG3 on the sub screen;
; colour math (half add of the sub screen on BG1, BG2 and the backdrop)
; happens only inside the colour window, the main screen is clipped to
; black outside it. Each frame the NMI handler starts the tables a line on.
; With -D FIXED_COLOUR=1 the math adds the fixed colour (a new one on each
; line) in place of the sub screen.
;   bench/roms/build.sh OUT_DIR
.p816
.include "header.inc"
.include "scene.inc"

SNES_HEADER "HALVEX WINDOW HDMA", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset


.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  SCENE_BOOT $9E37
  lda #$09
  sta $2105           ; mode 1, BG3 in front
  lda #$62
  sta $2101
  lda #$50
  sta $2107
  lda #$58
  sta $2108
  lda #$60
  sta $2109
  lda #$10
  sta $210B
  lda #$02
  sta $210C
  lda #$17
  sta $212C           ; main: BG1-BG3, sprites
  lda #$06
  sta $212D           ; sub: BG2, BG3
  lda #$11
  sta $212E           ; TMW: BG1 and sprites masked on the main screen
  lda #$04
  sta $212F           ; TSW: BG3 masked on the sub screen
  lda #$B3
  sta $2123           ; W12SEL: BG1 both windows (1 inverted), BG2 window 1
  lda #$0A
  sta $2124           ; W34SEL: BG3 both windows
  lda #$B3
  sta $2125           ; WOBJSEL: sprites and the colour window both windows
  lda #$C6
  sta $212A           ; WBGLOG: BG1 XOR, BG2 AND, BG3 XNOR
  lda #$04
  sta $212B           ; WOBJLOG: sprites OR, colour AND
.ifdef FIXED_COLOUR
  lda #$60
  sta $2130           ; CGWSEL: clip outside, math inside the window, fixed colour
.else
  lda #$62
  sta $2130           ; CGWSEL: clip outside, math inside the window, sub screen
.endif
  lda #$63
  sta $2131           ; CGADSUB: half add on BG1, BG2, backdrop
  lda #$01            ; two registers
  sta $4300
  sta $4310
  stz $4320           ; one register
  lda #$26
  sta $4301
  lda #$28
  sta $4311
  lda #$32
  sta $4321
  lda #^Win1
  sta $4304
  sta $4314
  sta $4324
  ldx #.loword(Win1)
  stx $4302
  ldx #.loword(Win2)
  stx $4312
  ldx #.loword(Fixed)
  stx $4322
  lda #$07
  sta $420C
  lda #$0F
  sta $2100
  lda #$80
  sta $4200
@forever:
  wai
  bra @forever

Nmi:
  rep #$30
  .a16
  .i16
  pha
  inc $10
  lda $10
  and #$3F
  sta $02
  asl a
  clc
  adc $02             ; 3 bytes a line
  sta $02
  adc #.loword(Win1)
  sta $4302
  lda $02
  adc #.loword(Win2)
  sta $4312
  lda $10
  and #$3F
  asl a               ; 2 bytes a line
  adc #.loword(Fixed)
  sta $4322
  pla
  sep #$20
  .a8
  rti

.segment "BANK1"
Win1:                 ; left, right
.repeat 288, i
  t0 .set ((i) & 31) ^ ((((i) >> 5) & 1) * 31)
  t1 .set ((i + 8) & 31) ^ ((((i + 8) >> 5) & 1) * 31)
  .byte 1, 24 + t0 * 2, 160 + t1
.endrep
  .byte 0
Win2:
.repeat 288, i
  t0 .set ((i) & 31) ^ ((((i) >> 5) & 1) * 31)
  t1 .set ((i + 20) & 31) ^ ((((i + 20) >> 5) & 1) * 31)
  .byte 1, 96 - t1, 232 - t0 * 3
.endrep
  .byte 0
Fixed:                ; one byte a line: a colour plane and its intensity
.repeat 288, i
  t0 .set ((i) & 31) ^ ((((i) >> 5) & 1) * 31)
  .byte 1, ($20 << ((i / 8) .MOD 3)) | (t0 / 2)
.endrep
  .byte 0
