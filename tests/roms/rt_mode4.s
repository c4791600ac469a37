; Mode 4: BG1 8bpp over BG2 2bpp.
.include "rt_twolayer.inc"
SNES_HEADER "HALVEX RT MODE4", $20, $00, $07, $00
SNES_VECTORS EmptyVector, EmptyVector, Reset
RT_TWO_LAYER 4, 8, 0, 2, 5
