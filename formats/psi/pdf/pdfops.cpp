// The PDF content-stream operators: path construction, painting and clipping, graphics
// state, colour, XObjects, marked content, object syntax and the text operators. They run on
// the PDF execution stack from their own table; several work through the PostScript
// operators of the same interpreter.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cspace.h"
#include "exec.h"
#include "gfx.h"
#include "ops.h"
#include "pdfimage.h"
#include "pdfrun.h"
#include "psfont.h"

// Runs PDF content-stream operators as handlers that read operands from the shared PostScript
// operand stack, validate them, act on the graphics state or on the run state reached through this
// pointer, and then pop. Colour and font operators hand their operands to the PostScript operators
// of the same interpreter, while shapes, clips, forms and text are handled here. Path operators
// build one path; a painting operator draws it, applies the clip W or W* left pending, and empties
// it. Handlers reach the interpreter through tables of slot, name and handler: pdf_InitOperators
// must come first, and the text table is added and removed separately.
PdfRunState* g_pdfRun = nullptr;

namespace {
// Records the error and returns 1, the failure value of the handlers, so a check can end in a
// single return statement.
int fail(int code) {
    PS_SetError(code);
    return 1;
}

// Fetched anew on each use, because a save, a restore or a painter can change which graphics state
// is current.
PsGState* gs() { return PS_GS(); }
// Dereferences without a check, so g_pdfRun has to be set before an operator runs.
PdfRunState& run() { return *g_pdfRun; }

// Depth 0 is the top of the stack. The operand is only read, so a caller that fails here leaves
// the stack as it found it.
bool numberAt(int32_t depth, double* v) {
    PsObject* o;
    if (PS_GetOperand(&o, depth) != 0) return false;
    if (!pdf_Number(o, v)) {
        PS_SetError(PSE_TYPECHECK);
        return false;
    }
    // Infinities and NaN stop here, before they can reach a path or a matrix.
    if (!std::isfinite(*v)) {
        PS_SetError(PSE_UNDEFINEDRESULT);
        return false;
    }
    return true;
}

// n numbers from the operand stack, the deepest first; the operands stay.
bool numbers(int32_t n, double* v) {
    if (PS_StackCount(&g_ps->ostack) < n) {
        PS_SetError(PSE_STACKUNDERFLOW);
        return false;
    }
    // The deepest operand lands in v[0], which matches the order it was written in: for "10 20 m",
    // depth 1 gives v[0] = 10 and depth 0 gives v[1] = 20.
    for (int32_t i = 0; i < n; ++i)
        if (!numberAt(n - 1 - i, &v[i])) return false;
    return true;
}

// A PostScript operator of systemdict run natively on the operands as they stand.
int psOp(const char* name) {
    PsObject op;
    if (PS_SystemDictGet(name, &op) != 0 || op.type != PS_TOPER) return fail(PSE_UNDEFINED);
    // The operator's number indexes the PostScript table, not the PDF one, so the handler is taken
    // from psExec even though PDF content is running.
    PsOperatorHandler h = PS_OperatorHandler(g_ps->psExec, op.v.i);
    if (!h) return fail(PSE_UNDEFINED);
    h(0);
    // Success is judged by the interpreter's error field and not by the handler's return value. An
    // error still set from before the call therefore counts as a failure too.
    return g_ps->error ? 1 : 0;
}

// Tells stroking colour from filling colour for the PostScript operators both share: the stroking
// operators store 1 and the filling ones 0. It has to be written just before the operator runs,
// since the value stays until the next colour operator changes it.
void defineMode(int32_t v) {
    PsObject key, value;
    PS_MakeName(&key, "ColorSpaceMode");
    PS_MakeInteger(&value, v);
    if (run().opDict.type == PS_TDICT) PS_DictPut(PS_DictOf(&run().opDict), &key, &value);
}

// The top operand's text when it is a name or string ("" otherwise).
[[maybe_unused]] std::string operandName(int32_t depth) {
    PsObject* o;
    if (PS_GetOperand(&o, depth) != 0) return "";
    if (o->type == PS_TNAME) return std::string(o->v.text, size_t(std::max<int32_t>(0, std::min<int32_t>(o->length, 47))));
    if (o->type == PS_TSTRING) return std::string(static_cast<const char*>(PS_Ptr(o)), size_t(std::max(0, o->length)));
    return "";
}

// ---- path construction ----
int addPoints(const double* v, const int32_t* kinds, int32_t n) {
    // Kinds are 0 for a move, 1 for a line and 2 for a curve point; three points of kind 2 in a
    // row make one Bézier segment. Coordinates are taken in pairs, so v needs 2 * n values.
    PsPath* p = gs()->path;
    for (int32_t i = 0; i < n; ++i)
        if (PS_PathAddPoint(p, kinds[i], float(v[2 * i]), float(v[2 * i + 1]), 0, 0) < 0) return 1;
    return 0;
}
// Operands are popped only after the point has been added, an order the path operators share, so a
// failure leaves them on the stack.
int opMoveto(int) {
    double v[2];
    if (!numbers(2, v)) return 1;
    const int32_t k[] = {0};
    if (addPoints(v, k, 1)) return 1;
    return PS_Pop(2);
}
int opLineto(int) {
    double v[2];
    if (!numbers(2, v)) return 1;
    const int32_t k[] = {1};
    if (addPoints(v, k, 1)) return 1;
    return PS_Pop(2);
}
int opCurveto(int) {
    double v[6];
    if (!numbers(6, v)) return 1;
    const int32_t k[] = {2, 2, 2};
    if (addPoints(v, k, 3)) return 1;
    return PS_Pop(6);
}
int opCurveV(int) {
    double v[4];
    if (!numbers(4, v)) return 1;
    PsPath* p = gs()->path;
    // The curve borrows its first control point from the path, so an empty path is an error here
    // and not a curve from nowhere.
    if (p->pointCount == 0) return fail(PSE_NOCURRENTPOINT);
    float x, y;
    // The current point is read and added back with the same last argument, 1, whereas points from
    // operands pass 0. Both calls have to agree, or the point would not come back where it was.
    PS_PathGetPoint(p, p->pointCount - 1, &x, &y, 1);
    if (PS_PathAddPoint(p, 2, x, y, 0, 1) < 0) return 1;
    const int32_t k[] = {2, 2};
    if (addPoints(v, k, 2)) return 1;
    return PS_Pop(4);
}
int opCurveY(int) {
    double v[4];
    if (!numbers(4, v)) return 1;
    // The end point doubles as the second control point: "1 2 3 4 y" becomes the control points
    // (1,2) and (3,4) and the end (3,4).
    const double w[6] = {v[0], v[1], v[2], v[3], v[2], v[3]};
    const int32_t k[] = {2, 2, 2};
    if (addPoints(w, k, 3)) return 1;
    return PS_Pop(4);
}
int opClosepath(int) { return PS_PathClose(gs()->path) < 0 ? 1 : 0; }
int opRe(int) {
    double v[4];
    if (!numbers(4, v)) return 1;
    // Corners run from the given point along the width, up the height and back: "10 20 30 40 re"
    // gives (10,20), (40,20), (40,60), (10,60). A negative width or height is not normalised; it
    // just reverses the direction of the outline.
    const double w[8] = {v[0], v[1], v[0] + v[2], v[1], v[0] + v[2], v[1] + v[3], v[0], v[1] + v[3]};
    const int32_t k[] = {0, 1, 1, 1};
    if (addPoints(w, k, 4) || PS_PathClose(gs()->path) < 0) return 1;
    return PS_Pop(4);
}

// ---- painting and clipping ----
// The clip that W or W* left pending, applied to the path they saw.
int applyPendingClip() {
    PdfRunState& r = run();
    // Without a flag bit or a copied path there is nothing to clip to, and the flags are reset so
    // that no stale bit reaches the next path.
    if (!(r.clipFlags & 3) || !r.pendingClip) {
        r.clipFlags = 0;
        return 0;
    }
    // Bit 1, from W, becomes rule 0 (nonzero winding); bit 2, from W*, becomes rule 1 (even-odd).
    const int rule = (r.clipFlags & 1) ? 0 : 1;
    r.clipFlags = 0;
    PsGState* g = gs();
    PsPath* painted = g->path;
    // PS_ClipToPath works on the current path, so the copy takes its place in the graphics state
    // and stays there as the new, emptied path. The painted path is released afterwards, so
    // pointers to it must not be kept across this call.
    g->path = r.pendingClip;
    r.pendingClip = nullptr;
    const int result = PS_ClipToPath(rule);
    PS_ClearPath(g->path);
    if (painted) PS_ReleaseStream(painted);
    return result;
}
// The argument has been painted before this body runs, so the new clip never cuts the painting
// that accompanies it. Clip and path are dealt with even when painting failed, which keeps one bad
// path from leaking into the next.
int paintEnd(int result) {
    const int clip = applyPendingClip();
    PS_ClearPath(gs()->path);
    return result || clip ? 1 : 0;
}
int stroke() {
    PsGState* g = gs();
    g->clampToPage = 1;
    // A PDF stroke has a colour of its own (CS, SC, RG...); the painter draws in the fill's.
    int16_t fillColour[4];
    // The stroke colour is lent to the fill slot for the duration of the painter and the saved
    // fill colour is put back after it, whether the stroke succeeded or not.
    std::memcpy(fillColour, g->fillDeviceColor, sizeof fillColour);
    std::memcpy(g->fillDeviceColor, g->strokeDeviceColor, sizeof fillColour);
    const int r = PS_StrokeCurrentPath();
    g = gs();
    std::memcpy(g->fillDeviceColor, fillColour, sizeof fillColour);
    g->clampToPage = 0;
    return r;
}
int fill(int rule) {
    PsGState* g = gs();
    g->clampToPage = rule == 1 ? 1 : 0;
    // Plain colours fill with the rule resolved; patterns through their cells and shadings.
    const auto* space = static_cast<const PsColorSpace*>(g->fillColorSpace);
    if (!space || space->family != PS_CS_PATTERN) {
        const int r = PS_FillPath(rule, g->path);
        g->clampToPage = 0;
        return r;
    }
    // A pattern's matrix is from the space the running content started in.
    const PsMatrix ctm = PS_CTM();
    // The CTM is replaced only for the pattern fill and restored below. With no base matrix
    // recorded, the pattern uses the CTM as it stands.
    if (!run().baseMatrices.empty()) std::memcpy(g->ctm, run().baseMatrices.back().m, sizeof g->ctm);
    const int r = PS_FillWithPattern(rule, g->path);
    g = gs();
    std::memcpy(g->ctm, ctm.m, sizeof g->ctm);
    g->clampToPage = 0;
    return r;
}
int opStroke(int) { return paintEnd(stroke()); }
int opCloseStroke(int) {
    // Closing has to come before the stroke so that the last corner gets a join instead of two
    // caps.
    PS_PathClose(gs()->path);
    return paintEnd(stroke());
}
int opFill(int) { return paintEnd(fill(0)); }
int opEoFill(int) { return paintEnd(fill(1)); }
// Fill and stroke of one path: the fill in a saved state (it empties the path there), then
// the stroke of the path as it stood.
int fillStroke(int rule, bool close) {
    if (close) PS_PathClose(gs()->path);
    if (PS_GSave() != 0) return 1;
    // Only the fill runs inside the saved state. The restore brings back the path for the stroke,
    // and paintEnd comes last, so a pending clip is applied once and outside the saved state,
    // where it persists.
    const int f = fill(rule);
    if (PS_GRestore() != 0) return 1;
    // A failed fill skips the stroke, but the pending clip and the clearing of the path still
    // happen.
    return paintEnd(f || stroke());
}
int opB(int) { return fillStroke(0, false); }
int opBStar(int) { return fillStroke(1, false); }
int opb(int) { return fillStroke(0, true); }
int opbStar(int) { return fillStroke(1, true); }
// The path is copied at once because the clip takes effect only at the next painting operator. A
// second W or W* before that replaces the first: the old copy is released and the last rule wins.
int clipOp(uint32_t bit) {
    PdfRunState& r = run();
    if (r.pendingClip) PS_ReleaseStream(r.pendingClip);
    r.pendingClip = PS_CopyPath(gs()->path);
    if (!r.pendingClip) return fail(PSE_VMERROR);
    r.clipFlags = bit;
    return 0;
}
int opW(int) { return clipOp(1); }
int opWStar(int) { return clipOp(2); }
// Paints nothing, but still applies the clip and empties the path; "W n" is the usual way to clip
// without drawing.
int opN(int) { return paintEnd(0); }
int opSh(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    PsObject name = *o, shading;
    PS_Pop(1);
    if (pdf_LookupResource(PDF_RES_SHADING, &name, &shading) && shading.type == PS_TDICT)
        PS_ShadingFill(&shading, 1, nullptr, 0);
    // A missing or failing shading is skipped, and its error is dropped so that the rest of the
    // content goes on.
    g_ps->error = 0;
    return 0;
}

// ---- graphics state ----
int opQ(int) {
    // Text parameters live in the run state, outside the PostScript graphics state, so they are
    // stacked in parallel with it. The text and line matrices are not part of this copy and pass
    // through q and Q unchanged.
    run().saved.push_back(run().text);
    return PS_GSave();
}
int opQEnd(int) {
    PdfRunState& r = run();
    if (r.saved.empty()) return 0;  // more Q than q: the content's own state stays
    r.text = r.saved.back();
    r.saved.pop_back();
    return PS_GRestore();
}
int opCm(int) {
    double v[6];
    if (!numbers(6, v)) return 1;
    PsMatrix m{{float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5])}}, out;
    const PsMatrix ctm = PS_CTM();
    // The operand matrix goes first and the CTM second, so new coordinates are mapped by the
    // operand and then by what was in force. Swapping them would apply the translation in the
    // outer space.
    PS_ConcatMatrix(&m, &ctm, &out);
    std::memcpy(gs()->ctm, out.m, sizeof out.m);
    return PS_Pop(6);
}
int opW_(int) {
    double v;
    if (!numberAt(0, &v)) return 1;
    gs()->lineWidth = float(v);
    return PS_Pop(1);
}
int intInRange(int32_t* field, int32_t lo, int32_t hi) {
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    double v;
    if (!pdf_Number(o, &v)) return fail(PSE_TYPECHECK);
    // The range is checked on the double, before the conversion, so a huge number cannot overflow
    // the cast. Fractions inside the range are cut: "1.7 J" stores 1.
    if (v < lo || v > hi) return fail(PSE_RANGECHECK);
    *field = int32_t(v);
    return PS_Pop(1);
}
int opJ(int) { return intInRange(&gs()->lineCap, 0, 2); }
int opj(int) { return intInRange(&gs()->lineJoin, 0, 2); }
int opM(int) {
    double v;
    if (!numberAt(0, &v)) return 1;
    // The stack and the old limit stay untouched when the value is below 1, the smallest ratio a
    // miter can have.
    if (v < 1) return fail(PSE_RANGECHECK);
    gs()->miterLimit = float(v);
    return PS_Pop(1);
}
// The array is checked in a local copy first, so a bad entry leaves the old dash in place. At most
// 16 entries are taken.
int setDash(const PsObject& a, double phase) {
    if (a.type != PS_TARRAY) return fail(PSE_TYPECHECK);
    if (a.length > 16) return fail(PSE_LIMITCHECK);
    float v[16];
    double sum = 0;
    for (int32_t i = 0; i < a.length; ++i) {
        double d;
        if (!pdf_Number(&PS_ArrayOf(&a)[i], &d)) return fail(PSE_TYPECHECK);
        // Written as a negated test so that NaN fails along with negative lengths.
        if (!(d >= 0)) return fail(PSE_RANGECHECK);
        v[i] = float(d);
        sum += d;
    }
    // An array of zeros only would never advance along the path, so it is refused; an empty array
    // is allowed and means a solid line.
    if (a.length > 0 && !(sum > 0)) return fail(PSE_RANGECHECK);
    PsGState* g = gs();
    g->dashCount = a.length;
    std::memcpy(g->dashLengths, v, sizeof(float) * size_t(a.length));
    g->dashOffset = float(phase);
    return 0;
}
int opD(int) {
    PsObject* a;
    double phase;
    if (PS_StackCount(&g_ps->ostack) < 2) return fail(PSE_STACKUNDERFLOW);
    if (!numberAt(0, &phase) || PS_GetOperand(&a, 1) != 0) return 1;
    if (setDash(*a, phase) != 0) return 1;
    return PS_Pop(2);
}
int opI(int) {
    double v;
    if (!numberAt(0, &v)) return 1;
    // Clamped, not refused: "0 i" gives 0.2 and "250 i" gives 100.
    gs()->flatness = float(std::fmin(std::fmax(v, 0.2), 100.0));
    return PS_Pop(1);
}
// The index in the table is the value stored in the graphics state, so the order must not change:
// "Normal" is 1 and "Multiply" is 2. An unknown name gives -1, and the caller then keeps the mode
// in force.
int blendMode(const char* name) {
    static const char* const kModes[] = {"Compatible", "Normal",     "Multiply",  "Screen",     "Difference", "Darken",
                                         "Lighten",    "ColorDodge", "ColorBurn", "Exclusion",  "HardLight",  "Overlay",
                                         "SoftLight",  "Luminosity", "Hue",       "Saturation", "Color"};
    for (int i = 0; i < 17; ++i)
        if (std::strcmp(kModes[i], name) == 0) return i;
    return -1;
}
int opGs(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    const PsObject name = *o;
    PS_Pop(1);
    PsObject d, v;
    // An unknown state name changes nothing and is no error.
    if (!pdf_LookupResource(PDF_RES_EXTGSTATE, &name, &d) || d.type != PS_TDICT) return 0;
    PsGState* g = gs();
    double x;
    // Entries are applied one by one and absent ones leave their setting alone. A later range
    // error does not undo the ones already set.
    if (pdf_Get(&d, "LW", &v) && pdf_Number(&v, &x)) g->lineWidth = float(x);
    if (pdf_Get(&d, "LC", &v) && pdf_Number(&v, &x)) {
        if (x < 0 || x > 2) return fail(PSE_RANGECHECK);
        g->lineCap = int32_t(x);
    }
    if (pdf_Get(&d, "BM", &v) && v.type == PS_TNAME) {
        const int m = blendMode(v.v.text);
        if (m >= 0) g->blendMode = m;
    }
    if (pdf_Get(&d, "CA", &v) && pdf_Number(&v, &x)) g->strokeAlpha = float(x);
    if (pdf_Get(&d, "ca", &v) && pdf_Number(&v, &x)) g->fillAlpha = float(x);
    // Only bit 0 of the flags belongs to AIS; the other bits are preserved.
    if (pdf_Get(&d, "AIS", &v) && v.type == PS_TBOOL) g->flags = (g->flags & ~1) | (v.v.i ? 1 : 0);
    // The entry is read raw and resolved only when it is not the name None. None removes the mask,
    // a dictionary replaces it, and anything else leaves the current mask in force.
    if (PS_DictGetStr(PS_DictOf(&d), "SMask", &v) == 0) {
        if (v.type == PS_TNAME && std::strcmp(v.v.text, "None") == 0) {
            g->softMask = nullptr;
        } else if (pdf_Resolve(&v, &v) && v.type == PS_TDICT) {
            g->softMask = PS_DictOf(&v);
        }
    }
    return 0;
}
// The rendering intent is taken off the stack and has no effect here.
int opRi(int) { return PS_Pop(1); }

