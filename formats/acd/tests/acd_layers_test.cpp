// Layers of references under $VISRETAIN, nested names, the frozen list, extended-data
// applications, and the table putters and lookups.
#include "acd_test_env.h"
#include "driver/acd_driver.h"

#include <cmath>
#include <cstring>

namespace {

// Exercises the drawing driver's tables and conversions against its one global state, which the
// fixture resets before and after each test. Tests that need tables call acd_BeginDrawing first,
// since it sizes them from the counts in the file info; records are then put by index, and lookups
// or conversions read them back. Converted layers and dash records land in the edit description of
// the fixture's own layer, so expectations look both in the driver state and there. The
// extended-data and chunk-list tests need no drawing begun.
AcdLayerRecord Layer(const char* name, int16_t colour, uint8_t flags = 0x10) {
    AcdLayerRecord r{};
    snprintf(r.name, sizeof r.name, "%s", name);
    r.colour = colour;
    r.layerFlags = flags;
    return r;
}

// Gives each test a clean driver state aimed at a fresh engine layer. The file info and header
// variables are allocated here rather than by acd_BeginDrawing, and they outlive
// acd_ReleaseDrawing, so one test can begin and release several drawings.
class Layers : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        AcdDriverState& s = acd::State();
        acd_ResetDriverState(&s);
        s.fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
        s.headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
        layer_ = NewLayer();
        s.targetLayer = layer_;
        s.targetList = Edit(layer_)->root;
    }
    void TearDown() override {
        AcdDriverState& s = acd::State();
        // An ASSERT that fails during a nested read leaves the test before the state is restored,
        // so the nested mark is cleared here ahead of the release.
        s.nested = 0;
        acd_ReleaseDrawing();
        acd_Free(s.fileInfo);
        acd_Free(s.headerVars);
        // The state still holds the two pointers just freed; resetting it keeps them from reaching
        // the next test.
        acd_ResetDriverState(&s);
        Engine::TearDown();
    }
    // Begins a drawing from counts alone. It always asks for two line types, so tests may use line
    // style entries 0 and 1; tests that need text styles fill their own AcdFileInfo.
    int32_t Begin(int32_t layers, int16_t visRetain, int32_t blocks = 0) {
        AcdFileInfo f{};
        f.layerCount = layers;
        f.linetypeCount = 2;
        f.blockCount = blocks;
        AcdHeaderVars h{};
        h.visRetain = visRetain;
        return acd_BeginDrawing(&f, &h);
    }
    OBJ_Object* layer_ = nullptr;
};

