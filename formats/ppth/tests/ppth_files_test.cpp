// Decks written by LibreOffice Impress: the slide count against pdfinfo, every slide's texts
// against pdftotext and catppt, text anchors around the words of LibreOffice's own PDF,
// picture anchors against its image placements, and the persist layer against an independent
// walk of the streams by python3-olefile.
#include "ppth_test_util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "run_cache.h"

using namespace ppttest;

namespace {

// The tests below name the sizes 3, 12 and 40 as literals, so dropping one of those here leaves
// them without a deck to open.
const std::vector<int> kSizes = {1, 3, 12, 40};

bool HavePeers() {
    // The && chain reaches echo only when each tool is found and olefile imports, and the other
    // outputs are discarded, so a plain "y" line means the whole set is present.
    return Shell("command -v soffice >/dev/null && command -v catppt >/dev/null && command -v pdftotext >/dev/null && "
                 "command -v pdfimages >/dev/null && command -v qpdf >/dev/null && "
                 "command -v gsf >/dev/null && /usr/bin/python3 -c 'import olefile' 2>/dev/null && echo y") == "y\n";
}

// The decks, made once a run (vxtest::FromRunCache: LibreOffice takes seconds over them).
class Decks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaves dir_ null and ready_ false; SetUp then skips each test before Deck() can
        // dereference the null folder.
        if (!HavePeers()) return;
        dir_ = new Folder;
        // The key takes in the fixture script's bytes, so editing ppt_fixture.py asks for a new
        // set of decks.
        ready_ = vxtest::FromRunCache(vxtest::RunCacheKey("ppth-decks", ReadAll(Fixture())), dir_->path(), [] {
            std::string inputs;
            for (int n : kSizes) {
                const std::string f = Deck(n, "fodp");
                Shell("/usr/bin/python3 '" + Fixture() + "' deck " + std::to_string(n) + " '" + f + "'");
                // The file names are gathered so that one convert call handles all the sizes,
                // instead of starting LibreOffice once per deck.
                inputs += " '" + f + "'";
            }
            int rc = -1;
            const std::string log =
                Shell("/usr/bin/python3 '" + Fixture() + "' convert '" + dir_->path() + "'" + inputs + " 2>&1", &rc);
            if (rc != 0) fprintf(stderr, "%s\n", log.c_str());
            return rc == 0;
        });
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        // Missing tools skip the test, while tools that are present but failed to make the decks
        // fail it at the assertion below.
        if (!HavePeers()) GTEST_SKIP() << "soffice, catppt, poppler-utils, gsf or python3-olefile missing";
        ASSERT_TRUE(ready_);
    }
    // Needs dir_ to be set. Inside the fixture this name hides the struct ppttest::Deck, so a
    // record-built deck needs its qualified name here.
    static std::string Deck(int n, const char* ext) { return *dir_ / ("deck" + std::to_string(n) + "." + ext); }
    static Folder* dir_;
    static bool ready_;
};
Folder* Decks::dir_ = nullptr;
bool Decks::ready_ = false;

// The texts of one enumeration, split by the side they came from.
struct SlideTexts {
    std::string master, slide;
    // The pointers lead into the recorder's records, which the next Enumerate clears, so use them
    // before enumerating another slide.
    std::vector<std::pair<const Rec*, std::string>> shapes;   // slide shape, its text
    // Runs parallel to shapes: pages[i] is the anchor of shapes[i].
    std::vector<std::array<double, 4>> pages;                  // each one's anchor on the page, inches
};

