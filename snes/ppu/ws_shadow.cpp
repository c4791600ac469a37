// Widescreen shadow tilemap for BG1 and BG2. A world cell (column, row)
// lies in 4,096 x 512; every index formed from host positions or VRAM
// writes is checked with unsigned compares before it touches an array.
#include "snes/ppu/ws_shadow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/env.h"
#include "snes/ppu/ppu.h"

namespace {

// The frame driver's count of finished frames, handed over at start-up; a
// console nobody handed one to stays at frame 0.
const uint32_t kNoFrames = 0;
// Remembers tilemap entries by world cell, to serve tiles outside the 256-column picture. Setters
// arm a layer, WsShadowFrame makes it active and copies the view's entries into its cells, and
// VRAM writes after that go in directly unless history is retained. WsShadowTile answers from a
// cell, a periodic fold, a blank entry or the entry it was given. In retain mode rows count from
// the top of the view, so kept columns are shifted when the view seems to have moved vertically. A
// layer has to be armed again before each frame to stay active.
const uint32_t* s_frames = &kNoFrames;

constexpr int kCells = kWsShadowCols * kWsShadowRows;
constexpr int kDeck = 32;

struct PeriodCache {
  uint8_t valid, column, period;
};

// State of one layer. The four cell arrays are allocated together or not at all; valid and
// prefilled hold one bit per cell, tiles and stamps one element per cell.
struct WsShadowLayer {
  uint8_t armed, active, wide, periodic, world_set;
  int32_t direction;
  uint8_t tile_shift;
  int32_t world_x, world_y, scroll_x, scroll_y;
  uint16_t tilemap_base;
  uint16_t* tiles;
  uint8_t* valid;
  uint8_t* prefilled;
  // Holds the entry plus one, so that 0 can mean no blank entry while entry 0 itself stays usable.
  int32_t blank_tile;
  uint8_t last_prev_valid;
  int32_t prev_tile_pos[2];
  uint8_t retain_history;
  int32_t capture_cols, west_keep, east_keep, respect_game_writes;
  uint8_t reject_east_echo;
  uint8_t prev_retain;
  uint16_t prev_base;
  // Low byte of the frame count at the last VRAM write to a cell; 0 is read as no write.
  uint8_t* stamps;
  // The previous frame's view, against which the next one is compared to find vertical motion.
  uint16_t deck_tiles[kDeck * kDeck];
  uint8_t deck_flags[kDeck * kDeck];
  int32_t deck_cols, deck_rows, deck_left, deck_scroll_y;
  uint8_t deck_valid;
  const uint16_t* vram;
  PeriodCache period_cache[32];
};

WsShadowLayer s_layers[2];
uint64_t s_marginStats[2][12];
enum {
  kWestHit, kWestMiss, kEastHit, kEastMiss, kPrefill, kPrefillOverwrite, kWestFold, kEastFold, kWestBlank,
  kEastBlank, kWestFallback, kEastFallback
};

WsShadowLayer* layer_of(int layer) { return (layer == 0 || layer == 1) ? &s_layers[layer] : nullptr; }

// As unsigned values negative positions become huge, so one compare per axis covers both ends.
inline bool cell_in_range(int64_t column, int64_t row) {
  return uint64_t(column) < uint64_t(kWsShadowCols) && uint64_t(row) < uint64_t(kWsShadowRows);
}
inline uint32_t cell_index(int64_t column, int64_t row) { return uint32_t(column + row * kWsShadowCols); }
inline bool bit_get(const uint8_t* b, uint32_t i) { return (b[i >> 3] >> (i & 7)) & 1; }
inline void bit_set(uint8_t* b, uint32_t i) { b[i >> 3] |= uint8_t(1 << (i & 7)); }
inline void bit_clear(uint8_t* b, uint32_t i) { b[i >> 3] &= uint8_t(~(1 << (i & 7))); }

// Bit 9 is ignored, so 0x0000 and 0x0200 both count as empty, as does 0x0DAE.
inline bool entry_empty(uint16_t e) { return (e & 0xFDFF) == 0 || e == 0x0DAE; }
inline uint8_t frame_byte() { return uint8_t(*s_frames); }
inline int shift_of(const WsShadowLayer& L) { return L.tile_shift ? L.tile_shift : 3; }

// The memset clears the layer's settings as well as its pointers.
void free_arrays(WsShadowLayer& L) {
  std::free(L.tiles);
  std::free(L.valid);
  std::free(L.prefilled);
  std::free(L.stamps);
  std::memset(&L, 0, sizeof L);
}

bool has_arrays(const WsShadowLayer& L) { return L.tiles && L.valid && L.prefilled && L.stamps; }

// Stores a game or capture entry into a world cell.
void store_cell(WsShadowLayer& L, int64_t column, int64_t row, uint16_t e) {
  if (!cell_in_range(column, row)) return;
  uint32_t i = cell_index(column, row);
  L.tiles[i] = e;
  bit_set(L.valid, i);
  bit_clear(L.prefilled, i);
}
void invalidate_cell(WsShadowLayer& L, int64_t column, int64_t row) {
  if (cell_in_range(column, row)) bit_clear(L.valid, cell_index(column, row));
}
bool cell_valid(const WsShadowLayer& L, int64_t column, int64_t row, uint16_t* e) {
  if (!cell_in_range(column, row)) return false;
  uint32_t i = cell_index(column, row);
  if (!bit_get(L.valid, i)) return false;
  if (e) *e = L.tiles[i];
  return true;
}

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The view window of the frame: its size in tiles and its cell entries.
struct Live {
  int cols, rows, left;
  uint16_t tiles[kDeck * kDeck];
  uint8_t flags[kDeck * kDeck];
};

void capture_view(const WsShadowLayer& L, const uint16_t* vram, int shift, Live& v) {
  const int ts = 1 << shift;
  int cols = (256 >> shift) + ((L.world_x % ts) ? 1 : 0);
  if (cols < L.capture_cols) cols = L.capture_cols;
  // The deck arrays hold 32 columns. An 8-pixel view that is off the tile grid would need 33, so
  // its last column is not captured.
  if (cols > kDeck) cols = kDeck;
  v.cols = cols;
  v.rows = shift == 3 ? 29 : 16;
  v.left = L.world_x >> shift;
  for (int r = 0; r < v.rows; r++) {
    int tr = ((L.scroll_y >> shift) + r) & 31;
    for (int c = 0; c < cols; c++) {
      int tc = ((L.scroll_x >> shift) + c) & (L.wide ? 63 : 31);
      // Bit 5 of the column selects the second 32 x 32 map, 1,024 words further on, and the mask
      // wraps the address within VRAM.
      uint32_t a = (uint32_t(L.tilemap_base) + uint32_t(tr * 32 + (tc & 31)) + ((tc & 32) ? 1024u : 0u)) & 0x7FFF;
      uint16_t e = vram[a];
      v.tiles[r * kDeck + c] = e;
      v.flags[r * kDeck + c] = !entry_empty(e);
    }
  }
}

int ylog_enabled() {
  static int on = -1;
  if (on < 0) {
    const char* s = halvex_env_str("HALVEX_WS_YLOG");
    on = (s && s[0] == '1') ? 1 : 0;
  }
  return on;
}

// Vertical motion of the view between the deck and the live grid, as a
// one-row shift (-1, 0, +1) of the history strip.
int estimate_shift(WsShadowLayer& L, const Live& v, int shift, int layer) {
  const int ts = 1 << shift;
  bool crossing = false;
  if (L.deck_valid) {
    int a = L.scroll_y & (ts - 1), b = L.deck_scroll_y & (ts - 1);
    // True when the scroll passed a tile boundary by a few pixels. Going from 7 to 8 with 8-pixel
    // tiles gives offsets 7 and 0; the deck comparison is then skipped.
    crossing = (a <= 2 && b >= ts - 3) || (b <= 2 && a >= ts - 3);
  }
  int dY = 0;
  if (L.last_prev_valid) {
    dY = (L.world_y >> shift) - L.prev_tile_pos[1];
    // A jump of more than eight rows is not treated as scrolling.
    if (dY > 8 || dY < -8) dY = 0;
  }
  const bool useDeck = L.deck_valid && !crossing;
  int content = 0, best = -1, score0 = -1, count = 0;
  int dcount[kDeck] = {}, lcount[kDeck] = {};
  int dTotal = 0, lTotal = 0;
  int pop = 0, edge = 0, deckRef = -1, liveRef = -1;
  if (useDeck) {
    int bestDy = 0;
    for (int dy = -8; dy <= 8; dy++) {
      int s = ScoreLiveViewportDy(L.deck_tiles, L.deck_flags, L.deck_cols, L.deck_rows, L.deck_left, v.tiles, v.flags,
                                  v.cols, v.rows, v.left, dy, &count);
      if (dy == 0) score0 = s;
      if (s > best) {
        best = s;
        bestDy = dy;
      }
    }
    // A shift has to beat standing still by at least 2 points: with 40 against 39 the content
    // estimate stays 0.
    if (best >= 0 && bestDy != 0 && (score0 < 0 || score0 <= best - 2)) content = bestDy;
    for (int r = 0; r < L.deck_rows; r++)
      for (int c = 0; c < L.deck_cols; c++) dcount[r] += L.deck_flags[r * kDeck + c];
    for (int r = 0; r < v.rows; r++)
      for (int c = 0; c < v.cols; c++) lcount[r] += v.flags[r * kDeck + c];
    for (int r = 0; r < kDeck; r++) {
      dTotal += dcount[r];
      lTotal += lcount[r];
    }
    if (dTotal >= 8 && lTotal >= 8) {
      int base = 0, bestSum = -1, bestSh = 0;
      for (int sh = -8; sh <= 8; sh++) {
        int sum = 0;
        for (int r = 0; r < v.rows; r++) {
          int dr = r + sh;
          if (dr < 0 || dr >= L.deck_rows) continue;
          // Compares how full the rows are rather than what they hold, so this still works when
          // the entries themselves have changed.
          sum += lcount[r] < dcount[dr] ? lcount[r] : dcount[dr];
        }
        if (sh == 0) base = sum;
        if (sum > bestSum) {
          bestSum = sum;
          bestSh = sh;
        }
      }
      if (bestSum > base + 2) pop = sign(bestSh);
      if (L.deck_rows > 2) {
        int lTop = lcount[0] + lcount[1], dTop = dcount[0] + dcount[1];
        int lb = v.rows - 2, db = L.deck_rows - 2;
        int lBot = lcount[lb] + lcount[lb + 1], dBot = dcount[db] + dcount[db + 1];
        // The top two rows must have gained clearly: with none filled in the deck, three filled
        // cells are needed. A gain at the top means -1, one at the bottom +1.
        if (lTop > (dTop + 1 > 2 ? dTop + 1 : 2)) {
          edge = -1;
        } else if (lBot > (dBot + 1 > 2 ? dBot + 1 : 2)) {
          edge = 1;
        } else {
          long lm = 0, dm = 0;
          for (int r = 0; r < kDeck; r++) {
            lm += long(r) * lcount[r];
            dm += long(r) * dcount[r];
          }
          // Mean filled row, rounded to nearest. The totals are at least 8 here, so the division
          // is defined.
          long lMean = (2 * lm + lTotal) / (2 * lTotal), dMean = (2 * dm + dTotal) / (2 * dTotal);
          edge = lMean < dMean ? -1 : lMean > dMean ? 1 : 0;
        }
      }
    }
    int bestCount = 4;
    // Picks the last of the fullest deck rows, provided it has five or more filled cells;
    // otherwise the loop below falls back to the last row holding anything.
    for (int r = 0; r < L.deck_rows; r++)
      if (dcount[r] > bestCount || (dcount[r] == bestCount && deckRef >= 0 && dcount[r] >= 5)) {
        bestCount = dcount[r];
        deckRef = r;
      }
    if (deckRef < 0)
      for (int r = 0; r < L.deck_rows; r++)
        if (dcount[r]) deckRef = r;
    // The live reference follows another rule: the last row with more than four cells that is at
    // least as full as the row above it.
    for (int r = 0; r < v.rows; r++)
      if (lcount[r] > 4 && (r == 0 || lcount[r] >= lcount[r - 1])) liveRef = r;
    if (liveRef < 0)
      for (int r = 0; r < v.rows; r++)
        if (lcount[r]) liveRef = r;
  }
  // Falls back on the world position. Its motion is dropped when the first four columns match the
  // deck at least as well unshifted.
  auto dy_rule = [&]() {
    if (!dY) return 0;
    int c0 = -1, cd = -1;
    if (L.deck_valid) {
      int n4 = v.cols < 4 ? v.cols : 4;
      c0 = ScoreLiveViewportDy(L.deck_tiles, L.deck_flags, L.deck_cols, L.deck_rows, L.deck_left, v.tiles, v.flags,
                               n4, v.rows, v.left, 0, &count);
      cd = ScoreLiveViewportDy(L.deck_tiles, L.deck_flags, L.deck_cols, L.deck_rows, L.deck_left, v.tiles, v.flags,
                               n4, v.rows, v.left, dY, &count);
    }
    if (c0 >= 0 && (cd < 0 || cd <= c0)) return 0;
    return sign(dY);
  };
  int apply = 0;
  // The tests run in order of precedence and the first that speaks decides. A deck reference at
  // row 10 and a live one at row 9 give +1: the content moved up, so row r is to be read from r +
  // 1. With reject_east_echo set, the edge, content and world tests are not consulted.
  if (useDeck) {
    if (deckRef >= 0 && liveRef >= 0 && deckRef != liveRef)
      apply = sign(deckRef - liveRef);
    else if (pop)
      apply = pop;
    else if (L.reject_east_echo)
      apply = 0;
    else if (edge && !(score0 >= 0 && best >= 0 && score0 >= best - 2))
      apply = edge;
    else if (content)
      apply = sign(content);
    else
      apply = dy_rule();
  } else {
    apply = L.reject_east_echo ? 0 : dy_rule();
  }
  static int lines = 0;
  if (ylog_enabled() && lines < 200) {
    lines++;
    std::fprintf(stderr,
                 "[ws_ylog] est=%d mass=%d reveal=%d deck_d=%d world_dty=%d apply=%d ldeck=%d best=%d id=%d wy=%u "
                 "sy=%u wrap=%d\n",
                 content, pop, edge, deckRef - liveRef, dY, apply, L.deck_valid, best, layer, unsigned(L.world_y),
                 unsigned(L.scroll_y), crossing ? 1 : 0);
  }
  return apply;
}

void retain_update(WsShadowLayer& L, const Live& v, int shift, int layer) {
  // Must run before the deck is overwritten at the end, since it compares the live view with the
  // previous one.
  const int apply = estimate_shift(L, v, shift, layer);
  const int left = v.left;
  const int west = L.west_keep ? L.west_keep : 12;
  const int rows = v.rows;
  // History shift west of the view.
  if (apply) {
    for (int col = left - west; col < left; col++) {
      bool any = false;
      // Noted before the shift: a column that held nothing gets no invented entry in its entering
      // row.
      for (int r = 0; r < rows && !any; r++) any = cell_valid(L, col, r, nullptr);
      uint16_t moved[kDeck];
      bool ok[kDeck];
      // The whole column is read before any cell is stored, because source and target rows
      // overlap. A source row of -1 is out of range and reads as invalid.
      for (int r = 0; r < rows; r++) ok[r] = cell_valid(L, col, r + apply, &moved[r]);
      for (int r = 0; r < rows; r++) {
        if (ok[r])
          store_cell(L, col, r, moved[r]);
        else
          invalidate_cell(L, col, r);
      }
      if (!any) continue;
      // Shifting by -1 opens row 0, shifting by +1 opens the last row.
      const int enter = apply < 0 ? 0 : rows - 1;
      // Mirrors at the view's left edge: the column just west takes live column 0, the third one
      // west takes live column 2. If that cell is empty, the nearest filled entry of the history
      // column is used.
      int lc = left - 1 - col;
      uint16_t e = 0;
      bool got = false;
      if (lc < v.cols && v.flags[enter * kDeck + lc]) {
        e = v.tiles[enter * kDeck + lc];
        got = true;
      } else if (apply < 0) {
        for (int r = 1; r < rows && !got; r++) got = cell_valid(L, col, r, &e) && !entry_empty(e);
      } else {
        for (int r = rows - 2; r >= 0 && !got; r--) got = cell_valid(L, col, r, &e) && !entry_empty(e);
      }
      if (got) store_cell(L, col, enter, e);
    }
  }
  // Seams: empty runs above and below a history column's content.
  for (int col = left - west; col < left; col++) {
    int first = -1, last = -1;
    uint16_t e;
    for (int r = 0; r < rows; r++)
      if (cell_valid(L, col, r, &e) && !entry_empty(e)) {
        if (first < 0) first = r;
        last = r;
      }
    if (first < 0) continue;
    int bestCol = -1, bestScore = -1000;
    // Finds the live column shaped most like this one: 2 points where both are filled, minus 1
    // where the history cell alone is.
    for (int c = 0; c < 12 && c < v.cols; c++) {
      int sc = 0;
      for (int r = 0; r < rows; r++)
        if (cell_valid(L, col, r, &e) && !entry_empty(e)) sc += v.flags[r * kDeck + c] ? 2 : -1;
      if (sc > bestScore) {
        bestScore = sc;
        bestCol = c;
      }
    }
    // A weak match falls back to the mirrored column, limited to the captured width.
    int lc = bestScore >= 2 ? bestCol : left - 1 - col;
    if (lc >= v.cols) lc = v.cols - 1;
    uint16_t firstE = 0, lastE = 0;
    cell_valid(L, col, first, &firstE);
    cell_valid(L, col, last, &lastE);
    for (int r = 0; r < rows; r++) {
      if ((r >= first && r <= last) || cell_valid(L, col, r, nullptr)) continue;
      // Extends the first or last entry outwards unless the chosen live column has something in
      // that row. Cells already valid are kept, and gaps between first and last are left alone.
      uint16_t fill = r < first ? firstE : lastE;
      if (lc >= 0 && v.flags[r * kDeck + lc]) fill = v.tiles[r * kDeck + lc];
      if (!entry_empty(fill)) store_cell(L, col, r, fill);
    }
  }
  // The live grid into the strip.
  const int ts = 1 << shift;
  const int ownCols = (256 >> shift) + ((L.world_x % ts) ? 1 : 0);
  for (int c = 0; c < v.cols; c++) {
    bool echo = false;
    // Columns past the picture's own width can be the tilemap wrapping round. With 16-pixel tiles,
    // an aligned view and 24 captured columns, columns 16-23 are tested; one equal to an earlier
    // column in each row is invalidated instead of stored.
    if (L.reject_east_echo && c >= ownCols) {
      for (int e = 0; e < c && !echo; e++) {
        bool same = true;
        for (int r = 0; r < rows && same; r++)
          same = v.tiles[r * kDeck + c] == v.tiles[r * kDeck + e] && v.flags[r * kDeck + c] == v.flags[r * kDeck + e];
        echo = same;
      }
    }
    for (int r = 0; r < rows; r++) {
      if (echo)
        invalidate_cell(L, left + c, r);
      else
        store_cell(L, left + c, r, v.tiles[r * kDeck + c]);
    }
  }
  // The live view becomes the deck for the next frame's estimate.
  std::memcpy(L.deck_tiles, v.tiles, sizeof L.deck_tiles);
  std::memcpy(L.deck_flags, v.flags, sizeof L.deck_flags);
  L.deck_cols = v.cols;
  L.deck_rows = rows;
  L.deck_left = left;
  L.deck_scroll_y = L.scroll_y;
  L.deck_valid = 1;
  L.last_prev_valid = 1;
  L.prev_tile_pos[0] = L.world_x >> shift;
  L.prev_tile_pos[1] = L.world_y >> shift;
  // Stale history beyond what is kept.
  for (int r = 0; r < rows + 4; r++) {
    // Drops cells just outside the kept strips, so old history does not reappear when the view
    // moves back. The four extra rows cover cells below the view.
    for (int c = left - west - 16; c < left - west; c++) invalidate_cell(L, c, r);
    for (int c = left + v.cols + L.east_keep; c < left + v.cols + L.east_keep + 8; c++) invalidate_cell(L, c, r);
  }
}

// The inline WsShadowBound's copy of whether a layer is active.
void note_bound() { g_ws_shadow_bound = s_layers[0].active || s_layers[1].active; }

}  // namespace

