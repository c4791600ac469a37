// Super FX set-ups for the native-against-interpreter harness: the game's
// two work-RAM routines that run a Super FX program, planted into a start
// state; small hand-encoded GSU programs written into the loaded image; and
// the options that compare the GSU's registers (game-pak RAM is compared
// always) with clocks, the wait for the GSU included.
#pragma once
#include <cstdint>
#include <vector>

#include "game/check/harness.h"

namespace b00test {

// Stand-ins of ours with the calling convention of the game's routines
// (JSL with a 16-bit accumulator, X = the program's ROM bank, A = its
// address): PBR = X, R15 = A (the write of R15's high byte starts the GSU),
// then wait until SFR's GO bit clears, RTL. The caller has set SCMR, CFGR and
// CLSR. Callers of $7E:DE91 pass a word in game-pak RAM at $70:0018 and read
// the program's result there.
constexpr uint32_t kSuperFxRun = 0x7EDE44;
constexpr uint32_t kSuperFxRunResult = 0x7EDE91;
void plant_superfx_routines(StartState& st);

// Writes a GSU program (its bytes, hand-encoded) into the loaded cartridge's
// ROM at a 24-bit LoROM address; it stays there until the image is loaded
// again.
void put_superfx_program(uint32_t addr, const std::vector<uint8_t>& bytes);

// `opt` with the GSU's registers compared too.
Options superfx_options(Options opt = Options());

// The GSU's registers as the harness compares them (R0-R15, SFR, PBR, ROMBR,
// RAMBR, CBR, SCBR, SCMR, COLR, POR, CFGR, CLSR); empty without a Super FX.
std::vector<uint8_t> superfx_registers();

}  // namespace b00test
