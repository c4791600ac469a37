/*
 * Emulates a cartridge coprocessor that lags behind the master clock and is brought up to it on
 * demand. cx4_sync turns elapsed master cycles into a cycle budget, then spends it on page loads,
 * DMA, waiting or program instructions, and costs go through spend, which also completes delayed
 * bus accesses. The CPU side reaches data RAM and registers through cx4_read and cx4_write; a
 * register write merely records a request that the next sync carries out. cx4_create leaves the
 * chip halted, and cx4_load_firmware has to fill the data table before a program looks anything up
 * in it.
 */
#include "snes/chips/cx4.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "base/env.h"
#include "base/saveload.h"
#include "snes/base/timing.h"
#include "base/file_read.h"

namespace {

constexpr uint64_t kCx4Hz = 20000000;
// Cannot match a real page, because page_address masks its result to 24 bits.
constexpr uint32_t kNoTag = 0xFFFFFFFFu;  // a cache page never filled
constexpr uint32_t kMask24 = 0xFFFFFF;

// Folds an offset into a buffer of any non-zero size; callers test for zero first, since the
// modulo would divide by it. Size 0x180000 is no power of two, so offset 0x1A0000 becomes 0x20000.
uint32_t wrap(uint32_t offset, uint32_t size) { return (size & (size - 1)) == 0 ? offset & (size - 1) : offset % size; }

// Upper 32 KB of the banks with bit 22 clear, plus banks C0 and up: 0x008000 is ROM, 0x006000 is
// not.
bool rom_area(uint32_t x) { return ((x & 0x400000) == 0 && (x & 0x8000)) || (x >> 16) >= 0xC0; }
// Lower 32 KB of banks 70 to 77.
bool ram_area(uint32_t x) { return (x & 0xF88000) == 0x700000; }

// Cycles one access costs: the configured wait plus one for cartridge ROM and RAM, so 4 after a
// reset, and a single cycle elsewhere.
uint32_t wait_of(const Cx4* c, uint32_t x) {
  if (rom_area(x)) return c->rom_wait + 1u;
  if (ram_area(x)) return c->ram_wait + 1u;
  return 1;
}

// Copies bit 23 into the top byte so that a cast to int32_t gives the signed value: 0xFFFFFF
// becomes 0xFFFFFFFF, which is -1.
uint32_t sext24(uint32_t v) { return (v & 0x800000) ? (v | 0xFF000000u) : (v & kMask24); }

// Sets two separate interrupt bits: irq_flag shows in the status byte until 0x7F5E is written,
// irq_line stays up until cx4_irq_acknowledge. With irq_disable set the chip halts silently.
void raise_halt(Cx4* c) {
  c->halted = 1;
  if (!c->irq_disable) c->irq_flag = c->irq_line = 1;
}

// Charges n cycles and moves a pending bus access forward by the same amount. The budget may go
// below zero; cx4_sync then runs nothing until later clock time has paid the debt.
void spend(Cx4* c, uint32_t n) {
  c->cycle_budget -= n;
  if (!c->bus_busy) return;
  if (c->bus_countdown <= n) {
    // Cleared before the access itself, so a bus read that lands on the chip's own status register
    // does not report this access as busy.
    c->bus_busy = 0;
    c->bus_countdown = 0;
    if (c->bus_read_pending) c->mdr = cx4_bus_read(c, c->bus_address);
    // The byte is taken from mdr at completion, not when the write was started, so changing mdr in
    // between changes what is written.
    if (c->bus_write_pending) cx4_bus_write(c, c->bus_address, uint8_t(c->mdr));
    c->bus_read_pending = c->bus_write_pending = 0;
  } else {
    c->bus_countdown = uint8_t(c->bus_countdown - n);
  }
}

// Loads 256 little-endian words into one cache page and tags it with its address. The wait is
// charged once per word, not per byte: at the reset wait of 3 a fill from ROM costs 256 x 4 =
// 1,024 cycles.
void fill_page(Cx4* c, int page, uint32_t address) {
  c->cache_tag[page] = address;
  for (int i = 0; i < 256; i++) {
    const uint32_t x = (address + 2u * i) & kMask24;
    spend(c, wait_of(c, x));
    const uint8_t lo = cx4_bus_read(c, x);
    const uint8_t hi = cx4_bus_read(c, (x + 1) & kMask24);
    c->program_cache[page][i] = uint16_t(lo | (hi << 8));
  }
}

// Pages are 512 bytes, or 256 instruction words: page 3 with base 0x8000 starts at 0x8600.
uint32_t page_address(const Cx4* c) { return (uint32_t(c->program_page) * 512u + c->program_base) & kMask24; }

// Makes the wanted program page current, trying the current cache page, then the other one, before
// loading. Returns false when the page is in neither and both are locked; execute then halts the
// chip.
bool cache(Cx4* c) {
  const uint32_t address = page_address(c);
  const int cur = c->cache_page & 1, other = cur ^ 1;
  if (c->cache_tag[cur] == address) return true;
  if (c->cache_tag[other] == address) {
    c->cache_page = uint8_t(other);
    return true;
  }
  int page;
  // The page not in use is replaced first, which keeps the code just run in the cache.
  if (!c->page_lock[other]) page = other;
  else if (!c->page_lock[cur]) page = cur;
  else {
    c->cache_load_pending = 0;
    return false;
  }
  c->cache_page = uint8_t(page);
  fill_page(c, page, address);
  c->cache_load_pending = 0;
  return true;
}

// The end of a cache page: page 0 continues on page 1 (loaded from P),
// page 1 halts the chip.
void page_end(Cx4* c) {
  if (c->cache_page == 0) {
    c->cache_page = 1;
    // If page 1 is locked the chip halts as well, with cache_page already moved to 1.
    if (!c->page_lock[1]) {
      // Has to precede page_address, which computes from program_page.
      c->program_page = c->p;
      const uint32_t address = page_address(c);
      if (c->cache_tag[1] != address) fill_page(c, 1, address);
      return;
    }
  }
  raise_halt(c);
}

// Copies the whole block in one go, whatever budget is left, so a long transfer leaves a debt for
// later syncs. With reset waits, ROM to cartridge RAM costs 4 + 4 = 8 cycles a byte. A length of
// zero copies nothing.
void run_dma(Cx4* c) {
  for (uint32_t i = 0; i < c->dma_length; i++) {
    const uint32_t s = (c->dma_source + i) & kMask24, d = (c->dma_dest + i) & kMask24;
    // ROM to ROM or RAM to RAM locks the chip. The areas are tested per byte, so bytes copied
    // before the offending one stay written; a write to 0x7F53 or a reset releases the lock.
    if ((rom_area(s) && rom_area(d)) || (ram_area(s) && ram_area(d))) {
      c->locked = 1;
      break;
    }
    spend(c, wait_of(c, s));
    const uint8_t v = cx4_bus_read(c, s);
    spend(c, wait_of(c, d));
    cx4_bus_write(c, d, v);
  }
  c->dma_pending = 0;
}

// Bit 0 is suspended and bit 1 the interrupt flag. Bits 6 and 7 are both set during a page load,
// DMA or bus access; bit 6 alone means a program is running, and neither means halted.
uint8_t status(const Cx4* c) {
  uint8_t s = uint8_t(c->suspended | (c->irq_flag << 1));
  if (c->cache_load_pending || c->dma_pending || c->bus_busy) return s | 0xC0;
  return c->halted ? s : uint8_t(s | 0x40);
}

// The two excluded addresses read as zero, although writes to them still suspend the chip.
bool status_address(uint16_t a) { return a >= 0x7F53 && a <= 0x7F5F && a != 0x7F58 && a != 0x7F5A; }

// The sign is bit 23, as values are 24 bits wide; higher bits of v are ignored.
void set_nz(Cx4* c, uint32_t v) {
  c->flag_n = (v >> 23) & 1;
  c->flag_z = (v & kMask24) == 0;
}

// m - s with the flags; returns the 24-bit difference.
uint32_t subtract(Cx4* c, uint32_t m, uint32_t s) {
  // Both operands are cut to 24 bits first, so the signed 32-bit difference cannot overflow and
  // its sign tells whether a borrow occurred.
  const int32_t r = int32_t(m & kMask24) - int32_t(s & kMask24);
  c->flag_n = (uint32_t(r) >> 23) & 1;
  c->flag_z = (uint32_t(r) & kMask24) == 0;
  // Carry means no borrow: 5 - 7 gives 0xFFFFFE with carry clear and negative set, 7 - 5 gives 2
  // with carry set.
  c->flag_c = r >= 0;
  c->flag_v = (((m ^ uint32_t(r)) & ~(m ^ s)) >> 23) & 1;
  return uint32_t(r) & kMask24;
}

// Pushes the return position on an eight-entry stack, dropping the oldest entry when it is full.
// execute has already advanced pc, so a call at page 3, index 0x10 pushes 0x311.
void jsr(Cx4* c, uint16_t u) {
  for (int i = 7; i > 0; i--) c->stack[i] = c->stack[i - 1];
  c->stack[0] = ((uint32_t(c->program_page) << 8) & 0x7FFFFF) | c->pc;
  // The page changes after the push, so the stack keeps the caller's page. The new page is not
  // loaded here; the cache call at the next instruction does that.
  if (u & 0x200) c->program_page = c->p;
  c->pc = uint8_t(u);
  spend(c, 2);
}

// Steps over the next instruction for one extra cycle. Skipping the word at index 255 crosses the
// page end just as executing it would.
void skip(Cx4* c) {
  const bool at_end = c->pc == 255;
  c->pc = uint8_t(c->pc + 1);
  if (at_end) page_end(c);
  spend(c, 1);
}

// Looks up one of 1,024 table entries. The rest is bookkeeping for the cx4_rdrom_ queries: a
// total, one seen bit per entry, hits per block of 256 entries, and the lowest and highest index.
void rdrom(Cx4* c, uint32_t index) {
  const uint32_t i = index & 0x3FF;
  c->rom_data = c->data_rom[i];
  c->rdrom_hits++;
  c->rdrom_seen[i >> 3] |= uint8_t(1u << (i & 7));
  c->rdrom_block_hits[i >> 8]++;
  if (!c->rdrom_range_valid) {
    c->rdrom_min = c->rdrom_max = i;
    c->rdrom_range_valid = 1;
  } else {
    if (i < c->rdrom_min) c->rdrom_min = i;
    if (i > c->rdrom_max) c->rdrom_max = i;
  }
  if (!c->data_rom_ready && !c->rdrom_warned) {
    c->rdrom_warned = 1;
    std::fprintf(stderr,
                 "[cx4] RDROM executed before the HG51B S169 data ROM was initialized \xE2\x80\x94\n[cx4] every result "
                 "derived from it will be wrong (reading zeros).\n[cx4] Call cx4_load_firmware() during cartridge "
                 "initialization.\n");
  }
}

// Data-RAM index of RDRAM/WRRAM: 12 bits folded below 3,072.
uint32_t ram_index(uint32_t i) {
  i &= 0xFFF;
  // 0xC00 to 0xFFF land on 0x800 to 0xBFF, which keeps the index inside the 3,072 bytes of data
  // RAM.
  return i > 3071 ? i - 0x400 : i;
}

void execute(Cx4* c) {
  // Checked before each instruction, because a branch, call or return may have changed
  // program_page without loading it.
  if (!cache(c)) {
    raise_halt(c);
    return;
  }
  const uint8_t index = c->pc;
  // Fetched before page_end runs, which may refill the cache. The word at index 255 is therefore
  // still executed after the move to page 1 or the halt.
  const uint16_t u = c->program_cache[c->cache_page & 1][index];
  c->pc = uint8_t(c->pc + 1);
  if (index == 255) page_end(c);
  // Charged before the operation, so a bus read falling due on this cycle is already in mdr when
  // the operation uses it.
  spend(c, 1);
  c->instructions++;
  // The top six bits choose the operation. In many pairs of groups the even one takes a register
  // and the odd one the low byte as an immediate.
  const int group = u >> 10;
  const uint8_t h = uint8_t(u >> 8);
  const uint32_t imm = u & 0xFF;
  const uint8_t reg = u & 0x7F;
  static const int kShift[4] = {0, 1, 8, 16};
  const int sh = (u >> 8) & 3;
  // Bits 8 and 9 shift the accumulator left by 0, 1, 8 or 16 before it is used: 0x012345 with a
  // shift of 8 gives 0x234500. c->a itself is not changed.
  const uint32_t as = (c->a << kShift[sh]) & kMask24;
  // A lambda, so the register is read only by the groups that need it: reading 0x2E or 0x2F starts
  // a bus access.
  auto operand = [&]() { return (group & 1) ? imm : cx4_read_register(c, reg); };
  switch (group) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: {
      // Group 2 branches unconditionally, the others on one flag. A taken branch costs two more
      // cycles, and bit 9 makes it a far one by taking the page from p.
      const bool take = group == 2 || (group == 3 && c->flag_z) || (group == 4 && c->flag_c) ||
                        (group == 5 && c->flag_n) || (group == 6 && c->flag_v);
      if (take) {
        if (u & 0x200) c->program_page = c->p;
        c->pc = uint8_t(imm);
        spend(c, 2);
      }
      break;
    }
    // Waits for the bus: spending the remaining countdown completes the access now. With no access
    // pending the countdown is 0 and there is no extra cost.
    case 7: spend(c, c->bus_countdown); break;
    case 9: {
      // Bits 8 and 9 pick the flag and bit 0 the value that causes the skip: 0x2501 is group 9,
      // flag 1, so it skips when carry is set.
      const uint8_t flags[4] = {c->flag_v, c->flag_c, c->flag_z, c->flag_n};
      if (flags[h & 3] == (u & 1)) skip(c);
      break;
    }
    case 10: jsr(c, u); break;
    case 11:
    case 12:
    case 13:
    case 14: {
      const uint8_t flag = group == 11 ? c->flag_z : group == 12 ? c->flag_c : group == 13 ? c->flag_n : c->flag_v;
      if (flag) jsr(c, u);
      break;
    }
    case 15: {
      // Undoes jsr: 0x311 returns to page 3, index 0x11. Zeros move in from the bottom, so a
      // return without a matching call goes to page 0, index 0.
      const uint32_t e = c->stack[0];
      for (int i = 0; i < 7; i++) c->stack[i] = c->stack[i + 1];
      c->stack[7] = 0;
      c->pc = uint8_t(e);
      c->program_page = uint16_t((e >> 8) & 0x7FFF);
      spend(c, 2);
      break;
    }
    case 16: c->mar = (c->mar + 1) & kMask24; break;
    // Groups 18 to 21 are comparisons: they set flags and drop the difference. The first two
    // subtract the shifted accumulator from the operand, the last two do the reverse.
    case 18: subtract(c, cx4_read_register(c, reg), as); break;
    case 19: subtract(c, imm, as); break;
    case 20: subtract(c, as, cx4_read_register(c, reg)); break;
    case 21: subtract(c, as, imm); break;
    case 22:
      // Sign extension from 8 bits here and from 16 bits below: 0x000080 becomes 0xFFFF80 with the
      // negative flag set. Other values of h change nothing.
      if (h == 0x59) {
        c->flag_n = (c->a >> 7) & 1;
        c->a = sext24(uint32_t(int32_t(int8_t(c->a)))) & kMask24;
        c->flag_z = c->a == 0;
      } else if (h == 0x5A) {
        c->flag_n = (c->a >> 15) & 1;
        c->a = uint32_t(int32_t(int16_t(c->a))) & kMask24;
        c->flag_z = c->a == 0;
      }
      break;
    case 24:
      switch (h) {
        case 0x60: c->a = cx4_read_register(c, reg); break;
        case 0x61: c->mdr = cx4_read_register(c, reg); break;
        case 0x62: c->mar = cx4_read_register(c, reg); break;
        default: c->p = uint16_t(c->gpr[u & 0xF] & 0x7FFF); break;
      }
      break;
    case 25:
      switch (h) {
        case 0x64: c->a = imm; break;
        case 0x65: c->mdr = imm; break;
        case 0x66: c->mar = imm; break;
        default: c->p = uint16_t(imm); break;
      }
      break;
    case 26:
    case 27:
      // Replaces one byte of ram_data, chosen by sh, and keeps the other two, so a 24-bit value
      // takes three loads. The immediate form addresses relative to dpr.
      if (sh != 3) {
        const uint32_t i = ram_index(group == 26 ? c->a : imm + c->dpr);
        c->ram_data = (c->ram_data & ~(0xFFu << (8 * sh))) | (uint32_t(c->data_ram[i]) << (8 * sh));
      }
      break;
    case 28: rdrom(c, c->a); break;
    case 29: rdrom(c, u & 0x3FF); break;
    case 31:
      // Sets the low byte of p, and the next case its upper seven bits, so two instructions build
      // a 15-bit page: 0x7C34 then 0x7D12 gives 0x1234.
      if (h == 0x7C) c->p = uint16_t((c->p & 0x7F00) | imm);
      else if (h == 0x7D) c->p = uint16_t((c->p & 0x00FF) | ((u & 0x7F) << 8));
      break;
    case 32:
    case 33: {
      const uint32_t op = operand();
      const uint32_t r = op + as;
      c->a = r & kMask24;
      set_nz(c, c->a);
      // Two 24-bit values sum to at most 25 bits, so the carry is still visible in r. 0xFFFFFF + 1
      // gives 0 with carry and no overflow; 0x7FFFFF + 1 gives 0x800000 with overflow and no
      // carry.
      c->flag_c = r > kMask24;
      c->flag_v = (((as ^ r) & ~(op ^ as)) >> 23) & 1;
      break;
    }
    case 34:
    case 35: c->a = subtract(c, operand(), as); break;
    case 36:
    case 37: c->a = subtract(c, as, operand()); break;
    case 38:
      // Signed 24 by 24 multiply, kept as 48-bit two's complement: -1 x 2 gives 0xFFFFFFFFFFFE. No
      // flags change, and the result is ready for the next instruction.
      c->mac = uint64_t(int64_t(int32_t(sext24(c->a))) * int64_t(int32_t(sext24(cx4_read_register(c, reg))))) &
               0xFFFFFFFFFFFFull;
      break;
    // The immediate counts as unsigned, 0 to 255; the accumulator is still signed.
    case 39: c->mac = uint64_t(int64_t(imm) * int64_t(int32_t(sext24(c->a)))) & 0xFFFFFFFFFFFFull; break;
    case 40:
    case 41:
      c->a = ~(operand() ^ as) & kMask24;
      set_nz(c, c->a);
      break;
    case 42:
    case 43:
      c->a = (operand() ^ as) & kMask24;
      set_nz(c, c->a);
      break;
    case 44:
      c->a = cx4_read_register(c, reg) & as;
      set_nz(c, c->a);
      break;
    case 45:
      c->a = imm & as;
      // The immediate has at most eight bits, so bit 23 of the result cannot be set.
      c->flag_n = 0;
      c->flag_z = c->a == 0;
      break;
    case 46:
    case 47:
      c->a = (operand() | as) & kMask24;
      set_nz(c, c->a);
      break;
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55: {
      // The count is five bits, 0 to 31. Counts above 24 leave the accumulator as it was, but the
      // flags are still set from it.
      const uint32_t n = (group & 1) ? (u & 0x1F) : (cx4_read_register(c, reg) & 0x1F);
      const uint32_t a = c->a & kMask24;
      if (group <= 49) {
        if (n <= 24) c->a = a >> n;
      } else if (group <= 51) {
        if (n <= 24) c->a = n == 24 ? ((a & 0x800000) ? kMask24 : 0) : uint32_t(int32_t(sext24(a)) >> n) & kMask24;
      } else if (group <= 53) {
        // Rotates right within 24 bits: 0x000001 by 1 gives 0x800000. Counts of 0 and of 24 or
        // more change nothing.
        if (n > 0 && n < 24) c->a = ((a >> n) | (a << (24 - n))) & kMask24;
      } else {
        c->a = (a << (n <= 24 ? n : 0)) & kMask24;
      }
      set_nz(c, c->a);
      break;
    }
    case 56:
      // The target may be 0x2E or 0x2F, in which case the value is ignored and a bus write of
      // mdr's low byte begins.
      if (h == 0xE0) cx4_write_register(c, reg, c->a);
      else if (h == 0xE1) cx4_write_register(c, reg, c->mdr);
      break;
    case 58:
    case 59:
      // The store matching groups 26 and 27: writes one byte of ram_data, chosen by sh, to data
      // RAM.
      if (sh != 3) {
        const uint32_t i = ram_index(group == 58 ? c->a : imm + c->dpr);
        c->data_ram[i] = uint8_t(c->ram_data >> (8 * sh));
      }
      break;
    case 60: {
      const uint32_t t = c->a;
      c->a = c->gpr[u & 0xF];
      c->gpr[u & 0xF] = t;
      break;
    }
    case 62: c->a = 0, c->p = 0, c->ram_data = 0, c->dpr = 0; break;
    case 63: raise_halt(c); break;
    default: break;  // NOP
  }
}