// Plays a host drawing and then a reference read inside it. With visRetain at 1 the host's record
// for XREF|A is kept, and it must override what the reference says of its own layer A.
TEST_F(Layers, ReferenceLayersAreRetainedAndWinInTheNestedRead) {
    file_->removeFrozenObjects = 1;
    ASSERT_EQ(Begin(3, 1), 0);
    AcdDriverState& s = acd::State();
    AcdLayerRecord host[] = {Layer("0", 7), Layer("XREF|A", 5, 0x11), Layer("F", 2, 0x11)};
    for (int16_t i = 0; i < 3; ++i) ASSERT_EQ(acd_AddLayer(i, &host[i]), 0);
    // Of the three host layers only the one with a bar in its name is retained.
    ASSERT_EQ(s.retainedCount, 1);
    EXPECT_STREQ(s.retainedLayers[0].name, "XREF|A");
    ASSERT_NE(s.modelContext, nullptr);
    ASSERT_EQ(s.modelContext->viewportBody.frozenCount, 1);
    // F, index 2, is the one entry in the list, although XREF|A carries the same flags 0x11.
    EXPECT_EQ(s.modelContext->viewportBody.frozenLayers[0], 2);

    // The reference XREF is read into the same layer: its A takes the host's settings, its 0
    // and DEFPOINTS make no CAD layers.
    EEL_EDTDESC* d = Edit(layer_);
    const uint32_t hostLayers = d->cadLayerCount;
    AcdDriverState saved;
    // The nested read works in the same global state, so the host's is saved first. The table
    // pointers are then set to null, so that the nested begin builds tables of its own and the
    // host's stay reachable only through the saved copy.
    acd_SaveDriverState(&saved);
    s.nested = 1;
    snprintf(s.xrefName, sizeof s.xrefName, "XREF");
    s.layerSlots = nullptr;
    s.blockPages = nullptr;
    s.blockPageCount = 0;
    s.textStyles = nullptr;
    s.textStyleCount = 0;
    ASSERT_EQ(Begin(3, 0), 0);
    EXPECT_EQ(s.layerBase, hostLayers);
    // Three reference layers add only two entries, because numbering starts one below layerBase.
    EXPECT_EQ(d->cadLayerCount, hostLayers + 2);
    AcdLayerRecord ref[] = {Layer("0", 1), Layer("A", 3), Layer("DefPoints", 4)};
    for (int16_t i = 0; i < 3; ++i) ASSERT_EQ(acd_AddLayer(i, &ref[i]), 0);
    // acd_AddLayer writes back into the record it is given: the name gains the reference's prefix
    // and colour 3 becomes the host's 5.
    EXPECT_STREQ(ref[1].name, "XREF|A");
    EXPECT_EQ(ref[1].colour, 5);
    // Reference layer i sits at layerBase - 1 + i, so A, with i = 1, is at hostLayers, and its
    // neighbours are the reference's layers 0 and 2.
    const uint32_t at = hostLayers - 1 + 1;
    ASSERT_NE(d->cadLayers[at], nullptr);
    auto* a = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[at], __FILE__, __LINE__));
    EXPECT_STREQ(a->name, "XREF|A");
    EXPECT_EQ(a->layerColour, 0x0000FFu);
    EXPECT_EQ(a->property50, 1u);
    EXPECT_EQ(d->cadLayers[at - 1], nullptr);  // the reference's 0
    EXPECT_EQ(d->cadLayers[at + 1], nullptr);  // DefPoints
    // The nested tables must go before the restore, which overwrites the only pointers to them.
    acd_Free(s.layerSlots);
    acd_FreeStoredBlocks();
    acd_Free(s.textStyles);
    acd_RestoreDriverState(&saved);
}

