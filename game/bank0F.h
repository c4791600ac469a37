// Translated routines of ROM bank 0F: bodies (label + width suffix), the
// entry stubs (bare label) and the bank's dispatch rows, generated from
// game/bank0F/*.s at build time.
#pragma once
#include "game/bank0F_gen.h"
