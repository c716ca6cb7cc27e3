// The neighbours table of the settings categories and their small shared helpers.
#include "platform/bounded_copy.h"
#include "objects/settings/cfg_neighbours.h"
#include "objects/settings/cfg_parsed.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "vx/msg.h"
#include "vx/rmm.h"

namespace vx::cfg {

namespace {
// Keeps a single table of replaceable UI calls. Nb gives it out by reference and
// SetSettingsServices swaps it whole. The helpers beside it move text between std::string, fixed
// buffers, message texts and allocated memory, while WriteNow picks between writing and marking a
// category pending, and SettingsFileIsOwn checks the owner and mode of the settings file.
struct NbState {
    SettingsServices table;
} g_nb;
} // namespace

const SettingsServices& Nb() { return g_nb.table; }

void SetSettingsServices(const SettingsServices& table, SettingsServices* previous) {
    if (previous) *previous = g_nb.table;
    g_nb.table = table;
}

void CopyText(char* dst, size_t size, const std::string& src) { vx::CopyBounded(dst, size, src); }

std::string MsgText(uint16_t id) {
    std::string t;
    Text(id, t);
    return t;
}

bool ReadText(uint16_t section, uint16_t key, std::string& out, const FLR_FileSpec* file) {
    char buf[kMaxLineBuf];
    buf[0] = 0;
    VXSTATUS r = CFG_ReadIniString(section, key, "", buf, sizeof buf, file);
    out = buf;
    return r == 0 && buf[0];
}

uint16_t RuntimeKey(const std::string& name) {
    // One message id serves every call, so a built name lasts only until the next call replaces
    // it.
    MSG_ReplaceString(MSG_RUNTIME_KEY, name.c_str());
    return MSG_RUNTIME_KEY;
}

char* AllocText(const std::string& text) {
    if (text.empty()) return nullptr;
    char* t = static_cast<char*>(RMM_Alloc(text.size() + 1, 1));
    if (t) memcpy(t, text.c_str(), text.size() + 1);
    return t;
}

void FreeText(char*& text) {
    if (text) RMM_Free(text);
    text = nullptr;
}

bool WriteNow(uint32_t write, uint32_t pendingBit) {
    if (!write) {
        SetPending(pendingBit);
        return false;
    }
    ClearPending(pendingBit);
    return true;
}

bool SettingsFileIsOwn() {
    struct stat st;
    if (stat(SettingsPath().c_str(), &st) != 0) return false;
    // Mode 0644 passes and 0664 fails; a file that stat cannot examine has already given false.
    return st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

} // namespace vx::cfg

namespace vx::cfg {

} // namespace vx::cfg
