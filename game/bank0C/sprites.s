; The bank-0C sprite entries in a LoROM image of ours: the player-contact
; routines, box and sprite tests, animation and position steps, Super FX
; set-ups, the draw records, the palette-row copy and the spawn and effect
; routines. The console mirrors bank $0C onto the image's first 32 KiB,
; which bank $00 shares (the header, push_sound_queue, a stand-in of ours
; for spawn_ambient_sprite, a synthetic byte table at $00:E9D4). Stand-ins
; of ours for the interpreted code append an id word to the call log at
; $0E00 (its byte count at $0EFF). Entries the interpreter runs from the
; user's ROM at every width keep a dispatch row without a body.
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX BANK0C SPRITES", $20, $14, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
.org $008000
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

.include "bank00/sound_queue.inc"
.include "bank03/sprite_removal.inc"

; A stand-in of a bank-03 routine: logs its id (A, Y, P and the widths kept).
.macro STAND03 addr, id
.segment .sprintf("S%06X", addr)
.org addr
  php
  rep #$20
  pha
  lda #id
  jsr .loword(log03)
  pla
  plp
  rtl
.endmacro

; ==== ID test ====
.segment "S0C8EB5"
.org $0C8EB5
.a16
.i8
  .word $0010, $0105, $0133, $0155, $01F0
;@ body CODE_0C8EBF M0X1
CODE_0C8EBF:
  ldx #$08
  lda $7360,y
@next:
  cmp $8EB5,x
  beq @found
  dex
  dex
  bpl @next
  ldx $12
  clc
  rts
@found:
  ldx $12
  sec
  rts

; ==== Player-contact routines: three copies ====
.segment "S0C960A"
.org $0C960A
  rts
.segment "S0C9613"
.org $0C9613
;@ body CODE_0C9613 M0X1 handover=963B,964C
CODE_0C9613:
  ldy $7D36,x
  bmi @touch
  cpx $61B6
  bne $0C960A
  stz $61B6
  rts
@touch:
  lda $7E04
  beq @test
  pla
  jml $03B25B
@test:
  lda $7C18,x
  sec
  sbc $6122
  sec
  sbc $7BB8,x
  cmp #$FFF8
  bcc $0C964C
.assert * = $0C963B, error, "CODE_0C9613: the hand-over moved"
  sta $0F42
  rts
.segment "S0C964C"
.org $0C964C
  sta $0F44
  rts

.segment "S0C96CF"
.org $0C96CF
;@ body CODE_0C96CF M0X1
CODE_0C96CF:
  lda $7BB6,x
  clc
  adc $7BB6
  sta $04
  lda $7CD6,x
  sec
  sbc $7CD6
  sta $00
  bpl @x
  eor #$FFFF
  inc a
@x:
  cmp $04
  bcs @done
  lda $7BB8,x
  clc
  adc $7BB8
  sta $04
  lda $7CD8,x
  sec
  sbc $7CD8
  sta $02
  bpl @y
  eor #$FFFF
  inc a
@y:
  cmp $04
@done:
  rts
.assert * = $0C9706, error, "CODE_0C96CF: its return moved"

.segment "S0C9926"
.org $0C9926
;@ body CODE_0C9926 M0X1 handover=9950,9961
CODE_0C9926:
  ldy $7D36,x
  bpl c9926_apart
  lda $7E04
  beq @test
  ply
  pla
  jml $03B25B
@test:
  lda $7C18,x
  sec
  sbc $6122
  sec
  sbc $7BB8,x
  cmp #$FFF8
  bcc $0C9961
  bra $0C9950
.segment "S0C9950"
.org $0C9950
  sta $0F42
  rtl
  .res 4, $EA
c9926_apart:
  cpx $61B6
  bne $0C9960
  stz $61B6
.assert * = $0C9960, error, "CODE_0C9926: its return moved"
  rtl
  sta $0F44
  rtl

.segment "G0C9981"
.org $0C9981
; GSU program of ours at $08:9981 (the console mirrors bank $08 here): STOP, NOP.
  .byte $00, $01

