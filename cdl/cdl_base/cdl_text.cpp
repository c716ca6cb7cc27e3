// Text at the library's boundary and the exception it reports.
#include <cstring>

#include "cdl_base.h"
#include "os/text.h"
#include "vx/msg.h"
#include "vx/sel_cp.h"

namespace vx::cdl {

// Converts between UTF-8, which the library uses inside, and UTF-16 or the UI code page at its
// edges. Message texts are loaded as UTF-16 and returned as UTF-8, and the dialog helpers put them
// on controls. Null pointers and messages that fail to load become empty strings.
std::string Utf8(const char16_t* wide) { return wide ? os::text::Utf16ToUtf8(wide) : std::string(); }
std::u16string Wide(const std::string& utf8) { return os::text::Utf8ToUtf16(utf8); }

std::string FromUiAnsi(const char* text) {
    return text ? os::text::ToUtf8(SEL_QueryUICodepage(), text) : std::string();
}
std::string ToUiAnsi(const std::string& utf8) { return os::text::FromUtf8(SEL_QueryUICodepage(), utf8); }

std::string MessageText(int32_t id, int32_t chars) {
    // One unit more than asked, and the size is passed in bytes: chars 80 gives 81 units, 162
    // bytes. The last unit is zeroed after loading so that a full buffer still ends.
    std::vector<uint16_t> buffer(size_t(chars) + 1, 0);
    if (!MSG_LoadStringW(0, MSGID(id), buffer.data(), int32_t(buffer.size() * 2))) return {};
    buffer.back() = 0;
    return Utf8(reinterpret_cast<const char16_t*>(buffer.data()));
}

bool SException::GetErrorMessage(char* out, size_t max) const {
    if (!out || !max) return false;
    // An empty message leaves a terminated empty string in out but reports false.
    const size_t n = std::min(message_.size(), max - 1);
    memcpy(out, message_.data(), n);
    out[n] = 0;
    return n > 0;
}

int32_t cdl_GetWindowTextA(HWND control, char* buffer, int32_t length) {
    if (!buffer || length <= 0) return 0;
    std::string text = ToUiAnsi(os::window::GetWindowText(control));
    // However large the buffer, at most 1024 bytes are copied, plus the zero.
    const size_t cap = size_t(std::min(length, 1025)) - 1;
    if (text.size() > cap) text.resize(cap);
    memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return int32_t(text.size());
}

void cdl_SetDlgItemTextId(HWND dialog, int32_t control, int32_t message) {
    if (HWND c = os::window::GetDlgItem(dialog, control)) os::window::SetWindowText(c, MessageText(message, 160));
}

void cdl_SetDlgItemTextIdShort(HWND dialog, int32_t control, int32_t message) {
    if (HWND c = os::window::GetDlgItem(dialog, control)) os::window::SetWindowText(c, MessageText(message, 80));
}

} // namespace vx::cdl
