; The bank-0D sprite entries in a LoROM image of ours: contact and box tests,
; the crate and its companions, the Super FX set-ups, the per-instance tables
; at $0F77-$0FE8 and the graphics routines. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK0D SPRITES", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

.include "bank03/sprite_removal.inc"

; ==== Contact and box tests ====
; One point from dp $18,X / dp $76,X, then the rest of the three-point loop.
.segment "S821E"
.org $0D821E
.a16
.i8
;@ body CODE_0D821E M0X1
CODE_0D821E:
  lda $18,x
  sta $00
  lda $76,x
  sta $02
  clc
  adc $00
  sec
  bra three_point_add_e

; Up to three points (X = 4, 2, 0) against the box in R0-R3; a touch runs
; the contact response and ends the caller's frame as well.
.segment "S8284"
.org $0D8284
;@ body CODE_0D8284 M0X1
CODE_0D8284:
  ldx #$04
tp_point:
  lda $06,x
  clc
  adc $0C
  clc
  adc $3000
  cmp $3002
  bcs tp_next
  lda $00,x
  clc
three_point_add_e:
  adc $0E
  clc
  adc $3004
  cmp $3006
  bcc tp_touch
tp_next:
  dex
  dex
  bpl tp_point
  ldx $12
  rts
tp_touch:
  ldx $12
  jsl $03A858
  pla
  rts

; Contact gated by timer 4.
.segment "SF0A3"
.org $0DF0A3
;@ body CODE_0DF0A3 M0X1
CODE_0DF0A3:
  ldy $7D36,x
  bpl @done
  lda $7AF8,x
  bne @done
  stz $60D4
  jsl $03A858
@done:
  rts

; Contact-type switch.
.segment "SBBB1"
.org $0DBBB1
;@ body CODE_0DBBB1 M0X1
CODE_0DBBB1:
  lda $76,x
  and #$00FF
  bne @clear
  ldy $7D36,x
  bpl @touching
  jsr $BC1B
  rts
@touching:
  dey
  bmi @clear
  jsr $BBD1
@clear:
  ldy #$00
  sty $18,x
  rts

; ---- stand-ins of the interpreted contact handlers: count their calls ----
.segment "SBBD1"
.org $0DBBD1
  inc $0F40
  rts
.segment "SBC1B"
.org $0DBC1B
  inc $0F42
  rts

; Contact test; its later steps run in the interpreter.
.segment "SC6CD"
.org $0DC6CD
  rts
;@ body CODE_0DC6CE M0X1 handover=C6E8,C737
CODE_0DC6CE:
  lda $7AF8,x
  bne CODE_0DC6CE - 1
  ldy $7D36,x
  bpl CODE_0DC6CE - 1
  lda $7C18,x
  sec
  sbc $6122
  sec
  sbc $7BB8,x
  cmp #$FFF8
  bcc $0DC737
.assert * = $0DC6E8, error, "CODE_0DC6CE: the hand-over moved"
; ---- stand-ins of the interpreted rests: note A ----
  sta $0F44
  rts
.segment "SC737"
.org $0DC737
  sta $0F54
  rts

; Push of the slot-0 object.
.segment "S9535"
.org $0D9535
;@ body CODE_0D9535 M0X1
CODE_0D9535:
  clc
  adc $7BB6
  bit $00
  bpl @add
  eor #$FFFF
  inc a
@add:
  clc
  adc $7CD6,x
  sec
  sbc $7CD6
  clc
  adc $70E2
  sta $70E2
  lda $7220
  eor #$FFFF
  inc a
  sta $7220
  rtl

; Box tests against the player and the slot-0 object.
.segment "S95EE"
.org $0D95EE
;@ body CODE_0D95EE M0X1 handover=961D,9659
CODE_0D95EE:
  lda $6120
  sta $3000
  lda $611C
  sta $3002
  lda $6122
  sta $3004
  lda $611E
  sta $3006
  jsr $965E
  bcs box_second
  lda $04
  bit $0C
  bmi @far_side
  eor #$FFFF
  inc a
@far_side:
  clc
  adc $70E2,x
  clc
  adc #$0008
.assert * = $0D961D, error, "CODE_0D95EE: the first hand-over moved"
.segment "S961D"
.org $0D961D
  sta $0F46
  rts
.segment "S962B"
.org $0D962B
box_done:
  rts
