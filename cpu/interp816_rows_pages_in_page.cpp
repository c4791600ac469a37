// The opcode bodies for records with read pages and no counting, for steps
// whose opcode leaves room for every operand byte in its page (a file per
// set, so that the sets build side by side).
#include "cpu/interp816_ops.h"

constexpr Interp816InPageRows kInterp816RowsPagesInPage =
    interp816_make_in_page_rows<kBusPages>(std::make_index_sequence<256>());
