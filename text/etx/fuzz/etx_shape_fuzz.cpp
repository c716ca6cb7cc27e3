// Shapes and drawing objects: the bytes generate \shp groups of \sp name and value pairs
// (numbers at the limits, arrays with any counts, long strings, pictures, nested groups, shape
// text of several kinds) and \do groups with their words around a body of text, or (first
// byte's top bit) are RTF
// themselves inside a document; the file is read, every shape and drawing laid out, copied
// and placed, and the first page laid out.
#include "etxfdoc.h"
#include "etxodraw.h"
#include "etxoshp.h"
#include "etxshplay.h"
#include "etxsrc.h"
#include "rtfctlwd.h"
#include "etx_fuzz_entries.h"

#include "vx/eel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "vx/fmt.h"

namespace {

// After the last byte every read is 0, so counts fall to zero and choices to their first entry.
// That is what lets the generators below finish on short input.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint32_t Next() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t Word() { return Next() | (Next() << 8); }
};

// A first byte under 128 picks one of 13 limits: 100 % 13 = 9 gives "99999999999", which does not
// fit in 32 bits. Other first bytes lead to any signed 32-bit value.
std::string Number(Bytes& b) {
    static const char* const kLimits[] = {"0", "-1", "1", "32767", "-32768", "65535", "65536", "2147483647",
                                          "-2147483648", "99999999999", "21600", "-21600", "5898240"};
    const uint32_t k = b.Next();
    if (k < 128) return kLimits[k % (sizeof kLimits / sizeof *kLimits)];
    return std::to_string(int32_t((b.Word() << 16) | b.Word()));
}

// Writes a value in the form its property type expects. Types without a case of their own get a
// plain number.
std::string Value(Bytes& b, int32_t type) {
    switch (type) {
    case etx::kSpPairs: {
        const uint32_t count = b.Next() % 12;
        // The count written here is, half the time, an unrelated number, so the array can announce
        // more or fewer pairs than the 0 to 11 that follow it.
        std::string v = "8;" + (b.Next() & 1 ? Number(b) : std::to_string(count));
        for (uint32_t i = 0; i < count; ++i) v += ";(" + Number(b) + "," + Number(b) + ")";
        return v;
    }
    case etx::kSpSegments: {
        const uint32_t count = b.Next() % 10;
        // Unlike the pairs, the announced count always equals the number of codes written. Only
        // the element size before it varies: seven byte values in eight give 2, the rest 4.
        std::string v = (b.Next() & 7 ? "2;" : "4;") + std::to_string(count);
        static const char* const kCodes[] = {"16384", "1", "8193", "24577", "32768", "44288", "44800", "3"};
        for (uint32_t i = 0; i < count; ++i) v += ";" + std::string(kCodes[b.Next() % 8]);
        return v;
    }
    case etx::kSpString:
    case etx::kSpString16:
        // One letter repeated 0 to 119 times, so an empty value is possible, with a Unicode escape
        // and its fallback character after it on an odd byte.
        return std::string(b.Next() % 120, char('A' + b.Next() % 26)) + (b.Next() & 1 ? "\\u8364?" : "");
    case etx::kSpPicture:
        // The 0 to 39 extra digits may be odd in number, which leaves the hex data ending on half
        // a byte.
        return "{\\pict\\pngblip\\picw10\\pich10 89504e47" + std::string(b.Next() % 40, '0') + "}";
    default:
        return Number(b);
    }
}

// Builds one shape or group as text. Two braces are opened here; the last line closes the inner
// one, may add a result picture between the two, then closes the outer one.
std::string Shape(Bytes& b, int depth) {
    const bool group = b.Next() & 1;
    std::string s = group ? "{\\shpgrp{\\*\\shpinst" : "{\\shp{\\*\\shpinst";
    static const char* const kWords[] = {"\\shpbxpage", "\\shpbxmargin", "\\shpbxcolumn", "\\shpbypage", "\\shpbymargin",
                                         "\\shpbypara", "\\shpbxignore", "\\shpbyignore", "\\shpwr1", "\\shpwr2",
                                         "\\shpwr3", "\\shpwrk3", "\\shpfblwtxt1", "\\shpz5"};
    s += "\\shpleft" + Number(b) + "\\shptop" + Number(b) + "\\shpright" + Number(b) + "\\shpbottom" + Number(b);
    for (uint32_t i = b.Next() % 4; i > 0; --i) s += kWords[b.Next() % (sizeof kWords / sizeof *kWords)];
    // At most 15 properties, and the loop also stops when the input runs out, so exhausted input
    // does not pad the shape with repeats of property 0.
    for (uint32_t i = b.Next() % 16; i > 0 && b.n; --i) {
        // The modulus reaches two past the property count. An index without a table entry is
        // written as "unknownName" with a plain number or whatever type 13 calls for.
        const int32_t index = int32_t(b.Next() % (etx::kShapePropertyCount + 2));
        const etx::ShapePropertyInfo* p = etx::etxoshp_Property(index);
        s += "{\\sp{\\sn " + std::string(p ? p->name : "unknownName") + "}{\\sv " + Value(b, p ? p->type : 13) + "}}";
    }
    // Children are written inside the parent's instance group. With two children at most and depth
    // stopping at 5, one call makes no more than 1 + 2 + 4 + 8 + 16 + 32 = 63 shapes.
    if (group && depth < 5)
        for (uint32_t i = b.Next() % 3; i > 0; --i) s += Shape(b, depth + 1);
    // Shape text: plain, stacked words, one character taller than any box, lines.
    static const char* const kTexts[] = {"\\pard inside\\par", "\\pard\\qc two words here and more\\par",
                                         "{\\fs3000 W}\\par", "\\pard a\\line b\\par\\pard\\qr c\\par"};
    // Exhausted input reads 0 here, so such a shape gets the first text rather than none.
    if (b.Next() % 5 == 0) s += std::string("{\\shptxt ") + kTexts[b.Next() % 4] + "}";
    return s + "}" + (b.Next() & 1 ? "{\\shprslt{\\pict\\wmetafile8 0100}}" : "") + "}";
}

