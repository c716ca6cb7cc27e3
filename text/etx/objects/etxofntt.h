// The font table (text object kind 18): the document's fonts by number, its default fonts,
// the size factors of the named size classes, the Far-East defaults, the font remap table
// and the font descriptions made per font.
#pragma once

#include "etxarray.h"
#include "etxobj.h"
#include "etxstate.h"

#include "vx/fnt.h"

#include <cstdint>

namespace etx {

inline constexpr int32_t kFaceMax = 80;  // longer face names are cut

struct EtxFontRecord {
    int32_t number;  // kPropUnset or negative: appended under the next free number
    int16_t family;
    uint8_t charset;
    uint8_t pitch;
    char face[kFaceMax + 1];
    char altFace[kFaceMax + 1];
};

struct EtxFontEntry {
    EtxFontRecord font;
    int32_t descCount, descCapacity;
    EtxObject** descs;  // one reference each
};

enum { kFactorFine, kFactorSmall, kFactorLarge, kFactorVLarge, kFactorXLarge, kFactorSup, kFactorSub, kFactorSCaps };

struct FontTable {
    EtxKeyedList* fonts;
    RemapTbl* remap;  // owned
    uint32_t revision;  // changed whenever an entry or its descriptions may have
    EtxObject* owner;
    uint16_t defaultFont, assocDefault;
    uint16_t sizeFactors[8];  // per mille
    int32_t farEast;
    uint8_t farEastCharset;
    uint16_t farEastDefaults[4];  // for 134, 128, 129, 136
    int32_t noLead;
};

inline FontTable* FontTableOf(EtxObject* o) {
    return o && o->kind == kFontTable ? static_cast<FontTable*>(Body(o)) : nullptr;
}

// Takes over the remap table (NULL makes a new one); NULL when memory fails.
EtxObject* etxofntt_Create(uint16_t defaultFont, uint16_t assocDefault, RemapTbl* remap);
void etxofntt_ReadDocumentValues(EtxObject* table, const EtxReaderState* state);
int32_t etxofntt_RemapRevision(EtxObject* table);
// A description found for a format stays the one found while the revision stays.
uint32_t etxofntt_Revision(EtxObject* table);
// The font's number, or 0xFFFFFFFF when memory fails (the table unchanged).
uint32_t etxofntt_AddFont(EtxObject* table, const EtxFontRecord* record);
int32_t etxofntt_FindByFace(EtxObject* table, const char* face);
// The entry of a number; the default font's (made on demand) for an unset or unknown one.
EtxFontEntry* etxofntt_Entry(EtxObject* table, int32_t number);
int32_t etxofntt_Family(EtxObject* table, int32_t number);
int32_t etxofntt_FarEastDefault(EtxObject* table, int32_t charset);
int32_t etxofntt_SizeFactor(EtxObject* table, const EtxCharFormat* format);
int32_t etxofntt_RegisterDescription(EtxObject* table, int32_t number, EtxObject* description);
void etxofntt_DropDescriptions(EtxObject* table);
// Cut to kFaceMax bytes and terminated.
void etxofntt_CopyFace(char* to, const char* from);

}  // namespace etx
