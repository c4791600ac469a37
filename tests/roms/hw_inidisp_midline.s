; INIDISP written part-way along a line: its brightness reaches the
; picture 154 clocks after the beam the write finds (a write at dot d shows
; from column d + 16 or 17 on); the columns before keep the old value.
; Mode 1 with nothing but the backdrop (white); HDMA writes INIDISP $0F at
; every visible line's HDMA point, so each line starts at full brightness;
; an H IRQ on every line at HTIME h wakes the CPU from WAI and the
; handler's first instruction, STX $2100 with X = $07, starts at H 4h + 1:
; the brightness changes from H 4h + 155, column h + 16. The main line then
; sets the next line's HTIME by its band of 64 lines:
;   61   column 77
;   67   column 83
;   240  past the line's last column (256): the line stays bright
;   330  into the next line, from column 5 (lines 193 on: line 192's
;        write is the first at H 1321)
.p816
.include "header.inc"
.include "rt_ppu.inc"

SNES_HEADER "HALVEX HW INIDISP DOT", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
RtZeroByte: .byte 0

Reset:
  RT_BOOT
  RT_BACKDROP_ONLY
  stz $2121           ; the backdrop white
  lda #$FF
  sta $2122
  lda #$7F
  sta $2122
  stz $4300           ; HDMA channel 0: one byte a line to INIDISP
  stz $4301
  ldx #.loword(Table)
  stx $4302
  lda #^Table
  sta $4304
  lda #$01
  sta $420C
  lda Htimes          ; the first band's HTIME
  sta $4207
  stz $4208
  lda $4211
  lda #$10            ; H IRQ on every line
  sta $4200
  sep #$30            ; 8-bit index: X = $07, what the handler writes
  .i8
  ldx #$07
  cli
@line:                ; (waiting: the handler starts at the IRQ position)
  wai
  lda $2137           ; the line, for the next one's HTIME
  lda $213F
  lda $213D
  inc a
  lsr
  lsr
  lsr
  lsr
  lsr
  lsr
  and #$03
  tay
  lda Htimes,y
  sta $4207
  lda HtimesHigh,y
  sta $4208
  bra @line

Irq:
  stx $2100           ; dimmer from here on the line
  bit $4211
  rti

Htimes:
  .byte 61, 67, 240, <330
HtimesHigh:
  .byte 0, 0, 0, >330

Table:
  .byte $FF
  .res 127, $0F
  .byte $E1
  .res 97, $0F
  .byte $00
