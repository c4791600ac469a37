; Bank-10 routines at their ROM addresses in a Super FX LoROM image, for the
; native-against-interpreter comparison of the translated bodies. ROM tables
; are synthetic; the bank-00 request routine and the bank-12 object routines
; the loader hands records to are small stand-ins of ours.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK10 CORE", $20, $14, $07, $00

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

; ==== Game-mode exit and the publisher logo ====
.segment "S83E2"
.a8
.i8
;@ body bank_10_83E2 M1X1
bank_10_83E2:
  inc $0118
  plb
  rtl
;@ body gm03_velpresents_show M1X1
gm03_velpresents_show:
  dec $011A
  beq bank_10_83E2
  plb
  rtl

; The map's two fill bytes and the eight text rows (synthetic).
.segment "T846A"
  .byte $2E, $0C
.repeat $8644 - $846C, i
  .byte (i * 13 + 5) & $FF
.endrepeat

; ==== Controller error screen ====
.segment "S87C4"
.a8
.i8
;@ body CODE_1087C4 M1X1
CODE_1087C4:
  ldx #$80
  rep #$20
  ldy #$01
  stx $2115
  lda #$6000
  sta $2116
  lda #$1801
  sta $4300
  lda #$4C00
  sta $4302
  ldx #$70
  stx $4304
  lda #$0800
  sta $4305
  sty $420B
  stz $2115
  lda #$7800
  sta $2116
  lda #$1809
  sta $4300
  lda #$846A
  sta $4302
  ldx #$10
  stx $4304
  lda #$0800
  sta $4305
  sty $420B
  ldx #$80
  stx $2115
  lda #$7800
  sta $2116
  lda #$1909
  sta $4300
  lda #$846B
  sta $4302
  lda #$0800
  sta $4305
  sty $420B
  lda #$1801
  sta $4300
.macro TEXT_ROW vram, src, count
  lda #vram
  sta $2116
  lda #src
  sta $4302
  lda #count
  sta $4305
  sty $420B
.endmacro
  TEXT_ROW $78A1, $846C, $003C
  TEXT_ROW $78C1, $84A8, $003C
  TEXT_ROW $7903, $84E4, $0036
  TEXT_ROW $7923, $851A, $0036
  TEXT_ROW $7960, $8550, $003C
  TEXT_ROW $7980, $858C, $003C
  TEXT_ROW $79C0, $85C8, $003E
  TEXT_ROW $79E0, $8606, $003E
  lda #$7FFF
  sta f:$702002
  sta f:$702006
  sta f:$70200C
  sta f:$70200E
  sep #$20
  rts

; The text colours' step (colours 1, 3, 6 and 7 rise by one, $7FFF wraps
; to 0), the same code in both screens.
.macro COLOUR_STEP
.local store
  rep #$20
  lda f:$702002
  inc a
  bpl store
  lda #$0000
store:
  sta f:$702002
  sta f:$702006
  sta f:$70200C
  sta f:$70200E
  sep #$20
.endmacro

.segment "S88FB"
.a8
.i8
;@ body gm44_unknown M1X1
gm44_unknown:
  COLOUR_STEP
  plb
  rtl

.segment "S8987"
.a8
.i8
;@ body CODE_108987 M1X1
CODE_108987:
  lda $4016
  ora #$01
  sta $4016
  stz $00
  stz $02
  ldx #$07
@latched:
  asl $00
  lda $4016
  and #$02
  lsr a
  ora $00
  sta $00
  asl $02
  lda $4017
  and #$02
  lsr a
  ora $02
  sta $02
  dex
  bpl @latched
  lda $4016
  and #$FE
  sta $4016
  stz $01
  stz $03
  ldx #$07
@released:
  asl $01
  lda $4016
  and #$02
  lsr a
  ora $01
  sta $01
  asl $03
  lda $4017
  and #$02
  lsr a
  ora $03
  sta $03
  dex
  bpl @released
  rts

.segment "S8A9A"
.a8
.i8
;@ body gm42_controller_error M1X1
gm42_controller_error:
  COLOUR_STEP
  jsr .loword(CODE_108987)
  lda $00
  cmp #$FF
  bne @port2
  lda $01
  cmp #$FF
  bne @error
@port2:
  lda $02
  cmp #$FF
  bne @pad1
  lda $03
  cmp #$FF
  bne @error
@pad1:
  lda $4218
  and #$0F
  cmp #$01
  beq @error
  cmp #$0F
  beq @error
  lda $421A
  and #$0F
  cmp #$01
  beq @error
  cmp #$0F
  beq @error
  stz $0201
  stz $0200
  stz $0118
  bra @out
