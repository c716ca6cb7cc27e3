// The notifications and queries: each fires its control event, stops when nobody listens,
// checks its preconditions, builds its block and text and delivers them.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vx/api.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/stubs.h"
#include "impl/api_units.h"
#include "notify/notify_internal.h"

namespace vx::api::notify {

// The variable part follows the fixed block and is included in the size field. Since the block
// starts zero-filled, fields a caller does not set read as 0 and text needs no separate
// terminator. The client reference is not set here: Deliver writes it anew for each registration.
Block BlockHeader(int32_t code, uint32_t objectID, size_t variable) {
    Block b(VN_WIRE_BLOCK_SIZE + variable, 0);
    Put32(b, VN_WIRE_OFF_VERSION, VN_WIRE_VERSION);
    Put32(b, VN_WIRE_OFF_SIZE, uint32_t(b.size()));
    // Codes 1 to 37 are marked as notifications, the rest as queries. Deliver decides separately,
    // by kQueryFirst (100), whether to wait for an answer, so a new code has to fit both tests.
    const bool notify = code >= 1 && code <= 37;
    Put16(b, VN_WIRE_OFF_KIND, notify ? VN_WIRE_KIND_NOTIFY : VN_WIRE_KIND_QUERY);
    PutText(b, VN_WIRE_OFF_NAME, notify ? "Notify" : "Query", VN_WIRE_NAME_SIZE);
    Put16(b, VN_WIRE_OFF_CODE, uint32_t(code));
    Put32(b, VN_WIRE_OFF_OBJECT, objectID);
    return b;
}

// Writes the low byte first whatever the host's order and drops the upper 16 bits: 0x12345 is
// stored as 45 23, and -1 as FF FF. The caller must make sure both bytes lie within the block.
void Put16(Block& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
// Low byte first, so 0x01020304 is stored as 04 03 02 01; Get32 reads it back the same way. All
// four bytes must lie within the block.
void Put32(Block& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// room counts the terminator, so a room of 81 takes at most 80 characters. A null text or a start
// beyond the block writes nothing and leaves the zero fill.
void PutText(Block& b, size_t at, const char* text, size_t room) {
    if (!text || at >= b.size()) return;
    size_t n = strnlen(text, room ? room - 1 : 0);
    // Clips to the block as well, keeping one byte for the NUL: in a block of 180 bytes, ten
    // characters at 175 are cut to four, in 175 to 178, with the NUL at 179.
    if (at + n >= b.size()) n = b.size() - at - 1;
    memcpy(&b[at], text, n);
    b[at + n] = 0;
}
// Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit. Deliver uses this to read the object ID back from the
// header.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace vx::api::notify

using namespace vx::api::notify;

namespace {

constexpr int32_t kCurrentPage = 107;

// State kept between calls. createsDocwins is read when a new docwin is reported. suppressedObject
// holds the ID of the vector object whose next placed report is swallowed, with 0 for none.
struct Flags {
    int32_t createsDocwins = 0;
    uint32_t suppressedObject = 0;
} g_flags;

// A null object gives ID 0. Deliver then skips registrations bound to a particular object and
// reaches just those stored with object ID 0.
uint32_t Id(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, __FILE__, __LINE__) : 0; }
OBJ_Object* CurrentPage(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage)) : nullptr;
}
// True only when the docwin has a current page and that page returns a descriptor for this docwin.
// Mouse, selection, click, zoom and scroll reports depend on it.
bool ShowsPage(OBJ_Object* docwin) {
    OBJ_Object* page = CurrentPage(docwin);
    return page && DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0) != 0;
}
uint32_t PageNumber(OBJ_Object* page) { return page ? uint32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 0; }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes, first to measure and then to write, so long paths and hotspot ids are not
// cut off.
std::string Format(const char* format, ...) {
    va_list ap, copy;
    va_start(ap, format);
    // The measuring pass uses up its argument list, so it works on a copy and the original stays
    // usable for the second pass.
    va_copy(copy, ap);
    const int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error gives a negative count and so an empty string.
    std::string s(n > 0 ? size_t(n) : 0, '\0');
    // The extra byte is for the terminator, which lands on the string's own closing NUL.
    // "(HWND:%lu)" with 7 measures 8 characters, so 9 bytes are allowed.
    if (n > 0) vsnprintf(s.data(), size_t(n) + 1, format, ap);
    va_end(ap);
    return s;
}

