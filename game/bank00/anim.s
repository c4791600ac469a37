; Background tile animation of bank 00 at its ROM addresses in a Super FX
; LoROM image, with ROM tables of test values, for the native-against-
; interpreter comparison of the translated bodies. The routines run with
; D = $420B (dp $F5 DMAP0/BBAD0, $F7 A1T0, $F9 A1B0, $FA DAS0, $00 MDMAEN),
; DB = $00 and X = $01; every copy is a channel-0 DMA into VMDATA.
.p816
.include "header.inc"

SNES_HEADER "HALVEX BANK00 ANIM", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

FRAME   = $7974   ; game_frame_counter (cartridge RAM window)
INDEX   = $0148   ; tileset_anim_index
TIMER_A = $0B6D
PHASE_A = $0B67
PHASE_B = $0B69
TIMER_B = $0B6F
PHASE_C = $0B6B
TIMER_C = $0B71
EXTRA   = $0CFB

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- $00:9000 interpreted callers (entered by JSR) ----
.segment "S9000"
.a16
.i8
call_driver:
  jsr animate_bg_tilesets
  rts
.a8
call_init:
  jsl init_tileset_animation
  rts

; ---- $00:D571 init_tileset_animation (M1X1, long) and the driver's tables ----
.segment "SD571"
.a8
.i8
;@ body init_tileset_animation M1X1
init_tileset_animation:
  phb
  phd
  phk
  plb
  rep #$20
.a16
  lda #$420B
  tcd
  ldx #$01
  ldy #$80
  sty $2115
  lda #$1801
  sta $F5
  lda #$0020
  sta a:$0000
@pass:
  inc FRAME
  jsr animate_bg_tilesets
  dec a:$0000
  bne @pass
  sep #$20
.a8
  pld
  plb
  rtl
.assert * = $D59D, error, "init size"

; $00:D59D: VRAM word addresses of the 32 phase entries.
.a16
.repeat 32, i
  .word $4000 + i * $40
.endrepeat
; $00:D5DD: sources in bank $52.
.repeat 32, i
  .word $8000 + i * $80
.endrepeat
; $00:D61D: masks against $7E08 at the even entries (odd entries unused).
.repeat 16, i
  .word 1 << i, $FFFF
.endrepeat
.assert * = $D65D, error, "phase tables size"

; ---- $00:D65D animate_bg_tilesets (M0X1) ----
.segment "SD65D"
.a16
.i8
;@ body animate_bg_tilesets M0X1
animate_bg_tilesets:
  lda $61B0
  bne @ticked
  inc TIMER_A
@ticked:
  lda INDEX
  asl a
  tax
  jsr (routine_table,x)
phase_copy:
  lda FRAME
  and #$001E
  asl a
  tay
  lda $7E08
  and $D61D,y
  beq @even
  iny
  iny
@even:
  lda $D59D,y
  sta $2116
  lda $D5DD,y
  sta $F7
  ldy #$52
  sty $F9
  ldy #$80
  sty $FA
  stx $00
  lda EXTRA
  beq @done
  lda #$1280
  sta $2116
  lda #$60C0
  sta $F7
  ldy #$70
  sty $F9
  lda #$0100
  sta $FA
  stx $00
  sta $FA
  lda #$1380
  sta $2116
  lda #$62C0
  sta $F7
  stx $00
  stz EXTRA
@done:
  rts
.assert * = $D6C2, error, "driver size"
;@ table routine_table 18 beyond_x=$01
routine_table:
  .addr r00, r01, r02, r03, r04, r05, r06, r07, r08
  .addr r09, r10, r11, r12, r13, r14, r15, r16, r17
.assert * = $D6E6, error, "routine table size"

; ---- $00:D6E6 routine 4: return straight to the driver's caller ----
.segment "SD6E6"
;@ body bank_00_D6E6=r04 M0X1
r04:
  pla
  ldx #$01
  rts

