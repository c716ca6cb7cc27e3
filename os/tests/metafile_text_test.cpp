// Text on recording contexts: fonts, colours, alignment and text calls become the formats'
// font and text records (a deleted font's slot taken by the next), and a recorded drawing
// plays back as the same calls made directly, through both formats and their conversions.
// The path clip of the Windows format is written as the region the path encloses.
#include "font_support.h"
#include "metafile_support.h"

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace mftest;

namespace {

// Draws one fixed scene of text and a path clip, either straight onto a canvas or into a recording
// context whose bits are then kept, and checks that both give the same pixels. The bits are also
// walked record by record to see which object slots are used and how text is laid out inside a
// record. Other cases convert the picture between EMF and WMF, damage text records before play,
// draw at extreme coordinates and record prefix underlines. Several tests share the scene, so
// changing it shifts the expected font and text counts and the golden listings.
constexpr int kW = 220, kH = 160;

// Escapement is in tenths of a degree, so 450 turns the line by 45 degrees. Orientation is set to
// the same value so that the glyphs turn with their baseline. A negative height asks for the
// character height, not the cell height.
os::font::LogFontA Font(const char* face, int32_t height, int32_t escapement = 0, int32_t weight = 400) {
    os::font::LogFontA lf = fonttest::Record(face, height, weight);
    lf.escapement = lf.orientation = escapement;
    return lf;
}

// Straight, turned, opaque and clipped text in three fonts, the first deleted before the
// third is made; then a fill through a path clip.
void DrawWords(HDC dc) {
    // Runs before any font is made, so that the direct drawing and the recording pick their faces
    // from the same folders.
    fonttest::FixFolders();
    os::font::LogFontA a = Font("Arial", -20), b = Font("Arial", -18, 450), c = Font("Liberation Serif", -16, 0, 700);
    os::font::HFONT plain = os::font::CreateFontIndirectA(&a), turned = os::font::CreateFontIndirectA(&b);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(200, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    os::font::SetTextAlign(dc, os::font::TA_BASELINE);
    HGDIOBJ old = SelectObject(dc, plain);
    os::font::TextOutA(dc, 8, 26, "Vexilor 12.5", 12);
    SelectObject(dc, turned);
    const char16_t wide[] = u"Gr\u00fc\u00dfe";
    // The count is given without the terminator: the literal holds five UTF-16 units, two of them
    // outside ASCII, which the EMF test reads back unchanged.
    os::font::ExtTextOutW(dc, 20, 140, 0, nullptr, wide, 5, nullptr);
    SelectObject(dc, plain);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 230, 0));
    SetTextColor(dc, RGB(0, 0, 160));
    os::font::SetTextAlign(dc, os::font::TA_TOP | os::font::TA_LEFT);
    Rect box{110, 40, 200, 62};
    // Five advances of 14 from x = 112 end at 182, inside the box that ends at 200, so the opaque
    // fill is seen past the last letter.
    const int32_t dx[] = {14, 14, 14, 14, 14};
    os::font::ExtTextOutA(dc, 112, 42, os::font::ETO_OPAQUE | os::font::ETO_CLIPPED, &box, "Wider", 5, dx);
    // The context's own font goes back in before the delete, as GDI objects should not be deleted
    // while selected. In a WMF recording this selection also writes a font, which is why that
    // format counts four fonts where EMF counts three.
    SelectObject(dc, old);
    DeleteObject(plain);
    os::font::HFONT bold = os::font::CreateFontIndirectA(&c);
    SelectObject(dc, bold);
    SetBkMode(dc, TRANSPARENT);
    Rect lines{100, 70, 215, 110};
    // A length of -1 means up to the terminator. The line break makes two text records out of this
    // one call, so the scene yields five texts from four calls.
    os::font::DrawTextA(dc, "Two lines\ncentred", -1, &lines, os::font::DT_CENTER);
    SelectObject(dc, old);
    DeleteObject(bold);
    DeleteObject(turned);
    // A clip from a path: only the triangle of the fill shows.
    BeginPath(dc);
    MoveToEx(dc, 150, 115, nullptr);
    LineTo(dc, 210, 155);
    LineTo(dc, 120, 155);
    CloseFigure(dc);
    EndPath(dc);
    SelectClipPath(dc, RGN_COPY);
    // The fill starts at y = 100 and spans the full width, well beyond the triangle (x 120 to 210,
    // y 115 to 155). A clip lost on the way would therefore show up as many extra green pixels.
    Rect all{0, 100, kW, kH};
    HBRUSH green = CreateSolidBrush(RGB(0, 150, 0));
    FillRect(dc, &all, green);
    // A null region lifts the clip, so whatever is drawn on this context next is not cut to the
    // triangle.
    SelectClipRgn(dc, 0);
    DeleteObject(green);
}