@error:
  lda #$04
  sta $212C
  sta $0967
@out:
  plb
  rtl

; ==== Level header ====
; The field widths (synthetic: 15 fields, then the closing zero).
.segment "T8B05"
  .byte 3, 6, 8, 1, 2, 4, 7, 5, 3, 8, 6, 2, 9, 4, 5, 0
.a8
.i8
;@ body unpack_level_header M1X1
unpack_level_header:
  phb
  phk
  plb
  rep #$10
  ldx #$0000
  ldy #$0000
  stx $99
  stz $02
  lda $8B05,x
@field:
  sta $04
  lda #$00
@bit:
  dec $02
  bpl @have
  pha
  phy
  lda #$07
  sta $02
  ldy $99
  lda [$32],y
  sta $06
  iny
  sty $99
  ply
  pla
@have:
  asl $06
  rol a
  dec a:$0004
  bne @bit
  sta $0134,y
  iny
  iny
  inx
  lda $8B05,x
  bne @field
  lda $0150
  sta $03BE
  sep #$10
  plb
  rtl

; ==== Level object loader ====
.segment "S8B61"
.a8
.i8
; The loop's top has no entry: from each record's dispatch (the RTL into
; the object routine) the interpreter runs the loop for the later records.
;@ body CODE_108B61 M1X1 handover=8BF7,8C60
CODE_108B61:
  phb
  phk
  plb
  jsl CODE_109257
  rep #$20
  phb
  pea $7070
  plb
  plb
  ldx #$76
@fx:
  stz $449E,x
  dex
  dex
  bpl @fx
  pea $7F7F
  plb
  plb
  rep #$10
; The level map alone, $7F:8000-$7F:FFFF: the end-entry table below it
; keeps its slots.
  ldx #$8000
@map:
  stz $7FFE,x
  dex
  dex
  bne @map
  plb
  ldx #$000E
@flags:
  stz $0D4E,x
  stz $0D5E,x
  stz $0D6E,x
  stz $0D7E,x
  dex
  dex
  bpl @flags
  sep #$30
  stz $0D4D
  lda #$80
  ldx #$7F
@slots:
  sta $6CAA,x
  dex
  bpl @slots
  stz $97
; $10:8BAF: the top of the record loop; the object routines return here.
.assert * = $108BAF, error, "loop top"
@record:
  rep #$30
  lda #$0001
  sta $2A
  sta $2E
  stz $15
  sep #$20
  ldy $99
  lda [$32],y
  sta $15
  iny
  lda [$32],y
  sta $1C
  iny
  lda [$32],y
  sta $1B
  lda $15
  beq @extended
  cmp #$FF
  bne @standard
  jmp @end
@extended:
  phk
  pea $8BAE
  lda #$12
  pha
  pha
  plb
  iny
  lda [$32],y
  sta $15
  iny
  sty $99
  rep #$20
  lda $15
  and #$00FF
  asl a
  tax
  lda $8000,x
  pha
  sep #$30
  rtl
@standard:
.a8
.i16
  phk
  pea $8BAE
  rep #$20
  ldx $15
  lda f:$1284EC,x
  and #$0003
  cmp #$0001
  beq @second
  tax
  iny
  lda [$32],y
  sta $0A
  bit #$0080
  beq @first_up
  lda $0136
  cmp #$0002
  beq @first_up
  lda $0A
  ora #$FF00
  dec a
  bra @first
@first_up:
  lda $0A
  and #$00FF
  inc a
@first:
  sta $2A
  cpx #$0000
  beq @sized
@second:
  iny
  lda [$32],y
  bit #$0080
  beq @second_up
  ora #$FF00
  dec a
  bra @second_set
@second_up:
  and #$00FF
  inc a
@second_set:
  sta $2E
@sized:
  iny
  sty $99
  lda $15
  asl a
  tax
  sep #$20
  lda #$12
  pha
  pha
  plb
  lda $81FF,x
  pha
  lda $81FE,x
  pha
  sep #$10
  rtl
@end:
.a8
.i16
  lda $1C
  bmi @copy_slots
  rep #$20
@entry:
  asl a
  and #$00FF
  asl a
  tax
  lda [$32],y
  sta $7F7E00,x
  iny
  lda [$32],y
  sta $7F7E01,x
  iny
  lda [$32],y
  sta $7F7E02,x
  iny
  lda [$32],y
  iny
  iny
  xba
  and #$00FF
  cmp #$00FF
  bne @entry
  sep #$20