// A null spec gives an empty path, which the callers store as a bare NUL.
std::string FullPath(const FLR_FileSpec* spec) {
    if (!spec) return {};
    char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2] = {};
    // One byte longer than the fields and zeroed, so that a folder or name filling its whole field
    // without a NUL is still terminated after the copy.
    char folder[FLR_FOLDER_SIZE + 1] = {}, name[FLR_NAME_SIZE + 1] = {};
    memcpy(folder, spec->folder, FLR_FOLDER_SIZE);
    memcpy(name, spec->name, FLR_NAME_SIZE);
    FLR_FullFileName(full, folder, name);
    return full;
}

// Steps 6 and 7 of raising: the trace line (not for code 5) and the delivery.
int32_t Raise(int32_t code, Block& block, const std::string& text) {
    if (code != 5) API_TraceNotify(code, text.c_str(), __FILE__, __LINE__);
    // The result is the number of deliveries made. Most callers drop it; the placed report needs
    // it to know whether anyone was reached.
    return Deliver(code, block, text.c_str());
}

// Raises codes that carry nothing beyond the header. withDocwin affects only the text: the block
// holds the docwin's ID either way. Testing the list first saves building a block nobody takes.
int32_t Simple(int32_t code, OBJ_Object* docwin, bool withDocwin) {
    if (Empty(code)) return 0;
    const uint32_t id = Id(docwin);
    Block b = BlockHeader(code, id, 0);
    Raise(code, b, withDocwin ? Format("(HWND:%lu)", (unsigned long)id) : std::string());
    return 0;
}

// Shared by the new, changed and deleted page codes. The block keeps the low 16 bits of the page
// number while the text prints it whole: page 70000 is stored as 4464.
int32_t PageNotice(int32_t code, OBJ_Object* docwin, OBJ_Object* page) {
    if (Empty(code)) return 0;
    const uint32_t id = Id(docwin), pageID = Id(page), number = PageNumber(page);
    Block b = BlockHeader(code, id, 0);
    Put32(b, VN_WIRE_OFF_PAGE_ID, pageID);
    Put16(b, VN_WIRE_OFF_PAGE_NUMBER, number);
    Raise(code, b,
          Format("(HWND:%lu) (PAGENUM:%u) (PAGEID:%lu)", (unsigned long)id, unsigned(number), (unsigned long)pageID));
    return 0;
}

// The mouse point in the notification units, false when it cannot be converted.
bool MousePoint(OBJ_Object* docwin, int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
    // The docwin must be showing its page before the point is converted. The output values may be
    // used only when this returns true.
    if (!docwin || !ShowsPage(docwin)) return false;
    return IUTL_MouseNotifyPoint(docwin, CurrentPage(docwin), x, y, ox, oy) == 0;
}

// The vector object id of an element: its own, or a new one; 0 when neither.
uint32_t ElementID(OBJ_Object* layer, EEL_OBJECT* element) {
    if (!layer || !element) return 0;
    // An element without an ID is given one here. As the callers need the ID for the control
    // event, this happens even when no client is registered.
    if (VXLPARAM id = ELS_Func(layer, ELS_GET_ID, 0, VXLPARAM(element))) return uint32_t(id);
    return uint32_t(ELS_Func(layer, ELS_SET_ID, 0, VXLPARAM(element)));
}

// Does not test for registrations itself; its callers do so after firing their control event. The
// layer ID goes to offset 80 and the object ID to 84.
int32_t VectorNotice(int32_t code, OBJ_Object* docwin, OBJ_Object* layer, uint32_t object) {
    const uint32_t id = Id(docwin), layerID = Id(layer);
    Block b = BlockHeader(code, id, 0);
    Put32(b, 80, layerID);
    Put32(b, 84, object);
    return Raise(code, b,
                 Format("(HWND:%lu) (LAYER:%lu) (EDOBJ:%lu)", (unsigned long)id, (unsigned long)layerID,
                        (unsigned long)object));
}

const char* KindName(int32_t kind) {
    switch (kind) {
    case VN_TRACE_EXECUTE: return "Execute";
    case VN_TRACE_REQUEST: return "Request";
    case VN_TRACE_POKE: return "Poke";
    case VN_TRACE_ERROR: return "Error";
    case VN_TRACE_RESULT: return "Result";
    case VN_TRACE_CAPI_FUNCTION: return "CAPI Function";
    case VN_TRACE_RESOLVER: return "Resolver";
    default: return "Unknown";
    }
}

