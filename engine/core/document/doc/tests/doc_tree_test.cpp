// Creators, the tree hooks, parents made on demand and type changes.
#include "docfixture.h"

#include <regex>

namespace {

// Stands in for the command check: 1 reports a command as available and 4 as not, so the search
// for a usable command has to pass over others until it meets 1209.
int32_t onlyCommand1209(OBJ_Object*, OBJ_Object*, int32_t command, int32_t) {
    return command == 1209 ? 1 : 4;
}
// With each command refused, DOC_CreateNewLayer has nothing to build a layer for and returns null.
int32_t noCommand(OBJ_Object*, OBJ_Object*, int32_t, int32_t) { return 4; }

TEST_F(DocTest, BuildsASetWithADocumentOfPagesAndLayers) {
    OBJ_Object* set = DOC_CreateNewSet("Set");
    OBJ_Object* doc = DOC_CreateNewDocument("Doc");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(set, VX_HERE), OBJ_TYPE_PAGESET);
    EXPECT_EQ(OBJ_GetTypeTrace(doc, VX_HERE), OBJ_TYPE_DOCUMENT);
    ASSERT_EQ(insert(set, nullptr, doc), 0);
    std::vector<OBJ_Object*> pages;
    for (int i = 0; i < 3; i++) {
        OBJ_Object* page = pageWithLayers(2);
        // Giving the parent itself as the position appends, so the pages end up in the order they
        // were made.
        ASSERT_EQ(insert(doc, doc, page), 0);
        pages.push_back(page);
    }
    EXPECT_EQ(children(doc), pages);
    for (OBJ_Object* page : pages) {
        EXPECT_EQ(children(page).size(), 2u);
        // Inserting adds no reference: the one from creation now belongs to the tree, and
        // destroying the set at the end is enough for its pages and layers.
        EXPECT_EQ(refs(page), 1);
        EXPECT_NE(OBJ_GetObjectIDTrace(page, VX_HERE), 0u);
        EXPECT_NE(DOC_NewView(nullptr, page), nullptr);
        for (OBJ_Object* layer : children(page)) EXPECT_EQ(get(layer, DOC_PROP_LAYER_KIND), 2);
    }
    EXPECT_STREQ(getp<char>(set, DOC_PROP_NAME), "Set");
    EXPECT_EQ(get(doc, DOC_PROP_LOAD_STATE), DOC_LOADED);
    EXPECT_EQ(DOC_Validate(set, 19, 0, 0), 0);

    // A document never goes under a page; the page is unchanged.
    OBJ_Object* stray = DOC_CreateNewDocument(nullptr);
    // A refused insert takes no ownership. The stray document keeps its null parent and has to be
    // destroyed separately.
    EXPECT_EQ(insert(pages[0], nullptr, stray), -1);
    EXPECT_EQ(parent(stray), nullptr);
    EXPECT_EQ(children(pages[0]).size(), 2u);
    destroy(stray);
    destroy(set);
}

TEST_F(DocTest, AHolderOutsideTheTreeHandsItsReferenceToTheRoot) {
    OBJ_Object* set = DOC_CreateNewSet(nullptr);
    OBJ_Object* doc = DOC_CreateNewDocument(nullptr);
    ASSERT_EQ(insert(set, nullptr, doc), 0);
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_AddReferenceTrace(page, VX_HERE); // a second holder, such as a list of the caller
    ASSERT_EQ(refs(page), 2);
    // Taken after doc is in the set, so the difference below comes from the page alone.
    int rootBefore = refs(set);
    // The page arrives with two references, its own and the holder's. It keeps one, and the other
    // is added to set, the top of the tree, not to doc, its direct parent.
    ASSERT_EQ(insert(doc, nullptr, page), 0);
    EXPECT_EQ(refs(page), 1);
    EXPECT_EQ(refs(set), rootBefore + 1);

    // Moved to another tree with one reference: nothing moves to the new root.
    OBJ_Object* other = DOC_CreateNewDocument(nullptr);
    // Removal returns the page itself, which can then go into another tree. It still has a single
    // reference, so the new root stays at 1.
    ASSERT_EQ(OBJ_RemoveObjectTrace(page, VX_HERE), page);
    ASSERT_EQ(insert(other, nullptr, page), 0);
    EXPECT_EQ(refs(page), 1);
    EXPECT_EQ(refs(other), 1);
    destroy(other);
    // The root's count was raised by one above, so a single destroy would leave the set alive; the
    // second one frees it.
    destroy(set); // the reference it took for the holder
    destroy(set);
}

