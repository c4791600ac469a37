; Bank-00 engine routines at their ROM addresses in a Super FX LoROM image,
; for the native-against-interpreter comparison of the translated bodies.
.p816
.include "header.inc"

SNES_HEADER "HALVEX BANK00 CORE", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

; ---- $00:8150 game-mode dispatch and its handler table ----
.segment "S8150"
.a8
.i8
;@ body run_current_gamemode M1X1
run_current_gamemode:
  lda $0118
  asl a
  adc $0118
  tax
  phb
  lda $816C,x
  pha
  pha
  plb
  lda f:$00816B,x
  pha
  lda f:$00816A,x
  pha
  rtl
; $00:816A: 69 entries of (handler - 1, bank). Modes cycle through the fade
; handlers and two small interpreted handlers.
.repeat 69, m
  .if (m .mod 6) = 0
    .faraddr gm_fade_screen_in_out - 1
  .elseif (m .mod 6) = 1
    .faraddr gm1e_start_select_level_fade - 1
  .elseif (m .mod 6) = 2
    .faraddr gm_fade_alt - 1
  .elseif (m .mod 6) = 3
    .faraddr gm16_world_end_cutscene_load - 1
  .elseif (m .mod 6) = 4
    .faraddr mode_handler_a - 1
  .else
    .faraddr mode_handler_b - 1
  .endif
.endrepeat

.segment "S8239"
;@ body disable_nmi M1X1
disable_nmi:
  stz $4200
  stz $420C
  lda #$8F
  sta $2100
  rtl
;@ body enable_nmi M1X1
enable_nmi:
  lda #$81
  sta $4200
  rtl

.segment "S8288"
.a16
.i8
;@ body dma_wram_gen_purpose M0X1
dma_wram_gen_purpose:
  sta $4305
  lda $20
  sta $2181
  ldy $22
  sty $2183
  lda #$8000
  sta $4300
  lda $23
  sta $4302
  ldy $25
  sty $4304
  ldy #$01
  sty $420B
  rtl
;@ body dma_init_gen_purpose M0X1
dma_init_gen_purpose:
  sta $4305
  sty $211B
  ldx #$00
  stx $211B
  inx
  stx $211C
  lda #$3480
  sta $4300
  lda $20
  sta $4302
  ldx $22
  stx $4304
  ldx #$01
  stx $420B
  rtl
.a8
;@ body CODE_0082D0 M1X1
CODE_0082D0:
  jsl disable_nmi
  rep #$20
.a16
  ldy #$00
  stz $20
  stz $22
  lda #$0100
  jsl dma_init_gen_purpose
  lda #$0200
  sta $20
  ldx #$7E
  stx $22
  lda #$BE00
  jsl dma_init_gen_purpose
  stz $20
  ldx #$7F
  stx $22
  lda #$0000
  jsl dma_init_gen_purpose
  ldx #$70
  stx $22
  lda #$7C00
  jsl dma_init_gen_purpose
  lda #$FFFF
  sta f:$7E4002
  lda #$4802
  sta f:$7E4800
  sep #$20
.a8
  rtl
;@ body clear_basic_states M1X1
clear_basic_states:
  rep #$20
.a16
  ldy #$00
  stz $21
  .macro FILL start, count
    lda #start
    sta $20
    lda #count
    jsl dma_init_gen_purpose
  .endmacro
  FILL $0035, $00CB
  FILL $093C, $087A
  FILL $6092, $0166
  FILL $7E08, $01E8
  ldx #$70
  stx $22
  FILL $2604, $51FC
  sep #$20
.a8
  rtl

;@ body execute_ptr M1X1 inline_table
.include "execute_ptr.inc"

.segment "S83A8"
;@ body gm1e_start_select_level_fade M1X1
gm1e_start_select_level_fade:
  ldx $0201
  lda $0200
  and #$0F
  cmp $83C6,x
  bne fade_add
  txa
  and #$01
  eor #$01
  sta $0201
  lda #$20
  sta $0118
  bra fade_tail
