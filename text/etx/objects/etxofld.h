// The objects the field and footnote readers make: a field (kind 14), evaluated once when it
// is made, shows its computed result as its only child; a footnote (kind 19) keeps its note
// text out of the body for the page layout's note area.
//
// Ownership: each object owns its lists and holds one reference of its font.
#pragma once

#include "etxobj.h"
#include "etxoffld.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

struct EtxField {
    uint32_t flags;  // bit 0 \fldpriv, 1 \flddirty, 2 \fldlock, 3 \fldedit
    EtxObject* instruction;
    EtxObject* storedResult;
    uint32_t code;
    EtxBox extent;
    EtxObject* result;  // linked below the field: its parent, next and previous are the field
};
inline EtxField* FieldOf(EtxObject* o) { return o && o->kind == kField ? static_cast<EtxField*>(Body(o)) : nullptr; }

struct EtxFootnote {
    uint32_t unused[6];
    EtxObject* text;
    uint32_t flags;  // bit 0 queued on the current page, 1 automatic number, 2 number made, 3 text put
                     // at the end it is kept for (an endnote)
    EtxObject* document;
    EtxObject* markFont;
    EtxObject* mark;
};
inline EtxFootnote* FootnoteOf(EtxObject* o) {
    return o && o->kind == kFootnote ? static_cast<EtxFootnote*>(Body(o)) : nullptr;
}

// The classification of an instruction.
enum : uint32_t {
    kFieldStored = 0,
    kFieldDate = 1,
    kFieldCreateDate = 2,
    kFieldSaveDate = 3,
    kFieldDigitDate = 4,
    kFieldCodePairDate = 5,
    kFieldPage = 6,
    kFieldSymbol = 7,
    kFieldIncludePicture = 8,
    kFieldSet = 9,
    kFieldNumPages = 10,
    kFieldFileName = 11,
    kFieldLastPage = 12,
    kFieldCheckBox = 13,
    kFieldPageRefToc = 14,
    kFieldDropDown = 15,
    kFieldFormText = 16,
    kFieldEquation = 17,
    kFieldSpreadsheet = 18,
    kFieldAdvance = 19,
};

void FillFieldRoutines(KindRoutines* table);

// Takes one more reference of the lists it is given and evaluates the instruction; NULL when
// memory fails.
EtxObject* EtxFieldCreate(EtxObject* instruction, EtxObject* storedResult, EtxReaderState* state);
// The code of an instruction (leading spaces skipped, ASCII letters compared without case) and
// where its argument begins. The instruction may be changed: DOCPROPERTY's curly quotes become
// straight ones.
uint32_t EtxFieldClassify(char* instruction, int32_t length, int32_t* argument);
// The extent of an ADVANCE field (empty for every other field): directions u, d, l, r, x, y,
// the distance in points (negative as 0, more than kAdvanceMaxPoints as that) in twips.
inline constexpr int64_t kAdvanceMaxPoints = 32767;
const EtxBox* EtxFieldExtent(EtxObject* field, EtxObject* anchorParagraph, int32_t measuring,
                             const struct EtxLayoutState* state, const struct EtxLayoutContext* context);
// The direction code of an ADVANCE field (u 4, d 1, l 2, r 3, x 5, y 6), 0 for other fields.
int32_t EtxFieldAdvanceDirection(EtxObject* field);

// The hand-off to the picture objects: a linked picture for INCLUDEPICTURE (the stored
// result's last picture, or NULL for a new one, linked to the resolved folder and name), and
// the picture mode of the pictures of an EMBED Equation or Excel field. The picture module's
// by default; a test puts its own in, a NULL member keeping the picture module's.
struct EtxFieldPictureServices {
    EtxObject* (*linkPicture)(EtxObject* storedPicture, const char* folder, const char* name,
                              EtxReaderState* state);
    void (*setMode)(EtxObject* picture, int32_t mode);
};
void SetEtxFieldPictureServices(const EtxFieldPictureServices& given, EtxFieldPictureServices* previous = nullptr);

}  // namespace etx
