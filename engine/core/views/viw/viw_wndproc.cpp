// The window procedure of the engine's document windows: creation and destruction with the
// window, paint with its guard, resize, close checks and check-in, system commands, keys,
// the mouse and its wheel, activation, palettes, dropped files and the private message.
#include "views/viw/viw_internal.h"
#include "vx/viw_3d.h"
#include "vx/viw_floating.h"
#include "vx/viw_overlays.h"

#include <cstring>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/menu.h"
#include "os/resource.h"
#include "os/text.h"
#include "os/window.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl.h"
#include "vx/csl_handlers.h"
#include "vx/csu.h"
#include "vx/csu_save.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

namespace win = os::window;
namespace bmp = os::bitmap;
namespace gdi = os::gdi;

namespace vx::views {
namespace {

constexpr uint16_t kMsgSolidModelProgress = 301;
// Declared ahead because the creation code uses it as a progress label before its definition.
std::string FileBaseName(OBJ_Object* page);

// The routing functions' answer for input they did not handle. The window procedure then passes
// the message to the default procedure, so a handler must not return this value for input it
// consumed.
constexpr int32_t kNotTaken = -7301;
constexpr uint32_t WM_QUERYENDSESSION = 0x0011;
constexpr uint32_t WM_SYSCOLORCHANGE = 0x0015;
constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
constexpr uint32_t WM_PALETTECHANGED = 0x0311;
constexpr int32_t kWheelNotch = 120;
constexpr int32_t kFileSave = 1028;
constexpr int32_t kWindowClose = 1490;
constexpr int32_t kDeskewCursorSlot = 102;
constexpr int32_t kEditCopy = 1078, kGroupSelect = 1285, kGroupRotate = 1287;
constexpr int32_t kAdviseChanged = 4;

// The system commands of a window's system menu and the mask bit each needs.
constexpr uint32_t kSysCommands[][2] = {{win::SC_RESTORE, 0}, {win::SC_MOVE, 1}, {win::SC_SIZE, 2},
                                         {win::SC_MINIMIZE, 3}, {win::SC_MAXIMIZE, 4}, {win::SC_CLOSE, 5}};

// May be null; the callers here test the pointer before reading a setting.
const CFG_SystemSettings* System() { return static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }

VXLPARAM DefProc(VXHANDLE w, uint32_t m, VXWPARAM wp, VXLPARAM lp) { return DLG_DefMDIChildProcUI(w, m, wp, lp); }

// The word is sign-extended because mouse coordinates can be negative, for instance on a monitor
// left of the primary one or while the mouse is captured. 0xFFFB becomes -5, not 65531.
int32_t LowWord(VXLPARAM v) { return int16_t(uint32_t(v) & 0xFFFF); }
int32_t HighWord(VXLPARAM v) { return int16_t((uint32_t(v) >> 16) & 0xFFFF); }

// Key state of the input entries from a mouse message's key flags.
int32_t KeyState(VXWPARAM flags) {
    // The entries use their own bit order, not that of the window system. Shift with the left
    // button gives 8 + 1 = 9.
    int32_t k = 0;
    if (flags & win::MK_LBUTTON) k |= 1;
    if (flags & win::MK_MBUTTON) k |= 2;
    if (flags & win::MK_RBUTTON) k |= 4;
    if (flags & win::MK_SHIFT) k |= 8;
    if (flags & win::MK_CONTROL) k |= 16;
    return k;
}

// The range test comes first, since the cast to a byte would otherwise fold a larger character
// code onto an unrelated lead byte.
bool LeadByte(VXWPARAM ch) { return ch < 256 && os::text::IsDBCSLeadByteEx(os::text::GetACP(), uint8_t(ch)); }

// Takes the trail byte of a double-byte character off the queue.
void DropTrail(VXHANDLE window) {
    win::Message m;
    // Only character messages for this window are looked at. With none waiting the call returns at
    // once and nothing is removed.
    win::PeekMessage(&m, window, win::WM_CHAR, win::WM_CHAR, win::PM_REMOVE);
}

int32_t WheelLines() {
    uint32_t lines = 3;
    // The variable is set again on failure, so the fallback of 3 lines holds whatever the call
    // left in it.
    if (!win::SystemParametersInfo(win::SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
    return int32_t(lines);
}

// The wheel: the delta is kept per window and each whole notch scrolls the wheel lines.
void OnMouseWheel(VXHANDLE window, OBJ_Object* docwin, int32_t x, int32_t y, int32_t delta) {
    DocwinRecord* d = Docwin(docwin);
    int32_t notches = 0;
    if (d) {
        // Fine-grained wheels send deltas below 120, which add up here. Three deltas of 50 reach
        // 150: one notch is scrolled and 30 stays for the next message. Division truncates toward
        // zero, so -150 likewise gives -1 and leaves -30.
        d->wheelRest += delta;
        notches = d->wheelRest / kWheelNotch;
        d->wheelRest -= notches * kWheelNotch;
    } else {
        // Without a record there is nowhere to keep a remainder, so the message counts as one
        // whole notch in the direction of its sign.
        notches = delta > 0 ? 1 : -1;
    }
    win::Point p{x, y};
    // Wheel messages carry screen coordinates, unlike the other mouse messages, and the cursor
    // updates below need client ones.
    win::ScreenToClient(window, &p);
    const int32_t lines = WheelLines();
    // With no whole notch the code chosen here is irrelevant, as the count is then zero and
    // nothing is sent.
    const uint32_t code = notches > 0 ? win::SB_LINEUP : win::SB_LINEDOWN;
    const int32_t count = (notches < 0 ? -notches : notches) * lines;
    // The scrolling goes back through this window's own procedure, so 2D and 3D views take their
    // usual scroll paths. One notch at 3 lines sends three messages.
    for (int32_t i = 0; i < count; i++) win::SendMessage(window, win::WM_VSCROLL, code, 0);
    // The page may have moved under a mouse that stood still, so the position shown has to be
    // worked out again after the scrolling.
    if (d && !win::IsIconic(window) && ShownPage(docwin)) {
        COM_StatusCursor(&d->gui, p.x, p.y);
        DTL_SetCursorPsn(docwin, p.x, p.y);
    }
}

// A dropped file's name, whatever its length.
std::string DroppedName(VXHANDLE drop, uint32_t i) {
    // The first call reports the length without the terminator. The buffer gets one character more
    // for it, and the final resize cuts it off again.
    const uint32_t n = win::DragQueryFile(drop, i, nullptr, 0);
    std::string name(n + 1, '\0');
    win::DragQueryFile(drop, i, name.data(), n + 1);
    name.resize(n);
    return name;
}

void OnDropFiles(VXHANDLE window, OBJ_Object* docwin, VXHANDLE drop) {
    // With both options on, the frame window receives the whole drop, and this function returns
    // without finishing the handle it passed on.
    if (CFG_UIconfigured(1039) && CFG_UIconfigured(79)) {
        win::SendMessage(COM_GetFrameWnd(), win::WM_DROPFILES, drop, 0);
        return;
    }
    OBJ_Object* page = ShownPage(docwin);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const uint32_t count = win::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    // Without a shown page the loop does not run, yet the drop handle is still finished below.
    for (uint32_t i = 0; page && i < count; i++) {
        const std::string name = DroppedName(drop, i);
        const size_t cut = name.find_last_of('/');
        // A file directly under the root keeps the slash as its folder: "/a.tif" splits into "/"
        // and "a.tif", while "/x/a.tif" splits into "/x" and "a.tif".
        const std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut == 0 ? 1 : cut);
        const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
        // A name the storage cannot hold whole is refused, never shortened.
        if (folder.size() >= FLR_FOLDER_SIZE || base.size() >= FLR_NAME_SIZE || base.empty()) {
            MSG_DispError(-1, -1, 2517, VXLPARAM(name.c_str()), 0);
            continue;
        }
        // The record starts zeroed and both sizes were checked to be below capacity, so the copies
        // leave a terminating zero in place.
        FLR_FileSpec spec{};
        memcpy(spec.folder, folder.data(), folder.size());
        memcpy(spec.name, base.data(), base.size());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        // A file that cannot be opened as storage is passed over, and the remaining files are
        // still imported.
        if (!storage) continue;
        CSL_LayerImport(docwin, page, storage, 2, nullptr, 0);
        // This function created the storage and gives up its own reference whether or not the
        // import succeeded.
        OBJ_DestroyObjectTrace(storage, VX_HERE);
    }
    win::DragFinish(drop);
    (void)window;
}

// Returns -1 when there is no record, the window is minimised or no device context is available,
// otherwise the number of palette entries that changed, 0 when there is no palette.
int32_t RealizePalette(VXHANDLE window, OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || win::IsIconic(window)) return -1;
    bmp::HDC dc = bmp::GetDC(window);
    if (!dc) return -1;
    // Has to precede the test of the palette below, which reads the field from the record after
    // this update.
    VIW_UpdateDocwinPalette(docwin, d->page, 0, 0);
    int32_t changed = 0;
    if (d->palette) {
        // Selected as a foreground palette, because this window is the one being asked to set the
        // colours. The previous palette goes back as a background one before the context is
        // released.
        gdi::HPALETTE old = gdi::SelectPalette(dc, d->palette, false);
        changed = int32_t(gdi::RealizePalette(dc));
        // Changed entries mean that pixels already on screen may show other colours, so the window
        // is redrawn without erasing.
        if (changed) win::InvalidateRect(window, nullptr, false);
        if (old) gdi::SelectPalette(dc, old, true);
        gdi::RealizePalette(dc);
    }
    bmp::ReleaseDC(window, dc);
    return changed;
}

void OnPaletteChanged(VXHANDLE window, OBJ_Object* docwin, VXHANDLE changer) {
    DocwinRecord* d = Docwin(docwin);
    // A window must ignore the change it caused itself. Answering it would realise the palette
    // again and could start an endless exchange of messages.
    if (changer == window || !d || win::IsIconic(window)) return;
    bmp::HDC dc = bmp::GetDC(window);
    if (!dc) return;
    if (d->palette) {
        // Here the palette is selected as a background one, so it maps to the colours the active
        // window set and does not take them over.
        gdi::HPALETTE old = gdi::SelectPalette(dc, d->palette, true);
        gdi::RealizePalette(dc);
        win::InvalidateRect(window, nullptr, false);
        if (old) gdi::SelectPalette(dc, old, true);
    }
    bmp::ReleaseDC(window, dc);
    // The reference child gets the message passed on by hand, with the original changer so that it
    // can make its own comparison.
    if (d->referenceChild) win::SendMessage(d->referenceChild, WM_PALETTECHANGED, changer, 0);
}

// Check-in: the document is saved before it goes; a save that fails refuses (0).
int32_t CheckInDocument(VXHANDLE window, OBJ_Object* docwin, int32_t skipModified, int32_t ask, int32_t prompt) {
    // A result of 1 means the caller may go on, which covers the cases with nothing to save and
    // those where the user declined to save.
    DocwinRecord* d = Docwin(docwin);
    OBJ_Object* page = d ? d->page : nullptr;
    OBJ_Object* doc = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    if (!doc) return 1;
    const bool modified = DOC_Validate(doc, 6, 0, 0) != 0;
    const bool changed = DOC_Validate(doc, 7, 0, 0) != 0;
    // When asking is not allowed, pending changes refuse at once and nothing is saved.
    if (!ask && (modified || changed)) return 0;
    // With the save command disabled for this page a save is not attempted, and the document is
    // let go.
    if (CSL_CheckCommandEnabling(docwin, page, kFileSave, 51) == 0) return 1;
    // The skip flag leaves out the first kind of modification alone; the second kind still makes
    // the document dirty.
    const bool dirty = (modified && !skipModified) || changed;
    if (prompt && dirty) {
        // Answer 8 goes on without saving and answer 4 refuses. Other answers fall through to the
        // save.
        const int32_t answer = MSG_DispInfo(2566, 296, ISL_GetProperty(doc, DOC_PROP_NAME), 0);
        if (answer == 8) return 1;
        if (answer == 4) return 0;
    }
    if (!dirty) return 1;
    // The save gets a freshly initialised record carrying just this window, not the drawing state
    // kept for the document window.
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = window;
    return CSU_FileSave(&gui, docwin, doc) == 0 ? 1 : 0;
}

// Walks the tree depth first and stops at the first hit. Layers end the search, a page decides for
// itself, and other objects such as documents pass the question to their children. With the
// preference for saving views off, the answer is false straight away.
bool HasChangedVectorView(OBJ_Object* object, OBJ_Object* docwin) {
    const CFG_SystemSettings* s = System();
    if (!s || !s->saveDocPrefs || !object) return false;
    const int32_t type = OBJ_GetTypeTrace(object, VX_HERE);
    if (type == OBJ_TYPE_LAYER) return false;
    if (type == OBJ_TYPE_PAGE) {
        if (!DOC_Get(object, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0) || !ISL_GetViewProperty(docwin, object, DOC_VIEW_CHANGED))
            return false;
        const uint32_t f = uint32_t(ISL_GetProperty(object, DOC_PROP_FORMAT));
        // Raster pages, formats carrying either of the two flag bits and document packages do not
        // count, even when their view has changed.
        return !FMT_IsRasterFormat(int32_t(f)) && !(f & 0x8000000) && !(f & 0x2000000) && f != FMT_DOCUMENT_PACKAGE;
    }
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(object, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (HasChangedVectorView(c, docwin)) return true;
    return false;
}

void OfferSaveView(OBJ_Object* doc, OBJ_Object* docwin) {
    // The question appears only after a changed view was found, and answer 7 alone starts the
    // save.
    if (HasChangedVectorView(doc, docwin) && MSG_DispInfo(2569, 136, 0, 0) == 7)
        CSL_SaveDocument(docwin, doc, 2, 0);
}

// The creation step: the document window, bound to the page. The window made is handed out
// even when binding fails, for the caller to release.
[[gnu::used]] int32_t viw_InitDocwinWindow(VXHANDLE window, OBJ_Object* object, OBJ_Object** out) {
    // Memory is checked before anything is made, so a shortage returns -1 with no object handed
    // out.
    int32_t r = COM_MemoryCheckKB(1271, 1262, 0) == -1 ? -1 : 0;
    OBJ_Object* docwin = nullptr;
    if (r == 0) {
        // An existing registration of the handle is dropped before a document window is created
        // for the same handle.
        COM_UnregisterHWnd(window);
        r = VIW_CreateDocwin(window, &docwin);
    }
    if (r == 0) {
        OBJ_Object* page = object;
        // A document stands for its first page, since the binding below works on pages.
        if (page && OBJ_GetTypeTrace(page, VX_HERE) == OBJ_TYPE_DOCUMENT) page = OBJ_GetFirstChildTrace(page, VX_HERE);
        if (VIW_BindDocToDocwin(docwin, page) != 0) {
            VIW_SetProperty(docwin, 107, VXLPARAM(page));
            r = -1;
        } else {
            const auto* v = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
            // A scroll range from 0 to 0 makes the window system hide the bar; a bar switched on
            // in the view settings runs from 0 to 10000.
            win::SetScrollRange(window, win::SB_HORZ, 0, v && v->horzBar == 1 ? 10000 : 0, true);
            win::SetScrollRange(window, win::SB_VERT, 0, v && v->vertBar == 1 ? 10000 : 0, true);
            // Sent after a successful binding, so listeners do not hear of a window that has no
            // page. Its counterpart with code 2 is sent on destruction.
            vx::later::Get().api.notifyDocwin(1, docwin, 0);
        }
    }
    *out = docwin;
    return r;
}

int32_t OnCreate(VXHANDLE window, VXLPARAM lParam) {
    // The current mode is remembered here and put back on the failing and the successful path
    // alike.
    const int32_t mode = MSG_GetCurMode();
    if (CFG_UIconfigured(74)) win::DragAcceptFiles(window, true);
    // An MDI child's creation parameter is the MDI create request; a host's own window of
    // the class passes the document or page itself.
    const auto* cs = reinterpret_cast<const win::CreateStruct*>(lParam);
    OBJ_Object* object = nullptr;
    if (cs && (cs->exStyle & win::WS_EX_MDICHILD)) {
        if (const auto* mcs = static_cast<const win::MdiCreateStruct*>(cs->createParams))
            object = reinterpret_cast<OBJ_Object*>(mcs->lParam);
    } else if (cs) {
        object = static_cast<OBJ_Object*>(cs->createParams);
    }
    OBJ_Object* docwin = nullptr;
    int32_t r = viw_InitDocwinWindow(window, object, &docwin);
    if (r != 0) {
        if (docwin) {
            // Nothing else holds the window yet: it goes without its page.
            if (DocwinRecord* d = Docwin(docwin)) d->page = nullptr;
            // The handle is unregistered before the object goes, so that the handle no longer
            // leads to a destroyed object.
            COM_UnregisterHWnd(window);
            OBJ_DestroyObjectTrace(docwin, VX_HERE);
        }
        MSG_LogMsg(-1, 34223, 0, 0);
        Services().refresh(REFRESH_UI, nullptr);
        MSG_ChangeMode(mode);
        // Answering the creation message with -1 makes the window system destroy the window, and
        // the call that creates it returns null.
        return -1;
    }
    Services().refresh(REFRESH_CAPTION, docwin);
    DocwinRecord* d = Docwin(docwin);
    SetView3D(d, 0);
    // A page holding 3D data gets its 3D view at once, whether or not it is shown in 3D yet.
    if (d->page && vx::later::Get().views.is3D(d->page)) {
        // A solid model takes a while to be made ready: the running progress box, or one of its
        // own, moves 5 of 100 steps before the view is made and 5 after.
        SEL_UPDATE_Box* box = nullptr;
        // Stays null when the model is not solid, no box is available or the box is busy. The
        // loops and the closing call below test it, so they then do nothing.
        SEL_UPDATE_Level* level = nullptr;
        bool ownBox = false;
        if (SolidModel(d->page)) {
            // A box already running is reused. Just a box started here is ended here, otherwise
            // the outer operation would lose its progress display halfway.
            box = SEL_UPDATE_GetStart();
            if (!box) {
                box = SEL_UPDATE_Start(kMsgSolidModelProgress, FileBaseName(d->page).c_str(), 1, 1, 0);
                ownBox = box && box != SEL_UPDATE_BUSY;
            }
            if (box && box != SEL_UPDATE_BUSY) level = SEL_UPDATE_StartLevel(box, 100, 1);
            for (int i = 0; level && i < 5; i++) SEL_UPDATE_Hit(level);
        }
        // The 3D view has to exist before the creation message, the scroll bars and the automatic
        // spin are handed to it.
        Ensure3DView(d, d->page);
        for (int i = 0; level && i < 5; i++) SEL_UPDATE_Hit(level);
        if (level) SEL_UPDATE_End(level);
        if (ownBox) SEL_UPDATE_End(box);
        Handle3DMessage(window, win::WM_CREATE, 0, lParam, docwin);
        VIW_Handle3DScrollBars(docwin, d->page);
        viw_StartAutoSpin(docwin, d->page);
    }
    MSG_ChangeMode(mode);
    return 0;
}

// The label of a window's timings: the base name of the page's file.
std::string FileBaseName(OBJ_Object* page) {
    // Without a page or a source the label is an empty string.
    auto* storage = page ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE)) : nullptr;
    char name[FLR_NAME_SIZE] = {};
    if (storage) FLR_GetBaseFilename(storage, name);
    // Ends the text inside the buffer even if the name filled it completely.
    name[sizeof name - 1] = '\0';
    return name;
}

// The system menu shows only the commands the window's state and mask allow.
void EnableSystemMenu(VXHANDLE window, DocwinRecord* d, os::menu::HMENU menu) {
    // Mask and state must both agree. With all six bits set, a maximised window offers restore,
    // minimise and close; a normal one offers everything but restore.
    const bool maxed = win::IsZoomed(window), iconic = win::IsIconic(window);
    for (const auto& [command, bit] : kSysCommands) {
        bool on = (d->systemMenuMask >> bit) & 1;
        switch (command) {
        case win::SC_RESTORE: on = on && (maxed || iconic); break;
        // A minimised window can still be moved, but not sized.
        case win::SC_MOVE: on = on && !maxed; break;
        case win::SC_SIZE: on = on && !maxed && !iconic; break;
        case win::SC_MINIMIZE: on = on && !iconic; break;
        case win::SC_MAXIMIZE: on = on && !maxed; break;
        default: break;
        }
        os::menu::EnableMenuItem(menu, command, os::menu::MF_BYCOMMAND | (on ? os::menu::MF_ENABLED : os::menu::MF_GRAYED));
    }
}

// The cursor a mode owns, or the help query cursor; false when the window's own entry decides.
bool ModeCursor(uint32_t modeBits) {
    VXHANDLE c = 0;
    // The first matching mode wins: cropping before deskewing before moving a layer or grid.
    if (modeBits & VIW_MODE_CROP) {
        c = RES_LoadCursor(VIW_CropCursorSlot());
    } else if (modeBits & VIW_MODE_DESKEW) {
        c = RES_LoadCursor(kDeskewCursorSlot);
    } else if (modeBits & (VIW_MODE_LAYER_MOVE | VIW_MODE_GRID_MOVE)) {
        c = VXHANDLE(os::resource::LoadSystemCursor(os::resource::IDC_CROSS));
    } else {
        return false;
    }
    // If no cursor could be loaded the present one stays, and the result is still true so that no
    // later choice replaces it.
    if (c) os::resource::SetCursor(c);
    return true;
}

// Runs while the window is still bound, because the links, the managed document and the numbering
// of the sibling views all need the page. The object is destroyed after that, and the shared panes
// are refreshed last, when it is gone.
void OnDestroy(VXHANDLE window, OBJ_Object* docwin) {
    win::DragAcceptFiles(window, false);
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    OLE_UnlinkWindow(window);
    OLE_UpdateMenus(VXHANDLE(0));
    // The managed document is found by the window's own binding.
    if (const CFG_SystemSettings* s = System(); s && s->useOdma && d->page) ODMA_CloseDoc(window);
    if (OBJ_Object* page = d->page) {
        OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
        OBJ_Object* views = root ? reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_VIEW_LIST, 0, 0)) : nullptr;
        // Two references are taken as this window and one other view of the same document. The
        // remaining view is then the sole one and needs no number.
        const bool lastPair = root && OBJ_GetReferenceTrace(root, VX_HERE) == 2;
        for (int32_t i = 0, n = views ? OBJ_ListGetCountTrace(views, VX_HERE) : 0; i < n; i++) {
            OBJ_Object* other = OBJ_ListGetObjectTrace(views, i, VX_HERE);
            DocwinRecord* o = other != docwin ? Docwin(other) : nullptr;
            if (!o) continue;
            // Closing window 2 of 1, 2 and 3 turns 3 into 2 and leaves 1 alone. Closing one of two
            // sets the other to 0, which drops the suffix from its caption. Views whose number
            // stays are skipped, so their captions are not rebuilt.
            if (lastPair) o->windowNumber = 0;
            else if (o->windowNumber > d->windowNumber) o->windowNumber--;
            else continue;
            Services().refresh(REFRESH_CAPTION, other);
        }
        // The view list obtained for this loop is released here, after the last use of its
        // entries.
        if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
    }
    // Listeners are told while the page is still attached, before the detaching and destruction
    // that follow.
    vx::later::Get().api.notifyDocwin(2, docwin, 0);
    VIW_DetachFromDocwin(docwin, 3);
    if (OBJ_DestroyObjectTrace(docwin, VX_HERE) != 0) MSG_LogMsg(-1, 34224, 0, 0);
    COM_UpdateDetailWindow();
    COM_UpdateLayersWnd();
    COM_UpdateThumbnailWnd();
    Services().refresh(REFRESH_REFERENCE, nullptr);
    Services().refresh(REFRESH_LINE_WIDTH, nullptr);
    COM_UpdateMeasurementWnd();
    Services().refresh(REFRESH_UI, nullptr);
}

