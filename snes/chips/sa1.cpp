/*
 * Emulates the SA-1 cartridge chip: a second 65816 with its memory mapping, timer, DMA, character
 * conversion, arithmetic and bit reader. Both processors work on one Sa1 state by separate routes.
 * The chip's own CPU comes in through sa1_bus_read and sa1_bus_write, called by the interpreter;
 * the console's CPU uses the sa1_cpu functions. Those do not advance the chip, so they see it as
 * the last sa1_sync left it. Interrupts cross between the two as flags, which sa1_sync and
 * sa1_cpu_irq_pending test against their enable bits.
 */
#include "snes/chips/sa1.h"

#include <cstdlib>
#include <cstring>

#include "cpu/interp816.h"
#include "base/saveload.h"
#include "snes/base/timing.h"

namespace {

// ---- memories ----

uint32_t wrap(uint32_t offset, uint32_t size) { return (size & (size - 1)) == 0 ? offset & (size - 1) : offset % size; }

bool has_bwram(const Sa1* s) { return s->ram && s->ram_size; }

// Without BW-RAM the read gives the last bus value, and bwram_write drops its data.
uint8_t bwram_read(Sa1* s, uint32_t offset) { return has_bwram(s) ? s->ram[wrap(offset, s->ram_size)] : s->open_bus; }

// The protected area: the first 256 << BWPA bytes of each 256 KiB.
bool bwram_writable(const Sa1* s, uint32_t offset) {
  // Either processor's enable bit lifts the protection. A BWPA of 0 covers 256 bytes; from 10 up
  // the limit reaches 0x40000 and covers the whole 256 KiB.
  return s->r.sbwe || s->r.cbwe || (offset & 0x3FFFF) >= (256u << s->r.bwpa);
}

void bwram_write(Sa1* s, uint32_t offset, uint8_t v) {
  if (!has_bwram(s) || !bwram_writable(s, offset)) return;
  s->ram[wrap(offset, s->ram_size)] = v;
}

// Shows BW-RAM as one pixel per address, the first pixel in the lowest bits. Index 5 is bits 2-3
// of byte 1 in 2-bit mode and the high nibble of byte 2 in 4-bit mode.
uint8_t bitmap_read(Sa1* s, uint32_t index) {
  if (!has_bwram(s)) return s->open_bus;
  if (s->r.bitmap_2bit) return (s->ram[wrap(index >> 2, s->ram_size)] >> ((index & 3) * 2)) & 3;
  return (s->ram[wrap(index >> 1, s->ram_size)] >> ((index & 1) * 4)) & 15;
}

void bitmap_write(Sa1* s, uint32_t index, uint8_t v) {
  if (!has_bwram(s)) return;
  const bool two = s->r.bitmap_2bit;
  const uint32_t offset = two ? index >> 2 : index >> 1;
  // Protection goes by the byte touched, not by the pixel index, so it must be tested after the
  // shift.
  if (!bwram_writable(s, offset)) return;
  uint8_t& b = s->ram[wrap(offset, s->ram_size)];
  const int shift = two ? int(index & 3) * 2 : int(index & 1) * 4;
  const uint8_t mask = uint8_t((two ? 3 : 15) << shift);
  b = uint8_t((b & ~mask) | ((v << shift) & mask));
}

// The console's NMI vector ($FFEA) and IRQ vector ($FFEE) can each be replaced by a register, in
// banks $00 and $80.
bool vector_substituted(const Sa1* s, uint8_t bank, uint16_t a) {
  if ((bank != 0x00 && bank != 0x80) || a < 0xFFE0 || a > 0xFFEF) return false;
  return (s->r.nvsw && (a == 0xFFEA || a == 0xFFEB)) || (s->r.ivsw && (a == 0xFFEE || a == 0xFFEF));
}

// ROM offset through the memory controller, or -1 where no ROM is mapped.
int64_t rom_offset(const Sa1* s, uint8_t bank, uint16_t a) {
  uint32_t offset;
  if (!(bank & 0x40)) {
    if (a < 0x8000) return -1;
    // 32 KiB per bank, with banks from $80 in the upper 2 MiB: $81:8000 becomes 0x208000, which
    // lies in area 2.
    offset = (bank >= 0x80 ? 0x200000u : 0u) | (uint32_t(bank & 0x7F) << 15) | (a & 0x7FFF);
    const uint32_t area = offset >> 20;
    // These banks follow the bank number if the area's mapped bit is set, and otherwise keep their
    // fixed megabyte. Banks from $C0 use the number without that test.
    if (s->r.bank_mapped[area]) offset = (uint32_t(s->r.bank_number[area]) << 20) | (offset & 0xFFFFF);
  } else if (bank >= 0xC0) {
    const uint32_t area = uint32_t(bank - 0xC0) >> 4;
    offset = (uint32_t(s->r.bank_number[area]) << 20) | (uint32_t(bank & 0x0F) << 16) | a;
  } else {
    return -1;
  }
  return int64_t(offset);
}

// substitute lets the vector registers stand in for ROM; the variable-length reader turns it off.
// open is returned where no ROM answers.
uint8_t rom_read(Sa1* s, uint8_t bank, uint16_t a, bool substitute, uint8_t open) {
  if (substitute && vector_substituted(s, bank, a)) {
    const uint16_t w = (a <= 0xFFEB) ? s->r.snv : s->r.siv;
    return (a & 1) ? uint8_t(w >> 8) : uint8_t(w);
  }
  const int64_t off = rom_offset(s, bank, a);
  if (off < 0 || !s->rom || !s->rom_size) return open;
  return s->rom[wrap(uint32_t(off), s->rom_size)];
}

bool cpu_side_in_rom(const Sa1* s) {
  const uint8_t bank = uint8_t(s->cpu_bus_address >> 16);
  const uint16_t a = uint16_t(s->cpu_bus_address);
  if (bank >= 0xC0) return true;
  return !(bank & 0x40) && a >= 0x8000;
}

// The chip loses a cycle when the console's last recorded address is in ROM as well. This depends
// on sa1_set_cpu_bus_address being kept up to date.
void rom_wait(Sa1* s) {
  if (cpu_side_in_rom(s)) s->wait_cycles++;
}

// ---- timer ----

void timer_advance(Sa1* s, uint64_t n) {
  const Sa1Regs& r = s->r;
  const uint32_t hmax = r.timer_linear ? 2048 : kClocksPerLine;
  const uint32_t vmax = r.timer_linear ? 512 : kLinesPerFrame;
  // With no timer interrupt enabled nothing can match, so the counters jump in one step. In linear
  // mode h = 2000 plus 100 clocks gives one more line and h = 52. Otherwise each clock is stepped
  // so that no match is passed over.
  if (!r.hen && !r.ven) {
    const uint64_t h = s->h_count + n;
    s->v_count = uint16_t((s->v_count + h / hmax) % vmax);
    s->h_count = uint32_t(h % hmax);
    return;
  }
  // HCNT is in units of four clocks, the same units $2302 reports. A target at or past the line
  // length does not match.
  const uint32_t htarget = uint32_t(r.hcnt) * 4;
  for (uint64_t i = 0; i < n; i++) {
    bool wrapped = false;
    if (++s->h_count >= hmax) {
      s->h_count = 0;
      s->v_count = uint16_t((s->v_count + 1) % vmax);
      wrapped = true;
    }
    // H alone matches on every line, H with V at one point of the frame, and V alone as the chosen
    // line begins. The flag stays set until $220B clears it.
    if (r.hen && !r.ven) {
      if (s->h_count == htarget) s->r.timer_flag = 1;
    } else if (r.hen && r.ven) {
      if (s->h_count == htarget && s->v_count == r.vcnt) s->r.timer_flag = 1;
    } else if (wrapped && s->v_count == r.vcnt) {
      s->r.timer_flag = 1;
    }
  }
}

// ---- DMA and conversions ----

void dma_normal(Sa1* s) {
  Sa1Regs& r = s->r;
  const uint32_t n = r.dma_length ? r.dma_length : 65536;
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t src = r.dma_source & 0xFFFFFF, dst = r.dma_dest & 0xFFFFFF;
    uint8_t v;
    switch (r.dma_src) {
      case 0: {
        const uint8_t bank = uint8_t(src >> 16);
        // Banks $40-$7F hold no ROM and give the open bus value.
        const bool rom_area = !(bank & 0x40) || bank >= 0xC0;
        v = rom_area ? rom_read(s, bank, uint16_t(src), true, s->open_bus) : s->open_bus;
        break;
      }
      case 1: v = bwram_read(s, src); break;
      case 2: v = s->iram[src & 0x7FF]; break;
      default: v = s->open_bus; break;
    }
    if (r.dma_dst_bwram) bwram_write(s, dst, v);
    else s->iram[dst & 0x7FF] = v;
    // ROM to I-RAM costs one cycle a byte, the other pairings two.
    s->wait_cycles += (r.dma_src == 0 && !r.dma_dst_bwram) ? 1 : 2;
    r.dma_source = (src + 1) & 0xFFFFFF;
    r.dma_dest = (dst + 1) & 0xFFFFFF;
  }
  r.dma_flag = 1;
  // The addresses are left one past the end and the length at zero, so starting again without a
  // new length copies 65536 bytes.
  r.dma_length = 0;
}

