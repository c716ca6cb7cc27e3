// Which choices of "what an operation applies to" make sense for a document in a view, the
// combo boxes that offer them, and the bit of the line the user picked.
#include <cstring>

#include "objects/ui/com_internal.h"
#include "vx/msg.h"

using namespace vx::comui;

namespace {

constexpr uint32_t CB_GETCURSEL = 327, CB_INSERTSTRING = 330, CB_SETCURSEL = 334;
// Capacity of Box::values. Picked also uses it to tell an index that fits the array from one that
// doesn't.
constexpr int32_t kLines = 11;

// Mirrors one combo box: values[i] is the bit that stands for line i, and count is the number of
// lines recorded so far.
struct Box {
    int32_t values[kLines];
    int32_t count;
};

// One Box per kind of combo, not per dialog. Filling a second combo of the same kind replaces the
// values that the getter for that kind reads.
struct SelTypeState {
    Box sel{}, range{}, layers{};
} g_seltype;

bool Valid(OBJ_Object* o) { return Svc().docValidate(o, 8, 0, 0) == 0; }
bool Displayed(OBJ_Object* view, OBJ_Object* o) { return Svc().getViewProperty(view, o, 11) == 1; }
bool On(int32_t sw) { return Svc().uiConfigured(sw) != 0; }

bool EditKind(VXLPARAM k) { return k == 2 || k == 3 || k == 4 || k == 6 || k == 7 || k == 8; }

// A text that loads as empty adds neither a combo line nor a value, so later lines move up in both
// together. The insert position -1 appends at the end, which keeps combo indexes equal to indexes
// in box.values.
void AddLine(Box& box, VXLPARAM dialog, int32_t control, int32_t text, int32_t bit) {
    char buf[40];
    buf[0] = 0;
    Svc().loadText(text, buf, sizeof buf);
    if (!buf[0] || box.count >= kLines) return;
    Svc().sendDlgItem(dialog, control, CB_INSERTSTRING, VXWPARAM(-1), reinterpret_cast<VXLPARAM>(buf));
    box.values[box.count++] = bit;
}

int32_t Select(Box& box, VXLPARAM dialog, int32_t control, int32_t bits, int32_t current) {
    int32_t line = 0;
    if (current && (bits & current) == current)
        for (int32_t i = 0; i < box.count; ++i)
            if (box.values[i] == current) {
                line = i;
                break;
            }
    return Svc().sendDlgItem(dialog, control, CB_SETCURSEL, VXWPARAM(line), 0);
}

// Gives the bit of the selected line, -1 when nothing is selected and 0x8000 for an index outside
// the array. An index past count but below kLines gives 0, because the loaders clear the Box
// first.
int32_t Picked(const Box& box, VXLPARAM dialog, int32_t control) {
    int32_t i = Svc().sendDlgItem(dialog, control, CB_GETCURSEL, 0, 0);
    if (i < 0) return -1;
    if (i >= kLines) return 0x8000;
    return box.values[i];
}

} // namespace

// With a null page the layer loop is skipped, so the layer-dependent bits 0x20, 0x24, 0x200 and
// 0x400 stay out.
int32_t COM_BuildSelMask(OBJ_Object* view, OBJ_Object* page) {
    int32_t bits = On(83) ? 0x40 : 0;
    if (On(86) && Svc().getViewProperty(view, page, 18)) bits |= 0x100;
    if (On(82) && Svc().getViewProperty(view, page, 19)) bits |= 0x80;
    bool anyDisplayed = false, anyHidden = false, rasterShown = false, editShown = false;
    int32_t R = 0, E = 0;
    for (OBJ_Object* l = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr; l;
         l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!Valid(l)) continue;
        bool shown = Displayed(view, l);
        (shown ? anyDisplayed : anyHidden) = true;
        VXLPARAM kind = Svc().getProperty(l, 106);
        if (kind == 1) {
            ++R;
            rasterShown |= shown;
        } else if (EditKind(kind)) {
            ++E;
            editShown |= shown;
        }
    }
    // Needs a shown layer of kind 1 and a second counted layer, shown or not. A page with R = 1
    // and E = 0 doesn't get 0x200, while R = 1 and E = 1 does. Layers of other kinds don't count
    // as the second one.
    if (On(87) && rasterShown && (R > 1 || (R == 1 && E > 0))) bits |= 0x200;
    if (On(88) && editShown && (E > 1 || (E == 1 && R > 0))) bits |= 0x400;
    if (On(84) && anyDisplayed && anyHidden) bits |= 0x20;
    // 0x24 contains 0x20, so this switch sets 0x20 even when no layer is hidden.
    if (On(85) && anyDisplayed) bits |= 0x24;
    return bits;
}

// Bit 1 is set even without a document. Bit 4 needs one valid displayed page, so the search stops
// at the first.
int32_t COM_BuildPageRangeMask(OBJ_Object* view, OBJ_Object* document) {
    int32_t bits = 1;
    for (OBJ_Object* p = document ? OBJ_GetFirstChildTrace(document, VX_HERE) : nullptr; p;
         p = OBJ_GetNextSiblingTrace(p, VX_HERE))
        if (Valid(p) && Displayed(view, p)) {
            bits |= 4;
            break;
        }
    OBJ_Object* root = document ? OBJ_GetRootTrace(document, VX_HERE) : nullptr;
    if (root && Svc().docGet(root, 7, 0, 0) >= 2) bits |= 2;
    return bits;
}

int32_t COM_BuildLayersMask(OBJ_Object* view, OBJ_Object* page) {
    OBJ_Object* first = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
    if (!first) return 0;
    int32_t bits = 0;
    for (OBJ_Object* l = first; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        if (!Valid(l)) continue;
        // Compares with the page's first child even if that one is invalid and was skipped. Two
        // valid layers with the second displayed give 0x48 | 0x50 | 0x20 = 0x78.
        bits |= l == first ? 0x48 : 0x50;
        if (Displayed(view, l)) bits |= 0x20;
    }
    return bits;
}

// The combo must arrive empty: nothing here clears it, and leftover lines would shift its indexes
// against the Box.
int32_t COM_LoadSelBox(VXLPARAM dialog, int32_t control, int32_t bits, int32_t current) {
    Box& b = g_seltype.sel;
    b = Box{};
    if (bits & 0x002) AddLine(b, dialog, control, 1275, 0x002);
    if (bits & 0x080) AddLine(b, dialog, control, 1230, 0x080);
    if (bits & 0x040) AddLine(b, dialog, control, 1285, 0x040);
    if (On(84)) AddLine(b, dialog, control, 1260, 0x020);
    if ((bits & 0x024) && On(85)) AddLine(b, dialog, control, 1235, 0x024);
    if (bits & 0x100) AddLine(b, dialog, control, 1229, 0x100);
    if (bits & 0x200) AddLine(b, dialog, control, 1290, 0x200);
    if (bits & 0x400) AddLine(b, dialog, control, 1248, 0x400);
    return Select(b, dialog, control, bits, current);
}

int32_t COM_LoadPageRangeBox(VXLPARAM dialog, int32_t control, int32_t bits, int32_t current) {
    Box& b = g_seltype.range;
    b = Box{};
    if (bits & 0x1) AddLine(b, dialog, control, 2789, 0x1);
    if (bits & 0x2) AddLine(b, dialog, control, 2790, 0x2);
    if (bits & 0x4) AddLine(b, dialog, control, 2791, 0x4);
    return Select(b, dialog, control, bits, current);
}

int32_t COM_LoadLayersBox(VXLPARAM dialog, int32_t control, int32_t bits, int32_t current) {
    Box& b = g_seltype.layers;
    b = Box{};
    if (bits & 0x20) AddLine(b, dialog, control, 1260, 0x20);
    if (bits & 0x40) AddLine(b, dialog, control, 2788, 0x40);
    if (bits & 0x08) AddLine(b, dialog, control, 2785, 0x08);
    if (bits & 0x10) AddLine(b, dialog, control, 2786, 0x10);
    return Select(b, dialog, control, bits, current);
}

// Valid only after COM_LoadSelBox has filled this same control, since the index is looked up in
// the values of the last load.
int32_t COM_GetSelBox(VXLPARAM dialog, int32_t control) { return Picked(g_seltype.sel, dialog, control); }
int32_t COM_GetPageRangeBox(VXLPARAM dialog, int32_t control) { return Picked(g_seltype.range, dialog, control); }
int32_t COM_GetLayersBox(VXLPARAM dialog, int32_t control) { return Picked(g_seltype.layers, dialog, control); }
