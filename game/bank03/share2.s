; The bank-03 services from $03:9F91 (sprite contact, the player-hit
; response, defeat, drops, effects, motion step, egg list, map-point
; hand-off) in a LoROM image of ours. The routines they call in other banks
; and the bank-03 routines of the sprite-slot engine are small stand-ins
; here; entries the interpreter runs at every width keep a dispatch row
; without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK03 SHARE2", $20, $14, $07, $00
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
; spawn_ambient_sprite: the ambient slot offset from $0F38; counts its
; calls in $0F3A.
.segment "S8B21"
.a16
.i8
  ldy $0F38
  inc $0F3A
  rtl
; CODE_03B212 and CODE_03B4D6 (sound, player timer, position copy; with a
; sparkle), as their own unit has them.
.include "item_effects.inc"
; CODE_04F74A (bank $04, mirrored at $00): clears $60DE and $60D4 and counts
; its calls in $0F56.
.segment "SF74A"
.a16
.i8
  stz $60DE
  stz $60D4
  inc $0F56
  rtl
; push_sound_queue: keeps the last sound in $0F30 and counts the calls in
; $0F32; A is kept.
.segment "S85D2"
.a16
.i8
  sta $0F30
  inc $0F32
  rtl

; ==== Knock a sprite away (a contact handler, called by JSR) ====
.segment "SA1D6"
.a16
.i8
;@ body CODE_03A1D6 M0X1
CODE_03A1D6:
  stz $7540,x
  lda $60A8
  cmp #$8000
  ror a
  sta $60A8
  cmp #$8000
  ror a
  sta $7220,x
  bmi @up
  eor #$FFFF
  inc a
@up:
  clc
  adc #$FCC0
  sta $7222,x
  lda $7D96,x
  bne @finish
  jsl $03B51F
  rts
@finish:
  jsl $03B595
  rts

; ==== Contact dispatch: picks a handler from the contact type, the vertical
; band, the player's motion and the sprite's property kinds; most outcomes
; return past the calling sprite routine ====
.segment "SA5B7"
.a16
.i8
;@ body CODE_03A5B7 M0X1
;@ table contact_top 8
;@ table contact_other 4
CODE_03A5B7:
  ldy $7D36,x
  beq @release
  bpl @release
.assert * = $03A5BE, lderror, "the entry after the type test moved"
  lda $7D96,x
  beq @contact
  pla
  ply
  jmp $B595
@contact:
  ; the vertical relation: the top band is -10 .. -1
  lda $7C18,x
  sec
  sbc $6122
  sec
  sbc $7BB8,x
  cmp #$FFF6
  bcc @other
  txy
  ldx #$0C
  lda $60AA
  bmi @top
  lda $6FA1,y
  lsr a
  lsr a
  and #$000E
  tax
@top:
  jsr (.loword(contact_top),x)
  bra @done
@other:
  lda $6FA0,x
  and #$3800
  cmp #$2800
  beq @kind
  lda $60D8
  bne @kind
  lda $60A8
  bpl @speed
  eor #$FFFF
  inc a
@speed:
  cmp #$0400
  bcc @kind
  pla
  ply
  jsr $A1D6
  rtl
@kind:
  ; bits 14-15 of the property word, times two
  lda $6FA0,x
  asl a
  rol a
  rol a
  and #$0003
  asl a
  tax
  jsr (.loword(contact_other),x)
@done:
  pla
  ply
  rtl
@release:
  cpx $61B6
  bne @out
  stz $61B6
@out:
  rtl
.assert * <= $03A655, lderror, "CODE_03A5B7 runs into its tables"
.segment "SA655"
contact_top:
  .word $A66D, $A6B5, $A6B5, $A6B5, $A6D6, $A7A4, $A6F5, $A789
contact_other:
  .word $A7AB, $A7A4, $A806, $A80B

