; SA-1: the S-CPU starts the SA-1 at its reset vector; the SA-1 multiplies
; on its arithmetic unit, sums 1..100, copies a ROM table into I-RAM by DMA,
; and signals the S-CPU with an IRQ flag and a message. The S-CPU then sends
; it an NMI, whose handler counts itself once and clears the flag.
; Results in work RAM: $0020-$0024 MR bytes, $0025-$0026 the sum,
; $0028-$002F the DMA copy, $0030 NMI count, $0031 the message; $A5 at $00FF.
.p816
.include "header.inc"

SNES_HEADER "HALVEX SA1 COMPUTE", $23, $35, $07, $03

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
  ; SA-1 reset and NMI vectors, then release it from reset.
  ldx #Sa1Main
  stx $2203
  ldx #Sa1Nmi
  stx $2205
  lda #$20
  sta $2200
  stz $2200
WaitSignal:
  lda $2300
  bpl WaitSignal
  and #$0F
  sta $0031
  lda #$80
  sta $2202            ; clear the IRQ flag
  ldx #0
Copy:
  lda $3000,x
  sta $0020,x
  inx
  cpx #$10
  bne Copy
  ; An NMI for the SA-1; its handler counts into I-RAM $3020.
  lda #$10
  sta $2200
WaitNmi:
  lda $3020
  beq WaitNmi
  ; Give a repeated presentation time to show itself.
  ldx #2000
Linger:
  dex
  bne Linger
  lda $3020
  sta $0030
  lda #$A5
  sta $00FF
Done:
  bra Done

; ---- SA-1 side ----
Sa1Main:
  sei
  clc
  xce
  rep #$10
  .i16
  sep #$20
  .a8
  ldx #$07FF
  txs
  lda #$FF
  sta $222A            ; I-RAM writable
  stz $3020
  stz $2250            ; multiply
  rep #$20
  .a16
  lda #1234
  sta $2251
  lda #.loword(-56)
  sta $2253            ; the high byte write starts it
  lda $2306
  sta $3000
  lda $2308
  sta $3002
  sep #$20
  .a8
  lda $230A
  sta $3004
  ; 1 + 2 + ... + 100
  rep #$20
  .a16
  lda #0
  ldx #100
Sum:
  stx $3006
  clc
  adc $3006
  dex
  bne Sum
  sta $3005
  sep #$20
  .a8
  ; DMA: ROM table -> I-RAM $3008, eight bytes.
  lda #$80
  sta $2230
  ldx #Table
  stx $2232
  stz $2234
  ldx #8
  stx $2238
  ldx #$3008
  stx $2235            ; $2236 starts the transfer
  stz $2230
  ; NMI from the S-CPU enabled; signal with message 5.
  lda #$10
  sta $220A
  lda #$85
  sta $2209
Idle:
  bra Idle

Sa1Nmi:
  sep #$20
  .a8
  pha
  lda #$10
  sta $220B            ; clear the NMI flag
  inc $3020
  pla
  rti

Table:
  .byte $11, $22, $33, $44, $55, $66, $77, $88
