; Bank-0F timer, toggle and graphics-queue routines, and the tilemap row ring
; with its colour flash, at their ROM addresses in a Super FX LoROM image of
; ours, for the native-against-interpreter comparison of the translated
; bodies. ROM tables are synthetic; the routines of bank 00 that the
; interpreter runs are stand-ins of ours, the VRAM queue routine is bank 00's
; own code. Also the bank's entries without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK0F EFFECTS", $20, $14, $07, $00

; Pads the segment up to a ROM address (a routine or table placed behind
; the code before it).
.macro AT addr
  .assert * <= addr, error, "code runs past the next address"
  .res addr - *, $00
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER
; BRK, as a routine read at a width it was not written for meets it (the
; bodies built for widths the game never enters call such code): the return
; address on the stack is turned to an RTS of bank $0F, so that the routine
; returns to its caller at once.
BrkVector:
  rep #$20
.a16
  lda #.loword(brk_rts)
  sta $02,s
  rti
.a8
Reset:
  sei
  clc
  xce
@loop:
  bra @loop
.segment "VECTORS"
  .word 0, 0, .loword(EmptyVector), .loword(BrkVector), .loword(EmptyVector), .loword(EmptyVector), 0, .loword(EmptyVector)
  .word 0, 0, .loword(EmptyVector), 0, .loword(EmptyVector), .loword(EmptyVector), .loword(Reset), .loword(EmptyVector)

; The bank's entries without a body: the interpreter runs them from the ROM.
;@ row 0F822B
;@ row 0F8521
;@ row 0F85CB
;@ row 0F85FC
;@ row 0F88DE
;@ row 0F892F
;@ row 0F8A33
;@ row 0F8B36
;@ row 0F8B5B
;@ row 0F8E20
;@ row 0F8E49
;@ row 0F93EA
;@ row 0F94BF
;@ row 0F96EA
;@ row 0F9797
;@ row 0F97EE
;@ row 0F9812
;@ row 0F9838
;@ row 0F98F2
;@ row 0F993B
;@ row 0F9AF7
;@ row 0F9BB6
;@ row 0F9BC9
;@ row 0F9CA2
;@ row 0F9D9F
;@ row 0F9E60
;@ row 0FA6DB
;@ row 0FA71D
;@ row 0FA75B
;@ row 0FA8E9
;@ row 0FADC4
;@ row 0FAE12
;@ row 0FB0B6
;@ row 0FB14B
;@ row 0FB1E6
;@ row 0FB2AC
;@ row 0FB84D
;@ row 0FB866
;@ row 0FB881
;@ row 0FB8AE
;@ row 0FBB7A
;@ row 0FBC63
;@ row 0FBC66
;@ row 0FBDBE
;@ row 0FBEB2
;@ row 0FBEBA
;@ row 0FBF14
;@ row 0FBF39
;@ row 0FBFD9
;@ row 0FC281
;@ row 0FC61D
;@ row 0FC807
;@ row 0FC884
;@ row 0FC9D2
;@ row 0FCB3D
;@ row 0FCC6F
;@ row 0FCCA7
;@ row 0FCCF5
;@ row 0FD725
;@ row 0FDD69
;@ row 0FDE65

; ---- Bank $00 ----

; Stand-ins of ours for the graphics decompression: $00:B753 switches to a
; 16-bit accumulator and goes on into $00:B756, which notes the A it was
; handed in $0F94, and returns the word $0F96 in A (16-bit).
.segment "SB753"
.a8
.i16
  rep #$20
  nop
.a16
  sta $0F94
  lda $0F96
  rtl

.segment "SBEA6"
.include "bank00/vram_queue.inc"

; ==== Bank $0F ====
.segment "B0F"
.org $0FBF00

; ---- Slot timers, the state dispatch, the carry wrapper ----

; The states' handlers (address - 1), by the state word's low byte: one
; handler of ours that marks the byte $0F98.
AT $0FBF66
  .word $0000, .loword(state_handler - 1), .loword(state_handler - 1), .loword(state_handler - 1), .loword(state_handler - 1)

; The game enters it with a 16-bit accumulator (its dispatch pushes a word);
; this body's single-byte push is never entered by the game.
;@ body CODE_0FBF70 M1X1
.a8
.i8
CODE_0FBF70:
  lda $6F00,x
  beq @done
  jsr .loword(CODE_0FBF84)
  ldy $6F00,x
  lda $BF66,y
  pha
@done:
  rts

AT $0FBF84
;@ body CODE_0FBF84 M1X1
.a8
.i8
CODE_0FBF84:
  lda $7A96,x
  beq :+
  dec $7A96,x
: lda $7A98,x
  beq :+
  dec $7A98,x
: lda $7AF6,x
  beq :+
  dec $7AF6,x
: lda $7AF8,x
  beq :+
  dec $7AF8,x
: rts

AT $0FBFB0
state_handler:
  inc $0F98
  rts

; The RTS the BRK handler returns through.
AT $0FBFC0
brk_rts:
  rts

