// Hershey stroke fonts: the glyph-line rule shared by the reader and its tests, and the
// built-in last-resort font.
#pragma once

#include <cstdint>

namespace vx::fnt {

// A glyph line begins with a space and two digits, or with two spaces and a digit.
inline bool HersheyGlyphLine(const char* s, int32_t n) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return n >= 3 && s[0] == ' ' && ((digit(s[1]) && digit(s[2])) || (s[1] == ' ' && digit(s[2])));
}

constexpr char kHersheyBuiltinName[] = "ZARaraRuro";
// The built-in font's glyph data of a code 32 to 126 (margins first), else none.
const char* HersheyBuiltinText(uint32_t code);

} // namespace vx::fnt
