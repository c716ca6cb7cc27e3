// The Arrow and Dimension pages: a stroked tool's colour, thickness, line style and
// operation with the arrowhead switches (fixed or proportional length, solid or open, one or
// two heads); the Dimension page adds its style, text font, height and rotation.
#include "dlg_fields.h"
#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/window.h"
#include "parmsdlg.h"

namespace {

namespace oc = os::controls;
namespace ow = os::window;

// Serves two tool pages with one set of functions. PageOf picks the table row that gives the
// control ids for a request, and FieldsOf gives pointers into the matching tool settings, so edits
// land directly in q->defaults. Labels fills captions and combo boxes and has to run before Load,
// which selects entries in them. Command and Spin write user changes back and raise kFlagChanged
// on the request, and Paint draws the colour sample from the same settings.
constexpr uint32_t kUnitsSet31 = 31, kUnitsSet15 = 15;
constexpr int32_t kArrowKind = 7, kDimensionKind = 13;
// The low three bits of the style word hold the operation.
constexpr uint32_t kOpMask = 0x7;
// Each shift is the start of a two-bit switch in the same word: bits 11-12, 13-14 and 15-16.
constexpr uint32_t kProportionalShift = 11, kSolidShift = 13, kDualShift = 15;

// Control ids of one page, except groupLabel, which is the message id for the group's caption.
// opFirst, proportional, solid and dual each name the first of two radio buttons; the second has
// the next id, so solid 2256 implies 2257. These pairs must stay adjacent in the dialog template.
struct ArrowPage {
    int32_t kind;
    int32_t colourLabel, colourList, sample, thicknessLabel, spin, edit, units, styleLabel, styleList, opFirst;
    int32_t group, groupLabel, sizeLabel, proportional, headSpin, headEdit, headUnits, headStyleLabel, solid,
        countLabel, dual;
};

// The rows are filled by position, so a field added to or moved in ArrowPage needs the same change
// in both rows.
const ArrowPage kArrowPages[] = {
    {kArrowKind, 2236, 2237, 2238, 2239, 2240, 2241, 2242, 2243, 2244, 2247, 2261, 621, 2249, 2250, 2252, 2253, 2254,
     2255, 2256, 2258, 2259},
    {kDimensionKind, 2346, 2347, 2348, 2351, 2352, 2353, 2354, 2355, 2356, 2365, 2379, 620, 2367, 2368, 2370, 2371,
     2372, 2373, 2374, 2376, 2377},
};

// The Dimension page's own controls.
constexpr int32_t kDimStyleLabel = 2349, kDimStyleList = 2350, kFontLabel = 2357, kFontList = 2358,
                  kHeightLabel = 2359, kHeightSpin = 2360, kHeightEdit = 2361, kHeightUnits = 2362,
                  kRotationLabel = 2363, kRotationList = 2364;

using Marks = ToolPageMarks;

// Pointers into the settings given to FieldsOf, good only as long as those settings exist. The
// operation and the three switches share word, so a write to one must keep the bits of the others.
struct ArrowFields {
    CFG_Measure* thickness;
    CFG_Measure* headLength;
    uint32_t* colour;
    int32_t* lineStyle;
    uint32_t* word;
};

// Any kind other than kArrowKind gets the dimension fields, so a third row in kArrowPages would
// need its own case here.
ArrowFields FieldsOf(const ArrowPage& p, CFG_ToolSettings& t) {
    if (p.kind == kArrowKind)
        return {&t.arrowThickness, &t.arrowHeadLength, &t.arrowColour, &t.arrowLineStyle, &t.arrowStyle};
    return {&t.dimThickness, &t.dimHeadLength, &t.dimColour, &t.dimLineStyle, &t.dimStyleWord};
}

// Reinterprets the stored measure without converting it, so the two types must keep the same
// layout.
MPL_Meas* AsMeas(CFG_Measure* m) { return reinterpret_cast<MPL_Meas*>(m); }

// The exported functions treat a null row as a request that is not for these pages and do nothing.
const ArrowPage* PageOf(const ToolParmsRequest* q) { return dlg_PageRowOf(q, kArrowPages); }

// For example, word 0x2000 with shift 13 gives 1.
int32_t Switch(uint32_t word, uint32_t shift) { return int32_t((word >> shift) & 3); }

// The value is not masked, so it must fit two bits; the callers pass 0 or 1. Word 0x2001 with
// shift 15 and value 1 becomes 0xA001. Clicking the button that is already chosen leaves the word
// equal and raises no flag.
void SetSwitch(ToolParmsRequest* q, uint32_t& word, uint32_t shift, uint32_t value) {
    const uint32_t next = (word & ~(3u << shift)) | (value << shift);
    if (next != word) q->flags |= kFlagChanged;
    word = next;
}

// A selection's run leaves the head length and the proportional and dual switches alone.
bool ObjectRun(const ToolParmsRequest* q) { return q->mode == kModeObject; }

} // namespace

