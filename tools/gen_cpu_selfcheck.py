#!/usr/bin/env python3
"""Writes tests/roms/cpu_selfcheck.s: a self-checking 65816 program.

Every case sets registers and memory, runs one instruction, and compares
the registers, P, E and the memory it wrote with the values this script's
own model of the 65C816 gives (the published rules, including the
emulation-mode and decimal-mode ones). The program stops at the first
difference with the case number at $0400/$0401 and the byte index at
$0402; when every case passes it writes $A5 to $03FF.

Run: python3 tools/gen_cpu_selfcheck.py > tests/roms/cpu_selfcheck.s
"""
import random
import sys

R = random.Random(0x65816)

# ---------------------------------------------------------------- model


class Unsafe(Exception):
    pass


def canon(a):
    a &= 0xFFFFFF
    bank, off = a >> 16, a & 0xFFFF
    if (bank & 0x7F) < 0x40 and off < 0x2000:
        return 0x7E0000 | off
    return a


def safe(a):
    bank, off = a >> 16, a & 0xFFFF
    if bank == 0x7F:
        return True
    if bank == 0x7E:
        if off < 0x2000:
            return off < 0x03FF or 0x0404 <= off < 0x1D00
        return True
    return False


class Cpu:
    def __init__(s, a, x, y, sp, d, db, p, e, pb):
        s.a, s.x, s.y, s.sp, s.d, s.db, s.pb, s.e = a, x, y, sp, d, db, pb, e
        s.mem = {}      # canonical address -> byte
        s.init = {}     # first value of every byte read or written
        s.written = set()
        s.set_p(p)

    # P
    def set_p(s, p):
        s.n, s.v, s.m, s.xf = (p >> 7) & 1, (p >> 6) & 1, (p >> 5) & 1, (p >> 4) & 1
        s.dec, s.i, s.z, s.c = (p >> 3) & 1, (p >> 2) & 1, (p >> 1) & 1, p & 1
        s.widths()

    def widths(s):
        if s.e:
            s.m = s.xf = 1
            s.sp = 0x100 | (s.sp & 0xFF)
        if s.xf:
            s.x &= 0xFF
            s.y &= 0xFF

    def p(s):
        return (s.n << 7 | s.v << 6 | s.m << 5 | s.xf << 4 | s.dec << 3 | s.i << 2 |
                s.z << 1 | s.c)

    # memory
    def rd(s, a):
        a = canon(a)
        if not safe(a):
            raise Unsafe()
        if a not in s.mem:
            v = R.randrange(256)
            s.mem[a] = v
            s.init[a] = v
        return s.mem[a]

    def wr(s, a, v):
        a = canon(a)
        if not safe(a) and a != MARK:
            raise Unsafe()
        if a not in s.mem:
            s.init[a] = R.randrange(256)
        s.mem[a] = v & 0xFF
        s.written.add(a)

    def preset(s, a, v):
        a = canon(a)
        s.mem[a] = v
        s.init[a] = v

    # stack: the 6502-era instructions wrap in page 1 in emulation mode;
    # the 65816's own run S freely and put it back into page 1 after.
    def push(s, v):
        s.wr(s.sp, v)
        s.sp = (0x100 | ((s.sp - 1) & 0xFF)) if s.e else (s.sp - 1) & 0xFFFF

    def pull(s):
        s.sp = (0x100 | ((s.sp + 1) & 0xFF)) if s.e else (s.sp + 1) & 0xFFFF
        return s.rd(s.sp)

    def push_free(s, v):
        s.wr(s.sp, v)
        s.sp = (s.sp - 1) & 0xFFFF

    def pull_free(s):
        s.sp = (s.sp + 1) & 0xFFFF
        return s.rd(s.sp)

    def page1(s):
        if s.e:
            s.sp = 0x100 | (s.sp & 0xFF)

    def nz(s, v, wide):
        if wide:
            s.z, s.n = int(v & 0xFFFF == 0), (v >> 15) & 1
        else:
            s.z, s.n = int(v & 0xFF == 0), (v >> 7) & 1


# Addressing: returns (lo, hi) 24-bit addresses of the operand.
def dp_pair(c, off):
    if c.e and (c.d & 0xFF) == 0:
        return c.d | (off & 0xFF), c.d | ((off + 1) & 0xFF)
    lo = (c.d + off) & 0xFFFF
    return lo, (lo + 1) & 0xFFFF


