// Super FX (GSU-2): register file, memory map, instruction cache, ROM and RAM
// buffers, clocking against the console's master clock, the S-CPU register
// window, snapshots, the instruction set, bit-plane plotting and the two
// enhancement modes (widescreen re-render and presentation replay).
#include "snes/chips/superfx.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "base/host.h"
#include "base/saveload.h"


namespace {

constexpr uint32_t kMaxSyncIterations = 2000000;
constexpr uint32_t kMaxReplaySteps = 20000000;
constexpr int kWsMaxExtra = 288;

inline uint32_t mem_cost(const SuperFx* s) { return (s->clsr & 1) ? 5 : 6; }
inline uint32_t hit_cost(const SuperFx* s) { return (s->clsr & 1) ? 1 : 2; }

inline bool has_ram(const SuperFx* s) { return s->ram != nullptr && s->ram_size != 0; }

// The GSU's view of memory by 24-bit address.
inline uint8_t bus_read(const SuperFx* s, uint32_t addr) {
  uint32_t bank = (addr >> 16) & 0xFF;
  if (bank <= 0x3F) {
    if (!s->rom || !s->rom_size) [[unlikely]] return 0;
    return s->rom[(((addr >> 1) & 0x1F8000) | (addr & 0x7FFF)) & s->rom_mask];
  }
  if (bank <= 0x5F) {
    if (!s->rom || !s->rom_size) [[unlikely]] return 0;
    return s->rom[addr & s->rom_mask];
  }
  if (bank == 0x70 || bank == 0x71) {
    if (!has_ram(s)) return 0;
    return s->ram[addr & s->ram_mask];
  }
  return 0;
}

inline bool in_ram_banks(uint32_t addr) {
  uint32_t bank = (addr >> 16) & 0xFF;
  return bank == 0x70 || bank == 0x71;
}

// RAM byte at an offset inside the RAM banks (bank bit 0 included).
inline uint8_t ram_get(const SuperFx* s, uint32_t off) {
  if (!has_ram(s)) return 0;
  return s->ram[off & s->ram_mask];
}
inline void ram_put(SuperFx* s, uint32_t off, uint8_t v) {
  if (!has_ram(s)) return;
  s->ram[off & s->ram_mask] = v;
}

inline void commit_ram_buffer(SuperFx* s) {
  ram_put(s, ((uint32_t(s->rambr) << 16) + s->ram_buffer_addr), s->ram_buffer_data);
}

inline void advance_rom_buffer(SuperFx* s, uint32_t n) {
  uint32_t d = s->rom_buffer_delay < n ? s->rom_buffer_delay : n;
  s->rom_buffer_delay -= d;
  if (s->rom_buffer_delay == 0) {
    s->sfr &= ~kSfrR;
    s->rom_buffer = bus_read(s, (uint32_t(s->rombr) << 16) | s->r[14].value);
  }
}

// The only place where time passes.
inline void step_clocks(SuperFx* s, uint32_t n) {
  if ((s->rom_buffer_delay | s->ram_buffer_delay) == 0) [[likely]] {
    s->owed_clocks -= n;
    return;
  }
  if (s->rom_buffer_delay) advance_rom_buffer(s, n);
  if (s->ram_buffer_delay) [[unlikely]] {
    uint32_t d = s->ram_buffer_delay < n ? s->ram_buffer_delay : n;
    s->ram_buffer_delay -= d;
    if (s->ram_buffer_delay == 0) commit_ram_buffer(s);
  }
  s->owed_clocks -= n;
}

inline void wait_ram_buffer(SuperFx* s) {
  if (s->ram_buffer_delay) step_clocks(s, s->ram_buffer_delay);
}

// Buffered RAM load: a pending write completes first, then the byte is read.
inline uint8_t load_byte(SuperFx* s, uint16_t addr) {
  if (s->ram_buffer_delay) {
    uint32_t d = s->ram_buffer_delay;
    if (s->rom_buffer_delay) advance_rom_buffer(s, d);
    s->ram_buffer_delay = 0;
    commit_ram_buffer(s);
    s->owed_clocks -= d;
  }
  return ram_get(s, (uint32_t(s->rambr) << 16) + addr);
}
inline uint16_t load_word(SuperFx* s, uint16_t addr) {
  uint8_t lo = load_byte(s, addr);
  uint8_t hi = load_byte(s, addr ^ 1);
  return uint16_t(lo | (hi << 8));
}
inline void store_byte(SuperFx* s, uint16_t addr, uint8_t v) {
  wait_ram_buffer(s);
  s->ram_buffer_addr = addr;
  s->ram_buffer_data = v;
  s->ram_buffer_delay = mem_cost(s);
}
inline void store_word(SuperFx* s, uint16_t addr, uint16_t v) {
  store_byte(s, addr, uint8_t(v));
  step_clocks(s, mem_cost(s));
  store_byte(s, addr ^ 1, uint8_t(v >> 8));
}

inline void invalidate_cache(SuperFx* s) { std::memset(s->cache_valid, 0, sizeof(s->cache_valid)); }

// `hit` is the clocks of a cache hit (hit_cost), which a caller running
// many steps may take once: only the S-CPU changes CLSR.
inline uint8_t read_opcode(SuperFx* s, uint16_t address, uint32_t hit) {
  uint16_t offset = uint16_t(address - s->cbr);
  if (offset < 512) {
    uint32_t line = offset >> 4;
    if (s->cache_valid[line]) [[likely]] {
      step_clocks(s, hit);
      return s->cache[offset];
    }
    uint32_t base = uint16_t(s->cbr + offset) & 0xFFF0;
    uint32_t bank = uint32_t(s->pbr) << 16;
    for (uint32_t i = 0; i < 16; i++) {
      step_clocks(s, mem_cost(s));
      s->cache[(offset & 0x1F0) + i] = bus_read(s, bank | ((base + i) & 0xFFFF));
    }
    s->cache_valid[line] = 1;
    return s->cache[offset];
  }
  if (s->pbr <= 0x5F) {
    if (s->rom_buffer_delay) step_clocks(s, s->rom_buffer_delay);
  } else {
    if (s->ram_buffer_delay) step_clocks(s, s->ram_buffer_delay);
  }
  step_clocks(s, mem_cost(s));
  return bus_read(s, (uint32_t(s->pbr) << 16) | address);
}
inline uint8_t read_opcode(SuperFx* s, uint16_t address) { return read_opcode(s, address, hit_cost(s)); }

// Takes the operand byte from the pipeline and refills it.
inline uint8_t take_operand(SuperFx* s) {
  uint8_t v = s->pipe;
  s->r[15].value++;
  s->pipe = read_opcode(s, s->r[15].value);
  s->r[15].written = 0;
  return v;
}

// The state every instruction touches (the flags, the FROM and TO
// registers, R15, the clocks) as the general step keeps it: in the record.
// The instructions are written once against this shape; the running loop
// (Held, below) keeps the same state in locals.
struct OnRecord {
  static constexpr bool kHeld = false;
  SuperFx* s;
  uint16_t& sfr;
  uint8_t& sreg;
  uint8_t& dreg;
  explicit OnRecord(SuperFx* x) : s(x), sfr(x->sfr), sreg(x->sreg), dreg(x->dreg) {}
  uint16_t reg(unsigned i) const { return s->r[i].value; }
  void wreg(unsigned i, uint16_t v) {
    s->r[i].value = v;
    s->r[i].written = 1;
  }
  void clocks(uint32_t n) { step_clocks(s, n); }
  uint8_t operand() { return take_operand(s); }
  void flush(SuperFxPixelCache* p);
  // The general step does every instruction itself, one at a time.
  bool defer(uint8_t) { return false; }
  void looped() {}
};

inline void wreg(SuperFx* s, unsigned i, uint16_t v) { OnRecord(s).wreg(i, v); }

template <class C>
[[gnu::always_inline]] inline void set_flag(C& c, uint16_t bit, bool on) {
  if (on) c.sfr |= bit; else c.sfr &= ~bit;
}
template <class C>
[[gnu::always_inline]] inline void set_sz(C& c, uint16_t v) {
  c.sfr = uint16_t((c.sfr & ~(kSfrS | kSfrZ)) | ((v & 0x8000) ? kSfrS : 0) | (v == 0 ? kSfrZ : 0));
}
// S and Z by a result, CY and OV as given, in one write.
template <class C>
[[gnu::always_inline]] inline void set_szco(C& c, uint16_t v, bool cy, bool ov) {
  c.sfr = uint16_t((c.sfr & ~(kSfrS | kSfrZ | kSfrCY | kSfrOV)) | ((v & 0x8000) ? kSfrS : 0) |
                   (v == 0 ? kSfrZ : 0) | (cy ? kSfrCY : 0) | (ov ? kSfrOV : 0));
}
template <class C>
[[gnu::always_inline]] inline void ending(C& c) {
  c.sfr &= ~(kSfrALT1 | kSfrALT2 | kSfrB);
  c.sreg = 0;
  c.dreg = 0;
}
inline void set_flag(SuperFx* s, uint16_t bit, bool on) {
  OnRecord c(s);
  set_flag(c, bit, on);
}
inline void ending(SuperFx* s) {
  OnRecord c(s);
  ending(c);
}
template <class C>
[[gnu::always_inline]] inline void wait_rom_buffer(C& c) {
  if (c.s->rom_buffer_delay) c.clocks(c.s->rom_buffer_delay);
}
template <class C>
[[gnu::always_inline]] inline void wait_ram_buffer(C& c) {
  if (c.s->ram_buffer_delay) c.clocks(c.s->ram_buffer_delay);
}

// ---------------------------------------------------------------- plotting

inline unsigned bpp_of(uint8_t scmr) {
  static const uint8_t kBpp[4] = {2, 4, 4, 8};
  return kBpp[scmr & 3];
}

// Where a pixel's character row lies by SCBR, SCMR and POR: the plane 0
// byte of the row is at origin + (y & 7) * 2 + the character's number times
// its size (8 bytes a plane). Characters run down the columns of the screen
// (16, 20 or 24 of them), or in the OBJ layout (POR bit 4, or the height
// SCMR names 3) in 16 x 16 blocks of 128 x 128 pixels.
struct Layout {
  uint32_t origin;  // 0x700000 + SCBR * 1024
  uint32_t column;  // bytes from one character column to the next; 0 in the OBJ layout
  uint32_t chr;     // bytes of one character
  unsigned bpp;
};
inline Layout layout_of(uint8_t scbr, uint8_t scmr, uint8_t por) {
  static const uint8_t kH[4] = {16, 20, 24, 0};
  const unsigned ht = ((scmr >> 2) & 1) | (((scmr >> 5) & 1) << 1);
  const unsigned bpp = bpp_of(scmr);
  const uint32_t chr = 8u * bpp;
  return {0x700000u + uint32_t(scbr) * 1024u, (por & 0x10) ? 0u : kH[ht] * chr, chr, bpp};
}
// The row of character column cx (x >> 3) at line y.
[[gnu::always_inline]] inline uint32_t row_address(const Layout& l, unsigned cx, uint8_t y) {
  uint32_t cn_bytes;
  if (l.column) {
    cn_bytes = cx * l.column + uint32_t(y >> 3) * l.chr;
  } else {
    cn_bytes = (((y & 0x80u) << 2) + ((cx & 0x10u) << 4) + ((y & 0x78u) << 1) + (cx & 0x0Fu)) * l.chr;
  }
  return l.origin + uint32_t(y & 7) * 2u + cn_bytes;
}
inline uint32_t pixel_address(uint8_t scbr, uint8_t scmr, uint8_t por, uint8_t x, uint8_t y) {
  return row_address(layout_of(scbr, scmr, por), x >> 3, y);
}

inline uint32_t plane_address(uint32_t a, unsigned p) { return a + (p & 1) + (p >> 1) * 16; }

inline uint8_t plane_read(const SuperFx* s, uint32_t addr) {
  return in_ram_banks(addr) ? bus_read(s, addr) : 0;
}
inline void plane_write(SuperFx* s, uint32_t addr, uint8_t v) {
  if (in_ram_banks(addr) && has_ram(s)) s->ram[addr & s->ram_mask] = v;
}

// The planes of a cache line, plane p in byte p: bit k of it is bit p of
// data[k]. The eight colours are taken as one word (byte k = data[k]) and
// the 8 x 8 bit matrix transposed by three swaps of its 2 x 2, 4 x 4 and
// 8 x 8 blocks' corners.
inline uint64_t line_planes(uint64_t colours) {
  uint64_t x = colours;
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

inline uint64_t line_colours(const SuperFxPixelCache* c) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v;
    std::memcpy(&v, c->data, 8);
    return v;
  }
  uint64_t v = 0;
  for (unsigned k = 0; k < 8; k++) v |= uint64_t(c->data[k]) << (8 * k);
  return v;
}

