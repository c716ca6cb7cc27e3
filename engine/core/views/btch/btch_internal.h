// The batch operations' internal side: what tests watch of a run.
#pragma once

#include <cstdint>

namespace vx::views {

// Told each time a run commits a pipe (runs it into a new raster).
struct BatchServices {
    void (*commit)();  // none by default
};
void SetBatchServices(const BatchServices& given, BatchServices* previous = nullptr);

} // namespace vx::views
