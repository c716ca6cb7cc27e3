// The parts and assemblies explorer. Answers of both plug-ins are global memory blocks of
// theirs: every count is checked against its block before a word is read, a short answer
// leaves the tree as it was, and each block is freed once.
#include "model_explorer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "cdl_app.h"
#include "os/icon.h"
#include "os/menu.h"
#include "threed_support.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/dlg.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/res.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;
namespace og = os::gmem;
using oc::HTREEITEM;

namespace {

constexpr uint32_t kTemplate = 492;
constexpr int32_t kHelpContext = 1281;
constexpr int32_t kExchangeTree = 3;

// The tree map lets the static window procedure get from a window handle back to its object.
// Subclass adds the entry; WM_NCDESTROY or the destructor takes it out.
struct ExplorerState {
    SModelExplorerWnd* open = nullptr;
    std::map<HWND, SPartsAndAssemblyTree*> trees;
} g_explorer;

// The exchange plug-in's record for one command.
struct Record {
    // The same words carry the question and the answer. The constructor sets the command and the
    // document window id, the caller fills what else the command needs, and after Run the list
    // commands leave a count in w[9] and block handles in w[10] to w[12], while command 5 leaves
    // its result in w[3].
    int32_t w[14] = {};
    explicit Record(int32_t command, int32_t docwinId) { w[0] = command, w[1] = docwinId; }
    int32_t Run() { return EX3D_Process(kExchangeTree, w); }
};

// Codes 500 to 505 have consecutive messages, so 503 gives 3694 + 3 = 3697. Any other code falls
// back to message 3700.
std::string FaceTypeName(int32_t code) {
    return MessageText(code >= 500 && code <= 505 ? 3694 + (code - 500) : 3700, 80);
}

// Pictures of the item images (document, part, face) and of the two states.
os::Handle Picture(int32_t kind) {
    os::icon::Image im;
    im.width = im.height = 16;
    im.bitCount = 32;
    // The image starts fully masked out, and put() clears the mask bit of each pixel it colours,
    // so whatever a kind does not draw stays transparent. An unknown kind therefore yields an
    // empty picture, not a failure.
    im.colour.assign(256, 0xFFFFFFFF);
    im.mask.assign(256, 1);
    auto put = [&](int x, int y, uint32_t c) { im.colour[size_t(y) * 16 + x] = c, im.mask[size_t(y) * 16 + x] = 0; };
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) {
            const bool edge = x == 2 || x == 13 || y == 2 || y == 13;
            switch (kind) {
            case 0: if (edge || y == 5) put(x, y, 0xFF404080); break;       // document, assembly
            case 1: put(x, y, edge ? 0xFF204020 : 0xFF60A060); break;      // part
            // Keeps only the half of the square on or below the diagonal from (2,12) to (12,2),
            // and of that only its outline, which gives a triangle.
            case 2: if (x + y >= 14 && (edge || x + y == 14)) put(x, y, 0xFF806020); break;   // face
            case 3: if (edge || (x - y == 1 || x + y == 15)) put(x, y, 0xFF000000); break;    // shown
            case 4: if (edge) put(x, y, 0xFF808080); break;                                   // hidden
            default: break;
            }
        }
    return os::icon::CreateIconFromImage(im);
}

void AddPicture(oc::HIMAGELIST list, int32_t kind) {
    if (os::Handle icon = Picture(kind)) {
        // The image list makes its own copy of the icon, so the icon is destroyed here at once.
        // The index of a picture is simply the order in which it was added.
        oc::ImageList_AddIcon(list, icon);
        os::icon::DestroyIcon(icon);
    }
}

// GetKeyState sets the high bit while a key is down, which makes the signed result negative.
bool KeyDown(int vk) { return ow::GetKeyState(vk) < 0; }

} // namespace

SModelExplorerWnd* ModelExplorer() { return g_explorer.open; }

// ---- the plug-ins' answers ----

std::optional<SolidStructure> ParseSolidStructure(const uint8_t* data, size_t size) {
    // The block is a counted list of part ids followed by one counted list of face codes for each
    // part. The words 2, 11, 12, 1, 500, 0 give the parts 11 and 12, the first with one face of
    // code 500 and the second with none. Words after the last list are ignored.
    const std::vector<int32_t> w = WordsOf(data, size);
    size_t at = 0;
    auto take = [&](int32_t* v) {
        if (at >= w.size()) return false;
        *v = w[at++];
        return true;
    };
    auto list = [&](std::vector<int32_t>* out) {
        int32_t n = 0;
        // The count is compared with the words left after it, before anything is copied. Since
        // take() never moves past the end, the subtraction cannot wrap.
        if (!take(&n) || n < 0 || size_t(n) > w.size() - at) return false;
        out->assign(w.begin() + at, w.begin() + at + n);
        at += size_t(n);
        return true;
    };
    SolidStructure s;
    if (!list(&s.parts)) return std::nullopt;
    // A model without parts still has one face list, which belongs to the whole model; FillSolid
    // hangs it directly under the root.
    const size_t blocks = s.parts.empty() ? 1 : s.parts.size();
    s.faces.resize(blocks);
    for (size_t i = 0; i < blocks; ++i)
        if (!list(&s.faces[i])) {
            // a model without parts may come without its face block
            if (s.parts.empty() && at == w.size()) return s.faces.clear(), s;
            return std::nullopt;
        }
    return s;
}

