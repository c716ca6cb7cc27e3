// The source manager over SANE: the manager's and the sources' states, the triplets
// acquisition uses, the selection list and the native transfer as a packed DIB.
#include "os/twain.h"

#include <sane/sane.h>
#include <sane/saneopts.h>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <strings.h>

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <cstring>
#include <set>

#include "os/dialog.h"
#include "os/controls.h"
#include "os/gmem.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/never_destroyed.h"
#include "os/window.h"

namespace os::twain {
namespace {

namespace win = os::window;
namespace dlg = os::dialog;

// Identifies the list box in the selection dialog: UserSelect puts it in the template, and
// SelectProc fills and reads the list through it.
constexpr int32_t kSourceList = 100;
// Requested for each transfer, and written to the DIB header when the device does not report a
// resolution of its own.
constexpr int32_t kDefaultDpi = 100;

// Holds copies of the strings SANE lists. The name is what sane_open takes and what FillIdentity
// hands out as productName, so MSG_OPENDS can find the source again.
struct Source {
    std::string name, vendor, model;
};

// One state for the whole process, used without a lock in this code. Its stages nest: `open` holds
// one SANE reference, `device` is set only while the manager is open, and `enabled` only while a
// device is.
struct ManagerState {
    // Raised by each successful AcquireSane and lowered by ReleaseSane. SANE is initialised on the
    // step from 0 to 1 and shut down on the step back to 0.
    int saneUsers = 0;
    bool open = false;             // MSG_OPENDSM done
    win::HWND parent = 0;
    std::vector<Source> sources;
    // An index into sources that survives closing the manager. MSG_OPENDSM puts it back to 0 when
    // the new list is too short for it.
    size_t current = 0;            // the default source
    SANE_Handle device = nullptr;  // the open source
    // The list index plus one, so the third source has id 3. CloseSource leaves the old number
    // here; after a close it is the null device that makes SourceCall refuse.
    uint32_t sourceId = 0;
    // `enabled` lasts from MSG_ENABLEDS to MSG_DISABLEDS or the close. `ready` is set along with
    // it and dropped by the first source event, so MSG_XFERREADY is reported once per enable.
    bool enabled = false, ready = false;
    // Transfers still to fetch: 1 after enabling, 0 after MSG_ENDXFER. The native transfer is
    // refused at 0.
    uint16_t pending = 0;
    // The type a transfer scans in. A successful MSG_SET makes it the lowest of the allowed types.
    uint16_t pixelType = TWPT_GRAY;
    // The container kind that answers MSG_GET only. Closing a source keeps it; Reset restores the
    // enumeration.
    uint16_t offered = TWON_ENUMERATION;
    std::vector<uint16_t> allowed{TWPT_BW, TWPT_GRAY, TWPT_RGB};
};
os::BuiltAtLoad<ManagerState> g_dsmStore{};
ManagerState& g_dsm = g_dsmStore.value();

// SANE is opened when a source is first wanted: linked, it and the USB and XML libraries it
// brings were loaded at every start of every program, costing milliseconds that scan nothing.
struct SaneApi {
    bool loaded = false;
    // Taking each pointer's type from the SANE header keeps the signatures exact, and decltype
    // does not evaluate its operand, so no link to the library is needed.
    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_exit) exit = nullptr;
    decltype(&::sane_get_devices) get_devices = nullptr;
    decltype(&::sane_open) open = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_get_option_descriptor) get_option_descriptor = nullptr;
    decltype(&::sane_control_option) control_option = nullptr;
    decltype(&::sane_get_parameters) get_parameters = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_read) read = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;
    decltype(&::sane_get_select_fd) get_select_fd = nullptr;
    decltype(&::sane_strstatus) strstatus = nullptr;
} g_sane;

// The table, loaded once; false when the library or one of its entries is missing.
bool LoadSane() {
    if (g_sane.loaded) return true;
    // A failed attempt is remembered, so later calls return false at once instead of searching for
    // the library again.
    static bool tried = false;
    if (tried) return false;
    tried = true;
    void* dl = dlopen("libsane.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!dl) return false;
    // Binding goes into a local table, so g_sane stays untouched when an entry turns out to be
    // missing.
    SaneApi api;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
        // `fn` is a reference to one of the table's pointers; stripping the reference gives the
        // pointer type to cast to. One null result keeps `ok` false through the remaining lookups.
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(dl, name));
        ok = ok && fn;
    };
    bind(api.init, "sane_init");
    bind(api.exit, "sane_exit");
    bind(api.get_devices, "sane_get_devices");
    bind(api.open, "sane_open");
    bind(api.close, "sane_close");
    bind(api.get_option_descriptor, "sane_get_option_descriptor");
    bind(api.control_option, "sane_control_option");
    bind(api.get_parameters, "sane_get_parameters");
    bind(api.start, "sane_start");
    bind(api.read, "sane_read");
    bind(api.cancel, "sane_cancel");
    bind(api.get_select_fd, "sane_get_select_fd");
    bind(api.strstatus, "sane_strstatus");
    if (!ok) {
        dlclose(dl);
        return false;
    }
    // The library is not closed after this point, because the pointers in g_sane lead into it.
    api.loaded = true;
    g_sane = api;
    return true;
}

// Every caller runs after AcquireSane has loaded the table.
const SaneApi& Sane() { return g_sane; }

void Note(const std::string& text) { os::journal::Record("twain", text); }

// Copies at most size - 1 bytes and always terminates, so longer text is cut: with size 8,
// "scanner-one" becomes "scanner". The size must be at least 1, since size - 1 would wrap at 0.
void CopyText(char* to, size_t size, const std::string& from) {
    const size_t n = std::min(size - 1, from.size());
    memcpy(to, from.data(), n);
    to[n] = 0;
}

