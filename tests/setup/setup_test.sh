#!/usr/bin/env bash
# What ./run.sh and ./test.sh would install on a machine that has nothing:
# stand-ins for dpkg-query (nothing installed) and apt-get (logs its call)
# come first on PATH. run.sh's set is the program's alone; test.sh adds the
# test suite's. Then the program's own build, as run.sh configures it: every
# program its build commands call must come from a package that
# tools/packages.txt installs (the list, not this machine, is checked).
set -euo pipefail
root="$1"
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
printf '#!/bin/sh\necho "$@" >>"%s/apt.log"\n' "$fake" >"$fake/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$fake/sudo"
chmod +x "$fake/dpkg-query" "$fake/apt-get" "$fake/sudo"

installs() {  # the packages one halvex_setup call asks apt-get to install
  rm -f "$fake/apt.log"
  PATH="$fake:$PATH" bash -c "source '$root/tools/setup.sh'; halvex_setup $*" >/dev/null
  grep -- '^install ' "$fake/apt.log" | sed 's/.* -qq //' | tr ' ' '\n' | sort
}

fail=0
check() {  # check WHAT LIST present|absent PACKAGE...
  local what="$1" list="$2" want="$3"
  shift 3
  for p in "$@"; do
    if grep -qx -- "$p" <<<"$list"; then has=present; else has=absent; fi
    if [ "$has" != "$want" ]; then
      echo "FAIL: $what: $p is $has" >&2
      fail=1
    fi
  done
}

run_set="$(installs)"
check "run.sh" "$run_set" present build-essential cmake ninja-build ccache python3 libsdl2-dev libimgui-dev \
  libstb-dev libfreetype-dev fonts-dejavu-core
check "run.sh" "$run_set" present cc65
check "run.sh" "$run_set" absent libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth
test_set="$(installs --tests)"
check "test.sh" "$test_set" present ccache libsdl2-dev libgtest-dev libgmock-dev googletest libbenchmark-dev cc65 \
  xvfb xauth
fuzz_set="$(installs --tests clang)"
check "test.sh --fuzz" "$fuzz_set" present clang libgtest-dev ccache

# The program's build: a tree configured as run.sh does, the commands that
# build GlimmerfenRecomp, each program's package against packages.txt. The
# same check on the list without cc65 must fail on ca65 (it sees the fault).
tree="$fake/tree"
if ! cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -DHALVEX_BENCH=OFF \
    >"$fake/configure.log" 2>&1; then
  cat "$fake/configure.log" >&2
  echo "FAIL: the program's tree does not configure" >&2
  fail=1
else
  ninja -C "$tree" -t commands GlimmerfenRecomp >"$fake/commands.txt"
  check_build="$(dirname "$0")/build_packages.py"
  python3 "$check_build" "$fake/commands.txt" "$root/tools/packages.txt" "$tree" >&2 || fail=1
  grep -vx cc65 "$root/tools/packages.txt" >"$fake/no-cc65.txt"
  if out="$(python3 "$check_build" "$fake/commands.txt" "$fake/no-cc65.txt" "$tree")" \
      || ! grep -q "ca65 (package cc65)" <<<"$out"; then
    echo "FAIL: a list without cc65 passes the build's package check: $out" >&2
    fail=1
  fi
fi
[ $fail -eq 0 ] && echo "setup package sets: ok"
exit $fail