TEST_F(DocTest, CreatorsSetTheirRecords) {
    // A new page: flag bits 14 and 16-21, a default view with scale mode 0.
    OBJ_Object* page = DOC_CreateNewPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(get(page, DOC_PROP_PERMISSIONS),
              DOC_PERM_CREATE | DOC_PERM_READ | DOC_PERM_DELETE | DOC_PERM_MODIFY | DOC_PERM_PRINT |
                  DOC_PERM_WRITE | DOC_PERM_VISIBILITY);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, page, DOC_VIEW_SCALE_MODE), 0);
    EXPECT_NE(getp<DOC_StyleRecord>(page, DOC_PROP_STYLES), nullptr);
    // A new page has a source before any file exists. Its folder is the documentDir setting, which
    // SetUp pointed at docs_.
    auto* source = getp<OBJ_Object>(page, DOC_PROP_SOURCE);
    ASSERT_NE(source, nullptr);
    // Zeroed first, so that a failing FLR_GetPath leaves an empty string to compare and not random
    // bytes.
    char folder[FLR_FOLDER_SIZE] = {};
    FLR_GetPath(source, folder);
    EXPECT_EQ(std::string(folder), docs_);

    // A layer: unknown extent, loaded, index record of -1 but the third word.
    OBJ_Object* layer = DOC_CreateLayer("L", nullptr, DOC_LOADED, 3, 1, 0);
    ASSERT_NE(layer, nullptr);
    auto* extent = getp<int32_t>(layer, DOC_PROP_EXTENT);
    for (int i = 0; i < 4; i++) EXPECT_EQ(extent[i], 0x7FFFFFFF);
    // The fourth argument, 3, comes back as the page index, and the load state passed in is kept
    // as the initial one too.
    EXPECT_EQ(get(layer, DOC_PROP_PAGE_INDEX), 3);
    EXPECT_EQ(get(layer, DOC_PROP_INITIAL_LOAD_STATE), DOC_LOADED);
    auto* index = getp<int32_t>(layer, DOC_PROP_DETAIL_REGION);
    EXPECT_EQ(index[0], -1);
    EXPECT_EQ(index[2], 0);
    EXPECT_EQ(index[12], -1);
    EXPECT_EQ(get(layer, 156), 1);
    EXPECT_NE(DOC_NewView(nullptr, layer), nullptr);
    // Permission choice 3: the six permission bits follow feature 111, and user 1 is set.
    OBJ_Object* chosen = DOC_CreateLayer("C", nullptr, DOC_LOADED, 0, 2, 3);
    EXPECT_EQ(get(chosen, DOC_PROP_PERMISSIONS) & DOC_PERM_USER1, DOC_PERM_USER1);
    // The first layer was made with permission choice 0, which leaves the user 1 bit clear; this
    // shows that choice 3 is what sets it.
    EXPECT_EQ(get(layer, DOC_PROP_PERMISSIONS) & DOC_PERM_USER1, 0);
    destroy(chosen);
    destroy(layer);
    destroy(page);
}

