// The console's clocks (NTSC), counted in master clocks (21.477 MHz) unless
// a name says otherwise. Everything that converts between the CPU's master
// clock, the beam, DRAM refresh and the APU takes its numbers from here.
#pragma once
#include <cstdint>

constexpr uint64_t kMasterHz = 21477272;

// The CPU's instruction clock: a cycle with a bus access takes its
// region's speed (6, 8 or 12 master clocks), one without takes 6.
constexpr uint32_t kClocksPerInternalCycle = 6;
// (An instruction's master clocks from its cycles and bus accesses are the
// interpreter's interp816_insn_clocks, cpu/interp816.h, given this.)

// Beam.
constexpr uint32_t kClocksPerLine = 1364;
constexpr uint32_t kLinesPerFrame = 262;
constexpr uint32_t kClocksPerFrame = kClocksPerLine * kLinesPerFrame;  // 357,368
constexpr uint32_t kLastLine = kLinesPerFrame - 1;                      // 261
// A line's dots (its H positions as the H timer counts them) are 4 master
// clocks each.
constexpr uint32_t kClocksPerDot = 4;
constexpr uint32_t kLastDot = kClocksPerLine / kClocksPerDot - 1;  // 340
constexpr uint32_t kVisibleLines = 224;
constexpr uint32_t kVblankStartLine = kVisibleLines + 1;                // 225
constexpr uint32_t kVblankStartClock = kVblankStartLine * kClocksPerLine;  // 306,900

// DRAM refresh: the CPU stops for 40 master clocks (5 of its cycles) once a
// line, as the beam passes H 538. A stretch of 4,097 lines or more between
// two charges is no work (the CPU was not running): it owes nothing.
constexpr uint32_t kRefreshClocks = 40;
constexpr uint32_t kRefreshCpuCycles = 5;
constexpr uint32_t kRefreshH = 538;
constexpr uint64_t kRefreshWorkLimit = uint64_t(4097) * kClocksPerLine - 1;  // 5,588,307

// APU: the SPC700 runs 17,088 of its cycles in the time of one video frame;
// the ratio is exact as a fraction and rounded once as a double.
constexpr uint64_t kApuCyclesPerFrame = 17088;
constexpr double kApuCyclesPerMasterClock = double(kApuCyclesPerFrame) / double(kClocksPerFrame);
// The S-DSP's output rate in samples a second.
constexpr uint32_t kDspSampleRate = 32040;
