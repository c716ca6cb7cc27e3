// PDF images as pasted rasters the core raster engine loads from the document's still-coded
// data: the engine's raster header filled from the image dictionary, masks and palettes, the
// finished paste, and the page frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "os/icm.h"
#include "psidyna.h"
#include "pdf.h"
#include "pdfimage.h"
#include "psimage.h"
#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/pil_load.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace {
constexpr MSGID kMsgInsufficientMemory = 34059;  // "Insufficient memory."
constexpr int32_t kTiffMotorola = 5120, kFlateFamily = 32768, kJfifFamily = 9216;
constexpr int32_t kPdfDocument = FMT_PDF;
constexpr double kResolution = 200.0;

bool nameIs(const PsObject& o, const char* a, const char* b = nullptr) {
    return o.type == PS_TNAME && (std::strcmp(o.v.text, a) == 0 || (b && std::strcmp(o.v.text, b) == 0));
}
bool get(const PsObject* dict, const char* key, const char* abbreviation, PsObject* out) {
    if (!dict || dict->type != PS_TDICT) return false;
    if (PS_DictGetStr(PS_DictOf(dict), key, out) == 0) return true;
    return abbreviation && PS_DictGetStr(PS_DictOf(dict), abbreviation, out) == 0;
}
bool integer(const PsObject* dict, const char* key, const char* abbreviation, int32_t* v) {
    PsObject o;
    if (!get(dict, key, abbreviation, &o) || o.type != PS_TINT) return false;
    *v = o.v.i;
    return true;
}
bool number(const PsObject& o, double* v) {
    if (o.type == PS_TINT) *v = o.v.i;
    else if (o.type == PS_TREAL) *v = o.v.r;
    else return false;
    return true;
}
// 1 for [0 1], -1 for [1 0], 0 for anything else; `absent` when there is none.
int decodeKind(const PsObject* dict, int absent) {
    PsObject d, a, b;
    if (!get(dict, "Decode", "D", &d)) return absent;
    double x, y;
    if (d.type != PS_TARRAY || d.length < 2 || PS_ArrayGet(&d, 0, &a) != 0 || PS_ArrayGet(&d, 1, &b) != 0 ||
        !number(a, &x) || !number(b, &y))
        return 0;
    if (x == 0 && y == 1) return 1;
    if (x == 1 && y == 0) return -1;
    return 0;
}

// The colour space's family and, for arrays, the array itself.
PsObject spaceOf(const PsObject* dict, PsObject* array) {
    PsObject cs, family;
    PS_MakeNull(&family);
    PS_MakeNull(array);
    if (!get(dict, "ColorSpace", "CS", &cs)) {
        PS_MakeName(&family, "DeviceGray");
        return family;
    }
    if (cs.type == PS_TARRAY && cs.length > 0) {
        *array = cs;
        PS_ArrayGet(&cs, 0, &family);
        return family;
    }
    return cs;
}

int32_t componentsOf(const PsObject& base) {
    PsObject family = base;
    if (base.type == PS_TARRAY && base.length > 0) PS_ArrayGet(&base, 0, &family);
    if (nameIs(family, "DeviceRGB", "CalRGB") || nameIs(family, "Lab")) return 3;
    if (nameIs(family, "DeviceCMYK")) return 4;
    return 1;
}

// The component count of an Indexed base whose entries a palette can hold (the device
// families and the calibrated ones); 0 for Separation, DeviceN and the rest, whose lookups
// need their tint transforms.
int32_t paletteComponents(const PsObject& family) {
    if (nameIs(family, "DeviceGray", "G") || nameIs(family, "CalGray")) return 1;
    if (nameIs(family, "DeviceRGB", "RGB") || nameIs(family, "CalRGB") || nameIs(family, "Lab")) return 3;
    if (nameIs(family, "DeviceCMYK", "CMYK")) return 4;
    return 0;
}

void grayRamp(SEL_CLOR* map, int32_t bits, bool whiteToBlack) {
    map->bits = map->allocBits = bits;
    map->greyKind = whiteToBlack ? 2 : 1;
    map->coloursUsed = 256;
    if (whiteToBlack) SEL_CLOR_SetContinuosColours(map, 0xFFFFFF, 0x000000, 1);
    else SEL_CLOR_SetDefault(map, SEL_CLOR_DEFAULT_GREY);
}
bool grayTable(const SEL_CLOR* map) { return map && map->bits == 8 && map->greyKind == 1; }

uint32_t* oneEntry(uint32_t value) {
    auto* t = static_cast<uint32_t*>(RMM_CallocName(1, sizeof(uint32_t), "driver", __LINE__));
    if (t) *t = value;
    return t;
}
}  // namespace

namespace {
// Three-component palette entries (blue, green, red, 0) through a transform to the output.
void translateEntries(void* transform, SEL_CLOR_Entry* entries, int32_t count) {
    if (transform)
        PIL_TranslateColor(transform, entries, uint32_t(os::icm::BM_xRGBQUADS), uint32_t(count), 1, entries,
                           uint32_t(os::icm::BM_xRGBQUADS));
}
}  // namespace

