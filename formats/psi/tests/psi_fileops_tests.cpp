// The file operators over string streams and files, and the confinement of a document's
// program: no file is written, deleted or renamed; reads stay beside the document and in
// the fonts folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "psi_ops_util.h"

namespace fs = std::filesystem;

namespace {
// Runs short PostScript programs through the interpreter and compares the text that comes back:
// what the program printed and the operand stack from the bottom up, or ERR with an error name.
// Tables of rows go through the fixture's runOver, which first binds the row's bytes to F. The
// confinement tests plant real files, point the interpreter at them with PS_SetFileFolders and
// look at the disk afterwards. Folders, current file and the fields of ctx outlast one runOver
// call, so the order of calls inside a test matters. The writeobject tests compare raw bytes, with
// Ghostscript's output or with literal tables.
struct Case {
    const char* data;
    const char* program;
    const char* expected;
};

// Maps each path under root to its contents, so comparing two snapshots with == shows a file
// created, deleted, renamed or rewritten. Times and permissions are not recorded.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Tested before is_regular_file, which follows links: a link to a file would otherwise be
        // stored as that file's text, and a link replaced by a copy would go unnoticed.
        if (e.is_symlink()) {
            out[e.path().string()] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            out[e.path().string()] = "<dir>";
        }
    }
    return out;
}
// Creates missing parent folders and replaces an existing file. The unnamed stream is destroyed at
// the end of its statement, so the text is written out before the caller goes on.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
}  // namespace

class PsiFileOpsTest : public PsiOpsTest {
protected:
    // Binds F to a file over the bytes, then runs the program.
    std::string runOver(const std::string& data, const std::string& program) {
        // The stream is opened over a pointer into this copy, and F still names it after the call
        // returns, so the bytes have to outlive the caller's temporary string.
        datas.push_back(data);
        PsObject key, f;
        PS_MakeFile(&f, PS_OpenStringStream(datas.back().data(), int32_t(datas.back().size())));
        PS_MakeName(&key, "F");
        PS_DictPut(PS_DictOf(PS_StackAt(&g_ps->dstack, 0)), &key, &f);
        const std::string r = run(program);
        clearStacks();
        return r;
    }
    // A deque, because push_back leaves earlier elements where they are. A vector would move its
    // strings when it grows, and short strings carry their bytes inside the object, so older
    // streams would point at freed memory.
    std::deque<std::string> datas;
};

