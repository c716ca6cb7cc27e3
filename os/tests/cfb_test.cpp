// The compound-file reader against files made by gsf and read back by python3's olefile:
// the same stream names and bytes, small (mini) and large streams, many directory sectors;
// version 4 files rewritten from them; and damaged files (truncated, looping chains) refused
// without a fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "os/cfb.h"
#include "test_support.h"

namespace {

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

bool Have(const char* tool) { return Shell(std::string("command -v ") + tool + " >/dev/null && echo y") == "y\n"; }

class CfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("gsf") || Shell("/usr/bin/python3 -c 'import olefile' 2>/dev/null && echo y") != "y\n")
            GTEST_SKIP() << "gsf or python3-olefile missing";
        // Streams of every size class: empty, mini, exactly the cut-off, several sectors.
        std::string big(70000, '\0');
        for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 251);
        streams_ = {{"WordDocument", std::string("\xEC\xA5\xC1\x00", 4) + std::string(60, 'w')},
                    {"\x01" "CompObj", std::string(90, 'c')},
                    {"Empty", ""},
                    {"Cutoff", std::string(4096, 'k')},
                    {"Big", big}};
        for (int i = 0; i < 18; ++i) streams_["S" + std::to_string(i)] = std::string(size_t(i * 37 + 1), char('a' + i));
        std::string list;
        for (const auto& [name, bytes] : streams_) {
            vxtest::WriteAll(dir_ / name, bytes);
            list += " '" + name + "'";
        }
        int rc = -1;
        std::string out = Shell("cd '" + dir_.path() + "' && gsf createole file.ole" + list + " 2>&1", &rc);
        ASSERT_EQ(rc, 0) << out;
        file_ = dir_ / "file.ole";
        bytes_ = vxtest::ReadAll(file_);
    }

    std::map<std::string, std::string> streams_;
    vxtest::TempDir dir_;
    std::string file_, bytes_;
};

TEST_F(CfbTest, NamesAndBytesAgreeWithOlefile) {
    os::cfb::Storage st;
    ASSERT_EQ(st.OpenFile(file_), os::cfb::kOk);
    std::set<std::string> ours;
    for (int32_t i : st.Children()) ours.insert(st.At(i)->name);
    // olefile's names, control characters written as their code.
    std::string listed = Shell("/usr/bin/python3 -c \"import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\n"
                             "for e in o.listdir(streams=True): print(repr('/'.join(e)))\" '" + file_ + "'");
    std::set<std::string> theirs;
    for (size_t at = 0, nl; (nl = listed.find('\n', at)) != std::string::npos; at = nl + 1) theirs.insert(listed.substr(at, nl - at));
    std::set<std::string> oursQuoted;
    for (const std::string& n : ours) oursQuoted.insert(n[0] == '\x01' ? "'\\x01" + n.substr(1) + "'" : "'" + n + "'");
    EXPECT_EQ(oursQuoted, theirs);
    for (const auto& [name, bytes] : streams_) {
        os::cfb::Stream s;
        ASSERT_EQ(s.Open(st, name), os::cfb::kOk) << name;
        ASSERT_EQ(s.Size(), bytes.size()) << name;
        std::string got(bytes.size() + 10, '\0');
        // Read in uneven pieces so sector and mini-sector borders fall inside reads.
        size_t done = 0;
        for (size_t piece = 1; done < bytes.size(); piece = piece * 3 + 1) done += s.Read(got.data() + done, piece);
        EXPECT_EQ(s.Read(got.data(), 10), 0u);
        got.resize(done);
        EXPECT_EQ(got, bytes) << name;
    }
    // Names compare with ASCII case folded; a missing one is not found.
    EXPECT_GE(st.Find("worddocument"), 0);
    EXPECT_GE(st.Find("\x01" "COMPOBJ"), 0);
    EXPECT_EQ(st.Find("WordDocumentX"), -1);
    uint8_t id[16];
    EXPECT_TRUE(st.ClassId(id));
}

