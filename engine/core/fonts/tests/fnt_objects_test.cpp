// Font objects made from specs, the library's start and end with its description files, and
// the queries by face name.
#include "fnt_library_testutil.h"
#include "fnt_pool_testutil.h"

#include <filesystem>
#include <functional>
#include <vector>

#include "fonts/readers/fnt_reader.h"
#include "vx/sel_os.h"

using namespace fnttest;

namespace {

using Objects = LibraryFixture;

// Runs the library from outside: specs go in, and the tests read back the finished font objects,
// the answers to queries by face name and the files left on disk. The fixture supplies the faces
// and settings, and the library starts by itself at the first call that needs its pool. Tests that
// need made-up faces add rows to that live pool, or define a face, before they create a font.
// Settings are changed while the library is closed, so that its next start reads them.
TEST_F(Objects, CreationAdjustsHeightCharsetAndMetrics) {
    {
        // A height of 0 is replaced by 240 in the spec, yet ascent, descent and gap are still
        // worked out from the 0.
        Font f(Spec("Liberation Sans", 0.0f));
        ASSERT_NE(f.f, nullptr);
        EXPECT_EQ(f->spec.height, 240.0f);
        // The metrics follow the height the caller gave.
        EXPECT_EQ(f->ascent, 0.0);
        EXPECT_EQ(f->descent, 0.0);
        EXPECT_EQ(f->gap, 0.0);
    }
    // Each spec asks for character set 1. The extension's case decides the result: txt.shx keeps
    // 1, while TXT.SHX and romans.SHP turn into 36.
    struct Case {
        const char* face;
        uint8_t charset;
    } const kCases[] = {{"DGN Font 3", 30}, {"txt.shx", 1}, {"TXT.SHX", 36}, {"romans.SHP", 36}};
    for (const Case& c : kCases) {
        Font f(Spec(c.face, 240.0f, 1));
        ASSERT_NE(f.f, nullptr) << c.face;
        EXPECT_EQ(f->spec.charset, c.charset) << c.face;
    }
    Font sans(Spec("Liberation Sans", 300.0f));
    ASSERT_NE(sans.f, nullptr);
    EXPECT_EQ(sans->spec.charset, 0);   // the row's
    EXPECT_GT(sans->ascent, 200.0);
    EXPECT_GT(sans->descent, 40.0);
    EXPECT_EQ(sans->widthScale, 1.0);
    EXPECT_EQ(sans->heightScale, 1.0);
    EXPECT_NE(FNT_FontGetFontData(sans), nullptr);
    FNT_FontSize size{};
    ASSERT_EQ(FNT_FontGetFontSize(sans, &size), 0);
    EXPECT_GT(size.v[0], 300);   // the cell: its em is the height
    EXPECT_GT(size.v[1], 0);
    EXPECT_EQ(FNT_FontCreate(nullptr), nullptr);
    EXPECT_EQ(FNT_FontGetFontSize(nullptr, &size), -1);
}

// A font made again from the same spec is the object made with nothing kept from before,
// whatever changed in between, and a block of its own.
TEST_F(Objects, FontsMadeAgainFollowWhatChangedInBetween) {
    // Defines or redefines one face. Only the ascent varies, so a font that still shows the old
    // ascent was made from something kept.
    auto define = [](int16_t ascent) {
        FontDescription d{};
        snprintf(d.faceName, sizeof d.faceName, "Vx Made Face");
        d.kind = 1;
        d.height = 1000, d.ascent = ascent, d.descent = 200, d.externalLeading = 30;
        d.missingWidth = d.averageWidth = 500;
        d.first = 32, d.last = 126;
        for (int c = 32; c <= 126; ++c) d.widths[c] = 500;
        return FNT_DefineFont(&d);
    };
    // Takes the object's raw bytes, padding and pointers included, so two fonts are equal only if
    // creation fills the whole block the same way.
    auto bytes = [](const FontObject* f) {
        const auto* b = reinterpret_cast<const uint8_t*>(f);
        return std::vector<uint8_t>(b, b + sizeof *f);
    };
    // A change either edits the spec for the next font or acts on the library and leaves the spec
    // alone.
    struct Case {
        const char* what;
        std::function<void(FontSpec&)> change;
    } const kCases[] = {
        {"nothing", [](FontSpec&) {}},
        {"the face defined again", [&](FontSpec&) { ASSERT_EQ(define(900), 0); }},
        {"the library closed and its pool made again", [](FontSpec&) { FNT_CloseLib(); }},
        {"the colour", [](FontSpec& s) { s.textColour = 0x123456; }},
        {"the spacings, angles, alignments and caller words",
         [](FontSpec& s) {
             s.charSpacing = -3.5f, s.wordSpacing = 14.25f, s.slant = 150, s.escapement = 900, s.orientation = 450;
             s.vAlign = 24, s.hAlign = 6, s.lineFactor = 1.5f, s.secondColour = 7, s.backColour = 9;
             s.callerWords[0] = 3, s.callerWords[3] = 5;
         }},
        {"the width", [](FontSpec& s) { s.width = 150; }},
        {"the weight", [](FontSpec& s) { s.weight = 700; }},
        {"the height", [](FontSpec& s) { s.height = 480; }},
    };
    for (const char* face : {"Vx Made Face", "Liberation Sans"})
        for (const Case& c : kCases) {
            SCOPED_TRACE(::testing::Message() << face << ": " << c.what);
            // Puts the ascent back to 700, since an earlier round may have left it at 900 or
            // closed the library.
            ASSERT_EQ(define(700), 0);
            FontSpec spec = Spec(face);
            FontObject* first = FNT_FontCreate(&spec);
            ASSERT_NE(first, nullptr);
            FontObject* again = FNT_FontCreate(&spec);
            ASSERT_NE(again, nullptr);
            // Equal bytes at another address: the second font may be copied from something kept,
            // but it must not be the first one handed out again.
            EXPECT_NE(again, first);
            EXPECT_EQ(bytes(again), bytes(first));
            FNT_FontDestroy(again);
            c.change(spec);
            FontObject* after = FNT_FontCreate(&spec);
            ASSERT_NE(after, nullptr);
            NoteFontChange();   // nothing kept counts any more
            FontObject* fresh = FNT_FontCreate(&spec);
            ASSERT_NE(fresh, nullptr);
            // The font made right after the change must match one made with nothing kept, so a
            // stale copy shows up as a difference.
            EXPECT_EQ(bytes(after), bytes(fresh));
            EXPECT_EQ(after->pool, CurrentPool());
            // A difference from the first font is expected unless nothing changed, or the made
            // face was redefined while Liberation Sans is under test, which that doesn't touch.
            // The eight characters compared are "the face", which begin one case alone.
            if (strcmp(c.what, "nothing") != 0 && (strcmp(face, "Vx Made Face") == 0 || strncmp(c.what, "the face", 8) != 0))
                EXPECT_NE(bytes(after), bytes(first));
            // The first stays the caller's own, whatever was made since.
            if (strncmp(c.what, "the library", 11) != 0) EXPECT_EQ(first->spec.height, 240.0f);
            // The first font is destroyed even when the library that made it has been closed, so
            // its release can't depend on the old pool.
            FNT_FontDestroy(first);
            FNT_FontDestroy(after);
            FNT_FontDestroy(fresh);
        }
}

TEST_F(Objects, RowsWithAndWithoutSizesGiveTheirMetrics) {
    // The rows must go into the pool the library itself uses, or FNT_FontCreate would not find
    // them by name.
    FontPool* pool = EnsurePool();
    ASSERT_NE(pool, nullptr);
    ASSERT_GE(AddFont(pool, "Test Sans", SansStream()), 0);
    // A row with no size block, so metrics can't come from a stored size and no character has a
    // width.
    std::vector<T> bare = {N(10), B(59, 6), B(53, 0), S(74, 0x22), N(11)};
    const int32_t bareRow = AddFont(pool, "Bare Face", bare);
    {
        // The 12-unit size is nearest: height 261, ascent 218, descent 43, no leading at 240.
        Font f(Spec("Test Sans", 240.0f));
        ASSERT_NE(f.f, nullptr);
        // Scaled to the height asked for: 218 * 240 / 261 is about 200.46 and 43 * 240 / 261 about
        // 39.54, which add up to 240.
        EXPECT_DOUBLE_EQ(f->ascent, 218.0 * 240 / 261);
        EXPECT_DOUBLE_EQ(f->descent, 43.0 * 240 / 261);
        // The factor is a float widened to double; the double 0.0025 differs slightly and could
        // fail an exact comparison. At height 240 the gap is about 0.6.
        EXPECT_DOUBLE_EQ(f->gap, double(0.0025f) * 240);
    }
    ASSERT_GE(bareRow, 0);
    {
        Font f(Spec("Bare Face", 400.0f));
        ASSERT_NE(f.f, nullptr);
        // Without sizes the height is split three to one: 400 gives an ascent of 300 and a descent
        // of 100.
        EXPECT_DOUBLE_EQ(f->ascent, 300.0);
        EXPECT_DOUBLE_EQ(f->descent, 100.0);
        EXPECT_DOUBLE_EQ(f->gap, double(0.0025f) * 400);
        float w = 0;
        EXPECT_EQ(FNT_FontGetStringWidth(f, "ab", 2, 1, &w), -1);
        EXPECT_EQ(FNT_FontQueryCharWidAvailable(f, 'a'), 0);
    }
}

TEST_F(Objects, RemapStyleAndFactorsApply) {
    RemapTbl* table = FNT_RemapTblCreate();
    ASSERT_NE(table, nullptr);
    RemapRecord r{};
    snprintf(r.source, sizeof r.source, "Foreign Face");
    snprintf(r.target, sizeof r.target, "Liberation Sans");
    r.widthFactor = 2.0f;
    r.heightFactor = 1.5f;
    r.styleFlags = FNT_REMAP_BOLD | FNT_REMAP_ITALIC | FNT_REMAP_UNDERLINE | FNT_REMAP_STRIKEOUT;
    ASSERT_EQ(FNT_RemapTblDefineRemap(table, &r), 0);
    FontSpec s = Spec("Foreign Face");
    // The spec starts with 3 in the underline bits, 0x30, so the test can tell a replaced
    // underline kind from one merely OR-ed in, which would leave 3.
    s.flags = 3u << 4;   // another underline kind
    FontObject* f = FNT_FontCreateWithRemapTbl(&s, table);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(strncmp(f->spec.faceName, "Liberation Sans", 15), 0) << f->spec.faceName;
    EXPECT_EQ(f->spec.weight, 700);
    EXPECT_EQ(f->spec.italic, 1);
    // The mask 0x71 keeps the underline bits and the lowest bit. 0x11 means underline kind 1 and
    // strikeout set.
    EXPECT_EQ(f->spec.flags & 0x71u, 0x11u);
    // Spec and scale are multiplied because the test doesn't care which of them carries the remap
    // factor: width 1 * 2 = 2, height 240 * 1.5 = 360.
    EXPECT_FLOAT_EQ(f->spec.widthFactor * float(f->widthScale), 2.0f);
    EXPECT_FLOAT_EQ(f->spec.height * float(f->heightScale), 360.0f);
    FNT_FontDestroy(f);
    FNT_RemapTblDestroy(table);
}

TEST_F(Objects, Win31ConstructorsFillTheSpec) {
    SEL_LOGFONT lf{};
    lf.height = 300;
    lf.escapement = 450;
    lf.orientation = 900;
    lf.weight = 700;
    lf.italic = 1;
    // Underline 9 and strikeout 3 are odd on purpose: any nonzero value must become a single 1 in
    // its flag, or the 9 would spill into higher bits.
    lf.underline = 9;
    lf.strikeOut = 3;
    snprintf(lf.faceName, sizeof lf.faceName, "Liberation Serif");
    FontObject* a = FNT_FontCreateIndirectWin31(&lf);
    // The same font through the call with separate arguments. It also passes a width of 20, which
    // the shared checks leave out.
    FontObject* b = FNT_FontCreateWin31(300, 20, 450, 900, 700, 1, 9, 3, 0, 0, 0, 0, 0, "Liberation Serif");
    for (FontObject* f : {a, b}) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->spec.height, 300.0f);
        EXPECT_EQ(f->spec.escapement, 450.0f);
        EXPECT_EQ(f->spec.orientation, 900.0f);
        EXPECT_EQ(f->spec.flags, (1u << 4) | 1u);
        EXPECT_EQ(f->spec.textColour, 0xFFFFFFu);
        EXPECT_EQ(f->spec.callerWords[1], 1u);
        EXPECT_EQ(f->spec.lineFactor, 1.0f);
    }
    FNT_FontDestroy(a);
    // This one goes back through SEL_FreeDSP, which releases a font object just as FNT_FontDestroy
    // does for the other.
    SEL_FreeDSP(b);
}