; Stomp: on the ground the player is hit; in the air the sprite is sent
; sideways by the distance, the player bounces, the sprite is defeated
; keeping its new state and speeds, and the burst between the two shows.
;@ body bank_03_A66D M0X1
bank_03_A66D:
  lda $60C0
  bne @stomp
  jmp $A7A4
@stomp:
  ldx $12
  lda $7C16,x
  asl a
  asl a
  asl a
  asl a
  sta $7220,x
  stz $7540,x
  stz $7222,x
  lda #$0400
  sta $75E2,x
  lda #$0040
  sta $7542,x
  lda #$FC00
  sta $60AA
  lda #$8001
  sta $60D2
  lda #$000E
  sta $6F00,x
  jsl $03B288
  ldy $0146
  cpy #$09
  beq @quiet
  jsl $03B523
@quiet:
  rts
.assert * = $03A6B5, lderror, "bank_03_A66D does not end at $03:A6B5"
; bank_03_A6B5 (the top contact of kinds 1-3): counts its calls in $0F54.
  inc $0F54
  rts

; ==== Contact handlers (called by JSR, X = the current sprite) ====
.segment "SA6D6"
.a16
.i8
; Bounce the player, a puff (at the slot in Y), defeat and removal.
;@ body bank_03_A6D6 M0X1
bank_03_A6D6:
  lda #$FC00
  sta $60AA
  lda #$8001
  sta $60D2
  ldx $12
  jsl $03B4D6
  jsl $03B288
  jsl $03A31E
  rts
.assert * = $03A6F1, lderror, "bank_03_A6D6 grew"
; The horizontal-carry masks by the sign of the sprite's last x movement
; (negative, then zero or positive; synthetic values of ours).
  .word $0021, $0042

; Stand and ride: the player moves with the sprite; the sprite routine
; resumes (the handler drops its own return address and returns past the
; dispatcher), except when the stand defeats the sprite.
;@ body bank_03_A6F5 M0X1
bank_03_A6F5:
  ldx $12
  lda $60D4
  beq @ride
  lda $6FA2,x
  and #$6000
  bne @ride
  jmp $A789
@ride:
  lda $0D94
  beq @carry
  cpx $61B6
  bne @resume
  stz $61B6
  bra @resume
@carry:
  lda $6FA0,x
  and #$3800
  cmp #$3000
  bne @move
  cpx $61B6
  beq @move
  lda $61B6
  and #$00FF
  bne @resume
  stx $61B6
@move:
  ; vertically with the sprite, each sum one more than the difference
  lda $60FC
  and #$0018
  bne @speed
  lda $7C18,x
  sec
  sbc $6122
  sec
  sbc $7BB8,x
  sec
  adc $6090
  sta $6090
  lda $7182,x
  sec
  sbc $6EBE
  sec
  adc $6090
  sta $6090
@speed:
  lda $60AA
  bmi @resume
  lda $7222,x
  bpl @down
  lda #$0000
@down:
  sta $60AA
  ; horizontally by the sprite's last movement unless the mask blocks it
  ldy #$00
  lda $72C0,x
  bmi @mask
  ldy #$02
@mask:
  lda $60FC
  and $A6F1,y
  bne @count
  lda $608C
  clc
  adc $72C0,x
  sta $608C
@count:
  inc $61B4
@resume:
  pla
  rtl
.assert * <= $03A789, lderror, "bank_03_A6F5 runs into CODE_03A789"

.segment "SA789"
.a16
.i8
; Defeat with the contact burst, then bounce the player.
;@ body CODE_03A789 M0X1
CODE_03A789:
  ldx $12
  jsl $03B51F
  lda #$FC00
  sta $60AA
  lda #$8001
  sta $60D2
  rts
.assert * = $03A79C, lderror, "CODE_03A789 grew"

.segment "SA7A4"
.a16
.i8
; The player is hit.
;@ body bank_03_A7A4 M0X1
bank_03_A7A4:
  ldx $12
  jsl $03A858
  rts

