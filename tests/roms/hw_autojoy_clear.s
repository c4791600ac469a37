; NMITIMEN's automatic-read bit cleared while the read runs. Each case is a
; frame: NMITIMEN is set to the case's value during the picture (H+V IRQ,
; bit 0 as the case has it), an IRQ at (line, HTIME) wakes the CPU from WAI
; and the handler runs the case's action (its first access about
; 4 x HTIME + 40 clocks into the line):
;   ActClear  NMITIMEN = $00
;   ActBusy   wait for HVBJOY bit 0 (from line 224), then NMITIMEN = $00
;   ActPulse  NMITIMEN = $01, then $00 at once (bit 0 set about 60 clocks
;             into line 225, cleared 30 later)
;   ActPulse2 the pulse, then two $4016 reads (both before the read's first
;             bit at 256 clocks)
; Then the case waits for HVBJOY's busy bit to clear, reads JOY1 and makes
; 16 reads of $4016.
; Results, 8 bytes a case from $0100:
;   +0  JOY1 after the read (word)
;   +2  bit 0 of the 16 $4016 reads after it, the first in bit 15 (word)
;   +4  ActPulse2: bit 0 of its two $4016 reads (bytes)
; $A5 at $01F0 when done.
.p816
.include "header.inc"
.include "autojoy.inc"

SNES_HEADER "HALVEX HW JOY CLEAR", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

kCases = 6
CaseIdx = $10
ResOff = $12
Action = $14
Manual = $16
Res = $0100

.segment "CODE"
EMPTY_VECTOR_HANDLER

Reset:
  sei
  clc
  xce
  rep #$30
  .a16
  .i16
  ldx #$1FFF
  txs
  stz CaseIdx
  stz ResOff
  sep #$20
  .a8
  stz $4200
  lda #$80            ; forced blank
  sta $2100
@case:
@vblank:              ; the next frame's picture
  bit $4212
  bpl @vblank
@picture:
  bit $4212
  bmi @picture
  rep #$20
  .a16
  lda CaseIdx
  asl
  asl
  asl
  tax
  lda Cases + 0,x
  sta Action
  lda Cases + 2,x
  sta $4207           ; HTIME, both bytes
  lda Cases + 4,x
  sta $4209           ; VTIME, both bytes
  ldy ResOff
  sep #$20
  .a8
  lda $4211
  lda Cases + 6,x
  sta $4200
  cli
  wai
  sei
@busy:
  lda $4212
  lsr
  bcs @busy
  stz $4200
  lda $4211
  rep #$20
  .a16
  lda $4218
  sta Res + 0,y
  sep #$20
  .a8
  MANUAL_READS Manual
  rep #$20
  .a16
  lda Manual
  sta Res + 2,y
  tya
  clc
  adc #8
  sta ResOff
  inc CaseIdx
  lda CaseIdx
  sep #$20
  .a8
  cmp #kCases
  beq @done
  jmp @case
@done:
  lda #$A5
  sta $01F0
@forever:
  bra @forever

; Y: the case's results.
Irq:
  jmp (Action)
ActClear:
  stz $4200
  bra Back
ActBusy:
  lda $4212
  lsr
  bcc ActBusy
  stz $4200
  bra Back
ActPulse:
  lda #$01
  sta $4200
  stz $4200
  bra Back
ActPulse2:
  lda #$01
  sta $4200
  stz $4200
  lda $4016
  xba
  lda $4016
  and #$01
  sta Res + 5,y
  xba
  and #$01
  sta Res + 4,y
Back:
  lda $4211
  rti

; The cases: .word action, HTIME, line (VTIME); .byte NMITIMEN, 0
Cases:
  .word ActBusy, 300, 224   ; cleared as soon as HVBJOY shows the read (e 69)
  .byte $31, 0
  .word ActClear, 10, 225   ; cleared at e 81, line 225
  .byte $31, 0
  .word ActClear, 100, 226  ; cleared at e 1,805, after seven bits
  .byte $31, 0
  .word ActClear, 300, 227  ; cleared at e 3,969, after fifteen bits
  .byte $31, 0
  .word ActPulse, 0, 225    ; set at e 57, cleared at e 87
  .byte $30, 0
  .word ActPulse2, 0, 225   ; the same, $4016 read at e 117 and 173
  .byte $30, 0
