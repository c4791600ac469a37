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

; CODE_03B24B, the defeat of sprite X: marks the call.
.segment "SB24B"
  inc $0F8A
  rtl

.include "bank0F/bank03_standins.inc"

; player_hit_sprite ($03:A858): marks the call.
.segment "SA858"
  inc $0F8C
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
.include "bank0F/boss_contact.inc"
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

; ==== Gonkel ====

; ---- Landing and tracking step, drawing bit ----
.segment "S9D70"
;@ body CODE_0F9D70 M1X1
.a8
.i8
CODE_0F9D70:
  lda $7860,x
  lsr a
  bcc @done
  stz $7222,x
  stz $7223,x
  lda $6F02,x
  ldy $1074
  bne @track
  sta $105D
  rts
@track:
  sec
  sbc $105D
  beq @done
  bmi @down
  inc $105D
  inc $105D
  rts
@down:
  dec $105D
  dec $105D
@done:
  rts

.segment "S9DBE"
;@ body CODE_0F9DBE M1X1
CODE_0F9DBE:
  lda $6FA3,x
  and #$FC
  ora #$02
  sta $6FA3,x
  rts

; ---- Opening, launch, landing, wait ----
.segment "S9DED"
;@ body bank_0F_9DED M1X1
bank_0F_9DED:
  tyx
  lda $021A
  cmp #$3F
  bne @other
  lda $7A96,x
  bne @done
  inc $105F
  rep #$20
.a16
  lda #$0001
  sta $1015
  sep #$20
.a8
@done:
  rts
@other:
  lda #$06
  sta $1063
  sta $106D
  stz $7402,x
  lda #$FF
  sta $1064
  lda #$40
  sta $7542,x
  sta $7A96,x
  lda #$04
  sta $105F
  lda #$40
  sta $7A96,x
  lda #$81
  sta $6FA2,x
  lda #$E8
  sta $7041,x
  rts

.segment "S9E37"
;@ body bank_0F_9E37 M1X1
bank_0F_9E37:
  tyx
  rep #$20
.a16
  lda $7A96,x
  bne @wait
  lda #$FC00
  sta $7222,x
  lda #$0018
  sta $7542,x
  stz $1015
  sep #$20
.a8
  lda #$16
  sta $7402,x
  lda #$0C
  sta $7A96,x
  inc $105F
@wait:
  sep #$20
  rts

.segment "S9EC6"
;@ body bank_0F_9EC6 M1X1
bank_0F_9EC6:
  tyx
  sep #$20
  lda $7860,x
  lsr a
  bcc @done
  lda #$06
  sta $1063
  sta $106D
  lda #$47
  jsl $0085D2
  lda #$18
  sta $61C6
  lda #$40
  sta $7542,x
  lda #$A0
  sta $7A96,x
  stz $60AC
  inc $105F
@done:
  rts

.segment "S9EF4"
;@ body bank_0F_9EF4 M1X1
bank_0F_9EF4:
  tyx
  sep #$20
  lda $7A96,x
  bne @done
  jsr $9FFB
@done:
  rts

; The walking cycle's frames, the walking speeds (facing, plus 4 away from
; level $3F), the turning frames by $1060.
  .byte $01, $02, $08, $09, $0A, $0E, $0F, $10, $11, $00, $03, $18, $19, $05, $06, $07
  .word $0100, $FF00, $0180, $FE80
  .byte $80, $21, $22, $23, $24, $25, $26, $27, $28, $29, $2A, $2B, $2C, $2D, $2E, $2F, $30

; ---- Walking state ----
;@ body bank_0F_9F29 M1X1
bank_0F_9F29:
  tyx
  lda #$40
  sta $7542,x
  jsr $9DBE
  lda $1061
  bne @contact
  dec $106C
  bpl @contact
  lda #$01
  sta $106C
  lda $106D
  inc a
  and #$0F
  sta $106D
  tay
  lda $9F00,y
  sta $1063
  dec a
  and #$07
  bne @no_speed
  jsr $A006
@no_speed:
  lda $1063
  and #$07
  bne @contact
  lda #$0C
  sta $61C6
  lda #$10
  sta $1061
  lda #$84
  jsl $0085D2
  stz $7220,x
  stz $7221,x
@contact:
  lda $7860,x
  and #$0C
  sta $106F
  bne @end
  lda $7860,x
  lsr a
  bcs @frames
  lda $1074
  beq @frames
