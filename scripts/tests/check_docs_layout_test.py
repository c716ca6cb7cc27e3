#!/usr/bin/python3
"""check_docs_layout.py on a small made tree: it passes while the folder table and the tree
agree, and fails for a folder added without its line and for a line naming no folder, both
in a git checkout (untracked folders count) and in a plain tree."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from made_tree import run_check as run_tree_check, write  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check_docs_layout.py")

NOTE = """# Architecture

## Folder layout

| folder | contents |
|---|---|
| `lib/` | a library |
| `lib/part/`, `lib/part/deep/` | its part |
{extra}
## Next

| folder | contents |
|---|---|
| `elsewhere/` | a table of another section is not the folder table |
"""


def run_check(root, *extra):
    return run_tree_check(CHECK, root, *extra)


class DocsLayout(unittest.TestCase):
    def make_tree(self, root, use_git, extra=""):
        write(root, "docs/architecture.md", NOTE.format(extra=extra))
        write(root, "lib/a.cpp")
        write(root, "lib/part/deep/b.cpp")
        write(root, "lib/part/deep/deeper/c.cpp")   # below three levels: needs no line
        write(root, "lib/tests/t.cpp")              # tests, fuzz and bench folders need none
        write(root, "lib/part/fuzz/seeds/s.bin")
        write(root, ".ci/run")
        if use_git:
            write(root, ".gitignore", "/build*/\n")
            write(root, "build/engine/x.o")         # ignored: a build folder needs no line
            subprocess.run(["git", "init", "-q", root], check=True)
            subprocess.run(["git", "-C", root, "add", "-A"], check=True)

    def test_cases(self):
        cases = [
            # (name, extra table rows, files added after the tree, expected rc, expected text)
            ("agree", "", [], 0, ""),
            ("folder without its line", "", ["lib/new/n.cpp"], 1, "`lib/new/` has no line"),
            ("top folder without its line", "", ["tools2/t.py"], 1, "`tools2/` has no line"),
            ("line naming no folder", "| `lib/gone/` | was here |\n", [], 1, "`lib/gone/` does not exist"),
            ("pattern instead of a folder", "| `lib/<name>/` | each |\n", [], 1,
             "`lib/<name>/` is not a folder"),
            ("relative name", "| `part/` | short |\n", [], 1, "`part/` does not exist"),
        ]
        base = os.environ.get("VX_TEST_TMP")
        if base:
            os.makedirs(base, exist_ok=True)
        for use_git in (True, False):
            for name, extra, added, rc, text in cases:
                with self.subTest(case=name, git=use_git), \
                        tempfile.TemporaryDirectory(dir=base) as root:
                    self.make_tree(root, use_git, extra)
                    for path in added:
                        write(root, path)
                    got_rc, out = run_check(root)
                    self.assertEqual(got_rc, rc, out)
                    self.assertIn(text, out)

    def test_missing_note_fails(self):
        with tempfile.TemporaryDirectory(dir=os.environ.get("VX_TEST_TMP")) as root:
            write(root, "lib/a.cpp")
            rc, out = run_check(root)
            self.assertEqual(rc, 1)
            self.assertIn("cannot be read", out)


if __name__ == "__main__":
    unittest.main()