// A shape's anchor on the page: a child's is in its group's coordinates, mapped through the
// group's rectangle onto the group's own anchor.
std::array<double, 4> OnPage(const PPTH_Shape& s, const std::vector<const PPTH_Shape*>& groups) {
    std::array<double, 4> a = {s.anchorLeft, s.anchorTop, s.anchorRight, s.anchorBottom};
    // Works from the innermost open group outwards, and does nothing for a shape that is no child.
    // For example, a group anchored at 2 to 6 inches with a group rectangle of 0 to 8 has a scale
    // of 0.5, so a child's left edge at 4 lands at 2 + 4 * 0.5 = 4 inches.
    for (size_t i = groups.size(); s.child && i-- > 0;) {
        const PPTH_Shape& g = *groups[i];
        // The lower bound keeps a group rectangle of zero width or height from dividing by zero.
        const double sx = (g.anchorRight - g.anchorLeft) / std::max(1e-9, g.groupRight - g.groupLeft);
        const double sy = (g.anchorBottom - g.anchorTop) / std::max(1e-9, g.groupBottom - g.groupTop);
        a = {g.anchorLeft + (a[0] - g.groupLeft) * sx, g.anchorTop + (a[1] - g.groupTop) * sy,
             g.anchorLeft + (a[2] - g.groupLeft) * sx, g.anchorTop + (a[3] - g.groupTop) * sy};
        // A group that is no child itself has its anchor in page coordinates already, so the
        // mapping is complete.
        if (!g.child) break;
    }
    return a;
}

SlideTexts Texts(const Recorder& rec) {
    SlideTexts t;
    // One pass over the records in delivery order: this flag tells the master's part from the
    // slide's, and shape holds the latest shape seen, to which a following text record is
    // assigned.
    bool slidePart = false;
    const Rec* shape = nullptr;
    std::vector<const PPTH_Shape*> groups;
    for (const Rec& r : rec.recs) {
        if (r.kind == PPTH_KIND_SLIDE_SHAPES_BEGIN) slidePart = true;
        if (r.kind == PPTH_KIND_SHAPE) {
            const auto& sh = r.As<PPTH_Shape>();
            // The stack holds the groups open at this point. A group start does not replace shape,
            // since texts are matched to the shapes inside.
            if (sh.shapeType == PPTH_GROUP_START) groups.push_back(&sh);
            else if (sh.shapeType == PPTH_GROUP_END && !groups.empty()) groups.pop_back();
            else shape = &r;
        }
        if (r.kind != PPTH_KIND_TEXT) continue;
        std::string text = r.Text();
        // PowerPoint text ends paragraphs with a carriage return and breaks lines with a vertical
        // tab; both become newlines, as in the peers' output.
        std::replace(text.begin(), text.end(), '\r', '\n');
        std::replace(text.begin(), text.end(), '\v', '\n');
        (slidePart ? t.slide : t.master) += text + "\n";
        if (slidePart && shape) {
            t.shapes.emplace_back(shape, text);
            // The anchor is worked out now because groups still describes what encloses this
            // shape; later records pop and push it.
            t.pages.push_back(OnPage(shape->As<PPTH_Shape>(), groups));
        }
    }
    return t;
}

TEST_F(Decks, SlideCountsAndTextsMatchPdfinfoPdftotextAndCatppt) {
    for (int n : kSizes) {
        SCOPED_TRACE(n);
        Session s(Deck(n, "ppt"));
        // The sed call reduces pdfinfo's report to the bare page number; std::stoi throws if no
        // such line came out.
        const std::string info = Shell("pdfinfo '" + Deck(n, "pdf") + "' | sed -n 's/^Pages: *//p'");
        EXPECT_EQ(s.Count(), std::stoi(info));
        // catppt prints the texts kept outside the drawings: of LibreOffice's decks, each slide's
        // footer, which the reader holds from the slide's headers and footers.
        const std::string catppt = Shell("catppt '" + Deck(n, "ppt") + "'");
        std::string footers;
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(s.Enumerate("Slide " + std::to_string(k)), 0);
            const SlideTexts t = Texts(s.rec);
            const std::string pdf = Shell("pdftotext -f " + std::to_string(k) + " -l " + std::to_string(k) + " '" +
                                          Deck(n, "pdf") + "' -");
            // pdftotext orders the blocks by its own layout: the same words, each as often.
            std::vector<std::string> a = Words(t.slide), b = Words(pdf);
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b) << t.slide << "----\n" << pdf;
            // The reader's hf is read while slide k is the one last enumerated, so this line has
            // to stay inside the loop and after Enumerate.
            if (s.reader()->hf.flags & 32) footers += std::string(s.reader()->hf.footer) + "\n";
        }
        // Unlike the slide words above, these are compared unsorted, so the footers must also come
        // in slide order.
        EXPECT_EQ(Words(catppt), Words(footers));
        // Each footer added one newline. Without this count, an empty catppt output and no footers
        // at all would pass as equal.
        EXPECT_EQ(std::count(footers.begin(), footers.end(), '\n'), n);
    }
}

