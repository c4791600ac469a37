/*
 * Finds the translated body for a 65816 address and the M/X widths in force, and enters it or
 * falls back to the interpreter. A look-up goes through a small cache, then a binary search of the
 * table in force, then a check that the row may run; for work RAM that means hashing the live
 * bytes. The table is either the registered built-in rows, sorted on first use, or a selected
 * program. Changes to the table must end in row_cache_clear, which also moves the generation on. A
 * separate census records routines called in work RAM.
 */
#include "runtime/bodies/dispatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/bus/frame_counter.h"
#include "runtime/bus/cpu_bus.h"
#include "runtime/bridge/interp_bridge.h"
#include "snes/cart.h"
#include "snes/snes.h"

namespace {

// A function-local static is built on first call, so bank files can register rows during static
// initialisation whatever order their objects are built in.
std::vector<DispatchEntry>& builtin_rows() {
  static std::vector<DispatchEntry> rows;
  return rows;
}
bool s_builtin_sorted = false;

// Its address lies above the 24-bit range, so no look-up matches it.
const RamRoutineGuard kPlaceholderGuard = {0xFFFFFFFFu, 0, 0};

// The selected program (null table: the built-in one).
const DispatchEntry* s_sel_table = nullptr;
size_t s_sel_count = 0;
const RamRoutineGuard* s_sel_guards = nullptr;
size_t s_sel_guard_count = 0;
bool s_selected = false;

struct GuardReport {
  uint32_t address;
  uint64_t count;
};
GuardReport s_guard_reports[32];
int s_guard_report_rows = 0;

void row_cache_clear();

// Sorts and publishes the built-in rows. The stable sort keeps equal addresses in registration
// order, and unique then keeps the first of them. With a program selected, the rows are sorted but
// the table in force is left alone.
void ensure_builtin() {
  if (s_builtin_sorted) return;
  auto& rows = builtin_rows();
  std::stable_sort(rows.begin(), rows.end(),
                   [](const DispatchEntry& a, const DispatchEntry& b) { return a.pc24 < b.pc24; });
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [](const DispatchEntry& a, const DispatchEntry& b) {
                           return a.pc24 == b.pc24;
                         }),
             rows.end());
  s_builtin_sorted = true;
  if (!s_selected) {
    g_dispatch_table = rows.empty() ? nullptr : rows.data();
    g_dispatch_table_count = rows.size();
  }
  row_cache_clear();
}

inline void refresh_tables() {
  if (!s_builtin_sorted) ensure_builtin();
}

