// Code pages: the platform's byte encodings of text, converted to and from UTF-16 and UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "os/export.h"

OS_API_BEGIN
namespace os::text {

// Code page ids as the platform numbers them.
enum : uint32_t {
    CP_ACP = 0,        // the process's ANSI code page (1252 unless changed)
    CP_OEMCP = 1,      // the OEM code page (437 unless changed)
    CP_SYMBOL = 42,    // symbol fonts: byte b is U+F000 + b
    CP_UTF8 = 65001,
};

// Character set ids of fonts as the platform numbers them.
enum : uint8_t {
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    SYMBOL_CHARSET = 2,
    SHIFTJIS_CHARSET = 128,
    HANGUL_CHARSET = 129,
    JOHAB_CHARSET = 130,
    GB2312_CHARSET = 134,
    CHINESEBIG5_CHARSET = 136,
    GREEK_CHARSET = 161,
    TURKISH_CHARSET = 162,
    VIETNAMESE_CHARSET = 163,
    HEBREW_CHARSET = 177,
    ARABIC_CHARSET = 178,
    BALTIC_CHARSET = 186,
    RUSSIAN_CHARSET = 204,
    THAI_CHARSET = 222,
    EASTEUROPE_CHARSET = 238,
    OEM_CHARSET = 255,
};

// The code pages converted here: 437, 850, 874, 932, 936, 949, 950, 1250 to 1258, 1361,
// and 42, 65001 and 0/1 (through the ANSI and OEM code pages).
bool IsValidCodePage(uint32_t codePage);
// True when the byte starts a two-byte character of the code page.
bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte);

uint32_t GetACP();
uint32_t GetOEMCP();

// The ANSI code page's character functions: the lead-byte test, the next character of a
// zero-terminated text (a lead byte takes its trail byte along, never past the terminator)
// and whether the byte is a letter or a digit of that code page.
bool IsDBCSLeadByte(uint8_t byte);
const char* CharNextA(const char* text);
bool IsCharAlphaNumericA(char c);
// Tests and hosts choose the process's ANSI and OEM code pages; invalid ones are refused.
bool SetACP(uint32_t codePage);
bool SetOEMCP(uint32_t codePage);

// The unit a byte or pair the code page does not define decodes to.
inline constexpr char16_t kReplacementChar = 0xFFFD;

// Bytes -> UTF-16. srcLen < 0 means up to and including the terminating NUL. With
// dstLen 0 the units needed are counted and nothing is written; otherwise at most dstLen
// units are written and 0 is returned (ERROR_INSUFFICIENT_BUFFER) when they do not fit.
// Undefined bytes become kReplacementChar. Gives the units written, 0 on failure.
int MultiByteToWideChar(uint32_t codePage, const char* src, int srcLen, char16_t* dst,
                        int dstLen);

// UTF-16 -> bytes, the same length rules. A character the code page lacks becomes
// defaultChar ("?" when NULL) and sets *usedDefault.
int WideCharToMultiByte(uint32_t codePage, const char16_t* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, bool* usedDefault);

// Whole-string forms.
std::u16string ToUtf16(uint32_t codePage, std::string_view bytes);
std::string FromUtf16(uint32_t codePage, std::u16string_view text, bool* usedDefault = nullptr);
std::string ToUtf8(uint32_t codePage, std::string_view bytes);
std::string FromUtf8(uint32_t codePage, std::string_view utf8, bool* usedDefault = nullptr);

// UTF-8 <-> UTF-16; malformed input becomes kReplacementChar.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

// The locale's texts by kind; only the short date pattern is known here. The pattern comes from
// the C library's date format of LC_TIME turned into the d/M/y form ("M/d/yyyy" in the C locale).
// Returns the characters written with the NUL, 0 when the kind is not known or the buffer is
// too small (size 0: the size needed).
enum : uint32_t { LOCALE_USER_DEFAULT = 0x0400, LOCALE_SSHORTDATE = 0x1F };
int GetLocaleInfoA(uint32_t locale, uint32_t type, char* data, int size);

} // namespace os::text
OS_API_END
