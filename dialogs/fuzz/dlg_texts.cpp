// The window wrappers' conversions with arbitrary bytes: item texts in double-byte
// character sets, texts read back into buffers of any size, and file dialog results
// delivered into caller buffers of any size. Nothing may be written past a buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "os/journal.h"
#include "os/window.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;

const uint8_t kCharsets[] = {0, 2, 128, 129, 134, 136, 161, 177, 204, 238};

VXHANDLE EditDialog() {
    static std::vector<uint8_t> bytes = [] {
        od::Template t;
        t.style = ow::WS_POPUP;
        t.cx = 100;
        t.cy = 40;
        od::Item e;
        e.className = "EDIT";
        e.id = 30;
        e.cx = 80;
        e.cy = 12;
        t.items.push_back(e);
        return od::BuildTemplate(t);
    }();
    return od::CreateDialogIndirectParam(bytes.data(), bytes.size(), 0, nullptr, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint8_t charset = kCharsets[data[0] % sizeof kCharsets];
    size_t room = 1 + data[1] % 64;
    uint32_t flags = (data[2] & 1 ? od::OFN_EXPLORER : 0) | (data[2] & 2 ? od::OFN_ALLOWMULTISELECT : 0);
    bool save = data[2] & 4;
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    text = text.c_str();   // as a caller's NUL-terminated text

    VXHANDLE d = EditDialog();
    if (!d) return 0;
    dlg_SetDlgItemTextInCharset(charset, d, 30, text.c_str());
    std::vector<char> out(room);
    dlg_GetDlgItemTextInCharset(charset, d, 30, out.data(), int32_t(room));
    dlg_SetWindowTextUI(d, text.c_str());
    dlg_SendMessageUI(d, ow::WM_GETTEXT, room, VXLPARAM(out.data()));
    ow::DestroyWindow(d);

    // A chosen name made of the same bytes, delivered into a buffer of `room` bytes.
    od::FileAnswer a;
    a.folder = "/srv";
    a.names = {text.empty() ? std::string("x") : text, "second"};
    od::QueueFileAnswer(a);
    DLG_OpenFileNameA r{};
    r.structSize = sizeof r;
    r.filter = "All\0*.*\0";
    r.file = out.data();
    out[0] = 0;
    r.maxFile = uint32_t(room);
    r.flags = flags;
    if (save)
        dlg_GetSaveFileNameUI(&r);
    else
        dlg_GetOpenFileNameUI(&r);
    od::ClearFileAnswers();
    os::journal::Clear();
    return 0;
}
