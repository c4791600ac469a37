#!/usr/bin/env bash
# Mutation check of the translated bodies: builds the game tests once per
# planted fault (one generated body, one kind: flag, cost or width; see
# tools/translate816.py) in a build folder of its own and runs the bank-00
# comparisons. Every fault must make them fail; a fault they miss is a
# survivor and the script exits 1.
#
#   tools/mutation_check.sh [BUILD_DIR] [BODY:KIND ...]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-mutation}
shift || true
if [ $# -gt 0 ]; then
  sample=("$@")
else
  sample=(
    execute_ptr_M1X1:cost
    execute_ptr_M1X1:flag
    CODE_00E013_M1X1:cost
    push_sound_queue_M0X1:cost
    disable_nmi_M1X1:width
    gm_fade_screen_in_out_M1X1:width
    CODE_00E507_M1X1:cost
    random_number_gen_M0X0:cost
    process_vram_dma_queue_M1X1:flag
    animate_bg_tilesets_M0X1:cost
    init_scene_regs_M1X1:flag
    SPC700Upload_M1X1:cost
    save_egg_inventory_M0X0:flag
    CODE_01AE1E_M0X1:flag
    bank_01_B6C9_M1X1:cost
    CODE_01B785_M0X0:cost
    bank_01_DB25_M0X1:cost
    CODE_019291_M1X1:width
    CODE_02E191_M0X1:flag
    CODE_02E1A6_M0X1:flag
    CODE_06C0BB_M0X1:flag
    CODE_13958C_M1X1:cost
    bank_13_907E_M0X0:flag
    bank_13_95CE_M0X0:cost
    CODE_12B14A_M1X1:cost
    CODE_12BB63_M1X1:cost
    CODE_12AD2D_M1X1:width
    CODE_03A5B7_M0X1:flag
    CODE_03B288_M0X1:cost
    CODE_03BEB9_M0X1:flag
    bank_03_A7AB_M0X1:cost
    bank_03_A8D3_M0X1:cost
    bank_03_A94B_M0X1:flag
    CODE_03ADFE_M0X1:flag
    CODE_03AF0D_M0X1:flag
    clear_all_sprites_M1X1:cost
    spawn_sprite_active_M0X1:cost
    despawn_sprite_stage_ID_M1X1:flag
    CODE_03A0E7_M0X1:flag
    CODE_03A1BE_M1X1:flag
    bank_03_DCEC_M0X0:flag
    bank_03_E30E_M0X0:cost
    bank_02_94B7_M0X1:flag
    bank_03_D9E6_M0X0:flag
    CODE_02B657_M0X1:flag
    CODE_13FD61_M0X0:flag
    CODE_138231_M1X1:cost
    CODE_138073_M1X1:width
    CODE_1396B2_M1X1:cost
    CODE_13C969_M1X1:flag
    CODE_13AAF0_M1X1:cost
    CODE_048BDB_M1X1:cost
    cross_section_transition_M0X0:cost
    unpack_level_header_M1X1:cost
    bank_10_E807_M0X1:cost
    CODE_109A85_M0X0:cost
    CODE_109A85_M1X1:cost
    world_map_tab_inputs_M1X1:cost
    CODE_17E00F_M1X1:cost
    CODE_17D729_M1X1:width
    CODE_17E85D_M1X1:cost
    CODE_17D6A2_M0X1:cost
    bank_17_E6DE_M1X1:flag
    CODE_17E200_M1X1:flag
    CODE_17CD12_M1X1:width
    bank_17_F142_M1X1:cost
    CODE_17912F_M1X1:cost
    CODE_178FB6_M1X1:cost
    bank_17_963E_M1X1:flag
    CODE_17998B_M0X1:cost
    CODE_17B693_M1X1:cost
  )
fi
filter='EveryBank/Rows.*:Kit.*:Bank00.*:Bank01.*:Bank03*:Bank04.*:Bank10.*:Bank10Bonus.*:Bank11.*:Bank12.*:Bank17.*:Bank17Menu.*:Bank0C.*:Bank0D.*:Bank0E.*:Bank0F.*:Bank0FMorvath.*:Bank0FEffects.*:Anim.*:Inventory.*:SpriteKinds.*:LevelObjects.*:Generators.*:Bank02.*:TrFeat.*:TrLink.*:XBank.*'
survivors=0
for m in "${sample[@]}"; do
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_BENCH=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache -DHALVEX_MUTATE="$m" >/dev/null || exit 2
  if ! ninja -C "$build" -j"${MUTATION_JOBS:-4}" test_game >"$build/mutation.log" 2>&1; then
    echo "$m: build failed (see $build/mutation.log)"
    exit 2
  fi
  if SDL_AUDIODRIVER=dummy "$build/bin/test_game" --gtest_brief=1 --gtest_filter="$filter" >"$build/mutation-run.log" 2>&1; then
    echo "$m: SURVIVED"
    survivors=$((survivors + 1))
  else
    echo "$m: caught ($(grep -c '^\[  FAILED  \]' "$build/mutation-run.log") failing tests)"
  fi
done
cmake -S "$root" -B "$build" -DHALVEX_MUTATE= >/dev/null
echo "${#sample[@]} mutations, $survivors survived"
[ "$survivors" -eq 0 ]
