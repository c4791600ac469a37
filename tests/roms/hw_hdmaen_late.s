; How late on a line an HDMAEN write may land and still count for that
; line's HDMA. An H+V IRQ at line 100, HTIME 226 (H 904) wakes the CPU from
; WAI; the handler jumps to case k (JMP (a,X): 46 master clocks), waits d
; master clocks and switches channel 1 on with STY $420C. The write counts
; for the line while its bus cycle, 24 clocks into the instruction, starts
; before the line's HDMA takes its channels at H 1012 (12 clocks before it
; transfers at H 1024): 904 + 1 + 46 + d + 24 < 1012, so for d up to 36.
; Channel 1 starts from a line counter of 1 set by hand: the first HDMA
; point it runs at counts it out and loads the table's entry ($FF: 127
; lines of one byte each), every later one moves a byte. At line 104 the
; main line reads the table address ($4318): Table + 4 when the write
; counted for line 100 (HDMA points 100-103), Table + 3 when it did not.
;   $0100 + 2k  the table address less Table, for d = 28, 30, ..., 48
; $A5 at $0140 when done.
.p816
.include "header.inc"
.include "hdmaen_frame.inc"

SNES_HEADER "HALVEX HW HDMAEN LATE", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

kCases = 11

.segment "CODE"
EMPTY_VECTOR_HANDLER

HDMAEN_FRAME kCases, $0000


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

Cases:
  .word Case28, Case30, Case32, Case34, Case36, Case38, Case40, Case42, Case44, Case46, Case48
