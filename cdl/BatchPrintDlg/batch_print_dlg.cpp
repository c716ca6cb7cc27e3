// The batch print dialog and its export. The open dialog stays open across confirmations:
// each one opens the chosen files as documents and adds their rows, and the check refuses
// the names so the user can go on in another folder. Print hands the documents, in the
// rows' order, to the print library's batch print.
#include "batch_print_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "cdl_app.h"
#include "os/dialog.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;

namespace {

constexpr int32_t kTemplate = 9200, kList = 9201, kFrame = 9202, kPrint = 9203, kOptions = 9204, kGroup = 9206,
                  kFileTotal = 9207, kPageTotal = 9209, kHelp = 9, kHelpId = 1131;
constexpr int32_t kStdNameEdit = 1152, kStdTypeLabel = 1089, kStdTypeList = 1136, kStdReadOnly = 1040,
                  kStdListing = 1120, kStdNameLabel = 1090, kStdFolderLabel = 1091;
constexpr uint32_t kBufferChars = 4096;

// The hook is a static function and finds its dialog through this pointer. It is set only while
// the open dialog runs, so one batch print dialog can be served at a time.
CBatchPrintDlg* g_running = nullptr;

// Turns a caption such as "Print..." into "Print"; a text made of full stops only becomes empty.
std::string WithoutFullStops(std::string s) {
    while (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Holds edges, not a size: the calls that move windows take x2 - x1 and y2 - y1.
struct Box {
    int32_t x1, y1, x2, y2;
};

// A window's rectangle in its parent's client coordinates.
Box WindowIn(HWND window, HWND parent) {
    ow::Rect r{};
    ow::GetWindowRect(window, &r);
    ow::Point a{r.left, r.top}, b{r.right, r.bottom};
    ow::ScreenToClient(parent, &a);
    ow::ScreenToClient(parent, &b);
    return Box{a.x, a.y, b.x, b.y};
}

// The file's storage: the name at byte 0, the folder at byte 260 of the file record; a
// part longer than its field is refused, never cut.
OBJ_Object* StorageOf(const std::string& ansiPath) {
    FLR_FileSpec spec{};
    const size_t k = ansiPath.find_last_of("\\/");
    // The root keeps its separator: "/a.pdf" splits into "/" and "a.pdf", while "/x/a.pdf" splits
    // into "/x" and "a.pdf". A bare name has an empty folder.
    const std::string folder = k == std::string::npos ? std::string() : ansiPath.substr(0, k == 0 ? 1 : k);
    const std::string name = k == std::string::npos ? ansiPath : ansiPath.substr(k + 1);
    // Must come before FLR_SplitPath, which fills the two fixed fields without being told their
    // sizes. A part as long as its field is refused too, because the closing zero needs a byte.
    if (name.empty() || name.size() >= sizeof spec.name || folder.size() >= sizeof spec.folder) return nullptr;
    if (FLR_SplitPath(ansiPath.c_str(), spec.folder, spec.name) < 0) return nullptr;
    spec.vRefNum = 0;
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// The full name the file layer composes for a document's source file.
std::string DocumentPath(OBJ_Object* document) {
    OBJ_Object* root = document ? OBJ_GetRootTrace(document, VX_HERE) : nullptr;
    auto* source = root ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(root, DOC_PROP_SOURCE)) : nullptr;
    // Each failure here gives an empty string, which equals no row's path, so FindDocument passes
    // over such a document.
    if (!source) return {};
    char folder[FLR_FULLNAME_SIZE] = {}, base[FLR_FULLNAME_SIZE] = {}, full[FLR_FULLNAME_SIZE] = {};
    if (!FLR_GetPath(source, folder) || !FLR_GetBaseFilename(source, base)) return {};
    if (FLR_FullFileName(full, folder, base) < 0) return {};
    // Converted back to the encoding of the rows' text, since FindDocument compares the two
    // strings directly.
    return FromUiAnsi(full);
}

} // namespace

CBatchPrintDlg* CBatchPrintDlg::Running() { return g_running; }

CBatchPrintDlg::CBatchPrintDlg() = default;

// DoModal has normally released the documents already; OnDestroy then finds no list and does
// nothing. The pointer is cleared only if it still names this object.
CBatchPrintDlg::~CBatchPrintDlg() {
    if (g_running == this) g_running = nullptr;
    OnDestroy();
}

void CBatchPrintDlg::DoModal() {
    // 4096 * 3 + 4 = 12292 bytes, filled with zeros, so the dialog starts without a preset name
    // and has room for many selected names.
    std::vector<char> buffer(kBufferChars * 3 + 4, '\0');
    od::OpenFileName ofn;
    ofn.owner = ow::HWND(COM_GetFrameWnd());
    ofn.instance = Instance();
    ofn.file = buffer.data();
    ofn.fileSize = uint32_t(buffer.size());
    ofn.flags = od::OFN_EXPLORER | od::OFN_ALLOWMULTISELECT | od::OFN_ENABLETEMPLATE | od::OFN_ENABLEHOOK;
    ofn.custData = reinterpret_cast<intptr_t>(this);
    ofn.hook = &HookProc;
    // "#9200" is the text form of a numeric resource id. The string has to outlive the call below
    // because the record holds only a pointer to its characters.
    const std::string templ = "#" + std::to_string(kTemplate);
    ofn.templateName = templ.c_str();
    g_running = this;
    // The result is ignored: OnFileNameOK takes the files while the dialog is up and never accepts
    // them, so nothing is left to collect afterwards.
    od::GetOpenFileName(&ofn);
    // Cleared after the call returns, so messages sent while the window closes still reach the
    // object. The documents are released last, when no row refers to them any more.
    g_running = nullptr;
    OnDestroy();
}

// Runs for the template's child window inside the open dialog. It returns 1 for what it has
// handled and 0 to leave the message to the dialog's own processing.
intptr_t CBatchPrintDlg::HookProc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    CBatchPrintDlg* self = g_running;
    if (!self) return 0;
    switch (m) {
    case od::WM_INITDIALOG:
        self->OnInitDialog(h);
        return 1;
    case ow::WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const ow::NmHdr*>(lp);
        if (!hdr) return 0;
        if (hdr->code == int32_t(od::CDN_FILEOK) && hdr->from == self->dialog_) {
            // the record the notice carries follows the header: the open record
            struct Notice {
                ow::NmHdr hdr;
                od::OpenFileName* ofn;
            };
            const bool refuse = !self->OnFileNameOK(reinterpret_cast<const Notice*>(lp)->ofn);
            // The dialog reads its answer from this window slot, and only because the hook returns
            // 1. A value of 1 keeps the dialog open, which is the outcome each time since
            // OnFileNameOK returns false.
            ow::SetWindowLongPtr(h, od::DWLP_MSGRESULT, refuse ? 1 : 0);
            return 1;
        }
        if (hdr->from == self->list_.Handle() && hdr->code == ow::LVN_COLUMNCLICK) {
            // The record behind lp depends on the notice code, so the code is tested before the
            // pointer is read as a list view record.
            self->list_.SortBy(reinterpret_cast<const ow::NmListView*>(lp)->subItem);
            return 1;
        }
        if (hdr->from == self->list_.Handle() && hdr->code == ow::LVN_KEYDOWN) {
            if (reinterpret_cast<const ow::NmLvKeyDown*>(lp)->vkey == ow::VK_DELETE &&
                self->list_.Send(ow::LVM_GETSELECTEDCOUNT) > 0)
                self->list_.DeleteSelected();
            return 1;
        }
        return 0;
    }
    case ow::WM_COMMAND:
        // A nonzero high word is some other notice than a click or menu choice and is left to the
        // dialog.
        if ((wp >> 16) != 0) return 0;
        if ((wp & 0xFFFF) == uintptr_t(kPrint)) self->OnPrint();
        else if ((wp & 0xFFFF) == uintptr_t(kHelp)) COM_CallHelp(COM_GetFrameWnd(), 1, VXLPARAM(kHelpId));
        return 1;
    case ow::WM_SIZE:
        // A minimised window has no useful client area to lay the controls out in.
        if (wp != ow::SIZE_MINIMIZED) self->OnSize();
        return 0;
    case ow::WM_DESTROY:
        // Only the rows' records go here; the documents remain until OnDestroy.
        self->list_.FreeRowRecords();
        return 0;
    default: return 0;
    }
}

