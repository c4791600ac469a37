; The bank-07 sprite kinds in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK07 KINDS", $20, $14, $07, $00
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
;@ row 078411  ; CODE_078411
;@ row 078FA0  ; CODE_078FA0
;@ row 079279  ; CODE_079279
;@ row 0797EE  ; CODE_0797EE
;@ row 07A5EF  ; CODE_07A5EF
;@ row 07B177  ; CODE_07B177
;@ row 07B194  ; CODE_07B194
;@ row 07B645  ; CODE_07B645
;@ row 07B674  ; CODE_07B674
;@ row 07C632  ; CODE_07C632
;@ row 07E1E4  ; CODE_07E1E4
;@ row 07E336  ; CODE_07E336
;@ row 07E842  ; CODE_07E842
;@ row 07EFD2  ; CODE_07EFD2
;@ row 07F28B  ; CODE_07F28B
;@ row 07F8C9  ; CODE_07F8C9
;@ row 07FC0D  ; CODE_07FC0D
;@ row 07FC1F  ; CODE_07FC1F
;@ row 07FC2A  ; CODE_07FC2A
;@ row 07FC2F  ; CODE_07FC2F
;@ row 07FCFB  ; CODE_07FCFB
;@ row 07FD68  ; CODE_07FD68
;@ row 07FF25  ; CODE_07FF25
;@ row 07FFA9  ; bank_07_FFA9
