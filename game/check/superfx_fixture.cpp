/*
 * Plants the wait-for-GO routine at both work-RAM entry points of a start state, and reaches the
 * loaded cartridge through g_snes to write GSU programs and read registers back. Without a Super
 * FX cartridge the program write does nothing and the register list is empty.
 */
#include "game/check/superfx_fixture.h"

#include "runtime/bus/cpu_bus.h"
#include "snes/cart.h"
#include "snes/chips/superfx.h"
#include "snes/snes.h"

namespace b00test {

namespace {
// The work-RAM routine: STX $3034 (PBR), STA $301E (R15), then LDA $3030 /
// AND #$0020 / BNE back until GO clears, RTL (16-bit accumulator).
const std::vector<uint8_t> kRunRoutine = {
    0x8E, 0x34, 0x30,  // STX $3034
    0x8D, 0x1E, 0x30,  // STA $301E
    0xAD, 0x30, 0x30,  // LDA $3030
    0x29, 0x20, 0x00,  // AND #$0020
    0xD0, 0xF8,        // BNE the LDA
    0x6B,              // RTL
};
SuperFx* superfx() {
  Cart* cart = g_snes ? g_snes->cart : nullptr;
  return cart && cart->type == kCartSuperFx ? cart->superfx : nullptr;
}
}  // namespace

void plant_superfx_routines(StartState& st) {
  // Both entry points get the same bytes, so a caller of either meets the same wait.
  st.mem.push_back({kSuperFxRun, kRunRoutine});
  st.mem.push_back({kSuperFxRunResult, kRunRoutine});
}

void put_superfx_program(uint32_t addr, const std::vector<uint8_t>& bytes) {
  SuperFx* fx = superfx();
  if (!fx || !fx->rom) return;
  // LoROM packs 32 KiB a bank: $03:9000 gives 3 * 0x8000 + 0x1000 = 0x19000. The mask below wraps
  // what runs past the ROM's end.
  const uint32_t off = ((addr >> 16) & 0x7F) * 0x8000 + (addr & 0x7FFF);
  for (size_t i = 0; i < bytes.size(); i++) fx->rom[(off + i) & fx->rom_mask] = bytes[i];
}

Options superfx_options(Options opt) {
  opt.superfx = true;
  return opt;
}

std::vector<uint8_t> superfx_registers() {
  std::vector<uint8_t> v;
  const SuperFx* fx = superfx();
  if (!fx) return v;
  for (const SuperFxReg& r : fx->r) {
    // Low byte first, as for SFR and CBR below.
    v.push_back(uint8_t(r.value));
    v.push_back(uint8_t(r.value >> 8));
  }
  const uint8_t rest[] = {uint8_t(fx->sfr), uint8_t(fx->sfr >> 8), fx->pbr, fx->rombr, fx->rambr,
                          uint8_t(fx->cbr), uint8_t(fx->cbr >> 8), fx->scbr, fx->scmr, fx->colr,
                          fx->por, fx->cfgr, fx->clsr};
  v.insert(v.end(), rest, rest + sizeof rest);
  return v;
}

}  // namespace b00test
