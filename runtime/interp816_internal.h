// Shared between the interpreter's stepping and opcode files; not a public
// interface.
#pragma once
#include <cstdint>

#include "runtime/interp816.h"

extern const uint8_t kInterp816BaseCycles[256];

// A word at two byte addresses, offered to read16 first.
inline uint16_t interp816_read16(Interp816* c, uint32_t lo, uint32_t hi) {
  uint16_t v;
  if (c->read16 && c->read16(c->owner, lo, hi, &v)) return v;
  uint8_t l = c->read8(c->owner, lo);
  uint8_t h = c->read8(c->owner, hi);
  return uint16_t(l | (h << 8));
}

// Unpacks P, then the width rules: emulation forces M = X = 1 and S into
// page 1; an 8-bit index clears the high bytes of X and Y. A keeps its high byte.
inline void interp816_unpack_flags(Interp816* c, uint8_t p) {
  c->n = (p >> 7) & 1;
  c->v = (p >> 6) & 1;
  c->mf = (p >> 5) & 1;
  c->xf = (p >> 4) & 1;
  c->d = (p >> 3) & 1;
  c->i = (p >> 2) & 1;
  c->z = (p >> 1) & 1;
  c->c = p & 1;
  if (c->e) {
    c->mf = c->xf = 1;
    c->sp = uint16_t((c->sp & 0xFF) | 0x100);
  }
  if (c->xf) {
    c->x &= 0xFF;
    c->y &= 0xFF;
  }
}