.assert * = $03A7AB, lderror, "bank_03_A7A4 grew"
; bank_03_A7AB (the side contact): counts its calls in $0F56.
  inc $0F56
  rts

.segment "SA806"
.a16
.i8
; The sprite is knocked away.
;@ body bank_03_A806 M0X1
bank_03_A806:
  ldx $12
  jmp $A1D6
.assert * = $03A80B, lderror, "bank_03_A806 grew"
; bank_03_A80B (the ignored contact): counts its calls in $0F58, then drops
; its own return address so that the sprite routine resumes.
  inc $0F58
  ldx $12
  pla
  rtl

; ==== Player-hit response ====
.segment "SA858"
.a16
.i8
;@ body player_hit_sprite M0X1
;@ table hit_reactions 10 beyond=rom
player_hit_sprite:
  lda $7E04
  beq @reach
  ldy $7972
  bne @defeat
  rtl
@reach:
  lda $61D6
  ora $61AE
  ora $10DA
  bne @out
  lda $60AC
  cmp #$0003
  bcs @out
  lda $60B2
  clc
  adc #$0010
  cmp #$00E9
  bcs @out
  lda #$0017
  jsl $0085D2
  sta $607A
  stz $60D4
  ldx $60AE
  jsr (.loword(hit_reactions),x)
  ldx $12
@out:
  rtl
@defeat:
  jmp $B25B

; The reactions, as their own unit has them.
.include "hit_responses.inc"

; The reactions by mode index (synthetic place; the targets as the game has
; them), then two words an unlisted index would read.
.segment "TFF00"
hit_reactions:
  .word $A8CF, $A8FC, $A936, $A8AE, $A8C1, $A94A, $A940, $A94B, $A901, $A8D3
  .word $A94A, $A8AE

; despawn_sprite_stage_ID: counts its calls in $0F46; returns with a 16-bit
; accumulator and the carry set.
.segment "SA31E"
.a16
.i8
  rep #$20
  inc $0F46
  sec
  rtl

; ==== Sprite defeat: three entries, one inside the other ====
.segment "SB25B"
.a16
.i8
; ID $0028, and ID $002B while its target y speed is above $0400, pass.
;@ body CODE_03B25B M0X1
CODE_03B25B:
  lda $7360,x
  cmp #$0028
  beq @pass
  cmp #$002B
  bne CODE_03B273
  lda $75E2,x
  cmp #$0401
  bcc CODE_03B273
@pass:
  jmp defeat_release
; Stop the sprite.
;@ body CODE_03B273 M0X1
CODE_03B273:
  lda #$000C
  sta $6F00,x
  stz $7222,x
  lda #$0400
  sta $75E2,x
  stz $7220,x
  stz $7540,x
.assert * = $03B288, lderror, "CODE_03B288 moved"
; The choice by ID.
;@ body CODE_03B288 M0X1
CODE_03B288:
  lda $7360,x
  cmp #$0022
  bcc @plain
  cmp #$0026
  bcs @eggs
  jsr $B3C2
@step:
  lda #$0040
  sta $7542,x
  jmp @k1
@eggs:
  cmp #$002C
  bcs @plain
  cmp #$0027
  beq @b
  cmp #$0029
  bcs @l
  lda $7542,x
  cmp #$0040
  bcs @b
@l:
  lda #$000E
  sta $6F00,x
  stz $7D38,x
  jmp @k2
@b:
  lda #$0001
  sta $18,x
  stz $7D38,x
  bra @step
@plain:
  cmp #$0107
  bne @other
  jsl $01AE1E
  jmp defeat_exit
@other:
  lda #$0040
  sta $7542,x
  lda $7360,x
  cmp #$01A5
  bcc @coin
  cmp #$01AA
  bcs @coin
  ; handed to bank 02 with this sprite as the current one
  lda $7A98,x
  beq @hand
  jmp defeat_release
@hand:
  ldy $12
  phy
  stx $12
  jsl $02B2BB
  ply
  sty $12
  lda $7360,y
  cmp #$0199
  bne @k1
  jmp @e
