// PDF images: the road and compression code of an image, the CCITT parameters, the Lab
// matrices and the memory check; image XObjects and inline images drawn through the image
// painter with their filters run in the interpreter.
#include "pdfimage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "FFs.h"
#include "exec.h"
#include "gfx.h"
#include "os/folders.h"
#include "os/sysinfo.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "ops.h"
#include "pdf.h"
#include "pdfrun.h"
#include "psimage.h"
#include "vx/pil_load.h"
#include "vx/stubs.h"

namespace {
// Image data read for one image: a hostile Length reads no further than the data there is.
constexpr int64_t kImageBytesMax = int64_t(256) << 20;
constexpr int64_t kSideMax = int64_t(1) << 24;
constexpr MSGID kMsgInsufficientMemory = 34059;  // "Insufficient memory."
constexpr int32_t kMessageLogOnly = 4;
constexpr int kErrorNoMemory = 32;  // the page loader's out-of-memory status
constexpr uint32_t kTakesImages = 0x0080 | 0x4000 | 0x8000 | PS_DEV_COMPONENTS;  // a mask's colour as components
constexpr int32_t kDemandFlag = 0x8000;  // the code's second byte marks the question
constexpr size_t kCacheEntriesMax = 400;

bool nameIs(const PsObject& o, const char* a, const char* b = nullptr) {
    if (o.type != PS_TNAME) return false;
    return std::strcmp(o.v.text, a) == 0 || (b && std::strcmp(o.v.text, b) == 0);
}
bool nameHas(const PsObject& o, const char* part) { return o.type == PS_TNAME && std::strstr(o.v.text, part); }

// The entry under its full or abbreviated key, references resolved.
bool entry(const PsObject* dict, const char* key, const char* abbreviation, PsObject* out) {
    if (!dict || dict->type != PS_TDICT) return false;
    if (pdf_Get(dict, key, out)) return true;
    return abbreviation && pdf_Get(dict, abbreviation, out);
}
bool integerEntry(const PsObject* dict, const char* key, const char* abbreviation, int64_t* v) {
    PsObject o;
    double d;
    if (!entry(dict, key, abbreviation, &o) || !pdf_Number(&o, &d) || !(d > -9.2e18 && d < 9.2e18)) return false;
    *v = int64_t(d);
    return true;
}

// The colour-space family name: an array's first element, a reference resolved.
PsObject familyOf(const PsObject* dict) {
    PsObject cs, first;
    PS_MakeNull(&first);
    if (!entry(dict, "ColorSpace", "CS", &cs)) return first;
    if (cs.type == PS_TARRAY && cs.length > 0) {
        PS_ArrayGet(&cs, 0, &first);
        pdf_Resolve(&first, &first);
        return first;
    }
    return cs;
}

bool isInterpreterFilter(const PsObject& n) {
    return nameIs(n, "ASCII85Decode", "A85") || nameIs(n, "ASCIIHexDecode", "AHx") || nameIs(n, "FlateDecode", "Fl") ||
           nameIs(n, "RunLengthDecode", "RL");
}
bool isCcitt(const PsObject& n) { return nameIs(n, "CCITTFaxDecode", "CCF"); }
bool isDct(const PsObject& n) { return nameIs(n, "DCTDecode", "DCT"); }
bool isLzw(const PsObject& n) { return nameIs(n, "LZWDecode", "LZW"); }

// The dictionary of an ICCBased space's profile stream.
const PsObject* iccDictionary(const PsObject& cs) {
    PsObject ref;
    if (cs.type != PS_TARRAY || cs.length < 2 || PS_ArrayGet(&cs, 1, &ref) != 0) return nullptr;
    if (ref.type == PS_TDICT) return nullptr;
    if (ref.type != PS_TREF || ref.v.ref[0] < 1 || ref.v.ref[0] > g_pdf.count) return nullptr;
    PsObject* o = pdf_ResolveObject(ref.v.ref[0], ref.v.ref[1]);
    if (!o || o->type != PS_TDATA) return nullptr;
    return g_pdf.table[ref.v.ref[0]].streamDict;
}

// Whether the colour space, depth or mask send the image to the interpreter road.
bool interpreterRoad(const PsObject* dict, int patternTile) {
    PsObject cs, family = familyOf(dict), v;
    int64_t bits = 0;
    const bool haveBits = integerEntry(dict, "BitsPerComponent", "BPC", &bits);
    if (entry(dict, "ColorSpace", "CS", &cs) && cs.type == PS_TARRAY) {
        if (nameIs(family, "Indexed", "I") && cs.length >= 2 && bits == 1) {
            PsObject base;
            PS_ArrayGet(&cs, 1, &base);
            pdf_Resolve(&base, &base);
            if (nameIs(base, "DeviceRGB", "RGB")) return true;
        }
        if (nameIs(family, "ICCBased") && cs.length >= 2) {
            PsObject alt;
            const PsObject* d = iccDictionary(cs);
            if (d && pdf_Get(d, "Alternate", &alt) && nameIs(alt, "DeviceCMYK")) return true;
        }
    }
    if (nameHas(family, "Lab") || nameHas(family, "CMYK") || nameIs(family, "Separation")) return true;
    if (entry(dict, "ImageMask", "IM", &v) && v.type == PS_TBOOL && v.v.i && patternTile) return true;
    if (haveBits && family.type == PS_TNAME) {
        if ((nameHas(family, "Gray") || nameIs(family, "G")) && bits == 2) return true;
        if (nameHas(family, "RGB") && (bits == 1 || bits == 2 || bits == 4)) return true;
    }
    return false;
}

int32_t lastFilterCode(const PsObject& last, const PsObject* dict, int32_t index) {
    if (isCcitt(last)) return pdf_CcittCompression(dict, index);
    if (isDct(last)) return PDF_COMP_DCT;
    if (isLzw(last)) return PDF_COMP_LZW;
    return PDF_COMP_UNKNOWN;
}
}  // namespace

int32_t pdf_CcittCompression(const PsObject* dict, int32_t filterIndex) {
    PsObject p;
    if (!entry(dict, "DecodeParms", "DP", &p)) return PDF_COMP_G4;
    if (p.type == PS_TARRAY) {
        if (filterIndex < 1 || filterIndex > int32_t(p.length)) return PDF_COMP_G4;
        PsObject e;
        PS_ArrayGet(&p, filterIndex - 1, &e);
        pdf_Resolve(&e, &e);
        p = e;
    }
    if (p.type != PS_TDICT) return PDF_COMP_G4;
    PsObject k, align;
    int32_t kv = 0;
    if (pdf_Get(&p, "K", &k)) {
        if (k.type != PS_TINT || k.v.i < 0) return PDF_COMP_G4;
        kv = k.v.i;
    }
    if (kv > 0) return PDF_COMP_G3_2D;
    const bool aligned = pdf_Get(&p, "EncodedByteAlign", &align) && align.type == PS_TBOOL && align.v.i;
    return aligned ? PDF_COMP_G3_ALIGNED : PDF_COMP_G3;
}

