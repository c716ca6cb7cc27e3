// Field routines of the attribute pages.
#include "dlg_fields.h"

#include <cstdio>
#include <cstring>

#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/eel.h"
#include "vx/isl.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Moves values between an attribute record and dialog controls, in three steps: fillers load a
// combo's list, setters show a value, and readers fetch it back. A not-set or mixed value shows as
// an empty control, and the combo readers take a missing selection as "keep the old value", so
// such a value survives a round trip untouched. Readers compare before they mark, so the record's
// change flags rise only on a real difference. The readers with a read argument do nothing unless
// it is 1. Combo traffic passes through this one sender.
VXLPARAM Send(VXHANDLE d, int32_t id, uint32_t m, VXWPARAM w, VXLPARAM l) {
    return dlg_SendDlgItemMessageUI(d, id, m, w, l);
}

// An empty control shows a single blank.
void Empty(VXHANDLE d, int32_t combo) {
    // Removing the selection also clears the combo's text, so the blank has to be written second.
    Send(d, combo, oc::CB_SETCURSEL, VXWPARAM(-1), 0);
    Send(d, combo, ow::WM_SETTEXT, 0, VXLPARAM(" "));
}

void Reset(VXHANDLE d, int32_t combo) { Send(d, combo, oc::CB_RESETCONTENT, 0, 0); }

void AddText(VXHANDLE d, int32_t combo, const char* text) {
    Send(d, combo, oc::CB_ADDSTRING, 0, VXLPARAM(text ? text : ""));
}

// Selects the first entry that starts with `prefix`; false when there is none.
bool SelectPrefix(VXHANDLE d, int32_t combo, const char* prefix) {
    if (!prefix || !prefix[0]) return false;
    // Starting at -1 searches the whole list from its first entry. The match is on the beginning
    // only, so where one entry's text begins another's, their order in the list decides.
    int32_t at = int32_t(Send(d, combo, oc::CB_FINDSTRING, VXWPARAM(-1), VXLPARAM(prefix)));
    if (at < 0) return false;
    Send(d, combo, oc::CB_SETCURSEL, VXWPARAM(at), 0);
    return true;
}

// The selected entry's text, "" when none is selected or it does not fit.
void SelectedText(VXHANDLE d, int32_t combo, char* out, int32_t size) {
    out[0] = 0;
    int32_t at = int32_t(Send(d, combo, oc::CB_GETCURSEL, 0, 0));
    if (at < 0) return;
    int32_t len = int32_t(Send(d, combo, oc::CB_GETLBTEXTLEN, VXWPARAM(at), 0));
    // The reported length leaves out the closing zero, hence >= : a buffer of 260 takes at most
    // 259 characters. Longer text counts as no selection rather than being cut.
    if (len < 0 || len >= size) return;
    Send(d, combo, oc::CB_GETLBTEXT, VXWPARAM(at), VXLPARAM(out));
}

// Bits are only ever added here, so marks from several fields gather in one word. A null record is
// allowed and simply goes unmarked.
void Mark(void* record, uint32_t bits) {
    if (uint32_t* f = dlg_ChangeFlags(record)) *f |= bits;
}

bool IsLayerRaster(OBJ_Object* object) { return object && ISL_GetProperty(object, DOC_PROP_LAYER_KIND) == 7; }

// The two buttons must have consecutive ids; checking one clears the other.
void CheckPair(VXHANDLE d, int32_t first, bool firstOn) {
    od::CheckRadioButton(d, first, first + 1, firstOn ? first : first + 1);
}

} // namespace

void dlg_FillColourCombo(VXHANDLE d, int32_t combo, OBJ_Object* object) {
    static const uint32_t kColours[] = {0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00,
                                        0xFF00FF, 0xC0C0C0, 0x000080, 0x008080, 0x800000,
                                        0x808000, 0x008000, 0x800080, 0x808080, 0xFFFFFF};
    Reset(d, combo);
    // The entry for colour 0 is left out for a layer whose kind is 7; for such a layer each later
    // colour stands one place higher in the list. Selecting by text, as dlg_SetColourCombo does,
    // is not affected by this.
    if (!IsLayerRaster(object)) AddText(d, combo, EGF_XlatCOLOURtoSTR(0));
    for (uint32_t c : kColours) AddText(d, combo, EGF_XlatCOLOURtoSTR(c));
}

