// Measurement fields and units combos.
#include "dlg_measure.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/sel_num.h"

namespace {

namespace ow = os::window;
namespace oc = os::controls;

// One flag for measurement edits, one for plain text edits: only typing then leaving reads.
bool g_measureEdited = false;
bool g_textEdited = false;

bool IsMarker(int32_t unit) { return unit == kUnitNotSet || unit == kUnitMixed; }

VXLPARAM Send(VXHANDLE d, int32_t id, uint32_t m, VXWPARAM w, VXLPARAM l) {
    return dlg_SendDlgItemMessageUI(d, id, m, w, l);
}

void SetText(VXHANDLE d, int32_t id, const char* text) { Send(d, id, ow::WM_SETTEXT, 0, VXLPARAM(text)); }

void GetText(VXHANDLE d, int32_t id, char* out, int32_t size) {
    out[0] = 0;
    Send(d, id, ow::WM_GETTEXT, VXWPARAM(size), VXLPARAM(out));
    out[size - 1] = 0;
}

void Blank(VXHANDLE d, int32_t id) { SetText(d, id, " "); }

void BlankCombo(VXHANDLE d, int32_t combo) {
    Send(d, combo, oc::CB_SETCURSEL, VXWPARAM(-1), 0);
    Blank(d, combo);
}

// The unit's name as its combo lists it.
void UnitName(int32_t unit, bool resolution, char* out, size_t size) {
    const char* n = resolution ? MPL_XlatRESNtoSTR(unit) : MPL_XlatUNITStoSTR(unit);
    snprintf(out, size, "%s", n ? n : "");
}

int32_t FindUnit(VXHANDLE d, int32_t combo, int32_t unit, bool resolution) {
    char name[260];
    UnitName(unit, resolution, name, sizeof name);
    if (!name[0]) return -1;
    return int32_t(Send(d, combo, oc::CB_FINDSTRINGEXACT, VXWPARAM(-1), VXLPARAM(name)));
}

int32_t AddUnit(VXHANDLE d, int32_t combo, int32_t unit, bool resolution, bool withData) {
    char name[260];
    UnitName(unit, resolution, name, sizeof name);
    if (!withData) return int32_t(Send(d, combo, oc::CB_ADDSTRING, 0, VXLPARAM(name)));
    return dlg_AddComboTextData(d, combo, name, unit);
}

bool Metric() {
    auto* l = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    int32_t units = l ? l->units : 2;
    if (units == 2) {
        auto* s = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        return s && s->iMeasure == 0;
    }
    return units == 0;
}

int32_t DecimalAccuracy() {
    auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s ? s->decimalAccuracy : 3;
}

// The unit a measure is shown in (after the pixel and remap steps and the group
// fallback), or -1 when its combo offers none.
int32_t ShownUnit(VXHANDLE d, int32_t combo, int32_t unit, const MPL_Map* map, int32_t mode, double* values,
                  int count) {
    using vx::dlg::Convert;
    const bool resn = mode & 1;
    auto convert = [&](int32_t to) {
        for (int k = 0; k < count; ++k) values[k] = Convert(unit, values[k], to, map, resn);
        unit = to;
    };
    if (!resn && (unit & MPL_UNIT_MASK) == MPL_UNIT_PIXELS && FindUnit(d, combo, unit, false) < 0)
        convert(MPL_UNIT_INCH);
    if (!(mode & 2)) {
        int32_t to = resn ? MPL_RES_PER_INCH : int32_t(CFG_RemapUnits(uint32_t(unit)));
        if (to != unit) convert(to);
    }
    if (FindUnit(d, combo, unit, resn) >= 0) return unit;
    static const int32_t kGroups[][4] = {{MPL_UNIT_MM, MPL_UNIT_CM, MPL_UNIT_M, -1},
                                         {MPL_UNIT_INCH, MPL_UNIT_FEET, -1, -1},
                                         {MPL_UNIT_POINTS, MPL_UNIT_TWIPS, -1, -1}};
    if (resn) return -1;
    for (const auto& g : kGroups) {
        bool member = false;
        for (int32_t u : g)
            if (u == (unit & MPL_UNIT_MASK)) member = true;
        if (!member) continue;
        for (int32_t u : g)
            if (u >= 0 && u != unit && FindUnit(d, combo, u, false) >= 0) {
                convert(u);
                return unit;
            }
    }
    return -1;
}

void SelectUnit(VXHANDLE d, int32_t combo, int32_t unit, bool resn) {
    Send(d, combo, oc::CB_SETCURSEL, VXWPARAM(FindUnit(d, combo, unit, resn)), 0);
}

void ShowValue(VXHANDLE d, int32_t edit, double value) {
    char text[100];
    vx::dlg::FormatValue(text, sizeof text, value);
    SetText(d, edit, text);
}

double Ratio(double companion, double value) {
    if (value == 0.0 || std::isnan(value)) return 1.0;
    return companion / value;
}

// The companion follows the measure's new value, in the measure's units.
void Follow(MPL_Meas* companion, double ratio, const MPL_Meas& now) {
    if (!companion) return;
    companion->unit = now.unit;
    companion->value = ratio * now.value;
}

int32_t ReadUnits(VXHANDLE d, int32_t edit, MPL_Meas* m, const MPL_Map* map, int32_t notification, bool resn,
                  bool asLinkedSecond) {
    if (notification != oc::CBN_SELCHANGE || !m) return 0;
    const int32_t combo = edit + 1;
    if (IsMarker(m->unit)) *m = {MPL_UNIT_INCH, 0.0};
    int32_t at = int32_t(Send(d, combo, oc::CB_GETCURSEL, 0, 0));
    if (at < 0) return 0;
    char name[260] = {};
    int32_t len = int32_t(Send(d, combo, oc::CB_GETLBTEXTLEN, VXWPARAM(at), 0));
    if (len < 0 || len >= int32_t(sizeof name)) return 0;
    Send(d, combo, oc::CB_GETLBTEXT, VXWPARAM(at), VXLPARAM(name));
    int32_t unit = resn ? MPL_XlatSTRtoRESN(name) : MPL_XlatSTRtoUNITS(name);
    if (asLinkedSecond && unit == MPL_UNIT_PIXELS) unit = kUnitLinkedPixels;
    if (unit == m->unit) return 0;
    m->value = vx::dlg::Convert(m->unit, m->value, unit, map, resn);
    m->unit = unit;
    ShowValue(d, edit, m->value);
    return 1;
}

int32_t ReadLinked(VXHANDLE d, int32_t field, const DLG_MeasureLink* list, const MPL_Map* map,
                   int32_t notification, bool resn) {
    if (!list || notification != oc::CBN_SELCHANGE) return 0;
    int32_t index = -1;
    for (int32_t k = 0; list[k].edit; ++k)
        if (list[k].edit == field) index = k;
    if (index < 0 || !list[index].measure) return 0;
    if (!ReadUnits(d, field, list[index].measure, map, notification, resn, !resn && index == 1)) return 0;
    const int32_t unit = list[index].measure->unit;
    for (int32_t k = 0; list[k].edit; ++k) {
        MPL_Meas* m = list[k].measure;
        if (k == index || !m) continue;
        int32_t to = unit;
        if (!resn) {
            if (k == 1 && to == MPL_UNIT_PIXELS) to = kUnitLinkedPixels;
            else if (k != 1 && to == kUnitLinkedPixels) to = MPL_UNIT_PIXELS;
        }
        if (IsMarker(m->unit)) *m = {MPL_UNIT_INCH, 0.0};
        m->value = vx::dlg::Convert(m->unit, m->value, to, map, resn);
        m->unit = to;
        ShowValue(d, list[k].edit, m->value);
        SelectUnit(d, list[k].edit + 1, to, resn);
    }
    return 1;
}

} // namespace

