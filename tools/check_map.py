#!/usr/bin/env python3
"""Checks that the code map names only what exists.

The map is ARCHITECTURE.md and its pages, docs/*.md. Every name in
backticks on a page, and every record the bridge's file list names (the
comment at the top of runtime/bridge/bridge_internal.h), must be found in
the code: a path must be a file or folder of the tree (a `{h,cpp}` choice,
a `*` and the placeholders NN, NAME and DIR stand for any text), and each
word of a code name must occur in a source outside its comments. Each page
opens with its rule, the first paragraph under its title, in under
RULE_WORDS words. Prints each fault and exits 1; exits 0 (silently unless
-v) when there is none.

    tools/check_map.py [-v] [SOURCE_DIR]
"""
import glob
import os
import re
import sys

# Folders whose files are not the code the map describes.
SKIP = {".git", "build", ".ci"}
# The checks' own fixtures, whose names are no part of the code.
FIXTURES = {"tests/map", "tests/layers", "tests/switches"}
CODE_EXT = (".c", ".cpp", ".h", ".hpp", ".inc", ".def", ".s", ".py", ".sh", ".cmake", ".cfg", ".tsv", ".txt")
# Names the map gives as what the code must not contain.
ABSENT = {"__attribute__", "__builtin_expect"}
# A page's rule is shorter than this many words.
RULE_WORDS = 100

WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
TICKED = re.compile(r"`([^`\n]+)`")
PATH = re.compile(r"^[A-Za-z0-9_.{},*/-]+/[A-Za-z0-9_.{},*/-]*$|^[A-Za-z0-9_*{}-]+\.(?:h|cpp|py|sh|s|inc|cfg|def|tsv|txt|md|cmake)(?:/\.[a-z]+)?$")


def strip_comments(path, text):
    """The text of a source without its comments (strings stay)."""
    if path.endswith((".c", ".cpp", ".h", ".hpp", ".def")):
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        return re.sub(r"//[^\n]*", " ", text)
    if path.endswith((".py", ".sh", ".cmake", ".txt")):
        return re.sub(r"(?m)^\s*#[^\n]*", " ", text)
    if path.endswith((".s", ".inc")):
        return re.sub(r";[^\n]*", " ", text)
    return text


def code_words(root):
    words = set()
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        if rel != "." and (rel.split(os.sep)[0] in SKIP or rel.replace(os.sep, "/") in FIXTURES):
            dirnames[:] = []
            continue
        for f in filenames:
            if not (f.endswith(CODE_EXT) or f == "CMakeLists.txt"):
                continue
            with open(os.path.join(dirpath, f), encoding="utf-8", errors="replace") as fh:
                words.update(WORD.findall(strip_comments(f, fh.read())))
    return words


def path_exists(root, name):
    name = name.rstrip("/")
    if name.startswith("build/"):
        return True  # made by the build
    m = re.match(r"^(.*)\{([^}]*)\}(.*)$", name)
    if m:
        return all(path_exists(root, m.group(1) + alt + m.group(3)) for alt in m.group(2).split(","))
    m = re.match(r"^(.*)\.([a-z]+)/\.([a-z]+)$", name)  # a.h/.cpp
    if m:
        return path_exists(root, f"{m.group(1)}.{m.group(2)}") and path_exists(root, f"{m.group(1)}.{m.group(3)}")
    pattern = re.sub(r"NN|NAME|DIR", "*", name)
    if "/" not in pattern:
        pattern = "**/" + pattern
    return bool(glob.glob(os.path.join(root, pattern), recursive=True))


def word_found(w, words):
    if w in words:
        return True
    # A fragment or a pattern of names: `_end_frame` after a name it ends,
    # `interp816_read16_*`, `test_NAME`.
    pattern = re.escape(w).replace(r"\*", "[A-Za-z0-9_]*")
    pattern = re.sub(r"NN|NAME|DIR", "[A-Za-z0-9_]+", pattern)
    if w.startswith("_"):
        pattern = "[A-Za-z0-9_]+" + pattern
    if pattern == re.escape(w):
        return False
    rx = re.compile(pattern + "$")
    return any(rx.match(x) for x in words)


def missing_words(name, words):
    out = []
    for w in re.findall(r"[A-Za-z_*][A-Za-z0-9_*]*", name):
        if w in ABSENT or w.isupper() and len(w) <= 3:
            continue  # a register or a unit's short name (NMI, DSP, M, X)
        if not word_found(w, words):
            out.append(w)
    return out


def check_name(root, name, words):
    """What of a backticked name is not found, or None."""
    name = name.strip()
    if not WORD.search(name):
        return None  # a number or a sign
    if " " not in name and PATH.match(name):
        return None if path_exists(root, name) else name
    miss = missing_words(name, words)
    return ", ".join(miss) if miss else None


def pages(root):
    """The map's pages, from the tree's root: ARCHITECTURE.md, then docs/*.md."""
    docs = sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    return ["ARCHITECTURE.md"] + [os.path.relpath(p, root).replace(os.sep, "/") for p in docs]


def rule_fault(page, lines):
    """What is wrong with a page's rule (its first paragraph), or None."""
    start = None
    for n, line in enumerate(lines, 1):
        if start is None:
            if line.strip() and not line.startswith("#"):
                start, text = n, []
            else:
                continue
        if not line.strip():
            break
        text.append(line)
    if start is None:
        return f"{page}: no rule opens the page"
    count = len(" ".join(text).split())
    if count >= RULE_WORDS:
        return f"{page}:{start}: the rule is {count} words, not under {RULE_WORDS}"
    return None


def map_faults(root, words):
    faults = []
    for page in pages(root):
        with open(os.path.join(root, page), encoding="utf-8") as fh:
            lines = fh.read().split("\n")
        fault = rule_fault(page, lines)
        if fault:
            faults.append(fault)
        for n, line in enumerate(lines, 1):
            for name in TICKED.findall(line):
                miss = check_name(root, name, words)
                if miss:
                    faults.append(f"{page}:{n}: `{name}`: {miss} not in the code")
    return faults


def bridge_faults(root, words):
    """The records the bridge's file list names (s_NAME, S)."""
    path = os.path.join(root, "runtime/bridge/bridge_internal.h")
    if not os.path.exists(path):
        return []
    faults = []
    with open(path, encoding="utf-8") as fh:
        for n, line in enumerate(fh, 1):
            if not line.startswith("//"):
                break
            for name in re.findall(r"\bs_[a-z0-9_]+\b", line):
                if name not in words:
                    faults.append(f"runtime/bridge/bridge_internal.h:{n}: {name} not in the code")
    return faults


def main(argv):
    verbose = "-v" in argv
    args = [a for a in argv if a != "-v"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    words = code_words(root)
    faults = map_faults(root, words) + bridge_faults(root, words)
    for line in faults:
        print(line)
    if faults:
        print(f"check_map: {len(faults)} name(s) not in the code or rule(s) too long")
        return 1
    if verbose:
        print(f"check_map: every page opens with its rule and names only what is in the code ({len(pages(root))} pages)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
