// Decks written by LibreOffice Impress through the page resource: the operations, the slides'
// text and the laid-out pages' text boxes against pdftotext of LibreOffice's own PDF, the
// pictures against the "Pictures" stream as python3-olefile reads it, and the files that give
// no resource.
#include "ppta.h"
#include "ppth_test_util.h"
#include "run_cache.h"

#include "vx/doc_dyna.h"
#include "vx/eel.h"
#include "vx/fmt.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

using namespace ppttest;

namespace {

// The reader's generator of decks.
std::string DeckScript() { return std::string(VX_PPTH_TESTS) + "/ppt_fixture.py"; }

bool HavePeers() {
    return Shell("command -v soffice >/dev/null && command -v pdftotext >/dev/null && "
                 "/usr/bin/python3 -c 'import olefile' 2>/dev/null && echo y") == "y\n";
}

struct LoadRecord {
    intptr_t index;
    OBJ_Object* page;
    OBJ_Object* out;
};

// A page resource's context over one file.
class Resource {
public:
    explicit Resource(const std::string& path) {
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", std::filesystem::path(path).filename().c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", std::filesystem::path(path).parent_path().c_str());
        storage_ = FLR_CreateFileStorage(&spec, 0, 0);
        context = storage_ ? ppta::CreateContext(storage_, FMT_POWERPOINT97) : nullptr;
    }
    ~Resource() {
        if (context) ppta::PptDyna_Callback(1, context, 0);
        if (storage_) OBJ_DestroyObjectTrace(storage_, VX_HERE);
    }
    int32_t Op(int32_t op, intptr_t argument = 0) { return ppta::PptDyna_Callback(op, context, argument); }
    OBJ_Object* Load(intptr_t index, int32_t* rc = nullptr) {
        LoadRecord r{index, nullptr, nullptr};
        const int32_t result = Op(3, reinterpret_cast<intptr_t>(&r));
        if (rc) *rc = result;
        return result == 0 ? r.out : nullptr;
    }
    void* context = nullptr;

private:
    OBJ_Object* storage_ = nullptr;
};

// One slide's RTF as the adapter writes it.
std::string SlideRtf(const std::string& path, int32_t index) {
    OBJ_Object* storage = nullptr;
    if (FLR_OpenOleStorageFile(path.c_str(), FLR_READ, &storage) != 0) return {};
    HReaderOpenBlock open{};
    open.file = storage;
    std::string out;
    if (ppta::PptAdapter_Open(&open) == 0) {
        ppta::PageBuild b{};
        b.adapter = open.handle;
        b.storage = storage;
        b.slideIndex = index;
        b.rtf = static_cast<char*>(ppta::Alloc(1, ppta::kRtfStart, "test"));
        if (ppta::PptAdapter_Page(&b) == 0) out.assign(b.rtf, size_t(b.rtfLength));
        ppta::Free(b.rtf);
    }
    ppta::PptAdapter_Close(&open.handle);
    FLR_Close(storage);
    return out;
}

class DeckPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MSG_Login(nullptr, MSG_MODE_QUIET);
        if (!HavePeers()) return;
        dir_ = new Folder;
        // Made once a run (vxtest::FromRunCache: LibreOffice takes seconds over them).
        ready_ = vxtest::FromRunCache(vxtest::RunCacheKey("ppta-decks", ReadAll(DeckScript())), dir_->path(), [] {
            std::string inputs;
            for (int n : {1, 5}) {
                const std::string f = *dir_ / ("deck" + std::to_string(n) + ".fodp");
                Shell("/usr/bin/python3 '" + DeckScript() + "' deck " + std::to_string(n) + " '" + f + "'");
                inputs += " '" + f + "'";
            }
            int rc = -1;
            Shell("/usr/bin/python3 '" + DeckScript() + "' convert '" + dir_->path() + "'" + inputs + " 2>&1", &rc);
            return rc == 0;
        });
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!HavePeers()) GTEST_SKIP() << "soffice, poppler-utils or python3-olefile missing";
        ASSERT_TRUE(ready_);
    }
    static std::string Deck(int n, const char* ext = "ppt") { return *dir_ / ("deck" + std::to_string(n) + "." + ext); }
    static Folder* dir_;
    static bool ready_;
};
Folder* DeckPages::dir_ = nullptr;
bool DeckPages::ready_ = false;

