// The document object (kind 44): a snapshot of the page and note settings and of the
// section in force, with the colour table and the document information.
//
// Ownership: words 7 to 9 hold one reference each.
#pragma once

#include "etxobj.h"
#include "etxstate.h"

#include <cstdint>

namespace etx {

struct EtxPageSetup {
    uint32_t pageFlags;   // bit 0 no column balancing, bit 1 right-to-left document
    uint16_t pageBorder;  // \pgbrdropt given
    uint16_t pagePresent;
    int32_t width, height;
    int32_t firstPage;
    uint32_t noteFlags;   // bit 0 endnotes, bit 1 at the page bottom, bits 2-3 8 at the end, bits 4-5 restart
    uint16_t noteStart, noteStyle;
    EtxObject* section;
    EtxObject* colourTable;
    EtxObject* docSettings;
};
inline EtxPageSetup* PageSetupOf(EtxObject* o) {
    return o && o->kind == kPageSetup ? static_cast<EtxPageSetup*>(Body(o)) : nullptr;
}

void FillDocumentRoutines(KindRoutines* table);
EtxObject* etxPageSetupCreate(EtxReaderState* state);
EtxObject* etxPageSetupClone(EtxObject* object);
int32_t etxPageSetupRelease(EtxObject* object);
void etxPageSetupEach(EtxObject* object);
EtxObject* etxPageSetupSection(EtxObject* object);
EtxObject* etxPageSetupColourTable(EtxObject* object);
EtxObject* etxPageSetupDocSettings(EtxObject* object);
void etxPageSetupSetSection(EtxObject* object, EtxObject* section);
void etxLayoutTakeDefault(int16_t* layoutContext, const int16_t* record);

inline EtxObject* EtxDocumentCreate(EtxReaderState* state) { return etxPageSetupCreate(state); }
inline void EtxDocumentSetSection(EtxObject* d, EtxObject* s) { etxPageSetupSetSection(d, s); }
inline EtxObject* EtxDocSections(EtxObject* d) { return etxPageSetupSection(d); }

}  // namespace etx