// ---- colour ----
int colourSpaceOp(int32_t mode) {
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    // Written only once an operand is known to be there, so an empty stack leaves the mode as it
    // was.
    defineMode(mode);
    return psOp("setcolorspace");
}
int opCS(int) { return colourSpaceOp(1); }
int opcs(int) { return colourSpaceOp(0); }
int opSC(int) {
    defineMode(1);
    return psOp("setcolor");
}
int opsc(int) {
    defineMode(0);
    return psOp("setcolor");
}
int patternColour(int32_t mode) {
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    // A name selects a pattern resource, and its dictionary is pushed in its place because
    // setcolor expects the pattern itself. Other operands, such as plain colour numbers, go to
    // setcolor as they stand.
    if (o->type == PS_TNAME) {
        const PsObject name = *o;
        PS_Pop(1);
        PsObject pattern;
        if (pdf_LookupResource(PDF_RES_PATTERN, &name, &pattern)) {
            if (pattern.type != PS_TDICT) return 0;
            PS_Push(&pattern);
        } else {
            return 0;
        }
    }
    defineMode(mode);
    return psOp("setcolor");
}
int opSCN(int) { return patternColour(1); }
int opscn(int) { return patternColour(0); }
int deviceColour(int32_t mode, const char* op, int32_t n) {
    double v[4];
    // The numbers are read only to check them before the mode changes; the PostScript operator
    // takes the same operands from the stack again. The array limits n to 4.
    if (!numbers(n, v)) return 1;
    defineMode(mode);
    return psOp(op);
}
int opG(int) { return deviceColour(1, "setgray", 1); }
int opg(int) { return deviceColour(0, "setgray", 1); }
int opRG(int) { return deviceColour(1, "setrgbcolor", 3); }
int oprg(int) { return deviceColour(0, "setrgbcolor", 3); }
int opK(int) { return deviceColour(1, "setcmykcolor", 4); }
int opk(int) { return deviceColour(0, "setcmykcolor", 4); }

