#!/usr/bin/env python3
"""Checks that only base/host.h asks which processor or compiler builds us.

Code written for one instruction set or one compiler tests a HALVEX_HOST_
feature of base/host.h, which HALVEX_PORTABLE turns off; a preprocessor
test of the compiler's or the processor's own macros anywhere else would
pick code the portable build never replaces. Prints each such line and
exits 1; exits 0 (silently unless -v) when there is none.

    tools/check_host.py [-v] [SOURCE_DIR]
"""
import os
import re
import sys

HEADER = "base/host.h"
# Folders outside the program (as tools/check_layers.py has them).
FREE = ["tools", "bench", "tests", "build", ".git", "cmake", ".ci"]
SOURCE_EXT = (".c", ".cpp", ".h", ".hpp", ".inc")
CONDITION = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|elifdef|elifndef)\b(.*)$")
HOST_MACRO = re.compile(
    r"\b(__x86_64__|__amd64__|__i386__|__aarch64__|__arm__|_M_X64|_M_IX86|_M_ARM64|__GNUC__|__clang__|"
    r"_MSC_VER|__INTEL_COMPILER|__ELF__|__SSE\w*__|__AVX\w*__|__BMI\w*__|__POPCNT__|__BYTE_ORDER__|"
    r"__ORDER_\w+_ENDIAN__|__linux__|_WIN32|_WIN64|__APPLE__)\b")


def sources(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        top = rel.split(os.sep)[0]
        if rel != "." and (top in FREE or top.startswith("build")):
            dirs[:] = []
            continue
        for name in sorted(files):
            if name.endswith(SOURCE_EXT):
                yield os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/")


def main(argv):
    verbose = "-v" in argv
    args = [a for a in argv if a != "-v"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    count = 0
    for path in sources(root):
        if path == HEADER:
            continue
        count += 1
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as fh:
            for n, line in enumerate(fh, 1):
                m = CONDITION.match(line)
                if not m:
                    continue
                condition = m.group(2).split("//")[0].split("/*")[0]
                macro = HOST_MACRO.search(condition)
                if macro:
                    faults.append("%s:%d: tests %s (a feature of %s goes there)" % (path, n, macro.group(1), HEADER))
    for f in faults:
        print(f)
    if faults:
        print("check_host: %d host test(s) outside %s" % (len(faults), HEADER))
        return 1
    if verbose:
        print("check_host: %d sources, none tests the host outside %s" % (count, HEADER))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
