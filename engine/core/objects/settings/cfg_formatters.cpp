// The settings values and language texts that the number formatters and the measure
// conversions read.
#include <cstring>
#include <map>
#include <string>

#include "objects/settings/cfg_internal.h"
#include "objects/coords/mpl_seams.h"
#include "platform/sel_session.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"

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

int32_t MeasureAccuracy() {
    auto* m = static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
    return m ? m->accuracy : 3;
}

int32_t FormatMeasure(int32_t type, const void* value, char* text) {
    return vx::mpl::FormatGenericMeasure(type, value, text);
}

void MessageText(uint16_t id, char* text, int32_t size) { MSG_LoadStringEx(0, id, text, size); }

// The loaded language file's text of an id; the built-in name while it has none.
struct LanguageTexts {
    const char* (*builtIn)(int32_t id) = nullptr;
    std::map<int32_t, std::string> held;   // the pointers handed out stay valid per id
} g_languageTexts;

const char* LanguageText(int32_t id) {
    static const char kMissing[] = "[string not available]";
    char buf[256];
    if (id >= 0 && id <= 0xFFFF) {
        MSG_LoadStringEx(0, MSGID(id), buf, sizeof buf);
        if (buf[0] && strcmp(buf, kMissing) != 0) {
            std::string& held = g_languageTexts.held[id];
            if (held != buf) held = buf;
            return held.c_str();
        }
    }
    return g_languageTexts.builtIn ? g_languageTexts.builtIn(id) : nullptr;
}

} // namespace

namespace vx::cfg {

// Hands the settings to the formatters; keeps whatever other modules installed.
void InstallSettingsHooks() {
    vx::selnum::Hooks hooks;
    vx::selnum::SetHooks(hooks, &hooks);
    hooks.conventions = Conventions;
    hooks.measureDecimals = MeasureAccuracy;
    hooks.formatMeasure = FormatMeasure;
    hooks.messageText = MessageText;
    vx::selnum::SetHooks(hooks);
    vx::mpl::Seams seams = vx::mpl::MplSeams();
    if (seams.text != LanguageText) g_languageTexts.builtIn = seams.text;
    seams.text = LanguageText;
    seams.measureAccuracy = MeasureAccuracy;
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
