// Small decks built record by record: the delivery order of a slide, the exports' codes, record
// allocation failures, fields, background colours, pictures, groups, and damaged structures
// (looping edit chains, oversized seeds, directory entries, nesting, counters).
#include "ppth_test_util.h"

#include <cstddef>
#include <map>
#include <memory>
#include <set>

using namespace ppttest;

namespace {

using K = std::vector<uint32_t>;

std::string Font(const std::string& name, uint8_t charSet = 0) {
    std::string face = Utf16(name);
    face.resize(64, '\0');
    return Atom(ppth::kFontEntity, face + std::string{char(charSet), 0, 0, 0});
}
std::string Fonts(int n) {
    std::string f;
    for (int i = 0; i < n; ++i) f += Font("Font" + std::to_string(i));
    return Box(ppth::kEnvironment, Box(ppth::kFontCollection, f));
}
// A picture store of entries (Windows kind, size, offset in "Pictures").
std::string Store(const std::vector<std::array<uint32_t, 3>>& entries) {
    std::string e;
    for (auto [kind, size, offset] : entries)
        e += Atom(0xF007, std::string{char(kind), char(kind)} + std::string(16, 'u') + Le16(0xFF) + Le32(size) + Le32(1) +
                              Le32(offset) + std::string(4, '\0'),
                  uint16_t(kind));
    return Box(ppth::kDrawingGroup, Box(0xF000, Atom(0xF006, std::string(16, '\0')) + Box(ppth::kBlipStore, e, 1)));
}
std::string HeadersFooters(uint16_t format, uint16_t flags, const std::string& footer) {
    std::string s = Atom(ppth::kHeadersFootersAtom, Le16(format) + Le16(flags));
    if (!footer.empty()) s += Atom(ppth::kCString, Utf16(footer), 2);
    return Box(ppth::kHeadersFooters, s);
}

class Delivery : public ::testing::Test {
protected:
    std::string Write(const Deck& d, const char* name = "deck.ppt") {
        const std::string f = dir_ / name;
        EXPECT_TRUE(WriteDeck(f, d));
        return f;
    }
    // One slide with a text shape; the master has one text shape and the background.
    static Deck OneSlide(uint16_t flags) {
        Deck d;
        d.masterChildren = Drawing(TextShape(TextBox(4, "m")), BackgroundShape(0xFFFFFF));
        d.slides = {SlideAtom(Deck::kMasterId, flags) +
                    Drawing(TextShape(TextBox(4, "s")), BackgroundShape(0x00FF00))};
        return d;
    }
    Folder dir_;
};

TEST_F(Delivery, OneSlideInOrderWithTheBackgroundOnItsOwnersSide) {
    const K shape = {10, 13, 6, 1, 2, 3, 7, 11}, background = {10, 20, 19};
    for (uint16_t flags : {uint16_t(4), uint16_t(0)}) {
        SCOPED_TRACE(flags);
        Session s(Write(OneSlide(flags)));
        ASSERT_EQ(s.Count(), 1);
        ASSERT_EQ(s.Enumerate("Slide 1"), 0);
        K want = {16, 14};
        want.insert(want.end(), shape.begin(), shape.end());
        if (flags & 4) want.insert(want.end(), background.begin(), background.end());
        want.push_back(15);
        want.push_back(4);
        want.insert(want.end(), shape.begin(), shape.end());
        if (!(flags & 4)) want.insert(want.end(), background.begin(), background.end());
        want.push_back(5);
        EXPECT_EQ(s.rec.Kinds(), want);
        // The envelope: the block's user data, the payload's size.
        for (const Rec& r : s.rec.recs) {
            EXPECT_EQ(reinterpret_cast<const HReaderRecord*>(r.bytes.data())->userData, &s.rec);
            if (r.kind == PPTH_KIND_SHAPE_BEGIN) EXPECT_EQ(r.size, 0u);
        }
        EXPECT_EQ(s.rec.Of(PPTH_KIND_TEXT)[1]->Text(), "s");
        EXPECT_EQ(s.rec.Of(PPTH_KIND_SHAPE)[0]->As<PPTH_Shape>().anchorRight, 2.0);
        // The background colour comes from its owner: white on the master, green on the slide.
        const PPTH_Colour bg = s.rec.Of(PPTH_KIND_SLIDE_HEADER)[0]->As<PPTH_SlideHeader>().background;
        EXPECT_EQ(bg.g, 255);
        EXPECT_EQ(bg.r, (flags & 4) ? 255 : 0);
    }
}

TEST_F(Delivery, CountsSelectorsPropertiesAndNullBlocks) {
    Deck none;
    Session empty(Write(none, "none.ppt"));
    EXPECT_EQ(empty.Count(), 0);

    Deck three = OneSlide(0);
    three.slides.push_back(SlideAtom(Deck::kMasterId, 0) + Drawing(TextShape(TextBox(4, "two"))));
    three.slides.push_back(SlideAtom(Deck::kMasterId, 0) + Drawing(TextShape(TextBox(4, "three"))));
    Session s(Write(three));
    EXPECT_EQ(s.Count(), 3);
    for (const char* selector : {"Slide 3", "Slide 9", "Slide 4000000000000"}) {
        ASSERT_EQ(s.Enumerate(selector), 0) << selector;
        EXPECT_EQ(s.rec.Of(PPTH_KIND_TEXT).back()->Text(), "three") << selector;
    }
    ASSERT_EQ(s.Enumerate("Slide 2"), 0);
    EXPECT_EQ(s.rec.Of(PPTH_KIND_TEXT).back()->Text(), "two");

    // Only the slide count is known; the block of another stays as it was.
    HReaderPropertyBlock p{};
    p.handle = s.handle();
    p.file = s.storage();
    p.propertyId = 1;
    p.valueType = 77;
    p.length = 88;
    EXPECT_EQ(PPtHandler_QueryProperty(&p), HREADER_ERR_PROPERTY);
    EXPECT_EQ(p.valueType, 77u);
    EXPECT_EQ(p.length, 88u);

    EXPECT_EQ(PPtHandler_OpenReader(nullptr), HREADER_ERR_BLOCK);
    EXPECT_EQ(PPtHandler_EnumerateData(nullptr), HREADER_ERR_BLOCK);
    EXPECT_EQ(PPtHandler_QueryProperty(nullptr), HREADER_ERR_BLOCK);
    EXPECT_EQ(PPtHandler_CloseReader(nullptr), HREADER_ERR_BLOCK);
    void* none_ = nullptr;
    EXPECT_EQ(PPtHandler_CloseReader(&none_), 0);
}

TEST_F(Delivery, AnOpenWithoutAValidCurrentUserFails) {
    struct Case {
        const char* name;
        std::string cu;
    } cases[] = {
        {"size", Atom(ppth::kCurrentUser, Le32(24) + Le32(ppth::kHeaderToken) + std::string(12, '\0'))},
        {"token", Atom(ppth::kCurrentUser, Le32(20) + Le32(0xE391C05E) + std::string(12, '\0'))},
        {"name", Atom(ppth::kCurrentUser, Le32(20) + Le32(ppth::kHeaderToken) + Le32(0) + Le16(256) + std::string(6, '\0'))},
        {"short", std::string("\0\0", 2)},
    };
    for (const Case& c : cases) {
        Deck d = OneSlide(0);
        d.currentUser = c.cu;
        Session s(Write(d), -1);
        EXPECT_TRUE(s.handle()) << c.name;   // handed back so that the caller closes it
    }
}

// A call reads the storage in its block: what an earlier call found in another storage's
// stream (where the slide's drawing and the containers' children lie) is not taken for it.
TEST_F(Delivery, ACallFindsItsPlacesInItsOwnStorage) {
    Deck one = OneSlide(4), two = OneSlide(4);
    // The slide grows by a second shape: the same offsets, a longer drawing and stream.
    two.slides[0] = SlideAtom(Deck::kMasterId, 4) +
                    Drawing(TextShape(TextBox(4, "s")) + TextShape(TextBox(4, "t")), BackgroundShape(0x00FF00));
    const std::string first = Write(one, "one.ppt"), second = Write(two, "two.ppt");
    OBJ_Object* other = nullptr;
    ASSERT_EQ(FLR_OpenOleStorageFile(second.c_str(), FLR_READ, &other), 0);
    auto bytes = [](const Recorder& r) {
        std::vector<std::string> out;
        // The font list points at each reader's own table: its kind is compared alone.
        for (const Rec& x : r.recs)
            out.push_back(std::to_string(x.kind) + ":" +
                          (x.kind == PPTH_KIND_FONT_LIST ? std::string() : x.bytes.substr(sizeof(HReaderRecord))));
        return out;
    };
    Session fresh(first);
    ASSERT_EQ(fresh.Enumerate("Slide 1", other), 0);
    const auto expected = bytes(fresh.rec);
    ASSERT_EQ(fresh.rec.Of(PPTH_KIND_TEXT).size(), 3u);   // the master's and both of the slide's
    Session s(first);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(s.Enumerate("Slide 1"), 0);
        EXPECT_EQ(s.rec.Of(PPTH_KIND_TEXT).size(), 2u);
        ASSERT_EQ(s.Enumerate("Slide 1", other), 0);
        EXPECT_EQ(bytes(s.rec), expected);
    }
    FLR_Close(other);
}

