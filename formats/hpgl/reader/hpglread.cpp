// Escape sequences in the instruction stream: most are passed over, data blocks by their
// count, and an RTL block goes to the raster reader, whose records become paste elements.
#include "hpglread.h"

#include <algorithm>
#include <cstring>

#include "hpgl_parse.h"
#include "hpglfill.h"
#include "rtlread.h"
#include "vx/eel.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"

namespace {

// Deals with what follows an escape character: HpglHandleEscape looks at the next byte and either
// skips a parameterised sequence, skips a counted data block, or passes a '%' sequence to percent.
// In the loading pass, percent hands an RTL block to RtlRead, and the pieces that come back are
// put into the group as paste elements. In the scan pass it only sets flags, and the block is then
// passed over one escape at a time. The byte buffer and the file position must agree throughout,
// so the hand-over restores the position before it moves the input on.
constexpr int32_t kEsc = 27, kSub = 26, kLf = 10;

HpglPageState& S() { return HpglState().S; }

// The scan pass passes over an RTL block escape by escape; what it skips still marks the
// page as the loading pass will, so the page's format id is known before it is loaded.
int32_t g_escKind = 0, g_escGroup = 0;

void noteLetter(int32_t c) {
    HpglModule& m = HpglState();
    if (m.S.LoadingPage || !m.R.ScanInRtl || !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return;
    if (RtlPclOnly(g_escKind, g_escGroup, c)) {
        m.R.RasterFlags |= 8;
        m.S.FormatFlags |= 8;
    }
}

// The peek comes first because it may refill the buffer, and only then does BufLeft tell whether
// data remains.
bool atEnd() {
    HpglPeek();
    return S().BufLeft <= 0 && !S().PushbackChar;
}

// Consumes through the next ':' or to the end of the data.
void throughColon() {
    while (!atEnd())
        if (HpglGet() == ':') return;
}

void deviceControl(int32_t c2) {
    const int32_t c3 = HpglPeek();
    switch (c2) {
    case 'B':
        if (c3 == 'Y') return throughColon();
        break;
    case 'C': case 'F': return throughColon();
    case 'H': case 'P': case 'S':
        if (c3 >= 'A' && c3 <= 'z') return throughColon();
        break;
    case 'R':
        if (c3 == 'E') return throughColon();
        break;
    }
    switch (c2) {
    case '@':
        // This control ends at a ';' directly after it, otherwise at the next ':'.
        if (HpglPeek() == ';') HpglGet();
        else throughColon();
        return;
    case 'H': case 'I': case 'M': case 'N': case 'P': case 'Q': case 'S': case 'T': return throughColon();
    }
}

// Consumes n bytes of data, stopping at the end.
void consumeBytes(int64_t n) {
    HpglPageState& s = S();
    // A pushed-back byte belongs to the data and counts as the first of the n.
    if (n > 0 && s.PushbackChar) {
        s.PushbackChar = 0;
        n--;
    }
    while (n > 0) {
        // Byte 26 may be plain data, so the end is taken only if the buffer is still empty after
        // the refill.
        if (s.BufLeft <= 0 && RefillPeek() == kSub && s.BufLeft <= 0) return;
        const int32_t k = int32_t(std::min<int64_t>(n, s.BufLeft));
        s.BufPtr += k;
        s.BufLeft -= k;
        n -= k;
    }
}

// The input moved forward by k bytes over whole buffers.
void moveForward(int64_t k) {
    HpglPageState& s = S();
    const HpglInputOps* in = HpglState().Input;
    if (k <= s.BufLeft) {
        s.BufPtr += k;
        s.BufLeft -= int32_t(k);
        return;
    }
    // The 1 is the byte that HpglGet takes when it refills the buffer. With 10 bytes left and k =
    // 15, d is 4: 10 + 1 + 4 = 15.
    const int64_t d = k - 1 - s.BufLeft;
    const int64_t chunks = d / kHpglInBufferSize, rest = d % kHpglInBufferSize;
    s.BufLeft = 0;
    s.RefillCount += int32_t(std::min<int64_t>(chunks, INT32_MAX));
    s.FilePos += chunks * kHpglInBufferSize;
    if (in && s.InFile) in->seek(s.InFile, s.FilePos);
    HpglGet();
    if (rest <= s.BufLeft) {
        s.BufPtr += rest;
        s.BufLeft -= int32_t(rest);
    } else {
        s.BufLeft = 0;
    }
}

// For pieces that never reached an element: the colour table and raster go with the piece, and the
// caller's pointer is cleared.
void freePiece(EEL_PASTE*& p) {
    if (!p) return;
    if (p->colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(p->colourTable));
    if (p->raster) OBJ_DestroyObjectTrace(p->raster, VX_HERE);
    RMM_Free(p);
    p = nullptr;
}

int32_t handOver(void* group) {
    HpglModule& m = HpglState();
    HpglPageState& s = m.S;
    HpglReadRecord& r = m.R;
    r.RasterScaleY = s.Mode.ScalingActive ? s.ScaleY : 1.0;
    // RtlRead works on the same file, so the position that matches the input buffer is kept and
    // restored afterwards.
    const int64_t remembered = m.Input && s.InFile ? m.Input->tell(s.InFile) : s.FilePos;
    double pen[2] = {double(s.PenX), double(s.PenY)};
    RtlPieces pieces;
    const int32_t got = RtlRead(r, s.InFile, pen, &pieces);
    s.PenX = HpglLow32(pen[0]);
    s.PenY = HpglLow32(pen[1]);
    s.FormatFlags = uint32_t(r.RasterFlags);
    if (got > 0 && pieces.list) {
        // Only a raster that is the first content of a page being loaded, with no rotation seen,
        // marks the page as opened by it.
        if (!s.PageHasContent && s.RasterOpenedPage == 0 && s.LoadingPage && s.Mode.RotationSeen == 0) s.RasterOpenedPage = 1;
        s.PageHasContent = 1;
        for (int32_t i = 0; i < pieces.count; i++) {
            EEL_PASTE*& piece = pieces.list[i];
            if (!piece) continue;
            EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_PASTE);
            if (!e) {
                freePiece(piece);
                continue;
            }
            // The element now refers to the piece's raster and colour table, so below only the
            // piece's own block is released, not what it points to.
            e->u.paste = *piece;
            auto* map = static_cast<SEL_CLOR*>(piece->colourTable);
            if (map && s.RasterPalette) {
                auto* old = static_cast<SEL_CLOR*>(s.RasterPalette);
                // The joined palette is held to 256 colours. If joining fails, the old palette
                // stays.
                const int32_t size = std::min(old->coloursUsed + map->coloursUsed, 256);
                if (SEL_CLOR* joined = SEL_CLOR_Combine(old, map, size)) {
                    s.RasterPalette = joined;
                    SEL_CLOR_Free(old);
                }
            }
            RMM_Free(piece);
            piece = nullptr;
            // The group's copy shares the raster; the template goes with its colour map only.
            if (EEL_PutPasteNoDup(static_cast<EEL_OBJECT*>(group), e, static_cast<const MPL_Map*>(s.ElementMap)))
                EEL_DestroyObjectNoDup(e);
            else
                EEL_DestroyObject(e);
        }
        // The list has one more entry behind its count, which becomes no element and is released
        // here.
        freePiece(pieces.list[pieces.count]);
    }
    RtlFreePieces(&pieces);
    if (m.Input && s.InFile) m.Input->seek(s.InFile, remembered);
    // The size of the result is the distance to move, whatever its sign, so a negative one still
    // gets past the block.
    moveForward(int64_t(got < 0 ? -int64_t(got) : got) + 1);
    return 0;
}

int32_t percent(void* group) {
    HpglModule& m = HpglState();
    HpglPageState& s = m.S;
    HpglReadRecord& r = m.R;
    const int32_t c = HpglPeek();
    if (c == 'A' || c == 'B' || c == 'X') {
        // No number stands before the letter; this value marks that.
        r.EscapeValue = -99999;
    } else {
        r.EscapeValue = HpglReadDigits();
        if (HpglPeek() == 'B') r.HpglModeValue = r.EscapeValue;
    }
    // The letter is still unread here. Back to the escape it is 3 bytes with a one-digit value and
    // 8 with -12345, the escape and '%' included.
    r.EscapeStart = (s.FilePos - s.BufLeft) - (r.EscapeValue == -12345 ? 8 : 3);
    if (atEnd()) return -1;
    const int32_t c3 = HpglGet();
    switch (c3) {
    case 'A':
        if (!s.LoadingPage) {
            r.ScanInRtl = 1;
            r.RasterFlags |= 4;
            s.FormatFlags |= 4;
            // A block entered with a number and not directly followed by a line feed counts as
            // content.
            if (r.EscapeValue != -99999 && HpglPeek() != kLf) s.PageHasContent = s.DrawnThisRead = 1;
            return 0;
        }
        return handOver(group);
    case 'B': case 'X': case 'x':
        r.ScanInRtl = 0;
        if (HpglPeek() == kSub) s.EndOfPage = 1;
        return 0;
    default:
        return HpglSkipParameterised();
    }
}

}  // namespace