// Queues an access that spend completes when the countdown runs out. The address is latched from
// mar here, so a program may change mar at once. Starting again before completion replaces the
// pending access.
void start_bus(Cx4* c, bool write, uint8_t countdown) {
  c->bus_busy = 1;
  c->bus_read_pending = !write;
  c->bus_write_pending = write;
  c->bus_countdown = countdown;
  c->bus_address = c->mar & kMask24;
}

// The data file only cross-checks the computed table: it must be a regular
// file of exactly 3,072 bytes, and on a mismatch the computed table stays.
bool load_data_rom_file(Cx4* c, const char* path, bool* decided) {
  uint8_t buf[3072];
  RegularFile rf;
  int err = 0;
  FileReadStatus st = regular_file_open(path, UINT64_MAX, &rf, &err);
  // A missing file is passed over silently, while the other failures below print a message. Either
  // way false tells the caller to try the next place.
  if (st == FileReadStatus::kMissing) return false;
  if (st == FileReadStatus::kNotRegular) {
    std::fprintf(stderr, "[cx4] %s is not a regular file \xE2\x80\x94 ignoring\n", path);
    return false;
  }
  if (st != FileReadStatus::kOk) {
    std::fprintf(stderr, "[cx4] %s could not be opened (%s) \xE2\x80\x94 ignoring\n", path,
                 file_read_status_text(st, err).c_str());
    return false;
  }
  if (rf.size != sizeof buf) {
    ::close(rf.fd);
    std::fprintf(stderr, "[cx4] %s is %llu bytes, expected 3072 \xE2\x80\x94 ignoring\n", path,
                 static_cast<unsigned long long>(rf.size));
    return false;
  }
  st = read_exact(rf.fd, buf, sizeof buf, &err);
  ::close(rf.fd);
  if (st != FileReadStatus::kOk) {
    std::fprintf(stderr, "[cx4] %s could not be read (%s) \xE2\x80\x94 ignoring\n", path,
                 file_read_status_text(st, err).c_str());
    return false;
  }
  *decided = true;
  uint32_t diff = 0, first = 0;
  // Entries off by one in the tables computed with floating-point maths
  // (sine, arcsine, tangent, cosine: 512 and up) point at the maths
  // library; any other difference means the file is another table.
  bool rounding_only = true;
  uint32_t file[1024];
  for (int i = 0; i < 1024; i++) {
    // Entries are three bytes, lowest first: 56 34 12 is 0x123456.
    file[i] = buf[3 * i] | (buf[3 * i + 1] << 8) | (uint32_t(buf[3 * i + 2]) << 16);
    if (file[i] == c->data_rom[i]) continue;
    if (diff++ == 0) first = uint32_t(i);
    const uint32_t gap = file[i] > c->data_rom[i] ? file[i] - c->data_rom[i] : c->data_rom[i] - file[i];
    if (i < 512 || gap > 1) rounding_only = false;
  }
  if (!diff) {
    std::fprintf(stderr, "[cx4] data ROM synthesis VERIFIED bit-exact against %s (1024/1024)\n", path);
    return true;
  }
  std::fprintf(stderr,
               "\n[cx4] ***  SYNTHESIS MISMATCH  ***\n[cx4] %u of 1024 synthesized entries differ from %s (first at "
               "%u:\n[cx4] synth=%#08x file=%#08x). Keeping the computed table; %s is not used.\n",
               diff, path, first, c->data_rom[first], file[first], path);
  if (rounding_only)
    std::fprintf(stderr,
                 "[cx4] Each differs by one in the last place of a table computed with floating-point maths: the "
                 "closed-form model rounds differently with this platform's maths library.\n[cx4] Please report "
                 "this, naming the compiler and the C library.\n\n");
  else
    std::fprintf(stderr, "[cx4] The file does not match the Cx4's data ROM (another table, or a damaged copy).\n\n");
  // A mismatch also returns true: a file was found and compared, so the search ends there.
  return true;
}

}  // namespace

