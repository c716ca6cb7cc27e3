// Shared parts of the header library: the module record, messages and small helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace vx::hel {

struct HelState {
    HEL_FORMAT* formats = nullptr;   // newest first
    uint16_t identLength = 0;
};
extern HelState g_hel;

// Shows an error with routine -1, then takes the show bit out of the message mode for
// the rest of the operation; ModeGuard puts the caller's mode back.
void ShowError(int32_t code, int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module);
struct ModeGuard {
    int32_t mode;
    ModeGuard() : mode(MSG_GetCurMode()) {}
    ~ModeGuard() { MSG_ChangeMode(mode); }
};
void Log(int32_t id, VXLPARAM a1, VXLPARAM a2, const char* module);

void ResetHeader(Header* h);
uint32_t* AllocTable(uint32_t count);   // zeroed, at least one entry
template <class T> T* Dup(const T* p, size_t bytes) {
    if (!p || !bytes) return nullptr;
    void* d = RMM_AllocName(1, bytes, "helhdr", __LINE__);
    if (d) memcpy(d, p, bytes);
    return static_cast<T*>(d);
}

} // namespace vx::hel
