// Shape and DGN font files found in the font folders serve the library like any face:
// their kind, rows, glyph outlines and text drawn through font objects.
#include "fnt_library_testutil.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "fonts/readers/fnt_reader.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "fonts/readers/tests/fnt_dgn_fixtures.h"
#include "fonts/readers/tests/fnt_shape_fixtures.h"
#include "fonts/tests/fnt_canvas_testutil.h"
#include "os/bitmap.h"
#include "os/folders.h"
#include "os/gdi.h"
#include "vx/com.h"

using namespace fnttest;
using namespace vx::fnt;

namespace {

namespace gdi = os::gdi;

using Canvas = MonoCanvas<240, 80>;

class FileFonts : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string dir = folders_.dir() + "/cad";
        mkdir(dir.c_str(), 0755);
        using namespace shapetest;
        // A box for A, a cross for B, on a font of above 20 and below 5.
        auto bytes = [](std::initializer_list<int> v) {
            Bytes b;
            for (int x : v) b.push_back(uint8_t(int8_t(x)));
            return b;
        };
        std::vector<Shape> shapes{Zero("test", 20, 5),
                                  {'A', "A", bytes({1, 8, 0, 20, 8, 15, 0, 8, 0, -20, 8, -15, 0, 2, 8, 20, 0, 0})},
                                  {'B', "B", bytes({2, 8, 0, 10, 1, 8, 15, 0, 2, 8, -8, 8, 1, 8, 0, -16, 2, 8, 13, -2, 0})}};
        for (char c = 'C'; c <= 'Z'; ++c) shapes.push_back({uint32_t(c), std::string(1, c), shapes[1].program});
        ASSERT_TRUE(Write(dir + "/txt.shx", Compiled(shapes, true)));
        // A big font twice as high: a 40-unit square at 0x8141 and more to be sniffed.
        std::vector<Shape> big{Zero("big", 40, 10)};
        for (uint32_t code = 0x8141; code < 0x8150; ++code)
            big.push_back({code, "K", bytes({1, 8, 0, 40, 8, 40, 0, 8, 0, -40, 8, -40, 0, 0})});
        ASSERT_TRUE(Write(dir + "/bigfont.shx", Big(big)));
        dgntest::Font f;
        f.name = "Roman";
        f.number = 5;
        f.height = 100;
        f.secondHeight = 100;
        f.charWidth = 60;
        f.glyphs = {{65, 60, {{{0, 0}, {30, 100}, {60, 0}}}}, {32, 50, {}}};
        ASSERT_TRUE(Write(dir + "/fonts.rsc", dgntest::FontFile({f})));
        snprintf(sys_->fontSearchPath, sizeof sys_->fontSearchPath, "%s", dir.c_str());
    }
};

TEST_F(FileFonts, FoundInTheFoldersWithTheirKinds) {
    int32_t type = 0;
    ASSERT_EQ(FNT_GetFontType("txt", 0, &type), 0);
    EXPECT_EQ(type, kAutoCad);
    ASSERT_EQ(FNT_GetFontType("TXT.SHX", 0, &type), 0);
    EXPECT_EQ(type, kAutoCad);
    ASSERT_EQ(FNT_GetFontType("DGN Roman", 0, &type), 0);
    EXPECT_EQ(type, kDgn);
    std::vector<int32_t> points(2 * kPointCapacity), counts(64);
    int32_t n = kPointCapacity, c = 64;
    ASSERT_EQ(FNT_GetGlyphOutline("txt.shx", 'A', 0, points.data(), &n, counts.data(), &c, -1), 0);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(n, 5);
}

