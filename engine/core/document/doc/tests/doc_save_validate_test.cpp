// Save validation and the save's bookkeeping: extensions, defaulted folders, the switch of
// very large G4 pages to strips, a copy that leaves the document as it was, and the layer
// files of a merged "das" save numbered over all pages.
#include "save_fixture.h"

namespace {

using namespace savetest;

// Adds what these tests share: documents and raster layers recorded in held_, which the tests do
// not destroy themselves, and readers for the name and folder of an object's target storage,
// property 136.
class SaveValidateTest : public SaveTest {
protected:
    OBJ_Object* Doc(const char* name) {
        OBJ_Object* d = DOC_CreateNewDocument(name);
        held_.push_back(d);
        return d;
    }
    std::string TargetName(OBJ_Object* o) { return vx::doc::storageName(getp<OBJ_Object>(o, 136)); }
    std::string TargetFolder(OBJ_Object* o) { return vx::doc::storageFolder(getp<OBJ_Object>(o, 136)); }
    // A raster layer whose header tells its size in pixels and its resolution.
    OBJ_Object* RasterLayer(int32_t width, int32_t length, double dpi, int32_t format) {
        // Made without a storage: the validation gets its size from the header alone, so no image
        // file is needed.
        OBJ_Object* l = DOC_CreateLayer("scan", nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
        // The layer receives the header through the set below, and it is not released here. Pixels
        // over resolution give the size: 4400 pixels at 200 dpi are 22 inches.
        OBJ_Object* h = HEL_AllocateHeader();
        Header* hd = HEL_Data(h);
        hd->width = width;
        hd->length = length;
        hd->xres = hd->yres = dpi;
        set(l, 122, VXLPARAM(h));
        set(l, 132, format);
        set(l, 133, format);
        held_.push_back(l);
        return l;
    }
};

TEST_F(SaveValidateTest, NameWithoutExtensionTakesTheFormats) {
    // A missing extension is added in lower case, while a foreign one is replaced in upper case.
    // One that already matches in either case is left as written, and then no note is returned.
    struct Case {
        const char* name;
        const char* expected;
        VXLPARAM note;
    } const cases[] = {{"report", "report.smf", DOC_NOTE_EXTENSION},
                       {"report.tif", "report.SMF", DOC_NOTE_EXTENSION},
                       {"report.SMF", "report.SMF", 0},
                       {"report.smf", "report.smf", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_Object* d = Doc("report");
        Target(d, c.name, kNative);
        EXPECT_EQ(DOC_Validate(d, 4, 0, 0), c.note);
        EXPECT_EQ(TargetName(d), c.expected);
        EXPECT_EQ(TargetFolder(d), dir_);
    }
}

TEST_F(SaveValidateTest, EmptyFolderIsTheDocumentFolderOnlyWhenInteractive) {
    // Each mode gets a document of its own, because the interactive run fills in the folder.
    for (int interactive : {0, 1}) {
        SCOPED_TRACE(interactive);
        OBJ_Object* d = Doc("loose");
        set(d, 135, VXLPARAM(fileStorage("", "")));
        set(d, 136, VXLPARAM(fileStorage("", "loose.smf")));
        set(d, 133, kNative);
        VXLPARAM r = DOC_Validate(d, 3, interactive, 0);
        if (!interactive) {
            // The refusal must not touch the target: its folder is still empty afterwards.
            EXPECT_EQ(r, DOC_SAVE_NO_FOLDER);
            EXPECT_EQ(TargetFolder(d), "");
        } else {
            EXPECT_EQ(r, DOC_NOTE_FOLDER);
            EXPECT_EQ(TargetFolder(d), docs_);
            EXPECT_EQ(TargetName(d), "loose.smf");
        }
    }
    // No name either: a unique one with the format's extension, noted with the folder.
    OBJ_Object* d = Doc("nameless");
    set(d, 135, VXLPARAM(fileStorage("", "")));
    set(d, 136, VXLPARAM(fileStorage("", "")));
    set(d, 133, kNative);
    // The same document is validated twice. The refused first call has to leave both folder and
    // name empty, or the second would not return both notes.
    EXPECT_EQ(DOC_Validate(d, 3, 0, 0), DOC_SAVE_NO_FOLDER);
    EXPECT_EQ(DOC_Validate(d, 3, 1, 0), DOC_NOTE_FOLDER | DOC_NOTE_NAME);
    std::string name = TargetName(d);
    // Eight characters of name and the four of ".smf".
    EXPECT_EQ(name.size(), 12u) << name;
    EXPECT_EQ(name.substr(8), ".smf");
    EXPECT_FALSE(std::filesystem::exists(docs_ + "/" + name)) << "the name is only a name";
}

TEST_F(SaveValidateTest, LargeBilevelG4SwitchesToStrips) {
    struct Case {
        // The two widths lie on either side of the limit: at a length of 34 inches, 22.0 switches
        // and 21.9 does not.
        double inchesWide;
        int32_t expected;
    } const cases[] = {{22.0, 0x0318}, {21.9, 0x0304}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inchesWide);
        // Adding 0.5 before the cut rounds to the nearest pixel, so a product just below a whole
        // number is not one short: 21.9 gives 4380 and 22.0 gives 4400.
        OBJ_Object* l = RasterLayer(int32_t(c.inchesWide * 200 + 0.5), 34 * 200, 200.0, 0x0304);
        // Only a negative result counts as failure here; the outcome is read from the save format
        // below.
        EXPECT_GE(DOC_Validate(l, 1, 0, 0), 0);
        EXPECT_EQ(get(l, 133), c.expected);
    }
    // The MSB family too; other compressions stay.
    OBJ_Object* msb = RasterLayer(22 * 200, 34 * 200, 200.0, 0x1404);
    EXPECT_GE(DOC_Validate(msb, 1, 0, 0), 0);
    // Only the low byte changes, from 04 to 18 as in 0x0304 to 0x0318; the part above it stays.
    EXPECT_EQ(get(msb, 133), 0x1418);
    // The size is the one that switched above, so only the format can keep this layer from
    // switching.
    OBJ_Object* packed = RasterLayer(22 * 200, 34 * 200, 200.0, 0x030C);
    EXPECT_GE(DOC_Validate(packed, 1, 0, 0), 0);
    EXPECT_EQ(get(packed, 133), 0x030C);
}

TEST_F(SaveValidateTest, CopyLeavesStateSourcesAndStoragesAsTheyWere) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    // The storages are compared by address later, so an equal storage made anew would not pass.
    // All of this is read before Target changes the document.
    OBJ_Object* source = getp<OBJ_Object>(doc, 135);
    int32_t format = int32_t(get(doc, 132));
    std::string name = getp<char>(doc, 100);
    OBJ_Object* layerSource = getp<OBJ_Object>(pages[0].layers[0], 135);
    OBJ_Object* layerTarget = getp<OBJ_Object>(pages[0].layers[0], 136);
    Target(doc, "copy.smf", kNative);
    ASSERT_EQ(DOC_SaveDocument(doc, 3, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(Out("copy.smf")));
    EXPECT_NE(DOC_Validate(doc, 7, 1, 0), 0) << "still modified";
    EXPECT_EQ(getp<OBJ_Object>(doc, 135), source);
    EXPECT_EQ(getp<OBJ_Object>(doc, 136), source) << "the target goes back to the source";
    EXPECT_EQ(get(doc, 132), format);
    // Target asked for another save format; afterwards it equals the format the document had at
    // the start.
    EXPECT_EQ(get(doc, 133), format);
    EXPECT_EQ(std::string(getp<char>(doc, 100)), name);
    EXPECT_EQ(getp<OBJ_Object>(pages[0].layers[0], 135), layerSource);
    EXPECT_EQ(getp<OBJ_Object>(pages[0].layers[0], 136), layerTarget);
}

TEST_F(SaveValidateTest, MergedDasLayersAreNumberedOverAllPages) {
    OBJ_Object* d = Doc("name");
    OBJ_Object* p1 = pageWithLayers(2);
    OBJ_Object* p2 = pageWithLayers(1);
    ASSERT_EQ(insert(d, d, p1), 0);
    ASSERT_EQ(insert(d, p1, p2), 0);
    Target(d, "name.das", 0x1050000);
    // One text for each page, not for each layer: the two layers of the first page share "first".
    vx::doc::prepareMerged(d, {"first", "second"});
    OBJ_Object* second = OBJ_GetFirstChildTrace(p2, VX_HERE);
    // Numbers start at 0 and run on across pages: the first page uses 0 and 1, so the only layer
    // of the second gets 2. Starting again on each page would give two layers the same file.
    EXPECT_EQ(TargetName(second), "name2.das");
    EXPECT_EQ(TargetFolder(second), dir_);
    EXPECT_STREQ(getp<char>(second, 134), "name2 (das)");
    EXPECT_STREQ(getp<char>(second, 141), "second");
    EXPECT_STREQ(getp<char>(d, 134), "name (das)");
    EXPECT_EQ(get(p1, 133), 32);

    // More layers than a byte counts: every one its own file.
    OBJ_Object* big = Doc("big");
    // The first page is inserted with the document itself as its position, and each later one
    // after the page before it, which keeps the order of numbering.
    OBJ_Object* after = big;
    for (int i = 0; i < 300; ++i) {
        OBJ_Object* p = pageWithLayers(1);
        ASSERT_EQ(insert(big, after, p), 0);
        after = p;
    }
    Target(big, "big.das", 0x1050000);
    vx::doc::prepareMerged(big, std::vector<std::string>(300, "text"));
    // The set drops duplicates. A number wrapping at 256 would give layer 256 the name of layer 0
    // and leave fewer than 300 names.
    std::set<std::string> names;
    for (OBJ_Object* p : children(big)) names.insert(TargetName(OBJ_GetFirstChildTrace(p, VX_HERE)));
    EXPECT_EQ(names.size(), 300u);
    // Counting from 0, the last of 300 layers is 299.
    EXPECT_EQ(names.count("big299.das"), 1u);
}

} // namespace
