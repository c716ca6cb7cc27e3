// The output driver's elements: clip groups, dash records, colours, style records, the page
// box settings, fonts and text.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "psi_document_util.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_clor.h"
#include "vx/msg.h"
#include "psidyna.h"

using namespace psi_doc;

namespace {
// The tests change process-wide file settings and open documents, so the fixture owns both. page()
// may be called several times in one test, and each document it opens stays open until TearDown,
// which lets a test hold two pages and compare them.
class PsiDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<psi_peer::PeerTempDir>("psi_drv_");
        ASSERT_FALSE(folder->path.empty());
        settings = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        ASSERT_NE(settings, nullptr);
        // The struct is copied by value because tests write straight through the settings pointer.
        // TearDown puts this copy back, so a setting changed by one test does not reach the next.
        saved = *settings;
    }
    void TearDown() override {
        // Documents go first, while the settings they were opened under are still in force and
        // their files still exist: the temporary folder is a member, so it outlives TearDown.
        for (PsiDocument* d : open) psi_DestroyDocument(d);
        *settings = saved;
    }
    // Page 1 of a document of the text.
    OBJ_Object* page(const std::string& text, PsiDocument** out = nullptr) {
        // The count of open documents names the file, giving d0.ps, d1.ps and so on, so a later
        // page does not overwrite the file behind an open document.
        const std::string p = write(folder->path, "d" + std::to_string(open.size()) + ".ps", text);
        const FLR_FileSpec s = specOf(p);
        PsiDocument* d = psi_CreateDocument(&s, 1200);
        if (!d) return nullptr;
        // The document is recorded before its page is loaded, so one whose page fails is still
        // destroyed. A null return therefore means either that the document was not made or that
        // its page did not load.
        open.push_back(d);
        if (out) *out = d;
        return load(d, 0);
    }
    // Looks a line style number up in the dash table of the page itself. The page must have an
    // element descriptor, which is not checked here, so callers assert that the page is not null
    // first.
    static CFG_DashRecord* dash(OBJ_Object* data, uint32_t id) {
        return EGF_GetDashRecordByStyle(static_cast<CFG_DashRecord*>(EEL_GetEdtDesc(data)->dashTable), int32_t(id));
    }
    // Counts the groups whose masked flags are 1, at any depth. Tests mostly compare two such
    // counts instead of expecting a fixed one, since a page may carry a clip group of its own
    // besides those the program asks for.
    static int clipGroups(OBJ_Object* data) {
        int n = 0;
        walk(rootOf(data), [&](EEL_OBJECT* e, int) { n += e->type == EEL_TYPE_GROUP && EEL_GROUP_MSK(e->u.group.groupFlags) == 1; });
        return n;
    }
    std::unique_ptr<psi_peer::PeerTempDir> folder;
    CFG_FileSettings* settings = nullptr;
    CFG_FileSettings saved{};
    std::vector<PsiDocument*> open;
};

// The box is 200 by 100 points with its left edge at 100, and the frame and clip tests expect
// those edges at 100 * 400 / 72 = 555.6 and 300 * 400 / 72 = 1666.7 device units.
const char* const kBoxed = "%!PS-Adobe-3.0\n%%BoundingBox: 100 100 300 200\n%%EndComments\n";
}  // namespace

// Only the two extremes change places: black becomes 0xFFFFFF and white 0. Other colours pack red
// in the high byte, so {1, 2, 3} gives 0x010203. Later tests look for black as 0xFFFFFF for this
// reason.
TEST(PsiDriverColours, ColourWordExchangesBlackAndWhite) {
    const struct {
        int16_t rgb[3];
        uint32_t word;
    } cases[] = {{{0, 0, 0}, 0xFFFFFF}, {{255, 255, 255}, 0}, {{255, 0, 0}, 0xFF0000}, {{1, 2, 3}, 0x010203}};
    for (const auto& c : cases) EXPECT_EQ(psdrv_ColourWord(c.rgb), c.word);
    EXPECT_EQ(psdrv_Darken(0xFF0000), (249u << 16)) << "a Multiply fill of pure red";
    // The drop is not one fixed amount: 255 loses 6 above, while 10 loses all of its 10 here.
    // Small bytes must end at zero without borrowing from the byte next to them.
    EXPECT_EQ(psdrv_Darken(0x050A02), 0u);
}

// Whole records are compared with memcmp, so a byte of the template that changes by accident fails
// the test just as a wrong computed byte does.
TEST(PsiDriverRecords, TemplatesWithTheSetBytes) {
    uint8_t line[PSDRV_LINE_OPACITY];
    psdrv_LineOpacityRecord(0.5, line);
    const uint8_t lineWant[PSDRV_LINE_OPACITY] = {
        0x03, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
        0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x4a, 0x5d, 0x05, 0, 0, 0, 0, 0, 0, 0x20, 0x41};
    EXPECT_EQ(std::memcmp(line, lineWant, sizeof line), 0);
    uint8_t fill[PSDRV_FILL_OPACITY];
    psdrv_FillOpacityRecord(1.0, 0.25, fill);
    const uint8_t fillWant[PSDRV_FILL_OPACITY] = {
        0x03, 0x03, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x4a,
        0x5d, 0x05, 0x01, 0, 0, 0, 255, 63, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0x20, 0x41, 0, 0, 0, 0, 0xff, 0, 0, 0};
    EXPECT_EQ(std::memcmp(fill, fillWant, sizeof fill), 0);
    uint8_t g[PSDRV_GRADIENT];
    const uint32_t colours[2] = {0xFF0000, 0x0000FF};
    const float positions[2] = {0.0f, 0.75f};
    psdrv_GradientRecord(2, colours, positions, g);
    uint8_t want[PSDRV_GRADIENT] = {0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f};
    want[25] = 2;
    want[27] = want[28] = 0xFF;
    // The colours lie from byte 44 as words with the low byte first: 0xFF0000 gives 00 00 FF 00,
    // and 0x0000FF then gives FF 00 00 00 from byte 48.
    want[44] = 0x00, want[45] = 0x00, want[46] = 0xFF;
    want[48] = 0xFF;
    // A position is kept in thousandths, low byte first: 0.75 becomes 750, which is 0xEE then
    // 0x02. The first position is 0, so its bytes stay as the zero fill left them.
    want[110] = 750 & 0xFF, want[111] = 750 >> 8;
    EXPECT_EQ(std::memcmp(g, want, sizeof g), 0);
    // More stops than the record holds: the first, the last and the rest evenly.
    int32_t pick[PSDRV_GRADIENT_STOPS];
    ASSERT_EQ(psdrv_PickStops(20, pick), 16);
    EXPECT_EQ(pick[0], 0);
    EXPECT_EQ(pick[15], 19);
    // Strictly rising indices mean that no stop is picked twice and that the order of the gradient
    // is kept.
    for (int i = 1; i < 16; ++i) EXPECT_GT(pick[i], pick[i - 1]);
    EXPECT_EQ(psdrv_PickStops(5, pick), 5);
}

