; Bank-11 routines at their ROM addresses in a Super FX LoROM image, for the
; native-against-interpreter comparison of the translated bodies: the panel
; screen (phases, figures, object motion, the step sequencer, list pooling,
; the panel row and its cursor), the button-sequence challenge, the HDMA
; highlight window, riding, the gauge strip and the small sprite steps.
; ROM tables are synthetic; the phase and step handlers the jump tables
; name, the routines at $11:91C4, $11:A041 and $11:A051, random_number_gen
; ($00:8408) and the spawner entry CODE_03A34E ($03:A34E) are stand-ins of
; ours. No other bank is linked: calls into banks 00 and 03 go through the
; interpreter.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK11 PANEL", $20, $14, $07, $00

; Code and tables sit at their ROM addresses: SEG_AT notes where a segment
; starts, PAD_TO fills up to the next fixed address.
.macro SEG_AT addr
  seg_addr .set addr
.ident(.sprintf("seg_%06X", addr)):
.endmacro
.macro PAD_TO addr
  .assert seg_addr + (* - .ident(.sprintf("seg_%06X", seg_addr))) <= addr, error, "code runs into a fixed address"
  .out .sprintf("pad %X: %d", addr, addr - seg_addr - (* - .ident(.sprintf("seg_%06X", seg_addr))))
  .res addr - seg_addr - (* - .ident(.sprintf("seg_%06X", seg_addr))), $EA
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
@loop:
  bra @loop
.segment "VECTORS"
  .word 0, 0, .loword(EmptyVector), .loword(EmptyVector), .loword(EmptyVector), .loword(EmptyVector), 0, .loword(EmptyVector)
  .word 0, 0, .loword(EmptyVector), 0, .loword(EmptyVector), .loword(EmptyVector), .loword(Reset), .loword(EmptyVector)

; ---- Bank-00 and bank-03 routines the bodies call ----

.include "bank00/sound_queue.inc"

; random_number_gen ($00:8408): the beam's counters added to $7970 (stand-in).
.segment "S8408"
random_number_gen:
  php
  sep #$20
  lda $2137
  lda $213F
  rep #$20
  lda $213C
  clc
  adc $7970
  sta $7970
  plp
  rtl
.a8

; CODE_03A34E ($03:A34E): takes the first free sprite slot from Y down to
; $18 for the ID in A (stand-in).
.segment "SA34E"
.a16
.i8
CODE_03A34E:
  pha
@scan:
  lda $6F00,y
  beq @found
  dey
  dey
  dey
  dey
  cpy #$18
  bcs @scan
  pla
  clc
  rtl
@found:
  lda #$0002
  sta $6F00,y
  pla
  sta $7360,y
  sec
  rtl

; ---- Rows the interpreter runs ----
;@ row 118000
;@ row 1181D9
;@ row 118216
;@ row 11825E
;@ row 1187FD
;@ row 1188FB
;@ row 118C58
;@ row 118D73
;@ row 118D8D
;@ row 118DA9
;@ row 11912F
;@ row 119134
;@ row 119169
;@ row 1191C4
;@ row 119E88
;@ row 119F40
;@ row 11A008
;@ row 11A041
;@ row 11A051
;@ row 11A2A2
;@ row 11A2A5
;@ row 11A2E1
;@ row 11A30D
;@ row 11A3A2
;@ row 11A4A3
;@ row 11A665
;@ row 11A6A4
;@ row 11A6F0
;@ row 11A741
;@ row 11A7AD
;@ row 11A89B
;@ row 11A96A
;@ row 11AA00
;@ row 11AA54
;@ row 11AA97
;@ row 11ABB2
;@ row 11ACD0
;@ row 11AD2A
;@ row 11AD60
;@ row 11AE1A
;@ row 11AEC4
;@ row 11AEDC
;@ row 11B0BC
;@ row 11B85C
;@ row 11BB8D
;@ row 11C267
;@ row 11C2CF
;@ row 11C5FA
;@ row 11C91A
;@ row 11EA8D
; Entered with a 16-bit accumulator, for which no body exists: the entry
; functions run them in the interpreter. $11:FB88 holds data.
;@ row CODE_11A2CC entry=CODE_11A2CC
;@ row 11A5A7 entry=bank_11_A5A7
;@ row 11AA47 entry=CODE_11AA47
;@ row 11B570 entry=CODE_11B570
;@ row 11FB88 data entry=bank_11_FB88

; ==== Width switch ====
.segment "S80E5"
SEG_AT $1180E5
.a8
.i8
;@ body bank_11_80E5 M1X1
bank_11_80E5:
  sep #$30
  rts

; ==== Panel screen: phase dispatch and the timer phase ====
.segment "S82BB"
SEG_AT $1182BB
.a8
.i8
; Phase 0's handler is the timer phase below; the other phases' handlers
; are run by the interpreter at the jump.
;@ body CODE_1182BB M1X1
;@ jump CODE_1182BB_jump bank_11_82D3 at=M1X1
CODE_1182BB:
  lda $797C
  asl a
  tay
  lda $82CD,y
  sta $00
  lda $82CE,y
  sta $01
CODE_1182BB_jump:
  jmp ($0000)
; The phase handlers (entries 1 and 2 are stand-ins of ours).
  .word .loword(bank_11_82D3), .loword(phase1_handler), .loword(phase2_handler)

;@ body bank_11_82D3 M1X1
bank_11_82D3:
  rep #$30
  lda $30
  and #$0003
  bne @running
  ; One slow step: the figure's colour from the level, the level up.
  lda $1164
  and #$01F0
  asl a
  asl a
  asl a
  asl a
  asl a
  asl a
  ora #$001F
  sta f:$70218A
  inc $1164
  lda $1164
  cmp #$01FF
  bcc @running
  ; The end of the timer phase.
  lda #$0002
  sta $797C
  lda $7978
  beq @fresh
  lda #$0004
  sta $797A
  lda #$0003
  sta $7978
  bra @reset
