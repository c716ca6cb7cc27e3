// Internal side of the font cache.
#pragma once

namespace vx::fnt {

// Delete every cached font, in use or not (the library's last close).
void EmptyCache();

} // namespace vx::fnt
