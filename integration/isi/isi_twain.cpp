// The TWAIN layer: the source manager loaded from the Windows folder and bound by ordinal,
// the protocol's states stepped up and down one at a time, the pixel-type restriction, the
// wait for a native transfer and the DIB written as a BMP file.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "isi_entries.h"
#include "isi_module.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/gmem.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/path.h"
#include "os/window.h"
#include "vx/stubs.h"

namespace vx::isi {
namespace {

namespace tw = os::twain;
namespace win = os::window;

// Runs a TWAIN session as a ladder of states: 1 nothing loaded, 2 manager loaded, 3 manager open,
// 4 source open, 5 source enabled. Each step up or down acts only from its own state, and they
// share one TwainState, which T() returns. iTWAIN_Initiate climbs the ladder, iTWAIN_AcquireNative
// pumps messages until ISI_TwainImageArrived delivers an image, and iTWAIN_Terminate climbs down.
// The finished DIB can then be written out by iTWAIN_WriteDibToFile.
TwainState& T() { return State().twain; }

// The target must hold 34 bytes: longer text is cut to 33 characters and a 0. Null or empty text
// becomes "<?>".
void FillText(char* to, const char* from) {
    snprintf(to, 34, "%s", from && from[0] ? from : "<?>");
}

void RegisterDefaults() {
    // Runs once for the process, so entries that call it later do not wipe an identity set by
    // iTWAIN_RegisterApp.
    if (State().twainRegistered) return;
    State().twainRegistered = true;
    tw::TwIdentity& a = T().app;
    a = tw::TwIdentity{};
    FillText(a.version.info, nullptr);
    a.protocolMajor = 1;
    a.protocolMinor = 5;
    a.supportedGroups = tw::DG_SUPPORTED;
    FillText(a.manufacturer, nullptr);
    FillText(a.productFamily, nullptr);
    FillText(a.productName, nullptr);
}

bool Call(tw::TwIdentity* dest, uint32_t group, uint16_t dat, uint16_t msg, void* data) {
    TwainState& t = T();
    // Set before the entry is tested, so a call without a manager also leaves a failure in result.
    // Only TWRC_SUCCESS counts as true; a cancel returns false, with its code kept in result.
    t.result = tw::TWRC_FAILURE;
    if (!t.entry) return false;
    t.result = t.entry(&t.app, dest, group, dat, msg, data);
    return t.result == tw::TWRC_SUCCESS;
}

void Error(const char* text) {
    os::dialog::MessageBox(T().window, text, "TWAIN Error", os::dialog::MB_OK | os::dialog::MB_ICONEXCLAMATION);
}

// Up one state each.
bool LoadManager() {
    TwainState& t = T();
    // A step already taken reports success, so the steps can be chained from whatever state the
    // session is in.
    if (t.state != 1) return t.state > 1;
    const std::string path = os::path::Join(os::folders::Windows(), "TWAIN_32.DLL");
    t.manager = os::module::LoadLibrary(path);
    if (!t.manager) return false;
    t.entry = reinterpret_cast<tw::DsmEntryProc>(os::module::GetProcAddressByOrdinal(t.manager, 1));
    // Without the entry point the library is let go again, so state 1 keeps meaning that no
    // manager is held.
    if (!t.entry) {
        os::module::FreeLibrary(t.manager);
        t.manager = 0;
        return false;
    }
    t.state = 2;
    return true;
}

bool OpenManager() {
    TwainState& t = T();
    if (t.state != 2) return t.state > 2;
    os::Handle parent = t.window;
    if (!Call(nullptr, tw::DG_CONTROL, tw::DAT_PARENT, tw::MSG_OPENDSM, &parent)) return false;
    t.state = 3;
    return true;
}

bool OpenSource() {
    TwainState& t = T();
    if (t.state != 3) return t.state > 3;
    // An identity with no product name asks the manager for the default source; the call fills in
    // the one it opened.
    t.source = tw::TwIdentity{};
    if (!Call(nullptr, tw::DG_CONTROL, tw::DAT_IDENTITY, tw::MSG_OPENDS, &t.source)) return false;
    t.state = 4;
    return true;
}

bool EnableSource() {
    TwainState& t = T();
    if (t.state != 4) return t.state > 4;
    // Kept in the shared state because DisableSource passes the same record again.
    t.ui = tw::TwUserInterface{};
    t.ui.showUI = 1;
    t.ui.parent = t.window;
    if (!Call(&t.source, tw::DG_CONTROL, tw::DAT_USERINTERFACE, tw::MSG_ENABLEDS, &t.ui)) return false;
    t.state = 5;
    return true;
}

// Down one state each, only from the state the step belongs to.
void DisableSource() {
    TwainState& t = T();
    if (t.state != 5) return;
    // The answer is not looked at: the state drops even if the source refuses, so the rest of the
    // way down can still run.
    Call(&t.source, tw::DG_CONTROL, tw::DAT_USERINTERFACE, tw::MSG_DISABLEDS, &t.ui);
    t.state = 4;
}

void CloseSource() {
    TwainState& t = T();
    if (t.state != 4) return;
    Call(nullptr, tw::DG_CONTROL, tw::DAT_IDENTITY, tw::MSG_CLOSEDS, &t.source);
    t.result = tw::TWRC_SUCCESS;
    t.state = 3;
}

void CloseManager() {
    TwainState& t = T();
    if (t.state != 3) return;
    os::Handle parent = t.window;
    Call(nullptr, tw::DG_CONTROL, tw::DAT_PARENT, tw::MSG_CLOSEDSM, &parent);
    t.state = 2;
}

void UnloadManager() {
    TwainState& t = T();
    if (t.state != 2) return;
    os::module::FreeLibrary(t.manager);
    t.manager = 0;
    // With the entry cleared, a later Call fails instead of jumping into an unloaded library.
    t.entry = nullptr;
    t.state = 1;
}

// From the top state down. Each step checks its own state, so this works from anywhere: from state
// 3 the first two do nothing and the last two run.
void StepDown() {
    DisableSource();
    CloseSource();
    CloseManager();
    UnloadManager();
}

// Items of the allowed types, ascending; the item size is the container's.
std::vector<uint32_t> Allowed(const uint8_t* list, uint32_t count, uint32_t size, int32_t mask) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        // One or two bytes are copied into a zeroed 32-bit value, which reads correctly on a
        // little-endian machine and needs no alignment. The size must not exceed 4.
        memcpy(&v, list + size_t(i) * size, size);
        // The limit of 32 keeps the shift defined. Mask 5 with items 2, 1, 0, 2 keeps 2, 0, 2,
        // which ends as 0, 2 after sorting and removing duplicates.
        if (v < 32 && (mask >> v & 1)) out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Asks the source for its pixel types, drops those the mask does not allow and sends the shorter
// list back. False when a call fails, the container is not understood or no allowed type is left.
bool RestrictPixelTypes(int32_t mask) {
    TwainState& t = T();
    tw::TwCapability cap{};
    cap.cap = tw::ICAP_PIXELTYPE;
    if (!Call(&t.source, tw::DG_CONTROL, tw::DAT_CAPABILITY, tw::MSG_GET, &cap)) return false;
    bool ok = false, send = false;
    const size_t size = os::gmem::GlobalSize(cap.container);
    auto* p = static_cast<uint8_t*>(os::gmem::GlobalLock(cap.container));
    auto replace = [&](uint8_t* list, size_t header, uint16_t type, uint32_t* count) {
        const uint32_t item = (type == tw::TWTY_INT8 || type == tw::TWTY_UINT8) ? 1
                              : (type == tw::TWTY_INT16 || type == tw::TWTY_UINT16) ? 2 : 0;
        // The count comes from the source, so it is checked against the block by division, which
        // cannot overflow: with 20 bytes after the header, 11 two-byte items are refused. Callers
        // have already checked that the header itself fits.
        if (!item || *count > (size - header) / item) return false;
        const std::vector<uint32_t> keep = Allowed(list, *count, item, mask);
        // Written over the old list, which has room because filtering never adds items.
        for (size_t i = 0; i < keep.size(); ++i) memcpy(list + i * item, &keep[i], item);
        *count = uint32_t(keep.size());
        return !keep.empty();
    };
    if (p) {
        if (cap.conType == tw::TWON_ARRAY && size >= sizeof(tw::TwArray)) {
            auto* a = reinterpret_cast<tw::TwArray*>(p);
            ok = send = replace(p + sizeof *a, sizeof *a, a->itemType, &a->numItems);
        } else if (cap.conType == tw::TWON_ENUMERATION && size >= sizeof(tw::TwEnumeration)) {
            auto* e = reinterpret_cast<tw::TwEnumeration*>(p);
            // The old indexes refer to the list before it was filtered and sorted, so they no
            // longer hold.
            e->currentIndex = e->defaultIndex = uint32_t(-1);
            ok = send = replace(p + sizeof *e, sizeof *e, e->itemType, &e->numItems);
        } else if (cap.conType == tw::TWON_ONEVALUE && size >= sizeof(tw::TwOneValue)) {
            // A single value cannot be narrowed, only checked: mask 4 accepts type 2 and rejects
            // type 1. Nothing is sent back.
            const auto* v = reinterpret_cast<const tw::TwOneValue*>(p);
            ok = v->item < 32 && (mask >> v->item & 1);
        }
        // Unlocked before the container is handed to the source again.
        os::gmem::GlobalUnlock(cap.container);
    }
    if (send) ok = Call(&t.source, tw::DG_CONTROL, tw::DAT_CAPABILITY, tw::MSG_SET, &cap);
    if (cap.container) os::gmem::GlobalFree(cap.container);
    return ok;
}

} // namespace
} // namespace vx::isi

