// The slide RTF against the adapter's cases: records handed to the callback as the reader
// sends them, the written document read back as text and, for one slide, by LibreOffice.
#include "ppta.h"

#include "test_shell.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ppta;

// One slide's records fed straight into the callback.
class Feed {
public:
    Feed() {
        a.model = NewModel();
        fonts.resize(PPTH_MAX_FONTS);
    }
    ~Feed() {
        Free(a.rtf.data);
        a.rtf.data = nullptr;
    }
    int32_t Send(void* record, uint32_t kind, size_t size) {
        auto* h = static_cast<HReaderRecord*>(record);
        h->userData = &a;
        h->kind = kind;
        h->size = uint32_t(size - sizeof(HReaderRecord));
        return PptAdapter_RecordCallback(h);
    }
    void Marker(uint32_t kind) {
        HReaderRecord r{};
        Send(&r, kind, sizeof r);
    }
    void Font(const char* name, uint8_t charSet) {
        PPTH_Font& f = fonts[count++];
        for (size_t i = 0; name[i] && i < 31; ++i) f.faceName[i] = uint8_t(name[i]);
        f.charSet = charSet;
    }
    void Fonts() {
        PPTH_FontList l{};
        l.count = count;
        l.fonts = fonts.data();
        Send(&l, PPTH_KIND_FONT_LIST, sizeof l);
    }
    void Header() {
        static PPTH_SlideHeader h;
        memset(&h, 0, sizeof h);
        h.width = 10;
        h.height = 7.5;
        h.background = {255, 255, 255, 254};
        h.pictureKind = PPTH_PICTURE_NONE;
        for (PPTH_Style& s : h.body) s.leftMargin = 0.5, s.indent = 0.25;
        Send(&h, PPTH_KIND_SLIDE_HEADER, sizeof h);
    }
    PPTH_Shape Shape(int16_t type, uint32_t number) {
        PPTH_Shape s{};
        s.shapeType = type;
        s.number = number;
        s.shapeNumber = uint8_t(number);
        s.anchorLeft = 1, s.anchorTop = 1, s.anchorRight = 3, s.anchorBottom = 2;
        s.scaleX = s.scaleY = 100;
        s.filled = -1;
        return s;
    }
    void Put(PPTH_Shape s, const std::string& text = "", bool wide = false) {
        Marker(PPTH_KIND_SHAPE_BEGIN);
        Send(&s, PPTH_KIND_SHAPE, sizeof s);
        if (!text.empty()) Text(text, wide);
        Marker(PPTH_KIND_SHAPE_END);
    }
    // A text with one paragraph run and one character run over all of it.
    void Text(const std::string& text, bool wide, PPTH_ParagraphRun p = {}, PPTH_CharacterRun c = {}) {
        Marker(PPTH_KIND_TEXT_BEGIN);
        static PPTH_TextRecord t;
        memset(&t, 0, sizeof t);
        t.wide = wide;
        t.count = uint32_t(wide ? text.size() / 2 : text.size()) + 1;
        memcpy(t.text, text.data(), text.size());
        Send(&t, PPTH_KIND_TEXT, sizeof t);
        p.length = p.length ? p.length : t.count;
        if (!p.lineSpacing) p.lineSpacing = 1;
        Send(&p, PPTH_KIND_PARAGRAPH_RUN, sizeof p);
        c.length = c.length ? c.length : t.count;
        if (!c.fontSize) c.fontSize = 18;
        Send(&c, PPTH_KIND_CHARACTER_RUN, sizeof c);
        Marker(PPTH_KIND_TEXT_END);
    }
    std::string End() {
        Marker(PPTH_KIND_SLIDE_SHAPES_END);
        return std::string(a.rtf.data ? a.rtf.data : "", a.rtf.length);
    }
    void SlidePart() {
        Marker(PPTH_KIND_MASTER_SHAPES_END);
        Marker(PPTH_KIND_SLIDE_SHAPES_BEGIN);
    }
    Adapter a;
    std::vector<PPTH_Font> fonts;
    uint32_t count = 0;
};

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

std::string Prop(const std::string& name, const std::string& value) { return "{\\sp{\\sn " + name + "}{\\sv " + value + "}}"; }

