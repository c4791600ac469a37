// Body kit of the translated 65816 routines: the prologue and its exits, block
// charges, flag updates, addressing modes, pushes and pulls, calls, returns,
// tail jumps, block moves and the entry stub. A body reads like the code it
// translates. Example (LDA $0118 / INC A / STA $0118 / RTL at $00:8000):
//
//   int example_M1X1(CpuState* cpu) {
//     KIT_ENTER("example_M1X1", 0x00);
//     kit::charge(cpu, F, KIT_COST(1, 1, {0xAD, 0x18, 0x01}, {0x1A}, {0x8D, 0x18, 0x01}, {0x6B}));
//     kit::lda8(cpu, kit::rd8(cpu, kit::abs(cpu, 0x0118)));
//     kit::set_a8(cpu, kit::inc8(cpu, uint8_t(cpu->a)));
//     kit::wr8(cpu, kit::abs(cpu, 0x0118), uint8_t(cpu->a));
//     return kit::rtl(cpu, F, 0x008005);
//   }
//
// Block costs are given as the block's instructions and summed once from the
// interpreter's own per-instruction cycles and bus accesses (KIT_COST): CPU
// cycles, and master clocks with every access at its region's speed and
// every internal cycle at 6, so native and interpreted charges agree. The
// run-time extras (taken branches, page crossings, direct page off a page
// boundary: internal cycles) are added where they happen, and an operand
// that lands in another region than the block cost assumed (through D, DB
// or an index) pays the difference when it is accessed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/cpu_state.h"
#include "runtime/bodies/dispatch.h"
#include "runtime/bridge/interp_bridge.h"
#include "runtime/bodies/protocol.h"
#include "runtime/bus/write_log.h"
#include "snes/snes.h"

extern uint8_t g_memsel;

// The kit's helpers are small and sit on every path of every body: they are
// always inlined.
#define KIT_INLINE [[gnu::always_inline]] inline

