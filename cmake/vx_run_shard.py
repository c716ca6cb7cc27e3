#!/usr/bin/python3
"""Runs one shard of a GoogleTest program (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX):
    vx_run_shard.py <launcher> <program>

Every case of the shard runs in one process first. A case that did not pass there (it
failed, or the process died before it ended or started) runs again alone, in a process and
home of its own, as with one test per case; the shard passes when each such case passes
alone. A case that passes only alone is named: it leans on a fresh process. A leak the
sanitizers find at the program's exit fails the shard.
"""
import os
import re
import subprocess
import sys

LEAK = 'LeakSanitizer: detected memory leaks'
RESULT = re.compile(r'^\[ {2}(     OK|SKIPPED) \] (\S+) \(\d+ ms\)$')


def shard_cases(launcher, program, total, index):
    """The shard's cases, as GoogleTest deals them: the i-th runnable case goes to i % total."""
    env = dict(os.environ)
    env.pop('GTEST_TOTAL_SHARDS', None)
    env.pop('GTEST_SHARD_INDEX', None)
    listing = subprocess.run([launcher, program, '--gtest_list_tests'], env=env, check=True,
                             stdout=subprocess.PIPE, text=True, errors='replace').stdout
    cases, suite = [], ''
    for line in listing.splitlines():
        if not line.startswith(' '):
            suite = line.split()[0] if line.strip() else ''
        elif line.startswith('  ') and not line.startswith('   '):
            name = line.split()[0]
            if not suite.startswith('DISABLED_') and not name.startswith('DISABLED_'):
                cases.append(suite + name)
    return [c for i, c in enumerate(cases) if i % total == index]


def main():
    launcher, program = sys.argv[1], sys.argv[2]
    total = int(os.environ.get('GTEST_TOTAL_SHARDS', '1'))
    index = int(os.environ.get('GTEST_SHARD_INDEX', '0'))
    run = subprocess.run([launcher, program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors='replace')
    sys.stdout.write(run.stdout)
    if run.returncode == 0:
        return 0
    # A leak is found at the program's exit, past every case: it names no case to run again.
    if LEAK in run.stdout:
        print('\nthe shard\'s program leaked (above)')
        return 1
    passed = set()
    for line in run.stdout.splitlines():
        m = RESULT.match(line)
        if m:
            passed.add(m.group(2))
    again = [c for c in shard_cases(launcher, program, total, index) if c not in passed]
    print(f'\nThe shard ended with status {run.returncode}; '
          f'{len(again)} case(s) that did not pass in it run alone:', flush=True)
    env = dict(os.environ)
    env.pop('GTEST_TOTAL_SHARDS', None)
    env.pop('GTEST_SHARD_INDEX', None)
    failed, alone = [], []
    for case in again:
        one = subprocess.run([launcher, program, '--gtest_filter=' + case], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors='replace')
        if one.returncode == 0:
            alone.append(case)
            print(f'[ PASSED ALONE ] {case}')
        else:
            failed.append(case)
            sys.stdout.write(one.stdout)
            print(f'[ FAILED ALONE ] {case}')
    if failed:
        print(f'{len(failed)} case(s) failed alone too: ' + ' '.join(failed))
        return 1
    if not again:
        # The program failed with every case passed: at its exit.
        print('every case passed but the program failed')
        return 1
    for case in alone:
        print(f'passes only in a process of its own: {case}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
