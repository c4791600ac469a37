; Bank-17 menu routines at their ROM addresses in a Super FX LoROM image, for
; the native-against-interpreter comparison of the translated bodies: the
; menu panel and its 3x3 tile blocks. ROM tables are synthetic;
; push_sound_queue is bank 00's own code (its include file).
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK17 MENU", $20, $14, $07, $00

; Pads the segment up to a ROM address (a routine or table placed behind
; the code before it).
.macro AT addr
  .assert * <= addr, error, "code runs past the next address"
  .res addr - *, $00
.endmacro

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
@loop:
  bra @loop
.segment "VECTORS"
  .word 0, 0, .loword(EmptyVector), .loword(EmptyVector), .loword(EmptyVector), .loword(EmptyVector), 0, .loword(EmptyVector)
  .word 0, 0, .loword(EmptyVector), 0, .loword(EmptyVector), .loword(EmptyVector), .loword(Reset), .loword(EmptyVector)

.a8
.i8
.include "bank00/sound_queue.inc"

; $04:8153 (the image's first 32 KiB): the octants' base directions (bit
; 15: the ratio term subtracts).
.segment "S8153"
  .word $0000, $8040, $0100, $80C0, $7F80, $0040, $0180, $00C0

.segment "SBEA6"
.include "bank00/vram_queue.inc"
.a8
.i8

; $00:C214: the fade records by direction (byte 3 never read).
.segment "SC214"
  .byte $11, $12, $13, $14, $21, $22, $23, $24

; ==== Bank $17 ====
.segment "B17"
.org $178000


; ---- Fade triplet, the dissolve's start ----
AT $178649
;@ body CODE_178649 M1X1
CODE_178649:
  lda $0201
  asl a
  asl a
  tax
  ldy #$04
@copy:
  lda f:$00C214,x
  sta $0996,y
  inx
  dey
  dey
  bpl @copy
  inc $098E
  rts

;@ body CODE_178661 M1X1
CODE_178661:
  stz $6CA2
  lda $011A
  beq start_redraw_rts
;@ body CODE_178669 M1X1 M1X0
CODE_178669:
  lda #$03
  sta $0988
  lda #$06
  sta $098A
start_redraw_rts:
  rts


; ---- Task slots and the straight-line mover ----

; Stand-ins of ours for the slot handlers: each notes the slot's countdown
; and its handler index by the slot.
AT $178700
slot_handler_a:
  lda $09C4,y
  sta $0F80,y
  txa
  sta $0F81,y
  rts
slot_handler_b:
  lda #$B0
  sta $0F82,y
  lda $09C4,y
  sta $0F80,y
  rts


; $17:890B: the handlers by index (entry 0 never used).
AT $17890B
  .word $0000, .loword(slot_handler_a), .loword(slot_handler_b), .loword(slot_handler_a)
  .word .loword(slot_handler_b), .loword(slot_handler_a), .loword(slot_handler_b)

;@ body CODE_178919 M1X1
CODE_178919:
  ldy #$3C
@slot:
  ldx $09C1,y
  beq @next
  lda $09C4,y
  beq @call
  dec a
  sta $09C4,y
@call:
  jsr ($890B,x)
@next:
  dey
  dey
  dey
  dey
  bpl @slot
  rts

; A stand-in of ours for the dissolve's phase after the redraw passes.
dissolve_after:
  lda #$E4
  sta $0F90
  rts


AT $178E42
;@ body CODE_178E42 M1X1
CODE_178E42:
  phy
  lda $0972
  sec
  sbc $702D,y
  sta $03
  bpl @m0
  eor #$FF
  inc a
@m0:
  sta $04
  lda $0973
  sec
  sbc $702E,y
  sta $05
  bpl @m1
  eor #$FF
  inc a
@m1:
  sta $06
  lda $0974
  sec
  sbc $702F,y
  sta $07
  bpl @m2
  eor #$FF
  inc a
@m2:
  sta $08
  ; The dominant coordinate: the later one on a tie.
  ldy #$04
  lda $08
  cmp $06
  bcs @d1
  ldy #$02
  lda $06
@d1:
  cmp $04
  bcs @d2
  ldy #$00
  lda $04
@d2:
  sta $0976
  sty $09
  ; Per-step increments, 8.8: two units on the dominant coordinate, the
  ; others in proportion.
  ldx #$04
@axis:
  cpx $09
  bne @ratio
  rep #$20
.a16
  lda #$0200
  bra @sign
.a8
@ratio:
  stz $4204
  lda $04,x
  sta $4205
  lda a:$0004,y
  sta $4206
  rep #$20
.a16
  lda $4214
  asl a
@sign:
  bit $02,x
  bpl @store
  eor #$FFFF
  inc a
@store:
  sta $097A,x
  sep #$20
.a8
  dex
  dex
  bpl @axis
  stz $6CA4
  stz $6CA6
  stz $6CA8
  lda $03
  sta $00
  lda $05
  sta $01
  jsr .loword(CODE_178F32)
  ply
  sta $021E
  tyx
  inc $09C2,x
mover_rts:
  rts


AT $178EE0
;@ body CODE_178EE0 M1X1
CODE_178EE0:
  rep #$20
.a16
  ldx #$04
@add:
  lda $6CA4,x
  clc
  adc $097A,x
  sta $6CA4,x
  dex
  dex
  bpl @add
  sep #$20
.a8
  dec $0976
  dec $0976
  beq @arrive
  bpl mover_rts
@arrive:
  rep #$10
.i16
  ldx $021C
  lda $13FDA5,x
  bpl @plain
  inc $6CA2
  inc $6CA2
  jsr .loword(CODE_178669)
@plain:
  inx
  inx
  inx
  inx
  stx $021C
  sep #$10
.i8
  tyx
  stz $09C2,x
  lda $0972
  sta $6CA5
  lda $0973
  sta $6CA7
  lda $0974
  sta $6CA9
  rts


AT $178F32
;@ body CODE_178F32 M1X1
CODE_178F32:
  ldx #$00
  lda $00
  bpl @first
  ldx #$04
  eor #$FF
  inc a
@first:
  sta $02
  lda $01
  bpl @second
  inx
  inx
  eor #$FF
  inc a
@second:
  ldy $02
  cmp $02
  beq @ordered
  bcc @ordered
  inx
  tay
  lda $02
@ordered:
  sta $4205
  stz $4204
  sty $4206
  sty $02
  stz $03
  txa
  asl a
  tax
  rep #$30
.a16
.i16
  lda $4216
  asl a
  sec
  sbc $02
  lda $4214
  adc #$0000
  asl a
  tay
  cpy #$0202
  bcc @ratio
  ldy #$0200
@ratio:
  lda $048153,x
  asl a
  sta $02
  tyx
  lda $0BB810,x
  bcc @add
  eor #$FFFF
  inc a
@add:
  clc
  adc $02
  lsr a
  sep #$30
.a8
.i8
  sta $02
  rts


; ---- Sound call keeping Y ----
AT $178F9C
;@ body ret_play_sound_pres_y M1X1
ret_play_sound_pres_y:
  phy
  jsl push_sound_queue
  ply
  rts


; ---- Tile-plane dissolve ----
; The phase dispatcher: entry 0 of its table is the jump's own operand.
AT $178FB6
;@ body CODE_178FB6 M1X1
;@ jump dissolve_jump 178FB9,178FD5,178FDB at=M1X1
CODE_178FB6:
  asl a
  tax
;@ body bank_17_8FB9 M1X1 handover=178FB9
;@ interp $178FB9 its entry lies on the dispatcher's word table, whose bytes the interpreter runs as the console does
dissolve_jump:
  .byte $7C     ; jmp ($8FB9,x)
bank_17_8FB9:
  .word $8FB9
; $17:8FBB: the phases' handlers (entry 1 the start phase, 2 the erase
; passes, 3 the redraw passes, 4 what follows them).
  .word $8FD3, $8FDB, $8FDB, .loword(dissolve_after)
