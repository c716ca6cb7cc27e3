// The standard controls: buttons, static texts and frames, edits, combo boxes, scroll bars,
// trackbars, up-down and progress controls. Each is a built-in window class that paints
// itself through os/gdi in the font it was given (WM_SETFONT) and is driven by mouse and
// keyboard; notifications reach the parent as WM_COMMAND (id, code; the control as lParam),
// or as WM_HSCROLL / WM_VSCROLL for the bars. Texts are UTF-8. The list box lives in
// os/window.h. Numbers that travel carry the platform's values.
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"
#include "os/export.h"
#include "os/gdi.h"
#include "os/window.h"

OS_API_BEGIN
namespace os::controls {

using os::window::HWND;

// Class names (matched ignoring case).
inline constexpr const char* kButton = "BUTTON";
inline constexpr const char* kEdit = "EDIT";
inline constexpr const char* kStatic = "STATIC";
inline constexpr const char* kComboBox = "COMBOBOX";
inline constexpr const char* kListBox = "LISTBOX";
inline constexpr const char* kScrollBar = "SCROLLBAR";
inline constexpr const char* kTrackbar = "msctls_trackbar32";
inline constexpr const char* kUpDown = "msctls_updown32";
inline constexpr const char* kProgress = "msctls_progress32";
inline constexpr const char* kTabControl = "SysTabControl32";
inline constexpr const char* kRichEdit = "RICHEDIT50W";
inline constexpr const char* kTreeView = "SysTreeView32";
inline constexpr const char* kStatusBar = "msctls_statusbar32";
inline constexpr const char* kToolBar = "ToolbarWindow32";
inline constexpr const char* kToolTip = "tooltips_class32";

// Messages every control shares.
inline constexpr uint32_t WM_SETFONT = 0x0030, WM_GETFONT = 0x0031,
    WM_GETDLGCODE = 0x0087, WM_PRINTCLIENT = 0x0318, WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134,
    WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137, WM_CTLCOLORSTATIC = 0x0138;
// WM_GETDLGCODE answers.
inline constexpr uint32_t DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004, DLGC_WANTMESSAGE = 0x0004,
    DLGC_HASSETSEL = 0x0008, DLGC_DEFPUSHBUTTON = 0x0010, DLGC_UNDEFPUSHBUTTON = 0x0020,
    DLGC_RADIOBUTTON = 0x0040, DLGC_WANTCHARS = 0x0080, DLGC_STATIC = 0x0100, DLGC_BUTTON = 0x2000;
// Window style bits that dialogs read (WS_GROUP shares its value with WS_MINIMIZEBOX).
inline constexpr uint32_t WS_GROUP = 0x00020000;

// ---- buttons ----
inline constexpr uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
    BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7, BS_USERBUTTON = 0x8,
    BS_AUTORADIOBUTTON = 0x9, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20,
    BS_LEFT = 0x100, BS_RIGHT = 0x200, BS_CENTER = 0x300, BS_PUSHLIKE = 0x1000, BS_MULTILINE = 0x2000,
    BS_NOTIFY = 0x4000, BS_FLAT = 0x8000,
    BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
    BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5, BM_GETIMAGE = 0x00F6, BM_SETIMAGE = 0x00F7,
    IMAGE_BITMAP = 0, IMAGE_ICON = 1,
    BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8,
    BN_CLICKED = 0, BN_PAINT = 1, BN_DISABLE = 4, BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7,
    ODT_BUTTON = 4, ODT_COMBOBOX = 3, ODT_STATIC = 5;

// ---- statics ----
inline constexpr uint32_t SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4, SS_GRAYRECT = 0x5,
    SS_WHITERECT = 0x6, SS_BLACKFRAME = 0x7, SS_GRAYFRAME = 0x8, SS_WHITEFRAME = 0x9, SS_SIMPLE = 0xB,
    SS_LEFTNOWORDWRAP = 0xC, SS_OWNERDRAW = 0xD, SS_BITMAP = 0xE, SS_ETCHEDHORZ = 0x10, SS_ETCHEDVERT = 0x11,
    SS_ETCHEDFRAME = 0x12, SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200,
    SS_SUNKEN = 0x1000,
    STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173,
    STN_CLICKED = 0, STN_DBLCLK = 1;

// ---- edits ----
inline constexpr uint32_t ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
    ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
    ES_NOHIDESEL = 0x100, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000,
    EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETRECT = 0x00B2, EM_SCROLLCARET = 0x00B7,
    EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9, EM_GETLINECOUNT = 0x00BA, EM_LINEINDEX = 0x00BB,
    EM_LINELENGTH = 0x00C1, EM_REPLACESEL = 0x00C2, EM_GETLINE = 0x00C4, EM_LIMITTEXT = 0x00C5,
    EM_SETLIMITTEXT = 0x00C5, EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7, EM_LINEFROMCHAR = 0x00C9,
    EM_SETPASSWORDCHAR = 0x00CC, EM_EMPTYUNDOBUFFER = 0x00CD, EM_GETFIRSTVISIBLELINE = 0x00CE,
    EM_SETREADONLY = 0x00CF, EM_GETPASSWORDCHAR = 0x00D2, EM_SETMARGINS = 0x00D3, EM_GETMARGINS = 0x00D4,
    EM_GETLIMITTEXT = 0x00D5,
    EC_LEFTMARGIN = 0x1, EC_RIGHTMARGIN = 0x2, EC_USEFONTINFO = 0xFFFF,
    EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300, EN_UPDATE = 0x0400,
    EN_ERRSPACE = 0x0500, EN_MAXTEXT = 0x0501, EN_HSCROLL = 0x0601, EN_VSCROLL = 0x0602;

// ---- combo boxes ----
inline constexpr uint32_t CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_TYPEMASK = 0x3,
    CBS_OWNERDRAWFIXED = 0x10, CBS_OWNERDRAWVARIABLE = 0x20, CBS_AUTOHSCROLL = 0x40, CBS_SORT = 0x100,
    CBS_HASSTRINGS = 0x200, CBS_NOINTEGRALHEIGHT = 0x400,
    CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
    CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
    CB_GETLBTEXTLEN = 0x0149, CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C,
    CB_SELECTSTRING = 0x014D, CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150,
    CB_SETITEMDATA = 0x0151, CB_GETDROPPEDCONTROLRECT = 0x0152, CB_SETITEMHEIGHT = 0x0153,
    CB_GETITEMHEIGHT = 0x0154, CB_SETEXTENDEDUI = 0x0155, CB_GETEXTENDEDUI = 0x0156,
    CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158, CB_SETDROPPEDWIDTH = 0x0160,
    CB_GETDROPPEDWIDTH = 0x015F,
    CBN_ERRSPACE = uint32_t(-1) & 0xFFFF, CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3,
    CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
    CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
constexpr intptr_t CB_ERR = -1;
constexpr intptr_t CB_ERRSPACE = -2;

// ---- scroll bars (the control; window bars are in os/window.h) ----
inline constexpr uint32_t SBS_HORZ = 0x0, SBS_VERT = 0x1,
    SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2, SBM_GETRANGE = 0x00E3,
    SBM_SETSCROLLINFO = 0x00E9, SBM_GETSCROLLINFO = 0x00EA;

// ---- trackbars ----
inline constexpr uint32_t TBS_AUTOTICKS = 0x1, TBS_VERT = 0x2, TBS_HORZ = 0x0, TBS_NOTICKS = 0x10,
    TBM_GETPOS = 0x0400, TBM_GETRANGEMIN = 0x0401, TBM_GETRANGEMAX = 0x0402, TBM_SETPOS = 0x0405,
    TBM_SETRANGE = 0x0406, TBM_SETRANGEMIN = 0x0407, TBM_SETRANGEMAX = 0x0408, TBM_SETPAGESIZE = 0x0415,
    TBM_GETPAGESIZE = 0x0416, TBM_SETLINESIZE = 0x0417, TBM_GETLINESIZE = 0x0418,
    TBM_SETTICFREQ = 0x0414, TBM_GETTHUMBRECT = 0x0419,   // the thumb in client coordinates (lParam: a Rect)
    TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
    TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

// ---- up-down controls ----
inline constexpr uint32_t UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
    UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80,
    UDM_SETRANGE = 0x0465, UDM_GETRANGE = 0x0466, UDM_SETPOS = 0x0467, UDM_GETPOS = 0x0468,
    UDM_SETBUDDY = 0x0469, UDM_GETBUDDY = 0x046A, UDM_SETRANGE32 = 0x046F, UDM_GETRANGE32 = 0x0470,
    UDM_SETPOS32 = 0x0471, UDM_GETPOS32 = 0x0472;
enum : int32_t { UDN_DELTAPOS = -722 };
// UDN_DELTAPOS carries this (WM_NOTIFY); a non-zero answer refuses the step.
struct NmUpDown {
    os::window::NmHdr hdr;
    int32_t pos = 0, delta = 0;
};

// ---- progress bars ----
inline constexpr uint32_t PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4,
    PBM_SETRANGE = 0x0401, PBM_SETPOS = 0x0402, PBM_DELTAPOS = 0x0403, PBM_SETSTEP = 0x0404,
    PBM_STEPIT = 0x0405, PBM_SETRANGE32 = 0x0406, PBM_GETRANGE = 0x0407, PBM_GETPOS = 0x0408;

// ---- tab controls ----
// Items carry their label (UTF-8) and a value. A click on another tab sends TCN_SELCHANGING
// (WM_NOTIFY; a non-zero answer keeps the current tab), then TCN_SELCHANGE.
inline constexpr uint32_t TCM_GETITEMCOUNT = 0x1304, TCM_GETITEMA = 0x1305, TCM_INSERTITEMA = 0x1307,
    TCM_DELETEITEM = 0x1308, TCM_DELETEALLITEMS = 0x1309, TCM_GETITEMRECT = 0x130A, TCM_GETCURSEL = 0x130B,
    TCM_SETCURSEL = 0x130C, TCM_HITTEST = 0x130D, TCM_ADJUSTRECT = 0x1328, TCM_GETITEMW = 0x133C,
    TCM_INSERTITEMW = 0x133E, TCM_SETITEMA = 0x1306, TCM_SETITEMW = 0x133D;
enum : int32_t { TCN_SELCHANGE = -551, TCN_SELCHANGING = -552 };
struct TcItem {
    std::string text;
    intptr_t param = 0;
};

// ---- rich edits: an edit whose text carries character formats ----
// The default format (SCF_DEFAULT) and runs over character ranges (SCF_SELECTION: the
// selection; SCF_ALL: the whole text) of face, size, effects and colour; read-only with
// CFE_PROTECTED or ES_READONLY. Text and editing are the edit's.
// EM_SETBKGNDCOLOR paints behind the text (wParam 1: the window colour again);
// EM_SETEVENTMASK with ENM_REQUESTRESIZE makes EM_REQUESTRESIZE, and every change of the
// text, tell the parent the size the text needs (WM_NOTIFY EN_REQUESTRESIZE with a
// ReqResize: the widest line and the height of all lines, inside the control's border).
inline constexpr uint32_t EM_REQUESTRESIZE = 0x0441, EM_SETBKGNDCOLOR = 0x0443, EM_SETEVENTMASK = 0x0445,
    EM_GETEVENTMASK = 0x043B, ENM_CHANGE = 0x1, ENM_REQUESTRESIZE = 0x00040000, CFM_CHARSET = 0x08000000,
    CFM_OFFSET = 0x10000000;
enum : int32_t { EN_REQUESTRESIZE = 0x0701 };
struct ReqResize {
    os::window::NmHdr hdr;
    os::window::Rect rc;
};
inline constexpr uint32_t EM_GETCHARFORMAT = 0x043A, EM_SETCHARFORMAT = 0x0444,
    SCF_DEFAULT = 0x0, SCF_SELECTION = 0x1, SCF_ALL = 0x4,
    CFM_BOLD = 0x1, CFM_ITALIC = 0x2, CFM_UNDERLINE = 0x4, CFM_STRIKEOUT = 0x8, CFM_PROTECTED = 0x10,
    CFM_SIZE = 0x80000000, CFM_COLOR = 0x40000000, CFM_FACE = 0x20000000,
    CFE_BOLD = 0x1, CFE_ITALIC = 0x2, CFE_UNDERLINE = 0x4, CFE_STRIKEOUT = 0x8, CFE_PROTECTED = 0x10;
struct CharFormat {
    uint32_t mask = 0, effects = 0;
    int32_t height = 0;          // twips
    os::gdi::COLORREF colour = 0;
    std::string face;
    uint8_t charset = 1;         // DEFAULT_CHARSET
};
// The format at a character (-1: the default format).
CharFormat CharFormatAt(HWND richEdit, int32_t index);

// ---- tree views ----
// Items are 32-bit handles of the control; texts UTF-8. The caret is the focused item; any
// item may carry TVIS_SELECTED (a multiple selection is its owner's). Notifications reach
// the parent as WM_NOTIFY with an NmTreeView (label edits with an NmTvDispInfo).
using HTREEITEM = uint32_t;
inline constexpr HTREEITEM TVI_ROOT = 0xFFFF0000u, TVI_FIRST = 0xFFFF0001u, TVI_LAST = 0xFFFF0002u;
inline constexpr uint32_t TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_EDITLABELS = 0x8,
    TVS_CHECKBOXES = 0x100,
    TVM_INSERTITEMW = 0x1132, TVM_DELETEITEM = 0x1101, TVM_EXPAND = 0x1102, TVM_GETITEMRECT = 0x1104,
    TVM_GETCOUNT = 0x1105, TVM_GETNEXTITEM = 0x110A, TVM_SELECTITEM = 0x110B, TVM_GETITEMW = 0x113E,
    TVM_SETITEMW = 0x113F, TVM_EDITLABELW = 0x1141, TVM_HITTEST = 0x1111, TVM_ENSUREVISIBLE = 0x1114,
    TVM_ENDEDITLABELNOW = 0x1116, TVM_GETITEMSTATE = 0x1127, TVM_GETEDITCONTROL = 0x110F,
    TVM_GETIMAGELIST = 0x1108, TVM_SETIMAGELIST = 0x1109, TVSIL_NORMAL = 0, TVSIL_STATE = 2,
    TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3, TVGN_CHILD = 0x4,
    TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6, TVGN_PREVIOUSVISIBLE = 0x7, TVGN_CARET = 0x9,
    TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3,
    TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
    TVIF_CHILDREN = 0x40,
    TVIS_SELECTED = 0x2, TVIS_EXPANDED = 0x20, TVIS_STATEIMAGEMASK = 0xF000,
    TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEMBUTTON = 0x10,
    TVHT_ONITEMSTATEICON = 0x40, TVHT_ONITEM = 0x46,
    TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2;
// An item's state image is its state's bits 12 to 15: image n of the state list, none for 0.
// A TVS_CHECKBOXES tree without a state list draws its own boxes: 1 clear, 2 checked; its
// new items start clear, and a click on the box or Space on the caret toggles it.
inline constexpr uint32_t IndexToStateImageMask(uint32_t index) { return (index & 0xF) << 12; }
enum : int32_t {
    TVN_SELCHANGINGW = -450, TVN_SELCHANGEDW = -451, TVN_ITEMEXPANDINGW = -454, TVN_ITEMEXPANDEDW = -455,
    TVN_BEGINDRAGW = -456, TVN_BEGINLABELEDITW = -459, TVN_ENDLABELEDITW = -460, TVN_KEYDOWN = -412,
    NM_SETFOCUS = -7, NM_KILLFOCUS = -8,   // the tree gained or lost the focus
};
// Tree notifications are first sent to the tree itself as OCM_NOTIFY (a subclass answering 1
// keeps one from the parent; the tree's own answer is 0).
inline constexpr uint32_t OCM_NOTIFY = 0x204E;
struct TvItem {
    uint32_t mask = 0;
    HTREEITEM item = 0;
    uint32_t state = 0, stateMask = 0;
    std::string text;
    int32_t image = 0, children = 0;
    intptr_t param = 0;
};
struct TvInsert {
    HTREEITEM parent = TVI_ROOT, after = TVI_LAST;
    TvItem item;
};
struct TvHitTest {
    os::window::Point pt;
    uint32_t flags = 0;
    HTREEITEM item = 0;
};
struct NmTreeView {
    os::window::NmHdr hdr;
    uint32_t action = 0;
    TvItem oldItem, newItem;
    os::window::Point drag;
};
struct NmTvKeyDown {
    os::window::NmHdr hdr;
    uint16_t key = 0;
    uint32_t flags = 0;
};
struct NmTvDispInfo {
    os::window::NmHdr hdr;
    TvItem item;
    bool hasText = false;   // an ended edit that was not cancelled
};

// ---- image lists: icons of one size, drawn by index ----
using HIMAGELIST = uint32_t;
HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int32_t initial, int32_t grow);
// A copy of the icon; its index, or -1.
int32_t ImageList_AddIcon(HIMAGELIST list, Handle icon);
int32_t ImageList_GetImageCount(HIMAGELIST list);
bool ImageList_GetIconSize(HIMAGELIST list, int32_t* cx, int32_t* cy);
bool ImageList_Draw(HIMAGELIST list, int32_t index, os::gdi::HDC dc, int32_t x, int32_t y, uint32_t style);
bool ImageList_Destroy(HIMAGELIST list);

