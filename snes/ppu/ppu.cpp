// PPU registers, memory ports, counter latch and snapshot block.
#include "snes/ppu/ppu.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/saveload.h"
#include "snes/snes.h"
#include "snes/ppu/ppu_port.h"
#include "snes/ppu/ws_shadow.h"

// The console record may be absent (tests of the PPU alone).
#pragma weak g_snes

// Weak so that the console's own definition takes precedence.
[[gnu::weak]] Ppu* g_ppu = nullptr;

uint64_t g_ppu_vram_writes = 0;

namespace {

constexpr size_t kRegBlock = 64;
constexpr size_t kMemBlock = 512 + 512 + 32 + 65536;
constexpr uint32_t kBlockSize = kRegBlock + kMemBlock;  // 66,656

// The snapshot block's header: "PPU0" and the size of what follows.
struct BlockHeader {
  char magic[4] = {'P', 'P', 'U', '0'};
  uint32_t size = kBlockSize;
};
template <class C, class H>
constexpr void header_layout(C& c, H& h) {
  c.bytes(h.magic, sizeof h.magic);
  c(h.size);
}
constexpr size_t kBlockHeader = section_size([](auto& c) {
  BlockHeader h;
  header_layout(c, h);
});

// The snapshot block's register part, for both directions.
template <class C, class P>
constexpr void registers_layout(C& c, P& p) {
  c(p.inidisp);
  c(p.obsel);
  c(p.oamaddl);
  c(p.oamaddh);
  c(p.bgmode);
  c(p.mosaic);
  c.each(p.bgsc);
  c(p.bg12nba);
  c(p.bg34nba);
  c(p.m7sel);
  c(p.setini);
  c.each(p.hScroll);
  c.each(p.vScroll);
  c.each(p.m7matrix);
  c(p.m7x);
  c(p.m7y);
  c(p.m7hofs);
  c(p.m7vofs);
  c(p.fixedColor);
  c(p.w12sel);
  c(p.w34sel);
  c(p.wobjsel);
  c(p.unused51);
  c.each(p.wh);
  c(p.wbglog);
  c(p.wobjlog);
  c(p.tm);
  c(p.ts);
  c(p.tmw);
  c(p.tsw);
  c(p.cgadsub);
  c(p.cgwsel);
}

// The memories after the registers.
template <class C, class P>
constexpr void memories_layout(C& c, P& p) {
  c.each(p.cgram);
  c.each(p.oam);
  c.each(p.highOam);
  c.each(p.vram);
}

template <class C, class P>
constexpr void block_layout(C& c, P& p) {
  registers_layout(c, p);
  memories_layout(c, p);
}

static_assert(section_size([](auto& c) {
                Ppu p{};
                registers_layout(c, p);
              }) == kRegBlock);
static_assert(section_size([](auto& c) {
                Ppu p{};
                block_layout(c, p);
              }) == kBlockSize);

// The PPU's part of the rollback residue: the OAM port's latches and the
// sprite history of the widescreen edge rules.
template <class C, class P>
constexpr void residue_layout(C& c, P& p) {
  c(p.oamAddr);
  c.flag(p.oamInHigh);
  c.flag(p.oamSecondWrite);
  c(p.oamBuffer);
  c(p.spriteHistoryLine);
  c.each(p.spritePrevX);
  c.gap(2);
  c.each(p.spritePrevWord);
  c.each(p.spriteHistoryValid);
  c.each(p.spriteStability);
}
static_assert(section_size([](auto& c) {
                Ppu p{};
                residue_layout(c, p);
              }) == kPpuResidueSize);

void (*s_beam_source)(uint16_t*, uint16_t*) = nullptr;

void set_defaults(Ppu* p) {
  ppu_vram_written();  // VRAM cleared
  p->vramStep = 1;
  p->spriteHistoryLine = -1;
  p->brightnessBuiltFor = 0xFF;
  p->mosaicTableSize = 0xFF;
}

}  // namespace

void ppu_setBeamSource(void (*source)(uint16_t*, uint16_t*)) { s_beam_source = source; }
PpuBeamSource ppu_beamSource() { return s_beam_source; }

Ppu* ppu_init() {
  Ppu* p = static_cast<Ppu*>(std::calloc(1, sizeof(Ppu)));
  if (!p) return nullptr;
  set_defaults(p);
  return p;
}

void ppu_free(Ppu* p) { std::free(p); }

