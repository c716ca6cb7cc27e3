// SD and AD fill a definition record; only the character set (and SD's spacing) reaches the
// label font name, the rest stays for the label maker.
#include "hpglfont.h"

#include "hpgl_parse.h"

#include <cstdio>

// Fills one of two font records from an instruction's kind and value pairs, and makes either
// record the current label font. Defining the standard record can also change the label font name
// at once, while selecting a record sets the name, the width flag, the in-use marker and the
// posture bit together. The label code reads these fields from the shared page state, so a
// selection affects the pieces made after it.
const char* const FontNameTable[9] = {"HPGL Standard Fixed", "HPGL Standard Variable", "HPGL German ISO 21",
                                      "HPGL Kanji",          "HPGL Standard Fixed",    "HPGL RomanExtensions",
                                      "HPGL Standard Fixed", "HPGL Standard Fixed",    "HPGL Standard Fixed"};

namespace {

void setFontName(const char* name) {
    HpglPageState& s = HpglState().S;
    std::snprintf(s.FontName, sizeof s.FontName, "%s", name);
}

const char* nameOf(const HpglFontDef& f) { return FontNameTable[f.CharsetIndex < 9 ? f.CharsetIndex : 0]; }

void defineFont(HpglFontDef& f, bool standard) {
    HpglPageState& s = HpglState().S;
    // Defaults come first, so a value left out of the instruction falls back to these instead of
    // keeping what an earlier definition set.
    f.Pitch = 9.0f;
    f.Height = 11.5f;
    f.Typeface = 48;
    f.CharsetIndex = 0;
    f.Spacing = 0;
    f.Posture = 0;
    f.StrokeWeight = 0;
    while (HasParameter() && !s.EndOfPage) {
        const int32_t kind = HpglGet();
        if (!HasParameter()) break;  // a kind without its value ends the instruction
        const int32_t v = ReadInteger();
        switch (kind) {
        case '1':
            s.TextWidthFlag = v == 101 ? 0x80 : 1;
            // Only 5, 39 and 101 have an index of their own; other values fall back to 0. For
            // example, 39 gives index 2, HPGL German ISO 21.
            f.CharsetIndex = v == 5 ? 5 : v == 39 ? 2 : v == 101 ? 3 : 0;
            if (standard) setFontName(FontNameTable[f.CharsetIndex]);
            break;
        case '2':
            f.Spacing = uint8_t(v);
            if (standard && f.CharsetIndex == 0 && v == 1) setFontName("HPGL Standard Variable");
            break;
        case '3': f.Pitch = float(v); break;
        case '4': f.Height = float(v); break;
        case '5': f.Posture = uint8_t(v); break;
        case '6': f.StrokeWeight = int16_t(v); break;
        case '7': f.Typeface = uint8_t(v); break;
        default: break;  // read and dropped
        }
    }
}

void selectFont(const HpglFontDef& f, bool alternate) {
    HpglPageState& s = HpglState().S;
    setFontName(nameOf(f));
    s.TextWidthFlag = f.CharsetIndex == 3 ? 0x80 : 1;
    // HpglEmitLabelPiece uses this marker to pick the definition whose stroke weight and typeface
    // it checks.
    s.Mode.AlternateFontInUse = alternate ? 1 : 0;
    if (f.Posture) s.LabelFlags |= 0x80u;
    else s.LabelFlags &= ~0x80u;
}

}  // namespace

void HpglHandleSD() { defineFont(HpglState().S.StandardFont, true); }
void HpglHandleAD() { defineFont(HpglState().S.AlternateFont, false); }
void HpglHandleSS() { selectFont(HpglState().S.StandardFont, false); }
void HpglHandleSA() { selectFont(HpglState().S.AlternateFont, true); }