// The same streams rewritten as version 4 (4096-byte sectors, 64-bit sizes) by cfb_v4.py,
// which checks its file with olefile: the same names and bytes; a size whose high half is
// set is more than the file holds.
TEST_F(CfbTest, Version4AgreesWithOlefile) {
    std::string v4 = dir_ / "v4.ole";
    int rc = -1;
    std::string out = Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/cfb_v4.py '" + file_ + "' '" + v4 + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    os::cfb::Storage st;
    ASSERT_EQ(st.OpenFile(v4), os::cfb::kOk);
    EXPECT_EQ(st.Version(), 4);
    std::set<std::string> names;
    for (int32_t i : st.Children()) names.insert(st.At(i)->name);
    EXPECT_EQ(names.size(), streams_.size());
    for (const auto& [name, bytes] : streams_) {
        os::cfb::Stream s;
        ASSERT_EQ(s.Open(st, name), os::cfb::kOk) << name;
        std::string got(bytes.size(), '\0');
        EXPECT_EQ(s.Read(got.data(), got.size()), bytes.size()) << name;
        EXPECT_EQ(got, bytes) << name;
    }
    // The size's high half set, and every bit of it set (which once wrapped to no sectors at all).
    for (const std::string& high : {std::string("\x01\0\0\0", 4), std::string(4, '\xFF')}) {
        std::string b = vxtest::ReadAll(v4);
        bool patched = false;
        for (size_t at = 4096; at + 128 <= b.size() && !patched; at += 128)
            if (b.compare(at, 8, std::string("B\0i\0g\0\0\0", 8)) == 0) {
                b.replace(at + 124, 4, high);
                if (high[0] == '\xFF') b.replace(at + 120, 4, high);
                patched = true;
            }
        ASSERT_TRUE(patched);
        os::cfb::Storage huge;
        ASSERT_EQ(huge.OpenMemory(b.data(), b.size()), os::cfb::kOk);
        os::cfb::Stream s;
        EXPECT_EQ(s.Open(huge, "Big"), os::cfb::kDamaged);
        uint8_t byte;
        EXPECT_EQ(s.Read(&byte, 1), 0u);
        EXPECT_EQ(s.Open(huge, "Cutoff"), os::cfb::kOk);
    }
}