; ==== Animation steps ====
.segment "S0C9AE7"
.org $0C9AE7
;@ body CODE_0C9AE7 M0X1
CODE_0C9AE7:
  lda $7A96,x
  bne @done
  sep #$20
.a8
  lda $76,x
  eor #$01
  sta $76,x
  tay
  lda ($00),y
  sta $7402,x
  lda #$03
  sta $7A96,x
  rep #$20
.a16
@done:
  rts

.segment "S0C9B02"
.org $0C9B02
;@ body CODE_0C9B02 M0X1 handover=9B2C,9B3D
CODE_0C9B02:
  ldy $7D36,x
  bpl c9b02_apart
  lda $7E04
  beq @test
  ply
  pla
  jml $03B25B
@test:
  lda $7C18,x
  sec
  sbc $6122
  sec
  sbc $7BB8,x
  cmp #$FFF8
  bcc $0C9B3D
  bra $0C9B2C
.segment "S0C9B2C"
.org $0C9B2C
  sta $0F42
  rtl
  .res 4, $EA
c9b02_apart:
  cpx $61B6
  bne $0C9B3C
  stz $61B6
.assert * = $0C9B3C, error, "CODE_0C9B02: its return moved"
  rtl
  sta $0F44
  rtl

; box y positions of frames 0-8 (synthetic)
.segment "T0C9BBC"
.org $0C9BBC
.repeat 9, i
  .word $0100 + i * $11
.endrepeat
;@ body CODE_0C9BCE M0X1
CODE_0C9BCE:
  lda $7A96,x
  bne @done
  sep #$20
.a8
  dec $7402,x
  bpl @frame
  lda #$08
  sta $7402,x
@frame:
  lda #$04
  sta $7A96,x
  lda $7402,x
  asl a
  rep #$20
.a16
  tay
  lda $9BBC,y
  sta $7CD8,x
@done:
  rts

; offsets of the linked sprite: x by facing, y by frame (synthetic)
.segment "T0C9D56"
.org $0C9D56
  .word $0010, $FFF0
.repeat 64, i
  .word ($FFF8 + i) & $FFFF
.endrepeat
.segment "S0C9ED6"
.org $0C9ED6
;@ body CODE_0C9ED6 M0X1
CODE_0C9ED6:
  ldy $7400,x
  lda $70E2,x
  clc
  adc $9D56,y
  sta $00
  lda $7402,x
  asl a
  tay
  lda $7182,x
  clc
  adc $9D5A,y
  sta $02
  ldy $7A36,x
  lda $00
  sta $70E2,y
  lda $02
  sta $7182,y
  rts

.segment "S0C9F76"
.org $0C9F76
;@ body CODE_0C9F76 M0X1 handover=9F89
CODE_0C9F76:
  jsl $03A2F8
  bcc c9f76_done
  ldy $7A36,x
  cpy #$60
  bcs c9f76_none
  lda $6F00,y
  cmp #$0010
.assert * = $0C9F89, error, "CODE_0C9F76: the hand-over moved"
  sta $0F42
  rts
.segment "S0C9F9A"
.org $0C9F9A
c9f76_none:
  pla
  rtl
c9f76_done:
  rts

; ==== Box tests against another sprite; position routines ====
.segment "S0CB21B"
.org $0CB21B
; stand-in of the interpreted slot finder: Y from $0F5E, N and Z from it
  ldy $0F5E
  rts
.segment "S0CB234"
.org $0CB234
;@ body CODE_0CB234 M0X1
CODE_0CB234:
  jsr $B21B
  bmi @done
  beq @done
  lda $7BB6,x
  clc
  adc $7BB6,y
  sta $00
  lda $7CD6,x
  sec
  sbc $7CD6,y
  bpl @x
  eor #$FFFF
  inc a
@x:
  cmp $00
  bcs @done
  lda $7BB8,x
  clc
  adc $7BB8,y
  sta $00
  lda $7CD8,x
  sec
  sbc $7CD8,y
  bpl @y
  eor #$FFFF
  inc a
