// The layers window control: a subclassed list box of the layers of the page a bound view
// shows, registered as the engine's layers window and linked to the view's paints.
#pragma once

#include <cstdint>
#include <vector>

#include "ctl_support.h"
#include "layerpane.h"
#include "layerpane_lines.h"
#include "os/activex.h"
#include "os/window.h"

namespace vx::layerpane {

using os::com::HRESULT;
using os::window::HWND;

class LayersWin final : public os::activex::Control, public os::com::InfoDispatch<IQuorelLayersWin> {
public:
    explicit LayersWin(os::com::IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN

    static int live;
    HRESULT BindToViewControl(os::com::IDispatch* view) override;
    HRESULT ControlInfo(os::com::Variant* info) override;
    HRESULT AboutBox() override;

    // The control's window is a list box of its own, made as a child of the site's window.
    HRESULT Activate(HWND parent, const os::window::Rect& rect) override;
    HRESULT Deactivate() override;
    HWND Window() override { return list_; }

    // What the tests read and drive.
    std::vector<int32_t> States() const { return states_; }
    std::vector<LineRecord> Records() const;
    std::vector<std::string> Texts() const;
    // The lines brought in step with the page (what each paint does first).
    void Synchronise();
    void Command(uint32_t id);
    MenuFacts FactsOfSelection() const;

protected:
    ~LayersWin() override;
    void* LookupOwn(const os::com::IID& iid) override;

private:
    static intptr_t ListProc(HWND list, uint32_t message, uintptr_t wp, intptr_t lp);
    intptr_t Handle(uint32_t message, uintptr_t wp, intptr_t lp);
    OBJ_Object* Page() const;
    int32_t StateOf(OBJ_Object* layer, OBJ_Object* page) const;
    bool UpToDate(OBJ_Object* page) const;
    void Rebuild(OBJ_Object* page);
    void Empty();
    void AddLine(const LineRecord& r, const std::string& name, int32_t state, int32_t at = -1);
    std::vector<int32_t> Selection() const;
    int32_t Caret() const;
    LineRecord* RecordAt(int32_t line) const;
    void ShowLayer(const LineRecord& r, bool show);
    void Toggle();
    void Activate(int32_t caret);
    void Expand(int32_t caret, bool expand);
    void Consolidate();
    void Colour();
    void Menu(int32_t x, int32_t y);
    void PaintIcons();
    void Refresh();

    ctl::EngineStart start_;
    os::com::IDispatch* view_ = nullptr; // one reference
    OBJ_Object* docwin_ = nullptr;
    HWND list_ = 0;
    HWND container_ = 0;
    os::window::WndProc listProc_ = nullptr;
    bool firstBinding_ = true;
    uint32_t lastPage_ = 0;
    size_t lastLineCount_ = 0;
    os::Handle font_ = 0, shownBitmap_ = 0, activeBitmap_ = 0;
    std::vector<int32_t> states_;
};

HRESULT RegisterLayersWin();

} // namespace vx::layerpane
