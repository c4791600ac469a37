; Bank-12 routines at their ROM addresses in a Super FX LoROM image, for the
; native-against-interpreter comparison of the translated bodies: the level
; map addressing, the tile steps, the random byte and tile routines. ROM
; tables are synthetic; the halt at $10:9A85 is a stand-in of ours.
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
;@ link 10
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
;@ row 1285EC entry=CODE_1285EC
;@ row 1286D5
;@ row 1286FD entry=CODE_1286FD
;@ row 12933A
;@ row 12A22B
;@ row 12A64B
;@ row 12A734 entry=CODE_12A734
;@ row 12A749 entry=CODE_12A749
;@ row 12ABE1 entry=CODE_12ABE1
;@ row 12ABFF entry=CODE_12ABFF
;@ row 12ACD3 entry=CODE_12ACD3
;@ row 12AD00
;@ row 12AD2D entry=CODE_12AD2D
;@ row 12AD6F
;@ row 12AE22
;@ row 12B001
;@ row 12B14A entry=CODE_12B14A
;@ row 12B3F1
;@ row 12BB63 entry=CODE_12BB63
;@ row 12BB82 entry=bank_12_BB82
;@ row 12BBC0 entry=bank_12_BBC0
;@ row 12BD8E entry=CODE_12BD8E
;@ row 12BDB2 entry=bank_12_BDB2
;@ row 12BDB7 entry=bank_12_BDB7
;@ row 12BDC0 entry=CODE_12BDC0
;@ row 12C063
;@ row 12C0CF entry=CODE_12C0CF
;@ row 12C38E
;@ row 12C3FF
;@ row 12C6FF