VXLPARAM OnPaint(VXHANDLE window, OBJ_Object* docwin, uint32_t modeBits) {
    DocwinRecord* d = Docwin(docwin);
    bool maximised = false;
    const VXHANDLE active = ActiveChild(&maximised);
    // A maximised sibling under the same parent covers this window, so drawing the page would be
    // wasted work and the default procedure deals with the message. The same goes for a window
    // that is minimised or shows no page.
    if ((active && active != window && maximised && win::GetParent(active) == win::GetParent(window)) || !d ||
        !ShownPage(docwin) || win::IsIconic(window))
        return DefProc(window, win::WM_PAINT, 0, 0);
    if (d->ignoreRefresh) return 0;  // the window system took the invalid area with the message
    // A copy is used so that the temporary device context does not end up in the window's own
    // record.
    COM_GUI paint = d->gui;
    paint.dc = bmp::GetDC(window);
    paint.hwnd = window;
    ViewWindowState& st = WindowState();
    int32_t painted = 1;
    // Guards against a second paint arriving while one is running. The nested call skips the page
    // and panes, keeps its result of 1 and so returns 0, but still draws the overlays of an active
    // mode.
    if (!st.painting) {
        st.painting = true;
        OBJ_Object* page = d->page;
        // Read before painting, so that the state at entry decides about the notice to linked
        // containers and not what the painting leaves behind.
        const bool wasPending = d->redrawPending != 0;
        SEL_TIME_Start(SEL_TIME_PAINT, FileBaseName(page).c_str());
        // A nonzero answer means that the solid model was drawn. Otherwise the ordinary page
        // painting takes over.
        if (In3D(docwin, page) && Services().solidModel(2, window, docwin, page) != 0) {
            painted = 1;
        } else {
            painted = paint.dc ? PaintDocwin(docwin, &paint) : 0;
        }
        SEL_TIME_Stop(SEL_TIME_LOADTIME | SEL_TIME_PAINT);
        SEL_TIME_Write(SEL_TIME_LOADTIME | SEL_TIME_PAINT);
        st.painting = false;
        COM_UpdateDetailWindow();
        // Containers are told of a change just when a redraw was pending, not when an unchanged
        // window was merely uncovered.
        if (wasPending) OLE_Advise(window, kAdviseChanged);
        if (ActiveChild() == window) COM_UpdateLayersWnd();
        COM_UpdateThumbnailWnd();
        if (In3D(docwin, page)) Handle3DMessage(window, win::WM_PAINT, 0, 0, docwin);
    }
    // The mode overlays come after the page, which would otherwise paint over them.
    if (modeBits & VIW_MODE_CROP) VIW_CropPaint(docwin);
    if (modeBits & (VIW_MODE_LAYER_MOVE | VIW_MODE_GRID_MOVE)) MovePaint(docwin);
    if (modeBits & VIW_MODE_DESKEW) VIW_DeskewPaint(docwin);
    if (paint.dc) bmp::ReleaseDC(window, paint.dc);
    // A painting that did not succeed, including one without a device context, is left to the
    // default procedure.
    return painted == 1 ? 0 : DefProc(window, win::WM_PAINT, 0, 0);
}

// Three parties can keep the window open in turn: the query callback, the close request callback
// and the check for unsaved changes. The default procedure, which goes on to close the window, is
// reached when none objects.
VXLPARAM OnClose(VXHANDLE window, OBJ_Object* docwin, VXWPARAM wp, VXLPARAM lp) {
    if (!Docwin(docwin)) return DefProc(window, win::WM_CLOSE, wp, lp);
    int32_t answer = 1;
    // A callback objects by returning 0 and clearing the answer. A callback that returns nonzero
    // has no say, whatever the answer holds.
    if (vx::later::Get().api.queryCloseDocwin(docwin, &answer) == 0 && answer == 0) return 1;
    // Set again so that the second callback starts from consent and not from a value left by the
    // first.
    answer = 1;
    if (vx::later::Get().api.notifyCloseDocwinRequest(docwin, &answer) == 0 && answer == 0) return 1;
    if (QueryCloseDocwin(docwin) == -1) return 0;
    return DefProc(window, win::WM_CLOSE, wp, lp);
}

VXLPARAM OnSysCommand(VXHANDLE window, OBJ_Object* docwin, uint32_t modeBits, VXWPARAM wp, VXLPARAM lp) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return DefProc(window, win::WM_SYSCOMMAND, wp, lp);
    // While one of the four lowest mode bits is set, system commands are swallowed, so the window
    // cannot be moved, sized or closed in the middle of that mode.
    if (modeBits & 0xF) return 0;
    if (d->buildArea) d->buildArea->highlightsSuppressed = 0;
    int bit = -1;
    // The window system uses the low four bits of the command for itself, so they are masked off
    // before comparing. Sizing by an edge can arrive as 0xF002 and has to match 0xF000.
    switch (wp & 0xFFF0) {
    case win::SC_SIZE: bit = 2; break;
    case win::SC_MOVE: bit = 1; break;
    case win::SC_MINIMIZE: bit = 3; break;
    case win::SC_MAXIMIZE: bit = 4; break;
    case win::SC_RESTORE: bit = 0; break;
    case win::SC_CLOSE:
        // 0x20 is bit 5, the close command's place in the mask. The other commands share the test
        // after the switch.
        if (!(d->systemMenuMask & 0x20)) return 0;
        // A nonzero answer means the close was dealt with elsewhere and must not reach the default
        // procedure.
        if (vx::later::Get().api.handleMenuIntercept(&d->gui, kWindowClose)) return 0;
        return DefProc(window, win::WM_SYSCOMMAND, wp, lp);
    default: return DefProc(window, win::WM_SYSCOMMAND, wp, lp);
    }
    // A command whose bit is clear is dropped here too, since keyboard and caption can trigger it
    // without the menu.
    if (!(d->systemMenuMask & (1u << bit))) return 0;
    return DefProc(window, win::WM_SYSCOMMAND, wp, lp);
}

// The tool a window had comes back when it is activated; with the measurement window open
// the tool is the measurement's, and the window and the measurement window share it.
void RestoreTool(OBJ_Object* docwin, DocwinRecord* d, VXLPARAM editLayer, int32_t tool) {
    const auto& views = vx::later::Get().views;
    EDT_BuildArea* area = d->buildArea;
    const bool measuring = area && area->measurementMode;
    // The window's own tool is used when it has an edit layer and a tool and was not measuring,
    // when no measurement window is open, or when the tool is the copy command. The remaining
    // cases go to measuring.
    if ((editLayer && tool && !measuring) || !COM_GetMeasurementWnd() || tool == kEditCopy) {
        if (area) area->measurementMode = 0;
        views.setDocwinTool(docwin, tool);
    } else {
        if (area) area->measurementMode = 1;
        int32_t use = tool;
        // The tool comes from the first source that has one: this window, which then passes it to
        // the measurement window, next the measurement window itself, and last the configured
        // default.
        if (use) {
            Services().measurementTool(1, use);
        } else if (!(use = Services().measurementTool(0, 0))) {
            const auto* m = static_cast<const CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
            use = m ? m->tool : 0;
        }
        views.setDocwinTool(docwin, use);
    }
    const int32_t now = views.currentTool(docwin);
    // For the three group tools the window is redrawn at once, after the tool has been set.
    if (now >= kGroupSelect && now <= kGroupRotate) {
        win::InvalidateRect(d->gui.hwnd, nullptr, false);
        win::UpdateWindow(d->gui.hwnd);
    }
}

