// Colour emoji: finding emoji sequences in UTF-8 text, drawing them into
// RGBA images (country flags from the flag sheet when one is loaded,
// everything else with FreeType from the installed colour-emoji font, whose
// own ligatures join a sequence into one glyph), and the sprite store that
// turns each distinct sequence into one private-use character of the font
// atlas.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "launcher/ui/emoji_ligatures.h"
#include "launcher/ui/imgui_compat.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/launcher_platform.h"
#include "launcher/lm_files.h"
#include "base/file_read.h"

// ---------------------------------------------------------------- scanning

namespace {

// One decoded code point and the bytes it took. In element(), len 0 marks the end of the text, so
// callers there test len before they trust cp.
struct Cp {
  uint32_t cp;
  int len;
};

// Decodes the UTF-8 character at byte i, which must be below n. A stray lead byte, a bad
// continuation byte or a sequence cut off by the end comes back as U+FFFD with length 1, so a
// caller that adds len moves forward on damaged text too. For example, E2 9A A1 gives 0x02, then
// 0x9A, then 0x26A1, with length 3.
Cp decode(const unsigned char* s, int n, int i) {
  unsigned char b = s[i];
  if (b < 0x80) return {b, 1};
  int need;
  uint32_t cp;
  if ((b & 0xE0) == 0xC0) {
    need = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    need = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    need = 3;
    cp = b & 0x07;
  } else {
    return {0xFFFD, 1};
  }
  // i + need is the index of the last continuation byte, so it has to be below n before the loop
  // reads that far.
  if (i + need >= n) return {0xFFFD, 1};
  for (int k = 1; k <= need; ++k) {
    unsigned char c = s[i + k];
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {cp, need + 1};
}

// Both ends are inclusive; a single code point is written with lo equal to hi.
struct Range {
  uint32_t lo, hi;
};

// Code points that element() takes as emoji on their own, with or without U+FE0F behind them. A
// character that should stay plain text unless the selector follows belongs in kWithSelector
// instead, because this table is checked first.
const Range kDefault[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Code points that count as emoji only when U+FE0F follows directly. Without it element() returns
// 0 and they stay ordinary text.
const Range kWithSelector[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA}, {0x2328, 0x2328}, {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA}, {0x24C2, 0x24C2}, {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC}, {0x2600, 0x2604}, {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D}, {0x2620, 0x2620}, {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692}, {0x2694, 0x2697}, {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7}, {0x26B0, 0x26B1}, {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3}, {0x26E9, 0x26E9}, {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704}, {0x2708, 0x2709}, {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744}, {0x2747, 0x2747}, {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

// Linear search through a whole table; N is deduced from the array, so adding a row needs no
// change elsewhere.
template <size_t N>
bool in(const Range (&t)[N], uint32_t c) {
  for (const Range& r : t)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

// A pair of these letters forms one flag; element() joins at most two.
bool is_regional(uint32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool is_skin(uint32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

// Length in bytes of the emoji element at i, 0 for none.
int element(const unsigned char* s, int n, int i) {
  if (i >= n) return 0;
  Cp b = decode(s, n, i);
  int j = i + b.len;
  // Lookahead that is valid at any position from 0 up: at or past the end it gives len 0 instead
  // of reading the text.
  auto peek = [&](int at) -> Cp { return at < n ? decode(s, n, at) : Cp{0, 0}; };
  // Keycaps: a digit, # or * counts only when U+20E3 closes it, with an optional U+FE0F between.
  // The digit 1 with both is 1 + 3 + 3 = 7 bytes, while a bare 1 returns 0 and stays text.
  if (b.cp == '#' || b.cp == '*' || (b.cp >= '0' && b.cp <= '9')) {
    Cp c = peek(j);
    if (c.len && c.cp == 0xFE0F) {
      j += c.len;
      c = peek(j);
    }
    if (c.len && c.cp == 0x20E3) return j + c.len - i;
    return 0;
  }
  // Two regional letters are taken as a pair, so a row of four splits into two flags from the
  // left. A letter without a partner still counts as an element of its own.
  if (is_regional(b.cp)) {
    Cp c = peek(j);
    if (c.len && is_regional(c.cp)) return j + c.len - i;
    return j - i;
  }
  if (in(kDefault, b.cp)) {
    Cp c = peek(j);
    if (c.len && c.cp == 0xFE0F) {
      j += c.len;
      c = peek(j);
    }
    // A skin tone joins the base before it, unless the base is itself a skin tone; two tones in a
    // row therefore stay two elements. A waving hand with a tone is 4 + 4 = 8 bytes.
    if (c.len && is_skin(c.cp) && !is_skin(b.cp)) {
      j += c.len;
      c = peek(j);
    }
    if (c.len && c.cp >= 0xE0020 && c.cp <= 0xE007E) {
      // Tag characters spell out a flag and count only once U+E007F ends them. k runs ahead while
      // j stays behind, so an unfinished tag run leaves the element at its base and the tags
      // outside it.
      int k = j;
      while (true) {
        Cp t = peek(k);
        if (!t.len) break;
        if (t.cp >= 0xE0020 && t.cp <= 0xE007E) {
          k += t.len;
          continue;
        }
        if (t.cp == 0xE007F) j = k + t.len;
        break;
      }
    }
    return j - i;
  }
  if (in(kWithSelector, b.cp)) {
    Cp c = peek(j);
    if (!c.len || c.cp != 0xFE0F) return 0;
    j += c.len;
    c = peek(j);
    if (c.len && is_skin(c.cp)) j += c.len;
    return j - i;
  }
  return 0;
}

}  // namespace

// Finds the first emoji sequence at or after from and returns 1 with its byte offset and length,
// or 0 with both outputs untouched. Further elements are taken in as long as a U+200D joins them:
// man, joiner, woman is 4 + 3 + 4 = 11 bytes. To walk a text, call again with from set to start
// plus length.
int recomp_emoji_scan(const char* text, int length, int from, int* start, int* len) {
  if (!text || !start || !len || length < 0) return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  int i = from < 0 ? 0 : from;
  while (i < length) {
    int e = element(s, length, i);
    if (e > 0) {
      int end = i + e;
      while (end < length) {
        Cp z = decode(s, length, end);
        // At the end of the text element() gives 0, so a joiner with nothing to join stays outside
        // the sequence.
        if (z.cp != 0x200D) break;
        int next = element(s, length, end + z.len);
        if (next <= 0) break;
        end += z.len + next;
      }
      *start = i;
      *len = end - i;
      return 1;
    }
    i += decode(s, length, i).len;
  }
  return 0;
}

// ---------------------------------------------------------------- flag sheet

static unsigned char* g_sheet = nullptr;
// The sheet is a grid of 26 by 26 cells, the row chosen by the first letter of the country code
// and the column by the second. These sizes are in pixels and mean something only while g_sheet is
// set.
static int g_sheet_w = 0, g_cell_w = 0, g_cell_h = 0;
// One entry per letter pair at row * 26 + column, nonzero when the cell has something drawn in it.
// DE is row 3, column 4, so entry 82.
static unsigned char g_present[676];

// Loads a flag sheet and takes ownership of its pixels. The old sheet is released only after the
// new one has loaded and passed the size check, so a failed call leaves the flags as they were.
int recomp_emoji_flags_load(const char* path) {
  if (!path || !*path) return 0;
  int w = 0, h = 0;
  unsigned char* px = launcher_image_load_rgba(path, &w, &h);
  if (!px) return 0;
  // Both sides must divide by 26 exactly, otherwise the cell borders would drift across the sheet.
  if (w < 26 || h < 26 || w % 26 || h % 26) {
    launcher_image_free(px);
    return 0;
  }
  if (g_sheet) launcher_image_free(g_sheet);
  g_sheet = px;
  g_sheet_w = w;
  g_cell_w = w / 26;
  g_cell_h = h / 26;
  for (int r = 0; r < 26; ++r)
    for (int c = 0; c < 26; ++c) {
      // A cell counts as present from its first pixel with nonzero alpha. Blank cells stay 0,
      // which lets recomp_emoji_render() turn to the font for those pairs.
      unsigned char any = 0;
      for (int y = 0; y < g_cell_h && !any; ++y)
        for (int x = 0; x < g_cell_w; ++x)
          if (px[((size_t)(r * g_cell_h + y) * w + c * g_cell_w + x) * 4 + 3]) {
            any = 1;
            break;
          }
      g_present[r * 26 + c] = any;
    }
  return 1;
}

int recomp_emoji_flags_available() { return g_sheet ? 1 : 0; }

// Maps a letter of either case to 0 to 25, and anything else to -1, which callers must reject
// before using it as an index.
static int fold_letter(int c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// Returns 1 when a sheet is loaded and has a picture for the two letters, in either case.
int recomp_emoji_flags_has(int a, int b) {
  int r = fold_letter(a), c = fold_letter(b);
  if (r < 0 || c < 0 || !g_sheet) return 0;
  return g_present[r * 26 + c];
}

// Recognises exactly one pair of regional letters and gives back its capital letters. Each letter
// is F0 9F 87 and a last byte from A6 (A) to BF (Z), so last bytes A9 and AA give D and E. Either
// output may be null when only the test matters.
int recomp_emoji_flags_code(const char* bytes, int length, char* a, char* b) {
  if (!bytes || length != 8) return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  for (int k = 0; k < 8; k += 4)
    if (s[k] != 0xF0 || s[k + 1] != 0x9F || s[k + 2] != 0x87 || s[k + 3] < 0xA6 || s[k + 3] > 0xBF) return 0;
  if (a) *a = static_cast<char>('A' + (s[3] - 0xA6));
  if (b) *b = static_cast<char>('A' + (s[7] - 0xA6));
  return 1;
}

// Scales one sheet cell to the given height, keeping its shape, and returns straight RGBA that the
// caller releases with recomp_emoji_free(). On failure it returns 0 and does not touch out.
int recomp_emoji_flags_render(int a, int b, int height, RecompEmojiImage* out) {
  int r = fold_letter(a), c = fold_letter(b);
  if (r < 0 || c < 0 || !out || !g_sheet || !g_present[r * 26 + c] || height <= 0) return 0;
  // The added half rounds to the nearest pixel: a 60 by 40 cell at height 20 gives 30.5, cut to
  // 30.
  int width = static_cast<int>(static_cast<float>(g_cell_w) * height / g_cell_h + 0.5f);
  if (width <= 0) return 0;
  unsigned char* px = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(width) * height * 4));
  if (!px) return 0;
  float sx = static_cast<float>(g_cell_w) / width, sy = static_cast<float>(g_cell_h) / height;
  for (int y = 0; y < height; ++y) {
    // Each output pixel averages the block of source pixels it covers. The block is at least one
    // pixel high and wide, so enlarging repeats pixels, and it is clipped to the cell so that the
    // neighbouring flag does not bleed in.
    int y0 = static_cast<int>(y * sy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
    y1 = std::min(y1, g_cell_h);
    for (int x = 0; x < width; ++x) {
      int x0 = static_cast<int>(x * sx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
      x1 = std::min(x1, g_cell_w);
      double ws = 0, rs = 0, gs = 0, bs = 0;
      int count = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
          const unsigned char* p = g_sheet + ((size_t)(r * g_cell_h + yy) * g_sheet_w + c * g_cell_w + xx) * 4;
          // Colours are weighted by alpha. Otherwise the unseen colour of transparent pixels would
          // tint the edges of the flag.
          double w = p[3] / 255.0;
          ws += w;
          rs += p[0] * w;
          gs += p[1] * w;
          bs += p[2] * w;
          ++count;
        }
      unsigned char* o = px + ((size_t)y * width + x) * 4;
      // With no visible source pixel there is no weight to divide by, so the pixel becomes fully
      // transparent.
      if (count == 0 || ws <= 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
      } else {
        o[0] = static_cast<unsigned char>(rs / ws + 0.5);
        o[1] = static_cast<unsigned char>(gs / ws + 0.5);
        o[2] = static_cast<unsigned char>(bs / ws + 0.5);
        // Alpha is averaged over the whole block, unlike the colours, which are divided by the
        // summed weight.
        o[3] = static_cast<unsigned char>(ws / count * 255 + 0.5);
      }
    }
  }
  out->width = width;
  out->height = height;
  out->pixels = px;
  return 1;
}

// ---------------------------------------------------------------- ligatures

namespace {

// Big-endian reads that yield 0 outside the table, so a damaged table can
// make a lookup fail but never read past its end.
struct Bytes {
  const uint8_t* p = nullptr;
  size_t n = 0;
  uint32_t u16(size_t o) const { return o + 2 <= n ? (uint32_t{p[o]} << 8) | p[o + 1] : 0; }
  uint32_t u32(size_t o) const { return o + 4 <= n ? (u16(o) << 16) | u16(o + 2) : 0; }
  // Compares len with what is left after o, so a large len cannot wrap the sum around.
  bool has(size_t o, size_t len) const { return o <= n && len <= n - o; }
};

bool is_variation_selector(uint32_t c) { return c >= 0xFE00 && c <= 0xFE0F; }

// What a shaper keeps out of sight when nothing joined it.
bool is_hidden(const EmojiGlyph& g) {
  // Glyph 0 is the font's glyph for characters it lacks; hiding it drops an unknown character
  // instead of drawing a box.
  return g.glyph == 0 || is_variation_selector(g.cp) || g.cp == 0x200D || (g.cp >= 0xE0020 && g.cp <= 0xE007F);
}

// The ligature lookups of a GSUB table, applied one after the other over a
// glyph run. Lookup flags (mark classes, mark filtering sets) are not
// looked at: colour emoji fonts join plain base glyphs only.
class LigatureTable {
 public:
  // Reads the table into lists of ligature subtable offsets, one list per lookup. The data is
  // copied and the offsets count from the start of that copy, so the caller may free its buffer. A
  // table that is too short or of another major version leaves no lookups, and apply() then only
  // drops hidden glyphs.
  void load(const uint8_t* data, size_t size) {
    bytes_.assign(data, data + size);
    lookups_.clear();
    Bytes b{bytes_.data(), bytes_.size()};
    if (size < 10 || b.u16(0) != 1) return;
    size_t features = b.u16(6), lookups = b.u16(8);
    if (!features || !lookups || !b.has(features, 2) || !b.has(lookups, 2)) return;
    // The lookups the composition and ligature features name, for any
    // script; the table's own order is the order they run in.
    std::vector<uint32_t> picked;
    uint32_t fcount = b.u16(features);
    for (uint32_t i = 0; i < fcount; ++i) {
      size_t rec = features + 2 + 6 * static_cast<size_t>(i);
      // Feature records are 6 bytes each: a 4-byte tag and a 16-bit offset counted from the start
      // of the feature list.
      if (!b.has(rec, 6)) break;
      const uint8_t* tag = b.p + rec;
      if (std::memcmp(tag, "ccmp", 4) != 0 && std::memcmp(tag, "liga", 4) != 0 && std::memcmp(tag, "rlig", 4) != 0)
        continue;
      size_t f = features + b.u16(rec + 4);
      uint32_t count = b.u16(f + 2);
      for (uint32_t k = 0; k < count && b.has(f + 4 + 2 * k, 2); ++k) picked.push_back(b.u16(f + 4 + 2 * k));
    }
    uint32_t lcount = b.u16(lookups);
    // A font whose features name no lookup gets all of its lookups tried.
    if (picked.empty())
      for (uint32_t i = 0; i < lcount; ++i) picked.push_back(i);
    // Several features or scripts can name the same lookup; sorting and removing repeats makes
    // each run once, in table order.
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    for (uint32_t index : picked) {
      if (index >= lcount) continue;
      size_t lookup = lookups + b.u16(lookups + 2 + 2 * static_cast<size_t>(index));
      if (!b.has(lookup, 6)) continue;
      uint32_t type = b.u16(lookup), subs = b.u16(lookup + 4);
      std::vector<size_t> ligs;
      for (uint32_t s = 0; s < subs; ++s) {
        size_t sub = lookup + b.u16(lookup + 6 + 2 * static_cast<size_t>(s));
        // Type 4 is a ligature lookup and type 7 wraps another type behind a 32-bit offset. Any
        // other type ends the loop, since the subtables of a lookup share its type.
        if (type == 7) {
          // Extension: format 1, the wrapped type, a 32-bit offset from here.
          if (b.u16(sub) != 1 || b.u16(sub + 2) != 4) continue;
          sub += b.u32(sub + 4);
        } else if (type != 4) {
          break;
        }
        // Only format 1 with a complete 6-byte header is kept, which ligate_at() relies on when it
        // reads the coverage offset and set count.
        if (b.has(sub, 6) && b.u16(sub) == 1) ligs.push_back(sub);
      }
      if (!ligs.empty()) lookups_.push_back(std::move(ligs));
    }
  }

  // Turns a glyph run into the glyph ids to draw. Each lookup goes over the whole run before the
  // next starts, so a later lookup can join glyphs that an earlier one made. Within a lookup the
  // first subtable that matches at a position wins, and the search then moves on to the next
  // position. Hidden glyphs are dropped only at the end because ligatures may name joiners as
  // components.
  std::vector<uint32_t> apply(std::vector<EmojiGlyph> run) const {
    for (const std::vector<size_t>& lookup : lookups_)
      for (size_t i = 0; i < run.size(); ++i)
        for (size_t sub : lookup)
          if (ligate_at(sub, run, i)) break;
    std::vector<uint32_t> out;
    for (const EmojiGlyph& g : run)
      if (!is_hidden(g)) out.push_back(g.glyph);
    return out;
  }

 private:
  // Coverage index of a glyph, -1 when the coverage table lacks it.
  long coverage(size_t at, uint32_t glyph) const {
    Bytes b{bytes_.data(), bytes_.size()};
    uint32_t format = b.u16(at), count = b.u16(at + 2);
    size_t lo = 0, hi = count;
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (format == 1) {
        if (!b.has(at + 4 + 2 * mid, 2)) return -1;
        uint32_t g = b.u16(at + 4 + 2 * mid);
        if (g == glyph) return static_cast<long>(mid);
        if (g < glyph)
          lo = mid + 1;
        else
          hi = mid;
      } else if (format == 2) {
        size_t r = at + 4 + 6 * mid;
        if (!b.has(r, 6)) return -1;
        uint32_t first = b.u16(r), last = b.u16(r + 2);
        if (glyph >= first && glyph <= last) return static_cast<long>(b.u16(r + 4) + (glyph - first));
        if (last < glyph)
          lo = mid + 1;
        else
          hi = mid;
      } else {
        return -1;
      }
    }
    return -1;
  }

  // Tries the ligature subtable at position i; on a match the joined glyph
  // takes the place of its components (and of variation selectors between
  // them that the ligature does not name).
  bool ligate_at(size_t sub, std::vector<EmojiGlyph>& run, size_t i) const {
    Bytes b{bytes_.data(), bytes_.size()};
    long cov = coverage(sub + b.u16(sub + 2), run[i].glyph);
    // The coverage index selects the ligature set, so it must be below the set count at offset 4.
    if (cov < 0 || static_cast<uint32_t>(cov) >= b.u16(sub + 4)) return false;
    size_t set = sub + b.u16(sub + 6 + 2 * static_cast<size_t>(cov));
    uint32_t count = b.u16(set);
    size_t best_end = 0;
    uint32_t best_glyph = 0, best_components = 0;
    for (uint32_t k = 0; k < count; ++k) {
      size_t lig = set + b.u16(set + 2 + 2 * static_cast<size_t>(k));
      uint32_t components = b.u16(lig + 2);
      // The component count includes the first glyph, which coverage has already matched, so only
      // components - 1 ids are stored. A ligature of three lists two.
      if (components == 0 || !b.has(lig + 4, 2 * static_cast<size_t>(components - 1))) continue;
      if (components <= best_components) continue;
      size_t j = i + 1;
      bool ok = true;
      for (uint32_t c = 1; c < components && ok; ++c) {
        // A variation selector is stepped over only when it is not the glyph wanted here, so
        // ligatures that do name the selector still match.
        uint32_t want = b.u16(lig + 4 + 2 * static_cast<size_t>(c - 1));
        while (j < run.size() && run[j].glyph != want && is_variation_selector(run[j].cp)) ++j;
        ok = j < run.size() && run[j].glyph == want;
        ++j;
      }
      if (!ok) continue;
      best_end = j;
      best_glyph = b.u16(lig);
      best_components = components;
    }
    if (!best_components) return false;
    // The code point is set to 0 so that is_hidden() does not take the joined glyph for the joiner
    // or selector it may have started from.
    run[i] = EmojiGlyph{best_glyph, 0};
    run.erase(run.begin() + static_cast<long>(i) + 1, run.begin() + static_cast<long>(best_end));
    return true;
  }

  // The offsets in lookups_ point into this copy, so the two must be replaced together, as load()
  // does.
  std::vector<uint8_t> bytes_;
  std::vector<std::vector<size_t>> lookups_;  // ligature subtables of each lookup, in table order
};

}  // namespace

// Runs the ligature step on a raw table without a font face. A null table joins nothing, but
// hidden glyphs are still removed from the result.
std::vector<uint32_t> emoji_gsub_ligate(const uint8_t* gsub, size_t size, const std::vector<EmojiGlyph>& run) {
  LigatureTable t;
  if (gsub) t.load(gsub, size);
  return t.apply(run);
}

// ---------------------------------------------------------------- FreeType

static std::string s_font_override;
// Kept apart from the path itself so that a null argument goes back to the installed fonts.
static bool s_font_overridden = false;
// g_backend holds the answer of probe() and counts only once g_probed is set.
static int g_probed = 0, g_backend = 0;

// Clearing both flags makes the next query probe again; without that the answer for the previous
// font would stay.
void recomp_emoji_set_font_for_tests(const char* path) {
  s_font_overridden = path != nullptr;
  s_font_override = path ? path : "";
  g_probed = 0;
  g_backend = 0;
}

// A regular file of bounded size (checked without blocking): FreeType reads
// the font itself and would hang on a FIFO or read a device without end.
static bool font_file_usable(const char* path) {
  RegularFile f;
  if (regular_file_open(path, kLmMaxImageBytes, &f) != FileReadStatus::kOk) return false;
  ::close(f.fd);
  return true;
}

// The override is returned unchecked, since ColourFace::open() checks the file again before
// FreeType sees it. Otherwise the first usable installed font wins.
static std::string emoji_font_path() {
  if (s_font_overridden) return s_font_override;
  static const char* const kPaths[] = {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
                                       "/usr/share/fonts/noto/NotoColorEmoji.ttf"};
  for (const char* p : kPaths)
    if (font_file_usable(p)) return p;
  return "";
}

namespace {

// One glyph's colour bitmap (premultiplied BGRA) and where it sits.
struct Placed {
  std::vector<unsigned char> bgra;
  int w = 0, h = 0, x = 0, top = 0;
};

// The open font, kept between renders so that drawing another emoji does not load the file and its
// ligatures again.
struct ColourFace {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::string path;
  LigatureTable ligatures;

  // Returns at once when p is already open. Otherwise the old face is closed first, and on failure
  // the path stays cleared, so the next call tries again. The library handle outlives a change of
  // font.
  bool open(const std::string& p) {
    if (!lib && FT_Init_FreeType(&lib) != 0) {
      lib = nullptr;
      return false;
    }
    if (face && path == p) return true;
    if (face) FT_Done_Face(face);
    face = nullptr;
    path.clear();
    if (!font_file_usable(p.c_str()) || FT_New_Face(lib, p.c_str(), 0, &face) != 0) {
      face = nullptr;
      return false;
    }
    path = p;
    // Bitmap fonts have fixed sizes only; the first is selected here and render_freetype() scales
    // the result to the height asked for.
    if (face->num_fixed_sizes > 0) FT_Select_Size(face, 0);
    FT_ULong len = 0;
    std::vector<uint8_t> gsub;
    // The first call with a null buffer asks only for the length, the second reads the table. A
    // font without one gets an empty table, which also clears the ligatures of the previous font.
    if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &len) == 0 && len > 0) {
      gsub.resize(len);
      if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, gsub.data(), &len) != 0) gsub.clear();
    }
    ligatures.load(gsub.data(), gsub.size());
    return true;
  }
};

}  // namespace

// Draws the sequence as a shaper would: its code points become the colour
// font's glyphs, the font's ligatures join them, and what is left is drawn
// side by side on one baseline, then scaled to the pixel height.
static int render_freetype(const char* bytes, int length, int height, RecompEmojiImage* out) {
  static ColourFace cf;
  std::string path = emoji_font_path();
  if (path.empty() || !cf.open(path)) return 0;
  FT_Face face = cf.face;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
  std::vector<EmojiGlyph> run;
  for (int i = 0; i < length;) {
    Cp c = decode(s, length, i);
    run.push_back(EmojiGlyph{FT_Get_Char_Index(face, c.cp), c.cp});
    i += c.len;
  }
  std::vector<uint32_t> glyphs = cf.ligatures.apply(std::move(run));
  if (glyphs.empty()) return 0;
  std::vector<Placed> placed;
  long pen = 0;
  for (uint32_t gi : glyphs) {
    if (FT_Load_Glyph(face, gi, FT_LOAD_COLOR) != 0) return 0;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return 0;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width > 0 && bm.rows > 0) {
      // Only colour bitmaps are accepted. An outline glyph is rendered to grey above and refused
      // here, so a plain text font does not pass for an emoji font.
      if (bm.pixel_mode != FT_PIXEL_MODE_BGRA) return 0;
      Placed p;
      p.w = static_cast<int>(bm.width);
      p.h = static_cast<int>(bm.rows);
      p.x = static_cast<int>(pen) + slot->bitmap_left;
      p.top = slot->bitmap_top;
      p.bgra.resize(static_cast<size_t>(p.w) * p.h * 4);
      // Copied row by row because the source rows are pitch bytes apart, which need not equal the
      // width times 4.
      for (int y = 0; y < p.h; ++y)
        std::memcpy(&p.bgra[static_cast<size_t>(y) * p.w * 4], bm.buffer + static_cast<long>(y) * bm.pitch,
                    static_cast<size_t>(p.w) * 4);
      placed.push_back(std::move(p));
    }
    // The advance is in 1/64 pixel: 8704 >> 6 is 136. A glyph without a positive advance moves the
    // pen by its bitmap width, so the next one does not land on top of it.
    long adv = slot->advance.x >> 6;
    pen += adv > 0 ? adv : static_cast<long>(bm.width);
  }
  if (placed.empty()) return 0;
  // The box around all glyphs, with y growing upwards from the baseline. A top of 101 and a height
  // of 128 give a bottom of -27 and sh = 101 + 27 = 128.
  int left = placed[0].x, right = left, top = placed[0].top, bottom = top;
  for (const Placed& p : placed) {
    left = std::min(left, p.x);
    right = std::max(right, p.x + p.w);
    top = std::max(top, p.top);
    bottom = std::min(bottom, p.top - p.h);
  }
  int sw = right - left, sh = top - bottom;
  if (sw <= 0 || sh <= 0 || sw > 16384 || sh > 4096) return 0;
  // Premultiplied canvas; glyphs that overlap are laid one over the other.
  std::vector<unsigned char> canvas(static_cast<size_t>(sw) * sh * 4, 0);
  for (const Placed& p : placed)
    for (int y = 0; y < p.h; ++y) {
      // Flips to image rows counted downwards: the highest glyph starts at row 0, and the others
      // are lowered by the difference of their tops.
      unsigned char* row = &canvas[(static_cast<size_t>(top - p.top + y) * sw + (p.x - left)) * 4];
      const unsigned char* src = &p.bgra[static_cast<size_t>(y) * p.w * 4];
      for (int x = 0; x < p.w; ++x) {
        // Premultiplied source-over: the new pixel plus what its transparency lets through of the
        // old one. Adding 127 before dividing by 255 rounds to nearest.
        unsigned inv = 255u - src[x * 4 + 3];
        for (int k = 0; k < 4; ++k)
          row[x * 4 + k] = static_cast<unsigned char>(src[x * 4 + k] + (row[x * 4 + k] * inv + 127) / 255);
      }
    }
  // Heights above 1024 are reduced, so callers must take the size from out, not from what they
  // asked for. The width follows the shape: 136 by 128 at height 16 gives 17.
  int dh = std::min(height, 1024);
  int dw = std::max(1, static_cast<int>(std::lround(static_cast<double>(sw) * dh / sh)));
  if (dw > 1024) return 0;
  unsigned char* px = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(dw) * dh * 4));
  if (!px) return 0;
  for (int y = 0; y < dh; ++y) {
    // At least one source row and column per output pixel, so cnt below is never 0 even when
    // enlarging.
    int y0 = y * sh / dh, y1 = std::max(y0 + 1, (y + 1) * sh / dh);
    for (int x = 0; x < dw; ++x) {
      int x0 = static_cast<int>(static_cast<long>(x) * sw / dw);
      int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long>(x + 1) * sw / dw));
      // Average in premultiplied form, then back to straight RGBA.
      unsigned acc[4] = {0, 0, 0, 0}, cnt = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
          const unsigned char* p = &canvas[(static_cast<size_t>(yy) * sw + xx) * 4];
          for (int k = 0; k < 4; ++k) acc[k] += p[k];
          ++cnt;
        }
      unsigned b = acc[0] / cnt, g = acc[1] / cnt, r = acc[2] / cnt, a = acc[3] / cnt;
      unsigned char* o = px + (static_cast<size_t>(y) * dw + x) * 4;
      // At alpha 255 the two forms are equal, and at 0 there is nothing to divide by. In between
      // the colour is divided back out: 64 at alpha 128 becomes 64 * 255 / 128 = 127.
      if (a == 0 || a == 255) {
        o[0] = static_cast<unsigned char>(r);
        o[1] = static_cast<unsigned char>(g);
        o[2] = static_cast<unsigned char>(b);
      } else {
        o[0] = static_cast<unsigned char>(std::min(255u, r * 255 / a));
        o[1] = static_cast<unsigned char>(std::min(255u, g * 255 / a));
        o[2] = static_cast<unsigned char>(std::min(255u, b * 255 / a));
      }
      o[3] = static_cast<unsigned char>(a);
    }
  }
  out->width = dw;
  out->height = dh;
  out->pixels = px;
  return 1;
}

