; STP with the NMI enabled: the main line waits for the first NMI, then
; stops. Nothing after STP may run, and no NMI may wake the CPU again.
;   $10 NMI count    $12 $A5 once the bytes after STP ran
.p816
.include "header.inc"

SNES_HEADER "HALVEX CPU HALT", $20, $00, $07, $00
SNES_VECTORS Nmi, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

Nmi:
  inc $10
  rti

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
  stz $10
  stz $12
  lda #$80
  sta $4200           ; NMI on
@first:
  lda $10
  beq @first
  stp
  lda #$A5
  sta $12
@after:
  inc $12
  bra @after
