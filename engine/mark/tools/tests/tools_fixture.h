// The edit tools tests' fixture: a fax page in an engine document window with an edit
// layer, reached through the core's stubs of the mark library (library 43), and a stand-in
// text dialog of library 18. The tests call the tools' inner routines on this program's
// own copy; those keep no state of their own beyond the window's.
#pragma once

#include <memory>
#include <string>

#include "edt_tools.h"
#include "os/clipboard.h"
#include "os/module.h"
#include "viw_fixture.h"
#include "vx/eel.h"
#include "vx/egf_gui.h"

namespace edttest {

// Registrations start again with the clipboard, so the element format's kept id would name
// whichever format registers next: it is forgotten with them.
inline void ResetClipboard() {
    os::clipboard::ResetAll();
    EGF_ForgetClipboardFormatForTests();
}

struct DialogRecord {
    int calls = 0;
    std::string answer;  // typed into the buffer
    int32_t maxLength = 0;
    bool ownBuffer = true;
    const char* noteText = nullptr;
};
inline DialogRecord g_dialog;

extern "C" inline int32_t FakeAcquireText(COM_GUI*, EDT_TextRequest* r) {
    g_dialog.calls++;
    g_dialog.maxLength = r->maxLength;
    g_dialog.ownBuffer = r->buffer != g_dialog.noteText;
    snprintf(r->buffer, EDT_NOTE_BUFFER, "%s", g_dialog.answer.c_str());
    return 3;
}

// The text dialog of library 18 answered by the test. The stand-in has no other dialog
// and none of the windows the dialog library makes, so a test binds it around its step.
class DialogBinder {
public:
    DialogBinder() {
        g_dialog = DialogRecord{};
        os::module::SetSystemEntry(kDialogs, "iDLG_AcquireText", (void*)&FakeAcquireText);
        os::module::SetSystemModule(kDialogs, true);
        dialogs_ = os::module::LoadLibrary(kDialogs);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(18, dialogs_);
    }
    ~DialogBinder() {
        // The rows are found again on their next use.
        vx::imh::ClearTable();
        if (dialogs_) os::module::FreeLibrary(dialogs_);
        os::module::SetSystemModule(kDialogs, false);
    }
    bool Bound() const { return dialogs_ != 0; }

private:
    static constexpr const char* kDialogs = "VX_dlgtest.dll";
    os::Handle dialogs_ = 0;
};

class ToolsTest : public viwtest::ViewWindowTest {
protected:
    void SetUp() override {
        viwtest::ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
        std::filesystem::create_directories(dir_);
        doc_ = Open(viwtest::FaxPage(dir_, "fax"));
        ASSERT_NE(doc_, nullptr);
        docwin_ = NewWindow(doc_);
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        ClientSize(window_, 320, 240);
        os::window::PumpMessages();
        page_ = PageOf(docwin_);
        ASSERT_NE(page_, nullptr);
        // The layer's edit data is the element library's own.
        vx::later::Elements e{};
        e.createEditData = [](OBJ_Object* layer) { return EEL_CreateEdtDesc(layer, 0, VX_HERE); };
        vx::later::Set(e);
        edit_ = DOC_CreateNewLayer(3, 0);
        ASSERT_NE(edit_, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, page_, edit_, VX_HERE), 0);
        ISL_SetProperty(edit_, DOC_PROP_PERMISSIONS, 0xFF);
        if (!vx::edt::EditData(edit_)) ASSERT_NE(EEL_CreateEdtDesc(edit_, 0, VX_HERE), nullptr);
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(edit_));
        gui_ = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin_, 102));
        area_ = reinterpret_cast<EDT_BuildArea*>(VIW_GetProperty(docwin_, 116));
        ASSERT_NE(area_, nullptr);
        view_ = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_DISPLAY_PARAMS));
        ASSERT_NE(view_, nullptr);
        map_ = vx::edt::LayerMap(docwin_, edit_);
        ASSERT_NE(map_, nullptr);
    }
    int32_t Send(int32_t code, int32_t x = 10, int32_t y = 10, int32_t ch = 0, int32_t keys = 0) {
        const int32_t m[5] = {code, ch, keys, x, y};
        return EDT_Proc(gui_, m);
    }
    vx::views::DocwinRecord* Record() const { return vx::views::Docwin(docwin_); }

    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* edit_ = nullptr;
    VXHANDLE window_ = 0;
    COM_GUI* gui_ = nullptr;
    EDT_BuildArea* area_ = nullptr;
    SEL_DSP* view_ = nullptr;
    MPL_Map* map_ = nullptr;
};

} // namespace edttest
