// The record selection is output others read: the records of a fixed drawing, by type and
// size, are frozen in golden listings (VX_UPDATE_GOLDEN=1 rewrites them after a change
// that is meant).
#include "metafile_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace mftest;

namespace {

std::string Listing(const std::vector<RecordView>& recs) {
    std::ostringstream out;
    for (const RecordView& r : recs) out << r.type << " " << r.size << "\n";
    return out.str();
}

void Check(const std::string& name, const std::string& got) {
    std::string path = std::string(VX_TEST_SOURCE_DIR) + "/data/" + name;
    if (std::getenv("VX_UPDATE_GOLDEN")) {
        std::ofstream(path) << got;
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "golden listing missing: " << path;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << name;
}

TEST(MetafileGolden, EnhancedRecordsOfTheScene) {
    Rect frame = PixelFrame(200, 160);
    HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0golden\0");
    DrawScene(mdc, true);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    std::vector<uint8_t> b = EmfBytes(mf);
    DeleteEnhMetaFile(mf);
    Check("metafile_scene_emf.txt", Listing(EmfRecords(b)));
}

TEST(MetafileGolden, WindowsRecordsOfTheScene) {
    HDC mdc = CreateMetaFileA(nullptr);
    DrawScene(mdc, true);
    HMETAFILE mf = CloseMetaFile(mdc);
    std::vector<uint8_t> b = WmfBytes(mf);
    DeleteMetaFile(mf);
    Check("metafile_scene_wmf.txt", Listing(WmfRecords(b)));
}

} // namespace
