// S-DD1 decompression chip. No model of this chip is built into this
// program: the entry points exist for the cartridge code and accept a null
// record.
#pragma once
#include <cstdint>

struct SaveLoadInfo;
struct Sdd1;

Sdd1* sdd1_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void sdd1_destroy(Sdd1* sdd1);
void sdd1_reset(Sdd1* sdd1);
void sdd1_sync();
void sdd1_saveload(Sdd1* sdd1, SaveLoadInfo* info);
uint8_t sdd1_read(Sdd1* sdd1, uint16_t address);
void sdd1_write(Sdd1* sdd1, uint16_t address, uint8_t value);
// Claims a ROM read that the chip serves; false when it declines.
bool sdd1_cpu_read(Sdd1* sdd1, uint32_t address24, uint8_t* out);
uint8_t sdd1_mmc_read(Sdd1* sdd1, uint32_t address24);
// ROM offset of an address in banks $C0-$FF, or -1.
int32_t sdd1_mmc_offset(Sdd1* sdd1, uint32_t address24);
// ROM offset of a LoROM-window address, or -1.
int32_t sdd1_lorom_window_offset(Sdd1* sdd1, uint8_t bank, uint16_t address);
void sdd1_dma_channel_write(Sdd1* sdd1, uint16_t address, uint8_t value);
void sdd1_dma_init(Sdd1* sdd1, int channel, uint32_t source24, uint32_t size);
bool sdd1_dma_active(Sdd1* sdd1, int channel);
uint8_t sdd1_dma_get_byte(Sdd1* sdd1, int channel);
