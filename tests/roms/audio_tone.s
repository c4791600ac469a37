; Uploads a small SPC700 program through the audio processor's boot
; handshake and lets it play a square-wave tone on voice 0:
;   16-sample looping BRR block (8 x +14336, 8 x -14336), pitch $0800
;   -> 32,040 / 2 / 16 = 1,001.25 Hz, direct gain $7F, voice and master
;   volume $7F on both sides, echo writes off.
.p816
.include "header.inc"

SNES_HEADER "HALVEX AUDIO TONE", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.include "apu_upload.inc"

.segment "RODATA"
; Image of audio RAM from $0200.
SpcData:
  ; $0200: write (register, value) pairs from the table to the S-DSP, then idle
  .byte $CD, $00              ; MOV X,#0
  .byte $F5, $20, $02         ; MOV A,!$0220+X
  .byte $C4, $F2              ; MOV $F2,A
  .byte $3D                   ; INC X
  .byte $F5, $20, $02         ; MOV A,!$0220+X
  .byte $C4, $F3              ; MOV $F3,A
  .byte $3D                   ; INC X
  .byte $C8, DspTableEnd - DspTable ; CMP X,#len
  .byte $D0, $F0              ; BNE $0202
  .byte $2F, $FE              ; BRA $
  .res $20 - (* - SpcData), $00
DspTable:                     ; $0220
  .byte $6C, $20              ; FLG: out of reset, unmuted, no echo writes
  .byte $5D, $03              ; DIR: $0300
  .byte $0C, $7F, $1C, $7F    ; master volume
  .byte $00, $7F, $01, $7F    ; voice 0 volume
  .byte $02, $00, $03, $08    ; pitch $0800
  .byte $04, $00              ; source 0
  .byte $05, $00              ; GAIN mode
  .byte $07, $7F              ; direct gain $7F
  .byte $4C, $01              ; key on voice 0
DspTableEnd:
  .res $100 - (* - SpcData), $00
  ; $0300: directory entry 0 -> $0310, loop $0310
  .word $0310, $0310
  .res $110 - (* - SpcData), $00
  ; $0310: one BRR block, shift 12, filter 0, end + loop
  .byte $C3, $77, $77, $77, $77, $99, $99, $99, $99
SpcEnd:
SpcLen = SpcEnd - SpcData
