#include "imgdraw.h"

#include "vx/eel.h"

#include <vector>

namespace {

struct Frame {
    int32_t type = 0;
    EEL_OBJECT* group = nullptr;
    int32_t count = 0, members = 0;
    bool words = false;  // a cell: counts the words of its components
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
        if (!g_stack.empty()) {
            Frame& outer = g_stack.back();
            if (outer.group) {
                EEL_AppendObject(outer.group, group);
                widen(outer.group, group);
            } else {
                EEL_DestroyObject(group);
            }
            if (!outer.words) ++outer.count;  // a cell counted the child's words when it opened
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

bool dgn_PushComplex(int32_t type, EEL_OBJECT* group, int32_t target, int32_t start, int32_t totalLength) {
    if (g_stack.size() >= static_cast<size_t>(kDgnComplexDepth)) return false;
    if (!g_stack.empty() && g_stack.back().words) g_stack.back().count += totalLength + 19;
    Frame f;
    f.type = type;
    f.group = group;
    f.members = target;
    f.count = start;
    f.words = type == 2;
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
        f.count += f.words ? dgn_State().elementWords : 1;
        dgn_State().elementWords = 0;
    }
    completeIfDone();
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}

void dgn_SkipElement() {
    if (g_stack.empty()) return;
    g_stack.back().count += g_stack.back().words ? dgn_State().elementWords : 1;
    dgn_State().elementWords = 0;
    completeIfDone();
    dgn_State().openComplex = static_cast<int32_t>(g_stack.size());
}
