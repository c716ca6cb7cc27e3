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
struct NbState {
    Neighbours table;
} g_nb;
} // namespace

const Neighbours& Nb() { return g_nb.table; }

void SetNeighbours(const Neighbours& table, Neighbours* previous) {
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
    return st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

} // namespace vx::cfg

namespace vx::cfg {

namespace {
template <class T> T& At(void* rec, uint32_t off) { return *reinterpret_cast<T*>(static_cast<char*>(rec) + off); }
template <class T> const T& At(const void* rec, uint32_t off) {
    return *reinterpret_cast<const T*>(static_cast<const char*>(rec) + off);
}
} // namespace

void ReadXKey(const XKey& k, void* r, const FLR_FileSpec* f) {
    const uint16_t s = k.section, id = k.id;
    switch (k.kind) {
    case XKind::Int: At<int32_t>(r, k.offset) = CFG_ReadIniInt(s, id, At<int32_t>(r, k.offset), f); break;
    case XKind::Long: At<int32_t>(r, k.offset) = CFG_ReadIniLong(s, id, At<int32_t>(r, k.offset), f); break;
    case XKind::Int16:
        At<int16_t>(r, k.offset) = static_cast<int16_t>(CFG_ReadIniInt(s, id, At<int16_t>(r, k.offset), f));
        break;
    case XKind::Float:
        At<float>(r, k.offset) = static_cast<float>(CFG_ReadIniReal(s, id, At<float>(r, k.offset), f));
        break;
    case XKind::Double: At<double>(r, k.offset) = CFG_ReadIniReal(s, id, At<double>(r, k.offset), f); break;
    case XKind::Colour: At<uint32_t>(r, k.offset) = CFG_ReadIniColour(s, id, At<uint32_t>(r, k.offset), f); break;
    case XKind::Text: {
        char* buf = &At<char>(r, k.offset);
        std::string def(buf, strnlen(buf, k.size));
        CFG_ReadIniString(s, id, def.c_str(), buf, static_cast<int32_t>(k.size), f);
        break;
    }
    case XKind::Measure:
        At<CFG_Measure>(r, k.offset) = CFG_ReadIniMeasure(s, id, At<CFG_Measure>(r, k.offset), f);
        break;
    case XKind::Rect: {
        int32_t def[4];
        memcpy(def, &At<int32_t>(r, k.offset), sizeof def);
        CFG_ReadIniRect(s, id, def, &At<int32_t>(r, k.offset), f);
        break;
    }
    case XKind::Pair: {
        int32_t def[2];
        memcpy(def, &At<int32_t>(r, k.offset), sizeof def);
        CFG_ReadIniPair(s, id, def, &At<int32_t>(r, k.offset), f);
        break;
    }
    case XKind::Unit: At<int32_t>(r, k.offset) = CFG_ReadIniUnit(s, id, At<int32_t>(r, k.offset), f); break;
    case XKind::Triple: {
        double def[3];
        memcpy(def, &At<double>(r, k.offset), sizeof def);
        CFG_ReadIniRealTriple(s, id, def, &At<double>(r, k.offset), f);
        break;
    }
    }
}

bool WriteXKey(const XKey& k, const void* r) {
    if (k.flags & XRO) return true;
    const uint16_t s = k.section, id = k.id;
    VXSTATUS st = -1;
    switch (k.kind) {
    case XKind::Int: st = CFG_WriteIniInt(s, id, At<int32_t>(r, k.offset), nullptr); break;
    case XKind::Long: st = CFG_WriteIniLong(s, id, At<int32_t>(r, k.offset), nullptr); break;
    case XKind::Int16: st = CFG_WriteIniInt(s, id, At<int16_t>(r, k.offset), nullptr); break;
    case XKind::Float: st = CFG_WriteIniReal(s, id, At<float>(r, k.offset), nullptr); break;
    case XKind::Double: st = CFG_WriteIniReal(s, id, At<double>(r, k.offset), nullptr); break;
    case XKind::Colour: st = CFG_WriteIniColour(s, id, At<uint32_t>(r, k.offset), nullptr); break;
    case XKind::Text: {
        const char* buf = &At<char>(r, k.offset);
        st = CFG_WriteIniString(s, id, std::string(buf, strnlen(buf, k.size)).c_str(), nullptr);
        break;
    }
    case XKind::Measure: st = CFG_WriteIniMeasure(s, id, &At<CFG_Measure>(r, k.offset), nullptr); break;
    case XKind::Rect: st = CFG_WriteIniRect(s, id, &At<int32_t>(r, k.offset), nullptr); break;
    case XKind::Pair: st = CFG_WriteIniPair(s, id, &At<int32_t>(r, k.offset), nullptr); break;
    case XKind::Unit: st = CFG_WriteIniUnit(s, id, At<int32_t>(r, k.offset), nullptr); break;
    case XKind::Triple: st = CFG_WriteIniRealTriple(s, id, &At<double>(r, k.offset), nullptr); break;
    }
    return st == 0;
}

} // namespace vx::cfg