// Takes over the blocks named in r[10] to r[12]: they are freed whether or not the answer is
// usable, and the caller gets only copies. An empty optional means a refused answer, an empty
// vector a valid answer with no entries.
std::optional<std::vector<ExchangeEntry>> TakeExchangeAnswer(int32_t r[14], bool withKinds) {
    const int32_t count = r[9];
    const og::HGLOBAL ids = og::HGLOBAL(uint32_t(r[10])), kinds = og::HGLOBAL(uint32_t(r[11])),
                      names = og::HGLOBAL(uint32_t(r[12]));
    const std::vector<int32_t> idWords = BlockWords(ids), kindWords = BlockWords(kinds),
                               nameWords = BlockWords(names);
    // A count of zero needs no blocks at all. Otherwise the ids are required, the kinds only when
    // the caller asked for them, and the names are optional but must cover the count if they are
    // there.
    bool ok = count >= 0 && (count == 0 || (ids && idWords.size() >= size_t(count)));
    if (ok && withKinds && count > 0) ok = kinds && kindWords.size() >= size_t(count);
    if (ok && names && count > 0) ok = nameWords.size() >= size_t(count);
    std::vector<ExchangeEntry> out;
    if (ok) {
        out.resize(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            out[size_t(i)].id = idWords[size_t(i)];
            out[size_t(i)].kind = withKinds ? kindWords[size_t(i)] : 0;
            // The names block does not hold text but one further handle per entry, each leading to
            // a block with the name.
            if (names) out[size_t(i)].name = FromUiAnsi(BlockName(og::HGLOBAL(uint32_t(nameWords[size_t(i)]))).c_str());
        }
    }
    // Names first, then the arrays; a name handle is taken only from within its block.
    const size_t nameCount = std::min(nameWords.size(), size_t(std::max(count, 0)));
    for (size_t i = 0; i < nameCount; ++i) FreeBlock(og::HGLOBAL(uint32_t(nameWords[i])));
    FreeBlock(ids), FreeBlock(kinds), FreeBlock(names);
    // Clearing the handles keeps a second pass over the same record from freeing the blocks again.
    r[10] = r[11] = r[12] = 0;
    if (!ok) return std::nullopt;
    return out;
}

// Starts from the full configured menu and collects the commands to delete from it. When none is
// set, no menu is opened at all.
MenuPrune ExplorerMenuPrune(const MenuFacts& f) {
    MenuPrune p;
    if (!f.solid) p.removed = {kCmdTransformReset, kCmdTransformationWin};
    if (f.selected > 1) {
        // A face or the document row among several selected items leaves nothing that applies to
        // all of them.
        if (f.otherKind) return p.none = true, p;
        p.removed.insert({kCmdShowAll, kCmdHideAll});
        // A mixed selection keeps hide, show and toggle. When all items are in the same state,
        // only the command that changes it remains, so two hidden parts are offered show alone.
        if (f.shown && f.hidden) return p;
        if (f.hidden && !f.shown) p.removed.insert({kCmdHide, kCmdToggle});
        else p.removed.insert({kCmdShow, kCmdToggle});
        return p;
    }
    // With just the root selected, the facts were counted over the whole tree, so the commands for
    // everything apply. If nothing is hidden, show-all goes and hide-all stays; a mixture keeps
    // both, and toggle as well.
    if (f.selected == 1 && f.rootOnly) {
        p.removed.insert({kCmdHide, kCmdShow});
        if (f.shown && f.hidden) return p;
        p.removed.insert(kCmdToggle);
        p.removed.insert(f.hidden ? kCmdHideAll : kCmdShowAll);
        return p;
    }
    // One part or assembly gets a single command, hide or show, whichever would change its state.
    if (f.selected == 1 && !f.otherKind) {
        p.removed.insert({kCmdShowAll, kCmdHideAll, kCmdToggle});
        p.removed.insert(f.shown ? kCmdShow : kCmdHide);
        return p;
    }
    // Reached with nothing selected, or with a single item that can be neither shown nor hidden,
    // such as a face.
    p.none = true;
    return p;
}

// ---- the tree ----

SPartsAndAssemblyTree::~SPartsAndAssemblyTree() {
    if (hwnd_) g_explorer.trees.erase(hwnd_);
    // A tree control does not destroy the image lists set into it, so their owner must.
    if (images) oc::ImageList_Destroy(images);
    if (states) oc::ImageList_Destroy(states);
}

void SPartsAndAssemblyTree::Subclass(HWND h, SModelExplorerWnd* owner) {
    STreeCtrl::Subclass(h);
    owner_ = owner;
    // The map entry has to exist before the procedure is exchanged, because Proc finds its object
    // through it. SetWindowLongPtr returns the previous procedure, to which Proc passes on
    // whatever it does not handle itself.
    g_explorer.trees[h] = this;
    chained_ = reinterpret_cast<ow::WndProc>(ow::SetWindowLongPtr(h, ow::GWLP_WNDPROC, intptr_t(&Proc)));
}

void SPartsAndAssemblyTree::CreateImageLists() {
    images = oc::ImageList_Create(16, 16, 0, 3, 1);
    for (int k : {0, 1, 2}) AddPicture(images, k);
    // State index 1 is the shown picture and 2 the hidden one. The tree treats state index 0 as no
    // picture, which is what the document and face rows use.
    states = oc::ImageList_Create(16, 16, 0, 3, 1);
    for (int k : {4, 3, 4}) AddPicture(states, k);   // index 0 is never drawn
    Send(oc::TVM_SETIMAGELIST, oc::TVSIL_NORMAL, intptr_t(images));
    Send(oc::TVM_SETIMAGELIST, oc::TVSIL_STATE, intptr_t(states));
}

