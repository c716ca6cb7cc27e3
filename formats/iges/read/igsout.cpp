// The 2D polyline output and the mapping to extended work coordinates.
#include "igsout.h"

#include "annorec.h"
#include "igs3d.h"
#include "drawctx.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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

// A point of an element, shown to the context's probe.
EEL_POINT Place(IgsContext& c, double x, double y) {
    if (c.Probe) c.Probe(x, y);
    return igs_ToExtendedWork(c.Info, x, y);
}

// A move to a point that is not finite ends the stroke and starts none: the next draw starts
// its own.
void StartStroke(IgsContext& c, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        c.LastPoint = -1;
        return;
    }
    c.LastPoint = 0;
    c.Points2D[0] = Place(c, x, y);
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
    // A draw to a point that is not finite (an evaluation that broke down) is dropped:
    // saturated it would land at the origin.
    if (operation == 1 && (!std::isfinite(x) || !std::isfinite(y))) return 0;
    switch (operation) {
    case 1:
        // A full buffer goes out and the stroke goes on from its last point.
        if (c.LastPoint + 1 >= IGS_POINTS_2D) {
            const EEL_POINT last = c.Points2D[c.LastPoint];
            if (!EndStroke(c, c.Group ? c.Group : c.Root)) c.OutputRefused = 1;
            c.Points2D[0] = last;
            c.LastPoint = 0;
        }
        if (c.LastPoint < 0) {
            const bool from = std::isfinite(c.CurX) && std::isfinite(c.CurY);
            c.LastPoint = 0, c.Points2D[0] = Place(c, from ? c.CurX : x, from ? c.CurY : y);
        }
        c.LastPoint++;
        c.Points2D[c.LastPoint] = Place(c, x, y);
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

const char* igs_FontName(int32_t code) {
    switch (code) {
    case 17: return "igs17";
    case 1001: return "igs1001";
    case 1002: return "igs1002";
    case 1003: return "igs1003";
    case 2001: return "Kanji-IGS2001";
    case 3001: return "igs3001";
    default: return "igs1";
    }
}

int32_t igs_TextOut(const IgsTextArgument& a) {
    IgsContext& c = igs_Context();
    const IgesNoteText* t = a.text;
    if (!t) return 0;
    if (c.Model3D) {
        if (c.Pass == 2)
            igs_Text3DOut(*t, igs_FontName(t->Font), t->Text, a.height, a.width, t->Slant + a.extraSlant,
                          t->Rotation + a.extraRotation);
        return 0;
    }
    // A string placed nowhere (a start that is not finite) is not kept.
    if (!std::isfinite(t->Start.x) || !std::isfinite(t->Start.y)) return 0;
    constexpr double kDegrees = 57.29577951;
    EEL_OBJECT e{};
    e.type = EEL_TYPE_TEXT;
    e.attribute = 0xFFFF;
    EEL_TextParms& p = e.u.text.parms;
    p.colour = c.Colour;
    p.height.value = 20.0;
    p.width.value = 10.0;
    const uint32_t flagsTemplate = 0x00200000;
    p.textFlags = (flagsTemplate & ~0xFFu) | (flagsTemplate & 0x88u) | 0x08u;
    p.charset = 0;
    // Tenths are rounded, not truncated: the constant sits just below 180 / pi, so an
    // upright slant or a 30 degree turn would lose a tenth.
    const double slant = std::round(((t->Slant + a.extraSlant) * kDegrees - 180) * 10);
    const double rotation = std::round((t->Rotation + a.extraRotation) * kDegrees * 10);
    p.slant = std::isfinite(slant) ? Saturate(slant) : 0;
    int32_t angle = std::isfinite(rotation) ? Saturate(rotation) : 0;
    int32_t mirror = t->Mirror & 7;
    if (mirror == 1) {
        angle = -angle;
    } else if (mirror == 2) {
        mirror = 1;
        angle = 1800 - angle;
    }
    p.textFlags |= uint32_t(mirror) << 7;
    if (t->Rotate != 0) {
        angle += -900;
        p.charAngle += 900;
    }
    p.angle = angle;
    std::snprintf(p.fontName, sizeof p.fontName, "%s", igs_FontName(t->Font));
    e.u.text.anchor = Place(c, t->Start.x, t->Start.y);
    double w = a.width, h = a.height;
    igs_ScaleTextSize(&w, &h, double(angle / 10), c.Info);
    p.width.value = w;
    p.height.value = h;
    // A two-byte font's text is the second byte of each code.
    std::string text;
    if (t->Text && t->Font == 3001) {
        const size_t n = std::strlen(t->Text);
        for (int32_t i = 1; i <= 2 * t->Count + 1 && size_t(i) < n; i += 2) text += t->Text[i];
    } else if (t->Text) {
        text = t->Text;
    }
    e.u.text.text = t->Text ? text.data() : nullptr;
    EGF_CalcTextMer(&e, c.Map);
    EEL_SetObjectFlags(&e, 1);
    return EEL_PutText(c.Root, &e, c.Map) ? 0 : -1;
}
