; Bank-12 routines at their ROM addresses in a Super FX LoROM image, for the
; native-against-interpreter comparison of the translated bodies: the level
; map addressing, the tile steps, the random byte, the drawing driver and
; the tile routines. ROM tables are synthetic; the halt at $10:9A85, the
; bank-01 routine at $01:E501, the code after the two bank-01 calls and the
; driver's code from $12:862F on are stand-ins of ours.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK12 TERRAIN", $20, $14, $07, $00

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
@loop:
  bra @loop
; The vectors name the bank-00 view of these addresses.
.segment "VECTORS"
  .word 0, 0, .loword(EmptyVector), .loword(EmptyVector), .loword(EmptyVector), .loword(EmptyVector), 0, .loword(EmptyVector)
  .word 0, 0, .loword(EmptyVector), 0, .loword(EmptyVector), .loword(EmptyVector), .loword(Reset), .loword(EmptyVector)

; $10:9A85: the halt, a branch to itself as bank 10 has it: the allocator's
; call runs bank 10's body.
.segment "S9A85"
halt:
  bra halt

; ==== Tile steps ====
; The row offset $2C in split form into $00: low nibble to bits 4-7, high
; nibble to bits 12-15.
.macro ROW_OFFSET
  lda $2C
  and #$000F
  asl a
  asl a
  asl a
  asl a
  sta $00
  lda $2C
  and #$00F0
  xba
  tsb $00
.endmacro

; ==== Drawing driver ====
; The frame's pointer selector, row offset and two flags cleared, the tile
; at $1B/$1C located, then one of the three tile-routine pointers taken
; through RTL with a return to $12:862F.
.segment "S85EC"
.a8
.i8
; The tile routine returns to $12:862F, which the interpreter runs, so the
; jump itself (the RTL at $12:8622) is handed to it with the stack set up.
;@ body CODE_1285EC M1X1 handover=8622
CODE_1285EC:
  stz $28
  stz $2C
  stz $9B
  sep #$30
  stz $14
  jsr .loword(CODE_1286FD)
  rep #$20
  sep #$10
  phk
  pea $862E
  lda $2C
  cmp $19
  bcs @third
  lda $28
  lsr a
  bcc @second
  ldx $21
  lda $1F
  bra @jump
@second:
  ldx $24
  lda $22
  bra @jump
@third:
  ldx $27
  lda $25
@jump:
  phx
  phx
  plb
  pha
  sep #$20
  rtl

; $12:862F: the rest of the driver (a stand-in of ours: it only returns).
.segment "S862F"
driver_next:
  rtl

; ==== Locate the drawing position ====
.segment "S86FD"
.a8
.i8
;@ body CODE_1286FD M1X1 handover=870E
CODE_1286FD:
  rep #$20
  lda $1B
  and #$00FF
  asl a
  sta $00
  sep #$30
  ldx $1C
  jsr .loword(CODE_128824)
; $12:870E: at the widths the lookup returned with.
.a16
.i16
  stx $1D
  lda $7F8000,x
  sta $12
  sep #$30
  rts

.segment "S8719"
.a16
.i16
;@ body CODE_128719 M0X0
CODE_128719:
  ROW_OFFSET
  lda $0E
  ora #$0F00
  adc $00
  and #$70F0
  sec
  sbc #$0010
  and #$70F0
  sta $00
  lda $0E
  and #$0F0F
  ora $00
  jmp .loword(step_slot)

.segment "S875D"
;@ body CODE_12875D M0X0
CODE_12875D:
  ROW_OFFSET
  lda $0E
  ora #$0F00
  clc
  adc #$0010
  ora #$0F00
  adc $00
  and #$70F0
  sta $00
  lda $0E
  and #$0F0F
  ora $00
  jmp .loword(step_slot)

.segment "S87A1"
;@ body CODE_1287A1 M0X0
CODE_1287A1:
  ROW_OFFSET
  lda $0E
  ora #$0F00
  adc $00
  and #$70F0
  sta $00
  lda $0E
  and #$0F0F
  dec a
  and #$0F0F
  ora $00
  jmp .loword(step_slot)

.segment "S87E2"
;@ body CODE_1287E2 M0X0
CODE_1287E2:
  ROW_OFFSET
  lda $0E
  ora #$0F00
  adc $00
  and #$70F0
  sta $00
  lda $0E
  ora #$00F0
  inc a
  and #$0F0F
  ora $00
; The new position P in A: $00 = its tile index x 2, the offset from its
; screen's slot.
step_slot:
  tax
  and #$00FF
  asl a
  sta $00
  txa
  xba
  and #$00FF
  tax
  lda $6CA9,x
  and #$3F00
  asl a
  adc $00
  tax
  rtl

