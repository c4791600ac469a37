; Bank 00 of the translator's feature fixture: a copy of the game's
; execute_ptr at its address. The feature unit includes this file, so that
; its image holds these bytes as they are here.
.ifndef TF_FEAT
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX TRFEAT EXEC", $20, $00, $05, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop
.endif

; The game's jump through the table after its call (bank 00), byte for byte:
; A's low byte picks a word of the table in the caller's bank, the call's
; return address is dropped and the routine jumps there with 8-bit A and
; index and Y as it was.
.segment "EXEC"
;@ body tf_exec=execute_ptr M1X1 inline_table
.a8
.i8
execute_ptr:
  sty $03
  ply
  sty $00
  rep #$30
  .a16
  .i16
  and #$00FF
  asl a
  tay
  pla
  sta $01
  iny
  lda [$00],y
  sta $00
  sep #$30
  .a8
  .i8
  ldy $03
  jml [$0000]