// Three decimals, so 2.5 becomes "2.500"; the decimal sign follows the process's locale. Callers
// use the temporary's c_str() only within the same full expression, where it is still alive.
std::string Real(double v) { return Format("%.3f", v); }

// Common end of both load failure reports. They carry object ID 0, so registrations for a
// particular object do not get them.
int32_t LoadFailed(const std::string& path, const char* label, int32_t location) {
    // Location 2 is reported as 0 in both block and text; other values pass unchanged.
    if (location == 2) location = 0;
    Block b = BlockHeader(24, 0, path.size() + 1);
    Put16(b, 80, uint32_t(location));
    // Room for 80 characters and the NUL, matching the %.80s in the text below.
    PutText(b, VN_WIRE_OFF_LOAD_LABEL, label ? label : "", 81);
    PutText(b, VN_WIRE_OFF_LOAD_PATH, path.c_str(), path.size() + 1);
    Raise(24, b, Format("(FILENAME:%s) (LABEL:%.80s) (LOCATION:%d)", path.c_str(), label ? label : "", int(location)));
    return 0;
}

} // namespace

void API_SetCreatesDocwins(int32_t on) { g_flags.createsDocwins = on; }

int32_t API_NotifyCloseDocwin(OBJ_Object* docwin) { return Simple(1, docwin, true); }
// With no docwin the object ID is 0 and the text is empty. The other docwin-less notices here work
// the same way.
int32_t API_NotifyTerminate(void) { return Simple(2, nullptr, false); }
int32_t API_NotifyCloseAll(void) { return Simple(12, nullptr, false); }
int32_t API_NotifyCheckIn(OBJ_Object* docwin) { return Simple(13, docwin, true); }
int32_t API_NotifyCheckOut(OBJ_Object* docwin) { return Simple(14, docwin, true); }
int32_t API_NotifyTerminationRequest(void) { return Simple(28, nullptr, false); }
int32_t iAPI_NotifyScanStart(void) { return Simple(30, nullptr, false); }

int32_t API_NotifyNewDocwin(OBJ_Object* docwin) {
    if (Empty(8)) return 0;
    // The setting is consulted only while docwins are being created through the API. Docwins that
    // appear otherwise are reported regardless of it, and so are these when no settings record is
    // found.
    if (g_flags.createsDocwins || API_CreatingDocwins()) {
        const auto* api = static_cast<const CFG_ApiSettings*>(CFG_GetDefaults(CFG_API, 0));
        if (api && api->disableNewDocNotifies) return 0;
    }
    return Simple(8, docwin, true);
}

int32_t iAPI_NotifyScanComplete(OBJ_Object* docwin, const FLR_FileSpec* spec, int32_t pages, int32_t code) {
    if (Empty(3)) return 0;
    const std::string path = FullPath(spec);
    const uint32_t id = Id(docwin);
    Block b = BlockHeader(3, id, path.size() + 1);
    // The page count and code are stored as 16 bits each, so a code of -1 appears as FF FF in the
    // block but as -1 in the text. The path follows at 84 with its NUL.
    Put16(b, 80, uint32_t(pages));
    Put16(b, 82, uint32_t(code));
    PutText(b, 84, path.c_str(), path.size() + 1);
    Raise(3, b, Format("(HWND:%lu) (FILENAME:%s) (PAGES:%d) (CODE:%d)", (unsigned long)id, path.c_str(), int(pages),
                       int(code)));
    return 0;
}

