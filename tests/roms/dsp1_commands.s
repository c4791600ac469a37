; DSP-1 (LoROM board, data register $6000, status $7000): without firmware
; the command model answers. Multiply $4000 x $2000 (command $00) and the
; inverse of $4000 x 2^0 (command $10), each word sent low byte first after
; the status register's RQM bit is set.
; Results: $0020-$0021 the product, $0022-$0025 coefficient and exponent,
; $A5 at $00FF when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX DSP1 COMMANDS", $20, $03, $07, $00

.segment "VECTORS"
  .word 0, 0, Empty, Empty, Empty, Empty, 0, Empty
  .word 0, 0, Empty, 0, Empty, Empty, Reset, Empty

.segment "CODE"
Empty:
  rti

Reset:
  sei
  clc
  xce
  rep #$10
  .i16
  sep #$20
  .a8
  ldx #$1FFF
  txs

  lda #$00             ; multiply
  jsr Send
  ldx #$4000
  jsr SendWord
  ldx #$2000
  jsr SendWord
  jsr ReadWord
  stx $0020

  lda #$10             ; inverse
  jsr Send
  ldx #$4000
  jsr SendWord
  ldx #$0000
  jsr SendWord
  jsr ReadWord
  stx $0022
  jsr ReadWord
  stx $0024

  lda #$A5
  sta $00FF
Done:
  bra Done

WaitReady:
  pha
Poll:
  lda $7000
  bpl Poll
  pla
  rts

; A byte when the chip is ready.
Send:
  jsr WaitReady
  sta $6000
  rts

SendWord:
  jsr WaitReady
  txa
  sta $6000
  rep #$20
  .a16
  txa
  xba
  sep #$20
  .a8
  sta $6000
  rts

ReadWord:
  jsr WaitReady
  rep #$20
  .a16
  lda #0
  sep #$20
  .a8
  lda $6000
  xba
  lda $6000
  xba
  rep #$20
  .a16
  tax
  sep #$20
  .a8
  rts
