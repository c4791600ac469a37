// SA-1 coprocessor. No model of this chip is built into this program: the
// entry points exist for the cartridge code and accept a null record.
#pragma once
#include <cstdint>

struct SaveLoadInfo;
struct Sa1;

Sa1* sa1_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void sa1_destroy(Sa1* sa1);
void sa1_reset(Sa1* sa1);
void sa1_sync(Sa1* sa1, uint64_t master_clock);
void sa1_saveload(Sa1* sa1, SaveLoadInfo* info);
void sa1_set_cpu_bus_address(Sa1* sa1, uint32_t address24);
uint8_t sa1_cpu_read(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t open_bus);
void sa1_cpu_write(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t value);
uint8_t* sa1_cpu_memory_ptr(Sa1* sa1, uint8_t bank, uint16_t address);
int sa1_cpu_irq_pending(const Sa1* sa1);
