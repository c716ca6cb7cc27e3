// Fonts added at run time: a renamed copy of a DejaVu face, added through a font resource
// file, matches by its family name and every window hears of it; once removed it matches
// no more. Damaged copies are refused, from a file and from memory.
#include "font_support.h"

#include "os/window.h"

#include <fstream>
#include <memory>

namespace {

using namespace fonttest;

// Shared by the windows of the class, so one broadcast adds one for each window; the test sets it
// to 0 before each step it counts.
int g_changes = 0;
intptr_t CountingProc(os::window::HWND w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    if (msg == os::font::WM_FONTCHANGE) ++g_changes;
    return os::window::DefWindowProc(w, msg, wp, lp);
}

// Family, full and PostScript names are all replaced, so that a match by the new name can only
// come from the copy. The printed ok tells success from the empty string RunProgram gives on
// failure.
const char* kRename = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
for r in f['name'].names:
    if r.nameID in (1, 4, 16): r.string = 'Vx Added Sans'
    if r.nameID == 6: r.string = 'VxAddedSans'
f.save(sys.argv[2])
print('ok')
)";

// A font is made anew for each question, so the answer reflects the faces present now; deleting it
// keeps the object count level.
std::string FileOf(const char* face) {
    os::font::LogFontA lf = Record(face, -20);
    os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
    std::string path;
    os::font::GetFontFile(f, &path, nullptr, nullptr);
    os::gdi::DeleteObject(f);
    return path;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FontResource, AddedFaceMatchesByFamilyUntilRemoved) {
    FixFolders();
    vxtest::TempDir tmp;
    std::string copy = tmp / "added.ttf", res = tmp / "added.fot";
    ASSERT_EQ(RunProgram("/usr/bin/python3", {"-c", kRename, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", copy}),
              "ok\n");
    ASSERT_TRUE(os::window::RegisterClass("FontChangeCounter", CountingProc));
    os::window::HWND a = os::window::CreateWindow("FontChangeCounter", "a", 0, 0, os::window::Rect{0, 0, 10, 10});
    os::window::HWND b = os::window::CreateWindow("FontChangeCounter", "b", 0, 0, os::window::Rect{0, 0, 10, 10});
    // Taken before the fonts are made and compared once kept is gone, so a font or context left
    // behind would show.
    size_t objects = os::gdi::ObjectCount();
    // No face has been added under this name yet, so this is the fallback file, which matching
    // must return to once the copy is removed.
    std::string before = FileOf("Vx Added Sans");
    EXPECT_NE(before, copy);

    // The resource file names the font and its folder; adding it brings in added.ttf itself, as
    // the FileOf checks show.
    ASSERT_TRUE(os::font::CreateScalableFontResourceA(0, res.c_str(), "added.ttf", tmp.path().c_str()));
    g_changes = 0;
    EXPECT_EQ(os::font::AddFontResourceA(res.c_str()), 1);
    EXPECT_EQ(g_changes, 2);   // both windows
    EXPECT_EQ(FileOf("Vx Added Sans"), copy);
    EXPECT_EQ(FileOf("vx added sans"), copy);
    // A font made while it was there keeps drawing after it goes.
    auto kept = std::make_unique<TextCanvas>(60, 40, 1, Record("Vx Added Sans", -20));
    std::string keptFile;
    os::font::GetFontFile(kept->font, &keptFile, nullptr, nullptr);
    EXPECT_EQ(keptFile, copy);

    g_changes = 0;
    EXPECT_TRUE(os::font::RemoveFontResourceA(res.c_str()));
    EXPECT_EQ(g_changes, 2);
    EXPECT_EQ(FileOf("Vx Added Sans"), before);
    // One addition was made, so a second removal finds nothing.
    EXPECT_FALSE(os::font::RemoveFontResourceA(res.c_str()));
    EXPECT_TRUE(os::font::TextOutA(kept->dc, 2, 30, "ok", 2));

    // The font file itself can be added too, and counts its additions.
    EXPECT_EQ(os::font::AddFontResourceA(copy.c_str()), 1);
    EXPECT_EQ(os::font::AddFontResourceA(copy.c_str()), 1);
    EXPECT_TRUE(os::font::RemoveFontResourceA(copy.c_str()));
    // Two additions less one removal leave the font present; the next removal takes it out.
    EXPECT_EQ(FileOf("Vx Added Sans"), copy);
    EXPECT_TRUE(os::font::RemoveFontResourceA(copy.c_str()));
    EXPECT_EQ(FileOf("Vx Added Sans"), before);

    os::window::DestroyWindow(a);
    os::window::DestroyWindow(b);
    // Its font and canvas have to be released before the objects are counted.
    kept.reset();
    EXPECT_EQ(os::gdi::ObjectCount(), objects);
}

TEST(FontResource, DamagedFontsAreRefused) {
    FixFolders();
    vxtest::TempDir tmp;
    std::string good = Slurp("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_GT(good.size(), 100000u);
    // The half file begins as a sound font does and lacks only its later data, so a look at the
    // header alone wouldn't refuse it.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 12)},
        {"text", std::string("not a font at all\n")},
        {"empty", std::string()},
    };
    for (Case& c : cases) {
        std::string path = tmp / (std::string(c.name) + ".ttf");
        vxtest::WriteAll(path, c.bytes);
        EXPECT_EQ(os::font::AddFontResourceA(path.c_str()), 0) << c.name;
        EXPECT_FALSE(os::font::CreateScalableFontResourceA(0, (tmp / "x.fot").c_str(), path.c_str(), nullptr)) << c.name;
        // Starts at a value other than 0 to show that a refusal writes the count.
        uint32_t count = 7;
        EXPECT_EQ(os::font::AddFontMemResourceEx(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), nullptr, &count), 0u)
            << c.name;
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(os::font::AddFontResourceA((tmp / "missing.ttf").c_str()), 0);
    // Sound bytes from memory match by their family and go again.
    uint32_t count = 0;
    os::Handle h = os::font::AddFontMemResourceEx(good.data(), static_cast<uint32_t>(good.size()), nullptr, &count);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(os::font::RemoveFontMemResourceEx(h));
    // The handle is spent by the first removal.
    EXPECT_FALSE(os::font::RemoveFontMemResourceEx(h));
}

} // namespace