// Common path of the four hotspot codes. The control event fires first, whether or not a client is
// registered. A code other than 4, 6, 18 or 20 is refused before anything fires.
int32_t API_NotifyHotspotEvent(int32_t code, OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point,
                               const char* id, const void* data, int16_t length, int16_t state) {
    // The events get the arguments exactly as passed in, nulls included; the checks below concern
    // only the block.
    const VXLPARAM a[] = {VXLPARAM(docwin), VXLPARAM(layer), VXLPARAM(point), VXLPARAM(id), VXLPARAM(data)};
    switch (code) {
    case 4: VIEWCTRL_FireHotspotActivated(a[0], a[1], a[2], a[3], a[4]); break;
    case 6: DOCPANE_FireHotspotPlaced(a[0], a[1], a[2], a[3], a[4]); break;
    case 18: VIEWCTRL_FireHotspotHighlighted(a[0], a[1], a[2], a[3], a[4], VXLPARAM(state)); break;
    case 20: DOCPANE_FireHotspotDeleted(a[0], a[1], a[2], a[3], a[4]); break;
    default: return VN_ERR_INVALID_PARAMETERS;
    }
    if (Empty(code)) return 0;
    // Reached after the event has fired, so a failure here does not mean that nothing was
    // reported.
    if (!id) return VN_ERR_FAILURE;
    // Null data or a length of zero or less counts as no data.
    const size_t n = data && length > 0 ? size_t(length) : 0;
    const size_t idLength = strlen(id);
    const uint32_t docwinID = Id(docwin), layerID = Id(layer);
    // The two extra bytes are the NUL after the id and one after the data: an id of 2 characters
    // with 3 data bytes needs 2 + 1 + 3 + 1 = 7.
    Block b = BlockHeader(code, docwinID, idLength + n + 2);
    Put32(b, VN_WIRE_OFF_HOTSPOT_LAYER, layerID);
    // The data may contain zero bytes, so a client has to go by this length and not look for a
    // NUL.
    Put16(b, VN_WIRE_OFF_HOTSPOT_LENGTH, uint32_t(n));
    if (code == 18) Put16(b, VN_WIRE_OFF_HOTSPOT_STATE, uint32_t(state));
    // Copied without PutText's clipping, so the size passed to BlockHeader must keep covering id
    // and data if this layout changes.
    memcpy(&b[VN_WIRE_OFF_HOTSPOT_ID], id, idLength);
    if (n) memcpy(&b[VN_WIRE_OFF_HOTSPOT_ID + idLength + 1], data, n);
    int32_t px = 0, py = 0;
    // The point appears only in the text, not in the block. If it cannot be converted both values
    // go back to 0, so no half-converted pair is shown.
    if (point && IUTL_HotspotNotifyPoint(docwin, layer, point->x, point->y, &px, &py) != 0) px = py = 0;
    std::string text = Format("(HWND:%lu) (LYR:%lu) (XY:%ld %ld) (HID:%s)%s (DATA)", (unsigned long)docwinID,
                              (unsigned long)layerID, long(px), long(py), id,
                              code == 18 ? (state ? " (ON)" : " (OFF)") : "");
    // Appended by length, since the data need not end in a NUL. Delivery takes the text as a C
    // string, so text listeners see the data up to its first zero byte while the block holds it
    // all.
    text.append(static_cast<const char*>(data ? data : ""), n);
    Raise(code, b, text);
    return 0;
}

// Like the three wrappers after it, unpacks the data record into pointer and length; a null record
// means no data. State is passed as 0 except by the highlight wrapper, since only code 18 stores
// it.
int32_t iAPI_NotifyHotspotPlaced(OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point, const char* id,
                                 const VN_HotspotData* data) {
    return API_NotifyHotspotEvent(6, docwin, layer, point, id, data ? data->bytes : nullptr, data ? data->length : 0, 0);
}
int32_t iAPI_NotifyHotspotActivated(OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point, const char* id,
                                    const VN_HotspotData* data) {
    return API_NotifyHotspotEvent(4, docwin, layer, point, id, data ? data->bytes : nullptr, data ? data->length : 0, 0);
}
int32_t iAPI_NotifyHotspotHighlighted(OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point, const char* id,
                                      const VN_HotspotData* data, int32_t state) {
    return API_NotifyHotspotEvent(18, docwin, layer, point, id, data ? data->bytes : nullptr, data ? data->length : 0,
                                  int16_t(state));
}
int32_t iAPI_NotifyHotspotDeleted(OBJ_Object* docwin, OBJ_Object* layer, const MPL_Point* point, const char* id,
                                  const VN_HotspotData* data) {
    return API_NotifyHotspotEvent(20, docwin, layer, point, id, data ? data->bytes : nullptr, data ? data->length : 0, 0);
}

// The text begins with the kind's name, so VN_TRACE_POKE with "x" reads "Poke - x". The block
// carries the number and the bare text instead.
int32_t API_NotifyAPIInUse(int16_t kind, const char* text) {
    if (Empty(5)) return 0;
    const char* t = text ? text : "";
    Block b = BlockHeader(5, 0, strlen(t) + 1);
    Put16(b, 80, uint32_t(kind));
    PutText(b, 84, t, strlen(t) + 1);
    Raise(5, b, Format("%s - %s", KindName(kind), t));
    return 0;
}

