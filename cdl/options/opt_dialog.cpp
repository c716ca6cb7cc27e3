// The options dialog: construction, the node list, the page shown, the six buttons and
// the entry that runs it.
#include "opt_dialog.h"

#include "cdl_app.h"

#include <cstring>
#include <exception>

#include "cdl_banner.h"
#include "opt_state.h"
#include "threed_pages.h"
#include "vx/csu.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/isl_display3d.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/viw.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

namespace {
// Runs a modal options dialog from construction to save. iCDL_Options makes a COptionsDlg,
// BuildGroups fills nodes_ and loads the pages, and Run opens the window, whose messages Proc
// hands to Init, Command and ShowPage. The object is found again from its window handle through
// State().dialogs. pages_ owns the pages, while nodes_ holds plain pointers to them in list order.
// Nodes must be added before the window exists, and changeMask decides which groups SaveGroups(0)
// stores once it has closed.
enum : int32_t {
    kCaptionGlobal = 3772, kUiSave = 49, kUiViewSetAll = 66,
    kDefId = 10109,
    kPropCurrentPage = 107, kViewPropEditLayer = 18, kViewPropColourMode = 35,
};
constexpr int32_t kButtonTexts[][2] = {{kOk, 377}, {kCancel, 151}, {kSetAll, 741}, {kSave, 516}, {kReset, 490},
                                       {kHelp, 314}};
// Group pages, each a plain page of its own template and help id.
constexpr int32_t kGroupPages[][3] = {{1, 509, 453},  {2, 510, 454},  {16, 511, 456}, {32, 514, 455},
                                      {4, 513, 457},  {8, 512, 458},  {64, 515, 476}};
} // namespace

COptionsDlg::COptionsDlg(int32_t g, COM_GUI* owner, uint32_t groupMask, int32_t startValue)
    : global(g), groups(groupMask), start(startValue), owner_(owner) {
    // A class name that CreatePage cannot make is skipped, so Page() later returns null for it and
    // callers have to test for that.
    for (size_t i = 0; i < kPageClassCount; ++i)
        if (CInsertedDlg* p = CreatePage(kPageClasses[i])) pages_.emplace_back(p);
    // These pages share one class name, so Page() cannot tell them apart; GroupPageOf finds them
    // by template id.
    for (const auto& gp : kGroupPages) pages_.emplace_back(new CInsertedDlg(gp[1], gp[2]));
    // Only global mode allocates a map here, and ownMap_ records that the destructor has to free
    // it.
    if (global) {
        map = VXLPARAM(MPL_AllocMap());
        ownMap_ = map != 0;
    }
    // Without an owner, a document window or a current page the view fields stay null. BuildGroup
    // then adds no local group and ApplyView returns at once.
    if (owner_) docWin = COM_GetDocWinObject(owner_);
    if (docWin) currentPage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docWin, kPropCurrentPage));
    if (docWin && currentPage) {
        // One property is kept twice: display at full width, because it is used as a record
        // pointer, and colourMode as its low 32 bits.
        display = ISL_GetViewProperty(docWin, currentPage, kViewPropColourMode);
        colourMode = int32_t(display);
        editLayer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docWin, currentPage, kViewPropEditLayer));
    }
}

COptionsDlg::~COptionsDlg() {
    // WM_DESTROY has normally erased the entry and zeroed hwnd_; this covers an object that goes
    // away while still registered, so that no later message finds a dead pointer.
    if (hwnd_) State().dialogs.erase(hwnd_);
    if (ownMap_) MPL_FreeMap(reinterpret_cast<void*>(map));
}

COptionsDlg* COptionsDlg::FromWindow(ow::HWND w) {
    auto& d = State().dialogs;
    auto it = d.find(w);
    return it == d.end() ? nullptr : it->second;
}

CInsertedDlg* COptionsDlg::Page(const char* className) const {
    for (const auto& p : pages_)
        if (std::strcmp(p->ClassName(), className) == 0) return p.get();
    return nullptr;
}

CInsertedDlg* GroupPageOf(const std::vector<std::unique_ptr<CInsertedDlg>>& pages, int32_t templateId) {
    for (const auto& p : pages)
        if (p->TemplateId() == templateId && std::strcmp(p->ClassName(), "CInsertedDlg") == 0) return p.get();
    return nullptr;
}