// Codes 0, 1 and 2 mean 8, 4 and 2 bits per pixel. The write to $2231 turns code 3 into 2.
int bpp_of(int depth_code) { return 8 >> depth_code; }

// Converts the character containing BW-RAM offset d into I-RAM at DDA.
void convert_type1(Sa1* s, uint32_t d) {
  const Sa1Regs& r = s->r;
  const int e = r.depth_code, w = r.width_code, bpp = bpp_of(e);
  const uint32_t chars = 64u >> e;
  const uint32_t sda = r.dma_source & 0xFFFFFF, dda = r.dma_dest;
  const uint32_t diff = d - sda;
  // chars is the size of one character in bytes, so t is the character's number in the bitmap.
  // Wrapping to the RAM size also makes sense of an offset that lies below the source address.
  const uint32_t t = (has_bwram(s) ? wrap(diff, s->ram_size) : diff) / chars;
  const uint32_t line = (8u << w) >> e, o = 8u >> e;
  const uint32_t source = sda + (t >> w) * line * 8 + (t & ((1u << w) - 1)) * o;
  for (int row = 0; row < 8; row++) {
    uint64_t value = 0;
    for (uint32_t b = 0; b < o; b++) value |= uint64_t(bwram_read(s, source + uint32_t(row) * line + b)) << (8 * b);
    // Gathers bit p of the eight pixels into one byte, leftmost pixel in bit 7. Planes are stored
    // in pairs, alternating bytes for each row, with the next pair 16 bytes on.
    for (int p = 0; p < bpp; p++) {
      uint8_t plane = 0;
      for (int k = 0; k < 8; k++)
        if ((value >> (k * bpp + p)) & 1) plane |= uint8_t(0x80 >> k);
      s->iram[(dda + 2 * row + (p & 1) + (p >> 1) * 16) & 0x7FF] = plane;
    }
  }
}

