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
