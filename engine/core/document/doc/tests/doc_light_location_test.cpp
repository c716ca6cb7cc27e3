// Light objects and locations. A light tree taken before a save gives every name, storage
// and format back when restored; a symbolic folder becomes a file through a resolver that
// a library offers by ordinal, or through the client that owns the location.
#include "doc_open_fixture.h"
#include "os/module.h"
#include "vx/isl.h"

#include <cstring>

namespace {

using namespace docopen;

class DocLightTest : public DocOpenTest {};

// The second argument of DOCLT_Func picks the operation: 0 creates a single light object, 2 takes
// a snapshot of a tree and 3 writes one back into a document.
TEST_F(DocLightTest, SnapshotOfATreeRestoresWhatTheSaveChanged) {
    OBJ_Object* doc = DOC_CreateNewDocument("Plan");
    held_.push_back(doc);
    OBJ_Object* pages[2] = {pageWithLayers(1, DOC_LAYER_RASTER), pageWithLayers(2, DOC_LAYER_RASTER)};
    for (OBJ_Object* p : pages) ASSERT_EQ(OBJ_InsertObjectTrace(doc, doc, p, VX_HERE), 0);
    OBJ_Object* layer = inMemory(pages[1])[1];
    OBJ_Object* storage = fileStorage(dir_, "plan.tif");
    ISL_SetProperty(layer, DOC_PROP_SOURCE, VXLPARAM(storage));
    ISL_SetProperty(layer, DOC_PROP_FORMAT, 0x1080000);
    ISL_SetProperty(layer, DOC_PROP_SAVE_NAME, VXLPARAM("saved as"));
    ISL_SetProperty(pages[0], DOC_PROP_NAME, VXLPARAM("First"));
    // Counted once the layer already has the storage, so later differences come from the light
    // tree alone.
    int before = refs(storage);

    OBJ_Object* lt = nullptr;
    ASSERT_EQ(DOCLT_Func(doc, 2, 1, VXLPARAM(&lt)), 0);
    ASSERT_NE(lt, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(lt, VX_HERE), OBJ_TYPE_LIGHT);
    EXPECT_EQ(refs(storage), before + 1) << "the light copy holds its own reference";
    // The light tree keeps the order of the real one. The changed layer is the second on the
    // second page, so each level takes the first child's next sibling.
    OBJ_Object* lp = OBJ_GetNextSiblingTrace(OBJ_GetFirstChildTrace(lt, VX_HERE), VX_HERE);
    ASSERT_NE(lp, nullptr);
    OBJ_Object* ll = OBJ_GetNextSiblingTrace(OBJ_GetFirstChildTrace(lp, VX_HERE), VX_HERE);
    ASSERT_NE(ll, nullptr);
    EXPECT_EQ(ISL_GetProperty(ll, DOC_PROP_FORMAT), 0x1080000);
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(ll, DOC_PROP_SAVE_NAME)), "saved as");

    // What a save changes...
    ISL_SetProperty(pages[0], DOC_PROP_NAME, VXLPARAM("Renamed"));
    ISL_SetProperty(layer, DOC_PROP_FORMAT, 0x1050000);
    ISL_SetProperty(layer, DOC_PROP_SAVE_NAME, VXLPARAM("other"));
    ISL_SetProperty(layer, DOC_PROP_SOURCE, VXLPARAM(fileStorage(dir_, "copy.tif")));
    // ...comes back.
    ASSERT_EQ(DOCLT_Func(lt, 3, 1, VXLPARAM(doc)), 0);
    // The results are read by attribute number, not through ISL_GetProperty: 100 is the name, 132
    // the format, 134 the save name and 135 the source storage.
    EXPECT_STREQ(getp<char>(pages[0], 100), "First");
    EXPECT_EQ(get(layer, 132), 0x1080000);
    EXPECT_STREQ(getp<char>(layer, 134), "saved as");
    // Compares pointers: the layer must get the same storage object back, not an equal copy.
    EXPECT_EQ(getp<OBJ_Object>(layer, 135), storage);
    destroy(lt);
    // Must follow the destroy, which gives up the light tree's reference. An equal count also
    // shows that swapping the layer's storage out and back leaked nothing.
    EXPECT_EQ(refs(storage), before);

    // Single properties, and what is not a light object.
    OBJ_Object* one = reinterpret_cast<OBJ_Object*>(DOCLT_Func(nullptr, 0, 0, 0));
    ASSERT_NE(one, nullptr);
    std::string longName(100, 'x');
    EXPECT_EQ(ISL_SetProperty(one, DOC_PROP_NAME, VXLPARAM(longName.c_str())), 0);
    // A name that is too long is cut, not refused: 100 characters go in, the call returns 0 and 80
    // remain.
    EXPECT_EQ(strlen(reinterpret_cast<const char*>(ISL_GetProperty(one, DOC_PROP_NAME))), 80u);
    EXPECT_EQ(ISL_SetProperty(one, 999, 1), -1);
    // Reading an unknown property gives 0, the same as a property holding zero; only setting one
    // reports -1.
    EXPECT_EQ(ISL_GetProperty(one, 999), 0);
    EXPECT_EQ(DOCLT_Func(doc, 1, 0, 0), -1);
    EXPECT_EQ(DOCLT_Func(one, 3, 1, VXLPARAM(one)), -1) << "restoring into what is no document";
    destroy(one);
}

