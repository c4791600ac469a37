/*
 * Keeps no trace state; the dump is constant JSON text.
 */
#include "snes/ppu/ppu_dma_trace.h"

void ppudma_frame_snapshot(uint32_t) {}


void ppudma_dump_json(FILE* file) {
  if (!file) return;
  // Each line ends in a comma, so the caller must write another member afterwards.
  std::fputs("  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n", file);
  std::fputs("  \"wram_probes\": {\"disabled\":true},\n", file);
  std::fputs("  \"dma_events\": {\"disabled\":true,\"events\":[]},\n", file);
}
