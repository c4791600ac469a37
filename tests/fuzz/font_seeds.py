#!/usr/bin/env python3
"""Writes the font fuzz target's seeds: fonts the launcher's font check must
take ("usable_*": they reach the atlas build) and damaged ones it must refuse
("refused_*"). The usable ones are a small font drawn here and the printable
ASCII part of the system's DejaVu Sans (package fonts-dejavu-core); the
refused ones are these fonts with one fault each.

Usage: font_seeds.py OUTDIR
"""
import os
import struct
import sys

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def checksum(b):
    b = b + b"\0" * (-len(b) % 4)
    return sum(struct.unpack(">%dI" % (len(b) // 4), b)) & 0xFFFFFFFF


def build(tables):
    """An sfnt file from {tag: bytes}, tables in tag order."""
    tags = sorted(tables)
    n = len(tags)
    out = struct.pack(">IHHHH", 0x00010000, n, 16, 0, n * 16 - 16)
    off = 12 + 16 * n
    body = b""
    for t in tags:
        data = tables[t]
        out += struct.pack(">4sIII", t.encode("latin1"), checksum(data), off + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def read_tables(d):
    n = struct.unpack(">H", d[4:6])[0]
    t = {}
    for i in range(n):
        e = 12 + 16 * i
        tag = d[e:e + 4].decode("latin1")
        _, off, ln = struct.unpack(">III", d[e + 4:e + 16])
        t[tag] = d[off:off + ln]
    return t


def cmap4(mapping):
    """A format-4 subtable for {code point: glyph}, one segment per code point."""
    cps = sorted(mapping)
    segs = [(c, c, (mapping[c] - c) & 0xFFFF) for c in cps] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segs)
    e = n.bit_length() - 1
    rng = 2 * (1 << e)
    body = struct.pack(">HHHH", 2 * n, rng, e, 2 * n - rng)
    body += b"".join(struct.pack(">H", s[1]) for s in segs) + b"\0\0"
    body += b"".join(struct.pack(">H", s[0]) for s in segs)
    body += b"".join(struct.pack(">H", s[2]) for s in segs)
    body += b"\0\0" * n
    return struct.pack(">HHH", 4, 6 + len(body), 0) + body


def cmap12(mapping):
    cps = sorted(mapping)
    groups = b"".join(struct.pack(">III", c, c, mapping[c]) for c in cps)
    return struct.pack(">HHIII", 12, 0, 16 + len(groups), 0, len(cps)) + groups


def cmap_table(subtables):
    """A cmap from [(platform, encoding, subtable bytes)]."""
    head = struct.pack(">HH", 0, len(subtables))
    off = 4 + 8 * len(subtables)
    recs, body = b"", b""
    for p, e, sub in subtables:
        recs += struct.pack(">HHI", p, e, off + len(body))
        body += sub
    return head + recs + body


def simple_glyph(contours):
    """A simple glyph from [[(x, y, on_curve)]], absolute coordinates."""
    pts = [p for c in contours for p in c]
    ends, k = [], -1
    for c in contours:
        k += len(c)
        ends.append(k)
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    out += b"".join(struct.pack(">H", e) for e in ends) + struct.pack(">H", 0)
    out += bytes(1 if p[2] else 0 for p in pts)
    px = py = 0
    xb, yb = b"", b""
    for x, y, _ in pts:
        xb += struct.pack(">h", x - px)
        yb += struct.pack(">h", y - py)
        px, py = x, y
    return out + xb + yb


def composite_glyph(box, parts, flag_extra=0):
    """A composite from [(glyph, dx, dy)], offsets as words (ARGS_ARE_XY_VALUES)."""
    out = struct.pack(">hhhhh", -1, *box)
    for i, (g, dx, dy) in enumerate(parts):
        flags = 0x0001 | 0x0002 | flag_extra | (0x0020 if i + 1 < len(parts) else 0)
        out += struct.pack(">HHhh", flags, g, dx, dy)
    return out


def font(glyphs, mapping, cmaps=None, metrics=None):
    """A TrueType font from glyph bytes (glyph 0 first) and {code point: glyph}."""
    loca, glyf = [], b""
    for g in glyphs:
        loca.append(len(glyf))
        glyf += g + b"\0" * (-len(g) % 4)
    loca.append(len(glyf))
    n = len(glyphs)
    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1000, 0, 0,
                       0, -200, 1000, 800, 0, 8, 2, 1, 0)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, n, 64, 4, 64, 4, 2, 0, 0, 0, 0, 0, 0, 2, 2)
    m = n if metrics is None else metrics
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 1000, 0, 0, 1000, 1, 0, 0,
                       0, 0, 0, 0, 0, m)
    hmtx = b"".join(struct.pack(">Hh", 600, 0) for _ in range(min(m, n)))
    hmtx += b"\0\0" * max(0, n - m)
    cm = cmap_table(cmaps if cmaps is not None else [(3, 1, cmap4(mapping))])
    return build({"head": head, "maxp": maxp, "hhea": hhea, "hmtx": hmtx, "cmap": cm,
                  "loca": b"".join(struct.pack(">I", x) for x in loca), "glyf": glyf})


SQUARE = simple_glyph([[(100, 0, 1), (100, 700, 1), (500, 700, 1), (500, 0, 1)]])
CURVE = simple_glyph([[(300, 0, 1), (0, 0, 0), (0, 700, 0), (300, 700, 1), (600, 700, 0), (600, 0, 0)],
                      [(250, 250, 1), (350, 250, 1), (350, 450, 1)]])
TINY_GLYPHS = [b"", SQUARE, CURVE, composite_glyph((0, 0, 900, 700), [(1, 0, 0), (2, 300, 0)])]
TINY_MAP = {0x41: 1, 0x42: 2, 0x43: 3, 0xE9: 3}


