// The font resource set over test readers that know fixed names: folders, sniffing, finding
// and the substitution steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "fonts/readers/fnt_reader.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/fnt.h"

using namespace vx::fnt;

namespace {

// A record of a test reader: its kind byte first, as every FontRecord.
struct TestRecord {
    // RecordKind is given just the record pointer, so the kind has to be the first byte of the
    // struct.
    uint8_t kind;
    std::string name;
};

// What the test readers know and what they were asked.
struct World {
    std::map<int32_t, std::set<std::string>> names;     // kind -> face names known
    // Find hands out pointers into these maps. Map nodes do not move when others are added, so a
    // record stays valid while world_ lives.
    std::map<int32_t, std::map<std::string, TestRecord>> records;
    std::vector<std::pair<std::string, int32_t>> asked;  // (name, charset) of every find
    std::vector<std::string> added;                      // files handed to a reader
    int32_t sniffs = 0;
    bool knowsTimes = true;
};
// The reader operations are plain function pointers and can carry no state of their own, so they
// all reach the running test's World through this pointer.
World* g_world = nullptr;

// The returned pointer serves as the reader instance. The functions here ignore it and use
// g_world, but it must not be null.
template <int Kind> void* Create(FontPool*) { return g_world; }
template <int Kind> void* Find(void*, const char* name, uint8_t charset) {
    // The question is noted before any answer is chosen, so failed lookups are in asked too.
    g_world->asked.push_back({name, charset});
    // Turning knowsTimes off hides this face from the system reader alone, without touching its
    // list of names.
    if (Kind == kSystem && !g_world->knowsTimes && strcmp(name, "Times New Roman") == 0) return nullptr;
    if (!g_world->names[Kind].count(name)) return nullptr;
    TestRecord& r = g_world->records[Kind][name];
    r.kind = uint8_t(Kind);
    r.name = name;
    return &r;
}
const char* Face(void*, void* record) { return static_cast<TestRecord*>(record)->name.c_str(); }
int32_t Row(void*, void*) { return 1; }
int32_t IsEmpty(void*) { return 0; }
// A Hershey file holds "1JZ"; the others are refused.
int32_t SniffHershey(FILE*, const char* head, int32_t) {
    ++g_world->sniffs;
    return strstr(head, "1JZ") != nullptr;
}
int32_t SniffNothing(FILE*, const char*, int32_t) {
    ++g_world->sniffs;
    return 0;
}
void AddFile(void*, const FLR_FileSpec* f) { g_world->added.push_back(f->name); }
// Returns the width of the range and never calls the callback, so a test can pass a null callback
// and recognise the reader by its number, such as 40 - 32 = 8.
int32_t EnumHershey(const FLR_FileSpec*, int32_t first, int32_t last, double, FNT_GlyphProc, void*) {
    return last - first;
}

// Members not assigned stay null. That includes enumGlyphs, which SetUp adds to the Hershey reader
// alone.
template <int Kind> FontReaderOps Ops(int32_t (*sniff)(FILE*, const char*, int32_t) = SniffNothing) {
    FontReaderOps o{};
    o.create = Create<Kind>;
    o.findFont = Find<Kind>;
    o.faceName = Face;
    o.queryRow = Row;
    o.isEmpty = IsEmpty;
    o.sniff = sniff;
    o.addFile = AddFile;
    return o;
}

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        // The world and the operations must be in place before ResourceSetCreate, as the set works
        // with whatever readers are registered.
        g_world = &world_;
        system_ = Ops<kSystem>();
        hershey_ = Ops<kHershey>(SniffHershey);
        hershey_.enumGlyphs = EnumHershey;
        acad_ = Ops<kAutoCad>();
        truetype_ = Ops<kTruetype>();
        type1_ = Ops<kType1>();
        for (auto [k, o] : {std::pair<int32_t, FontReaderOps*>{kSystem, &system_}, {kHershey, &hershey_},
                            {kAutoCad, &acad_}, {kTruetype, &truetype_}, {kType1, &type1_}})
            saved_[k] = SetReaderOps(k, o);
        world_.names[kSystem] = {"Arial,Bold", "Times New Roman", "Arial"};
        world_.names[kHershey] = {"ZARaraRuro"};
        world_.names[kAutoCad] = {"romans"};
        world_.names[kType1] = {"Miriam Transparent"};
        // The process id keeps test processes running side by side out of each other's files.
        dir_ = "/tmp/fntres-" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0755);
        set_ = ResourceSetCreate(nullptr, nullptr);
        ASSERT_NE(set_, nullptr);
    }
    void TearDown() override {
        // The set goes first, while the test readers are still registered and g_world still points
        // to a live World.
        ResourceSetDestroy(set_);
        for (auto& [k, o] : saved_) SetReaderOps(k, o);
        g_world = nullptr;
        system(("rm -rf '" + dir_ + "'").c_str());
    }
    // Runs one substitution and gives the target from the record, or "(none)" when no font came
    // back. The name is copied into a writable buffer of full size because SubstituteFont may
    // rewrite it.
    std::string Sub(const char* name, uint8_t charset, RemapTbl* table = nullptr, RemapRecord* out = nullptr) {
        char buffer[FNT_NAME_SIZE];
        snprintf(buffer, sizeof buffer, "%s", name);
        RemapRecord r{};
        void* f = SubstituteFont(set_, buffer, charset, table, out ? out : &r, -1);
        if (!f) return "(none)";
        return (out ? out : &r)->target;
    }
    void File(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    World world_;
    FontReaderOps system_, hershey_, acad_, truetype_, type1_;
    std::map<int32_t, const FontReaderOps*> saved_;
    FontResourceSet* set_ = nullptr;
    std::string dir_;
};

