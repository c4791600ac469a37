; Bank 00 of the translator's feature fixture: the game's execute_ptr at its
; address. The feature unit includes this file, so that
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

; The game's execute_ptr, from its include file: A's low byte picks a word
; of the table after the call in the caller's bank, the call's return address
; is dropped and the routine jumps there with 8-bit A and index and Y as it
; was.
;@ body tf_exec=execute_ptr M1X1 inline_table
.include "bank00/execute_ptr.inc"
