// Vector pen preferences: colour and width of plotter pens 1 to 8 in an HPGL settings
// record, edited in place; Cancel puts the whole record back as it was.
#include <cstring>
#include <vector>

#include "dlg_fields.h"
#include "dlg_measure.h"
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/mpl.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Edits the pens straight in the caller's record, with no working copy. iDLG_VectorPenPrefs puts
// the record, a byte copy of it and a unit map in g_pens, and DLG_VectorPenProc then hands
// messages to Init, Command, Spin and PaintSample, which reach the record through g_pens. Controls
// are found by arithmetic on their ids, so the template's numbering and these constants must
// agree. The state is one global, so one such dialog can be open at a time.
enum : int32_t {
    kHelpId = 1148, kTitle = 292, kPenLabel = 283, kPens = 8, kRowIds = 6, kFirstRow = 3200,
    kUnitsFlags = 151,
};
// Offsets of a row's controls from its label.
enum : int32_t { kSpin = 1, kEdit = 2, kUnits = 3, kColour = 4, kSample = 5 };

// The limits are in pixels, so their size in millimetres depends on the map's resolution: 4096
// pixels are 102.4 mm at 1016 dots per inch and 51.2 mm at 2032.
const MPL_Meas kNarrowest{MPL_UNIT_PIXELS, 0.0}, kWidest{MPL_UNIT_PIXELS, 4096.0};

struct VectorPenState {
    CFG_HpglSettings* record = nullptr;
    std::vector<unsigned char> saved;   // the whole record as it was at opening
    MPL_Map* map = nullptr;
    // Set once an edit is accepted and not cleared by undoing it by hand: Black to Red and back to
    // Black still counts as a change.
    int32_t changed = 0;
} g_pens;

int32_t Row(int32_t pen) { return kFirstRow + kRowIds * (pen - 1); }

// The pen whose row holds control `id`, 0 for none; `part` gets the control's offset.
int32_t PenOf(int32_t id, int32_t* part) {
    // The rows span ids 3200 to 3247. For 3214 the distance is 14, which gives part 2, the width
    // edit, and pen 14 / 6 + 1 = 3; part is left alone when 0 is returned.
    if (id < kFirstRow || id >= kFirstRow + kRowIds * kPens) return 0;
    *part = (id - kFirstRow) % kRowIds;
    return (id - kFirstRow) / kRowIds + 1;
}

// Views the record's measure as the library's type without copying, so the field helpers write
// straight into the record. The assertion below stops the build if the two sizes drift apart.
MPL_Meas* Width(int32_t pen) { return reinterpret_cast<MPL_Meas*>(&g_pens.record->pens[pen].width); }
static_assert(sizeof(CFG_Measure) == sizeof(MPL_Meas));

// Samples are always filled with the pen's colour, white and black alike.
void PaintSample(VXHANDLE d, int32_t pen) {
    static const int32_t kPlainRecord[6] = {};
    dlg_DrawColourSwatch(d, Row(pen) + kSample, g_pens.record->pens[pen].colour, kPlainRecord);
}

void Init(VXHANDLE d) {
    static const uint16_t stack[] = {vx::dlg::kIdOk, vx::dlg::kIdCancel, vx::dlg::kIdHelp, 0};
    DLG_DialogStart start{kHelpId, kTitle, nullptr, nullptr, nullptr, stack};
    dlg_StartDialog(d, start);
    for (int32_t pen = 1; pen <= kPens; ++pen) {
        const int32_t row = Row(pen);
        dlg_SetControlTextId(d, row, kPenLabel + pen);
        dlg_FillColourCombo(d, row + kColour, nullptr);
        dlg_FillUnitsCombo(d, row + kUnits, kUnitsFlags);
        dlg_SetMeasureField(d, row + kEdit, Width(pen), g_pens.map);
        dlg_SetColourCombo(d, row + kColour, g_pens.record->pens[pen].colour);
    }
    ow::SetFocus(ow::GetDlgItem(d, vx::dlg::kIdOk));
    // Drops anything flagged while the fields were being filled, so only edits made after opening
    // count.
    g_pens.changed = 0;
}