const DispatchEntry* search_row(uint32_t pc24) {
  const DispatchEntry* t = g_dispatch_table;
  // Half-open search: the row, if there is one, lies in [lo, hi). It relies on rows sorted by
  // pc24.
  size_t lo = 0, hi = g_dispatch_table_count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    uint32_t v = t[mid].pc24;
    if (v == pc24) return &t[mid];
    if (v < pc24) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// The last looked-up addresses and their rows (or their absence), direct
// mapped. The answer depends only on the table in force, so the cache
// belongs to one table (its start and length) and is emptied whenever the
// rows are registered, sorted or another program is selected.
constexpr int kRowCacheSlots = 64;
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;  // never a 24-bit address
struct RowCacheSlot {
  uint32_t pc24;
  const DispatchEntry* row;
};
RowCacheSlot s_row_cache[kRowCacheSlots];
const DispatchEntry* s_row_cache_table = nullptr;
size_t s_row_cache_count = 0;
// Whether the cache answers for the table in force with the built-in rows
// sorted: the three tests of find_row's way in made once where what they
// read is written (only this file writes the table, its length and the
// sorted mark, and each write is followed by row_cache_clear).
bool s_row_cache_ready = false;

void row_cache_clear() {
  dispatch_generation_next();
  for (auto& e : s_row_cache) e = {kNoAddress, nullptr};
  s_row_cache_table = g_dispatch_table;
  s_row_cache_count = g_dispatch_table_count;
  s_row_cache_ready = s_builtin_sorted;
}

// The product wraps at 32 bits and its top 6 bits pick one of 64 slots, so the shift and
// kRowCacheSlots must change together. Address 1 gives 0x9E3779B1 >> 26 = 39; address 2 wraps to
// 0x3C6EF362 and gives 15.
inline int row_cache_slot(uint32_t pc24) { return int((pc24 * 0x9E3779B1u) >> 26); }

// A miss: the table is searched and the slot takes the answer.
[[gnu::noinline]] const DispatchEntry* find_row_miss(RowCacheSlot& e, uint32_t pc24) {
  const DispatchEntry* row = search_row(pc24);
  e = {pc24, row};
  return row;
}

// Sorts the built-in rows when needed and empties the cache when it belongs
// to another table than the one in force.
[[gnu::noinline]] void row_cache_renew() {
  refresh_tables();
  if (s_row_cache_table != g_dispatch_table || s_row_cache_count != g_dispatch_table_count) row_cache_clear();
  s_row_cache_ready = s_builtin_sorted;
}

// pc24 must already be masked to 24 bits, or it could equal the mark of an unused slot. A cached
// null row is an answer too: it saves searching again for an address without a row.
inline const DispatchEntry* find_row(uint32_t pc24) {
  if (!s_row_cache_ready) [[unlikely]]
    row_cache_renew();
  RowCacheSlot& e = s_row_cache[row_cache_slot(pc24)];
  if (e.pc24 == pc24) [[likely]] return e.row;
  return find_row_miss(e, pc24);
}

// Banks $00-$3F and $80-$BF, where flipping bit 23 gives the twin address: $008000 and $808000.
// Both twins pass this test, and the work-RAM banks $7E and $7F do not.
inline bool mirrored_bank(uint32_t pc24) {
  uint8_t bank = uint8_t(pc24 >> 16);
  return bank < 0x40 || (bank >= 0x80 && bank < 0xC0);
}

// M = 1 and X = 0 give index 2.
inline int mx_index(const CpuState* cpu) { return ((cpu->mf & 1) << 1) | (cpu->xf & 1); }

// Used to thin out repeated messages: reports 1, 2, 4, 8 and so on are printed.
bool is_power_of_two(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint64_t guard_report_count(uint32_t address) {
  for (int i = 0; i < s_guard_report_rows; i++)
    if (s_guard_reports[i].address == address) return ++s_guard_reports[i].count;
  if (s_guard_report_rows < 32) {
    s_guard_reports[s_guard_report_rows] = {address, 1};
    return s_guard_reports[s_guard_report_rows++].count;
  }
  // With 32 addresses on record, further ones are counted in row 0, so their messages thin out
  // along with that row's.
  return ++s_guard_reports[0].count;
}

// Body of a row for the widths in force, honouring the RAM guard.
RecompBody row_body(CpuState* cpu, const DispatchEntry* row, uint32_t pc24, bool guard) {
  if (!row) return nullptr;
  RecompBody b = row->bodies[mx_index(cpu)];
  if (!b) return nullptr;
  if (g_interp_targets_maybe && rtl_aot_node_denied(pc24)) [[unlikely]] return nullptr;
  // The guard only ever refuses work-RAM routines (banks $7E/$7F).
  const uint8_t bank = uint8_t(pc24 >> 16);
  if (guard && (bank == 0x7E || bank == 0x7F) && _ram_guard_blocks(cpu, pc24)) return nullptr;
  return b;
}

RecompBody lookup_with_mirror(CpuState* cpu, uint32_t pc) {
  pc &= 0xFFFFFF;
  RecompBody b = _cpu_dispatch_lookup(cpu, pc);
  // The twin is tried when the first address has no usable body, even if it does have a row.
  if (!b && mirrored_bank(pc)) b = _cpu_dispatch_lookup(cpu, pc ^ 0x800000);
  return b;
}

}  // namespace

const DispatchEntry* g_dispatch_table = nullptr;
size_t g_dispatch_table_count = 0;
uint64_t g_dispatch_generation = 0;
uint64_t g_dispatch_pass_calls[64];

void dispatch_generation_next() {
  g_dispatch_generation++;
  memset(g_dispatch_pass_calls, 0, sizeof g_dispatch_pass_calls);
}
const RamRoutineGuard* g_ram_routine_guards = &kPlaceholderGuard;
size_t g_ram_routine_guard_count = 1;
uint64_t g_dispatch_found1 = 0;
uint64_t g_dispatch_found0 = 0;
RamRoutineNote g_ram_routines[64];
int g_ram_routine_count = 0;
uint64_t g_ram_routine_overflow = 0;

// Growing the vector can move the rows and leave the published pointer stale. Clearing the sorted
// mark, and with it the cache's ready flag, makes the next look-up sort and publish the table
// again before reading it.
void dispatch_register_rows(const DispatchEntry* rows, size_t count) {
  if (!rows) return;
  auto& v = builtin_rows();
  v.insert(v.end(), rows, rows + count);
  s_builtin_sorted = false;
  row_cache_clear();
}

void cpu_select_program(const DispatchEntry* table, size_t count, const RamRoutineGuard* guards,
                        size_t guard_count) {
  if (!table) {
    s_selected = false;
    // Clearing the mark forces ensure_builtin to run in full and publish the built-in rows again,
    // even if they are already sorted.
    s_builtin_sorted = false;
    ensure_builtin();
    g_ram_routine_guards = &kPlaceholderGuard;
    g_ram_routine_guard_count = 1;
    return;
  }
  // The built-in rows are sorted first, since row_cache_clear marks the cache ready only when they
  // are.
  refresh_tables();
  s_selected = true;
  s_sel_table = table;
  s_sel_count = count;
  s_sel_guards = guards;
  // Null guards get a count of 0, so the guard search never reads through the null pointer;
  // work-RAM bodies are then refused for lack of a record.
  s_sel_guard_count = guards ? guard_count : 0;
  g_dispatch_table = s_sel_table;
  g_dispatch_table_count = s_sel_count;
  g_ram_routine_guards = s_sel_guards;
  g_ram_routine_guard_count = s_sel_guard_count;
  row_cache_clear();
}

void cpu_select_empty_program() {
  // The row exists to give a non-null pointer, as null would select the built-in table. With a
  // count of 0 it is not read.
  static const DispatchEntry kNone = {0, {nullptr, nullptr, nullptr, nullptr}, 0};
  cpu_select_program(&kNone, 0, nullptr, 0);
}

RecompBody _cpu_dispatch_lookup(CpuState* cpu, uint32_t pc24) {
  pc24 &= 0xFFFFFF;
  return row_body(cpu, find_row(pc24), pc24, true);
}

int cpu_dispatch_has_entry(CpuState* cpu, uint32_t pc) { return lookup_with_mirror(cpu, pc) ? 1 : 0; }
RecompBody cpu_dispatch_body_of(CpuState* cpu, uint32_t pc) { return lookup_with_mirror(cpu, pc); }

// The program bank comes from target, not from the row found, so a body reached through the twin
// bank still runs with the bank that was asked for.
int cpu_dispatch_pc_body(CpuState* cpu, RecompBody body, uint32_t target) {
  g_dispatch_found1++;
  cpu->entry_kind = 0;
  cpu->pb = uint8_t(target >> 16);
  return body(cpu);
}

// Returns 0 without counting a miss when there is no body; the program bank is left as it is.
int cpu_dispatch_pc_paired(CpuState* cpu, uint32_t pc, uint8_t kind) {
  RecompBody b = lookup_with_mirror(cpu, pc);
  if (!b) return 0;
  g_dispatch_found1++;
  cpu->entry_kind = kind;
  return b(cpu);
}

int cpu_dispatch_call_pc(CpuState* cpu, uint32_t target, uint32_t site) {
  // Pushes what a three-byte JSR pushes, the address of its last byte, high byte first. A site
  // ending in $8000 stores $80 at S and $02 at S-1, then S drops by 2. This happens before the
  // look-up, so body and interpreter both start with the frame in place.
  uint16_t ret = uint16_t(site + 2);
  cpu_write8(cpu, 0, cpu->s, uint8_t(ret >> 8));
  cpu_write8(cpu, 0, uint16_t(cpu->s - 1), uint8_t(ret));
  cpu->s = uint16_t(cpu->s - 2);
  RecompBody b = lookup_with_mirror(cpu, target);
  if (b) {
    g_dispatch_found1++;
    cpu->entry_kind = 2;
    return b(cpu);
  }
  g_dispatch_found0++;
  return interp_tier_run_call(cpu, target & 0xFFFFFF, site);
}

// Like cpu_dispatch_call_pc, but it pushes nothing: the return frame must already be on the stack,
// and kind is handed on to the body or the interpreter.
int cpu_dispatch_call_pc_pushed(CpuState* cpu, uint32_t target, uint32_t site, uint8_t kind,
                                uint32_t extra) {
  RecompBody b = lookup_with_mirror(cpu, target);
  if (b) {
    g_dispatch_found1++;
    cpu->entry_kind = kind;
    return b(cpu);
  }
  g_dispatch_found0++;
  (void)extra;
  return interp_tier_run_call_frame(cpu, target & 0xFFFFFF, site, kind, nullptr);
}

// Tries the target's own row, then its twin's. The twin needs no guard check, because mirrored
// banks exclude work RAM.
int cpu_dispatch_pc_from(CpuState* cpu, uint32_t target, uint16_t s_after, uint32_t site) {
  target &= 0xFFFFFF;
  const DispatchEntry* row = find_row(target);
  if (row)
    if (RecompBody b = row_body(cpu, row, target, true)) return cpu_dispatch_pc_body(cpu, b, target);
  const DispatchEntry* mrow = nullptr;
  if (mirrored_bank(target)) {
    mrow = find_row(target ^ 0x800000);
    if (mrow)
      if (RecompBody b = row_body(cpu, mrow, target ^ 0x800000, false)) return cpu_dispatch_pc_body(cpu, b, target);
  }
  g_dispatch_found0++;
  cpu->pb = uint8_t(target >> 16);
  // A row without a usable body still marks a known entry, so the interpreter runs it. With no row
  // at all, the stack pointer is set to s_after and 0 is returned.
  if (row || mrow) {
    cpu->entry_kind = 0;
    return interp_tier_dispatch_popped_return(cpu, target, site, s_after);
  }
  cpu->s = s_after;
  return 0;
}

int cpu_dispatch_pc(CpuState* cpu, uint32_t target, uint16_t s_after) {
  return cpu_dispatch_pc_from(cpu, target, s_after, 0xFFFFFF);
}

// Reads the row itself, so the answer does not depend on the widths or the guard. The twin is
// asked only when the address has no row.
uint8_t cpu_dispatch_inline_arg_bytes(uint32_t pc) {
  pc &= 0xFFFFFF;
  const DispatchEntry* row = find_row(pc);
  if (!row && mirrored_bank(pc)) row = find_row(pc ^ 0x800000);
  return row ? row->inline_arg_bytes : 0;
}

void cpu_dispatch_found_totals(uint64_t* hits, uint64_t* misses) {
  if (hits) *hits = g_dispatch_found1;
  if (misses) *misses = g_dispatch_found0;
}

int cpu_dispatch_log_at(int) { return 0; }
int cpu_dispatch_log_count() { return 0; }
void CpuDispatchLogDumpJson(FILE* f) {
  if (f) fputs("  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n", f);
}

// 32-bit FNV-1a; an empty input returns the starting value 0x811C9DC5.
uint32_t rtl_fnv1a(const uint8_t* data, size_t len) {
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < len; i++) {
    h ^= data[i];
    h *= 16777619u;
  }
  return h;
}