// A stream's reads through its windows give the stream's bytes: header walks that step over a
// body and come back for it, reads across a window's end, large reads and reads at the end. A
// body read after the next header's fill needs no window of its own.
TEST_F(Delivery, StreamReadsGiveTheStreamsBytesAndABodyBehindTheNextHeaderNoWindowOfItsOwn) {
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
    const std::string f = dir_ / "stream.bin";
    ASSERT_TRUE(WriteStorage(f, {{"S", bytes}}));
    OBJ_Object* storage = nullptr;
    ASSERT_EQ(FLR_OpenOleStorageFile(f.c_str(), FLR_READ, &storage), 0);
    auto s = std::make_unique<ppth::Stream>();
    ASSERT_TRUE(ppth::StreamOpen(*s, storage, "S"));
    const uint32_t w = ppth::kWindowBytes;
    struct Step {
        uint64_t at;
        uint32_t n, got;
        int windows;   // windows filled so far
    } steps[] = {
        {0, 8, 8, 1},
        {w + 100, 8, 8, 2},          // the next header, past the first window: filled from its end
        {w - 40, 300, 300, 2},       // the body stepped over, across both windows
        {3 * w + 2000, 8, 8, 3},     // beyond the reach: filled from the header
        {3 * w + 1000, 16, 16, 4},   // behind that window, in no window
        {10, w + 5, w + 5, 4},       // longer than a window, from two held ones
        {uint64_t(bytes.size()) - 5, 8, 5, 5},
        {uint64_t(bytes.size()), 8, 0, 5},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.at);
        std::string got(st.n, '\0');
        ASSERT_TRUE(ppth::StreamSeek(*s, st.at));
        EXPECT_EQ(ppth::StreamRead(*s, got.data(), st.n), st.got);
        EXPECT_EQ(got.substr(0, st.got), bytes.substr(size_t(st.at), st.got));
        const int filled = int(std::count_if(std::begin(s->windows), std::end(s->windows),
                                             [](const ppth::Window& x) { return x.length > 0; }));
        EXPECT_EQ(filled, st.windows);
    }
    ppth::StreamClose(*s);
    FLR_Close(storage);
}

