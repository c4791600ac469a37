#include "launcher/ui/font_check.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

// A table tag as text: printable ASCII as it is, any other byte as \xNN,
// so that a damaged directory never writes control bytes to the log.
std::string tag_text(const uint8_t* e) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = e[i];
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
      s += static_cast<char>(c);
    } else {
      s += "\\x";
      s += kHex[c >> 4];
      s += kHex[c & 15];
    }
  }
  return s;
}

// Reads of a bounded range [base, base + len): every read the rasteriser
// would make is made here first, and one outside the range fails.
struct Span {
  const uint8_t* base;
  uint64_t len;
  bool ok = true;
  uint16_t u16(uint64_t at) {
    if (at + 2 > len) return ok = false, 0;
    return be16(base + at);
  }
  uint32_t u32(uint64_t at) {
    if (at + 4 > len) return ok = false, 0;
    return be32(base + at);
  }
  uint8_t u8(uint64_t at) {
    if (at >= len) return ok = false, 0;
    return base[at];
  }
};

// The glyph the rasteriser finds for `cp` in the subtable at `at` of the
// character map (its own lookup, step by step, on checked reads). -1 when
// a read falls outside the character map.
int64_t lookup_glyph(Span& s, uint64_t at, uint32_t cp) {
  uint16_t format = s.u16(at);
  if (!s.ok) return -1;
  int64_t g = 0;
  if (format == 0) {
    int32_t bytes = s.u16(at + 2);
    if (static_cast<int32_t>(cp) < bytes - 6) g = s.u8(at + 6 + cp);
  } else if (format == 6) {
    uint32_t first = s.u16(at + 6), count = s.u16(at + 8);
    if (cp >= first && cp < first + count) g = s.u16(at + 10 + (cp - first) * 2);
  } else if (format == 4) {
    uint16_t segcount = s.u16(at + 6) >> 1;
    uint16_t range = s.u16(at + 8) >> 1;
    uint16_t selector = s.u16(at + 10);
    uint16_t shift = s.u16(at + 12) >> 1;
    uint64_t end_count = at + 14, search = end_count;
    // The search halves its step each round: past 16 rounds it reads the
    // same place again and again (65,535 rounds a look-up in a damaged
    // header).
    if (selector > 16) return -1;
    if (cp > 0xffff) return 0;
    if (cp >= s.u16(search + shift * 2u)) search += shift * 2u;
    search -= 2;
    while (selector && s.ok) {
      range >>= 1;
      uint16_t end = s.u16(search + range * 2u);
      if (cp > end) search += range * 2u;
      --selector;
    }
    search += 2;
    uint16_t item = static_cast<uint16_t>((search - end_count) >> 1);
    uint16_t start = s.u16(at + 14 + segcount * 2u + 2 + 2u * item);
    uint16_t last = s.u16(end_count + 2u * item);
    if (cp < start || cp > last) return s.ok ? 0 : -1;
    uint64_t range_at = at + 14 + segcount * 6u + 2 + 2u * item;
    uint16_t offset = s.u16(range_at);
    if (offset == 0)
      g = static_cast<uint16_t>(cp + static_cast<int16_t>(s.u16(at + 14 + segcount * 4u + 2 + 2u * item)));
    else
      g = s.u16(range_at + offset + (cp - start) * 2u);
  } else if (format == 12 || format == 13) {
    uint32_t groups = s.u32(at + 12);
    int32_t low = 0, high = static_cast<int32_t>(groups);
    while (low < high && s.ok) {
      int32_t mid = low + ((high - low) >> 1);
      uint64_t rec = at + 16 + static_cast<uint64_t>(mid) * 12;
      uint32_t start_char = s.u32(rec), end_char = s.u32(rec + 4);
      if (cp < start_char) {
        high = mid;
      } else if (cp > end_char) {
        low = mid + 1;
      } else {
        uint32_t start_glyph = s.u32(rec + 8);
        g = format == 12 ? static_cast<uint32_t>(start_glyph + cp - start_char) : start_glyph;
        break;
      }
    }
  }
  return s.ok ? g : -1;
}

