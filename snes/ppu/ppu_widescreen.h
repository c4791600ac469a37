// Widescreen and HD picture facilities of the PPU: window spans over the
// widened line, the widescreen layer controls, the per-layer renderer's
// entry points, overlay surfaces and layer captures, and HD Mode 7. With
// every setting at zero (after ppu_init or ppu_reset) the renderers behave
// as on the console; nothing here is switched on by the program's start-up.
#pragma once
#include <cstddef>
#include <cstdint>

#include "snes/ppu/ppu.h"

// ---- window spans ----
// A layer's line cut at its window edges: segment k runs over columns
// [edges[k], edges[k + 1]); bit k of `bits` set = the layer is hidden there.
struct PpuWindowSpan {
  int16_t edges[8];
  uint8_t count;
  uint8_t bits;
};
// Layers 0-3 BG1-BG4, 4 sprites, 5 the colour window.
void PpuWindows_CalcWithExtra(PpuWindowSpan* span, const Ppu* ppu, int layer, int line, int extraLeft,
                              int extraRight);
void PpuWindows_Clear(PpuWindowSpan* span, const Ppu* ppu, int layer, int line);
// Inserts a boundary at `column` when it falls strictly inside a segment;
// `adjust` (one entry per segment, may be null) is kept in step.
void PpuWindowsSplit(PpuWindowSpan* span, int16_t* adjust, int column);

// ---- widescreen layer controls ----
void PpuSetExtraSpace(Ppu* ppu, uint16_t n);
void PpuSetExtraSpaceCentered(Ppu* ppu, uint16_t n);
void PpuSetExtraSideSpace(Ppu* ppu, int left, int right, int bottom);
void PpuSetWidescreenLayerMask(Ppu* ppu, uint8_t bits);
void PpuSetWidescreenLayerClamp(Ppu* ppu, uint8_t bits);
void PpuSetWidescreenLayerMirror(Ppu* ppu, uint8_t bits);
void PpuSetWidescreenLayerRepeat(Ppu* ppu, uint8_t bits);
void PpuSetWidescreenLayerClampBand(Ppu* ppu, int layer, uint8_t lo, uint8_t hi);
void PpuSetWidescreenLayerRepeatBand(Ppu* ppu, int layer, uint8_t lo, uint8_t hi);
void PpuSetWidescreenLayerStretchBand(Ppu* ppu, int layer, uint8_t lo, uint8_t hi);
void PpuSetWidescreenLayerMarginGap(Ppu* ppu, int layer, uint8_t left, uint8_t right);
void PpuSetWidescreenLayerViewportInset(Ppu* ppu, int layer, uint8_t left, uint8_t right);
void PpuSetWidescreenLayerAnchorBand(Ppu* ppu, int layer, uint8_t yLo, uint8_t yHi, uint8_t xLeft, uint8_t xRight);
void PpuSetWidescreenLayerAnchorBandSlot(Ppu* ppu, int slot, int layer, uint8_t yLo, uint8_t yHi, uint8_t xLeft,
                                         uint8_t xRight);
void PpuSetWidescreenLayerWorldMirrorBand(Ppu* ppu, int layer, uint8_t yLo, uint8_t yHi, uint16_t x0, uint16_t x1);
void PpuSetWidescreenLayerWorldMirrorBandSlot(Ppu* ppu, int slot, int layer, uint8_t yLo, uint8_t yHi, uint16_t x0,
                                              uint16_t x1);
void PpuSetWidescreenLayerElasticBand(Ppu* ppu, int layer, uint8_t yLo, uint8_t yHi,
                                      const PpuElasticMapping* mappings, int count);
void PpuSetWidescreenLayerElasticBandSlot(Ppu* ppu, int slot, int layer, uint8_t yLo, uint8_t yHi,
                                          const PpuElasticMapping* mappings, int count);
// Left stretch [a, b) and right stretch [c, d) of the source line.
bool PpuSetWidescreenLayerElasticSplitBandSlot(Ppu* ppu, int slot, int layer, uint8_t yLo, uint8_t yHi, uint16_t a,
                                               uint16_t b, uint16_t c, uint16_t d);
