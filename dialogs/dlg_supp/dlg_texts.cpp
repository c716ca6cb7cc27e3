// Texts from message ids and the combo-box routines keyed by item data.
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/window.h"
#include "vx/msg.h"

namespace {

namespace oc = os::controls;

// The message's text, cut to the buffer.
const char* Text(int32_t message, char (&buffer)[vx::dlg::kMessageBuffer]) {
    // Empties the buffer first, so a load that writes nothing gives the callers "" instead of
    // leftover stack bytes.
    buffer[0] = 0;
    MSG_LoadStringEx(0, MSGID(message), buffer, vx::dlg::kMessageBuffer);
    buffer[vx::dlg::kMessageBuffer - 1] = 0;
    // The pointer is the caller's own array, so the text lasts only as long as that array stays in
    // scope.
    return buffer;
}

} // namespace

int32_t dlg_SetWindowTextId(VXHANDLE window, int32_t message) {
    char text[vx::dlg::kMessageBuffer];
    return dlg_SetWindowTextUI(window, Text(message, text));
}

int32_t dlg_SetControlTextId(VXHANDLE dialog, int32_t control, int32_t message) {
    VXHANDLE item = os::window::GetDlgItem(dialog, control);
    // A missing control answers 0 here, so no text is sent to a null window.
    if (!item) return 0;
    return dlg_SetWindowTextId(item, message);
}

int32_t dlg_AddComboString(VXHANDLE dialog, int32_t control, int32_t message) {
    char text[vx::dlg::kMessageBuffer];
    return int32_t(dlg_SendDlgItemMessageUI(dialog, control, oc::CB_ADDSTRING, 0, VXLPARAM(Text(message, text))));
}

int32_t dlg_AddComboTextData(VXHANDLE dialog, int32_t control, const char* text, int32_t data) {
    // A null text is replaced by "", because dlg_SendMessageUI takes an lParam of 0 as "no text"
    // and would skip the wide path.
    int32_t at = int32_t(dlg_SendDlgItemMessageUI(dialog, control, oc::CB_ADDSTRING, 0, VXLPARAM(text ? text : "")));
    // The box chooses the index, which in a sorted box need not be the last one, so the data goes
    // to the index it answered. A negative answer means nothing was added; it is returned and no
    // data is set.
    if (at >= 0) dlg_SendDlgItemMessageUI(dialog, control, oc::CB_SETITEMDATA, VXWPARAM(at), VXLPARAM(data));
    return at;
}

int32_t dlg_AddComboStringData(VXHANDLE dialog, int32_t control, int32_t message, int32_t data) {
    char text[vx::dlg::kMessageBuffer];
    return dlg_AddComboTextData(dialog, control, Text(message, text), data);
}

int32_t dlg_FindComboData(VXHANDLE dialog, int32_t control, int32_t data) {
    // An error answer of -1 makes the loop below run zero times, so it ends as "not found".
    int32_t count = int32_t(dlg_SendDlgItemMessageUI(dialog, control, oc::CB_GETCOUNT, 0, 0));
    // When several items hold the same data, the lowest index wins.
    for (int32_t i = 0; i < count; ++i)
        if (int32_t(dlg_SendDlgItemMessageUI(dialog, control, oc::CB_GETITEMDATA, VXWPARAM(i), 0)) == data) return i;
    return -1;
}

int32_t dlg_GetComboSelData(VXHANDLE dialog, int32_t control) {
    intptr_t at = dlg_SendDlgItemMessageUI(dialog, control, oc::CB_GETCURSEL, 0, 0);
    // No selection gives a negative index. The control is looked up as well, because a send to a
    // missing window can answer 0, which would pass for item 0. An item whose data is -1 gives the
    // same answer as no selection.
    if (at < 0 || !os::window::GetDlgItem(dialog, control)) return -1;
    return int32_t(dlg_SendDlgItemMessageUI(dialog, control, oc::CB_GETITEMDATA, VXWPARAM(at), 0));
}

void dlg_SelectComboData(VXHANDLE dialog, int32_t control, int32_t data) {
    int32_t at = dlg_FindComboData(dialog, control, data);
    // Data that is not in the box leaves the current selection alone; passing -1 on would clear
    // it.
    if (at >= 0) dlg_SendDlgItemMessageUI(dialog, control, oc::CB_SETCURSEL, VXWPARAM(at), 0);
}

DLG_ENTRY int32_t iDLG_AddComboBoxStr(VXHANDLE dialog, int32_t control, int32_t message) {
    return dlg_AddComboString(dialog, control, message);
}

DLG_ENTRY int32_t iDLG_SetWindowText(VXHANDLE window, int32_t message) { return dlg_SetWindowTextId(window, message); }

DLG_ENTRY int32_t iDLG_SetControlText(VXHANDLE dialog, int32_t control, int32_t message) {
    return dlg_SetControlTextId(dialog, control, message);
}
