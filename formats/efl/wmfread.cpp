// The metafile reader: the entry points, the header and resolution, the mapping of logical
// coordinates and colours, the object table with its selections, the setters and the clip
// groups. WMF and EMF share all of it; the record loops are wmfplay.cpp and emfplay.cpp.
#include "efl_internal.h"
#include "wmfread.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <new>

namespace wmf {

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

// Double to int32, saturating; NaN is 0.
int32_t Sat(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

int32_t SatAdd(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX)); }

int16_t Res16(double v) {
    // 0 stands for a resolution outside the 16-bit range; wmf_OpenReader later replaces it by the
    // default.
    if (!(v == v) || v >= 32767.0 || v <= -32768.0) return 0;
    return int16_t(v);
}

// isEmf must be set before this. Each template is copied from a freshly allocated element, so the
// state starts with that type's own defaults, and the spare element is freed at once. WMF viewport
// extents start at 100 because the WMF loop stores viewport sizes a hundredfold.
void StartState(Reader& r) {
    DrawState& s = r.st;
    s = DrawState{};
    s.winExtX = s.winExtY = 1.0f;
    s.aspect = 1.0;
    s.vpExtX = s.vpExtY = r.isEmf ? 1.0f : 100.0f;
    s.clipL = s.clipT = INT32_MIN;
    s.clipR = s.clipB = INT32_MAX;
    s.mapMode = 8;
    s.xf[0] = s.xf[3] = 1.0f;
    s.group = r.root;
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE)) { s.line = e->u.line; EEL_FreeObject(e); }
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE)) { s.polyline = e->u.polyline; EEL_FreeObject(e); }
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON)) { s.polygon = e->u.polygon; EEL_FreeObject(e); }
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC)) { s.arc = e->u.arc; EEL_FreeObject(e); }
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE)) { s.ellipse = e->u.ellipse; EEL_FreeObject(e); }
    if (EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT)) { s.text = e->u.text.parms; EEL_FreeObject(e); }
    s.text.colour = 0xFFFFFF;
    s.text.fontName[0] = 0;
    s.text.height.value = 20.0;
    s.text.width.value = 0.0;
}

void EmfBlocks(DrawState& s) {
    s.polygon.area.lineStyle = s.ellipse.area.lineStyle = s.arc.line.lineStyle = s.line.line.lineStyle = 253;
    s.polygon.area.areaFlags &= ~0xFu;
    s.ellipse.area.areaFlags &= ~0xFu;
    s.polygon.fillRule = 1;
}

// A read that fails ends the loop just as the end of the data does and keeps what came before;
// false means only that memory ran out.
bool ReadAll(OBJ_Object* storage, std::vector<uint8_t>* out) {
    uint8_t chunk[65536];
    for (;;) {
        const int32_t got = FLR_Read(storage, chunk, int32_t(sizeof chunk));
        if (got <= 0) break;
        try {
            out->insert(out->end(), chunk, chunk + got);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (got < int32_t(sizeof chunk)) break;
    }
    return true;
}

void SetFill(uint32_t* word, uint32_t style) {
    *word = (*word & ~0xFu) | (style & 0xFu);
}

} // namespace

int32_t DefaultDpi() {
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    const double d = f ? f->defaultWmfDpi : 200.0;
    return d >= 1.0 && d < 32767.0 ? int32_t(d) : 200;
}

