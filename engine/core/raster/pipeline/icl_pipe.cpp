// Pipeline records: building the tree of nodes, running it from its source, closing it.
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

#include "icl_internal.h"

namespace {

// Builds a tree of nodes, drives it from its source and tears it down. The source receives START
// once, then DATA until it returns something other than 0, then usually END; it passes messages on
// to its outputs itself. Sending may clear a node's procedure when its branch finishes, which is
// why a saved copy exists for closing.
void RestoreProcedures(Trans* t) {
    if (!t) return;
    t->procedure = t->savedProcedure;
    for (int32_t i = 0; i < t->outputCount && i < 3; ++i) RestoreProcedures(t->outputs[i]);
}

// Outputs go first, since their pointers live in this node. Only its own messages are freed; the
// incoming list belongs to the parent.
void FreeNodes(Trans* t) {
    if (!t) return;
    for (int32_t i = 0; i < t->outputCount && i < 3; ++i) FreeNodes(t->outputs[i]);
    vx::icl::FreeMsgList(t->ownMsgs);
    RMM_Free(t);
}

void SetNodeModes(Trans* t, int32_t mode) {
    if (!t) return;
    t->mode = mode;
    for (int32_t i = 0; i < t->outputCount && i < 3; ++i) SetNodeModes(t->outputs[i], mode);
}

} // namespace

PipeLine* ICL_OpenPipeLine(void) {
    auto* p = static_cast<PipeLine*>(RMM_CallocName(1, sizeof(PipeLine), VX_HERE));
    if (!p) MSG_LogMsg(2501, 34059, 0, 0);
    return p;
}

int32_t ICL_AddTransToPipe(PipeLine* p, ICL_PROC procedure, void* context, int32_t msgSize,
                           int32_t kind, int32_t outputForm) {
    if (!p) return -1;
    Trans* parent = p->current;
    if (parent && parent->outputCount >= 3) {
        MSG_LogMsg(2503, 34058, 0, 0);
        return -1;
    }
    // Both allocations come before any linking, so a failure leaves the tree unchanged and the
    // context with the caller.
    Msg* first = vx::icl::NewMsg(msgSize);
    if (!first) {
        MSG_LogMsg(2503, 34059, 0, 0);
        return -1;
    }
    auto* t = static_cast<Trans*>(RMM_CallocName(1, sizeof(Trans), VX_HERE));
    if (!t) {
        vx::icl::FreeMsgList(first);
        MSG_LogMsg(2503, 34059, 0, 0);
        return -1;
    }
    t->procedure = t->savedProcedure = procedure;
    t->context = context;
    t->ownMsgs = first;
    t->kind = kind;
    t->msgSize = msgSize;
    t->mode = p->mode;
    t->outputForm = outputForm;
    if (parent)
        parent->outputs[parent->outputCount++] = t;
    else
        p->head = t;
    // The new node becomes current, so successive calls form a chain. To add a branch, set the
    // current node back to the parent first.
    p->current = t;
    return 0;
}

int32_t ICL_AddTransNamed(PipeLine* p, ICL_PROC procedure, void* context, int32_t msgSize,
                          int32_t kind, int32_t outputForm, const char*, int) {
    return ICL_AddTransToPipe(p, procedure, context, msgSize, kind, outputForm);
}

Trans* ICL_GetCurTrans(PipeLine* p) { return p ? p->current : nullptr; }

Trans* ICL_SetCurTrans(PipeLine* p, Trans* node) {
    if (p) p->current = node;
    return node;
}

int32_t ICL_SetMode(PipeLine* p, int32_t mode) {
    if (!p) return 0;
    // The mode is kept on the pipeline too, so nodes added later inherit it.
    p->mode = mode;
    SetNodeModes(p->head, mode);
    return mode;
}

int32_t ICL_PoolCopy(PipeLine* p) {
    if (!p || !p->head) return -1;
    SEL_TIME_Start(ICL_TIMER_POOLCOPY, "ICL_PoolCopy");
    Trans* head = p->head;
    int32_t r = -1;
    if (head->procedure && head->kind == ICL_KIND_SOURCE) {
        p->current = head;
        r = head->procedure(p, head->context, ICL_MSG_START);
        // A source that fails on START gets neither DATA nor END.
        if (r == 0) {
            do {
                p->current = head;
                r = head->procedure(p, head->context, ICL_MSG_DATA);
            } while (r == 0);
            // In tolerant mode END follows even a failed DATA, and its result then replaces the
            // failure code.
            if (r == ICL_END || (head->mode & ICL_MODE_TOLERANT)) {
                p->current = head;
                r = head->procedure(p, head->context, ICL_MSG_END);
                if (r == ICL_END) r = 0;
            }
        }
    }
    if (r != 0 && !(p->mode & ICL_MODE_TOLERANT)) {
        // The failing code goes in the log entry's argument.
        MSG_LogMsg(2502, 34060, r, 0);
    }
    SEL_TIME_Stop(ICL_TIMER_POOLCOPY);
    SEL_TIME_Write(ICL_TIMER_POOLCOPY);
    return r;
}

int32_t ICL_ClosePipeLine(PipeLine* p) {
    if (!p) return 0;
    if (p->head) {
        // Finished branches have lost their procedures and would miss CLOSE, the message on which
        // stages free their contexts.
        RestoreProcedures(p->head);
        if (p->head->kind == ICL_KIND_SOURCE && p->head->procedure) {
            p->current = p->head;
            p->head->procedure(p, p->head->context, ICL_MSG_CLOSE);
        }
        FreeNodes(p->head);
    }
    RMM_Free(p);
    return 0;
}
