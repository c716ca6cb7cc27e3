// The Type 1 reader and the current font on programs t1asm assembles: which files are fonts,
// the names they are listed and found under, glyphs drawn into 1-bit contexts through the
// glyph cache, glyph names of codes, and multiple master instances.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fnt_type1_testutil.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "fonts/type1/fnt_type1_front.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/later.h"
#include "testsupport/temp_folders.h"
#include "vx/com.h"
#include "vx/egf_draw.h"
#include "vx/sel_os.h"

using namespace vx::fnt;
using namespace type1test;

namespace {

// A one-glyph-per-letter program named name, in PFB (t1asm -b) or PFA form.
std::string Program(const std::string& dir, const std::string& file, const std::string& fontName, bool pfb,
                    const std::string& extraFont = "", const std::string& extraPrivate = "",
                    const std::string& subrs = "dup 0 {\nreturn\n} NP\n", int32_t subrCount = 1,
                    const std::string& glyphs = "") {
    // extraFont lands in the clear text before eexec, extraPrivate inside the Private dictionary
    // ahead of Subrs, and subrCount must cover the entries in subrs. The tests' pixel counts rest
    // on the boxes drawn here: A is 400 by 700 units, Alpha 200 by 300 and bullet 200 by 200, each
    // starting 100 units right of the origin.
    const std::string text =
        "%!PS-AdobeFont-1.0: " + fontName + " 001.000\n14 dict begin\n/FontName /" + fontName +
        " def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding StandardEncoding def\n" +
        extraFont + "currentdict end\ncurrentfile eexec\ndup /Private 12 dict dup begin\n"
        "/RD{string currentfile exch readstring pop}executeonly def\n/ND{noaccess def}executeonly def\n"
        "/NP{noaccess put}executeonly def\n" + extraPrivate + "/Subrs " + std::to_string(subrCount) + " array\n" + subrs +
        "ND\n2 index /CharStrings 7 dict dup begin\n/.notdef {\n0 500 hsbw\nendchar\n} ND\n" + glyphs +
        "/A {\n0 600 hsbw\n100 0 rmoveto\n400 0 rlineto\n0 700 rlineto\n-400 0 rlineto\nclosepath\nendchar\n} ND\n"
        "/Alpha {\n0 600 hsbw\n100 0 rmoveto\n200 0 rlineto\n0 300 rlineto\n-200 0 rlineto\nclosepath\nendchar\n} ND\n"
        "/bullet {\n0 400 hsbw\n100 200 rmoveto\n200 0 rlineto\n0 200 rlineto\n-200 0 rlineto\nclosepath\nendchar\n} ND\n"
        "/space {\n0 250 hsbw\nendchar\n} ND\nend\nend\nreadonly put\nnoaccess put\n"
        "dup /FontName get exch definefont pop\nmark currentfile closefile\ncleartomark\n";
    std::filesystem::create_directories(dir);
    // The source sits beside the font and is removed after assembly, so a test that walks the
    // folder meets just the fonts.
    const std::string src = dir + "/" + file + ".txt", out = dir + "/" + file;
    FILE* f = fopen(src.c_str(), "wb");
    if (!f) return "";
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    const bool ok = system(("t1asm " + std::string(pfb ? "-b" : "-a") + " '" + src + "' '" + out + "' 2>/dev/null").c_str()) == 0;
    std::filesystem::remove(src);
    // An empty path reports that the source could not be written or that t1asm failed; callers
    // assert on it.
    return ok ? out : "";
}

// Splits a path into the folder and file name that the reader takes. A part longer than its field
// is cut off and still terminated.
FLR_FileSpec Spec(const std::string& path) {
    FLR_FileSpec s{};
    const std::filesystem::path p(path);
    snprintf(s.folder, sizeof s.folder, "%s", p.parent_path().c_str());
    snprintf(s.name, sizeof s.name, "%s", p.filename().c_str());
    return s;
}

// Gives the reader's verdict, 1 for a font and 0 for another file, or -1 when the file cannot be
// opened.
int32_t SniffFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return -1;
    // One byte more than is read, zero-filled, so the head stays a terminated string even when all
    // 130 bytes arrive.
    char head[131] = {};
    const size_t n = fread(head, 1, 130, f);
    // The reader gets the stream as well as the head, so it is put back to the start.
    rewind(f);
    const int32_t rc = Type1ReaderOps()->sniff(f, head, int32_t(n));
    fclose(f);
    return rc;
}