@y:
  cmp $00
  bcs @done
  stz $7222,x
  sep #$20
.a8
  lda #$10
  sta $18,x
  lda #$02
  sta $19,x
  lda #$04
  sta $7A96,x
  sty $78,x
  lda #$06
  sta $74A2,x
  lda $6FA0,x
  ora #$60
  sta $6FA0,x
  rep #$20
.a16
  lda $7040,x
  and #$FEAF
  sta $7040,x
@done:
  rts

.segment "T0CB632"
.org $0CB632
  .word $0020, $FFE0
.segment "S0CB781"
.org $0CB781
;@ body CODE_0CB781 M0X1
CODE_0CB781:
  ldy $7400,x
  lda $7A36,x
  clc
  adc $B632,y
  cmp $70E2,x
  bmi @left
  cpy #$00
  beq @reached
@no:
  clc
  rts
@left:
  cpy #$00
  beq @no
@reached:
  sta $70E2,x
  stz $7220,x
  sec
  rts

.segment "S0CB90A"
.org $0CB90A
;@ body CODE_0CB90A M0X1
CODE_0CB90A:
  ldy $7D36,x
  bpl @done
  jsl $03A858
@done:
  rts

.segment "S0CBE2D"
.org $0CBE2D
;@ body CODE_0CBE2D M0X1
CODE_0CBE2D:
  lda $7A96,x
  bne @done
  sep #$20
.a8
  dec $18,x
  bpl @index
  lda $00
  sta $18,x
@index:
  ldy $7978,x
  lda ($02),y
  sta $7402,x
  lda ($04),y
  sta $7A96,x
  rep #$20
.a16
@done:
  rts

; ==== Super FX set-ups ====
.segment "S0CC174"
.org $0CC174
;@ body CODE_0CC174 M0X1 handover=C194
CODE_0CC174:
  lda $611C
  sta $3002
  lda $611E
  sta $3004
  lda $7CD6,x
  sta $3006
  lda $7CD8,x
  sta $3008
  lda #$0300
  sta $300C
  ldx #$09
.assert * = $0CC194, error, "CODE_0CC174: the hand-over moved"
  stx $0F42
  rts

.segment "S0CC640"
.org $0CC640
;@ body CODE_0CC640 M0X1
CODE_0CC640:
  lda $7402,x
  bne @done
  lda $7722,x
  bmi @done
  rep #$10
.i16
  lda $16,x
  sta $300A
  lda $76,x
  sta $3018
  ldy $7722,x
  tyx
  lda $03A9CE,x
  sta $3006
  lda $03A9EE,x
  sta $3008
  sep #$10
.i8
  ldx #$08
  lda #$9981
  jsl $7EDE44
  inc $0CF9
  ldx $12
@done:
  rts

;@ body CODE_0CC679 M0X1 handover=C6A4
CODE_0CC679:
  lda $7402,x
  bne $0CC6C3
  lda $7722,x
  bmi $0CC6C3
  rep #$10
.i16
  lda $16,x
  sta $300A
  lda $76,x
  sta $3018
  ldy $7722,x
  tyx
  lda $03A9CE,x
  sta $3006
  lda $03A9EE,x
  sta $3008
  lda #$60C0
.assert * = $0CC6A4, error, "CODE_0CC679: the hand-over moved"
  stx $0F42
  sep #$10
  rts
.segment "S0CC6C3"
.org $0CC6C3
.i8
  rts

.segment "S0CC6F3"
.org $0CC6F3
.a8
;@ body CODE_0CC6F3 M1X1
CODE_0CC6F3:
  ldy $7D36,x
  bpl $0CC6F8
  rts

.segment "S0CC844"
.org $0CC844
.a16
;@ body CODE_0CC844 M0X1 handover=C858
CODE_0CC844:
  rep #$10
.i16
  lda $7902,x
  tax
  lda $700006,x
  cmp #$9D8B
  beq $0CC858
  sep #$10
.i8
  ldx $12
  rts
