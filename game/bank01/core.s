; Bank-01 routines at their ROM addresses in a Super FX LoROM image, for the
; native-against-interpreter comparison of the translated bodies. The bank-00
; and bank-03 services they call are small stand-ins of ours here (the real
; ones have their own banks); the ROM tables are synthetic ramps.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK01 CORE", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- stand-ins of the services called from bank 01 ----
.a16
.i8
; dma_init_gen_purpose: marks the fill it was asked for.
.segment "S82AB"
  sta $0F10
  sty $0F12
  rtl
; clear_basic_states: marks its call.
.segment "S831C"
.a8
  inc $0F14
  rtl
; spawn_ambient_sprite: the entry offset from $0F04.
.segment "S8B21"
  ldy $0F04
  rtl
; CODE_00BEA6: appends the transfer it was asked for (A, X, Y and the
; source bank word $01) to a log of 8-byte records at $0F20, its end at $0F1E.
.segment "SBEA6"
.a16
.i16
  pha
  phx
  ldx $0F1E
  sta $0F20,x
  pla
  sta $0F22,x
  tya
  sta $0F24,x
  lda $01
  sta $0F26,x
  txa
  clc
  adc #$0008
  sta $0F1E
  pla
  rtl
; random_number_gen: the value at $0F40.
.segment "S8408"
  lda $0F40
  rtl
; push_sound_queue: appends A to the queue at $0059.
.segment "S85D2"
.a16
.i8
  ldy $0057
  sta $0059,y
  inc $0057
  rtl
; transform_enemies_stars: marks its call.
.segment "S94B4"
  inc $0F30
  rtl
; CODE_029AC6: marks the sprite it was given.
.segment "S9AC6"
  stx $0F32
  rtl
; despawn_sprite_stage_ID: marks the slot removed.
.segment "SA31E"
.a16
.i8
  stx $0F16
  rtl
; spawn_sprite_active: carry from bit 0 of $0F00, slot offset from $0F02.
.segment "SA364"
  pha
  lda $0F00
  lsr a
  pla
  ldy $0F02
  rtl
; CODE_03BEB9: appends the slot in the direct-page byte $12 to the list.
.segment "SBEB9"
  ldx $12
  txa
  ldy $7DF6
  sta $7DF8,y
  inc $7DF6
  inc $7DF6
  lda #$0003
  sta a:$0057
  rtl

; CODE_00BE39: logs the 8 inline bytes after its JSL (read in bank DB) as
; one record at $0F52 + the byte index $0F50, and returns past them.
.segment "SBE39"
.a8
.i8
  php
  rep #$30
  pha
  phx
  phy
  lda 8,s
  tax
  ldy $0F50
  lda a:$0001,x
  sta $0F52,y
  lda a:$0003,x
  sta $0F54,y
  lda a:$0005,x
  sta $0F56,y
  lda a:$0007,x
  sta $0F58,y
  tya
  clc
  adc #$0008
  sta $0F50
  lda 8,s
  clc
  adc #$0008
  sta 8,s
  ply
  plx
  pla
  plp
  rtl
