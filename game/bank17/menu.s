; Bank-17 menu routines at their ROM addresses in a Super FX LoROM image, for
; the native-against-interpreter comparison of the translated bodies: the
; menu panel and its 3x3 tile blocks. ROM tables are synthetic;
; push_sound_queue is bank 00's own code (its include file).
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK17 MENU", $20, $14, $07, $00

; Pads the segment up to a ROM address (a routine or table placed behind
; the code before it).
.macro AT addr
  .assert * <= addr, error, "code runs past the next address"
  .res addr - *, $00
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
@loop:
  bra @loop
.segment "VECTORS"
  .word 0, 0, .loword(EmptyVector), .loword(EmptyVector), .loword(EmptyVector), .loword(EmptyVector), 0, .loword(EmptyVector)
  .word 0, 0, .loword(EmptyVector), 0, .loword(EmptyVector), .loword(EmptyVector), .loword(Reset), .loword(EmptyVector)

.a8
.i8
.include "bank00/sound_queue.inc"

; ==== Bank $17 ====
.segment "B17"
.org $178000

; ---- Menu panel ----
AT $17912F
.a8
.i8
;@ body CODE_17912F M1X1
CODE_17912F:
  rep #$30
.a16
.i16
  lda $1106
  and #$0001
  beq @page
  lda #$0380
@page:
  sta $10
  lda $1129
  asl a
  tax
  lda $93C3,x
  sta $12
  ; Rows 0-11 blank.
  ldx $10
  ldy #$0080
  lda #$21BF
@blank:
  sta $0A06,x
  sta $0B06,x
  sta $0C06,x
  inx
  inx
  dey
  bne @blank
  ; The frame, columns 4-27.
  ldx $10
  ldy #$0000
@frame:
  lda $92C7,y
  ora $12
  sta $0A0E,x
  lda $92F7,y
  ora $12
  sta $0A4E,x
  lda $9327,y
  ora $12
  sta $0A8E,x
  sta $0ACE,x
  sta $0B0E,x
  sta $0B4E,x
  sta $0B8E,x
  sta $0BCE,x
  sta $0C0E,x
  sta $0C4E,x
  sta $0C8E,x
  lda $9357,y
  ora $12
  sta $0CCE,x
  inx
  inx
  iny
  iny
  cpy #$0030
  bcc @frame
  ; The inset box, columns 22-26, rows 2-10.
  ldx $10
  ldy #$0000
@box:
  lda $9387,y
  sta $0AB2,x
  lda $9391,y
  sta $0AF2,x
  sta $0B32,x
  sta $0B72,x
  sta $0BB2,x
  sta $0BF2,x
  sta $0C32,x
  sta $0C72,x
  lda $939B,y
  sta $0CB2,x
  inx
  inx
  iny
  iny
  cpy #$000A
  bcc @box
  ; The three five-tile groups on row 7.
  ldx $10
  ldy #$0000
@groups:
  lda $93A5,y
  ora $12
  sta $0BD2,x
  lda $93AF,y
  ora $12
  sta $0BDC,x
  lda $93B9,y
  ora $12
  sta $0BE6,x
  inx
  inx
  iny
  iny
  cpy #$000A
  bcc @groups
  ; $80 more on the tiles of page 1.
  lda $1106
  and #$0001
  xba
  lsr a
  sta $02
  ; The title, rows 1-2 from column 7.
  lda #$2200
  ora $02
  ora $12
  sta $00
  ldx $10
  ldy #$000D
@title:
  lda $00
  sta $0A54,x
  ora #$0010
  sta $0A94,x
  inc $00
  inx
  inx
  dey
  bne @title
  ; The strip, rows 9-10 from column 5, and column 21.
  lda #$2220
  ora $02
  ora $12
  sta $00
  ldx $10
  ldy #$0010
@strip:
  lda $00
  sta $0C50,x
  ora #$0010
  sta $0C90,x
  inc $00
  inx
  inx
  dey
  bne @strip
  lda $00
  clc
  adc #$0010
  sta $0C50,x
  ora #$0010
  sta $0C90,x
  ; One icon per entry, its tiles by the entry's state.
  sep #$10
.i8
  ldx #$00
@entry:
  lda $1123,x
  asl a
  tay
  lda $93E1,y
  ora $93F9,y
  sta $00
  lda $93CB,x
  clc
  adc $10
  sta $0A
  clc
  adc #$0040
  sta $0C
  clc
  adc #$0040
  sta $0E
  jsr .loword(CODE_179407)
  inx
  inx
  cpx #$06
  bcc @entry
  ; The menu kind's two icons.
  lda $1129
  asl a
  asl a
  tax
@kind:
  lda $93D1,x
  sta $00
  txa
  and #$0002
  tay
  lda $93DD,y
  clc
  adc $10
  sta $0A
  clc
  adc #$0040
  sta $0C
  clc
  adc #$0040
  sta $0E
  jsr .loword(CODE_179407)
  inx
  inx
  txa
  and #$0002
  bne @kind
  lda $1106
  eor #$FFFF
  and #$0001
  sta $1106
  sep #$30
.a8
  rts

; The panel's tables (synthetic): frame rows, inset box, the five-tile
; groups, the kinds' panel words, the icon positions and tiles.
AT $1792C7
  .repeat 24, i
  .word $0100 + i
  .endrepeat
  .repeat 24, i
  .word $0120 + i
  .endrepeat
  .repeat 24, i
  .word $0140 + i
  .endrepeat
  .repeat 24, i
  .word $0160 + i
  .endrepeat
  .repeat 5, i
  .word $0180 + i
  .endrepeat
  .repeat 5, i
  .word $0190 + i
  .endrepeat
  .repeat 5, i
  .word $01A0 + i
  .endrepeat
  .repeat 5, i
  .word $01B0 + i
  .endrepeat
  .repeat 5, i
  .word $01C0 + i
  .endrepeat
  .repeat 5, i
  .word $01D0 + i
  .endrepeat
; $17:93C3: panel word by menu kind (four words).
  .word $0000, $0400, $0C00, $1000
; $17:93CB: top-left of each entry's icon (page 0).
  .word $0B0C, $0B1C, $0B2C
; $17:93D1: the kinds' two icon bases (three kinds).
  .word $2040, $2050, $2460, $2470, $2880, $2890
; $17:93DD: top-left of the two kind icons.
  .word $0A72, $0B72
; $17:93E1 and $17:93F9: entry icon bases by state (states 0-6; the
; second table ends where the block routine begins).
  .word $0200, $0209, $0212, $021B, $0224, $022D, $00F8, $023F, $0248, $0251, $025A, $0263
  .word $2000, $2400, $2800, $2C00, $3000, $0400, $FF00

; ---- One 3x3 tile block ----
AT $179407
;@ body CODE_179407 M1X1 M0X1
CODE_179407:
  ldy #$00
@col:
  tya
  lsr a
  clc
  adc $00
  sta ($0A),y
  inc a
  inc a
  inc a
  sta ($0C),y
  inc a
  inc a
  inc a
  sta ($0E),y
  iny
  iny
  cpy #$06
  bne @col
  rts
