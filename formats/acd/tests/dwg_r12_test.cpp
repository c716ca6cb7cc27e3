// The R2.x to R12 DWG reader end to end: ezdxf drawings written as DWG of every fixed-layout
// release by dwgmake.py import with the elements the DXF import makes of the same drawing;
// the header and table edge cases; hostile files.
#include "acd_test_env.h"
#include "dwg_memory_file.h"
#include "driver/acd_converters.h"
#include "dwg/dwgparse.h"
#include "entities/acd_bodies.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

using acdtest::HaveEzdxf;
using acdtest::Shell;

using Element = acdtest::Outline;

std::string Describe(const Element& e) {
    std::string s = "class " + std::to_string(e.cls) + " depth " + std::to_string(e.depth);
    for (const MPL_Point& p : e.points) s += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

std::string Make(const std::string& args) {
    return Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dwgmake.py " + args + " 2>/dev/null; echo $?");
}

class DwgR12 : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        dwg_JoinReaders();
        dir_ = acdtest::SharedDir() + "/dwg12";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        acd::ResetDwgReaders();
        Engine::TearDown();
    }
    int32_t ReadDwg(const std::string& path, OBJ_Object** layerOut) {
        OBJ_Object* layer = NewLayer();
        if (!layer) return -9999;
        *layerOut = layer;
        return acdtest::ReadWith(iACD_ReadDWGFile, layer, path);
    }
    std::vector<Element> Elements(OBJ_Object* layer) {
        std::vector<Element> out;
        EEL_EDTDESC* d = Edit(layer);
        if (d && d->root) acdtest::CollectOutlines(d->root->u.group.first, out, 0);
        return out;
    }
    // The test drawing of a release and its DWG, written once a process (empty on failure).
    std::string SampleDxf(const std::string& v) {
        const std::string path = dir_ + "/sample_" + v + ".dxf";
        if (!std::filesystem::exists(path) && Make("sample " + path + " " + v) != "0\n") return "";
        return path;
    }
    std::string SampleDwg(const std::string& v, const std::string& options = "") {
        std::string tag = options;
        for (char& c : tag)
            if (c == ' ' || c == '=') c = '_';
        const std::string dxf = SampleDxf(v), path = dir_ + "/sample_" + v + tag + ".dwg";
        if (dxf.empty()) return "";
        if (!std::filesystem::exists(path) && Make("dxf2dwg " + v + " " + dxf + " " + path + " " + options) != "0\n")
            return "";
        return path;
    }
    std::string dir_;
};

