; The bank-03 sprite generators and their neighbours in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK03 GEN", $20, $14, $08, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- the graphics-slot release called from here, as its own unit has it ----
.include "gfx_release.inc"

; ---- stand-ins of the spawn routines, the kinds' init routines, the random
; source and the sound queue called from here ----
; spawn_sprite_init / spawn_sprite_active: the highest free slot of 23 down
; to 6 gets the ID in A and state $0002 / $0010; carry clear when none is free.
.segment "SA34C"
.a16
.i8
  pha
  lda #$0002
  jmp spawn_common
.segment "SA364"
  pha
  lda #$0010
  jmp spawn_common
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
; init_fang_flying / init_flutter: with DB = $07 each copies a word of bank
; $07 into the new sprite's slot ($7A36,X / $7040,X); X unchanged.
.segment "SB1B6"
  lda $B1A6
  sta $7A36,x
  lda #$0040
  rtl
.segment "SBB20"
  lda $BB14
  sta $7040,x
  lda #$0003
  rtl
.segment "TB1A6"
  .word $0041
.segment "TBB14"
  .word $FFFF
; random_number_gen: random_number = random_number x 5 + $3711, no beam.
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
; push_sound_queue: the word in A onto the sound queue at $0059.
.segment "S85D2"
.a16
.i16
  ldy a:$0057
  sta a:$0059,y
  inc a:$0057
  rtl

; ---- synthetic ROM tables ----
.segment "TD3C3"
  .word $1400, $1480, $1500, $1580 ; page-word tables by selector
.repeat 16, i
  .word 1 << ((i * 7) & 15)        ; column masks
.endrepeat

; ==== Page column bits and sprite graphics reset ====
.segment "SD3F3"
.a16
.i8
;@ body CODE_03D3F3 M0X1
CODE_03D3F3:
  sta $06
  sec
  php
  rep #$10
  phx
  lda $04
  lsr a
  lsr a
  lsr a
  lsr a
  and #$000F
  asl a
  tax
  lda f:$03D3CB,x
  sta $0C
  lda $0150
  asl a
  tay
  lda $06
  xba
  and #$0007
  asl a
  asl a
  asl a
  asl a
  sta $00
  lda $04
  xba
  and #$000F
  ora $00
  tax
  lda $6CAA,x
  and #$003F
  asl a
  tyx
  clc
  adc f:$03D3C3,x
  sta $02
  lda ($02)
  plx
  plp
.i8
  ora $0C
  sta ($02)
  rtl

.segment "SD5E4"
.a8
.i8
;@ body CODE_03D5E4 M1X1
CODE_03D5E4:
  phx
  phy
  php
  rep #$20
  ldx #$5C
@slot:
  lda $6F00,x
  beq @next
  jsl $03AF0D
  lda $7402,x
  and #$00FF
  sta $7402,x
@next:
  dex
  dex
  dex
  dex
  bpl @slot
  lda #$FFFF
  sta $7ECC
  plp
  ply
  plx
  rtl

; ==== The generator stop and the row spawner's starter ====
; The stop every generator that removes itself ends in: frees the generator
; slot Y and zeroes the level spawn-list byte it came from.
.segment "SD62C"
.a16
.i16
gen_stop:
  sep #$30
  ldx $0C0C,y
  lda #$00
  sta f:$7028CA,x
  rep #$30
  lda #$0000
  sta $0C04,y
  rts

; ---- stand-in of despawn_sprite_stage_ID: frees slot X ----
.segment "SA31E"
.a16
.i8
  stz $6F00,x
  lda #$00FF
  sta $74A2,x
  sec
  rtl

; ==== Group remover ====
; Watches the sprite slots listed at $0FEF-$0FF5 ($0FF7 = 2 x entries);
; once none is within -256 to +511 pixels of the screen it removes them all,
; empties the list and stops.
.segment "SE190"
.a16
.i16
;@ body bank_03_E190 M0X0 check=bank03_group_list_check@group_cleared
bank_03_E190:
  phy
  sep #$10
  ldy $0FF7
@scan:
  sty $00
  lda $0FED,y
  tay
  lda $7680,y
  clc
  adc #$0100
  cmp #$0300
  bcs @far
  lda $7682,y
  clc
  adc #$0100
  cmp #$0300
  bcs @far
  rep #$10
  ply
  rts
@far:
  ldy $00
  dey
  dey
  bne @scan
  ldy $0FF7
@remove:
  sty $00
  ldx $0FED,y
  jsl $03A31E
  ldy $00
  lda #$0000
  sta $0FED,y
  dey
  dey
  bne @remove
  rep #$10
  ply
group_cleared:
  stz $0C76
  stz $0FF7
  jmp gen_stop


; ==== The periodic generators ====
; Each is called for its generator slot Y with 16-bit registers, D = $7960
; and DB = $03. Enable word zero: the generator stop. Frozen or counting
; down: nothing. Due: the countdown is reloaded and one sprite spawned and
; placed from the screen position and the low bits of random_number ($10).

