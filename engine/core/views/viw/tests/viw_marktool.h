// A recording edit tool library bound as library 43 for the views tests: it keeps every
// tool message and answers with the answer the test sets.
#pragma once

#include <array>
#include <vector>

#include "os/module.h"
#include "platform/imh_internal.h"
#include "vx/com.h"

namespace viwtest {

struct MarkTool {
    std::vector<std::array<int32_t, 5>> messages;
    int32_t answer = 1;  // 0 consumed
    int vvmDown = 0;
    int clicks = 0;
};
inline MarkTool g_tool;

extern "C" inline int32_t RecordingProc(COM_GUI*, const int32_t* message) {
    g_tool.messages.push_back({message[0], message[1], message[2], message[3], message[4]});
    return g_tool.answer;
}
extern "C" inline int32_t RecordingViewDown(OBJ_Object*, int32_t, int32_t) {
    g_tool.vvmDown++;
    return 1;
}
extern "C" inline int32_t RecordingClick(OBJ_Object*, int32_t, int32_t) {
    g_tool.clicks++;
    return 0;
}

// Binds the recording library to row 43 until the binder goes.
class MarkToolBinder {
public:
    MarkToolBinder() {
        g_tool = MarkTool{};
        os::module::SetSystemEntry(kName, "iEDT_Proc", reinterpret_cast<void*>(&RecordingProc));
        os::module::SetSystemEntry(kName, "iVVM_LeftMouseDown", reinterpret_cast<void*>(&RecordingViewDown));
        os::module::SetSystemEntry(kName, "iEDT_ClickVectorObject", reinterpret_cast<void*>(&RecordingClick));
        os::module::SetSystemModule(kName, true);
        module_ = os::module::LoadLibrary(kName);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(43, module_);
    }
    ~MarkToolBinder() {
        // The rows are found again on their next use, the real library 43 included.
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(kName, false);
    }
    bool Bound() const { return module_ != 0; }

private:
    static constexpr const char* kName = "VX_marktest.dll";
    os::Handle module_ = 0;
};

} // namespace viwtest
