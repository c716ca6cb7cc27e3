// Hotspots: a group of an area and one hotspot element with a generated id and a data text,
// made from a finished area or from the selection, activated on a click in view mode and
// highlighted under the pointer.
#include <cmath>
#include <cstring>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "edt_draw.h"
#include "edt_entries.h"
#include "edt_group.h"
#include "edt_symbol.h"
#include "edt_undo.h"
#include "os/dialog.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::edt {

namespace {

constexpr uint32_t kHotFlags = 0x16;  // MOV, SCL and HOT

// A null layer stands for the first layer of the page, the same fallback that CreateHotspot
// applies.
const MPL_Map* MapOf(Ctx& c, OBJ_Object* layer) { return LayerMap(c.docwin, layer ? layer : FirstLayer(c.page)); }

} // namespace

// The first hotspot element among a group's members, or null.
EEL_OBJECT* HotspotOf(EEL_OBJECT* group) {
    // A null group and an element of another class both give null, so callers can pass whatever
    // they hold and test only the result.
    if (!group || EGF_GetObjectClass(group) != EEL_CLASS_GROUP) return nullptr;
    EEL_OBJECT* m = nullptr;
    while (EEL_GetNextObject(group, &m, EEL_FILTER_OWN_ALL) && m)
        if (m->type == 96) return m;
    return nullptr;
}

// The returned bytes point into the hotspot's own text and are not copied, so the result must be
// used before SetData replaces that text or the element is destroyed. A null hotspot or one
// without data gives a null pointer and length 0.
VN_HotspotData edt_HotspotData(const EEL_OBJECT* hotspot) {
    VN_HotspotData d{};
    if (!hotspot || !hotspot->u.hotspot.data) return d;
    // The data is text: what follows its end is not reported.
    const auto* bytes = static_cast<const char*>(hotspot->u.hotspot.data);
    d.bytes = bytes;
    // The stored size bounds the scan in case the text has no terminator, and INT16_MAX keeps the
    // length within its 16-bit field. The stored text "abc" with dataSize 4 reports length 3.
    d.length = int16_t(strnlen(bytes, std::min<uint32_t>(hotspot->u.hotspot.dataSize, INT16_MAX)));
    return d;
}

namespace {

// Reads the two-bit field at the given shift and widens any nonzero value to 3. With hotspotPrompt
// 0x10, shift 4 yields 3 and shift 0 yields 0. Shift 0 decides whether a new hotspot asks for its
// data, shift 4 is passed on to the text dialog.
uint32_t PromptSetting(OBJ_Object* layer, int shift) {
    const CFG_ToolSettings* t = ToolDefaults(layer);
    return t && ((t->hotspotPrompt >> shift) & 3u) ? 3u : 0u;
}

// The id "HS" and the counter in ten digits, from a 32-bit counter that then grows.
void FormatId(char* out, size_t size, EEL_EDTDESC* d) {
    uint32_t& counter = HotspotCounter(d);
    // Counter 7 gives "HS0000000007", 12 characters. The longest result, for the lowest negative
    // value, has 13 and a terminator, which still fits the 15 bytes CreateHotspot allocates.
    snprintf(out, size, "HS%010ld", long(int32_t(counter)));
    counter++;
}

// Replaces the hotspot's text with a copy of its own. Null or empty text leaves no data and size
// 0; otherwise the size counts the terminator, so "abc" is stored with size 4. The copy is made
// before the old block is freed, so text may point into the old data.
void SetData(EEL_OBJECT* h, const char* text) {
    const size_t n = text ? strlen(text) : 0;
    char* copy = n ? static_cast<char*>(RMM_AllocName(1, n + 1, VX_HERE)) : nullptr;
    if (copy) memcpy(copy, text, n + 1);
    if (h->u.hotspot.data) RMM_Free(h->u.hotspot.data);
    h->u.hotspot.data = copy;
    h->u.hotspot.dataSize = copy ? uint32_t(n + 1) : 0;
}

// Returns a loose element that belongs to the caller. Both users hand it to EEL_PutHotspot, go on
// with the element that call returns, and destroy this one.
EEL_OBJECT* NewHotspot(uint32_t prompt) {
    EEL_OBJECT h{};
    h.type = 96;
    h.attribute = 0xFFFF;
    h.u.hotspot.open1 = prompt & kHotspotPrompt;
    EEL_OBJECT* e = EEL_AllocObject(96);
    if (e) e->u.hotspot = h.u.hotspot;
    return e;
}

// The size includes the terminator, so 1 would be an empty string and 2 is the smallest size that
// holds a character.
bool DataEmpty(const EEL_OBJECT* h) { return h->u.hotspot.dataSize < 2 || !h->u.hotspot.data; }

void Draw(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e) { InvalidateElement(c, layer, e); }

} // namespace

