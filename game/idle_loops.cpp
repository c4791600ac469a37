// The game's waiting loops that the interpreter's runs skip through in
// bulk (the bridge checks each one's bytes in the user's ROM before it
// takes it).
#include "game/idle_loops.h"

namespace {

// LDA $4212 / BPL or BMI back (and the long form): the game's waits for
// the vertical blank and for its end.
const uint32_t kVblankPolls[] = {0xC0849E, 0xC084A1, 0xC084A3, 0xC084A6, 0xC20A51, 0xC20A57, 0xC20A82,
                                 0xC20A87, 0xC2DB39, 0xC2DB3E, 0xC617D1, 0xC617D6, 0xCA6D13, 0xCA6D18,
                                 0xC8F40F, 0xC8F414, 0xC8F429, 0xCC0538, 0xCC053D, 0xCC0552};
// LDA or BIT of a word / BMI or BPL back: waits on a flag's top bit.
const uint16_t kBitPolls[] = {0xE06B, 0xE02C, 0xE50D, 0xE609, 0xE526};

const BridgeIdleLoops kIdleLoops = {
    0xC084B2,  // LDA $D9 / BEQ back: the wait for the V-IRQ handler's flag
    0xD9,
    216,  // the V-IRQ's line while the game waits there
    kVblankPolls,
    sizeof kVblankPolls / sizeof kVblankPolls[0],
    kBitPolls,
    sizeof kBitPolls / sizeof kBitPolls[0],
};

}  // namespace

const BridgeIdleLoops* GameIdleLoops() { return &kIdleLoops; }