struct Screen;
using LineWriter = uint32_t (*)(SuperFxPixelCache* c, const Screen& scr);

// The bitmap's layout and where the RAM lies: what a flush of the plot
// cache reads besides the line, the same for every flush until SCBR, SCMR,
// POR or CLSR changes (only CMODE does so while the chip runs).
struct Screen {
  Layout layout;
  uint8_t por;
  // The clocks of a full line's flush (one write a plane; a partial line
  // reads each plane first).
  uint32_t line_clocks;
  uint8_t* ram;
  uint32_t mask;
  // A row below this lies in the RAM banks, every plane of it (a
  // character's planes never straddle the end of bank $71: the row's last
  // plane byte lies inside its character, and $720000 is a multiple of every
  // character size). 0 when the planes go one by one: no RAM, or RAM of odd
  // size, whose mask may part a row's two bytes.
  uint32_t in_ram_below;
  LineWriter write;
};

// Two plane bytes of a row as one little-endian word.
inline uint16_t get_pair(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  return load_le<uint16_t>(p);
}
inline void put_pair(uint8_t* p, uint16_t v) {
  if constexpr (std::endian::native == std::endian::little) std::memcpy(p, &v, 2);
  else store_le(p, v);
}

uint32_t write_line_apart(SuperFxPixelCache* c, const Screen& scr);

// Writes the planes of a pending line in RAM, two at a time: planes 2i and
// 2i + 1 are the bytes at row + 16i and the one after it (the row's address
// is even, and so is its offset in RAM for an odd mask).
template <unsigned kBpp>
uint32_t write_planes(SuperFxPixelCache* c, const Screen& scr) {
  const uint16_t offset = c->offset;
  const uint32_t a = row_address(scr.layout, offset & 31u, uint8_t(offset >> 5));
  if (a >= scr.in_ram_below) [[unlikely]] return write_line_apart(c, scr);
  const uint8_t pend = c->bitpend;
  c->bitpend = 0;
  const uint64_t planes = line_planes(line_colours(c));
  uint8_t* const ram = scr.ram;
  const uint32_t mask = scr.mask;
  if (pend == 0xFF) {
    for (unsigned i = 0; i < kBpp / 2; i++) put_pair(ram + ((a + 16u * i) & mask), uint16_t(planes >> (16 * i)));
    return scr.line_clocks;
  }
  const uint16_t keep = uint16_t(~(pend * 0x0101u));
  for (unsigned i = 0; i < kBpp / 2; i++) {
    uint8_t* const o = ram + ((a + 16u * i) & mask);
    put_pair(o, uint16_t((uint16_t(planes >> (16 * i)) & ~keep) | (get_pair(o) & keep)));
  }
  return 2 * scr.line_clocks;
}

inline Screen screen_of(const SuperFx* s) {
  Screen scr;
  scr.layout = layout_of(s->scbr, s->scmr, s->por);
  scr.por = s->por;
  const unsigned bpp = scr.layout.bpp;
  scr.line_clocks = mem_cost(s) * bpp;
  const bool words = has_ram(s) && (s->ram_mask & 1);
  scr.ram = has_ram(s) ? s->ram : nullptr;
  scr.mask = s->ram_mask;
  scr.in_ram_below = words ? 0x720000u : 0u;
  scr.write = !words ? write_line_apart : bpp == 2 ? write_planes<2> : bpp == 4 ? write_planes<4> : write_planes<8>;
  return scr;
}

// A flush of a pending plot cache line to the bitmap with neither buffer
// busy: every step of it then only spends clocks (nothing completes in
// between), so the planes are written at once and the clocks returned, to
// be spent by the caller.
[[gnu::always_inline]] inline uint32_t write_line(SuperFxPixelCache* c, const Screen& scr) {
  return scr.write(c, scr);
}

// The same line by single planes, reading and writing only what lies in
// RAM (a row past the banks, or RAM of odd size).
uint32_t write_line_apart(SuperFxPixelCache* c, const Screen& scr) {
  const uint16_t offset = c->offset;
  const uint32_t a = row_address(scr.layout, offset & 31u, uint8_t(offset >> 5));
  const uint64_t planes = line_planes(line_colours(c));
  const uint8_t pend = c->bitpend;
  c->bitpend = 0;
  for (unsigned p = 0; p < scr.layout.bpp; p++) {
    const uint32_t pa = plane_address(a, p);
    if (!scr.ram || !in_ram_banks(pa)) continue;
    uint8_t& o = scr.ram[pa & scr.mask];
    o = uint8_t((uint8_t(planes >> (8 * p)) & pend) | (o & ~pend));
  }
  return scr.line_clocks * (pend == 0xFF ? 1 : 2);
}

void flush_pixel(SuperFx* s, SuperFxPixelCache* c) {
  if (c->bitpend == 0) return;
  if ((s->rom_buffer_delay | s->ram_buffer_delay) == 0) [[likely]] {
    s->owed_clocks -= write_line(c, screen_of(s));
    return;
  }
  // A buffer under way may complete between the planes' accesses.
  uint8_t x = uint8_t(c->offset * 8);
  uint8_t y = uint8_t(c->offset >> 5);
  uint32_t a = pixel_address(s->scbr, s->scmr, s->por, x, y);
  unsigned bpp = bpp_of(s->scmr);
  uint32_t mem = mem_cost(s);
  const uint64_t planes = line_planes(line_colours(c));
  uint8_t pend = c->bitpend;
  for (unsigned p = 0; p < bpp; p++) {
    uint8_t b = uint8_t(planes >> (8 * p));
    uint32_t pa = plane_address(a, p);
    if (pend != 0xFF) {
      step_clocks(s, mem);
      uint8_t o = plane_read(s, pa);
      b = uint8_t((b & pend) | (o & ~pend));
    }
    step_clocks(s, mem);
    plane_write(s, pa, b);
  }
  c->bitpend = 0;
}

inline void OnRecord::flush(SuperFxPixelCache* p) { flush_pixel(s, p); }

// What PLOT draws by COLR, POR and SCMR: whether the colour is transparent
// and, when not, the colour at (x, y) (dithered in the 2- and 4-bit modes).
struct PlotInk {
  uint8_t colr, por, scmr;
  [[gnu::always_inline]] bool transparent() const {
    if (por & 1) return false;
    if ((scmr & 3) != 3) return (colr & 0x0F) == 0;
    if (por & 8) return (colr & 0x0F) == 0;
    return colr == 0;
  }
  [[gnu::always_inline]] bool dithered() const { return (por & 2) && (scmr & 3) != 3; }
  [[gnu::always_inline]] uint8_t at(uint8_t x, uint8_t y) const { return dithered() ? dither(x, y) : colr; }
  [[gnu::always_inline]] uint8_t dither(uint8_t x, uint8_t y) const { return uint8_t((((x ^ y) & 1) ? colr >> 4 : colr) & 0x0F); }
};
// The same ink known to draw, dithered or not (for a run that takes it once).
template <bool kDither>
struct DrawingInk {
  PlotInk ink;
  static constexpr bool transparent() { return false; }
  uint8_t at(uint8_t x, uint8_t y) const { return kDither ? ink.dither(x, y) : ink.colr; }
};
inline PlotInk plot_ink(const SuperFx* s) { return {s->colr, s->por, s->scmr}; }
inline bool plot_transparent(const SuperFx* s) { return plot_ink(s).transparent(); }

void op_plot_ws(SuperFx* s);
void op_rpix_ws(SuperFx* s);

// PLOT with the ink taken before (a run of PLOTs that changes none of its
// registers may take it once).
template <class C, class Ink>
[[gnu::always_inline]] inline void plot_with(C& c, const Ink& ink) {
  SuperFx* s = c.s;
  uint8_t x = uint8_t(c.reg(1));
  uint8_t y = uint8_t(c.reg(2));
  if (!ink.transparent()) {
    const uint8_t colour = ink.at(x, y);
    uint16_t offset = uint16_t((y << 5) + (x >> 3));
    unsigned k = 7 - (x & 7);
    SuperFxPixelCache* prim = &s->pixel_cache[0];
    SuperFxPixelCache* sec = &s->pixel_cache[1];
    if (offset == prim->offset) {
      prim->data[k] = colour;
      prim->bitpend |= uint8_t(1u << k);
      if (prim->bitpend == 0xFF) {
        if (sec->bitpend) c.flush(sec);
        *sec = *prim;
        prim->bitpend = 0;
      }
    } else {
      if (sec->bitpend) c.flush(sec);
      *sec = *prim;
      prim->offset = offset;
      prim->bitpend = uint8_t(1u << k);
      prim->data[k] = colour;
    }
  }
  c.wreg(1, uint16_t(c.reg(1) + 1));
  ending(c);
}

