// Progress stages: data passes through unchanged while a level of the progress box advances,
// per data call or per 1,024 bytes; Cancel in the box ends the data flow like its end and
// tells the caller through its cancel mark.
#include "vx/hel.h"
#include "vx/sel_os.h"
#include "vx/trl.h"

#include <new>

namespace {

constexpr uint16_t kLoadTextId = 301;
constexpr int32_t kCancelled = -2;

struct ProgressContext {
    SEL_UPDATE_Box* box = nullptr;   // our own box; NULL when nested in another
    SEL_UPDATE_Level* level = nullptr;
    int32_t* cancel = nullptr;
    bool bytes = false;              // per 1,024 bytes instead of per call
    uint64_t passed = 0;
};

int32_t ProgressProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<ProgressContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        int32_t r = ICL_SendMsg(p, message);
        if (c->level) SEL_UPDATE_End(c->level);
        if (c->box) SEL_UPDATE_End(c->box);
        delete c;
        return r;
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    ICL_StartInList(p);
    ICL_StartOutList(p);
    uint64_t total = 0;
    while (Msg* in = ICL_GetNextInMsg(p)) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->owns = 0;
        out->data = in->data;
        out->length = in->length;
        total += in->length;
    }
    uint64_t hits = 1;
    if (c->bytes) {
        hits = (c->passed + total) / 1024 - c->passed / 1024;
        c->passed += total;
    }
    for (uint64_t i = 0; c->level && i < hits; ++i)
        if (SEL_UPDATE_Hit(c->level) == kCancelled) {
            if (c->cancel) *c->cancel = 1;
            return ICL_END;
        }
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

int32_t Open(PipeLine* p, uint16_t textId, int32_t steps, int32_t cancelAllowed, int32_t* cancel,
             const char* text, void* parent, int32_t delayed, bool bytes) {
    Trans* cur = p ? ICL_GetCurTrans(p) : nullptr;
    if (!cur) return -1;
    if (text && !*text) return 0;
    auto* c = new (std::nothrow) ProgressContext;
    if (!c) return -1;
    c->cancel = cancel;
    c->bytes = bytes;
    if (!parent) {
        SEL_UPDATE_Box* box = SEL_UPDATE_Start(textId, text, cancelAllowed, 0, delayed);
        if (!box) {
            delete c;
            return -1;
        }
        if (box != SEL_UPDATE_BUSY) c->box = box; // else the new level nests in the open box
        parent = c->box;
    }
    c->level = SEL_UPDATE_StartLevel(parent, steps < 1 ? 1 : steps, 0);
    if (ICL_AddTransToPipe(p, ProgressProc, c, 0, ICL_KIND_INPLACE, cur->outputForm) != 0) {
        if (c->level) SEL_UPDATE_End(c->level);
        if (c->box) SEL_UPDATE_End(c->box);
        delete c;
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenUpdateBox(PipeLine* pipeline, int32_t textId, int32_t steps, int32_t cancelAllowed,
                                    int32_t* cancel, const char* text, void* parent, int32_t delayed) {
    return Open(pipeline, uint16_t(textId), steps, cancelAllowed, cancel, text, parent, delayed, false);
}

VX_EXPORT int32_t TRL_OpenUpdateBoxLoad(PipeLine* pipeline, const Header* header, int32_t* cancel,
                                        const char* text, void* parent) {
    if (!header) return -1;
    uint64_t bytes = 0;
    if (header->stripByteCounts)
        for (uint32_t i = 0; i < header->stripCount; ++i) bytes += header->stripByteCounts[i];
    int64_t steps = int64_t(bytes / 1024) - 1;
    if (steps > INT32_MAX) steps = INT32_MAX;
    return Open(pipeline, kLoadTextId, int32_t(steps), 1, cancel, text, parent, 1, true);
}

} // extern "C"
