// Measures in an edit beside a units combo: shown with the configured accuracy, read back in
// the selected unit, and line widths stepped to the next multiple of their unit's step
// within their limits.
#include <cmath>
#include <cstring>

#include "cdl_supp.h"
#include "os/controls.h"
#include "vx/cfg.h"
#include "vx/sel_num.h"

namespace vx::cdl {

namespace oc = os::controls;

namespace {

// Moves measures between records and an edit with its units combo. The put functions first let the
// combo settle the unit, which may convert the record in place, and only then show the value, so
// edit and combo agree. The line width functions go the other way: they parse the edit in the
// record's unit, hold the value within limits converted to that unit, and may step it. The two
// marker units stand for a record without a usable number, which is shown as an empty edit.
bool Unset(const MeasureValue& m) { return m.unit == kUnassigned || m.unit == kMultiple; }

int32_t Accuracy() {
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // Without system settings two decimals are used; a configured accuracy outside 0 to 15 is
    // pulled to the nearer end.
    return s ? std::clamp(s->decimalAccuracy, 0, 15) : 2;
}

double In(int32_t from, double v, int32_t to, const MPL_Map* map) {
    // Equal units skip the conversion, so the value comes back without any rounding.
    if (from == to) return v;
    MeasureValue src{from, v}, dst{to, 0.0};
    MPL_XlatMEAStoMEAS(&src, &dst, map);
    return dst.value;
}

void Show(const SEdit& edit, const MeasureValue& m) {
    if (Unset(m)) {
        // emptied as a person would, so the edit's undo still has the old text
        edit.Send(oc::EM_SETSEL, 0, -1);
        edit.Send(oc::EM_SCROLLCARET);
        edit.Send(oc::EM_REPLACESEL, 1, intptr_t(""));
        return;
    }
    edit.SetTextA(cdl_MeasureText(m).c_str());
}

struct Limits {
    bool hasMin = false, hasMax = false;
    MeasureValue min{0, 0.0}, max{0, 0.0};
};
Limits Plain() {
    Limits l;
    l.hasMin = true;
    return l;
}
Limits Typed(const MeasureValue& m) {
    Limits l;
    l.hasMin = l.hasMax = true;
    // Only the low five bits choose the limits. The angle units 16 and 17 get 0 to 360 in unit 16;
    // for a record in radians, unit 17, the upper limit converts to about 6.283.
    const int32_t kind = m.unit & 0x1F;
    if (kind == 16 || kind == 17) l.min = {16, 0.0}, l.max = {16, 360.0};
    else l.max = {0, 4096.0};
    return l;
}

// The text parsed in the record's unit and held within the limits; a held value is shown.
void ReadWithin(const SEdit& edit, MeasureValue* m, const MPL_Map* map, const Limits& l) {
    char text[81] = {};
    cdl_GetWindowTextA(edit.Handle(), text, 81);
    // The parse target starts with the record's current unit and value, and only the value is
    // copied back, so the record's unit stays fixed here.
    MeasureValue read{m->unit, m->value};
    MPL_XlatSTRtoMEAS(text, m->unit, &read);
    m->value = read.value;
    bool held = false;
    if (l.hasMin) {
        const double lo = In(l.min.unit, l.min.value, m->unit, map);
        if (m->value < lo) m->value = lo, held = true;
    }
    if (l.hasMax) {
        const double hi = In(l.max.unit, l.max.value, m->unit, map);
        if (m->value > hi) m->value = hi, held = true;
    }
    // The edit is rewritten only when a limit changed the value; otherwise the user's own spelling
    // of the number stays.
    if (held) Show(edit, *m);
}

void Step(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map, int32_t dir,
          const Limits& l) {
    if (!m) return;
    // An unset width has no number to step from, so the first step in either direction just makes
    // it zero inches, subject to the combo's unit choice.
    if (Unset(*m)) {
        *m = {MPL_UNIT_INCH, 0.0};
        cdl_PutMeasure(edit, units, m, map);
        return;
    }
    // The edit is read first so that the step starts from what was typed, not from an older value
    // in the record.
    ReadWithin(edit, m, map, l);
    const double s = cdl_LineWidthStep(m->unit);
    if (s > 0 && dir < 0) {
        // Going down, a value between multiples drops to the one below and a value on a multiple
        // drops a whole step: with a step of 0.5, 1.7 becomes 1.5 and then 1.0.
        const double r = std::fmod(m->value, s);
        m->value -= std::fabs(r) > 0.00001 ? r : s;
        if (l.hasMin) m->value = std::max(m->value, In(l.min.unit, l.min.value, m->unit, map));
    } else if (s > 0 && dir > 0) {
        // Going up, the distance to the next multiple is added: with a step of 0.5, 1.7 has a
        // remainder of 0.2 and rises by 0.3 to 2.0. The tiny addend lets a value a hair below a
        // multiple count as being on it.
        double r = s - std::fmod(m->value + 0.000000001, s);
        // A distance of almost zero would leave the shown number unchanged, so a whole step is
        // taken instead.
        if (std::fabs(r) <= 0.00001) r = s;
        m->value += r;
        if (l.hasMax) m->value = std::min(m->value, In(l.max.unit, l.max.value, m->unit, map));
    }
    Show(edit, *m);
}

} // namespace

double cdl_LineWidthStep(int32_t unit) {
    switch (unit) {
    case 0: case 3: case 6: case 7: case 8: case 9: case 16: return 1.0;
    case 2: return 0.1;
    case 1: case 4: case 5: return 0.01;
    case 12: return 0.5;
    // One degree in radians, matching the step of 1 in unit 16.
    case 17: return 0.017453292519943295;
    default: return 0.0;
    }
}

std::string cdl_MeasureText(const MeasureValue& m) {
    char text[81] = {};
    // Radians need the extra decimals: one step is about 0.01745, which would show as 0.02 with
    // two decimals.
    SEL_OS_ftoa_intl(text, int32_t(sizeof text), m.value, (m.unit & 0x1F) == 17 ? 8 : Accuracy());
    return text;
}

void cdl_PutMeasure(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map) {
    if (!m) return;
    units.SelectMeasureUnit(m, map, 0);
    Show(edit, *m);
}

void cdl_PutMeasureAlt(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map) {
    if (!m) return;
    units.SelectMeasureUnit(m, map, 0x2);
    Show(edit, *m);
}

void cdl_PutMeasurePair(const SEdit& a, const SEdit& b, const SUnitsCombo& units, MeasurePair* m,
                        const MPL_Map* map) {
    if (!m) return;
    // Both coordinates share one unit, so each is converted from its own copy that still has the
    // starting unit. Writing x's new unit back before y was converted would make y's number be
    // misread.
    MeasureValue x{m->unit, m->x}, y{m->unit, m->y};
    cdl_PutMeasureAlt(a, units, &x, map);
    cdl_PutMeasureAlt(b, units, &y, map);
    m->unit = x.unit, m->x = x.value, m->y = y.value;
}

void cdl_PutMeasureDefault(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map) {
    if (!m || !Unset(*m)) return;
    *m = {MPL_UNIT_INCH, 0.0};
    cdl_PutMeasure(edit, units, m, map);
    // The flag is set after the text, so that showing the default cannot reset it.
    edit.Send(oc::EM_SETMODIFY, 1);
}

void cdl_PutMeasureEx(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map) {
    if (!m) return;
    if (Unset(*m)) {
        *m = {MPL_UNIT_INCH, 0.0};
        cdl_PutMeasure(edit, units, m, map);
    }
    const intptr_t unit = units.GetSelectedData();
    // The record still has the old unit when the user picks another in the combo, and the
    // difference triggers the conversion: 1 in inches becomes 2.54 when centimetres are selected.
    // With no selection the record stays as it is.
    if (unit < 0 || int32_t(unit) == m->unit) return;
    m->value = In(m->unit, m->value, int32_t(unit), map);
    m->unit = int32_t(unit);
    Show(edit, *m);
}

void cdl_PutMeasureExPair(const SEdit& a, const SEdit& b, const SUnitsCombo& units, MeasurePair* m,
                          const MPL_Map* map) {
    if (!m) return;
    MeasureValue x{m->unit, m->x}, y{m->unit, m->y};
    cdl_PutMeasureEx(a, units, &x, map);
    cdl_PutMeasureEx(b, units, &y, map);
    m->unit = x.unit, m->x = x.value, m->y = y.value;
}

int32_t cdl_GetMeasure(const SEdit& edit, const SUnitsCombo& units, MeasureValue* out) {
    const intptr_t unit = units.GetSelectedData();
    // Here the unit comes from the combo, not from the record, and no limits apply. Without a
    // selection the result is -1 and the output is untouched.
    if (unit < 0 || !out) return -1;
    char text[81] = {};
    cdl_GetWindowTextA(edit.Handle(), text, 81);
    MPL_XlatSTRtoMEAS(text, int32_t(unit), out);
    return 0;
}

void cdl_PutLineWidth(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map, int32_t dir) {
    Step(edit, units, m, map, dir, Plain());
}

void cdl_PutLineWidthTyped(const SEdit& edit, const SUnitsCombo& units, MeasureValue* m, const MPL_Map* map,
                           int32_t dir) {
    if (m) Step(edit, units, m, map, dir, Typed(*m));
}

void cdl_GetLineWidth(const SEdit& edit, MeasureValue* m, const MPL_Map* map) {
    if (m) ReadWithin(edit, m, map, Plain());
}

void cdl_GetLineWidthTyped(const SEdit& edit, MeasureValue* m, const MPL_Map* map) {
    if (m) ReadWithin(edit, m, map, Typed(*m));
}

int32_t cdl_ClampMeasureMax(MeasureValue* m, double limit, int32_t limitUnit) {
    if (!m) return 1;
    // The comparison is made in the limit's unit and the replacement in the record's: 2 cm against
    // a limit of 10 mm becomes 1 cm and returns 0. A return of 1 means nothing was changed.
    if (In(m->unit, m->value, limitUnit, nullptr) <= limit) return 1;
    m->value = In(limitUnit, limit, m->unit, nullptr);
    return 0;
}

double cdl_MeasureToTenthMM(double value, int32_t unit) { return In(unit, value, MPL_UNIT_MM, nullptr) * 10.0; }

void cdl_FormatDouble(char16_t* out, size_t outChars, double value, int32_t decimals) {
    if (!out || !outChars) return;
    char text[81] = {};
    SEL_OS_ftoa_intl(text, int32_t(sizeof text), value, decimals);
    const std::u16string w = Wide(FromUiAnsi(text));
    // One place is kept for the terminator, so "12.345" in a field of 4 characters becomes "12.".
    const size_t n = std::min(w.size(), outChars - 1);
    std::copy(w.begin(), w.begin() + std::ptrdiff_t(n), out);
    out[n] = 0;
}

} // namespace vx::cdl
