; RDDIV while the divider runs: each step shifts RDDIV one place left and
; takes the quotient bit in at the low end, so what RDDIV held when the
; division started shifts out at the top, gone after the 16 steps. A read
; r cycles after the starting write sees r - 1 steps; a WRDIVB written d
; cycles after it sets the remainder back to the dividend from step d on.
; Each case: $F0F0 / 1 run to the end (RDDIV $F0F0), then $0E00 / 1 started
; by STX dp; for d > 0 a second STX to WRDIVB d cycles later (a direct-page
; store 3 cycles, an absolute one 4, NOPs 2), then LDA dp of RDDIVL or
; RDDIVH, its read 3 cycles after the last write.
;   $0100 + k  RDDIVL, then RDDIVH, for d = 0, 3, 4, 5, 6, 7, 8
; $A5 at $0120 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW ALU RDDIV", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.macro SETTLE
  .repeat 10
    nop
  .endrepeat
.endmacro

; One case: the second write d cycles after the start (none for d = 0),
; then a read of rreg, kept at `at`.
.macro QCASE dist, rreg, at
  SETTLE
  lda #$F0            ; RDDIV $F0F0
  sta $04
  sta $05
  stx $06
  SETTLE
  stz $04             ; $0E00 / 1
  lda #$0E
  sta $05
  stx $06
  .if dist > 0
    .repeat (dist - 3) / 2
      nop
    .endrepeat
    .if (dist .mod 2) = 1
      stx $06
    .else
      stx $4206
    .endif
  .endif
  lda .lobyte(rreg)
  sta f:at
.endmacro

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
  sep #$30            ; 8-bit A and index
  .a8
  .i8
  stz $4200
  pea $4200           ; the direct page on the registers
  pld
  ldx #$01

  .repeat 2, H
    QCASE 0, $4214 + H, $0100 + 7 * H
    QCASE 3, $4214 + H, $0101 + 7 * H
    QCASE 4, $4214 + H, $0102 + 7 * H
    QCASE 5, $4214 + H, $0103 + 7 * H
    QCASE 6, $4214 + H, $0104 + 7 * H
    QCASE 7, $4214 + H, $0105 + 7 * H
    QCASE 8, $4214 + H, $0106 + 7 * H
  .endrepeat

  lda #$A5
  sta f:$000120
@forever:
  bra @forever