TEST_F(Objects, QueriesByName) {
    int32_t type = 0;
    EXPECT_EQ(FNT_GetFontType("", 40, &type), 0);
    EXPECT_EQ(type, kType1);
    EXPECT_EQ(FNT_GetFontType("Liberation Sans", 0, &type), 0);
    EXPECT_EQ(type, kSystem);
    EXPECT_EQ(FNT_GetFontType("No Such Face At All", 0, &type), -1);

    // The 0xAB filling makes any write to the record visible: a face that needs no replacement
    // returns 0 and must leave the caller's record as it was.
    RemapRecord untouched;
    memset(&untouched, 0xAB, sizeof untouched);
    RemapRecord r = untouched;
    EXPECT_EQ(FNT_QueryRemap("Liberation Sans", 0, nullptr, &r), 0);
    EXPECT_EQ(memcmp(&r, &untouched, sizeof r), 0);
    RemapRecord sub{};
    // 1 reports a substitution, and the record then names the face used instead.
    EXPECT_EQ(FNT_QueryRemap("No Such Face At All", 0, nullptr, &sub), 1);
    EXPECT_NE(sub.target[0], 0);

    // The caller's name is cut at 80 and receives the resolved face.
    char name[FNT_NAME_SIZE + 40];
    memset(name, 'x', sizeof name);
    name[sizeof name - 1] = 0;
    FNT_FontSize size{};
    int32_t substituted = -1;
    EXPECT_EQ(FNT_GetFontSize(name, &size, &substituted), 0);
    EXPECT_EQ(substituted, 1);
    EXPECT_LE(strlen(name), size_t(FNT_MAX_NAME));
    char known[FNT_NAME_SIZE] = "Liberation Sans";
    EXPECT_EQ(FNT_GetFontSize(known, &size, &substituted), 0);
    EXPECT_EQ(substituted, 0);
    EXPECT_EQ(strncmp(known, "Liberation Sans", 15), 0) << known;
    EXPECT_GT(size.v[0], 0);

    std::vector<int32_t> points(2 * 16384), counts(64);
    // c goes in as the room in counts and comes back as the number of contours. An O has two, the
    // outer edge and the hole.
    int32_t n = 0, c = 64;
    EXPECT_EQ(FNT_GetGlyphOutline("Liberation Sans", 'O', 0, points.data(), &n, counts.data(), &c, -1), 0);
    EXPECT_EQ(c, 2);
    EXPECT_GT(n, 16);
    // The last call overwrote both, so they are set again before they serve as input.
    n = 0, c = 64;
    EXPECT_EQ(FNT_GetGlyphOutline("No Such Face At All", 'O', 0, points.data(), &n, counts.data(), &c, -1), 601);
    EXPECT_EQ(FNT_FontIsResourceEmpty(kSystem), 0);

    int32_t families = 0;
    // The upper 16 bits of the second argument hold the font kind. Returning 0 lets the
    // enumeration go on, and the counter travels through the context pointer.
    FNT_FontEnumFontFamilies([](const void*, uint32_t kind, void* n) {
        if ((kind >> 16) == kSystem) ++*static_cast<int32_t*>(n);
        return 0;
    }, &families);
    // At least the three faces linked into the folder.
    EXPECT_GE(families, 3);
    EXPECT_EQ(FNT_FontEnumFontLanguageGroups(2, nullptr, nullptr), -1);
}