void OnMdiActivate(VXHANDLE window, OBJ_Object* docwin, VXHANDLE activated, VXHANDLE deactivated) {
    DocwinRecord* d = Docwin(docwin);
    ViewWindowState& st = WindowState();
    // The window is losing activation. Listeners get code 3 with 0, which pairs with the 1 sent on
    // activation.
    if (deactivated == window && activated != window) {
        if (d) {
            vx::later::Get().api.notifyDocwin(3, docwin, 0);
            // With a reference child the window is detached with 2 instead of 3, the value also
            // used on destruction.
            VIW_DetachFromDocwin(docwin, d->referenceChild ? 2 : 3);
        }
        VIW_LinkThumbnailToDocwin(nullptr);
        // No other document window follows, so menus and interface are reset without a window. The
        // flag set here keeps resize messages from refreshing the interface until a window is
        // activated again.
        if (!activated) {
            Services().refresh(REFRESH_UI, nullptr);
            OLE_UpdateMenus(VXHANDLE(0));
            st.allInactive = true;
            return;
        }
        DefProc(window, win::WM_MDIACTIVATE, activated, deactivated);
        return;
    }
    if (activated == window && d && ShownPage(docwin)) {
        OBJ_Object* page = d->page;
        const auto& views = vx::later::Get().views;
        // The edit layer and the tool are read first, because the tool is set to 0 further down
        // and could not be restored afterwards.
        const VXLPARAM editLayer = ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER);
        const int32_t tool = views.currentTool(docwin);
        // Interface refreshing is held back while the links and tools change, and the former
        // setting is put back before the refreshes at the end. Otherwise the interface could show
        // half-switched states.
        const int32_t refreshing = COM_UI_RefreshEnable(0);
        if (VXHANDLE frame = COM_GetFrameWnd()) win::SendMessage(frame, WM_QUERYNEWPALETTE, 0, 0);
        st.allInactive = false;
        VIW_LinkRefToDocwin(docwin);
        VIW_LinkDetailToDocwin(docwin);
        VIW_LinkThumbnailToDocwin(docwin);
        if (VXHANDLE find = COM_GetFindWnd()) win::SetWindowLongPtr(find, 8, VXLPARAM(docwin));
        views.setDocwinTool(docwin, 0);
        // A page without children gets no tool back and keeps the 0 set just before.
        if (OBJ_GetFirstChildTrace(page, VX_HERE)) RestoreTool(docwin, d, editLayer, tool);
        vx::later::Get().api.notifyDocwin(3, docwin, 1);
        VIW_EnableFloatingWindows(docwin, d->page);
        COM_UI_RefreshEnable(refreshing);
        Services().refresh(REFRESH_UI, docwin);
        OLE_UpdateMenus(window);
        Services().refresh(REFRESH_LINE_WIDTH, docwin);
        Services().refresh(REFRESH_CROSS_SECTION, docwin);
        COM_UpdateThumbnailWnd();
        COM_UpdateLayersWnd();
        Services().refresh(REFRESH_MODEL_EXPLORER, docwin);
        return;
    }
    DefProc(window, win::WM_MDIACTIVATE, activated, deactivated);
}

