// Test bus for the 65816 interpreter: a flat 16 MiB array that logs every
// access, with optional word callbacks that can be told to decline.
#pragma once
#include <cstdint>
#include <vector>

#include "cpu/interp816.h"

namespace i816test {

struct Access {
  char kind;  // 'r' byte read, 'w' byte write, 'R' word read, 'W' word write
  uint32_t addr;
  uint32_t addr_hi;  // word accesses
  uint16_t value;
  int reversed;      // word writes
  bool operator==(const Access&) const = default;
};

struct ArrayBus {
  std::vector<uint8_t> mem = std::vector<uint8_t>(1u << 24);
  std::vector<Access> log;
  bool logging = true;
  bool serve_words = true;  // when word callbacks are installed

  uint8_t& at(uint32_t a) { return mem[a & 0xFFFFFF]; }
  uint16_t word(uint32_t a) { return uint16_t(at(a) | (at(a + 1) << 8)); }
  void put(uint32_t a, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) at(a++) = b;
  }

  static uint8_t read8(void* o, uint32_t a) {
    auto* b = static_cast<ArrayBus*>(o);
    uint8_t v = b->at(a);
    if (b->logging) b->log.push_back({'r', a, 0, v, 0});
    return v;
  }
  static void write8(void* o, uint32_t a, uint8_t v) {
    auto* b = static_cast<ArrayBus*>(o);
    b->at(a) = v;
    if (b->logging) b->log.push_back({'w', a, 0, v, 0});
  }
  static bool read16(void* o, uint32_t lo, uint32_t hi, uint16_t* out) {
    auto* b = static_cast<ArrayBus*>(o);
    if (!b->serve_words) return false;
    *out = uint16_t(b->at(lo) | (b->at(hi) << 8));
    if (b->logging) b->log.push_back({'R', lo, hi, *out, 0});
    return true;
  }
  static bool write16(void* o, uint32_t lo, uint32_t hi, uint16_t v, int reversed) {
    auto* b = static_cast<ArrayBus*>(o);
    if (!b->serve_words) return false;
    b->at(lo) = uint8_t(v);
    b->at(hi) = uint8_t(v >> 8);
    if (b->logging) b->log.push_back({'W', lo, hi, v, reversed});
    return true;
  }
};

// An interpreter bound to an ArrayBus, freed on destruction.
struct Cpu816 {
  ArrayBus bus;
  Interp816* cpu;
  explicit Cpu816(bool word_callbacks = false) {
    cpu = interp816_init(&bus, ArrayBus::read8, ArrayBus::write8);
    if (word_callbacks) {
      cpu->read16 = ArrayBus::read16;
      cpu->write16 = ArrayBus::write16;
    }
  }
  ~Cpu816() { interp816_free(cpu); }
  Cpu816(const Cpu816&) = delete;
  Cpu816& operator=(const Cpu816&) = delete;
  Interp816* operator->() { return cpu; }
  // Native mode, 16-bit nothing: M = X = 1, S = $1FF0, PC at bank:pc.
  void native(uint8_t bank = 0, uint16_t pc = 0x8000) {
    cpu->e = 0;
    cpu->mf = cpu->xf = 1;
    cpu->s = 0x1FF0;
    cpu->pb = bank;
    cpu->pc = pc;
  }
  int step() { return interp816_runOpcode(cpu); }
};

}  // namespace i816test
