#!/usr/bin/env bash
# The program's folder after the tests holds what the build made and what
# was there before the tests began (a player's settings, keybinds, saves,
# remembered ROM), that unchanged:
#   bin_clean.sh record BIN OUTPUTS BEFORE   before every other test
#   bin_clean.sh check  BIN OUTPUTS BEFORE   after every other test
# OUTPUTS names the build's programs (one file name a line); BEFORE is the
# listing `record` writes: every other entry below BIN with its kind and,
# for a file, its size and digest. `check` fails for an entry that is new
# (a test wrote beside the programs), changed or gone.
set -euo pipefail
mode="$1" bin="$2" outputs="$3" before="$4"

# One line per entry that the build did not make: "path<TAB>kind<TAB>what".
listing() {
  local f name rel
  while IFS= read -r -d '' f; do
    rel="${f#"$bin"/}"
    name="${rel%%/*}"
    if grep -qxF -- "$name" "$outputs"; then continue; fi
    if [ -L "$f" ]; then
      printf '%s\tlink\t%s\n' "$rel" "$(readlink -- "$f")"
    elif [ -d "$f" ]; then
      printf '%s\tfolder\t-\n' "$rel"
    elif [ -f "$f" ]; then
      printf '%s\tfile\t%s %s\n' "$rel" "$(stat -c %s -- "$f")" "$(sha256sum -- "$f" | cut -c1-64)"
    else
      printf '%s\tother\t-\n' "$rel"
    fi
  done < <(find "$bin" -mindepth 1 -print0 | sort -z)
}

case "$mode" in
  record)
    listing >"$before.tmp"
    mv -f "$before.tmp" "$before"
    echo "$bin: $(wc -l <"$before") entries kept from before the tests" ;;
  check)
    now="$(listing)"
    was=""
    [ -f "$before" ] && was="$(cat "$before")"
    fail=0
    while IFS=$'\t' read -r rel kind what; do
      [ -n "$rel" ] || continue
      old="$(awk -F'\t' -v p="$rel" '$1 == p' <<<"$was")"
      if [ -z "$old" ]; then
        echo "FAIL: $bin/$rel was not made by the build nor there before the tests (a test wrote beside the programs?)" >&2
        fail=1
      elif [ "$old" != "$rel"$'\t'"$kind"$'\t'"$what" ]; then
        echo "FAIL: $bin/$rel, there before the tests, was changed during them" >&2
        fail=1
      fi
    done <<<"$now"
    while IFS=$'\t' read -r rel kind what; do
      [ -n "$rel" ] || continue
      if ! awk -F'\t' -v p="$rel" '$1 == p {found = 1} END {exit !found}' <<<"$now"; then
        echo "FAIL: $bin/$rel, there before the tests, is gone" >&2
        fail=1
      fi
    done <<<"$was"
    [ $fail -eq 0 ] && echo "$bin holds the build's programs and, unchanged, what was there before the tests"
    exit $fail ;;
  *)
    echo "usage: bin_clean.sh record|check BIN OUTPUTS BEFORE" >&2
    exit 2 ;;
esac
