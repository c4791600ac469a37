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
; The random source: a scripted byte ($1FFE) in A's low byte; P restored;
; counts its calls in $1FFF.
.segment "N8875"
  php
  sep #$20
  lda $1FFE
  inc $1FFF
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

; ==== Terrain surface tile callbacks ====
; Tile words of the level's surface pieces sit in low work RAM ($1C5C-$1D00);
; the routines compare with them and copy them, read through the data bank.

; ---- stand-in of the interpreted index routine at $13:8055 ----
; An even index below 8 from the scripted byte $1FF4; entered with 16-bit A;
; counts its calls in $1FF8 (a word).
.segment "S8055"
.a16
.i8
  inc $1FF8
  lda $1FF4
  and #$0006
  tay
  rts

.segment "S8073"
.a8
.i8
;@ body CODE_138073 M1X1
CODE_138073:
  lda $28
  rep #$20
.a16
  bne @inner
  lda $12
  cmp $1CD6
  bne @first_table
  lda #$1D00
  rts
@first_table:
  jsr $8055
  lda $80A4,y
  rts
@inner:
  lda $12
  cmp $1CD4
  bne @inner_table
  lda #$1CFE
  rts
@inner_table:
  jsr $8055
  lda $80AC,y
  rts

; Tile addresses by the index of $13:8055: first column, other columns.
.segment "T80A4"
  .word $A400, $A402, $A404, $A406
  .word $AC00, $AC02, $AC04, $AC06

.segment "S80B4"
.a8
.i8
;@ body CODE_1380B4 M1X1
CODE_1380B4:
  rep #$30
.a16
.i16
  lda $12
  cmp $1CF4
  beq @done
  cmp $1CF6
  beq @done
  cmp $1CD4
  bcc @drawn
  cmp $1CE8
  bcc @done
@drawn:
  lda $1B
  sta $0E
  lda $2C
  inc a
  cmp $2E
  bne @plain
  lda $12
  cmp $1CB6
  beq @step
  cmp $1CB8
  beq @step
  cmp $1CC2
  beq @done
  cmp $1CC4
  beq @done
  cmp $1CCA
  beq @done
  cmp $1CCC
  beq @done
@plain:
  jsr .loword(CODE_138131)
  jsl $128875
  and #$0007
  asl a
  tax
  lda $8121,x
  bra @write
@step:
  lda #$1CAC
  sta $02
  jsr .loword(CODE_13816F)
  lda $02
@write:
  sta $00
  lda ($00)
  ldx $1D
  sta $7F8000,x
@done:
  sep #$30
  rtl

; Addresses of the surface variants, by a random index.
.segment "T8121"
  .word $1D02, $1D04, $1D06, $1D08, $1D0A, $1D0C, $1D0E, $1D10

.segment "S8131"
.a16
.i16
;@ body CODE_138131 M0X0
CODE_138131:
  jsl $1287A1
  lda $7F8000,x
  cmp $1CAC
  bne @right
  lda $1CCA
  sta $7F8000,x
  lda $1B
  sta $0E
  jsl $12875D
  lda $1CC4
  sta $7F8000,x
@right:
  jsr .loword(CODE_13FD61)
  cmp $1CAC
  bne @done
  lda $1CCC
  sta $7F8000,x
  jsl $12875D
  lda $1CC2
  sta $7F8000,x
@done:
  rts

.segment "S816F"
;@ body CODE_13816F M0X0
CODE_13816F:
  jsl $1287A1
  lda $7F8000,x
  cmp $1CE8
  beq @left
  cmp $1CEA
  beq @left
  cmp $1CAE
  bcc @right
  cmp $1CB6
  bcs @right
@left:
  lda $1B
  sta $0E
  jsl $12875D
  lda $1CC2
  sta $7F8000,x
  lda #$1CCC
  sta $02
  rts
@right:
  jsr .loword(CODE_13FD61)
  cmp $1CE8
  beq @joins
  cmp $1CEA
  beq @joins
  cmp $1CAE
  bcc @done
  cmp $1CB6
  bcs @done
@joins:
  lda $1B
  sta $0E
  jsl $12875D
  lda $1CC4
  sta $7F8000,x
  lda #$1CCA
  sta $02
@done:
  rts

.segment "S8231"
.a8
.i8
;@ body CODE_138231 M1X1
CODE_138231:
  rep #$30
.a16
.i16
  jsl $128875
  and #$0003
  sta $00
  lda $15
  and #$0001
  sta $0A
  asl a
  asl a
  clc
  adc $00
  asl a
  tax
  lda $82A8,x
  sta $00
  lda $12
  cmp $1C5C
  beq @cap
  cmp $1C5E
  beq @cap
  cmp $1CAC
  beq @edge
  cmp $1CB6
  beq @edge
  cmp $1CB8
  bne @chosen
