; Where an H-IRQ is entered: after the instruction the CPU was running when
; the IRQ came, so the entry moves with the loop's phase against the IRQ.
; Stages of HTIME 220, 206 and 216 (H 880, 824, 864) with each main loop:
; LDA dp / BNE until the handler is done, BIT $4212 / BPL and LDA $4210 /
; BPL until vertical blank, the V counter behind the latch until line 200
; and BRA * in work RAM; then LDA dp / BNE with HTIME 250, 252 and 255 (H
; 1000, 1008, 1020: at the line's render point and after it); then a V-IRQ
; (H 0 of line VTIME, which the handler moves on a line each time) with
; LDA dp / BNE, BIT $4212 / BPL and BRA *. Each stage starts at line 10
; and takes 16 IRQs, one a line; the handler latches the counters first
; thing and keeps the H counter:
;   $0200 + 32s + 2i  the H counter (word) at IRQ i of stage s
; $A5 at $0600 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW IRQ ENTRY", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

kIrqs = 16
kStages = 21
stage = $10
left = $11
idx = $12             ; (a word)
vt = $14              ; VTIME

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
  lda #$80            ; forced blank
  sta $2100
  ldx #5              ; BraCode to $1000
@copy:
  lda BraCode,x
  sta $1000,x
  dex
  bpl @copy
  stz stage
Stage:
  ldx stage
  lda HTimes,x
  sta $4207
  stz $4208
  txa
  asl a
  tax
  lda Index,x
  sta idx
  lda Index+1,x
  sta idx+1
  txa
  lsr a
  tax
  lda #kIrqs
  sta left
@vblank:              ; to vertical blank, then to line 10
  lda $4212
  bpl @vblank
@line:
  lda $2137
  lda $213F
  lda $213D
  cmp #10
  bne @line
  lda $4211
  lda #$FE            ; (BRA * again)
  sta $1001
  lda #11
  sta vt
  sta $4209
  stz $420A
  lda Enables,x       ; H-IRQ or V-IRQ
  sta $4200
  txa
  asl a
  tax
  cli
  jmp (Loops,x)

Spin:                 ; until the handler has taken its IRQs
  lda left
  bne Spin
  bra Next

Poll:                 ; until vertical blank
  bit $4212
  bpl Poll
  bra Next

PollNmi:              ; until vertical blank
  lda $4210
  bpl PollNmi
  bra Next

RamSpin:              ; BRA * in work RAM (Reset put it there), which the
  jml $001000         ; handler's last IRQ makes a BRA on to the JML after it
BraCode:
  bra BraCode
  jml Next

PollLine:             ; until line 200
  lda $2137
  lda $213F
  lda $213D
  cmp #200
  bne PollLine

Next:
  sei
  inc stage
  lda stage
  cmp #kStages
  beq @done
  jmp Stage
@done:
  lda #$A5
  sta $0600
@forever:
  bra @forever

HTimes:
  .byte 220, 206, 216, 220, 206, 216, 220, 206, 216, 220, 206, 216, 220, 206, 216, 250, 252, 255, 0, 0, 0
Enables:
  .byte $10, $10, $10, $10, $10, $10, $10, $10, $10, $10, $10, $10, $10, $10, $10, $10, $10, $10, $20, $20, $20
Index:
  .word 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608, 640
Loops:
  .word Spin, Spin, Spin, Poll, Poll, Poll, PollNmi, PollNmi, PollNmi, PollLine, PollLine, PollLine, RamSpin, RamSpin, RamSpin
  .word Spin, Spin, Spin, Spin, Poll, RamSpin

Irq:
  lda $2137           ; the counters latched
  lda $213F           ; the flip-flops reset
  rep #$10            ; (RTI puts the widths back)
  .i16
  lda $213C
  ldx idx
  sta $0200,x
  lda $213C
  and #$01
  sta $0201,x
  inx
  inx
  stx idx
  .i8
  lda $4211
  inc vt              ; the next line's V-IRQ
  lda vt
  sta $4209
  dec left
  bne @out
  stz $4200           ; the last one
  stz $1001           ; (BRA * on: to the JML)
@out:
  rti
