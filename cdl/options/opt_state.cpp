// The options library's module state; the library's module and templates are the
// application's (cdlapp).
#include "opt_state.h"

namespace vx::cdl {

LibraryState& State() {
    static LibraryState s;
    return s;
}

} // namespace vx::cdl
