; The bank-07 sprite kinds in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK07 KINDS", $20, $14, $08, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- synthetic ROM tables (the game reads these from the user's ROM) ----
.segment "TB0CD"
  .word $0123, $8456              ; first timer by the sign of the y speed
.segment "SB1A6"
  .word $0000, $FF80              ; y speed by bit 4 of x (zero counts as positive)
  .word $7777, $7777              ; bytes of the ROM between the tables
  .word $0011, $FFEE              ; y acceleration by bit 4 of x
  .word $0140, $FEC0              ; x speed by facing

; ==== Init routines of the kinds the generators spawn ====
.a16
.i8
;@ body init_fang_flying M0X1
init_fang_flying:
  lda $70E2,x
  and #$0010
  lsr a
  lsr a
  lsr a
  tay
  lda $7182,x
  sta $18,x
  lda $B1A6,y
  sta $7222,x
  lda $B1AE,y
  sta $75E2,x
  lda #$0008
  sta $7542,x
  ldy $7400,x
  lda $B1B2,y
  sta $7220,x
  stz $7402,x
  ldy #$00
  lda $7222,x
  bpl @rising
  ldy #$02
@rising:
  lda $B0CD,y
  sta $7A96,x
  lda #$0040
  sta $7AF6,x
  rtl

.segment "SBB14"
  .word $00C0, $FF40              ; x speed by facing
  .word $0030, $FFD0              ; y offset by bit 4 of x
  .word $0009, $FFF7              ; y acceleration by bit 4 of x
.a16
.i8
;@ body init_flutter M0X1
init_flutter:
  ldy $7400,x
  lda $BB14,y
  sta $7220,x
  lda $70E2,x
  and #$0010
  lsr a
  lsr a
  lsr a
  tay
  lda $7182,x
  sta $18,x
  clc
  adc $BB18,y
  sta $7182,x
  lda $BB1C,y
  sta $75E2,x
  lda #$0008
  sta $7542,x
  lda #$0004
  sta $7A96,x
  lda #$0003
  sta $76,x
  tay
  lda $BB8A,y
  and #$00FF
  sta $7402,x
  rtl

.segment "TBB8A"
  .byte $5A, $A5, $3C, $FF        ; the state-3 entry is $FF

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
