// The engine topic's special request items (the session, the active window, its layer count,
// the raster format list) and its pokes (hotspot data in key and value groups).
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "os/dde.h"
#include "os/window.h"
#include "vx/api.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"

namespace ddeml = os::dde;

namespace vx::api::dde {
namespace {

// Answers the engine topic's special requests and carries out its pokes. A request is compared
// with item names loaded from the message strings, and its answer goes back as a data handle
// holding text or, for the format list, a binary record when that format is asked for. A poke goes
// from DSVR_Poke, which copies the data into its own buffer, to DSVR_DispatchPoke, which picks a
// row of g_pokes by name, and on to a handler that cuts the text into groups in place. The rows of
// g_pokes are shared state, their names being filled in on first use.
constexpr int32_t kCurrentPage = 107;
constexpr uint32_t kRasterLayerFormats = 0x100001;
constexpr MSGID kUnknownPoke = 0x8082;
constexpr size_t kItemMax = 511;
constexpr size_t kRecordSize = 264, kEntrySize = 52;

struct PokeRow {
    MSGID nameID;
    int32_t (*handler)(char* text);
    char name[36];
    // Zero means that the name is not loaded yet; DSVR_DispatchPoke then loads it.
    size_t length;
};

// Reports the poke as done without reading its text.
int32_t IgnorePoke(char*) { return 1; }

// The groups of a hotspot poke; false unless every one the row needs was found.
struct HotspotText {
    const char *docwin = nullptr, *layer = nullptr, *id = nullptr, *newID = nullptr, *data = nullptr;
};
// The pointers left in out point into text, which the parser has cut up with NULs, so text must
// outlive them.
bool ReadHotspot(char* text, bool wantNewID, HotspotText* out) {
    char *key = nullptr, *value = nullptr, *next = nullptr;
    for (char* at = text; DSVR_ParsePokeGroup(at, &key, &value, &next); at = next) {
        // DATA ends the reading: all that follows its closing bracket is the data, taken raw, so
        // brackets and colons in it are kept. In "(HWND:5)(LYR:9)(HID:a)(DATA)x(y)" the data is
        // "x(y)".
        if (strcasecmp(key, "DATA") == 0) {
            out->data = next;
            break;
        }
        if (!value) continue;
        if (strcasecmp(key, "HWND") == 0) out->docwin = value;
        else if (strcasecmp(key, "LYR") == 0) out->layer = value;
        else if (strcasecmp(key, "HID") == 0) out->id = value;
        else if (wantNewID && strcasecmp(key, "NEWHID") == 0) out->newID = value;
    }
    return out->docwin && out->layer && out->id && out->data && (!wantNewID || out->newID);
}

int32_t SetHotspotDataPoke(char* text) {
    HotspotText h;
    if (!ReadHotspot(text, false, &h)) return 0;
    OBJ_Object* layer = DSVR_LayerFromArgs(h.docwin, nullptr, h.layer);
    return layer && ISL_SetHotspotData(layer, h.id, h.data) == 0 ? 1 : 0;
}

int32_t SetHotspotPoke(char* text) {
    HotspotText h;
    if (!ReadHotspot(text, true, &h)) return 0;
    OBJ_Object* layer = DSVR_LayerFromArgs(h.docwin, nullptr, h.layer);
    return layer && ISL_SetHotspot(layer, h.id, h.newID, h.data) == 0 ? 1 : 0;
}

// Item names are compared as prefixes and the first match wins, so a row whose name begins with
// another row's name has to stand before it.
PokeRow g_pokes[] = {
    {0x8008, IgnorePoke, {}, 0},
    {0x800A, SetHotspotDataPoke, {}, 0},
    {0x8009, SetHotspotPoke, {}, 0},
};

// The active child of the frame's MDI client and its document window; false when none.
bool ActiveChild(OBJ_Object** docwin) {
    namespace win = os::window;
    *docwin = nullptr;
    const VXHANDLE frame = COM_GetFrameWnd();
    const VXHANDLE client = frame ? win::GetFirstChild(frame) : 0;
    const auto active = client ? VXHANDLE(win::SendMessage(client, win::WM_MDIGETACTIVE, 0, 0)) : 0;
    if (!active || !win::IsWindow(active)) return false;
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = active;
    *docwin = COM_GetDocWinObject(&gui);
    // The result can be true with a null docwin, when the active child has no document window
    // object; callers have to test both.
    return true;
}

uint32_t Text(const char*, const char* text) { return TextData(text, 0); }

struct FormatList {
    std::vector<FMT_FormatEntry> entries;
    int32_t defaultPosition = 0;
};
FormatList Formats() {
    FormatList list;
    FMT_FormatEntry* formats = FMT_GetPossibleFormats(kRasterLayerFormats);
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    const int32_t n = formats ? LST_Count(formats) : 0;
    for (int32_t i = 0; i < n; ++i) {
        list.entries.push_back(formats[i]);
        // The position stays 0 when the settings are absent or no format has the configured id.
        if (file && int32_t(formats[i].id) == file->outputRasterFormat) list.defaultPosition = i;
    }
    // The entries were copied above, so the list itself can be released here.
    if (formats) LST_DeleteItems(reinterpret_cast<void**>(&formats), int32_t(sizeof(FMT_FormatEntry)), 0, n);
    return list;
}

// Writes the lowest byte first on any machine: 0x411 is stored as 11 04 00 00.
void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// The record is 264 bytes, followed by 52 for each format: the label at 0, the extension at 41 and
// the API format number at 48. Three formats take 264 + 3 * 52 = 420 bytes.
std::vector<uint8_t> Record(const FormatList& list) {
    std::vector<uint8_t> b(kRecordSize + kEntrySize * list.entries.size(), 0);
    Put32(&b[0], 0x411);
    Put32(&b[8], 1);
    Put32(&b[12], uint32_t(list.entries.size()));
    Put32(&b[16], uint32_t(list.defaultPosition));
    // The handle field stays 0: the entries follow the record in the same data.
    for (size_t i = 0; i < list.entries.size(); ++i) {
        uint8_t* e = &b[kRecordSize + kEntrySize * i];
        snprintf(reinterpret_cast<char*>(e), 41, "%s", list.entries[i].label);
        snprintf(reinterpret_cast<char*>(e + 41), 7, "%s", list.entries[i].extension);
        Put32(e + 48, uint32_t(API_FFConvertToAPI(int32_t(list.entries[i].id))));
    }
    return b;
}

} // namespace
} // namespace vx::api::dde

