// A label's pieces each become a text element carrying the label attributes; the pen moves by
// the width the font library measures, so the next piece (or label) starts where one ended.
#include "hpgllabel.h"

#include "hpgl_parse.h"
#include "hpglfont.h"
#include "hpglpath.h"

#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/mpl.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Reads label text byte by byte into a buffer and cuts it into pieces at shift codes and carriage
// returns. Each piece is put into the group as a text element built from the current label
// attributes, and its measured width then moves the pen. A font switch must therefore wait until
// the text before it has been emitted. Outside a page load the text is still consumed and font
// switches still apply, but nothing is drawn and the pen stays.
constexpr int32_t kLabelLimit = 8000, kLabelSub = 26, kSo = 14, kSi = 15, kLabelCr = 13;

// The label attributes as the element's text parameters.
EEL_TextParms labelAttributes() {
    const HpglPageState& s = HpglState().S;
    EEL_TextParms p{};
    p.colour = s.PenColourCopy;
    p.faceFlags = s.LabelFlags;
    std::memcpy(p.fontName, s.FontName, std::min(sizeof p.fontName, sizeof s.FontName));
    // The copy may cut a long name short, so the last byte is forced to zero.
    p.fontName[sizeof p.fontName - 1] = 0;
    p.height = EEL_MEAS{uint32_t(s.CharHeightMode), 0, s.CharHeight};
    p.width = EEL_MEAS{uint32_t(s.CharWidthMode), 0, s.CharWidth};
    p.angle = s.LabelDirection;
    p.textFlags = s.LabelOrigin;
    p.charAngle = s.CharacterRotation;
    p.slant = s.CharSlant;
    p.charset = uint8_t(s.TextWidthFlag);
    p.extra1 = EEL_MEAS{0, 0, s.ExtraSpace};
    return p;
}

// The caller owns the returned font and must destroy it; null means there is nothing to measure
// with. The setup call gets the parameters by non-const pointer, so callers pass a set that goes
// into no element.
FontObject* fontOf(EEL_TextParms& p, const MPL_Map* map) {
    FontSpec spec{};
    EGF_SetupSelAttr(&p, nullptr, map, nullptr, &spec);
    return FNT_FontCreate(&spec);
}

}  // namespace

// Tab, line feed, form feed and carriage return count as single bytes, which keeps the pairing in
// step. Two rows share one lead byte: an even row takes the upper trail bytes, an odd row the
// lower ones, where 0x7F is skipped. So 0x30 0x21 becomes 0x88 0x9F, and 0x25 0x60 becomes 0x83
// 0x80.
void HpglJisToShiftJis(uint8_t* t, int32_t n) {
    for (int32_t i = 0; i < n;) {
        const uint8_t c1 = t[i];
        if (c1 == 9 || c1 == 10 || c1 == 12 || c1 == 13) {
            i++;
            continue;
        }
        if (i + 1 >= n) break;  // a first byte without its second stays
        // A first byte outside the JIS rows is no pair: both bytes stay as read.
        if (c1 >= 0x21 && c1 <= 0x7E) {
            const uint8_t c2 = t[i + 1];
            t[i] = uint8_t(c1 <= 0x5E ? (c1 + 1) / 2 + 0x70 : (c1 + 1) / 2 + 0xB0);
            t[i + 1] = uint8_t((c1 & 1) == 0 ? c2 + 0x7E : c2 <= 0x5F ? c2 + 0x1F : c2 + 0x20);
        }
        i += 2;
    }
}

