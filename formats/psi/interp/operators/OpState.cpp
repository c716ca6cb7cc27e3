// Device colour, the palette, and the colour operators of the graphics state: spaces,
// components, HSB, transfer, black generation, undercolour removal and the screens.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cspace.h"

namespace {
// M_NUM joins the integer and real bits, so either kind of number is accepted; the value must then
// be read according to its type.
enum : uint32_t { M_NUM = 0x3, M_ARRAY = 0x80, M_PROC = 0x1000 };
enum : int32_t { kDeviceFillCode = 20 };

int fail(int code) {
    PS_SetError(code);
    return 1;
}
PsGState* gs() { return PS_GS(); }
// Falls back to the global device when there is no interpreter. The result can be null, which
// PS_GetDeviceColor treats as a grey device.
const PsDevice* device() { return g_ps ? &g_ps->device : g_psDevice; }

PsColorSpace* deviceGray() {
    PsObject n;
    PS_MakeName(&n, "DeviceGray");
    return PS_MakeColorSpace(&n, 0);
}
// An empty slot is a valid state and is filled with DeviceGray on first use. Null comes back when
// that space cannot be made, so callers test for it.
PsColorSpace* space(void** slot) {
    if (!*slot) *slot = deviceGray();
    return static_cast<PsColorSpace*>(*slot);
}

// ColorSpaceMode 1 on the dictionary stack: setcolorspace and setcolor act on the stroke.
bool strokeMode() {
    PsObject v;
    // A missing name simply means "not the stroke", so the error code from before the lookup is
    // put back.
    const int32_t saved = g_ps->error;
    if (PS_LoadStr("ColorSpaceMode", &v) != 0) {
        g_ps->error = saved;
        return false;
    }
    return v.type == PS_TINT && v.v.i == 1;
}

// Works on a copy seeded with the present colour. A failed conversion thus leaves the state as it
// was, and a colour model that PS_GetDeviceColor does not handle keeps the former values.
int refreshDeviceColor(int which) {
    PsGState* g = gs();
    int16_t c[4];
    std::memcpy(c, which ? g->strokeDeviceColor : g->fillDeviceColor, sizeof c);
    if (PS_GetDeviceColor(c, which) != 0) return 1;
    std::memcpy(which ? g->strokeDeviceColor : g->fillDeviceColor, c, sizeof c);
    return 0;
}

int pushComponents(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (PS_PushReal(v[i]) != 0) return 1;
    return 0;
}
// An unset procedure is handed out as an empty executable array, so the program gets an object it
// can run or set again.
int pushProc(const PsObject& o) {
    if (o.type != PS_TNULL) return PS_Push(&o);
    PsObject empty;
    if (PS_MakeArray(&empty, PS_AEXEC, 0) != 0) return 1;
    return PS_Push(&empty);
}
int procOperand(int32_t depth, PsObject* out) {
    PsObject* o;
    if (PS_GetTypedOperand(M_PROC | M_ARRAY, &o, depth) != 0) return 1;
    *out = *o;
    return 0;
}

// ---- operators ----
int setSpace(const PsObject* operand) {
    PsGState* g = gs();
    const int which = strokeMode() ? 1 : 0;
    void** slot = which ? &g->strokeColorSpace : &g->fillColorSpace;
    // The lookup may give back the very record that is in the slot. A different one replaces and
    // releases the old; the same one stays and has its colour reset.
    PsColorSpace* cs = PS_LookupColorSpace(operand, static_cast<PsColorSpace*>(*slot), 0);
    if (!cs) return 1;
    if (cs != *slot) {
        if (*slot) PS_ReleaseStream(*slot);
        *slot = cs;
    } else {
        // The lookup's reference on the reused record is not kept twice.
        PS_ReleaseStream(cs);
        std::memset(cs->color, 0, sizeof cs->color);
        // All zeros would mean no ink, that is white, so the initial CMYK colour needs its black
        // component at 1.
        if (cs->family == PS_CS_CMYK) cs->color[3] = 1;
    }
    refreshDeviceColor(which);
    return 0;
}
int opSetcolorspace(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    const PsObject operand = *o;
    if (setSpace(&operand) != 0) return 1;
    // The operand is removed only on success, so a rejected space stays on the stack.
    return PS_Pop(1);
}

// Takes the colour from the operand stack. A pattern space expects its dictionary on top and any
// components beneath it; other spaces take components alone.
int setColor() {
    PsGState* g = gs();
    const int which = strokeMode() ? 1 : 0;
    PsColorSpace* cs = space(which ? &g->strokeColorSpace : &g->fillColorSpace);
    if (!cs) return 1;
    if (cs->family == PS_CS_PATTERN) {
        PsObject* d;
        if (PS_GetOperand(&d, 0) != 0) return 1;
        const PsObject dict = *d;
        if (!PS_SetPatternDict(cs, &dict)) {
            if (!g_ps->error) PS_SetError(PSE_TYPECHECK);
            return 1;
        }
        PS_Pop(1);
    }
    const int32_t n = PS_ColorSpaceComponents(cs);
    if (PS_StackCount(&g_ps->ostack) < n) return fail(PSE_STACKUNDERFLOW);
    PsObject cells[PS_CS_CELLS];
    // Puts the deepest operand first: for three components, cells 0, 1, 2 come from depths 2, 1,
    // 0, the order in which the program pushed them.
    for (int32_t i = 0; i < n && i < PS_CS_CELLS; ++i) cells[i] = *PS_StackAt(&g_ps->ostack, n - 1 - i);
    if (!PS_SetColorComponents(cs, cells, n)) return 1;
    PS_Pop(n);
    refreshDeviceColor(which);
    return 0;
}
int opSetcolor(int) {
    PsGState* g = gs();
    // The call is made before setColor, while the state still holds the old colour.
    if (g_ps->imageFill && !g->nullDevice && g_ps->deviceCall) g_ps->deviceCall(kDeviceFillCode, nullptr);
    return setColor();
}

int setDevice(const char* name, int32_t n) {
    PsObject* o;
    // The types are checked before the space is changed, so a wrong operand leaves the state
    // alone. The numbers stay on the stack for setColor to take.
    for (int32_t i = 0; i < n; ++i)
        if (PS_GetTypedOperand(M_NUM, &o, i) != 0) return 1;
    PsObject space;
    PS_MakeName(&space, name);
    // As setSpace and setColor both ask strokeMode, setgray, setrgbcolor and setcmykcolor also act
    // on the stroke when ColorSpaceMode is 1.
    if (setSpace(&space) != 0) return 1;
    return setColor();
}
int opSetgray(int) { return setDevice("DeviceGray", 1); }
int opSetrgbcolor(int) { return setDevice("DeviceRGB", 3); }
int opSetcmykcolor(int) { return setDevice("DeviceCMYK", 4); }
int opSethsbcolor(int) {
    PsObject* o[3];
    // Hue is the deepest operand, so o[0] comes from depth 2 and brightness from depth 0.
    for (int i = 0; i < 3; ++i)
        if (PS_GetTypedOperand(M_NUM, &o[i], 2 - i) != 0) return 1;
    float v[3];
    for (int i = 0; i < 3; ++i) v[i] = o[i]->type == PS_TINT ? float(o[i]->v.i) : o[i]->v.r;
    float r, g, b;
    PS_HSBToRGB(v[0], v[1], v[2], &r, &g, &b);
    PsObject space;
    PS_MakeName(&space, "DeviceRGB");
    if (setSpace(&space) != 0) return 1;
    // The HSB operands are replaced by the RGB values once the space is set, and setColor then
    // reads them as if the program had pushed them.
    PS_Pop(3);
    const float rgb[3] = {r, g, b};
    pushComponents(rgb, 3);
    return setColor();
}

// The operators below that report the current colour go through this slot and do not consult
// strokeMode.
PsColorSpace* fillSpace() { return space(&gs()->fillColorSpace); }
int opCurrentgray(int) {
    float v = 0;
    PsColorSpace* cs = fillSpace();
    // A colour that cannot be converted reads as 0; it is a failure only if the conversion has set
    // an error.
    if (!cs || !PS_ColorToGray(cs, &v)) return g_ps->error ? 1 : PS_PushReal(0);
    return PS_PushReal(v);
}
int opCurrentrgbcolor(int) {
    float v[3] = {0, 0, 0};
    PsColorSpace* cs = fillSpace();
    if (!cs || !PS_ColorToRGB(cs, &v[0], &v[1], &v[2])) {
        // Without an error the operator still succeeds and pushes v, which starts out as zeros.
        if (g_ps->error) return 1;
    }
    return pushComponents(v, 3);
}
int opCurrentcmykcolor(int) {
    float v[4] = {0, 0, 0, 0};
    PsColorSpace* cs = fillSpace();
    if (!cs || !PS_ColorToCMYK(cs, &v[0], &v[1], &v[2], &v[3])) {
        if (g_ps->error) return 1;
    }
    return pushComponents(v, 4);
}
int opCurrenthsbcolor(int) {
    float v[3] = {0, 0, 0};
    PsColorSpace* cs = fillSpace();
    if (!cs || !PS_ColorToRGB(cs, &v[0], &v[1], &v[2])) {
        if (g_ps->error) return 1;
    }
    float h, s, b;
    PS_RGBToHSB(v[0], v[1], v[2], &h, &s, &b);
    const float hsb[3] = {h, s, b};
    return pushComponents(hsb, 3);
}
int opCurrentcolor(int) {
    PsColorSpace* cs = fillSpace();
    if (!cs) return 1;
    PsObject cells[PS_CS_CELLS];
    const int32_t n = PS_ColorComponentsToObjects(cs, cells);
    // Components go first and the pattern dictionary last, matching the order in which setColor
    // takes them.
    for (int32_t i = 0; i < n; ++i)
        if (PS_Push(&cells[i]) != 0) return 1;
    if (cs->family == PS_CS_PATTERN) {
        if (cs->patternDict.type == PS_TDICT) return PS_Push(&cs->patternDict);
        // A pattern space that has no dictionary yet gives a new one, so a dictionary is on top in
        // either case.
        PsObject d;
        if (PS_MakeDict(&d, 1) != 0) return 1;
        return PS_Push(&d);
    }
    return 0;
}
int opCurrentcolorspace(int) {
    PsColorSpace* cs = fillSpace();
    PsObject a;
    if (!cs || PS_ColorSpaceToArray(cs, &a) != 0) return 1;
    return PS_Push(&a);
}

int opSettransfer(int) {
    PsObject p;
    if (procOperand(0, &p) != 0) return 1;
    PsGState* g = gs();
    for (int i = 0; i < 3; ++i) g->transfer[i] = p;
    PS_MakeNull(&g->transfer[3]);
    PS_Pop(1);
    refreshDeviceColor(0);
    refreshDeviceColor(1);
    return 0;
}
int opCurrenttransfer(int) { return pushProc(gs()->transfer[3]); }
int opSetcolortransfer(int) {
    PsObject p[4];
    // Depth 3 - i puts the deepest procedure in p[0]. All four are fetched before any is stored,
    // so a type error leaves the transfer functions unchanged.
    for (int i = 0; i < 4; ++i)
        if (procOperand(3 - i, &p[i]) != 0) return 1;
    PsGState* g = gs();
    for (int i = 0; i < 4; ++i) g->transfer[i] = p[i];
    PS_Pop(4);
    // The stored device colours were computed through the old transfer functions, so fill and
    // stroke are both worked out again.
    refreshDeviceColor(0);
    refreshDeviceColor(1);
    return 0;
}
int opCurrentcolortransfer(int) {
    for (int i = 0; i < 4; ++i)
        if (pushProc(gs()->transfer[i]) != 0) return 1;
    return 0;
}
// The field changes only after the operand has passed the type check in procOperand.
int setProc(PsObject* field) {
    PsObject p;
    if (procOperand(0, &p) != 0) return 1;
    *field = p;
    return PS_Pop(1);
}
int opSetblackgeneration(int) { return setProc(&gs()->blackGeneration); }
int opSetundercolorremoval(int) { return setProc(&gs()->undercolorRemoval); }
int opCurrentblackgeneration(int) { return pushProc(gs()->blackGeneration); }
int opCurrentundercolorremoval(int) { return pushProc(gs()->undercolorRemoval); }

int opSetcolorscreen(int) {
    PsObject* o;
    float freq[4], angle[4];
    PsObject proc[4];
    for (int i = 0; i < 4; ++i) {
        // The operands form four groups of frequency, angle and procedure, the first group
        // deepest: i = 0 reads depths 11, 10, 9 and i = 3 reads 2, 1, 0.
        const int32_t d = 11 - 3 * i;
        if (PS_GetTypedOperand(M_NUM, &o, d) != 0) return 1;
        freq[i] = o->type == PS_TINT ? float(o->v.i) : o->v.r;
        if (PS_GetTypedOperand(M_NUM, &o, d - 1) != 0) return 1;
        angle[i] = o->type == PS_TINT ? float(o->v.i) : o->v.r;
        if (PS_GetOperand(&o, d - 2) != 0) return 1;
        proc[i] = *o;
    }
    PsGState* g = gs();
    // Storing starts after all twelve operands were read, so a bad one cannot leave the screens
    // half changed.
    for (int i = 0; i < 4; ++i) {
        g->screenFrequency[i] = freq[i];
        // An angle is taken modulo a turn: a huge one would not fit the stored integer.
        g->screenAngle[i] = std::isfinite(angle[i]) ? int32_t(std::fmod(angle[i], 360.0f)) : 0;
        g->screenSpot[i] = proc[i];
    }
    return PS_Pop(12);
}
int opCurrentcolorscreen(int) {
    const PsGState* g = gs();
    // Pushes the groups in the order opSetcolorscreen reads them, so the result can be passed
    // straight back to it.
    for (int i = 0; i < 4; ++i) {
        if (PS_PushReal(g->screenFrequency[i]) != 0 || PS_PushReal(float(g->screenAngle[i])) != 0) return 1;
        if (pushProc(g->screenSpot[i]) != 0) return 1;
    }
    return 0;
}
}  // namespace