int psdrv_BuildIndexedPalette(const PsObject* space, Header* h) {
    if (!space || space->type != PS_TARRAY || space->length < 4 || !h) return -1;
    PsObject base, hival, lookup, family;
    PS_ArrayGet(space, 1, &base);
    PS_ArrayGet(space, 2, &hival);
    PS_ArrayGet(space, 3, &lookup);
    family = base;
    if (base.type == PS_TARRAY && base.length > 0) PS_ArrayGet(&base, 0, &family);
    double top = -1;
    if (!number(hival, &top) || top < 0 || top > 4095) return -1;
    const int32_t high = int32_t(top), n = paletteComponents(family);
    if (n == 0 || lookup.type != PS_TSTRING || lookup.length < 0) return -1;
    const auto* bytes = static_cast<const uint8_t*>(PS_Ptr(&lookup));
    const int64_t have = lookup.length;
    SEL_CLOR* map = SEL_CLOR_Alloc(256);
    if (!map) return -1;
    if (high != 255) SEL_CLOR_SetDefault(map, SEL_CLOR_DEFAULT_STOCK_CUBE);
    const int32_t entries = std::min(high + 1, 256);
    const PsDriver* d = g_ps ? psdrv_Driver(g_ps) : nullptr;
    const auto* cm = d ? static_cast<const ColourManagementBlock*>(d->colour) : nullptr;
    const bool managed = cm && cm->on && cm->outputProfile;
    // An ICCBased base (its alternate named here) brings its own profile when embedded
    // profiles are used.
    void* own = managed && cm->value && g_pdfImage.profile && (n == 3 || n == 4)
                    ? pdf_IccTransform(g_pdfImage.profile, g_pdfImage.profileSize, n, cm->intent, cm->outputProfile)
                    : nullptr;
    PsLabParams lab{};
    bool labRanged = false;
    if (nameIs(family, "Lab") && managed) labRanged = pdf_SetLabState(&base, &lab) == 0;
    void* cmykTransform = own ? own : managed ? cm->cmykTransform : nullptr;
    for (int32_t i = 0; i < entries; ++i) {
        // Bytes past the lookup's end read as 0, as the interpreter's lookup reads them.
        uint8_t e[4] = {0, 0, 0, 0}, rgb[3] = {0, 0, 0};
        for (int32_t k = 0; k < n; ++k) {
            const int64_t at = int64_t(i) * n + k;
            if (at < have) e[k] = bytes[at];
        }
        if (n == 1) {
            rgb[0] = rgb[1] = rgb[2] = e[0];
        } else if (n == 4) {
            psdrv_SetCmykPaletteEntry(cmykTransform ? 1 : 0, cmykTransform, rgb,
                                      uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24);
        } else if (nameIs(family, "Lab")) {
            // Without colour management, or without a white point, the plain conversion.
            if (!labRanged || PS_LabToRgbWith(&lab, e, rgb, 1) != 0) PS_LabToRgb8(e, rgb, 1);
        } else {
            std::memcpy(rgb, e, 3);
        }
        map->entries[i] = SEL_CLOR_Entry{rgb[2], rgb[1], rgb[0], 0};
    }
    map->coloursUsed = entries;
    if (managed && n == 3) {
        if (own) {
            translateEntries(own, map->entries, entries);
        } else if (nameIs(family, "CalRGB")) {
            void* cal = pdf_CalRgbTransform(&base, cm->intent, cm->outputProfile);
            translateEntries(cal, map->entries, entries);
            if (cal) PIL_DestroyColorTransform(cal);
        } else if (nameIs(family, "DeviceRGB", "RGB")) {
            translateEntries(cm->rgbTransform, map->entries, entries);
        }
    }
    if (own) PIL_DestroyColorTransform(own);
    const int32_t bits = h->colours ? h->colours->allocBits : 8;
    map->bits = map->allocBits = bits;
    if (h->colours) SEL_CLOR_Free(h->colours);
    h->colours = map;
    return 0;
}