// Returned by reference so that FormatId advances the value kept in the layer's edit descriptor;
// each layer's descriptor thus numbers its own hotspots.
uint32_t& HotspotCounter(EEL_EDTDESC* d) { return d->open2[0]; }

// Returns the distance to the nearest match and sets out to it, or returns -1 with out null when
// nothing matches or the layer has no map or view. The element stays in its list and is not the
// caller's to free. The distance itself is not compared with the tolerance here.
int32_t FindHotspotGroup(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out, int32_t tolerance) {
    *out = nullptr;
    const MPL_Map* map = LayerMap(c.docwin, layer);
    OBJ_Object* view = LayerView(c.docwin, layer);
    if (!map || !view) return -1;
    // A negative tolerance counts as 0. The limits below are computed in 64 bits and clamped, so a
    // point near the edge of the 32-bit range cannot wrap around; x 100 with tolerance 5 gives the
    // limits 95 and 105.
    const int32_t t = std::max(tolerance, 0);
    const EEL_CRITERION crit[] = {{1, 0, {1}, 0},
                                  {10, 0, {0}, 0},
                                  {11, 0, {int32_t(std::max<int64_t>(int64_t(point.x) - t, INT32_MIN))}, 0},
                                  {12, 0, {int32_t(std::min<int64_t>(int64_t(point.x) + t, INT32_MAX))}, 0},
                                  {13, 0, {int32_t(std::max<int64_t>(int64_t(point.y) - t, INT32_MIN))}, 0},
                                  {14, 0, {int32_t(std::min<int64_t>(int64_t(point.y) + t, INT32_MAX))}, 0},
                                  {0, 0, {0}, 0}};
    EEL_OBJECT** list = EEL_FindObjectByCriteria(view, crit, nullptr, EEL_FILTER_LIVE);
    if (!list) return -1;
    int32_t best = -1;
    for (EEL_OBJECT** p = list; *p; ++p) {
        MPL_Rect r{};
        if (EEL_GetObjectMerInDSP(*p, &r, map) == -1) continue;
        const int32_t d = MPL_DistPtToRect(&point, &r);
        // Only a strictly smaller distance replaces the match, so of two equally near groups the
        // first in the list wins.
        if (best < 0 || d < best) best = d, *out = *p;
    }
    // Frees the array of results only; the elements it names stay where they are.
    RMM_Free(list);
    return best;
}

// Lets the user edit the hotspot's text in a dialog and returns the dialog's answer. Bit 0 stores
// the text, 4 means leave everything as it was, and BindSelection also needs bit 1 to go on. A
// failed buffer allocation returns 0, which both creating callers end up treating as a refusal.
int32_t AcquireHotspotData(Ctx& c, EEL_OBJECT* h) {
    char* buffer = static_cast<char*>(RMM_CallocName(1, EDT_NOTE_BUFFER, VX_HERE));
    if (!buffer) {
        MSG_LogMsg_Named(0, 1273, 0, 0, VX_HERE);
        return 0;
    }
    const auto* data = static_cast<const char*>(h->u.hotspot.data);
    if (data && h->u.hotspot.dataSize) {
        // At most one byte less than the buffer is copied, and since the buffer was zeroed the
        // text stays terminated.
        const size_t n = std::min<size_t>(strnlen(data, h->u.hotspot.dataSize), EDT_NOTE_BUFFER - 1);
        memcpy(buffer, data, n);
    }
    EDT_TextRequest req = EDT_MakeTextRequest(buffer, 118, 4, 7998, uint8_t(PromptSetting(c.edit, 4)),
                                              uint8_t(MSG_QueryCurrentLanguageInt(12) & 0xFF));
    int32_t r = DLG_AcquireText(c.gui, &req);
    // The request can report 4 separately from the return value; folding it into r lets the
    // callers test a single result.
    if (req.result == 4) r = 4;
    buffer[EDT_NOTE_BUFFER - 1] = '\0';
    if (r != 4 && (r & 1)) {
        EEL_SetObjectFlags(h, 0x2020);
        SetData(h, buffer);
    }
    RMM_Free(buffer);
    return r;
}

