; The translator's feature fixture: widths after a call, the two kinds of
; hand-over, a call of execute_ptr with the table after it, and an indirect
; jump with known targets. Each routine is run natively and in the
; interpreter from the same image (tests/game/trfeat_test.cpp).
.p816
.smart +
.include "header.inc"

SNES_HEADER "HALVEX TRFEAT", $20, $00, $06, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset

.segment "CODE"
EMPTY_VECTOR_HANDLER
Reset:
  sei
  clc
  xce
loop:
  bra loop

TF_FEAT = 1
.include "exec.s"

.segment "FEAT"

; ---- widths after a call ----

; Returns with a 16-bit accumulator; no body, the interpreter runs it.
;@ row tf_widen exit=M0
tf_widen:
  rep #$20
  rtl

; Reads on after the call at the widths tf_widen leaves.
;@ body tf_call_widen M1X1
.a8
.i8
tf_call_widen:
  jsl tf_widen
  .a16
  lda #$1234
  sta $0F50
  sep #$20
  .a8
  rtl

; The same with a callee body of this bank.
;@ body tf_wide_body M1X1 exit=M0
tf_wide_body:
  rep #$20
  rts

;@ body tf_call_body M1X1
tf_call_body:
  jsr tf_wide_body
  .a16
  lda #$5678
  sta $0F54
  sep #$20
  .a8
  rtl

; Returns with 16-bit index registers when $0F5F is not 0.
;@ row tf_maybe exit_check
tf_maybe:
  lda $0F5F
  beq :+
  rep #$10
: rts

; With 16-bit index registers the bytes after the call read LDY #$EA05.
;@ body tf_call_maybe M1X1
.i8
tf_call_maybe:
  jsr tf_maybe
  ldy #$05
  nop
  sty $0F52
  sep #$10
  rtl

; ---- hand-overs of both kinds ----

;@ body tf_hand_bal M1X1 handover=tf_bal_site
tf_hand_bal:
  lda #$11
  sta $0F40
tf_bal_site:
  lda #$22
  sta $0F41
  rtl

;@ body tf_hand_tail M1X1 tail=tf_tail_site
tf_hand_tail:
  lda #$11
  sta $0F40
tf_tail_site:
  lda #$22
  sta $0F41
  rtl

