// 65C816 instruction set: addressing modes with their bank and wrap rules,
// the operation families, decimal arithmetic and the cycle adjustments.
// The units made from interp816_row.inc make the bodies of every body set
// out of interp816_doOpcode, a row of one width mode each: one per opcode,
// in rows the stepping (interp816.cpp) indexes.
//
// In parts by job: the host's forms of a few operations
// (interp816_host.h), the addressing modes (interp816_addressing.h), the
// operation families (interp816_alu.h), the bodies and their rows
// (interp816_bodies.h) and the batch loop's own steps
// (interp816_steps.h), each including the one before.
#pragma once
#include "cpu/interp816_steps.h"
