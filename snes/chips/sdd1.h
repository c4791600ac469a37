// S-DD1: the cartridge's 1 MiB bank mapper and on-the-fly graphics
// decompressor. DMA channels (and S-CPU reads) armed on a ROM address receive
// the decompressed bytes of the stream that starts there.
#pragma once
#include <cstdint>

struct SaveLoadInfo;

struct Sdd1DmaChannel {
  uint8_t armed;
  uint32_t source;     // 24-bit stream address given when armed
  uint32_t position;   // stream address after the last decompression
  uint32_t remaining;  // bytes the DMA still takes
  uint8_t decoded;     // the buffer holds this transfer's output
  uint8_t* buffer;
  uint32_t buffer_size;
  uint32_t read_pos;
};

struct Sdd1ReadChannel {
  uint32_t source;  // from $43x2-$43x4
  uint16_t size;    // $43x5/$43x6
  uint8_t active;
  uint8_t* buffer;
  uint32_t buffer_size;
  uint32_t read_pos;
};

struct Sdd1 {
  uint8_t dma_enable;     // $4800
  uint8_t decomp_enable;  // $4801
  uint8_t bank[4];        // $4804-$4807
  uint8_t* rom;
  uint32_t rom_size;
  Sdd1DmaChannel dma_channel[8];
  Sdd1ReadChannel read_channel[8];
};

Sdd1* sdd1_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void sdd1_destroy(Sdd1* sdd1);
void sdd1_reset(Sdd1* sdd1);
// The chip has no clock of its own.
void sdd1_sync();
void sdd1_saveload(Sdd1* sdd1, SaveLoadInfo* info);
uint8_t sdd1_read(Sdd1* sdd1, uint16_t address);
void sdd1_write(Sdd1* sdd1, uint16_t address, uint8_t value);
// The four bank registers ($4804-$4807: the ROM megabyte each quarter of
// banks $C0-$FF shows), for the diagnostics; 255 each without a chip.
void sdd1_banks(const Sdd1* sdd1, uint8_t out[4]);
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
uint32_t sdd1_dma_src_addr(Sdd1* sdd1, int channel);

// ---- decompressor ----

// Decodes a stream held in memory (in_size bytes; bytes beyond read as 0)
// into out; length 0 means 65,536. Returns the input bytes consumed.
uint32_t sdd1_decompress(uint8_t* out, const uint8_t* in, uint32_t in_size, uint32_t length);
// The same through the bit-serial decoder (one bit per step, as the model
// is written down): the fast decoder above must match it byte for byte and
// in the input consumed.
uint32_t sdd1_decompress_reference(uint8_t* out, const uint8_t* in, uint32_t in_size, uint32_t length);
// Decodes min(length, limit) bytes (at most 65,535) of the ROM stream at
// address24 into out; 0 for null pointers, a zero count or no ROM.
uint32_t sdd1_decompress_to_buf(Sdd1* sdd1, uint32_t address24, uint32_t limit, uint8_t* out, uint32_t length);
// The same through a copy of the stream's ROM bytes (enough for any stream
// of that length); 0 when the address is unmapped.
uint32_t sdd1_test_decompress(Sdd1* sdd1, uint32_t address24, uint32_t limit, uint8_t* out, uint32_t length);
// Decodes length bytes (0 = 65,536) of the ROM stream at address24; returns
// the stream address after the input consumed.
uint32_t sdd1_decompress_stream(const Sdd1* sdd1, uint32_t address24, uint8_t* out, uint32_t length);
