// Pen selection and the dash styles of line types.
#include "hpglpath.h"

#include "hpgl_parse.h"

#include "vx/eel.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HpglPageState& penState() { return HpglState().S; }

CFG_DashRecord* dashTable() {
    EEL_EDTDESC* d = EEL_GetEdtDesc(static_cast<OBJ_Object*>(penState().EditData));
    return d ? static_cast<CFG_DashRecord*>(d->dashTable) : nullptr;
}

bool sameDashes(const CFG_DashRecord& a, const CFG_DashRecord& b) {
    if (a.pattern != b.pattern || a.unit != b.unit || a.count != b.count) return false;
    for (int i = 0; i < a.count && i < 40; i++)
        if (a.lengths[i] != b.lengths[i]) return false;
    return true;
}

}  // namespace

int32_t HpglCurrentDashStyle(bool line) {
    HpglPageState& s = penState();
    if (s.LinePattern == 100) return s.PenDash[s.CurrentPen & 255] == 255 ? 0 : s.PenDash[s.CurrentPen & 255];
    CFG_DashRecord* table = dashTable();
    // A line type without a row of the table draws solid.
    if (s.LinePattern == 0 || s.LinePattern < -8 || s.LinePattern > 16 || !table) return 0;
    CFG_DashRecord* made = EGF_CreateDashRecord();
    if (!made) return 0;
    const auto row = [&](int32_t t) -> const double* { return s.LinePatternTable[t]; };
    if (s.PatternLengthMode == 0) {
        const double L = double(s.P1P2Diagonal) * s.PatternLength / 409600.0;
        double d = 0;
        if (s.PointCount >= 2 && s.PointBuffer) {
            const auto* p = reinterpret_cast<const EEL_POINT*>(s.PointBuffer);
            const double dx = std::trunc(double(p[1].x - int64_t(p[0].x)) / 4096.0);
            const double dy = std::trunc(double(p[1].y - int64_t(p[0].y)) / 4096.0);
            d = std::sqrt(dx * dx + dy * dy);
        }
        if (d == 0) d = std::trunc(s.P1P2Diagonal / 4096.0);
        if (s.LinePattern < 0) s.LinePattern = -s.LinePattern + 8;
        const double* e = row(s.LinePattern);
        for (int i = 0; i < 10 && e[i] != 0.0; i++) {
            double length;
            if (line && L >= d) {
                length = e[i] * d / 100.0;
            } else {
                const double v = e[i] * L / 100.0;
                const double t = s.Mode.ScalingActive ? std::trunc(v * (std::fabs(s.ScaleX) + std::fabs(s.ScaleY)) / 2.0) : v;
                length = std::fabs(t) < d ? t : v;
            }
            made->lengths[made->count++] = length;
        }
        made->unit = 0;
    } else {
        const double* e = row(std::abs(s.LinePattern) > 8 ? std::abs(s.LinePattern) - 8 : std::abs(s.LinePattern));
        double sum = 0;
        for (int i = 0; i < 10 && e[i] != 0.0; i++) sum += std::fabs(e[i]);
        for (int i = 0; i < 10 && e[i] != 0.0 && sum > 0; i++) made->lengths[made->count++] = e[i] / sum * s.PatternLength;
        made->unit = 3;
    }
    made->pattern = uint8_t(2 + (s.LinePattern < 0 ? 1 : 0));
    std::snprintf(made->name, sizeof made->name, "pattern %d", s.PatternCount);
    // Every record of the table is compared, so that a table whose ids do not start at 0
    // still shares its equal records rather than growing by one at every flush.
    for (CFG_DashRecord* old = table; old; old = old->next) {
        if (sameDashes(*old, *made)) {
            RMM_Free(made);
            return old->id;
        }
    }
    s.PatternCount++;
    EGF_AppendDashRecord(table, made);
    return made->id;
}

void HpglHandleSP(int32_t n) {
    HpglPageState& s = penState();
    if (n < 0 || n > 255) {
        s.PenColour = s.PenColourCopy = 0xFFFFFF;
        s.PenWeight.Unit = 0;
        s.PenWeight.Value = 0.0;
        return;
    }
    s.CurrentPen = n;
    s.PenUsed[n] = 1;
    s.PenColour = s.PenColourCopy = s.PenTable[n].Colour;
    s.PenWeight = s.PenTable[n].Weight;
    auto* pens = static_cast<SEL_CLOR*>(s.PenPalette);
    auto* raster = static_cast<SEL_CLOR*>(s.RasterPalette);
    if (pens && raster) SEL_CLOR_AddColour(pens->coloursUsed < 256 ? pens : raster, SEL_CLOR_EGFtoSEL(s.PenColour));
}