TEST_F(Resources, FindAsksTheReadersInOrder) {
    EXPECT_EQ(FindFont(set_, "", 0), nullptr);
    EXPECT_EQ(FindFont(set_, nullptr, 0), nullptr);
    void* r = FindFont(set_, "romans", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RecordKind(r), kAutoCad);
    EXPECT_STREQ(RecordFaceName(set_, r), "romans");
    // The successful lookup of "romans" has left its own questions in the list, which would spoil
    // the exact comparison below.
    world_.asked.clear();
    EXPECT_EQ(FindFont(set_, "nobody", 7), nullptr);
    // System and Type1 take the character set; the file readers do not.
    // System, AutoCAD, Hershey, Type1, Truetype: only the test readers count what they are asked.
    std::vector<std::pair<std::string, int32_t>> want = {
        {"nobody", 7}, {"nobody", 0}, {"nobody", 0}, {"nobody", 7}, {"nobody", 0}};
    EXPECT_EQ(world_.asked, want);
}

TEST_F(Resources, SubstitutionEdgeCases) {
    // The subset prefix up to the plus sign is dropped and the rest is a name the system reader
    // knows.
    EXPECT_EQ(Sub("ABCDEF+Arial,Bold", 0), "Arial,Bold");
    // The extension is dropped, and the AutoCAD reader knows the bare name.
    EXPECT_EQ(Sub("romans.shx", 0), "romans");

    world_.asked.clear();
    EXPECT_EQ(Sub("Miriam Transparent", 0), "Miriam Transparent");
    ASSERT_FALSE(world_.asked.empty());
    // The caller passed 0, yet the last question carries 177: the character set was taken from the
    // name.
    EXPECT_EQ(world_.asked.back(), (std::pair<std::string, int32_t>{"Miriam Transparent", 177}));

    EXPECT_EQ(Sub("Unknown Face", 136), "Times New Roman");
    world_.knowsTimes = false;
    // With the system face hidden, the fallback goes on to the Hershey face.
    EXPECT_EQ(Sub("Unknown Face", 136), "ZARaraRuro");
    world_.knowsTimes = true;

    // The suffix comes from character set 161 and stands in the record. The World lists the plain
    // "Times New Roman" alone.
    EXPECT_EQ(Sub("Another Unknown", 161), "Times New Roman <Greek>");
    EXPECT_EQ(Sub("mybd_arial", 0), "Arial");
    // The same name is run again with a record of its own, since Sub returns the target and the
    // style flag would otherwise be lost.
    RemapRecord r{};
    Sub("mybd_arial", 0, nullptr, &r);
    EXPECT_EQ(r.styleFlags & FNT_REMAP_BOLD, uint32_t(FNT_REMAP_BOLD));

    // The AutoCAD and Type1 names are still there, but they are no fallback for an unknown face,
    // so nothing is found.
    world_.names[kHershey].clear();
    world_.names[kSystem].clear();
    EXPECT_EQ(Sub("Unknown Face", 0), "(none)");
}

