// The R13 to R2000 file structure: Debian's R2000 drawings against GDAL's CAD driver, LibreDWG's
// object maps and ezdxf's reading of their DXF twins, and the structure's edge cases as a table.
#include "acd_test_env.h"
#include "dwg_bit_writer.h"
#include "dwg_memory_file.h"
#include "dwg/dwg13prs_header.h"
#include "dwg/dwgparse.h"
#include "libredwg_peer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

using acdtest::Shell;
using dwgtest::Bytes;
using dwgtest::FileBytes;
using dwgtest::MemoryFile;

// "$NAME=value" lines of ogrinfo's metadata; points as [x,y,z].
std::map<std::string, std::vector<double>> OgrHeader(const std::string& path) {
    std::map<std::string, std::vector<double>> out;
    std::istringstream in(Shell("ogrinfo -ro -al -so '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t d = line.find('$'), eq = line.find('=');
        if (d == std::string::npos || eq == std::string::npos || eq < d) continue;
        std::string value = line.substr(eq + 1);
        std::vector<double> v;
        for (char& c : value)
            if (c == '[' || c == ']' || c == ',') c = ' ';
        std::istringstream vs(value);
        double x;
        while (vs >> x) v.push_back(x);
        out[line.substr(d, eq - d)] = v;
    }
    return out;
}

// ezdxf's header values of the DXF twin, the same names.
std::map<std::string, std::vector<double>> EzdxfHeader(const std::string& path) {
    const std::string script =
        "import sys, ezdxf\n"
        "d = ezdxf.readfile(sys.argv[1])\n"
        "for k in ('$EXTMIN','$EXTMAX','$LIMMIN','$LIMMAX','$INSBASE','$LTSCALE','$PDMODE'):\n"
        "    v = d.header.get(k)\n"
        "    v = v if isinstance(v, (tuple, list)) or hasattr(v, 'x') else (v,)\n"
        "    print(k, ' '.join(repr(float(x)) for x in v))\n";
    std::map<std::string, std::vector<double>> out;
    const std::string file = acdtest::SharedDir() + "/ezdxf_header.py";
    std::ofstream(file) << script;
    std::istringstream in(Shell("/usr/bin/python3 " + file + " '" + path + "' 2>/dev/null"));
    std::string name;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        ls >> name;
        double x;
        std::vector<double> v;
        while (ls >> x) v.push_back(x);
        out[name] = v;
    }
    return out;
}

// GDAL prints points to 15 significant digits and numbers to six decimals.
void ExpectNear(const std::vector<double>& want, const double* got, size_t n, const char* what, double tolerance = 1e-9) {
    ASSERT_GE(want.size(), n) << what;
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], tolerance * (1 + fabs(want[i]))) << what << " " << i;
}

// Some twins were saved apart from their drawing: where ezdxf's value differs from GDAL's
// reading of the DWG itself, the DWG's own value is GDAL's, checked above.
void ExpectTwin(const std::vector<double>& ez, const std::vector<double>& ogr, const double* got, size_t n,
                const char* what) {
    ASSERT_GE(ez.size(), n) << what;
    ASSERT_GE(ogr.size(), n) << what;
    for (size_t i = 0; i < n; ++i)
        if (fabs(ez[i] - ogr[i]) <= 1e-9 * (1 + fabs(ogr[i])))
            EXPECT_NEAR(got[i], ez[i], 1e-9 * (1 + fabs(ez[i]))) << what << " " << i;
}