// Finds out whether the font works by drawing U+1F600 at 16 pixels. The answer, good or bad, is
// kept until recomp_emoji_set_font_for_tests() clears it, so a font installed later is not
// noticed.
static void probe() {
  if (g_probed) return;
  g_probed = 1;
  RecompEmojiImage img{0, 0, nullptr};
  g_backend = render_freetype("\xF0\x9F\x98\x80", 4, 16, &img) ? 1 : 0;
  recomp_emoji_free(&img);
}

int recomp_emoji_backend_available() {
  probe();
  return g_backend;
}
const char* recomp_emoji_backend_name() {
  probe();
  return g_backend ? "freetype" : "none";
}
const char* recomp_emoji_freetype_name() {
  probe();
  return g_backend ? "freetype" : "none";
}

// Tries the flag sheet first and then the font, which also serves pairs the sheet lacks. out is
// cleared before any attempt, so it can be passed to recomp_emoji_free() after a failure too.
int recomp_emoji_render(const char* bytes, int length, int pixel_size, RecompEmojiImage* out) {
  if (!bytes || length <= 0 || pixel_size <= 0 || !out) return 0;
  *out = RecompEmojiImage{0, 0, nullptr};
  char a, b;
  // The order matters: a and b are set only when recomp_emoji_flags_code() returns 1.
  if (recomp_emoji_flags_code(bytes, length, &a, &b) && recomp_emoji_flags_has(a, b))
    return recomp_emoji_flags_render(a, b, pixel_size, out);
  probe();
  if (!g_backend) return 0;
  return render_freetype(bytes, length, pixel_size, out);
}