template <class C>
[[gnu::always_inline]] inline void op_plot(C& c) {
  SuperFx* s = c.s;
  if (!C::kHeld && s->ws_replay_active && s->enhancement_mode == 1) [[unlikely]] {
    op_plot_ws(s);
    return;
  }
  plot_with(c, plot_ink(s));
}

void op_rpix(SuperFx* s) {
  if (s->ws_replay_active && s->enhancement_mode == 1) [[unlikely]] {
    op_rpix_ws(s);
    return;
  }
  if (s->pixel_cache[1].bitpend) flush_pixel(s, &s->pixel_cache[1]);
  if (s->pixel_cache[0].bitpend) flush_pixel(s, &s->pixel_cache[0]);
  uint8_t x = uint8_t(s->r[1].value);
  uint8_t y = uint8_t(s->r[2].value);
  uint32_t a = pixel_address(s->scbr, s->scmr, s->por, x, y);
  unsigned bpp = bpp_of(s->scmr);
  uint32_t mem = mem_cost(s);
  uint16_t v = 0;
  for (unsigned p = 0; p < bpp; p++) {
    step_clocks(s, mem);
    uint32_t pa = plane_address(a, p);
    if (in_ram_banks(pa)) v |= uint16_t(((bus_read(s, pa) >> (7 - (x & 7))) & 1) << p);
  }
  wreg(s, s->dreg, v);
  set_flag(s, kSfrS, false);
  set_flag(s, kSfrZ, v == 0);
  ending(s);
}

inline void set_color(SuperFx* s, uint8_t c) {
  if (s->por & 4) s->colr = uint8_t((s->colr & 0xF0) | (c >> 4));
  else if (s->por & 8) s->colr = uint8_t((s->colr & 0xF0) | (c & 0x0F));
  else s->colr = c;
}

// ------------------------------------------------- enhancement-mode plots

void op_plot_ws(SuperFx* s) {
  uint16_t x = s->r[1].value;
  uint8_t y = uint8_t(s->r[2].value);
  if (!plot_transparent(s) && x < s->ws_width && y < s->ws_height && s->ws_color && s->ws_mask) {
    uint8_t c = s->colr;
    if ((s->por & 2) && (s->scmr & 3) != 3) {
      c = (((x - s->ws_extra) ^ y) & 1) ? uint8_t(s->colr >> 4) : s->colr;
      c &= 0x0F;
    }
    size_t i = size_t(y) * s->ws_width + x;
    if (i < kSuperFxWsFrameBytes) {
      s->ws_color[i] = c;
      s->ws_mask[i] = c != 0;
    }
  }
  wreg(s, 1, uint16_t(s->r[1].value + 1));
  ending(s);
}

void op_rpix_ws(SuperFx* s) {
  uint16_t x = s->r[1].value;
  uint8_t y = uint8_t(s->r[2].value);
  uint16_t v = 0;
  if (x < s->ws_width && y < s->ws_height && s->ws_color) {
    size_t i = size_t(y) * s->ws_width + x;
    if (i < kSuperFxWsFrameBytes) v = s->ws_color[i];
  }
  wreg(s, s->dreg, v);
  set_flag(s, kSfrS, false);
  set_flag(s, kSfrZ, v == 0);
  ending(s);
}

// ----------------------------------------------------------- hooks

void start_hooks(SuperFx* s) {
  if (s->enhancement_mode == 2 && s->replay) {
    SuperFxReplay* rp = s->replay;
    if (rp->on_start && s->pbr == rp->trigger_pbr && s->r[15].value == rp->trigger_pc) {
      rp->state = *s;
      if (rp->ram_copy && has_ram(s)) std::memcpy(rp->ram_copy, s->ram, s->ram_size);
      SuperFx* c = &rp->state;
      c->replay = nullptr;
      c->enhancement_mode = 0;
      c->ws_replay_active = c->ws_snapshot_taken = c->ws_render_pending = 0;
      c->ram = rp->ram_copy;
      if (!rp->ram_copy) c->ram_size = 0;
      rp->armed = rp->on_start(rp->user, s, rp->ram_copy) != 0;
      rp->pending = 0;
    }
  } else if (s->enhancement_mode == 1) {
    if (s->ws_extra == 0 || s->pbr != s->ws_trigger_pbr || s->r[15].value != s->ws_trigger_pc ||
        !s->ws_color || !s->ws_snapshot || !s->ws_snapshot_ram)
      return;
    // Both words must lie inside RAM.
    if (!has_ram(s) || uint32_t(s->ws_word_a_addr) + 1 >= s->ram_size ||
        uint32_t(s->ws_word_b_addr) + 1 >= s->ram_size)
      return;
    uint16_t a = uint16_t(s->ram[s->ws_word_a_addr] | (s->ram[s->ws_word_a_addr + 1] << 8));
    uint16_t b = uint16_t(s->ram[s->ws_word_b_addr] | (s->ram[s->ws_word_b_addr + 1] << 8));
    s->ws_word_a = a;
    s->ws_word_b = b;
    uint32_t width = uint32_t(b) + 2u * s->ws_extra + 1u;
    if (width > uint32_t(kSuperFxWsMaxWidth) || b < a) return;
    s->ws_width = uint16_t(width);
    s->ws_snapshot_extra = s->ws_extra;
    *s->ws_snapshot = *s;
    std::memcpy(s->ws_snapshot_ram, s->ram, s->ram_size);
    s->ws_snapshot_taken = 1;
  }
}

void stop_hooks(SuperFx* s) {
  if (s->replay && s->replay->armed) {
    s->replay->armed = 0;
    s->replay->pending = 1;
  }
  if (s->ws_snapshot_taken) {
    s->ws_snapshot_taken = 0;
    if (s->enhancement_mode == 1) s->ws_render_pending = 1;
  }
}

// ----------------------------------------------------------- instructions

template <class C>
[[gnu::always_inline]] inline void op_loop(C& c) {
  uint16_t v = uint16_t(c.reg(12) - 1);
  c.wreg(12, v);
  set_sz(c, v);
  if (v != 0) c.wreg(15, c.reg(13));
  ending(c);
}

template <class C>
[[gnu::always_inline]] inline void do_branch(C& c, bool cond) {
  int8_t e = int8_t(c.operand());
  if (cond) c.wreg(15, uint16_t(c.reg(15) + e));
}

