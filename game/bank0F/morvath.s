; Morvath's height, angle and closing states and the four-way position
; routines of bank $0F, at their ROM addresses in a LoROM image of ours with
; synthetic tables beside them. The first half's routines they call are the
; bank's own code (their include files); the routines of banks 02 and 03
; behind those are stand-ins the interpreter runs.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK0F MORVATH", $20, $14, $08, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

; Pads the segment up to a ROM address (a routine or table placed behind
; the code before it).
.macro AT addr
  .assert * <= addr, error, "code runs past the next address"
  .res addr - *, $00
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

.a8
.i8
.include "bank00/sound_queue.inc"

; ---- Stand-ins (run by the interpreter) ----
; spawn_ambient_sprite ($00:8B21): notes the type, the next of four ambient
; slots in Y.
.segment "S8B21"
.a16
.i8
  sta $0FA4
  lda $0F80
  clc
  adc #$0004
  and #$000C
  sta $0F80
  tay
  rtl

; CODE_02A982, the egg-list routine: $004D = $00F0, marks the call and moves
; dp $00/$02 by the words $0F96/$0F98 (as an egg's routine may); X = dp $12.
.segment "SA982"
  lda #$00F0
  sta a:$004D
  inc $0F84
  lda $00
  clc
  adc $0F96
  sta $00
  lda $02
  clc
  adc $0F98
  sta $02
  ldx $12
  rtl

; CODE_02E191: notes the slot it frees and the ID it spawns.
.segment "SE191"
  stx $0FA2
  lda #$0014
  sta $0FA6
  rtl

; CODE_02E1A6: notes the countdown, the position and X; the player words
; the spawn sets; X = dp $12.
.segment "SE1A6"
  sta $0F9A
  lda $00
  sta $0F9C
  lda $02
  sta $0F9E
  stx $0FA0
  lda #$0001
  sta $61AE
  lda #$0002
  sta $60AC
  ldx $12
  rtl

.include "bank0F/bank03_standins.inc"

; ==== Bank $0F ====
.segment "B0F"
.org $0F8000
.a8
.i8

AT $0F9388
.include "bank0F/boss_contact.inc"

; The second and third sparks' angle offsets by direction.
AT $0FAC59
  .byte $0C, $00, $F4, $00
  .byte $18, $00, $E8, $00
.include "bank0F/morvath_sparks.inc"

AT $0FB13D
.include "bank0F/morvath_rest.inc"
AT $0FB1AF
.include "bank0F/morvath_palette.inc"
; The palette blocks' addresses in bank $5F (bank $0F's mirror here).
AT $0FB21B
  .word $E000, $E01E, $BA89, $B6A9, $E03C, $E05A, $B5C4, $E078, $E096, $E0B4
AT $0FB251
.include "bank0F/morvath_headbop.inc"
AT $0FB3EC
.include "bank0F/morvath_angle.inc"
AT $0FB4E0
.include "bank0F/morvath_hold.inc"

; ---- Height states ----
AT $0FB581
;@ body bank_0F_B581 M1X1
bank_0F_B581:
  tyx
  jsr $B251
  jsr $B65A
  ldy #$10
  jsr $B1AF
  lda $1060
  bne @done
  lda $61AE
  bne @wait
  lda $7900,x
  sta $00
  lda $10
  and $00
  bne @wait
  lda #$09
  sta $105F
  lda #$08
  sta $106C
@done:
  rts
@wait:
  lda #$00
  sta $61AE
  sta $60AC
.assert * = $0FB5B5, error, "bank_0F_B581 does not run into CODE_0FB5B5"
.include "bank0F/morvath_wait.inc"

; The display pair of the rise and fall by boss_timer AND 7.
  .byte $10, $21, $32, $43, $54, $65, $76, $87
  .byte $98, $A9, $BA, $CB, $DC, $ED, $FE, $0F

;@ body bank_0F_B5D4 M1X1
bank_0F_B5D4:
  tyx
  lda $1061
  lsr a
  and #$02
  ora #$2C
  sta $7042,x
  lda $1060
  bne @running
  jsr $B65A
  lda $105C
  cmp #$42
  bne @done
  lda #$30
  sta $1060
  jsr $B13D
@done:
  rts
@running:
  cmp #$01
  bne @frames
  lsr $7900,x
  inc $77,x
  ldy $77,x
  lda $B6A1,y
  sta $16,x
  stz $76,x
  jsr $B13D
  jmp $B4E0
@frames:
  lda $1060
  and #$07
  tay
  lda $B5C4,y
  sta $1064
  lda $B5CC,y
  sta $1065
  rts