TEST_F(Resources, TheCallersTableIsAskedFirstAndLearns) {
    RemapTbl* t = RemapTblMake(nullptr);
    RemapRecord e{};
    snprintf(e.source, sizeof e.source, "Foreign");
    snprintf(e.target, sizeof e.target, "romans");
    e.widthFactor = e.heightFactor = 1.0f;
    FNT_RemapTblDefineRemap(t, &e);
    // The lookup ignores case, as the entry is spelled "Foreign".
    EXPECT_EQ(Sub("foreign", 0, t), "romans");
    // The table has no entry for this name, so the automatic remap answers, and its result is
    // stored in t with the factors. The lines below read it back.
    EXPECT_EQ(Sub("CG Times", 0, t), "Times New Roman");
    RemapRecord* learned = FNT_RemapTblRemap(t, "CG Times");
    ASSERT_NE(learned, nullptr);
    EXPECT_STREQ(learned->target, "Times New Roman");
    EXPECT_FLOAT_EQ(learned->heightFactor, 1.05f);
    FNT_RemapTblDestroy(t);
}

TEST_F(Resources, TheDefaultTableLearnsAndAnswersTheSecondLookup) {
    FNT_OpenLib();
    CFG_CloseLib();
    auto* ft = static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    ASSERT_NE(ft, nullptr);
    // The table is borrowed from the settings. The test reads it and must not destroy it.
    auto* d = static_cast<RemapTbl*>(ft->remapTable);
    ASSERT_NE(d, nullptr);
    char first[FNT_NAME_SIZE] = "CG Times";
    RemapRecord r{};
    // Passing no table makes the default one learn. The first lookup is answered by the automatic
    // remap, the second by the entry this one leaves behind.
    ASSERT_NE(SubstituteFont(set_, first, 0, nullptr, &r, -1), nullptr);
    EXPECT_STREQ(first, "CG Times");   // the automatic remap leaves the caller's name
    ASSERT_NE(FNT_RemapTblRemap(d, "cg times"), nullptr);
    char second[FNT_NAME_SIZE] = "CG Times";
    ASSERT_NE(SubstituteFont(set_, second, 0, nullptr, &r, -1), nullptr);
    EXPECT_STREQ(second, "Times New Roman");   // the default table's answer names the target
    EXPECT_FLOAT_EQ(r.heightFactor, 1.05f);
    CFG_CloseLib();
    vx::later::Reset();
}

TEST_F(Resources, FoldersAreScannedOnceAndShortFilesReachNoSniffer) {
    std::string a = dir_ + "/a", b = dir_ + "/b";
    mkdir(a.c_str(), 0755);
    mkdir(b.c_str(), 0755);
    mkdir((b + "/ps_fonts").c_str(), 0755);
    // 99 bytes is one short of the length that reaches a sniffer; long.fnt has 3 + 97 = 100 and
    // gets there.
    File(a + "/short.fnt", std::string(99, 'x') + "");
    File(a + "/long.fnt", "1JZ" + std::string(97, 'x'));
    File(b + "/other.bin", std::string(200, 'y'));
    // This file is found by way of the ps_fonts subfolder of b, which is not itself in the folder
    // list.
    File(b + "/ps_fonts/deep.fnt", std::string(120, 'z') + "1JZ");
    ResourceSetDestroy(set_);
    // The empty part between the two semicolons must be passed over without losing the folder
    // after it.
    set_ = ResourceSetCreate(nullptr, (a + ";;" + b).c_str());
    ASSERT_NE(set_, nullptr);
    FLR_FileSpec shortFile{};
    snprintf(shortFile.folder, sizeof shortFile.folder, "%s", a.c_str());
    snprintf(shortFile.name, sizeof shortFile.name, "short.fnt");
    world_.sniffs = 0;
    EXPECT_EQ(SniffFontFile(&shortFile), kNoKind);
    EXPECT_EQ(world_.sniffs, 0);

    // Two failed lookups, but one scan: a second scan would add the same files again. The set
    // compares names whatever the folder order, and the count of 2 catches repeats.
    FindFont(set_, "x", 0);
    FindFont(set_, "y", 0);
    std::set<std::string> added(world_.added.begin(), world_.added.end());
    // The 130 bytes read of deep.fnt hold its "1JZ" at 120.
    EXPECT_EQ(added, (std::set<std::string>{"long.fnt", "deep.fnt"}));
    EXPECT_EQ(world_.added.size(), 2u);
}

