// Colour-space records: building them from operands, their components and array form, the
// tint transforms and lookups behind them, and the interpreter's own colour conversions.
#include "cspace.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pdf.h"
#include "pdfimage.h"
#include "psimage.h"
#include "vx/stubs.h"

// Builds colour-space records from names and arrays, holds a current colour in each, and converts
// that colour to RGB, CMYK or gray. PS_MakeColorSpace calls itself for a base or alternate, so a
// space is a chain linked through base. PS_SetColorComponents stores a colour; a conversion then
// moves it down the chain with toBase, which overwrites the base's colour, and asks the base in
// turn. Tints and lookups come from function dictionaries, byte tables or procedures run on the
// operand stack. Records are reference counted, and the bits in owns tell which buffers a record
// must free.
int (*PS_SetICCColorSpace)(PsColorSpace*, const PsObject*) = nullptr;
// Each of these hooks is tested for null and called only while colour management is on. ICCBased
// has none at first, and a space left without a transform converts through its base or its plain
// components.
int (*PS_SetCalColorSpace)(PsColorSpace*, const PsObject*) = pdf_SetCalColorSpace;
int (*PS_SetLabColorSpace)(PsColorSpace*, const PsObject*) = pdf_SetLabColorSpace;

namespace {
struct FamilyName {
    const char* name;
    int32_t code;
};
// The order matters as well as the codes: PS_ColorSpaceToArray finds a name at index family - 1,
// so a new entry must keep code and position in step.
const FamilyName kFamilies[] = {
    {"CIEBasedABC", 1}, {"CIEBasedA", 2}, {"DeviceRGB", 3}, {"DeviceCMYK", 4}, {"DeviceGray", 5},
    {"Separation", 6}, {"Indexed", 7}, {"Pattern", 8}, {"CalRGB", 9}, {"CalGray", 10},
    {"Lab", 11}, {"ICCBased", 12}, {"DeviceN", 13},
};
// Accepted only in the operand itself; a definition found under a resource name must use the full
// names.
const FamilyName kAbbreviations[] = {{"RGB", 3}, {"CMYK", 4}, {"G", 5}, {"I", 7}};
// Nesting of spaces inside spaces (an Indexed base, an alternate) is bounded so that a
// self-referring definition cannot recurse without end.
int g_makeDepth = 0;
// Limits two separate counts: spaces being built (g_makeDepth) and procedures being run for a
// colour (PS_ColorEvalDepth).
constexpr int kMaxDepth = 8;
// The decoded samples of one tint transform at the most.
constexpr int64_t kTintBytesMax = int64_t(4) << 20;

int fail(int code) {
    PS_SetError(code);
    return 0;
}
bool isNumber(const PsObject& o) { return o.type == PS_TINT || o.type == PS_TREAL; }
float numberOf(const PsObject& o) { return o.type == PS_TINT ? float(o.v.i) : o.v.r; }

// The text comes with a length, and lengths are compared first so that a prefix does not match:
// DeviceRG is not DeviceRGB. 0 means no family.
int32_t lookupName(const char* text, int32_t n, bool abbreviations) {
    for (const FamilyName& f : kFamilies)
        if (int32_t(std::strlen(f.name)) == n && std::memcmp(f.name, text, size_t(n)) == 0) return f.code;
    if (abbreviations)
        for (const FamilyName& f : kAbbreviations)
            if (int32_t(std::strlen(f.name)) == n && std::memcmp(f.name, text, size_t(n)) == 0) return f.code;
    return 0;
}
bool isName(const PsObject& o) { return o.type == PS_TNAME || o.type == PS_TNAMEREF; }
int32_t nameFamily(const PsObject& o, bool abbreviations) {
    char buf[PS_TEXT_MAX];
    const char* text;
    const int32_t n = PS_ObjectToText(&o, buf, &text);
    return lookupName(text, n, abbreviations);
}

// The colour translation's pixel formats: 8-bit CMYK (cyan first), 8-bit RGB (red first).
constexpr uint32_t kCmykBytes = 0x305, kRgbBytes = 4;

// An ICCBased colour through its profile's transform; false when the space has none, colour
// management is off now, or the translation refuses (the alternate then serves).
bool managedRgb(const PsColorSpace* cs, float rgb[3]) {
    const PsIccLink* link = cs->icc;
    // The component counts must agree because the record's count comes from the Alternate or N,
    // not from the profile; on a mismatch the caller falls back to the base or the plain
    // components.
    if (!link || !link->transform || !g_ps || !g_ps->colorManaged || link->components != cs->components) return false;
    uint8_t in[4] = {0, 0, 0, 0}, out[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < link->components; ++i) {
        const float v = cs->color[i];
        // The negated test sends NaN to 0 along with the negatives; 0.5 becomes 127.5 and rounds
        // to 128.
        in[i] = uint8_t(std::lround(!(v > 0) ? 0.0f : v > 1 ? 255.0f : v * 255));
    }
    if (PIL_TranslateColor(link->transform, in, link->components == 4 ? kCmykBytes : kRgbBytes, 1, 1, out, kRgbBytes) != 0)
        return false;
    // A quarter level over the byte: the device's truncation to 8 bits gives the byte back.
    for (int i = 0; i < 3; ++i) rgb[i] = std::fmin(1.0f, (out[i] + 0.25f) / 255);
    return true;
}

// Replaces a reference by its object in place and passes anything else through. On failure *o
// still holds the reference.
bool resolved(PsObject* o) {
    if (o->type != PS_TREF) return true;
    PsObject r;
    if (!PS_ResolveReference || PS_ResolveReference(o, &r) != 0) return false;
    *o = r;
    return true;
}

// The callback newRecord registers for the end of a record's life. The cast needs PsManaged to be
// the first part of PsColorSpace.
void destroyColorSpace(PsManaged* m) { PS_FreeColorSpace(reinterpret_cast<PsColorSpace*>(m)); }

// A PDF tint transform given by reference: a function in a stream becomes its dictionary
// (into *ref) with its decoded samples in tint cell 0, owned by the record; any other object
// is the object itself. False when it cannot be read.
bool streamFunction(PsColorSpace* cs, PsObject* ref) {
    // The reference is kept in data because the samples are read through it, while *ref ends up as
    // the dictionary.
    PsObject dict, data = *ref;
    if (!PS_ResolveStreamDict || PS_ResolveStreamDict(ref, &dict) != 0 || dict.type != PS_TDICT)
        return resolved(ref);
    std::vector<unsigned char> bytes;
    if (!resolved(&data) || data.type != PS_TDATA || pdf_ReadDecoded(&data, &dict, &bytes, kTintBytesMax) < 0) return false;
    // The extra byte keeps the request above zero for an empty stream, so a null result can only
    // mean that memory ran out.
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    if (!copy) return false;
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    PS_MakeString(&cs->tint[0], copy, int32_t(bytes.size()));
    // Bit 2 marks tint[0] as a malloc'd block of this record: PS_FreeColorSpace frees it and
    // PS_CopyColorSpace duplicates it. Bit 1 does the same for lookupData.
    cs->owns |= 2;
    *ref = dict;
    return true;
}

PsColorSpace* newRecord(int32_t family) {
    auto* cs = reinterpret_cast<PsColorSpace*>(PS_NewObject(sizeof(PsColorSpace), destroyColorSpace));
    if (!cs) return nullptr;
    // Clears only what follows the managed header, which PS_NewObject has already set up.
    std::memset(reinterpret_cast<char*>(cs) + sizeof(PsManaged), 0, sizeof(PsColorSpace) - sizeof(PsManaged));
    cs->family = family;
    PS_MakeNull(&cs->params);
    PS_MakeNull(&cs->colorant);
    PS_MakeNull(&cs->lookup);
    PS_MakeNull(&cs->patternDict);
    for (int i = 0; i < PS_CS_CELLS; ++i) {
        PS_MakeNull(&cs->tint[i]);
        PS_MakeNull(&cs->function[i]);
    }
    // One function is the default, so a case that only fills function[0] need not set the count.
    cs->functionCount = 1;
    return cs;
}

// Sets the colour a freshly selected space starts with: zeros, except black for CMYK (0, 0, 0, 1)
// and full tints for Separation and DeviceN. It reads components, so it has to run after they are
// set.
void initialColor(PsColorSpace* cs) {
    for (float& c : cs->color) c = 0;
    if (cs->family == PS_CS_CMYK) cs->color[3] = 1.0f;
    else if (cs->family == PS_CS_SEPARATION) cs->color[0] = 1.0f;
    // Every DeviceN tint starts at full, as in other interpreters, not only the last one.
    else if (cs->family == PS_CS_DEVICEN)
        for (int i = 0; i < cs->components; ++i) cs->color[i] = 1.0f;
}

int32_t baseBytes(const PsColorSpace* b) {
    if (!b) return 1;
    switch (b->family) {
    case 1: case 2: case 3: case 9: case 11: return 3;
    case 4: return 4;
    case 12: return b->components;
    default: return 1;
    }
}

// The operand's bytes when it is a string; null otherwise.
const uint8_t* stringBytes(const PsObject& o, int32_t* n) {
    if (o.type != PS_TSTRING) return nullptr;
    *n = o.length;
    return static_cast<const uint8_t*>(PS_Ptr(&o));
}

// Runs a procedure on the pushed operands and takes n numbers it leaves into out.
int runForResults(const PsObject& proc, int32_t n, float* out) {
    const int32_t before = PS_StackCount(&g_ps->ostack);
    PsObject p = proc;
    // Only the local copy is made executable; the procedure stored in the space stays as it was.
    p.attr |= PS_AEXEC;
    // A procedure that asks for the colour it is computing would nest without end.
    if (PS_ColorEvalDepth() >= kMaxDepth) return fail(PSE_LIMITCHECK);
    ++PS_ColorEvalDepth();
    const int r = PS_RunObject(&p);
    --PS_ColorEvalDepth();
    // A nonzero result without an error set is not taken as failure; the results are still looked
    // for on the stack.
    if (r != 0 && g_ps->error) return 0;
    if (g_ps->error) return 0;
    const int32_t after = PS_StackCount(&g_ps->ostack);
    (void)before;
    if (after < n) return fail(PSE_STACKUNDERFLOW);
    for (int32_t i = 0; i < n; ++i) {
        // Index 0 is the top of the stack, so the deepest of the n results comes first: for n = 3
        // the indices are 2, 1, 0.
        const PsObject* o = PS_StackAt(&g_ps->ostack, n - 1 - i);
        if (!isNumber(*o)) {
            // The results are popped even when one has the wrong type, so the operands do not pile
            // up.
            PS_Pop(n);
            return fail(PSE_TYPECHECK);
        }
        out[i] = numberOf(*o);
    }
    PS_Pop(n);
    return 1;
}

bool arrayNumber(const PsObject& a, int32_t i, float* v) {
    if (a.type != PS_TARRAY || i < 0 || i >= a.length) return false;
    PsObject e;
    if (PS_ArrayGet(&a, i, &e) != 0 || !isNumber(e)) return false;
    *v = numberOf(e);
    return true;
}
// An entry whose value is null counts as absent, so callers need no separate test for it.
bool dictEntry(const PsObject& d, const char* key, PsObject* out) {
    if (d.type != PS_TDICT) return false;
    return PS_DictGetStr(PS_DictOf(&d), key, out) == 0 && out->type != PS_TNULL;
}
float clip(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// A sampled function of one input. It picks a single sample for x and does not interpolate between
// neighbours; Encode maps x to a sample position, Decode maps the sample to an output, and Range
// clips it. Returns 0 on an entry it cannot use, such as a 16-bit sample size.
int evalSampled(const PsObject& f, const PsObject* samples, float x, float* out, int32_t n) {
    PsObject domain, range, size, bps, decode, data;
    if (!dictEntry(f, "Domain", &domain) || !dictEntry(f, "Range", &range) || !dictEntry(f, "Size", &size) ||
        !dictEntry(f, "BitsPerSample", &bps) || bps.type != PS_TINT)
        return 0;
    PsObject order;
    if (dictEntry(f, "Order", &order) && order.type != PS_TINT) return 0;
    const int32_t b = bps.v.i;
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 24) return 0;
    float d0, d1, sz;
    if (!arrayNumber(domain, 0, &d0) || !arrayNumber(domain, 1, &d1) || !arrayNumber(size, 0, &sz) || !(sz >= 1))
        return 0;
    if (n < 1 || n > PS_CS_CELLS || range.length < 2 * n) return 0;
    // Without Encode the domain spans the whole table, from sample 0 to the last.
    float e0 = 0, e1 = sz - 1;
    PsObject enc;
    if (dictEntry(f, "Encode", &enc) && (!arrayNumber(enc, 0, &e0) || !arrayNumber(enc, 1, &e1))) return 0;
    const bool hasDecode = dictEntry(f, "Decode", &decode);
    if (hasDecode && decode.length != 2 * n) return 0;
    const PsObject& dec = hasDecode ? decode : range;
    int32_t count = 0;
    // Samples handed in, as from a decoded stream, go before the dictionary's DataSource. With
    // neither, count is 0 and each sample reads as 0.
    const uint8_t* bytes = samples ? stringBytes(*samples, &count) : nullptr;
    if (!bytes && dictEntry(f, "DataSource", &data)) bytes = stringBytes(data, &count);
    if (!bytes) count = 0;
    // NaN and infinity become the domain's first end here, as clip would let NaN through and the
    // index is later cast to an integer.
    if (!std::isfinite(x)) x = d0;
    x = clip(x, std::fmin(d0, d1), std::fmax(d0, d1));
    double e = d1 != d0 ? PS_Interpolate(x, d0, d1, e0, e1) : e0;
    if (!std::isfinite(e)) e = 0;
    e = std::fmin(std::fmax(e, 0.0), double(sz) - 1);
    // The cast drops the fraction: with Domain 0 to 1, 256 samples and x = 0.5, the position 127.5
    // selects sample 127.
    const int64_t index = int64_t(e);
    const int32_t depth = b == 24 ? 8 : b;
    const double top = double((1u << depth) - 1);
    for (int32_t j = 0; j < n; ++j) {
        // The n outputs of one sample lie side by side, so output j of sample 10 with n = 3 is
        // value 30 + j.
        const int64_t k = index * n + j;
        uint32_t s = 0;
        // For 24-bit samples only the first, most significant byte is used, which is why depth is
        // 8 and the full scale 255.
        if (b == 24) {
            if (k * 3 < count) s = bytes[k * 3];
        } else {
            // Samples are packed from the high bit down. With 4 bits, value 3 starts at bit 12,
            // that is byte 1 with a shift of 0: the low half. Values past the data stay 0.
            const int64_t bit = k * b;
            if (bit / 8 < count) s = (bytes[bit / 8] >> (8 - b - bit % 8)) & ((1u << b) - 1);
        }
        float lo, hi, r0, r1;
        if (!arrayNumber(dec, 2 * j, &lo) || !arrayNumber(dec, 2 * j + 1, &hi) || !arrayNumber(range, 2 * j, &r0) ||
            !arrayNumber(range, 2 * j + 1, &r1))
            return 0;
        out[j] = clip(float(PS_Interpolate(s, 0, top, lo, hi)), std::fmin(r0, r1), std::fmax(r0, r1));
    }
    return 1;
}

// An exponential function: each output runs from its C0 to its C1 entry with the power N of x.
// Missing arrays default to 0 and 1, and outputs are clipped when Range is present.
int evalExponential(const PsObject& f, float x, float* out, int32_t n) {
    PsObject domain, nObj, c0, c1, range;
    if (!dictEntry(f, "Domain", &domain) || !dictEntry(f, "N", &nObj) || !isNumber(nObj)) return 0;
    float d0, d1;
    if (!arrayNumber(domain, 0, &d0) || !arrayNumber(domain, 1, &d1)) return 0;
    const bool hasC0 = dictEntry(f, "C0", &c0), hasC1 = dictEntry(f, "C1", &c1);
    const bool hasRange = dictEntry(f, "Range", &range);
    // The number of outputs comes from the first of C0, C1 and Range that is there, else 1. The
    // others have to agree, and there may be more outputs than the n asked for, but not fewer.
    const int32_t outputs = hasC0 ? c0.length : hasC1 ? c1.length : hasRange ? range.length / 2 : 1;
    if ((hasC0 && c0.type != PS_TARRAY) || (hasC1 && c1.type != PS_TARRAY)) return 0;
    if ((hasC1 && c1.length != outputs) || (hasRange && range.length / 2 != outputs)) return 0;
    if (outputs < n) return 0;
    float N = numberOf(nObj);
    if (!std::isfinite(x)) x = d0;
    x = clip(x, std::fmin(d0, d1), std::fmax(d0, d1));
    // A fractional power of a negative number is NaN, so the exponent loses its fraction: 1.5
    // becomes 1.
    if (x < 0 && N != std::trunc(N)) N = std::trunc(N);
    // Zero to a negative power would be infinite.
    if (x == 0 && N < 0) return 0;
    const double p = std::pow(double(x), double(N));
    for (int32_t j = 0; j < n && j < PS_CS_CELLS; ++j) {
        float a = 0, z = 1;
        if (hasC0 && !arrayNumber(c0, j, &a)) return 0;
        if (hasC1 && !arrayNumber(c1, j, &z)) return 0;
        // With C0 0.2, C1 0.8, N 2 and x 0.5, p is 0.25 and the output 0.35.
        float v = float(a + p * (z - a));
        float r0, r1;
        if (hasRange && arrayNumber(range, 2 * j, &r0) && arrayNumber(range, 2 * j + 1, &r1))
            v = clip(v, std::fmin(r0, r1), std::fmax(r0, r1));
        out[j] = v;
    }
    return 1;
}

// Separation and DeviceN: the tint through the transform into the alternate's colour.
int evalTint(PsColorSpace* cs) {
    PsColorSpace* base = cs->base;
    if (!base) return 0;
    const int32_t n = base->components;
    if (n < 1 || n > PS_CS_CELLS) return fail(PSE_RANGECHECK);
    float out[PS_CS_CELLS] = {};
    const PsObject& t = cs->tint[0];
    if (cs->function[0].type == PS_TDICT) {
        // For a stitching function the cells hold its pieces, and only the one chosen by
        // subFunction runs; a choice out of range falls back to piece 0. Nothing here looks at the
        // bounds, so subFunction has to be set before the conversion.
        if (cs->stitching & 1) {
            const int i = cs->subFunction < cs->functionCount ? cs->subFunction : 0;
            if (!PS_EvalFunction(&cs->function[i], &cs->tint[i], cs->color[0], out, n)) return 0;
        } else if (cs->functionCount == 1) {
            if (!PS_EvalFunction(&cs->function[0], &cs->tint[0], cs->color[0], out, n)) return 0;
        } else {
            // Several functions without stitching give one output each, so there must be exactly
            // as many as the base has components.
            if (cs->functionCount != n) return 0;
            for (int32_t i = 0; i < n; ++i)
                if (!PS_EvalFunction(&cs->function[i], &cs->tint[i], cs->color[0], &out[i], 1)) return 0;
        }
    } else if (t.type == PS_TARRAY) {
        // A procedure gets the tints on the stack in order, the last one on top.
        const int32_t inputs = cs->family == PS_CS_DEVICEN ? cs->components : 1;
        for (int32_t i = 0; i < inputs; ++i)
            if (PS_PushReal(cs->color[i]) != 0) return 0;
        if (!runForResults(t, n, out)) return 0;
    } else {
        return 1;  // no transform: the alternate keeps its colour
    }
    PsObject cells[PS_CS_CELLS];
    for (int32_t i = 0; i < n; ++i) PS_MakeReal(&cells[i], out[i]);
    // Going through PS_SetColorComponents gives the result the base's own clamping, so a transform
    // that overshoots 1 in DeviceRGB is cut to 1.
    return PS_SetColorComponents(base, cells, n);
}

int evalIndexed(PsColorSpace* cs) {
    PsColorSpace* base = cs->base;
    if (!base) return 0;
    const int32_t n = base->components;
    if (n < 1 || n > PS_CS_CELLS) return 0;
    float v = cs->color[0];
    // The index is truncated and held within 0 to hival: 2.9 picks entry 2, and NaN picks entry 0.
    int32_t index = std::isfinite(v) ? int32_t(clip(std::trunc(v), 0, float(cs->hival))) : 0;
    float out[PS_CS_CELLS] = {};
    if (cs->lookupData) {
        const int32_t stride = baseBytes(base);
        // Entries follow one another without padding, so index 2 over an RGB base reads bytes 6, 7
        // and 8. A table too short for its hival gives 0 for the bytes it lacks.
        for (int32_t i = 0; i < n; ++i) {
            const int64_t k = int64_t(index) * stride + i;
            out[i] = k < cs->lookupSize ? cs->lookupData[k] / 255.0f : 0;
        }
        // A Lab base takes L* in 0..100 and a*, b* about the middle byte, as Lab image samples
        // do, not fractions of 1 (which would draw every entry nearly black).
        if (base->family == PS_CS_LAB && n == 3) {
            // The table bytes 255, 128, 0 thus become L* 100, a* 0, b* -128.
            out[0] *= 100;
            out[1] = out[1] * 255 - 128;
            out[2] = out[2] * 255 - 128;
        }
    } else if (cs->lookup.type == PS_TARRAY) {
        // A lookup procedure receives the clamped index as an integer and leaves the base's
        // components.
        if (PS_PushInteger(index) != 0) return 0;
        if (!runForResults(cs->lookup, n, out)) return 0;
    } else {
        return 0;
    }
    PsObject cells[PS_CS_CELLS];
    for (int32_t i = 0; i < n; ++i) PS_MakeReal(&cells[i], out[i]);
    return PS_SetColorComponents(base, cells, n);
}

// Brings a space with a base to its base's colour; 0 when the evaluation failed.
int toBase(PsColorSpace* cs) {
    switch (cs->family) {
    case PS_CS_SEPARATION:
    case PS_CS_DEVICEN: return evalTint(cs);
    case PS_CS_INDEXED: return evalIndexed(cs);
    case PS_CS_PATTERN:
    case PS_CS_ICC:
        if (!cs->base) return 0;
        // These spaces use the base's own components, so the colour passes unchanged. This
        // overwrites the base's colour, which is why the conversions need a record they may write
        // to.
        for (int i = 0; i < PS_CS_CELLS; ++i) cs->base->color[i] = cs->color[i];
        return 1;
    default: return 0;
    }
}

int runNumber(const PsObject& proc, float arg, float* out) {
    if (proc.type != PS_TARRAY) return 0;
    if (PS_PushReal(arg) != 0) return 0;
    return runForResults(proc, 1, out);
}
}  // namespace

