// The run-time command list: built from the built-in rows, grown by external commands and
// sub-menu records; lookups, properties and the client flags.
#include "csl_internal.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vx/lst.h"
#include "vx/msg.h"

namespace vx::views {
namespace {

// The macro turns each row of the include file into one initializer in the member order of
// BuiltinCommand, so a column added to one must be added to the other. The zero row at the end is
// a terminator, not a command.
const BuiltinCommand kBuiltin[] = {
#define CSL_ROW(id, name, help, label, large, medium, small, status, tooltip, release, scope) \
    {id, name, help, label, large, medium, small, status, tooltip, release, scope},
#include "csl_command_table.inc"
#undef CSL_ROW
    {0, "", 0, 0, 0, 0, 0, 0, 0, "", 0},
};
// Leaves out the terminating row, so loops up to this count never create a command with id 0 and
// an empty name.
constexpr int32_t kBuiltinCount = int32_t(sizeof kBuiltin / sizeof kBuiltin[0]) - 1;

CommandState g_commands;

int32_t Count() { return LST_Count(g_commands.commands); }

bool IsSubMenuId(int32_t id) { return id >= -29 && id <= -11; }

// Appends a record; false (list unchanged) when the list cannot grow.
bool Append(int32_t id, const char* name, int32_t flags) {
    void* items = g_commands.commands;
    int32_t n = Count();
    // The insert may move the list, so it works on a local pointer that is stored back only on
    // success. Pointers to records taken before an append must be looked up again afterwards.
    if (n >= 0xFFFF || LST_InsertItems(&items, int32_t(sizeof(CommandData)), n, 1) != 0) return false;
    g_commands.commands = static_cast<CommandData*>(items);
    CommandData& c = g_commands.commands[n];
    c = CommandData{};
    c.id = id;
    snprintf(c.name, sizeof c.name, "%s", name);
    c.flags = flags;
    return true;
}

// Leading decimal digits with a range check: -1 when there are none or they pass 32 bits.
int64_t LeadingNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!isdigit(static_cast<unsigned char>(*p))) return -1;
    int64_t v = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
        v = v * 10 + (*p - '0');
        // Tested after each digit, so v is at most ten times INT32_MAX plus 9 and cannot overflow
        // 64 bits, however long the digit string is.
        if (v > INT32_MAX) return -1;
    }
    return negative ? -v : v;
}

} // namespace

CommandState& State() { return g_commands; }

const BuiltinCommand* BuiltinCommands(int32_t* count) {
    if (count) *count = kBuiltinCount;
    return kBuiltin;
}

bool IsSystemMenuId(int32_t id) {
    // The low four bits are masked off before the range test: 0xF012 becomes 0xF010 and passes,
    // while 0xF0A5 becomes 0xF0A0 and is refused. A negative id turns into a huge unsigned value
    // and fails the upper bound.
    uint32_t base = uint32_t(id) & ~0xFu;
    return base >= 0xF000 && base <= 0xF150 && base != 0xF0A0 && base != 0xF0B0 && base != 0xF0C0 &&
           base != 0xF0D0 && base != 0xF0E0 && base != 0xF0F0;
}

} // namespace vx::views

using namespace vx::views;

VXSTATUS CSL_CreateCommandList(void) {
    // Starts from nothing, so external commands and sub-menu records added earlier are dropped
    // too. If an append fails, the partial list is destroyed: callers get the full built-in set or
    // none.
    CSL_DestroyCommandList();
    for (int32_t i = 0; i < kBuiltinCount; ++i) {
        const BuiltinCommand& b = kBuiltin[i];
        if (!Append(b.id, b.name, CSL_CMD_AVAILABLE | CSL_CMD_ENABLED)) {
            CSL_DestroyCommandList();
            return -1;
        }
        CommandData& c = g_commands.commands[Count() - 1];
        c.help = b.help;
        c.label = b.label;
        c.status = b.status;
        c.tooltip = b.tooltip;
        c.largeImage = b.largeImage;
        c.mediumImage = b.mediumImage;
        c.smallImage = b.smallImage;
    }
    return 0;
}