; $17:8FC3: the pass addresses in bank $7E by pass index (bit 0 the odd
; entries, bit 11 the plane sent to the low bytes). Entered at $17:8FB9,
; these bytes run as a load, two stores to ROM and the return at $17:8FC4.
  .word $6000, $2801, $2001, $2800, $3000, $3801, $3001, $3800


; A stand-in of ours for the start phase: the first erase pass.
AT $178FD3
  lda #$0E
dissolve_start_tail:
  sta $098A
  inc $0988
dissolve_pass:
  phb
  ldy $098A
  rep #$10
.i16
  ldx $8FC3,y
  stx $00
  lda #$7E
  pha
  plb
  cpy #$0008
  bcc @redraw
  ldy #$0200
@erase:
  stz a:$0000,x
  inx
  inx
  dey
  bne @erase
  bra @record
@redraw:
  ldy #$0200
@copy:
  lda $0400,x
  sta a:$0000,x
  inx
  inx
  dey
  bne @copy
@record:
  lda #$7E
  pha
  plb
  rep #$20
.a16
  ldx $4800
  lda #$3800
  sta a:$0000,x
  lda $00
  sta a:$0005,x
  lsr a
  bcc @even
  inc a:$0000,x
@even:
  lda $00
  bit #$0800
  beq @high
  lda #$0400
  sta a:$0002,x
  ldy #$1800
  bra @register
@high:
  lda #$0080
  sta a:$0002,x
  ldy #$1900
@register:
  tya
  sta a:$0003,x
  lda #$007E
  sta a:$0007,x
  lda #$03FF
  sta a:$0008,x
  txa
  clc
  adc #$000C
  sta a:$000A,x
  sta $4800
  sep #$30
.a8
.i8
  plb
  dec $098A
  dec $098A
  bmi @advance
  lda $098A
  cmp #$06
  bne @done
  lda #$CE
  sta $094A
  lda #$11
  sta $0967
@advance:
  inc $0988
@done:
  rts


; ---- Menu panel (with its tables) ----
AT $17912F
.a8
.i8
;@ body CODE_17912F M1X1
CODE_17912F:
  rep #$30
.a16
.i16
  lda $1106
  and #$0001
  beq @page
  lda #$0380
@page:
  sta $10
  lda $1129
  asl a
  tax
  lda $93C3,x
  sta $12
  ; Rows 0-11 blank.
  ldx $10
  ldy #$0080
  lda #$21BF
@blank:
  sta $0A06,x
  sta $0B06,x
  sta $0C06,x
  inx
  inx
  dey
  bne @blank
  ; The frame, columns 4-27.
  ldx $10
  ldy #$0000
