; The bank-02 sprite routines in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK02 SPRITES", $20, $14, $08, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- stand-ins of the routines called from here ----
; save_egg_inventory: copies the egg-list count word to $7E:5D98 (its mark).
.segment "SB2B7"
.a16
  lda $7DF6
  sta f:$7E5D98
  rtl
; The bank-02 subroutine at $02:BC06: marks its call in $0F40.
.segment "SBC06"
.a8
  lda #$5A
  sta a:$0F40
  rts

; despawn_sprite_free_slot: frees slot X.
.segment "SA32E"
.a16
.i8
  stz $6F00,x
  sec
  rtl
; spawn_sprite_init / spawn_sprite_active: the highest free slot of 23 down
; to 6 gets the ID in A and state $0002 / $0010; carry clear when none is free.
.segment "SA34C"
  pha
  lda #$0002
  jmp spawn_common
.segment "SA364"
  pha
  lda #$0010
  jmp spawn_common
; spawn_sprite: slot Y gets the ID in A; its state is left alone.
.segment "SA377"
  sta $7360,y
  sec
  rtl
.segment "SF000"
spawn_common:
  pha
  ldy #$5C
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
  pla
  clc
  rtl
@found:
  pla
  sta $6F00,y
  pla
  sta $7360,y
  sec
  rtl
; CODE_03BF87: a listed egg (link byte $79D8,X of 1-$7F) leaves the egg list:
; its link and kind words cleared, its entry removed (later ones move down),
; the byte count $7DF6 lowered by 2. X unchanged.
.segment "SBF87"
egg_leave:
  lda $79D8,x
  and #$00FF
  beq @out
  cmp #$0080
  bcs @out
  stz $79D8,x
  stz $7978,x
  stz $79D6,x
  stz $7A36,x
  stz $7A38,x
  sep #$20
  ldy #$00
@find:
  cpy $7DF6
  bcs @done
  txa
  cmp $7DF8,y
  beq @shift
  iny
  iny
  bra @find
@shift:
  lda $7DFA,y
  sta $7DF8,y
  lda $7DFB,y
  sta $7DF9,y
  iny
  iny
  cpy $7DF6
  bcc @shift
  dec $7DF6
  dec $7DF6
@done:
  rep #$20
@out:
  rtl
; spawn_ambient_sprite: the first free ambient entry from $3C down ($6EC0,Y =
; 0), else the one the rotating index $7E4A names after stepping it down by
; 4; its words zeroed, $6EC0,Y = 1, type A in $7320,Y; Y = the entry.
.segment "S8B21"
ambient_spawn:
  pha
  ldy #$3C
@scan:
  lda $6EC0,y
  beq @take
  dey
  dey
  dey
  dey
  bpl @scan
  lda $7E4A
  sec
  sbc #$0004
  bpl @keep
  lda #$003C
@keep:
  sta $7E4A
  tay
@take:
  lda #$0000
  sta $70A0,y
  sta $70A2,y
  sta $7140,y
  sta $7142,y
  sta $7E4C,y
  sta $7E4E,y
  sta $7782,y
  inc a
  sta $6EC0,y
  pla
  sta $7320,y
  rtl
; CODE_04F74D: the player lets go: $60D4 and the held slot $6162 cleared.
.segment "SF74D"
  stz $60D4
  stz $6162
  rtl
; CODE_04F88E: notes the point and property word it is given ($0000-$0005)
; at $0F50-$0F55; X changed.
.segment "SF88E"
  lda a:$0000
  sta $0F50
  lda a:$0002
  sta $0F52
  lda a:$0004
  sta $0F54
  ldx #$FF
  rtl
; CODE_048066: the property rewrite of the released sprite X.
.segment "S8066"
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
  and #$00CF
  ora #$0020
  sta $7042,x
  lda #$0040
  sta $7542,x
  rtl