namespace vx::dlg {

double StepOf(int32_t kind, int32_t unit) {
    unit &= MPL_UNIT_MASK | kUnitLinkedPixels;
    if (unit == kUnitLinkedPixels) unit = MPL_UNIT_PIXELS;
    switch (kind) {
    case 0:
        if (unit == 1 || unit == 4 || unit == 5) return 0.01;
        if (unit == 2) return 0.1;
        if (unit == 12) return 0.5;
        if (unit == 0 || unit == 3 || (unit >= 6 && unit <= 10)) return 1.0;
        return 0.0;
    case 1:
        if (unit == 1 || unit == 2) return 5.0;
        if (unit == 4 || unit == 5) return 50.0;
        if (unit == 0 || unit == 3 || (unit >= 6 && unit <= 10) || unit == 12) return 1.0;
        return 0.0;
    case 2: return unit == 1 ? 0.25 : unit == 2 ? 1.0 : 0.0;
    case 3: return unit == 1 || unit == 2 ? 5.0 : 0.0;
    default: return 0.0;
    }
}

double Snap(double value, double step, int32_t direction, double nudge) {
    if (direction == 1) {
        double r = std::fmod(value, step);
        return std::fabs(r) <= 0.00001 ? value - step : value - r;
    }
    double r = std::fmod(value + nudge, step);
    return std::fabs(r) <= 0.00001 ? value + step : value + (step - r);
}

double Convert(int32_t from, double value, int32_t unit, const MPL_Map* map, bool resolution) {
    if (from == unit) return value;
    MPL_Meas src{from, value}, dst{unit, 0.0};
    if (resolution) MPL_XlatRESNtoRESN(&src, &dst, map);
    else MPL_XlatMEAStoMEAS(&src, &dst, map);
    return dst.value;
}

void FormatValue(char* out, int32_t size, double value) {
    out[0] = 0;
    if (!std::isfinite(value)) value = 0.0;
    SEL_OS_ftoa_intl(out, size, value, DecimalAccuracy());
    out[size - 1] = 0;
}

void ShowMeasure(VXHANDLE d, int32_t edit, int32_t combo, const MPL_Meas& measure, const MPL_Map* map,
                 int32_t mode) {
    if (IsMarker(measure.unit)) {
        Blank(d, edit);
        BlankCombo(d, combo);
        return;
    }
    double v = measure.value;
    int32_t unit = ShownUnit(d, combo, measure.unit, map, mode, &v, 1);
    if (unit < 0) {
        Blank(d, edit);
        BlankCombo(d, combo);
        return;
    }
    ShowValue(d, edit, v);
    SelectUnit(d, combo, unit, mode & 1);
}

bool ShowPair(VXHANDLE d, const int32_t* ids, const MPL_Meas2& pair, const MPL_Map* map, int32_t mode) {
    const int32_t combo = ids[4];
    int32_t unit = -1;
    double v[2] = {pair.x, pair.y};
    if (!IsMarker(pair.unit)) unit = ShownUnit(d, combo, pair.unit, map, mode, v, 2);
    if (unit < 0) {
        for (int k = 0; k < 4; ++k) Blank(d, ids[k]);
        Send(d, combo, oc::CB_SETCURSEL, VXWPARAM(-1), 0);
        return false;
    }
    ShowValue(d, ids[1], v[0]);
    ShowValue(d, ids[3], v[1]);
    SelectUnit(d, combo, unit, mode & 1);
    return true;
}

} // namespace vx::dlg

