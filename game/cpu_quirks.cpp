// The game's quirks for the main CPU.
#include "game/cpu_quirks.h"

namespace {

// One routine of the game relies on PEA #$C2AE leaving Y = 0. The hook
// carries out every PEA itself, with the same bus accesses as the plain
// instruction (the two operand bytes, then the push high byte first), and
// clears Y first when the operand is $C2AE; every other opcode it leaves
// to the interpreter, untouched.
bool pea_c2ae_clears_y(void*, Interp816* c, uint32_t, uint8_t opcode) {
  if (opcode != 0xF4) return false;
  const uint32_t bank = uint32_t(c->pb) << 16;
  const uint8_t lo = c->read8(c->owner, bank | c->pc);
  c->pc++;
  const uint8_t hi = c->read8(c->owner, bank | c->pc);
  c->pc++;
  if (lo == 0xAE && hi == 0xC2) c->y = 0;
  // In emulation mode S runs freely and is put back into page 1 afterwards.
  c->write8(c->owner, c->s, hi);
  c->s--;
  c->write8(c->owner, c->s, lo);
  c->s--;
  if (c->e) c->s = uint16_t((c->s & 0xFF) | 0x100);
  return true;
}

const Interp816Quirks kQuirks = {
    pea_c2ae_clears_y,
    nullptr,
    true,  // PEA alone
    0xF4,
    true,  // pushes as PEA does
    true,  // reads and writes through the bus callbacks alone
};

}  // namespace

const Interp816Quirks* GameCpuQuirks() { return &kQuirks; }