// Works on two windows: child is the template with the list, totals and print buttons, and its
// parent is the open dialog with the standard controls. An id must be looked up in the window that
// owns it, which is why both handles are stored first.
void CBatchPrintDlg::OnInitDialog(HWND child) {
    child_ = child;
    dialog_ = ow::GetParent(child);
    group_.Attach(ow::GetDlgItem(child, kGroup));
    pageTotal_.Attach(ow::GetDlgItem(child, kPageTotal));
    fileTotal_.Attach(ow::GetDlgItem(child, kFileTotal));
    help_.Attach(ow::GetDlgItem(child, kHelp));
    cancel_.Attach(ow::GetDlgItem(child, od::IDCANCEL));
    options_.Attach(ow::GetDlgItem(child, kOptions));
    print_.Attach(ow::GetDlgItem(child, kPrint));
    list_.Subclass(ow::GetDlgItem(child, kList), this);
    DLG_InitDialogFont(VXHANDLE(dialog_), 0);
    DLG_InitDialogFont(VXHANDLE(child), 0);
    // 2. texts
    ow::SetWindowText(dialog_, MessageText(3708, 512));
    // This button adds files and does not close the dialog, so it gets message 785 as its caption
    // in place of the standard one.
    od::SetDlgItemText(dialog_, od::IDOK, WithoutFullStops(MessageText(785, 512)));
    od::SetDlgItemText(dialog_, od::IDCANCEL, MessageText(151, 512));
    od::SetDlgItemText(dialog_, kStdNameLabel, MessageText(128, 512));
    od::SetDlgItemText(dialog_, kStdFolderLabel, MessageText(2970, 512));
    group_.SetText(MessageText(3712, 512));
    od::SetDlgItemText(child, 9205, MessageText(3713, 512));
    od::SetDlgItemText(child, 9208, MessageText(3714, 512));
    print_.SetText(WithoutFullStops(MessageText(1588, 512)));
    options_.SetText(MessageText(2096, 512));
    help_.SetText(MessageText(314, 512));
    ow::ShowWindow(options_.Handle(), ow::SW_HIDE);
    // 3. layout, in quarters of the dialog base unit
    const int32_t u = (od::GetDialogBaseUnits() & 0xFFFF) / 4;
    // Collects the height freed by the removed standard controls. With a base unit of 8, u is 2
    // and the start value 16; a type list 21 high and a check box 17 high make it 54.
    int32_t shrink = 8 * u;
    for (int32_t id : {kStdTypeLabel, kStdTypeList, kStdReadOnly}) {
        HWND c = ow::GetDlgItem(dialog_, id);
        if (!c) continue;
        if (id != kStdTypeLabel) {
            // Measured before the window is destroyed. The label is removed as well but adds
            // nothing to the height.
            const Box r = WindowIn(c, dialog_);
            shrink += r.y2 - r.y1;
        }
        ow::DestroyWindow(c);
    }
    ow::Rect outer{};
    ow::GetWindowRect(dialog_, &outer);
    int32_t width = outer.right - outer.left, height = std::max(1, outer.bottom - outer.top - shrink);
    ow::Rect frame{};
    // If the frame control is absent the rectangle stays zero, and the listing's right edge is
    // just the 7 * u margin.
    if (HWND f = ow::GetDlgItem(child, kFrame)) ow::GetClientRect(f, &frame);
    int32_t listingRight = 7 * u + frame.right;
    if (HWND listing = ow::GetDlgItem(dialog_, kStdListing)) {
        const Box r = WindowIn(listing, dialog_);
        ow::MoveWindow(listing, 7 * u, r.y1, frame.right, r.y2 - r.y1, false);
    }
    // The dialog may grow to hold the listing and a margin on its right, but it is never made
    // narrower.
    width = std::max(width, listingRight + 7 * u);
    ow::SetWindowPos(dialog_, 0, 0, 0, width, height, ow::SWP_NOMOVE | ow::SWP_NOZORDER);
    HWND ok = ow::GetDlgItem(dialog_, od::IDOK);
    if (ok) {
        const Box r = WindowIn(ok, dialog_);
        // The button's right edge is put on the listing's right edge: with that edge at 400 and a
        // button 80 wide, x becomes 320.
        ow::MoveWindow(ok, listingRight - (r.x2 - r.x1), r.y1, r.x2 - r.x1, r.y2 - r.y1, false);
        if (HWND name = ow::GetDlgItem(dialog_, kStdNameEdit)) {
            const Box n = WindowIn(name, dialog_);
            // The name field ends 7 * u before the button. With u = 2 and the figures above the
            // end is 400 - 80 - 14 = 306, so a field starting at 100 gets a width of 206; the
            // lower limit of 1 prevents a negative one.
            ow::MoveWindow(name, n.x1, n.y1, std::max(1, listingRight - (r.x2 - r.x1) - 7 * u - n.x1), n.y2 - n.y1, false);
        }
    }
    if (HWND ownCancel = ow::GetDlgItem(dialog_, od::IDCANCEL); ownCancel && cancel_.Handle()) {
        // the template's button stays hidden and marks where the dialog's own one goes
        const Box t = WindowIn(cancel_.Handle(), dialog_), c = WindowIn(ownCancel, dialog_);
        ow::ShowWindow(cancel_.Handle(), ow::SW_HIDE);
        ow::MoveWindow(ownCancel, t.x1, t.y1, c.x2 - c.x1, c.y2 - c.y1, false);
    }
    // 4. the list's columns, totals, the arrows on the page column
    ow::Rect client{};
    ow::GetClientRect(list_.Handle(), &client);
    // The three columns take 70, 12.5 and 12.5 per cent: 560, 100 and 100 of a client width of
    // 800, which leaves 40 free.
    list_.InsertColumn(0, MessageText(3709, 512), client.right * 7 / 10, ow::LVCFMT_LEFT);
    list_.InsertColumn(1, MessageText(3710, 512), client.right / 8, ow::LVCFMT_RIGHT);
    list_.InsertColumn(2, MessageText(3711, 512), client.right / 8, ow::LVCFMT_RIGHT);
    list_.AddExtendedStyles();
    // The list has no rows yet, so this shows the starting totals and disables the print button.
    ShowTotals();
    list_.EnableHeaderArrows(true, 1);
    ow::InvalidateRect(dialog_, nullptr, true);
}

