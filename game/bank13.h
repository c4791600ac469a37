// Translated routines of ROM bank 13: bodies (label + width suffix), the
// entry stubs (bare label) and the bank's dispatch rows, generated from
// game/bank13/*.s at build time.
#pragma once
#include "game/bank13_gen.h"