int32_t dlg_FillUnitsCombo(VXHANDLE d, int32_t combo, uint32_t flags) {
    Send(d, combo, oc::CB_RESETCONTENT, 0, 0);
    auto bit = [&](int b) { return (flags >> b) & 1; };
    int32_t last = -1;
    auto add = [&](int32_t unit, bool data = true) {
        int32_t at = AddUnit(d, combo, unit, false, data);
        if (at >= 0) last = at;
    };
    if (bit(6) || (bit(4) && CFG_UIconfigured(25))) add(MPL_UNIT_PIXELS);
    if (bit(2)) {
        add(MPL_UNIT_POINTS, false);
        if (!bit(5) && !bit(7)) add(MPL_UNIT_TWIPS, false);
    }
    auto imperial = [&] {
        if (!bit(1)) return;
        add(MPL_UNIT_INCH);
        if (!bit(5) && !bit(7)) add(MPL_UNIT_FEET);
    };
    auto metric = [&] {
        if (!bit(0)) return;
        if (!bit(5)) add(MPL_UNIT_MM);
        if (!bit(7)) add(MPL_UNIT_CM);
        if (!bit(5) && !bit(7)) add(MPL_UNIT_M);
    };
    if (Metric()) {
        metric();
        imperial();
    } else {
        imperial();
        metric();
    }
    if (bit(8)) add(MPL_UNIT_NONE);
    if (bit(3)) {
        auto* l = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        for (int k = 0; l && k < 3; ++k)
            if (l->custom[k].name[0]) add(MPL_UNIT_USER1 + k);
    }
    return last;
}