.assert * = $0CC858, error, "CODE_0CC844: the hand-over moved"
  sep #$10
  stx $0F42
  rts

.segment "S0CC8D4"
.org $0CC8D4
;@ body CODE_0CC8D4 M0X1
CODE_0CC8D4:
  ldy $7D36,x
  bmi @touch
  rts
@touch:
  jsl $03A858
  pla
  jml $03A31E

; ==== Contact hand-offs ====
.segment "S0CD00D"
.org $0CD00D
;@ body CODE_0CD00D M0X1
CODE_0CD00D:
  ldy $7D36,x
  bpl @done
  jsl $03A858
@done:
  rts

; coordinate-list offsets (synthetic)
.segment "T0CD4DF"
.org $0CD4DF
.repeat 128, i
  .word i * 8
.endrepeat
.segment "S0CD6C5"
.org $0CD6C5
  rts
  .word $0004, $0008, $000C
  .byte $21, $43
;@ body CODE_0CD6CE M0X1
CODE_0CD6CE:
  ldy $74A2,x
  bmi $0CD6C5
  ldy $18,x
  lda $D4DF,y
  clc
  adc #$5DA6
  sta $00
  ldy #$7E
  sty $02
  sep #$20
.a8
  ldy $78,x
  lda $D6CC,y
  sta $0E
  stz $0F
  ldy $79,x
  lda $D6CC,y
  sta $0C
  stz $0D
  ldy $7A36,x
  lda $D6CC,y
  sta $0A
  stz $0B
  rep #$20
.a16
  lda $7180,x
  and #$00FF
  asl a
  asl a
  asl a
  sta $08
  ldy #$04
@tile:
  lda $796A,y
  clc
  adc $08
  sta $796A,y
  dey
  dey
  bpl @tile
  rep #$10
.i16
  lda $7362,x
  sta $06
  lda #$0004
  sta $04
@pass:
  ldy $04
  lda $16,x
  cmp $D6C6,y
  bcc @first
  lda $19,x
  sec
  sbc $D6C6,y
  and #$00FF
  asl a
  asl a
  tay
  bra @place
@first:
  ldy #$0000
@place:
  phx
  ldx $06
  lda [$00],y
  sec
  sbc a:$0039
  sta $6028,x
  iny
  iny
  lda [$00],y
  sec
  sbc a:$003B
  sta $602A,x
  ldy $04
  lda $602C,x
  and #$FE00
  ora $796A,y
  sta $602C,x
  plx
  lda $06
  clc
  adc #$0008
  sta $06
  dec $04
  dec $04
  bpl @pass
  sep #$10
.i8
  rts

.segment "S0CDA0C"
.org $0CDA0C
;@ body CODE_0CDA0C M0X1
CODE_0CDA0C:
  ldy $7D36,x
  bpl @done
  jml $03A858
@done:
  rtl

.segment "S0CDB4D"
.org $0CDB4D
;@ body CODE_0CDB4D M0X1
CODE_0CDB4D:
  lda #$FFFF
  sta $0E35
  rtl

; ==== The table read with the shared exit, which pulls a byte the entry
; never pushed (entered by JSR, the return address's low byte goes to the
; data bank and the RTS takes the next two bytes); the palette row ====
.segment "S0CE4E9"
.org $0CE4E9
.a8
;@ body CODE_0CE4E9 M1X1
CODE_0CE4E9:
  jsr $E4ED
  rtl
;@ body CODE_0CE4ED M1X1 exit=X0
CODE_0CE4ED:
  rep #$10
.i16
  txy
  ldx $78,y
  lda f:$00E9D4,x
  sec
  bra shared_exit
.segment "S0CE564"
.org $0CE564
shared_exit:
  xba
  plb
  ldx $12
  rts
.i8
; palette pointers (synthetic): entry n at $0C:8100 + $20 n
.repeat 24, n
  .faraddr $0C8100 + n * $20