; The display pair of the hit by $7A96,X AND 7.
AT $0FB623
  .byte $11, $13, $17, $1D, $25, $2F, $3B, $49
  .byte $E1, $D3, $C7, $BD, $B5, $AF, $AB, $A9

;@ body bank_0F_B633 M1X1
bank_0F_B633:
  tyx
  jsr $B251
  jsr $B65A
  lda $7A96,x
  beq @over
  and #$07
  tay
  lda $B623,y
  sta $1064
  lda $B62B,y
  sta $1065
  rts
@over:
  lda #$FF
  sta $1064
  sta $1065
  jmp $B4E0

AT $0FB65A
.include "bank0F/morvath_gravity.inc"

AT $0FB67A
;@ body bank_0F_B67A M1X1
bank_0F_B67A:
  tyx
  jsr $B251
  jsr $B65A
  lda $105C
  cmp #$42
  bne @done
  jsr $AC61
  inc $105F
  lda #$40
  sta $1060
@done:
  rts

AT $0FB694
;@ body bank_0F_B694 M1X1
bank_0F_B694:
  tyx
  jsr $B251
  lda $1060
  bne @done
  jsr $B5B5
@done:
  rts

; The palette numbers by phase (eight, the run's display tables behind
; them), then the run's display pair by boss_timer AND $0F.
AT $0FB6A1
  .byte $01, $03, $02, $04, $00, $05, $03, $01
  .byte $F0, $E1, $D2, $C3, $B4, $A5, $96, $87, $78, $69, $5A, $4B, $3C, $2D, $1E, $0F
  .byte $0E, $1D, $2C, $3B, $4A, $59, $68, $77, $86, $95, $A4, $B3, $C2, $D1, $E0, $FF

; ---- Angle and closing states ----
;@ body bank_0F_B6C9 M1X1
bank_0F_B6C9:
  tyx
  jsr $B40E
  lda $1060
  bne @table
  inc $105F
  stz $76,x
  lda #$01
  sta $16,x
  lda #$30
  sta $1066
  lda #$82
  jsl $0085D2
@table:
  lda $1061
  lsr a
  and #$02
  ora #$2C
  sta $7042,x
  lda $1060
  and #$0F
  tay
  lda $B6A9,y
  sta $1064
  lda $B6B9,y
  sta $1065
  lda $1060
  cmp #$9C
  bne @done
  rep #$20
  lda $70E2,x
  sta $00
  lda $7182,x
  sta $02
  jsl $02A982
  lda #$FFFF
  ldx #$01
  jsl $02E1A6
  sep #$20
@done:
  rts

AT $0FB733
;@ body bank_0F_B733 M1X1
bank_0F_B733:
  tyx
  jsr $B40E
  lda $1064
  cmp #$FE
  bcs @turn
  inc $1064
  inc $1064
@turn:
  jsr $B3EC
  lda $105D
  and #$FC
  cmp #$D8
  bne CODE_0FB758
  inc $105F
  lda #$30
  sta $1061
.assert * = $0FB758, error, "bank_0F_B733 does not run into CODE_0FB758"

;@ body CODE_0FB758 M1X1
CODE_0FB758:
  inc $D9,x
  inc $D9,x
  lda a:$0030
  and #$01
  bne @done
  lda $105C
  cmp #$60
  beq @done
  inc $105C
@done:
  rts

AT $0FB76E
;@ body bank_0F_B76E M1X1
bank_0F_B76E:
  tyx
  jsr $B40E
  jsr $B758
  lda $1064
  cmp #$40
  beq @pace
  sec
  sbc #$01
  sta $1064
  sta $1065
@pace:
  lda a:$0030
  and #$01
  bne @turn
  lda $76,x
  cmp #$A0
  beq @turn
  inc $76,x
@turn:
  jsr $B3EC
  lda a:$0030
  and #$03
  bne @end
  lda $1066
  cmp #$04
  bcc @end
  dec $1066
@end:
  lda $1061
  bne @done
  lda $105D
  and #$FE
  cmp #$04
  bne @done
  inc $105F
  stz $1060
@done:
  rts

AT $0FB7BD
;@ body bank_0F_B7BD M1X1
bank_0F_B7BD:
  tyx
  jsr $B40E
  ldy #$01
  jsr $B1AF
  lda $1060
  bne @timed
  lda $76,x
  cmp #$FF
  bne @step
  lda #$30
  sta $1060
  lda #$80
  sta $D9,x
  rts
@step:
  inc $76,x
  inc $D9,x
@done:
  rts
@timed:
  cmp #$01
  bne @effect
  lda #$02
  sta $16,x
  lda #$A0
  sta $1064
  sta $1065
  inc $105F
  lda #$50
  sta $1060
  stz $7042,x
  rts
