// PE decodes into the pending path or the polygon buffer as PA, PR, PU and PD do. Numbers are
// kept in 64 bits and saturated, and shift counts are clamped, so no input overflows.
#include "hpglpe.h"

#include "hpgl_parse.h"
#include "hpglpath.h"
#include "hpglpoly.h"

#include "vx/eel.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the compact number stream of one PE instruction into pen moves. HpglHandlePE loops over
// the input: a flag character changes how the following numbers are read or used, and other data
// is decoded as an x, y pair, turned, mapped and applied to the pen position. The new position
// goes to the polygon buffer in polygon mode, otherwise to the pending path, unless it is the
// corner of a rectangle. Digit width and fraction bits sit in the page state and start afresh with
// every PE, and PeDigitSeen tells the pair decoder whether a number was there at all.
HpglPageState& peState() { return HpglState().S; }

constexpr int32_t kEndByte = 26;

// Byte 26 can also occur as data, so it means the end only when the buffer is empty and nothing is
// pushed back.
bool atEnd() {
    const HpglPageState& s = peState();
    return HpglPeek() == kEndByte && s.BufLeft <= 0 && !s.PushbackChar;
}

// A decoded number in extended units by the fraction bits.
int64_t scaled(int64_t v) {
    // A number with b fraction bits is multiplied by 2^(12-b): with 2 bits, 5 stands for 1.25 and
    // becomes 5 * 1024 = 5120. Above 12 bits the shift goes right and drops the excess.
    const int32_t bits = std::clamp(peState().PeFractionBits, -64, 64);
    if (bits == 0) return v * 4096;
    if (bits > 12) return v >> std::min(bits - 12, 62);
    const int32_t left = std::min(12 - bits, 31);  // a 32-bit number stays inside 64 bits
    return v * (int64_t(1) << left);
}

struct Pair {
    double x, y;
};

// Decodes a pair; false when a number had no digit.
bool decodePair(Pair& p) {
    HpglModule& m = HpglState();
    // Cleared before each number, because a returned 0 cannot tell a real zero from a missing
    // number.
    m.PeDigitSeen = 0;
    const int64_t x = HpglDecodePeNumber();
    if (!m.PeDigitSeen) return false;
    m.PeDigitSeen = 0;
    const int64_t y = HpglDecodePeNumber();
    if (!m.PeDigitSeen) return false;
    p = Pair{double(scaled(x)), double(scaled(y))};
    return true;
}

void turn(Pair& p, bool absolute) {
    if (HpglState().R.Rotation == 0 || peState().RotateVectors != 1) return;
    if (absolute) RotatePoint(&p.x, &p.y);
    else HpglRotateVector(&p.x, &p.y);
    p.x = std::trunc(p.x);
    p.y = std::trunc(p.y);
}

void movePenBy(const Pair& p, bool absolute) {
    HpglPageState& s = peState();
    if (absolute) {
        s.PenX = MapX(HpglTruncInt(p.x));
        s.PenY = MapY(HpglTruncInt(p.y));
    } else {
        // The unsigned addition lets a move past the 32-bit range wrap, where a signed one would
        // be undefined.
        s.PenX = int32_t(uint32_t(s.PenX) + uint32_t(MapDX(HpglTruncInt(p.x))));
        s.PenY = int32_t(uint32_t(s.PenY) + uint32_t(MapDY(HpglTruncInt(p.y))));
    }
}

// The filled rectangle between corner A (the pen) and the next pair; false when it is missing.
bool rectangle(void* group, int32_t entryPen) {
    HpglPageState& s = peState();
    const int32_t ax = s.PenX, ay = s.PenY;
    bool absolute = false;
    if (HpglPeek() == '=') {
        HpglGet();
        absolute = true;
    }
    Pair p{};
    if (!decodePair(p)) {
        s.Mode.PenDown = entryPen;
        return false;
    }
    movePenBy(p, absolute);
    const int32_t bx = s.PenX, by = s.PenY;
    if (s.LoadingPage && group) {
        EEL_POINT corners[4] = {{bx, HpglNegY(by)}, {bx, HpglNegY(ay)}, {ax, HpglNegY(ay)}, {ax, HpglNegY(by)}};
        EEL_OBJECT t{};
        t.type = EEL_TYPE_POLYGON;
        EEL_POLYGON& g = t.u.polygon;
        // The shared body has to come first: it sets fillRule and areaFlags, which the lines below
        // replace and extend.
        HpglPolygonBody(g);
        g.points = corners;
        g.pointCount = 4;
        g.fillRule = 0;
        g.curveFlags = 1;
        const bool solid3 = (HpglState().R.MergeRop == 238 && s.PenColour != 0) || s.Mode.TransparencyMode || s.Mode.MergeMode;
        g.area.areaFlags |= solid3 ? 3u : 1u;
        HpglPolygonStored(EEL_PutPolygon(static_cast<EEL_OBJECT*>(group), &t, static_cast<const MPL_Map*>(s.ElementMap)));
    }
    // The pen goes back to corner A and is lifted, wherever corner B was.
    s.PenX = ax;
    s.PenY = ay;
    s.Mode.PenDown = 0;
    return true;
}

}  // namespace

