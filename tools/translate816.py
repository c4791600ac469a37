#!/usr/bin/env python3
"""65816-to-C++ translator of the game's routines.

CMake runs it at build time, once per bank: it reads the bank's assembled
image (the bytes ld65 made from the bank's ca65 sources in game/), the
ld65 label file and the `;@` annotations in those sources, and writes into
the build tree a body per listed width (the body kit of
runtime/bodies/kit.h), the entry stubs and the bank's dispatch rows: the
header STEM_gen.h, the data unit STEM_gen.cpp (block costs, stubs, rows,
body records), the body units STEM_gen_p1.cpp ... (--parts of them, the
bodies spread evenly so that none takes long to compile) and
STEM_gen_shared.h, what the units share. A file whose text is unchanged is
left as it is. The harness runs the very same image in the interpreter.
The instruction set (mnemonics, modes, lengths) is read from
cpu/op65816.def, the table the interpreter is built from.

Annotations (comment lines in the bank's sources, anywhere in the file):

  ;@ body NAME[=LABEL] WIDTH... [args=N] [lle_yield] [handover=ADDR,...]
      The routine at LABEL (NAME itself when no LABEL is given) gets a body
      per WIDTH (M1X1, M0X1, M0X0, M1X0) and a stub, named after NAME.
      args=N: N inline argument bytes follow each call of the routine (the
        dispatch row carries N; callers resume after them, and the routine's
        own return is expected N bytes further on).
      lle_yield: under the scanline scheduler the interpreter runs the
        routine from its entry (the body yields before its prologue ends).
      handover=ADDR: the translation stops at ADDR (hex, 16-bit in the bank,
        or a label) and the interpreter runs on from there until the frame
        returns (interp_tier_dispatch_balanced), also where ADDR is another
        routine's entry (the record of call sites holds the hand-over: onto
        a routine with a body at the widths in force it needs an `;@
        interp` reason).
      tail=ADDR: the same hand-over made as a tail jump to ADDR would be
        (interp_tier_dispatch_tail with the routine's entry S and kind):
        inside an interrupt handler the interpreter runs the handler's rest
        with it, inside the scanline scheduler's bounce the native frames
        unwind.
      exit=WIDTHS: the routine returns with these widths (M0X0 ... M1X1, or
        M0, M1, X0, X1 for one register, the other as at the call), and its
        callers read the code after each call at them; this bank's bodies of
        the routine are checked to return so.
      exit_check: the widths the routine returns with are not known before
        it runs: after each call a body checks them, and where they differ
        from those the code after the call was read at, the interpreter runs
        on from there as a tail hand-over.
      inline_table: a JSL to the routine is followed by a table of 16-bit
        targets in the caller's bank, which the routine jumps to by A's low
        byte (execute_ptr); see `;@ table` below.
      never_entered=WIDTH[,WIDTH...]: the game never enters the routine at
        these of its widths (its code, read at them, cannot run: it goes on
        into code written for other widths and meets a BRK or COP there).
        The bodies are built and selected as any; the body record says so,
        and the check against a ROM reports them without comparisons.
      check=FUNC@LABEL: the body first calls the hand-written `int
        FUNC(CpuState*)` (game/checks.h), which may mend input the game's code
        cannot handle; non-zero continues at LABEL (reached with the entry
        widths).
  ;@ row LABEL|ADDR [data] [entry=NAME] [args=N] [exit=WIDTHS] [exit_check] [inline_table]
      A dispatch row without a body (ADDR is 24-bit hex): every arrival there
      is interpreted. entry=NAME also makes an entry function NAME that runs
      the routine in the interpreter; args=N and the rest as for a body.
  ;@ interp SITE REASON...
      The call or jump at SITE (the instruction's address or label) is made
      by the interpreter although its callee has a body: REASON says why
      (the record of call sites carries it).
  ;@ table LABEL COUNT [beyond_x=VALUE | beyond=rom]
      A jump table of COUNT 16-bit entries (targets in the code's bank) used
      by JSR (LABEL,X) or JMP (LABEL,X). An index beyond it makes a JSR call
      nothing (X is then set to VALUE when given); a JMP gives up.
      beyond=rom: a JSR with an index beyond it calls the word the ROM holds
      there through the dispatch table.
      guard: a JSR through the table first checks X; an odd X or one beyond
        the table hands the call instruction to the interpreter.
      A JMP with an index beyond the table has the interpreter make the
      jump (balanced, or as a tail with `tail`), reported once per site.
      The table after a JSL to an inline_table routine: the words are not
      code; the routine's code up to its indirect jump (read from the
      calling unit's image, which must hold it as its own unit has it) runs
      in the body, and the jump is a fixed choice among the COUNT targets.
      An index of COUNT or more has the interpreter make the call (`tail`:
      as a tail hand-over).
  ;@ jump LABEL|ADDR TARGET[,TARGET...] [at=WIDTHS] [tail]
      The indirect jump (JMP (abs), JML [abs], JMP (abs,X)) at ADDR goes to one of these
      targets: the body reads the pointer as the jump does and goes on at
      the target it holds (inside the routine, or a tail jump into another
      routine that inherits the entry S and kind); a pointer holding none of
      them has the interpreter make the jump (balanced, or a tail with
      `tail`), reported once per site. at=WIDTHS: reached at other widths,
      the jump is always made by the interpreter.

A bank may be made of several units (--unit, one image each). Every bank
is translated knowing the other banks' annotations (--peer): a JSL into
another bank's routine declared with args=N resumes N bytes after the call.

Calls, tail jumps and the known targets of jump tables and pointers go to
the callee's bodies directly wherever the callee has bodies, in this bank
(any unit) or another, whatever the calling unit's image holds there; at
run time the widths in force pick the body, and the interpreter runs the
callee where it has none for them, or where the interpreted-target list
names it (which is how the row harness runs a unit whose image holds a
stand-in there: the harness lists the bodies whose code the image does not
hold). `;@ interp` names the sites made by the interpreter instead. Each
bank's record of call sites (STEM_sites.tsv) lists every such site, and
tools/check_call_sites.py checks that none goes through the interpreter
into a body without a reason.

The entry stub of a routine reports a result it does not let pass (a return
into an ancestor frame, a pending yield) once on standard error and returns
0 with S where the routine's own return leaves it.

Adding a routine to a bank: transcribe it into the bank's source at its ROM
address and put one line before it, e.g.

  ;@ body push_sound_queue M1X1 M0X1 M0X0
  .a8
  .i8
  push_sound_queue:
    ldy $0057
    sta $0059,y
    inc $0057
    rtl

Translation follows the code from the entry with the widths of each body:
REP, SEP and PHP/PLP pairs change the widths in force, blocks split at branch
targets, after conditional branches and after calls; each block's fixed cost
is summed once, at start-up, from the interpreter's own cycle table
(kit::clocks_of) for the instructions it holds. An instruction writes only
those of its flags (N, V, Z, C) that a later one can read before they are
written again: branches, ADC/SBC/ROL/ROR and PHP read them, and so does
whatever runs past the body (calls, tail jumps, returns, hand-overs), so the
flags are exact wherever anything else sees them. Jumps to another routine's
entry are tail jumps; falling into one continues inline. Instructions the
translation cannot follow (indirect jumps through RAM, WAI, STP, XCE, COP)
hand the rest of the routine to the interpreter. Where a jump through a
table or pointer has no known target, the interpreter makes the jump at
the jump, as the site's kind says; nothing is abandoned while a target can
be formed.

A fault can be planted in one generated body for the mutation check:
--mutate BODY:KIND with KIND one of flag (the N/Z update dropped from the
body's last register load whose flags a branch or the exit reads; that body
keeps all its other flag updates), cost (the first block's cost one cycle high) or
width (the first 8-bit accumulator load done at 16 bits).
tools/mutation_check.sh builds a sample of such faults and shows that the
harness catches each of them.
"""

import argparse
import os
import re
import sys

# ---- instruction set --------------------------------------------------------

# The opcode table the interpreter is built from (cpu/op65816.def):
# OPS maps each opcode to (mnemonic, mode), MODE_LEN each mode to its operand
# bytes (None for immM / immX, which depend on the widths).
OPCODE_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'cpu', 'op65816.def')
OPCODE_TRAITS = {'none', 'widths', 'self_jump', 'halts', 'quiet', 'jumps', 'far', 'stack'}


def read_opcode_table(path):
    modes, ops = {}, {}
    with open(path) as f:
        for n, line in enumerate(f, 1):
            line = line.split('//')[0].strip()
            m = re.fullmatch(r'OP816_MODE\((\w+), (\d+), ([012])\)', line)
            if m:
                modes[m.group(1)] = None if m.group(3) != '0' else int(m.group(2))
                continue
            m = re.fullmatch(r'OP816\(0x([0-9A-F]{2}), (\w+), (\w+), (\d+), ([\w|]+)\)', line)
            if m:
                op = int(m.group(1), 16)
                if op != len(ops) or m.group(3) not in modes:
                    raise TranslateError('%s:%d: opcode out of order or unknown mode' % (path, n))
                # (The traits are the interpreter's: only checked here.)
                if not set(m.group(5).split('|')) <= OPCODE_TRAITS:
                    raise TranslateError('%s:%d: unknown opcode trait' % (path, n))
                ops[op] = (m.group(2), m.group(3))
            elif line.startswith('OP816'):
                raise TranslateError('%s:%d: not an opcode table entry' % (path, n))
    if len(ops) != 256:
        raise TranslateError('%s: %d opcodes listed, not 256' % (path, len(ops)))
    return modes, ops


COND = {'BPL': '!cpu->n', 'BMI': 'cpu->n', 'BVC': '!cpu->v', 'BVS': 'cpu->v', 'BCC': '!cpu->c', 'BCS': 'cpu->c',
        'BNE': '!cpu->z', 'BEQ': 'cpu->z'}
HANDOVER_OPS = {'XCE', 'WAI', 'STP', 'COP', 'WDM'}
WIDTHS = {'M0X0': (0, 0), 'M0X1': (0, 1), 'M1X0': (1, 0), 'M1X1': (1, 1)}


class TranslateError(Exception):
    pass


MODE_LEN, OPS = read_opcode_table(OPCODE_TABLE)


# Operands of jump tables whose index is checked before the table is read:
# an odd index or one beyond the table hands the call to the interpreter.
GUARDED = set()
# Jump tables whose unlisted indexes hand the jump over as a tail.
TAIL_TABLES = set()
# Indirect jumps with known targets (`;@ jump`): 24-bit address -> (targets,
# the widths they are taken at or None, whether a hand-over is a tail).
JUMPS = {}
# Calls and jumps the interpreter makes although the callee has a body
# (`;@ interp`): 24-bit site -> the reason.
INTERP_SITES = {}

