// Translated routines of ROM bank 0C: bodies (label + width suffix), the
// entry functions (bare label) and the bank's dispatch rows, generated from
// game/bank0C/*.s at build time.
#pragma once
#include "game/bank0C_gen.h"