std::vector<std::string> Listed(void* reader) {
    std::vector<std::string> names;
    // The callback converts to a plain function pointer and so cannot capture; the vector reaches
    // it through the context argument.
    Type1ReaderOps()->enumFamilies(
        reader,
        [](const void* lf, uint32_t bits, void* c) -> int32_t {
            EXPECT_EQ(bits, 0x40002u);
            // The face name of a LOGFONT begins at byte 28, after five 4-byte fields and eight
            // single bytes.
            static_cast<std::vector<std::string>*>(c)->push_back(static_cast<const char*>(lf) + 28);
            return 0;
        },
        &names);
    return names;
}

// The element library's transparent blit as its callers see it: every pixel of the source
// that is not the transparent colour is copied, and each call is noted.
struct TransparentBlit {
    // Fields of the latest call, with a running count. The -1 in paint tells that no call has been
    // noted or that a call came without a record.
    int32_t calls = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t transparent = 0;
    int32_t mode = 0, paint = -1;
};
// Global because the library entry is a bare function pointer with no context to pass a recorder
// through.
TransparentBlit g_blit;

int32_t BlitDouble(VXHANDLE dest, VXHANDLE src, int32_t x, int32_t y, int32_t w, int32_t h, const SEL_DSP* d,
                   uint32_t transparent) {
    // The old count is read while the new value is built, before the assignment replaces it. All
    // other fields are those of this call.
    g_blit = TransparentBlit{g_blit.calls + 1, x, y, w, h, transparent, d ? d->more[EGF_DSP_MODE] : -1,
                             d ? d->invert : -1};
    // The source is read from its own corner (0, 0); x and y move just the destination.
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            const uint32_t c = os::gdi::GetPixel(os::gdi::HDC(src), i, j);
            if (c != transparent) os::gdi::SetPixel(os::gdi::HDC(dest), x + i, y + j, c);
        }
    return 1;
}

class Type1Reader : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("t1asm")) GTEST_SKIP() << "t1utils is not installed";
        ASSERT_TRUE(folders_.Make("t1reader"));
        reader_ = Type1ReaderOps()->create(nullptr);
        ASSERT_NE(reader_, nullptr);
        // Takes a copy of the current table and replaces one entry, which leaves the other entries
        // as they were.
        vx::later::Elements e = vx::later::Get().elements;
        e.drawTransparentBitmap = BlitDouble;
        vx::later::Set(e);
        // The record outlives each test, so it is cleared here to keep an earlier test's calls out
        // of the counts.
        g_blit = TransparentBlit{};
    }
    void TearDown() override {
        if (reader_) Type1ReaderOps()->destroy(reader_);
        // Takes the test's blit out of the global table again, so it does not reach tests that run
        // later. The reader may be null here, after a skip.
        vx::later::Reset();
    }
    vxtest::TempFolders folders_;
    void* reader_ = nullptr;
};

TEST_F(Type1Reader, OnlySegmentedFilesAreListedByTheirFontName) {
    const std::string dir = folders_.dir() + "/fonts";
    const std::string pfb = Program(dir, "one.pfb", "Foo", true), pfa = Program(dir, "two.pfa", "Bar", false);
    ASSERT_FALSE(pfb.empty());
    ASSERT_FALSE(pfa.empty());
    EXPECT_EQ(SniffFile(pfb), 1);
    EXPECT_EQ(SniffFile(pfa), 0);   // the comment at the very start: a plain text file
    // The other comment is recognised anywhere.
    const std::string marked = dir + "/marked.pfa";
    FILE* f = fopen(marked.c_str(), "wb");
    // Listing needs no more than the clear text, so there are no glyphs behind eexec.
    fputs("%!FontType1-1.0: Baz 001\n/FontName /Baz def\ncurrentfile eexec\n", f);
    fclose(f);
    EXPECT_EQ(SniffFile(marked), 1);
    // Adds just the files the reader recognises, the way a folder scan would. That is why Bar,
    // whose file sniffs as 0, must be absent from the list and from findFont.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (SniffFile(e.path().string()) == 1) {
            const FLR_FileSpec s = Spec(e.path().string());
            Type1ReaderOps()->addFile(reader_, &s);
        }
    std::vector<std::string> names = Listed(reader_);
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Baz", "Foo"}));
    // Found although the font is called Foo: the lookup ignores case.
    EXPECT_NE(Type1ReaderOps()->findFont(reader_, "foo", 0), nullptr);
    EXPECT_EQ(Type1ReaderOps()->findFont(reader_, "Bar", 0), nullptr);
    // A file without a name before eexec is not added.
    const std::string nameless = dir + "/nameless.pfa";
    f = fopen(nameless.c_str(), "wb");
    // Here the name comes after eexec, where the scan for it has already ended.
    fputs("%!FontType1-1.0\n/FontType 1 def\ncurrentfile eexec\n/FontName /Late def\n", f);
    fclose(f);
    const FLR_FileSpec s = Spec(nameless);
    Type1ReaderOps()->addFile(reader_, &s);
    // Still the two families from before; the nameless file added none.
    EXPECT_EQ(Listed(reader_).size(), 2u);
}