// Needs only the page row and the layer, not q->defaults, unlike the other functions here.
bool dlg_ArrowPageLabels(VXHANDLE d, ToolParmsRequest* q) {
    const ArrowPage* p = PageOf(q);
    if (!p) return false;
    dlg_SetControlTextId(d, p->colourLabel, 649);
    dlg_SetControlTextId(d, p->thicknessLabel, p->kind == kArrowKind ? 683 : 667);
    dlg_SetControlTextId(d, p->styleLabel, 676);
    dlg_SetControlTextId(d, p->opFirst, 681);
    dlg_SetControlTextId(d, p->opFirst + 1, 669);
    dlg_SetControlTextId(d, p->group, p->groupLabel);
    dlg_SetControlTextId(d, p->sizeLabel, 673);
    dlg_SetControlTextId(d, p->proportional, 654);
    dlg_SetControlTextId(d, p->proportional + 1, 670);
    dlg_SetControlTextId(d, p->headStyleLabel, 676);
    dlg_SetControlTextId(d, p->solid, 674);
    dlg_SetControlTextId(d, p->solid + 1, 660);
    dlg_SetControlTextId(d, p->countLabel, 659);
    dlg_SetControlTextId(d, p->dual, 672);
    dlg_SetControlTextId(d, p->dual + 1, 650);
    dlg_FillColourCombo(d, p->colourList, q->layer);
    dlg_FillUnitsCombo(d, p->units, kUnitsSet31);
    // In a selection's run this combo box stays empty, and Load skips the head length in the same
    // case; the two conditions have to agree.
    if (!ObjectRun(q)) dlg_FillUnitsCombo(d, p->headUnits, kUnitsSet15);
    dlg_FillLineStyleCombo(d, p->styleList, q->layer);
    if (p->kind == kDimensionKind) {
        dlg_SetControlTextId(d, kDimStyleLabel, 676);
        dlg_SetControlTextId(d, kFontLabel, 678);
        dlg_SetControlTextId(d, kHeightLabel, 673);
        dlg_SetControlTextId(d, kRotationLabel, 619);
        dlg_FillMessageCombo1(d, kDimStyleList);
        dlg_FillFontCombo(d, kFontList, 0, 1);
        dlg_FillUnitsCombo(d, kHeightUnits, kUnitsSet15);
        dlg_FillMessageCombo2(d, kRotationList);
    }
    return true;
}

