// The CPU-state bus: every memory access of translated code and of the
// interpreter bridge. Work RAM is decided first with a few compares.
#pragma once
#include <cstdint>

#include "runtime/cpu_state.h"

// Cartridge image and battery RAM of the running console (published by
// SnesInit; defined in runtime/common_cpu_infra.cpp).
extern uint8_t* g_rom;
extern uint8_t* g_sram;
extern int g_sram_size;

// Activity counters for the audio pacing.
extern uint64_t g_main_cpu_cycles_estimate;
extern uint64_t g_apu_pace_cycles_estimate;
// Set after the first off-rails ROM pointer request.
extern uint8_t g_fail;

uint8_t cpu_read8(CpuState* cpu, uint8_t bank, uint16_t address);
uint16_t cpu_read16(CpuState* cpu, uint8_t bank, uint16_t address);
void cpu_write8(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value);
void cpu_write16(CpuState* cpu, uint8_t bank, uint16_t address, uint16_t value);

// The same, charging the access time to master_cycles first.
uint8_t cpu_read8_paced(CpuState* cpu, uint8_t bank, uint16_t address);
uint16_t cpu_read16_paced(CpuState* cpu, uint8_t bank, uint16_t address);
void cpu_write8_paced(CpuState* cpu, uint8_t bank, uint16_t address, uint8_t value);
void cpu_write16_paced(CpuState* cpu, uint8_t bank, uint16_t address, uint16_t value);

// Master clocks of one access at a 24-bit address (6, 8 or 12).
uint32_t cpu_region_speed(uint32_t address24);

// Offset into g_sram, or -1 when the address is not battery RAM.
int32_t cpu_sram_offset(uint8_t bank, uint16_t address);

// Host pointer behind a 24-bit address; never null (off-rails requests get
// the start of the ROM image, or a guard buffer before any console exists).
uint8_t* RomPtr(uint32_t address24);
uint8_t* SnesRomPtr(uint32_t address24);
uint8_t* IndirPtrDB(uint8_t dp, uint16_t offset);
uint8_t* IndirPtr_Slow(const uint8_t* longAddr, uint16_t offset);
void MemCpy(void* dst, const void* src, int length);

uint8_t recomp_read_internal_reg(uint16_t address);
void recomp_write_internal_reg(uint16_t address, uint8_t value);

using StageWindowStoreHook = void (*)(uint16_t address, uint32_t interpPc);
void cpu_set_stage_window_store_hook(StageWindowStoreHook hook);