PsColorSpace* PS_FillSpace(PsGState* g) { return space(&g->fillColorSpace); }
PsColorSpace* PS_StrokeSpace(PsGState* g) { return space(&g->strokeColorSpace); }

// Expects g to be a plain copy of another state, with slots that still point to the source's
// records. They are overwritten without a release because the source goes on owning them. An empty
// slot stays empty until space() fills it.
void PS_GStateCopyColors(PsGState* g) {
    // A saved state keeps its own colour: the copies are not shared with the source.
    g->fillColorSpace = g->fillColorSpace ? PS_CopyColorSpace(static_cast<PsColorSpace*>(g->fillColorSpace)) : nullptr;
    g->strokeColorSpace =
        g->strokeColorSpace ? PS_CopyColorSpace(static_cast<PsColorSpace*>(g->strokeColorSpace)) : nullptr;
}
void PS_GStateReleaseColors(PsGState* g) {
    void* f = g->fillColorSpace;
    void* s = g->strokeColorSpace;
    // The slots are cleared before the releases, so the state does not point at a released record
    // and a second call finds nothing to release.
    g->fillColorSpace = g->strokeColorSpace = nullptr;
    if (f) PS_ReleaseStream(f);
    if (s) PS_ReleaseStream(s);
}

// Runs the component's transfer procedure with the value on the operand stack and takes the top
// object back as the result. A null procedure means identity: the value is left alone and 0 is
// returned.
int PS_ApplyTransfer(int component, float* value) {
    const PsGState* g = gs();
    if (!g || component < 0 || component > 3 || g->transfer[component].type == PS_TNULL) return 0;
    if (PS_PushReal(*value) != 0) return 1;
    PsObject p = g->transfer[component];
    // Only the local copy is marked executable. The setters also accept plain arrays, which would
    // otherwise count as data and not be run.
    p.attr |= PS_AEXEC;
    // A transfer procedure may itself set a colour, which leads back here through
    // refreshDeviceColor. Eight nested runs are allowed; the next one gives limitcheck.
    if (PS_ColorEvalDepth() >= 8) return fail(PSE_LIMITCHECK);
    ++PS_ColorEvalDepth();
    PS_RunObject(&p);
    // Lowered before the error test, so a failing procedure does not use up a level for good.
    --PS_ColorEvalDepth();
    if (g_ps->error) return 1;
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    if (o->type != PS_TINT && o->type != PS_TREAL) return fail(PSE_TYPECHECK);
    *value = o->type == PS_TINT ? float(o->v.i) : o->v.r;
    return PS_Pop(1);
}