// ---- VRAM writes ----

void WsShadowOnVramWrite(uint16_t wordAddress, uint16_t value) {
  for (int li = 0; li < 2; li++) {
    WsShadowLayer& L = s_layers[li];
    // Retain mode keeps the view's own rows, which world positions do not
    // address: the game's writes reach it through the frame update.
    if (!L.active || !has_arrays(L) || L.retain_history) continue;
    // The subtraction wraps at 16 bits, so an address below the map turns into a large offset and
    // fails the size test.
    uint32_t d = (uint32_t(wordAddress) - L.tilemap_base) & 0xFFFF;
    if (d >= (L.wide ? 2048u : 1024u)) continue;
    const int c = int(d & 31), r = int((d >> 5) & 31), s = shift_of(L);
    const int64_t b = L.world_x >> (s + 5);
    // A 64-column map shows two blocks of 32. A write to the half the view does not start in goes
    // to the neighbour in the last direction of travel: at world_x 600 with 8-pixel tiles the
    // block is 2, so column 5 of the other half becomes 101 going east or 37 going west.
    int64_t column;
    if (!L.wide || (b & 1) == int64_t((d >> 10) & 1))
      column = b * 32 + c;
    else
      column = (L.direction < 0 ? b - 1 : b + 1) * 32 + c;
    const int64_t t = L.world_y >> s;
    // Finds the first world row at or below the view's top that shares the map row: top 40 and map
    // row 3 give 67.
    const int64_t row = t + ((r - t) & 31);
    if (!cell_in_range(column, row)) continue;
    store_cell(L, column, row, value);
    if (L.respect_game_writes) L.stamps[cell_index(column, row)] = frame_byte();
  }
}