; $00:83C4: step per direction, $00:83C6: target per direction, then the
; bytes a direction of 2 or 3 reads.
  .byte $01, $FF
  .byte $0F, $00
  .byte $03, $0C, $EA, $EA, $EA
;@ body gm_fade_screen_in_out M1X1
gm_fade_screen_in_out:
  ldx $0201
  lda $0200
  and #$0F
  cmp $83C6,x
  bne fade_add
  txa
  and #$01
  eor #$01
  sta $0201
  inc $0118
  bra fade_tail
fade_add:
  clc
  adc $83C4,x
  sta $0200
fade_tail:
  plb
  rtl
;@ body gm_fade_alt M1X1
gm_fade_alt:
  dec $0202
  bpl fade_tail
  lda #$02
  sta $0202
  bra gm_fade_screen_in_out
;@ body gm16_world_end_cutscene_load M1X1
gm16_world_end_cutscene_load:
  dec $0202
  bpl fade_tail
  lda #$08
  sta $0202
  bra gm_fade_screen_in_out

.segment "S8408"
;@ body random_number_gen M1X1 M0X1 M0X0
random_number_gen:
  php
  sep #$20
  lda $2137
  lda $213F
  rep #$20
.a16
  lda $213C
  clc
  adc $7970
  sta $7970
  plp
.a8
  rtl

; ---- $00:841F audio-processor upload through the boot loader's handshake ----
.segment "S841F"
.a8
.i8
;@ body SPC700Upload M1X1 lle_yield
SPC700Upload:
  php
  rep #$30
.a16
.i16
  lda #$BBAA
  ldy #$0000
@ready:
  cmp $2140
  bne @ready
  sep #$20
.a8
  lda #$CC
  bra @block
@first_byte:
  lda [$00],y
  iny
  xba
  lda #$00
  bra @send_pair
@next_byte:
  xba
  lda [$00],y
  iny
  xba
@echo:
  cmp $2140
  bne @echo
  inc a
@send_pair:
  rep #$20
  sta $2140
  sep #$20
  dex
  bne @next_byte
@last_echo:
  cmp $2140
  bne @last_echo
@skip_zero:
  adc #$03
  beq @skip_zero
@block:
  pha
  rep #$20
.a16
  lda [$00],y
  bne @header
  dec a:$000C
  bmi @header
  lda a:$000C
  asl a
  adc a:$000C
  tay
  lda $0003,y
  sta $00
  lda $0004,y
  sta $01
  ldy #$0000
  lda [$00],y
@header:
  tax
  iny
  iny
  lda [$00],y
  iny
  iny
  sta $2142
  sep #$20
.a8
  lda #$00
  cpx #$0001
  rol a
  sta $2141
  adc #$7F
  pla
  sta $2140
@ack:
  cmp $2140
  bne @ack
  bvs @first_byte
  stz $2140
  stz $2141
  stz $2142
  stz $2143
  plp
upload_rts:
  rts
.assert upload_rts = $84AB, error, "upload RTS moved"

; $00:84AB: data-set pointers, indexed by the set number (sets 3, 6, 9 here,
; the table's first bytes being the upload's last instructions).
.segment "S84AE"
  .faraddr $038000, $038040, $038080
.res $84E8 - $84B7, $00
; $00:84E8: slot table, four sets per row; rows start at 0, 4, 8, 12.
  .byte $03, $06, $FF, $09
  .byte $03, $06, $FF, $09
  .byte $FF, $FF, $FF, $FF
  .byte $09, $06, $03, $FF
.res $851C - $84F8, $00
; $00:851C: value for $0B48 per music index (negative: left alone).
  .byte $11, $80, $22, $33
.res $852E - $8520, $00
; $00:852E: first slot-table row per music index + 1.
  .byte $00, $00, $04, $08, $0C
.res $8543 - $8533, $00

; ---- $00:8543 music sets ----
.segment "S8543"
.a8
.i8
;@ body set_level_music M1X1
set_level_music:
  stx $014E
