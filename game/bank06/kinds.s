; The bank-06 sprite kinds in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK06 KINDS", $20, $14, $08, $00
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
; Colour-run addresses in bank $5F: 14-colour runs, first and second 4-colour runs.
.segment "T99B8"
.repeat 18, i
  .word $8000 | ((i * $1357 + $0246) & $7FC0)
.endrepeat
; Colour words (bank $5F is this image's bank 07).
.segment "T7"
.repeat $4000, i
  .word (i * $0B3D + $1234) & $FFFF
.endrepeat

; ==== Sprite colour-set loader ====
.segment "SA8C8"
.a8
.i8
;@ body CODE_06A8C8 M1X1
CODE_06A8C8:
  lda #$5F
  sta $02
  rep #$20
  ldy $7902,x
  lda $99B8,y
  sta $00
  phy
  ldx #$1A
@row6:
  txy
  lda [$00],y
  sta f:$702E2E,x
  sta f:$7020C2,x
  dex
  dex
  bpl @row6
  ply
  lda $99C4,y
  sta $00
  phy
  ldx #$06
@row14:
  txy
  lda [$00],y
  sta f:$702F3C,x
  sta f:$7021D0,x
  dex
  dex
  bpl @row14
  ply
  lda $99D0,y
  sta $00
  ldx #$06
@row15:
  txy
  lda [$00],y
  sta f:$702F5C,x
  sta f:$7021F0,x
  dex
  dex
  bpl @row15
  sep #$20
  ldx $12
  rts

; ==== Slot-0 sprite step advance ====
.segment "SBEDA"
.a16
.i8
;@ body CODE_06BEDA M0X1
CODE_06BEDA:
  lda $6090
  sec
  sbc #$0030
  clc
  adc $609C
  clc
  adc #$0030
  cmp #$8000
  ror a
  sta $0DB2
  rtl

.segment "SC0BB"
.a16
.i8
;@ body CODE_06C0BB M0X1
CODE_06C0BB:
  lda $76
  cmp #$0008
  beq @advance
  cmp #$0009
  bne @every
@advance:
  inc a
  inc a
  sta $76
  cmp #$000B
  bne @every
  lda #$FF00
  sta $7222
  lda #$0002
  sta $7540
  lda #$0004
  sta $7542
  lda #$FF00
  sta $75E2
  ldx $7400
  lda f:$06C4B9,x
  sta $75E0
  ldx $12
  stz $7AF6
  stz $16
@every:
  stz $18
  stz $7902
  lda $61B2
  and #$BFFF
  sta $61B2
  lda #$604F
  sta $6FA2
  jmp CODE_06BEDA

.segment "TC4B9"
  .word $0010, $FFF0, $0033, $4444 ; x acceleration by the facing byte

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