// Counts the pixels that are not white. White reads as 1 on a one-bit canvas and as 0xFFFFFF on
// the others, hence the two comparison values.
int Inked(Canvas& a) {
    std::vector<uint8_t> x = a.Bits();
    int n = 0;
    for (int j = 0; j < a.h; ++j)
        for (int i = 0; i < a.w; ++i) n += (a.Px(x, i, j) & 0xFFFFFF) != (a.bits == 1 ? 1u : 0xFFFFFFu);
    return n;
}

std::vector<uint8_t> RecordEmf() {
    // The frame matches kW x kH pixels of the screen, so playing into a rectangle of that size
    // maps one recorded unit to one pixel, and an exact comparison is possible.
    Rect frame = PixelFrame(kW, kH);
    // The description is two strings closed by an empty one: the literal's own terminator supplies
    // the last null.
    HDC mdc = CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0text\0");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_NE(mdc, 0u);
    DrawWords(mdc);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    std::vector<uint8_t> b = EmfBytes(mf);
    DeleteEnhMetaFile(mf);
    return b;
}

// Unlike the EMF recorder this takes no frame: the scene's coordinates are played as they stand
// through the mapping of the target context.
std::vector<uint8_t> RecordWmf() {
    HDC mdc = CreateMetaFileA(nullptr);
    EXPECT_NE(mdc, 0u);
    DrawWords(mdc);
    HMETAFILE mf = CloseMetaFile(mdc);
    std::vector<uint8_t> b = WmfBytes(mf);
    DeleteMetaFile(mf);
    return b;
}

// Makes a handle from the bits, plays it and frees it, also when the play fails, so that the
// fixture's metafile count still holds. A refused handle gives false without a play. Only the
// enhanced format takes a target rectangle.
bool PlayBits(Canvas& c, bool enhanced, const std::vector<uint8_t>& bits) {
    bool ok;
    if (enhanced) {
        HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<uint32_t>(bits.size()), bits.data());
        Rect to{0, 0, kW, kH};
        ok = mf && PlayEnhMetaFile(c.dc, mf, &to);
        DeleteEnhMetaFile(mf);
    } else {
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<uint32_t>(bits.size()), bits.data());
        ok = mf && PlayMetaFile(c.dc, mf);
        DeleteMetaFile(mf);
    }
    return ok;
}

using MetafileText = MetafileTest;

TEST_F(MetafileText, RecordedTextPlaysBackAsDrawnDirectly) {
    for (bool enhanced : {true, false}) {
        std::vector<uint8_t> bits = enhanced ? RecordEmf() : RecordWmf();
        // The same bits are played at both depths, so the recording must not depend on the depth
        // of the canvas it ends up on.
        for (int depth : {1, 32}) {
            Canvas direct(kW, kH, depth), played(kW, kH, depth);
            White(direct);
            White(played);
            DrawWords(direct.dc);
            ASSERT_TRUE(PlayBits(played, enhanced, bits)) << enhanced;
            // Two blank canvases would also be equal; this floor makes sure that the scene was
            // drawn at all.
            EXPECT_GT(Inked(direct), 1500);
            EXPECT_EQ(Differ(direct, played), 0) << (enhanced ? "EMF " : "WMF ") << depth << " bits";
        }
    }
}

