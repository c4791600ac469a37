; The dot of an HDMAEN write swept over a line, from slow ROM and from fast
; ROM. The frame is hdmaen_frame.inc's with an H+V IRQ at line 100, HTIME
; h (H 4h) for h = 200 ... 232, once with the store running in bank $00
; (8 clocks a fetch) and once in bank $80 with MEMSEL set (6 clocks). The
; handler's JMP (a,X) (46 clocks) reaches the case, whose JML (32) goes on
; to the body: three NOPs (14 or 12 clocks each) and STY $420C, whose write
; cycle starts after its three fetches:
;   slow: H 4h + 1 + 46 + 32 + 42 + 24 = 4h + 145
;   fast: H 4h + 1 + 46 + 32 + 36 + 18 = 4h + 133
; The line's HDMA takes its channels at H 1012: the write counts for line
; 100 while its cycle starts before that (slow up to h 216, fast up to h
; 219).
;   $0100 + 2k  the table address less Table at line 104 (4: counted,
;               3: not); k 0-32 slow, 33-65 fast, h = 200 + k mod 33
; $A5 at $01F0 when done.
.p816
.include "header.inc"
.include "hdmaen_frame.inc"

SNES_HEADER "HALVEX HW HDMA SWEEP", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

kDots = 33
kCases = 2 * kDots

.segment "CODE"
EMPTY_VECTOR_HANDLER

HDMAEN_FRAME kCases, $0000, Htimes, $01, $01F0

SlowCase:
  jml Body
FastCase:
  jml Body + $800000

Body:
  nop
  nop
  nop
  sty $420C
  jmp Done            ; (in the bank the body runs in: the same ROM)

Htimes:
.repeat 2
  .repeat kDots, i
    .word 200 + i
  .endrepeat
.endrepeat
Cases:
.repeat kDots
  .word SlowCase
.endrepeat
.repeat kDots
  .word FastCase
.endrepeat
