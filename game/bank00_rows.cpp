// Dispatch rows of ROM bank 00: one row per translated entry, bodies in the
// order M0X0, M0X1, M1X0, M1X1.
#include "game/bank00.h"
#include "game/bank00_anim.h"
#include "game/bank00_rows.h"
#include "runtime/dispatch.h"

namespace {
// The four pointers of a row are indexed by 2 x M + X, so M1X0 is the third, where 0x00E44A has
// its one body. Null means no body for those register widths, and a row of four nulls still
// records its entry address. The bodies share one pointer type, so the compiler does not notice
// one placed in the wrong column. The last number counts inline argument bytes after the call: for
// a JSL to 0x00BE39 placed at 0x018000, they fill 0x018004 to 0x01800B and execution resumes at
// 0x01800C. New rows must keep the addresses ascending.
const DispatchEntry kBank00Rows[] = {
    {0x008150, {nullptr, nullptr, nullptr, run_current_gamemode_M1X1}, 0},
    {0x008239, {nullptr, nullptr, nullptr, disable_nmi_M1X1}, 0},
    {0x008245, {nullptr, nullptr, nullptr, enable_nmi_M1X1}, 0},
    {0x008288, {nullptr, dma_wram_gen_purpose_M0X1, nullptr, nullptr}, 0},
    {0x0082AB, {nullptr, dma_init_gen_purpose_M0X1, nullptr, nullptr}, 0},
    {0x0082D0, {nullptr, nullptr, nullptr, CODE_0082D0_M1X1}, 0},
    {0x00831C, {nullptr, nullptr, nullptr, clear_basic_states_M1X1}, 0},
    {0x008365, {nullptr, nullptr, nullptr, execute_ptr_M1X1}, 0},
    {0x0083A8, {nullptr, nullptr, nullptr, gm1e_start_select_level_fade_M1X1}, 0},
    {0x0083CD, {nullptr, nullptr, nullptr, gm_fade_screen_in_out_M1X1}, 0},
    {0x0083F0, {nullptr, nullptr, nullptr, gm_fade_alt_M1X1}, 0},
    {0x0083FC, {nullptr, nullptr, nullptr, gm16_world_end_cutscene_load_M1X1}, 0},
    {0x008408, {random_number_gen_M0X0, random_number_gen_M0X1, nullptr, random_number_gen_M1X1}, 0},
    {0x00841F, {nullptr, nullptr, nullptr, SPC700Upload_M1X1}, 0},
    {0x008543, {nullptr, nullptr, nullptr, set_level_music_M1X1}, 0},
    {0x008546, {nullptr, nullptr, nullptr, upload_music_data_M1X1}, 0},
    {0x0085D2, {push_sound_queue_M0X0, push_sound_queue_M0X1, nullptr, push_sound_queue_M1X1}, 0},
    // Ambient-sprite engine: only the spawn has a body; the per-frame pass,
    // the freeze checks and the type routines run in the interpreter.
    {0x008AB6, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x008AD7, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x008AE5, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x008AEC, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x008AF2, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x008B21, {nullptr, spawn_ambient_sprite_M0X1, nullptr, nullptr}, 0},
    {0x008C12, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x0091C7, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x00921A, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x0092A5, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x0092AD, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x0093DE, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x009ADD, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x00A80E, {nullptr, nullptr, nullptr, nullptr}, 0},
    {0x00BA24, {nullptr, nullptr, nullptr, load_level_palettes_M1X1}, 0},
    {0x00BAEA, {nullptr, nullptr, nullptr, CODE_00BAEA_M1X1}, 0},
    {0x00BB90, {nullptr, nullptr, nullptr, load_levelmode_0A_palettes_M1X1}, 0},
    {0x00BDA2, {nullptr, nullptr, nullptr, init_scene_regs_M1X1}, 0},
    {0x00BE26, {nullptr, nullptr, nullptr, copy_division_lookup_to_sram_M1X1}, 0},
    // Followed by 8 inline argument bytes.
    {0x00BE39, {nullptr, CODE_00BE39_M0X1, CODE_00BE39_M1X0, CODE_00BE39_M1X1}, 8},
    {0x00BEA6, {CODE_00BEA6_M0X0, nullptr, nullptr, nullptr}, 0},
    {0x00C431, {nullptr, nullptr, nullptr, next_irq_M1X1}, 0},
    {0x00D4C3, {nullptr, nullptr, nullptr, CODE_00D4C3_M1X1}, 0},
    // Background tile animation: start-up, driver and its 18 routines.
    {0x00D571, {nullptr, nullptr, nullptr, init_tileset_animation_M1X1}, 0},
    {0x00D65D, {nullptr, animate_bg_tilesets_M0X1, nullptr, nullptr}, 0},
    {0x00D6E6, {nullptr, bank_00_D6E6_M0X1, nullptr, nullptr}, 0},
    {0x00D6EA, {nullptr, bank_00_D6EA_M0X1, nullptr, nullptr}, 0},
    {0x00D713, {nullptr, bank_00_D713_M0X1, nullptr, nullptr}, 0},
    {0x00D765, {nullptr, tile_animation_02_M0X1, nullptr, nullptr}, 0},
    {0x00D7B4, {nullptr, bank_00_D7B4_M0X1, nullptr, nullptr}, 0},
    {0x00D7F1, {nullptr, bank_00_D7F1_M0X1, nullptr, nullptr}, 0},
    {0x00D81E, {nullptr, bank_00_D81E_M0X1, nullptr, nullptr}, 0},
    {0x00D898, {nullptr, bank_00_D898_M0X1, nullptr, nullptr}, 0},
    {0x00D92D, {nullptr, bank_00_D92D_M0X1, nullptr, nullptr}, 0},
    {0x00D977, {nullptr, bank_00_D977_M0X1, nullptr, nullptr}, 0},
    {0x00D99C, {nullptr, bank_00_D99C_M0X1, nullptr, nullptr}, 0},
    {0x00D9F6, {nullptr, bank_00_D9F6_M0X1, nullptr, nullptr}, 0},
    {0x00DA65, {nullptr, bank_00_DA65_M0X1, nullptr, nullptr}, 0},
    {0x00DAE4, {nullptr, bank_00_DAE4_M0X1, nullptr, nullptr}, 0},
    {0x00DB06, {nullptr, bank_00_DB06_M0X1, nullptr, nullptr}, 0},
    {0x00DB1C, {nullptr, bank_00_DB1C_M0X1, nullptr, nullptr}, 0},
    {0x00DB54, {nullptr, bank_00_DB54_M0X1, nullptr, nullptr}, 0},
    {0x00DB86, {nullptr, bank_00_DB86_M0X1, nullptr, nullptr}, 0},
    {0x00DB94, {nullptr, nullptr, nullptr, CODE_00DB94_M1X1}, 0},
    {0x00DBA9, {nullptr, CODE_00DBA9_M0X1, nullptr, nullptr}, 0},
    {0x00E013, {nullptr, nullptr, nullptr, CODE_00E013_M1X1}, 0},
    {0x00E372, {nullptr, nullptr, nullptr, push_sound_queue_pres_x_M1X1}, 0},
    {0x00E37B, {nullptr, nullptr, nullptr, prepare_tilemap_dma_queue_l_M1X1}, 0},
    {0x00E3AA, {nullptr, nullptr, nullptr, prepare_tilemap_dma_queue_M1X1}, 0},
    {0x00E3D7, {nullptr, nullptr, nullptr, process_vram_dma_queue_l_M1X1}, 0},
    {0x00E3DF, {nullptr, nullptr, nullptr, process_vram_dma_queue_M1X1}, 0},
    {0x00E44A, {nullptr, nullptr, process_tilemap_dma_queue_M1X0, nullptr}, 0},
    {0x00E507, {nullptr, nullptr, nullptr, CODE_00E507_M1X1}, 0},
};
}  // namespace

// Gives other files access to the table, which has internal linkage because of the unnamed
// namespace. The count is in rows, not bytes, and comes from the array itself, so adding a row
// needs no change here. It is written without a test, so the caller must pass a valid pointer.
const DispatchEntry* bank00_rows(size_t* count) {
  *count = sizeof kBank00Rows / sizeof kBank00Rows[0];
  // The array has static storage, so the pointer stays good for the whole run and the caller must
  // not free it. The rows are const: a caller that needs a changed table copies them first, as the
  // bank 01 test plan does with its own bank's rows.
  return kBank00Rows;
}

// No code calls this object by name; its constructor receives the table during static
// initialisation, so linking this file in is enough to hand the rows over. It must stay below the
// array, because objects in one file are initialised from top to bottom. The order against other
// files is not fixed, so start-up code elsewhere cannot count on it having run. If this file ends
// up in a static library, a linker may leave it out unless something refers to a symbol in it,
// such as bank00_rows.
static DispatchRegistrar s_bank00_registrar(kBank00Rows, sizeof kBank00Rows / sizeof kBank00Rows[0]);
