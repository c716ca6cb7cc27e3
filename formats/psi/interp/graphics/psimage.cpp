// The image painter: parameters from operands, image dictionaries and PDF image XObjects,
// data sources read row by row, samples unpacked and converted to what the device takes, and
// rows delivered to it, or painted as one filled quadrilateral per run of equal pixels when it
// cannot take them. The CIE L*a*b* conversions live here too.
#include "psimage.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FFs.h"
#include "exec.h"
#include "vx/stubs.h"

// Paints one image from start to end. PS_PaintImage gathers the parameters into an Image from
// operands, a dictionary or a PDF XObject; paint then checks them, asks the device to take rows
// and falls back to filled quadrilaterals if it refuses. For each row PS_ReadImageData fills one
// buffer per source and PS_ConvertImageRow turns the samples into bits, device components or pixel
// values. The converters take the colour model, colour space and Decode array from g_image, which
// paint sets before the first row and clears after the last. closeImage then puts back the colour
// state that the image disturbed.
void (*psdrv_WidenImageColours)(int32_t bits) = nullptr;

namespace {
// A procedure that gives a byte a call for a huge image would run for minutes: past this many
// calls the source counts as exhausted.
constexpr int32_t kProcedureCallsMax = 1 << 20;

// The colour translation's pixel formats: 8-bit CMYK (cyan first), 8-bit RGB (red first).
constexpr uint32_t kCmykBytes = 0x305, kRgbBytes = 4;

// What the sample conversions need of the image being painted.
struct ImageModule {
    // 2 is RGB with three components, 3 is CMYK with four, and 4 is grey with one.
    int32_t model = 2;          // device colour model of the image
    int32_t k = 3;              // its components
    // Null means the samples are used as unpacked. Otherwise it points into the Image being
    // painted, so it is valid only while paint runs.
    const float (*decode)[2] = nullptr;  // applied while unpacking (rectangles, converted rows)
    int32_t decodeBits = 8;
    PsColorSpace* cs = nullptr;
    // One-bit output of a one-bit Indexed image over an RGB or grey palette: whether each
    // index's entry is white (1), black (0) or neither (the index itself, -1).
    int8_t paletteBit[2] = {-1, -1};
    bool paletteBits = false;
};
// Shared by the row functions below, so two images can't be converted at the same time.
ImageModule g_image;

// Sets the error and returns 1, so a caller can fail in one statement.
int fail(int code) {
    PS_SetError(code);
    return 1;
}
bool isNumber(const PsObject* o) { return o->type == PS_TINT || o->type == PS_TREAL; }
float numberOf(const PsObject* o) { return o->type == PS_TINT ? float(o->v.i) : o->v.r; }
// Accepts a real that holds a whole number: 8.0 gives 8, 8.5 is refused. The bound of 1e15 keeps
// the cast to 64 bits defined, and NaN fails the comparison.
bool integerOf(const PsObject* o, int64_t* out) {
    if (o->type == PS_TINT) *out = o->v.i;
    else if (o->type == PS_TREAL && std::fabs(o->v.r) < 1e15f && o->v.r == std::trunc(o->v.r)) *out = int64_t(o->v.r);
    else return false;
    return true;
}
bool isProcedure(const PsObject* o) { return o->type == PS_TARRAY && (o->attr & PS_AEXEC); }
bool isSource(const PsObject* o) { return o->type == PS_TSTRING || o->type == PS_TFILE || isProcedure(o); }
// Truncates, so 254.9 gives 254. The test is written as not greater than 0 so that NaN becomes 0
// instead of reaching the cast.
int clamp255(double v) { return !(v > 0) ? 0 : v >= 255 ? 255 : int(v); }

PsDevice* dev() { return g_psDevice ? g_psDevice : &g_ps->device; }
// Takes the image colour model if it is 2 to 4, then the paint model under the same test, then
// grey.
int32_t imageModel(const PsDevice* d) {
    const int32_t m = d->imageColorModel;
    if (m >= 2 && m <= 4) return m;
    return d->paintColorModel >= 2 && d->paintColorModel <= 4 ? d->paintColorModel : 4;
}

// Repeats short reads until the length is reached. Returns 1 if the stream ends first or is null,
// with the bytes read so far left in the buffer.
int readFile(PsStream* s, uint8_t* buffer, int32_t length) {
    int32_t got = 0;
    while (s && got < length) {
        const int32_t n = s->read(s, buffer + got, length - got);
        if (n <= 0) break;
        got += n;
    }
    return got == length ? 0 : 1;
}

// The full key wins over its abbreviation; a null abbreviation means there is none.
bool dictValue(PsDict* d, const char* key, const char* abbreviation, PsObject* out) {
    if (PS_DictGetStr(d, key, out) == 0) return true;
    return abbreviation && PS_DictGetStr(d, abbreviation, out) == 0;
}
bool nameIs(const PsObject& o, const char* text) {
    // The length is compared first, so memcmp stays within the name's own characters. A PS_TNAME
    // holds its text in the object, a PS_TNAMEREF points to it.
    return (o.type == PS_TNAME || o.type == PS_TNAMEREF) && o.length == int32_t(std::strlen(text)) &&
           std::memcmp(o.type == PS_TNAME ? o.v.text : static_cast<const char*>(PS_Ptr(&o)), text, size_t(o.length)) == 0;
}
// Leaves the object as it was when no resolver is installed or the lookup fails.
void resolve(PsObject* o) {
    if (o->type == PS_TREF && PS_ResolveReference) {
        PsObject r;
        if (PS_ResolveReference(o, &r) == 0) *o = r;
    }
}
bool isWhite(const int16_t c[4]) { return c[0] == 255 && c[1] == 255 && c[2] == 255; }

int makeDecode(PsObject* out, float a, float b) {
    if (PS_MakeArray(out, 0, 2) != 0) return 1;
    PsObject v;
    PS_MakeReal(&v, a);
    PS_ArrayPut(out, 0, &v);
    PS_MakeReal(&v, b);
    PS_ArrayPut(out, 1, &v);
    return 0;
}
int makeDecodeRange(PsObject* out, int32_t n, float high) {
    if (PS_MakeArray(out, 0, 2 * n) != 0) return 1;
    PsObject v;
    for (int32_t i = 0; i < n; ++i) {
        PS_MakeReal(&v, 0);
        PS_ArrayPut(out, 2 * i, &v);
        PS_MakeReal(&v, high);
        PS_ArrayPut(out, 2 * i + 1, &v);
    }
    return 0;
}

// The parameters of one image.
struct Image {
    // 0 is image, 1 is imagemask, 2 is the operand form with a component count and a flag for
    // separate sources, and 3 is a PDF image.
    int kind = 0;
    int64_t width = 0, height = 0, bits = 1;
    // n is the number of components, m the number of data sources: 1 when samples are interleaved,
    // otherwise n.
    int32_t n = 1, m = 1;
    PsObject matrix{};
    PsObject decode{};  // PS_TNULL: none
    // Stays at 0 to 1 when no Decode array is given, as in the operand forms of kinds 0 and 2.
    float dec[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
    int32_t family = PS_CS_GRAY;
    bool mask = false, gray = false, keepBits = false, fromDictionary = false;
    // How many operands to remove after success; each parser sets it for its own form.
    int32_t pop = 5;
    PsObject sources[4]{};
    // The colour space put back at the close, and whether the source is a filter we made.
    bool restoreSpace = false;
    PsColorSpace* savedSpace = nullptr;
    int16_t savedDeviceColor[4] = {0, 0, 0, 0};
    float savedColor[PS_CS_CELLS] = {};
    bool restoreColorOnly = false;
    bool closeSource = false;
    bool silentFailure = false;
    bool decodeGiven = false;  // a PDF mask's own Decode
};

// image and imagemask with an image dictionary.
int fromDictionary(Image& im, const PsObject* top) {
    PsGState* g = PS_GS();
    PsColorSpace* cs = PS_FillSpace(g);
    if (im.kind == 0 && cs && cs->family == PS_CS_PATTERN) return fail(PSE_UNREGISTERED);
    PsDict* d = PS_DictOf(top);
    PsObject w, h, b, src, multi, dec, interp;
    if (PS_DictGetStr(d, "Width", &w) != 0 || PS_DictGetStr(d, "Height", &h) != 0 ||
        PS_DictGetStr(d, "ImageMatrix", &im.matrix) != 0 || PS_DictGetStr(d, "DataSource", &src) != 0 ||
        PS_DictGetStr(d, "BitsPerComponent", &b) != 0 || PS_DictGetStr(d, "Decode", &dec) != 0)
        return fail(PSE_TYPECHECK);
    if (!integerOf(&w, &im.width) || !integerOf(&h, &im.height) || !integerOf(&b, &im.bits))
        return fail(PSE_TYPECHECK);
    const bool multiple = PS_DictGetStr(d, "MultipleDataSources", &multi) == 0 && multi.type == PS_TBOOL && multi.v.i;
    (void)PS_DictGetStr(d, "Interpolate", &interp);
    im.decode = dec;
    im.pop = 1;
    im.fromDictionary = true;
    if (im.kind == 1) {
        if (im.bits != 1 || multiple) return fail(PSE_RANGECHECK);
        im.sources[0] = src;
        return 0;
    }
    // Clamped to 1 to 4 because dec and sources have four slots; a space with more components is
    // refused on the next line.
    im.n = std::max<int32_t>(1, std::min<int32_t>(4, PS_ColorSpaceComponents(cs)));
    if (cs && PS_ColorSpaceComponents(cs) > 4) return fail(PSE_RANGECHECK);
    im.family = cs ? cs->family : PS_CS_GRAY;
    // Allows the one-bit row mode in paint, which also requires one bit per component and a device
    // flag.
    im.gray = true;
    if (multiple) {
        if (src.type != PS_TARRAY || src.length != im.n) return fail(PSE_TYPECHECK);
        im.m = im.n;
        for (int32_t i = 0; i < im.n; ++i) PS_ArrayGet(&src, i, &im.sources[i]);
    } else {
        im.sources[0] = src;
    }
    // The image's samples go through the space's colour cells: they are put back at the close.
    im.restoreColorOnly = cs != nullptr;
    if (cs) std::memcpy(im.savedColor, cs->color, sizeof im.savedColor);
    return 0;
}

// For kinds 0 and 1 a dictionary on top selects the dictionary form; otherwise the operands are
// read by fixed depth. Nothing is popped here, so the operands are still on the stack if the image
// fails.
int fromOperands(Image& im) {
    PsObject *top, *nc, *mf;
    if (PS_GetOperand(&top, 0) != 0) return 1;
    if (im.kind != 2 && top->type == PS_TDICT) return fromDictionary(im, top);
    if (im.kind == 2) {
        if (PS_GetOperand(&nc, 0) != 0 || PS_GetOperand(&mf, 1) != 0) return 1;
        if (nc->type != PS_TINT || mf->type != PS_TBOOL) return fail(PSE_TYPECHECK);
        if (nc->v.i != 1 && nc->v.i != 3 && nc->v.i != 4) return fail(PSE_RANGECHECK);
        im.n = nc->v.i;
        im.family = im.n == 3 ? PS_CS_RGB : im.n == 4 ? PS_CS_CMYK : PS_CS_GRAY;
        im.m = mf->v.i ? im.n : 1;
        for (int32_t i = 0; i < im.m; ++i) {
            PsObject* s;
            // The last source pushed is nearest the top. For RGB with three sources, red is at
            // depth 4, green at 3 and blue at 2.
            if (PS_GetOperand(&s, 2 + (im.m - 1 - i)) != 0) return 1;
            im.sources[i] = *s;
        }
        // The matrix lies below the sources, then bits, height and width. Three separate sources
        // put it at depth 5, and 9 operands are popped in all.
        const int32_t at = 2 + im.m;
        PsObject *m, *b, *h, *w;
        if (PS_GetOperand(&m, at) != 0 || PS_GetOperand(&b, at + 1) != 0 || PS_GetOperand(&h, at + 2) != 0 ||
            PS_GetOperand(&w, at + 3) != 0)
            return 1;
        if (m->type != PS_TARRAY || !integerOf(b, &im.bits) || !integerOf(h, &im.height) || !integerOf(w, &im.width))
            return fail(PSE_TYPECHECK);
        for (int32_t i = 0; i < im.m; ++i)
            if (!isSource(&im.sources[i])) return fail(PSE_TYPECHECK);
        im.matrix = *m;
        im.pop = at + 4;
        return 0;
    }
    PsObject *src, *m, *b, *h, *w;
    if (PS_GetOperand(&src, 0) != 0 || PS_GetOperand(&m, 1) != 0 || PS_GetOperand(&b, 2) != 0 ||
        PS_GetOperand(&h, 3) != 0 || PS_GetOperand(&w, 4) != 0)
        return 1;
    if (m->type != PS_TARRAY || !integerOf(h, &im.height) || !integerOf(w, &im.width) || !isSource(src))
        return fail(PSE_TYPECHECK);
    if (im.kind == 1) {
        if (b->type != PS_TBOOL) return fail(PSE_TYPECHECK);
        // The polarity rides in Decode until the mask Decode is made below.
        if (makeDecode(&im.decode, b->v.i ? 1.0f : 0.0f, b->v.i ? 0.0f : 1.0f) != 0) return 1;
    } else {
        if (!isNumber(b) || !integerOf(b, &im.bits)) return fail(PSE_TYPECHECK);
        im.gray = true;
    }
    im.matrix = *m;
    im.sources[0] = *src;
    im.pop = 5;
    return 0;
}

// A PDF image XObject or inline image: operand 0 a name, or the data over its dictionary.
int fromXObject(Image& im, int inlineFlag) {
    PsObject* top;
    if (PS_GetOperand(&top, 0) != 0) return 1;
    PsObject data, dictObj;
    if (top->type == PS_TNAME || top->type == PS_TNAMEREF) {
        char key[PS_NAME_MAX + 16];
        const char* text = top->type == PS_TNAME ? top->v.text : static_cast<const char*>(PS_Ptr(top));
        // Cutting the name at PS_NAME_MAX leaves room in key for the suffix, whose 8 bytes include
        // the closing zero.
        const int32_t len = std::min<int32_t>(top->length, PS_NAME_MAX);
        std::memcpy(key, text, size_t(len));
        std::memcpy(key + len, "_Stream", 8);
        if (PS_Load(top, &data) != 0) return fail(PSE_UNDEFINED);
        if (PS_LoadStr(key, &dictObj) != 0 || dictObj.type != PS_TDICT) return fail(PSE_TYPECHECK);
        im.pop = 1;
    } else {
        PsObject* d;
        if (PS_GetOperand(&d, 1) != 0) return 1;
        if (d->type != PS_TDICT) return fail(PSE_TYPECHECK);
        data = *top;
        dictObj = *d;
        im.pop = 2;
    }
    im.silentFailure = true;
    if (inlineFlag && data.type != PS_TSTRING) return 1;
    PsDict* d = PS_DictOf(&dictObj);
    PsObject v;
    if (dictValue(d, "Subtype", nullptr, &v) && !nameIs(v, "Image")) return 1;  // forms are drawn by the PDF layer
    PsGState* g = PS_GS();
    if (dictValue(d, "ImageMask", "IM", &v) && v.type == PS_TBOOL && v.v.i) im.mask = true;
    if (!im.mask) {
        PsObject cs;
        PsObject familyName;
        bool have = dictValue(d, "ColorSpace", "CS", &cs);
        if (have) {
            // PDF may give the space as an indirect reference, so it is resolved before its family
            // name is read.
            resolve(&cs);
            familyName = cs;
            if (cs.type == PS_TARRAY && cs.length > 0) PS_ArrayGet(&cs, 0, &familyName);
        }
        // Makes the image's space the current fill space through setcolorspace. The old space gets
        // an extra reference first, since replacing it may drop the one the state holds.
        // restoreSpace is set before the operator runs so that closeImage also undoes an
        // installation that failed halfway.
        auto install = [&](bool mustBeArray) {
            if (mustBeArray && cs.type != PS_TARRAY) return fail(PSE_TYPECHECK);
            im.savedSpace = static_cast<PsColorSpace*>(g->fillColorSpace);
            if (im.savedSpace) PS_AddRef(im.savedSpace);
            std::memcpy(im.savedDeviceColor, g->fillDeviceColor, sizeof im.savedDeviceColor);
            im.restoreSpace = true;
            if (PS_Push(&cs) != 0 || PS_ExecName("setcolorspace") != 0) return 1;
            return 0;
        };
        // Without a ColorSpace entry the current fill space supplies the family and the
        // components.
        if (!have) {
            PsColorSpace* c = PS_FillSpace(g);
            im.family = c ? c->family : PS_CS_GRAY;
            im.n = std::max<int32_t>(1, std::min<int32_t>(4, PS_ColorSpaceComponents(c)));
        } else if (nameIs(familyName, "DeviceRGB") || nameIs(familyName, "RGB") || nameIs(familyName, "CalRGB")) {
            im.family = PS_CS_RGB, im.n = 3;
        } else if (nameIs(familyName, "ICCBased")) {
            PsObject stream, n, alt;
            if (cs.type != PS_TARRAY || cs.length < 2) return 1;
            PS_ArrayGet(&cs, 1, &stream);
            resolve(&stream);
            PsDict* sd = stream.type == PS_TDICT ? PS_DictOf(&stream) : nullptr;
            // The ICC profile itself is not read: N, or else the Alternate name, selects a device
            // family. N = 3 gives RGB; no N with Alternate DeviceCMYK gives CMYK with four
            // components. If neither decides, the image is not painted.
            const int32_t count = sd && PS_DictGetStr(sd, "N", &n) == 0 && n.type == PS_TINT ? n.v.i : 0;
            const bool hasAlt = sd && PS_DictGetStr(sd, "Alternate", &alt) == 0;
            if (count == 1 || (hasAlt && nameIs(alt, "DeviceGray"))) im.family = PS_CS_GRAY, im.n = 1, im.gray = true;
            else if (count == 3 || (hasAlt && nameIs(alt, "DeviceRGB"))) im.family = PS_CS_RGB, im.n = 3;
            else if (count == 4 || (hasAlt && nameIs(alt, "DeviceCMYK"))) im.family = PS_CS_CMYK, im.n = 4;
            else return 1;
        } else if (nameIs(familyName, "DeviceCMYK") || nameIs(familyName, "CMYK")) {
            im.family = PS_CS_CMYK, im.n = 4;
        } else if (nameIs(familyName, "DeviceGray") || nameIs(familyName, "G")) {
            im.family = PS_CS_GRAY, im.n = 1, im.gray = true;
        } else if (nameIs(familyName, "Indexed") || nameIs(familyName, "I")) {
            im.silentFailure = false;
            if (install(true) != 0) return 1;
            im.family = PS_CS_INDEXED, im.n = 1;
        } else if (nameIs(familyName, "CalGray")) {
            im.family = PS_CS_GRAY, im.n = 1;
        } else if (nameIs(familyName, "Lab")) {
            im.silentFailure = false;
            if (install(true) != 0) return 1;
            im.family = PS_CS_LAB, im.n = 3;
        } else if (nameIs(familyName, "Separation")) {
            im.silentFailure = false;
            if (install(true) != 0) return 1;
            im.silentFailure = true;
            PsColorSpace* c = PS_FillSpace(g);
            PsObject type, order;
            const PsObject& f = c ? c->function[0] : v;
            PsDict* fd = c && c->functionCount && f.type == PS_TDICT ? PS_DictOf(&f) : nullptr;
            // Only a sampled tint function (FunctionType 0) whose Order is 1 or absent is
            // accepted. The space is already installed at this point, so a refusal relies on
            // closeImage to put the old one back.
            const bool sampled = fd && PS_DictGetStr(fd, "FunctionType", &type) == 0 && type.type == PS_TINT && type.v.i == 0;
            const bool order1 = !fd || PS_DictGetStr(fd, "Order", &order) != 0 || (order.type == PS_TINT && order.v.i == 1);
            if (!sampled || !order1) return 1;
            im.family = PS_CS_SEPARATION, im.n = 1;
        } else {
            return 1;
        }
        if (!im.restoreSpace && !im.gray) {
            // The samples go through the space's colour cells: put back at the close.
            PsColorSpace* c = PS_FillSpace(g);
            im.restoreColorOnly = c != nullptr;
            if (c) std::memcpy(im.savedColor, c->color, sizeof im.savedColor);
        }
    }
    im.silentFailure = false;
    PsObject w, h, b;
    if (!dictValue(d, "Width", "W", &w) || !dictValue(d, "Height", "H", &h)) return fail(PSE_TYPECHECK);
    if (!integerOf(&w, &im.width) || !integerOf(&h, &im.height)) return fail(PSE_TYPECHECK);
    if (im.mask) {
        im.bits = 1;
    } else {
        if (!dictValue(d, "BitsPerComponent", "BPC", &b) || !integerOf(&b, &im.bits)) return fail(PSE_TYPECHECK);
    }
    // Checked before the sizes go into the matrix. A negative side is a range error, one that is
    // too large a limit error.
    if (im.width < 0 || im.height < 0 || im.width > PS_IMAGE_SIDE_MAX || im.height > PS_IMAGE_SIDE_MAX) {
        return fail(im.width < 0 || im.height < 0 ? PSE_RANGECHECK : PSE_LIMITCHECK);
    }
    if (PS_MakeArray(&im.matrix, 0, 6) != 0) return 1;
    // Maps the unit square of user space onto the samples with row 0 at the top. For 200 by 100,
    // user point (0, 1) goes to sample (0, 0) and (1, 0) goes to (200, 100).
    const float mv[6] = {float(im.width), 0, 0, -float(im.height), 0, float(im.height)};
    for (int i = 0; i < 6; ++i) {
        PS_MakeReal(&v, mv[i]);
        PS_ArrayPut(&im.matrix, i, &v);
    }
    if (dictValue(d, "Decode", "D", &v)) {
        if (v.type != PS_TARRAY) return fail(PSE_TYPECHECK);
        im.decode = v;
        im.decodeGiven = true;
    } else if (im.mask) {
        if (makeDecode(&im.decode, 1, 0) != 0) return 1;
    } else if (im.family == PS_CS_INDEXED) {
        // The upper Decode value is the largest index, 15 for 4 bits. The limit on bits is tested
        // first so that the shift stays small.
        if (im.bits < 1 || im.bits > 12) return fail(PSE_RANGECHECK);
        if (makeDecode(&im.decode, 0, float((1 << im.bits) - 1)) != 0) return 1;
    } else if (im.family == PS_CS_GRAY || im.family == PS_CS_RGB || im.family == PS_CS_CMYK) {
        if (makeDecodeRange(&im.decode, im.n, 1) != 0) return 1;
    }
    // The source: the data itself, or the data through its filters.
    PsObject filters;
    im.sources[0] = data;
    // Unfiltered data is read directly. Otherwise the data becomes a file object and is passed
    // through the filter operator once per name, in array order, each result being the next one's
    // input.
    if (!dictValue(d, "Filter", "F", &filters)) return 0;
    PsObject first = data;
    // When the data is a plain array its first element is taken.
    if (data.type == PS_TARRAY && !(data.attr & PS_AEXEC) && data.length > 0) PS_ArrayGet(&data, 0, &first);
    PsObject file;
    if (first.type == PS_TSTRING) {
        PsStream* s = PS_OpenStringStream(PS_Ptr(&first), first.length);
        if (!s) return fail(PSE_VMERROR);
        PS_MakeFile(&file, s);
    } else if (first.type == PS_TFILE) {
        file = first;
    } else {
        return fail(PSE_TYPECHECK);
    }
    PsObject params;
    const bool haveParams = dictValue(d, "DecodeParms", "DP", &params);
    // A single name counts as one filter, and at most 16 entries of an array are applied.
    const int32_t count = filters.type == PS_TARRAY ? std::min<int32_t>(filters.length, 16) : 1;
    if (PS_Push(&file) != 0) return 1;
    for (int32_t i = 0; i < count; ++i) {
        PsObject name = filters;
        if (filters.type == PS_TARRAY) PS_ArrayGet(&filters, i, &name);
        // The fax and DCT filters are given a dictionary operand below their name. DecodeParms may
        // hold one dictionary or an array with an entry per filter; anything else is replaced by
        // an empty dictionary. Other filters are run without parameters.
        if (nameIs(name, "CCITTFaxDecode") || nameIs(name, "CCF") || nameIs(name, "DCTDecode") || nameIs(name, "DCT")) {
            PsObject p = params;
            if (haveParams && params.type == PS_TARRAY) {
                if (PS_ArrayGet(&params, i, &p) != 0) PS_MakeNull(&p);
            }
            if (!haveParams || p.type != PS_TDICT) {
                if (PS_MakeDict(&p, 1) != 0) return 1;
            }
            if (PS_Push(&p) != 0) return 1;
        }
        if (PS_Push(&name) != 0 || PS_ExecName("filter") != 0 || g_ps->error) {
            im.silentFailure = !g_ps->error;
            return 1;
        }
    }
    PsObject* result;
    if (PS_GetOperand(&result, 0) != 0 || result->type != PS_TFILE) return 1;
    im.sources[0] = *result;
    PS_Pop(1);
    // The last filter in the chain was opened here, so closeImage has to close it.
    im.closeSource = true;
    return 0;
}

int32_t componentsOfModel(int32_t model) { return model == 2 ? 3 : model == 3 ? 4 : 1; }

// The row loop's colour cells: the space's or the stroke one by ColorSpaceMode.
PsColorSpace* imageSpace() {
    PsGState* g = PS_GS();
    PsObject v;
    if (PS_LoadStr("ColorSpaceMode", &v) == 0 && v.type == PS_TINT && v.v.i == 1) return PS_StrokeSpace(g);
    return PS_FillSpace(g);
}

// Fills pixels x0 to x1, both included, of row r. The right and lower edges are therefore at x1 +
// 1 and r + 1: pixels 2 to 4 cover x from 2 to 5. Each corner goes through the matrix separately,
// so a rotated or skewed image stays right.
void fillQuad(const PsMatrix& toDevice, int32_t x0, int32_t x1, int32_t r, const int16_t color[4]) {
    const float ix[4] = {float(x0), float(x1 + 1), float(x1 + 1), float(x0)};
    const float iy[4] = {float(r), float(r), float(r + 1), float(r + 1)};
    int32_t pts[10];
    for (int i = 0; i < 4; ++i) {
        float dx, dy;
        PS_Transform(&toDevice, &dx, ix[i], iy[i], &dy, 0);
        pts[2 * i] = PS_DeviceInt(dx);
        pts[2 * i + 1] = PS_DeviceInt(dy);
    }
    // The fifth point repeats the first and closes the outline.
    pts[8] = pts[0];
    pts[9] = pts[1];
    uint8_t kinds[5] = {0, 1, 1, 1, 1};
    PsPolygon poly{};
    poly.rule = 0;
    for (int i = 0; i < 4; ++i) {
        poly.fillColor[i] = color[i];
        poly.strokeColor[i] = 255;
    }
    poly.pointCount = 5;
    poly.points = pts;
    poly.kinds = kinds;
    PS_FillPolygon(&poly, PS_ChooseFillMode(&poly));
}

// The palette entries of indexes 0 and 1 as one-bit output: 1 white, 0 black, -1 neither.
// Only palettes given as strings over DeviceRGB or DeviceGray are looked at.
bool paletteBitsOf(const PsColorSpace* cs, int8_t out[2]) {
    const PsColorSpace* base = cs->base;
    if (!base || !cs->lookupData || (base->family != PS_CS_RGB && base->family != PS_CS_GRAY)) return false;
    const int32_t stride = base->family == PS_CS_RGB ? 3 : 1;
    for (int32_t index = 0; index < 2; ++index) {
        out[index] = -1;
        if (index > cs->hival || int64_t(index + 1) * stride > cs->lookupSize) continue;
        const uint8_t* e = cs->lookupData + index * stride;
        bool white = true, black = true;
        for (int32_t i = 0; i < stride; ++i) white = white && e[i] == 255, black = black && e[i] == 0;
        out[index] = white ? 1 : black ? 0 : -1;
    }
    return true;
}

// Checks, sets up, reads, converts and delivers the image. It pops the operands itself only when
// there is nothing to paint (a zero side, or glyph paths being collected); after real painting
// PS_PaintImage does it. Once the buffers exist, failures set result and fall through to the end,
// where buffers, inForm and g_image are put back. An early return there would skip that.
int paint(Image& im) {
    PsGState* g = PS_GS();
    PsDevice* d = dev();
    // Validation, in its order.
    if (im.matrix.type != PS_TARRAY || (im.matrix.attr & PS_AEXEC) || !PS_IsMatrixArray(&im.matrix, 0))
        return fail(PSE_TYPECHECK);
    for (int32_t i = 0; i < im.m; ++i)
        if (im.sources[i].type == PS_TARRAY && !(im.sources[i].attr & PS_AEXEC)) return fail(PSE_TYPECHECK);
    if (im.width < 0 || im.height < 0) return fail(PSE_RANGECHECK);
    if (im.width == 0 || im.height == 0) return PS_Pop(im.pop);
    if (im.mask) im.bits = 1;
    bool maskPolarity = false;
    if (im.bits != 1 && im.bits != 2 && im.bits != 4 && im.bits != 8 && im.bits != 12) return fail(PSE_RANGECHECK);
    if (im.mask) {
        // The mask Decode is made anew from the polarity.
        float d0 = 0, d1 = 1;
        if (im.decode.type == PS_TARRAY && im.decode.length >= 2) {
            PsObject a, b;
            PS_ArrayGet(&im.decode, 0, &a);
            PS_ArrayGet(&im.decode, 1, &b);
            if (isNumber(&a) && isNumber(&b)) d0 = numberOf(&a), d1 = numberOf(&b);
        }
        // A Decode of [1 0] means polarity true, [0 1] false; other pairs are reduced to one of
        // these by their order.
        const bool polarity = d1 < d0;
        maskPolarity = polarity;
        if (makeDecode(&im.decode, polarity ? 1.0f : 0.0f, polarity ? 0.0f : 1.0f) != 0) return 1;
        im.dec[0][0] = polarity ? 1.0f : 0.0f;
        im.dec[0][1] = polarity ? 0.0f : 1.0f;
        const bool white = isWhite(g->fillDeviceColor);
        // Decides whether mask rows go to the device as read or inverted. A PostScript mask keeps
        // its bits only with polarity true and a colour other than white. A PDF mask keeps them
        // for a colour other than white, or, when it brings its own Decode, for white.
        im.keepBits = im.kind == 3 ? (im.decodeGiven ? white : !white) : polarity && !white;
        im.n = 1, im.m = 1;
    } else if (im.decode.type != PS_TNULL) {
        if (im.decode.type != PS_TARRAY) return fail(PSE_TYPECHECK);
        // A longer array is accepted and its extra entries ignored; n is at most 4, so the copy
        // fits dec.
        if (im.decode.length < 2 * im.n) return fail(PSE_RANGECHECK);
        for (int32_t i = 0; i < 2 * im.n; ++i) {
            PsObject e;
            PS_ArrayGet(&im.decode, i, &e);
            if (!isNumber(&e)) return fail(PSE_TYPECHECK);
            im.dec[i / 2][i % 2] = numberOf(&e);
        }
    }
    if (g->collectGlyphPaths) return PS_Pop(im.pop);
    // Sizes in 64 bits; nothing is allocated for an image past the limits.
    if (im.width > PS_IMAGE_SIDE_MAX || im.height > PS_IMAGE_SIDE_MAX) return fail(PSE_LIMITCHECK);
    // With separate sources each buffer holds one component. An 8-bit RGB row 100 pixels wide
    // takes 300 bytes from one source or 100 from each of three. The division rounds up, so 13
    // one-bit samples take 2 bytes.
    const int64_t perSource = im.m > 1 ? 1 : im.n;
    const int64_t rowBytes = (im.bits * im.width * perSource + 7) / 8;
    const int32_t model = imageModel(d);
    const int32_t k = componentsOfModel(model);
    const uint32_t f = d->flags;
    // Row modes: 0 is mask bits, -1 one bit per pixel, 1 one byte per device component, 2 a
    // two-byte pixel value.
    int32_t mode = im.mask ? 0 : (f & 0x10000) && im.gray && im.bits == 1 ? -1 : (f & 0x0080) ? 1 : 2;
    bool rectangles = im.mask ? !(f & 0x8000) : !(f & 0x4000);
    if (0 > d->clipMode) rectangles = true;
    // Rectangles carry device components, as every polygon does.
    const int64_t outBytes = mode <= 0 ? rowBytes : im.width * std::max<int64_t>(k, 2);
    // Tested in 64 bits before either buffer is allocated.
    if (im.m * rowBytes > PS_IMAGE_BUFFER_MAX || outBytes > PS_IMAGE_BUFFER_MAX) return fail(PSE_LIMITCHECK);
    uint8_t* rows = static_cast<uint8_t*>(std::calloc(size_t(im.m * rowBytes), 1));
    if (!rows) return fail(PSE_SYSMEM);
    uint8_t* out = static_cast<uint8_t*>(std::calloc(size_t(outBytes) + 1, 1));
    if (!out) {
        std::free(rows);
        return fail(PSE_SYSMEM);
    }
    // Transfer tables of mode 1; identity without transfer procedures.
    uint8_t transfer[4][256];
    bool haveTransfer = false;
    for (int c = 0; c < 4; ++c) {
        for (int v = 0; v < 256; ++v) transfer[c][v] = uint8_t(v);
    }
    // A quadrilateral needs device components, so rows that would have been pixel values are made
    // as mode 1 instead.
    auto convertMode = [&](bool rect) { return rect && mode == 2 ? 1 : mode; };
    int result = 0;
    if (convertMode(rectangles) == 1) {
        for (int32_t c = 0; c < k && result == 0; ++c) {
            // A grey device uses transfer procedure 3; the others use the one numbered like the
            // component.
            const int proc = k == 1 ? 3 : c;
            if (g->transfer[proc].type == PS_TNULL) continue;
            haveTransfer = true;
            for (int v = 0; v < 256; ++v) {
                float x = float(v) * (1.0f / 255);
                // CMYK values are complemented around the call, so the procedure sees more as
                // lighter. A cyan of 51 is 0.2 and goes in as 0.8.
                if (k == 4) x = 1 - x;
                if (PS_ApplyTransfer(proc, &x) != 0) {
                    result = 1;
                    break;
                }
                if (k == 4) x = 1 - x;
                transfer[c][v] = uint8_t(clamp255(double(x) * 255));
            }
        }
    }
    // Geometry.
    PsMatrix imageMatrix, inverse, toDevice;
    PS_ArrayToMatrix(&im.matrix, &imageMatrix);
    const PsMatrix ctm = PS_CTM();
    // The image matrix leads from user space to samples, so its inverse followed by the CTM leads
    // from samples to the device. A singular matrix has no inverse; result then stops both the
    // device calls and the row loop.
    if (result == 0 && PS_InvertMatrix(&imageMatrix, &inverse) != 0) result = fail(PSE_UNDEFINEDRESULT);
    PS_ConcatMatrix(&inverse, &ctm, &toDevice);
    PsImageBegin begin{};
    begin.mode = mode;
    begin.width = int32_t(im.width);
    begin.height = int32_t(im.height);
    // Corner order is (0, 0), (width, 0), (0, height), (width, height).
    const float cx[4] = {0, float(im.width), 0, float(im.width)}, cy[4] = {0, 0, float(im.height), float(im.height)};
    for (int i = 0; i < 4; ++i) PS_Transform(&toDevice, &begin.corners[i][0], cx[i], cy[i], &begin.corners[i][1], 0);
    float xs, ys, angle;
    PS_MatrixScale(&toDevice, &ys, &xs, &angle);
    // Radians to tenths of a degree: a quarter turn gives 900.
    begin.angle = int32_t(std::lround(double(angle) * 1800 / M_PI));
    begin.deviceWidth = float(std::trunc(double(xs) * double(im.width)));
    begin.deviceHeight = float(std::trunc(double(ys) * double(im.height)));
    PS_Transform(&toDevice, &begin.centre[0], float(im.width) / 2, float(im.height) / 2, &begin.centre[1], 0);
    // The Decode array rides beside the rows only where they hold the image's own components
    // (grey replicated to RGB counts); rows converted to other components or to pixel values
    // carry their samples decoded instead, as the device cannot decode them any more.
    // (The CIE-based families' samples keep the array beside them: their ranges are no 0..1 map.)
    const bool plainFamily = im.family == PS_CS_GRAY || im.family == PS_CS_RGB || im.family == PS_CS_CMYK ||
                             im.family == PS_CS_INDEXED;
    const bool rowsAsSampled = im.mask || (mode == -1 && im.family == PS_CS_GRAY) || !plainFamily ||
                               (mode == 1 && ((im.family == PS_CS_GRAY && k != 4) || (im.family == PS_CS_RGB && k == 3) ||
                                              (im.family == PS_CS_CMYK && k == 4)));
    begin.decode = im.decode.type == PS_TARRAY && rowsAsSampled ? &im.decode : nullptr;
    int16_t maskColor[4];
    std::memcpy(maskColor, g->fillDeviceColor, sizeof maskColor);
    if (mode == 0) {
        for (int i = 0; i < 4; ++i) begin.maskColor[i] = uint16_t(maskColor[i]);
        // Unless the device takes components, the first cell carries the finished pixel value in
        // their place.
        if (!(f & PS_DEV_COMPONENTS)) begin.maskColor[0] = uint16_t(PS_ColorToPixel(d, g, maskColor));
    }
    const bool null = g->nullDevice != 0;
    bool began = false;
    // Call 11 opens the image, 13 delivers a row and 12 closes it. If the device refuses the
    // opening, the whole image is painted as quadrilaterals. began records a successful opening,
    // so that the closing call is made only then.
    if (result == 0 && !rectangles && !null && g_ps->deviceCall) {
        if (g_ps->deviceCall(11, &begin) != 0) rectangles = true;
        else began = true;
    }
    // Device-colour images of more bits a pixel than the driver's colour map holds widen it.
    const int64_t pixelBits = im.bits * im.n;
    // Only images given in RGB or CMYK by PostScript ask for this: 8 bits a pixel ask for 8,
    // anything deeper for 24.
    if (began && im.kind != 3 && !im.mask && (im.family == PS_CS_RGB || im.family == PS_CS_CMYK) && pixelBits >= 8 &&
        psdrv_WidenImageColours)
        psdrv_WidenImageColours(pixelBits == 8 ? 8 : 24);
    // Worked out only now, because a refusal by the device may just have turned rectangles on.
    const int32_t rowMode = convertMode(rectangles);
    // Sources: each one's reading state.
    PsImageSource state[4];
    for (int32_t i = 0; i < im.m; ++i) {
        state[i] = PsImageSource{};
        state[i].source = im.sources[i];
        PS_MakeNull(&state[i].current);
    }
    g_image.model = model;
    g_image.k = k;
    // The three device families are converted by arithmetic alone and need no space; the others
    // are converted through the colour cells of this one.
    g_image.cs = im.family == PS_CS_GRAY || im.family == PS_CS_RGB || im.family == PS_CS_CMYK ? nullptr : imageSpace();
    // Rectangles are painted with the Decode array applied, as the device would.
    bool defaultDecode = true;
    // The default Decode is 0 to 1, or 0 to the largest index for Indexed (255 at 8 bits). If the
    // array equals it, decoding is skipped, which also keeps the fast paths of PS_ConvertImageRow
    // open.
    const float high = im.family == PS_CS_INDEXED ? float((1 << im.bits) - 1) : 1.0f;
    for (int32_t i = 0; i < im.n && im.decode.type == PS_TARRAY; ++i)
        defaultDecode = defaultDecode && im.dec[i][0] == 0 && im.dec[i][1] == high;
    g_image.decode = (rectangles || !rowsAsSampled) && !im.mask && !defaultDecode ? im.dec : nullptr;
    g_image.decodeBits = int32_t(im.bits);
    // Without this a one-bit Indexed row would carry the raw index, so a palette with white at 0
    // and black at 1 would come out reversed.
    if (rowMode <= 0 && !im.mask && im.family == PS_CS_INDEXED && im.bits == 1 && im.m == 1 && g_image.cs)
        g_image.paletteBits = paletteBitsOf(g_image.cs, g_image.paletteBit);
    // Colour-managed 8-bit CMYK rows to an RGB device: the image's own transform, else the
    // document's CMYK one; a row the translation refuses is converted as without.
    void* cmykTransform = nullptr;
    if (g_ps->colorManaged && im.family == PS_CS_CMYK && im.bits == 8 && rowMode == 1 && k == 3 && defaultDecode &&
        !im.mask && (im.m == 1 || im.m == 4))
        cmykTransform = g_ps->imageTransform ? g_ps->imageTransform : g_ps->cmykTransform;
    // Used only for four separate CMYK sources, since the translation wants the components of a
    // pixel side by side.
    std::vector<uint8_t> interleaved(cmykTransform && im.m == 4 ? size_t(im.width) * 4 : 0);
    const int32_t savedForm = g_ps->inForm;
    // Cleared while data procedures may run and restored after the loop.
    g_ps->inForm = 0;
    uint8_t* sources[4];
    for (int32_t i = 0; i < im.m; ++i) sources[i] = rows + i * rowBytes;
    for (int64_t r = 0; result == 0 && r < im.height; ++r) {
        // A row costs a step per 64 samples: a string source is read again for every row, so
        // a huge image of a few bytes would otherwise paint for hours past the page's budget.
        if (PS_SpendSteps(1 + int64_t(im.width) * im.m / 64)) {
            result = 1;
            break;
        }
        bool ended = false;
        for (int32_t i = 0; i < im.m && !ended; ++i)
            if (PS_ReadImageData(sources[i], int32_t(rowBytes), &state[i]) != 0) ended = true;
        // Data that ends early is no error in itself: the rows painted so far stay and the image
        // counts as done. It fails only if the reading set an error. A row that some source could
        // not fill is not painted.
        if (ended) {
            if (g_ps->error) result = 1;
            break;
        }
        int32_t length;
        bool managed = false;
        if (cmykTransform) {
            const uint8_t* cmyk = sources[0];
            if (im.m == 4) {
                for (int64_t x = 0; x < im.width; ++x)
                    for (int32_t i = 0; i < 4; ++i) interleaved[size_t(x * 4 + i)] = sources[i][x];
                cmyk = interleaved.data();
            }
            // Zero means translated; any other result sends this row through PS_ConvertImageRow.
            managed = PIL_TranslateColor(cmykTransform, cmyk, kCmykBytes, uint32_t(im.width), 1, out, kRgbBytes) == 0;
        }
        // 8-bit Lab from one source to RGB has a direct route when no Decode has to be applied.
        // The colour-managed variant returns -1 while no Lab parameters are set, and the row then
        // takes the general route.
        const bool lab8 = im.family == PS_CS_LAB && im.bits == 8 && im.m == 1 && rowMode == 1 && k == 3 && !g_image.decode;
        int labDone = -1;
        if (lab8) {
            labDone = g_ps->colorManaged ? PS_LabToRgbRange(sources[0], out, int32_t(im.width))
                                         : PS_LabToRgb8(sources[0], out, int32_t(im.width));
        }
        if (managed || labDone == 0) {
            length = int32_t(im.width * 3);
        } else {
            length = PS_ConvertImageRow(sources, im.m, im.family, im.n, int32_t(im.bits), int32_t(im.width), rowMode,
                                        out, nullptr);
            if (g_ps->error) {
                result = 1;
                break;
            }
            // The table belongs to the component, found as the byte's position modulo k. Rows made
            // by the colour translation or by the direct Lab route don't pass through it.
            if (rowMode == 1 && haveTransfer)
                for (int32_t x = 0; x < length; ++x) out[x] = transfer[x % k][out[x]];
            // Rectangles of a PostScript mask paint the samples its polarity names whatever the
            // colour: a white mask of polarity true would otherwise paint its clear samples.
            const bool invert = rectangles && im.kind != 3 ? !maskPolarity : !im.keepBits;
            if (rowMode == 0 && invert)
                for (int32_t x = 0; x < length; ++x) out[x] = uint8_t(~out[x]);
        }
        if (rectangles) {
            int32_t start = 0, x0, x1;
            int16_t color[4];
            // Goes through the row run by run. Mask runs cover set bits only and use the fill
            // colour saved before the loop; other runs bring their own colour.
            while (PS_FindImageRun(rowMode, out, int32_t(im.width), k, start, &x0, &x1, color)) {
                fillQuad(toDevice, x0, x1, int32_t(r), rowMode == 0 ? maskColor : color);
                start = x1 + 1;
            }
            if (g_ps->error) result = 1;
        } else if (!null && g_ps->deviceCall) {
            // Pixel rows (mode 2) keep being read as before where the buffer holds three bytes
            // a pixel; below that the driver must not read them so.
            PsImageRow row{int32_t(im.width), begin.decode, out, rowMode == 1 ? k : k >= 3 ? 3 : 2};
            if (g_ps->deviceCall(13, &row) != 0) result = fail(PSE_UNREGISTERED);
        }
    }
    // Close.
    if (began && g_ps->deviceCall(12, nullptr) != 0 && result == 0) result = fail(PSE_UNREGISTERED);
    g_ps->inForm = savedForm;
    // Drops the pointers to this image's Decode array and colour space, which must not be used
    // after the return.
    g_image = ImageModule{};
    std::free(out);
    std::free(rows);
    return result;
}

// Undoes what the parsers did and runs on success and failure alike. With a space installed, the
// saved one and its extra reference go back into the state; if the state still holds the same
// space, only the extra reference is dropped. Otherwise the colour cells alone are restored.
void closeImage(Image& im) {
    PsGState* g = PS_GS();
    if (im.restoreSpace && g) {
        PsColorSpace* now = static_cast<PsColorSpace*>(g->fillColorSpace);
        if (now != im.savedSpace) {
            if (now) PS_ReleaseStream(now);
            g->fillColorSpace = im.savedSpace;
        } else if (im.savedSpace) {
            PS_ReleaseStream(im.savedSpace);
        }
        std::memcpy(g->fillDeviceColor, im.savedDeviceColor, sizeof im.savedDeviceColor);
    } else if (im.restoreColorOnly && g) {
        if (PsColorSpace* c = imageSpace()) std::memcpy(c->color, im.savedColor, sizeof im.savedColor);
    }
    if (im.closeSource && im.sources[0].type == PS_TFILE) {
        // The error is kept across closefile, so closing the filter neither hides the image's
        // error nor adds one.
        const int32_t error = g_ps->error;
        if (PS_Push(&im.sources[0]) == 0) PS_ExecName("closefile");
        g_ps->error = error;
    }
}
}  // namespace

// Parses, paints, cleans up and then pops the operands. After a failure they are not popped here.
// inlineFlag matters only for PDF images, whose data must then be a string.
int PS_PaintImage(int kind, int inlineFlag) {
    if (!g_ps) return 1;
    Image im;
    im.kind = kind;
    im.mask = kind == 1 || (kind != 3 && g_ps->imageMask);
    int r;
    if (kind == 3) {
        r = fromXObject(im, inlineFlag);
        if (r != 0 && im.silentFailure) {
            closeImage(im);
            return 1;
        }
    } else {
        r = fromOperands(im);
    }
    if (r == 0) {
        const int32_t before = g_ps->error;
        r = paint(im);
        // Catches an error set while painting that did not show in the return value; one that was
        // already there before does not count against this image.
        if (r == 0 && before == 0 && g_ps->error) r = 1;
        // paint pops itself for the images it does not paint.
        if (r == 0 && im.width != 0 && im.height != 0 && !PS_GS()->collectGlyphPaths) {
            closeImage(im);
            return PS_Pop(im.pop);
        }
    }
    closeImage(im);
    return r;
}

// ---- data sources ----
int PS_CallDataProcedure(PsImageSource* state, const PsObject* procedure) {
    if (++state->calls > kProcedureCallsMax) return 1;
    const int32_t before = PS_StackCount(&g_ps->ostack);
    PsObject proc = *procedure;
    PS_RunObject(&proc);
    if (g_ps->error) return 1;
    PsObject* top;
    // The stack must be deeper than before the call, otherwise an object that was already there
    // would be taken for data.
    if (PS_StackCount(&g_ps->ostack) <= before || PS_GetOperand(&top, 0) != 0) return fail(PSE_STACKUNDERFLOW);
    if (top->type != PS_TSTRING && top->type != PS_TFILE) return fail(PSE_TYPECHECK);
    state->current = *top;
    state->position = 0;
    return PS_Pop(1);
}

// Fills one row from a file, a string or a procedure, and keeps the position in state between
// rows. Returns 1 when the row can't be filled.
int PS_ReadImageData(uint8_t* buffer, int32_t length, PsImageSource* state) {
    const PsObject& s = state->source;
    if (length <= 0) return 0;
    if (s.type == PS_TFILE) return readFile(PS_StreamOf(&s), buffer, length);
    if (s.type == PS_TSTRING) {
        const int64_t left = int64_t(s.length) - state->position;
        // A string must hold a whole row: 10 bytes with rows of 4 give two rows, and the last 2
        // bytes are not used.
        if (left < length || state->position < 0) return 1;
        std::memcpy(buffer, static_cast<const uint8_t*>(PS_Ptr(&s)) + state->position, size_t(length));
        state->position += length;
        return 0;
    }
    if (!isProcedure(&s)) return fail(PSE_TYPECHECK);
    int32_t got = 0;
    while (got < length) {
        // A reference, so after PS_CallDataProcedure it already shows the new chunk.
        PsObject& c = state->current;
        if (c.type == PS_TFILE) {
            // A file returned by the procedure has to supply the whole rest of the row; it is then
            // forgotten and the next row calls the procedure again.
            const int r = readFile(PS_StreamOf(&c), buffer + got, length - got);
            PS_MakeNull(&c);
            return r;
        }
        const int32_t left = c.type == PS_TSTRING ? c.length - state->position : 0;
        if (left > 0) {
            // Chunks need not match rows. With 4-byte strings and 6-byte rows, the first row takes
            // 4 and 2 bytes, and the next begins with the 2 left over.
            const int32_t take = std::min(left, length - got);
            std::memcpy(buffer + got, static_cast<const uint8_t*>(PS_Ptr(&c)) + state->position, size_t(take));
            state->position += take;
            got += take;
            continue;
        }
        if (PS_CallDataProcedure(state, &s) != 0) return 1;
        // An empty string ends the row: the rest is zeroed and the row counts as read. Without
        // this exit the loop would go on calling for data.
        if (c.type == PS_TSTRING && c.length == 0) {
            std::memset(buffer + got, 0, size_t(length - got));
            return 0;
        }
    }
    return 0;
}

// ---- samples ----
int32_t PS_UnpackSample(int32_t kind, const uint8_t** cursor, int32_t* bitPosition, int32_t bits,
                        const PsColorSpace* cs, int32_t m) {
    (void)cs;
    (void)m;
    // Takes the next sample, highest bit first, and moves cursor and bitPosition past it. Results
    // are scaled to 0 to 255, except an index, which stays as it is. In 4 bits 11 becomes 187, in
    // 2 bits 3 becomes 255, and the 12-bit value 0xABC keeps its upper eight bits, 0xAB.
    uint32_t v = 0;
    if (bits == 8 && *bitPosition == 0) {
        v = *(*cursor)++;
    } else if (bits < 8 && *bitPosition + bits <= 8) {
        // A sample inside one byte, as every 1-, 2- and 4-bit sample is.
        v = (uint32_t(**cursor) >> (8 - *bitPosition - bits)) & ((1u << bits) - 1);
        if ((*bitPosition += bits) == 8) {
            *bitPosition = 0;
            ++*cursor;
        }
    } else {
        // Goes bit by bit because a 12-bit sample crosses a byte boundary.
        for (int32_t i = 0; i < bits; ++i) {
            v = (v << 1) | ((**cursor >> (7 - *bitPosition)) & 1);
            if (++*bitPosition == 8) {
                *bitPosition = 0;
                ++*cursor;
            }
        }
    }
    const bool indexed = kind == PS_CS_INDEXED;
    int32_t out;
    if (indexed) out = int32_t(v);
    else if (bits == 1) out = v ? 255 : 0;
    else if (bits == 2) out = int32_t(v * 85);
    else if (bits == 4) out = int32_t(v * 17);
    else if (bits == 12) out = int32_t(v >> 4);
    else out = int32_t(v);
    return out;
}

// Converts in place and leaves c[3] alone. The document's transform is used when colour management
// is on; if it is missing or refuses, black is added to each ink and the sum complemented. (100,
// 0, 0, 50) gives (105, 205, 205).
void PS_CmykToRgb8(int32_t* c) {
    if (g_ps && g_ps->colorManaged && g_ps->cmykTransform) {
        uint8_t px[4];
        for (int i = 0; i < 4; ++i) px[i] = uint8_t(std::clamp(c[i], 0, 255));
        if (PIL_TranslateColor(g_ps->cmykTransform, px, kCmykBytes, 1, 1, px, kRgbBytes) == 0) {
            for (int i = 0; i < 3; ++i) c[i] = px[i];
            return;
        }
    }
    const int32_t k = c[3];
    for (int i = 0; i < 3; ++i) c[i] = 255 - std::min(255, c[i] + k);
}

// Converts one pixel in place to the model in g_image and returns the number of components.
// Returns 0 when the space can't convert, and c then still holds the samples. For spaces that
// aren't device spaces it writes to the colour cells of cs, which is why the painter saves and
// restores them.
int32_t PS_SampleToDeviceColor(int32_t kind, int32_t* c, PsColorSpace* cs, int32_t bits) {
    (void)bits;
    const int32_t model = g_image.model;
    // Weighted brightness in whole numbers: pure red gives 30 * 255 / 100 = 76.
    auto gray = [](const int32_t* v) { return (30 * v[0] + 59 * v[1] + 11 * v[2]) / 100; };
    switch (kind) {
    case PS_CS_RGB:
        if (model == 2) return 3;
        if (model == 3) {
            // Each ink is the complement of its colour and black stays 0.
            for (int i = 0; i < 3; ++i) c[i] = 255 - c[i];
            c[3] = 0;
            return 4;
        }
        c[0] = gray(c);
        return 1;
    case PS_CS_CMYK:
        if (model == 3) return 4;
        PS_CmykToRgb8(c);
        if (model == 2) return 3;
        c[0] = gray(c);
        return 1;
    case PS_CS_GRAY:
        if (model == 2) {
            c[1] = c[2] = c[0];
            return 3;
        }
        if (model == 3) {
            // Grey goes entirely into black: 200 gives K = 55.
            c[3] = 255 - c[0];
            c[0] = c[1] = c[2] = 0;
            return 4;
        }
        return 1;
    default: break;
    }
    // Without a space the first sample serves as grey, repeated for models with more components.
    if (!cs) {
        c[1] = c[2] = c[0];
        return model == 4 ? 1 : 3;
    }
    switch (kind) {
    case PS_CS_CIEABC:
    case PS_CS_CALRGB:
        for (int i = 0; i < 3; ++i) cs->color[i] = float(c[i]) / 255;
        break;
    case PS_CS_INDEXED: cs->color[0] = float(c[0]); break;
    case PS_CS_LAB:
        // The first byte spans L* 0 to 100; the other two are offset by 128, so a byte of 128
        // means 0.
        cs->color[0] = float(c[0]) * 100 / 255;
        cs->color[1] = float(c[1] - 128);
        cs->color[2] = float(c[2] - 128);
        break;
    default: {
        // Limited to four because c carries no more samples than that for a pixel.
        const int32_t n = std::max<int32_t>(1, std::min<int32_t>(4, PS_ColorSpaceComponents(cs)));
        for (int32_t i = 0; i < n; ++i) cs->color[i] = float(c[i]) / 255;
        break;
    }
    }
    float v[4] = {0, 0, 0, 0};
    if (model == 2) {
        if (!PS_ColorToRGB(cs, &v[0], &v[1], &v[2])) return 0;
        for (int i = 0; i < 3; ++i) c[i] = clamp255(double(v[i]) * 255);
        return 3;
    }
    if (model == 3) {
        if (!PS_ColorToCMYK(cs, &v[0], &v[1], &v[2], &v[3])) return 0;
        for (int i = 0; i < 4; ++i) c[i] = clamp255(double(v[i]) * 255);
        return 4;
    }
    if (!PS_ColorToGray(cs, &v[0])) return 0;
    c[0] = clamp255(double(v[0]) * 255);
    return 1;
}

// The whole-row form of the arithmetic in PS_CmykToRgb8 without a transform; both must give the
// same bytes, as either may convert a row of the same image.
void PS_CmykRowToRgb8(const uint8_t* cmyk, int32_t count, uint8_t* rgb) {
    int32_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: 255 - min(255, c + k) is the complement of c less k, saturated.
    const __m128i ones = _mm_set1_epi32(-1);
    // Two pixels of a 64-bit half to their six bytes.
    const auto six = [](uint64_t two) { return (two & 0xFFFFFFu) | ((two >> 8) & 0xFFFFFF000000u); };
    for (; x + 4 <= count; x += 4, cmyk += 16, rgb += 12) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cmyk));
        // K is the highest byte of each 32-bit pixel. It is shifted down and copied into all four
        // bytes, so one subtraction serves the three inks.
        __m128i k = _mm_srli_epi32(v, 24);
        k = _mm_or_si128(k, _mm_slli_epi32(k, 8));
        k = _mm_or_si128(k, _mm_slli_epi32(k, 16));
        // The saturating subtraction stops at 0, just as min(255, c + k) stops at 255.
        const __m128i made = _mm_subs_epu8(_mm_xor_si128(v, ones), k);
        const uint64_t first = six(uint64_t(_mm_cvtsi128_si64(made)));
        const uint64_t second = six(uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(made, made))));
        // Copies exactly 6 bytes, so the last group does not write past the end of the row.
        std::memcpy(rgb, &first, 6);
        std::memcpy(rgb + 6, &second, 6);
    }
