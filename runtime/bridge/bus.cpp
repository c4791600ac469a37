// The bridge's bus: the callbacks through which the interpreter reads and
// writes on the main CPU's bus, serving plain memory from the bus's page
// table (runtime/bus/page_table.h, also the interpreter's inline pages) without
// the bus's general decoding, the timing of each access, the progress marks
// (write epoch, dynamic values) and the APU's share of the CPU's time.
#include "runtime/bridge/bridge_internal.h"

#include <cstdio>

#include "runtime/bus/cpu_bus.h"
#include "runtime/bus/page_table.h"
#include "cpu/interp816.h"
#include "runtime/bus/apu_bridge.h"
#include "runtime/bus/write_log.h"
#include "snes/cart.h"
#include "snes/console_time.h"
#include "snes/snes.h"

namespace bridge {

// ---- bus timing and progress ----
BusTiming s_bus;
// A timed read of byte v costing the given master clocks: the
// instruction's first access leaves its byte as the opcode.
inline void count_read(uint8_t v, uint32_t clocks) {
  if (s_bus.cycles == 0) s_bus.first_read = v;
  s_bus.cycles++;
  s_bus.master += clocks;
}
// The timed instruction's CPU: its cycles before the instruction plus the
// bus cycles it made so far give the cycle of the access under way, which
// the multiplier and divider step by.
bool timed_cpu_cycle(uint64_t* cycle) {
  if (!s_bus.on || !s_bus.cpu) return false;
  *cycle = s_bus.cpu->cycles + s_bus.cycles;
  return true;
}
// The clocks of the timed instruction's bus accesses before the one under
// way, from the CPU's clock (the instruction's start): where a register
// write's own bus cycle starts.
bool timed_access_clocks(uint64_t* clocks) {
  if (!s_bus.on || !s_bus.cpu) return false;
  *clocks = s_bus.master;
  return true;
}
// (Installed as the program starts.)
[[gnu::constructor]] static void install_cycle_source() {
  snes_set_cpu_cycle_source(timed_cpu_cycle);
  snes_set_cpu_access_clock_source(timed_access_clocks);
}
// A word whose two bytes are both registers that take a word at once (not
// the multiplier's or divider's, whose bytes go one cycle apart: see
// SnesRegTraits::kByteWise).
inline bool reg_word(uint16_t adr) {
  return uint16_t(adr - kSnesRegFirst) < kSnesRegCount - 1 && !snes_reg_traits(adr).byte_wise();
}
// The last value read at a volatile place, 64 slots by address: each slot
// one word, the value in bits 0-7 and the address in bits 8-39, bit 63 set
// while it holds none (so that a read compares one word it makes with a
// shift and an or). The slots are 16 sets of 4 by the address's low four
// bits, each set in order of last use: a loop that polls up to four
// volatile places never has one push another out (a push out would count
// as a change of value at every read and look like progress for ever).
Progress s_progress;

inline bool is_volatile(uint32_t a) {
  uint8_t bank = uint8_t(a >> 16);
  if (bank & 0x40) {
    return g_snes && g_snes->cart && g_snes->cart->type == kCartSdd1;
  }
  uint16_t adr = uint16_t(a);
  return adr < 0x2000 || snes_reg_traits(adr).moves();
}

constexpr uint64_t kDynAddressMask = ~uint64_t(0xFF);
// The value v read at a noted in its slot; true where that is progress
// (dyn_epoch moved).
inline bool dyn_noted_change(uint32_t a, uint8_t v) {
  uint64_t* set = &s_progress.dyn[(a & 15) * 4];
  const uint64_t w = dyn_slot_word(a, v);
  if (set[0] == w) return false;
  // The slot that holds A (or the least recently used one) moves to the
  // front; a value other than the one last read there is progress.
  int k = 0;
  while (k < 3 && (set[k] & (kDynAddressMask | kDynEmpty)) != (w & kDynAddressMask)) k++;
  const bool same = set[k] == w;
  // (The moves written out: the compiler makes a loop of them a call to
  // memmove, which costs more than the three moves.)
  const uint64_t s0 = set[0], s1 = set[1], s2 = set[2];
  if (k >= 1) set[1] = s0;
  if (k >= 2) set[2] = s1;
  if (k >= 3) set[3] = s2;
  set[0] = w;
  if (same) return false;
  s_progress.dyn_epoch++;
  return true;
}
inline void note_dynamic(uint32_t a, uint8_t v) {
  if (dyn_noted_change(a, v)) s_batch.stop |= 2;  // progress: a batch under way notes the step
}

void bridge_note_value(uint32_t a24, uint8_t v) { note_dynamic(a24, v); }

inline bool is_apu_port(uint32_t a) { return !(a & 0x400000) && snes_reg_apu_port(uint16_t(a)); }

void apu_sync_locked_if_any() {
  if (g_snes && g_snes->apu) {
    RtlApuLock();
    rtl_sync_apu_to_cpu_locked();
    RtlApuUnlock();
  }
}

// ---- the ROM pages ----
RomPageCache s_rom_pages;

// The word callback's mask of low work RAM (see RomPageCache).
void low_ram_mask_update() {
  s_rom_pages.low_ram_word_mask = s_rom_pages.enabled && !s_test.read_pages_off ? 0x40E000u : ~0u;
}

[[gnu::noinline]] void rom_pages_rebuild() {
  Cart* cart = g_snes ? g_snes->cart : nullptr;
  RomPageCache& c = s_rom_pages;
  page_table_rebuild(g_page_table.ram);
  c.enabled = cart && cart->rom && (cart->type == kCartLoRom || cart->type == kCartHiRom);
  low_ram_mask_update();
  c.chip_board =
      cart && cart->rom && cart->type != kCartLoRom && cart->type != kCartHiRom && cart->type != kCartSa1;
  // (The S-DD1's bank registers move its ROM windows: its reads stay with
  // the callback.)
  c.chip_pages = c.chip_board && cart->type != kCartSdd1;
  c.read8[0] = c.chip_board ? bridge_bus_read_chip : c.enabled ? bridge_bus_read : bridge_bus_read_unpaged;
  c.read8[1] = c.chip_board ? bridge_bus_read_chip : c.enabled ? bridge_bus_read_plain : bridge_bus_read_unpaged;
}

// Hands the page table to a main-CPU interpreter run on plain LoROM/HiROM
// boards, whose bus reads of those pages have no other effect: the ROM
// pages as the bus looked them up, work RAM $7E/$7F for reads, work RAM for
// stores (the write log shuts those: the gate).
// On coprocessor boards (but the SA-1's) the counters and the write pages
// are attached the same way, the read pages only for a batch (see
// chip_pages_for_batch).
void inline_pages_attach(Interp816* ip, CpuState* cpu) {
  if (!s_rom_pages.enabled && !s_rom_pages.chip_board) return;
  page_table_check(cpu->ram);
  PageTable& t = g_page_table;
  ip->read_pages = s_test.read_pages_off || s_rom_pages.chip_board ? nullptr : t.read;
  ip->page_speed = t.speed;
  ip->open_bus = &cpu->open_bus;
  ip->bus_cycles = &s_bus.cycles;
  ip->bus_master = &s_bus.master;
  ip->first_read = &s_bus.first_read;
  ip->last_bus_addr = &const_cast<Cart*>(t.cart)->lastBusAddr;
  ip->write_pages = t.write;
  ip->write_gate = &g_wlog_any;
  ip->write_epoch = &s_progress.write_epoch;
  // (Low work RAM of the system banks, read as read_low_ram reads it, on
  // every board that reads it so: see batch_log_take.)
  ip->logged_pages = s_test.read_pages_off ? nullptr : t.logged;
}

// ---- the batch's logged reads and its charge ----
// The batch's logged reads, each as read_low_ram takes one: the read epoch
// moved, the value noted in its slot. Where that is progress, the step
// that read it is noted as bit 1 of the stop flag would have noted it
// (see Interp816Batch::write_mark): write_step the later of its own and
// the step's, mark2 the value epoch as the reads up to this one leave it
// (no read after it, in the log or through the callbacks, has been taken
// yet), write_mark as it stands (no passing step after the last noted one
// moved the write epoch). The step left to the owner (after `passed`) is
// noted by no bit.
void batch_log_take(uint32_t passed) {
  Interp816Batch& b = s_batch.record;
  const uint32_t n = b.log_count;
  b.log_count = 0;
  s_progress.read_epoch += n;
  for (uint32_t i = 0; i < n; i++) {
    const Interp816LoggedRead& e = s_batch.log[i];
    if (!dyn_noted_change(e.addr(), e.value()) || e.step > passed) continue;
    if (e.step > b.write_step) b.write_step = e.step;
    if (b.epoch2) b.mark2 = *b.epoch2;
  }
}

// The batch's instructions so far charged as the loop charges one:
// cycles, clock and APU time, the console left behind the clock. kOver:
// the batch has ended (the interpreter has added its cycles to its total,
// and the next batch starts them from 0), else they are taken from the
// running batch, which ends after the step under way, or with kOn goes on
// (its budget lowered by the clock taken: see in_batch_read).
enum class Charge { kEnds, kOn, kOver };
template <Charge kHow>
[[gnu::always_inline]] inline void batch_charge_as(CpuState* cpu) {
  Interp816Batch* b = &s_batch.record;
  if (kHow != Charge::kOn) s_batch.stop = 1;
  if (!b->cycles) return;
  cpu->cycles += b->cycles;
  const uint64_t clock = interp816_batch_clock(b);
  cpu->master_cycles += clock;
  cpu->sync_cycles = cpu->master_cycles;
  // (A batch runs only while the board's chips are idle: they are owed the
  // clock, as after each instruction.)
  snes_run_ahead_batched(*s_batch.run, cpu->master_cycles, &cpu->sync_cycles, clock);
  if (kHow == Charge::kEnds) interp816_batch_take(b);
  if (kHow == Charge::kOn) interp816_batch_take_on(b);
}
[[gnu::noinline]] void batch_charge(CpuState* cpu) { batch_charge_as<Charge::kEnds>(cpu); }
[[gnu::noinline]] void batch_charge_over(CpuState* cpu) { batch_charge_as<Charge::kOver>(cpu); }
}  // namespace bridge