// Follows the open dialog's own layout: the standard OK button gives the right edge for the list
// and group, and the dialog's width gives the centre for the lower buttons.
void CBatchPrintDlg::OnSize() {
    HWND ok = dialog_ ? ow::GetDlgItem(dialog_, od::IDOK) : 0;
    // A size message can come before OnInitDialog has stored the handles; there is nothing to
    // arrange then.
    if (!ok || !child_) return;
    const Box okr = WindowIn(ok, child_);
    for (HWND c : {list_.Handle(), group_.Handle()}) {
        if (!c) continue;
        const Box r = WindowIn(c, child_);
        ow::MoveWindow(c, r.x1, r.y1, std::max(1, okr.x2 - r.x1), r.y2 - r.y1, false);
    }
    if (!cancel_.Handle()) return;
    ow::Rect client{};
    ow::GetClientRect(dialog_, &client);
    const Box t = WindowIn(cancel_.Handle(), child_);
    // One shift serves all three buttons, so the gaps between them stay. With a client width of
    // 600 and the hidden button from 250 to 330, its centre is 290 and the shift is 10.
    const int32_t dx = client.right / 2 - (t.x1 + t.x2) / 2;
    for (HWND c : {cancel_.Handle(), print_.Handle(), help_.Handle()}) {
        if (!c) continue;
        const Box r = WindowIn(c, child_);
        ow::MoveWindow(c, r.x1 + dx, r.y1, r.x2 - r.x1, r.y2 - r.y1, false);
    }
    if (HWND ownCancel = ow::GetDlgItem(dialog_, od::IDCANCEL)) {
        // Read after the loop above has moved the hidden button, so the visible one lands on its
        // new place.
        const Box r = WindowIn(cancel_.Handle(), dialog_);
        ow::MoveWindow(ownCancel, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, false);
    }
    ow::InvalidateRect(dialog_, nullptr, true);
}

