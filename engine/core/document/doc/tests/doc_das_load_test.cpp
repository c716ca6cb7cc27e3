// Document lists: entries become documents, page sets and pages on their files, read on
// demand; a list without entries is empty; a list naming its own file, or the file of a
// list above it, fails with -4099; a list cut short fails the same way.
#include "doc_open_fixture.h"
#include "vx/tfl.h"

namespace {

using namespace docopen;

// The scratch folder lives as long as the process: a second run of a test finds its copies.
constexpr auto kReplace = std::filesystem::copy_options::overwrite_existing;

struct ListEntry {
    std::string name, file;
    // Written under tag 2. These tests use 11 for a page, 7 for another list, and 0 where the
    // file's own content settles between page and document.
    int16_t kind;
};

// A list as the native writer lays it out; `entries` false leaves out the entries mark.
void WriteList(const std::string& path, const std::vector<ListEntry>& list, bool entries = true, size_t cut = 0,
               int32_t type = 7) {
    std::filesystem::path p(path);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    OBJ_Object* stg = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(stg, FLR_WRITE | FLR_CREATE, &h), 0);
    // A failed ASSERT inside a lambda returns from the lambda alone, so the test is marked failed
    // but the writing goes on.
    auto text = [&](int32_t tag, const std::string& s) {
        ASSERT_EQ(TFL_WriteTag(h, tag, TFL_TEXT, int32_t(s.size()), s.data()), 0);
    };
    auto num = [&](int32_t tag, int16_t v) { ASSERT_EQ(TFL_WriteTag(h, tag, TFL_SHORT, 0, &v), 0); };
    ASSERT_EQ(TFL_WriteFileType(h, type, 1), 0);
    // Tag 1 is used twice: before the entries mark it names the list, after it an entry.
    text(1, "The List");
    if (entries) {
        // Tag 3 opens the entries and tag 4 closes them; tag 0 ends the file. Without entries both
        // marks are left out, not just the first.
        ASSERT_EQ(TFL_WriteTag(h, 3, TFL_NONE, 0, nullptr), 0);
        for (const ListEntry& e : list) {
            text(1, e.name);
            text(5, e.file);
            num(16, 0);
            num(2, e.kind);
            text(76, "note of " + e.name);
        }
        ASSERT_EQ(TFL_WriteTag(h, 4, TFL_NONE, 0, nullptr), 0);
    }
    ASSERT_EQ(TFL_WriteTag(h, 0, TFL_NONE, 0, nullptr), 0);
    // Closed before the cut below reads the file back, so that the bytes on disk are complete.
    FLR_Close(h);
    OBJ_DestroyObjectTrace(stg, VX_HERE);
    // The cut must not exceed the file's length: the unsigned subtraction would wrap and substr
    // would keep everything.
    if (cut) {
        std::string bytes = ReadBytes(path);
        WriteBytes(path, bytes.substr(0, bytes.size() - cut));
    }
}

// A one-page TIFF.
std::string SingleTiff(const std::string& name) {
    std::string out = Path(name + ".tif");
    // EXPECT, because ASSERT can only be used in a function returning void.
    EXPECT_EQ(rastertest::Run({"convert", Pbm(name, 200, 120), "-compress", "Group4", out}), 0);
    return out;
}

class DocDasLoadTest : public DocOpenTest {
protected:
    // Goes straight to the native loader, returning its code so that tests can compare failures.
    // The document is held whenever one comes back, whatever the code.
    int32_t Load(const std::string& path, OBJ_Object** out) {
        std::filesystem::path p(path);
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
        *out = nullptr;
        int32_t r = DOC_LoadNativeDocument(&spec, out, 0x1050000);
        if (*out) held_.push_back(*out);
        return r;
    }
    // Copies the text, so the result outlives a later change of the property. The object must have
    // a name, as a std::string cannot be built from null.
    static std::string Name(OBJ_Object* o) { return reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME)); }
};