// Computes the 1,024 table entries: reciprocals from 0, square roots from 256, then 128 entries
// each of sine (512), arcsine (640), tangent (768) and cosine (896).
void cx4_synthesize_data_rom(Cx4* c) {
  if (!c) return;
  uint32_t* t = c->data_rom;
  t[0] = kMask24;
  // Reciprocals scaled by 0x800000, rounded down: entry 3 is 0x2AAAAA. Entry 0 has no reciprocal
  // and holds the largest 24-bit value.
  for (uint32_t i = 1; i < 256; i++) t[i] = (0x800000u / i) & kMask24;
  t[256] = 0;
  for (uint32_t i = 0; i < 255; i++) {
    // Entry 256 + k is the square root of k scaled by 2^20, so entry 260 (k = 4) is 0x200000.
    // Shifting k by 40 before the root provides that scale.
    const uint64_t n = uint64_t(i + 1) << 40;
    // The floating-point root is just an estimate; the integer loops below move it to the exact
    // floor, so rounding in the maths library cannot affect these entries.
    uint64_t r = uint64_t(std::sqrt(double(n)));
    while (r * r > n) r--;
    while ((r + 1) * (r + 1) <= n) r++;
    t[257 + i] = uint32_t(r) & kMask24;
  }
  for (int i = 0; i < 128; i++) {
    // Steps of pi/256, so 128 entries cover a quarter turn. Entry 576 is sin(pi/4) x 2^24 =
    // 11863283.
    t[512 + i] = uint32_t(std::floor(std::sin(i * M_PI / 256.0) * 16777216.0)) & kMask24;
    // Scaled so that a quarter turn would be 0x800000: for i = 64, asin(0.5) is a third of that,
    // 0x2AAAAA.
    t[640 + i] = uint32_t(std::floor(std::asin(i / 128.0) * 8388608.0 / (M_PI / 2.0))) & kMask24;
    t[768 + i] = uint32_t(std::floor(std::tan(i * M_PI / 256.0) * 65536.0)) & kMask24;
    const double cs = std::floor(std::cos(i * M_PI / 256.0) * 16777216.0);
    // cos(0) scales to 0x1000000, one more than 24 bits can hold; without the clamp the mask would
    // turn it into 0.
    t[896 + i] = cs > double(kMask24) ? kMask24 : uint32_t(cs) & kMask24;
  }
  // The pi/4 entries are set outright. tan(pi/4) is exactly 1, or 0x10000, and a library result a
  // hair below 1 would have been floored to 0xFFFF.
  t[832] = 0x010000;
  t[960] = 11863283;
  c->data_rom_ready = 1;
}

