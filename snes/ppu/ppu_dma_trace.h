// PPU/DMA trace hooks. This build records nothing: the hooks are empty and
// the dump reports every source as disabled.
#pragma once
#include <cstdint>
#include <cstdio>

// Once per frame from the frame driver, with the frame counter.
void ppudma_frame_snapshot(uint32_t frame);
// Once per channel started by MDMAEN.
inline void ppudma_record_dma(int, uint8_t, uint8_t) {}
// Writes the three "disabled" lines of the trace section.
void ppudma_dump_json(FILE* file);
