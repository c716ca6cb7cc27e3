// IVectorEdit: the markup layer's clipboard, undo and find-text commands, each run on the
// control's window and page as the engine's own menu runs it.
#include "mark_control.h"

#include "vx/com.h"
#include "vx/csu.h"
#include "vx/isl.h"

namespace vx::mark {

using namespace os::com;

namespace {
constexpr int32_t kMarkEditGuiRecord = 102;
constexpr int32_t kFind = 1083;
} // namespace

HRESULT VectorEditPart::BindToViewControl(IDispatch* viewDispatch) { return owner_->BindToViewControl(viewDispatch); }

HRESULT VectorEditPart::Command(int32_t id) {
    return ctl::MemberFrame([&] { return owner_->RunCommand(id); });
}

HRESULT VectorEditPart::get_CopyAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(1078, r); });
}
HRESULT VectorEditPart::get_CutAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(1077, r); });
}
HRESULT VectorEditPart::get_PasteAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(1079, r); });
}
HRESULT VectorEditPart::get_RedoAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(1076, r); });
}
HRESULT VectorEditPart::get_UndoAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(1075, r); });
}
HRESULT VectorEditPart::get_TextSearchDialogAvailability(int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(kFind, r); });
}

// Opens the dialog when the command is enabled and nothing otherwise; either way the
// member has done what was asked.
HRESULT VectorEditPart::TextSearchDialog() {
    return ctl::MemberFrame([&] {
        OBJ_Object* docwin = owner_->Docwin();
        auto* gui = docwin ? reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, kMarkEditGuiRecord)) : nullptr;
        CSU_EditFindText(docwin, gui);
        return S_OK;
    });
}

} // namespace vx::mark
