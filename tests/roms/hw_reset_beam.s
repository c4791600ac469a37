; The beam where the program starts, and the H-blank flag's lines after
; it. The reset's first instruction latches the counters (LDA $2137: its
; read 24 clocks in, after three fetches from slow ROM). The program then
; runs on from fast ROM and counts loops of INY / BIT $4212 / BVC (54
; clocks a pass): from the start until the first H-blank, then from each
; H-blank to the next (the passes while the flag stays set counted too).
; HVBJOY's bit 6 is set from dot 274 of a line, so the first count takes
; 13 passes and the lines' 22 or 23 (1,324 clocks a line, the refresh
; taken, less the store).
;   $0100/$0101  OPHCT low byte, then bit 8
;   $0102/$0103  OPVCT low byte, then bit 8
;   $0120-$0124  the counts
; $A5 at $0110 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW RESET BEAM", $30, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  lda $2137           ; (emulation mode: 8-bit A and index)
  lda #$01            ; fast ROM from bank $80
  sta $420D
  jml $800000 | @fast
@fast:
  .repeat 7
  nop
  .endrepeat
  ldx #0
@line:
  ldy #0
@inblank:             ; (out of the first H-blank at once)
  iny
  bit $4212
  bvs @inblank
@count:
  iny
  bit $4212
  bvc @count
  tya
  sta $0120,x
  inx
  nop
  nop
  nop
  cpx #5
  bne @line
  lda $213F           ; the counters' byte order from the low byte
  lda $213C
  sta $0100
  lda $213C
  and #$01
  sta $0101
  lda $213D
  sta $0102
  lda $213D
  and #$01
  sta $0103
  lda #$A5
  sta $0110
@forever:
  bra @forever