box_second:
  lda $7BB6
  sta $3000
  lda $7CD6
  sta $3002
  lda $7BB8
  sta $3004
  lda $7CD8
  sta $3006
  jsr $965E
  bcs box_done
  lda $0C
  eor #$FFFF
  inc a
  sta $00
  eor $7220
  bpl box_done
  lda #$0008
.assert * = $0D9659, error, "CODE_0D95EE: the second hand-over moved"
.segment "S9659"
.org $0D9659
  sta $0F48
  rts
; ---- stand-in of the interpreted box test: the carry from the next bit
; of $0F4A ----
.segment "S965E"
.org $0D965E
  lsr $0F4A
  rts

; ==== Crate initialisation, spawn and removal ====
.segment "S8E60"
.org $0D8E60
;@ body init_crate M0X1 handover=8EA6
init_crate:
  jsl $03AE60
  lda #$0100
  sta $7A36,x
  ldy $16,x
  bne @placed
  lda $70E2,x
  sta $7900,x
  sta $04
  lda $7182,x
  sta $7902,x
  jsl $03D400
  beq @placed
  inc $79,x
@placed:
  lda #$FFFA
  sta $7720,x
  ldy $0136
  cpy #$03
  beq @raised
  cpy #$0D
  bne @level
@raised:
  ldy #$04
  sty $19,x
  lda #$FFF2
  sta $7720,x
  lda $7182,x
  clc
  adc #$0008
.assert * = $0D8EA6, error, "init_crate: the hand-over moved"
  sta $0F4C
  rtl
@level:
  stz $7400,x
  jsr $9111
  rtl
; ---- stand-in of the interpreted $0D:9111: counts its calls ----
.segment "S9111"
.org $0D9111
  inc $0F56
  rts

; Spawns sprite $010E at dp $00/$02.
.segment "S8ED7"
.org $0D8ED7
;@ body CODE_0D8ED7 M0X1 handover=8EFC
CODE_0D8ED7:
  phx
  phb
  phk
  plb
  lda #$010E
  jsl $03A364
  bcc @out
  lda $00
  sta $70E2,y
  lda $02
  sta $7182,y
  tyx
  jsl $03AD74
  bcc @drop
  ldy #$06
  sty $76,x
  lda #$0060
.assert * = $0D8EFC, error, "CODE_0D8ED7: the hand-over moved"
  sta $0F4E
  plb
  plx
  sec
  rtl
@drop:
  jsl $03A31E
@out:
  plb
  plx
  clc
  rtl

; Graphics resources once.
.segment "S8F27"
.org $0D8F27
;@ body CODE_0D8F27 M0X1
CODE_0D8F27:
  ldy $78,x
  bne @done
  jsl $03AA52
@done:
  rts

; Once-only initialisation; its rest runs in the interpreter.
.segment "SBA3C"
.org $0DBA3C
  rts
;@ body CODE_0DBA3D M0X1 handover=BA46
CODE_0DBA3D:
  ldy $78,x
  bne CODE_0DBA3D - 1
  inc $78,x
  lda #$4060
.assert * = $0DBA46, error, "CODE_0DBA3D: the hand-over moved"
  sta $0F52
  rts

; Range check of $7680,X and removal.
.segment "S8729"
.org $0D8729
;@ body CODE_0D8729 M0X1
CODE_0D8729:
  lda $7680,x
  cmp $7900,x
  bmi @remove
  cmp $7902,x
  bmi @done
@remove:
  jsl $03A31E
  ldy #$04
  lda $7360,x
  cmp #$0105
  bne @other
  ldy #$00
@other:
  lda $70E2,x
  and #$0010
  beq @clear
  iny
  iny
@clear:
  lda #$0000
  sta $0EEF,y
@done:
  rts

; ==== Super FX set-ups ====
.segment "SFA94"
.org $0DFA94
;@ body update_grumak_distant_spr M0X1
update_grumak_distant_spr:
  sta $300E
  lda $70E2,x
  sec
  sbc $72C0,x
  sta $3002
  lda $7182,x
  sta $3004
  lda $7902,x
  sta $3006
  lda $7362,x
  sta $300A
  ldx #$09
  lda #$F5F4
  jsl $7EDE44
  ldx $12
  stz $72C0,x
  rts