// pdftotext -bbox-layout's blocks of one page: (xMin, yMin, xMax, yMax, words).
struct PdfBlock {
    // In points from the page's top left corner, 72 to the inch, which is why anchors are
    // multiplied by 72 before comparing.
    double x0, y0, x1, y1;
    std::string words;
};

std::vector<PdfBlock> PdfBlocks(const std::string& pdf, int page) {
    const std::string xml = Shell("pdftotext -bbox-layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                  " '" + pdf + "' - 2>/dev/null");
    std::vector<PdfBlock> out;
    size_t at = 0;
    // Finds name=" in the tag and reads the number after it; std::stod stops at the closing quote.
    // A missing attribute gives 0.
    auto attr = [](const std::string& tag, const char* name) {
        const size_t p = tag.find(std::string(name) + "=\"");
        return p == std::string::npos ? 0.0 : std::stod(tag.substr(p + strlen(name) + 2));
    };
    while ((at = xml.find("<block ", at)) != std::string::npos) {
        // If the closing tag is missing, end is npos: the block takes the remaining words and the
        // next search ends the loop.
        const size_t end = xml.find("</block>", at);
        // Cut at the first '>', so the coordinates of the lines and words nested in the block
        // cannot be taken for its own.
        const std::string tag = xml.substr(at, xml.find('>', at) - at);
        PdfBlock b{attr(tag, "xMin"), attr(tag, "yMin"), attr(tag, "xMax"), attr(tag, "yMax"), ""};
        for (size_t w = xml.find("<word ", at); w != std::string::npos && w < end; w = xml.find("<word ", w + 1)) {
            const size_t open = xml.find('>', w) + 1;
            b.words += xml.substr(open, xml.find("</word>", open) - open) + " ";
        }
        out.push_back(b);
        at = end;
    }
    return out;
}

TEST_F(Decks, TextAnchorsHoldTheWordsOfLibreOfficesPdf) {
    const int n = 12;
    Session s(Deck(n, "ppt"));
    int checked = 0;
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(s.Enumerate("Slide " + std::to_string(k)), 0);
        const SlideTexts t = Texts(s.rec);
        const std::vector<PdfBlock> blocks = PdfBlocks(Deck(n, "pdf"), k);
        for (const PdfBlock& b : blocks) {
            // The shape whose text holds the block's first word.
            const std::vector<std::string> words = Words(b.words);
            // A block of bullet glyphs alone yields no ASCII words and has nothing to look up.
            if (words.empty()) continue;
            bool inside = false;
            std::string seen;
            for (size_t i = 0; i < t.shapes.size(); ++i) {
                const std::vector<std::string> own = Words(t.shapes[i].second);
                // The block's whole word sequence must occur in the shape's text, consecutively
                // and in order, since a block may be just part of a longer text.
                if (std::search(own.begin(), own.end(), words.begin(), words.end()) == own.end()) continue;
                const std::array<double, 4>& a = t.pages[i];
                const double slack = 2;
                seen += std::to_string(a[0] * 72) + "," + std::to_string(a[1] * 72) + "," + std::to_string(a[2] * 72) +
                        "," + std::to_string(a[3] * 72) + " ";
                // Several shapes may hold the same words, so one that encloses the block is
                // enough. With a left anchor of 0.5 inch, or 36 points, a block starting at 34
                // still passes.
                inside |= b.x0 >= a[0] * 72 - slack && b.x1 <= a[2] * 72 + slack && b.y0 >= a[1] * 72 - slack &&
                          b.y1 <= a[3] * 72 + slack;
            }
            EXPECT_TRUE(inside) << b.words << " at " << b.x0 << "," << b.y0 << "," << b.x1 << "," << b.y1 << " shapes "
                                << seen;
            ++checked;
        }
    }
    // Guards against an empty pass: if pdftotext gave no blocks, the loops above would check
    // nothing.
    EXPECT_GT(checked, 2 * n);
}

