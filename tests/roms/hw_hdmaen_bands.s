; HDMAEN written from an H-IRQ at a fixed dot on bands of lines, the main
; line spinning on LDA dp / BNE, so that the IRQ is entered where the loop's
; instruction under way ends and the write lands on either side of the
; point where the line's HDMA takes its channels. Three stages, one a
; frame, with HTIME 220, 206 and 216. A stage has 10 bands of 12 lines
; from line 16: an H+V IRQ at the band's first line switches channel 1 on,
; one at its twelfth line (11 lines on) switches it off again. Channel 1
; runs one repeat entry from a line counter of $FF set by hand, so each
; line's HDMA that runs it counts the counter down by one.
; The handler: LDA $2137 (the counters latched at the entry), LDY $431A
; (the counter before this line's HDMA), XBA, LDA dp, STA $420C, whose bus
; cycle starts 128 clocks after the entry; then it keeps the dot and the
; counter and sets VTIME 11 lines on after an on, 1 after an off.
; Results, 64 bytes a stage from $0200:
;   +2i, +2i+1  IRQ i's dot (low byte) and the counter before its line's HDMA
;   +40         the counter after the stage's last line (after its HDMA)
; $A5 at $0400 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW HDMA BANDS", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

kStages = 3
kIrqs = 20
stage = $10
left = $11
hval = $12            ; what the next IRQ writes to HDMAEN
vt = $13              ; VTIME
res = $14             ; the stage's results (a word)

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce
  rep #$10
  .i16
  ldx #$1FFF
  txs
  sep #$30
  .a8
  .i8
  stz $4200
  stz $420C
  lda #$80            ; forced blank
  sta $2100
  stz $4310           ; channel 1: mode 0, direct, to an unused B-bus port
  lda #$FF
  sta $4311
  lda #<Table
  sta $4312
  lda #>Table
  sta $4313
  lda #^Table
  sta $4314
  stz $4208
  stz $420A
  stz stage
Stage:
@vblank:              ; to vertical blank, then to line 10
  lda $4212
  bpl @vblank
@line:
  lda $2137
  lda $213F
  lda $213D
  cmp #10
  bne @line
  ldx stage
  lda HTimes,x
  sta $4207
  lda Results,x
  sta res
  lda #<Table         ; the channel from a line counter of $FF
  sta $4318
  lda #>Table
  sta $4319
  lda #$FF
  sta $431A
  lda #16
  sta vt
  sta $4209
  lda #$02
  sta hval
  lda #kIrqs
  sta left
  ldx res
  lda $4211
  lda #$30            ; H+V IRQ
  sta $4200
  cli
Spin:                 ; until the handler has taken its IRQs
  lda left
  bne Spin
  sei
  lda $431A           ; (after the last line's HDMA)
  ldx res
  sta $0228,x
  inc stage
  lda stage
  cmp #kStages
  bne Stage
  lda #$A5
  sta $0400
@forever:
  bra @forever

HTimes:
  .byte 220, 206, 216
Results:
  .byte 0, 64, 128

Table:
  .byte $FF
  .res 127, $00
  .byte $00

; X: where IRQ i's results go.
Irq:
  lda $2137           ; the counters latched
  ldy $431A
  xba
  lda hval
  sta $420C
  lda $213F           ; the flip-flops reset
  lda $213C
  sta $0200,x
  tya
  sta $0201,x
  inx
  inx
  lda hval
  eor #$02
  sta hval
  beq @on             ; (switched on: off again 11 lines on)
  lda vt
  inc a
  bra @vtime
@on:
  lda vt
  clc
  adc #11
@vtime:
  sta vt
  sta $4209
  lda $4211
  dec left
  bne @out
  stz $4200           ; the last one
@out:
  rti