; Synthetic word tables: three of two entries each.
.segment "TF04C"
.org $0DF04C
  .word $0111, $0222
  .word $0333, $0444
  .word $0555, $0666
.assert * = $0DF058, error, "the tables end where CODE_0DF058 begins"
;@ body CODE_0DF058 M0X1
CODE_0DF058:
  lda $78,x
  sta $3004
  ldy $7400,x
  lda $F04C,y
  clc
  adc $7680,x
  sta $3012
  lda $F050,y
  sta $300A
  lda $F054,y
  sta $3010
  ldx #$0B
  lda #$96EA
  jsl $7EDE44
  ldx $12
  rts

.segment "SB20B"
.org $0DB20B
;@ body CODE_0DB20B M0X1
CODE_0DB20B:
  lda $61B0
  ora $0B55
  ora $0398
  bne @done
  ldy $19,x
  beq @done
  lda $77,x
  and #$00FF
  sta $3006
  lda $79,x
  and #$00FF
  clc
  adc $7902,x
  lsr a
  sta $3008
  lda $7902,x
  sta $300E
  txa
  sta $3014
  lda $0C
  sta $6018
  ldx #$0A
  lda #$E602
  jsl $7EDE91
  ldx $12
  lda $6018
  sta $0C
@done:
  rts

