// The picture processor: its register block, the access latches of VRAM,
// CGRAM and OAM, the H/V counter latch, the memories, and the scanline
// renderer that turns them into framebuffer rows.
//
// Framebuffer rows: line L (1-224) of the picture goes to row L - 1; each
// pixel is four bytes in the order blue, green, red, 0. The program binds
// 256 rows with a pitch of 1,024 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "snes/base/timing.h"
#include "snes/records.h"

struct SaveLoadInfo;

// Positions of the sprite line buffer and the layer line buffers: x runs
// from -272 to 527, stored at index x + kPpuLineOrigin.
constexpr int kPpuLineOrigin = 272;
constexpr int kPpuLineSize = 800;
// The dot at which the picture's column 0 is shown (column x at dot x + 22).
constexpr int kPpuFirstPixelDot = 22;
// INIDISP's brightness and forced blank reach the picture 154 master
// clocks (38.5 dots) after the beam where the write is taken: a write at
// dot d shows from column d + 16 or 17 on, a clock's phase in the dot
// deciding.
constexpr int kPpuInidispDelay = 154;
// The visible lines 1 to kVisibleLines, counted as the renderer's int lines.
constexpr int kPpuVisibleLines = int(kVisibleLines);
// A change on a visible line before the line is drawn: from column `x` on
// the line shows INIDISP `inidisp`, and (cgIndex 0-255) CGRAM word cgIndex
// holds `cgNew` where the columns before showed `cgOld`.
struct PpuLineSpan {
  int16_t x;
  int16_t cgIndex;  // -1: CGRAM as before
  uint16_t cgOld, cgNew;
  uint8_t inidisp;
};
constexpr int kPpuMaxExtra = 272;

// Render flags of PpuBeginDrawing.
constexpr uint32_t kPpuRenderPerLayer = 1u << 0;   // per-layer renderer
constexpr uint32_t kPpuRenderNoSpriteLimits = 1u << 3;  // no 32/34 limits

// Size of the PPU part of the rollback residue.
constexpr size_t kPpuResidueSize = 920;

struct PpuAnchorBand {
  uint8_t yLo, yHi, xLeft, xRight;
};

// Per-layer pairs of u8: a line band [lo, hi), or a left/right pair.
struct PpuLineBand {
  uint8_t lo[4], hi[4];
};
struct PpuWorldMirrorBand {
  uint8_t yLo, yHi;
  uint16_t x0, x1;
};
// Source columns [srcX0, srcX1) drawn over destination columns [dstX0, dstX1).
struct PpuElasticMapping {
  int16_t srcX0, srcX1, dstX0, dstX1;
};
struct PpuElasticBand {
  uint8_t yLo, yHi, count;
  PpuElasticMapping map[8];
};
// Capture rectangle of an overlay slot: columns [x0, x1), rows [y0, y1).
struct PpuOverlayCapture {
  int16_t x0, x1, y0, y1;
  uint8_t exclude, oamFirst, oamCount;
};

struct Ppu {
  // ---- 64-byte register block (snapshot order; renderers read it) ----
  uint8_t inidisp;     // 0  $2100
  uint8_t obsel;       // 1  $2101
  uint8_t oamaddl;     // 2  $2102
  uint8_t oamaddh;     // 3  $2103
  uint8_t bgmode;      // 4  $2105
  uint8_t mosaic;      // 5  $2106
  uint8_t bgsc[4];     // 6  $2107-$210A
  uint8_t bg12nba;     // 10 $210B
  uint8_t bg34nba;     // 11 $210C
  uint8_t m7sel;       // 12 $211A
  uint8_t setini;      // 13 $2133
  uint16_t hScroll[4];  // 14 BG1-BG4 horizontal scroll, 10 bits
  uint16_t vScroll[4];  // 22 vertical scroll, 10 bits
  int16_t m7matrix[4];  // 30 A, B, C, D
  int16_t m7x, m7y;     // 38 centre, 13 bits (sign in bit 12)
  int16_t m7hofs, m7vofs;  // 42 Mode 7 scroll, 13 bits
  uint16_t fixedColor;  // 46 COLDATA, BGR 5:5:5
  uint8_t w12sel;       // 48 $2123
  uint8_t w34sel;       // 49 $2124
  uint8_t wobjsel;      // 50 $2125
  uint8_t unused51;     // 51
  uint8_t wh[4];        // 52 $2126-$2129
  uint8_t wbglog;       // 56 $212A
  uint8_t wobjlog;      // 57 $212B
  uint8_t tm;           // 58 $212C
  uint8_t ts;           // 59 $212D
  uint8_t tmw;          // 60 $212E
  uint8_t tsw;          // 61 $212F
  uint8_t cgadsub;      // 62 $2131
  uint8_t cgwsel;       // 63 $2130

