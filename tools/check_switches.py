#!/usr/bin/env python3
"""Checks that every environment switch goes through base/env.h and is listed.

The program reads its environment only through base/env.h, whose
base/env.cpp is the one file that calls getenv. Every variable the program
reads must be named, in backticks, on the switches' page, docs/switches.md
(a name given only elsewhere, as in ARCHITECTURE.md, does not count). A
variable counts as read when its name is the argument of a halvex_env_*
call, or when a string literal of the program is exactly a name with one
of the program's switch prefixes (helpers that take the name as a
parameter are called with such literals). Prints each fault and exits
1; exits 0 (silently unless -v) when there is none.

    tools/check_switches.py [-v] [SOURCE_DIR]
"""
import os
import re
import sys

# Folders outside the program: tools, tests, benchmarks and the build.
FREE = ["tools", "bench", "tests", "build", ".git", "cmake", ".ci"]
READER = "base/env.cpp"
PAGE = "docs/switches.md"
SOURCE_EXT = (".c", ".cpp", ".h", ".hpp")
PREFIXES = ("HALVEX", "LNG", "SNES", "LANTREL", "PSX", "RECOMP", "GLIMMERFEN")

GETENV = re.compile(r"\b(?:std::)?(?:secure_)?getenv\s*\(")
ENV_CALL = re.compile(r'\bhalvex_env_[a-z]+\s*\(\s*"([A-Za-z_][A-Za-z0-9_]*)"')
NAME_LITERAL = re.compile(r'"((?:%s)_[A-Z0-9_]+)"' % "|".join(PREFIXES))
COMMENT = re.compile(r"//.*$")


def listed_names(root):
    """Backticked names of the switches' page."""
    try:
        with open(os.path.join(root, PAGE), encoding="utf-8") as fh:
            text = fh.read()
    except OSError:
        return None
    return set(re.findall(r"`([A-Za-z_][A-Za-z0-9_]*)`", text))


def main(argv):
    verbose = "-v" in argv
    args = [a for a in argv if a != "-v"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    listed = listed_names(root)
    faults = []
    read = {}
    if listed is None:
        faults.append(f"{PAGE}: missing")
        listed = set()
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir != "." and rel_dir.split(os.sep)[0] in FREE:
            dirnames[:] = []
            continue
        dirnames.sort()
        for f in sorted(filenames):
            if not f.endswith(SOURCE_EXT):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, f)).replace(os.sep, "/")
            with open(os.path.join(dirpath, f), encoding="utf-8", errors="replace") as fh:
                for n, line in enumerate(fh, 1):
                    code = COMMENT.sub("", line)
                    if rel != READER and GETENV.search(code):
                        faults.append(f"{rel}:{n}: reads the environment outside base/env.h")
                    for name in ENV_CALL.findall(code) + NAME_LITERAL.findall(code):
                        read.setdefault(name, f"{rel}:{n}")
    for name in sorted(read):
        if name not in listed:
            faults.append(f"{read[name]}: {name} is not in {PAGE}")
    for line in faults:
        print(line)
    if faults:
        print(f"check_switches: {len(faults)} fault(s)")
        return 1
    if verbose:
        print(f"check_switches: {len(read)} switches, all read through base/env.h and listed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
