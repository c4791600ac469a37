// Ligature substitution for colour emoji: the glyph substitution table
// ("GSUB") of an OpenType font is read by our own small parser, and its
// ligature lookups (type 4, also when wrapped in extension lookups, type 7)
// join the glyphs of an emoji sequence the way the font intends (ZWJ
// sequences, skin tones, keycaps, tag sequences, regional-indicator flags).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One glyph of a run: the font's glyph id and the code point it came from
// (0 once a ligature replaced it).
struct EmojiGlyph {
  uint32_t glyph;
  uint32_t cp;
};

// Applies the ligature lookups of the "ccmp", "liga" and "rlig" features of
// the given GSUB table (all ligature lookups when the table names none of
// these) to the run, then drops what a shaper hides: variation selectors,
// zero-width joiners, tag characters and glyph 0. A table that is missing
// or malformed only leaves the run unjoined. Returns the glyph ids to draw.
std::vector<uint32_t> emoji_gsub_ligate(const uint8_t* gsub, size_t size, const std::vector<EmojiGlyph>& run);
