// Outside bytes as a dialog template: run modal (answered by its default button, then
// Cancel), made modeless and painted into a small picture, then closed. Bad templates
// fail with -1; every window, font and drawing object goes again.
#include "os/bitmap.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/window.h"

#include <cstdint>

namespace {
intptr_t Proc(os::window::HWND dlg, uint32_t m, uintptr_t wp, intptr_t) {
    if (m == os::dialog::WM_INITDIALOG) return 1;
    if (m == os::window::WM_COMMAND && ((wp & 0xFFFF) == os::dialog::IDOK || (wp & 0xFFFF) == os::dialog::IDCANCEL)) {
        os::dialog::EndDialog(dlg, intptr_t(wp & 0xFFFF));
        return 1;
    }
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Text is drawn in the one family the dialog and default fonts map onto: a scan of every
    // installed face would cost the first run more than its time limit.
    static bool once = [] {
        os::font::SetFontFolders({"/usr/share/fonts/truetype/dejavu"});
        return true;
    }();
    (void)once;
    bool valid = os::dialog::ParseTemplate(data, size, nullptr);
    intptr_t r = os::dialog::DialogBoxIndirectParam(data, size, 0, Proc, 0, "FUZZ");
    if (!valid && r != -1) __builtin_trap();
    if (os::window::HWND dlg = os::dialog::CreateDialogIndirectParam(data, size, 0, Proc, 0, "FUZZ")) {
        os::gdi::HDC screen = os::gdi::GetDC(0);
        os::gdi::HDC mem = os::gdi::CreateCompatibleDC(screen);
        os::gdi::HBITMAP pic = os::bitmap::CreateCompatibleBitmap(screen, 64, 48);
        os::gdi::HGDIOBJ old = os::gdi::SelectObject(mem, pic);
        os::dialog::PrintDialog(dlg, mem);
        os::gdi::SelectObject(mem, old);
        os::gdi::DeleteObject(pic);
        os::gdi::DeleteDC(mem);
        os::gdi::ReleaseDC(0, screen);
        os::window::DestroyWindow(dlg);
    }
    if (os::window::WindowCount() != 0 || os::bitmap::ObjectCount() != 0) __builtin_trap();
    os::window::ResetAll();
    os::controls::ResetAll();
    return 0;
}
