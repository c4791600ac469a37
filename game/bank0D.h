// Translated routines of ROM bank 0D: bodies (label + width suffix), the
// entry functions (bare label) and the bank's dispatch rows, generated from
// game/bank0D/*.s at build time.
#pragma once
#include "game/bank0D_gen.h"