  // ---- access latches and status ----
  uint16_t vramAddr;
  uint8_t vramIncOnHigh;
  uint8_t vramRemap;
  uint8_t vramStep;
  uint16_t vramReadBuffer;
  uint8_t cgramAddr;
  uint8_t cgramSecondWrite;
  uint8_t cgramBuffer;
  uint8_t oamAddr;
  uint8_t oamInHigh;
  uint8_t oamSecondWrite;
  uint8_t oamBuffer;
  uint8_t timeOver;
  uint8_t rangeOver;
  uint8_t scrollPrev;
  uint8_t hScrollPrev;
  uint8_t mosaicStartLine;
  uint8_t m7Prev;
  int32_t m7StartX, m7StartY;
  uint8_t oddFrame;
  uint8_t overscan;
  uint8_t interlace;
  uint16_t hCount, vCount;
  uint8_t hCountHigh, vCountHigh;
  uint8_t countersLatched;

  // ---- widescreen configuration (all zero: the console's 256 columns) ----
  uint16_t wsLeft, wsRight, wsSpace;
  uint8_t wsBottom;
  uint8_t hudAlwaysVisible;
  uint8_t hudSplitLine;
  uint8_t hudLeftX, hudRightX;
  uint8_t hudOamLine;
  uint8_t hudOamFirst, hudOamCount, hudOamFirst2, hudOamCount2;
  uint8_t oamLeftHintsOn, oamRightHintsOn;
  uint8_t oamLeftHints[16], oamRightHints[16];
  PpuAnchorBand anchorBand[2][4];
  void (*lineEnhancer)(Ppu* ppu, int line, int sub, void* context);
  void* lineEnhancerContext;
  uint8_t bg3WidenLine;              // BG3 widens from this line on (0 never)
  uint8_t wsLayerMask;               // BG layers allowed extra columns (0 all)
  uint8_t layerClamp, layerMirror, layerRepeat;  // bit n per BG layer
  PpuLineBand clampBand, repeatBand, stretchBand;
  PpuLineBand marginGap;             // lo = left gap, hi = right gap
  PpuLineBand viewportInset;         // lo = left inset, hi = right inset
  PpuWorldMirrorBand worldMirrorBand[2][4];
  PpuElasticBand elasticBand[6][4];
  uint8_t windowExpandLayers, windowExpandWindows;

  // ---- renderer work areas ----
  uint16_t objLine[kPpuLineSize];    // sprite pixels of the line
  uint16_t mainLine[kPpuLineSize];   // per-layer renderer z-buffers
  uint16_t subLine[kPpuLineSize];
  uint8_t brightnessBuiltFor;        // 0xFF: tables not built yet
  uint8_t brightnessPlain[64];
  uint8_t brightnessHalf[64];
  uint8_t mosaicTable[256];
  uint8_t mosaicTableSize;           // 0xFF: not built yet
  uint16_t layerLines[4][kPpuLineSize];  // overlay capture scratch per BG
  uint16_t objCaptureLine[kPpuLineSize];  // overlay capture scratch, sprites
  uint8_t lineHasSprites;
  uint8_t objLineEmpty;  // objLine holds only the empty code since its last fill
  // INIDISP or CGRAM written on a visible line before the line is drawn
  // (at its render point): the line shows each span from its column on,
  // the first span (from the line's left end) as things stood before. For
  // one line only; not in snapshots.
  int16_t spanLine;   // the line the spans belong to (0: none)
  uint8_t spanCount;
  PpuLineSpan span[8];
  int16_t objDirtyLo, objDirtyHi;  // objLine entries [lo, hi) written since then
  // sprite history of the widescreen edge rules
  int16_t spriteHistoryLine;
  int16_t spritePrevX[128];
  uint32_t spritePrevWord[128];
  uint8_t spriteHistoryValid[16];
  uint8_t spriteStability[128];

