#include "snes/joypad.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "snes/snes.h"

JoypadState g_jp;

namespace {

bool any_multitap() { return g_jp.multitap[0] || g_jp.multitap[1]; }

// Marks the pads that the current multitap set-up makes present.
void mark_connected_by_multitap() {
  int n = 2;
  if (g_jp.multitap[0] && g_jp.multitap[1]) n = 8;
  else if (any_multitap()) n = 5;
  for (int i = 0; i < n; i++) g_jp.connected[i] = 1;
}

// The pad behind a port's data line (0 = D0, 1 = D1).
int pad_of(int port, int line) {
  if (port == 0) {
    if (!g_jp.multitap[0]) return 0;
    return (g_jp.ioLatch[0] ? 0 : 2) + line;
  }
  if (!g_jp.multitap[1]) return g_jp.multitap[0] ? 4 : 1;
  if (g_jp.ioLatch[1]) return (g_jp.multitap[0] ? 4 : 1) + line;
  return (g_jp.multitap[0] ? 6 : 3) + line;
}

// Select line of a multitap port: 1 while the port's I/O bit is clear.
int line_of(int port) { return g_jp.ioLatch[port] ? 0 : 1; }

uint16_t live_word(int port) { return g_jp.pads[pad_of(port, 0)]; }

void latch_pads() {
  std::memcpy(g_jp.latched, g_jp.pads, sizeof g_jp.latched);
  std::memset(g_jp.serialIndex, 0, sizeof g_jp.serialIndex);
  g_jp.serialShift[0] = g_jp.latched[0];
  g_jp.serialShift[1] = g_jp.latched[1];
}

// Counts a serial index on past the word, stopping at 255.
uint8_t count_on(uint8_t i) { return i == 255 ? 255 : uint8_t(i + 1); }

}  // namespace

void joypad_set_pad(int index, uint16_t word) {
  if (index >= 0 && index < 8) g_jp.pads[index] = word & 0x0FFF;
}
uint16_t joypad_get_pad(int index) { return (index >= 0 && index < 8) ? g_jp.pads[index] : 0; }

void joypad_set_connected(int index, bool on) {
  if (index >= 0 && index < 8) g_jp.connected[index] = on ? 1 : 0;
}
bool joypad_get_connected(int index) { return index >= 0 && index < 8 && g_jp.connected[index]; }

void joypad_set_multitap(int port, bool on) {
  if (port < 0 || port > 1) return;
  uint8_t v = on ? 1 : 0;
  if (g_jp.multitap[port] == v) return;
  g_jp.multitap[port] = v;
  mark_connected_by_multitap();
}
bool joypad_get_multitap(int port) { return port >= 0 && port < 2 && g_jp.multitap[port]; }

int joypad_player_count() {
  if (g_jp.multitap[0] && g_jp.multitap[1]) return 8;
  return any_multitap() ? 5 : 2;
}

void joypad_reset_state() {
  uint8_t mt0 = g_jp.multitap[0], mt1 = g_jp.multitap[1];
  std::memset(&g_jp, 0, sizeof g_jp);
  g_jp.multitap[0] = mt0;
  g_jp.multitap[1] = mt1;
  mark_connected_by_multitap();
}

void joypad_write_strobe(Snes* snes, uint8_t value) {
  if (!snes) return;
  joypad_auto_read_sync(snes);
  uint8_t bit = value & 1;
  if (bit || g_jp.serialStrobe) {
    latch_pads();
    g_jp.serialBit[0] = g_jp.serialBit[1] = 0;
  }
  g_jp.serialStrobe = bit;
}

namespace {
uint8_t clock_port(Snes* snes, int port);
}  // namespace

uint8_t joypad_read_port(Snes* snes, int port) {
  if (!snes || port < 0 || port > 1) return 1;
  joypad_auto_read_sync(snes);
  return clock_port(snes, port);
}

namespace {

// One read of a port's serial line (D0 in bit 0, D1 in bit 1): the next
// bit of the controller's shift sequence.
uint8_t clock_port(Snes*, int port) {
  if (!g_jp.multitap[port]) {
    if (g_jp.serialStrobe) return live_word(port) & 1;
    uint8_t& i = g_jp.serialIndex[port * 2];
    uint8_t d0;
    if (i < 16) {
      d0 = (g_jp.latched[pad_of(port, 0)] >> i) & 1;
      i++;
    } else {
      d0 = 1;
      i = count_on(i);
    }
    if (g_jp.serialBit[port] < 16) g_jp.serialBit[port]++;
    return d0;
  }
  if (g_jp.serialStrobe) return 2;
  int line = line_of(port);
  uint8_t& i = g_jp.serialIndex[port * 2 + line];
  int pa = pad_of(port, 0), pb = pad_of(port, 1);
  uint8_t d0, d1;
  if (i <= 15) {
    d0 = (g_jp.latched[pa] >> i) & 1;
    d1 = (g_jp.latched[pb] >> i) & 1;
    i++;
  } else if (i == 16) {
    d0 = g_jp.connected[pa] ? 1 : 0;
    d1 = g_jp.connected[pb] ? 1 : 0;
    i = 17;
  } else {
    d0 = d1 = 1;
    i = count_on(i);
  }
  if (g_jp.serialBit[port] < 16) g_jp.serialBit[port]++;
  return uint8_t(d0 | (d1 << 1));
}

}  // namespace