int pdf_PlanImage(const PsObject* dict, int inlineFlag, int smallImage, int patternTile, PdfImagePlan* out) {
    if (!dict || dict->type != PS_TDICT || !out) return 1;
    *out = PdfImagePlan{PDF_ROAD_RASTER, PDF_COMP_NONE, 0, false};
    PsObject subtype;
    const bool isImage = !pdf_Get(dict, "Subtype", &subtype) || nameIs(subtype, "Image");
    if (!isImage) {
        out->road = PDF_ROAD_FORM;
        return 0;
    }
    if (interpreterRoad(dict, patternTile)) out->road = PDF_ROAD_INTERPRETER;
    PsObject filter;
    if (!entry(dict, "Filter", "F", &filter) || (filter.type == PS_TARRAY && filter.length == 0)) {
        out->inPlace = !inlineFlag;
        return 0;
    }
    PsObject names[16];
    int32_t n = 0;
    if (filter.type == PS_TARRAY) {
        n = std::min<int32_t>(int32_t(filter.length), 16);
        for (int32_t i = 0; i < n; ++i) {
            PS_ArrayGet(&filter, i, &names[i]);
            pdf_Resolve(&names[i], &names[i]);
        }
    } else {
        names[0] = filter;
        n = 1;
    }
    if (n == 1 && (isDct(names[0]) || isCcitt(names[0]) || isLzw(names[0]))) {
        out->compression = lastFilterCode(names[0], dict, 1);
        out->inPlace = !inlineFlag;
        return 0;
    }
    int64_t length = 0, bits = 0;
    integerEntry(dict, "Length", nullptr, &length);
    PsObject mask;
    // A stencil mask names no depth: it has one bit.
    if (!integerEntry(dict, "BitsPerComponent", "BPC", &bits) && entry(dict, "ImageMask", "IM", &mask) &&
        mask.type == PS_TBOOL && mask.v.i)
        bits = 1;
    if (!inlineFlag && length > 0 && !smallImage) {
        if (n == 1 && nameIs(names[0], "FlateDecode", "Fl") && (bits == 1 || bits == 8 || bits == 24)) {
            out->compression = PDF_COMP_FLATE;
            out->inPlace = true;
            return 0;
        }
        if (n == 2 && nameIs(names[0], "ASCII85Decode", "A85") && nameIs(names[1], "FlateDecode", "Fl")) {
            out->compression = PDF_COMP_FLATE;
            out->interpreterFilters = 1;
            return 0;
        }
    }
    if (isInterpreterFilter(names[n - 1])) {
        out->compression = PDF_COMP_NONE;
        out->interpreterFilters = n;
        return 0;
    }
    out->interpreterFilters = n - 1;
    out->compression = lastFilterCode(names[n - 1], dict, n);
    return 0;
}

int pdf_MemoryAvailable(int64_t kilobytes) {
    const os::sysinfo::MemoryStatus m = os::sysinfo::GlobalMemoryStatus();
    const uint64_t phys = m.availPhys / 1024, page = m.availPageFile / 1024;
    // Figures past a signed 32-bit number count as unlimited, as the sum that overflows.
    if (phys > uint64_t(INT32_MAX) || page > uint64_t(INT32_MAX) || phys + page > uint64_t(INT32_MAX)) return 0;
    return int64_t(phys + page) < kilobytes ? -1 : 0;
}

void* pdf_IccTransform(const uint8_t* bytes, int32_t size, int32_t components, int32_t intent, void* outputProfile) {
    if (!bytes || size <= 0 || !outputProfile || (components != 3 && components != 4)) return nullptr;
    void* profile = PIL_OpenColorProfileFromMemory(bytes, size);
    if (!profile) return nullptr;
    // The profile's own colour space must be the image's: RGB (kind 0) or CMYK (kind 1).
    uint32_t deviceClass = 0;
    const bool valid = PIL_IsValidProfileFromHandle(profile, components == 4 ? 1 : 0, &deviceClass);
    PIL_CloseColorProfile(profile);
    constexpr uint32_t kMonitor = 0x6D6E7472u, kInput = 0x73636E72u, kOutput = 0x70727472u;  // mntr scnr prtr
    if (!valid || (components == 3 && deviceClass != kMonitor && deviceClass != kInput) ||
        (components == 4 && deviceClass != kOutput))
        return nullptr;
    char file[260] = {};
    int32_t madeFile = 0;
    void* input = PIL_GetInputColorSpace(1, file, bytes, size, nullptr, nullptr, intent, &madeFile);
    void* transform = input ? PIL_CreateColorTransform(input, outputProfile, nullptr) : nullptr;
    RMM_Free(input);
    // Only a file the colour services made in our own temporary folder goes.
    const std::string temp = os::folders::Temp();
    if (madeFile && file[0] && !temp.empty() && std::strncmp(file, temp.c_str(), temp.size()) == 0 &&
        std::strstr(file, "..") == nullptr)
        ::unlink(file);
    return transform;
}

void PdfIccCache::clear() {
    for (PdfIccSpace& e : entries) PS_ReleaseIccLink(e.link);
    entries.clear();
}

namespace {
// Spaces set up at once: a page that switches between a few makes none twice.
constexpr size_t kIccSpacesMax = 8;
constexpr size_t kProfileBytesMax = size_t(4) << 20;

// The component count the set-up manages: RGB or CMYK by the Alternate, else by N; 0 for any
// other (grey spaces stay unmanaged).
int32_t iccComponents(const PsObject& dict) {
    PsObject alt, n;
    if (pdf_Get(&dict, "Alternate", &alt))
        return nameIs(alt, "DeviceRGB") ? 3 : nameIs(alt, "DeviceCMYK") ? 4 : 0;
    if (pdf_Get(&dict, "N", &n) && n.type == PS_TINT && (n.v.i == 3 || n.v.i == 4)) return n.v.i;
    return 0;
}

// 1 with `link` attached to `cs`; -1 (nothing attached) for a refused space.
int attach(PsColorSpace* cs, PsIccLink* link) {
    if (!link) return -1;
    PS_RetainIccLink(link);
    PS_ReleaseIccLink(cs->icc);
    cs->icc = link;
    return 1;
}

const PdfIccSpace* findSpace(const PdfIccSpace& key) {
    if (!g_pdfRun) return nullptr;
    for (const PdfIccSpace& e : g_pdfRun->iccSpaces.entries)
        if (e.reader == key.reader && e.number == key.number && e.generation == key.generation &&
            std::memcmp(e.cal, key.cal, sizeof key.cal) == 0 && e.outputProfile == key.outputProfile &&
            e.intent == key.intent)
            return &e;
    return nullptr;
}

// Keeps `link` (null: the space was refused) under `key`, taking over its reference.
void remember(PdfIccSpace key, PsIccLink* link) {
    std::vector<PdfIccSpace>& cache = g_pdfRun->iccSpaces.entries;
    if (cache.size() >= kIccSpacesMax) {
        PS_ReleaseIccLink(cache.front().link);
        cache.erase(cache.begin());
    }
    key.link = link;
    cache.push_back(key);
}
}  // namespace

int pdf_SetICCColorSpace(PsColorSpace* cs, const PsObject* profile) {
    if (!cs || !profile || profile->type != PS_TREF || !g_ps || !g_pdfRun) return -1;
    void* output = g_ps->outputProfile;
    if (!g_ps->colorManaged || !output) return -1;
    const int32_t number = profile->v.ref[0], generation = profile->v.ref[1], intent = g_ps->renderingIntent;
    PdfIccSpace key{};
    key.reader = g_pdfReader.record, key.number = number, key.generation = generation;
    key.outputProfile = output, key.intent = intent;
    if (const PdfIccSpace* e = findSpace(key)) return attach(cs, e->link);
    PsIccLink* link = nullptr;
    PsObject dict;
    const int32_t components = pdf_StreamDict(profile, &dict) == 0 ? iccComponents(dict) : 0;
    std::vector<uint8_t> bytes;
    if (components && pdf_StreamBytes(number, generation, &bytes, nullptr) && !bytes.empty() &&
        bytes.size() <= kProfileBytesMax) {
        if (void* transform = pdf_IccTransform(bytes.data(), int32_t(bytes.size()), components, intent, output)) {
            link = PS_NewIccLink(transform, components);
            if (!link) PIL_DestroyColorTransform(transform);
        }
    }
    // A refused profile is remembered too: its stream is not read again at every `cs`.
    remember(key, link);
    return attach(cs, link);
}