// Order matters: isEmf is read before StartState, which depends on it, and the resolution is
// settled before the frame mask is built from it. Null comes back only if the reader itself cannot
// be allocated; storage too large for memory yields a reader without data.
Reader* wmf_OpenReader(EEL_OBJECT* group, MPL_Map* map, OBJ_Object* storage, OBJ_Object* view) {
    auto* r = new (std::nothrow) Reader{};
    if (!r) return nullptr;
    r->storage = storage;
    r->view = view;
    r->map = map;
    r->root = group;
    r->colours = SEL_CLOR_Alloc(256);
    r->defaultDpi = DefaultDpi();
    double fx = 0, fy = 0;
    if (map) {
        MPL_GetResXFactor(1, 1, map, &fx);
        MPL_GetResYFactor(1, 1, map, &fy);
    }
    r->resX = Res16(fx + 0.5);
    r->resY = Res16(fy + 0.5);
    if (storage && !ReadAll(storage, &r->file)) r->file.clear();
    const Bytes h{r->file.data(), r->file.size()};
    r->isEmf = h.u32(40) == kEmfSignature ? 1 : 0;
    StartState(*r);
    size_t headerLength;
    if (r->isEmf) {
        const double mmX = h.u32(80), mmY = h.u32(84);
        // Dots per inch from the device size in pixels and millimetres: 1920 pixels over 508 mm
        // give 96. A size of zero gives 0, which leads to the default below.
        r->resX = mmX > 0 ? Res16(double(h.u32(72)) * 25.4 / mmX) : 0;
        r->resY = mmY > 0 ? Res16(double(h.u32(76)) * 25.4 / mmY) : 0;
        EmfBlocks(r->st);
        headerLength = h.u32(4);
    } else if (h.u32(0) == kPlaceableKey) {
        r->resX = r->resY = int16_t(h.u16(14));
        if (h.i16(6) > h.i16(10)) r->resX = int16_t(-r->resX);
        if (h.i16(8) > h.i16(12)) r->resY = int16_t(-r->resY);
        // The placeable header takes 22 bytes, and the standard header after it gives its length
        // in words at byte 24: 9 words put the first record at 22 + 18 = 40.
        headerLength = 22 + 2 * size_t(h.u16(24));
    } else {
        headerLength = 2 * size_t(h.u16(2));
    }
    r->firstRecord = std::min(headerLength, r->file.size());
    if (r->resX <= 0) r->resX = int16_t(r->defaultDpi);
    if (r->resY <= 0) r->resY = int16_t(r->defaultDpi);
    if (map) MPL_SetResolution(r->resX, r->resY, 0, 0, map);
    if (r->isEmf && group) {
        EEL_SetGroupFlags(group, 0x4F);
        // The frame's products in 64 bits: in 32 they wrap for any frame wider than a few
        // inches, and the mask then cuts the drawing.
        const int32_t X = Sat(double(r->resX) * double(h.i32(32)) * 4096.0 / 2540.0);
        const int32_t Y = Sat(8192.0 + double(r->resY) * double(h.i32(36)) * 4096.0 / 2540.0);
        if (EEL_OBJECT* p = wmf_MakeFramePolygon(*r, 0, 0, X, Y)) {
            SetFill(&p->u.polygon.area.areaFlags, 0);
            p->u.polygon.clipMode = 1;
            p->flags = (p->flags & ~(3u << 8)) | EEL_FLAGS_MSK;
            EGF_CalcPolygonMer(p, map);
            EEL_AppendObject(group, p);
            EEL_ExpandMer(&group->u.group.mer, &p->u.polygon.mer);
        }
    }
    return r;
}

// Frees the stored objects, the colour map and the reader. Whoever takes the colour map over must
// null r->colours first, as iEFL_ReadWMFFileData does; the group and the map stay with the caller.
void wmf_CloseReader(Reader* r) {
    if (!r) return;
    for (Slot& s : r->slots)
        if (s.data) RMM_Free(s.data);
    if (r->colours) SEL_CLOR_Free(r->colours);
    delete r;
}

// ---- coordinates ----

namespace {

// Page space (after the world transform) to work units, through the window and viewport.
int32_t PageXtoWork(const DrawState& s, double x) {
    // With a window of 1000, a viewport of 100, zero origins and an aspect of 1, x = 500 becomes
    // 50 and so 204800 work units. Mode 1 only shifts. A zero window extent yields infinity or
    // NaN, which Sat turns into a limit or 0. The aspect is applied to x alone, never to y.
    x -= s.winOrgX;
    if (s.mapMode != 1) x = (x * double(s.vpExtX) / double(s.winExtX) + s.vpOrgX) * s.aspect;
    else x += s.vpOrgX;
    return Sat(x * 4096.0);
}

int32_t PageYtoWork(const DrawState& s, double y) {
    y -= s.winOrgY;
    if (s.mapMode != 1) y = y * double(s.vpExtY) / double(s.winExtY);
    y += s.vpOrgY;
    return Sat(y * 4096.0);
}

} // namespace

// Uses only the scale and shift of an EMF's world transform and leaves out the cross terms, so it
// suits upright boxes; points of a turned drawing need wmf_ToWork.
int32_t wmf_XtoWork(const Reader& r, double x) {
    const DrawState& s = r.st;
    if (r.isEmf) x = x * double(s.xf[0]) + double(s.xf[4]);
    return PageXtoWork(s, x);
}