; Synthetic tables: x offset by facing, x acceleration by (r AND 2) x 2 +
; facing, x speed limit by r AND 2.
.segment "TD9D6"
  .word $0010, $00F0
  .word $0011, $FFEF, $0023, $FFDD
  .word $0180, $0240
.a16
.i16
;@ body bank_03_D9E6 M0X0
bank_03_D9E6:
  lda $0C3A
  bne @on
  jmp gen_stop
@on:
  lda $61B0
  ora $0B55
  ora $0398
  bne @done
  lda $0CD2
  bne @done
  lda #$0030
  sta $0CD2
  sep #$10
  phy
  lda #$00E6
  jsl $03A364
  bcc @none
  ; one of sixteen heights 16 pixels apart, from 27 above the screen's top
  lda $10
  and #$001E
  asl a
  asl a
  asl a
  clc
  adc a:$003B
  sec
  sbc #$001B
  sta $7182,y
  lda $10
  and #$0001
  asl a
  sta $7400,y
  sta $00
  tax
  lda a:$0039
  clc
  adc $D9D6,x
  sta $70E2,y
  lda $10
  and #$0002
  sta $79D8,y
  tax
  lda $D9E2,x
  sta $7540,y
  txa
  asl a
  ora $00
  tax
  lda $D9DA,x
  sta $75E0,y
@none:
  ply
  rep #$10
@done:
  rts

; Synthetic table: x offset by the direction word.
.segment "TDA7C"
  .word $FFE0, $0120
.a16
.i16
;@ body bank_03_DA80 M0X0
bank_03_DA80:
  lda $0C48
  bne @on
  jmp gen_stop
@on:
  lda $61B0
  ora $0B55
  ora $0398
  bne @done
  lda $0CD4
  bne @done
  lda $0C4A
  cmp #$0003
  bcs @done
  lda #$0030
  sta $0CD4
  sep #$10
  phy
  lda #$013E
  jsl $03A364
  bcc @none
  inc $0C4A
  ; one of eight heights 16 pixels apart, from 48 below the screen's top
  lda $10
  and #$000E
  asl a
  asl a
  asl a
  clc
  adc #$0030
  clc
  adc a:$003B
  sta $7182,y
  lda a:$0073
  sta $7400,y
  tax
  lda a:$0039
  clc
  adc $DA7C,x
  sta $70E2,y
  phb
  lda #$0707
  pha
  plb
  plb
  tyx
  jsl $07B1B6
  plb
  inc $7A36,x
@none:
  ply
  rep #$10
@done:
  rts

; ==== The wave step ====
; While $0C54 is 1: the phase $0C5C steps through 0-7 and the tables' bytes
; at [$0C50] + phase are published; the signed pair also at the index
; (X - 1) AND 7; $0CD8 = 2; a sound request in $0C66 queues one of two sounds.
; A frozen call only notes the freeze in $0C56; the next one only clears it.
.segment "TDC69"
.repeat 32, i
  .byte $10 + i
.endrepeat
.repeat 32, i
  .byte (i * 5) & $0F
.endrepeat
.repeat 32, i
  .byte (i * 37 + $70) & $FF
.endrepeat
.repeat 32, i
  .byte ($F3 - i * 23) & $FF
.endrepeat
  .byte $00
  .byte $21, $42                  ; the two sounds (the second word's high byte is the code's first)
.a16
.i16
;@ body bank_03_DCEC M0X0
bank_03_DCEC:
  lda $0C54
  dec a
  bne @off
  lda $61B0
  ora $0B55
  ora $0398
  beq @live
  sta $0C56
@off:
  stz $0C66
  rts
@live:
  lda $0C56
  beq @step
  stz $0C56
  rts
@step:
  lda $0C5C
  inc a
  and #$0007
  sta $0C5C
  clc
  adc $0C50
  tax
  lda $DC69,x
  and #$00FF
  sta $0C58
  lda $DC89,x
  and #$00FF
  sta $0C5A
  phy
  ldy $0C66
  beq @quiet
  ldy #$0000
  cmp #$000A
  beq @sound
  cmp #$0003
  bcc @sound
  iny
@sound:
  lda $DCEA,y
  tay
  jsl $0085D2
@quiet:
  ply
  lda $DCA9,x
  and #$00FF
  eor #$0080
  sec
  sbc #$0080
  sta $0C5E
  lda $DCC9,x
  and #$00FF
  eor #$0080
  sec
  sbc #$0080
  sta $0C60
  dex
  txa
  and #$0007
  tax
  lda $DCA9,x
  and #$00FF
  eor #$0080
  sec
  sbc #$0080
  sta $0C62
  lda $DCC9,x
  and #$00FF
  eor #$0080
  sec
  sbc #$0080
  sta $0C64
  ldx #$0002
  stx $0CD8
  stz $0C66
  rts

; Synthetic tables: x offset by direction x 2 OR (r AND 1) x 2, y offset by
; (r AND 3) x 2.
.segment "TDDCA"
  .word $0008, $0030, $00D0, $00F8
  .word $FFF0, $0040, $0080, $00C0
