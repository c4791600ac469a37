// The opcode bodies for records without read pages (a file per bus
// kind, so that the three sets build side by side).
#include "cpu/interp816_ops.h"

constexpr Interp816Rows kInterp816RowsCallbacks = interp816_make_rows<kBusCallbacks>(std::make_index_sequence<256>());
