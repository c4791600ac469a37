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

// The latch line the pads see: JOYSER0's bit 0 (the automatic read's own
// latch is a pulse at its start, see auto_read_start). While it is high a
// pad keeps reloading: its data line shows its first button and clock
// pulses do not move it on.
bool latch_line_high() { return g_jp.serialStrobe != 0; }

// The index of the shift sequence a port's data lines stand at.
uint8_t& port_index(int port) { return g_jp.serialIndex[port * 2 + (g_jp.multitap[port] ? line_of(port) : 0)]; }

// What a port's data lines show now (D0 in bit 0, D1 in bit 1): the bit
// its controller's shift sequence stands at.
uint8_t port_data(int port) {
  if (!g_jp.multitap[port]) {
    if (latch_line_high()) return live_word(port) & 1;
    const uint8_t i = g_jp.serialIndex[port * 2];
    return i < 16 ? (g_jp.latched[pad_of(port, 0)] >> i) & 1 : 1;
  }
  if (latch_line_high()) return 2;
  const uint8_t i = port_index(port);
  const int pa = pad_of(port, 0), pb = pad_of(port, 1);
  if (i <= 15) return uint8_t(((g_jp.latched[pa] >> i) & 1) | ((g_jp.latched[pb] >> i) & 1) << 1);
  if (i == 16) return uint8_t((g_jp.connected[pa] ? 1 : 0) | (g_jp.connected[pb] ? 2 : 0));
  return 3;
}

// A clock pulse on a port: its controller's sequence moves on a bit
// (not while the latch line is high).
void port_pulse(int port) {
  if (latch_line_high()) return;
  uint8_t& i = port_index(port);
  i = count_on(i);
  if (g_jp.serialBit[port] < 16) g_jp.serialBit[port]++;
}

// One read of a port's serial line: the data lines as they stand, then a
// clock pulse.
uint8_t clock_port(int port) {
  const uint8_t d = port_data(port);
  port_pulse(port);
  return d;
}

}  // namespace

uint8_t joypad_read_port(Snes* snes, int port) {
  if (!snes || port < 0 || port > 1) return 1;
  joypad_auto_read_sync(snes);
  return clock_port(port);
}

uint8_t joypad_read_serial(Snes* snes, int port) {
  if (!snes || port < 0 || port > 1) return 1;
  if (g_jp.multitap[port] && g_jp.serialStrobe) return 0;
  return joypad_read_port(snes, port) & 1;
}

void joypad_write_iobit(Snes* snes, uint8_t value) {
  joypad_auto_read_sync(snes);  // (the read's bits so far on the old select lines)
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

// The automatic read is a clocked sequence on the ports' lines, an event
// each 128 master clocks of its busy time (kAutoJoyClocks):
//   event 0, at its start: its latch pulse loads the pads (a program's
//     $4016 read 60 clocks in already takes the second bit on the
//     console);
//   event 2k + 1, at 256 (k + 1): bit k is sampled from every port's data
//     lines into JOYn;
//   event 2k + 2, 128 later: a clock pulse moves the pads on a bit;
// the last pulse (event 32) at 4,224, the read's end. The pads are the
// ones manual $4016/$4017 reads clock, so those take bits out of the same
// sequence, and JOYSER0's latch holds them as it holds them for those.
constexpr uint32_t kAutoJoyEventClocks = 128;
constexpr uint32_t kAutoJoyEvents = 33;
constexpr uint32_t kAutoJoyBits = 16;

// `autoStep`, the read's progress: 0 no read running; 1 + the bits taken
// (0 after the latch pulse alone), each one's clock
// pulse given (the form older saved blocks hold: their bits were taken
// with their pulses); kAutoStepPulse | (1 + the bits taken), the last
// one's pulse still to come.
constexpr uint8_t kAutoStepPulse = 0x80;

// The events done by a running read's step, and the step after n events.
uint32_t auto_events_done(uint8_t step) {
  if (step & kAutoStepPulse) return 2u * (step & 0x1Fu) - 2;
  return 2u * step - 1;
}
uint8_t auto_step_of(uint32_t events) {
  if (events >= kAutoJoyEvents) return 0;
  return events & 1 ? uint8_t((events + 1) / 2) : uint8_t(kAutoStepPulse | (events / 2 + 1));
}
bool auto_step_valid(uint8_t step) {
  if (step == 0) return true;
  if (step & kAutoStepPulse) return (step & ~kAutoStepPulse) >= 2 && (step & ~kAutoStepPulse) <= kAutoJoyBits + 1;
  return step <= kAutoJoyBits;
}

// Samples one bit: JOY1/JOY2 take D0 of ports 0/1, JOY3/JOY4 their D1,
// each shifted in from the low end (so the first bit, B, ends in bit 15).
void auto_read_sample() {
  for (int port = 0; port < 2; port++) {
    const uint8_t v = port_data(port);
    g_jp.autoRead[port] = uint16_t(g_jp.autoRead[port] << 1 | (v & 1));
    g_jp.autoRead[port + 2] = uint16_t(g_jp.autoRead[port + 2] << 1 | (v >> 1 & 1));
  }
}

// The read's end: the streams it clocked stand past their 16 bits, so that
// manual reads give 1s (or a multitap's connected flags first), even where
// a JOYSER0 latch during the read started the pads again.
void auto_read_end() {
  for (int port = 0; port < 2; port++) {
    uint8_t& i = port_index(port);
    i = std::max(i, uint8_t(kAutoJoyBits));
    g_jp.serialBit[port] = uint8_t(kAutoJoyBits);
  }
}

// Runs the read's events up to `due` of them (the first, the latch pulse,
// is done by the start); the read is over after the last.
void auto_read_to(uint32_t due) {
  if (!g_jp.autoStep) return;
  uint32_t n = auto_events_done(g_jp.autoStep);
  for (; n < due; n++) {
    if (n & 1) {
      auto_read_sample();
    } else {
      port_pulse(0);
      port_pulse(1);
    }
  }
  if (n >= kAutoJoyEvents) auto_read_end();
  g_jp.autoStep = auto_step_of(n);
}

}  // namespace

void joypad_auto_read_sync(Snes* snes) {
  if (!g_jp.autoStep || !snes) return;
  const uint32_t busy = snes->autoJoyBusy < kAutoJoyClocks ? snes->autoJoyBusy : kAutoJoyClocks;
  auto_read_to((kAutoJoyClocks - busy) / kAutoJoyEventClocks);
}

namespace {
// The read's start: the last read's events are run out, the pads latched
// and JOY1-JOY4 cleared; its first event, the latch pulse, is the start's
// own.
void auto_read_start() {
  auto_read_to(kAutoJoyEvents);  // (the last one ended a frame ago)
  latch_pads();
  std::memset(g_jp.autoRead, 0, sizeof g_jp.autoRead);
  g_jp.autoValid = 1;
  g_jp.autoStep = auto_step_of(1);
}
}  // namespace

void joypad_auto_read(Snes* snes) {
  if (!snes) return;
  auto_read_start();
  joypad_auto_read_sync(snes);  // (a late start: the bits already due)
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
    // (Older sections hold 0 here, their read whole at its start, or
    // 1 + its bits taken with their pulses, as today's.)
    if (!auto_step_valid(s.autoStep)) s.autoStep = 0;
  });
}
