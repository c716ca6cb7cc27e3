// The R2004 container: Debian's AC1018 drawing unmasks to maps that hold their own ids and opens
// its sections by their exact names; dwgmake.py's containers (sections over several compressed
// pages) read back byte for byte; damaged maps and pages end with -1 in bounded time.
#include "acd_test_env.h"
#include "dwg/dwg13prs_header.h"
#include "dwg/dwg2004_container.h"
#include "driver/acd_driver.h"
#include "dwg_memory_file.h"
#include "heap_peak.h"
#include "libredwg_peer.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dwgtest::Bytes;
using dwgtest::MemoryFile;

const char* const kDebian = "/usr/share/z88/b16_n.dwg";
const char* const kNames[] = {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"};

struct Container2004 {
    Dwg2004Container c{};
    MemoryFile file;
    explicit Container2004(const Bytes& b) : file(b) { cBuffer_Attach(&c, file.handle); }
    ~Container2004() { cBuffer_Reset(&c); }
    Bytes Section(const char* name, int32_t* result) {
        Bytes out;
        *result = cBuffer_OpenSection(&c, name);
        if (*result != 0) return out;
        out.resize(c.streamLength);
        *result = cBuffer_ReadBytes(&c, out.data(), uint32_t(out.size()));
        cBuffer_CloseSection(&c, name);
        return out;
    }
};

std::string Make2004(const std::string& args) {
    return acdtest::Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dwgmake.py " + args + " 2>&1; echo $?");
}

uint32_t Word2004(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// The heap a container holds at its peak while every section is read through it in small
// pieces: its maps, page slots and section lists (-1 when the counter is not there).
int64_t ContainerPeak(const Bytes& bytes) {
    heaptest::Start();
    {
        Container2004 k(bytes);
        if (cBuffer_OpenContainer(&k.c) == 0) {
            for (const char* name : kNames) {
                if (cBuffer_OpenSection(&k.c, name) != 0) continue;
                uint8_t piece[4096];
                for (uint64_t at = 0; at < k.c.streamLength; at += sizeof piece) {
                    const uint64_t n = std::min<uint64_t>(sizeof piece, k.c.streamLength - at);
                    if (cBuffer_ReadBytes(&k.c, piece, uint32_t(n)) != 0) break;
                }
                cBuffer_CloseSection(&k.c, name);
            }
        }
    }
    return heaptest::Stop();
}

// Below a constant (the five 32,768-byte page slots and a little) plus four times the file.
void ExpectContainerBound(const Bytes& bytes) {
    const int64_t peak = ContainerPeak(bytes);
    ASSERT_GE(peak, 0);
    printf("container of %zu bytes: peak %lld\n", bytes.size(), (long long)peak);
    EXPECT_LT(peak, (256 << 10) + 4 * int64_t(bytes.size()));
}

TEST(DwgR2004, DebiansDrawingUnmasksToItsMapsAndOpensItsSectionsByName) {
    if (!std::filesystem::exists(kDebian)) GTEST_SKIP() << "z88-data is not installed";
    const Bytes bytes = dwgtest::FileBytes(kDebian);
    ExpectContainerBound(bytes);
    Container2004 k(bytes);
    ASSERT_EQ(dwg2004_IsR2004File(k.file.handle), 0);
    ASSERT_EQ(cBuffer_OpenContainer(&k.c), 0);
    EXPECT_STREQ(k.c.fileId, "AcFssFcAJMB");
    ASSERT_GT(k.c.pageMapCount, 2u);
    EXPECT_TRUE(cBuffer_HasPage(&k.c, int32_t(k.c.pageMapId)));
    EXPECT_TRUE(cBuffer_HasPage(&k.c, int32_t(k.c.sectionMapId)));
    // The masked bytes read as they stand name no page of the map.
    const uint32_t maskedPageMap = Word2004(bytes, 0x80 + 0x50), maskedSectionMap = Word2004(bytes, 0x80 + 0x5C);
    EXPECT_FALSE(cBuffer_HasPage(&k.c, int32_t(maskedPageMap)) && cBuffer_HasPage(&k.c, int32_t(maskedSectionMap)));
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        int32_t r = -1;
        const Bytes data = k.Section(name, &r);
        EXPECT_EQ(r, 0);
        EXPECT_FALSE(data.empty());
        std::string other = name;
        for (char& ch : other) ch = char(tolower(static_cast<unsigned char>(ch)));
        k.Section(other.c_str(), &r);
        EXPECT_EQ(r, -1) << other;
    }
    // The header section starts with its sentinel; its variables are the twin's.
    int32_t r = -1;
    const Bytes header = k.Section("AcDb:Header", &r);
    const uint8_t sentinel[] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9, 0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
    ASSERT_GE(header.size(), 16u);
    EXPECT_EQ(memcmp(header.data(), sentinel, 16), 0);
    AcdHeaderVars h{};
    ASSERT_EQ(dwg2004_ReadHeaderSection(header.data(), uint32_t(header.size()), &h), 0);
    std::istringstream ez(acdtest::Shell("/usr/bin/python3 -c \"import ezdxf; h = ezdxf.readfile('/usr/share/z88/b16_n.dxf').header\n"
                                         "for n in ('EXTMIN', 'EXTMAX', 'LIMMIN', 'LIMMAX', 'INSBASE'):\n"
                                         "    v = list(h[chr(36) + n]); print(' '.join(repr(float(a)) for a in (v + [0.0])[:3]))\n"
                                         "print(h.get(chr(36) + 'TILEMODE', 1))\""));
    const double* got[] = {h.extMin, h.extMax, h.limMin, h.limMax, h.insBase};
    const int dims[] = {3, 3, 2, 2, 3};
    const char* names[] = {"EXTMIN", "EXTMAX", "LIMMIN", "LIMMAX", "INSBASE"};
    // LibreDWG's reading of the DWG itself, where it has one.
    std::map<std::string, std::vector<double>> lib;
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    if (!peer.empty()) {
        const std::string copy = acdtest::SharedDir() + "/b16_n.dwg";
        std::filesystem::copy_file(kDebian, copy, std::filesystem::copy_options::overwrite_existing);
        const std::string cmd = "cd '" + peer + "' && /usr/bin/node libredwg_peer.mjs header '" + copy + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(copy + ".header");
        for (std::string line; std::getline(in, line);) {
            std::istringstream f(line);
            std::string name;
            f >> name;
            for (double d; f >> d;) lib[name].push_back(d);
        }
    }
    for (int i = 0; i < 5; ++i) {
        double v[3] = {};
        ASSERT_TRUE(ez >> v[0] >> v[1] >> v[2]) << names[i];
        for (int k2 = 0; k2 < dims[i]; ++k2) {
            // The twin was saved apart from the drawing: where ezdxf's value differs from
            // LibreDWG's reading of the DWG itself (EXTMAX's y by 0.0004), the DWG's own is
            // LibreDWG's.
            const std::vector<double>& l = lib[names[i]];
            const bool twinAgrees = l.size() < 3 || std::abs(l[k2] - v[k2]) <= 1e-9 * (1 + std::abs(v[k2]));
            if (twinAgrees) EXPECT_NEAR(got[i][k2], v[k2], 1e-9 * (1 + std::abs(v[k2]))) << names[i] << " " << k2;
            if (l.size() >= 3) EXPECT_NEAR(got[i][k2], l[k2], 1e-9 * (1 + std::abs(l[k2]))) << names[i] << " " << k2;
        }
    }
    int tileMode = -1;
    ASSERT_TRUE(ez >> tileMode);
    EXPECT_NE(h.extMax[0], 0.0);
    EXPECT_EQ(h.tileMode, tileMode);
    if (!lib.empty()) EXPECT_EQ(h.tileMode, int(lib["TILEMODE"].at(0)));
}

// The made containers: each section reads back as the bytes the writer put in (the objects over
// several pages, so reads cross from page to page), a section named in another case is not
// found, and the security flags are the file header's.
TEST(DwgR2004, MadeContainersReadBackByteForByte) {
    const std::string dir = acdtest::SharedDir() + "/r2004";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(Make2004("bench2000 " + dir + "/b.dxf 3000"), "0\n");
    ASSERT_EQ(Make2004("dxf2dwg AC1015 " + dir + "/b.dxf " + dir + "/b.dwg objects entities"), "0\n");
    for (const char* option : {"", "security"}) {
        SCOPED_TRACE(option);
        const std::string out = dir + "/b4" + option + ".dwg";
        ASSERT_EQ(Make2004("r2004 " + dir + "/b.dwg " + out + " " + option), "0\n");
        const Bytes r2000 = dwgtest::FileBytes(dir + "/b.dwg");
        ExpectContainerBound(dwgtest::FileBytes(out));
        Container2004 k(dwgtest::FileBytes(out));
        ASSERT_EQ(cBuffer_OpenContainer(&k.c), 0);
        EXPECT_EQ(k.c.securityFlags, *option ? 1u : 0u);
        EXPECT_EQ(k.c.codePage, 30);
        // The four sections, the security section when asked for, the auxiliary header.
        ASSERT_EQ(k.c.sectionCount, *option ? 6u : 5u);
        // The R2000 file's sections by their locators; the objects to its end.
        uint32_t seeker[3], size[3];
        for (int i = 0; i < 3; ++i) seeker[i] = Word2004(r2000, 25 + 9 * i + 1), size[i] = Word2004(r2000, 25 + 9 * i + 5);
        size_t objects = seeker[2] + size[2];
        while (objects < r2000.size() && r2000[objects] == 0) ++objects;
        const Bytes want[] = {Bytes(r2000.begin() + seeker[0], r2000.begin() + seeker[0] + size[0]),
                              Bytes(r2000.begin() + seeker[1], r2000.begin() + seeker[1] + size[1]),
                              Bytes(r2000.begin() + seeker[2], r2000.begin() + seeker[2] + size[2]),
                              Bytes(r2000.begin() + long(objects), r2000.end())};
        ASSERT_GT(want[3].size(), 3u * DWG2004_PAGE_SIZE);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(kNames[i]);
            int32_t r = -1;
            EXPECT_EQ(k.Section(kNames[i], &r), want[i]);
            EXPECT_EQ(r, 0);
        }
        int32_t r = 0;
        k.Section("acdb:header", &r);
        EXPECT_EQ(r, -1);
        // Bits read across a page boundary are the bytes on both sides.
        ASSERT_EQ(cBuffer_OpenSection(&k.c, "AcDb:AcDbObjects"), 0);
        ASSERT_EQ(cBuffer_Seek(&k.c, DWG2004_PAGE_SIZE - 1), 0);
        int32_t ok = 0;
        const uint32_t across = cBuffer_ReadBits(&k.c, 16, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(across, uint32_t(want[3][DWG2004_PAGE_SIZE - 1]) << 8 | want[3][DWG2004_PAGE_SIZE]);
        uint8_t past[4];
        ASSERT_EQ(cBuffer_Seek(&k.c, want[3].size() - 2), 0);
        EXPECT_EQ(cBuffer_ReadBytes(&k.c, past, 4), -1);
        cBuffer_CloseSection(&k.c, "AcDb:AcDbObjects");
    }
}

} // namespace

