; Bank-04 routines at their ROM addresses in a Super FX LoROM image, for the
; native-against-interpreter comparison of the translated bodies. The
; routines they call in other banks and the bank-04 routines without a body
; are small stand-ins of ours here.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK04 CORE", $20, $14, $08, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- stand-ins ----
; spawn_ambient_sprite: hands out the ambient slots from $3C down
; (the next offset in $0F50).
.segment "S8B21"
.a16
.i8
  lda $0F50
  sec
  sbc #$0004
  and #$003C
  sta $0F50
  tay
  rtl
; CODE_00BE39: takes the 8 request bytes behind its call (the request
; index $096D advances by 8) and returns behind them.
.segment "SBE39"
.a8
.i16
  rep #$20
  lda $01,s
  clc
  adc #$0008
  sta $01,s
  lda $096D
  clc
  adc #$0008
  sta $096D
  sep #$20
  rtl
; CODE_039D68: puts sprite X back into the running state and counts its
; calls.
.segment "S9D68"
.a16
.i8
  lda #$0010
  sta $6F00,x
  inc $0F34
  rtl
; player_hit_sprite: counts its calls.
.segment "SA858"
.a8
.i8
  inc $0F30
  rtl

; ==== Sprite property, ID and contact routines ====
.segment "S8066"
.a16
.i8
;@ body CODE_048066 M0X1
CODE_048066:
  lda $6FA0,x
  and #$F9FF
  ora #$0220
  sta $6FA0,x
  lda $6FA2,x
  ora #$0001
  sta $6FA2,x
  lda $7040,x
  ora #$0004
  sta $7040,x
  lda #$0005
  sta $74A2,x
  lda $7042,x
  and #$FFCF
  ora #$0020
  sta $7042,x
  lda #$0040
  sta $7542,x
  rtl

.segment "S8BDB"
.a8
.i8
;@ body CODE_048BDB M1X1
CODE_048BDB:
  jsr $8BDF
  rtl
; $04:8BDF (no body): a stand-in that leaves a mark and a value in A.
  lda #$5A
  sta $0F32
  rts

.segment "S906C"
.a16
.i8
;@ body CODE_04906C M0X1
CODE_04906C:
  lda $7360,x
  cmp #$001E
  beq @done
  cmp #$0133
  beq @done
  cmp #$012A
  beq @done
  cmp #$009B
  beq @done
  cmp #$0074
@done:
  rtl

; ==== Scene request and palette set-up ====
.segment "SA50E"
.a8
.i8
;@ body CODE_04A50E M1X1
CODE_04A50E:
  rep #$10
  jsl $00BE39
