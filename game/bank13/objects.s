; The bank-13 level-object entries in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK13 OBJECTS", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ==== Row and column tile selectors ====
.segment "S8645"
.a8
.i8
;@ body CODE_138645 M1X1
CODE_138645:
  lda $2C
  bne @not_top
  jsr $8712
  lda $87E2,y
  tay
  rts
@not_top:
  inc a
  cmp $2E
  bne @between
  jsr $8712
  lda $8840,y
  tay
  rts
@between:
  jsr $8712
  lda $8784,y
  tay
  rts

;@ body CODE_138666 M1X1
CODE_138666:
  lda $28
  bne @not_first
  jsr $8712
  lda $88FC,y
  tay
  rts
@not_first:
  inc a
  cmp $2A
  bne @between
  jsr $8712
  lda $895A,y
  tay
  rts
@between:
  ldy $A1
  lda $889E,y
  tay
  rts

; ---- stand-in of the interpreted index routine at $13:8712 ----
; An index below $5E from the column and row: (column x 2 + row) AND $3F;
; counts its calls in $A3.
.segment "S8712"
  inc $A3
  lda $28
  asl a
  clc
  adc $2C
  and #$3F
  tay
  rts

; ---- synthetic ROM tables: six byte tables of $5E entries each, in the
; order rows between, top row, bottom row, columns between, first column,
; last column ----
.segment "T8784"
.repeat 6, t
.repeat $5E, i
  .byte (t * $40 + i * 3 + 1) & $FF
.endrepeat
.endrepeat

; ==== Tile-class test of the nine-region chooser ====
.segment "SAC04"
.a16
.i8
;@ body CODE_13AC04 M0X1
CODE_13AC04:
  stz $00
  lda $12
  and #$FF00
  cmp $1A62
  bne @done
  inc $00
@done:
  lda $00
  rts

; ==== Stand-ins of the bank-12 neighbour steps and random source ====
; Entered with 16-bit A and X/Y. The tile at (x + dx, y + [$2C] + dy) from
; the tile_position in $0E: x wraps at 256 tiles, y at 128; X = A = its map
; offset (page of its screen from the screen page table, no page = page 0),
; $00 = the tile within the screen x 2, carry clear.
.segment "N8719"
.a16
.i16
  lda #$FFFF           ; above
  ldx #$0000
  jmp step
.segment "N875D"
  lda #$0001           ; below
  ldx #$0000
  jmp step
.segment "N87A1"
  lda #$0000           ; left
  ldx #$FFFF
  jmp step
.segment "N87E2"
  lda #$0000           ; right
  ldx #$0001
  jmp step
; The random source: a scripted byte ($1FFE) in A's low byte; P restored.
.segment "N8875"
  php
  sep #$20
  lda $1FFE
  plp
  rtl
.segment "N8900"
.a16
.i16
step:
  phx                  ; dx
  pha                  ; dy
  lda $0E
  lsr a
  lsr a
  lsr a
  lsr a
  and #$000F
  pha                  ; y tile; dy at 3,s, dx at 5,s
  lda $0E
  xba
  and #$0070
  ora 1,s
  clc
  adc $2C
  clc
  adc 3,s
  and #$007F
  sta 1,s              ; y (7 bits)
  lda $0E
  and #$0F00
  lsr a
  lsr a
  lsr a
  lsr a
  sta 3,s
  lda $0E
  and #$000F
  ora 3,s
  clc
  adc 5,s
  and #$00FF
  sta 3,s              ; x (8 bits)
  lda 1,s
  and #$000F
  asl a
  asl a
  asl a
  asl a
  sta 5,s
  lda 3,s
  and #$000F
  ora 5,s
  asl a
  sta $00              ; tile within the screen x 2
  lda 3,s
  lsr a
  lsr a
  lsr a
  lsr a
  sta 5,s
  lda 1,s
  and #$0070
  ora 5,s
  tax                  ; screen number
  lda $6CAA,x
  and #$003F
  xba
  asl a
  clc
  adc $00
  tax
  pla
  pla
  pla
  txa
  clc
  rtl

; ==== Banded column tile callback and its head routines ====
; Side-cap words: $905F by the caller's X, then by the column (first, last)
; the tiles above, below and beside.
.segment "T905F"
  .word $DF00, $5F02
  .word $6300, $6302
  .word $6700, $6702
  .word $6B00, $6B02

; The side-cap routine starts with a jump over the entries of its
; neighbours in the head-routine table.
.segment "S907E"
.a16
.i16
;@ body bank_13_907E M0X0
bank_13_907E:
  jmp side_caps