TEST(SlideRtf, DocumentFrameFontsAndShapeOrder) {
    {
        Feed f;
        f.Font("Arial", 0);
        f.Font("Lucida Sans Unicode", 2);
        f.Fonts();
        f.Header();
        f.SlidePart();
        const std::string rtf = f.End();
        // An empty slide: the header, the slide rectangle and the end.
        EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252 \\deff0\\deflang1033{\\fonttbl", 0), 0u) << rtf;
        EXPECT_EQ(Count(rtf, "{\\shp{"), 1u);
        EXPECT_NE(rtf.find("\\paperw14400\\paperh10800\\margl0\\margr14400\\margt0\\margb0"), std::string::npos);
        EXPECT_EQ(rtf.substr(rtf.size() - 15), "}} \\widctlpar }");
        // Six entries for the Latin font, the other written as Arial.
        for (const char* e : {"{\\f0\\fcharset0\\fprq0 Arial;}", "{\\f3\\fcharset238\\fprq0 Arial CE;}", "{\\f4\\fcharset204\\fprq0 Arial Cyr;}",
                              "{\\f5\\fcharset161\\fprq0 Arial Greek;}", "{\\f6\\fcharset162\\fprq0 Arial Tur;}",
                              "{\\f7\\fcharset186\\fprq0 Arial Baltic;}", "{\\f1\\fcharset2\\fprq0 Arial;}"})
            EXPECT_NE(rtf.find(e), std::string::npos) << e << "\n" << rtf;
        EXPECT_EQ(rtf.find("Lucida"), std::string::npos);
    }
    {
        // Three master shapes, two of the slide's: five slots after the slide rectangle, the
        // master's first, the slide's numbered after the master's last.
        Feed f;
        f.Fonts();
        f.Header();
        for (uint32_t n : {2u, 3u, 4u}) f.Put(f.Shape(1, n), "m" + std::to_string(n));
        f.SlidePart();
        for (uint32_t n : {1u, 2u}) f.Put(f.Shape(1, n), "s" + std::to_string(n));
        const std::string rtf = f.End();
        EXPECT_EQ(Count(rtf, "{\\shp{"), 6u);
        size_t at = 0;
        for (const char* z : {"\\shpz0", "\\shpz2", "\\shpz3", "\\shpz4", "\\shpz5", "\\shpz6"}) {
            const size_t next = rtf.find(z, at);
            ASSERT_NE(next, std::string::npos) << z;
            at = next;
        }
        EXPECT_LT(rtf.find("m4"), rtf.find("s1"));
    }
}

// Slides after the first on one adapter: the font table follows the fonts each slide sends
// (it is kept between slides), and a text record that stops before its count's end reads as
// the whole record does, zeros past its end.
TEST(SlideRtf, LaterSlidesTakeTheirOwnFontsAndTexts) {
    Feed f;
    auto slide = [&](const char* font, const std::string& text, bool cut) {
        f.count = 0;
        f.fonts.assign(PPTH_MAX_FONTS, PPTH_Font{});
        f.Font(font, 0);
        f.Fonts();
        f.Header();
        f.SlidePart();
        f.Marker(PPTH_KIND_SHAPE_BEGIN);
        PPTH_Shape box = f.Shape(202, 1);
        f.Send(&box, PPTH_KIND_SHAPE, sizeof box);
        f.Marker(PPTH_KIND_TEXT_BEGIN);
        // The count claims two characters more than the record holds: past a cut record's
        // end lie bytes that are not its own.
        static PPTH_TextRecord t0;
        PPTH_TextRecord* t = &t0;
        memset(t, 0, sizeof *t);
        t->count = uint32_t(text.size()) + 3;
        memcpy(t->text, text.data(), text.size());
        if (cut) memset(t->text + text.size(), 0x7f, 8);
        f.Send(t, PPTH_KIND_TEXT, cut ? offsetof(PPTH_TextRecord, text) + text.size() : sizeof *t);
        f.Marker(PPTH_KIND_TEXT_END);
        f.Marker(PPTH_KIND_SHAPE_END);
        const size_t from = f.a.rtf.length;
        f.End();
        return std::string(f.a.rtf.data + from, f.a.rtf.length - from);
    };
    const std::string first = slide("Tahoma", "one\rtwo\r", false);
    EXPECT_NE(first.find("{\\f0\\fcharset0\\fprq0 Tahoma;}"), std::string::npos) << first;
    EXPECT_EQ(slide("Tahoma", "one\rtwo\r", true), first);
    const std::string other = slide("Verdana", "one\rtwo\r", true);
    EXPECT_NE(other.find("{\\f5\\fcharset162\\fprq0 Verdana Tur;}"), std::string::npos) << other;
    EXPECT_EQ(other.find("Tahoma"), std::string::npos) << other;
    // "one", "two" and the empty line after the last paragraph end.
    EXPECT_EQ(Count(first, "\\par "), 3u) << first;
}

TEST(SlideRtf, TextParagraphsBulletsAndRuns) {
    Feed f;
    f.Font("Arial", 0);
    f.Font("MS Mincho", 128);
    f.Fonts();
    f.Header();
    f.SlidePart();
    f.Marker(PPTH_KIND_SHAPE_BEGIN);
    PPTH_Shape box = f.Shape(202, 1);
    box.textLeft = 0.1;
    f.Send(&box, PPTH_KIND_SHAPE, sizeof box);
    PPTH_ParagraphRun p{};
    p.level = 1;
    p.hasBullet = 1;
    p.bulletChar = 0x2022;
    p.bulletSize = 100;
    p.lineSpacing = 0.9;
    p.indents[1] = 0.5;
    PPTH_CharacterRun c{};
    c.bold = 1;
    c.typeface1 = 1;
    c.typeface2 = 0;
    f.Text(std::string("one\vtwo {x}\\\xe9"), false, p, c);
    // Latin and CJK in one wide text, with a double-byte font present.
    std::string wide;
    for (char16_t u : std::u16string(u"ab\u65e5\u672ccd")) wide += std::string{char(u & 255), char(u >> 8)};
    PPTH_CharacterRun w{};
    w.typeface1 = 1;
    w.typeface2 = 0;
    f.Text(wide, true, {}, w);
    f.Marker(PPTH_KIND_SHAPE_END);
    PPTH_Shape line = f.Shape(20, 2);
    line.line = 1;
    line.endArrow = 1;
    f.Put(line, "no");
    const std::string rtf = f.End();
    EXPECT_NE(rtf.find(Prop("dxTextLeft", "91440")), std::string::npos);
    EXPECT_NE(rtf.find("\\sl-216\\slmult1"), std::string::npos) << rtf;
    // Two paragraphs from the vertical tab, the bullet group before each.
    EXPECT_NE(rtf.find("{\\f0\\cf1\\fs36 \\'95\\tab}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find(" one\\b0 \\par "), std::string::npos) << rtf;
    EXPECT_NE(rtf.find(" two \\{x\\}\\\\\\'e9\\b0 \\par "), std::string::npos) << rtf;
    // The first and second typefaces alternate over the wide line.
    const std::string cjk = std::string("\\f1 \\quorelunicodebin4 ") + "\xe5\x65\x2c\x67";
    EXPECT_NE(rtf.find("\\f0 ab" + cjk + "\\f0 cd"), std::string::npos) << rtf;
    // The line's arrow properties, and no text group of its own.
    EXPECT_NE(rtf.find(Prop("lineEndArrowhead", "1") + Prop("lineStartArrowWidth", "0")), std::string::npos);
    const size_t lineAt = rtf.find(Prop("shapeType", "20"));
    ASSERT_NE(lineAt, std::string::npos);
    EXPECT_EQ(rtf.find("\\shptxt", lineAt), std::string::npos);
}

// A group, a JPEG, a compressed metafile and a damaged one, as one slide's RTF.
void PictureSlide(std::string* rtf, std::string* jpegOut, std::string* wmfOut) {
    Feed f;
    f.Fonts();
    f.Header();
    f.SlidePart();
    PPTH_Shape g = f.Shape(PPTH_GROUP_START, 1);
    g.group = 1;
    f.Put(g);
    PPTH_Shape child = f.Shape(1, 2);
    child.child = 1;
    f.Put(child);
    f.Put(f.Shape(PPTH_GROUP_END, 0));
    const std::string jpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string("JFIF\0{}\\\n", 9) + "\xff\xd9";
    PPTH_Shape pic = f.Shape(75, 3);
    pic.pictureKind = PPTH_PICTURE_JPEG;
    pic.pictureData = const_cast<char*>(jpeg.data());
    pic.pictureSize = uint32_t(jpeg.size());
    f.Put(pic);
    // A metafile stored compressed, and one whose stream is damaged.
    std::string wmf = std::string("\xd7\xcd\xc6\x9a", 4) + std::string(200, 'w');
    std::string z(compressBound(uLong(wmf.size())), '\0');
    uLongf zl = uLongf(z.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &zl, reinterpret_cast<const Bytef*>(wmf.data()), uLong(wmf.size())), Z_OK);
    z.resize(zl);
    PPTH_Shape meta = f.Shape(1, 4);
    meta.pictureKind = PPTH_PICTURE_WMF;
    meta.metafile = 1;
    meta.pictureData = z.data();
    meta.pictureSize = meta.compressedSize = uint32_t(z.size());
    meta.uncompressedSize = uint32_t(wmf.size());
    f.Put(meta);
    std::string bad = z;
    bad[4] = char(bad[4] ^ 0x55), bad[5] = char(bad[5] ^ 0x55);
    PPTH_Shape broken = meta;
    broken.number = 5;
    broken.pictureData = bad.data();
    f.Put(broken);
    *rtf = f.End();
    *jpegOut = jpeg;
    *wmfOut = wmf;
}

TEST(SlideRtf, GroupsAndPictures) {
    std::string rtf, jpeg, wmf;
    PictureSlide(&rtf, &jpeg, &wmf);
    ASSERT_FALSE(HasFailure());
    // Written again with the bytes the adapter leaves unwritten set two other ways: the
    // damaged picture left out and nothing read that was not written.
    for (int32_t pattern : {0xA5, 0x5A}) {
        FillNewBlocks(pattern);
        std::string again, j, w;
        PictureSlide(&again, &j, &w);
        FillNewBlocks(-1);
        EXPECT_EQ(again, rtf) << pattern;
    }
    EXPECT_NE(rtf.find("{\\shpgrp{\\shpinst\\shpleft1440\\shptop1440"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find(Prop("relLeft", "1440") + Prop("relTop", "1440") + Prop("relRight", "4320") + Prop("relBottom", "2880")),
              std::string::npos);
    EXPECT_NE(rtf.find("{\\sp{\\sn pib}{\\sv {\\pict\\picwgoal2880\\pichgoal1440\\picscalex100\\picscaley100\\jpegblip \\bin" +
                       std::to_string(jpeg.size()) + " " + jpeg + "}}}"),
              std::string::npos);
    EXPECT_NE(rtf.find("\\wmetafile8 \\bin" + std::to_string(wmf.size()) + " " + wmf + "}}}"), std::string::npos);
    EXPECT_EQ(Count(rtf, "\\wmetafile8"), 1u);
    EXPECT_EQ(Count(rtf, "{\\shp{"), 5u);
}

// Numbers are written by hand: every length, the 10^k edges, signs and the 64-bit ends read
// as the library writes them.
TEST(SlideRtf, NumbersAreWrittenAsDecimals) {
    std::vector<long long> numbers{0, 9, 10, 99, 100, -1, -9, -10, -99, -100, 914400, -914400, 14400,
                                   LLONG_MAX, LLONG_MIN, LLONG_MIN + 1};
    for (long long p = 10; p <= LLONG_MAX / 10; p *= 10)
        for (long long n : {p - 1, p, p + 1, 10 * p - 1}) numbers.insert(numbers.end(), {n, -n});
    for (long long n : numbers) {
        Rtf r;
        r.Word("shpleft", n);
        r.Property("dxTextLeft", n);
        r.Number(n);
        const std::string text = std::to_string(n);
        EXPECT_EQ(std::string(r.data, r.length), "\\shpleft" + text + Prop("dxTextLeft", text) + text) << n;
        Free(r.data);
    }
}

// The bytes a sized claim may allocate are bounded before anything is allocated, and a stream
// that does not inflate whole gives nothing.
TEST(SlideRtf, InflationIsBounded) {
    const uint8_t junk[16] = {0x78, 0x9c, 1, 2, 3};
    EXPECT_EQ(Inflate(junk, sizeof junk, 1u << 30), nullptr);
    EXPECT_EQ(Inflate(junk, sizeof junk, uint32_t(sizeof junk * kInflateRatio + 1)), nullptr);
    EXPECT_EQ(Inflate(junk, sizeof junk, 100), nullptr);
}

TEST(SlideRtf, LibreOfficeReadsTheSlide) {
    if (vxtest::Shell("command -v soffice >/dev/null && echo y") != "y\n") GTEST_SKIP() << "soffice missing";
    Feed f;
    f.Font("Arial", 0);
    f.Fonts();
    f.Header();
    f.SlidePart();
    f.Put(f.Shape(202, 1), "Quarterly figures");
    f.Put(f.Shape(1, 2), "north\vsouth");
    const std::string rtf = f.End();
    vxtest::TempFolder dir("ppta");
    const std::string file = dir.path() + "/slide.rtf";
    std::ofstream(file, std::ios::binary) << rtf;
    const std::string profile = "file://" + dir.path() + "/profile";
    // Shape texts are kept in the document's drawing: its text boxes as LibreOffice writes them.
    vxtest::Shell("cd '" + dir.path() + "' && HOME='" + dir.path() + "' soffice -env:UserInstallation=" + profile +
                  " --headless --convert-to odt slide.rtf >/dev/null 2>&1");
    const std::string text = vxtest::Shell("/usr/bin/python3 -c \"import zipfile,re,sys; "
                                           "print(re.sub('<[^>]*>',' ',zipfile.ZipFile(sys.argv[1]).read('content.xml').decode()))\" '" +
                                           dir.path() + "/slide.odt'");
    for (const char* w : {"Quarterly figures", "north", "south"}) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
}

}  // namespace
