; Uploads a small sound driver through the audio processor's boot
; handshake: it keys on all eight voices, each looping the same 16-sample
; square-wave BRR block at its own pitch ($0400 ... $1400), direct gain
; $7F, voice volume $30 and master volume $7F on both sides, echo writes
; off; then starts timer 0 (target $10: a step every 2 ms) and idles
; polling its output, counting the steps in $00 of audio RAM.
.p816
.include "header.inc"

SNES_HEADER "HALVEX AUDIO VOICES", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.include "apu_upload.inc"

.segment "RODATA"
.macro VOICE v, ph
  .byte (v << 4) | 0, $30, (v << 4) | 1, $30   ; volume
  .byte (v << 4) | 2, $00, (v << 4) | 3, ph    ; pitch
  .byte (v << 4) | 4, $00                      ; source 0
  .byte (v << 4) | 5, $00, (v << 4) | 7, $7F   ; GAIN mode, direct gain $7F
.endmacro
; Image of audio RAM from $0200.
SpcData:
  ; $0200: write (register, value) pairs from the table to the S-DSP
  .byte $CD, $00              ; MOV X,#0
  .byte $F5, $40, $02         ; MOV A,!$0240+X
  .byte $C4, $F2              ; MOV $F2,A
  .byte $3D                   ; INC X
  .byte $F5, $40, $02         ; MOV A,!$0240+X
  .byte $C4, $F3              ; MOV $F3,A
  .byte $3D                   ; INC X
  .byte $C8, DspTableEnd - DspTable ; CMP X,#len
  .byte $D0, $F0              ; BNE $0202
  ; $0212: timer 0 on, then idle until it steps, count the step, again
  .byte $8F, $10, $FA         ; MOV $FA,#$10
  .byte $8F, $01, $F1         ; MOV $F1,#$01
  .byte $E4, $FD              ; $0218: MOV A,$FD
  .byte $F0, $FC              ; BEQ $0218
  .byte $AB, $00              ; INC $00
  .byte $2F, $F8              ; BRA $0218
  .res $40 - (* - SpcData), $00
DspTable:                     ; $0240
  .byte $6C, $20              ; FLG: out of reset, unmuted, no echo writes
  .byte $5D, $03              ; DIR: $0300
  .byte $0C, $7F, $1C, $7F    ; master volume
  .byte $4D, $00              ; no voice echoed
  VOICE 0, $04
  VOICE 1, $05
  VOICE 2, $06
  VOICE 3, $08
  VOICE 4, $0A
  VOICE 5, $0C
  VOICE 6, $10
  VOICE 7, $14
  .byte $4C, $FF              ; key on all eight
DspTableEnd:
  .res $100 - (* - SpcData), $00
  ; $0300: directory entry 0 -> $0310, loop $0310
  .word $0310, $0310
  .res $110 - (* - SpcData), $00
  ; $0310: one BRR block, shift 12, filter 0, end + loop
  .byte $C3, $77, $77, $77, $77, $99, $99, $99, $99
SpcEnd:
SpcLen = SpcEnd - SpcData