TEST_F(Type1Reader, StandardFontsInPsFontsFolders) {
    // The folder's name takes part in the result: the same NimbusSanL-Regu is listed as Helvetica
    // - PS from here and under its own name from elsewhere.
    const std::string dir = folders_.dir() + "/ps_fonts";
    for (const char* name : {"NimbusSanL-Regu", "NimbusSanL-BoldCondItal"}) {
        const std::string path = Program(dir, std::string(name) + ".pfb", name, true);
        ASSERT_FALSE(path.empty());
        const FLR_FileSpec s = Spec(path);
        Type1ReaderOps()->addFile(reader_, &s);
    }
    // Elsewhere the name stays the file's.
    const std::string other = Program(folders_.dir() + "/elsewhere", "x.pfb", "NimbusSanL-Regu", true);
    const FLR_FileSpec s = Spec(other);
    Type1ReaderOps()->addFile(reader_, &s);
    // The list is compared unsorted, which also fixes its order: the file added last comes first.
    EXPECT_EQ(Listed(reader_), (std::vector<std::string>{"NimbusSanL-Regu", "Helvetica-Narrow-BoldOblique-PS",
                                                         "Helvetica - PS"}));
    const FontReaderOps& ops = *Type1ReaderOps();
    // A standard font is found by its listed name and by the name without the PS ending, in either
    // case.
    for (const char* name : {"Helvetica - PS", "Helvetica", "HELVETICA-NARROW-BOLDOBLIQUE",
                             "Helvetica-Narrow-BoldOblique-PS"}) {
        void* f = ops.findFont(reader_, name, 0);
        ASSERT_NE(f, nullptr) << name;
        // These four character sets give the same record as 0, while 128 in the line below finds
        // nothing.
        for (uint8_t set : {1, 2, 33, 40}) EXPECT_EQ(ops.findFont(reader_, name, set), f) << name;
        EXPECT_EQ(ops.findFont(reader_, name, 128), nullptr) << name;
    }
    // The beginning of a name is not enough for a match.
    EXPECT_EQ(ops.findFont(reader_, "Helvetica-", 0), nullptr);
}

// A 1-bit memory context, white.
struct Canvas {
    // The members are initialised in the order they are declared, and old needs both the context
    // and the bitmap to exist.
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(64, 64, 1, 1, nullptr);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, bm);
    Canvas() {
        os::gdi::Rect all{0, 0, 64, 64};
        // Painted explicitly, so that Ink starts from zero whatever a new bitmap holds.
        os::gdi::FillRect(dc, &all, os::gdi::HBRUSH(os::gdi::GetStockObject(os::gdi::WHITE_BRUSH)));
    }
    ~Canvas() {
        // The bitmap has to leave the context before it can be deleted.
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteObject(bm);
        os::gdi::DeleteDC(dc);
    }
    int32_t Ink() const {
        // Counts black pixels. On a canvas filled with black, a white glyph therefore lowers the
        // number.
        int32_t n = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) n += os::gdi::GetPixel(dc, x, y) == 0;
        return n;
    }
};

Type1DeviceFont Device(Type1Record* record, int32_t pixels) {
    Type1DeviceFont d{};
    // The device points at the record without owning it, so the record must outlive the device.
    d.record = record;
    // 72 units of the matrix make one device pixel per FontMatrix unit.
    d.matrix = GlyphMatrix{pixels * 72 * 65536, 0, 0, pixels * 72 * 65536};
    // No database row: these tests run the reader without a pool.
    d.row = -1;
    snprintf(d.spec.faceName, sizeof d.spec.faceName, "%s", record->face);
    d.spec.textColour = 0;
    d.spec.backColour = 0xFFFFFF;
    return d;
}

