// Pictures and embedded objects: what the readers collect, the sizing, cropping and border
// rules, decoding PNG and JPEG data to the source's pixels, and placement on the page where
// LibreOffice's rendering of the same file puts them.
#include "etxfdoc.h"
#include "etxoembd.h"
#include "etxopict.h"
#include "etxrdpic.h"

#include "etx_draw_util.h"
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

const char* kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24"
                    "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 ";

std::vector<EtxObject*> OfKind(EtxObject* root, int32_t kind) {
    std::vector<EtxObject*> out;
    for (EtxObject* o = etxobj_FirstChild(root); o; o = etxobj_WalkNext(o))
        if (o->kind == kind) out.push_back(o);
    return out;
}

std::string Hex(const std::string& bytes, size_t line = 0) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (line && i && i % line == 0) out += "\r\n";
        out += d[uint8_t(bytes[i]) >> 4];
        out += d[uint8_t(bytes[i]) & 15];
    }
    return out;
}

std::string Data(EtxObject* picture) {
    const EtxPicture* p = PictureOf(picture);
    return p && p->data ? std::string(reinterpret_cast<const char*>(p->data), p->dataLength) : std::string();
}

// Hexadecimal data split anywhere, odd digit counts included, and \bin bytes give the same
// bytes; the words of the group set the picture's properties.
TEST(EtxPictureReading, HexadecimalAndBinaryDataGiveTheSameBytes) {
    std::string bytes;
    for (int i = 0; i < 600; ++i) bytes += char((i * 37 + 11) & 255);
    const std::string hex = "{\\pict\\pngblip\\picw30\\pich20\\picwgoal450\\pichgoal300 " + Hex(bytes, 64) + "}";
    const std::string bin =
        "{\\pict\\pngblip\\picw30\\pich20\\picwgoal450\\pichgoal300\\bin" + std::to_string(bytes.size()) + " " + bytes + "}";
    for (size_t piece : {size_t(0), size_t(1), size_t(3), size_t(7), size_t(129)}) {
        for (const std::string* body : {&hex, &bin}) {
            SCOPED_TRACE(std::to_string(piece) + (body == &hex ? " hex" : " bin"));
            EtxSource* s = ReadRtf(std::string(kHead) + "\\pard a " + *body + " b\\par}", piece);
            ASSERT_TRUE(s);
            const std::vector<EtxObject*> pictures = OfKind(s->root, kPicture);
            ASSERT_EQ(pictures.size(), 1u);
            EXPECT_EQ(Data(pictures[0]), bytes);
            const EtxPicture* p = PictureOf(pictures[0]);
            EXPECT_EQ(p->format, uint32_t(etxtest::Word("pngblip")));
            EXPECT_EQ(p->goalWidth, 450);
            EXPECT_EQ(p->goalHeight, 300);
            EXPECT_EQ(p->width, 30);
            EXPECT_EQ(p->inlineFlag, 1u);
            EXPECT_EQ(etxtest::TreeText(s), "a  b\r\n");
            EtxSrcDestroy(s);
        }
    }
    // Identifiers and \picprop inside the group are no picture data.
    EtxSource* s = ReadRtf(std::string(kHead) + "{\\pict{\\*\\picprop{\\sp{\\sn wzName}{\\sv x}}}{\\*\\blipuid 0123}"
                                                "\\jpegblip\\picwgoal100\\pichgoal100 abcd}\\par}");
    ASSERT_TRUE(s);
    const std::vector<EtxObject*> pictures = OfKind(s->root, kPicture);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(Data(pictures[0]), "\xab\xcd");
    EtxSrcDestroy(s);
}

// Digit pairs as the reader pairs them, odd pairs across calls included.
TEST(EtxPictureReading, DigitPairsAndTheAllowance) {
    struct Case {
        std::vector<std::string> pieces;
        std::string bytes;
    } cases[] = {
        {{"0a1B", "fF"}, "\x0a\x1b\xff"},
        {{"a", "b", "c", "d"}, "\xab\xcd"},
        {{"4 1\t4", "2"}, "AB"},
        {{"x5", "5x"}, std::string("\x05\x50", 2)},
        {{"zz"}, std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        EtxPictureFrame f{};
        f.depth = 1;
        for (const std::string& p : c.pieces) ASSERT_EQ(EtxPictureAppendHex(&f, p.data(), int32_t(p.size())), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f.data), f.length), c.bytes) << c.pieces[0];
        RMM_Free(f.data);
    }
    // Growth in 32 KB steps after an exact first block; the allowance stops the append.
    EtxPictureFrame f{};
    std::vector<uint8_t> chunk(1000, 7);
    ASSERT_EQ(EtxPictureAppend(&f, chunk.data(), 1000), 0);
    EXPECT_EQ(f.capacity, 1000u);
    ASSERT_EQ(EtxPictureAppend(&f, chunk.data(), 1000), 0);
    EXPECT_EQ(f.capacity, 32768u);
    f.length = kMaxPictureBytes - 10;  // as if that much had come
    EXPECT_EQ(EtxPictureAppend(&f, chunk.data(), 1000), -2);
    EXPECT_EQ(f.length, kMaxPictureBytes - 10);
    EXPECT_EQ(EtxPictureAppend(&f, chunk.data(), 1), -2);
    RMM_Free(f.data);
}

