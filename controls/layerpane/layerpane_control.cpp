// The layers window control object: its life with the engine, its list box, binding to a
// view, the lines kept in step with the page, the commands and the context menu.
#include "layerpane_control.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "os/bitmap.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/menu.h"
#include "view_link.h"
#include "vx/viw.h"
#include "vx/viw_layers_window.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/isl_layer_tools.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/stubs.h"

namespace vx::layerpane {

using namespace os::com;
namespace win = os::window;
namespace gdi = os::gdi;

// The constructor raises this count before any engine work and the destructor lowers it last, so
// an object counts as live until its engine stop is done.
int LayersWin::live = 0;

namespace {

constexpr int32_t kViewShown = 11, kViewExpanded = 41, kViewColour = 8, kViewColours = 23, kActiveEdit = 18,
                  kActiveRaster = 19;
constexpr int32_t kLineHeight = 16;
constexpr uint32_t kSetHorizontalExtent = 0x0194;

// The property comes back pointer-wide; only its low 32 bits are kept, and these are tested
// against kMayActivate, kMayShowHide and kUnlisted.
uint32_t Flags(OBJ_Object* o) { return uint32_t(ISL_GetProperty(o, DOC_PROP_PERMISSIONS)); }
// A null name becomes an empty string, so callers can compare and print without a null check.
std::string Name(OBJ_Object* o) {
    const char* n = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME));
    return n ? n : "";
}
// A layer gets a line only if DOC_Validate answers 0 and the 0x80 flag is clear. UpToDate and
// Rebuild must both use this test: if they disagreed on one layer, each paint would find the lines
// stale and build them again.
bool Listed(OBJ_Object* layer) { return DOC_Validate(layer, 8, 0, 0) == 0 && !(Flags(layer) & kUnlisted); }
bool Raster(OBJ_Object* layer) { return ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER; }
// The CAD layers a layer carries (its list is the caller's to destroy).
std::vector<OBJ_Object*> CadLayers(OBJ_Object* layer) {
    std::vector<OBJ_Object*> out;
    auto* list = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_LAYER_LIST));
    if (!list) return out;
    const int32_t n = OBJ_ListGetCountTrace(list, __FILE__, __LINE__);
    for (int32_t i = 0; i < n; ++i) out.push_back(OBJ_ListGetObjectTrace(list, i, __FILE__, __LINE__));
    // The pointers have been copied out by now, so the list object can go. An early return above
    // happens only when there was no list to destroy.
    OBJ_DestroyObjectTrace(list, __FILE__, __LINE__);
    return out;
}
// Once the list box is subclassed, these messages pass through ListProc and Handle like any
// others. Those that Handle has no case for end in the list box's own procedure.
intptr_t Send(HWND list, uint32_t m, uintptr_t wp = 0, intptr_t lp = 0) { return win::SendMessage(list, m, wp, lp); }

} // namespace

LayersWin::LayersWin(IUnknown* outer) : Control(outer, IID_IQuorelLayersWinEvents, false) {
    ++live;
    ctl::MemberFrame([&] {
        ctl::StartEngine(start_);
        font_ = os::font::CreateFontA(10, 0, 0, 0, 400, 0, 0, 0, uint32_t(MSG_QueryCurrentLanguageInt(12)), 7, 0, 0,
                                      2 | 0x20, "Dialog Box Font Face");
        shownBitmap_ = RES_LoadBitmap(807);
        activeBitmap_ = RES_LoadBitmap(806);
        // A type library that won't load is reported to the user but doesn't stop construction;
        // the object goes on without it.
        if (FAILED(LoadInfo()))
            os::dialog::MessageBox(0, "Can't find type library lview.tlb. Re-register it", "", os::dialog::MB_OK);
        return S_OK;
    });
}

LayersWin::~LayersWin() {
    ctl::MemberFrame([&] {
        // The link needs both the view and a window that still exists, so it is undone before
        // Deactivate destroys the list and before the view reference is dropped.
        if (view_ && list_) ctl::ViewLinkWindow(view_, list_, false);
        // The registration is cleared only if it still names this list, so a window registered
        // since by another control stays in place.
        if (list_ && HWND(COM_GetLayersWnd()) == list_) COM_SetLayersWnd(0);
        Deactivate();
        if (view_) std::exchange(view_, nullptr)->Release();
        // The font and bitmaps go after Deactivate, when no list box is left that could draw with
        // them. Handles that were never made are 0 and are skipped.
        for (os::Handle h : {font_, shownBitmap_, activeBitmap_})
            if (h) gdi::DeleteObject(h);
        ctl::StopEngine(start_);
        return S_OK;
    });
    --live;
}