;@ body upload_music_data M1X1
upload_music_data:
  ldx $014E
  lda f:$00851C,x
  bmi @no_value
  sta $0B48
@no_value:
  inx
  cpx $0203
  bne @load
  rtl
@load:
  stx $0203
  stz $0205
  lda f:$00852E,x
  tax
  stz $0C
  stz $0D
  stz $0E
  ldy #$00
@slot:
  lda f:$0084E8,x
  cmp $0207,y
  beq @next
  sta $0207,y
  cmp #$FF
  beq @next
  inc $0C
  phx
  phy
  tax
  ldy $0E
  lda f:$0084AB,x
  sta $0000,y
  lda f:$0084AC,x
  sta $0001,y
  lda f:$0084AD,x
  sta $0002,y
  iny
  iny
  iny
  sty $0E
  ply
  plx
@next:
  iny
  inx
  cpy #$04
  bne @slot
  dec $0C
  bmi @ports
  sei
  lda #$FF
  sta $2140
  jsr SPC700Upload
  cli
@ports:
  ldx #$03
@clear:
  stz $2140,x
  dex
  bpl @clear
  rep #$20
  stz a:$004D
  stz a:$004F
  stz a:$0053
  stz a:$0055
  stz a:$0057
  stz a:$0059
  sep #$20
music_done_rtl:
  rtl
.assert music_done_rtl = $85D1, error, "music RTL moved"

;@ body push_sound_queue M1X1 M0X1 M0X0
.include "sound_queue.inc"

; ---- test callers and interpreted handlers ----
.segment "S9000"
.a8
.i8
; execute_ptr caller: the inline table follows the JSL.
exec_caller:
  jsl execute_ptr
  .word exec_t0, exec_t1, exec_t2, exec_t3
exec_t0:
  lda #$10
  sta $0300
  rtl
exec_t1:
  lda #$11
  sta $0300
  rtl
exec_t2:
  lda #$12
  sta $0300
  rtl
exec_t3:
  lda #$13
  sta $0300
  rtl
mode_handler_a:
  inc $0301
  plb
  rtl
mode_handler_b:
  lda #$5B
  sta $0302
  plb
  rtl
; Interpreted callers of the dispatchers, as the game's main loop calls them.
call_gamemode:
  jsl run_current_gamemode
  rtl
call_exec:
  jsl exec_caller
  rtl

; Main lines for the scanline scheduler: call one routine, count its return
; in $0310, then idle until the test stops.
.segment "S9400"
.a8
.i8
sched_divcopy:
  jsl copy_division_lookup_to_sram
  inc $0310
@idle:
  bra @idle
sched_music:
  jsl upload_music_data
  inc $0310
@idle:
  bra @idle
sched_upload:
  jsr SPC700Upload
  inc $0310
@idle:
  bra @idle
.assert sched_divcopy = $9400, error, "scheduler main lines moved"
.assert sched_music = $9409, error, "scheduler main lines moved"
.assert sched_upload = $9412, error, "scheduler main lines moved"

.segment "SB78A"
; Palette copy commands: source offset word (bit 15: direct-page slot),
; destination colour, rows and colours per row; $FFFF closes a list.
palette_load_list:
  .word $0000
  .byte $10, $23
  .word $8004
  .byte $40, $12
  .word $8000
  .byte $00, $11
  .word $8002
  .byte $50, $31
  .word $800A
  .byte $60, $11
  .word $8006
  .byte $70, $11
  .word $8008
  .byte $80, $11
  .word $800C
  .byte $90, $1F
  .word $FFFF
  .res $26 - (* - palette_load_list), $00
  .word $8000
  .byte $A0, $12
  .word $8002
  .byte $B0, $21
  .word $8004
  .byte $C0, $11
  .word $0010
  .byte $D0, $22
  .word $FFFF
  .res $D8 - (* - palette_load_list), $00
  .word $8000
  .byte $00, $14
  .word $8002
  .byte $10, $12
  .word $0100
  .byte $20, $11
  .word $FFFF
  .res $B874 - $B78A - (* - palette_load_list), $00
