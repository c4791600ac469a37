; The bank-0E sprite entries in a LoROM image of ours: the exempt-ID and box
; tests, the frog pirate, the hopping list, the sprite routines run with a
; 16-bit accumulator, the facing and hand-off routines. Entries the
; interpreter runs from the user's ROM at every width keep a dispatch row
; without a body. Stand-ins of ours for the interpreted code append an
; id word to the call log at $0E00 (its byte count at $0EFF).
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK0E SPRITES", $20, $14, $07, $00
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

; ==== Two calls of the drawing routine $0E:818B ====
.segment "S814D"
.org $0E814D
.a16
.i8
;@ body CODE_0E814D M0X1 handover=8161
CODE_0E814D:
  ldy $7A36,x
  phy
  jsr $818B
  ply
  iny
  iny
  jsr $818B
  lda $7A36,x
  clc
  adc #$0004
.assert * = $0E8161, error, "CODE_0E814D: the hand-over moved"
  sta $0F40
  rts
; stand-in: logs the frame number in Y
.segment "S818B"
.org $0E818B
  tya
  jsr .loword(log0E)
  rts

; ==== The hopping list ====
.segment "S8C9A"
.org $0E8C9A
;@ body CODE_0E8C9A M0X1
CODE_0E8C9A:
  lda $78,x
  bne @ready
  inc $78,x
  ldx #$06
@clear:
  sta $0DC6,x
  sta $0DCE,x
  sta $0DD6,x
  sta $0DDE,x
  sta $0DE6,x
  sta $0DEE,x
  dex
  dex
  bne @clear
@ready:
  sep #$20
.a8
  ldx #$06
@entry:
  lda $2137
  lda $213C
  clc
  adc $10
  sta $10
  jsr $8CDB
  jsr $8CEA
  jsr $8D9B
  dex
  dex
  bpl @entry
  rep #$20
.a16
  ldx $12
  rts

.segment "S8CDB"
.org $0E8CDB
.a8
;@ body CODE_0E8CDB M1X1
CODE_0E8CDB:
  lda $0DEF,x
  beq @done
  dec $0DEF,x
@done:
  rts

.segment "S8CEA"
.org $0E8CEA
; A phase past the table's three entries has the interpreter make the call
; through the word the ROM holds after the table.
;@ body CODE_0E8CEA M1X1
;@ table phase_table 3 guard
CODE_0E8CEA:
  txy
  lda $0DDE,x
  asl a
  tax
  jsr (phase_table & $FFFF,x)
  rts
; x speeds of directions 0 and 1 (synthetic)
  .byte $02, $FE
.assert * = $0E8CF6, error, "the speed table ends where the resting phase begins"

;@ body bank_0E_8CF6 M1X1
bank_0E_8CF6:
  tyx
  lda $0DEF,x
  bne @done
  lda $10
  and #$03
  inc a
  sta $0DEE,x
  lda $10
  and #$04
  lsr a
  lsr a
  cmp $0DE7,x
  bne @turn
  tay
  lda $8CF4,y
  sta $0DD6,x
  lda #$F8
  sta $0DD7,x
  inc $0DDE,x
@turn:
  inc $0DDE,x
  lda #$04
  sta $0DDF,x
@done:
  rts
; direction bits and turn values of the four turn steps (synthetic)
.assert * = $0E8D27, error, "the resting phase ends where the turn tables begin"
  .byte $01, $00, $01, $00
  .byte $10, $20, $30, $40

;@ body bank_0E_8D2F M1X1
bank_0E_8D2F:
  tyx
  lda $0DEF,x
  bne @done
  dec $0DDF,x
  bpl @step
  ldy $0DE7,x
  lda $8CF4,y
  sta $0DD6,x
  lda #$F0
  sta $0DD7,x
  inc $0DDE,x
  rts
@step:
  ldy $0DDF,x
  lda $8D2B,y
  sta $0DE6,x
  lda $0DE7,x
  eor $8D27,y
  sta $0DE7,x
  lda #$06
  sta $0DEF,x
