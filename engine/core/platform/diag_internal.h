// What the report writer and the document dump share.
#pragma once

#include <string>

namespace vx::irpt {

// The local time in the classic 24 characters, the day in two digits.
std::string TimeText();

} // namespace vx::irpt
