// The banner's slots, and the names of the settings files and folders.
#include "apitest.h"

#include "os/resource.h"
#include "vx/impl.h"

namespace {

using BannerFiles = ApiTest;

// Sets banner texts and settings paths through the API and reads them back, with the refusals at
// their limits. The setter counts locations and the getter counts slots, and the two numberings
// differ: location 2 is read from slot 3, location 5 from slot 2 and location 1 from slot 0. The
// text belongs to one slot, while font, size, units and colour are shared by all of them. The path
// setters check that the file or folder exists before they accept it.
TEST_F(BannerFiles, LocationsToSlots) {
    ASSERT_EQ(IMPL_SetBannerOptions(2, 12.0, VN_UNITS_POINTS, "Arial", "bottom left", 0), 0);
    ASSERT_EQ(IMPL_SetBannerOptions(5, 12.0, VN_UNITS_POINTS, "Arial", "top right", 0), 0);
    double size = 0;
    int16_t units = 0;
    char font[81] = "x", text[256] = "x";
    int32_t colour = 9;
    ASSERT_EQ(IMPL_GetBannerOptions(20, &size, &units, font, text, &colour), 0);
    EXPECT_STREQ(text, "bottom left");
    EXPECT_STREQ(font, "Arial");
    EXPECT_EQ(units, VN_UNITS_POINTS);
    EXPECT_DOUBLE_EQ(size, 12.0);
    EXPECT_EQ(colour, 0);
    ASSERT_EQ(IMPL_GetBannerOptions(3, &size, &units, font, text, &colour), 0);
    EXPECT_STREQ(text, "bottom left");
    ASSERT_EQ(IMPL_GetBannerOptions(2, &size, &units, font, text, &colour), 0);
    EXPECT_STREQ(text, "top right");
    ASSERT_EQ(IMPL_GetBannerOptions(4, &size, &units, font, text, &colour), 0);
    EXPECT_STREQ(text, "") << "a slot without a text";

    // A bad slot: the shared outputs are written, the text is not.
    strcpy(text, "kept");
    font[0] = 0;
    EXPECT_EQ(IMPL_GetBannerOptions(6, &size, &units, font, text, &colour), VN_ERR_INVALID_PARAMETERS);
    EXPECT_STREQ(font, "Arial");
    EXPECT_STREQ(text, "kept");
}

TEST_F(BannerFiles, BannerRefusals) {
    const std::string font81(81, 'f'), text255(255, 't'), text256(256, 't');
    EXPECT_EQ(IMPL_SetBannerOptions(9, 12.0, VN_UNITS_POINTS, "Arial", "x", 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetBannerOptions(0, 12.0, VN_UNITS_POINTS, "Arial", "x", 0), VN_ERR_INVALID_PARAMETERS);
    // Each call from here on spoils one argument of an otherwise valid set: the units, then the
    // font, then the text. This way the code returned can be traced to that argument.
    EXPECT_EQ(IMPL_SetBannerOptions(1, 12.0, 99, "Arial", "x", 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetBannerOptions(1, 12.0, VN_UNITS_POINTS, font81.c_str(), "x", 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetBannerOptions(1, 12.0, VN_UNITS_POINTS, nullptr, "x", 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetBannerOptions(1, 12.0, VN_UNITS_POINTS, "Arial", text256.c_str(), 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetBannerOptions(1, 12.0, VN_UNITS_POINTS, "Arial", nullptr, 0), VN_ERR_INVALID_PARAMETERS);
    // The part in angle brackets is checked as a language group and has its own error code, apart
    // from the general one for bad parameters.
    EXPECT_EQ(IMPL_SetBannerOptions(1, 12.0, VN_UNITS_POINTS, "Arial<NoSuchGroup>", "x", 0),
              VN_ERR_INVALID_LANGUAGE_GROUP_NAME);
    // 255 characters is the longest text accepted, which with the terminator fills the 256-byte
    // buffer used for reading.
    ASSERT_EQ(IMPL_SetBannerOptions(1, 12.0, VN_UNITS_POINTS, "Arial", text255.c_str(), 0), 0);
    char text[256] = {};
    // Outputs that the caller does not want may be null, so the text can be read alone.
    ASSERT_EQ(IMPL_GetBannerOptions(0, nullptr, nullptr, nullptr, text, nullptr), 0);
    EXPECT_EQ(std::string(text), text255);
}

TEST_F(BannerFiles, NamesOfFilesAndFolders) {
    // Kept shorter than the path used below, to force a cut: seven characters and the terminator
    // leave "/x/engi".
    char b[8];
    EXPECT_EQ(IMPL_GetCFGFilename(b, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetCFGFilename(nullptr, 8), VN_ERR_INVALID_PARAMETERS);
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    // The pointer leads to the settings that the getter reads, so a change made here shows in the
    // next call without being stored again.
    sys->interfaceProfileFile[0] = 0;
    EXPECT_EQ(IMPL_GetCFGFilename(b, sizeof b), VN_ERR_FAILURE) << "no name";
    snprintf(sys->interfaceProfileFile, sizeof sys->interfaceProfileFile, "/x/engine.cfg");
    // The warning still delivers a terminated beginning of the name, so a caller must check the
    // code before using the buffer as a path.
    EXPECT_EQ(IMPL_GetCFGFilename(b, sizeof b), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(b, "/x/engi");
    char whole[64];
    EXPECT_EQ(IMPL_GetCFGFilename(whole, sizeof whole), 0);
    EXPECT_STREQ(whole, "/x/engine.cfg");

    const std::string file = dir_ + "/template.txt";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // The path exists but is a file, so existence alone is not enough for a document folder.
    EXPECT_EQ(IMPL_SetDocumentDir(file.c_str()), VN_ERR_INVALID_DIRECTORY);
    EXPECT_EQ(IMPL_SetDocumentDir(""), VN_ERR_INVALID_DIRECTORY);
    ASSERT_EQ(IMPL_SetDocumentDir(dir_.c_str()), 0);
    char name[600];
    ASSERT_EQ(IMPL_GetDocumentDir(name, sizeof name), 0);
    EXPECT_EQ(std::string(name), dir_);

    EXPECT_EQ(IMPL_SetAsciiTemplateFilename((dir_ + "/none.txt").c_str()), VN_ERR_FILE_NO_EXIST);
    ASSERT_EQ(IMPL_SetAsciiTemplateFilename(file.c_str()), 0);
    ASSERT_EQ(IMPL_GetAsciiTemplateFilename(name, sizeof name), 0);
    EXPECT_EQ(std::string(name), file);

    EXPECT_EQ(IMPL_SetCFGFilename((dir_ + "/none.cfg").c_str()), VN_ERR_FILE_NO_EXIST);
    EXPECT_EQ(IMPL_LoadResourceLibrary((dir_ + "/none.res").c_str()), VN_ERR_FILE_NO_EXIST);
    EXPECT_EQ(IMPL_LoadResourceLibrary(file.c_str()), VN_ERR_FAILURE) << "an empty file is no resource bundle";
    // A bundle with a single entry of four bytes is enough to be accepted, unlike the empty file
    // before it.
    const std::vector<uint8_t> bundle = os::resource::BuildBundle({{{os::resource::RT_BITMAP, 7}, {1, 2, 3, 4}}});
    const std::string res = dir_ + "/icons.res";
    FILE* r = fopen(res.c_str(), "wb");
    ASSERT_NE(r, nullptr);
    fwrite(bundle.data(), 1, bundle.size(), r);
    fclose(r);
    EXPECT_EQ(IMPL_LoadResourceLibrary(res.c_str()), 0);
    EXPECT_EQ(IMPL_LoadResourceLibrary(res.c_str()), 0) << "the one before is freed";
    // The null buffer is refused although the size is not zero, as with the configuration name
    // above.
    EXPECT_EQ(IMPL_GetINIFilename(nullptr, 5), VN_ERR_INVALID_PARAMETERS);
}

} // namespace