# Flags of a hand-over site in the body records (above its 24 address bits):
# through interp_tier_dispatch_tail rather than _balanced, and only where a
# check at run time says so (a callee that left other widths, a pointer
# that holds none of the targets).
HANDOVER_TAIL = 1 << 24
HANDOVER_CHECKED = 1 << 25
HANDOVER_WIDTHS = 1 << 26  # the check is M and X (bits 27 and 28) after a call


def parse_exit(tok):
    """exit=M0X1 (both widths), or M0, M1, X0, X1 (one; the other as at the call)."""
    if tok in WIDTHS:
        return WIDTHS[tok]
    if re.fullmatch(r'[MX][01]', tok):
        return (int(tok[1]), None) if tok[0] == 'M' else (None, int(tok[1]))
    raise TranslateError('unknown exit widths ' + tok)


def callee_option(r, tok):
    """The options of a body or row that its callers follow."""
    if tok.startswith('exit='):
        r.exit = parse_exit(tok[5:])
    elif tok == 'exit_check':
        r.exit_check = True
    elif tok == 'inline_table':
        r.inline_table = True
    else:
        return False
    return True


def exit_widths(callee, m, x):
    """The widths after a call made at (m, x)."""
    if callee is None or callee.exit is None:
        return m, x
    em, ex = callee.exit
    return (m if em is None else em), (x if ex is None else ex)


# ---- inputs -----------------------------------------------------------------

def read_labels(path):
    labels = {}
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) >= 3 and p[0] == 'al':
                labels[p[2].lstrip('.')] = int(p[1], 16)
    return labels


def parse_num(s):
    s = s.strip()
    if s.startswith('$'):
        return int(s[1:], 16)
    if s.lower().startswith('0x'):
        return int(s, 16)
    return int(s, 16)


class Routine:
    def __init__(self, label, addr):
        self.img = None
        self.label = label
        self.addr = addr
        self.widths = []
        self.args = 0
        self.lle_yield = False
        self.handover = set()
        self.data = False
        self.entry = None  # entry-function name of a row without a body
        self.check = None  # (C++ function, address it may continue at)
        self.bank = None   # the bank whose sources declare it
        self.tails = set()  # hand-over sites of the tail kind (a subset of handover)
        self.exit = None    # (m, x) the routine returns with, None for one left as at the call
        self.exit_check = False  # callers check the widths after each call at run time
        self.inline_table = False  # a table of targets follows each call (execute_ptr)
        self.never_entered = set()  # widths at which the game never enters it
        self.source = None  # 'FILE:LINE' of its code in the sources, FILE from the tree's root


# The tree's root, from which a body's source line names its file.
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def source_name(path):
    """A source's name from the tree's root (as given where it lies outside)."""
    rel = os.path.relpath(os.path.abspath(path), ROOT)
    return path if rel.startswith('..') else rel.replace(os.sep, '/')


def label_lines(path, lines, defined, seen=()):
    """Adds to `defined` the 'FILE:LINE' of each label the source defines,
    in it or in the files it includes (found as ca65 finds them: beside it,
    then in game/), the first definition of a name kept."""
    for n, line in enumerate(lines, 1):
        d = re.match(r'\s*([A-Za-z_][A-Za-z0-9_]*):', line)
        if d:
            defined.setdefault(d.group(1), '%s:%d' % (source_name(path), n))
            continue
        inc = re.match(r'\s*\.include\s+"([^"]+)"', line)
        if not inc:
            continue
        for where in (os.path.dirname(path), os.path.join(ROOT, 'game')):
            found = os.path.join(where, inc.group(1))
            if os.path.isfile(found) and os.path.abspath(found) not in seen:
                with open(found) as f:
                    label_lines(found, f.readlines(), defined, seen + (os.path.abspath(found),))
                break


def read_annotations(paths, labels, bank, img, routines, tables):

    def resolve(tok):
        if tok in labels:
            return labels[tok]
        try:
            v = parse_num(tok)
        except ValueError:
            raise TranslateError('unknown label ' + tok)
        return v if v > 0xFFFF else (bank << 16) | v

    for path in paths:
        with open(path) as f:
            lines = f.readlines()
            # Where each label is defined: a body's source line, else its
            # `;@ body` line (a routine placed by its segment alone).
            defined = {}
            label_lines(path, lines, defined)
            for n, line in enumerate(lines, 1):
                m = re.match(r'\s*;@\s*(\w+)\s*(.*)', line)
                if not m:
                    continue
                kind, rest = m.group(1), m.group(2).split(';')[0].split()
                where = '%s:%d' % (path, n)
                if kind == 'body':
                    name, _, lab = rest[0].partition('=')
                    r = Routine(name, resolve(lab or name))
                    r.source = defined.get(lab or name, '%s:%d' % (source_name(path), n))
                    for tok in rest[1:]:
                        if tok in WIDTHS:
                            r.widths.append(tok)
                        elif tok.startswith('args='):
                            r.args = int(tok[5:])
                        elif tok == 'lle_yield':
                            r.lle_yield = True
                        elif tok.startswith('handover='):
                            for a in tok[9:].split(','):
                                r.handover.add(resolve(a) & 0xFFFF)
                        elif tok.startswith('tail='):
                            for a in tok[5:].split(','):
                                r.handover.add(resolve(a) & 0xFFFF)
                                r.tails.add(resolve(a) & 0xFFFF)
                        elif tok.startswith('check='):
                            fn, _, at = tok[6:].partition('@')
                            r.check = (fn, resolve(at) & 0xFFFF)
                        elif tok.startswith('never_entered='):
                            r.never_entered.update(tok[14:].split(','))
                        elif not callee_option(r, tok):
                            raise TranslateError('%s: unknown body option %s' % (where, tok))
                    if not r.widths:
                        raise TranslateError('%s: body %s lists no width' % (where, r.label))
                    if not r.never_entered <= set(r.widths):
                        raise TranslateError('%s: body %s: never_entered names a width it has no body for' %
                                             (where, r.label))
                elif kind == 'row':
                    tok = rest[0]
                    addr = resolve(tok)
                    name = tok if tok in labels else 'row_%06X' % addr
                    r = Routine(name, addr)
                    for t in rest[1:]:
                        if t.startswith('entry='):
                            r.entry = t[6:]
                        elif t.startswith('args='):
                            r.args = int(t[5:])
                        elif t == 'data':
                            r.data = True
                        elif not callee_option(r, t):
                            raise TranslateError('%s: unknown row option %s' % (where, t))
                elif kind == 'interp':
                    # A call or jump the interpreter makes although its callee
                    # has a body: the site and the reason, for the record.
                    if img is not None:
                        if len(rest) < 2:
                            raise TranslateError('%s: interp needs a site and a reason' % where)
                        INTERP_SITES[resolve(rest[0])] = ' '.join(
                            m.group(2).split(None, 1)[1].split(';')[0].split())
                    continue
                elif kind == 'table':
                    addr = resolve(rest[0])
                    count = int(rest[1])
                    beyond_x = None
                    for tok in rest[2:]:
                        if tok.startswith('beyond_x='):
                            beyond_x = parse_num(tok[9:])
                        elif tok == "guard" and img is not None:  # this bank's own tables only
                            GUARDED.add(addr & 0xFFFF)
                        elif tok == 'beyond=rom':
                            beyond_x = 'rom'
                        elif tok == 'tail' and img is not None:
                            TAIL_TABLES.add(addr & 0xFFFF)
                    tables[addr & 0xFFFF] = (rest[0], count, beyond_x, img)
                    continue
                elif kind == 'jump':
                    if img is None:
                        continue  # another bank's jumps are its own business
                    at, tail, targets = None, False, []
                    for tok in rest[1:]:
                        if tok.startswith('at='):
                            if tok[3:] not in WIDTHS:
                                raise TranslateError('%s: unknown width %s' % (where, tok[3:]))
                            at = WIDTHS[tok[3:]]
                        elif tok == 'tail':
                            tail = True
                        else:
                            targets.extend(resolve(t) for t in tok.split(','))
                    if not targets:
                        raise TranslateError('%s: jump at %s lists no target' % (where, rest[0]))
                    JUMPS[resolve(rest[0])] = (targets, at, tail)
                    continue
                else:
                    raise TranslateError('%s: unknown annotation %s' % (where, kind))
                if r.addr in routines:
                    raise TranslateError('%s: second row at $%06X' % (where, r.addr))
                r.img = img
                r.bank = bank
                routines[r.addr] = r


class Image:
    def __init__(self, path):
        with open(path, 'rb') as f:
            self.data = f.read()

    def byte(self, bank, addr):
        if addr < 0x8000:
            raise TranslateError('code at $%02X:%04X is outside ROM' % (bank, addr))
        off = ((bank & 0x7F) * 0x8000 + (addr - 0x8000)) % len(self.data)
        return self.data[off]


# ---- decoding ---------------------------------------------------------------

class Insn:
    def __init__(self, addr, op, raw, mn, mode, val, m, x):
        self.addr = addr
        self.op = op
        self.raw = raw
        self.mn = mn
        self.mode = mode
        self.val = val
        self.m = m
        self.x = x
        self.succ = []      # successor keys (fallthrough first for branches)
        self.kind = 'seq'   # seq, branch, goto, call, exit
        self.extra = None
        self.live = 0xC3    # the flags (N V Z C) read later: all until the body's liveness is known
        self.check = None   # calls: the widths the code after it is read at, checked at run time


def decode_one(img, bank, addr, m, x):
    op = img.byte(bank, addr)
    mn, mode = OPS[op]
    n = MODE_LEN[mode]
    if n is None:
        n = (1 if m else 2) if mode == 'immM' else (1 if x else 2)
    raw = [op] + [img.byte(bank, (addr + 1 + i) & 0xFFFF) for i in range(n)]
    val = 0
    for i, b in enumerate(raw[1:]):
        val |= b << (8 * i)
    return Insn(addr, op, raw, mn, mode, val, m, x)


