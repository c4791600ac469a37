// Background tile animation of ROM bank 00: the per-frame driver, its
// 32-pass start-up and the 18 animation routines (bodies and entry stubs).
#pragma once
#include "runtime/cpu_state.h"

int init_tileset_animation_M1X1(CpuState* cpu);
int animate_bg_tilesets_M0X1(CpuState* cpu);
int bank_00_D6E6_M0X1(CpuState* cpu);
int bank_00_D6EA_M0X1(CpuState* cpu);
int bank_00_D713_M0X1(CpuState* cpu);
int tile_animation_02_M0X1(CpuState* cpu);
int bank_00_D7B4_M0X1(CpuState* cpu);
int bank_00_D7F1_M0X1(CpuState* cpu);
int bank_00_D81E_M0X1(CpuState* cpu);
int bank_00_D898_M0X1(CpuState* cpu);
int bank_00_D92D_M0X1(CpuState* cpu);
int bank_00_D977_M0X1(CpuState* cpu);
int bank_00_D99C_M0X1(CpuState* cpu);
int bank_00_D9F6_M0X1(CpuState* cpu);
int bank_00_DA65_M0X1(CpuState* cpu);
int bank_00_DAE4_M0X1(CpuState* cpu);
int bank_00_DB06_M0X1(CpuState* cpu);
int bank_00_DB1C_M0X1(CpuState* cpu);
int bank_00_DB54_M0X1(CpuState* cpu);
int bank_00_DB86_M0X1(CpuState* cpu);

int init_tileset_animation(CpuState* cpu);
int animate_bg_tilesets(CpuState* cpu);
int bank_00_D6E6(CpuState* cpu);
int bank_00_D6EA(CpuState* cpu);
int bank_00_D713(CpuState* cpu);
int tile_animation_02(CpuState* cpu);
int bank_00_D7B4(CpuState* cpu);
int bank_00_D7F1(CpuState* cpu);
int bank_00_D81E(CpuState* cpu);
int bank_00_D898(CpuState* cpu);
int bank_00_D92D(CpuState* cpu);
int bank_00_D977(CpuState* cpu);
int bank_00_D99C(CpuState* cpu);
int bank_00_D9F6(CpuState* cpu);
int bank_00_DA65(CpuState* cpu);
int bank_00_DAE4(CpuState* cpu);
int bank_00_DB06(CpuState* cpu);
int bank_00_DB1C(CpuState* cpu);
int bank_00_DB54(CpuState* cpu);
int bank_00_DB86(CpuState* cpu);
