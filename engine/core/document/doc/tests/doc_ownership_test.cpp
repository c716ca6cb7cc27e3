// Ownership: what a tree holds goes with it, and object-valued properties keep one
// reference each.
#include "docfixture.h"

#include "vx/sel_bmap.h"

#include <utility>

namespace {

// Builds one set holding a document, a page and two layers, and gives them the kinds of data a
// tree can own: storages, texts, attributes, a bitmap, style lists and a settings record. The
// caller destroys the returned set, and frees apart from it whatever was added to blocks.
OBJ_Object* buildTree(const std::string& folder, std::vector<void*>* blocks) {
    OBJ_Object* set = DOC_CreateNewSet("set");
    OBJ_Object* doc = DOC_CreateNewDocument("doc");
    OBJ_InsertObjectTrace(set, nullptr, doc, VX_HERE);
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_InsertObjectTrace(doc, nullptr, page, VX_HERE);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "a.tif");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    for (int i = 0; i < 2; i++) {
        OBJ_Object* layer = DOC_CreateLayer("l", storage, DOC_ON_FILE, 0, 1 + i, 0);
        OBJ_InsertObjectTrace(page, page, layer, VX_HERE);
        ISL_SetProperty(layer, DOC_PROP_SAVE_NAME, VXLPARAM("saved"));
        ISL_SetProperty(layer, DOC_PROP_SOURCE_INFO, VXLPARAM("from the header"));
        ISL_SetProperty(layer, DOC_PROP_TARGET_INFO, VXLPARAM("to the header"));
        // The size counts the terminating zero: "edit" is 4 characters, so 5 bytes.
        ISL_SetUserAttribute(layer, "kind", 5, "edit");
        ELS_Func(layer, ELS_SET_ID, 0, VXLPARAM(&spec));
    }
    // Gives up this function's own reference. From here on the storage lives only through the
    // layers made with it and must go with the last of them.
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    // A new storage starts with one reference and the property takes that one over, so nothing is
    // released here. The two attribute lists below are passed on in the same way.
    ISL_SetProperty(page, DOC_PROP_SOURCE, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    ISL_SetProperty(page, DOC_PROP_UNDO_OBJECT, VXLPARAM(ISL_CreateUserAttributeList()));
    ISL_SetProperty(page, DOC_PROP_WATERMARK, VXLPARAM(ISL_CreateUserAttributeList()));
    SEL_BMAP* thumb = SEL_BMAP_Alloc(16, 16, 32, 1, 0, 2);
    EXPECT_NE(thumb, nullptr);
    ISL_SetProperty(page, DOC_PROP_THUMBNAIL, VXLPARAM(thumb));
    void* import = RMM_CallocName(40, 1, VX_HERE);
    ISL_SetProperty(doc, DOC_PROP_IMPORT_SETTINGS, VXLPARAM(import));
    blocks->push_back(import); // copied in, still the caller's
    ISL_SetUserAttribute(doc, "author", 4, "ann");
    ISL_SetUserAttribute(set, "*** Temporary File ***", int32_t(folder.size() + 8),
                         (folder + "/tmp.x").c_str());
    // The list is extended in place through the record the set gives out, with no set call after
    // it, so the added style has to be released with the set's own record.
    auto* styles = reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(set, DOC_PROP_STYLES));
    STYLE_Append(styles->lists[0], 6, "style");
    // No pointer to the new list is kept, so only the set can release it.
    ISL_SetProperty(set, DOC_PROP_STYLE_LIST_1, VXLPARAM(STYLE_Create()));
    return set;
}

