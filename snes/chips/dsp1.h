// DSP-1 coprocessor. No model of this chip is built into this program: the
// entry points exist for the cartridge code and accept a null record.
#pragma once
#include <cstdint>

struct SaveLoadInfo;
struct Dsp1;

Dsp1* dsp1_create();
// Null path = the default firmware files. 1 on success, 0 otherwise.
int dsp1_load_firmware(Dsp1* dsp, const char* path);
void dsp1_destroy(Dsp1* dsp);
void dsp1_reset(Dsp1* dsp);
void dsp1_sync(Dsp1* dsp, uint64_t master_clock);
void dsp1_saveload(Dsp1* dsp, SaveLoadInfo* info);
// reg 0 = data register, 1 = status register (S-CPU address bit 12).
uint8_t dsp1_read(Dsp1* dsp, int reg);
void dsp1_write(Dsp1* dsp, int reg, uint8_t value);