// Refuses a null page, and refuses any node once the window exists, because the list rows made in
// Init carry indices into nodes_ that a later change would put out of step. Returns 1 when the
// node was added.
int32_t COptionsDlg::AddNode(CInsertedDlg* page, CInsertedDlg* parent, const std::string& label,
                             const std::string& group) {
    if (hwnd_ || !page) return 0;
    nodes_.push_back(OptionNode{page, page->TemplateId(), parent, label, group});
    return 1;
}

void COptionsDlg::RemoveNode(int32_t templateId) {
    if (hwnd_) return;
    // Walks from the back so that an erase does not shift entries still to be visited; every node
    // of the template goes, not just the first.
    for (size_t i = nodes_.size(); i-- > 0;)
        if (nodes_[i].templateId == templateId) nodes_.erase(nodes_.begin() + ptrdiff_t(i));
}

int32_t COptionsDlg::BuildGroups(int32_t load, int32_t addNodes) {
    // A group takes part only if its bit was asked for and its feature is configured. SaveGroups
    // repeats the same test, so a group that was not built is not stored either.
    for (uint32_t bit : kGroupOrder)
        if ((groups & bit) && CFG_UIconfigured(GroupFeature(bit))) BuildGroup(*this, bit, load, addNodes, 0);
    return 1;
}

// Stores the groups by calling BuildGroup with load 0. Without force an empty changeMask ends it
// at once and only changed groups are stored; with force every configured group of the dialog is.
void COptionsDlg::SaveGroups(int32_t force) {
    if (!changeMask && !force) return;
    for (uint32_t bit : kGroupOrder) {
        if (!(groups & bit) || !CFG_UIconfigured(GroupFeature(bit))) continue;
        // Edit and Tools pages both work on the CFG_TOOL settings, so an Edit change stores Tools
        // as well. With changeMask 0x1000000 the Edit group matches by its own bit and the Tools
        // group by this second test.
        const bool changed = (changeMask & GroupChangeBit(bit)) ||
                             (bit == kGroupTools && (changeMask & kChangedEdit));
        if (force || changed) BuildGroup(*this, bit, 0, 0, force);
    }
}

// Turns the change bits into at most one window update. code starts at -1 for no update; 1035 is
// set first and the weaker 0 does not replace it. Mask 0x5 sets the horizontal range and updates
// with 1035, mask 0x4 sets the range and updates with 0, and mask 0x100 alone updates nothing.
void COptionsDlg::ApplyView(int32_t threeD) {
    if (!docWin || !currentPage) return;
    const uint32_t m = changeMask;
    if (threeD) Apply3D();
    const ow::HWND window = ow::HWND(ISL_GetProperty(docWin, ISL_WINPROP_WINDOW));
    int32_t code = -1;
    if (m & (0x1 | 0x200 | 0x2 | 0x800)) code = 1035;
    if (m & 0x4) {
        const bool on = ISL_GetViewProperty(docWin, currentPage, DOC_VIEW_HORZ_BAR) == 1;
        // By the Win32 rule a range whose two ends are equal hides the scroll bar, so 0 to 0
        // switches it off and 0 to 10000 shows it.
        ow::SetScrollRange(window, ow::SB_HORZ, 0, on ? 10000 : 0, true);
        if (code < 0) code = 0;
    }
    if (m & 0x8) {
        const bool on = ISL_GetViewProperty(docWin, currentPage, DOC_VIEW_VERT_BAR) == 1;
        ow::SetScrollRange(window, ow::SB_VERT, 0, on ? 10000 : 0, true);
        if (code < 0) code = 0;
    }
    if ((m & 0x20) && code < 0) code = 0;
    if (code >= 0) VIW_UpdateWindow(docWin, code);
}