void WsShadowReset() {
  // Clears contents and activity but keeps the allocated arrays, the world position, and settings
  // such as the keeps, blank entry and retain mode.
  for (WsShadowLayer& L : s_layers) {
    if (L.valid) std::memset(L.valid, 0, kCells / 8);
    if (L.prefilled) std::memset(L.prefilled, 0, kCells / 8);
    if (L.stamps) std::memset(L.stamps, 0, kCells);
    L.armed = L.active = L.periodic = L.world_set = 0;
    L.last_prev_valid = L.prev_retain = 0;
    L.deck_cols = L.deck_rows = 0;
    L.deck_valid = 0;
    std::memset(L.period_cache, 0, sizeof L.period_cache);
  }
  note_bound();
}

// ---- setters ----

void WsShadowSetWorld(int layer, int32_t x, int32_t y) {
  WsShadowLayer* L = layer_of(layer);
  if (!L) return;
  if (!has_arrays(*L)) {
    L->tiles = static_cast<uint16_t*>(std::calloc(kCells, sizeof(uint16_t)));
    L->valid = static_cast<uint8_t*>(std::calloc(kCells / 8, 1));
    L->prefilled = static_cast<uint8_t*>(std::calloc(kCells / 8, 1));
    L->stamps = static_cast<uint8_t*>(std::calloc(kCells, 1));
    // If one allocation fails, the others are released and the layer stays unarmed, to be tried
    // again on the next call.
    if (!has_arrays(*L)) {
      free_arrays(*L);
      return;
    }
  }
  L->armed = L->world_set = 1;
  // Compared before world_x is overwritten; without horizontal movement the last direction stands,
  // which VRAM writes rely on.
  if (x != L->world_x) L->direction = x > L->world_x ? 1 : -1;
  // The scroll position is overwritten too, so a differing one has to be given through
  // WsShadowSetScroll after this call.
  L->world_x = L->scroll_x = x;
  L->world_y = L->scroll_y = y;
}