void* LayersWin::LookupOwn(const IID& iid) {
    // The object reaches IDispatch by more than one name, so both ids are answered through the
    // IQuorelLayersWin base. The cast matters: a void pointer taken from another base would give
    // the caller the wrong vtable.
    if (iid == IID_IDispatch || iid == IID_IQuorelLayersWin) return static_cast<IQuorelLayersWin*>(this);
    return nullptr;
}

HRESULT LayersWin::Activate(HWND parent, const win::Rect& r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // A second activation keeps the existing window and ignores the new parent and rectangle.
        // If creation fails below, list_ stays 0, so a later call tries again.
        if (list_) return S_OK;
        container_ = parent;
        list_ = win::CreateWindowEx(0, "LISTBOX", "",
                                    win::WS_CHILD | win::WS_VISIBLE | win::WS_VSCROLL | win::WS_HSCROLL |
                                        win::LBS_NOTIFY | win::LBS_HASSTRINGS | win::LBS_EXTENDEDSEL,
                                    r.left, r.top, r.right - r.left, r.bottom - r.top, parent, 1, 0, nullptr);
        if (!list_) return E_FAIL;
        // The object pointer is stored before the procedure is swapped, because ListProc finds its
        // object through it. Until the swap returns, listProc_ is still null and ListProc falls
        // back to DefWindowProc.
        win::SetWindowLongPtr(list_, win::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
        listProc_ = reinterpret_cast<win::WndProc>(
            win::SetWindowLongPtr(list_, win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ListProc)));
        return S_OK;
    });
}

HRESULT LayersWin::Deactivate() {
    if (!list_) return S_OK;
    // The list box stores only the record pointers and doesn't free them, so the records must be
    // deleted while the window can still be asked for them.
    Empty();
    win::DestroyWindow(std::exchange(list_, HWND(0)));
    return S_OK;
}

HRESULT LayersWin::BindToViewControl(IDispatch* view) {
    return ctl::MemberFrame([&]() -> HRESULT {
        // The old reference is released first, whether a new view follows or the call is an unbind
        // with null.
        if (view_) std::exchange(view_, nullptr)->Release();
        if (!view) {
            docwin_ = nullptr;
            // Unbinding arms the first-binding steps again. Going straight from one view to
            // another skips them, and the next paint brings the lines in step instead.
            firstBinding_ = true;
            if (list_) win::InvalidateRect(list_, nullptr, false);
            return S_OK;
        }
        view_ = view;
        view_->AddRef();
        const uint32_t id = ctl::ViewDocwinId(view_);
        if (list_) ctl::ViewLinkWindow(view_, list_, true);
        OBJ_Object* w = id ? OBJ_GetObjectFromIDTrace(id, __FILE__, __LINE__) : nullptr;
        // An id of 0, an unknown object or one that isn't a document window leaves docwin_ null.
        // The control then stays bound to its view but has no page and so no layers. Unlike view_,
        // docwin_ is held without a reference of its own.
        docwin_ = w && OBJ_GetTypeTrace(w, __FILE__, __LINE__) == OBJ_TYPE_DOCWIN ? w : nullptr;
        if (firstBinding_) {
            firstBinding_ = false;
            COM_SetDialogId(469);
            COM_SetLayersWnd(list_);
            // With 0 as the last page, a page with a nonzero id counts as new, so Synchronise
            // empties the list and fills it afresh.
            lastPage_ = 0;
            Synchronise();
            if (list_) Send(list_, kSetHorizontalExtent, 0);
        }
        if (list_) win::InvalidateRect(list_, nullptr, true);
        return S_OK;
    });
}

HRESULT LayersWin::ControlInfo(Variant* info) {
    return ctl::MemberFrame([&] { return ctl::ControlInfo(info); });
}

HRESULT LayersWin::AboutBox() {
    return ctl::MemberFrame([] { return ctl::AboutBox(); });
}

// A page that isn't null also proves that docwin_ isn't null. Methods that test only the page
// before using docwin_ rely on this.
OBJ_Object* LayersWin::Page() const {
    return docwin_ ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, ISL_WINPROP_PAGE)) : nullptr;
}

