// Translated routines of ROM bank 06: bodies (label + width suffix), the
// entry stubs (bare label) and the bank's dispatch rows, generated from
// game/bank06/*.s at build time.
#pragma once
#include "game/bank06_gen.h"