@edge:
  lda $1B
  sta $0E
  jsl $128719
  lda $7F8000,x
  cmp $1CFE
  beq @side
  cmp $1D00
  beq @side
  lda $1CE4
  clc
  adc $0A
  sta $7F8000,x
@side:
  lda $1B
  sta $0E
  jsr .loword(CODE_1382B8)
@chosen:
  lda ($00)
  bra @write
@cap:
  lda $1CE4
  clc
  adc $0A
@write:
  ldx $1D
  sta $7F8000,x
  sep #$30
  rtl

; Addresses of the surface variants: four for even IDs, four for odd ones.
.segment "T82A8"
  .word $1D20, $1D22, $1D24, $1D26, $1D28, $1D2A, $1D2C, $1D2E

.segment "S82B8"
.a16
.i16
;@ body CODE_1382B8 M0X0
CODE_1382B8:
  lda $0A
  bne @left
  jsl $1287E2
  lda #$1CA8
  sta $00
  lda $7F8000,x
  cmp $1CAC
  beq @done
  jsl $12875D
  lda $1CC4
  sta $7F8000,x
  lda #$1CA2
  sta $00
@done:
  rts
@left:
  jsl $1287A1
  lda #$1CAA
  sta $00
  lda $7F8000,x
  cmp $1CAC
  beq @done
  jsl $12875D
  lda $1CC2
  sta $7F8000,x
  lda #$1CA0
  sta $00
  rts

.segment "SFD61"
.a16
.i16
;@ body CODE_13FD61 M0X0
CODE_13FD61:
  lda $1B
  sta $0E
  jsl $1287E2
  lda $7F8000,x
  rts

; ==== Terrain cell writers with random variation and row tables ====
; Tile words for the bottom row by the current tile ($920F on), then the
; two-variant fill; the index runs on past the four words into the code.
.segment "T96AA"
  .word $AA00, $AA02, $AA04, $AA06
.segment "S96B2"
.a8
.i8
;@ body CODE_1396B2 M1X1
CODE_1396B2:
  rep #$30
.a16
.i16
  lda $2C
  bne @convert
  lda $12
  cmp #$9B00
  bcc @above
  cmp #$9B04
  bcs @above
  sep #$30
  rtl
.a16
.i16
@above:
  lda $1B
  sta $0E
  jsl $128719
  lda $7F8000,x
  ldy #$0000
  cmp #$963B
  beq @mark
  iny
  cmp #$963C
  beq @mark
  iny
  cmp #$960E
  beq @mark
  iny
  cmp #$961D
  bne @convert
@mark:
  tya
  clc
  adc #$9B04
  sta $7F8000,x
@convert:
  lda $12
  cmp #$960F
  bne @not_960F
  lda #$9900
  bra @write
@not_960F:
  cmp #$961C
  bne @random
  lda #$9901
  bra @write
@random:
  jsl $128875
  and #$0001
  sta $00
  lda $2C
  inc a
  cmp $2E
  bne @row
  lda $12
  and #$FF00
  cmp #$9200
  bne @other
  lda $12
  cmp #$920F
  bcc @below
  sbc #$920F
  asl a
  tax
  lda $96AA,x
  bra @write
@below:
  lda #$9215
  bra @write
@other:
  lda $A1
  bne @alt
  lda #$00AC
  bra @add
@alt:
  lda #$00AE
@add:
  clc
  adc $00
  bra @write
@row:
  lda #$9908
  clc
  adc $00
  clc
  adc $A1
@write:
  ldx $1D
  sta $7F8000,x
@done:
  sep #$30
  rtl

; Tile edge writer: T[index] from the caller's table at $00.
.segment "SC969"
.a8
.i8
;@ body CODE_13C969 M1X1
CODE_13C969:
  rep #$30
.a16
.i16
  lda $2C
  lsr a
  ror a
  sta $9B
  lda $28
  beq @first
  bmi @back
  inc a
  bra @last
@back:
  dec a
@last:
  cmp $2A
  bne @inner
  lda $2C
  bne @done
@inner:
  lda $2C
  ldx $2A
  bpl @write
  inc a
  inc a
  bra @write
@first:
  stz $9B
  lda $2C
  bne @done
  lda #$0001
  ldx $2A
  bpl @write
  lda #$0003
@write:
  asl a
  tay
  lda ($00),y
  ldx $1D
  sta $7F8000,x
@done:
  sep #$30
  rts

; Tile words of the depth gradient, rows 4 on.
.segment "TF634"
.repeat 16, n
  .word $3400 + n * 2
