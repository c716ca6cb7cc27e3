// Smooth shadings reduced to colour stops for the device (code 22), and the fill of the PDF
// operators: plain polygons, tiling cells repeated by their box, shading patterns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cspace.h"
#include "exec.h"
#include "gfx.h"

int (*psdrv_FindPattern)(const char* name) = nullptr;
int (*PS_PdfPatternCellHook)(const PsObject* pattern) = nullptr;
void (*psdrv_SetPendingPattern)(const char* name) = nullptr;
int (*PS_ResolveReference)(const PsObject* reference, PsObject* out) = nullptr;
int (*PS_ResolveStreamDict)(const PsObject* reference, PsObject* out) = nullptr;

namespace {
const PsDevice* dev() { return g_ps ? &g_ps->device : g_psDevice; }

int fail(int code) {
    PS_SetError(code);
    return 1;
}
bool isNumber(const PsObject& o) { return o.type == PS_TINT || o.type == PS_TREAL; }
double numberOf(const PsObject& o) { return o.type == PS_TINT ? double(o.v.i) : double(o.v.r); }

// A dictionary entry, through an indirect reference when there is a resolver.
bool entry(const PsObject& d, const char* key, PsObject* out) {
    if (d.type != PS_TDICT || PS_DictGetStr(PS_DictOf(&d), key, out) != 0 || out->type == PS_TNULL) return false;
    if (out->type == PS_TREF) {
        PsObject r;
        if (!PS_ResolveReference || PS_ResolveReference(out, &r) != 0) return false;
        *out = r;
    }
    return true;
}
// n numbers of an array into v; false unless the array holds at least that many numbers.
bool numbers(const PsObject& a, int32_t n, double* v) {
    if (a.type != PS_TARRAY || a.length < n) return false;
    for (int32_t i = 0; i < n; ++i) {
        PsObject e;
        if (PS_ArrayGet(&a, i, &e) != 0 || !isNumber(e)) return false;
        v[i] = numberOf(e);
    }
    return true;
}

// Device value times 4096 as an int32, saturated; false for a value that is not finite.
bool fixed4096(double v, int32_t* out) {
    if (!std::isfinite(v)) return false;
    const double x = std::trunc(v * 4096.0);
    *out = x >= 2147483647.0 ? 2147483647 : x <= -2147483647.0 ? -2147483647 : int32_t(x);
    return true;
}
bool devicePoint(const PsMatrix& m, double x, double y, int32_t* out) {
    const double dx = m.m[0] * x + m.m[2] * y + m.m[4];
    const double dy = m.m[1] * x + m.m[3] * y + m.m[5];
    return fixed4096(dx, &out[0]) && fixed4096(-dy, &out[1]);
}

// Stop positions of a stitching function: the domain's ends, the bounds and the midpoints
// between them; each with its sub-function.
struct Stop {
    double position;
    int32_t function;  // -1: the shading's function itself
};

// More stops than the record holds: the first and last kept, the rest picked evenly.
int32_t reduceStops(Stop* stops, int32_t n) {
    if (n <= PS_SHADING_STOPS) return n;
    Stop kept[PS_SHADING_STOPS];
    for (int32_t i = 0; i < PS_SHADING_STOPS; ++i) {
        const int32_t k = int32_t(std::llround(double(i) * (n - 1) / (PS_SHADING_STOPS - 1)));
        kept[i] = stops[k];
    }
    std::memcpy(stops, kept, sizeof kept);
    return PS_SHADING_STOPS;
}

// Fills the device colour of the fill space (the shading's) at parameter t, with sub-function
// j selected when the space is a stitching one.
bool stopColour(PsColorSpace* cs, const PsObject& functions, int32_t j, double t, int16_t out[4]) {
    if (j >= 0) {
        if (j < PS_CS_CELLS && j < cs->functionCount) {
            cs->subFunction = uint8_t(j);
        } else {
            // Sub-functions past the record's cells are taken from the array for their stop.
            PsObject f;
            if (functions.type != PS_TARRAY || j >= functions.length || PS_ArrayGet(&functions, j, &f) != 0)
                return false;
            if (f.type == PS_TREF && !(PS_ResolveReference && PS_ResolveReference(&f, &f) == 0)) return false;
            if (f.type != PS_TDICT) return false;
            cs->function[PS_CS_CELLS - 1] = f;
            PS_MakeNull(&cs->tint[PS_CS_CELLS - 1]);
            cs->subFunction = PS_CS_CELLS - 1;
            if (cs->functionCount < PS_CS_CELLS) cs->functionCount = PS_CS_CELLS;
        }
    }
    PsObject cell;
    PS_MakeReal(&cell, float(t));
    if (!PS_SetColorComponents(cs, &cell, 1)) return false;
    int16_t c[4] = {0, 0, 0, 0};
    const int32_t before = g_ps->error;
    if (PS_GetDeviceColor(c, 0) != 0 || (g_ps->error && !before)) return false;
    for (int i = 0; i < 3; ++i) out[i] = c[i];
    out[3] = 0;
    return true;
}

// The stops of the record: positions and colours. False when a colour cannot be evaluated.
bool buildStops(PsShading* s, PsColorSpace* cs, const PsObject& bounds, const PsObject& domainOut,
                const PsObject& encode, const PsObject& functions, const double* domain, bool extend0, double r0, double r1) {
    Stop stops[2 * PS_SHADING_BOUNDS_MAX + 3];
    int32_t n = 0;
    const bool stitching = (cs->stitching & 1) != 0;
    if (stitching) {
        double d[2] = {domain[0], domain[1]};
        double given[2];
        if (numbers(domainOut, 2, given)) d[0] = given[0], d[1] = given[1];
        int32_t k = bounds.type == PS_TARRAY ? std::min<int32_t>(bounds.length, PS_SHADING_BOUNDS_MAX) : 0;
        double b[PS_SHADING_BOUNDS_MAX] = {};
        if (k > 0 && !numbers(bounds, k, b)) return false;
        if (k == 0) {
            stops[n++] = {d[0], 0};
            if (s->shadingType == 2) stops[n++] = {(d[0] + d[1]) / 2, 0};
            stops[n++] = {d[1], 0};
        } else {
            stops[n++] = {d[0], 0};
            stops[n++] = {(d[0] + b[0]) / 2, 0};
            for (int32_t i = 0; i < k; ++i) {
                stops[n++] = {b[i], i + 1};
                stops[n++] = {(b[i] + (i + 1 < k ? b[i + 1] : d[1])) / 2, i + 1};
            }
            stops[n++] = {d[1], k};
        }
        n = reduceStops(stops, n);
        s->stopCount = uint8_t(n);
        // Each stop's parameter is mapped from its sub-function's interval onto that
        // function's Encode pair.
        for (int32_t i = 0; i < n; ++i) {
            const int32_t j = stops[i].function;
            const double lo = j == 0 ? d[0] : b[j - 1];
            const double hi = j == k ? d[1] : b[j];
            double e[2] = {0, 1};
            PsObject a, z;
            if (encode.type == PS_TARRAY && encode.length >= 2 * (j + 1) && PS_ArrayGet(&encode, 2 * j, &a) == 0 &&
                PS_ArrayGet(&encode, 2 * j + 1, &z) == 0 && isNumber(a) && isNumber(z))
                e[0] = numberOf(a), e[1] = numberOf(z);
            const double t = hi != lo ? PS_Interpolate(stops[i].position, lo, hi, e[0], e[1]) : e[0];
            s->stopPositions[i] = float(stops[i].position);
            if (!stopColour(cs, functions, j, t, s->stopColors[i])) return false;
        }
        return true;
    }
    if (s->shadingType == 2) {
        stops[n++] = {domain[0], -1};
        stops[n++] = {(domain[0] + domain[1]) / 2, -1};
        stops[n++] = {domain[1], -1};
    } else if (r0 != 0 && extend0) {
        // The start circle extended: the end colour first, then the start colour twice, from
        // the start circle in to the centre. A stop's position is its share of the end
        // circle's radius, so the start circle's is r0 / r1 (r0 alone, in user units, put it
        // off the ramp and ran the ramp to the centre).
        s->stopCount = 3;
        s->extendFlags |= 1;
        const double share = r1 > 0 ? std::clamp(r0 / r1, 0.0, 1.0) : 1.0;
        const double pos[3] = {domain[0], domain[0] + (domain[1] - domain[0]) * share, domain[1]};
        const double at[3] = {domain[1], domain[0], domain[0]};
        for (int i = 0; i < 3; ++i) {
            s->stopPositions[i] = float(pos[i]);
            if (!stopColour(cs, functions, -1, at[i], s->stopColors[i])) return false;
        }
        return true;
    } else {
        stops[n++] = {domain[0], -1};
        stops[n++] = {domain[1], -1};
    }
    s->stopCount = uint8_t(n);
    for (int32_t i = 0; i < n; ++i) {
        s->stopPositions[i] = float(stops[i].position);
        if (!stopColour(cs, functions, -1, stops[i].position, s->stopColors[i])) return false;
    }
    return true;
}
}  // namespace