; GSU programs of ours: STOP, NOP at $09:F5F4 and $0B:96EA (the console
; mirrors both banks here); the word at $70:0018 doubled at $0A:E602
; (IWT R1, #$0018; LDW (R1); ADD R0; STW (R1); STOP; NOP).
.segment "GF5F4"
.org $0DF5F4
  .byte $00, $01
.segment "G96EA"
.org $0396EA
  .byte $00, $01
.segment "GE602"
.org $0AE602
  .byte $F1, $18, $00, $41, $50, $31, $00, $01

; ==== Per-instance tables at $0F77-$0FE8 ====
.segment "S8757"
.org $0D8757
.a8
.i8
;@ body CODE_0D8757 M1X1
CODE_0D8757:
  ldy #$07
  lda $78,x
  clc
  adc #$0E
  tax
@count:
  lda $0F77,x
  beq @next
  dec $0F77,x
@next:
  dex
  dex
  dey
  bpl @count
  ldx $12
  rts

.segment "SA61C"
.org $0DA61C
.a16
.i8
;@ body CODE_0DA61C M0X1
CODE_0DA61C:
  ldy $78,x
  lda $0FD9,y
  sta $00
  lda $0FDD,y
  sta $02
  lda $0FE1,y
  sta $04
  lda $0FE5,y
  sta $06
  rep #$10
.i16
  ldy $7362,x
  bmi @done
  lda $6000,y
  sec
  sbc $00
  sta $6000,y
  sta $6010,y
  lda $6008,y
  sec
  sbc $00
  sta $6008,y
  sta $6018,y
  lda $6002,y
  sec
  sbc $02
  sta $6002,y
  sta $600A,y
  lda $6012,y
  sec
  sbc $02
  sta $6012,y
  sta $601A,y
  lda $6020,y
  clc
  adc $04
  sta $6020,y
  sta $6030,y
  lda $6028,y
  clc
  adc $04
  sta $6028,y
  sta $6038,y
  lda $6022,y
  clc
  adc $06
  sta $6022,y
  sta $602A,y
  lda $6032,y
  clc
  adc $06
  sta $6032,y
  sta $603A,y
@done:
  sep #$10
.i8
  rts
CODE_0DA61C_end:
.assert * = $0DA69C, error, "CODE_0DA61C ends where CODE_0DA69C begins"

;@ body CODE_0DA69C M0X1 handover=A6B7
CODE_0DA69C:
  jsl $03A2C7
  bcc CODE_0DA61C_end - 1
  ldy $78,x
  lda $0FCD,y
  dec a
  sta $0FCD,y
  bne @remove
  lda $0FC1,y
  dec a
  sta $7722,x
  lda #$0000
.assert * = $0DA6B7, error, "CODE_0DA69C: the hand-over moved"
  sta $0F50
  rts
@remove:
  lda #$FFFF
  sta $7722,x
  pla
  jml $03A31E

.segment "SA8B8"
.org $0DA8B8
;@ body CODE_0DA8B8 M0X1
CODE_0DA8B8:
  ldy $78,x
  lda $0FD1,y
  cmp $0FD5,y
  bne @done
  jsl $03D291
@done:
  rts

; ==== Graphics, palette and VRAM ====
; Synthetic source addresses in bank $7E.
.segment "TA4C4"
.org $0DA4C4
  .word $2000, $2400, $2800
.assert * = $0DA4CA, error, "the table ends where CODE_0DA4CA begins"
.segment "SA4CA"
.org $0DA4CA
;@ body CODE_0DA4CA M0X1
CODE_0DA4CA:
  ldy $18,x
  lda $A4C4,y
  sta $00
  phx
  phb
  sep #$20
.a8
  lda #$7E
  pha
  plb
  rep #$30
.a16
.i16
  lda #$3401
  sta $4802
  lda #$0180
  sta $4804
  lda #$0018
  sta $4806
  lda $00
  sta $4807
  lda #$007E
  sta $4809
  lda #$01CC
  sta $480A
  lda #$480E
  sta $480C
  sta $4800
  sep #$10
.i8
  plb
  plx
  rts

.segment "SAC2C"
.org $0DAC2C
  rts
;@ body CODE_0DAC2D M0X1
CODE_0DAC2D:
  jsl $03A2DE
  bcc CODE_0DAC2D - 1
  jsl $03AEFD
  lda $7902,x
  sta $7722,x
  jsl $03AEFD
  pla
  rtl

.segment "SCB2A"
.org $0DCB2A
;@ body CODE_0DCB2A M0X1
CODE_0DCB2A:
  ldx #$1C
@copy:
  lda $702F2C,x
  sta $7021C0,x
  dex
  dex
  bne @copy
  ldx $12
  rts

; ==== Entries the interpreter runs: stand-ins returning at once (the
; image holds the end of CODE_0DB20B at $0D:B24B) ====
.segment "S92EE"
.org $0D92EE
  rts
.segment "SA712"
.org $0DA712
  rts
.segment "SAB6A"
.org $0DAB6A
  rts
;@ row 0D92EE entry=CODE_0D92EE
;@ row 0DA712 entry=CODE_0DA712
;@ row 0DAB6A entry=CODE_0DAB6A
;@ row 0DB24B entry=CODE_0DB24B

; ==== Callers of ours for the routines that end their caller's frame:
; each clears $0F6A when it resumes ====
.segment "OUTER"
.org $0DFF00
.a16
.i8
outer_0D8284:
  jsr $8284
  stz $0F6A
  rts
outer_0D821E:
  jsr $821E
  stz $0F6A
  rts
outer_0DA69C:
  jsr $A69C
  stz $0F6A
  rtl
outer_0DAC2D:
  jsr $AC2D
  stz $0F6A
  rtl

; ==== Stand-ins of the bank-03 routines without a body here ====
; Carries and flags from the bits of $0F5A (bit 0 $03:A2C7, 1 $03:A2DE,
; 2 $03:AD74, 3 spawn_sprite_active finds a slot, 4 $03:D400's Z clear);
; calls counted.
.segment "SA2C7"
.org $03A2C7
  lda $0F5A
  lsr a
  rtl
.segment "SA2DE"
.org $03A2DE
  lda $0F5A
  lsr a
  lsr a
  rtl
.segment "SAD74"
.org $03AD74
  lda $0F5A
  lsr a
  lsr a
  lsr a
  rtl
.segment "SA364"
.org $03A364
  lda $0F5A
  and #$0008
  beq @none
  ldy $0F5C
  lda #$0010
  sta $6F00,y
  sec
  rtl
@none:
  clc
  rtl
.segment "SD400"
.org $03D400
  lda $0F5A
  and #$0010
  rtl
.segment "SA858"
.org $03A858
  inc $0F58
  rtl
.segment "SAA52"
.org $03AA52
  inc $0F60
  rtl
; $03:AEFD notes the key and the call, then runs into the release of
; CODE_03AF0D, whose code follows it as in bank 03 (an image of every bank
; holds that code from $03:AF0D on).
.segment "SAEFD"
.org $03AEFD
  lda $7722,x
  eor $0F62
  sta $0F62
  inc $0F64
.res $03AF0D - *, $EA
.include "bank03/gfx_release.inc"
.segment "SAE60"
.org $03AE60
  inc $0F66
  rtl
.segment "SD291"
.org $03D291
  inc $0F68
  rtl