// The order of the tests decides the state. A layer without kMayShowHide reads as hidden even if
// it is active: flags 0x10 give kHidden at once, while 0x50 goes on. Being the active raster or
// edit layer then wins over the shown property.
int32_t LayersWin::StateOf(OBJ_Object* layer, OBJ_Object* page) const {
    if (!(Flags(layer) & kMayShowHide)) return kHidden;
    if (ISL_GetViewProperty(docwin_, page, kActiveRaster) == VXLPARAM(layer) ||
        ISL_GetViewProperty(docwin_, page, kActiveEdit) == VXLPARAM(layer))
        return kActive;
    return ISL_GetViewProperty(docwin_, layer, kViewShown) ? kShown : kHidden;
}

// The range check is needed because the list box answers LB_ERR, -1, for a bad index, and that
// would be taken for a pointer. The record still belongs to its line: callers may change it but
// must not delete it unless the line goes too.
LineRecord* LayersWin::RecordAt(int32_t line) const {
    if (!list_ || line < 0 || line >= int32_t(Send(list_, win::LB_GETCOUNT))) return nullptr;
    return reinterpret_cast<LineRecord*>(Send(list_, win::LB_GETITEMDATA, uintptr_t(line)));
}

std::vector<LineRecord> LayersWin::Records() const {
    std::vector<LineRecord> out;
    const int32_t n = list_ ? int32_t(Send(list_, win::LB_GETCOUNT)) : 0;
    for (int32_t i = 0; i < n; ++i)
        if (LineRecord* r = RecordAt(i)) out.push_back(*r);
    return out;
}

std::vector<std::string> LayersWin::Texts() const {
    std::vector<std::string> out;
    const int32_t n = list_ ? int32_t(Send(list_, win::LB_GETCOUNT)) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const intptr_t len = Send(list_, win::LB_GETTEXTLEN, uintptr_t(i));
        // LB_GETTEXTLEN leaves out the terminator, so one byte is added: "      +Walls" has 12
        // characters and gets 13 bytes. An error of -1 is raised to 0 first, which leaves a
        // one-byte buffer. The resize below cuts the terminator off again.
        std::string t(size_t(std::max<intptr_t>(len, 0)) + 1, '\0');
        Send(list_, win::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(t.data()));
        t.resize(std::strlen(t.c_str()));
        out.push_back(t);
    }
    return out;
}

void LayersWin::Empty() {
    if (!list_) return;
    const int32_t n = int32_t(Send(list_, win::LB_GETCOUNT));
    // The records must be deleted before the reset, which drops the only pointers to them. The
    // states are cleared in the same method so that they keep one entry for each line.
    for (int32_t i = 0; i < n; ++i) delete RecordAt(i);
    Send(list_, win::LB_RESETCONTENT);
    states_.clear();
}

void LayersWin::AddLine(const LineRecord& r, const std::string& name, int32_t state, int32_t at) {
    const std::string text = LineText(r, name);
    // A negative position appends, since the list box is made without a sort style; otherwise the
    // line is put in at that index.
    const intptr_t i = at < 0 ? Send(list_, win::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()))
                              : Send(list_, win::LB_INSERTSTRING, uintptr_t(at), reinterpret_cast<intptr_t>(text.c_str()));
    // LB_ERR and LB_ERRSPACE are negative. Nothing has been allocated at this point, so a refused
    // line leaves neither a record nor a state behind.
    if (i < 0) return;
    // Each line owns a heap copy of its record, which lets callers pass temporaries. The state
    // goes in at the same index, so that states_[i] and RecordAt(i) speak of the same line.
    Send(list_, win::LB_SETITEMDATA, uintptr_t(i), reinterpret_cast<intptr_t>(new LineRecord(r)));
    states_.insert(states_.begin() + std::min<size_t>(size_t(i), states_.size()), state);
}

