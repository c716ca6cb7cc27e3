#!/usr/bin/python3
"""What a ctest run ran, from its log: scripts/ci_counts.py BUILD_DIR...

Prints, per build, the test programs that ran, the GoogleTest cases they ran (by name within
their program, whether each case had a test of its own or ran in a shard) and how many of
them passed, skipped or failed, and the fuzz targets. A case run twice (ctest's repeat) counts
once, by its last result.
"""
import re
import sys

COMMAND = re.compile(r'^Command: (.*)$')
RESULT = re.compile(r'^\[ {2}(     OK|SKIPPED|FAILED ) \] (\S+) \(\d+ ms\)')
# A case of a shard that ran again alone (cmake/vx_run_shard.py).
ALONE = re.compile(r'^\[ (PASSED|FAILED) ALONE \] (\S+)')


def counts(log):
    programs, fuzz, cases = set(), set(), {}
    program = None
    with open(log, errors='replace') as f:
        for line in f:
            m = COMMAND.match(line)
            if m:
                words = re.findall(r'"([^"]*)"', m.group(1))
                program = None
                for w in words:
                    if '/tests/' in w and not w.endswith('vx_test_home'):
                        program = w.rsplit('/', 1)[1]
                        programs.add(program)
                    elif '/fuzz/' in w and not w.startswith('-'):
                        fuzz.add(w.rsplit('/', 1)[1])
                        break
                continue
            m = RESULT.match(line)
            if m and program:
                cases[(program, m.group(2))] = m.group(1).strip()
            m = ALONE.match(line)
            if m and program:
                cases[(program, m.group(2))] = 'OK' if m.group(1) == 'PASSED' else 'FAILED'

    return programs, fuzz, cases


def main():
    for build in sys.argv[1:]:
        programs, fuzz, cases = counts(f'{build}/Testing/Temporary/LastTest.log')
        by = {}
        for r in cases.values():
            by[r] = by.get(r, 0) + 1
        print(f'{build}: {len(programs)} test programs, {len(cases)} cases '
              f'({by.get("OK", 0)} passed, {by.get("SKIPPED", 0)} skipped, '
              f'{by.get("FAILED", 0)} failed), {len(fuzz)} fuzz targets')


if __name__ == '__main__':
    main()