// The character map: its encoding records inside the table, each pointing
// into it, and the subtable the rasteriser takes (the last Unicode one)
// answering every code point of the basic plane with a glyph the font has.
bool cmap_ok(const Table& cmap, uint32_t glyphs, std::string* why) {
  uint32_t records = be16(cmap.p + 2);
  if (4ull + 8ull * records > cmap.len) return fail(why, "the character map's encoding records run past its table");
  uint64_t chosen = 0;
  for (uint32_t i = 0; i < records; ++i) {
    const uint8_t* r = cmap.p + 4 + 8 * i;
    uint16_t platform = be16(r), encoding = be16(r + 2);
    uint32_t offset = be32(r + 4);
    if (offset >= cmap.len) return fail(why, "a character map subtable lies outside its table");
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) chosen = offset;
  }
  if (chosen == 0) return fail(why, "the font has no Unicode character map");
  Span s{cmap.p, cmap.len};
  uint16_t format = s.u16(chosen);
  if (!s.ok || (format != 0 && format != 4 && format != 6 && format != 12 && format != 13))
    return fail(why, "the character map's format " + std::to_string(format) + " is not one the launcher reads");
  for (uint32_t cp = 0; cp <= 0xffff; ++cp) {
    int64_t g = lookup_glyph(s, chosen, cp);
    if (g < 0) return fail(why, "the character map reads past its table");
    if (g >= glyphs) return fail(why, "the character map names glyph " + std::to_string(g) + ", which the font lacks");
  }
  return true;
}

// The glyph outlines as the rasteriser walks them. A composite glyph may be
// nested this deep and no outline may grow past this many points once its
// parts are put together.
constexpr int kMaxComponentDepth = 16;
constexpr uint64_t kMaxOutlinePoints = 1u << 17;

struct Outlines {
  const Table& loca;
  const Table& glyf;
  bool long_index;
  uint32_t glyphs;
  int32_t line;  // the font's line height in its units
  std::vector<uint64_t> points;  // per glyph: its outline's points, parts included
  std::vector<uint8_t> height;   // per glyph: the levels of parts below it
  std::vector<uint8_t> state;    // 0 not walked, 1 being walked, 2 done
  struct Box {
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  std::vector<Box> box;     // per glyph: the box its header gives
  std::vector<Box> extent;  // per glyph: where its points lie, parts placed
  std::string* why;

  uint64_t at(uint32_t g) const { return long_index ? be32(loca.p + 4ull * g) : 2ull * be16(loca.p + 2ull * g); }

  // A simple outline: the header, end points, instructions, flags and
  // coordinates inside the glyph's bytes, and no contour that the
  // rasteriser's walk would start on the glyph's last point off the curve
  // (it then reads the point after it).
  bool simple(uint32_t g, Span& s, int contours) {
    uint64_t ends = 10;
    uint32_t n = 1u + s.u16(ends + 2u * (contours - 1));
    uint64_t p = ends + 2u * contours;
    p += 2 + s.u16(p);
    std::vector<uint8_t> flags(n);
    uint8_t f = 0, repeat = 0;
    for (uint32_t i = 0; i < n && s.ok; ++i) {
      if (repeat == 0) {
        f = s.u8(p++);
        if (f & 8) repeat = s.u8(p++);
      } else {
        --repeat;
      }
      flags[i] = f;
    }
    // The coordinates, summed as the rasteriser sums them, and the extent
    // of the points (see reach_ok).
    Box& e = extent[g];
    e = Box{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
    for (int axis = 0; axis < 2 && s.ok; ++axis) {
      uint8_t short_bit = axis ? 4 : 2, same_bit = axis ? 32 : 16;
      int32_t v = 0;
      for (uint32_t i = 0; i < n && s.ok; ++i) {
        if (flags[i] & short_bit) {
          int16_t d = s.u8(p++);
          v += (flags[i] & same_bit) ? d : -d;
        } else if (!(flags[i] & same_bit)) {
          v += static_cast<int16_t>(s.u16(p));
          p += 2;
        }
        int16_t at = static_cast<int16_t>(v);
        int16_t& lo = axis ? e.y0 : e.x0;
        int16_t& hi = axis ? e.y1 : e.x1;
        lo = std::min(lo, at);
        hi = std::max(hi, at);
      }
    }
    if (p > s.len) s.ok = false;
    if (!s.ok) return fail(why, "glyph " + std::to_string(g) + " runs past its bytes");
    uint32_t next_move = 0;
    int contour = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (next_move != i) continue;
      if (!(flags[i] & 1)) {
        if (i + 1 >= n) return fail(why, "glyph " + std::to_string(g) + " ends on a contour off the curve");
        if (flags[i + 1] & 1) ++i;
      }
      if (contour >= contours) return fail(why, "glyph " + std::to_string(g) + " has damaged contours");
      next_move = 1u + be16(s.base + ends + 2u * contour++);
    }
    points[g] = n + 2ull * contours;
    return reach_ok(g);
  }