int32_t wmf_YtoWork(const Reader& r, double y) {
    const DrawState& s = r.st;
    if (r.isEmf) y = y * double(s.xf[3]) + double(s.xf[5]);
    return PageYtoWork(s, y);
}

// The cross terms make each result depend on both inputs, so x and y are converted together: with
// xf of 0, 1, -1, 0, 0, 0 the point 10, 0 goes to 0, 10 on the page.
EEL_POINT wmf_ToWork(const Reader& r, double x, double y) {
    const DrawState& s = r.st;
    if (!r.isEmf) return EEL_POINT{PageXtoWork(s, x), PageYtoWork(s, y)};
    const double px = x * double(s.xf[0]) + y * double(s.xf[2]) + double(s.xf[4]);
    const double py = x * double(s.xf[1]) + y * double(s.xf[3]) + double(s.xf[5]);
    return EEL_POINT{PageXtoWork(s, px), PageYtoWork(s, py)};
}

bool wmf_Turned(const Reader& r) { return r.isEmf && (r.st.xf[1] != 0.0f || r.st.xf[2] != 0.0f); }

// For lengths, so no origin is added. The extents apply whatever the map mode is.
int32_t wmf_WidthToWork(const Reader& r, double w) {
    return Sat(w * double(r.st.vpExtX) / double(r.st.winExtX) * 4096.0 * r.st.aspect);
}

int32_t wmf_HeightToWork(const Reader& r, double h) {
    return Sat(h * double(r.st.vpExtY) / double(r.st.winExtY) * 4096.0);
}

int32_t wmf_IsMirrored(const Reader& r) { return (r.st.winExtX < 0) != (r.st.winExtY < 0) ? 1 : 0; }

