// Translated routines of ROM bank 05: bodies (label + width suffix), the
// entry stubs (bare label) and the bank's dispatch rows, generated from
// game/bank05/*.s at build time.
#pragma once
#include "game/bank05_gen.h"
