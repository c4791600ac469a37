// Translated routines of ROM bank 07: bodies (label + width suffix), the
// entry stubs (bare label) and the bank's dispatch rows, generated from
// game/bank07/*.s at build time.
#pragma once
#include "game/bank07_gen.h"
