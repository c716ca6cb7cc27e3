// Default layer formats, the plain and laid-out text of a layer's elements, and one layer
// consolidated into another.
#include "docfixture.h"
#include "vx/eel.h"
#include "vx/isl_layer_tools.h"
#include "vx/mpl.h"

#include <fstream>
#include <sstream>
#include <string>

// The element library's own installer of its record of calls: the tests reset the records.
extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

class LayerToolsTest : public DocTest {
protected:
    static EEL_OBJECT* Text(EEL_OBJECT* root, uint32_t type, const char* s) {
        EEL_OBJECT* e = EEL_AllocObject(type);
        char* copy = static_cast<char*>(RMM_Alloc(strlen(s) + 1, 1));
        strcpy(copy, s);
        if (type == EEL_TYPE_TEXT) e->u.text.text = copy;
        else e->u.annotation.text = copy;
        EEL_AppendObject(root, e);
        return e;
    }
    // What ISL_ExtractText writes with the options, and its count.
    std::string Extract(OBJ_Object* layer, uint32_t options, int32_t* count) {
        std::string name = "out" + std::to_string(n_++);
        OBJ_Object* storage = fileStorage(dir_, name);
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_Open(storage, FLR_WRITE, &h), 0);
        *count = ISL_ExtractText(layer, h, options);
        FLR_Close(h);
        destroy(storage);
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    int n_ = 0;
};

TEST_F(LayerToolsTest, DefaultFormatsByLayerClass) {
    EXPECT_EQ(ISL_SetDefaultLayerFormat(1, 0x1234), 0);
    EXPECT_EQ(ISL_SetDefaultLayerFormat(2, 0x77), 0);
    EXPECT_EQ(ISL_GetDefaultLayerFormat(1), 0x1234);
    EXPECT_EQ(ISL_GetDefaultLayerFormat(2), 0x77);
    ISL_SetDefaultLayerFormat(3, 5);
    EXPECT_EQ(ISL_GetDefaultLayerFormat(3), 0);
    EXPECT_EQ(ISL_GetDefaultLayerFormat(1), 0x1234);
    EXPECT_EQ(ISL_GetDefaultLayerFormat(2), 0x77);
}

TEST_F(LayerToolsTest, PlainStringsWithTheirTerminators) {
    EEL_InstallCoreHooksForTests();
    OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(layer, nullptr);
    EEL_OBJECT* root = EEL_GetEdtDesc(getp<OBJ_Object>(layer, 115))->root;
    Text(root, EEL_TYPE_TEXT, "first");
    Text(root, EEL_TYPE_ANNOTATION, "note");
    EEL_OBJECT* hidden = Text(root, EEL_TYPE_TEXT, "back\\slash");
    Text(root, EEL_TYPE_TEXT, "gone");
    EEL_DeleteObject(root->u.group.last);
    int32_t n = 0;
    EXPECT_EQ(Extract(layer, 0, &n), std::string("first\0back\\slash\0", 17));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Extract(layer, ISL_EXTRACT_NOTES, &n), std::string("first\0note\0back\\slash\0", 22));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Extract(layer, ISL_EXTRACT_NOTES | ISL_EXTRACT_NO_TEXT, &n), std::string("note\0", 5));
    EXPECT_EQ(n, 1);
    (void)hidden;
    OBJ_Object* raster = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
    EXPECT_EQ(Extract(raster, 0, &n), "");
    EXPECT_EQ(n, 0);
    destroy(raster);
    destroy(layer);
}

TEST_F(LayerToolsTest, CompactionFollowsTheElementsAndSimplifyEmptiesTheTable) {
    EEL_InstallCoreHooksForTests();
    EXPECT_EQ(ISL_LayerSimplify(nullptr), -1);
    OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(layer, nullptr);
    EEL_EDTDESC* d = EEL_GetEdtDesc(getp<OBJ_Object>(layer, 115));
    auto* table = static_cast<OBJ_Object**>(RMM_Calloc(4, sizeof(OBJ_Object*)));
    for (int i : {0, 2, 3}) {
        void* priv = nullptr;
        table[i] = OBJ_CreateObjectTrace(1, OBJ_CREATE_COUNTED, int32_t(sizeof(EEL_CADLAYER)), &priv, VX_HERE);
    }
    OBJ_Object* third = table[3];
    d->cadLayers = table;
    d->cadLayerCount = 4;
    uint16_t attrs[] = {0, 2, 3, 0xFFFF, 3};
    std::vector<EEL_OBJECT*> elements;
    for (uint16_t a : attrs) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        e->attribute = a;
        EEL_AppendObject(d->root, e);
        elements.push_back(e);
    }
    EEL_DeleteObject(elements[4]);  // deleted elements follow too
    ASSERT_EQ(ISL_CompactAttributeTable(layer), 0);
    ASSERT_EQ(d->cadLayerCount, 3u);
    EXPECT_EQ(d->cadLayers[2], third);
    uint16_t compacted[] = {0, 1, 2, 0xFFFF, 2};
    for (size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(elements[i]->attribute, compacted[i]) << i;
    ASSERT_EQ(ISL_LayerSimplify(layer), 0);
    EXPECT_EQ(d->cadLayerCount, 0u);
    EXPECT_EQ(d->cadLayers, nullptr);
    for (EEL_OBJECT* e : elements) EXPECT_EQ(e->attribute, 0xFFFF);
    destroy(layer);
}