template <class C>
[[gnu::always_inline]] inline void instruction(C& c, uint8_t op) {
  SuperFx* s = c.s;
  // The prefix bits and the register number are read where a case needs
  // them, not once before the dispatch (which costs every instruction the
  // work of all). Only the prefixes and the end of an instruction change
  // the ALT bits.
  const auto alt = [&c] { return unsigned(c.sfr >> 8) & 3u; };
  const auto n = [op] { return unsigned(op & 15); };
  // The FROM register, read at the start of the cases that take it.
  const auto src = [&c] { return c.reg(c.sreg); };
  const uint16_t sfr = c.sfr;
  switch (op) {
    case 0x00:  // STOP
      if (c.defer(op)) return;
      stop_hooks(s);
      c.sfr &= ~(kSfrGO | kSfrALT1 | kSfrALT2 | kSfrB);
      s->pipe = 1;
      c.sreg = c.dreg = 0;
      if (!(s->cfgr & 0x80)) {
        c.sfr |= kSfrIRQ;
        s->irq_line = 1;
      }
      return;
    case 0x01:  // NOP
      ending(c);
      return;
    case 0x02:  // CACHE
      if (c.defer(op)) return;
      if ((c.reg(15) & 0xFFF0) != s->cbr) {
        s->cbr = c.reg(15) & 0xFFF0;
        invalidate_cache(s);
      }
      ending(c);
      return;
    case 0x03: {  // LSR
      const uint16_t rs = src();
      set_flag(c, kSfrCY, rs & 1);
      uint16_t v = uint16_t(rs >> 1);
      c.wreg(c.dreg, v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0x04: {  // ROL
      const uint16_t rs = src();
      uint16_t v = uint16_t((rs << 1) | ((sfr & kSfrCY) ? 1 : 0));
      c.wreg(c.dreg, v);
      set_flag(c, kSfrCY, rs & 0x8000);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0x05: do_branch(c, true); return;
    case 0x06: do_branch(c, !(sfr & kSfrS) == !(sfr & kSfrOV)); return;
    case 0x07: do_branch(c, !(sfr & kSfrS) != !(sfr & kSfrOV)); return;
    case 0x08: do_branch(c, !(sfr & kSfrZ)); return;
    case 0x09: do_branch(c, sfr & kSfrZ); return;
    case 0x0A: do_branch(c, !(sfr & kSfrS)); return;
    case 0x0B: do_branch(c, sfr & kSfrS); return;
    case 0x0C: do_branch(c, !(sfr & kSfrCY)); return;
    case 0x0D: do_branch(c, sfr & kSfrCY); return;
    case 0x0E: do_branch(c, !(sfr & kSfrOV)); return;
    case 0x0F: do_branch(c, sfr & kSfrOV); return;
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17:
    case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x1F: {
      if (sfr & kSfrB) {  // MOVE
        c.wreg(n(), src());
        ending(c);
      } else {  // TO
        c.dreg = uint8_t(n());
      }
      return;
    }
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F:
      c.sfr |= kSfrB;  // WITH
      c.sreg = c.dreg = uint8_t(n());
      return;
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35:
    case 0x36: case 0x37: case 0x38: case 0x39: case 0x3A: case 0x3B: {
      const uint16_t rs = src();
      if (c.defer(op)) return;
      s->ram_addr = c.reg(n());
      if (alt() & 1) store_byte(s, c.reg(n()), uint8_t(rs));  // STB
      else store_word(s, c.reg(n()), rs);                  // STW
      ending(c);
      return;
    }
    case 0x3C:  // LOOP
      op_loop(c);
      c.looped();
      return;
    case 0x3D: c.sfr = uint16_t((c.sfr & ~kSfrB) | kSfrALT1); return;
    case 0x3E: c.sfr = uint16_t((c.sfr & ~kSfrB) | kSfrALT2); return;
    case 0x3F: c.sfr = uint16_t((c.sfr & ~kSfrB) | kSfrALT1 | kSfrALT2); return;
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45:
    case 0x46: case 0x47: case 0x48: case 0x49: case 0x4A: case 0x4B: {
      if (c.defer(op)) return;
      uint16_t a = c.reg(n());
      s->ram_addr = a;
      uint16_t v = (alt() & 1) ? load_byte(s, a) : load_word(s, a);  // LDB / LDW
      c.wreg(c.dreg, v);
      ending(c);
      return;
    }
    case 0x4C:
      if (alt() & 1) {
        if (!c.defer(op)) op_rpix(s);
      } else {
        op_plot(c);
      }
      return;
    case 0x4D: {  // SWAP
      const uint16_t rs = src();
      uint16_t v = uint16_t((rs >> 8) | (rs << 8));
      c.wreg(c.dreg, v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0x4E: {
      const uint16_t rs = src();
      if (alt() & 1) s->por = rs & 0x1F;  // CMODE
      else set_color(s, uint8_t(rs));   // COLOR
      ending(c);
      return;
    }
    case 0x4F: {  // NOT
      const uint16_t rs = src();
      uint16_t v = uint16_t(~rs);
      c.wreg(c.dreg, v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
      const uint16_t rs = src();
      uint32_t o = (alt() & 2) ? n() : c.reg(n());
      uint32_t sum = uint32_t(rs) + o + (((alt() & 1) && (sfr & kSfrCY)) ? 1 : 0);
      c.wreg(c.dreg, uint16_t(sum));
      set_szco(c, uint16_t(sum), sum >= 0x10000, (~(rs ^ o) & (o ^ sum)) & 0x8000);
      ending(c);
      return;
    }
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67:
    case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6E: case 0x6F: {
      const uint16_t rs = src();
      int32_t o = (alt() == 2) ? int32_t(n()) : int32_t(c.reg(n()));
      int32_t d = int32_t(rs) - o - ((alt() == 1 && !(sfr & kSfrCY)) ? 1 : 0);
      set_szco(c, uint16_t(d), d >= 0, ((rs ^ o) & (rs ^ d)) & 0x8000);
      if (alt() != 3) c.wreg(c.dreg, uint16_t(d));
      ending(c);
      return;
    }
    case 0x70: {  // MERGE
      uint16_t v = uint16_t((c.reg(7) & 0xFF00) | (c.reg(8) >> 8));
      c.wreg(c.dreg, v);
      set_flag(c, kSfrS, v & 0x8080);
      set_flag(c, kSfrOV, v & 0xC0C0);
      set_flag(c, kSfrCY, v & 0xE0E0);
      set_flag(c, kSfrZ, v & 0xF0F0);
      ending(c);
      return;
    }
    case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
      const uint16_t rs = src();
      uint16_t o = (alt() & 2) ? uint16_t(n()) : c.reg(n());
      uint16_t v = (alt() & 1) ? uint16_t(rs & ~o) : uint16_t(rs & o);  // BIC / AND
      c.wreg(c.dreg, v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87:
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8E: case 0x8F: {
      const uint16_t rs = src();
      uint16_t o = (alt() & 2) ? uint16_t(n()) : c.reg(n());
      uint16_t v;
      if (alt() & 1) v = uint16_t(uint16_t(rs & 0xFF) * uint16_t(o & 0xFF));  // UMULT
      else v = uint16_t(int16_t(int8_t(rs)) * int16_t(int8_t(o)));        // MULT
      c.wreg(c.dreg, v);
      set_sz(c, v);
      if (!(s->cfgr & 0x20)) c.clocks((s->clsr & 1) ? 1 : 2);
      ending(c);
      return;
    }
    case 0x90: {  // SBK
      const uint16_t rs = src();
      if (c.defer(op)) return;
      store_word(s, s->ram_addr, rs);
      ending(c);
      return;
    }
    case 0x91: case 0x92: case 0x93: case 0x94:  // LINK #n
      c.wreg(11, uint16_t(c.reg(15) + n()));
      ending(c);
      return;
    case 0x95: {  // SEX
      const uint16_t rs = src();
      uint16_t v = uint16_t(int16_t(int8_t(rs)));
      c.wreg(c.dreg, v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0x96: {  // ASR / DIV2
      const uint16_t rs = src();
      set_flag(c, kSfrCY, rs & 1);
      uint16_t v = uint16_t(int16_t(rs) >> 1);
      if ((alt() & 1) && rs == 0xFFFF) v = 0;
      c.wreg(c.dreg, v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0x97: {  // ROR
      const uint16_t rs = src();
      uint16_t v = uint16_t(((sfr & kSfrCY) ? 0x8000 : 0) | (rs >> 1));
      set_flag(c, kSfrCY, rs & 1);
      c.wreg(c.dreg, v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: {
      const uint16_t rs = src();
      if (alt() & 1) {  // LJMP
        if (c.defer(op)) return;
        s->pbr = c.reg(n()) & 0x7F;
        c.wreg(15, rs);
        s->cbr = rs & 0xFFF0;
        invalidate_cache(s);
      } else {  // JMP
        c.wreg(15, c.reg(n()));
      }
      ending(c);
      return;
    }
    case 0x9E: {  // LOB
      const uint16_t rs = src();
      uint16_t v = rs & 0xFF;
      c.wreg(c.dreg, v);
      set_flag(c, kSfrS, v & 0x80);
      set_flag(c, kSfrZ, v == 0);
      ending(c);
      return;
    }
    case 0x9F: {  // FMULT / LMULT
      const uint16_t rs = src();
      int32_t p = int32_t(int16_t(rs)) * int32_t(int16_t(c.reg(6)));
      if (alt() & 1) c.wreg(4, uint16_t(p & 0xFFFF));
      uint16_t v = uint16_t(uint32_t(p) >> 16);
      c.wreg(c.dreg, v);
      set_flag(c, kSfrS, p < 0);
      set_flag(c, kSfrZ, v == 0);
      set_flag(c, kSfrCY, p & 0x8000);
      if (s->cfgr & 0x20) c.clocks((s->clsr & 1) ? 3 : 6);
      else c.clocks((s->clsr & 1) ? 7 : 14);
      ending(c);
      return;
    }
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA6: case 0xA7:
    case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: {
      if (alt() != 0 && c.defer(op)) return;
      uint8_t b = c.operand();
      if (alt() & 1) {  // LMS
        s->ram_addr = uint16_t(b << 1);
        c.wreg(n(), load_word(s, s->ram_addr));
      } else if (alt() == 2) {  // SMS
        s->ram_addr = uint16_t(b << 1);
        store_word(s, s->ram_addr, c.reg(n()));
      } else {  // IBT
        c.wreg(n(), uint16_t(int16_t(int8_t(b))));
      }
      ending(c);
      return;
    }
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
      if (sfr & kSfrB) {  // MOVES
        uint16_t v = c.reg(n());
        c.wreg(c.dreg, v);
        set_flag(c, kSfrOV, v & 0x80);
        set_sz(c, v);
        ending(c);
      } else {  // FROM
        c.sreg = uint8_t(n());
      }
      return;
    case 0xC0: {  // HIB
      const uint16_t rs = src();
      uint16_t v = uint16_t(rs >> 8);
      c.wreg(c.dreg, v);
      set_flag(c, kSfrS, v & 0x80);
      set_flag(c, kSfrZ, v == 0);
      ending(c);
      return;
    }
    case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC6: case 0xC7:
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF: {
      const uint16_t rs = src();
      uint16_t o = (alt() & 2) ? uint16_t(n()) : c.reg(n());
      uint16_t v = (alt() & 1) ? uint16_t(rs ^ o) : uint16_t(rs | o);  // XOR / OR
      c.wreg(c.dreg, v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: {  // INC
      uint16_t v = uint16_t(c.reg(n()) + 1);
      c.wreg(n(), v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0xDF: {
      const uint16_t rs = src();
      if (alt() == 2) {  // RAMB
        wait_ram_buffer(c);
        s->rambr = rs & 1;
      } else if (alt() == 3) {  // ROMB
        wait_rom_buffer(c);
        s->rombr = rs & 0x7F;
      } else {  // GETC
        wait_rom_buffer(c);
        set_color(s, s->rom_buffer);
      }
      ending(c);
      return;
    }
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: case 0xE6: case 0xE7:
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE: {  // DEC
      uint16_t v = uint16_t(c.reg(n()) - 1);
      c.wreg(n(), v);
      set_sz(c, v);
      ending(c);
      return;
    }
    case 0xEF: {
      const uint16_t rs = src();
      wait_rom_buffer(c);
      uint8_t b = s->rom_buffer;
      uint16_t v;
      switch (alt()) {
        case 0: v = b; break;                                    // GETB
        case 1: v = uint16_t((b << 8) | (rs & 0xFF)); break;     // GETBH
        case 2: v = uint16_t((rs & 0xFF00) | b); break;          // GETBL
        default: v = uint16_t(int16_t(int8_t(b))); break;        // GETBS
      }
      c.wreg(c.dreg, v);
      ending(c);
      return;
    }
    case 0xF0: case 0xF1: case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6: case 0xF7:
    case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFE: case 0xFF: {
      if (alt() != 0 && c.defer(op)) return;
      uint8_t lo = c.operand();
      uint8_t hi = c.operand();
      uint16_t w = uint16_t(lo | (hi << 8));
      if (alt() & 1) {  // LM
        s->ram_addr = w;
        c.wreg(n(), load_word(s, w));
      } else if (alt() == 2) {  // SM
        s->ram_addr = w;
        store_word(s, w, c.reg(n()));
      } else {  // IWT
        c.wreg(n(), w);
      }
      ending(c);
      return;
    }
  }
}

// An instruction whose opcode left the pipeline, the next byte fetched:
// R15 moves on unless the instruction wrote it, and a write of R14 starts
// the ROM buffer's load.
[[gnu::always_inline]] inline void finish_step(SuperFx* s, uint8_t op) {
  s->r[15].written = 0;
  OnRecord c(s);
  instruction(c, op);
  if (s->r[14].written) {
    s->r[14].written = 0;
    s->sfr |= kSfrR;
    s->rom_buffer_delay = mem_cost(s);
  }
  if (s->r[15].written) s->r[15].written = 0;
  else s->r[15].value++;
}

[[gnu::always_inline]] inline void step_inline(SuperFx* s, uint32_t hit) {
  s->step_count++;
  uint8_t op = s->pipe;
  s->pipe = read_opcode(s, s->r[15].value, hit);
  finish_step(s, op);
}

[[gnu::noinline]] void finish_step_apart(SuperFx* s, uint8_t op) { finish_step(s, op); }
[[gnu::noinline]] void step_apart(SuperFx* s, uint32_t hit) { step_inline(s, hit); }
[[gnu::noinline]] uint8_t read_opcode_apart(SuperFx* s, uint16_t address, uint32_t hit) {
  return read_opcode(s, address, hit);
}

// The running loop's view: R15, the pipeline byte, the flags, FROM and TO,
// the owed clocks and the cache base in locals, which the host keeps in
// registers. It serves only while neither buffer is busy, so time passing
// is the owed clocks going down. An instruction that touches the buffers,
// the hooks or the cache's base (loads, stores, STOP, CACHE, LJMP, RPIX) is
// handed to the general step on the record (defer); R14 written starts the
// ROM buffer after the instruction, as there, and the steps after it go by
// the general step until both buffers are free again.
struct Held {
  static constexpr bool kHeld = true;
  SuperFx* s;
  uint32_t hit;
  uint16_t pc;
  uint16_t sfr;
  uint16_t cbr;
  uint8_t sreg;
  uint8_t dreg;
  uint8_t pipe;
  bool r14;
  bool busy;
  int64_t owed;
  // The run of steps on the locals goes on while the owed clocks stay above
  // this; the steps that must go by the general step raise it to end the run.
  int64_t limit;
  uint64_t steps = 0;

  // The bitmap's layout, taken again when CMODE has changed POR (apart
  // from the locals: its address is taken).
  Screen* screen;

  Held(SuperFx* x, uint32_t h, Screen* scr) : s(x), hit(h), screen(scr) { load(); }
  void load() {
    pc = s->r[15].value;
    sfr = s->sfr;
    cbr = s->cbr;
    sreg = s->sreg;
    dreg = s->dreg;
    pipe = s->pipe;
    owed = s->owed_clocks;
    r14 = false;
    busy = (s->rom_buffer_delay | s->ram_buffer_delay) != 0 || s->r[14].written;
  }
  void store() const {
    s->r[15].value = pc;
    s->sfr = sfr;
    s->sreg = sreg;
    s->dreg = dreg;
    s->pipe = pipe;
    s->owed_clocks = owed;
  }
  // R15 as the instruction found it: no instruction reads it after writing
  // it, and a write leaves pc one short, for the step's end to move on.
  uint16_t reg(unsigned i) const { return i == 15 ? pc : s->r[i].value; }
  [[gnu::always_inline]] void wreg(unsigned i, uint16_t v) {
    if (i < 14) [[likely]] {
      s->r[i].value = v;
      s->r[i].written = 1;
    } else if (i == 15) {
      pc = uint16_t(v - 1);
    } else {
      // The written mark is set and at once taken back by the step's end on
      // the record, which starts the ROM buffer: the run ends there.
      s->r[14].value = v;
      r14 = true;
      limit = INT64_MAX;
    }
  }
  void clocks(uint32_t n) { owed -= n; }
  [[gnu::always_inline]] uint8_t fetch(uint16_t address) {
    const uint32_t offset = uint16_t(address - cbr);
    if (offset < 512 && s->cache_valid[offset >> 4]) [[likely]] {
      owed -= hit;
      return s->cache[offset];
    }
    s->owed_clocks = owed;
    const uint8_t v = read_opcode_apart(s, address, hit);
    owed = s->owed_clocks;
    return v;
  }
  // A step's head: the opcode leaves the pipeline, the next byte comes in.
  [[gnu::always_inline]] uint8_t begin() {
    const uint8_t op = pipe;
    steps++;
    pipe = fetch(pc);
    return op;
  }
  [[gnu::always_inline]] uint8_t operand() {
    const uint8_t v = pipe;
    pc++;
    pipe = fetch(pc);
    return v;
  }
  const Screen& screen_now() {
    if (screen->por != s->por) [[unlikely]] *screen = screen_of(s);
    return *screen;
  }
  void flush(SuperFxPixelCache* p) { owed -= write_line(p, screen_now()); }
  // LOOP has jumped back to R13 with PLOT in the pipeline, and R13 holds
  // LOOP and PLOT (the one-pixel span loop, PLOT in LOOP's delay slot):
  // the next steps are PLOT and LOOP in turn, both fetched from the cache,
  // until LOOP falls through or the owed clocks run out. They are taken
  // here with the fetches and the dispatch known; each is the same step as
  // in the run (the same clocks, the same state after it). Neither changes
  // COLR, POR or SCMR, so the ink is taken once.
  void looped();
  [[gnu::always_inline]] bool defer(uint8_t op) {
    store();
    finish_step_apart(s, op);
    load();
    pc--;
    if (busy || !(sfr & kSfrGO)) limit = INT64_MAX;
    return true;
  }
};

// A LOOP/PLOT span's view (see Held::looped): its own copies of what the
// run holds, and R1, R2, R12 and R13 in locals; the span writes only R1,
// R12 and R15, and R13 is the LOOP's address. The pixel cache's flushes
// take the bitmap's layout once.
struct Span {
  SuperFx* s;
  uint16_t sfr;
  uint8_t sreg, dreg;
  uint16_t pc;
  int64_t owed;
  uint16_t r1, r12;
  const uint16_t r2, r13;
  // Apart from the record's copies, whose address is never taken.
  const Screen* screen;
  Span(const Held& h, uint16_t loop_at, const Screen* scr)
      : s(h.s), sfr(h.sfr), sreg(h.sreg), dreg(h.dreg), pc(h.pc), owed(h.owed),
        r1(s->r[1].value), r12(s->r[12].value), r2(s->r[2].value), r13(loop_at), screen(scr) {}
  uint16_t reg(unsigned i) const {
    return i == 1 ? r1 : i == 2 ? r2 : i == 12 ? r12 : i == 13 ? r13 : i == 15 ? pc : s->r[i].value;
  }
  void wreg(unsigned i, uint16_t v) {
    if (i == 1) r1 = v;
    else if (i == 12) r12 = v;
    else pc = uint16_t(v - 1);  // R15, as in the run
  }
  // Inlined, so that the span's address is never taken and its locals stay
  // in registers (a call here put the whole span in memory).
  [[gnu::always_inline]] void flush(SuperFxPixelCache* p) { owed -= write_line(p, *screen); }
  // R12 was written by the LOOP before the span, R1 by each PLOT.
  void end(Held& h, bool plotted) const {
    s->r[1].value = r1;
    if (plotted) s->r[1].written = 1;
    s->r[12].value = r12;
    h.sfr = sfr;
    h.sreg = sreg;
    h.dreg = dreg;
    h.pc = pc;
    h.owed = owed;
  }
};

// Byte k all ones where bit k is set.
struct ByteMasks {
  uint64_t of[256];
};
constexpr ByteMasks kByteMask = [] {
  ByteMasks t{};
  for (unsigned b = 0; b < 256; b++)
    for (unsigned k = 0; k < 8; k++)
      if (b & (1u << k)) t.of[b] |= 0xFFull << (8 * k);
  return t;
}();

// The colours a drawing ink leaves in a cache line's data on row y, pixel k
// in byte k: pixel k holds the colour at (x | 7) - k, and x | 7 is odd, so
// the even pixels take the colour at an odd x and the odd ones the colour
// at an even x (the two differ only when dithered).
template <class Ink>
inline uint64_t line_pattern(const Ink& ink, uint8_t y) {
  return ink.at(1, y) * 0x0001000100010001ull | ink.at(0, y) * 0x0100010001000100ull;
}

// Takes at once PLOT/LOOP pairs of a span: those whose every step leaves
// the owed clocks above `lim`, up to the last (whose LOOP ends the span),
// and with a drawing ink those that plot inside one 8-pixel line, up to the
// pixel that fills it. The plot cache goes as the pairs one by one move it:
// a line the primary cache does not hold moves the primary line to the
// secondary one before the first pixel (flushing the secondary line if
// pending), and the pixel that fills the primary line moves it on the same
// way. The state after them is the state the pairs one by one leave but
// for what the last LOOP's end leaves in the flags and FROM/TO (the caller
// sets that once, see Held::looped), and the owed clocks stay above `lim`.
// False when no such pair is next.
template <class Ink>
[[gnu::always_inline]] inline bool batch(Span& span, const Ink& ink, uint64_t pattern, int64_t lim, uint32_t h,
                                         uint64_t& n) {
  // The last pair's LOOP (R12 down to 0) ends the span.
  uint32_t j = span.r12 == 0 ? 0xFFFFu : uint32_t(span.r12);
  const int64_t room = span.owed - lim - 1;
  if (ink.transparent()) {
    if (room < int64_t(uint64_t(2u * h) * j)) j = uint32_t(uint64_t(room) / (2u * h));
    if (j == 0) return false;
  } else {
    const uint8_t x = uint8_t(span.r1);
    const uint8_t y = uint8_t(span.r2);
    const unsigned top = 7u - (x & 7u);
    SuperFxPixelCache* prim = &span.s->pixel_cache[0];
    SuperFxPixelCache* sec = &span.s->pixel_cache[1];
    const Screen& scr = *span.screen;
    const uint16_t line = uint16_t((y << 5) + (x >> 3));
    const bool miss = line != prim->offset;
    if (j > top + 1) j = top + 1;
    // The pixel that fills the line is the one after which every pixel of
    // it is pending: the pixels left of x must be already.
    const uint8_t need = uint8_t(~(miss ? 0u : prim->bitpend));
    const unsigned fill_at = need ? top - unsigned(std::countr_zero(need)) : 0u;
    bool fills = (need >> (top + 1)) == 0 && fill_at < j;
    if (fills) j = fill_at + 1;
    const auto flush_clocks = [&scr](uint8_t pend) __attribute__((always_inline)) -> uint32_t {
      return pend == 0 ? 0 : pend == 0xFF ? scr.line_clocks : 2 * scr.line_clocks;
    };
    const uint32_t first = miss ? flush_clocks(sec->bitpend) : 0;
    const uint32_t last = fills ? flush_clocks(miss ? prim->bitpend : sec->bitpend) : 0;
    if (room < int64_t(uint64_t(2u * h) * j + first + last)) {
      if (room < int64_t(first)) return false;
      const uint32_t by_clocks = uint32_t(uint64_t(room - first) / (2u * h));
      if (by_clocks < j) j = by_clocks;
      else j--;  // short only by the fill's flush
      fills = false;
      if (j == 0) return false;
    }
    if (miss) {
      if (sec->bitpend) span.owed -= write_line(sec, scr);
      *sec = *prim;
      prim->offset = line;
      prim->bitpend = 0;
    }
    const uint8_t bits = uint8_t((0xFFu >> (7u - top)) & (0xFFu << (top + 1u - j)));
    if constexpr (std::endian::native == std::endian::little) {
      const uint64_t bytes = kByteMask.of[bits];
      uint64_t d;
      std::memcpy(&d, prim->data, 8);
      d = (d & ~bytes) | (pattern & bytes);
      std::memcpy(prim->data, &d, 8);
    } else {
      for (unsigned k = 0; k < 8; k++)
        if (bits & (1u << k)) prim->data[k] = uint8_t(pattern >> (8 * k));
    }
    prim->bitpend |= bits;
    if (fills) {
      if (sec->bitpend) span.owed -= write_line(sec, scr);
      *sec = *prim;
      prim->bitpend = 0;
    }
  }
  // Past LOOP and the PLOT in its delay slot, as the pair's end leaves it.
  if (j == span.r12) span.pc = uint16_t(span.pc + 2);
  span.r1 = uint16_t(span.r1 + j);
  span.r12 = uint16_t(span.r12 - j);
  span.owed -= int64_t(2u * h * j);
  n += 2 * j;
  return true;
}

[[gnu::always_inline]] inline void Held::looped() {
  const uint16_t a = uint16_t(pc + 1);
  if (pipe != 0x4C || a != s->r[13].value) return;
  const uint16_t off = uint16_t(a - cbr);
  if (off >= 511 || !s->cache_valid[off >> 4] || !s->cache_valid[(off + 1) >> 4] ||
      s->cache[off] != 0x3C || s->cache[off + 1] != 0x4C)
    return;
  // The LOOP step ends where the run checks the clocks.
  pc = a;
  Span span(*this, a, &screen_now());
  const PlotInk ink = plot_ink(s);
  const int64_t lim = limit;
  const uint32_t h = hit;
  uint64_t n = 0;
  bool plotted = false;
  // A batch leaves the flags of its last LOOP to be set here, once: a PLOT
  // after it changes neither S, Z nor R12, and its end is LOOP's.
  bool batched = false;
  auto run = [&](const auto& with) __attribute__((always_inline)) {
    const uint64_t pattern = with.transparent() ? 0 : line_pattern(with, uint8_t(span.r2));
    while (span.owed > lim) {
      if (batch(span, with, pattern, lim, h, n)) {
        plotted = true;
        batched = true;
        if (span.pc != a) break;
        continue;
      }
      n++;
      span.owed -= h;
      plot_with(span, with);
      plotted = true;
      span.pc = uint16_t(a + 1);
      if (span.owed <= lim) {
        pipe = 0x3C;
        break;
      }
      n++;
      span.owed -= h;
      op_loop(span);
      batched = false;
      span.pc++;
      if (span.pc != a) break;
    }
    if (batched) {
      ending(span);
      set_sz(span, span.r12);
    }
  };
  if (ink.transparent()) run(ink);
  else if (ink.dithered()) run(DrawingInk<true>{ink});
  else run(DrawingInk<false>{ink});
  span.end(*this, plotted);
  steps += n;
  // The step's end in the run moves pc on.
  pc--;
}

// Runs a private copy until its GO clears; false when the guard is reached.
bool run_to_stop(SuperFx* c) {
  for (uint32_t i = 0; i < kMaxReplaySteps; i++) {
    if (!(c->sfr & kSfrGO)) return true;
    step_inline(c, hit_cost(c));
  }
  return !(c->sfr & kSfrGO);
}

// Every opcode, for a dispatch that makes each instruction for its opcode.
#define GSU_OPCODES(X) \
  X(0x00) X(0x01) X(0x02) X(0x03) X(0x04) X(0x05) X(0x06) X(0x07) X(0x08) X(0x09) X(0x0A) X(0x0B) X(0x0C) X(0x0D) X(0x0E) X(0x0F) \
  X(0x10) X(0x11) X(0x12) X(0x13) X(0x14) X(0x15) X(0x16) X(0x17) X(0x18) X(0x19) X(0x1A) X(0x1B) X(0x1C) X(0x1D) X(0x1E) X(0x1F) \
  X(0x20) X(0x21) X(0x22) X(0x23) X(0x24) X(0x25) X(0x26) X(0x27) X(0x28) X(0x29) X(0x2A) X(0x2B) X(0x2C) X(0x2D) X(0x2E) X(0x2F) \
  X(0x30) X(0x31) X(0x32) X(0x33) X(0x34) X(0x35) X(0x36) X(0x37) X(0x38) X(0x39) X(0x3A) X(0x3B) X(0x3C) X(0x3D) X(0x3E) X(0x3F) \
  X(0x40) X(0x41) X(0x42) X(0x43) X(0x44) X(0x45) X(0x46) X(0x47) X(0x48) X(0x49) X(0x4A) X(0x4B) X(0x4C) X(0x4D) X(0x4E) X(0x4F) \
  X(0x50) X(0x51) X(0x52) X(0x53) X(0x54) X(0x55) X(0x56) X(0x57) X(0x58) X(0x59) X(0x5A) X(0x5B) X(0x5C) X(0x5D) X(0x5E) X(0x5F) \
  X(0x60) X(0x61) X(0x62) X(0x63) X(0x64) X(0x65) X(0x66) X(0x67) X(0x68) X(0x69) X(0x6A) X(0x6B) X(0x6C) X(0x6D) X(0x6E) X(0x6F) \
  X(0x70) X(0x71) X(0x72) X(0x73) X(0x74) X(0x75) X(0x76) X(0x77) X(0x78) X(0x79) X(0x7A) X(0x7B) X(0x7C) X(0x7D) X(0x7E) X(0x7F) \
  X(0x80) X(0x81) X(0x82) X(0x83) X(0x84) X(0x85) X(0x86) X(0x87) X(0x88) X(0x89) X(0x8A) X(0x8B) X(0x8C) X(0x8D) X(0x8E) X(0x8F) \
  X(0x90) X(0x91) X(0x92) X(0x93) X(0x94) X(0x95) X(0x96) X(0x97) X(0x98) X(0x99) X(0x9A) X(0x9B) X(0x9C) X(0x9D) X(0x9E) X(0x9F) \
  X(0xA0) X(0xA1) X(0xA2) X(0xA3) X(0xA4) X(0xA5) X(0xA6) X(0xA7) X(0xA8) X(0xA9) X(0xAA) X(0xAB) X(0xAC) X(0xAD) X(0xAE) X(0xAF) \
  X(0xB0) X(0xB1) X(0xB2) X(0xB3) X(0xB4) X(0xB5) X(0xB6) X(0xB7) X(0xB8) X(0xB9) X(0xBA) X(0xBB) X(0xBC) X(0xBD) X(0xBE) X(0xBF) \
  X(0xC0) X(0xC1) X(0xC2) X(0xC3) X(0xC4) X(0xC5) X(0xC6) X(0xC7) X(0xC8) X(0xC9) X(0xCA) X(0xCB) X(0xCC) X(0xCD) X(0xCE) X(0xCF) \
  X(0xD0) X(0xD1) X(0xD2) X(0xD3) X(0xD4) X(0xD5) X(0xD6) X(0xD7) X(0xD8) X(0xD9) X(0xDA) X(0xDB) X(0xDC) X(0xDD) X(0xDE) X(0xDF) \
  X(0xE0) X(0xE1) X(0xE2) X(0xE3) X(0xE4) X(0xE5) X(0xE6) X(0xE7) X(0xE8) X(0xE9) X(0xEA) X(0xEB) X(0xEC) X(0xED) X(0xEE) X(0xEF) \
  X(0xF0) X(0xF1) X(0xF2) X(0xF3) X(0xF4) X(0xF5) X(0xF6) X(0xF7) X(0xF8) X(0xF9) X(0xFA) X(0xFB) X(0xFC) X(0xFD) X(0xFE) X(0xFF)

// GCC's partial redundancy elimination and code hoisting move loads and
// flag work of single cases to the top of the instruction dispatch, where
// every instruction of a run then pays for them (about 10 % more host
// instructions per GSU instruction on the polygon benchmark); cross-jumping
// and tail merging join the cases' ends again into one jump back. The
// helpers the running loop's instructions call are marked always_inline:
// one of them left out of line takes the loop's state by address and puts
// all of it in memory.
#if HALVEX_HOST_GCC_PRAGMAS
#pragma GCC push_options
#pragma GCC optimize("no-tree-pre", "no-code-hoisting", "no-crossjumping", "no-tree-tail-merge")
#endif
// Steps the running chip until STOP, until the owed clocks are spent or
// until the call's iteration limit; returns the steps taken. Every step
// spends at least one clock, so ending the steps when the owed clocks reach
// `floor` keeps within the limit without counting; a stretch ended early by
// the floor is followed by the next. Only STOP (opcode 0) clears GO.
uint32_t run_steps(SuperFx* s, uint32_t hit, uint32_t it) {
  const int64_t room = int64_t(kMaxSyncIterations - it);
  const int64_t floor = s->owed_clocks - 5 > room ? s->owed_clocks - room : 5;
  const uint64_t first = s->step_count;
  if (s->ws_replay_active && s->enhancement_mode == 1) [[unlikely]] {
    uint8_t op;
    do {
      op = s->pipe;
      step_inline(s, hit);
    } while (op != 0 && s->owed_clocks > floor);
    return uint32_t(s->step_count - first);
  }
  Screen screen = screen_of(s);
  Held c(s, hit, &screen);
  for (;;) {
    if (c.busy) [[unlikely]] {
      c.store();
      step_apart(s, hit);
      c.load();
    } else {
      c.limit = floor;
      do {
        // Each opcode's instruction made for that opcode: its register
        // numbers and prefix tests known where the opcode names them.
        switch (c.begin()) {
#define X(n)                    \
  case n:                       \
    instruction(c, uint8_t(n)); \
    break;
          GSU_OPCODES(X)
#undef X
        }
        c.pc++;
      } while (c.owed > c.limit);
      if (c.r14) {
        c.r14 = false;
        c.sfr |= kSfrR;
        s->rom_buffer_delay = mem_cost(s);
        c.busy = true;
      }
    }
    // Only STOP clears GO.
    if (!(c.sfr & kSfrGO) || c.owed <= floor) break;
  }
  c.store();
  s->step_count += c.steps;
  return uint32_t(s->step_count - first);
}

#if HALVEX_HOST_GCC_PRAGMAS
#pragma GCC pop_options
#endif

void serve_replay(SuperFx* s) {
  SuperFxReplay* rp = s->replay;
  rp->pending = 0;
  SuperFx* c = &rp->state;
  bool finished = true;
  if (c->sfr & kSfrGO) finished = run_to_stop(c);
  if (rp->on_finish) rp->on_finish(rp->user, finished ? rp : nullptr);
}

int render_widescreen_frame(SuperFx* s) {
  if (s->enhancement_mode != 1 || !s->ws_snapshot || !s->ws_snapshot_ram || !s->ws_color ||
      !s->ws_mask)
    return 0;
  SuperFx* c = static_cast<SuperFx*>(std::malloc(sizeof(SuperFx)));
  uint32_t rsz = s->ram_size;
  uint8_t* pram = static_cast<uint8_t*>(std::malloc(rsz ? rsz : 1));
  if (!c || !pram) {
    std::free(c);
    std::free(pram);
    return 0;
  }
  *c = *s->ws_snapshot;
  if (rsz) std::memcpy(pram, s->ws_snapshot_ram, rsz);
  c->ram = rsz ? pram : nullptr;
  c->ram_size = rsz;
  c->ram_mask = rsz ? rsz - 1 : 0;
  c->ws_color = s->ws_color;
  c->ws_mask = s->ws_mask;
  c->ws_front_color = c->ws_front_mask = nullptr;
  c->ws_snapshot = nullptr;
  c->ws_snapshot_ram = nullptr;
  c->replay = nullptr;
  c->enhancement_mode = 1;
  c->ws_width = s->ws_width;
  // The extra columns are those the width was checked against at the snapshot.
  c->ws_extra = s->ws_snapshot_extra;
  c->ws_height = s->ws_height > kSuperFxWsMaxHeight ? kSuperFxWsMaxHeight : s->ws_height;
  c->ws_word_a = s->ws_word_a;
  c->ws_word_b = s->ws_word_b;
  c->ws_snapshot_taken = c->ws_render_pending = 0;
  c->ws_replay_active = 1;

  uint32_t zc = c->ws_zero_count > 8 ? 8 : c->ws_zero_count;
  for (uint32_t i = 0; i < zc; i++) {
    uint32_t a = c->ws_zero_addr[i];
    if (a + 1 < rsz) pram[a] = pram[a + 1] = 0;
  }
  flush_pixel(c, &c->pixel_cache[1]);
  flush_pixel(c, &c->pixel_cache[0]);

  // Pre-fill with the bitmap as it stood, every write inside the frame.
  if (c->ws_height > 0) {
    unsigned bpp = bpp_of(c->scmr);
    for (uint32_t y = 0; y < c->ws_height; y++) {
      for (uint32_t j = 0; j <= c->ws_word_b; j++) {
        uint32_t col = j + c->ws_extra;
        if (col >= c->ws_width) break;
        size_t idx = size_t(y) * c->ws_width + col;
        if (idx >= kSuperFxWsFrameBytes) break;
        uint8_t x = uint8_t(j & 0xFF);
        uint32_t a = pixel_address(c->scbr, c->scmr, c->por, x, uint8_t(y));
        uint8_t v = 0;
        for (unsigned p = 0; p < bpp; p++) {
          uint32_t pa = plane_address(a, p);
          if (in_ram_banks(pa)) v |= uint8_t(((bus_read(c, pa) >> (7 - (x & 7))) & 1) << p);
        }
        s->ws_color[idx] = v;
      }
    }
  }

  auto put16 = [&](uint32_t a, uint16_t v) {
    if (a + 1 < rsz) {
      pram[a] = uint8_t(v);
      pram[a + 1] = uint8_t(v >> 8);
    }
  };
  put16(s->ws_word_a_addr, uint16_t(c->ws_word_a + c->ws_extra));
  put16(s->ws_word_b_addr, uint16_t(c->ws_word_b + 2 * c->ws_extra));

  bool ok = run_to_stop(c);
  s->ws_back_width = c->ws_width;
  s->ws_back_height = c->ws_height;
  std::free(pram);
  std::free(c);
  if (!ok) {
    std::fprintf(stderr, "[superfx] widescreen replay exceeded guard\n");
    return 0;
  }
  return 1;
}

void serve_widescreen(SuperFx* s) {
  s->ws_render_pending = 0;
  if (s->ws_color) std::memset(s->ws_color, 0, kSuperFxWsFrameBytes);
  if (s->ws_mask) std::memset(s->ws_mask, 0, kSuperFxWsFrameBytes);
  s->ws_back_ready = uint8_t(render_widescreen_frame(s));
}

void set_defaults(SuperFx* s) {
  s->rom_mask = s->rom_size ? s->rom_size - 1 : 0;
  s->ram_mask = s->ram_size ? s->ram_size - 1 : 0;
  s->vcr = 4;
  s->pipe = 1;
  s->pixel_cache[0].offset = 0xFFFF;
  s->pixel_cache[1].offset = 0xFFFF;
}

void free_ws_buffers(SuperFx* s) {
  std::free(s->ws_color);
  std::free(s->ws_mask);
  std::free(s->ws_front_color);
  std::free(s->ws_front_mask);
  std::free(s->ws_snapshot);
  std::free(s->ws_snapshot_ram);
  s->ws_color = s->ws_mask = s->ws_front_color = s->ws_front_mask = nullptr;
  s->ws_snapshot = nullptr;
  s->ws_snapshot_ram = nullptr;
}

// The chip's saved block: the registers (value, written), the control
// registers, the buffers under way, the code cache, the plot caches, the
// clock and the interrupt line.
template <class C, class S>
constexpr void state_layout(C& c, S& s) {
  for (auto& r : s.r) {
    c(r.value);
    c(r.written);
    c.gap(1);
  }
  c(s.sfr);
  c(s.pbr);
  c(s.rombr);
  c(s.rambr);
  c.gap(1);
  c(s.cbr);
  c(s.scbr);
  c(s.scmr);
  c(s.colr);
  c(s.por);
  c(s.bramr);
  c(s.vcr);
  c(s.cfgr);
  c(s.clsr);
  c(s.pipe);
  c.gap(1);
  c(s.ram_addr);
  c(s.sreg);
  c(s.dreg);
  c.gap(2);
  c(s.rom_buffer_delay);
  c(s.rom_buffer);
  c.gap(3);
  c(s.ram_buffer_delay);
  c(s.ram_buffer_addr);
  c(s.ram_buffer_data);
  c.each(s.cache);
  c.each(s.cache_valid);
  c.gap(1);
  for (auto& p : s.pixel_cache) {
    c(p.offset);
    c(p.bitpend);
    c.each(p.data);
    c.gap(1);
  }
  c(s.last_clock);
  c(s.owed_clocks);
  c(s.irq_line);
  c.gap(7);
}
static_assert(section_size([](auto& c) {
                SuperFx s{};
                state_layout(c, s);
              }) == kSuperFxStateBytes);

}  // namespace

// ================================================================= public

SuperFx* superfx_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size) {
  SuperFx* s = static_cast<SuperFx*>(std::calloc(1, sizeof(SuperFx)));
  if (!s) return nullptr;
  s->rom = rom;
  s->rom_size = rom ? rom_size : 0;
  s->ram = ram;
  s->ram_size = ram ? ram_size : 0;
  set_defaults(s);
  return s;
}

void superfx_destroy(SuperFx* s) {
  if (!s) return;
  free_ws_buffers(s);
  if (s->replay) {
    std::free(s->replay->ram_copy);
    std::free(s->replay);
  }
  std::free(s);
}

void superfx_reset(SuperFx* s) {
  if (!s) return;
  uint8_t* rom = s->rom;
  uint32_t rom_size = s->rom_size;
  uint8_t* ram = s->ram;
  uint32_t ram_size = s->ram_size;
  int32_t mode = s->enhancement_mode;
  uint8_t* b[4] = {s->ws_color, s->ws_mask, s->ws_front_color, s->ws_front_mask};
  SuperFx* snap = s->ws_snapshot;
  uint8_t* snap_ram = s->ws_snapshot_ram;
  uint16_t extra = s->ws_extra;
  SuperFxReplay* replay = s->replay;
  std::memset(static_cast<void*>(s), 0, sizeof(SuperFx));
  s->rom = rom;
  s->rom_size = rom_size;
  s->ram = ram;
  s->ram_size = ram_size;
  s->enhancement_mode = mode;
  s->ws_color = b[0];
  s->ws_mask = b[1];
  s->ws_front_color = b[2];
  s->ws_front_mask = b[3];
  s->ws_snapshot = snap;
  s->ws_snapshot_ram = snap_ram;
  s->ws_extra = extra;
  s->replay = replay;
  if (replay) replay->armed = replay->pending = 0;
  set_defaults(s);
}

void superfx_step(SuperFx* s) {
  if (s) step_inline(s, hit_cost(s));
}

[[gnu::noinline]] static void sync_loop(SuperFx* s);

void superfx_sync(SuperFx* s, uint64_t clock) {
  if (!s) return;
  if (clock < s->last_clock) {
    s->last_clock = clock;
    s->owed_clocks = 0;
    return;
  }
  s->owed_clocks += int64_t(clock - s->last_clock);
  s->last_clock = clock;
  if (s->owed_clocks <= 5) return;
  // Idle with no buffer operation, replay or render pending: the call's
  // 6-clock iterations only pay down the owed clocks (what the loop below
  // does in one go), taken before the loop's own set-up. However long the
  // chip stood idle: the console brings an idle chip up only at the CPU's
  // next access to it and at a snapshot, which may come many frames later,
  // and its sync must end the same however the time was cut up.
  if (superfx_idle(s)) [[likely]] {
    s->owed_clocks -= s->owed_clocks / 6 * 6;
    return;
  }
  sync_loop(s);
}

// The rest of superfx_sync: the chip running, or buffers or hooks pending.
static void sync_loop(SuperFx* s) {
  uint32_t it = 0;
  while (it < kMaxSyncIterations) {
    if (s->sfr & kSfrGO) {
      // Only STOP (which clears GO) can leave a replay or render pending, so
      // the steps of a running chip need no check in between.
      const uint32_t hit = hit_cost(s);
      it += run_steps(s, hit, it);
    } else if (!s->rom_buffer_delay && !s->ram_buffer_delay) {
      // Idle with nothing pending: the remaining 6-clock iterations only
      // pay down the owed clocks, so spend them at once.
      int64_t need = (s->owed_clocks - 5 + 5) / 6;
      int64_t room = int64_t(kMaxSyncIterations - it);
      if (need > room) need = room;
      if (need < 1) need = 1;
      s->owed_clocks -= need * 6;
      it += uint32_t(need);
    } else {
      step_clocks(s, 6);
      it++;
    }
    if (s->replay && s->replay->pending) [[unlikely]] serve_replay(s);
    if (s->ws_render_pending) [[unlikely]] serve_widescreen(s);
    if (s->owed_clocks <= 5) break;
  }
}

void superfx_saveload(SuperFx* s, SaveLoadInfo* info) {
  if (!s || !info || !info->func) return;
  saveload_section<kSuperFxStateBytes>(info, *s, [](auto& c, SuperFx& v) { state_layout(c, v); });
  s->rambr &= 1;
  s->cbr &= 0xFFF0;
  // Register indices must stay inside the register file.
  s->sreg &= 15;
  s->dreg &= 15;
}

uint8_t superfx_cpu_read_io(SuperFx* s, uint32_t addr) {
  if (!s) return 0;
  uint32_t n = addr & 0x3FF;
  if (n < 0x20) {
    uint16_t v = s->r[n >> 1].value;
    return (n & 1) ? uint8_t(v >> 8) : uint8_t(v);
  }
  if (n >= 0x100) return s->cache[(n - 0x100 + s->cbr) & 0x1FF];
  switch (n) {
    case 0x30: return uint8_t(s->sfr);
    case 0x31: {
      uint8_t v = uint8_t(s->sfr >> 8);
      s->sfr &= ~kSfrIRQ;
      s->irq_line = 0;
      return v;
    }
    case 0x34: return s->pbr;
    case 0x36: return s->rombr;
    case 0x3B: return s->vcr;
    case 0x3C: return s->rambr;
    case 0x3E: return uint8_t(s->cbr);
    case 0x3F: return uint8_t(s->cbr >> 8);
    default: return 0;
  }
}

void superfx_cpu_write_io(SuperFx* s, uint32_t addr, uint8_t data) {
  if (!s) return;
  uint32_t n = addr & 0x3FF;
  if (n < 0x20) {
    SuperFxReg& r = s->r[n >> 1];
    if (n & 1) r.value = uint16_t((r.value & 0x00FF) | (data << 8));
    else r.value = uint16_t((r.value & 0xFF00) | data);
    r.written = 1;
    if ((n >> 1) == 14) {
      s->sfr |= kSfrR;
      s->rom_buffer_delay = mem_cost(s);
    }
    if (n == 0x1F) {
      s->sfr |= kSfrGO;
      start_hooks(s);
    }
    return;
  }
  if (n >= 0x100) {
    uint32_t i = (n - 0x100 + s->cbr) & 0x1FF;
    s->cache[i] = data;
    if ((i & 15) == 15) s->cache_valid[i >> 4] = 1;
    return;
  }
  switch (n) {
    case 0x30: {
      bool was_go = s->sfr & kSfrGO;
      s->sfr = uint16_t((s->sfr & 0xFF00) | data);
      if (was_go && !(data & kSfrGO)) {
        invalidate_cache(s);
        s->cbr = 0;
      }
      break;
    }
    case 0x31: s->sfr = uint16_t((s->sfr & 0x00FF) | (data << 8)); break;
    case 0x33: s->bramr = data & 1; break;
    case 0x34:
      s->pbr = data & 0x7F;
      invalidate_cache(s);
      break;
    case 0x37: s->cfgr = data & 0xA0; break;
    case 0x38: s->scbr = data; break;
    case 0x39: s->clsr = data & 1; break;
    case 0x3A: s->scmr = data & 0x3F; break;
    default: break;
  }
}

uint8_t superfx_cpu_read_ram(SuperFx* s, uint32_t offset, uint8_t open_bus) {
  if (!s || !has_ram(s)) return open_bus;
  if (superfx_owns_ram(s)) return open_bus;
  return s->ram[offset & s->ram_mask];
}

void superfx_cpu_write_ram(SuperFx* s, uint32_t offset, uint8_t data) {
  if (!s || !has_ram(s)) return;
  s->ram[offset & s->ram_mask] = data;
}

uint8_t superfx_cpu_read_rom(SuperFx* s, uint32_t offset, uint8_t open_bus) {
  static const uint8_t kPattern[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
  if (!s) return open_bus;
  if (superfx_owns_rom(s)) return kPattern[offset & 15];
  if (!s->rom || !s->rom_size) return open_bus;
  return s->rom[offset & s->rom_mask];
}

// ------------------------------------------------------ enhancement modes

void superfx_set_enhancement_mode(SuperFx* s, int mode) {
  if (!s) return;
  if (mode != 1 && mode != 2) mode = 0;
  if (mode == s->enhancement_mode) return;
  s->enhancement_mode = mode;
  if (s->replay) s->replay->armed = s->replay->pending = 0;
  s->ws_zero_count = 0;
  s->ws_width = 0;
  s->ws_extra = 0;
  s->ws_height = 0;
  s->ws_snapshot_taken = 0;
  s->ws_render_pending = 0;
  s->ws_replay_active = 0;
  s->ws_front_valid = 0;
  s->ws_back_ready = 0;
}

int superfx_get_enhancement_mode(const SuperFx* s) { return s ? s->enhancement_mode : 0; }

void superfx_set_widescreen(SuperFx* s, int extra, uint8_t trigger_pbr, uint16_t trigger_pc,
                            uint16_t word_a_addr, uint16_t word_b_addr, int height) {
  if (!s) return;
  if (s->enhancement_mode != 1) {
    s->ws_extra = 0;
    return;
  }
  if (height < 0) height = 0;
  if (height > kSuperFxWsMaxHeight) height = kSuperFxWsMaxHeight;
  if (extra < 0) extra = 0;
  if (extra > kWsMaxExtra) extra = kWsMaxExtra;
  s->ws_trigger_pbr = trigger_pbr;
  s->ws_trigger_pc = trigger_pc;
  s->ws_word_a_addr = word_a_addr;
  s->ws_word_b_addr = word_b_addr;
  s->ws_height = uint8_t(height);
  if (extra == 0) {
    s->ws_snapshot_taken = 0;
    s->ws_render_pending = 0;
    s->ws_replay_active = 0;
    s->ws_front_valid = 0;
    s->ws_back_ready = 0;
    s->ws_extra = 0;
    return;
  }
  if (extra != s->ws_extra) {
    s->ws_front_valid = 0;
    s->ws_back_ready = 0;
  }
  s->ws_extra = uint16_t(extra);
  if (!s->ws_color || !s->ws_mask || !s->ws_front_color || !s->ws_front_mask || !s->ws_snapshot ||
      !s->ws_snapshot_ram) {
    free_ws_buffers(s);
    s->ws_color = static_cast<uint8_t*>(std::calloc(1, kSuperFxWsFrameBytes));
    s->ws_mask = static_cast<uint8_t*>(std::calloc(1, kSuperFxWsFrameBytes));
    s->ws_front_color = static_cast<uint8_t*>(std::calloc(1, kSuperFxWsFrameBytes));
    s->ws_front_mask = static_cast<uint8_t*>(std::calloc(1, kSuperFxWsFrameBytes));
    s->ws_snapshot = static_cast<SuperFx*>(std::calloc(1, sizeof(SuperFx)));
    s->ws_snapshot_ram = static_cast<uint8_t*>(std::calloc(1, s->ram_size ? s->ram_size : 1));
    if (!s->ws_color || !s->ws_mask || !s->ws_front_color || !s->ws_front_mask ||
        !s->ws_snapshot || !s->ws_snapshot_ram) {
      free_ws_buffers(s);
      s->ws_extra = 0;
    }
  }
}

void superfx_set_widescreen_replay_zero_words(SuperFx* s, const uint16_t* addresses, int count) {
  if (!s) return;
  if (s->enhancement_mode != 1 || !addresses || count <= 0) {
    s->ws_zero_count = 0;
    return;
  }
  int n = count > 8 ? 8 : count;
  s->ws_zero_count = uint8_t(n);
  for (int i = 0; i < n; i++) s->ws_zero_addr[i] = addresses[i];
}

void superfx_latch_widescreen_frame(SuperFx* s) {
  if (!s || s->enhancement_mode != 1 || !s->ws_back_ready) return;
  uint8_t* c = s->ws_color;
  uint8_t* m = s->ws_mask;
  s->ws_color = s->ws_front_color;
  s->ws_mask = s->ws_front_mask;
  s->ws_front_color = c;
  s->ws_front_mask = m;
  s->ws_front_width = s->ws_back_width;
  s->ws_front_height = s->ws_back_height;
  s->ws_front_valid = 1;
  s->ws_back_ready = 0;
}

int superfx_get_widescreen_frame(SuperFx* s, const uint8_t** color, const uint8_t** mask,
                                 int* width, int* height) {
  if (!s || s->enhancement_mode != 1 || !s->ws_front_valid || !s->ws_front_color ||
      !s->ws_front_mask)
    return 0;
  if (color) *color = s->ws_front_color;
  if (mask) *mask = s->ws_front_mask;
  if (width) *width = s->ws_front_width;
  if (height) *height = s->ws_front_height;
  return 1;
}

int superfx_set_presentation_replay(SuperFx* s, uint8_t trigger_pbr, uint16_t trigger_pc,
                                    SuperFxReplayStartFn on_start, SuperFxReplayFinishFn on_finish,
                                    void* user) {
  if (!s || s->enhancement_mode != 2) return 0;
  if (!s->replay) {
    SuperFxReplay* rp = static_cast<SuperFxReplay*>(std::calloc(1, sizeof(SuperFxReplay)));
    if (!rp) return 0;
    rp->ram_copy = static_cast<uint8_t*>(std::calloc(1, s->ram_size ? s->ram_size : 1));
    if (!rp->ram_copy) {
      std::free(rp);
      return 0;
    }
    s->replay = rp;
  }
  SuperFxReplay* rp = s->replay;
  if (rp->trigger_pbr != trigger_pbr || rp->trigger_pc != trigger_pc || rp->on_start != on_start ||
      rp->on_finish != on_finish || rp->user != user) {
    rp->armed = rp->pending = 0;
  }
  rp->trigger_pbr = trigger_pbr;
  rp->trigger_pc = trigger_pc;
  rp->on_start = on_start;
  rp->on_finish = on_finish;
  rp->user = user;
  return 1;
}

bool superfx_replay_snapshot(SuperFx* s, uint8_t* ram, SuperFx* out) {
  if (!s || s->enhancement_mode != 2 || !ram || ram == s->ram || !out || out == s) return false;
  *out = *s;
  out->ram = ram;
  out->replay = nullptr;
  out->enhancement_mode = 0;
  out->ws_snapshot_taken = out->ws_render_pending = out->ws_replay_active = 0;
  // The copy owns none of the live chip's buffers.
  out->ws_color = out->ws_mask = out->ws_front_color = out->ws_front_mask = nullptr;
  out->ws_snapshot = nullptr;
  out->ws_snapshot_ram = nullptr;
  return run_to_stop(out);
}
