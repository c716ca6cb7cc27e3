// Matrix arithmetic over six single-precision reals [a b c d tx ty], and the point
// transformation shared by transform, itransform, dtransform and idtransform.
#include <cmath>

#include "ops.h"

PsMatrix* (*PS_CurrentMatrixHook)() = nullptr;

namespace {
bool isNumber(const PsObject* o) { return o->type == PS_TINT || o->type == PS_TREAL; }
float valueOf(const PsObject* o) { return o->type == PS_TINT ? float(o->v.i) : o->v.r; }
}  // namespace

int PS_IsMatrixArray(const PsObject* a, int nullAllowed) {
    if (a->type != PS_TARRAY || a->length != 6) return 0;
    for (int i = 0; i < 6; ++i) {
        const PsObject* e = &PS_ArrayOf(a)[i];
        if (!isNumber(e) && !(nullAllowed && e->type == PS_TNULL)) return 0;
    }
    return 1;
}

int PS_ArrayToMatrix(const PsObject* a, PsMatrix* out) {
    if (!PS_IsMatrixArray(a, 0)) {
        PS_SetError(PSE_TYPECHECK);
        return 1;
    }
    for (int i = 0; i < 6; ++i) out->m[i] = valueOf(&PS_ArrayOf(a)[i]);
    return 0;
}

int PS_MatrixToArray(const PsMatrix* m, PsObject* a) {
    if (!PS_IsMatrixArray(a, 1)) {
        PS_SetError(PSE_RANGECHECK);
        return 1;
    }
    for (int i = 0; i < 6; ++i) PS_MakeReal(&PS_ArrayOf(a)[i], m->m[i]);
    return 0;
}

int PS_InvertMatrix(const PsMatrix* in, PsMatrix* out) {
    const float a = in->m[0], b = in->m[1], c = in->m[2], d = in->m[3], tx = in->m[4], ty = in->m[5];
    PsMatrix r;
    if (b != 0 || c != 0) {
        const float det = a * d - b * c;
        if (det == 0 || !std::isfinite(det)) {
            PS_SetError(PSE_UNDEFINEDRESULT);
            return 1;
        }
        r.m[0] = d / det;
        r.m[1] = -b / det;
        r.m[2] = -c / det;
        r.m[3] = a / det;
        r.m[4] = -(r.m[2] * ty + r.m[0] * tx);
        r.m[5] = -(r.m[1] * tx + r.m[3] * ty);
    } else if (a != 0 && d != 0) {
        r.m[0] = 1 / a;
        r.m[1] = 0;
        r.m[2] = 0;
        r.m[3] = 1 / d;
        r.m[4] = -tx / a;
        r.m[5] = -ty / d;
    } else {
        PS_SetError(PSE_UNDEFINEDRESULT);
        return 1;
    }
    *out = r;
    return 0;
}

void PS_RotateMatrix(const PsMatrix* in, PsMatrix* out, double degrees) {
    double cs, sn;
    const double turn = std::fmod(degrees, 360.0);
    if (std::isfinite(degrees) && std::fmod(turn, 90.0) == 0) {
        // Whole quarter turns are exact: (1, 0) turned k times.
        const int k = (int(turn / 90.0) % 4 + 4) % 4;
        static const double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
        cs = kCos[k];
        sn = kSin[k];
    } else {
        const double r = degrees * 0.017453292522222223;
        cs = std::cos(r);
        sn = std::sin(r);
    }
    const PsMatrix m = *in;
    out->m[0] = float(cs * m.m[0] + sn * m.m[2]);
    out->m[1] = float(cs * m.m[1] + sn * m.m[3]);
    out->m[2] = float(cs * m.m[2] - sn * m.m[0]);
    out->m[3] = float(cs * m.m[3] - sn * m.m[1]);
    out->m[4] = m.m[4];
    out->m[5] = m.m[5];
}

void PS_ConcatMatrix(const PsMatrix* m1, const PsMatrix* m2, PsMatrix* out) {
    *out = PS_MatrixProduct(*m1, *m2);
}