namespace {

// The made R2000 drawing of a few thousand entities (the objects over several pages), once.
const std::string& MadeR2000() {
    static const std::string path = [] {
        const std::string dir = acdtest::SharedDir() + "/r2004";
        std::filesystem::create_directories(dir);
        if (Make2004("bench2000 " + dir + "/h.dxf 3000") != "0\n" ||
            Make2004("dxf2dwg AC1015 " + dir + "/h.dxf " + dir + "/h.dwg objects entities") != "0\n")
            return std::string();
        return dir + "/h.dwg";
    }();
    return path;
}

// Each section read whole: its open's and read's results, -2 for a section not opened.
std::vector<int32_t> ReadAll2004(Container2004& k) {
    std::vector<int32_t> out;
    for (const char* name : kNames) {
        int32_t r = -2;
        k.Section(name, &r);
        out.push_back(r);
    }
    return out;
}

} // namespace

TEST(DwgR2004, DamagedMapsAndPagesEndWithMinusOne) {
    ASSERT_FALSE(MadeR2000().empty());
    struct Case {
        const char* hostile;
        int32_t open;                   // the container's open sequence
        std::vector<int32_t> sections;  // header, classes, handles, objects
    } cases[] = {
        {"gaps", -1, {}},                                // 100,000 gaps: a page map larger than the file
        {"descriptions", 0, {0, 0, 0, 0}},               // 2^31 claimed: as many as the page holds
        {"missing-page", 0, {0, 0, 0, -1}},              // a page number the page map lacks
        {"system-10mb", -1, {}},                         // a system page larger than the file
        {"past-end", 0, {0, 0, 0, -1}},                  // compressed data past the file's end
        {"holes", 0, {0, 0, 0, -1}},                     // no page holds the hole's bytes
        {"bad-page", 0, {0, 0, 0, -1}},                  // a page that fails to decompress
        {"bad-header", 0, {-1, 0, 0, 0}},                // the header's, the classes' or the
        {"bad-classes", 0, {0, -1, 0, 0}},               // handles' page failing: that section
        {"bad-handles", 0, {0, 0, -1, 0}},               // alone fails, never reads as zeros
        {"gaps=2000", 0, {0, 0, 0, 0}},                  // a sound page map of 48 KB, read whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostile);
        const std::string out = acdtest::SharedDir() + "/r2004/h_" + c.hostile + ".dwg";
        ASSERT_EQ(Make2004("r2004 " + MadeR2000() + " " + out + " hostile=" + c.hostile), "0\n");
        const Bytes bytes = dwgtest::FileBytes(out);
        ExpectContainerBound(bytes);
        Container2004 k(bytes);
        acd_FailAllocationForTests(0);
        ASSERT_EQ(cBuffer_OpenContainer(&k.c), c.open);
        if (c.open != 0) continue;
        // The page map grows by doubling, not by an entry at a time.
        if (std::string(c.hostile) == "gaps=2000") {
            EXPECT_GE(k.c.pageMapCount, 2000u);
            EXPECT_LT(acd_AllocationsForTests(), 64);
        }
        EXPECT_LE(uint64_t(k.c.sectionCount) * 96, uint64_t(bytes.size()));
        EXPECT_EQ(ReadAll2004(k), c.sections);
        // A page that failed stays failed: the next read of it fails at once, the page before
        // it still reads.
        if (std::string(c.hostile) == "bad-page") {
            ASSERT_EQ(cBuffer_OpenSection(&k.c, "AcDb:AcDbObjects"), 0);
            uint8_t b[64];
            ASSERT_EQ(cBuffer_Seek(&k.c, DWG2004_PAGE_SIZE + 10), 0);
            EXPECT_EQ(cBuffer_ReadBytes(&k.c, b, sizeof b), -1);
            ASSERT_EQ(cBuffer_Seek(&k.c, 10), 0);
            EXPECT_EQ(cBuffer_ReadBytes(&k.c, b, sizeof b), 0);
        }
    }
}