TEST_F(DocTest, PagesOfFilesCheckTheirStorage) {
    OBJ_Object* noFolder = fileStorage("", "a.tif");
    EXPECT_EQ(DOC_CreatePage("p", noFolder, DOC_ON_FILE, 0), nullptr);
    // A failed creation keeps no reference to the storage: the count is back at the caller's 1.
    EXPECT_EQ(refs(noFolder), 1);
    // A folder name of 257 characters is refused as well, here for a page declared loaded and not
    // on file.
    OBJ_Object* deep = fileStorage(std::string(257, 'd'), "a.tif");
    EXPECT_EQ(DOC_CreatePage("p", deep, DOC_LOADED, 0), nullptr);

    OBJ_Object* good = fileStorage(docs_, "a.tif");
    OBJ_Object* page = DOC_CreatePage("p", good, DOC_ON_FILE, 4);
    ASSERT_NE(page, nullptr);
    // Source and target are the same storage object, not copies, and each field counts its own
    // reference: 1 + 2 = 3. Destroying the page gives both back, which returns the count to 1.
    EXPECT_EQ(get(page, DOC_PROP_SOURCE), VXLPARAM(good));
    EXPECT_EQ(get(page, DOC_PROP_TARGET), VXLPARAM(good));
    EXPECT_EQ(refs(good), 3); // ours and one for each field
    EXPECT_EQ(get(page, DOC_PROP_LOAD_STATE), DOC_ON_FILE);
    EXPECT_EQ(get(page, DOC_PROP_INITIAL_LOAD_STATE), DOC_ON_FILE);
    EXPECT_EQ(get(page, DOC_PROP_PAGE_INDEX), 4);
    destroy(page);
    EXPECT_EQ(refs(good), 1);

    OBJ_Object* unknown = DOC_CreateUnknown("u", good, DOC_ON_FILE);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(unknown, VX_HERE), OBJ_TYPE_UNKNOWN);
    EXPECT_STREQ(getp<char>(unknown, DOC_PROP_NAME), "u");
    // Unknown objects go through the same kind of storage check: no folder, no object.
    EXPECT_EQ(DOC_CreateUnknown("u", noFolder, DOC_ON_FILE), nullptr);
    destroy(unknown);
    destroy(good);
    destroy(noFolder);
    destroy(deep);
}

TEST_F(DocTest, NewLayersTakeTheFirstAvailableCommandAndConsecutiveTitles) {
    const vx::doc::CommandCalls saved = vx::doc::Commands();
    vx::doc::Commands().check = onlyCommand1209;
    // The first argument picks the sort of layer: 0 gives a vector layer with edit data, 1 a
    // raster layer. They are made one right after the other because their titles are compared
    // below.
    OBJ_Object* a = DOC_CreateNewLayer(0, 0);
    OBJ_Object* b = DOC_CreateNewLayer(1, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(get(a, DOC_PROP_LAYER_KIND), 4);
    auto* data = getp<OBJ_Object>(a, DOC_PROP_EDIT_DATA);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(data, VX_HERE), OBJ_TYPE_VECTDATA);
    EXPECT_EQ(get(a, DOC_PROP_FORMAT), 0x20020000);
    EXPECT_EQ(get(a, DOC_PROP_SAVE_FORMAT), file_->outputVectorFormat);
    EXPECT_EQ(get(a, DOC_PROP_CREATED_LAYER), 1);
    // A raster layer has no edit data and saves in the raster format.
    EXPECT_EQ(get(b, DOC_PROP_EDIT_DATA), 0);
    EXPECT_EQ(get(b, DOC_PROP_SAVE_FORMAT), file_->outputRasterFormat);

    // Titles count layers across documents.
    std::smatch m;
    std::string ta = getp<char>(a, DOC_PROP_NAME), tb = getp<char>(b, DOC_PROP_NAME);
    // The layer counter belongs to the process, so its start depends on the tests run before. The
    // number is therefore read from the first title and just the step is fixed: "Layer 7" must be
    // followed by "Layer 8".
    ASSERT_TRUE(std::regex_match(ta, m, std::regex(R"(Layer (\d+))"))) << ta;
    int na = std::stoi(m[1]);
    EXPECT_EQ(tb, "Layer " + std::to_string(na + 1));

    vx::doc::Commands().check = noCommand;
    EXPECT_EQ(DOC_CreateNewLayer(0, 0), nullptr);
    vx::doc::Commands() = saved;
    destroy(a);
    destroy(b);
}

TEST_F(DocTest, RemovingALayerKeepsItAsDeletedWhenConfigured) {
    OBJ_Object* page = pageWithLayers(3);
    std::vector<OBJ_Object*> layers = children(page);
    // Plain removal marks the page changed.
    ASSERT_EQ(OBJ_RemoveObjectTrace(layers[2], VX_HERE), layers[2]);
    EXPECT_EQ(get(page, DOC_PROP_STATE) & 3, 3);
    destroy(layers[2]);

    ASSERT_EQ(CFG_UIsetConfigure(1041, 1), 0);
    // Null here means the layer stayed in the tree, so there is nothing for the caller to destroy.
    // It is marked deleted and moved behind the others: layers 0, 1 become 1, 0, and the last one
    // before the deleted part is layer 1.
    EXPECT_EQ(OBJ_RemoveObjectTrace(layers[0], VX_HERE), nullptr);
    EXPECT_EQ(children(page), (std::vector<OBJ_Object*>{layers[1], layers[0]}));
    EXPECT_EQ(DOC_Validate(layers[0], 8, 0, 0), 1);
    EXPECT_EQ(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0), VXLPARAM(layers[1]));
    destroy(page);
}

