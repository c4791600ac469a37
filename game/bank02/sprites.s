; The bank-02 sprite routines in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK02 SPRITES", $20, $14, $07, $00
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
;@ row 028183  ; CODE_028183
;@ row 0284E1  ; CODE_0284E1
;@ row 029507  ; CODE_029507
;@ row 02AC4F  ; CODE_02AC4F
;@ row 02AE3F  ; CODE_02AE3F
;@ row 02B10F  ; CODE_02B10F
;@ row 02B276  ; CODE_02B276
;@ row 02B2AA  ; CODE_02B2AA
;@ row 02B2BF  ; CODE_02B2BF
;@ row 02B316  ; CODE_02B316
;@ row 02B342  ; CODE_02B342
;@ row 02B728  ; CODE_02B728
;@ row 02BBCE  ; CODE_02BBCE
;@ row 02C92C  ; CODE_02C92C
;@ row 02D908  ; CODE_02D908
;@ row 02F497  ; CODE_02F497
;@ row 02FA09  ; CODE_02FA09
