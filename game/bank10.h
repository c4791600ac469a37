// Translated routines of ROM bank 10: bodies (label + width suffix), the
// entry functions (bare label) and the bank's dispatch rows, generated from
// game/bank10/*.s at build time.
#pragma once
#include "game/bank10_gen.h"