// ---- XObjects and inline images ----
// A form XObject: its matrix, its box as a clip, its content with its resources (or the
// running ones), all inside a saved state.
int runForm(const PsObject& stream, const PsObject& dict) {
    std::vector<uint8_t> bytes;
    if (stream.type != PS_TDATA) return 0;
    // The data is decoded before the state is saved, so a form that cannot be read is skipped with
    // nothing to undo.
    if (pdf_ReadDecoded(const_cast<PsObject*>(&stream), &dict, &bytes, PDF_CONTENT_BYTES_MAX) < 0) return 0;
    // From here on each path must reach the opQEnd below, which restores both the graphics state
    // and the text parameters.
    if (opQ(0) != 0) return 1;
    PsObject m, box, res;
    if (pdf_Get(&dict, "Matrix", &m) && m.type == PS_TARRAY && m.length == 6) {
        double v[6];
        bool ok = true;
        for (int i = 0; i < 6 && ok; ++i) ok = pdf_Number(&PS_ArrayOf(&m)[i], &v[i]);
        // A matrix with an entry that is not a number is ignored as a whole, and the form is drawn
        // at the current matrix.
        if (ok) {
            PsMatrix fm{{float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5])}}, out;
            const PsMatrix ctm = PS_CTM();
            PS_ConcatMatrix(&fm, &ctm, &out);
            std::memcpy(gs()->ctm, out.m, sizeof out.m);
        }
    }
    if (pdf_Get(&dict, "BBox", &box) && box.type == PS_TARRAY && box.length == 4) {
        double b[4];
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) ok = pdf_Number(&PS_ArrayOf(&box)[i], &b[i]);
        // The box is added after the form's matrix is in force, since BBox is given in form space.
        // [0 0 100 50] gives the corners (0,0), (100,0), (100,50), (0,50).
        if (ok) {
            PsPath* p = gs()->path;
            PS_ClearPath(p);
            PS_PathAddPoint(p, 0, float(b[0]), float(b[1]), 0, 0);
            PS_PathAddPoint(p, 1, float(b[2]), float(b[1]), 0, 0);
            PS_PathAddPoint(p, 1, float(b[2]), float(b[3]), 0, 0);
            PS_PathAddPoint(p, 1, float(b[0]), float(b[3]), 0, 0);
            PS_PathClose(p);
            PS_ClipToPath(0);
            PS_ClearPath(p);
        }
    }
    const bool hasRes = pdf_Get(&dict, "Resources", &res) && res.type == PS_TDICT;
    // A counter and not a flag, because a form can draw further forms; it must be lowered once for
    // each raise.
    g_ps->inForm++;
    pdf_RunContentBytes(bytes.data(), int32_t(bytes.size()), hasRes ? &res : nullptr);
    g_ps->inForm--;
    // Errors inside a form stay there: the form may be incomplete, but the content that called it
    // goes on.
    g_ps->error = 0;
    return opQEnd(0);
}
int opDo(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0) != 0) return 1;
    const PsObject name = *o;
    PS_Pop(1);
    PsObject entry;
    // The entry has to be an indirect reference, because the stream's dictionary is found by
    // object number in the document's table.
    if (!pdf_LookupResource(PDF_RES_XOBJECT, &name, &entry) || entry.type != PS_TREF) return 0;
    const int32_t n = entry.v.ref[0], gen = entry.v.ref[1];
    PsObject* stream = pdf_FetchObject(g_ps, n, gen);
    if (!stream || stream->type != PS_TDATA || n < 1 || n > g_pdf.count || !g_pdf.table[n].streamDict) return 0;
    // Both objects are copied to locals before anything is drawn, so the calls below do not depend
    // on the operand stack or the table cells.
    const PsObject s = *stream, dict = *g_pdf.table[n].streamDict;
    PsObject subtype;
    // Whatever is not plainly a Form goes to the image painter, including an entry without a
    // Subtype.
    if (!pdf_Get(&dict, "Subtype", &subtype) || subtype.type != PS_TNAME || std::strcmp(subtype.v.text, "Form") != 0) {
        pdf_PaintImageXObject(&s, &dict);
        return g_ps->error ? 1 : 0;  // only a memory refusal ends the content
    }
    return runForm(s, dict);
}
int opBI(int) {
    // The mark shows opEI how far down the inline image's operands reach.
    PsObject m;
    PS_MakeMark(&m, 0);
    return PS_Push(&m);
}
// The inline image's cells (the data and its dictionary, or what stands above the BI mark)
// leave the stack, painted when they make an image.
int opEI(int) {
    if (pdf_PaintImage(1) >= 0) {
        g_ps->error = 0;
        return 0;
    }
    const int32_t n = PS_StackCount(&g_ps->ostack);
    for (int32_t i = 0; i < n; ++i) {
        const PsObject* o = PS_StackAt(&g_ps->ostack, i);
        // Depth counts from the top, so a mark at depth 2 means three cells to pop: the two above
        // it and the mark itself.
        if (o->type == PS_TMARK) return PS_Pop(i + 1);
    }
    // Without a mark, at most two cells go, and only strings or dictionaries, so that operands of
    // other kinds are left alone.
    int32_t k = 0;
    while (k < n && k < 2) {
        const PsObject* o = PS_StackAt(&g_ps->ostack, k);
        if (o->type != PS_TSTRING && o->type != PS_TDICT) break;
        ++k;
    }
    return k ? PS_Pop(k) : 0;
}
int opID(int) { return 0; }