void WsShadowSetScroll(int layer, int32_t x, int32_t y) {
  if (WsShadowLayer* L = layer_of(layer)) {
    L->scroll_x = x;
    L->scroll_y = y;
  }
}
void WsShadowSetPeriodicFold(int layer) {
  // Arms the layer without allocating cells, as the fold reads VRAM. The periodic flag outlasts
  // the frame, but arming does not.
  if (WsShadowLayer* L = layer_of(layer)) L->armed = L->periodic = 1;
}
void WsShadowSetRetainHistory(int layer, int on) {
  if (WsShadowLayer* L = layer_of(layer)) L->retain_history = uint8_t(on);
}
void WsShadowSetRejectEastEcho(int layer, int on) {
  if (WsShadowLayer* L = layer_of(layer)) L->reject_east_echo = uint8_t(on);
}
void WsShadowSetCaptureCols(int layer, int n) {
  // Taken as a minimum width: capture_view uses at least the picture's own columns and at most 32.
  if (WsShadowLayer* L = layer_of(layer)) L->capture_cols = n;
}
void WsShadowSetWestKeep(int layer, int n) {
  // A stored 0 makes retain_update use its default of 12 columns.
  if (WsShadowLayer* L = layer_of(layer)) L->west_keep = n < 0 ? 0 : n > 32 ? 32 : n;
}
void WsShadowSetEastKeep(int layer, int n) {
  if (WsShadowLayer* L = layer_of(layer)) L->east_keep = n < 0 ? 0 : n > 32 ? 32 : n;
}
void WsShadowSetRespectGameWrites(int layer, int frames) {
  // The cap stays below 256 because the age of a stamp is measured in one byte.
  if (WsShadowLayer* L = layer_of(layer)) L->respect_game_writes = frames < 0 ? 0 : frames > 250 ? 250 : frames;
}
void WsShadowSetBlankTile(int layer, uint32_t entry) {
  if (WsShadowLayer* L = layer_of(layer)) L->blank_tile = entry < 0x10000 ? int32_t(entry + 1) : 0;
}