TEST(PsiDriverFonts, StylesCharsetsAndAbbreviations) {
    // Bit 1 stands for bold and bit 2 for italic, so 3 is both. Oblique does not count as italic,
    // while the short forms Sb and It do, even when an underscore follows as in "Optima-It_x".
    const struct {
        const char* name;
        uint32_t style;
    } names[] = {{"Helvetica-BoldOblique", 1}, {"Times-BoldItalic", 3}, {"MinionPro-SbIt", 3}, {"Foo-Sb", 1},
                 {"Foo-It", 2}, {"Times-Roman", 0}, {"Gill-Demi", 1}, {"Optima-It_x", 2}};
    for (const auto& n : names) EXPECT_EQ(psdrv_StyleFromName(n.name), n.style) << n.name;
    const char* greek[256] = {};
    // Forty codes from 65 on carry Greek names and only the space is neutral, so the names
    // themselves decide for charset 2. The Latin table below does the same for charset 0.
    for (int i = 0; i < 40; ++i) greek[65 + i] = i % 2 ? "alpha" : "beta";
    greek[32] = "space";
    uint8_t map[256];
    EXPECT_EQ(psdrv_ChooseCharset(greek, nullptr, map), 2);
    const char* latin[256] = {};
    for (int i = 0; i < 26; ++i) latin[65 + i] = i % 2 ? "A" : "eacute";
    EXPECT_EQ(psdrv_ChooseCharset(latin, nullptr, map), 0);
    // Choices made before come back whole, each for its own names: the code maps of a second
    // round equal the first's, and names cut by their lengths are names of their own.
    uint8_t first[2][256], again[256];
    const char* const* encodings[2] = {greek, latin};
    for (int k = 0; k < 2; ++k) psdrv_ChooseCharset(encodings[k], nullptr, first[k]);
    // The second round runs backwards, so the choice made last is asked for first and the older
    // one after it. An answer taken merely from the latest choice would fail for the Greek table.
    for (int k = 1; k >= 0; --k) {
        EXPECT_EQ(psdrv_ChooseCharset(encodings[k], nullptr, again), k ? 0 : 2);
        EXPECT_EQ(std::memcmp(again, first[k], 256), 0) << k;
    }
    int16_t lengths[256] = {};
    // A code without a name gets length 0. The other lengths equal strlen, so the shortened entry
    // at 65 is the only real difference from the earlier call without lengths.
    for (int i = 0; i < 256; ++i) lengths[i] = latin[i] ? int16_t(std::strlen(latin[i])) : 0;
    lengths[65] = 1;   // "eacute" read as "e"
    psdrv_ChooseCharset(latin, lengths, again);
    EXPECT_EQ(again[65], 'e');
    // The kept map from the call without lengths still has the full name: eacute is 0xE9 in the
    // Latin charset, while the shortened name gave the letter e.
    EXPECT_EQ(first[1][65], 0xE9);
    // The same cells rewritten in place (as put into an encoding does) are a new encoding, and
    // names longer than a name's room are taken at its length.
    static char cells[256][64];
    const char* inPlace[256] = {};
    for (int i = 0; i < 40; ++i) {
        std::snprintf(cells[65 + i], sizeof cells[0], "%s", i % 2 ? "A" : "eacute");
        inPlace[65 + i] = cells[65 + i];
    }
    EXPECT_EQ(psdrv_ChooseCharset(inPlace, nullptr, again), 0);
    for (int i = 0; i < 40; ++i) std::snprintf(cells[65 + i], sizeof cells[0], "%s", i % 2 ? "alpha" : "beta");
    EXPECT_EQ(psdrv_ChooseCharset(inPlace, nullptr, again), 2);
    // A name of 63 bytes fills its cell up to the terminator. It is put at code 64, which had no
    // name before, and must leave the Greek majority's answer as it was.
    std::memset(cells[64], 'x', 63);
    cells[64][63] = 0;
    inPlace[64] = cells[64];
    EXPECT_EQ(psdrv_ChooseCharset(inPlace, nullptr, again), 2);
    EEL_TextParms t{};
    psdrv_FontFromAbbreviation("ZaDb", &t);
    EXPECT_STREQ(t.fontName, "Zapfdingbats");
    // The structure is cleared before each call, so a font name or flag left by the previous
    // abbreviation cannot satisfy the next check.
    t = {};
    // Abbreviations are matched with their case: "zadb" is not "ZaDb" and falls back to
    // Times-Roman.
    psdrv_FontFromAbbreviation("zadb", &t);
    EXPECT_STREQ(t.fontName, "Times-Roman");
    t = {};
    psdrv_FontFromAbbreviation("HeBO", &t);
    EXPECT_STREQ(t.fontName, "Helvetica");
    EXPECT_EQ(t.faceFlags & 1, 1u);
    // Here the oblique part shows up as a slant next to the bold bit, whereas
    // "Helvetica-BoldOblique" above gives the bold style alone.
    EXPECT_EQ(t.slant, 3400);
    EXPECT_EQ(psdrv_IsBlank(reinterpret_cast<const uint8_t*>("   "), 3), 1);
}