def ea(c, mode, ops):
    n = ops[0] if ops else 0
    w = (ops[0] | ops[1] << 8) if len(ops) >= 2 else 0
    if mode == 'dp':
        return dp_pair(c, n)
    if mode == 'dpx':
        return dp_pair(c, n + c.x)
    if mode == 'dpy':
        return dp_pair(c, n + c.y)
    if mode in ('dpind', 'dpindy'):
        plo, phi = dp_pair(c, n)
        base = c.db << 16 | c.rd(plo) | c.rd(phi) << 8
        if mode == 'dpindy':
            base += c.y
        return base & 0xFFFFFF, (base + 1) & 0xFFFFFF
    if mode == 'dpxind':
        if c.e and (c.d & 0xFF) == 0:
            plo, phi = dp_pair(c, n + c.x)
        elif c.e:
            # DL != 0: the low byte without page wrap, the +1 inside the page.
            plo = (c.d + n + c.x) & 0xFFFF
            phi = (plo & 0xFF00) | ((plo + 1) & 0xFF)
        else:
            plo = (c.d + n + c.x) & 0xFFFF
            phi = (plo + 1) & 0xFFFF
        base = c.db << 16 | c.rd(plo) | c.rd(phi) << 8
        return base, (base + 1) & 0xFFFFFF
    if mode in ('dplong', 'dplongy'):
        p0 = (c.d + n) & 0xFFFF
        base = c.rd(p0) | c.rd((p0 + 1) & 0xFFFF) << 8 | c.rd((p0 + 2) & 0xFFFF) << 16
        if mode == 'dplongy':
            base = (base + c.y) & 0xFFFFFF
        return base, (base + 1) & 0xFFFFFF
    if mode in ('abs', 'absx', 'absy'):
        base = c.db << 16 | w
        base += {'abs': 0, 'absx': c.x, 'absy': c.y}[mode]
        return base & 0xFFFFFF, (base + 1) & 0xFFFFFF
    if mode in ('long', 'longx'):
        base = w | ops[2] << 16
        if mode == 'longx':
            base += c.x
        return base & 0xFFFFFF, (base + 1) & 0xFFFFFF
    if mode == 'sr':
        lo = (c.sp + n) & 0xFFFF
        return lo, (lo + 1) & 0xFFFF
    if mode == 'sriy':
        p = (c.sp + n) & 0xFFFF
        base = (c.db << 16 | c.rd(p) | c.rd((p + 1) & 0xFFFF) << 8) + c.y
        return base & 0xFFFFFF, (base + 1) & 0xFFFFFF
    raise ValueError(mode)


OPLEN = {'imm': None, 'dp': 1, 'dpx': 1, 'dpy': 1, 'dpind': 1, 'dpindy': 1, 'dpxind': 1,
         'dplong': 1, 'dplongy': 1, 'abs': 2, 'absx': 2, 'absy': 2, 'long': 3, 'longx': 3,
         'sr': 1, 'sriy': 1, 'acc': 0, 'imp': 0}


def read_w(c, mode, ops, wide):
    if mode == 'imm':
        return ops[0] | (ops[1] << 8 if wide else 0)
    lo, hi = ea(c, mode, ops)
    v = c.rd(lo)
    if wide:
        v |= c.rd(hi) << 8
    return v


def write_w(c, lo, hi, v, wide):
    c.wr(lo, v)
    if wide:
        c.wr(hi, v >> 8)


# Decimal arithmetic after the published full description of the 6502
# family's decimal mode (appendix A), 65C816 column: ADC's accumulator and
# carry by sequence 1, V by sequence 2; SBC's accumulator by sequence 3,
# its carry and V as in binary; N and Z from the accumulator result. The
# 16-bit forms carry the same rules across four digits.
def adc_dec(a, b, cin, digits):
    al = cin
    for i in range(digits - 1):
        sh = 4 * i
        al = (a & (0xF << sh)) + (b & (0xF << sh)) + al
        if al >= (0xA << sh):
            al = ((al + (0x6 << sh)) & ((0x10 << sh) - 1)) + (0x10 << sh)
    top = 4 * (digits - 1)
    bits = 4 * digits
    hm = 0xF << top
    # sequence 2: signed sum of the top digits plus the adjusted rest
    def signed(v):
        return v - (1 << bits) if v & (1 << (bits - 1)) else v
    sv = signed(a & hm) + signed(b & hm) + al
    v = int(sv < -(1 << (bits - 1)) or sv > (1 << (bits - 1)) - 1)
    r = (a & hm) + (b & hm) + al
    if r >= (0xA << top):
        r += 0x6 << top
    return r & ((1 << bits) - 1), int(r >= (1 << bits)), v


def sbc_dec(a, b, cin, digits):
    al = cin - 1
    for i in range(digits - 1):
        sh = 4 * i
        al = (a & (0xF << sh)) - (b & (0xF << sh)) + al
        if al < 0:
            al = ((al - (0x6 << sh)) & ((0x10 << sh) - 1)) - (0x10 << sh)
    top = 4 * (digits - 1)
    bits = 4 * digits
    hm = 0xF << top
    r = (a & hm) - (b & hm) + al
    if r < 0:
        r -= 0x6 << top
    return r & ((1 << bits) - 1)