void ppu_reset(Ppu* p) {
  if (!p) return;
  uint8_t* pixels = p->pixels;
  size_t pitch = p->pitch;
  uint32_t flags = p->renderFlags;
  uint32_t* hd = p->m7HdPixels;
  size_t hdPitch = p->m7HdPitch;
  int hdW = p->m7HdWidth, hdH = p->m7HdHeight, hdS = p->m7HdScale;
  size_t ovPitch[5];
  uint32_t* ovPixels[5];
  size_t ovSize[5];
  std::memcpy(ovSize, p->overlaySize, sizeof ovSize);
  std::memcpy(ovPitch, p->overlayPitch, sizeof ovPitch);
  std::memcpy(ovPixels, p->overlayPixels, sizeof ovPixels);
  std::memset(p, 0, sizeof(Ppu));
  p->pixels = pixels;
  p->pitch = pitch;
  p->renderFlags = flags;
  p->m7HdPixels = hd;
  p->m7HdPitch = hdPitch;
  p->m7HdWidth = hdW;
  p->m7HdHeight = hdH;
  p->m7HdScale = hdS;
  std::memcpy(p->overlayPitch, ovPitch, sizeof ovPitch);
  std::memcpy(p->overlayPixels, ovPixels, sizeof ovPixels);
  std::memcpy(p->overlaySize, ovSize, sizeof ovSize);
  set_defaults(p);
}

uint16_t ppu_translateVramAddr(const Ppu* p) {
  uint16_t a = p->vramAddr;
  switch (p->vramRemap) {
    case 1: a = (a & 0xFF00) | ((a << 3) & 0xF8) | ((a >> 5) & 7); break;
    case 2: a = (a & 0xFE00) | ((a << 3) & 0x1F8) | ((a >> 6) & 7); break;
    case 3: a = (a & 0xFC00) | ((a << 3) & 0x3F8) | ((a >> 7) & 7); break;
    default: break;
  }
  return a & 0x7FFF;
}

bool ppu_vram_writable(const Ppu* p) { return ppu_vram_writable_inline(p); }

void ppu_latchHV(Ppu* p, uint16_t hClock, uint16_t vLine) {
  p->hCount = hClock / 4;
  p->vCount = vLine;
  p->hCountHigh = 0;
  p->vCountHigh = 0;
  p->countersLatched = 1;
}

static void oam_step(Ppu* p) {
  // After the second byte of a pair the word-pair index moves on; a wrap to
  // 0 switches between the low table and the high table.
  p->oamAddr++;
  if (p->oamAddr == 0) p->oamInHigh = !p->oamInHigh;
}

namespace {
// How far after the beam's position the port writes now made fall, in
// master clocks (a general DMA's bytes; 0 otherwise).
uint32_t s_write_lead = 0;

// The line and the picture column shown at the dot `lead` clocks after the
// beam's (column x at dot x + 22), and whether the line is still to be
// drawn (before its render point); false off the visible lines and from
// the HDMA point on (the horizontal blank).
bool beam_column(uint32_t lead, int* line, int* x, bool* ahead) {
  if (!s_beam_source) return false;
  uint16_t hPos = 0, vPos = 0;
  s_beam_source(&hPos, &vPos);
  uint32_t h = hPos + lead, v = vPos;
  if (h >= kClocksPerLine) {
    v = (v + h / kClocksPerLine) % kLinesPerFrame;
    h %= kClocksPerLine;
  }
  if (v < 1 || v > kVisibleLines || h >= kHdmaPointH) return false;
  *line = int(v);
  *x = int(h / 4) - kPpuFirstPixelDot;
  *ahead = h < kLineRenderH;
  return true;
}

// A new span of `line` from column x on, placed among the line's spans by
// its column (after any at the same column), showing INIDISP as the span
// before it does; null when the line has all it can hold (the change then
// shows on the whole line).
PpuLineSpan* open_span(Ppu* p, int line, int x) {
  if (p->spanLine != line) {
    p->spanLine = int16_t(line);
    p->spanCount = 1;
    p->span[0] = {int16_t(-kPpuLineOrigin), -1, 0, 0, p->inidisp};
  }
  if (p->spanCount == 8) return nullptr;
  int at = p->spanCount;
  while (p->span[at - 1].x > x) at--;
  for (int k = p->spanCount; k > at; k--) p->span[k] = p->span[k - 1];
  p->spanCount++;
  PpuLineSpan* s = &p->span[at];
  *s = {int16_t(x), -1, 0, 0, p->span[at - 1].inidisp};
  return s;
}

// An INIDISP write (by the CPU or a general DMA, whose byte falls `lead`
// clocks after the beam): its brightness and forced blank reach the
// picture kPpuInidispDelay clocks after the beam the write finds, and the
// columns from the one shown there on take the new value: on this line
// while it is still to be drawn (a point past its last column leaves the
// whole line as it was), or, from late in a line, on the next. (From the
// render point on, a point on the same line lies past the columns drawn,
// and the next line takes the value whole.)
void note_inidisp(Ppu* p, uint8_t v, uint32_t lead) {
  if (v == p->inidisp || !s_beam_source) return;
  uint16_t hPos = 0, vPos = 0;
  s_beam_source(&hPos, &vPos);
  uint32_t h = hPos + lead, beam_line = vPos;
  if (h >= kClocksPerLine) {
    beam_line = (beam_line + h / kClocksPerLine) % kLinesPerFrame;
    h %= kClocksPerLine;
  }
  int line = int(beam_line), at = int(h) + kPpuInidispDelay;
  if (at >= int(kClocksPerLine)) {
    at -= int(kClocksPerLine);
    line++;
  } else if (h >= kLineRenderH) {
    return;
  }
  const int x = at / 4 - kPpuFirstPixelDot;
  if (line < 1 || line > kPpuVisibleLines || x <= 0) return;
  if (PpuLineSpan* s = open_span(p, line, x)) {
    // (The spans after it lie further along: each is a CGRAM change
    // written since, which shows this brightness from its column on.)
    for (PpuLineSpan* t = s; t < p->span + p->spanCount; t++) t->inidisp = v;
  }
}

// CGDATA's second byte while the picture is shown (out of forced blank, on
// a visible line's columns before its horizontal blank): the PPU drives
// CGRAM's address then, and the word lands where it reads, the colour of
// the column at the byte's own dot; CGADD steps as ever. True when it did;
// false leaves the write to CGADD.
bool cgram_write_shown(Ppu* p, uint8_t v, uint32_t lead) {
  int line = 0, x = 0;
  bool ahead = false;
  if (!p->cgramSecondWrite || (p->inidisp & 0x80) || !beam_column(lead, &line, &x, &ahead) || x < 0 || x > 255)
    return false;
  const int at = ppu_main_cgram_index(p, x, line);
  if (at < 0) return false;
  const uint16_t word = uint16_t(v << 8 | p->cgramBuffer);
  if (ahead && x > 0) {
    if (PpuLineSpan* s = open_span(p, line, x)) *s = {s->x, int16_t(at), p->cgram[at], word, s->inidisp};
  }
  p->cgram[at] = word;
  p->cgramAddr++;
  p->cgramSecondWrite = 0;
  return true;
}
}  // namespace