void dlg_FillResolutionUnitsCombo(VXHANDLE d, int32_t combo, uint32_t flags) {
    Send(d, combo, oc::CB_RESETCONTENT, 0, 0);
    if (flags & 1) AddUnit(d, combo, MPL_RES_PER_CM, true, true);
    if (flags & 2) AddUnit(d, combo, MPL_RES_PER_INCH, true, true);
}

void dlg_SetMeasureField(VXHANDLE d, int32_t edit, const MPL_Meas* m, const MPL_Map* map) {
    if (m) vx::dlg::ShowMeasure(d, edit, edit + 1, *m, map, 0);
}

void dlg_SetMeasureFieldAsIs(VXHANDLE d, int32_t edit, const MPL_Meas* m, const MPL_Map* map) {
    if (m) vx::dlg::ShowMeasure(d, edit, edit + 1, *m, map, 2);
}

void dlg_SetResolutionField(VXHANDLE d, int32_t edit, const MPL_Meas* m, const MPL_Map* map) {
    if (m) vx::dlg::ShowMeasure(d, edit, edit + 1, *m, map, 1);
}

void dlg_SetMeasurePair(VXHANDLE d, const int32_t* ids, const MPL_Meas2* pair, const MPL_Map* map, int32_t remap) {
    if (ids && pair) vx::dlg::ShowPair(d, ids, *pair, map, remap ? 0 : 2);
}

int32_t dlg_ReadMeasurePair(VXHANDLE d, const int32_t* ids, MPL_Meas2* pair) {
    if (!ids || !pair) return kUnitNotSet;
    char text[100];
    GetText(d, ids[1], text, sizeof text);
    SEL_OS_atof_intl(text, &pair->x);
    GetText(d, ids[3], text, sizeof text);
    SEL_OS_atof_intl(text, &pair->y);
    if (!std::isfinite(pair->x)) pair->x = 0.0;
    if (!std::isfinite(pair->y)) pair->y = 0.0;
    int32_t at = int32_t(Send(d, ids[4], oc::CB_GETCURSEL, 0, 0));
    pair->unit = at < 0 ? kUnitNotSet : int32_t(Send(d, ids[4], oc::CB_GETITEMDATA, VXWPARAM(at), 0));
    return pair->unit;
}

int32_t dlg_ReadMeasureUnits(VXHANDLE d, int32_t edit, MPL_Meas* m, const MPL_Map* map, int32_t notification) {
    return ReadUnits(d, edit, m, map, notification, false, false);
}

int32_t dlg_ReadMeasureUnitsScaled(VXHANDLE d, int32_t edit, MPL_Meas* m, MPL_Meas* companion, const MPL_Map* map,
                                   int32_t notification) {
    if (!m) return 0;
    double ratio = companion && !IsMarker(m->unit) ? Ratio(companion->value, m->value) : 1.0;
    int32_t r = ReadUnits(d, edit, m, map, notification, false, false);
    if (r) Follow(companion, ratio, *m);
    return r;
}

int32_t dlg_ReadLinkedResolutionFields(VXHANDLE d, int32_t field, const DLG_MeasureLink* list, const MPL_Map* map,
                                       int32_t notification) {
    return ReadLinked(d, field, list, map, notification, true);
}

int32_t dlg_ReadLinkedMeasureFields(VXHANDLE d, int32_t field, const DLG_MeasureLink* list, const MPL_Map* map,
                                    int32_t notification) {
    return ReadLinked(d, field, list, map, notification, false);
}

int32_t dlg_TrackMeasureEdit(VXHANDLE d, int32_t edit, MPL_Meas* m, const MPL_Meas* smallest,
                             const MPL_Meas* largest, const MPL_Map* map, int32_t notification, int32_t mode) {
    if (!m) return 0;
    const bool resn = mode & 1;
    switch (notification) {
    case oc::EN_SETFOCUS:
        // A marker shows as 0 inches while the record keeps it until something is typed.
        if (IsMarker(m->unit)) vx::dlg::ShowMeasure(d, edit, edit + 1, {MPL_UNIT_INCH, 0.0}, map, mode | 2);
        g_measureEdited = false;
        return 0;
    case oc::EN_CHANGE: g_measureEdited = true; return 0;
    case oc::EN_KILLFOCUS: {
        if (!g_measureEdited) return 0;
        g_measureEdited = false;
        char text[512];
        GetText(d, edit, text, sizeof text);
        MPL_Meas read{};
        MPL_XlatSTRtoMEAS(text, IsMarker(m->unit) ? MPL_UNIT_INCH : m->unit, &read);
        if (smallest && !IsMarker(smallest->unit)) {
            double low = vx::dlg::Convert(smallest->unit, smallest->value, read.unit, map, resn);
            if (read.value < low) read.value = low;
        }
        if (largest && !IsMarker(largest->unit)) {
            double high = vx::dlg::Convert(largest->unit, largest->value, read.unit, map, resn);
            if (read.value > high) read.value = high;
        }
        *m = read;
        vx::dlg::ShowMeasure(d, edit, edit + 1, *m, map, mode | 2);
        g_measureEdited = false;
        return 1;
    }
    default: return 0;
    }
}