void PS_Transform(const PsMatrix* m, float* xo, float x, float y, float* yo, int noTranslation) {
    float rx = m->m[0] * x + m->m[2] * y, ry = m->m[1] * x + m->m[3] * y;
    if (!noTranslation) {
        rx += m->m[4];
        ry += m->m[5];
    }
    *xo = rx;
    *yo = ry;
}

int PS_InverseTransform(const PsMatrix* m, float* xo, float x, float y, float* yo, int noTranslation) {
    PsMatrix inv;
    if (PS_InvertMatrix(m, &inv) != 0) return 1;
    PS_Transform(&inv, xo, x, y, yo, noTranslation);
    return 0;
}

double PS_Distance(const float* a, const float* b) {
    const double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1];
    if (dx == 0 && dy == 0) return 0;
    return std::sqrt(dx * dx + dy * dy);
}

int PS_TransformOperands(int inverse, int noTranslation) {
    PsMatrix m = {{1, 0, 0, 1, 0, 0}};
    if (PS_CurrentMatrixHook && PS_CurrentMatrixHook()) m = *PS_CurrentMatrixHook();
    int depth = 0;
    // The optional matrix: a failed probe is no error.
    PsObject* top;
    const int savedError = g_ps->error, savedLatched = g_ps->latched;
    g_ps->probeFlag = 1;
    if (PS_GetOperand(&top, 0) == 0 && PS_ArrayToMatrix(top, &m) == 0) depth = 1;
    g_ps->probeFlag = 0;
    g_ps->error = savedError;
    g_ps->latched = savedLatched;
    PsObject *x, *y;
    if (PS_GetTypedOperands2(0x3, 0x3, &x, &y, depth + 1) != 0) return 1;
    PS_IntToReal(x);
    PS_IntToReal(y);
    float rx, ry;
    if (inverse) {
        if (PS_InverseTransform(&m, &rx, x->v.r, y->v.r, &ry, noTranslation) != 0) return 1;
    } else {
        PS_Transform(&m, &rx, x->v.r, y->v.r, &ry, noTranslation);
    }
    x->v.r = rx;
    y->v.r = ry;
    return depth ? PS_Pop(1) : 0;
}

// ---- time and the page-device hooks ----
#include <chrono>

void PS_GetTime(PsTime* out) {
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    out->seconds = ms / 1000;
    out->milliseconds = int32_t(ms % 1000);
}

int PS_CallBeginPage(const PsObject* pageDevice) {
    PsObject proc;
    if (pageDevice->type != PS_TDICT || PS_DictGetStr(PS_DictOf(pageDevice), "BeginPage", &proc) != 0) return 0;
    if (PS_PushInteger(g_ps->pageCount) != 0) return 1;
    PS_RunObject(&proc);
    return g_ps->error ? 1 : 0;
}

int PS_CallEndPage(const PsObject* pageDevice, int32_t reason) {
    PsObject proc;
    if (pageDevice->type != PS_TDICT || PS_DictGetStr(PS_DictOf(pageDevice), "EndPage", &proc) != 0) return 1;
    if (PS_PushInteger(g_ps->pageCount) != 0 || PS_PushInteger(reason) != 0) return 1;
    PS_RunObject(&proc);
    PsObject* r;
    if (PS_GetTypedOperand(0x4, &r, 0) != 0) return 0;
    const int result = r->v.i ? 1 : 0;
    PS_Pop(1);
    return result;
}

void PS_MatrixScale(const PsMatrix* m, float* yScale, float* xScale, float* angle) {
    const double ax = m->m[0], ay = m->m[1], bx = m->m[2], by = m->m[3];
    const double lx = std::hypot(ax, ay), ly = std::hypot(bx, by);
    if (xScale) *xScale = lx > 0 ? float(lx) : 1e-6f;
    if (yScale) *yScale = ly > 0 ? float(ly) : 1e-6f;
    if (angle) *angle = std::fabs(ax) < 1e-6 && std::fabs(ay) < 1e-6 ? 0.0f : float(std::atan2(ay, ax));
}