HTREEITEM SPartsAndAssemblyTree::Insert(HTREEITEM parent, const std::string& text, int32_t image, int32_t stateImage,
                                        bool button, ExplorerNode node) {
    // The item stores the node's plain address as its parameter. The nodes are held one by one
    // through unique_ptr, so growth of the vector does not move them and the address stays good
    // until DeleteAll.
    nodes_.push_back(std::make_unique<ExplorerNode>(std::move(node)));
    oc::TvInsert in;
    in.parent = parent ? parent : oc::TVI_ROOT;
    in.after = parent ? oc::TVI_LAST : oc::TVI_FIRST;
    in.item.mask = oc::TVIF_TEXT | oc::TVIF_IMAGE | oc::TVIF_PARAM | oc::TVIF_STATE | oc::TVIF_CHILDREN;
    in.item.text = text;
    in.item.image = image;
    // Claiming a child makes the control draw an expand button before any child exists. Opening it
    // then sends the notice on which LoadChildren fetches the real ones.
    in.item.children = button ? 1 : 0;
    in.item.state = oc::IndexToStateImageMask(uint32_t(stateImage));
    in.item.stateMask = oc::TVIS_STATEIMAGEMASK;
    in.item.param = intptr_t(nodes_.back().get());
    return HTREEITEM(Send(oc::TVM_INSERTITEMW, 0, intptr_t(&in)));
}

// Yields null for a null item or a failed query, so callers test the result. The node still
// belongs to the tree and must not be kept beyond DeleteAll.
ExplorerNode* SPartsAndAssemblyTree::NodeOf(HTREEITEM item) const {
    if (!item) return nullptr;
    oc::TvItem it;
    it.mask = oc::TVIF_PARAM | oc::TVIF_HANDLE;
    it.item = item;
    if (!Send(oc::TVM_GETITEMW, 0, intptr_t(&it))) return nullptr;
    return reinterpret_cast<ExplorerNode*>(it.param);
}

int32_t SPartsAndAssemblyTree::StateImage(HTREEITEM item) const {
    // The state picture's index sits in bits 12 to 15 of the item state, so 0x2000 reads back as
    // 2, hidden.
    return int32_t((uint32_t(Send(oc::TVM_GETITEMSTATE, item, oc::TVIS_STATEIMAGEMASK)) & oc::TVIS_STATEIMAGEMASK) >> 12);
}

void SPartsAndAssemblyTree::SetStateImage(HTREEITEM item, int32_t image) const {
    oc::TvItem it;
    it.mask = oc::TVIF_STATE | oc::TVIF_HANDLE;
    it.item = item;
    it.state = oc::IndexToStateImageMask(uint32_t(image));
    // Limiting the mask to the state picture leaves selection, expansion and the other state bits
    // of the item alone.
    it.stateMask = oc::TVIS_STATEIMAGEMASK;
    Send(oc::TVM_SETITEMW, 0, intptr_t(&it));
}

void SPartsAndAssemblyTree::MarkSelected(HTREEITEM item) const {
    oc::TvItem it;
    it.mask = oc::TVIF_STATE | oc::TVIF_HANDLE;
    it.item = item;
    // Sets the selected bit on the item itself instead of moving the caret, so that several items
    // can carry it at the same time.
    it.state = it.stateMask = oc::TVIS_SELECTED;
    Send(oc::TVM_SETITEMW, 0, intptr_t(&it));
}

HTREEITEM SPartsAndAssemblyTree::Root() const { return HTREEITEM(Send(oc::TVM_GETNEXTITEM, oc::TVGN_ROOT, 0)); }
HTREEITEM SPartsAndAssemblyTree::Child(HTREEITEM i) const { return HTREEITEM(Send(oc::TVM_GETNEXTITEM, oc::TVGN_CHILD, i)); }
HTREEITEM SPartsAndAssemblyTree::NextSibling(HTREEITEM i) const { return HTREEITEM(Send(oc::TVM_GETNEXTITEM, oc::TVGN_NEXT, i)); }
HTREEITEM SPartsAndAssemblyTree::ParentOf(HTREEITEM i) const { return HTREEITEM(Send(oc::TVM_GETNEXTITEM, oc::TVGN_PARENT, i)); }

// Collects the handles first, so callers can change items while they loop over the result. Only
// items already inserted are found, not the children of an assembly that was never loaded.
std::vector<HTREEITEM> SPartsAndAssemblyTree::All() const {
    std::vector<HTREEITEM> out;
    for (HTREEITEM i = Root(); i; i = GetNextItemEx(i, 15)) out.push_back(i);
    return out;
}

HTREEITEM SPartsAndAssemblyTree::FindById(int32_t id, bool directChildrenOfRoot) const {
    // Face ids are just positions counted from 1, so the third face of a part could be mistaken
    // for the part with id 3. Solid models with parts avoid this by searching only the rows
    // directly under the root.
    if (directChildrenOfRoot) {
        for (HTREEITEM c = Child(Root()); c; c = NextSibling(c))
            if (ExplorerNode* n = NodeOf(c); n && n->id == id) return c;
        return 0;
    }
    for (HTREEITEM i : All())
        if (ExplorerNode* n = NodeOf(i); n && n->kind != kNodeDocument && n->id == id) return i;
    return 0;
}

// Reads the selected items back from the control into the cached list. Menus, show/hide and
// deselection work from that list, so this has to follow every change of the selection.
void SPartsAndAssemblyTree::RebuildSelection() {
    selection.clear();
    for (HTREEITEM i : All())
        if (IsSelected(i)) selection.push_back(i);
}

// The nodes go last: until the control has deleted its items, their parameters still point to
// them.
void SPartsAndAssemblyTree::DeleteAll() {
    selection.clear();
    Send(oc::TVM_DELETEITEM, 0, intptr_t(oc::TVI_ROOT));
    nodes_.clear();
}