// ---- queries ----

int32_t WsShadowWorldX(int layer) { return layer_of(layer) ? s_layers[layer].world_x : 0; }
int32_t WsShadowWorldY(int layer) { return layer_of(layer) ? s_layers[layer].world_y : 0; }
int32_t WsShadowScrollX(int layer) { return layer_of(layer) ? s_layers[layer].scroll_x : 0; }
int32_t WsShadowScrollY(int layer) { return layer_of(layer) ? s_layers[layer].scroll_y : 0; }
int32_t WsShadowPresentWorldY(int layer) {
  const WsShadowLayer* L = layer_of(layer);
  if (!L) return 0;
  // Retained rows count from the top of the view, so there the scroll position is the matching
  // origin.
  return L->retain_history ? L->scroll_y : L->world_y;
}
bool WsShadowLayerActive(int layer) {
  const WsShadowLayer* L = layer_of(layer);
  return L && L->active && (L->periodic || has_arrays(*L));
}
int WsShadowLookupWorldTile(int layer, int column, int row, uint16_t* out) {
  const WsShadowLayer* L = layer_of(layer);
  if (!L || !has_arrays(*L)) return 0;
  uint16_t e;
  if (!cell_valid(*L, column, row, &e)) return 0;
  if (out) *out = e;
  return 1;
}
int WsShadowDebugCell(int layer, int column, int row, uint16_t* out) {
  const WsShadowLayer* L = layer_of(layer);
  if (!L || !has_arrays(*L)) return 0;
  uint16_t e;
  if (!cell_valid(*L, column, row, &e)) return 0;
  if (out) *out = e;
  // 2 tells a prefilled cell from 1, one written by a capture, a VRAM write or a forced tile.
  return bit_get(L->prefilled, cell_index(column, row)) ? 2 : 1;
}
void WsShadowGetMarginStats(int layer, uint64_t out[12]) {
  if (!out) return;
  // These counters run on across WsShadowReset.
  if (layer_of(layer))
    std::memcpy(out, s_marginStats[layer], sizeof s_marginStats[layer]);
  else
    std::memset(out, 0, sizeof(uint64_t) * 12);
}
int WsShadowGetSetting(int layer, int which) {
  const WsShadowLayer* L = layer_of(layer);
  if (!L) return 0;
  switch (which) {
    case kWsSetWestKeep: return L->west_keep;
    case kWsSetEastKeep: return L->east_keep;
    case kWsSetRespect: return L->respect_game_writes;
    default: return L->blank_tile;
  }
}