TEST_F(DeckPages, OperationsOfThePageResource) {
    {
        Resource one(Deck(1));
        ASSERT_NE(one.context, nullptr);
        EXPECT_EQ(one.Op(5), -1);
        int16_t at = -7;
        EXPECT_EQ(one.Op(2, reinterpret_cast<intptr_t>(&at)), 0);
        EXPECT_EQ(at, 0);
        EXPECT_EQ(one.Op(2, reinterpret_cast<intptr_t>(&at)), -1);
        EXPECT_EQ(one.Op(99), -1);
    }
    Resource five(Deck(5));
    ASSERT_NE(five.context, nullptr);
    EXPECT_EQ(five.Op(5), 0);
    const int32_t reads = ppta::PageReads();
    OBJ_Object* page = five.Load(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ppta::PageSlots(five.context), 4);
    EXPECT_EQ(ppta::PageReads(), reads + 1);
    EEL_EDTDESC* d = EEL_GetEdtDesc(page);
    ASSERT_TRUE(d && d->root);
    EXPECT_NE(d->root->u.group.first, nullptr);
    EXPECT_EQ(d->formatId, FMT_POWERPOINT97);
    // A second load reads nothing; slides never loaded do not unload.
    EXPECT_EQ(five.Load(3), page);
    EXPECT_EQ(ppta::PageReads(), reads + 1);
    EXPECT_EQ(five.Op(4, 0), -1);
    EXPECT_EQ(five.Op(4, 40), -1);
    int32_t rc = 0;
    EXPECT_EQ(five.Load(5, &rc), nullptr);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(five.Load(0x10000, &rc), nullptr);
    EXPECT_EQ(five.Op(4, 3), 0);
    EXPECT_EQ(five.Op(4, 3), -1);
    // A fault inside the adapter is answered -5201 and the next load works.
    ppta::InjectFault(1);
    ppta::PageBuild b{};
    b.adapter = reinterpret_cast<void*>(1);
    EXPECT_EQ(ppta::PptAdapter_Page(&b), HREADER_ERR_EXCEPTION);
    ppta::InjectFault(1);
    EXPECT_EQ(five.Load(1, &rc), nullptr);
    EXPECT_NE(five.Load(1), nullptr);
    // The allocations of a load fail one by one: none crashes, and the next load works.
    for (int32_t n = 1; n < 6; ++n) {
        ppta::FailAllocation(n);
        five.Load(2);
        ppta::FailAllocation(0);
        five.Op(4, 2);
    }
    EXPECT_NE(five.Load(2), nullptr);
}

TEST_F(DeckPages, SlideTextsAgainstLibreOfficesPdf) {
    int levels = 0;
    for (int slide = 1; slide <= 5; ++slide) {
        SCOPED_TRACE(slide);
        const std::string rtf = SlideRtf(Deck(5), slide - 1);
        ASSERT_FALSE(rtf.empty());
        // The bytes the adapter leaves unwritten, set two ways, change nothing.
        for (int32_t pattern : {0xA5, 0x5A}) {
            ppta::FillNewBlocks(pattern);
            EXPECT_EQ(SlideRtf(Deck(5), slide - 1), rtf) << pattern;
            ppta::FillNewBlocks(-1);
        }
        std::set<std::string> ours;
        for (const std::string& w : Words(rtf)) ours.insert(w);
        const std::string pdf = Shell("pdftotext -f " + std::to_string(slide) + " -l " + std::to_string(slide) + " '" +
                                      Deck(5, "pdf") + "' -");
        int seen = 0;
        for (const std::string& w : Words(pdf)) {
            // The page number LibreOffice prints is a field of the notes master.
            if (std::isdigit(uint8_t(w[0]))) continue;
            EXPECT_TRUE(ours.count(w)) << w;
            ++seen;
        }
        EXPECT_GT(seen, 2);
        // Second and third levels keep their bullets and step in: the left indent grows with
        // the level.
        auto indent = [&](const char* text, size_t* at) {
            *at = rtf.find(text, *at);
            if (*at == std::string::npos) return -1L;
            const size_t pard = rtf.rfind("\\pard", *at);
            const std::string para = rtf.substr(pard, *at - pard);
            EXPECT_NE(para.find("\\tab}"), std::string::npos) << para;
            const size_t li = para.find("\\li");
            return li == std::string::npos ? 0L : atol(para.c_str() + li + 3);
        };
        for (size_t at = 0; at < rtf.size(); ++at) {
            const long first = indent("First ", &at);
            if (first < 0) break;
            size_t next = at;
            const long second = indent("Second level", &next);
            if (second < 0) break;
            EXPECT_GT(second, first);
            const long third = indent("Third level", &next);
            if (third >= 0) EXPECT_GT(third, second);
            ++levels;
        }
    }
    EXPECT_GT(levels, 0);
}

