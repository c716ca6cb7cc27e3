#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "os/folders.h"
#include "os/path.h"
#include "os/process.h"
#include "os/profile.h"
#include "test_support.h"

namespace pf = os::profile;

namespace {

// Runs a python3 script with configparser as the peer; gives its stdout.
std::string Python(const vxtest::TempDir& tmp, const std::string& script, const std::string& file) {
    os::process::StartInfo si;
    si.program = "/usr/bin/python3";
    si.args = {"-c", script, file};
    si.stdoutFile = tmp / "python.out";
    EXPECT_EQ(os::process::Run(si, 30000), 0) << script;
    return vxtest::ReadAll(tmp / "python.out");
}

// configparser's view: "section<TAB>key<TAB>value" lines, keys lower-cased as it keeps them.
const char* kDump = R"(
import configparser, sys
cp = configparser.ConfigParser(strict=False, interpolation=None)
cp.read(sys.argv[1], encoding='latin-1')
for s in cp.sections():
    for k, v in cp.items(s, raw=True):
        print(f"{s}\t{k}\t{v}")
)";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Our reader's view in the same form.
std::string OurDump(const std::string& file) {
    std::string out;
    for (const auto& s : pf::GetSectionNames(file))
        for (const auto& [k, v] : pf::GetSection(file, s)) out += s + "\t" + Lower(k) + "\t" + v + "\n";
    return out;
}

} // namespace

TEST(Profile, OurWriterReadsBackThroughConfigparser) {
    vxtest::TempDir tmp;
    const std::string f = tmp / "engine.ini";
    ASSERT_TRUE(pf::WriteString(f, "System", "View Mode", "1"));
    ASSERT_TRUE(pf::WriteString(f, "System", "Font Search Path", "C:\\FONTS;D:\\MORE FONTS"));
    ASSERT_TRUE(pf::WriteString(f, "Locale", "Format", "%s at %d%%"));
    ASSERT_TRUE(pf::WriteString(f, "Locale", "Expr", "a=b=c"));
    ASSERT_TRUE(pf::WriteString(f, "Locale", "Empty", ""));
    ASSERT_TRUE(pf::WriteString(f, "system", "VIEW MODE", "2"));   // same key, other case
    ASSERT_TRUE(pf::WriteSection(f, "Recent Files", {{"File1", "/a b/c.tif"}, {"File2", "x"}}));
    ASSERT_TRUE(pf::WriteString(f, "Gone", "k", "v"));
    ASSERT_TRUE(pf::DeleteSection(f, "GONE"));
    ASSERT_TRUE(pf::DeleteKey(f, "Recent Files", "file2"));

    const std::string expected =
        "System\tview mode\t2\n"
        "System\tfont search path\tC:\\FONTS;D:\\MORE FONTS\n"
        "Locale\tformat\t%s at %d%%\n"
        "Locale\texpr\ta=b=c\n"
        "Locale\tempty\t\n"
        "Recent Files\tfile1\t/a b/c.tif\n";
    EXPECT_EQ(Python(tmp, kDump, f), expected);
    EXPECT_EQ(OurDump(f), expected);
}

TEST(Profile, ConfigparserFileReadsFirstKeyWins) {
    vxtest::TempDir tmp;
    const std::string f = tmp / "peer.ini";
    // configparser writes the file; repeated keys and sections and blank lines, which it
    // never makes, are added after it. (No indented lines: configparser reads those as
    // continuations, the profile reader as keys.)
    const char* make = R"(
import configparser, sys
cp = configparser.ConfigParser(strict=False, interpolation=None)
cp.optionxform = str
cp['Mixed Case'] = {'CamelKey': 'Value One', 'Path': 'C:\\MAPS\\ROAD.TIF', 'Spaced': 'a  b'}
cp['second'] = {'Dup': 'first', 'x': '1'}
with open(sys.argv[1], 'w') as fh:
    cp.write(fh)
with open(sys.argv[1], 'a') as fh:
    fh.write('\n\n[second]\nDUP = second\n\nnew=n\n[MIXED CASE]\ncamelkey = shadowed\n')
)";
    Python(tmp, make, f);
    EXPECT_EQ(pf::GetString(f, "mixed case", "CAMELKEY", "?"), "Value One");
    EXPECT_EQ(pf::GetString(f, "SECOND", "dup", "?"), "first");
    EXPECT_EQ(pf::GetString(f, "second", "NEW", "?"), "n");
    EXPECT_EQ(pf::GetString(f, "second", "missing", "?"), "?");
    EXPECT_EQ(pf::GetInt(f, "second", "x", 7), 1);
    EXPECT_EQ(pf::GetSectionNames(f), (std::vector<std::string>{"Mixed Case", "second"}));
    auto second = pf::GetSection(f, "second");
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], (std::pair<std::string, std::string>{"Dup", "first"}));
    EXPECT_EQ(second[2], (std::pair<std::string, std::string>{"new", "n"}));

    // Every key configparser reads once reads the same through us.
    std::string theirs = Python(tmp, kDump, f);
    size_t checked = 0;
    for (size_t at = 0; at < theirs.size();) {
        size_t nl = theirs.find('\n', at);
        std::string line = theirs.substr(at, nl - at);
        at = nl + 1;
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        std::string s = line.substr(0, t1), k = line.substr(t1 + 1, t2 - t1 - 1), v = line.substr(t2 + 1);
        if (k == "camelkey" || k == "dup") continue;   // repeated: configparser's last wins
        EXPECT_EQ(pf::GetString(f, s, k, "?"), v) << s << "/" << k;
        ++checked;
    }
    EXPECT_EQ(checked, 4u);
}

