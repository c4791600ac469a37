// The console's scheduler: the beam's line ends passed over (see
// snes/scheduler.h).
#include "snes/scheduler.h"

uint64_t snes_line_end_event(const Snes* snes, uint64_t end, int hdma_off) {
  if (snes->hIrqEnabled || snes->vIrqEnabled) return end;
  if (!(hdma_off >= 0 ? hdma_off != 0 : snes_beam_hdma_off(snes))) return end;
  // `end` closes line v; the k-th line end after it closes line v + k.
  const uint32_t v = snes->vPos;
  uint32_t last = std::min<uint32_t>(v + kLineEndEventLines, kLinesPerFrame - 1);
  if (snes->autoJoyEnabled && v < kVblankStartLine) last = std::min<uint32_t>(last, kVisibleLines);
  return last > v ? end + uint64_t(last - v) * kClocksPerLine : end;
}