namespace {
// A CalRGB array's three gammas and nine matrix values (defaults 1 1 1 and the identity);
// false when its WhitePoint is missing or not numbers, or a value is no number or one the
// colour services' fixed-point gammas and end points cannot hold (a matrix value from 2 up
// would wrap round to a negative one).
bool calParams(const PsObject* array, float out[12]) {
    static const float kDefaults[12] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(out, kDefaults, sizeof kDefaults);
    PsObject d, a, v;
    if (!array || array->type != PS_TARRAY || array->length < 2 || PS_ArrayGet(array, 1, &d) != 0 ||
        !pdf_Resolve(&d, &d) || d.type != PS_TDICT)
        return false;
    auto read = [&](const char* key, float* to, int32_t n, double limit, bool required) {
        if (!pdf_Get(&d, key, &a)) return !required;
        if (a.type != PS_TARRAY) return false;
        for (int32_t i = 0; i < std::min<int32_t>(n, int32_t(a.length)); ++i) {
            double x;
            if (PS_ArrayGet(&a, i, &v) != 0 || !pdf_Resolve(&v, &v) || !pdf_Number(&v, &x) || !(std::fabs(x) < limit))
                return false;
            to[i] = float(x);
        }
        return true;
    };
    float white[3];
    return read("WhitePoint", white, 3, HUGE_VAL, true) && read("Gamma", out, 3, 1e4, false) &&
           read("Matrix", out + 3, 9, 2, false);
}

void* calTransform(const float params[12], int32_t intent, void* outputProfile) {
    void* input = PIL_GetInputColorSpace(3, nullptr, nullptr, 0, params, params + 3, intent, nullptr);
    void* transform = input ? PIL_CreateColorTransform(input, outputProfile, nullptr) : nullptr;
    RMM_Free(input);
    return transform;
}
}  // namespace

void* pdf_CalRgbTransform(const PsObject* calArray, int32_t intent, void* outputProfile) {
    float params[12];
    if (!outputProfile || !calParams(calArray, params)) return nullptr;
    return calTransform(params, intent, outputProfile);
}

int pdf_SetCalColorSpace(PsColorSpace* cs, const PsObject* calArray) {
    if (!cs || !g_ps || !g_ps->colorManaged || !g_ps->calOutputProfile) return -1;
    PdfIccSpace key{};
    key.number = -1, key.outputProfile = g_ps->calOutputProfile, key.intent = g_ps->renderingIntent;
    if (!calParams(calArray, key.cal)) return -1;
    if (const PdfIccSpace* e = findSpace(key)) return attach(cs, e->link);
    void* transform = calTransform(key.cal, key.intent, key.outputProfile);
    PsIccLink* link = transform ? PS_NewIccLink(transform, 3) : nullptr;
    if (transform && !link) PIL_DestroyColorTransform(transform);
    if (g_pdfRun) {
        remember(key, link);
        return attach(cs, link);
    }
    // Outside a PDF run nothing keeps spaces: the record holds the only reference.
    const int result = attach(cs, link);
    PS_ReleaseIccLink(link);
    return result;
}

void PS_Mul3x3(const double a[9], const double b[9], double result[9]) {
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::memcpy(result, r, sizeof r);
}

void pdf_LabMatrix(const double white[3], double matrix[9]) {
    static const double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    static const double kBradfordInverse[9] = {0.987, -0.1471, 0.16, 0.4323, 0.5184, 0.0493, -0.0085, 0.04, 0.9685};
    static const double kSrgb[9] = {3.240479, -1.53715, -0.498535, -0.969256, 1.875992, 0.041556, 0.055648, -0.204043, 1.057311};
    // The adaptation's diagonal takes the ratios of the cone responses (the Bradford matrix
    // times each white), not of the whites' X, Y and Z: those turn a D50 grey pink.
    static const double kD65[3] = {0.9505, 1.0, 1.089};
    double cone[3], target[3];
    for (int i = 0; i < 3; ++i) {
        cone[i] = kBradford[3 * i] * white[0] + kBradford[3 * i + 1] * white[1] + kBradford[3 * i + 2] * white[2];
        target[i] = kBradford[3 * i] * kD65[0] + kBradford[3 * i + 1] * kD65[1] + kBradford[3 * i + 2] * kD65[2];
    }
    const double diag[9] = {cone[0] != 0 ? target[0] / cone[0] : 0, 0, 0, 0, cone[1] != 0 ? target[1] / cone[1] : 0, 0,
                            0, 0, cone[2] != 0 ? target[2] / cone[2] : 0};
    double a[9];
    PS_Mul3x3(kBradfordInverse, diag, a);
    PS_Mul3x3(a, kBradford, a);
    PS_Mul3x3(kSrgb, a, matrix);
    // The white itself to exactly 1 in each channel: the rounded matrices leave it at 0.99996
    // in green, which the device's truncation draws as 254.
    for (int i = 0; i < 3; ++i) {
        const double v = matrix[3 * i] * white[0] + matrix[3 * i + 1] * white[1] + matrix[3 * i + 2] * white[2];
        if (v > 0.9 && v < 1.1)
            for (int j = 0; j < 3; ++j) matrix[3 * i + j] /= v;
    }
}

int pdf_SetLabState(const PsObject* labArray, PsLabParams* state) {
    *state = PsLabParams{};
    PsObject d, wp, range, v;
    auto bad = [&] {
        *state = PsLabParams{};
        return -1;
    };
    if (!labArray || labArray->type != PS_TARRAY || labArray->length < 2) return bad();
    PS_ArrayGet(labArray, 1, &d);
    pdf_Resolve(&d, &d);
    if (d.type != PS_TDICT || !pdf_Get(&d, "WhitePoint", &wp) || wp.type != PS_TARRAY) return bad();
    for (int32_t i = 0; i < std::min<int32_t>(int32_t(wp.length), 3); ++i) {
        PS_ArrayGet(&wp, i, &v);
        if (!pdf_Resolve(&v, &v) || !pdf_Number(&v, &state->white[i])) return bad();
    }
    const double defaults[4] = {-100, 100, -100, 100};
    std::memcpy(state->range, defaults, sizeof defaults);
    if (pdf_Get(&d, "Range", &range) && range.type == PS_TARRAY)
        for (int32_t i = 0; i < std::min<int32_t>(int32_t(range.length), 4); ++i) {
            PS_ArrayGet(&range, i, &v);
            if (!pdf_Resolve(&v, &v) || !pdf_Number(&v, &state->range[i])) return bad();
        }
    pdf_LabMatrix(state->white, state->matrix);
    return 0;
}

int pdf_SetLabColorSpace(PsColorSpace* cs, const PsObject* labArray) {
    PsLabParams p{};
    const int result = pdf_SetLabState(labArray, &p);
    if (g_ps) {
        g_ps->labSet = result == 0;
        for (int i = 0; i < 3; ++i) g_ps->labWhite[i] = float(p.white[i]);
        for (int i = 0; i < 4; ++i) g_ps->labRange[i] = float(p.range[i]);
        std::memcpy(g_ps->labMatrix, p.matrix, sizeof p.matrix);
    }
    if (cs) {
        cs->labSet = result == 0;
        cs->lab = p;
    }
    return result;
}

const PsLabParams* pdf_PlainLabParams() {
    static const PsLabParams plain = [] {
        PsLabParams p{{0.9505, 1.0, 1.089}, {-1e9, 1e9, -1e9, 1e9}, {}};
        pdf_LabMatrix(p.white, p.matrix);
        return p;
    }();
    return &plain;
}

