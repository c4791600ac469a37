; The automatic joypad read switched on late. Its time belongs to line 225
; (from H 0, 4,224 clocks, a bit each 256 clocks, the last at 4,096) whether
; NMITIMEN's bit 0 is set there or not. Set while the read would still run,
; HVBJOY bit 0 holds from the write to the read's end (line 228, H 132),
; and the read latches the pads there and clears JOY1-JOY4 as it would at
; its start; it still reads the whole word, and leaves the pads shifted
; out.
; Each case latches the pads by hand and reads all 16 bits of port 0 and
; one more first (the port then gives 1s), then an H+V IRQ at (line, HTIME)
; wakes the CPU from WAI and the handler writes $01 to NMITIMEN (its STA
; starts 17 clocks after the IRQ position), reads HVBJOY once, waits for
; vertical blank, counts the polls of HVBJOY that read busy and latches the
; beam where the first one reads it clear.
; Results, 16 bytes a case from $0100:
;   +0  HVBJOY bit 0 right after the write
;   +1  the busy polls
;   +2  the line, +4 the dot, latched after the first clear poll (words)
;   +6  JOY1 before the case, +8 JOY1 after it (words)
;   +10 bit 0 of 16 $4016 reads after it, the first in bit 15 (word)
; $A5 at $01F0 when done.
.p816
.include "header.inc"
.include "autojoy.inc"

SNES_HEADER "HALVEX HW JOY LATE", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

kCases = 7
CaseIdx = $10
ResOff = $12
Manual = $14
Res = $0100

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce
  rep #$30
  .a16
  .i16
  ldx #$1FFF
  txs
  stz CaseIdx
  stz ResOff
  sep #$20            ; 8-bit A, 16-bit index
  .a8
  stz $4200
  lda #$80            ; forced blank
  sta $2100
  stz $4208
  stz $420A
@case:
  ldx CaseIdx
  lda Lines,x
  sta $4209
  lda Htimes,x
  sta $4207
  ldy ResOff
  lda #$01            ; the pads latched by hand, their 16 bits read out
  sta $4016
  stz $4016
  ldx #17
@manual:
  lda $4016
  dex
  bne @manual
  ldx CaseIdx
  lda $4218
  sta Res + 6,y
  lda $4219
  sta Res + 7,y
  lda $4211
  lda #$30            ; H+V IRQ, the automatic read off
  sta $4200
  cli
  wai
  sei
  rep #$20
  .a16
  lda ResOff
  clc
  adc #16
  sta ResOff
  inc CaseIdx
  lda CaseIdx
  sep #$20
  .a8
  cmp #kCases
  bne @case
  lda #$A5
  sta $01F0
@forever:
  bra @forever

Irq:
  lda #$01            ; the automatic read on, the IRQs off
  sta $4200
  lda $4212
  and #$01
  sta Res + 0,y
@vblank:
  bit $4212
  bpl @vblank
  ldx #0
@busy:
  lda $4212
  lsr
  bcc @clear
  inx
  bra @busy
@clear:
  lda $2137           ; latch the beam
  txa
  sta Res + 1,y
  lda $213F           ; the counters' byte order from the low byte
  lda $213D
  sta Res + 2,y
  lda $213D
  and #$01
  sta Res + 3,y
  lda $213C
  sta Res + 4,y
  lda $213C
  and #$01
  sta Res + 5,y
  lda $4218
  sta Res + 8,y
  lda $4219
  sta Res + 9,y
  MANUAL_READS Manual
  lda Manual
  sta Res + 10,y
  lda Manual + 1
  sta Res + 11,y
  stz $4200
  lda $4211
  rti

; The enable points: (line, HTIME); the write at 4 x HTIME + 17 clocks into
; the line.
Lines:
  .byte 224, 225, 225, 226, 227, 228, 228
Htimes:
  .byte 100, 20, 220, 60, 50, 0, 40