// Makes one planar pixel row per call from the bitmap registers. brf_row runs through 16 rows,
// which fill two characters, and then starts over.
void convert_type2(Sa1* s) {
  const Sa1Regs& r = s->r;
  const int planes = bpp_of(r.depth_code);
  const uint8_t* q = r.brf + ((s->brf_row & 8) ? 8 : 0);
  const uint32_t chunk = 2u * 8 * uint32_t(planes);
  // The destination is rounded down to a pair of characters. With 4 planes a pair is 64 bytes, and
  // row 9 lands at base + 2 + 32, the second row of the second character.
  const uint32_t base = (r.dma_dest & 0x7FF) & ~(chunk - 1);
  const uint32_t g = base + (s->brf_row & 7) * 2 + (s->brf_row & 8) * uint32_t(planes);
  for (int p = 0; p < planes; p++) {
    uint8_t plane = 0;
    for (int k = 0; k < 8; k++)
      if ((q[k] >> p) & 1) plane |= uint8_t(0x80 >> k);
    s->iram[(g + (p & 1) + (p >> 1) * 16) & 0x7FF] = plane;
  }
  s->brf_row = (s->brf_row + 1) & 15;
}

// The registers both processors write ($2231-$2237); other addresses are
// left alone.
void io_write_shared(Sa1* s, uint16_t a, uint8_t v) {
  Sa1Regs& r = s->r;
  switch (a) {
    case 0x2231:
      r.depth_code = (v & 3) == 3 ? 2 : (v & 3);
      r.width_code = ((v >> 2) & 7) > 5 ? 5 : ((v >> 2) & 7);
      r.b2231_7 = v >> 7;
      // Bit 7 ends the type 1 conversion, after which the console reads plain BW-RAM again.
      if (v & 0x80) s->cc1_active = 0;
      break;
    case 0x2232: r.dma_source = (r.dma_source & 0xFFFF00) | v; break;
    case 0x2233: r.dma_source = (r.dma_source & 0xFF00FF) | (uint32_t(v) << 8); break;
    case 0x2234: r.dma_source = (r.dma_source & 0x00FFFF) | (uint32_t(v) << 16); break;
    case 0x2235: r.dma_dest = (r.dma_dest & 0xFFFF00) | v; break;
    // This byte completes an I-RAM address, so it starts a type 1 conversion or a copy into I-RAM.
    // Source, length and low destination byte must be in place by then.
    case 0x2236:
      r.dma_dest = (r.dma_dest & 0xFF00FF) | (uint32_t(v) << 8);
      if (r.dma_enable) {
        if (r.cc_enable && r.cc_type1) {
          s->cc1_active = 1;
          // Tells the console that conversion is ready. The characters themselves are made later,
          // as sa1_cpu_read asks for them.
          r.scdma_flag = 1;
        } else if (!r.cc_enable && !r.dma_dst_bwram) {
          dma_normal(s);
        }
      }
      break;
    case 0x2237:
      r.dma_dest = (r.dma_dest & 0x00FFFF) | (uint32_t(v) << 16);
      // A BW-RAM destination needs the bank byte too, so that copy starts here and not at $2236.
      if (r.dma_enable && !r.cc_enable && r.dma_dst_bwram) dma_normal(s);
      break;
    default: break;
  }
}

// Runs when the high byte of MB is written, using the mode set at $2250.
void arithmetic(Sa1* s) {
  Sa1Regs& r = s->r;
  const int64_t ma = int16_t(r.ma);
  if (r.cumulative) {
    // The accumulator has 40 bits. A negative product is added in two's complement, and the
    // overflow bit records a sum outside 0..2^40 - 1.
    const uint64_t sum = r.mr + uint64_t(ma * int64_t(int16_t(r.mb)));
    r.overflow = sum > 0xFFFFFFFFFFull;
    r.mr = sum & 0xFFFFFFFFFFull;
    r.mb = 0;
  } else if (r.division) {
    if (r.mb == 0) {
      r.mr = 0;
    } else {
      const int64_t mb = r.mb;
      int64_t rem = ma % mb;
      // The dividend is signed, the divisor unsigned, and the remainder is kept non-negative: -7 /
      // 2 gives quotient -4 and remainder 1, stored as 0x0001FFFC. Division by zero gives 0 for
      // both.
      if (rem < 0) rem += mb;
      const int64_t quot = (ma - rem) / mb;
      r.mr = (uint64_t(rem & 0xFFFF) << 16) | uint64_t(quot & 0xFFFF);
    }
    r.ma = r.mb = 0;
  } else {
    r.mr = uint32_t(int32_t(ma * int16_t(r.mb)));
    // MA survives a multiplication, so a series with the same factor needs new MB values alone. A
    // division clears both.
    r.mb = 0;
  }
}

// Variable-length reads see memory without waits or bus effects.
uint8_t variable_read(Sa1* s, uint32_t a24) {
  const uint8_t bank = uint8_t(a24 >> 16);
  const uint16_t a = uint16_t(a24);
  if ((!(bank & 0x40) && a >= 0x8000) || bank >= 0xC0) return rom_read(s, bank, a, false, s->open_bus);
  if (bank >= 0x40 && bank <= 0x4F) return bwram_read(s, a24 - 0x400000);
  if (bank & 0x40) return 0xFF;
  if (a < 0x0800 || (a >= 0x3000 && a < 0x3800)) return s->iram[a & 0x7FF];
  if (a >= 0x6000 && a < 0x8000) return bwram_read(s, (uint32_t(s->r.bmaps) << 13) | (a & 0x1FFF));
  return 0xFF;
}

