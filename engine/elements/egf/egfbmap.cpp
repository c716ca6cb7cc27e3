// The transparent-colour blit: a source bitmap copied onto a destination except where it has
// the transparent colour, through a 1-bit mask and the exclusive-or blit sequence.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/egf_gui.h"
#include "vx/msg.h"
#include "vx/sel_os.h"

namespace gdi = os::gdi;

namespace {
constexpr int32_t kMsgNoBitmap = 34143, kMsgNoDc = 34144;
}

int32_t EEL_DrawTransparentBitmap(VXHANDLE destH, VXHANDLE srcH, int32_t x, int32_t y, int32_t w, int32_t h,
                                  const SEL_DSP* dsp, uint32_t transparent, VXLPARAM, VXLPARAM) {
    gdi::HDC dest = gdi::HDC(destH), src = gdi::HDC(srcH);
    if (!dest || !src || w <= 0 || h <= 0) return 0;
    int32_t mode = EGF_DspWord(dsp, EGF_DSP_MODE);
    bool invert = ((mode & 0x4000) && (mode & 0x1)) || (dsp && dsp->invert);
    gdi::HDC mem = gdi::CreateCompatibleDC(dest);
    if (!mem) mem = gdi::CreateCompatibleDC(0);
    if (!mem) {
        MSG_LogMsg(-1, kMsgNoDc, 0, 0);
        return 0;
    }
    // These colours translate the 1-bit mask on its way to the colour destination: 0 bits turn
    // black and 1 bits white, so the later AND clears or keeps.
    gdi::COLORREF oldBk = gdi::SetBkColor(dest, 0xFFFFFF), oldText = gdi::SetTextColor(dest, 0);
    gdi::HBITMAP mask = os::bitmap::CreateBitmap(w, h, 1, 1, nullptr);
    if (!mask) {
        gdi::SetBkColor(dest, oldBk);
        gdi::SetTextColor(dest, oldText);
        gdi::DeleteDC(mem);
        MSG_LogMsg(-1, kMsgNoBitmap, 0, 0);
        return 0;
    }
    gdi::HGDIOBJ oldMask = gdi::SelectObject(mem, mask);
    int32_t ok = 0;
    // A colour-to-monochrome blit turns pixels of the background colour into 1 and others into 0,
    // so the transparent colour marks itself in the mask.
    gdi::COLORREF srcBk = gdi::SetBkColor(src, transparent);
    ok |= srcBk != gdi::CLR_INVALID;
    ok |= gdi::BitBlt(mem, 0, 0, w, h, src, 0, 0, gdi::SRCCOPY);
    gdi::SetBkColor(src, srcBk);
    // With destination 0x0F and source 0x35 this blit gives 0x3A. The mask keeps that where
    // transparent and zeroes the rest, and exclusive-or with the source then yields 0x0F or 0x35.
    ok |= gdi::BitBlt(dest, x, y, w, h, src, 0, 0, gdi::SRCINVERT);
    ok |= gdi::BitBlt(dest, x, y, w, h, mem, 0, 0, gdi::SRCAND);
    gdi::SetBkColor(dest, oldBk);
    gdi::SetTextColor(dest, oldText);
    uint32_t last = !invert ? gdi::SRCINVERT : SEL_OS_GetPlatform() < 4 ? gdi::NOTSRCCOPY : gdi::DSTINVERT;
    ok |= gdi::BitBlt(dest, x, y, w, h, src, 0, 0, last);
    // GDI won't delete a bitmap that is still selected, so the old one goes back first.
    gdi::SelectObject(mem, oldMask);
    gdi::DeleteObject(mask);
    gdi::DeleteDC(mem);
    return ok;
}
