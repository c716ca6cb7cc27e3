// The steps both metafile recorders share: their memory context, its release, palettes and
// DIB headers.
#include "mf_internal.h"

#include "os/bitmap.h"

namespace os::metafile::internal {

using os::bitmap::PaletteEntry;
using os::gdi::internal::DcState;
using os::gdi::internal::State;

// The caller owns the returned context, and *st points at its state. If the state can't be found,
// the context is deleted again, so a return of 0 leaves nothing to release.
HDC NewRecordingContext(HDC ref, DcState** st) {
    HDC dc = os::bitmap::CreateCompatibleDC(ref);
    if (!dc) return 0;
    *st = State(dc);
    if (!*st) {
        os::bitmap::DeleteDC(dc);
        return 0;
    }
    return dc;
}

void EndRecordingContext(HDC dc) {
    // The link to the recorder goes first, so the context no longer points at it while being
    // deleted.
    if (DcState* st = State(dc)) st->rec = nullptr;
    os::bitmap::DeleteDC(dc);
}

// The first call passes no buffer and yields the entry count that sizes the vector.
// META_CREATEPALETTE playback reads this same layout.
void PutPalette(Writer& w, Handle pal) {
    uint32_t n = os::bitmap::GetPaletteEntries(pal, 0, 0, nullptr);
    std::vector<PaletteEntry> e(n);
    os::bitmap::GetPaletteEntries(pal, 0, n, e.data());
    w.u16(0x300);
    w.u16(n);
    for (const PaletteEntry& p : e) {
        w.u8(p.red);
        w.u8(p.green);
        w.u8(p.blue);
        w.u8(p.flags);
    }
}

// A positive H marks the DIB as bottom-up, so the caller must store the last row first. Earlier
// contents of head are replaced, so a colour table is appended after this call.
void PutInfoHeader(std::vector<uint8_t>* head, int64_t W, int64_t H, uint32_t bits, uint32_t rb) {
    os::bitmap::BitmapInfoHeader h;
    h.width = static_cast<int32_t>(W);
    h.height = static_cast<int32_t>(H);
    h.bitCount = static_cast<uint16_t>(bits);
    h.sizeImage = rb * static_cast<uint32_t>(H);
    head->assign(40, 0);
    os::bitmap::WriteInfoHeader(h, head->data());
}

} // namespace os::metafile::internal
