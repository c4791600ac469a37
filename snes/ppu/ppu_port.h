// The picture processor's register writes ($2100-$2133 by their low byte),
// each register's rule once. ppu_write is this switch out of line; callers
// that know the register when they are compiled (HDMA's line writers) take
// it inline, where the switch folds to the one register's rule.
#pragma once
#include <cstdint>

#include "snes/ppu/ppu.h"
#include "snes/ppu/ws_shadow.h"
#include "snes/snes.h"

// The console record may be absent (tests of the PPU alone).
#pragma weak g_snes

// ppu_vram_writable's rule, inline for the port and the DMA's block moves.
inline bool ppu_vram_writable_inline(const Ppu* p) {
  return (p->inidisp & 0x80) || &g_snes == nullptr || !g_snes || g_snes->ppu != p || g_snes->vPos > kVisibleLines;
}

// The VRAM read buffer's refill from the (remapped) address.
inline void ppu_vram_prefetch(Ppu* p) { p->vramReadBuffer = p->vram[ppu_translateVramAddr(p)]; }

[[gnu::always_inline]] inline void ppu_write_port(Ppu* p, uint8_t low, uint8_t v) {
  switch (low) {
    case 0x00: p->inidisp = v; break;
    case 0x01: p->obsel = v; break;
    case 0x02:
      p->oamaddl = v;
      p->oamAddr = v;
      p->oamInHigh = p->oamaddh & 1;
      p->oamSecondWrite = 0;
      break;
    case 0x03:
      p->oamaddh = v;
      p->oamInHigh = v & 1;
      p->oamSecondWrite = 0;
      p->oamAddr = p->oamaddl;
      break;
    case 0x04: ppu_oam_data_write(p, v); break;
    case 0x05: p->bgmode = v; break;
    case 0x06:
      p->mosaic = v;
      p->mosaicStartLine = 0;
      break;
    case 0x07: case 0x08: case 0x09: case 0x0A: p->bgsc[low - 7] = v; break;
    case 0x0B: p->bg12nba = v; break;
    case 0x0C: p->bg34nba = v; break;
    case 0x0D: case 0x0F: case 0x11: case 0x13: {
      if (low == 0x0D) {
        p->m7hofs = int16_t((v << 8 | p->m7Prev) & 0x1FFF);
        p->m7Prev = v;
      }
      int n = (low - 0x0D) >> 1;
      p->hScroll[n] = uint16_t(((v << 8) | (p->scrollPrev & 0xF8) | (p->hScrollPrev & 7)) & 0x3FF);
      p->scrollPrev = v;
      p->hScrollPrev = v;
      break;
    }
    case 0x0E: case 0x10: case 0x12: case 0x14: {
      if (low == 0x0E) {
        p->m7vofs = int16_t((v << 8 | p->m7Prev) & 0x1FFF);
        p->m7Prev = v;
      }
      int n = (low - 0x0E) >> 1;
      p->vScroll[n] = uint16_t(((v << 8) | p->scrollPrev) & 0x3FF);
      p->scrollPrev = v;
      break;
    }
    case 0x15:
      p->vramIncOnHigh = (v >> 7) & 1;
      p->vramRemap = (v >> 2) & 3;
      switch (v & 3) {
        case 0: p->vramStep = 1; break;
        case 1: p->vramStep = 32; break;
        default: p->vramStep = 128; break;
      }
      break;
    case 0x16:
      p->vramAddr = uint16_t((p->vramAddr & 0xFF00) | v);
      ppu_vram_prefetch(p);
      break;
    case 0x17:
      p->vramAddr = uint16_t((p->vramAddr & 0x00FF) | (v << 8));
      ppu_vram_prefetch(p);
      break;
    case 0x18: case 0x19: {
      if (ppu_vram_writable_inline(p)) {
        uint16_t a = ppu_translateVramAddr(p);
        if (low == 0x18)
          p->vram[a] = uint16_t((p->vram[a] & 0xFF00) | v);
        else
          p->vram[a] = uint16_t((p->vram[a] & 0x00FF) | (v << 8));
        ppu_vram_written();
        WsShadowOnVramWrite(a, p->vram[a]);
      }
      if ((low == 0x19) == (p->vramIncOnHigh != 0)) p->vramAddr = uint16_t(p->vramAddr + p->vramStep);
      break;
    }
    case 0x1A: p->m7sel = v; break;
    case 0x1B: case 0x1C: case 0x1D: case 0x1E:
      p->m7matrix[low - 0x1B] = int16_t(v << 8 | p->m7Prev);
      p->m7Prev = v;
      break;
    case 0x1F:
      p->m7x = int16_t((v << 8 | p->m7Prev) & 0x1FFF);
      p->m7Prev = v;
      break;
    case 0x20:
      p->m7y = int16_t((v << 8 | p->m7Prev) & 0x1FFF);
      p->m7Prev = v;
      break;
    case 0x21:
      p->cgramAddr = v;
      p->cgramSecondWrite = 0;
      break;
    case 0x22: ppu_cgram_data_write(p, v); break;
    case 0x23: p->w12sel = v; break;
    case 0x24: p->w34sel = v; break;
    case 0x25: p->wobjsel = v; break;
    case 0x26: case 0x27: case 0x28: case 0x29: p->wh[low - 0x26] = v; break;
    case 0x2A: p->wbglog = v; break;
    case 0x2B: p->wobjlog = v; break;
    case 0x2C: p->tm = v; break;
    case 0x2D: p->ts = v; break;
    case 0x2E: p->tmw = v; break;
    case 0x2F: p->tsw = v; break;
    case 0x30: p->cgwsel = v; break;
    case 0x31: p->cgadsub = v; break;
    case 0x32: {
      // Bits 7, 6 and 5 pick the blue, green and red fields; each picked
      // one takes the intensity in bits 0-4.
      static constexpr uint16_t kPicked[8] = {0x0000, 0x001F, 0x03E0, 0x03FF, 0x7C00, 0x7C1F, 0x7FE0, 0x7FFF};
      const uint16_t picked = kPicked[v >> 5];
      p->fixedColor = uint16_t((p->fixedColor & ~picked) | ((v & 31) * 0x0421 & picked));
      break;
    }
    case 0x33: p->setini = v; break;
    default: break;
  }
}
