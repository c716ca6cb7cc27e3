// Compiled UI configuration: product name and window titles, command texts and
// accelerators, the accelerators of fixed commands, and the name of the source file.
#include <cstring>
#include <string>

#include "os/never_destroyed.h"
#include "os/path.h"
#include "objects/ui/uicfg_internal.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/tfl.h"
#include "vx/alloc_guard.h"

using namespace vx::ui;

namespace {

// Reads three sections of the compiled UI configuration tag by tag and finds the name of its
// source file. Each section reader loops until the end tag and passes a read error straight back,
// keeping what was stored up to then. Names stay in g_cfgcmds, while command texts and
// accelerators go out through Svc(). Texts are filtered by language: a language tag sets the entry
// in force, and texts count only while it equals the current language.
constexpr int32_t kSectionBuffer = 99;
// Stored in 16 bits, these ids read back as 65507 to 65525.
constexpr int32_t kFirstSubMenu = -29, kLastSubMenu = -11;

struct AccelRow {
    int32_t tag, command;
};
// The rows come from the included list, each VX_ACCEL line expanding to one tag and command pair.
constexpr AccelRow kAccelerators[] = {
#define VX_ACCEL(tag, command) {tag, command},
#include "objects/ui/uicfg_accel114.inc"
#undef VX_ACCEL
};

struct CfgCmdsState {
    std::string names[6];   // product name, titles 2 to 6
    std::string source;
    bool sourceKnown = false;
};
os::BuiltAtLoad<CfgCmdsState> g_cfgcmdsStore{};
// Bound to the store's value, so it has to stay below the store: objects in one source file are
// initialised in order of definition.
CfgCmdsState& g_cfgcmds = g_cfgcmdsStore.value();

std::string Message(MSGID id) {
    char buf[128];
    MSG_LoadStringEx(0, id, buf, sizeof buf);
    return buf;
}

std::string Cut(const char* text, size_t n) { return std::string(text, strnlen(text, n)); }

// Cuts the name to 80 bytes and hands the same text to the message module, so both hold one
// product name.
void SetProduct(const std::string& name) {
    g_cfgcmds.names[0] = name.substr(0, 80);
    MSG_SetProductName(g_cfgcmds.names[0].c_str());
}

} // namespace

namespace vx::ui {

int32_t ReadNamesSection(OBJ_Object* h) {
    // The built-in texts go in first, so a name the section lacks in the current language keeps
    // its default.
    SetProduct(Message(2743));
    g_cfgcmds.names[1] = Message(2744);
    g_cfgcmds.names[2] = Message(2745);
    // Slots 4 and 3 are crossed here just as in the switch below, where tag 112 fills slot 4 and
    // tag 114 slot 3.
    g_cfgcmds.names[4] = Message(2746);
    g_cfgcmds.names[3] = Message(2747);
    g_cfgcmds.names[5] = Message(3066);
    // Texts that come before any language tag count as English (US).
    std::string entry = "English (US)", current = CurrentLanguage();
    char buf[kSectionBuffer];
    while (true) {
        int32_t tag, type, len;
        if (int32_t rc = TFL_ReadTag(h, &tag, &type, &len, buf, sizeof buf)) return rc;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_END) return 0;
        if (type != TFL_TEXT) continue;
        if (t == 115) {
            entry = LanguageName(buf);
            continue;
        }
        if (entry != current) continue;
        switch (t) {
        case 110: SetProduct(buf); break;
        case 111: g_cfgcmds.names[1] = buf; break;
        case 113: g_cfgcmds.names[2] = buf; break;
        case 114: g_cfgcmds.names[3] = buf; break;
        case 112: g_cfgcmds.names[4] = buf; break;
        case 116: g_cfgcmds.names[5] = buf; break;
        default: break;
        }
    }
}

