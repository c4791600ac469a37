; Whether an HDMAEN write counts for the line's HDMA depends on where its
; own bus cycle ends: before the line's HDMA point (H 1024) it counts, at
; the point or later the channel it switches on sits that point out. The
; frame is hdmaen_frame.inc's: an H+V IRQ at line 100, H 904; the
; handler's JMP (a,X) takes 46 clocks, d more, and the store's instruction
; starts at H 951 + d. From there its write cycle ends (fetches from slow
; ROM, 8 clocks each; the register's cycle 6):
;   STY abs:            30 clocks (d 42: H 1023, counts; d 44: H 1025)
;   STY dp, D = $4200:  22 clocks (d 48, 50: H 1021, 1023; d 52: H 1025)
;   STA long:           38 clocks (d 34: H 1023; d 36: H 1025)
;   $0100 + 2k  the table address less Table at line 104 (4: counted,
;               3: not), for the cases in that order
; $A5 at $0140 when done.
.p816
.include "header.inc"
.include "hdmaen_frame.inc"

SNES_HEADER "HALVEX HW HDMAEN END", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

kCases = 7

.segment "CODE"
EMPTY_VECTOR_HANDLER

HDMAEN_FRAME kCases, $4200

; d master clocks: NOP 14, LDA # and LDY # 16, XBA 20
Abs42:
  nop
  nop
  nop
  sty $420C
  bra Done
Abs44:
  nop
  nop
  lda #0
  sty $420C
  bra Done
Dp48:
  lda #0
  lda #0
  lda #0
  sty $0C
  bra Done
Dp50:
  nop
  lda #0
  xba
  sty $0C
  bra Done
Dp52:
  lda #0
  lda #0
  xba
  sty $0C
  bra Done
Long34:
  nop
  xba
  sta f:$00420C
  bra Done
Long36:
  ldy #$02
  xba
  sta f:$00420C
  bra Done

Cases:
  .word Abs42, Abs44, Dp48, Dp50, Dp52, Long34, Long36
