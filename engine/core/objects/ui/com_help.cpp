// Context help: the help file of the language, topics by context id, the ids the help file
// really holds, non-client hit codes, help mode and the dialog current for help.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "objects/ui/com_internal.h"
#include "objects/ui/com_help.h"
#include "os/help.h"
#include "vx/msg.h"
#include "vx/rmm.h"

using namespace vx::comui;

namespace {

constexpr uint32_t kMagic = 220991;
// Size of each name block. Store cuts a longer path to 513 characters plus the terminator.
constexpr size_t kNameBlock = 514;
constexpr int32_t kHelpCursorSlot = 100;
// Help files are read whole; anything bigger is no help file of ours.
constexpr long kMaxHelpFile = 64L << 20;

// Both names are RMM blocks owned here. A null name means it has not been looked up yet or was
// freed, and the next help call finds it again.
struct HelpState {
    int32_t mode = 0;
    VXHANDLE savedCursor = 0;
    int32_t dialogId = 0;
    char* fileName = nullptr;
    char* apiFileName = nullptr;
    // One bit per context id, 512 * 8 = 4096 ids, with the highest bit of each byte first.
    uint8_t table[512] = {};
    int32_t tableLoaded = 0;
} g_help;

// Reads little-endian bytes one at a time, so the position needs no alignment.
uint32_t U32(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::string Folder() {
    char buf[1024];
    buf[0] = 0;
    Svc().engineFolder(buf, sizeof buf);
    return buf;
}

bool Readable(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

void Store(char* block, const std::string& name) { snprintf(block, kNameBlock, "%s", name.c_str()); }

// The help file's name, found on first need; false when the block cannot be had.
bool FindHelpFile() {
    // The name is kept until it is freed, so a change of language takes effect only after
    // COM_ResetHelp or a quit command.
    if (g_help.fileName) return true;
    auto* block = static_cast<char*>(RMM_AllocName(kNameBlock, 1, "helputil", __LINE__));
    if (!block) return false;
    char lang[300];
    lang[0] = 0;
    Svc().languageHelpFile(lang, sizeof lang);
    std::string folder = Folder();
    std::string name = folder + "/" + lang;
    if (!lang[0] || !Readable(name)) {
        // Tries the engine folder first, then its Help folder, then falls back to image.hlp. The
        // fallback isn't tested, so a true result doesn't promise that the file exists.
        name = folder + "/Help/" + lang;
        if (lang[0] && Readable(name)) Svc().setHelpFileName(name.c_str());
        else name = folder + "/image.hlp";
    }
    Store(block, name);
    g_help.fileName = block;
    return true;
}

void FreeName(char*& block) {
    if (block) RMM_Free(block);
    block = nullptr;
}

// When the file can't be found or read, the table stays all zero and no id exists.
int32_t LoadTable() {
    memset(g_help.table, 0, sizeof g_help.table);
    if (!FindHelpFile()) return -1;
    FILE* f = fopen(g_help.fileName, "rb");
    if (!f) return -1;
    std::vector<uint8_t> data;
    if (fseek(f, 0, SEEK_END) == 0) {
        long n = ftell(f);
        if (n > 0 && n <= kMaxHelpFile && fseek(f, 0, SEEK_SET) == 0) {
            data.resize(size_t(n));
            // A short read is treated like no file, so the parser never sees a partly filled
            // buffer.
            if (fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
        }
    }
    fclose(f);
    return vx::comui::ParseHelpIds(data.data(), data.size(), g_help.table);
}

// Returns the cursor that was shown before; callers must put it back on every path out.
VXHANDLE ShowWait() { return Svc().setCursor(Svc().waitCursor()); }

} // namespace

namespace vx::comui {

// Walks a list of name and offset entries up to "|CTXOMAP", then reads the ids stored there. Each
// read is checked against size first. A result of -1 can leave bits set from entries read before
// the bad one.
int32_t ParseHelpIds(const uint8_t* data, size_t size, uint8_t table[512]) {
    memset(table, 0, 512);
    if (!data || size < 8 || U32(data) != kMagic) return -1;
    // The 64-bit position keeps the sum from wrapping when the file holds an offset near the
    // 32-bit limit.
    uint64_t pos = uint64_t(U32(data + 4)) + 55;
    uint64_t mapAt = 0;
    for (;;) {
        char name[21];
        size_t len = 0;
        for (;;) {
            if (pos >= size) return -1;
            char c = char(data[pos++]);
            if (c == 0) break;
            // Leaves room for the terminator in name[21].
            if (len == 20) return -1;
            name[len++] = c;
        }
        name[len] = 0;
        if (pos + 4 > size) return -1;
        uint32_t offset = U32(data + pos);
        pos += 4;
        if (strcmp(name, "|CTXOMAP") == 0) {
            mapAt = uint64_t(offset) + 9;
            break;
        }
    }
    if (mapAt + 2 > size) return -1;
    uint32_t n = data[mapAt] | uint32_t(data[mapAt + 1]) << 8;
    if (n > 4096) return -1;
    pos = mapAt + 2;
    for (uint32_t i = 0; i < n; ++i) {
        if (pos + 8 > size) return -1;
        uint32_t id = U32(data + pos);
        // Entries are eight bytes long, and only the first four, the id, are used.
        pos += 8;
        if (id >= 4096) return -1;
        // Id 10 sets mask 0x80 >> 2 = 0x20 in byte 1; COM_HelpIDExists must use the same bit
        // order.
        table[id >> 3] |= uint8_t(0x80u >> (id & 7));
    }
    return 0;
}

void ResetHelpState() {
    // The blocks must be freed before the assignment below overwrites their pointers.
    FreeName(g_help.fileName);
    FreeName(g_help.apiFileName);
    g_help = HelpState{};
}

} // namespace vx::comui

int32_t COM_SetHelpMode(int32_t mode, int32_t want) {
    g_help.mode = mode;
    if (mode == 1) {
        if (want == 1) {
            VXHANDLE previous = Svc().loadAndSetCursor(kHelpCursorSlot);
            // Only the first cursor is kept. On a repeated call the previous cursor is the help
            // cursor itself, and saving that would lose the one to restore.
            if (!g_help.savedCursor) g_help.savedCursor = previous;
        }
    } else {
        if (g_help.savedCursor) {
            Svc().setCursor(g_help.savedCursor);
            g_help.savedCursor = 0;
        }
        if (mode == 0 && want == 0) COM_ResetHelp();
    }
    return mode;
}

int32_t COM_GetHelpMode(void) { return g_help.mode; }

VXHANDLE COM_SetQueryCursor(void) { return Svc().loadAndSetCursor(kHelpCursorSlot); }

// Returns the id actually stored, which is 1134 for 1102 when the extension setting is 1.
int32_t COM_SetDialogId(int32_t id) {
    if (id == 1102 && Svc().setExts() == 1) id = 1134;
    return g_help.dialogId = id;
}

int32_t COM_GetDialogId(void) { return g_help.dialogId; }

int32_t COM_MapNCtoHelp(int32_t hit) {
    switch (hit) {
    case 2: return 1000;
    case 3: return 1004;
    case 4: return 1001;
    case 6: return 1005;
    case 7: return 1006;
    case 8: return 1002;
    case 9: return 1003;
    // Codes 10 to 17, the sizing borders and corners, share one topic. Code 5, the menu, and
    // unlisted codes give -1.
    default: return hit >= 10 && hit <= 17 ? 1007 : -1;
    }
}

int32_t COM_CallHelp(VXHANDLE hwnd, uint32_t command, VXLPARAM data) {
    command &= 0xFFFF;
    VXHANDLE previous = ShowWait();
    if (command == COM_HELP_QUIT) {
        // Quitting without a stored name does nothing, since no help was opened under one.
        if (g_help.fileName) {
            os::help::WinHelp(hwnd, g_help.fileName, os::help::HELP_QUIT, uintptr_t(data));
            FreeName(g_help.fileName);
        }
        Svc().setCursor(previous);
        return 0;
    }
    if (!FindHelpFile()) {
        Svc().setCursor(previous);
        return -1;
    }
    // An id missing from the table brings up a message instead of the help viewer, and still
    // returns 0.
    if (command == COM_HELP_CONTEXT && !COM_HelpIDExists(int32_t(data))) {
        MSG_DispInfo(3150, 20, 0, 0);
        Svc().setCursor(previous);
        return 0;
    }
    os::help::WinHelp(hwnd, g_help.fileName, command, uintptr_t(data));
    Svc().setCursor(previous);
    return 0;
}

int32_t COM_CallAPIHelp(VXHANDLE hwnd, uint32_t command, VXLPARAM data) {
    VXHANDLE previous = ShowWait();
    if (!g_help.apiFileName) {
        auto* block = static_cast<char*>(RMM_AllocName(kNameBlock, 1, "helputil", __LINE__));
        if (!block) {
            Svc().setCursor(previous);
            return -1;
        }
        Store(block, Folder() + "/imageapi.hlp");
        g_help.apiFileName = block;
    }
    // The command is passed on whole; only the quit test below masks it to 16 bits. The name is
    // freed after this call because the call still needs it.
    os::help::WinHelp(hwnd, g_help.apiFileName, command, uintptr_t(data));
    Svc().setCursor(previous);
    if ((command & 0xFFFF) == COM_HELP_QUIT) FreeName(g_help.apiFileName);
    return 0;
}

int32_t COM_HelpIDExists(int32_t id) {
    if (!g_help.tableLoaded) {
        LoadTable();
        // Set even if loading failed, so a missing file isn't read again on each query.
        // COM_ReloadHelpIDList allows another try.
        g_help.tableLoaded = 1;
    }
    if (id < 0 || id > 4095) return 0;
    return (g_help.table[id >> 3] & (0x80u >> (id & 7))) ? 1 : 0;
}

void COM_ReloadHelpIDList(void) { g_help.tableLoaded = 0; }

// Drops only the name. The id table stays as loaded until COM_ReloadHelpIDList is called.
int32_t COM_ResetHelp(void) {
    FreeName(g_help.fileName);
    return 0;
}