  // ---- output binding ----
  uint8_t* pixels;
  size_t pitch;
  uint32_t renderFlags;
  // HD Mode 7 surface (bound by a host; none in this program)
  uint32_t* m7HdPixels;
  size_t m7HdPitch;
  int m7HdWidth, m7HdHeight, m7HdScale;
  // overlay surfaces (bound by a host; none in this program)
  size_t overlayPitch[5];
  uint32_t* overlayPixels[5];
  size_t overlaySize[5];             // bytes available at overlayPixels
  PpuOverlayCapture overlayCapture[5];
  uint8_t mode2CaptureSel;           // 0 off, 1 BG1, 2 BG2
  uint8_t mode2LayerCapture[kVisibleLines * 256];
  uint8_t mode2Bg1Palette[kVisibleLines * 256];

  // ---- memories ----
  uint16_t cgram[256];
  uint16_t oam[256];
  uint8_t highOam[32];
  uint16_t vram[0x8000];
};

// The console's PPU, g_ppu: snes/records.h.
// Layer debug mask ANDed with TM and TS by both renderers (HALVEX_LAYER_MASK).
extern uint8_t g_snes_ppu_dbg_layer_mask;

// ---- registers and memories ----
Ppu* ppu_init();
void ppu_free(Ppu* ppu);
void ppu_reset(Ppu* ppu);
// Port $21xx addressed by its low byte.
uint8_t ppu_read(Ppu* ppu, uint8_t low);
void ppu_write(Ppu* ppu, uint8_t low, uint8_t value);

// Every store into a PPU's VRAM calls this (the data port, the word stores,
// DMA, a snapshot's load, init and reset), and so must code that writes
// Ppu::vram itself: the renderer keeps decoded tiles while the count
// (g_ppu_vram_writes) stands.
inline void ppu_vram_written() { g_ppu_vram_writes++; }

// The data ports' byte rules, shared by register writes and whole DMA moves.
// $2104: low-table words are latched by their first byte and stored with the
// second; the high table takes each byte as it comes. After the second byte
// of a pair the word-pair index moves on, and a wrap to 0 switches tables.
inline void ppu_oam_data_write(Ppu* p, uint8_t v) {
  if (p->oamInHigh) {
    p->highOam[((2 * p->oamAddr) & 30) | p->oamSecondWrite] = v;
  } else if (!p->oamSecondWrite) {
    p->oamBuffer = v;
  } else {
    p->oam[p->oamAddr] = uint16_t(v << 8 | p->oamBuffer);
  }
  if (p->oamSecondWrite) {
    p->oamAddr++;
    if (p->oamAddr == 0) p->oamInHigh = !p->oamInHigh;
  }
  p->oamSecondWrite ^= 1;
}
// $2122: the first byte is latched, the second stores the colour word.
inline void ppu_cgram_data_write(Ppu* p, uint8_t v) {
  if (!p->cgramSecondWrite) {
    p->cgramBuffer = v;
  } else {
    p->cgram[p->cgramAddr] = uint16_t(v << 8 | p->cgramBuffer);
    p->cgramAddr++;
  }
  p->cgramSecondWrite ^= 1;
}
// $2122 as the port takes it: while the picture is shown, the colour word
// lands where the PPU reads CGRAM at the second byte's dot, which falls
// `lead` master clocks after the beam's position (a general DMA's bytes move
// while the beam stands where their chunk starts); elsewhere as
// ppu_cgram_data_write. ppu_write's $2122.
void ppu_cgram_port_write(Ppu* p, uint8_t v, uint32_t lead);
// The lead of the ppu_write calls that follow (INIDISP and CGDATA, whose
// effect on the picture depends on the dot): set by the general DMA around
// each byte it moves, 0 otherwise.
void ppu_set_write_lead(uint32_t clocks);
// The H/V counter latch ($2137 read, WRIO bit 7 falling): hClock is the
// beam's horizontal position in master clocks (0-1363), vLine the line.
void ppu_latchHV(Ppu* ppu, uint16_t hClock, uint16_t vLine);
// Where a $2137 read takes the beam from; the console installs it. Without
// one the read latches H 0, V 0.
void ppu_setBeamSource(void (*source)(uint16_t* hClock, uint16_t* vLine));
// The source installed (null for none).
typedef void (*PpuBeamSource)(uint16_t* hClock, uint16_t* vLine);
PpuBeamSource ppu_beamSource();
// Start of vertical blank (line 225): ppu_checkOverscan first.
void ppu_checkOverscan(Ppu* ppu);
void ppu_handleVblank(Ppu* ppu);
// The "PPU0" snapshot block. Returns false when a loaded block fails its
// tag or size check (the record is then left unchanged).
bool ppu_saveload(Ppu* ppu, SaveLoadInfo* sli);
// Whether a PPU snapshot block (its header) begins OFFSET bytes on in a
// stream being read.
bool ppu_block_starts_at(SaveLoadInfo* sli, size_t offset);
// VRAM word address after VMAIN's remapping, 15 bits.
uint16_t ppu_translateVramAddr(const Ppu* ppu);
// VRAM takes data ($2118/$2119, from the CPU or DMA) only in forced blank
// or in vertical blank; while the picture is drawn the port drops it (the
// address steps all the same). A PPU outside a console takes every write.
bool ppu_vram_writable(const Ppu* ppu);