// Needs SANE to be acquired. A failed query and a machine without devices both give an empty list.
// SANE_TRUE limits the search to local devices. The array belongs to SANE and ends with a null
// pointer, so the strings are copied out.
std::vector<Source> ListSources() {
    std::vector<Source> out;
    const SANE_Device** list = nullptr;
    if (Sane().get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return out;
    for (size_t i = 0; list[i]; ++i)
        out.push_back({list[i]->name ? list[i]->name : "", list[i]->vendor ? list[i]->vendor : "",
                       list[i]->model ? list[i]->model : ""});
    return out;
}

// Clears the whole identity first, so anything the caller left in it is lost; MSG_OPENDS therefore
// looks at productName before calling this. The number is the source's list index plus one, which
// DSM_Entry later compares with the open source's id.
void FillIdentity(TwIdentity* id, const Source& s, uint32_t number) {
    *id = TwIdentity{};
    id->id = number;
    id->version.majorNum = 1;
    CopyText(id->version.info, sizeof id->version.info, "SANE");
    id->protocolMajor = 1;
    id->protocolMinor = 9;
    id->supportedGroups = DG_SUPPORTED;
    CopyText(id->manufacturer, sizeof id->manufacturer, s.vendor);
    CopyText(id->productFamily, sizeof id->productFamily, s.model);
    CopyText(id->productName, sizeof id->productName, s.name);
}

// The pixel types the open device can give, ascending.
std::vector<uint16_t> Offered() {
    std::vector<uint16_t> out;
    bool grey = false, colour = false, bw = false;
    for (const std::string& m : SaneWords(g_dsm.device, SANE_NAME_SCAN_MODE)) {
        // Mode words are compared without regard to case, and a halftone mode counts as black and
        // white too.
        if (!strcasecmp(m.c_str(), SANE_VALUE_SCAN_MODE_LINEART) || !strcasecmp(m.c_str(), "Halftone")) bw = true;
        if (!strcasecmp(m.c_str(), SANE_VALUE_SCAN_MODE_GRAY)) grey = true;
        if (!strcasecmp(m.c_str(), SANE_VALUE_SCAN_MODE_COLOR)) colour = true;
    }
    // A device without a line-art mode may still give one bit per sample in grey.
    if (grey && !bw) {
        SANE_Int n = 0;
        for (SANE_Int i = 1;; ++i) {
            // SANE numbers its options from 0, where option 0 is only their count, so the walk
            // starts at 1 and ends at the first null descriptor.
            const SANE_Option_Descriptor* d = Sane().get_option_descriptor(g_dsm.device, i);
            if (!d) break;
            if (d->name && !strcmp(d->name, SANE_NAME_BIT_DEPTH) && d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                // A SANE word list begins with its length: {2, 1, 8} means the two depths 1 and 8,
                // so the values run from index 1 to n.
                n = d->constraint.word_list[0];
                for (SANE_Int k = 1; k <= n; ++k) bw |= d->constraint.word_list[k] == 1;
            }
        }
    }
    if (bw) out.push_back(TWPT_BW);
    if (grey) out.push_back(TWPT_GRAY);
    if (colour) out.push_back(TWPT_RGB);
    return out;
}

// Builds the container for a capability query and hands the block over to the caller. A one-value
// container carries only `current`, an array only the items, and the remaining kind both the items
// and the index of `current`. Three types in an enumeration take its header plus 6 bytes.
Handle MakeContainer(uint16_t conType, const std::vector<uint16_t>& items, uint16_t current) {
    size_t bytes = 0;
    if (conType == TWON_ONEVALUE) bytes = sizeof(TwOneValue);
    else if (conType == TWON_ARRAY) bytes = sizeof(TwArray) + 2 * items.size();
    else bytes = sizeof(TwEnumeration) + 2 * items.size();
    Handle h = os::gmem::GlobalAlloc(os::gmem::GHND, bytes);
    auto* p = static_cast<uint8_t*>(os::gmem::GlobalLock(h));
    if (!p) return h;
    if (conType == TWON_ONEVALUE) {
        auto* v = reinterpret_cast<TwOneValue*>(p);
        v->itemType = TWTY_UINT16;
        v->item = current;
    } else if (conType == TWON_ARRAY) {
        auto* a = reinterpret_cast<TwArray*>(p);
        a->itemType = TWTY_UINT16;
        a->numItems = uint32_t(items.size());
        memcpy(p + sizeof(TwArray), items.data(), 2 * items.size());
    } else {
        auto* e = reinterpret_cast<TwEnumeration*>(p);
        e->itemType = TWTY_UINT16;
        e->numItems = uint32_t(items.size());
        const auto at = std::find(items.begin(), items.end(), current);
        // The index is a position in the list, not the type: for a grey and colour device, a
        // current type of grey gives 0. A current type that is not listed also gives 0.
        e->currentIndex = e->defaultIndex = at == items.end() ? 0 : uint32_t(at - items.begin());
        memcpy(p + sizeof(TwEnumeration), items.data(), 2 * items.size());
    }
    os::gmem::GlobalUnlock(h);
    return h;
}

// Widens one item to 32 bits, extending the sign of signed types: the INT8 byte 0xFF becomes
// 0xFFFFFFFF. The bytes go through memcpy because the address need not be aligned. The caller
// makes sure ItemSize(type) bytes are there.
uint32_t ReadItem(const uint8_t* p, uint16_t type) {
    switch (type) {
    case TWTY_INT8: return uint32_t(int32_t(int8_t(p[0])));
    case TWTY_UINT8: return p[0];
    case TWTY_INT16: { int16_t v; memcpy(&v, p, 2); return uint32_t(int32_t(v)); }
    case TWTY_UINT16: { uint16_t v; memcpy(&v, p, 2); return v; }
    default: { uint32_t v; memcpy(&v, p, 4); return v; }
    }
}

// MSG_SET of ICAP_PIXELTYPE: the container's items become the allowed types.
uint16_t SetPixelTypes(const TwCapability* cap) {
    // The container is only read and stays the caller's. All checks come before the first write to
    // g_dsm, so a refused set leaves the earlier types in force.
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!os::gmem::Read(cap->container, &bytes, &size)) return TWRC_FAILURE;
    std::vector<uint16_t> items;
    const std::vector<uint16_t> offered = Offered();
    // Appends `count` items after checking that they fit behind the header. Dividing the remaining
    // bytes avoids a product that could overflow: 10 bytes left and 2-byte items allow at most 5.
    // An unknown type has size 0 and is refused before the division.
    auto take = [&](const uint8_t* list, uint32_t count, uint16_t type) -> bool {
        const uint32_t item = ItemSize(type);
        if (!item || count > (size - size_t(list - bytes)) / item) return false;
        for (uint32_t i = 0; i < count; ++i) items.push_back(uint16_t(ReadItem(list + size_t(i) * item, type)));
        return true;
    };
    bool ok = false;
    if (cap->conType == TWON_ONEVALUE && size >= sizeof(TwOneValue)) {
        TwOneValue v;
        memcpy(&v, bytes, sizeof v);
        items.push_back(uint16_t(v.item));
        ok = true;
    } else if (cap->conType == TWON_ARRAY && size >= sizeof(TwArray)) {
        TwArray a;
        memcpy(&a, bytes, sizeof a);
        ok = take(bytes + sizeof a, a.numItems, a.itemType);
    } else if (cap->conType == TWON_ENUMERATION && size >= sizeof(TwEnumeration)) {
        TwEnumeration e;
        memcpy(&e, bytes, sizeof e);
        ok = take(bytes + sizeof e, e.numItems, e.itemType);
    }
    if (!ok || items.empty()) return TWRC_FAILURE;
    // One type the device does not offer refuses the whole set, rather than being dropped from it.
    for (uint16_t t : items)
        if (std::find(offered.begin(), offered.end(), t) == offered.end()) return TWRC_FAILURE;
    // Sorting puts the lowest type first, and that becomes the current one: a set of RGB and GRAY
    // scans in GRAY. Duplicates are kept.
    std::sort(items.begin(), items.end());
    g_dsm.allowed = items;
    g_dsm.pixelType = items.front();
    std::string list;
    for (uint16_t t : items) list += (list.empty() ? "" : ",") + std::to_string(t);
    Note("set ICAP_PIXELTYPE container=" + std::to_string(cap->conType) + " items=" + list);
    return TWRC_SUCCESS;
}