intptr_t SPartsAndAssemblyTree::Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto it = g_explorer.trees.find(h);
    if (it == g_explorer.trees.end()) return ow::DefWindowProc(h, m, wp, lp);
    SPartsAndAssemblyTree* self = it->second;
    // Copied to a local because WM_NCDESTROY removes the map entry and still has to reach the
    // previous procedure afterwards.
    const ow::WndProc next = self->chained_;
    switch (m) {
    case ow::WM_LBUTTONDOWN: {
        oc::TvHitTest ht;
        // Both coordinates are signed 16-bit values packed into one word; without the cast a
        // negative position would turn into a large positive one.
        ht.pt = ow::Point{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)};
        ow::CallWindowProc(next, h, oc::TVM_HITTEST, 0, intptr_t(&ht));
        // A click on the state picture toggles that item and is swallowed here, so it does not
        // change the selection. Clicks elsewhere go on to the control.
        if (ht.item && (ht.flags & oc::TVHT_ONITEMSTATEICON) && self->owner_) {
            self->owner_->ToggleItem(ht.item);
            return 0;
        }
        break;
    }
    case ow::WM_KEYDOWN:
        // Space toggles the item at the caret only if it is a part, but the key is consumed in any
        // case.
        if (wp == ow::VK_SPACE && self->owner_) {
            const HTREEITEM caret = HTREEITEM(ow::CallWindowProc(next, h, oc::TVM_GETNEXTITEM, oc::TVGN_CARET, 0));
            if (ExplorerNode* n = self->NodeOf(caret); n && n->kind == kNodePart) self->owner_->ToggleItem(caret);
            return 0;
        }
        break;
    case ow::WM_RBUTTONDOWN:
        if (self->owner_) {
            // The message gives a position within the tree, while the popup menu wants screen
            // coordinates. The press is not passed on, so the menu acts on the selection as it
            // stands.
            ow::Point p{int16_t(lp & 0xFFFF), int16_t((lp >> 16) & 0xFFFF)};
            ow::ClientToScreen(h, &p);
            self->owner_->ContextMenu(p);
            return 0;
        }
        break;
    // The last message a window gets: the old procedure is put back and the entry removed before
    // the message is passed on, so no later lookup finds a tree whose window is gone.
    case ow::WM_NCDESTROY: {
        ow::SetWindowLongPtr(h, ow::GWLP_WNDPROC, intptr_t(next));
        g_explorer.trees.erase(h);
        return ow::CallWindowProc(next, h, m, wp, lp);
    }
    default: break;
    }
    return ow::CallWindowProc(next, h, m, wp, lp);
}

// ---- the window ----

SModelExplorerWnd::SModelExplorerWnd(HWND parent, OBJ_Object* d, OBJ_Object* p)
    : SToolWindow(kTemplate, parent), pageId(ObjectId(p)), docwinId(ObjectId(d)) {
    // The ids handed to the plug-ins are derived from these two objects, so all four values have
    // to change together, as OnUpdate does.
    docwin = d;
    page = p;
}

bool SModelExplorerWnd::OnInitDialog() {
    SDialog::OnInitDialog();
    ow::SendMessage(hwnd_, os::dialog::DM_SETDEFID, kExplorerTab, 0);
    RES_AdjustSystemMenu(hwnd_);
    tab.Attach(Item(kExplorerTab));
    // The procedure is hooked and the image lists are set before Fill inserts the first item.
    // Outside a 3D view the tree simply stays empty.
    tree.Subclass(Item(kExplorerTree), this);
    SetTitleId(3462);
    tab.InsertTabId(0, 3461);
    tab.AddControl(tree.Handle(), 0);
    tab.SelectTab(0);
    Layout();
    tree.CreateImageLists();
    if (In3DView(docwin, page)) Fill();
    RestorePlacement(hwnd_, kPlaceModelExplorer, 2);
    return true;
}

void SModelExplorerWnd::Layout() {
    ow::Rect c;
    ow::GetClientRect(hwnd_, &c);
    const int32_t w = c.right - c.left, h = c.bottom - c.top;
    // The clamps to zero matter for a very small window. With a client area of 200 by 300 and a
    // tab row 20 high, the tab becomes 198 by 298 and the tree 194 by 272.
    ow::SetWindowPos(tab.Handle(), 0, 1, 1, std::max(0, w - 2), std::max(0, h - 2), ow::SWP_NOZORDER | ow::SWP_SHOWWINDOW);
    if (tab.Send(oc::TCM_GETCURSEL) == 0) {
        ow::Rect item{};
        tab.Send(oc::TCM_GETITEMRECT, 0, intptr_t(&item));
        ow::SetWindowPos(tree.Handle(), 0, 3, 3, std::max(0, w - 6), std::max(0, h - (item.bottom - item.top) - 8),
                         ow::SWP_NOZORDER);
    }
}

void SModelExplorerWnd::Fill() {
    if (IsSolidModelPage(page)) FillSolid();
    else FillExchange();
}

// Assemblies get the document picture and an expand button, everything else the part picture. The
// given state goes into both the node and the state picture, which must agree.
void SModelExplorerWnd::InsertEntries(HTREEITEM parent, const std::vector<ExchangeEntry>& entries, bool shown) {
    for (const ExchangeEntry& e : entries) {
        ExplorerNode n;
        n.id = e.id, n.kind = e.kind, n.shown = shown ? 1 : 0, n.name = e.name;
        tree.Insert(parent, e.name, e.kind == kNodeAssembly ? 0 : 1, shown ? 1 : 2, e.kind == kNodeAssembly, n);
    }
}

void SModelExplorerWnd::FillExchange() {
    Record top(0, docwinId);
    top.Run();
    const auto entries = TakeExchangeAnswer(top.w, true);
    // Nothing has been inserted yet at this point, so a refused answer adds no root row either.
    if (!entries) return;
    char base[260] = {};
    OBJ_Object* storage = page ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE)) : nullptr;
    if (storage) FLR_GetBaseFilename(storage, base);
    ExplorerNode root;
    root.kind = kNodeDocument;
    const HTREEITEM r = tree.Insert(0, FromUiAnsi(base), 0, 0, false, root);
    InsertEntries(r, *entries, true);
    // Expanding every level once loads it (the tree's own expand-all passes over items
    // whose children are not there yet).
    ExpandLoading(r);
    tree.CollapseAll(r);
    tree.Send(oc::TVM_EXPAND, oc::TVE_EXPAND, intptr_t(r));
    // Must come after the loading of all levels: the selected and hidden ids may belong to nested
    // items, and FindById sees only what is in the tree.
    ApplyExchangeState(false);
}

