// The right-to-left library: text measuring, its right-to-left dialog templates and the
// question whether the keyboard's language reads right to left. The core loads it only for
// a Hebrew or Arabic system language.
#include <cstdint>
#include <string>
#include <vector>

#include "os/dialog.h"
#include "os/font.h"
#include "os/module.h"
#include "os/resource.h"
#include "os/sysinfo.h"
#include "vx/stubs.h"
#include "vx/types.h"

namespace {

struct LibraryTemplate {
    const char* name;
    std::vector<uint8_t> bytes;
};

const std::vector<LibraryTemplate>& Templates() {
    static const std::vector<LibraryTemplate> table = {
#include "bidi_dialogs.inc"
    };
    return table;
}

struct Module {
    os::Handle instance = 0;
    bool registered = false;
    ~Module() {
        if (registered) os::resource::Unregister(instance);
    }
} g_bidi;

// The core loaded this file by name from the engine folder: that is our module. Its
// templates are registered with it on first need and leave with it.
os::Handle Instance() {
    if (!g_bidi.instance) g_bidi.instance = os::module::GetModuleHandle("VX2_bidi");
    if (g_bidi.instance && !g_bidi.registered) {
        for (const LibraryTemplate& t : Templates())
            os::resource::Register(g_bidi.instance, os::resource::RT_DIALOG, t.name, t.bytes);
        g_bidi.registered = true;
    }
    return g_bidi.instance;
}

} // namespace

VX_BEGIN_DECLS

VX_EXPORT int32_t iWIN_GetTextExtentRtoL(VXHANDLE dc, const char* text, int32_t length) {
    os::gdi::Size size{};
    if (!text || length < 0 || !os::font::GetTextExtentPoint32A(dc, text, length, &size)) return 0;
    return size.cx;
}

VX_EXPORT int32_t iWIN_BidiDialogBoxParam(const char* name, VXHANDLE owner, DLG_PROC proc, VXLPARAM param) {
    if (!name) return -1;
    const os::Handle instance = Instance();
    return int32_t(os::dialog::DialogBoxParam(instance, name, owner, reinterpret_cast<os::dialog::DlgProc>(proc),
                                              param));
}

VX_EXPORT int32_t iWIN_InRightToLeftMode(void) {
    const uint32_t language = os::sysinfo::GetKeyboardLayout(0) & 0xFFFF;
    return language == 1037 || language == 1025 ? 1 : 0;
}

VX_END_DECLS