; routine 0: one of eight 128-word slots from $52:B400 by frame
;@ body bank_00_D6EA=r00 M0X1
r00:
  lda FRAME
  and #$0007
  xba
  lsr a
  ora #$1000
  sta $2116
  lda #$B400
  sta $F7
  ldx #$52
  stx $F9
  ldx #$01
  lda #$0100
  sta $FA
  stx $00
  rts
.assert * = $D70B, error, "routine 0 size"
  .word $9000, $9200, $9400, $9600

; routine 1: 512 bytes from $56, a new picture every 8 frames
;@ body bank_00_D713=r01 M0X1
r01:
  lda FRAME
  lsr a
  lsr a
  and #$0006
  tay
  lda $D70B,y
  sta $F7
  ldx #$56
  stx $F9
  lda #$2F00
  sta $2116
  lda #$0200
  sta $FA
  ldx #$01
  stx $00
  rts
.assert * = $D735, error, "routine 1 size"
  .word $3000, $3100, $3200, $3300
  .word $3800, $3900, $3A00, $3B00
.repeat 16, i
  .word $A000 + i * $200
.endrepeat

; routine 2: 256 + 256 bytes from $52 to two VRAM addresses. One word store
; sets A1B0 and clears DAS0's low byte, X = 1 is both the channel mask (the
; driver calls it with X = 4) and DAS0's high byte.
.assert * = $D765, error, "routine 2 tables"
;@ body tile_animation_02=r02 M0X1
r02:
  lda #$0052
  sta $F9
  ldx #$01
  lda FRAME
  and #$001E
  tay
  lda $D745,y
  sta $F7
  lda FRAME
  and #$0006
  tay
  lda $D735,y
  sta $2116
  stx $FB
  stx $00
  lda $D73D,y
  sta $2116
  stx $FB
  stx $00
  rts
.assert * = $D794, error, "routine 2 size"
.repeat 16, i
  .word $8000 + i * $200
.endrepeat

; routine 3: 512 bytes from $56, a new picture every frame
.assert * = $D7B4, error, "routine 3 table"
;@ body bank_00_D7B4=r03 M0X1
r03:
  lda FRAME
  and #$000F
  asl a
  tay
  lda $D794,y
  sta $F7
  ldx #$56
  stx $F9
  lda #$2F00
  sta $2116
  lda #$0200
  sta $FA
  ldx #$01
  stx $00
  rts
.assert * = $D7D5, error, "routine 3 size"
.repeat 14, i
  .word $C000 + i * $200
.endrepeat

; routine 5: fourteen pictures of 4 frames; its end is the shared tail
.assert * = $D7F1, error, "routine 5 table"
;@ body bank_00_D7F1=r05 M0X1
r05:
  lda PHASE_A
  inc a
  cmp #$0038
  bcc @keep
  lda #$0000
@keep:
  sta PHASE_A
  lsr a
  and #$00FE
  tay
picture_d7d5:
  lda $D7D5,y
shared_tail:
  sta $F7
  ldx #$56
  stx $F9
  lda #$2F00
  sta $2116
  lda #$0200
  sta $FA
  ldx #$01
  stx $00
  rts
.assert picture_d7d5 = $D805, error, "routine 5 picture load"
.assert shared_tail = $D808, error, "shared tail"

; routine 6: steps every 6 ticks; VRAM $7F00 when $0146 is $000A
.assert * = $D81E, error, "routine 5 size"
;@ body bank_00_D81E=r06 M0X1
r06:
  lda TIMER_A
  cmp #$0006
  bcc @show
  stz TIMER_A
  lda PHASE_A
  inc a
  inc a
  and #$000E
  sta PHASE_A
@show:
  ldy PHASE_A
  lda $0146
  cmp #$000A
  bne picture_d7d5
  lda $D7D5,y
  sta $F7
  ldx #$56
  stx $F9
  lda #$7F00
  sta $2116
  lda #$0200
  sta $FA
  ldx #$01
  stx $00
  rts
.assert * = $D858, error, "routine 6 size"
.repeat 8, i
  .word $E000 + i * $100
