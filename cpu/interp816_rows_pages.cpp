// The opcode bodies for records with read pages and no counting (a file per bus
// kind, so that the three sets build side by side).
#include "cpu/interp816_ops.h"

constexpr Interp816Rows kInterp816RowsPages = interp816_make_rows<kBusPages>(std::make_index_sequence<256>());