void dlg_FillFillStyleCombo(VXHANDLE d, int32_t combo, OBJ_Object* object) {
    Reset(d, combo);
    for (uint32_t s : {1u, 2u, 4u}) AddText(d, combo, EGF_XlatFSTYLEtoSTR(s));
    if (!IsLayerRaster(object)) AddText(d, combo, EGF_XlatROPtoSTR(1));
    AddText(d, combo, EGF_XlatFSTYLEtoSTR(0));
}

void dlg_FillMessageCombo1(VXHANDLE d, int32_t combo) {
    Reset(d, combo);
    for (int32_t m : {1036, 1051, 1058}) dlg_AddComboString(d, combo, m);
}

void dlg_FillMessageCombo2(VXHANDLE d, int32_t combo) {
    Reset(d, combo);
    // List order is not numeric order: message 142 is at index 1 and message 141 at index 2. Code
    // that works by index depends on this sequence.
    for (int32_t m : {140, 142, 141, 143}) dlg_AddComboString(d, combo, m);
}

void dlg_FillMessageCombo3(VXHANDLE d, int32_t combo) {
    Reset(d, combo);
    for (int32_t m : {965, 1071, 970, 1032}) dlg_AddComboString(d, combo, m);
    // Only this combo gets the two extra entries, at indices 4 and 5 if the list is not sorted.
    if (combo == 2422)
        for (int32_t m : {1080, 1050}) dlg_AddComboString(d, combo, m);
}

void dlg_FillMessageCombo4(VXHANDLE d, int32_t combo) {
    Reset(d, combo);
    if (dlg_WidePlatform()) {
        // These two go in first, so on a wide platform the remaining entries move down by two. The
        // number stored with each entry identifies it on both platforms; its index does not.
        dlg_AddComboStringData(d, combo, 3375, 6);
        dlg_AddComboStringData(d, combo, 3394, 7);
    }
    static const int32_t kRest[][2] = {{2781, 2}, {3376, 1}, {2782, 3}, {2783, 4}, {2784, 5}};
    for (const auto& r : kRest) dlg_AddComboStringData(d, combo, r[0], r[1]);
}

void dlg_FillMessageCombo5(VXHANDLE d, int32_t combo) {
    Reset(d, combo);
    // Message and stored number rise together: 2780 carries 1 and 2784 carries 5. Messages 2781 to
    // 2784 carry the same numbers as in dlg_FillMessageCombo4.
    for (int32_t k = 0; k < 5; ++k) dlg_AddComboStringData(d, combo, 2780 + k, k + 1);
}

void dlg_SetComboText(VXHANDLE d, int32_t combo, const char* text) {
    if (!text || !strcmp(text, kTextNotSet) || !strcmp(text, kTextMixed)) {
        Empty(d, combo);
        return;
    }
    int32_t at = int32_t(Send(d, combo, oc::CB_FINDSTRINGEXACT, VXWPARAM(-1), VXLPARAM(text)));
    // A text that is not in the list yet is added, so a value unknown to the filler can still be
    // shown. If adding fails too, the first entry is selected.
    if (at < 0) at = int32_t(Send(d, combo, oc::CB_ADDSTRING, 0, VXLPARAM(text)));
    Send(d, combo, oc::CB_SETCURSEL, VXWPARAM(at < 0 ? 0 : at), 0);
}

// A colour without an entry in the list is shown as empty, just like the markers.
void dlg_SetColourCombo(VXHANDLE d, int32_t combo, uint32_t colour) {
    if (colour == kColourNotSet || colour == kColourMixed || !SelectPrefix(d, combo, EGF_XlatCOLOURtoSTR(colour)))
        Empty(d, combo);
}

