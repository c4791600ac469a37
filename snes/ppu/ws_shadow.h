// Widescreen shadow tilemap: for BG1 and BG2, a 4,096 x 512 model of the
// level's tilemap, kept from the game's VRAM writes and from what is visible
// each frame, that tells the per-layer renderer which entry belongs at a
// column outside the console's view. A retain-history mode keeps instead a
// strip of the view's own rows; a periodic-fold mode repeats a tilemap row
// whose content is periodic. Idle until a host arms a layer.
#pragma once
#include <cstdint>

struct Ppu;

constexpr int kWsShadowCols = 4096;
constexpr int kWsShadowRows = 512;

// Every VRAM data write reports the word address and the new word.
void WsShadowOnVramWrite(uint16_t wordAddress, uint16_t value);
// Forgets every cell (arrays kept) and disarms both layers.
void WsShadowReset();
// Where the count of finished frames lives (null: none, frame 0 for good);
// a game write stays in force for a number of frames counted there.
void WsShadowSetFrameCounter(const uint32_t* frames);
// Non-zero while a layer takes part (VRAM writes must then be reported);
// kept by the frame start and the reset, which alone switch layers.
inline uint8_t g_ws_shadow_bound = 0;
inline int WsShadowBound() { return g_ws_shadow_bound; }

// ---- setters (layer 0 = BG1, 1 = BG2; other indexes are ignored) ----
void WsShadowSetWorld(int layer, int32_t x, int32_t y);
void WsShadowSetScroll(int layer, int32_t x, int32_t y);
void WsShadowSetPeriodicFold(int layer);
void WsShadowSetRetainHistory(int layer, int on);
void WsShadowSetRejectEastEcho(int layer, int on);
void WsShadowSetCaptureCols(int layer, int n);
void WsShadowSetWestKeep(int layer, int n);
void WsShadowSetEastKeep(int layer, int n);
void WsShadowSetRespectGameWrites(int layer, int frames);
void WsShadowSetBlankTile(int layer, uint32_t entry);

// ---- queries ----
int32_t WsShadowWorldX(int layer);
int32_t WsShadowWorldY(int layer);
int32_t WsShadowScrollX(int layer);
int32_t WsShadowScrollY(int layer);
int32_t WsShadowPresentWorldY(int layer);
bool WsShadowLayerActive(int layer);
int WsShadowLookupWorldTile(int layer, int column, int row, uint16_t* out);
int WsShadowDebugCell(int layer, int column, int row, uint16_t* out);
void WsShadowGetMarginStats(int layer, uint64_t out[12]);
// Retain mode's settings as stored (tests and diagnostics).
int WsShadowGetSetting(int layer, int which);
enum { kWsSetWestKeep, kWsSetEastKeep, kWsSetRespect, kWsSetBlank };

// ---- writers for a caller that knows level content ----
void WsShadowPrefillTile(int layer, int column, int row, uint16_t entry);
void WsShadowForceTile(int layer, int column, int row, uint16_t entry);
void WsShadowPrefillWestViewportTile(int layer, int column, int row, uint16_t entry);
void WsShadowForceWestViewportTile(int layer, int column, int row, uint16_t entry);
void WsShadowInvalidateTile(int layer, int column, int row);
void WsShadowContinueSeam(int layer);
void WsShadowExtendEdges(int layer);
void WsShadowExtendSolidEdges(int layer);

// ---- per frame and per fetched entry ----
void WsShadowFrame(const Ppu* ppu);
uint16_t WsShadowTile(int layer, int x, int tilemapY, int hofs, uint32_t wordIndex, uint16_t entry);

// Scores how well the live view matches the deck shifted by dy rows;
// -1 when too little overlaps. Grids are row-major with 32 entries per row.
int ScoreLiveViewportDy(const uint16_t* deckTiles, const uint8_t* deckFlags, int deckCols, int deckRows, int deckLeft,
                        const uint16_t* liveTiles, const uint8_t* liveFlags, int liveCols, int liveRows, int liveLeft,
                        int dy, int* outCount);