TEST_F(DeckPages, PicturesAreTheStoredBytes) {
    const std::string rtf = SlideRtf(Deck(5), 0);
    // The stream's pictures as olefile reads them: each BLIP's bytes after its header.
    const std::string script =
        "import olefile,struct,sys\n"
        "d=olefile.OleFileIO(sys.argv[1]).openstream('Pictures').read()\n"
        "at=0\n"
        "while at+8<=len(d):\n"
        "  vi,t,l=struct.unpack('<HHI',d[at:at+8])\n"
        "  inst=vi>>4\n"
        "  if t in (0xF01D,0xF01E,0xF02A,0xF01F):\n"
        "    skip=16+(16 if inst&1 else 0)+1\n"
        "    open(sys.argv[2]+'/%d.%s'%(at,{0xF01D:'jpg',0xF02A:'jpg',0xF01E:'png',0xF01F:'dib'}[t]),'wb').write(d[at+8+skip:at+8+l])\n"
        "  at+=8+l\n";
    const std::string out = *dir_ / "pictures";
    std::filesystem::create_directories(out);
    std::ofstream(*dir_ / "pictures.py") << script;
    int rc = -1;
    Shell("/usr/bin/python3 '" + std::string(*dir_ / "pictures.py") + "' '" + Deck(5) + "' '" + out + "'", &rc);
    ASSERT_EQ(rc, 0);
    int kinds = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        const std::string bytes = ReadAll(e.path());
        const std::string word = e.path().extension() == ".png" ? "\\pngblip \\bin" : "\\jpegblip \\bin";
        if (rtf.find(word + std::to_string(bytes.size()) + " " + bytes + "}") != std::string::npos) ++kinds;
    }
    EXPECT_EQ(kinds, 2);
}

TEST_F(DeckPages, FilesThatGiveNoResource) {
    const std::string text = *dir_ / "plain.ppt";
    std::ofstream(text) << "not a compound file";
    EXPECT_EQ(Resource(text).context, nullptr);
    const std::string noUser = *dir_ / "nouser.ppt";
    ASSERT_TRUE(WriteStorage(noUser, {{"PowerPoint Document", std::string(64, '\0')}}));
    MSG_SetLastError(0);
    EXPECT_EQ(Resource(noUser).context, nullptr);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1217);
    const std::string damaged = *dir_ / "damaged.ppt";
    ASSERT_TRUE(WriteStorage(damaged, {{"PowerPoint Document", std::string(64, '\0')}, {"Current User", "junk"}}));
    MSG_SetLastError(0);
    EXPECT_EQ(Resource(damaged).context, nullptr);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1217);
    // Through the hub's stub, as the application opens it.
    FLR_FileSpec spec{};
    snprintf(spec.name, sizeof spec.name, "deck5.ppt");
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_->path().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* resource = static_cast<OBJ_Object*>(iPowerPoint_CreateDynaLoadResource(storage, FMT_POWERPOINT97));
    EXPECT_NE(resource, nullptr);
    if (resource) OBJ_DestroyObjectTrace(resource, VX_HERE);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
}

TEST_F(DeckPages, TheHostShowsTheFirstSlide) {
    const std::string png = *dir_ / "page1.png";
    const std::string home = *dir_ / "home";
    std::filesystem::create_directories(home + "/.config");
    const std::string log = Shell("HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/.config' " VX_ENGINE_DIR "/vxhost --png '" +
                                  png + "' --size 800x600 -- '" + Deck(5) + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(png)) << log;
    // Ink where LibreOffice puts the title, and inside the filled box: the slide rectangle
    // drawn first stays under the shapes that follow it.
    auto ink = [&](const char* crop) {
        return atof(Shell("convert '" + png + "' -crop " + crop + " -colorspace gray -threshold 60% -format '%[fx:1-mean]' info:").c_str());
    };
    EXPECT_GT(ink("240x40+280+55"), 0.03) << log;
    EXPECT_GT(ink("100x60+500+180"), 0.5) << log;
}

// A text piece of a laid-out page: its text and its box in points from the page's top left.
struct PlacedText {
    std::string text;
    double x1, y1, x2, y2;
    bool bulleted;   // after a bullet on its line
};

