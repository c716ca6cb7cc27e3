// Pictures and embedded objects: what the readers collect, the sizing, cropping and border
// rules, decoding PNG and JPEG data to the source's pixels, and placement on the page where
// LibreOffice's rendering of the same file puts them.
#include "etxegf.h"
#include "etxfdoc.h"
#include "etxlayd.h"
#include "etxopage.h"
#include "etxoembd.h"
#include "etxopict.h"
#include "etxrdpic.h"

#include "etx_page_view.h"
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "os/folders.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/hel.h"
#include "vx/icl.h"
#include "vx/trl.h"
#include "vx/rsl.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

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

// An RTF group left open: a test adds its body and the closing brace. The page is 12240 by 15840
// twips with margins of 1440, which at 100 dpi (14.4 twips a pixel) is 850 by 1100 pixels with
// margins of 100. The space at the end closes the last control word, so plain text may follow
// directly.
const char* kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24"
                    "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 ";

// The objects below a root in the order of the walk, which starts at the first child, so the root
// itself is not tested. The pointers lead into the tree and stay its property: use them before
// EtxSrcDestroy or the release of the object walked.
std::vector<EtxObject*> OfKind(EtxObject* root, int32_t kind) {
    std::vector<EtxObject*> out;
    for (EtxObject* o = etxobj_FirstChild(root); o; o = etxobj_WalkNext(o))
        if (o->kind == kind) out.push_back(o);
    return out;
}

// A line is counted in bytes, not digits: 64 puts 128 digits on a row, and 0 keeps everything on
// one row. Breaks fall between whole pairs, with none before the first byte.
std::string Hex(const std::string& bytes, size_t line = 0) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (line && i && i % line == 0) out += "\r\n";
        // The cast to an unsigned byte keeps values from 0x80 up from turning into a negative
        // index where char is signed. 0xAB gives 10 and 11, so "ab".
        out += d[uint8_t(bytes[i]) >> 4];
        out += d[uint8_t(bytes[i]) & 15];
    }
    return out;
}

// The bytes are copied with their length, so zeros among them survive. The answer is empty for an
// object without picture data, and also after decoding, which drops the data.
std::string Data(EtxObject* picture) {
    const EtxPicture* p = PictureOf(picture);
    return p && p->data ? std::string(reinterpret_cast<const char*>(p->data), p->dataLength) : std::string();
}

// Hexadecimal data split anywhere, odd digit counts included, and \bin bytes give the same
// bytes; the words of the group set the picture's properties.
TEST(EtxPictureReading, HexadecimalAndBinaryDataGiveTheSameBytes) {
    std::string bytes;
    // 37 is odd, so 256 steps in a row pass through all 256 byte values, and 600 steps meet each
    // of them at least twice. Braces, backslashes, line ends and zeros are therefore in the data.
    for (int i = 0; i < 600; ++i) bytes += char((i * 37 + 11) & 255);
    const std::string hex = "{\\pict\\pngblip\\picw30\\pich20\\picwgoal450\\pichgoal300 " + Hex(bytes, 64) + "}";
    // The count after \bin, ended by one space, tells how many raw bytes follow. Without it a
    // brace among the bytes would close the group.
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
            // The two spaces are the ones on either side of the group: the picture itself adds
            // nothing to the text, and \par gives the line end.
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
    // Only the four digits abcd count, as two bytes. Had the 0123 of \blipuid been taken as well,
    // the data would hold 01 and 23 too.
    EXPECT_EQ(Data(pictures[0]), "\xab\xcd");
    EtxSrcDestroy(s);
}

// Digit pairs as the reader pairs them, odd pairs across calls included.
TEST(EtxPictureReading, DigitPairsAndTheAllowance) {
    // Upper and lower case digits mix, and blanks and tabs are passed over: "4 1\t4" and "2" give
    // 41 42, "AB". A letter that is no digit counts as 0 and still fills its place, so "x5" is 05,
    // "5x" is 50 and "zz" is 00. Expected bytes with a zero in them need the explicit length, as a
    // C string would end there.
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
        // One frame takes all pieces of a case, because it carries the half pair from one call to
        // the next: "a" then "b" must become the single byte ab.
        for (const std::string& p : c.pieces) ASSERT_EQ(EtxPictureAppendHex(&f, p.data(), int32_t(p.size())), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f.data), f.length), c.bytes) << c.pieces[0];
        // The frame's buffer belongs to whoever holds the frame and is not freed with it, so each
        // case frees its own.
        RMM_Free(f.data);
    }
    // Growth in 32 KB steps after an exact first block; the allowance stops the append.
    EtxPictureFrame f{};
    std::vector<uint8_t> chunk(1000, 7);
    ASSERT_EQ(EtxPictureAppend(&f, chunk.data(), 1000), 0);
    EXPECT_EQ(f.capacity, 1000u);
    // The second 1000 bytes no longer fit the first block of exactly 1000, and the 2000 now needed
    // are rounded up to one step of 32768.
    ASSERT_EQ(EtxPictureAppend(&f, chunk.data(), 1000), 0);
    EXPECT_EQ(f.capacity, 32768u);
    // Only the length is raised; the block still has 32768 bytes. The refusal must therefore come
    // before any copying: 1000 more bytes would pass the allowance by 990.
    f.length = kMaxPictureBytes - 10;  // as if that much had come
    EXPECT_EQ(EtxPictureAppend(&f, chunk.data(), 1000), -2);
    EXPECT_EQ(f.length, kMaxPictureBytes - 10);
    // One byte would fit into the ten that remain, yet -2 is expected again: after a refusal a
    // shorter append does not slip in and leave data with a gap.
    EXPECT_EQ(EtxPictureAppend(&f, chunk.data(), 1), -2);
    RMM_Free(f.data);
}

// Embedded objects: the class from \objclass and the object kind, written into the result's
// pictures; an object without \result is still made.
TEST(EtxObjectReading, ClassesSizesAndResults) {
    // The class name is matched without regard to case ("excel.Sheet.8" is Excel) and needs no
    // \objemb. A link word outweighs the name, so a linked Equation.3 is kEmbedLinked. Without
    // \objw and \objh the size is 1 by 1, and \objscalex50 gives a scale of 0.5.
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
        // The picture in the result has a single byte of data, which is enough here, since this
        // test reads properties and decodes nothing.
        const std::string result = c.result ? "{\\result {\\pict\\pngblip\\picwgoal200\\pichgoal100 00}}" : "";
        EtxSource* s = ReadRtf(std::string(kHead) + "\\pard before {\\object" + c.words + result + "} after\\par}");
        ASSERT_TRUE(s);
        // An embedded object stands in the tree as kind kLine, and EmbedOf gives its own part. The
        // plain text around it must not add another object of that kind.
        const std::vector<EtxObject*> objects = OfKind(s->root, kLine);
        ASSERT_EQ(objects.size(), 1u);
        const EtxEmbed* e = EmbedOf(objects[0]);
        ASSERT_TRUE(e->content);
        EXPECT_EQ(e->content->kind, kGroup);
        // The content is also the object's first child in the walk, which is how a search from the
        // source's root comes to the pictures inside an object.
        EXPECT_EQ(etxobj_FirstChild(objects[0]), e->content);
        EXPECT_EQ(e->width, c.width);
        EXPECT_EQ(e->height, c.height);
        EXPECT_FLOAT_EQ(e->scaleX, c.scale);
        const std::vector<EtxObject*> pictures = OfKind(e->content, kPicture);
        ASSERT_EQ(pictures.size(), c.result ? 1u : 0u);
        // The object's class is passed on to the picture in its result, so later code can learn it
        // from the picture alone.
        if (c.result) EXPECT_EQ(PictureOf(pictures[0])->objectClass, c.objectClass);
        EXPECT_EQ(etxtest::TreeText(s), "before  after\r\n");
        // A copy holds a copy of the content.
        EtxObject* copy = etxobj_Copy(objects[0]);
        // The copy's content must be another object than the source's, because the copy is
        // released on its own below while the source's tree is still in use and is destroyed after
        // it.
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
// Decodes the picture and measures what it shows. This uses up the picture's data, so read the
// bytes and the undecoded box before calling it. Without an element the result stays all zero and
// no placeholder.
Drawn Look(EtxObject* picture) {
    Drawn d;
    EXPECT_EQ(etxopict_Decode(picture, nullptr), 0);
    EEL_OBJECT* e = PictureOf(picture)->element;
    if (!e) return d;
    EEL_MER m{};
    EEL_GetObjectMer(e, &m, nullptr);
    // 2.8444 is 4096 / 1440: an inch is 4096 element units at resolution 1 and 1440 twips. A width
    // of 8192 units therefore comes out as 2880 twips.
    d.w = int32_t(std::lround((m.x2 - m.x1) / 2.8444444444444446));
    d.h = int32_t(std::lround((m.y2 - m.y1) / 2.8444444444444446));
    const EEL_OBJECT* first = e->u.group.first;
    // A placeholder is known by its form: a group whose one member is a polygon with a line of
    // colour 0xC0C0C0. A decoded picture holds a paste instead.
    d.placeholder = first && !first->next && EGF_GetObjectClass(const_cast<EEL_OBJECT*>(first)) == EEL_CLASS_POLYGON &&
                    first->u.polygon.area.lineColour == 0xC0C0C0;
    if (d.placeholder) {
        // The outline's corners lie half its 15-twip line inside the box.
        const EEL_POLYGON& g = first->u.polygon;
        // The start values are the wrong way round on purpose, so the first point sets all four
        // bounds without a special case.
        int32_t x1 = INT32_MAX, x2 = INT32_MIN, y1 = INT32_MAX, y2 = INT32_MIN;
        for (uint32_t i = 0; i < g.pointCount; ++i)
            x1 = std::min(x1, g.points[i].x), x2 = std::max(x2, g.points[i].x), y1 = std::min(y1, g.points[i].y),
            y2 = std::max(y2, g.points[i].y);
        // The size is taken from the polygon's own points and replaces the one from the element's
        // rectangle. Half a line is missing at either end, so about one line's width is put back;
        // the callers' tolerance of 2 twips takes up the rest.
        d.w = int32_t(std::lround((x2 - x1) / 2.8444444444444446)) + 14;
        d.h = int32_t(std::lround((y2 - y1) / 2.8444444444444446)) + 14;
    }
    return d;
}

// NULL for no picture and for several alike, so one ASSERT_TRUE at the caller covers both.
EtxObject* OnePicture(EtxSource* s) {
    const std::vector<EtxObject*> p = OfKind(s->root, kPicture);
    return p.size() == 1 ? p[0] : nullptr;
}

// Sizes by the goal, scale and crop words; what shows without a decoder; border growth.
TEST(EtxPictureRules, DisplayedSizesPlaceholdersAndBorders) {
    // Half scale: 2880 * 50 / 100 = 1440 wide, with the height untouched. A scale of 0 counts as
    // 100. Crops come off the goal: 2880 - 720 - 720 = 1440. A single line of 20 adds 20, a double
    // one 60, and a box of 15 adds 30 each way.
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
        // Sizes are compared for the rows without border words. What borders add is measured on
        // decoded pictures, in the border test further down.
        const bool bordered = std::string(c.words).find("brdr") != std::string::npos;
        if (!bordered) {
            // The box is asked for before Look decodes anything: layout has to know the size from
            // the RTF words alone.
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
    // Fractions are parts of 65536. Without a fit the goal of 1440 stays the shown size and the
    // full size grows: a quarter off each side gives 1440 / (1 - 1/2) = 2880 with crops of 720.
    // With a fit the target is what shows: 720 / (1 - 1/2) = 1440, cropped by 720. Fractions that
    // reach 65536 together (32768 + 32768, or 40000 + 30000) answer -1.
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
        // Both goals are set before the call, which works from them. The refused rows expect to
        // find 1440 and crops of 0 still there.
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

namespace {

// The drawn page's ink outside white, as a box of pixels.
struct Ink {
    // Starts inside out, so the first pixel sets all four sides through min and max, and an x2
    // still at -1 means no ink. The corners are inside the box: its width is x2 - x1 + 1.
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
    bool Empty() const { return x2 < 0; }
};
// The raster headers come from the mark library and the recognition of the engine folder.
void OpenRasterHeaders() {
    // The folder is set first and the library is closed before it is opened, so that the opening
    // takes place with this folder in force even if an earlier test had the library open. Call
    // this before decoding pictures.
    os::folders::SetEngine(VX_ENGINE_DIR);
    HEL_CloseHeaderLib();
    HEL_OpenHeaderLib();
}

// The paste a decoded picture holds, or NULL.
const EEL_PASTE* PasteOf(EEL_OBJECT* e) {
    // Searches groups depth first and gives the first paste found. Elements of other classes give
    // NULL, as a placeholder's polygon does, so the tests use this to tell a decoded picture from
    // an undecoded one. The pointer lives as long as the element.
    if (!e) return nullptr;
    if (EGF_GetObjectClass(e) == EEL_CLASS_PASTE) return &e->u.paste;
    if (EGF_GetObjectClass(e) != EEL_CLASS_GROUP) return nullptr;
    for (EEL_OBJECT* m = e->u.group.first; m; m = m->next)
        if (const EEL_PASTE* p = PasteOf(m)) return p;
    return nullptr;
}

// The bytes a raster store's read gives, line after line, and the form they come in.
int32_t CollectProc(PipeLine* p, void* context, int32_t m) {
    // Messages other than data are answered with 0 and left alone. One call may bring a chain of
    // several blocks, and all of them are appended in order to the string that StorePixels passed
    // as context.
    if (m != ICL_MSG_DATA) return 0;
    auto* out = static_cast<std::string*>(context);
    for (Msg* g = p->current ? p->current->inMsgs : nullptr; g; g = g->next)
        if (g->data && g->length) out->append(reinterpret_cast<const char*>(g->data), g->length);
    return 0;
}
// Reads a store through a pipeline ending in CollectProc. The result is empty if the pipeline
// cannot be set up, and the bytes as they came if they are not three full planes a line, so
// callers must compare the size before the pixels.
std::string StorePixels(OBJ_Object* store, int32_t width, int32_t length, int32_t* form) {
    std::string bytes;
    // Both ends belong to the rectangle, hence the - 1: a width of 120 is columns 0 to 119.
    RSL_Rect rect{0, width - 1, 0, length - 1};
    int32_t lines = 0, pixels = 0;
    *form = 0;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return bytes;
    // The reading stage goes in before the sink, and the copy runs only when both answered 0. The
    // pipeline is closed in either case.
    if (TRL_OpenRSLRead(p, form, &rect, &lines, &pixels, 0, store, nullptr) == 0 &&
        ICL_AddTransToPipe(p, CollectProc, &bytes, 0, ICL_KIND_SINK, TRL_MSB) == 0)
        ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (*form != TRL_PLANES || bytes.size() != size_t(width) * size_t(length) * 3) return bytes;
    // Three planes a line, in turn: interleaved as RGB.
    std::string rgb(bytes.size(), '\0');
    // At width 120 the green value (c = 1) of pixel x = 5, y = 2 lies at 2 * 360 + 120 + 5 = 845
    // in the planes and goes to (2 * 120 + 5) * 3 + 1 = 736.
    for (int32_t y = 0; y < length; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < 3; ++c)
                rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] =
                    bytes[size_t(y) * size_t(width) * 3 + size_t(c) * size_t(width) + size_t(x)];
    return rgb;
}

// PSNR of two equal-sized byte images, in dB (1000 for equal ones).
double Psnr(const std::string& a, const std::string& b) {
    // Unequal or empty images give 0, which fails any test for a least quality and does not read
    // past the shorter one.
    if (a.size() != b.size() || a.empty()) return 0;
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        se += d * d;
    }
    // Equal images would divide by zero below.
    if (se == 0) return 1000;
    return 10 * std::log10(255.0 * 255.0 / (se / double(a.size())));
}

struct Source {
    std::string dir, png, jpg, prog;
};
Source MakeSource() {
    Source s;
    s.dir = etxtest::TempDir("etx-pict");
    // The steps are chained, so one that fails leaves the later files unmade; callers check that
    // the data they need is not empty. The fixed seed repeats the same random picture. The solid
    // files are used from the folder by name, and the caller removes the folder.
    etxtest::Output("cd " + s.dir + " && convert -size 120x80 -seed 7 plasma:fractal -depth 8 PNG24:src.png && "
                    "convert src.png -quality 95 src.jpg && convert src.png -quality 95 -interlace JPEG prog.jpg && "
                    "convert -size 120x80 xc:#3060c0 PNG24:solid.png && convert solid.png -quality 95 solid.jpg");
    s.png = etxtest::ReadAll(s.dir + "/src.png");
    s.jpg = etxtest::ReadAll(s.dir + "/src.jpg");
    s.prog = etxtest::ReadAll(s.dir + "/prog.jpg");
    return s;
}

// PNG and JPEG data, hexadecimal or \bin, baseline or progressive, decode into a paste of the
// source's pixel size at the goal size; the progressive conversion leaves no temporary file.
TEST(EtxPictureDecoding, PngAndJpegDataDecodeToRastersOfTheSourceSize) {
    if (etxtest::Output("command -v convert").empty()) GTEST_SKIP() << "no ImageMagick";
    const Source src = MakeSource();
    ASSERT_FALSE(src.png.empty());
    ASSERT_FALSE(src.prog.empty());
    OpenRasterHeaders();
    const std::string want = etxtest::Output("convert " + src.dir + "/src.png -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(want.size(), 120u * 80u * 3u);
    // JPEG data against ImageMagick's decoding of the same file.
    const std::string peerJpeg = etxtest::Output("convert " + src.dir + "/src.jpg -depth 8 rgb:- 2>/dev/null");
    // 120 x 80 pixels at 100 dpi: 1728 x 1152 twips.
    const std::string size = "\\picw120\\pich80\\picwgoal1728\\pichgoal1152";
    // The shown size is goal times scale less crops: 1728 * 50 / 100 = 864, and cropped 1728 - 288
    // - 288 = 1152 by 1152 - 144 = 1008. PNG is lossless and must match to the byte, while two
    // JPEG decoders may round differently, so those rows ask for likeness.
    struct Case {
        const char* name;
        std::string picture;
        int32_t shownW, shownH;
        bool exact;
    } cases[] = {
        {"png hex", "{\\pict\\pngblip" + size + " " + Hex(src.png, 128) + "}", 1728, 1152, true},
        {"png bin", "{\\pict\\pngblip" + size + "\\bin" + std::to_string(src.png.size()) + " " + src.png + "}", 1728, 1152, true},
        {"jpeg hex, half scale", "{\\pict\\jpegblip\\picscalex50\\picscaley50" + size + " " + Hex(src.jpg, 128) + "}", 864, 576, false},
        {"progressive jpeg", "{\\pict\\jpegblip" + size + " " + Hex(src.prog, 128) + "}", 1728, 1152, false},
        {"png cropped", "{\\pict\\pngblip\\piccropl288\\piccropr288\\piccropt144" + size + " " + Hex(src.png) + "}", 1152, 1008, true},
    };
    const std::string temp = src.dir + "/tmp";
    std::filesystem::create_directories(temp);
    // Sends temporary files to a folder of this test's own, where anything left behind can be
    // counted. The setting outlasts the test, so it is taken back before the folder is removed.
    etxopict_SetTempRoot(temp.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EtxSource* s = ReadRtf(std::string(kHead) + "\\pard " + c.picture + "\\par}");
        ASSERT_TRUE(s);
        EtxObject* pic = OnePicture(s);
        ASSERT_TRUE(pic);
        // Set before decoding, because the element is built in units of this resolution and the
        // checks below count 4096 of them to a pixel.
        PictureOf(pic)->resolution = 100;
        ASSERT_EQ(etxopict_Decode(pic, nullptr), 0);
        EXPECT_EQ(PictureOf(pic)->data, nullptr);  // decoded once, the bytes are gone
        const EEL_PASTE* paste = PasteOf(PictureOf(pic)->element);
        ASSERT_TRUE(paste);
        ASSERT_TRUE(paste->raster);
        Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(paste->raster, VX_HERE));
        ASSERT_TRUE(r);
        // The raster keeps all 120 by 80 source pixels in every row of the table; scale and crop
        // change what is shown, not what is stored.
        EXPECT_EQ(RSL_GetWidth(r), 120);
        EXPECT_EQ(RSL_GetLength(r), 80);
        int32_t form = 0;
        // A row is 120 * 3 = 360 bytes, so turning the picture over swaps row y with row 79 - y
        // for the upper 40 rows.
        std::string got = StorePixels(paste->raster, 120, 80, &form);
        // A bottom-up store (the progressive conversion's bitmap) is drawn turned over.
        if (paste->orientation == 6 && got.size() == want.size())
            for (int y = 0; y < 40; ++y)
                std::swap_ranges(got.begin() + y * 360, got.begin() + y * 360 + 360, got.begin() + (79 - y) * 360);
        SCOPED_TRACE("form " + std::to_string(form) + ", " + std::to_string(got.size()) + " bytes");
        ASSERT_EQ(got.size(), want.size());
        // Comparing inside EXPECT_TRUE keeps 28800 raw bytes out of a failure's message. For JPEG,
        // 40 dB means a mean squared error of about 6.5, or some 2.5 levels a byte.
        if (c.exact) EXPECT_TRUE(got == want);
        else EXPECT_GT(Psnr(got, c.picture.find("\\jpegblip") != std::string::npos ? peerJpeg : want), 40.0);
        // The element covers the displayed size (one pixel is 4096 units at resolution 100).
        EEL_MER m{};
        EEL_GetObjectMer(PictureOf(pic)->element, &m, nullptr);
        EXPECT_NEAR((m.x2 - m.x1) / 4096.0, c.shownW / 14.4, 1.5);
        EXPECT_NEAR((m.y2 - m.y1) / 4096.0, c.shownH / 14.4, 1.5);
        EXPECT_EQ(etxobj_GetBox(pic)->width2, c.shownW);
        EXPECT_EQ(etxobj_GetBox(pic)->ascent, c.shownH);
        // Counted after each picture, folders included, so a leftover is reported under the case
        // that made it.
        size_t left = 0;
        for (auto& e : std::filesystem::recursive_directory_iterator(temp)) (void)e, ++left;
        EXPECT_EQ(left, 0u);
        EtxSrcDestroy(s);
    }
    etxopict_SetTempRoot(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(src.dir, ec);
}

}  // namespace

namespace {

// Where pictures stand on a laid-out page: their left, top, width and height in twips.
struct Placed {
    int32_t x, y, w, h;
};
// Offsets add up in element units on the way down and become twips only when a picture is
// recorded, so nested pages do not add up rounding losses. The size comes from the picture's own
// box, which is in twips already.
void PlacedPictures(const EEL_OBJECT* e, int32_t dx, int32_t dy, std::vector<Placed>& out) {
    const double unit = 2.8444444444444446;
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            PlacedPictures(e->u.group.first, dx, dy, out);
        } else if (cls == EEL_CLASS_FTEXT) {
            auto* o = static_cast<EtxObject*>(e->u.ftext.textObject);
            // A formatted text may hold a whole page, which is entered with its position added.
            // Otherwise a picture is recorded, and texts of other kinds are passed by.
            if (EtxPage* p = EtxPageOf(o)) {
                PlacedPictures(p->group, dx + e->u.ftext.position.x, dy + e->u.ftext.position.y, out);
            } else if (o && o->kind == kPicture) {
                const EtxBox* b = etxobj_GetBox(o);
                out.push_back({int32_t((dx + e->u.ftext.position.x) / unit), int32_t((dy + e->u.ftext.position.y) / unit),
                               b->width2, b->ascent});
            }
        }
    }
}

// The boxes of coloured ink (pictures, not black text) on a 100 dpi page, top to bottom.
std::vector<Ink> ColouredBoxes(const etxtest::RgbPage& g) {
    // Fills outwards from each coloured pixel not yet seen and keeps the bounds of the patch. An
    // explicit stack is used because a picture of 125 by 83 pixels has over 10000 of them, deep
    // for recursion.
    std::vector<Ink> out;
    std::vector<uint8_t> seen(g.px.size(), 0);
    auto coloured = [&](int x, int y) {
        const uint32_t c = g.At(x, y);
        const int r = int(c >> 16), gg = int((c >> 8) & 255), b = int(c & 255);
        // Black, white and grey have equal channels and a spread of 0, so text and its smoothed
        // edges drop out. The solid test colour 3060c0 has 192 - 48 = 144.
        return std::max({r, gg, b}) - std::min({r, gg, b}) > 40;
    };
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            if (seen[size_t(y) * g.w + x] || !coloured(x, y)) continue;
            Ink b;
            std::vector<std::pair<int, int>> stack{{x, y}};
            // Marked when put on the stack, not when taken off, so no pixel is stacked twice.
            seen[size_t(y) * g.w + x] = 1;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                b.x1 = std::min(b.x1, px), b.y1 = std::min(b.y1, py), b.x2 = std::max(b.x2, px), b.y2 = std::max(b.y2, py);
                // Reaching two pixels away lets a patch go on across a gap of one pixel instead of
                // falling into two boxes.
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= g.w || ny >= g.h || seen[size_t(ny) * g.w + nx] || !coloured(nx, ny))
                            continue;
                        seen[size_t(ny) * g.w + nx] = 1;
                        stack.push_back({nx, ny});
                    }
            }
            // Patches of 11 pixels or fewer in either direction are dropped as specks; the
            // smallest picture expected here is about 62 by 41.
            if (b.x2 - b.x1 > 10 && b.y2 - b.y1 > 10) out.push_back(b);
        }
    // Sorted by top, like the placed pictures in the test below, because the two lists are
    // compared by index.
    std::sort(out.begin(), out.end(), [](const Ink& a, const Ink& b) { return a.y1 < b.y1; });
    return out;
}