TEST(DwgStructure, DebiansR2000DrawingsAgainstGdalAndEzdxf) {
    if (system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "GDAL's ogrinfo is not installed";
    for (int k = 1; k <= 5; ++k) {
        const std::string path = "/usr/share/z88/b16step" + std::to_string(k) + ".dwg";
        SCOPED_TRACE(path);
        const Bytes bytes = FileBytes(path);
        if (bytes.empty()) GTEST_SKIP() << "z88-data is not installed";
        MemoryFile f(bytes);
        ASSERT_EQ(dwg15_SetFile(f.handle), 1);
        ASSERT_EQ(dwg13_BeginRead(1, f.handle), 0);
        ASSERT_EQ(dwg13_ReadStructure(1, 0, 1), 0);
        const AcdHeaderVars& h = Dwg15().header;
        const auto ogr = OgrHeader(path);
        ExpectNear(ogr.at("$EXTMIN"), h.extMin, 3, "EXTMIN");
        ExpectNear(ogr.at("$EXTMAX"), h.extMax, 3, "EXTMAX");
        ExpectNear(ogr.at("$LIMMIN"), h.limMin, 2, "LIMMIN");
        ExpectNear(ogr.at("$LIMMAX"), h.limMax, 2, "LIMMAX");
        ExpectNear(ogr.at("$INSBASE"), h.insBase, 3, "INSBASE");
        ExpectNear(ogr.at("$LTSCALE"), &h.ltScale, 1, "LTSCALE", 1e-6);
        const double pd = h.pdMode, cp = h.codePage;
        ExpectNear(ogr.at("$PDMODE"), &pd, 1, "PDMODE");
        ExpectNear(ogr.at("$DWGCODEPAGE"), &cp, 1, "code page");
        if (acdtest::HaveEzdxf()) {
            const std::string twin = path.substr(0, path.size() - 4) + ".dxf";
            const auto ez = EzdxfHeader(twin);
            ExpectTwin(ez.at("$EXTMIN"), ogr.at("$EXTMIN"), h.extMin, 2, "ezdxf EXTMIN");
            ExpectTwin(ez.at("$EXTMAX"), ogr.at("$EXTMAX"), h.extMax, 2, "ezdxf EXTMAX");
            ExpectNear(ez.at("$LIMMIN"), h.limMin, 2, "ezdxf LIMMIN", 1e-9);
            ExpectNear(ez.at("$LIMMAX"), h.limMax, 2, "ezdxf LIMMAX", 1e-9);
            ExpectNear(ez.at("$INSBASE"), h.insBase, 3, "ezdxf INSBASE", 1e-9);
            ExpectNear(ez.at("$LTSCALE"), &h.ltScale, 1, "ezdxf LTSCALE", 1e-9);
            ExpectNear(ez.at("$PDMODE"), &pd, 1, "ezdxf PDMODE", 1e-9);
        }
        // The object map: offsets inside the file, the smallest first among them.
        const int32_t first = dwg13_ReadObjectMapOf(1);
        ASSERT_GT(first, 0);
        HandleMap* map = Dwg15().context.shared.handleMap;
        ASSERT_NE(map, nullptr);
        const uint32_t n = acd_HandleMapCount(map);
        EXPECT_GT(n, 50u);
        std::set<uint64_t> handles;
        for (uint32_t i = 0; i < n; ++i) {
            const HandleMapEntry* e = acd_HandleMapAt(map, i);
            ASSERT_NE(e, nullptr);
            EXPECT_GE(e->value, uint32_t(first));
            EXPECT_LT(e->value, bytes.size());
            handles.insert((uint64_t(e->handle.high) << 32) | e->handle.low);
        }
        EXPECT_EQ(handles.size(), n);   // every handle once
        // The twin's model-space entities, as ezdxf reads them, are objects of the map.
        if (acdtest::HaveEzdxf()) {
            const std::string twin = path.substr(0, path.size() - 4) + ".dxf";
            std::istringstream in(Shell("/usr/bin/python3 -c 'import sys, ezdxf\n"
                                        "for e in ezdxf.readfile(sys.argv[1]).modelspace(): print(e.dxf.handle)' '" +
                                        twin + "' 2>/dev/null"));
            std::string hex;
            size_t found = 0, listed = 0;
            while (in >> hex) {
                ++listed;
                found += handles.count(std::stoull(hex, nullptr, 16));
            }
            EXPECT_GT(listed, 10u);
            EXPECT_EQ(found, listed);
        }
        // The header-only read stops at INSBASE and keeps the code page as it stands.
        int32_t id = 0;
        dwg13_EndRead(1);
        ASSERT_EQ(dwg15_ReadHeaderOnly(f.handle, &id), 0);
        EXPECT_EQ(id, 0x28260000);
        dwg15_SetFile(nullptr);
    }
}

// The object map of each of Debian's R2000 drawings holds exactly the handles LibreDWG lists.
TEST(DwgStructure, DebiansR2000ObjectMapsHoldLibreDwgsHandles) {
    if (!std::filesystem::exists("/usr/share/z88/b16step1.dwg")) GTEST_SKIP() << "z88-data is not installed";
    const std::string peer = libredwgtest::PeerFolder(acdtest::SharedDir(), VX_TEST_SOURCE_DIR);
    if (peer.empty()) GTEST_SKIP() << "Node.js, npm or the LibreDWG peer is not there";
    std::vector<std::string> copies;
    for (int k = 1; k <= 5; ++k) {
        copies.push_back(acdtest::SharedDir() + "/peer" + std::to_string(k) + ".dwg");
        std::filesystem::copy_file("/usr/share/z88/b16step" + std::to_string(k) + ".dwg", copies.back(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const auto listed = libredwgtest::MapHandles(peer, copies);
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(copies[k - 1]);
        const std::vector<uint64_t>& theirs = listed[k - 1];
        ASSERT_GT(theirs.size(), 50u);
        const Bytes bytes = FileBytes(copies[k - 1]);
        MemoryFile f(bytes);
        ASSERT_EQ(dwg15_SetFile(f.handle), 1);
        ASSERT_EQ(dwg13_BeginRead(1, f.handle), 0);
        ASSERT_EQ(dwg13_ReadStructure(1, 0, 1), 0);
        ASSERT_GT(dwg13_ReadObjectMapOf(1), 0);
        HandleMap* map = Dwg15().context.shared.handleMap;
        ASSERT_NE(map, nullptr);
        std::set<uint64_t> ours;
        for (uint32_t i = 0; i < acd_HandleMapCount(map); ++i) {
            const HandleMapEntry* e = acd_HandleMapAt(map, i);
            ours.insert((uint64_t(e->handle.high) << 32) | e->handle.low);
        }
        EXPECT_EQ(ours, std::set<uint64_t>(theirs.begin(), theirs.end()));
        EXPECT_EQ(ours.size(), theirs.size());
        dwg13_EndRead(1);
        dwg15_SetFile(nullptr);
    }
}

// An ezdxf drawing written by dwgmake.py as the structure of each bit-stream release reads
// back with ezdxf's header values, its classes' numbers and every handle ezdxf holds.
TEST(DwgStructure, DwgmakeStructuresOfEveryReleaseReadBack) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    acd::State().targetLayer = nullptr;   // outside a load the driver has no target
    const std::string dir = acdtest::SharedDir(), dxf = dir + "/structure.dxf", script = dir + "/structure.py";
    std::ofstream(script) << "import sys, ezdxf\n"
                             "d = ezdxf.new('R2000')\n"
                             "m = d.modelspace()\n"
                             "m.add_line((0, 0), (5, 5)); m.add_lwpolyline([(0, 0), (1, 1)]); m.add_circle((1, 2), 3)\n"
                             "m.dxf.extmin = (-1, -2, 0); m.dxf.extmax = (5, 5, 0)\n"
                             "for k, v in (('$INSBASE', (1, 2, 3)),\n"
                             "             ('$LTSCALE', 2.5), ('$PDMODE', 3), ('$LIMMAX', (420, 297))):\n"
                             "    d.header[k] = v\n"
                             "d.saveas(sys.argv[1])\n"
                             "print(' '.join(e.dxf.handle for e in d.entitydb.values() if e.dxf.handle))\n"
                             "print(' '.join(c.dxf.name for c in d.classes))\n";
    std::istringstream made(Shell("/usr/bin/python3 " + script + " " + dxf + " 2>/dev/null"));
    std::string handleLine, classLine;
    std::getline(made, handleLine);
    std::getline(made, classLine);
    std::set<uint64_t> want;
    std::istringstream hs(handleLine);
    for (std::string hex; hs >> hex;) want.insert(std::stoull(hex, nullptr, 16));
    ASSERT_GT(want.size(), 20u);
    std::vector<std::string> classNames;
    std::istringstream cs(classLine);
    for (std::string n; cs >> n;) classNames.push_back(n);
    int lwpolyline = -1;
    for (size_t i = 0; i < classNames.size(); ++i)
        if (classNames[i] == "LWPOLYLINE") lwpolyline = int(i);
    struct Row {
        const char* version;
        const char* options;
        bool r2000;
        uint32_t formatId;
    } rows[] = {{"AC1012", "", false, 0x281E0000}, {"AC1014", "", false, 0x28250000},
                {"AC1015", "", true, 0x28260000},  {"AC1015", "maintenance=13", true, 0x28270000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.version) + " " + r.options);
        const std::string dwg = dir + "/structure_" + r.version + ".dwg";
        ASSERT_EQ(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dwgmake.py dxf2dwg " + std::string(r.version) + " " +
                        dxf + " " + dwg + " " + r.options + " 2>/dev/null; echo $?"),
                  "0\n");
        const Bytes bytes = FileBytes(dwg);
        MemoryFile f(bytes);
        Dwg13State& s = r.r2000 ? Dwg15() : Dwg13();
        if (r.r2000) dwg15_SetFile(f.handle);
        else dwg13_SetFile(f.handle);
        ASSERT_EQ(dwg13_BeginRead(r.r2000, f.handle), 0);
        ASSERT_EQ(dwg13_ReadStructure(r.r2000, 0, 1), 0);
        EXPECT_EQ(s.formatId, r.formatId);
        const AcdHeaderVars& h = s.header;
        EXPECT_EQ(h.extMin[0], -1); EXPECT_EQ(h.extMin[1], -2); EXPECT_EQ(h.extMax[0], 5);
        EXPECT_EQ(h.insBase[0], 1); EXPECT_EQ(h.insBase[2], 3);
        EXPECT_EQ(h.limMax[0], 420); EXPECT_EQ(h.limMax[1], 297);
        EXPECT_EQ(h.ltScale, 2.5);
        EXPECT_EQ(h.pdMode, 3);
        EXPECT_EQ(h.codePage, 30u);
        if (lwpolyline >= 0) EXPECT_EQ(s.context.classNumbers[0], 500 + lwpolyline);
        ASSERT_GT(dwg13_ReadObjectMapOf(r.r2000), 0);
        std::set<uint64_t> got;
        HandleMap* m = s.context.shared.handleMap;
        for (uint32_t i = 0; i < acd_HandleMapCount(m); ++i) {
            const HandleMapEntry* e = acd_HandleMapAt(m, i);
            got.insert((uint64_t(e->handle.high) << 32) | e->handle.low);
        }
        EXPECT_EQ(got, want);
        dwg13_EndRead(r.r2000);
        // The R13/R14 tile mode entry reads the file header, the variables and the classes.
        if (!r.r2000) {
            s.header.tileMode = 7;
            EXPECT_EQ(dwg13_GetTileMode(f.handle), 1);
            EXPECT_EQ(dwg13_GetTileMode(nullptr), 1);   // no file: what the state holds
        }
        if (r.r2000) dwg15_SetFile(nullptr);
        else dwg13_SetFile(nullptr);
    }
}