def alu(c, name, v):
    wide = not c.m
    mask = 0xFFFF if wide else 0xFF
    a = c.a & mask
    if name == 'ora':
        r = a | v
    elif name == 'and':
        r = a & v
    elif name == 'eor':
        r = a ^ v
    elif name == 'lda':
        r = v
    elif name == 'cmp':
        c.c = int(a >= v)
        c.nz((a - v) & mask, wide)
        return
    elif name == 'adc':
        sign = 0x8000 if wide else 0x80
        if c.dec:
            r, c.c, c.v = adc_dec(a, v, c.c, 4 if wide else 2)
        else:
            s = a + v + c.c
            c.v = int(bool(~(a ^ v) & (a ^ s) & sign))
            c.c = int(s > mask)
            r = s & mask
    elif name == 'sbc':
        sign = 0x8000 if wide else 0x80
        nv = ~v & mask
        s = a + nv + c.c
        cv = int(bool(~(a ^ nv) & (a ^ s) & sign))
        cc = int(s > mask)
        r = sbc_dec(a, v, c.c, 4 if wide else 2) if c.dec else s & mask
        c.v, c.c = cv, cc
    else:
        raise ValueError(name)
    r &= mask
    c.a = r if wide else (c.a & 0xFF00) | r
    c.nz(r, wide)


def rmw_op(c, name, v, wide):
    mask = 0xFFFF if wide else 0xFF
    top = 15 if wide else 7
    if name == 'asl':
        c.c = (v >> top) & 1
        r = (v << 1) & mask
    elif name == 'lsr':
        c.c = v & 1
        r = v >> 1
    elif name == 'rol':
        r = ((v << 1) | c.c) & mask
        c.c = (v >> top) & 1
    elif name == 'ror':
        r = (v >> 1) | (c.c << top)
        c.c = v & 1
    elif name == 'inc':
        r = (v + 1) & mask
    elif name == 'dec':
        r = (v - 1) & mask
    else:
        raise ValueError(name)
    c.nz(r, wide)
    return r


# ---------------------------------------------------------------- opcodes

ALU_BASE = {'ora': 0x00, 'and': 0x20, 'eor': 0x40, 'adc': 0x60, 'sta': 0x80, 'lda': 0xA0,
            'cmp': 0xC0, 'sbc': 0xE0}
ALU_MODE = {'dpxind': 0x01, 'sr': 0x03, 'dp': 0x05, 'dplong': 0x07, 'imm': 0x09, 'abs': 0x0D,
            'long': 0x0F, 'dpindy': 0x11, 'dpind': 0x12, 'sriy': 0x13, 'dpx': 0x15,
            'dplongy': 0x17, 'absy': 0x19, 'absx': 0x1D, 'longx': 0x1F}
RMW = {'asl': {'dp': 0x06, 'acc': 0x0A, 'abs': 0x0E, 'dpx': 0x16, 'absx': 0x1E},
       'rol': {'dp': 0x26, 'acc': 0x2A, 'abs': 0x2E, 'dpx': 0x36, 'absx': 0x3E},
       'lsr': {'dp': 0x46, 'acc': 0x4A, 'abs': 0x4E, 'dpx': 0x56, 'absx': 0x5E},
       'ror': {'dp': 0x66, 'acc': 0x6A, 'abs': 0x6E, 'dpx': 0x76, 'absx': 0x7E},
       'inc': {'dp': 0xE6, 'acc': 0x1A, 'abs': 0xEE, 'dpx': 0xF6, 'absx': 0xFE},
       'dec': {'dp': 0xC6, 'acc': 0x3A, 'abs': 0xCE, 'dpx': 0xD6, 'absx': 0xDE}}
TSB = {'tsb': {'dp': 0x04, 'abs': 0x0C}, 'trb': {'dp': 0x14, 'abs': 0x1C}}
IDX = {'ldx': {'imm': 0xA2, 'dp': 0xA6, 'abs': 0xAE, 'dpy': 0xB6, 'absy': 0xBE},
       'ldy': {'imm': 0xA0, 'dp': 0xA4, 'abs': 0xAC, 'dpx': 0xB4, 'absx': 0xBC},
       'cpx': {'imm': 0xE0, 'dp': 0xE4, 'abs': 0xEC},
       'cpy': {'imm': 0xC0, 'dp': 0xC4, 'abs': 0xCC},
       'stx': {'dp': 0x86, 'abs': 0x8E, 'dpy': 0x96},
       'sty': {'dp': 0x84, 'abs': 0x8C, 'dpx': 0x94}}
