; Emulation-mode stack: S stays in page 1 for the 6502-era pushes and pulls
; (wrapping $0100 <-> $01FF), the 65816's own PEA/PLD run past the page and
; S is put back into page 1, and RTI pulls a three-byte frame.
; Results from $0400; the assembler's expected return address at $0500;
; $A5 at $03FF when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX CPU STACK", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  .a8
  .i8
  sei
  ldx #$00
  txs                 ; S = $0100
  lda #$11
  pha                 ; $0100, S -> $01FF
  lda #$22
  pha                 ; $01FF, S -> $01FE
  tsx
  stx $0400           ; $FE
  lda $0100
  sta $0401           ; $11
  lda $01FF
  sta $0402           ; $22
  pla
  pla
  sta $0403           ; $11
  tsx
  stx $0404           ; $00
  jsr Sub
JsrLast = * - 1
  tsx
  stx $0408           ; $00 again after RTS
  lda #>JsrLast
  sta $0500
  lda #<JsrLast
  sta $0501

  ; PEA from S = $0100 writes $0100 and $00FF.
  lda #$00
  sta $00FF
  ldx #$00
  txs
  pea $BEEF
  tsx
  stx $0409           ; $FE (S back in page 1)
  lda $00FF
  sta $040A           ; $EF
  lda $0100
  sta $040B           ; $BE

  ; PLD from S = $01FF reads $0200 and $0201.
  lda #$34
  sta $0200
  lda #$12
  sta $0201
  lda #$99
  sta $0100
  sta $0101
  ldx #$FF
  txs
  pld
  tsx
  stx $040C           ; $01
  tdc
  sta $040D           ; $34
  xba
  sta $040E           ; $12
  lda #$00
  xba
  lda #$00
  tcd

  ; RTI: P, PCL, PCH, nothing more.
  ldx #$FF
  txs
  lda #>RtiTarget
  pha
  lda #<RtiTarget
  pha
  lda #$C3
  pha
  tsx
  stx $040F           ; $FC
  rti
RtiTarget:
  php
  tsx
  stx $0410           ; $FE: RTI left S at $01FF, PHP took one byte
  pla
  sta $0411           ; $F3: N V (M X forced) Z C
  lda #$A5
  sta $03FF
  stp

Sub:
  tsx
  stx $0405           ; $FE
  lda $0100
  sta $0406           ; return address high byte
  lda $01FF
  sta $0407           ; return address low byte
  rts