// Returns false without touching the controls when the request has no row or no settings.
bool dlg_ArrowPageLoad(VXHANDLE d, ToolParmsRequest* q) {
    const ArrowPage* p = PageOf(q);
    if (!p || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    const ArrowFields f = FieldsOf(*p, t);
    dlg_SetColourCombo(d, p->colourList, *f.colour);
    dlg_SetMeasureField(d, p->edit, AsMeas(f.thickness), q->map);
    dlg_SetLineStyleCombo(d, p->styleList, *f.lineStyle, q->layer);
    dlg_SetRadioPairOne(d, p->opFirst, int32_t(*f.word & kOpMask));
    // The first button of this pair stands for 1, whereas the first button of the proportional and
    // dual pairs stands for 0. Command stores the values the same way, so a change here has to be
    // matched there.
    dlg_SetRadioPairInverse(d, p->solid, Switch(*f.word, kSolidShift));
    if (!ObjectRun(q)) {
        // The head length goes in with its switch because the length field is usable only with the
        // first choice, value 0.
        dlg_SetRadioPairWithMeasure(d, p->proportional, Switch(*f.word, kProportionalShift), AsMeas(f.headLength),
                                    q->map);
        dlg_SetRadioPair(d, p->dual, Switch(*f.word, kDualShift));
    }
    if (p->kind == kDimensionKind) {
        // Ends the stored font name inside its array before it is used as a string; a name that
        // filled the whole array loses its last character.
        t.dimTextFont[sizeof t.dimTextFont - 1] = 0;
        dlg_SetComboIndex(d, kDimStyleList, t.dimStyle);
        dlg_SetComboText(d, kFontList, t.dimTextFont);
        dlg_SetMeasureField(d, kHeightEdit, AsMeas(&t.dimTextHeight), q->map);
        dlg_SetAngleCombo(d, kRotationList, t.dimTextRotation);
    }
    return true;
}

// Returns true for a control of this page even when the notification code is one it ignores, and
// false when the control belongs to neither the shared set nor the Dimension set.
bool dlg_ArrowPageCommand(VXHANDLE d, ToolParmsRequest* q, int32_t control, int32_t code) {
    const ArrowPage* p = PageOf(q);
    if (!p || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    const ArrowFields f = FieldsOf(*p, t);
    const bool chosen = code == oc::CBN_SELCHANGE, clicked = code == oc::BN_CLICKED;
    // Some read helpers report through m.words, while the other branches set q->flags themselves.
    // The marks reach the request only through Into at the end, so a branch that uses m.words must
    // not return early.
    Marks m(q);
    if (control == p->colourList) {
        if (chosen) dlg_ReadColour(d, p->colourList, p->sample, f.colour, m.words, 1);
    } else if (control == p->edit) {
        if (dlg_TrackEditWithin(d, p->edit, AsMeas(f.thickness), q->map, code, 0)) q->flags |= kFlagChanged;
    } else if (control == p->units) {
        if (dlg_ReadMeasureUnits(d, p->edit, AsMeas(f.thickness), q->map, code)) q->flags |= kFlagChanged;
    } else if (control == p->headEdit) {
        if (dlg_TrackEditWithin(d, p->headEdit, AsMeas(f.headLength), q->map, code, 0)) q->flags |= kFlagChanged;
    } else if (control == p->headUnits) {
        if (dlg_ReadMeasureUnits(d, p->headEdit, AsMeas(f.headLength), q->map, code)) q->flags |= kFlagChanged;
    } else if (control == p->styleList) {
        if (chosen) *f.lineStyle = dlg_ReadComboIndex(d, p->styleList, *f.lineStyle, m.words, 1);
    } else if (control == p->opFirst || control == p->opFirst + 1) {
        if (clicked) {
            // All three operation bits are replaced and the switches above them kept: 0xA005
            // becomes 0xA001 for the first button and 0xA000 for the second.
            const uint32_t next = (*f.word & ~kOpMask) | (control == p->opFirst ? 1u : 0u);
            if (next != *f.word) q->flags |= kFlagChanged;
            *f.word = next;
        }
    } else if (control == p->proportional || control == p->proportional + 1) {
        if (clicked) {
            const uint32_t proportional = control == p->proportional ? 0u : 1u;
            SetSwitch(q, *f.word, kProportionalShift, proportional);
            // A proportional head takes no fixed length, so the field is open only while the first
            // button, value 0, is chosen.
            dlg_EnableMeasureField(d, p->headEdit, proportional == 0, 0);
        }
    } else if (control == p->solid || control == p->solid + 1) {
        // Stored the other way round from the two neighbouring switches: the first button writes
        // 1.
        if (clicked) SetSwitch(q, *f.word, kSolidShift, control == p->solid ? 1u : 0u);
    } else if (control == p->dual || control == p->dual + 1) {
        if (clicked) SetSwitch(q, *f.word, kDualShift, control == p->dual ? 0u : 1u);
    } else if (p->kind != kDimensionKind) {
        // The ids tested below exist only on the Dimension page, so an Arrow request ends here
        // unhandled.
        return false;
    } else if (control == kDimStyleList) {
        if (chosen) {
            const intptr_t at = ow::SendMessage(ow::GetDlgItem(d, kDimStyleList), oc::CB_GETCURSEL, 0, 0);
            // CB_GETCURSEL gives a negative value when nothing is selected; that or an index above
            // 2 leaves the stored style alone.
            if (at >= 0 && at <= 2) {
                if (int32_t(at) != t.dimStyle) q->flags |= kFlagChanged;
                t.dimStyle = int32_t(at);
            }
        }
    } else if (control == kFontList) {
        if (chosen) dlg_ReadFontName(d, kFontList, t.dimTextFont, q);
    } else if (control == kHeightEdit) {
        // The text width is passed along with the height here, in the units branch and in Spin, so
        // all three routes have to treat the pair alike.
        if (dlg_TrackTextHeight(d, kHeightEdit, &t.dimTextHeight, &t.dimTextWidth, q->map, code))
            q->flags |= kFlagChanged;
    } else if (control == kHeightUnits) {
        if (dlg_ReadMeasureUnitsScaled(d, kHeightEdit, AsMeas(&t.dimTextHeight), AsMeas(&t.dimTextWidth), q->map,
                                       code))
            q->flags |= kFlagChanged;
    } else if (control == kRotationList) {
        if (chosen) t.dimTextRotation = dlg_ReadAngleCombo(d, kRotationList, t.dimTextRotation, m.words, 1);
    } else {
        return false;
    }
    m.Into(q);
    return true;
}

// Returns false only when the spin is not one of this page's or the request has no row or
// settings.
bool dlg_ArrowPageSpin(VXHANDLE d, ToolParmsRequest* q, int32_t spin, int32_t code) {
    const ArrowPage* p = PageOf(q);
    if (!p || !q->defaults) return false;
    CFG_ToolSettings& t = q->defaults->tool;
    const ArrowFields f = FieldsOf(*p, t);
    // The height spin's id is a constant outside the table, so the kind is checked too, or the
    // Arrow page would claim it.
    const bool heightSpin = p->kind == kDimensionKind && spin == kHeightSpin;
    if (spin != p->spin && spin != p->headSpin && !heightSpin) return false;
    // Other scroll codes, such as the one that ends a scroll, count as handled but step nothing.
    if (code != ow::SB_LINEUP && code != ow::SB_LINEDOWN) return true;
    // Line up is direction 0 and line down is 1 for both step helpers.
    const int32_t direction = code == ow::SB_LINEUP ? 0 : 1;
    int32_t changed;
    if (heightSpin)
        changed = dlg_StepMeasureFieldScaled(d, kHeightEdit, AsMeas(&t.dimTextHeight), AsMeas(&t.dimTextWidth),
                                             &kSmallest, &kLargest, q->map, direction, 0);
    else if (spin == p->spin)
        changed = dlg_StepMeasureField(d, p->edit, AsMeas(f.thickness), &kSmallest, &kLargest, q->map, direction, 0);
    else
        changed = dlg_StepMeasureField(d, p->headEdit, AsMeas(f.headLength), &kSmallest, &kLargest, q->map,
                                       direction, 0);
    // A step that changes nothing does not mark the request as changed.
    if (changed) q->flags |= kFlagChanged;
    return true;
}

// Reads the colour from the settings at each paint, so a colour stored by Command shows at the
// next one. Without a row or settings nothing is drawn.
void dlg_ArrowPagePaint(VXHANDLE d, ToolParmsRequest* q) {
    const ArrowPage* p = PageOf(q);
    if (p && q->defaults) dlg_DrawColourSwatch(d, p->sample, *FieldsOf(*p, q->defaults->tool).colour, q);
}
