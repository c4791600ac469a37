; Cx4: the S-CPU points the chip at a program in ROM ($00:C000) and starts
; it; the program reads the data ROM's sine entry for a quarter of pi
; (entry 576), subtracts on the ALU, stores both into data RAM and halts.
; The S-CPU waits for the halt and copies data RAM $6000-$6003 to $0020.
; $A5 at $00FF when done.
.p816
.include "header.inc"

SNES_HEADER "HALVEX CX4 RUN", $20, $F3, $07, $00

.segment "EXTHDR"
  .byte "  ", "HCX4", 0, 0, 0, 0, 0, 0, 0, 0, 0, $10   ; chipset sub-type $10: Cx4

.segment "VECTORS"
  .word 0, 0, Empty, Empty, Empty, Empty, 0, Empty
  .word 0, 0, Empty, 0, Empty, Empty, Reset, Empty

.segment "CODE"
Empty:
  rti

Reset:
  sei
  clc
  xce
  rep #$10
  .i16
  sep #$20
  .a8
  ldx #$1FFF
  txs
  ; Program base $00:C000, page 0, start at word 0.
  stz $7F49
  lda #$C0
  sta $7F4A
  stz $7F4B
  stz $7F4D
  stz $7F4E
  stz $7F4F
Wait:
  lda $7F5E
  and #$40
  bne Wait
  ldx #0
Copy:
  lda $6000,x
  sta $0020,x
  inx
  cpx #4
  bne Copy
  lda #$A5
  sta $00FF
Done:
  bra Done

; ---- Cx4 program (16-bit words) ----
.segment "CX4PROG"
  .word $7640          ; RDROM #$240 (entry 576)
  .word $6008          ; LD A, rom_data
  .word $E00C          ; ST A -> ram_data
  .word $EC00          ; WRRAM byte 0 -> [dpr + 0]
  .word $ED01          ; WRRAM byte 1 -> [dpr + 1]
  .word $EE02          ; WRRAM byte 2 -> [dpr + 2]
  .word $64C8          ; LD A, #200
  .word $9432          ; SUB A, #50
  .word $E00C          ; ST A -> ram_data
  .word $EC03          ; WRRAM byte 0 -> [dpr + 3]
  .word $FC00          ; HALT