@copy_slots:
  sep #$10
  ldx #$7F
@copy:
  lda $6CAA,x
  sta $6D6A,x
  dex
  bpl @copy
  plb
  rtl

; ==== The level's scene request ====
.segment "S8F5D"
.a16
.i8
;@ body bank_10_8F5D M0X1
bank_10_8F5D:
  jsl $00BE39
; The request's 8 bytes (synthetic).
  .byte $11, $22, $33, $44, $55, $66, $77, $88
  stz $094C
  sep #$20
  lda #$0F
  sta $0969
  sta $096A
  lda #$22
  sta $0964
  sta $0965
  sta $0966
  lda #$20
  tsb $094A
  plb
  rtl

; ==== Map row and column copies, the table initialiser ====
.segment "S9147"
.a16
.i16
;@ body load_partial_column M0X0
load_partial_column:
  lda $7F8000,x
  sta $409E,y
  tya
  clc
  adc #$0040
  tay
  txa
  clc
  adc #$0020
  tax
  dec $06
  bne load_partial_column
  rts

.segment "S9247"
;@ body load_partial_row M0X0 M1X1
load_partial_row:
  lda $7F8000,x
  sta $409E,y
  iny
  iny
  inx
  inx
  dec $06
  bne load_partial_row
  rts
.assert * = $109257, error, "CODE_109257"
.a8
.i8
;@ body CODE_109257 M1X1
CODE_109257:
  stz $02
  rep #$30
  ldx #$0000
@record:
  stx $03
  lda f:$4CD61A,x
  and #$00FF
  beq @done
  tay
  lda f:$4CD61B,x
  sta $00
  lda $0136
  asl a
  adc $03
  tax
  lda f:$4CD61D,x
  tyx
  ldy #$0000
@word:
  sta [$00],y
  inc a
  iny
  iny
  dex
  bne @word
  lda $03
  clc
  adc #$0023
  tax
  bra @record
@done:
  sep #$30
  rtl

; ==== The halt ====
.segment "S9A85"
;@ body CODE_109A85 M1X1 M0X0 lle_yield
CODE_109A85:
  bra CODE_109A85

; $00:BE39 (CODE_00BE39, seen here through the mirror): a stand-in that
; counts its calls and returns behind its 8 inline bytes.
.segment "SBE39"
.a16
.i8
  inc $0F10
  lda $01,s
  clc
  adc #$0008
  sta $01,s
  rtl

; ==== Final cinema ====
.segment "SE1C1"
.a8
.i8
;@ body gm17_final_cinema_sequence M1X1
gm17_final_cinema_sequence:
  lda #$FF
  sta $011A
  lda #$0C
  sta $0218
  inc $0216
  jmp .loword(bank_10_83E2)

.macro TOGGLE_PHASE
  lda $0B8F
  and #$0002
  eor #$0002
  sta $0B8F
.endmacro

.segment "SE44F"
.a16
.i8
;@ body bank_10_E44F M0X1
bank_10_E44F:
  dec $0B91
  bne @out
  inc $79
  inc $79
@out:
  rts
; The durations of the timed sequence's entries (synthetic).
.repeat 31, i
  .byte (i * 5 + 3) & $FF
.endrepeat
;@ body bank_10_E478 M0X1
bank_10_E478:
  lda $0B8F
  beq @entry
  lda #$000C
  bra @set
@entry:
  lda $0B8D
  cmp #$001F
  bcc @next
  inc $79
  inc $79
  rts
@next:
  ldx $0B8D
  inc $0B8D
  lda $E459,x
  and #$00FF
@set:
  sta $0B91
  dec $79
  dec $79
  TOGGLE_PHASE
  rts
.segment "SE4B0"
;@ body bank_10_E4B0 M0X1
bank_10_E4B0:
  lda $0B8D
  cmp #$001F
  bcc @out
  lda $6F
  bne @out
  inc $79
  inc $79
  inc $78
  jsr .loword(CODE_10E4CC)
  jsr .loword(CODE_10E511)
  stz $71AA
@out:
  rts
;@ body CODE_10E4CC M0X1
CODE_10E4CC:
  rep #$10
  lda #$0000
  tax
@clear:
  sta $701A00,x
  inx
  inx
  cpx #$0200
  bne @clear
  ldx #$0006
@keep:
  lda $7019C2,x
  sta $701BC2,x
  lda $7019E2,x
  sta $701BE2,x
  dex
  dex
  bpl @keep
  sep #$10
  rts
