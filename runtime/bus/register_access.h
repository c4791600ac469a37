// The console's register entry points as the CPU-state bus and the
// interpreter reach them: system-bank addresses $2000-$5FFF.
#pragma once
#include <cstdint>

// Reads the register at the 16-bit address; unmapped addresses answer open_bus.
uint8_t ReadRegOpenBus(uint16_t address, uint8_t open_bus);
// The same with g_cpu.open_bus as the open-bus value.
uint8_t ReadReg(uint16_t address);
// Two reads, low byte first.
uint16_t ReadRegWord(uint16_t address);
// Brings the beam up to the CPU's master clock, then writes one register.
void WriteReg(uint16_t address, uint8_t value);
void WriteRegWord(uint16_t address, uint16_t value);
