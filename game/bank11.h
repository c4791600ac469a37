// Translated routines of ROM bank 11: bodies (label + width suffix), the
// entry functions (bare label) and the bank's dispatch rows, generated from
// game/bank11/*.s at build time.
#pragma once
#include "game/bank11_gen.h"
