// DSP-1 coprocessor (NEC uPD77C25). With the chip's 8 KiB firmware image on
// disk, an instruction-level interpreter runs it at 7.6 MHz against the
// console's master clock; without one, a high-level model of the command
// protocol computes the results of the commands it covers and stops with a
// message on any other.
#pragma once
#include <cstddef>
#include <cstdint>

struct SaveLoadInfo;

struct Dsp1Flags {
  uint8_t ov0, ov1, z, c, s0, s1;
};

// The processor registers.
struct Dsp1Regs {
  uint16_t stack[16];
  uint16_t pc;  // 11 bits
  uint16_t rp;  // 10 bits
  uint16_t dp;  // 8 bits
  uint8_t sp;   // 4 bits
  uint16_t si, so;
  int16_t k, l, m, n, a, b;
  uint16_t tr, trb, dr;
  uint8_t p0, p1, ei, sic, soc, drc, dma, drs, usf0, usf1, rqm;
  uint8_t siak, soak;
};

// State of the firmware-free command model.
struct Dsp1Hle {
  int16_t sin_aas, cos_aas, sin_azs, cos_azs;
  int16_t nx, ny, nz;
  int16_t gx, gy, gz;
  int16_t c_les, e_les;
  int16_t g_les;
  int16_t vplane_c, vplane_e;
  int16_t voffset;
  int16_t sec_azs_c, sec_azs_e;
  uint8_t params_valid;
  uint16_t inputs[7];
  uint16_t outputs[4];
  uint8_t phase;  // 0 command, 1 parameters, 2 results, 3 stopped
  uint8_t command;
  uint8_t input_words, output_words;
  uint8_t input_byte, output_byte;
  uint8_t stream_stop;
  uint8_t failed_command;
  uint32_t busy_cycles;
  uint16_t last_params[7];
  uint64_t last_access_clock;
  uint8_t access_seen;
};

struct Dsp1HostLogEntry {
  uint64_t master_clock;
  uint8_t value, is_write, status, phase, command, input_byte, output_byte;
};

struct Dsp1 {
  uint32_t program_rom[2048];
  uint16_t data_rom[1024];
  uint16_t data_ram[256];
  Dsp1Regs r;
  Dsp1Flags flag_a, flag_b;
  int32_t firmware_loaded;
  int32_t hle_active;
  int32_t missing_reported;
  int32_t busy;
  uint64_t last_clock;
  uint32_t clock_remainder;
  int64_t cycles_owed;
  uint64_t instructions;
  uint64_t host_reads, host_writes;
  uint64_t command_counts[256];
  uint64_t trace_start;
  uint8_t trace_command;
  uint16_t trace_stage;
  uint16_t trace_inputs[7];
  uint8_t trace_input_count;
  Dsp1HostLogEntry host_log[32];
  uint64_t host_log_count;
  Dsp1Hle hle;
  // False after a reset or a snapshot load: the next sync only takes the
  // master clock as its starting point instead of running the whole gap.
  bool clock_based;
};

Dsp1* dsp1_create();
// Searches the firmware (the environment's file, the working directory, the
// ROM's folder when rom_path is given); without one the command model takes
// over. 1 when a file was loaded, 0 otherwise.
int dsp1_load_firmware(Dsp1* dsp, const char* rom_path);
bool dsp1_load_firmware_file(Dsp1* dsp, const char* path);
void dsp1_destroy(Dsp1* dsp);
void dsp1_reset(Dsp1* dsp);
void dsp1_sync(Dsp1* dsp, uint64_t master_clock);
// Whether the chip does nothing until the S-CPU touches it: the command
// model runs it, and its clock has its starting point. Its sync then only
// counts the busy cycles of the last command down, which ends the same
// however the time is cut up, and only a read of its registers (which
// brings it up first) sees them end. The firmware, which runs its own wait
// loop, is never idle.
inline bool dsp1_idle(const Dsp1* d) { return d->hle_active && d->clock_based && !d->busy; }
void dsp1_saveload(Dsp1* dsp, SaveLoadInfo* info);
// reg 0 = data register, 1 = status register (S-CPU address bit 12).
uint8_t dsp1_read(Dsp1* dsp, int reg);
void dsp1_write(Dsp1* dsp, int reg, uint8_t value);

// The 16-bit status register (the S-CPU reads its upper byte).
uint16_t dsp1_status(const Dsp1* dsp);

// Diagnostics.
int dsp1_firmware_loaded(const Dsp1* dsp);
int dsp1_hle_active(const Dsp1* dsp);
int dsp1_hle_failed(const Dsp1* dsp);
int dsp1_hle_failed_command(const Dsp1* dsp);
uint64_t dsp1_instructions_executed(const Dsp1* dsp);
uint64_t dsp1_host_reads(const Dsp1* dsp);
uint64_t dsp1_host_writes(const Dsp1* dsp);
uint64_t dsp1_command_count(const Dsp1* dsp, uint8_t command);
uint8_t dsp1_read_data_ram(const Dsp1* dsp, uint16_t byte_address);
void dsp1_write_data_ram(Dsp1* dsp, uint16_t byte_address, uint8_t value);

// ---- firmware-free command model (dsp1_hle.cpp) ----
bool dsp1_hle_command_shape(uint8_t command, int* input_words, int* output_words);
bool dsp1_hle_execute_state(Dsp1Hle* state, uint8_t command, const uint16_t* inputs, int input_count,
                            uint16_t* outputs, int output_capacity, int* output_count);
bool dsp1_hle_execute(uint8_t command, const uint16_t* inputs, int input_count, uint16_t* outputs,
                      int output_capacity, int* output_count);
void dsp1_hle_state_reset(Dsp1Hle* state);
int16_t dsp1_sin(int16_t angle);
int16_t dsp1_cos(int16_t angle);
void dsp1_inverse(int16_t coefficient, int16_t exponent, int16_t* out_coefficient, int16_t* out_exponent);
// Busy cycles after the last parameter of a command; 0 for unknown ones.
uint32_t dsp1_hle_busy_cycles(const Dsp1Hle* state, uint8_t command);
// Host side of the command model: data-register accesses at a master clock.
uint8_t dsp1_hle_read(Dsp1* dsp, uint64_t clock);
void dsp1_hle_write(Dsp1* dsp, uint8_t value, uint64_t clock);
// Puts the command model in its starting state: phase 0, 8-bit transfers,
// ready.
void dsp1_hle_start(Dsp1* dsp);
void dsp1_host_log_append(Dsp1* dsp, uint64_t clock, uint8_t value, bool is_write);
