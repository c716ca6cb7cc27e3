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

// Keeps the pen table, the current pen's colour and weight, and the line type patterns, and turns
// the current line type into a dash style id. The PC, WU, PW, LT and UL handlers read their
// parameters, change these tables and flush the pending path first, so that what was already drawn
// keeps its old look. Elements later ask HpglCurrentDashStyle for an id, which reuses an equal
// record of the edit data's dash table or appends a new one. The current colour and weight are
// copies of a table row, so the handlers that change the rows reload them.
HpglPageState& penState() { return HpglState().S; }

CFG_DashRecord* dashTable() {
    EEL_EDTDESC* d = EEL_GetEdtDesc(static_cast<OBJ_Object*>(penState().EditData));
    return d ? static_cast<CFG_DashRecord*>(d->dashTable) : nullptr;
}

// Name and id are left out of the comparison: names are numbered one by one, so comparing them
// would keep equal patterns from being shared.
bool sameDashes(const CFG_DashRecord& a, const CFG_DashRecord& b) {
    if (a.pattern != b.pattern || a.unit != b.unit || a.count != b.count) return false;
    for (int i = 0; i < a.count && i < 40; i++)
        if (a.lengths[i] != b.lengths[i]) return false;
    return true;
}

}  // namespace

int32_t HpglCurrentDashStyle(bool line) {
    HpglPageState& s = penState();
    // Type 100 means the pen's own dash style, where 255 stands for none and gives solid.
    if (s.LinePattern == 100) return s.PenDash[s.CurrentPen & 255] == 255 ? 0 : s.PenDash[s.CurrentPen & 255];
    CFG_DashRecord* table = dashTable();
    // A line type without a row of the table draws solid.
    if (s.LinePattern == 0 || s.LinePattern < -8 || s.LinePattern > 16 || !table) return 0;
    CFG_DashRecord* made = EGF_CreateDashRecord();
    if (!made) return 0;
    const auto row = [&](int32_t t) -> const double* { return s.LinePatternTable[t]; };
    if (s.PatternLengthMode == 0) {
        // PatternLength is a percentage of the P1-P2 diagonal, and 409600 is 4096 * 100. A
        // diagonal of 4096000 with length 4 gives 40.
        const double L = double(s.P1P2Diagonal) * s.PatternLength / 409600.0;
        double d = 0;
        if (s.PointCount >= 2 && s.PointBuffer) {
            // The first segment of the pending path is measured, so the points must still be in
            // the buffer when the style is asked for.
            const auto* p = reinterpret_cast<const EEL_POINT*>(s.PointBuffer);
            const double dx = std::trunc(double(p[1].x - int64_t(p[0].x)) / 4096.0);
            const double dy = std::trunc(double(p[1].y - int64_t(p[0].y)) / 4096.0);
            d = std::sqrt(dx * dx + dy * dy);
        }
        // No path, or a first segment shorter than one whole unit each way, falls back to the
        // diagonal.
        if (d == 0) d = std::trunc(s.P1P2Diagonal / 4096.0);
        // The adaptive rows follow the fixed ones; the type itself stays negative, so that the
        // record still says adaptive (and the next flush of the same type finds the same row).
        const double* e = row(s.LinePattern < 0 ? -s.LinePattern + 8 : s.LinePattern);
        for (int i = 0; i < kHpglPatternEntries && e[i] != 0.0; i++) {
            double length;
            // On a line no longer than the pattern, the pattern is shrunk to fit: an entry of 50
            // with L = 40 and d = 30 gives 15, not 20.
            if (line && L >= d) {
                length = e[i] * d / 100.0;
            } else {
                const double v = e[i] * L / 100.0;
                const double t = s.Mode.ScalingActive ? std::trunc(v * (std::fabs(s.ScaleX) + std::fabs(s.ScaleY)) / 2.0) : v;
                // Gap entries are negative, hence the absolute value. A scaled length that would
                // reach the whole segment is given up for the unscaled one.
                length = std::fabs(t) < d ? t : v;
            }
            made->lengths[made->count++] = length;
        }
        made->unit = 0;
    } else {
        // Types 9 to 16 share rows 1 to 8 here, so type 11 reads row 3.
        const double* e = row(std::abs(s.LinePattern) > 8 ? std::abs(s.LinePattern) - 8 : std::abs(s.LinePattern));
        double sum = 0;
        for (int i = 0; i < kHpglPatternEntries && e[i] != 0.0; i++) sum += std::fabs(e[i]);
        // Dividing by the sum makes one repeat exactly PatternLength long: entries 30 and -10 with
        // length 8 give 6 and -2.
        for (int i = 0; i < kHpglPatternEntries && e[i] != 0.0 && sum > 0; i++) made->lengths[made->count++] = e[i] / sum * s.PatternLength;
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
    // Counted only when a record is kept, so a shared pattern uses up no number.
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
    // Once the pen palette holds 256 colours, further ones go to the raster palette.
    if (pens && raster) SEL_CLOR_AddColour(pens->coloursUsed < 256 ? pens : raster, SEL_CLOR_EGFtoSEL(s.PenColour));
}

// ---- PC, WU, PW, LT, UL ----

namespace {

bool embedded(int32_t bit) { return (HpglState().Settings.UseEmbeddedPens & bit) != 0; }

// Refused parameters still have to be read, or they would be left in the stream after the
// instruction.
void dropParameters() {
    while (HasParameter()) ReadInteger();
}

constexpr uint32_t kDefaultPenColours[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                            0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF};

// Every pen's weight: relative to the P1-P2 diagonal, or millimetres.
void allWeights(double relative, double millimetres) {
    // The width mode chooses the unit for the whole table, so it must be set before this runs.
    // Each pen's Word is carried over.
    HpglPageState& s = penState();
    for (HpglPen& p : s.PenTable)
        p.Weight = s.Mode.PenWidthMetric == 0 ? HpglMeasure{0, p.Weight.Word, relative} : HpglMeasure{3, p.Weight.Word, millimetres};
}

void takeCurrentWeight() {
    HpglPageState& s = penState();
    s.PenWeight = s.PenTable[s.CurrentPen & 255].Weight;
}

}  // namespace

void HpglHandlePC(void* group) {
    HpglPageState& s = penState();
    s.PenColourSet = 1;
    if (!embedded(1)) return dropParameters();
    HpglFlushPath(group);
    HpglSkipBlanks();
    if (!HasParameter()) {
        for (int n = 0; n < 256; n++) s.PenTable[n].Colour = kDefaultPenColours[n % 8];
    } else {
        const int32_t n = ReadInteger();
        if (n < 0 || n > 255) return;  // the rest stays in the input
        if (!HasParameter()) {
            s.PenTable[n].Colour = kDefaultPenColours[n % 8];
        } else {
            int32_t c[3];
            int k = 0;
            while (k < 3 && HasParameter()) c[k++] = HpglTruncInt(HpglReadReal());  // no real overflows the cast
            if (k == 3) {
                if (s.ColorRangeSet) {
                    for (int i = 0; i < 3; i++) {
                        // Each component has its own black and white reference, stored as a pair.
                        // With 0 and 100, a value of 50 becomes 50 * 255 / 100 = 127.
                        const int64_t black = s.ColorRange[2 * i], white = s.ColorRange[2 * i + 1];
                        // Equal references leave nothing to scale by: the value is taken as it is.
                        if (white != black) c[i] = int32_t((int64_t(c[i]) - black) * 255 / (white - black));
                    }
                }
                uint32_t colour = (uint32_t(c[0] & 255) << 16) | (uint32_t(c[1] & 255) << 8) | uint32_t(c[2] & 255);
                // Exact black and exact white change places; other colours are kept as they are.
                if (c[0] == 0 && c[1] == 0 && c[2] == 0) colour = 0xFFFFFF;
                else if (c[0] == 255 && c[1] == 255 && c[2] == 255) colour = 0;
                s.PenTable[n].Colour = colour;
            }
        }
    }
    s.PenColour = s.PenTable[s.CurrentPen & 255].Colour;
}

void HpglHandleWU(void* group) {
    HpglPageState& s = penState();
    if (!embedded(2)) return dropParameters();
    HpglFlushPath(group);
    HpglSkipBlanks();
    s.Mode.PenWidthMetric = 1;
    // Metric is the default, and only a parameter of 1 selects relative widths. The change also
    // resets every pen's weight, as the old values were in the other unit.
    if (HasParameter() && ReadInteger() == 1) s.Mode.PenWidthMetric = 0;
    allWeights(std::fabs(s.P1P2Diagonal * 2.44140625e-07), 0.35);
    takeCurrentWeight();
}

void HpglHandlePW(void* group) {
    HpglPageState& s = penState();
    if (!embedded(2)) return dropParameters();
    HpglFlushPath(group);
    HpglSkipBlanks();
    if (!HasParameter()) {
        allWeights(std::fabs(s.P1P2Diagonal * 2.44140625e-07), 0.1372);
    } else {
        const double w = HpglReadReal();
        if (!HasParameter()) {
            // One parameter sets all pens, a second one names a single pen. In relative mode w is
            // a percentage of the diagonal: 4096000 with w = 0.5 gives 5.
            allWeights(std::fabs(s.P1P2Diagonal * w * 2.44140625e-06), w);
        } else {
            const int32_t n = ReadInteger();
            if (n >= 0 && n <= 255) {
                HpglMeasure& m = s.PenTable[n].Weight;
                m = s.Mode.PenWidthMetric == 0 ? HpglMeasure{0, m.Word, s.P1P2Diagonal * w * 2.44140625e-06}
                                               : HpglMeasure{3, m.Word, w};
            }
        }
    }
    takeCurrentWeight();
}

void HpglHandleLT(void* group) {
    HpglPageState& s = penState();
    if (!embedded(4)) return dropParameters();
    HpglFlushPath(group);
    HpglSkipBlanks();
    if (!HasParameter()) {
        s.LinePattern = 100;
        return;
    }
    const int32_t type = ReadInteger();
    // Type 99 acts like LT without parameters. A length or mode that is left out keeps its earlier
    // value.
    s.LinePattern = type == 99 ? 100 : type;
    if (HasParameter()) s.PatternLength = HpglReadReal();
    if (HasParameter()) s.PatternLengthMode = ReadInteger();
}

void HpglHandleUL(void* group) {
    HpglPageState& s = penState();
    HpglFlushPath(group);
    HpglSkipBlanks();
    const auto restore = [&s](int32_t row) {
        // Clearing the whole row first leaves zeros behind the default entries, and a zero is what
        // ends a pattern.
        std::memset(s.LinePatternTable[row], 0, sizeof s.LinePatternTable[row]);
        std::memcpy(s.LinePatternTable[row], kHpglDefaultPatterns[row - 1], sizeof kHpglDefaultPatterns[row - 1]);
    };
    if (!HasParameter()) {
        for (int32_t row = 1; row <= 8; row++) restore(row);
        return;
    }
    const int32_t k = std::abs(ReadInteger());
    if (k < 1 || k > 8) return;
    if (!HasParameter()) return restore(k);
    double* row = s.LinePatternTable[k];
    int32_t n = 0;
    while (n < 20 && HasParameter()) {
        double v = std::fabs(HpglReadReal());
        // A zero would end the pattern early, so it becomes a tiny length. The values 5, 0, 5 are
        // stored as 5, -0.01, and the third is dropped.
        if (v == 0.0) v = 0.01;
        row[n] = (n & 1) ? -v : v;
        n++;
    }
    // An odd count drops its last value.
    row[(n & 1) ? n - 1 : n] = 0.0;
}
