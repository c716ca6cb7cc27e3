// Decoding one R13 to R2000 object: the object start with its extended data, the common
// entity data, the two dispatchers of each reader and the decoders of table records and
// non-graphic objects they call.
#pragma once

#include "dwg13prs_eed.h"
#include "dwg13prs_state.h"

namespace dwg13 {

enum Kind : uint16_t {
    kText = 1,
    kSeqend = 6,
    kInsert = 7,
    kMultipleInsert = 8,
    kVertex2D = 10,
    kVertexPface = 13,
    kVertexPfaceFace = 14,
    kViewport = 34,
    kRegion = 37,
    kBody = 39,
    kDictionary = 42,
    kMText = 44,
    kLeader = 45,
    kTolerance = 46,
    kBlockControl = 48,
    kBlockHeader = 49,
    kLayerControl = 50,
    kLayer = 51,
    kStyle = 53,
    kLinetypeControl = 56,
    kLinetype = 57,
    kView = 61,
    kUcs = 63,
    kVport = 65,
    kAppId = 67,
    kDimStyle = 69,
    kViewportHeader = 71,
    kGroup = 72,
    kMlineStyle = 73,
    kOle2Frame = 74,
    kXrecord2000 = 79,
    kTableStyle = 0xFFEF,
    kAcadTable = 0xFFF0,
    kSortentsTable = 0xFFF1,
    kDimAssoc = 0xFFF2,
    kLayout = 0xFFF3,
    kWipeoutVariables = 0xFFF4,
    kWipeout = 0xFFF5,
    kSpatialFilter = 0xFFF7,
    kImage = 0xFFF9,
    kImageDef = 0xFFFB,
    kRasterVariables = 0xFFFC,
};

inline bool IsDimension(uint16_t kind) { return kind >= 20 && kind <= 26; }

// The table and object decoders of one reader (dwg13prs_tables.cpp): 0, or -1 for a kind
// without decoder.
int32_t DecodeTable(Dwg13State& s, bool r2000, uint16_t kind);
int32_t DecodeBlockHeader(Dwg13State& s, bool r2000);
// What a decode left in the entity body of its kind (an insert's dictionaries, dimension style
// overrides, a viewport's frozen layers) freed, the body cleared.
void FreeBodyLists(Dwg13State& s);
// The lists of the kinds with lists or embedded data (dwg13prs_lists.cpp), the body kept.
void FreeListBody(Dwg13State& s);
// The lists the object record holds (a dictionary's entries, a group's members, a spatial
// filter's points) freed.
void FreeObjectLists(Dwg13State& s);
// Extended data of the current object from its kept size code on (dwg13prs_objects.cpp);
// dropped: read past, nothing kept and no block special.
int32_t ReadEed(Dwg13State& s, bool r2000, bool dropped);
// R2000: the entity-mode bits the object start left, as a reactor count's BL code and the BS
// code of the name that follows.
uint32_t ReactorCode2000(const Dwg13State& s);
// R2000 common entity data from the colour on: colour, line type scale and flags,
// invisibility, lineweight.
void ReadCommonTail2000(Dwg13State& s);
uint32_t NameCode2000(const Dwg13State& s);
// R2004's colour field; indexForm: bits 15 and 14 together give an index without a BL.
int32_t Colour2004(bool indexForm);
// The common data's end after an IMAGE's, WIPEOUT's or proxy's own start: a colour whose
// bit 15 brings a true colour, line type scale, the BYLAYER bit, invisibility, lineweight.
void ReadCommonTail2004(Dwg13State& s, bool invisibleBitOnly);

} // namespace dwg13