// The deck's fonts, styles and headers and footers are read once for all slides: every call
// still hands over the fonts as the file holds them, though the callback rewrites them (as
// the adapter does), and each slide's records are those a fresh reader gives it.
TEST_F(Delivery, EverySlideGetsTheDecksFontsWhateverTheCallbackDidToThem) {
    Deck d = OneSlide(4);
    d.documentExtra = Fonts(3) + HeadersFooters(0, 0x20, "foot");
    d.slides.push_back(d.slides[0]);
    const std::string f = Write(d);
    // The records of one call (the font list as its fonts were handed over), the callback
    // scribbling over them: the second font then names a symbol font.
    auto call = [](Session& s, const std::string& slide) {
        std::vector<std::string> out;
        s.rec.answer = [&out](const HReaderRecord* r) {
            if (r->kind == PPTH_KIND_FONT_LIST) {
                const auto* l = reinterpret_cast<const PPTH_FontList*>(r);
                out.push_back(std::string(reinterpret_cast<const char*>(l->fonts), l->count * sizeof(PPTH_Font)));
                memset(l->fonts, 'x', l->count * sizeof(PPTH_Font));
                if (l->count > 1)
                    for (int i = 0; i < 9; ++i) l->fonts[1].faceName[i] = uint16_t("Wingdings"[i]);
            }
            return 1;
        };
        EXPECT_EQ(s.Enumerate(slide), 0);
        for (const Rec& x : s.rec.recs)
            if (x.kind != PPTH_KIND_FONT_LIST) out.push_back(std::to_string(x.kind) + ":" + x.bytes.substr(sizeof(HReaderRecord)));
        return out;
    };
    std::map<std::string, std::vector<std::string>> fresh;
    for (const std::string slide : {"Slide 1", "Slide 2"}) {
        Session one(f);
        fresh[slide] = call(one, slide);
        ASSERT_FALSE(fresh[slide].empty());
        EXPECT_EQ(fresh[slide][0].size(), 3 * sizeof(PPTH_Font));
        EXPECT_EQ(fresh[slide][0].substr(0, 10), Utf16("Font0"));
    }
    Session s(f);
    for (int round = 0; round < 2; ++round)
        for (const std::string slide : {"Slide 1", "Slide 2", "Slide 1"}) {
            SCOPED_TRACE(slide + " in round " + std::to_string(round));
            EXPECT_EQ(call(s, slide), fresh[slide]);
        }
}

TEST_F(Delivery, ARecordThatCannotBeAllocatedEndsTheCallWithNothingLeft) {
    Deck d = OneSlide(4);
    d.slides[0] = SlideAtom(Deck::kMasterId, 4) +
                  Drawing(TextShape(TextBox(4, "s")) +
                          Box(ppth::kGroupContainer,
                              Box(ppth::kShapeContainer, Atom(ppth::kGroupRect, Le32(0) + Le32(0) + Le32(576) + Le32(576)) +
                                                            Atom(ppth::kShapeAtom, Le32(1) + Le32(1), 0) +
                                                            Atom(ppth::kClientAnchor, Le16(0) + Le16(0) + Le16(576) + Le16(576))) +
                                  ShapeBox(1, 2, "")));
    Session s(Write(d));
    ASSERT_EQ(s.Enumerate("Slide 1"), 0);
    const size_t all = s.rec.recs.size();
    ASSERT_GT(all, 20u);
    const int32_t rest = Blocks();
    for (size_t i = 1; i <= all; ++i) {
        ppth::gFailRecordAt = int32_t(i);
        EXPECT_EQ(s.Enumerate("Slide 1"), HREADER_ERR_MEMORY) << i;
        ppth::gFailRecordAt = 0;
        EXPECT_EQ(s.rec.recs.size(), i - 1) << i;
        for (const Rec& r : s.rec.recs) EXPECT_NE(r.kind, uint32_t(PPTH_KIND_SLIDE_SHAPES_END));
        EXPECT_EQ(Blocks(), rest) << i;
    }
    ASSERT_EQ(s.Enumerate("Slide 1"), 0);
    EXPECT_EQ(s.rec.recs.size(), all);
}

TEST_F(Delivery, MasterFieldsTakeTheDateFooterAndSlideNumber) {
    char out[64];
    struct tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_wday = 1;
    t.tm_hour = 15;
    t.tm_min = 5;
    const std::map<uint16_t, std::string> formats = {{0, "12/14/2026"}, {1, "Monday, December 14, 2026"},
                                                     {4, "14-Dec-26"}, {6, "Dec-26"}, {11, "3:5 PM"}};
    for (const auto& [format, text] : formats) {
        ppth::FormatDate(format, t, out, sizeof out);
        EXPECT_EQ(std::string(out), text) << format;
    }
    // Three master texts "*", "Footer: *", "*" get the date, the footer and the slide number.
    Deck d;
    auto star = [](const std::string& text) {
        return TextShape(Box(ppth::kClientTextbox, Atom(ppth::kTextHeader, Le32(4)) + Atom(ppth::kTextChars, Utf16(text))));
    };
    d.masterChildren = Drawing(star("*") + star("Footer: *") + star("*") + TextShape(TextBox(0, "Title")));
    d.documentExtra = HeadersFooters(4, 1 | 2 | 8 | 32, "Team");
    for (int i = 0; i < 3; ++i) d.slides.push_back(SlideAtom(Deck::kMasterId, 0) + Drawing(""));
    Session s(Write(d));
    struct tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 14;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    ppth::gNow = mktime(&local);
    ASSERT_EQ(s.Enumerate("Slide 3"), 0);
    ppth::gNow = 0;
    std::vector<std::string> texts;
    for (const Rec* r : s.rec.Of(PPTH_KIND_TEXT)) texts.push_back(r->Text());
    // A master text of another type than "other" is delivered empty.
    EXPECT_EQ(texts, (std::vector<std::string>{"14-Dec-26", "Footer: Team", "3", ""}));
}