; Interrupt-handler code that calls them (the harness's caller address):
; what follows the call runs only where the handler's rest is interpreted.
tf_irq_bal:
  jsl tf_hand_bal
  lda #$33
  sta $0F42
  rti
tf_irq_tail:
  jsl tf_hand_tail
  lda #$33
  sta $0F42
  rti

; ---- execute_ptr with the table after the call ----

;@ body tf_choose M1X1
;@ table tf_choose_tab 3
tf_choose:
  lda $0F60
  jsl execute_ptr
tf_choose_tab:
  .word .loword(tf_ch0), .loword(tf_ch1), .loword(tf_other)
  .word .loword(tf_ch3) ; a fourth word the table annotation leaves out
tf_ch0:
  lda #$A0
  sta $0F61
  rtl
tf_ch1:
  lda #$A1
  sta $0F61
  rtl
tf_ch3:
  lda #$A3
  sta $0F61
  rtl

;@ body tf_other M1X1
tf_other:
  lda #$A2
  sta $0F61
  rtl

; ---- JML [$0003] with known targets ----

; The pointer at $0003 comes from two byte tables by $0F70; only targets 0-3
; are known to the translation, and only at 8-bit A and index.
;@ body tf_jump M1X1 M1X0
;@ jump tf_jump_site tf_j0,tf_j1,tf_j2,tf_other at=M1X1 tail
tf_jump:
  ldx $0F70
  lda tf_jlo,x
  sta $03
  lda tf_jhi,x
  sta $04
  lda #^tf_jump
  sta $05
tf_jump_site:
  jml [$0003]
tf_jlo:
  .byte <tf_j0, <tf_j1, <tf_j2, <tf_other, <tf_j4
tf_jhi:
  .byte >tf_j0, >tf_j1, >tf_j2, >tf_other, >tf_j4
tf_j0:
  lda #$B0
  bra tf_jdone
tf_j1:
  lda #$B1
  bra tf_jdone
tf_j2:
  lda #$B2
  bra tf_jdone
tf_j4:
  lda #$B4
tf_jdone:
  sta $0F71
  rtl

; ---- beam reads in a loop ----

; Latches the counters and reads V's low byte until the line is $50 or
; later, storing each line read from $0F90 on, then H's low byte at $0F9F.
;@ body tf_beam M1X1
.a8
.i8
tf_beam:
  ldx #$00
@wait:
  lda $2137
  lda $213D
  sta $0F90,x
  inx
  cmp #$50
  bcc @wait
  lda $213C
  sta $0F9F
  rtl

; ---- the latch through addresses the translation cannot know ----

; Latches the counters through $2100,X and through ($F0),Y, each followed in
; its block by plain work before the counters are read, and stores H's low
; byte and V's low byte of each latch from $0FA0 on.
;@ body tf_beam_indexed M1X1
.a8
.i8
tf_beam_indexed:
  ldx #$37
  lda $2100,x
  lda $0F80
  sta $0F81
  lda $0F82
  sta $0F83
  lda $0F84
  sta $0F85
  lda $213C
  sta $0FA0
  lda $213D
  sta $0FA1
  lda #$00
  sta $F0
  lda #$21
  sta $F1
  ldy #$37
  lda ($F0),y
  lda $0F80
  sta $0F81
  lda $0F82
  sta $0F83
  lda $213C
  sta $0FA2
  lda $213D
  sta $0FA3
  rtl

; The same with a 16-bit index, then with a word read whose high byte is
; the latch ($2136,X), H's and V's low bytes stored from $0FA4 on.
;@ body tf_beam_wide M1X1
.a8
.i8
tf_beam_wide:
  rep #$10
.i16
  ldx #$0037
  lda $2100,x
  lda $0F80
  sta $0F81
  lda $0F82
  sta $0F83
  lda $213C
  sta $0FA4
  lda $213D
  sta $0FA5
  rep #$20
.a16
  ldx #$0036
  lda $2100,x
  lda $0F80
  sta $0F82
  sep #$20
.a8
  lda $213C
  sta $0FA6
  lda $213D
  sta $0FA7
  sep #$10
.i8
  rtl

; ---- undriven bits ----

; Reads HVBJOY through $41F2,X, JOYA through $3FF0,Y and RDNMI through a
; direct page at $4200, each address's operand or page byte unlike the
; register's page, and stores the bytes from $0FA8 on.
;@ body tf_undriven M1X1
.a8
.i8
tf_undriven:
  ldx #$20
  lda $41F2,x
  sta $0FA8
  ldy #$26
  lda $3FF0,y
  sta $0FA9
  rep #$20
.a16
  lda #$4200
  tcd
  sep #$20
.a8
  lda $10
  sta $0FAA
  rep #$20
.a16
  lda #$0000
  tcd
  sep #$20
.a8
  rtl

; ---- the access's own speed ----

; Latches the counters through $8000,Y with Y = $A137 (DB + 1 : $2137, a
; register counted at the operand's ROM speed), then reads a word at $1FFF,X
; (work RAM and then register space, counted at $0000's speed) before it
; latches them again through $2100,X; H's and V's low bytes stored from
; $0FAC on.
;@ body tf_beam_far M1X1
.a8
.i8
tf_beam_far:
  rep #$10
.i16
  ldy #$A137
  lda $8000,y
  lda $0F80
  sta $0F81
  lda $213C
  sta $0FAC
  lda $213D
  sta $0FAD
  rep #$20
.a16
  ldx #$1FFF
  lda $0000,x
  sta $0F82
  sep #$20
.a8
  ldx #$0037
  lda $2100,x
  lda $213C
  sta $0FAE
  lda $213D
  sta $0FAF
  sep #$10
.i8
  rtl

; ---- a near call whose table target returns for it ----

; Calls tf_pick, whose execute_ptr call picks a target by $0F60: the
; targets return by RTS, for tf_pick, to tf_pick_outer, which stores $B1 at
; $0F62 and returns. The third word, which the table annotation leaves out,
; is reached only through the interpreter making the call.
;@ body tf_pick_outer M1X1
.a8
.i8
tf_pick_outer:
  jsr tf_pick
  lda #$B1
  sta $0F62
  rts
;@ body tf_pick M1X1
;@ table tf_pick_tab 2
tf_pick:
  lda $0F60
  jsl execute_ptr
tf_pick_tab:
  .word .loword(tf_pk0), .loword(tf_pk1)
  .word .loword(tf_pk2)
tf_pk0:
  lda #$A0
  sta $0F61
  rts
tf_pk1:
  lda #$A1
  sta $0F61
  rts
tf_pk2:
  lda #$A2
  sta $0F61
  rts