TEST_F(Type1Reader, GlyphsDrawIntoOneBitContextsThroughTheCache) {
    const std::string dir = folders_.dir() + "/draw";
    for (const char* name : {"Foo", "Qux"}) {
        const std::string path = Program(dir, std::string(name) + ".pfb", name, true);
        const FLR_FileSpec s = Spec(path);
        Type1ReaderOps()->addFile(reader_, &s);
    }
    auto* foo = static_cast<Type1Record*>(Type1ReaderOps()->findFont(reader_, "Foo", 0));
    auto* qux = static_cast<Type1Record*>(Type1ReaderOps()->findFont(reader_, "Qux", 0));
    ASSERT_TRUE(foo && qux);
    const FontReaderOps& ops = *Type1ReaderOps();
    Canvas canvas;
    COM_GUI gui{};
    gui.dc = VXHANDLE(canvas.dc);
    // The box of A is 400 * 0.04 = 16 wide and 700 * 0.04 = 28 high. With the pen at (10, 40) its
    // left edge is at 10 + 100 * 0.04 = 14 and its rows are 12 to 39.
    Type1DeviceFont d = Device(foo, 40);   // 0.04 px per unit: A is 16 x 28 pixels
    // The current font and its glyph cache are shared by the whole process, so whatever an earlier
    // test left is dropped first.
    ASSERT_EQ(SEL_CloseCurrentFont(), 0);
    // The counter runs on across tests, so the check below is made against this starting value.
    const int32_t renders = GlyphCacheRenders();
    ASSERT_EQ(ops.drawGlyph(reader_, &d, nullptr, &gui, 10, 40, 0, 'A', 0, nullptr), 0);
    EXPECT_EQ(canvas.Ink(), 16 * 28);
    EXPECT_EQ(os::gdi::GetPixel(canvas.dc, 14, 39), 0u);   // just above the baseline
    EXPECT_EQ(os::gdi::GetPixel(canvas.dc, 14, 40), 0xFFFFFFu);
    // Drawn again: from the cache.
    ASSERT_EQ(ops.drawGlyph(reader_, &d, nullptr, &gui, 10, 40, 0, 'A', 0, nullptr), 0);
    // Two draws and one rendering: the second draw was served from the cache.
    EXPECT_EQ(GlyphCacheRenders(), renders + 1);
    EXPECT_EQ(GlyphCacheCount(), 1);
    // A space draws nothing; code 128 is the bullet.
    Canvas blank;
    gui.dc = VXHANDLE(blank.dc);
    ASSERT_EQ(ops.drawGlyph(reader_, &d, nullptr, &gui, 10, 40, 0, ' ', 0, nullptr), 0);
    EXPECT_EQ(blank.Ink(), 0);
    // The space left no ink, so the same canvas still serves. The bullet's 200 units make 8 pixels
    // each way.
    ASSERT_EQ(ops.drawGlyph(reader_, &d, nullptr, &gui, 10, 40, 0, 128, 0, nullptr), 0);
    EXPECT_EQ(blank.Ink(), 8 * 8);
    // Another face empties the cache.
    Type1DeviceFont q = Device(qux, 40);
    ASSERT_EQ(ops.drawGlyph(reader_, &q, nullptr, &gui, 10, 40, 0, 'A', 0, nullptr), 0);
    // The key is the name of the file, not the face name.
    EXPECT_STREQ(CurrentFontKey(), "Qux.pfb");
    // The one entry is the A of Qux; the glyphs of Foo are gone.
    EXPECT_EQ(GlyphCacheCount(), 1);
    // Text not in black is painted (SRCPAINT) where the mode asks for it: white on black shows.
    Canvas black;
    os::gdi::Rect all{0, 0, 64, 64};
    os::gdi::FillRect(black.dc, &all, os::gdi::HBRUSH(os::gdi::GetStockObject(os::gdi::BLACK_BRUSH)));
    gui.dc = VXHANDLE(black.dc);
    q.spec.textColour = 0xFFFFFF;
    q.spec.backColour = 0;
    GlyphDrawOptions straight{0x4001, 0, 0, nullptr};
    // The count before the draw, so that a blit made on the way to the device would show.
    const int32_t blits = g_blit.calls;
    ASSERT_EQ(ops.drawGlyph(reader_, &q, nullptr, &gui, 10, 40, 0, 'A', 0, &straight), 0);
    // 4096 pixels less the 448 that the glyph turned white.
    EXPECT_EQ(black.Ink(), 64 * 64 - 16 * 28);
    EXPECT_EQ(g_blit.calls, blits);   // straight to the device
    EXPECT_EQ(SEL_CloseCurrentFont(), 0);
    // Closing the font empties the cache together with the key.
    EXPECT_EQ(GlyphCacheCount(), 0);
    EXPECT_STREQ(CurrentFontKey(), "");
}

