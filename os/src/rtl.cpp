/*
 * Turns a line of UTF-8 text from logical into visual order through FriBidi: decode to code
 * points, reorder, encode again. An input that cannot be converted or reordered comes back as it
 * was.
 */
#include "os/rtl.h"

#include <fribidi.h>

#include <vector>

#include "lazy_library.h"

namespace os::rtl::lib {
OS_LAZY_ENTRY("libfribidi.so.0", fribidi_charset_to_unicode)
OS_LAZY_ENTRY("libfribidi.so.0", fribidi_log2vis)
OS_LAZY_ENTRY("libfribidi.so.0", fribidi_unicode_to_charset)
} // namespace os::rtl::lib


namespace os::rtl {

std::string VisualOrder(const std::string& line, bool rightToLeft) {
    if (line.empty() || line.size() > 0x10000) return line;
    std::vector<FriBidiChar> logical(line.size() + 1);
    const FriBidiStrIndex n = lib::fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, line.data(),
                                                         FriBidiStrIndex(line.size()), logical.data());
    if (n <= 0) return line;
    std::vector<FriBidiChar> visual(size_t(n) + 1);
    // Without a forced direction the base is neutral, and FriBidi takes it from the text.
    FriBidiParType base = rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
    if (!lib::fribidi_log2vis(logical.data(), n, &base, visual.data(), nullptr, nullptr, nullptr)) return line;
    // UTF-8 needs at most four bytes a code point: three code points reserve 13.
    std::string out(size_t(n) * 4 + 1, '\0');
    const FriBidiStrIndex bytes = lib::fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, visual.data(), n, out.data());
    out.resize(size_t(bytes));
    return out;
}

} // namespace os::rtl