STZ = {'dp': 0x64, 'dpx': 0x74, 'abs': 0x9C, 'absx': 0x9E}
BIT = {'imm': 0x89, 'dp': 0x24, 'abs': 0x2C, 'dpx': 0x34, 'absx': 0x3C}
IMPLIED = {'tax': 0xAA, 'tay': 0xA8, 'txa': 0x8A, 'tya': 0x98, 'txs': 0x9A, 'tsx': 0xBA,
           'txy': 0x9B, 'tyx': 0xBB, 'tcd': 0x5B, 'tdc': 0x7B, 'tcs': 0x1B, 'tsc': 0x3B,
           'inx': 0xE8, 'iny': 0xC8, 'dex': 0xCA, 'dey': 0x88, 'xba': 0xEB, 'clc': 0x18,
           'sec': 0x38, 'cli': 0x58, 'sei': 0x78, 'clv': 0xB8, 'cld': 0xD8, 'sed': 0xF8,
           'xce': 0xFB, 'nop': 0xEA,
           'pha': 0x48, 'pla': 0x68, 'phx': 0xDA, 'plx': 0xFA, 'phy': 0x5A, 'ply': 0x7A,
           'php': 0x08, 'plp': 0x28, 'phb': 0x8B, 'plb': 0xAB, 'phd': 0x0B, 'pld': 0x2B,
           'phk': 0x4B}
BRANCH = {'bpl': (0x10, 'n', 0), 'bmi': (0x30, 'n', 1), 'bvc': (0x50, 'v', 0),
          'bvs': (0x70, 'v', 1), 'bcc': (0x90, 'c', 0), 'bcs': (0xB0, 'c', 1),
          'bne': (0xD0, 'z', 0), 'beq': (0xF0, 'z', 1), 'bra': (0x80, None, 0)}
MARK = 0x7E1E40


def run(c, name, mode, ops):
    """Carries out one instruction on the model."""
    if name in ALU_BASE:
        wide = not c.m
        if name == 'sta':
            lo, hi = ea(c, mode, ops)
            write_w(c, lo, hi, c.a, wide)
        else:
            alu(c, name, read_w(c, mode, ops, wide))
    elif name in RMW:
        wide = not c.m
        if mode == 'acc':
            mask = 0xFFFF if wide else 0xFF
            r = rmw_op(c, name, c.a & mask, wide)
            c.a = r if wide else (c.a & 0xFF00) | r
        else:
            lo, hi = ea(c, mode, ops)
            v = c.rd(lo) | (c.rd(hi) << 8 if wide else 0)
            write_w(c, lo, hi, rmw_op(c, name, v, wide), wide)
    elif name in TSB:
        wide = not c.m
        lo, hi = ea(c, mode, ops)
        v = c.rd(lo) | (c.rd(hi) << 8 if wide else 0)
        a = c.a & (0xFFFF if wide else 0xFF)
        c.z = int((a & v) == 0)
        write_w(c, lo, hi, (v | a) if name == 'tsb' else (v & ~a), wide)
    elif name in IDX:
        wide = not c.xf
        mask = 0xFFFF if wide else 0xFF
        if name in ('stx', 'sty'):
            lo, hi = ea(c, mode, ops)
            write_w(c, lo, hi, c.x if name == 'stx' else c.y, wide)
        else:
            v = read_w(c, mode, ops, wide)
            if name == 'ldx':
                c.x = v
                c.nz(v, wide)
            elif name == 'ldy':
                c.y = v
                c.nz(v, wide)
            else:
                reg = c.x if name == 'cpx' else c.y
                c.c = int(reg >= v)
                c.nz((reg - v) & mask, wide)
    elif name == 'stz':
        lo, hi = ea(c, mode, ops)
        write_w(c, lo, hi, 0, not c.m)
    elif name == 'bit':
        wide = not c.m
        v = read_w(c, mode, ops, wide)
        a = c.a & (0xFFFF if wide else 0xFF)
        c.z = int((a & v) == 0)
        if mode != 'imm':
            top = 15 if wide else 7
            c.n, c.v = (v >> top) & 1, (v >> (top - 1)) & 1
    elif name in ('rep', 'sep'):
        p = c.p()
        c.set_p(p & ~ops[0] if name == 'rep' else p | ops[0])
    elif name in BRANCH:
        _, flag, want = BRANCH[name]
        taken = flag is None or getattr(c, flag) == want
        if not taken:
            c.wr(MARK, 0)
    elif name == 'pea':
        c.push_free(ops[1])
        c.push_free(ops[0])
        c.page1()
    elif name == 'pei':
        # a 65816 instruction: the pointer never wraps inside a page
        lo = (c.d + ops[0]) & 0xFFFF
        hi = (lo + 1) & 0xFFFF
        v = c.rd(lo) | c.rd(hi) << 8
        c.push_free(v >> 8)
        c.push_free(v & 0xFF)
        c.page1()
    else:
        implied(c, name)


