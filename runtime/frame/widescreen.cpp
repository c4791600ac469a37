/*
 * Copies a finished picture row by row into the caller's destination and can also write it to BMP
 * files. RtlWidescreenPresent reads the environment switches into s_dump when they have not been
 * read yet, then checks a single-file dump and a numbered series, which are independent and may
 * both write the same picture. Both go through rtl_write_bmp32 and ignore its result, so a failed
 * dump does not stop presentation.
 */
#include "runtime/frame/widescreen.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "runtime/bus/frame_counter.h"
#include "base/env.h"

namespace {

struct DumpState {
  bool read = false;
  std::string dump_path;
  // Negative means no target frame: the single file is then rewritten at every 60th picture.
  int64_t dump_frame = -1;
  bool dumped_target = false;
  uint64_t present_count = 0;
  std::string dump_dir;
  // Number of the next file in the series; negative means there is none.
  int64_t dump_dir_next = -1;
  int64_t dump_dir_end = INT_MAX;
  int64_t dump_dir_step = 60;
};
DumpState s_dump;

void read_switches() {
  // A fresh state also clears the picture count and the done flag, so a re-read behaves like the
  // first one.
  s_dump = DumpState();
  s_dump.read = true;
  if (const char* s = halvex_env_str("HALVEX_FRAME_BMP"); s && *s) s_dump.dump_path = s;
  if (const char* s = halvex_env_str("HALVEX_FRAME_BMP_FRAME"); s && *s) s_dump.dump_frame = std::atoi(s);
  if (const char* s = halvex_env_str("HALVEX_FRAME_BMP_DIR"); s && *s) {
    s_dump.dump_dir = s;
    const char* v = halvex_env_str("HALVEX_FRAME_BMP_START");
    s_dump.dump_dir_next = v ? std::atoi(v) : 0;
    v = halvex_env_str("HALVEX_FRAME_BMP_END");
    s_dump.dump_dir_end = v ? std::atoi(v) : INT_MAX;
    v = halvex_env_str("HALVEX_FRAME_BMP_STEP");
    s_dump.dump_dir_step = v ? std::atoi(v) : 60;
    // A step below 1 would keep the series loop from ever getting past the current frame.
    if (s_dump.dump_dir_step < 1) s_dump.dump_dir_step = 60;
  }
}

}  // namespace

bool rtl_write_bmp32(const char* path, const uint32_t* pixels, int width, int height) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  uint64_t data = uint64_t(width) * uint64_t(height) * 4;
  if (data + 54 > 0xFFFFFFFFull) return false;  // does not fit the header's fields
  uint8_t h[54] = {};
  h[0] = 'B';
  h[1] = 'M';
  store_le32(h + 2, uint32_t(54 + data));
  store_le32(h + 10, 54);
  store_le32(h + 14, 40);
  store_le32(h + 18, uint32_t(width));
  // The negative height marks the rows as top-down, so pixels go out in source order. At 4 bytes a
  // pixel, rows need no padding: 400 by 224 gives 358400 bytes of data and a file of 358454.
  store_le32(h + 22, uint32_t(-height));
  store_le16(h + 26, 1);
  store_le16(h + 28, 32);
  store_le32(h + 34, uint32_t(data));
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(h, 1, 54, f) == 54 && std::fwrite(pixels, 1, size_t(data), f) == size_t(data);
  // fclose stands first so that the file is closed even after a short write, and a failed flush
  // counts as failure.
  return std::fclose(f) == 0 && ok;
}

void rtl_widescreen_present_reset_for_tests() { s_dump.read = false; }

void RtlWidescreenPresent(void* dst, int dstPitch, const uint32_t* src, int width, int height) {
  if (!src || width <= 0 || height <= 0) return;
  if (dst) {
    for (int y = 0; y < height; y++)
      std::memcpy(static_cast<uint8_t*>(dst) + int64_t(y) * dstPitch, src + size_t(y) * size_t(width),
                  size_t(width) * 4);
  }
  if (!s_dump.read) read_switches();
  const int64_t frame = snes_frame_counter;
  if (!s_dump.dump_path.empty()) {
    s_dump.present_count++;
    if (s_dump.dump_frame < 0) {
      if (s_dump.present_count % 60 == 0) rtl_write_bmp32(s_dump.dump_path.c_str(), src, width, height);
    } else if (!s_dump.dumped_target && frame >= s_dump.dump_frame) {
      // Set before the write, so a failed target picture is not tried again.
      s_dump.dumped_target = true;
      rtl_write_bmp32(s_dump.dump_path.c_str(), src, width, height);
    }
  }
  if (!s_dump.dump_dir.empty()) {
    // Catches up on each number that is due, using the same picture: with start 0 and step 60, a
    // first call at frame 125 writes files 0, 60 and 120 and leaves 180 next.
    while (s_dump.dump_dir_next >= 0 && s_dump.dump_dir_next <= s_dump.dump_dir_end &&
           s_dump.dump_dir_next <= frame) {
      char path[4096];
      std::snprintf(path, sizeof path, "%s/frame_%06d.bmp", s_dump.dump_dir.c_str(), int(s_dump.dump_dir_next));
      rtl_write_bmp32(path, src, width, height);  // a failed file is skipped
      s_dump.dump_dir_next += s_dump.dump_dir_step;
      if (s_dump.dump_dir_next > INT_MAX) s_dump.dump_dir_next = -1;
    }
  }
}