VXLPARAM Input(uint32_t message, VXHANDLE window, OBJ_Object* docwin, VXWPARAM wp, VXLPARAM lp) {
    // The position comes from the signed words, so a drag beyond the left or top edge reaches the
    // routing as negative coordinates.
    const int32_t r = RouteInput(message, docwin, LowWord(lp), HighWord(lp), KeyState(wp));
    // Releasing the left button counts as handled on 0 alone. For other messages any answer but
    // the not-taken value does.
    if (message == win::WM_LBUTTONUP) return r != 0 ? DefProc(window, message, wp, lp) : 0;
    return r == kNotTaken ? DefProc(window, message, wp, lp) : 0;
}

} // namespace

void SizeDocwin(OBJ_Object* docwin, int32_t width, int32_t height) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    // The size is recorded even when no page is shown, so a page shown later finds the current
    // one.
    d->displayRect[2] = width;
    d->displayRect[3] = height;
    OBJ_Object* page = ShownPage(docwin);
    if (!page) return;
    // The old descriptor is cleared before the bitmap is made anew for the new size.
    d->bitmapDescriptor = nullptr;
    VIW_CreateBmap(docwin, 1);
    // Preloaded pages are dropped along with the old bitmap, and the window is marked for a full
    // redraw with no strip outstanding.
    DropPreloaded(d);
    win::InvalidateRect(d->gui.hwnd, nullptr, false);
    d->redrawPending = 1;
    d->stripPending = 0;
    ISL_SetViewProperty(docwin, page, DOC_VIEW_DISPLAY_WIDTH, width);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_DISPLAY_HEIGHT, height);
    MPL_WinRect w{d->displayRect[0], d->displayRect[1], d->displayRect[2], d->displayRect[3]};
    MPL_Rect disp{};
    MPL_WINtoDISP(&w, &disp);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_DISPLAY_RECT, VXLPARAM(&disp));
    // The maps are set again only for a page with undeleted children, on its first display, in
    // scale mode 1 or 4 to 6. In other modes a resize leaves them alone.
    const int32_t zoom = int32_t(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE));
    if (DOC_CountUndeletedChildren(page) > 0 && ISL_GetViewProperty(docwin, page, DOC_VIEW_FIRST_DISPLAY) == 1 &&
        (zoom == 1 || (zoom >= 4 && zoom <= 6)))
        DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
    int32_t size[2] = {width, height};
    VDS_Func(docwin, VDS_DISPLAY_SIZE, page, VXLPARAM(size));
    // Applies when the window has child windows of its own; the scale is then worked out again for
    // the new size.
    if (win::GetFirstChild(d->gui.hwnd)) ReapplyScale(docwin, 2);
}

// Returns 4503 when there is nothing to ask about, 4502 when no save was needed, 0 when the
// check-in went through, and -1 when it was refused and the window has to stay.
int32_t QueryCloseDocwin(OBJ_Object* docwin) {
    DocwinRecord* d = Docwin(docwin);
    OBJ_Object* page = d ? d->page : nullptr;
    if (!page || !(ISL_GetProperty(page, DOC_PROP_PERMISSIONS) & DOC_PERM_DELETE) || OLE_IsEmbeddedObject(d->gui.hwnd) ||
        CSL_CheckCommandEnabling(docwin, page, kFileSave, 33) == 0)
        return 4503;
    OBJ_Object* doc = OBJ_GetRootTrace(page, VX_HERE);
    // With more than one reference another holder keeps the document alive, so its changes are not
    // lost with this window and no save is offered.
    if (OBJ_GetReferenceTrace(doc, VX_HERE) <= 1 && DOC_Validate(doc, 7, 0, 0)) {
        if (CheckInDocument(d->gui.hwnd, docwin, 0, 1, 1) == 0) return -1;
        OfferSaveView(doc, docwin);
        return 0;
    }
    OfferSaveView(doc, docwin);
    return 4502;
}

} // namespace vx::views

