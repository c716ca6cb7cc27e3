// The settings values that the number formatters and the measure conversions read.
#include <cstring>

#include "objects/settings/cfg_internal.h"
#include "objects/coords/mpl_seams.h"
#include "platform/sel_session.h"

namespace {

void Conventions(vx::selnum::Conventions* out) {
    auto* s = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    if (!s || !out) return;
    static_assert(sizeof out->decimal == sizeof s->sDecimal &&
                  sizeof out->thousand == sizeof s->sThousand);
    memcpy(out->decimal, s->sDecimal, sizeof out->decimal);
    memcpy(out->thousand, s->sThousand, sizeof out->thousand);
    out->leadingZero = s->iLZero;
}

int32_t DecimalAccuracy() {
    auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s ? s->decimalAccuracy : 3;
}

const char* ListSeparator() {
    auto* s = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    return s && s->sList[0] ? s->sList : ",";
}

bool UserUnit(int index, vx::mpl::UserUnit* out) {
    auto* l = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    if (!l || !out || index < 0 || index > 2 || !l->custom[index].name[0]) return false;
    const CFG_NamedMeasure& m = l->custom[index];
    memset(out, 0, sizeof *out);
    memcpy(out->name, m.name, strnlen(m.name, sizeof m.name));
    out->base = m.unit;
    out->factor = m.value;
    return true;
}

} // namespace

namespace vx::cfg {

// Hands the settings to the formatters; keeps whatever other modules installed.
void InstallSettingsHooks() {
    vx::selnum::Hooks hooks;
    vx::selnum::SetHooks(hooks, &hooks);
    hooks.conventions = Conventions;
    vx::selnum::SetHooks(hooks);
    vx::mpl::Seams seams = vx::mpl::MplSeams();
    seams.decimalAccuracy = DecimalAccuracy;
    seams.listSeparator = ListSeparator;
    seams.userUnit = UserUnit;
    vx::mpl::MplSetSeams(seams);
}

} // namespace vx::cfg

namespace {
const struct Installer {
    Installer() { vx::cfg::InstallSettingsHooks(); }
} kInstaller;
} // namespace
