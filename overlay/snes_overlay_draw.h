// Drawing into plain 32-bit overlay images (0xAARRGGBB, packed rows): fills,
// outlines, discs, 8x8 bitmap text, alpha-blended panel blits and frame
// scaling. Every primitive clips per pixel and never fails.
#pragma once
#include <cstdint>

// 96 glyphs for 0x20-0x7F, 8 row bytes each, bit 0 the leftmost pixel.
extern const uint8_t FONT8X8[96][8];
// Space to 'Z' (59 glyphs) and a blank one; no lower case.
extern const uint8_t FONT8[60][8];

// Glyph rows for the two fonts' selection rules.
const uint8_t* snes_ovl_font8_glyph(uint32_t ch);
const uint8_t* snes_ovl_font8x8_glyph(uint8_t ch);

void snes_ovl_fill_rect(uint32_t* px, int width, int height, int x, int y, int w, int h, uint32_t colour);
void snes_ovl_stroke_rect(uint32_t* px, int width, int height, int x, int y, int w, int h, uint32_t colour);
void snes_ovl_fill_disc(uint32_t* px, int width, int height, int cx, int cy, int r, uint32_t colour);
void snes_ovl_draw_char(uint32_t* px, int width, int height, int x, int y, uint32_t ch, uint32_t colour, int scale);
void snes_ovl_draw_text(uint32_t* px, int width, int height, int x, int y, const char* text, uint32_t colour,
                        int scale);
void snes_ovl_draw_button(uint32_t* px, int width, int height, int x, int y, uint32_t ch, uint32_t colour);
void snes_ovl_blit_panel_rect(uint32_t* dst, int dst_pitch, int dst_w, int dst_h, const uint32_t* src, int src_w,
                              int src_h, int x, int y, int w, int h);
void snes_ovl_blit_panel(uint32_t* dst, int dst_pitch, int dst_w, int dst_h, const uint32_t* src, int src_w,
                         int src_h);
void snes_ovl_upscale_frame(uint32_t* dst, int dst_pitch, int dst_w, int dst_h, const uint32_t* src, int src_pitch,
                            int src_w, int src_h);

// A 128x112 thumbnail of a picture (nearest sample, top byte forced to 0xFF).
constexpr int kOvlThumbW = 128, kOvlThumbH = 112;
void snes_ovl_thumbnail(uint32_t* thumb, const uint32_t* src, int width, int height);
// Draws a thumbnail scaled into the box (nearest sample, top byte 0xFF).
void snes_ovl_draw_thumbnail(uint32_t* px, int width, int height, int x, int y, int w, int h, const uint32_t* thumb);