int PS_ShadingFill(const PsObject* shading, int wholeArea, PsPolygon* polygon, int32_t rotation) {
    PsGState* g = PS_GS();
    if (!g || !shading || shading->type != PS_TDICT) return 0;
    PsObject type, coordsObj, domainObj, extendObj;
    if (!entry(*shading, "ShadingType", &type) || !isNumber(type)) return 0;
    const int32_t shadingType = int32_t(std::trunc(numberOf(type)));
    if (shadingType != 2 && shadingType != 3) return 0;
    const int32_t nc = shadingType == 2 ? 4 : 6;
    double c[6] = {0, 0, 0, 0, 0, 0};
    if (!entry(*shading, "Coords", &coordsObj) || !numbers(coordsObj, nc, c)) return 0;
    double domain[2] = {0, 1};
    if (entry(*shading, "Domain", &domainObj) && !numbers(domainObj, 2, domain)) domain[0] = 0, domain[1] = 1;
    bool extend[2] = {true, false};
    if (entry(*shading, "Extend", &extendObj) && extendObj.type == PS_TARRAY && extendObj.length >= 2) {
        PsObject a, b;
        if (PS_ArrayGet(&extendObj, 0, &a) == 0 && PS_ArrayGet(&extendObj, 1, &b) == 0 && a.type == PS_TBOOL &&
            b.type == PS_TBOOL)
            extend[0] = a.v.i != 0, extend[1] = b.v.i != 0;
    }

    PsShading s{};
    s.shadingType = uint8_t(shadingType);
    s.flags = wholeArea ? 1 : 0;
    s.polygon = wholeArea ? nullptr : polygon;
    s.rotation = rotation;
    const PsMatrix m = PS_CTM();
    double x0, y0, x1, y1, r0 = 0, r1 = 0;
    if (shadingType == 2) {
        x0 = c[0], y0 = c[1], x1 = c[2], y1 = c[3];
        if (!devicePoint(m, x0, y0, &s.coords[0]) || !devicePoint(m, x1, y1, &s.coords[2])) return 0;
    } else {
        x0 = c[0], y0 = c[1], r0 = c[2], x1 = c[3], y1 = c[4];
        r1 = c[5];
        if (!devicePoint(m, x0, y0, &s.coords[0]) || !devicePoint(m, x1, y1, &s.coords[2]) ||
            !devicePoint(m, x1 + r1, y1 + r1, &s.coords[4]))
            return 0;
    }
    if (x0 == x1) s.axisAngle = y0 > y1 ? -90 : 90;
    else if (y0 == y1) s.axisAngle = x0 > x1 ? 180 : 0;

    PsObject bounds, domainOut, encode, functions;
    PS_MakeNull(&bounds);
    PS_MakeNull(&domainOut);
    PS_MakeNull(&encode);
    PsColorSpace* cs = PS_MakeShadingColorSpace(shading, &bounds, &domainOut, &encode);
    if (!cs) {
        // Nothing is sent for a shading whose colour cannot be set up.
        if (g_ps->error == PSE_TYPECHECK || g_ps->error == PSE_RANGECHECK || g_ps->error == PSE_UNDEFINED)
            g_ps->error = PSE_NONE;
        return 0;
    }
    PsObject fn;
    PS_MakeNull(&functions);
    if (entry(*shading, "Function", &fn) && entry(fn, "Functions", &functions) && functions.type != PS_TARRAY)
        PS_MakeNull(&functions);

    // The shading's space is the fill space while the stops are evaluated; the state is held so
    // that a procedure restoring it away cannot free it under us.
    PsGStateObject* owner = PS_CurrentGStateObject();
    PS_AddRef(owner);
    void* saved = owner->g.fillColorSpace;
    owner->g.fillColorSpace = cs;
    const int32_t errorBefore = g_ps->error;
    const bool ok = buildStops(&s, cs, bounds, domainOut, encode, functions, domain, extend[0], r0, r1);
    owner->g.fillColorSpace = saved;
    PS_ReleaseStream(owner);
    PS_ReleaseStream(cs);
    if (!ok) {
        if (!errorBefore && g_ps->error != PSE_TIMEOUT && g_ps->error != PSE_VMERROR) g_ps->error = PSE_NONE;
        return 0;
    }
    // Extended past an end circle that holds the start circle, every point outside the end
    // circle is the end colour; other cones are left to the device's gradient.
    if (shadingType == 3 && extend[1] && r1 >= r0 + std::hypot(x1 - x0, y1 - y0)) s.extendFlags |= 2;
    const PsGState* now = PS_GS();
    if (now && now->nullDevice) return 0;
    if (g_ps->deviceCall && g_ps->deviceCall(22, &s) != 0) return fail(PSE_UNREGISTERED);
    return 0;
}