using namespace vx::views;

extern "C" {

// Looks up the document window once per message. Until creation has bound one the record is null,
// so the cases test it before use. A 3D view gets first call on much of the input, then the
// routing functions, and what nobody takes ends in the default procedure.
VX_EXPORT VXLPARAM VIW_ViewWndProc(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    OBJ_Object* docwin = DocwinOfWindow(window);
    DocwinRecord* d = Docwin(docwin);
    const uint32_t modeBits = d ? d->modeBits : 0;
    OBJ_Object* page = d ? d->page : nullptr;
    const bool mode3D = d && In3D(docwin, page);
    switch (message) {
    case win::WM_CREATE: return OnCreate(window, lp);
    case win::WM_DESTROY: OnDestroy(window, docwin); return 0;
    case win::WM_SIZE:
        if (d) {
            if (ActiveChild() == window && !WindowState().allInactive) Services().refresh(REFRESH_UI, docwin);
            // A minimised window reports a size that says nothing about the page, so the bitmap
            // and scale are kept for its return.
            if (wp != win::SIZE_MINIMIZED) {
                SizeDocwin(docwin, int32_t(lp & 0xFFFF), int32_t((lp >> 16) & 0xFFFF));
                // No offscreen bitmap after the resize means the page cannot be shown: the user is
                // told and the window closed. The request is posted, not sent, so that the window
                // is not destroyed while this message is still being handled.
                if (!d->offscreen && ShownPage(docwin)) {
                    MSG_DispError(-1, -1, 2517, ISL_GetProperty(page, DOC_PROP_NAME), 0);
                    if (VXHANDLE client = MdiClient()) win::PostMessage(client, win::WM_MDIDESTROY, window, 0);
                } else {
                    OLE_Advise(window, kAdviseChanged);
                }
            }
            if (mode3D) Handle3DMessage(window, message, wp, lp, docwin);
        }
        // An MDI child has to pass its size messages on, as the default procedure keeps the
        // client's scroll bars and maximised state in step.
        return DefProc(window, message, wp, lp);
    case win::WM_PAINT: return OnPaint(window, docwin, modeBits);
    case win::WM_CLOSE: return OnClose(window, docwin, wp, lp);
    case WM_QUERYENDSESSION: {
        if (!d) return DefProc(window, message, wp, lp);
        const int32_t r = QueryCloseDocwin(docwin);
        // Zero refuses the end of the session, which happens just when the check-in was refused.
        // The other results are turned into nonzero values.
        return r == -1 ? 0 : r == 4502 ? 4502 : 1;
    }
    case win::WM_ERASEBKGND:
        // Background erasing is left out while the frame is being resized.
        if (WindowState().frameResizing) return 0;
        return DefProc(window, message, wp, lp);
    case WM_SYSCOLORCHANGE:
        if (d) {
            d->redrawPending = 1;
            win::InvalidateRect(window, nullptr, false);
        }
        return DefProc(window, message, wp, lp);
    case win::WM_SETCURSOR:
        // The order decides who owns the cursor: the 3D view, an active mode, a reference window
        // under the mouse, the tool in the client area, then the help cursor.
        if (mode3D && Handle3DMessage(window, message, wp, lp, docwin)) return 0;
        if (ModeCursor(modeBits)) return 0;
        if (d && wp && (VXHANDLE(wp) == FloatingReferenceWindow() || VXHANDLE(wp) == d->referenceChild)) return 0;
        if (d && (LowWord(lp) == win::HTCLIENT) && Services().setCursor(docwin, 0) == 0) return 0;
        if (COM_GetHelpMode() == 1) {
            COM_SetQueryCursor();
            return 0;
        }
        return DefProc(window, message, wp, lp);
    case win::WM_GETMINMAXINFO:
        if (auto* mm = reinterpret_cast<win::MinMaxInfo*>(lp)) mm->minTrackSize = win::Point{50, 50};
        return DefProc(window, message, wp, lp);
    case win::WM_NCMOUSEMOVE:
        // Moving onto the border or caption ends a running sketch, since client mouse messages
        // stop there.
        if (d && page) EDT_KillSketchTool(&d->gui, reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_EDIT_LAYER)));
        return DefProc(window, message, wp, lp);
    case win::WM_NCLBUTTONDOWN:
        // In help mode a click on a part of the frame opens its topic and ends the mode. A part
        // without a topic falls through to the normal handling.
        if (const int32_t topic = COM_GetHelpMode() == 1 ? COM_MapNCtoHelp(int32_t(wp)) : -1; topic > 0) {
            COM_CallHelp(window, COM_HELP_CONTEXT, topic);
            COM_SetHelpMode(0, 1);
            return 0;
        }
        // Dragging the caption with Ctrl held starts an OLE drag of the document instead of moving
        // the window. 0x8000 is the bit for a key that is down.
        if (d && wp == win::HTCAPTION && (win::GetKeyState(win::VK_CONTROL) & 0x8000)) {
            OLE_InitiateDrag(window);
            return 0;
        }
        return DefProc(window, message, wp, lp);
    case win::WM_KEYDOWN:
        if (mode3D && Handle3DMessage(window, message, wp, lp, docwin)) return 0;
        if (LeadByte(wp)) {
            DropTrail(window);
            return 0;
        }
        if (d) d->lastKey = int32_t(wp);
        if (wp == win::VK_ESCAPE && d && RouteEscape(docwin) != kNotTaken) return 0;
        return DefProc(window, message, wp, lp);
    case win::WM_CHAR:
        // A lead byte is half a character and useless to the tools, so it is dropped together with
        // the trail byte queued behind it.
        if (LeadByte(wp)) {
            DropTrail(window);
            return 0;
        }
        if (!d) return DefProc(window, message, wp, lp);
        if ((wp == win::VK_ESCAPE ? RouteEscape(docwin) : RouteCharacter(docwin, int32_t(wp))) ==
            kNotTaken)
            return DefProc(window, message, wp, lp);
        return 0;
    case win::WM_COMMAND: {
        // The command gets a copy of the window's record, or an empty one before binding, with the
        // handle set in either case.
        COM_GUI g = d ? d->gui : COM_GUI{};
        g.hwnd = window;
        const int32_t r = CSU_DoCommand(int32_t(wp & 0xFFFF), int32_t(lp), docwin, nullptr, 0, VXLPARAM(&g));
        return r == kNotTaken ? DefProc(window, message, wp, lp) : 0;
    }
    case win::WM_SYSCOMMAND: return OnSysCommand(window, docwin, modeBits, wp, lp);
    case win::WM_TIMER:
        if (d && RouteTimer(docwin) != kNotTaken) return 0;
        return DefProc(window, message, wp, lp);
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
        if (mode3D) {
            Handle3DMessage(window, message, wp, lp, docwin);
            return 0;
        }
        if (!d) return 0;
        // Here 0 means the scroll was handled, unlike the not-taken value used by the other
        // routing functions.
        if (ShownPage(docwin) &&
            RouteScroll(window, message == win::WM_VSCROLL, int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF)) == 0)
            return 0;
        return DefProc(window, message, wp, lp);
    case WM_INITMENUPOPUP:
        if (!d) return DefProc(window, message, wp, lp);
        // The high word is nonzero for the system menu. Other popups are left as they are.
        if ((lp >> 16) & 0xFFFF) EnableSystemMenu(window, d, os::menu::HMENU(wp));
        return 0;
    case win::WM_MOUSEMOVE: {
        if (mode3D) {
            Handle3DMessage(window, message, wp, lp, docwin);
            return 0;
        }
        const int32_t x = LowWord(lp), y = HighWord(lp), k = KeyState(wp);
        // A move with a button held is first offered as a drag, marked 0x10000 for the right
        // button and 0x20000 for the left. If both are down the right one is asked first, and a
        // drag nobody takes is handled as a plain move.
        if ((wp & win::MK_RBUTTON) && RouteInput(0x10000 | message, docwin, x, y, k) != kNotTaken) return 0;
        if ((wp & win::MK_LBUTTON) && RouteInput(0x20000 | message, docwin, x, y, k) != kNotTaken) return 0;
        return Input(message, window, docwin, wp, lp);
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_RBUTTONDOWN:
        if (mode3D) {
            Handle3DMessage(window, message, wp, lp, docwin);
            return 0;
        }
        return Input(message, window, docwin, wp, lp);
    case win::WM_RBUTTONUP: return Input(message, window, docwin, wp, lp);
    case win::WM_MOUSEWHEEL:
        // The delta is the signed high word, so turning the wheel back gives a negative value. A
        // 3D view is reached through the scroll messages this sends.
        OnMouseWheel(window, docwin, LowWord(lp), HighWord(lp), int16_t((wp >> 16) & 0xFFFF));
        return 0;
    // The window gaining activation is in the second parameter and the one losing it in the first,
    // so they are swapped to fit the function's order.
    case win::WM_MDIACTIVATE: OnMdiActivate(window, docwin, VXHANDLE(lp), VXHANDLE(wp)); return 0;
    case win::WM_DROPFILES:
        if (CFG_UIconfigured(74)) OnDropFiles(window, docwin, VXHANDLE(wp));
        return DefProc(window, message, wp, lp);
    case WM_QUERYNEWPALETTE:
        if (d && ShownPage(docwin)) {
            const int32_t r = RealizePalette(window, docwin);
            // The failure value -1 is turned into 0, as the sender reads a nonzero answer as a
            // realised palette.
            return r == -1 ? 0 : r;
        }
        return DefProc(window, message, wp, lp);
    case WM_PALETTECHANGED:
        if (d && ShownPage(docwin)) OnPaletteChanged(window, docwin, VXHANDLE(wp));
        return DefProc(window, message, wp, lp);
    case VIW_PRIVATE_MESSAGE:
        // The private codes refresh the caption, preload the page passed along, or replace the
        // mask that governs the system commands. Unknown codes are ignored.
        if (d) {
            if (wp == VIW_CODE_CAPTION) Services().refresh(REFRESH_CAPTION, docwin);
            else if (wp == VIW_CODE_PRELOAD) PreloadPage(docwin, reinterpret_cast<OBJ_Object*>(lp));
            else if (wp == VIW_CODE_SYSTEM_MENU) d->systemMenuMask = uint32_t(lp);
        }
        return 0;
    default: return DefProc(window, message, wp, lp);
    }
}

