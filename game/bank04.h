// Translated routines of ROM bank 04: bodies (label + width suffix), the
// entry functions (bare label) and the bank's dispatch rows, generated from
// game/bank04/*.s at build time.
#pragma once
#include "game/bank04_gen.h"