.endrepeat
.assert * = $0CE5B1, error, "the pointer table ends where CODE_0CE5B1 begins"
.a16
;@ body CODE_0CE5B1 M0X1
CODE_0CE5B1:
  lda $76,x
  asl a
  clc
  adc $76,x
  tay
;@ body CODE_0CE5B8 M0X1
CODE_0CE5B8:
  phx
  lda $E569,y
  sta $00
  ldx $E56B,y
  stx $02
  ldx #$1C
@copy:
  txy
  lda [$00],y
  sta $7021C2,x
  sta $702F2E,x
  dex
  dex
  bpl @copy
  plx
  rts
;@ body CODE_0CE5D6 M0X1
CODE_0CE5D6:
  phb
  phk
  plb
  jsr $E5B8
  plb
  rtl
.segment "T0C8100"
.org $0C8100
.repeat $300, i
  .byte (i * 13 + 7) & $FF
.endrepeat

; ==== Spawn, removal and effects ====
.segment "S0CEA92"
.org $0CEA92
;@ body CODE_0CEA92 M0X1
CODE_0CEA92:
  phb
  phk
  plb
  phd
  lda #$7960
  tcd
  jsl $0CEAA5
  jsl $03A32E
  pld
  plb
  rtl
;@ body CODE_0CEAA5 M0X1 handover=EAB0
CODE_0CEAA5:
  jsl $03D3EB
  lda #$01E4
  jsl $008B21
.assert * = $0CEAB0, error, "CODE_0CEAA5: the hand-over moved"
  sty $0F42
  rtl

; sound words and next indexes (synthetic)
.segment "T0CF72E"
.org $0CF72E
.repeat 14, i
  .word $0300 + i
.endrepeat
  .word $0021, $0022, $0023, $0024
;@ body CODE_0CF752 M0X1 handover=F767
CODE_0CF752:
  ldy $18,x
  beq cf752_done
  cpy #$04
  bcs cf752_high
  lda $F74A,y
  phy
  jsl $0085D2
  ply
  lda $F72E,y
  tay
.assert * = $0CF767, error, "CODE_0CF752: the hand-over moved"
  sty $0F42
  rts
.segment "S0CF7A3"
.org $0CF7A3
cf752_done:
  rts
cf752_high:
  phy
  jsl $03A496
  ply
  cpy #$05
  bcc cf752_done
  pla
  pla
  jml $03B25B

.segment "S0CF957"
.org $0CF957
;@ body CODE_0CF957 M0X1
CODE_0CF957:
  lda $7902,x
  bpl @done
  pha
  and #$00FF
  asl a
  asl a
  asl a
  asl a
  sta $04
  pla
  and #$7F00
  lsr a
  lsr a
  lsr a
  lsr a
  jsl $03D3F3
@done:
  rtl

.segment "S0CFB64"
.org $0CFB64
;@ body CODE_0CFB64 M0X1 handover=FB77
CODE_0CFB64:
  lda $76,x
  cmp $7182,x
  bpl $0CFB7A
  sta $7182,x
  lda #$0100
  sta $7222,x
  lda #$0001
.assert * = $0CFB77, error, "CODE_0CFB64: the hand-over moved"
  sta $42
  rts
.assert * = $0CFB7A, error, "CODE_0CFB64: its return moved"
  rts

.segment "S0CFE63"
.org $0CFE63
.a8
;@ body CODE_0CFE63 M1X1 tail=8F3F
CODE_0CFE63:
  lda $7400,x
  cmp $7A38,x
  bne @turn
  rts
@turn:
  phy
  jmp $8F3F
.segment "S0C8F3F"
.org $0C8F3F
; stand-in of the interpreted rest: pulls Y, notes it
  ply
  sty $0F46
  rts

.segment "S0CFF61"
.org $0CFF61
; The game never enters this body: the service at $03:B4DF it calls is
; code for a 16-bit accumulator, which read at 8 bits meets a COP.
;@ body CODE_0CFF61 M1X1 never_entered=M1X1
CODE_0CFF61:
  phy
  txy
  jsl $03B4DF
  ply
  rtl

