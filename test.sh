#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   ./test.sh             Release build in build/, all tests; then the CPU's
#                         and the console's tests built portable in
#                         build-portable/ (HALVEX_PORTABLE: base/host.h)
#   ./test.sh --sanitize  AddressSanitizer + UBSan build in build-asan/
#   ./test.sh --fuzz      libFuzzer targets (clang) for a fixed number of runs
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

mode=release
for a in "$@"; do
  case "$a" in
    --sanitize) mode=sanitize ;;
    --fuzz) mode=fuzz ;;
    *) echo "usage: ./test.sh [--sanitize|--fuzz]" >&2; exit 2 ;;
  esac
done

case "$mode" in
  release)
    halvex_setup --tests
    halvex_build build -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=ON -DHALVEX_BENCH=ON -DHALVEX_WERROR=ON
    # The plain C++ form of every host-specific part, built and tested
    # beside the native one: only the CPU's and the console's libraries and
    # their tests (the target portable_tests), whose entries are labelled
    # portable. They need no display.
    cmake -S . -B build-portable -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_PORTABLE=ON -DHALVEX_TESTS=ON \
      -DHALVEX_BENCH=OFF -DHALVEX_WERROR=ON >/dev/null
    cmake --build build-portable --target portable_tests -j "$HALVEX_JOBS"
    SDL_AUDIODRIVER=dummy ctest --test-dir build-portable -L portable --output-on-failure -j "$HALVEX_JOBS"
    dir=build ;;
  sanitize)
    halvex_setup --tests
    halvex_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_SANITIZE=ON -DHALVEX_BENCH=OFF -DHALVEX_WERROR=ON
    dir=build-asan
    export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
    # The GL driver is loaded and unloaded with each display connection; its
    # process-lifetime allocations then point into unmapped code, which no
    # suppression can name. Keeping the driver loaded keeps its name. The EGL
    # vendor library is opened the same way when SDL probes EGL while creating
    # a window, and keeps a 1,608-byte display record of Mesa's.
    # (fast_unwind_on_malloc=0 is no help here: the slow unwinder deadlocks
    # inside libgcc while the driver's shader compiler registers its frames.)
    preload=""
    for lib in /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so /lib/x86_64-linux-gnu/libGLX_mesa.so.0 \
        /lib/x86_64-linux-gnu/libEGL_mesa.so.0; do
      [ -e "$lib" ] && preload="${preload:+$preload:}$lib"
    done
    if [ -n "$preload" ]; then
      export LD_PRELOAD="$preload" ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    fi ;;
  fuzz)
    halvex_setup --tests
    # Only the fuzz targets are built: each compiles just the code it drives.
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DHALVEX_SANITIZE=ON -DHALVEX_FUZZ=ON -DHALVEX_BENCH=OFF -DHALVEX_WERROR=ON >/dev/null
    cmake --build build-fuzz --target fuzz_all -j "$HALVEX_JOBS"
    status=0
    corpus="$(mktemp -d)"
    trap 'rm -rf "$corpus"' EXIT
    for f in build-fuzz/bin/fuzz_*; do
      [ -x "$f" ] || continue
      echo "[fuzz] $f"
      # Each target starts from its committed seeds (tests/fuzz/seeds/NAME);
      # what it finds goes to a temporary corpus, never into the seeds.
      name="${f##*/fuzz_}"
      mkdir -p "$corpus/$name"
      seeds=()
      [ -d "tests/fuzz/seeds/$name" ] && seeds=("tests/fuzz/seeds/$name")
      # The targets' own error lines are closed; libFuzzer and the sanitizers
      # still report on the terminal.
      "$f" -runs="${HALVEX_FUZZ_RUNS:-20000}" -max_len=4096 -close_fd_mask=2 "$corpus/$name" "${seeds[@]}" || status=1
    done
    exit $status ;;
esac

# Window tests need a display: run the suite under a virtual one.
export SDL_AUDIODRIVER=dummy
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir "$dir" --output-on-failure -j "$HALVEX_JOBS"
fi
exec ctest --test-dir "$dir" --output-on-failure -j "$HALVEX_JOBS"
