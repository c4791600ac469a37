/*
 * Holds one process-wide version number, 10 until the setter changes it.
 */
#include "base/saveload.h"

namespace {
uint32_t s_saveload_version = 10;
}

uint32_t snes_saveload_get_version() { return s_saveload_version; }
void snes_saveload_set_version(uint32_t version) { s_saveload_version = version; }
