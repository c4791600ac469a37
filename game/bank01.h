// Translated routines of ROM bank 01: bodies (label + width suffix), the
// entry stubs (bare label) and the bank's dispatch rows, generated from
// game/bank01/*.s at build time.
#pragma once
#include "game/bank01_gen.h"
