; Bank-10 bonus-game routines at their ROM addresses in a Super FX LoROM
; image, for the native-against-interpreter comparison of the translated
; bodies. ROM tables are synthetic; the bank-00 and bank-03 routines they
; call are small stand-ins of ours, but for the sound queue and execute_ptr,
; which sit here as their own units have them.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK10 BONUS", $20, $14, $0A, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
@loop:
  bra @loop

; ---- bank-00 and bank-03 routines called from here ----
.include "bank00/execute_ptr.inc"
.include "bank00/sound_queue.inc"

; random_number_gen: random_number = random_number x 5 + $3711, no beam, so
; that both runs draw the same numbers.
.segment "S8408"
  php
  rep #$20
  lda $7970
  asl a
  asl a
  clc
  adc $7970
  clc
  adc #$3711
  sta $7970
  plp
  rtl

; spawn_ambient_sprite: the highest free ambient slot (state word 0), else
; slot 0; its offset in Y.
.segment "S8B21"
.a16
.i8
ambient_stand_in:
  ldy #$3C
@scan:
  ldx $6EC0,y
  beq @found
  dey
  dey
  dey
  dey
  bpl @scan
  ldy #$00
@found:
  rtl

; CODE_00BE39: the 8 bytes after the call as one request at $096F + $096D.
.segment "SBE39"
  php
  rep #$30
.a16
.i16
  ldx $096D
  lda $02,s
  tay
  lda $0007,y
  sta $096F,x
  lda $0001,y
  sta $0971,x
  lda $0003,y
  sta $0973,x
  lda $0005,y
  sta $0975,x
  stz $0977,x
  txa
  clc
  adc #$0008
  sta $096D
  tya
  clc
  adc #$0008
  sta $02,s
  plp
  rtl

; CODE_00BEA6: one VRAM transfer record appended to the queue at $7E:4800.
.segment "SBEA6"
  phb
  pea $7E48
  plb
  plb
  phx
  ldx $4800
  sta a:$0008,x
  tya
  sta a:$0000,x
  lda #$0180
  sta a:$0002,x
  lda #$0018
  sta a:$0004,x
  lda a:$0000
  sta a:$0006,x
  pla
  sta a:$0005,x
  txa
  clc
  adc #$000C
  sta a:$000A,x
  sta $4800
  plb
  rtl

; spawn_sprite_active_y: from slot Y down to $18 the first free state word
; takes the ID; carry clear and the ID pulled back when none is free.
.segment "SA366"
.a16
.i8
spawn_stand_in:
  pha
@scan:
  lda $6F00,y
  beq @found
  dey
  dey
  dey
  dey
  cpy #$18
  bcs @scan
  pla
  clc
  rtl
@found:
  pla
  sta $6F00,y
  sec
  rtl

; ==== Item list, counter display and tile blocks ====
ITEM_LIST = $0357
ITEM_COUNT = 27

.segment "S9C80"
;@ body CODE_109C80 M1X1 M0X0
CODE_109C80:
  php
  sep #$30
.a8
.i8
  pha
  ldy #$00
@find:
  lda ITEM_LIST,y
  beq @store
  iny
  cpy #ITEM_COUNT
  bne @find
  ldx #$01
@shift:
  lda ITEM_LIST,x
  sta ITEM_LIST-1,x
  inx
  cpx #ITEM_COUNT
  bne @shift
  ldy #ITEM_COUNT-1
@store:
  pla
  sta ITEM_LIST,y
  plp
  rts
.segment "S9CA6"
;@ body CODE_109CA6 M1X1
CODE_109CA6:
  jsr CODE_109C80
  rtl

.segment "S9D27"
;@ body CODE_109D27 M1X1
CODE_109D27:
  jsl $00BE39
  .byte $11, $22, $33, $44, $55, $66, $77, $88
  rts
; Counter places (VRAM word addresses by $0212) and the digits' tile words.
  .word $5840, $5860, $5880, $58A0, $58C0, $58E0
.repeat 10, i
  .word $2C00 + 2 * i, $2C10 + 2 * i
.endrepeat

.segment "S9D74"
.a16
.i16
COUNTER = $0379
;@ body CODE_109D74 M0X0
CODE_109D74:
  lda $0212
  cmp #$0008
  bne @split
  lda $0118
  cmp #$002A
  bne @split
  dec COUNTER
@split:
  lda COUNTER
  ldx #$0000
@digit:
  ldy #$0000
@sub:
  cmp #$000A
  bcc @rest
  sbc #$000A
  iny
  bra @sub
@rest:
  asl a
  asl a
  sta $00,x
  tya
  inx
  inx
  cpx #$0006
  bne @digit
  ldx $0212
  lda f:$109D34,x
  phb
  ldx #$007E
  phx
  plb
  ldy $4800
  sta $0000,y
  clc
  adc #$0020
  sta $0012,y
  lda #$0180
  sta $0002,y
  sta $0014,y
  lda #$0018
  sta $0004,y
  sta $0016,y
  lda #$007E
  sta $0007,y
  sta $0019,y
  lda #$0006
  sta $0008,y
  sta $001A,y
  tya
  clc
  adc #$000C
  sta $0005,y
  clc
  adc #$0006
  sta $000A,y
  clc
  adc #$000C
  sta $0017,y
  clc
  adc #$0006
  sta $001C,y
  sta $4800
  plb
  plb
  tya
  sec
  sbc #$4802
  tax
  lda #$0004
  sta $06
  stz $08
  stz $0A
@next:
  ldy $06
  lda $0000,y
  bne @draw
  cpy #$0000
  beq @draw
  ldy $08
  beq @skip
@draw:
  tay
  lda $9D40,y
  sta $7E480E,x
  lda $9D42,y
  sta $7E4820,x
  sta $08
  inc $0A
  inc $0A
  inx
  inx
@skip:
  dec $06
  dec $06
  bpl @next
@fill:
  lda $0A
  cmp #$0006
  beq @done
  lda #$3C7D
  sta $7E480E,x
  sta $7E4820,x
  inx
  inx
  inc $0A
  inc $0A
  bra @fill
@done:
  rts

; ==== Player animation step, cursor frame, pick sprite and pictures ====
; Animation frames by step ($A29D), the results' steps ($A2DD), the steps'
; durations ($A2F5).
.segment "TA29D"
.repeat 32, i
  .word $0100 + i * 3
.endrepeat
.repeat 12, i
  .word 2 * i + 2
.endrepeat
.repeat 32, i
  .word $0200 + i * 5
.endrepeat

.segment "SA39A"
;@ body CODE_10A39A M1X1 M0X0
CODE_10A39A:
  sta $60F8
  tay
  lda $A29D,y
  sta $60BE
  lda $A2F5,y
  sta $61D2
  rts

; The routine at $10:AC94 the pair game's redraw ends in (no body): a
; stand-in of ours that notes A and X.
.segment "SAC94"
  sta $0F80
  stx $0F82
  rts

; ==== Card game ====
CARD_PAY = $1148
CARD_STEP = $10DE
CARD_CONTENTS = $1104
CARD_COL = $110D
CARD_ROW = $110E
CARD_SLIDE = $10F8
CARD_PICKED = $10F2
CARD_TURNED = $10F3
CARD_PRIZE_LIST = $10F9
CARD_PRIZE_COUNT = $1100
DEAL_LEFT = $0A

; The eight rows of card contents.
.segment "TA64F"
  .byte 0, 1, 2, 3, 4, 5, 6, 7
  .byte 10, 1, 2, 2, 3, 3, 4, 11
  .byte 5, 5, 6, 6, 7, 7, 8, 8
  .byte 1, 10, 1, 10, 9, 9, 0, 0
  .byte 11, 10, 9, 8, 7, 6, 5, 4
  .byte 2, 4, 6, 8, 1, 3, 5, 7
  .byte 3, 3, 3, 3, 3, 3, 3, 3
  .byte 9, 0, 9, 0, 9, 0, 10, 1

