#include "imgdraw.h"

#include "vx/eel.h"

#include <vector>

namespace {

struct Frame {
    int32_t type = 0;
    EEL_OBJECT* group = nullptr;
    int32_t count = 0, members = 0;
};

std::vector<Frame> g_stack;

void widen(EEL_OBJECT* group, EEL_OBJECT* e) {
    EEL_MER mer{};
    if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) mer = e->u.group.mer;
    else EEL_GetObjectMer(e, &mer, nullptr);
    EEL_ExpandMer(&group->u.group.mer, &mer);
}

// The innermost owner has all its members: its group goes on.
void completeIfDone() {
    while (!g_stack.empty() && g_stack.back().count >= g_stack.back().members) {
        EEL_OBJECT* group = g_stack.back().group;
        g_stack.pop_back();
        if (!group) continue;
        if (!group->u.group.first) {
            EEL_DestroyObject(group);
            continue;
        }
        if (!g_stack.empty()) {
            Frame& outer = g_stack.back();
            if (outer.group) {
                EEL_AppendObject(outer.group, group);
                widen(outer.group, group);
            } else {
                EEL_DestroyObject(group);
            }
            ++outer.count;
            continue;
        }
        EEL_OBJECT* into = dgn_State().group;
        if (!into) {
            EEL_DestroyObject(group);
            continue;
        }
        EEL_AppendObject(into, group);
        widen(into, group);
    }
}

}  // namespace

bool dgn_PushComplex(int32_t type, EEL_OBJECT* group, int32_t members) {
    if (g_stack.size() >= static_cast<size_t>(kDgnComplexDepth)) return false;
    Frame f;
    f.type = type;
    f.group = group;
    f.members = members;
    g_stack.push_back(f);
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
    return true;
}

void dgn_CloseComplex(bool all) {
    while (!g_stack.empty()) {
        if (g_stack.back().group) EEL_DestroyObject(g_stack.back().group);
        g_stack.pop_back();
        if (!all) break;
    }
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}

int32_t dgn_ComplexDepth() { return static_cast<int32_t>(g_stack.size()); }

int32_t dgn_ComplexType() { return g_stack.empty() ? 0 : g_stack.back().type; }

void dgn_CountMember() {
    if (g_stack.empty()) return;
    ++g_stack.back().count;
    completeIfDone();
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}

void dgn_AddToComplex(EEL_OBJECT* e) {
    if (g_stack.empty()) return;
    Frame& f = g_stack.back();
    if (e && f.group) {
        EEL_AppendObject(f.group, e);
        widen(f.group, e);
    } else if (e) {
        EEL_DestroyObject(e);
    }
    // One DGN element counts once, however many edit elements it made.
    if (dgn_State().elementWords > 0) {
        ++f.count;
        dgn_State().elementWords = 0;
    }
    completeIfDone();
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}

void dgn_SkipElement() {
    if (g_stack.empty()) return;
    ++g_stack.back().count;
    dgn_State().elementWords = 0;
    completeIfDone();
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}