TEST_F(Type1Reader, GlyphNamesAndEmbeddedPrograms) {
    char name[32];
    struct Case {
        const char* face;
        uint16_t code;
        const char* name;
    };
    // Without a row and without an embedded program the names come from the reader's own code
    // table, which also names codes below 32: 1 is fi and 14 is Lslash.
    for (const Case& c : {Case{"Foo", 128, "bullet"}, Case{"Foo", 65, "A"}, Case{"Foo", 1, "fi"},
                          Case{"Foo", 14, "Lslash"}, Case{"Foo", 0x9F, "Ydieresis"}}) {
        ASSERT_EQ(GlyphNameForCode(nullptr, c.face, c.code, name, sizeof name, false), 0);
        EXPECT_STREQ(name, c.name) << c.code;
    }
    // An embedded font's differences table names code 65 Alpha.
    const std::string path = Program(folders_.dir() + "/embedded", "e.pfb", "Emb", true);
    const Bytes program = ReadAll(path);
    // Opened from memory, with no file given. The program stays the current font for the questions
    // that follow, up to CurrentGlyphPath.
    ASSERT_EQ(OpenCurrentFont("Emb", program.data(), uint32_t(program.size()), nullptr, 0), 0);
    // The table is a count byte followed by records of 31 bytes: the code, then the name padded
    // with zeros. Here there is one record, for code 65.
    uint8_t differences[1 + 31] = {1, 65};
    memcpy(differences + 2, "Alpha", 5);
    FontInfoRow row{};
    row.encoding = differences;
    row.flags = 0xC000;
    ASSERT_EQ(GlyphNameForCode(&row, "Emb", 65, name, sizeof name, true), 0);
    EXPECT_STREQ(name, "Alpha");
    // Code 128 is not in the differences table, so the usual name is given.
    ASSERT_EQ(GlyphNameForCode(&row, "Emb", 128, name, sizeof name, true), 0);
    EXPECT_STREQ(name, "bullet");
    // Symbol fonts take names from their own encoding.
    ASSERT_EQ(GlyphNameForCode(nullptr, "Symbol", 65, name, sizeof name, false), 0);
    EXPECT_STREQ(name, "A");
    GlyphPath* g = nullptr;
    ASSERT_EQ(CurrentGlyphPath("Alpha", &g), 0);
    ASSERT_NE(g, nullptr);
    uint8_t outline[512];
    const int32_t n = PathToGlyphOutline(g, outline, sizeof outline);
    // That makes 76 bytes: 16 for the contour's header and 12 for each of its five points.
    EXPECT_EQ(n, 16 + 5 * 12);   // one contour: its start and four lines
    EXPECT_EQ(outline[4], kContourClosed);
    FreeCurrentGlyphPath(g);
    // A null path is accepted and gives an outline of zero bytes.
    EXPECT_EQ(PathToGlyphOutline(nullptr, outline, sizeof outline), 0);
    // With neither program bytes nor a file there is nothing to open. The failed call also leaves
    // no font current, as the empty key shows.
    EXPECT_EQ(OpenCurrentFont("EmbeddedFont", nullptr, 0, nullptr, 0), -1);
    EXPECT_STREQ(CurrentFontKey(), "");
}

TEST_F(Type1Reader, LongGlyphNamesDrawWithoutTheCache) {
    const std::string longName = "averyveryverylongglyphname";   // 26 characters
    const std::string path = Program(folders_.dir() + "/long", "l.pfb", "Long", true, "", "", "dup 0 {\nreturn\n} NP\n", 1,
                                     "/" + longName + " {\n0 600 hsbw\n100 0 rmoveto\n400 0 rlineto\n0 400 rlineto\n"
                                     "-400 0 rlineto\nclosepath\nendchar\n} ND\n");
    ASSERT_FALSE(path.empty());
    const Bytes program = ReadAll(path);
    // Made by hand and not added to the reader: the device carries its program itself, so the
    // record just supplies the face name.
    Type1Record record;
    snprintf(record.face, sizeof record.face, "Long");
    Type1DeviceFont d = Device(&record, 40);
    // Points into program, which therefore has to live until the draws are done.
    d.embedded = program.data();
    d.embeddedLength = uint32_t(program.size());
    // Gives code 66 the long name. The program has no glyph called B, so ink can appear just when
    // this table is followed. The 26 characters fit the 30 bytes left in the record.
    uint8_t differences[1 + 31] = {1, 66};
    memcpy(differences + 2, longName.data(), longName.size());
    FontInfoRow row{};
    row.encoding = differences;
    Canvas canvas;
    COM_GUI gui{};
    gui.dc = VXHANDLE(canvas.dc);
    ASSERT_EQ(SEL_CloseCurrentFont(), 0);
    // The second draw would come from the cache if the first had been stored. It covers the same
    // pixels, so the ink stays at 16 by 16.
    for (int32_t i = 0; i < 2; ++i)
        ASSERT_EQ(Type1ReaderOps()->drawGlyph(reader_, &d, &row, &gui, 10, 40, 0, 'B', 0, nullptr), 0);
    EXPECT_EQ(canvas.Ink(), 16 * 16);
    EXPECT_EQ(GlyphCacheCount(), 0);
    EXPECT_EQ(SEL_CloseCurrentFont(), 0);
}