void PpuSetWidescreenBg3Widen(Ppu* ppu, uint8_t line);
void PpuSetWidescreenHudAlwaysVisible(Ppu* ppu, int on);
void PpuSetWidescreenHudSplit(Ppu* ppu, uint8_t line, uint8_t leftX, uint8_t rightX);
void PpuSetWsHudOamBand(Ppu* ppu, uint8_t line, uint8_t leftX, uint8_t rightX);
void PpuSetWsHudOamShift(Ppu* ppu, uint8_t n);
void PpuSetWsHudOamShiftRange(Ppu* ppu, uint8_t first, uint8_t count);
void PpuSetWsHudOamShiftRange2(Ppu* ppu, uint8_t first, uint8_t count);
void PpuWsSetOamLeftHints(Ppu* ppu, const uint8_t* mask16);
void PpuWsSetOamRightHints(Ppu* ppu, const uint8_t* mask16);
void PpuSetWidescreenWindowExpansion(Ppu* ppu, uint8_t layers, uint8_t windows);
void PpuSetWidescreenLineEnhancer(Ppu* ppu, void (*callback)(Ppu*, int, int, void*), void* context);
// HALVEX_WS_EXTRA, read once: -1 when unset or empty, else its value capped at 272.
int PpuWsExtraOverride();

// ---- merges of a layer's private line into a screen line ----
void PpuMergePaddedBackground(Ppu* ppu, uint16_t* screen, const uint16_t* priv, bool repeat, bool band);
void PpuMergeStretchedBackground(Ppu* ppu, uint16_t* screen, const uint16_t* priv);
void PpuMergeWorldMirroredBackground(Ppu* ppu, uint16_t* screen, const uint16_t* priv, int x0, int x1, int hofs);
void PpuMergeElasticBackground(Ppu* ppu, uint16_t* screen, const uint16_t* priv, const PpuElasticMapping* mappings,
                               int count);

// ---- per-layer renderer ----
// Buffers are line buffers of kPpuLineSize codes (column x at x + 272).
void PpuDrawBackground_2bpp(Ppu* ppu, uint16_t* buf, int line, int sub, int layer, uint16_t code1, uint16_t code0);
void PpuDrawBackground_2bpp_mosaic(Ppu* ppu, uint16_t* buf, int line, int sub, int layer, uint16_t code1,
                                   uint16_t code0);
void PpuDrawBackground_4bpp(Ppu* ppu, uint16_t* buf, int line, int sub, int layer, uint16_t code1, uint16_t code0);
void PpuDrawBackground_4bpp_mosaic(Ppu* ppu, uint16_t* buf, int line, int sub, int layer, uint16_t code1,
                                   uint16_t code0);
void PpuDrawBackgroundBig(Ppu* ppu, uint16_t* buf, int line, int sub, int layer, int bpp, uint16_t code1,
                          uint16_t code0, bool mosaic);
void PpuDrawBackground_4bpp_opt(Ppu* ppu, int line, int sub, int layer, uint16_t code1, uint16_t code0);
void PpuDrawBackground_2bpp_policy(Ppu* ppu, uint16_t* buf, int line, int sub, int layer, uint16_t code1,
                                   uint16_t code0, bool mosaic);
void PpuDrawBackground_4bpp_policy(Ppu* ppu, uint16_t* buf, int line, int sub, int layer, uint16_t code1,
                                   uint16_t code0, bool mosaic);

// ---- overlay surfaces and layer captures (slots 0-3 BG1-BG4, 4 sprites) ----
// The surface holds one row of `pitch` bytes per visible line: a buffer of
// fewer than 224 rows is refused.
bool PpuBindOverlaySurface(Ppu* ppu, int slot, uint32_t* pixels, size_t sizeBytes, size_t pitch);
bool PpuSetOverlayCapture(Ppu* ppu, int slot, int x, int y, int w, int h, uint32_t flags);
bool PpuSetOverlayOamRange(Ppu* ppu, uint8_t first, uint8_t count);
void PpuClearOverlayCaptures(Ppu* ppu);
void PpuClearOverlayBindings(Ppu* ppu);
void PpuWriteOverlayRenderLine(Ppu* ppu, int slot, int line);
uint8_t PpuSetMode2LayerCapture(Ppu* ppu, int which);
const uint8_t* PpuGetMode2LayerCapture(const Ppu* ppu);
const uint8_t* PpuGetMode2Bg1Palette(const Ppu* ppu);
void PpuCaptureBackground_4bpp(Ppu* ppu, int line, int sub, int layer);