using namespace bridge;

namespace bridge {

// ---- reads through the console's bus ----
// A read through the console's bus once whatever it sees stands at the
// instruction's clock: the byte, its time, the progress marks.
inline uint8_t bus_read_marked(CpuState* cpu, uint32_t a) {
  // The interpreter fetched the operand: the bus holds the byte it left.
  g_cpu_bus_operand_on_bus = 1;
  uint8_t v = cpu_read8(cpu, uint8_t(a >> 16), uint16_t(a));
  g_cpu_bus_operand_on_bus = 0;
  if (s_bus.on) count_read(v, cpu_region_speed(a));
  if (is_volatile(a)) {
    s_progress.read_epoch++;
    note_dynamic(a, v);
  }
  return v;
}

[[gnu::noinline]] uint8_t bridge_bus_read_slow(CpuState* cpu, uint32_t a) {
  if (s_batch.on || s_wait.watch) wait_note_read(a, cpu->master_cycles);
  // The console's registers sit in $2000-$5FFF of the system banks; the
  // memories elsewhere show nothing of the beam or the refresh.
  if (!(a & 0x400000) && snes_reg_window(uint16_t(a))) bridge_settle(cpu);
  if (is_apu_port(a)) snes_apu_catch_up_to(cpu->master_cycles);
  return bus_read_marked(cpu, a);
}

// ---- register reads inside a batch ----
// A batch reads on past a register whose read changes nothing of the
// console's time or events (SnesRegTime, snes/registers.h): kCycle ones
// with the batch charged up to the instruction (which gives the access's
// CPU cycle), kSettled ones with the console also brought up to the
// instruction's clock (and the APU, for its ports). A read of the rest ends
// the batch after its instruction, so that the console processes its
// events anew.
using InBatch = SnesRegTime;
inline InBatch in_batch_kind(uint32_t a) { return snes_reg_traits24(a).time(); }
// Before a register read in a batch: the batch charged up to the
// instruction, and true where it goes on past the read (see in_batch_kind),
// the console brought up to the clock where the kind asks for it (the APU's
// ports: the APU too). The console's events stand as the batch's start
// found them: a read of these changes none, and the beam's walk to the
// clock meets none (the budget ends before the earliest), so `next` is
// found anew from the slots. A refresh pause owed at the clock (a batch
// that runs past the pauses) would move the clock: the batch ends there,
// as for the other registers, and the console processes its events after
// the instruction.
bool in_batch_read(CpuState* cpu, InBatch kind, bool port) {
  if (kind == InBatch::kEnds ||
      (kind == InBatch::kSettled && cpu->master_cycles + interp816_batch_clock(&s_batch.record) >= snes_refresh_next_pause())) {
    batch_charge(cpu);
    return false;
  }
  batch_charge_as<Charge::kOn>(cpu);
  if (kind == InBatch::kCycle) return true;
  bridge_settle(cpu);
  if (port) snes_apu_catch_up_to(cpu->master_cycles);
  snes_schedule_update();
  return true;
}
[[gnu::noinline]] uint8_t bridge_bus_read_in_batch(CpuState* cpu, uint32_t a) {
  if (!in_batch_read(cpu, in_batch_kind(a), is_apu_port(a))) return bridge_bus_read_slow(cpu, a);
  return bus_read_marked(cpu, a);
}

// ---- the read callbacks ----
[[gnu::noinline, gnu::cold]] const uint8_t* rom_page_lookup_cold(uint32_t page) {
  return g_page_table.kind[page] == kPageUnknown ? page_table_fill(page) : nullptr;
}

// A ROM page read while the map moved on (MEMSEL's speed, say): the table
// made afresh, the page looked up again; its speed.
[[gnu::noinline, gnu::cold]] uint8_t rom_page_speed_cold(uint32_t page) {
  // (The inline pages are emptied: a batch under way ends after this
  // step, see Interp816::read_pages.)
  if (s_batch.on) s_batch.stop |= 1;
  rom_pages_rebuild();
  page_table_fill(page);
  return uint8_t(g_page_table.speed[page] & 0x7F);
}

}  // namespace bridge