// The ROM and RAM buffers are borrowed: they must outlive the chip, and cx4_destroy does not free
// them. A null buffer gets size 0 and reads as zero. Returns null when allocation fails.
Cx4* cx4_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size) {
  Cx4* c = static_cast<Cx4*>(std::calloc(1, sizeof(Cx4)));
  if (!c) return nullptr;
  c->rom = rom;
  c->rom_size = rom ? rom_size : 0;
  c->ram = ram;
  c->ram_size = ram ? ram_size : 0;
  cx4_reset(c);
  return c;
}

void cx4_destroy(Cx4* c) { std::free(c); }

// Returns the chip to its halted power-on state. The buffers, the data table with its ready mark
// and the diagnostic counters are left alone, so the firmware need not be loaded again.
void cx4_reset(Cx4* c) {
  if (!c) return;
  std::memset(c->program_cache, 0, sizeof c->program_cache);
  std::memset(c->data_ram, 0, sizeof c->data_ram);
  c->program_page = 0;
  c->pc = 0;
  c->flag_n = c->flag_z = c->flag_c = c->flag_v = c->irq_flag = 0;
  c->a = c->mdr = c->rom_data = c->ram_data = c->mar = c->dpr = 0;
  c->p = 0;
  c->mac = 0;
  std::memset(c->gpr, 0, sizeof c->gpr);
  c->locked = 0;
  c->halted = 1;
  c->irq_disable = 0;
  c->rom_config = 1;
  std::memset(c->vectors, 0, sizeof c->vectors);
  c->rom_wait = c->ram_wait = 3;
  c->suspended = c->suspend_cycles = 0;
  c->cache_load_pending = c->cache_page = 0;
  c->page_lock[0] = c->page_lock[1] = 0;
  c->cache_tag[0] = c->cache_tag[1] = kNoTag;
  c->program_base = 0;
  c->start_page = 0;
  c->start_pc = 0;
  c->dma_pending = 0;
  c->dma_source = c->dma_dest = 0;
  c->dma_length = 0;
  c->bus_busy = c->bus_read_pending = c->bus_write_pending = c->bus_countdown = 0;
  c->bus_address = 0;
  std::memset(c->stack, 0, sizeof c->stack);
  c->irq_line = 0;
  c->last_clock = 0;
  c->cycle_budget = 0;
  c->clock_remainder = 0;
}

