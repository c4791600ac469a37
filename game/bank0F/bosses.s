; The bank-0F sprite helpers and boss-fight routines in a LoROM image of ours,
; each at its ROM address, with synthetic tables beside them and stand-ins
; for the routines of other banks that run in the interpreter.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK0F BOSSES", $20, $14, $08, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

.include "bank00/sound_queue.inc"
.include "bank03/sprite_removal.inc"

;@ link 00 03

; ---- Stand-ins (run by the interpreter) ----
; spawn_ambient_sprite ($00:8B21): the next of four ambient slots in Y.
.segment "S8B21"
.a16
.i8
  lda $0F80
  clc
  adc #$0004
  and #$000C
  sta $0F80
  tay
  rtl

; The word table the bank-00 lookup reads.
.segment "TE954"
  .repeat 256, i
  .word (i * 37 + 5) & $FFFF
  .endrepeat

; $02:A185: marks the call.
.segment "SA185"
  inc $0F82
  rtl

; CODE_02A982: returns with X = dp $12.
.segment "SA982"
  inc $0F84
  ldx $12
  rtl

; CODE_02E19C: marks the call.
.segment "SE19C"
  inc $0F86
  rtl

; CODE_03A5B7, the contact dispatcher: marks the call.
.segment "SA5B7"
  inc $0F88
  rtl

; $03:AD74: the carry from bit 7 of the contact byte.
.segment "SAD74"
  lda $7D36,x
  asl a
  rtl

; ==== Bank $0F ====

; ---- Staged object data: mark two words ----
.segment "T8567"
  .word $0000, $0008, $0010, $0018, $0000, $0010, $0008, $0018, $0020, $0028
  .word $0030, $0038, $0008, $0000, $0018, $0010, $0040, $0048, $0010, $0000

;@ body CODE_0F858F M0X1 exit=M0X1
.a16
.i8
CODE_0F858F:
  lda $7402,x
  asl a
  asl a
  tay
  lda $8567,y
  sta $00
  lda $8569,y
  sta $02
  lda $74A2,x
  bit #$0080
  bne @done
  rep #$10
.i16
  lda $7362,x
  bmi @out
  clc
  adc $00
  tay
  lda $6004,y
  ora $7902,x
  sta $6004,y
  lda $7362,x
  clc
  adc $02
  tay
  lda $6004,y
  ora $7902,x
  sta $6004,y
@out:
  sep #$10
.i8
@done:
  rts

; ---- Bank-02 call for sprites holding graphics ----
.segment "S8788"
;@ body CODE_0F8788 M1X1
.a8
.i8
CODE_0F8788:
  lda $0D0F
  bne @done
  lda $7722,x
  bmi @done
  jsl $02A185
@done:
  rts

; ---- Bank-00 word-table lookup ----
.segment "S88A4"
;@ body CODE_0F88A4 M0X1 exit=M0X0
.a16
.i8
CODE_0F88A4:
  lda $78,x
  asl a
  rep #$10
.i16
  txy
  tax
  lda f:$00E954,x
  sec
  rtl

; ---- High attribute bits from the frame ----
.segment "T8D3A"
  .byte $00, $08, $10, $18, $20, $28, $30, $38, $C0, $F8

;@ body CODE_0F8D44 M0X1 exit=M0X1
.a16
.i8
CODE_0F8D44:
  sep #$20
.a8
  ldy $7402,x
  lda $7041,x
  and #$07
  ora $8D3A,y
  sta $7041,x
  rep #$20
.a16
  rts

; ---- Contact-dispatcher wrapper, side contact ----
.segment "S9388"
;@ body CODE_0F9388 M1X1 M0X1
CODE_0F9388:
  jsl $03A5B7
  rtl
  .word $FFF8, $0008

;@ body CODE_0F9391 M0X1 exit=M0X1
.a16
.i8
CODE_0F9391:
  sep #$20
.a8
  lda $7860,x
  and #$0C
  rep #$20
.a16
  beq @done
  lsr a
  lsr a
  and #$0002
  tay
  lda $70E2,x
  clc
  adc $938D,y
  sta $70E2,x
  lda $76,x
  cmp #$0002
  bne CODE_0F93C4
  lda $7A36,x
  beq CODE_0F93C4
  lda #$0000
  sec
  sbc $7220,x
  sta $7220,x
@done:
  rts

  .byte $00  ; unused

;@ body CODE_0F93C4 M0X1 exit=M0X1
.a16
.i8
CODE_0F93C4:
  lda $76,x
  cmp #$0002
  bne @walk
  stz $7220,x
  rts
@walk:
  lda #$0001
  sta $76,x
  lda #$0018
  sta $7A96,x
  ldy $7400,x
  lda $93E5,y
  sta $7220,x
  rts

.segment "T93E5"
  .word $0100, $FF00

; ---- Conditional despawn ----
.segment "S9BAB"
;@ body CODE_0F9BAB M1X1
.a8
.i8
CODE_0F9BAB:
  jsl $03AD74
  bcs @kept
  jml $03A31E
@kept:
  rtl