namespace bridge {

// Every read but low work RAM's (see bridge_bus_read).
[[gnu::noinline]] uint8_t bridge_bus_read_other(CpuState* cpu, uint32_t a) {
  if ((a & 0x408000) && s_rom_pages.enabled) {
    const uint32_t page = (a >> 12) & 0xFFF;
    PageTable& t = g_page_table;
    const uint8_t* p = t.kind[page] == kPageRom ? t.read[page] : rom_page_lookup_cold(page);
    if (p) {
      const uint8_t v = p[a & 0xFFF];
      cpu->open_bus = v;
      const_cast<Cart*>(t.cart)->lastBusAddr = a & 0xFFFFFF;
      if (s_bus.on) count_read(v, rom_pages_stale() ? rom_page_speed_cold(page) : t.speed[page] & 0x7F);
      return v;
    }
  }
  if (in_wram_banks(a) && s_rom_pages.enabled) {
    // Work RAM banks $7E/$7F: plain memory, 8 clocks, not a volatile place.
    const uint8_t v = cpu->ram[a & 0x1FFFF];
    cpu->open_bus = v;
    if (s_bus.on) count_read(v, 8);
    return v;
  }
  if (s_batch.on) [[unlikely]] {
    if (in_batch_kind(a) != InBatch::kEnds) return bridge_bus_read_in_batch(cpu, a);
    batch_charge(cpu);
  }
  return bridge_bus_read_slow(cpu, a);
}

// Tests: every read the general way, through the console's bus.
uint8_t bridge_bus_read_general(void* owner, uint32_t a) {
  if (batch_log_held()) [[unlikely]] return log_taken_then(bridge_bus_read_general, owner, a);
  CpuState* cpu = static_cast<CpuState*>(owner);
  if (s_batch.on) batch_charge(cpu);
  return bridge_bus_read_slow(cpu, a);
}

// A read of low work RAM ($0000-$1FFF of the system banks) as the bus's
// general path makes it: the byte on the bus, 8 clocks, a volatile place
// (the read epoch moves, the dynamic value is noted).
// kWatch: the read may be a plain run's exit (see run_batch).
template <bool kWatch>
[[gnu::always_inline]] inline uint8_t read_low_ram(CpuState* cpu, uint32_t a) {
  const uint8_t v = cpu->ram[a & 0x1FFF];
  cpu->open_bus = v;
  if (s_bus.on) [[likely]] count_read(v, 8);
  s_progress.read_epoch++;
  note_dynamic(a & 0xFFFFFF, v);
  const Interp816Batch& b = s_batch.record;
  if (kWatch && a - b.watch_lo < b.watch_len && a == *s_batch.watch_s) s_batch.stop |= 1;  // a pull: an exit, maybe
  return v;
}

// A word of low work RAM at lo and hi, as read_low_ram<true> twice in one
// pass: the second byte stays on the bus, and only the first can be the
// instruction's first access.
[[gnu::always_inline]] inline uint16_t read_low_ram_word(CpuState* cpu, uint32_t lo, uint32_t hi) {
  const uint8_t l = cpu->ram[lo & 0x1FFF], h = cpu->ram[hi & 0x1FFF];
  cpu->open_bus = h;
  if (s_bus.on) [[likely]] {
    count_read(l, 8);
    s_bus.cycles++;
    s_bus.master += 8;
  }
  s_progress.read_epoch += 2;
  note_dynamic(lo & 0xFFFFFF, l);
  note_dynamic(hi & 0xFFFFFF, h);
  const Interp816Batch& b = s_batch.record;
  if (lo - b.watch_lo < b.watch_len || hi - b.watch_lo < b.watch_len) s_batch.stop |= 1;
  return uint16_t(l | h << 8);
}

}  // namespace bridge

