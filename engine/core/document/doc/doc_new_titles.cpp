// Generated titles of new objects: a text of the language file and a process-wide
// counter per kind.
#include "doc_internal.h"

#include "vx/msg.h"
#include "vx/rmm.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr MSGID kMsgDocument = 809;
constexpr MSGID kMsgLayer = 810;
constexpr MSGID kMsgPage = 811;
constexpr MSGID kMsgPageSet = 2710;
constexpr int32_t kWorkReserve = 10;
constexpr const char* kNotAvailable = "[string not available]";

struct NewTitleState {
    int32_t layers = 1, pages = 1, pageSets = 1, documents = 1;
};
NewTitleState g_newtitle;

// Until a language file gives the texts.
const char* fallback(MSGID id) {
    switch (id) {
    case kMsgDocument: return "Document";
    case kMsgLayer: return "Layer";
    case kMsgPage: return "Page";
    default: return "Page Set";
    }
}

} // namespace

namespace vx::doc {

void newTitle(char* buffer, int32_t size, int32_t type) {
    if (!buffer || size <= 0) return;
    buffer[0] = 0;
    MSGID id;
    int32_t* counter;
    switch (type) {
    case OBJ_TYPE_UNKNOWN:
    case OBJ_TYPE_DOCUMENT: id = kMsgDocument, counter = &g_newtitle.documents; break;
    case OBJ_TYPE_PAGESET: id = kMsgPageSet, counter = &g_newtitle.pageSets; break;
    case OBJ_TYPE_PAGE: id = kMsgPage, counter = &g_newtitle.pages; break;
    case OBJ_TYPE_LAYER: id = kMsgLayer, counter = &g_newtitle.layers; break;
    default: return;
    }
    int32_t workSize = size - kWorkReserve;
    if (workSize <= 0) return;
    auto* work = static_cast<char*>(RMM_AllocName(size_t(workSize), 1, VX_HERE));
    if (!work) return;
    work[0] = 0;
    MSG_LoadStringEx(0, id, work, workSize);
    const char* text = work[0] && strcmp(work, kNotAvailable) != 0 ? work : fallback(id);
    snprintf(buffer, size_t(size), "%s %d", text, (*counter)++);
    RMM_Free(work);
}

} // namespace vx::doc
