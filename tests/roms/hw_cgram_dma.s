; A general DMA to CGDATA while the picture is shown: each colour word
; lands where the PPU reads CGRAM at the dot of the word's second byte, a
; word every 16 clocks; CGADD steps as ever, and from the HDMA point on the
; words land at CGADD. Mode 1, BG1 covering the screen with colour
; 1 + ((x / 4) mod 14) at column x (tiles 1-7 of two 4-pixel colours, 2t - 1
; and 2t, repeated along each map row), so that the PPU reads a new colour
; every 4 dots. Each frame the NMI handler keeps CGRAM words 0-15 and
; $50-$5F (read through $213B) at $0100 and $0120, puts back colours i x
; $0421 at words 0-14 and $0C63 at $50-$5F, points CGADD at $50, sets up
; the two transfers and arms an H+V IRQ. The IRQ, waking the CPU from WAI,
; starts a transfer with STY $420B as its first instruction (the store at
; H 4h + 1, its bytes from 20 clocks later) and arms the next one:
;   line 40, HTIME 83:  channel 1, 6 words of Tab1 (columns 68-88, the
;     colours 4-9), all before the line's render point;
;   line 80, HTIME 235: channel 2, 8 words of Tab2: words 0-1 at columns
;     220 and 224 (colours 14 and 1), 2-3 after the render point at 228 and
;     232 (colours 2 and 3), 4-7 from the HDMA point on at CGADD $5A-$5D.
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX HW CGRAM DMA", $20, $00, $07, $00
SNES_VECTORS Nmi, Irq, Reset

Event = $10

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  lda #$01            ; mode 1, BG1 tiles at word 0, its map at word $1000
  sta $2105
  lda #$10
  sta $2107
  stz $210B
  lda #$01
  sta $212C
  ldx #$0010          ; tiles 1-7
  stx $2116
  RT_DMA $01, $18, Tiles, TilesEnd - Tiles
  ldx #$1000
  stx $2116
  RT_DMA $01, $18, Map, MapEnd - Map
  sep #$30
  .i8
  stz $4208
  stz $420A
  lda #$0F
  sta $2100
  lda $4210
  lda #$80            ; NMI on
  sta $4200
  cli
@wait:
  wai
  bra @wait

Nmi:
  stz $2121           ; words 0-15 and $50-$5F as the frame left them
  ldx #0
@keep0:
  lda $213B
  sta $0100,x
  inx
  cpx #32
  bne @keep0
  lda #$50
  sta $2121
  ldx #0
@keep50:
  lda $213B
  sta $0120,x
  inx
  cpx #32
  bne @keep50
  stz $2121           ; the colours back
  ldx #0
@put0:
  lda Base,x
  sta $2122
  inx
  cpx #30
  bne @put0
  lda #$50
  sta $2121
  ldx #16
@put50:
  lda #$63
  sta $2122
  lda #$0C
  sta $2122
  dex
  bne @put50
  lda #$50            ; CGADD at $50 for the frame
  sta $2121
  ldx #0              ; channel 1: Tab1, channel 2: Tab2, both to CGDATA
@chan1:
  lda Chan,x
  sta $4310,x
  inx
  cpx #7
  bne @chan1
  ldx #0
@chan2:
  lda Chan + 7,x
  sta $4320,x
  inx
  cpx #7
  bne @chan2
  stz Event
  ldy #$02
  jsr Arm
  lda $4210
  rti

; The IRQ of event `Event` armed.
Arm:
  ldx Event
  lda Lines,x
  sta $4209
  lda Htimes,x
  sta $4207
  lda $4211
  lda #$B0            ; NMI and H+V IRQ
  sta $4200
  rts

Irq:
  sty $420B
  lda $4211
  inc Event
  ldy #$04
  lda Event
  cmp #2
  bcs @last
  jsr Arm
  rti
@last:
  lda #$80            ; NMI only
  sta $4200
  rti

Lines:
  .byte 40, 80
Htimes:
  .byte 83, 235
; DMAP, BBAD, source (3 bytes), count (2 bytes) of channels 1 and 2.
Chan:
  .byte $00, $22, <Tab1, >Tab1, ^Tab1, 12, 0
  .byte $00, $22, <Tab2, >Tab2, ^Tab2, 16, 0
Tab1:
  .word $4001, $4002, $4003, $4004, $4005, $4006
Tab2:
  .word $2020, $2040, $2060, $2080, $20A0, $20C0, $20E0, $2100
Base:
.repeat 15, i
  .word i * $0421
.endrepeat

; Tile t + 1 (t = 0-6): every row four pixels of colour 2t + 1, then four
; of 2t + 2 (planes 0-1 of the rows, then planes 2-3).
Tiles:
.repeat 7, t
  .repeat 8
    .byte ((2 * t + 1) & 1) * $F0 | ((2 * t + 2) & 1) * $0F
    .byte (((2 * t + 1) >> 1) & 1) * $F0 | (((2 * t + 2) >> 1) & 1) * $0F
  .endrepeat
  .repeat 8
    .byte (((2 * t + 1) >> 2) & 1) * $F0 | (((2 * t + 2) >> 2) & 1) * $0F
    .byte (((2 * t + 1) >> 3) & 1) * $F0 | (((2 * t + 2) >> 3) & 1) * $0F
  .endrepeat
.endrepeat
TilesEnd:
Map:
.repeat 32
  .repeat 32, m
    .word 1 + (m .mod 7)
  .endrepeat
.endrepeat
MapEnd:
