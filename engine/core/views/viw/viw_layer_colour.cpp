// The layer colour dialog (over "SELECTLAYERS": each layer and sub-layer of the page with
// its colour in the window) and the colour popup "SELECTCOLOURPOPUP" it shares.
#include <cstdio>
#include <cstring>
#include <vector>

#include "objects/ui/uicfg_internal.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/later.h"
#include "views/viw/viw_internal.h"
#include "views/viw/viw_layer_dialogs.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Runs two modal dialogs that share one colour value, g_lastColour. RunLayerColour copies the
// colours of the page's layers and sub-layers into a ColourRun on its stack, and ColourProc edits
// that copy: picking a colour changes rows and list lines, while the document is written by Apply
// on OK. The popup procedure stores the picked colour in g_lastColour and ends with 1. A caller
// must check for that 1 before it reads VIW_GetLayerColour, because after a cancel the value is an
// older one.
constexpr int32_t kList = 1022, kColourButton = 1024, kPopupList = 661, kHelp = 9;
constexpr MSGID kMsgDialogFailed = 1245, kMsgNoSelection = 1150, kMsgWhite = 711, kMsgDefault = 1028;
// Bit 27 lies above the 24 colour bits, so this value can't be mistaken for a real colour, black
// (0) included.
constexpr uint32_t kDefaultColour = 0x8000000;
constexpr uint32_t kSetRedraw = 0x000B;  // WM_SETREDRAW
// The index of a popup line is used directly as an index here, so both must keep the same order.
// White stands at 1 and again at 16, the place the popup falls back to when its start colour is
// not in the table.
constexpr uint32_t kColours[17] = {kDefaultColour, 0xFFFFFF, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00,
                                   0x00FF00,       0xFF00FF, 0xC0C0C0, 0x000080, 0x008080, 0x800000,
                                   0x808000,       0x008000, 0x800080, 0x808080, 0xFFFFFF};

uint32_t g_lastColour = kDefaultColour;

struct Text {
    int32_t control;
    MSGID message;
};
constexpr Text kTexts[] = {{1, 377}, {2, 151}, {9, 314}, {1021, 539}, {1024, 543}, {1025, 323}, {1023, 540}};

void SetText(VXHANDLE window, MSGID message) {
    char text[256] = {};
    MSG_LoadStringEx(0, message, text, sizeof text);
    DLG_SetWindowTextUI(window, text);
}

// A colour's name, at most 40 characters.
void ColourName(uint32_t colour, char* out, size_t size) {
    // The name is empty if the load below writes nothing.
    out[0] = 0;
    // These two get their names from messages. The low 24 bits of the default are zero, so the hex
    // form below would show it as #000000.
    if (colour == 0xFFFFFF || colour == kDefaultColour) {
        MSG_LoadStringEx(0, colour == 0xFFFFFF ? kMsgWhite : kMsgDefault, out, int32_t(size));
    } else if (const char* name = vx::later::Get().elements.colourName(colour)) {
        snprintf(out, size, "%.40s", name);
    } else {
        snprintf(out, size, "#%06X", unsigned(colour & 0xFFFFFF));
    }
}

// The original colour stays as read from the document while the other is edited; Apply writes a
// row only where the two differ.
struct Row {
    OBJ_Object* layer;
    bool sub;
    uint32_t colour, original;
};

struct ColourRun {
    OBJ_Object* docwin;
    OBJ_Object* page;
    std::vector<Row> rows;
    std::vector<size_t> lines;  // the row of each line
};

bool Valid(OBJ_Object* o) { return DOC_Validate(o, 8, 0, 0) == 0; }
int32_t KindOf(OBJ_Object* o) { return int32_t(ISL_GetProperty(o, DOC_PROP_LAYER_KIND)); }

