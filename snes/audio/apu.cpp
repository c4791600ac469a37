#include "snes/audio/apu.h"

#include <cstdlib>
#include <cstring>

#include "snes/audio/dsp.h"
#include "snes/audio/spc.h"
#include "snes/saveload.h"

const uint8_t bootRom[64] = {};

Apu* apu_init() { return static_cast<Apu*>(calloc(1, sizeof(Apu))); }
void apu_free(Apu* apu) { free(apu); }
void apu_reset(Apu*) {}
void apu_cycle(Apu*) {}
uint8_t apu_cpuRead(Apu* apu, uint16_t adr) { return apu->ram[adr]; }
void apu_cpuWrite(Apu* apu, uint16_t adr, uint8_t val) { apu->ram[adr] = val; }
bool apu_schedulePortWrite(Apu*, uint8_t, uint8_t, uint64_t) { return true; }
bool apu_runToGuestCycle(Apu*, uint64_t, int) { return true; }
bool apu_runUntilPortQueueEmpty(Apu*, int) { return true; }
void apu_clearPortQueue(Apu*) {}
int apu_portQueueDepth(const Apu* apu) { return int(apu->queueWrite - apu->queueRead); }
void apu_writePortNow(Apu* apu, uint8_t port, uint8_t value) { apu->inPorts[port & 3] = value; }
bool apu_waitForTransferReady(Apu*, uint8_t, uint8_t, int) { return false; }
bool apu_finishHleTransfer(Apu*, uint16_t, int) { return false; }
void apu_saveload(Apu*, SaveLoadInfo*) {}
void apu_port_sched_save(const Apu*, void*) {}
void apu_port_sched_restore(Apu*, const void*) {}
