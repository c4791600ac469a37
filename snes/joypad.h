// Joypads on the two controller ports, optional multitaps, WRIO/RDIO lines
// and the automatic read at the start of vertical blank.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/saveload.h"
#include "snes/records.h"

struct Snes;

// Joypad word bits: 0 B, 1 Y, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left,
// 7 Right, 8 A, 9 X, 10 L, 11 R.
// The one record of the joypads: the pad words (written by joypad_set_pad
// alone), the ports' serial lines and the automatic read.
struct JoypadState {
  uint16_t pads[8];
  uint8_t connected[8];
  uint8_t multitap[2];
  uint8_t ioLatch[2];        // WRIO bit 6 (port 0), bit 7 (port 1)
  uint16_t latched[8];
  uint8_t serialIndex[4];    // [port * 2 + line], line 1 while the port's I/O bit is clear
  uint16_t autoRead[4];      // JOY1-JOY4
  uint8_t autoValid;
  // The automatic read's progress through its events (0: none running;
  // its time is the console's autoJoyBusy; see snes/joypad.cpp).
  uint8_t autoStep;
  // The ports' serial lines: the strobe (OUT0), each port's bits clocked
  // since it and the word latched for it.
  uint8_t serialStrobe;
  uint8_t serialBit[2];
  uint16_t serialShift[2];
};
// The one instance is g_jp (snes/records.h).

void joypad_set_pad(int index, uint16_t word);
uint16_t joypad_get_pad(int index);
void joypad_set_connected(int index, bool on);
bool joypad_get_connected(int index);
void joypad_set_multitap(int port, bool on);
bool joypad_get_multitap(int port);
int joypad_player_count();
void joypad_reset_state();

void joypad_write_strobe(Snes* snes, uint8_t value);
uint8_t joypad_read_port(Snes* snes, int port);
uint8_t joypad_read_serial(Snes* snes, int port);
void joypad_write_iobit(Snes* snes, uint8_t value);
uint8_t joypad_read_iobit();

// The automatic read: starts at line 225 (the console has set autoJoyBusy)
// and runs as the console's clocked sequence over its busy time: a latch
// pulse at its start, then 16 bits of 256 clocks, bit k sampled from the
// ports' data lines into JOYn at 256 (k + 1) and followed 128 clocks later
// by a clock pulse, on the same pad lines as $4016/$4017 (whose latch the
// pads see too); at its end the streams it clocked stand past their 16
// bits. Once started it runs to its end whatever NMITIMEN's bit does.
// Started late (NMITIMEN's bit set while the read's time still runs; the
// console has set autoJoyBusy to what is left of it), it latches the pads
// there and takes the bits whose points have passed at once, so it too
// reads the whole word.
// joypad_auto_read_sync runs the events that fell due by the console's
// autoJoyBusy (the port and JOYn accesses and the JOYSER0 and WRIO writes
// do it themselves).
void joypad_auto_read(Snes* snes);
void joypad_auto_read_sync(Snes* snes);
uint8_t joypad_auto_read_reg_addr(Snes* snes, uint16_t address);
// The two bytes at $4218-$421E and the next, as two reads at one clock
// find them (the second clocks nothing further).
uint16_t joypad_auto_read_reg_word(Snes* snes, uint16_t address);
uint16_t joypad_auto_read_word(uint16_t word);
uint8_t joypad_auto_read_reg(uint16_t word, uint16_t address);

// The joypads' sections of a console stream of the given version: the
// serial lines (7 bytes, from version 7) and the pads (58 bytes, from
// version 8). Loading answers false when a section fails its checks.
bool joypad_saveload(SaveLoadInfo* sli, uint32_t version);
