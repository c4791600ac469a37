/*
 * Limits the list length at $0FF7 before a translated body scans by it.
 */
#include "game/checks.h"

#include <cstdio>

#include "runtime/bus/cpu_bus.h"

int bank03_group_list_check(CpuState* c) {
  const uint8_t n = cpu_read8(c, 0x00, 0x0FF7);
  uint8_t m = uint8_t(n & 0x0E);
  // $0B masks to $0A and becomes 8; $10 masks to 0 and returns 1.
  if (m > 8) m = 8;
  if (m == n && m != 0) return 0;
  static bool logged = false;
  if (!logged) {
    logged = true;
    std::fprintf(stderr, "[group-remover] list length $%02X is not 2, 4, 6 or 8: scanning %u entries\n", n,
                 unsigned(m / 2));
  }
  cpu_write8(c, 0x00, 0x0FF7, m);
  return m == 0;
}