; ==== Screen slot lookup and allocation ====
.segment "S8824"
.a8
.i8
;@ body CODE_128824 M1X1
CODE_128824:
  cpx #$80
  bcs @offset
  lda $6CAA,x
  and #$3F
  bne @offset
  inc $0D4D
  lda $0D4D
  and #$3F
  tay
  bne @search
  rep #$30
; $12:883C: out of slots.
  jsl $109A85
.a8
.i8
@search:
  lda $0D4E,y
  beq @free
  tya
  inc a
  and #$3F
  tay
  cpy $0D4D
  bne @search
  rts
@free:
  inc $97
  tya
  sta $6CAA,x
  sta $0D4E,y
@offset:
  rep #$30
  and #$00FF
  xba
  asl a
  adc $00
  tax
  rts

; ==== Random byte ====
.segment "S8875"
;@ body CODE_128875 M1X1 M0X1 M0X0
CODE_128875:
  php
  sep #$20
  lda $2137
  lsr a
  lda $213C
  adc $213D
  plp
  rtl

; ==== Tile routines ====
; $12:A734 and $12:A749: the tile through bank 01; a zero result goes on in
; code for a 16-bit accumulator (stand-ins of ours) that the interpreter runs.
.segment "SA734"
.a8
.i8
;@ body CODE_12A734 M1X1 handover=A73C
CODE_12A734:
  ldx $1D
  jsl $01E501
  bne @done
  rep #$30
  ldx $1D
  lda $12
  sta $7F8000,x
  sep #$30
@done:
  rtl

.a8
.i8
;@ body CODE_12A749 M1X1 handover=A751
CODE_12A749:
  ldx $1D
  jsl $01E501
  bne @done
  rep #$20
  lda #$0000
  sta $12
@done:
  rtl

; The per-object tile pointers and the four random tiles (synthetic).
.segment "SABB9"
  .word .loword(tile_words), .loword(tile_words+2), .loword(tile_words+4), .loword(tile_words+6), .loword(tile_words+8)
  .word .loword(tile_words+10), .loword(tile_words+12), .loword(tile_words+14), .loword(tile_words+16), .loword(tile_words+18)
  .word .loword(tile_words+2), .loword(tile_words+4), .loword(tile_words+6), .loword(tile_words+8), .loword(tile_words+10)
  .word .loword(tile_words+12), .loword(tile_words+14), .loword(tile_words+16), .loword(tile_words+18), .loword(tile_words)
.a8
.i8
;@ body CODE_12ABE1 M1X1
CODE_12ABE1:
  rep #$30
  ldx $1D
  lda $15
  asl a
  tay
  lda $ABB9,y
  tay
  lda $0000,y
  sta $7F8000,x
  sep #$30
  rtl
  .word $1111, $2222, $3333, $4444
.a8
.i8
;@ body CODE_12ABFF M1X1
CODE_12ABFF:
  rep #$30
  jsl CODE_128875
  and #$0003
  asl a
  tax
  lda $12ABF7,x
  ldx $1D
  sta $7F8000,x
  sep #$30
  rtl

.segment "SAD2D"
.a8
.i8
;@ body CODE_12AD2D M1X1
CODE_12AD2D:
  ldx $1D
  lda $1D1A
  sta $7F8000,x
  rtl

; The search and replacement tile pointers (synthetic); the last two
; replacement entries are the routine's first four bytes.
.segment "SB12E"
  .word .loword(tile_words), .loword(tile_words+2), .loword(tile_words+4), .loword(tile_words+2)
  .word .loword(tile_words+8), .loword(tile_words+10), .loword(tile_words+12), .loword(tile_words+14)
  .word .loword(tile_words+16), .loword(tile_words+18), .loword(tile_words+6), .loword(tile_words+4)
  .word .loword(tile_words+2), .loword(tile_words)
.a8
.i8
;@ body CODE_12B14A M1X1
CODE_12B14A:
  rep #$30
  ldy #$0000
@next:
  lda $B12E,y
  phy
  tay
  lda $0000,y
  ply
  cmp $12
  beq @found
  iny
  iny
  cpy #$0010
  bcc @next
  bra @done
@found:
  ldx $1D
  lda $B13E,y
  tay
  lda $0000,y
  sta $7F8000,x
@done:
  sep #$30
  rtl

.segment "SAB55"
;@ body CODE_12AB55 M1X1
CODE_12AB55:
  rtl

; The parity tiles (synthetic), then the routine.
.segment "SB175"
  .word $1357, $2468