// ---- writers ----

namespace {
WsShadowLayer* writable(int layer, int column, int row) {
  WsShadowLayer* L = layer_of(layer);
  if (!L || !(L->active || L->periodic) || !has_arrays(*L) || !cell_in_range(column, row)) return nullptr;
  return L;
}
}  // namespace

void WsShadowPrefillTile(int layer, int column, int row, uint16_t entry) {
  WsShadowLayer* L = layer_of(layer);
  if (!L || L->retain_history || !(L->active || L->periodic) || !has_arrays(*L)) return;
  if (!cell_in_range(column, row)) {
    // A position outside the world still counts as a prefill although nothing is stored.
    s_marginStats[layer][kPrefill]++;
    return;
  }
  const uint32_t i = cell_index(column, row);
  if (!bit_get(L->valid, i)) {
    L->tiles[i] = entry;
    bit_set(L->valid, i);
    bit_set(L->prefilled, i);
    s_marginStats[layer][kPrefill]++;
  } else if (bit_get(L->prefilled, i) && L->tiles[i] != entry) {
    // Only a cell that came from a prefill is replaced; anything stored through store_cell has
    // lost that mark and wins.
    L->tiles[i] = entry;
    s_marginStats[layer][kPrefillOverwrite]++;
  }
}

void WsShadowForceTile(int layer, int column, int row, uint16_t entry) {
  WsShadowLayer* L = writable(layer, column, row);
  if (!L || L->retain_history) return;
  const uint32_t i = cell_index(column, row);
  const int n = L->respect_game_writes;
  const uint8_t s = L->stamps[i];
  // The age is taken modulo 256, so a stamp of 250 at frame byte 4 is 10 frames old and blocks the
  // forced tile when n is 10 or more.
  if (n && s && uint8_t(frame_byte() - s) <= n) return;
  store_cell(*L, column, row, entry);
}

