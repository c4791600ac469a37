; The bank-06 sprite kinds in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK06 KINDS", $20, $14, $07, $00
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
;@ row 068395  ; CODE_068395
;@ row 068603  ; CODE_068603
;@ row 06914C  ; CODE_06914C
;@ row 069176  ; CODE_069176
;@ row 069395  ; CODE_069395
;@ row 06A849  ; CODE_06A849
;@ row 06A920  ; CODE_06A920
;@ row 06BB4D  ; CODE_06BB4D
;@ row 06BCA9  ; CODE_06BCA9
;@ row 06BEC1  ; CODE_06BEC1
;@ row 06BEF1  ; CODE_06BEF1
;@ row 06BF73  ; CODE_06BF73
;@ row 06C114  ; CODE_06C114
;@ row 06C26A  ; CODE_06C26A
;@ row 06C9D7  ; CODE_06C9D7
;@ row 06D91A  ; CODE_06D91A
;@ row 06E123  ; CODE_06E123
;@ row 06E65D  ; platform_ghost_run_state
;@ row 06E9ED  ; CODE_06E9ED
;@ row 06EBF8  ; CODE_06EBF8
;@ row 06EEFE  ; CODE_06EEFE
;@ row 06EFB7  ; CODE_06EFB7