// The record selection, frozen (VX_UPDATE_GOLDEN=1 rewrites the listings after a change
// that is meant), and the slot of the deleted font taken by the next one.
std::string Listing(const std::vector<RecordView>& recs) {
    // One line of type and size for each record, such as "82 332" for an EMF font. Field values
    // are not listed, so the tests check those themselves.
    std::ostringstream out;
    for (const RecordView& r : recs) out << r.type << " " << r.size << "\n";
    return out.str();
}

// Compares with the stored listing, or rewrites it when the variable is set, whatever its value. A
// failed ASSERT here leaves only this function, and the calling test goes on with its own checks.
void CheckGolden(const std::string& name, const std::string& got) {
    std::string path = std::string(VX_TEST_SOURCE_DIR) + "/data/" + name;
    if (std::getenv("VX_UPDATE_GOLDEN")) {
        const std::string temp = path + ".part";
        // The stream is a temporary, closed at the end of this statement, so the text is complete
        // before the rename puts it in place of the old listing.
        std::ofstream(temp) << got;
        ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "golden listing missing: " << path;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << name;
}

[[maybe_unused]] constexpr uint32_t kEmrSelectObject = 37, kEmrDeleteObject = 40, kEmrExtCreateFont = 82, kEmrTextW = 84,
                   kEmrTextAlign = 22;
constexpr uint32_t kMetaSelectObject = 0x012D, kMetaDeleteObject = 0x01F0, kMetaCreateFont = 0x02FB,
                   kMetaExtTextOut = 0x0A32, kMetaSelectClipRegion = 0x012C, kMetaCreateRegion = 0x06FF;

TEST_F(MetafileText, EnhancedRecordsOfTextAndFonts) {
    std::vector<uint8_t> b = RecordEmf();
    std::vector<RecordView> recs = EmfRecords(b);
    CheckGolden("metafile_text_emf.txt", Listing(recs));
    std::vector<uint32_t> fontSlots, deleted;
    std::vector<std::u16string> texts;
    int aligns = 0;
    for (const RecordView& r : recs) {
        if (r.type == kEmrExtCreateFont) {
            // An EMF record starts with four bytes of type and four of size, so the slot number is
            // the first field, at 8.
            fontSlots.push_back(Le32(b, r.at + 8));
            EXPECT_EQ(r.size, 332u);
        }
        if (r.type == kEmrDeleteObject) deleted.push_back(Le32(b, r.at + 8));
        if (r.type == kEmrTextAlign) ++aligns;
        if (r.type == kEmrTextW) {
            // The text block starts at 36: 8 bytes of type and size, 16 of bounds, 4 of mode and 8
            // of scales. The reference point takes 8 more, which puts the count at 44 and the
            // string offset at 48; options and a rectangle follow, and the advances offset is at
            // 72. Both offsets count from the start of the record.
            uint32_t n = Le32(b, r.at + 44), off = Le32(b, r.at + 48), offDx = Le32(b, r.at + 72);
            std::u16string s;
            for (uint32_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(Le16(b, r.at + off + 2 * i)));
            texts.push_back(s);
            EXPECT_NE(offDx, 0u) << "every text carries its advances";
        }
    }
    // Three and not four: an EMF selects a stock font by its stock number, without a record that
    // creates it.
    ASSERT_EQ(fontSlots.size(), 3u);
    ASSERT_FALSE(deleted.empty());
    EXPECT_EQ(deleted[0], fontSlots[0]);
    EXPECT_EQ(fontSlots[2], fontSlots[0]) << "the third font takes the freed slot";
    // The scene sets the alignment twice, to the baseline and back to the top.
    EXPECT_GE(aligns, 2);
    std::vector<std::u16string> want{u"Vexilor 12.5", u"Gr\u00fc\u00dfe", u"Wider", u"Two lines", u"centred"};
    EXPECT_EQ(texts, want);
}

TEST_F(MetafileText, WindowsRecordsOfTextFontsAndThePathClip) {
    std::vector<uint8_t> b = RecordWmf();
    std::vector<RecordView> recs = WmfRecords(b);
    CheckGolden("metafile_text_wmf.txt", Listing(recs));
    // Slots are implicit: the lowest free one. Follow them to see the freed font's reused.
    std::vector<int> slots;   // 1 font, 2 other
    // Hands out slots as a player does: the first empty entry, else a new one at the end. With {1,
    // 1, 1} and slot 0 deleted the table is {0, 1, 1}, and the next font gets 0 again.
    auto take = [&](int kind) {
        for (size_t i = 0; i < slots.size(); ++i)
            if (!slots[i]) return slots[i] = kind, static_cast<int>(i);
        slots.push_back(kind);
        return static_cast<int>(slots.size() - 1);
    };
    std::vector<int> fontAt;
    int freedFont = -1, texts = 0, pathClips = 0;
    bool lastRegion = false;
    for (const RecordView& r : recs) {
        uint16_t fn = static_cast<uint16_t>(r.type);
        // Each kind of creating record has to take a slot here, even if only fonts are looked at
        // later; one missed record would shift the numbers of the objects after it.
        if (fn == kMetaCreateFont) fontAt.push_back(take(1));
        else if (fn == kMetaCreateRegion) take(2), lastRegion = true;
        else if ((fn & 0xFF) == 0xF7 || (fn & 0xFF) == 0xFA || (fn & 0xFF) == 0xFC || fn == 0x0142) take(2);
        if (fn == kMetaDeleteObject) {
            // A WMF record starts with four bytes of size in words and two of function number, so
            // its first parameter is at 6.
            int i = Le16(b, r.at + 6);
            // Only the first font deleted is kept, which is the scene's first font; later deletes
            // just empty their slots.
            if (slots[static_cast<size_t>(i)] == 1 && freedFont < 0) freedFont = i;
            slots[static_cast<size_t>(i)] = 0;
        }
        if (fn == kMetaSelectClipRegion && lastRegion) ++pathClips;
        if (fn == kMetaExtTextOut) {
            ++texts;
            uint16_t n = Le16(b, r.at + 10), opts = Le16(b, r.at + 12);
            // The 8-byte rectangle is present only with the opaque (2) or clipped (4) option. The
            // string is padded to an even length, and two bytes of advance follow for each
            // character. "Wider" with its box takes 14 + 8 + 6 + 10 = 38 bytes, "Vexilor 12.5"
            // without one 14 + 12 + 24 = 50.
            size_t str = r.at + 14 + ((opts & 6) ? 8 : 0);
            EXPECT_EQ(r.size, str - r.at + (n + 1) / 2 * 2 + 2u * n) << "text and advances";
        }
        // A selection may name only a slot that an earlier record has filled at some time.
        if (fn == kMetaSelectObject) ASSERT_LT(Le16(b, r.at + 6), slots.size());
    }
    // The format has no stock objects: the context's own font, selected back, is written too.
    ASSERT_EQ(fontAt.size(), 4u);
    EXPECT_EQ(freedFont, fontAt[0]);
    EXPECT_EQ(fontAt[3], fontAt[0]) << "the third font takes the freed slot";
    EXPECT_EQ(texts, 5);
    EXPECT_GE(pathClips, 1) << "the path clip is written as a region";
}

TEST_F(MetafileText, TextSurvivesTheConversions) {
    std::vector<uint8_t> emf = RecordEmf();
    HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<uint32_t>(emf.size()), emf.data());
    ASSERT_NE(mf, 0u);
    // Called without a buffer it returns the size needed; more than 18 means that something
    // follows the header.
    uint32_t n = GetWinMetaFileBits(mf, 0, nullptr, MM_ANISOTROPIC, 0);
    ASSERT_GT(n, 18u);
    std::vector<uint8_t> wmf(n);
    ASSERT_EQ(GetWinMetaFileBits(mf, n, wmf.data(), MM_ANISOTROPIC, 0), n);
    int texts = 0, fonts = 0;
    for (const RecordView& r : WmfRecords(wmf)) texts += r.type == kMetaExtTextOut, fonts += r.type == kMetaCreateFont;
    EXPECT_EQ(texts, 5);
    EXPECT_EQ(fonts, 4);   // with the stock font, which this format lacks
    Rect frame = PixelFrame(kW, kH);
    // The extents are in 0.01 mm, the unit PixelFrame returns, so the picture converted back has
    // the size of the first one.
    MetaFilePict pict{MM_ANISOTROPIC, frame.right, frame.bottom, 0};
    HENHMETAFILE back = SetWinMetaFileBits(n, wmf.data(), 0, &pict);
    ASSERT_NE(back, 0u);
    std::vector<uint8_t> again = EmfBytes(back);
    texts = fonts = 0;
    for (const RecordView& r : EmfRecords(again)) texts += r.type == kEmrTextW, fonts += r.type == kEmrExtCreateFont;
    EXPECT_EQ(texts, 5);
    // Still four: the stock font became an ordinary one on the way through WMF, and the conversion
    // back does not turn it into a stock font again.
    EXPECT_EQ(fonts, 4);
    Canvas a(kW, kH, 32), c(kW, kH, 32);
    White(a);
    White(c);
    Rect to{0, 0, kW, kH};
    ASSERT_TRUE(PlayEnhMetaFile(a.dc, mf, &to));
    ASSERT_TRUE(PlayEnhMetaFile(c.dc, back, &to));
    // The Windows format rounds to its 0.01 mm units: text may move by a pixel.
    EXPECT_LT(Differ(a, c), kW * kH / 25);
    DeleteEnhMetaFile(mf);
    DeleteEnhMetaFile(back);
}

