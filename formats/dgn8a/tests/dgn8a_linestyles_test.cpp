// Resource files and line styles: files written to the container's layouts in a test fonts
// folder (no package ships such files), their stroke patterns as dash records, the standard
// codes, the line-style table's number map and elements drawn with a resource style.
#include "dgn8a_test_util.h"
#include "fnt_dgn_fixtures.h"

#include "vx/msg.h"

#include <fstream>

using namespace dgn8a;
using namespace dgn8atest;
using dgntest::Bytes;
using dgntest::TypeOf;

namespace {

void Save(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

FLR_FileSpec Spec(const dgn8test::Folder& dir, const std::string& name) {
    FLR_FileSpec s{};
    snprintf(s.name, sizeof s.name, "%s", name.c_str());
    snprintf(s.folder, sizeof s.folder, "%s", dir.path().c_str());
    return s;
}

TEST(Dgn8ResourceFile, DirectoryAndLookups) {
    dgn8test::Folder dir;
    struct Case {
        const char* what;
        Bytes file;
        int32_t usable;
    };
    dgntest::Container none;
    none.Add(TypeOf("lsLC"), 1, Bytes(8, 1));
    dgntest::Container full, over;
    for (uint32_t i = 0; i < 2000; ++i) full.Add(TypeOf("lsLC"), i, Bytes(4, 1));
    for (uint32_t i = 0; i < 2001; ++i) over.Add(TypeOf("lsLC"), i, Bytes(4, 1));
    Bytes shortFile(60, 0);
    const Case cases[] = {
        {"T = 0", none.Build(true), 0},
        {"2000 resources", full.Build(), 1},
        {"2001 resources", over.Build(), 0},
        {"short", shortFile, 0},
    };
    for (const Case& c : cases) {
        Save(dir / "a.rsc", c.file);
        const FLR_FileSpec s = Spec(dir, "a.rsc");
        DgnResourceFile* f = nullptr;
        ASSERT_EQ(OpenResourceFile(&s, &f), 1) << c.what;
        EXPECT_EQ(ReadDirectory(f), c.usable) << c.what;
        if (c.usable) EXPECT_EQ(FindResource(f, "lsLC", 1999), 4u);
        CloseResourceFile(f);
    }
    // Two types of one code: the first that holds the id wins; "lsLC" 5 is not "lsLP" 5; size 0 is none.
    dgntest::Container two;
    two.types.push_back({TypeOf("lsLC"), {{1, Bytes(3, 7)}}});
    two.types.push_back({TypeOf("lsLC"), {{2, Bytes(5, 8)}, {1, Bytes(9, 9)}}});
    two.types.push_back({TypeOf("lsLP"), {{5, Bytes(6, 1)}, {6, Bytes()}}});
    Save(dir / "b.rsc", two.Build());
    const FLR_FileSpec s = Spec(dir, "b.rsc");
    DgnResourceFile* f = nullptr;
    ASSERT_EQ(OpenResourceFile(&s, &f), 1);
    ASSERT_EQ(ReadDirectory(f), 1);
    EXPECT_EQ(FindResource(f, "lsLC", 1), 3u);
    EXPECT_EQ(FindResource(f, "lsLC", 2), 5u);
    EXPECT_EQ(FindResource(f, "lsLC", 5), 0u);
    EXPECT_EQ(FindResource(f, "lsLP", 5), 6u);
    EXPECT_EQ(FindResource(f, "lsLP", 6), 0u);
    // A read past the resource's end gives zeros, not what an earlier read left.
    uint8_t buf[8];
    memset(buf, 0xEE, sizeof buf);
    FindResource(f, "lsLC", 1);
    EXPECT_EQ(ReadResource(f, buf, 8), 3u);
    EXPECT_EQ(buf[2], 7);
    EXPECT_EQ(buf[3], 0);
    CloseResourceFile(f);
    FLR_FileSpec missing = Spec(dir, "none.rsc");
    EXPECT_EQ(OpenResourceFile(&missing, &f), 0);
}

// A style file: "Rsc Dotted" of three strokes, "Rsc Stray" behind three stray bytes, a compound and a
// point component over them.
Bytes StyleFile(const std::string& badTag = "") {
    dgntest::Container c;
    c.Add(TypeOf("lsNM"), 1,
          dgntest::NameTable({{"Rsc Dotted", "lsLC", 1}, {"Rsc Stray", "lsLC", 2, 3}, {"Rsc Both", "lsLS", 3}, {"Rsc Dots", "lsLP", 4},
                              {"Odd", badTag.empty() ? "lsLC" : badTag, 2}}));
    c.Add(TypeOf("lsLC"), 1, dgntest::LineCode({{1, true}, {0.5, false}, {0.2, true}}));
    c.Add(TypeOf("lsLC"), 2, dgntest::LineCode({{3, true}, {1, false}}));
    c.Add(TypeOf("lsLS"), 3, dgntest::Compound({{"lsLC", 1}, {"lsLP", 4}}));
    c.Add(TypeOf("lsLP"), 4, dgntest::PointStyle(1, {7}));
    c.Add(TypeOf("lsPS"), 7, dgntest::PointSymbol(Bytes(10, 1)));
    return c.Build();
}

CFG_DashRecord* Dash(EEL_EDTDESC* d, const char* name) {
    return EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(d->dashTable), name);
}

// A kind-7 table of (name, number) records of 192 bytes.
DGN8H_Table* StyleTable(const std::vector<std::pair<std::string, uint32_t>>& rows) {
    auto* t = static_cast<DGN8H_Table*>(RMM_Calloc(1, sizeof(DGN8H_Table)));
    t->count = uint32_t(rows.size());
    auto* recs = static_cast<uint8_t*>(RMM_Calloc(rows.size() + 1, 192));
    for (size_t i = 0; i < rows.size(); ++i) {
        memcpy(recs + 192 * i + 60, &rows[i].second, 4);
        for (size_t c = 0; c < rows[i].first.size(); ++c) recs[192 * i + 64 + 2 * c] = uint8_t(rows[i].first[c]);
    }
    t->entries = recs;
    return t;
}

// The language file's text, empty where the tests' environment has none.
std::string StandardName(int32_t message) {
    char name[21] = {}, missing[21] = {};
    MSG_LoadStringEx(0, MSGID(message), name, 20);
    MSG_LoadStringEx(0, MSGID(0xFFFF), missing, 20);
    return strcmp(name, missing) == 0 ? std::string() : std::string(name);
}

TEST(Dgn8LineStyles, ResourceStylesAndStandardCodes) {
    dgn8test::Folder fonts;
    Save(fonts / "styles.RSC", StyleFile());
    Save(fonts / "junk.rsc", Bytes(200, 3));
    MemoryReader m;
    // A record named like standard code 2 (or, without the language file, of its string id)
    // already in the table takes its lengths and its id.
    const std::string two = StandardName(1064);
    CFG_DashRecord* held = nullptr;
    {
        held = EGF_CreateDashRecord();
        snprintf(held->name, sizeof held->name, "%s", two.empty() ? "Held" : two.c_str());
        held->stringId = 1064;
        held->count = 1;
        held->lengths[0] = 99;
        if (m.r.desc->dashTable) EGF_AppendDashRecord(static_cast<CFG_DashRecord*>(m.r.desc->dashTable), held);
        else m.r.desc->dashTable = held;
    }
    m.r.lineStyles.Styles().SearchInstead(fonts.path());
    EXPECT_EQ(m.r.lineStyles.SetupLineStyles(m.r.desc), 0);
    CFG_DashRecord* dotted = Dash(m.r.desc, "Rsc Dotted");
    ASSERT_TRUE(dotted);
    EXPECT_EQ(dotted->unit, 1);
    ASSERT_EQ(dotted->count, 3u);
    EXPECT_EQ(dotted->lengths[0], 2);
    EXPECT_EQ(dotted->lengths[1], -1);
    EXPECT_EQ(dotted->lengths[2], 0.4);
    CFG_DashRecord* stray = Dash(m.r.desc, "Rsc Stray");
    ASSERT_TRUE(stray);
    EXPECT_EQ(stray->count, 2u);
    // Compounds and point components make no record.
    EXPECT_FALSE(Dash(m.r.desc, "Rsc Both"));
    EXPECT_FALSE(Dash(m.r.desc, "Rsc Dots"));
    int32_t id = -1;
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(m.r.lineStyles.GetDashId(&id, k), 0);
        EXPECT_EQ(id, m.r.lineStyles.Styles().Standard(k));
    }
    if (held) {
        EXPECT_EQ(m.r.lineStyles.Styles().Standard(2), held->id);
        EXPECT_EQ(held->count, 2u);
        EXPECT_EQ(held->lengths[0], 5);
        EXPECT_EQ(held->lengths[1], -5);
        EXPECT_EQ(held->unit, 14);
    }

