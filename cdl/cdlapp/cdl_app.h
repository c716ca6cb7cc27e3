// The library's application object and the report of a caught exception.
#pragma once

#include <cstdint>
#include <exception>

#include "cdl_base.h"

namespace vx::cdl {

class SCdlApp {
public:
    // Help by a resource help id: the engine's help on the frame window.
    int32_t WinHelp(uintptr_t data, uint32_t command) const;
};
SCdlApp& App();

// Error 229 with the exception's text, else 228.
void cdl_ReportException(const SException* e);
void cdl_ReportException(const std::exception& e);

} // namespace vx::cdl

// An export's body: every exception of the library ends in cdl_ReportException and the
// export answers `failure`.
#define CDL_EXPORT_GUARD(failure)                                                   \
    catch (const vx::cdl::SException& e) {                                          \
        vx::cdl::cdl_ReportException(&e);                                           \
        return (failure);                                                           \
    }                                                                               \
    catch (const std::exception& e) {                                               \
        vx::cdl::cdl_ReportException(e);                                            \
        return (failure);                                                           \
    }                                                                               \
    catch (...) {                                                                   \
        vx::cdl::cdl_ReportException(nullptr);                                      \
        return (failure);                                                           \
    }
