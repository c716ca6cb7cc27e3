// The font library over a fixed folder of faces, with its own settings' files: what the
// tests of font objects, layout and drawing share.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fonts/fnt_internal.h"
#include "fonts/fnt_text.h"
#include "os/font.h"
#include "testsupport/temp_folders.h"
#include "vx/cfg.h"

namespace fnttest {

// Gives each test a font library that sees three installed faces and keeps its database in a
// temporary folder. SetUp links the faces into that folder, saves a copy of the system settings
// and edits the live record in place; TearDown ends the library and then puts the record back. A
// test fills a spec with Spec and hands it to Font, which destroys the object at the end of its
// scope.
inline const char* const kFaces[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp still leads to TearDown, which then may find sys_
        // null.
        for (const char* f : kFaces)
            if (access(f, R_OK) != 0) GTEST_SKIP() << "missing " << f;
        ASSERT_TRUE(folders_.Make("fntlib"));
        faces_ = folders_.dir() + "/faces";
        mkdir(faces_.c_str(), 0755);
        for (const char* f : kFaces) symlink(f, (faces_ + "/" + (strrchr(f, '/') + 1)).c_str());
        os::font::SetFontFolders({faces_});
        sys_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys_, nullptr);
        saved_ = *sys_;
        snprintf(sys_->fontDatabase, sizeof sys_->fontDatabase, "%s/docs/fonts.fdb", folders_.dir().c_str());
        sys_->fontDatabaseImport[0] = 0;
        sys_->fontSearchPath[0] = 0;
        sys_->useWindowsFonts = 1;
    }
    void TearDown() override {
        // The end of the library can write description files where the settings point, so it comes
        // before the settings are restored.
        FNT_CloseLib();
        if (sys_) *sys_ = saved_;
        os::font::ResetFontFolders();
    }
    static FontSpec Spec(const char* face, float height = 240.0f, uint8_t charset = 0) {
        FontSpec s{};
        snprintf(s.faceName, sizeof s.faceName, "%s", face);
        s.weight = 400;
        s.height = height;
        s.widthFactor = 1.0f;
        s.lineFactor = 1.0f;
        s.charset = charset;
        return s;
    }
    // A font object the test owns.
    struct Font {
        FontObject* f;
        explicit Font(const FontSpec& s) : f(FNT_FontCreate(&s)) {}
        ~Font() {
            if (f) {
                // The device context is reset before the object goes, as nothing may use it
                // afterwards.
                FNT_FontResetDC(f);
                FNT_FontDestroy(f);
            }
        }
        FontObject* operator->() const { return f; }
        operator FontObject*() const { return f; }
    };
    vxtest::TempFolders folders_;
    std::string faces_;
    CFG_SystemSettings* sys_ = nullptr;
    CFG_SystemSettings saved_{};
};

} // namespace fnttest
