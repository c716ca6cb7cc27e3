#!/usr/bin/python3
"""Checks the batches of cmake/vx_unity_groups.txt: scripts/unity_groups.py [--fix] BUILD_DIR...

Each BUILD_DIR is a configured VX_UNITY build (test.sh's build and build-asan, so that both
compilers see each batch). Every batch of the list is compiled (-fsyntax-only) as CMake wrote
it, in each build. With --fix a batch that fails is split again, its files in CMake's order
each into the first new batch that still compiles in every build; a file that fits none
leaves the list (it compiles alone). Configure again afterwards.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, 'cmake', 'vx_unity_groups.txt')
BATCH = re.compile(r'/Unity/unity_(.+)_a(\d+)_cxx\.cxx$')


def command(entry):
    """The entry's compile command without its output and input, the precompiled header read
    as text (a header compiled for one batch fits any)."""
    words, out, i = entry['command'].split(), [], 0
    while i < len(words):
        if words[i] in ('-o', '-c'):
            i += 2
        elif words[i:i + 3] == ['-Xclang', '-include-pch', '-Xclang']:
            out += ['-include', words[i + 3][:-len('.pch')]]
            i += 4
        else:
            out.append(words[i])
            i += 1
    return entry['directory'], out


def compiles(directory, cmd, source):
    r = subprocess.run(cmd + ['-fsyntax-only', '-c', source], cwd=directory, capture_output=True, text=True)
    # A macro one file defines and another redefines is a clash as well.
    return r.returncode == 0 and 'redefined' not in r.stderr, r.stderr


def main():
    args = sys.argv[1:]
    fix = '--fix' in args
    builds = [os.path.abspath(a) for a in args if a != '--fix']
    if not builds:
        sys.exit(__doc__)
    # (target, batch) -> [(directory, command, unity file)] over the builds.
    batches = {}
    for b in builds:
        with open(os.path.join(b, 'compile_commands.json')) as f:
            for e in json.load(f):
                m = BATCH.search(e['file'])
                if m:
                    batches.setdefault((m.group(1), m.group(2)), []).append(command(e) + (e['file'],))

    def check(key):
        for d, cmd, src in batches[key]:
            ok, err = compiles(d, cmd, src)
            if not ok:
                return key, err
        return key, None

    with ThreadPoolExecutor(int(os.environ.get('JOBS', os.cpu_count() or 1))) as ex:
        bad = {k: err for k, err in ex.map(check, sorted(batches)) if err}
    print(f'{len(batches)} batches, {len(bad)} failing')
    for (t, n), err in sorted(bad.items()):
        print(f'{t} batch {n}:\n{err[:1500]}')
    if not bad or not fix:
        sys.exit(1 if bad else 0)
    lines = open(LIST).read().splitlines()
    for t, n in sorted(bad):
        unity = batches[(t, n)][0][2]
        files = [l.split('"')[1][len(ROOT) + 1:] for l in open(unity) if l.startswith('#include')]
        groups = []
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, 'batch.cxx')

            def fits(names):
                with open(src, 'w') as o:
                    o.writelines(f'#include "{ROOT}/{x}"\n' for x in names)
                return all(compiles(d, cmd, src)[0] for d, cmd, _ in batches[(t, n)])

            for x in files:
                for g in groups:
                    if fits(g + [x]):
                        g.append(x)
                        break
                else:
                    groups.append([x])
        top = max(int(l.split()[2]) for l in lines if not l.startswith('#') and l.split()[0] == t)
        number = {}
        for k, g in enumerate(groups):
            for x in g:
                number[x] = n if k == 0 else (str(top + k) if len(g) > 1 else None)
        print(f'{t} batch {n} split into {[len(g) for g in groups]}')
        out = []
        for l in lines:
            p = l.split()
            if not l.startswith('#') and p[0] == t and p[2] == n:
                if number[p[1]] is None:
                    continue
                l = f'{t} {p[1]} {number[p[1]]}'
            out.append(l)
        lines = out
    with open(LIST + '.tmp', 'w') as o:
        o.write('\n'.join(lines) + '\n')
        o.flush()
        os.fsync(o.fileno())
    os.replace(LIST + '.tmp', LIST)


if __name__ == '__main__':
    main()