class Body:
    """One routine at one width: its instructions and blocks."""

    def __init__(self, tr, routine, width):
        self.tr = tr
        self.r = routine
        self.width = width
        self.name = '%s_%s' % (routine.label, width)
        self.insns = {}      # key -> Insn
        self.order = []
        self.targets = set()
        m, x = WIDTHS[width]
        self.entry = (routine.addr & 0xFFFF, m, x, ())
        self.decode()
        if routine.exit is not None:
            # The widths its callers read on at must be those it returns with.
            want = exit_widths(routine, m, x)
            for i in self.insns.values():
                if i.mn in ('RTS', 'RTL') and (i.m, i.x) != want:
                    raise TranslateError('%s: returns at $%04X with M%dX%d, not the M%dX%d its exit= says' % (
                        self.name, i.addr, i.m, i.x, want[0], want[1]))

    def key_after(self, ins, php, addr=None, m=None, x=None):
        return ((ins.addr + len(ins.raw) if addr is None else addr) & 0xFFFF,
                ins.m if m is None else m, ins.x if x is None else x, php)

    def decode(self):
        tr = self.tr
        todo = [self.entry]
        while todo:
            key = todo.pop()
            if key in self.insns:
                continue
            addr, m, x, php = key
            if addr in self.r.handover:
                ins = Insn(addr, None, [], 'HANDOVER', 'imp', 0, m, x)
                ins.kind = 'exit'
                ins.extra = 'tail' if addr in self.r.tails else None
                self.insns[key] = ins
                continue
            ins = decode_one(self.r.img, tr.bank, addr, m, x)
            self.insns[key] = ins
            mn, mode = ins.mn, ins.mode
            nxt = self.key_after(ins, php)
            if mn == 'REP':
                nxt = self.key_after(ins, php, m=0 if ins.val & 0x20 else m, x=0 if ins.val & 0x10 else x)
            elif mn == 'SEP':
                nxt = self.key_after(ins, php, m=1 if ins.val & 0x20 else m, x=1 if ins.val & 0x10 else x)
            elif mn == 'PHP':
                if len(php) > 4:
                    raise TranslateError('%s: PHP nesting too deep at $%04X' % (self.name, addr))
                nxt = self.key_after(ins, php + ((m, x),))
            elif mn == 'PLP':
                if not php:
                    raise TranslateError('%s: PLP at $%04X without a PHP of this routine' % (self.name, addr))
                pm, px = php[-1]
                nxt = self.key_after(ins, php[:-1], m=pm, x=px)
            if mn in COND:
                t = self.rel_target(ins)
                ins.kind = 'branch'
                if tr.is_other_entry(self.r, t) and (t & 0xFFFF) not in self.r.handover:
                    ins.extra = ('tail', t)
                    ins.succ = [nxt]
                else:
                    tk = (t & 0xFFFF, m, x, php)
                    ins.succ = [nxt, tk]
                    self.targets.add(tk)
            elif mn in ('BRA', 'BRL', 'JMP', 'JML') and mode in ('rel', 'rell', 'abs', 'long'):
                if mode in ('rel', 'rell'):
                    t = self.rel_target(ins)
                elif mode == 'abs':
                    t = (tr.bank << 16) | ins.val
                else:
                    t = ins.val
                if (t >> 16) != tr.bank or (tr.is_other_entry(self.r, t) and (t & 0xFFFF) not in self.r.handover):
                    ins.kind = 'exit'
                    ins.extra = ('tail', t)
                else:
                    tk = (t & 0xFFFF, m, x, php)
                    ins.kind = 'goto'
                    ins.succ = [tk]
                    self.targets.add(tk)
            elif mn in ('JSR', 'JSL') and mode in ('abs', 'long') and self.inline_callee(ins):
                self.decode_inline_table(ins, php)
            elif mn in ('JSR', 'JSL') and mode in ('abs', 'long'):
                t = (tr.bank << 16) | ins.val if mode == 'abs' else ins.val
                callee = tr.callee(t)
                args = callee.args if callee else 0
                ins.kind = 'call'
                ins.extra = t
                # A callee that returns at other widths: the code after the
                # call is read at those.
                em, ex = exit_widths(callee, m, x)
                ins.succ = [self.key_after(ins, php, addr=ins.addr + len(ins.raw) + args, m=em, x=ex)]
                if callee and callee.exit_check:
                    ins.check = (em, ex)
            elif mn == 'JSR' and mode == 'absindx':
                ins.kind = 'call'
                ins.succ = [nxt]
                # The table word is read at run time and may name code that
                # returns at other widths: the body checks them after the call.
                ins.check = (m, x)
                if ins.val in GUARDED and key != self.entry:
                    self.targets.add(key)  # its own block: the check comes before its cost
            elif mn == 'JMP' and mode == 'absindx' and (tr.bank << 16 | addr) not in JUMPS:
                ins.kind = 'exit'
            elif mn in ('JMP', 'JML') and mode in ('absind', 'absindl', 'absindx') and (tr.bank << 16 | addr) in JUMPS:
                targets, at, tail = JUMPS[tr.bank << 16 | addr]
                ins.kind = 'exit'
                if at is not None and at != (m, x):
                    # Reached at other widths than its targets' code is
                    # written for: the interpreter makes the jump.
                    ins.extra = ('ptr', [], tail)
                else:
                    ins.extra = ('ptr', self.jump_targets(targets, m, x, php), tail)
                    ins.succ = [k for _, k in ins.extra[1] if k is not None]
            elif mn in ('JMP', 'JML') or mn in ('RTS', 'RTL', 'RTI', 'BRK') or mn in HANDOVER_OPS:
                ins.kind = 'exit'
            elif mn in ('MVN', 'MVP'):
                ins.kind = 'call'
                ins.succ = [nxt]
            else:
                ins.succ = [nxt]
            for s in ins.succ:
                todo.append(s)
        if self.r.check:
            at = (self.r.check[1], self.entry[1], self.entry[2], ())
            if at not in self.insns:
                raise TranslateError('%s: check target $%04X not reached at the entry widths' % (self.name, at[0]))
            self.targets.add(at)
        # Block leaders: entry, branch targets, after conditional branches and calls.
        leaders = {self.entry} | self.targets
        for ins_key, ins in self.insns.items():
            if ins.kind in ('branch', 'call'):
                leaders.add(ins.succ[0])
        self.leaders = leaders
        # Blocks: from each leader, straight on until the next leader or an exit.
        self.blocks = []
        for lead in sorted(leaders, key=lambda k: (k != self.entry, k)):
            blk = []
            k = lead
            while True:
                ins = self.insns[k]
                blk.append((k, ins))
                if ins.kind in ('exit', 'goto', 'branch', 'call'):
                    break
                k = ins.succ[0]
                if k in leaders:
                    break
            self.blocks.append((lead, blk))
        self.flag_liveness()

    def jump_targets(self, targets, m, x, php):
        """(target, key) for each target of a jump: the key where the target
        goes on inside the routine, None where it is a tail jump."""
        tr, out = self.tr, []
        for t in targets:
            if (t >> 16) != tr.bank or (tr.is_other_entry(self.r, t) and (t & 0xFFFF) not in self.r.handover):
                out.append((t, None))
            else:
                tk = (t & 0xFFFF, m, x, php)
                self.targets.add(tk)
                out.append((t, tk))
        return out

    def inline_callee(self, ins):
        t = (self.tr.bank << 16) | ins.val if ins.mode == 'abs' else ins.val
        callee = self.tr.callee(t)
        return callee is not None and callee.inline_table

    def decode_inline_table(self, ins, php):
        """A call of a routine that jumps through the table of targets after
        the call (execute_ptr): the routine's code up to its indirect jump is
        read from this unit's image and runs in place, and the jump is a
        fixed choice among the table's targets. The table's words are not
        code."""
        tr = self.tr
        t = (tr.bank << 16) | ins.val if ins.mode == 'abs' else ins.val
        callee = tr.callee(t)
        tab_at = (ins.addr + len(ins.raw)) & 0xFFFF
        tab = tr.tables.get(tab_at)
        if tab is None:
            raise TranslateError('%s: the call at $%04X needs a ;@ table for the targets after it' % (
                self.name, ins.addr))
        if ins.mn != 'JSL' or (t >> 16) >= 0x80 or tr.bank >= 0x80:
            raise TranslateError('%s: inline-table call at $%04X must be a JSL between banks below $80' % (
                self.name, ins.addr))
        # Read at the widths of the call, as the CPU runs it.
        cbank, a, m, x = t >> 16, t & 0xFFFF, ins.m, ins.x
        code = []
        while True:
            ci = decode_one(self.r.img, cbank, a, m, x)
            if ci.mn in ('JMP', 'JML') and ci.mode in ('absind', 'absindl'):
                break
            if ci.mn in COND or ci.mn in ('BRA', 'BRL', 'JMP', 'JML', 'JSR', 'JSL', 'RTS', 'RTL', 'RTI', 'BRK',
                                         'PHP', 'PLP', 'PHK') or ci.mn in HANDOVER_OPS or len(code) > 64:
                raise TranslateError('%s: %s is not straight code up to an indirect jump ($%02X:%04X)' % (
                    self.name, callee.label, cbank, a))
            code.append(ci)
            if ci.mn == 'REP':
                m, x = (0 if ci.val & 0x20 else m), (0 if ci.val & 0x10 else x)
            elif ci.mn == 'SEP':
                m, x = (1 if ci.val & 0x20 else m), (1 if ci.val & 0x10 else x)
            a = (a + len(ci.raw)) & 0xFFFF
        tr.check_peer_code(callee, self.r.img, [(i.addr, len(i.raw)) for i in code + [ci]])
        targets = []
        for i in range(tab[1]):
            p = tab_at + 2 * i
            targets.append((tr.bank << 16) | self.r.img.byte(tr.bank, p) | (self.r.img.byte(tr.bank, p + 1) << 8))
        ins.kind = 'exit'
        ins.extra = ('inline', code, ci, cbank, self.jump_targets(targets, m, x, php), tab_at in TAIL_TABLES,
                     tab[1])
        ins.succ = [k for _, k in ins.extra[4] if k is not None]

    def flag_liveness(self):
        """ins.live: the flags some later instruction may read before another
        one writes them. An instruction writes only those of its flags."""
        live_in = {k: 0 for k in self.insns}
        changed = True
        while changed:
            changed = False
            for k, ins in self.insns.items():
                out = 0
                for s in ins.succ:
                    out |= live_in[s]
                ins.live = out
                li = flag_uses(ins) | (out & ~flag_defs(ins))
                if li != live_in[k]:
                    live_in[k] = li
                    changed = True

    def return_sizes(self):
        """Sizes of the return addresses the body's RTS and RTL pull."""
        return {2 if i.mn == 'RTS' else 3 for i in self.insns.values() if i.mn in ('RTS', 'RTL')}

    def spans(self):
        """The bytes the translation read, as (address, length) runs."""
        cover = set()
        for ins in self.insns.values():
            for i in range(len(ins.raw)):
                cover.add((ins.addr + i) & 0xFFFF)
        out = []
        for a in sorted(cover):
            if out and out[-1][0] + out[-1][1] == a:
                out[-1][1] += 1
            else:
                out.append([a, 1])
        return [tuple(x) for x in out]

    def rel_target(self, ins):
        if ins.mode == 'rel':
            d = ins.val - 256 if ins.val >= 128 else ins.val
        else:
            d = ins.val - 65536 if ins.val >= 32768 else ins.val
        return (self.tr.bank << 16) | ((ins.addr + len(ins.raw) + d) & 0xFFFF)


# ---- emission ---------------------------------------------------------------