TEST_F(DocTest, ReleasingATreeReturnsEveryBlock) {
    std::vector<void*> blocks;
    // A warm-up round. Blocks that the first use allocates and keeps would otherwise appear after
    // the baseline was taken and make the final count differ.
    destroy(buildTree(docs_, &blocks)); // first use of the registries and settings
    for (void* b : blocks) RMM_Free(b);
    // These pointers are already freed; left in the vector, the second loop would free them again.
    blocks.clear();
    // The warm-up tree named this same path as its temporary file, so the file is made only after
    // that tree has gone. It then has to vanish with the second tree.
    std::string temporary = docs_ + "/tmp.x";
    FILE* f = fopen(temporary.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);

    int32_t baseline = blocksInUse();
    OBJ_Object* set = buildTree(docs_, &blocks);
    // Makes sure the tree really allocated something; an empty one would also end at the baseline.
    EXPECT_GT(blocksInUse(), baseline + 20);
    EXPECT_EQ(DOC_Validate(set, 19, 0, 0), 0);
    destroy(set);
    // The import block was allocated after the baseline and is not the tree's, so it has to go
    // before the counts are compared.
    for (void* b : blocks) RMM_Free(b);
    EXPECT_EQ(blocksInUse(), baseline);
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST_F(DocTest, ObjectPropertiesHoldOneReference) {
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_Object* storage = fileStorage(docs_, "s.tif");
    ASSERT_EQ(refs(storage), 1);
    // Handed over: the page now holds the only reference.
    ASSERT_EQ(set(page, DOC_PROP_SOURCE, VXLPARAM(storage)), 0);
    EXPECT_EQ(refs(storage), 1);
    // Set again without a reference to hand over: it must not be freed under the page.
    ASSERT_EQ(set(page, DOC_PROP_SOURCE, VXLPARAM(storage)), 0);
    EXPECT_EQ(refs(storage), 1);
    EXPECT_EQ(get(page, DOC_PROP_SOURCE), VXLPARAM(storage));
    // A caller that adds one first, as the contract asks, also ends with one.
    OBJ_AddReferenceTrace(storage, VX_HERE);
    // The added reference makes 2; the set takes it over and lets go of the one the page held,
    // which leaves 1.
    ASSERT_EQ(set(page, DOC_PROP_SOURCE, VXLPARAM(storage)), 0);
    EXPECT_EQ(refs(storage), 1);
    // Replacing releases the old one.
    OBJ_Object* other = fileStorage(docs_, "t.tif");
    OBJ_AddReferenceTrace(storage, VX_HERE); // keep it to look at
    ASSERT_EQ(set(page, DOC_PROP_SOURCE, VXLPARAM(other)), 0);
    // Up to 2 with the extra reference, then down to 1 when the page lets go. What is left is the
    // test's own, so the count can still be read and the storage destroyed apart from the page.
    EXPECT_EQ(refs(storage), 1);
    destroy(storage);
    destroy(page);
}

TEST_F(DocTest, CopiesShareStoragesAndCopyAttributes) {
    OBJ_Object* doc = DOC_CreateNewDocument("doc");
    OBJ_Object* page = pageWithLayers(2);
    insert(doc, nullptr, page);
    OBJ_Object* storage = fileStorage(docs_, "p.tif");
    set(page, DOC_PROP_SOURCE, VXLPARAM(storage));
    ISL_SetUserAttribute(page, "a", 2, "1");
    // One layer is marked deleted and the other gets a narrowed mask, so that the copy can be
    // checked for both.
    DOC_Set(children(page)[1], DOC_SET_DELETED, 0, 0);
    set(children(page)[0], DOC_PROP_PERMISSIONS, DOC_PERM_READ | DOC_PERM_PRINT);

    OBJ_Object* copy = DOC_CopySubtree(doc);
    ASSERT_NE(copy, nullptr);
    std::vector<OBJ_Object*> pages = children(copy);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(get(pages[0], DOC_PROP_SOURCE), VXLPARAM(storage));
    EXPECT_EQ(refs(storage), 2); // the page's source and the copy's
    int32_t size = 0;
    // Stored as "a" and looked up as "A": attribute names match whatever their case.
    EXPECT_STREQ(static_cast<char*>(ISL_GetUserAttribute(pages[0], "A", &size)), "1");
    // The storage is shared but the attribute list is not, so a change to the copy's attributes
    // cannot reach the source page.
    EXPECT_NE(get(pages[0], DOC_PROP_USER_ATTRIBUTES), get(page, DOC_PROP_USER_ATTRIBUTES));
    std::vector<OBJ_Object*> layers = children(pages[0]);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(get(layers[0], DOC_PROP_PERMISSIONS), DOC_PERM_READ | DOC_PERM_PRINT);
    EXPECT_EQ(DOC_Validate(layers[1], 8, 0, 0), 1);
    EXPECT_EQ(DOC_Validate(copy, 19, 0, 0), 0);
    destroy(copy);
    EXPECT_EQ(refs(storage), 1);

    OBJ_Object* fresh = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    // The first argument receives the mask of the second. A null receiver is refused with -1, as
    // checked below.
    EXPECT_EQ(DOC_SetNewLayerPerms(fresh, children(page)[0]), 0);
    EXPECT_EQ(get(fresh, DOC_PROP_PERMISSIONS), DOC_PERM_READ | DOC_PERM_PRINT);
    EXPECT_EQ(DOC_SetNewLayerPerms(nullptr, fresh), -1);
    // This layer was never inserted, so no tree releases it. The page, its layers and the storage
    // go with the document.
    destroy(fresh);
    destroy(doc);
}

// A layer's copy is saved as its source would be: in its format, to its target, turned and
// labelled the same (the undo puts such copies back in the page).
TEST_F(DocTest, ALayersCopyKeepsWhatItIsSavedAsAndWhere) {
    OBJ_Object* page = pageWithLayers(1, DOC_LAYER_RASTER);
    OBJ_Object* layer = children(page)[0];
    OBJ_Object* target = fileStorage(docs_, "t.tif");
    set(layer, DOC_PROP_FORMAT, 0x0304);
    set(layer, DOC_PROP_SAVE_FORMAT, 0x0305);
    set(layer, DOC_PROP_TARGET, VXLPARAM(target));
    set(layer, DOC_PROP_SOURCE_ORIENTATION, 2);
    set(layer, DOC_PROP_TARGET_ORIENTATION, 3);
    set(layer, DOC_PROP_SOURCE_INFO, VXLPARAM("source text"));
    set(layer, DOC_PROP_TARGET_INFO, VXLPARAM("target text"));
    set(layer, DOC_PROP_SAVE_NAME, VXLPARAM("saved name"));
    // The copy is made of the page, so the layer is reached through its parent's copy, as a child
    // of it.
    OBJ_Object* copy = DOC_CopySubtree(page);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(children(copy).size(), 1u);
    OBJ_Object* c = children(copy)[0];
    EXPECT_EQ(get(c, DOC_PROP_FORMAT), 0x0304);
    EXPECT_EQ(get(c, DOC_PROP_SAVE_FORMAT), 0x0305);
    EXPECT_EQ(get(c, DOC_PROP_TARGET), VXLPARAM(target));
    EXPECT_EQ(refs(target), 2); // the layer's and the copy's
    EXPECT_EQ(get(c, DOC_PROP_SOURCE_ORIENTATION), 2);
    EXPECT_EQ(get(c, DOC_PROP_TARGET_ORIENTATION), 3);
    // The first element spells out std::pair so that the list's type can be deduced from it; the
    // bare braces after it then convert to the same type.
    for (auto [id, text] : {std::pair{DOC_PROP_SOURCE_INFO, "source text"}, {DOC_PROP_TARGET_INFO, "target text"},
                            {DOC_PROP_SAVE_NAME, "saved name"}}) {
        EXPECT_STREQ(getp<const char>(c, id), text) << id;
        // Equal text at another address. With a shared block, destroying the copy would take the
        // text away from the layer.
        EXPECT_NE(getp<const char>(c, id), getp<const char>(layer, id)) << id << ": a text of its own";
    }
    destroy(copy);
    EXPECT_EQ(refs(target), 1);
    destroy(page);
}

} // namespace