@end:
  lda #$07
  sta $105F
  stz $16,x
@done:
  rts
@frames:
  lda $1063
  cmp #$02
  bcc CODE_0F9FA2
  cmp #$0E
  bcc @done
  cmp #$10
  bcs @done

;@ body CODE_0F9FA2 M1X1
CODE_0F9FA2:
  jsr $A5FE
  tya
  cmp $7400,x
  beq @close
  lda a:$0030
  and #$00
  bne @close
  lda #$06
  sta $105F
  lda #$10
  sta $1060
  rts
@close:
  rep #$20
.a16
  lda $0E
  clc
  adc #$0050
  cmp #$00A0
  sep #$20
.a8
  bcs @done
  lda #$07
  sta $105F
  stz $16,x
@done:
  rts

; ---- Turning state, state 5 and the walking speed ----
.segment "S9FD4"
;@ body bank_0F_9FD4 M1X1
bank_0F_9FD4:
  tyx
  lda #$40
  sta $7542,x
  jsr $9DBE
  stz $7220,x
  stz $7221,x
  ldy $1060
  beq CODE_0F9FFB
  lda $9F18,y
  sta $1063
  cpy #$08
  bne @done
  lda $7400,x
  eor #$02
  sta $7400,x
@done:
  rts

;@ body CODE_0F9FFB M1X1
CODE_0F9FFB:
  lda #$05
  sta $105F
  stz $106C
  stz $106D

;@ body CODE_0FA006 M1X1
CODE_0FA006:
  ldy $7400,x
  lda $021A
  cmp #$3F
  beq @level
  iny
  iny
  iny
  iny
@level:
  rep #$20
.a16
  lda $9F10,y
  sta $7220,x
  sep #$20
.a8
  rts

; Walking speeds while jumping (facing, plus 4 with side contact), the
; take-off frames.
  .word $0080, $FF80, $00C0, $FF40
  .byte $30, $31, $32, $33, $34, $35, $80, $36, $37, $38, $39, $3A, $3B, $3C, $3D, $3E
  .byte $3F, $40, $41, $42, $43, $44, $45, $46, $47, $48, $49, $4A, $4B, $4C, $4D, $4E
  .byte $4F, $50, $51, $52, $53, $54, $55, $56, $57, $58, $59, $5A, $5B, $5C, $5D, $5E, $FF

; ---- Take-off, flight ----
;@ body bank_0F_A058 M1X1
bank_0F_A058:
  tyx
  lda #$40
  sta $7542,x
  jsr $9DBE
  stz $7220,x
  stz $7221,x
  ldy $16,x
  inc $16,x
  lda $A027,y
  bmi @jump
  sta $1063
  rts
@jump:
  lda #$13
  jsl $0085D2
  lda #$00
  sta $7222,x
  lda #$F9
  sta $7223,x
  lsr $7860,x
  asl $7860,x
  inc $105F
  stz $16,x

;@ body CODE_0FA08F M1X1
CODE_0FA08F:
  ldy $7400,x
  lda $106F
  beq @speed
  iny
  iny
  iny
  iny
@speed:
  rep #$20
.a16
  lda $A01F,y
  sta $7220,x
  sep #$20
.a8
  rts

; The flight frames (0-$1C).
  .byte $60, $61, $62, $63, $64, $65, $66, $67, $68, $69, $6A, $6B, $6C, $6D, $6E, $6F
  .byte $70, $71, $72, $73, $74, $75, $76, $77, $78, $79, $7A, $7B, $7C, $00

;@ body bank_0F_A0C4 M1X1
bank_0F_A0C4:
  tyx
  lda #$40
  sta $7542,x
  jsr $9DBE
  lda $7860,x
  and #$0C
  bne @side
  jsr $A08F
@side:
  ldy $16,x
  cpy #$1C
  bcs @hold
  inc $16,x
@hold:
  lda $A0A6,y
  sta $1063
  lda $7860,x
  lsr a
  bcc @done
  lda #$18
  sta $61C6
  lda #$47
  jsl $0085D2
  stz $7222,x
  stz $7223,x
  lda #$09
  sta $105F
  stz $16,x
@done:
  rts

