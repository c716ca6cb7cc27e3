// Enumerations as the adapter makes them: argument checks and properties, the model table and
// the selectors, the file-level tables and views, a model's range and elements.
#include "dgn8h_test_util.h"

#include <cfloat>

using namespace dgn8test;
using namespace dgn8h;

namespace {

// The decoded start point x of a kind-3 line: which model an enumeration read.
std::vector<double> LineStarts(const Recorder& r) {
    std::vector<double> out;
    for (const Rec* e : r.Of(HREADER_KIND_ELEMENT))
        if (e->type() == 3 && e->data) {
            // The payload is an untyped pointer, so the eight bytes are copied out; reading
            // through a cast to double would assume an alignment that nothing here promises.
            double x;
            memcpy(&x, e->data, 8);
            out.push_back(x);
        }
    return out;
}

// Wraps the elements in a single part. Tests that need several parts, or part options such as a
// size, call Parts directly.
std::string ModelStream(const std::vector<El>& els) { return Parts({Part(els)}); }

} // namespace

TEST(Dgn8Entries, ArgumentsAreCheckedInOrder) {
    HReaderOpenBlock open{};
    // The handle starts out non-null, so finding it null after the refused call proves that the
    // call wrote to it.
    open.handle = &open;
    EXPECT_EQ(DGN8H_OpenReader(nullptr), HREADER_ERR_BLOCK);
    EXPECT_EQ(DGN8H_OpenReader(&open), HREADER_ERR_BLOCK);
    EXPECT_EQ(open.handle, nullptr) << "set to NULL before the file is checked";
    EXPECT_EQ(DGN8H_EnumerateData(nullptr), HREADER_ERR_BLOCK);
    EXPECT_EQ(DGN8H_QueryProperty(nullptr), HREADER_ERR_BLOCK);
    EXPECT_EQ(DGN8H_CloseReader(nullptr), HREADER_ERR_BLOCK);
    void* none = nullptr;
    EXPECT_EQ(DGN8H_CloseReader(&none), HREADER_ERR_BLOCK);

    Folder dir;
    // The file is never created. The calls below must all come to their answer without it,
    // including the last one, which expects the memory error and not HREADER_ERR_NOT_STORAGE.
    Session s(dir / "none.dgn");
    // Each round fills in a complete block and then spoils one field, so the error can come from
    // that field alone. An empty selector counts as a missing one.
    for (int field = 0; field < 5; ++field) {
        HReaderEnumBlock b{};
        b.handle = s.handle();
        b.file = s.file();
        snprintf(b.selector, sizeof b.selector, "ModelTable");
        b.userData = &s.rec;
        b.callback = &Recorder::Callback;
        if (field == 0) b.handle = nullptr;
        if (field == 1) b.file = nullptr;
        if (field == 2) b.selector[0] = 0;
        if (field == 3) b.userData = nullptr;
        if (field == 4) b.callback = nullptr;
        EXPECT_EQ(DGN8H_EnumerateData(&b), HREADER_ERR_BLOCK) << field;
    }
    EXPECT_TRUE(s.rec.recs.empty());
    HReaderPropertyBlock p{};
    p.handle = s.handle();
    p.propertyId = HREADER_PROPERTY_PAGE_COUNT;
    // Any nonzero length will do here: the call must overwrite it with 0. The 42 in the next block
    // works the other way round and must survive, because a refused property leaves the block
    // untouched.
    p.length = 77;
    EXPECT_EQ(DGN8H_QueryProperty(&p), 0);
    EXPECT_EQ(p.valueType, uint32_t(HREADER_VALUE_NONE));
    EXPECT_EQ(p.length, 0u);
    HReaderPropertyBlock other{};
    other.handle = s.handle();
    other.propertyId = 1;
    other.valueType = 42;
    EXPECT_EQ(DGN8H_QueryProperty(&other), HREADER_ERR_PROPERTY);
    EXPECT_EQ(other.valueType, 42u) << "the block unchanged";
    // A reader without an element buffer gives -5203 from every enumeration.
    RMM_Free(s.reader()->buffer);
    // The pointer has to be cleared along with the free. Otherwise the reader would hold a
    // dangling buffer, and the enumeration would not see that it is missing.
    s.reader()->buffer = nullptr;
    EXPECT_EQ(s.Enumerate("ModelTable"), HREADER_ERR_MEMORY);
}