TEST_F(Delivery, SlideTextsInTheBackgroundColourAreInverted) {
    Deck d;
    const std::string style = Le32(2) + Le16(0) + Le32(0) + Le32(2) + Le32(1u << 18) + Le32(0xFE00FF00);
    d.masterChildren = Drawing("");
    d.slides = {SlideAtom(Deck::kMasterId, 0) +
                Drawing(TextShape(Box(ppth::kClientTextbox, Atom(ppth::kTextHeader, Le32(4)) +
                                                                     Atom(ppth::kTextBytes, "x") + Atom(ppth::kStyleText, style))),
                        BackgroundShape(0x00FF00))};
    Session s(Write(d));
    ASSERT_EQ(s.Enumerate("Slide 1"), 0);
    const auto runs = s.rec.Of(PPTH_KIND_CHARACTER_RUN);
    ASSERT_EQ(runs.size(), 1u);
    const PPTH_Colour c = runs[0]->As<PPTH_CharacterRun>().colour;
    EXPECT_EQ(std::vector<int>({c.r, c.g, c.b}), std::vector<int>({255, 0, 255}));
    EXPECT_EQ(runs[0]->As<PPTH_CharacterRun>().fontSize, 24);
}

TEST_F(Delivery, PicturesGroupsAnchorsAndShades) {
    Deck d;
    const std::string png(1000, 'p');
    // A PNG BLIP (one identifier, a tag byte), then one whose sizes run past the stream.
    d.pictures = Atom(0xF01E, std::string(16, 'i') + "\xFF" + png, 0x6E0);
    const uint32_t second = uint32_t(d.pictures.size());
    d.pictures += Atom(0xF01E, std::string(16, 'i') + "\xFF" + "short", 0x6E0);
    d.documentExtra = Store({{6, uint32_t(8 + 17 + png.size()), 0}, {6, 1u << 30, second}});
    d.masterChildren = Drawing("");
    const std::string shade = Le16(3) + Le16(3) + Le16(8) + Le32(0x0000FF) + Le32(0) + Le32(0x00FF00) + Le32(32768) +
                              Le32(0xFF0000) + Le32(65536);
    const std::string group =
        Box(ppth::kGroupContainer,
            Box(ppth::kShapeContainer, Atom(ppth::kGroupRect, Le32(0) + Le32(0) + Le32(1000) + Le32(1000)) +
                                          Atom(ppth::kShapeAtom, Le32(1) + Le32(1), 0) +
                                          Atom(ppth::kClientAnchor, Le16(0) + Le16(0) + Le16(2000) + Le16(500))) +
                ShapeBox(1, 2, "", true, {0, 0, 100, 100}));
    d.slides = {SlideAtom(Deck::kMasterId, 0) +
                Drawing(ShapeBox(75, 0, Properties({{0x0104, 1}})) + ShapeBox(75, 0, Properties({{0x0104, 2}})) + group +
                        ShapeBox(1, 0, "", false) + ShapeBox(1, 0, Properties({{0x8197, uint32_t(shade.size())}}, shade)))};
    Session s(Write(d));
    ASSERT_EQ(s.Enumerate("Slide 1"), 0);
    std::vector<PPTH_Shape> shapes;
    for (const Rec* r : s.rec.Of(PPTH_KIND_SHAPE)) shapes.push_back(r->As<PPTH_Shape>());
    ASSERT_EQ(shapes.size(), 6u);
    EXPECT_EQ(shapes[0].pictureKind, PPTH_PICTURE_PNG);
    EXPECT_EQ(shapes[0].pictureSize, 1000u);
    // Sizes beyond the stream: the kind stays, no data.
    EXPECT_EQ(shapes[1].pictureKind, PPTH_PICTURE_PNG);
    EXPECT_EQ(shapes[1].pictureSize, 0u);
    EXPECT_EQ(shapes[1].pictureData, nullptr);
    // The group's anchor is twice its rectangle's width and half its height.
    EXPECT_EQ(shapes[2].shapeType, PPTH_GROUP_START);
    EXPECT_EQ(shapes[3].child, 1);
    EXPECT_EQ(shapes[3].scaleX, 200u);
    EXPECT_EQ(shapes[3].scaleY, 50u);
    EXPECT_EQ(shapes[4].shapeType, PPTH_GROUP_END);
    // The shape without an anchor gives its begin and end records only.
    const K kinds = s.rec.Kinds();
    const K bare = {11, 10, 11, 10};
    EXPECT_NE(std::search(kinds.begin(), kinds.end(), bare.begin(), bare.end()), kinds.end());
    EXPECT_EQ(shapes[5].shadeCount, 3u);
    EXPECT_EQ(shapes[5].fillShadeSet, 1);
    EXPECT_EQ(shapes[5].shadeColours[3], 0xFF0000u);
    EXPECT_EQ(shapes[5].shadePositions[2], 32768u);
    EXPECT_EQ(shapes[5].shadeColours[4], 0u);
}

TEST_F(Delivery, GroupChildrenFollowOnlyAnAnswerOfOne) {
    Deck d;
    d.masterChildren = Drawing("");
    const std::string group =
        Box(ppth::kGroupContainer, Box(ppth::kShapeContainer, Atom(ppth::kShapeAtom, Le32(1) + Le32(1))) +
                                       ShapeBox(1, 2, "") + ShapeBox(1, 2, ""));
    d.slides = {SlideAtom(Deck::kMasterId, 0) + Drawing(group)};
    Session s(Write(d));
    ASSERT_EQ(s.Enumerate("Slide 1"), 0);
    EXPECT_EQ(s.rec.Of(PPTH_KIND_SHAPE).size(), 4u);
    bool afterGroup = false;
    s.rec.answer = [&](const HReaderRecord* r) {
        const bool start = r->kind == PPTH_KIND_SHAPE && reinterpret_cast<const PPTH_Shape*>(r)->shapeType == PPTH_GROUP_START;
        const int32_t a = afterGroup && r->kind == PPTH_KIND_SHAPE_END ? 2 : 1;
        if (r->kind == PPTH_KIND_SHAPE_END) afterGroup = false;
        afterGroup |= start;
        return a;
    };
    ASSERT_EQ(s.Enumerate("Slide 1"), 0);
    EXPECT_EQ(s.rec.Kinds(), (K{16, 14, 15, 4, 10, 13, 11, 10, 13, 11, 5}));
}

TEST_F(Delivery, LongTextsAreCutAndSlideListHeadersCounted) {
    Deck d;
    d.masterChildren = Drawing("");
    const std::string wide = Utf16(std::string(5000, 'w')), narrow(9000, 'n');
    d.slides = {SlideAtom(Deck::kMasterId, 0) +
                Drawing(TextShape(Box(ppth::kClientTextbox, Atom(ppth::kTextHeader, Le32(4)) + Atom(ppth::kTextChars, wide))) +
                        TextShape(TextBox(4, narrow)) + TextShape(Box(ppth::kClientTextbox, Atom(0x0F9E, Le32(1)))))};
    // Seven texts in the slide's list entry: the first five are kept, all seven counted.
    for (int i = 0; i < 7; ++i) d.slideListExtra += Atom(ppth::kTextHeader, Le32(uint32_t(i))) + Atom(ppth::kTextBytes, "listed " + std::to_string(i));
    Session s(Write(d));
    ASSERT_EQ(s.Enumerate("Slide 1"), 0);
    const auto texts = s.rec.Of(PPTH_KIND_TEXT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->As<PPTH_TextRecord>().count, (PPTH_TEXT_BYTES - 2) / 2 + 1u);
    EXPECT_EQ(texts[0]->size, uint32_t(offsetof(PPTH_TextRecord, text) - sizeof(HReaderRecord) + PPTH_TEXT_BYTES));
    EXPECT_EQ(texts[1]->As<PPTH_TextRecord>().count, uint32_t(PPTH_TEXT_BYTES));
    // A textbox that refers to the list takes the text of its slot.
    EXPECT_EQ(texts[2]->Text(), "listed 1");
    EXPECT_EQ(s.reader()->textHeaderCount, 7u);
}