void Command(VXHANDLE d, int32_t id, int32_t code) {
    int32_t part = 0;
    const int32_t pen = PenOf(id, &part);
    if (!pen) return;
    const int32_t row = Row(pen);
    if (part == kEdit) {
        if (dlg_TrackMeasureEdit(d, row + kEdit, Width(pen), &kNarrowest, &kWidest, g_pens.map, code, 0))
            g_pens.changed = 1;
    } else if (part == kUnits) {
        if (dlg_ReadMeasureUnits(d, row + kEdit, Width(pen), g_pens.map, code)) g_pens.changed = 1;
    } else if (part == kColour && code == oc::CBN_SELCHANGE) {
        const intptr_t at = od::SendDlgItemMessage(d, row + kColour, oc::CB_GETCURSEL, 0, 0);
        // Nothing selected gives a negative index. A name over 40 characters is ignored because
        // the buffer holds 40 and the terminator.
        if (at < 0 || od::SendDlgItemMessage(d, row + kColour, oc::CB_GETLBTEXTLEN, uintptr_t(at), 0) > 40) return;
        char text[41] = {};
        od::SendDlgItemMessage(d, row + kColour, oc::CB_GETLBTEXT, uintptr_t(at), intptr_t(text));
        const uint32_t colour = EGF_XlatSTRtoCOLOUR(text);
        if (colour == g_pens.record->pens[pen].colour) return;
        g_pens.record->pens[pen].colour = colour;
        PaintSample(d, pen);
        g_pens.changed = 1;
    }
}

void Spin(VXHANDLE d, VXHANDLE bar, int32_t code) {
    int32_t part = 0;
    const int32_t pen = bar ? PenOf(ow::GetDlgCtrlID(bar), &part) : 0;
    if (!pen || part != kSpin || (code != ow::SB_LINEUP && code != ow::SB_LINEDOWN)) return;
    if (dlg_StepMeasureField(d, Row(pen) + kEdit, Width(pen), &kNarrowest, &kWidest, g_pens.map,
                             code == ow::SB_LINEUP ? 0 : 1, 0))
        g_pens.changed = 1;
}

} // namespace

DLG_ENTRY VXLPARAM DLG_VectorPenProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG:
        Init(d);
        return 0;   // the focus is set
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        if (id == vx::dlg::kIdOk) {
            od::EndDialog(d, 1);
        } else if (id == vx::dlg::kIdCancel) {
            // Restores every byte, not only the pens, then clears the flag because the caller's
            // return value comes from it and not from the dialog result.
            std::memcpy(g_pens.record, g_pens.saved.data(), sizeof *g_pens.record);
            g_pens.changed = 0;
            od::EndDialog(d, 0);
        } else {
            Command(d, id, code);
        }
        return 1;
    }
    case ow::WM_VSCROLL:
        Spin(d, VXHANDLE(lp), int32_t(wp & 0xFFFF));
        return 1;
    case ow::WM_PAINT:
        for (int32_t pen = 1; pen <= kPens; ++pen) PaintSample(d, pen);
        return 1;
    default:
        return 0;
    }
}

DLG_ENTRY int32_t iDLG_VectorPenPrefs(const COM_GUI* gui, CFG_HpglSettings* record) {
    if (!record) return 0;
    g_pens = VectorPenState{};
    g_pens.record = record;
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    g_pens.saved.assign(bytes, bytes + sizeof *record);
    g_pens.map = MPL_AllocMap();
    if (!g_pens.map) return 0;
    // Widths and their pixel limits are converted through this map, so it needs the record's
    // resolution before the dialog runs.
    MPL_SetResolution(record->resolution, record->resolution, 1, 0, g_pens.map);
    ow::HWND focus = ow::GetFocus();
    const VXLPARAM r = DLG_RUN(gui, "VECTPENPREFS", DLG_VectorPenProc, VXLPARAM(record));
    if (focus && ow::IsWindow(focus)) ow::SetFocus(focus);
    MPL_FreeMap(g_pens.map);
    // Read before the reset on the next line, which also lets go of the caller's record and the
    // saved copy.
    const int32_t changed = g_pens.changed;
    g_pens = VectorPenState{};
    return r == -1 ? vx::dlg::kMsgTemplateFailed : changed;
}
