// The cartridge: ROM copy, battery RAM and the board's coprocessor model,
// answering every CPU access the system bus does not serve itself.
#pragma once
#include <cstdint>

#include "snes/saveload.h"

struct Snes;
struct SuperFx;
struct Cx4;
struct Dsp1;
struct Sa1;
struct Sdd1;

enum CartType : uint8_t {
  kCartNone = 0,
  kCartLoRom = 1,
  kCartHiRom = 2,
  kCartSuperFx = 3,
  kCartCx4 = 4,
  kCartDsp1LoRom = 5,
  kCartDsp1HiRom = 6,
  kCartSa1 = 7,
  kCartSdd1 = 8,
};

struct Cart {
  Snes* snes;
  uint8_t type;
  uint8_t* rom;
  uint32_t romSize;          // power of two, at least 32 KiB
  uint8_t* sram;             // null when none
  uint32_t sramSize;
  uint64_t* clockSource;     // master clock the coprocessors follow
  uint32_t lastBusAddr;      // bank << 16 | address of the CPU's last access
  SuperFx* superfx;
  Cx4* cx4;
  Dsp1* dsp1;
  Sa1* sa1;
  Sdd1* sdd1;
};

// One internal-header candidate.
struct CartHeader {
  int headerVersion;         // 1 plain, 2 when title byte 21 is 0, 3 when maker is $33
  char name[22];
  uint8_t mapMode;           // whole map byte
  uint8_t mapHigh, mapLow;   // its nibbles
  uint8_t chipsetByte;
  uint8_t coprocessor;       // chipset high nibble
  uint8_t chips;             // chipset low nibble
  uint32_t romSize;          // 1024 << byte
  uint32_t ramSize;          // 1024 << byte (capped)
  uint8_t region, maker, version;
  uint16_t checksumComplement, checksum;
  char makerCode[3];
  char gameCode[5];
  uint32_t flashSize;
  uint32_t exRamSize;
  uint8_t specialVersion;
  uint8_t chipsetSubType;
  int16_t score;
  bool pal;
  uint8_t cartType;          // board guess: 1 LoROM, 2 HiROM
};

// The largest header RAM-size byte honoured: 1024 << 8 = 256 KiB.
constexpr uint8_t kMaxRamSizeByte = 8;

void readHeader(const uint8_t* data, int size, int position, CartHeader* header);

Cart* cart_init(Snes* snes);
void cart_free(Cart* cart);
void cart_reset(Cart* cart);
void cart_load(Cart* cart, int type, const uint8_t* rom, uint32_t romSize, uint32_t sramSize);
uint8_t cart_read(Cart* cart, uint8_t bank, uint16_t address);
void cart_write(Cart* cart, uint8_t bank, uint16_t address, uint8_t value);
uint8_t* cart_getRomPtr(Cart* cart, uint8_t bank, uint16_t address);
void cart_sync_coprocessors(Cart* cart, uint64_t masterClock);
void cart_note_cpu_bus(Cart* cart, uint8_t bank, uint16_t address);
void cart_set_master_clock_source(Cart* cart, uint64_t* source);
// Snapshot block; loading answers false when a nested block fails.
bool cart_saveload(Cart* cart, SaveLoadInfo* sli);