; Source-offset tables by palette choice.
.repeat 32, i
  .word $0200 + i * $10
.endrepeat
.repeat 32, i
  .word $0600 + i * $10
.endrepeat
.repeat 64, i
  .word $0A00 + i * $08
.endrepeat
.repeat 64, i
  .word $0C00 + i * $08
.endrepeat
.repeat 16, i
  .word $0E00 + i * $06
.endrepeat
.repeat 8, i
  .word $0F00 + i * $04
.endrepeat

.a8
.i8
;@ body load_level_palettes M1X1
load_level_palettes:
.assert load_level_palettes = $BA24, error, "load_level_palettes moved"
  phb
  phk
  plb
  rep #$30
.a16
.i16
  lda $0134
  asl a
  adc $0130
  sta $10
  lda $0138
  asl a
  tax
  lda $B874,x
  ldy $0218
  cpy #$000A
  bne @keep
  lda $B8B4,x
@keep:
  sta $12
  clc
  adc #$003C
  sta $1A
  lda $013C
  asl a
  tax
  lda $B8F4,x
  sta $14
  lda $0140
  asl a
  tax
  lda $B974,x
  sta $16
  lda $0144
  asl a
  tax
  lda $B9F4,x
  sta $18
  lda $0383
  asl a
  tax
  lda $BA14,x
  sta $1C
  ldx #$0000
; Shared loader: copy commands from $00:B78A + X, colours from $5F:A000.
palette_loader:
  lda #$A000
  sta $00
  lda #$5FA0
  sta $01
@command:
  lda $B78A,x
  bpl @offset
  cmp #$FFFF
  beq @done
  and #$7FFF
  tay
  lda $0010,y
@offset:
  tay
  lda $B78D,x
  and #$000F
  sta $03
  lda $B78D,x
  and #$00F0
  lsr a
  lsr a
  lsr a
  lsr a
  sta $05
  lda $B78C,x
  and #$00FF
  asl a
  sta $07
  phx
@row:
  ldx $07
  lda $03
  sta $09
@colour:
  lda [$00],y
  sta f:$702000,x
  sta f:$702D6C,x
  iny
  iny
  inx
  inx
  dec $09
  bne @colour
  lda $07
  clc
  adc #$0020
  sta $07
  dec $05
  bne @row
  plx
  inx
  inx
  inx
  inx
  jmp @command
@done:
  sep #$30
.a8
.i8
  plb
.assert * = $BAE1, error, "palette loader return moved"
  rtl
; Pair tables of CODE_00BAEA, by the caller's X.
  .word $0300, $0380
  .word $0400, $0480

;@ body CODE_00BAEA M1X1
CODE_00BAEA:
.assert CODE_00BAEA = $BAEA, error, "CODE_00BAEA moved"
  phb
  phk
  plb
  rep #$20
.a16
  lda $BAE2,x
  sta $10
  clc
  adc #$0002
  sta $12
  lda $BAE6,x
  sta $14
  ldx #$26
  rep #$10
.i16
  jmp palette_loader
.a8
.i8

.segment "SBB90"
;@ body load_levelmode_0A_palettes M1X1
load_levelmode_0A_palettes:
  phb
  phk
  plb
  rep #$30
.a16
.i16
  lda $0383
  asl a
  tax
  lda $BA14,x
  sta $10
  lda $0144
  asl a
  tax
  lda $B9F4,x
  sta $12
  ldx #$00D8
  jmp palette_loader
.a8
.i8
.assert * = $BBAF, error, "load_levelmode_0A_palettes size"

.segment "PALDATA"
; Colour words seen at $5F:A000 (the same ROM bytes as $03:A000).
.repeat 4096, i
  .word (i * 37) & $7FFF
.endrepeat

