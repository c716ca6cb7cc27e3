// The units combo: the units a mask allows, in the order of the user's measurement system,
// and a record's unit selected, converted to an offered unit of its group when needed.
#include <cstring>

#include "cdl_supp.h"
#include "os/controls.h"
#include "vx/cfg.h"

namespace vx::cdl {

namespace oc = os::controls;

namespace {
// Lists measurement units in a combo, each item carrying its unit code as data, and selects a
// record's unit by looking that code up. The list must be filled before a selection, since what it
// offers decides whether the record keeps its unit or is converted to a related one.
void Add(const SUnitsCombo& c, int32_t unit) {
    const char* name = MPL_XlatUNITStoSTR(unit);
    c.AddItemA(name ? name : "", unit);
}

bool MetricFirst() {
    int32_t system = 0;
    // Only system 0 puts metric units first, and it is also the result when there are no locale
    // settings. System 2 hands the choice to the session settings when they exist.
    if (const auto* locale = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0))) {
        system = locale->units;
        if (system == 2)
            if (const auto* s = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0))) system = s->iMeasure;
    }
    return system == 0;
}
} // namespace

void SUnitsCombo::Fill(uint32_t mask) const {
    Send(oc::CB_RESETCONTENT);
    // These two bits narrow the list: 0x20 drops millimetres, 0x80 drops centimetres, and either
    // one drops twips, metres and feet. A mask of 0x23 therefore lists centimetres and inches.
    const bool b5 = mask & 0x20, b7 = mask & 0x80;
    if ((mask & 0x40) || ((mask & 0x10) && CFG_UIconfigured(25))) Add(*this, MPL_UNIT_PIXELS);
    if (mask & 0x4) {
        Add(*this, MPL_UNIT_POINTS);
        if (!b5 && !b7) Add(*this, MPL_UNIT_TWIPS);
    }
    if (mask & 0x100) Add(*this, 12);
    auto metric = [&] {
        if (!(mask & 0x1)) return;
        if (!b5) Add(*this, MPL_UNIT_MM);
        if (!b7) Add(*this, MPL_UNIT_CM);
        if (!b5 && !b7) Add(*this, MPL_UNIT_M);
    };
    auto imperial = [&] {
        if (!(mask & 0x2)) return;
        Add(*this, MPL_UNIT_INCH);
        if (!b5 && !b7) Add(*this, MPL_UNIT_FEET);
    };
    if (mask & 0x3) {
        if (MetricFirst()) metric(), imperial();
        else imperial(), metric();
    }
    if (mask & 0x8)
        if (const auto* locale = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0)))
            for (int32_t k = 0; k < 3; ++k)
                if (locale->custom[k].name[0]) AddItemA(locale->custom[k].name, MPL_UNIT_USER1 + k);
    if (mask & 0x200) Add(*this, 16), Add(*this, 17);
    FitDropWidth();
}

void SUnitsCombo::FillPaper() const {
    for (int32_t u : {MPL_UNIT_INCH, MPL_UNIT_FEET, MPL_UNIT_CM, MPL_UNIT_MM}) Add(*this, u);
    FitDropWidth();
}

void SUnitsCombo::SelectMeasureUnit(MeasureValue* m, const MPL_Map* map, uint32_t flags) const {
    if (!m) return;
    if (m->unit == kUnassigned || m->unit == kMultiple) {
        Send(oc::CB_SETCURSEL, uintptr_t(-1));
        return;
    }
    auto convert = [&](int32_t to) {
        MeasureValue out{to, 0.0};
        MPL_XlatMEAStoMEAS(m, &out, map);
        *m = out;
    };
    // Pixels that are not offered become inches before the settings' remapping looks at the unit.
    if (m->unit == MPL_UNIT_PIXELS && FindData(MPL_UNIT_PIXELS) < 0) convert(MPL_UNIT_INCH);
    if (!(flags & 0x2)) {
        const int32_t to = int32_t(CFG_RemapUnits(uint32_t(m->unit)));
        if (to != m->unit) convert(to);
    }
    intptr_t i = FindData(m->unit);
    if (i >= 0) {
        Send(oc::CB_SETCURSEL, uintptr_t(i));
        return;
    }
    // Related units in order of preference, with -1 filling short rows: unit 4, when only 2 and 3
    // are listed, is converted to 3.
    static const int32_t kGroups[][3] = {{3, 2, 4}, {1, 5, -1}, {6, 7, -1}, {16, 17, -1}};
    // The search above compared the whole code; here just the low five bits pick the group.
    const int32_t unit = m->unit & 0x1F;
    for (const auto& g : kGroups) {
        if (std::find(std::begin(g), std::end(g), unit) == std::end(g)) continue;
        for (int32_t u : g) {
            if (u < 0 || (i = FindData(u)) < 0) continue;
            convert(u);
            Send(oc::CB_SETCURSEL, uintptr_t(i));
            return;
        }
    }
    // With no related unit on offer nothing is selected, and this last search leaves the record
    // unchanged.
    Send(oc::CB_SETCURSEL, uintptr_t(-1));
}

} // namespace vx::cdl
