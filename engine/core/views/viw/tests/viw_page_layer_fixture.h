// The fixture of the page and layer command tests: a window over a 3-page G4 TIFF, a
// recording engine-API client, a dialog library answering from a script and a scanner that
// writes a G4 TIFF.
#pragma once

#include "viw_fixture.h"

#include <fstream>

#include "os/module.h"
#include "vx/csl_handlers.h"
#include "vx/dlg.h"
#include "vx/rmm.h"

namespace viwtest {
namespace {

// What the client heard and what the scripted dialogs and scanner answer.
struct Heard {
    // One string for each notification, in the order the engine made them, so a test can check
    // both which ones came and how many.
    std::vector<std::string> notices;
    std::vector<OBJ_Object*> newPages, newLayers;
    std::vector<std::string> open;  // the open dialog's files; empty cancels
    // Copied into the open request; non-zero asks for the chosen files as one multi-page section.
    int32_t asMultipage = 0;
    // Null stands for a user who chose no layer.
    OBJ_Object* layerChoice = nullptr;
    // The storage the scripted save dialog gives the document. The test creates it, holds a
    // reference and destroys that reference itself.
    OBJ_Object* saveTarget = nullptr;
    std::string scanFrom;  // a G4 TIFF the scanner copies into the request's file
    // The path the scripted scanner writes and then reports back in the request.
    std::string scanned;
    // The one window whose closing QueryClose refuses; the others may close.
    OBJ_Object* veto = nullptr;
    std::vector<std::pair<double, double>> scales;
    std::vector<std::pair<int32_t, int32_t>> moves;
};
// The header's unnamed namespace gives each including test file its own copy. SetUp puts it back
// to its defaults, so nothing carries over from one test to the next.
Heard g_heard;

void NewPage(OBJ_Object*, OBJ_Object* page) { g_heard.notices.push_back("new page"), g_heard.newPages.push_back(page); }
void ChangePage(OBJ_Object*) { g_heard.notices.push_back("change page"); }
void NewLayer(OBJ_Object*, OBJ_Object*, OBJ_Object* layer) {
    g_heard.notices.push_back("new layer"), g_heard.newLayers.push_back(layer);
}
// The decision travels in *answer, 0 to keep the window and 1 to let it close; the return value is
// 0 in both cases.
int32_t QueryClose(OBJ_Object* docwin, int32_t* answer) {
    *answer = docwin == g_heard.veto ? 0 : 1;
    return 0;
}

// Allocates one byte more than the text, so "a.tif" takes 6 bytes with its terminating zero. The
// block comes from RMM because it is handed over to the code that asked the dialog.
char* Copy(const std::string& s) {
    auto* p = static_cast<char*>(RMM_AllocName(s.size() + 1, 1, VX_HERE));
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}
// Answers 1 for a cancel and leaves the caller's list and request untouched. Otherwise it hands
// over a null-terminated array: three files take four slots.
int32_t PageLayerOpen(char*** names, DLG_OpenRequest* r) {
    if (g_heard.open.empty()) return 1;
    auto** list = static_cast<char**>(RMM_AllocName(sizeof(char*) * (g_heard.open.size() + 1), 1, VX_HERE));
    for (size_t i = 0; i < g_heard.open.size(); ++i) list[i] = Copy(g_heard.open[i]);
    list[g_heard.open.size()] = nullptr;
    *names = list;
    r->asMultipage = g_heard.asMultipage;
    return 0;
}
void* PageLayerSelectLayer(COM_GUI*, OBJ_Object*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return g_heard.layerChoice;
}
// The document's own format becomes its save format, as if the user had accepted it. The target
// gets an added reference because the test later destroys the one it holds.
int32_t PageLayerSave(DLG_SaveDialogRequest* r) {
    ISL_SetProperty(r->object, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(r->object, DOC_PROP_FORMAT));
    OBJ_AddReferenceTrace(g_heard.saveTarget, VX_HERE);
    ISL_SetProperty(r->object, DOC_PROP_TARGET, VXLPARAM(g_heard.saveTarget));
    r->cancelled = 0;
    return 0;
}
// The request is used as a plain buffer of FLR_FULLNAME_SIZE characters that receives the file's
// name. Both streams close on return, so the caller finds the whole file on disk.
int32_t PageLayerScan(char* request) {
    const std::string name = g_heard.scanned;
    std::ifstream in(g_heard.scanFrom, std::ios::binary);
    std::ofstream out(name, std::ios::binary);
    out << in.rdbuf();
    snprintf(request, FLR_FULLNAME_SIZE, "%s", name.c_str());
    return 0;
}
VXLPARAM PageLayerChildDefault(VXHANDLE w, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    return win::DefMDIChildProc(w, m, wp, lp);
}

// A stand-in library bound to a row of the library table for the life of the binder.
class Library {
public:
    // The entries are registered before the module is declared present and loaded, and the row is
    // bound last, when there is a handle to bind.
    Library(int32_t row, const char* name, std::vector<std::pair<const char*, void*>> entries) : name_(name) {
        for (auto& e : entries) os::module::SetSystemEntry(name_, e.first, e.second);
        os::module::SetSystemModule(name_, true);
        module_ = os::module::LoadLibrary(name_);
        vx::imh::SetRowModule(row, module_);
    }
    // Unloads the module but leaves the table row as it is; whoever owns the binder clears the
    // table afterwards.
    ~Library() {
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(name_, false);
    }

private:
    // Kept as a pointer, not a copy, so the name must outlive the binder; the tests pass string
    // literals.
    const char* name_;
    os::Handle module_ = 0;
};


// Binds the scripted libraries and the recording client round each test. A derived fixture adds
// dialogs through MoreDialogs, which SetUp calls once, before the dialog library is built.
class PageLayerTest : public ViewWindowTest {
protected:
    // The dialogs a test file answers for beyond the open, layer, save and child ones.
    virtual std::vector<std::pair<const char*, void*>> MoreDialogs() { return {}; }
    void SetUp() override {
        ViewWindowTest::SetUp();
        // The skip returns from this SetUp alone. A derived SetUp has to check IsSkipped() before
        // it goes on.
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        g_heard = Heard{};
        vx::imh::ResetStubModules();
        std::vector<std::pair<const char*, void*>> entries{{"iDLG_OpenDialog", reinterpret_cast<void*>(&PageLayerOpen)},
                                                           {"iDLG_SelectLayer", reinterpret_cast<void*>(&PageLayerSelectLayer)},
                                                           {"iDLG_SaveDialog", reinterpret_cast<void*>(&PageLayerSave)},
                                                           {"iDLG_DefMDIChildProc", reinterpret_cast<void*>(&PageLayerChildDefault)}};
        for (const auto& e : MoreDialogs()) entries.push_back(e);
        dialogs_ = std::make_unique<Library>(18, "VX_dlgscript.dll", entries);
        scanner_ = std::make_unique<Library>(
            5, "VX_scanscript.dll",
            std::vector<std::pair<const char*, void*>>{{"iISI_ScanOnePage", reinterpret_cast<void*>(&PageLayerScan)}});
        // The members left unset stay null; the client hears of new pages, page changes and new
        // layers, and is asked before a window closes.
        vx::later::EngineApi api{};
        api.notifyNewPage = NewPage;
        api.notifyChangePage = ChangePage;
        api.notifyNewLayer = NewLayer;
        api.queryCloseDocwin = QueryClose;
        vx::later::Set(api);
    }
    // The libraries go before the table that refers to them is cleared. After a skipped SetUp both
    // pointers are null and the resets do nothing.
    void TearDown() override {
        dialogs_.reset();
        scanner_.reset();
        vx::imh::ClearTable();
        ViewWindowTest::TearDown();
    }
    OBJ_Object* ShowThree(const std::string& name) { return Show(ThreePages(dir_, name)); }
    // Takes any object of the document; pages count from 1.
    static OBJ_Object* PageAt(OBJ_Object* any, int32_t n) {
        return reinterpret_cast<OBJ_Object*>(DOC_Get(any, DOC_GET_PAGE_AT, n, 0));
    }
    // Goes up to the document first, so a page serves as well as the document itself.
    static int32_t Pages(OBJ_Object* any) {
        return int32_t(DOC_Get(OBJ_GetRootTrace(any, VX_HERE), DOC_GET_PAGE_COUNT, 0, 0));
    }
    static int32_t Layers(OBJ_Object* page) {
        int32_t n = 0;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) n++;
        return n;
    }
    // Null when the page has no layer.
    static OBJ_Object* LastLayer(OBJ_Object* page) {
        OBJ_Object* last = nullptr;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) last = l;
        return last;
    }
    // Invalidates the whole window first, so this compares a full repaint with a fresh rendering
    // of the same size. It cannot tell whether an earlier command had asked for a repaint by
    // itself.
    void ExpectWindowIsRender(OBJ_Object* docwin) {
        win::InvalidateRect(WindowOf(docwin), nullptr, false);
        win::PumpMessages();
        win::Rect c{};
        win::GetClientRect(WindowOf(docwin), &c);
        EXPECT_TRUE(WindowPixels(WindowOf(docwin)) == Rendered(docwin, c.right, c.bottom));
    }
    // Each page is 600x400 with one black box, moved 30 pixels right per page so that the pages
    // differ: 20 to 80 on the first, 50 to 110 on the second, 140 to 200 on the fifth.
    std::string G4(const std::string& name, int pages) {
        std::vector<std::string> args{"convert"};
        for (int i = 0; i < pages; i++) {
            args.insert(args.end(), {"(", "-size", "600x400", "xc:white", "-fill", "black", "-draw",
                                     "rectangle " + std::to_string(20 + 30 * i) + ",20 " + std::to_string(80 + 30 * i) +
                                         ",90",
                                     ")"});
        }
        const std::string tif = dir_ + "/" + name + ".tif";
        args.insert(args.end(), {"-monochrome", "-density", "200", "-compress", "Group4", tif});
        rastertest::RunMade(args);
        return tif;
    }
    // The caller owns the storage and releases it with OBJ_DestroyObjectTrace.
    OBJ_Object* StorageOf(const std::string& path) {
        std::filesystem::path p(path);
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
        return FLR_CreateFileStorage(&spec, 0, 0);
    }
    // Counts the journal entries that start with "beep" since the journal began, so a test
    // compares two readings.
    static size_t Beeps() {
        size_t n = 0;
        for (const auto& e : os::journal::Of("window")) n += e.text.rfind("beep", 0) == 0;
        return n;
    }

    std::unique_ptr<Library> dialogs_, scanner_;
};

} // namespace
} // namespace viwtest
