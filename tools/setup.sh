#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: install what is missing, then build.
# Source it; it defines halvex_setup and halvex_build.
set -euo pipefail
HALVEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# halvex_setup [--tests] [PACKAGE ...]: the program's packages
# (tools/packages.txt); with --tests also the test suite's
# (tools/packages-test.txt); and any package named.
halvex_setup() {
  local lists=("$HALVEX_ROOT/tools/packages.txt") missing=() p
  if [ "${1:-}" = "--tests" ]; then
    lists+=("$HALVEX_ROOT/tools/packages-test.txt")
    shift
  fi
  local extra=("$@")
  mapfile -t pkgs < <(cat "${lists[@]}" | grep -v '^\s*#' | sed '/^\s*$/d')
  pkgs+=("${extra[@]}")
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "[setup] installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

# Parallel jobs of the builds and the test runs: HALVEX_JOBS, else one per
# processor.
HALVEX_JOBS="${HALVEX_JOBS:-$(nproc)}"

# halvex_build BUILD_DIR [cmake args...]
halvex_build() {
  local dir="$1"; shift
  cmake -S "$HALVEX_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$HALVEX_JOBS"
}
