// Section objects (kind 45): the properties of a section with their fallbacks, its headers
// and footers, the row that leads to its content and its title.
//
// Ownership: a section owns its headers, its row and its title text.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kMaxColumns = 24;

struct EtxSectionProps {
    uint32_t flags;  // bit 0 line between, 1 landscape, 2 right to left, 3 restart numbers,
                     // 4 page grows in width, 5 in height, 6 title page, 7 the endnotes of the
                     // section stand at its end
    uint16_t breakKind, spare;
    int32_t pageWidth, pageHeight;
    int32_t marginLeft, marginRight, marginTop, marginBottom, gutter;
    uint32_t facingPages;
    int32_t headerY, footerY;
    uint16_t firstPage, pageFormat, verticalAlign;
    int16_t columns;
    int32_t widths[kMaxColumns];
    int32_t gaps[kMaxColumns];
    EtxBorder borders[4];  // top, left, bottom, right
    int32_t borderOptions;
    uint32_t borderFlags;
};

struct EtxSection {
    EtxSectionProps props;
    EtxObject* headers[12];
    EtxObject* row;
    char* title;
};
inline EtxSection* SectionOf(EtxObject* o) {
    return o && o->kind == kSection ? static_cast<EtxSection*>(Body(o)) : nullptr;
}

void FillSectionRoutines(KindRoutines* table);
void EtxSectionPropsFromState(EtxReaderState* state, EtxSectionProps* out);
EtxObject* EtxSectionCreate(EtxReaderState* state);
void EtxSectionSetBreak(EtxObject* section, uint16_t word);
uint16_t EtxSectionBreak(EtxObject* section);
const EtxSectionProps* EtxSectionPropsOf(EtxObject* section);
const char* EtxSectionTitle(EtxObject* section);

}  // namespace etx