// The expand message sends its notice before it returns, and OnMessage answers it with
// LoadChildren. The children are therefore in place when the loop below starts.
void SModelExplorerWnd::ExpandLoading(HTREEITEM item) {
    tree.Send(oc::TVM_EXPAND, oc::TVE_EXPAND, intptr_t(item));
    for (HTREEITEM c = tree.Child(item); c; c = tree.NextSibling(c)) ExpandLoading(c);
}

void SModelExplorerWnd::LoadChildren(HTREEITEM item) {
    ExplorerNode* n = tree.NodeOf(item);
    if (!n || n->kind != kNodeAssembly || n->loaded || tree.Child(item)) return;
    // Set before the question is asked, so an assembly with an empty or refused answer is not
    // asked for again at each expansion.
    n->loaded = true;
    Record ask(1, docwinId);
    ask.w[2] = n->id;
    ask.Run();
    // New children take over the state of their assembly; ApplyExchangeState marks the
    // individually hidden ones afterwards.
    if (const auto entries = TakeExchangeAnswer(ask.w, true)) InsertEntries(item, *entries, n->shown != 0);
}

// Command 2 returns the selected ids and command 3 the hidden ones, both without kinds. Hidden
// items are only marked in the tree, since the plug-in already knows their state. A refused list
// of hidden items is treated like an empty one.
void SModelExplorerWnd::ApplyExchangeState(bool showAllWhenNoneHidden) {
    Record selected(2, docwinId);
    selected.Run();
    if (const auto s = TakeExchangeAnswer(selected.w, false))
        for (const ExchangeEntry& e : *s)
            if (HTREEITEM i = tree.FindById(e.id, false)) tree.MarkSelected(i);
    Record hidden(3, docwinId);
    hidden.Run();
    const auto h = TakeExchangeAnswer(hidden.w, false);
    if (h && !h->empty()) {
        for (const ExchangeEntry& e : *h)
            if (HTREEITEM i = tree.FindById(e.id, false)) MarkTree(i, false, false);
    } else if (showAllWhenNoneHidden) {
        ShowHide(true, true);
    }
    tree.RebuildSelection();
}

void SModelExplorerWnd::FillSolid() {
    const og::HGLOBAL block = og::HGLOBAL(uint32_t(ACIS_PreProcess(7, pageId, 205)));
    // Both 0 and -1 stand for an answer without a block, so neither may be read or freed.
    if (!block || block == og::HGLOBAL(-1)) return;
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::optional<SolidStructure> s;
    if (og::Read(block, &data, &size)) s = ParseSolidStructure(data, size);
    // The parser has copied all it needs out of the block, so it can be freed before the result is
    // checked, and the early return leaks nothing.
    FreeBlock(block);
    if (!s) return;
    char base[260] = {};
    OBJ_Object* storage = page ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE)) : nullptr;
    if (storage) FLR_GetBaseFilename(storage, base);
    ExplorerNode root;
    root.kind = kNodeDocument;
    const HTREEITEM r = tree.Insert(0, FromUiAnsi(base), 0, 0, false, root);
    const auto* set3d = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    const bool faces = set3d && set3d->displayFaceInformation == 1;
    // Faces are numbered by position: the codes 500 and 503 become faces 1 and 2, each followed by
    // the text of its type. They get state index 0, hence no picture to click on.
    auto listFaces = [&](HTREEITEM under, const std::vector<int32_t>& codes) {
        for (size_t j = 0; j < codes.size(); ++j) {
            ExplorerNode f;
            f.id = int32_t(j + 1), f.kind = kNodeFace;
            tree.Insert(under, MessageText(3502, 80) + " " + std::to_string(j + 1) + " " + FaceTypeName(codes[j]), 2, 0,
                        false, f);
        }
    };
    for (size_t i = 0; i < s->parts.size(); ++i) {
        const int32_t id = s->parts[i];
        std::string name;
        const int32_t answer = ACIS_PreProcess(8, pageId, id);
        if (answer && answer != -1) name = FromUiAnsi(BlockName(og::HGLOBAL(uint32_t(answer))).c_str());
        // A part without a usable name is shown as message 3504 followed by its id.
        if (name.empty()) name = MessageText(3504, 80) + " " + std::to_string(id);
        ExplorerNode p;
        p.id = id, p.kind = kNodePart;
        const HTREEITEM item = tree.Insert(r, name, 1, 1, false, p);
        if (faces && i < s->faces.size()) listFaces(item, s->faces[i]);
    }
    // Without parts the single face list goes straight under the document row.
    if (faces && s->parts.empty() && !s->faces.empty()) listFaces(r, s->faces[0]);
    tree.Send(oc::TVM_EXPAND, oc::TVE_EXPAND, intptr_t(r));
    ApplySolidState(false);
}

