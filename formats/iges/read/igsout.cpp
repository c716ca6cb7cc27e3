// The 2D polyline output and the mapping to extended work coordinates.
#include "igsout.h"

#include "drawctx.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstring>

namespace {

int32_t Saturate(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// The stroke's points as a polyline element with the pen's attributes.
EEL_OBJECT StrokeElement(IgsContext& c) {
    EEL_OBJECT t{};
    t.type = EEL_TYPE_POLYLINE;
    t.attribute = 0xFFFF;
    EEL_POLYLINE& p = t.u.polyline;
    p.points = c.Points2D;
    p.pointCount = uint32_t(c.LastPoint + 1);
    p.line.width.unit = c.WidthSet ? 1u : 0u;
    p.line.width.value = c.WidthSet ? c.Width : 0.0;
    p.line.colour = c.Colour;
    p.line.lineStyle = uint32_t(c.Dash);
    p.penNumber = 0xFFFF;
    p.headSize.value = 10.0;
    p.polylineFlags = 2884;
    return t;
}

// The stroke into target when it has two points or more; false when the copy was refused.
bool EndStroke(IgsContext& c, EEL_OBJECT* target) {
    if (c.LastPoint < 1 || !target) return true;
    EEL_OBJECT t = StrokeElement(c);
    EGF_CalcPolylineMer(&t, c.Map);
    return EEL_PutPolyline(target, &t, c.Map) != nullptr;
}

void StartStroke(IgsContext& c, double x, double y) {
    c.LastPoint = 0;
    c.Points2D[0] = igs_ToExtendedWork(c.Info, x, y);
}

}  // namespace

EEL_POINT igs_ToExtendedWork(const EflImportInfo* info, double x, double y) {
    const double xs = info ? info->xScale : 1.0, ys = info ? info->yScale : 1.0;
    const double xo = info ? info->xOffset : 0, yo = info ? info->yOffset : 0;
    return EEL_POINT{Saturate((x * xs + xo) * 4096.0), Saturate((yo - y * ys) * 4096.0)};
}

void igs_ScaleTextSize(double* w, double* h, double degrees, const EflImportInfo* info) {
    const double xs = info ? info->xScale : 1.0, ys = info ? info->yScale : 1.0;
    const int32_t a = Saturate(degrees);
    if (a % 180 == 0) {
        *w *= xs;
        *h *= ys;
    } else if (a % 90 == 0) {
        *w *= ys;
        *h *= xs;
    } else {
        const double r = degrees * M_PI / 180.0;
        const double nw = std::sqrt(std::pow(std::cos(r) * *w * xs, 2) + std::pow(ys * *w * std::sin(r), 2));
        const double nh = std::sqrt(std::pow(std::sin(r) * *h * xs, 2) + std::pow(ys * *h * std::cos(r), 2));
        *w = nw;
        *h = nh;
    }
    for (double* v : {w, h}) {
        if (*v >= 0 && *v < 1) *v = 1.0;
        else if (*v < 0 && *v > -1) *v = -1.0;
    }
}

int32_t igs_PolylineOut(int32_t operation, double x, double y) {
    IgsContext& c = igs_Context();
    if (c.Model3D || !c.Points2D) return 0;
    switch (operation) {
    case 1:
        // A full buffer goes out and the stroke goes on from its last point.
        if (c.LastPoint + 1 >= IGS_POINTS_2D) {
            const EEL_POINT last = c.Points2D[c.LastPoint];
            if (!EndStroke(c, c.Group ? c.Group : c.Root)) c.OutputRefused = 1;
            c.Points2D[0] = last;
            c.LastPoint = 0;
        }
        if (c.LastPoint < 0) c.LastPoint = 0, c.Points2D[0] = igs_ToExtendedWork(c.Info, c.CurX, c.CurY);
        c.LastPoint++;
        c.Points2D[c.LastPoint] = igs_ToExtendedWork(c.Info, x, y);
        return 0;
    case 0: {
        if (c.FirstMove) {
            c.FirstMove = 0;
            StartStroke(c, x, y);
            return 0;
        }
        int32_t result = 0;
        if (c.Group) {
            if (!EndStroke(c, c.Group)) result = -1;
            if (!EEL_PutObject(c.Root, c.Group, c.Map)) result = -1;
            EEL_DestroyObject(c.Group);
            c.Group = nullptr;
        } else if (!EndStroke(c, c.Root)) {
            result = -1;
        }
        StartStroke(c, x, y);
        return result;
    }
    case 2: {
        if (!c.Group) {
            c.Group = EEL_AllocObject(EEL_TYPE_GROUP);
            if (c.Group) {
                RMM_ChownName(c.Group, "igesread", __LINE__);
                EEL_SetGroupFlags(c.Group, 0x0E);
            }
        }
        const int32_t result = EndStroke(c, c.Group ? c.Group : c.Root) ? 0 : -1;
        StartStroke(c, x, y);
        return result;
    }
    default:
        return 0;
    }
}