TEST(Profile, WritesLeaveEveryOtherLineByteForByte) {
    vxtest::TempDir tmp;
    const std::string f = tmp / "keep.ini";
    const std::string head = "; a comment = not a key\r\n\r\n[Alpha]\r\n  Key One =  spaced value \r\n";
    const std::string tail =
        "#other=x\r\n\r\n[Beta]\r\n\tk=v\r\nnot a key line\r\n[Beta]\r\nlast=1";   // no final newline
    vxtest::WriteAll(f, head + "target=old\r\n" + tail);

    ASSERT_TRUE(pf::WriteString(f, "ALPHA", "Target", "new"));
    EXPECT_EQ(vxtest::ReadAll(f), head + "target=new\r\n" + tail);

    // A new key goes after the section's last line, in the file's own line ending.
    ASSERT_TRUE(pf::WriteString(f, "beta", "added", "1"));
    EXPECT_EQ(vxtest::ReadAll(f), head + "target=new\r\n" +
                                      "#other=x\r\n\r\n[Beta]\r\n\tk=v\r\nnot a key line\r\nadded=1\r\n"
                                      "[Beta]\r\nlast=1");
    ASSERT_TRUE(pf::DeleteKey(f, "Beta", "ADDED"));
    ASSERT_TRUE(pf::DeleteKey(f, "Alpha", "target"));
    EXPECT_EQ(vxtest::ReadAll(f), head + tail);
    EXPECT_EQ(pf::GetString(f, "alpha", "key one", ""), "spaced value");

    // Deleting what is not there changes nothing.
    ASSERT_TRUE(pf::DeleteKey(f, "Alpha", "nothing"));
    ASSERT_TRUE(pf::DeleteSection(f, "Nothing"));
    EXPECT_EQ(vxtest::ReadAll(f), head + tail);

    // A new section at the end of a file without a final newline.
    ASSERT_TRUE(pf::WriteString(f, "Gamma", "g", "1"));
    EXPECT_EQ(vxtest::ReadAll(f), head + tail + "\r\n[Gamma]\r\ng=1\r\n");
}

// Bytes no code page reads (a NUL, a lone CR, 0x80-0xFF not forming UTF-8) and a section
// nobody knows stay as they were around a write.
TEST(Profile, BytesItCannotReadSurviveAWrite) {
    vxtest::TempDir tmp;
    const std::string f = tmp / "bytes.ini";
    const std::string head = std::string("\xEF\xBB\xBF; \xFF\xFE\x81\n[Unknown \x80 one]\nk\0ey=v\x00\xC3\n", 34) +
                             "\xC0\xAF=\r\rx\n[Main]\n";
    const std::string tail = std::string("odd\x1A\x7F line\n[Other]\nkey\xE9=\xE9t\xE9\n");
    vxtest::WriteAll(f, head + "a=1\n" + tail);
    ASSERT_TRUE(pf::WriteString(f, "Main", "a", "2"));
    EXPECT_EQ(vxtest::ReadAll(f), head + "a=2\n" + tail);
    ASSERT_TRUE(pf::WriteString(f, "Other", "new", "3"));
    EXPECT_EQ(vxtest::ReadAll(f), head + "a=2\n" + tail + "new=3\n");
}

