// The count of frames the console has completed: RtlRunFrame moves it on at
// each frame's end, a console reset of the host pacing sets it back to 0.
// Defined once, in runtime/bus/frame_counter.cpp, so that every part that reads
// it (traces, the watchdog, the rollback residue) links it alone.
#pragma once
#include <cstdint>

extern uint32_t snes_frame_counter;