int32_t API_NotifyChangeDocwin(OBJ_Object* docwin, int16_t focus) {
    if (Empty(7)) return 0;
    const uint32_t id = Id(docwin);
    Block b = BlockHeader(7, id, 0);
    Put16(b, 80, uint32_t(focus));
    Raise(7, b, Format("(HWND:%lu) (FOCUS:%d)", (unsigned long)id, int(focus)));
    return 0;
}

// The control event goes out even without registrations; PageNotice tests for those afterwards.
// The changed and deleted page entries keep the same order.
int32_t API_NotifyNewPage(OBJ_Object* docwin, OBJ_Object* page) {
    DOCPANE_FireNewPage(VXLPARAM(page));
    return PageNotice(9, docwin, page);
}
int32_t API_NotifyChangePage(OBJ_Object* docwin, OBJ_Object* page) {
    VIEWCTRL_FireChangePage(VXLPARAM(docwin), VXLPARAM(page));
    return PageNotice(10, docwin, page);
}
int32_t API_NotifyDeletePage(OBJ_Object* docwin, OBJ_Object* page) {
    DOCPANE_FireDeletePage(VXLPARAM(page));
    return PageNotice(26, docwin, page);
}

int32_t API_NotifyMouseClick(OBJ_Object* docwin, int32_t mouseCode, int32_t x, int32_t y) {
    if (Empty(11)) return 0;
    int32_t button = 0, state = 0;
    // Splits the mouse code into button and state: 2030 becomes button 3, state 2. State 3 exists
    // only for button 1. An unlisted code fails, but only when someone is registered, as the list
    // is tested first.
    switch (mouseCode) {
    case 2025: button = 1, state = 1; break;
    case 2027: button = 3, state = 1; break;
    case 2028: button = 1, state = 2; break;
    case 2030: button = 3, state = 2; break;
    case 2031: button = 1, state = 3; break;
    default: return VN_ERR_FAILURE;
    }
    int32_t ox = 0, oy = 0;
    if (!MousePoint(docwin, x, y, &ox, &oy)) return VN_ERR_FAILURE;
    const uint32_t id = Id(docwin);
    Block b = BlockHeader(11, id, 0);
    Put32(b, VN_WIRE_OFF_MOUSE_X, uint32_t(ox));
    Put32(b, VN_WIRE_OFF_MOUSE_Y, uint32_t(oy));
    Put16(b, VN_WIRE_OFF_MOUSE_BUTTON, uint32_t(button));
    Put16(b, VN_WIRE_OFF_MOUSE_STATE, uint32_t(state));
    Raise(11, b, Format("(HWND:%lu) (BUTTON:%d) (STATE:%d) (XY:%ld %ld)", (unsigned long)id, int(button), int(state),
                        long(ox), long(oy)));
    return 0;
}

int32_t API_NotifyMouseMove(OBJ_Object* docwin, int32_t x, int32_t y) {
    if (Empty(31)) return 0;
    int32_t ox = 0, oy = 0;
    // A docwin that shows no page, or a point that cannot be converted, raises nothing.
    if (!MousePoint(docwin, x, y, &ox, &oy)) return VN_ERR_FAILURE;
    const uint32_t id = Id(docwin);
    Block b = BlockHeader(31, id, 0);
    Put32(b, VN_WIRE_OFF_MOUSE_X, uint32_t(ox));
    Put32(b, VN_WIRE_OFF_MOUSE_Y, uint32_t(oy));
    Raise(31, b, Format("(HWND:%lu) (XY:%ld %ld)", (unsigned long)id, long(ox), long(oy)));
    return 0;
}

int32_t API_NotifyOCRRegion(OBJ_Object* docwin, const char* path) {
    if (Empty(15)) return 0;
    const char* p = path ? path : "";
    const uint32_t id = Id(docwin);
    Block b = BlockHeader(15, id, strlen(p) + 1);
    PutText(b, 80, p, strlen(p) + 1);
    Raise(15, b, Format("(HWND:%lu) (FILE:\"%s\")", (unsigned long)id, p));
    return 0;
}

int32_t API_NotifyRelativeMeasure(VN_MeasureRecord r) {
    // The record is copied byte for byte into the block, filling offsets 80 to 127. Any change to
    // its size or field order changes what clients read.
    static_assert(sizeof(VN_MeasureRecord) == 48, "the measurement record is 48 bytes");
    if (Empty(16)) return 0;
    Block b = BlockHeader(16, r.docwinID, 0);
    memcpy(&b[80], &r, sizeof r);
    // Area and perimeter are printed only for a count above 2; at 2 the text shows "0" for both.
    // The block carries the record's values as passed in either case.
    const bool surface = r.count > 2;
    Raise(16, b, Format("(HWND:%lu) (DX:%s) (DY:%s) (LEN:%s) (COUNT:%u) (AREA:%s) (PERIMETER:%s)",
                        (unsigned long)r.docwinID, Real(r.dx).c_str(), Real(r.dy).c_str(), Real(r.length).c_str(),
                        unsigned(r.count), surface ? Real(r.area).c_str() : "0",
                        surface ? Real(r.perimeter).c_str() : "0"));
    return 0;
}