@frame:
  lda $92C7,y
  ora $12
  sta $0A0E,x
  lda $92F7,y
  ora $12
  sta $0A4E,x
  lda $9327,y
  ora $12
  sta $0A8E,x
  sta $0ACE,x
  sta $0B0E,x
  sta $0B4E,x
  sta $0B8E,x
  sta $0BCE,x
  sta $0C0E,x
  sta $0C4E,x
  sta $0C8E,x
  lda $9357,y
  ora $12
  sta $0CCE,x
  inx
  inx
  iny
  iny
  cpy #$0030
  bcc @frame
  ; The inset box, columns 22-26, rows 2-10.
  ldx $10
  ldy #$0000
@box:
  lda $9387,y
  sta $0AB2,x
  lda $9391,y
  sta $0AF2,x
  sta $0B32,x
  sta $0B72,x
  sta $0BB2,x
  sta $0BF2,x
  sta $0C32,x
  sta $0C72,x
  lda $939B,y
  sta $0CB2,x
  inx
  inx
  iny
  iny
  cpy #$000A
  bcc @box
  ; The three five-tile groups on row 7.
  ldx $10
  ldy #$0000
@groups:
  lda $93A5,y
  ora $12
  sta $0BD2,x
  lda $93AF,y
  ora $12
  sta $0BDC,x
  lda $93B9,y
  ora $12
  sta $0BE6,x
  inx
  inx
  iny
  iny
  cpy #$000A
  bcc @groups
  ; $80 more on the tiles of page 1.
  lda $1106
  and #$0001
  xba
  lsr a
  sta $02
  ; The title, rows 1-2 from column 7.
  lda #$2200
  ora $02
  ora $12
  sta $00
  ldx $10
  ldy #$000D
@title:
  lda $00
  sta $0A54,x
  ora #$0010
  sta $0A94,x
  inc $00
  inx
  inx
  dey
  bne @title
  ; The strip, rows 9-10 from column 5, and column 21.
  lda #$2220
  ora $02
  ora $12
  sta $00
  ldx $10
  ldy #$0010
@strip:
  lda $00
  sta $0C50,x
  ora #$0010
  sta $0C90,x
  inc $00
  inx
  inx
  dey
  bne @strip
  lda $00
  clc
  adc #$0010
  sta $0C50,x
  ora #$0010
  sta $0C90,x
  ; One icon per entry, its tiles by the entry's state.
  sep #$10
.i8
  ldx #$00
@entry:
  lda $1123,x
  asl a
  tay
  lda $93E1,y
  ora $93F9,y
  sta $00
  lda $93CB,x
  clc
  adc $10
  sta $0A
  clc
  adc #$0040
  sta $0C
  clc
  adc #$0040
  sta $0E
  jsr .loword(CODE_179407)
  inx
  inx
  cpx #$06
  bcc @entry
  ; The menu kind's two icons.
  lda $1129
  asl a
  asl a
  tax
@kind:
  lda $93D1,x
  sta $00
  txa
  and #$0002
  tay
  lda $93DD,y
  clc
  adc $10
  sta $0A
  clc
  adc #$0040
  sta $0C
  clc
  adc #$0040
  sta $0E
  jsr .loword(CODE_179407)
  inx
  inx
  txa
  and #$0002
  bne @kind
  lda $1106
  eor #$FFFF
  and #$0001
  sta $1106
  sep #$30
.a8
  rts


; The panel's tables (synthetic): frame rows, inset box, the five-tile
; groups, the kinds' panel words, the icon positions and tiles.
AT $1792C7
  .repeat 24, i
  .word $0100 + i
  .endrepeat
  .repeat 24, i
  .word $0120 + i
  .endrepeat
  .repeat 24, i
  .word $0140 + i
  .endrepeat
  .repeat 24, i
  .word $0160 + i
  .endrepeat
  .repeat 5, i
  .word $0180 + i
  .endrepeat
  .repeat 5, i
  .word $0190 + i
  .endrepeat
  .repeat 5, i
  .word $01A0 + i
  .endrepeat
  .repeat 5, i
  .word $01B0 + i
  .endrepeat
  .repeat 5, i
  .word $01C0 + i
  .endrepeat
  .repeat 5, i
  .word $01D0 + i
  .endrepeat
; $17:93C3: panel word by menu kind (four words).
  .word $0000, $0400, $0C00, $1000
; $17:93CB: top-left of each entry's icon (page 0).
  .word $0B0C, $0B1C, $0B2C
; $17:93D1: the kinds' two icon bases (three kinds).
  .word $2040, $2050, $2460, $2470, $2880, $2890
; $17:93DD: top-left of the two kind icons.
  .word $0A72, $0B72
; $17:93E1 and $17:93F9: entry icon bases by state (states 0-6; the
; second table ends where the block routine begins).
  .word $0200, $0209, $0212, $021B, $0224, $022D, $00F8, $023F, $0248, $0251, $025A, $0263
  .word $2000, $2400, $2800, $2C00, $3000, $0400, $FF00


; ---- One 3x3 tile block ----
AT $179407
;@ body CODE_179407 M1X1 M0X1
CODE_179407:
  ldy #$00
@col:
  tya
  lsr a
  clc
  adc $00
  sta ($0A),y
  inc a
  inc a
  inc a
  sta ($0C),y
  inc a
  inc a
  inc a
  sta ($0E),y
  iny
  iny
  cpy #$06
  bne @col
  rts


; ---- Entry counts ----
; $17:9421: the entries' source bytes in bank $70; $17:9427: where their
; counts go in bank $00.
AT $179421
  .word $2F80, $2F81, $2F90
  .word $1130, $1132, $1135