int32_t HpglDecodePeNumber() {
    HpglModule& m = HpglState();
    HpglPageState& s = m.S;
    // Past 2^48 the number saturates; no plot coordinate comes near it.
    constexpr int64_t kCap = int64_t(1) << 48;
    int64_t value = 0, multiplier = 1;
    const auto digit = [&](int64_t d) {
        m.PeDigitSeen = 1;
        value = std::min(kCap, value + (multiplier < kCap ? d * multiplier : kCap));
    };
    for (;;) {
        if (atEnd()) break;
        int32_t c = HpglPeek();
        if (!s.PeEightBit) c &= 0x7F;
        // Digits come lowest first. A byte from last upward holds the final digit, one from 63
        // upward a digit with more to follow. In the 7-bit form, bytes 68 and 97 give 5 and 2,
        // hence 5 + 2 * 32 = 69.
        const int32_t top = s.PeEightBit ? 255 : 127, last = s.PeEightBit ? 191 : 95, base = s.PeEightBit ? 64 : 32;
        if (c == top) {
            HpglGet();
            continue;
        }
        if (c >= last) {
            HpglGet();
            digit(c - last);
            break;
        }
        if (c >= 63) {
            HpglGet();
            digit(c - 63);
            multiplier = std::min(kCap, multiplier * base);
            continue;
        }
        if (c == 0) break;
        if (c == ';') break;  // left for PE to end at
        HpglGet();
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 27) continue;
        if (m.Settings.PeCorrection) continue;
        // A stray character breaks the number off, and PE ends at its terminator.
        while (!atEnd() && HpglPeek() != ';' && HpglPeek() != 0) HpglGet();
        s.Mode.PenDown = m.PePenBefore;
        break;
    }
    // The lowest bit is the sign and the rest the magnitude: 69 gives -34 and 68 gives 34.
    const int64_t v = (value & 1) ? -((value - 1) / 2) : value / 2;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void HpglHandlePE(void* group) {
    HpglModule& m = HpglState();
    HpglPageState& s = m.S;
    s.DrawnThisRead = 1;
    const int32_t limit = HpglPathLimit();
    s.PeEightBit = 1;
    s.PeFractionBits = 0;
    const int32_t entryPen = s.Mode.PenDown;
    m.PePenBefore = entryPen;
    s.Mode.PenDown = 1;
    // The path needs the current position as its start, or the first pair would have nothing to
    // draw from.
    if (!s.Mode.PolygonMode) HpglAddPathPoint(s.PenX, HpglNegY(s.PenY));
    bool rect = false, absolute = false;
    for (;;) {
        if (atEnd()) {
            HpglFlushPath(group);
            return;
        }
        // Digit bytes, with or without the high bit, stay at 63 or above after the mask, so none
        // of them is taken for a flag.
        const int32_t c = HpglPeek() & 0x7F;
        switch (c) {
        case ':': {
            HpglGet();
            const int32_t pen = HpglDecodePeNumber();
            if (pen > 256) return;
            // What is pending must go out before the pen changes, or it would be drawn with the
            // new pen. The current position then starts the next path.
            HpglFlushPath(group);
            if (s.Mode.PolygonMode) {
                HpglPolyAppend(s.PenX, s.PenY, s.Mode.PenDown);
            } else {
                HpglAddPathPoint(s.PenX, HpglNegY(s.PenY));
                HpglHandleSP(pen);
            }
            continue;
        }
        case ';': HpglGet(); HpglFlushPath(group); return;
        case 0: HpglFlushPath(group); return;
        case '<':
            HpglGet();
            m.PePenBefore = s.Mode.PenDown;
            s.Mode.PenDown = 0;
            rect = false;
            continue;
        case '=': HpglGet(); absolute = true; continue;
        case '>': HpglGet(); s.PeFractionBits = HpglDecodePeNumber(); continue;
        case '7': HpglGet(); s.PeEightBit = 0; continue;
        // Without PeCorrection this character reaches the number decoder, which treats it as a
        // stray and skips to the terminator.
        case '9':
            if (m.Settings.PeCorrection) {
                HpglGet();
                if (s.LoadingPage) rect = true;
                continue;
            }
            break;
        default:
            if (c < '0') {
                HpglGet();
                continue;
            }
            break;
        }
        Pair p{};
        if (!decodePair(p)) {
            s.Mode.PenDown = entryPen;
            absolute = false;
            continue;
        }
        // Only absolute pairs take the frame offset; a relative pair builds on a pen position. The
        // zero test guards the division.
        if (s.FrameAdvance != 0 && absolute && s.ScaleX != 0)
            p.y += std::trunc(4096.0 / s.ScaleX * s.FrameAdvanceCount * s.FrameAdvance);
        turn(p, absolute);
        const int32_t beforeX = s.PenX, beforeY = s.PenY;
        movePenBy(p, absolute);
        absolute = false;
        if (rect) {
            rectangle(group, entryPen);
            continue;
        }
        m.PePenBefore = s.Mode.PenDown;
        if (s.Mode.PolygonMode) {
            const HpglPolyPoint* open = HpglPolyOpenPoints();
            const int32_t n = HpglPolyOpenCount();
            // EP leaves pen-up points out of its outline, so after one of them the start of this
            // segment is stored again with the present pen state.
            if (open && n >= 1 && open[n - 1].pen == 0) HpglPolyAppend(beforeX, beforeY, s.Mode.PenDown);
            HpglPolyAppend(s.PenX, s.PenY, s.Mode.PenDown);
        } else {
            HpglAddPathPoint(s.PenX, HpglNegY(s.PenY));
            if (s.Mode.PenDown == 0) {
                s.Mode.PenDown = 1;
                // A pen-up move stores its target twice, first up and then down, so that the next
                // stroke starts there.
                HpglAddPathPoint(s.PenX, HpglNegY(s.PenY));
            }
            if (s.PointCount >= limit) HpglSplitPath(group);
        }
        // A '<' therefore lifts the pen for one pair only.
        s.Mode.PenDown = 1;
    }
}
