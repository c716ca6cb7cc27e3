// Temporary fonts a client makes to take glyph outlines and advances: the font library's own
// font objects, handed out as ids from a table so that a stale or invented handle is
// refused instead of followed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "vx/alloc_guard.h"
#include "vx/fnt.h"
#include "vx/impl.h"

#include "impl/api_frame.h"

namespace {

// The table owns each font object from its creation until IMPL_DestroyTempFont takes it out;
// clients hold just the id.
struct TempFontState {
    std::map<uint32_t, FontObject*> fonts;
    uint32_t next = 1;   // ids are never given twice in a process
} g_tempFonts;

// Looks up with find, since operator[] would add a null entry for each unknown id it was asked
// about.
FontObject* FontOf(uint32_t id) {
    const auto it = g_tempFonts.fonts.find(id);
    return it == g_tempFonts.fonts.end() ? nullptr : it->second;
}

// The character sets in which CharText passes a code above 255 as two bytes instead of as an
// escape.
bool TwoByteSet(int32_t charset) {
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

// The character as the font library reads text in the character set.
int32_t CharText(int32_t charset, uint32_t code, char* text, size_t room) {
    // Codes up to 255 go out as one byte in any character set. No terminator is written here, so
    // the text is valid only together with the returned length.
    if (code <= 255) {
        text[0] = char(code);
        return 1;
    }
    // High byte first: 0x8140 becomes the bytes 0x81 and 0x40, length 2.
    if (TwoByteSet(charset) && code <= 0xFFFF) {
        text[0] = char(code >> 8);
        text[1] = char(code & 0xFF);
        return 2;
    }
    // The remaining codes are spelled out: 0x20AC becomes \U+20ac, seven characters.
    // IMPL_GetGlyphInfo admits nothing above 0xFFFF, so its 16-byte buffer holds this and the
    // terminator.
    return snprintf(text, room, "\\U+%.4x", code);
}

// Carries the caller's arrays into TakeOutline and the counts back out. IMPL_GetGlyphInfo fills
// the first four fields by position, so their order must stay.
struct Outline {
    int32_t* points;
    // Counted in points, not integers: the points array needs two int32_t for each.
    int32_t pointRoom;
    int32_t* counts;
    int32_t countRoom;
    int32_t pointCount = 0, countCount = 0;
    // If the font library never calls back, called stays false while fits stays true, and both
    // counts remain 0.
    bool called = false, fits = true;
};

// Copies the whole outline or none of it: when either count exceeds its room, neither array is
// touched, but both counts are kept for the caller.
int32_t TakeOutline(void* context, const int32_t* points, int32_t pointCount, const int32_t* counts,
                    int32_t countCount) {
    auto& o = *static_cast<Outline*>(context);
    o.called = true;
    o.pointCount = pointCount < 0 ? 0 : pointCount;
    o.countCount = countCount < 0 ? 0 : countCount;
    o.fits = o.pointCount <= o.pointRoom && o.countCount <= o.countRoom;
    if (!o.fits) return 0;
    // Two integers make up a point, hence the doubled bound. The division truncates toward zero:
    // 6144 gives 1 and -6144 gives -1.
    for (int32_t i = 0; i < 2 * o.pointCount; ++i) o.points[i] = points[i] / 4096;
    for (int32_t i = 0; i < o.countCount; ++i) o.counts[i] = counts[i];
    return 0;
}

} // namespace

int32_t IMPL_CreateTempFont(uint32_t* phSelFont, const char* pFontName, int32_t charSet, double fontHeight,
                            double fontWidth) try {
    VN_IMPL_FRAME("CreateTempFont", "phSelFont=%#lX, pFontName=%#lX, charSet=%d, fontHeight=%f, fontWidth=%f",
                  long(uintptr_t(phSelFont)), long(uintptr_t(pFontName)), int(charSet), fontHeight, fontWidth);
    // strnlen stops one character past the limit, so an overlong or unterminated name is refused
    // without being read to its end. This must precede the trace that prints the name.
    call.Check(phSelFont && pFontName && strnlen(pFontName, FNT_MAX_NAME + 1) <= FNT_MAX_NAME,
               VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("pFontName=%s", pFontName);
    // A value that is no number counts as negative.
    call.Check(charSet >= 0 && charSet <= 255 && fontHeight >= 0 && fontWidth >= 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    FontSpec spec;
    // Fields not set below reach the font library as zero.
    memset(&spec, 0, sizeof spec);
    snprintf(spec.faceName, sizeof spec.faceName, "%s", pFontName);
    spec.height = float(fontHeight);
    spec.width = float(fontWidth);
    spec.charset = uint8_t(charSet);
    spec.vAlign = 24;
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return call.Finish(VN_ERR_FAILURE);
    // The number is used up even if the insertion below fails, which leaves a gap but no repeat.
    const uint32_t id = g_tempFonts.next++;
    try {
        g_tempFonts.fonts[id] = font;
    } catch (const std::bad_alloc&) {
        // The table did not take the font, so nothing else would release it.
        FNT_FontDestroy(font);
        return call.Finish(VN_ERR_MEMORY);
    }
    call.Out(phSelFont, long(id), "*phSelFont=%#lX");
    return call.Finish(0);
} VX_ON_ALLOC_FAILURE(VN_ERR_MEMORY)

int32_t IMPL_GetGlyphInfo(uint32_t hSelFont, int32_t charset, int32_t charID, int32_t* pPolyPts, int32_t maxPolyPts,
                          int32_t* pPolyPtCnt, int32_t* pVertices, int32_t maxVertices, int32_t* pVerticeCnt,
                          double* pAdvancedWidth) {
    VN_IMPL_FRAME("GetGlyphInfo",
                  "hSelFont=%#lX, charID=%d, charset=%d, pPolyPts=%#lX, maxPolyPts=%d, pPolyPtCnt=%#lX, "
                  "pVertices=%#lX, maxVertices=%d, pVerticeCnt=%#lX, pAdvancedWidth=%#lX",
                  long(hSelFont), int(charID), int(charset), long(uintptr_t(pPolyPts)), int(maxPolyPts),
                  long(uintptr_t(pPolyPtCnt)), long(uintptr_t(pVertices)), int(maxVertices),
                  long(uintptr_t(pVerticeCnt)), long(uintptr_t(pAdvancedWidth)));
    // An unknown id leaves font null; the failed state is tested below, before font is used.
    FontObject* font = call.Need(FontOf(hSelFont), VN_ERR_INVALID_PARAMETERS);
    call.Check(pPolyPts && pPolyPtCnt && pVertices && pVerticeCnt && pAdvancedWidth && maxPolyPts >= 0 &&
                   maxVertices >= 0 && charset >= 0 && charset <= 255 && charID >= 0 && charID <= 0xFFFF,
               VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    *pPolyPtCnt = 0;
    *pVerticeCnt = 0;
    char text[16];
    const int32_t length = CharText(charset, uint32_t(charID), text, sizeof text);
    Outline o{pPolyPts, maxPolyPts, pVertices, maxVertices};
    // The outline state lives on this stack frame and is read straight after the call.
    FNT_GetStringOutline(font, 1440, 0, 0, text, length, uint8_t(charset), TakeOutline, &o);
    // Counts that do not fit are still told, so the caller can make room.
    *pPolyPtCnt = o.pointCount;
    *pVerticeCnt = o.countCount;
    call.Info("*pPolyPtCnt=%d, *pVerticeCnt=%d", int(o.pointCount), int(o.countCount));
    if (o.fits) {
        for (int32_t i = 0; i < o.pointCount; ++i) call.Info("pPolyPts[%d]=%d, ", int(i), int(pPolyPts[i]));
        for (int32_t i = 0; i < o.countCount; ++i) call.Info("pVertices[%d]=%d", int(i), int(pVertices[i]));
    }
    *pAdvancedWidth = 0;
    float width = 0;
    // First and last character are the same, so exactly one float is written.
    const bool widthOk = FNT_FontGetCharWids(font, uint16_t(charID), uint16_t(charID), &width) == 0;
    if (widthOk) {
        *pAdvancedWidth = width;
        API_TraceReturnValues(call.Label(), VX_HERE, "floatWidth=%f", double(width));
    }
    // The advance width has already been stored by now, so the caller gets it along with the
    // needed counts.
    if (!o.fits) return call.Finish(VN_WARN_BUFFER_TOO_SMALL);
    // The code 3 needs both sources to fail. A character with a width but no outline still
    // succeeds.
    return call.Finish(!o.called && !widthOk ? 3 : 0);
}

int32_t IMPL_DestroyTempFont(uint32_t hSelFont) {
    VN_IMPL_FRAME("DestroyTempFont", "hSelFont=%#lX", long(hSelFont));
    const auto it = g_tempFonts.fonts.find(hSelFont);
    // A second destroy of the same id ends here, because the first one removed its entry.
    if (call.Check(it != g_tempFonts.fonts.end(), VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    FontObject* font = it->second;
    // The pointer is saved first because erasing invalidates the iterator; the entry goes before
    // the font, so the table never names a destroyed object.
    g_tempFonts.fonts.erase(it);
    FNT_FontDestroy(font);
    return call.Finish(0);
}