.segment "SA68F"
.a8
.i8
;@ body flip_cards_shuffle_items M1X1
flip_cards_shuffle_items:
  jsl $008408
  sep #$30
  lda $7970
  and #$07
  tax
  lda #$00
  cpx #$00
  beq @row
@rows:
  clc
  adc #$08
  dex
  bne @rows
@row:
  tax
  rep #$20
  lda $A64F,x
  sta $00
  lda $A651,x
  sta $02
  lda $A653,x
  sta $04
  lda $A655,x
  sta $06
  lda $A657,x
  sta $08
  sep #$20
  lda #$08
  sta DEAL_LEFT
  ldy #$00
@draw:
  jsl $008408
  lda DEAL_LEFT
  sta $4202
  lda $7970
  sta $4203
  rep #$20
  lda $4216
  sep #$20
  xba
  and #$0F
  tax
  lda $00,x
  sta CARD_CONTENTS,y
  iny
  cpy #$07
  beq @last
  dec DEAL_LEFT
@close:
  cpx DEAL_LEFT
  beq @draw
  lda $01,x
  sta $00,x
  inx
  bra @close
@last:
  txa
  eor #$01
  tax
  lda $00,x
  sta CARD_CONTENTS+7
  rep #$30
  rts

; The columns' x, the rows' y, the slide steps.
.segment "TA772"
  .byte $38, $70, $A8
  .byte $30, $60, $90
  .byte $04, $FC

.segment "SA77A"
.a8
.i8
;@ body CODE_10A77A M1X1
CODE_10A77A:
  sep #$30
  lda CARD_SLIDE
  and #$01
  tay
  lda CARD_SLIDE
  cmp #$03
  bcc @across
  ldx CARD_ROW
  lda $10F7
  cmp $A775,x
  bne @move_y
  stz CARD_SLIDE
  ldy #$00
  bra @across
@move_y:
  clc
  adc $A778,y
  sta $10F7
@across:
  lda CARD_SLIDE
  cmp #$03
  bcs @end
  ldx CARD_COL
  lda $10F6
  cmp $A772,x
  bne @move_x
  stz CARD_SLIDE
  bra @end
@move_x:
  clc
  adc $A778,y
  sta $10F6
@end:
  rep #$30
  rts

.segment "SA7C3"
.a8
.i8
;@ body CODE_10A7C3 M1X1
CODE_10A7C3:
  sep #$30
  lda $093F
  and #$C0
  bne @pick
  lda $093E
  bpl @move
@pick:
  lda CARD_ROW
  asl a
  ora CARD_ROW
  clc
  adc CARD_COL
  sta CARD_PICKED
  cmp #$04
  beq @centre
  bcc @card
  dec a
@card:
  tax
  lda CARD_CONTENTS,x
  cmp #$FF
  bne @fresh
  rep #$30
  rts
.a8
.i8
@fresh:
  sta CARD_TURNED
  lda #$FF
  sta CARD_CONTENTS,x
  lda #$01
  sta $7978
  inc CARD_PAY
  inc CARD_STEP
  lda CARD_TURNED
  cmp #$01
  beq @spawn
  cmp #$0A
  beq @spawn
  jsr CODE_10A916
  bra @spawn
@centre:
  lda #$01
  sta $7978
  inc CARD_STEP
@spawn:
  jsr CODE_10AD77
  rep #$30
  lda #$0002
  sta $10F0
  lda $A2DD+2
  jmp CODE_10A39A
.a8
.i8
@move:
  lda $093F
  and #$0F
  beq @done
  pha
  lda #$5C
  jsl $0085D2
  pla
  bit #$03
  beq @vertical
  bit #$02
  beq @right
  lda CARD_COL
  beq @left_wrap
  dec CARD_COL
  lda #$01
  sta CARD_SLIDE
  bra @done
@left_wrap:
  lda #$02
  sta CARD_COL
  lda $A772+2
  sta $10F6
  lda CARD_ROW
  dec a
  bpl @place_row
  lda #$02
  bra @place_row
@right:
  lda CARD_COL
  cmp #$02
  beq @right_wrap
  inc CARD_COL
  lda #$02
  sta CARD_SLIDE
  bra @done
@right_wrap:
  stz CARD_COL
  lda $A772
  sta $10F6
  lda CARD_ROW
  inc a
  cmp #$03
  bne @place_row
  lda #$00
@place_row:
  sta CARD_ROW
  tax
  lda $A775,x
  sta $10F7
@done:
  rep #$30
  rts
.a8
.i8
@vertical:
  bit #$08
  beq @down
  lda CARD_ROW
  beq @up_wrap
  dec CARD_ROW
  lda #$03
  sta CARD_SLIDE
  bra @done
@up_wrap:
  lda #$02
  sta CARD_ROW
  lda $A775+2
  sta $10F7
  bra @done
@down:
  lda CARD_ROW
  cmp #$02
  beq @down_wrap
  inc CARD_ROW
  lda #$04
  sta CARD_SLIDE
  bra @done
@down_wrap:
  stz CARD_ROW
  lda $A775
  sta $10F7
  bra @done

.segment "SA8F6"
.a8
.i8
;@ body CODE_10A8F6 M1X1
CODE_10A8F6:
  sep #$30
  ldx #$00
@next:
  lda CARD_PRIZE_LIST,x
  beq @end
  phx
  jsr CODE_109C80
  plx
  inx
  cpx #$07
  bne @next
@end:
  rts
; The item recorded for each card content.
  .byte $11, $00, $12, $13, $14, $15, $16, $17, $18, $19, $00, $1A
;@ body CODE_10A916 M1X1
CODE_10A916:
  sep #$30
  ldx CARD_TURNED
  lda $A90A,x
  ldx CARD_PRIZE_COUNT
  sta CARD_PRIZE_LIST,x
  inc CARD_PRIZE_COUNT
  rts

.segment "SA928"
.a8
.i8
FRAME_PULSE = $00
;@ body CODE_10A928 M1X1
CODE_10A928:
  rep #$30
.a16
.i16
  ldy $6092
  lda $30
  lsr a
  lsr a
  lsr a
  and #$0001
  sta FRAME_PULSE
  lda $30
  and #$0010
  beq @place
  lda #$0000
  sec
  sbc FRAME_PULSE
  sta FRAME_PULSE
@place:
  lda $10F6
  clc
  adc FRAME_PULSE
  inc a
  sta $6000,y
  sta $6010,y
  lda $10F6
  clc
  adc #$000F
  sec
  sbc FRAME_PULSE
  sta $6008,y
  sta $6018,y
  lda $10F7
  clc
  adc FRAME_PULSE
  inc a
  sta $6002,y
  sta $600A,y
  lda $10F7
  clc
  adc #$000F
  sec
  sbc FRAME_PULSE
  sta $6012,y
  sta $601A,y
  lda #$309F
  sta $6004,y
  lda #$709F
  sta $600C,y
  lda #$B09F
  sta $6014,y
  lda #$F09F
  sta $601C,y
  lda #$0000
  sta $6006,y
  sta $600E,y
  sta $6016,y
  sta $601E,y
  tya
  clc
  adc #$0020
  sta $6092
  rts

; The block's VRAM word address, one row of its tiles, the fixed picture's
; place.
.segment "TAB08"
  .word $5C42
  .res 8, $00
  .word $2D01, $2D02, $2D03
  .res 4, $00
  .byte $68
  .res 8, $00
  .byte $38