@done:
  rts

.segment "S8D66"
.org $0E8D66
;@ body bank_0E_8D66 M1X1
bank_0E_8D66:
  tyx
  lda $0DC7,x
  inc a
  cmp #$02
  bcc @near
  eor $0DD6,x
  bmi @near
  stz $0DD6,x
@near:
  lda $0DCF,x
  bmi @done
  lda $0DD6,x
  beq @rest
  dec $0DEE,x
  beq @rest
  lda #$F0
  sta $0DD7,x
  rts
@rest:
  lda #$20
  sta $0DEF,x
  stz $0DD6,x
  stz $0DDF,x
  stz $0DDE,x
@done:
  rts
.assert * = $0E8D9B, error, "the hopping phase ends where the motion step begins"

;@ body CODE_0E8D9B M1X1
CODE_0E8D9B:
  lda $0DD7,x
  clc
  adc #$01
  cmp #$10
  bmi @fall
  lda #$10
@fall:
  sta $0DD7,x
  ldy #$00
  lda $0DD6,x
  bpl @right
  dey
@right:
  clc
  adc $0DC6,x
  sta $0DC6,x
  tya
  adc $0DC7,x
  sta $0DC7,x
  ldy #$00
  lda $0DD7,x
  bpl @down
  dey
@down:
  clc
  adc $0DCE,x
  sta $0DCE,x
  tya
  adc $0DCF,x
  bmi @store
  eor $0DD7,x
  bmi @store
  lda #$00
  sta $0DD7,x
  sta $0DCE,x
@store:
  sta $0DCF,x
  rts

.segment "T8DF0"
.org $0E8DF0
phase_table:
  .word bank_0E_8CF6 & $FFFF, bank_0E_8D2F & $FFFF, bank_0E_8D66 & $FFFF

; ==== Exempt-ID test, box test and small routines ====
.segment "S971F"
.org $0E971F
.a8
;@ body CODE_0E971F M1X1 handover=9721
CODE_0E971F:
  lda #$20
.assert * = $0E9721, error, "CODE_0E971F: the hand-over moved"
  sta $0F42
  rts

.segment "S985E"
.org $0E985E
.a16
;@ body CODE_0E985E M0X1
CODE_0E985E:
  lda $6120
  clc
  adc $7BB6,x
  asl a
  sta $00
  lsr a
  adc $7C16,x
  cmp $00
  bcs @done
  lda $6122
  clc
  adc $7BB8,x
  sta $02
  asl a
  sta $00
  lsr a
  adc $7C18,x
  cmp $00
@done:
  rts

.segment "SA11D"
.org $0EA11D
;@ body CODE_0EA11D M0X1
CODE_0EA11D:
  lda $7A98,x
  bne @done
  inc $7A98,x
  ldy $79,x
  iny
  cpy #$09
  bmi @keep
  ldy #$00
@keep:
  sty $79,x
@done:
  rts

.segment "SABAC"
.org $0EABAC
.a8
;@ body CODE_0EABAC M1X1
CODE_0EABAC:
  ldy $7D36,x
  bpl @call
  ldy $76,x
  cpy #$09
  bpl @call
  cpy #$06
  bpl @done
@call:
  jsl $03B22F
@done:
  rts

.segment "SBB38"
.org $0EBB38
.a16
;@ body CODE_0EBB38 M0X1 handover=BB51
CODE_0EBB38:
  lda #$6862
  sta $6FA0,x
  stz $6FA2,x
  lda $18,x
  inc a
  beq @none
  jsl $03AD74
@none:
  ldy #$04
  sty $76,x
  lda #$0000
.assert * = $0EBB51, error, "CODE_0EBB38: the hand-over moved"
  sta $0F44
  rts

.segment "SBE8D"
.org $0EBE8D
;@ body CODE_0EBE8D M0X1
CODE_0EBE8D:
  lda $7360,x
  cmp #$0156
  rtl