@coin:
  cmp #$0115
  bne @score
  lda $7042,x
  and #$0002
  beq @counted
  jsl $03A4E9
  inc $03B4
  lda $03B4
  sec
  sbc #$0014
  and #$0080
  bne @low
  lda #$0094
  bra @sound
@low:
  lda #$0093
@sound:
  jsl $0085D2
  jmp defeat_exit
@counted:
  jsl $03A520
  lda #$0009
  bra @sound
@score:
  cmp #$0100
  bne @current
  lda $70E2,x
  sta a:$0000
  lda $7182,x
  sec
  sbc #$0004
  sta a:$0002
  lda $18,x
  inc a
  jsl $03A4A5
@current:
  ldy $12
  lda $7360,y
  cmp #$0107
  bne @e
  txy
  jsr $B42F
  bra @k1
@e:
  sep #$20
  lda #$FF
  sta $74A0,x
  rep #$20
  jmp defeat_release
.res 4, $EA  ; unreached: the knock-out ends where the release begins
@k1:
  lda #$0010
  sta $6F00,x
@k2:
  ; knocked out: sideways by the current sprite's direction word
  ldy $12
  lda $7C76,y
  beq @still
  cpx $12
  beq @same
  eor #$FFFF
  inc a
@same:
  asl a
  bra @side
@still:
  cpx $7972
@side:
  lda #$0100
  bcs @right
  lda #$FF00
@right:
  sta $7220,x
  lda #$FE00
  sta $7222,x
  lda #$0040
  sta $7542,x
  jsl $03A0A1
.assert * = $03B3B6, lderror, "the knock-out does not run into the release"

; The stand-ins the defeat routine calls: CODE_01AE1E counts its calls in
; $0F64; CODE_02B2BB keeps dp $12 in $0F6A; CODE_03A0A1 (the hit spark)
; counts in $0F6C, CODE_03A4A5 keeps its score value in $0F6E, CODE_03A4E9
; counts in $0F70 and CODE_03A520 in $0F72.
.segment "SAE1E"
.a16
.i8
  inc $0F64
  rtl
.segment "SB2BB"
.a16
.i8
  lda $12
  sta $0F6A
  rtl
.segment "SA0A1"
.a16
.i8
  inc $0F6C
  rtl
.segment "SA4A5"
.a16
.i8
  sta $0F6E
  rtl
.segment "SA4E9"
.a16
.i8
  inc $0F70
  rtl
.segment "SA520"
.a16
.i8
  inc $0F72
  rtl

; ==== Contact effect: defeat wrappers, the effect at the sprite and at the
; midpoint of sprite and player, their shared tail ====
.segment "SB507"
.a16
.i8
;@ row 03B507 entry=CODE_03B507
  jsl $03B25B
;@ body CODE_03B50B M0X1
CODE_03B50B:
  lda $70E2,x
  clc
  adc #$0008
  sta $00
  lda $7182,x
  clc
  adc #$0008
  sta $02
  bra effect_tail
;@ body CODE_03B51F M0X1
CODE_03B51F:
  jsl $03B25B
;@ body CODE_03B523 M0X1
CODE_03B523:
  lda $70E2,x
  clc
  adc $608C
  cmp #$8000
  ror a
  clc
  adc #$0008
  sta $00
  bra @y
; The entry at $03:B53D that the interpreter runs (a stand-in of ours:
; counts its calls in $0F42).
.res $B53D - $B536, $EA
;@ row 03B53D
  inc $0F42
  rtl
.res $B54E - $B541, $EA
@y:
  lda $7182,x
  clc
  adc $6090
  cmp #$8000
  ror a
  clc
  adc #$0002
  sta $02
  lda $0CCE
  beq @fire
  rtl
@fire:
  lda #$0010
  sta $0CCE
effect_tail:
  lda #$01E6
;@ row 03B56E
  pha
  lda #$001C
  jsl $03B212
  pla
