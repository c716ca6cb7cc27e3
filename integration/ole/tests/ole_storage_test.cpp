// The OLE library's storage services as the core's stubs call them: compound files made by
// gsf listed and read with olefile's names and bytes, files created through the services
// read back by olefile, the modes, seeks and sharing violations, and stream extraction
// written whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <csignal>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "os/module.h"
#include "os/text.h"
#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/types.h"
#include "temp_dir.h"

namespace {

// Holds the library's storage entries as typed pointers, so the tests call them as a client would,
// through handles and int32_t results. Ole fills the table once per process, and the fixture
// builds a compound file of nine known streams with gsf before each test. Reads are checked
// against the bytes kept in streams_, and created files against olefile run through Shell. A
// storage handle comes from openStorage and a stream handle from openStream on that storage; the
// tests close streams before the storage that holds them.
struct Services {
    int32_t (*isStorage)(const char*);
    int32_t (*openStorage)(VXLPARAM, const char*, int32_t, VXLPARAM*);
    int32_t (*contents)(VXLPARAM, int32_t*, char***);
    int32_t (*openStream)(VXLPARAM, const char*, int32_t, VXLPARAM*);
    int32_t (*close)(VXLPARAM);
    int32_t (*stat)(VXLPARAM, FLR_StatusRecord*);
    int32_t (*read)(VXLPARAM, void*, int32_t);
    int32_t (*write)(VXLPARAM, const void*, int32_t);
    int32_t (*seek)(VXLPARAM, int32_t, int32_t);
    int32_t (*extract)(const char*, const char*, const char*);
};

// F is deduced from the table's member, so the untyped address is cast to that member's own
// signature. A name that is not found leaves a null for the caller to check.
template <class F>
void Bind(os::Handle m, const char* name, F*& out) {
    out = reinterpret_cast<F*>(os::module::GetProcAddress(m, name));
}

// The static initialiser runs once, and its result is kept even when it fails. One missing entry
// makes the whole table unavailable, so a test never meets a null pointer inside it.
const Services* Ole() {
    static Services s{};
    static bool loaded = [] {
        os::Handle m = os::module::LoadLibrary(VX_ENGINE_DIR "/VX2_ole.so");
        if (!m) return false;
        Bind(m, "iOLE_IsStorageFile", s.isStorage);
        Bind(m, "iOLE_OpenStorageFile", s.openStorage);
        Bind(m, "iOLE_StorageContents", s.contents);
        Bind(m, "iOLE_OpenStreamInStorage", s.openStream);
        Bind(m, "iOLE_CloseStorage", s.close);
        Bind(m, "iOLE_StreamStat", s.stat);
        Bind(m, "iOLE_StreamHugeRead", s.read);
        Bind(m, "iOLE_StreamHugeWrite", s.write);
        Bind(m, "iOLE_StreamSeek", s.seek);
        Bind(m, "iOLE_ExtractStreamToFile", s.extract);
        return s.isStorage && s.openStorage && s.contents && s.openStream && s.close && s.stat && s.read && s.write &&
               s.seek && s.extract;
    }();
    return loaded ? &s : nullptr;
}

// rc receives the raw status from pclose, where 0 means a clean exit. It stays untouched if popen
// fails, which is why callers start it at -1. Standard error is captured only where the command
// itself redirects it.
std::string Shell(const std::string& cmd, int* rc = nullptr) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int st = pclose(p);
        if (rc) *rc = st;
    }
    return out;
}

std::string ReadAll(const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& f, const std::string& b) { std::ofstream(f, std::ios::binary) << b; }

// Repeatable bytes that a test can build again for comparison. The i / 97 term breaks the 256-byte
// cycle of i * 13: with seed 3, byte 0 is 3 but byte 256 is 5, so a block read from the wrong
// place shows up.
std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i * 13 + seed + i / 97);
    return s;
}

