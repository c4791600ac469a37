#!/usr/bin/env python3
"""Checks that the project's includes follow its layers.

Every folder of the program belongs to one layer; a source may include its
own layer's files and those of the layers below it, never one above. Layers
on the same floor may not include each other either, so no circle between
folders can form. The console and what lies below it (floors 0-3) include
no SDL header: the host's platform is reached from runtime/ up. A few
headers are private to their layer: no other layer includes them. Prints
each include that breaks the order and exits 1;
exits 0 (silently unless -v) when there is none.

    tools/check_layers.py [-v] [SOURCE_DIR]
"""
import os
import re
import sys

# From the ground up: (layer, floor, folders). A layer may include the layers
# on lower floors only. The 65816 interpreter is a library of its own, below
# the console that runs one in the SA-1.
#
# runtime/ is one library on floor 4 whose folders are floors of their own
# inside it, (4, n): the CPU's bus and the records every part reads (bus/),
# the reports and the ROM's intake (report/, rom/) at the bottom; the
# translated bodies and the interpreter that runs what has no body (bodies/
# and bridge/, one layer: a body calls the interpreter for code without a
# body, the interpreter calls bodies, so neither can sit above the other);
# the frame driver that runs them (frame/); the snapshots and battery saves
# of all of it on top (state/).
LAYERS = [
    ("base", 0, ["base"]),
    ("snes/base", 0, ["snes/base"]),
    ("cpu", 1, ["cpu"]),
    ("snes/audio", 2, ["snes/audio"]),
    ("snes/chips", 2, ["snes/chips"]),
    ("snes", 3, ["snes", "snes/ppu"]),
    ("mesh", 3, ["mesh"]),
    ("runtime/bus", (4, 0), ["runtime/bus"]),
    ("runtime/report", (4, 0), ["runtime/report"]),
    ("runtime/rom", (4, 0), ["runtime/rom"]),
    ("runtime/bodies", (4, 1), ["runtime/bodies", "runtime/bridge"]),
    ("runtime/frame", (4, 2), ["runtime/frame"]),
    ("runtime/state", (4, 3), ["runtime/state"]),
    ("runtime", (4, 3), ["runtime"]),
    ("game", 5, ["game"]),
    ("launcher", 5, ["launcher"]),
    ("launcher/ui", 6, ["launcher/ui"]),
    ("game/check", 6, ["game/check"]),
    ("overlay", 7, ["overlay"]),
    ("launcher/mods", 7, ["launcher/mods"]),
    ("launcher/setup", 7, ["launcher/setup"]),
    ("launcher/netplay", 7, ["launcher/netplay"]),
    ("launcher/consoles", 7, ["launcher/consoles"]),
    ("host", 8, ["host"]),
]

# Headers private to their layer: no other layer includes them (the
# console's scheduler, its DRAM refresh unit and its APU time keep their
# own parts there; the rest of the program sees them through
# snes/console_time.h).
PRIVATE = {
    "snes/scheduler.h": "snes",
    "snes/refresh.h": "snes",
    "snes/apu_time.h": "snes",
}

# Folders outside the layers: they may include anything (tools, benchmarks).
FREE = ["tools", "bench", "tests", "build", ".git", "cmake", ".ci"]

SOURCE_EXT = (".c", ".cpp", ".h", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
PLATFORM_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"]((?:SDL2/)?SDL[^">]*)[">]')
# The floors below the first that may reach the platform.
PLATFORM_FLOOR = (4, 0)


def floor_key(floor):
    """A floor as a pair, so that a floor inside floor n lies above n - 1 and below n + 1."""
    return floor if isinstance(floor, tuple) else (floor, 0)


def layer_of(path):
    """The layer of a source path relative to the root and its floor, or None."""
    folder = os.path.dirname(path)
    for layer, floor, folders in LAYERS:
        if folder in folders:
            return layer, floor_key(floor)
    return None


def main(argv):
    verbose = "-v" in argv
    args = [a for a in argv if a != "-v"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    checked = 0
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir != "." and rel_dir.split(os.sep)[0] in FREE:
            dirnames[:] = []
            continue
        for f in sorted(filenames):
            if not f.endswith(SOURCE_EXT):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, f)).replace(os.sep, "/")
            own = layer_of(rel)
            if own is None:
                continue
            checked += 1
            with open(os.path.join(dirpath, f), encoding="utf-8", errors="replace") as fh:
                for n, line in enumerate(fh, 1):
                    p = PLATFORM_INCLUDE.match(line)
                    if p and own[1] < PLATFORM_FLOOR:
                        faults.append(f"{rel}:{n}: includes {p.group(1)} (the platform's, below runtime)")
                        continue
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if not os.path.exists(os.path.join(root, target)):
                        continue  # a system, generated or relative header
                    other = layer_of(target)
                    if target in PRIVATE and own[0] != PRIVATE[target]:
                        faults.append(f"{rel}:{n}: includes {target} (private to {PRIVATE[target]})")
                        continue
                    if other is None or other[0] == own[0]:
                        continue
                    if other[1] >= own[1]:
                        how = "above" if other[1] > own[1] else "beside"
                        faults.append(f"{rel}:{n}: includes {target} ({other[0]}, {how} {own[0]})")
    faults.sort()
    for line in faults:
        print(line)
    if faults:
        print(f"check_layers: {len(faults)} include(s) against the layer order")
        return 1
    if verbose:
        print(f"check_layers: {checked} files follow the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
