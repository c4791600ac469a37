#include "snes/chips/superfx.h"

#include <cstdlib>
#include <cstring>

SuperFx* superfx_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size) {
  SuperFx* s = static_cast<SuperFx*>(std::calloc(1, sizeof(SuperFx)));
  if (!s) return nullptr;
  s->rom = rom; s->rom_size = rom_size; s->rom_mask = rom_size ? rom_size - 1 : 0;
  s->ram = ram; s->ram_size = ram_size; s->ram_mask = ram_size ? ram_size - 1 : 0;
  s->vcr = 4; s->pipe = 1;
  s->pixel_cache[0].offset = s->pixel_cache[1].offset = 0xFFFF;
  return s;
}
void superfx_destroy(SuperFx* s) { std::free(s); }
void superfx_reset(SuperFx*) {}
void superfx_sync(SuperFx*, uint64_t) {}
void superfx_saveload(SuperFx*, SaveLoadInfo*) {}
uint8_t superfx_cpu_read_io(SuperFx*, uint32_t) { return 0; }
void superfx_cpu_write_io(SuperFx*, uint32_t, uint8_t) {}
uint8_t superfx_cpu_read_ram(SuperFx* s, uint32_t o, uint8_t ob) { return (s && s->ram && s->ram_size) ? s->ram[o & s->ram_mask] : ob; }
void superfx_cpu_write_ram(SuperFx* s, uint32_t o, uint8_t d) { if (s && s->ram && s->ram_size) s->ram[o & s->ram_mask] = d; }
uint8_t superfx_cpu_read_rom(SuperFx* s, uint32_t o, uint8_t) { return (s && s->rom && s->rom_size) ? s->rom[o & s->rom_mask] : 0; }
void superfx_step(SuperFx*) {}
void superfx_set_enhancement_mode(SuperFx*, int) {}
int superfx_get_enhancement_mode(const SuperFx*) { return 0; }
void superfx_set_widescreen(SuperFx*, int, uint8_t, uint16_t, uint16_t, uint16_t, int) {}
void superfx_set_widescreen_replay_zero_words(SuperFx*, const uint16_t*, int) {}
void superfx_latch_widescreen_frame(SuperFx*) {}
int superfx_get_widescreen_frame(SuperFx*, const uint8_t**, const uint8_t**, int*, int*) { return 0; }
int superfx_set_presentation_replay(SuperFx*, uint8_t, uint16_t, SuperFxReplayStartFn, SuperFxReplayFinishFn, void*) { return 0; }
bool superfx_replay_snapshot(SuperFx*, uint8_t*, SuperFx*) { return false; }