TEST_F(Type1Reader, GlyphsGoThroughMemoryContextsUnlessDrawnStraight) {
    const std::string path = Program(folders_.dir() + "/memory", "Foo.pfb", "Foo", true);
    const FLR_FileSpec s = Spec(path);
    Type1ReaderOps()->addFile(reader_, &s);
    auto* foo = static_cast<Type1Record*>(Type1ReaderOps()->findFont(reader_, "Foo", 0));
    ASSERT_NE(foo, nullptr);
    const FontReaderOps& ops = *Type1ReaderOps();
    Type1DeviceFont d = Device(foo, 40);
    COM_GUI gui{};
    struct Case {
        const char* what;
        GlyphDrawOptions options;
        bool none;        // no options record
        int32_t blits;    // calls of the transparent blit
        int32_t ink;
    };
    const int32_t glyph = 16 * 28;
    // Its address is all that matters: a non-null pointer in the options asks for the vector
    // renderer.
    int32_t renderer = 0;
    // The cases show which setting wins. A renderer alone sends the glyph to the absent library,
    // even with the straight mode 0x4001, so nothing appears. Setting the third option to 1 brings
    // back the ordinary way through the blit.
    for (const Case& c : {Case{"no options", {}, true, 1, glyph}, Case{"plain", {0x2000, 1, 0, nullptr}, false, 1, glyph},
                          Case{"straight", {0x4001, 0, 0, nullptr}, false, 0, glyph},
                          // The vector renderer library is absent: its entry draws nothing.
                          Case{"renderer", {0, 0, 0, &renderer}, false, 0, 0},
                          Case{"renderer, flag", {0, 0, 1, &renderer}, false, 1, glyph},
                          Case{"renderer, straight", {0x4001, 0, 0, &renderer}, false, 0, 0}}) {
        SCOPED_TRACE(c.what);
        Canvas canvas;
        gui.dc = VXHANDLE(canvas.dc);
        // Cleared for each case, so calls is the number made by this one draw.
        g_blit = TransparentBlit{};
        // A copy, because the case is const and drawGlyph takes a pointer it could write through.
        GlyphDrawOptions o = c.options;
        ASSERT_EQ(ops.drawGlyph(reader_, &d, nullptr, &gui, 10, 40, 0, 'A', 0, c.none ? nullptr : &o), 0);
        EXPECT_EQ(canvas.Ink(), c.ink);
        EXPECT_EQ(g_blit.calls, c.blits);
        if (c.blits) {
            // At the glyph's place, the background left out, the painting switch cleared.
            EXPECT_EQ(g_blit.x, 14);
            EXPECT_EQ(g_blit.y, 40 - 28);
            EXPECT_EQ(g_blit.w, 16);
            EXPECT_EQ(g_blit.h, 28);
            EXPECT_EQ(g_blit.transparent, 0xFFFFFFu);
            // The mode is passed on unchanged; without an options record the blit sees 0.
            EXPECT_EQ(g_blit.mode, int32_t(c.options.mode));
            EXPECT_EQ(g_blit.paint, 0);
            EXPECT_EQ(os::gdi::GetPixel(canvas.dc, 14, 39), 0u);
            // One pixel left of the box, still white, so the glyph starts exactly at 14.
            EXPECT_EQ(os::gdi::GetPixel(canvas.dc, 13, 39), 0xFFFFFFu);
        }
    }
    // White text on a black page: the canvas keeps the colours, the black background left out.
    {
        Canvas black;
        os::gdi::Rect all{0, 0, 64, 64};
        os::gdi::FillRect(black.dc, &all, os::gdi::HBRUSH(os::gdi::GetStockObject(os::gdi::BLACK_BRUSH)));
        gui.dc = VXHANDLE(black.dc);
        Type1DeviceFont white = d;
        white.spec.textColour = 0xFFFFFF;
        white.spec.backColour = 0;
        g_blit = TransparentBlit{};
        ASSERT_EQ(ops.drawGlyph(reader_, &white, nullptr, &gui, 10, 40, 0, 'A', 0, nullptr), 0);
        EXPECT_EQ(g_blit.calls, 1);
        // The transparent colour follows the text's background: here it is black, where the cases
        // above had white.
        EXPECT_EQ(g_blit.transparent, 0u);
        EXPECT_EQ(black.Ink(), 64 * 64 - 16 * 28);
        EXPECT_EQ(os::gdi::GetPixel(black.dc, 14, 39), 0xFFFFFFu);
    }
    // Without the element library the transparent blit draws nothing.
    vx::later::Reset();
    // A fresh canvas, so that zero ink can be told from an earlier drawing. The draw still reports
    // success.
    Canvas canvas;
    gui.dc = VXHANDLE(canvas.dc);
    ASSERT_EQ(ops.drawGlyph(reader_, &d, nullptr, &gui, 10, 40, 0, 'A', 0, nullptr), 0);
    EXPECT_EQ(canvas.Ink(), 0);
    EXPECT_EQ(SEL_CloseCurrentFont(), 0);
}