def implied(c, name):
    wm, wx = not c.m, not c.xf
    mx = 0xFFFF if wx else 0xFF

    def set_a(v):
        if wm:
            c.a = v & 0xFFFF
            c.nz(c.a, True)
        else:
            c.a = (c.a & 0xFF00) | (v & 0xFF)
            c.nz(v & 0xFF, False)

    def idx(v):
        v &= mx
        c.nz(v, wx)
        return v

    if name == 'tax': c.x = idx(c.a)
    elif name == 'tay': c.y = idx(c.a)
    elif name == 'txa': set_a(c.x)
    elif name == 'tya': set_a(c.y)
    elif name == 'txs': c.sp = (0x100 | (c.x & 0xFF)) if c.e else c.x
    elif name == 'tsx': c.x = idx(c.sp)
    elif name == 'txy': c.y = idx(c.x)
    elif name == 'tyx': c.x = idx(c.y)
    elif name == 'tcd':
        c.d = c.a
        c.nz(c.d, True)
    elif name == 'tdc':
        c.a = c.d
        c.nz(c.a, True)
    elif name == 'tcs': c.sp = (0x100 | (c.a & 0xFF)) if c.e else c.a
    elif name == 'tsc':
        c.a = c.sp
        c.nz(c.a, True)
    elif name == 'inx': c.x = idx(c.x + 1)
    elif name == 'iny': c.y = idx(c.y + 1)
    elif name == 'dex': c.x = idx(c.x - 1)
    elif name == 'dey': c.y = idx(c.y - 1)
    elif name == 'xba':
        c.a = ((c.a << 8) | (c.a >> 8)) & 0xFFFF
        c.nz(c.a & 0xFF, False)
    elif name in ('clc', 'sec'): c.c = int(name == 'sec')
    elif name in ('cli', 'sei'): c.i = int(name == 'sei')
    elif name == 'clv': c.v = 0
    elif name in ('cld', 'sed'): c.dec = int(name == 'sed')
    elif name == 'xce':
        # leaving emulation mode keeps M = X = 1, which it forced
        c.c, c.e = c.e, c.c
        c.widths()
    elif name == 'nop': pass
    elif name == 'pha':
        if wm: c.push(c.a >> 8)
        c.push(c.a & 0xFF)
    elif name == 'pla':
        v = c.pull()
        if wm: v |= c.pull() << 8
        set_a(v)
    elif name in ('phx', 'phy'):
        v = c.x if name == 'phx' else c.y
        if wx: c.push(v >> 8)
        c.push(v & 0xFF)
    elif name in ('plx', 'ply'):
        v = c.pull()
        if wx: v |= c.pull() << 8
        v = idx(v)
        if name == 'plx': c.x = v
        else: c.y = v
    elif name == 'php': c.push(c.p() | (0x30 if c.e else 0))
    elif name == 'plp': c.set_p(c.pull())
    elif name == 'phb': c.push(c.db)
    elif name == 'phk': c.push(c.pb)
    elif name == 'plb':
        c.db = c.pull_free()
        c.page1()
        c.nz(c.db, False)
    elif name == 'phd':
        c.push_free(c.d >> 8)
        c.push_free(c.d & 0xFF)
        c.page1()
    elif name == 'pld':
        lo = c.pull_free()
        c.d = lo | c.pull_free() << 8
        c.page1()
        c.nz(c.d, True)
    else:
        raise ValueError(name)


# ---------------------------------------------------------------- cases

DS = [0x0000, 0x0600, 0x0A1A, 0x1B40, 0x011A, 0x0700]
EMU_DS = [0x0600, 0x011A, 0x0A00, 0x0B37]


def rnd16():
    return R.choice([0x0000, 0x0001, 0x007F, 0x0080, 0x00FF, 0x7FFF, 0x8000, 0xFFFF,
                     R.randrange(0x10000), R.randrange(0x10000)])


def bcd(digits, valid=True):
    if valid:
        return int(''.join(R.choice('0123456789') for _ in range(digits)), 16)
    return R.randrange(16 ** digits)


class Case:
    pass


FORCE_N = None