PORTS = range(0x2140, 0x2144)
# Registers whose access sees the beam: the H/V counter latch and its
# counters ($2137, $213C/$213D, $213F), NMI/IRQ flags and the blanking
# flags ($4210-$4212), the auto-joypad results ($4218-$421F, valid once the
# read at the start of vblank is done) and WRIO ($4201, whose bit 7 latches
# the counters).
BEAM = {0x2137, 0x213C, 0x213D, 0x213F, 0x4201, 0x4210, 0x4211, 0x4212} | set(range(0x4218, 0x4220))
# Instructions that write N and Z.
NZ_SETTERS = {'LDA', 'LDX', 'LDY', 'ADC', 'SBC', 'AND', 'ORA', 'EOR', 'CMP', 'CPX', 'CPY', 'BIT', 'INC', 'DEC',
              'ASL', 'LSR', 'ROL', 'ROR', 'INX', 'INY', 'DEX', 'DEY', 'TAX', 'TAY', 'TXA', 'TYA', 'TXY', 'TYX',
              'TSX', 'TSC', 'TCD', 'TDC', 'XBA', 'PLA', 'PLX', 'PLY', 'PLB', 'PLD', 'PLP', 'TSB', 'TRB', 'REP',
              'SEP', 'RTI'}


# The flags the liveness follows, as their bits of P.
FN, FV, FZ, FC = 0x80, 0x40, 0x02, 0x01
FALL = FN | FV | FZ | FC
FLAG_NAMES = ((FN, 'kFlagN'), (FV, 'kFlagV'), (FZ, 'kFlagZ'), (FC, 'kFlagC'))
COND_FLAG = {'BPL': FN, 'BMI': FN, 'BVC': FV, 'BVS': FV, 'BCC': FC, 'BCS': FC, 'BNE': FZ, 'BEQ': FZ}
NZ_ONLY = {'LDA', 'LDX', 'LDY', 'AND', 'ORA', 'EOR', 'INC', 'DEC', 'INX', 'INY', 'DEX', 'DEY', 'TAX', 'TAY',
           'TXA', 'TYA', 'TXY', 'TYX', 'TSX', 'TSC', 'TCD', 'TDC', 'XBA', 'PLA', 'PLX', 'PLY', 'PLB', 'PLD'}


def flag_defs(ins):
    """The flags among N, V, Z and C an instruction writes."""
    mn = ins.mn
    if mn in NZ_ONLY:
        return FN | FZ
    if mn in ('ADC', 'SBC', 'PLP', 'RTI'):
        return FALL
    if mn in ('CMP', 'CPX', 'CPY', 'ASL', 'LSR', 'ROL', 'ROR'):
        return FN | FZ | FC
    if mn == 'BIT':
        return FZ if ins.mode == 'immM' else FN | FV | FZ
    if mn in ('TSB', 'TRB'):
        return FZ
    if mn in ('CLC', 'SEC'):
        return FC
    if mn == 'CLV':
        return FV
    if mn in ('REP', 'SEP'):
        return ins.val & FALL
    return 0


def flag_uses(ins):
    """The flags an instruction reads. Whatever runs past the body (a call,
    a tail jump, a return, a hand-over to the interpreter) may read them
    all, and so does PHP."""
    if ins.kind in ('exit', 'call') or ins.mn == 'PHP':
        return FALL
    if ins.kind == 'branch':
        return FALL if ins.extra else COND_FLAG[ins.mn]
    if ins.mn in ('ADC', 'SBC', 'ROL', 'ROR'):
        return FC
    return 0


def flag_set(bits):
    names = [n for b, n in FLAG_NAMES if bits & b]
    return ' | '.join(names) if names else 'kFlagsNone'


def h2(v):
    return '0x%02X' % v


def h4(v):
    return '0x%04X' % v


def h6(v):
    return '0x%06X' % v