// The 3D view's own refreshes: automatic rotation, and the part colour and surface
// rendering the 3D modelling library keeps per page.
void COptionsDlg::Apply3D() {
    const uint32_t m = changeMask;
    const int32_t pageId = int32_t(OBJ_GetObjectIDTrace(currentPage, __FILE__, __LINE__));
    if (m & 0x4000) CSU_ViewSetAutospin(docWin, currentPage, 3871);
    if (m & 0x2000) {
        const auto* d = reinterpret_cast<const ISL_Display3D*>(
            ISL_GetViewProperty(docWin, currentPage, ISL_VIEWPROP_DISPLAY3D));
        // A missing display record counts as any mode other than 1 and sends 1525.
        CSU_DoCommand(d && d->viewMode == 1 ? 1526 : 1525, 0, docWin, currentPage, 0, 0);
    }
    // The cast of a null page is null too, so without this page the two refreshes above still
    // happen and only the part colour and rendering are left out.
    const auto* view = dynamic_cast<const S3DViewOptionsPage*>(Page("S3DViewOptionsPage"));
    if (!view) return;
    if (m & 0x8000) {
        // Engine colours carry red in the high byte and hold black as 0xFFFFFF and white as
        // 0: the library takes the channels of the screen colour.
        const uint32_t c = view->PartColour() & 0xFFFFFF;
        // Only the two extremes are swapped. 0 becomes 0xFFFFFF and is sent as 255, 255, 255;
        // 0xFF0000 passes unchanged as 255, 0, 0.
        const uint32_t screen = c == 0 ? 0xFFFFFF : c == 0xFFFFFF ? 0 : c;
        ACIS_PreProcess(12, pageId, int32_t((screen >> 16) & 0xFF), int32_t((screen >> 8) & 0xFF),
                        int32_t(screen & 0xFF));
    }
    if (m & 0x10000) ACIS_PreProcess(13, pageId, view->Rendering());
}

// The current page's view settings go to every other loaded page of the document.
void COptionsDlg::ApplyToAllPages() {
    static const int32_t kCopied[] = {1, 2, 3, 4, 5, 6, 7, 10, 12, 13, 14, 16, 34, 49};
    // currentPage must not be null here. BuildGroup checks it before the local groups, which are
    // the callers, can run.
    OBJ_Object* doc = OBJ_GetParentTrace(currentPage, __FILE__, __LINE__);
    if (!doc) return;
    // Asks whether a child is loaded before fetching it, and ends at the first one that is not.
    for (OBJ_Object* p = OBJ_IsFirstChildLoadedTrace(doc, __FILE__, __LINE__)
                             ? OBJ_GetFirstChildTrace(doc, __FILE__, __LINE__) : nullptr;
         p; p = OBJ_IsNextSiblingLoadedTrace(p, __FILE__, __LINE__) ? OBJ_GetNextSiblingTrace(p, __FILE__, __LINE__)
                                                                    : nullptr) {
        if (p == currentPage || OBJ_GetTypeTrace(p, __FILE__, __LINE__) != OBJ_TYPE_PAGE) continue;
        // Reads from the current page, so the pages' own ApplyView must have written the new
        // values there first.
        for (int32_t id : kCopied) ISL_SetViewProperty(docWin, p, id, ISL_GetViewProperty(docWin, currentPage, id));
        DOC_Set(p, DOC_SET_MAPS, VXLPARAM(docWin), 0);
    }
}