#endif
    // Does the one to three pixels left over, or the whole row without SSE2: of 10 pixels, 8 go
    // above and 2 here.
    for (; x < count; ++x, cmyk += 4, rgb += 3)
        for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(255 - std::min(255, int32_t(cmyk[i]) + cmyk[3]));
}

// The leftmost pixel is the highest bit: index 10 is bit 0x20 of byte 1. The bit is also cleared
// when off, because the buffer still holds the previous row.
void PS_PutRowBit(uint8_t* row, int32_t index, int on) {
    const uint8_t bit = uint8_t(0x80 >> (index & 7));
    if (on) row[index >> 3] |= bit;
    else row[index >> 3] &= uint8_t(~bit);
}

// Clamps each component to a byte; the offset is taken in 64 bits so that index times k can't
// overflow.
void PS_PutDeviceColor(uint8_t* row, int32_t index, const int32_t* c, int32_t k) {
    for (int32_t i = 0; i < k; ++i) row[int64_t(index) * k + i] = uint8_t(c[i] < 0 ? 0 : c[i] > 255 ? 255 : c[i]);
}

// Converts one row and returns its length in bytes. paint must have filled g_image first. Simple
// cases leave early; the rest are unpacked, decoded and converted sample by sample. Reading begins
// at the first bit of each source, so rows start on byte boundaries.
int32_t PS_ConvertImageRow(uint8_t* const* sources, int32_t m, int32_t kind, int32_t n, int32_t bits, int32_t width,
                           int32_t mode, uint8_t* out, int32_t* runLengths) {
    // One-bit grey to one-bit output needs no conversion, so the bytes are copied, padding bits
    // included.
    if (m == 1 && kind == PS_CS_GRAY && n == 1 && bits == 1 && mode == -1 && !runLengths && !g_image.decode) {
        const int32_t bytes = (width + 7) / 8;
        std::memcpy(out, sources[0], size_t(bytes));
        return bytes;
    }
    PsColorSpace* cs = g_image.cs;
    const uint8_t* cursor[4];
    int32_t bitPos[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < m && i < 4; ++i) cursor[i] = sources[i];
    const float(*dec)[2] = g_image.decode;
    const float top = kind == PS_CS_INDEXED ? 1.0f : 255.0f;
    const float maxCode = float((1 << bits) - 1);
    PsDevice* d = dev();
    PsGState* g = PS_GS();
    if (mode == 1 && bits == 8 && m == 1 && !dec && n <= 4 &&
        (kind == PS_CS_RGB || kind == PS_CS_GRAY || kind == PS_CS_CMYK)) {
        // Whole bytes in device colour, the common case: no unpacking or decoding per sample.
        const uint8_t* p = sources[0];
        if (kind == PS_CS_RGB && n == 3 && g_image.model == 2 && g_image.k == 3) {
            std::memcpy(out, p, size_t(width) * 3);   // already the device's components
            return width * 3;
        }
        // Allowed only without a colour transform, as the row function does the plain arithmetic
        // alone.
        if (kind == PS_CS_CMYK && n == 4 && g_image.model == 2 && g_image.k == 3 &&
            !(g_ps && g_ps->colorManaged && g_ps->cmykTransform)) {
            // As PS_CmykToRgb8 without a colour transform.
            PS_CmykRowToRgb8(p, width, out);
            return width * 3;
        }
        for (int32_t x = 0; x < width; ++x, p += n) {
            int32_t c[PS_CS_CELLS] = {};
            for (int32_t i = 0; i < n; ++i) c[i] = p[i];
            PS_SampleToDeviceColor(kind, c, cs, bits);
            PS_PutDeviceColor(out, x, c, g_image.k);
        }
        return width * g_image.k;
    }
    for (int32_t x = 0; x < width; ++x) {
        int32_t c[PS_CS_CELLS] = {};
        for (int32_t i = 0; i < n && i < 4; ++i) {
            // Separate sources advance their own cursors; interleaved components share the first.
            const int32_t s = m > 1 ? i : 0;
            c[i] = PS_UnpackSample(kind, &cursor[s], &bitPos[s], bits, cs, m);
            if (dec) {
                // Decode maps 0..max onto Dmin..Dmax; the samples here are 0..255 (indexes: 0..max).
                const double t = kind == PS_CS_INDEXED ? c[i] / double(maxCode) : c[i] / 255.0;
                // With Decode [1 0] a sample of 51 is t = 0.2 and becomes 0.8, stored as 204. An
                // index is scaled by the largest code instead and rounded, so under [0 15] a 4-bit
                // index 5 stays 5.
                const double v = dec[i][0] + t * (dec[i][1] - dec[i][0]);
                c[i] = kind == PS_CS_INDEXED ? int32_t(std::lround(v)) : clamp255(v * top + 0.5);
            }
        }
        if (mode <= 0) {
            if (g_image.paletteBits && c[0] >= 0 && c[0] <= 1 && g_image.paletteBit[c[0]] >= 0)
                c[0] = g_image.paletteBit[c[0]];
            // Any value other than 0 sets the bit.
            PS_PutRowBit(out, x, c[0] != 0);
            continue;
        }
        const int32_t k = PS_SampleToDeviceColor(kind, c, cs, bits);
        if (mode == 1) {
            // Writes the component count of g_image, not the one returned, so the row keeps its
            // width even when the space could not convert a pixel.
            PS_PutDeviceColor(out, x, c, g_image.k);
            (void)k;
        } else {
            int16_t dc[4];
            for (int i = 0; i < 4; ++i) dc[i] = int16_t(c[i]);
            // A grey pixel is passed on as three equal components.
            if (g_image.k == 1) dc[1] = dc[2] = dc[0];
            const uint16_t pixel = uint16_t(PS_ColorToPixel(d, g, dc));
            // Copied as bytes because out is a byte buffer.
            std::memcpy(out + 2 * int64_t(x), &pixel, 2);
        }
    }
    if (mode <= 0) return (width + 7) / 8;
    return mode == 1 ? width * g_image.k : width * 2;
}

