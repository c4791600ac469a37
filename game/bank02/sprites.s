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

; ---- stand-ins of the routines called from here ----
; save_egg_inventory: copies the egg-list count word to $7E:5D98 (its mark).
.segment "SB2B7"
.a16
  lda $7DF6
  sta f:$7E5D98
  rtl
; The bank-02 subroutine at $02:BC06: marks its call in $0F40.
.segment "SBC06"
.a8
  lda #$5A
  sta a:$0F40
  rts

; ==== Level exit request ====
.segment "SA4B5"
.a16
.i16
;@ body CODE_02A4B5 M0X0
CODE_02A4B5:
  lda $608D
  and #$000F
  asl a
  asl a
  sta a:$0000
  lda $6090
  and #$0F00
  lsr a
  lsr a
  ora a:$0000
.a16
.i8
;@ body CODE_02A4CB M0X1
CODE_02A4CB:
  sta $038E
  lda #$0022
  sta a:$0053
  lda #$0001
  sta $038C
  lda #$000B
  sta $0118
  jsl $01B2B7
  ldx $12
  rtl

; ==== Long-call entry of the subroutine at $02:BC06 ====
.segment "SBC22"
.a8
.i8
;@ body CODE_02BC22 M1X1
CODE_02BC22:
  jsr $BC06
  rtl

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