// Shows the node at an index into nodes_, which is not a list row number. The title is cleared and
// the old page hidden before the index is checked, so a bad index returns 0 with an empty page
// area.
int32_t COptionsDlg::ShowPage(int32_t index) {
    const ow::HWND banner = ow::GetDlgItem(hwnd_, kBanner);
    STitleBanner::SetTitle(banner, "");
    if (current_ >= 0 && current_ < int32_t(nodes_.size()) && nodes_[size_t(current_)].page->Window())
        ow::ShowWindow(nodes_[size_t(current_)].page->Window(), ow::SW_HIDE);
    if (index < 0 || index >= int32_t(nodes_.size()) || !nodes_[size_t(index)].page) return 0;
    OptionNode& n = nodes_[size_t(index)];
    const bool root = !n.parent;
    // In global mode a root node is a group page with an empty label, so the group's name serves
    // as its title. Local root nodes are real pages with labels of their own.
    STitleBanner::SetTitle(banner, root && global ? n.group : n.label);
    STitleBanner::SetGroupText(banner, n.group);
    ow::InvalidateRect(banner, nullptr, true);
    ow::HWND w = n.page->Create(hwnd_);
    if (w) {
        ow::MoveWindow(w, pageRect_.left, pageRect_.top, pageRect_.right - pageRect_.left,
                       pageRect_.bottom - pageRect_.top, true);
        ow::ShowWindow(w, ow::SW_SHOW);
    }
    current_ = index;
    // Finds the row by its item data and not by position, so the selection is right whatever order
    // the list box keeps. In Win32 LB_SETCURSEL sends no LBN_SELCHANGE, so this does not come back
    // through Command.
    for (int32_t i = 0, n2 = int32_t(od::SendDlgItemMessage(hwnd_, kTree, ow::LB_GETCOUNT, 0, 0)); i < n2; ++i)
        if (od::SendDlgItemMessage(hwnd_, kTree, ow::LB_GETITEMDATA, uintptr_t(i), 0) == index)
            od::SendDlgItemMessage(hwnd_, kTree, ow::LB_SETCURSEL, uintptr_t(i), 0);
    ow::SetFocus(ow::GetDlgItem(hwnd_, kTree));
    return 1;
}

// Global mode leaves the buttons where the template puts them and hides Set All. Local modes hide
// Save and Reset and centre the remaining three or four in one row.
void COptionsDlg::LayoutButtons() {
    auto item = [&](int32_t id) { return ow::GetDlgItem(hwnd_, id); };
    if (!CFG_UIconfigured(kUiSave))
        for (int32_t id : {kSave, kReset}) ow::ShowWindow(item(id), ow::SW_HIDE);
    if (global) {
        ow::ShowWindow(item(kSetAll), ow::SW_HIDE);
        return;
    }
    // These are equality tests, not mask tests: a dialog of the View group together with another
    // group gets no Set All button.
    const bool viewRow = (groups == kGroupView && CFG_UIconfigured(kUiViewSetAll)) || groups == kGroup3D;
    for (int32_t id : {kSave, kReset}) ow::ShowWindow(item(id), ow::SW_HIDE);
    std::vector<int32_t> row = {kOk, kCancel};
    if (viewRow) {
        row.push_back(kSetAll);
        // Set All is enabled when the page passes either validation or has a next sibling; without
        // a current page it is disabled.
        const bool valid = currentPage && (DOC_Validate(currentPage, 14, 0, 0) || DOC_Validate(currentPage, 15, 0, 0) ||
                                           OBJ_GetNextSiblingTrace(currentPage, __FILE__, __LINE__));
        ow::EnableWindow(item(kSetAll), valid);
    } else {
        ow::ShowWindow(item(kSetAll), ow::SW_HIDE);
    }
    row.push_back(kHelp);
    ow::Rect ok{}, client{};
    ow::GetWindowRect(item(kOk), &ok);
    // MoveWindow wants coordinates of the dialog's client area, so OK's screen corner is
    // converted. Only its y is used, which keeps the row at the template's height.
    ow::Point at{ok.left, ok.top};
    ow::ScreenToClient(hwnd_, &at);
    ow::GetClientRect(hwnd_, &client);
    const int32_t w = ok.right - ok.left, h = ok.bottom - ok.top, gap = w / 3;
    // With OK 90 wide and four buttons the gap is 30 and the total 4 * 90 + 3 * 30 = 450. In a
    // client area 600 wide the row starts at x 75 and the buttons stand at 75, 195, 315 and 435.
    const int32_t total = int32_t(row.size()) * w + int32_t(row.size() - 1) * gap;
    int32_t x = (client.right - client.left - total) / 2;
    for (int32_t id : row) {
        ow::MoveWindow(item(id), x, at.y, w, h, true);
        x += w + gap;
    }
}

