; How late on a line an HDMAEN write may land and still count for that
; line's HDMA. An H+V IRQ at line 100, HTIME 226 (H 904) wakes the CPU from
; WAI; the handler jumps to case k (JMP (a,X): 46 master clocks), waits d
; master clocks and switches channel 1 on with STY $420C. The write counts
; for the line while its bus cycle, 30 clocks into the instruction, ends
; before the line's HDMA transfers at H 1024: 904 + 1 + 46 + d + 30 < 1024,
; so for d up to 42.
; Channel 1 starts from a line counter of 1 set by hand: the first HDMA
; point it runs at counts it out and loads the table's entry ($FF: 127
; lines of one byte each), every later one moves a byte. At line 104 the
; main line reads the table address ($4318): Table + 4 when the write
; counted for line 100 (HDMA points 100-103), Table + 3 when it did not.
;   $0100 + 2k  the table address less Table, for d = 28, 30, ..., 48
; $A5 at $0140 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW HDMAEN LATE", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

kCases = 11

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
  lda #<(226)         ; HTIME 226, VTIME 100
  sta $4207
  stz $4208
  lda #100
  sta $4209
  stz $420A
  ldx #0
@case:
  lda #<Table         ; the channel from a line counter of 1
  sta $4318
  lda #>Table
  sta $4319
  lda #$01
  sta $431A
  ldy #$02            ; what the handler writes to HDMAEN
  lda $4211
  lda #$30            ; H+V IRQ
  sta $4200
  cli
  wai
  sei
  stz $4200
@line:                ; on to line 104
  lda $2137
  lda $213F
  lda $213D
  cmp #104
  bcc @line
  lda $4318
  sec
  sbc #<Table
  sta $0100,x
  stz $0101,x
  stz $420C
  inx
  inx
  cpx #2 * kCases
  bne @case
  lda #$A5
  sta $0140
@forever:
  bra @forever

Irq:
  jmp (Cases,x)


; d master clocks: NOP 14, LDA # 16, XBA 20, LDA dp 24
Case28:
  nop
  nop
  sty $420C
  bra Done
Case30:
  nop
  lda #0
  sty $420C
  bra Done
Case32:
  lda #0
  lda #0
  sty $420C
  bra Done
Case34:
  nop
  xba
  sty $420C
  bra Done
Case36:
  lda #0
  xba
  sty $420C
  bra Done
Case38:
  nop
  lda $00
  sty $420C
  bra Done
Case40:
  xba
  xba
  sty $420C
  bra Done
Case42:
  nop
  nop
  nop
  sty $420C
  bra Done
Case44:
  nop
  nop
  lda #0
  sty $420C
  bra Done
Case46:
  nop
  lda #0
  lda #0
  sty $420C
  bra Done
Case48:
  lda #0
  lda #0
  lda #0
  sty $420C
  bra Done

Done:
  lda $4211           ; the IRQ taken
  rti

Cases:
  .word Case28, Case30, Case32, Case34, Case36, Case38, Case40, Case42, Case44, Case46, Case48

Table:
  .byte $FF
  .res 127, $00
  .byte $00
