// Double-byte-aware text functions and menu-text cleanup.
#include <cstring>

#include "os/text.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace {

struct StrlibState {
    char* tokenNext = nullptr;   // where MSG_strtok continues
} g_strlib;

// Width of the character at p: 2 for a lead byte followed by a trail byte, else 1.
size_t CharWidth(const char* p) {
    return os::text::IsDBCSLeadByteEx(os::text::GetACP(), (uint8_t)p[0]) && p[1] ? 2 : 1;
}

// Whether the character at p is one of the delimiters, matched against characters of the same width.
size_t DelimiterAt(const char* p, const char* delimiters) {
    size_t w = CharWidth(p);
    for (const char* d = delimiters; *d;) {
        size_t dw = CharWidth(d);
        if (dw == w && memcmp(p, d, w) == 0) return w;
        d += dw;
    }
    return 0;
}

void Remove(char* at, size_t n) { memmove(at, at + n, strlen(at + n) + 1); }

} // namespace

char* MSG_strchr(const char* text, int c) {
    if (!text) return nullptr;
    for (const char* p = text; *p; p += CharWidth(p))
        if (CharWidth(p) == 1 && *p == (char)c) return const_cast<char*>(p);
    return nullptr;
}

char* MSG_strrchr(const char* text, int c) {
    if (!text) return nullptr;
    const char* last = nullptr;
    for (const char* p = text; *p; p += CharWidth(p))
        if (CharWidth(p) == 1 && *p == (char)c) last = p;
    return const_cast<char*>(last);
}

char* MSG_strstr(const char* text, const char* part) {
    if (!text || !part) return nullptr;
    size_t n = strlen(part);
    size_t have = strlen(text);
    if (n > have) return nullptr;
    for (const char* p = text; *p; p += CharWidth(p)) {
        if ((size_t)(text + have - p) < n) break;
        if (memcmp(p, part, n) == 0) return const_cast<char*>(p);
    }
    return n == 0 ? const_cast<char*>(text) : nullptr;
}

char* MSG_strtok(char* text, const char* delimiters) {
    char* p = text ? text : g_strlib.tokenNext;
    if (!p || !delimiters || !*delimiters) {
        g_strlib.tokenNext = nullptr;
        return nullptr;
    }
    while (*p) {
        size_t w = DelimiterAt(p, delimiters);
        if (!w) break;
        p += w;
    }
    if (!*p) {
        g_strlib.tokenNext = nullptr;
        return nullptr;
    }
    char* token = p;
    while (*p) {
        if (size_t w = DelimiterAt(p, delimiters)) {
            memset(p, 0, w);
            g_strlib.tokenNext = p + w;
            return token;
        }
        p += CharWidth(p);
    }
    g_strlib.tokenNext = p;
    return token;
}

char* MSG_strrev(char* text) {
    if (!text) return text;
    size_t n = strlen(text);
    char* copy = static_cast<char*>(RMM_Alloc(n + 1, 1));
    if (!copy) return text;
    // Characters are laid out back to front; a double-byte character keeps its byte order.
    size_t to = n;
    for (size_t i = 0; i < n;) {
        size_t w = CharWidth(text + i);
        to -= w;
        memcpy(copy + to, text + i, w);
        i += w;
    }
    memcpy(text, copy, n);
    RMM_Free(copy);
    return text;
}

char* MSG_StripSpecialChars(char* text) {
    if (!text) return text;
    if (char* dots = MSG_strstr(text, "...")) Remove(dots, 3);
    if (char* group = MSG_strstr(text, "(&")) {
        if (char* close = MSG_strchr(group, ')')) Remove(group, (size_t)(close - group) + 1);
    }
    if (char* amp = MSG_strchr(text, '&')) Remove(amp, 1);
    return text;
}
