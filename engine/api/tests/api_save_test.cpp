// Saving loaded documents to files and memory, checked with libtiff's tools: copies leave the
// open document as it was, a save killed midway leaves the old file or the new one, and a
// memory save gives the bytes of a file save.
#include "apitest.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "os/folders.h"
#include "raster/tests/raster_testutil.h"
#include "vx/api.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/impl.h"

namespace {

// Helpers that make TIFF sources and read a document's state. They return std::string copies, so a
// value taken before a save can still be compared after it.
class ApiSave : public ApiFileTest {
protected:
    // A missing or unreadable file gives an empty string, the same as an empty file.
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // A G4 TIFF of w x h pixels at 200 dpi with a pattern of the seed.
    std::string Tiff(const std::string& name, int w, int h, int seed) const {
        std::string data = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        // PBM rows are padded to whole bytes, so a width of 500 takes 63 bytes. With seed 1, row 0
        // starts with 0xF3 (1 % 11 = 1), then 0 (4 % 11 = 4); another seed shifts the pattern.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < (w + 7) / 8; ++x) data.push_back(char((x * 3 + y + seed) % 11 < 2 ? 0xF3 : 0));
        const std::string pbm = Path(name + ".pbm"), out = Path(name + ".tif");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // convert reads it.
        std::ofstream(pbm, std::ios::binary) << data;
        EXPECT_EQ(rastertest::Run({"convert", pbm, "-units", "PixelsPerInch", "-density", "200", "-compress", "Group4",
                                   out}),
                  0);
        return out;
    }
    static std::string Text(OBJ_Object* o, int32_t id) {
        const char* t = reinterpret_cast<const char*>(ISL_GetProperty(o, id));
        return t ? t : "";
    }
    // Empty both without a target storage and when the storage gives no file name.
    static std::string StorageName(OBJ_Object* o) {
        auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_TARGET));
        char name[FLR_FULLNAME_SIZE] = {};
        return s && FLR_GetFullFilename(s, name) ? name : "";
    }
};

TEST_F(ApiSave, ACopyIsAValidEqualTiffAndTheOpenDocumentKeepsItsNameFormatAndTitle) {
    const std::string source = Tiff("source", 640, 480, 1);
    uint32_t doc = 0;
    ASSERT_EQ(IMPL_LoadDocument(0, source.c_str(), &doc), 0);
    OBJ_Object* root = OBJ_GetObjectFromIDTrace(doc, VX_HERE);
    ASSERT_NE(root, nullptr);
    const std::string name = Text(root, 100), title = Text(root, 134), target = StorageName(root);
    const VXLPARAM format = ISL_GetProperty(root, DOC_PROP_SAVE_FORMAT);

    const std::string copy = Path("copy.tif");
    // The copy gets a title of its own, so the title check below would notice one that leaked into
    // the open document.
    ASSERT_EQ(IMPL_SaveObject(0, doc, 2, 0, copy.c_str(), "A copy"), 0);
    EXPECT_EQ(Text(root, 100), name);
    EXPECT_EQ(Text(root, 134), title);
    EXPECT_EQ(ISL_GetProperty(root, DOC_PROP_SAVE_FORMAT), format);
    EXPECT_EQ(StorageName(root), target);

    const std::string info = Path("info.txt"), warnings = Path("warnings.txt");
    // Warnings from libtiff go to stderr, so the shell sends that stream to a file of its own,
    // which must stay empty.
    ASSERT_EQ(rastertest::Run({"sh", "-c", "tiffinfo -D '" + copy + "' > '" + info + "' 2> '" + warnings + "'"}), 0);
    EXPECT_EQ(Bytes(warnings), "") << "tiffinfo -D reads the copy without a warning";
    EXPECT_EQ(rastertest::Run({"tiffcmp", source, copy}), 0) << "tiffcmp finds the copy equal to the source";

    // The flags: 4 is refused before the object is looked up; the high half is ignored.
    EXPECT_EQ(IMPL_SaveObject(0, 999999, 4, 0, copy.c_str(), nullptr), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SaveObject(0, 999999, 0x10000, 0, copy.c_str(), nullptr), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_SaveObject(0, doc, 0x10002, 0, Path("again.tif").c_str(), nullptr), 0);
    EXPECT_EQ(rastertest::Run({"tiffcmp", source, Path("again.tif")}), 0);
    EXPECT_EQ(IMPL_SaveObject(0, 0, 0, 0, copy.c_str(), nullptr), VN_ERR_INVALID_DOCWIN) << "no window to take";
    EXPECT_EQ(IMPL_SaveObject(4242, doc, 0, 0, copy.c_str(), nullptr), VN_ERR_INVALID_DOCWIN);

    // The size of the file behind the document.
    int32_t size = 0;
    ASSERT_EQ(IMPL_GetObjectFileSize(&size, doc), 0);
    EXPECT_EQ(size, int32_t(std::filesystem::file_size(source)));
    // An unknown id gives VN_ERR_INVALID_PARAMETERS here, where IMPL_SaveObject gives
    // VN_ERR_INVALID_OBJECT.
    EXPECT_EQ(IMPL_GetObjectFileSize(&size, 999999), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_UnloadDocument(doc), 0);
}