def tiny(**kw):
    return font(TINY_GLYPHS, TINY_MAP, **kw)


def dejavu_ascii():
    """DejaVu Sans cut to the glyphs of printable ASCII (its glyph order kept)."""
    d = open(DEJAVU, "rb").read()
    t = read_tables(d)
    cm = t["cmap"]
    n = struct.unpack(">H", cm[2:4])[0]
    sub = None
    for i in range(n):
        p, e, off = struct.unpack(">HHI", cm[4 + 8 * i:12 + 8 * i])
        if p == 3 and e == 1:
            sub = cm[off:]
    seg = struct.unpack(">H", sub[6:8])[0] // 2
    arr = lambda k: struct.unpack(">%dH" % seg, sub[14 + 2 * seg * k + (2 if k else 0):][:2 * seg])
    ends, starts, deltas, ranges = arr(0), arr(1), arr(2), arr(3)
    mapping = {}
    for c in range(0x20, 0x7F):
        for s in range(seg):
            if starts[s] <= c <= ends[s]:
                if ranges[s] == 0:
                    g = (c + deltas[s]) & 0xFFFF
                else:
                    at = 14 + 6 * seg + 2 + 2 * s + ranges[s] + 2 * (c - starts[s])
                    g = struct.unpack(">H", sub[at:at + 2])[0]
                if g:
                    mapping[c] = g
                break
    count = max(mapping.values()) + 1
    long_loca = struct.unpack(">h", t["head"][50:52])[0] == 1
    loca = t["loca"]
    at = (lambda i: struct.unpack(">I", loca[4 * i:4 * i + 4])[0]) if long_loca else \
        (lambda i: 2 * struct.unpack(">H", loca[2 * i:2 * i + 2])[0])
    glyphs = [t["glyf"][at(i):at(i + 1)] for i in range(count)]
    # Parts of composites outside the cut are dropped with the glyph.
    keep = []
    for g in glyphs:
        if len(g) >= 10 and struct.unpack(">h", g[:2])[0] < 0:
            p, ok = 10, True
            while True:
                flags, part = struct.unpack(">HH", g[p:p + 4])
                ok &= part < count
                p += 4 + (4 if flags & 1 else 2) + (2 if flags & 8 else 4 if flags & 0x40 else 8 if flags & 0x80 else 0)
                if not flags & 0x20:
                    break
            keep.append(g if ok else b"")
        else:
            keep.append(g)
    return font(keep, mapping)


def with_cmap_records(f, extra, count=None):
    """The font with encoding records added to its cmap (as the crafted fonts
    of a bug report: one more Unicode record pointing far away, or a count of
    65,535)."""
    t = read_tables(f)
    cm = t["cmap"]
    n = struct.unpack(">H", cm[2:4])[0]
    recs = [struct.unpack(">HHI", cm[4 + 8 * i:12 + 8 * i]) for i in range(n)]
    shift = 8 * len(extra)
    out = struct.pack(">HH", 0, count if count is not None else n + len(extra))
    out += b"".join(struct.pack(">HHI", p, e, o + shift) for p, e, o in recs)
    out += b"".join(struct.pack(">HHI", p, e, o) for p, e, o in extra)
    t["cmap"] = out + cm[4 + 8 * n:]
    return build(t)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    seeds = {
        "usable_tiny.ttf": tiny(),
        "usable_tiny_format12.ttf": tiny(cmaps=[(3, 1, cmap4(TINY_MAP)), (0, 4, cmap12(TINY_MAP))]),
        "refused_cmap_far.ttf": with_cmap_records(tiny(), [(0, 3, 0x7FFFFF00)]),
        "refused_cmap_past_end.ttf": with_cmap_records(tiny(), [(0, 3, 4000)]),
        "refused_cmap_count.ttf": with_cmap_records(tiny(), [], count=0xFFFF),
        "refused_cmap_format2.ttf": tiny(cmaps=[(3, 1, struct.pack(">HHH", 2, 518, 0) + b"\0" * 512)]),
        "refused_cmap_search_rounds.ttf": tiny(cmaps=[(3, 1, cmap4(TINY_MAP)[:10] + b"\xff\xff" + cmap4(TINY_MAP)[12:])]),
        "refused_cmap_glyph_missing.ttf": font(TINY_GLYPHS, {0x41: 1, 0x42: 9}),
        "refused_point_matching.ttf": font(TINY_GLYPHS[:3] + [
            struct.pack(">hhhhh", -1, 0, 0, 900, 700) + struct.pack(">HHBB", 0x0000, 1, 0, 0)], TINY_MAP),
        "refused_contains_itself.ttf": font(TINY_GLYPHS[:3] + [composite_glyph((0, 0, 900, 700), [(1, 0, 0), (3, 9, 0)])],
                                            TINY_MAP),
        "refused_nested_deep.ttf": font([b"", SQUARE] + [composite_glyph((0, 0, 600, 700), [(i - 1, 0, 0)])
                                                          for i in range(2, 22)], {0x41: 21}),
        "refused_ends_off_curve.ttf": font([b"", SQUARE, simple_glyph([[(0, 0, 1), (0, 700, 1), (600, 0, 1)],
                                                                      [(300, 300, 0)]]), TINY_GLYPHS[3]], TINY_MAP),
    }
    # Two long metrics for four glyphs, and the side bearings of the other two cut off.
    t = read_tables(tiny(metrics=2))
    t["hmtx"] = t["hmtx"][:8]
    seeds["refused_metrics_short.ttf"] = build(t)
    if os.path.exists(DEJAVU):
        seeds["usable_dejavu_ascii.ttf"] = dejavu_ascii()
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(name, len(data))


if __name__ == "__main__":
    main()