// Returns 1 to refuse a work-RAM body and 0 to let it run. The guards are searched by halving, so
// they must be sorted by pc24. An address without a guard is refused, since nothing shows that its
// bytes still match the translated code.
int _ram_guard_blocks(CpuState* cpu, uint32_t pc24) {
  uint8_t bank = uint8_t(pc24 >> 16);
  if (bank != 0x7E && bank != 0x7F) return 0;
  const RamRoutineGuard* g = nullptr;
  size_t lo = 0, hi = g_ram_routine_guard_count;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    uint32_t v = g_ram_routine_guards[mid].pc24;
    if (v == pc24) {
      g = &g_ram_routine_guards[mid];
      break;
    }
    if (v < pc24) lo = mid + 1;
    else hi = mid;
  }
  if (g) {
    // The same hash as rtl_fnv1a, done inline because each byte also updates the cart's bus note
    // and open_bus, as a CPU read would.
    uint32_t h = 0x811C9DC5u;
    Cart* cart = g_snes ? g_snes->cart : nullptr;
    uint32_t base = (uint32_t(bank) - 0x7E) << 16;
    for (uint32_t i = 0; i < g->length; i++) {
      // The 16-bit address wraps inside the bank: the byte after $7FFFFF is taken from $7F0000.
      uint16_t a = uint16_t(pc24 + i);
      uint8_t v = cpu->ram ? cpu->ram[base + a] : 0;
      if (cart) cart_note_cpu_bus(cart, bank, a);
      cpu->open_bus = v;
      h ^= v;
      h *= 16777619u;
    }
    if (h == g->fnv) return 0;
    uint64_t n = guard_report_count(pc24);
    if (is_power_of_two(n)) {
      fprintf(stderr,
              "[ram-guard] $%06X live WRAM bytes no longer match the recompiled snapshot "
              "(expected FNV %08X, got %08X); running interpreter floor [x%llu]\n",
              pc24, g->fnv, h, (unsigned long long)n);
      fflush(stderr);
    }
    return 1;
  }
  uint64_t n = guard_report_count(pc24);
  if (is_power_of_two(n)) {
    fprintf(stderr,
            "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, running "
            "interpreter floor [x%llu]\n",
            pc24, (unsigned long long)n);
    fflush(stderr);
  }
  return 1;
}