namespace {
int64_t tell(OBJ_Object* storage) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(storage, 0, &high, FLR_SEEK_CUR);
    return (int64_t(high) << 32) | uint32_t(low);
}
void seekTo(OBJ_Object* storage, int64_t at) {
    int32_t high = int32_t(at >> 32);
    FLR_Seek(storage, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
}

// Whether every pixel of w by h 8-bit RGB samples at the storage's position has the first
// one's colour (0xRRGGBB); the position is kept. Only small images are read.
bool uniformColour(OBJ_Object* storage, int32_t w, int32_t h, uint32_t* colour) {
    const int64_t bytes = int64_t(w) * h * 3;
    if (!storage || bytes <= 0 || bytes > 20 * 20 * 3) return false;
    uint8_t px[20 * 20 * 3];
    const int64_t at = tell(storage);
    const bool read = FLR_Read(storage, px, int32_t(bytes)) == int32_t(bytes);
    seekTo(storage, at);
    if (!read) return false;
    for (int64_t i = 3; i < bytes; i += 3)
        if (std::memcmp(px, px + i, 3) != 0) return false;
    *colour = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    return true;
}

// The colour table, layout and flags of uncompressed, Flate and LZW data.
int fillSampledHeader(Header* h, OBJ_Object* storage, const PsObject* dict, int32_t compression, int32_t* uniform,
                      uint32_t* colour) {
    int32_t w = 0, hh = 0, bpc = 0;
    if (!integer(dict, "Width", "W", &w) || !integer(dict, "Height", "H", &hh)) return -1;
    if (!integer(dict, "BitsPerComponent", "BPC", &bpc)) {
        if (!g_pdfImage.imageMask) return -1;
        bpc = 1;
    }
    PsObject array, family = spaceOf(dict, &array);
    if (g_pdfImage.imageMask) PS_MakeName(&family, "DeviceGray");
    SEL_CLOR* map = h->colours;
    int32_t components = 1;
    bool invert = false;
    if (nameIs(family, "Indexed", "I")) {
        map->bits = map->allocBits = bpc;
        if (psdrv_BuildIndexedPalette(&array, h) != 0) return -1;
        map = h->colours;
    } else if (family.type == PS_TNAME && (std::strstr(family.v.text, "Gray") || nameIs(family, "G"))) {
        grayRamp(map, bpc, false);
        invert = bpc == 1;
    } else if (nameIs(family, "DeviceRGB", "RGB") || nameIs(family, "CalRGB")) {
        map->bits = map->allocBits = 3 * bpc;
        map->coloursUsed = 0;
        components = 3;
    } else {
        // Separation, CMYK and the rest are drawn by the interpreter.
        return -1;
    }
    if (compression == PDF_COMP_NONE && components == 3 && bpc == 8 && g_pdfImage.smallImage && uniform && colour &&
        uniformColour(storage, w, hh, colour))
        *uniform = 1;
    // Decode [1 0] turns the samples round; LZW data ignore any other Decode, the rest fail.
    const int kind = decodeKind(dict, 1);
    if (kind == -1) invert = !invert;
    if (compression != PDF_COMP_LZW && kind == 0) return -1;
    if (invert && grayTable(map)) {
        grayRamp(map, 8, true);
        invert = false;
    }
    h->negative = invert ? 1 : 0;
    h->bytesPerLine = components == 3 && bpc == 8 ? uint32_t(w) * 3 : 0;
    // The deflate reader takes the bits of a pixel from here.
    map->reserved = bpc * components;
    map->word7 = 0;
    h->format = int32_t(FMT_GetFormatFromSubFormats(compression == PDF_COMP_FLATE ? kFlateFamily : kTiffMotorola,
                                                     uint32_t(compression)));
    if (compression == PDF_COMP_FLATE) map->modeWord = 0;
    PsObject parms;
    if (get(dict, "DecodeParms", "DP", &parms)) {
        if (parms.type == PS_TARRAY && parms.length > 0) PS_ArrayGet(&parms, parms.length - 1, &parms);
        int32_t predictor = 0;
        if (parms.type == PS_TDICT && integer(&parms, "Predictor", nullptr, &predictor) && predictor > 1) {
            // The rows' own columns, colours and depth must be the image's for the engine's filter.
            int32_t columns = w, colours = components, pbits = bpc;
            integer(&parms, "Columns", nullptr, &columns);
            integer(&parms, "Colors", nullptr, &colours);
            integer(&parms, "BitsPerComponent", nullptr, &pbits);
            if (columns != w || colours != components || pbits != bpc) return -1;
            HEL_TiffArea area;
            std::memcpy(&area, h->formatArea, sizeof area);
            area.predictor = predictor;
            std::memcpy(h->formatArea, &area, sizeof area);
            // The engine undoes PNG predictors after Flate; TIFF's and LZW's are the interpreter's.
            if (compression != PDF_COMP_FLATE || predictor < 10) return -1;
        }
    }
    h->width = int32_t(w), h->length = hh;
    return 0;
}

// Whether fax data code black as 1 (the last DecodeParms of a filter array).
bool blackIs1(const PsObject* dict) {
    PsObject parms{}, black{};
    if (get(dict, "DecodeParms", "DP", &parms) && parms.type == PS_TARRAY && parms.length > 0)
        PS_ArrayGet(&parms, parms.length - 1, &parms);
    return parms.type == PS_TDICT && get(&parms, "BlackIs1", nullptr, &black) && black.type == PS_TBOOL && black.v.i;
}

int fillCcittHeader(Header* h, const PsObject* dict, int32_t compression) {
    int32_t w = 0, hh = 0;
    if (!integer(dict, "Width", "W", &w) || !integer(dict, "Height", "H", &hh)) return -1;
    const int kind = decodeKind(dict, 1);
    if (kind == 0) return -1;
    const bool invert = (kind == -1) != blackIs1(dict);
    h->colours->bits = h->colours->allocBits = 1;
    h->colours->coloursUsed = 2;
    h->negative = invert ? 1 : 0;
    h->format = int32_t(FMT_GetFormatFromSubFormats(kTiffMotorola, uint32_t(compression)));
    h->width = w, h->length = hh;
    return 0;
}
}  // namespace

int psdrv_FillRasterHeader(Header* h, OBJ_Object* storage, const PsObject* dict, int32_t compression,
                           int32_t* uniform, uint32_t* colour) {
    if (uniform) *uniform = 0;
    if (!h || !dict) return -1;
    int r;
    switch (compression) {
    case PDF_COMP_G4: case PDF_COMP_G3: case PDF_COMP_G3_ALIGNED: case PDF_COMP_G3_2D:
        r = fillCcittHeader(h, dict, compression);
        break;
    case PDF_COMP_NONE: case PDF_COMP_FLATE: case PDF_COMP_LZW:
        r = fillSampledHeader(h, storage, dict, compression, uniform, colour);
        break;
    default: return -1;
    }
    if (r != 0 || h->width <= 0 || h->length <= 0 || h->width > (1 << 24) || h->length > (1 << 24)) return -1;
    h->imageWidth = h->tileWidth = uint32_t(h->width);
    h->imageLength = h->tileLength = uint32_t(h->length);
    h->xres = h->yres = kResolution;
    h->rotation = 0;
    h->stripCount = 1;
    RMM_Free(h->stripOffsets);
    RMM_Free(h->stripByteCounts);
    h->stripOffsets = oneEntry(0);
    h->stripByteCounts = oneEntry(0);
    return h->stripOffsets && h->stripByteCounts ? 0 : -1;
}