// An encoding as the interpreter hands it over: names in cells of their own, with lengths.
struct Encoding {
    std::vector<std::string> cells = std::vector<std::string>(256);
    std::vector<bool> present = std::vector<bool>(256, false);
    int16_t lengths[256] = {};
    bool withLengths = true;
    // Keeps the text, the presence and the length of a code in step. The cases below that write to
    // cells or lengths directly do so to bring them out of step on purpose.
    void set(int i, const std::string& name) {
        cells[size_t(i)] = name;
        present[size_t(i)] = true;
        lengths[i] = int16_t(name.size());
    }
    struct Answer {
        uint8_t charset;
        uint8_t map[256];
    };
    // The pointer table is built anew for each call and dies with it, while the names it points to
    // belong to this object. Two calls on one Encoding thus pass different tables with the same
    // contents.
    Answer choose() const {
        const char* names[256];
        for (int i = 0; i < 256; ++i) names[i] = present[size_t(i)] ? cells[size_t(i)].c_str() : nullptr;
        Answer a{};
        a.charset = psdrv_ChooseCharset(names, withLengths ? lengths : nullptr, a.map);
        return a;
    }
    // As a thread that has chosen nothing before answers.
    Answer fresh() const {
        Answer a{};
        // Starting a new thread is what gives an empty store of choices, which relies on choices
        // being kept per thread. The join comes before the return because the thread writes into
        // the local answer.
        std::thread([&] { a = choose(); }).join();
        return a;
    }
};

// Each changed encoding is asked right after the base one, on a thread that remembers the base.
// Its answer must equal that of a new thread, so a remembered choice may save time but must not
// alter a result.
TEST(PsiDriverFonts, KeptCharsetChoicesEqualFreshOnes) {
    Encoding base;
    const char* const latin[] = {"space", "exclam", "A", "B", "fi", "fl", "eacute", "Egrave", "registered",
                                 "guillemotleft", "threequarters", "ydieresis", "minus", "Lslash"};
    for (int i = 0; i < 256; ++i) base.set(i, ".notdef");
    // The names land seven codes apart, from 32 to 123. The cases below rely on this: A is at 46,
    // fi at 60, eacute at 74, Egrave at 81 and guillemotleft at 95.
    for (size_t k = 0; k < std::size(latin); ++k) base.set(32 + int(k) * 7, latin[k]);
    base.set(200, "alpha");
    base.set(130, std::string(60, 'q'));
    const struct {
        const char* what;
        void (*change)(Encoding&);
        // When false, the change must show in the charset or the map, which proves that the case
        // would expose a base answer returned by mistake. When true, the difference is one that
        // the choice has to ignore.
        bool sameAnswer;  // as the base encoding's
    } cases[] = {
        {"the same names in other cells", [](Encoding&) {}, true},
        {"one name, last byte", [](Encoding& e) { e.set(74, "eacutf"); }, false},
        {"one name of two bytes", [](Encoding& e) { e.set(60, "AE"); }, false},
        {"one name of one byte", [](Encoding& e) { e.set(46, "B"); }, false},
        {"one long name, middle byte", [](Encoding& e) { e.set(95, "guillemotxeft"); }, false},
        {"one name gone", [](Encoding& e) { e.present[74] = false; }, false},
        {"one unnamed code named", [](Encoding& e) { e.set(201, "Aring"); }, false},
        {"one length shorter", [](Encoding& e) { e.lengths[74] = 1; }, false},
        {"one length zero", [](Encoding& e) { e.lengths[74] = 0; }, false},
        {"one length negative", [](Encoding& e) { e.lengths[74] = -5; }, false},
        {"a NUL inside a name", [](Encoding& e) {
             // The length stays 6, but the name now ends after its first letter. Together with the
             // next case this shows that a name stops at its length or at a NUL, whichever comes
             // first.
             e.cells[74][1] = '\0';
         }, false},
        {"a NUL past the length", [](Encoding& e) {
             e.cells[74] += std::string(1, '\0') + "x";
             // The length is now 8 and covers the NUL and the x after it, yet the name read is
             // still eacute and the answer stays the same.
             e.lengths[74] = int16_t(e.cells[74].size());
         }, true},
        {"no lengths", [](Encoding& e) { e.withLengths = false; }, true},
        {"two names swapped", [](Encoding& e) {
             // eacute and Egrave are both six bytes long, so the lengths remain right after the
             // swap and only the places of the names differ.
             std::swap(e.cells[74], e.cells[81]);
         }, false},
        {"a long name differing past its room", [](Encoding& e) { e.cells[130][55] = 'x'; }, true},
        {"mostly Greek", [](Encoding& e) {
             // Codes 100 to 139 take Greek names, which also overwrites threequarters, ydieresis,
             // minus, Lslash and the long name at 130, so the balance tips away from Latin.
             for (int i = 0; i < 40; ++i) e.set(100 + i, i % 2 ? "beta" : "gamma");
         }, false},
    };
    const Encoding::Answer before = base.fresh();
    for (const auto& c : cases) {
        Encoding changed = base;
        c.change(changed);
        // Puts the base encoding among the kept choices just before the changed one is asked, so
        // that the entry most easily mistaken for it is there. The answer itself is not needed.
        base.choose();
        const Encoding::Answer kept = changed.choose(), fresh = changed.fresh();
        EXPECT_EQ(kept.charset, fresh.charset) << c.what;
        EXPECT_EQ(std::memcmp(kept.map, fresh.map, 256), 0) << c.what;
        // Both sides are truth values: the answer equals the base's exactly when the case says so.
        // This catches a change that is wrongly ignored as well as one that wrongly matters.
        EXPECT_EQ(kept.charset == before.charset && std::memcmp(kept.map, before.map, 256) == 0, c.sameAnswer)
            << c.what;
        // Asked again, from the choices kept, each keeps its own answer.
        const Encoding::Answer again = changed.choose(), baseAgain = base.choose();
        EXPECT_EQ(std::memcmp(again.map, fresh.map, 256), 0) << c.what;
        EXPECT_EQ(baseAgain.charset, before.charset) << c.what;
        EXPECT_EQ(std::memcmp(baseAgain.map, before.map, 256), 0) << c.what;
    }
    // After more encodings than are kept, the first one's answer is made again, the same.
    for (int k = 0; k < 40; ++k) {
        Encoding other = base;
        other.set(74, k % 2 ? "gamma" : "Aring");
        // Codes 140 to 179 are .notdef in the base, so moving delta by one code each round makes
        // forty different encodings, although the name at 74 only alternates between two.
        other.set(140 + k, "delta");
        const Encoding::Answer a = other.choose(), fresh = other.fresh();
        EXPECT_EQ(std::memcmp(a.map, fresh.map, 256), 0) << k;
    }
    const Encoding::Answer last = base.choose();
    EXPECT_EQ(last.charset, before.charset);
    EXPECT_EQ(std::memcmp(last.map, before.map, 256), 0);
}