TEST_F(DocDasLoadTest, EntriesBecomeObjectsOnTheirFiles) {
    std::string dir = Path("das1");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(MultiPageTiff("das1_multi"), dir + "/multi.tif", kReplace);
    std::filesystem::copy_file(SingleTiff("das1_single"), dir + "/single.tif", kReplace);
    // Sheet and Plan share a file but differ in kind, 0 and 11; both must end up as pages. Scan
    // has kind 0 as well, and becomes a document because its file has several pages.
    WriteList(dir + "/book.das", {{"Scan", "multi.tif", 0}, {"Sheet", "single.tif", 0}, {"Gone", "missing.tif", 0},
                                  {"Plan", "single.tif", 11}});
    OBJ_Object* doc = nullptr;
    ASSERT_EQ(Load(dir + "/book.das", &doc), 0);
    EXPECT_EQ(vx::doc::typeOf(doc), OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(Name(doc), "The List");
    // The current state moves to 1 once the list is read, while the initial state still tells that
    // the document came from a file. The children below are at 2, not yet read.
    EXPECT_EQ(ISL_GetProperty(doc, DOC_PROP_LOAD_STATE), 1);
    EXPECT_EQ(ISL_GetProperty(doc, DOC_PROP_INITIAL_LOAD_STATE), 2);
    std::vector<OBJ_Object*> kids = inMemory(doc);
    ASSERT_EQ(kids.size(), 3u);  // the missing file is dropped
    EXPECT_EQ(Name(kids[0]), "Scan");
    EXPECT_EQ(vx::doc::typeOf(kids[0]), OBJ_TYPE_DOCUMENT);  // several pages
    EXPECT_EQ(vx::doc::typeOf(kids[1]), OBJ_TYPE_PAGE);      // one page
    EXPECT_EQ(vx::doc::typeOf(kids[2]), OBJ_TYPE_PAGE);
    for (OBJ_Object* k : kids) EXPECT_EQ(ISL_GetProperty(k, DOC_PROP_LOAD_STATE), 2);
    int32_t size = 0;
    auto* info = static_cast<const char*>(ISL_GetUserAttribute(kids[1], "**User Info**", &size));
    ASSERT_NE(info, nullptr);
    // The note was written under tag 76 and comes back as a user attribute of the entry's object.
    EXPECT_STREQ(info, "note of Sheet");
    // The page reads its raster layer when first asked.
    ASSERT_EQ(DOC_LoadObject(kids[1]), 0);
    EXPECT_NE(vx::doc::firstChild(kids[1]), nullptr);
}

TEST_F(DocDasLoadTest, OpeningAListFileGivesItsDocument) {
    std::string dir = Path("das5");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(SingleTiff("das5_single"), dir + "/single.tif", kReplace);
    WriteList(dir + "/book.das", {{"Plan", "single.tif", 11}});
    // The same kind of list as above, but reached through the general open, which has to recognise
    // the format by itself.
    OBJ_Object* doc = Open(dir + "/book.das", "Book");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(vx::doc::typeOf(doc), OBJ_TYPE_DOCUMENT);
    ASSERT_EQ(inMemory(doc).size(), 1u);
    EXPECT_EQ(Name(inMemory(doc)[0]), "Plan");
}

TEST_F(DocDasLoadTest, ListOfStoragesOpensEachWithPageSetsGivingTheirChildren) {
    std::string dir = Path("das6");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(SingleTiff("das6_single"), dir + "/single.tif", kReplace);
    // Written with file type 1 instead of the default 7; its two entries are expected as separate
    // objects, not as one document.
    WriteList(dir + "/pair.ls", {{"Left", "single.tif", 11}, {"Right", "single.tif", 11}}, true, 0, 1);
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end. The 17 bytes are six control bytes, ten characters and the literal's closing zero.
    WriteBytes(dir + "/junk.bin", std::string("\0\1\2\3\4\5 no format", 17));
    OBJ_Object* storages = OBJ_CreateObjectListTrace(VX_HERE);
    // Inserting at the current count appends, so the storages keep this order and the names below
    // can be compared in sequence.
    for (const char* name : {"single.tif", "junk.bin", "pair.ls"})
        ASSERT_EQ(OBJ_ListInsertObjectTrace(storages, OBJ_ListGetCountTrace(storages, VX_HERE), fileStorage(dir, name),
                                            VX_HERE), 0);
    OBJ_Object* list = DOC_CreateDocumentObj(nullptr, nullptr, storages, 0);
    // The storages go before the results are looked at, so the opened objects must not depend on
    // the caller's list.
    OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(vx::doc::typeOf(list), OBJ_TYPE_OBJLIST);
    std::vector<std::string> names;
    for (int32_t i = 0; i < OBJ_ListGetCountTrace(list, VX_HERE); ++i) {
        OBJ_Object* o = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        EXPECT_EQ(parent(o), nullptr) << "taken out of its set";
        // The first result comes from the bare TIFF and is checked by type only; the other two
        // must carry the names from their entries.
        names.push_back(vx::doc::typeOf(o) == OBJ_TYPE_PAGE && i == 0 ? "page" : Name(o));
        held_.push_back(o);
    }
    // Only the list itself is destroyed here, since its objects were put in held_ above and are
    // still owned there.
    OBJ_DestroyObjectTrace(list, VX_HERE);
    EXPECT_EQ(names, (std::vector<std::string>{"page", "Left", "Right"})) << "the unreadable file gives nothing";
    // A list none of whose files opens gives nothing.
    OBJ_Object* none = OBJ_CreateObjectListTrace(VX_HERE);
    ASSERT_EQ(OBJ_ListInsertObjectTrace(none, 0, fileStorage(dir, "junk.bin"), VX_HERE), 0);
    // The result is null, not an empty list, so callers have to test for it.
    EXPECT_EQ(DOC_CreateDocumentObj(nullptr, nullptr, none, 0), nullptr);
    OBJ_DestroyListAndObjectsTrace(none, VX_HERE);
}

TEST_F(DocDasLoadTest, ListWithoutEntriesMarkIsEmpty) {
    std::string dir = Path("das2");
    std::filesystem::create_directories(dir);
    WriteList(dir + "/empty.das", {}, false);
    OBJ_Object* doc = nullptr;
    ASSERT_EQ(Load(dir + "/empty.das", &doc), 0);
    EXPECT_TRUE(inMemory(doc).empty());
    // An empty list still counts as loaded.
    EXPECT_EQ(ISL_GetProperty(doc, DOC_PROP_LOAD_STATE), 1);
}

TEST_F(DocDasLoadTest, BadListsAreRefused) {
    std::string dir = Path("das3");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(SingleTiff("das3_single"), dir + "/single.tif", kReplace);
    // The first entry is good, so the failure shows that one bad entry refuses the whole list.
    WriteList(dir + "/self.das", {{"Page", "single.tif", 11}, {"Me", "self.das", 7}});
    WriteList(dir + "/cut.das", {{"Page", "single.tif", 11}}, true, 5);
    for (const char* file : {"self.das", "cut.das"}) {
        SCOPED_TRACE(file);
        OBJ_Object* list = DOC_CreateNewDocument("L");
        held_.push_back(list);
        // The list object is set up by hand with the format that Load passes, so that
        // DOC_LoadDasFile can be called directly and its own code seen.
        ISL_SetProperty(list, DOC_PROP_FORMAT, 0x1050000);
        ISL_SetProperty(list, DOC_PROP_SOURCE, VXLPARAM(fileStorage(dir, file)));
        EXPECT_EQ(DOC_LoadDasFile(list), -4099);
        OBJ_Object* doc = nullptr;
        // The same file through the native loader gives -4015 instead of the reader's -4099, and
        // no document.
        EXPECT_EQ(Load(dir + "/" + file, &doc), -4015);
        EXPECT_EQ(doc, nullptr);
    }
}

TEST_F(DocDasLoadTest, ListNamingAListAboveItFails) {
    std::string dir = Path("das4");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(SingleTiff("das4_single"), dir + "/single.tif", kReplace);
    WriteList(dir + "/outer.das", {{"Inner", "inner.das", 7}});
    WriteList(dir + "/inner.das", {{"Page", "single.tif", 11}, {"Outer", "outer.das", 7}});
    OBJ_Object* doc = nullptr;
    // Loading the outer list succeeds because the inner one is only created, not read. The loop
    // comes to light when the inner list is loaded and finds its parent's file among its entries.
    ASSERT_EQ(Load(dir + "/outer.das", &doc), 0);
    std::vector<OBJ_Object*> kids = inMemory(doc);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(DOC_LoadDasObject(kids[0]), -4099);
    // The state becomes 1 in spite of the failure.
    EXPECT_EQ(ISL_GetProperty(kids[0], DOC_PROP_LOAD_STATE), 1);  // not tried again
}

} // namespace
