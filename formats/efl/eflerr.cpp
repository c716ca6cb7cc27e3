// The vector error log: the problems a reader meets while loading one file, counted by
// message id and text, written into the engine's log once at the end of the load under a
// heading that names the file. The entries answer 0, as their stubs do without the library.
#include "efl_internal.h"

#include "vx/efl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <cstring>

namespace {

constexpr MSGID kMsgHeading = 33971, kMsgLineBreak = 34044;

EflErrorLogEntry* g_head = nullptr;
EflErrorLogEntry* g_tail = nullptr;

char* copyOf(const char* text) {
    size_t n = strlen(text);
    auto* p = static_cast<char*>(RMM_Alloc(n + 1, 1));
    if (p) memcpy(p, text, n + 1);
    return p;
}

void freeAll() {
    for (EflErrorLogEntry* e = g_head; e;) {
        EflErrorLogEntry* next = e->next;
        RMM_Free(e->text);
        RMM_Free(e);
        e = next;
    }
    g_head = g_tail = nullptr;
}

} // namespace

EFL_EXPORT int32_t iEFL_InitializeErrorLog(void) {
    freeAll();
    return 0;
}

EFL_EXPORT int32_t iEFL_LogError(uint32_t id, const char* text) {
    const char* t = text ? text : "";
    for (EflErrorLogEntry* e = g_head; e; e = e->next)
        if (e->id == id && strcmp(e->text ? e->text : "", t) == 0) {
            ++e->count;
            return 0;
        }
    auto* e = static_cast<EflErrorLogEntry*>(RMM_Calloc(1, sizeof(EflErrorLogEntry)));
    if (!e) return 0;
    e->id = id;
    e->count = 1;
    e->text = copyOf(t);
    if (g_tail) g_tail->next = e;
    else g_head = e;
    g_tail = e;
    return 0;
}

EFL_EXPORT int32_t iEFL_TerminateErrorLog(const char* fileName) {
    if (!g_head) {
        g_tail = nullptr;
        return 0;
    }
    MSG_LogMsg_Named(-1, kMsgHeading, VXLPARAM(fileName ? fileName : ""), 0, "eflerr", __LINE__);
    for (EflErrorLogEntry* e = g_head; e; e = e->next) {
        MSG_LogMsgLine(kMsgLineBreak, 0, 0);
        MSG_LogMsgLine(MSGID(e->id), VXLPARAM(e->count), VXLPARAM(e->text ? e->text : ""));
    }
    freeAll();
    return 0;
}