TEST(Dgn8Select, TheFirstEnumerationSendsTheTableThenFileDataThenAModel) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    Design d;
    d.index = Index({Model{0, 0, 0, "Default"}});
    // The file-level stream holds a design header and one text. Only the text comes out as an
    // element; the header produces no record of its own.
    d.nm = Parts({Part({DesignHeader(0), Text2D("note", 1, 1)})});
    d.models = {{0, {ModelStream({Line2D(0, 0, 10, 5, Block(0, 0, 0, 10, 5, 0))}), ""}}};
    const std::string file = Make(dir, "first.dgn", d);
    ASSERT_FALSE(file.empty());
    {
        // Each block below opens its own Session, because what an enumeration sends depends on
        // what the same reader has sent before.
        Session s(file);
        EXPECT_EQ(s.Enumerate("ModelTable"), 0);
        EXPECT_EQ(s.rec.Kinds(), std::vector<uint32_t>{HREADER_KIND_MODEL_TABLE});
        ASSERT_TRUE(s.rec.table);
        EXPECT_EQ(s.rec.recs[0].size, sizeof(void*));
        EXPECT_EQ(s.rec.table->header[2], 1u);
        s.rec.Clear();
        EXPECT_EQ(s.Enumerate("ModelTable"), 0);
        EXPECT_EQ(s.rec.recs.size(), 1u);
        EXPECT_EQ(s.rec.recs[0].pointer, s.rec.table) << "the same table again";
    }
    {
        Session s(file);
        EXPECT_EQ(s.Enumerate("DefaultAll"), 0);
        // In order: the model table (5), the file-level text (3), the level and view tables (6 and
        // 10), then the progress total (12), the model's range (8) and its line (3). The level
        // table is sent although the file defines no levels.
        const std::vector<uint32_t> want = {5, 3, 6, 10, 12, 8, 3};
        EXPECT_EQ(s.rec.Kinds(), want);
        EXPECT_EQ(s.rec.recs[1].type(), 17) << "a file-level text as an element";
        EXPECT_EQ(s.rec.recs[1].size, 4 * sizeof(void*));
        // 48 bytes are six doubles, three for the low corner and three for the high one.
        EXPECT_EQ(s.rec.First(HREADER_KIND_MODEL_RANGE)->size, 48u);
        EXPECT_EQ(s.rec.First(HREADER_KIND_PROGRESS_TOTAL)->size, 4u);
        s.rec.Clear();
        EXPECT_EQ(s.Enumerate("Page: 0"), 0);
        EXPECT_EQ(s.rec.Kinds(), (std::vector<uint32_t>{12, 8, 3})) << "table and file data once per reader";
        s.rec.Clear();
        EXPECT_EQ(s.Enumerate("FileLevelData"), 0);
        EXPECT_EQ(s.rec.Kinds(), (std::vector<uint32_t>{3, 6, 10})) << "unless asked for";
    }
    {
        // The callback's answers: 5 is the call's result unless a later answer replaces it.
        Session s(file);
        s.rec.answer = [](const Rec& r) { return r.kind == HREADER_KIND_MODEL_TABLE ? 5 : 1; };
        EXPECT_EQ(s.Enumerate("ModelTable"), 5);
        s.rec.Clear();
        // The file-level text is also answered with 5, but the tables, total and range after it
        // are answered with 1. The 5 that comes back is therefore the answer to the model's line,
        // the last record sent.
        s.rec.answer = [](const Rec& r) { return r.kind == HREADER_KIND_ELEMENT ? 5 : 1; };
        EXPECT_EQ(s.Enumerate("Page: 0"), 5) << "the model's last element";
        s.rec.Clear();
        // Here the 5 stops the element loop, then the level and view tables are still sent and
        // answered with 1, which makes the result 0.
        s.rec.answer = [](const Rec& r) { return r.kind == HREADER_KIND_ELEMENT ? 5 : 1; };
        EXPECT_EQ(s.Enumerate("FileLevelData"), 0) << "the tables after the loop answer 1";
        EXPECT_EQ(s.rec.Kinds(), (std::vector<uint32_t>{3, 6, 10})) << "the tables follow a stopped loop";
    }
}