TEST_F(PsiDriverTest, ClipTwiceMakesOneGroup) {
    // The clip operator leaves its path in place, so the programs say newpath before the line.
    // Without it the stroke would also draw the rectangle, and the count of one polyline below
    // would not hold.
    const std::string rect = "newpath 10 10 moveto 100 10 lineto 100 100 lineto 10 100 lineto closepath clip\n";
    OBJ_Object* once = page("%!PS\n" + rect + "newpath 0 0 moveto 50 50 lineto stroke showpage\n");
    OBJ_Object* twice = page("%!PS\n" + rect + rect + "newpath 0 0 moveto 50 50 lineto stroke showpage\n");
    ASSERT_TRUE(once && twice);
    EXPECT_EQ(clipGroups(twice), clipGroups(once));
    const auto lines = ofType(twice, EEL_TYPE_POLYLINE);
    ASSERT_EQ(lines.size(), 1u);
    // Three separate subpaths stroke as three polylines.
    OBJ_Object* three = page("%!PS\n0 0 moveto 10 0 lineto 20 0 moveto 30 0 lineto 40 0 moveto 50 0 lineto stroke showpage\n");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(ofType(three, EEL_TYPE_POLYLINE).size(), 3u);
}

namespace {
// Even-odd containment of a work point in a polygon element (as its mask region is made).
bool evenOddHolds(const EEL_POLYGON& g, double x, double y) {
    bool in = false;
    uint32_t from = 0;
    const uint32_t parts = g.partSizes && g.partCount > 1 ? g.partCount : 1;
    for (uint32_t k = 0; k < parts; ++k) {
        const uint32_t n = parts > 1 ? g.partSizes[k] : g.pointCount;
        // A sub-polygon whose size would run past the point array is skipped as a whole, which
        // keeps the reads below within pointCount.
        for (uint32_t i = 0; i < n && from + n <= g.pointCount; ++i) {
            const EEL_POINT a = g.points[from + i], b = g.points[from + (i + 1) % n];
            // An end exactly at y counts as not beyond it, so a corner shared by two edges is not
            // counted twice. A level edge fails the first test, which also keeps the division from
            // having a zero divisor.
            if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * double(b.x - a.x) / double(b.y - a.y)) in = !in;
        }
        from += n;
    }
    return in;
}
}  // namespace

// The element library's masks are even-odd: a nonzero clip reaches it as the outlines of its
// region, so a self-crossing star keeps its middle only under clip; mitre joins stay mitred and
// a turned stroke keeps its width.
// A clip to a box far past the drawing (a drawing editor's export clips to its canvas before
// scaling its drawing down) widens the page no further than the page box: the clip group's MER,
// which is its outline's, once widened the page to the box and the drawing was a speck in it.
TEST_F(PsiDriverTest, AClipPastThePageDoesNotWidenIt) {
    OBJ_Object* d = page("%!PS-Adobe-2.0 EPSF-2.0\n%%BoundingBox: 0 0 565 525\n%%EndComments\nnewpath -1000 -1000 moveto 11000 -1000 lineto 11000 11000 lineto -1000 11000 lineto "
                         "closepath clip\n0.06 0.06 scale newpath 1000 1000 moveto 9000 9000 lineto 20 setlinewidth stroke "
                         "showpage\n");
    ASSERT_NE(d, nullptr);
    ASSERT_GE(clipGroups(d), 1);
    const auto lines = ofType(d, EEL_TYPE_POLYLINE);
    ASSERT_EQ(lines.size(), 1u);
    const EEL_MER page = rootOf(d)->u.group.mer, line = lines[0]->u.polyline.mer;
    // The line runs from 60 to 540 points, within the page; the clip from -1000 to 11000, 25
    // times as far: the page is the page box.
    const double lineWidth = double(line.x2) - line.x1, pageWidth = double(page.x2) - page.x1;
    ASSERT_GT(lineWidth, 0);
    // The line spans 480 points, so the limit is 1440: the page box of 565 passes with room to
    // spare, while a page as wide as the clip, 12000 points, would fail.
    EXPECT_LT(pageWidth, 3 * lineWidth);
    EXPECT_LT(double(page.y2) - page.y1, 3 * (double(line.y2) - line.y1));
    EXPECT_LE(page.x1, line.x1);
    EXPECT_GE(page.x2, line.x2);
}