// ---- rendering ----
void PpuBeginDrawing(Ppu* ppu, uint8_t* pixels, size_t pitch, uint32_t renderFlags);
// Line 0 (frame start bookkeeping) or a visible line 1-224.
void ppu_runLine(Ppu* ppu, int line);
// Internals, exposed for tests and the per-layer facility.
void ppu_draw_whole_line_legacy(Ppu* ppu, int line);
int ppu_resolve_pixel(Ppu* ppu, int x, int line, bool sub, int* red, int* green, int* blue);
// The CGRAM word the main screen's column x of `line` reads as things
// stand (0 for the backdrop), or -1 for a direct colour.
int ppu_main_cgram_index(Ppu* ppu, int x, int line);
bool ppu_window_contains(Ppu* ppu, int layer, int x);
uint16_t ppu_read_offset(Ppu* ppu, int column, bool vertical);
// Clears the sprite history used by the widescreen edge rules.
void PpuResetWidescreenOamHistory(Ppu* ppu);

// ---- per-layer renderer and HD Mode 7 (more in snes/ppu/ppu_widescreen.h) ----
// Draws every enabled layer of the current mode into mainLine (sub 0) or
// subLine (sub 1); the line buffers must hold the backdrop code first.
void PpuDrawBackgrounds(Ppu* ppu, int line, int sub);
// Moves objLine's sprite pixels into the screen buffer (copy 1: plain copy,
// 0: where greater).
void PpuDrawSprites(Ppu* ppu, int line, int sub, int copy);
// Binds a surface of `height` x `scale` rows of `pitch` bytes, each row
// `width` x `scale` pixels (width = 256 + 2 x wsSpace); null pixels unbind.
// False (nothing stored) for sizes out of range or a buffer too small.
bool PpuBindMode7HdSurface(Ppu* ppu, uint32_t* pixels, size_t sizeBytes, size_t pitch,
                           int width, int height, int scale);
void PpuDrawMode7HdLine(Ppu* ppu, int line);

// ---- raster recorder ----
void ppu_rasterBegin(Ppu* ppu);
void ppu_rasterRecord(uint16_t reg, int line, uint8_t value);
void ppu_rasterRenderBegin(Ppu* ppu);
void ppu_rasterApplyLine(Ppu* ppu, int line);
bool ppu_rasterTakeHdmaen(uint8_t* value);
int ppu_rasterDebugDump(char* buffer, size_t size);
// Disarms the recorder (tests).
void ppu_rasterEnd();

// ---- rollback residue (kPpuResidueSize bytes) ----
void ppu_rb_residue_get(const Ppu* ppu, uint8_t* residue);
void ppu_rb_residue_set(Ppu* ppu, const uint8_t* residue);