void dlg_SetFillStyleCombo(VXHANDLE d, int32_t combo, int32_t style) {
    if (style == kFillNotSet || style == kFillMixed) {
        Empty(d, combo);
        return;
    }
    // Unlike a colour, a style that is not found falls back to the first entry.
    if (!SelectPrefix(d, combo, EGF_XlatFSTYLEtoSTR(uint32_t(style)))) Send(d, combo, oc::CB_SETCURSEL, 0, 0);
}

void dlg_SetObjectTypeCombo(VXHANDLE d, int32_t combo, int32_t type) {
    if (type == kCodeNotSet || type == kCodeMixed) {
        Empty(d, combo);
        return;
    }
    // A type's place in this table is its index in the combo, so the list has to be filled in the
    // same order: type 14 selects index 2. A type outside the table leaves the selection as it
    // was.
    static const int32_t kOrder[] = {3, 9, 14, 6, 2, 24};
    for (int32_t k = 0; k < 6; ++k)
        if (kOrder[k] == type) Send(d, combo, oc::CB_SETCURSEL, VXWPARAM(k), 0);
}

void dlg_SetAngleCombo(VXHANDLE d, int32_t combo, int32_t angle) {
    // 65535 and 65534 are -1 and -2 kept in 16 bits, so both widths of the markers are caught
    // before the division.
    if (angle == kAngleNotSet || angle == kAngleMixed || angle == 65535 || angle == 65534) {
        Empty(d, combo);
        return;
    }
    // One entry stands for 900 units: 1800 selects index 2, and 1000 is rounded down to index 1.
    // dlg_ReadAngleCombo multiplies back.
    Send(d, combo, oc::CB_SETCURSEL, VXWPARAM(angle / 900), 0);
}

void dlg_SetComboIndex(VXHANDLE d, int32_t combo, int32_t index) {
    if (index == kCodeNotSet || index == kCodeMixed || index < 0) {
        Empty(d, combo);
        return;
    }
    Send(d, combo, oc::CB_SETCURSEL, VXWPARAM(index), 0);
}

// 0 checks the first button and other values the second, except 2 and 3, which leave both as they
// are. The inverse form swaps the buttons; dlg_SetRadioPairOne checks the first for 1 and passes
// over 6 and 7.
void dlg_SetRadioPair(VXHANDLE d, int32_t first, int32_t value) {
    if (value == 2 || value == 3) return;
    CheckPair(d, first, value == 0);
}

void dlg_SetRadioPairInverse(VXHANDLE d, int32_t first, int32_t value) {
    if (value == 2 || value == 3) return;
    CheckPair(d, first, value != 0);
}

void dlg_SetRadioPairOne(VXHANDLE d, int32_t first, int32_t value) {
    if (value == 6 || value == 7) return;
    CheckPair(d, first, value == 1);
}

void dlg_SetRadioPairWithMeasure(VXHANDLE d, int32_t first, int32_t value, const MPL_Meas* measure,
                                 const MPL_Map* resolution) {
    if (value == 2 || value == 3) return;
    dlg_SetRadioPair(d, first, value);
    dlg_SetMeasureField(d, first + 3, measure, resolution);
    // The measure field sits three ids after the first button and is open for input only while
    // that button is the checked one. For 2 and 3 the field is not touched at all.
    dlg_EnableMeasureField(d, first + 3, value == 0, 0);
}

void dlg_SetStyleChecks(VXHANDLE d, int32_t first, int32_t bits) {
    static const int32_t kBits[4] = {1, 128, 64, 32};
    // The markers have to be caught before the bit tests: 255 contains all four bits and would
    // check every box.
    const bool marker = bits == kCodeNotSet || bits == kCodeMixed;
    // Box k stands for kBits[k], not for bit k: a value of 65 (64 + 1) checks the first and third
    // boxes. dlg_ReadStyleChecks uses the same table, and the two must stay alike.
    for (int32_t k = 0; k < 4; ++k)
        od::CheckDlgButton(d, first + k, !marker && (bits & kBits[k]) ? oc::BST_CHECKED : oc::BST_UNCHECKED);
}