namespace {

// Copies 512 bytes through the bus and sets the length to end at the first RTI ($40), RTS ($60) or
// RTL ($6B) byte, or to 512 if none turns up. This is a byte scan, so an operand with one of these
// values ends it too. The hash covers just that length.
void census_snapshot(RamRoutineNote* r, uint32_t target) {
  uint8_t bank = uint8_t(target >> 16);
  uint16_t addr = uint16_t(target);
  uint16_t len = 512;
  bool found = false;
  for (int i = 0; i < 512; i++) {
    uint8_t b = cpu_read8(&g_cpu, bank, uint16_t(addr + i));
    r->snapshot[i] = b;
    if (!found && (b == 0x40 || b == 0x60 || b == 0x6B)) {
      len = uint16_t(i + 1);
      found = true;
    }
  }
  r->length = len;
  r->fnv = rtl_fnv1a(r->snapshot, len);
}

}  // namespace

void ram_routine_note(uint32_t target, uint32_t site, uint16_t mx) {
  target &= 0xFFFFFF;
  uint8_t bank = uint8_t(target >> 16);
  if (bank != 0x7E && bank != 0x7F) return;
  RamRoutineNote* r = nullptr;
  for (int i = 0; i < g_ram_routine_count; i++)
    if (g_ram_routines[i].pc24 == target) {
      r = &g_ram_routines[i];
      break;
    }
  if (!r) {
    // A full list counts the call as overflow and records nothing more about it.
    if (g_ram_routine_count >= 64) {
      g_ram_routine_overflow++;
      return;
    }
    r = &g_ram_routines[g_ram_routine_count++];
    *r = RamRoutineNote{};
    r->pc24 = target;
    r->site = site & 0xFFFFFF;
    r->mx = mx;
    r->first_frame = snes_frame_counter;
    census_snapshot(r, target);
  } else if (r->hits < 64 && !r->changed) {
    uint32_t old_fnv = r->fnv;
    uint16_t old_len = r->length;
    census_snapshot(r, target);
    if (r->fnv != old_fnv || r->length != old_len) r->changed = 1;
  }
  r->hits++;
}
