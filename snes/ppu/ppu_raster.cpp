// Raster recorder: keeps a frame's mid-screen writes to a few PPU registers
// (and HDMAEN) so that a renderer running after the frame can replay them
// line by line. Idle until ppu_rasterBegin arms it.
#include <cstdio>
#include <cstring>

#include "snes/ppu/ppu.h"
#include "snes/snes.h"

#pragma weak g_halvex_last_hdmaen

namespace {

// Records register writes while a frame runs and plays them back when it is drawn. ppu_rasterBegin
// snapshots the starting values, ppu_rasterRecord adds entries, ppu_rasterRenderBegin puts the
// starting values back into the PPU, and ppu_rasterApplyLine replays entries up to each line.
// HDMAEN is not a PPU register, so its value waits for ppu_rasterTakeHdmaen. All state is static
// to the file, so one recording exists at a time.
struct RasterEntry {
  uint8_t line;
  uint16_t reg;
  uint8_t value;
};

struct RasterBase {
  uint8_t inidisp;
  uint16_t bg1h, bg1v;
  uint8_t tm, tmw, cgadsub, hdmaen;
  uint8_t latch[2];  // scrollPrev, hScrollPrev
};

bool s_raster_armed = false;
RasterEntry s_raster[256];
int s_raster_count = 0;
// Index of the next entry to replay; entries before it have been applied.
int s_raster_next = 0;
RasterBase s_raster0;
uint8_t s_raster_hdmaen = 0;
bool s_raster_hdmaen_pending = false;

bool counted(uint16_t reg) {
  switch (reg) {
    case 0x2100: case 0x210D: case 0x210E: case 0x212C: case 0x212E: case 0x2131: case 0x420C:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ppu_rasterBegin(Ppu* p) {
  s_raster_count = 0;
  s_raster_next = 0;
  s_raster_armed = true;
  s_raster0.inidisp = p->inidisp;
  s_raster0.bg1h = p->hScroll[0];
  s_raster0.bg1v = p->vScroll[0];
  s_raster0.tm = p->tm;
  s_raster0.tmw = p->tmw;
  s_raster0.cgadsub = p->cgadsub;
  s_raster0.latch[0] = p->scrollPrev;
  s_raster0.latch[1] = p->hScrollPrev;
  // The symbol is weak: its address is null when nothing defines it, and 0 is then used.
  s_raster0.hdmaen = (&g_halvex_last_hdmaen != nullptr) ? g_halvex_last_hdmaen : 0;
}

void ppu_rasterEnd() {
  s_raster_armed = false;
  s_raster_count = 0;
  s_raster_next = 0;
  s_raster_hdmaen_pending = false;
}

// Writes must arrive in line order, since replay stops at the first entry for a later line.
void ppu_rasterRecord(uint16_t reg, int line, uint8_t value) {
  if (!s_raster_armed || !counted(reg)) return;
  // A write outside the visible lines takes no entry but changes the starting values. Once 256
  // entries are held, further visible writes are dropped.
  if (line >= 1 && line <= kPpuVisibleLines) {
    if (s_raster_count < 256) s_raster[s_raster_count++] = {uint8_t(line), reg, value};
    return;
  }
  switch (reg) {
    case 0x2100: s_raster0.inidisp = value; break;
    case 0x212C: s_raster0.tm = value; break;
    case 0x212E: s_raster0.tmw = value; break;
    case 0x2131: s_raster0.cgadsub = value; break;
    case 0x420C: s_raster0.hdmaen = value; break;
    case 0x210D:
      s_raster0.bg1h = uint16_t((value << 8 | s_raster0.latch[0]) & 0x3FF);
      s_raster0.latch[0] = s_raster0.latch[1] = value;
      break;
    case 0x210E:
      // Two writes build one value, each joined to the byte before it: 0x34 then 0x01 gives 0x134.
      s_raster0.bg1v = uint16_t((value << 8 | s_raster0.latch[0]) & 0x3FF);
      s_raster0.latch[0] = value;
      break;
    default: break;
  }
}

void ppu_rasterRenderBegin(Ppu* p) {
  if (!s_raster_armed) return;
  p->inidisp = s_raster0.inidisp;
  p->hScroll[0] = s_raster0.bg1h;
  p->vScroll[0] = s_raster0.bg1v;
  p->tm = s_raster0.tm;
  p->tmw = s_raster0.tmw;
  p->cgadsub = s_raster0.cgadsub;
  // Replayed scroll writes combine with these latches, so they must be restored before the first
  // entry is applied.
  p->scrollPrev = s_raster0.latch[0];
  p->hScrollPrev = s_raster0.latch[1];
  s_raster_next = 0;
  s_raster_hdmaen_pending = false;
}

void ppu_rasterApplyLine(Ppu* p, int line) {
  if (!s_raster_armed) return;
  // Entries of skipped lines are caught up too, in recorded order, so the last write to a register
  // wins.
  while (s_raster_next < s_raster_count && s_raster[s_raster_next].line <= line) {
    const RasterEntry& e = s_raster[s_raster_next++];
    if (e.reg == 0x420C) {
      s_raster_hdmaen = e.value;
      s_raster_hdmaen_pending = true;
    } else {
      ppu_write(p, uint8_t(e.reg), e.value);
    }
  }
}

bool ppu_rasterTakeHdmaen(uint8_t* value) {
  // Each value is handed out once; a null pointer still consumes it.
  if (!s_raster_hdmaen_pending) return false;
  s_raster_hdmaen_pending = false;
  if (value) *value = s_raster_hdmaen;
  return true;
}

int ppu_rasterDebugDump(char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  int n = std::snprintf(buffer, size,
                        "{\"count\":%d,\"armed\":%d,\"base\":{\"inidisp\":\"0x%02X\",\"tm\":\"0x%02X\","
                        "\"tmw\":\"0x%02X\",\"cgadsub\":\"0x%02X\",\"bg1h\":%u,\"bg1v\":%u},\"entries\":[",
                        s_raster_count, s_raster_armed ? 1 : 0, s_raster0.inidisp, s_raster0.tm, s_raster0.tmw,
                        s_raster0.cgadsub, unsigned(s_raster0.bg1h), unsigned(s_raster0.bg1v));
  // A truncated header is returned as it stands, terminated, with its actual length.
  if (n < 0 || size_t(n) >= size) {
    buffer[size - 1] = 0;
    return int(std::strlen(buffer));
  }
  size_t len = size_t(n);
  // An entry takes at most 34 characters, so the 64-byte margin also leaves room for the closing
  // brackets.
  for (int i = 0; i < s_raster_count && len + 64 < size; i++) {
    int k = std::snprintf(buffer + len, size - len, "%s{\"l\":%u,\"r\":\"0x%04X\",\"v\":\"0x%02X\"}",
                          i ? "," : "", unsigned(s_raster[i].line), unsigned(s_raster[i].reg),
                          unsigned(s_raster[i].value));
    if (k < 0) break;
    len += size_t(k);
  }
  if (len + 3 <= size) {
    std::memcpy(buffer + len, "]}", 3);
    len += 2;
  }
  return int(len);
}