// Covers the paged block table and the tables that grow as records are put, including who owns the
// data a record points to.
TEST_F(Layers, BlockPagesAndTablePutters) {
    ASSERT_EQ(Begin(1, 0, 513), 0);
    AcdDriverState& s = acd::State();
    EXPECT_EQ(s.blockPageCount, 2);
    EXPECT_NE(acd_GetBlockSlot(512), nullptr);
    // The second page has room beyond slot 512, but the bound is the block count, not the page's
    // capacity.
    EXPECT_EQ(acd_GetBlockSlot(513), nullptr);
    acd_ReleaseDrawing();
    ASSERT_EQ(Begin(1, 0, 512), 0);
    EXPECT_EQ(s.blockPageCount, 1);
    acd_ReleaseDrawing();
    // Past 7,680 blocks the page table grows.
    ASSERT_EQ(Begin(1, 0, 7681), 0);
    // Pages hold 512 slots: 7,680 blocks fill 15 exactly, and one more needs a sixteenth.
    EXPECT_EQ(s.blockPageCount, 16);
    AcdBlockSlot* last = acd_GetBlockSlot(7680);
    ASSERT_NE(last, nullptr);
    snprintf(last->name, sizeof last->name, "LAST");
    EXPECT_EQ(acd_FindBlockByName("LAST"), 7680);
    // Block names are matched by exact case, unlike the viewport names further down.
    EXPECT_EQ(acd_FindBlockByName("last"), -1);

    // Tables of no records start empty and grow to the index put, cleared.
    EXPECT_EQ(s.dictionaryCount, 0);
    AcdDictionaryEntry entries[2] = {};
    AcdDictionary dict{};
    dict.handle = Handle{0, 9};
    dict.entryCount = 2;
    dict.entries = entries;
    ASSERT_EQ(acd_PutDictionary(3, &dict), 0);
    EXPECT_EQ(s.dictionaryCount, 4);
    EXPECT_EQ(s.dictionaries[1].entries, nullptr);
    // The put copies the entry array, so the caller's stack array is not shared with the table.
    EXPECT_NE(s.dictionaries[3].entries, entries);
    AcdDictionary bare{};
    ASSERT_EQ(acd_PutDictionary(0, &bare), 0);
    EXPECT_EQ(s.dictionaries[0].entries, nullptr);
    HandleList* members = acd_NewHandleList(nullptr);
    acd_AppendHandle(members, Handle{0, 1});
    acd_AppendHandle(members, Handle{0, 2});
    AcdGroup g{};
    g.handle = Handle{0, 40};
    g.flag = 3;
    g.words[0] = 11, g.words[1] = 12;
    g.handles = members;
    g.modelElement = reinterpret_cast<void*>(1);  // the driver's own members are cleared
    ASSERT_EQ(acd_PutGroup(1, &g), 0);
    // The caller's list is freed before the stored group is read, so the count of 2 below can only
    // come from a copy held by the table.
    acd_FreeHandleList(members);
    EXPECT_EQ(s.groups[1].modelElement, nullptr);
    ASSERT_NE(s.groups[1].handles, nullptr);
    EXPECT_EQ(s.groups[1].handles->count, 2u);
    uint8_t flag = 0;
    uint32_t words[2] = {};
    // The result is 0 for found and not the group's index, which is 1 here; the data comes back
    // through the two output arguments.
    EXPECT_EQ(acd_FindGroup(Handle{0, 40}, &flag, words), 0);
    EXPECT_EQ(flag, 3);
    EXPECT_EQ(words[1], 12u);
    EXPECT_EQ(acd_FindGroup(Handle{0, 41}, &flag, words), -1);
    AcdMlineStyle m{};
    m.handle = Handle{1, 2};
    ASSERT_EQ(acd_PutMlineStyle(0, &m), 0);
    ASSERT_EQ(acd_PutMlineStyle(2, &m), 0);
    EXPECT_EQ(acd_FindTableRecord(0x49, Handle{1, 2}), 2);  // the later of equal handles
    EXPECT_EQ(acd_FindTableRecord(0x77, Handle{1, 2}), -1);
    // Starts as a non-null dummy, so the null seen afterwards proves that a failed lookup clears
    // the output.
    AcdDimStyle* dim = reinterpret_cast<AcdDimStyle*>(1);
    EXPECT_EQ(acd_GetDimStyle(0, &dim), -1);
    EXPECT_EQ(dim, nullptr);
    AcdViewportRecord vp{};
    snprintf(vp.name, sizeof vp.name, "*Active");
    ASSERT_EQ(acd_PutViewport(0, &vp), 0);
    EXPECT_EQ(acd_FindViewport("*ACTIVE", nullptr), &s.viewports[0]);
    EXPECT_EQ(acd_FindViewport(nullptr, nullptr), nullptr);
    char name[64];
    acd_GetLayerName(5, name);
    EXPECT_STREQ(name, "");
    acd_GetAppIdName(0, name);
    EXPECT_STREQ(name, "");
    // A table put a record at a time grows by doubling, not by a copy of it per record.
    RMM_FailAllocation(0);
    for (int32_t i = 1; i <= 5000; ++i) {
        snprintf(vp.name, sizeof vp.name, "V%d", i);
        ASSERT_EQ(acd_PutViewport(i, &vp), 0);
    }
    // Doubling reaches 5,001 records in about 13 steps, while a copy per record would take about
    // 5,000, so a limit of 40 separates the two with room to spare.
    EXPECT_LT(RMM_FailAllocation(0), 40);
    EXPECT_EQ(s.viewportCount, 5001);
    EXPECT_EQ(acd_FindViewport("v4999", nullptr), &s.viewports[4999]);
    EXPECT_EQ(acd_FindViewport("*ACTIVE", nullptr), &s.viewports[0]);
}

