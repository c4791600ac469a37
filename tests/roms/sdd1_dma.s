; S-DD1: a DMA from an armed channel receives the decompressed stream at
; $C0:8000 (placed there by the test), and S-CPU reads of an armed read
; channel's source return the stream's bytes in order.
; Results: 256 bytes at $7E:2000 by DMA, $0010 = $4801 after the DMA,
; four bytes read at $0020, $A5 at $00FF when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX SDD1 DMA", $32, $43, $07, $00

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

  ; Channel 0 may decompress.
  lda #$01
  sta $4800
  sta $4801

  ; Work-RAM port at $7E:2000.
  stz $2181
  lda #$20
  sta $2182
  stz $2183

  ; DMA channel 0: one register, A-bus increments, $C0:8000 -> $2180, 256 bytes.
  stz $4300
  lda #$80
  sta $4301
  ldx #$8000
  stx $4302
  lda #$C0
  sta $4304
  ldx #$0100
  stx $4305
  lda #$01
  sta $420B
  lda $4801
  sta $0010

  ; Read channel 1 on the same stream, four bytes, through S-CPU reads.
  ldx #$8000
  stx $4312
  lda #$C0
  sta $4314
  ldx #$0004
  stx $4315
  lda #$02
  sta $4800
  sta $4801
  lda $C08000
  sta $0020
  lda $C08000
  sta $0021
  lda $C08000
  sta $0022
  lda $C08000
  sta $0023

  lda #$A5
  sta $00FF
Done:
  bra Done
