// The property system: routing by class, value kinds, computed properties, descriptors.
#include "docfixture.h"

namespace {

TEST_F(DocTest, PropertiesReadBackByKind) {
    OBJ_Object* page = pageWithLayers(1);
    OBJ_Object* layer = children(page)[0];
    std::string longName(100, 'n');
    char record[88];
    for (int i = 0; i < 88; i++) record[i] = char(i);
    struct Case {
        OBJ_Object* object;
        int32_t id;
        VXLPARAM value;
        VXLPARAM expected;  // what a get gives back, when not the value itself
        bool sameAsValue;
    } cases[] = {
        {page, DOC_PROP_FORMAT, 0x01060000, 0, true},
        {page, DOC_PROP_PAGE_INDEX, 0x12345, 0x2345, false},   // short
        {page, DOC_PROP_PAGE_INDEX, 0xFFFF, -1, false},        // sign-extended
        {page, DOC_PROP_STATE, 0x1FFFF, 0xFFFF, false},        // ushort
        {page, DOC_PROP_OWNER, VXLPARAM(&record), 0, true},    // pointer-width
        {page, 158, VXLPARAM(&record), 0, true},              // the 3D storage, pointer-width
        {layer, DOC_PROP_LAYER_KIND, 7, 0, true},
        {layer, DOC_PROP_SOURCE_ORIENTATION, 270, 0, true},
        {layer, 154, 1, 0, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(set(c.object, c.id, c.value), 0) << c.id;
        EXPECT_EQ(get(c.object, c.id), c.sameAsValue ? c.value : c.expected) << c.id;
    }

    // Names keep 80 characters and stay terminated.
    for (OBJ_Object* o : {page, layer}) {
        ASSERT_EQ(set(o, DOC_PROP_NAME, VXLPARAM(longName.c_str())), 0);
        EXPECT_EQ(std::string(getp<char>(o, DOC_PROP_NAME)), std::string(80, 'n'));
        ASSERT_EQ(set(o, DOC_PROP_NAME, 0), 0);
        EXPECT_STREQ(getp<char>(o, DOC_PROP_NAME), "");
    }
    // Texts are owned copies; an empty text leaves none.
    char text[] = "save me";
    ASSERT_EQ(set(layer, DOC_PROP_SAVE_NAME, VXLPARAM(text)), 0);
    text[0] = 'X';
    EXPECT_STREQ(getp<char>(layer, DOC_PROP_SAVE_NAME), "save me");
    ASSERT_EQ(set(layer, DOC_PROP_SAVE_NAME, VXLPARAM("")), 0);
    EXPECT_EQ(get(layer, DOC_PROP_SAVE_NAME), 0);
    // Records are copied in.
    ASSERT_EQ(set(page, DOC_PROP_CALIBRATION, VXLPARAM(record)), 0);
    EXPECT_EQ(memcmp(getp<char>(page, DOC_PROP_CALIBRATION), record, 88), 0);
    EXPECT_NE(getp<char>(page, DOC_PROP_CALIBRATION), record);

    // The layer's index record stays its own block: every set copies into it.
    int32_t* owned = getp<int32_t>(layer, 161);
    ASSERT_NE(owned, nullptr);
    int32_t index[13];
    for (int i = 0; i < 13; i++) index[i] = 100 + i;
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(set(layer, 161, VXLPARAM(index)), 0);
        EXPECT_EQ(getp<int32_t>(layer, 161), owned);
        EXPECT_EQ(memcmp(owned, index, sizeof index), 0);
    }
    ASSERT_EQ(set(layer, 161, VXLPARAM(owned)), 0);   // storing the record back
    EXPECT_EQ(owned[12], 112);
    ASSERT_EQ(set(layer, 161, 0), 0);
    EXPECT_EQ(getp<int32_t>(layer, 161), owned);
    EXPECT_EQ(owned[0], -1);
    EXPECT_EQ(owned[2], 0);
    destroy(page);
}

TEST_F(DocTest, WrongClassesUnknownIdsAndRefusedValues) {
    OBJ_Object* doc = DOC_CreateNewDocument("d");
    OBJ_Object* page = pageWithLayers(1);
    OBJ_Object* layer = children(page)[0];
    OBJ_Object* attrs = ISL_CreateUserAttributeList();
    OBJ_Object* descriptor = DOC_NewView(nullptr, layer);
    int32_t before = int32_t(get(page, DOC_PROP_FORMAT));
    struct Case {
        OBJ_Object* object;
        int32_t id;
    } refused[] = {
        {doc, DOC_PROP_PERMISSIONS},   // only pages and layers take a mask
        {page, DOC_PROP_LAYER_KIND},   // a layer property on a page
        {page, DOC_PROP_EXTENT},       // computed for pages
        {page, DOC_PROP_LAYER_LIST},
        {layer, DOC_PROP_PEN_MAP},     // a document property on a layer
        {attrs, DOC_PROP_NAME},        // a service object has no properties
        {descriptor, DOC_PROP_NAME},   // descriptors only forward reads
        {nullptr, 9999},
        {doc, 9999},
        {page, 9999},
        {layer, 9999},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(set(c.object, c.id, 5), -1) << c.id;
        if (c.id == 9999) {
            EXPECT_EQ(get(c.object, c.id), 0);
        }
    }
    EXPECT_EQ(get(page, DOC_PROP_FORMAT), before);
    EXPECT_STREQ(getp<char>(layer, DOC_PROP_NAME), "");
    // The raster slots take only their own types.
    EXPECT_EQ(set(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(attrs)), 0);
    EXPECT_EQ(get(layer, DOC_PROP_RASTER_HEADER), 0);
    EXPECT_EQ(set(layer, DOC_PROP_RASTER_DATA, VXLPARAM(attrs)), 0);
    EXPECT_EQ(get(layer, DOC_PROP_RASTER_DATA), 0);
    EXPECT_EQ(set(layer, DOC_PROP_DYNA_LINK, VXLPARAM(attrs)), 0);
    EXPECT_EQ(get(layer, DOC_PROP_DYNA_LINK), 0);
    destroy(attrs);
    destroy(page);
    destroy(doc);
}

TEST_F(DocTest, ComputedPropertiesOfPagesAndDocuments) {
    OBJ_Object* page = pageWithLayers(3);
    std::vector<OBJ_Object*> layers = children(page);
    int32_t a[4] = {10, 20, -5, 7}, b[4] = {-3, 15, 0, 40};
    // The middle layer keeps the marker of a layer not placed yet, and adds nothing.
    set(layers[0], DOC_PROP_EXTENT, VXLPARAM(a));
    set(layers[2], DOC_PROP_EXTENT, VXLPARAM(b));
    auto* u = getp<int32_t>(page, DOC_PROP_EXTENT);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ((std::vector<int32_t>(u, u + 4)), (std::vector<int32_t>{-3, 20, -5, 40}));
    RMM_Free(u);
    OBJ_Object* empty = DOC_CreateNewPage();
    auto* z = getp<int32_t>(empty, DOC_PROP_EXTENT);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ((std::vector<int32_t>(z, z + 4)), (std::vector<int32_t>{0, 0, 0, 0}));
    RMM_Free(z);

    OBJ_Object* list = getp<OBJ_Object>(page, DOC_PROP_LAYER_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(OBJ_ListGetCountTrace(list, VX_HERE), 3);
    EXPECT_EQ(OBJ_ListGetObjectTrace(list, 1, VX_HERE), layers[1]);
    destroy(list);

    // A document ORs the masks of its pages; a set on it changes none of them.
    OBJ_Object* doc = DOC_CreateNewDocument(nullptr);
    EXPECT_EQ(get(doc, DOC_PROP_EXTENT), 0);
    insert(doc, nullptr, empty);
    insert(doc, doc, page);
    OBJ_Object* third = DOC_CreateNewPage();
    insert(doc, doc, third);
    set(empty, DOC_PROP_PERMISSIONS, DOC_PERM_READ);
    set(page, DOC_PROP_PERMISSIONS, DOC_PERM_WRITE);
    set(third, DOC_PROP_PERMISSIONS, DOC_PERM_CREATE | DOC_PERM_USER2);
    EXPECT_EQ(get(doc, DOC_PROP_PERMISSIONS), 7 | DOC_PERM_USER2);
    EXPECT_EQ(set(doc, DOC_PROP_PERMISSIONS, 0), -1);
    EXPECT_EQ(get(page, DOC_PROP_PERMISSIONS), DOC_PERM_WRITE);
    // Every public bit round-trips through the flag word.
    for (int32_t bit = 1; bit <= DOC_PERM_USER2; bit <<= 1) {
        set(layers[0], DOC_PROP_PERMISSIONS, bit);
        EXPECT_EQ(get(layers[0], DOC_PROP_PERMISSIONS), bit);
    }
    destroy(doc);
}

TEST_F(DocTest, ViewDescriptorsForwardReadsAndKeepDisplayState) {
    OBJ_Object* page = pageWithLayers(1);
    OBJ_Object* layer = children(page)[0];
    set(layer, DOC_PROP_NAME, VXLPARAM("layer"));
    OBJ_Object* d = DOC_NewView(nullptr, layer);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DOC_NewView(nullptr, layer), d);
    EXPECT_EQ(OBJ_GetTypeTrace(d, VX_HERE), OBJ_TYPE_VIEWDESC_LAYER);
    EXPECT_EQ(get(d, DOC_PROP_VIEWDESC_OBJECT), VXLPARAM(layer));
    EXPECT_EQ(get(d, DOC_PROP_VIEWDESC_VIEW), 0);
    EXPECT_STREQ(getp<char>(d, DOC_PROP_NAME), "layer");
    EXPECT_EQ(get(d, DOC_PROP_LAYER_KIND), 2);
    EXPECT_EQ(set(d, DOC_PROP_LAYER_KIND, 1), -1);
    EXPECT_EQ(get(layer, DOC_PROP_LAYER_KIND), 2);
    EXPECT_EQ(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0), VXLPARAM(d));
    EXPECT_EQ(DOC_Get(d, DOC_GET_DESCRIPTOR_VIEW, 0, 0), 0);

