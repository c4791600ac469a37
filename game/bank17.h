// Translated routines of ROM bank 17: bodies (label + width suffix), the
// entry functions (bare label) and the bank's dispatch rows, generated from
// game/bank17/*.s at build time.
#pragma once
#include "game/bank17_gen.h"
