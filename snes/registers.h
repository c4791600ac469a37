// Console-side helpers shared by the register entry points.
#pragma once
#include <cstdint>

struct Snes;

// A CPU read of APU port $2140-$217F (address & 3): under the APU lock,
// after bringing the APU up to the CPU, through the port-read observers.
uint8_t snes_apu_port_read(Snes* snes, uint16_t address);