// Works like AcquireHotspotData for a note, with the note's own charset and no prompt setting. An
// accepted empty text is stored as an empty string here, where SetData would store null.
int32_t EditAnnotationText(Ctx& c, EEL_OBJECT* note) {
    char* buffer = static_cast<char*>(RMM_CallocName(1, EDT_NOTE_BUFFER, VX_HERE));
    if (!buffer) {
        MSG_LogMsg_Named(0, 1273, 0, 0, VX_HERE);
        return 0;
    }
    if (note->u.annotation.text) snprintf(buffer, EDT_NOTE_BUFFER, "%s", note->u.annotation.text);
    EDT_TextRequest req = EDT_MakeTextRequest(buffer, 118, 4, 7998, 0, note->u.annotation.parms.charset);
    int32_t r = DLG_AcquireText(c.gui, &req);
    if (req.result == 4) r = 4;
    buffer[EDT_NOTE_BUFFER - 1] = '\0';
    if (r != 4 && (r & 1)) {
        const size_t n = strlen(buffer);
        // The old text is freed only once its replacement exists, so a failed allocation leaves
        // the note unchanged.
        if (char* copy = static_cast<char*>(RMM_AllocName(1, n + 1, VX_HERE))) {
            memcpy(copy, buffer, n + 1);
            if (note->u.annotation.text) RMM_Free(note->u.annotation.text);
            note->u.annotation.text = copy;
        }
    }
    RMM_Free(buffer);
    return r;
}

// Builds the group detached from the layer: a copy of the area, then the id, then the data, then
// the hotspot element. Only a complete group is appended to the root, so a failure or a cancelled
// prompt just destroys the loose pieces and returns null. On success the root holds the group and
// the returned pointer refers to it.
EEL_OBJECT* CreateHotspot(Ctx& c, OBJ_Object* layer, uint32_t kind) {
    if (!c.area) return nullptr;
    if (!layer) layer = FirstLayer(c.page);
    const MPL_Map* map = MapOf(c, layer);
    EEL_EDTDESC* d = EditData(layer);
    if (!d || !d->root || !map) return nullptr;
    EEL_OBJECT* group = EEL_AllocObject(1);
    if (!group) return nullptr;
    EEL_SetGroupFlags(group, kHotFlags);
    EEL_InitMer(&group->u.group.mer);
    // Undo recording is off while the parts are put into the group, since the group is recorded as
    // one item at the end. Every later exit must restore the saved value, or the layer would be
    // left with recording off.
    const uint32_t undoOn = d->undoOn;
    d->undoOn = 0;
    EEL_OBJECT* area = &c.area->element;
    EEL_OBJECT* copy = nullptr;
    EEL_POINT anchor{};
    switch (kind) {
    case 24: case 101:
        copy = EEL_PutIcon(group, area, map);
        anchor = area->u.icon.anchor;
        break;
    case 3: case 9: case 97: case 100:
        copy = EEL_PutPolygon(group, area, map);
        if (area->u.polygon.points && area->u.polygon.pointCount) anchor = area->u.polygon.points[0];
        break;
    case 6: case 14: case 98: case 99:
        copy = EEL_PutEllipse(group, area, map);
        anchor = area->u.ellipse.centre;
        break;
    case 2: case 102: {
        // A copy of the current symbol, its smallest corner at the placement point.
        OBJ_Object* symbol = CurrentSymbol();
        copy = symbol && area->u.polygon.points ? CopySymbol(c.docwin, layer, symbol) : nullptr;
        EEL_MER m{};
        if (copy && EEL_GetObjectMer(copy, &m, map) == 0) {
            const EEL_POINT at = area->u.polygon.points[0];
            // Moves by the difference between the placement point and the copy's smallest corner:
            // a corner at x 300 and a point at x 1000 give a move of 700. The difference is taken
            // in 64 bits and clamped because two 32-bit coordinates can lie further apart than 32
            // bits hold.
            EEL_MoveObject(LayerView(c.docwin, layer), copy, int32_t(std::clamp<int64_t>(int64_t(at.x) - m.x1, INT32_MIN, INT32_MAX)),
                           int32_t(std::clamp<int64_t>(int64_t(at.y) - m.y1, INT32_MIN, INT32_MAX)));
            // The extent is read again after the move, because the values in m describe the old
            // position.
            EEL_AppendObject(group, copy);
            if (EEL_GetObjectMer(copy, &m, map) == 0) {
                EEL_ExpandMer(&group->u.group.mer, &m);
                anchor = EEL_POINT{m.x1, m.y1};
            }
        } else if (copy) {
            EEL_DestroyObject(copy);
            copy = nullptr;
        }
        break;
    }
    default:
        MSG_LogMsg_Named(0, 33942, VXLPARAM("Unable to create hotspot storage list (EEL_CreateDesc())"), 0, VX_HERE);
        break;
    }
    char* id = static_cast<char*>(RMM_CallocName(1, 15, VX_HERE));
    // An unknown kind, a failed copy and a failed id allocation all leave hot null, so one branch
    // cleans up after them. The id is still separate from the group there and is freed on its own.
    EEL_OBJECT* hot = copy && id ? NewHotspot(PromptSetting(layer, 0)) : nullptr;
    if (!hot) {
        d->undoOn = undoOn;
        if (id) RMM_Free(id);
        EEL_DestroyObject(group);
        return nullptr;
    }
    FormatId(id, 15, d);
    // From here the group carries the id, so the later failure paths destroy the group without
    // freeing id. A cancelled prompt has already advanced the counter, and its number is skipped.
    group->u.group.name = id;
    if (hot->u.hotspot.open1 & kHotspotPrompt) {
        const int32_t r = hot_AcquireHotspotData(c, hot);
        // With prompting on, a hotspot without text is not created, even when the dialog was
        // accepted.
        if (r == 4 || DataEmpty(hot)) {
            d->undoOn = undoOn;
            EEL_DestroyObject(hot);
            EEL_DestroyObject(group);
            return nullptr;
        }
    }
    EEL_OBJECT* placed = EEL_PutHotspot(group, hot, map);
    EEL_DestroyObject(hot);
    if (!placed) {
        d->undoOn = undoOn;
        EEL_DestroyObject(group);
        return nullptr;
    }
    // Restored before the finished group is appended and its undo item added below.
    d->undoOn = undoOn;
    EEL_AppendObject(d->root, group);
    EEL_CalcGroupMer(map, group);
    EEL_MER mer{};
    if (EEL_GetObjectMer(group, &mer, map) == 0) EEL_ExpandMer(&d->root->u.group.mer, &mer);
    // Bits 10 and 11 form one two-bit value, cleared first and then set to 1: flags 0xC05 become
    // 0x405.
    group->flags = (group->flags & ~(3u << 10)) | (1u << 10);
    // The hotspot's one undo item: the drawing tool that called records none of its own.
    EEL_AddUndoItem(LayerView(c.docwin, layer), EEL_UNDO_ADD, group, nullptr);
    d->open1 = 1;
    Draw(c, layer, group);
    const VN_HotspotData data = edt_HotspotData(placed);
    API_NotifyHotspotPlaced(c.docwin, layer, &anchor, group->u.group.name, &data);
    API_NotifyVectorObjectPlaced(c.docwin, layer, group);
    return group;
}