    // Toggles negate; other properties store the toggle value as it is.
    EXPECT_EQ(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_VISIBLE), 1);
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_VISIBLE, ISL_TOGGLE);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_VISIBLE), 0);
    EXPECT_EQ(ISL_GetViewProperty(d, nullptr, DOC_VIEW_VISIBLE), 0);  // a descriptor is read directly
    int32_t invert = int32_t(ISL_GetViewProperty(nullptr, page, DOC_VIEW_INVERT));
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_INVERT, ISL_TOGGLE);
    EXPECT_NE(ISL_GetViewProperty(nullptr, page, DOC_VIEW_INVERT), invert);
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_INVERT, ISL_TOGGLE);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, page, DOC_VIEW_INVERT), invert);
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_ROTATION, ISL_TOGGLE);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, page, DOC_VIEW_ROTATION), ISL_TOGGLE);
    // Every view of the object: here the default ones.
    ISL_SetViewProperty(ISL_ALL_VIEWS, layer, DOC_VIEW_COLOUR, 0x123456);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_COLOUR), 0x123456);
    EXPECT_EQ(ISL_GetViewProperty(ISL_ALL_VIEWS, layer, DOC_VIEW_COLOUR), 0);
    // A document reads through its first page.
    OBJ_Object* doc = DOC_CreateNewDocument(nullptr);
    insert(doc, nullptr, page);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, doc, DOC_VIEW_ROTATION), ISL_TOGGLE);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, doc, 9999), 0);
    destroy(doc);
}