.segment "SACB7"
.a16
.i16
; The four large sprites of a 32 x 32 picture from Y on: x and y in the
; entry's first words, T the tile and attribute word.
.macro PICTURE_AT
  sta $6002,y
  sta $600A,y
  clc
  adc #$0010
  sta $6012,y
  sta $601A,y
.endmacro
; The tiles and sizes of the four entries (T in A), the fill index and Y.
.macro PICTURE_TILES
  sta $6004,y
  inc a
  inc a
  sta $600C,y
  inc a
  inc a
  sta $6014,y
  inc a
  inc a
  sta $601C,y
  lda #$0002
  sta $6006,y
  sta $600E,y
  sta $6016,y
  sta $601E,y
  tya
  clc
  adc #$0020
  sta $6092
  ply
  rts
.endmacro
;@ body CODE_10ACB7 M0X0
CODE_10ACB7:
  phy
  ldy $6092
  lda ($02)
  and #$00FF
  sta $6000,y
  sta $6010,y
  clc
  adc #$0010
  sta $6008,y
  sta $6018,y
  lda ($04)
  and #$00FF
  PICTURE_AT
  lda ($00)
  xba
  ora #$01E8
  PICTURE_TILES

.segment "TAD53"
  .word $FFF8
  .res 16, $00
  .word $FFE8

.segment "SAD77"
.a8
.i8
;@ body CODE_10AD77 M1X1 exit=M0X0
CODE_10AD77:
  rep #$20
.a16
  lda #$0022
  ldy #$04
  jsl $03A366
  lda $608C
  clc
  adc $AD53
  sta $70E6
  lda $6090
  clc
  adc $AD65
  sta $7186
  stz $7224
  stz $7226
  lda #$0001
  sta $74A6
  lda #$0030
  sta $7046
  stz $7A36
  rep #$10
  rts

.segment "SAFD4"
.a16
.i8
;@ body CODE_10AFD4 M0X1
CODE_10AFD4:
  lda $30
  lsr a
  bcs @odd
  lda #$01DF
  jsl $008B21
  lda $70E6
  sta $70A2,y
  lda $7186
  sta $7142,y
  lda #$0005
  sta $7E4C,y
  sta $73C2,y
  lda #$0004
  sta $7782,y
  lda #$0006
  sta $7462,y
  lda #$002C
  sta $7002,y
@odd:
  rts

.segment "SB37C"
.a8
.i8
;@ body CODE_10B37C M1X1
CODE_10B37C:
  lda $70E6
  clc
  adc $7224
  sta $70E6
  rts
;@ body CODE_10B387 M1X1
CODE_10B387:
  lda $7186
  clc
  adc $7226
  sta $7186
  rts

.segment "SB4F1"
.a16
.i16
;@ body CODE_10B4F1 M0X0
CODE_10B4F1:
  phy
  ldy $6092
  lda $AB1C
  and #$00FF
  sta $6000,y
  sta $6010,y
  clc
  adc #$0010
  sta $6008,y
  sta $6018,y
  lda $AB25
  and #$00FF
  PICTURE_AT
  lda #$39E8
  PICTURE_TILES

.segment "SB56F"
BLOCK_ROWS = $0E
;@ body CODE_10B56F M0X0
CODE_10B56F:
  lda #$0003
  sta BLOCK_ROWS
  ldy $AB08
@row:
  lda #$0010
  sta $01
  ldx #$AB12
  lda #$0006
  phy
  jsl $00BEA6
  pla
  clc
  adc #$0020
  tay
  dec BLOCK_ROWS
  bne @row
  rts

; ==== Prize count-up ====
COUNTUP_PAY = $1148
COUNTUP_STEP = $10DE
COUNTUP_DELAY = $10E0
.segment "SB9F8"
;@ body CODE_10B9F8 M0X0
CODE_10B9F8:
  lda COUNTUP_DELAY
  beq @due
  dec COUNTUP_DELAY
  rts
@due:
  lda COUNTUP_PAY
  beq @end
  lda COUNTER
  cmp #999
  bne @pay
@end:
  lda #$0080
  sta COUNTUP_DELAY
  inc COUNTUP_STEP
  rts
@pay:
  lda COUNTUP_PAY
  pha
  lda #$0008
  jsl $0085D2
  pla
  ldy #$0030
  sty COUNTUP_DELAY
  cmp #111
  bcs @hundred
  cmp #11
  bcc @one
  lda COUNTER
  clc
  adc #10
  cmp #1000
  bcc @tens
  lda #999
@tens:
  sta COUNTER
  jsr CODE_109D74
  lda COUNTUP_PAY
  sec
  sbc #10
  sta COUNTUP_PAY
  rts
@hundred:
  lda COUNTER
  clc
  adc #100
  cmp #1000
  bcc @hundreds
  lda #999
@hundreds:
  sta COUNTER
  jsr CODE_109D74
  lda COUNTUP_PAY
  sec
  sbc #100
  sta COUNTUP_PAY
  rts
@one:
  inc COUNTER
  jsr CODE_109D74
  dec COUNTUP_PAY
  rts

; ==== Seven-position cursor and list shuffle ====
; Left/Right steps by the held pair, Up and Down steps by position, the
; positions' x and y.
.segment "TB631"
  .byte $20, $40, $60, $80, $A0, $C0, $E0
  .byte $30, $30, $30, $30, $70, $70, $70
  .byte $00, $01, $FF, $00
  .byte $04, $04, $04, $00, $FD, $FD, $FD
  .byte $04, $04, $03, $00, $FC, $FC, $FC

.segment "SBB07"
.a8
.i8
CURSOR_SPOT = $1114
REPEAT_DELAY = $110F
;@ body CODE_10BB07 M1X1
CODE_10BB07:
  sep #$30
  lda $093F
  and #$0F
  beq @held
  ldy #$20
  bra @delay
@held:
  lda REPEAT_DELAY
  bne @finish
  ldy #$10
@delay:
  sty REPEAT_DELAY
  lda $093D
  and #$0F
  beq @finish
  pha
  and #$03
  tay
  lda $B63F,y
  clc
  adc CURSOR_SPOT
  bpl @upper
  lda #$06
  bra @side
@upper:
  cmp #$07
  bcc @side
  lda #$00
@side:
  sta CURSOR_SPOT
  tay
  pla
  bit #$04
  bne @down
  bit #$08
  beq @place
  tya
  clc
  adc $B643,y
  bra @vertical
@down:
  tya
  clc
  adc $B64A,y
@vertical:
  sta CURSOR_SPOT
  tay
@place:
  lda $B631,y
  sta $10F6
  lda $B638,y
  sta $10F7
  lda #$5C
  jsl $0085D2
@finish:
  rep #$30
  rts

.segment "SBD2A"
.a8
.i8
SHUFFLE_OUT = $2D
SHUFFLE_LAST = $2F
;@ body random_list_generator M1X1
random_list_generator:
  php
  sep #$30
@pass:
  jsl $008408
  lda $7970
  sta $4202
  tya
  inc a
  sta $4203
  nop
  nop
  nop
  ldx $4217
  lda $00,x
  sta (SHUFFLE_OUT),y
  sty SHUFFLE_LAST
@close:
  cpx SHUFFLE_LAST
  beq @closed
  lda $01,x
  sta $00,x
  inx
  bra @close
@closed:
  dey
  bne @pass
  lda $00
  sta (SHUFFLE_OUT),y
  plp
  rts

; ==== Reel game ====
REEL_PAY = $1148
.segment "SBE2C"
.a8
.i8
REEL_PICK = $1141
REEL_STEP = $1142
REEL_FRAMES = $1145
REEL_STOPPED = $114A
REEL_SCROLL = $1132
REEL_SPEED = $1138
REEL_REST = $114E
REEL_WINDOW = $1126
REEL_SPOT = $113E
REEL_PICK_BEFORE = $00
;@ body CODE_10BE2C M1X1
CODE_10BE2C:
  sep #$30
  lda REEL_STOPPED
  beq @live
  lda REEL_STOPPED+1
  beq @live
  lda REEL_STOPPED+2
  bne @finish
