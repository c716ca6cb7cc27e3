// Note records as a PDF file leaves them, into note windows: the record's fixed fields (corner,
// flags, colours, face name, sizes with their units, stored text lengths, the calendar date)
// straight from the input, then the note text and the title as blocks of the given bytes.
// Every window is closed again and the window table must be back where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "note_wnd.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/eel.h"
#include "vx/rmm.h"

namespace {

struct FuzzNote {
    os::window::HWND owner = 0;
} g_fuzz;

intptr_t OwnerProc(os::window::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    return os::window::DefWindowProc(h, m, wp, lp);
}

void Ready() {
    if (g_fuzz.owner) return;
    vx::cdl::SetInstanceForTests(0x0CD1F488u);
    os::window::RegisterClass("VxNoteFuzzOwner", OwnerProc);
    g_fuzz.owner = os::window::CreateWindow("VxNoteFuzzOwner", "owner", 0, 0, os::window::Rect{0, 0, 800, 600}, true);
    if (auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0))) f->pdfPopupAnnotation = 1;
}

char* Text(const uint8_t* data, size_t n) {
    auto* b = static_cast<char*>(RMM_CallocName(n ? n : 1, 1, __FILE__, __LINE__));
    if (b && n) std::memcpy(b, data, n);   // no terminator of its own: the block ends it
    return b;
}

size_t Children(os::window::HWND h) {
    size_t n = 0;
    os::window::EnumChildWindows(h, [](os::window::HWND, intptr_t count) {
        ++*reinterpret_cast<size_t*>(count);
        return true;
    }, reinterpret_cast<intptr_t>(&n));
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ready();
    if (!g_fuzz.owner) return 0;
    constexpr size_t kFixed = offsetof(EEL_EXTENDED, string1);
    if (size < kFixed + 1) return 0;
    const size_t before = os::window::TopLevelWindows().size(), children = Children(g_fuzz.owner);
    EEL_OBJECT* e = EEL_AllocObject(28);
    if (!e) return 0;
    std::memcpy(&e->u.extended, data, kFixed);
    e->u.extended.flags |= 1;
    e->u.extended.state = 0;
    const uint8_t* rest = data + kFixed + 1;
    const size_t left = size - kFixed - 1, split = std::min<size_t>(data[kFixed], left);
    e->u.extended.string1 = Text(rest, left - split);
    e->u.extended.string2 = Text(rest + left - split, split);
    COM_GUI gui{};
    gui.hwnd = g_fuzz.owner;
    if (iCDL_Extended(&gui, e) != 1) std::abort();
    if (vx::cdl::NoteWindowCount() != 1 || !(e->u.extended.state & 1)) std::abort();
    vx::cdl::NoteWindow(0)->CaptionBitmap(1);
    vx::cdl::NoteWindow(0)->Close();
    os::window::PumpMessages();
    if (vx::cdl::NoteWindowCount() != 0 || (e->u.extended.state & 3)) std::abort();
    if (os::window::TopLevelWindows().size() != before || Children(g_fuzz.owner) != children) std::abort();
    EEL_DestroyObject(e);
    return 0;
}