VX_EXPORT int32_t VIW_QueryNewPalette(VXHANDLE window, OBJ_Object* docwin) { return RealizePalette(window, docwin); }

// Reference windows have their own handling. For an object that is neither kind of window the
// result is 1 and nothing happens.
VX_EXPORT int32_t VIW_PaletteChanged(VXHANDLE window, OBJ_Object* object, VXHANDLE changer) {
    if (object && OBJ_GetTypeTrace(object, VX_HERE) == OBJ_TYPE_REFWIN)
        return viw_RefPaletteChanged(window, object, changer);
    if (!Docwin(object)) return 1;
    OnPaletteChanged(window, object, changer);
    return 0;
}

// Returns 1 once the document may go. A missing record or page is reported to the user and
// refused.
VX_EXPORT int32_t VIW_CheckIn(OBJ_Object* docwin, int32_t ask) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) {
        MSG_DispInfo(2547, 20, VXLPARAM(MSG_GetProductName()), 0);
        return 0;
    }
    if (!ShownPage(docwin)) {
        MSG_LogMsg(-1, 34113, 0, 0);
        MSG_DispInfo(2188, 17, 0, 0);
        return 0;
    }
    // The check-in depends on this option; with it off the notice below is sent without a save. No
    // question is put to the user here, so with asking allowed a dirty document is saved directly.
    if (CFG_UIconfigured(117) && !CheckInDocument(d->gui.hwnd, docwin, 0, ask, 0)) return 0;
    vx::later::Get().api.notifyDocwin(4, docwin, 0);
    return 1;
}

// Shared by the document windows, which leave their background unerased while it is set. Whoever
// sets it has to clear it again.
VX_EXPORT void VIW_SetFrameResizing(int32_t flag) { WindowState().frameResizing = flag; }
VX_EXPORT int32_t VIW_GetFrameResizing(void) { return WindowState().frameResizing; }

} // extern "C"