bool COptionsDlg::Init(ow::HWND d) {
    // The handle and the map entry come first, because ShowPage and the control calls below need
    // hwnd_ and later messages reach this object through the map.
    hwnd_ = d;
    State().dialogs[d] = this;
    DLG_InitDialogFont(d, 0);
    // A caption of 0 keeps the template's own title, as for the File group with a start value
    // other than 10.
    int32_t caption = 0;
    if (global) caption = kCaptionGlobal;
    else if (groups == kGroupTools) caption = start == 1 ? 611 : start == 2 ? 608 : 610;
    else if (groups == kGroupView) caption = 761;
    else if (groups == kGroupEdit) caption = 607;
    else if (groups == kGroup3D) caption = 3321;
    else if (groups == kGroupFile && start == 10) caption = 393;
    if (caption) ow::SetWindowText(d, cdl_LoadString(caption));
    for (const auto& b : kButtonTexts) cdl_SetDlgItemTextId(d, b[0], b[1]);
    STitleBanner::SetGroupText(ow::GetDlgItem(d, kBanner), cdl_LoadString(1257));
    ow::Rect r{};
    ow::HWND area = ow::GetDlgItem(d, kPageArea);
    ow::GetWindowRect(area, &r);
    ow::Point tl{r.left, r.top}, br{r.right, r.bottom};
    ow::ScreenToClient(d, &tl);
    ow::ScreenToClient(d, &br);
    // Leaves a margin of 2 inside the page area: a client rectangle from 150, 40 to 550, 340 gives
    // pages of 396 by 296 at 152, 42.
    pageRect_ = ow::Rect{tl.x + 2, tl.y + 2, br.x - 2, br.y - 2};
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const OptionNode& n = nodes_[i];
        const std::string text = (n.parent ? "    " : "") + (!n.parent && global ? n.group : n.label);
        const intptr_t at = od::SendDlgItemMessage(d, kTree, ow::LB_ADDSTRING, 0, intptr_t(text.c_str()));
        // The row carries its node index, which ShowPage and the kTree command read back; the row
        // number itself is not relied on.
        od::SendDlgItemMessage(d, kTree, ow::LB_SETITEMDATA, uintptr_t(at), intptr_t(i));
    }
    int32_t first = -1;
    // A chosen null page matches no node, so first stays -1 and no page is shown. With nothing
    // chosen, global mode opens node 1, since node 0 is normally a group page, and local modes
    // open node 0.
    if (firstChosen_) {
        for (size_t i = 0; i < nodes_.size(); ++i)
            if (nodes_[i].page == firstPage_) first = int32_t(i);
    } else {
        first = global ? 1 : 0;
    }
    if (first >= 0 && first < int32_t(nodes_.size())) ShowPage(first);
    LayoutButtons();
    // The default id equals kPageArea, which Command does not handle, and not kOk.
    ow::SendMessage(d, od::DM_SETDEFID, uintptr_t(kDefId), 0);
    return true;
}

bool COptionsDlg::OkProcessing() {
    // Validates all the created pages before any is read, so a refusal leaves no page's values
    // half taken over. The refusing page is brought to the front for the user to correct.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        CInsertedDlg* p = nodes_[i].page;
        if (p->Window() && !p->Validate()) {
            ShowPage(int32_t(i));
            return false;
        }
    }
    for (const auto& p : pages_)
        if (p->Window()) p->ReadControls();
    return true;
}