namespace kit {

// Per-call values of one body: entry S, entry kind, the return address the
// call left (as pushed, one before the target; -1 for other entries), the
// body's name and its code bank.
struct Frame {
  const char* name;
  uint16_t E;
  uint8_t K;
  int32_t R;
  uint8_t bank;
  bool entry_s_set;  // the prologue's level already holds E
};
// The same for a leaf body (see "leaf bodies"): whether its level is off
// the recompiled-call stack while it runs.
struct LeafFrame : Frame {
  bool level_owed;
};

// Cycle sum of a list of instructions at the given widths, as the
// interpreter counts them (D low byte 0, no page crossing, conditional
// branches not taken, BRA taken). REP/SEP inside the list change the widths
// for the instructions after them.
int cost_of(int m, int x, std::initializer_list<std::initializer_list<uint8_t>> insns);

// The same list's time as the console spends it. Each bus access takes its
// region's master clocks, each internal cycle 6: the accesses whose speed is
// fixed and the internal cycles sum into `fixed`; code fetches run at the
// speed of the body's bank (`fetch`), data reads and writes of the ROM that
// FastROM speeds up are counted apart (`rom`). Operand addresses are taken
// with D and DB 0, as the block's instructions name them.
struct Cost {
  uint32_t cycles;  // CPU cycles
  uint32_t fixed;   // master clocks that never change
  uint16_t fetch;   // code fetches
  uint16_t rom;     // data accesses to FastROM-able ROM
};
constexpr Cost operator+(Cost a, Cost b) {
  return Cost{a.cycles + b.cycles, a.fixed + b.fixed, uint16_t(a.fetch + b.fetch), uint16_t(a.rom + b.rom)};
}
// n more internal cycles.
constexpr Cost operator+(Cost a, int n) { return Cost{a.cycles + uint32_t(n), a.fixed + kClocksPerInternalCycle * uint32_t(n), a.fetch, a.rom}; }
Cost clocks_of(int m, int x, std::initializer_list<std::initializer_list<uint8_t>> insns);
// A block's cost made ready for a body of one bank: the master clocks with
// FastROM off and on, so that a charge is one choice and two adds.
struct BlockCharge {
  uint32_t cycles;
  uint32_t slow;  // MEMSEL bit 0 clear: every ROM access at 8
  uint32_t fast;  // set: data ROM at 6, code fetches at 6 in banks $80-$FF
};
constexpr BlockCharge charge_of(uint8_t bank, Cost k) {
  return BlockCharge{k.cycles, k.fixed + 8u * k.fetch + 8u * k.rom,
                     k.fixed + (bank >= 0x80 ? 6u : 8u) * k.fetch + 6u * k.rom};
}
// The charges of `count` blocks of one bank from their packed form (the
// translator's): per block its group count and its extra internal cycles,
// then per group (one run of instructions at one pair of widths) M, X and
// the instruction count, then each instruction as its length and bytes.
// out[i] = charge_of(bank, the sum of the groups' clocks_of + the extra).
void charges_of(uint8_t bank, const uint8_t* packed, size_t count, BlockCharge* out);

// ---- runtime fast paths -----------------------------------------------------
// The common cases of the recompiled-call stack, the watchdog and the bus,
// inline: each does exactly what the runtime's function does in that case
// and calls the function for every other one (stack overflow, write log,
// store hooks, registers, cartridge, open bus).

// RecompStackPush(name). True when the new level took g_cpu's S as its
// entry S here.
KIT_INLINE bool push_level(const char* name) {
  const int lvl = g_recomp_stack_top;
  if (lvl >= kRecompStackDepth || g_wlog_configured != 0) [[unlikely]] {
    RecompStackPush(name);
    return false;
  }
  g_recomp_stack_top = lvl + 1;
  g_recomp_stack[lvl] = name;
  const uint8_t k = g_cpu.entry_kind;
  g_cpu_entry_return_frame[lvl] = (k == 2 || k == 3) ? k : 0;
  g_cpu_entry_s[lvl] = g_cpu.s;
  g_cpu_entry_s_valid[lvl] = 1;
  g_cpu_entry_tailcall[lvl] = 0;
  g_last_recomp_func = name;
  return true;
}
KIT_INLINE void push_name(const char* name) { push_level(name); }
// RecompStackPop().
KIT_INLINE void pop() {
  const int top = g_recomp_stack_top;
  // The top stands past the depth exactly while pushes are being dropped
  // (the overflow count above 0): one range test covers that and an empty
  // stack.
  if (g_wlog_scope_open || unsigned(top - 1) >= unsigned(kRecompStackDepth)) [[unlikely]] {
    RecompStackPop();
    return;
  }
  g_recomp_stack_top = top - 1;
  const char* n = top > 1 ? g_recomp_stack[top - 2] : nullptr;
  g_last_recomp_func = n ? n : "(none)";
}
// WatchdogCheck(): the DRAM refresh charge (a compare while the clock stays
// before the next refresh, see snes_refresh_charge_quick), then the call
// count; the time check every 10,000th call stays with the runtime (which
// finds the refresh already paid).
KIT_INLINE void watchdog() {
  snes_refresh_charge_quick(&g_cpu.master_cycles);
  if (snes_frame_counter == 0 || !g_watchdog_enabled) return;
  if (g_watchdog_counter + 1 < 10000) {
    g_watchdog_calls++;
    g_watchdog_counter++;
    return;
  }
  WatchdogCheck();
}

// Work RAM as the bus maps it: banks $7E/$7F and $0000-$1FFF of the system
// banks; null elsewhere.
KIT_INLINE uint8_t* wram8(CpuState* c, uint8_t bank, uint16_t a) {
  // The system banks first: for a constant address below $2000 their test
  // is the bank's bit 6 alone, and $7E/$7F (bit 6 set) are tested only past it.
  if (!(bank & 0x40)) return a < 0x2000 ? c->ram + a : nullptr;
  if (bank == 0x7E) return c->ram + a;
  if (bank == 0x7F) return c->ram + 0x10000 + a;
  return nullptr;
}
// The bus's store hook watches $1E71-$1E79 of the low-RAM mirror.
KIT_INLINE bool hooked_low(uint8_t bank, uint16_t a) { return bank != 0x7F && a >= 0x1E71 && a <= 0x1E79; }

// The Super FX cartridge's ROM behind a system-bank address while the chip
// leaves the ROM to the CPU: the chip (and its cartridge), else null.
KIT_INLINE const SuperFx* superfx_rom_free(uint8_t bank, uint16_t a, Cart** cart_out) {
  if ((bank & 0x40) || a < 0x8000 || !g_snes) return nullptr;
  Cart* cart = g_snes->cart;
  if (!cart || cart->type != kCartSuperFx) return nullptr;
  const SuperFx* fx = cart->superfx;
  if (!fx || !fx->rom || !fx->rom_size || superfx_owns_rom(fx)) return nullptr;
  *cart_out = cart;
  return fx;
}
KIT_INLINE uint32_t superfx_rom_offset(uint8_t bank, uint16_t a) { return (uint32_t(bank & 0x7F) << 15) | (a & 0x7FFF); }
// A byte of that ROM, as the bus serves it (bus address noted, the byte
// left on the bus); false (nothing touched) for every other access. Bodies
// read their tables there all the time: no call for it.
KIT_INLINE bool superfx_rom8(CpuState* c, uint8_t bank, uint16_t a, uint8_t* out) {
  Cart* cart;
  const SuperFx* fx = superfx_rom_free(bank, a, &cart);
  if (!fx) return false;
  cart->lastBusAddr = (uint32_t(bank) << 16) | a;
  const uint8_t v = fx->rom[superfx_rom_offset(bank, a) & fx->rom_mask];
  c->open_bus = v;
  *out = v;
  return true;
}
// A register address of a system bank ($2000-$5FFF).
KIT_INLINE bool reg_addr(uint8_t bank, uint16_t a) { return !(bank & 0x40) && a >= 0x2000 && a < 0x6000; }
// Every access but those to work RAM goes through one call: the tests for
// the Super FX windows, the cartridge and the registers would otherwise be
// repeated at every access of every body, and the optimiser's time on a
// body grows much faster than its size. The calls (bus_*_rest in
// kit.cpp) do what the inline code did before (bus_*_other). Where
// the tests fold away, the access keeps them inline: a store to an
// address the translation names as a constant (the register fast paths of
// STA $2118 and STA $420B), and any access to a bank it names as a
// constant (LDA $5F:DA80,X, STA $70:2D6E).
// The Super FX board's memories as the bus finds them (the kit's view,
// made by the calls below and read inline by the window reads): the chip record,
// its game-pak RAM while the board has battery RAM for it (writes go there
// whether the chip runs or not), its ROM. Made again whenever the memory
// map's generation or the console changes: every change of the cartridge,
// of its chip record or of the chip's memories and masks goes with a new
// generation (cart_init, cart_load, cart_reset, cart_free, SnesInit). The
// chip's state (GO in SFR, RON and RAN in SCMR) is read at every access.
struct SuperFxView {
  uint64_t generation;  // g_memmap_generation it was made at (0: never)
  const Snes* snes;
  Cart* cart;
  const SuperFx* fx;
  uint8_t* ram;  // null: no plain game-pak RAM
  uint32_t ram_mask;  // of the 8 KiB window: the chip's mask and $1FFF
  const uint8_t* rom;  // null: no plain ROM
  uint32_t rom_mask;
};
extern SuperFxView g_fx_view;
// A read of the board's game-pak RAM window ($6000-$7FFF of a system bank)
// or ROM window ($8000-$FFFF) while the view stands and the chip leaves that
// memory to the CPU, a word with both bytes in one window: what the calls'
// window reads do there (the bus address noted, the last byte on the bus).
// False, with nothing touched, for every other access, which the calls
// take.
KIT_INLINE const SuperFx* fx_window(uint8_t bank, uint16_t a) {
  if ((bank & 0x40) || a < 0x6000) return nullptr;
  const SuperFxView& v = g_fx_view;
  if (v.generation != g_memmap_generation || v.snes != g_snes) return nullptr;
  return v.fx;
}
KIT_INLINE bool fx_window_rd8(CpuState* c, uint8_t bank, uint16_t a, uint8_t* out) {
  const SuperFx* fx = fx_window(bank, a);
  if (!fx) return false;
  const SuperFxView& v = g_fx_view;
  const uint8_t* p;
  if (a < 0x8000) {
    if (!v.ram || superfx_owns_ram(fx)) return false;
    p = v.ram + (a & v.ram_mask);
  } else {
    if (!v.rom || superfx_owns_rom(fx)) return false;
    p = v.rom + (superfx_rom_offset(bank, a) & v.rom_mask);
  }
  v.cart->lastBusAddr = (uint32_t(bank) << 16) | a;
  const uint8_t b = *p;
  c->open_bus = b;
  *out = b;
  return true;
}
KIT_INLINE bool fx_window_rd16(CpuState* c, uint8_t bank, uint16_t a, uint16_t* out) {
  const SuperFx* fx = fx_window(bank, a);
  if (!fx) return false;
  const SuperFxView& v = g_fx_view;
  uint8_t lo, hi;
  if (a < 0x7FFF) {
    if (!v.ram || superfx_owns_ram(fx)) return false;
    lo = v.ram[a & v.ram_mask];
    hi = v.ram[(a + 1) & v.ram_mask];
  } else if (a >= 0x8000 && a != 0xFFFF) {
    if (!v.rom || superfx_owns_rom(fx)) return false;
    const uint32_t off = superfx_rom_offset(bank, a);
    lo = v.rom[off & v.rom_mask];
    hi = v.rom[(off + 1) & v.rom_mask];
  } else {
    return false;
  }
  v.cart->lastBusAddr = (uint32_t(bank) << 16) | a;
  c->open_bus = hi;
  *out = uint16_t(lo | (hi << 8));
  return true;
}
uint8_t bus_rd8_rest(CpuState* c, uint8_t bank, uint16_t a);
uint16_t bus_rd16_rest(CpuState* c, uint8_t bank, uint16_t a);
void bus_wr8_rest(CpuState* c, uint8_t bank, uint16_t a, uint8_t v);
void bus_wr16_rest(CpuState* c, uint8_t bank, uint16_t a, uint16_t v);
// The same for bank 0 (the direct page, the stack, the pointers of the
// indirect modes): there the bank's tests fold away in the call as they did
// inline, which the register stores through a moved direct page (D =
// $420B, $4300) need to stay as fast.
uint8_t bus_rd8_rest0(CpuState* c, uint16_t a);
uint16_t bus_rd16_rest0(CpuState* c, uint16_t a);
void bus_wr8_rest0(CpuState* c, uint16_t a, uint8_t v);
void bus_wr16_rest0(CpuState* c, uint16_t a, uint16_t v);
// A bank-0 store that lands on a DMA channel register ($4300-$437F; a word
// starting at $437F is not one), which bodies make through a moved direct
// page (D = $4300, $420B): the channel store itself, past the tests
// bus_wr8_rest0 and bus_wr16_rest0 make before they come to it.
void bus_wr8_chan0(CpuState* c, uint16_t a, uint8_t v);
void bus_wr16_chan0(CpuState* c, uint16_t a, uint16_t v);
KIT_INLINE bool chan0_addr(uint16_t a, unsigned n) { return uint16_t(a - 0x4300) <= 0x80 - n; }
// The same for a byte to MDMAEN ($420B): the transfer started.
void bus_wr8_mdmaen0(CpuState* c, uint8_t v);
// A store's address known when the body is compiled (STA $2118, STA
// $60B4): its register fast path, or its one call, folds out of the tests.
#define KIT_CONST_ADDR(a) __builtin_constant_p(a)
#define KIT_BANK0(bank) (__builtin_constant_p(bank) && (bank) == 0)
// Another bank the body names as a constant (a long address, SRAM at $70 or
// a ROM bank): there too the tests fold away, and the access stays inline.
#define KIT_CONST_BANK(bank) (__builtin_constant_p(bank) && (bank) != 0)

// What bus_rd8 and bus_rd16 do past work RAM.
KIT_INLINE uint8_t bus_rd8_other(CpuState* c, uint8_t bank, uint16_t a) {
  uint8_t v;
  if (superfx_rom8(c, bank, a, &v)) return v;
  // (A body has fetched its operand, or its pointer: the bus holds the
  // byte a register leaves undriven.)
  if (reg_addr(bank, a)) return cpu_read_reg8_fetched(c, bank, a);
  return cpu_read8(c, bank, a);
}
KIT_INLINE uint16_t bus_rd16_other(CpuState* c, uint8_t bank, uint16_t a) {
  if (!(bank & 0x40) && a >= 0x6000) {
    if (Cart* cart = g_snes ? g_snes->cart : nullptr) {
      cart_note_cpu_bus(cart, bank, a);
      uint16_t w;
      if (cpu_read16_superfx_window(c, cart, bank, a, &w)) return w;
    }
  }
  return cpu_read16(c, bank, a);
}
KIT_INLINE uint8_t bus_rd8(CpuState* c, uint8_t bank, uint16_t a) {
  // wram8's parts, each reading its byte where it finds it (no test of the
  // pointer it would hand back).
  uint8_t v;
  if (!(bank & 0x40)) {
    if (a >= 0x2000) goto rest;
    v = c->ram[a];
  } else if (bank == 0x7E) {
    v = c->ram[a];
  } else if (bank == 0x7F) {
    v = c->ram[0x10000 + a];
  } else {
    goto rest;
  }
  c->open_bus = v;
  return v;
rest:
  if (KIT_CONST_BANK(bank)) return bus_rd8_other(c, bank, a);
  if (fx_window_rd8(c, bank, a, &v)) return v;
  return KIT_BANK0(bank) ? bus_rd8_rest0(c, a) : bus_rd8_rest(c, bank, a);
}
// A word whose high byte lies in another region than its low byte (at
// $1FFF, $41FF, $7FFF ... of a system bank: never in work RAM's paths):
// the master clocks that byte takes past the low byte's speed.
int32_t region_step_at(uint8_t bank, uint16_t a);
KIT_INLINE void word_step(CpuState* c, uint8_t bank, uint16_t a) {
  if (((a & 0x1FFF) == 0x1FFF || a == 0x41FF) && !(bank & 0x40)) [[unlikely]]
    c->master_cycles += uint64_t(int64_t(region_step_at(bank, a)));
}
KIT_INLINE uint16_t bus_rd16(CpuState* c, uint8_t bank, uint16_t a) {
  // The system banks first, as in wram8.
  if (!(bank & 0x40)) {
    if (a < 0x1FFF) {
      const uint8_t lo = c->ram[a], hi = c->ram[a + 1];
      c->open_bus = hi;
      return uint16_t(lo | (hi << 8));
    }
  } else if (bank == 0x7E || bank == 0x7F) {
    const uint8_t* base = c->ram + (bank == 0x7F ? 0x10000 : 0);
    const uint8_t lo = base[a], hi = base[uint16_t(a + 1)];
    c->open_bus = hi;
    return uint16_t(lo | (hi << 8));
  }
  if (KIT_CONST_BANK(bank)) {
    const uint16_t w = bus_rd16_other(c, bank, a);
    word_step(c, bank, a);
    return w;
  }
  if (uint16_t w; fx_window_rd16(c, bank, a, &w)) return w;
  return KIT_BANK0(bank) ? bus_rd16_rest0(c, a) : bus_rd16_rest(c, bank, a);
}
// What bus_wr8 does past work RAM.
KIT_INLINE void bus_wr8_other(CpuState* c, uint8_t bank, uint16_t a, uint8_t v) {
  if (!g_wlog_any && reg_addr(bank, a)) {
    c->open_bus = v;
    if (!cpu_write_reg8_flat(bank, a, v)) cpu_write_reg8(c, bank, a, v);
    return;
  }
  cpu_write8(c, bank, a, v);
}
KIT_INLINE void bus_wr8(CpuState* c, uint8_t bank, uint16_t a, uint8_t v) {
  // Work RAM (wram8's parts, the system banks first) but the hooked bytes
  // ($1E71-$1E79 of the low-RAM mirror): one test, one store.
  if (!(bank & 0x40)) {
    if (a < 0x2000) {
      if (uint16_t(a - 0x1E71) >= 9 && !g_wlog_any) {
        c->open_bus = v;
        c->ram[a] = v;
        return;
      }
    }
  } else if ((bank & 0xFE) == 0x7E && (bank == 0x7F || uint16_t(a - 0x1E71) >= 9) && !g_wlog_any) {
    c->open_bus = v;
    c->ram[(bank == 0x7F ? 0x10000 : 0) + a] = v;
    return;
  }
  if (KIT_CONST_ADDR(a) || KIT_CONST_BANK(bank))
    bus_wr8_other(c, bank, a, v);
  else if (KIT_BANK0(bank))
    chan0_addr(a, 1) ? bus_wr8_chan0(c, a, v) : a == 0x420B ? bus_wr8_mdmaen0(c, v) : bus_wr8_rest0(c, a, v);
  else
    bus_wr8_rest(c, bank, a, v);
}
// What bus_wr16 does past work RAM.
KIT_INLINE void bus_wr16_other(CpuState* c, uint8_t bank, uint16_t a, uint16_t v) {
  if (!g_wlog_any && !hooked_low(bank, a) && !hooked_low(bank, uint16_t(a + 1)) && reg_addr(bank, a)) {
    if (!cpu_write_reg16_flat(c, bank, a, v)) cpu_write_reg16(c, bank, a, v);
    return;
  }
  cpu_write16(c, bank, a, v);
}
KIT_INLINE void bus_wr16(CpuState* c, uint8_t bank, uint16_t a, uint16_t v) {
  // Both bytes in work RAM (the word does not leave its bank) and neither
  // hooked: one test, two stores (the system banks first, as in bus_wr8).
  uint8_t* p = nullptr;
  if (!(bank & 0x40)) {
    if (a < 0x1FFF)
      if (uint16_t(a - 0x1E70) >= 10) p = c->ram + a;
  } else if ((bank & 0xFE) == 0x7E && a != 0xFFFF && (bank == 0x7F || uint16_t(a - 0x1E70) >= 10)) {
    p = c->ram + (bank == 0x7F ? 0x10000 : 0) + a;
  }
  if (p && !g_wlog_any) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    c->open_bus = uint8_t(v >> 8);
    return;
  }
  if (KIT_CONST_ADDR(a) || KIT_CONST_BANK(bank)) {
    bus_wr16_other(c, bank, a, v);
    word_step(c, bank, a);
  } else if (KIT_BANK0(bank))
    chan0_addr(a, 2) ? bus_wr16_chan0(c, a, v) : bus_wr16_rest0(c, a, v);
  else
    bus_wr16_rest(c, bank, a, v);
}

// ---- prologue and clocks ---------------------------------------------------