// Finds the next run from start and returns 0 at the end of the row; the caller goes on at runEnd
// + 1. In mode 0 only set bits form runs: 01100111 gives pixels 1 to 2, then 5 to 7. In the other
// modes each pixel belongs to some run.
int PS_FindImageRun(int32_t mode, const uint8_t* row, int32_t width, int32_t k, int32_t start, int32_t* runStart,
                    int32_t* runEnd, int16_t color[4]) {
    auto bit = [&](int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; };
    int32_t x = start;
    if (mode == 0) {
        while (x < width && !bit(x)) ++x;
        if (x >= width) return 0;
        *runStart = x;
        while (x < width && bit(x)) ++x;
        *runEnd = x - 1;
        return 1;
    }
    if (x >= width) return 0;
    *runStart = x;
    if (mode == -1) {
        const int b = bit(x);
        while (x < width && bit(x) == b) ++x;
        *runEnd = x - 1;
        const int16_t v = b ? 255 : 0;
        color[0] = color[1] = color[2] = v, color[3] = 0;
        // On a CMYK device white is no ink at all and black is K alone.
        if (k == 4) color[0] = color[1] = color[2] = 0, color[3] = int16_t(255 - v);
        return 1;
    }
    const int32_t size = mode == 1 ? k : 2;
    const uint8_t* first = row + int64_t(x) * size;
    while (x < width && std::memcmp(row + int64_t(x) * size, first, size_t(size)) == 0) ++x;
    *runEnd = x - 1;
    if (mode == 1) {
        for (int i = 0; i < 4; ++i) color[i] = i < k ? first[i] : 0;
        // A single grey component is repeated into the first three cells.
        if (k == 1) color[1] = color[2] = color[0];
    } else {
        uint16_t pixel;
        std::memcpy(&pixel, first, 2);
        color[0] = int16_t(pixel), color[1] = color[2] = color[3] = 0;
    }
    return 1;
}