TEST(Dgn8Select, PagesRunOverTheModelsAsTheSettingsSay) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    FileSettings settings;
    Folder dir;
    Design d;
    // Models [3D type 0, 2D type 0, 3D type 1]; the active one is the second (id 0x21).
    d.index = Index({Model{0, 1, 0x20, "First"}, Model{0, 0, 0x21, "Second"}, Model{1, 1, 0x22, "Third"}});
    d.nm = Parts({Part({DesignHeader(0x21)})});
    // The start x of each line is 1, 2 or 3, the position of its model in the index, so LineStarts
    // tells which model was read.
    d.models = {{0x20, {ModelStream({Line3D(1, 0, 0, 2, 0, 0)}), ""}},
                {0x21, {ModelStream({Line2D(2, 0, 3, 0)}), ""}},
                {0x22, {ModelStream({Line3D(3, 0, 0, 4, 0, 0)}), ""}}};
    const std::string file = Make(dir, "pages.dgn", d);
    ASSERT_FALSE(file.empty());
    struct Case {
        int16_t multipage;
        int32_t multiView;
        std::string selector;
        double model;   // the line start of the model read
    };
    std::vector<Case> cases;
    // With both settings on, the 3D model of type 0 takes eight pages and the other two models
    // take one each. Pages 0 to 7 therefore read model 1, page 8 model 2 and page 9 model 3.
    for (int page = 0; page < 8; ++page) cases.push_back({1, 1, "Page: " + std::to_string(page), 1});
    // A page outside the range, such as 10 or -1, falls back to the active model, 2. With
    // MultiView off each model has one page, so "Page: 1" is model 2; 0x10001 counts as on and
    // keeps that page at model 1. With Multipage off the page number is ignored. An empty number
    // or name picks the first model, extra blanks and a plus sign are accepted, and names are
    // case-sensitive: "third" finds nothing and gives the active model.
    cases.insert(cases.end(), {{1, 1, "Page: 8", 2}, {1, 1, "Page: 9", 3}, {1, 1, "Page: 10", 2},
                               {1, 0, "Page: 0", 1}, {1, 0, "Page: 1", 2}, {1, 0, "Page: 2", 3},
                               {1, 0, "Page: 9", 2}, {1, 0, "Page: -1", 2}, {1, 0, "Page:  +2", 3},
                               {1, 0, "Page: ", 1}, {0, 1, "Page: 0", 2}, {0, 0, "Page: 2", 2},
                               {1, 0x10001, "Page: 1", 1}, {1, 0, "Model: ", 1}, {1, 0, "Model: Third", 3},
                               {1, 0, "Model: third", 2}, {1, 0, "Model: Fourth", 2}, {1, 0, "DefaultAll", 2}});
    for (const Case& k : cases) {
        // The settings are written before the Session opens, and each case gets a new reader, so
        // no case can depend on settings or state left by the one before.
        settings.Set(k.multipage, k.multiView);
        Session s(file);
        s.rec.is3D = 1;
        EXPECT_EQ(s.Enumerate(k.selector), 0);
        EXPECT_EQ(LineStarts(s.rec), std::vector<double>{k.model})
            << k.selector << " (Multipage " << k.multipage << ", MultiView " << k.multiView << ")";
        s.rec.Clear();
    }
}

TEST(Dgn8Select, NamesMatchByTheLowBytesOfTheirUnits) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    Design d;
    // U+0141 U+00E9: low bytes 0x41 ('A') and 0xE9.
    d.index = Index({Model{0, 0, 1, "Plan"}, Model{0, 0, 2, "\\u0141r\\u00e9a"}});
    d.models = {{1, {ModelStream({Line2D(1, 0, 2, 0)}), ""}}, {2, {ModelStream({Line2D(2, 0, 3, 0)}), ""}}};
    const std::string file = Make(dir, "names.dgn", d);
    ASSERT_FALSE(file.empty());
    Session s(file);
    // The literal is split after \xe9 because a hex escape swallows every hex digit that follows,
    // and 'a' is one. The bytes are 41 72 E9 61, which equal the low bytes of the units 0141 0072
    // 00E9 0061.
    EXPECT_EQ(s.Enumerate("Model: Ar\xe9" "a"), 0);
    EXPECT_EQ(LineStarts(s.rec), std::vector<double>{2});
}