;@ body CODE_17942D M1X1
CODE_17942D:
  rep #$20
.a16
  stz $10
  phb
  pea $7070
  plb
  plb
  ldx #$00
@entry:
  lda f:$179427,x
  sta $0E
  lda f:$179421,x
  sta $04
  sep #$20
.a8
  stz $00
  lda ($04)
  bmi @store
@count:
  inc $00
  sec
  sbc #$0C
  bpl @count
@store:
  lda $00
  sta [$0E]
  rep #$20
.a16
  inx
  inx
  cpx #$06
  bcc @entry
  plb
  sep #$20
.a8
  rts


; ---- Three-entry menu: cursor and input handlers ----
; $17:95F2 + d: the step of one move by the left/right bits (Right 1, Left 2).
AT $1795F2
  .byte $00, $01, $FF, $00


; The kinds' availability routines by 2 x menu_kind.
AT $179638
menu_available:
  .word .loword(bank_17_9774), .loword(bank_17_9777), .loword(bank_17_9791)

;@ body bank_17_963E M1X1
;@ table menu_available 3
bank_17_963E:
  lda $38
  and #$03
  beq @confirm
  tay
  lda $111D
  sta $00
  clc
  adc $95F2,y
  bmi @refuse
  cmp #$03
  bcs @panel
  sta $111D
  lda $1129
  asl a
  tax
  jsr ($9638,x)
  bne @refuse
  lda $111D
  cmp #$03
  bcs @panel
  lda #$57
  sta $53
  lda $1129
  asl a
  tax
  inc $1117,x
  rts
@panel:
  lda #$C4
  sta $1109
  lda #$32
  sta $110A
  lda $1129
  asl a
  tax
  lda #$03
  sta $1117,x
  lda #$57
  sta $53
  rts
@refuse:
  lda $00
  sta $111D
  lda #$57
  sta $53
  rts
@confirm:
  lda $36
  ora $35
  and #$D0
  beq @done
  lda $111D
  sta $1134
  inc $112C
  lda $1129
  asl a
  tax
  lda #$04
  sta $1117,x
  lda #$09
  sta $53
@done:
  rts


; $17:96BE: the pointer's x over each entry; $17:96C1: its glide steps.
AT $1796BE
  .byte $30, $60, $90
  .byte $04, $FC

;@ body bank_17_96C3 M1X1
bank_17_96C3:
  ldx $111D
  lda $96BE,x
  cmp $1109
  bne @glide
  lda $1129
  asl a
  tax
  dec $1117,x
  rts
@glide:
  ldx #$00
  bcs @right
  inx
@right:
  lda $1109
  clc
  adc $96C1,x
  sta $1109
  rts


; $17:96E7: the kind a side-panel confirm selects (by kind and item);
; $17:96F3: a kind's state after leaving the side panel; $17:96F6: the
; pointer's y at each side-panel item.
AT $1796E7
  .byte $01, $02, $00, $02, $00, $01

AT $1796F3
  .byte $01, $05, $07
  .byte $40, $58

;@ body bank_17_96F8 M1X1
;@ table menu_available 3
bank_17_96F8:
  lda #$02
  sta $111D
  lda $38
  and #$0C
  beq @no_toggle
  lda $112B
  eor #$FF
  and #$01
  sta $112B
  tax
  lda $96F6,x
  sta $110A
  bra @sound
@no_toggle:
  lda $36
  ora $35
  and #$D0
  beq @sideways
  stz $1117
  stz $1119
  stz $111B
  lda $1129
  asl a
  clc
  adc $112B
  tax
  lda $96E7,x
  sta $1129
  inc $1130
  lda #$09
  sta $53
  rts
@sideways:
  lda $38
  and #$03
  cmp #$02
  bne @done
  tay
  lda $1129
  asl a
  tax
  jsr ($9638,x)
  bne @done
  ldx $111D
  lda $96BE,x
  sta $1109
  lda #$3A
  sta $110A
  lda $1129
  tax
  asl a
  tay
  lda $96F3,x
  sta $1117,y
  stz $112B
@sound:
  lda #$57
  sta $53
@done:
  rts


AT $179774
;@ body bank_17_9774 M1X1
bank_17_9774:
  ldx #$00
  rts

;@ body bank_17_9777 M1X1
bank_17_9777:
  lda $111D
  asl a
  tax
@scan:
  lda $1123,x
  bne bank_17_9791
  txa
  clc
  adc $95F2,y
  clc
  adc $95F2,y
  tax
  bmi bank_17_9791
  cpx #$06
  bcc @scan
  .assert * = $179791, error, "bank_17_9777 runs into bank_17_9791"
;@ body bank_17_9791 M1X1
bank_17_9791:
  lda $111D
  asl a
  tax
@scan:
  lda $1123,x
  bne @stop
  txa
  clc
  adc $95F2,y
  clc
  adc $95F2,y
  tax
  bmi @refused
  cpx #$06
  bcc @scan
@stop:
  txa
  lsr a
  sta $111D
  ldx #$00
@refused:
  rts


; ---- Three-entry menu state steps ----
AT $179839
;@ body bank_17_9839 M1X1
bank_17_9839:
  inc $112C
  dec $1110
  bne @done
  inc $112E
@done:
  rts


; ---- Page upload and blocks ----
; $17:995C: the two pages' addresses (bank $00) by bit 0 of the toggle.
AT $17995C
  .word $0A06, $0D86