;@ row 03B577 entry=CODE_03B577
  jsl $008B21
  lda $00
  sta $70A2,y
  lda $02
  sta $7142,y
  lda #$0004
  sta $7782,y
  lda #$0007
  sta $73C2,y
  sta $7E4C,y
  rtl

; Finish a sprite off: sound, a puff at the sprite, the defeat's third
; entry, then the removal, whose return ends the routine.
.assert * = $03B595, lderror, "CODE_03B595 moved"
;@ body CODE_03B595 M0X1
CODE_03B595:
  lda #$00A1
  jsl $0085D2
  lda #$01F2
  jsl $008B21
  lda $70E2,x
  sta $70A2,y
  lda $7182,x
  sta $7142,y
  lda #$000B
  sta $73C2,y
  lda #$0004
  sta $7782,y
  jsl $03B288
  jml $03A31E

; ==== Motion step (y axis, then x) and the timers run while frozen ====
.segment "SB69D"
.a16
.i8
;@ body CODE_03B69D M0X1
CODE_03B69D:
.repeat 2, axis
  ; speed steps towards the target: down when target - speed is negative
  lda $75E2 - 2 * axis,x
  cmp $7222 - 2 * axis,x
  php
  lda $7542 - 2 * axis,x
  plp
  bpl :+
  eor #$FFFF
  inc a
: clc
  adc $7222 - 2 * axis,x
  sta $7222 - 2 * axis,x
  ; the speed's low byte into the fraction, its carry into the pixels
  xba
  and #$FF00
  clc
  adc $7180 - $A0 * axis,x
  sta $7180 - $A0 * axis,x
  lda $7222 - 2 * axis,x
  and #$FF00
  bpl :+
  ora #$00FF
: xba
  adc #$0000
  sta $72C2 - 2 * axis,x
  clc
  adc $7182 - $A0 * axis,x
  sta $7182 - $A0 * axis,x
.endrepeat
  rtl
.assert * = $03B716, lderror, "CODE_03B716 moved"
.a8
.i8
;@ body CODE_03B716 M1X1
CODE_03B716:
  lda $61B0
  ora $0B55
  ora $0398
  beq @out
.repeat 4, k
  lda $7A96 + (k & 1) * 2 + (k >> 1) * $60,x
  beq :+
  dec $7A96 + (k & 1) * 2 + (k >> 1) * $60,x
:
.endrepeat
@out:
  rtl

; ==== Defeat a sprite and put a new one, chosen by position, into the
; current sprite's slot ====
.segment "SC084"
; The four sprite IDs by the position bits (synthetic values of ours).
  .word $0115, $0022, $0107, $0199
.segment "SC0AD"
.a16
.i8
;@ body bank_03_C0AD M0X1
bank_03_C0AD:
  ora $C9
  asl $00
  bne @out
  lda $7680,x
  clc
  adc #$0008
  cmp #$0101
  bcs @out
  lda $7682,x
  cmp #$00CC
  bcs @out
  tyx
  jsl $03B25B
  lda #$0027
  jsl $0085D2
  lda $70E2,x
  lsr a
  and #$0008
  sta $00
  lda $7182,x
  and #$0010
  ora $00
  lsr a
  lsr a
  tay
  lda $C084,y
  txy
  jsl $03A377
  lda #$0002
  sta $6F00,x
  inc $77C0,x
  jsl $03B50B
@out:
  rtl

; spawn_sprite: keeps the ID in $0F50 and the slot in $0F52.
.segment "SA377"
.a16
.i8
  sta $0F50
  sty $0F52
  rtl

; ==== Map-point hand-off and graphics-value lookup ====
.segment "SC640"
.a8
.i8
; At 8 bits the jump goes on into the 16-bit code of $03:D3F3, whose
; immediate's high byte at $03:D402 runs as a BRK: the game never enters it so.
;@ body CODE_03C640 M1X1 never_entered=M1X1
CODE_03C640:
  lda $7900,x
  sta $04
  lda $7902,x
  jmp $D3F3