// The layout writer against its golden file: blanks only across wide gaps on a line, CRLF
// between lines, style escapes, doubled backslashes, notes, one mark per run of images and
// the count of graphic objects.
TEST_F(LayerToolsTest, LayoutMatchesTheGoldenFile) {
    EEL_InstallCoreHooksForTests();
    OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(layer, nullptr);
    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    const double inch = 4096.0 * MPL_GetXres(map);   // extended work units per inch
    ASSERT_GT(inch, 0);
    EEL_OBJECT* root = EEL_GetEdtDesc(getp<OBJ_Object>(layer, 115))->root;
    // Texts 0.1 inch high; x and width in inches, the line by its baseline number.
    auto text = [&](const char* s, double x, double w, int line, uint32_t style) {
        EEL_OBJECT* e = Text(root, EEL_TYPE_TEXT, s);
        e->u.text.parms.height = {MPL_UNIT_INCH, 0, 0.1};
        e->u.text.parms.faceFlags = style;
        const int32_t y = int32_t(line * 0.5 * inch);
        e->u.text.mer = EEL_MER{int32_t(x * inch), int32_t((x + w) * inch), y, y + int32_t(0.1 * inch)};
        return e;
    };
    auto add = [&](uint32_t type, uint32_t flags = 0) {
        EEL_OBJECT* e = EEL_AllocObject(type);
        e->flags |= flags;
        EEL_AppendObject(root, e);
    };
    text("Hello", 1.0, 0.5, 0, 0);
    text("there", 1.51, 0.4, 0, 0);     // a gap of 0.01 inch: joined
    text("World", 2.5, 0.5, 0, 0x01);   // 0.59 inch away: one blank, bold
    text("a\\b", 1.0, 0.3, 1, 0xC0);    // the next line, italic underlined
    add(EEL_TYPE_LINE);
    add(EEL_TYPE_PASTE);
    add(EEL_TYPE_PASTE);
    EEL_OBJECT* note = Text(root, EEL_TYPE_ANNOTATION, "note");
    note->u.annotation.parms.faceFlags = 0x22;
    add(EEL_TYPE_BOX);
    add(EEL_TYPE_POLYGON);
    add(EEL_TYPE_POLYGON, EEL_FLAGS_MSK);   // a mask is no graphic object
    add(EEL_TYPE_GROUP);
    text("end", 1.0, 0.3, 3, 0x22);
    int32_t n = 0;
    const std::string out = Extract(layer, ISL_EXTRACT_STYLES | ISL_EXTRACT_NOTES | ISL_EXTRACT_IMAGES, &n);
    std::ifstream golden(VX_TEST_SOURCE_DIR "/layout_extract.txt", std::ios::binary);
    ASSERT_TRUE(golden.good());
    std::stringstream g;
    g << golden.rdbuf();
    EXPECT_EQ(out, g.str());
    EXPECT_EQ(n, 8);
    // Without escapes the backslash stays single and no style is written.
    const std::string plain = Extract(layer, ISL_EXTRACT_LAYOUT, &n);
    EXPECT_EQ(plain, "Hellothere World\r\na\\b\r\nend\r\n<3 graphic objects on this page>\r\n");
    destroy(layer);
}