namespace {
// A tiling request from a document can ask for any number of cells; past this the driver is
// asked for no more.
constexpr double kMaxPatternCells = 10000;

void capCounts(double* first, double* second) {
    *first = std::min(std::max(*first, 1.0), kMaxPatternCells);
    *second = std::min(std::max(*second, 1.0), kMaxPatternCells);
    if (*first * *second > kMaxPatternCells) *second = std::max(1.0, std::floor(kMaxPatternCells / *first));
}

void nameText(const PsObject& o, char* out, size_t size) {
    char buf[PS_TEXT_MAX];
    const char* text;
    const int32_t n = PS_ObjectToText(&o, buf, &text);
    const size_t k = std::min(size_t(n > 0 ? n : 0), size - 1);
    std::memcpy(out, text, k);
    out[k] = 0;
}

// A cell's step in pattern space: XStep or YStep, the box's size when the entry is missing or
// zero.
double cellStep(const PsObject& dict, const char* key, double size) {
    PsObject v;
    const double step = entry(dict, key, &v) && isNumber(v) ? std::fabs(numberOf(v)) : 0;
    return std::isfinite(step) && step > 1e-9 ? step : std::fabs(size);
}

// The PDF tiling cell: run once (or found in the driver under its name) with the counts and
// device steps of a cell the size of its BBox. 1 on an error.
int pdfTilingCell(PsColorSpace* cs, const PsObject& dict, PsPath* path) {
    // A cell whose painting fills with a pattern again nests; a document's cell that paints
    // itself would never end (the stack would).
    static int depth = 0;
    constexpr int kMaxCellNesting = 8;
    if (depth >= kMaxCellNesting) {
        PS_SetError(PSE_LIMITCHECK);
        return 1;
    }
    struct Nest {
        Nest() { ++depth; }
        ~Nest() { --depth; }
    } nest;
    if (PS_GSave() != 0) return 1;
    PsGState* g = PS_GS();
    PsObject bboxObj, proc, matrixObj;
    double box[4];
    int err = 0;
    if (!entry(dict, "BBox", &bboxObj)) err = PSE_UNDEFINED;
    else if (!numbers(bboxObj, 4, box)) err = PSE_TYPECHECK;
    else if (!entry(dict, "PaintProc", &proc)) err = PSE_UNDEFINED;
    else if (proc.type != PS_TFILE && proc.type != PS_TARRAY && !(proc.type == PS_TDATA && PS_PdfPatternCellHook))
        err = PSE_TYPECHECK;
    const double w = err ? 0 : box[2] - box[0], h = err ? 0 : box[3] - box[1];
    if (!err && !(std::isfinite(w) && std::isfinite(h) && w != 0 && h != 0)) err = PSE_RANGECHECK;
    PsMatrix before = PS_CTM();
    if (!err && entry(dict, "Matrix", &matrixObj)) {
        PsMatrix pm;
        if (!PS_IsMatrixArray(&matrixObj, 0) || PS_ArrayToMatrix(&matrixObj, &pm) != 0) {
            err = PSE_UNDEFINED;
        } else {
            PsMatrix r;
            PS_ConcatMatrix(&pm, &before, &r);
            std::memcpy(g->ctm, r.m, sizeof r.m);
        }
    }
    if (err) {
        PS_GRestore();
        return fail(err);
    }
    proc.attr |= PS_AEXEC;
    // Cells sit where the pattern space puts them, a step apart from its origin, whatever the
    // filled area: the cell is painted at the first one that reaches the area's corner.
    float llx = 0, lly = 0, urx = 0, ury = 0;
    PS_PathBBox(path, &llx, &lly, &urx, &ury, 0);
    const double xs = cellStep(dict, "XStep", w), ys = cellStep(dict, "YStep", h);
    const double bx0 = std::min(box[0], box[2]), bx1 = std::max(box[0], box[2]);
    const double by0 = std::min(box[1], box[3]), by1 = std::max(box[1], box[3]);
    const double i0 = std::floor((double(llx) - bx1) / xs) + 1, i1 = std::ceil((double(urx) - bx0) / xs) - 1;
    const double j0 = std::floor((double(lly) - by1) / ys) + 1, j1 = std::ceil((double(ury) - by0) / ys) - 1;
    double columns = i1 - i0 + 1, rows = j1 - j0 + 1;
    if (!(columns >= 1)) columns = 1;
    if (!(rows >= 1)) rows = 1;
    const int32_t rot = g_ps->pageRotation % 360;
    const bool turned = rot == 90 || rot == -90 || rot == 270 || rot == -270;
    double first = turned ? columns : rows, second = turned ? rows : columns;
    capCounts(&first, &second);
    const PsMatrix m = PS_CTM();
    g_ps->patternSteps[0] = float(std::fabs(ys * m.m[2] + xs * m.m[0]));
    g_ps->patternSteps[1] = float(std::fabs(ys * m.m[3] + xs * m.m[1]));
    // Device displacements of one step of the second count and of the first.
    const float column[2] = {float(xs * m.m[0]), float(xs * m.m[1])}, row[2] = {float(ys * m.m[2]), float(ys * m.m[3])};
    const float* inner = turned ? row : column;
    const float* outer = turned ? column : row;
    g_ps->patternVectors[0] = inner[0], g_ps->patternVectors[1] = inner[1];
    g_ps->patternVectors[2] = outer[0], g_ps->patternVectors[3] = outer[1];
    g_ps->patternCounts[0] = int32_t(first);
    g_ps->patternCounts[1] = int32_t(second);
    g_ps->patternCell = 1;
    g_ps->patternName[0] = 0;
    PsObject objName;
    if (entry(dict, "PatternObjName", &objName)) {
        char name[PS_TEXT_MAX + 1];
        nameText(objName, name, sizeof name);
        char full[PS_TEXT_MAX + 32];
        std::snprintf(full, sizeof full, "%s-%d-%d", name, g_ps->patternCounts[0], g_ps->patternCounts[1]);
        std::snprintf(g_ps->patternName, sizeof g_ps->patternName, "%s", full);
    }
    int result = 0;
    if (g_ps->patternName[0] && psdrv_FindPattern && psdrv_FindPattern(g_ps->patternName)) {
        if (psdrv_SetPendingPattern) psdrv_SetPendingPattern(g_ps->patternName);
    } else {
        PS_ClearPath(g->path);
        if (cs->paintType != 1 && cs->base) {
            if (PsColorSpace* under = PS_CopyColorSpace(cs->base)) {
                if (g->fillColorSpace) PS_ReleaseStream(g->fillColorSpace);
                g->fillColorSpace = under;
                PS_GetDeviceColor(g->fillDeviceColor, 0);
            }
        }
        const double tx = i0 * xs, ty = j0 * ys;
        g->ctm[4] = float(g->ctm[4] + g->ctm[0] * tx + g->ctm[2] * ty);
        g->ctm[5] = float(g->ctm[5] + g->ctm[1] * tx + g->ctm[3] * ty);
        PsObject d = dict;
        if (proc.type == PS_TDATA) result = PS_PdfPatternCellHook(&d);
        else if (PS_Push(&d) != 0 || PS_RunObject(&proc) != 0) result = g_ps->error ? 1 : 0;
    }
    PS_GRestore();
    g_ps->patternCell = 0;
    return result;
}
}  // namespace