// The tab between name and colour meets the tab stop set in FillList. The name is padded or cut to
// 60 characters, and a sub-layer's three leading spaces count among them, which leaves 57 for its
// name.
void Line(const ColourRun& run, const Row& row, char* line, size_t size) {
    const char* name = reinterpret_cast<const char*>(ISL_GetProperty(row.layer, DOC_PROP_NAME));
    char shown[128], colour[64];
    snprintf(shown, sizeof shown, "%s%s", row.sub ? "   " : "", name ? name : "");
    ColourName(row.colour, colour, sizeof colour);
    snprintf(line, size, " %-60.60s\t%s", shown, colour);
    (void)run;
}

// Rows go in page order, each layer directly followed by its sub-layers. FillList depends on that
// order to know which layer a sub-layer row belongs to.
void FillRows(ColourRun& run) {
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(run.page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        const int32_t kind = KindOf(c);
        if (kind == 0 || kind == 9 || !Valid(c)) continue;
        const auto colour = uint32_t(ISL_GetViewProperty(run.docwin, c, DOC_VIEW_COLOUR));
        run.rows.push_back({c, false, colour, colour});
        if (auto* subs = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(c, DOC_PROP_LAYER_LIST))) {
            for (int32_t i = 0, n = OBJ_ListGetCountTrace(subs, VX_HERE); i < n; i++) {
                OBJ_Object* s = OBJ_ListGetObjectTrace(subs, i, VX_HERE);
                // A sub-layer's colour is read from the default view (no window), which is also
                // the first place Apply writes it to.
                const auto sc = uint32_t(ISL_GetViewProperty(nullptr, s, DOC_VIEW_COLOUR));
                run.rows.push_back({s, true, sc, sc});
            }
        }
    }
}

VXLPARAM Item(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    return DLG_SendDlgItemMessageUI(dialog, kList, message, wp, lp);
}

void FillList(VXHANDLE dialog, ColourRun& run) {
    const int32_t tab = 200;
    Item(dialog, win::LB_SETTABSTOPS, 1, VXLPARAM(&tab));
    bool dynamic = false;  // inside a kind-12 layer's rows
    for (size_t i = 0; i < run.rows.size(); i++) {
        const Row& row = run.rows[i];
        // Only a layer row sets the flag; the sub-layer rows after it inherit the value, so a
        // dynamic layer's whole group gets no line. Those rows can't be edited and Apply passes
        // over them.
        if (!row.sub) dynamic = KindOf(row.layer) == DOC_LAYER_DYNAMIC;
        if (dynamic) continue;
        char line[256];
        Line(run, row, line, sizeof line);
        // A negative answer means that no line was added. Recording the row anyway would move
        // every later line onto the wrong row.
        if (Item(dialog, win::LB_ADDSTRING, 0, VXLPARAM(line)) >= 0) run.lines.push_back(i);
    }
}

void ChooseColour(VXHANDLE dialog, ColourRun& run) {
    std::vector<size_t> chosen;
    for (size_t l = 0; l < run.lines.size(); l++)
        if (Item(dialog, win::LB_GETSEL, VXWPARAM(l), 0) > 0) chosen.push_back(l);
    if (chosen.empty()) {
        MSG_DispError(-1, kMsgNoSelection, kMsgNoSelection, 0, 0);
        return;
    }
    // The popup opens on the colour the chosen lines share, or on the default when they differ:
    // two red lines and a blue one give the default.
    uint32_t start = run.rows[run.lines[chosen[0]]].colour;
    for (size_t l : chosen)
        if (run.rows[run.lines[l]].colour != start) start = kDefaultColour;
    const VXLPARAM r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "SELECTCOLOURPOPUP", dialog, VIW_SelectColourProc,
                                            VXLPARAM(start));
    if (r == -1) {
        MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM("SetColourPopup"), 0);
        return;
    }
    // Anything but 1 is a cancel, which leaves the rows as they were.
    if (r != 1) return;
    const uint32_t colour = VIW_GetLayerColour();
    // Painting is held back while lines are taken out and put back, so the list does not flicker
    // through the steps.
    win::SendMessage(win::GetDlgItem(dialog, kList), kSetRedraw, 0, 0);
    for (size_t l : chosen) {
        Row& row = run.rows[run.lines[l]];
        row.colour = colour;
        char line[256];
        Line(run, row, line, sizeof line);
        // A list box has no message to change a line's text, so the line is deleted and inserted
        // again at the same index, which keeps the lines vector valid. The new line comes back
        // unselected and has to be selected again.
        Item(dialog, win::LB_DELETESTRING, VXWPARAM(l), 0);
        Item(dialog, win::LB_INSERTSTRING, VXWPARAM(l), VXLPARAM(line));
        Item(dialog, win::LB_SETSEL, 1, VXLPARAM(l));
    }
    win::SendMessage(win::GetDlgItem(dialog, kList), kSetRedraw, 1, 0);
}