int32_t dlg_TrackMeasureEditScaled(VXHANDLE d, int32_t edit, MPL_Meas* m, MPL_Meas* companion,
                                   const MPL_Meas* smallest, const MPL_Meas* largest, const MPL_Map* map,
                                   int32_t notification, int32_t mode) {
    if (!m) return 0;
    double ratio = companion && !IsMarker(m->unit) ? Ratio(companion->value, m->value) : 1.0;
    int32_t r = dlg_TrackMeasureEdit(d, edit, m, smallest, largest, map, notification, mode);
    if (r) Follow(companion, ratio, *m);
    return r;
}

int32_t dlg_TrackTextEdit(VXHANDLE d, int32_t edit, char* buffer, int32_t size, int32_t notification) {
    switch (notification) {
    case oc::EN_SETFOCUS: g_textEdited = false; return 0;
    case oc::EN_CHANGE: g_textEdited = true; return 0;
    case oc::EN_KILLFOCUS:
        if (!g_textEdited || !buffer || size <= 0) return 0;
        g_textEdited = false;
        dlg_GetDlgItemTextInCharset(0, d, edit, buffer, size);
        buffer[size - 1] = 0;
        return 1;
    default: return 0;
    }
}

int32_t dlg_StepMeasureField(VXHANDLE d, int32_t edit, MPL_Meas* m, const MPL_Meas* smallest,
                             const MPL_Meas* largest, const MPL_Map* map, int32_t direction, int32_t mode) {
    if (!m || (direction != 0 && direction != 1)) return 0;
    const bool resn = mode & 1;
    if (IsMarker(m->unit)) {
        *m = {MPL_UNIT_INCH, 0.0};
        vx::dlg::ShowMeasure(d, edit, edit + 1, *m, map, mode | 2);
        return 1;
    }
    dlg_TrackMeasureEdit(d, edit, m, smallest, largest, map, oc::EN_KILLFOCUS, mode);
    double step = vx::dlg::StepOf(resn ? 1 : 0, m->unit);
    if (step == 0.0) return 0;
    double v = vx::dlg::Snap(m->value, step, direction, 0.000000001);
    if (direction == 1 && smallest && !IsMarker(smallest->unit)) {
        double low = vx::dlg::Convert(smallest->unit, smallest->value, m->unit, map, resn);
        if (v < low) v = low;
    }
    if (direction == 0 && largest && !IsMarker(largest->unit)) {
        double high = vx::dlg::Convert(largest->unit, largest->value, m->unit, map, resn);
        if (v > high) v = high;
    }
    m->value = v;
    ShowValue(d, edit, v);
    g_measureEdited = false;
    return 1;
}

int32_t dlg_StepMeasureFieldScaled(VXHANDLE d, int32_t edit, MPL_Meas* m, MPL_Meas* companion,
                                   const MPL_Meas* smallest, const MPL_Meas* largest, const MPL_Map* map,
                                   int32_t direction, int32_t mode) {
    if (!m) return 0;
    double ratio = companion && !IsMarker(m->unit) ? Ratio(companion->value, m->value) : 1.0;
    int32_t r = dlg_StepMeasureField(d, edit, m, smallest, largest, map, direction, mode);
    if (r) Follow(companion, ratio, *m);
    return r;
}

void dlg_EnableMeasureField(VXHANDLE d, int32_t edit, int32_t enable, int32_t withLabel) {
    for (int32_t id : {edit, edit - 1, edit + 1})
        if (ow::HWND w = ow::GetDlgItem(d, id)) ow::EnableWindow(w, enable != 0);
    if (withLabel)
        if (ow::HWND w = ow::GetDlgItem(d, edit - 2)) ow::EnableWindow(w, enable != 0);
}