// The device's colour model decides what out holds: 2 is RGB, 3 is CMYK, 4 is grey. For another
// model the function returns 0 and leaves out untouched, so the caller must fill it beforehand, as
// refreshDeviceColor does.
int PS_GetDeviceColor(int16_t out[4], int which) {
    PsGState* g = gs();
    if (!g) return 1;
    PsColorSpace* cs = which ? PS_StrokeSpace(g) : PS_FillSpace(g);
    if (!cs) return 1;
    const PsDevice* d = device();
    const int32_t model = d ? d->paintColorModel : 4;
    switch (model) {
    case 2: {
        float v[3];
        if (!PS_ColorToRGB(cs, &v[0], &v[1], &v[2])) return 1;
        for (int i = 0; i < 3; ++i) {
            if (PS_ApplyTransfer(i, &v[i]) != 0) return 1;
            // The fraction is cut off, not rounded: 0.5 gives 127. The limits are needed because a
            // transfer procedure can return any number.
            const double x = std::isfinite(v[i]) ? std::trunc(double(v[i]) * 255) : 0;
            out[i] = int16_t(x < 0 ? 0 : x > 255 ? 255 : x);
        }
        out[3] = 0;
        return 0;
    }
    case 3: {
        float v[4];
        if (!PS_ColorToCMYK(cs, &v[0], &v[1], &v[2], &v[3])) return 1;
        for (int i = 0; i < 4; ++i) {
            // Transfer functions work on additive values, where 1 means no ink, so the ink amount
            // is complemented before the call and again after it.
            float t = 1 - v[i];
            if (PS_ApplyTransfer(i, &t) != 0) return 1;
            // The factor just above 255 makes up for small rounding losses in the two
            // subtractions, which truncation could turn into a whole step. Full ink still gives
            // 255 and 0.5 gives 127.
            const double x = std::isfinite(t) ? std::trunc((1 - double(t)) * 255.001) : 0;
            out[i] = int16_t(std::fmax(-32768.0, std::fmin(32767.0, x)));
        }
        return 0;
    }
    case 4: {
        float v;
        if (!PS_ColorToGray(cs, &v)) return 1;
        if (PS_ApplyTransfer(3, &v) != 0) return 1;
        const double x = std::isfinite(v) ? std::trunc(double(v) * 255) : 0;
        // Painters read the grey from any of the first three components.
        out[0] = out[1] = out[2] = int16_t(std::fmax(-32768.0, std::fmin(32767.0, x)));
        out[3] = 0;
        return 0;
    }
    default: return 0;
    }
}

