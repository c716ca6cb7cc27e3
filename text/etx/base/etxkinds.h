// The 57 kinds of text objects and the sizes of their bodies. Some kinds go by two names
// in this library's modules; the second name of each is given beside its number.
#pragma once

#include <cstdint>

namespace etx {

enum Kind : int32_t {
    kAnnotation = 0,
    kAnnotationIdText = 1,
    kAnnotationAuthorText = 2,
    kBookmark = 4,
    kColourTable = 6,
    kDateField = 9,
    kDrawingObject = 11,
    kShape = 12,
    kField = 14,
    kFormField = 15,
    kFontTable = 18,
    kFootnote = 19,
    kFrame = 20,
    kDocument = 21,          // also the separator object (no body)
    kReaderStateRecord = 22, // also the document information (60 bytes)
    kLineLayoutRecord = 23,  // also the horizontal gap
    kLine = 24,              // also the embedded object
    kLineModuleRecord = 25,  // also the style properties
    kParaNumberText = 29,
    kParaNumbering = 30,
    kPicture = 31,
    kStringModuleA = 34,     // also the style
    kStringModuleB = 35,     // also the style sheet
    kTab = 37,
    kTitleText = 39,
    kFormattedPage = 40,
    kBlock = 41,
    kGroup = 42,             // also the object list
    kPageBreak = 43,         // also the header/footer object
    kPageSetup = 44,         // also the document object (40 bytes)
    kSection = 45,
    kTableRow = 46,
    kTableCell = 47,
    kParagraph = 48,
    kTextRun = 49,
    kSpecialChar = 50,
    kCharFormat = 51,        // also the font description
    kRowModuleRecord = 52,   // also the paragraph format object
    kString = 53,
    kPage = 54,
    kDelay = 55,
    kFormFieldListText = 56,
    kKindCount = 57,
};

// Body bytes per kind; -1 for 16 and 17, of which no object exists.
inline constexpr int32_t kBodySize[kKindCount] = {
    80, 8, 8, 8, 12, 12, 12, 8, 12, 20,        // 0-9
    8, 108, 156, 8, 44, 48, -1, -1, 68, 44,    // 10-19
    112, 0, 60, 24, 20, 12, 8, 8, 8, 40,       // 20-29
    36, 224, 12, 12, 56, 4, 8, 52, 8, 8,       // 30-39
    36, 372, 8, 12, 40, 392, 580, 8, 16, 52,   // 40-49
    48, 1336, 504, 8, 32884, 32, 8,            // 50-56
};

// Kinds whose body is a string (a pointer and a 16-bit length).
inline constexpr bool IsStringKind(int32_t kind) {
    switch (kind) {
    case 1: case 2: case 3: case 7: case 10: case 13: case 26: case 27: case 28:
    case 36: case 38: case 39: case 53: case 56:
        return true;
    default:
        return false;
    }
}

}  // namespace etx