@fresh:
  lda #$0003
  sta $797A
  lda #$0004
  sta $7978
  lda #$00C0
  sta $79D8
  stz $79D6
  sep #$20
  lda #$FE
  sta $1107
  stz $1106
  stz $1126
  lda #$08
  sta $7222
  stz $1136
  rep #$20
@reset:
  lda #$01FF
  sta $1164
  stz $114A
  stz $115A
  stz $116A
  stz $1168
@running:
  lda $1168
  beq @closing
  ; The countdown runs: the range opens, the figure sinks on slow steps.
  dec $1168
  lda $1100
  sec
  sbc #$0003
  sta $1100
  lda $10FE
  clc
  adc #$0003
  cmp #$01FF
  bcc @high
  lda #$01FF
@high:
  sta $10FE
  lda $30
  and #$0003
  bne @draw
  inc $7186
  bra @draw
@closing:
  ; The range closes on the level, the figure rises to y $90.
  lda $1100
  clc
  adc #$0003
  cmp $1164
  bcc @low
  lda $1164
@low:
  sta $1100
  lda $10FE
  sec
  sbc #$0003
  cmp $1164
  bcs @top
  lda $1164
@top:
  sta $10FE
  lda $7186
  dec a
  cmp #$0090
  bcs @rise
  lda #$0090
@rise:
  sta $7186
@draw:
  jsr .loword(CODE_1183D6)
  sep #$30
  rts

PAD_TO $1183D6
; ==== Figure drawers ====
; The 4x4 grid of large sprites at object 2.
;@ body CODE_1183D6 M1X1 M0X0 exit=M1X1
CODE_1183D6:
  rep #$30
  ldy $6092
  ldx #$0000
  stz $02
  stz $00
@cell:
  lda $70E6
  clc
  adc $00
  sta $6000,y
  lda $7186
  clc
  adc $02
  sta $6002,y
  lda $8433,x
  and #$00FF
  ora #$2900
  sta $6004,y
  lda #$0002
  sta $6006,y
  tya
  clc
  adc #$0008
  tay
  inx
  inc $04
  inc $04
  lda $00
  clc
  adc #$0010
  sta $00
  cmp #$0040
  bcc @cell
  stz $00
  lda $02
  clc
  adc #$0010
  sta $02
  cmp #$0040
  bcc @cell
  sty $6092
  sep #$30
  rts
.assert * <= $118433, error, "CODE_1183D6 runs into its tile table"
PAD_TO $118433
; The grid's tile numbers.
  .byte $80, $82, $84, $86, $A0, $A2, $A4, $A6, $C0, $C2, $C4, $C6, $E0, $E2, $E4, $E6

; The phase handlers of phases 1 and 2 (stand-ins of ours).
.segment "S8600"
SEG_AT $118600
.a8
.i8
phase1_handler:
  lda #$01
  sta $1F22
  rts
phase2_handler:
  lda #$02
  sta $1F22
  rts

; A run of sprites with signed byte offsets from object 2.
.segment "S8682"
SEG_AT $118682
.a8
.i8
;@ body CODE_118682 M1X1
CODE_118682:
  rep #$30
  ldy $6092
@entry:
  lda $873B,x
  clc
  adc #$0020
  and #$00FF
  eor #$0080
  sec
  sbc #$0080
  clc
  adc $70E6
  sta $6000,y
  lda $86DA,x
  clc
  adc #$0020
  and #$00FF
  eor #$0080
  sec
  sbc #$0080
  clc
  adc $7186
  sta $6002,y
  lda $879B,x
  and #$FF00
  ora $0C
  sta $6004,y
  lda $0A
  sta $6006,y
  inx
  tya
  clc
  adc #$0008
  tay
  dec $00
  bne @entry
  sty $6092
  sep #$30
  rts
.assert * <= $1186DA, error, "CODE_118682 runs into its tables"
PAD_TO $1186DA
; y offsets, x offsets and attribute bytes of the runs (97 each), stored
; less $20.
.repeat 97, i
  .byte (i * 29 + 11) & $FF
.endrepeat
  .byte $E0, $5F, $60, $DF
.repeat 93, i
  .byte (i * 53 + 7) & $FF
.endrepeat
.repeat 97, i
  .byte (i * 17 + $21) & $FF
.endrepeat

; Five sprites at object 1, four frames, one step every 17 calls.
.segment "S8819"
SEG_AT $118819
.a8
.i8
;@ body CODE_118819 M1X1
CODE_118819:
  lda $1146
  bne @tick
  inc $1156
  lda $1156
  cmp #$04
  bcc @frame
  stz $1156
@frame:
  lda #$11
@tick:
  dec a
  sta $1146
  rep #$30
  lda $1156
  asl a
  asl a
  clc
  adc $1156
  asl a
  tax
  ldy $6092
  lda #$0005
  sta $00
@entry:
  lda $70E4
  clc
  adc $88AB,x
  sta $6000,y
  lda $7184
  clc
  adc $88D3,x
  sta $6002,y
  lda $8883,x
  sta $6004,y
  and #$FF00
  eor #$3100
  beq @size
  lda #$0002
@size:
  sta $6006,y
  inx
  inx
  tya
  clc
  adc #$0008
  tay
  dec $00
  bne @entry
  sty $6092
  sep #$30
  rts
