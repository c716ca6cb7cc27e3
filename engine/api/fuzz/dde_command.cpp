// DDE command texts and poke groups from outside bytes: every argument lies inside the
// text, every reply stays within its 64,000 bytes, and the group reader stays in the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vx/api_dde.h"
#include "vx/rmm.h"

namespace {

const char* g_begin = nullptr;
const char* g_end = nullptr;

int32_t Echo(int32_t count, char** args, char* reply) {
    size_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (args[i] < g_begin || args[i] >= g_end || args[i] + strlen(args[i]) >= g_end) __builtin_trap();
        if (reply) {
            // Repeats the arguments until the buffer is full, as a long reply would.
            for (int k = 0; k < 200 && used < 63999; ++k) {
                const int n = snprintf(reply + used, 64000 - used, "%s,", args[i]);
                if (n <= 0) break;
                used = std::min<size_t>(used + size_t(n), 63999);
            }
        }
    }
    return count > 5 ? -4 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    static bool bound = [] {
        for (const char* n : {"Refresh", "GetPageTitle", "OpenDocwin", "SetWindowTitle", "CreateDocwin"})
            DSVR_SetHandlerForTests(n, Echo);
        return true;
    }();
    (void)bound;
    for (int32_t kind : {1, 2}) {
        std::vector<char> text(data, data + size);
        text.push_back(0);
        g_begin = text.data();
        g_end = text.data() + text.size();
        char* reply = nullptr;
        ProcessCommand(kind, text.data(), kind == 2 ? &reply : nullptr);
        if (reply) {
            if (memchr(reply, 0, 64000) == nullptr) __builtin_trap();
            RMM_Free(reply);
        }
    }
    std::vector<char> groups(data, data + size);
    groups.push_back(0);
    const char* end = groups.data() + groups.size();
    char *key = nullptr, *value = nullptr, *next = nullptr;
    for (char* at = groups.data(); DSVR_ParsePokeGroup(at, &key, &value, &next); at = next)
        if (next > end || key < groups.data() || key >= end || (value && (value < groups.data() || value >= end)))
            __builtin_trap();
    return 0;
}