int32_t HpglSkipParameterised() {
    for (;;) {
        if (atEnd()) return -1;
        const int32_t c = HpglGet();
        if (c == kEsc) return -1;
        noteLetter(c);
        // Letters a to c do not end the sequence; a capital or a letter from d on does.
        if ((c >= 'A' && c <= 'Z') || (c >= 'd' && c <= 'z')) return 0;
    }
}

int32_t HpglSkipData(const char* letters) {
    int32_t n = HpglReadDigits();
    if (n == -1) return -1;
    if (atEnd()) return -1;
    int32_t c = HpglGet();
    noteLetter(c);
    // These letters end a parameter that comes before the data, so the count is the number read
    // last: 2m10W skips 10 bytes.
    while (c == 'm' || c == 'M' || c == 'l' || c == 'L' || c == 'y' || c == 'Y') {
        n = HpglReadDigits();
        if (n == -1) return -1;
        if (atEnd()) return -1;
        c = HpglGet();
        noteLetter(c);
    }
    if (c == kEsc) {
        // Put back so that the next sequence starts with its own escape.
        S().PushbackChar = kEsc;
        return 0;
    }
    // strchr also matches the string's closing zero, so a zero byte has to be ruled out
    // separately.
    if (std::strchr(letters, c) && c != 0 && n > 0) consumeBytes(n);
    return 0;
}

