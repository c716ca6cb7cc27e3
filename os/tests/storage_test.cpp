// Structured storage: files we write read back by python3's olefile and gsf with the same
// names and bytes, files gsf writes read by us, storages on global blocks, sharing modes
// within the process, and files that are no compound files.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <unistd.h>

#include "os/cfb.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "os/storage.h"
#include "os/text.h"
#include "test_support.h"

using namespace os::ole;
using os::com::Ptr;
using os::com::S_FALSE;
using os::com::S_OK;

namespace {

// Checks that compound files move unchanged between this storage code and other readers and
// writers, and that it refuses what it should. Most tests make storages from generated byte
// patterns, release or reopen them, then compare names and contents through the helpers here or
// through python3's olefile and gsf run in a shell. Elements are opened exclusively, so each
// helper lets its stream go on return and the same name can be opened again. Several tests end by
// checking the process-wide count of open storages, so a reference left alive in one shows up
// there.
std::string Shell(const std::string& cmd, int* rc = nullptr) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int s = pclose(p);
        if (rc) *rc = s;
    }
    return out;
}

// True only if gsf is on the path and olefile imports in /usr/bin/python3, the same interpreter
// the tests call by its full path. Tests that need these programs skip themselves otherwise.
bool HavePeers() {
    return Shell("command -v gsf >/dev/null && /usr/bin/python3 -c 'import olefile' 2>/dev/null && echo y") == "y\n";
}

// The result is a temporary. U(x).c_str() passed straight into a call holds until that call's full
// expression ends, but the pointer must not be kept beyond it.
std::u16string U(const std::string& s) { return os::text::Utf8ToUtf16(s); }

// The first test spells this value again as the text olefile prints, so the two must change
// together.
constexpr os::com::Guid kClass{0xB35B5100, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};

// Bytes that depend on their position and on the seed. i * 31 alone repeats every 256 bytes, which
// would hide swapped 512-byte sectors; i / 509 breaks that. With seed 1, byte 0 is 1 and byte 512
// is 15872 + 1 + 1, which is 2 modulo 256. Different seeds tell streams of equal length apart.
std::string Pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i * 31 + seed + i / 509);
    return s;
}

// Writes one whole stream and releases it on return. A failed ASSERT leaves only this helper, so
// the calling test records the failure but carries on.
void PutStream(IStorage* st, const std::string& name, const std::string& bytes) {
    Ptr<IStream> s;
    ASSERT_EQ(st->CreateStream(U(name).c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.put()), S_OK)
        << name;
    uint32_t put = 0;
    ASSERT_EQ(s->Write(bytes.data(), uint32_t(bytes.size()), &put), S_OK);
    ASSERT_EQ(put, bytes.size());
}

std::string GetStream(IStorage* st, const std::string& name) {
    Ptr<IStream> s;
    if (st->OpenStream(U(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()) != S_OK) return "<none>";
    STATSTG info;
    // Asking for no name means there is no pwcsName to free here.
    s->Stat(&info, STATFLAG_NONAME);
    std::string out(size_t(info.cbSize), '\0');
    uint32_t got = 0;
    s->Read(out.data(), uint32_t(out.size()), &got);
    // A short read leaves a shorter string, so it fails the caller's comparison and isn't hidden
    // by trailing zeros.
    out.resize(got);
    return out;
}

// A new storage for writing on lock bytes over a fresh global block.
void NewStorageOnBlock(Ptr<ILockBytes>& bytes, Ptr<IStorage>& st) {
    // The true hands the block to the lock bytes, which free it on their last release. The global
    // block test counts on this when it compares block counts.
    ASSERT_EQ(CreateILockBytesOnHGlobal(0, true, bytes.put()), S_OK);
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, st.put()),
              S_OK);
}