; The held frames.
.segment "TA105"
  .byte $01, $02, $03, $04, $05, $06, $07, $08, $09, $0A, $0B, $0C, $0D, $0E, $0F, $10
  .byte $11, $12, $13, $14, $15, $16, $17, $18, $19, $1A, $1B, $1C, $1D, $1E, $1F, $20
  .byte $21, $22, $23, $24, $80

;@ body bank_0F_A12A M1X1
bank_0F_A12A:
  tyx
  lda #$40
  sta $7542,x
  jsr $9DBE
  stz $7220,x
  stz $7221,x
  ldy $16,x
  inc $16,x
  lda $A105,y
  bmi @end
  sta $1063
  rts
@end:
  jsr $9FFB
  jsr $9FA2
  rts

; ---- First phase state ----
;@ body bank_0F_A14D M1X1
bank_0F_A14D:
  tyx
  lda #$40
  sta $7542,x
  lda #$12
  sta $1063
  lda $7860,x
  lsr a
  bcs phase_step
  lda $7182,x
  cmp #$A0
  bcs phase_step
  lda $1074
  beq phase_step
  lda #$0D
  sta $105F
  stz $16,x
  rts
phase_step:
  lda $1073
  clc
  adc $1072
  sta $1073
  ora $1060
  bne phase_done
phase_end:
  stz $1073
  stz $16,x
  lda #$0C
  sta $105F
phase_done:
  rts

; ---- Recovery states ----
.segment "TA18F"
  .byte $40, $41, $42, $43, $44, $45, $46, $47, $48, $49, $4A, $4B, $4C, $4D, $4E, $4F
  .byte $50, $51, $52, $53, $54, $55, $56, $57, $58, $59, $5A, $5B, $5C, $5D, $5E, $5F
  .byte $60, $61, $62, $63, $64, $65, $66, $67, $FF

;@ body bank_0F_A1B8 M1X1
bank_0F_A1B8:
  tyx
  lda #$40
  sta $7542,x
  jsr $A5CE
  ldy $16,x
  inc $16,x
  lda $A18F,y
  bmi @end
  sta $1063
  rts
@end:
  jmp phase_end

.segment "TA1D7"
  .repeat $3A, i
  .byte $20 + i
  .endrepeat
  .repeat $1B
  .byte $80
  .endrepeat
  .word $0140, $FEC0

;@ body bank_0F_A230 M1X1
bank_0F_A230:
  tyx
  lda #$40
  sta $7542,x
  jsr $A5CE
  ldy $16,x
  inc $16,x
  lda $A1D7,y
  bpl @frame
  jsr $9FFB
  rts
@frame:
  sta $1063
  cpy #$30
  bne @side
  lda #$80
  sta $7222,x
  lda #$FD
  sta $7223,x
  lsr $7860,x
  asl $7860,x
@side:
  cpy #$2C
  bcc @done
  cpy #$38
  bcs @done
  rep #$20
.a16
  ldy $7400,x
  lda $A22C,y
  sta $7220,x
  sep #$20
.a8
@done:
  rts

; ---- Second phase state ----
.segment "TA281"
  .repeat $28, i
  .byte $10 + i
  .endrepeat
  .byte $80
  .repeat $68, i
  .byte (i * 5) & $FF
  .endrepeat
  .word $0100, $FF00, $0200

;@ body bank_0F_A318 M1X1
bank_0F_A318:
  tyx
  lda $6FA3,x
  and #$FC
  sta $6FA3,x
  lda $1073
  beq @move
  clc
  adc $1072
  sta $1073
  lda #$12
  sta $1063
  rts
@move:
  lda $16,x
  lsr a
  and #$02
  clc
  adc $7400,x
  tay
  rep #$20
.a16
  lda $A312,y
  sta $7220,x
  stz $7222,x
  stz $7542,x
  sep #$20
.a8
  ldy $16,x
  inc $16,x
  lda $A281,y
  bpl @frame
  jmp $9FFB
@frame:
  tay
  lda $1072
  bmi @negative
  lda #$02
  bra @compare
@negative:
  lda #$00
@compare:
  cmp $7400,x
  bne @set
  iny
  iny
  iny
  iny
@set:
  sty $1063
  rts

; ---- Sinking exit ----
; The y speeds by bit 3 of $0030, the first ambient sprite's y speeds.
.segment "TA377"
  .word $FFE0, $0020
  .word $FE00, $FE80, $FF00, $FF80

