; Whether an HDMAEN write counts for the line's HDMA depends on where its
; own bus cycle starts: before H 1012, where the line's HDMA takes its
; channels (12 clocks before it transfers at H 1024), it counts; there or
; later the channel it switches on sits that point out. The frame is
; hdmaen_frame.inc's: an H+V IRQ at line 100, H 904; the handler's JMP
; (a,X) takes 46 clocks, d more, and the store's instruction starts at
; H 951 + d. From there its write cycle starts after the fetches (slow
; ROM, 8 clocks each):
;   STY abs:            24 clocks (d 36: H 1011, counts; d 38: H 1013)
;   STY dp, D = $4200:  16 clocks (d 42, 44: H 1009, 1011; d 46: H 1013)
;   STA long:           32 clocks (d 28: H 1011; d 30: H 1013)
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

; d master clocks: NOP 14, LDA # and LDY # 16, XBA 20, SEP # 22
Abs36:
  lda #0
  xba
  sty $420C
  bra Done
Abs38:
  sep #$00
  lda #0
  sty $420C
  bra Done
Dp42:
  nop
  nop
  nop
  sty $0C
  bra Done
Dp44:
  nop
  nop
  lda #0
  sty $0C
  bra Done
Dp46:
  nop
  lda #0
  lda #0
  sty $0C
  bra Done
Long28:
  nop
  nop
  sta f:$00420C
  bra Done
Long30:
  nop
  ldy #$02
  sta f:$00420C
  bra Done

Cases:
  .word Abs36, Abs38, Dp42, Dp44, Dp46, Long28, Long30