// Reads a binary PPM. An unreadable header or too few bytes give an empty page, which the caller
// takes as no rendering.
etxtest::RgbPage ReadPpm(const std::string& path) {
    etxtest::RgbPage g;
    const std::string bytes = etxtest::ReadAll(path);
    int maxv = 0, n = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &g.w, &g.h, &maxv, &n) != 3 || g.w <= 0 || g.h <= 0) return {};
    // %n is the length of the header up to the last number; exactly one white-space byte follows
    // it before the pixels, hence the + 1.
    const size_t at = size_t(n) + 1, size = size_t(g.w) * size_t(g.h) * 3;
    if (bytes.size() < at + size) return {};
    g.px.resize(size_t(g.w) * size_t(g.h));
    for (size_t i = 0; i < g.px.size(); ++i)
        g.px[i] = (uint32_t(uint8_t(bytes[at + 3 * i])) << 16) | (uint32_t(uint8_t(bytes[at + 3 * i + 1])) << 8) |
                  uint8_t(bytes[at + 3 * i + 2]);
    return g;
}

// Pictures written by LibreOffice (from HTML, with \shppict and \nonshppict), by pandoc and by
// a writer of \bin data stand where LibreOffice's own rendering of the same RTF puts them, at
// its sizes, within 3 pixels at 100 dpi.
TEST(EtxPicturePeers, PicturesStandWhereLibreOfficeDrawsThem) {
    if (etxtest::Output("command -v soffice pdftoppm convert").empty()) GTEST_SKIP() << "no soffice, pdftoppm or convert";
    const Source src = MakeSource();
    ASSERT_FALSE(src.png.empty());
    const std::string& dir = src.dir;
    etxtest::WriteAll(dir + "/in.html",
                      "<html><body><p>Before <img src=\"solid.png\" width=\"120\" height=\"80\"> after</p>"
                      "<p><img src=\"solid.jpg\" width=\"60\" height=\"40\"></p></body></html>");
    etxtest::HtmlToRtfAndText(dir, "in");
    etxtest::WriteAll(dir + "/in.md", "Some text\n\n![](solid.png)\n\nMore text\n");
    const std::string solid = etxtest::ReadAll(dir + "/solid.png");
    etxtest::Output("cd " + dir + " && pandoc -s -f markdown -t rtf -o pandoc.rtf in.md 2>/dev/null");
    // pandoc leaves the margins to the reader's defaults, which differ between readers.
    std::string pandoc = etxtest::ReadAll(dir + "/pandoc.rtf");
    // Six characters are "{\rtf1", so the margins land right behind the opening word. The size
    // check also leaves an empty text empty, by which the loop knows that pandoc made nothing.
    if (pandoc.size() > 6) pandoc.insert(6, "\\margl1440\\margr1440\\margt1440\\margb1440 ");
    struct Case {
        std::string name, rtf;
        size_t pictures;
        size_t placedDown;  // pictures whose top is compared (later lines follow LibreOffice's
                            // own proportional line spacing, which is no picture's)
    } cases[] = {
        {"LibreOffice", etxtest::ReadAll(dir + "/lo/in.rtf"), 2, 1},
        {"pandoc", pandoc, 1, 1},
        {"bin", std::string(kHead) + "\\pard Text above\\par\\pard {\\pict\\pngblip\\picw120\\pich80\\picwgoal1800"
                    "\\pichgoal1200\\piccropl0\\bin" + std::to_string(solid.size()) + " " + solid + "}\\par "
                    "\\pard between\\par\\pard {\\pict\\pngblip\\picw120\\pich80\\picwgoal1800\\pichgoal1200\\picscalex50\\picscaley50 " +
                    Hex(solid, 64) + "}\\par}", 2, 2},
    };
    OpenRasterHeaders();
    std::vector<std::string> docs;
    // Empty documents are passed on too, so that the number in a PDF's name stays the index of its
    // case.
    for (const Case& c : cases) docs.push_back(c.rtf);
    etxtest::ConvertToPdf(dir, docs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (c.rtf.empty()) continue;  // that writer is missing
        const std::string n = "in" + std::to_string(i);
        etxtest::Output("cd " + dir + " && pdftoppm -r 100 -f 1 -l 1 -singlefile " + n + ".pdf " + n + " >/dev/null 2>&1");
        const etxtest::RgbPage peer = ReadPpm(dir + "/" + n + ".ppm");
        if (peer.px.empty()) GTEST_SKIP() << "LibreOffice made no page";
        const std::vector<Ink> boxes = ColouredBoxes(peer);
        EtxSource* s = ReadRtf(c.rtf);
        ASSERT_TRUE(s);
        EXPECT_EQ(OfKind(s->root, kPicture).size(), c.pictures);
        EtxLayoutContext* ctx = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
        ASSERT_TRUE(ctx);
        int32_t w = 0, h = 0;
        EEL_OBJECT* page = nullptr;
        // One page is laid out, to match the single page that pdftoppm draws from the PDF.
        ASSERT_EQ(EtxPageLayout(ctx, &w, &h, &page, 0), 0);
        std::vector<Placed> ours;
        PlacedPictures(page, 0, 0, ours);
        std::sort(ours.begin(), ours.end(), [](const Placed& a, const Placed& b) { return a.y < b.y; });
        std::string shown;
        for (const Ink& b : boxes)
            shown += "[" + std::to_string(b.x1) + "," + std::to_string(b.y1) + " " + std::to_string(b.x2 - b.x1 + 1) +
                     "x" + std::to_string(b.y2 - b.y1 + 1) + "] ";
        for (const Placed& p : ours)
            shown += "(" + std::to_string(p.x / 14.4) + "," + std::to_string(p.y / 14.4) + " " +
                     std::to_string(p.w / 14.4) + "x" + std::to_string(p.h / 14.4) + ") ";
        SCOPED_TRACE(shown);
        // The counts must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(boxes.size(), c.pictures);
        ASSERT_EQ(ours.size(), c.pictures);
        for (size_t k = 0; k < ours.size(); ++k) {
            // 14.4 twips make a pixel at 100 dpi, so the 3 pixels allowed are about 43 twips.
            EXPECT_NEAR(ours[k].x / 14.4, boxes[k].x1, 3.0) << k;
            if (k < c.placedDown) EXPECT_NEAR(ours[k].y / 14.4, boxes[k].y1, 3.0) << k;
            EXPECT_NEAR(ours[k].w / 14.4, boxes[k].x2 - boxes[k].x1 + 1, 3.0) << k;
            EXPECT_NEAR(ours[k].h / 14.4, boxes[k].y2 - boxes[k].y1 + 1, 3.0) << k;
        }
        // Taken down in the reverse order of making: the page came from the context, and the
        // context from the source's tree.
        EEL_DestroyObject(page);
        EtxLayoutContextRelease(ctx);
        EtxSrcDestroy(s);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

namespace {

// Borders frame decoded pictures: each line widens the extent by its width, a double line's
// second by twice that; a picture linked to a file reads it only when it is a regular file,
// a relative name against the document's folder.
TEST(EtxPictureDecoding, BordersGrowTheExtentAndLinkedFilesAreReadOnlyWhenRegular) {
    if (etxtest::Output("command -v convert").empty()) GTEST_SKIP() << "no ImageMagick";
    const Source src = MakeSource();
    ASSERT_FALSE(src.png.empty());
    OpenRasterHeaders();
    const std::string size = "\\picw120\\pich80\\picwgoal1728\\pichgoal1152";
    // A double line of 20 adds 20 + 40 = 60 to the height, lines of 15 and 30 at the sides add 45
    // to the width, and a box of 10 adds 20 both ways.
    struct Border {
        const char* name;
        const char* words;
        int32_t width, height;
    } borders[] = {
        {"single top", "\\brdrt\\brdrs\\brdrw20", 1728, 1152 + 20},
        {"double top", "\\brdrt\\brdrdb\\brdrw20", 1728, 1152 + 60},
        {"single left and right", "\\brdrl\\brdrs\\brdrw15\\brdrr\\brdrs\\brdrw30", 1728 + 45, 1152},
        {"box", "\\box\\brdrs\\brdrw10", 1728 + 20, 1152 + 20},
    };
    for (const Border& b : borders) {
        SCOPED_TRACE(b.name);
        EtxSource* s = ReadRtf(std::string(kHead) + "\\pard {\\pict\\pngblip" + size + b.words + " " + Hex(src.png) + "}\\par}");
        ASSERT_TRUE(s);
        EtxObject* pic = OnePicture(s);
        ASSERT_TRUE(pic);
        ASSERT_EQ(etxopict_Decode(pic, nullptr), 0);
        // Checked before the sizes, since a placeholder would not grow by its borders.
        ASSERT_TRUE(PasteOf(PictureOf(pic)->element));
        EXPECT_EQ(etxobj_GetBox(pic)->width2, b.width);
        EXPECT_EQ(etxobj_GetBox(pic)->ascent, b.height);
        EtxSrcDestroy(s);
    }
    etxtest::WriteAll(src.dir + "/linked.png", src.png);
    // Opening a pipe that nobody writes to blocks, and /dev/zero has no end. The kind of file must
    // be found out before it is opened and read, or this test would hang.
    mkfifo((src.dir + "/pipe.png").c_str(), 0600);
    struct Link {
        const char* name;
        std::string folder, file;
        bool decoded;
    } links[] = {
        {"absolute", "", src.dir + "/linked.png", true},
        {"relative to the document", src.dir, "linked.png", true},
        {"a device", "", "/dev/zero", false},
        {"a pipe", src.dir, "pipe.png", false},
        {"missing", src.dir, "none.png", false},
    };
    for (const Link& l : links) {
        SCOPED_TRACE(l.name);
        EtxObject* pic = EtxPictureCreate(nullptr, nullptr, 0, nullptr);
        ASSERT_TRUE(pic);
        // The format names a metafile although the linked file is a PNG; the regular files are
        // still expected to decode, so this word does not decide how a linked file is read.
        PictureOf(pic)->format = uint32_t(etxtest::Word("wmetafile"));
        PictureOf(pic)->goalWidth = 1728;
        PictureOf(pic)->goalHeight = 1152;
        FLR_FileSpec spec{};
        std::snprintf(spec.folder, sizeof spec.folder, "%s", l.folder.c_str());
        std::snprintf(spec.name, sizeof spec.name, "%s", l.file.c_str());
        ASSERT_EQ(etxopict_AttachLoadHeader(pic, &spec), 0);
        // A file that is refused or missing is no error: the answer is 0 as well, and only the
        // lack of a paste tells the difference.
        ASSERT_EQ(etxopict_Decode(pic, nullptr), 0);
        EXPECT_EQ(PasteOf(PictureOf(pic)->element) != nullptr, l.decoded);
        etxobj_Release(pic);
    }
    std::error_code ec;
    // With an error code the removal does not throw, so a folder that cannot be cleared does not
    // fail the test.
    std::filesystem::remove_all(src.dir, ec);
}

}  // namespace