.segment "SBBAF"
; $00:BBAF: scene record offsets; $00:BBDB: register map; $00:BBEA: records.
  .word 0, 20, 40
  .res $BBDB - $BBB5, $00
  .byte $05, $06, $07, $08, $09, $0B, $0C, $2C, $2D, $2E, $2F, $30, $31, $0A, $07
scene_records:
  .byte $11, $12, $13, $14, $00, $01, $02, $03, $04, $05, $06, $07, $08, $09, $0A, $0B, $0C, $0D, $0E, $0F
  .byte $21, $22, $23, $24, $01, $09, $11, $22, $33, $44, $55, $66, $17, $02, $1F, $0F, $13, $00, $0C, $11
  .byte $31, $32, $33, $34, $80, $03, $41, $42, $43, $44, $45, $46, $47, $48, $49, $4A, $4B, $4C, $4D, $4E

.segment "SBDA2"
.a8
.i8
;@ body init_scene_regs M1X1
init_scene_regs:
  phb
  phk
  plb
  rep #$10
.i16
  ldy $BBAF,x
  lda $BBEA,y
  sta $011C
  lda $BBEB,y
  sta $0126
  lda $BBEC,y
  sta $012D
  lda $BBED,y
  sta $012E
  lda $BBEE,y
  beq @nobd
  rep #$20
.a16
  lda f:$702000
  sta $0948
  sta f:$702020
  sta f:$702D8C
  lda #$0000
  sta f:$702000
  sta f:$702D6C
  sep #$20
.a8
@nobd:
  ldx #$0000
@copy:
  lda $BBEF,y
  sta $095E,x
  iny
  inx
  cpx #$000F
  bne @copy
  stz $094A
  stz $210A
  ldx #$2100
  stx $00
  sep #$10
.i8
  ldx #$0E
@regs:
  ldy $BBDB,x
  lda $095E,x
  sta ($00),y
  dex
  bpl @regs
  rep #$20
.a16
  stz $094C
  stz $212A
  sep #$20
.a8
  lda #$02
  sta $094B
  sta $2101
  stz $2133
  plb
  rtl

.segment "SBE26"
;@ body copy_division_lookup_to_sram M1X1
copy_division_lookup_to_sram:
  rep #$30
.a16
.i16
  phb
  lda #$03FF
  ldx #$E552
  ldy #$2200
  mvn #$00, #$70
  plb
  sep #$30
.a8
.i8
  rtl

.segment "SBE39"
; Appends the 8 bytes after the caller's JSL to the request list at $096D/$096F.
;@ body CODE_00BE39 M1X1 M0X1 M1X0 args=8
CODE_00BE39:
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

.segment "SBEA6"
;@ body CODE_00BEA6 M0X0
.include "vram_queue.inc"
.a8
.i8

.segment "SC431"
.a8
.i8
;@ body next_irq M1X1
next_irq:
  inc $0125
  sta $4209
  lda #$B1
  sta $4200
  rts

.segment "SD4C3"
.a8
.i8
; Copies the 544-byte sprite attribute shadow at $096D into OAM.
;@ body CODE_00D4C3 M1X1
CODE_00D4C3:
  rep #$20
.a16
  stz $2102
  stz $4300
  lda #$6D04
  sta $4301
  lda #$0009
  sta $4303
  lda #$0220
  sta $4305
  ldx #$01
  stx $420B
  sep #$20
.a8
.assert * = $D4E4, error, "CODE_00D4C3 return moved"
  rts

.segment "SDB94"
; Long-callable tilemap strip upload: D points at the DMA registers.
;@ body CODE_00DB94 M1X1
CODE_00DB94:
  rep #$20
.a16
  phd
  lda #$420B
  tcd
  lda #$1801
  sta $F5
  ldx #$01
.assert * = $DBA2, error, "CODE_00DB94 call moved"
  jsr CODE_00DBA9
  pld
  sep #$20
.a8
  rtl