namespace {
void putName(PsDict* d, const char* key, const char* value) {
    PsObject k, v;
    PS_MakeName(&k, key);
    PS_MakeName(&v, value);
    PS_DictPut(d, &k, &v);
}
void put(PsDict* d, const char* key, const PsObject& value) {
    PsObject k;
    PS_MakeName(&k, key);
    PS_DictPut(d, &k, &value);
}

const char* fullFilterName(const PsObject& n) {
    static const char* const kPairs[][2] = {{"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"}, {"LZW", "LZWDecode"},
                                            {"Fl", "FlateDecode"},     {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"},
                                            {"DCT", "DCTDecode"}};
    for (const auto& p : kPairs)
        if (nameIs(n, p[0])) return p[1];
    return nullptr;
}
const char* fullSpaceName(const PsObject& n) {
    static const char* const kPairs[][2] = {
        {"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"}};
    for (const auto& p : kPairs)
        if (nameIs(n, p[0])) return p[1];
    return nullptr;
}

// A colour space the image painter can install: resources' names looked up, references
// resolved, abbreviations written out and an Indexed lookup stream read into a string.
bool settleSpace(PsObject* cs, int depth) {
    if (depth > 4) return false;
    pdf_Resolve(cs, cs);
    if (cs->type == PS_TNAME) {
        if (const char* full = fullSpaceName(*cs)) {
            PS_MakeName(cs, full);
            return true;
        }
        static const char* const kKnown[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray", "CalRGB", "Lab", "Pattern"};
        for (const char* k : kKnown)
            if (nameIs(*cs, k)) return true;
        PsObject named;
        if (pdf_LookupResource(PDF_RES_COLORSPACE, cs, &named) || PS_Load(cs, &named) == 0) {
            *cs = named;
            return settleSpace(cs, depth + 1);
        }
        return false;
    }
    if (cs->type != PS_TARRAY || cs->length < 1 || cs->length > 8) return cs->type == PS_TARRAY;
    PsObject head;
    PS_ArrayGet(cs, 0, &head);
    if (nameIs(head, "ICCBased")) {
        // The profile's colours are drawn by its alternate, or by its component count.
        const PsObject* d = iccDictionary(*cs);
        PsObject alt, count;
        if (d && pdf_Get(d, "Alternate", &alt) && (alt.type == PS_TNAME || alt.type == PS_TARRAY)) {
            *cs = alt;
            return settleSpace(cs, depth + 1);
        }
        const int32_t n = d && pdf_Get(d, "N", &count) && count.type == PS_TINT ? count.v.i : 0;
        if (n != 1 && n != 3 && n != 4) return false;
        PS_MakeName(cs, n == 1 ? "DeviceGray" : n == 3 ? "DeviceRGB" : "DeviceCMYK");
        return true;
    }
    PsObject copy;
    if (PS_MakeArray(&copy, 0, cs->length) != 0) return false;
    // The element that is itself a space: an Indexed base or a pattern's underlying space, the
    // alternate of Separation and DeviceN (whose element 1 names their colorants).
    const int32_t inner = nameIs(head, "Separation") || nameIs(head, "DeviceN") ? 2 : 1;
    for (int32_t i = 0; i < int32_t(cs->length); ++i) {
        PsObject e;
        PS_ArrayGet(cs, i, &e);
        if (i == 0 && e.type == PS_TNAME) {
            if (const char* full = fullSpaceName(e)) PS_MakeName(&e, full);
        } else if (i == inner && (e.type == PS_TNAME || e.type == PS_TARRAY || e.type == PS_TREF)) {
            PsObject r = e;
            pdf_Resolve(&r, &r);
            if (r.type == PS_TNAME || r.type == PS_TARRAY) {
                if (!settleSpace(&r, depth + 1)) return false;
                e = r;
            } else {
                e = r;
            }
        } else if (e.type == PS_TREF && i == 3 && inner == 2) {
            // A tint transform in a stream: its dictionary with the decoded samples as its
            // DataSource, which the sampled evaluation reads.
            PsObject dict;
            std::vector<uint8_t> b;
            if (pdf_StreamBytes(e.v.ref[0], e.v.ref[1], &b, &dict) && dict.type == PS_TDICT) {
                if (b.size() > (size_t(4) << 20)) return false;
                PsObject function, data;
                void* room = PS_VMAlloc(b.size() + 1);
                if (!room || PS_MakeDict(&function, PS_DictLength(PS_DictOf(&dict)) + 1) != 0) return false;
                if (!b.empty()) std::memcpy(room, b.data(), b.size());
                PS_MakeString(&data, room, int32_t(b.size()));
                PS_DictCopyAll(PS_DictOf(&function), PS_DictOf(&dict));
                put(PS_DictOf(&function), "DataSource", data);
                e = function;
            } else if (!pdf_Resolve(&e, &e)) {
                return false;
            }
        } else if (e.type == PS_TREF) {
            if (!pdf_Resolve(&e, &e)) return false;
        }
        PS_ArrayPut(&copy, i, &e);
    }
    PsObject family;
    PS_ArrayGet(&copy, 0, &family);
    if (nameIs(family, "Indexed") && copy.length >= 4) {
        PsObject lookup;
        PS_ArrayGet(&copy, 3, &lookup);
        if (lookup.type == PS_TDATA) {
            PsObject dict;
            std::vector<unsigned char> bytes;
            PsObject ref;
            PS_ArrayGet(cs, 3, &ref);
            bool read = false;
            if (ref.type == PS_TREF) {
                std::vector<uint8_t> b;
                read = pdf_StreamBytes(ref.v.ref[0], ref.v.ref[1], &b, &dict);
                bytes.assign(b.begin(), b.end());
            }
            if (!read || bytes.size() > 4096 * 4) return false;
            void* room = PS_VMAlloc(bytes.size() + 1);
            if (!room) return false;
            std::memcpy(room, bytes.data(), bytes.size());
            PsObject s;
            PS_MakeString(&s, room, int32_t(bytes.size()));
            PS_ArrayPut(&copy, 3, &s);
        }
    }
    *cs = copy;
    return true;
}

// The image dictionary as the painter reads it: every value resolved, names written out.
bool settleDictionary(const PsObject* dict, PsObject* out) {
    PsDict* src = PS_DictOf(dict);
    if (PS_MakeDict(out, PS_DictLength(src) + 4) != 0) return false;
    PsDict* d = PS_DictOf(out);
    PS_DictCopyAll(d, src);
    PsObject v;
    for (const char* key : {"Width", "W", "Height", "H", "BitsPerComponent", "BPC", "Decode", "D", "ImageMask", "IM",
                            "DecodeParms", "DP", "Interpolate"}) {
        if (PS_DictGetStr(d, key, &v) == 0 && v.type == PS_TREF) {
            if (!pdf_Resolve(&v, &v)) return false;
            put(d, key, v);
        }
    }
    for (const char* key : {"Filter", "F"}) {
        if (PS_DictGetStr(d, key, &v) != 0) continue;
        pdf_Resolve(&v, &v);
        if (v.type == PS_TNAME) {
            if (const char* full = fullFilterName(v)) putName(d, key, full);
        } else if (v.type == PS_TARRAY) {
            PsObject copy, e;
            if (PS_MakeArray(&copy, 0, v.length) != 0) return false;
            for (int32_t i = 0; i < int32_t(v.length); ++i) {
                PS_ArrayGet(&v, i, &e);
                pdf_Resolve(&e, &e);
                if (const char* full = fullFilterName(e)) PS_MakeName(&e, full);
                PS_ArrayPut(&copy, i, &e);
            }
            put(d, key, copy);
        }
    }
    for (const char* key : {"ColorSpace", "CS"}) {
        if (PS_DictGetStr(d, key, &v) != 0) continue;
        if (!settleSpace(&v, 0)) return false;
        put(d, key, v);
    }
    return true;
}

// Whether the image's size is one the painter may take: sides up to 2^24 and samples that
// fit the data budget, counted in 64 bits.
bool sizeAcceptable(const PsObject* dict) {
    int64_t w = 0, h = 0, bits = 1;
    if (!integerEntry(dict, "Width", "W", &w) || !integerEntry(dict, "Height", "H", &h)) return false;
    if (w <= 0 || h <= 0 || w > kSideMax || h > kSideMax) return false;
    PsObject mask;
    const bool isMask = entry(dict, "ImageMask", "IM", &mask) && mask.type == PS_TBOOL && mask.v.i;
    if (!isMask && (!integerEntry(dict, "BitsPerComponent", "BPC", &bits) || bits < 1 || bits > 16)) return false;
    const int64_t rowBits = w * 4 * bits;
    return rowBits / 8 + 1 <= PS_IMAGE_BUFFER_MAX && (rowBits / 8) * h <= int64_t(64) * kImageBytesMax;
}

// Runs the painter over the dictionary and the data under it; whatever it leaves on the
// operand stack goes, and an error in it ends only this image.
int paintWith(const PsObject& dict, const PsObject& data, int inlineFlag) {
    const int32_t depth = PS_StackCount(&g_ps->ostack);
    int r = 1;
    // PDF images reach the driver as rows of a pasted raster, whatever the device defaults
    // say of PostScript images.
    PsDevice* device = g_psDevice ? g_psDevice : &g_ps->device;
    const uint32_t flags = device->flags;
    device->flags |= kTakesImages;
    // The image's filters are data: made as inside a dictionary they go to the operand
    // stack, where the painter takes them, not to the content's execution stack.
    const int32_t nesting = g_ps->dictNesting;
    g_ps->dictNesting = std::max<int32_t>(nesting, 0) + 1;
    if (PS_Push(&dict) == 0 && PS_Push(&data) == 0) r = PS_PaintImage(3, inlineFlag);
    g_ps->dictNesting = nesting;
    device->flags = flags;
    const int32_t now = PS_StackCount(&g_ps->ostack);
    if (now > depth) PS_Pop(now - depth);
    g_ps->error = 0;
    return r == 0 ? 0 : 1;
}

// The painter over the data as a file.
int paintOver(const PsObject& dict, const unsigned char* data, int32_t length) {
    PsStream* s = PS_OpenStringStream(data, length);
    if (!s) return 1;
    // PDF-mode filters take the data's length from their source, as from a PDF stream.
    s->capacity = length;
    PsObject file;
    PS_MakeFile(&file, s);
    const int r = paintWith(dict, file, 0);
    // The painter closed its filters; their source stays ours.
    PS_ReleaseStream(s);
    return r;
}

// The raw bytes of a stream object, no further than its Length and the data there is.
bool rawBytes(const PsObject* stream, std::vector<unsigned char>* out) {
    out->clear();
    PsStream* s = PS_StreamOf(stream);
    if (!s || !s->seek || !s->read || stream->length < 0) return false;
    const int64_t want = std::min<int64_t>(stream->length, kImageBytesMax);
    s->seek(s, stream->extra, 0);
    unsigned char buf[16384];
    while (int64_t(out->size()) < want) {
        const int32_t k = s->read(s, buf, int32_t(std::min<int64_t>(sizeof buf, want - int64_t(out->size()))));
        if (k <= 0) break;
        out->insert(out->end(), buf, buf + k);
    }
    return !out->empty();
}
// The embedded profile of an image whose colour space, or whose Indexed space's base, is
// ICCBased (named in the resources or given), at most 4 MB; empty otherwise.
std::vector<uint8_t> embeddedProfile(const PsObject* dict) {
    std::vector<uint8_t> bytes;
    PsObject cs, head, ref;
    if (!entry(dict, "ColorSpace", "CS", &cs)) return bytes;
    if (cs.type == PS_TNAME) {
        PsObject named;
        if (!pdf_LookupResource(PDF_RES_COLORSPACE, &cs, &named)) return bytes;
        pdf_Resolve(&named, &cs);
    }
    // An Indexed space's entries are in its base's: the base's profile serves its palette.
    if (cs.type == PS_TARRAY && cs.length >= 4 && PS_ArrayGet(&cs, 0, &head) == 0 && nameIs(head, "Indexed", "I")) {
        PsObject base;
        PS_ArrayGet(&cs, 1, &base);
        if (base.type == PS_TNAME) {
            PsObject named;
            if (pdf_LookupResource(PDF_RES_COLORSPACE, &base, &named)) base = named;
        }
        pdf_Resolve(&base, &cs);
    }
    if (cs.type != PS_TARRAY || cs.length < 2 || PS_ArrayGet(&cs, 0, &head) != 0 || !nameIs(head, "ICCBased") ||
        PS_ArrayGet(&cs, 1, &ref) != 0 || ref.type != PS_TREF)
        return bytes;
    if (!pdf_StreamBytes(ref.v.ref[0], ref.v.ref[1], &bytes, nullptr) || bytes.size() > (size_t(4) << 20)) bytes.clear();
    return bytes;
}

// The begin record of the image's paste at the current matrix (image space to the unit
// square by [W 0 0 -H 0 H]); false when the matrix cannot be inverted.
bool pasteSetUp(int32_t w, int32_t h, int32_t mode, PsImageBegin* b) {
    PsMatrix image{{float(w), 0, 0, -float(h), 0, float(h)}}, inverse, toDevice;
    if (PS_InvertMatrix(&image, &inverse) != 0) return false;
    const PsMatrix ctm = PS_CTM();
    PS_ConcatMatrix(&inverse, &ctm, &toDevice);
    *b = PsImageBegin{};
    b->mode = mode;
    b->width = w;
    b->height = h;
    const float cx[4] = {0, float(w), 0, float(w)}, cy[4] = {0, 0, float(h), float(h)};
    for (int i = 0; i < 4; ++i) PS_Transform(&toDevice, &b->corners[i][0], cx[i], cy[i], &b->corners[i][1], 0);
    float xs, ys, angle;
    PS_MatrixScale(&toDevice, &ys, &xs, &angle);
    b->angle = int32_t(std::lround(double(angle) * 1800 / M_PI));
    b->deviceWidth = float(double(xs) * w);
    b->deviceHeight = float(double(ys) * h);
    PS_Transform(&toDevice, &b->centre[0], float(w) / 2, float(h) / 2, &b->centre[1], 0);
    for (const float* c : b->corners)
        if (!std::isfinite(c[0]) || !std::isfinite(c[1])) return false;
    const int16_t* fill = PS_GS()->fillDeviceColor;
    for (int i = 0; i < 4; ++i) b->maskColor[i] = uint16_t(fill[i]);
    return true;
}

// Under the core's allocation limit the load needs room: 2 % of the data for a raster kept
// on demand, else 118 % (fax data) or 120 % (Flate, LZW); false when refused.
bool loadFits(int32_t compression, int64_t length) {
    if (!RMM_IsAllocLimit()) return true;
    OBJ_Object* storage = static_cast<OBJ_Object*>(g_ps->documentStorage);
    int64_t need = length * 120 / 100;
    if (PIL_QueryDemandLoadRaster(storage, compression | kDemandFlag, length)) need = length / 50;
    else if (compression != PDF_COMP_FLATE && compression != PDF_COMP_LZW) need = length * 118 / 100;
    return COM_MemoryCheckBytes(kMsgInsufficientMemory, 0, int32_t(std::min<int64_t>(need, INT32_MAX))) != -1;
}

// The predictor of the image's last filter (Flate or LZW) and the row layout it works on:
// columns default to the width, colours and bits to the image's.
struct Predictor {
    int32_t kind = 1, columns = 0, colours = 1, bits = 8;
};
bool predictorOf(const PsObject& settled, Predictor* p) {
    PsObject parms, filter, last;
    if (!entry(&settled, "DecodeParms", "DP", &parms) || !entry(&settled, "Filter", "F", &filter)) return false;
    last = filter;
    if (filter.type == PS_TARRAY) {
        if (filter.length < 1) return false;
        PS_ArrayGet(&filter, filter.length - 1, &last);
    }
    if (!nameIs(last, "FlateDecode", "Fl") && !nameIs(last, "LZWDecode", "LZW")) return false;
    if (parms.type == PS_TARRAY) {
        if (parms.length != (filter.type == PS_TARRAY ? filter.length : 1)) return false;
        PS_ArrayGet(&parms, parms.length - 1, &parms);
        pdf_Resolve(&parms, &parms);
    }
    int64_t v = 0, w = 0, bits = 8;
    if (parms.type != PS_TDICT || !integerEntry(&parms, "Predictor", nullptr, &v) || v < 2) return false;
    integerEntry(&settled, "Width", "W", &w);
    integerEntry(&settled, "BitsPerComponent", "BPC", &bits);
    p->kind = int32_t(v);
    p->columns = int32_t(w);
    p->bits = int32_t(bits);
    PsObject cs = familyOf(&settled);
    p->colours = nameHas(cs, "RGB") ? 3 : nameHas(cs, "CMYK") ? 4 : 1;
    int64_t x = 0;
    if (integerEntry(&parms, "Columns", nullptr, &x)) p->columns = int32_t(x);
    if (integerEntry(&parms, "Colors", nullptr, &x)) p->colours = int32_t(x);
    if (integerEntry(&parms, "BitsPerComponent", nullptr, &x)) p->bits = int32_t(x);
    return p->columns >= 1 && p->columns <= kSideMax && p->colours >= 1 && p->colours <= 4 &&
           (p->bits == 1 || p->bits == 2 || p->bits == 4 || p->bits == 8 || p->bits == 16);
}

// Rows the filters decoded with the predictor undone; false when it cannot be.
bool undoPredictor(const Predictor& p, std::vector<unsigned char>* data) {
    const int64_t pixelBits = int64_t(p.bits) * p.colours;
    const int64_t rowBytes = (pixelBits * p.columns + 7) / 8;
    const int32_t bpp = int32_t(std::max<int64_t>(1, pixelBits / 8));
    if (rowBytes > (int64_t(1) << 28) || data->size() > size_t(INT32_MAX)) return false;
    const int32_t length = int32_t(data->size());
    if (p.kind >= 10) {
        // Byte-wise: a pixel of bpp bytes, or one byte for pixels of fewer than 8 bits.
        const int32_t columns = int32_t(bpp > 1 ? rowBytes / bpp : rowBytes);
        const int32_t rows = pdf_UndoPngPredictors(data->data(), length, p.kind, columns, bpp);
        data->resize(size_t(rows) * size_t(rowBytes));
        return true;
    }
    if (p.kind != 2 || p.bits != 8) return false;
    pdf_UndoTiffPredictor(data->data(), length, p.columns, 8, p.colours);
    return true;
}

enum RasterResult { RASTER_NOT_TAKEN, RASTER_DONE };

// The raster road: the still-coded data of an image XObject handed to the raster engine in
// place, for data the engine decodes; anything it does not take goes to the painter.
// The raster engine loads the image from `storage` (null: the document's file) at `position`:
// the paste's set-up (code 14) and the load (code 16). RASTER_NOT_TAKEN leaves the image to
// the painter.
RasterResult loadRaster(const PsObject* dict, const PsObject& settled, int32_t compression, int64_t position,
                        int64_t length, void* storage, int32_t cacheIndex, bool small = false) {
    int64_t w = 0, h = 0, bits = 1;
    integerEntry(&settled, "Width", "W", &w);
    integerEntry(&settled, "Height", "H", &h);
    PsObject mask;
    const bool isMask = entry(&settled, "ImageMask", "IM", &mask) && mask.type == PS_TBOOL && mask.v.i;
    if (!isMask) integerEntry(&settled, "BitsPerComponent", "BPC", &bits);
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return RASTER_NOT_TAKEN;
    if (position < 0 || position > INT32_MAX || length <= 0 || length > INT32_MAX) return RASTER_NOT_TAKEN;
    // Soft masks and colour keys past one colour are the painter's.
    PsObject smask, key;
    if (entry(&settled, "SMask", nullptr, &smask) && smask.type != PS_TNULL) return RASTER_NOT_TAKEN;
    if (entry(&settled, "Mask", nullptr, &key) && key.type != PS_TARRAY) return RASTER_NOT_TAKEN;
    PsGState* g = PS_GS();
    if (g->collectGlyphPaths) return RASTER_DONE;
    PsImageBegin begin;
    if (!pasteSetUp(int32_t(w), int32_t(h), isMask ? 0 : 1, &begin)) return RASTER_NOT_TAKEN;
    if (!loadFits(compression, length)) {
        PS_SetError(kErrorNoMemory);
        return RASTER_DONE;
    }
    if (g->nullDevice) return RASTER_DONE;
    const std::vector<uint8_t> profile = g_ps->colorManaged && dict ? embeddedProfile(dict) : std::vector<uint8_t>();
    g_pdfImage = PdfImageRequest{&settled, isMask ? 1 : 0, nullptr, profile.empty() ? nullptr : profile.data(),
                                 int32_t(profile.size()), storage, small ? 1 : 0, 0, 0};
    // Failures while the raster loads are logged, not shown.
    const int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(kMessageLogOnly);
    PdfRasterLoad load{int32_t(position), compression, int32_t(length)};
    const bool loaded = g_ps->deviceCall(14, &begin) == 0 && g_ps->deviceCall(16, &load) == 0;
    MSG_ChangeMode(mode);
    if (loaded && cacheIndex >= 0 && g_pdfRun && size_t(cacheIndex) < g_pdfRun->imageCache.size()) {
        PdfImageCacheEntry& e = g_pdfRun->imageCache[size_t(cacheIndex)];
        e.element = g_pdfImage.made;
        e.uniform = g_pdfImage.uniform;
        e.colour = g_pdfImage.colour;
    }
    g_pdfImage = PdfImageRequest{};
    return loaded ? RASTER_DONE : RASTER_NOT_TAKEN;
}

bool engineDecodes(const PdfImagePlan& plan) {
    return plan.road == PDF_ROAD_RASTER && plan.interpreterFilters == 0 && plan.compression != PDF_COMP_UNKNOWN &&
           g_ps->deviceCall && g_ps->documentStorage;
}

// The raster road of an XObject: its still-coded data where it lies in the file.
RasterResult rasterRoad(const PsObject* stream, const PsObject* dict, const PsObject& settled, const PdfImagePlan& plan,
                        int32_t cacheIndex, bool small) {
    if (!engineDecodes(plan) || !plan.inPlace) return RASTER_NOT_TAKEN;
    // Encrypted data must be deciphered by the interpreter first.
    if (g_pdfReader.encrypted || !g_pdfReader.record) return RASTER_NOT_TAKEN;
    PsStream* s = PS_StreamOf(stream);
    if (!s || (s->kind != PSK_FILE && s->kind != PSK_PDFFILE) || stream->extra < 0 || stream->length <= 0)
        return RASTER_NOT_TAKEN;
    const int64_t length = std::min<int64_t>(stream->length, g_pdfReader.record->fileSize - int64_t(stream->extra));
    return loadRaster(dict, settled, plan.compression, stream->extra, length, nullptr, cacheIndex, small);
}

// The raster road of a small XObject whose filters the interpreter runs: its decoded samples
// in a memory storage, loaded as uncompressed data.
RasterResult decodedRasterRoad(const PsObject* stream, const PsObject* dict, const PsObject& settled,
                               const PdfImagePlan& plan, int32_t cacheIndex) {
    if (plan.road != PDF_ROAD_RASTER || plan.compression != PDF_COMP_NONE || plan.interpreterFilters < 1 ||
        !g_ps->deviceCall || !g_ps->documentStorage)
        return RASTER_NOT_TAKEN;
    std::vector<unsigned char> rows;
    PsObject data = *stream;
    // At most 20 rows of 20 samples of four components of 16 bits, each with a predictor byte.
    Predictor predictor;
    const bool predicted = predictorOf(settled, &predictor);
    if (pdf_ReadDecoded(&data, dict, &rows, 20 * (20 * 8 + 1)) < 0 || (predicted && !undoPredictor(predictor, &rows)) ||
        rows.empty())
        return RASTER_NOT_TAKEN;
    PsObject plain;
    if (PS_MakeDict(&plain, PS_DictLength(PS_DictOf(&settled)) + 1) != 0) return RASTER_NOT_TAKEN;
    PS_DictCopyAll(PS_DictOf(&plain), PS_DictOf(&settled));
    for (const char* key : {"Filter", "F", "DecodeParms", "DP"}) {
        PsObject k;
        PS_MakeName(&k, key);
        PS_DictUndef(PS_DictOf(&plain), &k);
    }
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    RasterResult r = RASTER_NOT_TAKEN;
    const int32_t length = int32_t(rows.size());
    if (storage && FLR_Open(storage, FLR_WRITE, &h) == 0) {
        const bool written = FLR_Write(h, rows.data(), length) == length;
        FLR_Close(h);
        h = nullptr;
        if (written && FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) == 0) {
            r = loadRaster(dict, plain, PDF_COMP_NONE, 0, length, h, cacheIndex, true);
            FLR_Close(h);
        }
    }
    if (storage) FLR_Close(storage);
    return r;
}

// The raster road of an inline image whose data the engine decodes: a memory storage holding
// a copy of the data, unless the engine would keep reading it after the page.
RasterResult inlineRasterRoad(const PsObject* dict, const PsObject& settled, const uint8_t* data, int32_t length) {
    PdfImagePlan plan{};
    if (length <= 0 || pdf_PlanImage(&settled, 1, 0, g_ps->patternPainting, &plan) != 0 || !engineDecodes(plan))
        return RASTER_NOT_TAKEN;
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    RasterResult r = RASTER_NOT_TAKEN;
    if (storage && FLR_Open(storage, FLR_WRITE, &h) == 0) {
        const bool written = FLR_Write(h, data, length) == length;
        FLR_Close(h);
        h = nullptr;
        if (written && FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) == 0) {
            if (!PIL_QueryDemandLoadRaster(h, plan.compression, length)) r = loadRaster(dict, settled, plan.compression, 0, length, h, -1);
            FLR_Close(h);
        }
    }
    if (storage) FLR_Close(storage);
    return r;
}

// The small-image cache: an XObject of at most 20 by 20 samples drawn unturned is loaded once
// a page and its element copied for every later drawing. 0 when it was placed from the cache;
// else 1, with `index` the entry the coming load fills (-1 none).
int findCachedImage(const PsObject* stream, const PsObject& settled, int32_t* index, bool* small) {
    *index = -1;
    *small = false;
    int64_t w = 0, h = 0;
    // Pre-scanned images are loaded from their table every time.
    if (!g_pdfRun || g_ps->patternPainting || !g_ps->deviceCall || g_ps->imagesPrescanned) return 1;
    if (!integerEntry(&settled, "Width", "W", &w) || !integerEntry(&settled, "Height", "H", &h) || w > 20 || h > 20 ||
        w < 1 || h < 1)
        return 1;
    const PsObject family = familyOf(&settled);
    if (family.type != PS_TNAME) return 1;
    PdfCachedImage placed{};
    if (!pasteSetUp(int32_t(w), int32_t(h), 1, &placed.placement) || placed.placement.angle != 0) return 1;
    *small = true;
    PdfImageCacheEntry key{stream->extra, stream->length, {}, nullptr};
    std::strncpy(key.space, family.v.text, sizeof key.space - 1);
    std::vector<PdfImageCacheEntry>& cache = g_pdfRun->imageCache;
    for (size_t i = 0; i < cache.size(); ++i) {
        const PdfImageCacheEntry& e = cache[i];
        if (e.data != key.data || e.length != key.length || std::strcmp(e.space, key.space) != 0) continue;
        if (!e.element || PS_GS()->nullDevice) return 1;
        placed.element = e.element;
        placed.uniform = e.uniform;
        placed.colour = e.colour;
        return g_ps->deviceCall(23, &placed) == -1 ? 1 : 0;
    }
    if (cache.size() >= kCacheEntriesMax) return 1;
    cache.push_back(key);
    *index = int32_t(cache.size() - 1);
    return 1;
}
}  // namespace