TEST_F(PsiFileOpsTest, ReadingOperators) {
    // Results are listed bottom first. In the first row 4a and 4B give J and K, and the next read
    // returns 122, the first z. An odd last digit yields no byte: 4a4 gives only J and false. The
    // line end does not count towards readline's string, so abc with a newline fits in 3 bytes
    // while abcdef is a rangecheck.
    const Case cases[] = {
        // Digits taken, other bytes skipped, two digits a byte; what follows stays unread.
        {"4a 4Bzz7", "F 2 string readhexstring F read", "(JK)\ntrue\n122\ntrue\n"},
        {"4a4", "F 2 string readhexstring", "(J)\nfalse\n"},
        {"zz", "F 0 string readhexstring", "()\ntrue\n"},
        {"abcdef\n", "F 3 string readline", "ERR /rangecheck\n"},
        {"abc\n", "F 3 string readline", "(abc)\ntrue\n"},
        {"abc", "F 3 string readline", "(abc)\nfalse\n"},
        {"ab", "F 5 string readline", "(ab)\nfalse\n"},
        // CR LF read by two readline calls: the line, then an empty line.
        {"ab\r\ncd", "F 9 string readline F 9 string readline F 9 string readline",
         "(ab)\ntrue\n()\ntrue\n(cd)\nfalse\n"},
        {"abcd", "F 3 string readstring", "(abc)\ntrue\n"},
        {"ab", "F 3 string readstring", "(ab)\nfalse\n"},
        {"A", "F read F read", "65\ntrue\nfalse\n"},
        {"A", "F (ab) readonly readstring", "ERR /invalidaccess\n"},
        {"A", "F 1 readstring", "ERR /typecheck\n"},
        {"A", "F 65 write", "ERR /invalidaccess\n"},
        {"abc", "F dup closefile status F status", "false\nfalse\n"},
        {"abc", "F dup closefile closefile count", "0\n"},
        {"abc", "F status", "true\n"},
        {"abc", "1 status", "ERR /typecheck\n"},
        {"", "(*) {1} 10 string filenameforall count", "0\n"},
        {"", "currentobjectformat 0 setobjectformat currentobjectformat", "1\n0\n"},
        {"", "5 setobjectformat", "ERR /rangecheck\n"},
        {"", "1 setobjectformat save 3 setobjectformat restore currentobjectformat", "1\n"},
        {"", "currentfile type", "filetype\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(runOver(c.data, c.program), c.expected) << c.program;
}

TEST_F(PsiFileOpsTest, ClosingAFontProgramsFileMarksItsEnd) {
    for (const int32_t state : {0x1, 0x100}) {
        // Assigned anew each round, since the first round leaves 0x11 behind. Closing adds 0x10
        // only where 0x1 is set; 0x100 alone stays as it was.
        ctx->fontFlags = state;
        EXPECT_EQ(runOver("abc", "F closefile count"), "0\n");
        // While an embedded font is read, its end lets the scanner pass over the zeros.
        EXPECT_EQ(ctx->fontFlags, state == 0x1 ? 0x11 : 0x100);
    }
    ctx->fontFlags = 0;
}

TEST_F(PsiFileOpsTest, WritingToTheStandardOutput) {
    // Each dup keeps the file for the next operator and writehexstring takes the last copy, so the
    // stack ends empty and the result is the output alone. The doubled backslashes reach
    // PostScript as octal escapes for the bytes 1 and 255, written as 01ff. The text from print
    // has to come after the bytes written through the file.
    EXPECT_EQ(run("(%stdout) (w) file dup (hi) writestring dup 10 write "
                  "(\\001\\377) writehexstring (!) print flush"),
              "hi\n01ff!");
}

TEST_F(PsiFileOpsTest, DocumentProgramsTouchNoOtherFile) {
    const char* tmp = std::getenv("VX_TEST_TMP");
    // The process number keeps test runs going on at the same time out of each other's folders.
    const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("psi_fileops_" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path docDir = root / "docs" / "job", fonts = root / "engine" / "fonts";
    writeFile(docDir / "doc.ps", "%!PS\n");
    writeFile(docDir / "prolog.ps", "/P 42 def\n");
    writeFile(docDir / "lib" / "more.ps", "/M 7 def\n");
    writeFile(fonts / "ps_custom" / "Box.ps", "/B 9 def\n");
    writeFile(fonts / "Face.ps", "/F 3 def\n");
    writeFile(fonts / "cache" / "Kept.ps", "/K 4 def\n");
    writeFile(fonts / "ps_custom" / "more" / "Deep.ps", "/D 5 def\n");
    // This file and x really exist at the places that ../secret.txt and ../../x lead to from the
    // document's folder, so the errors expected below come from the confinement and not from a
    // missing file.
    writeFile(root / "docs" / "secret.txt", "secret");
    writeFile(root / "x", "outside");
    // A plain name beside the document whose target lies outside: it must be judged by where it
    // leads, not by how it is spelled.
    fs::create_symlink(root / "docs" / "secret.txt", docDir / "link");
    PS_SetFileFolders((docDir / "doc.ps").c_str(), fonts.c_str());
    // Taken once everything is planted and before the first program runs; later additions to the
    // tree would make the comparison at the end fail.
    const auto before = snapshot(root);

    const std::string secret = (root / "docs" / "secret.txt").string();
    const std::string longName(600, 'a');
    // Writing, deleting and renaming give invalidfileaccess whether or not the file exists. A
    // forbidden read gives undefinedfilename, the same as the missing nosuch.ps, so a program
    // cannot tell the two apart. A name with .. is refused even where it leads back to a readable
    // file, as lib/../prolog.ps does, while ./prolog.ps is accepted.
    const Case cases[] = {
        {"", "(x) (w) file", "ERR /invalidfileaccess\n"},
        {"", "(prolog.ps) (a) file", "ERR /invalidfileaccess\n"},
        {"", "(prolog.ps) (r+) file", "ERR /invalidfileaccess\n"},
        {"", "(f) deletefile", "ERR /invalidfileaccess\n"},
        {"", "(prolog.ps) deletefile", "ERR /invalidfileaccess\n"},
        {"", "(a) (b) renamefile", "ERR /invalidfileaccess\n"},
        {"", "(prolog.ps) (gone.ps) renamefile", "ERR /invalidfileaccess\n"},
        {"", "(../../x) run", "ERR /undefinedfilename\n"},
        {"", "(../secret.txt) (r) file", "ERR /undefinedfilename\n"},
        {"", "(lib/../prolog.ps) run", "ERR /undefinedfilename\n"},
        {"", "(link) (r) file", "ERR /undefinedfilename\n"},
        {"", "(/etc/passwd) (r) file", "ERR /undefinedfilename\n"},
        {"", "(%os%/etc/passwd) (r) file", "ERR /undefinedfilename\n"},
        {"", "(/etc/passwd) status (link) status", "false\nfalse\n"},
        {"", "(nosuch.ps) run", "ERR /undefinedfilename\n"},
        // Only the document's own folder: nothing below it either.
        {"", "(lib/more.ps) run M", "ERR /undefinedfilename\n"},
        {"", "(lib/more.ps) (r) file", "ERR /undefinedfilename\n"},
        {"", "(../job/prolog.ps) run", "ERR /undefinedfilename\n"},
        // Beside the document and in the fonts folder reads still work.
        {"", "(prolog.ps) run P", "42\n"},
        {"", "(./prolog.ps) run P", "42\n"},
        {"", "(prolog.ps) (r) file 20 string readline", "(/P 42 def)\ntrue\n"},
        {"", "(prolog.ps) status", "10\n10\n0\n0\ntrue\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(runOver(c.data, c.program), c.expected) << c.program;
    const std::string abs = (fonts / "ps_custom" / "Box.ps").string();
    EXPECT_EQ(runOver("", "(" + abs + ") run B"), "9\n");
    // The fonts folder and its custom-font folder are read, no other folder below it.
    EXPECT_EQ(runOver("", "(Face.ps) run F"), "3\n");
    EXPECT_EQ(runOver("", "(ps_custom/Box.ps) run B"), "9\n");
    // Both files exist and are tried by absolute path with run and by a path relative to the fonts
    // folder with file, such as cache/Kept.ps, so neither spelling nor operator gets round the
    // rule.
    for (const fs::path& below : {fonts / "cache" / "Kept.ps", fonts / "ps_custom" / "more" / "Deep.ps"}) {
        EXPECT_EQ(runOver("", "(" + below.string() + ") run"), "ERR /undefinedfilename\n") << below;
        const std::string relative = below.lexically_relative(fonts).string();
        EXPECT_EQ(runOver("", "(" + relative + ") (r) file"), "ERR /undefinedfilename\n") << relative;
    }
    EXPECT_EQ(runOver("", "(" + secret + ") (r) file"), "ERR /undefinedfilename\n");
    EXPECT_EQ(runOver("", "(" + (docDir / "lib" / "more.ps").string() + ") run"), "ERR /undefinedfilename\n");
    // The document itself may be named by its full path. Status gives its size twice, 5 for the
    // four characters and the newline, then two zeros and true.
    EXPECT_EQ(runOver("", "(" + (docDir / "doc.ps").string() + ") status"), "5\n5\n0\n0\ntrue\n");
    EXPECT_EQ(runOver("", "(" + longName + ") (r) file"), "ERR /limitcheck\n");
    EXPECT_EQ(runOver("", "(" + longName.substr(0, 300) + ") run"), "ERR /limitcheck\n");
    // The length is checked before access: a short name given to deletefile above is an
    // invalidfileaccess, this one a limitcheck.
    EXPECT_EQ(runOver("", "(" + longName.substr(0, 300) + ") deletefile"), "ERR /limitcheck\n");
    EXPECT_EQ(snapshot(root), before) << "the folders are unchanged";
    // A document opened by a name relative to the working folder runs under that name (a
    // page's job runs the document by it); the names beside it stay as they were.
    const fs::path was = fs::current_path();
    fs::current_path(root);
    PS_SetFileFolders("docs/job/doc.ps", fonts.c_str());
    EXPECT_EQ(runOver("", "(docs/job/doc.ps) status"), "5\n5\n0\n0\ntrue\n");
    // The document holds only a comment line, so the printed word shows that run found it and
    // returned.
    EXPECT_EQ(runOver("", "(docs/job/doc.ps) run (ran) ="), "ran\n");
    EXPECT_EQ(runOver("", "(prolog.ps) run P"), "42\n");
    // This path does exist from the working folder. Only the document's own name is accepted in
    // that form; other relative names are looked up beside the document or in the fonts folder.
    EXPECT_EQ(runOver("", "(docs/job/prolog.ps) run"), "ERR /undefinedfilename\n");
    EXPECT_EQ(runOver("", "(docs/secret.txt) (r) file"), "ERR /undefinedfilename\n");
    // Restored before root is removed, so that the process does not stay in a deleted folder and a
    // relative VX_TEST_TMP leads to the same place again.
    fs::current_path(was);
    // Without a document nothing relative is readable.
    PS_SetFileFolders(nullptr, nullptr);
    EXPECT_EQ(runOver("", "(prolog.ps) run"), "ERR /undefinedfilename\n");
    fs::remove_all(root);
}

// The interpreter's own temporaries are the only files deletefile and renamefile reach; a
// rename stays in their folder and replaces nothing; the job's end deletes what is left.
TEST_F(PsiFileOpsTest, OnlyTheInterpretersOwnTemporariesAreDeletedOrRenamed) {
    char a[512], b[512], c[512];
    ASSERT_EQ(PS_MakeTempFile("icc", a), 0);
    ASSERT_EQ(PS_MakeTempFile("icc", b), 0);
    ASSERT_EQ(PS_MakeTempFile(nullptr, c), 0);
    EXPECT_NE(std::string(a), std::string(b));
    ASSERT_TRUE(fs::exists(a) && fs::exists(b) && fs::exists(c));
    const fs::path folder = fs::path(a).parent_path();
    // Placed in the very folder of the temporaries but not made by PS_MakeTempFile, so being in
    // that folder is shown not to be enough for deletion or renaming.
    const fs::path outside = folder / ("psi_outside_" + std::to_string(getpid()));
    writeFile(outside, "keep");
    const std::string bName = fs::path(b).filename().string();
    const std::string A = a, out = outside.string();
    // The order matters: the refused renames need A to exist, and the last row repeats a deletion
    // that has just succeeded. By then A no longer counts as a temporary, hence invalidfileaccess.
    // A new name with a folder in it is refused, even when that folder is the right one; the name
    // of b is refused because b exists.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(-) deletefile", "ERR /invalidfileaccess\n"},
        {"(" + out + ") deletefile", "ERR /invalidfileaccess\n"},
        {"(" + out + ") (moved) renamefile", "ERR /invalidfileaccess\n"},
        {"(" + A + ") (../escaped) renamefile", "ERR /invalidfileaccess\n"},
        {"(" + A + ") (" + out + ") renamefile", "ERR /invalidfileaccess\n"},
        {"(" + A + ") (" + bName + ") renamefile", "ERR /undefinedfilename\n"},
        {"(" + A + ") deletefile count", "0\n"},
        {"(" + A + ") deletefile", "ERR /invalidfileaccess\n"},
    };
    for (const auto& [program, expected] : cases) EXPECT_EQ(runOver("", program), expected) << program;
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(b));
    const std::string renamed = (folder / ("psi_renamed_" + std::to_string(getpid()))).string();
    EXPECT_EQ(runOver("", "(" + std::string(b) + ") (" + fs::path(renamed).filename().string() + ") renamefile count"),
              "0\n");
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(renamed));
    // The rename carries the ownership over to the new name. Without that the end of the job would
    // leave the file behind.
    EXPECT_EQ(PS_IsTempFile(renamed.c_str()), 1);
    PS_EndJob();
    EXPECT_FALSE(fs::exists(renamed));
    // No program touched c; the end of the job deletes it all the same.
    EXPECT_FALSE(fs::exists(c));
    fs::remove(outside);
}

TEST_F(PsiFileOpsTest, RunOfTheCurrentFileTakesThePageOfItsStartOffset) {
    const char* tmp = std::getenv("VX_TEST_TMP");
    const fs::path root = fs::path(tmp ? tmp : "/tmp") / ("psi_runpage_" + std::to_string(getpid()));
    fs::remove_all(root);
    // The prolog and each page print one line of their own, so the output tells which sections ran
    // and in what order.
    std::string doc = "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n%%BeginProlog\n(prolog) =\n%%EndProlog\n";
    for (int p = 1; p <= 3; ++p)
        doc += "%%Page: " + std::to_string(p) + " " + std::to_string(p) + "\n(page " + std::to_string(p) + ") =\n%%PageTrailer\n";
    doc += "%%Trailer\n%%EOF\n";
    writeFile(root / "doc.ps", doc);
    // Byte for byte the same as doc.ps, so a different result can come only from which file is the
    // current one.
    writeFile(root / "other.ps", doc);
    PS_SetFileFolders((root / "doc.ps").c_str(), nullptr);
    PS_SetCurrentFile((root / "doc.ps").c_str(), nullptr);
    const std::string all = "prolog\npage 1\npage 2\npage 3\n";
    EXPECT_EQ(runOver("", "(doc.ps) run"), all);
    // In mode 0 a start offset that is not zero makes run take the prolog and the page in
    // pageNumber, here page 2. The offset is not used as a byte position, as it is in mode 2
    // below.
    ctx->startOffset = 1;
    ctx->pageNumber = 2;
    EXPECT_EQ(runOver("", "(doc.ps) run"), "prolog\npage 2\n");
    // Another file runs from its start; a page past the end is the last.
    EXPECT_EQ(runOver("", "(other.ps) run"), all);
    ctx->pageNumber = 7;
    EXPECT_EQ(runOver("", "(doc.ps) run"), "prolog\npage 3\n");
    // In a PDF object mode the current file is a sub-file from the start offset on.
    const size_t third = doc.find("(page 3)");
    // Now a byte position: reading starts at the third page's program text, so neither the prolog
    // nor the earlier pages print.
    ctx->startOffset = int32_t(third);
    ctx->mode = 2;
    const std::string sub = runOver("", "(doc.ps) run");
    ctx->mode = 0;
    EXPECT_EQ(sub, "page 3\n");
    ctx->startOffset = 0;
    PS_SetCurrentFile(nullptr, nullptr);
    PS_SetFileFolders(nullptr, nullptr);
    fs::remove_all(root);
}

namespace {
// Each program's standard output in one Ghostscript run.
std::vector<std::string> ghostscriptOutputs(const std::vector<std::string>& programs) {
    std::vector<std::string> lines;
    // The marker line precedes each program's output. Restore undoes a program's object format
    // before the next one starts; it takes the save object from the top of the stack, so a program
    // must leave nothing there.
    for (const std::string& p : programs) lines.push_back("(@@@\\n) print flush save " + p + " flush restore");
    return psi_ops::ghostscriptRuns(lines, "-dSAFER", "2>/dev/null");
}
}  // namespace

TEST_F(PsiFileOpsTest, WriteObjectMatchesGhostscript) {
    const char* objects[] = {"5", "-2", "2.5", "/nm", "(str)", "()", "true", "null",
                             "[1 [2 3] (a) /b 4]", "{1 add}", "[[1.5 (x)] /q cvx [2]]"};
    std::vector<std::string> programs;
    for (int format = 1; format <= 4; ++format)
        for (const char* o : objects)
            programs.push_back(std::to_string(format) + " setobjectformat (%stdout) (w) file " + o +
                               " 7 writeobject");
    const auto theirs = ghostscriptOutputs(programs);
    // Has to stop the test, since the loop indexes theirs by program: 4 formats times 11 objects
    // make 44 outputs.
    ASSERT_EQ(theirs.size(), programs.size());
    for (size_t i = 0; i < programs.size(); ++i) {
        // The recorded output accumulates, so it is emptied before each program whose bytes are
        // compared.
        RecordingStream::text().clear();
        restart();
        EXPECT_EQ(exec(programs[i]), "") << programs[i];
        EXPECT_EQ(RecordingStream::text(), theirs[i]) << programs[i];
    }
}

TEST_F(PsiFileOpsTest, WriteObjectRules) {
    // A dictionary: key, value pairs, texts in the order met (Ghostscript does not write these).
    RecordingStream::text().clear();
    EXPECT_EQ(exec("(%stdout) (w) file << /k (v) >> 3 writeobject"), "");
    // A 4-byte header (128, one top-level object, total length 30 with the high byte first), then
    // 8-byte objects holding type, tag, length and offset. Offsets count from the end of the
    // header: three objects take 24 bytes, so k lies at 24 and v at 25, and 4 + 24 + 2 = 30.
    const unsigned char dict[] = {128, 1, 0, 30, 15, 3, 0, 2, 0, 0, 0, 8, 3, 0, 0, 1,
                                  0, 0, 0, 24, 5, 0, 0, 1, 0, 0, 0, 25, 'k', 'v'};
    EXPECT_EQ(RecordingStream::text(), std::string(reinterpret_cast<const char*>(dict), sizeof dict));
    clearStacks();
    // Nested composites lay their children depth first; Ghostscript lays them breadth first.
    RecordingStream::text().clear();
    EXPECT_EQ(exec("(%stdout) (w) file [[[1]] [2]] 0 writeobject"), "");
    // Six objects of 8 bytes and the header make 52. The outer array's two children start at 8.
    // The first child's contents are at 24 and their own child at 32, before the second child's
    // contents at 40; breadth first would put those at 32.
    const unsigned char nested[] = {128, 1, 0, 52, 9, 0, 0, 2, 0, 0, 0, 8,  9, 0, 0, 1, 0, 0, 0, 24,
                                    9,   0, 0, 1,  0, 0, 0, 40, 9, 0, 0, 1, 0, 0, 0, 32, 1, 0, 0, 0,
                                    0,   0, 0, 1,  1, 0, 0, 0,  0, 0, 0, 2};
    EXPECT_EQ(RecordingStream::text(), std::string(reinterpret_cast<const char*>(nested), sizeof nested));
    clearStacks();
    // The extended header past 32,750 bytes of entries and texts.
    RecordingStream::text().clear();
    EXPECT_EQ(exec("(%stdout) (w) file 40000 string 0 writeobject"), "");
    const std::string& t = RecordingStream::text();
    ASSERT_EQ(t.size(), 8u + 8u + 40000u);
    // A zero second byte marks the extended header, followed by a 2-byte count and a 4-byte
    // length: 8 + 8 + 40000 = 40016, or 0x9c50. The explicit 8 is needed because the literal
    // contains zero bytes.
    EXPECT_EQ(t.substr(0, 8), std::string("\x80\x00\x00\x01\x00\x00\x9c\x50", 8));
    clearStacks();
    // A tag must fit in one byte, so 256 fails. The third row stores an array in itself, which
    // would nest without end and stops with limitcheck. Object format 0 turns writeobject off
    // altogether.
    const Case cases[] = {
        {"", "(%stdout) (w) file 1 256 writeobject", "ERR /rangecheck\n"},
        {"", "(%stdout) (w) file /add load 0 writeobject", "ERR /typecheck\n"},
        {"", "(%stdout) (w) file [0] dup dup 0 exch put 0 writeobject", "ERR /limitcheck\n"},
        {"", "0 setobjectformat (%stdout) (w) file 1 0 writeobject", "ERR /undefined\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(runOver(c.data, c.program), c.expected) << c.program;
}

TEST_F(PsiFileOpsTest, TokenOnStringsAndFiles) {
    // On a string, token leaves the rest, the token and true, or false alone when only blanks
    // remain. The number 12 needs its delimiter, which is consumed, whereas a closing brace ends a
    // procedure by itself, so both blanks stay in front of x. A file returns no rest, because its
    // position has moved on.
    const Case cases[] = {
        // The delimiter after the token is consumed with it, as Ghostscript does.
        {"", "(12 abc) token", "(abc)\n12\ntrue\n"},
        {"", "(   ) token", "false\n"},
        {"", "() token", "false\n"},
        {"", "(/a) token", "()\n/a\ntrue\n"},
        {"", "({1 {2} 3}  x) token pop exch", "{1 {2} 3}\n(  x)\n"},
        {"", "({1 2) token", "ERR /syntaxerror\n"},
        {"", "(}) token", "ERR /syntaxerror\n"},
        {"", "(abc) token pop xcheck exch", "true\n()\n"},
        {"", "1 token", "ERR /typecheck\n"},
        {"2.5 (s) /n", "F token F token F token F token", "2.5\ntrue\n(s)\ntrue\n/n\ntrue\nfalse\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(runOver(c.data, c.program), c.expected) << c.program;
}