TEST(Dgn8Select, WithoutAnIndexTheDefaultModelIsTheFirstStorage) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    Design d;
    // d.index stays unset, so the table has to be made up from the model storage alone: one entry
    // with a default name, and its dimension taken from the elements.
    d.models = {{0, {ModelStream({Line3D(5, 6, 7, 8, 9, 10)}), ""}}};
    const std::string file = Make(dir, "noindex.dgn", d);
    ASSERT_FALSE(file.empty());
    Session s(file);
    EXPECT_EQ(s.Enumerate("Page: 0"), 0);
    ASSERT_TRUE(s.rec.table);
    const DGN8H_ModelTable& t = *s.rec.table;
    EXPECT_EQ(t.header[1], 64u);
    ASSERT_EQ(t.header[2], 1u);
    EXPECT_EQ(t.models[0].is3D, 1) << "its lines are 3D";
    // "Default" is seven 16-bit units, hence 14 bytes; the count leaves out the terminator. The
    // next check reads 16 bytes to cover the terminating unit too, and passes an explicit length
    // because the text contains zero bytes.
    EXPECT_EQ(t.models[0].nameBytes, 14);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.models[0].name), 16),
              std::string("D\0e\0f\0a\0u\0l\0t\0\0\0", 16));
    EXPECT_EQ(t.models[0].secondText, nullptr);
    s.rec.is3D = 1;
    const Rec* range = s.rec.First(HREADER_KIND_MODEL_RANGE);
    ASSERT_TRUE(range);
    // A 2D model would leave z at its starting value of DBL_MAX. The line's own z values, 7 and
    // 10, show that the range pass used the made-up dimension as well.
    EXPECT_EQ(range->low[2], 7) << "decoded in 3D";
    EXPECT_EQ(range->high[2], 10);
}