// ---- The structure's edge cases, in files made here ----

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// An R13/R14/R2000 file: the header with its locators, an all-zero header-variable section
// (every field reads as 0), the classes and the object map given, then free room for objects.
struct StructureFile {
    Bytes bytes = Bytes(8192, 0);
    size_t objects = 6000;   // where objects may be put
    StructureFile(const char* version, uint32_t locators, const Bytes& classes, const Bytes& map,
                  int32_t tileModeBit = -1) {
        memcpy(bytes.data(), version, 6);
        Put32(bytes, 21, locators);
        const uint32_t hv = 512, cl = 3000, om = 4000;
        const uint32_t seekers[4] = {hv, cl, om, 0x7FFFFFF0};
        const uint32_t sizes[4] = {2000, uint32_t(classes.size()), uint32_t(map.size()), 99};
        for (uint32_t i = 0; i < locators && i < 4; ++i) {
            bytes[25 + 9 * i] = uint8_t(i);
            Put32(bytes, 26 + 9 * i, seekers[i]);
            Put32(bytes, 30 + 9 * i, sizes[i]);
        }
        Put32(bytes, hv + 16, 1980);
        if (tileModeBit >= 0) bytes[hv + tileModeBit / 8] |= uint8_t(0x80 >> (tileModeBit % 8));
        std::copy(classes.begin(), classes.end(), bytes.begin() + cl);
        std::copy(map.begin(), map.end(), bytes.begin() + om);
    }
    // An object of a type at the object room: MS size, BS type, then zeros.
    void Object(uint16_t type) {
        dwgtest::BitWriter w;
        w.bs(type);
        Bytes body = w.bytes;
        body.resize(40, 0);
        bytes[objects] = uint8_t(body.size()), bytes[objects + 1] = 0;
        std::copy(body.begin(), body.end(), bytes.begin() + objects + 2);
    }
};