// Ends the dialog with the chosen row plus 16, so that a row cannot be mistaken for IDCANCEL: the
// third row, index 2, ends it with 18. With no row selected the result is -1.
intptr_t SelectProc(win::HWND dialog, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == dlg::WM_INITDIALOG) {
        // Rows are added in the order of g_dsm.sources, and the list box has no sorting style, so
        // a row number is also an index into that vector.
        for (const Source& s : g_dsm.sources)
            dlg::SendDlgItemMessage(dialog, kSourceList, win::LB_ADDSTRING, 0,
                                    reinterpret_cast<intptr_t>(s.name.c_str()));
        dlg::SendDlgItemMessage(dialog, kSourceList, win::LB_SETCURSEL, g_dsm.current, 0);
        return 1;
    }
    if (message == win::WM_COMMAND && (wParam & 0xFFFF) == dlg::IDOK) {
        const intptr_t at = dlg::SendDlgItemMessage(dialog, kSourceList, win::LB_GETCURSEL, 0, 0);
        dlg::EndDialog(dialog, at < 0 ? -1 : at + 16);
        return 1;
    }
    if (message == win::WM_COMMAND && (wParam & 0xFFFF) == dlg::IDCANCEL) {
        dlg::EndDialog(dialog, dlg::IDCANCEL);
        return 1;
    }
    return 0;
}

// Runs the dialog modally and makes the chosen source the default, without opening it. Cancelling
// or failing leaves both the identity and the default as they were.
uint16_t UserSelect(TwIdentity* id) {
    if (g_dsm.sources.empty()) return TWRC_FAILURE;
    dlg::Template t;
    t.style = win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU | dlg::DS_MODALFRAME | dlg::DS_SETFONT | dlg::DS_CENTER;
    t.cx = 200, t.cy = 120;
    t.face = "DejaVu Sans";
    t.caption = "Select Source";
    const uint32_t child = win::WS_CHILD | win::WS_VISIBLE;
    t.items.push_back({child | win::WS_BORDER | win::WS_VSCROLL | win::WS_TABSTOP | win::LBS_NOTIFY, 0, 7, 7,
                       186, 84, uint32_t(kSourceList), "LISTBOX", ""});
    t.items.push_back({child | win::WS_TABSTOP | os::controls::BS_DEFPUSHBUTTON, 0, 88, 98, 50, 14, uint32_t(dlg::IDOK),
                       "BUTTON", "Select"});
    t.items.push_back({child | win::WS_TABSTOP | os::controls::BS_PUSHBUTTON, 0, 143, 98, 50, 14,
                       uint32_t(dlg::IDCANCEL), "BUTTON", "Cancel"});
    const std::vector<uint8_t> bytes = dlg::BuildTemplate(t);
    const intptr_t r = dlg::DialogBoxIndirectParam(bytes.data(), bytes.size(), g_dsm.parent, SelectProc, 0, "TwainSelect");
    if (r == dlg::IDCANCEL) return TWRC_CANCEL;
    // Undoes SelectProc's offset of 16: 18 becomes index 2. Smaller results, such as -1 for no
    // selection, fail here, as does an index past the list.
    if (r < 16 || size_t(r - 16) >= g_dsm.sources.size()) return TWRC_FAILURE;
    g_dsm.current = size_t(r - 16);
    FillIdentity(id, g_dsm.sources[g_dsm.current], uint32_t(g_dsm.current + 1));
    Note("select " + g_dsm.sources[g_dsm.current].name);
    return TWRC_SUCCESS;
}