KIT_INLINE void prologue_push(CpuState* c, Frame& f, const char* name, uint8_t bank) {
  f.name = name;
  f.bank = bank;
  g_last_recomp_func = name;
  f.entry_s_set = push_level(name) && c == &g_cpu;
  cpu_dbg_funcname(name);
}

// The return address a JSR (kind 2) or JSL (kind 3) left above S = e, as
// pushed: the routine's own return goes one past it (-1 for other entries).
// The return compares the bytes it pulls with these, so that the plain
// return needs no target made.
KIT_INLINE int32_t entry_return(CpuState* c, uint16_t e, uint8_t k) {
  if (k != 2 && k != 3) return -1;
  if (e < 0x1FFD) {
    // All in low work RAM: the three reads at once.
    const uint8_t* r = c->ram + e;
    const uint32_t word = uint32_t(r[1]) | uint32_t(r[2]) << 8;
    const uint8_t bank = k == 3 ? r[3] : c->pb;
    c->open_bus = k == 3 ? bank : uint8_t(word >> 8);
    return int32_t(word | (uint32_t(bank) << 16));
  }
  const uint8_t lo = bus_rd8(c, 0, uint16_t(e + 1));
  const uint8_t hi = bus_rd8(c, 0, uint16_t(e + 2));
  const uint8_t bank = k == 3 ? bus_rd8(c, 0, uint16_t(e + 3)) : c->pb;
  return int32_t(uint32_t((hi << 8) | lo) | (uint32_t(bank) << 16));
}
// The target a return to the pushed address `pushed` goes to.
constexpr uint32_t return_target(uint32_t pushed) { return (pushed & 0xFF0000) | uint16_t(pushed + 1); }

KIT_INLINE void prologue_rest(CpuState* c, Frame& f) {
  f.E = c->s;
  f.K = c->entry_kind;
  // With no tail-call context left, taking it changes nothing.
  if (g_tailcall_context_valid && cpu_take_tailcall_return_context(&f.E, &f.K) == 1) {
    c->entry_kind = f.K;
    f.entry_s_set = false;
  }
  f.R = entry_return(c, f.E, f.K);
  if (!f.entry_s_set && g_recomp_stack_top > 0) g_cpu_entry_s[g_recomp_stack_top - 1] = f.E;
  watchdog();
}

// prologue_push then prologue_rest. Their common case (the state is g_cpu,
// the level stack has room, no write log is configured, no tail-call
// context waits) is one test up front and the stores they make there: the
// new level holds the entry S, so nothing is left to mend after it.
KIT_INLINE void prologue(CpuState* c, Frame& f, const char* name, uint8_t bank) {
  const int lvl = g_recomp_stack_top;
  if (c != &g_cpu || lvl >= kRecompStackDepth || g_wlog_configured != 0 || g_tailcall_context_valid) [[unlikely]] {
    prologue_push(c, f, name, bank);
    prologue_rest(c, f);
    return;
  }
  f.name = name;
  f.bank = bank;
  f.entry_s_set = true;
  cpu_dbg_funcname(name);
  g_last_recomp_func = name;
  g_recomp_stack_top = lvl + 1;
  g_recomp_stack[lvl] = name;
  const uint8_t k = c->entry_kind;
  const uint16_t s = c->s;
  g_cpu_entry_return_frame[lvl] = (k == 2 || k == 3) ? k : 0;
  g_cpu_entry_s[lvl] = s;
  g_cpu_entry_s_valid[lvl] = 1;
  g_cpu_entry_tailcall[lvl] = 0;
  f.E = s;
  f.K = k;
  f.R = entry_return(c, s, k);
  watchdog();
}

#define KIT_ENTER(name, bank) \
  kit::Frame F;               \
  kit::prologue(cpu, F, name, bank)

// Master clocks of one code fetch of the body (its bank's ROM speed).
KIT_INLINE uint32_t clocks_per_cycle(const Frame& f) { return (f.bank >= 0x80 && (g_memsel & 1)) ? 6 : 8; }
// A block's fixed cost.
KIT_INLINE void charge(CpuState* c, const Frame& f, const Cost& k) {
  c->cycles += k.cycles;
  c->master_cycles += k.fixed + uint32_t(k.fetch) * clocks_per_cycle(f) + uint32_t(k.rom) * ((g_memsel & 1) ? 6u : 8u);
}
// The same, made ready for the body's bank (the Frame's bank is the one
// the charge was made for).
KIT_INLINE void charge(CpuState* c, const Frame& f, const BlockCharge& k) {
  (void)f;
  c->cycles += k.cycles;
  c->master_cycles += (g_memsel & 1) ? k.fast : k.slow;
}
// n internal cycles (a taken branch, a page crossed, D off a page boundary).
KIT_INLINE void charge(CpuState* c, const Frame& f, uint32_t n) {
  (void)f;
  c->cycles += n;
  // The clocks held as a value of their own, so that the two adds stay two:
  // made one 16-byte add of both counters, its load would wait for the
  // 8-byte stores to them just before it (the block's charge, the
  // accesses') to reach the cache.
  uint64_t clocks = uint64_t(n) * kClocksPerInternalCycle;
  asm("" : "+r"(clocks));
  c->master_cycles += clocks;
}
KIT_INLINE void charge(CpuState* c, const Frame& f, int n) { charge(c, f, uint32_t(n)); }
// The watchdog of a body's block (a leaf's is below).
KIT_INLINE void watchdog_of(const Frame&) { watchdog(); }
KIT_INLINE void watchdog_of(const LeafFrame& f);
// Start of every block but the first.
template <typename Fr, typename K>
KIT_INLINE void block(CpuState* c, const Fr& f, const K& n) {
  watchdog_of(f);
  charge(c, f, n);
}
// APU port accesses happen at the clock of their own instruction's start,
// as the interpreter makes them: the audio processor answers the handshake
// on its own clock, so a poll or a port write placed a few cycles later
// changes how long the waits last. A block that touches the APU ports
// starts with port_block, which charges only the instructions before its
// first port access; each access is preceded by port_sync (the DRAM
// refresh owed up to that point, which the interpreter pays after every
// instruction) and followed by the charge of its own instruction and of
// those up to the next access or the block's end.
template <typename Fr, typename K>
KIT_INLINE void port_block(CpuState* c, const Fr& f, const K& before_first) {
  watchdog_of(f);
  charge(c, f, before_first);
}
KIT_INLINE void port_sync() { snes_refresh_charge(); }
// The registers that see the beam (the H/V counter latch and counters, the
// NMI, IRQ and blanking flags, the auto-joypad results, WRIO's latch bit)
// are read and written at their own instruction's clock the same way, so
// that a body reads the counters and flags the interpreter reads there.
template <typename Fr, typename K>
KIT_INLINE void beam_block(CpuState* c, const Fr& f, const K& before_first) {
  port_block(c, f, before_first);
}
KIT_INLINE void beam_sync() { snes_refresh_charge(); }
// Taken conditional branch: one cycle before the target block.
KIT_INLINE void taken(CpuState* c, const Frame& f) { charge(c, f, 1); }

#define KIT_COST(m, x, ...)                                          \
  ([]() -> const kit::Cost& {                                        \
    static const kit::Cost kCost = kit::clocks_of(m, x, {__VA_ARGS__}); \
    return kCost;                                                    \
  }())

// ---- flags ------------------------------------------------------------------

// P and the separate flag bytes are kept in step everywhere a CpuState is
// written (the kit, the interpreter hand-back, the runtime's entry points
// all store P composed from the bytes). So an operation that changes some
// flags stores those bytes and replaces only their bits in P: the result
// is the same P a full compose would give, without reading the other six.
//
// Each flag-writing operation takes the set of N, V, Z and C (their P bits)
// it is to write, all of its own by default. The translator passes only
// those a later instruction can read before another one writes them again
// (a branch, ADC/SBC/ROL/ROR, PHP, a call or the body's exit read them): a
// flag left out keeps its byte and its P bit, so P stays in step with the
// bytes, and the state every reader sees is the one the full update gives.
constexpr unsigned kFlagN = 0x80, kFlagV = 0x40, kFlagZ = 0x02, kFlagC = 0x01;
constexpr unsigned kFlagsNVZC = kFlagN | kFlagV | kFlagZ | kFlagC;
constexpr unsigned kFlagsNone = 0;
KIT_INLINE void sync_p(CpuState* c) { c->p = cpu_state_compose_p(c); }
// The flags of L among N, V, Z and C, from 0/1 values.
template <unsigned L>
KIT_INLINE void put_flags(CpuState* c, uint8_t n, uint8_t v, uint8_t z, uint8_t cf) {
  if constexpr ((L & kFlagsNVZC) != 0) {
    if constexpr ((L & kFlagN) != 0) c->n = n;
    if constexpr ((L & kFlagV) != 0) c->v = v;
    if constexpr ((L & kFlagZ) != 0) c->z = z;
    if constexpr ((L & kFlagC) != 0) c->c = cf;
    const unsigned bits = ((L & kFlagN) ? unsigned(n) << 7 : 0u) | ((L & kFlagV) ? unsigned(v) << 6 : 0u) |
                          ((L & kFlagZ) ? unsigned(z) << 1 : 0u) | ((L & kFlagC) ? unsigned(cf) : 0u);
    c->p = uint8_t((c->p & ~(L & kFlagsNVZC)) | bits);
  }
}
// N and Z from one result.
template <unsigned L = kFlagN | kFlagZ>
KIT_INLINE void put_nz(CpuState* c, uint8_t n, uint8_t z) { put_flags<L & (kFlagN | kFlagZ)>(c, n, 0, z, 0); }
// Z alone.
template <unsigned L = kFlagZ>
KIT_INLINE void put_z(CpuState* c, uint8_t z) { put_flags<L & kFlagZ>(c, 0, 0, z, 0); }
// C alone.
template <unsigned L = kFlagC>
KIT_INLINE void put_c(CpuState* c, uint8_t cf) { put_flags<L & kFlagC>(c, 0, 0, 0, cf); }
// N, Z and C.
template <unsigned L = kFlagN | kFlagZ | kFlagC>
KIT_INLINE void put_nzc(CpuState* c, uint8_t n, uint8_t z, uint8_t cf) {
  put_flags<L & (kFlagN | kFlagZ | kFlagC)>(c, n, 0, z, cf);
}
// N, V, Z and C.
template <unsigned L = kFlagsNVZC>
KIT_INLINE void put_nvzc(CpuState* c, uint8_t n, uint8_t v, uint8_t z, uint8_t cf) {
  put_flags<L & kFlagsNVZC>(c, n, v, z, cf);
}
// N, V and Z.
template <unsigned L = kFlagN | kFlagV | kFlagZ>
KIT_INLINE void put_nvz(CpuState* c, uint8_t n, uint8_t v, uint8_t z) {
  put_flags<L & (kFlagN | kFlagV | kFlagZ)>(c, n, v, z, 0);
}
// N and Z of a result, P's N bit taken from the result's top bit as it is.
template <unsigned L>
KIT_INLINE void put_nz_of(CpuState* c, uint8_t top, uint8_t z) {
  constexpr unsigned M = L & (kFlagN | kFlagZ);
  if constexpr (M != 0) {
    if constexpr ((M & kFlagN) != 0) c->n = uint8_t(top >> 7);
    if constexpr ((M & kFlagZ) != 0) c->z = z;
    const unsigned bits = ((M & kFlagN) ? unsigned(top & 0x80) : 0u) | ((M & kFlagZ) ? unsigned(z) << 1 : 0u);
    c->p = uint8_t((c->p & ~M) | bits);
  }
}
template <unsigned L = kFlagsNVZC>
KIT_INLINE void nz8(CpuState* c, uint8_t v) { put_nz_of<L>(c, v, v == 0); }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void nz16(CpuState* c, uint16_t v) { put_nz_of<L>(c, uint8_t(v >> 8), v == 0); }
KIT_INLINE void set_p(CpuState* c, uint8_t p) {
  c->n = (p >> 7) & 1;
  c->v = (p >> 6) & 1;
  c->mf = (p >> 5) & 1;
  c->xf = (p >> 4) & 1;
  c->d = (p >> 3) & 1;
  c->i = (p >> 2) & 1;
  c->z = (p >> 1) & 1;
  c->c = p & 1;
  if (c->e) c->mf = c->xf = 1;
  if (c->xf) {
    c->x &= 0xFF;
    c->y &= 0xFF;
  }
  c->p = cpu_state_compose_p(c);
}
// REP/SEP in native mode change only the named bits (P is in step with the
// bytes, so the other bytes already hold their bits); the bits are
// constants at every use, so only their stores remain. Emulation mode keeps
// M and X at 1 through set_p.
KIT_INLINE void put_bits(CpuState* c, uint8_t bits, uint8_t v) {
  regs816_put_bits(*c, bits, v);
  if (c->xf) {
    c->x &= 0xFF;
    c->y &= 0xFF;
  }
}
KIT_INLINE void rep(CpuState* c, uint8_t bits) {
  if (c->e) [[unlikely]] {
    set_p(c, uint8_t(c->p & ~bits));
    return;
  }
  put_bits(c, bits, 0);
  c->p = uint8_t(c->p & ~bits);
}
KIT_INLINE void sep(CpuState* c, uint8_t bits) {
  if (c->e) [[unlikely]] {
    set_p(c, uint8_t(c->p | bits));
    return;
  }
  put_bits(c, bits, 1);
  c->p = uint8_t(c->p | bits);
}

