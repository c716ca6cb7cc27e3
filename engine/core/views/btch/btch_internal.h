// The batch operations' internal side: what tests watch of a run.
#pragma once

#include <cstdint>

namespace vx::views {

// Told each time a run commits a pipe (runs it into a new raster).
struct BatchHooks {
    void (*commit)();
};
BatchHooks& BatchHook();

} // namespace vx::views
