// The writer of the engine's own vector file: what its file level, its element records and
// its style-referencing dialect share. Every record is built in a bounded work buffer and
// put on the storage handle it was given; the caller owns whole-file replacement.
#pragma once

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/style.h"

#include <cstddef>
#include <cstdint>

// The eleven words of a document's style lists (property 164 of its root).
using VxStyleTables = DOC_StyleRecord;

namespace vxwrite {

constexpr size_t kWorkBuffer = 320000;
constexpr size_t kElementBuffer = 80000;   // the longest head record an element may build
constexpr size_t kSymbolBuffer = 160000;
constexpr uint32_t kStatusShort = 0x1, kStatusNoBuffer = 0x2, kStatusNoEditData = 0x8;
constexpr int32_t kNoMemory = -6403;

enum : int32_t { kMsgUnknown = 33972, kMsgEntity = 33973, kMsgEntities = 33975, kMsgHeader = 33976, kMsgLayer = 33978 };

// One write: the handle, the work buffer and the tables the element records refer to.
struct Writer {
    OBJ_Object* layer = nullptr;
    OBJ_Object* h = nullptr;
    uint8_t* buffer = nullptr;
    size_t capacity = 0;
    uint8_t* staged = nullptr;   // the record Body built in the batch, until PutRecord takes it
    const MPL_Map* map = nullptr;
    OBJ_Object* view = nullptr;          // the layer's default view descriptor
    VxStyleTables* source = nullptr;     // the document's own tables
    VxStyleTables* target = nullptr;     // the file's (NULL: style numbers kept as they are)
    int32_t depth = 0;
    // Records of the next top-level group, asked for one a member written, so that its
    // first read (its deleted members' removal) finds them at hand.
    const EEL_OBJECT* ahead = nullptr;
    char lastFont[81] = {};   // the font last looked up, and whether files embed it
    bool lastFontEmbeds = false;
};

// The record's bytes, zeroed; NULL when `length` does not fit the work buffer's `limit`.
uint8_t* Body(Writer& w, size_t length, size_t limit = kElementBuffer);

// Records are batched per handle: Tell and SeekTo write the batch first, Finish at the end
// of every entry (kStatusShort when the batch could not be written).
bool Emit(OBJ_Object* h, const void* data, size_t n);
// Room for n bytes at the end of the batch, filled by the caller; NULL when n does not fit
// a batch or the batch before could not be written.
uint8_t* Reserve(OBJ_Object* h, size_t n);
uint32_t Finish(OBJ_Object* h);
// The record that Body built in the batch at `body`, taken with its head; false when the
// batch moved on in between.
bool TakeStaged(OBJ_Object* h, uint8_t* body, uint16_t code, uint16_t sub, uint32_t length);
int64_t Tell(OBJ_Object* h);
bool SeekTo(OBJ_Object* h, int64_t at);
void Log(int32_t id, VXLPARAM a = 0);

// Element attributes in the file's forms.
void PutMeas(uint8_t* value, uint8_t* unit, const EEL_MEAS& m);
void PutPoint(uint8_t* at, const EEL_POINT& p, int32_t x0, int32_t y0);
void PutMer(uint8_t* at, const EEL_MER& m, int32_t x0, int32_t y0);
uint8_t FlagByte(const EEL_OBJECT* e);
uint8_t GroupFlagByte(uint32_t groupFlags);
// The name cut before a blank and a bracketed alias, at most 80 characters.
void PutFontName(uint8_t* at, const char* name);
// Adds the font of a text to the file's font list when it is one that files embed.
void NoteFont(Writer& w, const char* name);

constexpr size_t kMaxPoints = kWorkBuffer / 8;   // a points record fits the work buffer

// One element being written: its records carry its attribute as their sub.
struct Element {
    Writer& w;
    EEL_OBJECT* e;
    int32_t x0, y0;
    uint16_t sub;
};
uint32_t PutRecord(Element& c, uint16_t code, uint32_t length);   // the work buffer's bytes
uint32_t PointsRecord(Element& c, uint16_t code, const EEL_POINT* p, size_t n);
uint32_t BytesRecord(Element& c, uint16_t code, const void* data, size_t n);
// Two pairs of points in the 64 bytes of a cloud's or crossout's points record, the upper
// half 0.
uint32_t FourPointsRecord(Element& c, uint16_t code, const EEL_POINT* a, const EEL_POINT* b);
uint32_t PasteStream(Element& c, uint16_t code, bool v3);
const char* KindName(int32_t cls);
// A formatted text as the plain elements the text library lays it out into, in either dialect.
uint32_t WriteFormatted(Writer& w, EEL_OBJECT* e, int32_t x0, int32_t y0, bool styles);
// A path's factor in thousandths, truncated and kept within 32 bits.
int32_t Thousandths(float v);

} // namespace vxwrite

// The library's named operations; the readers use the last two too.
uint32_t vxwrite_WriteRecord(OBJ_Object* h, uint16_t code, uint16_t sub, uint32_t length, const void* data);
uint32_t vxwrite_WriteRecordHeader(OBJ_Object* h, uint16_t code, uint16_t sub, uint32_t length);
void vxwrite_ConvertMeasure(const EEL_MEAS& m, uint8_t* unit, int32_t* value);
int32_t vxwrite_CopyStyle(int32_t number, int32_t kind, VxStyleTables* source, VxStyleTables* target);
uint32_t vxwrite_WriteElement(vxwrite::Writer& w, EEL_OBJECT* e, int32_t x0, int32_t y0);
uint32_t vxwrite_WriteElement65(vxwrite::Writer& w, EEL_OBJECT* e, int32_t x0, int32_t y0);
uint32_t vxwrite_WriteLayer65(OBJ_Object* layer, OBJ_Object* h, VxStyleTables* tables);
// The layer's line styles, levels, hatches and bitmap patterns (33975 logged on failure).
uint32_t vxwrite_WriteLayerTables(vxwrite::Writer& w, bool all);
// Header, 1000, 1001 and 1006 of a layer file in either dialect.
uint32_t vxwrite_WriteLayerHead(vxwrite::Writer& w, int32_t taggedType, uint8_t version, uint8_t subVersion);

// A layer as a whole file; the write hub's member for the engine's own format.
int32_t vxwrite_WriteLayerFile(OBJ_Object* layer, OBJ_Object* h, void* tables);

// The entries.
extern "C" int32_t iEFL_WriteVXFile(OBJ_Object* layer, OBJ_Object* h, VxStyleTables* tables);
extern "C" int32_t iEFL_WriteSelectedObjectsAsSymbol(OBJ_Object* layer, OBJ_Object* h, const char* header,
                                                     const char* symbol);
extern "C" int32_t iEFL_WriteObjectAsSymbol(OBJ_Object* layer, EEL_OBJECT* e, OBJ_Object* h, const char* header,
                                            const char* symbol);
extern "C" int32_t iEFL_WriteObject(OBJ_Object* layer, EEL_OBJECT* e, OBJ_Object* h, const char* header,
                                    const char* symbol);
extern "C" int32_t iEFL_WriteParameterTables(OBJ_Object* h, VxStyleTables* tables, VxStyleTables* shared);
extern "C" int32_t iEFL_WriteEmbeddedFontList(OBJ_Object* h, STYLE_List* fonts);
