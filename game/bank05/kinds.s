; The bank-05 sprite kinds in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK05 KINDS", $20, $14, $07, $00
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
;@ row 058073  ; CODE_058073
;@ row 0582B5  ; init_large_spring_ball
;@ row 058A75  ; CODE_058A75
;@ row 05988A  ; CODE_05988A
;@ row 05989A  ; CODE_05989A
;@ row 05A58C  ; CODE_05A58C
;@ row 05A8F4  ; CODE_05A8F4
;@ row 05A96C  ; CODE_05A96C
;@ row 05AE7E  ; CODE_05AE7E
;@ row 05B6B0  ; CODE_05B6B0
;@ row 05BE5A  ; CODE_05BE5A
;@ row 05D833  ; CODE_05D833
;@ row 05DF1E  ; CODE_05DF1E
;@ row 05EBA4  ; CODE_05EBA4
;@ row 05EF52  ; CODE_05EF52
;@ row 05F0F3  ; CODE_05F0F3
;@ row 05F76D  ; CODE_05F76D
;@ row 05F7C3  ; CODE_05F7C3
;@ row 05F872  ; CODE_05F872
;@ row 05FD58  ; CODE_05FD58