// The point count is only written: whatever it holds on the way in (nothing, too little for
// the glyph, or the buffer's room) the whole outline comes back, in the library's point
// buffer of 16,384 points, with its total; the contour count stays the count buffer's room.
TEST_F(FileFonts, GlyphOutlinePointCountIsOnlyWritten) {
    struct Face {
        const char* name;
        uint16_t code;
    };
    for (const Face& face : {Face{"txt.shx", 'A'}, Face{"DGN Roman", 'A'}, Face{"Liberation Sans", 'O'}}) {
        SCOPED_TRACE(face.name);
        std::vector<int32_t> want(2 * kPointCapacity), counts(64);
        int32_t total = kPointCapacity, contours = 64;
        ASSERT_EQ(FNT_GetGlyphOutline(face.name, face.code, 0, want.data(), &total, counts.data(), &contours, -1), 0);
        ASSERT_GE(total, 3);
        ASSERT_GT(contours, 0);
        want.resize(size_t(2 * total));
        struct In {
            const char* what;
            int32_t count;
        };
        for (const In& in : {In{"zero", 0}, In{"too small", 1}, In{"one short", total - 1}, In{"enough", total},
                             In{"the buffer's room", kPointCapacity}, In{"negative", -1}}) {
            SCOPED_TRACE(in.what);
            std::vector<int32_t> points(2 * kPointCapacity, 0x55555555), got(64, -1);
            int32_t n = in.count, c = 64;
            ASSERT_EQ(FNT_GetGlyphOutline(face.name, face.code, 0, points.data(), &n, got.data(), &c, -1), 0);
            EXPECT_EQ(n, total);
            EXPECT_EQ(c, contours);
            int32_t sum = 0;
            for (int32_t k = 0; k < c; ++k) sum += got[size_t(k)];
            EXPECT_EQ(sum, n);
            points.resize(size_t(2 * n));
            EXPECT_TRUE(points == want);
        }
    }
}

// A main font named with a big font: the big font's glyphs come at the main font's height.
TEST_F(FileFonts, CombinationsScaleTheBigFontToTheMainFont) {
    std::vector<int32_t> points(2 * kPointCapacity), counts(64);
    int32_t n = kPointCapacity, c = 64;
    ASSERT_EQ(FNT_GetGlyphOutline("txt;bigfont", 0x8141, 37, points.data(), &n, counts.data(), &c, -1), 0);
    ASSERT_EQ(n, 5);
    int32_t top = 0, right = 0;
    for (int32_t i = 0; i < n; ++i) top = std::min(top, points[size_t(2 * i + 1)]), right = std::max(right, points[size_t(2 * i)]);
    // 40 units of a font 50 high drawn for a font 25 high: 20 units (12 fraction bits).
    EXPECT_EQ(top, -20 * 4096);
    EXPECT_EQ(right, 20 * 4096);
    n = kPointCapacity, c = 64;
    ASSERT_EQ(FNT_GetGlyphOutline("txt;bigfont", 'A', 37, points.data(), &n, counts.data(), &c, -1), 0);
    EXPECT_EQ(n, 5);
}

TEST_F(FileFonts, TextDrawsAsStrokes) {
    for (const char* face : {"txt", "DGN Roman"}) {
        Canvas canvas;
        Font f(Spec(face, 600.0f));
        ASSERT_NE(f.f, nullptr) << face;
        EXPECT_EQ(RecordKind(f->fontRecord), std::string(face) == "txt" ? kAutoCad : kDgn);
        ASSERT_EQ(FNT_FontSetDC(f, nullptr, &canvas.gui, nullptr, 1), 0);
        ASSERT_NE(f->deviceFont, nullptr);
        ASSERT_EQ(FNT_FontDrawString(f, 20, 60, "AA", 2, 1), 0);
        const int32_t ink = canvas.InkCount();
        EXPECT_GT(ink, 40) << face;
        // Strokes, not fills: far less ink than the glyphs' boxes hold.
        EXPECT_LT(ink, 1500) << face;
    }
}