// (The memories served here and in bridge_bus_read_other see nothing of the
// clock: a batch goes on past them, noting the moves of the dynamic-value
// epoch.) Low work RAM, the direct page and the stack, comes most often: it
// is served here, where the call needs no registers saved. Only boards with
// the ROM pages read through it (see RomPageCache::read8).
uint8_t bridge_bus_read(void* owner, uint32_t a) {
  if (batch_log_held()) [[unlikely]] return log_taken_then(bridge_bus_read, owner, a);
  CpuState* cpu = static_cast<CpuState*>(owner);
  if (!(a & 0x40E000)) [[likely]] return read_low_ram<false>(cpu, a);
  return bridge_bus_read_other(cpu, a);
}

namespace bridge {
// The same for plain runs, whose batches may watch the stack.
uint8_t bridge_bus_read_plain(void* owner, uint32_t a) {
  if (batch_log_held()) [[unlikely]] return log_taken_then(bridge_bus_read_plain, owner, a);
  CpuState* cpu = static_cast<CpuState*>(owner);
  if (!(a & 0x40E000)) [[likely]] return read_low_ram<true>(cpu, a);
  return bridge_bus_read_other(cpu, a);
}
// Boards without the ROM pages: every read the same way.
uint8_t bridge_bus_read_unpaged(void* owner, uint32_t a) {
  if (batch_log_held()) [[unlikely]] return log_taken_then(bridge_bus_read_unpaged, owner, a);
  return bridge_bus_read_other(static_cast<CpuState*>(owner), a);
}

// A ROM page of a coprocessor board, looked up at the callback's first read
// of it while the chips leave the ROM to the CPU: its bytes where the whole
// page is one run of the image (cart_chip_rom_read_ptr), its speed, the bus
// address noted (see chip_pages_for_batch).
[[gnu::noinline, gnu::cold]] void chip_page_fill(const Cart* cart, uint32_t a) {
  if (rom_pages_stale()) return;  // (the next run's entry makes the table afresh)
  const uint32_t page = (a >> 12) & 0xFFF;
  const uint8_t bank = uint8_t(a >> 16);
  const uint16_t base = uint16_t(a & 0xF000);
  const uint8_t* p0 = cart_chip_rom_read_ptr(cart, bank, base);
  const uint8_t* p1 = cart_chip_rom_read_ptr(cart, bank, uint16_t(base + 0xFFF));
  PageTable& t = g_page_table;
  t.kind[page] = p0 && p1 == p0 + 0xFFF ? kPageRom : kPageOther;
  if (t.kind[page] != kPageRom) return;
  t.speed[page] = uint8_t(cpu_region_speed(a) | 0x80);
  t.read[page] = p0;
}
}  // namespace bridge