class Emitter:
    def __init__(self, tr, body, mutate):
        self.tr = tr
        self.b = body
        self.mutate = mutate
        self.lines = []
        self.mut_done = False
        self.cur_charged = None  # the block being emitted: its charged instructions
        self.handovers = []
        self.block_costs = []   # (block pc, index of the block's whole fixed cost)

    def label(self, key):
        addr, m, x, php = key
        s = 'L%04X_%d%d' % (addr, m, x)
        if php:
            s += '_' + ''.join('%d%d' % p for p in php)
        return s

    # Effective-address expressions.
    def ea(self, ins, write=False):
        md, v = ins.mode, ins.val
        w = ', true' if write else ''
        if md == 'dp':
            return 'dp(cpu, F, %s)' % h2(v)
        if md == 'dpx':
            return 'dp(cpu, F, %s, cpu->x)' % h2(v)
        if md == 'dpy':
            return 'dp(cpu, F, %s, cpu->y)' % h2(v)
        if md == 'dpind':
            return 'dp_ind(cpu, F, %s)' % h2(v)
        if md == 'dpindx':
            return 'dp_ind_x(cpu, F, %s)' % h2(v)
        if md == 'dpindy':
            return 'dp_ind_y(cpu, F, %s%s)' % (h2(v), w)
        if md == 'dplong':
            return 'dp_long(cpu, F, %s)' % h2(v)
        if md == 'dplongy':
            return 'dp_long_y(cpu, F, %s)' % h2(v)
        if md == 'abs':
            return 'abs(cpu, %s)' % h4(v)
        if md == 'absx':
            return 'absi(cpu, F, %s, cpu->x%s)' % (h4(v), w)
        if md == 'absy':
            return 'absi(cpu, F, %s, cpu->y%s)' % (h4(v), w)
        if md == 'long':
            return 'lng(%s, %s)' % (h2(v >> 16), h4(v & 0xFFFF))
        if md == 'longx':
            return 'lngx(cpu, %s, %s)' % (h2(v >> 16), h4(v & 0xFFFF))
        if md == 'sr':
            return 'sr(cpu, %s)' % h2(v)
        if md == 'srindy':
            return 'sr_ind_y(cpu, %s)' % h2(v)
        raise TranslateError('no address for mode ' + md)

    # Modes whose address the translation cannot know.
    DYNAMIC = ('dp', 'dpx', 'dpy', 'dpind', 'dpindx', 'dpindy', 'dplong', 'dplongy', 'absx', 'absy', 'longx',
               'sr', 'srindy')

    def late_rest(self, ins):
        """For a read whose address the translation cannot know, in a block
        charged ahead: the charge from its instruction's start up to the next
        timed access or the block's end, which the kit takes back around the
        read should it land on a timed register; None for the rest."""
        charged = self.cur_charged
        if ins.mode not in self.DYNAMIC or charged is None or ins not in charged or self.is_timed(ins):
            return None
        if ins.mode == 'longx' and (ins.val >> 16) & 0x40 and (ins.val >> 16) != 0x7F:
            return None  # a bank of memory (the index carries to the next one at most)
        i = charged.index(ins)
        j = i + 1
        while j < len(charged) and not self.is_timed(charged[j]):
            j += 1
        if not self.cost_groups(charged[i:j]):
            return None
        return 'kM[%d]' % self.tr.add_cost(self.plain_cost(charged[i:j]))

    def operand(self, ins, wide):
        if ins.mode in ('immM', 'immX'):
            return h4(ins.val) if wide else h2(ins.val)
        rest = self.late_rest(ins)
        if rest:
            ea = self.ea(ins)
            if ins.mode == 'longx':
                ea = 'lngx(cpu, %s, %s)' % (h2(ins.val >> 16), h4(ins.val & 0xFFFF))
            return '%s(cpu, late(%s, %s))' % ('rd16' if wide else 'rd8', ea, rest)
        if ins.mode == 'longx':
            # (the kit's long,X forms keep the bank a constant where the
            # index does not carry)
            return '%s(cpu, %s, %s)' % ('rd16_lx' if wide else 'rd8_lx', h2(ins.val >> 16), h4(ins.val & 0xFFFF))
        return ('rd16(cpu, %s)' if wide else 'rd8(cpu, %s)') % self.ea(ins)

    @staticmethod
    def reg_of(ins):
        """The register an absolute or long access names (its index aside),
        None for other modes or a bank without registers."""
        if ins.mode in ('abs', 'absx', 'absy'):
            return ins.val
        if ins.mode in ('long', 'longx') and ((ins.val >> 16) & 0x40) == 0:
            return ins.val & 0xFFFF
        return None

    def is_port(self, ins):
        return self.reg_of(ins) in PORTS

    def is_beam(self, ins):
        return self.reg_of(ins) in BEAM

    def is_timed(self, ins):
        """An access made at its own instruction's clock (an APU port or a
        register that sees the beam)."""
        return self.is_port(ins) or self.is_beam(ins)

    def mut(self, kind):
        if self.mutate == kind and not self.mut_done:
            self.mut_done = True
            return True
        return False

    def fl(self, ins):
        """The template argument that limits an operation to the flags read
        after it: empty when all of its flags are. A body planted with a
        dropped flag update keeps every other update, so that the fault
        leaves the flags of the instruction before it, whatever the
        liveness would have dropped."""
        if self.mutate == 'flag':
            return ''
        d = flag_defs(ins)
        keep = d & ins.live
        return '' if keep == d else '<%s>' % flag_set(keep)

    def insn(self, ins):
        """C++ statements of one instruction that does not end its block."""
        mn, m, x = ins.mn, ins.m, ins.x
        A8 = 'uint8_t(cpu->a)'
        fl = self.fl(ins)
        if mn in ('LDA', 'LDX', 'LDY'):
            wide = not (m if mn == 'LDA' else x)
            reg = mn[2].lower()
            if mn == 'LDA' and not wide and self.mut('width'):
                return ['lda16(cpu, %s);' % self.operand(ins, True)] if ins.mode != 'immM' else \
                    ['lda16(cpu, %s);' % h4(ins.val)]
            if ins is self.flag_target:
                self.mut_done = True
                # The load without its N and Z update.
                val = self.operand(ins, wide)
                if reg == 'a' and not wide:
                    return ['set_a8(cpu, %s);' % val]
                return ['cpu->%s = %s;' % (reg, val)]
            return ['ld%s%s%s(cpu, %s);' % (reg, '16' if wide else '8', fl, self.operand(ins, wide))]
        if mn in ('STA', 'STX', 'STY', 'STZ'):
            wide = not (x if mn in ('STX', 'STY') else m)
            src = {'STA': 'cpu->a', 'STX': 'cpu->x', 'STY': 'cpu->y', 'STZ': '0'}[mn]
            if ins.mode == 'longx':
                where = '%s, %s' % (h2(ins.val >> 16), h4(ins.val & 0xFFFF))
                if wide:
                    return ['wr16_lx(cpu, %s, %s);' % (where, src)]
                return ['wr8_lx(cpu, %s, %s);' % (where, src if src == '0' else 'uint8_t(%s)' % src)]
            if wide:
                return ['wr16(cpu, %s, %s);' % (self.ea(ins, True), src)]
            return ['wr8(cpu, %s, %s);' % (self.ea(ins, True), src if src == '0' else 'uint8_t(%s)' % src)]
        if mn in ('ORA', 'AND', 'EOR', 'ADC', 'SBC'):
            f = mn.lower()
            if m:
                return ['set_a8(cpu, %s8%s(cpu, %s, %s));' % (f, fl, A8, self.operand(ins, False))]
            return ['cpu->a = %s16%s(cpu, cpu->a, %s);' % (f, fl, self.operand(ins, True))]
        if mn in ('CMP', 'CPX', 'CPY'):
            wide = not (m if mn == 'CMP' else x)
            reg = {'CMP': 'a', 'CPX': 'x', 'CPY': 'y'}[mn]
            if wide:
                return ['cmp16%s(cpu, cpu->%s, %s);' % (fl, reg, self.operand(ins, True))]
            return ['cmp8%s(cpu, uint8_t(cpu->%s), %s);' % (fl, reg, self.operand(ins, False))]
        if mn == 'BIT':
            if ins.mode == 'immM':
                if fl:
                    return []
                if m:
                    return ['put_z(cpu, (%s & %s) == 0);' % (A8, h2(ins.val))]
                return ['put_z(cpu, (cpu->a & %s) == 0);' % h4(ins.val)]
            if m:
                return ['bit8%s(cpu, %s, %s);' % (fl, A8, self.operand(ins, False))]
            return ['bit16%s(cpu, cpu->a, %s);' % (fl, self.operand(ins, True))]
        if mn in ('ASL', 'LSR', 'ROL', 'ROR', 'INC', 'DEC'):
            f = mn.lower()
            if ins.mode == 'acc':
                if m:
                    return ['set_a8(cpu, %s8%s(cpu, %s));' % (f, fl, A8)]
                return ['cpu->a = %s16%s(cpu, cpu->a);' % (f, fl)]
            if m:
                return ['{', '  const Ea e = %s;' % self.ea(ins, True),
                        '  wr8(cpu, e, %s8%s(cpu, rd8(cpu, e)));' % (f, fl), '}']
            return ['{', '  const Ea e = %s;' % self.ea(ins, True),
                    '  wr16(cpu, e, %s16%s(cpu, rd16(cpu, e)));' % (f, fl), '}']
        if mn in ('TSB', 'TRB'):
            f = 'tsb' if mn == 'TSB' else 'trb'
            return ['{', '  const Ea e = %s;' % self.ea(ins, True),
                    '  %s%s%s(cpu, e);' % (f, '8' if m else '16', fl), '}']
        if mn in ('INX', 'INY', 'DEX', 'DEY'):
            reg = mn[2].lower()
            d = '+ 1' if mn[0] == 'I' else '- 1'
            if x:
                return ['ld%s8%s(cpu, uint8_t(cpu->%s %s));' % (reg, fl, reg, d)]
            return ['ld%s16%s(cpu, uint16_t(cpu->%s %s));' % (reg, fl, reg, d)]
        if mn in ('TAX', 'TAY', 'TXY', 'TYX', 'TSX'):
            dst = mn[2].lower()
            src = {'TAX': 'a', 'TAY': 'a', 'TXY': 'x', 'TYX': 'y', 'TSX': 's'}[mn]
            if x:
                return ['ld%s8%s(cpu, uint8_t(cpu->%s));' % (dst, fl, src)]
            return ['ld%s16%s(cpu, cpu->%s);' % (dst, fl, src)]
        if mn in ('TXA', 'TYA'):
            src = mn[1].lower()
            if m:
                return ['lda8%s(cpu, uint8_t(cpu->%s));' % (fl, src)]
            return ['lda16%s(cpu, cpu->%s);' % (fl, src)]
        if mn == 'TXS':
            return ['cpu->s = cpu->x;']
        if mn == 'TCS':
            return ['cpu->s = cpu->a;']
        if mn == 'TSC':
            return ['lda16%s(cpu, cpu->s);' % fl]
        if mn == 'TCD':
            return ['cpu->dp = cpu->a;', 'nz16%s(cpu, cpu->dp);' % fl]
        if mn == 'TDC':
            return ['lda16%s(cpu, cpu->dp);' % fl]
        if mn == 'XBA':
            return ['xba%s(cpu);' % fl]
        if mn == 'PHA':
            return ['push8(cpu, %s);' % A8] if m else ['push16(cpu, cpu->a);']
        if mn in ('PHX', 'PHY'):
            r = mn[2].lower()
            return ['push8(cpu, uint8_t(cpu->%s));' % r] if x else ['push16(cpu, cpu->%s);' % r]
        if mn == 'PLA':
            return ['lda8%s(cpu, pull8(cpu, 0x68));' % fl] if m else ['lda16%s(cpu, pull16(cpu, 0x68));' % fl]
        if mn in ('PLX', 'PLY'):
            r, op = mn[2].lower(), '0xFA' if mn == 'PLX' else '0x7A'
            return ['ld%s8%s(cpu, pull8(cpu, %s));' % (r, fl, op)] if x else ['ld%s16%s(cpu, pull16(cpu, %s));' % (r, fl, op)]
        if mn == 'PHB':
            return ['push8(cpu, cpu->db);']
        if mn == 'PLB':
            return ['cpu->db = pull8(cpu, 0xAB);', 'nz8%s(cpu, cpu->db);' % fl]
        if mn == 'PHK':
            return ['push8(cpu, kBank);']
        if mn == 'PHD':
            return ['push16(cpu, cpu->dp);']
        if mn == 'PLD':
            return ['cpu->dp = pull16(cpu, 0x2B);', 'nz16%s(cpu, cpu->dp);' % fl]
        if mn == 'PHP':
            return ['php(cpu);']
        if mn == 'PLP':
            return ['plp(cpu);']
        if mn == 'PEA':
            return ['push16(cpu, %s);' % h4(ins.val)]
        if mn == 'PEI':
            return ['push16(cpu, rd16(cpu, dp(cpu, F, %s)));' % h2(ins.val)]
        if mn == 'PER':
            return ['push16(cpu, %s);' % h4((ins.addr + 3 + ins.val) & 0xFFFF)]
        if mn == 'REP':
            return ['rep(cpu, %s);' % h2(ins.val)]
        if mn == 'SEP':
            return ['sep(cpu, %s);' % h2(ins.val)]
        if mn in ('CLC', 'SEC'):
            return [] if fl else ['%s(cpu);' % mn.lower()]
        if mn in ('CLI', 'SEI'):
            return ['set_i(cpu, %d);' % (mn == 'SEI')]
        if mn in ('CLD', 'SED'):
            return ['set_d(cpu, %d);' % (mn == 'SED')]
        if mn == 'CLV':
            return [] if fl else ['clv(cpu);']
        if mn == 'NOP':
            return []
        raise TranslateError('%s: no translation of %s at $%04X' % (self.b.name, mn, ins.addr))

    # Block costs.
    @staticmethod
    def cost_groups(insns):
        groups = []
        for ins in insns:
            if ins.op is None:
                continue
            if groups and groups[-1][0] == (ins.m, ins.x) and not groups[-1][2]:
                groups[-1][1].append(ins)
            else:
                groups.append([(ins.m, ins.x), [ins], False])
            if ins.mn in ('PLP', 'RTI'):
                groups[-1][2] = True
        return groups

    def plain_cost(self, insns):
        parts = []
        for (m, x), lst, _ in self.cost_groups(insns):
            parts.append('kit::clocks_of(%d, %d, {%s})' % (
                m, x, ', '.join('{%s}' % ', '.join(h2(b) for b in i.raw) for i in lst)))
        return ' + '.join(parts) if parts else 'kit::Cost{}'

    def cost_expr(self, insns):
        if self.b.name == self.tr.mutate_body and self.mutate == 'cost' and not self.mut_done and insns:
            self.mut_done = True
            extra = ' + 1'
        else:
            extra = ''
        if not self.cost_groups(insns):
            return '0' + extra
        idx = self.tr.add_cost(self.plain_cost(insns) + extra)
        return 'kM[%d]' % idx

    def live_load(self):
        """The last register load whose N and Z something reads: a branch on
        N or Z, or the routine's exit, with no other N/Z update between."""
        found = None
        for _, blk in self.b.blocks:
            insns = [ins for _, ins in blk]
            for i, ins in enumerate(insns):
                if ins.mn not in ('LDA', 'LDX', 'LDY'):
                    continue
                rest = insns[i + 1:]
                if any(j.mn in NZ_SETTERS for j in rest):
                    continue
                last = insns[-1]
                if (last.mn in ('BPL', 'BMI', 'BNE', 'BEQ') and not last.extra) or last.kind == 'exit':
                    found = ins
        return found

    def body(self):
        b, r = self.b, self.b.r
        self.flag_target = self.live_load() if self.mutate == 'flag' else None
        out = self.lines
        start = len(out)
        out.append('int %s(CpuState* cpu) {' % b.name)
        if r.lle_yield:
            out.append('  Frame F;')
            out.append('  prologue_push(cpu, F, "%s", kBank);' % b.name)
            out.append('  // Under the scanline scheduler the interpreter runs the routine.')
            out.append('  if (interp_bridge_in_lle_scheduler()) {')
            out.append('    pop();')
            out.append('    return interp_bridge_lle_yield_unwind(cpu, %s);' % h6(r.addr))
            out.append('  }')
            out.append('  prologue_rest(cpu, F);')
        else:
            out.append('  KIT_ENTER("%s", kBank);' % b.name)
        if r.check:
            out.append('  // Input the routine cannot handle: %s mends it, or has the body go on' % r.check[0])
            out.append('  // at $%04X.' % r.check[1])
            out.append('  if (%s(cpu)) goto %s;' % (r.check[0], self.label((r.check[1], b.entry[1], b.entry[2], ()))))
        if r.args:
            out.append('  // The routine returns past the %d inline bytes that follow its call.' % r.args)
            out.append('  skip_inline(F, %d);' % r.args)
        entry_is_target = b.entry in b.targets
        for bi, (lead, blk) in enumerate(b.blocks):
            first = bi == 0
            lab = self.label(lead)
            insns = [ins for _, ins in blk]
            # The exit or branch instruction that ends the block.
            last = insns[-1]
            body_insns = insns
            if last.kind == 'exit' and (last.mn == 'HANDOVER' or last.mn in HANDOVER_OPS or
                                        (last.mn in ('JMP', 'JML') and last.mode in ('absind', 'absindl')) or
                                        (last.mode == 'absindx' and isinstance(last.extra, tuple) and
                                         last.extra[0] == 'ptr') or
                                        (last.mn == 'JMP' and last.mode == 'absindx' and
                                         self.tr.tables.get(last.val)) or
                                        (isinstance(last.extra, tuple) and last.extra[0] == 'inline')):
                charged = insns[:-1]  # the interpreter charges the instruction it runs
            else:
                charged = insns
            ports = [i for i in charged if self.is_timed(i)]
            self.cur_charged = charged
            self.block_costs.append((lead[0], self.tr.add_cost(self.plain_cost(charged))))
            if first:
                if entry_is_target:
                    # (A timed access: the charge up to the first of them.)
                    cost = self.cost_expr(charged[:charged.index(ports[0])] if ports else charged)
                    out.append('  charge(cpu, F, %s);' % cost)
                    out.append('  goto %s_in;' % lab)
                    out.append('%s:' % lab)
                    out.append('  %s(cpu, F, %s);' % (self.timed_block(ports[0]) if ports else 'block', cost))
                    out.append('%s_in:' % lab)
                    head = None
                else:
                    head = 'charge'
            else:
                out.append('%s:' % lab)
                head = 'block'
                g = insns[0]
                if g.mn == 'JSR' and g.mode == 'absindx' and g.val in GUARDED:
                    gsite = (self.tr.bank << 16) | g.addr
                    self.handovers.append((gsite, HANDOVER_CHECKED))
                    out.append('  // An index the table does not hold: the interpreter makes the call.')
                    out.append('  if ((cpu->x & 1) || cpu->x >= %d) return hand_over(cpu, F, %s);' % (
                        2 * self.tr.tables[g.val][1], h6(gsite)))
            if not ports:
                if head == 'charge':
                    out.append('  charge(cpu, F, %s);' % self.cost_expr(charged))
                elif head == 'block':
                    out.append('  block(cpu, F, %s);' % self.cost_expr(charged))
                self.straight(insns[:-1], [])
            else:
                # Accesses to the audio ports and to the registers that see
                # the beam happen at their own instruction's clock: the block
                # charges up to the first of them, each one is preceded by the
                # refresh owed and followed by the charge of the instructions
                # up to the next one.
                p0 = charged.index(ports[0])
                if head == 'charge':
                    out.append('  charge(cpu, F, %s);' % self.cost_expr(charged[:p0]))
                elif head == 'block':
                    out.append('  %s(cpu, F, %s);' % (self.timed_block(ports[0]), self.cost_expr(charged[:p0])))
                self.straight(insns[:-1], ports, charged)
            self.end(last, ports, charged)
        out.append('}')
        out.append('')
        self.mark_leaf(out, start)
        if self.tr.mutate_body == b.name and not self.mut_done:
            raise TranslateError('mutation %s found nothing to change in %s' % (self.mutate, b.name))
        return out

    LEAF_RETURN = re.compile(r'^  return (rts|rtl)\(cpu, F, 0x[0-9A-F]{6}\);$')

    def mark_leaf(self, out, start):
        """A body that makes no call, tail jump, hand-over or yield and leaves
        only by RTS or RTL runs without its level on the call stack (the kit's
        leaf bodies): its prologue and returns are made the leaf's."""
        r = self.b.r
        lines = out[start:]
        if r.lle_yield or r.check or r.args or any('KIT_CALL' in ln for ln in lines):
            return
        enter = [i for i, ln in enumerate(lines) if ln.startswith('  KIT_ENTER(')]
        returns = [i for i, ln in enumerate(lines) if 'return' in ln]
        if len(enter) != 1 or not returns or not all(self.LEAF_RETURN.match(lines[i]) for i in returns):
            return
        out[start + enter[0]] = lines[enter[0]].replace('KIT_ENTER(', 'KIT_ENTER_LEAF(', 1)
        for i in returns:
            out[start + i] = re.sub(r'return (rts|rtl)\(', r'return \1_leaf(', lines[i], count=1)

    def timed_block(self, ins):
        """The head of a block whose first timed access is `ins`."""
        return 'port_block' if self.is_port(ins) else 'beam_block'

    def port_charge(self, ins, charged):
        i = charged.index(ins)
        j = i + 1
        while j < len(charged) and not self.is_timed(charged[j]):
            j += 1
        return self.cost_expr(charged[i:j])

    def emit_insn(self, ins, ports, charged, indent='  '):
        code = self.insn(ins)
        if ins in ports:
            self.lines.append(indent + ('port_sync();' if self.is_port(ins) else 'beam_sync();'))
            self.lines.extend(indent + c for c in code)
            self.lines.append(indent + 'charge(cpu, F, %s);' % self.port_charge(ins, charged))
        else:
            self.lines.extend(indent + c for c in code)

    def straight(self, insns, ports, charged=None):
        for ins in insns:
            self.emit_insn(ins, ports, charged)

    def goto(self, key, indent='  '):
        self.lines.append(indent + 'goto %s;' % self.label(key))

    def width_check(self, ins):
        """After a call whose callee may leave other widths than those the
        code after it was read at (`ins.check`): the body goes on only at
        those, else the interpreter runs on from there as a tail hand-over,
        at the widths the callee left, as the console would."""
        if not ins.check:
            return
        if ins.succ[0][0] in self.b.r.handover or ins.succ[0][0] in self.b.r.tails:
            return  # the interpreter runs on from there in any case
        resume = (self.tr.bank << 16) | ins.succ[0][0]
        self.handovers.append((resume, HANDOVER_TAIL | HANDOVER_CHECKED | HANDOVER_WIDTHS |
                               ins.check[0] << 27 | ins.check[1] << 28))
        self.lines.append('  // The callee may return at other widths: then the interpreter runs on from $%04X.' %
                          ins.succ[0][0])
        self.lines.append('  if (!widths_are(cpu, %d, %d)) return hand_over_tail(cpu, F, %s);' % (
            ins.check[0], ins.check[1], h6(resume)))

    def bodies_of(self, target, ins, kind):
        """The bodies the call or jump `ins` into `target` goes to (noted in
        the bank's record of sites): the callee's, of this bank or another,
        wherever it has bodies, unless the site is one the interpreter makes
        (`;@ interp`); kNone has the interpreter run it."""
        rt = self.tr.direct_callee(self.tr.bank << 16 | ins.addr, target)
        self.tr.note_site(self.tr.bank << 16 | ins.addr, kind, target, ins.m, ins.x, rt is not None)
        if rt is None:
            return 'kNone'
        if target not in self.tr.routines:
            self.tr.far_used.add(target)
        return 'kB_' + rt.label

    def far_tail(self, target, ins):
        """PB for a tail jump straight into another bank's body."""
        self.far_tail_in(target, ins, '  ')

    def far_tail_in(self, target, ins, indent):
        if target not in self.tr.routines and self.tr.direct_callee(self.tr.bank << 16 | ins.addr, target):
            self.lines.append(indent + 'cpu->pb = %s;' % h2(target >> 16))

    def end(self, ins, ports, charged):
        b, out = self.b, self.lines
        mn = ins.mn
        site = (self.tr.bank << 16) | ins.addr
        if ins.kind == 'seq':
            # Block ends because the next instruction starts another block.
            self.emit_insn(ins, ports, charged)
            self.goto(ins.succ[0])
            return
        if ins.kind == 'branch':
            cond = COND[mn]
            if ins.extra:
                t = ins.extra[1]
                out.append('  if (%s) {' % cond)
                out.append('    taken(cpu, F);')
                out.append('    watchdog();')
                out.append('    return tail(cpu, F, %s, %s, %s);' % (h6(site), h6(t), self.bodies_of(t, ins, 'tail')))
                out.append('  }')
            else:
                out.append('  if (%s) {' % cond)
                out.append('    taken(cpu, F);')
                self.goto(ins.succ[1], '    ')
                out.append('  }')
            self.goto(ins.succ[0])
            return
        if ins.kind == 'goto':
            self.goto(ins.succ[0])
            return
        if ins.kind == 'call':
            if mn in ('MVN', 'MVP'):
                dst, src = ins.raw[1], ins.raw[2]
                out.append('  {')
                out.append('    const int r = block_move(cpu, F, %s, %s, %s, %s);' % (
                    h6(site), h2(dst), h2(src), '+1' if mn == 'MVN' else '-1'))
                out.append('    if (r >= 0) return r;')
                out.append('  }')
            elif ins.mode == 'absindx':
                tab = self.tr.tables.get(ins.val)
                if tab:
                    out.append('  KIT_CALL(jsr_table(cpu, F, %s, %s, kT_%s, %d, %s));' % (
                        h6(site), h4(ins.val), tab[0], tab[1], '-1' if tab[2] is None else 'kit::kBeyondFromRom' if tab[2] == 'rom' else h4(tab[2])))
                else:
                    out.append('  KIT_CALL(jsr_indexed(cpu, F, %s, %s));' % (h6(site), h4(ins.val)))
                self.width_check(ins)
            else:
                t = ins.extra
                fn = 'jsr' if mn == 'JSR' else 'jsl'
                bodies = self.bodies_of(t, ins, fn)
                out.append('  KIT_CALL(%s(cpu, F, %s, %s, %s));' % (fn, h6(site), h6(t), bodies))
                if bodies == 'kNone' and not ins.check:
                    # The interpreter runs the callee: the image's code, which
                    # may leave other widths than the code after the call was
                    # read at.
                    ins.check = (ins.succ[0][1], ins.succ[0][2])
                self.width_check(ins)
            self.goto(ins.succ[0])
            return
        # Exits.
        if isinstance(ins.extra, tuple) and ins.extra[0] == 'tail':
            t = ins.extra[1]
            blk_site = self.block_site(ins)
            self.far_tail(t, ins)
            out.append('  return tail(cpu, F, %s, %s, %s);' % (h6(blk_site), h6(t), self.bodies_of(t, ins, 'tail')))
            return
        if mn == 'RTS':
            out.append('  return rts(cpu, F, %s);' % h6(site))
        elif mn == 'RTL':
            out.append('  return rtl(cpu, F, %s);' % h6(site))
        elif mn == 'RTI':
            out.append('  return rti(cpu);')
        elif mn == 'BRK':
            out.append('  return brk_exit();')
        elif mn == 'JMP' and ins.mode == 'absindx' and not (isinstance(ins.extra, tuple) and ins.extra[0] == 'ptr'):
            # An index the table does not list, or a table the translation
            # does not know: the interpreter makes the jump.
            tab = self.tr.tables.get(ins.val)
            tail = ins.val in TAIL_TABLES
            if tab:
                self.handovers.append((site, (HANDOVER_TAIL if tail else 0) | HANDOVER_CHECKED))
                # The jump's own cost where the body makes it; beyond the
                # table the interpreter runs (and charges) the jump.
                out.append('  if (cpu->x < %d) charge(cpu, F, %s);' % (2 * tab[1], self.cost_expr([ins])))
                out.append('  return jmp_table(cpu, F, %s, %s, kT_%s, %d, %s);' % (
                    h6(site), h4(ins.val), tab[0], tab[1], 'true' if tail else 'false'))
            else:
                self.handovers.append((site, 0))
                out.append('  return unresolved_jump(cpu, F, %s, false);' % h6(site))
        elif isinstance(ins.extra, tuple) and ins.extra[0] == 'ptr':
            self.pointer_choice(ins, site, ins.val, 3 if mn == 'JML' else -2 if ins.mode == 'absindx' else 2,
                                ins.extra[1], ins.extra[2], site)
        elif isinstance(ins.extra, tuple) and ins.extra[0] == 'inline':
            _, code, jump, cbank, targets, tail, count = ins.extra
            out.append('  // %s at $%04X jumps to the target that A\'s low byte picks from the %d words' % (
                mn, ins.addr, count))
            out.append('  // after the call; its code up to that jump runs here. Another index: the')
            out.append('  // interpreter makes the call.')
            kind = HANDOVER_TAIL if tail else 0
            self.handovers.append((site, kind | HANDOVER_CHECKED))
            out.append('  if (uint8_t(cpu->a) >= %d) return unresolved_jump(cpu, F, %s, %s);' % (
                count, h6(site), 'true' if tail else 'false'))
            out.append('  charge(cpu, F, %s);' % self.cost_expr([ins] + code))
            out.append('  push_call(cpu, F, %s);' % h6(site))
            for ci in code:
                out.extend('  ' + c for c in self.insn(ci))
            self.pointer_choice(jump, site, jump.val, 3 if jump.mn == 'JML' else 2, targets, tail,
                                (cbank << 16) | jump.addr)
        else:
            # Indirect jumps, annotated hand-overs and what the translation
            # leaves to the interpreter.
            tail = ins.mn == 'HANDOVER' and ins.extra == 'tail'
            self.handovers.append((site, HANDOVER_TAIL if tail else 0))
            if ins.mn == 'HANDOVER':
                # The interpreter goes on at the site: a routine with a body
                # there at these widths needs the reason it is not entered.
                self.tr.note_site(site, 'handover_tail' if tail else 'handover', site, ins.m, ins.x, False)
            out.append('  return %s(cpu, F, %s);' % ('hand_over_tail' if tail else 'hand_over', h6(site)))

    def block_site(self, ins):
        """The address at which the block that ends with `ins` begins."""
        blk_site = None
        for lead, blk in self.b.blocks:
            if any(i is ins for _, i in blk):
                blk_site = (self.tr.bank << 16) | lead[0]
        return blk_site

    def pointer_choice(self, jump, jump_site, op, n, targets, tail, site):
        """An indirect jump with known targets: the pointer is read as the
        jump reads it and one of the targets taken (a tail jump into another
        routine names `jump_site`, the jump or the call that makes it); a
        pointer that holds none of them has the interpreter make the jump at
        `site`."""
        out = self.lines
        kind = HANDOVER_TAIL if tail else 0
        self.handovers.append((site, kind | (HANDOVER_CHECKED if targets else 0)))
        if targets:
            out.append('  {')
            if n == -2:
                # JMP (abs,X): the word at PB:abs + X.
                out.append('    const uint32_t t = jump_pointer_x(cpu, F, %s);' % h4(op))
            else:
                out.append('    const uint32_t t = jump_pointer(cpu, F, %s, %d);' % (h4(op), n))
            cost = self.cost_expr([jump])
            for t, key in targets:
                out.append('    if (t == %s) {' % h6(t))
                out.append('      charge(cpu, F, %s);' % cost)
                if key is None:
                    self.far_tail_in(t, jump, '      ')
                    out.append('      return tail(cpu, F, %s, %s, %s);' % (h6(jump_site), h6(t),
                                                                             self.bodies_of(t, jump, 'tail')))
                else:
                    self.goto(key, '      ')
                out.append('    }')
            out.append('  }')
            out.append('  return unresolved_jump(cpu, F, %s, %s);' % (h6(site), 'true' if tail else 'false'))
        else:
            out.append('  return %s(cpu, F, %s);' % ('hand_over_tail' if tail else 'hand_over', h6(site)))


