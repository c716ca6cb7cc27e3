// The clipboard: one per process, opened by one window at a time. Data lives in global
// memory blocks (os::gmem) that the clipboard owns once set; bitmaps and palettes are
// os::bitmap handles. Formats the platform converts on its own (text in three encodings,
// packed bitmap and device bitmap, enhanced and old-style metafile) are made on request
// from whichever of their group was set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/gmem.h"
#include "os/window.h"

OS_API_BEGIN

namespace os::clipboard {

using HWND = window::HWND;

// Format numbers carry the platform's values.
enum : uint32_t {
    CF_TEXT = 1,
    CF_BITMAP = 2,
    CF_METAFILEPICT = 3,
    CF_OEMTEXT = 7,
    CF_DIB = 8,
    CF_PALETTE = 9,
    CF_UNICODETEXT = 13,
    CF_ENHMETAFILE = 14,
    CF_HDROP = 15,
    CF_PRIVATEFIRST = 0x0200,
    CF_GDIOBJFIRST = 0x0300,
    kFirstRegistered = 0xC000,
    kLastRegistered = 0xFFFF,
};
// Messages the clipboard sends.
enum : uint32_t { WM_RENDERFORMAT = 0x0305, WM_DESTROYCLIPBOARD = 0x0307 };
enum : uint32_t { ERROR_CLIPBOARD_NOT_OPEN = 1418 };
// Mapping mode of an old-style metafile picture.
enum : int32_t { MM_ANISOTROPIC = 8 };

// The block of CF_METAFILEPICT, little-endian: mapping mode, x and y extents (hundredths
// of a millimetre for MM_ANISOTROPIC), and the handle of a block holding the metafile.
struct MetafilePict {
    int32_t mm = MM_ANISOTROPIC;
    int32_t xExt = 0;
    int32_t yExt = 0;
    gmem::HGLOBAL hMF = 0;
};
constexpr size_t kMetafilePictSize = 16;
void WriteMetafilePict(const MetafilePict& p, uint8_t out[kMetafilePictSize]);

// Until the metafile module is there, an enhanced metafile on the clipboard is a block of
// its records (the first an EMR_HEADER) and an old-style one a block of its records; the
// conversions keep an enhanced metafile whole inside comment records of the old form.

// Opening fails while another window has it open (the same window may open it again).
bool OpenClipboard(HWND window);
bool CloseClipboard();
// Frees every block, tells the previous owner (WM_DESTROYCLIPBOARD) and makes the opener
// the owner. Needs the clipboard open.
bool EmptyClipboard();
// Puts data under a format (replacing and freeing what was there); from then on the
// clipboard owns the block and frees it exactly once. Gives data, 0 when the clipboard is
// not open or the format is 0. Data 0 offers the format for delayed rendering: a reader's
// GetClipboardData sends WM_RENDERFORMAT (format) to the owner, which sets the data then.
Handle SetClipboardData(uint32_t format, Handle data);
// Whether a format is offered for delayed rendering and not yet rendered.
bool IsDelayed(uint32_t format);
// Withdraws every format still waiting for delayed rendering.
void DropDelayed();
// The data of a format, made from another of its group when only that was set; the
// clipboard keeps owning it. 0 when not open or nothing can be had.
Handle GetClipboardData(uint32_t format);
// Whether GetClipboardData would have data for the format (without making it).
bool IsClipboardFormatAvailable(uint32_t format);
// The formats set, in the order they were set, then those that can be made from them;
// 0 after the last. Needs the clipboard open.
uint32_t EnumClipboardFormats(uint32_t format);
int CountClipboardFormats();
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

// One number per name (compared ignoring case) from 0xC000 on; 0 for an empty name.
uint32_t RegisterClipboardFormat(const std::string& name);
// Copies a registered format's name into buf, cut to max - 1 characters and terminated;
// the characters copied, 0 for a format that is not registered.
int GetClipboardFormatName(uint32_t format, char* buf, int max);

// Tests: the next `count` calls of an operation fail.
enum class Operation { Open, Empty, Close };
void FailNext(Operation op, int count = 1);
// Tests: empty and close the clipboard, forget registered formats and failures.
void ResetAll();

} // namespace os::clipboard
OS_API_END