// Fills the palette and records in g the cube and ramp sizes. PS_ColorToPixel computes indices
// from those sizes, so it needs the state that was filled along with this palette. Returns 1, with
// nothing changed, when the request is too small or there is no palette storage.
int PS_BuildDevicePalette(PsDevice* d, PsGState* g, int32_t requested) {
    const int32_t model = d->paintColorModel;
    int32_t R = requested;
    if (R < (model == 4 ? 4 : 10)) return 1;
    if (R > (model == 4 ? 256 : 1024)) R = model == 4 ? 256 : 1024;
    if (R > PS_PALETTE_MAX) R = PS_PALETTE_MAX;
    if (!d->palette) return 1;
    // A palette count already set on the device is kept if it fits in R; otherwise all R entries
    // are used.
    const int32_t N = d->paletteCount > 0 && d->paletteCount <= R ? d->paletteCount : R;
    std::memset(d->palette, 0, sizeof d->palette[0] * size_t(R));
    if (model == 4) {
        double sum = 0;
        // Spreads the greys over 0..255: four entries are 85 apart and give 0, 85, 170, 255. A
        // single entry would divide by zero, so its step is 0.
        const double step = N > 1 ? 255.0 / (N - 1) : 0;
        for (int32_t i = 0; i < N; ++i, sum += step) d->palette[i][0] = uint16_t(sum);
        g->grayRampSize = N;
        g->cubeSize = g->cubeLevels = 0;
        d->paletteCount = N;
        return 0;
    }
    int32_t e = 2;
    if (model == 2)
        while (e * e * e < N) ++e;
    else
        while (e * (e * e + 1) < N) ++e;
    // The loops stop at the first edge that needs N entries or more, and the edge before it is
    // used. For N = 256 both models get 6: 216 and 222 are below 256, while edge 7 would need 343
    // or 350.
    const int32_t n = e - 1;
    g->cubeLevels = n;
    g->cubeSize = n * n * n;
    const double f = n > 1 ? 255.0 / (n - 1) : 0;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t k = 0; k < n; ++k)
            for (int32_t l = 0; l < n; ++l) {
                // The first component varies fastest, and PS_ColorToPixel relies on this layout.
                // With n = 6 the levels are 51 apart, so l = 1, k = 2, j = 0 is entry 13 and holds
                // 51, 102, 0.
                uint16_t* p = d->palette[l + n * k + n * n * j];
                p[0] = uint16_t(f * l);
                p[1] = uint16_t(f * k);
                p[2] = uint16_t(f * j);
            }
    if (model == 2) {
        g->grayRampSize = 0;
    } else {
        // The black ramp takes what the cube leaves of R, such as 256 - 216 = 40 entries, and
        // keeps its levels in component 3, which is 0 throughout the cube.
        g->grayRampSize = R - g->cubeSize;
        double sum = 0;
        const double step = g->grayRampSize > 1 ? 255.0 / (g->grayRampSize - 1) : 0;
        for (int32_t i = 0; i < g->grayRampSize; ++i, sum += step) d->palette[g->cubeSize + i][3] = uint16_t(sum);
    }
    d->paletteCount = g->cubeSize + g->grayRampSize;
    return 0;
}

