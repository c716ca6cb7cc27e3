// Binds a stand-in library under a stub-table row: the tests' way to put scripted entries
// where a plug-in of that row would be.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "os/module.h"
#include "platform/imh_internal.h"

namespace vxtest {

// A stand-in library under a row: entries by name for the life of the binder.
class RowBinder {
public:
    RowBinder(int32_t row, const char* name, std::vector<std::pair<const char*, void*>> entries) : name_(name) {
        for (auto& e : entries) os::module::SetSystemEntry(name_, e.first, e.second);
        os::module::SetSystemModule(name_, true);
        module_ = os::module::LoadLibrary(name_);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(row, module_);
    }
    ~RowBinder() {
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(name_, false);
    }

private:
    const char* name_;
    os::Handle module_ = 0;
};

}  // namespace vxtest
