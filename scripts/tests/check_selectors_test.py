#!/usr/bin/python3
"""check_selectors.py on a small made tree: it passes while every selector goes by its name,
fails for a bare number in each call outside the tests, and --fix writes the names."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from made_tree import run_check as run_tree_check, write  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check_selectors.py")

DOC_H = """enum {
    DOC_PROP_NAME = 100,
    DOC_PROP_OWNER = 148,
};
enum {
    DOC_VIEW_MAP = 24,
};
enum {
    DOC_GET_PAGE_COUNT = 7,
};
enum {
    DOC_SET_MODIFIED = 5,
};
"""
ISL_H = """enum {
    ISL_PROP_READ_ONLY_MODS_DISABLED = 12,
};
enum {
    ISL_WINPROP_PAGE = 107,
    ISL_WINPROP_OWNER = 148,
};
VX_EXPORT VXLPARAM ISL_GetProperty(OBJ_Object* object, int32_t id);
"""
NAMED = """// ISL_GetProperty(page, 100) in a comment is no call
const char* s = "ISL_SetProperty(page, 100, 0)";
void f(OBJ_Object* page, OBJ_Object* w) {
    ISL_GetProperty(page, DOC_PROP_NAME);
    ISL_GetViewProperty(w, page,
                        DOC_VIEW_MAP);
    DOC_Get(page, DOC_GET_PAGE_COUNT, 0, 0);
    ISL_SetProperty(page, id, 0);
}
"""


def run_check(root, *extra):
    return run_tree_check(CHECK, root, *extra)


class Selectors(unittest.TestCase):
    def make_tree(self, root):
        write(root, "engine/include/vx/doc.h", DOC_H)
        write(root, "engine/include/vx/isl.h", ISL_H)
        write(root, "lib/named.cpp", NAMED)
        write(root, "lib/tests/t_test.cpp", "void t() { ISL_GetProperty(p, 100); }\n")

    def test_cases(self):
        cases = [
            # (name, text of lib/added.cpp, expected rc, expected text)
            ("named", "", 0, ""),
            ("property", "x = ISL_GetProperty(page, 100);\n", 1,
             "lib/added.cpp:1: ISL_GetProperty with the bare selector 100"),
            ("view property over lines", "ISL_SetViewProperty(v,\n  ISL_GetProperty(d, 107),\n  (24), 1);\n", 1,
             "lib/added.cpp:3: ISL_SetViewProperty with the bare selector 24"),
            ("document selector", "DOC_Set(page, 5, 0, 0);\n", 1, "DOC_Set with the bare selector 5"),
            ("hexadecimal", "DOC_Get(page, 0x7, 0, 0);\n", 1, "DOC_Get with the bare selector 0x7"),
        ]
        base = os.environ.get("VX_TEST_TMP")
        if base:
            os.makedirs(base, exist_ok=True)
        for name, text, rc, expected in cases:
            with self.subTest(case=name), tempfile.TemporaryDirectory(dir=base) as root:
                self.make_tree(root)
                write(root, "lib/added.cpp", text)
                got_rc, out = run_check(root)
                self.assertEqual(got_rc, rc, out)
                self.assertIn(expected, out)

    def test_fix_writes_the_names(self):
        text = ("a = ISL_GetProperty(root, 148);\n"        # a document's before a window's
                "b = ISL_GetProperty(nullptr, 12);\n"      # NULL: the engine-wide one
                "c = ISL_GetProperty(docwin, 107);\n"
                "ISL_SetViewProperty(v, layer, 24, 0);\n"
                "DOC_Get(page, 7, 0, 0);\n"
                "ISL_GetProperty(page, 999);\n")           # no name: left and listed
        with tempfile.TemporaryDirectory(dir=os.environ.get("VX_TEST_TMP")) as root:
            self.make_tree(root)
            write(root, "lib/added.cpp", text)
            rc, out = run_check(root, "--fix")
            self.assertEqual(rc, 1, out)
            self.assertEqual(out.strip(), "lib/added.cpp:6: ISL_GetProperty with the bare selector 999")
            with open(os.path.join(root, "lib/added.cpp"), encoding="utf-8") as f:
                fixed = f.read()
            self.assertEqual(fixed, text.replace("root, 148", "root, DOC_PROP_OWNER")
                             .replace("nullptr, 12", "nullptr, ISL_PROP_READ_ONLY_MODS_DISABLED")
                             .replace("docwin, 107", "docwin, ISL_WINPROP_PAGE")
                             .replace("layer, 24", "layer, DOC_VIEW_MAP")
                             .replace("page, 7,", "page, DOC_GET_PAGE_COUNT,"))
            with open(os.path.join(root, "lib/tests/t_test.cpp"), encoding="utf-8") as f:
                self.assertIn("(p, 100)", f.read())


if __name__ == "__main__":
    unittest.main()
