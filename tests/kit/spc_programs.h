// Small SPC700 programs that tests put straight into audio RAM.
#pragma once

#include <cstddef>
#include <cstdint>

#include "snes/audio/apu.h"
#include "snes/audio/spc.h"

namespace testkit {

// Counts timer 0's ticks (divider 16) into port 0, from $0200:
//   loop: MOV A,$FD ; BEQ loop ; INC $10 ; MOV A,$10 ; MOV $F4,A ; BRA loop
inline void spc_counter_at_port0(Apu* apu) {
  const uint8_t prog[] = {0xE4, 0xFD, 0xF0, 0xFC, 0xAB, 0x10, 0xE4, 0x10, 0xC4, 0xF4, 0x2F, 0xF4};
  for (size_t i = 0; i < sizeof prog; i++) apu->ram[0x200 + i] = prog[i];
  apu_cpuWrite(apu, 0xFA, 0x10);
  apu_cpuWrite(apu, 0xF1, 0x01);
  apu->spc->pc = 0x0200;
  apu->cpuCyclesLeft = 0;
}

}  // namespace testkit
