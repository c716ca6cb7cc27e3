#!/usr/bin/python3
"""langforge on small made inputs: the language file it writes, and the check failing for an id
that a dialog's label table, a message call or a wrapper of one names without a text."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "langforge.py")
sys.path.insert(0, os.path.join(HERE, ".."))
import langforge  # noqa: E402

HEAD = "@identifier QLEngUS\n@local English\n@english English (US)\n@charset 0\n@number 1033\n"

# A dialog as the dialog libraries write one: the template names the controls, the label
# table gives each control its message.
TEMPLATE = """DIALOG "SPECKS" 0 0 200 100
STYLE POPUP CAPTION SYSMENU MODALFRAME SETFONT
FONT 8 "MS Sans Serif"
CONTROL BUTTON 140 4 4 100 40 GROUPBOX
CONTROL STATIC 144 8 14 60 8 LEFT
CONTROL BUTTON 1 150 4 40 14 DEFPUSHBUTTON TABSTOP
END
"""
DIALOG = """// The specks dialog.
#include "vx/msg.h"
namespace {
enum : int32_t { kTitle = 201, kMsgTooBig = 2508 };
constexpr MSGID kMemory = 1271;

std::string Text(int32_t message) {
    char text[80];
    MSG_LoadStringEx(0, MSGID(message), text, sizeof text);
    return text;
}

void Init(VXHANDLE d) {
    static const int32_t labels[][2] = {{140, 197}, {144, 198}, {1, 377}, {0, 0}};
    SetWindowText(d, Text(kTitle).c_str());
    // MSG_DispInfo(999, 0, 0, 0) in a comment names nothing.
    if (Low()) MSG_DispInfo(kMemory, 0, 0, 0);
}
bool Refuse() { return MSG_DispInfo(MSGID(kMsgTooBig), 0, 0, 0) != 0; }
}
"""

# Ids reached through tables of other shapes: a struct initialiser read through a parameter,
# a preset list filled by a member, a pair table with a structured binding, a flat table read
# by index, a function taken under another name with a choice of two ids, a local given an id,
# an anonymous struct's rows, a page whose base constructor takes the title, and tables of
# tables: pairs and plain ids taken apart by nested loops, and a column read by two indexes;
# and the status line's id and list of ids.
TABLES = """#include "vx/msg.h"
namespace {
struct Start {
    int32_t helpId;
    int32_t titleMessage;
};
std::string MessageText(int32_t id, int32_t chars) {
    char text[80];
    MSG_LoadStringEx(0, MSGID(id), text, chars);
    return text;
}
void Begin(VXHANDLE d, const Start& start) { SetWindowText(d, MessageText(start.titleMessage, 80).c_str()); }
void Open(VXHANDLE d) {
    Start start{1104, 146, labels};
    Begin(d, start);
}
struct Item {
    int32_t id;
    intptr_t data;
};
class Combo {
public:
    intptr_t AddStringId(int32_t id, intptr_t data) const { return Add(MessageText(id, 80), data); }
};
template <size_t N> void AddAll(const Combo& c, const Item (&items)[N]) {
    for (const Item& i : items) c.AddStringId(i.id, i.data);
}
void FillRotations(const Combo& c) {
    static const Item kItems[] = {{140, 0}, {142, 900}};
    AddAll(c, kItems);
}
void Label(VXHANDLE d) {
    const std::pair<int32_t, int32_t> texts[] = {{1, 377}, {2, 3843}};
    for (const auto& [id, message] : texts) SetItem(d, id, MessageText(message, 512));
}
const char* Month(int m) {
    static const int32_t kMonthLong[3] = {999, 995, 1005};
    static char out[16];
    MSG_LoadStringEx(0, MSGID(kMonthLong[m]), out, 16);
    return out;
}
void SetMessageText(VXHANDLE w, MSGID message) { SetWindowText(w, MessageText(message, 256).c_str()); }
void Verify(VXHANDLE d, int32_t kind) {
    const auto set = SetMessageText;
    set(d, kind == 2 ? 312 : 325);
    const int32_t label = kind == 1 ? 507 : 515;
    set(d, label);
}
void Items(bool embedded) {
    static constexpr struct { int32_t command; uint32_t embeddedText; } kRows[] = {{1028, 2340}, {1040, 2338}};
    for (const auto& item : kRows) {
        const uint32_t message = embedded ? item.embeddedText : 0;
        MSG_LoadStringEx(0, MSGID(message), buf, 256);
    }
}
void Menu(VXHANDLE m, int32_t tool) {
    const std::pair<int32_t, int32_t> tools[2][2] = {{{1235, 1791}, {1240, 1803}}, {{1237, 1756}, {1238, 1759}}};
    for (const auto& group : tools) {
        for (auto [id, text] : group) Append(m, id, MessageText(text, 64));
        Append(m, 0, "");
    }
    static const int32_t kUnits[2][2] = {{1412, 1413}, {1414, 1415}};
    for (const auto& row : kUnits)
        for (int32_t unit : row) Append(m, unit, MessageText(unit, 64));
    static const int32_t kGrid[2][3] = {{5, 6, 1420}, {7, 8, 1421}};
    for (int i = 0; i < 2; ++i) Append(m, kGrid[i][0], MessageText(kGrid[i][2], 64));
}
void Status(int32_t n) {
    COM_StatusMsg(1601);
    const int32_t list[3] = {1600, 61440, 0};
    COM_StatusMsgCat(list);
}
class Page {
public:
    Page(uint32_t id, int32_t titleId) : templateId(id), title(MessageText(titleId, 90)) {}
};
class PaperPage : public Page {
public:
    PaperPage() : Page(311, 3087) {}
};
}
"""
TABLE_IDS = [140, 142, 146, 312, 325, 377, 507, 515, 995, 999, 1005, 1412, 1413, 1414, 1415, 1420, 1421, 1600, 1601,
             1756, 1759, 1791, 1803, 2338, 2340, 3087, 3843]


def scratch(case):
    """A folder of the test's own, under the build tree's temporary folder when there is one."""
    root = os.environ.get("VX_TEST_TMP") or None
    if root:
        os.makedirs(root, exist_ok=True)
    holder = tempfile.TemporaryDirectory(prefix="langforge-", dir=root)
    case.addCleanup(holder.cleanup)
    return holder.name


def run(*args):
    p = subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


class Check(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.tree = os.path.join(self.dir, "dialogs", "specks")
        os.makedirs(self.tree)
        with open(os.path.join(self.tree, "specks.dlg"), "w") as f:
            f.write(TEMPLATE)
        with open(os.path.join(self.tree, "specks.cpp"), "w") as f:
            f.write(DIALOG)

    def source(self, texts):
        path = os.path.join(self.dir, "enu.lang")
        with open(path, "w", encoding="utf-8") as f:
            f.write(HEAD + "".join(f"{i}\t{t}\n" for i, t in texts.items()))
        return path

    def test_every_way_of_naming_an_id_is_found(self):
        found = langforge.scan([self.tree]).refs
        self.assertEqual(sorted(found), [197, 198, 201, 377, 1271, 2508])

    def test_the_check_passes_when_every_named_id_has_a_text(self):
        texts = {197: "Black specks", 198: "Largest box:", 201: "Despeckle", 377: "OK",
                 1271: "Not enough memory.", 2508: "Too big."}
        rc, out = run("check", self.source(texts), self.tree)
        self.assertEqual(rc, 0, out)

    def test_a_label_without_a_text_fails_the_check_and_is_named(self):
        texts = {197: "Black specks", 201: "Despeckle", 377: "OK", 1271: "Not enough memory.", 2508: "Too big."}
        rc, out = run("check", self.source(texts), self.tree)
        self.assertEqual(rc, 1, out)
        self.assertIn("specks.cpp:14: message 198 has no text", out)
        self.assertNotIn("message 197", out)

    def test_a_message_passed_through_a_wrapper_without_a_text_fails(self):
        texts = {197: "Black specks", 198: "Largest box:", 377: "OK", 1271: "Not enough memory.", 2508: "x"}
        rc, out = run("check", self.source(texts), self.tree)
        self.assertEqual(rc, 1, out)
        self.assertIn("message 201 has no text", out)


class Tables(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self)
        self.tree = os.path.join(self.dir, "cdl", "pages")
        os.makedirs(self.tree)
        with open(os.path.join(self.tree, "pages.cpp"), "w") as f:
            f.write(TABLES)

    def source(self, ids, extra=""):
        path = os.path.join(self.dir, "enu.lang")
        with open(path, "w", encoding="utf-8") as f:
            f.write(HEAD + "".join(f"{i}\tWords {i}\n" for i in ids) + extra)
        return path

    def test_ids_in_tables_of_every_shape_are_found(self):
        found = langforge.scan([self.tree]).refs
        self.assertEqual(sorted(found), TABLE_IDS)

    def test_a_table_entry_without_a_text_fails_the_check(self):
        for dropped in (146, 142, 3843, 999, 325, 515, 2340, 3087, 1759, 1415, 1421, 1600, 1601):
            rc, out = run("check", self.source([i for i in TABLE_IDS if i != dropped]), self.tree)
            self.assertEqual(rc, 1, out)
            self.assertIn(f"message {dropped} has no text", out)
        rc, out = run("check", self.source(TABLE_IDS), self.tree)
        self.assertEqual(rc, 0, out)

    def test_a_placeholder_text_fails_the_check(self):
        for text in ("Text 146", "[string not available]", "text 12", " "):
            ids = [i for i in TABLE_IDS if i != 146]
            rc, out = run("check", self.source(ids, f"146\t{text}\n"), self.tree)
            self.assertEqual(rc, 1, text)
            self.assertIn("message 146 reads a placeholder", out)


class Build(unittest.TestCase):
    def compile(self, text):
        d = scratch(self)
        src, out = os.path.join(d, "x.lang"), os.path.join(d, "langx.lng")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        rc, msg = run("build", src, out)
        if rc != 0:
            return rc, msg, b""
        with open(out, "rb") as f:
            return rc, msg, f.read()

    @staticmethod
    def records(data):
        out, at = [], 7
        while at + 4 <= len(data):
            mid, n = int.from_bytes(data[at:at + 2], "little"), int.from_bytes(data[at + 2:at + 4], "little")
            out.append((mid, data[at + 4:at + 4 + n]))
            at += 4 + n
        return out

    def test_the_file_is_a_tagged_language_file_description_first(self):
        rc, msg, data = self.compile(HEAD + "2\tCl\\xe9 %s\\n\n1\t\\x20Open\\t%%\n")
        self.assertEqual(rc, 0, msg)
        self.assertEqual(data[:7], b"|>$$'Q\x01")
        recs = self.records(data)
        self.assertEqual([m for m, _ in recs], [0xFFFF, 0xFFFE, 0xFFFD, 0xFFF9, 0xFFF6, 1, 2])
        self.assertEqual(dict(recs)[0xFFFD], b"English (US)")
        self.assertEqual(dict(recs)[0xFFF6], (1033).to_bytes(2, "little"))
        self.assertEqual(dict(recs)[1], b" Open\t%%")
        self.assertEqual(dict(recs)[2], "Clé %s\n".encode("cp1252"))

    def test_bad_sources_are_refused_with_their_line(self):
        for body, said in [("5 no tab\n", ":6: expected an id"), ("4000\tx\n", "not below 4000"),
                           ("7\ta\n7\tb\n", ":7: id 7 has a text already"), ("8\tbad \\q\n", "unknown escape"),
                           ("9\tend \\\n", "lone backslash")]:
            rc, msg, _ = self.compile(HEAD + body)
            self.assertEqual(rc, 2, body)
            self.assertIn(said, msg)


if __name__ == "__main__":
    unittest.main()