.segment "SC878"
.a8
.i8
;@ body CODE_03C878 M1X1
CODE_03C878:
  sep #$20
  tya
  ldy #$06
@scan:
  cmp $6EB5,y
  beq @found
  dey
  bne @scan
  sec
  lda #$00
  bra @store
@found:
  tya
  adc #$06
  asl a
  asl a
@store:
  sta $7180,x
  rep #$20
  rtl

; CODE_03D3F3 (the level-map routine): keeps A and dp $04 in $0F48 and
; $0F4A as bytes.
.segment "SD3F3"
.a8
.i8
  sta $0F48
  lda $04
  sta $0F4A
  rtl

; ==== Remove a sprite with a puff of smoke ====
; The removal returns with a 16-bit accumulator: the rest runs as 16-bit code
; in the interpreter.
.segment "S9F91"
.a8
.i8
;@ body CODE_039F91 M1X1 handover=9F95
CODE_039F91:
  jsl $03A31E
.a16
  txy
  jmp $B4D6

; ==== Star and coin drops of defeated sprites ====
; The defeat routine's exit: X = the current sprite, carry clear.
.segment "SB3B6"
.a16
.i8
; The defeat routine's ends: the player leaves a defeated sprite he stood
; on; X = the current sprite, carry clear.
defeat_release:
  cpx $61B6
  bne defeat_exit
  stz $61B6
defeat_exit:
  ldx $12
  clc
  rtl
; The drop for IDs $22-$25: a burst of four sparkles at the sprite, then
; the drop routine by (ID - $22) x 2, its low byte. The point and the
; property word go to the words $0000-$0004, where their readers take them,
; whatever the direct page (the sprite engine runs with D = $7960). The
; call through the table has no index test before it: an index past the
; table has the interpreter make the call through the bytes after it.
;@ body CODE_03B3C2 M0X1
;@ table drop_routines 4 guard
CODE_03B3C2:
  lda $70E2,x
  sta a:$0000
  lda $7182,x
  sta a:$0002
  lda $7042,x
  sta a:$0004
  phx
  jsl $04F88E
  plx
  txy
  lda $7360,x
  sec
  sbc #$0022
  asl a
  tax
  jsr (.loword(drop_routines),x)
  tyx
  rts
.assert * = $03B3E9, lderror, "CODE_03B3C2 does not end at its table"
drop_routines:
  .word $B3FA, $B42A, $B41D, $B3F1
; The drops for IDs $25, $22 and $24 and the coin timers, as their own unit
; has them.
.include "coin_drops.inc"
.res $B42A - $B426, $EA
; A star or, once the counter $03B6 has reached 300, a coin into slot Y;
; the second entry also scatters one more item.
;@ body bank_03_B42A M0X1
bank_03_B42A:
  lda #$0001
  bra star_or_coin
.assert * = $03B42F, lderror, "make_star_or_coin moved"
;@ body make_star_or_coin M0X1
make_star_or_coin:
  lda #$0000
star_or_coin:
  sta $08
  lda $03B6
  cmp #$012C
  lda #$01A2
  bcc @spawn
  lda #$0115
@spawn:
  jsl $03A377
  lda #$0000
  sta $7D96,y
  lda $03B6
  cmp #$012C
  bcc @star
  jsr $B40A
  bra @more
@star:
  lda #$0180
  sta $7A96,y
  sep #$20
  lda #$FF
  sta $74A0,y
  rep #$20
@more:
  lda $08
  beq @done
  phy
  lda $03B6
  clc
  adc #$000A
  jsl $03C793
  ply
@done:
  rts
.assert * <= $03B481, lderror, "make_star_or_coin runs into $03:B481"

; spawn_sprite_active: hands out the slot in $0F60 and lowers it by 4 (none
; once it is 0); keeps the ID in $7360 and the running state in $6F00.
.segment "SA364"
.a16
.i8
  jmp spawn_active