// Up to date when the page's listed layers, in order, have lines with their names and
// states; the lines of an expanded layer's CAD layers are passed over.
bool LayersWin::UpToDate(OBJ_Object* page) const {
    const std::vector<std::string> texts = Texts();
    size_t at = 0;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, __FILE__, __LINE__); c;
         c = OBJ_GetNextSiblingTrace(c, __FILE__, __LINE__)) {
        if (!Listed(c)) continue;
        const LineRecord* r = at < texts.size() && at < states_.size() ? RecordAt(int32_t(at)) : nullptr;
        // The pointer is compared before the name and the state. A difference in any of them, or a
        // CAD line where a layer is expected, makes the whole list stale.
        if (!r || r->cad || r->layer != c || NameOfText(texts[at]) != Name(c) || states_[at] != StateOf(c, page))
            return false;
        ++at;
        if (r->expanded)
            while (const LineRecord* sub = RecordAt(int32_t(at))) {
                if (!sub->cad || sub->carrier != c) break;
                ++at;
            }
    }
    // Lines left over after the last layer, such as that of a deleted layer, also make the list
    // stale.
    return at == texts.size();
}

void LayersWin::Rebuild(OBJ_Object* page) {
    // Resetting the list also drops the selection, the caret and the scroll position, which is why
    // Synchronise rebuilds only when UpToDate says no.
    Empty();
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, __FILE__, __LINE__); c;
         c = OBJ_GetNextSiblingTrace(c, __FILE__, __LINE__)) {
        if (!Listed(c)) continue;
        // The expanded mark is read from the layer's view property, which Expand writes, so an
        // open layer stays open when the list is built again.
        LineRecord r{c, nullptr, 0, int16_t(ISL_GetViewProperty(nullptr, c, kViewExpanded) ? 1 : 0)};
        AddLine(r, Name(c), StateOf(c, page));
        if (r.expanded)
            for (OBJ_Object* cad : CadLayers(c))
                AddLine(LineRecord{cad, c, 1, 0}, Name(cad), ISL_GetViewProperty(nullptr, cad, kViewShown) ? kShown : kHidden);
    }
    lastLineCount_ = states_.size();
}

void LayersWin::Synchronise() {
    if (!list_) return;
    OBJ_Object* page = Page();
    const uint32_t id = page ? OBJ_GetObjectIDTrace(page, __FILE__, __LINE__) : 0;
    // Pages are told apart by id, with 0 for no page. Losing the page therefore empties the list
    // once, and further calls without a page do nothing.
    if (id != lastPage_) {
        lastPage_ = id;
        Empty();
    }
    if (!page) return;
    if (!UpToDate(page)) Rebuild(page);
}

std::vector<int32_t> LayersWin::Selection() const {
    std::vector<int32_t> out;
    const int32_t n = list_ ? int32_t(Send(list_, win::LB_GETCOUNT)) : 0;
    // LB_GETSEL gives a positive number for a selected line, 0 for an unselected one and -1 on
    // error, so the test takes in only selected lines. The result is in ascending order, which
    // Colour and Consolidate use to pick their first line.
    for (int32_t i = 0; i < n; ++i)
        if (Send(list_, win::LB_GETSEL, uintptr_t(i)) > 0) out.push_back(i);
    return out;
}

int32_t LayersWin::Caret() const { return list_ ? int32_t(Send(list_, win::LB_GETCARETINDEX)) : -1; }

// A CAD layer's visibility is set with no window given, an engine layer's in the bound window. An
// engine layer without kMayShowHide is passed over silently. The line's state is left to the
// caller.
void LayersWin::ShowLayer(const LineRecord& r, bool show) {
    if (r.cad) {
        ISL_SetViewProperty(nullptr, r.layer, kViewShown, show ? 1 : 0);
    } else if (Flags(r.layer) & kMayShowHide) {
        if (show) VIW_ShowLayer(docwin_, r.layer);
        else VIW_HideLayer(docwin_, r.layer);
    }
}

void LayersWin::Refresh() {
    if (docwin_) CSU_ViewRefresh(docwin_, Page());
    if (list_) win::InvalidateRect(list_, nullptr, true);
}

void LayersWin::Toggle() {
    for (int32_t i : Selection()) {
        LineRecord* r = RecordAt(i);
        if (!r) continue;
        // An active line counts as shown, so toggling state 2 gives 0, and toggling again gives 1,
        // not 2.
        const bool shown = states_[size_t(i)] != kHidden;
        ShowLayer(*r, !shown);
        states_[size_t(i)] = shown ? kHidden : kShown;
    }
}

