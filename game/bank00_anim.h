// Background tile animation of ROM bank 00 (the per-frame driver, its
// start-up and the 18 animation routines): part of the bank's generated
// bodies and stubs.
#pragma once
#include "game/bank00_gen.h"
