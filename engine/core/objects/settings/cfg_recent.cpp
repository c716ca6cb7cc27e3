// The recently used file list, kept like a settings category in "Most Recently Used".
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/bounded_copy.h"
#include "objects/settings/cfg_internal.h"
#include "vx/islini.h"

using namespace vx::cfg;

namespace {

constexpr int kMaxEntries = 10;

struct MruState {
    bool read = false;
    int16_t max = 5;
    CFG_FileEntry entries[kMaxEntries]{};
} g_mru;

void Read() {
    if (g_mru.read) return;
    g_mru.read = true;
    g_mru.max = 5;
    memset(g_mru.entries, 0, sizeof g_mru.entries);
    if (!SettingsExists()) return;
    ClearPending(CFG_PENDING_MRU);
    int32_t max = CFG_ReadIniInt(ID_MOST_RECENTLY_USED, ID_MAX_IN_LIST, 5, nullptr);
    g_mru.max = static_cast<int16_t>(max > kMaxEntries ? kMaxEntries : max);
    int next = 0;
    for (int n = 1; n <= g_mru.max && next < kMaxEntries; ++n) {
        CFG_FileEntry none{}, e{};
        CFG_ReadIniFileEntry(ID_MOST_RECENTLY_USED, std::to_string(n).c_str(), &none, &e, nullptr);
        if (e.name[0]) g_mru.entries[next++] = e;
    }
}

std::string Folder(const char* f) {
    std::string s(f);
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\'))
        s.pop_back();
    return s;
}

void CopyCut(char* dst, size_t size, const char* src, size_t limit) {
    vx::CopyBounded(dst, size, std::string_view(src, strnlen(src, limit)));
}

} // namespace

namespace vx::cfg {

bool MruWrite() {
    if (!g_mru.read) return true;
    ClearPending(CFG_PENDING_MRU);
    bool ok = CFG_WriteIniInt(ID_MOST_RECENTLY_USED, ID_MAX_IN_LIST, g_mru.max, nullptr) == 0;
    for (int n = 1; n <= g_mru.max && n <= kMaxEntries; ++n)
        if (g_mru.entries[n - 1].name[0])
            ok &= CFG_WriteIniFileEntry(ID_MOST_RECENTLY_USED, std::to_string(n).c_str(),
                                        &g_mru.entries[n - 1], nullptr) == 0;
    return ok;
}

void MruClose() {
    g_mru.read = false;
    g_mru.max = 5;
    memset(g_mru.entries, 0, sizeof g_mru.entries);
}

} // namespace vx::cfg

int32_t ISLINI_GetMRUNum(void) {
    Read();
    if (g_mru.max <= 0) return g_mru.max;
    int32_t n = 0;
    for (int i = 0; i < g_mru.max && i < kMaxEntries; ++i)
        n += g_mru.entries[i].name[0] ? 1 : 0;
    return n;
}

int32_t ISLINI_GetMRUMaxFiles(void) {
    Read();
    return g_mru.max;
}

void ISLINI_SetMRUMaxFiles(int16_t n) {
    Read();
    g_mru.max = n > kMaxEntries ? kMaxEntries : n;
    SetPending(CFG_PENDING_MRU);
}

VXSTATUS ISLINI_GetMRUFilename(int16_t index, CFG_FileEntry* entry) {
    Read();
    if (index < 0 || index >= g_mru.max || index >= kMaxEntries) return -1;
    const CFG_FileEntry& e = g_mru.entries[index];
    if (!e.name[0]) return -1;
    if (entry) {
        CopyCut(entry->name, sizeof entry->name, e.name, 256);
        CopyCut(entry->folder, sizeof entry->folder, e.folder, 256);
        entry->kind = e.kind;
    }
    return 0;
}

VXSTATUS ISLINI_AddFilenameToMRU(CFG_FileEntry* entry) {
    if (!entry || !entry->name[0]) return -1;
    Read();
    if (g_mru.max < 1) return 0;
    entry->name[sizeof entry->name - 1] = 0;
    entry->folder[sizeof entry->folder - 1] = 0;
    if (!entry->folder[0])
        CopyCut(entry->folder, sizeof entry->folder, CFG_GetDrawingsDir(), SIZE_MAX);
    size_t len = strlen(entry->name);
    while (len > 0 && entry->name[len - 1] == ' ')
        entry->name[--len] = 0;
    int max = g_mru.max > kMaxEntries ? kMaxEntries : g_mru.max;
    int p = max - 1;
    for (int i = max - 1; i >= 0; --i) {
        const CFG_FileEntry& e = g_mru.entries[i];
        if (e.name[0] && strcasecmp(e.name, entry->name) == 0 &&
            Folder(e.folder) == Folder(entry->folder)) {
            p = i;
            break;
        }
    }
    for (int i = p; i > 0; --i)
        g_mru.entries[i] = g_mru.entries[i - 1];
    g_mru.entries[0] = *entry;
    SetPending(CFG_PENDING_MRU);
    return 0;
}
