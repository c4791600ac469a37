// Translated routines of ROM bank 00: bodies (label + width suffix) and the
// entry stubs (bare label).
#pragma once
#include "runtime/cpu_state.h"

int run_current_gamemode_M1X1(CpuState* cpu);
int execute_ptr_M1X1(CpuState* cpu);
int disable_nmi_M1X1(CpuState* cpu);
int enable_nmi_M1X1(CpuState* cpu);
int dma_init_gen_purpose_M0X1(CpuState* cpu);
int dma_wram_gen_purpose_M0X1(CpuState* cpu);
int CODE_0082D0_M1X1(CpuState* cpu);
int clear_basic_states_M1X1(CpuState* cpu);
int gm_fade_screen_in_out_M1X1(CpuState* cpu);
int gm1e_start_select_level_fade_M1X1(CpuState* cpu);
int gm_fade_alt_M1X1(CpuState* cpu);
int gm16_world_end_cutscene_load_M1X1(CpuState* cpu);
int random_number_gen_M1X1(CpuState* cpu);
int random_number_gen_M0X1(CpuState* cpu);
int random_number_gen_M0X0(CpuState* cpu);
int push_sound_queue_M1X1(CpuState* cpu);
int push_sound_queue_M0X1(CpuState* cpu);
int push_sound_queue_M0X0(CpuState* cpu);
int init_scene_regs_M1X1(CpuState* cpu);
int CODE_00BE39_M1X1(CpuState* cpu);
int CODE_00BE39_M0X1(CpuState* cpu);
int CODE_00BE39_M1X0(CpuState* cpu);
int CODE_00BEA6_M0X0(CpuState* cpu);
int copy_division_lookup_to_sram_M1X1(CpuState* cpu);
int next_irq_M1X1(CpuState* cpu);
int CODE_00E507_M1X1(CpuState* cpu);
int push_sound_queue_pres_x_M1X1(CpuState* cpu);
int process_vram_dma_queue_M1X1(CpuState* cpu);
int process_vram_dma_queue_l_M1X1(CpuState* cpu);
int prepare_tilemap_dma_queue_M1X1(CpuState* cpu);
int prepare_tilemap_dma_queue_l_M1X1(CpuState* cpu);
int process_tilemap_dma_queue_M1X0(CpuState* cpu);

int run_current_gamemode(CpuState* cpu);
int execute_ptr(CpuState* cpu);
int disable_nmi(CpuState* cpu);
int enable_nmi(CpuState* cpu);
int dma_init_gen_purpose(CpuState* cpu);
int dma_wram_gen_purpose(CpuState* cpu);
int CODE_0082D0(CpuState* cpu);
int clear_basic_states(CpuState* cpu);
int gm_fade_screen_in_out(CpuState* cpu);
int gm1e_start_select_level_fade(CpuState* cpu);
int gm_fade_alt(CpuState* cpu);
int gm16_world_end_cutscene_load(CpuState* cpu);
int random_number_gen(CpuState* cpu);
int push_sound_queue(CpuState* cpu);
int init_scene_regs(CpuState* cpu);
int CODE_00BE39(CpuState* cpu);
int CODE_00BEA6(CpuState* cpu);
int copy_division_lookup_to_sram(CpuState* cpu);
int next_irq(CpuState* cpu);
int CODE_00E507(CpuState* cpu);
int push_sound_queue_pres_x(CpuState* cpu);
int process_vram_dma_queue(CpuState* cpu);
int process_vram_dma_queue_l(CpuState* cpu);
int prepare_tilemap_dma_queue(CpuState* cpu);
int prepare_tilemap_dma_queue_l(CpuState* cpu);
int process_tilemap_dma_queue(CpuState* cpu);
