; The bank-02 sprite routines in a LoROM image of ours. Entries the interpreter runs
; from the user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK02 SPRITES", $20, $14, $07, $00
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
; spawn_sprite_init: the highest free slot of 23 down to 6 in the init state
; with the ID in A; carry clear when none is free.
.segment "SA34C"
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
  clc
  rtl
@found:
  lda #$0002
  sta $6F00,y
  pla
  sta $7360,y
  sec
  rtl

; ---- synthetic ROM tables: two word tables by world and variant ----
.segment "TDACA"
.repeat 12, i
  .word $1000 + i * $0111
.endrepeat
.repeat 12, i
  .word $8000 + i * $0203
.endrepeat

; ==== Player reset and the spawns of sprites $0013 and $0014 ====
.segment "S8922"
.a16
.i8
;@ body CODE_028922 M0X1
CODE_028922:
  stz $60B4
  lda #$0002
  sta $60AC
  stz $617A
  stz $617C
  stz $61D6
  stz $60DE
  stz $60EA
  stz $60E0
  rtl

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