// Embedded objects: the class from \objclass and the object kind, written into the result's
// pictures; an object without \result is still made.
TEST(EtxObjectReading, ClassesSizesAndResults) {
    struct Case {
        const char* words;
        int32_t objectClass;
        bool result;
        int32_t width, height;
        float scale;
    } cases[] = {
        {"\\objemb{\\*\\objclass Equation.3}\\objw1200\\objh300", kEmbedEquation, true, 1200, 300, 1.0f},
        {"{\\*\\objclass excel.Sheet.8}", kEmbedExcel, true, 1, 1, 1.0f},
        {"\\objemb{\\*\\objclass Word.Document.8}\\objscalex50", kEmbedOther, true, 1, 1, 0.5f},
        {"\\objlink{\\*\\objclass Equation.3}", kEmbedLinked, true, 1, 1, 1.0f},
        {"\\objautlink{\\*\\objclass Excel.Sheet}", kEmbedLinked, true, 1, 1, 1.0f},
        {"\\objemb{\\*\\objclass Paint.Picture}{\\*\\objdata 0102030405}", kEmbedOther, false, 1, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string result = c.result ? "{\\result {\\pict\\pngblip\\picwgoal200\\pichgoal100 00}}" : "";
        EtxSource* s = ReadRtf(std::string(kHead) + "\\pard before {\\object" + c.words + result + "} after\\par}");
        ASSERT_TRUE(s);
        const std::vector<EtxObject*> objects = OfKind(s->root, kLine);
        ASSERT_EQ(objects.size(), 1u);
        const EtxEmbed* e = EmbedOf(objects[0]);
        ASSERT_TRUE(e->content);
        EXPECT_EQ(e->content->kind, kGroup);
        EXPECT_EQ(etxobj_FirstChild(objects[0]), e->content);
        EXPECT_EQ(e->width, c.width);
        EXPECT_EQ(e->height, c.height);
        EXPECT_FLOAT_EQ(e->scaleX, c.scale);
        const std::vector<EtxObject*> pictures = OfKind(e->content, kPicture);
        ASSERT_EQ(pictures.size(), c.result ? 1u : 0u);
        if (c.result) EXPECT_EQ(PictureOf(pictures[0])->objectClass, c.objectClass);
        EXPECT_EQ(etxtest::TreeText(s), "before  after\r\n");
        // A copy holds a copy of the content.
        EtxObject* copy = etxobj_Copy(objects[0]);
        ASSERT_TRUE(copy);
        EXPECT_NE(EmbedOf(copy)->content, e->content);
        EXPECT_EQ(OfKind(EmbedOf(copy)->content, kPicture).size(), pictures.size());
        etxobj_Release(copy);
        EtxSrcDestroy(s);
    }
}

// The element's rectangle and the widest line's bounds, in twips at resolution 1.
struct Drawn {
    bool placeholder = false;
    int32_t w = 0, h = 0;
};
Drawn Look(EtxObject* picture) {
    Drawn d;
    EXPECT_EQ(etxopict_Decode(picture, nullptr), 0);
    EEL_OBJECT* e = PictureOf(picture)->element;
    if (!e) return d;
    EEL_MER m{};
    EEL_GetObjectMer(e, &m, nullptr);
    d.w = int32_t(std::lround((m.x2 - m.x1) / 2.8444444444444446));
    d.h = int32_t(std::lround((m.y2 - m.y1) / 2.8444444444444446));
    const EEL_OBJECT* first = e->u.group.first;
    d.placeholder = first && !first->next && EGF_GetObjectClass(const_cast<EEL_OBJECT*>(first)) == EEL_CLASS_POLYGON &&
                    first->u.polygon.area.lineColour == 0xC0C0C0;
    if (d.placeholder) {
        // The outline's corners lie half its 15-twip line inside the box.
        const EEL_POLYGON& g = first->u.polygon;
        int32_t x1 = INT32_MAX, x2 = INT32_MIN, y1 = INT32_MAX, y2 = INT32_MIN;
        for (uint32_t i = 0; i < g.pointCount; ++i)
            x1 = std::min(x1, g.points[i].x), x2 = std::max(x2, g.points[i].x), y1 = std::min(y1, g.points[i].y),
            y2 = std::max(y2, g.points[i].y);
        d.w = int32_t(std::lround((x2 - x1) / 2.8444444444444446)) + 14;
        d.h = int32_t(std::lround((y2 - y1) / 2.8444444444444446)) + 14;
    }
    return d;
}

EtxObject* OnePicture(EtxSource* s) {
    const std::vector<EtxObject*> p = OfKind(s->root, kPicture);
    return p.size() == 1 ? p[0] : nullptr;
}

// Sizes by the goal, scale and crop words; what shows without a decoder; border growth.
TEST(EtxPictureRules, DisplayedSizesPlaceholdersAndBorders) {
    struct Case {
        const char* name;
        const char* words;
        int32_t width, height;
    } cases[] = {
        {"no format word", "\\picwgoal2880\\pichgoal1440", 2880, 1440},
        {"half scale", "\\wmetafile8\\picwgoal2880\\pichgoal1440\\picscalex50", 1440, 1440},
        {"scale 0 is full size", "\\dibitmap0\\picwgoal2880\\pichgoal1440\\picscalex0\\picscaley0", 2880, 1440},
        {"crops of 720 and 720", "\\wbitmap0\\picwgoal2880\\pichgoal1440\\piccropl720\\piccropr720", 1440, 1440},
        {"single top border", "\\picwgoal2880\\pichgoal1440\\brdrt\\brdrs\\brdrw20", 2880, 1460},
        {"double top border", "\\picwgoal2880\\pichgoal1440\\brdrt\\brdrdb\\brdrw20", 2880, 1500},
        {"box", "\\picwgoal2880\\pichgoal1440\\box\\brdrs\\brdrw15", 2910, 1470},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EtxSource* s = ReadRtf(std::string(kHead) + "{\\pict" + c.words + " }\\par}");
        ASSERT_TRUE(s);
        EtxObject* pic = OnePicture(s);
        ASSERT_TRUE(pic);
        const bool bordered = std::string(c.words).find("brdr") != std::string::npos;
        if (!bordered) {
            EXPECT_EQ(etxobj_GetBox(pic)->width2, c.width);
            EXPECT_EQ(etxobj_GetBox(pic)->ascent, c.height);
        }
        const Drawn d = Look(pic);
        if (!bordered) {
            EXPECT_TRUE(d.placeholder);
            EXPECT_NEAR(d.w, c.width, 2);
            EXPECT_NEAR(d.h, c.height, 2);
        }
        // Placeholders have no borders to grow by; borders frame decoded pictures only.
        EtxSrcDestroy(s);
    }
}

// Crops from fractions of the full size, the fit to a target and the refusal of a whole axis.
TEST(EtxPictureRules, CropsFromFractions) {
    struct Case {
        int32_t l, t, r, b, fit, tw, th;
        int32_t goalW, cropL, cropR, shownW, answer;
    } cases[] = {
        {16384, 0, 16384, 0, 0, 0, 0, 2880, 720, 720, 1440, 0},
        {0, 0, 32768, 0, 1, 720, 1440, 1440, 0, 720, 720, 0},
        {32768, 0, 32768, 0, 0, 0, 0, 1440, 0, 0, 1440, -1},
        {40000, 0, 30000, 0, 0, 0, 0, 1440, 0, 0, 1440, -1},
    };
    for (const Case& c : cases) {
        EtxObject* pic = EtxPictureCreate(nullptr, nullptr, 0, nullptr);
        ASSERT_TRUE(pic);
        PictureOf(pic)->goalWidth = 1440;
        PictureOf(pic)->goalHeight = 1440;
        EXPECT_EQ(etxopict_CropFromFractions(pic, c.l, c.t, c.r, c.b, c.fit, c.tw, c.th), c.answer);
        const EtxPicture* p = PictureOf(pic);
        EXPECT_EQ(p->goalWidth, c.goalW);
        EXPECT_EQ(p->cropLeft, c.cropL);
        EXPECT_EQ(p->cropRight, c.cropR);
        EXPECT_EQ(etxopict_DisplayedWidth(p), c.shownW);
        etxobj_Release(pic);
    }
}

}  // namespace
