; Mode 3: BG1 8bpp over BG2 4bpp.
.include "rt_twolayer.inc"
SNES_HEADER "HALVEX RT MODE3", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset
RT_TWO_LAYER 3, 8, 0, 4, 6