// ---- Type 3 glyphs, marked content ----
int opD0(int) {
    double v[2];
    if (numbers(2, v) && run().type3Glyph) run().type3Width[0] = float(v[0]), run().type3Width[1] = float(v[1]);
    g_ps->error = 0;
    return 0;
}
int opD1(int) {
    double v[6];
    if (!numbers(6, v)) return 1;
    if (run().type3Glyph) run().type3Width[0] = float(v[0]), run().type3Width[1] = float(v[1]);
    return PS_Pop(4);
}
// All or nothing: with too few operands an error is set and none are taken.
int popN(int32_t n) {
    if (PS_StackCount(&g_ps->ostack) < n) return fail(PSE_STACKUNDERFLOW);
    return PS_Pop(n);
}
int opPop1(int) { return popN(1); }
int opPop2(int) { return popN(2); }
int opNothing(int) { return 0; }

// ---- object syntax, literals, control ----
int opObj(int) { return popN(2); }
// The marker on the execution stack ends the run that is reading the object, leaving the object's
// value on the operand stack.
int opEndobj(int) {
    PsObject stop;
    PS_MakeStopMarker(&stop);
    return PS_ExecPush(&stop);
}
int opR(int) {
    PsObject *n, *g;
    if (PS_GetTypedOperands2(0x1, 0x1, &n, &g, 1) != 0) return 1;
    char text[40];
    // The reference is built from its textual form, so "12 0 R" arrives here as two integers and
    // goes on as the text "12 0 R".
    std::snprintf(text, sizeof text, "%d %d R", n->v.i, g->v.i);
    PS_Pop(2);
    PsObject ref;
    PS_MakeIndirectRef(&ref, text);
    return PS_Push(&ref);
}
int opFalse(int) { return PS_PushBoolean(0); }
int opTrue(int) { return PS_PushBoolean(1); }
int opNull(int) {
    PsObject o;
    PS_MakeNull(&o);
    return PS_Push(&o);
}
// An error ends the content being run: everything above the run's stop marker goes, the
// marker ends the loop. Runs outside stay as they are.
int opStop(int) {
    PsStack* s = &g_ps->pdfExec->stack;
    const int32_t n = PS_StackCount(s);
    for (int32_t i = 0; i < n; ++i)
        if (PS_StackAt(s, i)->type == PS_TSTOP) {
            // The index found equals the number of cells above the marker, so this drops those and
            // keeps the marker itself. With the marker at depth 3, three cells go.
            PS_ExecStackDrop(s, i);
            return 0;
        }
    PS_ExecStackDrop(s, n);
    return 0;
}
// Unlike opStop, this takes the stop markers too, so the runs outside the current one end as well.
int opQuit(int) {
    PsStack* s = &g_ps->pdfExec->stack;
    PS_ExecStackDrop(s, PS_StackCount(s));
    return 0;
}