// The advance box of `e` with `text` in place of its own, measured as the layout measured it.
EEL_MER MeasuredAs(EEL_OBJECT* e, const std::string& text, const MPL_Map* map) {
    char* kept = e->u.text.text;
    std::string copy = text;
    e->u.text.text = copy.data();
    EEL_CalcObjectMer(map, e);
    const EEL_MER m = e->u.text.mer;
    e->u.text.text = kept;
    EEL_CalcObjectMer(map, e);
    return m;
}

// Every text element the page's formatted text lays out, the spaces at either end left out
// of its box (a PDF word box ends at its last glyph's advance).
void PlaceTexts(EEL_OBJECT* e, EEL_POINT at, double sx, double sy, const MPL_Map* map, std::vector<PlacedText>* out) {
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_GROUP:
        for (EEL_OBJECT* m = e->u.group.first; m; m = m->next) PlaceTexts(m, at, sx, sy, map, out);
        break;
    case EEL_CLASS_FTEXT:
        if (auto* std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(e->u.ftext.textObject, 1, nullptr)))
            PlaceTexts(std, {at.x + e->u.ftext.position.x, at.y + e->u.ftext.position.y}, sx, sy, map, out);
        break;
    case EEL_CLASS_TEXT: {
        const std::string text = e->u.text.text ? e->u.text.text : "";
        const size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
        if (first == std::string::npos) break;
        const std::string lead = text.substr(0, first), core = text.substr(first, last + 1 - first);
        const EEL_MER whole = MeasuredAs(e, core, map);
        EEL_MER spaces{};
        if (!lead.empty()) spaces = MeasuredAs(e, lead, map);
        const double shift = spaces.x2 - spaces.x1;
        out->push_back({core, (at.x + whole.x1 + shift) * sx, (at.y + whole.y1) * sy, (at.x + whole.x2 + shift) * sx,
                        (at.y + whole.y2) * sy, false});
        break;
    }
    default: break;
    }
}

struct PdfWord {
    std::string text;
    double x1, y1, x2, y2;
};

// pdftotext -bbox-layout's words of one page, line by line, and the page's size.
std::vector<std::vector<PdfWord>> PdfLines(const std::string& xhtml, double* width, double* height) {
    std::vector<std::vector<PdfWord>> lines;
    auto number = [&](size_t at, const char* key) {
        const size_t k = xhtml.find(key, at);
        return k == std::string::npos ? 0.0 : atof(xhtml.c_str() + k + strlen(key));
    };
    const size_t page = xhtml.find("<page ");
    if (page == std::string::npos) return lines;
    *width = number(page, "width=\"");
    *height = number(page, "height=\"");
    for (size_t at = xhtml.find('<', page); at != std::string::npos; at = xhtml.find('<', at + 1)) {
        if (xhtml.compare(at, 6, "<line ") == 0) lines.emplace_back();
        if (xhtml.compare(at, 6, "<word ") != 0 || lines.empty()) continue;
        const size_t open = xhtml.find('>', at), close = xhtml.find("</word>", at);
        if (open == std::string::npos || close == std::string::npos) break;
        lines.back().push_back({xhtml.substr(open + 1, close - open - 1), number(at, "xMin=\""), number(at, "yMin=\""),
                                number(at, "xMax=\""), number(at, "yMax=\"")});
    }
    return lines;
}