// Names of the direct children, in the order the enumerator gives them; nested storages are listed
// but not entered.
std::vector<std::string> Names(IStorage* st) {
    Ptr<IEnumSTATSTG> e;
    std::vector<std::string> out;
    if (st->EnumElements(0, nullptr, 0, e.put()) != S_OK) return out;
    STATSTG s;
    uint32_t got = 0;
    while (e->Next(1, &s, &got) == S_OK && got == 1) {
        out.push_back(os::text::Utf16ToUtf8(s.pwcsName));
        // Each name is allocated for the caller, so it has to be freed on every round, after the
        // UTF-8 copy is made.
        CoTaskMemFree(s.pwcsName);
    }
    return out;
}

// Writes a file with a nested storage, lets it go, then checks it three ways: olefile compares
// every stream's bytes, gsf lists the names, and our own reader opens it again. The 8 MiB stream
// alone fills 16384 sectors of 512 bytes, which takes 128 FAT sectors, more than the 109 the
// header can list.
TEST(Storage, FilesWeWriteReadTheSameInOlefileAndGsf) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    vxtest::TempDir dir;
    // Every size class: empty, mini, the cut-off, several sectors, and one large enough that
    // its FAT needs DIFAT sectors.
    std::map<std::string, std::string> streams = {{"CONTENTS", Pattern(70000, 1)}, {"Small", Pattern(100, 2)},
                                                  {"Cutoff", Pattern(4096, 3)}, {"Empty", ""},
                                                  {"Large", Pattern(8u << 20, 4)}};
    std::map<std::string, std::string> nested;
    // Sizes run 1, 301, 601 up to 2401 bytes, all below the 4096-byte cut-off, so all nine share
    // the mini stream.
    for (int i = 0; i < 9; ++i) nested["Item" + std::to_string(i)] = Pattern(size_t(i * 300 + 1), 10 + i);
    const std::string file = dir / "made.stg";
    {
        // Declared inside a block so that root and sub are released before other programs read the
        // file. sub is declared later and therefore goes first.
        Ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(U(file).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, root.put()),
                  S_OK);
        ASSERT_EQ(root->SetClass(kClass), S_OK);
        for (const auto& [n, b] : streams) PutStream(root.get(), n, b);
        Ptr<IStorage> sub;
        ASSERT_EQ(root->CreateStorage(u"Pages", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.put()),
                  S_OK);
        for (const auto& [n, b] : nested) PutStream(sub.get(), n, b);
        // The user type is kept in a stream of its own, "\x01CompObj". It has no want_ file, so
        // the script below prints its length where the others print "same".
        uint32_t fmt = os::clipboard::RegisterClipboardFormat("Vexilor Document");
        ASSERT_EQ(WriteFmtUserTypeStg(root.get(), fmt, u"Vexilor Document"), S_OK);
        ASSERT_EQ(root->Commit(0), S_OK);
    }
    // The block above has ended, so nothing may still hold the file.
    EXPECT_EQ(OpenStorageCount(), 0u);
    // The expected bytes go beside the storage under flat names: the script turns "Pages/Item0"
    // into want_Pages_Item0 to find its partner.
    for (const auto& [n, b] : streams) vxtest::WriteAll(dir / ("want_" + n), b);
    for (const auto& [n, b] : nested) vxtest::WriteAll(dir / ("want_Pages_" + n), b);
    // Stays -1 if the shell can't be started, so the check for 0 fails then too.
    int rc = -1;
    // Prints the root's class, then one line per stream in sorted order. Errors join the output so
    // that a failing assertion shows the Python traceback.
    std::string out = Shell(
        "/usr/bin/python3 -c \"import olefile,sys,os\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "print(o.root.clsid)\n"
        "for e in sorted(o.listdir(streams=True)):\n"
        "  n='/'.join(e)\n"
        "  w=os.path.join(sys.argv[2],'want_'+n.replace('/','_'))\n"
        "  d=o.openstream(e).read()\n"
        "  print(n, 'same' if os.path.exists(w) and open(w,'rb').read()==d else len(d))\n\" '" +
            file + "' '" + dir.path() + "' 2>&1",
        &rc);
    ASSERT_EQ(rc, 0) << out;
    std::string want = "B35B5100-2901-101B-A25F-04021C007002\n";
    // The set puts the lines in the order the script's sorted() gives: "Pages/Item0" falls between
    // "Large" and "Small", and capitals sort before small letters, so "CONTENTS" precedes
    // "Cutoff".
    std::set<std::string> sorted;
    for (const auto& [n, b] : streams) sorted.insert(n + " same");
    for (const auto& [n, b] : nested) sorted.insert("Pages/" + n + " same");
    for (const std::string& s : sorted) want += s + "\n";
    // The user-type stream sorts first by its control character.
    EXPECT_NE(out.find("\x01" "CompObj"), std::string::npos) << out;
    // Copies the output line by line without the CompObj line, whose length isn't fixed here. The
    // compare covers 8 characters, the control character and 7 letters. The literal is split
    // because "\x01C" would be read as one hex escape.
    std::string withoutCompObj;
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        if (out.compare(at, 8, "\x01" "CompObj") != 0) withoutCompObj += out.substr(at, nl - at + 1);
    EXPECT_EQ(withoutCompObj, want);

    std::string listed = Shell("gsf list '" + file + "' 2>&1", &rc);
    EXPECT_EQ(rc, 0) << listed;
    EXPECT_NE(listed.find("CONTENTS"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Pages"), std::string::npos) << listed;

    // And back through our own reader: the nine nested names in full, the same bytes.
    Ptr<IStorage> again;
    // Deny-write is enough for a root opened to read; the elements below it are still opened
    // exclusively.
    ASSERT_EQ(StgOpenStorage(U(file).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, again.put()), S_OK);
    Guid clsid;
    ASSERT_EQ(ReadClassStg(again.get(), &clsid), S_OK);
    EXPECT_TRUE(clsid == kClass);
    Ptr<IStorage> pages;
    ASSERT_EQ(again->OpenStorage(u"Pages", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, pages.put()), S_OK);
    EXPECT_EQ(Names(pages.get()).size(), 9u);
    for (const auto& [n, b] : nested) EXPECT_EQ(GetStream(pages.get(), n), b) << n;
    EXPECT_EQ(GetStream(again.get(), "Large"), streams["Large"]);
}

// The other direction: gsf builds the file and our reader must find the same streams. 5000 bytes
// lie above the mini stream cut-off, 1 and 3000 below it.
TEST(Storage, FilesGsfWritesReadWithTheirNamesAndBytes) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    vxtest::TempDir dir;
    std::map<std::string, std::string> streams = {{"WordDocument", Pattern(5000, 7)}, {"Tiny", "x"},
                                                  {"Mid", Pattern(3000, 8)}};
    std::string list;
    for (const auto& [n, b] : streams) {
        vxtest::WriteAll(dir / n, b);
        list += " '" + n + "'";
    }
    int rc = -1;
    // Runs inside the folder so that gsf is given bare file names, which become the stream names.
    std::string out = Shell("cd '" + dir.path() + "' && gsf createole peer.ole" + list + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::u16string file = U(dir / "peer.ole");
    EXPECT_EQ(StgIsStorageFile(file.c_str()), S_OK);
    Ptr<IStorage> st;
    ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, st.put()), S_OK);
    std::vector<std::string> names = Names(st.get());
    // Compared as sets, since the order in which gsf lays out its directory is of no concern here.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"WordDocument", "Tiny", "Mid"}));
    for (const auto& [n, b] : streams) EXPECT_EQ(GetStream(st.get(), n), b) << n;

    // A second reader that denies writing too is fine; a writer or an exclusive one is not.
    Ptr<IStorage> second, writer;
    EXPECT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, second.put()), S_OK);
    // st and second still hold the file at this point, and both deny writing.
    EXPECT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, writer.put()),
              STG_E_SHAREVIOLATION);
    // An element open once cannot be opened again.
    Ptr<IStream> a, b;
    // a has to stay open: the next line needs the name to be taken, and the seeks further down use
    // the same stream.
    ASSERT_EQ(st->OpenStream(u"Tiny", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, a.put()), S_OK);
    EXPECT_EQ(st->OpenStream(u"Tiny", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, b.put()), STG_E_ACCESSDENIED);
    EXPECT_EQ(st->OpenStream(u"Nothing", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, b.put()), STG_E_FILENOTFOUND);
    EXPECT_EQ(st->CreateStream(u"New", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, b.put()),
              STG_E_ACCESSDENIED)
        << "a storage opened for reading takes no new element";
    // Seeks outside the stream and an unknown origin are refused.
    uint64_t pos = 0;
    EXPECT_EQ(a->Seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    // The valid origins are 0, 1 and 2, so 3 is the first unknown one.
    EXPECT_EQ(a->Seek(0, 3, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(a->Seek(0, STREAM_SEEK_END, &pos), S_OK);
    // "Tiny" holds the single byte "x", so its end is at 1.
    EXPECT_EQ(pos, 1u);
}

TEST(Storage, StorageOnAGlobalBlockCopiesAndReopens) {
    // Taken before anything is allocated, so the check after the block sees each global block that
    // the lock bytes failed to free.
    const size_t blocks = os::gmem::BlockCount();
    {
        Ptr<ILockBytes> bytes;
        Ptr<IStorage> st;
        // An ASSERT inside the helper returns only from the helper. This wrapper ends the test as
        // well, before st is used while empty.
        ASSERT_NO_FATAL_FAILURE(NewStorageOnBlock(bytes, st));
        st->SetClass(kClass);
        PutStream(st.get(), "CONTENTS", Pattern(9000, 5));
        // Commit comes before the block is looked at, so the signature check below reads finished
        // bytes.
        ASSERT_EQ(st->Commit(0), S_OK);
        os::gmem::HGLOBAL block = 0;
        ASSERT_EQ(GetHGlobalFromILockBytes(bytes.get(), &block), S_OK);
        const uint8_t* p = nullptr;
        size_t n = 0;
        ASSERT_TRUE(os::gmem::Read(block, &p, &n));
        EXPECT_TRUE(os::cfb::HasSignature(p, n));

        // CopyTo into a second storage keeps the class and the elements.
        Ptr<ILockBytes> bytes2;
        Ptr<IStorage> copy;
        ASSERT_NO_FATAL_FAILURE(NewStorageOnBlock(bytes2, copy));
        ASSERT_EQ(st->CopyTo(0, nullptr, nullptr, copy.get()), S_OK);
        copy->Commit(0);
        // The copy is released first, so the check reads what was committed to bytes2 through a
        // newly opened storage and not through the one that wrote it.
        copy.reset();
        Ptr<IStorage> reopened;
        ASSERT_EQ(StgOpenStorageOnILockBytes(bytes2.get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                             reopened.put()),
                  S_OK);
        Guid clsid;
        ReadClassStg(reopened.get(), &clsid);
        EXPECT_TRUE(clsid == kClass);
        EXPECT_EQ(GetStream(reopened.get(), "CONTENTS"), Pattern(9000, 5));
    }
    EXPECT_EQ(os::gmem::BlockCount(), blocks) << "delete on release frees the blocks";
    EXPECT_EQ(OpenStorageCount(), 0u);
}

// Every stream of a storage, by its path ("a/b").
void Streams(IStorage* st, const std::string& prefix, std::map<std::string, std::string>& out) {
    // Walks the tree depth first and adds to out, so one map gathers every level: a stream "b" in
    // storage "a" lands under "a/b".
    Ptr<IEnumSTATSTG> e;
    if (st->EnumElements(0, nullptr, 0, e.put()) != S_OK) return;
    STATSTG s;
    uint32_t got = 0;
    while (e->Next(1, &s, &got) == S_OK && got == 1) {
        std::string name = os::text::Utf16ToUtf8(s.pwcsName);
        if (s.type == STGTY_STREAM) {
            out[prefix + name] = GetStream(st, name);
        } else {
            // A storage that can't be opened adds nothing, which the caller notices as missing
            // entries.
            Ptr<IStorage> sub;
            if (st->OpenStorage(s.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.put()) == S_OK)
                Streams(sub.get(), prefix + name + "/", out);
        }
        // Freed only now because OpenStorage above still uses the name.
        CoTaskMemFree(s.pwcsName);
    }
}

// Documents LibreOffice converted for the compound-file fuzzers (the sanitizer build makes
// them): names and bytes as olefile reads them.
TEST(Storage, OfficeDocumentsReadAsOlefileReadsThem) {
    const std::string folder = VX_BINARY_DIR "/fuzz/office_documents";
    // short.doc stands for the whole set: if it is there, the other four are expected too.
    if (!HavePeers() || access((folder + "/short.doc").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no converted office documents in this build";
    for (const char* doc : {"short.doc", "long.doc", "small.xls", "rows.xls", "slides.ppt"}) {
        SCOPED_TRACE(doc);
        const std::string file = folder + "/" + doc;
        vxtest::TempDir dir;
        int rc = -1;
        // Saves stream number i in a file named i and prints its name on line i. repr() writes
        // control characters as escapes, so a name with one still takes a single line; [1:-1] cuts
        // off the quotes.
        std::string listed = Shell(
            "/usr/bin/python3 -c \"import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\n"
            "for i,e in enumerate(o.listdir()):\n"
            "  open(sys.argv[2]+'/%d'%i,'wb').write(o.openstream(e).read())\n"
            "  print(repr('/'.join(e))[1:-1])\" '" + file + "' '" + dir.path() + "' 2>&1",
            &rc);
        ASSERT_EQ(rc, 0) << listed;
        std::map<std::string, std::string> theirs;
        // Moves in step with the output lines, pairing line i with file i.
        int i = 0;
        for (size_t at = 0, nl; (nl = listed.find('\n', at)) != std::string::npos; at = nl + 1, ++i)
            theirs[listed.substr(at, nl - at)] = vxtest::ReadAll(dir / std::to_string(i));
        Ptr<IStorage> st;
        ASSERT_EQ(StgOpenStorage(U(file).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, st.put()),
                  S_OK);
        std::map<std::string, std::string> ours, quoted;
        Streams(st.get(), "", ours);
        // Rewrites our names the way repr() printed theirs. A leading character 5 becomes the four
        // characters \x05, while printable characters stay as they are.
        for (auto& [n, b] : ours) {
            std::string q;
            for (char c : n) {
                if (static_cast<unsigned char>(c) < 0x20) {
                    char hex[8];
                    snprintf(hex, sizeof hex, "\\x%02x", c);
                    q += hex;
                } else {
                    q += c;
                }
            }
            quoted[q] = b;
        }
        // Checked apart from the contents so that a missing or extra stream shows up as two plain
        // numbers.
        EXPECT_EQ(quoted.size(), theirs.size());
        EXPECT_TRUE(quoted == theirs);
    }
}

// Stream pieces read through IStream at places and in an order that cross the reader's pages:
// small pieces (kept with the pages after them), large ones read straight through, the same
// large piece asked often enough to be kept, forward reads sharing the pages at their ends, and
// large pieces over pages partly kept.
void ExpectPieces(IStorage* st, const std::string& name, const std::string& want) {
    SCOPED_TRACE(name);
    Ptr<IStream> s;
    // Exclusive, and held until this function returns; the same stream can't be read by GetStream
    // meanwhile.
    ASSERT_EQ(st->OpenStream(U(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.put()), S_OK);
    STATSTG info;
    ASSERT_EQ(s->Stat(&info, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(info.cbSize, want.size());
    // Offset and length. {40001, 4096}, {44097, 4096} and {48193, 4096} follow one another without
    // a gap, and {40001, 12288} then asks for all three at once. {19900, 16584} reaches 100 bytes
    // beyond the repeated piece on both sides. The last two start at the end and past it. For a
    // short stream most entries start past the end, which tests empty reads.
    const std::pair<uint64_t, uint32_t> pieces[] = {
        {20000, 16384}, {20000, 16384}, {20000, 16384}, {20000, 16384}, {20000, 16384}, {20000, 16384},
        {19900, 16584}, {40001, 4096},  {44097, 4096},  {48193, 4096},  {40001, 12288}, {4095, 2},
        {8190, 9000},   {100, 50},      {0, 1},         {12288, 4096},  {60000, 20000}, {4094, 8200},
        {0, 80000},     {36000, 100},   {30000, 40001}, {want.size() / 2 + 3, 9000}, {want.size(), 4},
        {want.size() + 9, 4}};
    for (const auto& [at, len] : pieces) {
        SCOPED_TRACE(at);
        uint64_t pos = 0;
        // Seeking past the end must succeed; only the read that follows comes back empty.
        ASSERT_EQ(s->Seek(int64_t(at), STREAM_SEEK_SET, &pos), S_OK);
        std::string got(len, '\0');
        uint32_t n = 0;
        ASSERT_EQ(s->Read(got.data(), len, &n), S_OK);
        got.resize(n);
        // substr cuts the length at the end: 20000 bytes from 60000 of a 70001-byte stream give
        // 10001. It throws for a start beyond the size, so such offsets are answered with ""
        // before it is called.
        EXPECT_EQ(got, at < want.size() ? want.substr(size_t(at), len) : "");
    }
}

// A storage opened for reading reads each stream from the file only when asked: pieces in any
// order give the stream's bytes, through a file and through lock bytes; a copy is whole; the
// bytes stay those of the file as it was opened when another file is renamed over it; and a
// stream whose chain leaves the file still refuses the open.
TEST(Storage, AStorageOpenedForReadingReadsEachStreamWhenAsked) {
    vxtest::TempDir dir;
    const std::map<std::string, std::string> streams = {{"Big", Pattern(70001, 21)}, {"Mini", Pattern(3000, 22)},
                                                        {"Empty", ""}};
    // With shift 0 the streams hold their own patterns. Any other value keeps names and lengths
    // but changes the bytes, so a read from the wrong file shows in the contents alone.
    auto make = [&](const std::string& path, int shift) {
        Ptr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(U(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, root.put()),
                  S_OK);
        for (const auto& [n, b] : streams) PutStream(root.get(), n, shift ? Pattern(b.size(), shift) : b);
        ASSERT_EQ(root->Commit(0), S_OK);
    };
    const std::string file = dir / "read.stg", other = dir / "other.stg";
    make(file, 0);
    make(other, 5);
    // Read before the rename below, after which this path names the other file.
    const std::string bytes = vxtest::ReadAll(file);
    {
        Ptr<IStorage> st;
        ASSERT_EQ(StgOpenStorage(U(file).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, st.put()),
                  S_OK);
        ExpectPieces(st.get(), "Big", streams.at("Big"));
        // The rename gives the path a new file while the opened one lives on behind its
        // descriptor. "Mini" has not been read yet, so its bytes must now come from the file as it
        // was opened.
        ASSERT_EQ(rename(other.c_str(), file.c_str()), 0);
        ExpectPieces(st.get(), "Mini", streams.at("Mini"));
        EXPECT_EQ(GetStream(st.get(), "Big"), streams.at("Big")) << "the file as it was opened";
        EXPECT_EQ(GetStream(st.get(), "Empty"), "");

        Ptr<ILockBytes> copyBytes;
        Ptr<IStorage> copy;
        ASSERT_NO_FATAL_FAILURE(NewStorageOnBlock(copyBytes, copy));
        ASSERT_EQ(st->CopyTo(0, nullptr, nullptr, copy.get()), S_OK);
        // The copy is read without a commit, so its streams must already be whole in the open
        // storage.
        for (const auto& [n, b] : streams) EXPECT_EQ(GetStream(copy.get(), n), b) << n;
    }
    EXPECT_EQ(OpenStorageCount(), 0u);

    // lock goes away when this returns, so an opened storage has to keep its own reference to the
    // lock bytes. EXPECT is used because ASSERT can't leave a function that returns a value.
    auto onBytes = [](const std::string& b, uint32_t mode, IStorage** out) {
        Ptr<ILockBytes> lock;
        EXPECT_EQ(CreateILockBytesOnHGlobal(os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, b.data(), b.size()), true,
                                            lock.put()),
                  S_OK);
        return StgOpenStorageOnILockBytes(lock.get(), nullptr, mode, nullptr, 0, out);
    };
    {
        Ptr<IStorage> st;
        ASSERT_EQ(onBytes(bytes, STGM_READ | STGM_SHARE_EXCLUSIVE, st.put()), S_OK);
        ExpectPieces(st.get(), "Mini", streams.at("Mini"));
        ExpectPieces(st.get(), "Big", streams.at("Big"));
    }

    // "Big"'s first sector moved far past the end of the file.
    const size_t entry = bytes.find(std::string("B\0i\0g\0\0\0", 8));
    // The search is for the name in UTF-16, low byte first, with its closing NUL. It finds the
    // start of the directory entry, where the name is stored.
    ASSERT_NE(entry, std::string::npos);
    std::string damaged = bytes;
    // The first sector is a 4-byte number, low byte first, at offset 116 of the entry. Setting its
    // third byte to 0x7F makes it at least 0x7F0000, or 8323072, while this file has fewer than
    // two hundred sectors.
    damaged[entry + 116 + 2] = '\x7F';
    // Reading on demand must not put the error off: both modes have to refuse at the open, before
    // any stream is asked for.
    for (uint32_t mode : {uint32_t(STGM_READ), uint32_t(STGM_READWRITE)}) {
        Ptr<IStorage> st;
        EXPECT_EQ(onBytes(damaged, mode | STGM_SHARE_EXCLUSIVE, st.put()), STG_E_READFAULT) << mode;
        EXPECT_FALSE(st);
    }
    // The same damage through a file, which takes another way in than lock bytes.
    vxtest::WriteAll(file, damaged);
    Ptr<IStorage> st;
    EXPECT_EQ(StgOpenStorage(U(file).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, st.put()),
              STG_E_READFAULT);
    // The refused opens must not leave a storage counted as open.
    EXPECT_EQ(OpenStorageCount(), 0u);
}

// S_FALSE is the answer "not a storage" for a file that could be read; a missing file is an error.
// Opening the plain file fails and leaves st empty, so st can be used again for the name checks.
TEST(Storage, APlainFileIsNoStorage) {
    vxtest::TempDir dir;
    vxtest::WriteAll(dir / "plain.txt", "just some text, no compound file here\n");
    const std::u16string file = U(dir / "plain.txt");
    EXPECT_EQ(StgIsStorageFile(file.c_str()), S_FALSE);
    EXPECT_EQ(StgIsStorageFile(U(dir / "missing").c_str()), STG_E_FILENOTFOUND);
    Ptr<IStorage> st;
    EXPECT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, st.put()),
              STG_E_INVALIDHEADER);
    EXPECT_FALSE(st);
    // Names too long or with a path separator are refused.
    Ptr<ILockBytes> bytes;
    ASSERT_NO_FATAL_FAILURE(NewStorageOnBlock(bytes, st));
    Ptr<IStream> s;
    EXPECT_EQ(st->CreateStream(u"a/b", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.put()),
              STG_E_INVALIDNAME);
    // A directory entry has room for 32 UTF-16 units including the closing NUL, so 31 characters
    // is the longest name and 32 is one too many.
    EXPECT_EQ(st->CreateStream(U(std::string(32, 'n')).c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                               s.put()),
              STG_E_INVALIDNAME);
}

} // namespace