// ---- text ----
PsMatrix identity() { return PsMatrix{{1, 0, 0, 1, 0, 0}}; }
void textTranslate(double tx, double ty) {
    PdfRunState& r = run();
    PsMatrix t{{1, 0, 0, 1, float(tx), float(ty)}}, out;
    // The move goes in front of the line matrix, so it is measured in text space: with a line
    // matrix of 2 0 0 2 100 700, "5 0 Td" moves the origin from x = 100 to x = 110.
    PS_ConcatMatrix(&t, &r.lineMatrix, &out);
    // Both matrices are set from the start of the line and not from where the last string ended,
    // so line moves do not depend on the width of the text shown.
    r.lineMatrix = r.textMatrix = out;
}
int opBT(int) {
    PdfRunState& r = run();
    r.inText = 1;
    r.textMatrix = r.lineMatrix = identity();
    return 0;
}
int opET(int) {
    PdfRunState& r = run();
    r.inText = 0;
    // The outlines the clipping render modes gathered join the clip, once for the object.
    PsPath* glyphs = r.textClip;
    // Detached before it is used, so a second ET without new outlines does nothing.
    r.textClip = nullptr;
    if (!glyphs) return 0;
    PsGState* g = gs();
    PsPath* current = g->path;
    // The outlines stand in as the current path only for the clip; the path under construction is
    // put back before they are freed.
    g->path = glyphs;
    PS_ClipToPath(0);
    g = gs();
    g->path = current;
    PS_FreePath(glyphs);
    g_ps->error = 0;
    return 0;
}
int textParam(float* field, double scale) {
    double v;
    if (!numberAt(0, &v)) return 1;
    *field = float(v * scale);
    return PS_Pop(1);
}
int opTc(int) { return textParam(&run().text.charSpacing, 1); }
int opTw(int) { return textParam(&run().text.wordSpacing, 1); }
// The operand is a percentage and the field a factor: "80 Tz" stores 0.8.
int opTz(int) { return textParam(&run().text.horizScale, 0.01); }
int opTL(int) { return textParam(&run().text.leading, 1); }
int opTs(int) { return textParam(&run().text.rise, 1); }
int opTr(int) {
    double v;
    if (!numberAt(0, &v)) return 1;
    run().text.renderMode = int32_t(v);
    return PS_Pop(1);
}
int opTd(int) {
    double v[2];
    if (!numbers(2, v)) return 1;
    textTranslate(v[0], v[1]);
    return PS_Pop(2);
}
int opTD(int) {
    double v[2];
    if (!numbers(2, v)) return 1;
    // TD also sets the leading, with the sign turned: "0 -14 TD" stores 14, and a following T*
    // then moves down by 14 again.
    run().text.leading = float(-v[1]);
    textTranslate(v[0], v[1]);
    return PS_Pop(2);
}
int opTm(int) {
    double v[6];
    if (!numbers(6, v)) return 1;
    PdfRunState& r = run();
    r.textMatrix = r.lineMatrix = PsMatrix{{float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5])}};
    return PS_Pop(6);
}
int opTStar(int) {
    textTranslate(0, -run().text.leading);
    return 0;
}
int showTop() {
    PsObject* s;
    if (PS_GetTypedOperand(0x8, &s, 0) != 0) return 1;
    const PsObject text = *s;
    // The string object is copied and popped before it is shown, so showing starts with the
    // operand gone even if it fails.
    PS_Pop(1);
    return pdf_ShowString(static_cast<const uint8_t*>(PS_Ptr(&text)), text.length);
}
int opTj(int) { return showTop(); }
int opQuote(int) {
    PsObject* s;
    // Checked before the line moves, so a wrong operand leaves the text position alone; showTop
    // then fetches the same string again.
    if (PS_GetTypedOperand(0x8, &s, 0) != 0) return 1;
    textTranslate(0, -run().text.leading);
    return showTop();
}
int opDoubleQuote(int) {
    double v[2];
    PsObject* s;
    if (PS_GetTypedOperand(0x8, &s, 0) != 0 || PS_StackCount(&g_ps->ostack) < 3) {
        // The type check sets its own error; this one covers a valid string with too few operands
        // beneath it.
        if (!g_ps->error) PS_SetError(PSE_STACKUNDERFLOW);
        return 1;
    }
    // Both spacings are read before either is stored, so a bad second number does not leave half
    // the change. Word spacing lies deepest, then character spacing, then the string.
    if (!numberAt(2, &v[0]) || !numberAt(1, &v[1])) return 1;
    run().text.wordSpacing = float(v[0]);
    run().text.charSpacing = float(v[1]);
    const PsObject text = *s;
    PS_Pop(3);
    textTranslate(0, -run().text.leading);
    return pdf_ShowString(static_cast<const uint8_t*>(PS_Ptr(&text)), text.length);
}
int opTJ(int) {
    PsObject* a;
    if (PS_GetTypedOperand(0x80 | 0x1000, &a, 0) != 0) return 1;
    const PsObject array = *a;
    PS_Pop(1);
    for (int32_t i = 0; i < array.length; ++i) {
        const PsObject e = PS_ArrayOf(&array)[i];
        double n;
        if (e.type == PS_TSTRING) {
            if (pdf_ShowString(static_cast<const uint8_t*>(PS_Ptr(&e)), e.length) != 0) return 1;
        } else if (pdf_Number(&e, &n)) {
            // Numbers between the strings shift the text position. The amount is passed on as
            // written, with its sign and scale left to pdf_TextAdjust.
            pdf_TextAdjust(n);
        } else {
            // An element that is neither string nor number ends the array quietly; what was shown
            // before it stays on the page.
            return 0;
        }
    }
    return 0;
}
int opTf(int) {
    double size;
    PsObject* n;
    if (PS_StackCount(&g_ps->ostack) < 2) return fail(PSE_STACKUNDERFLOW);
    if (!numberAt(0, &size) || PS_GetOperand(&n, 1) != 0) return 1;
    const PsObject name = *n;
    PS_Pop(2);
    PdfRunState& r = run();
    // The size is stored before the font is looked up, so it takes effect even when the substitute
    // is used.
    r.text.fontSize = float(size);
    PsObject font;
    // Names are cut to 47 characters, and a negative length counts as zero, so the copy stays
    // within those bounds.
    const std::string key = name.type == PS_TNAME ? std::string(name.v.text, size_t(std::max(0, std::min(47, name.length))))
                                                  : std::string();
    PdfFont* f = nullptr;
    if (pdf_LookupResource(PDF_RES_FONT, &name, &font) && (font.type == PS_TDICT || font.type == PS_TREF))
        f = pdf_LoadFont(g_ps, &font, key.c_str());
    // A font the resources do not give is shown in the substitute.
    if (!f) f = pdf_LoadFont(g_ps, nullptr, key.c_str());
    r.text.font = f;
    // Errors from the lookup or from loading are dropped, so a bad font does not end the content.
    g_ps->error = 0;
    return 0;
}
// The PostScript font operators under their PDF slots.
int fontOp(const char* name) {
    // The PostScript operator runs with mode 0, and the previous mode is restored whether it
    // succeeds or fails.
    const int32_t mode = g_ps->mode;
    g_ps->mode = 0;
    const int r = psOp(name);
    g_ps->mode = mode;
    return r;
}
int opDefinefont(int) { return fontOp("definefont"); }
int opFindfont(int) { return fontOp("findfont"); }
int opSetfont(int) {
    PsObject* d;
    // The operand must be of the type asked for here before setfont runs; otherwise the mode is
    // never touched.
    if (PS_GetTypedOperand(0x20, &d, 0) != 0) return 1;
    return fontOp("setfont");
}
int opDefres(int) { return fontOp("definefont"); }
int opFndres(int) { return fontOp("findfont"); }