; The carry-set path reads its LDY immediate at the index width $0F:BFD9
; left: LDY #$02 / SEP #$60 with 8-bit index registers, LDY #$E202 / RTS
; with 16-bit ones.
AT $0FBFCD
;@ body CODE_0FBFCD M1X1 tail=0FBFD2
.a8
.i8
CODE_0FBFCD:
  jsr $BFD9
  bcc @out
  lda #$FF
  .byte $A0, $02, $E2, $60
@out:
  rts

; A stand-in of ours for the test at $0F:BFD9: the carry from bit 0 of the
; byte $0F90, Y from $0F91; bit 1 of $0F90 leaves 16-bit index registers.
AT $0FBFD9
.a8
.i8
  lda $0F90
  bit #$02
  beq :+
  rep #$10
: lsr a
  ldy $0F91
  rts

; ---- The effect toggle ----

AT $0FC253
;@ body CODE_0FC253 M1X1
.a8
.i8
CODE_0FC253:
  lda $7AF8,x
  bne @out
  ldy $1402
  bne @clear
  inc $1402
  rts
@clear:
  ldy #$00
  sty $1402
@out:
  rts

; ---- Decompress and queue ----

; The game enters it with a 16-bit accumulator: the pull after the call
; takes the word pushed at entry. With an 8-bit one the call leaves a 16-bit
; accumulator and the interpreter runs on after it.
AT $0FC74B
;@ body CODE_0FC74B M1X1 tail=0FC756
.a8
.i8
CODE_0FC74B:
  pha
  rep #$10
.i16
  txa
  ldx #$5800
  jsl $00B756
.a16
  tay
  lda $7E4800
  tax
  pla
  sta $7E0000,x
  lda #$0180
  sta $7E0002,x
  lda #$0018
  sta $7E0004,x
  lda #$7F58
  sta $7E0006,x
  tya
  sta $7E0008,x
  txa
  clc
  adc #$000C
  sta $7E000A,x
  sta $7E4800
  sep #$30
.a8
.i8
  rts

; The call leaves a 16-bit accumulator: the interpreter runs the rest.
AT $0FC78D
;@ body CODE_0FC78D M1X1 tail=0FC793
CODE_0FC78D:
  rep #$10
.i16
  jsl $00B753
.a16
  tay
  lda $7E4800
  tax
  lda $003F
  sta $003B
  stz $0039
  stz $6094
  stz $003F
  lda $095F
  xba
  sta $095F
  lda #$FC00
  sta $7E0000,x
  lda #$0180
  sta $7E0002,x
  lda #$0018
  sta $7E0004,x
  lda #$7F58
  sta $7E0006,x
  tya
  sta $7E0008,x
  txa
  clc
  adc #$000C
  sta $7E000A,x
  sta $7E4800
  sep #$30
.a8
.i8
  rts

; ---- Tilemap row ring and colour flash ----

; The set-up: the nine rows of row_buffer, rows 19-23 blank, six rows from
; row 20, the step, timer and index words reset, the four colours black.
AT $0FCB8A
;@ body CODE_0FCB8A M1X1
.i8
CODE_0FCB8A:
  rep #$20
.a16
  ldx #$00
  lda #$1400
  sta $00
  lda #$1800
  sta $02
  lda #$1C00
  sta $04
@left:
  lda $00
  sta $13BE,x
  lda $02
  sta $11BE,x
  clc
  adc #$0010
  sta $123E,x
  clc
  adc #$0010
  sta $12BE,x
  clc
  adc #$0010
  sta $133E,x
  lda $04
  sta $11FE,x
  clc
  adc #$0010
  sta $127E,x
  clc
  adc #$0010
  sta $12FE,x
  clc
  adc #$0010
  sta $137E,x
  inc $02
  inc $04
  inx
  inx
  cpx #$20
  bcc @left
  lda #$1840
  sta $02
  lda #$1C40
  sta $04
@right:
  lda $00
  sta $13BE,x
  lda $02
  sta $11BE,x
  clc
  adc #$0010
  sta $123E,x
  clc
  adc #$0010
  sta $12BE,x
  clc
  adc #$0010
  sta $133E,x
  lda $04
  sta $11FE,x
  clc
  adc #$0010
  sta $127E,x
  clc
  adc #$0010
  sta $12FE,x
  clc
  adc #$0010
  sta $137E,x
  inc $02
  inc $04
  inx
  inx
  cpx #$40
  bcc @right
  jsr .loword(CODE_0FCF2D)
  lda #$7E80
  sta $11BC
  jsr .loword(CODE_0FCCBC)
  inc $0D15
  lda #$00A0
  sta $11B6
  stz $11B8
  stz $11BA
  stz $13FE
  stz $1400
  stz $1402
  lda #$FFFF
  sta $47
  lda #$0000
  sta $7020F2
  sta $7020F6
  sta $7020FC
  sta $7020FE
  sep #$20
.a8
  stz $1404
  rts

; The row call. Its body for an 8-bit accumulator is never entered by the
; game (the callee needs a 16-bit one).
AT $0FCCBC
;@ body CODE_0FCCBC M1X1 M0X1 never_entered=M1X1
CODE_0FCCBC:
  jsr .loword(CODE_0FCDAA)
  rts