; ==== Sprite routines run with a 16-bit accumulator ====
.segment "SC5BA"
.org $0EC5BA
  rts
.segment "SC858"
.org $0EC858
;@ body CODE_0EC858 M0X1
CODE_0EC858:
  lda $72C0,x
  asl a
  asl a
  asl a
  eor #$FFFF
  sec
  adc $7A38,x
  sta $7A38,x
  rts

.segment "SC8C4"
.org $0EC8C4
;@ body CODE_0EC8C4 M0X1
CODE_0EC8C4:
  lda $7222,x
  sta $16,x
  lda #$04A2
  ldy $18,x
  beq @store
  lda #$04E2
@store:
  sta $6FA0,x
  rts

.segment "SC914"
.org $0EC914
;@ body CODE_0EC914 M0X1
CODE_0EC914:
  txa
  sta $3014
  ldx #$0B
  lda #$9567
  jsl $7EDE44
  ldx $12
  rts

.segment "SCB73"
.org $0ECB73
  rts

; x speeds of the spawned sprite by facing (synthetic)
.segment "TCC30"
.org $0ECC30
  .word $0100, $FF00
;@ body CODE_0ECC34 M0X1 handover=CC7C
CODE_0ECC34:
  ldy $78,x
  iny
  cpy #$04
  bmi @spawn
  phy
  lda $70E2,x
  sta a:$0000
  lda $7182,x
  sta a:$0002
  jsl $03A4A2
  ply
  cpy #$06
@done:
  rts
@spawn:
  ldy $7400,x
  lda $CC30,y
  clc
  adc $7220,x
  sta $02
  lda #$0115
  jsl $03A364
  bcc @done
  lda $70E2,x
  sta $70E2,y
  lda $7182,x
  sta $7182,y
  lda $02
  sta $7220,y
  lda #$0000
  bra @rest
  .res 1, $EA
@rest:
.assert * = $0ECC7C, error, "CODE_0ECC34: the hand-over moved"
  sty $0F46
  rts

.segment "SCCF9"
.org $0ECCF9
;@ body CODE_0ECCF9 M0X1 handover=CD10
CODE_0ECCF9:
  ldy $7902,x
  beq ccf9_idle
  jsl $03A2C7
  bcc $0ECD10
  stz $7220,x
  stz $7540,x
  stz $7222,x
  stz $7542,x
.assert * = $0ECD10, error, "CODE_0ECCF9: the hand-over moved"
  rol a
  sta $0F48
  rts
ccf9_idle:
  jsl $03A2C7
  bcc @done
  pla
  jml $03A31E
@done:
  rts

; ==== The frog pirate ====
.segment "SE023"
.org $0EE023
; A state past the table's 21 entries ($95-$FF) has the interpreter make the
; call through the word the ROM holds after the table.
;@ body main_frog_pirate M0X1
;@ table frog_states 21 guard
main_frog_pirate:
  jsr $E112
  ldy $79D6,x
  cpy #$0D
  bpl frog_upper
  lda $7900,x
  bne @moving
  jsr $E1B3
  jsl $03AF23
  bra @common
@moving:
  lda $61B0
  ora $0B55
  ora $0398
  beq @common
  jsl $03B69D
  jsl $03B716
@common:
  jsr $E1D9
  jsr $E231
  txy
  lda $76,x
  asl a
  tax
.assert * = $0EE059, error, "main_frog_pirate: the first state call moved"
  jsr (frog_states & $FFFF,x)
  lda $61B0
  ora $0B55
  ora $0398
  bne @frozen
  jsr $E2C6
  jsr $E4DD
@frozen:
.assert * = $0EE06D, error, "main_frog_pirate: the first frame call moved"
  jsr $E519
  lda #$0000
  sta $7540,x
  lda $7860,x
  lsr a
  bcc @done
  lda #$0040
  sta $7540,x
  lda $7220,x
  clc
  adc #$0010
  cmp #$0020
  bcs @done
  stz $7220,x
  stz $7540,x