def pack_cost(expr):
    """The bytes kit::charges_of reads for a block cost written as a sum of
    kit::clocks_of(M, X, {{insn bytes}, ...}) terms (or kit::Cost{}) and
    extra cycles; None for any other form."""
    extra = 0
    while True:
        m = re.fullmatch(r'(.*) \+ (\d+)', expr)
        if not m:
            break
        expr, extra = m.group(1), extra + int(m.group(2))
    if extra > 255:
        return None
    out = []
    if expr != 'kit::Cost{}':
        terms = expr.split(' + ')
        for t in terms:
            m = re.fullmatch(r'kit::clocks_of\(([01]), ([01]), \{(.*)\}\)', t)
            if not m:
                return None
            insns = re.findall(r'\{([^{}]*)\}', m.group(3))
            if '{%s}' % '}, {'.join(insns) != m.group(3) or len(insns) > 255:
                return None
            out += [int(m.group(1)), int(m.group(2)), len(insns)]
            for i in insns:
                b = [int(v, 16) for v in i.split(', ')]
                out += [len(b)] + b
        out = [len(terms), extra] + out
    else:
        out = [0, extra]
    return out


def write_if_changed(path, text):
    """Writes `text` to `path` unless the file holds it already (so that the
    build recompiles only the units whose text changed)."""
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w') as f:
        f.write(text)