.a16
;@ body CODE_00DBA9 M0X1
CODE_00DBA9:
.assert CODE_00DBA9 = $DBA9, error, "CODE_00DBA9 moved"
  ldy #$00
  sty $F9
  ldy #$81
  sty $2115
  ldy a:$0077
  beq @rows
  lda #$6DAA
  sta $F7
  lda a:$007B
  sta $2116
  ldy #$40
  sty $FA
  stx $00
  lda a:$007F
  sta $2116
  sty $FA
  stx $00
  stz a:$0077
@rows:
  ldy #$80
  sty $2115
  ldy a:$0079
  beq @done
  lda #$6E2A
  sta $F7
  lda a:$007D
  sta $2116
  lda a:$0083
  sta $FA
  stx $00
  lda a:$0081
  sta $2116
  lda a:$0087
  sta $FA
  stx $00
  lda a:$0085
  sta $2116
  lda a:$0083
  sta $FA
  stx $00
  lda a:$0089
  sta $2116
  lda a:$0087
  sta $FA
  stx $00
  stz a:$0079
@done:
.assert * = $DC1B, error, "CODE_00DBA9 return moved"
  rts
.a8

.segment "SDFE2"
; Stand-in for an interpreted routine: marks that it ran.
;@ row CODE_00DFE2
CODE_00DFE2:
  lda #$5A
  sta $0300
  rts

.segment "SE013"
;@ body CODE_00E013 M1X1
CODE_00E013:
  jsr CODE_00DFE2
  rtl

.segment "SE372"
;@ body push_sound_queue_pres_x M1X1
push_sound_queue_pres_x:
  phx
  ldx $57
  sta $59,x
  inc $57
  plx
  rts

.segment "SE37B"
.a8
.i8
;@ body prepare_tilemap_dma_queue_l M1X1
prepare_tilemap_dma_queue_l:
  phb
  phk
  plb
  jsr prepare_tilemap_dma_queue
  plb
  rtl

; Tilemap list table: 24-bit addresses of the lists' first entries, chosen by
; the byte offset at $0127.
  .addr $4002
  .byte $7E
  .addr $2000
  .byte $7F
  .addr $2400
  .byte $7E
  .res 30, $00

; Runs the selected tilemap list; resets the default list after a run with
; selector 0.
;@ body prepare_tilemap_dma_queue M1X1
prepare_tilemap_dma_queue:
.assert prepare_tilemap_dma_queue = $E3AA, error, "prepare_tilemap_dma_queue moved"
  rep #$10
.i16
  ldy $0127
  ldx $E383,y
  lda $E385,y
  jsr process_tilemap_dma_queue
.i8
  lda $0127
  bne @keep
  sta f:$7E4000
  sta f:$7E4001
  dec a
  sta f:$7E4003
@keep:
  stz $0127
  rts
.assert * = $E3CE, error, "prepare_tilemap_dma_queue overruns $E3CE"

.segment "SE3CE"
; VRAM list table: 24-bit list addresses chosen by the byte offset at $0129.
  .addr $4800
  .byte $7E
  .addr $2000
  .byte $7F
  .addr $2100
  .byte $7E

.segment "SE3D7"
.a8
.i8
;@ body process_vram_dma_queue_l M1X1
process_vram_dma_queue_l:
  phb
  phk
  plb
  jsr process_vram_dma_queue
  plb
  rtl

; Drains a chained list of 12-byte DMA records through channel 0.
;@ body process_vram_dma_queue M1X1
process_vram_dma_queue:
.assert process_vram_dma_queue = $E3DF, error, "process_vram_dma_queue moved"
  rep #$10
.i16
  ldx $0129
  ldy $E3CE,x
  lda $E3D0,x
  phb
  pha
  plb
  sta $00
  rep #$20
.a16
  lda a:$0000,y
  sta $04
  cmp #$4802
  beq @done
  iny
  iny
@record:
  lda a:$0000,y
  sta f:$002116
  lda a:$0004,y
  sta f:$004301
  lda a:$0006,y
  sta f:$004303
  lda a:$0008,y
  sta f:$004305
  lda a:$0002,y
  sep #$20