.a16
;@ body CODE_179960 M0X1
CODE_179960:
  ldy $1106
  bne @page
  clc
  adc #$0380
@page:
  sta $00
  clc
  adc #$0040
  sta $02
  clc
  adc #$0040
  sta $04
  lda $93C3,x
  ora #$218E
  ldy #$00
@cells:
  sta ($00),y
  sta ($02),y
  sta ($04),y
  iny
  iny
  cpy #$06
  bcc @cells
  .assert * = $17998B, error, "CODE_179960 runs into CODE_17998B"
;@ body CODE_17998B M0X0 M0X1 exit=X1
CODE_17998B:
  rep #$10
.i16
  lda $1106
  and #$0001
  asl a
  tay
  stz $01
  ldx $995C,y
  ldy #$3020
  lda #$0300
  jsl CODE_00BEA6
  sep #$10
.i8
  rts
.a8


; ---- Entry counts of the used entries ----
; $17:9B28: the count code by the number of used entries.
AT $179B28
  .word $0002, $0004, $0006, $0008
.a16
.i16
;@ body CODE_179B30 M0X0
CODE_179B30:
  ldx #$0000
  lda $1123
  beq @first
  inx
  inx
@first:
  lda $1125
  beq @second
  inx
  inx
@second:
  lda $1127
  beq @third
  inx
  inx
@third:
  lda $9B28,x
  sta $1132
  rts

;@ body CODE_179B4F M0X0
CODE_179B4F:
  lda #$000C
  sta $1132
  lda $1123
  ora $1125
  ora $1127
  bne @used
  inc $1132
  inc $1132
@used:
  rts
.a8
.i8


; ---- The side-panel wipe ----
AT $179CB7
;@ body bank_17_9CB7 M1X1
bank_17_9CB7:
  phb
  lda #$7E
  pha
  plb
  rep #$20
.a16
  ldx #$00
  lda #$00FF
@fill:
  sta $55C0,x
  dex
  dex
  bne @fill
  plb
  sep #$20
.a8
  lda #$13
  sta $0969
  lda #$02
  sta $0966
  stz $1107
  inc $1130
  rts

;@ body bank_17_9CDE M1X1
bank_17_9CDE:
  rep #$20
.a16
  lda $1107
  and #$00FF
  asl a
  asl a
  asl a
  tax
  lda #$FF00
  sta $7E55C0,x
  sta $7E55C2,x
  sta $7E55C4,x
  sta $7E55C6,x
  sep #$20
.a8
  inc $1107
  lda $1107
  cmp #$15
  bcc @done
  rep #$30
.a16
.i16
  lda $1106
  and #$0001
  asl a
  tay
  stz $01
  ldx $995C,y
  ldy #$3020
  lda #$0300
  jsl CODE_00BEA6
  sep #$30
.a8
.i8
  stz $0969
  stz $0966
  stz $1130
  stz $112B
  lda $96F6
  sta $110A
  lda $1129
  asl a
  tax
  lda #$03
  sta $1117,x
@done:
  rts


; ---- The strip, one column a call ----
AT $179DE0
;@ body bank_17_9DE0 M1X1
bank_17_9DE0:
  rep #$20
.a16
  lda #$0C50
  ldx $1106
  bne @page
  clc
  adc #$0380
@page:
  sta $00
  clc
  adc #$0040
  sta $02
  rep #$10
.i16
  lda $1129
  asl a
  tax
  lda $1122
  and #$00FF
  asl a
  tay
  lda $93C3,x
  ora #$218E
  sta ($00),y
  sta ($02),y
  jsr .loword(CODE_17998B)
  sep #$30
.a8
.i8
  inc $1122
  lda $1122
  cmp #$11
  bcc @done
  lda $1129
  asl a
  tax
  inc $1117,x
@done:
  rts


AT $179E2B
;@ body bank_17_9E2B M1X1 tail=179E30
bank_17_9E2B:
  lda $1129
  asl a
  tax
  brk
  .byte $00
  rts


AT $179E63
;@ body bank_17_9E63 M1X1
bank_17_9E63:
  rep #$20
.a16
  lda #$0C50
  ldx $1106
  bne @page
  clc
  adc #$0380
@page:
  sta $00
  clc
  adc #$0040
  sta $02
  lda $1106
  and #$0001
  eor #$0001
  xba
  lsr a
  sta $0E
  lda $1129
  asl a
  tax
  lda $1122
  and #$00FF
  asl a
  tay
  lsr a
  clc
  adc #$2220
  ora $93C3,x
  ora $0E
  sta ($00),y
  ora #$0010
  sta ($02),y
  rep #$10
.i16
  jsr .loword(CODE_17998B)
  sep #$30
.a8
.i8
  inc $1122
  lda $1122
  cmp #$10
  bcc @done
  lda $1129
  asl a
  tax
  inc $1117,x
@done:
  rts


; ---- Kind 1's second choice ----
AT $179EBE
;@ body bank_17_9EBE M1X1
bank_17_9EBE:
  lda $38
  and #$03
  beq @confirm
  tay
  lda $111D
  clc
  adc $95F2,y
  bmi @done
  cmp #$03
  bcs @done
  asl a
  tax
@scan:
  lda $1123,x
  beq @accept
  txa
  lsr a
  cmp $1134
  beq @accept
  txa
  clc
  adc $95F2,y
  clc
  adc $95F2,y
  tax
  bmi @done
  cpx #$06
  bcc @scan
  rts
