#!/usr/bin/env python3
"""Checks that the code map names only what exists.

The map is ARCHITECTURE.md and its pages, docs/*.md. Every name in
backticks on a page, and every record the bridge's file list names (the
comment at the top of runtime/bridge/bridge_internal.h), must be found in
the code: a path must be a file or folder of the tree (a `{h,cpp}` choice,
a `*` and the placeholders NN, NAME and DIR stand for any text), and each
word of a code name must occur in a source outside its comments. Every
namespace-scope variable of the bridge (runtime/bridge/) must be named in
that file list. Each page opens with its rule, the first paragraph under
its title, in under RULE_WORDS words. README.md and ARCHITECTURE.md stay
within their word limits (WORD_LIMITS, words counted as wc -w counts
them), and every link of README.md and of the pages leads to a file of the
tree, and to a heading of it where it names one. Prints each fault and
exits 1; exits 0 (silently unless -v) when there is none.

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
# The front door and the map stay within this many words each.
WORD_LIMITS = {"README.md": 1600, "ARCHITECTURE.md": 2500}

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


def word_count(data):
    """Words as wc -w counts them in a UTF-8 locale: runs of characters
    between white space, a no-break space being white space too."""
    return len(data.decode("utf-8", errors="replace").split())


def limit_faults(root):
    faults = []
    for name, limit in WORD_LIMITS.items():
        path = os.path.join(root, name)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as fh:
            count = word_count(fh.read())
        if count > limit:
            faults.append(f"{name}: {count:,} words (wc -w), over its limit of {limit:,}")
    return faults


LINK = re.compile(r"\]\(([^()\s]+)\)")


def anchor(heading):
    """The anchor a Markdown heading gets: lower case, spaces to hyphens,
    other punctuation dropped."""
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as fh:
        return {anchor(m.group(1)) for m in re.finditer(r"(?m)^#+\s+(.*)$", fh.read())}


def link_faults(root):
    """Each link of README.md and of the map's pages leads to a file or
    folder of the tree and, where it names one, to a heading of it."""
    faults = []
    for page in ["README.md"] + pages(root):
        path = os.path.join(root, page)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as fh:
            text = fh.read()
        for m in LINK.finditer(text):
            target = m.group(1)
            if re.match(r"[a-z]+:", target):
                continue  # a web address
            n = text.count("\n", 0, m.start()) + 1
            file, _, mark = target.partition("#")
            dest = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
            if not os.path.exists(dest):
                faults.append(f"{page}:{n}: the link to {target} leads to no file")
            elif mark and (not dest.endswith(".md") or mark not in anchors(dest)):
                faults.append(f"{page}:{n}: the link to {target} leads to no heading of {file or page}")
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


def namespace_scope_variables(text):
    """(line, name) of each variable declared or defined at namespace scope
    in a C++ source: not constants (constexpr, or const objects), functions,
    types, templates or what lies inside a function or a type."""
    def blank(m):  # (the lines kept, so that each name keeps its line)
        return re.sub(r"[^\n]", " ", m.group(0))

    text = re.sub(r"/\*.*?\*/", blank, text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', '""', text)
    text = re.sub(r"(?m)^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", blank, text)
    text = re.sub(r"\[\[.*?\]\]", blank, text, flags=re.S)
    found = []
    stmt, start, parens, i, n = "", None, 0, 0, len(text)

    def skip_block(k):
        """The index after the brace that closes the one at k."""
        depth = 0
        while k < n:
            depth += {"{": 1, "}": -1}.get(text[k], 0)
            k += 1
            if depth == 0:
                break
        return k

    def finish(s, at_from):
        s = " ".join(s.split())
        if not s or re.match(r"(using|typedef|template|static_assert|friend|namespace)\b", s):
            return
        if re.match(r"(struct|class|union|enum)\b", s):
            if "}" not in s:
                return  # a type declared ahead
            s = s[s.rindex("}") + 1:]  # what a type's definition declares with it
        decl = s.split("=", 1)[0]
        if re.search(r"\bconstexpr\b", decl) or re.match(r"((static|inline|extern)\s+)*const\b(?![^*&]*[*&])", decl):
            return
        decl = re.sub(r"\{[^{}]*\}", " ", decl)
        if "(" in decl:
            return  # a function
        for part in decl.split(","):
            m = re.search(r"([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*$", part)
            if m and m.group(1) not in ("struct", "class", "union", "enum"):
                at = re.compile(r"\b%s\b" % m.group(1)).search(text, at_from)
                found.append((text.count("\n", 0, at.start() if at else at_from) + 1, m.group(1)))

    while i < n:
        ch = text[i]
        if start is None and not ch.isspace():
            start = i
        if ch == "(":
            parens += 1
        elif ch == ")":
            parens -= 1
        if ch == "{":
            head = " ".join(stmt.split())
            if parens == 0 and re.match(r"(inline\s+)?namespace\b[\w\s:]*$|extern \"\"$", head):
                stmt, start, i = "", None, i + 1  # (a namespace's braces enclose nothing)
                continue
            end = skip_block(i)
            if parens == 0 and re.search(r"\)\s*(const|noexcept|override|final|->[^;{]*)?\s*$", head):
                stmt, start, i = "", None, end  # a function's body
                continue
            stmt += "{}" if re.search(r"\b(struct|class|union|enum)\b", head) else "{ }"
            i = end
            continue
        if ch == "}" and parens == 0:
            stmt, start = "", None  # a namespace's end
        elif ch == ";" and parens == 0:
            finish(stmt, start)
            stmt, start = "", None
        else:
            stmt += ch
        i += 1
    return found


def bridge_variable_faults(root):
    """Every namespace-scope variable of the bridge is named in the file list
    at the top of runtime/bridge/bridge_internal.h (as a record, or as a
    variable of its own)."""
    bridge = os.path.join(root, "runtime/bridge")
    head = os.path.join(bridge, "bridge_internal.h")
    if not os.path.exists(head):
        return []
    listed = set()
    with open(head, encoding="utf-8") as fh:
        for line in fh:
            if not line.startswith("//"):
                break
            listed.update(WORD.findall(line))
    faults = []
    for path in sorted(glob.glob(os.path.join(bridge, "*.cpp")) + glob.glob(os.path.join(bridge, "*.h"))):
        with open(path, encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        for n, name in namespace_scope_variables(text):
            if name not in listed:
                faults.append(f"{rel}:{n}: {name} is a variable of the bridge outside the record list of bridge_internal.h")
    return faults


def main(argv):
    verbose = "-v" in argv
    args = [a for a in argv if a != "-v"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    words = code_words(root)
    faults = (map_faults(root, words) + bridge_faults(root, words) + bridge_variable_faults(root)
              + limit_faults(root) + link_faults(root))
    for line in faults:
        print(line)
    if faults:
        print(f"check_map: {len(faults)} name(s) not in the code, rule(s) or page(s) too long or link(s) broken")
        return 1
    if verbose:
        print(f"check_map: every page opens with its rule, names only what is in the code and links only to what"
              f" is there ({len(pages(root))} pages); README.md and ARCHITECTURE.md within their limits")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