// Computes the table first, then looks for a file to compare it with: the environment variable's
// path, the fixed names, then the cartridge's own folder. The first file compared ends the search.
// Returns 1 whatever the comparison says, 0 for a null chip.
int cx4_load_firmware(Cx4* c, const char* rom_path) {
  if (!c) return 0;
  cx4_synthesize_data_rom(c);
  bool decided = false;
  const char* env = halvex_env_now("HALVEX_CX4_ROM");
  if (env && *env && load_data_rom_file(c, env, &decided)) return 1;
  static const char* const kNames[] = {"cx4.rom", "cx4.data.rom", "firmware/cx4.rom"};
  for (const char* n : kNames)
    if (load_data_rom_file(c, n, &decided)) return 1;
  // The length limit leaves room in the 1,100-byte buffer for the file name.
  if (rom_path && std::strlen(rom_path) <= 1007) {
    const char* slash = nullptr;
    for (const char* p = rom_path; *p; p++)
      if (*p == '/' || *p == '\\') slash = p;
    char path[1100];
    // Keeps the folder with its slash: games/a.sfc gives games/cx4.rom.
    if (slash) std::snprintf(path, sizeof path, "%.*scx4.rom", int(slash - rom_path + 1), rom_path);
    else std::snprintf(path, sizeof path, "cx4.rom");
    if (load_data_rom_file(c, path, &decided)) return 1;
  }
  if (!decided)
    std::fprintf(stderr,
                 "[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check against; none is "
                 "required)\n");
  return 1;
}

int cx4_firmware_loaded(const Cx4* c) { return c ? int(c->data_rom_ready) : 0; }