// One operator: its index in the PDF execution table, the name content uses for it, and the
// handler. The slot is also what the dictionary cell stores, so two rows must not share one.
struct OpRow {
    int16_t slot;
    const char* name;
    PsOperatorHandler handler;
};
// Aliases have slots of their own even when they share a handler, as f and F do. Operators that
// need no action are still listed, so that their names resolve and their operands are taken off.
const OpRow kContent[] = {
    {67, "m", opMoveto},      {66, "l", opLineto},       {52, "c", opCurveto},     {75, "v", opCurveV},
    {77, "y", opCurveY},      {62, "h", opClosepath},    {70, "re", opRe},         {23, "S", opStroke},
    {72, "s", opCloseStroke}, {58, "f", opFill},         {14, "F", opFill},        {59, "f*", opEoFill},
    {0, "B", opB},            {6, "B*", opBStar},        {50, "b", opb},           {51, "b*", opbStar},
    {39, "W", opW},           {40, "W*", opWStar},       {68, "n", opN},           {523, "sh", opSh},
    {69, "q", opQ},           {21, "Q", opQEnd},         {53, "cm", opCm},         {76, "w", opW_},
    {17, "J", opJ},           {64, "j", opj},            {19, "M", opM},           {55, "d", opD},
    {63, "i", opI},           {61, "gs", opGs},          {522, "ri", opRi},        {7, "CS", opCS},
    {54, "cs", opcs},         {24, "SC", opSC},          {25, "SCN", opSCN},       {73, "sc", opsc},
    {74, "scn", opscn},       {15, "G", opG},            {60, "g", opg},           {22, "RG", opRG},
    {71, "rg", oprg},         {18, "K", opK},            {65, "k", opk},           {9, "Do", opDo},
    {2, "BI", opBI},          {16, "ID", opID},          {10, "EI", opEI},         {56, "d0", opD0},
    {57, "d1", opD1},         {3, "BMC", opPop1},        {20, "MP", opPop1},       {1, "BDC", opPop2},
    {8, "DP", opPop2},        {11, "EMC", opNothing},    {5, "BX", opNothing},     {13, "EX", opNothing},
    {81, "obj", opObj},       {82, "endobj", opEndobj},  {99, "R", opR},           {100, "stream", opNothing},
    {101, "endstream", opNothing}, {80, "startxref", opNothing}, {83, "beginpage", pdf_OpBeginPage},
    {78, "'", opQuote},       {79, "\"", opDoubleQuote},
};
const OpRow kLiteral[] = {
    {85, "false", opFalse}, {86, "true", opTrue}, {87, "null", opNull}, {139, "stop", opStop}, {140, "quit", opQuit},
};
// Kept apart from the other tables because these names are registered later and taken out again
// while the rest stay.
const OpRow kText[] = {
    {4, "BT", opBT},      {12, "ET", opET},       {29, "Tc", opTc},         {36, "Tw", opTw},
    {37, "Tz", opTz},     {28, "TL", opTL},       {34, "Tr", opTr},         {35, "Ts", opTs},
    {31, "Tf", opTf},     {30, "Td", opTd},       {26, "TD", opTD},         {33, "Tm", opTm},
    {38, "T*", opTStar},  {32, "Tj", opTj},       {27, "TJ", opTJ},         {113, "definefont", opDefinefont},
    {114, "@fnt_defres", opDefres}, {118, "findfont", opFindfont}, {119, "@fnt_fndres", opFndres},
    {120, "setfont", opSetfont},
};