// ---- CIE L*a*b* ----
double PS_CieInverseF(double x) {
    if (x > 0.20689) return x * x * x;
    const double v = 0.1284 * x - 0.01771;
    return v < 0 ? 0 : v;
}

// Takes linear light to the sRGB curve and holds the result within 0 to 1, so callers may scale by
// 255 and cast. An input of 0.5 gives about 0.735.
double PS_SrgbEncode(double x) {
    if (x >= 1) return 1;
    if (!(x >= 0)) return 0;  // a white point of extreme numbers gives NaN: black, not garbage
    if (x <= 0.0031308) return 12.92 * x;
    return 1.055 * std::pow(x, 0.4167) - 0.055;
}

// A quick approximation: the three f values themselves serve as red, green and blue, with no white
// point, range or matrix. With a and b at 128 the three come out equal, so neutral colours stay
// neutral. The clamp is needed because a and b can push a value outside 0 to 1.
int PS_LabToRgb8(const uint8_t* lab, uint8_t* rgb, int32_t count) {
    auto unit = [](double v) { return v < 0 ? 0.0 : v > 1 ? 1.0 : v; };
    for (int32_t i = 0; i < count; ++i) {
        const double fy = lab[3 * i] * 0.0033804192 + 0.138;
        const double fx = fy + (lab[3 * i + 1] - 128) * 0.002;
        const double fz = fy - (lab[3 * i + 2] - 128) * 0.005;
        rgb[3 * i] = uint8_t(unit(fx) * 255);
        rgb[3 * i + 1] = uint8_t(unit(fy) * 255);
        rgb[3 * i + 2] = uint8_t(unit(fz) * 255);
    }
    return 0;
}