// Turns the layer's selected elements into the members of a new hotspot group. Returns -1 on
// failure and 0 otherwise, including when the user cancels the prompt; in that case the layer and
// its selection are untouched.
int32_t BindSelection(Ctx& c, OBJ_Object* layer) {
    EEL_EDTDESC* d = EditData(layer);
    const MPL_Map* map = MapOf(c, layer);
    if (!d || !d->root || !map) return -1;
    char* id = static_cast<char*>(RMM_CallocName(1, 80, VX_HERE));
    if (!id) return -1;
    EEL_MER sel{};
    EEL_GetSelectedObjectsMer(layer, &sel);
    // The middle of the selection, taken while the elements are still selected. The sum is formed
    // in 64 bits: corners at 2000000000 and 2100000000 add up to more than 32 bits hold, yet their
    // middle, 2050000000, fits.
    const EEL_POINT anchor{int32_t((int64_t(sel.x1) + sel.x2) / 2), int32_t((int64_t(sel.y1) + sel.y2) / 2)};
    EEL_OBJECT* hot = NewHotspot(PromptSetting(layer, 0));
    if (!hot) {
        RMM_Free(id);
        return -1;
    }
    FormatId(id, 80, d);
    // Without a prompt the answer is set to 2, which passes the test below as if the dialog had
    // been accepted.
    const int32_t r = (hot->u.hotspot.open1 & kHotspotPrompt) ? hot_AcquireHotspotData(c, hot) : 2;
    if (r == 4 || !(r & 2)) {
        EEL_DestroyObject(hot);
        RMM_Free(id);
        return 0;
    }
    EEL_OBJECT header{};
    header.type = 1;
    header.attribute = 0xFFFF;
    header.u.group.name = id;
    EEL_SetGroupFlags(&header, kHotFlags);
    EEL_InitMer(&header.u.group.mer);
    EEL_OBJECT* group = EEL_PutGroupHdr(d->root, &header, map);
    RMM_Free(id);
    if (!group) {
        EEL_DestroyObject(hot);
        return -1;
    }
    group->flags = (group->flags & ~(3u << 10)) | (1u << 10);
    EEL_OBJECT* placed = EEL_PutHotspot(group, hot, map);
    EEL_DestroyObject(hot);
    // Every selected element of the root moves into the group.
    std::vector<EEL_OBJECT*> members;
    // The elements are gathered first and moved afterwards, because the walk continues from the
    // current element and moving it would take it out of the list being walked. The new group is
    // itself a member of the root and must be skipped.
    EEL_OBJECT* m = nullptr;
    while (EEL_GetNextObject(d->root, &m, EEL_FILTER_OWN_ALL) && m)
        if (m != group && EEL_FLAG_SEL(m->flags) && !EEL_FLAG_DEL(m->flags)) members.push_back(m);
    for (EEL_OBJECT* e : members) {
        EEL_RemoveObject(d->root, e);
        EEL_AppendObject(group, e);
        // The selection passes from the members to the group, which is selected below as a whole.
        e->flags &= ~uint32_t(EEL_FLAGS_SEL);
    }
    // The extent can only be computed once all the members are in.
    EEL_CalcGroupMer(map, group);
    EEL_SelectObject(LayerView(c.docwin, layer), group);
    API_NotifySelectObject(c.docwin, layer, group);
    const VN_HotspotData data = edt_HotspotData(placed);
    API_NotifyHotspotPlaced(c.docwin, layer, &anchor, group->u.group.name, &data);
    DrawGroupHighlights(c, layer);
    // Binding cannot be undone.
    FlushUndoRedo(layer);
    d->open1 = 1;
    return 0;
}