TEST_F(Decks, PictureAnchorsMatchTheImagePlacementsOfLibreOfficesPdf) {
    const int n = 12;
    Session s(Deck(n, "ppt"));
    // pdfimages: page, then the encoding of each image, in drawing order.
    const std::string list = Shell("pdfimages -list '" + Deck(n, "pdf") + "' | tail -n +3");
    std::map<int, std::vector<std::string>> encodings;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        int page = 0;
        std::string num, type, w, h, color, comp, bpc, enc;
        f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc;
        encodings[page].push_back(enc);
    }
    const std::string json = Shell("/usr/bin/python3 '" + Fixture() + "' images '" + Deck(n, "pdf") + "'");
    int pictures = 0;
    for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(s.Enumerate("Slide " + std::to_string(k)), 0);
        std::vector<PPTH_Shape> ours;
        bool slidePart = false;
        for (const Rec& r : s.rec.recs) {
            // Stays true once the marker is seen, so pictures of the master's part are left out.
            slidePart |= r.kind == PPTH_KIND_SLIDE_SHAPES_BEGIN;
            if (slidePart && r.kind == PPTH_KIND_SHAPE && r.As<PPTH_Shape>().pictureKind != PPTH_PICTURE_NONE)
                ours.push_back(r.As<PPTH_Shape>());
        }
        // The quotes are part of the key, so page 1 does not match inside "12".
        const std::string key = "\"" + std::to_string(k) + "\": ";
        size_t at = json.find(key);
        ASSERT_NE(at, std::string::npos);
        std::vector<double> placed;
        for (size_t i = at + key.size(), depth = 0; i < json.size(); ++i) {
            if (json[i] == '[') ++depth;
            // Depth drops only at a ']', and reaching 0 there means this page's outer array is
            // closed, before the next page's numbers.
            if (json[i] == ']' && --depth == 0) break;
            // A number starts at a digit that follows neither a digit nor a point. In 12.5 the '1'
            // starts it and std::stod reads it all; the '2' and the '5' are passed over.
            if (std::isdigit(uint8_t(json[i])) && !std::isdigit(uint8_t(json[i - 1])) && json[i - 1] != '.')
                placed.push_back(std::stod(json.substr(i)));
        }
        // Four edges per picture. This and the next assertion make the indexing below valid, where
        // entry i of all three lists must be the same picture.
        ASSERT_EQ(placed.size(), ours.size() * 4);
        ASSERT_EQ(encodings[k].size(), ours.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            const PPTH_Shape& p = ours[i];
            EXPECT_NEAR(p.anchorLeft * 72, placed[4 * i], 2);
            EXPECT_NEAR(p.anchorTop * 72, placed[4 * i + 1], 2);
            EXPECT_NEAR(p.anchorRight * 72, placed[4 * i + 2], 2);
            EXPECT_NEAR(p.anchorBottom * 72, placed[4 * i + 3], 2);
            // Any encoding other than jpeg in the PDF is expected to be a PNG in the deck.
            EXPECT_EQ(p.pictureKind, encodings[k][i] == "jpeg" ? PPTH_PICTURE_JPEG : PPTH_PICTURE_PNG);
            EXPECT_GT(p.pictureSize, 0u);
            ++pictures;
        }
    }
    EXPECT_EQ(pictures, 6);
}