#ifdef __cplusplus
extern "C" {
#endif

int32_t dwg13_DecodeEntity(void);
int32_t dwg15_DecodeEntity(void);
int32_t dwg13_DecodeObject(void);
int32_t dwg15_DecodeObject(void);
void dwg13_ReadObjectStart(void);
void dwg15_ReadObjectStart(void);
void dwg13_ReadEntityCommon(void);
void dwg15_ReadEntityCommon(void);
int32_t dwg13_ReadEed(void);
int32_t dwg15_ReadEed(void);
// One item into value; its size is taken from *remaining. Gives its type code.
int32_t dwg13_ReadEedItem(Dwg13EedValue* value, int32_t* remaining);
int32_t dwg15_ReadEedItem(Dwg13EedValue* value, int32_t* remaining);
void dwg13_ReadDimStyleOverride(AcdDimStyleOverride* record, int32_t* remaining);
void dwg15_ReadDimStyleOverride(AcdDimStyleOverride* record, int32_t* remaining);
void dwg13_ReadViewportEed(int32_t* remaining);
void dwg15_ReadViewportEed(int32_t* remaining);
int32_t dwg13_MayCarryEed(uint16_t kind);
void dwg15_ReadBlockControl(void);
int32_t dwg15_FindRefOfKind(int32_t kind);

// The entity decoders and the proxy graphics decoder the dispatchers hand kinds to
// (dwg13prs_entities.cpp).
int32_t dwg13_DecodeEntityKind(uint16_t kind);
int32_t dwg15_DecodeEntityKind(uint16_t kind);
int32_t dwg13_DecodeProxyGraphics(int32_t leadBits);
int32_t dwg15_DecodeProxyGraphics(void);

// ---- R2004 (dwg13prs_objects.cpp, dwg2004prs_table.cpp, dwg13prs_proxy.cpp, dwg13prs_tail.cpp) ----
// The entity pass's dispatcher: 0, or -1 for an entity to skip.
int32_t dwg2004_DecodeEntity(void);
// The common entity data every R2004 entity starts with: its extended data, graphic, entity
// mode, colour (bit 31 a true colour), line type scale and flags, invisibility, lineweight.
void dwg2004_ReadEntityCommon(void);
// Extended data blocks from the first block's size on: 0, or -1 when the reads ran past the
// object's data. pass: 3 resolves application names and keeps the selected blocks.
int32_t dwg2004_ReadEed(int32_t size, int32_t pass);
int32_t dwg2004_ReadEedItem(Dwg13EedValue* value, int32_t* remaining);
int32_t dwg2004_AppendEedItem(EedList* list, const Dwg13EedValue* value);
void dwg2004_ReadDimStyleOverride(AcdDimStyleOverride* record, int32_t* remaining);
void dwg2004_ReadViewportEed(int32_t* remaining);
int32_t dwg2004_DecodeProxyGraphics(void);
// TABLESTYLE into the table record area (0, or -1 when its extended data runs past the
// object); ACAD_TABLE into the body (0, or -1 when the table is rejected: cells of another
// type, counts the object cannot hold, no indexed style; -6403 when a text cannot be held).
int32_t dwg2004_DecodeTableStyle(void);
int32_t dwg2004_DecodeAcadTable(void);
// REGION, 3DSOLID and BODY (dwg2004prs_acis.cpp): their ACIS blocks into the body's list,
// then the owner block and layer searched for in the handle data. 0; -1 for a block that
// cannot be read (the records appended so far stay), -6403 when memory runs out.
int32_t dwg2004_DecodeAcis(void);
// One binary block ("ACIS BinaryFile" to 16 bytes past the first "End") into record: 0 or -1.
int32_t dwg2004_ReadAcisBinary(AcdChunk* record);
void dwg2004_SkipAcisWires(uint32_t n);
// The handle data searched bit by bit for a reference of one of codes (0xFFFFFFFF first: any)
// naming an object of kind target; a BLOCK_HEADER owner found goes on to the layer (code 5).
// 0 when filed, -1 past limit steps.
int32_t dwg2004_ScanAcisHandles(const uint32_t* codes, uint32_t count, int32_t target, uint32_t limit);

#ifdef __cplusplus
}
#endif