.assert * <= $118883, error, "CODE_118819 runs into its tables"
PAD_TO $118883
; Tile and attribute words, x offsets and y offsets, 4 frames of 5.
  .word $3140, $3042, $3244, $3146, $3048
  .word $324A, $314C, $304E, $3250, $3152
  .word $3054, $3256, $3158, $305A, $325C
  .word $315E, $3060, $3262, $3164, $3066
  .word $0000, $0010, $FFF8, $0008, $0018
  .word $FFF0, $0004, $000C, $0014, $FFFC
  .word $0002, $0012, $FFFA, $000A, $001A
  .word $FFF2, $0006, $000E, $0016, $FFFE
  .word $FFE0, $FFE0, $FFF0, $FFF0, $0000
  .word $FFE2, $FFE4, $FFF2, $FFF4, $0002
  .word $FFE1, $FFE3, $FFF1, $FFF3, $0001
  .word $FFE8, $FFE8, $FFF8, $FFF8, $0008

; ==== Entry list pooling and the pose cycle ====
.segment "S8D1F"
SEG_AT $118D1F
.a8
.i8
; Entries 2 to n back to 8, half their excess onto entry 0.
;@ body bank_11_8D1F M1X1
bank_11_8D1F:
  lda $1170
  asl a
  tay
  stz $00
@entry:
  lda $1172,y
  sec
  sbc #$08
  clc
  adc $00
  sta $00
  lda #$08
  sta $1172,y
  dey
  dey
  cpy #$02
  bne @entry
  lda $00
  lsr a
  clc
  adc $1172
  sta $1172
  inc a
  sta $1174
  rts

; Entries 0 to n - 1 back to 8, their excess onto entry n.
;@ body bank_11_8D4B M1X1
bank_11_8D4B:
  lda $1170
  dec a
  asl a
  tay
  phy
  stz $00
@entry:
  lda $1172,y
  sec
  sbc #$08
  clc
  adc $00
  sta $00
  lda #$08
  sta $1172,y
  dey
  dey
  bpl @entry
  ply
  lda $1174,y
  clc
  adc $00
  sta $1174,y
  rts
.assert * <= $118DBB, error, "bank_11_8D4B runs into the frame handler"
PAD_TO $118DBB

; The button-sequence screen's frame: the challenge, then the pose cycle.
;@ body bank_11_8DBB M1X1
bank_11_8DBB:
  jsr .loword(CODE_119845)
  ldx $1154
  lda $1144
  beq @next
  dec $1144
  bra @frame
@next:
  inx
  cpx #$04
  bcc @phase
  ldx #$00
@phase:
  stx $1154
  lda $8DE6,x
  sta $1144
@frame:
  lda $8DE2,x
  sta $60BE
  rts
; The pose phases' frames and durations.
  .byte $20, $21, $22, $23
  .byte $03, $00, $05, $02

; Object 0 falls with gravity $20 up to 4 pixels a call and lands on y $B0.
;@ body bank_11_8DEA M1X1
bank_11_8DEA:
  lda #$20
  sta $00
  lda #$04
  sta $02
  ldx #$00
  txa
  jsr .loword(CODE_119073)
  lda $7182
  cmp #$B0
  bcc @pose
  lda #$B0
  sta $7182
  stz $7978
  stz $1154
  stz $1144
@pose:
  lda $1105
  bmi @rising
  lda #$07
  bra @store
@rising:
  lda #$06
@store:
  sta $60BE
  rts
.assert * <= $118F1F, error, "bank_11_8DEA runs into CODE_118F1F"

; ==== Four small sprites at object 4; the timed step sequencer ====
.segment "S8F1F"
SEG_AT $118F1F
.a8
.i8
;@ body CODE_118F1F M1X1
CODE_118F1F:
  lda $114C
  bne @tick
  inc $115C
  lda $115C
  cmp #$06
  bne @frame
  stz $115C
@frame:
  lda #$04
@tick:
  dec a
  sta $114C
  lda $115C
  asl a
  asl a
  asl a
  rep #$30
  and #$00FF
  tax
  lda #$0004
  sta $00
  ldy $6092
@entry:
  lda $70EA
  clc
  adc $8F7E,x
  sta $6000,y
  lda $718A
  clc
  adc #$FFE0
  sta $6002,y
  lda $8FAE,x
  sta $6004,y
  lda #$0000
  sta $6006,y
  inx
  inx
  tya
  clc
  adc #$0008
  tay
  dec $00
  bne @entry
  sty $6092
  sep #$30
  rts
.assert * <= $118F7E, error, "CODE_118F1F runs into its tables"
PAD_TO $118F7E
; x offsets and tile words, 6 frames of 4.
.repeat 24, i
  .word (i * 8 - 12) & $FFFF
.endrepeat
.repeat 24, i
  .word $2280 + i * 2
.endrepeat

; One call counted in the current step; the step's handler runs (step 0's
; is below; the others are run by the interpreter at the jump).
;@ body CODE_118FDE M1X1
;@ jump CODE_118FDE_jump bank_11_9014 at=M1X1
CODE_118FDE:
  ldy $116A
  inc $1168
  lda $1168
  cmp $9055,y
  bcc @run
  stz $1168
  inc $116A
@run:
  tya
  asl a
  tay
  lda $9002,y
  sta $00
  lda $9003,y
  sta $01
CODE_118FDE_jump:
  jmp ($0000)
; The steps' handlers (steps 1 on: stand-ins of ours).
  .word .loword(bank_11_9014), .loword(step_odd), .loword(step_even), .loword(step_odd), .loword(step_even)
  .word .loword(step_odd), .loword(step_even), .loword(step_odd), .loword(step_even)

; Step 0: the range opens by the step's amount.
;@ body bank_11_9014 M1X1
bank_11_9014:
  rep #$20
  lda $1100
  sec
  sbc $905F,y
  sta $1100
  lda $10FE
  clc
  adc $905F,y
  cmp #$01FF
  bcc @high
  lda #$01FF
