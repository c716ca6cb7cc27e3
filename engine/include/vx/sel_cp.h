// Character sets, code pages and conversion between ANSI and wide (UTF-16) text.
//
// Ownership: the InPlace conversions rewrite the caller's buffer and return it;
// UNICODE_StringToCodepageMultiString returns a new list the caller frees.
#pragma once

#include "vx/types.h"

#ifndef __cplusplus
#include <uchar.h>
#endif

// A UTF-16 code unit of wide text.
typedef char16_t VXWCHAR;

// One run of a code-page run list: its code page, its NUL-terminated bytes, and for runs of
// a symbol font (code page 42) the font's name in an 81-byte block, else NULL.
typedef struct UNICODE_CodepageRun {
    uint16_t codePage;
    char* text;
    char* fontName;
} UNICODE_CodepageRun;

typedef struct UNICODE_CodepageMultiString {
    uint16_t count;
    UNICODE_CodepageRun* runs;   // grown four at a time
} UNICODE_CodepageMultiString;

#define UNICODE_FONTNAME_SIZE 81

VX_BEGIN_DECLS

VX_EXPORT uint32_t SEL_XlatCharsetToCodepage(uint32_t charset);
VX_EXPORT uint32_t SEL_XlatCodepageToCharset(uint32_t codePage);
VX_EXPORT uint32_t SEL_QueryOSCharset(void);
VX_EXPORT uint32_t SEL_QueryOSCodepage(void);
VX_EXPORT uint32_t SEL_QueryUICharset(void);
VX_EXPORT uint32_t SEL_QueryUICodepage(void);
// After a language change: the user-interface character set, code page and the fonts of
// the engine's own windows. The desktop's fonts are never changed.
VX_EXPORT void SEL_UpdateUIUnicodeFont(void);
VX_EXPORT void SEL_RestoreOSFont(void);

// Conversions never write past the destination (size in characters or bytes, NUL included)
// and always NUL-terminate. A negative length means up to the source's NUL.
VX_EXPORT int32_t SEL_ToWideString(uint32_t codePage, const char* text, int32_t length,
                                   VXWCHAR* dst, int32_t size);
VX_EXPORT int32_t SEL_ToAnsiString(uint32_t codePage, const VXWCHAR* text, int32_t length,
                                   char* dst, int32_t size);
// In place: ANSI text of at most 1,023 bytes in a buffer holding length + 1 wide characters.
VX_EXPORT VXWCHAR* SEL_ToWideStringInPlace(uint32_t codePage, void* buffer);
// In place: wide text to at most 1,022 bytes and the NUL.
VX_EXPORT char* SEL_ToAnsiStringInPlace(uint32_t codePage, void* buffer);
// Double-NUL string lists.
VX_EXPORT int32_t SEL_ToWideStringTable(uint32_t codePage, const char* list, VXWCHAR* dst,
                                        int32_t size);
VX_EXPORT int32_t SEL_ToAnsiStringTable(uint32_t codePage, const VXWCHAR* list, char* dst,
                                        int32_t size);

// Splits wide text (length 0: up to its NUL) into runs of one code page each; NULL for an
// empty text or when memory runs out.
VX_EXPORT UNICODE_CodepageMultiString* UNICODE_StringToCodepageMultiString(const VXWCHAR* text,
                                                                           int32_t length);
VX_EXPORT void UNICODE_FreeCodepageMultiString(UNICODE_CodepageMultiString* list);
// The whole text in the "Symbol" or else the "Wingdings" font: dst gets count bytes and a
// NUL, fontName (81 bytes) the font; the number of characters, or 0.
VX_EXPORT int32_t UNICODE_StringConvertToASymbolString(const VXWCHAR* text, int32_t count,
                                                       char* dst, uint32_t* codePage,
                                                       char* fontName);
// 1 when a character from U+2000 to U+2FFF has a symbol font: its byte, code page 42, font.
VX_EXPORT int32_t UNICODE_CharDetermineSymbolFont(VXWCHAR c, char* dst, uint32_t* codePage,
                                                  char* fontName);
VX_EXPORT uint32_t UNICODE_StringDetermineCodepage(const VXWCHAR* text, int32_t length,
                                                   uint32_t preferred);

VX_END_DECLS