.a16
.i16
;@ body bank_03_DDDA M0X0
bank_03_DDDA:
  lda $0C6A
  bne @on
  jmp gen_stop
@on:
  lda $61B0
  ora $0B55
  ora $0398
  bne @done
  lda $0CDA
  bne @done
  lda $0C6C
  cmp #$0004
  bcs @done
  lda #$0030
  sta $0CDA
  sep #$10
  phy
  lda #$0152
  jsl $03A364
  bcc @none
  inc $0C6C
  lda a:$0073
  sta $7400,y
  asl a
  sta $00
  lda $10
  and #$0001
  asl a
  ora $00
  tax
  lda a:$0039
  clc
  adc $DDCA,x
  sta $70E2,y
  lda $10
  and #$0003
  asl a
  tax
  lda a:$003B
  clc
  adc $DDD2,x
  sta $7182,y
  phb
  lda #$0707
  pha
  plb
  plb
  tyx
  jsl $07BB20
  plb
  lda $7040,x
  and #$FFF3
  sta $7040,x
  lda #$0001
  sta $7A36,x
@none:
  ply
  rep #$10
@done:
  rts

.segment "SE0BF"
.a16
.i16
;@ body bank_03_E0BF M0X0
bank_03_E0BF:
  lda $0C74
  bne @on
  jmp gen_stop
@on:
  lda $61B0
  ora $0B55
  ora $0398
  bne @done
  lda $0CE2
  bne @done
  lda #$0060
  sta $0CE2
  lda $0FED
  cmp #$000C
  bpl @done
  sep #$10
  phy
  lda #$0052
  jsl $03A34C
  bcc @none
  lda a:$003B
  clc
  adc #$0110
  sta $7182,y
  ; 96 pixels from the player on the side it moves to (standing: by facing)
  lda $60A8
  bne @moving
  lda #$0001
  sec
  sbc $60C4
@moving:
  bmi @left
  lda #$0060
  bra @side
@left:
  lda #$FFA0
@side:
  sta $00
  clc
  adc $608C
  and #$FFE0
  sta $70E2,y
@none:
  ply
  rep #$10
@done:
  rts

.segment "SE2CC"
;@ body bank_03_E2CC M0X0
bank_03_E2CC:
  lda $0C3E
  beq @arm
  jmp gen_stop
@arm:
  inc $0C3E
  lda a:$0039
  sta $0C44
  rts

; ==== The row spawner ====
; Synthetic tables: x offset by ((r AND 3) x 4) OR direction, y offset by
; (r AND 7) x 2, the mask of each of the eight 32-pixel rows.
  .word $0100, $FFF0, $0110, $FFE0, $0120, $FFD0, $0130, $FFC0
  .word $0000, $0020, $0040, $0060, $0080, $00A0, $00C0, $00E0
  .word $0001, $0002, $0004, $0008, $0010, $0020, $0040, $0080
.a16
.i16
;@ body bank_03_E30E M0X0
bank_03_E30E:
  lda $0C3E
  bne @on
  jmp gen_stop
@on:
  lda $61B0
  ora $0B55
  ora $0398
  beq @go
@wait:
  rts
@go:
  lda $0C40
  cmp #$0008
  bcs @wait
  ; the screen moved 32 pixels or more from the reference: no waiting
  lda $0C44
  sec
  sbc a:$0039
  clc
  adc #$0020
  cmp #$0040
  bcs @moved
  lda $0CEA
  bne @exit
@moved:
  lda $10
  and #$0007
  asl a
  tax
  lda a:$003B
  and #$FFE0
  clc
  adc $E2EE,x
  sta $02
  lsr a
  lsr a
  lsr a
  lsr a
  and #$000E
  tax
  lda $E2FE,x
  and $0C42
  bne @exit
  lda $E2FE,x
  sta $00
  jsl $008408
  sep #$10
  phy
  lda #$0129
  jsl $03A34C
  bcc @none
  lda #$0080
  sta $0CEA
  lda $0C42
  ora $00
  sta $0C42
  inc $0C40
  lda a:$0073
  sta $7400,y
  lda $10
  asl a
  asl a
  and #$000C
  ora a:$0073
  tax
  lda a:$0039
  sta $0C44
  clc
  adc $E2DE,x
  sta $70E2,y
  lda $02
  sta $7182,y
  lda $00
  sta $79D8,y
@none:
  ply
  rep #$10
@exit:
  rts

; ---- entries run by the interpreter at every width ----
;@ row 03CD07  ; CODE_03CD07
;@ row 03D060  ; bank_03_D060
;@ row 03D127  ; CODE_03D127
;@ row 03D129  ; CODE_03D129
;@ row 03D942  ; CODE_03D942
;@ row 03D9C6  ; CODE_03D9C6
;@ row 03E002  ; bank_03_E002
;@ row 03EC91  ; CODE_03EC91
;@ row 03EEF6  ; CODE_03EEF6
;@ row 03F6B1  ; CODE_03F6B1
