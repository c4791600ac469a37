/*
 * Defines the shared CPU record and its power-on reset.
 */
#include "runtime/bus/cpu_state.h"

#include <cstring>

CpuState g_cpu;
const char* g_last_recomp_func = "(none)";

void cpu_state_init(CpuState* st, uint8_t* ram) {
  std::memset(st, 0, sizeof *st);
  st->s = 0x01FF;
  st->mf = st->xf = st->e = st->i = 1;
  // Must follow the flag stores it packs.
  st->p = cpu_state_compose_p(st);  // $34
  st->ram = ram;
}