// Applies the changed rows: true when a layer row changed.
bool Apply(ColourRun& run) {
    const auto* view = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    DocwinRecord* d = Docwin(run.docwin);
    bool layerChanged = false, subChanged = false;
    for (Row& row : run.rows) {
        if (row.colour == row.original) continue;
        uint32_t colour = row.colour;
        if (!row.sub) {
            // A raster layer does not store the default colour: it gets the configured raster
            // colour instead, as long as the view settings can be read.
            if (KindOf(row.layer) == DOC_LAYER_RASTER && colour == kDefaultColour && view) colour = view->rastColor;
            ISL_SetViewProperty(run.docwin, row.layer, DOC_VIEW_COLOUR, VXLPARAM(colour));
            // The reference and detail windows hold view properties of their own, so the colour is
            // written to each that exists.
            if (d && d->reference) ISL_SetViewProperty(d->reference, row.layer, DOC_VIEW_COLOUR, VXLPARAM(colour));
            if (d && d->detail) ISL_SetViewProperty(d->detail, row.layer, DOC_VIEW_COLOUR, VXLPARAM(colour));
            ISL_SetViewProperty(run.docwin, run.page, DOC_VIEW_CHANGED, 1);
            layerChanged = true;
        } else {
            ISL_SetViewProperty(nullptr, row.layer, DOC_VIEW_COLOUR, VXLPARAM(colour));
            // After the default view, each view of the sub-layer gets the colour too; the list of
            // views belongs to this call and is destroyed after use.
            if (auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(row.layer, DOC_GET_VIEW_LIST, 0, 0))) {
                for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, VX_HERE); i < n; i++)
                    ISL_SetViewProperty(OBJ_ListGetObjectTrace(views, i, VX_HERE), row.layer, DOC_VIEW_COLOUR, VXLPARAM(colour));
                OBJ_DestroyObjectTrace(views, VX_HERE);
            }
            subChanged = true;
        }
    }
    // Sub-layer changes are repainted here because the return value reports layer rows alone.
    if (subChanged) {
        VIW_UpdateWindow(run.docwin, 0);
        if (d && d->reference) VIW_UpdateWindow(d->reference, 0);
    }
    return layerChanged;
}

// The run is null until WM_INITDIALOG stores it as a window property. It lives on the stack of
// RunLayerColour, which outlasts the modal dialog.
VXLPARAM ColourProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    auto* run = reinterpret_cast<ColourRun*>(win::GetProp(dialog, "VxColour"));
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        run = reinterpret_cast<ColourRun*>(lp);
        win::SetProp(dialog, "VxColour", intptr_t(run));
        SetText(dialog, 544);
        for (const Text& t : kTexts) SetText(win::GetDlgItem(dialog, t.control), t.message);
        // The layer-selection dialog uses the same template, and this button selects all lines
        // there; here it has no command.
        win::ShowWindow(win::GetDlgItem(dialog, 1021), win::SW_HIDE);
        win::ShowWindow(win::GetDlgItem(dialog, kHelp), win::SW_HIDE);
        win::EnableWindow(win::GetDlgItem(dialog, kHelp), false);
        FillList(dialog, *run);
        return 1;
    }
    case win::WM_COMMAND:
        switch (wp & 0xFFFF) {
        case 1: os::dialog::EndDialog(dialog, Apply(*run) ? 1 : 0); return 1;
        case 2: os::dialog::EndDialog(dialog, 0); return 1;
        case kHelp: win::PostMessage(COM_GetFrameWnd(), VIW_PRIVATE_MESSAGE, 60, 0); return 1;
        case kColourButton: ChooseColour(dialog, *run); return 1;
        default: return 0;
        }
    case win::WM_DESTROY: win::RemoveProp(dialog, "VxColour"); return 0;
    default: return 0;
    }
}

} // namespace

