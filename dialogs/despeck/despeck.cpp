// The despeckle dialog: the largest black and white specks to remove and the boxes they
// must fit in, checked on OK; the spins write the Utilities settings at once.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/msg.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// The box limit of 253 also bounds the specks: a speck size is an area, so it can reach at most
// 253 * 253 = 64009.
enum : int32_t {
    kHelpId = 1115, kTitle = 201, kBlackSpeck = 142, kBlackBox = 145, kWhiteSpeck = 147, kWhiteBox = 148,
    kBlackSpeckSpin = 154, kBlackBoxSpin = 155, kWhiteSpeckSpin = 156, kWhiteBoxSpin = 157,
    kMsgWhiteBox = 2510, kMsgWhiteSpeck = 2511, kMsgBlackBox = 2508, kMsgBlackSpeck = 2509,
    kMsgMemoryStop = 1271, kMsgMemoryWarn = 1262, kLargestBox = 253, kModeWhiteThenBlack = 3,
};
constexpr uint32_t kInfoBox = 0;

// The values in the record's order: black speck, black box, white speck, white box.
enum { kBS, kBB, kWS, kWB };

// Holds the caller's record, not owned, from WM_INITDIALOG until iDLG_Despeckle returns; the
// dialog procedure and its helpers share it.
struct DespeckleState {
    DLG_DespeckleInfo* record = nullptr;
} g_despeckle;

// Same order as the value indexes above, so one index k serves the edit, the stored setting and
// the record's value.
const int32_t kEdits[4] = {kBlackSpeck, kBlackBox, kWhiteSpeck, kWhiteBox};

// An edit's number; false when it is none or beyond a 32-bit value.
bool ReadNumber(VXHANDLE d, int32_t edit, int64_t* out) {
    char text[32] = {};
    od::GetDlgItemText(d, edit, text, int32_t(sizeof text));
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // An empty edit leaves end at text, and a trailing character as in "12a" leaves *end set. A
    // number too long for strtoll comes back as its own limit, which the 32-bit range then
    // refuses.
    if (end == text || *end || v < INT32_MIN || v > INT32_MAX) return false;
    *out = v;
    return true;
}

void Show(VXHANDLE d, int32_t edit, int64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%d", int(v));
    od::SetDlgItemText(d, edit, text);
}

// The largest speck for a box: 3 gives 9. The product is taken in 64 bits and capped, so even a
// huge typed box yields a limit that fits the 32-bit settings.
int64_t Square(int64_t box) { return std::min<int64_t>(box * box, INT32_MAX); }

// Returns false in every case, so that Accept can show the message, put the focus on the offending
// edit and leave in one statement.
bool Refuse(VXHANDLE d, int32_t edit, int32_t message, int64_t limit) {
    MSG_DispInfo(MSGID(message), kInfoBox, VXLPARAM(limit), 0);
    ow::SetFocus(ow::GetDlgItem(d, edit));
    return false;
}

// Nothing is written until all four values have passed, so a refused OK leaves both the settings
// and the record as they were.
bool Accept(VXHANDLE d) {
    int64_t v[4] = {};
    const bool read[4] = {ReadNumber(d, kBlackSpeck, &v[kBS]), ReadNumber(d, kBlackBox, &v[kBB]),
                          ReadNumber(d, kWhiteSpeck, &v[kWS]), ReadNumber(d, kWhiteBox, &v[kWB])};
    // Each box is checked before its speck, because the speck's limit is computed from the box.
    // With a white box of 10, a white speck of 150 is refused and the message gets the limit 100.
    if (!read[kWB] || v[kWB] < 0 || v[kWB] > kLargestBox) return Refuse(d, kWhiteBox, kMsgWhiteBox, 0);
    if (!read[kWS] || v[kWS] < 0 || v[kWS] > Square(v[kWB])) return Refuse(d, kWhiteSpeck, kMsgWhiteSpeck, Square(v[kWB]));
    if (!read[kBB] || v[kBB] < 0 || v[kBB] > kLargestBox) return Refuse(d, kBlackBox, kMsgBlackBox, 0);
    if (!read[kBS] || v[kBS] < 0 || v[kBS] > Square(v[kBB])) return Refuse(d, kBlackSpeck, kMsgBlackSpeck, Square(v[kBB]));
    if (const auto* s = static_cast<const CFG_UtilitiesSettings*>(CFG_GetDefaults(CFG_UTILITIES, 0))) {
        // A changed copy of the whole settings goes back, which keeps the fields this dialog does
        // not edit.
        CFG_UtilitiesSettings next = *s;
        bool differs = false;
        for (int k = 0; k < 4; ++k) {
            differs |= next.despeckle[k] != int32_t(v[k]);
            next.despeckle[k] = int32_t(v[k]);
        }
        if (differs) CFG_SetDefaults(CFG_UTILITIES, &next, 0);
    }
    // The record is filled even when there are no settings to update; the mode goes only here and
    // not into the settings.
    DLG_DespeckleInfo& r = *g_despeckle.record;
    r.result = 1;
    for (int k = 0; k < 4; ++k) r.values[k] = int32_t(v[k]);
    r.values[4] = kModeWhiteThenBlack;
    return true;
}

