// The metafile reader's record and the functions its two record players share: the drawing
// state, the object table, the coordinate mapping and the element builders.
#pragma once

#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_clor.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wmf {

constexpr int kSlots = 40;
constexpr int kSavedStates = 9;

// A little-endian view of a record's bytes: a field past the end reads as zero, so a short
// record never reads outside itself.
struct Bytes {
    const uint8_t* p = nullptr;
    size_t n = 0;

    bool has(size_t off, size_t len) const { return off <= n && len <= n - off; }
    uint8_t u8(size_t off) const { return has(off, 1) ? p[off] : 0; }
    uint16_t u16(size_t off) const { return has(off, 2) ? uint16_t(p[off] | p[off + 1] << 8) : 0; }
    int16_t i16(size_t off) const { return int16_t(u16(off)); }
    uint32_t u32(size_t off) const {
        return has(off, 4) ? uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 |
                                 uint32_t(p[off + 3]) << 24
                           : 0;
    }
    int32_t i32(size_t off) const { return int32_t(u32(off)); }
    float f32(size_t off) const {
        const uint32_t v = u32(off);
        float f;
        memcpy(&f, &v, 4);
        return f;
    }
    // The bytes from off on (empty past the end).
    Bytes from(size_t off) const { return off < n ? Bytes{p + off, n - off} : Bytes{}; }
    // How many items of size bytes fit from off on.
    size_t fit(size_t off, size_t size) const { return off < n && size ? (n - off) / size : 0; }
};

struct Slot {
    uint16_t kind;
    uint32_t size;   // full width: a large pattern brush keeps its true size
    uint8_t* data;
};

struct DrawState {
    int32_t posX, posY;
    float winExtX, winExtY;
    double aspect;
    float vpExtX, vpExtY;
    int32_t winOrgX, winOrgY;
    int32_t vpOrgX, vpOrgY;
    int32_t clipL, clipT, clipR, clipB;
    int32_t mapMode;
    float xf[6];   // eM11, eM12, eM21, eM22, eDx, eDy
    EEL_OBJECT* group;
    uint32_t justify;
    // The attribute parts of the element kinds, kept in bodies of their kind.
    EEL_LINE line;
    EEL_POLYLINE polyline;
    EEL_POLYGON polygon;
    EEL_ARC arc;
    EEL_ELLIPSE ellipse;
    EEL_TextParms text;
};

struct Reader {
    OBJ_Object* storage;
    OBJ_Object* view;
    MPL_Map* map;
    EEL_OBJECT* root;
    int32_t isEmf;
    int16_t resX, resY;
    DrawState st;
    SEL_CLOR* colours;
    int32_t depth;
    DrawState saved[kSavedStates];
    Slot slots[kSlots];
    // The file from its first byte, and where the records start.
    std::vector<uint8_t> file;
    size_t firstRecord;
    int32_t defaultDpi;
};

// ---- reader (wmfread.cpp) ----
Reader* wmf_OpenReader(EEL_OBJECT* group, MPL_Map* map, OBJ_Object* storage, OBJ_Object* view);
void wmf_CloseReader(Reader* r);
int32_t DefaultDpi();

int32_t wmf_XtoWork(const Reader& r, double x);
int32_t wmf_YtoWork(const Reader& r, double y);
// A point in work units through the whole world transform: an enhanced metafile's rotation
// and shear mix the two coordinates, which the one-axis forms above cannot.
EEL_POINT wmf_ToWork(const Reader& r, double x, double y);
// The world transform rotates or shears.
bool wmf_Turned(const Reader& r);
int32_t wmf_WidthToWork(const Reader& r, double w);
int32_t wmf_HeightToWork(const Reader& r, double h);
int32_t wmf_IsMirrored(const Reader& r);
uint32_t Colour(uint32_t colorref);
void AddColour(Reader& r, uint32_t colour);

