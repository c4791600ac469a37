// Cx4 coprocessor (HG51B S169): 16-bit instruction words run from two
// 256-word program cache pages filled from the cartridge bus, 24-bit values,
// 3 KiB of data RAM shared with the S-CPU, a 1,024-entry data ROM built from
// closed forms, DMA, and a register window at $7F40-$7FAF.
#pragma once
#include <cstdint>

struct SaveLoadInfo;

struct Cx4RunEntry {
  uint32_t sequence;
  uint16_t page;
  uint8_t pc;
  uint32_t base;
};

struct Cx4 {
  uint16_t program_cache[2][256];
  uint32_t data_rom[1024];
  uint8_t data_ram[3072];
  uint16_t program_page;
  uint8_t pc;
  uint8_t flag_n, flag_z, flag_c, flag_v;
  uint8_t irq_flag;
  uint32_t a;
  uint16_t p;
  uint64_t mac;
  uint32_t mdr, rom_data, ram_data, mar, dpr;
  uint32_t gpr[16];
  uint8_t locked, halted, irq_disable, rom_config;
  uint8_t vectors[32];
  uint8_t rom_wait, ram_wait;
  uint8_t suspended, suspend_cycles;
  uint8_t cache_load_pending, cache_page;
  uint8_t page_lock[2];
  uint32_t cache_tag[2];
  uint32_t program_base;
  uint16_t start_page;
  uint8_t start_pc;
  uint8_t dma_pending;
  uint32_t dma_source, dma_dest;
  uint16_t dma_length;
  uint8_t bus_busy, bus_read_pending, bus_write_pending, bus_countdown;
  uint32_t bus_address;
  uint32_t stack[8];
  uint8_t* rom;
  uint32_t rom_size;
  uint8_t* ram;
  uint32_t ram_size;
  uint8_t irq_line;
  uint32_t data_rom_ready;
  uint64_t last_clock;
  int64_t cycle_budget;
  uint32_t clock_remainder;
  uint32_t sync_busy;
  Cx4RunEntry run_ring[4096];
  uint64_t run_count;
  uint64_t instructions;
  uint32_t rdrom_hits, rdrom_warned;
  uint8_t rdrom_seen[128];
  uint32_t rdrom_block_hits[4];
  uint32_t rdrom_min, rdrom_max, rdrom_range_valid;
};

Cx4* cx4_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
// Builds the data ROM and cross-checks it against a data-ROM file when one
// is found (rom_path: the game's ROM, whose folder is searched too; may be
// null). 1 on success, 0 for a null record.
int cx4_load_firmware(Cx4* cx4, const char* rom_path);
int cx4_firmware_loaded(const Cx4* cx4);
void cx4_synthesize_data_rom(Cx4* cx4);
void cx4_destroy(Cx4* cx4);
void cx4_reset(Cx4* cx4);
void cx4_sync(Cx4* cx4, uint64_t master_clock);
// Whether the chip does nothing until the S-CPU touches it: halted, with no
// cache load, DMA, bus access, lock or suspension under way. Its sync then
// only counts the clock's remainder, which ends the same however the time
// is cut up.
inline bool cx4_idle(const Cx4* c) {
  return c->halted && !c->cache_load_pending && !c->dma_pending && !c->bus_busy && !c->locked && !c->suspended;
}
void cx4_saveload(Cx4* cx4, SaveLoadInfo* info);
void cx4_saveload_clock(Cx4* cx4, SaveLoadInfo* info);
uint8_t cx4_read(Cx4* cx4, uint16_t address);
void cx4_write(Cx4* cx4, uint16_t address, uint8_t value);
bool cx4_owns_bus(const Cx4* cx4);
uint8_t cx4_read_vector_override(Cx4* cx4, uint16_t address);
uint8_t* cx4_ram_ptr(Cx4* cx4, uint16_t address);
int cx4_irq_pending(const Cx4* cx4);
void cx4_irq_acknowledge(Cx4* cx4);
int cx4_locked(const Cx4* cx4);
uint64_t cx4_instructions_executed(const Cx4* cx4);

// The chip's own side.
uint8_t cx4_bus_read(Cx4* cx4, uint32_t address24);
void cx4_bus_write(Cx4* cx4, uint32_t address24, uint8_t value);
uint8_t cx4_io_read(Cx4* cx4, uint16_t address);
void cx4_io_write(Cx4* cx4, uint16_t address, uint8_t value);
uint32_t cx4_read_register(Cx4* cx4, uint8_t r);
void cx4_write_register(Cx4* cx4, uint8_t r, uint32_t value);

// Diagnostics.
uint64_t cx4_run_ring_count(const Cx4* cx4);
int cx4_run_ring_copy(const Cx4* cx4, Cx4RunEntry* out, int n);
uint32_t cx4_rdrom_hits(const Cx4* cx4);
uint32_t cx4_rdrom_distinct(const Cx4* cx4);
uint32_t cx4_rdrom_block_hits(const Cx4* cx4, int quarter);
void cx4_rdrom_index_range(const Cx4* cx4, uint32_t* min, uint32_t* max);