TEST_F(DwgR12, EveryReleaseImportsTheElementsOfItsDxf) {
    if (!HaveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    for (const char* v : {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"}) {
        SCOPED_TRACE(v);
        const std::string dxf = SampleDxf(v);
        ASSERT_FALSE(dxf.empty());
        OBJ_Object* layer = NewLayer();
        ASSERT_EQ(acdtest::ReadDxfFile(layer, dxf), 0);
        const std::vector<Element> want = Elements(layer);
        ASSERT_GT(want.size(), 30u);
        const std::string dwg = SampleDwg(v);
        ASSERT_FALSE(dwg.empty());
        ASSERT_EQ(ReadDwg(dwg, &layer), 0);
        const std::vector<Element> got = Elements(layer);
        EXPECT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size() && i < want.size(); ++i)
            if (!(got[i] == want[i])) {
                ADD_FAILURE() << "element " << i << ": " << Describe(got[i]) << " want " << Describe(want[i]);
                break;
            }
    }
}

// An R12 drawing referenced by a host: the probe takes its insertion base from the reader's
// state, so the insert at (100, 100) scaled 2 draws the line from the base there.
TEST_F(DwgR12, AReferencedR12DrawingIsPlacedByItsInsertionBase) {
    if (!HaveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py xrefhost " + dir_ + "/host.dxf");
    ASSERT_EQ(Make("inner " + dir_ + "/inner.dxf"), "0\n");
    ASSERT_EQ(Make("dxf2dwg AC1009 " + dir_ + "/inner.dxf " + dir_ + "/inner.dwg"), "0\n");
    OBJ_Object* layer = NewLayer();
    ASSERT_EQ(acdtest::ReadDxfFile(layer, dir_ + "/host.dxf"), 0) << Log();
    std::vector<EEL_OBJECT*> lines;
    for (EEL_OBJECT* e = Edit(layer)->root->u.group.first; e; e = e->next) {
        std::vector<EEL_OBJECT*> stack{e};
        while (!stack.empty()) {
            EEL_OBJECT* x = stack.back();
            stack.pop_back();
            if (EGF_GetObjectClass(x) == EEL_CLASS_LINE) lines.push_back(x);
            if (EGF_GetObjectClass(x) == EEL_CLASS_GROUP)
                for (EEL_OBJECT* c = x->u.group.first; c; c = c->next) stack.push_back(c);
        }
    }
    EEL_OBJECT* host = nullptr;
    for (EEL_OBJECT* l : lines)
        if (!host || l->u.line.end.x - l->u.line.start.x > host->u.line.end.x - host->u.line.start.x) host = l;
    ASSERT_NE(host, nullptr);
    const double unit = (host->u.line.end.x - host->u.line.start.x) / 20.0;
    int at = 0;
    for (EEL_OBJECT* l : lines)
        if (l != host && std::abs(l->u.line.start.x - host->u.line.start.x) <= 2 &&
            std::abs(l->u.line.start.y - host->u.line.start.y) <= 2) {
            ++at;
            EXPECT_NEAR(l->u.line.end.x - l->u.line.start.x, 2 * unit, 2);
        }
    EXPECT_EQ(at, 1);
}

TEST_F(DwgR12, APaperSpaceLayoutImportsAsItsDxf) {
    if (!HaveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    const std::string dxf = dir_ + "/paper.dxf", dwg = dir_ + "/paper.dwg";
    ASSERT_EQ(Make("paper " + dxf), "0\n");
    ASSERT_EQ(Make("dxf2dwg AC1009 " + dxf + " " + dwg), "0\n");
    OBJ_Object* layer = NewLayer();
    ASSERT_EQ(acdtest::ReadDxfFile(layer, dxf), 0);
    const std::vector<Element> want = Elements(layer);
    ASSERT_EQ(ReadDwg(dwg, &layer), 0);
    const std::vector<Element> got = Elements(layer);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << i << ": " << Describe(got[i]) << " want " << Describe(want[i]);
    // HIDDEN frozen in the viewport: the viewport pass hands its layer over, the entity pass
    // (viewport flag clear) reads no list.
    ASSERT_EQ(Make("dxf2dwg AC1009 " + dxf + " " + dwg + " frozen=HIDDEN"), "0\n");
    static std::vector<std::pair<int32_t, std::vector<int16_t>>> seen;
    seen.clear();
    AcdConverter& slot = acd::Converters()[ACD_CV_VIEWPORT];
    const AcdConverter kept = slot;
    slot = [](AcdEntityHeader*, AcdEntityBody* body, int32_t*, int32_t) -> int32_t {
        const auto* v = static_cast<const AcdViewportBody*>(body);
        seen.push_back({dwg12_GetViewportFlag(), std::vector<int16_t>(v->frozenLayers, v->frozenLayers + v->frozenCount)});
        return 0;
    };
    const int32_t read = ReadDwg(dwg, &layer);
    slot = kept;
    ASSERT_EQ(read, 0);
    ASSERT_GE(seen.size(), 2u);
    bool frozenSeen = false;
    for (const auto& [flag, layers] : seen) {
        if (flag == 1 && !layers.empty()) frozenSeen = layers == std::vector<int16_t>{2};
        if (flag == 0) EXPECT_TRUE(layers.empty());
    }
    EXPECT_TRUE(frozenSeen);
}

} // namespace

namespace {

using dwgtest::Bytes;
using dwgtest::MemoryFile;

void Put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void PutD(Bytes& b, double d) {
    uint8_t x[8];
    memcpy(x, &d, 8);
    b.insert(b.end(), x, x + 8);
}

// One entity record: type, flags, length, layer, options, the rest as given.
Bytes Record(uint8_t type, uint8_t flags, uint16_t options, const Bytes& rest) {
    Bytes b{type, flags};
    Put16(b, uint32_t(8 + rest.size()));
    Put16(b, 0);
    Put16(b, options);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// The reader set over bytes as if a file of the version had given its header.
struct EntityReader {
    OBJ_Object* file = nullptr;
    Bytes bytes;
    EntityReader(uint16_t version, const Bytes& b) : bytes(b) {
        dwg12_ClearState();
        FLR_OpenMemory(bytes.data(), FLR_READ | FLR_RANDOM, int32_t(bytes.size()), &file);
        dwg12_SetFile(file);
        Dwg12().info.versionCode = version;
    }
    ~EntityReader() {
        acd_FreeEedList(Dwg12().entity.eedList);
        Dwg12().entity.eedList = nullptr;
        dwg12_SetFile(nullptr);
        if (file) FLR_Close(file);
    }
    int32_t Read() {
        const int32_t h = dwg12_ReadEntityHeader();
        if (h <= 0) return h;
        dwg12_ReadEed();
        return dwg12_ReadEntityBody();
    }
    template <typename T> T& Body() { return *reinterpret_cast<T*>(Dwg12().body); }
    AcdEntityHeader& Header() { return Dwg12().entity; }
};

TEST(DwgR12Records, CommonDataAndKindsAsATable) {
    struct Row {
        const char* what;
        uint16_t version;
        Bytes record;
        std::function<void(EntityReader&)> check;
    };
    Bytes circle;
    PutD(circle, HUGE_VAL), PutD(circle, 4), PutD(circle, 2);
    Bytes text;
    PutD(text, 1), PutD(text, 2), PutD(text, 3);
    Put16(text, 300);
    for (int i = 0; i < 300; ++i) text.push_back(uint8_t('a' + i % 26));
    PutD(text, 0.5);   // rotation (option 1)
    Bytes vertex;
    Put16(vertex, 1), Put16(vertex, 2), Put16(vertex, 0xFFFD);
    const std::vector<Row> rows = {
        {"colour 0 gives 257", 4, Record(3, 1, 0, [&] { Bytes b{0}; b.insert(b.end(), circle.begin(), circle.end()); return b; }()),
         [](EntityReader& r) { EXPECT_EQ(r.Header().colour, 257); }},
        {"colour 255 gives 257, 7 stays", 4, Record(3, 1, 0, [&] { Bytes b{255}; b.insert(b.end(), circle.begin(), circle.end()); return b; }()),
         [](EntityReader& r) { EXPECT_EQ(r.Header().colour, 257); }},
        {"no colour gives 0; no linetype 32767 in R12, 256 before", 4, Record(3, 0, 0, circle),
         [](EntityReader& r) {
             EXPECT_EQ(r.Header().colour, 0);
             EXPECT_EQ(r.Header().linetypeIndex, 32767);
         }},
        {"R10 linetype byte 255 gives 257", 3, Record(3, 2, 0, [&] { Bytes b{255}; b.insert(b.end(), circle.begin(), circle.end()); return b; }()),
         [](EntityReader& r) { EXPECT_EQ(r.Header().linetypeIndex, 257); }},
        {"an infinite centre x becomes 0", 4, Record(3, 0, 0, circle),
         [](EntityReader& r) {
             EXPECT_EQ(r.Body<AcdCircleBody>().centre[0], 0);
             EXPECT_EQ(r.Body<AcdCircleBody>().centre[1], 4);
             EXPECT_EQ(r.Body<AcdCircleBody>().radius, 2);
         }},
        {"a handle of 6 bytes: two in the high word, four in the low", 4,
         Record(3, 32, 0, [&] { Bytes b{6, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}; b.insert(b.end(), circle.begin(), circle.end()); return b; }()),
         [](EntityReader& r) {
             EXPECT_EQ(r.Header().handle.high, 0x1122u);
             EXPECT_EQ(r.Header().handle.low, 0x33445566u);
         }},
        {"a handle length of 9 reads nothing", 4,
         Record(3, 32, 0, [&] { Bytes b{9}; b.insert(b.end(), circle.begin(), circle.end()); return b; }()),
         [](EntityReader& r) {
             EXPECT_EQ(r.Header().handle.low, 0u);
             EXPECT_EQ(r.Body<AcdCircleBody>().radius, 2);
         }},
        {"a TEXT of 300 bytes keeps 256 and reads on from the right place", 4, Record(7, 0, 1, text),
         [](EntityReader& r) {
             const AcdTextBody& t = r.Body<AcdTextBody>();
             EXPECT_EQ(strlen(t.text), 256u);
             EXPECT_EQ(t.height, 3);
             EXPECT_EQ(t.rotation, 0.5);
             EXPECT_EQ(t.widthFactor, 1);
         }},
        {"a SHAPE with its rotation and width factor; the dropped real is read past", 4,
         Record(4, 4, 1 | 4 | 8, [] {
             Bytes b;
             PutD(b, 3), PutD(b, 4), PutD(b, 2.5);
             b.push_back(7);
             PutD(b, 0.25);
             b.push_back(1);
             PutD(b, 0.5), PutD(b, 99), PutD(b, 6);   // width factor, dropped, then nothing
             Bytes out;
             PutD(out, 10);   // elevation (flags bit 2)
             out.insert(out.end(), b.begin(), b.end());
             return out;
         }()),
         [](EntityReader& r) {
             const AcdShapeBody& s = r.Body<AcdShapeBody>();
             EXPECT_EQ(s.insert[0], 3);
             EXPECT_EQ(s.insert[2], 10);
             EXPECT_EQ(s.size, 2.5);
             EXPECT_EQ(s.shapeNumber, 7);
             EXPECT_EQ(s.rotation, 0.25);
             EXPECT_EQ(s.styleIndex, 1);
             EXPECT_EQ(s.widthFactor, 0.5);
         }},
        {"an R12 VERTEX with option bit 14 has no point and counts its faces", 4,
         Record(20, 0, 0x4000 | 32 | 64 | 128, vertex),
         [](EntityReader& r) {
             const AcdPolylineVertex& v = r.Body<AcdPolylineVertex>();
             EXPECT_EQ(v.faceCount, 3);
             EXPECT_EQ(v.faces[0], 1);
             EXPECT_EQ(v.faces[2], -3);
             EXPECT_EQ(v.x, 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EntityReader r(row.version, row.record);
        ASSERT_EQ(r.Read(), 0);
        row.check(r);
    }
}

TEST(DwgR12Records, HostileRecordsAreDroppedOrEndTheSection) {
    // A remaining length of 2,000 is past the record buffer: skipped by its length, and the
    // record behind it is read from its own start.
    Bytes big(1992, 0x41);
    Bytes file = Record(1, 0, 0, big);
    Bytes circle;
    PutD(circle, 7), PutD(circle, 8), PutD(circle, 9);
    const Bytes next = Record(3, 0, 0, circle);
    file.insert(file.end(), next.begin(), next.end());
    EntityReader r(4, file);
    EXPECT_EQ(r.Read(), -1);
    EXPECT_EQ(r.Read(), 0);
    EXPECT_EQ(r.Header().kind, 3);
    EXPECT_EQ(r.Body<AcdCircleBody>().radius, 9);
    // A type byte of 0, or none left, is no record.
    EXPECT_EQ(r.Read(), -1);
    EntityReader zero(4, Bytes{0, 0, 0, 0});
    EXPECT_EQ(zero.Read(), -1);
    // A type outside the set.
    EntityReader five(4, Record(5, 0, 0, {}));
    EXPECT_EQ(dwg12_ReadEntityHeader(), 0);
}

} // namespace

namespace {

uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void SetD(Bytes& b, size_t at, double d) { memcpy(&b[at], &d, 8); }

Bytes ReadBytes(const std::string& path) {
    const std::string s = acdtest::ReadAll(path);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Descriptor places in the fixed header.
enum { kBlockDesc = 0x2C, kLayerDesc = 0x36, kStyleDesc = 0x40, kLtypeDesc = 0x4A };

class DwgR12Files : public DwgR12 {
protected:
    void SetUp() override {
        DwgR12::SetUp();
        if (!HaveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
        dxf_ = SampleDxf("AC1009");
        ASSERT_FALSE(dxf_.empty());
    }
    // The AC1009 test drawing written as version with the options.
    Bytes Dwg(const char* version, const char* options = "") {
        const std::string path = SampleDwg(version, options);
        EXPECT_FALSE(path.empty());
        return ReadBytes(path);
    }
    // The table record of a descriptor: its offset in the file.
    static size_t RecordAt(const Bytes& b, size_t desc, uint32_t index) {
        const uint32_t size = uint32_t(b[desc]) | (uint32_t(b[desc + 1]) << 8);
        return Get32(b, desc + 6) + size_t(index) * size;
    }
    // The entities the import makes of the bytes, with its result.
    int32_t Import(const Bytes& b, std::vector<Element>* out = nullptr) {
        const std::string path = dir_ + "/case.dwg";
        WriteBytes(path, b);
        OBJ_Object* layer = nullptr;
        const int32_t r = ReadDwg(path, &layer);
        if (out) *out = Elements(layer);
        return r;
    }
    std::string dxf_;
};

TEST_F(DwgR12Files, HeaderAndTableEdgeCases) {
    // Fewer than 160 header variables in R12: no APPID table, $WORLDVIEW 1.
    {
        const Bytes b = Dwg("AC1009", "few-vars");
        EntityReader r(4, b);
        ASSERT_EQ(dwg12_ReadVersion(), 1);
        EXPECT_EQ(Dwg12().cursor.tableCount[DWG12_APPID], 0u);
        EXPECT_EQ(Dwg12().header.worldView, 1);
        EXPECT_GT(Dwg12().cursor.tableCount[DWG12_DIMSTYLE], 0u);
    }
    // R10 read with fewer than 160 variables as if it had 160; its tile mode is 1.
    {
        Bytes b = Dwg("AC1006");
        b[0x11] = 100, b[0x12] = 0;
        EntityReader r(3, b);
        Dwg12().header.tileMode = 0;
        ASSERT_EQ(dwg12_ReadVersion(), 1);
        EXPECT_EQ(Dwg12().cursor.headerVariables, 160);
        EXPECT_GT(Dwg12().cursor.tableCount[DWG12_VPORT], 0u);
        MemoryFile f(b);
        EXPECT_EQ(dwg12_GetTileMode(f.handle), 1);
    }
    // Records: a skipped LAYER, a STYLE of width 0 with bit 0 set, LTYPE dash counts 20 and -1.
    Bytes b = Dwg("AC1009");
    b[RecordAt(b, kLayerDesc, 1)] |= 0x80;
    const size_t style = RecordAt(b, kStyleDesc, 0);
    b[style] |= 1;
    SetD(b, style + 41 + 2, 0);
    memcpy(&b[style + 130 + 2], "big.shx", 8);
    const size_t lt0 = RecordAt(b, kLtypeDesc, 0), lt1 = RecordAt(b, kLtypeDesc, 1);
    b[lt0 + 82 + 2] = 20;
    b[lt1 + 82 + 2] = 0xFF;
    EntityReader r(4, b);
    ASSERT_EQ(dwg12_ReadVersion(), 1);
    ASSERT_EQ(dwg12_SeekTable(DWG12_LAYER), 0);
    dwg12_ReadTableRecord(DWG12_LAYER);
    EXPECT_EQ(Dwg12().tableSkip, 0);
    dwg12_ReadTableRecord(DWG12_LAYER);
    EXPECT_EQ(Dwg12().tableSkip, 1);
    dwg12_ReadTableRecord(DWG12_LAYER);
    EXPECT_EQ(Dwg12().tableSkip, 0);
    EXPECT_EQ(Dwg12().table.layer.layerFlags & 16, 16);
    ASSERT_EQ(dwg12_SeekTable(DWG12_STYLE), 0);
    dwg12_ReadTableRecord(DWG12_STYLE);
    EXPECT_EQ(Dwg12().table.style.widthFactor, 1.0);
    EXPECT_STREQ(Dwg12().table.style.bigFont, "");
    EXPECT_STREQ(Dwg12().table.style.name, "Standard");   // as ezdxf names it
    ASSERT_EQ(dwg12_SeekTable(DWG12_LTYPE), 0);
    dwg12_ReadTableRecord(DWG12_LTYPE);
    EXPECT_EQ(Dwg12().table.linetype.elementCount, 15);
    dwg12_ReadTableRecord(DWG12_LTYPE);
    EXPECT_EQ(Dwg12().table.linetype.elementCount, 0);
}

// Jumps and sizes from a hostile file: each read ends with 0 or -1, in bounded time.
TEST_F(DwgR12Files, JumpsSizesAndSeekersPastTheEnd) {
    std::vector<Element> want, got;
    {
        OBJ_Object* layer = NewLayer();
        ASSERT_EQ(acdtest::ReadDxfFile(layer, dxf_), 0);
        want = Elements(layer);
    }
    // A JUMP with bit 31 continues at its offset plus the extra entities start.
    Bytes jump = Dwg("AC1009", "jump");
    ASSERT_EQ(Import(jump, &got), 0);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    // The JUMP aimed at itself ends the section: the first half is there.
    const uint32_t entitiesEnd = Get32(jump, 0x18);
    ASSERT_EQ(jump[entitiesEnd - 8], 18);
    Bytes self = jump;
    Set32(self, entitiesEnd - 4, entitiesEnd - 8);
    ASSERT_EQ(Import(self, &got), 0);
    EXPECT_LT(got.size(), want.size());
    EXPECT_GT(got.size(), 0u);
    // A JUMP past the end of the file ends it as well.
    Set32(self, entitiesEnd - 4, 0x03FFFFF0);
    EXPECT_EQ(Import(self, &got), 0);
    // A LAYER record size of 4,000: the record buffer takes the first part; a table running
    // past the file keeps only the records inside it.
    Bytes big = Dwg("AC1009");
    big[kLayerDesc] = 4000 & 0xFF, big[kLayerDesc + 1] = 4000 >> 8;
    Set32(big, kLayerDesc + 2, 1000000);
    EXPECT_EQ(Import(big), 0);
    // Entities and blocks that start past the end: nothing to read there.
    Bytes past = Dwg("AC1009");
    Set32(past, 0x14, 0x7FFFFFF0);
    Set32(past, 0x1C, 0x7FFFFFF0);
    EXPECT_EQ(Import(past, &got), 0);
    // An invalid type inside a block reads on only to the end of the block section, then -1.
    Bytes block = Dwg("AC1009");
    const uint32_t blockStart = Get32(block, 0x1C), blockSize = Get32(block, 0x20);
    for (uint32_t i = blockStart; i < blockStart + blockSize; ++i) block[i] = 5;
    EXPECT_EQ(Import(block), -6405);
    // Every block naming the first block's entities: they are stored once, the read ends 0.
    Bytes shared = Dwg("AC1009");
    const uint32_t blocks = Get32(shared, kBlockDesc + 2);
    ASSERT_GE(blocks, 2u);
    const uint32_t first = Get32(shared, RecordAt(shared, kBlockDesc, 0) + 35);
    for (uint32_t i = 1; i < blocks; ++i) Set32(shared, RecordAt(shared, kBlockDesc, i) + 35, first);
    EXPECT_EQ(Import(shared), 0);
    // A record size of 0 and a count of millions reads no record.
    Bytes none = Dwg("AC1009");
    none[kStyleDesc] = 0, none[kStyleDesc + 1] = 0;
    Set32(none, kStyleDesc + 2, 50000000);
    EXPECT_EQ(Import(none), 0);
}

// Every read starts from a cleared state: an R10 file after an R12 file of TILEMODE 0 is tiled.
TEST_F(DwgR12Files, EveryReadStartsFromAClearedState) {
    Bytes r12 = Dwg("AC1009");
    {
        EntityReader r(4, r12);
        ASSERT_EQ(dwg12_ReadVersion(), 1);
    }
    ASSERT_EQ(Import(r12), 0);
    Dwg12().header.tileMode = 0;
    Dwg12().header.pExtMin[0] = 77;
    ASSERT_EQ(Import(Dwg("AC1006")), 0);
    EXPECT_EQ(Dwg12().header.tileMode, 1);
    EXPECT_EQ(Dwg12().header.pExtMin[0], 1e20);
    // No file, and a file of another release.
    OBJ_Object* layer = NewLayer();
    FLR_FileSpec spec{};
    EXPECT_EQ(iACD_ReadDWGFile(layer, &spec, nullptr), -6405);
    EXPECT_EQ(dwg12_ReadDrawing(nullptr), -1);
    Bytes other = r12;
    memcpy(other.data(), "AC1015", 6);
    EXPECT_EQ(Import(other), -6405);
}

} // namespace