Bytes Classes(std::initializer_list<std::pair<uint16_t, const char*>> rows) {
    dwgtest::BitWriter w;
    for (const auto& r : rows) {
        w.bs(r.first), w.bs(0), w.text("ObjectDBX Classes"), w.text("AcDbThing"), w.text(r.second);
        w.bits(0, 1), w.bs(0x1F2);
    }
    Bytes out(16, 0xAA);
    out.resize(20, 0);
    Put32(out, 16, uint32_t(w.bytes.size()));
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    out.resize(out.size() + 2, 0);   // CRC
    return out;
}

// Object map sections of (handle delta, offset delta) pairs, each single-byte MCs.
Bytes Map(std::initializer_list<std::initializer_list<std::pair<uint8_t, int8_t>>> sections) {
    Bytes out;
    for (const auto& sec : sections) {
        Bytes data;
        for (const auto& p : sec) {
            data.push_back(p.first);
            const int v = p.second;
            data.push_back(uint8_t(v < 0 ? (0x40 | (-v & 0x3F)) : (v & 0x3F)));
        }
        const uint16_t size = uint16_t(data.size() + 2);
        out.push_back(uint8_t(size >> 8)), out.push_back(uint8_t(size));
        out.insert(out.end(), data.begin(), data.end());
        out.push_back(0), out.push_back(0);   // CRC
    }
    out.push_back(0), out.push_back(2), out.push_back(0), out.push_back(0);
    return out;
}