// Stops at the first failure; the rows before it remain registered.
int registerRows(const OpRow* rows, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (pdf_RegisterOperator(rows[i].slot, rows[i].name, rows[i].handler) != 0) return 1;
    return 0;
}
}  // namespace

// A missing stream or dictionary counts as nothing to draw and returns 0, not an error.
int pdf_RunForm(const PsObject* stream, const PsObject* dict) {
    if (!stream || !dict || dict->type != PS_TDICT) return 0;
    return runForm(*stream, *dict);
}

// Fills the slot in the execution table first and then defines the name in the topmost dictionary.
// Callers must therefore have the operator dictionary on top of the dictionary stack.
int pdf_RegisterOperator(int32_t slot, const char* name, PsOperatorHandler handler) {
    const char* interned = PS_InternName(name, 1);
    if (!interned || !g_ps->pdfExec || PS_SetOperatorSlot(g_ps->pdfExec, slot, interned, handler) != 0) return 1;
    PsObject key, cell;
    PS_MakeName(&key, interned);
    // Without a handler, the name is bound to a stop marker carrying the slot number instead of an
    // operator cell.
    if (handler) {
        PS_MakeOperator(&cell, slot);
    } else {
        PS_MakeStopMarker(&cell);
        cell.v.i = slot;
    }
    PsObject* top = PS_StackAt(&g_ps->dstack, 0);
    if (!top || top->type != PS_TDICT) return 1;
    return PS_DictPut(PS_DictOf(top), &key, &cell) == 0 ? 0 : 1;
}