@accept:
  txa
  lsr a
  sta $111D
  lda #$57
  sta $53
  inc $1119
@done:
  rts
@confirm:
  lda $36
  ora $35
  and #$D0
  beq @done
  stz $1122
  ldx #$10
  lda $111D
  cmp $1134
  bne @other
  ldx #$0B
@other:
  stx $1119
  rts


AT $179F53
;@ body bank_17_9F53 M1X1
bank_17_9F53:
  lda $1129
  asl a
  tax
  lda #$01
  sta $1117,x
  rts


; ---- The cursor entry's icon ----
AT $17A003
;@ body CODE_17A003 M1X1
CODE_17A003:
  lda $111D
  asl a
  tax
  lda $1123,x
  asl a
  tay
  rep #$20
.a16
  lda $93E1,y
  ora $93F9,y
  sta $00
  lda $93CB,x
  ldy $1106
  bne @page
  clc
  adc #$0380
@page:
  sta $0A
  clc
  adc #$0040
  sta $0C
  clc
  adc #$0040
  sta $0E
  jsr .loword(CODE_179407)
  jsr .loword(CODE_17998B)
  sep #$20
.a8
  rts


; $17:A066: each kind's wait for the menu timer.
AT $17A066
  .byte $01, $03, $10
;@ body bank_17_A069 M1X1
bank_17_A069:
  inc $1110
  ldy $1129
  lda $1129
  asl a
  tax
  lda $1110
  cmp $A066,y
  bcc @done
  inc $1117,x
  stz $1122
  rep #$20
.a16
  lda #$32C4
  sta $1109
  sep #$20
.a8
@done:
  rts


AT $17A09C
;@ body bank_17_A09C M1X1
bank_17_A09C:
  lda $1129
  asl a
  tax
  lda #$03
  sta $1117,x
  rts


; ---- Kind 2's two-way choice ----
; $17:A103: kind 2's state after confirming each choice.
AT $17A103
  .byte $0C, $0D

;@ body bank_17_A105 M1X1
bank_17_A105:
  lda $38
  and #$03
  beq @confirm
  eor #$03
  tay
  lda $1136
  clc
  adc $95F2,y
  bmi @place
  cmp #$02
  bcs @place
  sta $1136
  lda #$57
  sta $53
  bra @place
@confirm:
  lda $36
  ora $35
  and #$D0
  beq @place
  ldx $1136
  lda $A103,x
  sta $111B
  rep #$20
.a16
  lda #$0150
  sta $1110
  sep #$20
.a8
  stz $1122
  cpx #$00
  beq @place
  lda #$09
  sta $53
@place:
  jsr .loword(CODE_17A378)
  rts


; ---- Three-entry menu sprites ----
AT $17A356
;@ body CODE_17A356 M1X1
CODE_17A356:
  rep #$20
.a16
  lda $1109
  sta $6A00
pointer_tile:
  lda #$39C0
  sta $6A02
  lda $112C
  beq @done
  inc $6A02
  inc $6A02
@done:
  sep #$20
.a8
  rts


; $17:A374: the pointer's position at each of the two choices.
AT $17A374
  .word $6850, $68A0

;@ body CODE_17A378 M1X1
CODE_17A378:
  rep #$20
.a16
  lda $1136
  and #$0001
  asl a
  tax
  lda $A374,x
  sta $6A00
  bra pointer_tile
.a8

; $17:A38A: entry 2's tile word by menu kind while the panel flag is set.
  .word $3DE0, $3BE2, $F9E4

;@ body CODE_17A390 M1X1
CODE_17A390:
  lda $1109
  sec
  sbc #$10
  sta $6A08
  lda $110A
  sec
  sbc #$17
  sta $6A09
  rep #$20
.a16
  lda $111D
  asl a
  tax
  lda $1123,x
  asl a
  tax
  lda $93F9,x
  lsr a
  ora #$31C8
  sta $6A0A
  lda $1130
  and #$00FF
  beq @size
  lda $1129
  and #$0003
  asl a
  tax
  lda $A38A,x
  sta $6A0A
@size:
  sep #$20
.a8
  lda $6C00
  ora #$20
  sta $6C00
  rts


; $17:A3DC: the markers' position over each entry.
AT $17A3DC
  .word $2830, $2860, $2890

;@ body CODE_17A3E2 M1X1
CODE_17A3E2:
  rep #$20
.a16
  lda $1134
  asl a
  tax
  lda $A3DC,x
  sta $6A04
  lda $1123,x
  asl a
  tax
  lda $93F9,x
  lsr a
  ora #$31CC
  sta $6A06
  sep #$20
.a8
  lda $6C00
  ora #$08
  sta $6C00
  rts

;@ body CODE_17A409 M1X1
CODE_17A409:
  rep #$20
.a16
  lda $111D
  asl a
  tax
  lda $A3DC,x
  sta $6A08
  lda $93F9
  lsr a
  ora #$31C8
  sta $6A0A
  sep #$20
.a8
  lda $6C00
  ora #$20
  sta $6C00
  rts



; ---- Step counters, dispatchers and hand-overs ----
; A stand-in of ours for $17:A825.
AT $17A825
  inc $0F73
  rts


AT $17A86D
;@ body CODE_17A86D M1X1
CODE_17A86D:
  jsr $A825
  rtl