class DwgStructureCases : public acdtest::Engine {
protected:
    int32_t Read(StructureFile& f, bool r2000) {
        file_ = std::make_unique<MemoryFile>(f.bytes);
        if (r2000) dwg15_SetFile(file_->handle);
        else dwg13_SetFile(file_->handle);
        if (dwg13_BeginRead(r2000, file_->handle) != 0) return -9;
        return dwg13_ReadStructure(r2000, 0, 1);
    }
    uint16_t KindOf(StructureFile& f, bool r2000, uint16_t type) {
        f.Object(type);
        if (Read(f, r2000) != 0) return 0;
        int32_t high = 0;
        FLR_Seek(file_->handle, int32_t(f.objects), &high, FLR_SEEK_SET);
        Dwg13State& s = r2000 ? Dwg15() : Dwg13();
        s.context.phase = 2;
        if ((r2000 ? dwg15_ReadObject() : dwg13_ReadObject()) != 0) return 1;
        return s.entity.kind;
    }
    void TearDown() override {
        dwg13_EndRead(0), dwg13_EndRead(1);
        dwg13_SetFile(nullptr), dwg15_SetFile(nullptr);
        acd::State().targetLayer = nullptr;
        Engine::TearDown();
    }
    std::unique_ptr<MemoryFile> file_;
};