// Runs the chip up to the given master clock. Work is not cut off at the budget's end, so the last
// step may overrun, and the overrun is taken from the next call.
void cx4_sync(Cx4* c, uint64_t clock) {
  // sync_busy makes a nested call do nothing while the loop below is running.
  if (!c || c->sync_busy) return;
  if (clock <= c->last_clock) {
    // A clock that has not advanced, or has gone back, becomes the new reference point without
    // running anything.
    c->last_clock = clock;
    return;
  }
  const uint64_t gap = clock - c->last_clock;
  // Whole seconds are converted apart from the rest, which keeps the product within 64 bits. The
  // division's remainder is carried over, so many short syncs earn the same cycles as one long
  // one.
  const uint64_t x = (gap % kMasterHz) * kCx4Hz + c->clock_remainder;
  c->cycle_budget += int64_t((gap / kMasterHz) * kCx4Hz + x / kMasterHz);
  c->clock_remainder = uint32_t(x % kMasterHz);
  c->last_clock = clock;
  if (c->cycle_budget < 1) return;
  if (cx4_idle(c)) {
    // Idle time is dropped, not saved up; otherwise a program started later would receive cycles
    // from before its start.
    c->cycle_budget = 0;
    return;
  }
  c->sync_busy = 1;
  // Bounds the number of turns. Most turns spend at least one cycle; the 4,096 spare ones allow
  // for those that cost nothing, such as a page load already satisfied by the cache.
  int64_t limit = c->cycle_budget + 4096;
  while (c->cycle_budget >= 1) {
    if (limit-- <= 0) {
      static bool warned = false;
      if (!warned) {
        warned = true;
        std::fprintf(stderr, "[cx4] sync guard tripped \xE2\x80\x94 DSP is not converging\n");
      }
      c->cycle_budget = 0;
      break;
    }
    // The order of these tests is the priority. Page loads and DMA are requested while the chip is
    // halted, so they have to be tested before the halt.
    if (c->locked) {
      spend(c, 1);
    } else if (c->suspended) {
      // A timed suspension is paid in one step and ends itself; with a count of 0 it lasts until
      // 0x7F5D is written or a reset.
      if (c->suspend_cycles > 0) {
        spend(c, c->suspend_cycles);
        c->suspend_cycles = 0;
        c->suspended = 0;
      } else {
        spend(c, 1);
      }
    } else if (c->cache_load_pending) {
      cache(c);
      // cache leaves the request set when it finds the page already present, so it is cleared here
      // for all outcomes.
      c->cache_load_pending = 0;
    } else if (c->dma_pending) {
      run_dma(c);
    } else if (c->halted) {
      spend(c, 1);
    } else {
      execute(c);
    }
  }
  c->sync_busy = 0;
}

// The chip's view of the cartridge bus, used by page loads, DMA and delayed accesses. Addresses
// that match no area read as zero.
uint8_t cx4_bus_read(Cx4* c, uint32_t x) {
  x &= kMask24;
  // Drops address bit 15 to join the 32 KB halves into one image: 0x018000 reads ROM offset
  // 0x8000.
  if (rom_area(x)) return c->rom && c->rom_size ? c->rom[wrap(((x >> 1) & 0x1F8000) | (x & 0x7FFF), c->rom_size)] : 0;
  // The same packing for RAM: 0x710000 is offset 0x8000.
  if (ram_area(x)) return c->ram && c->ram_size ? c->ram[wrap(((x >> 1) & 0x38000) | (x & 0x7FFF), c->ram_size)] : 0;
  if (!(x & 0x400000)) {
    const uint16_t a = uint16_t(x);
    // The chip's own data RAM and registers, which puts them within reach of its DMA.
    if (a >= 0x6000 && a < 0x8000) return cx4_read(c, a);
  }
  return 0;
}

// Same map as cx4_bus_read, with writes to ROM ignored.
void cx4_bus_write(Cx4* c, uint32_t x, uint8_t v) {
  x &= kMask24;
  if (rom_area(x)) return;
  if (ram_area(x)) {
    if (c->ram && c->ram_size) c->ram[wrap(((x >> 1) & 0x38000) | (x & 0x7FFF), c->ram_size)] = v;
    return;
  }
  if (!(x & 0x400000)) {
    const uint16_t a = uint16_t(x);
    if (a >= 0x6000 && a < 0x8000) cx4_write(c, a, v);
  }
}

uint8_t cx4_read(Cx4* c, uint16_t a) {
  if (!c || a < 0x6000 || a >= 0x8000) return 0;
  // Data RAM takes 0xC00 bytes at 0x6000 and appears again at 0x7000; the 0x400 bytes after each
  // copy are the registers.
  if ((a & 0xFFF) < 0xC00) return c->data_ram[a & 0xFFF];
  return cx4_io_read(c, a & 0x3FF);
}

void cx4_write(Cx4* c, uint16_t a, uint8_t v) {
  if (!c || a < 0x6000 || a >= 0x8000) return;
  if ((a & 0xFFF) < 0xC00) c->data_ram[a & 0xFFF] = v;
  else cx4_io_write(c, a & 0x3FF, v);
}

// Gives direct access to data RAM, or null where cx4_read would reach a register. Only the bytes
// up to 0x6BFF or 0x7BFF may be reached through the pointer.
uint8_t* cx4_ram_ptr(Cx4* c, uint16_t a) {
  if (!c || a < 0x6000 || a >= 0x8000 || (a & 0xFFF) >= 0xC00) return nullptr;
  return c->data_ram + (a & 0xFFF);
}

uint8_t cx4_io_read(Cx4* c, uint16_t reg) {
  const uint16_t a = uint16_t(0x7C00 | (reg & 0x3FF));
  if (a >= 0x7F80 && a <= 0x7FAF) {
    const int n = a - 0x7F80;
    // Sixteen registers of three bytes, lowest first: 0x7F84 is offset 4, so register 1, middle
    // byte.
    return uint8_t(c->gpr[n / 3] >> (8 * (n % 3)));
  }
  if (a >= 0x7F60 && a <= 0x7F7F) return c->vectors[a & 0x1F];
  switch (a) {
    case 0x7F40:
    case 0x7F41:
    case 0x7F42: return uint8_t(c->dma_source >> (8 * (a - 0x7F40)));
    case 0x7F43:
    case 0x7F44: return uint8_t(c->dma_length >> (8 * (a - 0x7F43)));
    case 0x7F45:
    case 0x7F46:
    case 0x7F47: return uint8_t(c->dma_dest >> (8 * (a - 0x7F45)));
    case 0x7F48: return c->cache_page;
    case 0x7F49:
    case 0x7F4A:
    case 0x7F4B: return uint8_t(c->program_base >> (8 * (a - 0x7F49)));
    case 0x7F4C: return uint8_t((c->page_lock[1] << 1) | c->page_lock[0]);
    case 0x7F4D:
    case 0x7F4E: return uint8_t(c->start_page >> (8 * (a - 0x7F4D)));
    case 0x7F4F: return c->start_pc;
    case 0x7F50: return uint8_t((c->rom_wait << 4) | c->ram_wait);
    case 0x7F51: return c->irq_disable;
    case 0x7F52: return c->rom_config;
    default: return status_address(a) ? status(c) : 0;
  }
}

