// The console's register space as the CPU and the A-bus meet it: the facts
// of each address of $2000-$5FFF in the system banks (one table), the CPU's
// reads and writes there, and helpers shared by the register entry points.
#pragma once
#include <array>
#include <cstdint>

struct Snes;

// ---- the register facts ----
// The registers sit in $2000-$5FFF of the system banks ($00-$3F, $80-$BF).
constexpr uint16_t kSnesRegFirst = 0x2000;
constexpr uint16_t kSnesRegCount = 0x4000;
constexpr bool snes_reg_window(uint16_t adr) { return uint16_t(adr - kSnesRegFirst) < kSnesRegCount; }

// Who answers an address.
enum class SnesRegUnit : uint8_t {
  kOpen,      // nothing: the CPU reads the byte left on the data bus
  kMsu1,      // $2000-$2007, the MSU-1 where one is fitted
  kPpu,       // $2100-$213F
  kApuPort,   // $2140-$217F, the APU's four ports mirrored
  kWramPort,  // $2180-$2183: WMDATA and its address
  kBBusNone,  // $2184-$21FF: the B-bus with nothing on it
  kSa1,       // $2200-$23FF, $3300-$37FF: the SA-1's registers and I-RAM
  kGsu,       // $3000-$32FF: the SA-1's I-RAM or the Super FX's registers
  kJoyPort,   // $4016-$4017
  kCpuReg,    // $4200-$421F
  kDma,       // $4300-$437F
  kSdd1,      // $4800-$4807
};

// What a read costs the console's time. kEnds: the read may change the
// console's events or shows a value the console's time decides, so the
// console must stand at the read's clock and process its events anew after
// it (the interpreter's batch ends). kCycle: the value follows from the
// CPU cycle of the access alone (the multiplier's and divider's results).
// kSettled: the read changes nothing of the console's time or events; the
// value is the console's once it is brought up to the clock (the joypad
// read's results, the APU's ports, RDIO, the PPU's product).
enum class SnesRegTime : uint8_t { kEnds, kCycle, kSettled };

// The value of the beam a register shows, whose changes only the beam makes
// (the registers a wait loop polls). A mask of them is made with
// snes_reg_beam_mask.
enum class SnesRegBeam : uint8_t {
  kNone,
  kNmiFlag,  // RDNMI's flag: set at V-blank's start
  kHvbjoy,   // HVBJOY: V-blank, H-blank, the automatic joypad read
  kLatch,    // SLHV: latches the counters where the beam stands
  kVCount,   // OPVCT
  kHCount,   // OPHCT
  kJoy,      // JOY1-JOY4, written by the automatic read
};
constexpr uint32_t snes_reg_beam_mask(SnesRegBeam b) { return b == SnesRegBeam::kNone ? 0 : 1u << (int(b) - 1); }
constexpr uint32_t kSnesBeamNmiFlag = snes_reg_beam_mask(SnesRegBeam::kNmiFlag);
constexpr uint32_t kSnesBeamHvbjoy = snes_reg_beam_mask(SnesRegBeam::kHvbjoy);
constexpr uint32_t kSnesBeamLatch = snes_reg_beam_mask(SnesRegBeam::kLatch);
constexpr uint32_t kSnesBeamVCount = snes_reg_beam_mask(SnesRegBeam::kVCount);
constexpr uint32_t kSnesBeamHCount = snes_reg_beam_mask(SnesRegBeam::kHCount);
constexpr uint32_t kSnesBeamJoy = snes_reg_beam_mask(SnesRegBeam::kJoy);

// An address's facts, packed in 16 bits: the unit (bits 0-3), the read's
// time (4-5), the beam value shown (6-8), and two flags.
struct SnesRegTraits {
  uint16_t bits = 0;
  // The value read may move without the CPU's stores: the PPU's product
  // and ports, the APU's ports, the Super FX's registers, the joypad ports
  // and HVBJOY.
  static constexpr uint16_t kMoves = 1u << 9;
  // A word access starting here reaches the multiplier or divider
  // ($4202-$4206 written, $4214-$4217 read), whose bytes go one CPU cycle
  // apart: it goes as two byte accesses.
  static constexpr uint16_t kByteWise = 1u << 10;

  constexpr SnesRegUnit unit() const { return SnesRegUnit(bits & 15); }
  constexpr SnesRegTime time() const { return SnesRegTime((bits >> 4) & 3); }
  constexpr SnesRegBeam beam() const { return SnesRegBeam((bits >> 6) & 7); }
  constexpr uint32_t beam_bit() const { return snes_reg_beam_mask(beam()); }
  constexpr bool moves() const { return bits & kMoves; }
  constexpr bool byte_wise() const { return bits & kByteWise; }
};

// The APU's four ports, mirrored over $2140-$217F (a range the hot paths
// test without the table); port 0 at the first address.
constexpr uint16_t kSnesApuPort0 = 0x2140;
constexpr bool snes_reg_apu_port(uint16_t adr) { return uint16_t(adr - kSnesApuPort0) < 0x40; }