// Three bytes are needed: a start bit of up to 7 plus 16 result bits spans 23 bits.
uint32_t variable_window(Sa1* s) {
  const uint32_t a = s->r.vl_address & 0xFFFFFF;
  return uint32_t(variable_read(s, a)) | (uint32_t(variable_read(s, (a + 1) & 0xFFFFFF)) << 8) |
         (uint32_t(variable_read(s, (a + 2) & 0xFFFFFF)) << 16);
}

void variable_advance(Sa1* s, int bits) {
  Sa1Regs& r = s->r;
  // From bit 6, a step of 5 gives 11: the address moves on one byte and the bit becomes 3.
  const uint32_t offset = uint32_t(r.vl_bit) + uint32_t(bits);
  r.vl_address = (r.vl_address + (offset >> 3)) & 0xFFFFFF;
  r.vl_bit = uint8_t(offset & 7);
}

uint8_t sa1_register_read(Sa1* s, uint16_t a) {
  Sa1Regs& r = s->r;
  switch (a) {
    case 0x2301:
      return uint8_t(r.smeg | (r.nmi_flag << 4) | (r.dma_flag << 5) | (r.timer_flag << 6) | (r.cirq_flag << 7));
    case 0x2302:
      // Reading $2302 freezes both counters, so the three reads that follow belong to the same
      // moment. It must come first.
      r.latch_h = uint16_t(s->h_count >> 2);
      r.latch_v = s->v_count;
      return uint8_t(r.latch_h);
    case 0x2303: return uint8_t(r.latch_h >> 8);
    case 0x2304: return uint8_t(r.latch_v);
    case 0x2305: return uint8_t(r.latch_v >> 8);
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309:
    case 0x230A: return uint8_t(r.mr >> (8 * (a - 0x2306)));
    case 0x230B: return uint8_t(r.overflow << 7);
    case 0x230C: return uint8_t(variable_window(s) >> r.vl_bit);
    case 0x230D: {
      const uint8_t v = uint8_t(variable_window(s) >> r.vl_bit >> 8);
      // In automatic mode the high byte moves the window on, so the low byte at $230C has to be
      // read before it.
      if (r.vl_auto) variable_advance(s, r.vl_step);
      return v;
    }
    default: return 0xFF;
  }
}

void sa1_register_write(Sa1* s, uint16_t a, uint8_t v) {
  Sa1Regs& r = s->r;
  io_write_shared(s, a, v);  // $2231-$2237
  if (a >= 0x2240 && a <= 0x224F) {
    r.brf[a - 0x2240] = v;
    // The last register of either group of eight completes a row of pixels and triggers its
    // conversion.
    if ((a == 0x2247 || a == 0x224F) && r.dma_enable && r.cc_enable && !r.cc_type1) convert_type2(s);
    return;
  }
  switch (a) {
    case 0x2209:
      r.cmeg = v & 0x0F;
      r.nvsw = (v >> 4) & 1;
      r.ivsw = (v >> 6) & 1;
      r.b2209_7 = v >> 7;
      if (v & 0x80) r.sirq_flag = 1;
      break;
    case 0x220A:
      r.cirq_enable = v >> 7;
      r.timer_enable = (v >> 6) & 1;
      r.dma_irq_enable = (v >> 5) & 1;
      r.nmi_enable = (v >> 4) & 1;
      break;
    case 0x220B:
      // Clearing the NMI also clears the delivered mark. Without that, sa1_sync would not present
      // the next one.
      if (v & 0x10) r.nmi_flag = r.nmi_delivered = 0;
      if (v & 0x20) r.dma_flag = 0;
      if (v & 0x40) r.timer_flag = 0;
      if (v & 0x80) r.cirq_flag = 0;
      break;
    case 0x220C: r.snv = uint16_t((r.snv & 0xFF00) | v); break;
    case 0x220D: r.snv = uint16_t((r.snv & 0x00FF) | (v << 8)); break;
    case 0x220E: r.siv = uint16_t((r.siv & 0xFF00) | v); break;
    case 0x220F: r.siv = uint16_t((r.siv & 0x00FF) | (v << 8)); break;
    case 0x2210:
      r.hen = v & 1;
      r.ven = (v >> 1) & 1;
      r.timer_linear = v >> 7;
      break;
    case 0x2211: s->h_count = s->v_count = 0; break;
    case 0x2212: r.hcnt = uint16_t((r.hcnt & 0xFF00) | v); break;
    case 0x2213: r.hcnt = uint16_t((r.hcnt & 0x00FF) | (v << 8)); break;
    case 0x2214: r.vcnt = uint16_t((r.vcnt & 0xFF00) | v); break;
    case 0x2215: r.vcnt = uint16_t((r.vcnt & 0x00FF) | (v << 8)); break;
    case 0x2225:
      r.bitmap_window = v >> 7;
      r.bmap = v & 0x7F;
      break;
    case 0x2227: r.cbwe = v >> 7; break;
    case 0x222A: r.ciwp = v; break;
    case 0x2230:
      r.dma_enable = v >> 7;
      r.dma_b6 = (v >> 6) & 1;
      r.cc_enable = (v >> 5) & 1;
      r.cc_type1 = (v >> 4) & 1;
      r.dma_dst_bwram = (v >> 2) & 1;
      r.dma_src = v & 3;
      // Switching DMA off makes the next type 2 conversion begin at row 0.
      if (!(v & 0x80)) s->brf_row = 0;
      break;
    case 0x2238: r.dma_length = uint16_t((r.dma_length & 0xFF00) | v); break;
    case 0x2239: r.dma_length = uint16_t((r.dma_length & 0x00FF) | (v << 8)); break;
    case 0x223F: r.bitmap_2bit = v >> 7; break;
    case 0x2250:
      r.division = v & 1;
      r.cumulative = (v >> 1) & 1;
      // Choosing cumulative mode starts the sum from zero.
      if (v & 2) r.mr = 0;
      break;
    case 0x2251: r.ma = uint16_t((r.ma & 0xFF00) | v); break;
    case 0x2252: r.ma = uint16_t((r.ma & 0x00FF) | (v << 8)); break;
    case 0x2253: r.mb = uint16_t((r.mb & 0xFF00) | v); break;
    case 0x2254:
      r.mb = uint16_t((r.mb & 0x00FF) | (v << 8));
      arithmetic(s);
      break;
    case 0x2258:
      // A length of 0 means 16 bits. Without automatic mode this write itself skips the bits.
      r.vl_step = (v & 0x0F) ? (v & 0x0F) : 16;
      r.vl_auto = v >> 7;
      if (!(v & 0x80)) variable_advance(s, r.vl_step);
      break;
    case 0x2259: r.vl_address = (r.vl_address & 0xFFFF00) | v; break;
    case 0x225A: r.vl_address = (r.vl_address & 0xFF00FF) | (uint32_t(v) << 8); break;
    case 0x225B:
      r.vl_address = (r.vl_address & 0x00FFFF) | (uint32_t(v) << 16);
      // The bank byte restarts reading at bit 0 of the new address, so it belongs last.
      r.vl_bit = 0;
      break;
    default: break;
  }
}

