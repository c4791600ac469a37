// Out-of-line parts of the body kit: block cost sums, the return rules and
// the entry stub's report.
#include "runtime/recomp_kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "cpu/interp816.h"

namespace kit {

// The bus past work RAM (see recomp_kit.h), for any bank and for bank 0.
// A byte read first tries the Super FX ROM of the system banks, where
// bodies read their tables through DB (superfx_rom8: bus address noted, the
// byte left on the bus), in a few tests and no saved registers; every other
// byte goes on to the bus's general path in a call of its own, so that its
// register saves stay off the ROM's path. superfx_rom8 touches nothing when
// it fails: the two together are bus_rd8_other. (A word's window test,
// tried the same way, saved nothing: bus_rd16_other already is that test.)
namespace {

[[gnu::noinline]] uint8_t rd8_general(CpuState* c, uint8_t bank, uint16_t a) { return cpu_read8(c, bank, a); }

KIT_INLINE uint8_t rd8_window_first(CpuState* c, uint8_t bank, uint16_t a) {
  uint8_t v;
  if (superfx_rom8(c, bank, a, &v)) return v;
  return rd8_general(c, bank, a);
}
}  // namespace

uint8_t bus_rd8_rest(CpuState* c, uint8_t bank, uint16_t a) { return rd8_window_first(c, bank, a); }
uint16_t bus_rd16_rest(CpuState* c, uint8_t bank, uint16_t a) { return bus_rd16_other(c, bank, a); }
void bus_wr8_rest(CpuState* c, uint8_t bank, uint16_t a, uint8_t v) { bus_wr8_other(c, bank, a, v); }
void bus_wr16_rest(CpuState* c, uint8_t bank, uint16_t a, uint16_t v) { bus_wr16_other(c, bank, a, v); }
uint8_t bus_rd8_rest0(CpuState* c, uint16_t a) { return rd8_window_first(c, 0, a); }
uint16_t bus_rd16_rest0(CpuState* c, uint16_t a) { return bus_rd16_other(c, 0, a); }
void bus_wr8_rest0(CpuState* c, uint16_t a, uint8_t v) { bus_wr8_other(c, 0, a, v); }
void bus_wr16_rest0(CpuState* c, uint16_t a, uint16_t v) { bus_wr16_other(c, 0, a, v); }

HandoverProbe* g_handover_probe = nullptr;
HandoverProbe* g_tail_probe = nullptr;
bool (*g_tail_probe_from)(uint32_t site) = nullptr;
void note_tail(const CpuState* c, uint32_t site, uint32_t target) {
  if (g_tail_probe_from && !g_tail_probe_from(site)) return;  // another body's tail jump
  HandoverProbe* const saved = g_handover_probe;
  g_handover_probe = g_tail_probe;
  note_handover(c, target);
  g_handover_probe = saved;
}

namespace {

struct CostBus {
  uint8_t code[8];
  uint8_t op;
  uint32_t accesses, fixed;
  uint16_t fetch, rom;
};

// One data access: ROM that FastROM speeds up is counted, every other
// region's speed is fixed.
void cost_data(CostBus* bus, uint32_t addr) {
  const uint8_t bank = uint8_t(addr >> 16);
  if (bank >= 0xC0 || (bank >= 0x80 && (addr & 0x8000)))
    bus->rom++;
  else
    bus->fixed += cpu_region_speed(addr);
}
uint8_t cost_read(void* owner, uint32_t addr) {
  auto* bus = static_cast<CostBus*>(owner);
  bus->accesses++;
  uint32_t off = addr - 0x008000;
  if (off < sizeof bus->code) {
    bus->fetch++;
    return bus->code[off];
  }
  // JMP/JSR (a,X) read their table from the code's own bank: at its speed.
  if ((bus->op == 0x7C || bus->op == 0xFC) && addr <= 0xFFFF && (addr & 0x8000)) {
    bus->fetch++;
    return 0;
  }
  cost_data(bus, addr);
  return 0;
}
void cost_write(void* owner, uint32_t addr, uint8_t) {
  auto* bus = static_cast<CostBus*>(owner);
  bus->accesses++;
  cost_data(bus, addr);
}

}  // namespace

int cost_of(int m, int x, std::initializer_list<std::initializer_list<uint8_t>> insns) {
  return int(clocks_of(m, x, insns).cycles);
}

namespace {

// clocks_of over `count` instructions, the i-th of them handed out by
// `insn(i, code)` (its bytes written to code, at most 8).
template <typename Insn>
Cost clocks_over(int m, int x, size_t count, Insn insn) {
  CostBus bus{};
  Cost total{0, 0, 0, 0};
  Interp816* in = interp816_init(&bus, cost_read, cost_write);
  if (!in) return total;
  interp816_set_brk_hook_enabled(in, false);
  in->e = 0;
  in->mf = uint8_t(m & 1);
  in->xf = uint8_t(x & 1);
  in->sp = 0x1FF0;
  for (size_t k = 0; k < count; k++) {
    std::memset(bus.code, 0, sizeof bus.code);
    insn(k, bus.code);
    const uint8_t op = bus.code[0];
    bus.op = op;
    // Conditional branches are counted untaken.
    switch (op) {
      case 0x10: in->n = 1; break;
      case 0x30: in->n = 0; break;
      case 0x50: in->v = 1; break;
      case 0x70: in->v = 0; break;
      case 0x90: in->c = 1; break;
      case 0xB0: in->c = 0; break;
      case 0xD0: in->z = 1; break;
      case 0xF0: in->z = 0; break;
      default: break;
    }
    in->k = 0;
    in->pc = 0x8000;
    in->dp = 0;
    in->db = 0;
    in->x = 0;
    in->y = 0;
    in->a = 0;
    in->sp = 0x1FF0;
    bus.accesses = bus.fixed = 0;
    bus.fetch = bus.rom = 0;
    const int c = interp816_runOpcode(in);
    const uint64_t clocks =
        interp816_insn_clocks(uint32_t(c), uint32_t(bus.accesses), bus.fixed, kClocksPerInternalCycle);
    total = total + Cost{uint32_t(c), uint32_t(clocks), bus.fetch, bus.rom};
  }
  interp816_free(in);
  return total;
}

}  // namespace

Cost clocks_of(int m, int x, std::initializer_list<std::initializer_list<uint8_t>> insns) {
  return clocks_over(m, x, insns.size(), [&](size_t k, uint8_t* code) {
    size_t i = 0;
    for (uint8_t b : insns.begin()[k])
      if (i < 8) code[i++] = b;
  });
}

void charges_of(uint8_t bank, const uint8_t* packed, size_t count, BlockCharge* out) {
  for (size_t c = 0; c < count; c++) {
    const uint8_t groups = *packed++, extra = *packed++;
    Cost total{0, 0, 0, 0};
    for (uint8_t g = 0; g < groups; g++) {
      const int m = packed[0], x = packed[1];
      const uint8_t n = packed[2];
      packed += 3;
      const uint8_t* at = packed;
      std::vector<const uint8_t*> insns;
      for (uint8_t k = 0; k < n; k++) {
        insns.push_back(at);
        at += 1 + at[0];
      }
      total = total + clocks_over(m, x, n, [&](size_t k, uint8_t* code) {
        const uint8_t len = insns[k][0];
        std::memcpy(code, insns[k] + 1, len < 8 ? len : 8);
      });
      packed = at;
    }
    out[c] = charge_of(bank, total + int(extra));
  }
}

int return_rules(CpuState* c, const Frame& f, uint32_t target, uint16_t s0, int n, uint8_t kind,
                 uint32_t site) {
  // The caller has searched the ancestors (a return off the entry level
  // into an ancestor's frame never comes here) while this routine still
  // held the top level.
  pop();
  const uint16_t s1 = uint16_t(s0 + n);
  const uint16_t e_after = uint16_t(f.E + n);
  // A continuation keeps the stack where the pull left it (S1): that is
  // E + n whenever S0 = E, and the only right place when S0 is elsewhere
  // (the pushed-address idioms), where E + n would move S by the offset.
  if (f.K == kind && s0 == f.E) {
    if (int32_t(target) == f.R) return 0;
    const RecompBody b = cpu_dispatch_body_of(c, target);
    if (!b) return interp_tier_dispatch_rewritten_return(c, target, site);
    return cpu_dispatch_pc_body(c, b, target);
  }
  if (f.K != kind && s0 == f.E) return cpu_dispatch_pc_from(c, target, e_after, site);
  const int16_t above = int16_t(uint16_t(s0 - f.E));
  if (above > 0 && interp_bridge_has_direct_paired_bounce())
    return interp_tier_dispatch_rewritten_return(c, target, site);
  if (s1 == f.E && interp_bridge_has_direct_paired_bounce())
    return interp_tier_dispatch_rewritten_return(c, target, site);
  if (above > 0) return cpu_dispatch_pc_from(c, target, s1, site);
  if (s1 != f.E && int16_t(uint16_t(s1 - f.E)) >= 0)
    return interp_tier_dispatch_rewritten_return(c, target, site);
  if (const RecompBody b = cpu_dispatch_body_of(c, target)) return cpu_dispatch_pc_body(c, b, target);
  return interp_tier_dispatch_popped_return(c, target, site, e_after);
}

void stub_leak(int r, const char* label) {
  // Cold: a short list of the entries already reported (by name, since one
  // label may sit in several copies of the string).
  static std::vector<std::string> reported;
  for (const std::string& n : reported)
    if (n == label) return;
  if (reported.size() < 4096) reported.emplace_back(label);
  std::fprintf(stderr, "[recomp] non-local-return SKIP_%d leaked past void alias %s\n", r, label);
  std::fflush(stderr);
}

}  // namespace kit
