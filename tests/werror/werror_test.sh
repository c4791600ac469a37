#!/usr/bin/env bash
# A build with HALVEX_WERROR stops on any compiler warning: the compile
# command the build holds for a unit with one warning (werror_probe, never
# built otherwise) fails with the warning as an error, and the same command
# without -Werror only warns. The object goes to a temporary folder.
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cmd="$(ninja -C "$build" -t commands werror_probe | tail -n 1)"
case " $cmd " in
  *" -Werror "*) ;;
  *) echo "FAIL: the compile command has no -Werror: $cmd" >&2; exit 1 ;;
esac
# Object and dependency file into the temporary folder.
cmd="$(sed -E "s# -o [^ ]+# -o $tmp/probe.o#; s# -MF [^ ]+# -MF $tmp/probe.d#" <<<"$cmd")"
cd "$build"
if bash -c "$cmd" >"$tmp/out.txt" 2>&1; then
  cat "$tmp/out.txt" >&2
  echo "FAIL: the unit with a warning built" >&2
  exit 1
fi
if ! grep -q -- '-Werror' "$tmp/out.txt"; then
  cat "$tmp/out.txt" >&2
  echo "FAIL: the build failed, but not on the warning" >&2
  exit 1
fi
if ! bash -c "${cmd// -Werror / }" >"$tmp/plain.txt" 2>&1 || ! grep -q 'warning:' "$tmp/plain.txt"; then
  cat "$tmp/plain.txt" >&2
  echo "FAIL: without -Werror the unit should build with its warning" >&2
  exit 1
fi
echo "werror: the planted warning stops the build"
