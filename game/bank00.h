// Translated routines of ROM bank 00: bodies (label + width suffix) and the
// entry stubs (bare label), generated from game/bank00/*.s at build time.
#pragma once
#include "game/bank00_gen.h"
