// The names the CPU bridge still reads the refresh unit's point and stretch
// by, until it asks the unit's queries (snes/refresh.h); given to the bridge
// alone by its build rule.
#pragma once
#include <cstdint>

#include "snes/refresh.h"

inline uint64_t& g_refresh_charged_upto = g_snes_refresh.point;
inline RefreshHCache& g_refresh_h_cache = g_snes_refresh.stretch;