@high:
  sta $10FE
  sep #$20
  rts
step_odd:
  lda #$01
  sta $1F20
  rts
step_even:
  lda #$02
  sta $1F20
  rts
.assert * <= $119055, error, "the step handlers run into the durations"
PAD_TO $119055
; The steps' durations (calls) and the amounts step 0 opens the range by.
  .byte $03, $00, $01, $02, $05, $01, $00, $04, $02, $01
  .word $0020, $0003, $0011, $0100, $0007, $0002, $0040, $0009, $0005, $0001

; ==== Object motion ====
; Vertical: position by the y speed, then gravity, the limit and the
; optional upward step.
;@ body CODE_119073 M1X1
CODE_119073:
  pha
  ldy #$00
  lda $1105,x
  bpl @sign
  dey
@sign:
  sty $07
  lda $1124,x
  clc
  adc $1104,x
  sta $1124,x
  lda $7182,x
  adc $1105,x
  sta $7182,x
  lda $7183,x
  adc $07
  sta $7183,x
  lda $1104,x
  clc
  adc $00
  sta $1104,x
  lda $1105,x
  adc #$00
  sta $1105,x
  cmp $02
  bmi @rise
  lda $1104,x
  bpl @rise
  lda $02
  sta $1105,x
  stz $1104,x
@rise:
  pla
  beq @done
  lda $02
  eor #$FF
  inc a
  sta $07
  lda $1104,x
  sec
  sbc $01
  sta $1104,x
  lda $1105,x
  sbc #$00
  sta $1105,x
  cmp $07
  bpl @done
  lda $1104,x
  bmi @done
  lda $07
  sta $1105,x
  lda #$FF
  sta $1104,x
@done:
  rts
.assert * <= $1190EB, error, "CODE_119073 runs into CODE_1190EB"
PAD_TO $1190EB

; Horizontal: the signed 4.4 x speed added to the sub-pixel and x.
;@ body CODE_1190EB M1X1
CODE_1190EB:
  lda $7220,x
  asl a
  asl a
  asl a
  asl a
  sta $01
  lda $7220,x
  lsr a
  lsr a
  lsr a
  lsr a
  cmp #$08
  bcc @whole
  ora #$F0
@whole:
  sta $00
  ldy #$00
  lda $00
  bpl @sign
  dey
@sign:
  sty $02
  lda $1134,x
  clc
  adc $01
  sta $1134,x
  php
  lda $70E2,x
  adc $00
  sta $70E2,x
  lda $70E3,x
  adc $02
  sta $70E3,x
  plp
  lda $00
  adc #$00
  rts
.assert * <= $11912F, error, "CODE_1190EB runs into the next routine"

; The far entry of the routine at $11:91C4, with the data bank $11.
.segment "S91B8"
SEG_AT $1191B8
.a8
.i8
;@ body CODE_1191B8 M1X1
CODE_1191B8:
  phb
  sep #$20
  lda #$11
  pha
  plb
  jsr .loword(routine_91C4)
  plb
  rtl
; $11:91C4 (stand-in of ours).
routine_91C4:
  lda #$5A
  sta $1F10
  rts

; ==== List copiers ====
.segment "S9305"
SEG_AT $119305
.a8
.i8
;@ body CODE_119305 M1X1
CODE_119305:
  rep #$30
  lda $10F2
  beq @list
  lda #$0003
@list:
  clc
  adc $10E6
  asl a
  tax
  lda $9336,x
  tay
  lda f:$7E4000
  tax
@copy:
  lda $9340,y
  sta f:$7E4002,x
  inx
  inx
  iny
  iny
  inc a
  bne @copy
  dex
  dex
  txa
  sta f:$7E4000
  sep #$30
  rts
.assert * = $119336, error, "CODE_119305's tables moved"
  .word $0000, $0008, $0010, $0018, $0020
  .word $3000, $0001, $2401, $FFFF
  .word $3020, $0003, $2402, $2403, $FFFF
  .word $3040, $4005, $2404, $FFFF
  .word $3060, $0001, $2405, $FFFF
  .word $FFFF

.segment "S942C"
SEG_AT $11942C
.a8
.i8
;@ body CODE_11942C M1X1
CODE_11942C:
  lda $1170
  sec
  sbc #$03
  asl a
  rep #$30
  tax
  lda $9457,x
  tay
  lda f:$7E4000
  tax
@copy:
  lda $945D,y
  sta f:$7E4002,x
  inx
  inx
  iny
  iny
  inc a
  bne @copy
  dex
  dex
  txa
  sta f:$7E4000
  sep #$30
  rts
.assert * = $119457, error, "CODE_11942C's tables moved"
  .word $0000, $000A, $0014
  .word $6888, $0003, $3D01, $3D02, $FFFF
  .word $6886, $4009, $3D03, $FFFF, $FFFF
  .word $6884, $0001, $3D04, $FFFF, $FFFF

; ==== Button-sequence challenge, panel row and cursor ====
.segment "S95A7"
SEG_AT $1195A7
.a8
.i8
; A new sequence: budget, bar and position reset, the full bar queued, the
; entries drawn from the last to the first, no two neighbours alike.
;@ body CODE_1195A7 M1X1
CODE_1195A7:
  rep #$20
  lda $118C
  sta $116C
  stz $1190
  lda #$0048
  sta $1192
  stz $116E
  jsr .loword(CODE_119BF4)
  rep #$20
  lda $1170
  asl a
  tax
@pick:
  jsl random_number_gen
  lda $7970
  and #$000E
  tay
  lda $96B7,y
  cmp $1174,x
  beq @pick
  sta $1172,x
  lda $96C7,y
  sta $117E,x
  dex
  dex
  bpl @pick
  sep #$20
  rts
.assert * = $1195E8, error, "CODE_1195A7 moved"

