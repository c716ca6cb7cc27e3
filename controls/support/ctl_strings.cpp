// Strings between the controls' interfaces (UTF-16) and the engine (8-bit): texts in the ANSI
// code page, file names in UTF-8. Every call gives its own string, so a conversion made by
// an event handler that re-enters the control leaves the caller's alone.
#include <cstring>

#include "ctl_support.h"
#include "os/text.h"

namespace vx::ctl {
namespace {

std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

int32_t IntoField(const std::string& narrow, char* field, size_t size) {
    if (!field || narrow.size() + 1 > size) return -4;
    std::memcpy(field, narrow.data(), narrow.size());
    field[narrow.size()] = 0;
    return 0;
}

} // namespace

std::string ToNarrow(const char16_t* text) { return os::text::FromUtf16(os::text::CP_ACP, View(text)); }

std::u16string ToWide(const char* text) { return text ? os::text::ToUtf16(os::text::CP_ACP, text) : std::u16string(); }

std::string ToNarrowFileName(const char16_t* text) { return os::text::Utf16ToUtf8(View(text)); }

std::u16string ToWideFileName(const char* text) { return text ? os::text::Utf8ToUtf16(text) : std::u16string(); }

int32_t ToNarrowField(const char16_t* text, char* field, size_t size) { return IntoField(ToNarrow(text), field, size); }

int32_t ToNarrowFileNameField(const char16_t* text, char* field, size_t size) {
    return IntoField(ToNarrowFileName(text), field, size);
}

BSTR NewBstr(const char* text) {
    std::u16string wide = ToWide(text);
    return os::com::SysAllocStringLen(wide.data(), uint32_t(wide.size()));
}

BSTR NewBstrFileName(const char* text) {
    std::u16string wide = ToWideFileName(text);
    return os::com::SysAllocStringLen(wide.data(), uint32_t(wide.size()));
}

BSTR NewBstrOrNull(const char* text) { return text && *text ? NewBstr(text) : nullptr; }

BSTR NewBstrFileNameOrNull(const char* text) { return text && *text ? NewBstrFileName(text) : nullptr; }

} // namespace vx::ctl
