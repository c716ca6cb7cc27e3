// Raster attachments: a file named by the design placed as a paste, clipped in a masked group.
#include "dgn8a_test_util.h"

#include "os/folders.h"
#include "vx/hel.h"
#include "vx/msg.h"

#include <cmath>
#include <fstream>
#include <memory>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

// Pastes are read by the mark library, bound from the engine folder, through the header readers.
class Dgn8AttachedRaster : public ::testing::Test {
protected:
    void SetUp() override {
        os::folders::SetEngine(VX_ENGINE_DIR);
        HEL_OpenHeaderLib();   // the header readers, as the host registers them at start
    }
};

TEST_F(Dgn8AttachedRaster, PlacedClippedAndMissing) {
    if (!dgn8test::HavePeers()) GTEST_SKIP() << "gsf and python3-olefile are needed";
    dgn8test::Folder dir;
    // A 16 x 12 bilevel picture as a G4 TIFF.
    {
        std::ofstream pbm(dir / "pic.pbm", std::ios::binary);
        pbm << "P4\n16 12\n";
        for (int y = 0; y < 12; ++y) pbm << char(y & 1 ? 0xF0 : 0x0F) << char(0xAA);
    }
    int rc = -1;
    const std::string log = Shell("convert '" + std::string(dir / "pic.pbm") + "' '" + std::string(dir / "in.tif") +
                                  "' && tiffcp -c g4 '" + std::string(dir / "in.tif") + "' '" +
                                  std::string(dir / "pic.tif") + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << log;
    std::ofstream(dir / "bad.tif") << "not a raster";
    ASSERT_FALSE(MakeDesign(dir, "main.dgn", "rasters '" + std::string(dir / "") + "'").empty());
    // The load's problems go to the engine's log, read back below.
    const std::string logFile = dir / "engine.log";
    const int32_t mode = MSG_GetCurMode();
    MSG_InitStringSubsystem();
    ASSERT_EQ(MSG_AddStringFamily(0, VX_ENGINE_DIR, "lang*.lng"), 0);
    ASSERT_EQ(MSG_LoadLanguage("English (US)", MSG_LANG_ENGLISHNAME), 1);
    ASSERT_EQ(MSG_Login(logFile.c_str(), MSG_MODE_LOG | MSG_MODE_FILELINE), 0);
    auto res = std::make_unique<Resource>(dir / "main.dgn");
    PageLayer l;
    ASSERT_TRUE(MapAtScaleOne(l));
    OBJ_Object* data = res->Load(0, l.layer());
    ASSERT_TRUE(data);
    const auto made = Members(EEL_GetEdtDesc(data)->root);
    // The line, the clipped group, the unclipped paste, the unturned paste, the paste whose
    // two-point clip is ignored, the last line: the attachment without a placement and the
    // missing and unreadable files make nothing.
    ASSERT_EQ(made.size(), 6u);
    EXPECT_EQ(made[0]->type, uint32_t(EEL_TYPE_LINE));
    ASSERT_EQ(made[1]->type, uint32_t(EEL_TYPE_GROUP));
    EXPECT_EQ(made[2]->type, uint32_t(EEL_TYPE_PASTE));
    EXPECT_EQ(made[3]->type, uint32_t(EEL_TYPE_PASTE));
    ASSERT_EQ(made[4]->type, uint32_t(EEL_TYPE_PASTE));
    EXPECT_EQ(made[5]->type, uint32_t(EEL_TYPE_LINE));
    // The two-point clip: the paste placed unturned at (30, 40) lifted by its height.
    const EEL_PASTE& two = made[4]->u.paste;
    EXPECT_NE(two.raster, nullptr);
    EXPECT_EQ(two.rect.x1, 30 * 4096);
    EXPECT_EQ(two.rect.x2, 50 * 4096);
    EXPECT_EQ(two.rect.y1, -55 * 4096);
    EXPECT_EQ(two.rect.y2, -40 * 4096);
    const auto inside = Members(made[1]);
    ASSERT_EQ(inside.size(), 2u);
    ASSERT_EQ(inside[0]->type, uint32_t(EEL_TYPE_POLYGON));
    EXPECT_EQ(inside[1]->type, uint32_t(EEL_TYPE_PASTE));
    ASSERT_NE(inside[1]->u.paste.raster, nullptr);
    // The mask's vertices: a = u / 16 * w, b = v / 12 * h, turned by -r about the origin, flipped.
    const double x0 = 10, y0 = 20, w = 40, h = 30, r = 0.5;
    const double uv[5][2] = {{0, 0}, {16, 0}, {16, 12}, {8, 6}, {0, 12}};
    const EEL_POLYGON& poly = inside[0]->u.polygon;
    ASSERT_EQ(poly.pointCount, 5u);
    for (int i = 0; i < 5; ++i) {
        const double a = uv[i][0] / 16 * w, b = uv[i][1] / 12 * h, c = std::cos(-r), s = std::sin(-r);
        const double x = b * s + a * c + x0, y = y0 - (b * c - a * s);
        EXPECT_EQ(poly.points[i].x, int32_t(std::trunc(x * 4096))) << i;
        EXPECT_EQ(poly.points[i].y, int32_t(std::trunc(y * -4096))) << i;
    }
    // Flipped: the rectangle's y values stored the other way round; turned by r in tenths.
    const EEL_PASTE& p = inside[1]->u.paste;
    EXPECT_EQ(p.rect.x1, int32_t(x0 * 4096));
    EXPECT_EQ(p.rect.x2, int32_t(x0 * 4096 + w * 4096));
    EXPECT_EQ(p.rect.y1, int32_t(y0 * -4096 + h * 4096));
    EXPECT_EQ(p.rect.y2, int32_t(y0 * -4096));
    EXPECT_EQ(p.rotation, int32_t(std::trunc(r * 0.3183098862030207532 * 1800)));
    // Without the rotation flag: no angle, the corner the origin lifted by h.
    const EEL_PASTE& q = made[3]->u.paste;
    EXPECT_EQ(q.rotation, 0);
    EXPECT_EQ(q.rect.x1, 50 * 4096);
    EXPECT_EQ(q.rect.y1, -10 * 4096 - 15 * 4096);
    EXPECT_EQ(q.rect.y2, -10 * 4096);
    EEL_OBJECT* reference = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_SetGroupFlags(reference, 78);
    EXPECT_EQ(made[1]->u.group.groupFlags, reference->u.group.groupFlags);
    EEL_DestroyObject(reference);
    // Written when the reader closes: the missing file under 957 with its name, the unreadable
    // one under 941 with an empty text, once each; nothing for the attachment without a
    // placement or for the readable picture.
    res.reset();
    MSG_Logout();
    MSG_Login(nullptr, mode & ~(MSG_MODE_LOG | MSG_MODE_FILELINE));
    MSG_InitStringSubsystem();   // no language again, as the other cases expect
    std::string written;
    {
        std::ifstream in(logFile, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(written.find("Load of file main.dgn"), std::string::npos) << written;
    // Each line shows its repeat count and its text.
    EXPECT_NE(written.find("An external reference file was not found (1 times): missing.tif\r\n"), std::string::npos) << written;
    const std::string refused = "An element could not be stored (1 times): ";
    const size_t at = written.find(refused);
    ASSERT_NE(at, std::string::npos) << written;
    EXPECT_TRUE(at + refused.size() == written.size() || written[at + refused.size()] == '\r') << written;
    EXPECT_EQ(written.find("pic.tif"), std::string::npos) << written;
    EXPECT_EQ(written.find("bad.tif"), std::string::npos) << written;
}

}  // namespace
