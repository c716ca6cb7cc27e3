// The hotspot library: turns an activated hotspot's data text into the engine API's hotspot
// activation notification. The data text is outside data (an annotation's text from a
// document), so every copy is bounded by its block and terminated.
#include <algorithm>
#include <cstring>
#include <string>

#include "os/gmem.h"
#include "vx/stubs.h"
#include "vx/types.h"

namespace {

enum : size_t {
    kNotificationBytes = 6472,
    kOptionBytes = 2376,
    kFirstField = 127,
    kOptionText = 2047,
    kNumberField = 10,
};
enum : int32_t { kNoMemory = 1273, kUnclosedList = 1510 };

// The two blocks of one call; both leave with it.
struct Blocks {
    os::gmem::HGLOBAL notification = 0, option = 0;
    char* text = nullptr;
    char* optionText = nullptr;
    ~Blocks() {
        if (notification) {
            os::gmem::GlobalUnlock(notification);
            os::gmem::GlobalFree(notification);
        }
        if (option) {
            os::gmem::GlobalUnlock(option);
            os::gmem::GlobalFree(option);
        }
    }
    bool Get() {
        const uint32_t flags = os::gmem::GHND | os::gmem::GMEM_DDESHARE;
        notification = os::gmem::GlobalAlloc(flags, kNotificationBytes);
        option = os::gmem::GlobalAlloc(flags, kOptionBytes);
        text = notification ? static_cast<char*>(os::gmem::GlobalLock(notification)) : nullptr;
        optionText = option ? static_cast<char*>(os::gmem::GlobalLock(option)) : nullptr;
        return text && optionText;
    }
};

// One comma-separated field from `p` up to `end`, at most `limit` characters kept.
std::string Field(const char*& p, const char* end, size_t limit) {
    const char* comma = static_cast<const char*>(memchr(p, ',', size_t(end - p)));
    const char* stop = comma ? comma : end;
    std::string f(p, std::min(size_t(stop - p), limit));
    p = comma ? comma + 1 : end;
    return f;
}

// The option list between the braces: a first field, the option text, a number and the
// words "single", "validate" and "remoteDialog" anywhere after. Only the option text is used.
void ReadOptionList(const char* p, const char* end, char* optionText) {
    Field(p, end, kFirstField);
    const std::string option = Field(p, end, kOptionText);
    memcpy(optionText, option.data(), option.size());
    optionText[option.size()] = 0;
    Field(p, end, kNumberField);
}

// Appends `n` bytes at `*at`, cutting at the block's last byte, which stays the terminator.
void Append(char* block, size_t* at, const char* s, size_t n) {
    const size_t room = kNotificationBytes - 1 - *at;
    if (n > room) n = room;
    memcpy(block + *at, s, n);
    *at += n;
}

} // namespace

VX_BEGIN_DECLS

VX_EXPORT int32_t iHOT_SendHotspotData(void*, const char* data) {
    Blocks b;
    if (!b.Get()) return kNoMemory;
    const char* text = data ? data : "";
    const size_t length = strlen(text);
    const char* open = strchr(text, '{');
    size_t at = 0;
    if (!open) {
        Append(b.text, &at, text, length);
    } else {
        const char* close = strchr(open + 1, '}');
        if (!close) return kUnclosedList;
        ReadOptionList(open + 1, close, b.optionText);
        const size_t optionLength = strlen(b.optionText);
        const char* p = close + 1;
        const char* end = text + length;
        while (p < end && at < kNotificationBytes - 1) {
            const char* dots = strstr(p, "...");
            if (!dots) {
                Append(b.text, &at, p, size_t(end - p));
                break;
            }
            Append(b.text, &at, p, size_t(dots - p));
            Append(b.text, &at, b.optionText, optionLength);
            p = dots + 3;
        }
    }
    b.text[at] = 0;
    API_NotifyHSAHotspotActivated(b.text);
    return 0;
}

VX_END_DECLS
