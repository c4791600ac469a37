; Clearing NMITIMEN's automatic-read bit does not end a read under way.
; Once the read is under way (HVBJOY bit 0 set), NMITIMEN is written 0:
;   $0100  HVBJOY bit 0 of 31 reads 30 master clocks apart right after
;          the write, ANDed: 1 (set in all of them)
;   $0101  the read then ends: 1 once bit 0 has cleared
;   $0102  HVBJOY bit 0 at the next vertical blank, the read switched
;          off: 0 (none starts)
; $A5 at $0110 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW AUTOJOY OFF", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.macro WAIT_VBLANK
.local out, in
out:
  lda $4212
  bmi out
in:
  lda $4212
  bpl in
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce
  rep #$10
  sep #$20
  .a8
  .i16
  ldx #$1FFF
  txs
  lda #$01            ; the automatic read, no NMI
  sta $4200
  WAIT_VBLANK
@start:
  lda $4212
  lsr
  bcc @start
  stz $4200
  lda #$FF
  .repeat 31
    and $4212         ; 4 cycles: 30 master clocks
  .endrepeat
  and #$01
  sta $0100
@busy:
  lda $4212
  lsr
  bcs @busy
  lda #$01
  sta $0101
  WAIT_VBLANK
  lda $4212
  and #$01
  sta $0102
  lda #$A5
  sta $0110
@forever:
  bra @forever
