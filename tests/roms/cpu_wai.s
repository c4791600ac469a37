; Interrupts while waiting (WAI) in native and emulation mode, and the
; emulation-mode frames of IRQ, BRK and COP. The test harness raises the
; request named in $0F00 (1 IRQ, 2 NMI) while the CPU waits; reading $4211
; drops a pending IRQ. Results from $0400, $A5 at $03FF when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX CPU WAI", $20, $00, $07, $00

.segment "VECTORS"
  ; native: -, -, COP, BRK, ABORT, NMI, -, IRQ
  .word 0, 0, Empty, Empty, Empty, NatNmi, 0, NatIrq
  ; emulation: -, -, COP, -, ABORT, NMI, RESET, IRQ/BRK
  .word 0, 0, EmuCop, 0, Empty, Empty, Reset, EmuIrq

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
  stz $0F10
  stz $0F11
  stz $0F12
  stz $0F13

  ; IRQ with I clear ends the wait through the handler.
  lda #1
  sta $0F00
  cli
  wai
  lda $0F10
  sta $0400           ; 1

  ; Masked IRQ ends the wait without the handler.
  sei
  lda #1
  sta $0F00
  wai
  lda $0F10
  sta $0401           ; still 1
  lda $4211           ; acknowledge

  ; NMI ends the wait; its handler sees the four-byte native frame.
  lda #2
  sta $0F00
  wai
  lda $0F11
  sta $0402           ; 1

  ; Emulation mode: IRQ pushes PC and P with B clear.
  sec
  xce
  .i8
  ldx #$FF
  txs
  lda #1
  sta $0F00
  cli
  wai
  sei
  lda $0F12
  sta $0406           ; 1

  ; BRK: same vector, B set, PC past the signature byte.
  brk
  .byte $00
BrkReturn:
  ; COP: its own vector.
  cop $00
  lda $0F13
  sta $040B           ; 1
  tsx
  stx $040C           ; $FF: every frame was pulled again
  lda #>BrkReturn
  sta $0500
  lda #<BrkReturn
  sta $0501
  lda #$A5
  sta $03FF
  stp

  .a8
  .i16
NatIrq:
  inc $0F10
  rti

NatNmi:
  tsx
  stx $0403           ; $1FFB (16-bit)
  lda $1FFF
  sta $0405           ; pushed PB = 0
  inc $0F11
  rti

  .i8
EmuIrq:
  tsx
  lda $0101,x         ; pushed P
  and #$10
  bne @brk
  stx $0407           ; $FC
  lda $0101,x
  sta $0408           ; P with B clear
  inc $0F12
  rti
@brk:
  lda $0101,x
  sta $0409           ; P with B set
  lda $0102,x
  sta $040A           ; return address low byte
  lda $0103,x
  sta $040D           ; return address high byte
  rti

EmuCop:
  inc $0F13
  rti