// A spin steps its value by one; a box that shrinks takes its speck size down with it.
void Spin(VXHANDLE d, int32_t spin, int32_t code) {
    if (code != ow::SB_LINEUP && code != ow::SB_LINEDOWN) return;
    const bool up = code == ow::SB_LINEUP;
    int64_t v[4] = {};
    // An edit that holds no number counts as 0, and since all four edits are rewritten below, it
    // then also shows 0.
    for (int k = 0; k < 4; ++k)
        if (!ReadNumber(d, kEdits[k], &v[k])) v[k] = 0;
    const auto* stored = static_cast<const CFG_UtilitiesSettings*>(CFG_GetDefaults(CFG_UTILITIES, 0));
    auto stepBox = [&](int box, int speck) {
        if (up) v[box] = std::min<int64_t>(v[box] + 1, kLargestBox);
        else if (v[box] > 0) v[box] -= 1;
        // Going down from a black box of 7 with speck 7, the speck stays 7 until the box is 3
        // (limit 9) and becomes 4 when the box is 2. A growing box leaves the speck alone.
        if (v[speck] > Square(v[box])) v[speck] = Square(v[box]);
    };
    auto stepSpeck = [&](int box, int speck) {
        if (up) v[speck] = v[speck] < Square(v[box]) ? v[speck] + 1 : (stored ? stored->despeckle[speck] : v[speck]);
        else if (v[speck] > 0) v[speck] -= 1;
    };
    switch (spin) {
    case kWhiteBoxSpin: stepBox(kWB, kWS); break;
    case kWhiteSpeckSpin: stepSpeck(kWB, kWS); break;
    case kBlackBoxSpin: stepBox(kBB, kBS); break;
    case kBlackSpeckSpin: stepSpeck(kBB, kBS); break;
    default: return;
    }
    for (int k = 0; k < 4; ++k) Show(d, kEdits[k], v[k]);
    // Saved on each step without waiting for OK, so Cancel does not take spin changes back.
    if (stored) {
        CFG_UtilitiesSettings next = *stored;
        for (int k = 0; k < 4; ++k) next.despeckle[k] = int32_t(v[k]);
        CFG_SetDefaults(CFG_UTILITIES, &next, 0);
    }
}

void Init(VXHANDLE d) {
    static const int32_t labels[][2] = {{140, 197}, {144, 198}, {152, 1311}, {141, 200}, {143, 1311}, {146, 202},
                                        {149, 2716}, {153, 1311}, {150, 2717}, {151, 1311}, {0, 0}};
    DLG_DialogStart start{kHelpId, kTitle, labels, nullptr, nullptr, nullptr};
    dlg_StartDialog(d, start);
    // The edits start from the record and not from the settings, so whatever the caller put there
    // is what the user sees.
    const DLG_DespeckleInfo& r = *g_despeckle.record;
    for (int k = 0; k < 4; ++k) {
        char text[24];
        std::snprintf(text, sizeof text, "%u", unsigned(r.values[k]));
        od::SetDlgItemText(d, kEdits[k], text);
    }
}

VXLPARAM DespeckleProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG:
        g_despeckle.record = reinterpret_cast<DLG_DespeckleInfo*>(lp);
        if (g_despeckle.record) Init(d);
        return 1;
    case ow::WM_COMMAND:
        switch (int32_t(wp & 0xFFFF)) {
        case vx::dlg::kIdOk:
            // The dialog ends only when Accept returns true; after a refusal it stays open for
            // another try.
            if (g_despeckle.record && Accept(d)) od::EndDialog(d, 1);
            return 1;
        case vx::dlg::kIdCancel: od::EndDialog(d, 0); return 1;
        default: return 0;
        }
    case ow::WM_VSCROLL:
        // For a control's scroll message lp is the control's handle and the low word of wp the
        // scroll code; the handle's id tells which spin was used.
        if (g_despeckle.record && lp) Spin(d, ow::GetDlgCtrlID(VXHANDLE(lp)), int32_t(wp & 0xFFFF));
        return 1;
    default: return 0;
    }
}

} // namespace

DLG_ENTRY int32_t iDLG_InitDespeckleInfo(DLG_DespeckleInfo* record, COM_GUI* gui) {
    if (!record) return -1;
    record->gui = gui;
    // The result stays 2 unless OK is accepted. Cancel does not write it, so a record should pass
    // through here before the dialog opens.
    record->result = 2;
    const int32_t defaults[5] = {7, 7, 0, 0, 3};
    for (int k = 0; k < 5; ++k) record->values[k] = defaults[k];
    // The defaults above remain only when there are no Utilities settings.
    if (const auto* s = static_cast<const CFG_UtilitiesSettings*>(CFG_GetDefaults(CFG_UTILITIES, 0))) {
        for (int k = 0; k < 4; ++k) record->values[k] = s->despeckle[k];
        record->values[4] = s->extra;
    }
    return 0;
}

DLG_ENTRY int32_t iDLG_Despeckle(DLG_DespeckleInfo* record) {
    if (!record) return -1;
    // When the memory check stops the dialog, the caller gets 0 and an unchanged record, just as
    // after Cancel.
    if (COM_MemoryCheckKB(kMsgMemoryStop, kMsgMemoryWarn, 0) == -1) return 0;
    g_despeckle = DespeckleState{};
    const VXLPARAM r = DLG_RUN(record->gui, "DESPECKLE", DespeckleProc, VXLPARAM(record));
    // Drops the pointer, as the record belongs to the caller and may be gone after the return.
    g_despeckle = DespeckleState{};
    // OK and Cancel both return 0; the caller tells them apart by the record's result.
    return r == -1 ? vx::dlg::kMsgTemplateFailed : 0;
}
