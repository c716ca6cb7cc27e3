// Message lists of the pipeline nodes and the delivery of a message to a node's outputs.
#include "vx/icl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include "icl_internal.h"

namespace vx::icl {

// Message lists are built, walked and passed from node to node here. A node fills its own list
// through the out cursor, and sending lends that list to each output, which reads it through its
// in cursor. The pipeline's current node decides whose cursors move, so it must be right before
// each call.
Msg* NewMsg(int32_t size) {
    auto* m = static_cast<Msg*>(RMM_CallocName(1, sizeof(Msg), VX_HERE));
    if (!m) return nullptr;
    if (size > 0) {
        m->data = static_cast<uint8_t*>(RMM_AllocName(size_t(size), 1, VX_HERE));
        if (!m->data) {
            RMM_Free(m);
            return nullptr;
        }
        m->owns = 1;
        m->capacity = size;
    }
    return m;
}

void FreeMsgList(Msg* m) {
    while (m) {
        Msg* next = m->next;
        // Data a message merely points to is left to its owner.
        if (m->owns) RMM_Free(m->data);
        RMM_Free(m);
        m = next;
    }
}

} // namespace vx::icl

void ICL_StartInList(PipeLine* p) {
    if (p && p->current) p->current->inCursor = nullptr;
}

void ICL_StartOutList(PipeLine* p) {
    if (p && p->current) p->current->outCursor = nullptr;
}

Msg* ICL_GetNextInMsg(PipeLine* p) {
    if (!p || !p->current) return nullptr;
    Trans* t = p->current;
    Msg* m = t->inCursor ? t->inCursor->next : t->inMsgs;
    if (m) t->inCursor = m;
    return m;
}

// Messages left from an earlier round are reused before the list grows.
Msg* ICL_GetNextOutMsg(PipeLine* p) {
    if (!p || !p->current) return nullptr;
    Trans* t = p->current;
    Msg* m = t->outCursor ? t->outCursor->next : t->ownMsgs;
    if (!m) {
        m = vx::icl::NewMsg(t->msgSize);
        if (!m) {
            MSG_LogMsg(2504, 34059, 0, 0);
            return nullptr;
        }
        if (t->outCursor)
            t->outCursor->next = m;
        else
            t->ownMsgs = m;
    }
    t->outCursor = m;
    return m;
}

// Early returns leave the current node wherever the failure occurred; only the normal path
// restores the sender.
int32_t ICL_SendMsg(PipeLine* p, int32_t message) {
    if (!p || !p->current) return -1;
    Trans* sender = p->current;
    bool live = false;
    for (int32_t i = 0; i < sender->outputCount && i < 3; ++i) {
        Trans* o = sender->outputs[i];
        if (!o || !o->procedure) continue;
        p->current = o;
        o->inMsgs = sender->ownMsgs;
        o->inCursor = nullptr;
        live = true;
        int32_t r = o->procedure(p, o->context, message);
        if (r == ICL_BRANCH_DONE) {
            if (!(o->mode & ICL_MODE_TOLERANT)) return r;
            // The output's own sends may have moved the current node. A tolerant pipeline ends
            // just this branch; clearing its procedure makes later sends skip it.
            p->current = o;
            if (o->procedure) o->procedure(p, o->context, ICL_MSG_END);
            o->procedure = nullptr;
        } else if (r == ICL_END) {
            p->current = o;
            if (message != ICL_MSG_END && o->procedure) o->procedure(p, o->context, ICL_MSG_END);
            o->procedure = nullptr;
        } else if (r != 0) {
            return r;
        }
    }
    p->current = sender;
    if (live) return 0;
    // With no live output left the sender is told to stop, except on closing.
    return message == ICL_MSG_CLOSE ? 0 : ICL_END;
}
