// Entry points of the per-layer background renderer and the HD Mode 7 pass.
// They are not bound in this build: the per-layer composition that calls
// PpuDrawBackgrounds sees only the backdrop it prefilled, and no HD surface
// can be bound, so the HD pass never runs.
#include "snes/ppu.h"

void PpuDrawBackgrounds(Ppu*, int, int) {}

void PpuDrawSprites(Ppu*, int, int, int) {}

bool PpuBindMode7HdSurface(Ppu* ppu, uint32_t* pixels, size_t, size_t, int, int, int) {
  if (!ppu) return false;
  if (!pixels) {
    ppu->m7HdPixels = nullptr;
    ppu->m7HdPitch = 0;
    ppu->m7HdWidth = ppu->m7HdHeight = ppu->m7HdScale = 0;
    return true;
  }
  return false;  // not bound
}

void PpuDrawMode7HdLine(Ppu*, int) {}