  // The glyph's bitmap is sized by the box its header gives, and the
  // rasteriser clamps an edge above that box to the bitmap's first row,
  // except when the bitmap starts right at the baseline: there an edge
  // above the box stops the program. So a glyph whose box's top lies
  // within a quarter line of the baseline (a pixel at any size the
  // launcher draws) may not reach above it. Points left, right or below of
  // the box are clipped.
  bool reach_ok(uint32_t g) {
    if (points[g] > 0 && extent[g].y1 > box[g].y1 && std::abs(box[g].y1) <= line / 4)
      return fail(why, "glyph " + std::to_string(g) + " reaches above its box");
    return true;
  }

  // A composite: each part placed by an offset (the rasteriser cannot match
  // points), its records inside the glyph's bytes, no part that contains
  // the glyph itself, and a bounded depth and size.
  bool composite(uint32_t g, Span& s, int depth) {
    uint64_t p = 10, total = 0;
    extent[g] = Box{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
    for (bool more = true; more;) {
      uint16_t flags = s.u16(p), part = s.u16(p + 2);
      p += 4;
      if (!(flags & 2)) return fail(why, "glyph " + std::to_string(g) + " places a part by matching points");
      // The part's placement as the rasteriser applies it.
      float mtx[6] = {1, 0, 0, 1, 0, 0};
      auto word = [&](uint64_t at) { return static_cast<float>(static_cast<int16_t>(s.u16(at))); };
      if (flags & 1) {
        mtx[4] = word(p), mtx[5] = word(p + 2), p += 4;
      } else {
        mtx[4] = static_cast<int8_t>(s.u8(p)), mtx[5] = static_cast<int8_t>(s.u8(p + 1)), p += 2;
      }
      if (flags & 8) {
        mtx[0] = mtx[3] = word(p) / 16384.0f, p += 2;
      } else if (flags & 0x40) {
        mtx[0] = word(p) / 16384.0f, mtx[3] = word(p + 2) / 16384.0f, p += 4;
      } else if (flags & 0x80) {
        mtx[0] = word(p) / 16384.0f, mtx[1] = word(p + 2) / 16384.0f, mtx[2] = word(p + 4) / 16384.0f,
        mtx[3] = word(p + 6) / 16384.0f, p += 8;
      }
      if (p > s.len) s.ok = false;
      if (!s.ok) return fail(why, "glyph " + std::to_string(g) + " runs past its bytes");
      if (part < glyphs) {
        if (!walk(part, depth + 1)) return false;
        // The part's extent, placed as the rasteriser places its points
        // (scaled, then cut to whole units towards zero).
        if (points[part] > 0) {
          const Box& pe = extent[part];
          float m = std::sqrt(mtx[0] * mtx[0] + mtx[1] * mtx[1]), n = std::sqrt(mtx[2] * mtx[2] + mtx[3] * mtx[3]);
          for (int c = 0; c < 4; ++c) {
            float x = (c & 1) ? pe.x1 : pe.x0, y = (c & 2) ? pe.y1 : pe.y0;
            float tx = m * (mtx[0] * x + mtx[2] * y + mtx[4]), ty = n * (mtx[1] * x + mtx[3] * y + mtx[5]);
            if (!(std::fabs(tx) < 32767.0f && std::fabs(ty) < 32767.0f))
              return fail(why, "glyph " + std::to_string(g) + " places a part far outside the font's units");
            Box& e = extent[g];
            e.x0 = std::min(e.x0, static_cast<int16_t>(tx)), e.x1 = std::max(e.x1, static_cast<int16_t>(tx));
            e.y0 = std::min(e.y0, static_cast<int16_t>(ty)), e.y1 = std::max(e.y1, static_cast<int16_t>(ty));
          }
        }
        total += points[part];
        if (total > kMaxOutlinePoints) return fail(why, "glyph " + std::to_string(g) + " is too large once put together");
        if (height[part] + 1 > kMaxComponentDepth) return fail(why, "glyph " + std::to_string(g) + " is nested too deep");
        height[g] = std::max<uint8_t>(height[g], static_cast<uint8_t>(height[part] + 1));
      }
      more = flags & 0x20;
    }
    points[g] = total;
    return reach_ok(g);
  }

  // `depth`: the parts above this one on the walk, which also bounds the
  // walk's own recursion.
  bool walk(uint32_t g, int depth) {
    if (state[g] == 2) return true;
    if (state[g] == 1) return fail(why, "glyph " + std::to_string(g) + " contains itself");
    if (depth > kMaxComponentDepth) return fail(why, "glyph " + std::to_string(g) + " is nested too deep");
    state[g] = 1;
    uint64_t from = at(g), to = at(g + 1);
    bool ok = true;
    if (to > from) {
      Span s{glyf.p + from, to - from};
      int contours = static_cast<int16_t>(s.u16(0));
      box[g] = Box{static_cast<int16_t>(s.u16(2)), static_cast<int16_t>(s.u16(4)), static_cast<int16_t>(s.u16(6)),
                   static_cast<int16_t>(s.u16(8))};
      if (!s.ok || to - from < 10) ok = fail(why, "glyph " + std::to_string(g) + " is cut short");
      else if (contours > 0) ok = simple(g, s, contours);
      else if (contours < 0) ok = composite(g, s, depth);
    }
    state[g] = 2;
    return ok;
  }
};

// The table directory and every table and subtable the atlas rasteriser
// reads, checked against the file's bounds before it sees the bytes (it
// trusts every offset and count it finds).
bool sfnt_layout_ok(const uint8_t* d, size_t size, std::string* why) {
  if (size == 0) return fail(why, "the file is empty");
  if (size < 12) return fail(why, "too short to be a font");
  uint32_t version = be32(d);
  if (version == 0x4F54544Fu /* OTTO */)
    return fail(why, "its outlines are CFF, which the launcher's rasteriser does not read within the file");
  if (version != 0x00010000u && version != 0x74727565u /* true */) return fail(why, "not a TrueType font");
  uint32_t tables = be16(d + 4);
  if (tables == 0) return fail(why, "the font has no tables");
  if (12 + 16ull * tables > size) return fail(why, "the table directory is cut short");
  Table head, maxp, hhea, hmtx, cmap, loca, glyf;
  for (uint32_t i = 0; i < tables; ++i) {
    const uint8_t* e = d + 12 + 16 * i;
    uint64_t off = be32(e + 8), len = be32(e + 12);
    if (off + len > size) return fail(why, "the '" + tag_text(e) + "' table lies past the end of the file");
    Table t{d + off, static_cast<uint32_t>(len)};
    // Readers differ in which of two same-named tables they take: a name
    // given twice is a damaged directory.
    auto take = [&](const char* name, Table* slot) {
      if (std::memcmp(e, name, 4) != 0) return true;
      if (slot->p) return false;
      *slot = t;
      return true;
    };
    if (!take("head", &head) || !take("maxp", &maxp) || !take("hhea", &hhea) || !take("hmtx", &hmtx) ||
        !take("cmap", &cmap) || !take("loca", &loca) || !take("glyf", &glyf))
      return fail(why, "the table directory names the '" + tag_text(e) + "' table twice");
  }
  if (!head.p || head.len < 54 || be32(head.p + 12) != 0x5F0F3CF5u) return fail(why, "the font header is damaged");
  if (!maxp.p || maxp.len < 6 || be16(maxp.p + 4) == 0) return fail(why, "the glyph count is missing");
  uint32_t glyphs = be16(maxp.p + 4);
  if (!hhea.p || hhea.len < 36 || !hmtx.p) return fail(why, "the horizontal metrics are missing");
  uint32_t metrics = be16(hhea.p + 34);
  uint64_t metrics_len = 4ull * metrics + (glyphs > metrics ? 2ull * (glyphs - metrics) : 0);
  if (metrics == 0 || metrics_len > hmtx.len) return fail(why, "the horizontal metrics are damaged");
  if (!cmap.p || cmap.len < 4) return fail(why, "the character map is missing");
  if (!glyf.p) return fail(why, "the font has no TrueType outlines");
  int16_t format = static_cast<int16_t>(be16(head.p + 50));
  if (format != 0 && format != 1) return fail(why, "the glyph index format is unknown");
  uint64_t count = glyphs + 1ull, step = format ? 4 : 2;
  if (!loca.p || count * step > loca.len) return fail(why, "the glyph index is cut short");
  // Each glyph's box, which sizes its place in the atlas: a box turned
  // inside out or far larger than the font's line would not pack.
  int32_t ascent = static_cast<int16_t>(be16(hhea.p + 4)), descent = static_cast<int16_t>(be16(hhea.p + 6));
  int32_t line = ascent - descent, em = be16(head.p + 18);
  if (em < 16 || em > 16384 || line < em / 16 || line <= 0) return fail(why, "the font's line metrics are damaged");
  Outlines o{loca,
             glyf,
             format != 0,
             glyphs,
             line,
             std::vector<uint64_t>(glyphs, 0),
             std::vector<uint8_t>(glyphs, 0),
             std::vector<uint8_t>(glyphs, 0),
             std::vector<Outlines::Box>(glyphs),
             std::vector<Outlines::Box>(glyphs),
             why};
  uint64_t last = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t at = o.at(static_cast<uint32_t>(i));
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
  for (uint32_t g = 0; g < glyphs; ++g)
    if (!o.walk(g, 0)) return false;
  return cmap_ok(cmap, glyphs, why);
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