TEST_F(DocTest, FileNamesBecomeSourceAndTarget) {
    OBJ_Object* page = DOC_CreateNewPage();
    std::string full = docs_ + "/one.tif";
    ASSERT_EQ(set(page, 26, VXLPARAM(full.c_str())), 0);
    auto* s = getp<OBJ_Object>(page, DOC_PROP_SOURCE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(get(page, DOC_PROP_TARGET), VXLPARAM(s));
    EXPECT_EQ(refs(s), 2);
    char name[FLR_NAME_SIZE] = {}, folder[FLR_FOLDER_SIZE] = {};
    EXPECT_STREQ(FLR_GetBaseFilename(s, name), "one.tif");
    // Without a folder the current source's folder is kept.
    ASSERT_EQ(set(page, 26, VXLPARAM("two.tif")), 0);
    s = getp<OBJ_Object>(page, DOC_PROP_SOURCE);
    EXPECT_EQ(std::string(FLR_GetPath(s, folder)), docs_);
    EXPECT_EQ(get(page, 26), 0);

    // A layer keeps the byte range of its current source.
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", docs_.c_str());
    snprintf(spec.name, sizeof spec.name, "big.bin");
    OBJ_Object* range = FLR_CreateFileStorage(&spec, 100, 50);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, range, DOC_ON_FILE, 0, 1, 0);
    destroy(range);
    ASSERT_EQ(set(layer, 26, VXLPARAM(full.c_str())), 0);
    s = getp<OBJ_Object>(layer, DOC_PROP_SOURCE);
    EXPECT_EQ(FLR_GetOffset(s), 100);
    EXPECT_EQ(FLR_GetLength(s), 50);
    EXPECT_EQ(set(layer, 26, 0), -1);
    destroy(layer);
    destroy(page);
}

TEST_F(DocTest, EngineWideProperties) {
    std::string before = getp<char>(nullptr, 24);
    EXPECT_EQ(set(nullptr, 24, VXLPARAM((dir_ + "/missing").c_str())), -1);
    EXPECT_EQ(std::string(getp<char>(nullptr, 24)), before);
    std::string folder = dir_ + "/symbols";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(set(nullptr, 23, VXLPARAM(folder.c_str())), 0);
    EXPECT_EQ(std::string(getp<char>(nullptr, 23)), folder);
    EXPECT_EQ(set(nullptr, 12, 7), 0);
    EXPECT_EQ(get(nullptr, 12), 1);
    EXPECT_EQ(set(nullptr, 10, 0x00FF00FF), 0);
    EXPECT_EQ(get(nullptr, 10), 0x00FF00FF);
    EXPECT_EQ(get(nullptr, 33), 0);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "a.sbl");
    EXPECT_EQ(set(nullptr, 117, VXLPARAM(&spec)), -6405); // the vector hub is not there
}

} // namespace