    // The table: a resource name maps to its record, a standard name and an unknown to 0.
    Deliver(m.r, HREADER_KIND_LINE_STYLE_TABLE, StyleTable({{"Rsc Dotted", 42}, {"Nothing", 43}, {two.empty() ? "x" : two, 44}}));
    EXPECT_EQ(m.r.lineStyles.GetDashId(&id, 42), 0);
    EXPECT_EQ(id, dotted->id);
    EXPECT_EQ(m.r.lineStyles.GetDashId(&id, 43), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(m.r.lineStyles.GetDashId(&id, 44), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(m.r.lineStyles.GetDashId(&id, 45), -1);
    EXPECT_EQ(id, 0);
    // A second table is refused: 42 keeps its record.
    Deliver(m.r, HREADER_KIND_LINE_STYLE_TABLE, StyleTable({{"Rsc Stray", 42}}));
    m.r.lineStyles.GetDashId(&id, 42);
    EXPECT_EQ(id, dotted->id);

    // An element of style 42 draws with the resource style's dash id.
    m.Run(3, Line2D(0, 0, 10, 10), Range(1, 0, 42));
    ASSERT_TRUE(m.Last());
    EXPECT_EQ(m.Last()->u.line.line.lineStyle, uint32_t(dotted->id));
}

TEST(Dgn8LineStyles, NoFilesAndADamagedNameMap) {
    {
        dgn8test::Folder empty;
        MemoryReader m;
        m.r.lineStyles.Styles().SearchInstead(empty.path());
        m.r.lineStyles.SetupLineStyles(m.r.desc);
        EXPECT_EQ(m.r.lineStyles.Styles().Enabled(), 0);
        EXPECT_EQ(m.r.lineStyles.Styles().FirstMade(), nullptr);
        int32_t id = -1;
        EXPECT_EQ(m.r.lineStyles.GetDashId(&id, 3), 0);
        EXPECT_EQ(id, m.r.lineStyles.Styles().Standard(3));
        EXPECT_EQ(m.r.lineStyles.GetDashId(&id, 9), -1);
        EXPECT_EQ(id, 0);
    }
    {
        // A component type code of none of the three: every resource style of the load is dropped.
        dgn8test::Folder fonts;
        Save(fonts / "bad.rsc", StyleFile("lsXX"));
        MemoryReader m;
        m.r.lineStyles.Styles().SearchInstead(fonts.path());
        m.r.lineStyles.SetupLineStyles(m.r.desc);
        EXPECT_FALSE(Dash(m.r.desc, "Rsc Dotted"));
        EXPECT_EQ(m.r.lineStyles.Styles().Enabled(), 1);
        int32_t id = -1;
        EXPECT_EQ(m.r.lineStyles.GetDashId(&id, 7), 0);
    }
}

}  // namespace