TEST_F(Type1Reader, ProgramFilesAboveTheLimitAreRefused) {
    const std::string big = folders_.dir() + "/big.pfb";
    FILE* f = fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The opening bytes of a PFB segment, so that the file begins like a font program and its size
    // is what sets it apart.
    fputs("\x80\x01", f);
    fclose(f);
    // One byte above the limit, the smallest size that has to be refused.
    std::filesystem::resize_file(big, kMaxProgramBytes + 1);   // sparse
    const FLR_FileSpec s = Spec(big);
    EXPECT_EQ(OpenCurrentFont("big.pfb", nullptr, 0, &s, 0), -1);
    const FLR_FileSpec missing = Spec(folders_.dir() + "/none.pfb");
    // A file that does not exist gives the same -1 as one that is too large.
    EXPECT_EQ(OpenCurrentFont("none.pfb", nullptr, 0, &missing, 0), -1);
}

// A two-axis program of four masters; procedures given by subrs when asked.
std::string MasterProgram(const std::string& dir, const std::string& name, bool procedures) {
    // The design maps bring weight 200 to 900 and width 100 to 500 onto 0 to 1. The positions put
    // the four masters on the corners of that square, and every blended value below lists its four
    // variants in this order.
    const std::string font =
        "/WeightVector [0.25 0.25 0.25 0.25] def\n/BlendAxisTypes [/Weight /Width] def\n"
        "/BlendDesignMap [[[200 0] [900 1]] [[100 0] [500 1]]] def\n"
        "/BlendDesignPositions [[0 0] [1 0] [0 1] [1 1]] def\n"
        "/Blend 3 dict dup begin\n/FontBBox {{0 0 0 0} {0 0 0 0} {1000 1000 1000 1000} {1000 1000 1000 1000}} def\n"
        "/Private 5 dict def\nend def\n";
    // NDV and CDV are indices into Subrs, so the procedural variant must define entries 1 and 2
    // and count three.
    const std::string priv = std::string(procedures ? "/NDV 1 def\n/CDV 2 def\n" : "") +
                             "/Blend 3 dict dup begin\n/Private 5 dict dup begin\n"
                             "/BlueValues [[-10 -10 -20 -20] [0 0 0 0]] def\n/StdVW [[80 100 120 140]] def\nend def\nend def\n";
    // CDV stores 0.25 and 0.25 as the first two weights: they sum to 0.5.
    const std::string subrs = procedures ? "dup 0 {\nreturn\n} NP\ndup 1 {\nreturn\n} NP\n"
                                           "dup 2 {\n1 4 div 0 put\n1 4 div 1 put\n0 0 0 2 store\nreturn\n} NP\n"
                                         : "dup 0 {\nreturn\n} NP\n";
    return Program(dir, name, "MM", true, font, priv, subrs, procedures ? 3 : 1);
}

