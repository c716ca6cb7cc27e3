// Right-to-left text: the extended window styles that ask for it, and the visual order of a
// line of mixed text (GNU FriBidi's Unicode bidirectional algorithm).
#pragma once

#include <cstdint>
#include <string>

#include "os/export.h"

OS_API_BEGIN
namespace os::rtl {

// Extended styles (the platform's values): text aligned right, read right to left, and the
// vertical scroll bar on the left.
enum : uint32_t { WS_EX_RIGHT = 0x00001000, WS_EX_RTLREADING = 0x00002000, WS_EX_LEFTSCROLLBAR = 0x00004000 };

// One line of UTF-8 text (no line breaks) in the order it is drawn, left to right; a
// right-to-left base direction when `rightToLeft`, else the direction of its first strong
// character. Text that is not UTF-8 is given back as it came.
std::string VisualOrder(const std::string& line, bool rightToLeft);

} // namespace os::rtl
OS_API_END