std::vector<std::string> SpaceSplit(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Where the slide's RTF cannot be laid out as LibreOffice lays the deck out, and why; every
// other text element is held to the 4 pt.
const char* ShortOfLibreOffice(int slide, const PlacedText& t) {
    // A slide paragraph's indents come from the master's text style; the margins LibreOffice
    // stores in the slide's own paragraph runs are passed over, and the lines' spacing differs
    // with them.
    if (t.bulleted) return "bullet indents from the master's style, not the paragraph's own margins";
    // The first slide's runs carry no size: 24 pt before overrides, where LibreOffice uses
    // its master's sizes.
    if (slide == 1) return "runs without a size take 24 pt";
    // LibreOffice writes its rectangle as shape type 2 without text insets, which read as
    // 0.1 in; its own drawing insets the text by about 1.4 pt (about 8 pt more not traced).
    if (t.text.rfind("Box ", 0) == 0) return "the rectangle's text inset";
    return nullptr;
}

TEST_F(DeckPages, LaidOutTextsAgainstPdftotextBoxes) {
    MPL_Map* map = MPL_AllocMap();
    ASSERT_NE(map, nullptr);
    // The page's formatted text is laid out at resolution 1 (no view): measured the same way.
    MPL_SetResolution(1, 1, 1, 0, map);
    Resource five(Deck(5));
    ASSERT_NE(five.context, nullptr);
    int checked = 0, held = 0;
    for (int slide = 1; slide <= 5; ++slide) {
        SCOPED_TRACE(slide);
        const std::string n = std::to_string(slide);
        double width = 0, height = 0;
        const auto lines = PdfLines(Shell("pdftotext -bbox-layout -f " + n + " -l " + n + " '" + Deck(5, "pdf") + "' -"),
                                    &width, &height);
        ASSERT_GT(width, 0);
        EEL_EDTDESC* d = EEL_GetEdtDesc(five.Load(slide - 1));
        ASSERT_TRUE(d && d->root && d->root->u.group.first);
        // The page scale: the laid-out page onto the PDF's page.
        const EEL_MER page = d->root->u.group.first->u.ftext.mer;
        ASSERT_GT(page.x2 - page.x1, 0);
        const double sx = width / (page.x2 - page.x1), sy = height / (page.y2 - page.y1);
        std::vector<PlacedText> texts;
        PlaceTexts(d->root, {0, 0}, sx, sy, map, &texts);
        for (size_t k = 1; k < texts.size(); ++k) {
            const PlacedText& before = texts[k - 1];
            const bool sameLine = before.y1 < texts[k].y2 && texts[k].y1 < before.y2 && texts[k].x1 >= before.x2 - 1 &&
                                  texts[k].x1 < before.x2 + 40;
            texts[k].bulleted = sameLine && (before.bulleted || Words(before.text).empty());
        }
        // The elements' words join to the page's words (LibreOffice's page number, a field of
        // the notes master, left out).
        std::vector<std::string> ours, theirs;
        for (const PlacedText& t : texts)
            for (const std::string& w : Words(t.text)) ours.push_back(w);
        for (const auto& line : lines)
            for (const PdfWord& pw : line)
                for (const std::string& w : Words(pw.text))
                    if (!std::isdigit(uint8_t(w[0])) || std::find(ours.begin(), ours.end(), w) != ours.end())
                        theirs.push_back(w);
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs);
        // Each text element lies over the run of PDF words with its words: its advance edges
        // within 4 pt of theirs. Upright, poppler's word box is the font's whole cell (1.3 em)
        // where ours is its ascent and descent, so ours lies inside theirs (4 pt to spare)
        // with its middle within 4 pt of theirs.
        for (const PlacedText& t : texts) {
            const std::vector<std::string> words = SpaceSplit(t.text);
            if (Words(t.text).empty()) continue;   // bullets
            double best = 1e9;
            bool inside = false;
            for (const auto& line : lines)
                for (size_t i = 0; i + words.size() <= line.size(); ++i) {
                    bool same = true;
                    PdfWord box = line[i];
                    for (size_t k = 0; k < words.size() && same; ++k) {
                        same = line[i + k].text == words[k];
                        box.x2 = std::max(box.x2, line[i + k].x2);
                        box.y1 = std::min(box.y1, line[i + k].y1);
                        box.y2 = std::max(box.y2, line[i + k].y2);
                    }
                    if (!same) continue;
                    const double off = std::max({std::abs(t.x1 - box.x1), std::abs(t.x2 - box.x2),
                                                 std::abs((t.y1 + t.y2) / 2 - (box.y1 + box.y2) / 2)});
                    if (off < best) {
                        best = off;
                        inside = t.y1 >= box.y1 - 4 && t.y2 <= box.y2 + 4;
                    }
                }
            EXPECT_LT(best, 1e9) << t.text << ": no line of the page has its words";
            const char* why = ShortOfLibreOffice(slide, t);
            ++checked;
            if (why) {
                if (best > 4.0 || !inside) printf("slide %d \"%s\" %.1f pt off: %s\n", slide, t.text.c_str(), best, why);
                continue;
            }
            EXPECT_LE(best, 4.0) << t.text << " at " << t.x1 << "," << t.y1 << " - " << t.x2 << "," << t.y2;
            EXPECT_TRUE(inside) << t.text;
            ++held;
        }
    }
    EXPECT_GT(checked, 20);
    EXPECT_GT(held, 10);
    MPL_FreeMap(map);
}

}  // namespace