;@ body bank_0F_A383 M1X1
bank_0F_A383:
  tyx
  lda #$12
  sta $1063
  lda $7182,x
  cmp #$D0
  bcc @phase
  inc $105F
  lda #$60
  sta $7A96,x
@phase:
  lda $1073
  beq @turn
  clc
  adc $1072
  sta $1073
@turn:
  lda a:$0030
  and #$03
  bne @speed
  ldy #$01
  lda a:$0030
  and #$20
  beq @step
  ldy #$FF
@step:
  tya
  clc
  adc $105D
  sta $105D
@speed:
  rep #$20
.a16
  stz $7220,x
  lda a:$0030
  and #$0008
  lsr a
  lsr a
  tay
  lda $A377,y
  clc
  adc #$0040
  sta $7222,x

;@ body CODE_0FA3D6 M1X1
.a8
CODE_0FA3D6:
  rep #$20
.a16
  lda a:$0030
  and #$0003
  bne @sound
  lda $10
  and #$003F
  sec
  sbc #$0020
  sta $00
  asl a
  asl a
  sta $02
  lda $10
  and #$0003
  asl a
  tay
  lda $A37B,y
  sta $04
  lda #$01C7
  jsl $008B21
  lda $70E2,x
  clc
  adc $00
  sta $70A2,y
  lda #$07C0
  sta $7142,y
  lda $02
  sta $71E0,y
  lda $04
  sta $71E2,y
  lda #$0030
  sta $7782,y
  lda #$01D9
  jsl $008B21
  lda $70E2,x
  clc
  adc $00
  sta $70A2,y
  lda #$07C0
  sta $7142,y
  lda #$000C
  sta $7782,y
  lda #$0002
  sta $7E4C,y
@sound:
  sep #$20
.a8
  jsr $A558
  rts

; The ring's x offsets, x speeds, y speeds and countdowns.
.segment "TA44A"
  .repeat 16, i
  .word (i * 8 - 60) & $FFFF
  .endrepeat
  .repeat 16, i
  .word (i * 16 - 128) & $FFFF
  .endrepeat
  .repeat 16, i
  .word ($FC00 + i * 24) & $FFFF
  .endrepeat
  .repeat 16, i
  .word $0020 + i
  .endrepeat

;@ body CODE_0FA4CA M1X1
.a8
CODE_0FA4CA:
  rep #$20
.a16
  lda $70E2,x
  sta $00
  lda #$001E
  sta $08
@ring:
  lda #$01C7
  jsl $008B21
  ldx $08
  lda $00
  clc
  adc $A44A,x
  sta $70A2,y
  lda #$07C0
  sta $7142,y
  lda $A46A,x
  sta $71E0,y
  lda $A48A,x
  sta $71E2,y
  lda $A4AA,x
  sta $7782,y
  lda #$0020
  sta $7502,y
  ldx $12
  dec $08
  dec $08
  bpl @ring
  sep #$20
.a8
  rts

; The second stage's y speeds by bit 3 of $0030 (in this image the first
; word's low byte is the ring routine's last instruction).
.segment "TA512"
  .byte $FF
  .word $0030

;@ body bank_0F_A515 M1X1
.a8
bank_0F_A515:
  tyx
  jsr $A3D6
  lda $7A96,x
  bne @frame
  inc $105F
@frame:
  lda a:$0030
  and #$18
  beq @low
  lda #$13
  bra @store
@low:
  lda #$12
@store:
  sta $1063
  ldy #$01
  lda a:$0030
  and #$08
  beq @step
  ldy #$FF
@step:
  tya
  clc
  adc $105D
  sta $105D
  rep #$20
.a16
  lda a:$0030
  and #$0008
  lsr a
  lsr a
  tay
  lda $A511,y
  sta $7222,x
  jmp $A558

.segment "SA558"
;@ body CODE_0FA558 M1X1
.a8
CODE_0FA558:
  sep #$20
  lda a:$0030
  and #$1F
  bne @done
  lda #$62
  jsl $0085D2
@done:
  rts

; The phase steps by facing.
  .byte $04, $FC

;@ body bank_0F_A56A M1X1
bank_0F_A56A:
  tyx
  jsr $A3D6
  lda #$40
  sta $7222,x
  stz $7223,x
  lda a:$0030
  and #$03
  bne @depth
  lda $7400,x
  lsr a
  tay
  lda $1073
  clc
  adc $A568,y
  sta $1073