TEST_F(Resources, GlyphsAreEnumeratedOnlyFromFileKindsThatHaveThem) {
    File(dir_ + "/h.fnt", "1JZ" + std::string(200, ' '));
    FLR_FileSpec h{};
    snprintf(h.folder, sizeof h.folder, "%s", dir_.c_str());
    snprintf(h.name, sizeof h.name, "h.fnt");
    EXPECT_EQ(FNT_EnumGlyphs(&h, 32, 40, 1000.0, nullptr, nullptr), 8);
    const char* ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The skip leaves the test at once, so without this font the checks below, the refused text
    // file among them, do not run.
    if (access(ttf, R_OK) != 0) GTEST_SKIP() << "no DejaVuSans.ttf";
    FLR_FileSpec t{};
    FLR_SplitPath(ttf, t.folder, t.name);
    // An outline font gives its glyphs filled, y downward, an em of the height.
    struct Seen {
        std::vector<int32_t> codes;
        // The extents start at 0, so top can only go down, and bottom and right can only go up.
        int32_t fill = -1, top = 0, bottom = 0, right = 0;
    } seen;
    // The lambda captures nothing, so it converts to a plain function pointer; its state arrives
    // through c.
    auto proc = [](void* c, int32_t code, const void* glyph) -> int32_t {
        auto* s = static_cast<Seen*>(c);
        const auto* g = static_cast<const FNT_EnumGlyph*>(glyph);
        s->codes.push_back(code);
        s->fill = g->fill;
        // The test on code in the loop condition limits the measuring to 'A'. Points are stored as
        // x, y pairs, so point i has its y at 2 * i + 1.
        for (int32_t i = 0; code == 65 && i < g->pointCount; ++i) {
            s->top = std::min(s->top, g->points[2 * i + 1]);
            s->bottom = std::max(s->bottom, g->points[2 * i + 1]);
            s->right = std::max(s->right, g->points[2 * i]);
        }
        return code == 65 ? 1 : 0;
    };
    // The range runs to 0xFFFF, yet the callback stops it at 65. Stopping early is no failure: the
    // result is 0.
    EXPECT_EQ(FNT_EnumGlyphs(&t, 33, 0xFFFF, 1000.0, proc, &seen), 0);
    ASSERT_FALSE(seen.codes.empty());
    EXPECT_EQ(seen.codes.front(), 33);
    EXPECT_EQ(seen.codes.back(), 65);   // the callback's answer ends it
    EXPECT_EQ(seen.fill, 1);
    // 'A' stands on the baseline: its cap height (0.73 em) lies above it.
    EXPECT_NEAR(seen.top, -729, 15);
    EXPECT_NEAR(seen.bottom, 0, 2);
    EXPECT_NEAR(seen.right, 684, 15) << seen.top << " " << seen.bottom;
    FLR_FileSpec text{};
    File(dir_ + "/t.txt", std::string(200, 'x'));
    snprintf(text.folder, sizeof text.folder, "%s", dir_.c_str());
    snprintf(text.name, sizeof text.name, "t.txt");
    // No sniffer claims the text file, so there is no kind to enumerate and the answer is -1, even
    // with a null callback.
    EXPECT_EQ(FNT_EnumGlyphs(&text, 32, 40, 1000.0, nullptr, nullptr), -1);
}

} // namespace
