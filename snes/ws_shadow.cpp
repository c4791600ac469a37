/*
 * Stubs that keep no state, so calls work in any order.
 */
#include "snes/ws_shadow.h"

void WsShadowOnVramWrite(uint16_t, uint16_t) {}
void WsShadowReset() {}
int WsShadowBound() { return 0; }