; CODE_06C0BB: slot 0's step: $7978 cleared; step 9 becomes 11, and then X
; is loaded from $7972 (the defeated sprite's slot).
.segment "SC0BB"
slot0_step:
  stz $7978
  lda $79D6
  cmp #$0009
  bne @keep
  lda #$000B
  sta $79D6
  ldx $12
@keep:
  rtl

; ---- synthetic ROM tables: two word tables by world and variant ($0C:DACA,
; this image's $04:DACA) ----
.segment "TDACA"
.repeat 12, i
  .word $1000 + i * $0111
.endrepeat
.repeat 12, i
  .word $8000 + i * $0203
.endrepeat

; ==== Player reset and the spawns of sprites $0013 and $0014 ====
;@ body CODE_028922 M0X1
.include "player_reset.inc"

.segment "SE191"
.a16
.i8
;@ body CODE_02E191 M0X1
CODE_02E191:
  jsl $03A32E
  lda #$0014
  jml $03A34C

;@ body CODE_02E19C M0X1
CODE_02E19C:
  lda #$0200
  ldx #$00
  bra spawn_0013
  .res 3, $EA
;@ body CODE_02E1A6 M0X1
CODE_02E1A6:
  ldx #$01
spawn_0013:
  pha
  lda #$0013
  jsl $03A34C
  pla
  bcc @player
  sta $7A96,y
  lda $00
  clc
  adc #$0008
  sta $70E2,y
  lda $02
  clc
  adc #$0008
  sta $7182,y
  txa
  sta $7900,y
  ora $0218
  asl a
  tax
  lda f:$0CDACA,x
  sta $79D8,y
  lda f:$0CDAE2,x
  sta $7A36,y
@player:
  ldx $12
  lda #$0001
  sta $61AE
  jmp CODE_028922

; ==== Level exit request ====
.segment "SA4B5"
.a16
.i16
;@ body CODE_02A4B5 M0X0
CODE_02A4B5:
  lda $608D
  and #$000F
  asl a
  asl a
  sta a:$0000
  lda $6090
  and #$0F00
  lsr a
  lsr a
  ora a:$0000
.a16
.i8
;@ body CODE_02A4CB M0X1
CODE_02A4CB:
  sta $038E
  lda #$0022
  sta a:$0053
  lda #$0001
  sta $038C
  lda #$000B
  sta $0118
  jsl $01B2B7
  ldx $12
  rtl

; ==== Long-call entry of the subroutine at $02:BC06 ====
.segment "SBC22"
.a8
.i8
;@ body CODE_02BC22 M1X1
CODE_02BC22:
  jsr $BC06
  rtl

; ==== Ambient puffs, the item-sprite launch and the star transformation ====
; Ambient $01D4 at the sprite in slot X (and its variant with one more word).
.segment "S808C"
.a16
.i8
;@ body CODE_02808C M0X1
CODE_02808C:
  lda #$01D4
  jsl $008B21
  lda #$000B
  sta $7E4C,y
  lda #$0006
  sta $7782,y
  lda $70E2,x
  sta $70A2,y
  lda $7182,x
  sta $7142,y
  rtl
;@ body CODE_0280AC M0X1
CODE_0280AC:
  jsl CODE_02808C
  lda #$0001
  sta $7E4E,y
  rtl

; Every sprite in play (state $000E or above, or $0008 while the player holds
; nothing) whose property bits 13-14 are clear, or that is $00CD, $00CE or a
; $0026 with no contact type, goes to state $0006 with the caller's word
; beside it ($01A2 from the first entry).
.segment "S94B4"
;@ body transform_enemies_stars M0X1
transform_enemies_stars:
  lda #$01A2
;@ body bank_02_94B7 M0X1
bank_02_94B7:
  sta $0E
  ldy #$5C
@slot:
  lda $6F00,y
  cmp #$000E
  bcs @in_play
  cmp #$0008
  bne @next
  lda $6162
  bne @next
@in_play:
  lda $6FA2,y
  and #$6000
  beq @turn
  lda $7360,y
  cmp #$00CD
  beq @turn
  cmp #$00CE
  beq @turn
  cmp #$0026
  bne @next
  lda $7D38,y
  bne @next
@turn:
  cpy $61B6
  bne @keep
  stz $61B6
@keep:
  lda #$0006
  sta $6F00,y
  lda $0E
  sta $0B91,y
@next:
  dey
  dey
  dey
  dey
  bpl @slot
  rtl

; The item sprite just put into play in slot X: 32 pixels above the player,
; moving up, marked with the ambient puff.
.segment "S9AC6"
;@ body CODE_029AC6 M0X1
CODE_029AC6:
  lda $608C
  sta $70E2,x
  lda $6090
  sec
  sbc #$0020
  sta $7182,x
  lda #$FD00
  sta $7222,x
  stz $7542,x
  jmp CODE_0280AC

; Ambient $01CD at the sprite in slot X.
.segment "SA4F4"
;@ body CODE_02A4F4 M0X1
CODE_02A4F4:
  lda #$01CD
  jsl $008B21
  lda $70E2,x
  sta $70A2,y
  lda $7182,x
  sta $7142,y
  lda #$000B
  sta $7E4C,y
  sta $7E4E,y
  lda #$0004
  sta $7782,y
  rtl

; ==== Egg-list effects ====
; Every carried egg, last entry first, by its ID ($0022-$002B; IDs alias
; every $80, an index of $14 or more runs no handler), then the star
; transformation with the word $FFFF.
.segment "SA96D"
egg_handlers:
  .word $A9CB, $A981, $A981, $A981, $AA36, $AA20, $AA2A, $A981, $AA36, $AA36
;@ body bank_02_A981 M0X1
bank_02_A981:
  rts
;@ body CODE_02A982 M0X1
;@ table egg_handlers 10
CODE_02A982:
  lda #$00F0
  sta a:$004D
  inc $0B59
  inc $0B7B
  jsl $04F74D
  ldx $7DF6
@egg:
  dex
  dex
  bmi @done
  stx $0E
  ldy $7DF8,x
  lda $7360,y
  sec
  sbc #$0022
  asl a
  tax
  cpx #$14
  bcs @skip
  jsr (.loword(egg_handlers),x)
@skip:
  ldx $0E
  bra @egg
@done:
  ldx $12
  lda #$FFFF
  jml $0294B7
  .res ($A9CB - $A96D) - (* - egg_handlers), $00

; ID $0022: four ambient sprites around the egg, then the change to $0115.
;@ body bank_02_A9CB M0X1
bank_02_A9CB:
  tyx
  lda $70E2,x
  sta a:$0000
  lda $7182,x
  sta a:$0002
  lda $7042,x
  sta a:$0004
  phx
  jsl $04F88E
  plx
  lda #$0006
; The change: out of the egg list, set up afresh as $0115 (its state kept),
; $7042 XOR A, timers $0030, moving up.
egg_change:
  pha
  jsl $03BF87
  lda #$0115
  txy
  jsl $03A377
  pla
  eor $7042,x
  sta $7042,x
  lda #$0030
  sta $7A96,x
  sta $7A98,x
  sta $7AF6,x
  sta $79D8,x
  lda #$FE80
  sta $7222,x
  lda #$0008
  sta $7542,x
  lda $6FA2,x
  and #$FFE0
  sta $6FA2,x
  rts
; ID $0027: a puff, then the change.
;@ body bank_02_AA20 M0X1
bank_02_AA20:
  tyx
egg_puff:
  jsl CODE_02A4F4
  lda #$0000
  bra egg_change
; ID $0028: out of the list and thrown up.
;@ body bank_02_AA2A M0X1
bank_02_AA2A:
  tyx
  jsl $03BF87
  lda #$FB00
  sta $7222,x
  rts
; IDs $0026, $002A, $002B: up to three running $0115 sprites stacked 16
; pixels apart above the egg (fewer when slots run out), then the puff and
; the change of the egg itself.
;@ body bank_02_AA36 M0X1
bank_02_AA36:
  tyx
  lda $7182,x
  sta $00
  lda #$0003
  sta $02
@more:
  lda #$0115
  jsl $03A364
  bcc @self
  lda $70E2,x
  sta $70E2,y
  lda $00
  sec
  sbc #$0010
  sta $00
  sta $7182,y
  lda #$0030
  sta $7A96,y
  sta $7A98,y
  sta $7AF6,y
  sta $79D8,y
  lda #$FE80
  sta $7222,y
  lda #$0008
  sta $7542,y
  lda $6FA2,y
  and #$FFE0
  sta $6FA2,y
  dec $02
  bne @more
@self:
  bra egg_puff

; ==== Sprite defeat set-up ====
; The defeated sprite X: detached from the spawn list, its tables reset.
.segment "SAE7D"
;@ body CODE_02AE7D M0X1
CODE_02AE7D:
  lda $7042,x
  ora #$0008
  sta $7042,x
  sep #$20
  lda #$FF
  sta $74A0,x
  rep #$20
  lda #$0010
  sta $7A38,x
  lda #$000C
  jsr $B6B2
  rtl

.segment "SB13D"
;@ body CODE_02B13D M0X1
CODE_02B13D:
  lda $6FA2,x
  and #$FFE0
  ora #$0018
  sta $6FA2,x
  lda #$0040
  sta $7542,x
  lda #$0400
  sta $75E2,x
  rts

.segment "SB2AE"
;@ body CODE_02B2AE M0X1
CODE_02B2AE:
  jsr $B13D
  jsr $B657
  jsl CODE_02AE7D
  stz $76,x
  rts
;@ body CODE_02B2BB M0X1
CODE_02B2BB:
  jsr $B2AE
  rtl

; The sprite linked to the defeated one (link byte = its slot offset + 1) is
; put at the defeated sprite and launched up; slot 0 runs its step advance
; first. Then the link is cleared and the tables reset with $0002.
.segment "SB657"
;@ body CODE_02B657 M0X1
CODE_02B657:
  ldy $78,x
  beq @none
  dey
  bne @linked
  jsl $06C0BB
  lda $70E2,x
  sta $70E2
  lda $7182,x
  sta $7182
  stz $7220
  lda #$FE80
  sta $7222
  bra @unlink
@linked:
  lda $70E2,x
  sta $70E2,y
  lda $7182,x
  clc
  adc #$000A
  sta $7182,y
  phx
  tyx
  stz $18,x
  jsl $048066
  txy
  plx
  lda #$FF00
  sta $7220,y
  lda #$FC00
  sta $7222,y
@unlink:
  stz $78,x
  stz $7A38,x
  lda #$0002
  bra CODE_02B6B2
@none:
  rts
  .res ($B6B2 - $B657) - (* - CODE_02B657), $00
;@ body CODE_02B6B2 M0X1
CODE_02B6B2:
  sta $7900,x
  stz $18,x
  stz $7AF8,x
  lda $6FA2,x
  and #$FFE0
  ora #$0018
  sta $6FA2,x
  lda $7040,x
  ora #$0004
  sta $7040,x
  lda #$0004
  sta $74A2,x
  lda #$0040
  sta $7542,x
  rts

; ---- entries run by the interpreter at every width ----
;@ row 028183  ; CODE_028183
;@ row 0284E1  ; CODE_0284E1
;@ row 029507  ; CODE_029507
;@ row 02AC4F  ; CODE_02AC4F
;@ row 02AE3F  ; CODE_02AE3F
;@ row 02B10F  ; CODE_02B10F
;@ row 02B276  ; CODE_02B276
;@ row 02B2AA  ; CODE_02B2AA
;@ row 02B2BF  ; CODE_02B2BF
;@ row 02B316  ; CODE_02B316
;@ row 02B342  ; CODE_02B342
;@ row 02B728  ; CODE_02B728
;@ row 02BBCE  ; CODE_02BBCE
;@ row 02C92C  ; CODE_02C92C
;@ row 02D908  ; CODE_02D908
;@ row 02F497  ; CODE_02F497
;@ row 02FA09  ; CODE_02FA09