@live:
  lda REEL_PICK
  sta REEL_PICK_BEFORE
  lda $093F
  and #$03
  beq @buttons
  ldx REEL_PICK
  and #$02
  beq @right
@left:
  dex
  bpl @left_test
  ldx #$02
@left_test:
  lda REEL_STOPPED,x
  bne @left
  bra @moved
@right:
  inx
  cpx #$03
  bne @right_test
  ldx #$00
@right_test:
  lda REEL_STOPPED,x
  bne @right
@moved:
  stx REEL_PICK
  cpx REEL_PICK_BEFORE
  beq @finish
  lda #$5C
  jsl $0085D2
  bra @finish
@buttons:
  lda $093F
  and #$C0
  bne @stop
  lda $093E
  bpl @finish
@stop:
  ldx REEL_PICK
  lda REEL_STOPPED,x
  bne @finish
  inc REEL_STOPPED,x
  jsr CODE_10BECF
  lda #$33
  jsl $0085D2
  rep #$30
  jsr CODE_10C33D
  sep #$30
  ldx REEL_PICK
@next:
  inx
  cpx #$03
  bne @next_test
  ldx #$00
@next_test:
  cpx REEL_PICK
  beq @finish
  lda REEL_STOPPED,x
  bne @next
  stx REEL_PICK
@finish:
  rep #$30
  rts

; The speed steps' frame counts and speeds.
.segment "TBEBD"
  .byte $03, $05, $02, $04, $06, $01
  .word $0600, $0480, $0300, $0200, $0100, $0080

.segment "SBECF"
.a8
.i8
;@ body CODE_10BECF M1X1
CODE_10BECF:
  sep #$30
  inc REEL_STEP,x
  lda REEL_STEP,x
  tay
  lda $BEBD-1,y
  sta REEL_FRAMES,x
  rep #$20
  txa
  asl a
  tay
  lda REEL_STEP,x
  dec a
  asl a
  tax
  lda $BEC3,x
  sta REEL_SPEED,y
  sep #$20
  rts

.segment "SBEF2"
;@ body CODE_10BEF2 M1X1
CODE_10BEF2:
  sep #$30
  ldx #$02
@reel:
  lda REEL_STEP,x
  beq @next
  dec REEL_FRAMES,x
  bpl @next
  cmp #$06
  beq @next
  phx
  jsr CODE_10BECF
  plx
@next:
  dex
  bpl @reel
  rep #$30
  rts

.segment "SBF2E"
.a8
.i8
;@ body CODE_10BF2E M1X1
CODE_10BF2E:
  sep #$30
  ldx #$02
@reel:
  txa
  asl a
  tay
  lda REEL_SCROLL+1,y
  cmp #$58
  bne @advance
  lda REEL_STEP,x
  cmp #$06
  bcc @advance
  lda REEL_FRAMES,x
  bpl @advance
  rep #$20
  lda #$0000
  sta REEL_SPEED,y
  lda #$5800
  sta REEL_SCROLL,y
  lda #$5000
  sta REEL_REST,y
  sep #$20
  bra @next
@advance:
  lda REEL_SCROLL+1,y
  cmp #$68
  bcc @next
  lda #$06
  jsl $0085D2
  jsr CODE_10BF82
  txa
  asl a
  tay
  lda REEL_SCROLL+1,y
  sec
  sbc #$20
  sta REEL_SCROLL+1,y
@next:
  dex
  bpl @reel
  rep #$30
  rts

.segment "SBF82"
.a8
.i8
;@ body CODE_10BF82 M1X1
CODE_10BF82:
  sep #$30
  lda REEL_SPOT,x
  inc a
  and #$07
  sta REEL_SPOT,x
  txa
  asl a
  asl a
  tay
  lda REEL_WINDOW+2,y
  sta REEL_WINDOW+3,y
  lda REEL_WINDOW+1,y
  sta REEL_WINDOW+2,y
  lda REEL_WINDOW,y
  sta REEL_WINDOW+1,y
  tya
  asl a
  clc
  adc REEL_SPOT,x
  phy
  tay
  lda $BFB7,y
  ply
  sta REEL_WINDOW,y
  rts
; The three strips of eight symbols.
  .byte 0, 1, 2, 3, 4, 5, 6, 7
  .byte 3, 1, 0, 5, 3, 2, 7, 1
  .byte 4, 5, 0, 1, 4, 2, 6, 4

.segment "SC1B7"
.a8
.i8
;@ body CODE_10C1B7 M1X1
CODE_10C1B7:
  sep #$30
  lda REEL_WINDOW+1
  cmp #$02
  bne @same
  lda REEL_WINDOW+5
  cmp #$03
  bne @same
  lda REEL_WINDOW+9
  cmp #$04
  bne @same
  lda #$01
  bra @prize
@same:
  lda REEL_WINDOW+1
  cmp REEL_WINDOW+5
  bne @none
  cmp REEL_WINDOW+9
  bne @none
  tax
  lda #$01
  cpx #$00
  bne @not0
  lda #$02
@not0:
  cpx #$01
  bne @not1
  lda #$03
@not1:
  cpx #$05
  bne @prize
  lda #$05
@prize:
  sta REEL_PAY
  ldx #$04
  bra @result
@none:
  lda #$7D
  jsl $0085D2
  ldx #$06
@result:
  rep #$30
  stx $10F0
  lda $A2DD,x
  jsr CODE_10A39A
  rts

; The reels' stop marks (VRAM word addresses).
.segment "TC337"
  .word $5A46, $5A4E, $5A56

.segment "SC33D"
.a16
.i16
;@ body CODE_10C33D M0X0
CODE_10C33D:
  lda REEL_PICK
  and #$00FF
  asl a
  tay
  lda $7E4000
  tax
  lda $C337,y
  sta $7E4002,x
  clc
  adc #$0020
  sta $7E400C,x
  lda #$0005
  sta $7E4004,x
  sta $7E400E,x
  lda #$3CF4
  sta $7E4006,x
  inc a
  sta $7E4008,x
  inc a
  sta $7E400A,x
  inc a
  sta $7E4010,x
  inc a
  sta $7E4012,x
  inc a
  sta $7E4014,x
  lda #$FFFF
  sta $7E4016,x
  txa
  clc
  adc #$0014
  sta $7E4000
  rts

; ==== Stake game: state machine ====
STAKE_PAY = $1148
STAKE_DELAY = $10E0
STAKE_STATE = $1165
WHEEL_POS = $1166
WHEEL_SPEED = $1168
WHEEL_PHASE = $116A
WHEEL_PREV = $116C
WHEEL_STOP = $116E
WHEELS_STOPPED = $1174
WHEEL_DRAW = $1175
STAKE_LIMIT = $1176
STAKE = $1178
DIGITS = $1179
STAKE_PRIZE = $117C
STAKE_HOLD = $117E
REVEAL_STEP = $117F
REVEAL_TIMER = $1180
WHEELS_STARTED = $1183
WHEEL_COLUMN = $0F
STAKE_PAD = $0F

; The state handlers' address bytes.
.segment "TC4B3"
  .byte <bank_10_C4E3, <bank_10_C574, <bank_10_C5AF, <bank_10_C61C
  .byte >bank_10_C4E3, >bank_10_C574, >bank_10_C5AF, >bank_10_C61C
  .byte ^bank_10_C4E3, ^bank_10_C574, ^bank_10_C5AF, ^bank_10_C61C

