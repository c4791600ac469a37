; CPU timing fixture: each experiment latches the H/V counters ($2137),
; runs a known stretch of code, and latches them again. For experiment i
; the two latches are at $0200 + 8 * i (H low, H high, V low, V high,
; twice). $A5 at $03FF when done. Experiment 0 runs nothing: the latch
; overhead to subtract.
.p816
.include "header.inc"

SNES_HEADER "HALVEX RT TIMING", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.macro LATCH at
  lda $2137
  lda $213C
  sta at
  lda $213C
  sta at + 1
  lda $213D
  sta at + 2
  lda $213D
  sta at + 3
.endmacro

.macro START i
  lda $213F
  LATCH $0200 + 8 * i
.endmacro

.macro STOP i
  LATCH $0204 + 8 * i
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
  ldx #$1EFF
  txs
  stz $4200
  stz $420D
  phk
  plb

  START 0
  STOP 0

  START 1                 ; 200 NOP from slow ROM: 14 clocks each
  .repeat 200
  nop
  .endrepeat
  STOP 1

  START 2                 ; 100 LDA $0000 (work RAM): 8 + 8 + 8 + 8
  .repeat 100
  lda a:$0000
  .endrepeat
  STOP 2

  START 3                 ; 100 LDA $2100 (PPU): 24 + 6
  .repeat 100
  lda $2100
  .endrepeat
  STOP 3

  START 4                 ; 100 LDA $4016 (joypad port): 24 + 12
  .repeat 100
  lda $4016
  .endrepeat
  STOP 4

  START 5                 ; 100 LDA $4214 (CPU registers): 24 + 6
  .repeat 100
  lda $4214
  .endrepeat
  STOP 5

  START 6                 ; 100 LDA $7E0000: 32 + 8
  .repeat 100
  lda f:$7E0000
  .endrepeat
  STOP 6

  START 7                 ; 100 XBA: 8 + 2 x 6
  .repeat 100
  xba
  .endrepeat
  STOP 7

  ; The same NOPs from bank $80, MEMSEL 0 then 1.
  jml Bank80 | $800000
Bank80:
  START 8
  .repeat 200
  nop
  .endrepeat
  STOP 8

  lda #1
  sta $420D
  START 9                 ; FastROM: 12 clocks each
  .repeat 200
  nop
  .endrepeat
  STOP 9
  stz $420D
  jml Back
Back:

  ; General DMA of 1,024 bytes from work RAM to VRAM.
  lda #$01
  sta $4300
  lda #$18
  sta $4301
  stz $4302
  lda #$10
  sta $4303
  stz $4304
  stz $4305
  lda #$04
  sta $4306
  lda #$80
  sta $2115
  START 10
  lda #$01
  sta $420B
  STOP 10

  START 11                ; 100 x (DEX, BNE taken): 14 + 22
  ldx #100
@loop:
  dex
  bne @loop
  STOP 11

  lda #$A5
  sta $03FF
@done:
  bra @done