.endrepeat
.repeat 8, i
  .word $E080 + i * $100
.endrepeat
.repeat 8, i
  .word $8800 + i * $100
.endrepeat
.repeat 8, i
  .word $8880 + i * $100
.endrepeat

; routine 7: steps every 11 ticks; bank $56 and entries 4-7 when $0136 is $000A
.assert * = $D898, error, "routine 7 tables"
;@ body bank_00_D898=r07 M0X1
r07:
  lda TIMER_A
  cmp #$000B
  bcc @show
  stz TIMER_A
  lda PHASE_A
  inc a
  and #$0003
  sta PHASE_A
@show:
  lda PHASE_A
  asl a
  tay
  ldx #$52
  lda $0136
  cmp #$000A
  bne @bank
  tya
  ora #$0008
  tay
  ldx #$56
@bank:
  stx $F9
  ldx #$01
  lda FRAME
  and #$0001
  beq @even
  lda $D858,y
  sta $F7
  lda #$1000
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  lda $D868,y
  sta $F7
  lda #$1100
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  rts
@even:
  lda $D878,y
  sta $F7
  lda #$1080
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  lda $D888,y
  sta $F7
  lda #$1180
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  rts
.assert * = $D91D, error, "routine 7 size"
  .word $9800, $9900, $9A00, $9B00
  .word $9C00, $9D00, $9E00, $9F00

; routine 8: two ticks per frame, steps at 16
.assert * = $D92D, error, "routine 8 tables"
;@ body bank_00_D92D=r08 M0X1
r08:
  inc TIMER_A
  lda TIMER_A
  cmp #$0010
  bcc @show
  stz TIMER_A
  lda PHASE_A
  inc a
  and #$0003
  sta PHASE_A
@show:
  lda PHASE_A
  asl a
  tay
  ldx #$52
  stx $F9
  ldx #$01
  lda $D91D,y
  sta $F7
  lda #$1000
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  lda $D925,y
  sta $F7
  lda #$1100
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  rts

; routine 9: two ticks per frame, four pictures from $56:8000
.assert * = $D977, error, "routine 8 size"
;@ body bank_00_D977=r09 M0X1
r09:
  inc TIMER_A
  lda TIMER_A
  cmp #$0008
  bcc @show
  stz TIMER_A
  lda PHASE_A
  clc
  adc #$0200
  and #$0600
  sta PHASE_A
@show:
  lda PHASE_A
  clc
  adc #$8000
  jmp shared_tail

; routine 10: eight pictures from $56:B000, steps every 8 ticks
.assert * = $D99C, error, "routine 9 size"
;@ body bank_00_D99C=r10 M0X1
r10:
  lda TIMER_A
  cmp #$0008
  bcc @show
  stz TIMER_A
  lda PHASE_A
  clc
  adc #$0200
  and #$0E00
  sta PHASE_A
@show:
  lda PHASE_A
  clc
  adc #$B000
  jmp shared_tail
.assert * = $D9BE, error, "routine 10 size"
.repeat 14, i
  .word $8100 + i * $300
.endrepeat
  .word 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7

; routine 11: routine 2 on even frames; a timed picture on odd frames
.assert * = $D9F6, error, "routine 11 tables"
;@ body bank_00_D9F6=r11 M0X1
r11:
  lda FRAME
  and #$0001
  bne @odd
  jsr r02
  rts
@odd:
  lda PHASE_A
  and #$000F
  asl a
  tay
  lda TIMER_A
  cmp $D9DA,y
  bcc @show
  stz TIMER_A
  inc PHASE_A
  lda PHASE_A
  cmp #$000E
  bne @show
  stz PHASE_A
@show:
  lda $D9BE,y
  jmp shared_tail
.assert * = $DA29, error, "routine 11 size"
.repeat 6, i
  .word $A100 + i * $400, $A200 + i * $400
.endrepeat
.repeat 6, i
  .word $A300 + i * $400, $A080 + i * $400