// Converts one line type whose second element carries a text and whose fourth carries a shape,
// then checks the dash record and the member objects built for them.
TEST_F(Layers, LineTypesEmbedTextsAndShapes) {
    AcdFileInfo f{};
    f.layerCount = 1;
    f.styleCount = 3;
    f.linetypeCount = 2;
    AcdHeaderVars h{};
    ASSERT_EQ(acd_BeginDrawing(&f, &h), 0);
    acd::State().importMap.transform[0] = 1.0;  // the line-type scale of a new mapping record
    const struct {
        const char* font;
        double height;
        // Elements refer to styles by handle and not by index: the text uses handle 3, with height
        // 2, and the shape uses handle 2, with height 3.
        uint32_t handle;
    } styles[] = {{"txt", 0, 1}, {"LTYPESHP.SHX", 3, 2}, {"ltypeshp.shx", 2, 3}};
    for (int16_t i = 0; i < 3; ++i) {
        AcdTextStyle t{};
        snprintf(t.primaryFont, sizeof t.primaryFont, "%s", styles[i].font);
        t.fixedHeight = styles[i].height;
        t.handle = Handle{0, styles[i].handle};
        ASSERT_EQ(acd_PutTextStyle(i, &t), 0);
    }
    AcdLinetype lt{};
    snprintf(lt.name, sizeof lt.name, "FENCE");
    lt.elementCount = 4;
    const double lengths[] = {0.5, -0.2, 0.5, -0.2};
    memcpy(lt.dashLengths, lengths, sizeof lengths);
    snprintf(lt.textArea, sizeof lt.textArea, "GAS");
    lt.elements[1] = AcdLinetypeElement{0, 0.1, -0.05, 0.5, M_PI / 2, 0x02, 0};  // a text
    lt.styleHandles[1] = Handle{0, 3};
    lt.elements[3] = AcdLinetypeElement{0x0102, 0, 0, 0.5, 0, 0x04, 0};         // a shape
    lt.styleHandles[3] = Handle{0, 2};
    AcdLinetypeArray* a = acd_NewLinetypeArray(1);
    ASSERT_NE(a, nullptr);
    acd_AppendLinetype(a, 1, &lt);
    acd_AppendLinetype(a, 0, &lt);  // past the capacity: not put
    ASSERT_EQ(acd_ConvertLinetypes(a), 0);
    acd_FreeLinetypeArray(a);
    CFG_DashRecord* r = EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(Edit(layer_)->dashTable), "FENCE");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(acd::State().modelContext->lineStyles[1].styleId, uint32_t(r->id));
    // Entry 0 keeps no style, because the append aimed at it did not fit in the array of one.
    EXPECT_EQ(acd::State().modelContext->lineStyles[0].styleId, 0u);
    ASSERT_NE(r->members, nullptr);
    auto** members = static_cast<EEL_OBJECT**>(r->members);
    // Members run parallel to the dash elements, and a plain dash has a null there.
    EXPECT_EQ(members[0], nullptr);
    ASSERT_NE(members[1], nullptr);
    ASSERT_NE(members[3], nullptr);
    // The text: "ltypeshp" in small letters is another font, so 4/3 of 0.5 times the height 2.
    EEL_TEXT& text = members[1]->u.text;
    EXPECT_STREQ(text.text, "GAS");
    EXPECT_NEAR(text.parms.height.value, 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(text.parms.width.value, 1.0, 1e-12);
    // Angles are in tenths of a degree, so a quarter turn is 900.
    EXPECT_EQ(text.parms.angle, 900);
    // Offsets scale by 4096, with y negated. The text's size, 0.5 x 2 = 1.0, is also moved across
    // its baseline; at a quarter turn this falls wholly on x, giving (0.1 - 1.0) x 4096 = -3686
    // after truncation, while y comes to 204.
    EXPECT_EQ(text.anchor.x, int32_t((0.1 - 1.0) * 4096));
    EXPECT_EQ(text.anchor.y, int32_t((-0.05 + cos(M_PI / 2) * 1.0) * -4096));
    // The shape: the shape font doubles the element's own scale, the style's height unused.
    EEL_TEXT& shape = members[3]->u.text;
    // Shape number 0x0102 is stored as text, low byte first, then the terminator.
    EXPECT_EQ(uint8_t(shape.text[0]), 0x02);
    EXPECT_EQ(uint8_t(shape.text[1]), 0x01);
    EXPECT_EQ(shape.text[2], 0);
    EXPECT_NEAR(shape.parms.height.value, 1.0, 1e-12);
}

