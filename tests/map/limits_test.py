#!/usr/bin/env python3
"""The map check's word limits: README.md within 1,600 words and
ARCHITECTURE.md within 2,500, counted as wc -w counts them. Each case builds
a tree in a temporary folder and runs the check on it.

    tests/map/limits_test.py CHECK_MAP
"""
import os
import subprocess
import sys
import tempfile

NBSP = "\u00a0"

# (README.md's words or None for no file, ARCHITECTURE.md's words, the
# faults expected)
CASES = [
    (1601, 2500, ["README.md: 1,601 words (wc -w), over its limit of 1,600"]),
    (1600, 2501, ["ARCHITECTURE.md: 2,501 words (wc -w), over its limit of 2,500"]),
    (1600, 2500, []),
    (None, 2500, []),
]


def page(title, rule, words):
    """A page of exactly `words` words: its title, its rule, then filler, two
    of whose words stand apart by a no-break space (one word to a count by
    bytes, two to wc -w)."""
    head = f"# {title}\n\n{rule}\n\n"
    left = words - len(head.split()) - 2
    return head + f"one{NBSP}two " + "word " * left + "\n"


def run(check, readme, arch):
    with tempfile.TemporaryDirectory() as root:
        if readme is not None:
            with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as fh:
                fh.write(page("Front door", "What it is.", readme))
        with open(os.path.join(root, "ARCHITECTURE.md"), "w", encoding="utf-8") as fh:
            fh.write(page("Map", "A rule.", arch))
        out = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
        return out.returncode, [l for l in out.stdout.splitlines() if not l.startswith("check_map:")]


def main(argv):
    check = argv[0]
    failed = 0
    for readme, arch, want in CASES:
        rc, got = run(check, readme, arch)
        if got != want or rc != (1 if want else 0):
            failed += 1
            print(f"README.md {readme}, ARCHITECTURE.md {arch} words: exit {rc}, {got}; want {want}")
    print(f"limits: {len(CASES) - failed} of {len(CASES)} cases hold")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