// Does nothing to SANE when no device is open, so Reset can call it in any state. The pixel types
// return to their defaults, so one source's MSG_SET does not carry over to the next. It must run
// before the manager gives up its SANE reference.
void CloseSource() {
    if (g_dsm.device) Sane().close(g_dsm.device);
    g_dsm.device = nullptr;
    g_dsm.enabled = g_dsm.ready = false;
    g_dsm.pending = 0;
    g_dsm.allowed = {TWPT_BW, TWPT_GRAY, TWPT_RGB};
    g_dsm.pixelType = TWPT_GRAY;
}

// The open source's native transfer: one frame in the chosen pixel type.
uint16_t NativeTransfer(Handle* out) {
    const bool colour = g_dsm.pixelType == TWPT_RGB;
    const std::vector<std::string> modes = SaneWords(g_dsm.device, SANE_NAME_SCAN_MODE);
    auto has = [&](const char* m) {
        return std::any_of(modes.begin(), modes.end(), [&](const std::string& s) { return !strcasecmp(s.c_str(), m); });
    };
    // The mode is set before depth and resolution because setting one SANE option may change
    // others. The results are ignored: a device lacking an option scans as it stands, and the DIB
    // is built from the frame that really arrives.
    if (colour) SetSaneOption(g_dsm.device, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_COLOR);
    else if (g_dsm.pixelType == TWPT_BW && has(SANE_VALUE_SCAN_MODE_LINEART))
        SetSaneOption(g_dsm.device, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART);
    else SetSaneOption(g_dsm.device, SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY);
    // Depth is left alone only when black and white goes through a line-art mode. Black and white
    // from a device without that mode asks for 1 bit in grey; the other types ask for 8.
    if (!has(SANE_VALUE_SCAN_MODE_LINEART) || g_dsm.pixelType != TWPT_BW)
        SetSaneOption(g_dsm.device, SANE_NAME_BIT_DEPTH, g_dsm.pixelType == TWPT_BW ? "1" : "8");
    // Sources scan at one resolution: no capability sets it.
    SetSaneOption(g_dsm.device, SANE_NAME_SCAN_RESOLUTION, std::to_string(kDefaultDpi));
    SANE_Int dpi = kDefaultDpi;
    Frame frame;
    std::string error;
    if (!ReadSaneFrame(g_dsm.device, &frame, &error)) {
        Note("transfer failed: " + error);
        return TWRC_FAILURE;
    }
    // The resolution the device scanned at, for the DIB's header.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = Sane().get_option_descriptor(g_dsm.device, i);
        if (!d) break;
        // The size test matters because SANE writes the option's full size into `w`, which has
        // room for one word.
        if (d->name && !strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) && d->size == sizeof(SANE_Word)) {
            SANE_Word w = 0;
            // Fixed-point resolutions are rounded to the nearest integer: 299.7 + 0.5 is 300.2,
            // cut to 300. If the read fails, the requested value stays.
            if (Sane().control_option(g_dsm.device, i, SANE_ACTION_GET_VALUE, &w, nullptr) == SANE_STATUS_GOOD)
                dpi = d->type == SANE_TYPE_FIXED ? SANE_Int(SANE_UNFIX(w) + 0.5) : w;
        }
    }
    *out = FrameToDib(frame, dpi);
    if (!*out) return TWRC_FAILURE;
    Note("transfer " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " depth=" +
         std::to_string(frame.colour ? 24 : frame.depth));
    // `pending` is not lowered here; that is left to MSG_ENDXFER, so until then the application
    // can ask for a transfer again.
    return TWRC_XFERDONE;
}