// Query 206 gives the selected ids and 207 the hidden ones. They are looked up only among the
// root's direct children, and marking them does not call the plug-in again.
void SModelExplorerWnd::ApplySolidState(bool showAllWhenNoneHidden) {
    const og::HGLOBAL sel = og::HGLOBAL(uint32_t(ACIS_PreProcess(7, pageId, 206)));
    if (sel && sel != og::HGLOBAL(-1)) {
        if (const auto ids = BlockIdList(sel))
            for (int32_t id : *ids)
                if (HTREEITEM i = tree.FindById(id, true)) tree.MarkSelected(i);
        FreeBlock(sel);
    }
    const og::HGLOBAL hid = og::HGLOBAL(uint32_t(ACIS_PreProcess(7, pageId, 207)));
    if (hid && hid != og::HGLOBAL(-1)) {
        if (const auto ids = BlockIdList(hid))
            for (int32_t id : *ids)
                if (HTREEITEM i = tree.FindById(id, true)) MarkTree(i, false, false);
        FreeBlock(hid);
    } else if (showAllWhenNoneHidden) {
        ShowHide(true, true);
    }
    tree.RebuildSelection();
}

// Changes only the tree, never the model. The node's flag and the state picture are set together
// because ToggleItem decides by the picture and SetShown by the flag.
void SModelExplorerWnd::MarkTree(HTREEITEM item, bool shown, bool descendants) {
    if (ExplorerNode* n = tree.NodeOf(item)) n->shown = shown ? 1 : 0;
    tree.SetStateImage(item, shown ? 1 : 2);
    if (!descendants) return;
    for (HTREEITEM c = tree.Child(item); c; c = tree.NextSibling(c)) MarkTree(c, shown, true);
}

int32_t SModelExplorerWnd::ExchangeShow(int32_t id, bool hide) {
    Record r(5, docwinId);
    // On the way in this word asks for hiding (1) or showing (0); afterwards it holds the
    // plug-in's answer. Callers mark the item as shown only if it comes back 0, so the tree
    // follows the answer and not the request.
    r.w[3] = hide ? 1 : 0;
    r.w[5] = id;
    r.Run();
    return r.w[3];
}

void SModelExplorerWnd::ToggleItem(HTREEITEM item) {
    ExplorerNode* n = tree.NodeOf(item);
    if (!n || (n->kind != kNodePart && n->kind != kNodeAssembly)) return;
    // Only state picture 2 means hidden, so anything else is taken as shown and gets hidden.
    const bool hide = tree.StateImage(item) != 2;
    if (IsSolidModelPage(page)) {
        if (n->kind != kNodePart) return;
        ACIS_PreProcess(9, pageId, hide ? 1 : 0, 0, n->id, 0, 1);
        MarkTree(item, !hide, false);
        return;
    }
    const int32_t word3 = ExchangeShow(n->id, hide);
    MarkTree(item, word3 == 0, n->kind == kNodeAssembly);
}

// Calls the plug-in only for items whose state really changes, so running it over the whole tree
// costs little when most items already match.
void SModelExplorerWnd::SetShown(HTREEITEM item, bool shown, bool solid, bool withDescendants) {
    ExplorerNode* n = tree.NodeOf(item);
    if (!n) return;
    if (solid) {
        if (n->kind != kNodePart || (n->shown != 0) == shown) return;
        ACIS_PreProcess(9, pageId, shown ? 0 : 1, 0, n->id, 0, 1);
        MarkTree(item, shown, false);
        return;
    }
    if (n->kind != kNodePart && n->kind != kNodeAssembly) return;
    if ((n->shown != 0) != shown) {
        const int32_t word3 = ExchangeShow(n->id, !shown);
        MarkTree(item, word3 == 0, withDescendants && n->kind == kNodeAssembly);
    } else if (withDescendants && n->kind == kNodeAssembly) {
        // The assembly itself already has the wanted state, but items below it may differ, so
        // their marks are brought into line without a call.
        MarkTree(item, shown, true);
    }
}

void SModelExplorerWnd::ShowHide(bool shown, bool all) {
    const bool solid = IsSolidModelPage(page);
    const std::vector<HTREEITEM> items = all ? tree.All() : tree.selection;
    // When everything is handled, each descendant gets its own turn in the loop, so assemblies
    // need not carry theirs along. For a selection they must, as their children may not be
    // selected.
    for (HTREEITEM i : items) SetShown(i, shown, solid, !all);
}

// Flips each item by its own state, so a shown and a hidden part swap. It works on a multiple
// selection, or on the whole tree if only the root is selected; a single part does nothing here,
// and the menu does not offer it toggle.
void SModelExplorerWnd::Toggle() {
    const bool solid = IsSolidModelPage(page);
    std::vector<HTREEITEM> items;
    if (tree.selection.size() > 1) items = tree.selection;
    else if (tree.selection.size() == 1 && tree.selection[0] == tree.Root()) items = tree.All();
    for (HTREEITEM i : items) {
        ExplorerNode* n = tree.NodeOf(i);
        if (!n || (solid ? n->kind != kNodePart : (n->kind != kNodePart && n->kind != kNodeAssembly))) continue;
        SetShown(i, n->shown == 0, solid, false);
    }
}

// Judges by the page of the active document window and falls back to the explorer's own page when
// there is none.
bool SModelExplorerWnd::ActiveSolid() const {
    OBJ_Object* active = COM_GetActiveDocwin();
    OBJ_Object* p = active ? PageOfDocwin(active) : nullptr;
    return IsSolidModelPage(p ? p : page);
}

void SModelExplorerWnd::SelectInPlugin(HTREEITEM item, bool select, bool solid) {
    ExplorerNode* n = tree.NodeOf(item);
    if (!n || n->kind == kNodeDocument) return;
    const og::HGLOBAL list = NewIdList({n->id});
    if (solid) {
        if (n->kind == kNodePart || n->kind == kNodeFace) {
            // A face is addressed by its number within its part, so the part's id goes along as
            // owner. It stays 0 for a part and for a face directly under the root.
            int32_t owner = 0;
            if (n->kind == kNodeFace)
                if (ExplorerNode* p = tree.NodeOf(tree.ParentOf(item)); p && p->kind == kNodePart) owner = p->id;
            // Selecting and deselecting use two separate owner and list pairs of the same command,
            // and the pair not in use is given -1. The exchange record below follows the same
            // pattern in w[3] to w[6].
            if (select) ACIS_PreProcess(9, pageId, -1, 0, owner, int32_t(list), 0);
            else ACIS_PreProcess(9, pageId, owner, int32_t(list), -1, 0, 0);
        }
    } else {
        Record r(4, docwinId);
        if (select) r.w[3] = -1, r.w[5] = 0, r.w[6] = int32_t(list);
        else r.w[3] = 0, r.w[4] = int32_t(list), r.w[5] = -1;
        r.Run();
    }
    FreeBlock(list);
}