// ---- status bars: parts of text along the bottom of their parent ----
inline constexpr uint32_t SB_SETTEXTA = 0x0401, SB_GETTEXTA = 0x0402, SB_GETTEXTLENGTHA = 0x0403,
    SB_SETPARTS = 0x0404, SB_GETPARTS = 0x0406, SB_GETRECT = 0x040A;

// ---- tool bars: buttons with images of an image list, WM_COMMAND to the parent ----
struct TbButton {
    int32_t image = -1;
    int32_t command = 0;
    uint8_t state = 0x4, style = 0;   // TBSTATE_ENABLED; TBSTYLE_BUTTON
    std::string text;
};
inline constexpr uint32_t TB_ENABLEBUTTON = 0x0401, TB_CHECKBUTTON = 0x0402, TB_ISBUTTONENABLED = 0x0409,
    TB_ISBUTTONCHECKED = 0x040A, TB_ADDBUTTONSA = 0x0414, TB_BUTTONCOUNT = 0x0418, TB_GETITEMRECT = 0x041D,
    TB_BUTTONSTRUCTSIZE = 0x041E, TB_SETIMAGELIST = 0x0430, TB_GETIMAGELIST = 0x0431,
    TBSTATE_CHECKED = 0x1, TBSTATE_ENABLED = 0x4, TBSTYLE_BUTTON = 0x0, TBSTYLE_SEP = 0x1, TBSTYLE_CHECK = 0x2;

