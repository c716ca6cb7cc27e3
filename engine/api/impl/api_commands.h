// Menu paths between API command ids and the engine's ("%d%c" items, ',' and '.' kept).
#pragma once

#include <string>

namespace vx::api {

// False when an item is no number or has no counterpart on the other side.
bool PathFromAPI(const char* path, std::string* out);
bool PathToAPI(const char* path, std::string* out);

} // namespace vx::api