namespace {
bool west_viewport_cell(const WsShadowLayer& L, int column, int row) {
  // Limits these writers to rows of the view and columns left of it, the part retain_update keeps
  // as history.
  const int s = shift_of(L);
  return column < (L.world_x >> s) && row >= 0 && row < (s == 4 ? 16 : 29);
}
}  // namespace

void WsShadowPrefillWestViewportTile(int layer, int column, int row, uint16_t entry) {
  WsShadowLayer* L = writable(layer, column, row);
  if (!L || !L->retain_history || !west_viewport_cell(*L, column, row)) return;
  if (!cell_valid(*L, column, row, nullptr)) store_cell(*L, column, row, entry);
}
void WsShadowForceWestViewportTile(int layer, int column, int row, uint16_t entry) {
  WsShadowLayer* L = writable(layer, column, row);
  if (!L || !L->retain_history || !west_viewport_cell(*L, column, row)) return;
  store_cell(*L, column, row, entry);
}
void WsShadowInvalidateTile(int layer, int column, int row) {
  WsShadowLayer* L = layer_of(layer);
  if (L && has_arrays(*L)) invalidate_cell(*L, column, row);
}
void WsShadowContinueSeam(int) {}
void WsShadowExtendEdges(int) {}
void WsShadowExtendSolidEdges(int) {}

// ---- per frame ----

void WsShadowFrame(const Ppu* ppu) {
  if (!ppu) return;
  for (int li = 0; li < 2; li++) {
    WsShadowLayer& L = s_layers[li];
    // Arming lasts for one frame; a layer no setter armed since the last call turns inactive here.
    L.active = L.armed;
    L.armed = 0;
    note_bound();
    if (!L.active) continue;
    L.wide = ppu->bgsc[li] & 1;
    L.world_set = 0;
    L.tile_shift = ((ppu->bgmode >> (4 + li)) & 1) ? 4 : 3;
    const uint16_t base = uint16_t((ppu->bgsc[li] << 8) & 0xFC00);
    if (L.periodic) {
      // The fold reads the layer's own map, with or without cell arrays.
      L.vram = ppu->vram;
      L.tilemap_base = base;
      // The map may have changed since the last frame, so no period found earlier can be kept.
      std::memset(L.period_cache, 0, sizeof L.period_cache);
    }
    if (!has_arrays(L)) continue;
    // Cells from world mode or from another map base do not match the retained rows, so the
    // history starts empty.
    if (L.retain_history && (!L.prev_retain || L.prev_base != base)) {
      std::memset(L.valid, 0, kCells / 8);
      std::memset(L.prefilled, 0, kCells / 8);
      std::memset(L.stamps, 0, kCells);
      L.last_prev_valid = 0;
      L.deck_valid = 0;
    }
    L.prev_retain = L.retain_history;
    L.prev_base = base;
    L.tilemap_base = base;
    const int shift = L.tile_shift;
    static Live v;
    capture_view(L, ppu->vram, shift, v);
    if (!L.retain_history) {
      const int64_t wc = L.world_x >> shift, wr = L.world_y >> shift;
      // Cells the view has left stay valid, and they later fill the side columns; positions
      // outside the world are dropped by store_cell.
      for (int r = 0; r < v.rows; r++)
        for (int c = 0; c < v.cols; c++) store_cell(L, wc + c, wr + r, v.tiles[r * kDeck + c]);
      continue;
    }
    retain_update(L, v, shift, li);
  }
}

// ---- the renderer's question ----

namespace {

// Entry at column `col` (0-63) of tilemap row `row` of the layer's map.
inline uint16_t ring_entry(const WsShadowLayer& L, int row, int col) {
  col &= 63;
  uint32_t a = uint32_t(L.tilemap_base) + uint32_t(row * 32 + (col & 31)) + ((col & 32) ? 1024u : 0u);
  return L.vram[a & 0x7FFF];
}

int find_period(WsShadowLayer& L, int row, int m) {
  PeriodCache& pc = L.period_cache[row & 31];
  // The first visible column is part of the key, as the 32 columns tested start there.
  if (pc.valid && pc.column == m) return pc.period;
  int found = 0;
  static const int kPeriods[3] = {4, 8, 16};
  for (int p : kPeriods) {
    bool fits = true;
    // Looks for the shortest of the three periods that holds over columns m to m + 31; 0 means
    // none does, and that answer is cached too.
    for (int j = m + p; j <= m + 31 && fits; j++) fits = ring_entry(L, row, j - p) == ring_entry(L, row, j);
    if (fits) {
      found = p;
      break;
    }
  }
  pc = PeriodCache{1, uint8_t(m), uint8_t(found)};
  return found;
}

}  // namespace