// Handed out by reference so that runForResults can raise and lower the one count.
int32_t& PS_ColorEvalDepth() {
    static int32_t depth = 0;
    return depth;
}

// The ends x0 and x1 must differ, because their difference is the divisor; evalSampled tests for
// an empty domain first. The result is not clipped and runs on past y0 and y1 for x outside the
// interval.
double PS_Interpolate(double x, double x0, double x1, double y0, double y1) {
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

// Returns 1 without touching out when there is no dictionary, so the caller's initial values
// stand. Types 0 and 2 are evaluated; a stitching function (type 3) gives 0 here, as
// PS_MakeShadingColorSpace has to split it into pieces beforehand.
int PS_EvalFunction(const PsObject* dict, const PsObject* samples, float x, float* out, int32_t n) {
    if (!dict || dict->type != PS_TDICT) return 1;
    PsObject type, domain;
    if (!dictEntry(*dict, "FunctionType", &type) || type.type != PS_TINT) return 0;
    if (!dictEntry(*dict, "Domain", &domain) || domain.type != PS_TARRAY) return 0;
    if (type.v.i == 0) return evalSampled(*dict, samples && samples->type == PS_TSTRING ? samples : nullptr, x, out, n);
    if (type.v.i == 2) return evalExponential(*dict, x, out, n);
    return 0;
}

// Finds the family of a name, or of an array that starts with a name. The result is 0 in each
// case, so callers must test *family, where 0 means not recognised; *resolved receives the operand
// or the definition stored under its name.
int PS_ColorSpaceFamily(const PsObject* operand, int32_t* family, PsObject* resolved) {
    *family = 0;
    *resolved = *operand;
    PsObject name;
    if (isName(*operand)) name = *operand;
    else if (operand->type == PS_TARRAY && operand->length > 0 && PS_ArrayGet(operand, 0, &name) == 0 && isName(name)) {
    } else
        return 0;
    // Built-in names are tried first, so a resource called DeviceRGB cannot replace the device
    // space.
    if ((*family = nameFamily(name, true)) != 0) return 0;
    char buf[PS_TEXT_MAX];
    const char* text;
    const int32_t n = PS_ObjectToText(&name, buf, &text);
    char key[PS_TEXT_MAX + 8];
    if (n <= 0 || n > PS_NAME_MAX) return 0;
    std::memcpy(key, text, size_t(n));
    // The eight bytes include the terminator: a resource Cs1 is looked up as Cs1_CSPACE.
    std::memcpy(key + n, "_CSPACE", 8);
    PsObject value;
    if (PS_LoadStr(key, &value) == 0 && value.type != PS_TNULL) {
        *resolved = value;
        PsObject inner;
        if (isName(value)) *family = nameFamily(value, false);
        else if (value.type == PS_TARRAY && value.length > 0 && PS_ArrayGet(&value, 0, &inner) == 0 && isName(inner))
            *family = nameFamily(inner, false);
        return 0;
    }
    // Only the error of a name that was not found is cleared; any other one stays for the caller.
    if (g_ps->error == PSE_UNDEFINED) g_ps->error = PSE_NONE;
    const PsGState* g = PS_GS();
    const auto* current = g ? static_cast<const PsColorSpace*>(g->fillColorSpace) : nullptr;
    // An undefined name takes the family of the current fill space; with no such space it stays 0.
    if (current && current->family >= 1 && current->family <= 13) *family = current->family;
    return 0;
}

// Returns a new record, or null with an error set. The family decides which elements of the array
// are read; bases and alternates are built by a nested call, and each nested record is owned by
// the one above it.
PsColorSpace* PS_MakeColorSpace(const PsObject* operand, int flags) {
    int32_t family;
    PsObject op;
    PS_ColorSpaceFamily(operand, &family, &op);
    if (family == 0) {
        if (!g_ps->error) PS_SetError(PSE_TYPECHECK);
        return nullptr;
    }
    if (g_makeDepth >= kMaxDepth) {
        PS_SetError(PSE_LIMITCHECK);
        return nullptr;
    }
    PsColorSpace* cs = newRecord(family);
    if (!cs) return nullptr;
    // The cases below leave by break and set ok rather than returning, so that the decrement after
    // the switch is reached on failure too.
    ++g_makeDepth;
    bool ok = true;
    PsObject e;
    // Loads element i into the shared e, overwriting the previous element; what has to last is
    // copied into the record first.
    auto element = [&](int32_t i) { return op.type == PS_TARRAY && i < op.length && PS_ArrayGet(&op, i, &e) == 0; };
    switch (family) {
    case PS_CS_RGB: cs->components = 3; break;
    case PS_CS_CMYK: cs->components = 4; break;
    case PS_CS_GRAY: cs->components = 1; break;
    case PS_CS_SEPARATION:
    case PS_CS_DEVICEN: {
        if (op.type != PS_TARRAY || op.length < 4) {
            PS_SetError(PSE_RANGECHECK);
            ok = false;
            break;
        }
        element(1);
        if (family == PS_CS_SEPARATION) {
            if (!isName(e) && e.type != PS_TSTRING) { ok = false; break; }
            cs->components = 1;
        } else {
            // The colorant count becomes the number of tints and must fit the fixed colour cells.
            if (e.type != PS_TARRAY || e.length < 1 || e.length > PS_CS_CELLS) {
                if (e.type == PS_TARRAY) PS_SetError(PSE_RANGECHECK);
                ok = false;
                break;
            }
            cs->components = uint8_t(e.length);
        }
        cs->colorant = e;
        element(2);
        if (!resolved(&e)) { ok = false; break; }
        cs->base = PS_MakeColorSpace(&e, flags);
        if (!cs->base) { ok = false; break; }
        element(3);
        // A stream function arrives here as a reference and leaves as its dictionary, with the
        // samples in tint[0]. A dictionary then goes into function[0] and a procedure into
        // tint[0]; evalTint tells them apart by those types.
        if (e.type == PS_TREF && !streamFunction(cs, &e)) { ok = false; break; }
        if (e.type == PS_TDICT) cs->function[0] = e;
        else if (e.type == PS_TARRAY) cs->tint[0] = e;
        else { ok = false; break; }
        break;
    }
    case PS_CS_INDEXED: {
        if (op.type != PS_TARRAY || op.length < 4) {
            PS_SetError(PSE_RANGECHECK);
            ok = false;
            break;
        }
        element(1);
        cs->base = PS_MakeColorSpace(&e, flags);
        if (!cs->base) { ok = false; break; }
        element(2);
        if (!isNumber(e)) { ok = false; break; }
        const float h = numberOf(e);
        // Written as a negation so that NaN is refused too. The largest index accepted is 4095.
        if (!(h >= 0 && h < 4096)) {
            PS_SetError(PSE_RANGECHECK);
            ok = false;
            break;
        }
        cs->hival = int32_t(h);
        element(3);
        int32_t n = 0;
        if (const uint8_t* bytes = stringBytes(e, &n)) {
            // Copied: a restore may take the string back while the space lives on.
            cs->lookupData = static_cast<uint8_t*>(std::malloc(size_t(n > 0 ? n : 1)));
            if (!cs->lookupData) { ok = false; break; }
            if (n > 0) std::memcpy(cs->lookupData, bytes, size_t(n));
            cs->lookupSize = n;
            cs->owns |= 1;
            cs->lookup = e;
        } else if (e.type == PS_TARRAY) {
            cs->lookup = e;
        } else {
            ok = false;
            break;
        }
        cs->components = 1;
        break;
    }
    case PS_CS_PATTERN:
        // The base is optional: it is needed for uncoloured patterns, which are painted in a
        // colour of that base.
        if (op.type == PS_TARRAY && op.length >= 2 && element(1)) {
            cs->base = PS_MakeColorSpace(&e, flags);
            if (!cs->base) { ok = false; break; }
            cs->components = cs->base->components;
        }
        break;
    case PS_CS_ICC: {
        // The stream's Alternate (or its N) gives the base; under colour management the
        // profile's transform is attached as well.
        if (!element(1)) { ok = false; break; }
        PsObject nObj, alt, dict = e;
        if (e.type == PS_TREF && (!PS_ResolveStreamDict || PS_ResolveStreamDict(&e, &dict) != 0)) { ok = false; break; }
        // Has to come before e is replaced by the dictionary, because the hook takes the element
        // as given, possibly a reference. Its result is ignored: the base built below serves if no
        // transform was attached.
        if (g_ps->colorManaged && PS_SetICCColorSpace) PS_SetICCColorSpace(cs, &e);
        e = dict;
        if (dictEntry(e, "Alternate", &alt) && resolved(&alt)) {
            cs->base = PS_MakeColorSpace(&alt, flags);
            if (!cs->base) { ok = false; break; }
            cs->components = cs->base->components;
        } else if (dictEntry(e, "N", &nObj) && nObj.type == PS_TINT && (nObj.v.i == 1 || nObj.v.i == 3 || nObj.v.i == 4)) {
            PsObject device;
            PS_MakeName(&device, nObj.v.i == 1 ? "DeviceGray" : nObj.v.i == 3 ? "DeviceRGB" : "DeviceCMYK");
            cs->base = PS_MakeColorSpace(&device, flags);
            if (!cs->base) { ok = false; break; }
            cs->components = uint8_t(nObj.v.i);
        } else {
            ok = false;
        }
        break;
    }
    default: {
        // The CIE, Cal and Lab families; a PDF dictionary may be given by reference.
        if (!element(1) || !resolved(&e) || e.type != PS_TDICT) {
            PS_SetError(PSE_TYPECHECK);
            ok = false;
            break;
        }
        cs->params = e;
        cs->components = (family == PS_CS_CIEABC || family == PS_CS_CALRGB || family == PS_CS_LAB) ? 3 : 1;
        if (family == PS_CS_CALRGB && g_ps->colorManaged && PS_SetCalColorSpace) PS_SetCalColorSpace(cs, &op);
        if (family == PS_CS_LAB && g_ps->colorManaged && PS_SetLabColorSpace) PS_SetLabColorSpace(cs, &op);
        break;
    }
    }
    --g_makeDepth;
    if (!ok) {
        // A half-built record can be released as it is, since newRecord nulled the cells and owns
        // names only the blocks really allocated.
        PS_ReleaseStream(cs);
        if (!g_ps->error) PS_SetError(PSE_TYPECHECK);
        return nullptr;
    }
    // Left until now because the initial tints of DeviceN depend on components.
    initialColor(cs);
    return cs;
}

// A name of the current space's family gives back the same record with one more reference, its
// colour unchanged. Either way the caller ends up with a reference of its own to release.
PsColorSpace* PS_LookupColorSpace(const PsObject* operand, PsColorSpace* current, int flags) {
    if (current && isName(*operand) && nameFamily(*operand, true) == current->family) {
        PS_AddRef(current);
        return current;
    }
    return PS_MakeColorSpace(operand, flags);
}

// The base, the lookup bytes and the stream samples are duplicated, while the ICC link is shared
// and counted. The copy can therefore change its colour, and its base's, without disturbing the
// source. Null for no source, a family out of range or lack of memory.
PsColorSpace* PS_CopyColorSpace(const PsColorSpace* src) {
    if (!src || src->family < 1 || src->family > 13) return nullptr;
    PsColorSpace* cs = newRecord(src->family);
    if (!cs) return nullptr;
    if (src->base && !(cs->base = PS_CopyColorSpace(src->base))) {
        PS_ReleaseStream(cs);
        return nullptr;
    }
    cs->params = src->params;
    cs->colorant = src->colorant;
    for (int i = 0; i < PS_CS_CELLS; ++i) {
        cs->tint[i] = src->tint[i];
        cs->function[i] = src->function[i];
    }
    // The functions go with the copy: a copied Separation must still evaluate its tint.
    cs->functionCount = src->functionCount;
    cs->stitching = src->stitching;
    cs->subFunction = src->subFunction;
    cs->hival = src->hival;
    cs->lookup = src->lookup;
    // Until the new block is in place, tint[0] of the copy points to the source's samples. Bit 2
    // is therefore set only afterwards; set earlier, releasing the copy would free memory the
    // source still uses.
    if (src->owns & 2) {
        // A stream function's samples: the copy keeps its own.
        const int32_t n = src->tint[0].length;
        auto* samples = static_cast<uint8_t*>(std::malloc(size_t(n > 0 ? n : 0) + 1));
        if (!samples) {
            PS_MakeNull(&cs->tint[0]);
            PS_ReleaseStream(cs);
            return nullptr;
        }
        if (n > 0) std::memcpy(samples, PS_Ptr(&src->tint[0]), size_t(n));
        PS_MakeString(&cs->tint[0], samples, n);
        cs->owns |= 2;
    }
    cs->icc = src->icc;
    // Each record holding the link counts as one reference, which PS_FreeColorSpace gives back.
    PS_RetainIccLink(cs->icc);
    cs->labSet = src->labSet;
    cs->lab = src->lab;
    if (src->lookupData) {
        cs->lookupData = static_cast<uint8_t*>(std::malloc(size_t(src->lookupSize > 0 ? src->lookupSize : 1)));
        if (!cs->lookupData) {
            PS_ReleaseStream(cs);
            return nullptr;
        }
        if (src->lookupSize > 0) std::memcpy(cs->lookupData, src->lookupData, size_t(src->lookupSize));
        cs->lookupSize = src->lookupSize;
        cs->owns |= 1;
    }
    cs->components = src->components;
    std::memcpy(cs->color, src->color, sizeof cs->color);
    cs->patternDict = src->patternDict;
    cs->paintType = src->paintType;
    return cs;
}

// The link starts with one reference, the caller's. On failure the transform is not destroyed and
// remains the caller's to dispose of.
PsIccLink* PS_NewIccLink(void* transform, int32_t components) {
    auto* link = static_cast<PsIccLink*>(std::malloc(sizeof(PsIccLink)));
    if (!link) return nullptr;
    *link = PsIccLink{1, components, transform};
    return link;
}
void PS_RetainIccLink(PsIccLink* link) {
    if (link) ++link->refs;
}
void PS_ReleaseIccLink(PsIccLink* link) {
    // The transform goes with the last reference, so it lasts as long as any copied space that
    // shares it.
    if (!link || --link->refs > 0) return;
    if (link->transform) PIL_DestroyColorTransform(link->transform);
    std::free(link);
}

// Frees the buffers marked in owns and gives up one reference to the link and the base. The base
// is released rather than freed outright, because it is a counted record itself. Unmarked lookups
// and tints belong elsewhere and are left alone.
void PS_FreeColorSpace(PsColorSpace* cs) {
    if (!cs) return;
    PS_ReleaseIccLink(cs->icc);
    cs->icc = nullptr;
    PsColorSpace* base = cs->base;
    cs->base = nullptr;
    if (cs->owns & 1) std::free(cs->lookupData);
    cs->lookupData = nullptr;
    if (cs->owns & 2) std::free(PS_Ptr(&cs->tint[0]));
    PS_MakeNull(&cs->tint[0]);
    if (base) PS_ReleaseStream(base);
    PS_FreeObject(cs);
}

// The number of operands a colour takes. A pattern with paintType 1 brings its own colours and
// takes none; an uncoloured one takes those of its base.
int32_t PS_ColorSpaceComponents(const PsColorSpace* cs) {
    if (!cs) return 0;
    if (cs->family == PS_CS_SEPARATION) return 1;
    if (cs->family == PS_CS_PATTERN && cs->paintType == 1) return 0;
    return cs->components;
}
// Despite its name this gives the family code, and 0 for no space.
int32_t PS_GetCount(const PsColorSpace* cs) { return cs ? cs->family : 0; }
int32_t PS_ColorSpaceBaseFamily(const PsColorSpace* cs) { return cs && cs->base ? cs->base->family : 0; }

// Here 0 is success and 1 failure, the reverse of the colour functions in this file. Base spaces
// are written as nested arrays.
int PS_ColorSpaceToArray(const PsColorSpace* cs, PsObject* out) {
    if (!cs || cs->family < 1 || cs->family > 13) return 1;
    int32_t length = 1;
    switch (cs->family) {
    case 1: case 2: case 9: case 10: case 11: length = 2; break;
    case 6: case 7: case 13: length = 4; break;
    case 8: length = cs->base ? 2 : 1; break;
    default: break;
    }
    if (PS_MakeArray(out, 0, length) != 0) return 1;
    PsObject v;
    // Depends on kFamilies being ordered by code; the range check at the top keeps the index
    // inside it.
    PS_MakeName(&v, kFamilies[cs->family - 1].name);
    PS_ArrayPut(out, 0, &v);
    switch (cs->family) {
    case 1: case 2: case 9: case 10: case 11: PS_ArrayPut(out, 1, &cs->params); break;
    case 6: case 13:
        PS_ArrayPut(out, 1, &cs->colorant);
        if (cs->base && PS_ColorSpaceToArray(cs->base, &v) == 0) PS_ArrayPut(out, 2, &v);
        PS_ArrayPut(out, 3, cs->function[0].type == PS_TDICT ? &cs->function[0] : &cs->tint[0]);
        break;
    case 7:
        if (cs->base && PS_ColorSpaceToArray(cs->base, &v) == 0) PS_ArrayPut(out, 1, &v);
        PS_MakeInteger(&v, cs->hival);
        PS_ArrayPut(out, 2, &v);
        if (cs->lookupData) {
            // The string gets the full length the hival calls for, with zeros where the table was
            // short: hival 3 over an RGB base gives 12 bytes.
            const int64_t want = int64_t(cs->hival + 1) * baseBytes(cs->base);
            auto* bytes = static_cast<uint8_t*>(PS_VMAlloc(size_t(want)));
            if (!bytes) return 1;
            for (int64_t i = 0; i < want; ++i) bytes[i] = i < cs->lookupSize ? cs->lookupData[i] : 0;
            PS_MakeString(&v, bytes, int32_t(want));
            PS_ArrayPut(out, 3, &v);
        } else {
            PS_ArrayPut(out, 3, &cs->lookup);
        }
        break;
    case 8:
        if (cs->base && PS_ColorSpaceToArray(cs->base, &v) == 0) PS_ArrayPut(out, 1, &v);
        break;
    default: break;
    }
    return 0;
}

int PS_SetColorComponents(PsColorSpace* cs, const PsObject* cells, int32_t n) {
    if (n > PS_CS_CELLS) n = PS_CS_CELLS;
    float v[PS_CS_CELLS];
    for (int32_t i = 0; i < n; ++i) {
        // All operands are checked before any cell is written, so a wrong type leaves the old
        // colour whole.
        if (!isNumber(cells[i])) return fail(PSE_TYPECHECK);
        v[i] = numberOf(cells[i]);
    }
    const int32_t f = cs->family;
    // The device, Separation, ICCBased and DeviceN components are held to 0 to 1, with NaN
    // becoming 0. The others pass as given, since an Indexed value such as 200 or a Lab value such
    // as -40 is legitimate.
    const bool clamp = f == 3 || f == 4 || f == 5 || f == 6 || f == 12 || f == 13;
    for (int32_t i = 0; i < n; ++i) {
        float x = v[i];
        if (clamp) x = !(x > 0) ? 0 : x > 1 ? 1 : x;
        cs->color[i] = x;
    }
    return 1;
}

int32_t PS_ColorComponentsToObjects(const PsColorSpace* cs, PsObject* out) {
    const int32_t n = PS_ColorSpaceComponents(cs);
    for (int32_t i = 0; i < n; ++i) {
        const float v = cs->color[i];
        // Whole values go back as integers, so 1.0 returns as 1 and 0.5 stays real. The limit
        // keeps the cast within 32 bits.
        if (std::fabs(v) < 2e9f && v == std::trunc(v)) PS_MakeInteger(&out[i], int32_t(v));
        else PS_MakeReal(&out[i], v);
    }
    return n;
}

// Stores the dictionary only after its checks, so a refused pattern leaves the previous one in
// place. The paintType kept here decides whether PS_ColorSpaceComponents counts any operands.
int PS_SetPatternDict(PsColorSpace* cs, const PsObject* dict) {
    if (!dict || dict->type != PS_TDICT) return fail(PSE_TYPECHECK);
    PsObject pt, type;
    if (!dictEntry(*dict, "PaintType", &pt)) {
        // A shading pattern has no PaintType: it paints its own colours, as a coloured tiling.
        if (dictEntry(*dict, "PatternType", &type) && type.type == PS_TINT && type.v.i == 2) {
            cs->patternDict = *dict;
            cs->paintType = 1;
            return 1;
        }
        return 0;
    }
    if (pt.type != PS_TINT) return fail(PSE_TYPECHECK);
    if (pt.v.i != 1 && pt.v.i != 2) return fail(PSE_RANGECHECK);
    cs->patternDict = *dict;
    cs->paintType = pt.v.i;
    return 1;
}

int PS_ColorToRGB(PsColorSpace* cs, float* r, float* g, float* b) {
    const float* c = cs->color;
    switch (cs->family) {
    case PS_CS_CALRGB: {
        // Through the space's own transform under colour management (kept with the record, so a
        // stroke or restored space keeps its own); without one, as they are.
        float v[3];
        // CalRGB uses the same kind of link as ICCBased, so both pass through managedRgb.
        if (managedRgb(cs, v)) {
            *r = v[0], *g = v[1], *b = v[2];
            return 1;
        }
        *r = c[0], *g = c[1], *b = c[2];
        return 1;
    }
    case PS_CS_CIEABC:
    case PS_CS_RGB:
        *r = c[0], *g = c[1], *b = c[2];
        return 1;
    // Black is added to each ink and the sum capped at 1: inks 0.2, 0, 0 with black 0.3 give 0.5,
    // 0.7, 0.7.
    case PS_CS_CMYK:
        *r = 1 - std::fmin(1.0f, c[0] + c[3]);
        *g = 1 - std::fmin(1.0f, c[1] + c[3]);
        *b = 1 - std::fmin(1.0f, c[2] + c[3]);
        return 1;
    case PS_CS_PATTERN:
        if (!cs->base) {
            *r = c[0], *g = c[1], *b = c[2];
            return 1;
        }
        [[fallthrough]];
    case PS_CS_SEPARATION:
    case PS_CS_DEVICEN:
    case PS_CS_INDEXED:
        // The colour is first brought to the base, then the base converts it, which repeats down
        // the chain until a space without a base is reached.
        return toBase(cs) ? PS_ColorToRGB(cs->base, r, g, b) : 0;
    case PS_CS_ICC: {
        float v[3];
        if (managedRgb(cs, v)) {
            *r = v[0], *g = v[1], *b = v[2];
            return 1;
        }
        if (!cs->base) return 1;
        return toBase(cs) ? PS_ColorToRGB(cs->base, r, g, b) : 0;
    }
    case PS_CS_LAB: {
        // Under colour management by the space's own white point and ranges; without, or
        // when the white point was unusable, as for the output's white with no range.
        float v[3];
        const bool managed = cs->labSet && g_ps && g_ps->colorManaged;
        if ((!managed || PS_LabToRgbFloatWith(&cs->lab, c, v) != 0) && PS_LabToRgbFloatWith(pdf_PlainLabParams(), c, v) != 0)
            return 0;
        *r = v[0], *g = v[1], *b = v[2];
        return 1;
    }
    // The single-component families give their one value to all three channels.
    default:
        *r = *g = *b = c[0];
        return 1;
    }
}

int PS_ColorToCMYK(PsColorSpace* cs, float* c, float* m, float* y, float* k) {
    const float* v = cs->color;
    switch (cs->family) {
    case PS_CS_CIEABC:
    case PS_CS_RGB:
    case PS_CS_CALRGB: {
        *c = 1 - v[0], *m = 1 - v[1], *y = 1 - v[2];
        // The smallest ink is the gray share of the colour. For RGB 0.2, 0.5, 0.6 the inks are
        // 0.8, 0.5, 0.4 and the share 0.4; if both procedures return 0.4, the result is 0.4, 0.1,
        // 0 with black 0.4.
        const float k0 = std::fmin(*c, std::fmin(*m, *y));
        // Without the procedures nothing is removed and no black is added, so the colour stays in
        // three inks.
        float u = 0, gk = 0;
        const PsGState* g = PS_GS();
        if (g && g->undercolorRemoval.type == PS_TARRAY && !runNumber(g->undercolorRemoval, k0, &u)) return 0;
        if (g && g->blackGeneration.type == PS_TARRAY && !runNumber(g->blackGeneration, k0, &gk)) return 0;
        *c -= u, *m -= u, *y -= u;
        *k = gk;
        return 1;
    }
    // Gray is printed with black alone: 0.25 becomes black 0.75.
    case PS_CS_CIEA:
    case PS_CS_GRAY:
    case PS_CS_CALGRAY:
        *c = *m = *y = 0;
        *k = 1 - v[0];
        return 1;
    case PS_CS_CMYK:
        *c = v[0], *m = v[1], *y = v[2], *k = v[3];
        return 1;
    case PS_CS_SEPARATION:
    case PS_CS_DEVICEN:
    case PS_CS_INDEXED:
    case PS_CS_ICC:
        return toBase(cs) ? PS_ColorToCMYK(cs->base, c, m, y, k) : 0;
    case PS_CS_PATTERN:
        if (!cs->base) return 1;
        return toBase(cs) ? PS_ColorToCMYK(cs->base, c, m, y, k) : 0;
    default:
        return 1;
    }
}

int PS_ColorToGray(PsColorSpace* cs, float* gray) {
    const float* v = cs->color;
    switch (cs->family) {
    case PS_CS_CIEABC:
    case PS_CS_RGB:
    case PS_CS_CALRGB:
        *gray = 0.3f * v[0] + 0.59f * v[1] + 0.11f * v[2];
        return 1;
    // The inks are weighted like the RGB channels they absorb, and black counts in full: 0.5 of
    // each colour ink without black gives gray 0.5.
    case PS_CS_CMYK:
        *gray = 1 - std::fmin(1.0f, 0.3f * v[0] + 0.59f * v[1] + 0.11f * v[2] + v[3]);
        return 1;
    default: {
        float rgb[3];
        if (cs->family == PS_CS_ICC && managedRgb(cs, rgb)) {
            *gray = 0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
            return 1;
        }
        if (cs->base) return toBase(cs) ? PS_ColorToGray(cs->base, gray) : 0;
        *gray = v[0];
        return 1;
    }
    }
}


// Wraps a shading as a Separation record: color[0] is the shading's parameter, the functions are
// its tint transform and the shading's own space is the base. The usual conversions then give the
// colour at a parameter. Null with an error set when an entry is missing or unusable.
PsColorSpace* PS_MakeShadingColorSpace(const PsObject* shading, PsObject* bounds, PsObject* domain, PsObject* encode) {
    PsObject space, function;
    if (!dictEntry(*shading, "ColorSpace", &space) || !resolved(&space) ||
        !dictEntry(*shading, "Function", &function) || !resolved(&function)) {
        PS_SetError(PSE_UNDEFINED);
        return nullptr;
    }
    PsColorSpace* cs = newRecord(PS_CS_SEPARATION);
    if (!cs) return nullptr;
    cs->components = 1;
    bool ok = (cs->base = PS_MakeColorSpace(&space, 0)) != nullptr;
    // The functions (one per output, or a stitching function's pieces) into the cells.
    auto take = [&](const PsObject& list) {
        const int32_t n = list.length < PS_CS_CELLS ? list.length : PS_CS_CELLS;
        if (n < 1) return false;
        for (int32_t i = 0; i < n; ++i) {
            PsObject f;
            if (PS_ArrayGet(&list, i, &f) != 0 || !resolved(&f) || f.type != PS_TDICT) return false;
            cs->function[i] = f;
        }
        // evalTint compares this count with the base's components when there are several
        // functions, so a wrong number shows up at conversion and not here.
        cs->functionCount = uint8_t(n);
        return true;
    };
    if (ok && function.type == PS_TARRAY) {
        ok = take(function);
    } else if (ok && function.type == PS_TDICT) {
        PsObject type, list;
        // The pieces of a stitching function go into the cells, while its bounds, domain and
        // encoding go to the caller, who picks the piece through subFunction; evalTint passes
        // color[0] to that piece as it stands.
        if (dictEntry(function, "FunctionType", &type) && type.type == PS_TINT && type.v.i == 3) {
            ok = dictEntry(function, "Functions", &list) && list.type == PS_TARRAY && take(list);
            cs->stitching = 1;
            // Missing entries come back as null objects. For any other kind of function the three
            // outputs are not written at all.
            if (bounds && !dictEntry(function, "Bounds", bounds)) PS_MakeNull(bounds);
            if (domain && !dictEntry(function, "Domain", domain)) PS_MakeNull(domain);
            if (encode && !dictEntry(function, "Encode", encode)) PS_MakeNull(encode);
        } else {
            cs->function[0] = function;
        }
    } else {
        ok = false;
    }
    if (!ok) {
        PS_ReleaseStream(cs);
        if (!g_ps->error) PS_SetError(PSE_TYPECHECK);
        return nullptr;
    }
    initialColor(cs);
    return cs;
}
