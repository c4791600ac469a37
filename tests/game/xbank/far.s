; The called bank of the translator's two-bank fixture: routines of bank 02
; that bank 01 calls. The near unit includes this file, so that its image
; holds these bytes as they are here.
.ifndef XB_NEAR
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX XBANK FAR", $20, $14, $07, $00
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

; Adds the two bytes that follow the call and stores the sum at DEST; returns
; past them.
.macro SUM_INLINE dest
  rep #$20
  .a16
  lda 1,s
  sta $00
  sep #$20
  .a8
  lda 3,s
  sta $02
  ldy #$01
  lda [$00],y
  clc
  iny
  adc [$00],y
  sta dest
  rep #$20
  .a16
  lda 1,s
  clc
  adc #$0002
  sta 1,s
  sep #$20
  .a8
  rtl
.endmacro

.segment "FAR"
;@ body far_sum M1X1 args=2
.a8
.i8
far_sum:
  SUM_INLINE $0F00

;@ row far_row_sum args=2
far_row_sum:
  SUM_INLINE $0F01

;@ body far_inc M1X1
far_inc:
  inc $0F02
  rtl