void CSL_DestroyCommandList(void) {
    // Accelerators point at records: they find them again on their next use.
    for (int32_t i = 0, n = LST_Count(g_commands.accelerators); i < n; ++i)
        g_commands.accelerators[i].command = nullptr;
    if (int32_t n = Count()) {
        void* items = g_commands.commands;
        LST_DeleteItems(&items, int32_t(sizeof(CommandData)), 0, n);
    }
    g_commands.commands = nullptr;
}

CommandData* CSL_GetCommandData(int32_t id) {
    for (int32_t i = 0, n = Count(); i < n; ++i)
        if (g_commands.commands[i].id == id) return &g_commands.commands[i];
    return nullptr;
}

int32_t CSL_StrToCommandID(const char* text) {
    if (!text) return -1;
    int64_t number = LeadingNumber(text);
    // Only numbers in the external range are taken as ids, without asking whether such a command
    // exists. Smaller numbers go on to the name search like any other text.
    if (number >= CSL_FIRST_EXTERNAL) return int32_t(number);
    if (strncmp(text, "IDM_", 4) == 0) text += 4;
    if (!*text) return -1;
    for (int32_t i = 0, n = Count(); i < n; ++i)
        if (strcasecmp(g_commands.commands[i].name, text) == 0) return g_commands.commands[i].id;
    static const struct {
        const char* name;
        int32_t id;
    } kAliases[] = {{"VIEW_SNAP_ORTHO", 1168}, {"TOOL_SNAP_ORTHO", 1168}, {"VIEW_SNAP_GRID", 1169},
                    {"TOOL_SNAP_GRID", 1169},  {"UTIL_MERGE", 1364}};
    // Reached only when no record has the name, so a record wins over an alias. With no such
    // record, "IDM_util_merge" loses its prefix and gives 1364; the prefix itself must be in
    // capitals.
    for (const auto& a : kAliases)
        if (strcasecmp(a.name, text) == 0) return a.id;
    return -1;
}

const char* CSL_CommandToString(int32_t id) {
    CommandData* c = CSL_GetCommandData(id);
    if (!c) return nullptr;
    if (id < CSL_FIRST_EXTERNAL) return c->name;
    // An external command's text is its number, since Append gives them all the same name. The
    // buffer is shared, so the next call for an external id overwrites the returned string.
    snprintf(g_commands.number, sizeof g_commands.number, "%d", id);
    return g_commands.number;
}

int32_t CSL_GetNextAvailableExtCommID(void) {
    if (!g_commands.commands) return CSL_FIRST_EXTERNAL;
    int32_t top = CSL_FIRST_EXTERNAL;
    for (int32_t i = 0, n = Count(); i < n; ++i)
        if (g_commands.commands[i].id > top) top = g_commands.commands[i].id;
    // One past the highest id in use; gaps left below it are not filled. At INT32_MAX the addition
    // would overflow, so -1 reports that no id is left.
    return top == INT32_MAX ? -1 : top + 1;
}

int32_t CSL_AddExternalCommand(int32_t id, int32_t flags) {
    if (id < CSL_FIRST_EXTERNAL) return -15;
    if (CSL_GetCommandData(id)) return -17;
    // CSL_CMD_ENABLED is not added here: unless the caller passes it, the enabling queries 0x10
    // and 0x20 answer 0 for this command.
    return Append(id, "External", flags | CSL_CMD_AVAILABLE) ? 0 : -1;
}