// Each allocation of one read (container, maps, every section) made to fail in turn: -1 or
// -6403, and no block left behind once the container is reset.
TEST(DwgR2004, EveryFailedAllocationIsFreed) {
    ASSERT_FALSE(MadeR2000().empty());
    const std::string out = acdtest::SharedDir() + "/r2004/alloc.dwg";
    ASSERT_EQ(Make2004("r2004 " + MadeR2000() + " " + out), "0\n");
    const Bytes bytes = dwgtest::FileBytes(out);
    auto read = [&]() {
        Container2004 k(bytes);
        int32_t r = cBuffer_OpenContainer(&k.c);
        if (r != 0) return r;
        for (int32_t s : ReadAll2004(k))
            if (s != 0) return s;
        return 0;
    };
    acd_FailAllocationForTests(0);
    ASSERT_EQ(read(), 0);
    const int32_t made = acd_AllocationsForTests();
    ASSERT_GT(made, 3);
    for (int32_t n = 1; n <= made; ++n) {
        int32_t blocks = 0;
        RMM_GetRMMStatistics(&blocks, nullptr, nullptr, nullptr, nullptr);
        acd_FailAllocationForTests(n);
        const int32_t r = read();
        acd_FailAllocationForTests(0);
        EXPECT_TRUE(r == -1 || r == -6403) << n << ": " << r;
        int32_t after = 0;
        RMM_GetRMMStatistics(&after, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(after, blocks) << n;
    }
}