namespace {
// Goes from f values to XYZ scaled by the white point, then through the 3 by 3 matrix, stored row
// by row. The result may lie outside 0 to 1; PS_SrgbEncode limits it.
void labToLinear(const PsLabParams& p, double fy, double a, double b, bool clampXyz, double out[3]) {
    double X = PS_CieInverseF(fy + a * 0.002) * p.white[0];
    double Y = PS_CieInverseF(fy) * p.white[1];
    double Z = PS_CieInverseF(fy - b * 0.005) * p.white[2];
    if (clampXyz) {
        // Up to 1, or to the white's own value above it: a D65 white (Z 1.089) cut to 1 would
        // draw L* 100 yellowish.
        X = std::clamp(X, 0.0, std::max(1.0, p.white[0]));
        Y = std::clamp(Y, 0.0, std::max(1.0, p.white[1]));
        Z = std::clamp(Z, 0.0, std::max(1.0, p.white[2]));
    }
    for (int i = 0; i < 3; ++i) out[i] = p.matrix[3 * i] * X + p.matrix[3 * i + 1] * Y + p.matrix[3 * i + 2] * Z;
}
// The context's Lab state, set up by the last Lab space.
PsLabParams contextLab() {
    // A copy, so the values stay fixed for the row being converted.
    PsLabParams p{};
    for (int i = 0; i < 3; ++i) p.white[i] = g_ps->labWhite[i];
    for (int i = 0; i < 4; ++i) p.range[i] = g_ps->labRange[i];
    std::memcpy(p.matrix, g_ps->labMatrix, sizeof p.matrix);
    return p;
}
}  // namespace