void LayersWin::Activate(int32_t caret) {
    LineRecord* r = RecordAt(caret);
    OBJ_Object* page = Page();
    if (!r || r->cad || !r->layer || !page) return;
    // A page has one active raster layer and one active edit layer, held in separate properties.
    // Activating one kind leaves the other as it was.
    const bool raster = Raster(r->layer);
    const int32_t id = raster ? kActiveRaster : kActiveEdit;
    // The command is a switch: a layer that isn't active becomes so and is shown, while one that
    // already is has the property set back to 0.
    if (ISL_GetViewProperty(docwin_, page, id) != VXLPARAM(r->layer)) {
        ISL_SetViewProperty(docwin_, page, id, VXLPARAM(r->layer));
        VIW_ShowLayer(docwin_, r->layer);
    } else {
        ISL_SetViewProperty(docwin_, page, id, 0);
    }
    for (int32_t i : Selection())
        if (LineRecord* s = RecordAt(i)) ShowLayer(*s, true);
    const int32_t before = states_[size_t(caret)];
    states_[size_t(caret)] = before == kActive ? kShown : kActive;
    // Only one line of a kind may be marked active. With states 2, 1, 2 for an edit, an edit and a
    // raster layer, activating the middle one gives 1, 2, 2: the first steps down to shown and the
    // raster layer keeps its mark.
    for (size_t i = 0; i < states_.size(); ++i) {
        LineRecord* o = RecordAt(int32_t(i));
        if (int32_t(i) != caret && states_[i] == kActive && o && !o->cad && Raster(o->layer) == raster)
            states_[i] = kShown;
    }
}

void LayersWin::Expand(int32_t caret, bool expand) {
    LineRecord* r = RecordAt(caret);
    // CAD lines can't be expanded, and a layer already in the wanted form is left alone, so its
    // CAD lines are never added twice.
    if (!r || r->cad || bool(r->expanded) == expand) return;
    const int32_t state = states_[size_t(caret)];
    // The new head is copied from the record, and name and state are saved too, because the old
    // record is deleted below before the new line is added.
    const LineRecord head{r->layer, nullptr, 0, int16_t(expand ? 1 : 0)};
    const std::string name = Name(r->layer);
    if (!expand)
        while (const LineRecord* sub = RecordAt(caret + 1)) {
            if (!sub->cad || sub->carrier != head.layer) break;
            delete sub;
            Send(list_, win::LB_DELETESTRING, uintptr_t(caret + 1));
            states_.erase(states_.begin() + caret + 1);
        }
    delete r;
    // A list box has no message to change a line's text, so turning "+" into "-" means deleting
    // the line and inserting it again at the same index.
    Send(list_, win::LB_DELETESTRING, uintptr_t(caret));
    states_.erase(states_.begin() + caret);
    AddLine(head, name, state, caret);
    // The new line comes in unselected, so the selection lost with the old one is set again.
    Send(list_, win::LB_SETSEL, 1, caret);
    if (expand) {
        int32_t at = caret + 1;
        for (OBJ_Object* cad : CadLayers(head.layer)) AddLine(LineRecord{cad, head.layer, 1, 0}, Name(cad), kShown, at++);
    }
    ISL_SetViewProperty(nullptr, head.layer, kViewExpanded, expand ? 1 : 0);
}

void LayersWin::Consolidate() {
    MSG_DispInfo(2634, MSG_BOX_INFORMATION, 0, 0);
    OBJ_Object* target = nullptr;
    for (int32_t i : Selection()) {
        LineRecord* r = RecordAt(i);
        if (!r || r->cad || !ISL_GetProperty(r->layer, DOC_PROP_EDIT_DATA)) continue;
        if (!target) {
            target = r->layer;
            continue;
        }
        ISL_LayerConsolidate(target, r->layer);
    }
    if (!target) return;
    if (auto* edit = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(target, DOC_PROP_EDIT_DATA))) DOC_Set(edit, DOC_SET_MODIFIED, 0, 0);
    DOC_Set(target, DOC_SET_MODIFIED, 0, 0);
    ISL_LayerSimplify(target);
    // Only the mark is cleared here; the CAD lines stay in the list box. The next UpToDate then
    // meets a CAD line where it wants a layer or the end, and so has the list rebuilt.
    for (size_t i = 0; i < states_.size(); ++i)
        if (LineRecord* r = RecordAt(int32_t(i)); r && r->layer == target) r->expanded = 0;
}