; ==== Entries the interpreter runs ====
.segment "S0C93FF"
.org $0C93FF
  rts
.segment "S0C95CB"
.org $0C95CB
  rts
.segment "S0CA50F"
.org $0CA50F
  rts
.segment "S0CB7EC"
.org $0CB7EC
  rts
;@ row 0C93FF entry=CODE_0C93FF
;@ row 0C95CB entry=CODE_0C95CB
;@ row 0CA50F entry=CODE_0CA50F
;@ row 0CB7EC entry=CODE_0CB7EC

; ==== Bank 00 beside bank 0C: a stand-in for spawn_ambient_sprite (ambient
; slot 8), a synthetic byte table at $00:E9D4, our callers ====
.segment "S008B21"
.org $008B21
.a16
  ldy #$08
  rtl
.segment "T00E9D4"
.org $00E9D4
.repeat $BE, i
  .byte (i * 11 + 5) & $FF
.endrepeat
; Callers of ours at $0C:F100 for the routines that end their caller's
; frame: each clears $0F6A when it resumes.
.segment "S0CF100"
.org $0CF100
.a16
.i8
  jsr $9613
  stz $0F6A
  rtl
  jsl $0C9926
  stz $0F6A
  rtl
  jsl $0C9B02
  stz $0F6A
  rtl
  jsr $C8D4
  stz $0F6A
  rtl
  jsr $9F76
  stz $0F6A
  rtl
.a8
  jsr $E4ED
  stz $0F6A
  rtl

; Callers of ours for the two entries of the shared exit, whose return takes
; bytes the entry never pushed: each call sits where those bytes send the
; return to a landing of ours, which notes its arrival in $0F6C (registers
; and flags kept), and every path ends in the wait on $0F6E. Coming back to the caller clears $0F6A.
; The data bank is the pulled byte there: the notes use long addresses.
.segment "S0CF1E5"
.org $0CF1E5
.a8
.i16
; CODE_0CE4E9's return: the low byte of the return address of the JSL at
; $0C:F2EE and the $E4 of its own JSR: $0C:F1E4 + 1
  php
  pha
  lda #$01
  sta f:$000F6C
  pla
  plp
  jmp .loword(wait_0F6E)
wait_0F6E:
.assert * = $0CF1F2, error, "the wait of our callers moved"
  lda $0F6E
  bne wait_0F6E
.segment "S0CF2EE"
.org $0CF2EE
.i8
  jsl $0CE4E9
  lda #$00
  sta f:$000F6A
  jmp .loword(wait_0F6E)
; CODE_0CE4ED entered by the JSR at $0C:F35C, a byte $A7 pushed before it:
; the data bank gets $5E, the return goes to $0C:A7F3 + 1
.segment "S0CF359"
.org $0CF359
  lda #$A7
  pha
  jsr $E4ED
  lda #$00
  sta f:$000F6A
  jmp .loword(wait_0F6E)
.segment "S0CA7F4"
.org $0CA7F4
.i16
  php
  pha
  lda #$02
  sta f:$000F6C
  pla
  plp
  jmp .loword(wait_0F6E)
.i8

; ==== Stand-ins of the bank-03 routines without a body here ====
; The carry of $03:A2F8 from bit 0 of $0F5A.
.segment "S03A2F8"
.org $03A2F8
  php
  rep #$20
  lda $0F5A
  plp
  lsr a
  rtl
STAND03 $03A496, $0011
STAND03 $03A858, $0012
STAND03 $03B25B, $0013
STAND03 $03B4DF, $0014
.segment "S03D3EB"
.org $03D3EB
  inc $0F48
  rtl
STAND03 $03D3F3, $0016
; graphics-key tables (synthetic)
.segment "T03A9CE"
.org $03A9CE
.repeat 32, i
  .word $1000 + i
.endrepeat
.segment "S03F000"
.org $03F000
.a16
.i8
log03:
  phx
  ldx $0EFF
  sta $0E00,x
  inx
  inx
  stx $0EFF
  plx
  rts