void HpglEmitLabelPiece(void* group, const char* text, int32_t length) {
    HpglPageState& s = HpglState().S;
    const HpglReadRecord& r = HpglState().R;
    const auto* map = static_cast<const MPL_Map*>(s.ElementMap);
    // Without a map or text the pen stays too. A null group differs: no element is put, but the
    // pen still moves.
    if (!map || length <= 0) return;
    std::vector<char> piece(text, text + length);
    piece.push_back(0);
    EEL_OBJECT t{};
    t.type = EEL_TYPE_TEXT;
    EEL_TEXT& x = t.u.text;
    x.anchor = EEL_POINT{s.PenX, HpglNegY(s.PenY)};
    x.text = piece.data();
    x.parms = labelAttributes();
    // Angles are in tenths of a degree, so a rotation of 90 adds 900.
    if (s.RotateVectors == 1 && (r.Rotation == 90 || r.Rotation == 180 || r.Rotation == 270)) x.parms.angle += r.Rotation * 10;
    x.parms.textFlags = (x.parms.textFlags | (1u << 19)) & ~(1u << 20);
    const HpglFontDef& f = s.Mode.AlternateFontInUse == 1 ? s.AlternateFont : s.StandardFont;
    // This combination takes the outline from the current pen: a weight of 8 gives 8 * 0.0625 =
    // 0.5.
    if (f.StrokeWeight == 9999 && f.Typeface == 48) {
        const HpglMeasure& w = s.PenTable[uint8_t(s.CurrentPen)].Weight;
        x.parms.outlineWidth = EEL_MEAS{3, 0, w.Value * 0.0625};
    }
    x.parms.penNumber = uint16_t(s.CurrentPen);
    const double X = MPL_GetXres(map);
    EEL_TextParms selected = x.parms;
    if (FontObject* font = fontOf(selected, map)) {
        // Text set upright along a vertical direction hangs from the pen, not stands on it.
        const int64_t turn = (int64_t(std::trunc(double(font->spec.escapement) - font->spec.orientation - 900))) % 3600;
        // Whole turns drop out, so escapements of 900 and -2700 with orientation 0 both give 0; a
        // tenth of a degree either way is tolerated. Without slant U is about 0 and V is 1, so x
        // shifts by the ascent and y by H.
        if (turn >= -1 && turn <= 1) {
            const double a = std::trunc(font->ascent * X * 4096 / 1440);
            const double H = std::trunc(double(font->spec.height) * X * 4096 / 1440) * font->spec.widthFactor * -1.5;
            const double alpha = font->spec.escapement / 10.0 * M_PI / 180.0, sigma = font->spec.slant / 10.0 * M_PI / 180.0;
            const double U = std::cos(alpha) - std::sin(alpha) * std::tan(sigma), V = std::sin(alpha) + std::cos(alpha) * std::tan(sigma);
            x.anchor.x = HpglTruncInt(double(x.anchor.x) - std::trunc(V * a + U * H));
            x.anchor.y = HpglTruncInt(double(x.anchor.y) - std::trunc(U * a - V * H));
        }
        FNT_FontDestroy(font);
    }
    // Must follow the anchor shift, as it works on the finished element.
    EGF_CalcTextMer(&t, map);
    EEL_OBJECT* put = group ? EEL_PutText(static_cast<EEL_OBJECT*>(group), &t, map) : nullptr;
    if (put) {
        put->attribute = uint16_t(s.CurrentPen & 0xFF);
    } else if (group) {
        HpglLogError(kHpglErrElement, "");
        s.ReadResult = -6406;
        s.Aborted = 1;
        s.EndOfPage = 1;
    }
    // The pen moves by the width of the label attributes' font, without the plot's rotation.
    EEL_TextParms attrs = labelAttributes();
    if (FontObject* font = fontOf(attrs, map)) {
        float width = 0;
        if (FNT_FontGetStringWidth(font, text, length, uint8_t(s.TextWidthFlag), &width) == 0) {
            // At a LabelDirection of 900 the whole advance goes to PenY. If the width cannot be
            // measured, the pen stays where it is.
            const double d = X * width / 1440 * 4096, theta = s.LabelDirection * 0.1 * M_PI / 180;
            s.PenX = HpglTruncInt(s.PenX + std::trunc(d * std::cos(theta)));
            s.PenY = HpglTruncInt(s.PenY + std::trunc(d * std::sin(theta)));
        }
        FNT_FontDestroy(font);
    }
}

void HpglHandleLB(void* group) {
    HpglPageState& s = HpglState().S;
    std::vector<char> buffer(kLabelLimit);
    const int32_t startX = s.PenX, startY = s.PenY;
    // A terminator is a signed character: one of 128-255 still matches its own byte.
    const int32_t terminator = s.LabelTerminator & 0xFF;
    int32_t length = 0, added = 0;
    bool crSeen = false;
    // Returns true only when a piece was really emitted, so a carriage return with no text before
    // it leaves crSeen alone.
    const auto emit = [&] {
        if (s.LoadingPage && length > 0) {
            HpglEmitLabelPiece(group, buffer.data(), length);
            length = 0;
            return true;
        }
        return false;
    };
    for (;;) {
        const int32_t c = HpglGet();
        // In mode 1 the terminator ends the label before it is stored. In mode 0 the test comes
        // after storing, so a printable terminator is drawn as well.
        if (c == kLabelSub || (c == terminator && s.LabelTerminatorMode == 1)) break;
        if (c == kSo) {
            emit();
            HpglHandleSA();
        } else if (c == kSi) {
            emit();
            HpglHandleSS();
        } else if (c == kLabelCr) {
            if (emit()) crSeen = true;
        } else if (c >= 32) {
            buffer[size_t(length++)] = char(c);
            added++;
        }
        if (c == terminator && s.LabelTerminatorMode == 0) break;
        // The count runs across all pieces while length restarts with each one, so length cannot
        // pass the end of the buffer.
        if (added >= kLabelLimit) break;
        if (s.EndOfPage) break;
    }
    if (std::strcmp(s.FontName, "HPGL Kanji") == 0) HpglJisToShiftJis(reinterpret_cast<uint8_t*>(buffer.data()), length);
    if (s.LoadingPage && length > 0) {
        HpglEmitLabelPiece(group, buffer.data(), length);
        s.PageHasContent = 1;
        s.DrawnThisRead = 1;
    }
    // The return takes effect only here: it undoes the width moves, so the next label starts where
    // this one did.
    if (crSeen) {
        s.PenX = startX;
        s.PenY = startY;
    }
}

void HpglHandleLO() {
    HpglPageState& s = HpglState().S;
    if (!HasParameter()) return;
    const int32_t n = ReadInteger();
    int32_t h, v;
    switch (n) {
    case 0: case 1: case 11: h = 0, v = 3; break;
    case 2: case 12: h = 0, v = 2; break;
    case 3: case 13: h = 0, v = 0; break;
    case 4: case 14: h = 1, v = 3; break;
    case 5: case 15: h = 1, v = 2; break;
    case 6: case 16: h = 1, v = 0; break;
    case 7: case 17: h = 2, v = 3; break;
    case 8: case 18: h = 2, v = 2; break;
    case 9: case 19: h = 2, v = 0; break;
    default: return;
    }
    // The horizontal part sits in the lowest bits and the vertical part from bit 3, so origin 5
    // gives 1 | 2 << 3 = 17. Bits from 7 up are kept.
    s.LabelOrigin = (s.LabelOrigin & ~0x7Fu) | uint32_t(h) | (uint32_t(v) << 3);
}