class OleStorage : public ::testing::Test {
protected:
    void SetUp() override {
        ole_ = Ole();
        ASSERT_NE(ole_, nullptr) << "VX2_ole.so and its entries";
        // Missing tools skip the test, while a missing library has already failed it above.
        if (Shell("command -v gsf >/dev/null && /usr/bin/python3 -c 'import olefile' 2>/dev/null && echo y") != "y\n")
            GTEST_SKIP() << "gsf or python3-olefile missing";
        std::string tmpl = vxtest::MakeTempDir("vxole");
        ASSERT_FALSE(tmpl.empty());
        dir_ = tmpl;
        // Nine streams: the listing's array grows past its first eight cells.
        std::string list;
        for (int i = 0; i < 9; ++i) {
            std::string name = "Stream" + std::to_string(i);
            // The sizes run from 3 to 12003 bytes. Stream0 to Stream2 lie under the 4096-byte
            // limit below which compound files normally pack streams into the mini stream, and the
            // others lie above it, so both layouts are read.
            streams_[name] = Pattern(size_t(i) * 1500 + 3, i);
            WriteAll(dir_ + "/" + name, streams_[name]);
            list += " " + name;
        }
        int rc = -1;
        std::string out = Shell("cd " + dir_ + " && gsf createole peer.ole" + list + " 2>&1", &rc);
        ASSERT_EQ(rc, 0) << out;
        file_ = dir_ + "/peer.ole";
    }
    void TearDown() override {
        // dir_ is still empty when SetUp stopped early, and then there is nothing to remove.
        if (!dir_.empty()) Shell("rm -rf '" + dir_ + "'");
    }
    // The buffer is sized from stat and then cut to what read returned, so a short read shows as a
    // difference and a failed one as an empty string. The storage stays open for the caller.
    std::string StreamText(VXLPARAM st, const std::string& name) {
        VXLPARAM s = 0;
        if (ole_->openStream(st, name.c_str(), FLR_READ, &s) != 0) return "<none>";
        FLR_StatusRecord rec{};
        ole_->stat(s, &rec);
        std::string out(size_t(rec.size), '\0');
        int32_t got = ole_->read(s, out.data(), int32_t(out.size()));
        ole_->close(s);
        out.resize(got < 0 ? 0 : size_t(got));
        return out;
    }

    const Services* ole_ = nullptr;
    std::string dir_, file_;
    std::map<std::string, std::string> streams_;
};

TEST_F(OleStorage, ListsAndReadsWhatOlefileSees) {
    EXPECT_EQ(ole_->isStorage(file_.c_str()), 1);
    VXLPARAM st = 0;
    ASSERT_EQ(ole_->openStorage(0, file_.c_str(), FLR_READ, &st), 0);
    int32_t count = 0;
    char** names = nullptr;
    ASSERT_EQ(ole_->contents(st, &count, &names), 0);
    ASSERT_EQ(count, 9);
    std::set<std::string> ours;
    // The names and the array are separate allocations that the caller owns, so the array is freed
    // last.
    for (int32_t i = 0; i < count; ++i) {
        ours.insert(names[i]);
        RMM_Free(names[i]);
    }
    RMM_Free(names);
    // Both listings go into sets, because the two readers need not agree on the order.
    std::string listed = Shell("/usr/bin/python3 -c \"import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\n"
                               "for e in o.listdir(): print('/'.join(e))\" " + file_);
    std::set<std::string> theirs;
    std::istringstream in(listed);
    for (std::string line; std::getline(in, line);) theirs.insert(line);
    EXPECT_EQ(ours, theirs);
    for (const auto& [n, b] : streams_) EXPECT_EQ(StreamText(st, n), b) << n;

    VXLPARAM s = 0;
    ASSERT_EQ(ole_->openStream(st, "Stream3", FLR_READ, &s), 0);
    // Origin 1 counts from the start, 2 from the current position and 3 from the end. Thus 10 from
    // the start and then 5 onward gives 15, and 0 from the end gives the size, 4503.
    EXPECT_EQ(ole_->seek(s, 0, 4), -1) << "origin 4";
    EXPECT_EQ(ole_->seek(s, 10, 1), 10);
    EXPECT_EQ(ole_->seek(s, 5, 2), 15);
    EXPECT_EQ(ole_->seek(s, 0, 3), int32_t(streams_["Stream3"].size()));
    // A position far past the end is accepted as long as it fits in 31 bits; the next step, one
    // further, does not fit.
    EXPECT_EQ(ole_->seek(s, INT32_MAX, 1), INT32_MAX);
    EXPECT_EQ(ole_->seek(s, 1, 2), -1) << "a position past 31 bits is no position";
    VXLPARAM none = 0;
    EXPECT_EQ(ole_->openStream(st, "Stream3", 5, &none), -1) << "unknown mode";
    ole_->close(s);
    // st is still open for reading here, and that is what makes this a sharing violation with its
    // own code instead of the general -1.
    EXPECT_EQ(ole_->openStorage(0, file_.c_str(), FLR_READWRITE, &none), -8201) << "a writer while it is read";
    EXPECT_EQ(ole_->openStorage(0, file_.c_str(), 7, &none), -1);
    ole_->close(st);
}

