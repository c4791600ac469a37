#!/usr/bin/env bash
# What ./run.sh and ./test.sh would install on a machine that has nothing:
# stand-ins for dpkg-query (nothing installed) and apt-get (logs its call)
# come first on PATH. run.sh's set is the program's alone; test.sh adds the
# test suite's.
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
check "run.sh" "$run_set" absent libgtest-dev libgmock-dev googletest libbenchmark-dev cc65 xvfb xauth
test_set="$(installs --tests)"
check "test.sh" "$test_set" present ccache libsdl2-dev libgtest-dev libgmock-dev googletest libbenchmark-dev cc65 \
  xvfb xauth
fuzz_set="$(installs --tests clang)"
check "test.sh --fuzz" "$fuzz_set" present clang libgtest-dev ccache
[ $fail -eq 0 ] && echo "setup package sets: ok"
exit $fail
