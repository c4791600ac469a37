// Cx4 coprocessor. No model of this chip is built into this program: the
// entry points exist for the cartridge code and accept a null record.
#pragma once
#include <cstdint>

struct SaveLoadInfo;
struct Cx4;

Cx4* cx4_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
// Null path = the default data-ROM files. 1 on success, 0 otherwise.
int cx4_load_firmware(Cx4* cx4, const char* path);
void cx4_destroy(Cx4* cx4);
void cx4_reset(Cx4* cx4);
void cx4_sync(Cx4* cx4, uint64_t master_clock);
void cx4_saveload(Cx4* cx4, SaveLoadInfo* info);
void cx4_saveload_clock(Cx4* cx4, SaveLoadInfo* info);
uint8_t cx4_read(Cx4* cx4, uint16_t address);
void cx4_write(Cx4* cx4, uint16_t address, uint8_t value);
bool cx4_owns_bus(const Cx4* cx4);
uint8_t cx4_read_vector_override(Cx4* cx4, uint16_t address);
uint8_t* cx4_ram_ptr(Cx4* cx4, uint16_t address);
int cx4_irq_pending(const Cx4* cx4);
