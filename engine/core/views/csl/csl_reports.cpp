// The command table's integrity reports to the log and the command list report.
#include "csl_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "vx/flr.h"
#include "vx/irpt.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace vx::views {
namespace {

// Two checkers walk the command table and the accelerator list and log each problem between an
// opening and a closing line. They change nothing and answer 0 even when problems were logged, -1
// only when the list is not there. CSL_CommandList instead writes the built-in commands as
// fixed-width text to a storage handle, which it closes on each way out once it is open.
// RecentFile and TwinPair tell which ids may share texts or keys without being logged.
void Log(MSGID id, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Log(MSGID id, const char* format, ...) {
    char text[256];
    va_list ap;
    va_start(ap, format);
    // Text beyond 255 characters is cut, as the size passed includes the terminator.
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    MSG_LogMsgLine(id, VXLPARAM(text), 0);
}

bool RecentFile(int32_t id) { return id >= 1055 && id <= 1064; }

// Ids allowed to share one key; the order does not matter, so 1389 with 1134 matches as well.
bool TwinPair(int32_t a, int32_t b) {
    static const int32_t kPairs[][2] = {{1134, 1389}, {1135, 1390}, {1126, 1388}};
    for (const auto& p : kPairs)
        if ((a == p[0] && b == p[1]) || (a == p[1] && b == p[0])) return true;
    return false;
}

// The scope word as the report prints it.
std::string ScopeText(uint16_t scope) {
    static const struct {
        uint16_t bit;
        const char* text;
    } kBits[] = {{0x0001, "UI"},         {0x0002, "API"},          {0x0004, "Layer wnd"},
                 {0x0400, "Context popup"}, {0x0008, "Detail wnd"}, {0x0010, "Meas wnd"},
                 {0x0020, "Symbol wnd"}, {0x0040, "Thumbnail wnd"}, {0x0800, "Cross-Section wnd"},
                 {0x0080, "Diagnosis report"}, {0x0100, "Debug report"}, {0x0200, "Features report"}};
    if (scope == 0) return "Internal";
    std::string out;
    // Parts appear in table order, not bit order: 0x0003 gives "UI/API", and 0x0408 gives "Context
    // popup/Detail wnd". Bits missing from the table add nothing.
    for (const auto& b : kBits) {
        if (!(scope & b.bit)) continue;
        if (!out.empty()) out += "/";
        out += b.text;
    }
    return out;
}

constexpr int32_t kLineBuffer = 600;

} // namespace
} // namespace vx::views

using namespace vx::views;

int32_t CSL_CheckTableIntegrity(void) {
    CommandData* list = State().commands;
    if (!list) return -1;
    Log(33917, "%s", "");
    int32_t n = LST_Count(list);
    for (int32_t i = 0; i < n; ++i) {
        const CommandData& a = list[i];
        if (a.id < 1) Log(33909, "table: %d", i);
        if (!a.name[0]) Log(33910, "commandID: %d", a.id);
        // Starting behind i compares each pair once and no row with itself; 4 rows make 6
        // comparisons.
        for (int32_t j = i + 1; j < n; ++j) {
            const CommandData& b = list[j];
            if (a.id == b.id) Log(33911, "commandID: %d  table1: %d, table2: %d", a.id, i, j);
            // Rows named "External" may repeat the name; their ids are still compared above.
            if (strcmp(a.name, b.name) == 0 && strcmp(a.name, "External") != 0)
                Log(33913, "commandName: %s  command1: %d, command2: %d", a.name, a.id, b.id);
            // Placed after the id and name checks, so recent-file entries are excused only from
            // sharing label, status text and tooltip.
            if (RecentFile(a.id) && RecentFile(b.id)) continue;
            // 0 means no label here, so two rows without one are not reported; status and tooltip
            // follow the same rule.
            if (a.label && a.label == b.label)
                Log(33912, "labelID: %d  command1: %d, command2: %d", a.label, a.id, b.id);
            if (a.status && a.status == b.status)
                Log(33914, "statusStringID: %d  command1: %d, command2: %d", a.status, a.id, b.id);
            if (a.tooltip && a.tooltip == b.tooltip)
                Log(33915, "toolTipID: %d  command1: %d, command2: %d", a.tooltip, a.id, b.id);
        }
    }
    Log(33916, "%s", "");
    return 0;
}