TEST_F(MetafileText, BadTextRecordsEndThePlay) {
    std::vector<uint8_t> emf = RecordEmf();
    for (const RecordView& r : EmfRecords(emf)) {
        if (r.type != kEmrTextW) continue;
        for (size_t field : {44u, 48u, 72u}) {   // count, string offset, advances offset
            std::vector<uint8_t> bad = emf;
            // Sets the top byte of a little-endian 32-bit field, so the value is at least
            // 0x7F000000, far beyond the bits yet still positive as a signed number.
            bad[r.at + field + 3] = 0x7F;
            Canvas c(kW, kH, 32);
            HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<uint32_t>(bad.size()), bad.data());
            // The handle is still granted, since the record sizes are intact; the damage has to be
            // found during the play.
            ASSERT_NE(mf, 0u);
            Rect to{0, 0, kW, kH};
            EXPECT_FALSE(PlayEnhMetaFile(c.dc, mf, &to)) << field;
            DeleteEnhMetaFile(mf);
        }
        break;
    }
    std::vector<uint8_t> wmf = RecordWmf();
    for (const RecordView& r : WmfRecords(wmf)) {
        if (r.type != kMetaExtTextOut) continue;
        std::vector<uint8_t> bad = wmf;
        bad[r.at + 10] = 0xFF;   // more characters than the record holds
        // With the byte before it the count becomes 0x7FFF, 32767 characters.
        bad[r.at + 11] = 0x7F;
        Canvas c(kW, kH, 32);
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<uint32_t>(bad.size()), bad.data());
        ASSERT_NE(mf, 0u);
        EXPECT_FALSE(PlayMetaFile(c.dc, mf));
        DeleteMetaFile(mf);
        break;
    }
}