uint8_t bus_read_cb(void* owner, uint32_t a24) { return sa1_bus_read(static_cast<Sa1*>(owner), a24); }
void bus_write_cb(void* owner, uint32_t a24, uint8_t v) { sa1_bus_write(static_cast<Sa1*>(owner), a24, v); }

// Called as the reset bit drops. The start address comes from the register CRV, set after the
// interpreter's own reset so that it replaces the PC left there. I-RAM is write-protected for the
// chip until it sets $222A.
void start_cpu(Sa1* s) {
  interp816_reset(s->cpu);
  interp816_set_brk_hook_enabled(s->cpu, false);
  s->cpu->pc = s->r.crv;
  s->cpu->pb = 0;
  s->cpu->db = 0;
  s->cpu->waiting = 0;
  s->cpu->stopped = 0;
  s->r.ciwp = 0;
}

// The interpreter will execute the instruction at PC in this step.
bool will_execute(const Interp816* c) {
  if (c->stopped || c->nmi_wanted) return false;
  if (c->waiting) return c->irq_wanted && c->i;
  return c->i || !c->irq_wanted;
}

// Reports an instruction before it runs, at the first matching address. The event lives on the
// stack and points at live memory, so it must not be kept after the callback.
void observe(Sa1* s) {
  const Interp816* c = s->cpu;
  if (!will_execute(c)) return;
  const uint32_t pc24 = (uint32_t(c->pb) << 16) | c->pc;
  for (uint64_t i = 0; i < s->observer_count; i++)
    if (s->observer_pc[i] == pc24) {
      const Sa1ObserverEvent e{pc24, s->clock, s->iram, s->ram, 2048, s->ram_size, c->x};
      s->observer(s->observer_user, &e);
      return;
    }
}

}  // namespace

uint8_t sa1_bus_read(Sa1* s, uint32_t a24) {
  const uint8_t bank = uint8_t(a24 >> 16);
  const uint16_t a = uint16_t(a24);
  uint8_t v;
  // While sa1_sync presents an interrupt, vector fetches come from CNV (mode 1) or CIV. Both the
  // native and the emulation mode addresses are covered.
  if (bank == 0x00 && s->vector_mode &&
      (a == 0xFFEA || a == 0xFFEB || a == 0xFFEE || a == 0xFFEF || a == 0xFFFA || a == 0xFFFB || a == 0xFFFE ||
       a == 0xFFFF)) {
    const uint16_t w = s->vector_mode == 1 ? s->r.cnv : s->r.civ;
    v = (a & 1) ? uint8_t(w >> 8) : uint8_t(w);
  } else if (!(bank & 0x40)) {
    // The 2 KiB of I-RAM appear at $0000 and again at $3000.
    if (a < 0x0800 || (a >= 0x3000 && a < 0x3800)) {
      v = s->iram[a & 0x7FF];
    } else if (a >= 0x2200 && a < 0x2400) {
      v = sa1_register_read(s, a);
    } else if (a >= 0x6000 && a < 0x8000) {
      s->wait_cycles++;
      // BMAP picks the 8 KiB block behind $6000-$7FFF. With the bitmap window on, the same offset
      // counts pixels instead of bytes.
      const uint32_t off = (uint32_t(s->r.bmap) << 13) | (a & 0x1FFF);
      v = s->r.bitmap_window ? bitmap_read(s, off) : bwram_read(s, off);
    } else if (a >= 0x8000) {
      rom_wait(s);
      v = rom_read(s, bank, a, true, s->open_bus);
    } else {
      rom_wait(s);
      v = s->open_bus;
    }
  } else if (bank <= 0x5F) {
    s->wait_cycles++;
    v = bwram_read(s, a24 - 0x400000);
  } else if (bank <= 0x6F) {
    s->wait_cycles++;
    v = bitmap_read(s, a24 - 0x600000);
  } else if (bank >= 0xC0) {
    rom_wait(s);
    v = rom_read(s, bank, a, true, s->open_bus);
  } else {
    rom_wait(s);
    v = s->open_bus;
  }
  // Kept for later reads of addresses where nothing answers.
  s->open_bus = v;
  return v;
}