// Each confirmation passes through here: the paths are gathered in chosen_, opened as documents
// and shown as rows, and chosen_ is emptied before returning so the next confirmation starts
// fresh.
bool CBatchPrintDlg::OnFileNameOK(const od::OpenFileName* ofn) {
    // 1. the chosen paths, from the selection the dialog wrote
    if (ofn && ofn->file && ofn->fileOffset > 0 && ofn->fileOffset < ofn->fileSize) {
        const char* buf = ofn->file;
        // A zero just before the offset marks a multiple selection. "/d", "a.pdf" and "b.pdf",
        // each ended by a zero, have the offset 3, and byte 2 is zero, giving "/d/a.pdf" and
        // "/d/b.pdf". A single file is one whole path, with a separator at that place. The offset
        // was tested to be above 0, so the index is valid.
        if (buf[ofn->fileOffset - 1] == '\0') {
            const std::string folder(buf);
            for (size_t at = ofn->fileOffset; at < ofn->fileSize && buf[at];) {
                // The length is limited to the bytes left in the buffer, so a last name without a
                // closing zero is not read past the end.
                const std::string name(buf + at, strnlen(buf + at, ofn->fileSize - at));
                chosen_.push_back(folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name);
                at += name.size() + 1;
            }
        } else {
            chosen_.emplace_back(buf, strnlen(buf, ofn->fileSize));
        }
    }
    // 2. the document list, made on the first addition
    if (!documents_) documents_ = OBJ_CreateObjectListTrace(VX_HERE);
    // Without a list no document can be kept, so the pending paths are dropped and do not return
    // with the next confirmation.
    if (!documents_) {
        chosen_.clear();
        return false;
    }
    // 3. each path once
    const os::Handle wait = os::resource::SetCursor(os::resource::LoadSystemCursor(os::resource::IDC_WAIT));
    for (const std::string& path : chosen_) {
        bool present = false;
        // Compares with the rows as they stand now, so a path that got its row earlier in this
        // same loop is found too.
        for (int32_t i = 0, n = list_.Count(); i < n && !present; ++i) present = list_.Text(i, 0) == path;
        if (present) continue;
        OBJ_Object* storage = StorageOf(ToUiAnsi(path));
        if (!storage) continue;
        OBJ_Object* document = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
        // Released before the document is tested, so that the storage is freed when opening fails
        // as well.
        OBJ_DestroyObjectTrace(storage, VX_HERE);
        if (!document) continue;
        // Appended at the end; from here on the document is released through RowDeleted or
        // OnDestroy.
        OBJ_ListInsertObjectTrace(documents_, OBJ_ListGetCountTrace(documents_, VX_HERE), document, VX_HERE);
        OBJ_Object* first = reinterpret_cast<OBJ_Object*>(DOC_Get(document, DOC_GET_FIRST_PAGE, 0, 0));
        OBJ_Object* last = first ? reinterpret_cast<OBJ_Object*>(DOC_Get(first, DOC_GET_LAST_PAGE, 0, 0)) : nullptr;
        // The number of the last page serves as the document's page count.
        if (last) AddRow(path, ISL_GetPageNumber(last));
    }
    // 4.
    chosen_.clear();
    COM_StatusMsg(34048);
    os::resource::SetCursor(wait);
    // 5. never accepted: the dialog stays for the next folder
    return false;
}

