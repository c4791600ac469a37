// Audio statistics hooks. Nothing in the emulation depends on their
// results; for now they record nothing.
#pragma once
#include <cstdint>

void audio_trace_on_cpu_port_write(int port, uint8_t value);
void audio_trace_on_cpu_port_apply(int port, uint8_t value);
void audio_trace_on_cpu_port_read(int port, uint8_t value);
void audio_trace_on_spc_port_read(int kind, uint8_t value);
void audio_trace_on_spc_port_write(int port, uint8_t value);
void audio_trace_on_reg_write(uint8_t reg, uint8_t value);
void audio_trace_on_sample(int16_t left, int16_t right, int dropped, uint32_t fill);
void audio_trace_on_consume(uint32_t oldRead, uint32_t count, uint32_t left);
void audio_trace_set_producer(int tag);
void audio_trace_on_guest_sync(int kind, uint64_t cycles);
void audio_trace_on_pace(int consumerAlive, uint64_t extraCycles);
uint64_t audio_trace_wall_ms();
void audio_trace_on_output_priming(uint32_t available);
void audio_trace_on_output_underflow(uint32_t available, int framesShort);
void audio_trace_on_fast_forward_discard(uint32_t dropped, uint32_t left);