def operands(c, mode, wide):
    """Operand bytes for a mode, with the pointers it needs set in memory
    so that every access lands in work RAM."""
    if mode == 'imm':
        v = rnd16()
        return [v & 0xFF, v >> 8] if wide else [v & 0xFF]
    if mode in ('acc', 'imp'):
        return []
    if mode in ('dp', 'dpx', 'dpy'):
        return [R.randrange(256)]
    if mode in ('dpind', 'dpindy', 'dpxind', 'dplong', 'dplongy'):
        n = FORCE_N if FORCE_N is not None else R.randrange(256)
        # the pointer: DB-relative for the (dp) forms, 24-bit for [dp]
        if mode in ('dplong', 'dplongy'):
            tgt = R.choice([0x7E2000 + R.randrange(0xDF00), 0x7FFF80 + R.randrange(0x80) - 0x10000,
                            0x7EFFF0 + R.randrange(0x10), 0x7F0000 + R.randrange(0x10000)])
            bytes_ = [tgt & 0xFF, (tgt >> 8) & 0xFF, tgt >> 16]
        else:
            tgt = R.choice([0x0500 + R.randrange(0x1700), 0xFFF0 + R.randrange(0x10),
                            0x2000 + R.randrange(0xDF00)])
            bytes_ = [tgt & 0xFF, tgt >> 8]
        # where the model reads the pointer
        if mode == 'dpxind':
            if c.e and (c.d & 0xFF) == 0:
                locs = list(dp_pair(c, n + c.x))
            elif c.e:
                plo = (c.d + n + c.x) & 0xFFFF
                locs = [plo, (plo & 0xFF00) | ((plo + 1) & 0xFF)]
            else:
                plo = (c.d + n + c.x) & 0xFFFF
                locs = [plo, (plo + 1) & 0xFFFF]
        elif mode in ('dplong', 'dplongy'):
            p0 = (c.d + n) & 0xFFFF
            locs = [p0, (p0 + 1) & 0xFFFF, (p0 + 2) & 0xFFFF]
        else:
            locs = list(dp_pair(c, n))
        for a, b in zip(locs, bytes_):
            if not safe(canon(a)):
                raise Unsafe()
            if canon(a) in c.init and c.init[canon(a)] != b:
                raise Unsafe()
            c.preset(a, b)
        return [n]
    if mode in ('abs', 'absx', 'absy'):
        w = R.choice([0x0500 + R.randrange(0x1700), 0x2000 + R.randrange(0xDF00),
                      0xFFF0 + R.randrange(0x10)])
        return [w & 0xFF, w >> 8]
    if mode in ('long', 'longx'):
        a = R.choice([0x7E0500 + R.randrange(0x1700), 0x7EFFF0 + R.randrange(0x10),
                      0x7F0000 + R.randrange(0x10000), 0x000500 + R.randrange(0x1700)])
        return [a & 0xFF, (a >> 8) & 0xFF, a >> 16]
    if mode == 'sr':
        return [R.randrange(1, 256)]
    if mode == 'sriy':
        n = R.randrange(1, 256)
        p = (c.sp + n) & 0xFFFF
        tgt = R.choice([0x0500 + R.randrange(0x1700), 0xFFF0 + R.randrange(0x10),
                        0x2000 + R.randrange(0xDF00)])
        for a, b in ((p, tgt & 0xFF), ((p + 1) & 0xFFFF, tgt >> 8)):
            if not safe(canon(a)) or (canon(a) in c.init and c.init[canon(a)] != b):
                raise Unsafe()
            c.preset(a, b)
        return [n]
    raise ValueError(mode)


def make_case(name, mode, emu, m, xf, dec=None, pb=0, p_extra=None, ops_fixed=None,
              regs=None):
    for _ in range(200):
        try:
            return try_case(name, mode, emu, m, xf, dec, pb, p_extra, ops_fixed, regs)
        except Unsafe:
            continue
    raise RuntimeError(f'no safe case for {name} {mode}')


def try_case(name, mode, emu, m, xf, dec, pb, p_extra, ops_fixed, regs):
    k = Case()
    k.name, k.mode, k.emu = name, mode, emu
    a, x, y = rnd16(), rnd16(), rnd16()
    if regs and 'a' in regs: a = regs['a']
    if regs and 'x' in regs: x = regs['x']
    if regs and 'y' in regs: y = regs['y']
    d = R.choice(EMU_DS if emu else DS)
    if regs and 'd' in regs: d = regs['d']
    if emu:
        sp = 0x100 | R.randrange(256)
    else:
        sp = R.choice([0x0200 + R.randrange(0x1A00), 0x0180 + R.randrange(0x80)])
    if regs and 's' in regs: sp = regs['s']
    db = R.choice([0x00, 0x7E, 0x7F])
    if name in BRANCH or (regs and 'db' in regs):
        db = regs['db'] if regs and 'db' in regs else 0x00
    p = R.randrange(256) & ~0x30
    p |= (0x20 if m else 0) | (0x10 if xf else 0)
    if dec is not None:
        p = (p & ~0x08) | (0x08 if dec else 0)
    if p_extra is not None:
        p = (p & ~p_extra[0]) | p_extra[1]
    if emu:
        # set up in native mode with 16-bit registers, then SEC, XCE
        c = Cpu(a, x, y, sp, d, db, p, 1, pb)
    else:
        c = Cpu(a, x, y, sp, d, db, p, 0, pb)
    k.start = dict(a=a, x=x, y=y, sp=sp, d=d, db=db, p=p)
    wide_imm = (name in IDX and not c.xf) or (name not in IDX and not c.m)
    if ops_fixed is not None:
        ops = ops_fixed
    elif name in ('rep', 'sep'):
        ops = [R.randrange(256)]
    elif name == 'pea':
        v = rnd16()
        ops = [v & 0xFF, v >> 8]
    elif name == 'pei':
        ops = [R.randrange(256)]
    else:
        ops = operands(c, mode, wide_imm)
    k.ops = ops
    if name in BRANCH:
        c.preset(MARK, 1)
    run(c, name, mode, ops)
    # the capture writes P at S and its return address below S
    s_fin = c.sp
    if c.e and 0x101 <= s_fin <= 0x103:
        raise Unsafe()
    guard = {canon((s_fin - i) & 0xFFFF) for i in range(0, 10)}
    if c.e:
        guard |= {canon(0x100 | ((s_fin - i) & 0xFF)) for i in range(0, 10)}
    if guard & c.written:
        raise Unsafe()
    if not safe(canon(s_fin)) or not safe(canon((s_fin - 9) & 0xFFFF)):
        raise Unsafe()
    k.init = dict(c.init)
    k.fin = c
    return k


