// Colour correction: maps the console's 15-bit colours to what a chosen
// display would show, through a 32,768-entry table (index red | green << 5 |
// blue << 10; entry red << 16 | green << 8 | blue, 8 bits each).
#pragma once
#include <cstddef>
#include <cstdint>

// Display kinds: 0 raw (no table), 1 CRT, 2 composite, 3 Trinitron.
enum SnesColorLutKind { kColorLutRaw = 0, kColorLutCrt = 1, kColorLutComposite = 2, kColorLutTrinitron = 3 };

// Reads HALVEX_SCREEN ("raw", "crt", "composite", "trinitron"); 1 when a
// table was built and mapping is on, else 0.
int snes_color_lut_setup();
// 1 built and active, 0 for kind 0, -1 for an unknown kind or a failed build.
int snes_color_lut_setup_kind(int kind);
// Accepts the lower-case kind names; false for null or other text.
bool snes_color_lut_kind_from_name(const char* text, int* kind);
// "Raw", "CRT", "Composite", "Trinitron" ("Raw" for unknown kinds).
const char* snes_color_lut_kind_name(int kind);
bool snes_color_lut_active();
// Maps 32-bit pixels (red bits 16-23, green 8-15, blue 0-7), keeping the top
// byte; copies them unchanged while mapping is off.
void snes_color_lut_map(const uint32_t* source, uint32_t* destination, size_t count);
// The table entry for a 15-bit colour (tests); 0 when no table exists.
uint32_t snes_color_lut_entry(uint16_t bgr15);