void ppu_set_write_lead(uint32_t clocks) { s_write_lead = clocks; }

void ppu_cgram_port_write(Ppu* p, uint8_t v, uint32_t lead) {
  if (!cgram_write_shown(p, v, lead)) ppu_cgram_data_write(p, v);
}

void ppu_write(Ppu* p, uint8_t low, uint8_t v) {
  if (low == 0x00) note_inidisp(p, v, s_write_lead);
  if (low == 0x22)
    ppu_cgram_port_write(p, v, s_write_lead);
  else
    ppu_write_port(p, low, v);
}

uint8_t ppu_read(Ppu* p, uint8_t low) {
  switch (low) {
    case 0x34: case 0x35: case 0x36: {
      int32_t product = int32_t(p->m7matrix[0]) * int8_t(uint16_t(p->m7matrix[1]) >> 8);
      return uint8_t(uint32_t(product) >> (8 * (low - 0x34)));
    }
    case 0x37: {
      uint16_t h = 0, v = 0;
      if (s_beam_source) {
        s_beam_source(&h, &v);
      } else if (&g_snes != nullptr && g_snes) {
        h = g_snes->hPos;
        v = g_snes->vPos;
      }
      ppu_latchHV(p, h, v);
      return 0;
    }
    case 0x38: {
      uint8_t r;
      if (p->oamInHigh) {
        r = p->highOam[((2 * p->oamAddr) & 30) | p->oamSecondWrite];
        if (p->oamSecondWrite) oam_step(p);
      } else if (!p->oamSecondWrite) {
        r = uint8_t(p->oam[p->oamAddr]);
      } else {
        r = uint8_t(p->oam[p->oamAddr] >> 8);
        oam_step(p);
      }
      p->oamSecondWrite ^= 1;
      return r;
    }
    case 0x39: case 0x3A: {
      uint8_t r = low == 0x39 ? uint8_t(p->vramReadBuffer) : uint8_t(p->vramReadBuffer >> 8);
      if ((low == 0x3A) == (p->vramIncOnHigh != 0)) {
        ppu_vram_prefetch(p);
        p->vramAddr = uint16_t(p->vramAddr + p->vramStep);
      }
      return r;
    }
    case 0x3B: {
      uint8_t r;
      if (!p->cgramSecondWrite) {
        r = uint8_t(p->cgram[p->cgramAddr]);
      } else {
        r = uint8_t((p->cgram[p->cgramAddr] >> 8) & 0x7F);
        p->cgramAddr++;
      }
      p->cgramSecondWrite ^= 1;
      return r;
    }
    case 0x3C: {
      uint8_t r = p->hCountHigh ? uint8_t((p->hCount >> 8) & 1) : uint8_t(p->hCount);
      p->hCountHigh ^= 1;
      return r;
    }
    case 0x3D: {
      uint8_t r = p->vCountHigh ? uint8_t((p->vCount >> 8) & 1) : uint8_t(p->vCount);
      p->vCountHigh ^= 1;
      return r;
    }
    case 0x3E: return uint8_t(p->timeOver << 7 | p->rangeOver << 6 | 1);
    case 0x3F: {
      uint8_t r = uint8_t(p->oddFrame << 7 | p->countersLatched << 6 | 3);
      p->countersLatched = 0;
      p->hCountHigh = 0;
      p->vCountHigh = 0;
      return r;
    }
    default: return 0;
  }
}

