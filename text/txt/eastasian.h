// Units of East Asian text that no single-byte code page holds: CJK, kana, Hangul, the
// compatibility ideographs and forms, and the full-width forms.
#pragma once

#include <cstdint>

namespace txt {

inline bool EastAsianUnit(uint16_t u) {
    return (u >= 0x3000 && u <= 0xDFFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE6F) ||
           (u >= 0xFF00 && u <= 0xFFEE);
}

}  // namespace txt