// The library's entries by ordinal: 3 refuses, 7 answers with the map folder's file.
std::string g_mapFolder;
int32_t Refuses(int32_t, const char*, char*, OBJ_Object*, int32_t) { return 5; }
// Answers with a backslash and capitals, while the file on disk is road.tif. The caller has to
// settle both before the path names a real file.
int32_t Answers(int32_t location, const char* symbolic, char* result, OBJ_Object*, int32_t) {
    snprintf(result, 516, "%s\\ROAD.TIF", (g_mapFolder + "/" + symbolic).c_str());
    // Succeeds only for an id in the registered range, so a resolved page also shows that the
    // location id reached the resolver.
    return location >= 10 ? 0 : 1;
}
const os::module::OrdinalEntry kEntries[] = {{3, reinterpret_cast<void*>(Refuses)},
                                             {7, reinterpret_cast<void*>(Answers)},
                                             {0, nullptr}};
std::vector<std::string> g_inUse;

class DocLocationTest : public DocOpenTest {
protected:
    void SetUp() override {
        DocOpenTest::SetUp();
        // Operations 0 and 1 of ACL_Func bracket each test. Ids must start again from 10, as the
        // first test counts on.
        ACL_Func(0, 0, 0, 0);
        os::module::SetSystemEntry("resolve.dll", os::module::kOrdinalTable, const_cast<os::module::OrdinalEntry*>(kEntries));
        os::module::SetSystemModule("resolve.dll", true);
        g_inUse.clear();
        vx::later::EngineApi api{};
        api.notifyLoadObjectFailed = NoteFailed;
        api.notifyLoadStorageFailed = NoteRefused;
        // Code and text are joined with nothing between them: 7 and "(ERROR:5)" become
        // "7(ERROR:5)".
        api.notifyAPIInUse = [](int32_t code, const char* text) { g_inUse.push_back(std::to_string(code) + text); };
        api.queryResolveName = [](int32_t, OBJ_Object*, const char* symbolic, char* result) {
            snprintf(result, 516, "%s\\road.tif", (g_mapFolder + "/" + symbolic).c_str());
            return 0;
        };
        vx::later::Set(api);
    }
    void TearDown() override {
        // Locations are closed while resolve.dll is still present, and the base fixture goes last.
        ACL_Func(0, 1, 0, 0);
        os::module::SetSystemModule("resolve.dll", false);
        DocOpenTest::TearDown();
    }
    // A page whose storage names the symbolic folder, on file under the location.
    OBJ_Object* SymbolicPage(int32_t location) {
        OBJ_Object* page = DOC_CreateNewPage();
        held_.push_back(page);
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "MAPS");
        snprintf(spec.name, sizeof spec.name, "x");
        // The offset 12 and length 34 are marks that must survive when the symbolic storage is
        // replaced by one on a real file.
        ISL_SetProperty(page, DOC_PROP_SOURCE, VXLPARAM(FLR_CreateFileStorage(&spec, 12, 34)));
        // Until it is resolved, the page's load state holds the location id; success changes it to
        // DOC_ON_FILE.
        ISL_SetProperty(page, DOC_PROP_LOAD_STATE, location);
        return page;
    }
};

