// The group, text and hotspot tools' tests: the drawing fixture with the engine API's
// selection and hotspot notices recorded, a text dialog of library 18 that answers by the
// dialog's own result bits, and boxes drawn with a person's mouse.
#pragma once

#include <string>
#include <vector>

#include "draw_fixture.h"
#include "edt_group.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/egf_gui.h"

namespace edttest {

struct Heard {
    std::vector<EEL_OBJECT*> selected;
    std::vector<std::string> placedIds, activatedIds;
    std::vector<std::string> activatedData;
    int highlighted = 0;
};
inline Heard g_heard;

struct Dialog {
    int calls = 0;
    bool cancel = false;
    std::string answer;
    EDT_TextRequest last{};
};
inline Dialog g_text;

extern "C" inline int32_t HeardSelect(OBJ_Object*, OBJ_Object*, EEL_OBJECT* e) {
    g_heard.selected.push_back(e);
    return 0;
}
extern "C" inline int32_t HeardHotspotPlaced(OBJ_Object*, OBJ_Object*, const EEL_POINT*, const char* id,
                                             const VN_HotspotData*) {
    g_heard.placedIds.push_back(id ? id : "");
    return 0;
}
extern "C" inline int32_t HeardActivated(OBJ_Object*, OBJ_Object*, const EEL_POINT*, const char* id,
                                         const VN_HotspotData* data) {
    g_heard.activatedIds.push_back(id ? id : "");
    g_heard.activatedData.push_back(data && data->bytes ? std::string(static_cast<const char*>(data->bytes),
                                                                      size_t(std::max<int16_t>(data->length, 0)))
                                                        : std::string());
    return 0;
}
extern "C" inline int32_t HeardHighlighted(OBJ_Object*, OBJ_Object*, const EEL_POINT*, const char*,
                                           const VN_HotspotData*, int32_t) {
    g_heard.highlighted++;
    return 0;
}

// Answers as the dialog does: 4 cancelled, else bit 0 changed and bit 1 not empty.
extern "C" inline int32_t ScriptedText(COM_GUI*, EDT_TextRequest* r) {
    g_text.calls++;
    g_text.last = *r;
    if (g_text.cancel) {
        r->result = 4;
        return 4;
    }
    const bool changed = g_text.answer != r->buffer;
    snprintf(r->buffer, EDT_NOTE_BUFFER, "%s", g_text.answer.c_str());
    const int32_t answer = (changed ? 1 : 0) | (g_text.answer.empty() ? 0 : 2);
    r->result = answer;
    return answer;
}

class GroupTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_heard = Heard{};
        g_text = Dialog{};
        os::module::SetSystemEntry("VX_apitest.dll", "iAPI_NotifySelectObject", (void*)&HeardSelect);
        os::module::SetSystemEntry("VX_apitest.dll", "iAPI_NotifyHotspotPlaced", (void*)&HeardHotspotPlaced);
        os::module::SetSystemEntry("VX_apitest.dll", "iAPI_NotifyHotspotActivated", (void*)&HeardActivated);
        os::module::SetSystemEntry("VX_apitest.dll", "iAPI_NotifyHotspotHighlighted", (void*)&HeardHighlighted);
        os::module::SetSystemEntry("VX_dlgtest2.dll", "iDLG_AcquireText", (void*)&ScriptedText);
        // The core asks the element library whether a move or rotation has elements to take.
        vx::later::Elements e = vx::later::Get().elements;
        e.objectsPresent = EEL_ObjectsPresent;
        vx::later::Set(e);
        view_->more[EDT_DSP_SNAP_GRID] = 0;
        view_->more[EDT_DSP_SNAP_ORTHO] = 0;
    }
    // A box drawn with the box tool; the tool is ended after.
    EEL_OBJECT* Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        Select(EDT_TOOL_BOX);
        Press(x1, y1);
        MoveTo((x1 + x2) / 2, (y1 + y2) / 2);
        Release(x2, y2);
        EDT_DeselectTool(gui_, edit_);
        const auto all = Members(Root());
        return all.empty() ? nullptr : all.back();
    }
    int32_t Command(int32_t id) { return EDT_ToolCommand(docwin_, page_, id); }
    EEL_MER Mer(EEL_OBJECT* e) const {
        EEL_MER m{};
        EEL_GetObjectMer(e, &m, map_);
        return m;
    }
    static bool Selected(const EEL_OBJECT* e) { return EEL_FLAG_SEL(e->flags) != 0; }
    void UiPreferences(int32_t dialog, int32_t lag) {
        auto p = *static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
        p.dialogForTextEntry = dialog;
        p.idleSketchLagTime = lag;
        CFG_SetDefaults(CFG_UI_PREFERENCES, &p, 0);
    }
    // The middle of a handle of the selection frame (1 left, 2 right, 4 top, 8 bottom and their
    // sums for the corners), in window pixels.
    MPL_Point HandlePoint(uint32_t pos) const {
        EEL_MER mer{};
        EEL_GetSelectedObjectsMer(edit_, &mer);
        MPL_Point p1{mer.x1, mer.y1}, p2{mer.x2, mer.y2}, d1{}, d2{};
        MPL_PT_XWORKtoDISP(&p1, &d1, map_);
        MPL_PT_XWORKtoDISP(&p2, &d2, map_);
        const MPL_Rect frame{std::min(d1.x, d2.x), std::max(d1.x, d2.x), std::min(d1.y, d2.y), std::max(d1.y, d2.y)};
        MPL_Rect h{};
        EGF_DefineControl(gui_, &frame, pos, &h);
        MPL_Point disp{(h.x1 + h.x2) / 2, (h.y1 + h.y2) / 2}, w{};
        MPL_PT_DISPtoWIN(&disp, &w);
        return w;
    }
    viwtest::Pixels Shown() const { return viwtest::WindowPixels(window_); }
    void Repaint() {
        os::window::InvalidateRect(window_, nullptr, false);
        os::window::PumpMessages();
    }
};

} // namespace edttest