.a8
  sta f:$002115
  xba
  sta f:$004300
  lda #$01
  sta f:$00420B
  rep #$20
.a16
  lda a:$000A,y
  tay
  cpy $04
  bne @record
  lda f:$000129
  bne @done
  lda #$4802
  sta $4800
@done:
  plb
  stz $0129
  sep #$30
.a8
.i8
  rts
.assert * = $E44A, error, "process_vram_dma_queue overruns $E44A"

; Walks one tilemap list at A:X (16-bit X): write, fill and read-back entries
; through DMA channel 0, up to the entry whose first word has bit 15 set.
.a8
.i16
;@ body process_tilemap_dma_queue M1X0
process_tilemap_dma_queue:
  phb
  pha
  plb
  sta $00
  rep #$20
.a16
@entry:
  ldy a:$0000,x
  bmi @end
  lda a:$0002,x
  and #$1FFF
  inc a
  sta $01
  sta $03
  lda #$0080
  bit a:$0002,x
  bpl @step1
  lda #$0081
@step1:
  sta f:$002115
  sta $05
  tya
  sta f:$002116
  lda a:$0002,x
  and #$2000
  beq @write
  lda #$0003
  sta $03
  lda a:$0004,x
  sta f:$004302
  lda a:$0005,x
  sta f:$004303
  lda f:$002139
  lda #$3981
  bra @common
@end:
  sep #$30
.a8
.i8
  plb
  rts
.a16
.i16
@write:
  lda $00
  sta f:$004304
  ldy #$1801
  bvc @payload
  lsr $01
  lda #$0002
  sta $03
  lda #$1908
  sta f:$004300
  txa
  clc
  adc #$0005
  sta f:$004302
  lda $01
  sta f:$004305
  lda #$0100
  sta f:$00420A
  lda $05
  and #$007F
  sta f:$002115
  lda a:$0000,x
  sta f:$002116
  ldy #$1808
@payload:
  txa
  clc
  adc #$0004
  sta f:$004302
  tya
@common:
  sta f:$004300
  lda $01
  sta f:$004305
  lda #$0100
  sta f:$00420A
  txa
  clc
  adc #$0004
  adc $03
  tax
  jmp @entry
.a8
.i8
.assert * <= $E507, error, "process_tilemap_dma_queue overruns $E507"

.segment "SE507"
;@ body CODE_00E507 M1X1
CODE_00E507:
  lda $4212
  lsr a
  bcs CODE_00E507
  rep #$30
.a16
.i16
  lda $4218
  bit #$000F
  beq @pad1
  lda #$0000
@pad1:
  sta $093C
  tay
  eor $0944
  and $093C
  sta $093E
  sty $0944
  lda $421A
  bit #$000F
  beq @pad2
  lda #$0000
@pad2:
  sta $0940
  tay
  eor $0946
  and $0940
  sta $0942
  sty $0946
  lda $093C
  sta $35
  lda $093E
  sta $37
  sep #$30
.a8
.i8
  rts

.segment "SE552"
; The 1,024-byte division lookup table copied to $70:2200.
.repeat 1024, i
  .byte <((i * 37) ^ (i >> 3))
.endrepeat

; ---- $00:8B21 ambient sprite spawn (A = type, 16-bit A, 8-bit index) ----
.segment "S8B21"
.a16
.i8
;@ body spawn_ambient_sprite M0X1
spawn_ambient_sprite:
  pha
  ldy #$3C
@search:
  lda $6EC0,y
  beq @found
  dey
  dey
  dey
  dey
  bpl @search
  ; Every slot busy: take over the one before the last taken, wrapping to $3C.
  ldy $7E4A
  dey
  dey
  dey
  dey
  bpl @take
  ldy #$3C
@take:
  sty $7E4A