@depth:
  lda $7183,x
  cmp #$08
  bcc @sound
  lda #$11
  sta $105F
  lda #$20
  sta $7A96,x
  rep #$20
.a16
  jsl $02A982
  lda $70E2,x
  sta $00
  lda $7182,x
  sta $02
  jsl $02E19C
  sep #$20
.a8
@sound:
  jsr $A558
  rts

.segment "SA5BF"
;@ body bank_0F_A5BF M1X1
bank_0F_A5BF:
  tyx
  lda $7A96,x
  bne @done
  rep #$20
.a16
  jsl $03A32E
  sep #$20
.a8
@done:
  rts

; ---- Speed damping, the player's side ----
;@ body CODE_0FA5CE M1X1
CODE_0FA5CE:
  rep #$20
.a16
  lda $7220,x
  beq @store
  bmi @negative
  sec
  sbc #$0010
  bra @store
@negative:
  clc
  adc #$0010
@store:
  sta $7220,x
  sep #$20
.a8
  rts

;@ body CODE_0FA5E7 M1X1 exit=M0
CODE_0FA5E7:
  rep #$20
.a16
  lda $7220,x
  beq @store
  bmi @negative
  sec
  sbc #$0002
  bra @store
@negative:
  clc
  adc #$0002
@store:
  sta $7220,x
  rts

;@ body gonkel_check_tavri_dir M1X1
.a8
gonkel_check_tavri_dir:
  rep #$20
.a16
  ldy #$00
  lda $70E2,x
  sec
  sbc $608C
  sta $0E
  bpl @right
  ldy #$02
@right:
  sep #$20
.a8
  rts

; ---- Knock-back from a touching sprite ----
; The new phase step by the hit's direction, the knock-back speeds.
  .byte $08, $F8
  .word $0200, $FE00, $0300, $FD00, $0100, $FF00, $0180, $FE80

;@ body CODE_0FA624 M1X1
CODE_0FA624:
  rep #$20
.a16
  lda $7D36,x
  dec a
  tay
  bmi @out
  lda $1069
  bne @out
  lda $6F00,y
  cmp #$0010
  bne @out
  lda $7D38,y
  bne @counts
@out:
  sep #$20
.a8
  rts
.a16
@counts:
  lda $7542,y
  sta $00
  lda $7220,y
  asl a
  lda #$0000
  rol a
  sep #$20
.a8
  tay
  lda #$0B
  sta $105F
  stz $16,x
  lda $A612,y
  sta $1072
  lda $6F02,x
  asl a
  tya
  adc #$00
  lsr a
  bcc @same
  iny
  iny
@same:
  lda $00
  bne @index
  iny
  iny
  iny
  iny
  lda #$0A
  sta $105F
@index:
  tya
  asl a
  tay
  rep #$20
.a16
  lda $A614,y
  sta $7220,x
  sep #$20
.a8
  lda $7860,x
  lsr a
  bcs @landed
  lda $7D36,x
  dec a
  tay
  rep #$20
.a16
  lda $7220,y
  cmp #$8000
  ror a
  cmp #$8000
  ror a
  cmp #$8000
  ror a
  sta $7220,x
  sep #$20
.a8
  stz $7222,x
  lda #$FE
  sta $7223,x
  lsr $7860,x
  asl $7860,x
@landed:
  lda #$2E
  jsl $0085D2
  lda #$20
  sta $1069
  rep #$20
.a16
  lda $7D36,x
  dec a
  tax
  tay
  stz $7D38,x
  jsl $03B24B
  ldx $12
  sep #$20
.a8
  rts

; ==== Morvath ====

; ---- Polar placement ----
.segment "SA9BD"
;@ body CODE_0FA9BD M1X1
;@ table polar_quadrants 4 tail
.a8
.i8
CODE_0FA9BD:
  lda $105D
  clc
  adc $1073
  clc
  adc $00
  sta $0C
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  and #$06
  tax
  jmp (.loword(polar_quadrants),x)
polar_quadrants:
  .word .loword(bank_0F_A9DC), .loword(bank_0F_AA22), .loword(bank_0F_AA6B), .loword(bank_0F_AAB7)

