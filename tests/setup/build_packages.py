#!/usr/bin/env python3
"""Checks that a package list installs every program a build calls.

    build_packages.py COMMANDS_FILE PACKAGE_LIST [BUILD_DIR]

COMMANDS_FILE holds the build's commands, one a line (`ninja -t commands
TARGET`). Each command line is split into its shell commands; the program of
each (past `cmake -E env NAME=VALUE ...` and `ccache`, which start the next
one) is looked up on PATH, its Debian package found with `dpkg -S`, and that
package must be in PACKAGE_LIST or among the packages those install (their
Depends and Pre-Depends, followed through the installed machine's package
database). Programs inside BUILD_DIR are the build's own and pass; one that
no package installs (a local install earlier on PATH) stands for the system
program of its name in /usr/bin or /bin. Prints
one line per program that fails and exits 1 when any does.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys

SHELL_WORDS = {"cd", ":", "true", "exit", "set", "test", "[", "echo"}


def programs_of(line):
    """The programs one command line runs."""
    found = []
    try:
        words = shlex.split(line)
    except ValueError:
        words = line.split()
    start = True
    i = 0
    while i < len(words):
        w = words[i]
        if w in ("&&", "||", ";", "|"):
            start = True
            i += 1
            continue
        if start:
            start = False
            if w in SHELL_WORDS:
                i += 1
                continue
            found.append(w)
            base = os.path.basename(w)
            # `cmake -E env A=B prog ...` and `ccache prog ...` start a program.
            if base == "cmake" and words[i + 1:i + 3] == ["-E", "env"]:
                i += 3
                while i < len(words) and re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[i]):
                    i += 1
                start = True
                continue
            if base == "ccache":
                start = True
        i += 1
    return found


def owner(path):
    """The Debian package that installs `path`, or None."""
    real = os.path.realpath(path)
    tries = [real, path]
    for p in list(tries):  # merged /usr: the package may list the other spelling
        if p.startswith("/usr/"):
            tries.append(p[4:])
        else:
            tries.append("/usr" + p)
    for p in tries:
        r = subprocess.run(["dpkg", "-S", p], capture_output=True, text=True)
        for out in r.stdout.splitlines():
            if out.startswith("diversion "):
                continue
            pkgs, _, _ = out.partition(": ")
            return pkgs.split(",")[0].strip().split(":")[0]
    return None


def installed_fields():
    """Per installed package: its dependency texts; and virtual name -> providers."""
    fmt = "${Package}\\t${Status}\\t${Depends}\\t${Pre-Depends}\\t${Provides}\\n"
    r = subprocess.run(["dpkg-query", "-W", "-f=" + fmt], capture_output=True, text=True)
    deps, provides = {}, {}
    for line in r.stdout.splitlines():
        parts = line.split("\t")
        if len(parts) < 5 or not parts[1].endswith(" installed"):
            continue
        name = parts[0]
        deps.setdefault(name, []).extend(x for x in (parts[2], parts[3]) if x.strip())
        for v in parts[4].split(","):
            v = v.strip().split(" ")[0].split(":")[0]
            if v:
                provides.setdefault(v, set()).add(name)
    return deps, provides


def closure(roots):
    deps, provides = installed_fields()
    seen = set()
    todo = list(roots)
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
        for text in deps.get(p, []):
            for group in text.split(","):
                for alt in group.split("|"):
                    name = alt.strip().split(" ")[0].split(":")[0]
                    if not name:
                        continue
                    for q in [name] + sorted(provides.get(name, ())):
                        if q in deps and q not in seen:
                            todo.append(q)
    return seen


def main():
    commands, listing = sys.argv[1], sys.argv[2]
    build = os.path.realpath(sys.argv[3]) if len(sys.argv) > 3 else None
    with open(listing) as f:
        wanted = [l.strip() for l in f if l.strip() and not l.lstrip().startswith("#")]
    progs = set()
    with open(commands) as f:
        for line in f:
            progs.update(programs_of(line.strip()))
    have = closure(wanted)
    bad = 0
    for prog in sorted(progs):
        path = prog if "/" in prog else shutil.which(prog)
        if path and build and os.path.realpath(path).startswith(build + os.sep):
            continue
        if not path or not os.path.exists(path):
            print(f"FAIL: the build calls {prog}, which is not on this machine")
            bad = 1
            continue
        pkg = owner(path)
        if pkg is None:
            # A program installed outside the package system (a local Python
            # earlier on PATH, say): a clean machine runs the system's own.
            for system in ("/usr/bin/" + os.path.basename(path), "/bin/" + os.path.basename(path)):
                if os.path.exists(system):
                    pkg = owner(system)
                    if pkg:
                        path = f"{path} (on a clean machine {system})"
                        break
        if pkg is None:
            print(f"FAIL: the build calls {path}, which no Debian package installs")
            bad = 1
        elif pkg not in have:
            print(f"FAIL: the build calls {path} (package {pkg}), which {os.path.basename(listing)} does not install")
            bad = 1
    if not progs:
        print("FAIL: no build commands")
        bad = 1
    if not bad:
        print(f"{len(progs)} programs of the build, all installed by {os.path.basename(listing)}")
    return bad


if __name__ == "__main__":
    sys.exit(main())
