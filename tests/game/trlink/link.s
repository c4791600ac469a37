; The link fixture: a bank translated against the game's banks 00, 02 and 03
; (linked), whose image holds those banks' real code for the routines it
; calls, from the game's include files: its calls and tail jumps into them
; run their bodies directly. A routine the image holds only as a stand-in is
; run by the interpreter, linked or not.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX TRLINK", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

.include "bank00/sound_queue.inc"
.include "bank02/player_reset.inc"
.include "bank03/sprite_removal.inc"

; A stand-in for spawn_ambient_sprite ($00:8B21), which has a body in bank 00.
.segment "S8B21"
.a16
.i8
  lda #$0077
  sta $0F80
  rtl

.segment "LINK"
; push_sound_queue (8-bit A), CODE_028922 (16-bit A), then the stand-in.
;@ body tl_calls M1X1
.a8
.i8
tl_calls:
  lda #$21
  jsl $0085D2
  rep #$20
  .a16
  jsl $028922
  jsl $008B21
  sep #$20
  .a8
  rtl

; Removes the sprite in slot 8 through a tail jump into
; despawn_sprite_free_slot, whose RTL returns to this routine's caller.
;@ body tl_tail M0X1
.a16
.i8
tl_tail:
  ldx #$08
  jml $03A32E