VXLPARAM CSL_GetCommandProperty(int32_t id, int32_t what) {
    CommandData* c = CSL_GetCommandData(id);
    if (!c) return 0;
    switch (what) {
    case 1: return c->help;
    case 2: return c->label;
    case 3: {
        if (c->checkedLabel == 0) return 1;
        char text[81];
        MSG_LoadStringEx(0, MSGID(c->checkedLabel), text, sizeof text);
        return text[0] ? 2 : 1;
    }
    case 4: return c->checkedLabel;
    case 6: return c->status;
    case 8: return c->tooltip;
    case 11: return c->largeImage;
    case 12: return c->mediumImage;
    case 13: return c->smallImage;
    case 18: return VXLPARAM(c->name);
    default: return 0;
    }
}

void CSL_SetCommandProperty(int32_t id, int32_t what, VXLPARAM value) {
    CommandData* c = CSL_GetCommandData(id);
    if (!c) {
        // Sub-menu records come into being on the first property set for an id from -29 to -11.
        // Other unknown ids are ignored.
        if (!IsSubMenuId(id) || !Append(id, "sub-menu", CSL_CMD_AVAILABLE)) return;
        c = &g_commands.commands[Count() - 1];
    }
    int32_t v = int32_t(value);
    switch (what) {
    case 1: c->help = v; break;
    case 2: c->label = v; break;
    case 4: c->checkedLabel = v; break;
    case 6: c->status = v; break;
    case 8: c->tooltip = v; break;
    case 11: c->largeImage = v; break;
    case 12: c->mediumImage = v; break;
    case 13: c->smallImage = v; break;
    default: break;
    }
}

int32_t CSL_APIOverrideCommandEnabling(int32_t id, int32_t bit, int32_t on) {
    CommandData* c = CSL_GetCommandData(id);
    if (!c) return -1;
    // The whole value is compared with single flags, so a mask of several is refused. The checked
    // flag is for external commands, because a built-in's check mark is worked out by the rule
    // table.
    switch (bit) {
    case CSL_CMD_DISABLED:
    case CSL_CMD_NO_MENU:
    case CSL_CMD_NO_BUTTON:
    case CSL_CMD_ENABLED: break;
    case CSL_CMD_CHECKED:
        if (id < CSL_FIRST_EXTERNAL) return -1;
        break;
    default: return -1;
    }
    c->flags = on ? (c->flags | bit) : (c->flags & ~bit);
    return 0;
}

int32_t CSL_RemoveAPIDisabling(void) {
    if (!g_commands.commands) return -1;
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        CommandData& c = g_commands.commands[i];
        if (c.id >= CSL_FIRST_EXTERNAL) continue;
        c.flags |= CSL_CMD_ENABLED;
        c.flags &= ~(CSL_CMD_DISABLED | CSL_CMD_NO_MENU | CSL_CMD_NO_BUTTON);
    }
    return 0;
}

int32_t CSL_CheckCommandEnabling(OBJ_Object* window, OBJ_Object* view, int32_t id, int32_t query) {
    if (IsSystemMenuId(id)) return 1;
    CommandData* c = CSL_GetCommandData(id);
    if (!c) return 0;
    int32_t flags = c->flags;
    if ((query & 0x01) && !(flags & CSL_CMD_AVAILABLE)) return 4;
    if ((query & 0x02) && (flags & CSL_CMD_DISABLED)) return 4;
    if ((query & 0x04) && (flags & CSL_CMD_NO_MENU)) return 4;
    if ((query & 0x08) && (flags & CSL_CMD_NO_BUTTON)) return 4;
    auto external = [&] { return (flags & CSL_CMD_CHECKED) ? 3 : 1; };
    if (query & 0x10) {
        if (!(flags & CSL_CMD_ENABLED)) return 0;
        if (id >= CSL_FIRST_EXTERNAL) return external();
    }
    if (query & 0x20) {
        if (id >= CSL_FIRST_EXTERNAL) return (flags & CSL_CMD_ENABLED) ? external() : 0;
        // Only built-in ids get here. Feasibility calls back into this function for external ids
        // alone, with a query lacking 0x20, so the two cannot call each other without end.
        return CSL_CheckCommandFeasibility(id, window, view);
    }
    return (id == 1375 || id == 1377 || id == 1378) ? 1 : 0;
}