void LayersWin::Colour() {
    const std::vector<int32_t> chosen = Selection();
    LineRecord* first = chosen.empty() ? nullptr : RecordAt(chosen[0]);
    if (!first || !docwin_) return;
    // The popup opens on the colour of the first selected line. CAD layers keep theirs without a
    // window, engine layers keep one per document window.
    const VXLPARAM start = ISL_GetViewProperty(first->cad ? nullptr : docwin_, first->layer, kViewColour);
    // The popup is the engine's own, from the module that holds its dialogs.
    const VXLPARAM r = DLG_DialogBoxParamUI(VIW_GetInstance(), "SelectColourPopup", container_, VIW_SelectColourProc, start);
    if (r == -1) {
        MSG_DispError(-1, 1245, 1245, VXLPARAM("SetColourPopup"), 0);
        return;
    }
    // -1 was a dialog that couldn't be opened; any other answer but 1 leaves the colours alone
    // without a message.
    if (r != 1) return;
    const VXLPARAM colour = VXLPARAM(VIW_GetLayerColour());
    if (!colour) return;
    for (int32_t i : chosen) {
        LineRecord* l = RecordAt(i);
        if (!l) continue;
        if (l->cad) {
            ISL_SetViewProperty(nullptr, l->layer, kViewColour, colour);
            continue;
        }
        ISL_SetViewProperty(docwin_, l->layer, kViewColour, colour);
        // An engine layer's colour is also set in the windows that these two properties of the
        // document window name, where there are any.
        for (int32_t other : {123, 151})
            if (auto* w = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin_, other)))
                ISL_SetViewProperty(w, l->layer, kViewColour, colour);
    }
    Refresh();
}

// Activation, information, move, compare, expand and contract work on the caret line alone. Show,
// hide, toggle, colour and consolidate work on the whole selection. Unknown ids do nothing.
void LayersWin::Command(uint32_t id) {
    const int32_t caret = Caret();
    OBJ_Object* page = Page();
    switch (id) {
    case LAYER_ACTIVE:
    case LAYER_INACTIVE: Activate(caret); Refresh(); break;
    case LAYER_DISPLAY:
    case LAYER_SHOW:
        for (int32_t i : Selection())
            if (LineRecord* r = RecordAt(i)) ShowLayer(*r, true), states_[size_t(i)] = kShown;
        Refresh();
        break;
    case LAYER_HIDE:
        for (int32_t i : Selection())
            if (LineRecord* r = RecordAt(i)) ShowLayer(*r, false), states_[size_t(i)] = kHidden;
        Refresh();
        break;
    case LAYER_TOGGLE: Toggle(); Refresh(); break;
    case LAYER_COLOUR: Colour(); break;
    case LAYER_INFO:
        if (LineRecord* r = RecordAt(caret); r && !r->cad) {
            COM_GUI gui;
            COM_InitGUI(&gui);
            gui.hwnd = list_;
            DLG_DocumentInfo(r->layer, &gui);
        }
        break;
    case LAYER_MOVE:
        if (LineRecord* r = RecordAt(caret); r && !r->cad && docwin_) {
            VIW_SetProperty(docwin_, 120, 4);
            viw_MoveKnownLayer(docwin_, r->layer);
        }
        break;
    case LAYER_COMPARE:
        if (LineRecord* r = RecordAt(caret); r && !r->cad && docwin_) DLG_LayerCompare(docwin_);
        break;
    case LAYER_EXPAND: Expand(caret, true); break;
    case LAYER_CONTRACT: Expand(caret, false); break;
    case LAYER_CONSOLIDATE: Consolidate(); break;
    default: break;
    }
    (void)page;
}