TEST_F(PsiDriverTest, ClipRulesJoinsAndTurnedWidths) {
    const std::string star = "newpath 200 100 moveto 200 500 lineto 100 200 lineto 300 300 lineto 100 400 lineto closepath ";
    for (const char* rule : {"clip", "eoclip"}) {
        // There is no newpath after the clip here, so the stroke takes in the star as well as the
        // short line. That is why the number of polylines is not fixed below and the last one is
        // looked up.
        const std::string body = "%!PS\n" + star + rule + " 0 0 moveto 50 50 lineto stroke ";
        OBJ_Object* d = page(body + "showpage\n");
        // grestore sends the same clip again, which keeps its group.
        OBJ_Object* again = page(body + "gsave 1 1 moveto 5 5 lineto stroke grestore 9 9 moveto 20 20 lineto stroke showpage\n");
        ASSERT_TRUE(d && again);
        EXPECT_EQ(clipGroups(again), clipGroups(d)) << rule;
        const auto lines = ofType(d, EEL_TYPE_POLYLINE);
        ASSERT_FALSE(lines.empty());
        // The clip group holding the stroke; its first member is the mask.
        const EEL_POLYGON* mask = nullptr;
        // Finds the group that directly holds the last polyline and whose first member is a
        // polygon. Checking direct members only matters: an outer group contains the stroke too,
        // but its mask is another one.
        walk(rootOf(d), [&](EEL_OBJECT* e, int) {
            if (e->type != EEL_TYPE_GROUP || !e->u.group.first || e->u.group.first->type != EEL_TYPE_POLYGON) return;
            for (EEL_OBJECT* m = e->u.group.first; m; m = m->next)
                if (m == lines.back()) mask = &e->u.group.first->u.polygon;
        });
        ASSERT_NE(mask, nullptr) << rule;
        // Device units are 400 a inch; work units 4096 a device unit, y down.
        const double s = 400.0 / 72.0 * 4096.0;
        // The star's outline winds around (170, 300) twice: inside under the nonzero rule, outside
        // under even-odd. Only clip may therefore keep it, though both masks are tested with the
        // even-odd rule.
        EXPECT_EQ(evenOddHolds(*mask, 170 * s, -300 * s), std::string(rule) == "clip") << rule << ": the middle";
        // The 100 work units, far less than a hundredth of a point, move the test point just
        // inside the star's edge at x = 200, since a point on the edge itself would not be a clear
        // case.
        EXPECT_TRUE(evenOddHolds(*mask, 200 * s - 100, -450 * s)) << rule << ": a tip";
        EXPECT_FALSE(evenOddHolds(*mask, 120 * s, -120 * s)) << rule << ": outside";
    }
    OBJ_Object* d = page("%!PS\n10 setlinewidth 100 100 moveto 200 100 lineto 200 200 lineto stroke\n"
                         "1 setlinejoin 100 300 moveto 200 300 lineto 200 400 lineto stroke\n"
                         "gsave 300 300 translate 45 rotate 0 0 moveto 100 0 lineto 100 100 lineto stroke grestore\n"
                         "gsave 300 100 translate 30 rotate 0 0 moveto 100 0 lineto stroke grestore showpage\n");
    ASSERT_NE(d, nullptr);
    const auto lines = ofType(d, EEL_TYPE_POLYLINE);
    ASSERT_EQ(lines.size(), 4u);
    const double w = lines[0]->u.polyline.line.width.value;
    // Ten points are 55.56 device units, and the two turned strokes must come out the same. A
    // width measured along one axis would shrink with the turn.
    EXPECT_NEAR(w, 10 * 400.0 / 72.0, 0.01);
    // The join sits in eight bits from bit 11 and is numbered the other way round from PostScript:
    // setlinejoin 0, the default used by the first stroke, gives 1, and setlinejoin 1 gives 0.
    EXPECT_EQ((lines[0]->u.polyline.line.lineFlags >> 11) & 0xFF, 1u) << "mitre";
    EXPECT_EQ((lines[1]->u.polyline.line.lineFlags >> 11) & 0xFF, 0u) << "round";
    EXPECT_NEAR(lines[2]->u.polyline.line.width.value, w, 0.01) << "turned by 45 degrees";
    EXPECT_NEAR(lines[3]->u.polyline.line.width.value, w, 0.01) << "one turned segment";
}

// A fill of several subpaths is one polygon element with its sub-polygons' sizes; a lone
// move at the end is no sub-polygon of its own.
TEST_F(PsiDriverTest, FilledSubpathsBecomeSubPolygons) {
    // A move, three lines and the closing point make five points, as closepath adds the start
    // again. The sizes in the cases count this way, and a triangle has four.
    const std::string square = "moveto 100 0 rlineto 0 100 rlineto -100 0 rlineto closepath ";
    struct Case {
        const char* name;
        std::string path;
        uint32_t points;
        std::vector<uint16_t> sizes;  // empty: one polygon
    };
    const Case cases[] = {
        {"one", "100 100 " + square, 5, {}},
        {"three", "100 100 " + square + "300 100 " + square + "100 300 " + square, 15, {5, 5, 5}},
        {"a lone move after", "100 100 " + square + "300 100 " + square + "500 500 moveto ", 10, {5, 5}},
        {"a triangle and a square", "50 50 moveto 90 50 lineto 70 80 lineto closepath 300 300 " + square, 9, {4, 5}},
    };
    for (const Case& c : cases) {
        OBJ_Object* d = page("%!PS\nnewpath " + c.path + "fill showpage\n");
        ASSERT_NE(d, nullptr) << c.name;
        const auto polygons = ofType(d, EEL_TYPE_POLYGON);
        ASSERT_EQ(polygons.size(), 1u) << c.name;
        const EEL_POLYGON& g = polygons[0]->u.polygon;
        EXPECT_EQ(g.pointCount, c.points) << c.name;
        if (c.sizes.empty()) {
            // Zero and one both stand for a single polygon, so no size list is expected and the
            // checks below do not apply.
            EXPECT_LE(g.partCount, 1u) << c.name;
            continue;
        }
        ASSERT_EQ(g.partCount, c.sizes.size()) << c.name;
        ASSERT_NE(g.partSizes, nullptr) << c.name;
        EXPECT_EQ(std::vector<uint16_t>(g.partSizes, g.partSizes + g.partCount), c.sizes) << c.name;
        // Each sub-polygon closes on its first point.
        uint32_t from = 0;
        for (uint16_t n : c.sizes) {
            EXPECT_EQ(g.points[from].x, g.points[from + n - 1].x) << c.name;
            EXPECT_EQ(g.points[from].y, g.points[from + n - 1].y) << c.name;
            from += n;
        }
    }
    // Rows beyond what a work value holds (2^31 / 4096 device units, about 1,300 inches) stay
    // at the end of the range; the others keep their places.
    OBJ_Object* far = page("%!PS\nnewpath 72 72 moveto 0 -200000 rlineto 0 400000 rlineto closepath fill showpage\n");
    ASSERT_NE(far, nullptr);
    const auto polygons = ofType(far, EEL_TYPE_POLYGON);
    ASSERT_EQ(polygons.size(), 1u);
    const EEL_POLYGON& g = polygons[0]->u.polygon;
    ASSERT_GE(g.pointCount, 3u);
    // The start is in range and keeps its exact place: 72 points are 400 device units.
    // Out-of-range rows stop at the limits instead of wrapping round, which would flip their sign.
    EXPECT_EQ(g.points[0].y, -400 * 4096);
    EXPECT_EQ(g.points[1].y, INT32_MAX);
    EXPECT_EQ(g.points[2].y, INT32_MIN);
}