// Turns a colour with red in the low byte into one with red on top: 0x0000FF becomes 0xFF0000.
// Black and white change places, so wherever a stored colour is given as a constant, 0xFFFFFF
// means black and 0 white.
uint32_t Colour(uint32_t c) {
    c &= 0xFFFFFF;
    if (c == 0) return 0xFFFFFF;
    if (c == 0xFFFFFF) return 0;
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

void AddColour(Reader& r, uint32_t colour) {
    if (r.colours) SEL_CLOR_AddColour(r.colours, colour);
}

// ---- object table ----

namespace {

// A non-null data pointer is what marks a slot as taken, so at least one byte is allocated even
// for a record without parameters. The bytes are copied here and interpreted on selection.
int32_t Store(Reader& r, int index, uint16_t kind, Bytes params) {
    auto* data = static_cast<uint8_t*>(RMM_AllocName(std::max<size_t>(params.n, 1), 1, VX_HERE));
    if (!data) return -1;
    if (params.n) memcpy(data, params.p, params.n);
    r.slots[index] = Slot{kind, uint32_t(params.n), data};
    return index;
}

} // namespace

// WMF files refer to objects by slot number, so the lowest free slot must be taken, and kinds that
// selection ignores still have to occupy one or later numbers would shift.
int32_t wmf_CreateObject(Reader& r, uint16_t kind, Bytes params) {
    for (int i = 0; i < kSlots; ++i)
        if (!r.slots[i].data) return Store(r, i, kind, params);
    return -1;
}

int32_t wmf_CreateObjectAt(Reader& r, int64_t index, uint16_t kind, Bytes params) {
    if (index < 0 || index >= kSlots) return -1;
    // A metafile deletes an object before it reuses its index; a slot still held is freed
    // rather than lost.
    if (r.slots[index].data) RMM_Free(r.slots[index].data);
    // Cleared before the new copy is attempted, so that a failed allocation leaves an empty slot
    // and not a freed pointer.
    r.slots[index].data = nullptr;
    return Store(r, int(index), kind, params);
}

// Selecting has copied the object's values into the state, so deleting a selected object does not
// change what is drawn next.
void wmf_DeleteObject(Reader& r, int64_t index) {
    if (index < 0 || index >= kSlots || !r.slots[index].data) return;
    RMM_Free(r.slots[index].data);
    r.slots[index].data = nullptr;
}

// Parses the stored record anew each time, so a pen width or font height follows the window and
// viewport in force at this selection. The kind numbers of both formats share the switch; an
// unknown kind changes nothing and returns 0.
int32_t wmf_SelectObject(Reader& r, int64_t index) {
    if (index < 0 || index >= kSlots || !r.slots[index].data) return -1;
    const Slot& s = r.slots[index];
    switch (s.kind) {
    case 0x02FA:
    case 38:
    case 95: wmf_SelectPen(r, s); break;
    case 0x02FC:
    case 39: wmf_SelectBrush(r, s); break;
    case 0x02FB: wmf_SelectFont16(r, s); break;
    case 82: wmf_SelectFontW(r, s); break;
    case 0x06FF: wmf_SelectRegion(r, s); break;
    default: break;
    }
    return 0;
}

namespace {

Bytes Data(const Slot& s) { return Bytes{s.data, s.size}; }

int32_t Hundredfold(int64_t w) { return int32_t(std::clamp<int64_t>(w * 100, INT16_MIN, INT16_MAX)); }

} // namespace

// Reads one of three record layouts by the slot's kind, then writes the pen into all five element
// templates, as each builder copies only its own.
void wmf_SelectPen(Reader& r, const Slot& slot) {
    const Bytes d = Data(slot);
    uint32_t style, colour;
    int32_t width;
    bool square = false;
    if (slot.kind == 0x02FA) {
        style = d.u16(0);
        width = d.i16(2);
        colour = d.u32(6);
    } else if (slot.kind == 38) {
        style = d.u32(0) & 0xFFFF;
        width = Hundredfold(d.i32(4));
        colour = d.u32(12);
    } else {
        const uint32_t pen = d.u32(16);
        style = pen & 0x0F;
        square = (pen & 0x0F00) == 0x0100;
        width = Hundredfold(d.i32(20));
        colour = d.u32(28);
    }
    uint32_t ls = style >= 1 && style <= 4 ? style : style == 5 ? 253 : 0;
    DrawState& s = r.st;
    s.polyline.line.lineStyle = s.polygon.area.lineStyle = s.ellipse.area.lineStyle = s.arc.line.lineStyle =
        s.line.line.lineStyle = ls;
    const uint32_t cap = square ? 1u : 0u;
    for (uint32_t* f : {&s.polyline.line.lineFlags, &s.arc.line.lineFlags, &s.line.line.lineFlags})
        *f = (*f & ~(0xFFu << 3)) | cap << 3;
    // Work units divided by dots per inch times 4096 are inches: 8192 work units at 200 dpi give
    // 0.01. resX is not zero, because wmf_OpenReader puts the default in place of anything below
    // 1.
    const double value = double(wmf_WidthToWork(r, width)) / (double(r.resX) * 4096.0);
    s.polyline.line.width.value = s.polygon.area.width.value = s.ellipse.area.width.value = s.arc.line.width.value =
        s.line.line.width.value = value;
    const uint32_t c = Colour(colour);
    s.polyline.line.colour = s.ellipse.area.lineColour = s.polygon.area.lineColour = s.arc.line.colour =
        s.line.line.colour = c;
    AddColour(r, c);
}

void wmf_SelectBrush(Reader& r, const Slot& slot) {
    const Bytes d = Data(slot);
    const uint16_t style = d.u16(0);
    uint32_t colour, hatch = 1;
    if (r.isEmf) {
        colour = d.u32(4);
        static const uint32_t kHatch[6] = {3, 2, 6, 1, 4, 5};
        const uint16_t h = d.u16(8);
        hatch = h <= 5 ? kHatch[h] : 1;
    } else {
        colour = d.u32(2);
    }
    DrawState& s = r.st;
    const uint32_t c = Colour(colour);
    s.polygon.area.fillColour = s.ellipse.area.fillColour = c;
    AddColour(r, c);
    // Brush style 1 means no fill, 2 a hatch, stored as fill 4, and any other a solid fill, stored
    // as 1.
    for (uint32_t* w : {&s.polygon.area.areaFlags, &s.ellipse.area.areaFlags}) {
        if (style == 1) SetFill(w, 0);
        else if (style == 2) SetFill(w, 4);
        else SetFill(w, 1);
    }
    if (style == 2) s.polygon.hatchStyle = s.ellipse.hatchStyle = hatch;
}

namespace {

void StyleFlags(EEL_TextParms& t, uint32_t weight, uint8_t italic, uint8_t underline, uint8_t strike) {
    uint32_t f = 0;
    if (weight > 400) f |= 0x01;
    else if (weight < 400) f |= 0x02;
    if (italic) f |= 0x80;
    if (underline) f |= 0x40;
    if (strike) f |= 0x20;
    t.faceFlags = f;
}

} // namespace

void wmf_SelectFont16(Reader& r, const Slot& slot) {
    const Bytes d = Data(slot);
    EEL_TextParms& t = r.st.text;
    const int16_t h = d.i16(0);
    t.height.value = double(wmf_HeightToWork(r, h)) / 4096.0;
    t.width.value = double(wmf_WidthToWork(r, d.i16(2))) / 4096.0;
    // Under an unscaled mapping a height of -14 becomes 12. The sign tested is the record's own,
    // since that of the mapped height also depends on the window and viewport.
    if (h < 0) {
        t.height.value *= -0.8571428571428571;
        t.width.value *= 0.8571428571428571;
    }
    t.angle = d.i16(6);
    StyleFlags(t, uint32_t(int32_t(d.i16(8))), d.u8(10), d.u8(11), d.u8(12));
    t.charset = d.u8(13);
    size_t k = 0;
    for (; k < 31 && d.has(18 + k, 1) && d.p[18 + k]; ++k) t.fontName[k] = char(d.p[18 + k]);
    t.fontName[k] = 0;
}

void wmf_SelectFontW(Reader& r, const Slot& slot) {
    const Bytes d = Data(slot);
    EEL_TextParms& t = r.st.text;
    const int32_t h = d.i32(0);
    t.height.value = double(wmf_HeightToWork(r, h)) / 4096.0;
    t.width.value = double(wmf_WidthToWork(r, d.i32(4))) / 4096.0;
    // A height of -14 under an unscaled mapping becomes 13, and the factor of 14/13 that
    // wmf_AddText gives positive heights brings it back to 14.
    if (h < 0) t.height.value *= -0.9285714285714285;
    const int32_t orientation = d.i32(12);
    t.angle = int16_t(orientation ? orientation : d.i32(8));
    StyleFlags(t, d.u32(16), d.u8(20), d.u8(21), d.u8(22));
    t.charset = d.u8(23);
    // The face name's low bytes up to the first unit whose low byte is 0.
    size_t k = 0;
    for (; k < 31 && d.has(28 + 2 * k, 2) && d.p[28 + 2 * k]; ++k) t.fontName[k] = char(d.p[28 + 2 * k]);
    t.fontName[k] = 0;
}

// Drawing goes back to the root group and the region's box becomes the stored clip. No clip group
// is started here; that waits for a later record.
void wmf_SelectRegion(Reader& r, const Slot& slot) {
    const Bytes d = Data(slot);
    r.st.group = r.root;
    r.st.clipL = d.i16(14);
    r.st.clipT = d.i16(16);
    r.st.clipR = d.i16(18);
    r.st.clipB = d.i16(20);
}

void wmf_SetTextColour(Reader& r, uint32_t colour) {
    r.st.text.colour = Colour(colour);
    AddColour(r, r.st.text.colour);
}

// Two fields are translated separately and added: 0x1E gives 0x18 for its upper bits and 1 for its
// lower ones, so 0x19. wmf_AddText puts the result into the low seven bits of the text flags.
void wmf_SetTextAlign(Reader& r, uint32_t value) {
    const int16_t align = int16_t(value & 0xFFFF);
    uint32_t j = 0;
    if ((align & 0x18) == 8) j = 8;
    else if ((align & 0x18) == 0x18) j = 0x18;
    if ((align & 6) == 2) j += 2;
    else if ((align & 6) == 6) j += 1;
    r.st.justify = j;
}

// Reduces the drawing modes to four codes in the low three bits: 13 gives 0, 9 and 15 give 1, 7
// and 10 give 2, the rest 7. The cap bits above them stay.
void wmf_SetROP2(Reader& r, uint32_t rop) {
    uint32_t v = 7;
    if (rop == 13) v = 0;
    else if (rop == 9 || rop == 15) v = 1;
    else if (rop == 7 || rop == 10) v = 2;
    for (uint32_t* f : {&r.st.polyline.line.lineFlags, &r.st.arc.line.lineFlags, &r.st.line.line.lineFlags})
        *f = (*f & ~7u) | v;
}

void wmf_SetPolyFillMode(Reader& r, uint32_t mode) { r.st.polygon.fillRule = mode == 2 ? 0 : 1; }

// The colours are already in stored form and must not go through Colour again: brush 0 is white,
// brush 4 black. An index above 8 changes nothing.
void SelectStock(Reader& r, uint32_t index) {
    DrawState& s = r.st;
    auto brush = [&](uint32_t colour) {
        SetFill(&s.polygon.area.areaFlags, 1);
        SetFill(&s.ellipse.area.areaFlags, 1);
        s.polygon.area.fillColour = s.ellipse.area.fillColour = colour;
    };
    auto pen = [&](uint32_t style, uint32_t colour) {
        s.polygon.area.lineStyle = s.ellipse.area.lineStyle = s.arc.line.lineStyle = s.line.line.lineStyle = style;
        s.polyline.line.colour = s.ellipse.area.lineColour = s.polygon.area.lineColour = s.arc.line.colour =
            s.line.line.colour = colour;
    };
    switch (index) {
    case 0: brush(0); break;
    case 1: brush(0xC0C0C0); break;
    case 2: brush(0x808080); break;
    case 3: brush(0x404040); break;
    case 4: brush(0xFFFFFF); break;
    case 5:
        SetFill(&s.polygon.area.areaFlags, 0);
        SetFill(&s.ellipse.area.areaFlags, 0);
        s.polygon.fillRule = 1;
        break;
    case 6: pen(0, 0); break;
    case 7: pen(0, 0xFFFFFF); break;
    case 8: pen(253, 0xFFFFFF); break;
    default: break;
    }
}

// ---- clip groups ----

void wmf_ExpandGroupMer(EEL_OBJECT* group, const EEL_MER* mer) {
    if (!group || !mer || EEL_FLAG_MSK(group->flags) != 0) return;
    EEL_ExpandMer(&group->u.group.mer, mer);
}

// Clip groups hang directly under the root and do not nest, so the rectangle passed must already
// be the complete clip. The mask goes in first, and later drawing lands in the new group. The
// stored clip changes even if no group can be made.
int32_t wmf_BeginClipGroup(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    r.st.clipL = left, r.st.clipT = top, r.st.clipR = right, r.st.clipB = bottom;
    if (!r.root) return -1;
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) return -1;
    EEL_SetGroupFlags(g, 0x4F);
    EEL_AppendObject(r.root, g);
    r.st.group = g;
    if (EEL_OBJECT* mask = wmf_MakeRectPolygon(r, left, top, right, bottom)) {
        SetFill(&mask->u.polygon.area.areaFlags, 0);
        mask->u.polygon.clipMode = 1;
        mask->flags = (mask->flags & ~(3u << 8)) | EEL_FLAGS_MSK;
        EGF_CalcPolygonMer(mask, r.map);
        EEL_AppendObject(g, mask);
        EEL_ExpandMer(&g->u.group.mer, &mask->u.polygon.mer);
    }
    EEL_ExpandMer(&r.root->u.group.mer, &g->u.group.mer);
    return 0;
}