; The request (synthetic bytes; the ROM's own are read at run time).
  .byte $01, $02, $03, $04, $05, $06, $07, $08
  sep #$30
  lda #$10
  sta $0967
  lda #$07
  sta $0968
  lda #$02
  sta $096B
  lda #$20
  sta $096C
  lda #$18
  sta $094A
  rep #$20
  lda #$14E9
  sta f:$702002
  sta f:$702D6E
  sta f:$702010
  sta f:$702D7C
  lda #$3216
  sta f:$702004
  sta f:$702D70
  sta f:$702012
  sta f:$702D7E
  lda #$0000
  sta f:$702006
  sta f:$702D72
  sta f:$702014
  sta f:$702D80
  rtl

.segment "SAC9C"
.a16
.i16
;@ body player_death_spike M0X0
player_death_spike:
  lda #$000E
  jsl player_death
  stz $60C6
  lda #$003A
  sta $60F8
  lda #$0022
  sta $61D2
  stz $61F4
  stz $61AE
  rtl

.segment "SB81F"
.a8
.i8
;@ body CODE_04B81F M1X1
CODE_04B81F:
  ldy $7D36,x
  bpl @done
  ldy $1066
  bne @done
  jsl $03A858
@done:
  rts

; $04:C507: the RTS that CODE_04C530 branches to (the end of the routine
; before it).
.segment "SC507"
rts_04C507:
  rts
.res $C530 - $C508, $00
;@ body CODE_04C530 M1X1
CODE_04C530:
  lda $75E0,x
  sec
  bra rts_04C507

; ==== Sprite routines ====
.segment "SC7F4"
.a8
.i8
;@ body CODE_04C7F4 M1X1
CODE_04C7F4:
  sep #$20
  lda $19,x
  bpl @magnitude
  eor #$FF
  inc a
@magnitude:
  sta $7A37,x
  stz $7A38,x
  lda #$00
  ldy $19,x
  bpl @sign
  lda #$FF
@sign:
  sta $7A39,x
  rep #$20
  ldy $77,x
  bne @done
  lda $7360,x
  cmp #$0064
  beq @done
  cmp #$015E
  beq @done
  lda $7A37,x
  ldy $7A39,x
  bne @speed
  eor #$FFFF
  inc a
@speed:
  sta $7220,x
@done:
  rts

.segment "SCF1A"
.a8
.i8
;@ body CODE_04CF1A M1X1
CODE_04CF1A:
  lda #$00
  rts

.segment "SD4E7"
;@ body CODE_04D4E7 M1X1
CODE_04D4E7:
  lda #$00
  rts

; ==== Player timers and state-block initialisers ====
.segment "SDE5F"
.a16
.i16
;@ body player_dec_timers M0X0
player_dec_timers:
  ldx #$0028
@low:
  lda $0CC6,x
  beq @low_idle
  dec $0CC6,x
@low_idle:
  dex
  dex
  bpl @low
  ldx #$0026
@player:
  lda $61D0,x
  beq @player_idle
  dec $61D0,x
@player_idle:
  dex
  dex
  bpl @player
  rts

.segment "SEF27"
;@ body CODE_04EF27 M0X0 M1X1
CODE_04EF27:
  php
  rep #$30
  phx
  stz $60D4
  stz $60DE
  stz $61D0
  stz $60C2
  stz $60F8
  ldx #$002E
@clear:
  stz $617E,x
  dex
  dex
  bpl @clear
  plx
  plp
  rtl

.segment "SEF55"
.a16
.i16
;@ body bank_04_EF55 M0X0
bank_04_EF55:
  rts

.segment "SEF5C"
;@ body CODE_04EF5C M0X0
CODE_04EF5C:
  stz $617E
  stz $6180
  stz $6182
  stz $6184
  stz $6186
  stz $6188
  stz $6112
  stz $618A
  lda #$0100
  sta $618C
  stz $618E
  stz $6190
  stz $60FC
  stz $6192
  stz $6194
  stz $6196
  stz $619E
  stz $61A0
  stz $61A2
  stz $61A4
  stz $61A6
  stz $61A8
  stz $61AA
  stz $61AC
  stz $61E4
  rts

.segment "SEFB2"
;@ body bank_04_EFB2 M0X0
bank_04_EFB2:
  stz $617E
  stz $6182
  stz $6184
  stz $61F6
  rts
;@ body bank_04_EFBF M0X0
bank_04_EFBF:
  stz $617E
  rts
;@ body bank_04_EFC3 M0X0
bank_04_EFC3:
  stz $617E
  stz $6182
  stz $6184
  stz $6180
  stz $618A
  rts
;@ body bank_04_EFD3 M0X0
bank_04_EFD3:
  lda $60C4
  beq @phase
  lda #$8000
@phase:
  sta $617E
  stz $6180
  stz $618A
  stz $6184
  stz $6186
  lda #$0100
  sta $6182
  rts

; ==== Automatic input for the player control ====
.segment "SE10B"
.a16
.i16
;@ body bank_04_E10B M0X0
bank_04_E10B:
  lda $61B2
  bpl @seq1
  jmp @seq2
@seq1:
  lda $60C0
  ora $61D4
  bne @idle
  lda $617E
  cmp #$0002
  bcc @jump
  lda #$0080
  sta $61F6
  lda $60B4
  cmp #$FF00
  bpl @left
  lda #$FF00
  sta $60B4
@left:
  lda #$0200
  bra @forward
@jump:
  inc $617E
  lda #$FA00
  sta $60AA
  lda #$0006
  sta $60C0
@idle:
  lda #$0000
@forward:
  sta $6070
  stz $6072
  jmp $F6A2

@seq2:
  lda $0D27
  cmp #$0008
  bcs @walk
  lda $61F6
  cmp #$0001
  bne @idle2
  inc $0D27
  bra @idle2
@walk:
  stz $0C1E
  lda $60B0
  cmp #$00A0
  bpl @right_half
  lda $617E
  ora $60C0
  ora $61D4
  beq @push
  lda $608C
  cmp #$01D0
  bmi @push
  jmp @reached
@push:
  lda $60B4
  cmp #$0100
  bmi @right
  lda #$0100
  sta $60B4
@right:
  lda #$0100
  bra @forward2
@right_half:
  cmp #$0120
  bmi @on_screen
  lda #$000B
  sta $0118
  sta $021A
  rts
@idle2:
  lda #$0000
@forward2:
  sta $6070
  stz $6072
  jmp $F6A2
@on_screen:
  lda $617E
  cmp #$FFFE
  bne @idle2
  lda $60C0
  ora $61D4
  beq @ground
  lda $60B0
  cmp #$00C0
  bpl @air_push
  lda #$0040
  sta $61F6
  bra @idle2
@air_push:
  lda $6084
  ora #$0100
  bra @forward2
@ground:
  lda $60B0
  cmp #$00C0
  bmi @near
  lda #$FB00
  sta $60AA
  lda #$0006
  sta $60C0
  bra @idle2
@near:
  lda $61F6
  beq @right
  cmp #$0001
  bne @idle2
  lda $60C4
  beq @idle2
  stz $60C4
  lda #$0060
  sta $61F6
  bra @idle2
@reached:
  lda $60B4
  beq @no_speed
  lda #$0040
  sta $61F6
@no_speed:
  lda #$0002
  sta $60C4
  lda $61F6
  bne @idle3
  lda $60C0
  ora $61D4
  bne @idle3
  dec $617E
  lda #$FA00
  sta $60AA
  lda #$0006
  sta $60C0
@idle3:
  lda #$0000
  sta $6070
  stz $6072
  jmp $F6A2

.segment "SE661"
.a16
.i8
;@ body CODE_04E661 M0X1
CODE_04E661:
  lda $7042
  and #$00CF
  ora $6126
  sta $7042
  ldx $7DF6
  beq @done
@egg:
  ldy $7DF6,x
  lda $7042,y
  and #$00CF
  ora $6126
  sta $7042,y
  dex
  dex
  bne @egg
@done:
  rts

.segment "SE751"
.a8
.i8
;@ body CODE_04E751 M1X1
CODE_04E751:
  ldx $611A
  dex
  txy
  bmi @chosen
  ldx #$04
  ldy #$05
@chosen:
  stx $74A2
  tya
  ldx $7DF6
  beq @done
@egg:
  ldy $7DF6,x
  sta $74A2,y
  dex
  dex
  bne @egg
@done:
  rts

.a16
.i16
.segment "SE770"
;@ body bank_04_E770 M0X0
bank_04_E770:
  stz $617A
  stz $617C
  lda $60C0
  bne bank_04_E782
  stz $60AC
  stz $61B0
  rts
;@ body bank_04_E782 M0X0
bank_04_E782:
  lda $617A
  sta $6070
  lda $617C
  sta $6072
  jmp $F6A2

; ==== Section transition, level checks and small player routines ====
.segment "SF04F"
.a8
.i8
;@ body cross_section_transition M0X0 M1X1 handover=F05A
cross_section_transition:
  lda $7FEA
  beq @done
  asl a
  asl a
  ora $7FEC
  tax
; $04:F05A: where the ROM serves the request; a stand-in of ours that
; records the index.
  stx $0F44
@done:
  rts

; $04:F6A2 (player_control_gsu, no body): a stand-in that records the input
; words it was handed.
.segment "SF6A2"
  lda $6070
  sta $0F40
  lda $6072
  sta $0F42
  rts

; ==== Player death ====
.segment "SF6CA"
.a16
.i16
;@ body player_death_scene M0X0
player_death_scene:
  jsl player_death
;@ body CODE_04F6CE M0X0
CODE_04F6CE:
  lda #$0011
  sta $0118
  sta $61B0
  stz $0B4C
  sep #$20
  stz $0D21
  rep #$20
  rtl
;@ body player_death M0X0
player_death:
  sta $60AC
  sta $61B0
  stz $61D6
  lda #$0007
  sta a:$004D
; $04:F6F1: a life taken and the death counted.
  lda $021A
  cmp #$000B
  beq @done
  dec $0379
  lda $037D
  cmp #$03E7
  bcs @done
  inc $037D
@done:
  rtl

;  ==== Release of the carried sprite ====
; At 8-bit A the mask $6000 reads as AND #$00 followed by an RTS, so only
; the game's width has a body.
.segment "SF74A"
.a16
.i8
;@ body CODE_04F74A M0X1
CODE_04F74A:
  stz $60DE
;@ body CODE_04F74D M0X1
CODE_04F74D:
  stz $60D4
  phx
  ldx $6162
  beq @nothing
  lda $6152
  ora $6154
  beq @no_handback
  dex
  bne @give_back
  lda $0B57
  bne @drop
@give_back:
  jsl $039D68
  lda $6FA2,x
  and #$6000
  cmp #$6000
  bne @drop
  lda $7542,x
  bne @drop
  jsl CODE_048066
@drop:
  stz $6162
  stz $6168
  stz $616A
  bra @clear_first
@no_handback:
  lda $6168
  beq @drop
  lda $616A
  beq @done
  stz $616C
  bra @clear_first
@nothing:
  ldx $6168
  bne @clear_rest
@clear_first:
  stz $6150
@clear_rest:
  stz $6152
  stz $6154
  stz $615E
  stz $6160
@done:
  plx
  rtl

; The step durations and animation frames of the spike sequence
; (synthetic), then the step.
.segment "SF7AE"
.repeat 29, i
  .word $0010 + i
.endrepeat
.repeat 12, i
  .word $0100 + i
.endrepeat
.a16
.i16
;@ body bank_04_F800 M0X0
bank_04_F800:
  sep #$10
  jsl $04F74A
  rep #$10
  ldx $60F8
  lda $61D2
  bne @frame
  dex
  dex
  bmi @over
  stx $60F8
  lda $F7AE,x
  cpx #$003A
  bcc @duration
  lda #$0001
@duration:
  sta $61D2
@frame:
  cpx #$000C
  bcc @set
  txa
@wrap:
  sec
  sbc #$000C
  bcs @wrap
  clc
  adc #$0018
  tax
@set:
  lda $F7E8,x
  sta $60BE
  rts
@over:
  jsl CODE_04F6CE
  inc $61AE
  rts

.segment "SF846"
.a16
.i16
;@ body bank_04_F846 M0X0
bank_04_F846:
  stz $611A
;@ body bank_04_F849 M0X0
bank_04_F849:
  rts

; ==== Four-piece ambient-sprite burst ====
; The pieces' x and y offsets, x and y speeds, property bits and last words
; (synthetic), then the burst.
.segment "SF85E"
.repeat 24, i
  .word ($FFF0 + i * $0B) & $FFFF
.endrepeat
.a16
.i8
;@ body CODE_04F88E M0X1
CODE_04F88E:
  ldx #$06
@piece:
  lda #$01BD
  jsl $008B21
  lda a:$0000
  clc
  adc f:$04F85E,x
  sta $70A2,y
  lda a:$0002
  clc
  adc f:$04F866,x
  sta $7142,y
  lda f:$04F86E,x
  sta $71E0,y
  lda f:$04F876,x
  sta $71E2,y
  lda a:$0004
  ora f:$04F87E,x
  sta $7002,y
  lda f:$04F886,x
  sta $7782,y
  dex
  dex
  bpl @piece
  rtl

; The two levels of the check (synthetic).
.segment "SFA31"
  .byte $12, $34
.a8
.i8
;@ body check_if_ski_translevel M1X1
check_if_ski_translevel:
  lda $0136
  cmp #$04
  bne @done
  ldx $0150
  cpx #$03
  bne @done
  ldx #$01
  lda $021A
@level:
  cmp $FA31,x
  beq @done
  dex
  bpl @level
@done:
  rts

; The palettes' start offsets (synthetic), then the loader.
.segment "SFB23"
.repeat 15, i
  .word $001C + i * $22
.endrepeat
;@ body CODE_04FB41 M0X0 M1X1
CODE_04FB41:
  php
  rep #$30
  pha
  phx
  phy
  phb
  ldx $6116
  pea $7020
  plb
  plb
  lda f:$04FB23,x
  tax
  ldy #$001C
@colour:
  lda f:$5FA000,x
  sta $21A2,y
  sta $2F0E,y
  dex
  dex
  dey
  dey
  bpl @colour
  plb
  ply
  plx
  pla
  plp
  rtl

.segment "SFF06"
.a16
.i8
;@ body CODE_04FF06 M0X1
CODE_04FF06:
  lda #$00F8
  sec
  sbc $60B0
  sta $6098
  lda #$00F0
  sec
  sbc $60B2
  sta $60A0
  rts

; $5F:A000 (colours, synthetic), seen here through the image's mirror.
.segment "T7A000"
.repeat $400, i
  .byte (i * 41 + 3) & $FF
.endrepeat

; ---- rows the interpreter runs ----
;@ row 048072
;@ row 048131
;@ row 0481A1
;@ row 04849E
;@ row 0485C9
;@ row 0485E5
;@ row 048A00
;@ row 048A18
;@ row 048AAC
;@ row 048ACB
;@ row 048B20
;@ row 048B73
;@ row 048B8D
;@ row 048BDF
;@ row 048C80
;@ row 048D13 entry=CODE_048D13
;@ row 048D5F
;@ row 048E90
;@ row 048EBB
;@ row 04909B
;@ row 0490AF
;@ row 049306 entry=CODE_049306
;@ row 049351
;@ row 049401 entry=CODE_049401
;@ row 04942A
;@ row 0494EB entry=CODE_0494EB
;@ row 0495DD
;@ row 0496A6
;@ row 04970A
;@ row 049943
;@ row 049AA4
;@ row 049B42
;@ row 049DFC
;@ row 04A085
;@ row 04A280
;@ row 04A2E6
;@ row 04A300
;@ row 04A6AE
;@ row 04A725
;@ row 04A78E
;@ row 04A9FD entry=CODE_04A9FD
;@ row 04AAA2 entry=CODE_04AAA2
;@ row 04AABE
;@ row 04AB6F
;@ row 04ABC6
;@ row 04ABED
;@ row 04AC61
;@ row 04AE9D entry=CODE_04AE9D
;@ row 04AEA2 entry=CODE_04AEA2
;@ row 04AEDF
;@ row 04AF4D
;@ row 04B169 entry=CODE_04B169
;@ row 04B191
;@ row 04B2B3 entry=CODE_04B2B3
;@ row 04B541
;@ row 04B5A2
;@ row 04B601 entry=CODE_04B601
;@ row 04B645
;@ row 04B6D4
;@ row 04B712
;@ row 04B7CC
;@ row 04B808
;@ row 04B82E
;@ row 04B8E4
;@ row 04B905
;@ row 04B9C5
;@ row 04BA0B
;@ row 04C332 entry=CODE_04C332
;@ row 04C433
;@ row 04C4C7
;@ row 04C574
;@ row 04C66A entry=CODE_04C66A
;@ row 04C6B3
;@ row 04C776
;@ row 04C833
;@ row 04C968
;@ row 04CA27 entry=CODE_04CA27
;@ row 04CA3A
;@ row 04CBFA
;@ row 04D1A0 entry=CODE_04D1A0
;@ row 04D1A2 entry=CODE_04D1A2
;@ row 04D1B6
;@ row 04D27E
;@ row 04D3DA
;@ row 04D5AD
;@ row 04D7EA
;@ row 04DB68
;@ row 04DC28
;@ row 04DCC4
;@ row 04DCF9
;@ row 04DD9E
;@ row 04DE7E
;@ row 04DF4A
;@ row 04DF7C
;@ row 04E03A
;@ row 04E0BC
;@ row 04E21F
;@ row 04E271
;@ row 04E296
;@ row 04E3C6
;@ row 04E413
;@ row 04E48F
;@ row 04E696
;@ row 04E79D
;@ row 04E8AC
;@ row 04E905
;@ row 04EDBD
;@ row 04EDF6
;@ row 04F1F6
;@ row 04F54B
;@ row 04F600
;@ row 04F64C
;@ row 04F6A2 entry=player_control_gsu
;@ row 04F6F1
;@ row 04F84A
;@ row 04F8F1
;@ row 04FA67
;@ row 04FD28