int32_t CSU_CheckAccelKeyIntegrity(void) {
    CommandAccelerator* list = State().accelerators;
    if (!list) return -1;
    Log(33921, "%s", "");
    int32_t n = LST_Count(list);
    for (int32_t i = 0; i < n; ++i) {
        const CommandAccelerator& a = list[i];
        if (!ValidAcceleratorKey(a.modifiers, a.key)) {
            Log(33920, "command: %d, ctrlKeys: %d, virtualKey: %d", a.id, a.modifiers, a.key);
            // A rejected key is not compared further, so it is logged once and not again as a
            // duplicate.
            continue;
        }
        for (int32_t j = i + 1; j < n; ++j) {
            const CommandAccelerator& b = list[j];
            if (a.modifiers == b.modifiers && a.key == b.key && !TwinPair(a.id, b.id))
                Log(33918, "ctrlKeys: %d   virtualKey: %d  command1: %d, command2: %d", a.modifiers, a.key, a.id,
                    b.id);
        }
    }
    Log(33919, "%s", "");
    return 0;
}

int32_t CSL_CommandList(OBJ_Object* storage) {
    if (!storage) return -1;
    // A disabled command is not a failure: 0 comes back and the storage is not opened.
    if (!(CSL_CheckCommandEnabling(nullptr, nullptr, 1640, 0x21) & 1)) return 0;
    OBJ_Object* h = IRPT_OpenStorage(storage, 1);
    if (!h) return -1;
    char* line = static_cast<char*>(RMM_Alloc(1, kLineBuffer));
    if (!line) {
        FLR_Close(h);
        return -1;
    }
    IRPT_WriteHeader(h, 1640);
    static const char* const kLegend[][2] = {
        {"COMMAND NAME", "The name used in the CFG file to identify the command."},
        {"BMP", "If the command name is followed by this, there are buttons available for the command."},
        {"COMMAND LABEL", "The label used in the menu for this command."},
        {"API ID", "The identifier used by the API for this command."},
        {"FIRST RELEASE", "The first release this command appeared in."},
        {"SCOPE", "Where the command should be used: internal, api, ui, etc."},
    };
    for (const auto& l : kLegend) {
        // Pads or cuts the term to 25 characters, so the explanations line up.
        snprintf(line, kLineBuffer, "%-25.25s%s", l[0], l[1]);
        IRPT_WriteLine(h, line);
    }
    IRPT_WriteLine(h, "");
    IRPT_WriteLine(h, "");
    // The widths here must match those of the row format below, or the headings drift off their
    // columns.
    snprintf(line, kLineBuffer, "%-30.30s, %-3.3s,  %-25.25s, %6.6s,  %-16.16s,  %s", "COMMAND NAME", "BMP",
             "COMMAND LABEL", "API ID", "FIRST RELEASE", "SCOPE");
    IRPT_WriteLine(h, line);
    int32_t count = 0;
    const BuiltinCommand* rows = BuiltinCommands(&count);
    for (int32_t i = 0; i < count; ++i) {
        const BuiltinCommand& r = rows[i];
        // Stays empty for a command without a label id, which leaves the column blank.
        char label[81] = "";
        if (r.label) MSG_LoadStringEx(0, MSGID(r.label), label, sizeof label);
        // The temporary string from ScopeText lives until the whole call ends, so its pointer
        // holds while the line is formatted.
        snprintf(line, kLineBuffer, "%-30.30s, %-3.3s,  %-25.25s, %6d,  %-16.16s,  %s", r.name,
                 r.largeImage ? "BMP" : "", label, Nb().translateToApi(r.id), r.release, ScopeText(r.scope).c_str());
        IRPT_WriteLine(h, line);
    }
    // Must be written before the handle is closed.
    IRPT_WriteFooter(h);
    FLR_Close(h);
    RMM_Free(line);
    return 0;
}
