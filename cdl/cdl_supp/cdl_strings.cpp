// The converters between the engine's 8-bit code pages and wide text. Each keeps one static
// buffer that its next call overwrites; a text longer than the buffer is cut.
#include <cstring>

#include "cdl_supp.h"
#include "vx/msg.h"
#include "vx/sel_cp.h"

namespace vx::cdl {

namespace {
// Converts text between 8-bit code pages and wide characters, using the user interface's code page
// or the one belonging to a character set. Each of the four converters writes to its own buffer
// here, so a result of cdl_ToWide survives a call to cdl_ToAnsi but not another cdl_ToWide. The
// copy functions go through the same converters and so overwrite these buffers too; a pointer from
// a converter should be used up before the next copy in that direction.
struct ConvertState {
    char16_t wide[kConvertChars];
    char ansi[kConvertChars];
    char16_t wideCharset[kConvertChars];
    char ansiCharset[kConvertChars];
} g_convert;

size_t WideLen(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Sizes count characters, not bytes, and include the terminator: "abcdef" into a size of 4 gives
// "abc". A null source empties the destination.
template <class C> void Bounded(C* dst, size_t size, const C* src, size_t len) {
    if (!dst || !size) return;
    const size_t n = src ? std::min(len, size - 1) : 0;
    if (n) memcpy(dst, src, n * sizeof(C));
    dst[n] = 0;
}
} // namespace

const char16_t* cdl_ToWide(const char* text) {
    // Null stays null here, while cdl_ToAnsi turns it into empty text; in both, a failed
    // conversion gives null.
    if (!text) return nullptr;
    g_convert.wide[0] = 0;
    if (!*text) return g_convert.wide;
    if (SEL_ToWideString(SEL_QueryUICodepage(), text, -1, g_convert.wide, int32_t(kConvertChars)) <= 0) return nullptr;
    return g_convert.wide;
}

const char* cdl_ToAnsi(const char16_t* text) {
    g_convert.ansi[0] = 0;
    if (!text || !*text) return g_convert.ansi;
    if (SEL_ToAnsiString(SEL_QueryUICodepage(), text, -1, g_convert.ansi, int32_t(kConvertChars)) <= 0) return nullptr;
    return g_convert.ansi;
}

const char16_t* cdl_ToWideCharset(uint32_t charset, const char* text) {
    g_convert.wideCharset[0] = 0;
    if (!text || !*text) return g_convert.wideCharset;
    // A failure yields empty text, not null as in the other three converters.
    if (SEL_ToWideString(SEL_XlatCharsetToCodepage(charset), text, -1, g_convert.wideCharset,
                         int32_t(kConvertChars)) <= 0)
        g_convert.wideCharset[0] = 0;
    return g_convert.wideCharset;
}

const char* cdl_ToAnsiCharset(uint32_t charset, const char16_t* text) {
    g_convert.ansiCharset[0] = 0;
    if (!text || !*text) return g_convert.ansiCharset;
    if (SEL_ToAnsiString(SEL_XlatCharsetToCodepage(charset), text, -1, g_convert.ansiCharset,
                         int32_t(kConvertChars)) <= 0)
        return nullptr;
    return g_convert.ansiCharset;
}

char16_t* cdl_LoadStringW(int32_t id, char16_t* buffer, int32_t chars) {
    if (!buffer || chars <= 0) return buffer;
    buffer[0] = 0;
    // The size is passed in bytes, so 10 characters become 20. The text is emptied beforehand and
    // the last character zeroed afterwards, which keeps the buffer terminated whatever the load
    // wrote.
    MSG_LoadStringW(0, MSGID(id), reinterpret_cast<uint16_t*>(buffer), chars * 2);
    buffer[chars - 1] = 0;
    return buffer;
}

// A caller's field is never overrun: every copy is cut to the destination and terminated.
void cdl_CopyToWide(char16_t* dst, size_t n, const char* src) {
    // A failed conversion arrives as null and leaves the caller's field empty.
    const char16_t* w = src && *src ? cdl_ToWide(src) : nullptr;
    Bounded(dst, n, w, w ? WideLen(w) : 0);
}
void cdl_CopyToAnsi(char* dst, size_t n, const char16_t* src) {
    const char* a = src && *src ? cdl_ToAnsi(src) : nullptr;
    Bounded(dst, n, a, a ? strlen(a) : 0);
}
void cdl_CopyToWideCharset(char16_t* dst, size_t n, const char* src, uint32_t charset) {
    const char16_t* w = src && *src ? cdl_ToWideCharset(charset, src) : nullptr;
    Bounded(dst, n, w, w ? WideLen(w) : 0);
}
void cdl_CopyToAnsiCharset(char* dst, size_t n, const char16_t* src, uint32_t charset) {
    const char* a = src && *src ? cdl_ToAnsiCharset(charset, src) : nullptr;
    Bounded(dst, n, a, a ? strlen(a) : 0);
}
void cdl_CopyToWideN(char16_t* dst, const char* src, size_t count) { cdl_CopyToWide(dst, count, src); }
void cdl_CopyToAnsiN(char* dst, const char16_t* src, size_t count) { cdl_CopyToAnsi(dst, count, src); }

void cdl_CopyToAnsiSkipTag(char* dst, size_t n, const char16_t* src) {
    const char* a = src && *src ? cdl_ToAnsi(src) : nullptr;
    if (a && a[0] == '[')
        if (const char* close = strchr(a, ']')) a = close + 1;
    Bounded(dst, n, a, a ? strlen(a) : 0);
}

} // namespace vx::cdl