; Writes one panel's three records: addresses a, a + $20, a + $40 from A,
; control $0005, and the nine words (WORD k gives word k).
.macro PANEL_RECORDS word
  sta f:$7E4002,x
  adc #$0020
  sta f:$7E400C,x
  adc #$0020
  sta f:$7E4016,x
  lda #$0005
  sta f:$7E4004,x
  sta f:$7E400E,x
  sta f:$7E4018,x
  word 0
  sta f:$7E4006,x
  word 1
  sta f:$7E4008,x
  word 2
  sta f:$7E400A,x
  word 3
  sta f:$7E4010,x
  word 4
  sta f:$7E4012,x
  word 5
  sta f:$7E4014,x
  word 6
  sta f:$7E401A,x
  word 7
  sta f:$7E401C,x
  word 8
  sta f:$7E401E,x
.endmacro
; The row's fill record over the middle row; leaves X past it.
.macro ROW_FILL
  ldx $1170
  lda $9767,x
  and #$00FF
  sta $0A
  lda f:$7E4000
  tax
  lda $0A
  clc
  adc #$68A4
  sta f:$7E4002,x
  lda $1170
  asl a
  asl a
  asl a
  ora #$4005
  sta f:$7E4004,x
  lda #$31DF
  sta f:$7E4006,x
  txa
  clc
  adc #$0006
  tax
.endmacro
; The end marker at X and the queue's end offset.
.macro ROW_END
  lda #$FFFF
  sta f:$7E4002,x
  txa
  sta f:$7E4000
  sep #$30
  rts
.endmacro
.macro OWN_WORD k
  lda $96D7 + 2 * k,y
.endmacro
.macro COMMON_WORD k
  lda $9833 + 2 * k
.endmacro
.macro LIT_OWN_WORD k
  lda $96D7 + 2 * k,y
  and #$E3FF
  ora #$1800
.endmacro
.macro LIT_COMMON_WORD k
  lda $9833 + 2 * k
  and #$E3FF
  ora #$1800
.endmacro

; The row of panels, each with its own picture.
;@ body CODE_1195E8 M1X1
CODE_1195E8:
  rep #$30
  ROW_FILL
  ldy #$0000
@panel:
  tya
  asl a
  clc
  adc $0A
  adc #$6884
  phy
  pha
  lda $117E,y
  tay
  pla
  PANEL_RECORDS OWN_WORD
  ply
  txa
  clc
  adc #$001E
  tax
  tya
  lsr a
  cmp $1170
  beq @end
  iny
  iny
  jmp .loword(@panel)
@end:
  ROW_END
.assert * <= $1196B7, error, "CODE_1195E8 runs into its tables"
PAD_TO $1196B7
; The eight button words and their display words (picture offsets).
  .word $8000, $4000, $0080, $0040, $0800, $0400, $0200, $0100
  .word 0, 18, 36, 54, 72, 90, 108, 126
; Eight pictures of nine tile words.
.repeat 72, i
  .word $2000 | ((i / 9) << 10) | ((i .mod 9) = 4) * $4000 | (i * 3 + 1)
.endrepeat
; The row's column offset by the last index.
  .byte $00, $00, $00, $06, $04, $02

; The row of panels, all with the common picture.
;@ body CODE_11976D M1X1
CODE_11976D:
  rep #$30
  ROW_FILL
  ldy #$0000
@panel:
  tya
  asl a
  clc
  adc $0A
  adc #$6884
  PANEL_RECORDS COMMON_WORD
  txa
  clc
  adc #$001E
  tax
  tya
  lsr a
  cmp $1170
  beq @end
  iny
  iny
  bra @panel
@end:
  ROW_END
.assert * <= $119833, error, "CODE_11976D runs into the common picture"
PAD_TO $119833
  .word $3C40, $3C41, $3C42, $7C43, $3C44, $7C45, $BC46, $3C47, $FC48

; The challenge's frame: pause, budget, bar, marker, pad test.
;@ body CODE_119845 M1X1
CODE_119845:
  lda $118A
  beq @entering
  dec $118A
  bne @paused
  stz $116E
  jsr .loword(CODE_1195E8)
@paused:
  jsr .loword(CODE_119B79)
  rts
@entering:
  jsr .loword(CODE_119B99)
  rep #$20
  dec $116C
  bne @live
@miss:
  lda #$0090
  jsl push_sound_queue
  lda #$0020
  sta $118A
  lda $118C
  sta $116C
  lda #$0048
  sta $1192
  lda #$0000
  sta $1190
  jsr .loword(CODE_119BF4)
  .a8
  bra @done
@live:
  .a16
  jsr .loword(CODE_119AC6)
  rep #$20
  lda $116E
  asl a
  tax
  lda $37
  beq @done
  cmp $1172,x
  bne @miss
  lda #$008F
  jsl push_sound_queue
  inc $116E
  lda $1170
  cmp $116E
  bcc @complete
  jsr .loword(CODE_119902)
  .a8
  bra @done
@complete:
  .a16
  lda #$0013
  jsl push_sound_queue
  lda #$0008
  jsl push_sound_queue
  lda #$0034
  jsl push_sound_queue
  sep #$20
  lda #$02
  sta $7978
  lda #$01
  sta $797C
  lda #$00
  sta $1144
  sta $1154
  lda #$FD
  sta $1105
  sta $1109
  stz $1104
  stz $1108
  stz $1124
  stz $1128
  lda #$10
  sta $7224
  stz $1138
  stz $1168
  stz $116A
  jsr .loword(CODE_11942C)
@done:
  sep #$20
  rts
.assert * = $119902, error, "CODE_119845 moved"