// Returns 1 only when the text differs and was copied. Up to 512 bytes with the closing zero are
// copied, so the buffer needs that much room.
int32_t dlg_ReadText(VXHANDLE d, int32_t edit, char* buffer, void* record, int32_t read) {
    if (read != 1 || !buffer) return 0;
    char text[512];
    dlg_GetDlgItemTextInCharset(0, d, edit, text, sizeof text);
    text[sizeof text - 1] = 0;
    if (strncmp(text, buffer, sizeof text) == 0) return 0;
    memcpy(buffer, text, strlen(text) + 1);
    Mark(record, 1);
    return 1;
}

int32_t dlg_ReadAngleCombo(VXHANDLE d, int32_t combo, int32_t old, void* record, int32_t read) {
    if (read != 1) return old;
    int32_t at = int32_t(Send(d, combo, oc::CB_GETCURSEL, 0, 0));
    // No selection returns the old value, which is how a marker shown as an empty combo comes back
    // unchanged. The caller stores the result; only the change flag is written here.
    if (at < 0) return old;
    int32_t v = at * 900;
    if (v != old) Mark(record, 1);
    return v;
}

int32_t dlg_ReadComboIndex(VXHANDLE d, int32_t combo, int32_t old, void* record, int32_t read) {
    if (read != 1) return old;
    int32_t at = int32_t(Send(d, combo, oc::CB_GETCURSEL, 0, 0));
    if (at < 0) return old;
    if (at != old) Mark(record, 1);
    return at;
}

int32_t dlg_ReadObjectTypeCombo(VXHANDLE d, int32_t combo, int32_t old, void* record, int32_t read) {
    if (read != 1) return old;
    char text[260];
    SelectedText(d, combo, text, sizeof text);
    if (!text[0]) return old;
    int32_t v = int32_t(EGF_XlatSTRtoOBJTYPE(text));
    if (v != old) {
        // Some combos raise a second bit that tells which field changed: combo 2422 adds 16 to the
        // general bit 1, giving 17. Other combos raise bit 1 alone.
        uint32_t bits = 1;
        switch (combo) {
        case 2422: bits |= 16; break;
        case 2468: bits |= 64; break;
        case 2482: bits |= 8; break;
        case 2502: bits |= 128; break;
        default: break;
        }
        Mark(record, bits);
    }
    return v;
}

int32_t dlg_ReadColour(VXHANDLE d, int32_t combo, int32_t swatch, uint32_t* colour, void* record, int32_t read) {
    if (read != 1 || !colour) return 0;
    char text[260];
    SelectedText(d, combo, text, sizeof text);
    if (!text[0]) return 0;
    uint32_t v = EGF_XlatSTRtoCOLOUR(text);
    if (v == *colour) return 0;
    *colour = v;
    Mark(record, 1);
    // The sample is redrawn only after a change, once the new colour is stored.
    dlg_DrawColourSwatch(d, swatch, v, record);
    return 1;
}

namespace {

enum class ShapePart { kLine, kFill, kStyle };

int32_t ReadShapePart(VXHANDLE d, int32_t combo, int32_t swatch, uint32_t* line, uint32_t* fill, uint32_t* style,
                      void* record, int32_t read, ShapePart part) {
    // All three values are required even though one is read, because redrawing the sample needs
    // the whole set.
    if (read != 1 || !line || !fill || !style) return 0;
    char text[260];
    SelectedText(d, combo, text, sizeof text);
    if (!text[0]) return 0;
    uint32_t* field = part == ShapePart::kLine ? line : part == ShapePart::kFill ? fill : style;
    // Only the low four bits of the fill word are the style; the rest is carried over. With a word
    // of 0x52 and a chosen style of 4 the result is 0x54.
    const uint32_t v = part == ShapePart::kStyle ? (*style & ~0xFu) | (EGF_XlatSTRtoFSTYLE(text) & 0xFu)
                                                 : EGF_XlatSTRtoCOLOUR(text);
    if (v == *field) return 0;
    *field = v;
    Mark(record, 1);
    dlg_DrawFillSwatch(d, swatch, *line, *fill, int32_t(*style & 0xFu), record);
    return 1;
}

} // namespace