TEST(Dgn8FileLevel, TablesAndViewsAreGatheredAndSentInOrder) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    // Type 96 opens a table and carries its entry count in the first four bytes. The sub-type, the
    // last field, says which table it is, and the type-95 entries that follow use the same
    // sub-type.
    auto header = [](uint32_t sub, uint32_t count) { return El{96, Le32(count), "", {}, sub}; };
    // The level's name travels in a string linkage, not in the data. An empty name gives an entry
    // with no linkages at all, which is what the stopping and discarding cases rely on.
    auto level = [](uint32_t id, const std::string& name) {
        return El{95, Le32(id) + Zeros(60), name.empty() ? "" : StringLink(name), {}, 1};
    };
    // Fonts keep their name in the data: the number at offset 8, the name's length at offset 12
    // and the characters from offset 14 on.
    auto font = [](uint16_t number, const std::string& name) {
        return El{95, At(At(Zeros(14), 8, Le16(number)), 12, Le16(uint16_t(name.size()))) + name, "", {}, 2};
    };
    // A view has its number at offset 232 and the id of its model at offset 236. The id is also
    // what later tells a filled slot from an empty one.
    auto view = [](int16_t number, uint32_t model) {
        return El{98, At(At(Zeros(272), 232, Le16(uint16_t(number))), 236, Le32(model))};
    };
    struct Case {
        const char* what;
        std::vector<El> elements;
        std::vector<std::string> levels;   // "<null>" for no table
    };
    // An entry without linkages has two effects, depending on its place. Right after a header it
    // ends the gathering but keeps the levels already read, so "Roof" is not added to "Walls" and
    // "Doors". After another entry it throws the table away, and the record is sent with a null
    // pointer, just as when the file has no level table.
    const std::vector<Case> cases = {
        {"three named levels", {header(1, 3), level(1, "Walls"), level(2, "Doors"), level(3, "Roof")},
         {"Walls", "Doors", "Roof"}},
        {"an entry without linkages after its header stops gathering",
         {header(1, 2), level(1, "Walls"), level(2, "Doors"), header(1, 2), level(9, ""), level(3, "Roof")},
         {"Walls", "Doors"}},
        {"one after other entries discards the table", {header(1, 2), level(1, "Walls"), level(2, "")},
         {"<null>"}},
        {"no level table", {}, {"<null>"}},
    };
    for (const Case& k : cases) {
        Design d;
        d.index = Index({Model{0, 0, 1, "One"}, Model{0, 0, 2, "Two"}});
        std::vector<El> els = k.elements;
        // These elements follow the level elements in each case, so the other tables must come out
        // the same whatever happened to the levels. The second font header comes after a filled
        // table and must extend it, not replace it.
        for (El e : {header(2, 2), font(1, "Arial"), font(2, "Mono"), header(2, 3), font(3, "A"), font(4, "B"),
                     font(5, "C"), view(0, 2), view(7, 2), view(3, 77), view(8, 1), header(7, 1),
                     El{95, std::string(192, 's'), "", {}, 7}, header(5, 1), El{95, At(Zeros(740), 736, Le32(2)) + "mm",
                     "", {}, 5}})
            els.push_back(e);
        d.nm = Parts({Part(els)});
        const std::string file = Make(dir, "tables.dgn", d);
        ASSERT_FALSE(file.empty());
        Session s(file);
        EXPECT_EQ(s.Enumerate("FileLevelData"), 0);
        // No element record (3) appears, because all these elements went into tables. The model
        // table comes first, although file-level data was asked for, since this is the reader's
        // first enumeration.
        EXPECT_EQ(s.rec.Kinds(), (std::vector<uint32_t>{5, 6, 7, 10, 9, 11})) << k.what;
        const Rec* levels = s.rec.First(HREADER_KIND_LEVEL_TABLE);
        ASSERT_TRUE(levels);
        std::vector<std::string> names;
        if (!levels->pointer) names.push_back("<null>");
        else {
            auto* t = static_cast<DGN8H_Table*>(levels->pointer);
            for (uint32_t i = 0; i < t->count; ++i) {
                const auto& l = static_cast<DGN8H_LevelRecord*>(t->entries)[i];
                names.push_back(l.name ? l.name : "");
            }
        }
        EXPECT_EQ(names, k.levels) << k.what;
        auto* fonts = static_cast<DGN8H_Table*>(s.rec.First(HREADER_KIND_FONT_TABLE)->pointer);
        ASSERT_EQ(fonts->count, 5u) << "2 + 3 entries";
        std::string fontNames;
        for (uint32_t i = 0; i < 5; ++i) {
            const auto& f = static_cast<DGN8H_FontRecord*>(fonts->entries)[i];
            // The name is joined with the number at offset 8 of the same record, so a name paired
            // with the wrong entry's data would change the string.
            fontNames += std::string(reinterpret_cast<const char*>(f.name)) + std::to_string(U16At(f.data, 16, 8)) + " ";
        }
        EXPECT_EQ(fontNames, "Arial1 Mono2 A3 B4 C5 ");
        auto* views = static_cast<DGN8H_Table*>(s.rec.First(HREADER_KIND_VIEW_TABLE)->pointer);
        // 16 slots are two models with eight views each.
        ASSERT_EQ(views->count, 16u);
        std::vector<int> filled;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint8_t* v = static_cast<uint8_t*>(views->entries) + i * DGN8H_VIEW_RECORD;
            // A slot that no view filled has zero in its model id.
            if (U32At(v, DGN8H_VIEW_RECORD, 236)) filled.push_back(int(i));
        }
        // The slot is the model's position times 8 plus the view number. Model 2 is at position 1,
        // so its views 0 and 7 land in 8 and 15. Model 77 is not in the index and is treated as
        // the last model, which puts its view 3 at 8 + 3 = 11.
        EXPECT_EQ(filled, (std::vector<int>{8, 11, 15})) << "model 2's views 0 and 7; an unknown model's goes last";
        auto* styles = static_cast<DGN8H_Table*>(s.rec.First(HREADER_KIND_LINE_STYLE_TABLE)->pointer);
        ASSERT_EQ(styles->count, 1u);
        // Byte 191 is the last of the 192-byte entry, so this shows that the record was copied to
        // its end.
        EXPECT_EQ(static_cast<uint8_t*>(styles->entries)[191], 's');
        auto* dims = static_cast<DGN8H_Table*>(s.rec.First(HREADER_KIND_DIMSTYLE_TABLE)->pointer);
        ASSERT_EQ(dims->count, 1u);
        EXPECT_STREQ(static_cast<DGN8H_DimStyleRecord*>(dims->entries)[0].text, "mm");
    }
    {
        // No model table ("Dgn~Mix" without its header): no views.
        Design d;
        d.raw = "\"Dgn^Ix/Dgn~Mix\": \"\"";
        d.nm = Parts({Part({header(2, 1), font(1, "Arial")})});
        const std::string file = Make(dir, "notable.dgn", d);
        ASSERT_FALSE(file.empty());
        Session s(file);
        EXPECT_EQ(s.Enumerate("ModelTable"), -1) << "the header is unreadable";
        s.rec.Clear();
        EXPECT_EQ(s.Enumerate("FileLevelData"), 0);
        // A failed model table does not fail the file-level data. Only the view table (10) is left
        // out, as its size depends on the number of models; levels (6) and fonts (9) are still
        // sent.
        EXPECT_EQ(s.rec.Kinds(), (std::vector<uint32_t>{6, 9}));
    }
    {
        // 32-bit counts: allocations stop at 65,535 entries.
        Design d;
        d.index = Index({Model{0, 0, 0, "Default"}});
        // Added in 32 bits, the two counts would wrap around to 0xFFFFFFE0, so the limit has to
        // hold for the sum as well as for each header. The count comes from the headers: a single
        // font is present, yet 65,535 entries are reported.
        d.nm = Parts({Part({header(2, 0xFFFFFFF0u), header(2, 0xFFFFFFF0u), font(1, "Arial")})});
        const std::string file = Make(dir, "cap.dgn", d);
        ASSERT_FALSE(file.empty());
        Session s(file);
        EXPECT_EQ(s.Enumerate("FileLevelData"), 0);
        auto* fonts = static_cast<DGN8H_Table*>(s.rec.First(HREADER_KIND_FONT_TABLE)->pointer);
        EXPECT_EQ(fonts->count, 65535u);
    }
}