TEST_F(DwgStructureCases, TheEdgeCasesAsATable) {
    const Bytes noClasses = Classes({});
    // Four locators: the fourth, pointing past the end, is ignored.
    {
        StructureFile f("AC1015", 4, noClasses, Map({{{1, 10}}}));
        EXPECT_EQ(Read(f, true), 0);
        EXPECT_EQ(Dwg15().formatId, 0x28260000u);
    }
    // "AC1015" with byte 11 = 13: format id 0x28270000 out of the read; no file reads nothing.
    {
        StructureFile f("AC1015", 3, noClasses, Map({{{1, 10}}}));
        f.bytes[11] = 13;
        MemoryFile m(f.bytes);
        int32_t id = 0;
        EXPECT_EQ(dwg15_ReadHeaderOnly(m.handle, &id), 0);
        EXPECT_EQ(id, 0x28270000);
        id = 5;
        EXPECT_EQ(dwg15_ReadHeaderOnly(nullptr, &id), 0);
        EXPECT_EQ(dwg13_ReadHeaderOnly(nullptr, &id), 0);
        EXPECT_EQ(id, 5);
        // The header-only read keeps a code page of 28; the full read stores it as 3.
        f.bytes[19] = 28;
        MemoryFile c(f.bytes);
        EXPECT_EQ(dwg15_ReadHeaderOnly(c.handle, &id), 0);
        EXPECT_EQ(Dwg15().header.codePage, 28u);
        EXPECT_EQ(Read(f, true), 0);
        EXPECT_EQ(Dwg15().header.codePage, 3u);
    }
    // A first map section of size 2: an empty map and result 0.
    {
        StructureFile f("AC1015", 3, noClasses, Bytes{0, 2, 0, 0});
        ASSERT_EQ(Read(f, true), 0);
        EXPECT_EQ(dwg13_ReadObjectMapOf(1), 0);
        EXPECT_EQ(acd_HandleMapCount(Dwg15().context.shared.handleMap), 0u);
    }
    // Two sections: the second's first pair counts from 0; the smallest offset is the result;
    // R2000 keeps the largest handle.
    {
        StructureFile f("AC1015", 3, noClasses, Map({{{1, 60}, {1, 50}}, {{5, 40}}}));
        ASSERT_EQ(Read(f, true), 0);
        EXPECT_EQ(dwg13_ReadObjectMapOf(1), 40);
        HandleMap* m = Dwg15().context.shared.handleMap;
        ASSERT_EQ(acd_HandleMapCount(m), 3u);
        EXPECT_EQ(acd_HandleMapAt(m, 1)->handle.low, 2u);
        EXPECT_EQ(acd_HandleMapAt(m, 1)->value, 110u);
        EXPECT_EQ(acd_HandleMapAt(m, 2)->handle.low, 5u);
        EXPECT_EQ(acd_HandleMapAt(m, 2)->value, 40u);
        EXPECT_EQ(Dwg15().context.largestHandle.low, 5u);
    }
    // A handle delta of 0 fails the map.
    {
        StructureFile f("AC1014", 3, noClasses, Map({{{1, 10}, {0, 5}}}));
        ASSERT_EQ(Read(f, false), 0);
        EXPECT_EQ(dwg13_ReadObjectMapOf(0), -1);
    }
    // A map section of 60,000 bytes: past the end of the file, refused.
    {
        StructureFile f("AC1015", 3, noClasses, Bytes{0xEA, 0x60});
        ASSERT_EQ(Read(f, true), 0);
        EXPECT_EQ(dwg13_ReadObjectMapOf(1), -1);
    }
    // Classes: an R13 object of type 500 where HATCH is class 500 is a HATCH; 501 with no
    // class is a proxy; R2000 keeps 501; R13's type 74 is an OLE2FRAME without the class.
    {
        StructureFile f("AC1012", 3, Classes({{500, "HATCH"}, {502, "LAYOUT"}}), Map({{{1, 10}}}));
        EXPECT_EQ(KindOf(f, false, 500), 0xFFFD);
        EXPECT_EQ(KindOf(f, false, 501), 0xFFFF);
        EXPECT_EQ(KindOf(f, false, 502), 0xFFFF);   // LAYOUT is R2000's
        EXPECT_EQ(KindOf(f, false, 74), 0xFFF8);
        EXPECT_EQ(KindOf(f, false, 0xFFF3), 0xFFFF);
        EXPECT_EQ(KindOf(f, false, 19), 19);
    }
    {
        StructureFile f("AC1015", 3, Classes({{500, "HATCH"}, {502, "LAYOUT"}}), Map({{{1, 10}}}));
        EXPECT_EQ(KindOf(f, true, 501), 501);
        EXPECT_EQ(KindOf(f, true, 500), 0xFFFD);
        EXPECT_EQ(KindOf(f, true, 502), 0xFFF3);
        EXPECT_EQ(KindOf(f, true, 74), 74);
    }
    // An object whose size is 16 words that do not end, or runs past the file: refused.
    {
        StructureFile f("AC1015", 3, noClasses, Map({{{1, 10}}}));
        ASSERT_EQ(Read(f, true), 0);
        for (int i = 0; i < 32; ++i) f.bytes[f.objects + i] = 0xFF;
        file_ = std::make_unique<MemoryFile>(f.bytes);
        dwg15_SetFile(file_->handle);
        int32_t high = 0;
        FLR_Seek(file_->handle, int32_t(f.objects), &high, FLR_SEEK_SET);
        EXPECT_EQ(dwg15_ReadObject(), -1);
        f.bytes[f.objects] = 0xFF, f.bytes[f.objects + 1] = 0x7F;   // 32,767 bytes
        file_ = std::make_unique<MemoryFile>(f.bytes);
        dwg15_SetFile(file_->handle);
        FLR_Seek(file_->handle, int32_t(f.objects), &high, FLR_SEEK_SET);
        EXPECT_EQ(dwg15_ReadObject(), -1);
    }
    // A header-variable seeker past the end of the file.
    {
        StructureFile f("AC1015", 3, noClasses, Map({{{1, 10}}}));
        Put32(f.bytes, 26, 0x00FFFFFF);
        EXPECT_EQ(Read(f, true), -1);
        StructureFile g("AC1015", 3, noClasses, Map({{{1, 10}}}));
        memcpy(g.bytes.data(), "AC1014", 6);
        EXPECT_EQ(Read(g, true), -1);   // another release
    }
}