using namespace vx::api::dde;

std::string vx::api::dde::FormatListText(const FMT_FormatEntry* entries, int32_t count, int32_t defaultPosition) {
    std::string text = std::to_string(count) + "," + std::to_string(defaultPosition);
    for (int32_t i = 0; i < count; ++i) {
        const FMT_FormatEntry& e = entries[i];
        char part[160];
        snprintf(part, sizeof part, ",%s,%s,%d", e.extension, e.label, int(API_FFConvertToAPI(int32_t(e.id))));
        text += part;
    }
    return text;
}

// The caller owns the text and gives it back with RMM_Free; null means that the allocation failed.
char* DSVR_FormatListText(void) {
    const FormatList list = Formats();
    const std::string text = FormatListText(list.entries.data(), int32_t(list.entries.size()), list.defaultPosition);
    char* out = static_cast<char*>(RMM_Alloc(text.size() + 1, 1));
    if (out) memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// The full size is returned even when nothing was copied, so a call with a null buffer tells how
// much room is needed.
int32_t DSVR_FormatListRecord(uint8_t* buffer, int32_t size) {
    const std::vector<uint8_t> b = Record(Formats());
    if (buffer && size >= int32_t(b.size())) memcpy(buffer, b.data(), b.size());
    return int32_t(b.size());
}

uint32_t DSVR_ImagingItemRequest(const char* item, uint32_t format) {
    if (!item) return 0;
    char names[4][64] = {};
    for (int i = 0; i < 4; ++i) MSG_LoadStringEx(0, MSGID(0x8004 + i), names[i], int32_t(sizeof names[i]));
    if (strcasecmp(item, names[1]) == 0) {
        OBJ_Object* docwin = nullptr;
        if (!ActiveChild(&docwin)) return 0;
        char text[16];
        // An active child without a document window is answered with the text 0, whereas the layer
        // count item below gives no data for it.
        snprintf(text, sizeof text, "%lu", (unsigned long)(docwin ? OBJ_GetObjectIDTrace(docwin, VX_HERE) : 0));
        return Text(item, text);
    }
    if (strcasecmp(item, names[2]) == 0) {
        OBJ_Object* docwin = nullptr;
        if (!ActiveChild(&docwin) || !docwin) return 0;
        auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage));
        int count = 0;
        for (OBJ_Object* c = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; c;
             c = OBJ_GetNextSiblingTrace(c, VX_HERE))
            ++count;
        char text[16];
        snprintf(text, sizeof text, "%d", count);
        return Text(item, text);
    }
    if (strcasecmp(item, names[3]) == 0) {
        if (format == kFormatListFormat) {
            const std::vector<uint8_t> b = Record(Formats());
            return ddeml::CreateDataHandle(Instance(), b.data(), uint32_t(b.size()), 0, 0, kFormatListFormat, 0);
        }
        if (format != ddeml::CF_TEXT) return 0;
        char* text = DSVR_FormatListText();
        if (!text) return 0;
        const uint32_t h = Text(item, text);
        RMM_Free(text);
        return h;
    }
    return 0;  // Session and everything else: no data
}