def part_path(out_cpp, u):
    """The file of body unit `u` (from 0) of the bank whose data unit is `out_cpp`."""
    return '%s_p%d.cpp' % (out_cpp[:-len('.cpp')] if out_cpp.endswith('.cpp') else out_cpp, u + 1)


class Translator:
    def __init__(self, args):
        self.bank = int(args.bank, 16)
        self.routines, self.tables = {}, {}
        for unit in args.unit:
            if len(unit) < 3:
                raise TranslateError('--unit needs IMAGE LABELS SOURCE...')
            read_annotations(unit[2:], read_labels(unit[1]), self.bank, Image(unit[0]), self.routines,
                             self.tables)
        # The other banks' routines: their inline-argument counts and exit
        # widths, and their bodies, which are called directly.
        self.peers = {}
        for peer in args.peer or []:
            if len(peer) < 3:
                raise TranslateError('--peer needs BANK LABELS SOURCE...')
            pbank = int(peer[0], 16)
            if pbank == self.bank:
                continue
            found = {}
            read_annotations(peer[2:], read_labels(peer[1]), pbank, None, found, {})
            # The unit's own image, beside its label file, where there is one
            # (for the code of an inline-table routine that runs in a body).
            pimg = peer[1][:-4] + '.sfc' if peer[1].endswith('.lbl') else None
            pimg = Image(pimg) if pimg and os.path.exists(pimg) else None
            for addr, r in found.items():
                r.peer_img = pimg
                self.peers.setdefault(addr, r)
        self.register = not args.no_register
        self.parts = max(1, args.parts)
        self.far_used = set()
        self.mutate_body, self.mutate_kind = None, None
        if args.mutate:
            self.mutate_body, self.mutate_kind = args.mutate.split(':')
        self.costs = []
        self.sites = set()

    def callee(self, target):
        """The routine called at `target`: this bank's, else another bank's."""
        return self.routines.get(target) or self.peers.get(target)

    def direct_callee(self, site, target):
        """The routine whose bodies a call or jump at `site` into `target`
        goes to directly: this bank's or another's routine there with
        bodies, None where it has none or the site is annotated to be made
        by the interpreter."""
        r = self.callee(target)
        if r is None or not r.widths or site in INTERP_SITES:
            return None
        return r

    def note_site(self, site, kind, target, m, x, direct):
        """One line of the bank's record of call sites (see write_sites)."""
        self.sites.add((site, kind, target, m, x, direct))

    def check_peer_code(self, routine, img, runs):
        """Code of another bank's routine that a body runs in place: the
        calling unit's image must hold it as the routine's own unit has it."""
        own = getattr(routine, 'peer_img', None) or routine.img
        if own is None or own is img:
            return
        bank = routine.addr >> 16
        for a, n in runs:
            for i in range(n):
                if img.byte(bank, (a + i) & 0xFFFF) != own.byte(bank, (a + i) & 0xFFFF):
                    raise TranslateError('the image holds a stand-in for %s at $%02X:%04X, not its code' % (
                        routine.label, bank, (a + i) & 0xFFFF))

    def is_other_entry(self, routine, target):
        return target != routine.addr and target in self.routines

    def add_cost(self, expr):
        self.costs.append(expr)
        return len(self.costs) - 1

    def run(self, out_cpp, out_h, stem):
        bodies = []
        for addr in sorted(self.routines):
            r = self.routines[addr]
            for w in sorted(r.widths):
                bodies.append(Body(self, r, w))
        names = {b.name for b in bodies}
        # Every bank is translated with the same --mutate: a body of another
        # bank leaves this one as it is (the mutation check reports a fault
        # planted nowhere as a survivor).
        texts = []
        infos = []
        for b in bodies:
            em = Emitter(self, b, self.mutate_kind if b.name == self.mutate_body else None)
            texts.append('\n'.join(em.body()))
            infos.append((b, em.handovers, em.block_costs))
        bank = self.bank
        guard = stem.upper()
        hdr = ['// Generated by tools/translate816.py from the bank\'s sources in game/: do not edit.',
               '// Bodies (label + width suffix) and entry stubs (bare label) of ROM bank %02X.' % bank,
               '#pragma once', '#include <cstddef>', '', '#include "runtime/bus/cpu_state.h"',
               '#include "runtime/bodies/dispatch.h"', '#include "game/translation_info.h"', '']
        for b in bodies:
            hdr.append('int %s(CpuState* cpu);' % b.name)
        hdr.append('')
        for addr in sorted(self.routines):
            r = self.routines[addr]
            if r.widths:
                hdr.append('int %s(CpuState* cpu);' % r.label)
            elif r.entry:
                hdr.append('int %s(CpuState* cpu);' % r.entry)
        hdr.append('')
        hdr.append('// The bank\'s dispatch rows, sorted by address.')
        hdr.append('const DispatchEntry* %s_rows(size_t* count);' % stem)
        hdr.append('// What the translation made of each body, in the order of the rows.')
        hdr.append('const BodyInfo* %s_bodies(size_t* count);' % stem)
        hdr.append('')
        write_if_changed(out_h, '\n'.join(hdr))
        # ---- output: the shared header, the bank's data unit and its body units ----
        # The bodies are spread over `self.parts` translation units of about
        # the same size (so that none takes long to compile); what they share
        # (the body tables, the jump tables, the block costs) is declared in
        # <stem>_gen_shared.h. The data unit <stem>_gen.cpp holds the block
        # costs, the entry stubs, the rows and the body records.
        shared_h = '%s_gen_shared.h' % stem
        charges = '%s_charges' % stem
        sh = ['// Generated by tools/translate816.py from the bank\'s sources in game/: do not edit.',
              '// What the translation units of bank %02X share.' % bank,
              '#pragma once', '#include "game/%s_gen.h"' % stem, '', '#include "game/checks.h"',
              '#include "runtime/bodies/kit.h"', '', 'using namespace kit;', '']
        # Bodies of other banks this bank calls directly.
        far_decl = []
        for a, r in sorted(self.peers.items()):
            if a in self.far_used:
                far_decl.extend('int %s_%s(CpuState* cpu);' % (r.label, w) for w in sorted(r.widths))
        if far_decl:
            sh.extend(far_decl + [''])
        sh.append('// Fixed block costs, summed once from the interpreter\'s cycles and bus')
        sh.append('// accesses at start-up: the master clocks charged (in %s_gen.cpp).' % stem)
        sh.append('extern BlockCharge %s[];' % charges)
        sh.append('')
        sh += ['namespace {', 'constexpr uint8_t kBank = 0x%02X;' % bank,
               'const Bodies kNone = {{nullptr, nullptr, nullptr, nullptr}};',
               'constexpr const BlockCharge* kM = %s;' % charges, '']
        order = ['M0X0', 'M0X1', 'M1X0', 'M1X1']
        bset = {(b.r.addr, b.width): b.name for b in bodies}

        def slots(r):
            return ', '.join(bset.get((r.addr, w), 'nullptr') for w in order)

        for addr in sorted(self.routines):
            r = self.routines[addr]
            if r.widths:
                sh.append('const Bodies kB_%s = {{%s}};' % (r.label, slots(r)))
        far = [r for a, r in sorted(self.peers.items()) if a in self.far_used]
        for r in far:
            sh.append('const Bodies kB_%s = {{%s}};  // bank %02X' % (
                r.label, ', '.join('%s_%s' % (r.label, w) if w in r.widths else 'nullptr' for w in order), r.bank))
        for taddr, (tname, count, _, img) in sorted(self.tables.items()):
            ents = []
            for i in range(count):
                a = taddr + 2 * i
                w = img.byte(bank, a) | (img.byte(bank, a + 1) << 8)
                t = (bank << 16) | w
                rt = self.routines.get(t)
                direct = rt is not None and bool(rt.widths)
                self.note_site((bank << 16) | taddr, 'table', t, None, None, direct)
                ents.append('    {%s, &%s},' % (h6(t), 'kB_' + rt.label if direct else 'kNone'))
            sh.append('const TableEntry kT_%s[%d] = {' % (tname, count))
            sh.extend(ents)
            sh.append('};')
        sh.append('}  // namespace')
        sh.append('')
        write_if_changed(os.path.join(os.path.dirname(out_h), shared_h), '\n'.join(sh))

        # The body units: the heaviest body first into the lightest unit,
        # each unit's bodies in address order. A body's weight estimates its
        # compile time: its lines, and the square of its stores (the
        # compiler's time grows faster than a function's inlined bus writes).
        def cost(text):
            stores = len(re.findall(r'\bwr(?:8|16)\(', text))
            return text.count('\n') + 20 + 0.45 * stores * stores

        weight = [0] * self.parts
        unit_of = {}
        est = [cost(t) for t in texts]
        for i in sorted(range(len(bodies)), key=lambda i: (-est[i], i)):
            u = min(range(self.parts), key=lambda k: (weight[k], k))
            unit_of[i] = u
            weight[u] += est[i]
        for u in range(self.parts):
            part = ['// Generated by tools/translate816.py from the bank\'s sources in game/: do not edit.',
                    '// Bodies of bank %02X, unit %d of %d.' % (bank, u + 1, self.parts),
                    '#include "game/%s"' % shared_h, '']
            # Each body under the line of its label in the bank's sources.
            part.extend('// %s\n%s' % (bodies[i].r.source, texts[i])
                        for i in range(len(bodies)) if unit_of[i] == u)
            write_if_changed(part_path(out_cpp, u), '\n'.join(part) + '\n')

        src = ['// Generated by tools/translate816.py from the bank\'s sources in game/: do not edit.',
               '#include "game/%s"' % shared_h, '']
        ncost = max(1, len(self.costs))
        src.append('BlockCharge %s[%d];' % (charges, ncost))
        src.append('')
        src.append('namespace {')
        src.append('// The CPU cycles alone.')
        src.append('int kC[%d];' % ncost)
        packed = [pack_cost(c) for c in self.costs]
        if all(p is not None for p in packed):
            # One cost after the other, in the form kit::charges_of reads.
            src.append('const uint8_t kCosts[] = {')
            for i, p in enumerate(packed):
                src.append('    %s,  // %d' % (', '.join(h2(b) for b in p), i))
            if not packed:
                src.append('    0,')
            src.append('};')
            src.append('[[maybe_unused]] const bool kCharged = [] {')
            src.append('  charges_of(kBank, kCosts, %d, %s);' % (len(self.costs), charges))
        else:
            src.append('[[maybe_unused]] const bool kCharged = [] {')
            for i, c in enumerate(self.costs):
                src.append('  %s[%d] = charge_of(kBank, %s);' % (charges, i, c))
        src.append('  for (int i = 0; i < %d; i++) kC[i] = int(%s[i].cycles);' % (len(self.costs), charges))
        src.append('  return true;')
        src.append('}();')
        src.append('}  // namespace')
        src.append('')
        src.append('// ---- entry stubs ----')
        src.append('')
        # A result an entry function does not let pass is reported and the
        # frame left as the routine's own return leaves it: the size of its
        # return address when its bodies all return alike, else the entry
        # kind's.
        ret_sizes = {}
        for b in bodies:
            ret_sizes.setdefault(b.r.addr, set()).update(b.return_sizes())
        for addr in sorted(self.routines):
            r = self.routines[addr]
            if r.entry and not r.widths:
                src.append('int %s(CpuState* cpu) { return stub(cpu, "%s", %s, kNone); }' % (
                    r.entry, r.entry, h6(addr)))
            if not r.widths:
                continue
            rs = ret_sizes.get(addr, set())
            size = ', %d' % next(iter(rs)) if len(rs) == 1 else ''
            src.append('int %s(CpuState* cpu) { return stub(cpu, "%s", %s, kB_%s%s); }' % (
                r.label, r.label, h6(addr), r.label, size))
        src.append('')
        src.append('// ---- dispatch rows (bodies in the order M0X0, M0X1, M1X0, M1X1) ----')
        src.append('')
        src.append('namespace {')
        src.append('const DispatchEntry kRows[] = {')
        for addr in sorted(self.routines):
            r = self.routines[addr]
            note = '  // %s%s' % (r.label, ' (data)' if r.data else '') if not r.widths else ''
            src.append('    {%s, {%s}, %d},%s' % (h6(addr), slots(r), r.args, note))
        src.append('};')
        src.append('}  // namespace')
        src.append('')
        src.append('const DispatchEntry* %s_rows(size_t* count) {' % stem)
        src.append('  *count = sizeof kRows / sizeof kRows[0];')
        src.append('  return kRows;')
        src.append('}')
        src.append('')
        if self.register:
            src.append('static DispatchRegistrar s_registrar(kRows, sizeof kRows / sizeof kRows[0]);')
        src.append('')
        src.append('namespace {')
        for b, hos, bcs in infos:
            if hos:
                src.append('const uint32_t kH_%s[] = {%s};' % (
                    b.name, ', '.join(h6(h) if not f else '0x%08X' % (h | f) for h, f in hos)))
            src.append('const BlockInfo kK_%s[] = {%s};' % (
                b.name, ', '.join('{%s, &kC[%d]}' % (h6((bank << 16) | pc), i) for pc, i in bcs)))
            src.append('const CodeSpan kS_%s[] = {%s};' % (
                b.name, ', '.join('{%s, %d}' % (h4(a), n) for a, n in b.spans())))
            src.append('const uint8_t kY_%s[] = {%s};' % (
                b.name, ', '.join(h2(b.r.img.byte(bank, (a + i) & 0xFFFF)) for a, n in b.spans() for i in range(n))))
        src.append('const BodyInfo kInfo[] = {')
        for b, hos, bcs in infos:
            m, x = WIDTHS[b.width]
            src.append('    {"%s", "%s", %s, %d, %s, %s, %d, kK_%s, %d, kS_%s, %d, kY_%s, %s},' % (
                b.name, b.r.label, h6(b.r.addr), (m << 1) | x, b.name, 'kH_' + b.name if hos else 'nullptr',
                len(hos), b.name, len(bcs), b.name, len(b.spans()), b.name,
                'true' if b.width in b.r.never_entered else 'false'))
        src.append('};')
        src.append('}  // namespace')
        src.append('')
        src.append('const BodyInfo* %s_bodies(size_t* count) {' % stem)
        src.append('  *count = sizeof kInfo / sizeof kInfo[0];')
        src.append('  return kInfo;')
        src.append('}')
        src.append('')
        write_if_changed(out_cpp, '\n'.join(src))
        self.write_sites(os.path.join(os.path.dirname(out_h), '%s_sites.tsv' % stem))

    def write_sites(self, path):
        """The bank's record of its bodies and of every call and jump its
        bodies make into another routine (tools/check_call_sites.py reads the
        records of all banks): per site the instruction's address, its kind
        (jsl, jsr, tail, table for a jump table's entry, handover and
        handover_tail for an annotated hand-over, whose target is the site), the target, the
        widths in force, whether the body goes to the callee's bodies
        directly, and the reason of a site the interpreter makes."""
        out = ['# Generated by tools/translate816.py: bodies and call sites of bank %02X.' % self.bank,
               '# body ADDR LABEL WIDTHS | site SITE KIND TARGET WIDTHS direct|interp [REASON]']
        for addr in sorted(self.routines):
            r = self.routines[addr]
            if r.widths:
                out.append('body\t%s\t%s\t%s' % (h6(addr), r.label, ','.join(sorted(r.widths))))
        for site, kind, target, m, x, direct in sorted(self.sites, key=lambda e: (e[0], e[1], e[2], str(e[3:]))):
            widths = '-' if m is None else 'M%dX%d' % (m, x)
            line = 'site\t%s\t%s\t%s\t%s\t%s' % (h6(site), kind, h6(target), widths,
                                                   'direct' if direct else 'interp')
            if site in INTERP_SITES:
                line += '\t' + INTERP_SITES[site]
            out.append(line)
        write_if_changed(path, '\n'.join(out) + '\n')


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--bank', required=True, help='bank number, hex')
    ap.add_argument('--unit', nargs='+', action='append', required=True, metavar='FILE',
                    help='IMAGE LABELS SOURCE...: an assembled image of the bank\'s sources, its ld65 label '
                         'file (-Ln) and the annotated ca65 sources it was made from (repeatable)')
    ap.add_argument('--stem', required=True, help='name of the outputs and of the rows function')
    ap.add_argument('--out-cpp', required=True)
    ap.add_argument('--out-h', required=True)
    ap.add_argument('--peer', nargs='+', action='append', metavar='FILE',
                    help='BANK LABELS SOURCE...: another bank\'s ld65 label file and annotated sources, for the '
                         'inline-argument counts of its routines and the bodies called directly (repeatable)')
    ap.add_argument('--no-register', action='store_true',
                    help='leave the rows out of the program\'s dispatch table (test fixtures)')
    ap.add_argument('--mutate', help='BODY:KIND, a deliberate fault for the mutation check')
    ap.add_argument('--parts', type=int, default=1,
                    help='translation units the bodies are spread over: OUT_CPP without .cpp, then _p1.cpp, '
                         '_p2.cpp, ... (OUT_CPP itself holds the costs, stubs and rows)')
    args = ap.parse_args()
    try:
        Translator(args).run(args.out_cpp, args.out_h, args.stem)
    except TranslateError as e:
        print('translate816: ' + str(e), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