// Answers the triplets addressed to the open source; DSM_Entry has already matched the id. `dat`
// decides which structure `data` points to, and combinations not handled below fail.
uint16_t SourceCall(uint32_t group, uint16_t dat, uint16_t msg, void* data) {
    if (!g_dsm.device) return TWRC_FAILURE;
    if (group == DG_CONTROL && dat == DAT_CAPABILITY) {
        auto* cap = static_cast<TwCapability*>(data);
        if (!cap || cap->cap != ICAP_PIXELTYPE) return TWRC_FAILURE;
        // MSG_GET uses the kind set through SetPixelTypeContainer; the other two always give a
        // single value. The current and the default answer are the same, namely g_dsm.pixelType.
        if (msg == MSG_GET || msg == MSG_GETCURRENT || msg == MSG_GETDEFAULT) {
            const uint16_t kind = msg == MSG_GET ? g_dsm.offered : uint16_t(TWON_ONEVALUE);
            cap->conType = kind;
            // The list holds what the device can give, not the narrower set a previous MSG_SET
            // allowed.
            cap->container = MakeContainer(kind, Offered(), g_dsm.pixelType);
            return cap->container ? TWRC_SUCCESS : TWRC_FAILURE;
        }
        if (msg == MSG_SET) return SetPixelTypes(cap);
        return TWRC_FAILURE;
    }
    if (group == DG_CONTROL && dat == DAT_USERINTERFACE) {
        auto* ui = static_cast<TwUserInterface*>(data);
        if (msg == MSG_ENABLEDS) {
            if (!ui || g_dsm.enabled) return TWRC_FAILURE;
            // The state is set before the event is posted, so that whoever handles the event finds
            // the source enabled and ready.
            g_dsm.enabled = true;
            g_dsm.ready = true;
            g_dsm.pending = 1;
            // The scan is ready at once: the parent's loop is told through one event.
            win::PostMessage(win::HWND(ui->parent), EventMessage(), 0, 0);
            Note("enable ui=" + std::to_string(ui->showUI));
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            if (!g_dsm.enabled) return TWRC_FAILURE;
            g_dsm.enabled = g_dsm.ready = false;
            g_dsm.pending = 0;
            Note("disable");
            return TWRC_SUCCESS;
        }
        return TWRC_FAILURE;
    }
    if (group == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) {
        auto* e = static_cast<TwEvent*>(data);
        if (!e || !e->event) return TWRC_NOTDSEVENT;
        const auto* m = static_cast<const win::Message*>(e->event);
        // Cleared before the tests, so an event that is not the source's leaves no old message
        // behind.
        e->message = 0;
        // An event still queued after MSG_DISABLEDS is handed back as not belonging to the source.
        if (m->message != EventMessage() || !g_dsm.enabled) return TWRC_NOTDSEVENT;
        // Only the first event after enabling carries MSG_XFERREADY. A further one is still
        // claimed as the source's, but with message 0.
        e->message = g_dsm.ready ? uint16_t(MSG_XFERREADY) : uint16_t(0);
        g_dsm.ready = false;
        return TWRC_DSEVENT;
    }
    if (group == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) {
        if (!g_dsm.enabled || !g_dsm.pending || !data) return TWRC_FAILURE;
        return NativeTransfer(static_cast<Handle*>(data));
    }
    if (group == DG_CONTROL && dat == DAT_PENDINGXFERS && (msg == MSG_ENDXFER || msg == MSG_GET)) {
        auto* p = static_cast<TwPendingXfers*>(data);
        // The test keeps the unsigned counter from wrapping from 0 to 65535 when MSG_ENDXFER comes
        // twice. MSG_GET reports the count without changing it.
        if (msg == MSG_ENDXFER && g_dsm.pending) --g_dsm.pending;
        if (p) p->count = g_dsm.pending;
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}

// Maps ordinal 1 to the entry point; the zero entry ends the table.
const os::module::OrdinalEntry kOrdinals[] = {{1, reinterpret_cast<void*>(&DSM_Entry)}, {0, nullptr}};

} // namespace

// Returns 0 for a type that cannot be read, which a caller must test before dividing by it, as
// SetPixelTypes does.
uint32_t ItemSize(uint16_t itemType) {
    switch (itemType) {
    case TWTY_INT8: case TWTY_UINT8: return 1;
    case TWTY_INT16: case TWTY_UINT16: return 2;
    case TWTY_INT32: case TWTY_UINT32: return 4;
    default: return 0;
    }
}

// Registered on the first call and then kept, so the number posted on enabling is the one
// MSG_PROCESSEVENT compares with.
uint32_t EventMessage() {
    static const uint32_t m = win::RegisterWindowMessage("VX_TWAIN:SourceEvent");
    return m;
}