// The JSON of the olefile walk, pulled apart by hand: the arrays that follow a key.
std::vector<uint64_t> Numbers(const std::string& json, const std::string& key, size_t* from = nullptr) {
    std::vector<uint64_t> out;
    // The search starts at *from when given, so repeated calls step through records that use the
    // same key. An absent key gives an empty result and leaves *from as it was.
    size_t at = json.find("\"" + key + "\": ", from ? *from : 0);
    if (at == std::string::npos) return out;
    // Skips the key with its two quotes, the colon and the space: for "entry" that is 5 + 4 = 9
    // characters.
    at += key.size() + 4;
    if (json[at] == '[') {
        int depth = 0;
        size_t i = at;
        for (; i < json.size(); ++i) {
            if (json[i] == '[') ++depth;
            if (json[i] == ']' && --depth == 0) break;
            // Nested arrays are flattened: [[2, 0], [3, 1]] gives 2, 0, 3, 1. Callers divide by
            // the entry length.
            if (std::isdigit(uint8_t(json[i])) && !std::isdigit(uint8_t(json[i - 1]))) out.push_back(std::stoull(json.substr(i)));
        }
        if (from) *from = i;
    } else {
        out.push_back(std::stoull(json.substr(at)));
        if (from) *from = at;
    }
    return out;
}

TEST_F(Decks, PersistTableMastersAndSlidesMatchAnOlefileWalk) {
    for (int n : {3, 40}) {
        SCOPED_TRACE(n);
        const std::string json = Shell("/usr/bin/python3 '" + Fixture() + "' walk '" + Deck(n, "ppt") + "'");
        Session s(Deck(n, "ppt"));
        ppth::Reader* r = s.reader();
        ASSERT_TRUE(r && r->cuValid);
        const std::vector<uint64_t> persist = Numbers(json, "persist");
        ASSERT_EQ(persist.size(), r->persistCount);
        for (uint32_t i = 0; i < r->persistCount; ++i) EXPECT_EQ(persist[i], r->persist[i]) << i;
        const std::vector<uint64_t> masters = Numbers(json, "masters");
        // The walk gives five numbers per master; the first is compared as the persist id and the
        // fourth as the slide id.
        ASSERT_EQ(masters.size(), r->masterCount * 5);
        for (uint32_t i = 0; i < r->masterCount; ++i) {
            EXPECT_EQ(masters[5 * i], r->masters[i].persistId);
            EXPECT_EQ(masters[5 * i + 3], r->masters[i].slideId);
        }
        ASSERT_EQ(s.Count(), n);
        // Each slide's offset as the reader selects it.
        size_t from = json.find("\"slides\"");
        for (int k = 1; k <= n; ++k) {
            const std::vector<uint64_t> entry = Numbers(json, "entry", &from);
            const std::vector<uint64_t> offset = Numbers(json, "offset", &from);
            ASSERT_EQ(entry.size(), 5u);
            // Enumerating is what makes the reader select slide k and set the slide and
            // slideOffset compared below.
            s.Enumerate("Slide " + std::to_string(k));
            EXPECT_EQ(r->slide.persistId, entry[0]);
            EXPECT_EQ(r->slideOffset, offset[0]) << k;
        }
    }
}

TEST_F(Decks, AnIncrementalSaveDeliversTheRewrittenSlide) {
    // Written to a file of its own, so the three-slide deck shared by the other tests stays
    // unchanged.
    const std::string out = *dir_ / "appended.ppt";
    int rc = -1;
    const std::string log =
        Shell("/usr/bin/python3 '" + Fixture() + "' append '" + Deck(3, "ppt") + "' '" + out + "' 2 2>&1", &rc);
    ASSERT_EQ(rc, 0) << log;
    const std::string json = Shell("/usr/bin/python3 '" + Fixture() + "' walk '" + out + "'");
    Session s(out);
    ASSERT_EQ(s.Count(), 3);
    ASSERT_EQ(s.Enumerate("Slide 2"), 0);
    size_t from = json.find("\"slides\"");
    // Three calls move the cursor over slide 1's entry and offset and slide 2's entry, so the next
    // offset found is slide 2's.
    Numbers(json, "entry", &from);
    Numbers(json, "offset", &from);
    Numbers(json, "entry", &from);
    EXPECT_EQ(s.reader()->slideOffset, Numbers(json, "offset", &from)[0]);
    const std::string texts = Texts(s.rec).slide;
    // The search is case-sensitive: the capitals tell the rewritten title from one in the mixed
    // case that slide 3 still has below.
    EXPECT_NE(texts.find("SLIDE 2 CHARLIE TITLE"), std::string::npos) << texts;
    // The other slides keep their first offsets.
    ASSERT_EQ(s.Enumerate("Slide 3"), 0);
    EXPECT_NE(Texts(s.rec).slide.find("Slide 3 Delta title"), std::string::npos);
}