; Colours 81-88 and 97-101 (synthetic).
.assert * = $10E4F7, error, "E4F7"
.repeat 13, i
  .word $0421 * (i + 1) + $1000
.endrepeat
;@ body CODE_10E511 M0X1 M1X1
CODE_10E511:
  ldx #$00
@first:
  lda $E4F7,x
  sta $701AA2,x
  inx
  inx
  cpx #$10
  bcc @first
  ldx #$00
@second:
  lda $E507,x
  sta $701AC2,x
  inx
  inx
  cpx #$0A
  bcc @second
  rts

.segment "SE692"
.a16
.i8
;@ body bank_10_E692 M0X1
bank_10_E692:
  sep #$20
  lda $6CAD
  inc a
  sta $6CAD
  rep #$20
  lda $86
  bmi @add
  cmp #$01B0
  bcc @add
  jsr .loword(CODE_10E4CC)
  jsr .loword(CODE_10E511)
  inc $79
  inc $79
  TOGGLE_PHASE
@add:
  ldy $80
  lda $86
  clc
  adc #$0008
  sta $86
  rts

.macro STEP_UP addr
  lda addr
  clc
  adc #$01
  sta addr
.endmacro
.macro STEP_DOWN addr
  lda addr
  sec
  sbc #$01
  sta addr
.endmacro
.segment "SE735"
.a16
.i8
;@ body bank_10_E735 M0X1
bank_10_E735:
  sep #$20
  lda $6F
  and #$02
  bne @always
  STEP_UP $6CC4
  STEP_UP $6CDC
  STEP_DOWN $6CD0
  STEP_DOWN $6CE8
@always:
  STEP_UP $6CE2
  STEP_DOWN $6CEE
  STEP_UP $6CCA
  STEP_DOWN $6CD6
  lda $6CCB
  sec
  sbc #$01
  sta $6CCB
  sta $6CD7
  sta $6CE3
  sta $6CEF
  rep #$20
  lda $6F
  cmp #$00A0
  bcc @out
  inc $79
  inc $79
  stz $7E
@out:
  rts
; The frames of the moving record (synthetic).
.assert * = $10E7A7, error, "E7A7"
  .byte $40, $41, $42, $43, $44, $45, $46, $47
;@ body bank_10_E7AF M0X1
bank_10_E7AF:
  inc $75
  lda $75
  cmp #$0010
  bcc @frame
  lda #$0008
  sta $75
@frame:
  lsr a
  tay
  ldx $80
  sep #$20
  lda $E7A7,y
  sta $6CAF,x
  cpy #$04
  bcc @out
  lda $6CAD,x
  sec
  sbc #$03
  sta $6CAD,x
  lda $6CAC,x
  clc
  adc #$03
  sta $6CAC,x
  cmp #$48
  bcc @out
  rep #$20
  lda #$0040
  sta $75
  inc $79
  inc $79
@out:
  rep #$20
  rts

.segment "SE7F1"
.a16
.i8
;@ body bank_10_E7F1 M0X1
bank_10_E7F1:
  dec $75
  bne @out
  inc $79
  inc $79
  stz $75
@out:
  rts
; The bytes of record 0's field +9 (synthetic).
  .byte $50, $51, $52, $53, $54, $55, $56, $57, $58, $59, $5A
;@ body bank_10_E807 M0X1
bank_10_E807:
  sep #$20
  inc $75
  lda $75
  cmp #$0B
  bcc @keep
  lda #$00
@keep:
  sta $75
  tax
  lda $E7FC,x
  sta $6CB5
  lda $6CB2
  dec a
  dec a
  sta $6CB2
  and #$02
  bne @word
  lda $6CB3
  dec a
  sta $6CB3
  cmp #$C0
  bne @word
  inc $79
  inc $79
  lda #$08
  sta $75
@word:
  rep #$20
  lda #$0100
  clc
  adc $6F
  sta $6CB0
  rts
.segment "SE855"
;@ table flash_table 7
;@ body bank_10_E855 M0X1
bank_10_E855:
  lda $75
  and #$FFFE
  tax
  cpx #$0E
  bcs @count
  jsr (.loword(flash_table),x)
@count:
  inc $75
  lda $75
  cmp #$000E
  bcc @out
  jmp .loword(flash_end)
@out:
  rts