int32_t PS_ColorToPixel(const PsDevice* d, const PsGState* g, const int16_t c[4]) {
    const int32_t model = d->paintColorModel;
    const bool blackOnly = model == 3 && c[0] == 0 && c[1] == 0 && c[2] == 0;
    if (d->flags & 0x0100) {
        // Direct index into the ramp: a grey of 128 with four entries gives 128 * 3 / 255 = 1. The
        // product comes before the division, or nearly every value would end up at 0.
        if (model == 4) return c[0] * (g->grayRampSize - 1) / 255;
        // Pure black skips the cube and uses the ramp behind it: 255 with 40 ramp entries after a
        // cube of 216 gives 39 + 216 = 255.
        if (blackOnly) return c[3] * (g->grayRampSize - 1) / 255 + g->cubeSize;
        const int32_t n = g->cubeLevels;
        int32_t i[3];
        for (int k = 0; k < 3; ++k) i[k] = c[k] * (n - 1) / 255;
        // Same order as in PS_BuildDevicePalette: for n = 6, the colour 255, 128, 0 has levels 5,
        // 2, 0 and becomes 5 + 12 + 0 = 17.
        return i[0] + n * i[1] + n * n * i[2];
    }
    // Without the flag the nearest entry is searched by the sum of absolute differences. The
    // strict comparison keeps the lowest index on a tie, and an empty palette gives 0.
    int32_t best = 0, bestDistance = 0x7fffffff;
    for (int32_t p = 0; p < d->paletteCount && d->palette; ++p) {
        const uint16_t* e = d->palette[p];
        int32_t dist;
        if (model == 4) dist = std::abs(c[0] - e[0]);
        else if (blackOnly) dist = std::abs(c[3] - e[3]);
        else dist = std::abs(c[0] - e[0]) + std::abs(c[1] - e[1]) + std::abs(c[2] - e[2]);
        if (dist < bestDistance) bestDistance = dist, best = p;
    }
    return best;
}