TEST(Dgn8Model, TheRangeComesFromBlocksOrPointsAndCellsCoverTheirParts) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    // An axis that nothing has touched keeps low = DBL_MAX and high = -DBL_MAX. In these 2D models
    // that is the normal result for z.
    const double M = DBL_MAX;
    struct Case {
        const char* what;
        std::vector<El> g;
        double low[3], high[3];
        size_t sent;
    };
    // A block gives a low corner and an extent, and it wins over the points: (0,0) plus (10,5)
    // gives a high of (10,5), although the line runs from 1,1 to 2,2. In the third case the blocks
    // at 50 and 60 belong to the cell and are left out, while the line after them counts: its
    // block spans -3,-4 to -2,-3, which joined with the cell's 0,0 to 1,1 gives -3,-4 to 1,1. The
    // type-91 element adds 3,4 to 1,2 and reaches 4,6.
    const std::vector<Case> cases = {
        {"a block of low (0,0) and extent (10,5)", {Line2D(1, 1, 2, 2, Block2(0, 0, 10, 5))},
         {0, 0, M}, {10, 5, -M}, 1},
        {"an unset block: the decoded end points", {Line2D(0, 0, 10, 5, Unset())}, {0, 0, M}, {10, 5, -M}, 1},
        {"a cell of 2 covers the next two",
         {Cell2D(2, 0, 0, 1, 1, Block2(0, 0, 1, 1)), Line2D(0, 0, 0, 0, Block2(50, 50, 1, 1)),
          Line2D(0, 0, 0, 0, Block2(60, 60, 1, 1)), Line2D(0, 0, 0, 0, Block2(-3, -4, 1, 1))},
         {-3, -4, M}, {1, 1, -M}, 4},
        {"the pattern text adds nothing", {Text2D("Pattern Control Element", 99, 99, Block2(99, 99, 1, 1)),
                                           Text2D("Note", 2, 3)},
         {2, 3, M}, {2, 3, -M}, 2},
        {"a cell with an unset block: its stored corners, then its parts skipped",
         {Cell2D(1, -1, -2, 3, 4, Unset()), Line2D(100, 100, 200, 200, Unset())}, {-1, -2, M}, {3, 4, -M}, 2},
        {"a line string's points", {El{4, Le32(3) + Le32(0) + Dbl({0, 0, 7, -1, 3, 9}), "", Unset()}},
         {0, -1, M}, {7, 9, -M}, 1},
        {"an ellipse's centre", {El{15, Dbl({1, 1, 0, 5, 6}), "", Unset()}}, {5, 6, M}, {5, 6, -M}, 1},
        {"a shared cell instance, with z in 2D too", {El{35, At(Zeros(164), 8, Dbl({1, 2, 3, 4, 5, 6})), "", Unset()}},
         {1, 2, 3}, {4, 5, 6}, 1},
        {"a type-91 of sub-type 7: its point and extent", {El{91, Le16(7) + Zeros(6) + Dbl({1, 2, 0, 3, 4, 0, 0, 0, 0})}},
         {1, 2, M}, {4, 6, -M}, 1},
    };
    for (const Case& k : cases) {
        Design d;
        d.index = Index({Model{0, 0, 0, "Default"}});
        d.models = {{0, {ModelStream(k.g), ""}}};
        const std::string file = Make(dir, "range.dgn", d);
        ASSERT_FALSE(file.empty());
        Session s(file);
        EXPECT_EQ(s.Enumerate("Page: 0"), 0);
        const Rec* r = s.rec.First(HREADER_KIND_MODEL_RANGE);
        ASSERT_TRUE(r) << k.what;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(r->low[a], k.low[a]) << k.what << " low " << a;
            EXPECT_EQ(r->high[a], k.high[a]) << k.what << " high " << a;
        }
        // Being covered by a cell or being a pattern text only keeps an element out of the range;
        // it is delivered all the same.
        EXPECT_EQ(s.rec.Of(HREADER_KIND_ELEMENT).size(), k.sent) << k.what << ": every element is still sent";
    }
}