// Converts byte triples with explicit parameters; returns -1 when there are none.
int PS_LabToRgbWith(const PsLabParams* p, const uint8_t* lab, uint8_t* rgb, int32_t count) {
    if (!p) return -1;
    const double* r = p->range;
    for (int32_t i = 0; i < count; ++i) {
        // The upper bound is raised to at least the lower one, because std::clamp requires ordered
        // bounds and the Range values may come reversed.
        const double a = std::clamp(double(lab[3 * i + 1] - 128), r[0], std::max(r[0], r[1]));
        const double b = std::clamp(double(lab[3 * i + 2] - 128), r[2], std::max(r[2], r[3]));
        // Same scale as in PS_LabToCieF but for a byte: 255 stands for L* 100 and gives about 1.
        const double fy = lab[3 * i] * 0.0033804192 + 0.138;
        double lin[3];
        labToLinear(*p, fy, a, b, false, lin);
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = uint8_t(PS_SrgbEncode(lin[c]) * 255);
    }
    return 0;
}

// Returns -1 while no Lab space has been set up, which makes the painter convert the row another
// way.
int PS_LabToRgbRange(const uint8_t* lab, uint8_t* rgb, int32_t count) {
    if (!g_ps || !g_ps->labSet) return -1;
    const PsLabParams p = contextLab();
    return PS_LabToRgbWith(&p, lab, rgb, count);
}

