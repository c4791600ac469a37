; CGDATA written while the picture is shown lands where the PPU reads
; CGRAM at that dot, not at CGADD. Mode 1 with nothing but the backdrop, so
; the PPU reads word 0 at every dot. Each frame the NMI handler keeps CGRAM
; words 0 and $50 (read through $213B) at $0100 and $0102, sets word 0
; white, points CGADD at $50 and arms an H+V IRQ at the first of three
; (line, HTIME, colour). The IRQ, waking the CPU from WAI, writes the
; colour's low byte with STY $2122 (starting at H 4h + 1) and its high byte
; with STX $2122 30 clocks later (dot h + 7, column h - 15), then arms the
; next one:
;   line 40,  HTIME 60:  red   from column 45
;   line 80,  HTIME 120: green from column 105
;   line 120, HTIME 180: blue  from column 165
; Word 0 keeps each colour for the lines after; word $50 stays $0C63.
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX HW CGRAM SHOWN", $20, $00, $07, $00
SNES_VECTORS Nmi, Irq, Reset

Event = $10

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  RT_BACKDROP_ONLY
  lda #$50            ; word $50: $0C63
  sta $2121
  lda #$63
  sta $2122
  lda #$0C
  sta $2122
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
  stz $2121           ; words 0 and $50 as the frame left them
  lda $213B
  sta $0100
  lda $213B
  sta $0101
  lda #$50
  sta $2121
  lda $213B
  sta $0102
  lda $213B
  sta $0103
  stz $2121           ; word 0 white again
  lda #$FF
  sta $2122
  lda #$7F
  sta $2122
  lda #$50            ; CGADD at $50 for the frame
  sta $2121
  stz Event
  jsr Arm
  lda $4210
  rti

; The IRQ of event `Event` armed: its line, HTIME and colour (Y low, X high).
Arm:
  ldx Event
  lda Lines,x
  sta $4209
  lda Htimes,x
  sta $4207
  txa
  asl
  tax
  ldy Colours,x
  lda Colours + 1,x
  tax
  lda $4211
  lda #$B0            ; NMI and H+V IRQ
  sta $4200
  rts

Irq:
  sty $2122
  stx $2122
  lda $4211
  inc Event
  lda Event
  cmp #3
  bcs @last
  jsr Arm
  rti
@last:
  lda #$80            ; NMI only
  sta $4200
  rti

Lines:
  .byte 40, 80, 120
Htimes:
  .byte 60, 120, 180
Colours:
  .word $001F, $03E0, $7C00