namespace {
bool whiteFill() {
    const int16_t* c = PS_GS()->fillDeviceColor;
    return c[0] == 255 && c[1] == 255 && c[2] == 255;
}
// A stencil mask's rows are inverted unless its Decode is [0 1] or its ink white, not both.
bool stencilInverted(const PsObject* dict) { return (decodeKind(dict, 1) != 1) != whiteFill(); }

// A paste's colours and transparency by its masks: a stencil mask paints its ink in the
// current colour; a colour key makes the pixels of its lowest key colour transparent.
void applyMasks(EEL_PASTE& p, Header* h, const PsObject* dict, int32_t compression) {
    PsObject key;
    const bool keyed = get(dict, "Mask", nullptr, &key) && key.type == PS_TARRAY;
    if (!keyed && g_pdfImage.imageMask) {
        p.colour = p.colour2 = 0xFFFFFF;
        p.rop2 = (p.rop2 & ~6u) | 1u;
        // Decode [1 0] and a white ink turn the ink round. Sampled rows read set bits as
        // white, so they are turned once more; the fax decoder gives its black as black
        // unless the data code black as 1.
        const bool fax = compression == PDF_COMP_G4 || compression == PDF_COMP_G3 ||
                         compression == PDF_COMP_G3_ALIGNED || compression == PDF_COMP_G3_2D;
        h->negative = stencilInverted(dict) != (fax ? blackIs1(dict) : true) ? 1 : 0;
        const int16_t* c = PS_GS()->fillDeviceColor;
        const int16_t rgb[3] = {c[0], c[1], c[2]};
        const uint32_t word = psdrv_ColourWord(rgb);
        p.colour = word == 0 ? 0xFFFFFF : word;
        if (h->colours) SEL_CLOR_AddColour(h->colours, psdrv_SelColour(p.colour));
        // White ink on the page shows as itself: no transparency.
        if (whiteFill()) p.rop2 &= ~7u;
        return;
    }
    if (!keyed) return;
    PsObject array, family = spaceOf(dict, &array);
    const int32_t c = nameIs(family, "Indexed", "I") ? 1 : componentsOf(family);
    if (key.length < 2 * c || key.length % c != 0) return;
    double v[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t i = 0; i < 2 * c && i < 6; ++i) {
        PsObject e;
        PS_ArrayGet(&key, i, &e);
        if (!number(e, &v[i])) return;
    }
    uint8_t rgb[3];
    if (nameIs(family, "Indexed", "I")) {
        const int32_t index = std::clamp(int32_t(v[0]), 0, 255);
        const SEL_CLOR_Entry& e = h->colours->entries[index];
        rgb[0] = e.red, rgb[1] = e.green, rgb[2] = e.blue;
    } else {
        for (int32_t i = 0; i < 3; ++i) rgb[i] = uint8_t(std::clamp(v[c == 1 ? 0 : 2 * i], 0.0, 255.0));
    }
    // The transparent blit compares the display's colour order.
    p.colour2 = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
    p.rop2 = (p.rop2 & ~7u) | 1u;
}
}  // namespace

int psdrv_SetPasteTransform(PsDriver* d, EEL_PASTE* p, int32_t components) {
    const auto* cm = d ? static_cast<const ColourManagementBlock*>(d->colour) : nullptr;
    if (!p || !cm || !cm->on || !cm->outputProfile || components != 3) return 0;
    PsObject array, family = spaceOf(g_pdfImage.dict, &array);
    if (nameIs(family, "CalRGB")) {
        p->colourTransform = pdf_CalRgbTransform(&array, cm->intent, cm->outputProfile);
        return p->colourTransform ? 0 : -1;
    }
    if (cm->value && g_pdfImage.profile) {
        // Its own profile, when that suits the image; else it is drawn as device RGB.
        p->colourTransform = pdf_IccTransform(g_pdfImage.profile, g_pdfImage.profileSize, 3, cm->intent, cm->outputProfile);
        if (p->colourTransform) return 0;
    }
    // Device RGB to the output profile: the element frees its transform, so it gets one of its
    // own, the document's default made again (none when the output is standard RGB).
    if (!cm->rgbTransform) return 0;
    void* input = PIL_GetInputColorSpace(0, nullptr, nullptr, 0, nullptr, nullptr, cm->intent, nullptr);
    p->colourTransform = input ? PIL_CreateColorTransform(input, cm->outputProfile, nullptr) : nullptr;
    RMM_Free(input);
    return p->colourTransform ? 0 : -1;
}

namespace {
// The TIFF photometric override of the settings would turn the engine's reading round: it is
// 0 while a raster loads.
struct PhotometricOverride {
    CFG_FileSettings* f;
    int32_t kept;
    PhotometricOverride() : f(static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0))), kept(f ? f->tiffPhotometricInterpretation : 0) {
        if (f) f->tiffPhotometricInterpretation = 0;
    }
    ~PhotometricOverride() {
        if (f) f->tiffPhotometricInterpretation = kept;
    }
};