; The panel just answered, again in palette 6, with its own picture.
;@ body CODE_119902 M1X1 M0X1 exit=M1X1
CODE_119902:
  rep #$30
  lda $1170
  asl a
  sta $00
  asl a
  asl a
  adc $00
  adc $116E
  adc $116E
  sbc #$001F
  sta $00
  tax
  lda $99DA,x
  pha
  lda $116E
  asl a
  tay
  lda $117C,y
  tay
  lda f:$7E4000
  tax
  pla
  clc
  PANEL_RECORDS LIT_OWN_WORD
  lda #$FFFF
  sta f:$7E4020,x
  txa
  clc
  adc #$001E
  sta f:$7E4000
  sep #$30
  rts
.assert * <= $1199DA, error, "CODE_119902 runs into its address table"
PAD_TO $1199DA
; The top-left VRAM word of each panel, rows of five for 4, 5 and 6 panels.
.repeat 5, i
  .word $688A + 4 * i
.endrepeat
.repeat 5, i
  .word $6888 + 4 * i
.endrepeat
.repeat 5, i
  .word $6886 + 4 * i
.endrepeat

; The panel just answered, again in palette 6, with the common picture.
;@ body CODE_1199F8 M1X1
CODE_1199F8:
  rep #$30
  lda f:$7E4000
  tax
  lda $1170
  asl a
  sta $00
  asl a
  asl a
  adc $00
  adc $116E
  adc $116E
  sbc #$001F
  sta $00
  tay
  lda $99DA,y
  clc
  PANEL_RECORDS LIT_COMMON_WORD
  lda #$FFFF
  sta f:$7E4020,x
  txa
  clc
  adc #$001E
  sta f:$7E4000
  sep #$30
  rts
.assert * <= $119AC6, error, "CODE_1199F8 runs into CODE_119AC6"
PAD_TO $119AC6

; The cursor icon in its active look.
;@ body CODE_119AC6 M1X1 M0X1 exit=M1X1
CODE_119AC6:
  jsr .loword(CODE_119ACC)
  .a16
  .i16
  jmp .loword(cursor_tiles)

; The cursor's four entries placed over the panel to answer.
;@ body CODE_119ACC M1X1 M0X1 exit=M0X0
CODE_119ACC:
  rep #$30
  ldy $6092
  lda $1170
  sec
  sbc #$0003
  asl a
  tax
  lda $9B73,x
  sta $00
  lda $116E
  asl a
  asl a
  asl a
  asl a
  asl a
  clc
  adc $00
  sta $6000,y
  sta $6010,y
  clc
  adc #$0008
  sta $6008,y
  sta $6018,y
  lda $118A
  bne @upper
  lda $30
  and #$0010
  beq @upper
  lda #$0026
  bra @y
@upper:
  lda #$0024
@y:
  sta $6002,y
  sta $600A,y
  clc
  adc #$0008
  sta $6012,y
  sta $601A,y
  rts
; The active look's tiles, then the size words and the fill index.
cursor_tiles:
  lda #$0010
  sta $00
  lda $30
  and #$0010
  beq @tiles
  inc $00
@tiles:
  lda #$3300
  sta $6004,y
  ora $00
  sta $6014,y
  lda #$7300
  sta $600C,y
  ora $00
  sta $601C,y
cursor_sizes:
  lda #$0000
  sta $6006,y
  sta $600E,y
  sta $6016,y
  sta $601E,y
  tya
  clc
  adc #$0020
  sta $6092
  sep #$30
  rts
.assert * <= $119B73, error, "the cursor runs into its x table"
PAD_TO $119B73
; The cursor's x over panel 0 for 4, 5 and 6 panels.
  .word $0030, $0028, $0020

; The marker in its paused look.
;@ body CODE_119B79 M1X1
CODE_119B79:
  jsr .loword(CODE_119ACC)
  .a16
  .i16
  lda #$3901
  sta $6004,y
  ora #$4000
  sta $600C,y
  eor #$C000
  sta $6014,y
  ora #$4000
  sta $601C,y
  bra cursor_sizes
.assert * <= $119B99, error, "CODE_119B79 runs into CODE_119B99"
PAD_TO $119B99
.a8
.i8

; One step of the time bar when its accumulator has passed the period.
;@ body CODE_119B99 M1X1
CODE_119B99:
  inc $1191
  rep #$30
  lda $1190
  sec
  sbc $118E
  bmi @none
  sta $1190
  dec $1192
  lda f:$7E4000
  tax
  lda #$0047
  sec
  sbc $1192
  lsr a
  lsr a
  clc
  adc #$3547
  sta f:$7E4002,x
  lda #$0001
  sta f:$7E4004,x
  lda $1192
  and #$0003
  asl a
  tay
  lda $9BEC,y
  sta f:$7E4006,x
  lda #$FFFF
  sta f:$7E4008,x
  txa
  clc
  adc #$0006
  sta f:$7E4000
@none:
  sep #$30
  rts
.assert * = $119BEC, error, "CODE_119B99 moved"
; The bar's quarter-step tiles.
  .word $2D51, $2D52, $2D53, $2D54

; The full bar queued; the bar reset.
;@ body CODE_119BF4 M0X1 M1X1 exit=M1X1
CODE_119BF4:
  rep #$30
  lda f:$7E4000
  tax
  ldy #$0000
@copy:
  lda $9C1F,y
  sta f:$7E4002,x
  inx
  inx
  iny
  iny
  inc a
  bne @copy
  dex
  dex
  txa
  sta f:$7E4000
  lda #$0048
  sta $1192
  stz $1190
  sep #$30
  rts
.assert * = $119C1F, error, "CODE_119BF4 moved"
; The full bar: a fill of 18 words.
  .word $3547, $4023, $2D50, $FFFF