// Most writes just store a value. Those to 0x7F47, 0x7F48 and 0x7F4F also start work, but only
// while the chip is halted; on a running chip they change the register alone.
void cx4_io_write(Cx4* c, uint16_t reg, uint8_t v) {
  const uint16_t a = uint16_t(0x7C00 | (reg & 0x3FF));
  if (a >= 0x7F80 && a <= 0x7FAF) {
    const int n = a - 0x7F80, shift = 8 * (n % 3);
    c->gpr[n / 3] = ((c->gpr[n / 3] & ~(0xFFu << shift)) | (uint32_t(v) << shift)) & kMask24;
    return;
  }
  if (a >= 0x7F60 && a <= 0x7F7F) {
    c->vectors[a & 0x1F] = v;
    return;
  }
  auto set_byte = [](uint32_t& field, int byte, uint8_t value) {
    field = (field & ~(0xFFu << (8 * byte))) | (uint32_t(value) << (8 * byte));
  };
  switch (a) {
    case 0x7F40:
    case 0x7F41:
    case 0x7F42: set_byte(c->dma_source, a - 0x7F40, v); break;
    case 0x7F43: c->dma_length = uint16_t((c->dma_length & 0xFF00) | v); break;
    case 0x7F44: c->dma_length = uint16_t((c->dma_length & 0x00FF) | (v << 8)); break;
    case 0x7F45:
    case 0x7F46: set_byte(c->dma_dest, a - 0x7F45, v); break;
    case 0x7F47:
      set_byte(c->dma_dest, 2, v);
      // The top destination byte is the trigger, so source, length and the lower destination bytes
      // have to be written before it.
      if (c->halted) c->dma_pending = 1;
      break;
    case 0x7F48:
      c->cache_page = v & 1;
      if (c->halted) c->cache_load_pending = 1;
      break;
    case 0x7F49:
    case 0x7F4A:
    case 0x7F4B: set_byte(c->program_base, a - 0x7F49, v); break;
    case 0x7F4C:
      c->page_lock[0] = v & 1;
      c->page_lock[1] = (v >> 1) & 1;
      break;
    case 0x7F4D: c->start_page = uint16_t((c->start_page & 0x7F00) | v); break;
    case 0x7F4E: c->start_page = uint16_t((c->start_page & 0x00FF) | ((v & 0x7F) << 8)); break;
    case 0x7F4F:
      c->start_pc = v;
      // Starts the program at start_page and v, so the page must be written first. The ring keeps
      // the latest 4,096 starts; run_count never wraps to the ring size, so its low 12 bits are
      // the slot.
      if (c->halted) {
        c->halted = 0;
        c->pc = v;
        c->program_page = c->start_page;
        Cx4RunEntry& e = c->run_ring[c->run_count & 4095];
        e.sequence = uint32_t(c->run_count);
        e.page = c->program_page;
        e.pc = v;
        e.base = c->program_base;
        c->run_count++;
      }
      break;
    case 0x7F50:
      c->ram_wait = v & 7;
      c->rom_wait = (v >> 4) & 7;
      break;
    case 0x7F51:
      c->irq_disable = v & 1;
      // Disabling interrupts also withdraws one already raised.
      if (v & 1) c->irq_flag = c->irq_line = 0;
      break;
    case 0x7F52: c->rom_config = v & 1; break;
    case 0x7F53:
      // Stops the chip and lifts a DMA lock, whatever value is written. It does not go through
      // raise_halt, so no interrupt follows.
      c->locked = 0;
      c->halted = 1;
      break;
    case 0x7F55:
    case 0x7F56:
    case 0x7F57:
    case 0x7F58:
    case 0x7F59:
    case 0x7F5A:
    case 0x7F5B:
    case 0x7F5C:
      c->suspended = 1;
      // 32 cycles per step from 0x7F55: 0x7F56 gives 32 and 0x7F5C gives 224. 0x7F55 itself gives
      // 0, a suspension without an end of its own.
      c->suspend_cycles = uint8_t((a - 0x7F55) * 32);
      break;
    case 0x7F5D: c->suspended = 0; break;
    // Clears the status bit alone; the line to the CPU stays up until it is acknowledged.
    case 0x7F5E: c->irq_flag = 0; break;
    default: break;
  }
}

// Reads a register for an instruction. 0x60 to 0x6F are the general registers, repeated at 0x70,
// and 0x51 to 0x5F are constants.
uint32_t cx4_read_register(Cx4* c, uint8_t r) {
  r &= 0x7F;
  static const uint32_t kConst[15] = {0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0x800000, 0x7FFFFF, 0x008000,
                                      0x007FFF, 0xFF7FFF, 0xFFFF7F, 0x010000, 0xFEFFFF, 0x000100, 0x00FEFF};
  if (r >= 0x60) return c->gpr[r & 0xF];
  if (r >= 0x51 && r <= 0x5F) return kConst[r - 0x51];
  switch (r) {
    case 0x01: return uint32_t(c->mac >> 24) & kMask24;
    case 0x02: return uint32_t(c->mac) & kMask24;
    case 0x03: return c->mdr;
    case 0x08: return c->rom_data;
    case 0x0C: return c->ram_data;
    case 0x13: return c->mar;
    case 0x1C: return c->dpr;
    case 0x20: return c->pc;
    case 0x28: return c->p;
    // Reading 0x2E or 0x2F starts a bus read and returns 0 at once; the byte reaches mdr later.
    // The two differ only in which wait sets the countdown.
    case 0x2E: start_bus(c, false, uint8_t(c->rom_wait + 1)); return 0;
    case 0x2F: start_bus(c, false, uint8_t(c->ram_wait + 1)); return 0;
    default: return 0;
  }
}