// The big stream's second and third sectors swapped in the file and in its chain: the stream
// still reads as olefile reads it, in the chain's order, whatever the reads' sizes.
TEST_F(CfbTest, AChainOutOfTheFilesOrderReadsInItsOwnOrder) {
    const std::string mixed = dir_ / "mixed.ole";
    vxtest::WriteAll(dir_ / "mix.py", R"(import olefile, struct, sys
src, dst = sys.argv[1:3]
o = olefile.OleFileIO(src)
e = [d for d in o.direntries if d is not None and d.name == 'Big'][0]
fat = list(o.fat)
chain = [e.isectStart]
while fat[chain[-1]] < 0xFFFFFFF0:
    chain.append(fat[chain[-1]])
o.close()
b = bytearray(open(src, 'rb').read())
at = lambda i: 512 * (i + 1)
a, c = chain[1], chain[2]
b[at(a):at(a) + 512], b[at(c):at(c) + 512] = b[at(c):at(c) + 512], b[at(a):at(a) + 512]
changed = {chain[0]: c, c: a, a: chain[3]}
difat = struct.unpack('<109I', b[0x4C:0x4C + 436])
for i, v in changed.items():
    struct.pack_into('<I', b, at(difat[i // 128]) + 4 * (i % 128), v)
open(dst, 'wb').write(b)
o = olefile.OleFileIO(dst)
print(o.openstream('Big').read() == open(sys.argv[3], 'rb').read())
)");
    EXPECT_EQ(Shell("/usr/bin/python3 '" + std::string(dir_ / "mix.py") + "' '" + file_ + "' '" + mixed + "' '" +
                    std::string(dir_ / "Big") + "' 2>&1"),
              "True\n");
    os::cfb::Storage st;
    ASSERT_EQ(st.OpenFile(mixed), os::cfb::kOk);
    for (size_t piece : {size_t(100), size_t(512), size_t(1500), size_t(70000)}) {
        os::cfb::Stream s;
        ASSERT_EQ(s.Open(st, "Big"), os::cfb::kOk);
        std::string got(streams_["Big"].size(), '\0');
        size_t done = 0;
        while (done < got.size()) {
            const size_t n = s.Read(got.data() + done, std::min(piece, got.size() - done));
            if (n == 0) break;
            done += n;
        }
        EXPECT_EQ(got, streams_["Big"]) << piece;
    }
}

TEST_F(CfbTest, SeekStaysInsideTheStream) {
    os::cfb::Storage st;
    ASSERT_EQ(st.OpenMemory(bytes_.data(), bytes_.size()), os::cfb::kOk);
    os::cfb::Stream s;
    ASSERT_EQ(s.Open(st, "Big"), os::cfb::kOk);
    EXPECT_EQ(s.Seek(69990, 0), 69990);
    uint8_t b[32];
    EXPECT_EQ(s.Read(b, 32), 10u);
    EXPECT_EQ(uint8_t(b[0]), uint8_t(char(69990 * 7 + 69990 / 251)));
    EXPECT_EQ(s.Seek(1, 2), -1);
    EXPECT_EQ(s.Seek(-1, 0), -1);
    EXPECT_EQ(s.Seek(0, 2), 70000);
    EXPECT_EQ(s.Seek(-70000, 1), 0);
}

TEST_F(CfbTest, DamagedFilesAreRefused) {
    auto u32 = [](const std::string& b, size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
               uint32_t(uint8_t(b[at + 3])) << 24;
    };
    auto put = [](std::string& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
    };
    const size_t fatAt = (size_t(u32(bytes_, 76)) + 1) * 512;
    // A directory chain that loops on itself.
    {
        std::string b = bytes_;
        uint32_t dir = u32(b, 48);
        put(b, fatAt + 4 * dir, dir);
        os::cfb::Storage st;
        EXPECT_EQ(st.OpenMemory(b.data(), b.size()), os::cfb::kDamaged);
    }
    // A stream chain that loops: the storage opens, the stream does not. The loop goes back
    // from its first, a middle and its last-but-one sector: the link of the chain's sector
    // `from` points to its sector `to`.
    for (auto [from, to] : {std::pair{0, 0}, {69, 9}, {135, 0}, {135, 134}}) {
        os::cfb::Storage good;
        ASSERT_EQ(good.OpenMemory(bytes_.data(), bytes_.size()), os::cfb::kOk);
        std::vector<uint32_t> chain{good.At(good.Find("Big"))->start};
        // Where sector i's link is: the FAT's sectors are listed in the header.
        auto link = [&](uint32_t i) { return (size_t(u32(bytes_, 76 + 4 * (i / 128))) + 1) * 512 + 4 * (i % 128); };
        while (chain.size() < 137) chain.push_back(u32(bytes_, link(chain.back())));
        std::string b = bytes_;
        put(b, link(chain[size_t(from)]), chain[size_t(to)]);
        os::cfb::Storage st;
        ASSERT_EQ(st.OpenMemory(b.data(), b.size()), os::cfb::kOk);
        os::cfb::Stream s;
        EXPECT_EQ(s.Open(st, "Big"), os::cfb::kDamaged) << from << " to " << to;
        EXPECT_EQ(s.Open(st, "S3"), os::cfb::kOk);
    }
    // A stream whose size is more than the file holds.
    {
        os::cfb::Storage good;
        ASSERT_EQ(good.OpenMemory(bytes_.data(), bytes_.size()), os::cfb::kOk);
        int32_t e = good.Find("Big");
        std::string b = bytes_;
        bool patched = false;
        for (size_t at = 512; at + 128 <= b.size(); at += 128)
            if (u32(b, at + 120) == 70000 && u32(b, at + 116) == good.At(e)->start) {
                put(b, at + 120, 0x7FFFFFF0u);
                patched = true;
            }
        ASSERT_TRUE(patched);
        os::cfb::Storage st;
        ASSERT_EQ(st.OpenMemory(b.data(), b.size()), os::cfb::kOk);
        os::cfb::Stream s;
        EXPECT_EQ(s.Open(st, "Big"), os::cfb::kDamaged);
    }
    // Every truncation: a refusal or a storage whose streams read only what is there.
    for (size_t n = 0; n < bytes_.size(); n += 97) {
        std::string b = bytes_.substr(0, n);
        os::cfb::Storage st;
        if (st.OpenMemory(b.data(), b.size()) != os::cfb::kOk) continue;
        for (int32_t i : st.Children()) {
            os::cfb::Stream s;
            if (s.Open(st, i) != os::cfb::kOk) continue;
            std::string got(size_t(s.Size()), '\0');
            EXPECT_EQ(s.Read(got.data(), got.size()), got.size());
        }
    }
    os::cfb::Storage st;
    std::string text = "not a compound file at all, but long enough" + std::string(600, ' ');
    EXPECT_EQ(st.OpenMemory(text.data(), text.size()), os::cfb::kNotCompound);
    EXPECT_EQ(st.OpenFile(dir_ / "missing.ole"), os::cfb::kIo);
}

} // namespace

// A hand-made file whose small streams' mini sectors do not follow one another: stream A jumps
// inside the mini stream (0, 1, 2, then 9, 10), stream B runs on in the mini stream across a
// gap between its container sectors (3 then 5). Reads of any size that coalesce mini sectors
// must stop at both kinds of gap.
TEST(CfbMini, ReadsStopCoalescingAtEveryGap) {
    const uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
    std::string file(512 * 7, '\0');
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&file[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { memcpy(&file[at], &v, 2); };
    auto sector = [](uint32_t s) { return size_t(s + 1) * 512; };
    memcpy(&file[0], "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    put16(24, 0x3E);
    put16(26, 3);
    put16(28, 0xFFFE);
    put16(30, 9);
    put16(32, 6);
    put32(44, 1);      // FAT sectors
    put32(48, 1);      // first directory sector
    put32(56, 4096);   // cut-off
    put32(60, 2);      // first mini FAT sector
    put32(64, 1);
    put32(68, kEnd);
    for (int i = 0; i < 109; ++i) put32(76 + 4 * i, i == 0 ? 0 : kFree);
    const uint32_t fat[] = {0xFFFFFFFD, kEnd, kEnd, 5, kFree, kEnd};
    for (uint32_t i = 0; i < 128; ++i) put32(sector(0) + 4 * i, i < 6 ? fat[i] : kFree);
    std::vector<uint32_t> mini(128, kFree);
    mini[0] = 1, mini[1] = 2, mini[2] = 9, mini[9] = 10, mini[10] = kEnd;   // A
    mini[5] = 6, mini[6] = 7, mini[7] = 8, mini[8] = kEnd;                   // B
    for (uint32_t i = 0; i < 128; ++i) put32(sector(2) + 4 * i, mini[i]);
    auto entry = [&](int k, const char* name, uint8_t type, uint32_t right, uint32_t child, uint32_t start,
                     uint32_t size) {
        const size_t e = sector(1) + 128 * size_t(k);
        size_t n = strlen(name);
        for (size_t i = 0; i < n; ++i) put16(e + 2 * i, uint16_t(name[i]));
        put16(e + 64, uint16_t(2 * n + 2));
        file[e + 66] = char(type);
        file[e + 67] = 1;
        put32(e + 68, kFree);
        put32(e + 72, right);
        put32(e + 76, child);
        put32(e + 116, start);
        put32(e + 120, size);
    };
    entry(0, "Root Entry", 5, kFree, 1, 3, 1024);
    entry(1, "A", 2, 2, kFree, 0, 300);
    entry(2, "B", 2, kFree, kFree, 5, 256);
    // Mini sector m of the container: its own bytes.
    auto miniAt = [&](uint32_t m) { return sector(m < 8 ? 3 : 5) + 64 * size_t(m % 8); };
    for (uint32_t m = 0; m < 16; ++m)
        for (size_t j = 0; j < 64; ++j) file[miniAt(m) + j] = char(m * 17 + j);
    auto expect = [&](std::initializer_list<uint32_t> chain, size_t size) {
        std::string s;
        for (uint32_t m : chain) s.append(file, miniAt(m), 64);
        return s.substr(0, size);
    };
    const std::map<std::string, std::string> want = {{"A", expect({0, 1, 2, 9, 10}, 300)},
                                                     {"B", expect({5, 6, 7, 8}, 256)}};
    os::cfb::Storage st;
    ASSERT_EQ(st.OpenMemory(file.data(), file.size()), os::cfb::kOk);
    for (const auto& [name, bytes] : want) {
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(100), size_t(190), size_t(1000)}) {
            os::cfb::Stream s;
            ASSERT_EQ(s.Open(st, name), os::cfb::kOk) << name;
            std::string got, buf(piece, '\0');
            for (size_t n; (n = s.Read(buf.data(), piece)) > 0;) got.append(buf, 0, n);
            EXPECT_TRUE(got == bytes) << name << " read " << piece << " bytes at a time";
        }
    }
}
