; The bank-03 sprite generators and their neighbours in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK03 GEN", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- entries run by the interpreter at every width ----
;@ row 03CD07  ; CODE_03CD07
;@ row 03D060  ; bank_03_D060
;@ row 03D127  ; CODE_03D127
;@ row 03D129  ; CODE_03D129
;@ row 03D942  ; CODE_03D942
;@ row 03D9C6  ; CODE_03D9C6
;@ row 03E002  ; bank_03_E002
;@ row 03EC91  ; CODE_03EC91
;@ row 03EEF6  ; CODE_03EEF6
;@ row 03F6B1  ; CODE_03F6B1