.segment "SF120"
spawn_active:
  ldy $0F60
  beq @none
  sta $7360,y
  lda #$0010
  sta $6F00,y
  lda $0F60
  sec
  sbc #$0004
  sta $0F60
  sec
  rtl
@none:
  clc
  rtl

; The scattered items' x and y speeds (synthetic values of ours).
.segment "SC74C"
.repeat 8, i
  .word ($0100 * i - $0380) & $FFFF
.endrepeat
.repeat 8, i
  .word $FC00 - $0040 * i
.endrepeat
; Scatter stars or coins from the point $0000/$0002, each in a new slot
; with speeds from the tables by the random word; the counter value in A
; decides each item and grows by 10 per item.
.segment "SC793"
.a16
.i8
;@ body pop_stars_spawn_loop M0X1
pop_stars_spawn_loop:
  sta $04
  cmp #$012C
  lda #$01A2
  bcc @spawn
  lda #$0115
@spawn:
  jsl $03A364
  bcc @out
  lda a:$0000
  sta $70E2,y
  lda a:$0002
  sta $7182,y
  lda $04
  cmp #$012C
  bcs @coin
  lda #$0180
  sta $7A96,y
  bra @speed
@coin:
  jsr $B40A
@speed:
  jsl $008408
  lda $7970
  and #$000E
  tax
  lda f:$03C74C,x
  sta $7220,y
  lda $7970
  lsr a
  lsr a
  lsr a
  lsr a
  and #$000E
  tax
  lda f:$03C75C,x
  sta $7222,y
  lda $04
  clc
  adc #$000A
  dec $08
  bne pop_stars_spawn_loop
@out:
  ldx $12
  rtl

; random_number_gen: adds the word $0F5C to $7970.
.segment "S8408"
.a16
.i8
  lda $7970
  clc
  adc $0F5C
  sta $7970
  rtl
