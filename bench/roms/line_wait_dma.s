; A Super FX board's frame of line waits and a long VRAM transfer during the
; display, for judging the run's cost by romrun's host instructions a frame:
; every frame waits for line 16 on the V counter behind the latch
; (LDA $2137 / LDA $213D / CMP #imm / BNE), sends 12 KiB from the game-pak
; RAM ($70:0000) to VRAM by one general DMA (split at the beam's events, the
; screen on), then waits for lines 200 and 240 the same way.
;   ca65 --cpu 65816 -I tests/roms -I game -o /tmp/lw.o bench/roms/line_wait_dma.s
;   ld65 -C tests/roms/lorom.cfg -o /tmp/lw.sfc /tmp/lw.o
;   build/bin/snes_checksum /tmp/lw.sfc 0x7FC0
.p816
.include "header.inc"

SNES_HEADER "HALVEX LINE WAIT DMA", $20, $15, $07, $05
SNES_VECTORS EmptyVector, EmptyVector, Reset

.macro WAIT_LINE line
.local @wait
@wait:
  lda $2137
  lda $213D
  cmp #line
  bne @wait
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER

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
  sta $2100
  stz $4200
  stz $420C
  stz $303A           ; SCMR: the game-pak RAM and ROM to the S-CPU
  ; The game-pak RAM's first 12 KiB: a pattern.
  ldx #$0000
@fill:
  txa
  eor #$5A
  sta $700000,x
  inx
  cpx #$3000
  bne @fill
  lda #$01
  sta $2105           ; mode 1
  lda #$01
  sta $212C           ; BG1
  lda #$0F
  sta $2100           ; the screen on
Frame:
  WAIT_LINE 16
  lda #$80
  sta $2115
  ldx #$1000
  stx $2116
  lda #$01
  sta $4300           ; two registers, $2118/$2119
  lda #$18
  sta $4301
  ldx #$0000
  stx $4302
  lda #$70
  sta $4304
  ldx #$3000
  stx $4305
  lda #$01
  sta $420B
  WAIT_LINE 200
  WAIT_LINE 240
  inc $10
  jmp Frame