// Without a destination the call goes to the manager, with one to the open source. A full scan
// runs MSG_OPENDSM, MSG_OPENDS, MSG_ENABLEDS, MSG_PROCESSEVENT until MSG_XFERREADY, the native
// transfer, MSG_ENDXFER, MSG_DISABLEDS, MSG_CLOSEDS, MSG_CLOSEDSM. An origin is required
// throughout, though its content is not read.
uint16_t DSM_Entry(TwIdentity* origin, TwIdentity* dest, uint32_t group, uint16_t dat, uint16_t msg, void* data) {
    if (!origin) return TWRC_FAILURE;
    if (dest) return g_dsm.open && dest->id == g_dsm.sourceId ? SourceCall(group, dat, msg, data) : uint16_t(TWRC_FAILURE);
    if (group != DG_CONTROL) return TWRC_FAILURE;
    if (dat == DAT_PARENT && msg == MSG_OPENDSM) {
        if (g_dsm.open) return TWRC_FAILURE;
        if (!AcquireSane()) return TWRC_FAILURE;
        g_dsm.open = true;
        // For this message `data` points to the parent window's handle; null means no parent for
        // the selection dialog.
        g_dsm.parent = data ? win::HWND(*static_cast<const Handle*>(data)) : 0;
        g_dsm.sources = ListSources();
        if (g_dsm.current >= g_dsm.sources.size()) g_dsm.current = 0;
        Note("open manager sources=" + std::to_string(g_dsm.sources.size()));
        return TWRC_SUCCESS;
    }
    if (!g_dsm.open) return TWRC_FAILURE;
    if (dat == DAT_PARENT && msg == MSG_CLOSEDSM) {
        if (g_dsm.device) return TWRC_FAILURE;   // a source is still open
        g_dsm.open = false;
        g_dsm.sources.clear();
        ReleaseSane();
        Note("close manager");
        return TWRC_SUCCESS;
    }
    if (dat != DAT_IDENTITY || !data) return TWRC_FAILURE;
    auto* id = static_cast<TwIdentity*>(data);
    switch (msg) {
    case MSG_GETDEFAULT:
        if (g_dsm.sources.empty()) return TWRC_FAILURE;
        FillIdentity(id, g_dsm.sources[g_dsm.current], uint32_t(g_dsm.current + 1));
        return TWRC_SUCCESS;
    case MSG_USERSELECT:
        return UserSelect(id);
    case MSG_OPENDS: {
        if (g_dsm.device || g_dsm.sources.empty()) return TWRC_FAILURE;
        // A cleared identity opens the default source, a named one that source.
        size_t which = g_dsm.current;
        if (id->productName[0]) {
            // The list's size stands for "not found". The loop runs to the end, so of several
            // sources with the same name the last one is taken.
            which = g_dsm.sources.size();
            for (size_t i = 0; i < g_dsm.sources.size(); ++i)
                if (g_dsm.sources[i].name == id->productName) which = i;
            if (which == g_dsm.sources.size()) return TWRC_FAILURE;
        }
        SANE_Handle h = nullptr;
        // Nothing in g_dsm changes until the device is open, so after a failure another MSG_OPENDS
        // can be tried.
        if (Sane().open(g_dsm.sources[which].name.c_str(), &h) != SANE_STATUS_GOOD || !h) return TWRC_FAILURE;
        g_dsm.device = h;
        g_dsm.sourceId = uint32_t(which + 1);
        // The caller gets back the id it must pass in the destination of every later call to this
        // source.
        FillIdentity(id, g_dsm.sources[which], g_dsm.sourceId);
        Note("open source " + g_dsm.sources[which].name);
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
        if (!g_dsm.device || id->id != g_dsm.sourceId) return TWRC_FAILURE;
        CloseSource();
        Note("close source");
        return TWRC_SUCCESS;
    case MSG_GETFIRST:
    case MSG_GETNEXT: {
        // One cursor serves all callers, and only MSG_GETFIRST moves it back to the start. An
        // empty list gives TWRC_ENDOFLIST at once.
        static size_t next = 0;
        if (msg == MSG_GETFIRST) next = 0;
        if (next >= g_dsm.sources.size()) return TWRC_ENDOFLIST;
        FillIdentity(id, g_dsm.sources[next], uint32_t(next + 1));
        ++next;
        return TWRC_SUCCESS;
    }
    default:
        return TWRC_FAILURE;
    }
}

// The count rises only after loading and initialising have succeeded, so a caller that got false
// must not call ReleaseSane.
bool AcquireSane() {
    if (g_dsm.saneUsers == 0) {
        if (!LoadSane()) return false;
        SANE_Int version = 0;
        if (Sane().init(&version, nullptr) != SANE_STATUS_GOOD) return false;
    }
    ++g_dsm.saneUsers;
    return true;
}

void ReleaseSane() {
    // A release without a matching acquire is ignored instead of driving the count below 0.
    if (g_dsm.saneUsers <= 0) return;
    // Only SANE's session ends here. The library stays loaded, and the next AcquireSane
    // initialises it again.
    if (--g_dsm.saneUsers == 0) Sane().exit();
}

// Takes its own SANE reference, so it works with the manager closed. With the manager open the
// count goes from 1 to 2 and back, and the open session is not disturbed.
std::vector<std::string> Devices() {
    std::vector<std::string> out;
    if (!AcquireSane()) return out;
    for (const Source& s : ListSources()) out.push_back(s.name);
    ReleaseSane();
    return out;
}

// Finds the option by name and converts the text to the option's type. An option that is unknown,
// inactive, not settable or of another type gives false. True means the device accepted the
// request, though SANE lets it round the value; that is why NativeTransfer reads the resolution
// back.
bool SetSaneOption(void* device, const std::string& name, const std::string& value) {
    if (!device) return false;
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = Sane().get_option_descriptor(device, i);
        if (!d) return false;
        if (!d->name || name != d->name) continue;
        if (!SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap)) return false;
        SANE_Int info = 0;
        if (d->type == SANE_TYPE_STRING) {
            std::string v = value;
            // The device's own spelling of a listed word.
            if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
                for (const SANE_String_Const* w = d->constraint.string_list; *w; ++w)
                    if (!strcasecmp(*w, value.c_str())) v = *w;
            // The buffer has at least the option's declared size, since a backend may use all of
            // it, and at least room for the text and its terminator: "Gray" takes 32 bytes for an
            // option of size 32.
            std::vector<char> buf(std::max<size_t>(size_t(d->size), v.size() + 1), 0);
            memcpy(buf.data(), v.data(), v.size());
            return Sane().control_option(device, i, SANE_ACTION_SET_VALUE, buf.data(), &info) == SANE_STATUS_GOOD;
        }
        // Only single words can be set; an option holding an array of words is refused.
        if (d->size != sizeof(SANE_Word)) return false;
        SANE_Word w = 0;
        // "yes" in any case, or "1", switches a boolean on, and other text switches it off. For
        // numbers, text without leading digits gives 0.
        if (d->type == SANE_TYPE_BOOL) w = !strcasecmp(value.c_str(), "yes") || value == "1" ? SANE_TRUE : SANE_FALSE;
        else if (d->type == SANE_TYPE_INT) w = SANE_Word(strtol(value.c_str(), nullptr, 10));
        else if (d->type == SANE_TYPE_FIXED) w = SANE_FIX(strtod(value.c_str(), nullptr));
        else return false;
        return Sane().control_option(device, i, SANE_ACTION_SET_VALUE, &w, &info) == SANE_STATUS_GOOD;
    }
}

// Returns copies of the words in a string-list option. A null device, an absent option and one
// without such a list all give an empty result, which the callers read as "not offered".
std::vector<std::string> SaneWords(void* device, const std::string& name) {
    std::vector<std::string> out;
    if (!device) return out;
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = Sane().get_option_descriptor(device, i);
        if (!d) break;
        if (d->name && name == d->name && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (const SANE_String_Const* w = d->constraint.string_list; *w; ++w) out.emplace_back(*w);
    }
    return out;
}

// The process's threads by id, from /proc/self/task.
std::set<long> Threads() {
    std::set<long> ids;
    // The digit test skips "." and "..". If the directory cannot be opened the set is empty, which
    // AwaitThreadsGone takes as nothing left to wait for.
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9') ids.insert(strtol(e->d_name, nullptr, 10));
        closedir(d);
    }
    return ids;
}