using namespace vx::isi;

extern "C" {

VX_EXPORT int32_t iTWAIN_RegisterApp(int32_t major, int32_t minor, int32_t language, int32_t country,
                                     const char* version, const char* manufacturer, const char* family,
                                     const char* product) {
    RegisterDefaults();
    tw::TwIdentity& a = T().app;
    // The numbers are cut to 16 bits, the width of the fields.
    a.version.majorNum = uint16_t(major);
    a.version.minorNum = uint16_t(minor);
    a.version.language = uint16_t(language);
    a.version.country = uint16_t(country);
    FillText(a.version.info, version);
    FillText(a.manufacturer, manufacturer);
    FillText(a.productFamily, family);
    FillText(a.productName, product);
    return 0;
}

VX_EXPORT int32_t iTWAIN_SelectImageSource(VXHANDLE window) {
    RegisterDefaults();
    TwainState& t = T();
    t.window = window;
    // Remembered so that a session already under way is left as it was: starting from state 2, the
    // manager is closed again but stays loaded.
    const int32_t start = t.state;
    if (LoadManager() && OpenManager()) {
        tw::TwIdentity id{};
        // Fills the identity with the current default before the user is asked.
        Call(nullptr, tw::DG_CONTROL, tw::DAT_IDENTITY, tw::MSG_GETDEFAULT, &id);
        Call(nullptr, tw::DG_CONTROL, tw::DAT_IDENTITY, tw::MSG_USERSELECT, &id);
    }
    // Saved now because closing the manager goes through Call, which overwrites it.
    const uint16_t result = t.result;
    // What this call opened it closes again.
    if (start < 3) CloseManager();
    if (start < 2) UnloadManager();
    return result == tw::TWRC_SUCCESS ? 1 : 0;
}

VX_EXPORT int32_t iTWAIN_Initiate(VXHANDLE window, int32_t mask) {
    RegisterDefaults();
    TwainState& t = T();
    t.proxy = false;
    // The manager needs a parent window; without a usable one a proxy is created, and the flag
    // tells iTWAIN_Terminate to destroy it.
    if (!win::IsWindow(window)) {
        window = win::CreateWindowEx(0, "STATIC", "Acquire Proxy", win::WS_POPUP | win::WS_VISIBLE, win::CW_USEDEFAULT,
                                     win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT, 0, 0, 0, nullptr);
        if (!window) {
            Error("Unable to create proxy window");
            return -1;
        }
        t.proxy = true;
    }
    t.window = window;
    const char* error = nullptr;
    // The first failing step stops the chain and names the error. The pixel types are settled
    // between opening and enabling, because the source takes capability changes in state 4.
    if (!LoadManager()) error = "Unable to load Source Manager (TWAIN.DLL)";
    else if (!OpenManager()) error = "Unable to open Source Manager (TWAIN.DLL)";
    else if (!OpenSource()) error = "Unable to open default Data Source";
    else if (mask != 0 && !RestrictPixelTypes(mask)) error = "Error during Pixel Type negotiation";
    else if (!EnableSource()) error = "Unable to enable Data Source";
    if (!error) return 0;
    Error(error);
    // Goes all the way down to state 1, even if the manager was already open before this call.
    StepDown();
    if (t.proxy) {
        win::DestroyWindow(t.window);
        t.proxy = false;
        t.window = 0;
    }
    return -1;
}

VX_EXPORT int32_t iTWAIN_AcquireNative(VXHANDLE window) {
    TwainState& t = T();
    // An image that came while another was held was dropped; this call reports that with 0 and
    // does not wait. The next one waits again.
    if (t.pending) {
        t.pending = false;
        return 0;
    }
    t.image = 0;
    if (!win::IsWindow(window)) window = t.window;
    // The window takes no input during the wait; the loop has no return inside it, so the window
    // is enabled again below.
    win::EnableWindow(window, false);
    // Headless the loop ends when nothing more is queued: no transfer can arrive then.
    while (t.state > 4 && !t.image) {
        win::Message m;
        if (!win::PeekMessage(&m)) break;
        // The hook sees each message first; only those it answers with 0 are dispatched.
        if (TWAIN_MessageHook(&m) == 0) {
            win::TranslateMessage(m);
            win::DispatchMessage(m);
        }
    }
    win::EnableWindow(window, true);
    return int32_t(t.image);
}

VX_EXPORT int32_t iTWAIN_Terminate(VXHANDLE) {
    TwainState& t = T();
    // Must come before the window is destroyed, because closing the manager still passes that
    // window as parent.
    StepDown();
    if (t.proxy) {
        win::DestroyWindow(t.window);
        t.proxy = false;
    }
    t.window = 0;
    return 0;
}

VX_EXPORT int32_t iTWAIN_IsAvailable(void) { return 0; }

VX_EXPORT int32_t iTWAIN_EasyVersion(void) { return 103; }

VX_EXPORT int32_t iTWAIN_MessageHook(const void* message) {
    const ISI_MessageHook hook = State().hook;
    // Without a hook the answer is 0, so the message is handled in the ordinary way.
    return hook ? hook(message, 0) : 0;
}

VX_EXPORT int32_t iTWAIN_WriteDibToFile(const void* dib, int32_t file) {
    // The DIB is a locked gmem block: its size bounds what is read of it.
    const os::gmem::HGLOBAL block = os::gmem::GlobalHandle(dib);
    const size_t size = block ? os::gmem::GlobalSize(block) : 0;
    uint32_t colours = 0;
    uint64_t image = 0, total = 0;
    if (!size || file < 0 || !ISI_CheckDib(dib, size, &colours, &image, &total)) return 0;
    // Where the bits start in the file: a 40-byte header with 256 colours gives 14 + 40 + 1024 =
    // 1078.
    const uint64_t offset = total - image;
    // The file header stores the size in 32 bits.
    if (total > 0xFFFFFFFFu) return 0;
    uint8_t header[14] = {'B', 'M'};
    // Lowest byte first, as the format wants: 0x00010436 is stored as 36 04 01 00.
    for (int i = 0; i < 4; ++i) header[2 + i] = uint8_t(total >> (8 * i));
    for (int i = 0; i < 4; ++i) header[10 + i] = uint8_t(offset >> (8 * i));
    if (write(file, header, sizeof header) != ssize_t(sizeof header)) return 0;
    const auto* p = static_cast<const uint8_t*>(dib);
    uint64_t left = total - 14;
    while (left > 0) {
        // A write may take fewer bytes than asked, so the position moves by what was really
        // written, at most 1 MiB a round.
        const ssize_t n = write(file, p, size_t(std::min<uint64_t>(left, 1 << 20)));
        if (n <= 0) return 0;
        p += n;
        left -= uint64_t(n);
    }
    return 1;
}

// The layer's state and identities for the driver's hook and for tests.
VX_EXPORT int32_t ISI_TwainState(void) { return T().state; }

// The pointers lead into the module state itself. Below state 4 no source is open, so nothing is
// handed out.
VX_EXPORT int32_t ISI_TwainIdentities(void** app, void** source) {
    if (T().state < 4) return 0;
    if (app) *app = &T().app;
    if (source) *source = &T().source;
    return 1;
}

// Only climbs: asking for a state below the present one changes nothing. The result is the state
// reached, which shows how far a failed climb got.
VX_EXPORT int32_t ISI_TwainStep(VXHANDLE window, int32_t state) {
    RegisterDefaults();
    T().window = window;
    bool ok = true;
    if (state >= 2) ok = LoadManager();
    if (ok && state >= 3) ok = OpenManager();
    if (ok && state >= 4) ok = OpenSource();
    if (ok && state >= 5) ok = EnableSource();
    return T().state;
}

// Takes over the DIB: it is either kept as the current image or freed here. The kept one stays in
// place until iTWAIN_AcquireNative starts its next wait.
VX_EXPORT int32_t ISI_TwainImageArrived(VXHANDLE dib) {
    TwainState& t = T();
    // One image at a time: a second one is dropped and noted as pending.
    if (t.image) {
        t.pending = true;
        if (dib) os::gmem::GlobalFree(dib);
    } else {
        t.image = dib;
    }
    return 0;
}

} // extern "C"