; ---- stand-ins of the interpreted head routines of styles 4, 6, 8, 12 ----
.segment "S9084"
  lda #$8406
  rts
.segment "S908E"
  lda #$8E08
  rts
.segment "S9094"
  lda #$9404
  rts
.segment "S90A0"
side_caps:
  cmp #$9500
  beq @cap
  ldx #$FFFF
  rts
@cap:
  lda $905F,x
  sta $04
  ldx #$0000
  lda $28
  beq @column
  inc a
  cmp $2A
  beq @last
  rts
@last:
  ldx #$0002
@column:
  stx $0C
  lda $9063,x
  sta $06
  lda $9067,x
  sta $08
  lda $906B,x
  sta $0A
  lda $1B
  sta $0E
  jsl $128719
  lda $06
  sta $7F8000,x
  lda $1B
  sta $0E
  jsl $12875D
  lda $08
  sta $7F8000,x
  lda $1B
  sta $0E
  lda $0C
  bne @right
  jsl $1287A1
  bra @side
@right:
  jsl $1287E2
@side:
  lda $0A
  sta $7F8000,x
  ldx $04
  rts

; The head routines by style; the routine at $13:957A follows the table.
.segment "T956C"
head_routines:
  .addr bank_13_95CE, bank_13_95EA, $9094, $9084, $908E, bank_13_907E, $957A
.segment "S957A"
  ldy #$F0F0
  lda #$7A0C
  rts
; ---- what the head call reaches with a selector beyond the table: the
; words at $13:956D (selector 1) and $13:957A (selector 14) name these ----
.segment "SEA95"
  lda #$EA95
  rts
.segment "SF0A0"
  lda #$F0A0
  rts
; Foot list addresses, then the body tile words (even, odd rows), by style.
.segment "T9582"
  .addr foot_lists, foot_lists + 4
  .word $8600, $8602, $8604
.segment "T9600"
foot_lists:
  .word $F000, $F002, $F100, $F102

;@ table head_routines 7 guard
.segment "S958C"
.a8
.i8
;@ body CODE_13958C M1X1
CODE_13958C:
  rep #$30
  ldx $A1
  lda $2E
  clc
  sbc $2C
  cmp #$0002
  bcs @head
  asl a
  tay
  lda $9582,x
  sta $00
  lda ($00),y
  bra @store
@head:
  lda $2C
  cmp #$0004
  bcs @body
  asl a
  tay
  jsr (.loword(head_routines),x)
  bra @store
@body:
  lda $2C
  lsr a
  bcc @even
  inx
  inx
@even:
  lda $9586,x
@store:
  ldx $1D
  sta $7F8000,x
  sep #$30
  rtl

.segment "T95C6"
  .word $C600, $C602, $C604, $C606
.segment "S95CE"
.a16
.i16
;@ body bank_13_95CE M0X0
bank_13_95CE:
  lda $2C
  bne @row
  lda $12
  cmp #$9214
  bne @row
  lda #$9213
  rts
@row:
  lda $95C6,y
  rts

.segment "T95E2"
  .word $E200, $E202, $E204, $E206
.segment "S95EA"
;@ body bank_13_95EA M0X0
bank_13_95EA:
  lda $2C
  bne @row
  lda $12
  cmp #$9214
  bne @row
  lda #$9216
  rts
@row:
  lda $95E2,y
  rts

; ---- entries run by the interpreter at every width ----
;@ row 138686  ; CODE_138686
;@ row 13873E  ; CODE_13873E
;@ row 139084  ; bank_13_9084
;@ row 139094  ; bank_13_9094
;@ row 13A1D3  ; CODE_13A1D3
;@ row 13A272  ; CODE_13A272
;@ row 13A4F8  ; CODE_13A4F8
;@ row 13A724  ; CODE_13A724
;@ row 13A8DD  ; CODE_13A8DD
;@ row 13C5C5  ; CODE_13C5C5
;@ row 13C5EC  ; CODE_13C5EC
;@ row 13C8A9  ; CODE_13C8A9
;@ row 13D218  ; CODE_13D218
;@ row 13D22F  ; CODE_13D22F
;@ row 13DD67  ; CODE_13DD67
;@ row 13EB2C  ; CODE_13EB2C
;@ row 13F01D  ; CODE_13F01D
;@ row 13F132  ; CODE_13F132
;@ row 13FD54  ; CODE_13FD54
