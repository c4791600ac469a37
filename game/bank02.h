// Translated routines of ROM bank 02: bodies (label + width suffix), the
// entry stubs (bare label) and the bank's dispatch rows, generated from
// game/bank02/*.s at build time.
#pragma once
#include "game/bank02_gen.h"