.a8
.i8
;@ body CODE_12B179 M1X1
CODE_12B179:
  rep #$30
  lda $15
  and #$0001
  asl a
  tay
  lda $B175,y
  ldx $1D
  sta $7F8000,x
  sep #$30
  rtl

; ==== Tile routines that set neighbours ====
; The parity edges' table (placed by us).
;@ table edge_calls 2
.segment "SBB5F"
edge_calls:
  .word .loword(bank_12_BB82), .loword(bank_12_BBC0)
.a8
.i8
;@ body CODE_12BB63 M1X1
CODE_12BB63:
  rep #$30
  ldx $1D
  lda $12
  sec
  sbc $1CD0
  and #$0001
  tay
  clc
  adc $1D0E
  sta $7F8000,x
  tya
  asl a
  tax
  jsr (.loword(edge_calls),x)
  sep #$30
  rtl

.a16
.i16
;@ body bank_12_BB82 M0X0
bank_12_BB82:
  lda $1B
  sta $0E
  jsl CODE_128719
  lda $1C66
  sta $7F8000,x
  lda $1B
  sta $0E
  jsl CODE_1287A1
  lda #$0000
  sta $7F8000,x
  lda $1B
  and #$70F0
  sta $0E
  lda $1B
  and #$0F0F
  dec a
  and #$0F0F
  ora $0E
  sta $0E
  jsl CODE_128719
  lda #$0000
  sta $7F8000,x
  rts

;@ body bank_12_BBC0 M0X0
bank_12_BBC0:
  lda $1B
  sta $0E
  jsl CODE_128719
  lda $1C60
  sta $7F8000,x
  lda $1B
  sta $0E
  jsl CODE_1287E2
  lda #$0000
  sta $7F8000,x
  lda $1B
  and #$70F0
  sta $0E
  lda $1B
  and #$0F0F
  ora #$00F0
  inc a
  and #$0F0F
  ora $0E
  sta $0E
  jsl CODE_128719
  lda #$0000
  sta $7F8000,x
  rts

; The pair's neighbour table (placed by us), then its two tile tables
; (synthetic), indexed by the object number itself.
;@ table pair_calls 2
.segment "SBD76"
pair_calls:
  .word .loword(bank_12_BDB2), .loword(bank_12_BDB7)
  .byte $10, $A1, $21, $B2, $32, $C3, $43, $D4
  .byte $54, $E5, $65, $F6, $76, $07, $87, $18, $98, $29, $A9, $3A
.a8
.i8
;@ body CODE_12BD8E M1X1
CODE_12BD8E:
  rep #$30
  ldx $1D
  ldy $15
  lda $BD7A,y
  sta $7F8000,x
  tya
  lsr a
  and #$0002
  tax
  lda $1B
  sta $0E
  jsr (.loword(pair_calls),x)
  lda $BD82,y
  sta $7F8000,x
  sep #$30
  rtl

.a16
.i16
;@ body bank_12_BDB2 M0X0
bank_12_BDB2:
  jsl CODE_128719
  rts
;@ body bank_12_BDB7 M0X0
bank_12_BDB7:
  jsl CODE_1287A1
  rts
  .word $0102, $0304
.a8
.i8
;@ body CODE_12BDC0 M1X1
CODE_12BDC0:
  rep #$30
  ldx $1D
  ldy $15
  lda $12
  clc
  adc #$7AB5
  clc
  adc $BDBC,y
  sta $7F8000,x
  lda $1B
  sta $0E
  jsl CODE_12875D
  lda $15
  lsr a
  clc
  adc #$8104
  sta $7F8000,x
  sep #$30
  rtl

; Tile words the pointer tables above lead to (synthetic).
.segment "STILES"
tile_words:
  .word $0A01, $0B02, $0C03, $0D04, $0E05, $0F06, $1007, $1108, $1209, $130A

; $01:E501: a stand-in of ours for the bank-01 routine: Z set when bit 1
; of X is clear.
.segment "SE501"
.a8
.i8
  txa
  and #$02
  rtl

.segment "SBC01"
.a8
.i8
;@ body CODE_12BC01 M1X1
CODE_12BC01:
  rep #$30
  clc
  lda #$8710
  adc $15
  ldx $1D
  sta $7F8000,x
  sep #$30
  rtl

; ---- rows the interpreter runs ----
;@ row 1286D5
;@ row 12933A
;@ row 12A22B
;@ row 12A64B
;@ row 12ACD3 entry=CODE_12ACD3
;@ row 12AD00
;@ row 12AD6F
;@ row 12AE22
;@ row 12B001
;@ row 12B3F1
;@ row 12C063
;@ row 12C0CF entry=CODE_12C0CF
;@ row 12C38E
;@ row 12C3FF
;@ row 12C6FF