// The engine's header for the image's data at the storage's position (the position kept),
// or NULL when the data cannot be described to the engine.
OBJ_Object* imageHeader(OBJ_Object* storage, const PsObject* dict, int32_t compression, int32_t length,
                        int32_t* uniform, uint32_t* colour) {
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = header ? HEL_Data(header) : nullptr;
    if (!h) {
        if (header) OBJ_DestroyObjectTrace(header, "driver", __LINE__);
        MSG_LogMsg_Named(0, kMsgInsufficientMemory, 0, 0, "driver", __LINE__);
        return nullptr;
    }
    const int64_t start = tell(storage);
    bool ok;
    if (compression == PDF_COMP_DCT) {
        ok = HEL_ReadSpecialFormatHeader(header, kJfifFamily, storage) == 0 && h->colours;
        if (ok && decodeKind(dict, 1) == -1) {
            if (grayTable(h->colours)) grayRamp(h->colours, 8, true);
            else h->negative = !h->negative;
        }
    } else {
        if (h->colours) SEL_CLOR_Free(h->colours);
        h->colours = SEL_CLOR_Alloc(g_pdfImage.imageMask ? 2 : 256);
        ok = h->colours && psdrv_FillRasterHeader(h, storage, dict, compression, uniform, colour) == 0;
    }
    seekTo(storage, start);
    if (!ok) {
        OBJ_DestroyObjectTrace(header, "driver", __LINE__);
        return nullptr;
    }
    if (h->stripCount == 1 && h->stripByteCounts && length > 0) h->stripByteCounts[0] = uint32_t(length);
    return header;
}

int32_t headerSide(const PsObject* dict, const char* key, const char* abbreviation) {
    int32_t v = 0;
    return integer(dict, key, abbreviation, &v) ? v : 0;
}

// Rasters loaded on this page from the document's file: an image drawn again (the same data
// under the same header) takes a copy of the store its first load made instead of decoding
// the data once more. Only line stores of the process's memory are kept, a bounded few.
constexpr size_t kKeptRasters = 4;
constexpr int64_t kKeptBytesMax = int64_t(16) << 20;
constexpr uint32_t kKeyStripsMax = 4096;

struct KeptRaster {
    const PsDriver* driver = nullptr;
    OBJ_Object* storage = nullptr;
    int64_t start = 0;
    std::vector<uint8_t> key;   // the header the load started from
    OBJ_Object* raster = nullptr;
    // What the load left in the header that the element takes.
    double xres = 0, yres = 0;
    int32_t rotation = 0, mirror = 0;
    SEL_CLOR* colours = nullptr;
    int64_t bytes = 0;
};
std::vector<KeptRaster> g_keptRasters;

void release(KeptRaster& k) {
    if (k.raster) OBJ_DestroyObjectTrace(k.raster, "driver", __LINE__);
    if (k.colours) SEL_CLOR_Free(k.colours);
    k = KeptRaster{};
}