.segment "SC4CB"
.a8
.i8
;@ body CODE_10C4CB M1X1
;@ jump stake_state_jump bank_10_C4E3,bank_10_C574,bank_10_C5AF,bank_10_C61C at=M1X1 tail
CODE_10C4CB:
  ldx STAKE_STATE
  lda f:$10C4B3,x
  sta $03
  lda f:$10C4B7,x
  sta $04
  lda f:$10C4BB,x
  sta $05
stake_state_jump:
  jml [$0003]

;@ body bank_10_C4E3 M1X1
bank_10_C4E3:
  lda $37
  bmi @confirm
  lda $38
  and #$C0
  bne @confirm
  lda $38
  and #$0C
  bne @press
  lda $36
  and #$0C
  bne @held
  stz STAKE_HOLD
  rtl
@held:
  inc STAKE_HOLD
  lda STAKE_HOLD
  cmp #$20
  beq @repeat
  rtl
@repeat:
  dec STAKE_HOLD
  lda $36
  and #$0C
@press:
  sta STAKE_PAD
  lda STAKE_HOLD
  cmp #$1F
  bne @limit
  lda $30
  lsr a
  bcc @move
@limit:
  lda STAKE_LIMIT+1
  bne @sound
  lda STAKE_LIMIT
  cmp #$01
  bne @sound
  lda STAKE
  cmp #$01
  beq @show
@sound:
  lda #$09
  jsl $0085D2
@move:
  jsr CODE_10C8CE
@show:
  rep #$30
  lda STAKE
  sta $00
  lda STAKE_LIMIT
  sec
  sbc $00
  inc a
  sta COUNTER
  jsr CODE_109D74
  sep #$30
  jsr CODE_10CC80
  rtl
@confirm:
  lda #$01
  sta STAKE_STATE
  lda #$1C
  jsl $0085D2
  rep #$30
  lda #$0008
  sta $10F0
  lda $A2DD+8
  jsr CODE_10A39A
  sep #$30
  jsr CODE_10C641
  rtl

.segment "SC574"
.a8
.i8
;@ body bank_10_C574 M1X1
bank_10_C574:
  lda WHEELS_STARTED
  bne @wheels
  lda $37
  bmi @start
  lda $38
  and #$C0
  beq @wheels
@start:
  inc WHEELS_STARTED
  lda #$50
  sta WHEEL_SPEED
  sta WHEEL_SPEED+1
@wheels:
  ldx #$00
@wheel:
  lda WHEELS_STOPPED
  dec a
  sta $00
  cpx $00
  beq @skip
  jsr CODE_10C917
@skip:
  inx
  cpx #$02
  bne @wheel
  rep #$30
  jsr CODE_109D74
  sep #$30
  jsr CODE_10CC80
  rtl

.segment "SC5AF"
.a8
.i8
;@ body bank_10_C5AF M1X1
bank_10_C5AF:
  dec REVEAL_TIMER
  beq @step
  rtl
@step:
  jsr CODE_10C624
  lda #$40
  sta REVEAL_TIMER
  inc REVEAL_STEP
  lda REVEAL_STEP
  cmp #$01
  beq @pay
  rtl
@pay:
  lda #$03
  sta STAKE_STATE
  rep #$20
  lda #$0040
  sta STAKE_DELAY
  lda STAKE_PRIZE
  sta STAKE_PAY
  bne @won
  sep #$20
  lda #$7D
  jsl $0085D2
  bra @offset
.a16
@won:
  sep #$20
  lda STAKE_PRIZE+1
  bne @more
  lda STAKE
  cmp STAKE_PRIZE
  bcs @offset
@more:
  lda #$05
  sta $4D
@offset:
  rep #$30
  ldx #$0000
  lda STAKE
  cmp STAKE_PRIZE
  beq @chosen
  ldx #$0004
  bcc @chosen
  ldx #$0006
@chosen:
  stx $10F0
  lda $A2DD,x
  jsr CODE_10A39A
  sep #$30
  rtl

.segment "SC61C"
.a8
.i8
;@ body bank_10_C61C M1X1
bank_10_C61C:
  rep #$30
  jsr CODE_10B9F8
  sep #$30
  rtl
; A step past the table's two goes where its word leads, and returns from
; here at whatever widths that code leaves: callers look at them.
;@ body CODE_10C624 M1X1 exit_check
;@ table reveal_steps 2
CODE_10C624:
  lda REVEAL_STEP
  jsl execute_ptr
reveal_steps:
  .word .loword(bank_10_C7B2), .loword(bank_10_C6C5)
; The stake block: two rows of two tiles and the end mark.
  .word $1800, $0003, $0C7D, $0C7D, $1820, $0003, $0C7E, $0C7E, $FFFF

; ==== Stake game: stake, wheel and prize drawing ====
; A block of SIZE bytes from TEMPLATE (copied from its last byte down) over
; the queue's end mark; the index moves on by SIZE - 2, to the block's own
; end mark. Leaves 16-bit A and index.
.macro APPEND_BLOCK template, size
.local copy
  rep #$30
  lda $7E4000
  clc
  adc #size-1
  tax
  dec a
  sta $7E4000
  sep #$20
  ldy #size-1
copy:
  lda template,y
  sta $7E4002,x
  dex
  dey
  bpl copy
  rep #$20