// Text placed at the far ends of the coordinate range (a played record can ask for that):
// nothing shows, nothing overflows, and an underlined opaque run does not walk the range.
TEST_F(MetafileText, TextAtTheEndsOfTheRangeDrawsNothing) {
    fonttest::FixFolders();
    os::font::LogFontA lf = Font("Arial", -20);
    lf.underline = 1;
    os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
    // Ten units are left before the end of the range, less than the width of the text, so adding
    // the width to the position in 32 bits would overflow.
    for (int32_t at : {INT32_MAX - 10, INT32_MIN + 10}) {
        Canvas c(kW, kH, 32);
        White(c);
        HGDIOBJ old = SelectObject(c.dc, f);
        SetBkMode(c.dc, OPAQUE);
        EXPECT_TRUE(os::font::ExtTextOutA(c.dc, at, at, 0, nullptr, "Far away", 8, nullptr));
        // Here x is on the canvas and only y is far away, so the run cannot be dropped for its
        // horizontal place. Drawing nothing still counts as success.
        EXPECT_TRUE(os::font::ExtTextOutA(c.dc, 10, at, 0, nullptr, "Far down", 8, nullptr));
        EXPECT_EQ(Inked(c), 0) << at;
        SelectObject(c.dc, old);
    }
    DeleteObject(f);
}

} // namespace