// Also clears the struct, so a second call on the same image does nothing.
void recomp_emoji_free(RecompEmojiImage* image) {
  if (!image) return;
  std::free(image->pixels);
  *image = RecompEmojiImage{0, 0, nullptr};
}

// ---------------------------------------------------------------- sprite store

std::vector<EmojiSprite> g_emoji_sprites;
// Maps the bytes of a sequence to its index in g_emoji_sprites. Both grow together in
// sprite_for().
static std::unordered_map<std::string, int> g_emoji_lookup;
// Pixel height at which sprites are drawn. While it is 0, sprite_for() makes none and emoji stay
// as their own bytes.
int g_emoji_px = 0;
// Set when a new sprite has pixels that the font atlas does not yet hold.
bool g_emoji_atlas_dirty = false;
// Total size of the RGBA data of the rendered sprites, used by sprite_for() to limit growth.
uint64_t g_emoji_sprite_bytes = 0;

void emoji_reset_for_tests() {
  g_emoji_sprites.clear();
  g_emoji_lookup.clear();
  g_emoji_px = 0;
  g_emoji_atlas_dirty = false;
  g_emoji_sprite_bytes = 0;
}

// Copies the pixels into the sprite and frees the image. On failure the sprite is left as it was,
// so callers pass one that is not marked rendered.
static bool render_into(EmojiSprite& s, int px) {
  RecompEmojiImage img{0, 0, nullptr};
  if (!recomp_emoji_render(s.key.data(), static_cast<int>(s.key.size()), px, &img)) return false;
  s.width = img.width;
  s.height = img.height;
  s.rgba.assign(img.pixels, img.pixels + static_cast<size_t>(img.width) * img.height * 4);
  s.rendered = true;
  recomp_emoji_free(&img);
  return true;
}