TEST_F(Layers, ALayoutContextGetsDashRecordsOfItsOwn) {
    ASSERT_EQ(Begin(1, 0), 0);
    AcdDriverState& s = acd::State();
    s.importMap.transform[0] = 2.0;
    AcdLineStyle* model = s.modelContext->lineStyles;
    snprintf(model[0].linetype.name, sizeof model[0].linetype.name, "CONTINUOUS");
    // A leftover id, which the build must reset to 0, since CONTINUOUS has no dash elements and
    // gets no record.
    model[0].styleId = 9;
    snprintf(model[1].linetype.name, sizeof model[1].linetype.name, "HIDDEN_LAYOUT");
    model[1].linetype.elementCount = 2;
    model[1].linetype.dashLengths[0] = 0.25, model[1].linetype.dashLengths[1] = -0.125;
    AcdLineStyle styles[2]{};
    AcdViewContext scaling{};
    acd_IdentityTransform(&scaling.transform);
    scaling.transform.m[0][0] = 4;
    ASSERT_EQ(acd_BuildDashTable(model, styles, &scaling, &s), 0);
    EXPECT_EQ(model[0].styleId, 0u);
    EXPECT_EQ(styles[0].styleId, 0u);
    CFG_DashRecord* r = EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(Edit(layer_)->dashTable), "HIDDEN_LAYOUT");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(styles[1].styleId, uint32_t(r->id));
    EXPECT_EQ(r->count, 2);
    EXPECT_DOUBLE_EQ(r->lengths[0], 2.0);  // 0.25 x $LTSCALE 2 x the context's scale 4
    EXPECT_DOUBLE_EQ(r->lengths[1], -1.0);
    EXPECT_EQ(r->pattern, 1);
}

// The only named style sits at index 200 behind unfilled slots, so a search that stopped at the
// first of them would miss it.
TEST_F(Layers, TextStylesAreSearchedWhole) {
    AcdFileInfo f{};
    f.layerCount = 1;
    f.styleCount = 300;
    AcdHeaderVars h{};
    ASSERT_EQ(acd_BeginDrawing(&f, &h), 0);
    AcdTextStyle style{};
    snprintf(style.name, sizeof style.name, "STANDARD");
    ASSERT_EQ(acd_PutTextStyle(200, &style), 0);
    EXPECT_EQ(acd_PutTextStyle(300, &style), 0);  // outside the table: ignored
    EXPECT_EQ(acd_FindTextStyle("STANDARD"), 200);
    EXPECT_EQ(acd_FindTextStyle("standard"), -1);
}

// Names in the setting are separated by spaces and compared whole without regard to case: "Survey"
// matches, "SURVEY2" does not, and "*" selects an arbitrary name.
TEST_F(Layers, ExtendedDataApplicationsByTheSetting) {
    const struct {
        const char* list;
        const char* app;
        int32_t want;
    } rows[] = {{"acad survey", "ACAD", 1}, {"acad survey", "Survey", 1}, {"acad survey", "SURVEY2", 0},
                {"", "ACAD", 0},            {"*", "anything", 1},         {"acad", "", 0}};
    for (const auto& r : rows) {
        snprintf(file_->dxfEedProgramList, sizeof file_->dxfEedProgramList, "%s", r.list);
        EXPECT_EQ(acd_IsEedAppSelected(r.app), r.want) << r.list << " / " << r.app;
    }
}

// Each append and each list copy must duplicate the bytes. Both lists are freed separately at the
// end, and the block count must return to its starting value, which shows that nothing leaked.
TEST_F(Layers, ChunkListsCopyTheirBytes) {
    const int32_t before = acdtest::BlocksInUse();
    AcdChunkList a, b;
    acd_InitList(&a);
    acd_InitList(&b);
    uint8_t bytes[3] = {1, 2, 3};
    AcdChunk c{7, 3, bytes};
    // Appending the same chunk five times gives five entries; duplicates are not merged.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(acd_AppendList48(&a, &c), 0);
    EXPECT_EQ(acd_AppendList48(nullptr, &c), -1);
    EXPECT_EQ(a.count, 5);
    EXPECT_NE(a.chunks[4]->bytes, bytes);
    EXPECT_EQ(a.chunks[4]->bytes[2], 3);
    ASSERT_EQ(acd_CopyList48(&b, &a), 0);
    EXPECT_EQ(b.count, 5);
    acd_FreeList48(&a);
    acd_FreeList48(&b);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(acdtest::BlocksInUse(), before);
}

} // namespace
