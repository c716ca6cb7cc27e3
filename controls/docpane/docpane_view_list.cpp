// The process-wide list of (key, view) pairs by which view controls register with document
// controls, and its export. A key is the identity under which a view named the document
// control: the control, one of its interfaces or its owner token.
#include "docpane_control.h"
#include "docpane_exports.h"
#include "os/activex.h"
#include "os/window.h"
#include "vx/rmm.h"

namespace docpane {

namespace {

struct ViewNode {
    void* key;
    void* view;
    ViewNode* next;
    ViewNode* previous;
};

struct ViewListState {
    ViewNode* head = nullptr;
} g_views;

ViewNode* Add(void* key, void* view) {
    for (ViewNode* n = g_views.head; n; n = n->next)
        if (n->key == key && n->view == view) return n;
    auto* node = static_cast<ViewNode*>(RMM_CallocName(1, sizeof(ViewNode), __FILE__, __LINE__));
    if (!node) return nullptr;
    node->key = key;
    node->view = view;
    node->next = g_views.head;
    if (g_views.head) g_views.head->previous = node;
    g_views.head = node;
    return node;
}

void RemoveView(void* view) {
    for (ViewNode* n = g_views.head; n;) {
        if (n->view != view) {
            n = n->next;
            continue;
        }
        if (n->previous) n->previous->next = n->next;
        else g_views.head = n->next;
        if (n->next) n->next->previous = n->previous;
        RMM_Free(n);
        n = g_views.head;
    }
}

bool IsControl(CDocpane* control, void* key) {
    return key == control || key == reinterpret_cast<void*>(control->State().token);
}

os::window::HWND WindowOf(void* view) {
    Ptr<os::activex::IVxControl> c =
        Ptr<IUnknown>(static_cast<IUnknown*>(view)).As<os::activex::IVxControl>(os::activex::IID_IVxControl);
    return c ? c->Window() : 0;
}

} // namespace

namespace viewlist {

void* Update(void* key, void* view, int32_t add) {
    if (add) return Add(key, view);
    RemoveView(view);
    return nullptr;
}

void Alias(CDocpane* control, void* interfacePointer) {
    // Nodes added during the walk go in at the head, before the walk's position.
    for (ViewNode* n = g_views.head; n; n = n->next) {
        if (IsControl(control, n->key)) Add(interfacePointer, n->view);
        else if (n->key == interfacePointer) Add(control, n->view);
    }
}

void Refresh(CDocpane* control) {
    for (ViewNode* n = g_views.head; n; n = n->next) {
        if (!IsControl(control, n->key)) continue;
        if (os::window::HWND w = WindowOf(n->view)) {
            os::window::InvalidateRect(w, nullptr, true);
            os::window::UpdateWindow(w);
        }
    }
    for (ViewNode* n = g_views.head; n; n = n->next)
        if (os::window::HWND w = WindowOf(n->view)) os::window::InvalidateRect(w, nullptr, false);
}

bool Empty() { return g_views.head == nullptr; }

} // namespace viewlist

} // namespace docpane

extern "C" void* iDOCPANE_UpdateViewList(void* key, void* view, int32_t add) {
    return docpane::viewlist::Update(key, view, add);
}