void CBatchPrintDlg::AddRow(const std::string& path, int32_t pages) {
    // The size is read once more from the file; one that cannot be read shows no size (the
    // row and its document stay).
    std::string size;
    struct stat st{};
    const std::string ansi = ToUiAnsi(path);
    if (::stat(ansi.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        char text[32];
        // Whole kilobytes plus one: an empty file shows "1 KB", 1500 bytes show "2 KB", and
        // exactly 1024 bytes also show "2 KB".
        std::snprintf(text, sizeof text, "%u KB", unsigned(uint64_t(st.st_size) / 1024 + 1));
        size = text;
    }
    files_ += 1;
    pages_ += pages;
    char count[16];
    std::snprintf(count, sizeof count, "%d", pages);
    ow::LvItem it;
    it.mask = ow::LVIF_TEXT;
    it.item = list_.Count();
    it.text = path;
    // The list reports the row it really used, and the later texts must go to that row.
    const int32_t row = int32_t(list_.Send(ow::LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&it)));
    if (row < 0) return;
    const std::vector<std::string> texts = {path, count, size};
    // Starts at 1 because the insertion already set the path in column 0.
    for (int32_t c = 1; c < 3; ++c) {
        ow::LvItem s;
        s.subItem = c;
        s.text = texts[size_t(c)];
        list_.Send(ow::LVM_SETITEMTEXT, uintptr_t(row), reinterpret_cast<intptr_t>(&s));
    }
    ShowTotals();
    list_.SetRowTexts(row, texts);
    ow::InvalidateRect(list_.Handle(), nullptr, true);
}