@found:
  lda #$0000
  sta $71E0,y
  sta $71E2,y
  sta $73C0,y
  sta $70A0,y
  sta $7140,y
  sta $7E4C,y
  sta $7E4E,y
  sta $7E8C,y
  sta $7782,y
  sta $7E8E,y
  sta $73C2,y
  sta $7820,y
  sta $6EC2,y
  sta $76E0,y
  sta $7640,y
  sta $7642,y
  sta $7500,y
  sta $75A0,y
  sta $7780,y
  lda #$FFFF
  sta $7322,y
  sta $76E2,y
  lda #$1FFF
  sta $7822,y
  pla
  sta $7320,y
  phx
  rep #$10
.i16
  asl a
  tax
  sep #$20
.a8
  phy
  lda f:$0AB59E,x
  ldy #$0006
@key:
  cmp $6EB5,y
  beq @hit
  dey
  bne @key
  tya
  bra @keyed
@hit:
  tya
  adc #$06
  asl a
  asl a
@keyed:
  rep #$20
.a16
  and #$00FF
  ply
  sta $7140,y
  lda f:$0AB19F,x
  eor #$0030
  sta $7002,y
  lda f:$0AB19E,x
  and #$00FF
  sta $7462,y
  lda f:$0AB39D,x
  and #$FF00
  bpl @pos1
  ora #$00FF
@pos1:
  xba
  sta $7502,y
  lda f:$0AB39E,x
  and #$FF00
  bpl @pos2
  ora #$00FF
@pos2:
  xba
  asl a
  asl a
  asl a
  asl a
  sta $75A2,y
  lda f:$0AAB9E,x
  sta $6F60,y
  lda f:$0AAD9E,x
  sta $6F62,y
  lda f:$0AAF9E,x
  sta $7000,y
  lda #$000E
  sta $6EC0,y
  lda #$00FF
  sta $7460,y
  sep #$10
.i8
  plx
spawn_ambient_rtl:
  rtl
.assert spawn_ambient_rtl = $8C10, error, "spawn RTL moved"

; Per-type tables of the ambient engine (bank $0A, mirrored here), 4 types:
; $AB9E, $AD9E, $AF9E words; $B19E, $B39E byte pairs; $B59E key bytes.
.segment "AMBDATA"
  .word $1111, $1112, $1113, $1114
.res $AD9E - $ABA6, $00
  .word $2221, $2222, $2223, $2224
.res $AF9E - $ADA6, $00
  .word $3331, $3332, $3333, $3334
.res $B19E - $AFA6, $00
  .byte $81, $42, $07, $C3, $FE, $10, $00, $05
.res $B39E - $B1A6, $00
  .byte $05, $FE, $FE, $07, $80, $7F, $00, $00
.res $B59E - $B3A6, $00
  .byte $44, $00, $55, $00, $66, $00, $77, $00

; Audio source streams of data sets 3, 6 and 9 (bank $03).
.segment "AUDDATA"
; Set 3: a two-byte program (BRA to itself) at $0300, started there.
  .word 2, $0300
  .byte $2F, $FE
  .word 0, $0300
.res $8040 - $800A, $00
; Set 6: one byte at $0400.
  .word 1, $0400
  .byte $AA
  .word 0, $0400
.res $8080 - $8049, $00
; Set 9: $FD bytes at $0500 (the counter ends at $FC), one at $0600.
  .word $00FD, $0500
.repeat $FD, i
  .byte (i * 7) & $FF
.endrepeat
  .word 1, $0600
  .byte $55
  .word 0, $0300

; Rows without a body: the ambient-sprite engine's per-frame pass, freeze
; checks and type routines, the other entries the game reaches
; interpreted, and two addresses outside bank 00 whose bytes are data.
;@ row $008AB6
;@ row $008AD7
;@ row $008AE5
;@ row $008AEC
;@ row $008AF2
;@ row $008C12
;@ row $0091C7
;@ row $00921A
;@ row $0092A5
;@ row $0092AD
;@ row $0093DE
;@ row $009ADD
;@ row $00A80E
;@ row $00DC6B
;@ row $00DCAE
;@ row $00DE0C
;@ row $00E023
;@ row $30F010 data
;@ row $A9F585 data