;@ body bank_0F_A9DC M1X1
bank_0F_A9DC:
  lda $0C
  and #$3F
  sta $0F
  tay
  lda $BA89,y
  sta $4202
  lda $0E
  sta $4203
  nop
  nop
  nop
  nop
  lda $4217
  asl $4216
  adc #$00
  sta $00
  lda #$40
  sec
  sbc $0F
  tay
  lda $BA89,y
  sta $4202
  lda $0E
  sta $4203
  nop
  nop
  nop
  nop
  lda $4217
  asl $4216
  adc #$00
  sta $02
  jmp polar_tail

.segment "SAA22"
;@ body bank_0F_AA22 M1X1
bank_0F_AA22:
  lda $0C
  and #$3F
  sta $0F
  tay
  lda $BA89,y
  sta $4202
  lda $0E
  sta $4203
  nop
  nop
  nop
  nop
  lda $4217
  asl $4216
  adc #$00
  sta $02
  lda #$40
  sec
  sbc $0F
  tay
  lda $BA89,y
  sta $4202
  lda $0E
  sta $4203
  nop
  nop
  nop
  nop
  lda $4217
  asl $4216
  adc #$00
  eor #$FF
  inc a
  sta $00
  jmp polar_tail

.segment "SAA6B"
;@ body bank_0F_AA6B M1X1
bank_0F_AA6B:
  lda $0C
  and #$3F
  sta $0F
  tay
  lda $BA89,y
  sta $4202
  lda $0E
  sta $4203
  nop
  nop
  nop
  nop
  lda $4217
  asl $4216
  adc #$00
  eor #$FF
  inc a
  sta $00
  lda #$40
  sec
  sbc $0F
  tay
  lda $BA89,y
  sta $4202
  lda $0E
  sta $4203
  nop
  nop
  nop
  nop
  lda $4217
  asl $4216
  adc #$00
  eor #$FF
  inc a
  sta $02
  jmp polar_tail

.segment "SAAB7"
;@ body bank_0F_AAB7 M1X1
bank_0F_AAB7:
  lda $0C
  and #$3F
  sta $0F
  tay
  lda $BA89,y
  sta $4202
  lda $0E
  sta $4203
  nop
  nop
  nop
  nop
  lda $4217
  asl $4216
  adc #$00
  eor #$FF
  inc a
  sta $02
  lda #$40
  sec
  sbc $0F
  tay
  lda $BA89,y
  sta $4202
  lda $0E
  sta $4203
  nop
  nop
  nop
  nop
  lda $4217
  asl $4216
  adc #$00
  sta $00
  jmp polar_tail

; The entry groups' offsets by the low nibble of dp $0A.
.segment "TAB00"
  .byte $00, $08, $20, $28, $40, $48, $60, $68, $80, $88, $A0, $A8, $C0, $C8, $E0, $E8

; The quadrants' common tail: sign extension, the moved entry or group of
; four (mirrored when facing), the first entry's frame word.
polar_tail:
  ldx $12
  stz $01
  lda $00
  bpl @x_sign
  dec $01
@x_sign:
  stz $03
  lda $02
  bpl @y_sign
  dec $03
@y_sign:
  stz $0B
  lda $0A
  and #$0F
  tay
  beq @plain
  lda $7400,x
  bne @mirror
@plain:
  rep #$30
.a16
.i16
  lda $AB00,y
  and #$00FF
  clc
  adc $7362,x
  tay
  lda $6000,y
  clc
  adc $02
  sta $6000,y
  ldx $0A
  beq @vertical
  sta $6010,y
  clc
  adc #$0010
  sta $6008,y
  sta $6018,y
  bra @vertical
.a8
.i8
@mirror:
  rep #$30
.a16
.i16
  lda $AB00,y
  and #$00FF
  clc
  adc $7362,x
  tay
  lda $6000,y
  clc
  adc $02
  sta $6000,y
  sta $6010,y
  clc
  adc #$FFF0
  sta $6008,y
  sta $6018,y
@vertical:
  lda $6002,y
  clc
  adc $00
  sta $6002,y
  ldx $0A
  beq @frame
  sta $600A,y
  clc
  adc #$0010
  sta $6012,y
  sta $601A,y
@frame:
  ldx $12
  ldy $7362,x
  lda $1064
  and #$00FF
  sec
  sbc #$0050
  lsr a
  lsr a
  lsr a
  lsr a
  asl a
  tax
  lda $6004,y
  and #$FF00
  ora $ABBD,x
  sta $6004,y
  sep #$30
