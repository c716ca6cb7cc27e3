// The 3D pages' tool windows (parts explorer, transformation, cross-section, measurement):
// modeless windows over a document window and its page that own themselves. Escape and the
// close box end the window through Close(), Enter does nothing, and the window is deleted
// after its last message.
#pragma once

#include "cdl_base.h"
#include "vx/com.h"

namespace vx::cdl {

template <class Base>
class SToolWindow : public Base {
public:
    using Base::Base;
    virtual void Close() = 0;
    void OnCancel() override { Close(); }
    void OnOK() override {}
    void PostNcDestroy() override { delete this; }

    // The document window and page the window works on; 0 while there is none.
    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;
};

} // namespace vx::cdl