int32_t iAPI_NotifyHSAHotspotActivated(const char* data) {
    if (Empty(17)) return 0;
    const char* d = data ? data : "";
    // Capped at 65535 because the length is stored in 16 bits below. Anything longer is cut in
    // both block and text.
    const size_t n = strnlen(d, 0xFFFF);
    // Of the two extra bytes at least one stays zero behind the data, so it can also be read as a
    // C string.
    Block b = BlockHeader(17, 0, n + 2);
    Put16(b, 80, uint32_t(n));
    memcpy(&b[84], d, n);
    Raise(17, b, std::string(d, n));
    return 0;
}

int32_t API_NotifyRemotePrint(OBJ_Object* docwin, const FLR_FileSpec* spec, int32_t page, int32_t pageCount) {
    if (Empty(21)) return 0;
    const std::string path = FullPath(spec);
    const uint32_t id = Id(docwin);
    Block b = BlockHeader(21, id, path.size() + 1);
    Put16(b, 80, uint32_t(page));
    Put16(b, 82, uint32_t(pageCount));
    PutText(b, 84, path.c_str(), path.size() + 1);
    Raise(21, b, Format("(HWND:%lu) (FILE:\"%s\") (PAGE:%d) (NUMPAGES:%d)", (unsigned long)id, path.c_str(),
                        int(page), int(pageCount)));
    return 0;
}

int32_t iAPI_NotifyPrintComplete(OBJ_Object* docwin, int16_t status) {
    // The control event gets the raw status; clients get the mapped state below.
    VIEWCTRL_FirePrintComplete(VXLPARAM(docwin), VXLPARAM(status));
    if (Empty(23)) return 0;
    // 0 stays 0, -2 becomes VN_ERR_USER_ABORT and any other status becomes VN_ERR_FAILURE.
    const int32_t state = status == 0 ? 0 : status == -2 ? VN_ERR_USER_ABORT : VN_ERR_FAILURE;
    const uint32_t id = Id(docwin);
    Block b = BlockHeader(23, id, 0);
    Put16(b, 80, uint32_t(state));
    Raise(23, b, Format("(HWND:%lu) (STATE:%d)", (unsigned long)id, int(state)));
    return 0;
}

int32_t API_NotifyLoadObjectFailed(OBJ_Object* object) {
    if (Empty(24)) return 0;
    const int32_t type = object ? OBJ_GetTypeTrace(object, __FILE__, __LINE__) : 0;
    // Only object types 67 to 69 are accepted. A null object has type 0 and fails here too, before
    // any property is read.
    if (type < 67 || type > 69) return VN_ERR_FAILURE;
    auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(object, DOC_PROP_SOURCE));
    char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2] = {};
    // Without a storage object the buffer stays zeroed and the report goes out with an empty path.
    if (storage) FLR_GetFullFilename(storage, full);
    // The object's initial load state serves as the location, so a state of 2 reaches clients as
    // 0.
    return LoadFailed(full, reinterpret_cast<const char*>(ISL_GetProperty(object, DOC_PROP_NAME)),
                      int32_t(ISL_GetProperty(object, DOC_PROP_INITIAL_LOAD_STATE)));
}

int32_t API_NotifyLoadStorageFailed(OBJ_Object* storage, const char* label, int32_t location) {
    if (Empty(24)) return 0;
    // The storage must exist and be of type 449, since its file name is read next.
    if (!storage || OBJ_GetTypeTrace(storage, __FILE__, __LINE__) != 449) return VN_ERR_FAILURE;
    char full[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2] = {};
    FLR_GetFullFilename(storage, full);
    return LoadFailed(full, label, location);
}