.a8
.i8
  ldx $12
  rts

; The frame words by the frame selector.
.segment "TABBD"
  .repeat 16, i
  .word $2100 + i * $11
  .endrepeat

; ---- Spark bursts ----
; The second and third sparks' angle offsets by direction.
.segment "TAC59"
  .byte $10, $00, $F0, $00
  .byte $20, $00, $E0, $00

;@ body morvath_spawn_sparks M1X1
;@ body morvath_spawn_spark M1X1
.include "bank0F/morvath_sparks.inc"

; ---- Height and frame reset, the delayed block load ----
.segment "SB13D"
;@ body CODE_0FB13D M1X1
.include "bank0F/morvath_rest.inc"

.segment "SB1AF"
;@ body CODE_0FB1AF M1X1
.include "bank0F/morvath_palette.inc"

; The blocks' addresses in bank $5F.
.segment "TB21B"
  .word $BA89, $E6DA, $8567, $A0A6, $9F00, $A105, $E6F0, $A18F, $A1D7, $A281

; ---- Pad test, player contact, head-bop test ----
;@ body CODE_0FB22F M1X1
CODE_0FB22F:
  lda $093C
  and #$10
  bra @done
  .byte $11, $22, $33, $44, $55, $66, $77, $88, $99, $AA, $BB, $CC
@done:
  rts

;@ body CODE_0FB243 M1X1
CODE_0FB243:
  rep #$20
.a16
  ldy $7D36,x
  bpl @done
  jsl $03A858
@done:
  sep #$20
.a8
  rts

;@ body morvath_check_headbop M1X1
.include "bank0F/morvath_headbop.inc"

; ---- States $0F:B31A-$0F:B391 ----
.segment "SB31A"
;@ body bank_0F_B31A M1X1
bank_0F_B31A:
  tyx
  lda a:$0030
  and #$10
  lsr a
  lsr a
  lsr a
  lsr a
  sta $1063
  lda $60AC
  cmp #$20
  beq @done
  inc $105F
  lda #$50
  sta $1060
@done:
  rts

;@ body bank_0F_B337 M1X1
bank_0F_B337:
  tyx
  lda a:$0030
  and #$10
  lsr a
  lsr a
  lsr a
  lsr a
  sta $1063
  lda $1060
  bne @done
  lda #$01
  sta $61AE
  stz $60A8
  stz $60A9
  stz $60B4
  stz $60B5
  inc $105F
  lda #$A0
  sta $1060
@done:
  rts

;@ body bank_0F_B363 M1X1
bank_0F_B363:
  tyx
  jsr $B40E
  lda $1060
  bne @wait
  inc $105F
  stz $1066
  lda #$50
  sta $1060
  lda #$89
  jsl $0085D2
  rts
@wait:
  cmp #$30
  bcc @done
  and #$0F
  bne @done
  lda $1062
  eor #$02
  sta $1062
@done:
  rts

.segment "SB391"
;@ body bank_0F_B391 M1X1
bank_0F_B391:
  tyx
  jsr $B40E
  lda a:$0030
  and #$03
  beq @fraction
  lda $76,x
  beq @fraction
  dec $76,x
@fraction:
  lda a:$0030
  and #$08
  lsr a
  lsr a
  lsr a
  sta $1063
  lda a:$0030
  and #$07
  bne @turn
  inc $1066
@turn:
  jsr $B3EC
  lda $1060
  lsr a
  bcs @exit
  lda $1064
  cmp #$F8
  beq @exit
  inc $1064
  lda $1064
  sta $1065
@exit:
  lda $105D
  and #$FE
  cmp #$7E
  bne @done
  lda #$80
  sta $105D
  inc $105F
  lda #$30
  sta $1060
  stz $106C
@done:
  rts

.segment "SB3EC"
;@ body CODE_0FB3EC M1X1
;@ body CODE_0FB40E M1X1
.include "bank0F/morvath_angle.inc"

; ---- States $0F:B425-$0F:B53C ----
.segment "SB425"
;@ body bank_0F_B425 M1X1
bank_0F_B425:
  tyx
  jsr $B40E
  lda $D9,x
  and #$FE
  cmp #$80
  beq @settled
  clc
  adc #$08
  sta $D9,x
  rts
