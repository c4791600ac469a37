; Block moves across bank ends: the index registers wrap inside their bank
; (16-bit) or at 8 bits, and DB ends as the destination bank.
; Results at $7E:0400 (long stores, since DB changes), $A5 at $03FF when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX CPU MOVES", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

.macro SAVE_AXY at
  sta f:$7E0000 + at
  txa
  sta f:$7E0002 + at
  tya
  sta f:$7E0004 + at
  sep #$20
  .a8
  phb
  pla
  sta f:$7E0006 + at
  rep #$20
  .a16
.endmacro

Reset:
  sei
  clc
  xce
  rep #$30
  .a16
  .i16
  ldx #$1FFF
  txs
  sep #$20
  .a8
  lda #$11
  sta f:$7EFFFE
  lda #$22
  sta f:$7EFFFF
  lda #$33
  sta f:$7E0000
  lda #$44
  sta f:$7E0001
  lda #$55
  sta f:$7E00FE
  lda #$66
  sta f:$7E00FF
  lda #$AA
  sta f:$7E2000
  lda #$BB
  sta f:$7E2001
  lda #$CC
  sta f:$7E2002
  lda #$DD
  sta f:$7E2003
  rep #$20
  .a16

  ; MVN: the source index runs $FFFE -> $0001 inside bank $7E.
  lda #3
  ldx #$FFFE
  ldy #$3000
  mvn #$7E, #$7F
  SAVE_AXY $0400      ; A $FFFF, X $0002, Y $3004, DB $7F

  ; MVP: the destination index runs $0001 -> $FFFE inside bank $7F.
  lda #3
  ldx #$2003
  ldy #$0001
  mvp #$7E, #$7F
  SAVE_AXY $0408      ; A $FFFF, X $1FFF, Y $FFFD, DB $7F

  ; MVN with 8-bit index registers: X runs $FE, $FF, $00, $01.
  sep #$10
  .i8
  lda #3
  ldx #$FE
  ldy #$10
  mvn #$7E, #$7E
  rep #$10
  .i16
  SAVE_AXY $0410      ; A $FFFF, X $0002, Y $0014, DB $7E

  sep #$20
  .a8
  lda #$A5
  sta f:$7E03FF
  stp