TEST_F(Decks, StylesRunsAndFontsOfTheDeckAsLibreOfficeSetThem) {
    Session s(Deck(3, "ppt"));
    ASSERT_EQ(s.Enumerate("Slide 2"), 0);
    // This reference and the font list's point into the recorder's bytes, so no further Enumerate
    // may come before their last use.
    const auto& h = s.rec.Of(PPTH_KIND_SLIDE_HEADER)[0]->As<PPTH_SlideHeader>();
    EXPECT_EQ(h.width, 10.0);
    EXPECT_EQ(h.height, 7.5);
    EXPECT_EQ(h.title.fontSize, 44);
    std::vector<int> sizes;
    for (const PPTH_Style& b : h.body) sizes.push_back(b.fontSize);
    EXPECT_EQ(sizes, (std::vector<int>{32, 28, 24, 20, 20}));
    const auto& fonts = s.rec.Of(PPTH_KIND_FONT_LIST)[0]->As<PPTH_FontList>();
    auto name = [&](uint32_t i) {
        std::string n;
        // An index beyond the list gives an empty name, and a name filling all 32 units needs no
        // terminator. The narrowing to char suits ASCII names.
        for (int k = 0; i < fonts.count && k < 32 && fonts.fonts[i].faceName[k]; ++k) n += char(fonts.fonts[i].faceName[k]);
        return n;
    };
    // The runs of "Plain red serif and blue mono words": bold red 28 pt, italic blue 16 pt mono.
    std::vector<const PPTH_CharacterRun*> runs;
    bool in = false;
    for (const Rec& r : s.rec.recs) {
        // Set afresh at each text record, so the runs of the next text are not collected too.
        if (r.kind == PPTH_KIND_TEXT) in = r.Text() == "Plain red serif and blue mono words";
        if (in && r.kind == PPTH_KIND_CHARACTER_RUN) runs.push_back(&r.As<PPTH_CharacterRun>());
    }
    // Plain and styled runs alternate. "Plain " takes 6 characters, so "red serif" starts at 6
    // with length 9; " and " fills 15 to 19, and "blue mono" starts at 20, again with length 9.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>({runs[1]->start, runs[1]->length, runs[3]->start, runs[3]->length}),
              std::vector<uint32_t>({6, 9, 20, 9}));
    EXPECT_EQ(std::vector<int>({runs[1]->colour.r, runs[1]->colour.g, runs[1]->colour.b}), std::vector<int>({0xCC, 0, 0}));
    EXPECT_EQ(std::vector<uint32_t>({runs[1]->bold, runs[1]->italic, runs[1]->fontSize}), std::vector<uint32_t>({1, 0, 28}));
    EXPECT_EQ(std::vector<int>({runs[3]->colour.r, runs[3]->colour.g, runs[3]->colour.b}), std::vector<int>({0, 0, 0xCC}));
    EXPECT_EQ(std::vector<uint32_t>({runs[3]->bold, runs[3]->italic, runs[3]->fontSize}), std::vector<uint32_t>({0, 1, 16}));
    EXPECT_EQ(name(runs[3]->fontIndex), "DejaVu Sans Mono");
    EXPECT_EQ(runs[0]->fontSize, 24);   // a run without a size of its own
}

} // namespace