.endmacro
; X moved on by N (after the copy X is the block's start less one).
.macro X_PLUS n
  txa
  clc
  adc #n
  tax
.endmacro
; A digit's tile word (TILES + the word at OFFSET) at $7E:4002 + X + AT.
.macro DIGIT_TILE tiles, offset, at
  ldy offset
  lda tiles,y
  ora #$0C00
  sta $7E4002+at,x
.endmacro
.a8
.i8
;@ body CODE_10C641 M1X1
CODE_10C641:
  lda STAKE
  sta $0E
  stz $0F
  jsr CODE_10CD09
  stz $03
  stz $05
  lda DIGITS
  asl a
  sta $04
  lda DIGITS+1
  asl a
  sta $02
  APPEND_BLOCK $C62F, 18
  X_PLUS 5
  lda $02
  beq @ones_top
  DIGIT_TILE $D159, $02, 0
@ones_top:
  DIGIT_TILE $D159, $04, 2
  X_PLUS 8
  lda $02
  beq @ones_bottom
  DIGIT_TILE $D16D, $02, 0
@ones_bottom:
  DIGIT_TILE $D16D, $04, 2
  sep #$30
  rts

.segment "SC6C5"
.a8
.i8
;@ body bank_10_C6C5 M1X1
bank_10_C6C5:
  rts
; The symbol and number blocks' templates and the operation's tiles.
  .word $1A40, $0001, $0C7D, $1A60, $0001, $0C7E, $FFFF
  .word $2C40, $2C42
  .word $2C50, $2C52
;@ body CODE_10C6DC M1X1
CODE_10C6DC:
  phx
  APPEND_BLOCK $C6C6, 14
  lda WHEEL_POS
  and #$00FF
  tay
  lda $C869,y
  and #$00FF
  asl a
  tay
  X_PLUS 5
  lda $C6D4,y
  sta $7E4002,x
  X_PLUS 6
  lda $C6D8,y
  sta $7E4002,x
  sep #$30
  plx
  rts

.segment "SC72C"
.a8
.i8
  .word $1A44, $0001, $0C7D, $1A64, $0001, $0C7E, $FFFF
;@ body CODE_10C73A M1X1
CODE_10C73A:
  phx
  stz $03
  ldx WHEEL_POS+1
  lda $C877,x
  asl a
  sta $02
  APPEND_BLOCK $C72C, 14
  X_PLUS 5
  DIGIT_TILE $D159, $02, 0
  X_PLUS 6
  DIGIT_TILE $D16D, $02, 0
  sep #$30
  plx
  rts

.segment "SC794"
.a8
.i8
; The prize block: two rows of five tiles and the end mark.
  .word $1A48, $0009, $0C7D, $0C7D, $0C7D, $0C7D, $0C7D
  .word $1A68, $0009, $0C7E, $0C7E, $0C7E, $0C7E, $0C7E, $FFFF
; One row of the prize: hundreds (when not 0), tens (when it or the
; hundreds are not 0), ones.
.macro PRIZE_ROW tiles
.local tens, ones
  lda $00
  beq tens
  DIGIT_TILE tiles, $00, 0
tens:
  lda $02
  ora $00
  beq ones
  DIGIT_TILE tiles, $02, 2
ones:
  DIGIT_TILE tiles, $04, 4
.endmacro
;@ body bank_10_C7B2 M1X1
bank_10_C7B2:
  jsr CODE_10C885
  lda STAKE_PRIZE
  sta $0E
  lda STAKE_PRIZE+1
  sta $0F
  jsr CODE_10CD09
  stz $01
  stz $03
  stz $05
  lda DIGITS
  asl a
  sta $04
  lda DIGITS+1
  asl a
  sta $02
  lda DIGITS+2
  asl a
  sta $00
  APPEND_BLOCK $C794, 30
  X_PLUS 5
  PRIZE_ROW $D159
  X_PLUS 14
  PRIZE_ROW $D16D
  sep #$30
  rts

; ==== Stake game: stake, prize and digits ====
; Wheel 0's operation and wheel 1's number at each position.
.segment "TC869"
  .byte 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 2, 0, 1
  .byte 3, 7, 0, 1, 9, 2, 5, 4, 6, 8, 1, 3, 2, 200

.segment "SC885"
.a8
.i8
; (A wheel operation past the table's two: as CODE_10C624's steps.)
;@ body CODE_10C885 M1X1 exit_check
;@ table prize_steps 2
CODE_10C885:
  ldx WHEEL_POS
  lda $C869,x
  jsl execute_ptr
prize_steps:
  .word .loword(bank_10_C893), .loword(bank_10_C8A4)
;@ body bank_10_C893 M1X1
bank_10_C893:
  stz STAKE_PRIZE+1
  lda STAKE
  clc
  ldy WHEEL_POS+1
  adc $C877,y
  sta STAKE_PRIZE
  rts
;@ body bank_10_C8A4 M1X1
bank_10_C8A4:
  stz $00
  stz $01
  ldy WHEEL_POS+1
  ldx $C877,y
  beq @store
  lda STAKE
@add:
  dex
  beq @done
  clc
  adc STAKE
  bcc @add
  inc $01
  bra @add
@done:
  sta $00
@store:
  rep #$20
  lda $00
  sta STAKE_PRIZE
  sep #$20
  rts
; The stake's steps: Down, Up.
  .byte $FF, $01
;@ body CODE_10C8CE M1X1
CODE_10C8CE:
  rep #$20
  lda STAKE_LIMIT
  cmp #$0063
  bcc @bound
  lda #$0063
@bound:
  sta $00
  inc a
  sta $02
  sep #$20
  lda STAKE_PAD
  lsr a
  lsr a
  dec a
  tax
  lda STAKE
  clc
  adc $C8CC,x
  sta STAKE
  cmp $02
  bne @low
  lda #$01
  sta STAKE
  rts
@low:
  lda STAKE
  bne @end
  lda $00
  sta STAKE
@end:
  rts

; ==== Stake game: wheels ====
STAKE_STEP = $10DE
; Per wheel: slowing mask, step, wrap value and target, the plain form's
; position below 0, the final speed.
.segment "TC90B"
  .byte $01, $03
  .byte $01, $01
  .byte 14, 14
  .byte 0, 0
  .byte 13, 13
  .byte $4C, $4A
;@ body CODE_10C917 M1X1
CODE_10C917:
  lda WHEELS_STARTED
  beq @turn
  lda WHEEL_STOP,x
  beq @slow
  cmp #$01
  bne @count
  txa
  inc a
  ora WHEELS_STOPPED
  sta WHEELS_STOPPED
  and #$03
  cmp #$03
  bne @first
  lda #$02
  sta STAKE_STATE
  jsr CODE_10C73A
  rts
@first:
  jsr CODE_10C6DC
  rts
@count:
  dec WHEEL_STOP,x
  bra @phase
@slow:
  lda $30
  and $C90B,x
  bne @turn
  dec WHEEL_SPEED,x
@turn:
  lda WHEEL_SPEED,x
  beq @step
  cmp $C915,x
  bne @phase
  lda #$50
  sta WHEEL_STOP,x
@phase:
  lda WHEEL_PHASE,x
  clc
  adc WHEEL_SPEED,x
  sta WHEEL_PHASE,x
  bcs @step
  rts
@step:
  txy
  phy
  lda #$50
  jsl $0085D2
  ply
  lda WHEEL_POS,x
  clc
  adc $C90D,x
  cmp $C90F,x
  bne @place
  lda $C911,x
@place:
  sta WHEEL_POS,x
  dec a
  bpl @below
  lda $C913,x
@below:
  sta WHEEL_PREV,x
  lda #$00
  cpx #$00
  beq @column
  lda #$10
@column:
  sta WHEEL_COLUMN
  lda WHEEL_POS,x
  sta WHEEL_DRAW
  ldy #$00
  jsr CODE_10CBB9
  lda WHEEL_PREV,x
  sta WHEEL_DRAW
  ldy #$01
  jsr CODE_10CBB9
  rts

; The symbols' record heads, top and bottom rows by 2 x (position OR
; column), and the two forms' attribute bits.
.segment "TCB01"
.repeat 30, j
  .word $E000 + 4 * j
.endrepeat
.repeat 30, j
  .word $E080 + 4 * j
.endrepeat
.repeat 30, j
  .word $E100 + 4 * j
.endrepeat
  .word $2000, $0400
.a8
.i8
;@ body CODE_10CBB9 M1X1
CODE_10CBB9:
  rep #$20
  phx
  phy
  tya
  and #$0001
  asl a
  tax
  lda $CBB5,x
  sta $06
  lda WHEEL_DRAW
  and #$00FF
  ora WHEEL_COLUMN
  asl a
  tax
  lda $CB01,x
  sta $00
  lda $CB3D,x
  sta $02
  lda $CB79,x
  sta $04
  rep #$10
  lda $7E4000
  tax
  lda ($00)
  sta $7E4002,x
  clc
  adc #$0020
  sta $7E400A,x
  ldy #$0002
  lda ($00),y
  sta $7E4004,x
  sta $7E400C,x
  lda ($02)
  ora $06
  sta $7E4006,x
  lda ($02),y
  ora $06
  sta $7E4008,x
  lda ($04)
  ora $06
  sta $7E400E,x
  lda ($04),y
  ora $06
  sta $7E4010,x
  lda #$FFFF
  sta $7E4012,x
  txa
  clc
  adc #$0010
  sta $7E4000
  sep #$30
  ply
  plx
  rts

.segment "SCC3A"
.a8
.i8
;@ body CODE_10CC3A M1X1
CODE_10CC3A:
  lda WHEELS_STOPPED
  beq @end
  ldx #$00
  bit #$02
  beq @wheel
  inx
@wheel:
  lda #$00
  cpx #$00
  beq @column
  lda #$10
@column:
  sta WHEEL_COLUMN
  ldy #$00
  lda STAKE_STEP
  cmp #$09
  beq @form
  lda $30
  lsr a
  bcs @form
  iny
@form:
  lda WHEEL_POS,x
  sta WHEEL_DRAW
  jsr CODE_10CBB9
  dex
  bpl @wheel
@end:
  rts
; The stake display's block.
.segment "TCC6E"
  .word $1A80, $0003, $0C7D, $0C7D, $1AA0, $0003, $0C7E, $0C7E, $FFFF