uint8_t joypad_read_serial(Snes* snes, int port) {
  if (!snes || port < 0 || port > 1) return 1;
  if (g_jp.multitap[port] && g_jp.serialStrobe) return 0;
  return joypad_read_port(snes, port) & 1;
}

void joypad_write_iobit(Snes*, uint8_t value) {
  g_jp.ioLatch[0] = (value >> 6) & 1;
  g_jp.ioLatch[1] = (value >> 7) & 1;
}

uint8_t joypad_read_iobit() { return uint8_t((g_jp.ioLatch[1] << 7) | (g_jp.ioLatch[0] << 6)); }

uint16_t joypad_auto_read_word(uint16_t word) {
  uint16_t r = 0;
  for (int b = 0; b < 16; b++)
    if (word & (1u << b)) r |= uint16_t(1u << (15 - b));
  return r;
}

uint8_t joypad_auto_read_reg(uint16_t word, uint16_t address) {
  uint16_t r = joypad_auto_read_word(word);
  return (address & 1) ? uint8_t(r >> 8) : uint8_t(r);
}

namespace {

// The automatic read latches the pads as it starts (a strobe), then clocks
// one bit in from every port each 256 master clocks, the last 4,096 clocks
// after the start (its busy time, kAutoJoyClocks, ends 128 later). Each
// bit is a read of the port's serial line, so manual $4016/$4017 reads
// made meanwhile take bits out of the same sequence, and the automatic
// read then gets the bits after theirs.
constexpr uint32_t kAutoJoyBitClocks = 256;
constexpr uint8_t kAutoJoyBits = 16;

// Clocks one bit in: JOY1/JOY2 take D0 of ports 0/1, JOY3/JOY4 their D1,
// each shifted in from the low end (so the first bit, B, ends in bit 15).
void auto_read_bit(Snes* snes) {
  for (int port = 0; port < 2; port++) {
    const uint8_t v = g_jp.multitap[port] ? clock_port(snes, port) : uint8_t(clock_port(snes, port) & 1);
    g_jp.autoRead[port] = uint16_t(g_jp.autoRead[port] << 1 | (v & 1));
    g_jp.autoRead[port + 2] = uint16_t(g_jp.autoRead[port + 2] << 1 | (v >> 1 & 1));
  }
}

// Clocks the read's bits up to `due` (of 16); the read is over after the last.
void auto_read_to(Snes* snes, uint32_t due) {
  while (g_jp.autoStep && uint32_t(g_jp.autoStep - 1) < due) {
    auto_read_bit(snes);
    g_jp.autoStep = g_jp.autoStep == kAutoJoyBits ? 0 : uint8_t(g_jp.autoStep + 1);
  }
}

}  // namespace

void joypad_auto_read_sync(Snes* snes) {
  if (!g_jp.autoStep || !snes) return;
  const uint32_t busy = snes->autoJoyBusy < kAutoJoyClocks ? snes->autoJoyBusy : kAutoJoyClocks;
  const uint32_t due = (kAutoJoyClocks - busy) / kAutoJoyBitClocks;
  auto_read_to(snes, due < kAutoJoyBits ? due : kAutoJoyBits);
}

namespace {
// The read's start from bit `first` on (of 16): the last read's bits are
// clocked out, the pads latched and JOY1-JOY4 cleared.
void auto_read_start(Snes* snes, uint8_t first) {
  auto_read_to(snes, kAutoJoyBits);  // (the last one ended a frame ago)
  latch_pads();
  std::memset(g_jp.autoRead, 0, sizeof g_jp.autoRead);
  g_jp.autoValid = 1;
  g_jp.autoStep = first;
}
}  // namespace

void joypad_auto_read(Snes* snes) {
  if (snes) auto_read_start(snes, 1);
}

void joypad_auto_read_join(Snes* snes, uint32_t elapsed) {
  if (!snes) return;
  const uint32_t next = elapsed / kAutoJoyBitClocks + 1;  // the first bit still to come
  if (next <= kAutoJoyBits) auto_read_start(snes, uint8_t(next));
}

