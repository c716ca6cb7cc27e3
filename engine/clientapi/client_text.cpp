// Text search, replace and placement: the commands whose blocks hold strings after strings,
// whose flags are translated, or whose returned text is bounded by the caller's size.
#include <algorithm>

#include "client.h"

extern "C" {

VN_API int32_t VN_FindTextMatch(int32_t docwinID, const char* pText, int32_t flags, int16_t direction) {
    // Text starts at 70, which leaves two bytes past its characters, enough for the NUL.
    vn::Block b(uint32_t(pText ? strlen(pText) : 0) + 72);
    if (!b.p) return vn::kNoMemory;
    // The engine's word: bit 0 inverted, bit 1 kept, every other bit clear.
    const uint16_t engineFlags = uint16_t(((flags & 1) ? 0 : 1) | (flags & 2));
    b.Put32(60, uint32_t(docwinID));
    // Flags 0, 1, 2 and 3 go out as 1, 0, 3 and 2.
    b.Put16(64, engineFlags);
    b.Put16(66, uint16_t(direction));
    b.PutText(70, pText ? pText : "");
    return vn::CallServer("FindTextMatch", b);
}

VN_API int32_t VN_TextSearch(int32_t docwinID, int32_t layerID, int32_t searchType, const char* searchString,
                             int32_t occurrence, int32_t matchStringLen, int32_t* matchCount, int16_t* objectType,
                             int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, char* matchString) {
    // Only the low 16 bits count as room: 128 stays 128, while 65536 becomes 0 and no match text
    // is copied back.
    const uint32_t room = uint16_t(matchStringLen);
    const uint32_t searchLen = uint32_t(searchString ? strlen(searchString) : 0);
    // One block carries the search string out from 80 and the match back from 82, so it is sized
    // for the longer of the two. Room for 128 and a search of 5 characters give 212 bytes.
    vn::Block b(std::max(room, searchLen) + 84);
    if (!b.p) return vn::kNoMemory;
    const uint32_t fields[] = {uint32_t(docwinID), uint32_t(layerID), uint32_t(searchType), uint32_t(occurrence),
                               uint32_t(matchStringLen)};
    for (uint32_t i = 0; i < 5; ++i) b.Put32(60 + 4 * i, fields[i]);
    b.PutText(80, searchString ? searchString : "");
    const int32_t r = vn::CallServer("TextSearch", b);
    // Any result but 0 returns here, with none of the caller's variables written.
    if (r != 0) return r;
    // The answer reuses the request's offsets: the count at 60, the corners from 64 to 79, the
    // object type at 80 and the text from 82. Each output pointer may be null.
    if (matchCount) *matchCount = int32_t(b.U32(60));
    if (objectType) *objectType = int16_t(b.U16(80));
    int32_t* corners[] = {x1, y1, x2, y2};
    for (uint32_t i = 0; i < 4; ++i)
        if (corners[i]) *corners[i] = int32_t(b.U32(64 + 4 * i));
    // The caller's buffer is the low 16 bits of matchStringLen, as the block's room is.
    if (matchString && room) b.CopyText(82, matchString, int32_t(room));
    return r;
}

VN_API int32_t VN_TextReplace(int32_t docwinID, int32_t layerID, int32_t searchType, const char* searchString,
                              const char* replaceString, int32_t occurrence, int32_t* matchCount) {
    const char* search = searchString ? searchString : "";
    const char* replace = replaceString ? replaceString : "";
    const size_t replaceLen = strlen(replace);
    // The 85 covers the fields up to 80, a NUL for each string and three spare bytes: strings of 3
    // and 5 characters give 93.
    vn::Block b(uint32_t(strlen(search) + replaceLen) + 85);
    if (!b.p) return vn::kNoMemory;
    const uint32_t fields[] = {uint32_t(docwinID), uint32_t(layerID), uint32_t(searchType), uint32_t(occurrence)};
    for (uint32_t i = 0; i < 4; ++i) b.Put32(60 + 4 * i, fields[i]);
    // The length sent is replaceLen + 1 so that the replacement's own NUL travels with it; an
    // empty replacement is still one byte.
    const int32_t r = vn::SendTextThenBytes("TextReplace", 80, search, replace, replaceLen + 1, b);
    if (r == 0 && matchCount) *matchCount = int32_t(b.U32(60));
    return r;
}

VN_API int32_t VN_PlaceTextFillStyle(int32_t docwinID, int16_t unitType, int32_t x, int32_t y, const char* pText,
                                     uint32_t color, int16_t typeFace, double fontSize, int16_t sizeUnits,
                                     const char* fontName, int16_t angle, int16_t fillStyle) {
    // A null text is refused here, where the search and replace calls take it as an empty string.
    if (!pText) return vn::kBadArgument;
    // fontLen counts the font name's NUL, but textLen does not count the text's; the 104 below
    // makes room for that one.
    const size_t textLen = strlen(pText), fontLen = fontName ? strlen(fontName) + 1 : 0;
    vn::Block b(uint32_t(textLen + fontLen) + 104);
    if (!b.p) return vn::kNoMemory;
    b.PutF64(64, fontSize);
    const uint32_t wide[] = {uint32_t(docwinID), uint32_t(x), uint32_t(y), color};
    for (uint32_t i = 0; i < 4; ++i) b.Put32(72 + 4 * i, wide[i]);
    // Five 16-bit values fill 88 to 97, right up to the text at 98, so another field here would
    // run into it.
    const int16_t narrow[] = {unitType, typeFace, sizeUnits, angle, fillStyle};
    for (uint32_t i = 0; i < 5; ++i) b.Put16(88 + 2 * i, uint16_t(narrow[i]));
    // No font name leaves the zero byte after the text's NUL: an empty name.
    return vn::SendTextThenBytes("PlaceText", 98, pText, fontName, fontLen, b);
}

VN_API int32_t VN_PlaceText(int32_t docwinID, int16_t unitType, int32_t x, int32_t y, const char* pText,
                            uint32_t color, int16_t typeFace, double fontSize, int16_t sizeUnits, const char* fontName,
                            int16_t angle) {
    // The same command with -1 as the fill style, which travels as 0xFFFF at 96.
    return VN_PlaceTextFillStyle(docwinID, unitType, x, y, pText, color, typeFace, fontSize, sizeUnits, fontName, angle,
                                 int16_t(-1));
}

} // extern "C"