@done:
  rtl
frog_upper:
  cpy #$15
  bpl @third
  lda $7900,x
  beq @run
  lda $61B0
  ora $0B55
  ora $0398
  beq @run
  jsl $03B69D
  jsl $03B716
@run:
  txy
  lda $76,x
  asl a
  tax
.assert * = $0EE0B6, error, "main_frog_pirate: the second state call moved"
  jsr (frog_states & $FFFF,x)
  jsr $EDF2
  jsr $E519
  lda $60BE
  cmp #$0166
  bne @done
  lda $7A96,x
  bne @done
  lda #$000C
  sta $6124
@done:
  rtl
@third:
  jsl $03AF23
  jsr $E1D9
.assert * = $0EE0DA, error, "main_frog_pirate: the third frame call moved"
  jsr $E519
  rtl
frog_states:
  .word $E540, $E65A, $E699, $E774, $E7B1, $E871, $E8A6, $E699, $E91F, $E986, $E9A7
  .word $E9DB, $EA0B, $EA97, $E699, $EAEB, $E774, $E7B1, $EB90, $EBAC, $EC2C

; ---- stand-ins of the interpreted routines and state handlers ----
.macro STAND addr, id
.segment .sprintf("S%04X", addr)
.org $0E0000 | addr
  lda #id
  jsr .loword(log0E)
  rts
.endmacro
.macro HANDLER addr
.segment .sprintf("S%04X", addr)
.org $0E0000 | addr
  lda #($8000 | addr)
  jsr .loword(log0E)
  tyx
  rts
.endmacro
STAND $E112, $0001
STAND $E1B3, $0002
STAND $E1D9, $0003
STAND $E231, $0004
STAND $E2C6, $0005
STAND $E4DD, $0006

.segment "SE519"
.org $0EE519
;@ body CODE_0EE519 M0X1
CODE_0EE519:
  sep #$20
.a8
  lda #$00
  ldy $78,x
  beq @base
  lda $F2E0,y
@base:
  ldy $7402,x
  clc
  adc $EEB7,y
  clc
  adc $F787,y
  asl a
  asl a
  asl a
  sta $7041,x
  rep #$20
.a16
  rts

HANDLER $E540
HANDLER $E65A
HANDLER $E699
HANDLER $E774
HANDLER $E7B1
HANDLER $E871
HANDLER $E8A6
HANDLER $E91F
HANDLER $E986
HANDLER $E9A7
HANDLER $E9DB
HANDLER $EA0B
HANDLER $EA97
HANDLER $EAEB
HANDLER $EB90
HANDLER $EBAC
HANDLER $EC2C

.segment "SEDF2"
.org $0EEDF2
;@ body CODE_0EEDF2 M0X1
CODE_0EEDF2:
  ldy $7901,x
  beq @done
  sep #$20
.a8
  lda $7900,x
  sec
  sbc $79,x
  beq @same
  tay
  lda $79,x
  sta $7900,x
  tya
@same:
  clc
  adc $7901,x
  sta $7901,x
  bmi @held
  stz $7901,x
@held:
  rep #$20
.a16
  lda $7901,x
  and #$00FF
  cmp #$0080
  bcc @right
  ora #$FF00
@right:
  clc
  adc $70E2,x
  sta $608C
@done:
  rts

; ==== Facing and hand-off routines ====
.segment "SEE6C"
.org $0EEE6C
;@ body CODE_0EEE6C M0X1
CODE_0EEE6C:
  lda $611C
  ldy $61B3
  bmi @target
  ldy $7902,x
  bne @target
  lda $7CD6
@target:
  ldy #$00
  cmp $7CD6,x
  bmi @store
  ldy #$02
@store:
  tya
  sta $7400,x
  rts

; synthetic frame tables: bytes of the base term, the two frame terms
.segment "TEEB7"
.org $0EEEB7
.repeat 256, i
  .byte (i * 3 + 1) & $FF