// Draws the stored sprites again at a new size. Entries are neither removed nor moved, even when
// drawing fails, since text already converted refers to them by index.
void emoji_sprites_rerender(int px) {
  g_emoji_px = px;
  g_emoji_sprite_bytes = 0;
  for (EmojiSprite& s : g_emoji_sprites) {
    s.rendered = false;
    s.rgba.clear();
    s.width = s.height = 0;
    if (render_into(s, px)) g_emoji_sprite_bytes += s.rgba.size();
  }
}

// Writes one to three bytes without a terminator, so c must not exceed 0xFFFF. U+E005, for
// example, becomes EE 80 85.
static int put_utf8(uint32_t c, char* o) {
  if (c < 0x80) {
    o[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    o[0] = static_cast<char>(0xC0 | (c >> 6));
    o[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  o[0] = static_cast<char>(0xE0 | (c >> 12));
  o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  o[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

// Returns the character that stands for a sequence, making the sprite on first use, or 0 when the
// caller should keep the original bytes.
static uint32_t sprite_for(const char* bytes, int m) {
  if (g_emoji_px <= 0) return 0;
  std::string key(bytes, m);
  auto it = g_emoji_lookup.find(key);
  if (it != g_emoji_lookup.end()) {
    const EmojiSprite& s = g_emoji_sprites[it->second];
    return s.rendered ? s.code_point : 0;
  }
  // The byte total is checked before drawing, so the last sprite admitted may carry it past the
  // limit.
  if (g_emoji_sprites.size() >= kEmojiMaxSprites || g_emoji_sprite_bytes > 0x7FFFFF) return 0;
  // The code point is the first one plus the index. emoji_restore() undoes this sum, which is why
  // entries must keep their order.
  EmojiSprite s{key, kEmojiFirstCodepoint + static_cast<uint32_t>(g_emoji_sprites.size()), 0, 0, {}, false, -1};
  if (render_into(s, g_emoji_px)) {
    g_emoji_atlas_dirty = true;
    g_emoji_sprite_bytes += s.rgba.size();
  }
  // A sequence that could not be drawn is stored as well; later lookups then return 0 without
  // drawing again until emoji_sprites_rerender() runs.
  g_emoji_lookup[key] = static_cast<int>(g_emoji_sprites.size());
  g_emoji_sprites.push_back(s);
  return s.rendered ? s.code_point : 0;
}

// Copies text to out with each drawable emoji replaced by its sprite character, and records the
// byte offset of each replacement in marks, in rising order. The result is terminated whenever
// capacity is not 0. Null text gives an empty string.
void emoji_display(const char* text, char* out, size_t capacity, EmojiMarks* marks) {
  if (marks) marks->clear();
  if (!out || capacity == 0) return;
  size_t w = 0;
  int n = text ? static_cast<int>(std::strlen(text)) : 0;
  auto copy = [&](const char* b, size_t len) {
    // One byte is held back for the terminator, and w stays at or below capacity - 1, so this does
    // not go below zero.
    size_t room = capacity - 1 - w;
    if (len > room) {
      std::string tmp(b, len);
      len = utf8_fit_len(tmp.c_str(), room);
    }
    std::memcpy(out + w, b, len);
    w += len;
  };
  int i = 0;
  while (i < n && w + 1 < capacity) {
    int s = 0, m = 0;
    if (!recomp_emoji_scan(text, n, i, &s, &m)) {
      copy(text + i, n - i);
      break;
    }
    copy(text + i, s - i);
    uint32_t c = sprite_for(text + s, m);
    if (c) {
      char enc[4];
      int el = put_utf8(c, enc);
      // A sprite character is written whole or not at all; half of one could not be turned back.
      if (w + el >= capacity) break;
      if (marks) marks->push_back(w);
      std::memcpy(out + w, enc, el);
      w += el;
    } else {
      copy(text + s, m);
    }
    i = s + m;
  }
  out[w] = 0;
}

// Reverses emoji_display(): a sprite character at a marked offset becomes its original bytes
// again, and the rest is copied byte by byte. The marks must be in rising order, since mi only
// moves forward.
std::string emoji_restore(const char* text, const EmojiMarks& marks) {
  std::string out;
  if (!text) return out;
  size_t n = std::strlen(text);
  size_t mi = 0;
  for (size_t i = 0; i < n;) {
    while (mi < marks.size() && marks[mi] < i) ++mi;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (mi < marks.size() && marks[mi] == i && i + 2 < n && (s[i] & 0xF0) == 0xE0) {
      uint32_t c = ((s[i] & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      uint32_t idx = c - kEmojiFirstCodepoint;
      // The first test is needed because idx is unsigned and would wrap for smaller characters. A
      // mark that does not point at a known sprite is ignored and its bytes are copied.
      if (c >= kEmojiFirstCodepoint && idx < g_emoji_sprites.size()) {
        out += g_emoji_sprites[idx].key;
        i += 3;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

// Edit fields keep their display form; the record of what the display pass
// put in lives beside each buffer, so a private-use character the user
// typed stays what it is.
struct FieldMarks {
  EmojiMarks marks;
  // Text length after the last edit, from which the next callback works out how much was added or
  // removed.
  int length = 0;
};
// Keyed by the address of the buffer, so an owner should call emoji_field_forget() before that
// memory serves another field.
static std::unordered_map<const void*, FieldMarks> s_field_marks;

// Tells whether a complete sprite character starts at off, so that a mark whose character was
// overwritten can be dropped.
static bool sprite_char_at(const char* buf, int len, size_t off) {
  if (off + 3 > static_cast<size_t>(len)) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(buf + off);
  if ((s[0] & 0xF0) != 0xE0) return false;
  uint32_t c = ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
  return c >= kEmojiFirstCodepoint && c - kEmojiFirstCodepoint < g_emoji_sprites.size();
}

// Runs after each edit of a text field. It moves the old marks to their new places, restores the
// real text, converts it to display form again so that newly typed emoji become sprites, and puts
// the cursor back.
int emoji_input_callback(void* data) {
  auto* d = static_cast<ImGuiInputTextCallbackData*>(data);
  if (!d || d->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
  FieldMarks& fm = s_field_marks[d->Buf];
  // An edit changes the text around the cursor only: marks before the
  // changed stretch stay, marks after it move by the change in length.
  int cur = std::clamp(d->CursorPos, 0, d->BufTextLen);
  long delta = static_cast<long>(d->BufTextLen) - fm.length;
  EmojiMarks valid;
  for (size_t off : fm.marks) {
    long o = static_cast<long>(off);
    // Typing 2 bytes up to cursor 5 gives delta 2: a mark at 0 stays, as 0 + 3 <= 3, and one at 3
    // moves to 5. Deleting 3 bytes with the cursor at 4 moves a mark at 7 to 4. A mark inside the
    // changed stretch fits neither test and is dropped.
    long moved = -1;
    if (o + 3 <= cur - std::max(delta, 0L))
      moved = o;
    else if (o >= cur - delta)
      moved = o + delta;
    if (moved >= 0 && sprite_char_at(d->Buf, d->BufTextLen, static_cast<size_t>(moved))) valid.push_back(moved);
  }
  std::sort(valid.begin(), valid.end());
  std::string restored = emoji_restore(d->Buf, valid);
  std::vector<char> disp(static_cast<size_t>(d->BufSize) + 1);
  EmojiMarks new_marks;
  emoji_display(restored.c_str(), disp.data(), disp.size(), &new_marks);
  size_t dl = std::strlen(disp.data());
  // A display form that does not fit the buffer is not written. The text stays as typed, and the
  // moved marks still describe it.
  if (dl >= static_cast<size_t>(d->BufSize)) {
    fm.marks = valid;
    fm.length = d->BufTextLen;
    return 0;
  }
  // The cursor offset changes when bytes before it shrink, so the text up to the cursor goes
  // through the same steps and its new length is the position. With ab and a 4-byte emoji before
  // it, the cursor goes from 6 to 5.
  std::string head(d->Buf, d->Buf + cur);
  EmojiMarks head_marks;
  for (size_t off : valid)
    if (off < head.size()) head_marks.push_back(off);
  std::string head_restored = emoji_restore(head.c_str(), head_marks);
  std::vector<char> hd(disp.size());
  emoji_display(head_restored.c_str(), hd.data(), hd.size(), nullptr);
  // Stored before the comparison, since the marks must be current even when the text needs no
  // change.
  fm.marks = new_marks;
  fm.length = static_cast<int>(dl);
  if (std::strcmp(disp.data(), d->Buf) == 0) return 0;
  // ImGui's own calls keep its text length and its changed state in step with the buffer. The
  // cursor is set after them because they move it.
  d->DeleteChars(0, d->BufTextLen);
  d->InsertChars(0, disp.data());
  int nc = static_cast<int>(std::strlen(hd.data()));
  d->CursorPos = d->SelectionStart = d->SelectionEnd = nc;
  return 0;
}

// Gives the real text of an edit field. A buffer that emoji_input_callback() has not seen has no
// marks and comes back unchanged; null gives an empty string.
std::string emoji_field_restore(const char* buf) {
  auto it = s_field_marks.find(buf);
  if (it == s_field_marks.end()) return buf ? buf : "";
  return emoji_restore(buf, it->second.marks);
}

void emoji_field_forget(const char* buf) { s_field_marks.erase(buf); }
