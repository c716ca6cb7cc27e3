#!/usr/bin/python3
"""Checks that docs/architecture.md's folder table and the tree agree.

Every folder of the tree down to three levels (not hidden, not docs/, not tests, fuzz or bench
folders or anything below them) has a row of its own in the table of "## Folder layout", and
every folder a row names exists. A row names its folders in its first cell, each in backticks
and written from the top of the tree.

Usage: check_docs_layout.py [ROOT]  (ROOT defaults to this script's checkout)
Exits 0 when both hold, 1 with one line per fault otherwise.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vx_tree import tree_files  # noqa: E402

DEPTH = 3
SKIPPED = {"tests", "fuzz", "bench"}
NOTE = "docs/architecture.md"
SECTION = "## Folder layout"


def source_folders(files):
    folders = set()
    for f in files:
        parts = f.split("/")[:-1]
        for depth in range(1, min(len(parts), DEPTH) + 1):
            head = parts[:depth]
            if head[0].startswith(".") or head[0] == "docs" or SKIPPED.intersection(head):
                break
            folders.add("/".join(head) + "/")
    return folders


def table_folders(note_text):
    """Folder -> the line of the note whose row names it; and the rows' names that are not
    plain paths from the top (patterns such as `controls/<name>/`)."""
    named, odd = {}, []
    in_section = False
    for number, line in enumerate(note_text.splitlines(), 1):
        if line.startswith("## "):
            in_section = line.strip() == SECTION
            continue
        if not in_section or not line.startswith("|"):
            continue
        cells = line.split("|")
        if len(cells) < 3:
            continue
        first = cells[1].strip()
        if first == "folder" or set(first) <= set("-: "):
            continue
        for name in re.findall(r"`([^`]*)`", first):
            if not re.fullmatch(r"[A-Za-z0-9_.+-]+(/[A-Za-z0-9_.+-]+)*/", name):
                odd.append((number, name))
            else:
                named.setdefault(name, number)
    return named, odd


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    note = os.path.join(root, NOTE)
    try:
        with open(note, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        print(f"{NOTE}: cannot be read: {e.strerror}")
        return 1
    named, odd = table_folders(text)
    if not named:
        print(f"{NOTE}: no folder table under \"{SECTION}\"")
        return 1
    faults = []
    for number, name in odd:
        faults.append(f"{NOTE}:{number}: `{name}` is not a folder written from the top of the tree")
    for name, number in sorted(named.items()):
        if not os.path.isdir(os.path.join(root, name)):
            faults.append(f"{NOTE}:{number}: `{name}` does not exist")
    for name in sorted(source_folders(tree_files(root)) - set(named)):
        faults.append(f"{NOTE}: `{name}` has no line in the folder table")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
