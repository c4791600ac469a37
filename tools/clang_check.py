#!/usr/bin/env python3
"""Compiles every unit of a build tree with clang for its warnings alone.

  tools/clang_check.py BUILD_DIR [-j N]

Each unit of BUILD_DIR's compile_commands.json (the libraries, the
programs, the tests and the benchmarks, the generated units with them) is
compiled by clang with -fsyntax-only and its own flags, -Werror among them,
so that a warning only clang gives stops the check as it would stop a clang
build (the fuzz targets'), in a fraction of a build's time: no code is
generated, so the few warnings of clang's code generator are not looked for.
A tree configured for GCC serves: its compilers are swapped for clang's and
the options clang does not take (GCC's own, which the build gives GCC only)
are left out. The tree must be built (its generated units made) first.

First of all a unit with a warning only clang gives (tests/werror/
planted_clang_warning.cpp) must fail under the same flags: the check cannot
pass by compiling nothing or by losing -Werror.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLANTED = os.path.join(ROOT, "tests", "werror", "planted_clang_warning.cpp")


def command(entry):
    return shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])


def clang_for(compiler):
    name = os.path.basename(compiler)
    if "clang" in name:
        return compiler
    return "clang" if name in ("cc", "gcc") or name.endswith("-gcc") else "clang++"


def refused_options(entries):
    """The options of the commands that clang does not take."""
    seen = set()
    for e in entries:
        for a in command(e)[1:]:
            if a.startswith(("-f", "-m", "--param")):
                seen.add(a)
    refused = set()
    for a in sorted(seen):
        r = subprocess.run(["clang++", "-Werror", a, "-fsyntax-only", "-x", "c++", os.devnull],
                           capture_output=True, text=True)
        if r.returncode != 0:
            refused.add(a)
    return refused


def syntax_only(entry, refused, source=None):
    """The entry's command for clang, with -fsyntax-only in place of its outputs."""
    args = command(entry)
    out, skip = [clang_for(args[0])], 0
    for a in args[1:]:
        if skip:
            skip -= 1
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = 1
            continue
        if a in ("-MD", "-MMD") or a in refused:
            continue
        out.append(a)
    if source:
        out[-1] = source
    out.insert(1, "-fsyntax-only")
    return out


def main():
    args = sys.argv[1:]
    jobs = int(os.environ.get("HALVEX_JOBS") or 0) or os.cpu_count() or 1
    if "-j" in args:
        i = args.index("-j")
        jobs = int(args[i + 1])
        del args[i : i + 2]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(args[0])
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    # The planted units of the warning checks stay out.
    entries = [e for e in entries if os.sep + os.path.join("tests", "werror") + os.sep not in e["file"]]
    cxx = [e for e in entries if e["file"].endswith(".cpp")]
    if not cxx:
        print(f"clang_check: {build} holds no C++ unit", file=sys.stderr)
        return 2
    refused = refused_options(entries)
    if "-Werror" not in syntax_only(cxx[0], refused):
        print(f"clang_check: {build} is not configured with HALVEX_WERROR", file=sys.stderr)
        return 2

    planted = subprocess.run(syntax_only(cxx[0], refused, PLANTED), cwd=cxx[0]["directory"], capture_output=True,
                             text=True)
    if planted.returncode == 0 or "-Werror" not in planted.stderr:
        print("clang_check: the planted clang-only warning did not stop the compile:", file=sys.stderr)
        print(planted.stderr, file=sys.stderr)
        return 1

    missing = [e["file"] for e in entries if not os.path.exists(e["file"])]
    if missing:
        print(f"clang_check: {len(missing)} units are not made yet (build {build} first), e.g. {missing[0]}",
              file=sys.stderr)
        return 2

    def check(e):
        r = subprocess.run(syntax_only(e, refused), cwd=e["directory"], capture_output=True, text=True)
        return e["file"], r.returncode, r.stderr

    bad = 0
    with ThreadPoolExecutor(jobs) as pool:
        for name, rc, err in pool.map(check, entries):
            if rc != 0 or err.strip():
                bad += 1
                print(err.rstrip(), file=sys.stderr)
                print(f"clang_check: {os.path.relpath(name, ROOT)} does not compile cleanly", file=sys.stderr)
    if bad:
        print(f"clang_check: {bad} of {len(entries)} units warn or fail under clang", file=sys.stderr)
        return 1
    print(f"clang_check: {len(entries)} units compile without a warning under clang")
    return 0


if __name__ == "__main__":
    sys.exit(main())