; Fade-up: one step up on red, green and blue, up to white.
;@ body bank_0F_CCC0 M0X1
.a16
.i8
bank_0F_CCC0:
  lda $7020F2
  clc
  adc #$0421
  cmp #$8000
  bcc @store
  lda $1404
  asl a
  tax
  lda $CEDB,x
  sta $11B6
  inc $1404
  inc $11B8
  lda #$7FFF
@store:
  sta $7020F2
  sta $7020F6
  sta $7020FC
  sta $7020FE
  rts

; Six rows into the ring from row_vram_address: two blocks with a blank row
; behind each, or (the player word $60B0 non-zero) two blocks and two blanks.
AT $0FCDAA
;@ body CODE_0FCDAA M0X1
CODE_0FCDAA:
  inc $11B8
  rep #$10
.i16
  stz $01
  lda $60B0
  bne @pairs
  ldy $11BC
  ldx $1400
  lda $CE38,x
  tax
  lda #$0080
  jsl CODE_00BEA6
  jsr .loword(CODE_0FCE40)
  jsr .loword(CODE_0FCE4D)
  ldy $11BC
  ldx #$13BE
  lda #$0040
  jsl CODE_00BEA6
  jsr .loword(CODE_0FCE4D)
  bra @second
@pairs:
  ldy $11BC
  ldx $1400
  lda $CE38,x
  tax
  lda #$0080
  jsl CODE_00BEA6
  jsr .loword(CODE_0FCE40)
  jsr .loword(CODE_0FCE4D)
@second:
  ldy $11BC
  ldx $1400
  lda $CE38,x
  tax
  lda #$0080
  jsl CODE_00BEA6
  jsr .loword(CODE_0FCE40)
  jsr .loword(CODE_0FCE4D)
  ldy $11BC
  ldx #$13BE
  lda #$0040
  jsl CODE_00BEA6
  jsr .loword(CODE_0FCE4D)
  lda $60B0
  beq @done
  ldy $11BC
  ldx #$13BE
  lda #$0040
  jsl CODE_00BEA6
  jsr .loword(CODE_0FCE4D)
@done:
  sep #$10
.i8
  rts

; The bank-$00 addresses of the four two-row blocks, by row_pair_index.
AT $0FCE38
  .word $11BE, $123E, $12BE, $133E

; The next block, then the next row.
;@ body CODE_0FCE40 M0X0
.a16
.i16
CODE_0FCE40:
  lda $1400
  clc
  adc #$0002
  and #$0007
  sta $1400
; The next row of the ring: past $7FE0 back to $7C00.
;@ body CODE_0FCE4D M0X0
CODE_0FCE4D:
  lda $11BC
  clc
  adc #$0020
  sta $11BC
  and #$7FF0
  bne @out
  lda #$7C00
  sta $11BC
@out:
  rts

; The ramp: ramp_value up by 2 per call up to its threshold.
;@ body bank_0F_CE63 M0X1
.a16
.i8
bank_0F_CE63:
  ldx $13FE
  lda $47
  clc
  adc #$0002
  sta $47
  cmp $CE8E,x
  bcc @out
  lda $CE8E,x
  sta $47
  lda #$0003
  sta $11B8
  lda $1404
  asl a
  tax
  lda $CEDB,x
  sta $11B6
  inc $1404
@out:
  rts

; The ramp's thresholds.
AT $0FCE8E
  .word $0001, $0000, $0010, $0100, $7FFF, $FFFE, $FFFF, $0003, $0041

; Fade-down: one step down on red, green and blue, down to black.
AT $0FCEA0
;@ body bank_0F_CEA0 M0X1
bank_0F_CEA0:
  lda $7020F2
  sec
  sbc #$0421
  bpl @store
  inc $11BA
  inc $11BA
  jsr .loword(CODE_0FCF2D)
  stz $11B8
  lda $1404
  asl a
  tax
  lda $CEDB,x
  sta $11B6
  inc $1404
  lda #$0000
@store:
  sta $7020F2
  sta $7020F6
  sta $7020FC
  sta $7020FE
  rts

; The effect's timer values, by 2 x effect_timer_index.
AT $0FCEDB
  .repeat 41, i
  .word $0100 + 3 * i
  .endrepeat

; Blanks rows 19-23 of the ring.
AT $0FCF2D
;@ body CODE_0FCF2D M0X1
CODE_0FCF2D:
  stz $01
  rep #$10
.i16
  ldy #$7E60
  ldx #$13BE
  lda #$0040
  jsl CODE_00BEA6
  ldy #$7E80
  ldx #$13BE
  lda #$0040
  jsl CODE_00BEA6
  ldy #$7EA0
  ldx #$13BE
  lda #$0040
  jsl CODE_00BEA6
  ldy #$7EC0
  ldx #$13BE
  lda #$0040
  jsl CODE_00BEA6
  ldy #$7EE0
  ldx #$13BE
  lda #$0040
  jsl CODE_00BEA6
  sep #$10
.i8
  rts
AT $0FCF77