.a8
.i8
;@ body CODE_10CC80 M1X1
CODE_10CC80:
  lda STAKE
  sta $0E
  stz $0F
  jsr CODE_10CD09
  stz $03
  stz $05
  asl a
  sta $04
  lda DIGITS+1
  asl a
  sta $02
  rep #$30
  lda $7E4000
  pha
  clc
  adc #$0010
  sta $7E4000
  inc a
  tax
  sep #$20
  ldy #$0011
@copy:
  lda $CC6E,y
  sta $7E4002,x
  dex
  dey
  bpl @copy
  rep #$20
  plx
  lda $02
  beq @ones_top
  DIGIT_TILE $D159, $02, 4
@ones_top:
  DIGIT_TILE $D159, $04, 6
  lda $02
  beq @ones_bottom
  DIGIT_TILE $D16D, $02, 12
@ones_bottom:
  DIGIT_TILE $D16D, $04, 14
  sep #$30
  rts
.segment "SCD09"
.a8
.i8
;@ body CODE_10CD09 M1X1
CODE_10CD09:
  stz DIGITS+2
  stz DIGITS+1
  stz DIGITS
  rep #$20
  lda $0E
  cmp #$0100
  bcc @byte
  stz $00
@hundreds:
  cmp #$0064
  bcc @counted
  inc $00
  sbc #$0064
  bra @hundreds
@counted:
  sep #$20
  ldx $00
  stx DIGITS+2
  bra @low
@byte:
  sep #$20
@low:
  cmp #$64
  bcc @tens
  inc DIGITS+2
  sbc #$64
  bra @low
@tens:
  cmp #$0A
  bcc @ones
  inc DIGITS+1
  sbc #$0A
  bra @tens
@ones:
  sta DIGITS
  rts

; The wheel symbols' records: heads (VRAM word address, control word), top
; and bottom rows.
.segment "TE000"
.repeat 30, j
  .word $5800 + 2 * j, $0003
.endrepeat
  .res 8, 0
.repeat 30, j
  .word $0100 + 2 * j, $0101 + 2 * j
.endrepeat
  .res 8, 0
.repeat 30, j
  .word $0110 + 2 * j, $0111 + 2 * j
.endrepeat

; ==== Pair-matching game ====
PAIR_FOUND = $1148
PAIR_STEP = $10DE
PAIR_BOARD = $1156
PAIR_CURSOR = $1154
PAIR_SLIDE_X = $1155
PAIR_TURNED = $1164
PAIR_VALUES = $1192
PAIR_SPOTS = $1196
PAIR_MISSES = $1184
PAIR_LEFT = $0E
PAIR_OUT = $20

; The counter digits' upper and lower tile words.
.segment "TD159"
.repeat 10, i
  .word $0140 + 2 * i
.endrepeat
.repeat 10, i
  .word $0150 + 2 * i
.endrepeat

; The card value of each kind.
.segment "TD1F4"
  .byte 0, 2, 3, 5, 6, 7, 8, 9, 11

.segment "SD205"
.a8
.i8
;@ body CODE_10D205 M1X1
CODE_10D205:
  sep #$30
  jsr CODE_10D275
  sta PAIR_OUT
@again:
  jsr CODE_10D275
  cmp PAIR_OUT
  beq @again
  sta PAIR_OUT+1
  ldx #$00
  ldy #$00
@kind:
  cpy PAIR_OUT
  beq @skip
  cpy PAIR_OUT+1
  beq @skip
  lda $D1F4,y
  sta $00,x
  sta $01,x
  inx
  inx
@skip:
  iny
  cpx #$0E
  bne @kind
  stx PAIR_LEFT
  ldy #$00
@draw:
  jsl $008408
  lda PAIR_LEFT
  sta $4202
  lda $7970
  sta $4203
  rep #$20
  lda $4216
  sep #$20
  xba
  and #$0F
  tax
  lda $00,x
  sta PAIR_BOARD,y
  iny
  cpy #$0D
  beq @last
  dec PAIR_LEFT
@close:
  cpx PAIR_LEFT
  beq @draw
  lda $01,x
  sta $00,x
  inx
  bra @close
@last:
  txa
  eor #$01
  tax
  lda $00,x
  sta PAIR_BOARD+13
  rts

.segment "SD275"
.a8
.i8
;@ body CODE_10D275 M1X1
CODE_10D275:
  sep #$20
  jsl $008408
  lda #$09
  sta $4202
  lda $7970
  sta $4203
  rep #$20
  lda $4216
  sep #$20
  xba
  and #$0F
  rts

.segment "SD2B9"
.a8
.i8
;@ body CODE_10D2B9 M1X1
CODE_10D2B9:
  lda PAIR_FOUND
  cmp #$06
  bne @compare
  lda #$0A
  sta $114E
  lda #$05
  sta $4D
  lda #$90
  sta $10E0
  rep #$30
  inc PAIR_FOUND
  jsr CODE_10D6CC
  bra @pair_end
.a8
.i8
@compare:
  lda PAIR_VALUES
  cmp PAIR_VALUES+2
  bne @miss
  lda PAIR_FOUND
  cmp #$05
  bne @take
  jsr CODE_10D3AE
@take:
  ldx PAIR_SPOTS
  lda #$FF
  sta PAIR_BOARD,x
  ldx PAIR_SPOTS+2
  sta PAIR_BOARD,x
  rep #$30
  inc PAIR_FOUND
  lda PAIR_FOUND
  cmp #$0002
  bne @count
  jsr CODE_10D37C
@count:
  jsr CODE_10D6CC
  lda PAIR_VALUES
  and #$00FF
  tax
  lda $A90A,x
  jsr CODE_109C80
  lda #$00FF
  sta PAIR_VALUES
  sta PAIR_VALUES+2
  lda #$008F
  jsl $0085D2
  lda #$0090
  sta $10E0
@pair_end:
  lda #$000E
  sta PAIR_STEP
  ldx #$0004
  stx $10F0
  bra @result
@miss:
  rep #$30
  inc PAIR_MISSES
  lda PAIR_MISSES
  cmp #$0002
  bne @not_second
  lda #$007D
  jsl $0085D2
  lda #$000D
  bra @state
@not_second:
  lda #$0090
  jsl $0085D2
  lda #$000F
@state:
  sta PAIR_STEP
  lda #$0080
  sta $10E0
  ldx #$0006
  stx $10F0
@result:
  lda $A2DD,x
  jsr CODE_10A39A
  sep #$30
  rts

.segment "SD37C"
.a16
.i16
;@ body CODE_10D37C M0X0
CODE_10D37C:
  lda $7E4000
  tax
  lda #$6A13
  sta $7E4002,x
  lda #$8003
  sta $7E4004,x
  lda #$0CAF
  sta $7E4006,x
  lda #$0CBF
  sta $7E4008,x
  lda #$FFFF
  sta $7E400A,x
  txa
  clc
  adc #$0008
  sta $7E4000
  rts

.segment "SD3AE"
.a8
.i8
;@ body CODE_10D3AE M1X1
CODE_10D3AE:
  ldx #$0D
@card:
  cpx PAIR_SPOTS
  beq @next
  cpx PAIR_SPOTS+2
  beq @next
  lda PAIR_BOARD,x
  cmp #$FF
  beq @next
  lda #$04
  sta PAIR_BOARD,x
@next:
  dex
  bpl @card
  rts

; The positions' cursor x and y, the slide steps.
.segment "TD3CA"
  .byte $20, $48, $70, $98, $C0, $34, $5C, $84, $AC, $20, $48, $70, $98, $C0
  .byte $38, $38, $38, $38, $38, $68, $68, $68, $68, $98, $98, $98, $98, $98
  .byte $04, $FC