int32_t iAPI_NotifyLanguageChanged(const MSG_LanguageRecord* language) {
    if (Empty(25)) return 0;
    char english[VN_WIRE_LANGUAGE_SIZE] = {};
    // The precision limits how far englishName is read, so a name without a NUL within that range
    // is cut, not overrun. With no record the name stays empty.
    if (language) snprintf(english, sizeof english, "%.*s", int(sizeof english - 1), language->englishName);
    Block b = BlockHeader(25, 0, 0);
    PutText(b, 80, english, sizeof english);
    Raise(25, b, Format("(ENGLISH:%s)", english));
    return 0;
}

// The layer must still be valid during this call: its ID and its number are read from it after the
// event.
int32_t API_NotifyDeleteLayer(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer) {
    DOCPANE_FireDeleteLayer(VXLPARAM(page), VXLPARAM(layer));
    if (Empty(27)) return 0;
    const uint32_t id = Id(docwin), layerID = Id(layer);
    Block b = BlockHeader(27, id, 0);
    Put32(b, 80, layerID);
    // The page and layer numbers are given only in the text; the block has just the layer ID, at
    // offset 80.
    Raise(27, b, Format("(HWND:%lu) (PAGENUM:%u) (LYRNUM:%lu) (LYRID:%lu)", (unsigned long)id,
                        unsigned(PageNumber(page)), (unsigned long)(layer ? API_ChildNumber(layer) : 0),
                        (unsigned long)layerID));
    return 0;
}

int32_t API_NotifyNewLayer(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer) {
    DOCPANE_FireNewLayer(VXLPARAM(page), VXLPARAM(layer));
    if (Empty(29)) return 0;
    const uint32_t id = Id(docwin), pageID = Id(page), layerID = Id(layer);
    Block b = BlockHeader(29, id, 0);
    // Here offset 80 holds the page ID and 84 the layer ID, unlike the deleted layer block, which
    // has the layer ID at 80.
    Put32(b, 80, pageID);
    Put32(b, 84, layerID);
    Raise(29, b, Format("(HWND:%lu) (PAGEID:%lu) (LAYERID:%lu)", (unsigned long)id, (unsigned long)pageID,
                        (unsigned long)layerID));
    return 0;
}

int32_t iAPI_NotifyVectorObjectPlaced(OBJ_Object* docwin, OBJ_Object* layer, EEL_OBJECT* element) {
    const uint32_t object = ElementID(layer, element);
    // Checked before anything else, so an element that can get no ID is an error even when nobody
    // is registered.
    if (!object) return VN_ERR_MEMORY;
    // The report that follows a delivered one for the same object stays silent once.
    if (g_flags.suppressedObject == object) {
        // Clearing the mark makes the silence last for one report. For object 5: the first report
        // is delivered and sets the mark, the second clears it and returns without even a control
        // event, the third is delivered again.
        g_flags.suppressedObject = 0;
        return 0;
    }
    VIEWCTRL_FireEditVectorObject(VXLPARAM(docwin), VXLPARAM(layer), VXLPARAM(object));
    if (Empty(32)) return 0;
    // The mark is set only if a delivery was made. It is tested again because a mark may still be
    // pending for another object, or client code run during delivery may have set one; a pending
    // mark is kept.
    if (VectorNotice(32, docwin, layer, object) > 0 && g_flags.suppressedObject == 0)
        g_flags.suppressedObject = object;
    return 0;
}

int32_t iAPI_NotifySelectObject(OBJ_Object* docwin, OBJ_Object* layer, EEL_OBJECT* element) {
    const uint32_t object = ElementID(layer, element);
    if (!object) return VN_ERR_MEMORY;
    VIEWCTRL_FireSelectVectorObject(VXLPARAM(docwin), VXLPARAM(layer), VXLPARAM(object));
    if (Empty(33)) return 0;
    // Comes after the control event, so the event reaches its listeners even if the docwin shows
    // no page and this returns a failure. Click, zoom and scroll reports follow the same order.
    if (!docwin || !ShowsPage(docwin)) return VN_ERR_FAILURE;
    VectorNotice(33, docwin, layer, object);
    return 0;
}

int32_t API_NotifyClickVectorObject(OBJ_Object* docwin, OBJ_Object* layer, EEL_OBJECT* element) {
    const uint32_t object = ElementID(layer, element);
    if (!object) return VN_ERR_MEMORY;
    VIEWCTRL_FireClickVectorObject(VXLPARAM(docwin), VXLPARAM(layer), VXLPARAM(object));
    if (Empty(37)) return 0;
    if (!docwin || !ShowsPage(docwin)) return VN_ERR_FAILURE;
    VectorNotice(37, docwin, layer, object);
    return 0;
}