TEST(Profile, LineBreaksInNamesOrValuesAreRefused) {
    vxtest::TempDir tmp;
    const std::string f = tmp / "safe.ini";
    vxtest::WriteAll(f, "[windows]\nload=\n");
    const struct {
        std::string section, key, value;
    } cases[] = {
        {"windows", "load", "x\nrun=evil.exe"},
        {"windows", "load", "x\r"},
        {"windows", "load", std::string("x\0y", 3)},
        {"windows", "load\nrun", "evil.exe"},
        {"windows\n[boot]", "shell", "evil.exe"},
        {"windows\r", "load", "x"},
        {"win]dows", "load", "x"},
        {"windows", "run=evil.exe", "x"},
        {"windows", "", "x"},
        {"windows", "   ", "x"},
        {"windows", "[boot]", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(pf::WriteString(f, c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_FALSE(pf::WriteSection(f, c.section, {{c.key, c.value}})) << c.section << "/" << c.key;
    }
    EXPECT_FALSE(pf::DeleteKey(f, "windows", "load\n"));
    EXPECT_FALSE(pf::DeleteSection(f, "windows\n"));
    EXPECT_EQ(vxtest::ReadAll(f), "[windows]\nload=\n");
}

TEST(Profile, SectionsKeysAndRepeats) {
    vxtest::TempDir tmp;
    const std::string f = tmp / "sect.ini";
    vxtest::WriteAll(f, "[A]\nk=1\nq=\"quoted value\"\n\n[B]\nb=2\n[a]\nk=shadowed\nm=3\n\n[C]\nc=4\n");
    EXPECT_EQ(pf::GetSectionNames(f), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(pf::GetString(f, "A", "q", ""), "quoted value");
    // A repeated section merges into the first for readers, so writers treat it as one.
    EXPECT_EQ(pf::GetSection(f, "a"),
              (std::vector<std::pair<std::string, std::string>>{{"k", "1"}, {"q", "quoted value"}, {"m", "3"}}));
    ASSERT_TRUE(pf::WriteString(f, "A", "M", "30"));
    EXPECT_EQ(pf::GetString(f, "a", "m", ""), "30");
    ASSERT_TRUE(pf::DeleteKey(f, "A", "K"));
    EXPECT_EQ(pf::GetString(f, "a", "k", "deleted"), "deleted");

    ASSERT_TRUE(pf::WriteSection(f, "a", {{"n", "5"}}));
    EXPECT_EQ(vxtest::ReadAll(f), "[A]\nn=5\n\n[B]\nb=2\n[C]\nc=4\n");
    ASSERT_TRUE(pf::WriteSection(f, "C", {}));
    ASSERT_TRUE(pf::WriteSection(f, "D", {{"d", "6"}, {"e", "7"}}));
    EXPECT_EQ(vxtest::ReadAll(f), "[A]\nn=5\n\n[B]\nb=2\n[C]\n[D]\nd=6\ne=7\n");
    ASSERT_TRUE(pf::DeleteSection(f, "b"));
    EXPECT_EQ(pf::GetSectionNames(f), (std::vector<std::string>{"A", "C", "D"}));

    // Blanks around names are the reader's, so they name the same section and key.
    ASSERT_TRUE(pf::WriteString(f, " D ", " d ", "60"));
    ASSERT_TRUE(pf::WriteString(f, " D ", " d ", "61"));
    EXPECT_EQ(vxtest::ReadAll(f), "[A]\nn=5\n\n[C]\n[D]\nd=61\ne=7\n");
}

// Every kind of line and line end, split and classified one line at a time as the whole
// text is: kind, name, value and ending alike, and the lines put together give the text
// back (but for the cut of a line longer than the bound).
TEST(Profile, LinesOneAtATimeAreTheLinesOfTheWholeText) {
    struct Case {
        const char* what;
        std::string text;
        size_t maxLine;
        std::vector<pf::ProfileLine::Kind> kinds;
    };
    using K = pf::ProfileLine;
    const std::vector<Case> cases = {
        {"line feeds", "[A]\nk=1\n", 0, {K::kSection, K::kKey}},
        {"CR LF", "[A]\r\nk = v \r\n", 0, {K::kSection, K::kKey}},
        {"a lone CR ends a line", "[A]\rk=1\r\r\n", 0, {K::kSection, K::kKey, K::kBlank}},
        {"LF CR is two ends", "a=1\n\rb=2", 0, {K::kKey, K::kBlank, K::kKey}},
        {"no final end", "[A]\n  x = y", 0, {K::kSection, K::kKey}},
        {"blanks and tabs", " \t \n\t[ Sec ] tail\n", 0, {K::kBlank, K::kSection}},
        {"a blank key is no key", " =v\n=\n", 0, {K::kOther, K::kOther}},
        {"'[' without ']'", "[open\n[x=1\n", 0, {K::kOther, K::kKey}},
        {"a comment", "; c = d\n#e\n", 0, {K::kKey, K::kOther}},
        {"cut at the bound", "key=" + std::string(40, 'v') + "\nshort=1\n", 10, {K::kKey, K::kKey}},
        {"the cut drops the '='", std::string(12, 'k') + "=1\n", 10, {K::kOther}},
        {"empty", "", 0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<pf::ProfileLine> whole = pf::ParseLines(c.text, c.maxLine);
        std::vector<pf::ProfileLine::Kind> kinds;
        std::string joined;
        size_t at = 0, n = 0;
        pf::ProfileLineView v;
        while (pf::NextLine(c.text, at, c.maxLine, v)) {
            ASSERT_LT(n, whole.size()) << c.what;
            const pf::ProfileLine& w = whole[n++];
            EXPECT_EQ(v.kind, w.kind) << c.what;
            EXPECT_EQ(v.raw, w.raw) << c.what;
            EXPECT_EQ(v.ending, w.ending) << c.what;
            EXPECT_EQ(v.name, w.name) << c.what;
            EXPECT_EQ(v.value, w.value) << c.what;
            kinds.push_back(v.kind);
            joined += std::string(v.raw) + std::string(v.ending);
        }
        EXPECT_EQ(n, whole.size()) << c.what;
        EXPECT_EQ(kinds, c.kinds) << c.what;
        if (c.maxLine == 0) EXPECT_EQ(joined, c.text) << c.what;
    }
    const auto one = pf::ParseLines("[ Sec ] tail\n  Key One =  spaced value \r\n");
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].name, "Sec");
    EXPECT_EQ(one[1].name, "Key One");
    EXPECT_EQ(one[1].value, "spaced value ");
    EXPECT_EQ(one[1].ending, "\r\n");
}

TEST(Profile, MissingFilesAndTheSystemProfile) {
    vxtest::TempDir tmp;
    const std::string f = tmp / "new.ini";
    EXPECT_EQ(pf::GetString(f, "s", "k", "def"), "def");
    EXPECT_EQ(pf::GetInt(f, "s", "k", -3), -3);
    EXPECT_TRUE(pf::GetSectionNames(f).empty());
    EXPECT_TRUE(pf::DeleteKey(f, "s", "k"));
    EXPECT_FALSE(os::path::Exists(f)) << "nothing to delete creates no file";
    ASSERT_TRUE(pf::WriteString(f, "s", "k", "12abc"));
    EXPECT_EQ(pf::GetInt(f, "s", "k", 0), 12);
    EXPECT_FALSE(pf::WriteString(tmp / "no-folder/x.ini", "s", "k", "v"));

    // An existing file keeps its permissions across a write.
    chmod(f.c_str(), 0640);
    ASSERT_TRUE(pf::WriteString(f, "s", "k", "2"));
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A read-only profile stays as it is; a linked one is written through its link.
    chmod(f.c_str(), 0440);
    if (access(f.c_str(), W_OK) != 0) {   // root may write anyway
        EXPECT_FALSE(pf::WriteString(f, "s", "k", "3"));
        EXPECT_EQ(pf::GetString(f, "s", "k", ""), "2");
    }
    chmod(f.c_str(), 0640);
    ASSERT_EQ(symlink(f.c_str(), (tmp / "link.ini").c_str()), 0);
    ASSERT_TRUE(pf::WriteString(tmp / "link.ini", "s", "k", "4"));
    EXPECT_EQ(pf::GetString(f, "s", "k", ""), "4");
    struct stat lst;
    ASSERT_EQ(lstat((tmp / "link.ini").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));

    os::folders::SetWindows(tmp.path());
    ASSERT_TRUE(pf::WriteSystemString("Vexilor", "INI Filename", "/x/image.ini"));
    EXPECT_EQ(pf::GetString(tmp / "win.ini", "vexilor", "ini filename", ""), "/x/image.ini");
    EXPECT_EQ(pf::GetSystemString("VEXILOR", "INI FILENAME", ""), "/x/image.ini");
    os::folders::SetWindows("");
}

// A batch of writes replaces the file once, at its end: until then the file keeps its old
// bytes while our reads see the new values; a read-only file is refused at the first write.
TEST(Profile, ABatchOfWritesReplacesTheFileOnceAtItsEnd) {
    vxtest::TempDir tmp;
    const std::string file = tmp / "batch.ini";
    vxtest::WriteAll(file, "; note\n[A]\nx=1\n");
    struct stat before{};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    pf::BeginBatch(file);
    pf::BeginBatch(file);   // nested
    EXPECT_TRUE(pf::WriteString(file, "A", "x", "2"));
    EXPECT_TRUE(pf::WriteString(file, "B", "y", "3"));
    EXPECT_TRUE(pf::DeleteKey(file, "A", "missing"));
    EXPECT_EQ(pf::GetString(file, "A", "x", ""), "2");
    EXPECT_EQ(pf::GetSection(file, "B").size(), 1u);
    EXPECT_TRUE(pf::EndBatch(file));
    EXPECT_EQ(vxtest::ReadAll(file), "; note\n[A]\nx=1\n");   // the inner end writes nothing
    EXPECT_TRUE(pf::EndBatch(file));
    EXPECT_EQ(vxtest::ReadAll(file), "; note\n[A]\nx=2\n[B]\ny=3\n");
    struct stat after{};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);   // replaced, not written in place
    EXPECT_EQ(Python(tmp, kDump, file), "A\tx\t2\nB\ty\t3\n");

    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    if (access(file.c_str(), W_OK) != 0) {   // not when the tests run as a user who may write anyway
        pf::BeginBatch(file);
        EXPECT_FALSE(pf::WriteString(file, "A", "x", "4"));
        EXPECT_TRUE(pf::EndBatch(file));
        EXPECT_EQ(pf::GetString(file, "A", "x", ""), "2");
    }
    chmod(file.c_str(), 0644);
    EXPECT_TRUE(pf::EndBatch(file));   // an end without a batch changes nothing
}

// A write of what the file holds already leaves it alone (bytes, inode and time as they were:
// each replacement costs a sync); a changed value replaces it; a file that cannot be read is
// never replaced by text made without it.
TEST(Profile, WritesOfValuesAlreadyThereLeaveTheFileAlone) {
    vxtest::TempDir tmp;
    const std::string file = tmp / "same.ini";
    const std::string text = "; kept\r\n[A]\r\nx = 1 \r\ny=\r\n[B]\r\nz=2\r\n";
    struct Case {
        const char* what;
        std::function<bool()> write;
    } cases[] = {
        {"the same value, spaced otherwise", [&] { return pf::WriteString(file, "a", "X", "1"); }},
        {"an empty value", [&] { return pf::WriteString(file, "A", "y", ""); }},
        {"the same section", [&] { return pf::WriteSection(file, "B", {{"z", "2"}}); }},
        {"a missing key deleted", [&] { return pf::DeleteKey(file, "A", "none"); }},
        {"a batch of them", [&] {
             pf::BeginBatch(file);
             bool ok = pf::WriteString(file, "A", "x", "1") && pf::WriteString(file, "B", "z", "2");
             return pf::EndBatch(file) && ok;
         }},
    };
    for (const Case& c : cases) {
        vxtest::WriteAll(file, text);
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
        struct stat before{}, after{};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        EXPECT_TRUE(c.write()) << c.what;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(vxtest::ReadAll(file), text) << c.what;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mtim.tv_sec, 1000000000) << c.what;
    }
    // A changed value is written, through a replacement of the whole file.
    vxtest::WriteAll(file, text);
    struct stat before{}, after{};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    EXPECT_TRUE(pf::WriteString(file, "A", "x", "3"));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(vxtest::ReadAll(file), "; kept\r\n[A]\r\nx=3\r\ny=\r\n[B]\r\nz=2\r\n");
    EXPECT_NE(after.st_ino, before.st_ino);
    // Unchanged in a read-only file is still refused, as any write to it is.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    if (access(file.c_str(), W_OK) != 0) EXPECT_FALSE(pf::WriteString(file, "A", "x", "3"));
    // A file we may write but not read keeps what it holds.
    ASSERT_EQ(chmod(file.c_str(), 0200), 0);
    if (access(file.c_str(), R_OK) != 0) {
        EXPECT_FALSE(pf::WriteString(file, "C", "k", "v"));
        EXPECT_FALSE(pf::WriteSection(file, "C", {{"k", "v"}}));
        chmod(file.c_str(), 0644);
        EXPECT_EQ(vxtest::ReadAll(file), "; kept\r\n[A]\r\nx=3\r\ny=\r\n[B]\r\nz=2\r\n");
    }
    chmod(file.c_str(), 0644);
}