// Waits until none of the threads that were not there before is left, for at most `ms`
// milliseconds. A backend's reader thread cancelled while it exits (SANE's thread helper
// makes its threads cancellable at any instruction) can die holding the dynamic loader's
// lock, and the next symbol lookup of the process then waits for ever; once it is gone,
// the cancel only reaps it.
void AwaitThreadsGone(const std::set<long>& before, int ms) {
    // Each turn sleeps one millisecond, 1000 * 1000 nanoseconds, so the limit is counted in turns.
    for (int waited = 0; waited < ms; ++waited) {
        bool left = false;
        // Any thread started since the snapshot counts, not just the backend's. One that the
        // program itself starts during a scan and keeps running holds the wait to its limit.
        for (long id : Threads()) left = left || !before.count(id);
        if (!left) return;
        const timespec t{0, 1000 * 1000};
        nanosleep(&t, nullptr);
    }
}

// The first thread exit or cancel of a process opens the unwinder under the dynamic loader's
// lock; a backend's reader cancelled at any instruction while it takes that step dies holding
// the lock. One thread that ends here, never cancelled, takes the step first (joined at once).
static void OpenUnwinderOnce() {
    // The initialiser of a static local runs once, and other threads arriving meanwhile wait for
    // it. A failed thread creation is not tried again.
    static const bool opened = [] {
        pthread_t t;
        if (pthread_create(&t, nullptr, [](void*) -> void* { pthread_exit(nullptr); }, nullptr) != 0) return false;
        pthread_join(t, nullptr);
        return true;
    }();
    (void)opened;
}

namespace {
// The bytes one row's pixels take, or -1 for a kind the DIB cannot hold (colour is 8 bits a
// sample only). The backend's own row length is a number from the device, never trusted.
int64_t PixelRowBytes(bool colour, int32_t depth, int32_t width) {
    if (width <= 0 || (depth != 1 && depth != 8) || (colour && depth != 8)) return -1;
    // For a width of 10 this gives 30 bytes in colour, 10 in 8-bit grey and, rounded up to whole
    // bytes, 2 at one bit. The 64-bit arithmetic keeps 3 * width from overflowing.
    return colour ? 3 * int64_t(width) : depth == 8 ? int64_t(width) : (int64_t(width) + 7) / 8;
}
} // namespace

// Scans one whole frame from an open device, with SANE acquired. On false, `error` holds the
// reason and `out` may be partly filled. Once sane_start has succeeded, each way out goes through
// sane_cancel, which SANE needs to end the scan before another can start.
bool ReadSaneFrame(void* device, Frame* out, std::string* error) {
    *out = Frame{};
    OpenUnwinderOnce();
    // Taken before sane_start, so that the threads the backend starts for this scan show up as the
    // difference.
    const std::set<long> before = Threads();
    // A backend that offers its reader's descriptor shows when the reader is done.
    SetSaneOption(device, "select-fd", "yes");
    SANE_Status st = Sane().start(device);
    SANE_Int selectFd = -1;
    // The descriptor is asked for only after a good start, because SANE defines it only for a
    // running scan.
    const bool selectable = st == SANE_STATUS_GOOD && Sane().get_select_fd(device, &selectFd) == SANE_STATUS_GOOD &&
                            selectFd >= 0;
    if (st != SANE_STATUS_GOOD) {
        *error = Sane().strstatus(st);
        return false;
    }
    SANE_Parameters p{};
    st = Sane().get_parameters(device, &p);
    // The least a row must hold. The device's bytes_per_line may be larger through padding, and
    // that larger stride is the one kept in the frame.
    const int64_t row = PixelRowBytes(p.format == SANE_FRAME_RGB, p.depth, p.pixels_per_line);
    // One frame of grey or RGB, of a known height, each row holding its pixels; three-pass
    // and hand-held scans are not read.
    if (st != SANE_STATUS_GOOD || (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) || p.lines <= 0 ||
        row < 0 || p.bytes_per_line < row || int64_t(p.bytes_per_line) * p.lines > (int64_t(1) << 31)) {
        Sane().cancel(device);
        *error = st != SANE_STATUS_GOOD ? Sane().strstatus(st) : "frame not supported";
        return false;
    }
    out->colour = p.format == SANE_FRAME_RGB;
    out->depth = p.depth;
    out->width = p.pixels_per_line;
    out->height = p.lines;
    out->bytesPerLine = p.bytes_per_line;
    const size_t want = size_t(p.bytes_per_line) * size_t(p.lines);
    out->data.resize(want);
    size_t have = 0;
    while (have < want) {
        SANE_Int got = 0;
        // SANE may return less than asked for, hence the loop. The request is the smaller of what
        // is missing and 1 MiB, so the buffer cannot be overrun and the length fits SANE_Int.
        st = Sane().read(device, out->data.data() + have, SANE_Int(std::min<size_t>(want - have, 1 << 20)), &got);
        if (st == SANE_STATUS_EOF) break;
        if (st != SANE_STATUS_GOOD) {
            Sane().cancel(device);
            *error = Sane().strstatus(st);
            return false;
        }
        have += size_t(got);
    }
    // The backend ends its pass on the end of data: read on to it, and give a reader that
    // is still finishing (its end of the pipe open) a moment before the cancel stops it.
    if (st != SANE_STATUS_EOF) {
        // Data beyond the announced frame is read and dropped. At most 1024 reads of 4096 bytes, 4
        // MiB, are made, so a device that keeps sending cannot hold the call here.
        uint8_t spare[4096];
        for (int i = 0; i < 1024; ++i) {
            SANE_Int got = 0;
            st = Sane().read(device, spare, SANE_Int(sizeof spare), &got);
            if (st != SANE_STATUS_GOOD) break;
        }
    }
    if (selectable) {
        // Waits for the descriptor to report a hang-up or an error, in at most 50 polls of 10 ms,
        // about half a second. poll reports these conditions without being asked for them.
        pollfd p{selectFd, POLLIN, 0};
        for (int i = 0; i < 50 && poll(&p, 1, 10) >= 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL)); ++i) {
        }
    }
    // With all the data read the reader has nothing left to do but end: the cancel waits
    // until it has.
    if (st == SANE_STATUS_EOF) AwaitThreadsGone(before, 2000);
    Sane().cancel(device);
    // Checked only after the cancel, so a scan that ended early also leaves the device idle.
    if (have < want) {
        *error = "short frame";
        return false;
    }
    return true;
}

