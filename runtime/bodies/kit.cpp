// Out-of-line parts of the body kit: the bus past work RAM, block cost
// sums, the return rules and the entry stub's report.
#include "runtime/bodies/kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "cpu/interp816.h"

namespace kit {

SuperFxView g_fx_view{};

// The bus past work RAM (see kit.h), for any bank and for bank 0.
// Bodies reach the Super FX board's game-pak RAM and ROM windows of the
// system banks all the time (their tables through DB, the RAM at
// $6000-$7FFF): those accesses are served here first, from a view of the
// board's memories, then the DMA channel register stores, and every other
// access goes on to what the inline code did (bus_*_other). A window access
// touches exactly what the bus's path touches (the bus address noted, the
// bytes, open bus left as there).
namespace {



[[gnu::noinline]] void fx_view_make() {
  SuperFxView v{};
  v.generation = g_memmap_generation;
  v.snes = g_snes;
  Cart* cart = g_snes ? g_snes->cart : nullptr;
  const SuperFx* fx = cart && cart->type == kCartSuperFx ? cart->superfx : nullptr;
  if (fx) {
    v.cart = cart;
    v.fx = fx;
    if (cart->sram && fx->ram && fx->ram_size) {
      v.ram = fx->ram;
      v.ram_mask = fx->ram_mask & 0x1FFF;
    }
    if (fx->rom && fx->rom_size) {
      v.rom = fx->rom;
      v.rom_mask = fx->rom_mask;
    }
  }
  g_fx_view = v;
}
KIT_INLINE bool fx_view_fresh() { return g_fx_view.generation == g_memmap_generation && g_fx_view.snes == g_snes; }
KIT_INLINE void fx_note(uint8_t bank, uint16_t a) { g_fx_view.cart->lastBusAddr = (uint32_t(bank) << 16) | a; }

// After a change of the map: the view made afresh, this access by the
// general path.
[[gnu::noinline]] uint8_t rd8_made(CpuState* c, uint8_t bank, uint16_t a) {
  fx_view_make();
  return bus_rd8_other(c, bank, a);
}
[[gnu::noinline]] uint16_t rd16_made(CpuState* c, uint8_t bank, uint16_t a) {
  fx_view_make();
  return bus_rd16_other(c, bank, a);
}
[[gnu::noinline]] void wr8_made(CpuState* c, uint8_t bank, uint16_t a, uint8_t v) {
  fx_view_make();
  bus_wr8_other(c, bank, a, v);
}
[[gnu::noinline]] void wr16_made(CpuState* c, uint8_t bank, uint16_t a, uint16_t v) {
  fx_view_make();
  bus_wr16_other(c, bank, a, v);
}
// A read the windows do not serve: the bus's, in a call of its own so that
// its register saves stay off the windows' paths. (With the view made,
// bus_rd8_other and bus_rd16_other find no window there either.)
[[gnu::noinline]] uint8_t rd8_bus(CpuState* c, uint8_t bank, uint16_t a) {
  if (reg_addr(bank, a)) return cpu_read_reg8_fetched(c, bank, a);
  return cpu_read8(c, bank, a);
}
// A store they do not serve: what the inline code did, in a call of its own.
[[gnu::noinline]] void wr8_general(CpuState* c, uint8_t bank, uint16_t a, uint8_t v) { bus_wr8_other(c, bank, a, v); }
[[gnu::noinline]] void wr16_general(CpuState* c, uint8_t bank, uint16_t a, uint16_t v) {
  bus_wr16_other(c, bank, a, v);
}

// A byte: the RAM at $6000-$7FFF (cart_plain_read_ptr), the ROM at
// $8000-$FFFF (superfx_rom8).
KIT_INLINE uint8_t window_rd8(CpuState* c, uint8_t bank, uint16_t a) {
  if (!(bank & 0x40) && a >= 0x6000) {
    if (!fx_view_fresh()) [[unlikely]]
      return rd8_made(c, bank, a);
    const SuperFxView& v = g_fx_view;
    const uint8_t* p = nullptr;
    if (a < 0x8000) {
      if (v.ram && !superfx_owns_ram(v.fx)) p = v.ram + (a & v.ram_mask);
    } else if (v.rom && !superfx_owns_rom(v.fx)) {
      p = v.rom + (superfx_rom_offset(bank, a) & v.rom_mask);
    }
    if (p) {
      fx_note(bank, a);
      const uint8_t b = *p;
      c->open_bus = b;
      return b;
    }
  }
  return rd8_bus(c, bank, a);
}
// A word with both bytes in one window (cpu_read16_superfx_window).
KIT_INLINE uint16_t window_rd16(CpuState* c, uint8_t bank, uint16_t a) {
  if (!(bank & 0x40) && a >= 0x6000) {
    if (!fx_view_fresh()) [[unlikely]]
      return rd16_made(c, bank, a);
    const SuperFxView& v = g_fx_view;
    uint8_t lo, hi;
    if (a < 0x7FFF) {
      if (!v.ram || superfx_owns_ram(v.fx)) return cpu_read16(c, bank, a);
      lo = v.ram[a & v.ram_mask];
      hi = v.ram[(a + 1) & v.ram_mask];
    } else if (a >= 0x8000 && a != 0xFFFF) {
      if (!v.rom || superfx_owns_rom(v.fx)) return cpu_read16(c, bank, a);
      const uint32_t off = superfx_rom_offset(bank, a);
      lo = v.rom[off & v.rom_mask];
      hi = v.rom[(off + 1) & v.rom_mask];
    } else {
      return cpu_read16(c, bank, a);
    }
    fx_note(bank, a);
    c->open_bus = hi;
    return uint16_t(lo | (hi << 8));
  }
  return cpu_read16(c, bank, a);
}
// Stores to the DMA channel registers ($4300-$437F of the system banks),
// which bodies make through a moved direct page, past the windows' tests:
// one that may wait for the beam, the most common, is made without a
// further call (and so without saving registers); every other register
// store goes on to what bus_wr8_other and bus_wr16_other do there.
KIT_INLINE bool dma_store(uint8_t bank, uint16_t a, unsigned n) {
  return !(bank & 0x40) && uint16_t(a - 0x4300) <= 0x80 - n;
}
[[gnu::noinline]] void reg_wr8(CpuState* c, uint8_t bank, uint16_t a, uint8_t v) {
  // (Called for a channel register alone, which dma_store has told.)
  if (uint16_t(a - 0x4300) >= 0x80) __builtin_unreachable();
  if (!g_wlog_any && cpu_write_dma_reg8_unsynced(bank, a, v)) [[likely]] {
    c->open_bus = v;
    return;
  }
  wr8_general(c, bank, a, v);
}
[[gnu::noinline]] void reg_wr16(CpuState* c, uint8_t bank, uint16_t a, uint16_t v) {
  if (uint16_t(a - 0x4300) >= 0x7F) __builtin_unreachable();
  if (!g_wlog_any && cpu_write_dma_reg16_unsynced(c, bank, a, v)) [[likely]] return;
  wr16_general(c, bank, a, v);
}
// MDMAEN of a system bank, which bodies store to through a moved direct
// page (D = $420B) too: what bus_wr8_other and cpu_write_reg8_flat do there
// (open bus, the bus address noted, the beam brought to the CPU's clock,
// the transfer started), past their tests of the other registers and
// without their register saves.
[[gnu::noinline]] void mdmaen_wr8(CpuState* c, uint8_t bank, uint8_t v) {
  Snes* snes = g_snes;
  if (!g_wlog_any && snes) [[likely]] {
    c->open_bus = v;
    cpu_bus_flat::note(snes, bank, 0x420B);
    cpu_bus_flat::beam(snes);
    snes_start_general_dma(snes, v);
    return;
  }
  wr8_general(c, bank, 0x420B, v);
}
// What the windows do not serve.
KIT_INLINE void rest_wr8(CpuState* c, uint8_t bank, uint16_t a, uint8_t v) {
  if (dma_store(bank, a, 1)) return reg_wr8(c, bank, a, v);
  if (a == 0x420B && !(bank & 0x40)) return mdmaen_wr8(c, bank, v);
  wr8_general(c, bank, a, v);
}
KIT_INLINE void rest_wr16(CpuState* c, uint8_t bank, uint16_t a, uint16_t v) {
  if (dma_store(bank, a, 2)) return reg_wr16(c, bank, a, v);
  wr16_general(c, bank, a, v);
}

// Stores to the RAM window while the write log is off (cpu_write8_other,
// and cpu_write16's chip path, both bytes in the window).
KIT_INLINE void window_wr8(CpuState* c, uint8_t bank, uint16_t a, uint8_t v) {
  if (!(bank & 0x40) && uint16_t(a - 0x6000) < 0x2000 && !g_wlog_any) {
    if (!fx_view_fresh()) [[unlikely]]
      return wr8_made(c, bank, a, v);
    if (uint8_t* ram = g_fx_view.ram) {
      c->open_bus = v;
      fx_note(bank, a);
      ram[a & g_fx_view.ram_mask] = v;
      return;
    }
  }
  rest_wr8(c, bank, a, v);
}
KIT_INLINE void window_wr16(CpuState* c, uint8_t bank, uint16_t a, uint16_t v) {
  if (!(bank & 0x40) && uint16_t(a - 0x6000) < 0x1FFF && !g_wlog_any) {
    if (!fx_view_fresh()) [[unlikely]]
      return wr16_made(c, bank, a, v);
    if (uint8_t* ram = g_fx_view.ram) {
      fx_note(bank, a);
      ram[a & g_fx_view.ram_mask] = uint8_t(v);
      ram[(a + 1) & g_fx_view.ram_mask] = uint8_t(v >> 8);
      c->open_bus = uint8_t(v >> 8);
      return;
    }
  }
  rest_wr16(c, bank, a, v);
}
}  // namespace

int32_t region_step_at(uint8_t bank, uint16_t a) { return region_step(bank, a); }
uint8_t bus_rd8_rest(CpuState* c, uint8_t bank, uint16_t a) { return window_rd8(c, bank, a); }
uint16_t bus_rd16_rest(CpuState* c, uint8_t bank, uint16_t a) {
  const uint16_t w = window_rd16(c, bank, a);
  word_step(c, bank, a);
  return w;
}
void bus_wr8_rest(CpuState* c, uint8_t bank, uint16_t a, uint8_t v) { window_wr8(c, bank, a, v); }
void bus_wr16_rest(CpuState* c, uint8_t bank, uint16_t a, uint16_t v) {
  window_wr16(c, bank, a, v);
  word_step(c, bank, a);
}
// A register read through an address the body learns only as it runs:
// one the console times is made at its instruction's clock, the charge
// still ahead taken back around it, the DRAM refresh owed up to there
// paid first (as beam_sync does before a named one).
namespace {
// The registers read at their instruction's clock: the APU ports
// ($2140-$2143) and those that see the beam (the counters' latch and the
// counters, $213F, WRIO, the NMI, IRQ and blanking flags, the auto-joypad
// results); the translator names the same set (PORTS, BEAM) for the
// accesses it sees.
constexpr bool timed_reg(uint16_t a) {
  return (a >= 0x2140 && a < 0x2144) || a == 0x2137 || a == 0x213C || a == 0x213D || a == 0x213F ||
         a == 0x4201 || (a >= 0x4210 && a < 0x4213) || (a >= 0x4218 && a < 0x4220);
}
template <typename Read>
auto at_own_clock(CpuState* c, const BlockCharge& rest, int32_t own, Read read) {
  const uint64_t clocks = uint64_t(int64_t((g_memsel & 1) ? rest.fast : rest.slow) + own);
  c->cycles -= rest.cycles;
  c->master_cycles -= clocks;
  beam_sync();
  const auto v = read();
  c->cycles += rest.cycles;
  c->master_cycles += clocks;
  return v;
}
}  // namespace
uint8_t bus_rd8_late(CpuState* c, uint8_t bank, uint16_t a, const BlockCharge& rest, int32_t own) {
  if (!timed_reg(a)) return window_rd8(c, bank, a);
  return at_own_clock(c, rest, own, [&] { return window_rd8(c, bank, a); });
}
uint16_t bus_rd16_late(CpuState* c, uint8_t bank, uint16_t a, const BlockCharge& rest, int32_t own) {
  const uint16_t w = !timed_reg(a) && !timed_reg(uint16_t(a + 1))
                         ? window_rd16(c, bank, a)
                         : at_own_clock(c, rest, own, [&] { return window_rd16(c, bank, a); });
  word_step(c, bank, a);
  return w;
}
uint8_t bus_rd8_rest0(CpuState* c, uint16_t a) { return window_rd8(c, 0, a); }
uint16_t bus_rd16_rest0(CpuState* c, uint16_t a) {
  const uint16_t w = window_rd16(c, 0, a);
  word_step(c, 0, a);
  return w;
}
void bus_wr8_rest0(CpuState* c, uint16_t a, uint8_t v) { window_wr8(c, 0, a, v); }
void bus_wr16_rest0(CpuState* c, uint16_t a, uint16_t v) {
  window_wr16(c, 0, a, v);
  word_step(c, 0, a);
}
// (A channel register is in neither window: these are the stores
// window_wr8 and window_wr16 come to for it.)
void bus_wr8_chan0(CpuState* c, uint16_t a, uint8_t v) { reg_wr8(c, 0, a, v); }
void bus_wr16_chan0(CpuState* c, uint16_t a, uint16_t v) { reg_wr16(c, 0, a, v); }
void bus_wr8_mdmaen0(CpuState* c, uint8_t v) { mdmaen_wr8(c, 0, v); }

void watchdog_check_leaf(const LeafFrame& f) {
  if (!f.level_owed) {
    WatchdogCheck();
    return;
  }
  // A trip leaves the level on (the frame's end resets the stack).
  leaf_level(f);
  WatchdogCheck();
  g_recomp_stack_top--;
}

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
  in->s = 0x1FF0;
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
    in->pb = 0;
    in->pc = 0x8000;
    in->dp = 0;
    in->db = 0;
    in->x = 0;
    in->y = 0;
    in->a = 0;
    in->s = 0x1FF0;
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

int return_rules(CpuState* c, const Frame& f, uint32_t pushed, uint16_t s0, int n, uint8_t kind,
                 uint32_t site) {
  // The caller has searched the ancestors (a return off the entry level
  // into an ancestor's frame never comes here) while this routine still
  // held the top level.
  pop();
  return return_rules_popped(c, f, pushed, s0, n, kind, site);
}

int return_rules_popped(CpuState* c, const Frame& f, uint32_t pushed, uint16_t s0, int n, uint8_t kind,
                        uint32_t site) {
  const uint32_t target = return_target(pushed);
  const uint16_t s1 = uint16_t(s0 + n);
  const uint16_t e_after = uint16_t(f.E + n);
  // A continuation keeps the stack where the pull left it (S1): that is
  // E + n whenever S0 = E, and the only right place when S0 is elsewhere
  // (the pushed-address idioms), where E + n would move S by the offset.
  if (f.K == kind && s0 == f.E) {
    if (int32_t(pushed) == f.R) return 0;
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
