// The opcode bodies for records with read pages counted as the owner counts (a file per bus
// kind, so that the three sets build side by side).
#include "cpu/interp816_ops.h"

constexpr Interp816Rows kInterp816RowsCounted = interp816_make_rows<kBusCounted>(std::make_index_sequence<256>());
