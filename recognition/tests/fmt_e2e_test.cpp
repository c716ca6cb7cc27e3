// Format determination in the core finds real TIFF files through the built plug-in, bound
// by its library id from the engine folder.
#include "../../engine/core/document/fmt/tests/fmttest.h"

#include "recogtest.h"
#include "vx/flr.h"

namespace {

class RecogThroughCore : public fmttest::FmtTest {};

TEST_F(RecogThroughCore, DeterminesATiffByNameAndFromMemory) {
    if (!recogtest::HaveTool("tiffcp") || !recogtest::HaveTool("convert")) GTEST_SKIP() << "libtiff-tools";
    AddRecogniser();   // the built plug-in, under the library table's name
    recogtest::WritePage(files_ + "/page.pbm", 400, 300);
    int status = -1;
    recogtest::Shell("convert " + files_ + "/page.pbm -compress none " + files_ + "/base.tif && tiffcp -c g4 -r 1000 " +
                         files_ + "/base.tif " + files_ + "/page.tif 2>&1",
                     &status);
    ASSERT_EQ(status, 0);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", files_.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "page.tif");
    // Little-endian, most significant bit first, Group 4 in one strip.
    EXPECT_EQ(uint32_t(FMT_DetermineFormat(&spec, 3)), 0x304u);

    // From memory the core hands over the first 4,096 bytes: a small page keeps its
    // directory among them.
    recogtest::WritePage(files_ + "/small.pbm", 64, 64);
    recogtest::Shell("convert " + files_ + "/small.pbm -compress none " + files_ + "/s.tif && tiffcp -c g4 -r 1000 " +
                         files_ + "/s.tif " + files_ + "/small.tif 2>&1",
                     &status);
    ASSERT_EQ(status, 0);
    std::string bytes = recogtest::ReadFile(files_ + "/small.tif");
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(storage, FLR_WRITE, &h), 0);
    FLR_Write(h, bytes.data(), int32_t(bytes.size()));
    FLR_Close(h);
    ASSERT_EQ(FLR_Open(storage, FLR_READ, &h), 0);
    EXPECT_EQ(uint32_t(FMT_DetermineFormatFromFileHandle(h, 3)), 0x304u);
    FLR_Close(h);
    FLR_Close(storage);

    recogtest::WriteFile(files_ + "/notes.dat", std::string("nothing\0to see", 14));
    snprintf(spec.name, sizeof spec.name, "%s", "notes.dat");
    EXPECT_EQ(uint32_t(FMT_DetermineFormat(&spec, 3)), 0x10101u);
}

} // namespace
