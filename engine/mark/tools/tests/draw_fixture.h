// The drawing tools' tests: the tools fixture with a recording engine-API client (library
// 15) that counts placed elements, the stand-in text dialog of library 18 that answers or
// cancels, and a person's mouse posted to the window's queue.
#pragma once

#include <vector>

#include "edt_draw.h"
#include "tools_fixture.h"
#include "vx/egf_draw.h"
#include "vx/stubs.h"

namespace edttest {

struct Placed {
    OBJ_Object* docwin;
    OBJ_Object* layer;
    EEL_OBJECT* element;
};
inline std::vector<Placed> g_placed;
inline bool g_cancelDialog = false;
inline uint8_t g_lastOptions = 0;

extern "C" inline int32_t RecordPlaced(OBJ_Object* docwin, OBJ_Object* layer, EEL_OBJECT* element) {
    g_placed.push_back({docwin, layer, element});
    return 0;
}

extern "C" inline int32_t AnswerText(COM_GUI*, EDT_TextRequest* r) {
    g_dialog.calls++;
    g_dialog.maxLength = r->maxLength;
    g_lastOptions = r->options;
    if (g_cancelDialog) {
        r->buffer[0] = '\0';
        r->result = 4;
        return 4;
    }
    snprintf(r->buffer, EDT_NOTE_BUFFER, "%s", g_dialog.answer.c_str());
    return 1;
}

// The dialog library's default procedure of MDI children, as the window layer has it.
extern "C" inline VXLPARAM DefChild(VXHANDLE w, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    return os::window::DefMDIChildProc(w, m, wp, lp);
}

// Library 15 records placed elements, library 18 answers the text dialog.
class ClientBinder {
public:
    ClientBinder() {
        g_placed.clear();
        g_dialog = DialogRecord{};
        g_cancelDialog = false;
        os::module::SetSystemEntry(kApi, "iAPI_NotifyVectorObjectPlaced", (void*)&RecordPlaced);
        os::module::SetSystemModule(kApi, true);
        os::module::SetSystemEntry(kDialogs, "iDLG_AcquireText", (void*)&AnswerText);
        os::module::SetSystemEntry(kDialogs, "iDLG_DefMDIChildProcUI", (void*)&DefChild);
        os::module::SetSystemModule(kDialogs, true);
        api_ = os::module::LoadLibrary(kApi);
        dialogs_ = os::module::LoadLibrary(kDialogs);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(15, api_);
        vx::imh::SetRowModule(18, dialogs_);
    }
    ~ClientBinder() {
        vx::imh::ClearTable();
        if (api_) os::module::FreeLibrary(api_);
        if (dialogs_) os::module::FreeLibrary(dialogs_);
        os::module::SetSystemModule(kApi, false);
        os::module::SetSystemModule(kDialogs, false);
    }

private:
    static constexpr const char* kApi = "VX_apitest.dll";
    static constexpr const char* kDialogs = "VX_dlgtest2.dll";
    os::Handle api_ = 0, dialogs_ = 0;
};

class DrawTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        vx::edt::InstallDrawingTools();
        // The page renderer draws the edit layer through the element library.
        vx::later::Elements e = vx::later::Get().elements;
        e.drawLayer = EEL_DrwLayer;
        vx::later::Set(e);
        // The edit layer covers the page and is shown in this window.
        if (auto* ext = reinterpret_cast<const int32_t*>(ISL_GetProperty(vx::edt::FirstLayer(page_), DOC_PROP_EXTENT))) {
            memcpy(extent_, ext, sizeof extent_);
            ISL_SetProperty(edit_, DOC_PROP_EXTENT, VXLPARAM(extent_));
        }
        ISL_SetViewProperty(docwin_, edit_, DOC_VIEW_VISIBLE, 1);
        binder_ = std::make_unique<ClientBinder>();
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_HAIRLINES, 1);  // hairline sketches
        // The page shown with its edit layer, which gives the layer its map.
        VIW_DisplayComponent(docwin_);
        os::window::PumpMessages();
    }
    void TearDown() override {
        if (measure_) {
            COM_SetMeasurementWnd(0);
            os::window::DestroyWindow(measure_);
        }
        binder_.reset();
        ToolsTest::TearDown();
    }
    // A stand-in measurement window: the readout runs while one is open.
    void OpenMeasurementWindow() {
        os::window::RegisterClass("MeasureStandIn", nullptr);
        measure_ = os::window::CreateWindow("MeasureStandIn", "measure", 0, 0, os::window::Rect{0, 0, 50, 50});
        ASSERT_NE(measure_, 0u);
        COM_SetMeasurementWnd(measure_);
    }
    const EDT_MeasurementRow& Row(int i) const { return area_->measurementRows[i]; }
    MPL_Meas2 Pair(int i) const {
        MPL_Meas2 m{};
        memcpy(&m, Row(i).value, sizeof m);
        return m;
    }
    double Value(int i) const {
        MPL_Meas m{};
        memcpy(&m, Row(i).value, sizeof m);
        return m.value;
    }
    int32_t Unit(int i) const {
        MPL_Meas m{};
        memcpy(&m, Row(i).value, sizeof m);
        return m.unit;
    }
    void Readout() { meas_UpdateReadout(docwin_, view_, map_); }
    void Select(int32_t tool) { ASSERT_EQ(EDT_SelectTool(gui_, edit_, tool), 1) << tool; }
    void Ortho(bool on) { view_->more[EDT_DSP_SNAP_ORTHO] = on ? 1 : 0; }

    // A person's mouse: screen points posted through the window's input and pumped.
    os::window::Point Screen(int32_t x, int32_t y) const {
        os::window::Point p{x, y};
        os::window::ClientToScreen(window_, &p);
        return p;
    }
    void MoveTo(int32_t x, int32_t y) {
        const auto p = Screen(x, y);
        os::window::input::MouseMove(p.x, p.y);
        os::window::PumpMessages();
    }
    void Press(int32_t x, int32_t y) {
        MoveTo(x, y);
        os::window::input::MouseButton(os::window::input::Button::Left, true);
        os::window::PumpMessages();
    }
    void Release(int32_t x, int32_t y) {
        MoveTo(x, y);
        os::window::input::MouseButton(os::window::input::Button::Left, false);
        os::window::PumpMessages();
    }
    void Click(int32_t x, int32_t y) {
        Press(x, y);
        Release(x, y);
    }
    void Escape() { Send(EDT_CHARACTER, 0, 0, 27); }

    MPL_Point Xwork(int32_t x, int32_t y) const { return vx::edt::ToXwork(map_, x, y); }
    EEL_OBJECT* Root() const { return vx::edt::EditData(edit_)->root; }
    std::vector<EEL_OBJECT*> Members(EEL_OBJECT* container) const {
        std::vector<EEL_OBJECT*> out;
        EEL_OBJECT* m = nullptr;
        while (EEL_GetNextObject(container, &m, EEL_FILTER_OWN_ALL) && m) out.push_back(m);
        return out;
    }
    int UndoCount() const {
        int n = 0;
        for (auto* i = static_cast<EEL_UNDOITEM*>(vx::edt::EditData(edit_)->undoList); i; i = i->newer) n++;
        return n;
    }

    std::unique_ptr<ClientBinder> binder_;
    VXHANDLE measure_ = 0;
    int32_t extent_[4] = {};
};

} // namespace edttest
