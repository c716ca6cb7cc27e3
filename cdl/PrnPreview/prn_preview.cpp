// The print preview's start-up, its print state hooks, the sheet picture cache and the
// restorations when it ends.
#include "prn_preview.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "cdl_app.h"
#include "os/folders.h"
#include "os/gdi.h"
#include "os/metafile.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/prn_state.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace gdi = os::gdi;
namespace mf = os::metafile;

// Turns a print run into a preview. The view's constructor narrows the job to one sheet and puts
// hooks on the print state, so that a sheet is recorded into a metafile and filed in
// g_preview.cache under the page object that opens it. RunPreview draws the first sheet, runs the
// modal window and deletes the view, whose destructor unhooks the state and removes the pictures.
// Meanwhile PictureOf serves sheets from the cache and has RenderSheet draw the missing ones. The
// hooks and the view meet in g_preview, which holds one view at a time.
int32_t cdl_RunPreviewWindow(CPrnPreviewView* view);   // prn_preview_frame.cpp

namespace {

PreviewModule g_preview;

CFG_PrintSettings* Print() { return static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }

::OBJ_Object* WindowPage(::OBJ_Object* window) {
    return window ? reinterpret_cast<::OBJ_Object*>(ISL_GetProperty(window, ISL_WINPROP_PAGE)) : nullptr;
}

int32_t PageNumber(::OBJ_Object* page) { return page ? int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 0; }

void DropPicture(std::map<uintptr_t, std::string>::iterator it) {
    // The file goes first, as its path lives in the entry that erase destroys; the caller's
    // iterator is invalid afterwards.
    if (!it->second.empty()) ::unlink(it->second.c_str());
    g_preview.cache.erase(it);
}

// The private folder of the pictures: made once a preview, mode 0700, by mkdtemp.
bool EnsureFolder() {
    if (!g_preview.folder.empty()) return true;
    std::string base = os::folders::UserTemp();
    if (base.empty()) return false;
    std::string templ = base + "/PrnPreview-XXXXXX";
    // mkdtemp writes the final name over the X's in templ. The member is set after success, so a
    // failed attempt leaves it empty and the next call tries again.
    if (!::mkdtemp(templ.data())) return false;
    g_preview.folder = templ;
    return true;
}

// Begin-sheet hook: the sheet is recorded into a metafile of its own in place of the
// printer's page, keyed by the page that opens the sheet.
int32_t BeginSheet(::OBJ_Object* stateObject) {
    ::PrintState* s = cdl_PrintStateOf(stateObject);
    CPrnPreviewView* view = g_preview.view;
    // A sheet already being recorded is refused: a second swap would store the metafile's context
    // as keptPrinterDc and lose the printer's.
    if (!s || !view || g_preview.recording || !s->printerGui.dc) return -1;
    const gdi::HDC printer = gdi::HDC(s->printerGui.dc);
    // the whole sheet, in hundredths of a millimetre
    gdi::Rect frame{0, 0, gdi::GetDeviceCaps(printer, gdi::HORZSIZE) * 100, gdi::GetDeviceCaps(printer, gdi::VERTSIZE) * 100};
    const std::string file = cdl_NewPreviewFile();
    if (file.empty()) return -1;
    const uintptr_t key = uintptr_t(WindowPage(s->window));
    // Drawing a page again replaces its picture. Without this the old file would drop out of the
    // cache unremoved, and the destructor's rmdir would fail on a folder that is not empty.
    if (auto it = g_preview.cache.find(key); it != g_preview.cache.end()) DropPicture(it);
    static const char kDescription[] = "VEXILOR\0\0";
    gdi::HDC dc = mf::CreateEnhMetaFileA(printer, file.c_str(), &frame, kDescription);
    if (!dc) {
        ::unlink(file.c_str());
        return -1;
    }
    g_preview.cache[key] = file;
    g_preview.keptPrinterDc = uintptr_t(s->printerGui.dc);
    g_preview.recording = uintptr_t(dc);
    s->printerGui.dc = VXHANDLE(dc);
    return 0;
}

// End-sheet hook: the picture is closed (its file stays) and the printer is back.
void EndSheet(::OBJ_Object* stateObject) {
    ::PrintState* s = cdl_PrintStateOf(stateObject);
    // After a BeginSheet that failed, recording is 0 and the printer's context was not swapped;
    // going on would overwrite it with 0.
    if (!s || !g_preview.recording) return;
    if (mf::HENHMETAFILE h = mf::CloseEnhMetaFile(gdi::HDC(g_preview.recording))) mf::DeleteEnhMetaFile(h);
    s->printerGui.dc = VXHANDLE(g_preview.keptPrinterDc);
    g_preview.recording = 0;
    g_preview.keptPrinterDc = 0;
}

int32_t NoSheet(::OBJ_Object*) { return 0; }

// Run callback: the first sheet is drawn, the preview window runs, and the view ends
// (whatever the window did), putting back what it changed.
int32_t RunPreview(::OBJ_Object* stateObject) {
    CPrnPreviewView* view = g_preview.view;
    ::PrintState* s = cdl_PrintStateOf(stateObject);
    if (!view || !s) return 0;
    // This has to come before the window: RenderSheet gives up when the document window's current
    // page has no picture.
    if (s->standardPrint) s->standardPrint(stateObject);
    const bool print = cdl_RunPreviewWindow(view) == 1;
    ::OBJ_Object* window = s->window;
    // Deleted before the command is posted, so the user's settings and selection are back and
    // g_preview.view is free when the interactive print starts.
    delete view;
    // the print library's run is still active: the interactive print follows as a command
    if (print && window)
        os::window::PostMessage(os::window::HWND(COM_GetFrameWnd()), os::window::WM_COMMAND, 1032, 0);
    return 0;
}

} // namespace