TEST(Dgn8Model, ElementsOfBothStreamsAndTheOutsideFilesTheyName) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    El large{7, Zeros(72 + 70000 - 10), Zeros(10)};   // a range block, then 70,000 bytes of data and linkages
    // The 42 sits 16 bytes behind the 72-byte range block. The delivered data begins after that
    // block, so the check below finds it at offset 16.
    large.data = At(large.data, 72 + 16, Dbl({42}));
    El huge{7, Zeros(8)};
    huge.extra = "\"zeroLinks\": " + std::to_string(17u << 20);   // past what one element may claim
    El a{100, Zeros(336), StringLink("a.dgn")}, b{100, Zeros(336), StringLink("b.dgn")};
    // The outside file's name is read only from the element's first linkage. Here another linkage
    // precedes it, so "c.dgn" must not turn up among the names; neither may "d.dgn", whose element
    // is type 101 and not 100.
    El notFirst{100, Zeros(336), std::string{2, 0} + Le16(5) + "zz" + StringLink("c.dgn")};
    Design d;
    d.index = Index({Model{0, 0, 0, "Default"}});
    d.models = {{0, {Parts({Part({Line2D(0, 0, 1, 1), large, huge, Line2D(2, 2, 3, 3)}, "\"size\": 1000"),
                             Part({Line2D(4, 4, 5, 5)}, "\"size\": 24")}),
                     Parts({Part({a, El{100, Zeros(336), StringLink(std::string(480, 'x'))},
                                   El{100, Zeros(336), StringLink(std::string(480, 'y'))},
                                   El{100, Zeros(336), StringLink(std::string(480, 'z'))}, b, notFirst,
                                   El{101, Zeros(20), StringLink("d.dgn")}})})}}};
    const std::string file = Make(dir, "model.dgn", d);
    ASSERT_FALSE(file.empty());
    Session s(file);
    EXPECT_EQ(s.Enumerate("Page: 0"), 0);
    const Rec* total = s.rec.First(HREADER_KIND_PROGRESS_TOTAL);
    ASSERT_TRUE(total);
    // The two parts of the first stream declare 1000 and 24, together 1024. Only a total above
    // that shows that the second stream's size was added.
    EXPECT_GT(total->value, 1024u) << "the size words of both streams";
    std::vector<int> types;
    for (const Rec* e : s.rec.Of(HREADER_KIND_ELEMENT)) types.push_back(e->type());
    EXPECT_EQ(types, (std::vector<int>{3, 7, 3, 3, 100, 100, 100, 100, 100, 100, 101}))
        << "the 17 MiB claim is passed over";
    const Rec* big = s.rec.Of(HREADER_KIND_ELEMENT)[1];
    ASSERT_TRUE(big->data);
    double v;
    memcpy(&v, static_cast<uint8_t*>(big->data) + 16, 8);
    EXPECT_EQ(v, 42);
    // The 70,000-byte element does not fit into 64,000 bytes, so the buffer had to grow for it and
    // then shrink again.
    EXPECT_EQ(s.reader()->bufferSize, 64000u) << "the buffer is back at its size";
    uint32_t type = 0;
    // With quotes, "a.dgn" takes 7 characters and each long name 482, so a, x and y make 971. A
    // third long name would make 1453 and is dropped, but the short "b.dgn" after it still fits
    // and brings the text to 978.
    const std::string names = "\"a.dgn\"\"" + std::string(480, 'x') + "\"\"" + std::string(480, 'y') + "\"\"b.dgn\"";
    EXPECT_EQ(s.Message(&type), names) << "the third long name does not fit and is dropped whole";
    EXPECT_EQ(type, uint32_t(HREADER_VALUE_TEXT));
    EXPECT_EQ(s.Message(&type), "") << "emptied by the first query";
    EXPECT_EQ(type, uint32_t(HREADER_VALUE_TEXT));
    s.rec.Clear();
    EXPECT_EQ(s.Enumerate("Page: 0"), 0);
    s.rec.Clear();
    EXPECT_EQ(s.Enumerate("Page: 0"), 0);
    // The first delivery fills 978 characters again. In the second one each short name adds 7, up
    // to 992, while no 482-character name fits any more. Names are therefore not checked for
    // duplicates.
    EXPECT_EQ(s.Message(), names + "\"a.dgn\"\"b.dgn\"") << "two deliveries collect both; the long names fit once";
}

