// Operations of the object list (kind 42), the general container of the tree, and the
// small kinds 23 (horizontal gap) and 25 (style properties).
#pragma once

#include "etxobj.h"

#include <cstdint>
#include <string>

namespace etx {

EtxObject* EtxListDetachFirst(EtxObject* list);
EtxObject* EtxListDetachLast(EtxObject* list);
void EtxListInvalidate(EtxObject* list);
// A string (kind 53) of the plain text of every child in order; at the 16-bit limit the
// text so far. NULL when memory fails.
EtxObject* EtxListJoinText(EtxObject* list);
// The joined text of a whole subtree, as plain bytes (no length limit), for callers that
// want the text of a document.
void EtxTreeText(EtxObject* root, std::string* out);
int32_t EtxListMeasure(EtxObject* list, EtxBox* out);
EtxObject* EtxListFirstParagraph(EtxObject* list);
int32_t EtxListParagraphCount(EtxObject* list);
// The font goes to every run and paragraph; the caller's reference is given up.
int32_t EtxListSetFont(EtxObject* list, EtxObject* font);
int32_t EtxListDuplicateFirstParagraph(EtxObject* list);
int32_t EtxListInsertMark(EtxObject* list, EtxObject* mark);
int32_t EtxListContentWidth(EtxObject* list, int32_t* width, const EtxBox* frameExtent, int32_t available);
int32_t EtxListHasRightToLeft(EtxObject* list);

// The text properties of a text shape (shape types 136 to 175) and its box.
struct EtxShapeText {
    const void* fontName;  // 8-bit, or UTF-16 that starts with the byte-order mark 0xFEFF
    int32_t fontNameBytes;
    uint8_t bold, italic, underline, shadow, smallCaps, strike;
    int32_t alignment;  // 0 stretched, 1 centred, 2 left, 3 right, 4 letter-, 5 word-justified
    int32_t vertical;
    uint16_t lineCount;  // set by the fitting
    int32_t width, height;
    int32_t filled;
    uint32_t fillColour;
    int32_t lined;
    uint32_t lineColour;
};
// Fits the text of a shape into the shape's box: one font description sized and scaled
// for the box (or one per run for stretched and letter-justified lines). -1 when the list
// has no font to start from.
int32_t EtxListFitShapeText(EtxObject* list, EtxShapeText* shape);

EtxObject* EtxGapCreate(int32_t width, int32_t height);
EtxObject* EtxStylePropsCreate(const uint32_t words[3]);
void FillListRoutines(KindRoutines* table);

}  // namespace etx