def opcode_of(name, mode):
    if name in ALU_BASE:
        return ALU_BASE[name] + ALU_MODE[mode] if not (name == 'sta' and mode == 'imm') else None
    for table in (RMW, TSB, IDX):
        if name in table:
            return table[name][mode]
    if name == 'stz': return STZ[mode]
    if name == 'bit': return BIT[mode]
    if name == 'rep': return 0xC2
    if name == 'sep': return 0xE2
    if name == 'pea': return 0xF4
    if name == 'pei': return 0xD4
    if name in BRANCH: return BRANCH[name][0]
    return IMPLIED[name]


def cases():
    out = []
    widths = [(False, 1, 1), (False, 0, 0), (False, 1, 0), (False, 0, 1), (True, 1, 1)]
    for name in ALU_BASE:
        for mode in ALU_MODE:
            if name == 'sta' and mode == 'imm':
                continue
            for emu, m, xf in widths:
                for _ in range(2):
                    out.append(make_case(name, mode, emu, m, xf, dec=0 if name in ('adc', 'sbc') else None))
    # decimal ADC/SBC: valid and invalid digits, both widths, carry in
    for name in ('adc', 'sbc'):
        for wide in (False, True):
            for valid in (True, False):
                for _ in range(24):
                    dg = 4 if wide else 2
                    a, b = bcd(dg, valid), bcd(dg, valid)
                    ops = [b & 0xFF, b >> 8] if wide else [b & 0xFF]
                    emu = (not wide) and R.random() < 0.3
                    out.append(make_case(name, 'imm', emu, 0 if wide else 1, 1, dec=1,
                                         ops_fixed=ops, regs={'a': a}))
            for mode in ('dp', 'abs', 'dpindy', 'longx'):
                out.append(make_case(name, mode, False, 0 if wide else 1, 0, dec=1))
    for name, modes in list(RMW.items()) + list(TSB.items()):
        for mode in modes:
            for emu, m, xf in widths:
                out.append(make_case(name, mode, emu, m, xf))
    for name, modes in IDX.items():
        for mode in modes:
            for emu, m, xf in widths:
                out.append(make_case(name, mode, emu, m, xf))
    for mode in STZ:
        for emu, m, xf in widths:
            out.append(make_case('stz', mode, emu, m, xf))
    for mode in BIT:
        for emu, m, xf in widths:
            out.append(make_case('bit', mode, emu, m, xf))
    for name in IMPLIED:
        for emu, m, xf in widths:
            out.append(make_case(name, 'imp', emu, m, xf))
    for name in ('rep', 'sep', 'pea', 'pei'):
        for emu, m, xf in widths:
            out.append(make_case(name, 'imm' if name != 'pei' else 'dp', emu, m, xf))
    for name in BRANCH:
        for val in (0, 1):
            flag = BRANCH[name][1]
            bit = {'n': 0x80, 'v': 0x40, 'c': 0x01, 'z': 0x02, None: 0}[flag]
            out.append(make_case(name, 'imp', R.random() < 0.3, 1, 1,
                                 p_extra=(bit, bit if val else 0), ops_fixed=[3]))
    # wrap cases named by the hardware rules: (dp,X) in emulation mode with
    # DL != 0, the pointer at $xxFF (D = $011A, X = $EE, LDA ($F7,X): low
    # byte from $02FF, high byte from $0200)
    for name in ('lda', 'sta', 'adc', 'cmp'):
        for d in (0x011A, 0x0A37, 0x05F0):
            out.append(fixed_dpxind(name, d))
    # stack wrap in emulation mode: PLB/PLD from $01FF read $0200, PHD at $0100
    for name, s in (('plb', 0x01FF), ('pld', 0x01FE), ('phd', 0x0100),
                    ('phd', 0x0101), ('pea', 0x0100), ('pla', 0x01FF), ('pha', 0x0100),
                    ('plp', 0x01FF), ('php', 0x0100), ('phb', 0x0100), ('pei', 0x0100)):
        mode = 'imm' if name == 'pea' else ('dp' if name == 'pei' else 'imp')
        out.append(make_case(name, mode, True, 1, 1, regs={'s': s}))
    # native stack and index width corners
    for name in ('pla', 'plx', 'ply', 'pld', 'plb', 'plp'):
        out.append(make_case(name, 'imp', False, 0, 0, regs={'s': 0x01FE}))
    return out