// Cuts one group out of text in place: "( HID :7)rest" gives the key "HID" without its blanks, the
// value "7" and next at "rest". Blanks in the value are kept.
int32_t DSVR_ParsePokeGroup(char* text, char** key, char** value, char** next) {
    if (!text || !key || !value || !next) return 0;
    char* open = strchr(text, '(');
    if (!open) return 0;
    char* start = open + 1;
    char* close = strchr(start, ')');
    if (!close) return 0;
    char* colon = strchr(start, ':');
    // A colon behind the closing bracket belongs to later text, as in "(DATA)a:b", so this group
    // has no value.
    if (colon && colon > close) colon = nullptr;
    *close = 0;
    *value = nullptr;
    if (colon) {
        *colon = 0;
        *value = colon + 1;
    }
    *next = close + 1;
    while (*start == ' ') ++start;
    char* end = start + strlen(start);
    while (end > start && end[-1] == ' ') *--end = 0;
    *key = start;
    return 1;
}

int32_t DSVR_DispatchPoke(const char* item, char* text) {
    int32_t result = 0;
    bool found = false;
    for (PokeRow& r : g_pokes) {
        if (!r.length) {
            MSG_LoadStringEx(0, r.nameID, r.name, int32_t(sizeof r.name));
            r.length = strlen(r.name);
        }
        if (r.length && strncasecmp(item, r.name, r.length) == 0) {
            result = r.handler(text);
            found = true;
            break;
        }
    }
    if (!found) MSG_LogMsgLine(kUnknownPoke, VXLPARAM(item), 0);
    char line[kItemMax + 16];
    snprintf(line, sizeof line, "Poke - %s", item);
    API_NotifyAPIInUse(3, line);
    API_TraceActivity(line, 3, __FILE__, __LINE__);
    return result;
}

int32_t DSVR_Poke(const char* item, uint32_t data) {
    char name[kItemMax + 1] = {};
    snprintf(name, sizeof name, "%s", item ? item : "");
    const uint32_t size = ddeml::GetData(data, nullptr, 0, 0);
    if (size == 0) return 0;
    // The extra zero byte ends the text even when the data brings no NUL of its own; the parser's
    // string searches depend on it.
    std::vector<char> text(size_t(size) + 1, 0);
    ddeml::GetData(data, text.data(), size, 0);
    return DSVR_DispatchPoke(name, text.data());
}