// Builds a packed DIB: a 40-byte header, the palette, then the rows from bottom to top. A frame of
// 100 by 50 in 8-bit grey takes 40 + 1024 + 5000 = 6064 bytes. The caller owns the returned block;
// 0 means the frame was refused or memory could not be had.
Handle FrameToDib(const Frame& f, int32_t dpi) {
    const int32_t bits = f.colour ? 24 : f.depth;
    const uint32_t colours = bits == 1 ? 2 : bits == 8 ? 256 : 0;
    // DIB rows are padded to 4 bytes: 10 colour pixels are 240 bits, (240 + 31) / 32 = 8 words, so
    // 32 bytes for 30 bytes of pixels.
    const uint64_t stride = (uint64_t(bits) * uint64_t(f.width) + 31) / 32 * 4;
    const uint64_t image = stride * uint64_t(f.height);
    const uint64_t total = 40 + 4 * uint64_t(colours) + image;
    const int64_t row = PixelRowBytes(f.colour, f.depth, f.width);
    // These tests cover what the copy loops rely on: each source row holds its pixels, and the
    // data holds `height` rows of bytesPerLine bytes. The total is limited to 2 GiB.
    if (row < 0 || f.height <= 0 || f.bytesPerLine < row || total > (uint64_t(1) << 31) ||
        uint64_t(f.data.size()) < uint64_t(f.bytesPerLine) * uint64_t(f.height))
        return 0;
    const Handle h = os::gmem::GlobalAlloc(os::gmem::GHND, size_t(total));
    auto* p = static_cast<uint8_t*>(os::gmem::GlobalLock(h));
    if (!p) {
        if (h) os::gmem::GlobalFree(h);
        return 0;
    }
    // Writes byte by byte, lowest first, so the header is little-endian on any host and needs no
    // alignment.
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) p[at + i] = uint8_t(v >> (8 * i)); };
    auto put16 = [&](size_t at, uint16_t v) { p[at] = uint8_t(v); p[at + 1] = uint8_t(v >> 8); };
    // Converts dots per inch to dots per metre, an inch being 0.0254 m: 100 dpi gives 1000000 /
    // 254 = 3937.
    const uint32_t ppm = uint32_t(dpi * 10000 / 254);
    put32(0, 40);
    put32(4, uint32_t(f.width));
    // A positive height tells the reader that the bottom row comes first, which the row copy below
    // must match.
    put32(8, uint32_t(f.height));
    put16(12, 1);
    put16(14, uint16_t(bits));
    put32(16, 0);
    put32(20, uint32_t(image));
    put32(24, ppm);
    put32(28, ppm);
    put32(32, colours);
    put32(36, 0);
    uint8_t* table = p + 40;
    for (uint32_t i = 0; i < colours; ++i) {
        // One bit: index 0 black, 1 white; eight bits: the grey ramp.
        const uint8_t g = bits == 1 ? uint8_t(i ? 255 : 0) : uint8_t(i);
        // The fourth byte of an entry is reserved and stays 0 from the zeroed allocation.
        table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = g;
    }
    uint8_t* bitsAt = table + 4 * colours;
    for (int32_t y = 0; y < f.height; ++y) {
        const uint8_t* src = f.data.data() + size_t(y) * size_t(f.bytesPerLine);
        // Turns the image over: with 3 rows, source row 0 lands at 2 * stride and row 2 at 0.
        uint8_t* dst = bitsAt + size_t(f.height - 1 - y) * stride;
        if (bits == 1) {
            // SANE's 1 is black, the DIB's index 1 white.
            const size_t n = (size_t(f.width) + 7) / 8;
            for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(~src[i]);
            // Sets the unused bits of the last byte to white: at width 10, two bits are used and
            // 0xFF >> 2 = 0x3F fills the other six.
            if (f.width % 8) dst[n - 1] |= uint8_t(0xFF >> (f.width % 8));
        } else if (bits == 8) {
            memcpy(dst, src, size_t(f.width));
        } else {
            for (int32_t x = 0; x < f.width; ++x) {
                // SANE delivers red, green, blue, while a 24-bit DIB stores blue, green, red.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
    }
    os::gmem::GlobalUnlock(h);
    return h;
}

// Takes effect with the next MSG_GET of the pixel type and lasts until Reset.
void SetPixelTypeContainer(uint16_t conType) { g_dsm.offered = conType; }
std::vector<uint16_t> AllowedPixelTypes() { return g_dsm.allowed; }

void Reset() {
    // The device must be closed before ReleaseSane, which may end the SANE session. Only an open
    // manager holds a reference, so only then is one given back; references taken elsewhere
    // through AcquireSane remain.
    CloseSource();
    if (g_dsm.open) {
        g_dsm.open = false;
        ReleaseSane();
    }
    g_dsm.sources.clear();
    g_dsm.current = 0;
    g_dsm.offered = TWON_ENUMERATION;
}

namespace detail {
// Makes DSM_Entry reachable both ways a program may look it up, by ordinal through kOrdinals and
// by name. The cast only removes const to fit the parameter.
void SeedModule() {
    os::module::SetSystemEntry("TWAIN_32.DLL", os::module::kOrdinalTable, const_cast<os::module::OrdinalEntry*>(kOrdinals));
    os::module::SetSystemEntry("TWAIN_32.DLL", "DSM_Entry", reinterpret_cast<void*>(&DSM_Entry));
    os::module::SetSystemModule("TWAIN_32.DLL", true);
}
} // namespace detail

} // namespace os::twain