TEST_F(Type1Reader, MultipleMasterInstances) {
    for (bool procedures : {false, true}) {
        SCOPED_TRACE(procedures ? "procedures" : "tables");
        const std::string path = MasterProgram(folders_.dir() + "/mm", procedures ? "p.pfb" : "t.pfb", procedures);
        ASSERT_FALSE(path.empty());
        const Bytes program = ReadAll(path);
        // The allocator given to the font calls. It keeps track of live blocks, which lets the end
        // of the round check that all were freed.
        Arena arena;
        FontProgram* face = nullptr;
        int32_t mm = 0;
        ASSERT_EQ(OpenFontProgram(program.data(), program.size(), &arena.ops, &face, &mm, 0), kT1Ok);
        EXPECT_EQ(mm, 1);
        // The middle of both axes: (550 - 200) / 700 and (300 - 100) / 400 are both 0.5, so each
        // of the four masters weighs 0.5 * 0.5 = 0.25.
        const double design[2] = {550, 300};
        FontProgram* instance = nullptr;
        ASSERT_EQ(MakeMasterInstance(face, design, 2, &arena.ops, &instance), kT1Ok);
        double sum = 0;
        for (int32_t i = 0; i < instance->weights->count; ++i) {
            sum += instance->weights->values[i];
            EXPECT_NEAR(instance->weights->values[i], 0.25, 1e-9) << i;   // the tables either way
        }
        EXPECT_NEAR(sum, 1, 1e-9);
        // Four equal weights make a blended value the mean of its masters: (-10 - 10 - 20 - 20) /
        // 4 = -15, and for the stem below (80 + 100 + 120 + 140) / 4 = 110.
        EXPECT_EQ(instance->hints->blueValues[0], -15);
        EXPECT_NEAR(instance->hints->stdVW, 110, 1e-9);
        EXPECT_EQ(instance->owner, 0);
        // Closed ahead of the base face it was made from, and before the variable is used for the
        // next attempt.
        CloseFontProgram(&instance, &arena.ops);
        // Outside a design map: 6.
        const double outside[2] = {950, 300};
        EXPECT_EQ(MakeMasterInstance(face, outside, 2, &arena.ops, &instance), kT1BadFont);
        EXPECT_EQ(instance, nullptr);
        // The base face stays usable.
        GlyphRequest r{face, 1000, 0, 0, -1000, 0, "A", 0, 0};
        GlyphPath* g = nullptr;
        arena.Reset();
        EXPECT_EQ(GetGlyphPath(&r, &arena.ops, &g), kT1Ok);
        FreeGlyphPath(g, &arena.ops);
        CloseFontProgram(&face, &arena.ops);
        // The instance, the glyph path and the face have each been given back, so no block may be
        // left.
        EXPECT_TRUE(arena.live.empty());
    }
    // Drawn, an instance's glyph is fitted to the advance the pool expects: centred in a wider
    // one, squeezed into a narrower one.
    {
        const std::string drawn = MasterProgram(folders_.dir() + "/mmdraw", "MM.pfb", false);
        const FLR_FileSpec s = Spec(drawn);
        Type1ReaderOps()->addFile(reader_, &s);
        auto* mm = static_cast<Type1Record*>(Type1ReaderOps()->findFont(reader_, "MM", 0));
        ASSERT_NE(mm, nullptr);
        Type1DeviceFont d = Device(mm, 40);   // A: 16 x 28 pixels, its left edge 4 pixels in
        d.spec.weight = 400;
        // Ascent and descent make a cell of 1000 units, the measure in which the pool's widths
        // below are given.
        d.own.ascent = 800;
        d.own.descent = 200;
        d.asked.averageWidth = 300;
        // Covers the single code A. The device holds a pointer to the group, so changing its width
        // in the loop reaches the next draw.
        WidthGroup group{FNT_GROUP_FIXED, nullptr, 'A', 'A', nullptr, 0};
        d.asked.groups = &group;
        struct Case {
            int16_t width;   // of A in the pool, per 1000 units of the cell
            int32_t x, w;
        };
        // The pool's width is turned into pixels at 0.04 and compared with the 16 of the glyph.
        // 600 makes 24, and half of the spare 8 moves the edge from 14 to 18. 200 makes 8, so the
        // glyph is squeezed to 8 in place. 400 fits as it is, and 0 counts as no width given.
        for (const Case& c : {Case{600, 18, 16}, Case{200, 14, 8}, Case{400, 14, 16}, Case{0, 14, 16}}) {
            SCOPED_TRACE(c.width);
            group.width = c.width;
            Canvas canvas;
            COM_GUI gui{};
            gui.dc = VXHANDLE(canvas.dc);
            g_blit = TransparentBlit{};
            ASSERT_EQ(Type1ReaderOps()->drawGlyph(reader_, &d, nullptr, &gui, 10, 40, 0, 'A', 0, nullptr), 0);
            ASSERT_EQ(g_blit.calls, 1);
            EXPECT_EQ(g_blit.x, c.x);
            EXPECT_EQ(g_blit.w, c.w);
            EXPECT_EQ(g_blit.h, 28);
            // The ink follows the fitted width while the height stays at 28, so the squeezed glyph
            // has 8 * 28 = 224 pixels.
            EXPECT_EQ(canvas.Ink(), c.w * 28);
        }
        EXPECT_EQ(SEL_CloseCurrentFont(), 0);
    }
    // The face name's numbers are the design vector.
    const std::string path = MasterProgram(folders_.dir() + "/mm2", "n.pfb", false);
    const Bytes program = ReadAll(path);
    // Opening comes first, because selecting an instance works on the current font.
    ASSERT_EQ(OpenCurrentFont("Foo_500_200", program.data(), uint32_t(program.size()), nullptr, 0), 0);
    ASSERT_EQ(CurrentFontIsMultipleMaster(), 1);
    // The weight asked for is 700, but the 500 in the name wins, as the stored design values show.
    ASSERT_EQ(SelectMasterInstance("Foo_500_200", 700, 0), 0);
    ASSERT_NE(CurrentInstance(), nullptr);
    EXPECT_EQ(CurrentInstance()->userDesign->values[0], 500);
    EXPECT_EQ(CurrentInstance()->userDesign->values[1], 200);
    // Closed while the program's bytes are still in scope.
    EXPECT_EQ(SEL_CloseCurrentFont(), 0);
}

} // namespace