// Every read on a coprocessor board whose ROM halves cart_chip_rom_read_ptr
// serves (see RomPageCache::read8; the ROM pages of the bus's table are off
// there, so bridge_bus_read_unpaged would send every read to
// bridge_bus_read_other, which charges a batch under way and takes the
// general path). Low work RAM is read as on the plain boards (read_low_ram).
// A ROM read leaves what the bus's ROM path leaves (the byte on the bus, the
// bus address noted) and touches nothing else the general path would: no
// register lies above $7FFF, so nothing is settled or flushed, and the half
// is no volatile place (cart_chip_rom_read_ptr declines the one board whose
// upper banks are, and a chip that holds the ROM). A batch goes on past
// both.
// (Low work RAM, read most often, is served in a call that needs no
// registers saved, as bridge_bus_read does; everything else in the next.)
namespace bridge {
[[gnu::noinline]] uint8_t bridge_bus_read_chip_rest(CpuState* cpu, uint32_t a);
}  // namespace bridge
uint8_t bridge_bus_read_chip(void* owner, uint32_t a) {
  if (batch_log_held()) [[unlikely]] return log_taken_then(bridge_bus_read_chip, owner, a);
  CpuState* cpu = static_cast<CpuState*>(owner);
  if (!(a & 0x40E000)) [[likely]] return read_low_ram<true>(cpu, a);
  return bridge_bus_read_chip_rest(cpu, a);
}
namespace bridge {
uint8_t bridge_bus_read_chip_rest(CpuState* cpu, uint32_t a) {
  if (!(a & 0x8000)) return bridge_bus_read_other(cpu, a);
  Cart* const cart = g_snes ? g_snes->cart : nullptr;
  if (const uint8_t* p = cart ? cart_chip_rom_read_ptr(cart, uint8_t(a >> 16), uint16_t(a)) : nullptr) {
    const uint8_t v = *p;
    g_cpu_bus_operand_on_bus = 0;
    cart->lastBusAddr = a & 0xFFFFFF;
    cpu->open_bus = v;
    if (s_bus.on) count_read(v, cpu_region_speed(a));
    if (s_rom_pages.chip_pages && g_page_table.kind[(a >> 12) & 0xFFF] == kPageUnknown) [[unlikely]]
      chip_page_fill(cart, a);
    return v;
  }
  if (s_batch.on) [[unlikely]] batch_charge(cpu);
  return bridge_bus_read_slow(cpu, a);
}
}  // namespace bridge

