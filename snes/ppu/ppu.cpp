// PPU registers, memory ports, counter latch and snapshot block.
#include "snes/ppu/ppu.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/saveload.h"
#include "snes/snes.h"
#include "snes/ppu/ppu_port.h"
#include "snes/ppu/ws_shadow.h"

static_assert(offsetof(Ppu, hScroll) == 14, "register block layout");
static_assert(offsetof(Ppu, vScroll) == 22, "register block layout");
static_assert(offsetof(Ppu, m7matrix) == 30, "register block layout");
static_assert(offsetof(Ppu, m7x) == 38, "register block layout");
static_assert(offsetof(Ppu, m7hofs) == 42, "register block layout");
static_assert(offsetof(Ppu, fixedColor) == 46, "register block layout");
static_assert(offsetof(Ppu, w12sel) == 48, "register block layout");
static_assert(offsetof(Ppu, wh) == 52, "register block layout");
static_assert(offsetof(Ppu, cgwsel) == 63, "register block layout");
static_assert(offsetof(Ppu, vramAddr) == 64, "register block is 64 bytes");
static_assert(offsetof(Ppu, oam) == offsetof(Ppu, cgram) + 512, "memory order");
static_assert(offsetof(Ppu, highOam) == offsetof(Ppu, oam) + 512, "memory order");
static_assert(offsetof(Ppu, vram) == offsetof(Ppu, highOam) + 32, "memory order");

// The console record may be absent (tests of the PPU alone).
#pragma weak g_snes

// Weak so that the console's own definition takes precedence.
[[gnu::weak]] Ppu* g_ppu = nullptr;

namespace {

constexpr size_t kRegBlock = 64;
constexpr size_t kMemBlock = 512 + 512 + 32 + 65536;
constexpr uint32_t kBlockSize = kRegBlock + kMemBlock;  // 66,656

void (*s_beam_source)(uint16_t*, uint16_t*) = nullptr;

void set_defaults(Ppu* p) {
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

bool ppu_vram_writable(const Ppu* p) {
  return (p->inidisp & 0x80) || &g_snes == nullptr || !g_snes || g_snes->ppu != p || g_snes->vPos > 224;
}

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

void ppu_write(Ppu* p, uint8_t low, uint8_t v) { ppu_write_port(p, low, v); }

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

bool ppu_saveload(Ppu* p, SaveLoadInfo* sli) {
  const bool loading = sli->peek != nullptr;
  if (!loading) {
    uint8_t header[8] = {'P', 'P', 'U', '0'};
    std::memcpy(header + 4, &kBlockSize, 4);
    sli->func(sli, header, 8);
    sli->func(sli, p, kRegBlock);
    sli->func(sli, p->cgram, kMemBlock);
    return true;
  }
  // Check the header before consuming anything; a block that is not ours
  // fails the load and leaves the record as it was.
  uint8_t header[8];
  if (!sli->peek(sli, 0, header, 8)) return false;
  uint32_t size;
  std::memcpy(&size, header + 4, 4);
  if (std::memcmp(header, "PPU0", 4) != 0 || size != kBlockSize) return false;
  // The whole block must be present before anything is taken from it.
  std::vector<uint8_t> body(kBlockSize + 8);
  if (!sli->peek(sli, 0, body.data(), body.size())) return false;
  sli->func(sli, body.data(), body.size());
  const uint8_t* b = body.data() + 8;
  std::memcpy(p, b, kRegBlock);
  std::memcpy(p->cgram, b + kRegBlock, kMemBlock);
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
  r[0] = p->oamAddr;
  r[1] = p->oamInHigh;
  r[2] = p->oamSecondWrite;
  r[3] = p->oamBuffer;
  std::memcpy(r + 4, &p->spriteHistoryLine, 2);
  std::memcpy(r + 6, p->spritePrevX, 256);
  std::memcpy(r + 264, p->spritePrevWord, 512);
  std::memcpy(r + 776, p->spriteHistoryValid, 16);
  std::memcpy(r + 792, p->spriteStability, 128);
}

void ppu_rb_residue_set(Ppu* p, const uint8_t* r) {
  if (!p || !r) return;
  p->oamAddr = r[0];
  p->oamInHigh = r[1] ? 1 : 0;
  p->oamSecondWrite = r[2] ? 1 : 0;
  p->oamBuffer = r[3];
  std::memcpy(&p->spriteHistoryLine, r + 4, 2);
  std::memcpy(p->spritePrevX, r + 6, 256);
  std::memcpy(p->spritePrevWord, r + 264, 512);
  std::memcpy(p->spriteHistoryValid, r + 776, 16);
  std::memcpy(p->spriteStability, r + 792, 128);
}