void sa1_bus_write(Sa1* s, uint32_t a24, uint8_t v) {
  const uint8_t bank = uint8_t(a24 >> 16);
  const uint16_t a = uint16_t(a24);
  s->open_bus = v;
  if (!(bank & 0x40)) {
    if (a < 0x0800 || (a >= 0x3000 && a < 0x3800)) {
      // One enable bit per 256-byte page: $3250 is in page 2 and needs bit 2 of CIWP.
      if ((s->r.ciwp >> ((a >> 8) & 7)) & 1) s->iram[a & 0x7FF] = v;
    } else if (a >= 0x2200 && a < 0x2400) {
      sa1_register_write(s, a, v);
    } else if (a >= 0x6000 && a < 0x8000) {
      s->wait_cycles++;
      const uint32_t off = (uint32_t(s->r.bmap) << 13) | (a & 0x1FFF);
      if (s->r.bitmap_window) bitmap_write(s, off, v);
      else bwram_write(s, off, v);
    } else if (a >= 0x8000) {
      // The write is dropped, but it still occupies the ROM bus and can cost a wait.
      rom_wait(s);
    }
  } else if (bank <= 0x5F) {
    s->wait_cycles++;
    bwram_write(s, a24 - 0x400000, v);
  } else if (bank <= 0x6F) {
    s->wait_cycles++;
    bitmap_write(s, a24 - 0x600000, v);
  } else if (bank >= 0xC0) {
    rom_wait(s);
  }
}

// rom and ram stay the caller's: sa1_destroy does not free them, so they must outlive the chip. A
// null pointer sets its size to 0. Returns null if either allocation fails.
Sa1* sa1_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size) {
  Sa1* s = static_cast<Sa1*>(std::calloc(1, sizeof(Sa1)));
  if (!s) return nullptr;
  s->rom = rom;
  s->rom_size = rom ? rom_size : 0;
  s->ram = ram;
  s->ram_size = ram ? ram_size : 0;
  s->cpu = interp816_init(s, &bus_read_cb, &bus_write_cb);
  if (!s->cpu) {
    std::free(s);
    return nullptr;
  }
  interp816_set_brk_hook_enabled(s->cpu, false);
  sa1_reset(s);
  return s;
}

void sa1_destroy(Sa1* s) {
  if (!s) return;
  interp816_free(s->cpu);
  std::free(s);
}

// Clears registers, I-RAM, clock and timer. BW-RAM, the ROM pointers and the observer are kept.
void sa1_reset(Sa1* s) {
  if (!s) return;
  std::memset(&s->r, 0, sizeof s->r);
  std::memset(s->iram, 0, sizeof s->iram);
  s->clock = s->steps = 0;
  s->h_count = 0;
  s->v_count = 0;
  s->brf_row = s->cc1_active = s->vector_mode = 0;
  s->wait_cycles = 0;
  s->cpu_bus_address = 0;
  s->open_bus = 0xFF;
  // The chip starts held in reset. Clearing bit 5 of $2200 from the console side is what runs
  // start_cpu.
  s->r.resb = 1;
  // Each of the four areas starts on its own megabyte.
  for (int i = 0; i < 4; i++) s->r.bank_number[i] = uint8_t(i);
  // With both write enables clear, this protects all of BW-RAM.
  s->r.bwpa = 15;
  s->r.vl_step = 16;
  interp816_reset(s->cpu);
  interp816_set_brk_hook_enabled(s->cpu, false);
}

namespace {

// The chip's saved block after its CPU's: the registers (128 bytes, the
// bytes between them unused), I-RAM, the clock, the step count, the timer's
// beam, the bitmap row, the conversion flag, the open bus, the vector mode,
// the wait and the S-CPU's last bus address.
template <class C, class S>
constexpr void block_layout(C& c, S& s) {
  auto& r = s.r;
  c(r.irq_to_sa1_bit);
  c(r.rdyb);
  c(r.resb);
  c(r.nmi_to_sa1_bit);
  c(r.smeg);
  c(r.sirq_enable);
  c(r.scdma_enable);
  c.gap(1);
  c(r.crv);
  c(r.cnv);
  c(r.civ);
  c(r.b2209_7);
  c(r.ivsw);
  c(r.nvsw);
  c(r.cmeg);
  c(r.cirq_enable);
  c(r.timer_enable);
  c(r.dma_irq_enable);
  c(r.nmi_enable);
  c(r.snv);
  c(r.siv);
  c(r.timer_linear);
  c(r.ven);
  c(r.hen);
  c.gap(1);
  c(r.hcnt);
  c(r.vcnt);
  c.each(r.bank_mapped);
  c.each(r.bank_number);
  c(r.bmaps);
  c(r.bitmap_window);
  c(r.bmap);
  c(r.sbwe);
  c(r.cbwe);
  c(r.bwpa);
  c(r.siwp);
  c(r.ciwp);
  c(r.dma_enable);
  c(r.dma_b6);
  c(r.cc_enable);
  c(r.cc_type1);
  c(r.dma_dst_bwram);
  c(r.dma_src);
  c(r.b2231_7);
  c(r.width_code);
  c(r.depth_code);
  c.gap(1);
  c(r.dma_source);
  c(r.dma_dest);
  c(r.dma_length);
  c(r.bitmap_2bit);
  c.each(r.brf);
  c(r.cumulative);
  c(r.division);
  c.gap(1);
  c(r.ma);
  c(r.mb);
  c.gap(2);
  c(r.mr);
  c(r.overflow);
  c(r.vl_auto);
  c(r.vl_step);
  c(r.vl_bit);
  c(r.vl_address);
  c(r.sirq_flag);
  c(r.scdma_flag);
  c(r.cirq_flag);
  c(r.timer_flag);
  c(r.dma_flag);
  c(r.nmi_flag);
  c(r.latch_h);
  c(r.latch_v);
  c(r.nmi_delivered);
  c.gap(5);
  c.each(s.iram);
  c(s.clock);
  c(s.steps);
  c(s.h_count);
  c(s.v_count);
  c(s.brf_row);
  c(s.cc1_active);
  c(s.open_bus);
  c(s.vector_mode);
  c(s.wait_cycles);
  c(s.cpu_bus_address);
}
constexpr size_t kBlockBytes = section_size([](auto& c) {
  Sa1 s{};
  block_layout(c, s);
});
// Stops the build if an edit changes the size of the block.
static_assert(kBlockBytes == 128 + 2048 + 34);

}  // namespace

