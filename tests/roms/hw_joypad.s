; Joypad ports and HVBJOY's undriven bits, no buttons held:
;   $0100-$0113  bit 0 of 20 reads of $4016 after a strobe: 16 zeros
;                (the controller's bits), then 1s
;   $0118-$011B  bit 0 of $4016 after the automatic read: 1s (it shifted
;                the 16 bits out)
;   $0120-$0125  HVBJOY bits 1-5 (the byte left on the bus) read by
;                LDA $4212 ($42), LDA $FFFF,X into $01:4212 ($FF),
;                LDA $004212 ($00), LDA $4212 run from work RAM ($42), a
;                16-bit LDA $4212 ($42) and LDA $0000,X ($00)
;   $0126-$0127  LDA $4016 and LDA $4017 then: $41 (bits 2-7 the bus) and
;                $5D (bits 2-4 set, 5-7 the bus)
; $A5 at $0130 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW JOYPAD", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce
  rep #$10
  sep #$20
  .a8
  .i16
  ldx #$1FFF
  txs
  stz $4200
  phk
  plb

  lda #$01
  sta $4016
  stz $4016
  ldx #$0000
@serial:
  lda $4016
  and #$01
  sta $0100,x
  inx
  cpx #20
  bne @serial

  ; automatic read at the next vertical blank
@out:
  lda $4212
  bmi @out
  lda #$01
  sta $4200
@in:
  lda $4212
  bpl @in
@busy:
  lda $4212
  lsr
  bcs @busy
  stz $4200
  ldx #$0000
@after:
  lda $4016
  and #$01
  sta $0118,x
  inx
  cpx #4
  bne @after
  lda $4016           ; whole bytes: the bus's $40 above the data lines
  sta $0126
  lda $4017
  sta $0127

  lda $4212
  and #$3E
  sta $0120
  ldx #$4213
  lda $FFFF,x
  and #$3E
  sta $0121
  lda f:$004212
  and #$3E
  sta $0122
  ; LDA $4212 / RTL copied to work RAM at $1000
  ldx #$0000
@copy:
  lda RamCode,x
  sta $1000,x
  inx
  cpx #4
  bne @copy
  jsl $001000
  and #$3E
  sta $0123
  rep #$20            ; a 16-bit read: the low byte
  .a16
  lda $4212
  sep #$20
  .a8
  and #$3E
  sta $0124
  ldx #$4212          ; and one through an index register
  lda $0000,x
  and #$3E
  sta $0125

  lda #$A5
  sta $0130
@forever:
  bra @forever

RamCode:
  lda $4212
  rtl
