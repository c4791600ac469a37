; HDMA channels enabled during the frame, all on CGRAM colour 0 (the
; backdrop; mode 3 to CGADD/CGDATA) with nothing else on the screen. An
; H-IRQ comes on every line (HTIME 20), its handler reads the line from
; the counter latch:
;   channel 2, on from the frame start: a 99-line repeat entry of colours
;     G(k) = k + (k / 32) * $0400. The handler switches it off and on
;     again on every line: it goes on as if never touched.
;   channel 1, line 100: table address ($4318) and line counter ($431A = 1)
;     set by hand, then enabled: the count runs out on line 100, its entry
;     ($01, colour $03E0) loads there and transfers on line 101.
;   channel 3, line 150 (first thing in the handler, flagged on line 149):
;     the same by hand, enabled, then a general DMA of
;     4 KiB (some 24 lines) on channel 0: its repeat entry of 10 colours
;     $7C00 + j loads on line 150 and transfers on lines 151-160 while the
;     DMA runs.
; The colour a line's HDMA writes shows from the next line on: picture
; row r = line r + 1.
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX HW HDMA MID", $20, $00, $07, $00
SNES_VECTORS Nmi, Irq, Reset

Shadow = $10          ; what HDMAEN holds
DmaNext = $11         ; set on line 149: the next IRQ starts the DMA

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  lda #$03            ; channel 2: mode 3 to $2121-$2122, table Gradient
  sta $4320
  lda #$21
  sta $4321
  ldx #.loword(Gradient)
  stx $4322
  lda #^Gradient
  sta $4324
  lda #$03            ; channels 1 and 3: the same, by hand later
  sta $4310
  sta $4330
  lda #$21
  sta $4311
  sta $4331
  lda #^Green
  sta $4314
  sta $4334
  stz $212C           ; backdrop only
  stz DmaNext
  lda #20             ; H-IRQ at dot 20 on every line
  sta $4207
  stz $4208
  lda #$04
  sta Shadow
  sta $420C
  lda #$0F
  sta $2100
  lda #$90            ; NMI and H-IRQ
  sta $4200
  cli
@forever:
  bra @forever

Nmi:
  rep #$30
  pha
  phx
  sep #$20
  .a8
  lda #$04            ; channel 2 only for the next frame
  sta Shadow
  sta $420C
  rep #$30
  .a16
  plx
  pla
  rti

Irq:
  rep #$30
  pha
  phx
  sep #$20
  .a8
  lda $4211
  lda DmaNext         ; line 150: at once, before the line's picture
  bne @blue
  lda Shadow          ; channel 2 off and on again
  and #$FB
  sta $420C
  lda Shadow
  sta $420C
  lda $2137
  lda $213F
  lda $213D
  xba
  lda $213D
  and #$01
  bne @done
  xba
  cmp #100
  beq @green
  cmp #149
  bne @done
  inc DmaNext
@done:
  rep #$30
  .a16
  plx
  pla
  rti
  .a8
@green:
  ldx #.loword(Green)
  stx $4318
  lda #$01
  sta $431A
  lda Shadow
  ora #$02
  sta Shadow
  sta $420C
  bra @done
@blue:
  stz DmaNext
  ldx #.loword(Blue)
  stx $4338
  lda #$01
  sta $433A
  lda Shadow
  ora #$08
  sta Shadow
  sta $420C
  ; 4 KiB from ROM to the work RAM port
  ldx #$1000
  stx $2181
  stz $2183
  lda #$00
  sta $4300
  lda #$80
  sta $4301
  ldx #$8000
  stx $4302
  lda #$02
  sta $4304
  ldx #$1000
  stx $4305
  lda #$01
  sta $420B
  bra @done

.segment "BANK1"
Gradient:
  .byte $80 | 99
  .repeat 99, K
    .byte 0, 0
    .word K + (K / 32) * $0400
  .endrepeat
  .byte 0
Green:
  .byte $01, 0, 0
  .word $03E0
  .byte 0
Blue:
  .byte $80 | 10
  .repeat 10, J
    .byte 0, 0
    .word $7C00 + J
  .endrepeat
  .byte 0