PdfImageRequest g_pdfImage{};

namespace {
// An ICCBased CMYK image the painter draws takes its own profile's transform while it is
// drawn (the painter's CMYK rows go through it), under colour management with embedded
// profiles.
struct OwnCmykTransform {
    void* made = nullptr;
    explicit OwnCmykTransform(const PsObject* dict) {
        if (!g_ps->colorManaged || !g_ps->outputProfile || g_ps->imageTransform) return;
        const std::vector<uint8_t> profile = embeddedProfile(dict);
        if (profile.empty()) return;
        made = pdf_IccTransform(profile.data(), int32_t(profile.size()), 4, g_ps->renderingIntent, g_ps->outputProfile);
        g_ps->imageTransform = made;
    }
    ~OwnCmykTransform() {
        if (!made) return;
        PIL_DestroyColorTransform(made);
        g_ps->imageTransform = nullptr;
    }
    OwnCmykTransform(const OwnCmykTransform&) = delete;
    OwnCmykTransform& operator=(const OwnCmykTransform&) = delete;
};
}  // namespace

namespace {
// An image's decoded rows, predictors undone; false when they cannot be read.
bool decodedRows(const PsObject* stream, const PsObject* dict, const PsObject& settled, std::vector<unsigned char>* rows) {
    PsObject data = *stream;
    Predictor predictor;
    const bool predicted = predictorOf(settled, &predictor);
    return pdf_ReadDecoded(&data, dict, rows, kImageBytesMax) >= 0 && (!predicted || undoPredictor(predictor, rows)) &&
           !rows->empty();
}

// A soft-masked image of 8-bit grey, RGB or CMYK samples, painted with the pixels its mask
// leaves under one half turned white, the colour a paste leaves transparent. 1 when the
// image or its mask is of another kind: the image is then painted without it.
int paintSoftMasked(const PsObject* stream, const PsObject* dict, const PsObject& settled) {
    PsObject ref, space;
    // The mask's own dictionary comes with its object: its reference, unresolved.
    if (PS_DictGetStr(PS_DictOf(&settled), "SMask", &ref) != 0 || ref.type != PS_TREF) return 1;
    int64_t w = 0, h = 0, bits = 0, mw = 0, mh = 0, mbits = 0;
    integerEntry(&settled, "Width", "W", &w);
    integerEntry(&settled, "Height", "H", &h);
    integerEntry(&settled, "BitsPerComponent", "BPC", &bits);
    if (w <= 0 || h <= 0 || w > kSideMax || h > kSideMax) return 1;
    if (bits != 8 || entry(&settled, "Decode", "D", &space) || !entry(&settled, "ColorSpace", "CS", &space)) return 1;
    const int64_t n = nameIs(space, "DeviceGray") ? 1 : nameIs(space, "DeviceRGB") ? 3 : nameIs(space, "DeviceCMYK") ? 4 : 0;
    const int32_t number = ref.v.ref[0];
    if (n == 0 || number < 1 || number > g_pdf.count) return 1;
    PsObject* maskStream = pdf_FetchObject(g_ps, number, ref.v.ref[1]);
    if (!maskStream || maskStream->type != PS_TDATA || !g_pdf.table[number].streamDict) return 1;
    const PsObject maskData = *maskStream, maskDict = *g_pdf.table[number].streamDict;
    PsObject maskSettled;
    if (!settleDictionary(&maskDict, &maskSettled)) return 1;
    integerEntry(&maskSettled, "Width", "W", &mw);
    integerEntry(&maskSettled, "Height", "H", &mh);
    integerEntry(&maskSettled, "BitsPerComponent", "BPC", &mbits);
    if (mw <= 0 || mh <= 0 || mw > kSideMax || mh > kSideMax || (mbits != 1 && mbits != 2 && mbits != 4 && mbits != 8))
        return 1;
    int inverted = 0;
    PsObject decode, d0;
    if (entry(&maskSettled, "Decode", "D", &decode) && decode.type == PS_TARRAY && decode.length >= 1 &&
        PS_ArrayGet(&decode, 0, &d0) == 0 && ((d0.type == PS_TINT && d0.v.i == 1) || (d0.type == PS_TREAL && d0.v.r == 1)))
        inverted = 1;
    std::vector<unsigned char> rows, alpha;
    const int64_t rowBytes = w * n, maskRowBytes = (mw * mbits + 7) / 8;
    if (!decodedRows(stream, dict, settled, &rows) || !decodedRows(&maskData, &maskDict, maskSettled, &alpha) ||
        int64_t(rows.size()) < rowBytes * h || int64_t(alpha.size()) < maskRowBytes * mh)
        return 1;
    const int32_t top = (1 << mbits) - 1;
    for (int64_t y = 0; y < h; ++y) {
        const unsigned char* m = alpha.data() + (y * mh / h) * maskRowBytes;
        unsigned char* px = rows.data() + y * rowBytes;
        for (int64_t x = 0; x < w; ++x, px += n) {
            const int64_t mx = x * mw / w, bit = mx * mbits;
            int32_t a = (m[bit / 8] >> (8 - mbits - bit % 8)) & top;
            if (inverted) a = top - a;
            if (2 * a >= top) continue;
            // White: full samples of grey and RGB, no ink of CMYK.
            std::memset(px, n == 4 ? 0 : 255, size_t(n));
        }
    }
    PsObject plain;
    if (PS_MakeDict(&plain, PS_DictLength(PS_DictOf(&settled)) + 1) != 0) return 1;
    PS_DictCopyAll(PS_DictOf(&plain), PS_DictOf(&settled));
    for (const char* key : {"Filter", "F", "DecodeParms", "DP", "SMask"}) {
        PsObject k;
        PS_MakeName(&k, key);
        PS_DictUndef(PS_DictOf(&plain), &k);
    }
    paintOver(plain, rows.data(), int32_t(std::min<size_t>(rows.size(), INT32_MAX)));
    return 0;
}
}  // namespace