bool COptionsDlg::Command(int32_t id, int32_t code) {
    switch (id) {
    case kOk:
        if (OkProcessing()) od::EndDialog(hwnd_, 1);
        return true;
    case kCancel: od::EndDialog(hwnd_, 2); return true;
    case kHelp:
        if (current_ >= 0 && nodes_[size_t(current_)].page->Window())
            COM_CallHelp(COM_GetFrameWnd(), 1, nodes_[size_t(current_)].page->HelpId());
        return true;
    case kSave:
        for (const auto& p : pages_)
            if (p->Initialised()) p->ReadControls();
        SaveGroups(1);
        // Everything is stored now, so an OK without further changes finds an empty mask and saves
        // nothing again.
        changeMask = 0;
        // Result 4 makes iCDL_Options build a new dialog, whose strings are then loaded afresh.
        if (languageChanged) od::EndDialog(hwnd_, 4);
        return true;
    case kReset:
        // Values are reloaded first and put into the controls last; the other way round the
        // controls would go on showing the old values.
        BuildGroups(1, 0);
        for (const auto& p : pages_) p->LoadSettings(1);
        for (const auto& p : pages_)
            if (p->Initialised()) p->ShowValues();
        ow::InvalidateRect(hwnd_, nullptr, true);
        changeMask = 0;
        return true;
    case kSetAll:
        // 0x100 is the bit the local groups test before ApplyToAllPages, and 0x1 asks ApplyView
        // for the 1035 update.
        changeMask |= 0x101;
        // A page that refuses its input keeps the dialog open, as OK does: nothing is saved.
        if (OkProcessing()) od::EndDialog(hwnd_, 1);
        else changeMask &= ~0x101u;
        return true;
    case kTree:
        if (code == ow::LBN_SELCHANGE) {
            const intptr_t at = od::SendDlgItemMessage(hwnd_, kTree, ow::LB_GETCURSEL, 0, 0);
            if (at < 0) return true;
            const intptr_t node = od::SendDlgItemMessage(hwnd_, kTree, ow::LB_GETITEMDATA, uintptr_t(at), 0);
            // Posted and not called, so the list box finishes its notification before ShowPage
            // changes its selection and focus. Choosing the node already shown does nothing.
            if (node >= 0 && node < intptr_t(nodes_.size()) && node != current_)
                ow::PostMessage(hwnd_, kShowNodeMessage, uintptr_t(node), 0);
        }
        return true;
    default: return false;
    }
}

intptr_t COptionsDlg::Proc(ow::HWND d, uint32_t m, uintptr_t wp, intptr_t lp) {
    // WM_INITDIALOG carries the object pointer given by Run, since the map has no entry until
    // Init. Messages that come earlier find no object and return 0.
    COptionsDlg* self = m == od::WM_INITDIALOG ? reinterpret_cast<COptionsDlg*>(lp) : FromWindow(d);
    if (!self) return 0;
    switch (m) {
    case od::WM_INITDIALOG: return self->Init(d) ? 1 : 0;
    case ow::WM_COMMAND: return self->Command(int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF)) ? 1 : 0;
    case kShowNodeMessage: return self->ShowPage(int32_t(wp));
    case ow::WM_DESTROY:
        State().dialogs.erase(d);
        self->hwnd_ = 0;
        return 0;
    default: return 0;
    }
}

intptr_t COptionsDlg::Run() {
    const ow::HWND owner = owner_ ? ow::HWND(owner_->hwnd) : 0;
    // The window classes must exist before the dialog is created, or controls of those classes in
    // the templates could not be made.
    RegisterPageWindowClasses();
    STitleBanner::Register();
    return od::DialogBoxParam(Instance(), uint32_t(kOptionsTemplate), owner, &COptionsDlg::Proc, intptr_t(this));
}

} // namespace vx::cdl

extern "C" __attribute__((visibility("default"))) int32_t iCDL_Options(VXLPARAM global, COM_GUI* owner,
                                                                       int32_t groups, int32_t start) {
    using vx::cdl::COptionsDlg;
    // Catches everything, because an exception must not leave through the C interface. The result
    // is 1 after OK, Cancel or an exception alike.
    try {
        bool rebuilt = false;
        for (;;) {
            COptionsDlg dlg(global ? 1 : 0, owner, uint32_t(groups), start);
            // Set before BuildGroups, which may replace it with kModeFontRemap.
            dlg.mode = global ? vx::cdl::kModeGlobal : vx::cdl::kModeView;
            dlg.BuildGroups(1, 1);
            // Comes after BuildGroups because the Tools group chooses a first page itself and
            // would override this one.
            if (rebuilt) dlg.SetFirstPage(dlg.Page("SInterfacePropPage"));
            const intptr_t r = dlg.Run();
            // Save has already stored the settings before ending with 4, so the old dialog is
            // dropped without another save.
            if (r == 4) {
                rebuilt = true;
                continue;
            }
            // The state word that would make a result of 0 save is never written: 0 saves nothing.
            if (r == 1) dlg.SaveGroups(0);
            break;
        }
    } catch (const vx::cdl::SException& e) {
        vx::cdl::cdl_ReportException(&e);
    } catch (const std::exception& e) {
        vx::cdl::cdl_ReportException(e);
    } catch (...) {
        vx::cdl::cdl_ReportException(nullptr);
    }
    return 1;
}
