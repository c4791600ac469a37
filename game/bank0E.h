// Translated routines of ROM bank 0E: bodies (label + width suffix), the
// entry functions (bare label) and the bank's dispatch rows, generated from
// game/bank0E/*.s at build time.
#pragma once
#include "game/bank0E_gen.h"