.endrepeat
.segment "SF654"
.a16
.i16
;@ body CODE_13F654 M0X0
CODE_13F654:
  jsl $128875
  and #$000F
  clc
  adc $00
  cmp #$0010
  bcc @write
  lda #$000F
@write:
  asl a
  tax
  lda $F634,x
  ldx $1D
  sta $7F8000,x
  rts

; Row lists of the two row-list writers, by variant.
.segment "TF7CF"
.repeat 8, k
  .addr row_lists + k * 8
.endrepeat
.segment "SF7DF"
.a8
.i8
;@ body CODE_13F7DF M1X1
CODE_13F7DF:
  rep #$30
.a16
.i16
  lda #$0001
  sta $9B
  lda $2C
  bne @chosen
  jsl $128875
  asl a
  and #$000E
  sta $A1
@chosen:
  ldx $A1
  lda $F7CF,x
  jmp .loword(row_list_cell)

.segment "TF9A7"
.repeat 8, k
  .addr row_lists + 64 + k * 8
.endrepeat
.segment "SF9B7"
.a8
.i8
;@ body CODE_13F9B7 M1X1
CODE_13F9B7:
  rep #$30
.a16
.i16
  lda #$0001
  sta $9B
  lda $2C
  bne @chosen
  jsl $128875
  asl a
  and #$000E
  sta $A1
@chosen:
  ldx $A1
  lda $F9A7,x
row_list_cell:
  sta $00
  lda $2C
  cmp #$0004
  bcs @deep
  asl a
  tay
  lda ($00),y
  beq @done
  ldx $1D
  sta $7F8000,x
  bra @done
@deep:
  asl a
  sec
  sbc #$0008
  sta $00
  jsr .loword(CODE_13F654)
@done:
  sep #$30
  rtl

; List k of table t: the tile of row r, 0 (keep the cell) where k + r is a
; multiple of 3.
.segment "TFA00"
row_lists:
.repeat 2, t
.repeat 8, k
.repeat 4, r
  .word ($7000 + t * $1000 + k * $10 + r) * (((k + r) .mod 3) <> 0)
.endrepeat
.endrepeat
.endrepeat

; ==== Nine-region terrain tile chooser ====
; The region of the cell (first, inner or last column; top, inner or bottom
; row) picks one of nine tables of 31 words at $13:AE2D; a cell that already
; holds a tile of the class $1A62 has the routine at $13:AC15 refine the
; choice. The corners then jump through a shared table of region blocks;
; that jump and the block it reaches run in the interpreter.
.segment "SAAF0"
.a8
.i8
;@ body CODE_13AAF0 M1X1 handover=AB35,AB65,ABCC,ABFC
CODE_13AAF0:
  lda $28
  bne @not_first
  lda $2C
  beq nine_r1
  inc a
  cmp $2E
  beq nine_r3
  bra nine_r2
@not_first:
  inc a
  cmp $2A
  bne @inner
  lda $2C
  bne @last_lower
  jmp .loword(nine_r7)
@last_lower:
  inc a
  cmp $2E
  bne @last_inner
  jmp .loword(nine_r9)
@last_inner:
  jmp .loword(nine_r8)
@inner:
  lda $2C
  beq nine_r4
  inc a
  cmp $2E
  bne nine_r5
  jmp .loword(nine_r6)

; One section per region from here on, each followed by its table's block;
; they start at $13:AB24.
  .res 2
.a8
nine_r1:
  rep #$20
.a16
  jsr .loword(CODE_13AC04)
  beq nine_b1
  jsr $AC15
  lda $00
  and #$007F
  asl a
  tax
  jmp (.loword(nine_targets),x)
nine_b1:
  lda $AE2D,y
  jmp .loword(nine_return)
.a8
nine_r2:
  rep #$20
.a16
  jsr .loword(CODE_13AC04)
  beq nine_b2
  jsr $AC15
  lda $AF25,y
  jmp .loword(nine_return)
nine_b2:
  lda $AE6B,y
  jmp .loword(nine_return)
.a8
nine_r3:
  rep #$20
.a16
  jsr .loword(CODE_13AC04)
  beq nine_b3
  jsr $AC15
  lda $00
  and #$007F
  asl a
  tax
  jmp (.loword(nine_targets) + 30,x)
nine_b3:
  lda $AEA9,y
  jmp .loword(nine_return)
.a8
nine_r4:
  rep #$20
.a16
  jsr .loword(CODE_13AC04)
  beq nine_b4
  jsr $AC15
  lda $AF25,y
  jmp .loword(nine_return)
nine_b4:
  lda $AEE7,y
  jmp .loword(nine_return)
.a8
nine_r5:
  rep #$20
.a16
  tya
  bne nine_b5
  lda $12
  and #$FF00
  cmp $1A62
  bne nine_b5
  lda $12
  and #$00FF
  cmp #$0010
  bcc nine_b5
  iny
  iny