; ---- The current level's number within its world ----
AT $17A908
;@ body CODE_17A908 M1X1
CODE_17A908:
  rep #$20
.a16
  ldx $0218
  lda $021A
  sec
  sbc $E198,x
  sta $1123
  sep #$20
.a8
  rts


AT $17AA7A
;@ body CODE_17AA7A M1X1
CODE_17AA7A:
  inc $1133
  lda $1133
  cmp #20
  bcc @done
  inc $1127
  stz $1133
@done:
  rts

;@ body CODE_17AA8B M1X1
CODE_17AA8B:
  inc $1133
  lda $1133
  cmp #80
  bcc @done
  inc $1127
  stz $1133
@done:
  rts
; ---- World-map palette colours ----
; $17:AB8A: the two bytes for palette entry 52's low byte (bytes 0 and 2).
AT $17AB8A
  .byte $1F, $EE, $E0, $EE
;@ body CODE_17AB8E M1X1
CODE_17AB8E:
  lda $30
  and #$04
  lsr a
  tax
;@ body CODE_17AB94 M1X1
CODE_17AB94:
  lda $AB8A,x
  sta $702068
  rts



AT $17ABE6
;@ body CODE_17ABE6 M1X1
CODE_17ABE6:
  rep #$20
.a16
  dec $1133
  bne @done
  inc $1148
@done:
  sep #$20
.a8
  rts


; A stand-in of ours for $17:AC94: it returns with a 16-bit accumulator.
AT $17AC94
  rep #$20
  rts


; The Super FX set-up's tables: a word by Y (the search's step count x 2)
; and a byte by Y / 2.
AT $17AD70
  .word $0101, $0202, $0303, $0404, $0505, $0606, $0707
AT $17AD8C
  .byte $11, $22, $33, $44, $55, $66, $77

; The Super FX register set-up. From $17:AD96 on the interpreter runs it:
; the search of the words $1160-$116C from the last, the registers of the
; one found; from $17:ADB5 on, code of ours: R0 = A, then a GSU program of
; ours (R0 + R11 + R12 stored at $70:0018) started and waited for.
AT $17AD93
;@ body CODE_17AD93 M1X1 tail=17AD96
CODE_17AD93:
  jsr $AC94
.a16
  lda #$000C
  sta $00
  stz $02
  rep #$10
.i16
@search:
  ldx $00
  ldy $02
  lda $1160,x
  bne @found
  inc $02
  inc $02
  dec $00
  dec $00
  bpl @search
  lda #$0070
@run:
  .assert * = $17ADB5, error, "the common part begins at $17:ADB5"
  sta $3000
  sep #$20
.a8
  lda #$18
  sta $303A
  lda #$80
  sta $3037
  stz $3039
  rep #$20
.a16
  ldx #$0017
  lda #.loword(setup_gsu_program)
  jsl $7EDE44
  sep #$30
.a8
.i8
  rts
.a16
.i16
@found:
  lda #$0100
  sta $300C
  lda #$0010
  sta $3010
  sta $3012
  lda $1160,x
  sta $3016
  lda $AD70,y
  sta $3018
  tya
  lsr a
  tay
  lda $AD8C,y
  and #$00FF
  bra @run
.a8
.i8
; ADD R11; ADD R12; IWT R1, #$0018; STW (R1); STOP; NOP.
setup_gsu_program:
  .byte $5B, $5C, $F1, $18, $00, $31, $00, $01
AT $17B39E
;@ body CODE_17B39E M1X1
CODE_17B39E:
  php
  sep #$30
  phb
  lda #$70
  pha
  plb
  rep #$20
.a16
  ldx #$00
@swap:
  lda $219A,x
  sta $00
  lda $21BA,x
  sta $219A,x
  lda $00
  sta $21BA,x
  inx
  inx
  cpx #$06
  bcc @swap
  sep #$20
.a8
  plb
  plp
  rts



AT $17B4E6
;@ body CODE_17B4E6 M1X1 tail=17B4ED
CODE_17B4E6:
  lda $1127
  beq @clear
  asl a
  tax
  jmp ($B500,x)
@clear:
  stz $1118
  rts

; Stand-ins of ours for what the jump at $17:B4ED reaches.
AT $17B500
  .word .loword(step_a), .loword(step_b), .loword(step_a), .loword(step_b)
  .res 248, $00
step_a:
  lda #$A1
  sta $0F72
  rts
step_b:
  lda #$B2
  sta $0F72
  rts


; ---- Level picture at a slot point ----
AT $17B687
;@ body CODE_17B687 M1X1
CODE_17B687:
  lda $0218
  lsr a
  tay
  lda $021A
  sec
  sbc $E187,y
;@ body CODE_17B693 M1X1
CODE_17B693:
  asl a
  tax
  lda $E257,x
  sta $00
  stz $01
  lda $E258,x
  sta $02
  stz $03
  rep #$30
.a16
.i16
  lda $0218
  tax
  lda f:$17E198,x
  clc
  adc #$0008
  sta $10
  ldx $6092
  lda $00
  sec
  sbc #$0010
  sta $6000,x
  sta $6010,x
  clc
  adc #$0010
  sta $6008,x
  sta $6018,x
  lda $02
  sec
  sbc #$0016
  sta $6002,x
  sta $600A,x
  clc
  adc #$0010
  sta $6012,x
  sta $601A,x
  lda $1121
  beq @map_words
  stz $00
  ldy $021A
  lda $02B8,y
  and #$00FF
  cmp #$001E
  bcs @result
  cpy $10
  bne @short
  cmp #$0000
  beq @result
