; Mode 2: BG1 and BG2 4bpp (offset-per-tile map all zero).
.include "rt_twolayer.inc"
SNES_HEADER "HALVEX RT MODE2", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset
RT_TWO_LAYER 2, 4, 3, 4, 5