void cx4_write_register(Cx4* c, uint8_t r, uint32_t v) {
  r &= 0x7F;
  v &= kMask24;
  if (r >= 0x60) {
    c->gpr[r & 0xF] = v;
    return;
  }
  switch (r) {
    // The 48-bit product is written in halves, each leaving the other as it was.
    case 0x01: c->mac = (c->mac & 0xFFFFFFull) | (uint64_t(v) << 24); break;
    case 0x02: c->mac = (c->mac & 0xFFFFFF000000ull) | v; break;
    case 0x03: c->mdr = v; break;
    case 0x08: c->rom_data = v; break;
    case 0x0C: c->ram_data = v; break;
    case 0x13: c->mar = v; break;
    case 0x1C: c->dpr = v; break;
    case 0x20: c->pc = uint8_t(v); break;
    case 0x28: c->p = uint16_t(v & 0x7FFF); break;
    case 0x2E: start_bus(c, true, uint8_t(c->rom_wait + 1)); break;
    case 0x2F: start_bus(c, true, uint8_t(c->ram_wait + 1)); break;
    default: break;
  }
}

namespace {

// The chip's saved block: the program cache, data RAM, the registers (112
// bytes), the control state (84 bytes), the stack, the interrupt line, the
// cycle budget and the clock's remainder; the bytes between fields are
// unused. The clock itself is a block of its own (cx4_saveload_clock).
template <class C, class X>
constexpr void block_layout(C& c, X& x) {
  // The order of these calls is the saved format, and the same function serves for measuring and
  // for transfer. Moving, adding or resizing a field shifts what follows it and breaks existing
  // saves.
  for (auto& page : x.program_cache) c.each(page);
  c.each(x.data_ram);
  c(x.program_page);
  c(x.pc);
  c(x.flag_n);
  c(x.flag_z);
  c(x.flag_c);
  c(x.flag_v);
  c(x.irq_flag);
  c(x.a);
  c(x.p);
  c.gap(2);
  c(x.mac);
  c(x.mdr);
  c(x.rom_data);
  c(x.ram_data);
  c(x.mar);
  c(x.dpr);
  c.each(x.gpr);
  c.gap(4);
  c(x.locked);
  c(x.halted);
  c(x.irq_disable);
  c(x.rom_config);
  c.each(x.vectors);
  c(x.rom_wait);
  c(x.ram_wait);
  c(x.suspended);
  c(x.suspend_cycles);
  c(x.cache_load_pending);
  c(x.cache_page);
  c.each(x.page_lock);
  c.each(x.cache_tag);
  c(x.program_base);
  c(x.start_page);
  c(x.start_pc);
  c.gap(1);
  c(x.dma_pending);
  c.gap(3);
  c(x.dma_source);
  c(x.dma_dest);
  c(x.dma_length);
  c.gap(2);
  c(x.bus_busy);
  c(x.bus_read_pending);
  c(x.bus_write_pending);
  c(x.bus_countdown);
  c(x.bus_address);
  c.each(x.stack);
  c(x.irq_line);
  c(x.cycle_budget);
  c(x.clock_remainder);
}
// Measures the layout by running it over a blank chip at compile time.
constexpr size_t kBlockBytes = section_size([](auto& c) {
  Cx4 x{};
  block_layout(c, x);
});
// The final 13 bytes are the interrupt line (1), the budget (8) and the remainder (4); the total
// is 4,337. A layout change that alters the size stops the build here.
static_assert(kBlockBytes == 1024 + 3072 + 112 + 84 + 32 + 13);

}  // namespace

void cx4_saveload(Cx4* c, SaveLoadInfo* info) {
  if (!c || !info) return;
  saveload_section<kBlockBytes>(info, *c, [](auto& k, Cx4& x) { block_layout(k, x); });
}

// The block and this clock belong together: restoring just one would make the next cx4_sync
// measure a wrong gap.
void cx4_saveload_clock(Cx4* c, SaveLoadInfo* info) {
  if (c && info) saveload_section<8>(info, *c, [](auto& k, Cx4& x) { k(x.last_clock); });
}

// True in the same three cases for which the status byte shows bits 6 and 7 set.
bool cx4_owns_bus(const Cx4* c) { return c && (c->cache_load_pending || c->dma_pending || c->bus_busy); }

// Decodes the low six bits of the address: 0 to 18 are the registers from 0x7F40, 19 to 31 the
// status range, and 32 to 63 the vector bytes, so 0xFFEA reads vectors[10].
uint8_t cx4_read_vector_override(Cx4* c, uint16_t address) {
  if (!c) return 0;
  const unsigned i = address & 0x3F;
  if (i <= 18) return cx4_io_read(c, uint16_t(0x340 + i));
  if (i <= 31) return status_address(uint16_t(0x7F40 + i)) ? status(c) : 0;
  return c->vectors[address & 0x1F];
}

int cx4_irq_pending(const Cx4* c) { return c ? c->irq_line : 0; }
void cx4_irq_acknowledge(Cx4* c) {
  if (c) c->irq_line = 0;
}
int cx4_locked(const Cx4* c) { return c ? c->locked : 0; }
uint64_t cx4_instructions_executed(const Cx4* c) { return c ? c->instructions : 0; }
uint64_t cx4_run_ring_count(const Cx4* c) { return c ? c->run_count : 0; }

// Copies the latest starts, oldest first, and returns how many: the smallest of n, the number
// recorded and 4,096. With 5,000 recorded and n = 10, the copy begins at start 4990, slot 894.
int cx4_run_ring_copy(const Cx4* c, Cx4RunEntry* out, int n) {
  if (!c || !out || n <= 0) return 0;
  uint64_t m = c->run_count < uint64_t(n) ? c->run_count : uint64_t(n);
  if (m > 4096) m = 4096;
  for (uint64_t i = 0; i < m; i++) out[i] = c->run_ring[(c->run_count - m + i) & 4095];
  return int(m);
}

uint32_t cx4_rdrom_hits(const Cx4* c) { return c ? c->rdrom_hits : 0; }
// Counts the set bits in rdrom_seen, so an entry read many times counts once.
uint32_t cx4_rdrom_distinct(const Cx4* c) {
  if (!c) return 0;
  uint32_t n = 0;
  for (uint8_t b : c->rdrom_seen) n += uint32_t(__builtin_popcount(b));
  return n;
}
uint32_t cx4_rdrom_block_hits(const Cx4* c, int q) { return (c && q >= 0 && q < 4) ? c->rdrom_block_hits[q] : 0; }
// Either output pointer may be null. Before the first lookup both values are 0, the same as after
// a single lookup of entry 0; cx4_rdrom_hits tells the two apart.
void cx4_rdrom_index_range(const Cx4* c, uint32_t* mn, uint32_t* mx) {
  const bool ok = c && c->rdrom_range_valid;
  if (mn) *mn = ok ? c->rdrom_min : 0;
  if (mx) *mx = ok ? c->rdrom_max : 0;
}
