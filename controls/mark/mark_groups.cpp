// IGroupFunctions: the selection of the bound view bound into a group, unbound, deleted,
// all of the active layer selected or none, and saved as a symbol file.
#include "mark_control.h"

namespace vx::mark {

using namespace os::com;

HRESULT GroupFunctionsPart::BindToViewControl(IDispatch* viewDispatch) {
    return owner_->BindToViewControl(viewDispatch);
}

HRESULT GroupFunctionsPart::Command(int32_t id) {
    return ctl::MemberFrame([&] { return owner_->RunCommand(id); });
}

HRESULT GroupFunctionsPart::Availability(int32_t id, int32_t* r) {
    return ctl::MemberFrame([&] { return owner_->Availability(id, r); });
}

HRESULT GroupFunctionsPart::SaveSymbol(BSTR fileName, BSTR label) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const std::string text = ctl::ToNarrow(label);
        if (text.size() >= kTextBuffer) return -4;
        const std::string file = ctl::ToNarrowFileName(fileName);
        OBJ_Object* w = owner_->Docwin();
        const uint32_t window = w ? OBJ_GetObjectIDTrace(w, __FILE__, __LINE__) : 0;
        return ctl::MapEngineResult(Engine().saveSymbol(window, file.c_str(), text.c_str()));
    });
}

} // namespace vx::mark
