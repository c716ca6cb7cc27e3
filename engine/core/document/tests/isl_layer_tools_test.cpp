// Default layer formats and the plain text of a layer's elements.
#include "docfixture.h"
#include "vx/eel.h"
#include "vx/isl_layer_tools.h"

#include <fstream>
#include <sstream>
#include <string>

// The element library's own installer of its record of calls: the tests reset the records.
namespace eel {
// Checks the default formats kept per layer class, the extraction of element text into a file, and
// the compaction and emptying of a layer's attribute table. Tests that work with elements call
// this installer first, since the fixture has reset the records by then, and only afterwards
// create the layer. They fill its root group directly and then run the layer call on it. The
// results are read back from the written file or from the layer's descriptor.
void InstallCoreHooks();
}

namespace {

class LayerToolsTest : public DocTest {
protected:
    // The string is copied to an RMM block, so the element never points at the caller's literal.
    // The type decides which union member takes it: text for EEL_TYPE_TEXT, annotation otherwise.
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
        // The counter gives each call a file of its own, so no output of an earlier call can be
        // read by mistake.
        std::string name = "out" + std::to_string(n_++);
        OBJ_Object* storage = fileStorage(dir_, name);
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_Open(storage, FLR_WRITE, &h), 0);
        *count = ISL_ExtractText(layer, h, options);
        // Closed before the file is read back, so that the whole output is there. Binary mode then
        // keeps the zero bytes and the backslash as written.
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
    // Class 3 has no slot: it reads back as 0, and classes 1 and 2 keep their values.
    ISL_SetDefaultLayerFormat(3, 5);
    EXPECT_EQ(ISL_GetDefaultLayerFormat(3), 0);
    EXPECT_EQ(ISL_GetDefaultLayerFormat(1), 0x1234);
    EXPECT_EQ(ISL_GetDefaultLayerFormat(2), 0x77);
}

TEST_F(LayerToolsTest, PlainStringsWithTheirTerminators) {
    eel::InstallCoreHooks();
    OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(layer, nullptr);
    EEL_OBJECT* root = EEL_GetEdtDesc(getp<OBJ_Object>(layer, 115))->root;
    Text(root, EEL_TYPE_TEXT, "first");
    Text(root, EEL_TYPE_ANNOTATION, "note");
    EEL_OBJECT* hidden = Text(root, EEL_TYPE_TEXT, "back\\slash");
    Text(root, EEL_TYPE_TEXT, "gone");
    // Removes "gone", the element appended last; it must be missing from the outputs below.
    EEL_DeleteObject(root->u.group.last);
    int32_t n = 0;
    // The length is given because the text holds zero bytes: 5 + 1 for "first" and 10 + 1 for
    // "back\slash" make 17. With "note" and its terminator it is 22.
    EXPECT_EQ(Extract(layer, 0, &n), std::string("first\0back\\slash\0", 17));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Extract(layer, ISL_EXTRACT_NOTES, &n), std::string("first\0note\0back\\slash\0", 22));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Extract(layer, ISL_EXTRACT_NOTES | ISL_EXTRACT_NO_TEXT, &n), std::string("note\0", 5));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Extract(layer, ISL_EXTRACT_LAYOUT, &n), "");
    EXPECT_EQ(n, 0);
    (void)hidden;
    OBJ_Object* raster = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
    EXPECT_EQ(Extract(raster, 0, &n), "");
    EXPECT_EQ(n, 0);
    destroy(raster);
    destroy(layer);
}

TEST_F(LayerToolsTest, CompactionFollowsTheElementsAndSimplifyEmptiesTheTable) {
    eel::InstallCoreHooks();
    EXPECT_EQ(ISL_LayerSimplify(nullptr), -1);
    OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(layer, nullptr);
    EEL_EDTDESC* d = EEL_GetEdtDesc(getp<OBJ_Object>(layer, 115));
    // RMM_Calloc leaves slot 1 null, as the loop fills only 0, 2 and 3. This is the gap that
    // compaction has to close.
    auto* table = static_cast<OBJ_Object**>(RMM_Calloc(4, sizeof(OBJ_Object*)));
    for (int i : {0, 2, 3}) {
        void* priv = nullptr;
        table[i] = OBJ_CreateObjectTrace(1, OBJ_CREATE_COUNTED, int32_t(sizeof(EEL_CADLAYER)), &priv, VX_HERE);
    }
    // Kept so that the object can be recognised after it moves from slot 3 to slot 2.
    OBJ_Object* third = table[3];
    d->cadLayers = table;
    d->cadLayerCount = 4;
    // Each attribute is an index into the table, and 0xFFFF means no entry. With slot 1 gone, 2
    // becomes 1 and both 3s become 2, while 0 and 0xFFFF stay.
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
    // With the table gone no index may remain, so every element, the deleted one included, now has
    // no entry.
    for (EEL_OBJECT* e : elements) EXPECT_EQ(e->attribute, 0xFFFF);
    destroy(layer);
}

} // namespace