.endrepeat
.segment "TF2E0"
.org $0EF2E0
.repeat 256, i
  .byte (i * 5 + 2) & $FF
.endrepeat
.segment "TF787"
.org $0EF787
.repeat 256, i
  .byte (i * 7 + 3) & $FF
.endrepeat

; the call log: appends A (a word) at $0E00 + the count byte $0EFF; keeps X, Y
.segment "SF000"
.org $0EF000
log0E:
  phx
  ldx $0EFF
  sta $0E00,x
  inx
  inx
  stx $0EFF
  plx
  rts

.segment "SF97B"
.org $0EF97B
;@ body CODE_0EF97B M0X1 tail=F9C6
CODE_0EF97B:
  lda $7CD6,x
  sta $00
  lda $7CD8,x
  sta $02
  lda #$01E6
  jsl $03B56E
  bra $0EF9C6
.segment "SF9C6"
.org $0EF9C6
  lda #$0010
  jsr .loword(log0E)
  rts

.segment "SFA93"
.org $0EFA93
;@ body CODE_0EFA93 M0X1 handover=FAAB,FAEB
CODE_0EFA93:
  ldy $7D36,x
  bpl $0EFAF5
  lda $7C18,x
  sec
  sbc $7BB8,x
  sec
  sbc $6122
  cmp #$FFF8
  bcc $0EFAEB
  ldy $60AB
.assert * = $0EFAAB, error, "CODE_0EFA93: the hand-over moved"
  sty $0F4A
  rts
.segment "SFAEB"
.org $0EFAEB
  sta $0F4C
  rts
.segment "SFAF5"
.org $0EFAF5
  rts

.segment "SFF63"
.org $0EFF63
;@ body CODE_0EFF63 M0X1
CODE_0EFF63:
  phx
  rep #$10
.i16
  lda $02
  and #$FF00
  lsr a
  lsr a
  lsr a
  lsr a
  sta $04
  lda $00
  and #$FF00
  xba
  ora $04
  tax
  lda $6CAA,x
  sep #$10
.i8
  plx
  tay
  rtl

; A caller of ours for the routine that can end its caller's frame: clears
; $0F6A when it resumes.
.segment "OUTER"
.org $0EFF00
outer_0ECCF9:
  jsr $CCF9
  stz $0F6A
  rtl

;@ row 0EC5BA entry=CODE_0EC5BA
;@ row 0ECB73 entry=CODE_0ECB73

; ==== Stand-ins of the bank-03 routines without a body here ====
; Carries from the bits of $0F5A (bit 0 $03:A2C7, 2 $03:AD74, 3
; spawn_sprite_active finds the slot in $0F5C); the rest log their calls.
.segment "BA2C7"
.org $03A2C7
  lda $0F5A
  lsr a
  rtl
.segment "BA364"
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
.segment "BA4A2"
.org $03A4A2
  lda #$0020
  jsr .loword(log03)
  rtl
.segment "BAD74"
.org $03AD74
  lda $0F5A
  lsr a
  lsr a
  lsr a
  rtl
.segment "BAF23"
.org $03AF23
  lda #$0007
  jsr .loword(log03)
  rtl
.segment "BB22F"
.org $03B22F
  php
  rep #$20
  tya
  and #$00FF
  ora #$2200
  jsr .loword(log03)
  plp
  rtl
.segment "BB56E"
.org $03B56E
  jsr .loword(log03)
  rtl
.segment "BB69D"
.org $03B69D
  lda #$0008
  jsr .loword(log03)
  rtl
.segment "BB716"
.org $03B716
  lda #$0009
  jsr .loword(log03)
  rtl
.segment "BF000"
.org $03F000
log03:
  phx
  ldx $0EFF
  sta $0E00,x
  inx
  inx
  stx $0EFF
  plx
  rts
; GSU program of ours at $0B:9567 (the console mirrors bank $0B here): STOP, NOP.
.segment "G9567"
.org $039567
  .byte $00, $01
