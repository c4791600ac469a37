; The calling bank of the translator's two-bank fixture: bank-01 routines
; that call bank 02 (linked: its bodies are called directly) and one that
; starts a Super FX program through a work-RAM routine and waits for it.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX XBANK NEAR", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

XB_NEAR = 1
.include "far.s"

.segment "NEAR"
; Two calls with inline bytes (one to a body, one to a routine the
; interpreter runs), then a jump into the other bank's body.
;@ body near_calls M1X1
.a8
.i8
near_calls:
  jsl far_sum
  .byte $10, $20
  jsl far_row_sum
  .byte $01, $02
  lda $0F00
  sta $0F03
  jml far_inc

; Runs the Super FX program of bank 03 (R0 = 16 x $1234) through the routine
; at $7E:DE44 (X = the program's bank, A = its address; it starts the GSU and
; waits until it stops) and stores R0 at $0F10.
;@ body near_gsu M1X1
near_gsu:
  lda #$18
  sta $303A          ; SCMR: the GSU owns ROM and RAM
  lda #$80
  sta $3037          ; CFGR: no interrupt when it stops
  stz $3039          ; CLSR: 10.7 MHz
  rep #$20
  .a16
  stz $3000          ; R0 = 0
  ldx #$03
  lda #$8000
  jsl $7EDE44
  lda $3000
  sta $0F10
  sep #$20
  .a8
  rtl

.segment "GSU"
; Super FX program (hand-encoded): R0 += R1 sixteen times.
  .byte $F1, $34, $12    ; IWT R1, #$1234
  .byte $AC, $10         ; IBT R12, #16
  .byte $FD, $08, $80    ; IWT R13, #$8008 (the loop)
  .byte $51              ; $8008: ADD R1
  .byte $3C              ; LOOP
  .byte $01              ; NOP (the loop's delay slot)
  .byte $00              ; STOP
  .byte $01              ; NOP

.segment "NEAR"
; A chain of three bodies, each called with JSR, whose innermost calls a
; routine without a body that drops return addresses before its RTS: with
; $0F20 = 0 its own and near_chain_c's (the RTS goes back into near_chain_a
; after its call), else near_chain_b's too (the RTS leaves near_chain_a to
; its caller). Each routine marks what of it ran after its call.
;@ body near_chain_a M1X1
near_chain_a:
  jsr near_chain_b
  lda #$A1
  sta $0F21
  rts

;@ body near_chain_b M1X1
near_chain_b:
  jsr near_chain_c
  lda #$B1
  sta $0F22
  rts

;@ body near_chain_c M1X1
near_chain_c:
  lda $0F20
  bne @three
  jsr near_drop_two
  lda #$C1
  sta $0F23
  rts
@three:
  jsr near_drop_three
  lda #$C2
  sta $0F23
  rts

near_drop_two:
  pla
  pla
  pla
  pla
  rts

near_drop_three:
  pla
  pla
  pla
  pla
  pla
  pla
  rts

.segment "NEAR"
; Loads from addresses nothing answers, in each addressing form (X = 5,
; Y = 7 on entry): each returns the last byte its instruction put on the
; data bus, stored from $0F30 on.
;@ body near_open_bus M1X1
near_open_bus:
  lda $2010          ; abs
  sta $0F30
  lda $4400,x        ; abs,X
  sta $0F31
  lda $5500,y        ; abs,Y
  sta $0F32
  lda f:$802222      ; long
  sta $0F33
  lda f:$812300,x    ; long,X
  sta $0F34
  ldx $2033          ; LDX abs
  stx $0F35
  ldx #$05
  phd
  pea $2200
  pld                ; the direct page among the unanswered addresses
  lda $3C            ; dp
  sta $0F36
  lda $40,x          ; dp,X
  sta $0F37
  lda ($50),y        ; (dp),Y: the pointer read from there too
  sta $0F38
  pld
  rep #$20
  .a16
  lda $2A00          ; a word
  sta $0F39
  sep #$20
  .a8
  rtl

.segment "NEAR"
; The same chain with the innermost body handing its rest to the
; interpreter: that code drops its own return address (and with $0F20 not 0
; near_hand_b's too) before its RTS.
;@ body near_hand_a M1X1
near_hand_a:
  jsr near_hand_b
  lda #$A1
  sta $0F21
  rts

;@ body near_hand_b M1X1
near_hand_b:
  jsr near_hand_c
  lda #$B1
  sta $0F22
  rts

;@ body near_hand_c M1X1 handover=80CE
near_hand_c:
  lda #$C1
  sta $0F23
near_hand_site:
  pla
  pla
  lda $0F20
  beq @out
  pla
  pla
@out:
  rts

.segment "NEAR"
; The same chain with the innermost body returning to another address than
; its caller's (code without a body, which the interpreter runs): with
; $0F20 = 0 that code returns at once (out of near_rew_b), else it drops
; near_rew_b's return address first (out of near_rew_a too).
;@ body near_rew_a M1X1
near_rew_a:
  jsr near_rew_b
  lda #$A1
  sta $0F21
  rts

;@ body near_rew_b M1X1
near_rew_b:
  jsr near_rew_c
  lda #$B1
  sta $0F22
  rts

;@ body near_rew_c M1X1
near_rew_c:
  pla
  pla
  lda $0F20
  bne @two
  pea near_rew_one - 1
  rts
@two:
  pea near_rew_two - 1
  rts

near_rew_one:
  rts

near_rew_two:
  pla
  pla
  rts

.segment "NEAR"
; A block move of three bytes from addresses nothing answers to $0F3B.
;@ body near_open_bus_move M1X1
near_open_bus_move:
  rep #$10
  .i16
  lda #$00
  xba
  lda #$02
  ldx #$2200
  ldy #$0F3B
  mvn #$80, #$7E
  sep #$10
  .i8
  rtl

.segment "NEAR"
; The same through the routine at $7E:DE91 with the program at $03:8100
; (the test writes it there): the word at $6018 ($70:0018) goes in, the
; program's result comes back there and is stored at $0F12.
;@ body near_gsu_result M1X1
near_gsu_result:
  lda #$18
  sta $303A
  lda #$80
  sta $3037
  stz $3039
  rep #$20
  .a16
  lda #$1357
  sta $6018
  ldx #$03
  lda #$8100
  jsl $7EDE91
  lda $6018
  sta $0F12
  sep #$20
  .a8
  rtl
