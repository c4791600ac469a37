// PPU/DMA trace hooks. This build records nothing: the hooks are empty and
// the dump reports every source as disabled.
#pragma once
#include <cstdint>
#include <cstdio>

// Once per frame from the frame driver, with the frame counter.
void ppudma_frame_snapshot(uint32_t frame);
// Once per channel started by MDMAEN.
void ppudma_record_dma(int channel, uint8_t mode, uint8_t bank);
// Writes the three "disabled" lines of the trace section.
void ppudma_dump_json(FILE* file);