// The CPU's part must come first. BW-RAM is not included here.
void sa1_saveload(Sa1* s, SaveLoadInfo* info) {
  if (!s || !info) return;
  interp816_saveload(s->cpu, info);
  saveload_section<kBlockBytes>(info, *s, [](auto& c, Sa1& v) { block_layout(c, v); });
}

void sa1_set_cpu_bus_address(Sa1* s, uint32_t a24) {
  if (s) s->cpu_bus_address = a24 & 0xFFFFFF;
}

// Runs whole instructions until the clock reaches end, so it may pass it by part of an
// instruction; the next call then has that much less to do.
void sa1_sync(Sa1* s, uint64_t end) {
  if (!s) return;
  Interp816* c = s->cpu;
  while (s->clock < end) {
    Sa1Regs& r = s->r;
    if (r.resb || r.rdyb) {
      // Only time passes: all the idle steps of two clocks at once.
      const uint64_t idle = ((end - s->clock + 1) / 2) * 2;
      s->clock += idle;
      timer_advance(s, idle);
      return;
    }
    s->vector_mode = 0;
    // An NMI from the S-CPU is presented once per rise of its flag.
    if (r.nmi_enable && r.nmi_flag && !r.nmi_delivered) {
      // Marks this NMI as presented, so it is not raised again at each step while its flag stays
      // up. The mark is cleared through $220B.
      r.nmi_delivered = 1;
      s->vector_mode = 1;
      c->nmi_wanted = 1;
    } else {
      // IRQ follows its flags and is worked out afresh each step, so it lasts until the program
      // clears the flag. An NMI in the same step goes first.
      const bool irq = (r.timer_enable && r.timer_flag) || (r.dma_irq_enable && r.dma_flag) ||
                       (r.cirq_enable && r.cirq_flag);
      c->irq_wanted = irq;
      if (irq) s->vector_mode = 2;
    }
    // Collects the waits of this one instruction, added by the bus functions and by DMA.
    s->wait_cycles = 0;
    if (s->observer && s->observer_count) observe(s);
    int cycles = interp816_runOpcode(c);
    // At least one cycle must pass, or the loop might not end.
    if (cycles < 1) cycles = 1;
    // A cycle is two master clocks: 3 cycles and 1 wait make 8.
    const uint64_t spent = (uint64_t(cycles) + s->wait_cycles) * 2;
    s->clock += spent;
    // The timer moves after the instruction, so a match raises its interrupt from the next step
    // on.
    timer_advance(s, spent);
    s->steps++;
    s->vector_mode = 0;
  }
}

void sa1_sync_from_bus(Sa1* s, uint32_t a24, uint64_t end) {
  // The address goes in first because rom_wait uses it during the run.
  sa1_set_cpu_bus_address(s, a24);
  sa1_sync(s, end);
}

uint8_t sa1_cpu_read(Sa1* s, uint8_t bank, uint16_t a, uint8_t open_bus) {
  if (!s) return open_bus;
  uint8_t v = open_bus;
  const bool system = !(bank & 0x40);
  if (system && a >= 0x2200 && a < 0x2400) {
    // The one register the console can read here; the rest of the range gives its open bus value.
    if (a == 0x2300) {
      const Sa1Regs& r = s->r;
      v = uint8_t(r.cmeg | (r.nvsw << 4) | (r.scdma_flag << 5) | (r.ivsw << 6) | (r.sirq_flag << 7));
    }
  } else if (system && a >= 0x3000 && a < 0x3800) {
    v = s->iram[a & 0x7FF];
  } else if ((system && a >= 0x6000 && a < 0x8000) || (bank >= 0x40 && bank <= 0x4F)) {
    const uint32_t d = system ? (uint32_t(s->r.bmaps) << 13) | (a & 0x1FFF) : (uint32_t(bank & 0x0F) << 16) | a;
    if (s->cc1_active) {
      const uint32_t chars = 64u >> s->r.depth_code;
      const uint32_t f = d & (chars - 1);
      // The first byte of a character converts all of it into I-RAM, and the bytes after it are
      // read from there. The reader must therefore begin at a character boundary and go forward.
      if (f == 0) convert_type1(s, d);
      v = s->iram[(s->r.dma_dest + f) & 0x7FF];
    } else if (has_bwram(s)) {
      v = s->ram[wrap(d, s->ram_size)];
    }
  } else {
    v = rom_read(s, bank, a, true, open_bus);
  }
  s->open_bus = v;
  return v;
}