// Answers -1 without a window record or shown page, 1245 when the dialog could not be made, else
// 0. The ended value is cleared first, so it reads 0 on the failing paths, and after the dialog it
// is 1 only if a layer row changed.
int32_t RunLayerColour(OBJ_Object* docwin, int32_t* ended) {
    if (ended) *ended = 0;
    DocwinRecord* d = Docwin(docwin);
    OBJ_Object* page = ShownPage(docwin);
    if (!d || !page) return -1;
    ColourRun run{docwin, page, {}, {}};
    FillRows(run);
    const VXLPARAM r = DLG_DialogBoxParamUI(vx::ui::CoreModule(), "SELECTLAYERS", d->gui.hwnd, ColourProc,
                                            VXLPARAM(&run));
    if (r == -1) {
        MSG_DispError(-1, kMsgDialogFailed, kMsgDialogFailed, VXLPARAM("SELECTLAYERS"), 0);
        return kMsgDialogFailed;
    }
    if (ended) *ended = int32_t(r);
    return 0;
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT int32_t VIW_LayerColor(OBJ_Object* docwin) { return RunLayerColour(docwin, nullptr); }

VX_EXPORT uint32_t VIW_GetLayerColour(void) { return g_lastColour; }

VX_EXPORT uint32_t VIW_SetLayerColour(uint32_t colour) { return g_lastColour = colour; }

VX_EXPORT VXLPARAM VIW_SelectColourProc(VXHANDLE dialog, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    switch (message) {
    case 0x0110 /* WM_INITDIALOG */: {
        SetText(dialog, 531);
        // 16 doubles as "nothing found yet". White matches at 1 before the loop reaches its second
        // entry, and a colour outside the table leaves the last line selected.
        int32_t selected = 16;
        for (int32_t i = 0; i < 17; i++) {
            char name[64];
            if (i == 0) MSG_LoadStringEx(0, kMsgDefault, name, sizeof name);
            else if (i == 1) MSG_LoadStringEx(0, kMsgWhite, name, sizeof name);
            else ColourName(kColours[i], name, sizeof name);
            DLG_SendDlgItemMessageUI(dialog, kPopupList, win::LB_ADDSTRING, 0, VXLPARAM(name));
            if (selected == 16 && kColours[i] == uint32_t(lp)) selected = i;
        }
        DLG_SendDlgItemMessageUI(dialog, kPopupList, win::LB_SETCURSEL, VXWPARAM(selected), 0);
        return 1;
    }
    case win::WM_COMMAND:
        // Picking a line is the confirmation: the low word names the list, the high word the
        // selection change, and the popup closes at once.
        if ((wp & 0xFFFF) == kPopupList && ((wp >> 16) & 0xFFFF) == win::LBN_SELCHANGE) {
            const VXLPARAM at = DLG_SendDlgItemMessageUI(dialog, kPopupList, win::LB_GETCURSEL, 0, 0);
            // A negative index means no line is selected; the popup then stays open and the stored
            // colour is untouched.
            if (at < 0 || at > 16) return 1;
            VIW_SetLayerColour(kColours[at]);
            os::dialog::EndDialog(dialog, 1);
            return 1;
        }
        if ((wp & 0xFFFF) == 2) {
            os::dialog::EndDialog(dialog, 0);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

} // extern "C"
