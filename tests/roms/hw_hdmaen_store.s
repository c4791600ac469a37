; Whether an HDMAEN write counts for the line's HDMA depends on where its
; own bus cycle ends: before the line's HDMA point (H 1024) it counts, at
; the point or later the channel it switches on sits that point out. The
; set-up is that of hw_hdmaen_late.s: an H+V IRQ at line 100, H 904; the
; handler's JMP (a,X) takes 46 clocks, d more, and the store's instruction
; starts at H 951 + d. From there its write cycle ends (fetches from slow
; ROM, 8 clocks each; the register's cycle 6):
;   STY abs:            30 clocks (d 42: H 1023, counts; d 44: H 1025)
;   STY dp, D = $4200:  22 clocks (d 48, 50: H 1021, 1023; d 52: H 1025)
;   STA long:           38 clocks (d 34: H 1023; d 36: H 1025)
;   $0100 + 2k  the table address less Table at line 104 (4: counted,
;               3: not), for the cases in that order
; $A5 at $0140 when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX HW HDMAEN END", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

kCases = 7

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce
  rep #$10
  .i16
  ldx #$1FFF
  txs
  pea $4200           ; the direct page on the registers
  pld
  sep #$30
  .a8
  .i8
  stz $4200
  stz $420C
  lda #$80            ; forced blank
  sta $2100
  stz $4310           ; channel 1: mode 0, direct, to an unused B-bus port
  lda #$FF
  sta $4311
  lda #<Table
  sta $4312
  lda #>Table
  sta $4313
  lda #^Table
  sta $4314
  lda #<(226)         ; HTIME 226, VTIME 100
  sta $4207
  stz $4208
  lda #100
  sta $4209
  stz $420A
  ldx #0
@case:
  lda #<Table         ; the channel from a line counter of 1
  sta $4318
  lda #>Table
  sta $4319
  lda #$01
  sta $431A
  ldy #$02            ; what the handler writes to HDMAEN
  lda $4211
  lda #$30            ; H+V IRQ
  sta $4200
  lda #$02            ; what the long store writes (B as well: XBA)
  xba
  lda #$02
  cli
  wai
  sei
  stz $4200
@line:                ; on to line 104
  lda $2137
  lda $213F
  lda $213D
  cmp #104
  bcc @line
  lda $4318
  sec
  sbc #<Table
  sta $0100,x
  stz $0101,x
  stz $420C
  inx
  inx
  cpx #2 * kCases
  bne @case
  lda #$A5
  sta $0140
@forever:
  bra @forever

Irq:
  jmp (Cases,x)

; d master clocks: NOP 14, LDA # and LDY # 16, XBA 20
Abs42:
  nop
  nop
  nop
  sty $420C
  bra Done
Abs44:
  nop
  nop
  lda #0
  sty $420C
  bra Done
Dp48:
  lda #0
  lda #0
  lda #0
  sty $0C
  bra Done
Dp50:
  nop
  lda #0
  xba
  sty $0C
  bra Done
Dp52:
  lda #0
  lda #0
  xba
  sty $0C
  bra Done
Long34:
  nop
  xba
  sta f:$00420C
  bra Done
Long36:
  ldy #$02
  xba
  sta f:$00420C
  bra Done

Done:
  lda $4211           ; the IRQ taken
  rti

Cases:
  .word Abs42, Abs44, Dp48, Dp50, Dp52, Long34, Long36

Table:
  .byte $FF
  .res 127, $00
  .byte $00