@effect:
  cmp #$08
  bne @done
  rep #$20
  lda #$021F
  jsl $008B21
  lda #$0005
  sta $73C2,y
  lda #$0004
  sta $7782,y
  lda $70E2,x
  clc
  adc #$0002
  sta $70A2,y
  lda $7182,x
  sec
  sbc #$0004
  sta $7142,y
  sep #$20
  lda #$18
  jsl $0085D2
  rts

AT $0FB833
;@ body bank_0F_B833 M1X1
bank_0F_B833:
  tyx
  jsr $B40E
  ldy #$01
  jsr $B1AF
  lda $1060
  bne @done
  lda #$05
  sta $16,x
  stz $76,x
  stz $77,x
  inc $105F
@done:
  rts

AT $0FB8DB
;@ body bank_0F_B8DB M1X1
bank_0F_B8DB:
  tyx
  lda $7A96,x
  bne @done
  rep #$20
  lda #$0005
  sta a:$004D
  jsl $02E191
  sep #$20
@done:
  rts

; ---- Four-way position on the circle ----
AT $0FB8F0
;@ body CODE_0FB8F0 M1X1
CODE_0FB8F0:
  phb
  phk
  plb
  jsr $B8F8
  plb
  rtl

;@ body CODE_0FB8F8 M1X1
CODE_0FB8F8:
  lda $00
  clc
  adc $0D05
  clc
  adc #$80
  sta $0C
  bra CODE_0FB91A

;@ body CODE_0FB905 M1X1
CODE_0FB905:
  lda $105D
  clc
  adc $0D05
  clc
  adc #$80
  sta $0C
  pha
  clc
  adc $7A39,x
  sta $105E
  pla
.assert * = $0FB91A, error, "CODE_0FB905 does not run into CODE_0FB91A"

;@ body CODE_0FB91A M1X1
;@ table circle_quadrants 4 tail
CODE_0FB91A:
  lsr a
  lsr a
  lsr a
  lsr a
  lsr a
  and #$06
  tax
  jmp (.loword(circle_quadrants),x)
circle_quadrants:
  .word .loword(bank_0F_B92D), .loword(bank_0F_B973), .loword(bank_0F_B9BC), .loword(bank_0F_BA08)

; Each quadrant: P(a) and P(64 - a) from the quarter wave times the radius
; dp $0E, rounded (bit 7 of the product's low byte carried in); the
; multiplier's eight cycles waited out.
AT $0FB92D
;@ body bank_0F_B92D M1X1
bank_0F_B92D:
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
  jmp .loword(circle_tail)

AT $0FB973
;@ body bank_0F_B973 M1X1
bank_0F_B973:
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
  jmp .loword(circle_tail)

AT $0FB9BC
;@ body bank_0F_B9BC M1X1
bank_0F_B9BC:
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
  jmp .loword(circle_tail)

AT $0FBA08
;@ body bank_0F_BA08 M1X1
bank_0F_BA08:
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

; The offsets as signed words; y on the centre line $0118, x beside the
; player, for the sprite in slot dp $12 (ID $3C stays where it is; with
; $60AC = $0020 its x does).
circle_tail:
  ldx $12
  stz $01
  lda $00
  bpl @y_sign
  dec $01
@y_sign:
  stz $03
  lda $02
  bpl @x_sign
  dec $03
@x_sign:
  lda $7360,x
  cmp #$3C
  beq @done
  rep #$20
  lda $00
  clc
  adc #$0118
  sta $7182,x
  lda $60AC
  cmp #$0020
  beq @x_kept
  lda $02
  clc
  adc $608C
  sta $70E2,x
@x_kept:
  sep #$20
@done:
  rts

; The quarter wave T: a cosine from 255 down to 0 over 64 steps.
AT $0FBA89
  .byte $FF, $FF, $FF, $FE, $FE, $FD, $FC, $FB, $FA, $F9, $F7, $F6, $F4, $F2, $F0, $EE
  .byte $EC, $E9, $E7, $E4, $E1, $DE, $DB, $D7, $D4, $D0, $CD, $C9, $C5, $C1, $BD, $B9
  .byte $B4, $B0, $AB, $A7, $A2, $9D, $98, $93, $8E, $88, $83, $7E, $78, $73, $6D, $67
  .byte $62, $5C, $56, $50, $4A, $44, $3E, $38, $32, $2C, $25, $1F, $19, $13, $0D, $06
  .byte $00

; The palette blocks the table above names.
AT $0FE000
  .repeat 192, i
  .byte (i * 29 + 11) & $FF
  .endrepeat