MenuFacts LayersWin::FactsOfSelection() const {
    MenuFacts f;
    f.lineCount = states_.size();
    OBJ_Object* page = Page();
    f.pageHasActiveEdit = page && ISL_GetViewProperty(docwin_, page, kActiveEdit) != 0;
    std::vector<int32_t> chosen = Selection();
    // Without a selection the caret line stands in, so the menu still has a line to judge by.
    if (chosen.empty() && Caret() >= 0) chosen.push_back(Caret());
    for (int32_t i : chosen) {
        const LineRecord* r = RecordAt(i);
        if (!r) continue;
        LineFacts l;
        l.cad = r->cad != 0;
        l.shown = states_[size_t(i)] != kHidden;
        l.expanded = r->expanded != 0;
        if (!l.cad) {
            l.flags = Flags(r->layer);
            l.carriesCad = !CadLayers(r->layer).empty();
            l.alreadyActive = page && (ISL_GetViewProperty(docwin_, page, kActiveRaster) == VXLPARAM(r->layer) ||
                                       ISL_GetViewProperty(docwin_, page, kActiveEdit) == VXLPARAM(r->layer));
            l.raster = Raster(r->layer);
            // The record may be absent, in which case both colour words stay 0 and the colour
            // command isn't refused. Indexes count from 0, so c[1] and c[4] are the second and
            // fifth words.
            if (const auto* c = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(docwin_, r->layer, kViewColours))) {
                l.colours = c[1];
                l.colourWord5 = c[4];
            }
            l.hasEditData = ISL_GetProperty(r->layer, DOC_PROP_EDIT_DATA) != 0;
        }
        f.selected.push_back(l);
    }
    return f;
}

void LayersWin::Menu(int32_t x, int32_t y) {
    OBJ_Object* page = Page();
    if (!docwin_ || !page || states_.empty()) return;
    if (OBJ_Object* first = OBJ_GetFirstChildTrace(page, __FILE__, __LINE__))
        if (OBJ_Object* child = OBJ_GetFirstChildTrace(first, __FILE__, __LINE__)) VIW_SetActiveLayer(child, docwin_, 0, 1);
    if (states_.size() < 2) {
        // The click goes straight to the list box's own procedure, past Handle, so it moves the
        // selection without the extra repaint that Handle asks for.
        win::CallWindowProc(listProc_, list_, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 0);
        win::CallWindowProc(listProc_, list_, win::WM_LBUTTONUP, 0, 0);
    }
    if (Selection().empty()) {
        Send(list_, win::LB_SETTOPINDEX, 0);
        Send(list_, win::LB_SETSEL, 1, Caret() < 0 ? 0 : Caret());
    }
    OBJ_Object* popup = CFG_GetPopupMenu(1);
    auto* items = popup ? reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(popup, 6)) : nullptr;
    os::menu::HMENU menu = os::menu::CreatePopupMenu();
    if (!menu) return;
    if (items) RES_BuildSingleMenu(menu, items, 1, 0);
    // The full menu is built first and the commands that don't fit the selection are then taken
    // out. Separators are tidied only after this, since the deletions can leave them side by side
    // or at an end.
    for (uint32_t id : PrunedCommands(FactsOfSelection())) os::menu::DeleteMenu(menu, id, os::menu::MF_BYCOMMAND);
    // The first submenu (new layers) stays only with an available command in it.
    if (os::menu::HMENU sub = os::menu::GetSubMenu(menu, 0); sub && !RES_TestPopupCommands(nullptr, sub))
        os::menu::DeleteMenu(menu, 0, os::menu::MF_BYPOSITION);
    RES_RemoveExtraSeparators(menu);
    if (os::menu::GetMenuItemCount(menu) > 0) {
        HWND owner = container_;
        // Within a browser's document window, that window's parent is made the menu's owner.
        if (owner && win::GetClassName(owner) == "Internet Explorer_Server") owner = win::GetParent(owner);
        win::Point p{x, y};
        // The mouse message gave a point in the list's own area, but TrackPopupMenu wants screen
        // coordinates.
        win::ClientToScreen(list_, &p);
        const uint32_t chosen =
            os::menu::TrackPopupMenu(menu, os::menu::TPM_RETURNCMD | os::menu::TPM_RIGHTBUTTON, p.x, p.y, 0, owner, nullptr);
        // TPM_RETURNCMD makes the call return the chosen id, or 0 if the menu was dismissed. The
        // id is sent to the list as a message, which Handle turns into a Command call.
        if (chosen) Send(list_, chosen);
    }
    os::menu::DestroyMenu(menu);
}