// The tags form a running state: 70 picks the command, 76 the language, and the text and
// accelerator tags after them apply to that choice. The order of tags in the section therefore
// matters.
int32_t ReadCommandsSection(OBJ_Object* h) {
    std::string entry = "English (US)", current = CurrentLanguage();
    int32_t command = 0;
    char buf[kSectionBuffer];
    while (true) {
        int32_t tag, type, len;
        if (int32_t rc = TFL_ReadTag(h, &tag, &type, &len, buf, sizeof buf)) return rc;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_END) return 0;
        bool number = type >= 1 && type <= 4;
        int32_t value = number ? TagValue(type, buf) : 0;
        switch (t) {
        case 70:
            if (!number) break;
            // For example 65525 becomes -11, 5000 is registered as an external command, and 1025
            // is used as it is.
            command = value & 0xFFFF;
            // The 16-bit forms of -29 to -11 name sub-menus, as they do in the menus: their
            // texts are the sub-menus' labels.
            if (command >= 0x10000 + kFirstSubMenu && command <= 0x10000 + kLastSubMenu) command -= 0x10000;
            else if (command >= 4096) Svc().addExternalCommand(command, 0);
            break;
        case 71: case 72: case 74: case 75: {
            if (type != TFL_TEXT || entry != current) break;
            // Byte limits per text: 79 for tag 71, 39 for tag 72, and 80 for tags 74 and 75.
            size_t limit = t == 71 ? 79 : t == 72 ? 39 : 80;
            int32_t property = t == 71 ? 6 : t == 72 ? 8 : t == 74 ? 2 : 4;
            MSGID id = MSG_AddString(Cut(buf, limit).c_str());
            // When no message slot is left, the command keeps the text it had.
            if (id != MSG_NO_SLOT) Svc().setCommandProperty(command, property, VXLPARAM(id));
            break;
        }
        case 73: {
            if (!number) break;
            uint32_t v = uint32_t(value);
            // The high word names one modifier: 0x10 is Shift (4), 0x11 is Ctrl (1) and 0x2000 is
            // Alt (2), anything else none. So 0x11004E sets modifier 1 with key 0x4E, which is
            // Ctrl+N.
            int32_t modifiers = (v >> 16) == 0x10 ? 4
                                : (v >= 0x110000 && v <= 0x11FFFF) ? 1
                                : (v >= 0x20000000 && v <= 0x2000FFFF) ? 2 : 0;
            Svc().setAccelerator(command, modifiers, int32_t(v & 0xFFFF));
            break;
        }
        case 76:
            if (type == TFL_TEXT) entry = LanguageName(buf);
            break;
        default: break;
        }
    }
}

// Each tag stands for one fixed command, looked up in kAccelerators; tags without a row are passed
// over. Unlike tag 73 above, the high word is handed on as the modifier bits: 0x0001004E gives
// modifiers 1 and key 0x4E. Only type 3 is wide enough to carry them.
int32_t ReadAcceleratorSection(OBJ_Object* h) {
    uint8_t buf[kSectionBuffer];
    while (true) {
        int32_t tag, type, len;
        if (int32_t rc = TFL_ReadTag(h, &tag, &type, &len, buf, sizeof buf)) return rc;
        int32_t t = TagNumber(tag);
        if (t == CFG_UI_TAG_END) return 0;
        if (type < 1 || type > 4) continue;
        for (const AccelRow& row : kAccelerators) {
            if (row.tag != t) continue;
            uint32_t v = uint32_t(TagValue(type, buf));
            // A stored 0 takes the command's accelerator away rather than setting an empty one.
            if (v == 0) Svc().removeAccelerator(row.command);
            else Svc().setAccelerator(row.command, int32_t(v >> 16), int32_t(v & 0xFFFF));
            break;
        }
    }
}

void ResetNames() {
    for (auto& n : g_cfgcmds.names) n.clear();
    g_cfgcmds.source.clear();
    // Makes the next CFG_GetSrcFileName call search the file again.
    g_cfgcmds.sourceKnown = false;
}

} // namespace vx::ui

// Kind 1 is the product name and 2 to 6 are the titles; other kinds give null. The pointer refers
// to the stored string, so it should not be kept across another read or a reset.
const char* CFG_GetWindowName(int32_t kind) {
    if (kind < 1 || kind > 6) return nullptr;
    return g_cfgcmds.names[kind - 1].c_str();
}

const char* CFG_GetSrcFileName(void) try {
    // Only a found name is remembered. After a failed search the result is an empty string, and
    // the next call opens the file again.
    if (g_cfgcmds.sourceKnown) return g_cfgcmds.source.c_str();
    g_cfgcmds.source.clear();
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    std::string path = s ? std::string(s->interfaceProfileFile) : std::string();
    FLR_FileSpec spec{};
    std::string folder = os::path::Dirname(path), name = os::path::Basename(path);
    OBJ_Object* h = nullptr;
    // The strict comparison leaves room for the terminator that the copies below include.
    if (!path.empty() && folder.size() < sizeof spec.folder && name.size() < sizeof spec.name) {
        memcpy(spec.folder, folder.c_str(), folder.size() + 1);
        memcpy(spec.name, name.c_str(), name.size() + 1);
        if (FLR_OpenFile(&spec, FLR_READ | FLR_BUFFERED, &h) != 0) h = nullptr;
    }
    if (h) {
        int32_t type = 0;
        if (TFL_ReadFileType(h, &type) >= 0 && type == CFG_UI_FILETYPE) {
            char buf[514];
            while (true) {
                int32_t tag, dt, len;
                int32_t rc = TFL_ReadTag(h, &tag, &dt, &len, buf, sizeof buf);
                // An entry too long for the buffer is skipped, so it cannot hide a source tag
                // further on; any other nonzero result ends the search.
                if (rc == TFL_ERR_BUFFER) continue;
                if (rc != 0) break;
                if (TagNumber(tag) == CFG_UI_TAG_SOURCE && dt == TFL_TEXT) {
                    g_cfgcmds.source = buf;
                    g_cfgcmds.sourceKnown = true;
                    break;
                }
            }
        }
        FLR_Close(h);
    }
    return g_cfgcmds.source.c_str();
} VX_ON_ALLOC_FAILURE(nullptr)