def fixed_dpxind(name, d):
    global FORCE_N
    FORCE_N = 0xF7
    try:
        x = (0xFF - ((d + 0xF7) & 0xFF)) & 0xFF
        return make_case(name, 'dpxind', True, 1, 1, regs={'d': d, 'x': x})
    finally:
        FORCE_N = None


# ---------------------------------------------------------------- output

HEAD = r"""; Generated by tools/gen_cpu_selfcheck.py: do not edit by hand.
;
; A self-checking 65816 program. Every case: JSL Setup with the case's
; memory and registers inline, SEC/XCE for emulation-mode cases, REP/SEP to
; set P, the instruction, PHP, JSL Capture (registers, P, E into $1E00),
; JSL Check with the expected values inline. The first difference stops the
; program with the case number at $0400/$0401 and the byte index at $0402;
; $A5 at $03FF means every case passed.
.p816
.include "header.inc"

SNES_HEADER "HALVEX CPU SELFCHECK", $20, $00, $08, $00

.segment "VECTORS"
  .word 0, 0, 0, 0, 0, 0, 0, 0
  .word 0, 0, 0, 0, 0, 0, Reset, 0

RES = $1E00          ; A, X, Y, P, S, D, DB, E (13 bytes)
RET = $1DFC          ; where Setup and Check return through (3 bytes)
CASE = $1DFA         ; number of the case running
REGS = $1DE2         ; Setup's copy of D, S, X, Y, A and the case number
; Direct page of Setup and Check (D = $1D00): the inline data pointer and
; a memory pointer.
PTR = $F0
CNT = $F3
ADR = $F4

.include "cpu_selfcheck.inc"

"""


def b(v, n):
    return [(v >> (8 * i)) & 0xFF for i in range(n)]


def emit(ks):
    out = [HEAD]
    seg = 1
    size = 0
    out.append('.segment "BANK1"\nCases:\n')
    for idx, k in enumerate(ks):
        c = k.fin
        st = k.start
        mem = sorted(k.init.items())
        setup = [len(mem)]
        for a, v in mem:
            setup += b(a, 3) + [v]
        setup += [st['db']] + b(st['d'], 2) + b(st['sp'], 2) + b(st['x'], 2) + b(st['y'], 2) + b(st['a'], 2) + b(idx, 2)
        code = []
        if k.emu:
            code += [0x38, 0xFB]
        code += [0xC2, 0xFF, 0xE2, st['p']]
        code += [opcode_of(k.name, k.mode)] + list(k.ops)
        if k.name in BRANCH:
            code += [0x9C, MARK & 0xFF, (MARK >> 8) & 0xFF]  # STZ MARK when not taken
        written = sorted(set(c.written) | ({MARK} if k.name in BRANCH else set()))
        blob = 4 + len(setup) + len(code) + 1 + 4 + 4 + 14 + 4 * len(written)
        if size + blob > 0x7F00:
            seg += 1
            size = 0
            out.append(f'  jml Bank{seg}\n.segment "BANK{seg}"\nBank{seg}:\n')
        size += blob
        if k.name == 'phk':
            for a in c.written:
                c.mem[a] = seg  # the bank the case runs in
        pe = c.p() | (0x30 if c.e else 0)
        regs = b(c.a, 2) + b(c.x, 2) + b(c.y, 2) + [pe] + b(c.sp, 2) + b(c.d, 2) + [c.db, c.e]
        check = [len(written)] + regs
        for a in written:
            check += b(a, 3) + [c.mem[a]]
        out.append(f'; case {idx}: {k.name} {k.mode} {"emu" if k.emu else "native"}\n')
        out.append('  jsl Setup\n  .byte ' + ','.join(f'${v:02X}' for v in setup) + '\n')
        out.append('  .byte ' + ','.join(f'${v:02X}' for v in code) + '\n')
        out.append('  php\n  jsl Capture\n  jsl Check\n  .byte ' + ','.join(f'${v:02X}' for v in check) + '\n')
    out.append('  jml Pass\n')
    if seg > 7:
        raise RuntimeError('program too large')
    return ''.join(out), len(ks)


def main():
    ks = cases()
    text, n = emit(ks)
    sys.stdout.write(text)
    sys.stderr.write(f'{n} cases\n')


if __name__ == '__main__':
    main()