; CODE_04F88E (reached through the image's mirror at $00:F88E): counts its
; calls in $0F62; X and Y are not kept.
.segment "SF88E"
.a16
.i8
  inc $0F62
  ldx #$FE
  ldy #$3C
  rtl

; ==== Egg list: add the current sprite at the end (before trailing eggs of
; IDs $27 and $29), releasing the oldest when full; take an egg out ====
.segment "SBEB5"
; The released egg's x speeds by its byte $77C2 (synthetic values of ours).
  .word $0180, $FE80
.a16
.i8
;@ body CODE_03BEB9 M0X1
CODE_03BEB9:
  jsl $0CF957
  lda #$0003
  jsl $0085D2
  ldy $7DF6
  iny
  iny
  cpy #$0E
  bcc @room
  ; full: the oldest egg leaves upwards, read with the program's bank
  phb
  phk
  plb
  ldx $7DF8
  lda #$000E
  sta $6F00,x
  stz $78,x
  stz $18,x
  stz $76,x
  stz $7A36,x
  stz $7A38,x
  stz $7D38,x
  ldy $77C2,x
  lda $BEB5,y
  sta $7220,x
  lda #$FC00
  sta $7222,x
  lda #$0040
  sta $7542,x
  plb
  ldy #$02
@shift:
  lda $7DF8,y
  sta $7DF6,y
  tax
  tya
  sta $78,x
  iny
  iny
  cpy $7DF6
  bcc @shift
  ldx $12
@room:
  tya
  sta $7DF6
  rep #$10
  tay
  ; make room before trailing eggs of IDs $27 and $29
  cpy #$0004
  bcc @place
@trail:
  ldx $7DF4,y
  lda $7360,x
  cmp #$0027
  beq @move
  cmp #$0029
  bne @moved
@move:
  txa
  sta $7DF6,y
  tya
  sta $78,x
  dey
  dey
  cpy #$0004
  bcs @trail
@moved:
  ldx $12
@place:
  sep #$10
  tya
  sta $78,x
  lda #$0002
  sta $76,x
  lda $12
  sta $7DF6,y
  ; the listed egg's property bits
  lda $7040,x
  and #$FFF3
  sta $7040,x
  lda $6FA0,x
  and #$F9FF
  ora #$0040
  ldy $0146
  cpy #$0D
  bne @props
  ora #$0200
@props:
  sta $6FA0,x
  lda $6FA2,x
  and #$FFC0
  sta $6FA2,x
  lda #$0005
  sta $74A2,x
  stz $7AF6,x
  stz $7542,x
  stz $7D38,x
  rtl
.assert * <= $03BF87, lderror, "CODE_03BEB9 runs into CODE_03BF87"

.segment "SBF87"
.a16
.i8
;@ body CODE_03BF87 M0X1
CODE_03BF87:
  ldy $79D8,x
  beq @out
  bmi @out
.assert * = $03BF8E, lderror, "the entry after the link test moved"
  php
  sep #$10
  stz $79D8,x
  stz $7978,x
  stz $79D6,x
  stz $7A36,x
  stz $7A38,x
  lda $7360,x
  cmp #$0028
  beq @kept
  lda $6FA0,x
  and #$FFBF
  ora #$0200
  sta $6FA0,x
@kept:
  lda $7360,x
  cmp #$0029
  lda #$0001
  bcc @low
  lda #$001A
@low:
  sta $00
  lda $6FA2,x
  and #$FFC0
  ora $00
  sta $6FA2,x
  lda $7040,x
  ora #$0004
  sta $7040,x
  ; close the gap
  phx
@close:
  cpy $7DF6
  bcs @closed
  lda $7DF8,y
  sta $7DF6,y
  tax
  tya
  sta $79D8,x
  iny
  iny
  bra @close
@closed:
  dec $7DF6
  dec $7DF6
  plx
  plp
@out:
  rtl

; CODE_0CF957 (reached through the image's mirror at $00:F957): counts its
; calls in $0F5A.
.segment "SF957"
.a16
.i8
  inc $0F5A
  rtl

; ---- callers of ours for the routines that return past their caller ----
; A sprite routine calling the contact dispatcher, and a dispatcher-like
; frame calling the riding handler; each clears $0F5E when it resumes.
.segment "SF100"
.a16
.i8
  jsl $03A5B7
  stz $0F5E
  rtl
  jsr $A6F5
  stz $0F5E
  rtl
  jsr $B3C2
  stz $0F5E
  rtl

; ---- entries run by the interpreter at every width ----
;@ row 0394CF
;@ row 0394D3
;@ row 03954E
;@ row 039596
;@ row 039788
;@ row 03979E
;@ row 0397D3
;@ row 0397DF
;@ row 039A6C
;@ row 039A6E
;@ row 039AC8
;@ row 039D28
;@ row 039F2B
;@ row 039F8D
;@ row 03A00B
;@ row 03A11D
;@ row 03A299
;@ row 03A2B0
;@ row 03A2C7
;@ row 03A2DE
;@ row 03A2F8
;@ row 03A331
;@ row 03A491
;@ row 03A496
;@ row 03A4C3
;@ row 03A4F5
;@ row 03A58B
;@ row 03A590
;@ row 03A5BE
;@ row 03A79C
;@ row 03A853
;@ row 03AD24
;@ row 03AD74
;@ row 03ADD0
;@ row 03AE11
;@ row 03AE8D
;@ row 03AEBE
;@ row 03AF23
;@ row 03B11B
;@ row 03B22F
;@ row 03B353
;@ row 03B481
;@ row 03B5C3
;@ row 03B631
;@ row 03B697
;@ row 03B75E
;@ row 03B8A8
;@ row 03B9DD
;@ row 03BB1D
;@ row 03BD40
;@ row 03BF8E
;@ row 03BFF7
;@ row 03C236
;@ row 03C271
;@ row 03C3BB entry=CODE_03C3BB
;@ row 03C48B
;@ row 03C4AE
;@ row 03C4F1
;@ row 03C624
