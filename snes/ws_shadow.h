// Widescreen shadow tilemap: a copy of the BG tilemaps that would let the
// widescreen picture show map columns the game has already overwritten.
// Not bound in this build: the hooks accept their calls and keep nothing.
#pragma once
#include <cstdint>

// Every VRAM data write reports the word address and the new word.
void WsShadowOnVramWrite(uint16_t wordAddress, uint16_t value);
// Clears the shadow state (nothing to clear while unbound).
void WsShadowReset();
// 0: the shadow tilemap is not bound.
int WsShadowBound();
