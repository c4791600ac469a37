#!/usr/bin/env python3
"""Checks that the built program holds every translated bank.

  check_program_banks.py SOURCE_DIR PROGRAM [ROMRUN]

Per bank folder of SOURCE_DIR/game (bankNN/inventory*.tsv, the bank's
routine inventory): every body the inventory lists (label + width suffix)
is a symbol of PROGRAM (`nm`), and so is the bank's rows function. With
ROMRUN, its `--list-banks` listing (the program's bank registry: per bank
its dispatch rows, inline argument bytes and the body in each width slot)
must hold exactly the inventory's rows, in order, with bodies at exactly
the listed widths, and name only bodies PROGRAM holds.
Prints one line per fault and exits 1 when there is any.
"""

import glob
import os
import re
import subprocess
import sys

WIDTHS = ('M0X0', 'M0X1', 'M1X0', 'M1X1')  # slot order: (M << 1) | X


def inventories(source):
    """bank number -> [(pc, label, widths, args)] in address order."""
    banks = {}
    for folder in sorted(glob.glob(os.path.join(source, 'game', 'bank[0-9A-Fa-f][0-9A-Fa-f]'))):
        rows = []
        for path in sorted(glob.glob(os.path.join(folder, 'inventory*.tsv'))):
            with open(path) as f:
                for line in f:
                    line = line.rstrip('\n')
                    if not line or line.startswith('#') or line.startswith('address\t'):
                        continue
                    c = line.split('\t')
                    if len(c) != 5:
                        raise SystemExit('%s: a line without five columns: %r' % (path, line))
                    widths = set() if c[2] in ('-', 'data') else set(c[2].split(','))
                    rows.append((int(c[0], 16), c[1], widths, int(c[3])))
        if rows:
            banks[int(os.path.basename(folder)[4:], 16)] = sorted(rows)
    return banks


def program_symbols(program):
    out = subprocess.run(['nm', '-C', program], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        p = line.split(None, 2)
        if len(p) == 3 and p[1] in 'Tt':
            names.add(re.sub(r'\(.*$', '', p[2]))
    return names


def listing(romrun):
    """bank number -> [(pc, args, [slot body name or None] * 4)]."""
    out = subprocess.run([romrun, '--list-banks'], check=True, capture_output=True, text=True).stdout
    banks = {}
    for line in out.splitlines():
        p = line.split()
        if len(p) != 8 or p[0] != 'row':
            continue
        banks.setdefault(int(p[1], 16), []).append(
            (int(p[2], 16), int(p[3]), [None if s == '-' else s for s in p[4:]]))
    return banks


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    source, program = sys.argv[1], sys.argv[2]
    inv = inventories(source)
    syms = program_symbols(program)
    faults = []
    for bank, rows in sorted(inv.items()):
        missing = ['%s_%s' % (label, w) for _, label, widths, _ in rows for w in sorted(widths)
                   if '%s_%s' % (label, w) not in syms]
        if missing:
            faults.append('bank %02X: %d of its bodies are not in the program (%s%s)' % (
                bank, len(missing), ' '.join(missing[:4]), ' ...' if len(missing) > 4 else ''))
        if 'bank%02X_rows' % bank not in syms and 'bank%02x_rows' % bank not in syms:
            faults.append('bank %02X: its rows are not in the program' % bank)
    if len(sys.argv) == 4:
        listed = listing(sys.argv[3])
        for bank in sorted(set(inv) | set(listed)):
            want, got = inv.get(bank, []), listed.get(bank, [])
            if not got:
                faults.append('bank %02X: not in the program\'s bank registry' % bank)
                continue
            if not want:
                faults.append('bank %02X: registered, but has no inventory' % bank)
                continue
            if [r[0] for r in want] != [r[0] for r in got]:
                faults.append('bank %02X: %d rows registered against %d listed (first difference at row %d)' % (
                    bank, len(got), len(want),
                    next((i for i, (a, b) in enumerate(zip(want, got)) if a[0] != b[0]), min(len(want), len(got)))))
                continue
            for (pc, label, widths, args), (_, gargs, slots) in zip(want, got):
                if gargs != args:
                    faults.append('bank %02X: $%06X %s takes %d inline bytes, listed %d' % (bank, pc, label, gargs, args))
                for w, body in zip(WIDTHS, slots):
                    if (body is not None) != (w in widths):
                        faults.append('bank %02X: $%06X %s: width slot %s %s' % (
                            bank, pc, label, w, 'holds a body not listed' if body else 'is empty'))
                    elif body is not None and body not in syms:
                        faults.append('bank %02X: $%06X: body %s is not in the program' % (bank, pc, body))
    for f in faults:
        print(f)
    if not faults:
        print('%d banks, %d rows, %d bodies: all in the program' % (
            len(inv), sum(len(r) for r in inv.values()), sum(len(x[2]) for r in inv.values() for x in r)))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
