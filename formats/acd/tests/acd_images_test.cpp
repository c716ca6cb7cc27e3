// Raster images through the DXF entry: IMAGE entities that ezdxf writes with their image
// definitions, a raster that exists, one that is missing and one found under another name
// of its family, and a WIPEOUT; paste rotations, reports and frames.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "entities/acd_bodies.h"
#include "entities/acd_images.h"

#include <cmath>

#include <vector>

namespace {

class Images : public acdtest::Engine {};

std::string Attribute(OBJ_Object* layer, const char* name) {
    int32_t size = 0;
    const char* v = static_cast<const char*>(ISL_GetUserAttribute(layer, name, &size));
    return v && size > 0 ? std::string(v, strnlen(v, size_t(size))) : std::string();
}

TEST_F(Images, PastesTurnWithTheirImagesAndMissingRastersKeepTheirFrames) {
    if (!acdtest::HaveEzdxf() || !acdtest::HavePython("PIL")) GTEST_SKIP() << "no python3-ezdxf or python3-pil";
    const std::string dir = acdtest::SharedDir() + "/images";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/host.dxf";
    acdtest::Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py images " + path);
    ASSERT_EQ(system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('1', (40, 20), 1).save('" +
                      dir + "/pic.png', 'TIFF', compression='group4'); Image.new('1', (10, 10), 1).save('" + dir + "/plan.gp4', 'TIFF', compression='group4')\"")
                         .c_str()),
              0);
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, path), 0) << Log();
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_TRUE(d && d->root);
    std::vector<EEL_OBJECT*> pastes, frames;
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) {
        const uint32_t cls = EGF_GetObjectClass(e);
        if (cls == EEL_CLASS_PASTE) pastes.push_back(e);
        if (cls == EEL_CLASS_GROUP)
            for (EEL_OBJECT* m = e->u.group.first; m; m = m->next) {
                if (EGF_GetObjectClass(m) == EEL_CLASS_PASTE) pastes.push_back(m);
                if (EGF_GetObjectClass(m) == EEL_CLASS_POLYLINE) frames.push_back(m);
            }
        if (cls == EEL_CLASS_POLYLINE) frames.push_back(e);
    }
    // The missing photo: message 957 (a warning of the load), the unresolved list, its frame.
    EXPECT_NE(Log().find("encountered the following warnings"), std::string::npos) << Log();
    EXPECT_EQ(Attribute(layer, "*** Unresolved External File Dependencies ***"), "\"photo.jpg\"");
    const std::string found = Attribute(layer, "*** External File Dependencies ***");
    EXPECT_NE(found.find(dir + "/pic.png\""), std::string::npos) << found;
    EXPECT_NE(found.find(dir + "/plan.gp4\""), std::string::npos) << found;   // plan.cal's family
    // Every image and the wipeout draw their outline.
    ASSERT_EQ(frames.size(), 6u);
    for (EEL_OBJECT* f : frames) EXPECT_GE(f->u.polyline.pointCount, 5u);
}

// The paste's rotation and corners from the pixel vectors of IMAGEs turned +30 and -30 degrees.
TEST(ImagePlacement, TurnedImagesGiveThePasteRotation) {
    struct Case {
        double degrees;
        int32_t rotation;
    };
    for (const Case& c : {Case{30, 3300}, Case{-30, 300}, Case{0, 0}}) {
        SCOPED_TRACE(c.degrees);
        const double a = c.degrees * 3.14159265358979 / 180;
        AcdImageBody b{};
        b.insertion[0] = 10, b.insertion[1] = 20;
        b.uVector[0] = cos(a) * 0.5, b.uVector[1] = sin(a) * 0.5;
        b.vVector[0] = -sin(a) * 0.5, b.vVector[1] = cos(a) * 0.5;
        b.pixelWidth = 80, b.pixelHeight = 40;
        double p0[3], p1[3];
        EXPECT_EQ(acd_ImagePlacement(&b, p0, p1), c.rotation);
        // The unturned rectangle keeps its size: 40 x 20 units.
        EXPECT_NEAR(p1[0] - p0[0], 40, 1e-9);
        EXPECT_NEAR(p1[1] - p0[1], 20, 1e-9);
        const double d = 2 * fabs(sin(a / 2)) * 20;
        EXPECT_NEAR(p0[1], 20 - fabs(sin(a / 2) * d), 1e-9);
        EXPECT_NEAR(p0[0], 10 + (c.degrees > 0 ? 1 : -1) * fabs(cos(a / 2) * d), 1e-9);
    }
}

} // namespace