void LayersWin::PaintIcons() {
    os::Handle dc = os::bitmap::GetDC(list_);
    if (!dc) return;
    os::Handle mem = gdi::CreateCompatibleDC(dc);
    const int32_t top = int32_t(Send(list_, win::LB_GETTOPINDEX));
    for (size_t line = size_t(std::max(top, 0)); line < states_.size(); ++line) {
        const int32_t y = kLineHeight * (int32_t(line) - top) + 1;
        const bool selected = Send(list_, win::LB_GETSEL, line) > 0;
        const os::Handle bitmap = states_[line] == kActive ? activeBitmap_ : states_[line] == kShown ? shownBitmap_ : 0;
        os::bitmap::BitmapObject b{};
        if (!bitmap || !mem || !os::bitmap::GetObject(bitmap, &b)) {
            // WHITENESS reads no source, so it needs no bitmap or memory context. It wipes the
            // icon place of a hidden line, where an older icon could still stand.
            gdi::StretchBlt(dc, 1, y, 18, 14, 0, 0, 0, 0, 0, gdi::WHITENESS);
            continue;
        }
        const os::Handle old = gdi::SelectObject(mem, bitmap);
        // SRCAND keeps the dark parts of the bitmap on a light background. On a selected, dark
        // line MERGEPAINT ORs in the inverted bitmap, so the same parts come out light.
        gdi::StretchBlt(dc, 1, y, 18, 14, mem, 0, 0, b.width, b.height, selected ? gdi::MERGEPAINT : gdi::SRCAND);
        // The bitmap must be taken out of the memory context again, since GDI can neither delete
        // it nor select it elsewhere while it is in use there.
        gdi::SelectObject(mem, old);
    }
    if (mem) gdi::DeleteDC(mem);
    os::bitmap::ReleaseDC(list_, dc);
}

intptr_t LayersWin::ListProc(HWND list, uint32_t message, uintptr_t wp, intptr_t lp) {
    auto* self = reinterpret_cast<LayersWin*>(win::GetWindowLongPtr(list, win::GWLP_USERDATA));
    if (!self || !self->listProc_) return win::DefWindowProc(list, message, wp, lp);
    // The list box's answers are pointer-wide (item data), so not an HRESULT frame.
    os::activex::ModuleGuard guard(os::activex::ThisModule());
    // This procedure is called by the window system, through which a C++ exception must not pass.
    // Running out of memory ends the message with 0.
    try {
        return self->Handle(message, wp, lp);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

intptr_t LayersWin::Handle(uint32_t message, uintptr_t wp, intptr_t lp) {
    // The command ids run from 1213 to 1229, well above the list box's own messages, so they can
    // be sent as messages to this window. Unused numbers in the range, such as 1216, reach Command
    // and are ignored there.
    if (message >= LAYER_ACTIVE && message <= LAYER_CONSOLIDATE) {
        Command(message);
        return 0;
    }
    switch (message) {
    case win::WM_PAINT: {
        if (font_) Send(list_, os::controls::WM_SETFONT, uintptr_t(font_), 0);
        // The order matters: the lines are brought in step first so that the list box draws
        // current text, and the icons come last because its own painting would cover them.
        Synchronise();
        const intptr_t r = win::CallWindowProc(listProc_, list_, message, wp, lp);
        PaintIcons();
        return r;
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP: {
        const intptr_t r = win::CallWindowProc(listProc_, list_, message, wp, lp);
        // A list box draws selection changes directly, without a paint message, and that would
        // wipe the icons. Invalidating it brings a full paint, which draws them again.
        win::InvalidateRect(list_, nullptr, true);
        return r;
    }
    case win::WM_LBUTTONDBLCLK: {
        const intptr_t r = win::CallWindowProc(listProc_, list_, message, wp, lp);
        const int32_t caret = Caret();
        if (caret >= 0 && size_t(caret) < states_.size()) {
            // The selected layers toggle; the line at the caret follows its own flip.
            const int32_t flipped = states_[size_t(caret)] == kHidden ? kShown : kHidden;
            // The flipped value was taken before this call because Toggle may change the same
            // entry. Read afterwards, a selected caret line would be flipped back.
            Toggle();
            states_[size_t(caret)] = flipped;
            Refresh();
        }
        return r;
    }
    // The coordinates are signed 16-bit halves, so a point left of or above the window stays
    // negative: a high half of 0xFFFF is -1, not 65535. The list box itself never sees this
    // message.
    case win::WM_RBUTTONDOWN: Menu(int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)); return 0;
    default: return win::CallWindowProc(listProc_, list_, message, wp, lp);
    }
}

HRESULT RegisterLayersWin() {
    return ctl::RegisterControl<LayersWin>({"About Quorel Layers Window", "Quorel Layers Window ActiveX Control", 1,
                       ctl::AboutOwner::MainWindow}, QUORELLAYERSWINLib_Library());
}

} // namespace vx::layerpane