// The engine's own font folder holding the file fonts: what the font dialogs list, and
// whether a kind counts as empty, must not depend on whether some text was looked up first.
class EngineFileFonts : public FileFonts {
protected:
    void SetUp() override {
        FileFonts::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        engine_ = folders_.dir() + "/engine";
        std::error_code e;
        std::filesystem::create_directories(engine_ + "/fonts", e);
        ASSERT_FALSE(e);
        for (const char* f : {"txt.shx", "fonts.rsc"}) {
            std::filesystem::copy_file(folders_.dir() + "/cad/" + f, engine_ + "/fonts/" + f, e);
            ASSERT_FALSE(e) << f;
        }
        sys_->fontSearchPath[0] = 0;
        os::folders::SetEngine(engine_);
        FNT_CloseLib();
    }
    void TearDown() override {
        FileFonts::TearDown();
        os::folders::SetEngine("");
    }
    static std::set<std::string> Families() {
        std::set<std::string> names;
        FNT_FontEnumFontFamilies(
            [](const void* lf, uint32_t kind, void* c) {
                const os::font::LogFontA f = os::font::ReadLogFont(static_cast<const uint8_t*>(lf));
                static_cast<std::set<std::string>*>(c)->insert(std::to_string(kind >> 16) + ":" + f.faceName);
                return 0;
            },
            &names);
        return names;
    }
    struct Answers {
        std::set<std::string> families;
        int32_t shapeEmpty, dgnEmpty;
    };
    static Answers Ask() { return {Families(), FNT_FontIsResourceEmpty(kAutoCad), FNT_FontIsResourceEmpty(kDgn)}; }
    std::string engine_;
};

TEST_F(EngineFileFonts, ListedAndCountedTheSameWhetherOrNotALookupRanFirst) {
    int32_t type = 0;
    ASSERT_EQ(FNT_GetFontType("txt", 0, &type), 0);
    ASSERT_EQ(type, kAutoCad);
    const Answers looked = Ask();
    EXPECT_EQ(looked.shapeEmpty, 0);
    EXPECT_EQ(looked.dgnEmpty, 0);
    const std::string shape = std::to_string(kAutoCad) + ":txt.SHP", dgn = std::to_string(kDgn) + ":DGN Roman";
    ASSERT_TRUE(looked.families.count(shape)) << "the lookup's listing lacks the shape font";
    ASSERT_TRUE(looked.families.count(dgn)) << "the lookup's listing lacks the DGN font";

    struct Case {
        const char* first;
        void (*ask)();
    };
    for (const Case& c : {Case{"the family listing", [] { Families(); }},
                          Case{"the shape kind's emptiness", [] { FNT_FontIsResourceEmpty(kAutoCad); }},
                          Case{"the DGN kind's emptiness", [] { FNT_FontIsResourceEmpty(kDgn); }}}) {
        SCOPED_TRACE(c.first);
        FNT_CloseLib();
        c.ask();
        const Answers fresh = Ask();
        EXPECT_EQ(fresh.shapeEmpty, 0);
        EXPECT_EQ(fresh.dgnEmpty, 0);
        EXPECT_EQ(fresh.families, looked.families);
        // A lookup afterwards finds the same fonts and scans nothing twice.
        ASSERT_EQ(FNT_GetFontType("DGN Roman", 0, &type), 0);
        EXPECT_EQ(type, kDgn);
        EXPECT_EQ(Ask().families, looked.families);
    }
}

// Questions that file fonts cannot answer leave the folder unread: a font put there after
// them is still found by the first question that needs the folder.
TEST_F(EngineFileFonts, TheFolderIsReadWhenFileFontsAreFirstNeeded) {
    std::filesystem::remove(engine_ + "/fonts/txt.shx");
    EXPECT_EQ(FNT_FontIsResourceEmpty(kSystem), 0);
    EXPECT_EQ(FNT_FontEnumFontLanguageGroups(0, [](int32_t, const char*, void*) { return 0; }, nullptr), 0);
    std::error_code e;
    std::filesystem::copy_file(folders_.dir() + "/cad/txt.shx", engine_ + "/fonts/txt.shx", e);
    ASSERT_FALSE(e);
    EXPECT_EQ(FNT_FontIsResourceEmpty(kAutoCad), 0);
    EXPECT_TRUE(Families().count(std::to_string(kAutoCad) + ":txt.SHP"));
}

} // namespace