TEST(Dgn8Model, AnAnswerOfZeroToTheTotalSkipsTheRangePass) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    Design d;
    d.index = Index({Model{0, 0, 0, "Default"}});
    d.models = {{0, {ModelStream({Line2D(0, 0, 10, 5, Block2(0, 0, 10, 5))}), ""}}};
    const std::string file = Make(dir, "zero.dgn", d);
    ASSERT_FALSE(file.empty());
    // The range record is sent in both rounds with its starting values, though the line's block
    // would have given 0 to 10. The model holds one element, so the expected number sent equals
    // the answer: 0 for a stop, 1 for going on.
    for (int32_t rangeAnswer : {0, 1}) {
        Session s(file);
        s.rec.answer = [&](const Rec& r) {
            if (r.kind == HREADER_KIND_PROGRESS_TOTAL) return 0;
            if (r.kind == HREADER_KIND_MODEL_RANGE) return rangeAnswer;
            return 1;
        };
        EXPECT_EQ(s.Enumerate("Page: 0"), 0);
        const Rec* r = s.rec.First(HREADER_KIND_MODEL_RANGE);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->low[0], DBL_MAX);
        EXPECT_EQ(r->high[0], -DBL_MAX);
        EXPECT_EQ(s.rec.Of(HREADER_KIND_ELEMENT).size(), size_t(rangeAnswer)) << "the range's answer decides";
    }
}

TEST(Dgn8Entries, AnExceptionInsideACallGivesMinus5201AndLeavesNothingBehind) {
    if (!HavePeers()) GTEST_SKIP() << "gsf or python3-olefile missing";
    Folder dir;
    Design d;
    d.index = Index({Model{0, 0, 0, "Default"}});
    d.nm = Parts({Part({DesignHeader(0), El{96, Le32(1), "", {}, 1}, El{95, Zeros(64), StringLink("L"), {}, 1},
                        Text2D("file", 0, 0)})});
    // Larger than the 64,000-byte buffer, so that one of the cases throws while the buffer is
    // enlarged.
    El large{7, Zeros(72 + 70000 - 10), Zeros(10)};
    d.models = {{0, {ModelStream({Line2D(0, 0, 1, 1), large, Line2D(2, 2, 3, 3)}),
                     ModelStream({El{100, Zeros(336), StringLink("x.dgn")}})}}};
    const std::string file = Make(dir, "throw.dgn", d);
    ASSERT_FALSE(file.empty());
    {
        // This run comes before the first count, and its Session is closed by then. Without it,
        // memory that lower layers allocate once and keep would look like a leak in the first
        // case.
        Session warm(file);   // whatever the layers below keep once they are first used
        EXPECT_EQ(warm.Enumerate("Page: 0"), 0);
    }
    struct Case {
        const char* what;
        uint32_t kind;
        int type;   // of an element, -1 for any record of the kind
    };
    // The cases throw at different stages of one enumeration, from the model table to the second
    // stream's control element, so that different allocations are live when the exception passes
    // through.
    for (const Case& k : {Case{"the model table", 5, -1}, Case{"a file-level element", 3, 17},
                          Case{"the level table", 6, -1}, Case{"the progress total", 12, -1},
                          Case{"the element past the buffer", 3, 7}, Case{"a control element", 3, 100}}) {
        // Counted before the Session opens and again after the inner scope has closed it, so
        // whatever the reader itself owns must be gone as well.
        const int32_t before = Blocks();
        {
            Session s(file);
            s.rec.answer = [&](const Rec& r) -> int32_t {
                // type() is asked only in the cases that name a type, and those are element
                // records; the other kinds match on the kind alone.
                if (r.kind == k.kind && (k.type < 0 || r.type() == k.type)) throw std::runtime_error(k.what);
                return 1;
            };
            EXPECT_EQ(s.Enumerate("Page: 0"), HREADER_ERR_EXCEPTION) << k.what;
            EXPECT_EQ(s.reader()->bufferSize, 64000u) << k.what;
            // The same reader goes on without the throwing answer. It must not be left half-way
            // through the interrupted enumeration.
            s.rec.answer = nullptr;
            EXPECT_EQ(s.Enumerate("Page: 0"), 0) << k.what << ": the reader still reads";
        }
        EXPECT_EQ(Blocks(), before) << k.what;
    }
}
