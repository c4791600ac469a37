// SA-1: a second 65C816 on the cartridge with 2 KiB of I-RAM, shared
// battery RAM (BW-RAM), a 1 MiB-bank memory controller, a timer, DMA with
// character conversion, an arithmetic unit and a variable-length bit reader.
// The SA-1 CPU is an instance of the runtime's 65816 interpreter bound to the
// chip's own bus; it runs lazily up to the console's master clock.
#pragma once
#include <cstddef>
#include <cstdint>

struct SaveLoadInfo;
struct Interp816;

// All register state (saved by snes/chips/sa1.cpp's block layout).
struct Sa1Regs {
  uint8_t irq_to_sa1_bit, rdyb, resb, nmi_to_sa1_bit, smeg;  // $2200
  uint8_t sirq_enable, scdma_enable;                          // $2201
  uint16_t crv, cnv, civ;                                     // $2203-$2208
  uint8_t b2209_7, ivsw, nvsw, cmeg;                          // $2209
  uint8_t cirq_enable, timer_enable, dma_irq_enable, nmi_enable;  // $220A
  uint16_t snv, siv;                                          // $220C-$220F
  uint8_t timer_linear, ven, hen;                             // $2210
  uint16_t hcnt, vcnt;                                        // $2212-$2215
  uint8_t bank_mapped[4];                                     // $2220-$2223 bit 7
  uint8_t bank_number[4];                                     // $2220-$2223 bits 0-2
  uint8_t bmaps;                                              // $2224
  uint8_t bitmap_window, bmap;                                // $2225
  uint8_t sbwe, cbwe, bwpa, siwp, ciwp;                       // $2226-$222A
  uint8_t dma_enable, dma_b6, cc_enable, cc_type1, dma_dst_bwram, dma_src;  // $2230
  uint8_t b2231_7, width_code, depth_code;                    // $2231
  uint32_t dma_source, dma_dest;                              // $2232-$2237
  uint16_t dma_length;                                        // $2238/$2239
  uint8_t bitmap_2bit;                                        // $223F
  uint8_t brf[16];                                            // $2240-$224F
  uint8_t cumulative, division;                               // $2250
  uint16_t ma, mb;
  uint64_t mr;
  uint8_t overflow;
  uint8_t vl_auto, vl_step, vl_bit;
  uint32_t vl_address;
  uint8_t sirq_flag, scdma_flag;      // towards the S-CPU
  uint8_t cirq_flag, timer_flag, dma_flag, nmi_flag;  // towards the SA-1
  uint16_t latch_h, latch_v;
  // The NMI flag's rise was presented to the SA-1 CPU; cleared with the flag.
  uint8_t nmi_delivered;
};

struct Sa1ObserverEvent {
  uint32_t address;
  uint64_t clock;
  const uint8_t* iram;
  const uint8_t* bwram;
  uint64_t iram_size;
  uint64_t bwram_size;
  uint16_t x;
};
typedef void (*Sa1Observer)(void* user, const Sa1ObserverEvent* event);

struct Sa1 {
  uint8_t* rom;
  uint32_t rom_size;
  uint8_t* ram;
  uint32_t ram_size;
  uint8_t iram[2048];
  Interp816* cpu;
  Sa1Regs r;
  uint64_t clock;
  uint64_t steps;
  uint32_t h_count;
  uint16_t v_count;
  uint8_t brf_row;
  uint8_t cc1_active;
  uint8_t open_bus;
  uint8_t vector_mode;  // 1 NMI vectors from CNV, 2 IRQ vectors from CIV
  uint32_t wait_cycles;
  uint32_t cpu_bus_address;
  Sa1Observer observer;
  void* observer_user;
  uint32_t observer_pc[4];
  uint64_t observer_count;
};

Sa1* sa1_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size);
void sa1_destroy(Sa1* sa1);
void sa1_reset(Sa1* sa1);
void sa1_sync(Sa1* sa1, uint64_t master_clock);
void sa1_saveload(Sa1* sa1, SaveLoadInfo* info);
void sa1_set_cpu_bus_address(Sa1* sa1, uint32_t address24);
// The two at once: the main CPU's last bus address, then the sync.
void sa1_sync_from_bus(Sa1* sa1, uint32_t address24, uint64_t master_clock);
uint8_t sa1_cpu_read(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t open_bus);
void sa1_cpu_write(Sa1* sa1, uint8_t bank, uint16_t address, uint8_t value);
uint8_t* sa1_cpu_memory_ptr(Sa1* sa1, uint8_t bank, uint16_t address);
int sa1_cpu_irq_pending(const Sa1* sa1);
uint64_t sa1_master_clock(const Sa1* sa1);
uint64_t sa1_instructions_executed(const Sa1* sa1);
int sa1_set_observer(Sa1* sa1, const uint32_t* addresses, int count, Sa1Observer callback, void* user);

// The SA-1 CPU's bus (its interpreter's callbacks).
uint8_t sa1_bus_read(Sa1* sa1, uint32_t address24);
void sa1_bus_write(Sa1* sa1, uint32_t address24, uint8_t value);
