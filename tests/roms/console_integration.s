; Runs on the console in the interpreter and leaves results in work RAM that
; only the whole console produces:
;   $0400-$0407  eight ROM bytes moved by DMA channel 0 through $2180
;   $0500        200 * 3 from the multiplier
;   $0502/$0504  1000 / 7: quotient and remainder
;   $0506        HVBJOY at the first read that sees vertical blank
;   $0507        HVBJOY once the automatic joypad read is over
;   $0508        JOY1 ($4218/$4219)
;   $0510        $A5 when done
.p816
.include "header.inc"

SNES_HEADER "HALVEX CONSOLE", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "RODATA"
Source:
  .byte $11, $22, $33, $44, $55, $66, $77, $88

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
  ldx #$1FFF
  txs

  ; WRAM port at $7E:0400, channel 0: mode 0, A-bus -> $2180.
  lda #$00
  sta $2181
  lda #$04
  sta $2182
  stz $2183
  stz $4300
  lda #$80
  sta $4301
  ldx #.loword(Source)
  stx $4302
  lda #.bankbyte(Source)
  sta $4304
  ldx #8
  stx $4305
  lda #$01
  sta $420B

  lda #200
  sta $4202
  lda #3
  sta $4203
  nop
  nop
  nop
  nop
  ldx $4216
  stx $0500

  ldx #1000
  stx $4204
  lda #7
  sta $4206
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  nop
  ldx $4214
  stx $0502
  ldx $4216
  stx $0504

  ; Automatic joypad read on, then wait for vertical blank.
  lda #$01
  sta $4200
@wait_vblank:
  lda $4212
  bpl @wait_vblank
  sta $0506
@wait_read:
  lda $4212
  lsr a
  bcs @wait_read
  lda $4212
  sta $0507
  ldx $4218
  stx $0508

  lda #$A5
  sta $0510
@forever:
  bra @forever
