#include "snes/cpu.h"

#include <cstdlib>

#include "base/saveload.h"

Cpu* cpu_init() { return static_cast<Cpu*>(std::calloc(1, sizeof(Cpu))); }

void cpu_free(Cpu* cpu) { std::free(cpu); }

void cpu_reset(Cpu* cpu) {
  cpu->a = cpu->x = cpu->y = 0;
  cpu->sp = 0x0100;
  cpu->pc = 0;
  cpu->dp = 0;
  cpu->pb = cpu->db = 0;
  cpu->c = cpu->z = cpu->v = cpu->n = 0;
  cpu->i = 1;
  cpu->d = 0;
  cpu->xf = cpu->mf = 1;
  cpu->e = 1;
}

uint8_t cpu_getFlags(const Cpu* cpu) {
  return uint8_t((cpu->n << 7) | (cpu->v << 6) | (cpu->mf << 5) | (cpu->xf << 4) |
                 (cpu->d << 3) | (cpu->i << 2) | (cpu->z << 1) | cpu->c);
}

void cpu_setFlags(Cpu* cpu, uint8_t p) {
  cpu->n = (p >> 7) & 1;
  cpu->v = (p >> 6) & 1;
  cpu->mf = (p >> 5) & 1;
  cpu->xf = (p >> 4) & 1;
  cpu->d = (p >> 3) & 1;
  cpu->i = (p >> 2) & 1;
  cpu->z = (p >> 1) & 1;
  cpu->c = p & 1;
  if (cpu->e) {
    cpu->sp = uint16_t((cpu->sp & 0xFF) | 0x100);
    cpu->mf = cpu->xf = 1;
  }
  if (cpu->xf) {
    cpu->x &= 0xFF;
    cpu->y &= 0xFF;
  }
}

void cpu_saveload(Cpu* cpu, SaveLoadInfo* info) { info->func(info, cpu, sizeof(Cpu)); }