uint16_t WsShadowTile(int layer, int x, int tilemapY, int hofs, uint32_t wordIndex, uint16_t entry) {
  WsShadowLayer* Lp = layer_of(layer);
  if (!Lp || !Lp->active) return entry;
  WsShadowLayer& L = *Lp;
  const int s = shift_of(L), ts = 1 << s;
  // A tile wholly within the picture keeps its entry. With 8-pixel tiles x = 248 is inside, while
  // x = 250 crosses the right edge and is looked up as east.
  const bool inside = L.tile_shift == 0 ? (x >= 0 && x < 249) : (x >= 0 && x + ts <= 256);
  if (inside) return entry;
  const bool west = x < 0;
  uint64_t* st = s_marginStats[layer];
  if (has_arrays(L)) {
    const int64_t ry = int64_t((tilemapY - L.scroll_y) & 0x3FF) + (L.retain_history ? (L.scroll_y & (ts - 1)) : L.world_y);
    const int64_t rx = int64_t(x) + L.world_x;
    uint16_t e;
    if (rx >= 0 && ry >= 0 && cell_valid(L, rx >> s, ry >> s, &e)) {
      st[west ? kWestHit : kEastHit]++;
      return e;
    }
  }
  // Counted as a miss even if the fold or blank entry supplies the tile, so those counters are
  // subsets of the misses.
  st[west ? kWestMiss : kEastMiss]++;
  if (L.periodic && L.vram) {
    const uint32_t w = (wordIndex - L.tilemap_base) & 0xFFFF;
    if (w < 2048) {
      const int row = int((w >> 5) & 31);
      const int m = (hofs >> s) & 63;
      const int p = find_period(L, row, m);
      if (p) {
        const int col = int((w & 31) | ((w >> 10) & 1) << 5);
        const int u = col - m;
        // Columns fewer than 32 to the right of the first visible one, counted round the ring,
        // keep their own entry.
        if (!(u & 32)) return entry;
        st[west ? kWestFold : kEastFold]++;
        // Replaces a column of the ring's far half by one in the visible pattern: with m = 10,
        // column 45 and period 8 the distance is 35, so column 13 is read.
        return ring_entry(L, row, m + ((u & 63) % p));
      }
    }
  }
  if (L.blank_tile) {
    st[west ? kWestBlank : kEastBlank]++;
    return uint16_t(L.blank_tile - 1);
  }
  st[west ? kWestFallback : kEastFallback]++;
  return entry;
}

// Compares live row r with deck row r + dy over the world columns both views share, so horizontal
// movement does not count against the match. Both arrays must use rows of 32 entries.
int ScoreLiveViewportDy(const uint16_t* deckTiles, const uint8_t* deckFlags, int deckCols, int deckRows, int deckLeft,
                        const uint16_t* liveTiles, const uint8_t* liveFlags, int liveCols, int liveRows, int liveLeft,
                        int dy, int* outCount) {
  int count = 0;
  if (outCount) *outCount = 0;
  if (deckRows <= 0 || liveCols <= 0 || deckCols <= 0) return -1;
  const int from = deckLeft > liveLeft ? deckLeft : liveLeft;
  const int to = deckLeft + deckCols < liveLeft + liveCols ? deckLeft + deckCols : liveLeft + liveCols;
  // Fewer than four shared columns give no verdict, returned as -1.
  if (to - from < 4) return -1;
  int score = 0;
  for (int wc = from; wc < to; wc++) {
    const int dc = wc - deckLeft, lc = wc - liveLeft;
    for (int r = 0; r < liveRows; r++) {
      const int dr = r + dy;
      if (dr < 0 || dr >= deckRows) continue;
      const bool dn = deckFlags[dr * kDeck + dc], ln = liveFlags[r * kDeck + lc];
      if (dn) {
        count++;
        // Equal entries score 2, and differing ones 1 as long as both cells are filled.
        if (ln) score += deckTiles[dr * kDeck + dc] == liveTiles[r * kDeck + lc] ? 2 : 1;
      } else if (ln) {
        count++;
      }
    }
  }
  if (outCount) *outCount = count;
  // With fewer than 16 cells filled on either side the score is withheld, though outCount still
  // reports the number.
  return count < 16 ? -1 : score;
}

// The pointer is kept and read later, so the counter must stay alive; null returns to the constant
// 0.
void WsShadowSetFrameCounter(const uint32_t* frames) { s_frames = frames ? frames : &kNoFrames; }
