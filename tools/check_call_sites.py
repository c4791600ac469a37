#!/usr/bin/env python3
"""Checks the translator's record of call sites over every bank of the
program: a call or jump from a body into a routine that has a body at the
site's widths must go to that body directly, unless its bank's sources
name the site with `;@ interp SITE REASON` (the interpreter makes it, for
that reason). A hand-over (`handover=`/`tail=` on a body: the interpreter
goes on at the site) counts as such a jump into the routine at the site.

Usage: check_call_sites.py GEN_DIR
  GEN_DIR holds the banks' records, STEM_sites.tsv (tools/translate816.py
  writes one beside each bank's generated files).

Prints each offending site and exits 1 when there is one, 2 when there is
no record to check.
"""

import glob
import os
import sys


def read_records(paths):
    """The bodies (address -> set of widths, label) and the sites of the records."""
    bodies, labels, sites = {}, {}, []
    for path in paths:
        bank = os.path.basename(path)[:-len('_sites.tsv')]
        with open(path) as f:
            for n, line in enumerate(f, 1):
                if line.startswith('#') or not line.strip():
                    continue
                p = line.rstrip('\n').split('\t')
                if p[0] == 'body' and len(p) == 4:
                    addr = int(p[1], 16)
                    bodies.setdefault(addr, set()).update(p[3].split(','))
                    labels[addr] = p[2]
                elif p[0] == 'site' and len(p) in (6, 7):
                    sites.append((bank, int(p[1], 16), p[2], int(p[3], 16), p[4], p[5], p[6] if len(p) == 7 else ''))
                else:
                    raise ValueError('%s:%d: not a record line' % (path, n))
    return bodies, labels, sites


def offending(bodies, sites):
    """The sites that go through the interpreter although the callee has a
    body at their widths (any body, for a jump table's entry) and nothing
    says why."""
    bad = []
    for bank, site, kind, target, widths, how, reason in sites:
        have = bodies.get(target, set())
        if how == 'interp' and not reason and (widths in have or (widths == '-' and have)):
            bad.append((bank, site, kind, target, widths))
    return bad


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    paths = sorted(glob.glob(os.path.join(argv[1], '*_sites.tsv')))
    if not paths:
        print('check_call_sites: no *_sites.tsv in %s' % argv[1], file=sys.stderr)
        return 2
    bodies, labels, sites = read_records(paths)
    bad = offending(bodies, sites)
    for bank, site, kind, target, widths in bad:
        print('%s: %s at $%06X to %s ($%06X) at %s goes through the interpreter, though it has a body there' % (
            bank, kind, site, labels.get(target, '?'), target, widths))
    direct = sum(1 for s in sites if s[5] == 'direct')
    annotated = sum(1 for s in sites if s[6])
    print('%d sites in %d banks: %d direct, %d annotated, %d going through the interpreter unannotated '
          'into a body' % (len(sites), len(paths), direct, annotated, len(bad)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
