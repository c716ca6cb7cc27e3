// Display order of right-to-left text by a run rule (no full bidirectional algorithm), and
// the code page of a Windows character set.
#pragma once

#include <cstdint>

namespace etx {

// Reorders one line (no line ends inside) in place; each character's byte length comes
// from the font library and never reaches past the line.
void EtxReorderLine(char* line, int32_t length, int32_t charset);
// Every stretch between runs of carriage returns and line feeds reordered in place.
void EtxTextReOrderRtoL(char* text, int32_t length, int32_t charset);
int32_t EtxCodePageOfCharset(int32_t charset);
inline int32_t etxCharsetCodePage(uint8_t charset) { return EtxCodePageOfCharset(charset); }

}  // namespace etx