int pdf_PaintImageXObject(const PsObject* stream, const PsObject* dict) {
    if (!g_ps || !stream || stream->type != PS_TDATA || !dict || dict->type != PS_TDICT) return 1;
    if (!sizeAcceptable(dict)) return 1;
    PsObject settled;
    if (!settleDictionary(dict, &settled)) return 1;
    int32_t cacheIndex = -1;
    bool small = false;
    if (findCachedImage(stream, settled, &cacheIndex, &small) == 0) return 0;
    PdfImagePlan plan{};
    if (pdf_PlanImage(&settled, 0, small ? 1 : 0, g_ps->patternPainting, &plan) == 0 &&
        (rasterRoad(stream, dict, settled, plan, cacheIndex, small) == RASTER_DONE ||
         (small && decodedRasterRoad(stream, dict, settled, plan, cacheIndex) == RASTER_DONE)))
        return 0;
    // The data is read into memory: twice its length must be free (the core's allocation
    // limit when it has one), the refusal logged, not shown, and left for the page loader.
    // A Length past the file's end counts only the bytes there are: a lying length is no
    // memory refusal.
    int64_t length = std::max<int32_t>(stream->length, 0);
    if (g_pdfReader.record && stream->extra >= 0)
        length = std::min<int64_t>(length, std::max<int64_t>(0, g_pdfReader.record->fileSize - stream->extra));
    const int64_t want = 2 * length;
    const int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(kMessageLogOnly);
    const bool refused = RMM_IsAllocLimit()
                             ? COM_MemoryCheckBytes(kMsgInsufficientMemory, 0, int32_t(std::min<int64_t>(want, INT32_MAX))) == -1
                             : pdf_MemoryAvailable(want / 1024) != 0;
    if (refused && !RMM_IsAllocLimit()) MSG_LogMsg(-1, kMsgInsufficientMemory, 0, 0);
    MSG_ChangeMode(mode);
    if (refused) {
        PS_SetError(kErrorNoMemory);
        return 1;
    }
    const OwnCmykTransform own(dict);
    if (paintSoftMasked(stream, dict, settled) == 0) return 0;
    Predictor predictor;
    if (predictorOf(settled, &predictor)) {
        // The painter's filters leave predicted rows: the data is decoded here instead.
        std::vector<unsigned char> rows;
        PsObject data = *stream;
        if (pdf_ReadDecoded(&data, dict, &rows, kImageBytesMax) < 0 || !undoPredictor(predictor, &rows) || rows.empty())
            return 1;
        PsDict* d = PS_DictOf(&settled);
        for (const char* key : {"Filter", "F", "DecodeParms", "DP"}) {
            PsObject k;
            PS_MakeName(&k, key);
            PS_DictUndef(d, &k);
        }
        return paintOver(settled, rows.data(), int32_t(rows.size()));
    }
    std::vector<unsigned char> bytes;
    if (!rawBytes(stream, &bytes)) return 1;
    return paintOver(settled, bytes.data(), int32_t(bytes.size()));
}

int pdf_PaintImage(int inlineFlag) {
    if (!g_ps || !inlineFlag) return 1;
    // The scanner made the pairs after BI into the image's dictionary, under its data.
    PsObject *data, *dict;
    if (PS_GetOperand(&data, 0) != 0 || PS_GetOperand(&dict, 1) != 0 || data->type != PS_TSTRING ||
        dict->type != PS_TDICT)
        return -1;
    const PsObject d = *dict, bytes = *data;
    PS_Pop(2);
    PsObject settled;
    if (!sizeAcceptable(&d) || !settleDictionary(&d, &settled)) return 1;
    if (inlineRasterRoad(&d, settled, static_cast<const uint8_t*>(PS_Ptr(&bytes)), bytes.length) == RASTER_DONE) return 0;
    // The data as a file, as an XObject's: filters read it like any other source.
    return paintOver(settled, static_cast<const unsigned char*>(PS_Ptr(&bytes)), bytes.length);
}
