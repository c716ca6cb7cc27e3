// The page object (kind 54): a laid-out page as the page layout hands it out inside a
// formatted-text element. It owns the page's element group, keeps the header and footer sizes
// the formatted-document exports report and, on pages of spreadsheets, draws the column
// letters above the sheet.
//
// Ownership: the page owns its group and its column table and holds one reference of its row.
#pragma once

#include "etxobj.h"

#include "vx/eel.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kPageColumnsMax = 256;

// What the column letters read of a spreadsheet row: its spreadsheet value (letters only for
// 1), the column count, the left edge and each column's right edge, twips.
struct EtxPageColumns {
    int32_t spreadsheet;
    int32_t count;
    int32_t left;
    int32_t right[kPageColumnsMax];
};

struct EtxPage {
    EEL_OBJECT* group;
    EtxObject* row;
    EtxPageColumns* columns;  // only when the row has a column
    int32_t leftMargin, topMargin, bottomMargin;
    EtxBox extent;
    uint16_t pageNumber;
    char name[32];
};
EtxPage* EtxPageOf(EtxObject* object);

// Takes `pageGroup` and `extra` (both, also when it fails: they are destroyed then).
EtxObject* EtxPageCreate(EEL_OBJECT* pageGroup, EEL_OBJECT* extra, EtxObject* row, const EtxPageColumns* columns,
                         int32_t leftMargin, int32_t topMargin, int32_t bottomMargin, const EtxBox* extent,
                         uint16_t pageNumber, const char* name);
int32_t EtxPageHeaderSize(EtxObject* page);
int32_t EtxPageFooterSize(EtxObject* page);
// The page object a formatted-text element carries, or 0.
EtxObject* EtxPageOfElement(const EEL_OBJECT* element);
// The label of column k from 0: "A".."Z", "AA".., "IV" for 255.
void EtxPageColumnLabel(int32_t k, char out[3]);
// 1 when rendering into `view` draws the column letters.
int32_t EtxPageDrawsLetters(EtxObject* page, OBJ_Object* view);

}  // namespace etx
