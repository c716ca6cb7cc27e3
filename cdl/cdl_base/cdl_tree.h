// The tree control with multiple selection.
#pragma once

#include "cdl_base.h"
#include "os/controls.h"

namespace vx::cdl {

class STreeCtrl : public SWnd {
public:
    ~STreeCtrl() override;
    // Takes the tree's messages before the tree does.
    void Subclass(HWND tree);
    int32_t CountSelected() const;
    os::controls::HTREEITEM GetFirstSelected() const;
    os::controls::HTREEITEM GetNextSelected(os::controls::HTREEITEM after) const;
    // Code 15: the next item in pre-order over the whole tree.
    os::controls::HTREEITEM GetNextItemEx(os::controls::HTREEITEM item, uint32_t code) const;
    void ClearSelection(bool keepCaret);
    int32_t SelectRange(os::controls::HTREEITEM anchor, os::controls::HTREEITEM item);
    void SelectItem(os::controls::HTREEITEM item, uint32_t keyFlags);
    void ExpandAll(os::controls::HTREEITEM item);
    void CollapseAll(os::controls::HTREEITEM item);
    bool IsSelected(os::controls::HTREEITEM item) const;

    os::controls::HTREEITEM anchor = 0, pressed = 0;
    os::window::Point press;
    bool deferred = false;
    // A slow second click on the caret's label: editing starts when the double-click time
    // has passed without a second press.
    bool editPending = false;
    static constexpr uintptr_t kEditTimer = 1;

private:
    static intptr_t Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp);
    void SetSelected(os::controls::HTREEITEM item, bool on) const;
    os::controls::HTREEITEM Next(os::controls::HTREEITEM item, uint32_t code) const;
    void MoveCaret(os::controls::HTREEITEM item);
    void Changed(os::controls::HTREEITEM oldCaret, os::controls::HTREEITEM item);
    void Unselect(os::controls::HTREEITEM under);
    // Page Up and Down and the arrows without Shift: a multiple selection shrinks to the
    // caret, the tree moves it, the new caret anchors.
    void PlainMove(uint32_t m, uintptr_t wp, intptr_t lp, bool run);
    bool notify_ = true;
    os::window::WndProc base_ = nullptr;
};

} // namespace vx::cdl