int pdf_InitOperators() {
    PsObject d;
    if (PS_MakeDict(&d, 0) != 0 || PS_StackPush(&g_ps->dstack, &d) != 0) return 1;
    g_pdfRun->opDict = d;
    // Stores the dictionary's index from the bottom of the stack, which stays valid while others
    // are pushed above it. With four dictionaries after the push, the index is 3.
    g_pdfRun->deviceBaseDicts = PS_StackCount(&g_ps->dstack) - 1;
    return registerRows(kContent, sizeof kContent / sizeof kContent[0]) ||
                   registerRows(kLiteral, sizeof kLiteral / sizeof kLiteral[0])
               ? 1
               : 0;
}

int pdf_EnableTextOperators() {
    if (g_pdfRun->textEnabled) return 0;
    // Registered into the operator dictionary wherever the dictionary stack stands now.
    const int32_t above = PS_StackCount(&g_ps->dstack) - g_pdfRun->deviceBaseDicts - 1;
    std::vector<PsObject> held;
    // Each pass reads and removes the top one, so the operator dictionary is on top when
    // registration starts.
    for (int32_t i = 0; i < above; ++i) held.push_back(*PS_StackAt(&g_ps->dstack, 0)), PS_ExecStackPopOne(&g_ps->dstack);
    const int r = registerRows(kText, sizeof kText / sizeof kText[0]);
    // Pushed back in reverse, the last one removed first, which restores the original order.
    for (auto it = held.rbegin(); it != held.rend(); ++it) PS_StackPush(&g_ps->dstack, &*it);
    g_pdfRun->textEnabled = 1;
    return r;
}

void pdf_DisableTextOperators() {
    if (!g_pdfRun->textEnabled || g_pdfRun->opDict.type != PS_TDICT) return;
    // Only the names are removed, directly from the stored operator dictionary, so its place on
    // the dictionary stack does not matter here.
    for (const OpRow& row : kText) {
        PsObject key;
        PS_MakeName(&key, row.name);
        PS_DictUndef(PS_DictOf(&g_pdfRun->opDict), &key);
    }
    g_ps->error = 0;
    g_pdfRun->textEnabled = 0;
}

// Gives each page a fresh start: initial matrix, default text parameters, identity text matrices
// and an empty image cache. The selected font is the one text setting carried over from the page
// before.
int pdf_OpBeginPage(int) {
    psOp("initmatrix");
    g_ps->error = 0;
    PdfRunState& r = run();
    PdfFont* font = r.text.font;
    r.text = PdfTextParams{0, 0, 1.0f, 0, 1.0f, 0, 0, font};
    r.textMatrix = r.lineMatrix = identity();
    r.inText = 0;
    r.imageCache.clear();
    return 0;
}