void sa1_cpu_write(Sa1* s, uint8_t bank, uint16_t a, uint8_t v) {
  if (!s) return;
  s->open_bus = v;
  Sa1Regs& r = s->r;
  const bool system = !(bank & 0x40);
  if (system && a >= 0x2200 && a < 0x2400) {
    io_write_shared(s, a, v);  // $2231-$2237
    switch (a) {
      case 0x2200:
        // Compares the old reset bit with the new one, so it has to run before resb is updated.
        if (r.resb && !(v & 0x20)) start_cpu(s);
        r.irq_to_sa1_bit = v >> 7;
        r.rdyb = (v >> 6) & 1;
        r.resb = (v >> 5) & 1;
        r.nmi_to_sa1_bit = (v >> 4) & 1;
        r.smeg = v & 0x0F;
        // Writing 1 raises the flag; writing 0 does not lower it, which is the chip's own job
        // through $220B.
        if (v & 0x80) r.cirq_flag = 1;
        if (v & 0x10) r.nmi_flag = 1;
        break;
      case 0x2201:
        r.sirq_enable = v >> 7;
        r.scdma_enable = (v >> 5) & 1;
        break;
      case 0x2202:
        if (v & 0x20) r.scdma_flag = 0;
        if (v & 0x80) r.sirq_flag = 0;
        break;
      case 0x2203: r.crv = uint16_t((r.crv & 0xFF00) | v); break;
      case 0x2204: r.crv = uint16_t((r.crv & 0x00FF) | (v << 8)); break;
      case 0x2205: r.cnv = uint16_t((r.cnv & 0xFF00) | v); break;
      case 0x2206: r.cnv = uint16_t((r.cnv & 0x00FF) | (v << 8)); break;
      case 0x2207: r.civ = uint16_t((r.civ & 0xFF00) | v); break;
      case 0x2208: r.civ = uint16_t((r.civ & 0x00FF) | (v << 8)); break;
      case 0x2220:
      case 0x2221:
      case 0x2222:
      case 0x2223:
        // Bit 7 makes the area's $00-$3F or $80-$BF banks follow the number as well; the low three
        // bits name the megabyte.
        r.bank_mapped[a - 0x2220] = v >> 7;
        r.bank_number[a - 0x2220] = v & 7;
        break;
      case 0x2224: r.bmaps = v & 0x1F; break;
      case 0x2226: r.sbwe = v >> 7; break;
      case 0x2228: r.bwpa = v & 0x0F; break;
      case 0x2229: r.siwp = v; break;
      default: break;
    }
  } else if (system && a >= 0x3000 && a < 0x3800) {
    // The console has its own page mask, SIWP, separate from the chip's CIWP.
    if ((r.siwp >> ((a >> 8) & 7)) & 1) s->iram[a & 0x7FF] = v;
  } else if ((system && a >= 0x6000 && a < 0x8000) || (bank >= 0x40 && bank <= 0x4F)) {
    const uint32_t d = system ? (uint32_t(r.bmaps) << 13) | (a & 0x1FFF) : (uint32_t(bank & 0x0F) << 16) | a;
    bwram_write(s, d, v);
  }
}

// Gives direct access to plain memory, and null where a read has to be computed: registers,
// replaced vectors, BW-RAM during type 1 conversion, or nothing mapped. The pointer is good for
// this address under the current mapping, and using it does not update the open bus.
uint8_t* sa1_cpu_memory_ptr(Sa1* s, uint8_t bank, uint16_t a) {
  if (!s) return nullptr;
  const bool system = !(bank & 0x40);
  if (system && a >= 0x3000 && a < 0x3800) return s->iram + (a & 0x7FF);
  if ((system && a >= 0x6000 && a < 0x8000) || (bank >= 0x40 && bank <= 0x4F)) {
    if (!has_bwram(s) || s->cc1_active) return nullptr;
    const uint32_t d = system ? (uint32_t(s->r.bmaps) << 13) | (a & 0x1FFF) : (uint32_t(bank & 0x0F) << 16) | a;
    return s->ram + wrap(d, s->ram_size);
  }
  if (vector_substituted(s, bank, a)) return nullptr;
  const int64_t off = rom_offset(s, bank, a);
  if (off < 0 || !s->rom || !s->rom_size) return nullptr;
  return s->rom + wrap(uint32_t(off), s->rom_size);
}

// Two sources reach the console, the chip's request and the conversion signal, each with its own
// enable.
int sa1_cpu_irq_pending(const Sa1* s) {
  if (!s) return 0;
  return (s->r.sirq_enable && s->r.sirq_flag) || (s->r.scdma_enable && s->r.scdma_flag);
}

uint64_t sa1_master_clock(const Sa1* s) { return s ? s->clock : 0; }
uint64_t sa1_instructions_executed(const Sa1* s) { return s ? s->steps : 0; }

// Returns 1 on success. A null callback removes the observer. The arguments are checked before
// anything is stored, so a refused call leaves the earlier observer in place.
int sa1_set_observer(Sa1* s, const uint32_t* addresses, int count, Sa1Observer callback, void* user) {
  if (!s || count > 4) return 0;
  if (!callback) {
    s->observer = nullptr;
    s->observer_user = nullptr;
    s->observer_count = 0;
    return 1;
  }
  if (!addresses || count < 1) return 0;
  for (int i = 0; i < count; i++)
    if (addresses[i] > 0xFFFFFF) return 0;
  for (int i = 0; i < count; i++) s->observer_pc[i] = addresses[i];
  s->observer = callback;
  s->observer_user = user;
  s->observer_count = uint64_t(count);
  return 1;
}
