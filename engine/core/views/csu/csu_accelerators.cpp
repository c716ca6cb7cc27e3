// Command accelerators: the built-in keys, changes by the UI configuration and clients, and
// the translation of key presses into commands.
#include "csl_internal.h"

#include "vx/lst.h"

namespace vx::views {
namespace {

struct BuiltinAccelerator {
    int16_t id, modifiers, key;
};
// A row with id 0 ends the table, and the start stops there. An id of 0 among the included rows
// would cut off all keys after it.
const BuiltinAccelerator kBuiltin[] = {
#define CSU_ACCEL(id, modifiers, key) {id, modifiers, key},
#include "csu_accel_table.inc"
#undef CSU_ACCEL
    {0, 0, 0},
};

constexpr int32_t VK_BACK = 8, VK_PRIOR = 33, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46, VK_ADD = 107,
                  VK_SUBTRACT = 109, VK_F1 = 112, VK_F4 = 115, VK_F6 = 117, VK_F12 = 123, VK_SHIFT = 16,
                  VK_CONTROL = 17, VK_MENU = 18;
constexpr uint32_t WM_KEYDOWN = 0x100, WM_SYSKEYDOWN = 0x104;

// Returns a reference to the shared pointer, so a caller can store the new address after the list
// has moved.
CommandAccelerator*& List() { return State().accelerators; }
// The count is also taken while the pointer is null, before the first append, and has to be 0
// then.
int32_t Count() { return LST_Count(List()); }

// The record of an accelerator's command, looked up again when the list may have moved.
CommandData* CommandOf(CommandAccelerator& a) {
    // The command list can move or be rebuilt, so the stored pointer is refreshed on every use and
    // never relied on.
    a.command = CSL_GetCommandData(a.id);
    return a.command;
}

bool Usable(CommandAccelerator& a) {
    CommandData* c = CommandOf(a);
    return c && (c->flags & CSL_CMD_AVAILABLE) && !(c->flags & CSL_CMD_DISABLED);
}

// Adds one entry at the end, up to 65535 entries. The list may move while it grows, so its address
// is stored again before the new entry is filled, and references taken earlier are no longer
// valid.
bool Append(int32_t id, int32_t modifiers, int32_t key) {
    void* items = List();
    int32_t n = Count();
    if (n >= 0xFFFF || LST_InsertItems(&items, int32_t(sizeof(CommandAccelerator)), n, 1) != 0) return false;
    List() = static_cast<CommandAccelerator*>(items);
    List()[n] = CommandAccelerator{id, modifiers, key, nullptr};
    return true;
}

} // namespace

// Modifiers are a set of three bits, 0 to 7. Editing, arrow and function keys are accepted with
// any of them or none, while a plain letter or digit would get in the way of typing.
bool ValidAcceleratorKey(int32_t m, int32_t k) {
    if (m < 0 || m >= 8 || k < 0) return false;
    if (k == VK_BACK || (k >= VK_PRIOR && k <= VK_DOWN) || k == VK_INSERT || k == VK_DELETE || k == VK_ADD ||
        k == VK_SUBTRACT || (k >= VK_F1 && k <= VK_F12))
        return true;
    uint32_t c = Nb().keyChar(k) & 0x7FFFFFFFu;
    if (c == 0 || c > 0x7F) return false;
    // A letter is refused with no modifier and with 2 or 4 alone. A digit is refused with none and
    // with 4 alone, so modifier 2 works with '5' but not with 'F'.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return m != 0 && m != 4 && m != 2;
    if (c >= '0' && c <= '9') return m != 0 && m != 4;
    return false;
}

} // namespace vx::views

using namespace vx::views;

VXSTATUS CSU_InitCommandAccelerators(void) {
    CSU_FreeCommandAccelerators();
    // If one row fails, everything added so far is freed, so the list is either complete or
    // absent.
    for (const BuiltinAccelerator* a = kBuiltin; a->id; ++a) {
        if (!Append(a->id, a->modifiers, a->key)) {
            CSU_FreeCommandAccelerators();
            return -1;
        }
    }
    return 0;
}

void CSU_FreeCommandAccelerators(void) {
    if (int32_t n = Count()) {
        void* items = List();
        LST_DeleteItems(&items, int32_t(sizeof(CommandAccelerator)), 0, n);
    }
    List() = nullptr;
}

int32_t CSU_SetCommandAccelerator(int32_t id, int32_t modifiers, int32_t key) {
    if (id < 0 || modifiers < 0 || key < 0 || !List()) return -1;
    if (!CSL_GetCommandData(id) || !ValidAcceleratorKey(modifiers, key)) return -1;
    // A key combination already in the list is refused, even for the same command. A command may
    // still have several different combinations.
    for (int32_t i = 0, n = Count(); i < n; ++i)
        if (List()[i].modifiers == modifiers && List()[i].key == key) return -1;
    return Append(id, modifiers, key) ? 0 : -1;
}

int32_t CSU_GetCommandAccelerator(int32_t* modifiers, int32_t* key, int32_t id) {
    if (!modifiers || !key || id < 0 || !List()) return -1;
    *modifiers = -1;
    *key = -1;
    // The first match wins, so a built-in key is reported before one added later. Both outputs
    // stay at -1 when the command has none and 0 is returned.
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        if (List()[i].id != id) continue;
        *modifiers = List()[i].modifiers;
        *key = List()[i].key;
        return 1;
    }
    return 0;
}

int32_t CSU_RemoveCommandAccelerator(int32_t id) {
    if (id < 0 || !List()) return -1;
    // Removes one entry per call. A command with two keys keeps the second until it is called
    // again.
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        if (List()[i].id != id) continue;
        void* items = List();
        if (LST_DeleteItems(&items, int32_t(sizeof(CommandAccelerator)), i, 1) != 0) return -1;
        List() = static_cast<CommandAccelerator*>(items);
        return 0;
    }
    return -1;
}

int32_t CSU_TranslateCommandAccelerator(int32_t* id, int32_t modifiers, int32_t key) {
    if (!id || modifiers < 0 || key < 0 || !List()) return -1;
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        CommandAccelerator& a = List()[i];
        // A key whose command is unavailable or disabled is passed over and the search goes on, so
        // a later entry with the same keys can still answer.
        if (a.modifiers != modifiers || a.key != key || !Usable(a)) continue;
        *id = a.id;
        return 0;
    }
    return -1;
}

int32_t CSU_TranslateWinAccelerator(int32_t* id, uint32_t message, int32_t key) {
    if (!id || (message != WM_KEYDOWN && message != WM_SYSKEYDOWN)) return -1;
    bool control = Nb().keyDown(VK_CONTROL), alt = Nb().keyDown(VK_MENU), shift = Nb().keyDown(VK_SHIFT);
    if (message == WM_KEYDOWN) {
        // Control or Shift pressed alone is not a command. Ctrl+F4, Ctrl+F6 and Alt+F4 are also
        // passed over, because Windows uses them to close or switch windows.
        if (key == VK_CONTROL || key == VK_SHIFT) return -1;
        if (control && (key == VK_F4 || key == VK_F6)) return -1;
    } else if (alt && key == VK_F4) {
        return -1;
    }
    int32_t modifiers = (control ? CSU_MOD_CONTROL : 0) | (alt ? CSU_MOD_ALT : 0) | (shift ? CSU_MOD_SHIFT : 0);
    return CSU_TranslateCommandAccelerator(id, modifiers, key);
}