// Register writes at a width.
KIT_INLINE void set_a8(CpuState* c, uint8_t v) { c->a = uint16_t((c->a & 0xFF00) | v); }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void lda8(CpuState* c, uint8_t v) { set_a8(c, v); nz8<L>(c, v); }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void lda16(CpuState* c, uint16_t v) { c->a = v; nz16<L>(c, v); }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void ldx8(CpuState* c, uint8_t v) { c->x = v; nz8<L>(c, v); }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void ldx16(CpuState* c, uint16_t v) { c->x = v; nz16<L>(c, v); }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void ldy8(CpuState* c, uint8_t v) { c->y = v; nz8<L>(c, v); }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void ldy16(CpuState* c, uint16_t v) { c->y = v; nz16<L>(c, v); }

// ADC/SBC: binary or decimal by the D flag at run time.
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t adc8(CpuState* c, uint8_t a, uint8_t b) {
  int r;
  if (c->d) {
    r = (a & 0x0F) + (b & 0x0F) + c->c;
    if (r > 0x09) r = ((r + 0x06) & 0x0F) + 0x10;
    r = (a & 0xF0) + (b & 0xF0) + r;
  } else {
    r = a + b + c->c;
  }
  const uint8_t v = ((~(a ^ b)) & (a ^ r) & 0x80) ? 1 : 0;
  if (c->d && r > 0x9F) r += 0x60;
  put_nvzc<L>(c, uint8_t((r >> 7) & 1), v, uint8_t(r) == 0, r > 0xFF);
  return uint8_t(r);
}
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t adc16(CpuState* c, uint16_t a, uint16_t b) {
  int r;
  if (c->d) {
    r = (a & 0x000F) + (b & 0x000F) + c->c;
    if (r > 0x0009) r = ((r + 0x0006) & 0x000F) + 0x0010;
    r = (a & 0x00F0) + (b & 0x00F0) + r;
    if (r > 0x009F) r = ((r + 0x0060) & 0x00FF) + 0x0100;
    r = (a & 0x0F00) + (b & 0x0F00) + r;
    if (r > 0x09FF) r = ((r + 0x0600) & 0x0FFF) + 0x1000;
    r = (a & 0xF000) + (b & 0xF000) + r;
  } else {
    r = a + b + c->c;
  }
  const uint8_t v = ((~(a ^ b)) & (a ^ r) & 0x8000) ? 1 : 0;
  if (c->d && r > 0x9FFF) r += 0x6000;
  put_nvzc<L>(c, uint8_t((r >> 15) & 1), v, uint16_t(r) == 0, r > 0xFFFF);
  return uint16_t(r);
}
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t sbc8(CpuState* c, uint8_t a, uint8_t b) {
  uint8_t nb = uint8_t(~b);
  int r;
  if (c->d) {
    r = (a & 0x0F) + (nb & 0x0F) + c->c;
    if (r < 0x10) r = (r - 0x06) & 0x0F;
    r = (a & 0xF0) + (nb & 0xF0) + (r > 0x0F ? 0x10 : 0) + (r & 0x0F);
  } else {
    r = a + nb + c->c;
  }
  const uint8_t v = ((~(a ^ nb)) & (a ^ r) & 0x80) ? 1 : 0;
  if (c->d && r < 0x100) r -= 0x60;
  put_nvzc<L>(c, uint8_t((r >> 7) & 1), v, uint8_t(r) == 0, r > 0xFF);
  return uint8_t(r);
}
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t sbc16(CpuState* c, uint16_t a, uint16_t b) {
  uint16_t nb = uint16_t(~b);
  int r;
  if (c->d) {
    r = (a & 0x000F) + (nb & 0x000F) + c->c;
    if (r < 0x0010) r = (r - 0x0006) & 0x000F;
    r = (a & 0x00F0) + (nb & 0x00F0) + (r > 0x000F ? 0x10 : 0) + (r & 0x000F);
    if (r < 0x0100) r = (r - 0x0060) & 0x00FF;
    r = (a & 0x0F00) + (nb & 0x0F00) + (r > 0x00FF ? 0x100 : 0) + (r & 0x00FF);
    if (r < 0x1000) r = (r - 0x0600) & 0x0FFF;
    r = (a & 0xF000) + (nb & 0xF000) + (r > 0x0FFF ? 0x1000 : 0) + (r & 0x0FFF);
  } else {
    r = a + nb + c->c;
  }
  const uint8_t v = ((~(a ^ nb)) & (a ^ r) & 0x8000) ? 1 : 0;
  if (c->d && r < 0x10000) r -= 0x6000;
  put_nvzc<L>(c, uint8_t((r >> 15) & 1), v, uint16_t(r) == 0, r > 0xFFFF);
  return uint16_t(r);
}
template <unsigned L = kFlagsNVZC>
KIT_INLINE void cmp8(CpuState* c, uint8_t a, uint8_t b) {
  const uint8_t r = uint8_t(a - b);
  put_nzc<L>(c, uint8_t(r >> 7), r == 0, a >= b);
}
template <unsigned L = kFlagsNVZC>
KIT_INLINE void cmp16(CpuState* c, uint16_t a, uint16_t b) {
  const uint16_t r = uint16_t(a - b);
  put_nzc<L>(c, uint8_t(r >> 15), r == 0, a >= b);
}
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t and8(CpuState* c, uint8_t a, uint8_t b) { uint8_t r = a & b; nz8<L>(c, r); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t and16(CpuState* c, uint16_t a, uint16_t b) { uint16_t r = a & b; nz16<L>(c, r); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t ora8(CpuState* c, uint8_t a, uint8_t b) { uint8_t r = a | b; nz8<L>(c, r); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t ora16(CpuState* c, uint16_t a, uint16_t b) { uint16_t r = a | b; nz16<L>(c, r); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t eor8(CpuState* c, uint8_t a, uint8_t b) { uint8_t r = a ^ b; nz8<L>(c, r); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t eor16(CpuState* c, uint16_t a, uint16_t b) { uint16_t r = a ^ b; nz16<L>(c, r); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void bit8(CpuState* c, uint8_t a, uint8_t m) { put_nvz<L>(c, uint8_t(m >> 7), (m >> 6) & 1, (a & m) == 0); }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void bit16(CpuState* c, uint16_t a, uint16_t m) {
  put_nvz<L>(c, uint8_t(m >> 15), (m >> 14) & 1, (a & m) == 0);
}
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t inc8(CpuState* c, uint8_t v) { v++; nz8<L>(c, v); return v; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t inc16(CpuState* c, uint16_t v) { v++; nz16<L>(c, v); return v; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t dec8(CpuState* c, uint8_t v) { v--; nz8<L>(c, v); return v; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t dec16(CpuState* c, uint16_t v) { v--; nz16<L>(c, v); return v; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t asl8(CpuState* c, uint8_t v) { const uint8_t r = uint8_t(v << 1); put_nzc<L>(c, uint8_t(r >> 7), r == 0, uint8_t(v >> 7)); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t asl16(CpuState* c, uint16_t v) { const uint16_t r = uint16_t(v << 1); put_nzc<L>(c, uint8_t(r >> 15), r == 0, uint8_t(v >> 15)); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t lsr8(CpuState* c, uint8_t v) { const uint8_t r = uint8_t(v >> 1); put_nzc<L>(c, 0, r == 0, v & 1); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t lsr16(CpuState* c, uint16_t v) { const uint16_t r = uint16_t(v >> 1); put_nzc<L>(c, 0, r == 0, v & 1); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t rol8(CpuState* c, uint8_t v) { const uint8_t r = uint8_t((v << 1) | c->c); put_nzc<L>(c, uint8_t(r >> 7), r == 0, uint8_t(v >> 7)); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t rol16(CpuState* c, uint16_t v) { const uint16_t r = uint16_t((v << 1) | c->c); put_nzc<L>(c, uint8_t(r >> 15), r == 0, uint8_t(v >> 15)); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint8_t ror8(CpuState* c, uint8_t v) { const uint8_t r = uint8_t((v >> 1) | (c->c << 7)); put_nzc<L>(c, uint8_t(r >> 7), r == 0, v & 1); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE uint16_t ror16(CpuState* c, uint16_t v) { const uint16_t r = uint16_t((v >> 1) | (c->c << 15)); put_nzc<L>(c, uint8_t(r >> 15), r == 0, v & 1); return r; }
template <unsigned L = kFlagsNVZC>
KIT_INLINE void xba(CpuState* c) {
  c->a = uint16_t((c->a << 8) | (c->a >> 8));
  nz8<L>(c, uint8_t(c->a));
}
KIT_INLINE void clc(CpuState* c) { put_c(c, 0); }
KIT_INLINE void sec(CpuState* c) { put_c(c, 1); }
KIT_INLINE void clv(CpuState* c) {
  c->v = 0;
  c->p = uint8_t(c->p & 0xBF);
}
KIT_INLINE void set_i(CpuState* c, uint8_t v) {
  c->i = v;
  c->p = uint8_t((c->p & 0xFB) | (v << 2));
}
KIT_INLINE void set_d(CpuState* c, uint8_t v) {
  c->d = v;
  c->p = uint8_t((c->p & 0xF7) | (v << 3));
}

// ---- memory -----------------------------------------------------------------

// `adj`: master clocks to add on each byte accessed, the real address's
// speed less that of the address the block cost counted (D, DB, X, Y 0, S
// $1FF0, pointers 0).
// `bus`: the last byte the instruction fetched, which is on the data bus
// when its data access starts (the operand's high byte, bank byte or
// offset byte): a read from an address nothing answers returns it. -1 for
// the indirect forms: their pointer reads start with the operand byte on the
// bus and leave the pointer's last byte there.
struct Ea {
  uint8_t bank;
  uint16_t addr;
  int32_t adj = 0;
  int16_t bus = -1;
  // An address the translation cannot know (indexed, indirect, through D
  // or S): the charge of the instructions from this one's start up to the
  // next timed access or the block's end (see late).
  const BlockCharge* late = nullptr;
  // The master clocks to add on a word's high byte past `adj`, where the
  // word counted has its high byte in another region than its low byte (a
  // word at $1FFF, $41FF, $7FFF ...).
  int32_t step = 0;
};

// The access speed at bank:a.
KIT_INLINE int32_t speed(uint8_t bank, uint16_t a) { return int32_t(cpu_region_speed((uint32_t(bank) << 16) | a)); }
// A bank-0 address's speed (FastROM never applies there): folds away for
// the constant operands the block costs were counted at.
constexpr int32_t speed0(uint16_t a) {
  return a < 0x2000 ? 8 : a < 0x4000 ? 6 : a < 0x4200 ? 12 : a < 0x6000 ? 6 : 8;
}
KIT_INLINE int32_t adj(uint8_t bank, uint16_t a, uint8_t env_bank, uint16_t env_a) {
  // The same address in another system bank below $8000: the same region.
  if (a == env_a && a < 0x8000 && !(bank & 0x40) && !(env_bank & 0x40)) return 0;
  // Banks $00-$3F have bank 0's speeds (FastROM applies from $80 on): their
  // ROM halves all run at 8, and below $8000 the bank-0 regions decide.
  if (bank < 0x40 && env_bank < 0x40) {
    if (a >= 0x8000 && env_a >= 0x8000) return 0;
    return speed0(a) - speed0(env_a);
  }
  return speed(bank, a) - (env_bank == 0 ? speed0(env_a) : speed(env_bank, env_a));
}
// How much slower the byte after bank:a is than bank:a itself (the next
// byte of a word, the bank carrying past $FFFF): 0 but at the last byte of
// a region.
KIT_INLINE int32_t region_step(uint8_t bank, uint16_t a) {
  if ((a & 0x1FFF) != 0x1FFF && a != 0x41FF) [[likely]]
    return 0;
  return int32_t(cpu_region_speed(((uint32_t(bank) << 16 | a) + 1) & 0xFFFFFF)) - speed(bank, a);
}
// An address's Ea: the speed adjustment of its byte against the address
// the block cost counted (env), and of a word's high byte where the counted
// word leaves its region (a word that really does is paid for on the bus's
// paths past work RAM, where alone such words go: bus_rd16, bus_wr16).
KIT_INLINE Ea ea_at(uint8_t bank, uint16_t a, uint8_t env_bank, uint16_t env_a, int16_t bus = -1) {
  return {bank, a, adj(bank, a, env_bank, env_a), bus, nullptr, -region_step(env_bank, env_a)};
}
KIT_INLINE void adjust(CpuState* c, int32_t n) { c->master_cycles += uint64_t(int64_t(n)); }
// A pointer of n bytes read from bank 0 at p, counted at env_p.
KIT_INLINE void adjust_ptr(CpuState* c, uint16_t p, uint16_t env_p, int n) {
  adjust(c, n * adj(0, p, 0, env_p));
}

// The indexing cycle: stores and read-modify-writes take it always (the
// fixed block cost holds it, whatever the index width); reads take it when
// the index is 16 bits (also in the fixed cost) or, with 8-bit indexes,
// when the indexed address leaves the base's page.
KIT_INLINE void page_penalty(CpuState* c, const Frame& f, uint32_t base, uint32_t sum, bool write) {
  if (write || !c->xf) return;
  if ((base >> 8) != (sum >> 8)) charge(c, f, 1);
}
KIT_INLINE Ea abs(CpuState* c, uint16_t op) { return ea_at(c->db, op, 0, op, int16_t(op >> 8)); }
// abs,X / abs,Y: the bank carries past $FFFF; a page crossing costs a cycle.
KIT_INLINE Ea absi(CpuState* c, const Frame& f, uint16_t op, uint16_t idx, bool write = false) {
  uint32_t sum = uint32_t(op) + idx;
  page_penalty(c, f, op, sum, write);
  const uint8_t b = uint8_t(c->db + (sum >> 16));
  return ea_at(b, uint16_t(sum), 0, op, int16_t(op >> 8));
}
KIT_INLINE Ea lng(uint8_t bank, uint16_t op) { return {bank, op, 0, bank}; }
KIT_INLINE Ea lngx(CpuState* c, uint8_t bank, uint16_t op) {
  uint32_t sum = uint32_t(op) + c->x;
  const uint8_t b = uint8_t(bank + (sum >> 16));
  return ea_at(b, uint16_t(sum), bank, op, bank);
}
// Reads and writes at long,X (LDA $70:2D6E,X): in the common case, where
// the index does not carry past $FFFF, the bank is the constant the
// instruction names, and the access folds as a long one does.
KIT_INLINE uint8_t rd8(CpuState* c, Ea e);
KIT_INLINE uint16_t rd16(CpuState* c, Ea e);
KIT_INLINE void wr8(CpuState* c, Ea e, uint8_t v);
KIT_INLINE void wr16(CpuState* c, Ea e, uint16_t v);
KIT_INLINE Ea lngx_in_bank(uint8_t bank, uint16_t op, uint32_t sum) {
  return ea_at(bank, uint16_t(sum), bank, op, bank);
}
KIT_INLINE uint8_t rd8_lx(CpuState* c, uint8_t bank, uint16_t op) {
  const uint32_t sum = uint32_t(op) + c->x;
  if (sum <= 0xFFFF) [[likely]] return rd8(c, lngx_in_bank(bank, op, sum));
  return rd8(c, lngx(c, bank, op));
}
KIT_INLINE uint16_t rd16_lx(CpuState* c, uint8_t bank, uint16_t op) {
  const uint32_t sum = uint32_t(op) + c->x;
  if (sum <= 0xFFFF) [[likely]] return rd16(c, lngx_in_bank(bank, op, sum));
  return rd16(c, lngx(c, bank, op));
}
KIT_INLINE void wr8_lx(CpuState* c, uint8_t bank, uint16_t op, uint8_t v) {
  const uint32_t sum = uint32_t(op) + c->x;
  if (sum <= 0xFFFF) [[likely]]
    wr8(c, lngx_in_bank(bank, op, sum), v);
  else
    wr8(c, lngx(c, bank, op), v);
}
KIT_INLINE void wr16_lx(CpuState* c, uint8_t bank, uint16_t op, uint16_t v) {
  const uint32_t sum = uint32_t(op) + c->x;
  if (sum <= 0xFFFF) [[likely]]
    wr16(c, lngx_in_bank(bank, op, sum), v);
  else
    wr16(c, lngx(c, bank, op), v);
}
// Direct page (optionally indexed): bank 0, one cycle more while D's low byte is not 0.
KIT_INLINE Ea dp(CpuState* c, const Frame& f, uint16_t op, uint16_t idx = 0) {
  if (c->dp & 0xFF) charge(c, f, 1);
  const uint16_t a = uint16_t(c->dp + op + idx);
  return ea_at(0, a, 0, uint8_t(op), uint8_t(op));
}
// [dp],Y
KIT_INLINE Ea dp_long_y(CpuState* c, const Frame& f, uint8_t op) {
  if (c->dp & 0xFF) charge(c, f, 1);
  c->open_bus = op;
  uint16_t p = uint16_t(c->dp + op);
  adjust_ptr(c, p, op, 3);
  uint16_t w = bus_rd16(c, 0, p);
  uint8_t b = bus_rd8(c, 0, uint16_t(p + 2));
  uint32_t sum = ((uint32_t(b) << 16) | w) + c->y;
  return ea_at(uint8_t(sum >> 16), uint16_t(sum), 0, 0);
}
// (dp),Y: the pointer from bank 0, the data bank carrying past $FFFF.
KIT_INLINE Ea dp_ind_y(CpuState* c, const Frame& f, uint8_t op, bool write = false) {
  if (c->dp & 0xFF) charge(c, f, 1);
  c->open_bus = op;
  uint16_t p = uint16_t(c->dp + op);
  adjust_ptr(c, p, op, 2);
  uint16_t w = bus_rd16(c, 0, p);
  uint32_t base = (uint32_t(c->db) << 16) | w;
  uint32_t sum = base + c->y;
  page_penalty(c, f, base, sum, write);
  return ea_at(uint8_t(sum >> 16), uint16_t(sum), 0, 0);
}
// (dp): the pointer from bank 0, the data bank DB.
KIT_INLINE Ea dp_ind(CpuState* c, const Frame& f, uint8_t op) {
  if (c->dp & 0xFF) charge(c, f, 1);
  c->open_bus = op;
  adjust_ptr(c, uint16_t(c->dp + op), op, 2);
  const uint16_t w = bus_rd16(c, 0, uint16_t(c->dp + op));
  return ea_at(c->db, w, 0, 0);
}
// (dp,X)
KIT_INLINE Ea dp_ind_x(CpuState* c, const Frame& f, uint8_t op) {
  if (c->dp & 0xFF) charge(c, f, 1);
  c->open_bus = op;
  adjust_ptr(c, uint16_t(c->dp + op + c->x), op, 2);
  const uint16_t w = bus_rd16(c, 0, uint16_t(c->dp + op + c->x));
  return ea_at(c->db, w, 0, 0);
}
// [dp]: a 24-bit pointer from bank 0.
KIT_INLINE Ea dp_long(CpuState* c, const Frame& f, uint8_t op) {
  if (c->dp & 0xFF) charge(c, f, 1);
  c->open_bus = op;
  const uint16_t p = uint16_t(c->dp + op);
  adjust_ptr(c, p, op, 3);
  const uint16_t w = bus_rd16(c, 0, p);
  const uint8_t b = bus_rd8(c, 0, uint16_t(p + 2));
  return ea_at(b, w, 0, 0);
}
// sr,S and (sr,S),Y
KIT_INLINE Ea sr(CpuState* c, uint8_t op) {
  const uint16_t a = uint16_t(c->s + op);
  return ea_at(0, a, 0, uint16_t(0x1FF0 + op), op);
}
KIT_INLINE Ea sr_ind_y(CpuState* c, uint8_t op) {
  c->open_bus = op;
  adjust_ptr(c, uint16_t(c->s + op), uint16_t(0x1FF0 + op), 2);
  const uint32_t base = (uint32_t(c->db) << 16) | bus_rd16(c, 0, uint16_t(c->s + op));
  const uint32_t sum = base + c->y;
  return ea_at(uint8_t(sum >> 16), uint16_t(sum), 0, 0);
}
// A read whose address the translation cannot know may land on a register
// that sees the beam or on an APU port (a copy loop run past its data, a
// pointer into register space): it is then made at its own instruction's
// clock, as a read of the register named in the code is (beam_block), not
// at the clock its block charged up to at its start. The wrapper notes the
// charge still ahead of the instruction; past the register test it folds
// away, so that reads of memory keep their one path.
KIT_INLINE Ea late(Ea e, const BlockCharge& rest) {
  e.late = &rest;
  return e;
}
// (`own`: the master clocks the access's own speed adjustment has added,
// which the instruction's clock is before as well.)
uint8_t bus_rd8_late(CpuState* c, uint8_t bank, uint16_t a, const BlockCharge& rest, int32_t own);
uint16_t bus_rd16_late(CpuState* c, uint8_t bank, uint16_t a, const BlockCharge& rest, int32_t own);
KIT_INLINE uint8_t rd8(CpuState* c, Ea e) {
  adjust(c, e.adj);
  if (e.bus >= 0) c->open_bus = uint8_t(e.bus);
  if (e.late && reg_addr(e.bank, e.addr)) return bus_rd8_late(c, e.bank, e.addr, *e.late, e.adj);
  return bus_rd8(c, e.bank, e.addr);
}
KIT_INLINE uint16_t rd16(CpuState* c, Ea e) {
  adjust(c, 2 * e.adj + e.step);
  if (e.bus >= 0) c->open_bus = uint8_t(e.bus);
  if (e.late && reg_addr(e.bank, e.addr)) return bus_rd16_late(c, e.bank, e.addr, *e.late, 2 * e.adj + e.step);
  return bus_rd16(c, e.bank, e.addr);
}
KIT_INLINE void wr8(CpuState* c, Ea e, uint8_t v) {
  adjust(c, e.adj);
  bus_wr8(c, e.bank, e.addr, v);
}
KIT_INLINE void wr16(CpuState* c, Ea e, uint16_t v) {
  adjust(c, 2 * e.adj + e.step);
  bus_wr16(c, e.bank, e.addr, v);
}

// TSB/TRB: Z from A AND the operand, then the operand with A's bits set
// (TSB) or cleared (TRB).
template <unsigned L = kFlagZ>
KIT_INLINE void tsb8(CpuState* c, Ea e) {
  const uint8_t v = rd8(c, e);
  put_z<L>(c, (v & uint8_t(c->a)) == 0);
  wr8(c, e, uint8_t(v | c->a));
}
template <unsigned L = kFlagZ>
KIT_INLINE void tsb16(CpuState* c, Ea e) {
  const uint16_t v = rd16(c, e);
  put_z<L>(c, (v & c->a) == 0);
  wr16(c, e, uint16_t(v | c->a));
}
template <unsigned L = kFlagZ>
KIT_INLINE void trb8(CpuState* c, Ea e) {
  const uint8_t v = rd8(c, e);
  put_z<L>(c, (v & uint8_t(c->a)) == 0);
  wr8(c, e, uint8_t(v & ~c->a));
}
template <unsigned L = kFlagZ>
KIT_INLINE void trb16(CpuState* c, Ea e) {
  const uint16_t v = rd16(c, e);
  put_z<L>(c, (v & c->a) == 0);
  wr16(c, e, uint16_t(v & ~c->a));
}

// ---- stack ------------------------------------------------------------------

// S is read once and stored after the byte: a store to work RAM may alias
// any field of the state, which would have S read again there, and the S
// the next push or pull reads is then the value just stored.
KIT_INLINE void push8(CpuState* c, uint8_t v) {
  const uint16_t s = c->s;
  bus_wr8(c, 0, s, v);
  c->s = uint16_t(s - 1);
}
KIT_INLINE void push16(CpuState* c, uint16_t v) {
  const uint16_t s = c->s;
  bus_wr16(c, 0, uint16_t(s - 1), v);
  c->s = uint16_t(s - 2);
}
KIT_INLINE uint8_t pull8(CpuState* c) {
  const uint16_t s = uint16_t(c->s + 1);
  c->s = s;
  return bus_rd8(c, 0, s);
}
KIT_INLINE uint16_t pull16(CpuState* c) {
  const uint16_t s = c->s;
  uint16_t v = bus_rd16(c, 0, uint16_t(s + 1));
  c->s = uint16_t(s + 2);
  return v;
}
// The console fetches every instruction's opcode before its pulls: where a
// pull reads the bus outside low work RAM (S moved there), an unmapped byte
// reads as that opcode, the last value on the bus.
KIT_INLINE void pull_fetch(CpuState* c, uint8_t op, int n) {
  if (c->s >= 0x2000 - n) [[unlikely]] c->open_bus = op;
}
KIT_INLINE uint8_t pull8(CpuState* c, uint8_t op) {
  pull_fetch(c, op, 1);
  return pull8(c);
}
KIT_INLINE uint16_t pull16(CpuState* c, uint8_t op) {
  pull_fetch(c, op, 2);
  return pull16(c);
}
KIT_INLINE void php(CpuState* c) { push8(c, cpu_state_compose_p(c)); }
KIT_INLINE void plp(CpuState* c) { set_p(c, pull8(c, 0x28)); }

// ---- calls ------------------------------------------------------------------

// The four bodies of a callee, indexed (M << 1) | X; null where none is built.
struct Bodies {
  RecompBody b[4];
};
// The body of `target` for the widths in force, null where it has none or
// the interpreted-target list names the target (the interpreter runs it).
KIT_INLINE RecompBody pick(CpuState* c, const Bodies& t, uint32_t target) {
  const RecompBody b = t.b[((c->mf & 1) << 1) | (c->xf & 1)];
  if (g_interp_targets_maybe) [[unlikely]]
    return b && rtl_aot_node_denied(target) ? nullptr : b;
  return b;
}

// JSL at `site` (24-bit) to `target`: result 0 to continue, else the
// caller pops and returns r - 1 (KIT_CALL).
// The pushes of a return address (in[0] first): while all bytes land in low
// work RAM away from the watched store window and no write log listens,
// they are stored at once (the last pushed byte stays on the bus).
KIT_INLINE void push_return(CpuState* c, int n, const uint8_t* in) {
  const uint16_t s0 = c->s;
  const uint16_t low = uint16_t(s0 - (n - 1));
  if (!g_wlog_any && s0 < 0x2000 && s0 >= n - 1 && (s0 < 0x1E71 || low > 0x1E79)) {
    uint8_t* w = c->ram + s0;
    for (int k = 0; k < n; k++) w[-k] = in[k];
    c->s = uint16_t(s0 - n);
    c->open_bus = in[n - 1];
    return;
  }
  for (int k = 0; k < n; k++) push8(c, in[k]);
}
inline int jsl(CpuState* c, const Frame& f, uint32_t site, uint32_t target, const Bodies& t) {
  uint16_t ret = uint16_t(site + 3);
  const uint8_t pushed[3] = {f.bank, uint8_t(ret >> 8), uint8_t(ret)};
  push_return(c, 3, pushed);
  uint8_t saved_pb = c->pb;
  c->pb = uint8_t(target >> 16);
  c->entry_kind = 3;
  RecompBody b = pick(c, t, target);
  int r = b ? b(c) : interp_tier_run_call_frame(c, target, site, 3, nullptr);
  c->pb = saved_pb;
  return r;
}
// The return address a JSL at `site` pushes, for a callee whose code runs
// in the body (a call that jumps through the table after it).
KIT_INLINE void push_call(CpuState* c, const Frame& f, uint32_t site) {
  const uint16_t ret = uint16_t(site + 3);
  const uint8_t pushed[3] = {f.bank, uint8_t(ret >> 8), uint8_t(ret)};
  push_return(c, 3, pushed);
}
inline int jsr(CpuState* c, const Frame& f, uint32_t site, uint32_t target, const Bodies& t) {
  (void)f;
  uint16_t ret = uint16_t(site + 2);
  const uint8_t pushed[2] = {uint8_t(ret >> 8), uint8_t(ret)};
  push_return(c, 2, pushed);
  c->entry_kind = 2;
  RecompBody b = pick(c, t, target);
  // A callee the interpreter tier stopped at its step cap leaves its own PB,
  // and so does a body whose return the tier ran on from there: PB is the
  // caller's again, as the code after the call runs in the caller's bank.
  const uint8_t saved_pb = c->pb;
  const int r = b ? b(c) : interp_tier_run_call_frame(c, target, site, 2, nullptr);
  c->pb = saved_pb;
  return r;
}

#define KIT_CALL(expr)     \
  do {                     \
    int r_ = (expr);       \
    if (r_ != 0) {         \
      kit::pop();          \
      return r_ - 1;       \
    }                      \
  } while (0)

// ---- returns ----------------------------------------------------------------

// The ancestor search, with its two common answers inline: no level below
// the caller (none to find), and the direct caller's own entry level (the
// one a routine that dropped its return address lands in, one level up).
// Those are the answers cpu_resolve_ancestor_skip gives, which searches from
// the caller downwards and counts the levels between as one each.
KIT_INLINE int ancestor_skip(uint16_t s0) {
  if (g_ancestor_trap_off) {
    const int d = g_recomp_stack_top;
    if (d < 2 || d > kRecompStackDepth) return -1;
    if (g_cpu_entry_s_valid[d - 2] && g_cpu_entry_s[d - 2] == s0) return 1;
  }
  return cpu_resolve_ancestor_skip(s0);
}
// Every return but the plain one and the one into an ancestor's frame; the
// return address as pulled (return_target makes the target of it).
int return_rules(CpuState* c, const Frame& f, uint32_t pushed, uint16_t s0, int n, uint8_t kind,
                 uint32_t site);
// The plain return to the caller (the address the call pushed, pulled from
// the entry level) and the return into an ancestor's frame inline, every
// other case by the rules. The search runs while the returning routine
// still holds the top level, so that it starts at the caller.
KIT_INLINE int returns(CpuState* c, const Frame& f, uint32_t pushed, uint16_t s0, int n, uint8_t kind,
                   uint32_t site) {
  if (s0 == f.E) {
    if (f.K == kind && int32_t(pushed) == f.R) {
      pop();
      return 0;
    }
    return return_rules(c, f, pushed, s0, n, kind, site);
  }
  const int ancestor = ancestor_skip(s0);
  if (ancestor >= 0) {
    pop();
    return ancestor;
  }
  return return_rules(c, f, pushed, s0, n, kind, site);
}

// The pulls of a return address (n bytes, the first pulled in the low
// byte): while all bytes sit in low work RAM they are read at once (the bus
// would serve each from there and leave the last as the open-bus value).
KIT_INLINE uint32_t pull_return(CpuState* c, int n) {
  const uint16_t s0 = c->s;
  // (Outside low work RAM the bus holds RTS's or RTL's opcode.)
  if (s0 < 0x2000 - n) {
    const uint8_t* r = c->ram + s0;
    const uint32_t v = uint32_t(r[1]) | uint32_t(r[2]) << 8 | (n == 3 ? uint32_t(r[3]) << 16 : 0u);
    c->s = uint16_t(s0 + n);
    c->open_bus = uint8_t(v >> (8 * (n - 1)));
    return v;
  }
  pull_fetch(c, n == 3 ? 0x6B : 0x60, n);
  uint32_t v = 0;
  for (int k = 0; k < n; k++) v |= uint32_t(pull8(c)) << (8 * k);
  return v;
}
KIT_INLINE int rts(CpuState* c, const Frame& f, uint32_t site) {
  const uint16_t s0 = c->s;
  const uint32_t pushed = pull_return(c, 2) | (uint32_t(c->pb) << 16);
  return returns(c, f, pushed, s0, 2, 2, site);
}
KIT_INLINE int rtl(CpuState* c, const Frame& f, uint32_t site) {
  const uint16_t s0 = c->s;
  return returns(c, f, pull_return(c, 3), s0, 3, 3, site);
}

// ---- leaf bodies ------------------------------------------------------------

// A body that makes no call, tail jump, hand-over or yield and leaves only by
// RTS or RTL (the translator tells them: KIT_ENTER_LEAF, rts_leaf,
// rtl_leaf) runs without its level on the recompiled-call stack. Nothing
// reads the levels while such a body runs but the watchdog's report of a
// trip, which the watchdog's call finds with the level on (it is put on
// for the call and taken off again), and each return leaves the stack, the
// name of the last routine and the result as a level pushed at the entry
// and popped at the return would. Where the prologue would take its slow
// path, or a return finds a write-log scope open or has to search the
// ancestors while the trap is not known to be off, the level is pushed as
// the prologue would have pushed it and every rule goes on as for any body.

// The level the leaf's prologue left off, as the prologue's push makes it.
KIT_INLINE void leaf_level(const LeafFrame& f) {
  const int lvl = g_recomp_stack_top;
  g_recomp_stack_top = lvl + 1;
  g_recomp_stack[lvl] = f.name;
  g_cpu_entry_return_frame[lvl] = (f.K == 2 || f.K == 3) ? f.K : 0;
  g_cpu_entry_s[lvl] = f.E;
  g_cpu_entry_s_valid[lvl] = 1;
  g_cpu_entry_tailcall[lvl] = 0;
  g_last_recomp_func = f.name;
}
// WatchdogCheck() with the leaf's level on the stack.
void watchdog_check_leaf(const LeafFrame& f);
// watchdog() in a leaf body.
KIT_INLINE void watchdog_of(const LeafFrame& f) {
  snes_refresh_charge_quick(&g_cpu.master_cycles);
  if (snes_frame_counter == 0 || !g_watchdog_enabled) return;
  if (g_watchdog_counter + 1 < 10000) {
    g_watchdog_calls++;
    g_watchdog_counter++;
    return;
  }
  watchdog_check_leaf(f);
}
KIT_INLINE void prologue_leaf(CpuState* c, LeafFrame& f, const char* name, uint8_t bank) {
  const int lvl = g_recomp_stack_top;
  if (c != &g_cpu || lvl >= kRecompStackDepth || g_wlog_configured != 0 || g_tailcall_context_valid) [[unlikely]] {
    f.level_owed = false;
    prologue_push(c, f, name, bank);
    prologue_rest(c, f);
    return;
  }
  f.name = name;
  f.bank = bank;
  f.entry_s_set = true;
  f.level_owed = true;
  cpu_dbg_funcname(name);
  g_last_recomp_func = name;
  const uint8_t k = c->entry_kind;
  const uint16_t s = c->s;
  f.E = s;
  f.K = k;
  f.R = entry_return(c, s, k);
  watchdog_of(f);
}
#define KIT_ENTER_LEAF(name, bank) \
  kit::LeafFrame F;                \
  kit::prologue_leaf(cpu, F, name, bank)

// What pop() leaves of the last routine's name once the level is off.
KIT_INLINE void leaf_popped(int top) {
  const char* n = top > 0 ? g_recomp_stack[top - 1] : nullptr;
  g_last_recomp_func = n ? n : "(none)";
}
// return_rules past its pop.
int return_rules_popped(CpuState* c, const Frame& f, uint32_t pushed, uint16_t s0, int n, uint8_t kind,
                        uint32_t site);
// returns() for a leaf. With the leaf's level on top the ancestor search
// looks at the levels below it, the caller's first, and counts the leaf's
// own level among the levels it ends: without it the caller's level is the
// top, which the runtime's search (from below the top) leaves out, and the
// count it finds is one short.
KIT_INLINE int leaf_returns(CpuState* c, const LeafFrame& f, uint32_t pushed, uint16_t s0, int n, uint8_t kind,
                            uint32_t site) {
  if (!f.level_owed) return returns(c, f, pushed, s0, n, kind, site);
  // (A return from the entry level searches no ancestor.)
  if (g_wlog_scope_open || (s0 != f.E && !g_ancestor_trap_off)) [[unlikely]] {
    leaf_level(f);
    return returns(c, f, pushed, s0, n, kind, site);
  }
  const int top = g_recomp_stack_top;
  if (s0 == f.E) {
    leaf_popped(top);
    if (f.K == kind && int32_t(pushed) == f.R) return 0;
    return return_rules_popped(c, f, pushed, s0, n, kind, site);
  }
  int ancestor = -1;
  if (top >= 1) {
    if (g_cpu_entry_s_valid[top - 1] && g_cpu_entry_s[top - 1] == s0) {
      ancestor = 1;
    } else {
      const int r = cpu_resolve_ancestor_skip(s0);
      if (r >= 0) ancestor = r + 1;
    }
  }
  leaf_popped(top);
  if (ancestor >= 0) return ancestor;
  return return_rules_popped(c, f, pushed, s0, n, kind, site);
}
KIT_INLINE int rts_leaf(CpuState* c, const LeafFrame& f, uint32_t site) {
  const uint16_t s0 = c->s;
  const uint32_t pushed = pull_return(c, 2) | (uint32_t(c->pb) << 16);
  return leaf_returns(c, f, pushed, s0, 2, 2, site);
}
KIT_INLINE int rtl_leaf(CpuState* c, const LeafFrame& f, uint32_t site) {
  const uint16_t s0 = c->s;
  return leaf_returns(c, f, pull_return(c, 3), s0, 3, 3, site);
}

// ---- jumps ------------------------------------------------------------------

// Tail jump to another routine: its result is returned unchanged.
struct HandoverProbe;
extern HandoverProbe* g_tail_probe;
// Which tail jumps count: those whose block starts at a site it accepts.
extern bool (*g_tail_probe_from)(uint32_t site);
void note_tail(const CpuState* c, uint32_t site, uint32_t target);
inline int tail(CpuState* c, const Frame& f, uint32_t site, uint32_t target, const Bodies& t) {
  c->entry_kind = f.K;
  // Tests see the state the body hands on at its first tail jump.
  if (g_tail_probe) [[unlikely]] note_tail(c, site, target);
  RecompBody b = pick(c, t, target);
  if (b) {
    cpu_tailcall_inherit_return_context(f.E, f.K);
    int r = b(c);
    pop();
    return r;
  }
  int r = interp_tier_dispatch_tail(c, target, site, f.E, f.K);
  pop();
  return r;
}
// Tests set this to see the state a body hands to the interpreter (the
// harness compares it with the interpreter's at the same site).
struct HandoverProbe {
  bool hit;
  uint32_t site;
  uint16_t a, x, y, s, dp;
  uint8_t db, p;
  uint64_t cycles, master;
};
extern HandoverProbe* g_handover_probe;
inline void note_handover(const CpuState* c, uint32_t site) {
  HandoverProbe* h = g_handover_probe;
  if (!h || h->hit) return;
  // The DRAM refresh owed up to the site, which the interpreter has paid
  // after each instruction and a body pays at its next block head.
  snes_refresh_charge();
  *h = {true, site, c->a, c->x, c->y, c->s, c->dp, c->db, cpu_state_compose_p(c), c->cycles, c->master_cycles};
}
// A continuation the translation does not follow: the interpreter runs it
// from `site` until the routine's frame returns.
inline int hand_over(CpuState* c, const Frame& f, uint32_t site) {
  if (g_handover_probe) [[unlikely]] note_handover(c, site);
  pop();
  // A near call's frame returns to its caller in the body's own bank,
  // whatever PB the code the interpreter ran on the way left (a callee body
  // it entered whose own hand-over returned past both frames).
  const uint8_t pb = c->pb;
  const int r = interp_tier_dispatch_balanced(c, site, site, f.E, f.K);
  if (f.K == 2 && r == 0) c->pb = pb;
  return r;
}

// The same through interp_tier_dispatch_tail, as a tail jump to the site
// would go: inside an interrupt handler the interpreter runs the handler's
// rest with it, inside the scanline scheduler's bounce the native frames
// unwind to the scheduler, elsewhere it is the balanced hand-over.
inline int hand_over_tail(CpuState* c, const Frame& f, uint32_t site) {
  if (g_handover_probe) [[unlikely]] note_handover(c, site);
  c->entry_kind = f.K;
  pop();
  return interp_tier_dispatch_tail(c, site, site, f.E, f.K);
}
// Whether the widths in force are M = m, X = x.
KIT_INLINE bool widths_are(const CpuState* c, int m, int x) { return (c->mf & 1) == m && (c->xf & 1) == x; }
// A jump through a table or pointer to a target the translation does not
// know: the interpreter makes the jump at `site`, the kind of hand-over the
// site asks for; each site is reported once.
inline int unresolved_jump(CpuState* c, const Frame& f, uint32_t site, bool tail) {
  cpu_unresolved_jump_note(site, f.E, f.K);
  return tail ? hand_over_tail(c, f, site) : hand_over(c, f, site);
}
// The target an indirect jump reads from bank 0 at `op`: JMP (op) two bytes
// (in the body's bank), JML [op] three.
KIT_INLINE uint32_t jump_pointer(CpuState* c, const Frame& f, uint16_t op, int n) {
  const uint8_t lo = bus_rd8(c, 0, op), hi = bus_rd8(c, 0, uint16_t(op + 1));
  const uint8_t bank = n == 3 ? bus_rd8(c, 0, uint16_t(op + 2)) : f.bank;
  return (uint32_t(bank) << 16) | (uint32_t(hi) << 8) | lo;
}

// The target JMP (op,X) reads: the word at PB:op + X (in the body's bank).
KIT_INLINE uint32_t jump_pointer_x(CpuState* c, const Frame& f, uint16_t op) {
  const uint16_t at = uint16_t(op + c->x);
  const uint8_t lo = bus_rd8(c, f.bank, at), hi = bus_rd8(c, f.bank, uint16_t(at + 1));
  return (uint32_t(f.bank) << 16) | (uint32_t(hi) << 8) | lo;
}

// A routine followed by `n` inline argument bytes moves its own return
// address past them: its plain return is expected that much further on.
KIT_INLINE void skip_inline(Frame& f, int n) {
  if (f.R >= 0) f.R = int32_t((uint32_t(f.R) & 0xFF0000) | uint16_t(f.R + n));
}

// One entry of a jump table the translation knows: its target and bodies.
struct TableEntry {
  uint32_t target;
  const Bodies* bodies;
};
// JSR (operand,X) at `site` through a known table of `count` entries: the
// return address is pushed, and an index within the table calls the entry
// the table word (read at run time) names, with PB = this bank during the
// call; a word other than the known target is looked up in the dispatch
// table. An index beyond the table drops the pushed address again and goes
// on as if the call had returned (X = beyond_x when that is not -1).
// beyond_x of a table whose unlisted indexes call the word the ROM holds.
constexpr int kBeyondFromRom = -2;
// (The body's bank is the site's: a constant there, which f.bank, reloaded
// after every call the frame was handed to, is not to the compiler.)
KIT_INLINE int jsr_table(CpuState* c, const Frame& f, uint32_t site, uint16_t operand, const TableEntry* table,
                     unsigned count, int beyond_x) {
  (void)f;
  const uint8_t bank = uint8_t(site >> 16);
  const unsigned i = c->x;
  const bool rom = beyond_x == kBeyondFromRom;
  const uint16_t word = i < 2 * count || rom ? bus_rd16(c, bank, uint16_t(operand + i)) : 0;
  const uint16_t ret = uint16_t(site + 2);
  const uint8_t pushed[2] = {uint8_t(ret >> 8), uint8_t(ret)};
  push_return(c, 2, pushed);
  // The console pushes the return address before it reads the table word:
  // the word's high byte is the last on the bus when the target starts.
  if (i < 2 * count || rom) c->open_bus = uint8_t(word >> 8);
  c->entry_kind = 2;
  if (i >= 2 * count && rom) {
    // An index the table does not list: the word the ROM holds there is
    // called through the dispatch table, as the game would.
    const uint8_t saved_pb = c->pb;
    c->pb = bank;
    const int r = cpu_dispatch_call_pc_pushed(c, (uint32_t(bank) << 16) | word, site, 2, 0);
    c->pb = saved_pb;
    return r;
  }
  if (i >= 2 * count) {
    c->s = uint16_t(c->s + 2);
    if (beyond_x >= 0) c->x = uint16_t(beyond_x);
    return 0;
  }
  const TableEntry& e = table[i / 2];
  const uint32_t target = (uint32_t(bank) << 16) | word;
  const uint8_t saved_pb = c->pb;
  c->pb = bank;
  int r;
  if (target == e.target) {
    RecompBody b = pick(c, *e.bodies, target);
    r = b ? b(c) : interp_tier_run_call_frame(c, target, site, 2, nullptr);
  } else {
    r = cpu_dispatch_call_pc_pushed(c, target, site, 2, 0);
  }
  c->pb = saved_pb;
  return r;
}
// JSR (operand,X) through a table the translation does not know: the entry
// at PB:(operand + X) is called through the dispatch table, the word's high
// byte on the bus (read after the return address is pushed, as jsr_table).
// PB is the body's bank again after the call, as after jsr_table's and
// jsr's: a callee the interpreter tier stopped at its step cap leaves its own.
inline int jsr_indexed(CpuState* c, const Frame& f, uint32_t site, uint16_t operand) {
  (void)f;
  const uint8_t bank = uint8_t(site >> 16);
  const uint16_t word = bus_rd16(c, bank, uint16_t(operand + c->x));
  const uint16_t ret = uint16_t(site + 2);
  const uint8_t pushed[2] = {uint8_t(ret >> 8), uint8_t(ret)};
  push_return(c, 2, pushed);
  c->open_bus = uint8_t(word >> 8);
  const uint8_t saved_pb = c->pb;
  c->pb = bank;
  const int r = cpu_dispatch_call_pc_pushed(c, (uint32_t(bank) << 16) | word, site, 2, 0);
  c->pb = saved_pb;
  return r;
}
// A continuation the translation cannot follow: skipped, S put back as if
// the routine had returned.
inline int abandon(CpuState* c, const Frame& f, uint32_t site) {
  pop();
  return cpu_unresolved_abandon_balanced(c, site, f.E, f.K);
}
// JMP (operand,X) through a known table: a tail jump to the entry the table
// word names; an index beyond the table has the interpreter make the jump
// (as a tail hand-over with `as_tail`).
inline int jmp_table(CpuState* c, const Frame& f, uint32_t site, uint16_t operand, const TableEntry* table,
                     unsigned count, bool as_tail) {
  const unsigned i = c->x;
  if (i >= 2 * count) return unresolved_jump(c, f, site, as_tail);
  const uint8_t bank = uint8_t(site >> 16);  // the body's (see jsr_table)
  const uint16_t word = bus_rd16(c, bank, uint16_t(operand + i));
  const uint32_t target = (uint32_t(bank) << 16) | word;
  const TableEntry& e = table[i / 2];
  return tail(c, f, site, target, target == e.target ? *e.bodies : Bodies{});
}
// RTI: P from the stack, the return address dropped (3 bytes in native
// mode, 2 in emulation mode); the interrupted code is not this body's.
inline int rti(CpuState* c) {
  set_p(c, pull8(c, 0x40));
  c->s = uint16_t(c->s + (c->e ? 2 : 3));
  pop();
  return 0;
}
// BRK: only reached where bytes that are not code were translated.
inline int brk_exit() {
  pop();
  return 0;
}

// ---- block moves ------------------------------------------------------------

// MVN (step +1) or MVP (step -1) at `site`; the first byte's 7 cycles belong
// to the block cost. Returns -1 when the move completed, else the result the
// body must return (already popped): a yield at the deadline.
//
// While both sides are plain memory (work RAM away from the watched store
// window, or Super FX cartridge memory whose masks keep 8 KiB blocks
// linear) and no write log listens, a run of bytes up to the next 8 KiB
// block edge or index wrap is moved through host pointers: the same bytes
// in the same order, the same open-bus value and cartridge bus address
// after every byte, the same deadline check and charge between bytes.
struct MoveSide {
  uint8_t* p;
  bool noted;  // the cartridge records the bus address of this side
};
KIT_INLINE bool move_cart_linear(const Cart* cart) {
  if (cart->type != kCartSuperFx || !cart->superfx) return false;
  const uint32_t rm = cart->superfx->rom_mask, am = cart->superfx->ram_mask;
  return rm >= 0x1FFF && am >= 0x1FFF && (rm & (rm + 1)) == 0 && (am & (am + 1)) == 0;
}
KIT_INLINE MoveSide move_side(CpuState* c, uint8_t bank, uint16_t a, bool write) {
  if (write && hooked_low(bank, a)) return {nullptr, false};
  if (uint8_t* w = wram8(c, bank, a)) return {w, false};
  if (!(bank & 0x40) && a < 0x6000) return {nullptr, false};  // registers
  Cart* cart = g_snes ? g_snes->cart : nullptr;
  if (!cart || !move_cart_linear(cart)) return {nullptr, false};
  uint8_t* p = write ? cart_plain_write_ptr(cart, bank, a) : const_cast<uint8_t*>(cart_plain_read_ptr(cart, bank, a));
  return {p, true};
}
// Bytes from index i moving by step before an 8 KiB block edge or, with
// 8-bit indexes, before the index wraps.
KIT_INLINE uint32_t move_span(uint16_t i, int step, bool narrow) {
  uint32_t n = step > 0 ? 0x2000u - (i & 0x1FFF) : (i & 0x1FFFu) + 1;
  if (narrow) {
    const uint32_t m = step > 0 ? 0x100u - (i & 0xFF) : (i & 0xFFu) + 1;
    if (m < n) n = m;
  }
  return n;
}
// After each byte: both indexes step and the count drops. True when the
// move leaves, with its result in *r: -1 when the count ran out, else the
// yield at a line deadline (already popped); otherwise the next byte's 7
// cycles are charged.
// Master clocks of one byte at the current indexes: opcode and both banks
// fetched again, one read, one write, two internal cycles.
KIT_INLINE uint32_t move_byte_clocks(const CpuState* c, const Frame& f, uint8_t src) {
  return 3 * clocks_per_cycle(f) + 12 + cpu_region_speed((uint32_t(src) << 16) | c->x) +
         cpu_region_speed((uint32_t(c->db) << 16) | c->y);
}
// `next` is the next byte's clocks when the caller knows them (inside a run
// of one region), else 0.
KIT_INLINE bool move_step(CpuState* c, const Frame& f, uint32_t site, uint8_t src, int step, int* r,
                          uint32_t next = 0) {
  if (c->xf) {
    c->x = uint8_t(c->x + step);
    c->y = uint8_t(c->y + step);
  } else {
    c->x = uint16_t(c->x + step);
    c->y = uint16_t(c->y + step);
  }
  c->a--;
  if (c->a == 0xFFFF) {
    *r = -1;
    return true;
  }
  if (interp_bridge_lle_master_deadline_reached(c)) {
    pop();
    *r = interp_bridge_lle_yield_unwind(c, site);
    return true;
  }
  c->cycles += 7;
  c->master_cycles += next ? next : move_byte_clocks(c, f, src);
  return false;
}
// Inlined at each MVN/MVP: the step and both banks are constants there, and
// the byte loop folds them.
KIT_INLINE int block_move(CpuState* c, const Frame& f, uint32_t site, uint8_t dst, uint8_t src, int step) {
  c->db = dst;
  // The block's fixed cost counted the first byte at src:$0000 and
  // dst:$0000; it moves at the speeds of the addresses X and Y give.
  adjust(c, adj(src, c->x, src, 0) + adj(dst, c->y, dst, 0));
  for (;;) {
    if (!g_wlog_any) {
      const MoveSide from = move_side(c, src, c->x, false);
      const MoveSide to = from.p ? move_side(c, dst, c->y, true) : MoveSide{nullptr, false};
      if (from.p && to.p) {
        // Neither side's window can change while plain bytes move, so the
        // pointers hold for the run (plain Super FX memory stays plain:
        // only register writes start the chip).
        const bool narrow = c->xf != 0;
        uint32_t n = move_span(c->x, step, narrow);
        const uint32_t m = move_span(c->y, step, narrow);
        if (m < n) n = m;
        // Work-RAM stores must not reach the watched window.
        if (!to.noted) {
          const uint16_t y0 = c->y;
          const uint16_t y1 = uint16_t(y0 + int32_t(n - 1) * step);
          const uint16_t lo = step > 0 ? y0 : y1, hi = step > 0 ? y1 : y0;
          if (!(hi < 0x1E71 || lo > 0x1E79) && dst != 0x7F) n = 0;
        }
        if (n > 0) {
          const uint8_t* sp = from.p;
          uint8_t* dp = to.p;
          Cart* cart = (from.noted || to.noted) ? g_snes->cart : nullptr;
          // Both sides stay in one 8 KiB block, so in one region.
          const uint32_t per = move_byte_clocks(c, f, src);
          for (uint32_t k = 0; k < n; k++) {
            const uint8_t v = *sp;
            if (from.noted) cart->lastBusAddr = (uint32_t(src) << 16) | c->x;
            *dp = v;
            if (to.noted) cart->lastBusAddr = (uint32_t(dst) << 16) | c->y;
            c->open_bus = v;
            sp += step;
            dp += step;
            int r;
            if (move_step(c, f, site, src, step, &r, k + 1 < n ? per : 0)) return r;
          }
          continue;
        }
      }
    }
    // The move fetches its operands again for every byte: the source bank
    // is on the bus when the read starts.
    c->open_bus = src;
    uint8_t v = bus_rd8(c, src, c->x);
    bus_wr8(c, dst, c->y, v);
    int r;
    if (move_step(c, f, site, src, step, &r)) return r;
  }
}

// ---- entry stub -------------------------------------------------------------

// A result an entry function does not let pass (a return into an ancestor
// frame, a pending yield) is reported once per entry on standard error.
void stub_leak(int r, const char* label);
// The entry function of a routine: the body for the widths in force, else the
// interpreter. A result other than 0 is reported and the routine's frame is
// left as a plain return would: S = entry S + `ret_size` (the size of the
// routine's return address; 0 takes it from the entry kind, 2 for JSR and 3
// for JSL), then 0.
inline int stub(CpuState* c, const char* label, uint32_t pc, const Bodies& t, int ret_size = 0) {
  const uint16_t s0 = c->s;
  const uint8_t kind = c->entry_kind;
  RecompBody b = pick(c, t, pc);
  int r = b ? b(c) : interp_tier_dispatch(c, pc);
  if (r != 0) [[unlikely]] {
    stub_leak(r, label);
    const int n = ret_size > 0 ? ret_size : (kind == 2 || kind == 3) ? kind : 0;
    c->s = uint16_t(s0 + n);
  }
  return 0;
}

}  // namespace kit