TEST_F(DocLocationTest, RegisteredIdsFromTenToNinetyNine) {
    EXPECT_EQ(ACL_Func(VXLPARAM("/lib/a.so"), 2, 1, 0), 10);
    EXPECT_EQ(ACL_Func(VXLPARAM("/lib/b.so"), 2, 1, 0), 11);
    EXPECT_EQ(ACL_Func(10, 4, 0, 0), 1);
    EXPECT_EQ(ACL_Func(5, 4, 0, 0), 0);
    ACL_Func(10, 3, 0, 0);
    EXPECT_EQ(ACL_Func(10, 4, 0, 0), 0);
    EXPECT_EQ(ACL_Func(VXLPARAM("/lib/c.so"), 2, 1, 0), 10) << "the lowest free id";
    // With 10 and 11 taken, the loop fills 12 to 99. Registering the same path again gives a new
    // id each time.
    for (int i = 12; i <= 99; i++) ASSERT_EQ(ACL_Func(VXLPARAM("/lib/d.so"), 2, 1, 0), i);
    // 0 can mean failure because no valid id is below 10.
    EXPECT_EQ(ACL_Func(VXLPARAM("/lib/e.so"), 2, 1, 0), 0) << "all ninety in use";
}

TEST_F(DocLocationTest, ResolverFoundByOrdinalTurnsTheSymbolicFolderIntoAFile) {
    g_mapFolder = dir_;
    std::filesystem::create_directories(dir_ + "/MAPS");
    WriteBytes(dir_ + "/MAPS/road.tif", "x");
    // The low 16 bits of 0x10007 are 7, the ordinal of Answers.
    int32_t id = int32_t(ACL_Func(VXLPARAM("/opt/resolvers/resolve.dll"), 2, 0x10007, 0));
    ASSERT_GE(id, 10);
    OBJ_Object* page = SymbolicPage(id);
    OBJ_Object* attrs = ISL_CreateUserAttributeList();
    ASSERT_EQ(ACL_Func(VXLPARAM(page), 5, VXLPARAM(attrs), 0), 0);
    EXPECT_EQ(get(page, 144), DOC_ON_FILE);
    OBJ_Object* s = getp<OBJ_Object>(page, 135);
    // Attributes 135 and 136 must both move to the new storage.
    EXPECT_EQ(getp<OBJ_Object>(page, 136), s);
    char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE] = {};
    FLR_GetFullFilename(s, full);
    EXPECT_EQ(std::string(full), dir_ + "/MAPS/road.tif") << "the name's case follows the file";
    EXPECT_EQ(FLR_GetOffset(s), 12);
    EXPECT_EQ(FLR_GetLength(s), 34);
    int32_t size = 0;
    // The symbolic folder is gone from the storage by now, so its name is kept as a user
    // attribute.
    EXPECT_STREQ(static_cast<const char*>(ISL_GetUserAttribute(attrs, "**Symbolic Name**", &size)), "MAPS");
    OBJ_DestroyObjectTrace(attrs, VX_HERE);
    EXPECT_TRUE(g_inUse.empty());

    // Ordinal 3 refuses: the page keeps its symbolic storage and the clients hear why.
    int32_t refusing = int32_t(ACL_Func(VXLPARAM("/opt/resolvers/resolve.dll"), 2, 3, 0));
    OBJ_Object* other = SymbolicPage(refusing);
    // The resolver's own code, 5, comes back unchanged, unlike the -1 given below when no resolver
    // can be reached.
    EXPECT_EQ(ACL_ResolveLocation(other, nullptr, 0), 5);
    EXPECT_EQ(get(other, 144), refusing);
    EXPECT_EQ(g_inUse, std::vector<std::string>{"7(ERROR:5)"});
    // No such ordinal, no such library, no such location.
    EXPECT_EQ(ACL_ResolveLocation(SymbolicPage(int32_t(ACL_Func(VXLPARAM("/opt/resolvers/resolve.dll"), 2, 9, 0))), nullptr, 0), -1);
    EXPECT_EQ(ACL_ResolveLocation(SymbolicPage(int32_t(ACL_Func(VXLPARAM("/nowhere/none.so"), 2, 7, 0))), nullptr, 0), -1);
    // Id 98 was never registered in this test.
    EXPECT_EQ(ACL_ResolveLocation(SymbolicPage(98), nullptr, 0), -1);
}

TEST_F(DocLocationTest, ClientResolvesALocationWithoutLibrary) {
    g_mapFolder = dir_;
    int32_t id = int32_t(ACL_Func(VXLPARAM(""), 2, 0, 0));
    OBJ_Object* page = SymbolicPage(id);
    // The answer comes from the queryResolveName callback set in SetUp, and leads to the same file
    // as the library's ordinal 7.
    ASSERT_EQ(ACL_ResolveLocation(page, nullptr, 0), 0);
    char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE] = {};
    FLR_GetFullFilename(getp<OBJ_Object>(page, 135), full);
    EXPECT_EQ(std::string(full), dir_ + "/MAPS/road.tif");
}

} // namespace