// ---- writes and the word forms ----
void bridge_bus_write(void* owner, uint32_t a, uint8_t value) {
  if (batch_log_held()) [[unlikely]] return log_taken_then(bridge_bus_write, owner, a, value);
  CpuState* cpu = static_cast<CpuState*>(owner);
  if (s_batch.on) [[unlikely]] batch_charge(cpu);
  // Counted after the write, like the reads: during it s_bus.cycles is the
  // number of the instruction's accesses before this one.
  struct Count {
    uint32_t a;
    ~Count() {
      if (s_bus.on) {
        s_bus.cycles++;
        s_bus.master += cpu_region_speed(a);
      }
    }
  } count{a};
  s_progress.write_epoch++;
  // Work RAM is all a write can reach without the console seeing it.
  if ((a & 0x40E000) != 0 && !in_wram_banks(a)) bridge_settle(cpu);
  if (is_apu_port(a)) {
    load_switches();
    if (S.apu_port_diag) {
      static unsigned n = 0;
      if (n++ < 131072)
        fprintf(stderr, "[apu_port] write $%04X=%02X master=%llu\n", uint16_t(a), value,
                (unsigned long long)cpu->master_cycles);
    }
    snes_apu_catch_up_to(cpu->master_cycles);
    cpu_write8(cpu, uint8_t(a >> 16), uint16_t(a), value);
    apu_sync_locked_if_any();
    return;
  }
  cpu_write8(cpu, uint8_t(a >> 16), uint16_t(a), value);
  rom_pages_check();  // the map changed (MEMSEL's speed, say)
}

// The word forms take low work RAM (the two byte reads in one call) and
// the console's registers; they decline everything else before touching
// the clocks, so the byte callbacks decide (a batch goes on past what they
// serve without the console).
namespace bridge {
bool bridge_bus_read_word_regs(void* owner, uint32_t lo, uint32_t hi, uint16_t* out);
}  // namespace bridge

bool bridge_bus_read_word(void* owner, uint32_t lo, uint32_t hi, uint16_t* out) {
  if (batch_log_held()) [[unlikely]] return log_taken_then(bridge_bus_read_word, owner, lo, hi, out);
  if (!((lo | hi) & s_rom_pages.low_ram_word_mask)) [[likely]] {
    // Both bytes in low work RAM: the two byte reads in one call.
    *out = read_low_ram_word(static_cast<CpuState*>(owner), lo, hi);
    return true;
  }
  return bridge_bus_read_word_regs(owner, lo, hi, out);
}

