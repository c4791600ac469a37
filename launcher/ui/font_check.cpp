#include "launcher/ui/font_check.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace {

uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

struct Table {
  const uint8_t* p = nullptr;
  uint32_t len = 0;
};

bool fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// The table directory and the tables the rasteriser reads without bounds:
// every table inside the file, the glyph index inside the glyph table.
bool sfnt_layout_ok(const uint8_t* d, size_t size, std::string* why) {
  if (size == 0) return fail(why, "the file is empty");
  if (size < 12) return fail(why, "too short to be a font");
  uint32_t version = be32(d);
  if (version != 0x00010000u && version != 0x74727565u /* true */ && version != 0x4F54544Fu /* OTTO */)
    return fail(why, "not a TrueType or OpenType font");
  uint32_t tables = be16(d + 4);
  if (tables == 0) return fail(why, "the font has no tables");
  if (12 + 16ull * tables > size) return fail(why, "the table directory is cut short");
  Table head, maxp, hhea, hmtx, cmap, loca, glyf, cff;
  for (uint32_t i = 0; i < tables; ++i) {
    const uint8_t* e = d + 12 + 16 * i;
    uint64_t off = be32(e + 8), len = be32(e + 12);
    char tag[5] = {static_cast<char>(e[0]), static_cast<char>(e[1]), static_cast<char>(e[2]),
                   static_cast<char>(e[3]), 0};
    if (off + len > size) return fail(why, std::string("the '") + tag + "' table lies past the end of the file");
    Table t{d + off, static_cast<uint32_t>(len)};
    // Readers differ in which of two same-named tables they take: a name
    // given twice is a damaged directory.
    auto take = [&](const char* name, Table* slot) {
      if (std::memcmp(tag, name, 4) != 0) return true;
      if (slot->p) return false;
      *slot = t;
      return true;
    };
    if (!take("head", &head) || !take("maxp", &maxp) || !take("hhea", &hhea) || !take("hmtx", &hmtx) ||
        !take("cmap", &cmap) || !take("loca", &loca) || !take("glyf", &glyf) || !take("CFF ", &cff))
      return fail(why, std::string("the table directory names the '") + tag + "' table twice");
  }
  if (!head.p || head.len < 54 || be32(head.p + 12) != 0x5F0F3CF5u) return fail(why, "the font header is damaged");
  if (!maxp.p || maxp.len < 6 || be16(maxp.p + 4) == 0) return fail(why, "the glyph count is missing");
  if (!hhea.p || hhea.len < 36 || !hmtx.p) return fail(why, "the horizontal metrics are missing");
  uint32_t metrics = be16(hhea.p + 34);
  if (metrics == 0 || 4ull * metrics > hmtx.len) return fail(why, "the horizontal metrics are damaged");
  if (!cmap.p || cmap.len < 4) return fail(why, "the character map is missing");
  if (!glyf.p && !cff.p) return fail(why, "the font has no glyph outlines");
  if (glyf.p) {
    int16_t format = static_cast<int16_t>(be16(head.p + 50));
    if (format != 0 && format != 1) return fail(why, "the glyph index format is unknown");
    uint64_t count = be16(maxp.p + 4) + 1ull, step = format ? 4 : 2;
    if (!loca.p || count * step > loca.len) return fail(why, "the glyph index is cut short");
    // Each glyph's box, which sizes its place in the atlas: a box turned
    // inside out or far larger than the font's line would not pack.
    int32_t ascent = static_cast<int16_t>(be16(hhea.p + 4)), descent = static_cast<int16_t>(be16(hhea.p + 6));
    int32_t line = ascent - descent, em = be16(head.p + 18);
    if (em < 16 || em > 16384 || line < em / 16 || line <= 0) return fail(why, "the font's line metrics are damaged");
    uint64_t last = 0;
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = loca.p + i * step;
      uint64_t at = format ? be32(e) : 2ull * be16(e);
      if (at < last || at > glyf.len) return fail(why, "the glyph index points outside the glyph table");
      if (i > 0 && at - last >= 10) {
        const uint8_t* g = glyf.p + last;
        int32_t x0 = static_cast<int16_t>(be16(g + 2)), y0 = static_cast<int16_t>(be16(g + 4));
        int32_t x1 = static_cast<int16_t>(be16(g + 6)), y1 = static_cast<int16_t>(be16(g + 8));
        if (x1 < x0 || y1 < y0 || x1 - x0 > 64 * line || y1 - y0 > 64 * line)
          return fail(why, "glyph " + std::to_string(i - 1) + " has a damaged outline box");
      } else if (i > 0 && at != last) {
        return fail(why, "glyph " + std::to_string(i - 1) + " is cut short");
      }
      last = at;
    }
  }
  return true;
}

}  // namespace

bool launcher_font_bytes_usable(const uint8_t* data, size_t size, std::string* why) {
  if (!data && size) return fail(why, "no data");
  if (!sfnt_layout_ok(data, size, why)) return false;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return fail(why, "FreeType could not start");
  FT_Face face = nullptr;
  bool ok = true;
  if (FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), 0, &face) != 0) {
    ok = fail(why, "FreeType cannot read it");
  } else if (!face->charmap) {
    ok = fail(why, "the font has no Unicode character map");
  } else {
    for (FT_Long g = 0; g < face->num_glyphs && ok; ++g)
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        ok = fail(why, "glyph " + std::to_string(g) + " is damaged");
  }
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return ok;
}