// Every colour a page paints lands in its layer's colour map, however often and in whatever
// order it comes again, and a page drawn on another layer puts its colours in that one's map.
TEST_F(PsiDriverTest, PaintedColoursGoToTheirLayersColourMap) {
    const std::string fill = " 0 0 10 10 rectfill ";
    const std::string text = "%!PS\n.2 .4 .6 setrgbcolor" + fill + ".8 .2 .4 setrgbcolor" + fill + ".2 .4 .6 setrgbcolor" + fill + fill +
                       ".4 .6 .2 setrgbcolor 0 0 moveto 50 50 lineto stroke .8 .2 .4 setrgbcolor" + fill + "showpage\n"
                       ".6 .2 .8 setrgbcolor" + fill + fill + ".2 .8 .6 setrgbcolor" + fill + ".6 .2 .8 setrgbcolor" + fill +
                       "showpage\n";
    // The document is made here and not by page(), because each page has to be loaded onto a layer
    // of the test's own. It is still added to the open list, so TearDown destroys it.
    const FLR_FileSpec spec = specOf(write(folder->path, "colours.ps", text));
    PsiDocument* doc = psi_CreateDocument(&spec, 1200);
    ASSERT_NE(doc, nullptr);
    open.push_back(doc);
    struct Layer {
        OBJ_Object* layer;
        MPL_Map* map;
    };
    auto newLayer = [] {
        Layer l{DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0), MPL_AllocMap()};
        // The map is attached only when both parts were made. The caller asserts both before it
        // uses them, so a failed allocation is reported there.
        if (l.layer && l.map) ISL_SetViewProperty(nullptr, l.layer, DOC_VIEW_MAP, VXLPARAM(l.map));
        return l;
    };
    const Layer layers[2] = {newLayer(), newLayer()};
    // None of them a colour a fresh map holds.
    const int16_t first[3] = {51, 102, 153}, second[3] = {204, 51, 102}, stroked[3] = {102, 153, 51}, third[3] = {153, 51, 204},
                  fourth[3] = {51, 204, 153};
    const struct {
        int32_t page;
        // The second list names colours painted only on the other page, so a colour that goes to
        // the wrong layer's map is caught as well as one that is missing.
        std::vector<const int16_t*> in, notIn;
    } cases[] = {{0, {first, second, stroked}, {third, fourth}}, {1, {third, fourth}, {first, second, stroked}}};
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(layers[k].layer && layers[k].map);
        ASSERT_NE(load(doc, cases[k].page, layers[k].layer), nullptr) << "page " << cases[k].page;
        const auto* colours = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(nullptr, layers[k].layer, DOC_VIEW_PALETTE));
        ASSERT_NE(colours, nullptr);
        for (const int16_t* c : cases[k].in)
            EXPECT_TRUE(SEL_CLOR_IsColourPresent(colours, psdrv_SelColour(psdrv_ColourWord(c)))) << "page " << cases[k].page;
        for (const int16_t* c : cases[k].notIn)
            EXPECT_FALSE(SEL_CLOR_IsColourPresent(colours, psdrv_SelColour(psdrv_ColourWord(c)))) << "page " << cases[k].page;
    }
    // The layers belong to the test and go here, while the document is still open; TearDown does
    // not know of them.
    for (const Layer& l : layers) OBJ_DestroyObjectTrace(l.layer, "psi_driver_tests", __LINE__);
}

TEST_F(PsiDriverTest, DashRecordsAndTheBoundingBoxFrame) {
    // Both settings have to be in place before page() opens the document. The second one asks for
    // the frame that the last part of this test looks for.
    settings->postScriptUsePageSize = 1;
    settings->displayPsBoundingBox = 1;
    // One unit a device unit: the dash values reach the driver as the program gave them.
    OBJ_Object* data = page(std::string(kBoxed) + "72 400 div dup scale\n"
                            "[2 2] 0 setdash 110 110 moveto 200 110 lineto stroke\n"
                            "110 115 moveto 200 115 lineto stroke\n"
                            "[5] 0 setdash 110 120 moveto 200 120 lineto stroke\n"
                            "[4 0] 0 setdash 110 130 moveto 200 130 lineto stroke\n"
                            "[1.7 2.9] 0 setdash 110 140 moveto 200 140 lineto stroke\n"
                            "[] 0 setdash 110 150 moveto 200 150 lineto stroke showpage\n");
    ASSERT_NE(data, nullptr);
    auto lines = ofType(data, EEL_TYPE_POLYLINE);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1]->u.polyline.line.lineStyle, lines[0]->u.polyline.line.lineStyle) << "the cache gives the record again";
    // The second line repeats the first one's dash and has served its purpose. With it gone, the
    // index into lines matches the index into want, and the solid line is at 4.
    lines.erase(lines.begin() + 1);
    CFG_DashRecord* two = dash(data, lines[0]->u.polyline.line.lineStyle);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(std::string(two->name), "PS_LINEDASH_TYPE" + std::to_string(two->id));
    // Gaps are stored as negative lengths, so [2 2] is 2 and -2. A single value stays alone, a
    // zero gap is dropped, and fractions are cut off, not rounded: 1.7 and 2.9 become 1 and -2.
    const struct {
        int count;
        double members[2];
    } want[] = {{2, {2, -2}}, {1, {5, 0}}, {1, {4, 0}}, {2, {1, -2}}};
    for (int i = 0; i < 4; ++i) {
        CFG_DashRecord* r = dash(data, lines[size_t(i)]->u.polyline.line.lineStyle);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->count, want[i].count) << i;
        EXPECT_EQ(r->unit, 0) << i;
        for (int k = 0; k < want[i].count; ++k) EXPECT_EQ(r->lengths[k], want[i].members[k]) << i << " " << k;
    }
    EXPECT_EQ(lines[4]->u.polyline.line.lineStyle, 0u) << "no dash: solid";
    // The frame: a dashed polygon on the bounding box.
    EEL_OBJECT* frame = nullptr;
    for (EEL_OBJECT* e : ofType(data, EEL_TYPE_POLYGON))
        if (e->u.polygon.pointCount == 4 && e->u.polygon.area.fillColour == 0xFFFFFF) frame = e;
    ASSERT_NE(frame, nullptr);
    CFG_DashRecord* f = dash(data, frame->u.polygon.area.lineStyle);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->unit, 6);
    EXPECT_EQ(f->count, 2);
    EXPECT_EQ(f->lengths[0], 3.0);
    EXPECT_EQ(f->lengths[1], -3.0);
    // The program's scale does not touch the frame: the box comment is in points, so its left edge
    // is at 555.6 device units, although the lines drawn at 110 lie at 110.
    EXPECT_NEAR(frame->u.polygon.mer.x1 / 4096.0, 100 * 400 / 72.0, 1);
    EXPECT_NEAR(frame->u.polygon.mer.x2 / 4096.0, 300 * 400 / 72.0, 1);
}

