/*
 * Gives the shared frame counter its storage, starting at zero.
 */
#include "runtime/bus/frame_counter.h"

uint32_t snes_frame_counter = 0;