TEST_F(ApiSave, AKilledSaveLeavesTheOldFileOrTheNewOneNeverAMixture) {
    const std::string source = Tiff("big", 2400, 3000, 2);
    const std::string target = Path("target.tif"), reference = Path("reference.tif");
    uint32_t doc = 0;
    ASSERT_EQ(IMPL_LoadDocument(0, source.c_str(), &doc), 0);
    ASSERT_EQ(IMPL_SaveObject(0, doc, 2, 0, reference.c_str(), nullptr), 0);
    // The bytes a finished save in a child has to give; the test relies on repeated saves of the
    // same document being identical.
    const std::string fresh = Bytes(reference);
    ASSERT_FALSE(fresh.empty());
    const std::string old = Bytes(Tiff("old", 300, 200, 3));
    ASSERT_NE(old, fresh);
    int killedMidway = 0;
    for (int delay : {0, 1, 2, 4, 7, 11, 16, 23, 35, 50}) {
        SCOPED_TRACE(delay);
        // Each round starts from the old file again, since the one before may have left the new
        // one.
        std::ofstream(target, std::ios::binary | std::ios::trunc) << old;
        // The child inherits the loaded document, so it can save at once, and what it does in
        // memory does not reach the parent's copy.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Loops until killed, so the child never returns into the test framework and a longer
            // delay can hit a later save.
            for (;;) IMPL_SaveObject(0, doc, 2, 0, target.c_str(), nullptr);
        }
        usleep(useconds_t(delay * 1000));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child's end makes sure it no longer writes to target when the file is
        // read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string now = Bytes(target);
        EXPECT_TRUE(now == old || now == fresh) << "target of " << now.size() << " bytes";
        // Counts the rounds that still have the old file. Without one, each kill would have come
        // after a finished save.
        killedMidway += now == old;
    }
    EXPECT_GT(killedMidway, 0) << "some kill came before the first rename";
    EXPECT_EQ(IMPL_UnloadDocument(doc), 0);
}

TEST_F(ApiSave, AMemorySaveGivesTheBytesOfAFileSaveAndPutsTheTargetBack) {
    const std::string source = Tiff("mem", 500, 300, 4);
    uint32_t doc = 0;
    ASSERT_EQ(IMPL_LoadDocument(0, source.c_str(), &doc), 0);
    OBJ_Object* layer = OBJ_GetObjectFromIDTrace(doc, VX_HERE);
    while (layer && OBJ_GetTypeTrace(layer, VX_HERE) != OBJ_TYPE_LAYER) layer = OBJ_GetFirstChildTrace(layer, VX_HERE);
    ASSERT_NE(layer, nullptr);
    const uint32_t layerID = OBJ_GetObjectIDTrace(layer, VX_HERE);
    const std::string file = Path("layer.tif");
    ASSERT_EQ(IMPL_SaveObject(0, layerID, 2, 75, file.c_str(), nullptr), 0);

    // The core writes a layer into memory when the layer grants the create permission.
    ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, ISL_GetProperty(layer, DOC_PROP_PERMISSIONS) | DOC_PERM_CREATE);
    OBJ_Object* memory = FLR_CreateMemoryStorage();
    ASSERT_NE(memory, nullptr);
    auto* target = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_TARGET));
    const int32_t targetRefs = target ? OBJ_GetReferenceTrace(target, VX_HERE) : 0;
    // The test holds one reference and this adds a second; the save releases its own, which is why
    // 1 is expected below. Without this line the save would release the test's only one.
    OBJ_AddReferenceTrace(memory, VX_HERE);   // the save's, given back by it
    ASSERT_EQ(IMPL_SaveDocObjectToMemory(layerID, 75, memory), 0);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_TARGET), VXLPARAM(target)) << "the target storage is put back";
    // An equal count shows that swapping the target out and back neither leaked nor dropped a
    // reference.
    if (target) EXPECT_EQ(OBJ_GetReferenceTrace(target, VX_HERE), targetRefs);
    EXPECT_EQ(OBJ_GetReferenceTrace(memory, VX_HERE), 1);
    OBJ_Object* handle = nullptr;
    ASSERT_EQ(FLR_Open(memory, FLR_READ, &handle), 0);
    FLR_StatusRecord status{};
    ASSERT_EQ(FLR_Stat(handle, &status), 0);
    std::string bytes(size_t(status.size), '\0');
    EXPECT_EQ(FLR_HugeRead(handle, bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
    FLR_Close(handle);
    std::ofstream(Path("memory.tif"), std::ios::binary) << bytes;
    EXPECT_EQ(rastertest::Run({"cmp", file, Path("memory.tif")}), 0) << "cmp finds the memory save equal";

    EXPECT_EQ(IMPL_SaveDocObjectToMemory(999999, 75, memory), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_SaveDocObjectToMemory(layerID, 9999, memory), VN_ERR_INVALID_FORMAT);
    OBJ_DestroyObjectTrace(memory, VX_HERE);
    EXPECT_EQ(IMPL_UnloadDocument(doc), 0);
}

TEST_F(ApiSave, MailFormatsAreTheMultiPageOnes) {
    EXPECT_EQ(IMPL_SetMailDocumentFormat(3), VN_ERR_INVALID_FORMAT);
    int32_t format = 0;
    for (int32_t f : {603, 601, 614}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(IMPL_SetMailDocumentFormat(f), 0);
        ASSERT_EQ(IMPL_GetMailDocumentFormat(&format), 0);
        EXPECT_EQ(format, f);
    }
    EXPECT_EQ(IMPL_CopyPageToClipboard(0, 0), VN_ERR_INVALID_DOCWIN);
    char tag[8];
    // The window is 0 in both calls, so the first error shows that the size is checked before the
    // window.
    EXPECT_EQ(IMPL_GetASCII85TagBlob(tag, 0, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetASCII85TagBlob(tag, sizeof tag, 0), VN_ERR_INVALID_DOCWIN);
}

} // namespace
