// The DS2 writer: one layer as a whole one-page document or as a layer section of a
// document another caller assembles, and the collect pass that gathers a layer's styles into
// shared tables. Records are built bounded, in memory, and put on the handle whole.
#pragma once

#include "ds2format.h"
#include "vxwrite.h"   // VxStyleTables

#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/obj.h"

#include <cstdint>
#include <vector>

// The caller's options: pointer-wide words.
struct DS2WriteOptions {
    void* mapping;            // the page's import mapping record or NULL
    VXLPARAM unused;
    VxStyleTables* shared;    // NULL: a whole file with tables of its own
    VXLPARAM collect;         // nonzero: only gather styles into `shared`
};

namespace ds2write {

constexpr uint32_t kShort = 0x1, kNoEditData = 0x8;
constexpr int32_t kNoMemory = -6403;
constexpr size_t kElementBuffer = 640000, kMemberBuffer = 160000;
constexpr size_t kMaxVertices = 20000, kMaxTextLines = 50;
enum : int32_t { kMsgUnknown = 33972, kMsgEntity = 33973, kMsgEntities = 33975, kMsgHeader = 33976, kMsgLayer = 33978 };

// One write: records go to `out`, which the entry puts on the handle.
struct Writer {
    OBJ_Object* layer = nullptr;
    const MPL_Map* map = nullptr;
    VxStyleTables* tables = nullptr;
    bool collect = false;
    std::vector<uint8_t> out;
    std::vector<uint8_t> scratch;   // the record being built, kept from element to element
    int32_t depth = 0;
    // The last text's font, kept for the next text of the same specification.
    FontSpec fontSpec{};
    FontObject* font = nullptr;
    FontObject* FontFor(const FontSpec& spec);
    // Per style list, the last record looked up and its number: most elements repeat their
    // neighbour's style, and the lists stay as they are while elements are written.
    struct StyleMemo {
        const STYLE_List* list = nullptr;
        const void* items = nullptr;
        int32_t count = -1;
        size_t n = 0;
        uint8_t bytes[232];
        uint32_t number = 0;
    } styles[8];
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer();
};

uint32_t WriteElement(Writer& w, EEL_OBJECT* e, size_t buffer, bool lookup);
// The record's data for a head: false when it does not fit the element's buffer.
void Record(Writer& w, uint16_t code, uint16_t sub, const uint8_t* data, size_t n);
// A style record of list `list` from a style in the lists' layout; its length (0 for none).
size_t PackStyle(int list, const uint8_t* style, size_t n, uint8_t* out, size_t capacity, const MPL_Map* map);
// A text style's width ratio from its font's size metrics at the map (100,000 without them).
uint32_t WidthRatio(const uint8_t* style, const MPL_Map* map, int32_t height, int32_t width);
void PutMeasure(uint8_t* value, uint8_t* unit, const EEL_MEAS& m);

} // namespace ds2write

uint32_t ds2w_WriteRecord(OBJ_Object* h, uint16_t code, uint16_t sub, uint32_t length, const void* data);
uint32_t ds2w_WriteRecordHead(OBJ_Object* h, uint16_t code, uint16_t sub, uint32_t length);
int32_t ds2w_WritePageRecord(OBJ_Object* h, OBJ_Object* object);
int32_t ds2w_PatchPageRecord(OBJ_Object* h, int64_t record, uint32_t first, uint32_t length);
int32_t ds2w_PatchLayerLength(OBJ_Object* h, int64_t record, uint32_t length);
uint32_t ds2w_CopyStyleTables(VxStyleTables* target, VxStyleTables* source);
uint32_t ds2w_WriteParameterTables(OBJ_Object* h, VxStyleTables* tables, const MPL_Map* map);
uint32_t ds2w_WriteElement(OBJ_Object* layer, OBJ_Object* h, EEL_OBJECT* e, void* buffer, VxStyleTables* tables,
                           int32_t collect, int32_t lookup);
// A metafile element played into a temporary paste of its rectangle (the caller destroys
// it); NULL when the picture cannot be converted.
EEL_OBJECT* ds2w_MetafileToPaste(const EEL_OBJECT* metafile, const MPL_Map* map);
// The write hub's member: a whole one-page file, the hub's context as the mapping record.
int32_t ds2write_WriteLayerFile(OBJ_Object* layer, OBJ_Object* h, void* context);

extern "C" int32_t iEFL_WriteDS2File(OBJ_Object* layer, OBJ_Object* h, DS2WriteOptions* options);