nine_b5:
  lda $AF25,y
  jmp .loword(nine_return)
.a8
nine_r6:
  rep #$20
.a16
  jsr .loword(CODE_13AC04)
  beq nine_b6
  jsr $AC15
  lda $AF25,y
  jmp .loword(nine_return)
nine_b6:
  lda $AF63,y
  jmp .loword(nine_return)
.a8
nine_r7:
  rep #$20
.a16
  jsr .loword(CODE_13AC04)
  beq nine_b7
  jsr $AC15
  lda $00
  and #$007F
  asl a
  tax
  jmp (.loword(nine_targets) + 56,x)
nine_b7:
  lda $AFA1,y
  jmp .loword(nine_return)
.a8
nine_r8:
  rep #$20
.a16
  jsr .loword(CODE_13AC04)
  beq nine_b8
  jsr $AC15
  lda $AF25,y
  jmp .loword(nine_return)
nine_b8:
  lda $AFDF,y
  jmp .loword(nine_return)
.a8
nine_r9:
  rep #$20
.a16
  jsr .loword(CODE_13AC04)
  beq nine_b9
  jsr $AC15
  lda $00
  and #$007F
  asl a
  tax
  jmp (.loword(nine_targets) + 86,x)
nine_b9:
  lda $B01D,y
nine_return:
  tax
  rts
; The blocks sit where the corner jumps expect them.
.assert nine_r1 = $13AB24 && nine_b2 = $13AB4E && nine_b3 = $13AB68 && nine_b4 = $13AB7E && nine_b5 = $13AB9F, error, "region blocks moved"
.assert nine_b6 = $13ABB5 && nine_b8 = $13ABE5 && nine_b9 = $13ABFF && nine_return = $13AC02, error, "region blocks moved"

; ---- stand-in of the interpreted refinement at $13:AC15 ----
; Entered with 16-bit A: the selector word $00 from the scripted word $1FF0,
; Y from the scripted byte $1FF2; counts its calls in $1FF6 (a word).
.segment "SAC15"
.a16
.i8
  inc $1FF6
  lda $1FF0
  sta $00
  ldy $1FF2
  rts

; ---- synthetic ROM tables: the nine region tables (region k, entry i:
; $k000 + i x 2), then the corner jump table with its region blocks (the
; words past its 59 entries name a stand-in block that loads $BEEF) ----
.segment "TAE2D"
.repeat 9, k
.repeat 31, i
  .word (k + 1) * $1000 + i * 2
.endrepeat
.endrepeat
.segment "TB100"
nine_targets:
  .addr .loword(nine_b5), .loword(nine_b6), .loword(nine_b2), .loword(nine_b2), .loword(nine_b5), .loword(nine_b5), .loword(nine_b4), .loword(nine_b5), .loword(nine_b5), .loword(nine_b2)
  .addr .loword(nine_b5), .loword(nine_b5), .loword(nine_b5), .loword(nine_b4), .loword(nine_b5), .loword(nine_b5), .loword(nine_b2), .loword(nine_b2), .loword(nine_b3), .loword(nine_b5)
  .addr .loword(nine_b5), .loword(nine_b6), .loword(nine_b2), .loword(nine_b5), .loword(nine_b5), .loword(nine_b5), .loword(nine_b5), .loword(nine_b5), .loword(nine_b5), .loword(nine_b5)
  .addr .loword(nine_b6), .loword(nine_b8), .loword(nine_b4), .loword(nine_b5), .loword(nine_b5), .loword(nine_b4), .loword(nine_b5), .loword(nine_b5), .loword(nine_b5), .loword(nine_b5)
  .addr .loword(nine_b5), .loword(nine_b5), .loword(nine_b5), .loword(nine_b8), .loword(nine_b8), .loword(nine_b5), .loword(nine_b5), .loword(nine_b6), .loword(nine_b5), .loword(nine_b5)
  .addr .loword(nine_b5), .loword(nine_b5), .loword(nine_b6), .loword(nine_b5), .loword(nine_b5), .loword(nine_b8), .loword(nine_b8), .loword(nine_b9), .loword(nine_b9)
.repeat 112
  .addr .loword(nine_beyond)
.endrepeat
.segment "SB300"
.a16
.i8
nine_beyond:
  lda #$BEEF
  jmp .loword(nine_return)

; ---- interpreted callers of ours: the drawer's long calls of two callbacks
; ($12:8A00, $12:8A05) and object code's call of the chooser ($13:B400) ----
.segment "N8A00"
.a8
.i8
  jsl CODE_1380B4
  rts
  jsl CODE_1396B2
  rts
.segment "SB400"
  jsr .loword(CODE_13AAF0)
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