@settled:
  lda #$80
  sta $D9,x
  lda $1060
  bne @done
  lda $105C
  clc
  adc $106C
  sta $105C
  dec $106C
  dec $106C
  cmp #$42
  bcs @done
  jsr $B4E0
  lda #$80
  sta $1060
  sta $D9,x
  lda #$20
  sta $D6,x
  lda #$47
  jsl $0085D2
  phx
  ldx #$00
@copy:
  lda $5FE6DA,x
  sta $702F2E,x
  inx
  cpx #$1E
  bne @copy
  plx
  lda #$FF
  sta $76,x
  lda #$06
  sta $16,x
  jsr $B13D
@done:
  rts

; The angle steps by direction, the frame bytes by the angle's low bits.
.segment "TB489"
  .byte $02, $00, $FE, $00
  .byte $50, $60, $70, $80, $90, $A0, $B0, $FF
  .byte $01, $02, $03, $04, $05, $06, $07, $08
  .byte $00, $01, $00, $01, $00, $01, $00, $01

;@ body bank_0F_B4A5 M1X1
bank_0F_B4A5:
  tyx
  jsr $B251
  ldy #$08
  jsr $B1AF
  lda $106C
  bpl @move
  lda $105C
  cmp #$43
  bcc @floor
@move:
  lda $105C
  clc
  adc $106C
  sta $105C
  cmp #$43
  bcc @floor
  dec $106C
  rts
@floor:
  lda #$42
  sta $105C
  lda $1060
  bne @frames
  lda $105D
  and #$1F
  beq CODE_0FB4E0
@frames:
  jmp turn_frames

;@ body CODE_0FB4E0 M1X1
.include "bank0F/morvath_hold.inc"

turn_frames:
  lda $105D
  and #$07
  tay
  lda $B48D,y
  sta $1064
  lda $B495,y
  sta $1065
  lda $B49D,y
  sta $1074
  ldy $1062
  lda $7900,x
  cmp #$07
  beq CODE_0FB518
  lda $7900,x
  and a:$0030
  bne CODE_0FB518
  jsr $B518

;@ body CODE_0FB518 M1X1
CODE_0FB518:
  lda $105D
  clc
  adc $B489,y
  sta $105D
  rts

;@ body bank_0F_B523 M1X1
bank_0F_B523:
  tyx
  jsr $B251
  jsr $B65A
  lda $1060
  bne @done
  inc $105F
  lda $10
  and #$30
  adc #$40
  sta $1060
@done:
  rts

;@ body bank_0F_B53C M1X1
bank_0F_B53C:
  tyx
  jsr $B251
  jsr $B65A
  lda $1060
  beq @next
  cmp #$28
  bne @flip
  lda $105E
  clc
  adc #$40
  bmi @flip
  ldy #$02
  lda $105E
  bpl @direction
  ldy #$00
@direction:
  sty $1062
  lda #$08
  sta $106C
  bra @next
@flip:
  lda $1060
  and #$0F
  bne @done
  lda $1062
  eor #$02
  sta $1062
@done:
  rts
@next:
  inc $105F
  lda #$14
  sta $1060
  rts

; ---- State 5 with a random timer, height with gravity ----
.segment "SB5B5"
;@ body CODE_0FB5B5 M1X1
.include "bank0F/morvath_wait.inc"

.segment "SB65A"
;@ body CODE_0FB65A M1X1
.include "bank0F/morvath_gravity.inc"
; The quarter wave.
.segment "TBA89"
  .byte $00, $06, $0D, $13, $19, $1F, $25, $2C, $32, $38, $3E, $44, $4A, $50, $56, $5C
  .byte $62, $67, $6D, $73, $78, $7E, $83, $88, $8E, $93, $98, $9D, $A2, $A7, $AB, $B0
  .byte $B4, $B9, $BD, $C1, $C5, $C9, $CD, $D0, $D4, $D7, $DB, $DE, $E1, $E4, $E7, $E9
  .byte $EC, $EE, $F0, $F2, $F4, $F6, $F7, $F9, $FA, $FB, $FC, $FD, $FE, $FE, $FF, $FF
  .byte $FF

; The block the landing copies (bank $5F mirrors bank $0F in this image).
.segment "TE6DA"
  .repeat 48, i
  .byte (i * 13 + 7) & $FF
  .endrepeat
