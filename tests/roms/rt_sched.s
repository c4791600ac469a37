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
;        7 H-IRQ at HTIME 100 on every line, WAI loop ($18/$19: H counter
;          read in the IRQ handler on line 50)
;        8 BRK in native mode ($30-$33 the frame it pushed, $34 P in the
;          handler, $35 returns, $36/$37 the address after the signature
;          byte, $38/$39 S in the handler), then the open-bus bits of
;          $4210-$4212 ($3A V after BIT $4210, $3B-$3D bytes read)
;        9 HDMA on channel 1 sets INIDISP per line (dark on even table
;          entries, full brightness on odd ones) over a white backdrop,
;          then two general DMAs of 64 KiB (about three frames); $3E = 1
;          after them
.p816
.include "header.inc"

SNES_HEADER "HALVEX RT SCHED", $20, $00, $07, $00
; SNES_VECTORS with the native BRK vector of mode 8.
.segment "VECTORS"
  .word 0, 0, EmptyVector, BrkHandler, EmptyVector, Nmi, 0, Irq
  .word 0, 0, EmptyVector, 0, EmptyVector, EmptyVector, Reset, EmptyVector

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
  .word ModeWaiHIrq, ModeBrk, ModeLongDma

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

ModeWaiHIrq:
  lda #100
  sta $4207
  stz $4208
  lda #$10
  sta $4200
  cli
@l:
  wai
  inc $16
  bra @l

ModeBrk:
  sed
  lda #$01
  clc
  brk
  .byte $5A
BrkBack:
  cld
  inc $35
  lda #<BrkBack
  sta $36
  lda #>BrkBack
  sta $37
  ; Open bus: BIT $4210 leaves the operand's high byte $42 in bits 6-4.
  clv
  bit $4210
  bvc @nov
  inc $3A
@nov:
  lda $4210
  sta $3B             ; $42 & $70 | 2 (vertical blank flag read or not)
  lda $4212
  and #$3E
  sta $3C             ; $02
  lda f:$004211       ; long: the bank byte $00 is on the bus
  sta $3D             ; $00
@l:
  bra @l

ModeLongDma:
  ldx #0
@table:
  lda #$01
  sta $7E3000,x
  txa
  lsr
  and #$01
  beq @dark
  lda #$0F
@dark:
  sta $7E3001,x
  inx
  inx
  cpx #2 * 225
  bne @table
  lda #$00
  sta $7E3000,x
  stz $2121
  lda #$FF
  sta $2122
  lda #$7F
  sta $2122
  stz $212C
  stz $4310
  stz $4311
  stz $4312
  lda #$30
  sta $4313
  lda #$7E
  sta $4314
  lda #$02
  sta $420C
  lda #$80
  sta $2115
  lda #$01
  sta $4300
  sta $4320
  lda #$18
  sta $4301
  sta $4321
  stz $4302
  stz $4303
  stz $4322
  stz $4323
  lda #$7F
  sta $4304
  sta $4324
  stz $4305
  stz $4306
  stz $4325
  stz $4326
  lda #$05
  sta $420B
  inc $3E
@l:
  bra @l

BrkHandler:
  php
  pla
  sta $34
  tsx
  stx $38
  lda $1EFC
  sta $30
  lda $1EFD
  sta $31
  lda $1EFE
  sta $32
  lda $1EFF
  sta $33
  rti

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
  cmp #50
  bne @noh
  lda $213C
  sta $18
  lda $213C
  sta $19
@noh:
  inc $14
  pla
  rti