// Builds one drawing object with a single kind word and up to three modifier words, which need not
// suit that kind.
std::string Drawing(Bytes& b) {
    static const char* const kKinds[] = {"\\dpline", "\\dprect", "\\dpellipse", "\\dparc", "\\dppolygon", "\\dppolyline",
                                         "\\dptxbx"};
    static const char* const kWords[] = {"\\dparcflipx", "\\dparcflipy", "\\dplinehollow", "\\dplinedash",
                                         "\\dobxpage",   "\\dobypara",    "\\dobxcolumn",   "\\quorellinecapsquar"};
    std::string s = std::string("{\\*\\do") + kKinds[b.Next() % 7];
    for (uint32_t i = b.Next() % 4; i > 0; --i) s += kWords[b.Next() % 8];
    // The announced point count is independent of the 0 to 7 points written after it, so the two
    // may disagree in either direction.
    s += "\\dppolycount" + Number(b);
    for (uint32_t i = b.Next() % 8; i > 0; --i) s += "\\dpptx" + Number(b) + "\\dppty" + Number(b);
    s += "\\dpx" + Number(b) + "\\dpy" + Number(b) + "\\dpxsize" + Number(b) + "\\dpysize" + Number(b);
    s += "\\dplinew" + Number(b) + "\\dplinegray" + Number(b) + "\\dpfillpat" + Number(b);
    if (b.Next() % 4 == 0) s += "{\\dptxbxtext\\pard boxed text\\par}";
    return s + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || !etxfuzz::BindTextEntries()) return 0;
    // The first byte is shared out by bits: 0x80 takes the rest as RTF, 0x40 adds the page layout,
    // 0x20 a second column, and the low two bits set the resolution.
    const uint32_t mode = data[0];
    Bytes b{data + 1, size - 1};
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1440\\margr1440"
                      "\\margt1440\\margb1440\\pard ";
    if (mode & 0x80) {
        rtf.append(reinterpret_cast<const char*>(b.p), b.n);
    } else {
        // Every pass takes at least one byte for its choice, so the loop ends with the input.
        while (b.n) {
            const uint32_t k = b.Next() % 4;
            if (k == 0) rtf += Shape(b, 0);
            else if (k == 1) rtf += Drawing(b);
            else rtf += "text " + std::to_string(b.Next()) + (k == 3 ? "\\par " : " ");
        }
    }
    rtf += "\\par}";
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, FMT_RTF);
    if (!s) return 0;
    // Text beyond 1 MB is cut off, possibly in the middle of a group. The null append then ends
    // the stream wherever it stopped.
    etx::EtxSrcAppendRtf(s, rtf.data(), int32_t(std::min<size_t>(rtf.size(), 1 << 20)));
    etx::EtxSrcAppendRtf(s, nullptr, 0);
    // Open groups, whether from raw input or from the cut above, must not leave anything on the
    // reader stack once the stream has ended.
    if (s->stack) abort();
    etx::EtxShapeOutput out{nullptr, nullptr, int32_t(1 + (mode & 3)), nullptr, nullptr, 0};
    etx::EtxShapePlaceInput in{};
    // The page repeats the sizes in the RTF header above, in twips: 15840 less the 1440 bottom
    // margin gives the body limit of 14400 below.
    in.pageWidth = 12240, in.pageHeight = 15840, in.leftMargin = 1440, in.topMargin = 1440, in.bottomMargin = 1440;
    in.columns = 1 + int32_t(mode >> 5 & 1), in.columnWidth = 4000, in.columnGap = 360, in.columnLeft = 1440;
    in.bodyTop = 1440, in.bodyLimit = 14400, in.paraTop = 2000, in.lineTop = 2000, in.anchorX = 1440;
    for (etx::EtxObject* o = etx::etxobj_WalkNext(s->root); o; o = etx::etxobj_WalkNext(o)) {
        if (o->kind == etx::kShape) {
            // The copy is taken before the original is placed or laid out, then laid out after it
            // at another offset and uneven scale. It is released while the original still lives in
            // the tree.
            etx::EtxObject* c = etx::etxobj_Copy(o);
            etx::EtxShapePlaceResult r{};
            etx::etxshp_PlaceBox(o, in, &r);
            etx::etxshp_Layout(o, &out, 0, 0, 1.0f, 1.0f);
            etx::etxobj_GetStdObj(o, 0, nullptr);
            if (c) {
                etx::etxshp_Layout(c, &out, int32_t(mode), -int32_t(mode), 0.5f, 2.0f);
                etx::etxobj_Release(c);
            }
        } else if (o->kind == etx::kDrawingObject) {
            etx::etxodraw_Build(o, out.resolution, nullptr);
            if (etx::EtxObject* c = etx::etxobj_Copy(o)) etx::etxobj_Release(c);
        }
    }
    if (mode & 0x40) {
        // A created document takes over the source. This path therefore returns after releasing
        // the document and must not reach the EtxSrcDestroy below.
        if (etx::EtxFmtDoc* doc = etx::EtxFmtDocCreate(s, FMT_RTF, 1)) {
            EEL_OBJECT* page = nullptr;
            // The page is an object of its own, destroyed separately from the document and before
            // it.
            if (etx::EtxFmtDocSheet(doc, 0, &page) == 1 && page) EEL_DestroyObject(page);
            etx::EtxFmtDocRelease(doc);
            return 0;
        }
    }
    etx::EtxSrcDestroy(s);
    return 0;
}
