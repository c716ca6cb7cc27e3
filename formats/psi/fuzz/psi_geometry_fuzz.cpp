// Random paths (huge, infinite and NaN coordinates, long spirals, self-overlapping polygons)
// flattened, filled in every mode, clipped and stroked on a random device: every request the
// device gets is read whole, and every case ends in bounded time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FFs.h"
#include "exec.h"
#include "gfx.h"
#include "limits.h"

namespace {
// Reading past the end yields zeros, so input of any length gives a full set of values. Loops that
// must stop with the input test at < n themselves.
struct Reader {
    const uint8_t* p;
    size_t n, at = 0;
    uint8_t byte() { return at < n ? p[at++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    float coordinate() {
        // Five of the sixteen choices are special values and one takes raw float bits, which may
        // also be NaN or infinite. The other ten give -2096 to 6095.875 in steps of 1/8: a low
        // half of 256 gives 2032. A used-up reader returns NaN.
        switch (byte() & 15) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return -INFINITY;
        case 3: return 1e38f;
        case 4: return -1e38f;
        case 5: {
            float f;
            const uint32_t w = word();
            std::memcpy(&f, &w, sizeof f);
            return f;
        }
        default: return float(int16_t(word() & 0xFFFF)) / 8.0f + 2000.0f;
        }
    }
};

// Volatile, so the sums in device, and with them the reads of every record and point, cannot be
// optimized away.
volatile double g_sink;
int device(int32_t code, void* data) {
    double s = 0;
    if (code == 4 && data) {
        auto* m = static_cast<PsClipMessage*>(data);
        for (int32_t i = 0; i < m->recordCount; ++i) s += m->records[i].xmin;
        for (int32_t i = 0; i < m->pointCount; ++i) s += m->points[2 * i] + m->kinds[i];
    } else if (code == 5 && data) {
        auto* l = static_cast<PsPolyline*>(data);
        for (int32_t i = 0; i < l->pointCount; ++i) s += l->points[2 * i + 1] + l->kinds[i];
    } else if (code == 6 && data) {
        auto* p = static_cast<PsPolygon*>(data);
        for (int32_t i = 0; i < p->pointCount; ++i) s += p->points[2 * i] + p->kinds[i];
    }
    g_sink = s;
    return 0;
}

// Appends to whatever the path already holds. It runs 1 to 64 commands and stops early when the
// input is used up.
void buildPath(Reader& r, PsPath* p) {
    const int commands = 1 + r.byte() % 64;
    for (int c = 0; c < commands && r.at < r.n; ++c) {
        const uint8_t op = r.byte();
        switch (op % 8) {
        case 0: PS_PathAddPoint(p, 0, r.coordinate(), r.coordinate(), 0, 0); break;
        case 1:
        // Bit 3 of op lies outside the % 8 selector, so the same command comes with either flag
        // value.
        case 2: PS_PathAddPoint(p, 1, r.coordinate(), r.coordinate(), op & 8, 0); break;
        case 3:
            for (int i = 0; i < 3; ++i) PS_PathAddPoint(p, 2, r.coordinate(), r.coordinate(), 0, 0);
            break;
        case 4: PS_PathClose(p); break;
        case 5: {
            // A spiral of up to 100,000 points (the path stops at its capacity).
            const int32_t n = int32_t(r.word() % 100001);
            // The angle step runs from 0.05 to 0.54 radians while the radius grows by 0.5 a point,
            // so large counts wind far outside the page box.
            const double step = 0.05 + (r.byte() % 50) * 0.01;
            PS_PathAddPoint(p, 0, 2000, 2000, 0, 1);
            for (int32_t i = 1; i < n; ++i) {
                const double a = i * step, rad = 0.5 * i;
                if (PS_PathAddPoint(p, 1, float(2000 + rad * std::cos(a)), float(2000 + rad * std::sin(a)), 0, 1) < 0) break;
            }
            break;
        }
        case 6: {
            // A star of many points that overlaps itself everywhere.
            const int32_t n = 5 + int32_t(r.byte()) * 4;
            const int32_t k = 1 + r.byte() % (n / 2);
            for (int32_t i = 0; i <= n; ++i) {
                const double a = 2 * 3.14159265358979 * (i * k % n) / n;
                PS_PathAddPoint(p, i ? 1 : 0, float(2000 + 1500 * std::cos(a)), float(2000 + 1500 * std::sin(a)), 0, 1);
            }
            break;
        }
        default: {
            // Each piece holds four points: the start and three curve points. The start is a move
            // only if the path is empty, otherwise a line joins it to what came before.
            float pieces[5][8];
            const float centre[2] = {r.coordinate(), r.coordinate()};
            const int32_t n = PS_ArcToCurves(centre, op & 16, r.coordinate(), r.coordinate(), r.coordinate(), pieces);
            for (int32_t k = 0; k < n; ++k) {
                PS_PathAddPoint(p, p->pointCount ? 1 : 0, pieces[k][0], pieces[k][1], 0, 0);
                for (int i = 0; i < 3; ++i) PS_PathAddPoint(p, 2, pieces[k][2 + 2 * i], pieces[k][3 + 2 * i], 0, 0);
            }
            break;
        }
        }
        // Cleared after each command, so that an error from one does not carry over into the next.
        g_ps->error = 0;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    psi_limits::vmBudgetBytes = 32LL << 20;
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    Reader r{data, size};
    PsDevice& d = c->device;
    d.xResolution = 300 + 100 * (r.byte() % 4);
    d.yResolution = 300 + 100 * (r.byte() % 4);
    d.flags = r.word();
    d.clipMode = r.byte() % 3;
    d.largestDash = r.byte() % 20;
    d.widestPen = r.byte() % 64;
    d.pageBox[2] = 3400;
    d.pageBox[3] = 4400;
    d.flatness = 0.2f + (r.byte() % 20) * 0.1f;
    c->polyResolution = r.byte() & 1;
    // The remainder keeps its sign, so the limit can be negative, down to -29999.
    c->polyPointLimit = int32_t(int16_t(r.word() & 0xFFFF)) % 30000;
    c->polyUnresolved = r.byte() & 1;
    c->deviceCall = device;
    g_psDevice = &d;
    PsGState* g = PS_GS();
    if (g) {
        const int rounds = 1 + r.byte() % 6;
        for (int k = 0; k < rounds && r.at < r.n; ++k) {
            // A CTM that may be singular or enormous.
            const float m[6] = {r.coordinate() / 2000, 0, 0, r.coordinate() / 2000, 0, 0};
            if (r.byte() & 1) std::memcpy(g->ctm, m, sizeof m);
            g->lineWidth = float(r.byte() % 60) / 4;
            g->lineCap = r.byte() % 3;
            g->lineJoin = r.byte() % 3;
            g->miterLimit = 1 + r.byte() % 20;
            // At most 16 dashes; 0 leaves the dash list empty, and single lengths may be 0.
            g->dashCount = r.byte() % 17;
            for (int32_t i = 0; i < g->dashCount; ++i) g->dashLengths[i] = float(r.byte() % 16);
            g->dashOffset = float(int8_t(r.byte()));
            buildPath(r, g->path);
            switch (r.byte() % 8) {
            case 0: PS_PathFlatten(g->path); break;
            case 1: PS_FillPath(0, g->path); break;
            case 2: PS_FillPath(1, g->path); break;
            case 3: PS_ClipToPath(r.byte() & 1); break;
            case 4: PS_StrokeCurrentPath(); break;
            case 5: PS_StrokePathToOutline(); break;
            case 6: {
                float b[4];
                PS_PathBBox(g->path, &b[0], &b[1], &b[2], &b[3], r.byte() & 1);
                PS_PathContainsPoint(g->path, r.byte() & 1, r.coordinate(), r.coordinate());
                break;
            }
            // The clip is reset between a save and a restore, so the reset applies to the inner
            // state. PS_GS() is asked again because the save may change the current state.
            default: PS_PathReverse(g->path); PS_GSave(); PS_InitClip(PS_GS()); PS_GRestore(); break;
            }
            g_ps->error = 0;
            // The operation may have changed the current graphics state, so the pointer is fetched
            // again before the next round.
            g = PS_GS();
            if (!g) break;
        }
    }
    PS_EndContext(c);
    return 0;
}
