// Opening from memory and the memory check: the bytes of a three-page fax open as a
// document named "Memory data" whose pages read their rasters from the copy in memory;
// bytes that are no format give nothing; without an allocation limit nothing is refused.
#include "doc_open_fixture.h"
#include "vx/rmm.h"

namespace {

using namespace docopen;

TEST_F(DocOpenTest, BytesInMemoryOpenAsADocumentReadFromTheCopy) {
    std::string tif = MultiPageTiff("mem");
    std::vector<Directory> dirs = TiffInfo(tif);
    std::string bytes = ReadBytes(tif);
    std::filesystem::remove(tif);
    OBJ_Object* doc = DOC_LoadDocumentObjFromMemory(bytes.data(), int32_t(bytes.size()));
    ASSERT_NE(doc, nullptr);
    held_.push_back(doc);
    EXPECT_EQ(std::string(getp<char>(doc, 100)), "Memory data");
    EXPECT_EQ(get(doc, 132), kMultiImage);
    std::vector<OBJ_Object*> pages = inMemory(doc);
    ASSERT_EQ(pages.size(), 3u);
    ASSERT_EQ(DOC_LoadAllData(pages[2]), 0);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(store(inMemory(pages[2])[0])), VX_HERE));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RSL_GetWidth(r), dirs[2].width);
    EXPECT_EQ(RSL_GetLength(r), dirs[2].length);

    std::string junk(300, '\x01');
    EXPECT_EQ(DOC_LoadDocumentObjFromMemory(junk.data(), int32_t(junk.size())), nullptr);
    EXPECT_EQ(DOC_LoadDocumentObjFromMemory(nullptr, 10), nullptr);
}

TEST_F(DocOpenTest, MemoryCheckAsksOnlyUnderALimit) {
    ASSERT_FALSE(RMM_IsAllocLimit());
    FLR_StatusRecord st{};
    st.size = uint64_t(1) << 40;
    EXPECT_EQ(DOC_OpenMemCheck(nullptr, nullptr, 0x1080000, &st), 0);
}

} // namespace