TEST_F(DocTest, ParentsAreMadeForOrphans) {
    std::string folder = dir_ + "/layers";
    std::filesystem::create_directories(folder);
    OBJ_Object* storage = fileStorage(folder, "l.tif");
    OBJ_Object* layer = DOC_CreateLayer("l", storage, DOC_LOADED, 0, 1, 0);
    // The test's own reference can go: the layer holds the storage, and DOC_CreateParent still
    // reads the folder from it.
    destroy(storage);
    // The new page takes the layer's folder but not its file name; it gets one that starts with
    // eight hexadecimal digits. The layer now belongs to the page and goes with it at the end.
    OBJ_Object* page = DOC_CreateParent(layer);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(page, VX_HERE), OBJ_TYPE_PAGE);
    EXPECT_EQ(parent(layer), page);
    auto* source = getp<OBJ_Object>(page, DOC_PROP_SOURCE);
    ASSERT_NE(source, nullptr);
    char path[FLR_FOLDER_SIZE] = {}, name[FLR_NAME_SIZE] = {};
    FLR_GetPath(source, path);
    FLR_GetBaseFilename(source, name);
    EXPECT_EQ(std::string(path), folder);
    EXPECT_TRUE(std::regex_match(std::string(name), std::regex("[0-9A-Fa-f]{8}.*"))) << name;
    EXPECT_EQ(get(page, DOC_PROP_FORMAT), file_->outputDocumentFormat);

    // A list of pages gets one document holding them in order.
    OBJ_Object* p1 = DOC_CreateNewPage();
    OBJ_Object* p2 = DOC_CreateNewPage();
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    OBJ_ListInsertObjectTrace(list, 0, p1, VX_HERE);
    OBJ_ListInsertObjectTrace(list, 1, p2, VX_HERE);
    OBJ_Object* doc = DOC_CreateParent(list);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(children(doc), (std::vector<OBJ_Object*>{p1, p2}));
    OBJ_Object* set = DOC_CreateNewSet(nullptr);
    // A set is the top of a tree, so no parent can be made for it.
    EXPECT_EQ(DOC_CreateParent(set), nullptr);
    destroy(set);
    destroy(list);
    destroy(doc);
    destroy(page);
}

TEST_F(DocTest, TypeChangesAndMerges) {
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    EXPECT_EQ(DOC_ChangeDocumentType(layer, OBJ_TYPE_PAGE), -1);
    OBJ_Object* doc = DOC_CreateNewDocument(nullptr);
    EXPECT_EQ(get(doc, DOC_PROP_PERMISSIONS), 0);
    EXPECT_EQ(DOC_ChangeDocumentType(doc, OBJ_TYPE_UNKNOWN), -1);
    // The type changes in place: the pointer stays valid while the object becomes a page, and its
    // low seven permission bits go from 0 to set.
    ASSERT_EQ(DOC_ChangeDocumentType(doc, OBJ_TYPE_PAGE), 0);
    EXPECT_EQ(OBJ_GetTypeTrace(doc, VX_HERE), OBJ_TYPE_PAGE);
    EXPECT_EQ(get(doc, DOC_PROP_PERMISSIONS) & 0x7F, 0x7F);

    OBJ_Object* a = pageWithLayers(2);
    OBJ_Object* b = pageWithLayers(1);
    // The expected order has to be collected before the merge, since b is empty afterwards: the
    // two layers of a come first, then the one of b.
    std::vector<OBJ_Object*> all = children(a);
    for (OBJ_Object* l : children(b)) all.push_back(l);
    ASSERT_EQ(DOC_MergeChildren(a, b), 0);
    EXPECT_EQ(children(a), all);
    EXPECT_TRUE(children(b).empty());
    EXPECT_EQ(get(a, DOC_PROP_STATE) & 1, 1);
    EXPECT_EQ(DOC_MergeChildren(a, nullptr), -1);
    // The merge moves the children and leaves b itself alive, so it still has to be destroyed.
    destroy(b);
    destroy(a);
    destroy(doc);
    destroy(layer);
}

} // namespace
