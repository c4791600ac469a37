; A wave effect by HDMA, for judging a line's HDMA on a real program under
; romrun (host instructions a byte moved, and a frame): mode 1, BG1 and BG2
; on the main screen, the CPU parked in WAI between NMIs. Five channels,
; 1,582 bytes a frame:
;   ch 0  BG1HOFS twice, indirect repeat entries of 112 lines into the wave
;         (a table of words copied to work RAM); the NMI moves both entries'
;         addresses on by a word each frame, so the wave rolls.
;   ch 1  BG2HOFS twice, direct one-line entries in ROM (224 of them).
;   ch 2  COLDATA, direct repeat entries of 112 lines in ROM.
;   ch 3  BG2VOFS twice, indirect one-line entries in ROM into the wave in
;         work RAM.
;   ch 4  WH0/WH1, direct entries that move once and hold for 32 lines.
;   ca65 --cpu 65816 -I tests/roms -I game -o /tmp/hw.o bench/roms/hdma_wave.s
;   ld65 -C tests/roms/lorom.cfg -o /tmp/hw.sfc /tmp/hw.o
;   build/bin/snes_checksum /tmp/hw.sfc 0x7FC0
; The HDMA's own host instructions a byte, 1,200 frames (1,895,932 bytes:
; the call counts of the line writers, `hdma_line_to_ppu`, times their
; lengths):
;   valgrind --tool=callgrind --toggle-collect='*dma_doHdma*'
;     --toggle-collect='*dma_initHdma*' build/bin/romrun /tmp/hw.sfc --frames 1200
; and the whole run (`ppu_runLine` inclusive taken off, what is left less
; the same left of the scene assembled with -D NO_HDMA: HDMA's whole cost,
; the beam's walk around it included).
.p816
.include "header.inc"

SNES_HEADER "HALVEX HDMA WAVE", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset

Phase = $10           ; the wave's start, in words (0-255)
Ch0Table = $0300      ; work RAM: ch 0's two entries and the end
WaveRam = $2000       ; work RAM ($7E:2000): the wave's 512 words

; A wave of period 128 words around 32 (parabolic halves, 0-64).
.define WAVE(i) (32 + ((((i) & 64) = 0) * 2 - 1) * (((i) & 63) * (64 - ((i) & 63)) / 32))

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
  ; VRAM: 64 KiB of pattern from banks 2 and 3.
  lda #$80
  sta $2115
  ldx #$0000
  stx $2116
  lda #$01
  sta $4300
  lda #$18
  sta $4301
  ldx #$8000
  stx $4302
  lda #$02
  sta $4304
  ldx #$8000
  stx $4305
  lda #$01
  sta $420B
  ldx #$8000
  stx $4302
  lda #$03
  sta $4304
  ldx #$8000
  stx $4305
  lda #$01
  sta $420B
  ; CGRAM: 512 bytes of pattern.
  stz $2121
  stz $4300
  lda #$22
  sta $4301
  ldx #$8000
  stx $4302
  lda #$02
  sta $4304
  ldx #512
  stx $4305
  lda #$01
  sta $420B
  ; The wave to work RAM through WMDATA.
  ldx #WaveRam
  stx $2181
  stz $2183
  stz $4300
  lda #$80
  sta $4301
  ldx #.loword(Wave)
  stx $4302
  lda #^Wave
  sta $4304
  ldx #1024
  stx $4305
  lda #$01
  sta $420B
  ; Mode 1, BG1 and BG2; colour math adds COLDATA to the backdrop.
  lda #$01
  sta $2105
  lda #$50
  sta $2107
  lda #$58
  sta $2108
  stz $210B
  lda #$03
  sta $212C
  stz $2130
  lda #$20
  sta $2131
  ; Ch 0's table, its addresses set by the NMI.
  stz Phase
  lda #$F0
  sta Ch0Table
  sta Ch0Table + 3
  stz Ch0Table + 6
  jsr SetWave
  ; The channels.
  lda #$42            ; ch 0: indirect, mode 2, BG1HOFS
  sta $4300
  lda #$0D
  sta $4301
  ldx #Ch0Table
  stx $4302
  stz $4304
  lda #$7E
  sta $4307
  lda #$02            ; ch 1: direct, mode 2, BG2HOFS
  sta $4310
  lda #$0F
  sta $4311
  ldx #.loword(Bg2Hofs)
  stx $4312
  lda #^Bg2Hofs
  sta $4314
  stz $4320           ; ch 2: direct, mode 0, COLDATA
  lda #$32
  sta $4321
  ldx #.loword(Coldata)
  stx $4322
  lda #^Coldata
  sta $4324
  lda #$42            ; ch 3: indirect, mode 2, BG2VOFS
  sta $4330
  lda #$10
  sta $4331
  ldx #.loword(Bg2Vofs)
  stx $4332
  lda #^Bg2Vofs
  sta $4334
  lda #$7E
  sta $4337
  lda #$01            ; ch 4: direct, mode 1, WH0/WH1
  sta $4340
  lda #$26
  sta $4341
  ldx #.loword(Window)
  stx $4342
  lda #^Window
  sta $4344
.ifdef NO_HDMA
  lda #$00            ; (the same scene without HDMA: -D NO_HDMA)
.else
  lda #$1F
.endif
  sta $420C
  lda #$0F
  sta $2100
  lda #$80
  sta $4200           ; NMI on
@park:
  wai
  bra @park

; Ch 0's entries at the wave's phase: Phase and Phase + 112 words on.
SetWave:
  rep #$20
  .a16
  lda Phase
  and #$00FF
  asl a
  clc
  adc #WaveRam
  sta Ch0Table + 1
  clc
  adc #224
  sta Ch0Table + 4
  sep #$20
  .a8
  rts

Nmi:
  rep #$30
  pha
  sep #$20
  .a8
  inc Phase
  jsr SetWave
  rep #$30
  .a16
  pla
  rti
  .a8

.segment "BANK1"
Wave:
.repeat 512, I
  .word WAVE(I)
.endrepeat
Bg2Hofs:
.repeat 224, L
  .byte $01
  .word WAVE(L * 3) * 2
.endrepeat
  .byte $00
Coldata:
  .byte $F0
.repeat 112, L
  .byte $80 | (L / 4)
.endrepeat
  .byte $F0
.repeat 112, L
  .byte $80 | (31 - L / 4)
.endrepeat
  .byte $00
Bg2Vofs:
.repeat 224, L
  .byte $01
  .word WaveRam + 2 * ((L * 5) & 255)
.endrepeat
  .byte $00
Window:
.repeat 7, E
  .byte $20, 16 + E * 8, 200 - E * 8
.endrepeat
  .byte $00

.segment "BANK2"
.repeat 32768, I
  .byte ((I * 73) ^ ((I >> 3) * 13)) & $FF
.endrepeat

.segment "BANK3"
.repeat 32768, I
  .byte ((I * 29) ^ ((I >> 5) * 7) ^ (I >> 11)) & $FF
.endrepeat