void ppu_checkOverscan(Ppu* p) { p->overscan = (p->setini >> 2) & 1; }

void ppu_handleVblank(Ppu* p) {
  if (!(p->inidisp & 0x80)) {
    p->oamAddr = p->oamaddl;
    p->oamInHigh = p->oamaddh & 1;
    p->oamSecondWrite = 0;
  }
  p->interlace = p->setini & 1;
}

namespace {

// Hands a layout's fields to a snapshot visitor that writes, in order.
struct VisitorStore {
  [[maybe_unused]] static constexpr bool kLoads = false;
  SaveLoadInfo* sli;
  template <class T>
  void operator()(size_t, const T& v) const {
    uint8_t b[sizeof(T)];
    store_le(b, v);
    sli->func(sli, b, sizeof b);
  }
  void bytes(size_t, const void* src, size_t n) const { sli->func(sli, const_cast<void*>(src), n); }
};

}  // namespace

bool ppu_block_starts_at(SaveLoadInfo* sli, size_t offset) {
  uint8_t header[kBlockHeader];
  if (!sli->peek || !sli->peek(sli, offset, header, sizeof header)) return false;
  const BlockHeader ours;
  BlockHeader h;
  ByteCursor<ByteLoad> c{{header}};
  header_layout(c, h);
  return std::memcmp(h.magic, ours.magic, sizeof h.magic) == 0 && h.size == ours.size;
}

bool ppu_saveload(Ppu* p, SaveLoadInfo* sli) {
  const bool loading = sli->peek != nullptr;
  if (!loading) {
    ByteCursor<VisitorStore> c{{sli}};
    BlockHeader h;
    header_layout(c, h);
    block_layout(c, *p);
    return true;
  }
  // Check the header before consuming anything; a block that is not ours
  // fails the load and leaves the record as it was.
  if (!ppu_block_starts_at(sli, 0)) return false;
  // The whole block must be present before anything is taken from it.
  std::vector<uint8_t> body(kBlockHeader + kBlockSize);
  if (!sli->peek(sli, 0, body.data(), body.size())) return false;
  sli->func(sli, body.data(), body.size());
  ByteCursor<ByteLoad> c{{body.data()}, kBlockHeader};
  block_layout(c, *p);
  ppu_vram_written();
  // Values that the renderer uses as indices or shifts stay in range.
  for (int i = 0; i < 4; i++) {
    p->hScroll[i] &= 0x3FF;
    p->vScroll[i] &= 0x3FF;
  }
  p->m7x &= 0x1FFF;
  p->m7y &= 0x1FFF;
  p->m7hofs &= 0x1FFF;
  p->m7vofs &= 0x1FFF;
  p->fixedColor &= 0x7FFF;
  p->vramAddr &= 0x7FFF;
  p->oamInHigh = p->oamInHigh ? 1 : 0;
  p->oamSecondWrite = p->oamSecondWrite ? 1 : 0;
  p->cgramSecondWrite = p->cgramSecondWrite ? 1 : 0;
  p->vramIncOnHigh = p->vramIncOnHigh ? 1 : 0;
  p->vramRemap &= 3;
  p->brightnessBuiltFor = 0xFF;
  p->mosaicTableSize = 0xFF;
  return true;
}

void ppu_rb_residue_get(const Ppu* p, uint8_t* r) {
  if (!p || !r) return;
  std::memset(r, 0, kPpuResidueSize);
  ByteCursor<ByteStore> c{{r}};
  residue_layout(c, *p);
}

void ppu_rb_residue_set(Ppu* p, const uint8_t* r) {
  if (!p || !r) return;
  ByteCursor<ByteLoad> c{{r}};
  residue_layout(c, *p);
}