void CBatchPrintDlg::ShowTotals() {
    pageTotal_.SetText(std::to_string(pages_));
    fileTotal_.SetText(std::to_string(files_));
    // Depends on the list's rows, not on the file counter, so printing is possible only while at
    // least one row is shown.
    print_.Enable(list_.Count() > 0);
}

// Searches by composed file name, since neither the row's number nor its text holds a link to the
// document. The result is -1 when there is no list or no equal path.
int32_t CBatchPrintDlg::FindDocument(const std::string& path) const {
    if (!documents_) return -1;
    for (int32_t k = 0, n = OBJ_ListGetCountTrace(documents_, VX_HERE); k < n; ++k)
        if (DocumentPath(OBJ_ListGetObjectTrace(documents_, k, VX_HERE)) == path) return k;
    return -1;
}

// Puts the document of row i at position i, working from the top so that the places already filled
// stay put. Rows B, A, C over documents A, B, C: B moves from 1 to 0, after which A and C are
// already in place. A row without a document is skipped.
void CBatchPrintDlg::PutInRowOrder() {
    for (int32_t i = 0, n = list_.Count(); i < n; ++i) {
        const int32_t k = FindDocument(list_.Text(i, 0));
        if (k < 0) continue;
        OBJ_Object* document = OBJ_ListRemoveObjectTrace(documents_, k, VX_HERE);
        // The count is taken after the removal, so the limit is the end of the shortened list and
        // the index never lies beyond it.
        OBJ_ListInsertObjectTrace(documents_, std::min(i, OBJ_ListGetCountTrace(documents_, VX_HERE)), document, VX_HERE);
    }
}

void CBatchPrintDlg::RowDeleted(const std::string& path, const std::string& pagesText) {
    const int32_t k = FindDocument(path);
    if (k >= 0) {
        OBJ_Object* document = OBJ_ListRemoveObjectTrace(documents_, k, VX_HERE);
        // Taking the document out of the list does not free it; its root object has to be
        // destroyed separately.
        if (document) OBJ_DestroyObjectTrace(OBJ_GetRootTrace(document, VX_HERE), VX_HERE);
    }
    // The page count comes back from the row's text, the same decimal text AddRow wrote.
    pages_ -= int32_t(std::strtol(pagesText.c_str(), nullptr, 10));
    // Taken from the list at this moment, so a row still present during the call is counted.
    files_ = list_.Count();
    ShowTotals();
}

void CBatchPrintDlg::OnPrint() {
    if (documents_) {
        HWND frame = ow::HWND(COM_GetFrameWnd());
        HWND first = frame ? ow::GetFirstChild(frame) : 0;
        // The list may have been sorted by a column since the files were added, and the print call
        // receives only the documents, so their order must be matched to the rows first.
        PutInRowOrder();
        // The frame's first child window is hidden while the batch prints and shown again
        // afterwards.
        if (first) ow::ShowWindow(first, ow::SW_HIDE);
        PRN_APIBatchPrint(documents_);
        if (first) ow::ShowWindow(first, ow::SW_SHOW);
    }
    // Posted, not sent, so this click handler finishes before the dialog closes. DoModal then
    // releases the printed documents in OnDestroy.
    if (dialog_) ow::PostMessage(dialog_, ow::WM_CLOSE, 0, 0);
}

// Called from both DoModal and the destructor; the null pointer set at the end turns a second call
// into nothing.
void CBatchPrintDlg::OnDestroy() {
    if (!documents_) return;
    // The documents are destroyed before the list that holds them, each through its root object.
    // Removing from the tail lowers the count each time, so the loop ends even when an entry is
    // null.
    while (OBJ_ListGetCountTrace(documents_, VX_HERE) > 0) {
        OBJ_Object* document = OBJ_ListRemoveTailTrace(documents_, VX_HERE);
        if (document) OBJ_DestroyObjectTrace(OBJ_GetRootTrace(document, VX_HERE), VX_HERE);
    }
    OBJ_DestroyObjectTrace(documents_, VX_HERE);
    documents_ = nullptr;
}

} // namespace vx::cdl

// The function body is itself the try block, and the macro after it supplies the handler. The
// dialog is a local object, so if an exception leaves the body its destructor has released the
// documents before the handler runs.
extern "C" __attribute__((visibility("default"))) int32_t iCDL_BatchPrint(void) try {
    vx::cdl::CBatchPrintDlg dialog;
    dialog.DoModal();
    return 1;
}
CDL_EXPORT_GUARD(1)
