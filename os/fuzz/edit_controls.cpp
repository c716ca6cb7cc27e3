// Outside text into edit, rich edit and combo box controls: a control of the style the first
// bytes pick under a dialog-like parent, then a stream of messages whose texts (any bytes,
// invalid UTF-8 among them), offsets, lines, limits, margins, keys and character formats
// come from the input, with the control painted between them. Texts read back never pass
// their buffer; every window and drawing object goes again.
#include "byte_reader.h"
#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/controls.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/gmem.h"
#include "os/window.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ctl = os::controls;
namespace win = os::window;

namespace {

// Drives one control with a script decoded from the input. The reader hands out bytes, offsets and
// texts in sequence, and every step draws its operands from that same reader, so the order of
// reads decides what each later byte means. The entry point creates a parent and a child control,
// runs up to 300 steps chosen by an opcode byte, paints once more and tears everything down. Traps
// fire when a reply overruns its buffer or when windows or drawing objects remain at the end.
struct Reader : osfuzz::ByteReader {
    // Small offsets mostly; -1, the far ends and any word sometimes.
    intptr_t Offset() {
        const uint8_t k = Byte();
        // Byte 165 gives 5. Bytes 200 to 214 give -1, 215 to 229 take four more bytes as a signed
        // word, and from 230 odd bytes give the largest value and even ones the smallest.
        if (k < 200) return k % 80;
        if (k < 215) return -1;
        if (k < 230) return intptr_t(int32_t(U32()));
        return k & 1 ? INTPTR_MAX : INTPTR_MIN;
    }
    // A text up to the next NUL byte (or the end).
    std::string Text() {
        std::string t;
        while (n && *p) t.push_back(char(Byte()));
        // Swallows the NUL the loop stopped at, so the next read starts after it; at the end of
        // the input this changes nothing.
        Byte();
        return t;
    }
};

intptr_t Parent(win::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(h, m, wp, lp); }

// Has the control draw itself into a memory bitmap of the size it was created with. The old bitmap
// is selected back before the picture is deleted, and everything made here is released here, since
// the entry point expects a zero object count.
void Paint(win::HWND h) {
    os::gdi::HDC screen = os::gdi::GetDC(0);
    os::gdi::HDC mem = os::gdi::CreateCompatibleDC(screen);
    os::gdi::HBITMAP pic = os::bitmap::CreateCompatibleBitmap(screen, 96, 48);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(mem, pic);
    win::SendMessage(h, ctl::WM_PRINTCLIENT, uintptr_t(mem), 0);
    os::gdi::SelectObject(mem, old);
    os::gdi::DeleteObject(pic);
    os::gdi::DeleteDC(mem);
    os::gdi::ReleaseDC(0, screen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        // One family for every font: a scan of every installed face would cost the first run
        // more than its time limit.
        os::font::SetFontFolders({"/usr/share/fonts/truetype/dejavu"});
        return true;
    }();
    (void)once;
    // Six bytes cover the fixed prefix: one for the kind, four for the style and one for the
    // extended style.
    if (size < 6 || size > 16384) return 0;
    // The window state is put back after every input, classes included.
    win::WndClass parentClass;
    parentClass.name = "FuzzParent";
    parentClass.proc = Parent;
    win::RegisterClassEx(parentClass);
    Reader r{{data, size}};
    const uint8_t kind = r.Byte() % 3;
    const uint32_t styleBits = r.U32();
    const uint32_t exStyle = r.Byte();
    const char* cls = kind == 0 ? ctl::kEdit : kind == 1 ? ctl::kRichEdit : ctl::kComboBox;
    win::HWND parent = win::CreateWindowEx(0, "FuzzParent", "", win::WS_OVERLAPPED, 0, 0, 200, 120, 0, 0, 0, nullptr);
    const std::string title = r.Text();
    // The input picks only the low 16 bits, where control-specific styles live; child and visible
    // are always set.
    const uint32_t style = win::WS_CHILD | win::WS_VISIBLE | (styleBits & 0xFFFF);
    // The byte lands in bits 12 to 19, so 0xFF becomes 0xFF000. Without a parent the handle is 0
    // and the loop below never starts.
    win::HWND h = parent ? win::CreateWindowEx(uint32_t(exStyle) << 12, cls, title, style, 2, 2, 96, 48, parent, 7, 0,
                                               nullptr)
                         : 0;
    for (int steps = 0; h && r.n && steps < 300; ++steps) {
        const uint8_t op = r.Byte();
        // Remainders 0 to 22 have their own case; 23 falls to the default, which paints.
        switch (op % 24) {
        case 0: {
            const std::string t = r.Text();
            win::SendMessage(h, win::WM_SETTEXT, 0, intptr_t(t.c_str()));
            break;
        }
        case 1: {
            const std::string t = r.Text();
            win::SendMessage(h, kind == 2 ? ctl::CB_ADDSTRING : ctl::EM_REPLACESEL, r.Byte() & 1, intptr_t(t.c_str()));
            break;
        }
        case 2: {
            const intptr_t a = r.Offset(), b = r.Offset();
            // The combo box message packs both ends into one value, start in the low word and end
            // in the high word: 2 and 5 make 0x50002. The edit message takes them as two separate
            // parameters.
            win::SendMessage(h, kind == 2 ? ctl::CB_SETEDITSEL : ctl::EM_SETSEL, uintptr_t(a), kind == 2 ? (a & 0xFFFF) | (b << 16) : b);
            break;
        }
        case 3: win::SendMessage(h, win::WM_CHAR, r.Byte(), 0); break;
        case 4: {
            static const uint32_t keys[] = {win::VK_LEFT, win::VK_RIGHT, win::VK_HOME, win::VK_END, win::VK_DELETE,
                                            win::VK_RETURN, win::VK_UP, win::VK_DOWN};
            win::SendMessage(h, win::WM_KEYDOWN, keys[r.Byte() % 8], 0);
            break;
        }
        case 5: win::SendMessage(h, kind == 2 ? ctl::CB_LIMITTEXT : ctl::EM_LIMITTEXT, uintptr_t(r.Offset()), 0); break;
        case 6: win::SendMessage(h, ctl::EM_SETMARGINS, (r.Byte() & 1) ? ctl::EC_USEFONTINFO : r.Byte() & 3, intptr_t(r.U32())); break;
        case 7: {
            // A line into a buffer whose first word says its size, with guard bytes after it.
            const uint16_t room = uint16_t(2 + r.Byte() % 40);
            std::vector<char> buf(size_t(room) + 8, 0x55);
            std::memcpy(buf.data(), &room, 2);
            const intptr_t got = win::SendMessage(h, ctl::EM_GETLINE, uintptr_t(r.Offset()), intptr_t(buf.data()));
            if (got < 0 || got > room) __builtin_trap();
            for (size_t i = room; i < buf.size(); ++i)
                if (buf[i] != 0x55) __builtin_trap();
            break;
        }
        case 8:
            win::SendMessage(h, ctl::EM_LINEINDEX, uintptr_t(r.Offset()), 0);
            win::SendMessage(h, ctl::EM_LINELENGTH, uintptr_t(r.Offset()), 0);
            win::SendMessage(h, ctl::EM_LINEFROMCHAR, uintptr_t(r.Offset()), 0);
            win::SendMessage(h, ctl::EM_GETLINECOUNT, 0, 0);
            break;
        case 9: win::SendMessage(h, ctl::EM_UNDO, 0, 0); break;
        case 10: win::SendMessage(h, ctl::EM_SETREADONLY, r.Byte() & 1, 0); break;
        case 11: win::SendMessage(h, ctl::EM_SETPASSWORDCHAR, r.Byte(), 0); break;
        case 12: {
            const uint32_t pos = r.U32();
            // Press and release share one position, which makes a click without a drag.
            win::SendMessage(h, win::WM_LBUTTONDOWN, 1, intptr_t(pos));
            win::SendMessage(h, win::WM_LBUTTONUP, 0, intptr_t(pos));
            break;
        }
        case 13: {
            // The clipboard's text pasted in (any 16-bit units, no terminator needed).
            const std::string t = r.Text();
            if (os::clipboard::OpenClipboard(h)) {
                os::clipboard::EmptyClipboard();
                // The text ends before its first zero byte, so no unit contains one, and an odd
                // length leaves half a unit at the end. An empty text leaves the clipboard empty,
                // and the paste is still sent.
                if (!t.empty()) os::clipboard::SetClipboardData(os::clipboard::CF_UNICODETEXT, os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, t.data(), t.size()));
                os::clipboard::CloseClipboard();
            }
            win::SendMessage(h, win::WM_PASTE, 0, 0);
            break;
        }
        case 14: {
            ctl::CharFormat f;
            f.mask = r.U32();
            f.effects = r.U32();
            f.height = int32_t(r.U32());
            f.colour = r.U32();
            f.face = r.Text();
            f.charset = r.Byte();
            win::SendMessage(h, ctl::EM_SETCHARFORMAT, r.Byte() % 6, intptr_t(&f));
            ctl::CharFormat back;
            win::SendMessage(h, ctl::EM_GETCHARFORMAT, r.Byte() & 1, intptr_t(&back));
            // Asked of the rich edit kind alone, while the two format messages above go to all
            // three kinds.
            if (kind == 1) ctl::CharFormatAt(h, int32_t(r.Offset()));
            break;
        }
        case 15:
            win::SendMessage(h, ctl::EM_SETEVENTMASK, 0, intptr_t(r.U32()));
            win::SendMessage(h, ctl::EM_REQUESTRESIZE, 0, 0);
            win::SendMessage(h, ctl::EM_SETBKGNDCOLOR, r.Byte() & 1, intptr_t(r.U32()));
            break;
        case 16: {
            const std::string t = r.Text();
            // The same text is inserted and then searched for, so the searches have a chance to
            // match; each message draws a fresh offset.
            win::SendMessage(h, ctl::CB_INSERTSTRING, uintptr_t(r.Offset()), intptr_t(t.c_str()));
            win::SendMessage(h, ctl::CB_FINDSTRING, uintptr_t(r.Offset()), intptr_t(t.c_str()));
            win::SendMessage(h, ctl::CB_FINDSTRINGEXACT, uintptr_t(r.Offset()), intptr_t(t.c_str()));
            win::SendMessage(h, ctl::CB_SELECTSTRING, uintptr_t(r.Offset()), intptr_t(t.c_str()));
            break;
        }
        case 17: {
            const intptr_t item = r.Offset();
            const intptr_t length = win::SendMessage(h, ctl::CB_GETLBTEXTLEN, uintptr_t(item), 0);
            // A negative length means there is no such item, and the upper bound keeps the
            // allocation below about 1 MiB.
            if (length >= 0 && length < (1 << 20)) {
                // Text, terminator and eight guard bytes: a length of 3 gives 12 bytes, of which 4
                // to 11 must stay untouched.
                std::vector<char> buf(size_t(length) + 9, 0x55);
                win::SendMessage(h, ctl::CB_GETLBTEXT, uintptr_t(item), intptr_t(buf.data()));
                for (size_t i = size_t(length) + 1; i < buf.size(); ++i)
                    if (buf[i] != 0x55) __builtin_trap();
            }
            break;
        }
        case 18:
            win::SendMessage(h, ctl::CB_SETCURSEL, uintptr_t(r.Offset()), 0);
            // Deleting after selecting lets the selected item itself be removed before the list is
            // dropped down.
            win::SendMessage(h, ctl::CB_DELETESTRING, uintptr_t(r.Offset()), 0);
            win::SendMessage(h, ctl::CB_SHOWDROPDOWN, r.Byte() & 1, 0);
            break;
        case 19: {
            // The text read back into buffers of several sizes, each with guard bytes.
            const size_t room = r.Byte() % 64;
            std::vector<char> buf(room + 8, 0x55);
            const intptr_t got = win::SendMessage(h, win::WM_GETTEXT, room, intptr_t(buf.data()));
            // The count leaves out the terminator, so it must stay below the room given; with no
            // room it must be 0, and then the whole buffer is guard.
            if (got < 0 || (room && size_t(got) >= room) || (!room && got)) __builtin_trap();
            for (size_t i = room; i < buf.size(); ++i)
                if (buf[i] != 0x55) __builtin_trap();
            win::SendMessage(h, win::WM_GETTEXTLENGTH, 0, 0);
            break;
        }
        case 20: (r.Byte() & 1) ? win::SetFocus(h) : win::SetFocus(parent); break;
        // Width and height each range from -8 to 247, so empty and negative sizes occur as well.
        case 21: win::SetWindowPos(h, 0, 0, 0, int32_t(r.Byte()) - 8, int32_t(r.Byte()) - 8, win::SWP_NOMOVE | win::SWP_NOZORDER); break;
        case 22: win::SendMessage(h, ctl::CB_RESETCONTENT, 0, 0); break;
        default: Paint(h); break;
        }
    }
    if (h) Paint(h);
    // Destroying the parent takes the child control with it.
    if (parent) win::DestroyWindow(parent);
    // Emptied before the counts are taken, so that data a step left on the clipboard is not still
    // held.
    if (os::clipboard::OpenClipboard(0)) {
        os::clipboard::EmptyClipboard();
        os::clipboard::CloseClipboard();
    }
    // Counted before the resets, so a zero has to come from the ordinary destroy path.
    if (win::WindowCount() != 0 || os::bitmap::ObjectCount() != 0) __builtin_trap();
    win::ResetAll();
    ctl::ResetAll();
    return 0;
}