// Cuts the rectangle with the stored clip, and with the window too unless the latest saved state
// has the same window. Edges of 10 and 900 under an unbounded clip and a window from 0 to 500 give
// 10 and 500. An empty or still unbounded result returns -1 and leaves clip and group as they
// were.
int32_t wmf_IntersectClip(Reader& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const DrawState& s = r.st;
    int32_t l = std::max(left, s.clipL), t = std::max(top, s.clipT);
    int32_t rt = std::min(right, s.clipR), b = std::min(bottom, s.clipB);
    bool same = false;
    if (r.depth > 0) {
        const DrawState& p = r.saved[r.depth - 1];
        same = p.winExtX == s.winExtX && p.winExtY == s.winExtY && p.winOrgX == s.winOrgX && p.winOrgY == s.winOrgY;
    }
    if (!same) {
        const double x1 = s.winOrgX, x2 = double(s.winOrgX) + double(s.winExtX);
        const double y1 = s.winOrgY, y2 = double(s.winOrgY) + double(s.winExtY);
        // A negative extent puts the window's far edge below its origin, hence min and max: origin
        // 0 with extent -500 covers -500 to 0.
        l = std::max(l, Sat(std::min(x1, x2)));
        rt = std::min(rt, Sat(std::max(x1, x2)));
        t = std::max(t, Sat(std::min(y1, y2)));
        b = std::min(b, Sat(std::max(y1, y2)));
    }
    if (l >= rt || t >= b) return -1;
    if (l == INT32_MIN && t == INT32_MIN && rt == INT32_MAX && b == INT32_MAX) return -1;
    return wmf_BeginClipGroup(r, l, t, rt, b);
}