.endrepeat
  .word 2, 7, 1, 4, 3, 6

; routine 12: timed pictures, halves by frame bit 1
.assert * = $DA65, error, "routine 12 tables"
;@ body bank_00_DA65=r12 M0X1
r12:
  ldy PHASE_A
  lda TIMER_A
  cmp $DA59,y
  bcc @show
  stz TIMER_A
  lda PHASE_A
  inc a
  inc a
  cmp #$000C
  bne @keep
  lda #$0000
@keep:
  sta PHASE_A
@show:
  lda PHASE_A
  asl a
  tay
  ldx #$52
  stx $F9
  ldx #$01
  lda FRAME
  and #$0002
  bne @second
  lda $DA29,y
  sta $F7
  lda #$1000
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  lda $DA2B,y
  sta $F7
  lda #$1100
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  rts
@second:
  lda $DA41,y
  sta $F7
  lda #$1080
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  lda $DA43,y
  sta $F7
  lda #$1180
  sta $2116
  lda #$0100
  sta $4305
  stx $00
  rts

; routine 13: its own timer; routine 7 below 6, else a phase-b picture
.assert * = $DAE4, error, "routine 12 size"
;@ body bank_00_DAE4=r13 M0X1
r13:
  inc TIMER_B
  lda TIMER_B
  cmp #$0006
  bcs step_phase_b
  jmp r07
step_phase_b:
  stz TIMER_B
  lda PHASE_B
  inc a
  inc a
  and #$000E
  sta PHASE_B
  ldy PHASE_B
  jmp picture_d7d5
.assert step_phase_b = $DAF2, error, "routine 13 second half"

; routine 14: routine 12 on odd frames, the phase-b picture on even ones
.assert * = $DB06, error, "routine 13 size"
;@ body bank_00_DB06=r14 M0X1
r14:
  inc TIMER_B
  lda FRAME
  and #$0001
  beq step_phase_b
  jmp r12
.assert * = $DB14, error, "routine 14 size"
  .word $B100, $B300, $B500, $B700

; ---- $00:DB1C routine 15: one copy every sixth call ----
.segment "SDB1C"
;@ body bank_00_DB1C=r15 M0X1
r15:
  lda TIMER_C
  inc a
  cmp #$0006
  bne @count
  inc PHASE_C
  lda #$0000
@count:
  sta TIMER_C
  ldx #$01
  ldy PHASE_C
  cmp #$0000
  beq @copy
  rts
@copy:
  tya
  and #$0006
  tay
  lda $DB14,y
  jmp shared_tail
.assert * = $DB44, error, "routine 15 size"

; ---- $00:DB44 routine 16: two 128-byte copies chosen by the tick; the
; second count is stored again from A ----
.segment "SDB44"
  .word $C100, $C300, $C500, $C700
  .word $C180, $C380, $C580, $C780
.assert * = $DB54, error, "routine 16 tables"
;@ body bank_00_DB54=r16 M0X1
r16:
  ldx #$56
  stx $F9
  ldx #$01
  lda TIMER_A
  lsr a
  and #$0006
  tay
  lda $DB44,y
  sta $F7
  lda #$2F00
  sta $2116
  lda #$0080
  sta $4305
  stx $00
  sta $4305
  lda $DB4C,y
  sta $F7
  lda #$2F80
  sta $2116
  stx $00
  rts
.assert * = $DB86, error, "routine 16 size"

; ---- $00:DB86 routine 17: routine 3 every fourth frame, else routine 12 ----
.segment "SDB86"
;@ body bank_00_DB86=r17 M0X1
r17:
  lda FRAME
  and #$0003
  bne @other
  jmp r03
@other:
  jmp r12
.assert * = $DB94, error, "routine 17 size"

; Tile source pattern: banks $52 and $56 reach these bytes at $8000-$FFFF.
.segment "TILES"
.repeat $8000, i
  .byte ((i * 37) ^ (i >> 7)) & $FF
.endrepeat