// R13/R14 with a requested layout of 2 and TILEMODE 1 in the file: TILEMODE becomes 0;
// R2000 takes layout 1 as tiled and 2 or more as not.
TEST_F(DwgStructureCases, TheRequestedLayoutDecidesTheTileMode) {
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
    page_ = page;
    acd::State().targetLayer = layer;
    const Bytes noClasses = Classes({});
    // TILEMODE's bit: sentinel and size, then the fields before it, all zero.
    const int32_t r13Bit = 160 + 4 * 66 + 4 * 18 + 2 * 34 + 18 + 8 + 20;
    const int32_t r2000Bit = 160 + 4 * 66 + 4 * 18 + 2 * 34 + 8 + 15;
    struct Row {
        const char* version;
        bool r2000;
        int32_t layout;
        bool tiled;      // TILEMODE 1 in the file
        int16_t want;
    } rows[] = {
        {"AC1014", false, 0, true, 1}, {"AC1014", false, 2, true, 0}, {"AC1014", false, 2, false, 1},
        {"AC1015", true, 0, true, 1},  {"AC1015", true, 1, false, 1}, {"AC1015", true, 3, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.version) + " layout " + std::to_string(r.layout));
        ISL_SetProperty(layer, DOC_PROP_PAGE_INDEX, r.layout);
        StructureFile f(r.version, 3, noClasses, Map({{{1, 10}}}), r.tiled ? (r.r2000 ? r2000Bit : r13Bit) : -1);
        ASSERT_EQ(Read(f, r.r2000), 0);
        EXPECT_EQ((r.r2000 ? Dwg15() : Dwg13()).header.tileMode, r.want);
    }
}

} // namespace