template <typename T> void putValue(std::vector<uint8_t>* key, const T& v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    key->insert(key->end(), b, b + sizeof v);
}
void putBytes(std::vector<uint8_t>* key, const void* p, size_t n) {
    putValue(key, uint64_t(n));
    if (n) key->insert(key->end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

// Every field and table of the header a load reads, as bytes; false for a header whose
// load may read more than these (a preview, further pages, text, a directory copy).
bool headerKey(const Header* h, std::vector<uint8_t>* key) {
    const SEL_CLOR* c = h->colours;
    if (!c || c->lookup || h->preview || h->next || h->pdfObjects || h->text || h->secondRaw ||
        h->stripCount > kKeyStripsMax)
        return false;
    // Each table read no further than its block holds; a count past it keeps nothing.
    const auto holds = [](const void* block, size_t bytes) { return block ? RMM_Size(block) >= bytes : bytes == 0; };
    const size_t strips = size_t(h->stripCount) * sizeof(uint32_t);
    if (!holds(h->rawHeader, h->rawSize) || !holds(h->extraData, h->extraSize) ||
        (h->stripOffsets && !holds(h->stripOffsets, strips)) || (h->stripByteCounts && !holds(h->stripByteCounts, strips)) ||
        (c->entries && !holds(c->entries, 256 * sizeof(SEL_CLOR_Entry))))
        return false;
    key->clear();
    for (int32_t v : {h->format, h->length, h->width, h->rotation, h->negative, h->mirror, h->pageNumber,
                      h->previewType, h->matrixFlag})
        putValue(key, v);
    for (uint32_t v : {h->dataOffset, h->stripCount, h->tileWidth, h->tileLength, h->imageLength, h->imageWidth,
                       h->bytesPerLine})
        putValue(key, v);
    putValue(key, h->xres);
    putValue(key, h->yres);
    putBytes(key, h->formatArea, sizeof h->formatArea);
    putBytes(key, h->world, sizeof h->world);
    putBytes(key, h->matrix, sizeof h->matrix);
    putBytes(key, h->rawHeader, h->rawSize);
    putBytes(key, h->extraData, h->extraSize);
    putBytes(key, h->stripOffsets, h->stripOffsets ? h->stripCount * sizeof(uint32_t) : 0);
    putBytes(key, h->stripByteCounts, h->stripByteCounts ? h->stripCount * sizeof(uint32_t) : 0);
    for (int32_t v : {c->bits, c->allocBits, c->reserved, c->greyKind, c->coloursUsed, c->capacity, c->word7,
                      c->modeWord, c->word9, c->changed, c->inverted, c->defaultPalette, c->lookupKind, c->displayFlag})
        putValue(key, v);
    putBytes(key, c->entries, c->entries ? 256 * sizeof(SEL_CLOR_Entry) : 0);
    return true;
}

// The bytes of a store that a copy can stand for, or -1: a memory store of lines (coded
// data keeps restart points its first reading adds).
int64_t keepableBytes(OBJ_Object* raster) {
    const auto* r = raster ? static_cast<const Rast*>(OBJ_PrivateDataTrace(raster, "driver", __LINE__)) : nullptr;
    if (!r || r->kind != RSL_KIND_MEMORY || r->next || !r->slots || !RSL_IsLineDataType(r)) return -1;
    int64_t bytes = 0;
    for (int32_t i = 0; i < r->stripsAcross * r->planes; ++i)
        for (const RSL_Block* b = r->slots[i].first; b; b = b->next) bytes += b->length;
    return bytes;
}

KeptRaster* findKept(const PsDriver* d, OBJ_Object* storage, int64_t start, const std::vector<uint8_t>& key) {
    for (KeptRaster& k : g_keptRasters)
        if (k.driver == d && k.storage == storage && k.start == start && k.key == key) return &k;
    return nullptr;
}

// A copy of a kept load's store, its header left as that load left it; NULL when none is
// kept or the copy cannot be made.
OBJ_Object* keptCopy(const KeptRaster* k, Header* h) {
    SEL_CLOR* colours = k ? SEL_CLOR_Copy(k->colours) : nullptr;
    OBJ_Object* raster = colours ? RSL_CopyRast(k->raster) : nullptr;
    if (!raster) {
        if (colours) SEL_CLOR_Free(colours);
        return nullptr;
    }
    SEL_CLOR_Free(h->colours);
    h->colours = colours;
    h->xres = k->xres;
    h->yres = k->yres;
    h->rotation = k->rotation;
    h->mirror = k->mirror;
    return raster;
}

void keep(const PsDriver* d, OBJ_Object* storage, int64_t start, std::vector<uint8_t>&& key, OBJ_Object* raster,
          const Header* h) {
    const int64_t bytes = keepableBytes(raster);
    if (bytes < 0 || bytes > kKeptBytesMax) return;
    int64_t held = bytes;
    for (const KeptRaster& k : g_keptRasters) held += k.bytes;
    // The oldest goes first, for room and for the count.
    while (!g_keptRasters.empty() && (g_keptRasters.size() >= kKeptRasters || held > kKeptBytesMax)) {
        held -= g_keptRasters.front().bytes;
        release(g_keptRasters.front());
        g_keptRasters.erase(g_keptRasters.begin());
    }
    KeptRaster k;
    k.driver = d;
    k.storage = storage;
    k.start = start;
    k.key = std::move(key);
    k.xres = h->xres;
    k.yres = h->yres;
    k.rotation = h->rotation;
    k.mirror = h->mirror;
    k.bytes = bytes;
    k.colours = SEL_CLOR_Copy(h->colours);
    k.raster = k.colours ? RSL_CopyRast(raster) : nullptr;
    if (!k.raster) {
        release(k);
        return;
    }
    g_keptRasters.push_back(std::move(k));
}
}  // namespace

int psdrv_LoadRasterFromDict(PsDriver* d, OBJ_Object* storage, EEL_OBJECT* e, const PsObject* dict,
                             int32_t compression, int32_t length, int32_t* uniform, uint32_t* colour) {
    if (uniform) *uniform = 0;
    if (compression == PDF_COMP_UNKNOWN) return 1;
    const PhotometricOverride guard;
    const int64_t start = tell(storage);
    OBJ_Object* header = imageHeader(storage, dict, compression, length, uniform, colour);
    if (!header) return -1;
    Header* h = HEL_Data(header);
    auto fail = [&] {
        OBJ_DestroyObjectTrace(header, "driver", __LINE__);
        return -1;
    };
    applyMasks(e->u.paste, h, dict, compression);
    if (g_ps && g_ps->patternPainting) h->negative = 0;
    h->previewType = 0;
    seekTo(storage, start);
    // A pre-scanned image takes a copy of its raster, which goes with the element; the table
    // keeps its own. An image the scan did not find loads as without it.
    OBJ_Object* raster = nullptr;
    if (d && d->prescan && !g_pdfImage.storage) {
        if (OBJ_Object* kept = psdrv_FindPrescannedRaster(d, dict, h->width, h->length, start)) raster = RSL_DupRast(kept);
    }
    // The document's own file: the same bytes under the same header load the same store.
    std::vector<uint8_t> key;
    const bool keyed = !raster && d && !g_pdfImage.storage && storage == d->storage && headerKey(h, &key);
    if (keyed) raster = keptCopy(findKept(d, storage, start, key), h);
    if (!raster) {
        int16_t code = 0;
        const int32_t documentFormat = kPdfDocument;
        raster = PIL_RasterLoad(storage, header, &documentFormat, &code);
        if (raster && keyed) keep(d, storage, start, std::move(key), raster, h);
    }
    if (!raster) return fail();
    if (RMM_IsAllocLimit() && COM_MemoryCheckKB(kMsgInsufficientMemory, 0, 500) == -1) {
        OBJ_DestroyObjectTrace(raster, "driver", __LINE__);
        return fail();
    }
    EEL_PASTE& p = e->u.paste;
    p.open3 = uint32_t(h->xres > 0 ? h->xres : kResolution);
    p.open4 = uint32_t(h->yres > 0 ? h->yres : kResolution);
    SEL_CLOR* map = SEL_CLOR_Copy(h->colours);
    // A colour raster comes out of the engine in planes, drawn under a 24-bit map.
    if (map && h->colours->bits > 8) map->bits = map->allocBits = 24;
    p.colourTable = map ? RMM_ChownName(map, "driver", __LINE__) : nullptr;
    // The raster's own turn and mirror join the placement's.
    const int32_t turn = ((h->rotation % 360) + 360) % 360;
    const int32_t own = turn / 90 | (h->mirror ? 4 : 0);
    if (own) p.orientation = uint8_t(MPL_RotAdd(p.orientation, own));
    p.raster = raster;
    if (compression != PDF_COMP_G4 && compression != PDF_COMP_G3 && compression != PDF_COMP_G3_ALIGNED &&
        compression != PDF_COMP_G3_2D && h->colours && h->colours->bits > 8)
        psdrv_SetPasteTransform(d, &p, 3);
    OBJ_DestroyObjectTrace(header, "driver", __LINE__);
    return 0;
}

void psdrv_ForgetLoadedRasters(const PsDriver* d) {
    for (size_t i = g_keptRasters.size(); i-- > 0;) {
        if (d && g_keptRasters[i].driver != d) continue;
        release(g_keptRasters[i]);
        g_keptRasters.erase(g_keptRasters.begin() + std::ptrdiff_t(i));
    }
}

OBJ_Object* psdrv_PrescanLoadRaster(OBJ_Object* storage, const PsObject* dict, int32_t compression) {
    if (!storage || !dict) return nullptr;
    if (compression == PDF_COMP_UNKNOWN) compression = PDF_COMP_NONE;
    const PhotometricOverride guard;
    const int64_t start = tell(storage);
    int32_t length = 0;
    integer(dict, "Length", nullptr, &length);
    OBJ_Object* header = imageHeader(storage, dict, compression, length, nullptr, nullptr);
    if (!header) return nullptr;
    Header* h = HEL_Data(header);
    if (g_pdfImage.imageMask) h->negative = stencilInverted(dict) ? 0 : 1;
    // The engine keeps the raster on demand from the file.
    h->previewType = 1;
    seekTo(storage, start);
    int16_t code = 0;
    const int32_t documentFormat = kPdfDocument;
    OBJ_Object* raster = PIL_RasterLoad(storage, header, &documentFormat, &code);
    OBJ_DestroyObjectTrace(header, "driver", __LINE__);
    seekTo(storage, start);
    return raster;
}

OBJ_Object* psdrv_FindPrescannedRaster(const PsDriver* d, const PsObject* dict, int32_t width, int32_t height,
                                       int64_t position) {
    PsObject type, name;
    if (!d || !d->prescanned || !get(dict, "Type", nullptr, &type) || !nameIs(type, "XObject")) return nullptr;
    const bool named = get(dict, "Name", nullptr, &name) && name.type == PS_TNAME;
    if (width <= 0) width = headerSide(dict, "Width", "W");
    if (height <= 0) height = headerSide(dict, "Height", "H");
    // Names repeat from page to page and sizes from image to image: where the data lies tells.
    for (int32_t i = 0; i < d->prescanCount; ++i) {
        const PdfPrescanEntry& t = d->prescanned[i];
        const bool candidate = named ? std::strcmp(t.name, name.v.text) == 0 : t.width == width && t.height == height;
        if (candidate && t.raster && (position < 0 || t.position < 0 || t.position == position)) return t.raster;
    }
    return nullptr;
}

void psdrv_FreePrescanTable(PdfPrescanEntry* table, int32_t count) {
    if (!table) return;
    for (int32_t i = 0; i < count; ++i)
        if (table[i].raster) OBJ_DestroyObjectTrace(table[i].raster, "driver", __LINE__);
    RMM_Free(table);
}

int psdrv_BeginPaste(PsDriver* d, const PsImageBegin* b) {
    if (!b) return 1;
    PsImageBegin upright = *b;
    upright.decode = nullptr;
    // The placement and colour map of a row-built paste; no builder is opened.
    if (psdrv_PlacePaste(d, &upright) != 0) return 1;
    d->page.paste.rop = d->page.paste.rop2 = 0;
    d->page.paste.colour2 = 0xFFFFFF;
    return 0;
}

int psdrv_LoadPdfRaster(PsDriver* d, const PdfRasterLoad* r) {
    OBJ_Object* storage = g_pdfImage.storage ? static_cast<OBJ_Object*>(g_pdfImage.storage) : d->storage;
    if (!r || r->position < 0 || r->compression == 0 || !storage || !g_pdfImage.dict) return 1;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
    if (!e) {
        MSG_LogMsg_Named(0, kMsgInsufficientMemory, 0, 0, "driver", __LINE__);
        return -1;
    }
    e->u.paste = d->page.paste;
    e->u.paste.raster = nullptr;
    e->u.paste.colourTable = nullptr;
    int32_t high = 0;
    const int32_t low = FLR_Seek(storage, 0, &high, FLR_SEEK_CUR);
    int32_t to = 0;
    int rc = FLR_Seek(storage, r->position, &to, FLR_SEEK_SET) == -1 && to == -1
                 ? -1
                 : psdrv_LoadRasterFromDict(d, storage, e, g_pdfImage.dict, r->compression, r->length,
                                            &g_pdfImage.uniform, &g_pdfImage.colour);
    FLR_Seek(storage, low, &high, FLR_SEEK_SET);
    if (rc != 0) {
        EEL_DestroyObject(e);
        return -1;
    }
    if (PS_GS()->nullDevice) {
        EEL_DestroyObject(e);
        return 0;
    }
    return psdrv_FinishPaste(d, e) == 0 ? 0 : -1;
}

int psdrv_PlaceCachedImage(PsDriver* d, const PdfCachedImage* c) {
    auto* cached = c ? static_cast<EEL_OBJECT*>(c->element) : nullptr;
    if (!cached || cached->type != EEL_TYPE_PASTE) return -1;
    if (c->uniform) {
        // An image of one colour is a filled box of it (the cache holds unturned images only).
        const float* c0 = c->placement.corners[0];
        const float* c1 = c->placement.corners[1];
        const float* c2 = c->placement.corners[2];
        auto xw = [](float v) { return int32_t(std::lround(4096.0 * v)); };
        auto yw = [](float v) { return int32_t(std::lround(-4096.0 * v)); };
        const EEL_POINT pts[4] = {{xw(c0[0]), yw(c0[1])}, {xw(c1[0]), yw(c1[1])}, {xw(c1[0]), yw(c2[1])}, {xw(c2[0]), yw(c2[1])}};
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
        auto* points = static_cast<EEL_POINT*>(RMM_CallocName(4, sizeof(EEL_POINT), "driver", __LINE__));
        if (!e || !points) {
            RMM_Free(points);
            if (e) EEL_DestroyObject(e);
            return -1;
        }
        std::memcpy(points, pts, sizeof pts);
        EEL_POLYGON& g = e->u.polygon;
        g.points = static_cast<EEL_POINT*>(RMM_ChownName(points, "driver", __LINE__));
        g.pointCount = 4;
        const int16_t rgb[3] = {int16_t(c->colour >> 16 & 0xFF), int16_t(c->colour >> 8 & 0xFF), int16_t(c->colour & 0xFF)};
        g.area.fillColour = g.area.lineColour = psdrv_ColourWord(rgb);
        g.area.areaFlags = (g.area.areaFlags & ~0xEu) | 1u;
        g.area.width.unit = 0;
        g.area.width.value = 0;
        psdrv_AddViewColour(d, g.area.fillColour);
        EGF_CalcPolygonMer(e, d->page.map);
        psdrv_AppendToTarget(d, e, g.mer);
        return 0;
    }
    // The placement of this drawing; its colour map is not needed.
    if (psdrv_PlacePaste(d, &c->placement) != 0) return -1;
    if (d->page.pasteColours) {
        SEL_CLOR_Free(d->page.pasteColours);
        d->page.pasteColours = nullptr;
    }
    EEL_OBJECT* copy = EEL_CopyObject(cached);
    if (!copy) return -1;
    copy->u.paste.rect = d->page.paste.rect;
    copy->u.paste.orientation = d->page.paste.orientation;
    copy->u.paste.rotation = d->page.paste.rotation;
    psdrv_AppendPaste(d, copy);
    return 0;
}

int psdrv_FinishPaste(PsDriver* d, EEL_OBJECT* e) {
    PsPageTarget& t = d->page;
    if (t.pasteColours) {
        SEL_CLOR_Free(t.pasteColours);
        t.pasteColours = nullptr;
    }
    if (!e) return 1;
    if (g_ps && g_ps->patternCell) {
        // Pattern tiles are not made from images: the cell fill stays plain.
        EEL_DestroyObject(e);
        return 0;
    }
    // The small-image cache copies the element while the page runs.
    if (psdrv_AppendPaste(d, e)) g_pdfImage.made = e;
    return 0;
}

int psdrv_PageFrame(PsDriver* d, const int32_t box[4]) {
    const auto* text = static_cast<const CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    if (!box || !text || !text->borders || !d->page.root) return -1;
    const EEL_POINT pts[5] = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}, {box[0], box[1]}};
    // The box is reported again at the end of the content: one frame a page.
    for (EEL_OBJECT* o = d->page.root->u.group.first; o; o = o->next)
        if (o->type == EEL_TYPE_POLYLINE && o->u.polyline.pointCount == 5 && o->u.polyline.line.colour == 0xC0C0C0 &&
            o->u.polyline.points && std::memcmp(o->u.polyline.points, pts, sizeof pts) == 0)
            return 0;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
    if (!e) return -1;
    EEL_POLYLINE& l = e->u.polyline;
    l.pointCount = 5;
    l.points = static_cast<EEL_POINT*>(RMM_CallocName(5, sizeof(EEL_POINT), "driver", __LINE__));
    if (!l.points) {
        EEL_DestroyObject(e);
        return -1;
    }
    std::memcpy(l.points, pts, sizeof pts);
    l.line.colour = 0xC0C0C0;
    l.line.width.unit = 0;
    l.line.width.value = 0;
    EGF_CalcPolylineMer(e, d->page.map);
    EEL_AppendObject(d->page.root, e);
    EEL_ExpandMer(&d->page.root->u.group.mer, &l.mer);
    return 0;
}