@short:
  lda #$0200
  sta $00
@result:
  lda $00
  bra @tiles
@map_words:
  lda $1148
  beq @plain
  lda $114C
  asl a
  tay
  lda $DC4F,y
  lsr a
  sec
  sbc #$0600
  bra @tiles
@plain:
  lda #$0400
@tiles:
  ora #$31CC
  sta $6004,x
  inc a
  inc a
  sta $600C,x
  clc
  adc #$001E
  sta $6014,x
  inc a
  inc a
  sta $601C,x
  lda #$4002
  sta $6006,x
  sta $600E,x
  sta $6016,x
  sta $601E,x
  txa
  clc
  adc #$0020
  sta $6092
  sep #$30
.a8
.i8
  rts



; $0B:B810 (the image's fourth 32 KiB): direction offsets by ratio index.
AT $17B810
  .repeat 257, i
  .word (i * 3) / 2 + $0100 * (i & 1)
  .endrepeat


AT $17BF7C
;@ body CODE_17BF7C M1X1
;@ table map_handlers 6 tail
CODE_17BF7C:
  jsl $17E309
  lda $97
  asl a
  tax
  jmp ($BF87,x)
map_handlers:
  .word $BF93, $C0E7, $C27C, $C339, $C3EB, $C475

; Stand-ins of ours for the six handlers.
AT $17BF93
  lda #$01
  sta $0F70
  rts

AT $17C0E7
  lda #$02
  sta $0F70
  rts

AT $17C27C
  lda #$03
  sta $0F70
  rts

AT $17C339
  lda #$04
  sta $0F70
  rts

AT $17C3EB
  lda #$05
  sta $0F70
  rts

AT $17C475
  lda #$06
  sta $0F70
  rts


AT $17C672
.a16
;@ body CODE_17C672 M0X1
CODE_17C672:
  lda #$19BF
  ldx #$00
@fill:
  sta $0A06,x
  sta $0D86,x
  sta $0B06,x
  sta $0E86,x
  sta $0C06,x
  sta $0F86,x
  sta $0C86,x
  sta $1006,x
  dex
  dex
  bne @fill
  rts
.a8
; $17:C694: each level's first colour set (the next byte its second);
; $17:C6D8: the sets' addresses in bank $5F.
AT $17C694
  .repeat 68, i
  .byte (i * 3) .mod 10
  .endrepeat
  .word $FE00, $FE06, $FE0C, $FE12, $FE18, $FE1E, $FE24, $FE2A, $FE30, $FE36

;@ body CODE_17C6EC M1X1
CODE_17C6EC:
  lda #$5F
  sta $02
  sta $05
  rep #$30
.a16
.i16
  ldx $021A
;@ body CODE_17C6F7 M0X0 exit=M1X1
CODE_17C6F7:
  lda $C694,x
  and #$00FF
  asl a
  tay
  lda $C6D8,y
  sta $00
  lda $C695,x
  and #$00FF
  asl a
  tay
  lda $C6D8,y
  sta $03
  ldx #$0000
@copy:
  txy
  lda [$00],y
  sta $70219A,x
  lda [$03],y
  sta $7021BA,x
  inx
  inx
  cpx #$0006
  bcc @copy
  sep #$30
.a8
.i8
  rts

;@ body CODE_17C72B M1X1
CODE_17C72B:
  lda #$5F
  sta $02
  sta $05
  phx
  rep #$30
.a16
.i16
  lda $112E
  and #$00FF
  sta $00
  ldx $0218
  lda $E198,x
  clc
  adc $00
  tax
  jsr .loword(CODE_17C6F7)
.a8
.i8
  plx
  rtl

;@ body CODE_17C74B M1X1
CODE_17C74B:
  php
  phb
  phk
  plb
  sep #$30
  jsr .loword(CODE_17C6EC)
  plb
  plp
  rtl



; $17:DC4F: palette source words of the world map (synthetic).
AT $17DC4F
  .word $0C00, $0E00, $1000, $FFFE


; $17:E187: each world's first level number; $17:E198: the level number of
; each world's slot 0; $17:E257: the slots' and tabs' screen points (x low,
; y high). The same values as the map's image.
AT $17E187
  .byte 0, 12, 24, 36, 48, 60, 72
  .word $0080, $8000, $0040, $4000, $0080
  .word 0, 12, 24, 36, 48, 60, 72

AT $17E257
  .word $2818, $2840, $2868, $2890, $5018, $5040, $5068, $5090, $7818, $7840, $7868, $7890
  .word $0C20, $0C40, $0C60, $0C80, $0CA0, $0CC0


; A stand-in of ours for $17:E309.
AT $17E309
  inc $0F71
  rtl


; $13:FDA5 (the image's fourth 32 KiB): arrival records, bit 7 of byte 0
; marks an arrival.
AT $17FDA5
  .byte $00, $11, $22, $33, $80, $11, $22, $33, $7F, $00, $00, $00, $FF, $00, $00, $00
  .byte $00, $00, $00, $00, $C0, $00, $00, $00, $01, $00, $00, $00, $80, $00, $00, $00

; Bank $5F's colour words (the image's fourth 32 KiB): ten sets of three.
AT $17FE00
  .repeat 30, i
  .word $0421 * (i + 1)
  .endrepeat