int32_t wmf_OffsetClip(Reader& r, int32_t dx, int32_t dy) {
    // The unbounded rectangle stays at its extremes rather than wrapping.
    return wmf_BeginClipGroup(r, SatAdd(r.st.clipL, dx), SatAdd(r.st.clipT, dy), SatAdd(r.st.clipR, dx),
                              SatAdd(r.st.clipB, dy));
}

// A save on a full stack is dropped. The copy includes the group pointer, so restoring also
// returns to the group that was current at the save.
void SaveState(Reader& r) {
    if (r.depth >= kSavedStates) return;
    r.saved[r.depth++] = r.st;
}

void RestoreState(Reader& r, bool always) {
    if (r.depth <= 0) return;
    const DrawState& p = r.saved[--r.depth];
    const DrawState& s = r.st;
    // What the current group holds is moved and scaled to the window coming back, which needs both
    // states and so must precede the assignment below. Unless always is set, the viewport extents
    // must agree, the saved window extents must differ from StartState's 1 and the saved origin
    // must not lie below the current one.
    const bool move = always || (p.vpExtX == s.vpExtX && p.vpExtY == s.vpExtY && p.winExtX != 1.0f &&
                                 p.winExtY != 1.0f && int64_t(p.winOrgX) - s.winOrgX >= 0 &&
                                 int64_t(p.winOrgY) - s.winOrgY >= 0);
    if (move && s.group) {
        const int32_t dx = MPL_ORD_WORKtoXWORK(SatAdd(p.winOrgX, -int64_t(s.winOrgX)));
        const int32_t dy = MPL_ORD_WORKtoXWORK(SatAdd(p.winOrgY, -int64_t(s.winOrgY)));
        EEL_MoveObject(r.view, s.group, dx, dy);
        const EEL_POINT origin{0, 0};
        const double sx = double(p.winExtX) / double(s.winExtX), sy = double(p.winExtY) / double(s.winExtY);
        // A saved extent of 1000 over a current one of 500 scales by 2. A zero extent gives
        // infinity or NaN, and the scaling is skipped.
        if (std::isfinite(sx) && std::isfinite(sy)) EEL_ScaleObject(r.view, s.group, &origin, sx, sy);
    }
    r.st = p;
    // Clip groups started since the save draw over the group that comes back, so what the file
    // draws next goes into a new group of the same clip at the end, keeping the file's order.
    EEL_OBJECT* back = r.st.group;
    if (back && r.root && back != r.root && r.root->u.group.last != back)
        wmf_BeginClipGroup(r, r.st.clipL, r.st.clipT, r.st.clipR, r.st.clipB);
}

} // namespace wmf