void HighlightHotspot(Ctx& c, OBJ_Object* layer, EEL_OBJECT* group, int32_t state) {
    // A group without a hotspot element is neither reported nor highlighted.
    if (EEL_OBJECT* h = HotspotOf(group)) {
        EEL_POINT centre{};
        EEL_GetObjectCenter(group, &centre, MapOf(c, layer));
        const VN_HotspotData data = edt_HotspotData(h);
        API_NotifyHotspotHighlighted(c.docwin, layer, &centre, group->u.group.name, &data, state);
        iEDT_highlightObject(c.gui, layer, group);
    }
}

EEL_OBJECT* hot_CreateHotspot(Ctx& c, OBJ_Object* layer, uint32_t kind) { return CreateHotspot(c, layer, kind); }
int32_t hot_BindSelection(Ctx& c, OBJ_Object* layer) { return BindSelection(c, layer); }
int32_t hot_AcquireHotspotData(Ctx& c, EEL_OBJECT* hotspot) { return AcquireHotspotData(c, hotspot); }
int32_t hot_EditAnnotationText(Ctx& c, EEL_OBJECT* note) { return EditAnnotationText(c, note); }
void hot_HighlightHotspot(Ctx& c, OBJ_Object* layer, EEL_OBJECT* group, int32_t state) {
    HighlightHotspot(c, layer, group, state);
}

int32_t edt_FindHotspotGroup(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out, int32_t tolerance) {
    return FindHotspotGroup(c, layer, point, out, tolerance);
}

} // namespace vx::edt

using namespace vx::edt;

// The core's stub hands over the document window, as the core's hotspot calls hold it.
VX_EXPORT int32_t iEDT_ActivateHotspot(OBJ_Object* docwin, OBJ_Object* layer, EEL_OBJECT* group) {
    Ctx c;
    if (!group || !ResolveDocwin(docwin, &c)) return 0;
    EEL_OBJECT* h = HotspotOf(group);
    if (!h) return 0;
    EEL_POINT centre{};
    EEL_GetObjectCenter(group, &centre, LayerMap(c.docwin, layer));
    const auto* data = static_cast<const char*>(h->u.hotspot.data);
    std::string text;
    // The stored size limits the copy, and the string adds its own terminator for the message box.
    if (data && h->u.hotspot.dataSize) text.assign(data, strnlen(data, h->u.hotspot.dataSize));
    if (h->u.hotspot.open1 & kHotspotPopup) os::dialog::MessageBox(0, text, "HotspotPopup", 0);
    const VN_HotspotData hotspotData = edt_HotspotData(h);
    API_NotifyHotspotActivated(c.docwin, layer, &centre, group->u.group.name, &hotspotData);
    return 0;
}