TEST_F(PsiDriverTest, BoundingBoxSettings) {
    settings->postScriptUsePageSize = 1;
    const std::string body = std::string(kBoxed) + "0 0 moveto 500 500 lineto stroke showpage\n";
    auto frames = [](OBJ_Object* data) {
        int n = 0;
        // Adds one for each black four-cornered polygon, the same marks by which the dash test
        // finds its frame. The body only strokes a line, so it adds none itself.
        for (EEL_OBJECT* e : ofType(data, EEL_TYPE_POLYGON)) n += e->u.polygon.area.fillColour == 0xFFFFFF && e->u.polygon.pointCount == 4;
        return n;
    };
    for (int mode : {0, 1, 2}) {
        // A new document is opened for each mode, so the setting already holds when its page is
        // read.
        settings->displayPsBoundingBox = mode;
        OBJ_Object* data = page(body);
        ASSERT_NE(data, nullptr) << mode;
        EXPECT_EQ(frames(data), mode == 0 ? 0 : 1) << mode;
        if (mode == 2) {
            // The page box is the bounding box: the clip of the page is cut to it.
            EEL_OBJECT* clip = nullptr;
            walk(rootOf(data), [&](EEL_OBJECT* e, int) {
                // The walk goes from the outside in, and the first clip polygon met is kept, so
                // this is the page's outer clip and not one nested in it.
                if (!clip && e->type == EEL_TYPE_POLYGON && EEL_FLAG_MSK(e->flags) == 1) clip = e;
            });
            ASSERT_NE(clip, nullptr);
            EXPECT_NEAR(clip->u.polygon.mer.x1 / 4096.0, 100 * 400 / 72.0, 2);
            EXPECT_NEAR(clip->u.polygon.mer.x2 / 4096.0, 300 * 400 / 72.0, 2);
        }
    }
}

TEST_F(PsiDriverTest, DrawingBeyondThePageIsReported) {
    settings->postScriptUsePageSize = 1;
    settings->displayPsBoundingBox = 0;
    const struct {
        const char* drawing;
        int reported;
    } cases[] = {{"100 100 moveto 200 200 lineto stroke", 0},
                 {"/Helvetica findfont 20 scalefont setfont 100 100 moveto (inside) show", 0},
                 {"/Helvetica findfont 20 scalefont setfont 2000 100 moveto (outside) show", 1},
                 {"-300 100 moveto -200 200 lineto stroke", 1}};
    for (const auto& c : cases) {
        // The last error outlives a document, so it is cleared for each case; otherwise a case
        // that reports nothing could see the error of one before it.
        MSG_SetLastError(0);
        PsiDocument* d = nullptr;
        OBJ_Object* data = page(std::string("%!PS\n") + c.drawing + " showpage\n", &d);
        ASSERT_NE(data, nullptr) << c.drawing;
        ASSERT_NE(d->context, nullptr);
        // The flag in the driver and the error number are checked apart, and they must agree: 3751
        // is set exactly in the cases where the drawing lies off the page.
        EXPECT_EQ(psdrv_Driver(d->context)->outOfPage, c.reported) << c.drawing;
        EXPECT_EQ(MSG_GetLastError(0, nullptr) == 3751, c.reported == 1) << c.drawing;
        // The text cases begin with the font's name, so a leading slash tells which type of
        // element to expect. Being reported must not remove the drawing.
        EXPECT_FALSE(ofType(data, c.drawing[0] == '/' ? EEL_TYPE_TEXT : EEL_TYPE_POLYLINE).empty()) << "the elements stay";
    }
}

TEST_F(PsiDriverTest, TextElementsFromTheCurrentFont) {
    OBJ_Object* data = page(
        "%!PS\n/Helvetica-BoldOblique findfont 24 scalefont setfont 72 700 moveto (   ) show (Hello) show\n"
        "/Times-Roman findfont 12 scalefont setfont 72 600 moveto (World) show showpage\n");
    ASSERT_NE(data, nullptr);
    const auto texts = ofType(data, EEL_TYPE_TEXT);
    ASSERT_EQ(texts.size(), 2u) << "blanks make no element";
    const EEL_TEXT& hello = texts[0]->u.text;
    EXPECT_STREQ(hello.text, "Hello");
    EXPECT_EQ(hello.parms.faceFlags & 1, 1u) << "bold";
    EXPECT_EQ(hello.parms.faceFlags & 0x80, 0u) << "BoldOblique is not italic by its name";
    EXPECT_NEAR(hello.parms.height.value, 24 * 400 / 72.0, 0.5);
    EXPECT_EQ(hello.parms.colour, 0xFFFFFFu) << "black";
    // The blanks moved the current point by three Helvetica spaces.
    EXPECT_NEAR(hello.anchor.x / 4096.0, (72 + 3 * 0.278 * 24) * 400 / 72.0, 1);
    EXPECT_NEAR(-hello.anchor.y / 4096.0, 700 * 400 / 72.0, 1);
    EXPECT_EQ(hello.parms.textFlags & 0x18u, 0x18u);
    const EEL_TEXT& world = texts[1]->u.text;
    EXPECT_STREQ(world.text, "World");
    EXPECT_EQ(world.parms.faceFlags & 0x81, 0u);
    EXPECT_NEAR(world.parms.height.value, 12 * 400 / 72.0, 0.5);
    EXPECT_NEAR(world.anchor.x / 4096.0, 400, 1);
}

