#!/usr/bin/python3
"""Checks the include rules between the layers that the compiler's search paths alone do not.

Outside the tests (a tests, fuzz, testsupport or bench folder on the path, a *_test or *_bench
file name), a source
- outside engine/core/ includes no file below it: the core's interface is engine/include/vx/;
- in app/ includes nothing from tools/ (what both use is in engine/host/);
- in os/ includes nothing from engine/.
An include names a file by its path beside the includer (or, climbing with ../ past it, from
wherever the climb lands), from the top of the tree, from a
folder on the guarded layer's include path (engine/include/, and engine/core/, below which the
core's headers were once reached), or by a bare name when the only files of that name lie in
the guarded folder.

Usage: check_layer_includes.py [ROOT]  (ROOT defaults to this script's checkout)
Exits 0 when that holds, 1 with one line per include otherwise.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vx_tree import is_source, is_test, tree_files  # noqa: E402

CORE = "engine/core/"
# (who, guarded folder, the folders its includes are written from, the reason given): "" for
# who is every folder but the guarded one.
RULES = [
    ("", CORE, [CORE], "what other libraries use belongs in engine/include/vx/"),
    ("app/", "tools/", [], "the application uses nothing of the tools"),
    ("os/", "engine/", ["engine/include/", CORE], "os/ is below the engine"),
]
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')


def guarded_target(includer, name, guarded, roots, files, by_base):
    """The file in the guarded folder the include names, or None."""
    beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if beside in files:
        return beside if beside.startswith(guarded) else None
    candidates = [os.path.normpath(name)] + [os.path.normpath(r + name) for r in roots]
    # A path that climbs out of the includer's folder and is found through some other folder
    # on the search path still names the file below its climb.
    climbed = re.sub(r"^(\.\./)+", "", name)
    if climbed != name:
        candidates.append(os.path.normpath(climbed))
    for candidate in candidates:
        if "/" in name and candidate.startswith(guarded) and candidate in files:
            return candidate
    if "/" not in name:
        named = by_base.get(name, [])
        if named and all(n.startswith(guarded) for n in named):
            return named[0]
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    files = set(tree_files(root))
    by_base = {}
    for f in files:
        by_base.setdefault(os.path.basename(f), []).append(f)
    faults = []
    for f in sorted(files):
        if not is_source(f) or is_test(f):
            continue
        rules = [(g, roots, why) for who, g, roots, why in RULES
                 if (f.startswith(who) if who else not f.startswith(g))]
        if not rules:
            continue
        try:
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as src:
                lines = src.read().splitlines()
        except OSError:
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            for guarded, roots, why in rules:
                target = guarded_target(f, m.group(1), guarded, roots, files, by_base)
                if target:
                    faults.append(f"{f}:{number}: includes {target}: {why}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