int PS_FillWithPattern(int rule, PsPath* path) {
    PsGState* g = PS_GS();
    if (!g || !path) return 0;
    if (g->collectGlyphPaths) {
        g->fontState[1] = 0;
        return 0;
    }
    if (path->pointCount == 0) return 0;
    const bool current = path == g->path;
    PsPolygon poly{};
    poly.rule = rule;
    PsColorSpace* fillSpace = PS_FillSpace(g);
    const bool components = (dev()->flags & PS_DEV_COMPONENTS) != 0;
    auto colour = [&](int which, int16_t out[4]) {
        if (PS_GetDeviceColor(out, which) != 0) return false;
        if (!components) out[0] = int16_t(PS_ColorToPixel(dev(), g, out));
        return true;
    };
    if (!colour(0, poly.fillColor)) return 1;
    if (g_ps->fillAndStroke == 1) {
        if (!colour(1, poly.strokeColor)) return 1;
    } else {
        for (int i = 0; i < 4; ++i) poly.strokeColor[i] = 255;
    }
    // The cell procedure and the shading's procedures are the document's: the path is held.
    PS_AddRef(path);
    PsObject shading;
    PS_MakeNull(&shading);
    int32_t rotation = 0;
    bool shaded = false, ctmChanged = false;
    PsMatrix savedCtm = PS_CTM();
    if (fillSpace && fillSpace->family == PS_CS_PATTERN && current) {
        if (fillSpace->patternDict.type != PS_TDICT) {
            PS_ClearPath(path);
            PS_ReleaseStream(path);
            return 0;
        }
        const PsObject dict = fillSpace->patternDict;
        if (!entry(dict, "Shading", &shading)) {
            PS_AddRef(fillSpace);
            const int r = pdfTilingCell(fillSpace, dict, path);
            PS_ReleaseStream(fillSpace);
            if (r != 0) {
                PS_ReleaseStream(path);
                return 1;
            }
        } else if (shading.type == PS_TDICT) {
            shaded = true;
            PsObject matrixObj;
            PsMatrix pm;
            if (entry(dict, "Matrix", &matrixObj) && PS_IsMatrixArray(&matrixObj, 0) && PS_ArrayToMatrix(&matrixObj, &pm) == 0) {
                PsMatrix r;
                PS_ConcatMatrix(&pm, &savedCtm, &r);
                std::memcpy(PS_GS()->ctm, r.m, sizeof r.m);
                ctmChanged = true;
                float angle = 0;
                PS_MatrixScale(&pm, nullptr, nullptr, &angle);
                rotation = int32_t(std::trunc(double(angle) * 57.29577951308232));
            }
        }
    }
    g = PS_GS();
    int result = 0;
    uint8_t* kinds = nullptr;
    int32_t* pts = nullptr;
    int32_t n;
    if (!(dev()->flags & PS_DEV_FILL_CURVES) && PS_PathFlatten(path) != 0) n = -1;
    else n = PS_PathToIntArrays(path, 0, 0, &kinds, &pts);
    if (n < 0) {
        result = 1;
    } else {
        poly.pointCount = n;
        poly.points = pts;
        poly.kinds = kinds;
        if (shaded) result = PS_ShadingFill(&shading, 0, &poly, rotation);
        else result = PS_EmitPolygon(&poly);
        PS_FreePathArrays(kinds, pts);
    }
    if (ctmChanged) std::memcpy(PS_GS()->ctm, savedCtm.m, sizeof savedCtm.m);
    if (result == 0 && current && PS_GS()->path == path) PS_ClearPath(path);
    PS_ReleaseStream(path);
    return result;
}
