// The batch's own steps on counted pages, each with its opcode's body
// inside (a file per set, so that the sets build side by side).
#include "cpu/interp816_ops.h"

constexpr Interp816BatchRows kInterp816RowsCountedBatch = interp816_make_batch_rows(std::make_index_sequence<256>());
