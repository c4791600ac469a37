// The dispatch rows of ROM bank 00 (sorted by address).
#pragma once
#include <cstddef>

#include "runtime/bodies/dispatch.h"

const DispatchEntry* bank00_rows(size_t* count);