// The description files: written back by the end, imported by the next start.
TEST_F(Objects, DescriptionFilesAreWrittenAtTheEndAndImportedAtTheStart) {
    namespace fs = std::filesystem;
    const std::string dir = folders_.dir() + "/fdi";
    fs::create_directories(dir);
    snprintf(sys_->fontDatabaseImport, sizeof sys_->fontDatabaseImport, "%s/*.fdi", dir.c_str());
    // The library has to have started, or the end would have no pool to write from.
    ASSERT_NE(EnsurePool(), nullptr);
    FNT_CloseLib();
    EXPECT_TRUE(fs::exists(dir + "/fonts.fdi"));
    EXPECT_EQ(CurrentPool(), nullptr);

    // One face per file, exported from a pool of its own.
    auto write = [&](const char* file, const char* face) {
        // The qualified name is needed: inside the fixture, plain Spec means the one that takes a
        // face name.
        FLR_FileSpec db = fnttest::Spec(folders_.dir() + "/docs/other.fdb");
        FontPool* p = FNT_PoolCreate(&db);
        ASSERT_GE(AddFont(p, face, SansStream()), 0);
        FLR_FileSpec out = fnttest::Spec(dir + "/" + file);
        fs::remove(dir + "/" + file);
        ASSERT_EQ(FNT_PoolExportFont(p, -1, &out), 0);
        FNT_PoolDestroy(p);
    };
    write("a.fdi", "Alpha Face");
    write("Fonts.fdi", "Beta Face");
    // Differs from the file before by case alone, so the folder holds both. The import takes one
    // of the two: Beta is found and Gamma isn't.
    write("fonts.fdi", "Gamma Face");
    // This first query starts the library again, which is when the import runs; the files
    // therefore have to be written before it.
    EXPECT_EQ(FNT_GetFontData("Alpha Face", nullptr), 0);
    EXPECT_EQ(FNT_GetFontData("Beta Face", nullptr), 0);
    EXPECT_EQ(FNT_GetFontData("Gamma Face", nullptr), -1);
    FNT_CloseLib();

    // A setting naming the one file takes it whatever its case.
    snprintf(sys_->fontDatabaseImport, sizeof sys_->fontDatabaseImport, "%s/FONTS.FDI", dir.c_str());
    write("FONTS.FDI", "Delta Face");
    EXPECT_EQ(FNT_GetFontData("Delta Face", nullptr), 0);
    // Alpha's file is still in the folder, but the setting no longer covers it, and faces imported
    // by the earlier start don't stay.
    EXPECT_EQ(FNT_GetFontData("Alpha Face", nullptr), -1);
    FNT_CloseLib();

    // Nothing is written without the setting.
    fs::remove_all(dir);
    fs::create_directories(dir);
    sys_->fontDatabaseImport[0] = 0;
    ASSERT_NE(EnsurePool(), nullptr);
    FNT_CloseLib();
    EXPECT_TRUE(fs::is_empty(dir));
}

} // namespace