int32_t API_NotifyZoom(OBJ_Object* docwin) {
    VIEWCTRL_FireUserZoom(VXLPARAM(docwin));
    if (Empty(34)) return 0;
    if (!docwin || !ShowsPage(docwin)) return VN_ERR_FAILURE;
    return Simple(34, docwin, true);
}

int32_t API_NotifyScroll(OBJ_Object* docwin) {
    VIEWCTRL_FireUserScroll(VXLPARAM(docwin));
    if (Empty(35)) return 0;
    if (!docwin || !ShowsPage(docwin)) return VN_ERR_FAILURE;
    return Simple(35, docwin, true);
}

// With no registration the answer is left untouched, so the caller's own default decides.
// Otherwise it becomes 0 before delivery, whatever the client then does: code 36 is a notification
// and brings back no reply.
int32_t API_NotifyCloseDocwinRequest(int32_t* answer, OBJ_Object* docwin) {
    if (Empty(36)) return 0;
    // The registered client takes over the decision: the caller leaves the window open.
    if (answer) *answer = 0;
    return Simple(36, docwin, true);
}

// ---- queries ------------------------------------------------------------------------------

namespace {

// Delivers a query; true with the first answer text.
bool Ask(int32_t code, Block& b, std::string* answer) {
    API_TraceQuery(code, __FILE__, __LINE__);
    bool answered = false;
    // Deliver walks the list from its end and stops at the first answer, so the last entry is
    // asked first. Queries carry no text of their own, hence the null.
    Deliver(code, b, nullptr, answer, &answered);
    // The flag and not the text tells whether someone answered, as an answer may be an empty
    // string.
    return answered;
}

int32_t NumberQuery(int32_t code, OBJ_Object* docwin, int32_t* answer) {
    if (Empty(code)) return 0;
    Block b = BlockHeader(code, Id(docwin), 0);
    std::string text;
    // Without an answer the caller's value stays as it was, so it should hold the default before
    // the call.
    if (Ask(code, b, &text) && answer) API_TextToLong(answer, text.c_str());
    return 0;
}

} // namespace

int32_t API_QueryCloseDocwin(OBJ_Object* docwin, int32_t* answer) { return NumberQuery(100, docwin, answer); }
int32_t API_QueryTerminate(int32_t* answer) { return NumberQuery(101, nullptr, answer); }

int32_t API_QueryResolveName(int16_t kind, OBJ_Object* object, const char* name, char* result, int32_t size) {
    if (Empty(102)) return 0;
    const char* n = name ? name : "";
    Block b = BlockHeader(102, Id(object), strlen(n) + 1);
    Put16(b, 80, uint32_t(kind));
    PutText(b, 84, n, strlen(n) + 1);
    std::string text;
    // The result buffer is written only after an answer. The return is 0 in both cases, so a
    // caller has to clear the buffer first to tell them apart.
    if (Ask(102, b, &text) && result && size > 0) API_CopyText(result, size, text.c_str());
    return 0;
}

int32_t API_QueryResolveXREF(int32_t format, OBJ_Object* object, const FLR_FileSpec* referring, const char* name,
                             FLR_FileSpec* answer) {
    if (Empty(103)) return 0;
    const std::string path = FullPath(referring);
    const char* n = name ? name : "";
    Block b = BlockHeader(103, Id(object), path.size() + strlen(n) + 2);
    Put16(b, 80, uint32_t(API_FFConvertToAPI(format)));
    PutText(b, 84, path.c_str(), path.size() + 1);
    // The name follows directly after the path's NUL: a path of 10 characters at 84 ends at 94 and
    // the name starts at 95. The size above counts both terminators.
    PutText(b, 84 + path.size() + 1, n, strlen(n) + 1);
    std::string text;
    if (Ask(103, b, &text) && answer) {
        // Each buffer can hold the whole answer, because the split may put nearly all of it into
        // either part.
        char folder[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2] = {}, file[FLR_FOLDER_SIZE + FLR_NAME_SIZE + 2] = {};
        // An answer too long for the buffers is ignored, leaving the caller's spec unchanged.
        if (text.size() < FLR_FOLDER_SIZE + FLR_NAME_SIZE) {
            FLR_SplitPath(text.c_str(), folder, file);
            // Cuts a part that is longer than its field and terminates it.
            snprintf(answer->folder, sizeof answer->folder, "%s", folder);
            snprintf(answer->name, sizeof answer->name, "%s", file);
            answer->vRefNum = 0;
        }
    }
    return 0;
}