// ---- tool tips: a popup with the text of the tool under the pointer ----
// A tool added with TTF_SUBCLASS is watched by the tip itself: the tip subclasses the tool's
// window, shows the tool's text once the pointer has rested over its rectangle for the
// initial delay (os::clock; TTM_SETDELAYTIME with TTDT_INITIAL changes it) and hides it when
// the pointer leaves the rectangle, presses a button or the window goes. TTM_RELAYEVENT
// shows the tool under a relayed move at once. TTM_ADDTOOLW takes a TtToolInfoW.
struct TtToolInfo {
    HWND window = 0;
    uintptr_t id = 0;
    os::window::Rect rect;
    std::string text;
    uint32_t flags = 0;
};
struct TtToolInfoW {
    uint32_t flags = 0;
    HWND window = 0;
    uintptr_t id = 0;
    os::window::Rect rect;
    std::u16string text;
};
inline constexpr uint32_t TTM_ACTIVATE = 0x0401, TTM_SETDELAYTIME = 0x0403, TTM_ADDTOOLA = 0x0404,
    TTM_DELTOOLA = 0x0405, TTM_RELAYEVENT = 0x0407, TTM_GETTOOLCOUNT = 0x040D, TTM_ENUMTOOLSA = 0x040E,
    TTM_SETMAXTIPWIDTH = 0x0418, TTM_UPDATE = 0x041D, TTM_POP = 0x041C, TTM_GETCURRENTTOOLA = 0x040F,
    TTM_ADDTOOLW = 0x0432,
    TTS_ALWAYSTIP = 0x01, TTS_NOPREFIX = 0x02, TTF_IDISHWND = 0x01, TTF_SUBCLASS = 0x10,
    TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3;
inline constexpr uint32_t kToolTipInitialDelay = 500;   // ms, the double-click time

// ---- colours and text of the controls ----
enum : int {
    COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
};
// The classic scheme's colours.
os::gdi::COLORREF GetSysColor(int index);

// A font of the controls as WM_SETFONT passes it: 0 is the default dialog font; MakeFont
// gives a font object of the face at the size on the screen, freed by DeleteFont.
struct FontSpec {
    std::string face = "MS Shell Dlg";
    int32_t points = 8;
    int32_t weight = 400;
};
Handle MakeFont(const FontSpec& spec);
bool GetFontSpec(Handle font, FontSpec* out);
bool DeleteFont(Handle font);
// The cell of a font on the screen at its dots per inch: average character width and
// height, the base of dialog units.
struct TextCell {
    int32_t aveWidth = 0, height = 0, ascent = 0;
};
TextCell CellOf(Handle font);
// The width of one line of text in a font ('&' prefixes not counted).
int32_t TextWidth(Handle font, const std::string& text);

// Tests: forget every font made and every control's state.
void ResetAll();

} // namespace os::controls
OS_API_END
