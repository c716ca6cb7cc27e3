#!/usr/bin/python3
"""check_layer_includes.py on a small made tree: it passes while only the core and the tests
include the core's own headers, and fails for each way a library outside can name one, and
for the application including the tools and os/ including the engine."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from made_tree import run_check as run_tree_check, write  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check_layer_includes.py")


def run_check(root, *extra):
    return run_tree_check(CHECK, root, *extra)


class LayerIncludes(unittest.TestCase):
    def make_tree(self, root, use_git):
        write(root, "engine/include/vx/viw.h")
        write(root, "engine/core/views/viw/viw_internal.h")
        write(root, "engine/core/views/viw/viw_window.cpp", '#include "views/viw/viw_internal.h"\n')
        write(root, "engine/core/views/viw/tests/viw_test.cpp", '#include "views/viw/viw_internal.h"\n')
        write(root, "engine/core/platform/util.h")
        write(root, "engine/api/util.h")
        write(root, "engine/api/api.cpp", '#include "vx/viw.h"\n#include "util.h"\n#include <vector>\n')
        write(root, "engine/api/tests/api_test.cpp", '#include "views/viw/viw_internal.h"\n')
        write(root, "engine/api/fuzz/fuzz_api.cpp", '#include "engine/core/platform/util.h"\n')
        write(root, "engine/api/api_bench.cpp", '#include "views/viw/viw_internal.h"\n')
        write(root, "tools/host/host.h")
        write(root, "tools/host/host.cpp", '#include "engine/host/frame.h"\n')
        write(root, "engine/host/frame.h")
        write(root, "app/frame.cpp", '#include "frame.h"\n')
        write(root, "os/src/file.cpp", '#include "os/file.h"\n')
        write(root, "os/file.h")
        if use_git:
            write(root, ".gitignore", "/build*/\n")
            write(root, "build/x.cpp", '#include "views/viw/viw_internal.h"\n')  # ignored
            subprocess.run(["git", "init", "-q", root], check=True)
            subprocess.run(["git", "-C", root, "add", "-A"], check=True)

    def test_cases(self):
        cases = [
            # (name, file added after the tree, its text, expected rc, expected text)
            ("agree", None, "", 0, ""),
            ("path below the core", "engine/mark/tool.cpp", '#include "views/viw/viw_internal.h"\n', 1,
             "engine/mark/tool.cpp:1: includes engine/core/views/viw/viw_internal.h"),
            ("path from the top", "dialogs/d.h", '// x\n#include "engine/core/platform/util.h"\n', 1,
             "dialogs/d.h:2: includes engine/core/platform/util.h"),
            ("relative path", "engine/elements/e.cpp", '#  include "../core/views/viw/viw_internal.h"\n', 1,
             "includes engine/core/views/viw/viw_internal.h"),
            ("climb found through another folder", "formats/psi/interp/fonts/t.inc",
             '#include "../../../engine/core/platform/util.h"\n', 1,
             "formats/psi/interp/fonts/t.inc:1: includes engine/core/platform/util.h"),
            ("bare name only the core has", "controls/c.cpp", '#include <viw_internal.h>\n', 1,
             "controls/c.cpp:1: includes engine/core/views/viw/viw_internal.h"),
            ("bare name others have too", "controls/c.cpp", '#include "util.h"\n', 0, ""),
            ("application into the tools", "app/main.cpp", '#include "tools/host/host.h"\n', 1,
             "app/main.cpp:1: includes tools/host/host.h"),
            ("os into the engine", "os/src/x.cpp", '#include "vx/viw.h"\n', 1,
             "os/src/x.cpp:1: includes engine/include/vx/viw.h"),
            ("os test into the engine", "os/tests/x_test.cpp", '#include "engine/include/vx/viw.h"\n', 0, ""),
        ]
        base = os.environ.get("VX_TEST_TMP")
        if base:
            os.makedirs(base, exist_ok=True)
        for use_git in (True, False):
            for name, path, text, rc, expected in cases:
                with self.subTest(case=name, git=use_git), \
                        tempfile.TemporaryDirectory(dir=base) as root:
                    self.make_tree(root, use_git)
                    if path:
                        write(root, path, text)
                    got_rc, out = run_check(root)
                    self.assertEqual(got_rc, rc, out)
                    self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()
