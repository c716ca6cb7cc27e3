// ACIS bodies: REGION, 3DSOLID and BODY entities that ezdxf writes, converted while the
// solid-model library is absent; and the temporary SAT and SAB files their data goes through.
#include "acd_test_env.h"
#include "driver/acd_acis.h"
#include "driver/acd_driver.h"

#include <sys/stat.h>

#include <set>

namespace {

std::set<std::string> TempFiles() {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(FLR_GetTempPath(), ec)) out.insert(e.path().string());
    return out;
}

class Acis : public acdtest::Engine {};

TEST_F(Acis, UnboundLibraryDrawsNoBodyLogsNothingAndLeavesNoFile) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string path = acdtest::SharedDir() + "/acis.dxf";
    acdtest::Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py acis " + path);
    const std::set<std::string> before = TempFiles();
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, path), 0) << Log();
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_TRUE(d && d->root);
    int lines = 0, others = 0;
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
        (EGF_GetObjectClass(e) == EEL_CLASS_LINE ? lines : others)++;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(Log().find("encountered the following warnings"), std::string::npos) << Log();
    EXPECT_EQ(TempFiles(), before);
}

TEST_F(Acis, TemporaryFilesAreNewOwnerOnlyAndHoldTheBytes) {
    const char text[] = "400 0 1 0\nEnd-of-ACIS-data\n";
    for (uint16_t format : {uint16_t(1), uint16_t(3)}) {
        SCOPED_TRACE(format);
        FLR_FileSpec spec{};
        OBJ_Object* file = acd_WriteSatTempFile(uint32_t(sizeof text - 1), reinterpret_cast<const uint8_t*>(text),
                                                &spec, format);
        ASSERT_NE(file, nullptr);
        FLR_Close(file);
        const std::string full = std::string(spec.folder) + "/" + spec.name;
        EXPECT_NE(full.find(format == 3 ? ".SAB" : ".SAT"), std::string::npos) << full;
        struct stat st{};
        ASSERT_EQ(lstat(full.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(acdtest::ReadAll(full), std::string(text));
        std::filesystem::remove(full);
    }
}

} // namespace