TEST_F(OleStorage, APlainFileIsNoStorage) {
    const std::string plain = dir_ + "/Stream0";
    EXPECT_EQ(ole_->isStorage(plain.c_str()), 0);
    // The odd starting value shows that a failed open sets the handle to 0 and does not leave it
    // alone.
    VXLPARAM st = 77;
    EXPECT_EQ(ole_->openStorage(0, plain.c_str(), FLR_READ, &st), -1);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ole_->openStorage(0, (dir_ + "/missing").c_str(), FLR_READ, &st), -1);
}

TEST_F(OleStorage, CreatedFilesOpenInOlefileWithTheirBytes) {
    const std::string made = dir_ + "/made.ole";
    // 100000 bytes and 12 bytes fall on either side of the usual mini stream limit, so writing is
    // tried in both layouts.
    const std::string bytes = Pattern(100000, 9), small = "small stream";
    {
        VXLPARAM st = 0, sub = 0, s = 0;
        ASSERT_EQ(ole_->openStorage(0, made.c_str(), FLR_CREATE, &st), 0);
        ASSERT_EQ(ole_->openStream(st, "CONTENTS", FLR_CREATE, &s), 0);
        EXPECT_EQ(ole_->write(s, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
        FLR_StatusRecord rec{};
        ASSERT_EQ(ole_->stat(s, &rec), 0);
        EXPECT_EQ(rec.size, bytes.size());
        ole_->close(s);
        // With a storage handle as the first argument, the name is that of an element inside it;
        // with 0 it is a path on disk.
        ASSERT_EQ(ole_->openStorage(st, "Inner", FLR_CREATE, &sub), 0);
        ASSERT_EQ(ole_->openStream(sub, "Note", FLR_CREATE, &s), 0);
        EXPECT_EQ(ole_->write(s, small.data(), int32_t(small.size())), int32_t(small.size()));
        ole_->close(s);
        ole_->close(sub);
        // A second exclusive open of the same element is refused while the first holds it.
        ASSERT_EQ(ole_->openStream(st, "CONTENTS", FLR_READ, &s), 0);
        VXLPARAM again = 0;
        // Both opens ask for reading, so it is the second handle itself that is refused and not a
        // clash of modes.
        EXPECT_EQ(ole_->openStream(st, "CONTENTS", FLR_READ, &again), -1);
        ole_->close(s);
        ole_->close(st);
    }
    // The script joins an element's path with underscores to find its expected bytes, so
    // Inner/Note is compared with want_Inner_Note.
    WriteAll(dir_ + "/want_CONTENTS", bytes);
    WriteAll(dir_ + "/want_Inner_Note", small);
    int rc = -1;
    // The listing is sorted to give the output a fixed order, and standard error is merged so that
    // a Python failure appears in the message.
    std::string out = Shell("/usr/bin/python3 -c \"import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\n"
                            "for e in sorted(o.listdir()):\n"
                            "  w=open(sys.argv[2]+'/want_'+'_'.join(e),'rb').read()\n"
                            "  print('/'.join(e), o.openstream(e).read()==w)\" " + made + " " + dir_ + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "CONTENTS True\nInner/Note True\n");
}

// A narrow name is widened by the code page in force at each open: the library keeps the last
// name it widened, and a change of code page between two opens of the same bytes must not
// reuse it ("Str\xF6m" is "Ström" in 1252 and "Strцm" in 1251).
TEST_F(OleStorage, NamesAreWidenedByTheCodePageInForceAtEachOpen) {
    const std::string made = dir_ + "/pages.ole";
    // The code page belongs to the whole process, so the old one is put back at the end for the
    // tests that follow.
    const uint32_t was = os::text::GetACP();
    ASSERT_TRUE(os::text::SetACP(1252));
    VXLPARAM st = 0, s = 0;
    ASSERT_EQ(ole_->openStorage(0, made.c_str(), FLR_CREATE, &st), 0);
    ASSERT_EQ(ole_->openStream(st, "Str\xF6m", FLR_CREATE, &s), 0);
    EXPECT_EQ(ole_->write(s, "x", 1), 1);
    ole_->close(s);
    // The handle is zeroed before each open, so the check after it cannot close one that is
    // already closed.
    s = 0;
    EXPECT_EQ(ole_->openStream(st, "Str\xF6m", FLR_READ, &s), 0);
    if (s) ole_->close(s);
    // In 1251 the same bytes spell another name, which this file does not hold. Going back to 1252
    // then finds the stream again.
    ASSERT_TRUE(os::text::SetACP(1251));
    s = 0;
    EXPECT_EQ(ole_->openStream(st, "Str\xF6m", FLR_READ, &s), -1);
    if (s) ole_->close(s);
    ASSERT_TRUE(os::text::SetACP(1252));
    s = 0;
    EXPECT_EQ(ole_->openStream(st, "Str\xF6m", FLR_READ, &s), 0);
    if (s) ole_->close(s);
    os::text::SetACP(was);
    ole_->close(st);
}

TEST_F(OleStorage, ExtractionWritesTheWholeFileOrLeavesTheOldOne) {
    const std::string out = dir_ + "/out.bin";
    ASSERT_EQ(ole_->extract(file_.c_str(), "Stream8", out.c_str()), 0);
    EXPECT_EQ(ReadAll(out), streams_["Stream8"]);
    WriteAll(out, "the old file");
    // A missing stream and a source that is no compound file both fail with the old contents still
    // in place.
    EXPECT_EQ(ole_->extract(file_.c_str(), "NoSuchStream", out.c_str()), -1);
    EXPECT_EQ(ole_->extract((dir_ + "/Stream0").c_str(), "Stream8", out.c_str()), -1) << "not a compound file";
    EXPECT_EQ(ReadAll(out), "the old file");
    EXPECT_EQ(ole_->extract(file_.c_str(), "Stream8", (dir_ + "/no/such/folder/out").c_str()), -1);
    // A copy killed part-way leaves the old file: the new bytes go to a temporary only.
    const std::string big = dir_ + "/big.ole";
    // 48 << 20 is 50331648 bytes, which gives the kill a chance to land in the middle of the copy.
    WriteAll(dir_ + "/Huge", Pattern(size_t(48) << 20, 3));
    int rc = -1;
    Shell("cd " + dir_ + " && gsf createole big.ole Huge 2>&1", &rc);
    ASSERT_EQ(rc, 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ole_->extract(big.c_str(), "Huge", out.c_str());
        // _exit ends the child without running the exit handlers it inherited from the test
        // process.
        _exit(0);
    }
    usleep(20000);
    // If the child has already ended, its process number stays reserved until waitpid, so the
    // signal cannot reach another process.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The expected bytes follow from how the child ended: by the signal, the old text; by its own
    // exit, the complete new stream.
    EXPECT_EQ(ReadAll(out), WIFSIGNALED(status) ? "the old file" : Pattern(size_t(48) << 20, 3));
}

} // namespace