; ==== Highlight window on HDMA channel 3 ====
; The opening both windows share: the HDMA table copied, every line word
; emptied, channel 3 set up, the scene bytes but the last.
.macro WINDOW_OPENING
  ldx #$00
@table:
  lda $9CC4,x
  sta f:$7E5B18,x
  inx
  cmp #$00
  bne @table
  EMPTY_LINES
  sep #$20
  ldx #$2641
  stx $4330
  ldx #$5B18
  stx $4332
  lda #$7E
  sta $4334
  sta $4337
  lda #$30
  sta $0964
  sta $0965
  lda #$20
  sta $0966
  stz $0969
  stz $096A
  lda #$17
  sta $0967
  lda #$02
  sta $0968
  lda #$10
  sta $096B
.endmacro
.macro EMPTY_LINES
  rep #$30
  ldx #$007E
  lda #$00FF
@empty:
  sta f:$7E552C,x
  sta f:$7E55AC,x
  sta f:$7E562C,x
  sta f:$7E56AC,x
  dex
  dex
  bpl @empty
.endmacro

; The band of 36 lines for the sequence's length.
;@ body CODE_119C27 M1X1
CODE_119C27:
  WINDOW_OPENING
  lda #$72
  sta $096C
  rep #$20
  lda $1170
  sec
  sbc #$0003
  asl a
  tax
  lda $9CBE,x
  ldx #$0058
@band:
  sta f:$7E552C,x
  inx
  inx
  cpx #$00A0
  bne @band
  lda $094A
  ora #$0008
  sta $094A
  sep #$30
  rtl
.assert * <= $119CBE, error, "CODE_119C27 runs into its tables"
PAD_TO $119CBE
; The band's line word for 4, 5 and 6 entries, then the indirect HDMA
; table: two runs of 112 lines, a new line word each line.
  .word $B848, $C040, $C838
  .byte $F0, <$552C, >$552C, $F0, <$560C, >$560C, $00

; The window over the whole screen.
;@ body CODE_119CCB M1X1
CODE_119CCB:
  WINDOW_OPENING
  stz $096C
  rep #$20
  lda #$7F94
  sta $0948
  ldx #$01BE
  lda #$FF00
@full:
  sta f:$7E552C,x
  dex
  dex
  bpl @full
  lda #$0028
  sta $094A
  sep #$30
  rtl
.assert * <= $119D5A, error, "CODE_119CCB runs into CODE_119D5A"
PAD_TO $119D5A

; The window closed again.
;@ body CODE_119D5A M1X1
CODE_119D5A:
  EMPTY_LINES
  sep #$30
  lda $0966
  eor #$03
  sta $0966
  lda $0969
  eor #$10
  sta $0969
  lda $094A
  and #$F7
  sta $094A
  rtl
.assert * <= $119E88, error, "CODE_119D5A runs into the next routine"

; ==== Riding and the top edge ====
.segment "S9F13"
SEG_AT $119F13
.a8
.i8
; x kept to 48-192 while the player is more than 16 pixels above the top.
;@ body CODE_119F13 M1X1
CODE_119F13:
  rep #$20
  lda $6090
  bpl @done
  cmp #$FFF0
  bcs @done
  lda $608C
  cmp #$0030
  bcs @right
  lda #$0030
  stz $60A8
  bra @store
@right:
  cmp #$00C1
  bcc @store
  lda #$00C0
  stz $60A8
@store:
  sta $608C
@done:
  sep #$20
  rts
.assert * = $119F40, error, "CODE_119F13 moved"

.segment "S9F89"
SEG_AT $119F89
.a8
.i8
; The player put on a ridden sprite and carried by its last x movement.
;@ body CODE_119F89 M1X1
CODE_119F89:
  rep #$20
  lda $60AA
  bmi @done
  lda $60D4
  beq @shallow
  lda #$0008
  bra @reach
@shallow:
  lda #$0004
@reach:
  sta $00
  jsr .loword(CODE_119FD2)
  cpy #$00
  beq @done
  lda $7182,y
  sec
  sbc #$0020
  sta $6090
  lda $608C
  clc
  adc $72C0,y
  sta $608C
  lda #$0001
  sta $61B4
  lda #$0400
  sta $60AA
@done:
  sep #$20
  rts
.assert * <= $119FD2, error, "CODE_119F89 runs into CODE_119FD2"
PAD_TO $119FD2

; Both rideable sprites tested; the second test is the one below.
;@ body CODE_119FD2 M0X1
.a16
CODE_119FD2:
  ldy #$00
  ldx $1100
  jsr .loword(CODE_119FDD)
  ldx $1102
; The landing zone on top of the sprite at X: on a hit Y = X.
;@ body CODE_119FDD M0X1
CODE_119FDD:
  lda $70E2,x
  sec
  sbc #$000C
  cmp $608C
  bcs @miss
  clc
  adc #$0028
  cmp $608C
  bcc @miss
  lda $7182,x
  sec
  sbc #$0020
  cmp $6090
  bcs @miss
  clc
  adc $00
  cmp $6090
  bcc @miss
  txy
@miss:
  rts
.assert * = $11A008, error, "CODE_119FDD moved"

; $11:A041 and $11:A051 (stand-ins of ours).
.segment "SA041"
SEG_AT $11A041
.a8
.i8
routine_A041:
  lda #$41
  sta $1F30
  rts
PAD_TO $11A051
routine_A051:
  lda #$51
  sta $1F31
  rts

; ==== Ambient and sprite steps ====
; Ambient slot X moved 12 left and 32 up (the game enters it with 16-bit A).
.segment "SA2CC"
SEG_AT $11A2CC
.a16
.i8
CODE_11A2CC:
  lda $70A2,x
  sec
  sbc #$000C
  sta $70A2,x
  lda $7142,x
  sec
  sbc #$0020
  sta $7142,x
  rts