namespace snes_regs_detail {
constexpr SnesRegUnit unit_of(uint16_t a) {
  if (a <= 0x2007) return SnesRegUnit::kMsu1;
  if (a >= 0x2100 && a < 0x2140) return SnesRegUnit::kPpu;
  if (snes_reg_apu_port(a)) return SnesRegUnit::kApuPort;
  if (a >= 0x2180 && a < 0x2184) return SnesRegUnit::kWramPort;
  if (a >= 0x2184 && a < 0x2200) return SnesRegUnit::kBBusNone;
  if (a >= 0x2200 && a < 0x2400) return SnesRegUnit::kSa1;
  if (a >= 0x3000 && a < 0x3300) return SnesRegUnit::kGsu;
  if (a >= 0x3300 && a < 0x3800) return SnesRegUnit::kSa1;
  if (a == 0x4016 || a == 0x4017) return SnesRegUnit::kJoyPort;
  if (a >= 0x4200 && a < 0x4220) return SnesRegUnit::kCpuReg;
  if (a >= 0x4300 && a < 0x4380) return SnesRegUnit::kDma;
  if (a >= 0x4800 && a < 0x4808) return SnesRegUnit::kSdd1;
  return SnesRegUnit::kOpen;
}
// kCycle: RDMPY and RDDIV ($4214-$4217), by the CPU cycle of the access.
// kSettled: JOY1-JOY4 ($4218-$421F, following the read under way from the
// beam), the APU's ports (the APU's time brought up first), RDIO ($4213)
// and the PPU's product ($2134-$2136). The rest ends: RDNMI's and TIMEUP's
// acknowledge, the counters' latch and flip-flops, the PPU's memory ports
// that move their addresses, HVBJOY and the counters (their wait loops),
// the chips' registers, open bus.
constexpr SnesRegTime time_of(uint16_t a) {
  if (a >= 0x4214 && a < 0x4218) return SnesRegTime::kCycle;
  if ((a >= 0x4218 && a < 0x4220) || (a >= 0x2140 && a < 0x2180) || a == 0x4213 || (a >= 0x2134 && a < 0x2137))
    return SnesRegTime::kSettled;
  return SnesRegTime::kEnds;
}
constexpr SnesRegBeam beam_of(uint16_t a) {
  switch (a) {
    case 0x4210: return SnesRegBeam::kNmiFlag;
    case 0x4212: return SnesRegBeam::kHvbjoy;
    case 0x2137: return SnesRegBeam::kLatch;
    case 0x213C: return SnesRegBeam::kHCount;
    case 0x213D: return SnesRegBeam::kVCount;
    default: return a >= 0x4218 && a < 0x4220 ? SnesRegBeam::kJoy : SnesRegBeam::kNone;
  }
}
constexpr bool moves_of(uint16_t a) {
  return (a >= 0x2134 && a < 0x2180) || (a >= 0x3000 && a < 0x3300) || a == 0x4016 || a == 0x4017 || a == 0x4212;
}
// (A word at $4201 reaches WRMPYA with its high byte.)
constexpr bool byte_wise_of(uint16_t a) { return a >= 0x4201 && a <= 0x4217; }

constexpr std::array<SnesRegTraits, kSnesRegCount> make_table() {
  std::array<SnesRegTraits, kSnesRegCount> t{};
  for (uint32_t i = 0; i < kSnesRegCount; i++) {
    const uint16_t a = uint16_t(kSnesRegFirst + i);
    t[i].bits = uint16_t(uint16_t(unit_of(a)) | uint16_t(time_of(a)) << 4 | uint16_t(beam_of(a)) << 6 |
                         (moves_of(a) ? SnesRegTraits::kMoves : 0) | (byte_wise_of(a) ? SnesRegTraits::kByteWise : 0));
  }
  return t;
}
}  // namespace snes_regs_detail

inline constexpr std::array<SnesRegTraits, kSnesRegCount> kSnesRegTraits = snes_regs_detail::make_table();

// The facts of a 16-bit address of the system banks (outside the window:
// none, an open-bus unit that ends no batch).
constexpr SnesRegTraits snes_reg_traits(uint16_t adr) {
  return snes_reg_window(adr) ? kSnesRegTraits[uint16_t(adr - kSnesRegFirst)] : SnesRegTraits{};
}
// The same for a 24-bit address: banks $40-$7D and $C0-$FF hold none.
constexpr SnesRegTraits snes_reg_traits24(uint32_t a24) {
  return (a24 & 0x400000) ? SnesRegTraits{} : snes_reg_traits(uint16_t(a24));
}

// The clock up to which the value of each register in beams (a mask of
// snes_reg_beam_mask) stays as a read at the clock `from` found it, `from`
// lying at or before the beam's clock (a frame at most): 0 where it may
// change at any clock (the H counter, the automatic joypad read under way
// at either clock). Where the value moved between `from` and the beam's
// clock, that clock lies behind the beam.
uint64_t snes_reg_stable_until(const Snes* snes, uint32_t beams, uint64_t from);

// ---- the CPU's view ----
// A CPU read of a system-bank address in $2000-$5FFF: the register, the
// console brought up to the CPU's clock where the register asks for it
// (the counters' latch, the coprocessors), and the bits no register drives
// taken from open_bus (unmapped addresses read open_bus whole).
uint8_t snes_cpu_read(Snes* snes, uint16_t address, uint8_t open_bus);
// Two reads, low byte first (the APU's ports both at the APU's one time);
// *open_bus is what each read leaves on the bus.
uint16_t snes_cpu_read_word(Snes* snes, uint16_t address, uint8_t* open_bus);
// A CPU write: the beam brought up to the CPU's clock, then the register.
void snes_cpu_write(Snes* snes, uint16_t address, uint8_t value);
void snes_cpu_write_word(Snes* snes, uint16_t address, uint16_t value);

// A CPU read of APU port $2140-$217F (address & 3): under the APU lock,
// after bringing the APU up to the CPU, through the port-read observers.
uint8_t snes_apu_port_read(Snes* snes, uint16_t address);