void PS_HSBToRGB(float h, float s, float v, float* r, float* g, float* b) {
    if (s == 0) {
        *r = *g = *b = v;
        return;
    }
    // A hue past 0..1 (however far) is taken at the nearer end, as the operands are.
    h = std::isfinite(h) ? std::clamp(h, 0.0f, 1.0f) : 0.0f;
    int i = int(h * 6);
    // A hue of exactly 1 would give sector 6, past the table. In sector 5 its f is about 1, so q
    // meets p and the result is the same red as for hue 0.
    if (i >= 6) i = 5;
    const float f = 6 * (h - i / 6.0f);
    const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    // One row for each sixth of the hue circle. Hue 0.5 at full saturation and brightness has i =
    // 3 and f = 0, so p = 0, q = 1, and the colour is 0, 1, 1.
    const float rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    *r = rgb[i][0], *g = rgb[i][1], *b = rgb[i][2];
}

void PS_RGBToHSB(float r, float g, float b, float* h, float* s, float* v) {
    // Nearly equal components count as grey with hue 0. This also keeps d away from zero for the
    // divisions below.
    if (std::fabs(r - g) < 1e-6f && std::fabs(g - b) < 1e-6f) {
        *h = 0, *s = 0, *v = r;
        return;
    }
    const float mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b)), d = mx - mn;
    *v = mx;
    *s = mx != 0 ? d / mx : 0;
    // The largest component fixes the third of the circle, and the difference of the other two the
    // place in it. For 1, 0, 0.5 this is -0.5, which wraps to 5.5 and scales to about 0.917.
    float hue = r == mx ? (g - b) / d : g == mx ? 2 + (b - r) / d : 4 + (r - g) / d;
    if (hue < 0) hue += 6;
    *h = hue * 0.16666667f;
}

int PS_RegisterColorOps(PsHandlerEntry* out, int32_t capacity) {
    const PsHandlerEntry entries[] = {
        {222, opSetcolorspace}, {221, opSetcolor}, {213, opCurrentcolor}, {214, opCurrentcolorspace},
        {150, opSetgray}, {157, opSetrgbcolor}, {147, opSetcmykcolor}, {152, opSethsbcolor},
        {33, opCurrentgray}, {41, opCurrentrgbcolor}, {28, opCurrentcmykcolor}, {35, opCurrenthsbcolor},
        {351, opSettransfer}, {287, opCurrenttransfer}, {341, opSetcolortransfer},
        {277, opCurrentcolortransfer}, {337, opSetblackgeneration}, {274, opCurrentblackgeneration},
        {353, opSetundercolorremoval}, {288, opCurrentundercolorremoval}, {340, opSetcolorscreen},
        {276, opCurrentcolorscreen},
    };
    const int32_t n = int32_t(sizeof entries / sizeof entries[0]);
    // Nothing is written when the table does not fit, and the result 0 tells the caller so;
    // otherwise the result is the number of entries copied.
    if (n > capacity) return 0;
    for (int32_t i = 0; i < n; ++i) out[i] = entries[i];
    return n;
}