TEST(PsiDriverImages, PlacementRowLengthsAndPalettes) {
    // P0, P1, P2 of the image space's (0,0), (w,0), (0,h).
    const struct {
        // The fourth corner is the one opposite the first. The first three already fix the
        // placement, as they show which way the rows run and which way they follow each other.
        float c[4][2];
        int32_t code;
    } cases[] = {{{{0, 100}, {100, 100}, {0, 0}, {100, 0}}, -1},   // first row at the top
                 {{{0, 0}, {100, 0}, {0, 100}, {100, 100}}, 6},     // first row at the bottom
                 {{{100, 0}, {0, 0}, {100, 100}, {0, 100}}, 2},     // turned by 180 degrees
                 {{{0, 0}, {0, 100}, {100, 0}, {100, 100}}, 1}};
    for (const auto& c : cases) EXPECT_EQ(psdrv_PlacementCode(c.c, 0), c.code);
    PsDriver d{};
    PsImageBegin b{};
    b.width = 16;
    b.height = 2;
    b.mode = 0;
    b.deviceWidth = b.deviceHeight = 100;
    const float top[4][2] = {{0, 100}, {100, 100}, {0, 0}, {100, 0}};
    std::memcpy(b.corners, top, sizeof top);
    const struct {
        int32_t mode, width, rowLength;
    } rows[] = {{0, 16, 17}, {0, 24, 24}, {-1, 24, 25}, {-1, 20, 20}, {1, 16, 16}};
    for (const auto& r : rows) {
        b.mode = r.mode;
        b.width = r.width;
        ASSERT_EQ(psdrv_ImageBegin(&d, &b), 0);
        EXPECT_EQ(d.imageRowLength, r.rowLength) << r.mode << " " << r.width;
        EXPECT_EQ(d.page.paste.orientation, 0);
        EXPECT_EQ(d.page.paste.rect.x1, 0);
        // The far edge ends a page unit inside the image, so that the display draws as many
        // pixels as the image covers; a widened row's extra column lies past it.
        EXPECT_EQ(d.page.paste.rect.x2, 100 * 4096 - 1366 + (r.rowLength > r.width ? 100 * 4096 / r.width : 0));
        EXPECT_EQ(d.page.paste.rect.y1, -100 * 4096);
        psdrv_ImageEnd(&d);  // no target: the element goes
    }
    b.width = b.height = 1;
    // A single sample looks the same however it is turned, so the angle given here must not reach
    // the element.
    b.angle = 450;
    ASSERT_EQ(psdrv_ImageBegin(&d, &b), 0);
    EXPECT_EQ(d.page.paste.rotation, 0) << "one sample by one row";
    psdrv_ImageEnd(&d);
    uint8_t entry[3];
    psdrv_SetCmykPaletteEntry(0, nullptr, entry, 0x10000080u);  // C 0x80, K 0x10
    // Black is added to each ink before the sum is taken from 255: red is 255 - (128 + 16) = 111,
    // and green and blue, with no ink of their own, are 255 - 16 = 239.
    EXPECT_EQ(entry[0], 255 - 0x90);
    EXPECT_EQ(entry[1], 255 - 0x10);
    EXPECT_EQ(entry[2], 255 - 0x10);
}

TEST(PsiDriverColourManagement, IntentsAndTheStandardProfile) {
    EXPECT_EQ(pdf_RenderingIntent(0), 4);
    EXPECT_EQ(pdf_RenderingIntent(1), 1);
    EXPECT_EQ(pdf_RenderingIntent(2), 2);
    EXPECT_EQ(pdf_RenderingIntent(3), 8);
    // An intent outside the known values gets the same answer as 0 and is not an error.
    EXPECT_EQ(pdf_RenderingIntent(9), 4);
    EXPECT_EQ(pdf_IsStandardRgbProfile("/profiles/srgb color cpace profile.icm"), 1);
    // Only the file name counts, after either kind of slash and without regard to case.
    EXPECT_EQ(pdf_IsStandardRgbProfile("C:\\x\\sRGB Color Cpace Profile.ICM"), 1);
    EXPECT_EQ(pdf_IsStandardRgbProfile("/profiles/other.icm"), 0);
    // The block is left unset on purpose of the call below: with no source given, the function
    // itself has to fill in both fields, switched off and with the intent that 0 maps to.
    ColourManagementBlock b;
    pdf_InitColourManagement(&b, nullptr);
    EXPECT_EQ(b.on, 0);
    EXPECT_EQ(b.intent, 4);
}

TEST_F(PsiDriverTest, ShadingsBecomeGradientPolygons) {
    // Shading patterns fill their path with the shading.
    OBJ_Object* data = page(
        "%!PS\n<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 300 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> matrix makepattern setpattern\n"
        "100 100 200 100 rectfill\n"
        "<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [200 350 0 200 350 50] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 1 0] /N 1 >> /Extend [true true] >> >> "
        "matrix makepattern setpattern 100 300 200 100 rectfill showpage\n");
    ASSERT_NE(data, nullptr);
    std::vector<EEL_OBJECT*> shaded;
    for (EEL_OBJECT* e : ofType(data, EEL_TYPE_POLYGON))
        if (e->u.polygon.extraPointCount > 0) shaded.push_back(e);
    ASSERT_EQ(shaded.size(), 2u);
    // An axial shading carries two extra points and a radial one three, in step with the low four
    // bits of the area flags, 9 and 10. The order of the elements is the order of painting.
    EXPECT_EQ(shaded[0]->u.polygon.extraPointCount, 2);
    EXPECT_EQ(shaded[0]->u.polygon.area.areaFlags & 0xFu, 0x9u) << "axial";
    EXPECT_EQ(shaded[0]->u.polygon.area.lineStyle, 253u) << "no outline";
    EXPECT_EQ(shaded[1]->u.polygon.extraPointCount, 3);
    EXPECT_EQ(shaded[1]->u.polygon.area.areaFlags & 0xFu, 0xAu) << "radial";
}
