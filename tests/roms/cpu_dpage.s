; Direct-page addressing: bank 0 wrap in native mode; in emulation mode the
; 6502-era modes stay inside the page while D's low byte is 0 and leave it
; otherwise, and [dp] never wraps inside the page.
; Bank 1 $2000-$7FFF holds decoys that a carry into bank 1 would read.
; Results from $0400, $A5 at $03FF when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX CPU DPAGE", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER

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
  ; Data and decoys.
  lda #$5A
  sta a:$3000
  lda #$A5
  sta f:$013000
  lda #$00            ; (dp,X) pointer at $00:3010 -> $3100
  sta a:$3010
  lda #$31
  sta a:$3011
  lda #$00            ; decoy pointer at $01:3010 -> $3200
  sta f:$013010
  lda #$32
  sta f:$013011
  lda #$77
  sta a:$3100
  lda #$88
  sta a:$3200

  ; Native, D = $FF00: dp,X and (dp,X) wrap at $FFFF in bank 0.
  rep #$20
  .a16
  lda #$FF00
  tcd
  sep #$20
  .a8
  ldx #$3001
  lda z:$FF,x         ; $00:3000
  sta $0400           ; $5A
  ldx #$3020
  lda ($F0,x)         ; pointer at $00:3010
  sta $0401           ; $77

  ; Emulation mode.
  lda #$61
  sta a:$0010
  lda #$63
  sta a:$0110
  lda #$64
  sta a:$0210
  lda #$65
  sta a:$0211
  lda #$66
  sta a:$0111
  sec
  xce
  .i8
  ldx #$FF
  txs
  lda #$00
  xba
  lda #$00
  tcd                 ; D = $0000
  ldx #$20
  lda z:$F0,x         ; wraps to $0010
  sta $0402           ; $61
  lda #$01
  xba
  lda #$00
  tcd                 ; D = $0100
  lda z:$F0,x         ; wraps to $0110
  sta $0403           ; $63
  lda #$01
  xba
  lda #$01
  tcd                 ; D = $0101
  lda z:$F0,x         ; $0211, no wrap
  sta $0404           ; $65

  ; (dp,X) and [dp] at the end of page 0, D = $0000.
  lda #$00
  xba
  lda #$00
  tcd
  lda #$00
  sta a:$00FF
  lda #$33
  sta a:$0000
  lda #$35
  sta a:$0100
  lda #$00
  sta a:$0101
  lda #$67
  sta a:$3300
  lda #$68
  sta a:$3500
  ldx #$0F
  lda ($F0,x)         ; pointer bytes $00FF and $0000
  sta $0405           ; $67
  lda [$FF]           ; pointer bytes $00FF, $0100, $0101
  sta $0406           ; $68
  lda #$A5
  sta $03FF
  stp
