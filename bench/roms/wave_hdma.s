; A scroll-wave scene for judging the PPU's share of a frame under romrun:
; mode 1, BG1-BG3 and sprites over busy VRAM (scene.inc). HDMA channel 0
; writes BG1's horizontal scroll and channel 1 BG2's on every line (each
; written twice) from 288-line triangle waves (0..31..0 over 64 lines) in bank 1; each frame the NMI
; handler starts both tables a line further on and moves BG3 down.
;   bench/roms/build.sh OUT_DIR
.p816
.include "header.inc"
.include "scene.inc"

SNES_HEADER "HALVEX WAVE HDMA", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset


.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  SCENE_BOOT $B5AD
  lda #$09
  sta $2105           ; mode 1, BG3 in front
  lda #$62
  sta $2101           ; OBSEL: 16x16/32x32, names at $4000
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
  sta $212C           ; BG1-BG3 and sprites on the main screen
  lda #$02
  sta $4300           ; one register written twice
  sta $4310
  lda #$0D
  sta $4301           ; BG1HOFS
  lda #$0F
  sta $4311           ; BG2HOFS
  lda #^Wave1
  sta $4304
  sta $4314
  ldx #.loword(Wave1)
  stx $4302
  ldx #.loword(Wave2)
  stx $4312
  lda #$03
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
  phx
  inc $10
  lda $10
  and #$3F
  sta $02
  asl a
  adc $02             ; 3 bytes a line
  tax
  adc #.loword(Wave1)
  sta $4302
  txa
  adc #.loword(Wave2)
  sta $4312
  sep #$20
  .a8
  lda $10
  sta $2112           ; BG3VOFS
  stz $2112
  rep #$20
  .a16
  plx
  pla
  sep #$20
  .a8
  rti

.segment "BANK1"
Wave1:
.repeat 288, i
  t0 .set ((i) & 31) ^ ((((i) >> 5) & 1) * 31)
  .byte 1
  .word t0 * 2
.endrep
  .byte 0
Wave2:
.repeat 288, i
  t1 .set ((i + 16) & 31) ^ ((((i + 16) >> 5) & 1) * 31)
  .byte 1
  .word (64 - t1) & $3FF
.endrep
  .byte 0
