// The settings values and language texts that the number formatters read.
#include <cstring>
#include <map>
#include <string>

#include "objects/settings/cfg_internal.h"
#include "objects/coords/mpl_neighbours.h"
#include "platform/sel_session.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"

namespace {

// Supplies the number formatters with the session's decimal mark, thousands mark and leading-zero
// setting, and with measure formatting and message texts. InstallSettingsHooks puts these
// functions into the formatters' hook table, and a static object calls it during static
// initialization. Conventions looks up the session record on each call instead of keeping a copy.
void Conventions(vx::selnum::Conventions* out) {
    auto* s = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    // Without a session record, the output keeps whatever the caller put there.
    if (!s || !out) return;
    static_assert(sizeof out->decimal == sizeof s->sDecimal &&
                  sizeof out->thousand == sizeof s->sThousand);
    memcpy(out->decimal, s->sDecimal, sizeof out->decimal);
    memcpy(out->thousand, s->sThousand, sizeof out->thousand);
    out->leadingZero = s->iLZero;
}

int32_t FormatMeasure(int32_t type, const void* value, char* text) {
    return vx::mpl::FormatGenericMeasure(type, value, text);
}

void MessageText(uint16_t id, char* text, int32_t size) { MSG_LoadStringEx(0, id, text, size); }

} // namespace

namespace vx::cfg {

// Hands the settings to the formatters; keeps whatever other modules installed.
void InstallSettingsHooks() {
    vx::selnum::Hooks hooks;
    // Fetches the current table first, so that hooks not assigned below go back unchanged in the
    // second call.
    vx::selnum::SetHooks(hooks, &hooks);
    hooks.conventions = Conventions;
    hooks.measureDecimals = vx::mpl::MeasureAccuracy;
    hooks.formatMeasure = FormatMeasure;
    hooks.messageText = MessageText;
    vx::selnum::SetHooks(hooks);
}

} // namespace vx::cfg

namespace {
const struct Installer {
    Installer() { vx::cfg::InstallSettingsHooks(); }
} kInstaller;
} // namespace