PreviewModule& Preview() { return g_preview; }

std::string cdl_NewPreviewFile() {
    if (!EnsureFolder()) return {};
    for (int tries = 0; tries < 1000; ++tries) {
        char name[48];
        // The serial runs on between previews and its low 16 bits name the file: 1 gives
        // PrnPreview0001.emf, and 65536 wraps to 0000.
        std::snprintf(name, sizeof name, "/PrnPreview%04X.emf", ++g_preview.serial & 0xFFFFu);
        const std::string path = g_preview.folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

CPrnPreviewView::CPrnPreviewView(::OBJ_Object* o) : stateObject(o), state(cdl_PrintStateOf(o)), selection(cdl_Selection()) {
    // 1.
    if (selection) savedSelection = *selection;
    // 2. – 3.
    CFG_PrintSettings* p = Print();
    pagesPerSheet = p && p->printMode == 4 ? 4 : p && p->printMode == 2 ? 2 : 1;
    if (p) {
        if (SEL_OS_GetPlatform() < 4) p->useSmallBuffer = 1;
        rowAlignment = p->useSmallBuffer;
        // the run the preview starts never asks for a file; the user's choice comes back
        // when the preview ends
        savedPrintToFile = p->printToFile;
        p->printToFile = 0;
    }
    if (!state) return;
    // 4. – 6.
    state->copies = 1;
    startingPage = PageNumber(state->page);
    ::OBJ_Object* root = state->page ? OBJ_GetRootTrace(state->page, VX_HERE) : nullptr;
    firstPage = 1;
    lastPage = root && root != state->page ? int32_t(DOC_Get(root, DOC_GET_PAGE_COUNT, 0, 0)) : 1;
    lastPage = std::max(lastPage, 1);
    const int32_t range = p ? p->pageRange : 0;
    // Page range 2 is the starting page alone and 1 the selection's pages; other values keep the
    // whole document. In each case lastPage is at least firstPage, so Sheets is at least 1.
    if (range == 2) {
        firstPage = lastPage = std::max(startingPage, 1);
    } else if (range == 1 && selection) {
        firstPage = std::max<int32_t>(selection->firstPage, 1);
        lastPage = std::max<int32_t>(selection->lastPage, firstPage);
    }
    // 7. the first page of the starting page's sheet
    int32_t first = firstPage;
    // Rounds down to the page that opens the sheet. With pages from 1, four to a sheet and page 6
    // as the start, (6 + 3) / 4 is sheet 2, and (2 - 1) * 4 + 1 gives page 5.
    if (startingPage > firstPage)
        first = ((startingPage - firstPage + 1 + pagesPerSheet - 1) / pagesPerSheet - 1) * pagesPerSheet + firstPage;
    if (first != startingPage && state->window && CSL_PageGotoNoRefresh(state->window, first))
        state->page = WindowPage(state->window);
    // 8.
    if (selection) {
        selection->word = p ? p->printRange : 0;
        const int32_t n = PageNumber(state->page);
        selection->firstPage = int16_t(n);
        // With rangeFlag set the selection covers the whole sheet, cut at the range's end: from
        // page 5 with four to a sheet and a last page of 6 it is 5 to 6.
        selection->lastPage = int16_t(std::min(selection->rangeFlag ? n + pagesPerSheet - 1 : n, lastPage));
    }
    // 9. – 10.
    state->startPage = &BeginSheet;
    state->endPage = &EndSheet;
    state->print = &RunPreview;
    state->printSheet = &NoSheet;
    savedMessageMode = MSG_GetCurMode();
    MSG_ChangeMode(0);
}

CPrnPreviewView::~CPrnPreviewView() {
    if (CFG_PrintSettings* p = Print()) {
        p->useSmallBuffer = rowAlignment;
        p->printToFile = savedPrintToFile;
    }
    if (state) {
        // the print library goes on with the state after the preview: nothing of it stays hooked
        state->startPage = nullptr;
        state->endPage = nullptr;
        state->printSheet = nullptr;
        state->print = state->standardPrint;
        if (state->window && startingPage > 0) CSL_PageGoto(state->window, startingPage);
    }
    MSG_ChangeMode(savedMessageMode);
    for (auto& [key, file] : g_preview.cache)
        if (!file.empty()) ::unlink(file.c_str());
    g_preview.cache.clear();
    // rmdir removes an empty folder only, so the pictures are unlinked first. The cleared name
    // makes EnsureFolder create a new folder for the next preview.
    if (!g_preview.folder.empty()) ::rmdir(g_preview.folder.c_str());
    g_preview.folder.clear();
    if (g_preview.view == this) g_preview.view = nullptr;
    if (selection) *selection = savedSelection;
}

int32_t CPrnPreviewView::FirstPageOfSheet(int32_t sheet) const {
    return std::min((sheet - 1) * pagesPerSheet + firstPage, lastPage);
}

// Rounds up, so a part-filled last sheet counts: pages 3 to 7 at two to a sheet are (5 + 1) / 2 =
// 3 sheets, opening at pages 3, 5 and 7.
int32_t CPrnPreviewView::Sheets() const { return (lastPage - firstPage + 1 + pagesPerSheet - 1) / pagesPerSheet; }

int32_t CPrnPreviewView::CurrentSheet() const {
    const int32_t p = state ? PageNumber(WindowPage(state->window)) : 0;
    return p > firstPage ? (p - firstPage + 1 + pagesPerSheet - 1) / pagesPerSheet : 1;
}

uintptr_t CPrnPreviewView::RenderSheet(int32_t sheet) {
    if (!state || !state->window || sheet < 1 || sheet > Sheets()) return 0;
    // 1.
    if (!g_preview.cache.count(uintptr_t(WindowPage(state->window)))) return 0;
    // 2.
    const int32_t p = FirstPageOfSheet(sheet);
    if (!CSL_PageGotoNoRefresh(state->window, p)) return 0;
    // 3.
    if (selection) {
        selection->firstPage = int16_t(p);
        selection->lastPage = int16_t(std::min(selection->rangeFlag ? p + pagesPerSheet - 1 : p, lastPage));
    }
    // 4.
    state->page = WindowPage(state->window);
    const uintptr_t key = uintptr_t(state->page);
    // 5. best fit lays each sheet out anew
    auto it = g_preview.cache.find(key);
    if (it != g_preview.cache.end() && state->orientationMode == 4) DropPicture(it);
    // 6.
    if (!g_preview.cache.count(key) && state->standardPrint) state->standardPrint(stateObject);
    return key;
}

std::string CPrnPreviewView::PictureOf(int32_t sheet) {
    if (!state || sheet < 1 || sheet > Sheets()) return {};
    ::OBJ_Object* root = state->page ? OBJ_GetRootTrace(state->page, VX_HERE) : nullptr;
    const int32_t p = FirstPageOfSheet(sheet);
    uintptr_t key = 0;
    if (root && root != state->page) key = uintptr_t(DOC_Get(root, DOC_GET_PAGE_AT, p, 0));
    else key = uintptr_t(state->page);
    // A sheet already in the cache is found without moving the document window; a miss moves it to
    // that sheet and leaves it there.
    if (!g_preview.cache.count(key)) key = RenderSheet(sheet);
    auto it = g_preview.cache.find(key);
    return it == g_preview.cache.end() ? std::string() : it->second;
}

void cdl_OpenPrintPreview(::OBJ_Object* stateObject) {
    if (g_preview.view) return;
    g_preview.view = new CPrnPreviewView(stateObject);
}

} // namespace vx::cdl