// Faces are released one at a time, because each call names the part that owns the face.
void SModelExplorerWnd::DeselectFaces() {
    for (HTREEITEM i : tree.selection)
        if (ExplorerNode* n = tree.NodeOf(i); n && n->kind == kNodeFace) SelectInPlugin(i, false, true);
}

// With Shift all selected items are sent again, and with Ctrl only the changed one, selected or
// released by its present state. A plain click releases the old selection and selects the new
// item. The cached list still holds the old selection during all this, so it is rebuilt only at
// the end.
void SModelExplorerWnd::OnSelChanged(const oc::NmTreeView& nm) {
    const bool solid = ActiveSolid();
    const HTREEITEM now = nm.newItem.item;
    if (KeyDown(ow::VK_SHIFT)) {
        for (HTREEITEM i : tree.All())
            if (tree.IsSelected(i)) SelectInPlugin(i, true, solid);
    } else if (KeyDown(ow::VK_CONTROL)) {
        if (now) SelectInPlugin(now, tree.IsSelected(now), solid);
    } else {
        if (solid) {
            DeselectFaces();
            // Unlike faces, parts share the owner 0 and can be released together with one list.
            std::vector<int32_t> parts;
            for (HTREEITEM i : tree.selection)
                if (ExplorerNode* n = tree.NodeOf(i); n && n->kind == kNodePart) parts.push_back(n->id);
            if (!parts.empty()) {
                const og::HGLOBAL list = NewIdList(parts);
                ACIS_PreProcess(9, pageId, 0, int32_t(list), -1, 0, 0);
                FreeBlock(list);
            }
        } else {
            std::vector<int32_t> ids;
            for (HTREEITEM i : tree.selection)
                if (ExplorerNode* n = tree.NodeOf(i); n && n->kind != kNodeDocument) ids.push_back(n->id);
            if (!ids.empty()) {
                const og::HGLOBAL list = NewIdList(ids);
                Record r(4, docwinId);
                r.w[3] = 0, r.w[4] = int32_t(list), r.w[5] = -1;
                r.Run();
                FreeBlock(list);
            }
        }
        if (now && now != tree.Root()) SelectInPlugin(now, true, solid);
    }
    tree.RebuildSelection();
}

// Gathers what ExplorerMenuPrune needs. Two selected parts with one of them hidden give selected
// 2, shown 1, hidden 1, which keeps hide, show and toggle in the menu.
MenuFacts SModelExplorerWnd::FactsOfSelection() const {
    MenuFacts f;
    f.solid = IsSolidModelPage(page);
    f.selected = int32_t(tree.selection.size());
    auto count = [&](HTREEITEM i) {
        ExplorerNode* n = tree.NodeOf(i);
        if (!n || (n->kind != kNodePart && n->kind != kNodeAssembly)) return false;
        (n->shown ? f.shown : f.hidden)++;
        return true;
    };
    if (f.selected == 1 && tree.selection[0] == tree.Root()) {
        f.rootOnly = true;
        // The result of count() is ignored here, so the document row and any faces do not turn the
        // selection into one of another kind.
        for (HTREEITEM i : tree.All()) count(i);
        return f;
    }
    for (HTREEITEM i : tree.selection)
        if (!count(i)) f.otherKind = true;
    return f;
}

void SModelExplorerWnd::ContextMenu(ow::Point screen) {
    if (!page || !In3DView(docwin, page)) return;
    const MenuPrune prune = ExplorerMenuPrune(FactsOfSelection());
    if (prune.none) return;
    os::menu::HMENU menu = os::menu::CreatePopupMenu();
    if (!menu) return;
    OBJ_Object* popup = CFG_GetPopupMenu(11);
    if (auto* items = popup ? reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(popup, 6)) : nullptr)
        RES_BuildSingleMenu(menu, items, 1, 0);
    for (uint32_t id : prune.removed) os::menu::DeleteMenu(menu, id, os::menu::MF_BYCOMMAND);
    // Deleting commands can leave separators side by side or at the ends, so this has to come
    // after the pruning.
    RES_RemoveExtraSeparators(menu);
    if (os::menu::GetMenuItemCount(menu) > 0) {
        // With TPM_RETURNCMD the menu returns the chosen id instead of posting it, and 0 if it was
        // dismissed. The id is sent on as an ordinary command, so it takes the same path through
        // OnCommand.
        const uint32_t chosen =
            os::menu::TrackPopupMenu(menu, os::menu::TPM_RETURNCMD | os::menu::TPM_RIGHTBUTTON, screen.x, screen.y, 0, hwnd_, nullptr);
        if (chosen) ow::SendMessage(hwnd_, ow::WM_COMMAND, chosen, 0);
    }
    os::menu::DestroyMenu(menu);
}

