// Text objects: a header of links, kind and reference count followed by the kind's body;
// behaviour per kind through tables of 57 slots per operation, filled on first use.
// Sibling chains are threaded through the parent: the first child's prev and the last
// child's next point at the parent.
//
// Ownership: etxobj_Create and etxobj_Copy give one reference, etxobj_Clone adds one,
// etxobj_Release gives one back. A linked object is unlinked before its last reference goes.
#pragma once

#include "etxkinds.h"

#include <cstdint>

struct FontObject;

namespace etx {

// A sheet holds a cell mark and a run a cell: the few bits a kind keeps for itself (a run's
// flags and character set, a cell's span) sit in the header's spare bytes, so that such an
// object ends on the 4 bytes below a block boundary of the memory manager, not 4 past it.
struct EtxObject {
    EtxObject* next;
    EtxObject* prev;
    EtxObject* parent;
    int32_t refCount;
    int8_t kind;
    uint8_t small8;    // the kind's own
    uint16_t small16;  // the kind's own
};
static_assert(sizeof(EtxObject) == 32);

inline void* Body(EtxObject* o) { return o + 1; }
inline const void* Body(const EtxObject* o) { return o + 1; }

struct EtxBox {
    int32_t left, width, width2, ascent, descent, flags;
};

struct EtxPlacement {
    int32_t x, y;
    float scaleX, scaleY, extraScaleX;
    int32_t rotation;  // tenths of a degree
};

struct EtxRect {
    int32_t xMin, xMax, yMin, yMax;
};

// The slots of one kind; a NULL slot gives the operation's default.
struct KindRoutines {
    int32_t (*release)(EtxObject*);  // non-zero: the routine kept or disposed of the block
    EtxObject* (*copy)(const EtxObject*);
    int32_t (*appendChild)(EtxObject* parent, EtxObject* child);
    int32_t (*prependChild)(EtxObject* parent, EtxObject* child);
    EtxObject* (*firstChild)(EtxObject*);
    EtxObject* (*lastChild)(EtxObject*);
    void (*firstChildRemoved)(EtxObject* parent, EtxObject* child);
    void (*lastChildRemoved)(EtxObject* parent, EtxObject* child);
    const EtxBox* (*getBox)(EtxObject*);
    int32_t (*getRangeBox)(EtxObject*, int16_t first, int32_t count, EtxBox* prefix, EtxBox* range, int32_t* slant);
    void (*resetLayout)(EtxObject*);
    int32_t (*layoutClass)(EtxObject*);
    EtxObject* (*getFont)(EtxObject*);
    int32_t (*splitFirstChar)(EtxObject*);
    // The standard description (an edit element) that the object keeps; NULL for none.
    void* (*getStdObj)(EtxObject*, int32_t flag, void* reserved);
    const char* (*getText)(EtxObject*, int16_t* length, int16_t* second);
    int32_t (*replaceText)(EtxObject*, int32_t first, int32_t count, const char* text, int32_t length);
    int32_t (*render)(EtxObject*, void* view, void* layer, void* target, void* context, const EtxPlacement*);
    void (*freeStdText)(EtxObject*);
    // A character format's font object and character set, for measuring the runs that use it.
    FontObject* (*fontObject)(EtxObject*, int32_t* charset);
    // Bit 1 hidden content (dropped by the group reader unless hidden text is shown), bit 2
    // complex script or right to left.
    int32_t (*flags)(EtxObject*);
};

// The filled tables, indexed by kind; a module that is not part of the first filling writes
// its slots here.
KindRoutines* etxobj_Routines();
// Each kind's module writes its routines here when the tables are first filled.
void FillGroupRoutines(KindRoutines* table);
void FillStringRoutines(KindRoutines* table);
void FillColourTableRoutines(KindRoutines* table);
void FillFrameRoutines(KindRoutines* table);
void FillStyleRoutines(KindRoutines* table);
void FillFontRoutines(KindRoutines* table);
void FillTextRunRoutines(KindRoutines* table);
void FillSourceRoutines(KindRoutines* table);
void FillParagraphRoutines(KindRoutines* table);
void FillTabRoutines(KindRoutines* table);
void FillSpecialCharRoutines(KindRoutines* table);
void FillListRoutines(KindRoutines* table);
void FillDocInfoRoutines(KindRoutines* table);
void FillDocumentRoutines(KindRoutines* table);
void FillSectionRoutines(KindRoutines* table);
void FillRowRoutines(KindRoutines* table);
void FillAnnotationRoutines(KindRoutines* table);
void FillNumberingRoutines(KindRoutines* table);
void FillFieldRoutines(KindRoutines* table);
void FillHeaderRoutines(KindRoutines* table);
void FillPageRoutines(KindRoutines* table);
void FillFmtPageRoutines(KindRoutines* table);
void FillPictureRoutines(KindRoutines* table);
void FillEmbedRoutines(KindRoutines* table);
void FillFootnoteRoutines(KindRoutines* table);
void FillShapeRoutines(KindRoutines* table);
void FillDrawingRoutines(KindRoutines* table);

EtxObject* etxobj_Create(int32_t kind, int32_t bodySize);
EtxObject* etxgroup_Create();
EtxObject* etxobj_Clone(EtxObject* o);
void etxobj_Release(EtxObject* o);
EtxObject* etxobj_Copy(const EtxObject* o);

// The text source's continuation of a delay object (kind 55): replaces it in its chain by
// what was read; 0 when it did. Without a resolver delay objects are walked like others.
using DelayResolver = int32_t (*)(EtxObject* delay);
void etxobj_SetDelayResolver(DelayResolver resolver);

EtxObject* etxobj_Next(EtxObject* o);
EtxObject* etxobj_Prev(EtxObject* o);
EtxObject* etxobj_Parent(const EtxObject* o);
int32_t etxobj_IsLinked(const EtxObject* o);
EtxObject* etxobj_FirstChild(EtxObject* o);
EtxObject* etxobj_LastChild(EtxObject* o);
EtxObject* etxobj_WalkNext(EtxObject* o);
EtxObject* etxobj_WalkNextRaw(EtxObject* o);

int32_t etxobj_InsertBefore(EtxObject* o, EtxObject* added);
int32_t etxobj_InsertAfter(EtxObject* o, EtxObject* added);
int32_t etxobj_AppendChild(EtxObject* parent, EtxObject* child);
int32_t etxobj_PrependChild(EtxObject* parent, EtxObject* child);
int32_t etxobj_Unlink(EtxObject* o);
int32_t etxobj_Remove(EtxObject* o);

const EtxBox* etxobj_GetBox(EtxObject* o);
int32_t etxobj_GetRangeBox(EtxObject* o, int16_t first, int32_t count, EtxBox* prefix, EtxBox* range, int32_t* slant);
void etxobj_ResetLayout(EtxObject* o);
int32_t etxobj_LayoutClass(EtxObject* o);
EtxObject* etxobj_GetFont(EtxObject* o);
int32_t etxobj_SplitFirstChar(EtxObject* o);
int32_t etxobj_Flags(EtxObject* o);
void* etxobj_GetStdObj(EtxObject* o, int32_t flag, void* reserved);
const char* etxobj_GetText(EtxObject* o, int16_t* length, int16_t* second);
int32_t etxobj_ReplaceText(EtxObject* o, int32_t first, int32_t count, const char* text, int32_t length);
int32_t etxobj_Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* placement);
void etxobj_FreeStdText(EtxObject* o);
// An annotation's standard description: with bit 0 of the flags 1 for a hotspot group, with
// bit 1 1 for an annotation element; 0 for every other object and for NULL.
int32_t etxobj_Is(EtxObject* o, int32_t flags);

void etxobj_BoxToRect(EtxRect* rect, const EtxBox* box, int32_t resolution);
void etxobj_BoxToRectAt(EtxRect* rect, const EtxBox* box, int32_t x, int32_t y, int32_t resolution);
void etxobj_PlaceRect(EtxRect* rect, const EtxPlacement* placement);
int32_t etxobj_GetMer(EtxObject* o, const EtxPlacement* placement, EtxRect* mer, int32_t resolution);
// corners: x, y of four points; resolution is the map's horizontal factor.
int32_t etxobj_GetRect(EtxObject* o, int16_t first, int32_t count, const EtxPlacement* placement, int32_t corners[8],
                       int32_t resolution);

// String objects (the string kinds): a 16-bit length and a terminated copy of the text.
struct EtxString {
    int16_t length;
    char* text;
};
inline constexpr int32_t kStringMax = 32767;
// NULL when the allocation fails or the text is 32768 bytes or longer.
EtxObject* etxstr_Create(int32_t kind, const char* text, int32_t length);

}  // namespace etx
