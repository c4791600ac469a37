; The pad lines while the automatic joypad read runs. Each case is a frame:
; NMITIMEN is set to the case's value during the picture, then each step
; wakes the CPU from WAI with an H+V IRQ at (line, HTIME), and the
; handler's first access after `jmp (Action)` is the step's own:
;   ActSer   write JOYSER0 ($4016) = value
;   ActPulse write JOYSER0 = value, then 0 (a latch pulse of one store)
;   ActNmi   write NMITIMEN ($4200) = value (the IRQ bits kept set)
;   ActJoy   read JOY1 ($4218/$4219, one 16-bit read)
;   ActPort  read JOYSER0 ($4016) once
; The access comes about 4 x HTIME + 40 clocks into its line; its clock e
; from line 225 H 0 is in each case's comment. After the last step the
; case waits for HVBJOY's busy bit to clear, switches everything off,
; reads JOY1 and makes 16 reads of $4016.
; Results, 16 bytes a case from $0100:
;   +0   JOY1 before the case (word)
;   +2   a word per step: a read's value (bit 0 of a $4016 read); after a
;        write, HVBJOY bit 0 (1 busy) in its high byte
;   +10  JOY1 after the read's time (word)
;   +12  bit 0 of the 16 $4016 reads then, the first in bit 15 (word)
; $A5 at $01F0 when done.
.p816
.include "header.inc"
.include "autojoy.inc"

SNES_HEADER "HALVEX HW JOY LATCH", $20, $00, $07, $00
SNES_VECTORS EmptyVector, Irq, Reset

CaseIdx = $10
ResOff = $12
StepPtr = $14
ResPtr = $16
Action = $18
Manual = $1A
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
  stz StepPtr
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
  ldx CaseIdx
  lda CaseNmi,x
  sta $4200
  rep #$20
  .a16
  ldy ResOff
  lda $4218
  sta Res + 0,y
  tya
  clc
  adc #Res + 2
  sta ResPtr
@step:
  ldy StepPtr
  lda Steps + 0,y     ; the action, 0 after the last step
  beq @last
  sta Action
  lda Steps + 2,y
  sta $4207           ; HTIME, both bytes
  lda Steps + 4,y
  sta $4209           ; VTIME, both bytes
  ldx ResPtr
  sep #$20
  .a8
  lda $4211
  lda Steps + 6,y
  cli
  wai
  sei
  rep #$20
  .a16
  lda StepPtr
  clc
  adc #8
  sta StepPtr
  inc ResPtr
  inc ResPtr
  bra @step
@last:
  tya
  clc
  adc #8
  sta StepPtr
  sep #$20
  .a8
@busy:
  lda $4212
  lsr
  bcs @busy
  stz $4200
  lda $4211
  rep #$20
  .a16
  ldy ResOff
  lda $4218
  sta Res + 10,y
  sep #$20
  .a8
  MANUAL_READS Manual
  rep #$20
  .a16
  lda Manual
  sta Res + 12,y
  tya
  clc
  adc #16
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

; X: the step's result.
Irq:
  jmp (Action)
ActSer:
  sta $4016
  bra Written
ActPulse:
  sta $4016
  stz $4016
  bra Written
ActNmi:
  sta $4200
  bra Written
ActJoy:
  ldy $4218
  rep #$20
  .a16
  tya
  sta a:0,x
  sep #$20
  .a8
  bra Back
ActPort:
  lda $4016
  and #$01
  sta a:0,x
  bra Back
Written:
  lda $4212
  and #$01
  sta a:1,x
Back:
  lda $4211
  rti

; The cases.
kCases = 15
CaseNmi:
  .byte $31
  .byte $31
  .byte $31
  .byte $31
  .byte $31
  .byte $30
  .byte $30
  .byte $30
  .byte $30
  .byte $31
  .byte $31
  .byte $31
  .byte $31
  .byte $31
  .byte $31
; Steps: .word action, HTIME; .word line (VTIME); .word value
Steps:
  ; A1: JOYSER0 set at e 960, cleared at 2496
  .word ActSer, 230, 225, $01
  .word ActSer, 273, 226, $00
  .word 0, 0, 0, 0
  ; A2: JOYSER0 set at e 960, cleared at 2368
  .word ActSer, 230, 225, $01
  .word ActSer, 241, 226, $00
  .word 0, 0, 0, 0
  ; A3: JOYSER0 set at e 64, cleared at 3520
  .word ActSer, 6, 225, $01
  .word ActSer, 188, 227, $00
  .word 0, 0, 0, 0
  ; A4: JOYSER0 set at e 1472, cleared at 4480
  .word ActSer, 17, 226, $01
  .word ActSer, 87, 228, $00
  .word 0, 0, 0, 0
  ; A5: $4016 read at e 64 and 1472
  .word ActPort, 6, 225, $00
  .word ActPort, 17, 226, $00
  .word 0, 0, 0, 0
  ; B1: enabled from e -1600 to -200
  .word ActNmi, 272, 223, $31
  .word ActNmi, 281, 224, $30
  .word 0, 0, 0, 0
  ; B2: enabled from e -700 to 960
  .word ActNmi, 156, 224, $31
  .word ActNmi, 230, 225, $30
  .word 0, 0, 0, 0
  ; B3: enabled from e -700 to 2112, again at 3520
  .word ActNmi, 156, 224, $31
  .word ActNmi, 177, 226, $30
  .word ActNmi, 188, 227, $31
  .word 0, 0, 0, 0
  ; B4: enabled from e 960 to 2496
  .word ActNmi, 230, 225, $31
  .word ActNmi, 273, 226, $30
  .word 0, 0, 0, 0
  ; C1: JOY1 read at e 64, 1472, 2880
  .word ActJoy, 6, 225, $00
  .word ActJoy, 17, 226, $00
  .word ActJoy, 28, 227, $00
  .word 0, 0, 0, 0
  ; C2: JOY1 read at e 320, 1728, 4160
  .word ActJoy, 70, 225, $00
  .word ActJoy, 81, 226, $00
  .word ActJoy, 7, 228, $00
  .word 0, 0, 0, 0
  ; A6: JOYSER0 set at e 3000, cleared at 4160 (after the last sample)
  .word ActSer, 58, 227, $01
  .word ActSer, 7, 228, $00
  .word 0, 0, 0, 0
  ; A7: a JOYSER0 pulse at e 1472
  .word ActPulse, 17, 226, $01
  .word 0, 0, 0, 0
  ; B5: disabled from e -700 (before the start) to 320
  .word ActNmi, 156, 224, $30
  .word ActNmi, 70, 225, $31
  .word 0, 0, 0, 0
  ; B6: disabled from e -700 to 2112
  .word ActNmi, 156, 224, $30
  .word ActNmi, 177, 226, $31
  .word 0, 0, 0, 0
