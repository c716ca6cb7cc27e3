// Drag and drop between windows of this process: registered targets and the modal drag
// loop over the queued input.
#include <map>

#include "os/journal.h"
#include "os/ole.h"

namespace os::ole {
using com::E_INVALIDARG;
using com::E_POINTER;
using com::S_OK;

namespace {

// Runs a drag as a modal loop: DoDragDrop captures the mouse, takes queued messages and turns them
// into calls on the source and on the target under the pointer. Targets come from a process-wide
// map from window to target, filled by RegisterDragDrop, with one reference held per entry. Before
// each message the source is asked whether to go on; its answer, or an empty queue, ends the loop,
// and the target then gets either Drop or DragLeave.
constexpr const char* kDragClass = "OleDragWindow";

std::map<window::HWND, IDropTarget*>& Targets() {
    static std::map<window::HWND, IDropTarget*> targets;
    return targets;
}

// Targets of windows that are gone let go.
void Prune() {
    auto& t = Targets();
    for (auto it = t.begin(); it != t.end();) {
        if (window::IsWindow(it->first)) {
            ++it;
            continue;
        }
        IDropTarget* target = it->second;
        it = t.erase(it);
        target->Release();
    }
}

// The registered window at a screen point: the window there or its nearest registered
// ancestor.
window::HWND TargetAt(window::Point at) {
    // Starts at the innermost window and climbs, so a point over an unregistered child still finds
    // its registered parent.
    for (window::HWND w = window::WindowFromPoint(at); w; w = window::GetParent(w))
        if (Targets().count(w)) return w;
    return 0;
}

window::HWND DragWindow() {
    static window::HWND w = 0;
    if (w && window::IsWindow(w)) return w;
    window::WndClass cls;
    if (!window::GetClassInfo(kDragClass, &cls)) window::RegisterClass(kDragClass, window::DefWindowProc);
    w = window::CreateWindowEx(0, kDragClass, "", window::WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
    return w;
}

window::Point LParamPoint(intptr_t lp) {
    // The 16-bit casts keep the sign, which points left of or above the origin need: a low word of
    // 0xFFF6 is -10, not 65526.
    return window::Point{int16_t(uint32_t(lp) & 0xFFFF), int16_t((uint32_t(lp) >> 16) & 0xFFFF)};
}

uint32_t ModifierState() {
    uint32_t s = 0;
    // A negative result means the key is down, as the high bit of the state is set.
    if (window::GetKeyState(window::VK_SHIFT) < 0) s |= window::MK_SHIFT;
    if (window::GetKeyState(window::VK_CONTROL) < 0) s |= window::MK_CONTROL;
    return s;
}

} // namespace

HRESULT RegisterDragDrop(window::HWND w, IDropTarget* target) {
    if (!target) return E_INVALIDARG;
    if (!window::IsWindow(w)) return DRAGDROP_E_INVALIDHWND;
    Prune();
    if (Targets().count(w)) return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    Targets()[w] = target;
    return S_OK;
}

HRESULT RevokeDragDrop(window::HWND w) {
    auto it = Targets().find(w);
    if (it == Targets().end()) return DRAGDROP_E_NOTREGISTERED;
    IDropTarget* target = it->second;
    Targets().erase(it);
    target->Release();
    return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, uint32_t okEffects, uint32_t* effect) {
    if (!data || !source || !effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    Prune();
    window::HWND tracker = DragWindow();
    window::HWND before = window::SetCapture(tracker);
    (void)before;
    // The drag is taken to start with the left button held, whatever the real button state.
    uint32_t keys = window::MK_LBUTTON | ModifierState();
    bool escape = false;
    // The pointer's place comes with the input the drag takes (queued input has moved the
    // virtual pointer ahead already).
    window::Point at{};
    window::HWND over = 0;
    IDropTarget* target = nullptr;   // referenced while over it
    uint32_t chosen = DROPEFFECT_NONE;
    auto track = [&] {
        const window::HWND now = TargetAt(at);
        const POINTL p{at.x, at.y};
        if (now != over) {
            if (target) {
                target->DragLeave();
                target->Release();
                target = nullptr;
            }
            over = now;
            chosen = DROPEFFECT_NONE;
            if (over) {
                target = Targets()[over];
                // The drag's own reference keeps the target alive even if its window is revoked in
                // the middle of the drag.
                target->AddRef();
                uint32_t e = okEffects;
                if (com::FAILED(target->DragEnter(data, keys, p, &e))) e = DROPEFFECT_NONE;
                // The effect goes in as what is allowed and comes back as the target's choice;
                // masking it means that an answer of move when only copy is allowed ends up as
                // none.
                chosen = e & okEffects;
            }
        } else if (target) {
            uint32_t e = okEffects;
            if (com::FAILED(target->DragOver(keys, p, &e))) e = DROPEFFECT_NONE;
            chosen = e & okEffects;
        }
        source->GiveFeedback(chosen);
    };
    HRESULT hr = S_OK;
    for (;;) {
        // The keys come from the message handled last. A button release clears MK_LBUTTON and
        // updates the target first, and the source learns of it here on the next turn.
        hr = source->QueryContinueDrag(escape, keys);
        if (hr != S_OK) break;
        window::Message m;
        if (!window::PeekMessage(&m)) {
            // Headless: no more input will come.
            journal::Record("ole", "drag: no more input, cancelled");
            hr = DRAGDROP_S_CANCEL;
            break;
        }
        const uint32_t msg = m.message;
        if (msg >= window::WM_MOUSEFIRST && msg <= window::WM_MOUSELAST && msg != window::WM_MOUSEWHEEL) {
            window::Point p = LParamPoint(m.lParam);
            // Client messages carry positions relative to their window, while TargetAt needs
            // screen coordinates.
            if (m.window) window::ClientToScreen(m.window, &p);
            at = p;
            keys = uint32_t(m.wParam) & 0x1F;
            if (msg == window::WM_LBUTTONUP) keys &= ~window::MK_LBUTTON;
            track();
        } else if (msg >= window::WM_NCMOUSEMOVE && msg <= 0x00A9) {
            // Non-client messages already carry screen positions, and their wParam is a hit-test
            // code, so the modifiers are read from the keyboard and the button bit is carried
            // over.
            at = LParamPoint(m.lParam);
            keys = (keys & window::MK_LBUTTON) | ModifierState();
            if (msg == window::WM_NCLBUTTONUP) keys &= ~window::MK_LBUTTON;
            track();
        } else if (msg == window::WM_KEYDOWN || msg == window::WM_KEYUP) {
            if (m.wParam == window::VK_ESCAPE && msg == window::WM_KEYDOWN) escape = true;
            // Only the key state changes here; the target hears of it with the next mouse message.
            keys = (keys & ~uint32_t(window::MK_SHIFT | window::MK_CONTROL)) | ModifierState();
        } else if (msg == window::WM_CHAR || msg == window::WM_CAPTURECHANGED) {
            // taken by the drag
        } else {
            // Everything else is passed on, so windows go on handling their other messages during
            // the drag.
            window::DispatchMessage(m);
        }
    }
    // Capture that has meanwhile passed to another window is left alone.
    if (window::GetCapture() == tracker) window::ReleaseCapture();
    if (hr == DRAGDROP_S_DROP && target) {
        uint32_t e = chosen;
        if (com::FAILED(target->Drop(data, keys, POINTL{at.x, at.y}, &e))) e = DROPEFFECT_NONE;
        *effect = e & okEffects;
    } else {
        // This covers a drop over no target and any error from the source as well; all of them
        // return DRAGDROP_S_CANCEL with no effect.
        if (target) target->DragLeave();
        hr = DRAGDROP_S_CANCEL;
    }
    if (target) target->Release();
    return hr;
}

void ResetDragDrop() {
    auto& t = Targets();
    while (!t.empty()) {
        IDropTarget* target = t.begin()->second;
        // The entry goes before its Release, and the loop looks at the map afresh each time, so a
        // target that revokes others while being released does no harm.
        t.erase(t.begin());
        target->Release();
    }
}

} // namespace os::ole