.segment "SE877"
;@ body bank_10_E877 M0X1
bank_10_E877:
  lda #$03FF
  sta f:$701610
  sta f:$701630
  sta f:$701650
  sta f:$701670
  sta f:$701810
  sta f:$701830
  sta f:$701850
  sta f:$701870
  rts
;@ body bank_10_E89B M0X1
bank_10_E89B:
  lda #$1041
  sta f:$701610
  lda #$1400
  sta f:$701630
  lda #$1800
  sta f:$701650
  lda #$1C00
  sta f:$701670
  rts
.assert * = $10E8B8, error, "E8B8"

.segment "SE8FB"
.a16
.i8
;@ body bank_10_E8FB M0X1
bank_10_E8FB:
  dec $75
  bne @out
  jsr .loword(CODE_10E4CC)
  jsr .loword(CODE_10E511)
  inc $79
  inc $79
  stz $75
@out:
  rts

.segment "SE96B"
.a16
.i8
;@ body bank_10_E96B M0X1
bank_10_E96B:
  lda $75
  dec a
  bne bank_10_E975
  lda #$000A
  sta $88
;@ body bank_10_E975 M0X1
bank_10_E975:
  dec $75
  bne @out
  TOGGLE_PHASE
  inc $0B8D
  inc $79
  inc $79
  lda #$0170
  sta $75
@out:
  rts
;@ body bank_10_E992 M0X1
bank_10_E992:
  dec $75
  bne @out
  TOGGLE_PHASE
  inc $79
  inc $79
  lda #$0030
  sta $75
@out:
  rts
; The end of the flash step: the colour set-up and the step forward.
flash_end:
  jsr .loword(CODE_10E4CC)
  jsr .loword(CODE_10E511)
  inc $79
  inc $79
  lda #$0010
  sta $75
  rts

; The flash step's seven routine addresses (their place is ours).
.segment "TDFF0"
flash_table:
  .addr bank_10_E877, bank_10_E89B, bank_10_E877, bank_10_E89B, bank_10_E89B, bank_10_E89B, bank_10_E877

; The start-value list of CODE_109257 at $4C:D61A (synthetic): two records.
.segment "TD61A"
  .byte 3
  .addr $0F40
.repeat 16, k
  .word $1000 + k * $0111
.endrepeat
  .byte 2
  .addr $0F50
.repeat 16, k
  .word $2000 + k
.endrepeat
  .byte 0

; The object routine tables of bank $12 (synthetic) and two stand-in object
; routines at the addresses of two bank-12 rows without a body: each records
; what it was handed ($0F00 counts the calls, $0F01 those of the second).
.segment "T8000"
.repeat 256, e
  .if e = $80
    .addr $9339
  .else
    .addr $86D4
  .endif
.endrepeat
.repeat $FF, n
  .if n = $FD
    .addr $9339
  .else
    .addr $86D4
  .endif
.endrepeat
.segment "T84EC"
.repeat 256, n
  .byte n & 3
.endrepeat
.segment "S86D5"
.a8
.i8
stand_in_object:
  rep #$20
  lda $2A
  sta $0F02
  lda $2E
  sta $0F04
  lda $15
  sta $0F08
  lda $1B
  sta $0F0A
  sep #$20
  stx $0F06
  inc $0F00
  rtl
.segment "S933A"
  inc $0F01
  jmp .loword(stand_in_object)

; ---- rows the interpreter runs ----
;@ row 108000
;@ row 108018
;@ row 1080A8
;@ row 10810A
;@ row 108279
;@ row 10832C
;@ row 10838B
;@ row 1086EC
;@ row 10891E
;@ row 108A6D
;@ row 108C9A
;@ row 108D4C
;@ row 108E00
;@ row 108E86
;@ row 108F49
;@ row 108F88 entry=CODE_108F88
;@ row 108FD6
;@ row 109058
;@ row 109089
;@ row 109163
;@ row 109295
;@ row 109438
;@ row 109481
;@ row 1094CC
;@ row 109512
;@ row 10986B
;@ row 1098A2
;@ row 109A2A
;@ row 109AE8
;@ row 10E0FB
;@ row 10E1DA
;@ row 10E357
;@ row 10E3CB
;@ row 10E430
;@ row 10E530
;@ row 10E575 entry=CODE_10E575
;@ row 10E592
;@ row 10E5A8
;@ row 10E5FE entry=CODE_10E5FE
;@ row 10E624
;@ row 10E66B
;@ row 10E6C7
;@ row 10E6E7
;@ row 10E724
;@ row 10E8B8
;@ row 10E90C
;@ row 10E922
;@ row 10E9C9