// A layer merged into another: the attributes follow as "source | name", or all become one
// named after the source when the target's table is nearly full; the source's elements are
// scaled by the resolutions and the source layer goes.
TEST_F(LayerToolsTest, ConsolidationMergesAttributesAndElements) {
    EEL_InstallCoreHooksForTests();
    EXPECT_EQ(ISL_LayerConsolidate(nullptr, nullptr), -1);
    auto attributes = [](EEL_EDTDESC* d, uint32_t count, const char* prefix) {
        d->cadLayers = static_cast<OBJ_Object**>(RMM_Calloc(count, sizeof(OBJ_Object*)));
        d->cadLayerCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            void* priv = nullptr;
            d->cadLayers[i] = OBJ_CreateObjectTrace(1, OBJ_CREATE_COUNTED, int32_t(sizeof(EEL_CADLAYER)), &priv, VX_HERE);
            snprintf(static_cast<EEL_CADLAYER*>(priv)->name, 80, "%s%u", prefix, i);
        }
    };
    auto name = [](EEL_EDTDESC* d, uint32_t i) {
        return std::string(static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], VX_HERE))->name);
    };
    struct Case {
        uint32_t targetCount;
        bool spare;  // one attribute for the whole source
    };
    for (const Case& c : {Case{3, false}, Case{65520, true}}) {
        SCOPED_TRACE(c.targetCount);
        OBJ_Object* page = DOC_CreateNewPage();
        OBJ_Object* target = DOC_CreateNewLayer(2, 0);
        OBJ_Object* source = DOC_CreateNewLayer(2, 0);
        ASSERT_TRUE(page && target && source);
        ASSERT_EQ(insert(page, page, target), 0);
        ASSERT_EQ(insert(page, target, source), 0);
        ISL_SetProperty(source, DOC_PROP_NAME, VXLPARAM("notes"));
        EEL_EDTDESC* t = EEL_GetEdtDesc(getp<OBJ_Object>(target, 115));
        EEL_EDTDESC* s = EEL_GetEdtDesc(getp<OBJ_Object>(source, 115));
        attributes(t, c.targetCount, "t");
        attributes(s, 10, "s");
        std::vector<EEL_OBJECT*> moved;
        for (uint16_t a : {uint16_t(0), uint16_t(9), uint16_t(0xFFFF)}) {
            EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
            e->u.line.start = {4096 * 10, 4096 * 20};
            e->u.line.end = {4096 * 110, 4096 * 60};
            e->attribute = a;
            EEL_AppendObject(s->root, e);
            moved.push_back(e);
        }
        // The source drawn at half the target's resolution: its elements grow twice as large
        // about the first corner of its rectangle.
        auto* sm = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, source, DOC_VIEW_MAP));
        auto* tm = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, target, DOC_VIEW_MAP));
        ASSERT_TRUE(sm && tm);
        ASSERT_EQ(MPL_SetElemMap(MPL_GetXres(tm) / 2, MPL_GetYres(tm) / 2, 0, 0, sm), 0);
        EEL_CalcGroupMer(sm, s->root);
        const EEL_MER before = s->root->u.group.mer;
        ASSERT_EQ(ISL_LayerConsolidate(target, source), 0);
        EXPECT_EQ(moved[0]->u.line.start.x, before.x1);
        EXPECT_EQ(moved[0]->u.line.start.y, before.y1);
        EXPECT_NEAR(moved[0]->u.line.end.x - moved[0]->u.line.start.x, 2 * 4096 * 100, 4096);
        EXPECT_NEAR(moved[0]->u.line.end.y - moved[0]->u.line.start.y, 2 * 4096 * 40, 4096);
        EXPECT_EQ(OBJ_GetFirstChildTrace(page, VX_HERE), target);
        EXPECT_EQ(OBJ_GetNextSiblingTrace(target, VX_HERE), nullptr) << "the source layer is gone";
        ASSERT_NE(t->root->u.group.first, nullptr);
        if (!c.spare) {
            ASSERT_EQ(t->cadLayerCount, 13u);
            EXPECT_EQ(name(t, 2), "t2");
            EXPECT_EQ(name(t, 3), "notes | s0");
            EXPECT_EQ(name(t, 12), "notes | s9");
            EXPECT_EQ(moved[0]->attribute, 3);
            EXPECT_EQ(moved[1]->attribute, 12);
            EXPECT_EQ(moved[2]->attribute, 0xFFFF);
        } else {
            // 65,520 + 10 passes the limit: the elements share the spare index 16381, whose
            // entry was already taken by the target's own.
            EXPECT_EQ(t->cadLayerCount, 65520u);
            EXPECT_EQ(moved[0]->attribute, 16381);
            EXPECT_EQ(moved[1]->attribute, 16381);
            EXPECT_EQ(moved[2]->attribute, 0xFFFF);
        }
        destroy(page);
    }
    // An empty source table: every element, with or without an attribute, takes a new one
    // named after the source, appended at the target's count.
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_Object* target = DOC_CreateNewLayer(2, 0);
    OBJ_Object* source = DOC_CreateNewLayer(2, 0);
    ASSERT_EQ(insert(page, page, target), 0);
    ASSERT_EQ(insert(page, target, source), 0);
    ISL_SetProperty(source, DOC_PROP_NAME, VXLPARAM("redline"));
    EEL_EDTDESC* t = EEL_GetEdtDesc(getp<OBJ_Object>(target, 115));
    EEL_EDTDESC* s = EEL_GetEdtDesc(getp<OBJ_Object>(source, 115));
    attributes(t, 2, "t");
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
    EEL_AppendObject(s->root, e);
    ASSERT_EQ(ISL_LayerConsolidate(target, source), 0);
    ASSERT_EQ(t->cadLayerCount, 3u);
    EXPECT_EQ(name(t, 2), "redline");
    EXPECT_EQ(e->attribute, 2);
    destroy(page);
}

} // namespace