// Works on real L*a*b* values: L* 100 gives 1.0 in the middle cell, and an a* of 50 adds 0.1 to
// the first.
void PS_LabToCieF(const float* lab, float* result) {
    const double fy = lab[0] * 0.00862 + 0.138;
    result[0] = float(fy + lab[1] * 0.002);
    result[1] = float(fy);
    result[2] = float(fy - lab[2] * 0.005);
}

int PS_LabToRgbFloatWith(const PsLabParams* p, const float* lab, float* result) {
    if (!p) return -1;
    const double* r = p->range;
    // An all-zero range is treated as not set and refused; otherwise it would clamp every colour
    // to grey.
    if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) return -1;
    const double a = std::clamp(double(lab[1]), r[0], std::max(r[0], r[1]));
    const double b = std::clamp(double(lab[2]), r[2], std::max(r[2], r[3]));
    const double fy = lab[0] * 0.00862 + 0.138;
    double lin[3];
    // Unlike the byte version, this one limits XYZ before the matrix is applied.
    labToLinear(*p, fy, a, b, true, lin);
    for (int c = 0; c < 3; ++c) result[c] = float(PS_SrgbEncode(lin[c]));
    return 0;
}

// The single-colour form for the context's Lab space, with the same -1 while none is set.
int PS_LabToRgbFloat(const float* lab, float* result) {
    if (!g_ps || !g_ps->labSet) return -1;
    const PsLabParams p = contextLab();
    return PS_LabToRgbFloatWith(&p, lab, result);
}
