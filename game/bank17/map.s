; Bank-17 world-map routines at their ROM addresses in a Super FX LoROM
; image, for the native-against-interpreter comparison of the translated
; bodies: the cursor sparkle and pictures, the slot icons and result panels,
; the transfer steps and the line table, the level lists, the tab-row and
; slot-cursor input, the panel painter, the entry blocks and uploads, the
; selection routines and the choice-panel states. ROM tables are synthetic;
; the two bank-00 routines they call are bank 00's own code.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK17 MAP", $20, $14, $07, $00

; Pads the segment up to a ROM address (a routine or table placed behind
; the code before it).
.macro AT addr
  .assert * <= addr, error, "code runs past the next address"
  .if * > addr
  .out .sprintf("overrun at %06X by %d", addr, * - addr)
  .endif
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

; ==== Bank $00 (and its bank-$10 view) ====
.segment "B00"
.org $008000

; $10:81DD: the address in bank $10 of each world's list of eight entry
; pointers; the lists point at entries in low work RAM ($1D00 + 8 x world,
; the last world's list in reverse order).
AT $0081DD
  .word $8200, $8210, $8220, $8230, $8240, $8250
AT $008200
  .word $1D00, $1D01, $1D02, $1D03, $1D04, $1D05, $1D06, $1D07
  .word $1D08, $1D09, $1D0A, $1D0B, $1D0C, $1D0D, $1D0E, $1D0F
  .word $1D10, $1D11, $1D12, $1D13, $1D14, $1D15, $1D16, $1D17
  .word $1D18, $1D19, $1D1A, $1D1B, $1D1C, $1D1D, $1D1E, $1D1F
  .word $1D20, $1D21, $1D22, $1D23, $1D24, $1D25, $1D26, $1D27
  .word $1D2F, $1D2E, $1D2D, $1D2C, $1D2B, $1D2A, $1D29, $1D28

AT $0085D2
.a8
.i8
push_sound_queue:
  ldy a:$0057
  sta $0059,y
  inc a:$0057
  rtl

AT $00BEA6
.include "bank00/vram_queue.inc"

; ==== Bank $17 ====
.segment "B17"
.org $178000

; Entry points of the bank that run in the interpreter.
;@ row 1797B3
;@ row 179845
;@ row 1799AB
;@ row 179B67
;@ row 179D45
;@ row 179F22
;@ row 17A03A
;@ row 17A14F
;@ row 17A345
;@ row 17AF8B
;@ row 17F1DF
;@ row 17F226
;@ row 17F23F
;@ row 17F259
;@ row 17F28A
;@ row 17F2DF

; ---- Picture block of a level ----
AT $17B645
.a8
.i8
;@ body CODE_17B645 M1X1
CODE_17B645:
  rep #$20
  ldx $0218
  lda $021A
  sec
  sbc $E198,x
  sta $10
  lda $10
  asl a
  and #$00FF
  tay
  lda $DC27,y
  ora #$1400
  sta $00
  lda $DCEF,y
  ldx $1106
  bne @page
  clc
  adc #$0380
@page:
  sta $0A
  clc
  adc #$0040
  sta $0C
  clc
  adc #$0040
  sta $0E
  jsl CODE_17DC23
  jsl CODE_17E642
  rts

; ---- Per-world level lists ----
AT $17C8B3
.a8
.i8
;@ body CODE_17C8B3 M1X1
CODE_17C8B3:
  rep #$20
  stz $04
  stz $06
  sep #$20
  lda #$10
  sta $12
  stz $0F
@world:
  lda $04
  asl a
  tax
  rep #$20
  lda $1081DD,x
  sta $10
  lda #$0001
  sta $02
  sep #$20
@level:
  ldx $06
  lda $0222,x
  beq @next
  and #$80
  ora $02
  sta $00
  ldy #$00
@find:
  rep #$20
  lda [$10],y
  sta $0D
  sep #$20
  lda [$0D]
  and #$7F
  cmp $02
  bne @find_on
  lda [$0D]
  bpl @next
  bra @take
@find_on:
  iny
  iny
  cpy #$10
  bne @find
  ldy #$00
@free:
  rep #$20
  lda [$10],y
  sta $0D
  sep #$20
  lda [$0D]
  beq @take
  cmp #$FF
  beq @next
  iny
  iny
  cpy #$10
  bne @free
  bra @next
@take:
  lda $00
  sta [$0D]
@next:
  inc $06
  inc $02
  lda $02
  cmp #$09
  bcc @level
  inc $06
  inc $06
  inc $06
  inc $06
  inc $04
  lda $04
  cmp #$06
  bcc @world
  rts

; The address of each world's slot list (in low work RAM here).
AT $17C93A
  .word $1A80, $1AA0, $1AC0, $1AE0, $1B00, $1B20

; ---- Slot icons of slots 0-7 ----
AT $17C946
.a8
.i8
;@ body CODE_17C946 M1X1
CODE_17C946:
  rep #$30
  ldx $0218
  lda $C9EA,x
  sta $0E
  stz $08
  ldx #$0000
  lda $1106
  and #$00FF
  beq @slot
  lda #$0380
  sta $08
@slot:
  lda #$C9C6
  sta $00
  lda #$C9CC
  sta $02
  lda #$C9D2
  sta $04
  lda $DCEF,x
  clc
  adc $08
  sta $10
  clc
  adc #$0040
  sta $12
  clc
  adc #$0040
  sta $14
  inx
  inx
  cpx #$0012
  bcs @done
  cpx #$0008
  beq @alt
  cpx #$0010
  bne @draw
@alt:
  lda #$C9D8
  sta $00
  lda #$C9DE
  sta $02
  lda #$C9E4
  sta $04
@draw:
  ldy #$0000
@col:
  lda ($00),y
  ora $0E
  sta ($10),y
  lda ($02),y
  ora $0E
  sta ($12),y
  lda ($04),y
  ora $0E
  sta ($14),y
  iny
  iny
  cpy #$0006
  bne @col
  bra @slot
@done:
  sep #$30
  rts

; The icon patterns (standard rows, then the rows of slots 3 and 7) and the
; worlds' attribute words.
AT $17C9C6
  .word $0201, $0202, $0203
  .word $0211, $0212, $0213
  .word $0221, $0222, $0223
  .word $0305, $0306, $0307
  .word $0315, $0316, $0317
  .word $0325, $0326, $0327
  .word $0000, $0400, $0800, $2C00, $1000, $9400

; ---- Cursor sparkle ----
AT $17C9F6
.a8
.i8
;@ body icon_sparkle_animation M1X1
icon_sparkle_animation:
  dec $1113
  bne @frame
  ldx $1114
  lda $CAF6,x
  sta $1113
  inc $1114
@frame:
  lda $1114
  cmp #$0C
  bcs @none
  cmp #$08
  bne @draw
@none:
  rts
@draw:
  asl a
  tax
  rep #$30
  ldy $6092
  lda $CB01,x
  sta $00
  lda $1109
  and #$00FF
  sta $02
  lda ($00)
  clc
  adc $02
  sta $6000,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $6008,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $6010,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $6018,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $6020,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $6028,y
  lda $CB19,x
  sta $00
  lda $110A
  and #$00FF
  sec
  sbc #$0005
  sta $02
  lda ($00)
  clc
  adc $02
  sta $6002,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $600A,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $6012,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $601A,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $6022,y
  inc $00
  inc $00
  lda ($00)
  clc
  adc $02
  sta $602A,y
  lda $CB31,x
  sta $6004,y
  sta $600C,y
  sta $6014,y
  sta $601C,y
  sta $6024,y
  sta $602C,y
  lda $CB49,x
  sta $6006,y
  sta $600E,y
  sta $6016,y
  sta $601E,y
  sta $6026,y
  sta $602E,y
  tya
  clc
  adc #$0030
  sta $6092
  sep #$30
@ret:
  rts

; The sparkle: frame lengths, per frame the x and y offset lists, the tile
; word and the control word; four offset lists of each kind.
AT $17CAF6
  .byte 3, 2, 4, 1, 2, 3, 2, 5, 1, 2, 3
AT $17CB01
  .word $CB61, $CB6D, $CB79, $CB85, $CB61, $CB6D, $CB79, $CB85, $CB61, $CB6D, $CB79, $CB85
  .word $CB91, $CB9D, $CBA9, $CBB5, $CB91, $CB9D, $CBA9, $CBB5, $CB91, $CB9D, $CBA9, $CBB5
  .word $31A0, $31A2, $33A4, $35A6, $37A8, $31AA, $33AC, $35AE, $37B0, $F1B2, $71B4, $B1B6
  .word $4000, $4002, $0000, $0002, $4000, $4002, $0000, $0002, $4000, $4002, $0000, $0002
  .word $FFF8, $0008, $0000, $FFF0, $0010, $0004
  .word $FFF4, $000C, $0002, $FFEC, $0014, $0006
  .word $FFF0, $0010, $0006, $FFE8, $0018, $0008
  .word $FFFC, $0004, $FFFE, $0002, $FFFA, $0006
  .word $FFF8, $FFF8, $0008, $0008, $0000, $FFF0
  .word $FFF4, $FFF4, $000C, $000C, $FFFE, $FFEE
  .word $FFF0, $FFF0, $0010, $0010, $FFFC, $FFEC
  .word $FFFC, $0004, $FFFC, $0004, $0000, $FFF8

; ---- Buffer uploads and transfer steps ----
AT $17CC6F
.a8
.i8
;@ body CODE_17CC6F M1X1
CODE_17CC6F:
  rep #$30
  lda $1106
  and #$0001
  asl a
  tay
  stz $01
  ldx $CC8F,y
  ldy #$1E20
  lda #$0380
  jsl CODE_00BEA6
  sep #$30
  rts

; The two buffer pages: by bit 0 of the toggle, the one the icons go to
; (the panels are in the other).
AT $17CC8F
  .word $0D86, $0A06

AT $17CC93
.a8
.i8
;@ body CODE_17CC93 M1X1
CODE_17CC93:
  rep #$30
  lda $1106
  and #$0001
  asl a
  tay
  ldx #$5800
  lda #$0070
  sta $01
  lda $CCB6,y
  tay
  lda #$0800
  jsl CODE_00BEA6
  sep #$30
  inc $1118
  rts

AT $17CCB6
  .word $6000, $6400

AT $17CCBA
.a8
.i8
;@ body CODE_17CCBA M1X1
CODE_17CCBA:
  rep #$30
  lda $1106
  and #$0001
  asl a
  tay
  ldx #$6000
  lda #$0070
  sta $01
  lda $CCF1,y
  tay
  lda #$0800
  jsl CODE_00BEA6
  sep #$10
  lda #$FF00
  sta $7E55C0
  sta $1144
  stz $1107
  sep #$20
  lda #$01
  sta $0969
  inc $1118
  rts

AT $17CCF1
  .word $6800, $6C00

AT $17CCF5
.a16
.i8
;@ body CODE_17CCF5 M0X1
CODE_17CCF5:
  phb
  ldy #$7E
  phy
  plb
  ldy #$00
  lda #$00FF
@fill:
  sta $55C0,y
  sta $5620,y
  dey
  dey
  bne @fill
  plb
  rts

AT $17CD0B
.a8
.i8
;@ body CODE_17CD0B M1X1
CODE_17CD0B:
  jsr .loword(CODE_17CCF5)
  rtl

AT $17CD12
.a8
.i8
;@ body CODE_17CD12 M1X1
CODE_17CD12:
  rep #$30
  lda $1107
  and #$00FF
  asl a
  asl a
  tax
  ldy #$0000
  lda #$EF10
@entry:
  sta $7E55C4,x
  inx
  inx
  inx
  inx
  iny
  cpy #$0004
  bne @entry
  sep #$30
  lda $1107
  clc
  adc #$04
  sta $1107
  cmp #$54
  bcs @upload
  rts
@upload:
  rep #$30
  lda $1106
  and #$0001
  asl a
  tay
  stz $01
  ldx $CC8F,y
  ldy #$1C20
  lda #$0380
  jsl CODE_00BEA6
  sep #$30
  inc $1118
  rts

AT $17CD63
.a8
.i8
;@ body CODE_17CD63 M1X1
CODE_17CD63:
  rep #$20
  jsr .loword(CODE_17CCF5)
  sep #$20
  lda #$17
  sta $0969
  stz $096B
  inc $1118
  rts

; ---- Blanking one slot's icon ----
AT $17CFA2
.a8
.i8
;@ body CODE_17CFA2 M1X1
CODE_17CFA2:
  rep #$20
  lda $DCEF,x
  ldy $1106
  bne @rows
  clc
  adc #$0380
@rows:
  sta $00
  clc
  adc #$0040
  sta $02
  clc
  adc #$0040
  sta $04
  ldy #$00
  lda #$398E
@col:
  sta ($00),y
  sta ($02),y
  sta ($04),y
  iny
  iny
  cpy #$06
  bne @col
  lda #$1C20
  sta $04
  jsr .loword(CODE_17D52B)
  sep #$20
  rts

; ---- Cursor picture ----
AT $17D005
.a8
.i8
;@ body CODE_17D005 M1X1
CODE_17D005:
  rep #$30
  ldy $6092
  lda $1109
  and #$00FF
  sec
  sbc #$0010
  sta $6000,y
  sta $6010,y
  clc
  adc #$0010
  sta $6008,y
  sta $6018,y
  lda $110A
  and #$00FF
  sec
  sbc #$0016
  sta $6002,y
  sta $600A,y
  clc
  adc #$0010
  sta $6012,y
  sta $601A,y
  stz $00
  lda $114E
  bne @tiles
  lda $1118
  cmp #$0031
  bcs @tiles
  lda #$0600
  sta $00
@tiles:
  lda #$31CC
  ora $00
  sta $6004,y
  inc a
  inc a
  sta $600C,y
  lda #$31EC
  ora $00
  sta $6014,y
  inc a
  inc a
  sta $601C,y
  lda #$4002
  sta $6006,y
  sta $600E,y
  sta $6016,y
  sta $601E,y
  tya
  clc
  adc #$0020
  sta $6092
  sep #$30
  lda #$20
  sta $1122
  rts

; ---- The picture's characters to VRAM ----
.assert * = $17D08B, error, "CODE_17D08B moved"
;@ body CODE_17D08B M1X1
CODE_17D08B:
  rep #$30
  lda #$0070
  sta $01
  ldy #$7CC0
  ldx #$5800
  lda #$0080
  jsl CODE_00BEA6
  ldy #$7DC0
  ldx #$5A00
  lda #$0080
  jsl CODE_00BEA6
  ldy #$7EC0
  ldx #$5C00
  lda #$0080
  jsl CODE_00BEA6
  ldy #$7FC0
  ldx #$5E00
  lda #$0080
  jsl CODE_00BEA6
  sep #$30
  rts

.assert * = $17D0C9, error, "CODE_17D0C9 moved"
.a8
.i8
;@ body CODE_17D0C9 M1X1
CODE_17D0C9:
  jsr .loword(CODE_17D08B)
  rtl

; The panel's tile rows (four words each) and the rows' buffer-A addresses
; per slot (the slot icon's place and the three rows below it).
.assert * = $17D0CD, error, "panel tables moved"
  .word $2100, $2101, $2102, $2103
  .word $2104, $2105, $2106, $2107
  .word $2108, $2109, $210A, $210B
  .word $E10C, $210D, $210E, $610F
  .word $0A4A, $0A58, $0A66, $0A74, $0B4A, $0B58, $0B66, $0B74, $0C4A
  .word $0A8A, $0A98, $0AA6, $0AB4, $0B8A, $0B98, $0BA6, $0BB4, $0C8A
  .word $0ACA, $0AD8, $0AE6, $0AF4, $0BCA, $0BD8, $0BE6, $0BF4, $0CCA
  .word $0B0A, $0B18, $0B26, $0B34, $0C0A, $0C18, $0C26, $0C34, $0D0A

; ---- Result panels ----
AT $17D138
.a8
.i8
;@ body bank_17_D138 M1X1
bank_17_D138:
  rep #$30
  ldy #$0000
  ldx #$0000
  lda $1106
  and #$00FF
  beq @clear
  ldx #$0380
@clear:
  stx $0A
  lda #$19BF
@fill:
  sta $0A06,x
  sta $0B06,x
  sta $0C06,x
  sta $0C86,x
  inx
  inx
  iny
  cpy #$0080
  bne @fill
  stz $0E
@slot:
  ldx $0E
  lda $D0ED,x
  sta $00
  lda $D0FF,x
  sta $02
  lda $D111,x
  sta $04
  lda $D123,x
  sta $06
  lda #$0C00
  sta $0C
  ldx $0218
  lda $0E
  lsr a
  clc
  adc $E198,x
  tay
  lda $02B8,y
  and #$00FF
  cmp #$001E
  bcs @draw
  ldx $0E
  cpx #$0010
  bne @flags
  cmp #$0000
  beq @draw
@flags:
  lda $0222,y
  and #$007F
  beq @draw
  lda #$1000
  sta $0C
@draw:
  ldx #$0000
  ldy $0A
@col:
  lda $D0CD,x
  ora $0C
  sta ($00),y
  lda $D0D5,x
  ora $0C
  sta ($02),y
  lda $D0DD,x
  ora $0C
  sta ($04),y
  lda $D0E5,x
  ora $0C
  sta ($06),y
  iny
  iny
  inx
  inx
  cpx #$0008
  bne @col
  inc $0E
  inc $0E
  lda $0E
  cmp #$0012
  bne @slot
  sep #$10
  lda #$1E20
  sta $04
  lda $1106
  eor #$0001
  sta $1106
  jsr .loword(CODE_17D52B)
  lda $1106
  eor #$0001
  sta $1106
  sep #$20
  lda #$04
  sta $3D
  lda #$84
  sta $3F
  stz $111F
  stz $1120
  stz $1121
  lda #$00
  sta $7E5C19
  inc $1118
  rts

; ---- Slot icon ----
AT $17D233
.a8
.i8
;@ body CODE_17D233 M1X1
CODE_17D233:
  lda $111F
  asl a
  tax
  rep #$20
  lda $DCEF,x
  ldy $1106
  bne @rows
  clc
  adc #$0380
@rows:
  sta $00
  clc
  adc #$0040
  sta $02
  clc
  adc #$0040
  sta $04
  ldy #$00
  ldx $0218
  lda $C9EA,x
  sta $06
@col:
  lda $111F
  and #$00FF
  cmp #$0003
  beq @alt
  cmp #$0007
  beq @alt
  jsr .loword(CODE_17D287)
  bra @next
@alt:
  jsr .loword(CODE_17D29D)
@next:
  iny
  iny
  cpy #$06
  bne @col
  lda #$1C20
  sta $04
  jsr .loword(CODE_17D52B)
  sep #$20
  rts

; One column of the standard and of the alternative icon pattern.
.assert * = $17D287, error, "CODE_17D287 moved"
;@ body CODE_17D287 M1X1 M0X1
CODE_17D287:
  lda $C9C6,y
  ora $06
  sta ($00),y
  lda $C9CC,y
  ora $06
  sta ($02),y
  lda $C9D2,y
  ora $06
  sta ($04),y
  rts

.assert * = $17D29D, error, "CODE_17D29D moved"
;@ body CODE_17D29D M1X1 M0X1
CODE_17D29D:
  lda $C9D8,y
  ora $06
  sta ($00),y
  lda $C9DE,y
  ora $06
  sta ($02),y
  lda $C9E4,y
  ora $06
  sta ($04),y
  rts

.assert * = $17D2B3, error, "CODE_17D2B3 moved"
.a8
.i8
;@ body CODE_17D2B3 M1X1
CODE_17D2B3:
  phb
  phk
  plb
  jsr .loword(CODE_17D233)
  plb
  rtl

; The glyphs' upper and lower tiles (digits 0-9, then the two halves of 100).
AT $17D3B4
  .word $0180, $0181, $0182, $0183, $0184, $0185, $0186, $0187, $0188, $0189, $018A, $018B
  .word $0190, $0191, $0192, $0193, $0194, $0195, $0196, $0197, $0198, $0199, $019A, $019B

; ---- Result digits ----
.assert * = $17D3E4, error, "CODE_17D3E4 moved"
.a8
.i8
;@ body CODE_17D3E4 M1X1
CODE_17D3E4:
  ldy $111F
  rep #$20
  ldx $0218
  tya
  clc
  adc $E198,x
  sta $10
  lda #$000A
  sta $00
  lda #$000B
  sta $02
  ldx $10
  lda $02B8,x
  and #$00FF
  cmp #$0064
  bcs @place
  stz $00
@tens:
  cmp #$000A
  bcc @units
  sec
  sbc #$000A
  inc $00
  bra @tens
@units:
  sta $02
@place:
  lda $111F
  and #$00FF
  asl a
  tax
  lda $DCEF,x
  pha
  ldy $1106
  beq @buf
  clc
  adc #$0380
@buf:
  clc
  adc #$0042
  sta $0A
  clc
  adc #$0040
  sta $0C
  ldx $10
  lda #$0C00
  sta $04
  lda $02B8,x
  and #$00FF
  cmp #$001E
  bcs @pal
  lda #$1000
  sta $04
@pal:
  asl $00
  asl $02
  ldx $0218
  lda $E198,x
  sta $08
  ldy #$00
@position:
  lda $111F
  and #$00FF
  clc
  adc $08
  tax
  lda $111F
  and #$00FF
  cmp #$0008
  bne @flags
  lda $02B8,x
  and #$00FF
  beq @placed
@flags:
  lda $0222,x
  and #$007F
  beq @placed
  ; The tens place of a result below 10 is left empty.
  tya
  bne @glyph
  lda $00
  bne @glyph
  lda #$21AE
  ora $04
  sta ($0A)
  sta ($0C)
  bra @placed
@glyph:
  ldx $00,y
  lda $D3B4,x
  ora $04
  sta ($0A)
  lda $D3CC,x
  ora $04
  sta ($0C)
@placed:
  cpy #$02
  bcs @upload
  inc $0A
  inc $0A
  inc $0C
  inc $0C
  iny
  iny
  bra @position
@upload:
  lda #$1E20
  sta $04
  lda $1106
  eor #$0001
  sta $1106
  jsr .loword(CODE_17D52B)
  lda $1106
  eor #$0001
  sta $1106
  pla
  ldy $1106
  bne @icon
  clc
  adc #$0380
@icon:
  sta $00
  clc
  adc #$0040
  sta $02
  clc
  adc #$0040
  sta $04
  ldy #$00
  lda #$21BF
@blank:
  sta ($00),y
  sta ($02),y
  sta ($04),y
  iny
  iny
  cpy #$06
  bne @blank
  lda #$1C20
  sta $04
  jsr .loword(CODE_17D52B)
  sep #$20
  rts

AT $17D523
.a8
.i8
;@ body CODE_17D523 M1X1
CODE_17D523:
  phb
  phk
  plb
  jsr .loword(CODE_17D3E4)
  plb
  rtl

; ---- The buffer upload ----
.assert * = $17D52B, error, "CODE_17D52B moved"
.a16
.i8
;@ body CODE_17D52B M0X1
CODE_17D52B:
  rep #$10
  stz $01
  lda $1106
  and #$0001
  asl a
  tay
  ldx $CC8F,y
  ldy $04
  lda #$0380
  jsl CODE_00BEA6
  sep #$10
  rts

; The two blink palette words.
AT $17D54A
  .word $0400, $1C00

; ---- Blinking panels of results of 100 ----
.assert * = $17D54E, error, "CODE_17D54E moved"
.a8
.i8
;@ body CODE_17D54E M1X1
CODE_17D54E:
  lda $30
  and #$04
  lsr a
  tax
.assert * = $17D554, error, "CODE_17D554 moved"
;@ body CODE_17D554 M1X1
CODE_17D554:
  rep #$20
  stz $0E
  lda $1106
  eor #$0001
  sta $1106
  bne @word
  lda #$0380
  sta $0E
@word:
  lda $D54A,x
  sta $10
  ldy $0218
  lda $E198,y
  tay
  ldx #$00
@slot:
  lda $02B8,y
  and #$00FF
  cmp #$0064
  bne @next
  jsr .loword(CODE_17D59E)
@next:
  iny
  inx
  inx
  cpx #$12
  bne @slot
  lda #$1E20
  sta $04
  jsr .loword(CODE_17D52B)
  sep #$20
  lda $1106
  eor #$01
  sta $1106
  rts

.assert * = $17D59E, error, "CODE_17D59E moved"
.a16
.i8
;@ body CODE_17D59E M0X1
CODE_17D59E:
  phy
  lda $DCEF,x
  clc
  adc $0E
  sta $00
  clc
  adc #$0040
  sta $02
  clc
  adc #$0040
  sta $04
  clc
  adc #$0040
  sta $06
  ldy #$00
@col:
  lda ($00),y
  and #$E3FF
  ora $10
  sta ($00),y
  lda ($02),y
  and #$E3FF
  ora $10
  sta ($02),y
  lda ($04),y
  and #$E3FF
  ora $10
  sta ($04),y
  lda ($06),y
  and #$E3FF
  ora $10
  sta ($06),y
  iny
  iny
  cpy #$08
  bne @col
  ply
  rts

; ---- Icon step with the sound and the slot picture ----
AT $17D606
.a8
.i8
;@ body bank_17_D606 M1X1
bank_17_D606:
  inc $1118
  stz $1120
  jsr .loword(CODE_17D729)
  jsr .loword(CODE_17D780)
  rts

; ---- Icon redraw step ----
AT $17D692
.a8
.i8
;@ body bank_17_D692 M1X1
bank_17_D692:
  jsr .loword(CODE_17D6C4)
  stz $1120
  lda #$80
  sta $3F
  stz $3D
  inc $1118
  rts

; ---- Palette word of a flagged level ----
.assert * = $17D6A2, error, "CODE_17D6A2 moved"
;@ body CODE_17D6A2 M1X1 M0X1 M0X0
CODE_17D6A2:
  php
  rep #$30
  phx
  ldx $0218
  lda $E198,x
  clc
  adc $10
  tax
  lda $0222,x
  and #$0080
  beq @store
  lda #$1400
@store:
  sta $10
  plx
  plp
  rts

AT $17D6C4
.a8
.i8
;@ body CODE_17D6C4 M1X1
CODE_17D6C4:
  rep #$20
  ldx $0218
  lda $DC43,x
  sta $02
  lda $111F
  and #$00FF
  clc
  adc $E198,x
  tay
  lda $111F
  asl a
  tax
  phx
  lda $030F,y
  dec a
  and #$007F
  sta $10
  asl a
  tay
  jsr .loword(CODE_17D6A2)
  lda $10
  bne @tile
  lda ($02),y
@tile:
  ora $DC27,y
  ldx $1106
  bne @base
  ora #$0080
@base:
  sta $00
  plx
  lda $DCEF,x
  ldy $1106
  bne @rows
  clc
  adc #$0380
@rows:
  sta $0A
  clc
  adc #$0040
  sta $0C
  clc
  adc #$0040
  sta $0E
  jsr .loword(CODE_17DC09)
  lda #$1C20
  sta $04
  jsr .loword(CODE_17D52B)
  sep #$20
  rts

.assert * = $17D729, error, "CODE_17D729 moved"
;@ body CODE_17D729 M1X1
CODE_17D729:
  rep #$20
  lda $111F
  asl a
  tax
  lda $DCEF,x
  ldy $1106
  bne @rows
  clc
  adc #$0380
@rows:
  sta $00
  clc
  adc #$0040
  sta $02
  clc
  adc #$0040
  sta $04
  ldy #$00
  ldx $0218
  lda $C9EA,x
  sta $06
@col:
  lda $111F
  cmp #$0003
  beq @alt
  cmp #$0007
  beq @alt
  jsr .loword(CODE_17D287)
  bra @next
@alt:
  jsr .loword(CODE_17D29D)
@next:
  iny
  iny
  cpy #$06
  bne @col
  lda #$1C20
  sta $04
  jsr .loword(CODE_17D52B)
  sep #$20
  lda #$36
  jsl push_sound_queue
  rts

; ---- Slot picture sprite ----
.assert * = $17D780, error, "CODE_17D780 moved"
.a8
.i8
;@ body CODE_17D780 M1X1
CODE_17D780:
  rep #$30
  ldx $6092
  lda $111F
  and #$00FF
  asl a
  tay
  lda $E257,y
  and #$00FF
  sec
  sbc #$0010
  sta $6000,x
  sta $6010,x
  clc
  adc #$0010
  sta $6008,x
  sta $6018,x
  lda $E258,y
  and #$00FF
  sec
  sbc #$0016
  sta $6002,x
  sta $600A,x
  clc
  adc #$0010
  sta $6012,x
  sta $601A,x
  stz $02
  lda $0218
  pha
  tay
  lda $111F
  and #$00FF
  clc
  adc $E198,y
  tay
  lda $02B8,y
  and #$00FF
  cmp #$001E
  bcs @list
  cmp #$0000
  bne @flags
  lda $111F
  and #$00FF
  cmp #$0008
  beq @list
@flags:
  lda $0222,y
  and #$007F
  beq @list
  inc $02
@list:
  ply
  lda $DC43,y
  sta $00
  lda $111F
  and #$00FF
  clc
  adc $E198,y
  tay
  lda $030F,y
  dec a
  and #$007F
  sta $10
  asl a
  tay
  lda $1121
  and #$00FF
  beq @level
  phx
  lda #$31E0
  ldx $02
  beq @fixed
  lda #$33E0
@fixed:
  plx
  bra @tiles
@level:
  jsr .loword(CODE_17D6A2)
  lda $10
  bne @shift
  lda ($00),y
@shift:
  lsr a
  sec
  sbc #$0600
  ora #$31E0
@tiles:
  sta $6004,x
  inc a
  inc a
  sta $600C,x
  inc a
  inc a
  sta $6014,x
  inc a
  inc a
  sta $601C,x
  lda #$4002
  sta $6006,x
  sta $600E,x
  sta $6016,x
  sta $601E,x
  txa
  clc
  adc #$0020
  sta $6092
  sep #$30
  rts

; ---- Nine tile words through three row pointers ----
AT $17DC09
.a8
.i8
;@ body CODE_17DC09 M1X1 M0X1
CODE_17DC09:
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

.assert * = $17DC23, error, "CODE_17DC23 moved"
;@ body CODE_17DC23 M1X1 M0X1
CODE_17DC23:
  jsr .loword(CODE_17DC09)
  rtl

; Per level number the icon's tile base, then per world the address of its
; palette-word list, then per slot the icon's place in buffer A.
.assert * = $17DC27, error, "tables moved"
  .word $0040, $0049, $0052, $005B, $0064, $006D, $0076, $007F, $0088, $0091, $009A, $00A3, $00AC, $00B5
  .word $F400, $F420, $F440, $F460, $F480, $F4A0
AT $17DCEF
  .word $0A4A, $0A58, $0A66, $0A74, $0B4A, $0B58, $0B66, $0B74, $0C4A, $0C58, $0C66, $0C74

; The panel painter's rows 3-11 and row 12.
AT $17DDA3
  .word $2001, $2002, $2003, $2004, $2005, $2006, $2007, $2008, $2009, $200A, $200B, $200C, $200D, $200E, $200F, $2010
  .word $2011, $2012, $2013, $2014, $2015, $2016, $2017, $2018, $2019, $201A, $201B, $201C, $201D, $201E, $201F, $2020
  .word $A021, $A022, $A023, $A024, $A025, $A026, $A027, $A028, $A029, $A02A, $A02B, $A02C, $A02D, $A02E, $A02F, $A030
  .word $A031, $A032, $A033, $A034, $A035, $A036, $A037, $A038, $A039, $A03A, $A03B, $A03C, $A03D, $A03E, $A03F, $A040

; ---- Slot cursor input ----
AT $17E00F
.a8
.i8
;@ body CODE_17E00F M1X1
CODE_17E00F:
  lda $093D
  and #$20
  beq @special
  jmp .loword(@sequence)
@special:
  lda $37
  and #$C0
  ora $38
  and #$D0
  beq @choose
  ldx $1112
  cpx #$0A
  bne @slot11
  lda #$18
  sta $1118
  jmp .loword(@finish)
@slot11:
  cpx #$0B
  bne @choose
  lda #$28
  sta $1118
  jmp .loword(@finish)
@choose:
  lda $37
  and #$C0
  ora $38
  and #$D0
  beq @nothing
  sta $0979
  lda $0218
  lsr a
  tax
  lda $E187,x
  clc
  adc $1112
  tay
  lda $030F,y
  beq @nothing
  cmp #$FF
  beq @nothing
  and #$7F
  dec a
  clc
  adc $E187,x
  sta $021A
  lda #$02
  sta $1113
  stz $1114
  lda #$5D
  jsl push_sound_queue
  jmp .loword(@finish)
@nothing:
  stz $0979
  lda $93
  bne @no_move
  lda $37
  and #$30
  beq @move
@no_move:
  jmp .loword(@sequence)
@move:
  lda $111C
  beq @timer
  inc a
  cmp #$10
  bcc @timer
  lda $36
  and #$03
  bne @sideways
  bra @updown
@timer:
  sta $111C
  lda $38
  and #$03
  beq @updown
  inc $111C
@sideways:
  tax
  lda #$5C
  jsl push_sound_queue
  lda $1112
  sta $00
  clc
  adc $E182,x
  bpl @below
  lda #$0B
  bra @target
@below:
  cmp #$0C
  bcc @target
  lda #$00
@target:
  tax
  clc
  adc $00
  cmp #$0B
  bne @land
  lda $36
  and #$03
  sta $111B
  sta $111C
  jmp .loword(@finish)
@land:
  jsr .loword(CODE_17E1A6)
  jmp .loword(@finish)
@updown:
  lda $38
  and #$0C
  beq @sequence
  lsr a
  lsr a
  tax
  lda #$5C
  jsl push_sound_queue
  lda $1112
  clc
  adc $E184,x
  bpl @slots
  lda $0218
  asl a
  asl a
  ora $1112
  tax
  lda $E4FB,x
  eor #$03
  sta $111A
  lda $0218
  clc
  adc #$02
  sta $1117
  bra @finish
@slots:
  cmp #$0C
  bcs @refuse
  tay
  rep #$20
  ldx $0218
  lda $C93A,x
  sta $10
  sep #$20
  lda ($10),y
  and #$0F
  beq @refuse
  sty $1112
  bra @finish
@refuse:
  lda $38
  and #$0C
  sta $111B
  lda #$42
  jsl push_sound_queue
  bra @finish
@sequence:
  lda $093D
  and #$20
  beq @finish
  rep #$20
  ldx $118E
  lda $37
  and #$C0C0
  beq @wait
  cmp $E18E,x
  beq @match
  sep #$20
  lda #$90
  sta a:$0053
  bra @finish
@match:
  sep #$20
  lda $118E
  clc
  adc #$02
  sta $118E
  cmp #$0A
  bcc @done
  inc $114E
  lda #$95
  sta a:$0053
@done:
  rts
@wait:
  sep #$20
  rts
@finish:
  stz $118E
  rts

; Steps left/right and up/down, the worlds' first level numbers, the button
; sequence and the worlds' first levels as words.
AT $17E182
  .byte $00, $01, $FF, $04, $FC
  .byte 0, 12, 24, 36, 48, 60, 72
  .word $0080, $8000, $0040, $4000, $0080
  .word 0, 12, 24, 36, 48, 60, 72

; ---- Landing on a slot, skipping empty ones ----
.assert * = $17E1A6, error, "CODE_17E1A6 moved"
;@ body CODE_17E1A6 M1X1
CODE_17E1A6:
  stx $1112
  rep #$20
  ldy $0218
  lda $C93A,y
  sta $10
  sep #$20
  txy
  lda $36
  and #$03
  tax
@walk:
  lda ($10),y
  and #$0F
  bne @found
  tya
  clc
  adc $E182,x
  tay
  bra @walk
@found:
  cpy $1112
  beq @ret
  sty $1112
  rep #$30
.a16
.i16
  tya
  asl a
  tax
  lda $E257,x
  sta $1109
  sep #$30
.a8
.i8
@ret:
  rts

; ---- Cursor target, glide and sprite ----
.assert * = $17E1DF, error, "CODE_17E1DF moved"
;@ body CODE_17E1DF M1X1 M0X1
CODE_17E1DF:
  lda $1112
  asl a
  tay
  rep #$20
  lda $1117
  and #$00FF
  beq @slot
  tax
  lda $E26D,x
  sta $1109
  bra @target
@slot:
  lda $E257,y
@target:
  sta $110C
  sep #$20
  rts

.assert * = $17E200, error, "CODE_17E200 moved"
.a8
.i8
;@ body CODE_17E200 M1X1
CODE_17E200:
  ldy #$00
  lda $110C
  beq @vertical
  cmp $1109
  bne @ahead_x
  stz $110C
  stz $111A
  bra @vertical
@ahead_x:
  bpl @snap
  iny
@snap:
  lda $111A
  beq @glide
  rep #$20
  lda $110C
  sta $1109
  stz $110C
  sep #$20
  rts
@glide:
  lda $1109
  clc
  adc $E254,y
  sta $1109
@vertical:
  ldy #$00
  lda $110D
  beq @ret
  cmp $110A
  bne @ahead_y
  stz $110D
  rts
@ahead_y:
  bpl @step
  iny
@step:
  lda $110A
  clc
  adc $E254,y
  sta $110A
@ret:
  rts

; The glide steps, then the slots' and tabs' screen points.
AT $17E254
  .byte $02, $FE, $00
  .word $2818, $2840, $2868, $2890, $5018, $5040, $5068, $5090, $7818, $7840, $7868, $7890
  .word $0C20, $0C40, $0C60, $0C80, $0CA0, $0CC0

.assert * = $17E27B, error, "CODE_17E27B moved"
;@ body CODE_17E27B M1X1
CODE_17E27B:
  rep #$30
  ldx $6092
  lda $1109
  and #$00FF
  sta $6000,x
  lda $110A
  and #$00FF
  sta $6002,x
  lda $1118
  and #$00FF
  bne @gate
  lda $1108
  and #$000F
  bne @gate
  lda $0979
  and #$00FF
  beq @first
@gate:
  lda $1122
  and #$00FF
  beq @second
  and #$0080
  bne @first
  lda $1107
  and #$00FF
  beq @first
@second:
  lda #$33C2
  bra @store
@first:
  lda #$33C0
@store:
  sta $6004,x
  lda #$0002
  sta $6006,x
  txa
  clc
  adc #$0008
  sta $6092
  sep #$30
  rts

; ---- World-tab row input ----
AT $17E458
.a8
.i8
;@ body world_map_tab_inputs M1X1
world_map_tab_inputs:
  lda $38
  and #$03
  beq @down
  tax
  lda $1117
@next:
  clc
  adc $E182,x
  clc
  adc $E182,x
  beq @refuse
  cmp #$10
  bcs @refuse
  sta $00
  lsr a
  tay
  lda $E186,y
  tay
  rep #$20
  lda $0222,y
  ora $0224,y
  ora $0226,y
  ora $0228,y
  sta $02
  sep #$20
  bne @open
  lda $00
  bra @next
@open:
  lda $00
  sta $1117
  lda #$5C
  jsl push_sound_queue
  rts
@refuse:
  lda #$42
  jsl push_sound_queue
  rts
@down:
  lda $38
  and #$04
  beq @select
  lda $1117
  sec
  sbc #$02
  asl a
  asl a
  ora $1112
  tax
  lda $E4FB,x
  sta $111A
  stz $1117
  stz $1118
  lda #$5C
  jsl push_sound_queue
  rts
@select:
  lda $37
  ora $38
  and #$C0
  beq @ret
  lda $1117
  sec
  sbc #$02
  cmp $0218
  beq @ret
  sta $0218
  lsr a
  tax
  lda $E187,x
  sta $021A
  stz $1112
  stz $110B
  stz $1123
  inc $1118
  lda #$19
  jsl push_sound_queue
@ret:
  rts

; The snap flags by world and slot.
AT $17E4FB
  .byte $01, $00, $02, $00, $03, $00, $01, $01, $00, $02, $00, $01, $00, $00, $04, $01
  .byte $02, $00, $01, $00, $02, $03, $00, $00, $01, $00, $00, $02, $00, $01, $00, $03
  .byte $00, $01, $00, $00, $02, $00, $05, $00, $01, $02, $00, $00, $03, $00, $00, $01
  .byte $00, $00, $01, $02, $00, $01, $00, $06

; ---- Entry emblem ----
.assert * = $17E533, error, "CODE_17E533 moved"
;@ body CODE_17E533 M1X1
CODE_17E533:
  rep #$30
  ldx $6092
  lda $1109
  and #$00FF
  sec
  sbc #$0010
  sta $6000,x
  sta $6010,x
  clc
  adc #$0010
  sta $6008,x
  sta $6018,x
  lda $110A
  and #$00FF
  sec
  sbc #$0016
  sta $6002,x
  sta $600A,x
  clc
  adc #$0010
  sta $6012,x
  sta $601A,x
  ldy $0218
  lda $DC43,y
  sta $04
  lda $1119
  and #$00FF
  bne @number
  lda $E198,y
  clc
  adc $1112
  tay
  lda $030F,y
  and #$007F
@number:
  dec a
  sta $10
  and #$000F
  asl a
  tay
  jsr .loword(CODE_17D6A2)
  lda $10
  bne @shift
  lda ($04),y
@shift:
  lsr a
  sec
  sbc #$0600
  ora #$31E0
  sta $6004,x
  inc a
  inc a
  sta $600C,x
  inc a
  inc a
  sta $6014,x
  inc a
  inc a
  sta $601C,x
  lda #$4002
  sta $6006,x
  sta $600E,x
  sta $6016,x
  sta $601E,x
  txa
  clc
  adc #$0020
  sta $6092
  sep #$30
  rts

; ---- Template block of the selected entry, and the row upload ----
AT $17E5D2
.a8
.i8
;@ body CODE_17E5D2 M1X1
CODE_17E5D2:
  lda $1112
  sta $110B
  asl a
  tax
  rep #$20
  lda $DCEF,x
  ldy $1106
  bne @rows
  clc
  adc #$0380
@rows:
  sta $00
  clc
  adc #$0040
  sta $02
  clc
  adc #$0040
  sta $04
  ldx $0218
  lda $C9EA,x
  sta $06
  ldy #$00
@col:
  lda $1112
  and #$00FF
  cmp #$0003
  beq @alt
  cmp #$0007
  beq @alt
  jsr .loword(CODE_17D287)
  bra @next
@alt:
  jsr .loword(CODE_17D29D)
@next:
  iny
  iny
  cpy #$06
  bne @col
.assert * = $17E61E, error, "CODE_17E61E moved"
;@ body CODE_17E61E M1X1 M0X1
CODE_17E61E:
  rep #$30
  lda $1106
  and #$0001
  asl a
  tay
  stz $01
  lda $CC8F,y
  clc
  adc #$00C0
  tax
  ldy #$1C80
  lda #$0200
  jsl CODE_00BEA6
  sep #$30
  rts

AT $17E642
;@ body CODE_17E642 M1X1 M0X1
CODE_17E642:
  jsr .loword(CODE_17E61E)
  rtl

; ---- The direction request ----
;@ table T_E6C1 2
AT $17E6C1
T_E6C1:
  .word .loword(bank_17_E6DE), .loword(bank_17_E71E)

.assert * = $17E6C5, error, "CODE_17E6C5 moved"
.a8
.i8
;@ body CODE_17E6C5 M1X1
CODE_17E6C5:
  ldx #$00
  lda $111B
  and #$0F
  beq @clear
  and #$0C
  beq @call
  lsr a
  lsr a
  tay
  ldx #$02
@call:
  jsr ($E6C1,x)
@clear:
  stz $111B
  rts

AT $17E6DE
;@ body bank_17_E6DE M1X1
bank_17_E6DE:
  lda #$0B
  ldx $1108
  beq @mirror
  sec
  sbc $110B
  sta $110B
  bra @place
@mirror:
  sec
  sbc $1112
  sta $1112
  tay
  rep #$20
  ldx $0218
  lda $C93A,x
  sta $00
  sep #$20
@search:
  lda ($00),y
  iny
  and #$0F
  beq @search
  dey
  sty $1112
  tya
@place:
  asl a
  tay
  rep #$20
  lda $E257,y
  sta $1109
  sep #$20
  rts

; The vertical steps (Down, Up; both reads the next routine's first byte).
.assert * = $17E71B, error, "E71B table moved"
  .byte $00, $10, $F0

.assert * = $17E71E, error, "bank_17_E71E moved"
;@ body bank_17_E71E M1X1
bank_17_E71E:
  lda $110A
  clc
  adc $E71B,y
  sta $110D
  rts

; ---- Countdown step ----
AT $17E7BF
;@ body CODE_17E7BF M1X1
CODE_17E7BF:
  lda $1128
  beq @ret
  lda $0990
  dec a
  bpl @a
  lda #$00
@a:
  sta $0990
  lda $0992
  dec a
  bpl @b
  lda #$00
@b:
  sta $0992
  lda $0994
  dec a
  dec a
  bpl @c
  lda #$00
@c:
  sta $0994
  lda $0990
  ora $0992
  ora $0994
  bne @ret
  stz $1128
  stz $1110
  stz $1111
@ret:
  rts

; ---- An entry by its number ----
.assert * = $17E7FB, error, "CODE_17E7FB moved"
.a16
.i8
;@ body CODE_17E7FB M1X1 M0X1
CODE_17E7FB:
  ldy $0218
  lda $C93A,y
  sta $0A
  ldy #$00
  sep #$20
@find:
  lda ($0A),y
  and #$0F
  cmp $00
  beq @found
  iny
  cpy #$0C
  bcc @find
  ldy #$00
@found:
  rep #$20
  rts

; The painter's row 1, its colour masks, border segments and labels.
.assert * = $17E819, error, "painter tables moved"
  .word $3100, $3101, $3102, $3103, $3104, $3105, $3106, $3107, $3108
  .word $3109, $310A, $310B, $310C, $310D, $310E, $310F, $3110, $3111
  .word $0000, $0400
  .word $0004, $0008, $000C, $0010, $0014, $0018, $001C, $0020, $0024, $0028, $002C, $002E
  .word $F600, $F60A

; ---- Panel painter ----
.assert * = $17E85D, error, "CODE_17E85D moved"
.a8
.i8
;@ body CODE_17E85D M1X1
CODE_17E85D:
  rep #$30
  lda #$21BF
  ldx #$00FE
@clear:
  sta $0A06,x
  sta $0B06,x
  sta $0C06,x
  sta $0C86,x
  sta $0D86,x
  sta $0E86,x
  sta $0F86,x
  sta $1006,x
  dex
  dex
  bpl @clear
  lda $112D
  and #$0001
  asl a
  tax
  lda $E83D,x
  sta $00
  lda $1106
  and #$0001
  beq @page
  lda #$0380
@page:
  sta $0E
  ; Row 1, columns 4-21.
  ldx $0E
  ldy #$0000
@row1:
  lda $E819,y
  sta $0A06 + 64 + 8,x
  inx
  inx
  iny
  iny
  cpy #$0024
  bne @row1
  ; Rows 3-11 and row 12.
  ldx $0E
  ldy #$0000
@rows:
  lda $DDA3,y
  ora $00
  sta $0A06 + 64 * 3,x
  sta $0A06 + 64 * 4,x
  sta $0A06 + 64 * 5,x
  sta $0A06 + 64 * 6,x
  sta $0A06 + 64 * 7,x
  sta $0A06 + 64 * 8,x
  sta $0A06 + 64 * 9,x
  sta $0A06 + 64 * 10,x
  sta $0A06 + 64 * 11,x
  lda $DDE3,y
  ora $00
  sta $0A06 + 64 * 12,x
  inx
  inx
  iny
  iny
  cpy #$0040
  bne @rows
  ; Row 2: the border.
  ldx $0E
  lda #$A199
  ora $00
  sta $0A06 + 64 * 2 + 4,x
  ora #$4000
  sta $0A06 + 64 * 2 + 58,x
  lda #$218F
  ora $00
  ldy #26
@border:
  sta $0A06 + 64 * 2 + 6,x
  inx
  inx
  dey
  bne @border
  ; The highlighted segment.
  lda $112D
  and #$000F
  asl a
  tay
  lda $E841,y
  clc
  adc $0E
  tax
  lda #$218E
  ora $00
  ldy #9
@segment:
  sta $0A06 + 64 * 2,x
  inx
  inx
  dey
  bne @segment
  ; The picture, rows 3-10 and columns 10-16.
  ldx $0E
  lda #$3909
@picture:
  ldy #7
@picture_col:
  sta $0A06 + 64 * 3 + 20,x
  inc a
  inx
  inx
  dey
  bne @picture_col
  pha
  txa
  clc
  adc #50
  tax
  pla
  clc
  adc #9
  cmp #$3989
  bne @picture
  ldx $0E
  lda #$B90F
  sta $0A06 + 64 * 10 + 32,x
  ; The frames of the four boxes.
  lda #$2135
  ora $00
  ldy #5
@frame1:
  sta $0A06 + 64 * 3 + 8,x
  sta $0A06 + 64 * 7 + 8,x
  sta $0A06 + 64 * 7 + 36,x
  inx
  inx
  dey
  bne @frame1
  ldx $0E
  ora #$8000
  ldy #5
@frame2:
  sta $0A06 + 64 * 6 + 8,x
  sta $0A06 + 64 * 10 + 8,x
  sta $0A06 + 64 * 10 + 36,x
  inx
  inx
  dey
  bne @frame2
  ldx $0E
  lda #$2145
  ora $00
  ldy #5
@frame3:
  sta $0A06 + 64 * 3 + 36,x
  inx
  inx
  dey
  bne @frame3
  ldx $0E
  lda #$2155
  ora $00
  ldy #5
@frame4:
  sta $0A06 + 64 * 6 + 36,x
  inx
  inx
  dey
  bne @frame4
  ldx $0E
  lda #$2148
  ora $00
  sta $0A06 + 64 * 3 + 46,x
  ora #$4000
  sta $0A06 + 64 * 3 + 34,x
  ora #$8000
  sta $0A06 + 64 * 6 + 34,x
  lda #$2156
  ora $00
  sta $0A06 + 64 * 6 + 46,x
  lda #$2137
  ora $00
  sta $0A06 + 64 * 4 + 6,x
  sta $0A06 + 64 * 5 + 6,x
  sta $0A06 + 64 * 8 + 6,x
  sta $0A06 + 64 * 9 + 6,x
  sta $0A06 + 64 * 8 + 34,x
  ora #$4000
  sta $0A06 + 64 * 5 + 18,x
  sta $0A06 + 64 * 9 + 18,x
  sta $0A06 + 64 * 8 + 46,x
  sta $0A06 + 64 * 9 + 46,x
  lda #$6136
  ora $00
  sta $0A06 + 64 * 4 + 18,x
  sta $0A06 + 64 * 8 + 18,x
  eor #$C000
  sta $0A06 + 64 * 9 + 34,x
  lda #$2146
  ora $00
  sta $0A06 + 64 * 4 + 34,x
  lda #$A147
  ora $00
  sta $0A06 + 64 * 5 + 34,x
  lda #$2157
  ora $00
  sta $0A06 + 64 * 4 + 46,x
  sta $0A06 + 64 * 5 + 46,x
  ; The box interiors.
  lda #$3960
  sta $10
  lda #$3140
  sta $12
  lda #$2D00
  sta $14
  ldy #5
@inside:
  lda $10
  sta $0A06 + 64 * 4 + 8,x
  ora #$0010
  sta $0A06 + 64 * 5 + 8,x
  lda $12
  sta $0A06 + 64 * 8 + 36,x
  ora #$0010
  sta $0A06 + 64 * 9 + 36,x
  lda $14
  sta $0A06 + 64 * 8 + 8,x
  ora #$0010
  sta $0A06 + 64 * 9 + 8,x
  inc $10
  inc $12
  inc $14
  inx
  inx
  dey
  bne @inside
  ; The small box.
  ldx $0E
  lda #$399F
  sta $0A06 + 64 * 5 + 48,x
  lda #$B99F
  sta $0A06 + 64 * 9 + 48,x
  lda #$799F
  sta $0A06 + 64 * 5 + 56,x
  lda #$F99F
  sta $0A06 + 64 * 9 + 56,x
  lda #$398F
  sta $0A06 + 64 * 5 + 50,x
  sta $0A06 + 64 * 5 + 52,x
  sta $0A06 + 64 * 5 + 54,x
  lda #$B98F
  sta $0A06 + 64 * 9 + 50,x
  sta $0A06 + 64 * 9 + 52,x
  sta $0A06 + 64 * 9 + 54,x
  lda #$3998
  sta $0A06 + 64 * 6 + 48,x
  sta $0A06 + 64 * 7 + 48,x
  sta $0A06 + 64 * 8 + 48,x
  lda #$7998
  sta $0A06 + 64 * 6 + 56,x
  sta $0A06 + 64 * 7 + 56,x
  sta $0A06 + 64 * 8 + 56,x
  ; The small box's picture.
  lda $1106
  and #$0001
  beq @variant
  lda #$0080
@variant:
  sta $1E
  ora #$2C63
  sta $10
  lda $1E
  ora #$2C66
  sta $12
  lda $1E
  ora #$2C69
  sta $14
  ldy #3
@small:
  lda $10
  sta $0A06 + 64 * 6 + 50,x
  lda $12
  sta $0A06 + 64 * 7 + 50,x
  lda $14
  sta $0A06 + 64 * 8 + 50,x
  inc $10
  inc $12
  inc $14
  inx
  inx
  dey
  bne @small
  ; The label.
  lda $112D
  and #$00FF
  asl a
  tay
  lda $E859,y
  sta $00
  ldx $0E
  ldy #$0000
@label:
  lda ($00),y
  sta $0A06 + 64 * 4 + 36,x
  ora #$0010
  sta $0A06 + 64 * 5 + 36,x
  inx
  inx
  iny
  iny
  cpy #$000A
  bne @label
  sep #$30
  rts

; The two buffer pages the other way round: the panels' page by bit 0.
AT $17EB1B
  .word $0A06, $0D86

; ---- Page uploads ----
.assert * = $17EB1F, error, "CODE_17EB1F moved"
.a8
.i8
;@ body CODE_17EB1F M1X1
CODE_17EB1F:
  rep #$30
  lda $1106
  and #$0001
  asl a
  tay
  stz $01
  ldx $EB1B,y
  ldy #$1E20
  lda #$0380
  jsl CODE_00BEA6
  sep #$30
  rts

; ---- Table fill step ----
AT $17EC26
.a8
.i8
;@ body CODE_17EC26 M1X1
CODE_17EC26:
  rep #$30
  lda $1107
  and #$00FF
  asl a
  asl a
  tax
  lda #$EF11
  sta $7E55C4,x
  sta $7E55C8,x
  sta $7E55CC,x
  sta $7E55D0,x
  sep #$30
  lda $1107
  clc
  adc #$04
  sta $1107
  cmp #$50
  bcc ec26_running
  inc $1118
  stz $1107
  stz $0969
  lda #$80
  sta $0966
  rep #$20
  lda #$4AD4
  sta $1109
  bra CODE_17EC6D
AT $17EC6D
;@ body CODE_17EC6D M1X1
CODE_17EC6D:
  rep #$30
  lda $1106
  and #$0001
  asl a
  eor #$0002
  tay
  stz $01
  ldx $EB1B,y
  ldy #$1C20
  lda #$0380
  jsl CODE_00BEA6
  sep #$30
  rts
; The fill step while it runs: the selector drawn.
.a8
.i8
ec26_running:
  lda $1118
  cmp #$38
  bcs @ret
  jsr .loword(CODE_17D005)
  lda #$80
  sta $1122
@ret:
  rts

; ---- Table reset ----
AT $17ECA1
;@ body CODE_17ECA1 M1X1
CODE_17ECA1:
  phb
  ldy #$7E
  phy
  plb
  rep #$20
  ldy #$00
  lda #$00FF
@fill:
  sta $55C0,y
  sta $5640,y
  dey
  dey
  bne @fill
  sep #$20
  plb
  inc $1118
  rts

; ---- Choice panel states ----
AT $17F0CC
.a8
.i8
;@ body bank_17_F0CC M1X1
bank_17_F0CC:
  jsr .loword(CODE_17CC93)
  bra f0_advance

.assert * = $17F0D1, error, "bank_17_F0D1 moved"
;@ body bank_17_F0D1 M1X1
bank_17_F0D1:
  jsr .loword(CODE_17CCBA)
  lda #$11
  sta $0969
f0_advance:
  stz $1118
  inc $114E
  bra f0_draw

.assert * = $17F0E1, error, "bank_17_F0E1 moved"
;@ body bank_17_F0E1 M1X1
bank_17_F0E1:
  jsr .loword(CODE_17CD12)
  lda $1118
  beq f0_draw
  inc $114E
  rep #$20
  lda $114E
  cmp #$000B
  bcc @panel
  lda $1112
  asl a
  tax
  lda $E257,x
  bra @place
@panel:
  lda #$5ACC
  sta $110C
@place:
  sta $1109
  sep #$20
  rts
f0_draw:
  lda $114E
  cmp #$0B
  bcc @ret
  jsr .loword(CODE_17D005)
@ret:
  rts

.assert * <= $17F118, error, "bank_17_F0E1 too long"
AT $17F118
;@ body bank_17_F118 M1X1
bank_17_F118:
  jsr .loword(CODE_17CD63)
  stz $1118
  inc $114E
  rep #$20
  lda #$0007
  sta $1150
  sep #$20
  rts

; The selector's places on the panel entries, the jump indexes and the
; up/down steps.
.assert * = $17F12C, error, "F12C table moved"
  .word $3020, $3040, $3060, $3080, $5020, $5040, $5060, $5080
  .byte $00, $0E, $08, $06, $04, $FC

.assert * = $17F142, error, "bank_17_F142 moved"
;@ body bank_17_F142 M1X1
bank_17_F142:
  lda $110C
  ora $110D
  bne @ret
  lda $38
  and #$03
  beq @updown
  tax
  lda $1150
  clc
  adc $E182,x
  bpl @high
  lda #$07
@high:
  cmp #$08
  bcc @store
  lda #$00
@store:
  sta $1150
  asl a
  tay
  rep #$20
  lda $F12C,y
  sta $110C
  sep #$20
  tya
  cmp $F13B,x
  beq @jump
  cmp $F13D,x
  bne @sound
@jump:
  rep #$20
  lda $110C
  sta $1109
  sep #$20
@sound:
  lda #$5C
  jsl push_sound_queue
  rts
@updown:
  lda $38
  and #$0C
  beq @confirm
  lsr a
  lsr a
  tax
  lda $1150
  clc
  adc $F13F,x
  cmp #$08
  bcs @confirm
  sta $1150
  asl a
  tay
  rep #$20
  lda $F12C,y
  sta $110C
  sep #$20
  bra @sound
@confirm:
  lda $37
  and #$C0
  ora $38
  and #$D0
  beq @ret
  inc $114E
@ret:
  rts

AT $17F1C5
;@ body bank_17_F1C5 M1X1
bank_17_F1C5:
  lda $1150
  cmp #$07
  bne @other
  inc $114E
  lda #$08
  bra @sound
@other:
  lda #$10
  sta $114E
  lda #$5D
@sound:
  jsl push_sound_queue
  rts

.assert * = $17F1DF, error, "F1DF moved"
AT $17F266
;@ body bank_17_F266 M1X1
bank_17_F266:
  jsr .loword(CODE_17CD63)
  stz $1118
  stz $114E
  lda #$10
  sta $096B
  stz $0969
  rep #$20
  stz $110C
  lda $1112
  asl a
  tax
  lda $E257,x
  sta $1109
  sep #$20
  rts

.assert * = $17F28A, error, "F28A moved"
AT $17F3BB
;@ body bank_17_F3BB M1X1
bank_17_F3BB:
  jsr .loword(icon_sparkle_animation)
  lda $1114
  cmp #$0B
  bcc @ret
  inc $114E
@ret:
  rts

; The codes of panel entries 0-6.
.assert * = $17F3C9, error, "F3C9 table moved"
  .byte $21, $22, $23, $24, $25, $26, $27

.assert * = $17F3D0, error, "bank_17_F3D0 moved"
;@ body bank_17_F3D0 M1X1
bank_17_F3D0:
  stz $114E
  ldx $1150
  lda $F3C9,x
  sta $03A7
  lda #$2D
  sta $0118
  lda #$FF
  sta $0374
  rts

; The worlds' palette-word lists (sixteen words a world, the lists running
; on into each other) and the painter's two labels.
AT $17F400
  .word $0C00, $1000, $1C00, $0C00, $1800, $1400, $1000, $0C00, $1C00, $1800, $1400, $0C00, $1000, $1C00, $1800, $1400
  .word $1000, $0C00, $1800, $1C00, $1400, $1000, $0C00, $1800, $1C00, $1400, $1000, $0C00, $1800, $1C00, $1400, $1000
  .word $1800, $1C00, $0C00, $1000, $1400, $1800, $1C00, $0C00, $1000, $1400, $1800, $1C00, $0C00, $1000, $1400, $1800
  .word $1C00, $1400, $1000, $1800, $0C00, $1C00, $1400, $1000, $1800, $0C00, $1C00, $1400, $1000, $1800, $0C00, $1C00
  .word $1400, $1800, $1C00, $0C00, $1000, $1400, $1800, $1C00, $0C00, $1000, $1400, $1800, $1C00, $0C00, $1000, $1400
  .word $0C00, $1C00, $1400, $1800, $1000, $0C00, $1C00, $1400, $1800, $1000, $0C00, $1C00, $1400, $1800, $1000, $0C00
  .word $1000, $1400, $1800, $1C00, $0C00, $1000, $1400, $1800, $1C00, $0C00, $1000, $1400, $1800, $1C00, $0C00, $1000
  .word $1800, $1000, $1C00, $1400, $0C00, $1800, $1000, $1C00, $1400, $0C00, $1800, $1000, $1C00, $1400, $0C00, $1800
AT $17F600
  .word $2481, $2482, $2483, $2484, $2485
  .word $2A91, $2A92, $2A93, $2A94, $2A95
