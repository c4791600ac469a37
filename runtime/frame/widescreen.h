// Presentation of a finished picture of any width (the widescreen picture)
// into a pitched destination, with optional BMP picture dumps:
//   HALVEX_FRAME_BMP=file         every 60th picture, or once at frame
//   HALVEX_FRAME_BMP_FRAME=n      (frame counter reaching n)
//   HALVEX_FRAME_BMP_DIR=folder   a series "frame_%06d.bmp" from
//   HALVEX_FRAME_BMP_START/END/STEP (defaults 0, 2147483647, 60)
#pragma once
#include <cstdint>

void RtlWidescreenPresent(void* destination, int destinationPitch, const uint32_t* source, int width, int height);
// Writes a 32-bit top-down BMP of the tightly packed pixels; false on failure.
bool rtl_write_bmp32(const char* path, const uint32_t* pixels, int width, int height);
// Tests only: read the dump switches again at the next call.
void rtl_widescreen_present_reset_for_tests();
