; The bank-13 level-object entries in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK13 OBJECTS", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ==== Row and column tile selectors ====
.segment "S8645"
.a8
.i8
;@ body CODE_138645 M1X1
CODE_138645:
  lda $2C
  bne @not_top
  jsr $8712
  lda $87E2,y
  tay
  rts
@not_top:
  inc a
  cmp $2E
  bne @between
  jsr $8712
  lda $8840,y
  tay
  rts
@between:
  jsr $8712
  lda $8784,y
  tay
  rts

;@ body CODE_138666 M1X1
CODE_138666:
  lda $28
  bne @not_first
  jsr $8712
  lda $88FC,y
  tay
  rts
@not_first:
  inc a
  cmp $2A
  bne @between
  jsr $8712
  lda $895A,y
  tay
  rts
@between:
  ldy $A1
  lda $889E,y
  tay
  rts

; ---- stand-in of the interpreted index routine at $13:8712 ----
; An index below $5E from the column and row: (column x 2 + row) AND $3F;
; counts its calls in $A3.
.segment "S8712"
  inc $A3
  lda $28
  asl a
  clc
  adc $2C
  and #$3F
  tay
  rts

; ---- synthetic ROM tables: six byte tables of $5E entries each, in the
; order rows between, top row, bottom row, columns between, first column,
; last column ----
.segment "T8784"
.repeat 6, t
.repeat $5E, i
  .byte (t * $40 + i * 3 + 1) & $FF
.endrepeat
.endrepeat

; ==== Tile-class test of the nine-region chooser ====
.segment "SAC04"
.a16
.i8
;@ body CODE_13AC04 M0X1
CODE_13AC04:
  stz $00
  lda $12
  and #$FF00
  cmp $1A62
  bne @done
  inc $00
@done:
  lda $00
  rts

; ---- entries run by the interpreter at every width ----
;@ row 138686  ; CODE_138686
;@ row 13873E  ; CODE_13873E
;@ row 139084  ; bank_13_9084
;@ row 139094  ; bank_13_9094
;@ row 13A1D3  ; CODE_13A1D3
;@ row 13A272  ; CODE_13A272
;@ row 13A4F8  ; CODE_13A4F8
;@ row 13A724  ; CODE_13A724
;@ row 13A8DD  ; CODE_13A8DD
;@ row 13C5C5  ; CODE_13C5C5
;@ row 13C5EC  ; CODE_13C5EC
;@ row 13C8A9  ; CODE_13C8A9
;@ row 13D218  ; CODE_13D218
;@ row 13D22F  ; CODE_13D22F
;@ row 13DD67  ; CODE_13DD67
;@ row 13EB2C  ; CODE_13EB2C
;@ row 13F01D  ; CODE_13F01D
;@ row 13F132  ; CODE_13F132
;@ row 13FD54  ; CODE_13FD54