;@ body CODE_10D3E8 M1X1
CODE_10D3E8:
  ldx PAIR_CURSOR
  lda $10F8
  beq @end
  cmp #$03
  bcs @vertical
  lda $10F6
  cmp $D3CA,x
  beq @arrive
  lda $10F8
  and #$01
  tay
  lda $10F6
  clc
  adc $D3E6,y
  sta $10F6
  rts
@arrive:
  stz $10F8
@end:
  rts
@vertical:
  lda $10F7
  cmp $D3D8,x
  beq @arrive
  lda $10F8
  and #$01
  tay
  lda $10F7
  clc
  adc $D3E6,y
  sta $10F7
  lda $10F6
  clc
  adc PAIR_SLIDE_X
  sta $10F6
  rts

; Up and Down neighbours, their x steps, the Left/Right steps.
.segment "TD436"
  .byte 9, 10, 11, 12, 13, 0, 1, 3, 4, 5, 6, 6, 7, 8
  .byte 5, 5, 6, 7, 8, 9, 10, 12, 13, 0, 1, 2, 3, 4
  .byte $00, $00, $00, $00, $00, $FC, $FC, $04, $04, $04, $04, $FC, $FC, $FC
  .byte $04, $04, $FC, $FC, $FC, $FC, $FC, $04, $04, $00, $00, $00, $00, $00
  .byte $FF, $01
;@ body CODE_10D470 M1X1
CODE_10D470:
  lda $10F8
  bne @idle
  lda $093F
  and #$C0
  bne @pick
  lda $093E
  bpl @move
@pick:
  ldx PAIR_CURSOR
  ldy PAIR_BOARD,x
  cpy #$FF
  beq @idle
  lda PAIR_TURNED
  lsr a
  bcc @fresh
  cpx PAIR_SPOTS
  beq @idle
@fresh:
  sty $10F3
  lda PAIR_TURNED
  and #$01
  asl a
  tax
  tya
  sta PAIR_VALUES,x
  lda PAIR_CURSOR
  sta PAIR_SPOTS,x
  inc PAIR_TURNED
  lda #$01
  sta $7978
  jsr CODE_10AD77
  rep #$30
  lda #$0002
  sta $10F0
  lda $A2DD+2
  jsr CODE_10A39A
  sep #$30
  inc PAIR_STEP
@idle:
  rts
@move:
  lda $093F
  and #$0F
  beq @idle
  bit #$03
  beq @vertical
  and #$01
  tax
  lda PAIR_CURSOR
  clc
  adc $D46E,x
  sta PAIR_CURSOR
  cpx #$00
  beq @left
  cmp #$0E
  bne @right_row
  lda #$00
  sta PAIR_CURSOR
  bra @place
@right_row:
  cmp #$05
  beq @place
  cmp #$09
  beq @place
  lda #$02
  bra @slide
@left:
  cmp #$FF
  bne @left_row
  lda #$0D
  sta PAIR_CURSOR
  bra @place
@left_row:
  cmp #$04
  beq @place
  cmp #$08
  beq @place
  lda #$01
  bra @slide
@vertical:
  ldx PAIR_CURSOR
  bit #$08
  beq @down
  lda $D452,x
  sta PAIR_SLIDE_X
  lda $D436,x
  sta PAIR_CURSOR
  cpx #$05
  bcc @place
  lda #$03
  bra @slide
@down:
  lda $D460,x
  sta PAIR_SLIDE_X
  lda $D444,x
  sta PAIR_CURSOR
  cpx #$09
  bcs @place
  lda #$04
@slide:
  sta $10F8
  bra @sound
@place:
  ldx PAIR_CURSOR
  lda $D3CA,x
  sta $10F6
  lda $D3D8,x
  sta $10F7
@sound:
  lda #$5C
  jsl $0085D2
  rts

; The cards' VRAM word addresses.
.segment "TD56C"
.repeat 14, i
  .word $6900 + (i .mod 5) * 6 + (i / 5) * $C0
.endrepeat
.a16
.i16
;@ body CODE_10D588 M0X0
CODE_10D588:
  lda PAIR_CURSOR
  and #$00FF
  asl a
  tax
  lda #$0003
  sta BLOCK_ROWS
  ldy $D56C,x
@row:
  phy
  lda #$0010
  sta $01
  ldx #$AB12
  lda #$0006
  jsl $00BEA6
  pla
  clc
  adc #$0020
  tay
  dec BLOCK_ROWS
  bne @row
  lda #$D6B1
  sta $00
  jsr CODE_10D6B4
  stz $10F4
  lda #$0084
  ldx #$0015
  jmp $AC94

; The cards' picture x and y, the picture's attribute byte.
.segment "TD695"
  .byte $18, $40, $68, $90, $B8, $2C, $54, $7C, $A4, $18, $40, $68, $90, $B8
  .byte $30, $30, $30, $30, $30, $60, $60, $60, $60, $90, $90, $90, $90, $90
  .byte $30, $00

.segment "SD6B4"
.a16
.i16
;@ body CODE_10D6B4 M0X0
CODE_10D6B4:
  lda PAIR_CURSOR
  and #$00FF
  tax
  clc
  adc #$D695
  sta $02
  txa
  clc
  adc #$D6A3
  sta $04
  jsr CODE_10ACB7
  rts

.segment "SD6CC"
.a16
.i16
;@ body CODE_10D6CC M0X0
CODE_10D6CC:
  lda PAIR_FOUND
  ldy #$0000
@tens:
  cmp #$000A
  bcc @split
  sbc #$000A
  iny
  bra @tens
@split:
  sta $00
  sty $02
  lda $7E4000
  tax
  lda #$6A0E
  sta $7E4002,x
  lda #$6A2E
  sta $7E400A,x
  lda #$0003
  sta $7E4004,x
  sta $7E400C,x
  phx
  lda #$0002
  sta $04
  tay
@digit:
  lda $0000,y
  bne @draw
  cpy #$0002
  bne @draw
  sta $7E4006,x
  sta $7E400E,x
  bra @next
@draw:
  phy
  asl a
  tay
  lda $D159,y
  ora #$0C00
  sta $7E4006,x
  lda $D16D,y
  ora #$0C00
  sta $7E400E,x
  ply
@next:
  inx
  inx
  dey
  dey
  dec $04
  bne @digit
  plx
  lda #$FFFF
  sta $7E4012,x
  txa
  clc
  adc #$0010
  sta $7E4000
  rts

; ==== VRAM transfer from bank $70 on channel 0 ====
.segment "SDC71"
.a8
.i8
TRANSFER_VRAM = $00
;@ body CODE_10DC71 M1X1
CODE_10DC71:
  stx TRANSFER_VRAM
  sep #$10
  sta $4305
  lda #$80
  sta $2115
  lda TRANSFER_VRAM
  sta $2116
  lda #$01
  sta $4300
  clc
  cli
  lda #$00
  sta $4302
  ldx #$70
  stx $4304
  ldx #$01
  stx $420B
  rep #$10
  rts

;@ row 109CB2
;@ row 10A13B
;@ row 10A175
;@ row 10A21C
;@ row 10A33D
;@ row 10AB3F
;@ row 10AC94
;@ row 10AD19
;@ row 10ADBC
;@ row 10AE3E
;@ row 10AE80
;@ row 10AF3A
;@ row 10AF9C
;@ row 10B050
;@ row 10B0B4
;@ row 10B1CD
;@ row 10B211
;@ row 10B253
;@ row 10B2DE
;@ row 10B398
;@ row 10B3B2
;@ row 10B3D6
;@ row 10B54F
;@ row 10BB72
;@ row 10BBF9
;@ row 10BCDD
;@ row 10BD7F
;@ row 10BF12
;@ row 10C017
;@ row 10C16C
;@ row 10C31D
