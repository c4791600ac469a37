; Scheduler fixture. The test writes a mode number to $1F00 (and an IRQ
; acknowledge switch to $1F01) before the first frame; the reset code
; does not clear work RAM.
;   $10 NMI count          $12 V counter read in the IRQ handler
;   $14 IRQ count          $16 wake-ups after WAI
;   $1A reset entries      $1C V counter when the main line cleared I
; Modes: 0 NMI on, busy loop     1 V-IRQ at line 100, busy loop
;        2 NMI on, WAI loop      3 V-IRQ at line 50, WAI loop
;        4 NMI + V-IRQ at 100    5 V-IRQ at line 20 while I is set until line 60
;        6 V-IRQ at line 80 with I set: WAI wakes without entering the handler
.p816
.include "header.inc"

SNES_HEADER "HALVEX RT SCHED", $20, $00, $07, $00
SNES_VECTORS Nmi, Irq, Reset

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
  ldx #$1EFF
  txs
  inc $1A
  lda $1F00
  asl
  tax
  jmp (ModeTable,x)

ModeTable:
  .word ModeNmi, ModeIrq, ModeWaiNmi, ModeWaiIrq, ModeNmiIrq, ModeLateCli, ModeWaiMasked

ModeNmi:
  lda #$80
  sta $4200
@l:
  bra @l

ModeIrq:
  lda #100
  sta $4209
  stz $420A
  lda #$20
  sta $4200
  cli
@l:
  bra @l

ModeWaiNmi:
  lda #$80
  sta $4200
@l:
  wai
  inc $16
  bra @l

ModeWaiIrq:
  lda #50
  sta $4209
  stz $420A
  lda #$20
  sta $4200
  cli
@l:
  wai
  inc $16
  bra @l

ModeNmiIrq:
  lda #100
  sta $4209
  stz $420A
  lda #$A0
  sta $4200
  cli
@l:
  bra @l

ModeLateCli:
  lda #20
  sta $4209
  stz $420A
  lda #$20
  sta $4200
@wait:
  lda $213F
  lda $2137
  lda $213D
  cmp #60
  bcc @wait
  sta $1C
  cli
@l:
  bra @l

ModeWaiMasked:
  lda #80
  sta $4209
  stz $420A
  lda #$20
  sta $4200
@l:
  wai
  inc $16
  lda $4211           ; acknowledge: the line drops until the next frame
  bra @l

Nmi:
  pha
  lda $4210
  inc $10
  pla
  rti

Irq:
  pha
  lda $1F01
  beq @noack
  lda $4211
@noack:
  lda $213F
  lda $2137
  lda $213D
  sta $12
  inc $14
  pla
  rti