int32_t HpglHandleEscape(void* group) {
    HpglModule& m = HpglState();
    m.R.EscapeValue = 0;
    if (atEnd()) return -1;
    const int32_t c1 = HpglGet();
    // Refilled now, so that the branches find the next byte in the buffer.
    if (m.S.BufLeft <= 0 && !m.S.PushbackChar) RefillPeek();
    switch (c1) {
    case '%': return percent(group);
    case '&': {
        if (atEnd()) return -1;
        const int32_t c2 = HpglGet();
        g_escKind = '&';
        g_escGroup = c2;
        // The same zero byte test is needed here, as the closing zero would otherwise pass for a
        // known group.
        if (std::strchr("adfkls", c2) && c2) return HpglSkipParameterised();
        if (c2 == 'p') return HpglSkipData("Xx");
        return -1;
    }
    case '(': case ')':
        if (atEnd()) return -1;
        g_escKind = c1;
        noteLetter(HpglGet());
        return HpglSkipData("Ww");
    case '*': {
        if (atEnd()) return -1;
        const int32_t c2 = HpglGet();
        g_escKind = '*';
        g_escGroup = c2;
        if (c2 == 'b') return HpglSkipData("WwVv");
        if (std::strchr("clprtv", c2) && c2) return HpglSkipParameterised();
        return -1;
    }
    case '.':
        if (atEnd()) return -1;
        deviceControl(HpglGet());
        return 0;
    case 'E': case '9': case '=': case 'Y': case 'Z': return 0;
    default: return -1;
    }
}

void HpglMergePalettes() {
    HpglPageState& s = S();
    auto* pens = static_cast<SEL_CLOR*>(s.PenPalette);
    auto* raster = static_cast<SEL_CLOR*>(s.RasterPalette);
    if (!pens && !raster) return;
    if (raster && raster->coloursUsed > 0) {
        if (SEL_CLOR* joined = SEL_CLOR_Combine(pens, raster, 256)) {
            if (pens) SEL_CLOR_Free(pens);
            s.PenPalette = pens = joined;
        }
        // Emptied even when joining failed, so a second call does not merge the same colours
        // again.
        raster->coloursUsed = 0;
    }
    if (pens) pens->displayFlag = 1;
}

int32_t HpglReleaseRead() {
    HpglFreeRasterFills();
    RtlReleaseRead(HpglState().R);
    return 0;
}