bool SModelExplorerWnd::OnCommand(int32_t id, int32_t code) {
    switch (id) {
    case kCmdHide: ShowHide(false, false); return true;
    case kCmdShow: ShowHide(true, false); return true;
    case kCmdShowAll: ShowHide(true, true); return true;
    case kCmdHideAll: ShowHide(false, true); return true;
    case kCmdToggle: Toggle(); return true;
    case kCmdTransformationWin:
        // The transformation commands act only on solid model pages; elsewhere they count as
        // handled and do nothing.
        if (IsSolidModelPage(page) && docwin)
            CDL_3DTransformation(reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, ISL_WINPROP_GUI)), docwin, page);
        return true;
    case kCmdTransformReset:
        if (IsSolidModelPage(page)) ACIS_PreProcess(10, pageId, 0, 0, 2);
        return true;
    case 9: COM_CallHelp(COM_GetFrameWnd(), 1, kHelpContext); return true;
    default: return SModelessDialog::OnCommand(id, code);
    }
}

bool SModelExplorerWnd::OnMessage(uint32_t m, uintptr_t wp, intptr_t lp, intptr_t* result) {
    switch (m) {
    case ow::WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const ow::NmHdr*>(lp);
        if (!hdr) return false;
        if (hdr->from == tree.Handle() && hdr->code == oc::TVN_ITEMEXPANDINGW) {
            const auto* n = reinterpret_cast<const oc::NmTreeView*>(lp);
            // Children are fetched just before the level opens. The zero result allows the
            // expansion to go ahead.
            if (n->action == oc::TVE_EXPAND) LoadChildren(n->newItem.item);
            *result = 0;
            return true;
        }
        if (hdr->from == tree.Handle() && hdr->code == oc::TVN_SELCHANGEDW) {
            OnSelChanged(*reinterpret_cast<const oc::NmTreeView*>(lp));
            *result = 0;
            return true;
        }
        if (hdr->from == tab.Handle() && hdr->code == oc::TCN_SELCHANGE) {
            tab.OnSelChange();
            return true;
        }
        return false;
    }
    case ow::WM_SIZE:
        // A minimised window has no useful client area, so the layout is left alone until it is
        // restored.
        if (wp != ow::SIZE_MINIMIZED) Layout();
        return false;
    case ow::WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<ow::MinMaxInfo*>(lp);
        const int32_t sw = ow::GetSystemMetrics(ow::SM_CXSCREEN), sh = ow::GetSystemMetrics(ow::SM_CYSCREEN);
        // The limits follow the screen: at 1920 by 1080 the window can be sized from 240 by 135 up
        // to 960 by 1080.
        if (mm) mm->minTrackSize = ow::Point{sw / 8, sh / 8}, mm->maxTrackSize = ow::Point{sw / 2, sh};
        *result = 0;
        return true;
    }
    case ow::WM_CLOSE: Close(); *result = 0; return true;
    case ow::WM_DESTROY:
        // The parent gets WM_DESTROY before its child windows are destroyed, so its placement can
        // still be read and the tree control still accepts the deletion of its items.
        KeepPlacement(hwnd_, kPlaceModelExplorer);
        if (OBJ_Object* active = COM_GetActiveDocwin()) COM_UI_Refresh(active);
        tree.DeleteAll();
        if (g_explorer.open == this) g_explorer.open = nullptr;
        return false;
    default: return SModelessDialog::OnMessage(m, wp, lp, result);
    }
}

void SModelExplorerWnd::Close() {
    // Has to precede DestroyWindow, since WM_DESTROY empties the selection from which the faces
    // are released.
    if (ActiveSolid()) DeselectFaces();
    if (COM_GetModelExplorerWnd() == hwnd_) COM_SetModelExplorerWnd(0);
    ow::DestroyWindow(hwnd_);
}

void SModelExplorerWnd::OnTextsChanged() {
    SetTitleId(3462);
    tab.SetTabTextId(0, 3461);
}

void SModelExplorerWnd::OnUpdate() {
    // Faces are released while the selection and the old page id are still there; after the next
    // lines both are gone.
    if (ActiveSolid()) DeselectFaces();
    tree.DeleteAll();
    docwin = COM_GetActiveDocwin();
    page = PageOfDocwin(docwin);
    pageId = ObjectId(page), docwinId = ObjectId(docwin);
    if (page && In3DView(docwin, page)) Fill();
}

// Drops the tree's selection and reads selected and hidden items anew. Passing true also brings
// items back to shown when the plug-in reports nothing hidden.
void SModelExplorerWnd::OnItemRefresh() {
    tree.ClearSelection(true);
    if (ActiveSolid()) ApplySolidState(true);
    else ApplyExchangeState(true);
}

} // namespace vx::cdl

using namespace vx::cdl;

extern "C" __attribute__((visibility("default"))) int32_t iCDL_PartsAndAssemblyExplorer(COM_GUI* gui, OBJ_Object* docwin,
                                                                                         OBJ_Object* page) try {
    // The command works as a switch: if an explorer is open, this call closes it and creates no
    // new one.
    if (VXHANDLE open = COM_GetModelExplorerWnd()) {
        COM_SetModelExplorerWnd(0);
        ow::DestroyWindow(open);
        if (docwin) COM_UI_Refresh(docwin);
        return 1;
    }
    auto* wnd = new (std::nothrow) SModelExplorerWnd(gui ? gui->hwnd : 0, docwin, page);
    if (!wnd) return 0;
    // Set before Create so that ModelExplorer() already finds the window while it is being
    // initialised.
    g_explorer.open = wnd;
    if (!wnd->Create() || !wnd->Handle()) {
        // WM_DESTROY clears this pointer, so if it still equals wnd, the window did not pass
        // through that handler and the object is deleted here. Otherwise wnd must not be touched
        // any more.
        if (g_explorer.open == wnd) {
            g_explorer.open = nullptr;
            delete wnd;
        }
        return 1;
    }
    ow::ShowWindow(wnd->Handle(), ow::SW_SHOW);
    COM_SetModelExplorerWnd(wnd->Handle());
    if (docwin) COM_UI_Refresh(docwin);
    return 1;
}
CDL_EXPORT_GUARD(1)
