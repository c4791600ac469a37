// Translated routines of ROM bank 03: bodies (label + width suffix), the
// entry stubs (bare label) and the bank's dispatch rows, generated from
// game/bank03/*.s at build time.
#pragma once
#include "game/bank03_gen.h"