namespace bridge {
// The rest of the word reads: the console's registers, or declined.
[[gnu::noinline]] bool bridge_bus_read_word_regs(void* owner, uint32_t lo, uint32_t hi, uint16_t* out) {
  if (hi != lo + 1 || (lo & 0x400000)) return false;
  uint16_t adr = uint16_t(lo);
  if (!reg_word(adr)) return false;
  CpuState* cpu = static_cast<CpuState*>(owner);
  bool port = is_apu_port(lo) || is_apu_port(hi);
  // (Both bytes of a kind the batch reads on past: see in_batch_read.)
  const InBatch kind = in_batch_kind(lo) == InBatch::kSettled && in_batch_kind(hi) == InBatch::kSettled
                           ? InBatch::kSettled
                           : InBatch::kEnds;
  if (!s_batch.on || !in_batch_read(cpu, kind, port)) {
    if (s_batch.on || s_wait.watch) {
      wait_note_read(lo, cpu->master_cycles);
      wait_note_read(hi, cpu->master_cycles);
    }
    bridge_settle(cpu);
    if (port) snes_apu_catch_up_to(cpu->master_cycles);
  }
  uint16_t w = cpu_read16(cpu, uint8_t(lo >> 16), adr);
  if (port && S.apu_port_diag && adr == kSnesApuPort0) {
    static uint16_t last = 0xFFFF;
    static int n = 0;
    if (w != last && n++ < 256)
      fprintf(stderr, "[apu_port] read $2140=%04X pc-master=%llu pending=%llu\n", w,
              (unsigned long long)cpu->master_cycles, (unsigned long long)snes_apu_batch_pending());
    last = w;
  }
  if (is_volatile(lo) || is_volatile(hi)) {
    s_progress.read_epoch++;
    note_dynamic(lo, uint8_t(w));
    note_dynamic(hi, uint8_t(w >> 8));
  }
  *out = w;
  if (s_bus.on) {
    s_bus.cycles += 2;
    s_bus.master += cpu_region_speed(lo) + cpu_region_speed(hi);
  }
  return true;
}
}  // namespace bridge

bool bridge_bus_write_word(void* owner, uint32_t lo, uint32_t hi, uint16_t value, int reversed) {
  if (batch_log_held()) [[unlikely]] return log_taken_then(bridge_bus_write_word, owner, lo, hi, value, reversed);
  if (reversed || hi != lo + 1 || (lo & 0x400000)) return false;
  uint16_t adr = uint16_t(lo);
  if (!reg_word(adr)) return false;
  CpuState* cpu = static_cast<CpuState*>(owner);
  if (s_batch.on) [[unlikely]] batch_charge(cpu);
  bridge_settle(cpu);
  if (s_bus.on) {
    s_bus.cycles += 2;
    s_bus.master += cpu_region_speed(lo) + cpu_region_speed(hi);
  }
  s_progress.write_epoch++;
  if (is_apu_port(lo) || is_apu_port(hi)) {
    if (S.apu_port_diag) fprintf(stderr, "[apu_port] writew $%04X=%04X master=%llu\n", adr, value,
                                 (unsigned long long)cpu->master_cycles);
    snes_apu_catch_up_to(cpu->master_cycles);
    cpu_write16(cpu, uint8_t(lo >> 16), adr, value);
    apu_sync_locked_if_any();
    return true;
  }
  cpu_write16(cpu, uint8_t(lo >> 16), adr, value);
  rom_pages_check();  // the map changed (MEMSEL's speed, say)
  return true;
}

void interp_bridge_reset_dynamic_cache() {
  s_progress.dyn = dyn_slots_empty();
  s_progress.write_epoch = s_progress.read_epoch = s_progress.dyn_epoch = 0;
}
void interp_bridge_set_read_pages_for_tests(int on) {
  s_test.read_pages_off = !on;
  low_ram_mask_update();
}
void interp_bridge_set_apu_owed_for_tests(int on) { snes_apu_set_owed_for_tests(on != 0); }
uint64_t interp_bridge_write_epoch() { return s_progress.write_epoch; }