namespace {
// A JOYn byte ($4218-$421F) as the automatic read's bits stand.
uint8_t auto_read_byte(Snes* snes, uint16_t address) {
  int idx = (address - 0x4218) / 2;
  if (g_jp.autoValid) {
    uint16_t w = g_jp.autoRead[idx];
    return (address & 1) ? uint8_t(w >> 8) : uint8_t(w);
  }
  // No automatic read yet: with a multitap 0, without one the live pads.
  if (any_multitap() || idx >= 2 || !snes) return 0;
  return joypad_auto_read_reg(g_jp.pads[idx], address);
}
}  // namespace

uint8_t joypad_auto_read_reg_addr(Snes* snes, uint16_t address) {
  if (address < 0x4218 || address > 0x421F) return 0;
  joypad_auto_read_sync(snes);
  return auto_read_byte(snes, address);
}

uint16_t joypad_auto_read_reg_word(Snes* snes, uint16_t address) {
  joypad_auto_read_sync(snes);
  return uint16_t(auto_read_byte(snes, address) | auto_read_byte(snes, uint16_t(address + 1)) << 8);
}

namespace {

// The serial lines' section.
template <class C, class S>
constexpr void serial_layout(C& c, S& s) {
  c(s.serialStrobe);
  c(s.serialBit[0]);
  c(s.serialBit[1]);
  c(s.serialShift[0]);
  c(s.serialShift[1]);
}
constexpr size_t kSerialSection = 7;
static_assert(section_size([](auto& c) {
                JoypadState s{};
                serial_layout(c, s);
              }) == kSerialSection);

// The pads' section.
template <class C, class S>
constexpr void pads_layout(C& c, S& s) {
  for (auto& w : s.pads) c(w);
  for (auto& b : s.connected) c(b);
  for (auto& b : s.multitap) c(b);
  for (auto& b : s.ioLatch) c(b);
  for (auto& w : s.latched) c(w);
  for (auto& b : s.serialIndex) c(b);
  for (auto& w : s.autoRead) c(w);
  c(s.autoValid);
  c(s.autoStep);
}
constexpr size_t kPadsSection = 58;
static_assert(section_size([](auto& c) {
                JoypadState s{};
                pads_layout(c, s);
              }) == kPadsSection);

// Passes a section of the record through the visitor: a copy goes, so a
// loaded section is checked (`check`) before it replaces the live record
// (saving leaves the copy as it was).
template <size_t kSize, class Layout, class Check>
bool pass_section(SaveLoadInfo* sli, Layout layout, Check check) {
  if (!block_available(sli, kSize)) return false;
  uint8_t b[kSize] = {};
  JoypadState s = g_jp;
  ByteCursor<ByteStore> out{{b}};
  layout(out, s);
  sli->func(sli, b, kSize);
  ByteCursor<ByteLoad> in{{b}};
  layout(in, s);
  check(s);
  g_jp = s;
  return true;
}

// The joypads' two sections' forms by the stream's version: none before
// version 7; the serial lines since 7; the pads since 8.
struct JoypadForms {
  uint32_t since;
  SectionForm serial, pads;
};
constexpr JoypadForms kJoypadForms[] = {
    {0, {0, 0}, {0, 0}},
    {7, {1, kSerialSection}, {0, 0}},
    {8, {1, kSerialSection}, {1, kPadsSection}},
};

}  // namespace

bool joypad_saveload(SaveLoadInfo* sli, uint32_t version) {
  if (!sli) return true;
  const JoypadForms& forms = form_since(kJoypadForms, version);
  if (forms.serial.version == 1) {
    auto layout = [](auto& c, JoypadState& s) { serial_layout(c, s); };
    if (!pass_section<kSerialSection>(sli, layout, [](JoypadState& s) {
          s.serialStrobe &= 1;
          s.serialBit[0] = std::min<uint8_t>(s.serialBit[0], 16);
          s.serialBit[1] = std::min<uint8_t>(s.serialBit[1], 16);
        }))
      return false;
  } else if (sli->peek) {
    g_jp.serialStrobe = 0;
    g_jp.serialBit[0] = g_jp.serialBit[1] = 0;
    g_jp.serialShift[0] = g_jp.serialShift[1] = 0;
  }
  if (forms.pads.version == 0) return true;
  auto layout = [](auto& c, JoypadState& s) { pads_layout(c, s); };
  return pass_section<kPadsSection>(sli, layout, [](JoypadState& s) {
    for (int i = 0; i < 8; i++) {
      s.pads[i] &= 0x0FFF;
      s.latched[i] &= 0x0FFF;
      s.connected[i] = s.connected[i] ? 1 : 0;
    }
    for (int i = 0; i < 2; i++) {
      s.multitap[i] = s.multitap[i] ? 1 : 0;
      s.ioLatch[i] = s.ioLatch[i] ? 1 : 0;
    }
    s.autoValid = s.autoValid ? 1 : 0;
    // (Older sections hold 0 here: their read was whole at its start.)
    if (s.autoStep > kAutoJoyBits) s.autoStep = 0;
  });
}