TEST_F(Delivery, DamagedStructuresEndTheirWalks) {
    // A user edit whose previous edit is itself; a persist directory entry that claims more
    // offsets than its body holds.
    {
        Deck d = OneSlide(0);
        auto [doc, cu] = d.Build();
        const uint32_t edit = uint32_t(doc.size()) - 36;
        doc.replace(edit + 16, 4, Le32(edit));
        const uint32_t dir = ppth::U32(reinterpret_cast<const uint8_t*>(doc.data()) + edit + 20);
        const std::string tail = doc.substr(dir);
        std::string bad = doc.substr(0, dir) + Atom(0x1772, Le32(1 | 4095u << 20) + Le32(0)) + tail;
        const uint32_t shift = uint32_t(bad.size() - doc.size());
        bad.replace(edit + shift + 20, 4, Le32(dir));
        bad.replace(edit + shift + 16, 4, Le32(edit + shift));
        std::string cu2 = cu;
        cu2.replace(16, 4, Le32(edit + shift));
        ASSERT_TRUE(WriteStorage(dir_ / "loop.ppt", {{"PowerPoint Document", bad}, {"Current User", cu2}}));
        Session s(dir_ / "loop.ppt");
        EXPECT_EQ(s.reader()->persist[1], 0u);
        EXPECT_EQ(s.Count(), 1);
    }
    // A persist id seed the stream could not hold.
    {
        Deck d = OneSlide(0);
        d.seedExtra = 1u << 28;
        Session s(Write(d, "seed.ppt"), -1);
        EXPECT_EQ(s.reader()->persist, nullptr);
    }
    // Groups nested 200 deep, 300 shapes, 30 font atoms in a collection sized for 20.
    {
        Deck d;
        d.documentExtra = Fonts(30);
        std::string nest = ShapeBox(1, 2, "");
        for (int i = 0; i < 200; ++i)
            nest = Box(ppth::kGroupContainer, Box(ppth::kShapeContainer, Atom(ppth::kShapeAtom, Le32(1) + Le32(3))) + nest);
        std::string many;
        for (int i = 0; i < 300; ++i) many += ShapeBox(1, 0, "");
        d.masterChildren = Drawing("");
        d.slides = {SlideAtom(Deck::kMasterId, 0) + Drawing(nest + many)};
        Session s(Write(d, "deep.ppt"));
        ASSERT_EQ(s.Enumerate("Slide 1"), 0);
        EXPECT_EQ(s.rec.Of(PPTH_KIND_FONT_LIST)[0]->As<PPTH_FontList>().count, 20u);
        std::set<uint32_t> numbers;
        int groups = 0;
        for (const Rec* r : s.rec.Of(PPTH_KIND_SHAPE)) {
            const auto& sh = r->As<PPTH_Shape>();
            if (sh.shapeType == PPTH_GROUP_START) ++groups;
            if (sh.shapeType != PPTH_GROUP_END) EXPECT_TRUE(numbers.insert(sh.number).second) << sh.number;
        }
        EXPECT_EQ(groups, ppth::kMaxGroupDepth);
        EXPECT_EQ(numbers.size(), size_t(ppth::kMaxGroupDepth + 300));
    }
}

} // namespace

TEST(PresentationLibrary, ExportsTheFourEntriesAlone) {
    int rc = -1;
    const std::string out =
        ppttest::Shell("nm -D --defined-only '" VX_PPTH_FILE "' | awk '$2 ~ /[TtWwDdBbRrVv]/ {print $3}' | sort", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::vector<std::string> entries;
    std::istringstream in(out);
    for (std::string s; in >> s;)
        if (s.rfind("PPtHandler_", 0) == 0) entries.push_back(s);
        else ADD_FAILURE() << "also exported: " << s;
    EXPECT_EQ(entries, (std::vector<std::string>{"PPtHandler_CloseReader", "PPtHandler_EnumerateData",
                                                 "PPtHandler_OpenReader", "PPtHandler_QueryProperty"}));
}