namespace {

// DrawText's prefix underlines: drawn on the context and carried by both formats, so a
// played picture shows them where the direct drawing has them.
void DrawPrefixed(HDC dc) {
    fonttest::FixFolders();
    os::font::LogFontA lf = Font("Liberation Sans", -18);
    os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 160));
    Rect box{10, 10, 210, 40};
    // An ampersand is not drawn but underlines the next character: F and x here, v in the next
    // call, three underlines in all.
    os::font::DrawTextA(dc, "&File and E&xit", -1, &box, os::font::DT_LEFT);
    Rect centred{10, 60, 210, 100};
    os::font::DrawTextA(dc, "Sa&ve as", -1, &centred, os::font::DT_CENTER | os::font::DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(f);
}

TEST_F(MetafileText, DrawTextPrefixUnderlinesAreRecorded) {
    for (bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "EMF" : "WMF");
        HDC mdc;
        if (enhanced) {
            Rect frame = PixelFrame(kW, kH);
            mdc = CreateEnhMetaFileA(0, nullptr, &frame, "VEXILOR\0prefix\0");
        } else {
            mdc = CreateMetaFileA(nullptr);
        }
        ASSERT_NE(mdc, 0u);
        DrawPrefixed(mdc);
        std::vector<uint8_t> bits;
        if (enhanced) {
            HENHMETAFILE mf = CloseEnhMetaFile(mdc);
            bits = EmfBytes(mf);
            DeleteEnhMetaFile(mf);
        } else {
            HMETAFILE mf = CloseMetaFile(mdc);
            bits = WmfBytes(mf);
            DeleteMetaFile(mf);
        }
        Canvas direct(kW, kH, 32), played(kW, kH, 32), bare(kW, kH, 32);
        White(direct);
        White(played);
        White(bare);
        DrawPrefixed(direct.dc);
        ASSERT_TRUE(PlayBits(played, enhanced, bits));
        EXPECT_EQ(Differ(direct, played), 0);
        // Without the marks the picture has fewer inked pixels: the underlines are there.
        os::font::LogFontA lf = Font("Liberation Sans", -18);
        // The same fonts, boxes and flags as DrawPrefixed, with the ampersands left out. The two
        // have to be changed together, or the count of inked pixels no longer isolates the
        // underlines.
        os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(bare.dc, f);
        SetBkMode(bare.dc, TRANSPARENT);
        SetTextColor(bare.dc, RGB(0, 0, 160));
        Rect box{10, 10, 210, 40};
        os::font::DrawTextA(bare.dc, "File and Exit", -1, &box, os::font::DT_LEFT);
        Rect centred{10, 60, 210, 100};
        os::font::DrawTextA(bare.dc, "Save as", -1, &centred, os::font::DT_CENTER | os::font::DT_SINGLELINE);
        SelectObject(bare.dc, old);
        DeleteObject(f);
        EXPECT_GT(Inked(played), Inked(bare) + 10);
        // The underline fills are in the records, their brush deleted after them.
        int fills = 0;
        if (enhanced) {
            for (const RecordView& r : EmfRecords(bits)) fills += r.type == 76;   // a pattern blit
        } else {
            for (const RecordView& r : WmfRecords(bits)) fills += r.type == 0x061D;
        }
        // One fill for each marked letter, in either format.
        EXPECT_EQ(fills, 3);
    }
}

} // namespace