.segment "SA4F4"
SEG_AT $11A4F4
.a8
.i8
; Sprite X handed on, then the player carried by the sprite it names.
;@ body CODE_11A4F4 M1X1
CODE_11A4F4:
  lda $7A36,x
  bpl @carry
  jsr .loword(routine_A051)
  rts
@carry:
  jsr .loword(routine_A041)
  ldy $78,x
  beq @done
  lda $608C
  clc
  adc $72C0,y
  sta $608C
@done:
  rts

.segment "SA61A"
SEG_AT $11A61A
.a8
.i8
; The next ambient type; the first $022B also frees every ambient slot.
;@ body CODE_11A61A M1X1
CODE_11A61A:
  phy
  jsl random_number_gen
  ldy $1130
  bmi @keep
  sep #$20
  lda $10
  and #$1F
  cmp $A657,y
  bcs @keep
  rep #$20
  lda #$F0F0
  sta $1130
  ldy #$3C
@clear:
  lda #$0000
  sta $6EC0,y
  sta $7782,y
  dey
  dey
  dey
  dey
  bpl @clear
  lda #$022B
  bra @count
@keep:
  rep #$20
  lda #$022C
@count:
  inc $1130
  ply
  rts
.assert * = $11A657, error, "CODE_11A61A moved"
; The clear's thresholds.
  .byte 32, 0, 16, 8, 40, 1, 31, 12, 20, 4, 28, 2, 24, 6

.segment "SA94D"
SEG_AT $11A94D
.a8
.i8
; The player and sprite X put back at the saved places.
;@ body CODE_11A94D M1X1
CODE_11A94D:
  lda $1142
  sta $608C
  lda $1144
  sta $6090
  lda $113E
  sta $70E2,x
  lda $1140
  sta $7182,x
  rts

.segment "SB6DD"
SEG_AT $11B6DD
.a8
.i8
;@ body bank_11_B6DD M1X1
bank_11_B6DD:
  rts

.segment "SB726"
SEG_AT $11B726
; The gauge-out picks (by the outcome index).
  .word $1357, $2468

.segment "SB765"
SEG_AT $11B765
.a8
.i8
;@ body bank_11_B765 M1X1
bank_11_B765:
  rts

; ==== Two-gauge strip ====
.segment "SB8DE"
SEG_AT $11B8DE
  .word $0A0B, $0C0D
.a8
.i8
; One gauge's eight cells from offset X at CELLS (long), level LEVEL.
.macro GAUGE_CELLS cells, level
.local filled, rest, done
  ldy level
  lda #$0008
  sec
  sbc level
  sta $06
  cmp #$0008
  beq rest
filled:
  lda #$2948
  sta f:cells,x
  inx
  inx
  dey
  bne filled
  lda #$2949
  sta f:cells - 2,x
  lda $06
  beq done
rest:
  lda #$2946
  sta f:cells,x
  inx
  inx
  dec $06
  bne rest
done:
.endmacro

; The drain applied, both gauges queued, the outcome when one is empty.
;@ body CODE_11B8E2 M1X1
CODE_11B8E2:
  lda $03BC
  beq @queue
  asl a
  sta $04
  lda $1100
  sec
  sbc $04
  bpl @level
  lda #$00
@level:
  sta $1100
  stz $03BC
@queue:
  phb
  lda #$7E
  pha
  plb
  rep #$30
  ldx $4800
  lda #$3483
@header:
  sta a:$0000,x
  pha
  lda #$0180
  sta a:$0002,x
  lda #$0018
  sta a:$0004,x
  txa
  clc
  adc #$000C
  sta a:$0005,x
  lda #$107E
  sta a:$0007,x
  stz a:$0009,x
  txa
  clc
  adc #$001C
  sta a:$000A,x
  tax
  pla
  clc
  adc #$0012
  cmp #$34A7
  bne @header
  txa
  sta $4800
  plb
  sec
  sbc #$4802 + $38
  sta $04
  tax
  GAUGE_CELLS $7E480E, $1100
  ldx $04
  GAUGE_CELLS $7E482A, $1102
  ldy #$0002
  lda $1100
  beq @out
  lda $1102
  bne @end
  ldy #$0000
@out:
  tya
  lsr a
  sta $10E6
  lda $B726,y
  sta $4D
  lda $B8DE,y
  sta $10F8
  lda #$0200
  sta $10F0
  jsr .loword(CODE_11B9FC)
  .a16
  .i16
  lda #$0001
  sta $10E2
@end:
  sep #$30
  rts
.assert * <= $11B9FC, error, "CODE_11B8E2 runs into CODE_11B9FC"
PAD_TO $11B9FC

; The screen's sprites stopped, the $01B7 ones to state $0E when gauge B ran
; out, and then the gauge-out sprite.
;@ body CODE_11B9FC M0X0 exit_check
.a16
.i16
CODE_11B9FC:
  ldx #$005C
@slot:
  lda $6F00,x
  beq @free
  cpy #$0000
  bne @speed
  lda $7360,x
  cmp #$01B7
  bne @speed
  lda #$000E
  sta $6F00,x
@speed:
  lda $6FA2,x
  and #$6000
  bne @free
  stz $7220,x
  stz $7542,x
  stz $7540,x
@free:
  stz $7A38,x
  dex
  dex
  dex
  dex
  bpl @slot
  cpy #$0000
  bne @done
  lda $10F2
  bne @done
  sep #$10
  lda #$0011
  ldy #$04
  jsl CODE_03A34E
  jsl random_number_gen
  and #$0003
  cmp #$0003
  bne @pick
  lda #$0000
@pick:
  clc
  adc #$0007
  sta $7978,y
  lda #$0098
  sta $7182,y
  lda #$0078
  sta $70E2,y
@done:
  rts
