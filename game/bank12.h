// Translated routines of ROM bank 12: bodies (label + width suffix), the
// entry functions (bare label) and the bank's dispatch rows, generated from
// game/bank12/*.s at build time.
#pragma once
#include "game/bank12_gen.h"
