// The shared dialog library's frame: module state, the routines every dialog of the
// library uses, and the window wrappers' internal twins.
#pragma once

#include <cstdint>

#include "dlg_entries.h"
#include "vx/dlg.h"
#include "vx/types.h"

struct DLG_PageEntry;

namespace vx::dlg {

// Help, OK, Cancel and their labels; the frame's help request.
enum : int32_t {
    kIdOk = 1, kIdCancel = 2, kIdHelp = 9,
    kMsgOk = 377, kMsgCancel = 151, kMsgHelp = 314, kMsgTemplateFailed = 1245,
    kHelpRequest = 2224, kHelpRequestDialog = 60,
    kUiHidesOptions = 32,   // configuration switch: switched-off controls are hidden
};

// Texts of message ids are read into buffers of this size.
inline constexpr int32_t kMessageBuffer = 512;

struct CommonState {
    bool handled = false;
    const DLG_WidgetPair* widgets = nullptr;
    int32_t stage = 0;
    // Width, height and scale of the size widget; the two edits of the resolution widget.
    bool edited[5] = {};
};

// The size and resolution widgets plug into the common handler here; with none set a
// widget pair takes part in nothing.
struct WidgetOps {
    void (*resolutionInit)(VXHANDLE dialog, void* widget);
    void (*sizeInit)(VXHANDLE dialog, void* widget);
    void (*sizeRead)(VXHANDLE dialog, void* widget);
    void (*resolutionRead)(VXHANDLE dialog, void* widget);
    // Each answers whether the control was its own; `edited` is the handler's flag set.
    bool (*resolutionCommand)(VXHANDLE dialog, void* widget, int32_t id, int32_t code, bool* edited);
    bool (*sizeCommand)(VXHANDLE dialog, void* widget, int32_t id, int32_t code, bool* edited);
    bool (*resolutionSpin)(VXHANDLE dialog, void* widget, int32_t spinId, int32_t code);
    bool (*sizeSpin)(VXHANDLE dialog, void* widget, int32_t spinId, int32_t code);
};

struct LibraryState {
    VXHANDLE instance = 0;
    bool resourcesRegistered = false;
    void* lastMultiSelection = nullptr;   // the open dialog's list of chosen names
    CommonState common;
    WidgetOps widgets{};
    // The page host's table and current-index pointer of the last WM_COMMAND.
    struct {
        DLG_PageEntry* table = nullptr;
        int32_t* current = nullptr;
    } pages;
};
LibraryState& State();

// Setting a multi-file selection block frees the one before it.
void SetLastMultiSelection(void* block);

} // namespace vx::dlg

// The routines of the library's dialogs, named as the dialogs use them.
VXHANDLE dlg_GetInstance();
int32_t dlg_AddComboString(VXHANDLE dialog, int32_t control, int32_t message);
int32_t dlg_AddComboStringData(VXHANDLE dialog, int32_t control, int32_t message, int32_t data);
int32_t dlg_AddComboTextData(VXHANDLE dialog, int32_t control, const char* text, int32_t data);
int32_t dlg_FindComboData(VXHANDLE dialog, int32_t control, int32_t data);
int32_t dlg_GetComboSelData(VXHANDLE dialog, int32_t control);
void dlg_SelectComboData(VXHANDLE dialog, int32_t control, int32_t data);
int32_t dlg_SetWindowTextId(VXHANDLE window, int32_t message);
int32_t dlg_SetControlTextId(VXHANDLE dialog, int32_t control, int32_t message);
void dlg_InitDialogFont(VXHANDLE dialog, VXHANDLE font);
void dlg_InitScriptDialogFont(uint32_t charset, VXHANDLE dialog, VXHANDLE font);
void dlg_ApplyFont(VXHANDLE window, VXHANDLE font);
void dlg_CloseUpDisabled(VXHANDLE dialog, const uint16_t* ids);
void dlg_StackEnabled(VXHANDLE dialog, const uint16_t* ids);
void dlg_DisableControl(VXHANDLE dialog, int32_t control);
void dlg_FitToEnabledChildren(VXHANDLE dialog);
int32_t dlg_CommonDialogMessage(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam,
                                const DLG_WidgetPair* widgets, int32_t stage);

// The running pattern of an entry and the start of its dialog.
struct DLG_DialogStart {
    int32_t helpId;             // 0: none
    int32_t titleMessage;       // 0: the caption stays
    const int32_t (*labels)[2]; // control id and message id pairs, ending with a zero id
    // Options the UI configuration may switch off: feature id and control id pairs,
    // ending with a zero feature; then the lists to close up and to stack (or NULL).
    const int32_t (*options)[2];
    const uint16_t* closeUp;
    const uint16_t* stack;
};
// Runs the named template of the library, modal, for the owner in the GUI record's second
// word; a failed run reports 1245 with the name and the caller's file and line, giving -1.
VXLPARAM dlg_RunDialog(const void* gui, const char* name, DLG_PROC proc, VXLPARAM param, const char* file,
                       int line);
#define DLG_RUN(gui, name, proc, param) dlg_RunDialog((gui), (name), (proc), (param), __FILE__, __LINE__)
// What a procedure does on WM_INITDIALOG, in order: help id and Help button, font,
// centring, texts, configuration switches.
void dlg_StartDialog(VXHANDLE dialog, const DLG_DialogStart& start);
// The Help button and the help cursor; true when the message was one of them.
bool dlg_HelpMessage(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);

// Internal twins of the window wrappers.
VXLPARAM dlg_SendMessageUI(VXHANDLE window, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
VXLPARAM dlg_SendDlgItemMessageUI(VXHANDLE dialog, int32_t control, uint32_t message, VXWPARAM wParam,
                                  VXLPARAM lParam);
VXLPARAM dlg_DialogBoxParamUI(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc, VXLPARAM param);
int32_t dlg_SetWindowTextUI(VXHANDLE window, const char* text);
int32_t dlg_SetDlgItemTextInCharset(uint32_t charset, VXHANDLE dialog, int32_t control, const char* text);
int32_t dlg_GetDlgItemTextInCharset(uint32_t charset, VXHANDLE dialog, int32_t control, char* buffer, int32_t size);
int32_t dlg_GetOpenFileNameUI(DLG_OpenFileNameA* record);
int32_t dlg_GetSaveFileNameUI(DLG_OpenFileNameA* record);
// Whether the wide path is taken (the NT family).
bool dlg_WidePlatform();