using namespace wmf;

EFL_EXPORT int32_t iEFL_ReadWMFFileData(EEL_OBJECT* group, MPL_Map* map, OBJ_Object* storage, VXLPARAM* colours,
                                        OBJ_Object* view) {
    Reader* r = wmf_OpenReader(group, map, storage, view);
    if (!r) return -1;
    const int32_t mode = MSG_GetCurMode();
    MSG_ChangeMode(mode & ~MSG_MODE_SHOW);
    int32_t result;
    if (r->isEmf) {
        // Whatever playing an EMF does to the map is undone afterwards; the resolution set by
        // wmf_OpenReader stays, because the copy is taken after it.
        MPL_Map kept{};
        if (map) kept = *map;
        result = wmf_PlayEMF(*r);
        if (map) *map = kept;
    } else {
        result = wmf_PlayWMF(*r);
    }
    MSG_ChangeMode(mode);
    // A caller that asks for the colour map becomes its owner, and the reader's pointer is cleared
    // so that wmf_CloseReader does not free it; otherwise it is freed there.
    if (colours) {
        *colours = VXLPARAM(r->colours);
        r->colours = nullptr;
    }
    wmf_CloseReader(r);
    return result;
}

int32_t wmf_ReadLayer(OBJ_Object* layer, OBJ_Object* storage) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!d) return -1;
    auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0));
    const int32_t dpi = DefaultDpi();
    // Puts the default resolution into the map before the read, since wmf_OpenReader starts from
    // the map's resolution when the file's header gives none.
    if (map) MPL_SetElemMap(dpi, dpi, 0, 0, map);
    VXLPARAM colours = 0;
    const int32_t r = EFL_ReadWMFFileData(d->root, map, storage, &colours, view);
    // Setting the palette frees the one it replaces.
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, colours);
    d->formatId = uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT));
    MPL_Rect extent{};
    if (view && EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
    return r;
}