int32_t dlg_ReadLineColour(VXHANDLE d, int32_t combo, int32_t swatch, uint32_t* line, uint32_t* fill, uint32_t* style,
                           void* record, int32_t read) {
    return ReadShapePart(d, combo, swatch, line, fill, style, record, read, ShapePart::kLine);
}

int32_t dlg_ReadFillColour(VXHANDLE d, int32_t combo, int32_t swatch, uint32_t* line, uint32_t* fill, uint32_t* style,
                           void* record, int32_t read) {
    return ReadShapePart(d, combo, swatch, line, fill, style, record, read, ShapePart::kFill);
}

int32_t dlg_ReadFillStyle(VXHANDLE d, int32_t combo, int32_t swatch, uint32_t* line, uint32_t* fill, uint32_t* style,
                          void* record, int32_t read) {
    return ReadShapePart(d, combo, swatch, line, fill, style, record, read, ShapePart::kStyle);
}

int32_t dlg_ReadStyleChecks(VXHANDLE d, int32_t first, int32_t old, void* record) {
    static const int32_t kBits[4] = {1, 128, 64, 32};
    // Built afresh from the four boxes: the first and third checked give 1 + 64 = 65.
    int32_t v = 0;
    for (int32_t k = 0; k < 4; ++k)
        if (od::IsDlgButtonChecked(d, first + k) == oc::BST_CHECKED) v |= kBits[k];
    if (v != old) Mark(record, 1);
    return v;
}

// Reduces a comparison to 1 or 0 and marks the record if that differs from the old value. The
// first parameter is not used.
int32_t dlg_ReadEqual(int32_t, int32_t a, int32_t b, int32_t old, void* record) {
    int32_t v = a == b ? 1 : 0;
    if (v != old) Mark(record, 1);
    return v;
}

int32_t dlg_ReadNotEqual(int32_t, int32_t a, int32_t b, int32_t old, void* record) {
    int32_t v = a != b ? 1 : 0;
    if (v != old) Mark(record, 1);
    return v;
}

int32_t dlg_MarkChanged(int32_t value, void* record) {
    // Zero is the value that marks the record and returns 1; any other value does nothing.
    if (value != 0) return 0;
    Mark(record, 1);
    return 1;
}

void dlg_DrawHotspotIcon(VXHANDLE d, int32_t icon, int32_t numberControl, int32_t number) {
    (void)icon;
    // For a marker or a negative number nothing is sent, so the control keeps the text it has.
    if (number == 65534 || number == 65535 || number < 0) return;
    char text[16];
    snprintf(text, sizeof text, "%d", number);
    Send(d, numberControl, ow::WM_SETTEXT, 0, VXLPARAM(text));
}

int32_t dlg_StepHotspotIcon(VXHANDLE d, int32_t iconMinusOne, int32_t numberControl, int32_t* number, void* record,
                            int32_t direction) {
    if (!number) return 0;
    int32_t n = *number;
    // A marker becomes 1 whichever way the step goes. At the ends the number stays put, so
    // stepping up from 130 returns 0 without marking or redrawing.
    if (n == kAngleNotSet || n == kAngleMixed || n == 65535 || n == 65534) n = 1;
    else if (direction == 0) n = n > 1 ? n - 1 : 1;
    else if (direction == 1) n = n < 130 ? n + 1 : 130;
    if (n == *number) return 0;
    *number = n;
    Mark(record, 1);
    dlg_DrawHotspotIcon(d, iconMinusOne + 1, numberControl, n);
    return 1;
}