int32_t wmf_CreateObject(Reader& r, uint16_t kind, Bytes params);
int32_t wmf_CreateObjectAt(Reader& r, int64_t index, uint16_t kind, Bytes params);
void wmf_DeleteObject(Reader& r, int64_t index);
int32_t wmf_SelectObject(Reader& r, int64_t index);
void wmf_SelectPen(Reader& r, const Slot& s);
void wmf_SelectBrush(Reader& r, const Slot& s);
void wmf_SelectFont16(Reader& r, const Slot& s);
void wmf_SelectFontW(Reader& r, const Slot& s);
void wmf_SelectRegion(Reader& r, const Slot& s);
void wmf_SetTextColour(Reader& r, uint32_t colour);
void wmf_SetTextAlign(Reader& r, uint32_t align);
void wmf_SetROP2(Reader& r, uint32_t rop);
void wmf_SetPolyFillMode(Reader& r, uint32_t mode);
void SelectStock(Reader& r, uint32_t index);

int32_t wmf_IntersectClip(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t wmf_OffsetClip(Reader& r, int32_t dx, int32_t dy);
int32_t wmf_BeginClipGroup(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
void wmf_ExpandGroupMer(EEL_OBJECT* group, const EEL_MER* mer);
// SAVEDC's copy and RESTOREDC's move and scale of the current group.
void SaveState(Reader& r);
void RestoreState(Reader& r, bool always);

// ---- elements (wmfelements.cpp) ----
void wmf_MoveTo(Reader& r, int32_t x, int32_t y);
int32_t wmf_LineTo(Reader& r, int32_t x, int32_t y);
int32_t wmf_AddPolyline(Reader& r, int64_t count, Bytes points);
int32_t wmf_AddPolygon(Reader& r, int64_t count, uint32_t kind, Bytes points);
int32_t wmf_AddPolyPolygon(Reader& r, int64_t polygons, int64_t total, uint32_t kind, Bytes data);
int32_t wmf_AddPolylineTo(Reader& r, int64_t count, uint32_t kind, Bytes points);
int32_t wmf_AddRectangle(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
EEL_OBJECT* wmf_MakeRectPolygon(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
EEL_OBJECT* wmf_MakeFramePolygon(Reader& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t wmf_AddEllipse(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t wmf_AddArc(Reader& r, const int32_t box[8]);
int32_t wmf_AddChord(Reader& r, const int32_t box[8]);
int32_t wmf_AddPie(Reader& r, const int32_t box[8]);
int32_t wmf_AddText(Reader& r, int32_t x, int32_t y, int64_t count, uint32_t kind, Bytes chars);
// head: the bitmap header and its colour table; bits: the pixels.
int32_t wmf_AddBitmap(Reader& r, uint32_t rop, int32_t x, int32_t y, int32_t width, int32_t height, Bytes head,
                      Bytes bits);
// A Windows metafile's bitmap: its header and colour table, then the pixels.
void SplitDib(Bytes dib, Bytes* head, Bytes* bits);
int32_t wmf_AddSolidBitmap(Reader& r, Bytes record);
int32_t wmf_AddPatBlt(Reader& r, uint32_t rop, int32_t x, int32_t y, int32_t width, int32_t height);

// ---- record players (wmfplay.cpp, emfplay.cpp) ----
int32_t wmf_PlayWMF(Reader& r);
int32_t wmf_PlayEMF(Reader& r);

} // namespace wmf

// The embedded entry: the metafile at the handle's position into the group.
extern "C" int32_t iEFL_ReadWMFFileData(EEL_OBJECT* group, MPL_Map* map, OBJ_Object* storage, VXLPARAM* colours,
                                        OBJ_Object* view);
// The layer entry of the read hub.
int32_t wmf_ReadLayer(OBJ_Object* layer, OBJ_Object* storage);
// The write hub's metafile row.
int32_t wmf_WriteMetafile(OBJ_Object* layer, OBJ_Object* storage, void* context);
