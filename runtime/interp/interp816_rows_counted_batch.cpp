// The in-page opcode bodies on counted pages for the batch's steps, which
// count the opcode's operand bytes with it (a file per set, so that the
// sets build side by side).
#include "runtime/interp/interp816_ops.h"

constexpr Interp816InPageRows kInterp816RowsCountedBatch = interp816_make_precounted_rows(std::make_index_sequence<256>());