; CODE_128875 (reached through the image's mirror at $02:8875): the byte at
; $0F42 in the low byte of A, the caller's flags given back.
.segment "S8875"
  php
  sep #$20
  lda $0F42
  plp
  rtl

; ---- synthetic ROM tables ----
.segment "T9000"
.repeat $1000, i
  .byte (i * 37 + 11) & $FF
.endrepeat
.segment "TAC7A"
.repeat 16, i
  .byte (i * 29 + 5) & $FF
.endrepeat
.segment "TC000"
.repeat $3000, i
  .byte (i * 53 + 7) & $FF
.endrepeat

; ==== Sprite support routines ====
.segment "S819F"
.a8
;@ body CODE_01819F M1X1
CODE_01819F:
  sep #$10
  ldx $12
  inc $18,x
  inc $18,x
  rts

.segment "S9291"
.a8
.i8
;@ body CODE_019291 M1X1
CODE_019291:
  ldx #$1C
@colour:
  lda f:$5FDA80,x
  sta f:$702D6E,x
  sta f:$702002,x
  lda f:$5FDAA0,x
  sta f:$702F2E,x
  sta f:$7021C2,x
  lda f:$5FDAC0,x
  sta f:$702F4E,x
  sta f:$7021E2,x
  dex
  dex
  bpl @colour
  lda f:$5FDA9E
  sta f:$702F2C
  sta f:$7021C0
  lda f:$5FDABE
  sta f:$702F4C
  sta f:$7021E0
  ldx $12
  rts

.segment "SACF9"
;@ body CODE_01ACF9 M1X1
CODE_01ACF9:
  ora $00
  tay
  lda $AC7A,y
  sta $75E0,x
  lda $00
  lsr a
  sta $78,x
  tay
  lda $AC82,y
  sta $7540,x
  rtl

.segment "SAE1E"
.a16
.i8
;@ body CODE_01AE1E M0X1
CODE_01AE1E:
  lda #$0229
  jsl $008B21
  lda $70E2,x
  sta $70A2,y
  lda $7182,x
  sta $7142,y
  lda $7220,x
  sta $71E0,y
  beq @still
  cmp #$8000
  ror a
  eor #$FFFF
  inc a
  sta $71E0,y
  lda #$FD80
@still:
  sta $71E2,y
  lda #$FFFF
  sta $7782,y
  jml $03A31E

; ==== Level start state ====
.segment "SAF6E"
.a8
.i8
;@ body prepare_in_level_states M1X1
prepare_in_level_states:
  jsl $00831C
  rep #$20
  lda #$4000
  sta $61BC
  stz $7E04
  sep #$20
  rtl

; $01:B24A: the track of each music set.
.segment "SB24A"
.repeat 20, i
  .byte (i * 3) & $0F
.endrepeat
.a8
.i8
;@ body CODE_01B25E M1X1
CODE_01B25E:
  php
  sep #$30
  lda $0205
  bne @chosen
  ldx $0203
  lda f:$01B24A,x
  sta a:$004D
  sta $0205
@chosen:
  stz a:$0053
  stz a:$0057
  plp
  rtl

;@ body CODE_01B27B M1X1
CODE_01B27B:
  lda #$70
  sta $22
  rep #$20
  lda #$5800
  sta $20
  lda #$0800
  ldy #$00
  jsl $0082AB
  sep #$20
  rtl

; ==== Egg inventory ====
.a8
.i8
;@ body CODE_01B292 M1X1
CODE_01B292:
  rep #$30
  ldx #$020C
@vars:
  lda f:$7E79A6,x
  sta $03B2,x
  dex
  dex
  bpl @vars
  stz $7DF6
  ldx #$000C
@inv:
  lda f:$7E7BB0,x
  sta f:$7E5D98,x
  dex
  dex
  bpl @inv
  sep #$30
  rts

;@ body save_egg_inventory M1X1 M0X1 M0X0
save_egg_inventory:
  php
  rep #$20
  sep #$10
  lda $7DF6
  sta f:$7E5D98
  beq @done
  tax
@egg:
  ldy $7DF6,x
  lda $7360,y
  sta f:$7E5D98,x
  dex
  dex
  bne @egg
@done:
  plp
  rtl

;@ body CODE_01B2D6 M1X1 M0X1
CODE_01B2D6:
  php
  rep #$20
  sep #$10
  stz $7DF6
  lda f:$7E5D98
  beq @done
  sta $00
  phd
  lda #$7960
  tcd
  ldx #$00
@egg:
  phx
  lda f:$7E5D9A,x
  cmp #$0029
  beq @next
  jsl $03A364
  bcc @next
  tyx
  lda $608C
  sta $70E2,x
  lda $6090
  clc
  adc #$0010
  sta $7182,x
  lda $7042,x
  and #$FFCF
  ora $6126
  sta $7042,x
  stx $12
  jsl $03BEB9
  stz a:$0057
@next:
  plx
  inx
  inx
  cpx a:$0000
  bcc @egg
  pld
  lda #$0000
  sta f:$7E5D98
@done:
  plp
  rtl

; ---- entries of the range that the interpreter runs ----
;@ row 0181FB
;@ row 01821D
;@ row 018A50
;@ row 018A95
;@ row 018AB6
;@ row 018AC9
;@ row 018AE1
;@ row 018B15
;@ row 018CC7
;@ row 018CD8
;@ row 018D1C
;@ row 018FE3
;@ row 01909B
;@ row 01913C
;@ row 0191BB
;@ row 01922A
;@ row 01924D
;@ row 0192DA
;@ row 01936B
;@ row 0193BA
;@ row 01A60B
;@ row 01A740
;@ row 01A972
;@ row 01A9DE
;@ row 01AB13
;@ row 01AF90
;@ row 01B335
;@ row 01B403
;@ row 01B47C
;@ row 01B4E1
;@ row 01B580

.segment "SB4A3"
.a8
.i8
;@ body load_3d_sprite_graphic M1X1
load_3d_sprite_graphic:
  rep #$20
  ldx #$80
  stx $2115
  lda #$1801
  sta $4300
  ldx #$52
  stx $4304
  lda #$4280
  sta $2116
  lda #$1D80
  sta $4302
  lda #$0080
  sta $4305
  ldx #$01
  stx $420B
  sta $4305
  lda #$4380
  sta $2116
  lda #$1F80
  sta $4302
  stx $420B
  sep #$20
  rts

; ==== Level text window ====
.segment "SB5D1"
.a8
.i8
;@ body CODE_01B5D1 M1X1
CODE_01B5D1:
  inc $0B57
  inc $0B57
  rts

.segment "SB5E4"
;@ body bank_01_B5E4 M1X1
bank_01_B5E4:
  rep #$20
  phb
  ldx #$7E
  phx
  plb
  lda #$017F
  ldx #$00
@fill:
  sta $5DA6,x
  sta $5EA6,x
  sta $5FA6,x
  sta $60A6,x
  sta $6126,x
  dex
  dex
  bne @fill
  plb
  ldx #$2E
@rows:
  lda $B659,x
  sta f:$7E5E2E,x
  lda $B689,x
  sta f:$7E60EE,x
  dex
  dex
  bpl @rows
  lda #$0004
  sta $0148
  stz $014A
  sep #$20
  lda #$0C
  sta $0127
  jmp CODE_01B5D1

; $01:B659 and $01:B689: the tile rows 2 and 13, 24 words each.
.segment "SB659"
.repeat 48, i
  .word $2100 + i * 5
.endrepeat

.segment "SB6B9"
.a8
;@ body bank_01_B6B9 M1X1
bank_01_B6B9:
  lda #$18
  sta $0127
  jmp CODE_01B5D1

.segment "SB6C9"
;@ body bank_01_B6C9 M1X1
bank_01_B6C9:
  rep #$30
  ldx #$000A
  ldy #$0000
  stz $00
@line0:
  lda $B7D7,y
  jsr CODE_01B785
  cpy #$0016
  bcc @line0
  jsr CODE_01B7A1
  jsr CODE_01B7B3
  jsr CODE_01B7C5
  ldx #$03CE
  ldy #$0000
  stz $00
@line4:
  lda $B835,y
  jsr CODE_01B785
  cpy #$0015
  bcc @line4
  sep #$30
  ldx $021A
  lda $02B8,x
  rep #$30
  and #$00FF
  sta $030C
  stz $00
  lda $030C
  cmp #$0064
  bcc @tens
  lda #$000B
  sta $00
  dec a
  bra @units
@tens:
  cmp #$000A
  bcc @units
  inc $00
  sbc #$000A
  bra @tens
@units:
  asl a
  tay
  lda $B8AF,y
  sta f:$7E5DD4
  lda $B92D,y
  sta f:$7E5E14
  lda $00
  asl a
  tay
  lda $B8AF,y
  sta f:$7E5DD2
  lda $B92D,y
  sta f:$7E5E12
  lda #$0056
  sta $01
  ldx #$D000
  ldy #$2800
  lda #$0800
  jsl $00BEA6
  lda #$0052
  sta $01
  ldy #$1000
  ldx #$1E00
  lda #$0100
  jsl $00BEA6
  lda #$0052
  sta $01
  ldy #$1100
  ldx #$1EC0
  lda #$0100
  jsl $00BEA6
  sep #$30
  jmp CODE_01B5D1

.a16
.i16
;@ body CODE_01B785 M0X0
CODE_01B785:
  phy
  and #$00FF
  tay
  lda $B85F,y
  ora $00
  sta f:$7E5DA6,x
  lda $B8DD,y
  ora $00
  sta f:$7E5DE6,x
  inx
  inx
  ply
  iny
  rts

.macro TEXT_LINE first_x, string
  ldy #$0000
  ldx #first_x
: lda string,y
  jsr CODE_01B785
  cpy #$0018
  bcc :-
  rts
.endmacro
;@ body CODE_01B7A1 M0X0
CODE_01B7A1:
  TEXT_LINE $0108, $B7ED
;@ body CODE_01B7B3 M0X0
CODE_01B7B3:
  TEXT_LINE $01C8, $B805
;@ body CODE_01B7C5 M0X0
CODE_01B7C5:
  TEXT_LINE $0288, $B81D
; $01:B7D7-$01:B849: the five text lines, one even glyph code per character.
.repeat 115, i
  .byte ((i * 7) .mod 48) * 2
.endrepeat

; $01:B85F and $01:B8DD: upper and lower tile word of each glyph code.
.segment "SB85F"
.repeat 63, i
  .word $0400 + i * 3
.endrepeat
.repeat 63, i
  .word $0800 + i * 5
.endrepeat

.segment "SB95B"
.a8
.i8
;@ body bank_01_B95B M1X1
bank_01_B95B:
  rep #$20
  stz $0392
  stz $0B5F
  stz $0B61
  stz $0B63
  stz $0381
  sep #$20
  lda #$0F
  sta $0127
  jmp CODE_01B5D1

.segment "SB9BA"
;@ body bank_01_B9BA M1X1
bank_01_B9BA:
  rep #$30
  lda #$007E
  sta $01
  ldy #$34A0
  ldx #$5DA6
  lda #$0480
  jsl $00BEA6
  ldx #$001C
@colour:
  lda f:$5FC094,x
  sta f:$702002,x
  lda f:$5FB31A,x
  sta f:$7020C2,x
  lda f:$5FB33A,x
  sta f:$7020E2,x
  dex
  dex
  bpl @colour
  stz $39
  stz $3B
  stz $41
  stz $43
  stz $0948
  lda #$0000
  sta f:$702000
  stz $0B5B
  stz $0B5D
  sep #$30
  lda $095E
  and #$0F
  sta $095E
  lda #$04
  sta $0967
  lda #$01
  sta $0968
  jmp CODE_01B5D1

; ==== Score-screen number writer and small routines ====
.segment "SD45E"
.a8
.i8
;@ body score_screen_write_number M1X1
score_screen_write_number:
  phy
  ldy #$02
  lda f:$01B8AF,x
  ora $18
  sta ($10),y
  sta ($12),y
  lda f:$01B92D,x
  ora $18
  sta ($14),y
  sta ($16),y
  ply
  beq @done
  tya
  asl a
  tax
  lda f:$01B8AF,x
  ora $18
  sta ($10)
  sta ($12)
  lda f:$01B92D,x
  ora $18
  sta ($14)
  sta ($16)
@done:
  rts

.segment "SD8B5"
;@ body bank_01_D8B5 M1X1
bank_01_D8B5:
  lda f:$7036BA
  sta $6098
  sta $41
  lda #$08
  tsb $094A
  rts

.segment "SDEA2"
;@ body CODE_01DEA2 M1X1
CODE_01DEA2:
  inc $0D0F
  inc $0D0F
  rts

; ==== Item effect routines ====
.segment "SDAC3"
.a16
.i8
;@ body bank_01_DAC3 M0X1
bank_01_DAC3:
  lda #$0064
add_and_wait:
  ldx $039A
  bne @wait
  clc
  adc $0396
  sta $0396
  clc
  adc #$0078
  sta $0B7F
  inc $039A
@ret:
  rts
@wait:
  lda $0396
  bne @ret
  stz $0398
  rts
;@ body bank_01_DAE6 M0X1
bank_01_DAE6:
  lda #$00C8
  bra add_and_wait
;@ body bank_01_DAEB M0X1
bank_01_DAEB:
  jsl $0294B4
  lda #$0047
  jsl $0085D2
  lda #$0020
  sta $61C6
  stz $0398
  rts
;@ body bank_01_DB00 M0X1
bank_01_DB00:
  inc $7E06
  lda #$0004
  jsl $0085D2
  stz $0398
  rts
;@ body bank_01_DB0E M0X1
bank_01_DB0E:
  ldx $039A
  bne @ret
  lda #$00AB
  jsl $03A364
  bcc @ret
  tyx
  jsl $029AC6
  inc $039A
@ret:
  rts
;@ body bank_01_DB25 M0X1
bank_01_DB25:
  ldx #$5C
@slot:
  lda $6F00,x
  cmp #$000E
  bcc @next
  lda $6FA2,x
  and #$6000
  bne @next
  cpx $61B6
  bne @set
  stz $61B6
@set:
  lda #$0006
  sta $6F00,x
  lda #$00CB
  sta $0B91,x
@next:
  dex
  dex
  dex
  dex
  bpl @slot
  lda #$003B
  jsl $0085D2
  stz $0398
  rts
;@ body bank_01_DB5C M0X1
bank_01_DB5C:
  lda #$0003
player_vars:
  sta $616A
  inc $6162
  inc $6168
  lda #$005A
  sta $6170
  lda #$0014
  jsl $0085D2
  stz $0398
  rts
;@ body bank_01_DB79 M0X1
bank_01_DB79:
  lda #$0004
  bra player_vars
;@ body bank_01_DB7E M0X1
bank_01_DB7E:
  lda #$0001
  bra player_vars

; ==== Pause item menu ====
; The consume step of pause_handle_item_menu, ahead of its entry.

.a8
.i8
item_consume:
  lda #$43
  sta a:$0053
  stz $039A
  stz $039B
  lda $0CF4
  clc
  adc $0CF5
  beq @done
  tax
  stz $0356,x
  txy
  bra @more
@entry:
  lda $0357,x
  and #$0F
  beq @next
  sta $0356,y
  stz $0357,x
  iny
@next:
  inx
@more:
  cpx #$1B
  bcc @entry
  lda $0CF5
  beq @cursor
  dec $0CF5
  rts
@cursor:
  dec $0CF4
  bne @done
  inc $0CF4
@done:
  rts
.assert * - item_consume <= $0049, error, "the consume step runs into the move tables"

.segment "SDBCC"
; $01:DBCC, $DBCF, $DBD2: step, edge and limit of Right, Left and both.
.byte $01, $FF, $00
.byte $03, $FF, $02
.byte $1B, $FF, $1A
.a8
.i8
;@ body pause_handle_item_menu M1X1
pause_handle_item_menu:
  lda $38
  and #$03
  bne @move
  jmp @use
@move:
  tay
  ldx $0CF4
  bne @step
  rts
@step:
  dex
  stx $00
  txa
  clc
  adc $DBCB,y
  cmp $DBCE,y
  beq @edge
  inc a
  sta $0CF4
  lda #$5C
  sta a:$0053
  bra @check
@edge:
  lda $00
  clc
  adc $0CF5
  clc
  adc $DBCB,y
  cmp $DBD1,y
  beq @check
  lda #$5C
  sta a:$0053
  lda $0CF5
  clc
  adc $DBCB,y
  sta $0CF5
@check:
  lda $0CF4
  clc
  adc $0CF5
  cmp #$1B
  bcs @draw
  dec a
  tax
  lda $0357,x
  bne @draw
  dec $0CF5
  bpl @quiet
  stz $0CF5
  dec $0CF4
  bpl @quiet
  stz $0CF4
  bra @draw
@quiet:
  stz a:$0053
@draw:
  jsr CODE_01DCC6
  jsr CODE_01DD8B
  jsr pause_draw_arrows
@use:
  lda $0398
  bne @done
  lda $37
  bpl @done
  lda $0B48
  bne @refuse
  lda $0CF5
  clc
  adc $0CF4
  tax
  lda $0356,x
  sta $0398
  beq @refuse
  asl a
  tax
  rep #$20
  ; The item routine table is ROM data (this image's own at $01:F000).
  jsr ($F000,x)
  sep #$20
  lda $0398
  beq @refuse
  jmp item_consume
@refuse:
  lda #$90
  sta a:$0053
@done:
  rts

; ==== HDMA set-up and scene selections ====
.segment "SBF2B"
; $01:BF2B, then $01:BF2C: the entry of each world and random bit.
.byte $08, $08, $03, $05, $08, $02, $04, $06, $01, $08, $07, $00, $09
.a8
.i8
;@ body CODE_01BF38 M1X1
CODE_01BF38:
  jsl $008408
  and #$01
  sta $00
  lda $0218
  clc
  adc $00
  tax
  lda $BF2C,x
  sta $0212
  cmp #$08
  bne @done
  lda $0379
  dec a
  bne @done
  lda $BF2B,x
  sta $0212
@done:
  rts

.segment "SEC68"
; $01:EC68: 15 parameter words of the BG3 scroll effect.
.repeat 15, i
  .word $1357 + i * $0101
.endrepeat
;@ body setup_bg3_horiz_scroll_hdma M1X1
setup_bg3_horiz_scroll_hdma:
  lda #$01
  sta $0D3D
  rep #$20
  lda $EC68,x
  sta $0D3F
  sep #$30
  rts
.res $10, $00
; $01:ECA6, $01:ECA8, $01:ECAC: the channel-4 effects' byte, word and B-bus register.
.byte $FF, $20
.word $4321, $8765
.byte $0D, $11
.a8
.i8
;@ body setup_special_hdma M1X1
setup_special_hdma:
  lda $ECA6,x
  clc
  adc #$01
  sta $0D27
  rep #$20
  phx
  ply
  txa
  asl a
  tax
  lda $ECA8,x
  sta $0D28
  sep #$20
  lda #$41
  sta $4340
  lda $ECAC,y
  sta $4341
  rts

.segment "SE6EE"
; $01:E6EE: the next game mode for each choice.
.byte $0C, $22
.a8
.i8
;@ body gm_retry_level_cutscene_select M1X1
gm_retry_level_cutscene_select:
  dec $8F
  bne @done
  lda f:$704094
  tax
  lda $E6EE,x
  sta $0118
  dex
  bmi @keep
  lda $021A
  cmp #$0B
  bne @keep
  stz $021A
@keep:
  stz $0203
@done:
  plb
  rtl

; ==== Palette and tile animations ====
; Bank $5F is the image's bank 03 (mirror): the bank-$5F offsets of the
; tables below point into the ramp at $03:C000, and $5F:A190 into a ramp
; of its own.
.segment "TA190"
.repeat 24, i
  .byte (i * 19 + 3) & $FF
.endrepeat

.segment "SBEE4"
.a8
.i8
;@ body CODE_01BEE4 M1X1
CODE_01BEE4:
  lda $0B57
  cmp #$3D
  bcc @done
  dec $0B5D
  bpl @done
  lda #$05
  sta $0B5D
  rep #$30
  ldx $0B5B
  lda $BF25,x
  sta $01
  ldy #$2800
  lda $BF23,x
  tax
  lda #$0800
  jsl $00BEA6
  sep #$30
  lda $0B5B
  clc
  adc #$03
  cmp #$09
  bcc @keep
  lda #$00
@keep:
  sta $0B5B
@done:
  rts
.assert * - CODE_01BEE4 <= $003F, error, "CODE_01BEE4 runs into its table"
; $01:BF23: three 24-bit sources of a $800-byte block.
.segment "SBF23"
.faraddr $7EC000, $52D000
.word $8800 ; the bank byte is the first of $01:BF2B

.segment "SC4D5"
; $01:C4D5: the timer reloads of frames 0-3 (0: a random one).
.byte $10, $00, $30, $08
.a8
.i8
;@ body CODE_01C4D9 M1X1
CODE_01C4D9:
  rep #$10
  lda $608C
  sec
  sbc $7E12
  bmi @behind
  bne @ahead
  ldy $60A8
  bne @seven
  ldy $0B73
  cpy #$0001
  beq @step
  stz $0B75
@seven:
  lda #$F9
  bra @step
@ahead:
  eor #$FF
  inc a
@behind:
  sec
  sbc #$06
@step:
  sep #$10
  clc
  adc $0B75
  sta $0B75
  bpl @done
  lda $0B73
  inc a
  cmp #$04
  bcc @frame
  lda #$00
@frame:
  sta $0B73
  tax
  lda $C4D5,x
  bne @timer
  lda $7970
  and #$E0
  clc
  adc #$20
@timer:
  sta $0B75
  txa
  asl a
  clc
  adc $0B73
  asl a
  tax
  phb
  lda #$70
  pha
  plb
  rep #$20
  lda f:$5FA190,x
  sta $2D76
  sta $200A
  lda f:$5FA192,x
  sta $2D78
  sta $200C
  lda f:$5FA194,x
  sta $2D7A
  sta $200E
  sep #$20
  plb
@done:
  rts

.segment "SC5C1"
.a8
.i8
;@ body CODE_01C5C1 M1X1
CODE_01C5C1:
  inc $0B73
  lda $0B73
  asl a
  and #$70
  tax
  phb
  lda #$70
  pha
  plb
  rep #$20
  ldy #$00
@colour:
  lda f:$5FDA00,x
  sta $2E4E,y
  sta $20E2,y
  inx
  inx
  iny
  iny
  cpy #$10
  bcc @colour
  sep #$20
  plb
  rts
; $01:C5EA: the bank-$5F offsets of the four 4-colour frames.
.assert * - CODE_01C5C1 = $0029, error, "table $01:C5EA misplaced"
.word $C100, $C140, $C180, $C1C0
.a8
;@ body CODE_01C5F2 M1X1
CODE_01C5F2:
  jsr CODE_01C5C1
  rep #$20
  lda $7974
  and #$0038
  lsr a
  lsr a
  tax
  lda $C634,x
  sta $00
  ldx #$86
  lda #$001A
  sta $0E
  jsr CODE_01C9CF
  sep #$20
.assert * - CODE_01C5F2 = $001F, error, "CODE_01C611 misplaced"
;@ body CODE_01C611 M1X1
CODE_01C611:
  lda $7974
  and #$18
  lsr a
  lsr a
  tax
  rep #$20
  lda $C5EA,x
  sta $00
  ldx #$A6
  lda #$0008
  sta $0E
  jsr CODE_01C9CF
  sep #$20
  rts
; $01:C62D: unused here.
.res 7, $00
; $01:C634: the bank-$5F offsets of the eight 13-colour frames.
.word $C200, $C240, $C280, $C2C0, $C300, $C340, $C380, $C3C0
.a8
;@ body CODE_01C644 M1X1
CODE_01C644:
  lda $0136
  and #$07
  bne @done
  rep #$20
  lda $7974
  and #$0038
  lsr a
  lsr a
  tax
  lda $C634,x
  sta $00
  ldx #$86
  lda #$001A
  sta $0E
  jsr CODE_01C9CF
  lda $00
  clc
  adc #$001A
  sta $00
  ldx #$04
  lda #$000C
  sta $0E
  jsr CODE_01C9CF
  sep #$20
@done:
  rts

; The code of CODE_01C702, ahead of its table.
.segment "SC681"
.a8
.i8
C702_body:
  lda $7974
  and #$18
  lsr a
  lsr a
  tax
  rep #$20
  lda $C6FA,x
  sta $00
  ldx #$A6
  lda #$0008
  sta $0E
  jsr CODE_01C9CF
  lda $0136
  cmp #$000B
  bne @done
  lda #$0024
  sta a:$0051
@done:
  sep #$20
  rts

.segment "SC6FA"
; $01:C6FA: the bank-$5F offsets of the other four 4-colour frames.
.word $C400, $C440, $C480, $C4C0
.a8
.i8
;@ body CODE_01C702 M1X1
CODE_01C702:
  jmp C702_body

.segment "SC836"
; $01:C836: frame offsets; $01:C846: destinations; $01:C84A: masks.
.word $C500, $C510, $C520, $C530, $C540, $C550, $C560, $C570
.word $0040, $00C2
.word $001C, $0038
.a8
.i8
;@ body CODE_01C84E M1X1
CODE_01C84E:
  lda $0136
  cmp #$08
  bne @other
  jsr CODE_01C702
  bra CODE_01C85D
@other:
  jsr CODE_01C611
.assert * - CODE_01C84E = $000F, error, "CODE_01C85D misplaced"
;@ body CODE_01C85D M1X1
CODE_01C85D:
  rep #$20
  lda $013C
  and #$0001
  asl a
  tay
  asl a
  asl a
  asl a
  sta $00
  ldx $C846,y
  lda $C84A,y
  and $7974
  lsr a
  cpy #$00
  beq @once
  lsr a
@once:
  tay
  lda $00
  clc
  adc $C836,y
  sta $00
  lda #$0010
  sta $0E
  jsr CODE_01C9CF
  sep #$20
  rts

.segment "SC8B3"
; $01:C8B3: the bank-$5F offsets of the eight flash frames; $01:C8C3: reloads.
.word $C600, $C620, $C640, $C660, $C680, $C6A0, $C6C0, $C6E0
.word $0040, $0003, $0100, $0081
.a8
.i8
;@ body CODE_01C8CB M1X1
CODE_01C8CB:
  rep #$20
  lda $0B77
  cmp #$0080
  bcs @count
  lsr a
  lsr a
  and #$000E
  tax
  lda $C8B3,x
  sta $00
  lda #$000E
  sta $0E
  ldx #$92
  jsr CODE_01C9CF
@count:
  dec $0B77
  bpl @tick
  jsl $128875
  adc $30
  and #$0003
  asl a
  tax
  lda $C8C3,x
  sta $0B77
@tick:
  sep #$20
  jsr CODE_01C5C1
  rts
.assert * - CODE_01C8CB <= $0047, error, "CODE_01C8CB runs into CODE_01C912"
.segment "SC912"
.a8
.i8
;@ body CODE_01C912 M1X1
CODE_01C912:
  rep #$20
  lda $0B79
  cmp #$0520
  bcs @done
  sbc #$031F
  bcc @count
  lsr a
  lsr a
  and #$FFF8
  clc
  adc $00
  sta $00
  lda #$0008
  sta $0E
  ldx #$00
  jsr CODE_01C9CF
  lda #$1304
  sta $0967
  lda $096C
  ora #$0004
  sta $096C
@count:
  sed
  lda $0B79
  clc
  adc #$0001
  sta $0B79
  cld
@done:
  sep #$20
  rts

.segment "SC9CF"
.a16
.i8
;@ body CODE_01C9CF M0X1
CODE_01C9CF:
  lda #$005F
  sta $02
  phb
  ldy #$70
  phy
  plb
  ldy #$00
@copy:
  lda [$00],y
  sta $2D6C,x
  sta $2000,x
  inx
  inx
  iny
  iny
  cpy $0E
  bcc @copy
  plb
  rts

.segment "SCAC6"
; $01:CAC6: the eight colour words of colour $1E.
.word $1111, $2222, $3333, $4444, $5555, $6666, $7777, $0808
.a8
.i8
;@ body CODE_01CAD6 M1X1
CODE_01CAD6:
  rep #$20
  lda $30
  and #$0038
  lsr a
  lsr a
  tax
  lda $CAC6,x
  sta f:$70203C
  sep #$20
  rts

; ==== Scene transition steps ====
.segment "SE1F9"
.a8
.i8
;@ body CODE_01E1F9 M1X1
CODE_01E1F9:
  phb
  lda #$7E
  pha
  plb
  rep #$30
  ldx $4000
  lda $43
  clc
  adc #$0068
  asl a
  and #$03E0
  ora #$3400
  sta $00
  lda $41
  clc
  adc #$00B8
  lsr a
  lsr a
  lsr a
  lsr a
  and #$001F
  clc
  adc $00
  sta $4002,x
  lda #$0001
  sta $4004,x
  lda f:$704073
  cmp #$000F
  beq @lit
  cmp #$0051
  beq @lit
  cmp #$00FF
  beq @lit
  lda f:$70406E
  cmp #$0002
  bcs @lit
  lda $30
  and #$0010
  bne @lit
  lda #$2DC5
  bra @tile
@lit:
  lda #$ADC1
@tile:
  sta $4006,x
  lda #$FFFF
  sta $4008,x
  txa
  clc
  adc #$0006
  sta $4000
  sep #$30
  plb
  rts

.assert * - CODE_01E1F9 <= $00AE, error, "CODE_01E1F9 runs into bank_01_E2A7"
.segment "SE2A7"
;@ body bank_01_E2A7 M1X1
bank_01_E2A7:
  rep #$30
  lda $0146
  cmp #$0009
  beq @kept
  lda f:$702000
  sta $0948
  lda #$0000
  sta f:$702000
@kept:
  ldx #$0000
  lda #$FF00
@fill:
  sta f:$703A02,x
  inx
  inx
  inx
  inx
  cpx #$0348
  bcc @fill
  sep #$30
  inc $0B57
  inc $0B57
  stz $0D1F
  rts

.segment "SE2E0"
; $01:E2E0, $E2E4, $E2E8, $E2EC: the two variants' $0969, band start, end and pair.
.word $1234, $4321
.word $0100, $0200
.word $0180, $0300
.word $5A21, $33CC
.a8
.i8
;@ body CODE_01E2F0 M1X1
CODE_01E2F0:
  inc $0D1F
  lda $0D1F
  cmp #$0A
  bcc @call
  inc $0B57
  inc $0B57
  rep #$20
  stz $0D1F
  ldx $0B4E
  lda $E2E0,x
  sta $0969
  lda $E2E4,x
  sta $0D23
  lda $E2E8,x
  sta $0D25
  lda $E2EC,x
  sta $0D21
  sep #$20
  lda #$33
  sta $0964
  sta $0965
  sta $0966
  lda #$22
  sta $096B
  lda #$20
  sta $094A
@none:
  rts
@call:
.repeat 4, k
  dec a
  .if k = 3
  bne @none
  .else
  bne :+
  .endif
  jsl $00BE39
  .byte $10 + k, $21, $32, $43, $54, $65, $76, $87
  rts
  .if k < 3
:
  .endif
.endrepeat

.segment "SE3A7"
; $01:E3A7: band step of each variant; $01:E3AB, $E3AD: the pair's steps.
.word $0010, $FFF0
.byte $03, $05, $F0, $11
.a8
.i8
;@ body CODE_01E3AF M1X1
CODE_01E3AF:
  rep #$30
  lda $0B4E
  and #$0002
  tay
  ldx #$0000
  lda #$00FF
@before:
  cpx $0D23
  bcs @band
  sta f:$703A02,x
  inx
  inx
  inx
  inx
  bra @before
@band:
  lda $0D21
@inside:
  cpx $0D25
  bcs @after
  sta f:$703A02,x
  inx
  inx
  inx
  inx
  bra @inside
@after:
  lda #$00FF
@rest:
  cpx #$0348
  bcs @move
  sta f:$703A02,x
  inx
  inx
  inx
  inx
  bra @rest
@move:
  lda $0D23
  clc
  adc $E3A7,y
  sta $0D23
  lda $0D25
  sec
  sbc $E3A7,y
  sta $0D25
  sep #$30
  lda $0D21
  clc
  adc $E3AB,y
  sta $0D21
  lda $0D22
  sec
  sbc $E3AB,y
  sta $0D22
  jsl $00BE39
  .byte $A1, $B2, $C3, $D4, $E5, $F6, $07, $18
  lda $094A
  ora #$20
  sta $094A
  rts

.segment "SE442"
.a8
.i8
;@ body bank_01_E442 M1X1
bank_01_E442:
  rep #$30
  ldx #$0000
  lda #$00FF
@fill:
  sta f:$703A02,x
  inx
  inx
  inx
  inx
  cpx #$0348
  bcc @fill
  sep #$30
  jsl $00BE39
  .byte $99, $88, $77, $66, $55, $44, $33, $22
  lda #$09
  sta $095E
  lda #$69
  sta $095F
  lda #$34
  sta $0961
  lda #$02
  sta $011C
  lda #$20
  sta $096C
  rep #$20
  stz $0D2D
  stz $0D2B
  stz $61CA
  lda #$0277
  sta $0962
  stz $39
  stz $3B
  stz $41
  stz $43
  sep #$20
  inc $0B57
  inc $0B57
  rts
.assert * - bank_01_E442 = $005E, error, "bank_01_E4A0 misplaced"
;@ body bank_01_E4A0 M1X1
bank_01_E4A0:
  jsr CODE_01E3AF
  rep #$20
  lda $0D23
  bpl @on
  inc $0B57
  inc $0B57
  stz $0392
  stz $0B5F
  stz $0B61
  stz $0B63
  stz $0381
  stz $0969
  stz $0964
  stz $0965
  sep #$20
  lda #$30
  sta $038B
@on:
  sep #$20
  lda #$20
  sta $094A
  rts

.segment "SCE5B"
; $01:CE5B: the pause counter's two steps.
.byte $01, $FF
.a8
.i8
;@ body pause_next_state M1X1
pause_next_state:
  phy
  php
  sep #$20
  ldy $0B10
  lda $0B0F
  clc
  adc $CE5B,y
  sta $0B0F
  bne @done
  lda $0398
  beq @done
  lda #$27
  jsl $0085D2
  lda #$40
  sta $039C
@done:
  plp
  ply
  rts

.segment "SD2E0"
.a8
.i8
;@ body pause_write_item_cursor M1X1
pause_write_item_cursor:
  phb
  phk
  plb
  stz $0CF6
  stz $0CF7
  sep #$20
  ldy #$00
  ldx #$00
@pack:
  lda $0357,x
  and #$0F
  beq @next
  sta $0357,y
  iny
@next:
  inx
  cpx #$1B
  bcc @pack
  tyx
  bra @more
@clear:
  stz $0357,x
  inx
@more:
  cpx #$1B
  bcc @clear
  lda $0357
  beq @out
  lda $0CF4
  bne @window
  stz $0CF5
  inc $0CF4
@window:
  ldx $0CF5
  lda $0357,x
  sta $0CF6
  lda $0358,x
  sta $0CF7
  lda $0359,x
  sta $0CF8
  rep #$20
  jsr pause_animate_item_box
@out:
  rep #$20
  plb
  rts

; ==== Item menu display ====
.segment "SD490"
.a16
.i8
;@ body pause_draw_item_boxes M0X1
pause_draw_item_boxes:
  lda #$1DAC
  sta $B5C7
  lda #$1DAD
  sta $B5C9
  sta $B5CF
  sta $B5D5
  lda #$5DAD
  sta $B5CB
  sta $B5D1
  sta $B5D7
  lda #$1DAE
  sta $B5CD
  sta $B5D3
  lda #$5DAC
  sta $B5D9
  ldx #$40
@middle:
  lda #$1D9C
  sta $B607,x
  lda #$117F
  sta $B609,x
  sta $B60B,x
  sta $B60F,x
  sta $B611,x
  sta $B615,x
  sta $B617,x
  lda #$1D9E
  sta $B60D,x
  sta $B613,x
  lda #$5D9C
  sta $B619,x
  cpx #$40
  ldx #$00
  bcs @middle
  lda #$9DAC
  sta $B687
  lda #$9DAD
  sta $B689
  sta $B68F
  sta $B695
  lda #$DDAD
  sta $B68B
  sta $B691
  sta $B697
  lda #$9DAE
  sta $B68D
  sta $B693
  lda #$DDAC
  sta $B699
  rts
.assert * - pause_draw_item_boxes <= $00A3, error, "pause_draw_item_boxes runs into $01:D533"

.segment "SDCC6"
.a8
.i8
;@ body CODE_01DCC6 M1X1
CODE_01DCC6:
  ldx #$00
  ldy $0CF5
@copy:
  lda $0357,y
  sta $0CF6,x
  iny
  inx
  cpx #$03
  bcc @copy
  rts
; $01:DCD8, $01:DCDC: the left and the right arrow, off and on.
.assert * - CODE_01DCC6 = $0012, error, "arrow tables misplaced"
.word $2C10, $2C11, $6C10, $6C11
.a8
.i8
;@ body pause_draw_arrows M1X1
pause_draw_arrows:
  ldx #$00
  lda $0CF5
  beq @left
  ldx #$02
@left:
  rep #$20
  lda $DCD8,x
  sta f:$7EB605
  ora #$8000
  sta f:$7EB645
  sep #$20
  ldx #$00
  lda $0CF5
  clc
  adc #$03
  cmp #$1B
  bcs @right
  tay
  lda $0357,y
  beq @right
  ldx #$02
@right:
  rep #$20
  lda $DCDC,x
  sta f:$7EB61B
  ora #$8000
  sta f:$7EB65B
  sep #$20
  rts
.assert * - pause_draw_arrows <= $00A0, error, "pause_draw_arrows runs into its box tables"
.segment "SDD80"
; $01:DD80: the picture of the selected box for each cursor; $01:DD87: its column offset.
box_pictures:
.word $F100, $F120, $F140, $F160
.assert * - box_pictures = 8, error, "box tables misplaced"
.byte $06, $0C, $12
.a8
.i8
;@ body CODE_01DD8B M1X1
CODE_01DD8B:
  rep #$20
  phb
  ldx #$7E
  phx
  plb
  jsr pause_draw_item_boxes
  plb
  jsr pause_animate_item_box
  rep #$10
  lda #$007E
  sta $01
  lda #$0100
  ldx #$B59F
  ldy #$36E0
  jsl $00BEA6
  sep #$30
  rts
.assert * - CODE_01DD8B = $0025, error, "pause_animate_item_box misplaced"
.a16
.i8
;@ body pause_animate_item_box M0X1
pause_animate_item_box:
  lda $0CF4
  and #$00FF
  tax
  asl a
  tay
  lda $DD87,x
  tax
  lda $DD80,y
  sta $00
  clc
  adc #$0008
  sta $02
  clc
  adc #$0008
  sta $04
  clc
  adc #$0008
  sta $06
  ldy #$00
@row:
  lda ($00),y
  sta f:$7EB5C7,x
  lda ($02),y
  sta f:$7EB607,x
  lda ($04),y
  sta f:$7EB647,x
  lda ($06),y
  sta f:$7EB687,x
  inx
  inx
  iny
  iny
  cpy #$08
  bcc @row
  rts
.assert * - pause_animate_item_box <= $0048, error, "pause_animate_item_box runs into the icon table"

.segment "SDDF8"
; $01:DDF8: the icon of items 1-9.
.repeat 9, i
  .word $3040 + i * $0202
.endrepeat
.a8
.i8
;@ body CODE_01DE0A M1X1
CODE_01DE0A:
  rep #$20
  lda #$BFA8
  sta $00
  ldx #$00
  ldy #$00
@icon:
  lda $0CF6,x
  and #$00FF
  beq @size
  asl a
  phx
  tax
  lda $DDF6,x
  tyx
  sta f:$006A82,x
  lda $00
  sta f:$006A80,x
  clc
  adc #$0018
  sta $00
  plx
  iny
  iny
  iny
  iny
  inx
  cpx #$03
  bcc @icon
@size:
  lda #$AAAA
  sta f:$006C08
  sep #$20
  rts

; $01:F000: the item routine table of this image (index 2 x item), then
; the selected boxes' pictures at $01:F100.
.segment "TF000"
.word $DAC3, $DAE6, $DAEB, $DB00, $DB0E, $DB25, $DB5C, $DB79
.word $DB7E, $DAC3, $DAE6, $DAEB, $DB00, $DB0E, $DB25, $DB5C
.word $DB79, $DB7E, $DAC3, $DAE6, $DAEB, $DB00, $DB0E, $DB25
.word $DB5C, $DB79, $DB7E, $DAC3, $DAE6, $DAEB, $DB00, $DB0E
.word $DB25, $DB5C, $DB79, $DB7E, $DAC3, $DAE6, $DAEB, $DB00
.word $DB0E, $DB25, $DB5C, $DB79, $DB7E, $DAC3, $DAE6, $DAEB
.word $DB00, $DB0E, $DB25, $DB5C, $DB79, $DB7E, $DAC3, $DAE6
.word $DAEB, $DB00, $DB0E, $DB25, $DB5C, $DB79, $DB7E, $DAC3
.word $DAE6, $DAEB, $DB00, $DB0E, $DB25, $DB5C, $DB79, $DB7E
.word $DAC3, $DAE6, $DAEB, $DB00, $DB0E, $DB25, $DB5C, $DB79
.word $DB7E, $DAC3, $DAE6, $DAEB, $DB00, $DB0E, $DB25, $DB5C
.word $DB79, $DB7E, $DAC3, $DAE6, $DAEB, $DB00, $DB0E, $DB25
.word $DB5C, $DB79, $DB7E, $DAC3, $DAE6, $DAEB, $DB00, $DB0E
.word $DB25, $DB5C, $DB79, $DB7E, $DAC3, $DAE6, $DAEB, $DB00
.word $DB0E, $DB25, $DB5C, $DB79, $DB7E, $DAC3, $DAE6, $DAEB
.word $DB00, $DB0E, $DB25, $DB5C, $DB79, $DB7E, $DAC3, $DAE6
.repeat 64, i
  .word $1400 + i * 3
.endrepeat

; ---- entries between the menu routines that the interpreter runs ----
;@ row 01D035
;@ row 01D0DE
;@ row 01D17A
;@ row 01D203
;@ row 01D275
;@ row 01D35B
;@ row 01D533
;@ row 01D5B3
;@ row 01D6B1
;@ row 01D795
;@ row 01D7B5
;@ row 01D7CD
;@ row 01D7E2
;@ row 01D81D
;@ row 01D86D
;@ row 01D8C6
;@ row 01DE54
;@ row 01DE5A

; ---- the 16-bit-accumulator routines ahead of the scene steps, interpreted ----
;@ row 01E0DE
;@ row 01E136
