// The views tests' fixture: fresh command tables, document-model pages, and document windows
// whose view state the tests set, since the window module is not in the engine yet.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "os/window.h"
#include "vx/later.h"
#include "temp_folders.h"
#include "views/csl/csl_internal.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace viewstest {

// What the fake windows hold.
struct Windows {
    // Null in a fresh state, which the commands see as no active window; Show does not set it.
    OBJ_Object* active = nullptr;
    std::map<std::pair<OBJ_Object*, int32_t>, VXLPARAM> window;  // window properties
    std::map<std::tuple<OBJ_Object*, OBJ_Object*, int32_t>, VXLPARAM> view;  // (window, object, id)
    // Pairs of window and page. A window may appear with several pages.
    std::vector<std::pair<OBJ_Object*, OBJ_Object*>> shown;
    int32_t recent = 0;
    std::vector<int32_t> intercepts;  // commands a client intercepts
    // Every id asked about, in order, whether or not it was intercepted.
    std::vector<int32_t> interceptCalls;
    std::vector<int32_t> notifications;  // registered by a client
};
// Inline, so all translation units of a test program share one instance. The callbacks below are
// plain function pointers without a context argument and reach their data through it.
inline Windows g_windows;

inline OBJ_Object* Active() { return g_windows.active; }
// A property never set reads as 0. The lookup uses find, so reading does not add an entry.
inline VXLPARAM WindowGet(OBJ_Object* w, int32_t id) {
    auto it = g_windows.window.find({w, id});
    return it == g_windows.window.end() ? 0 : it->second;
}
inline VXLPARAM ViewGet(OBJ_Object* w, OBJ_Object* o, int32_t id) {
    auto it = g_windows.view.find({w, o, id});
    return it == g_windows.view.end() ? 0 : it->second;
}
// Accepts any id and reports success; a later ViewGet with the same three keys returns the value.
inline VXSTATUS ViewSet(OBJ_Object* w, OBJ_Object* o, int32_t id, VXLPARAM v) {
    g_windows.view[{w, o, id}] = v;
    return 0;
}
inline int32_t Shown(OBJ_Object* w, OBJ_Object* p) {
    for (auto& s : g_windows.shown)
        if (s.first == w && s.second == p) return 1;
    return 0;
}
inline int32_t Recent() { return g_windows.recent; }
// Records the call before deciding, so a test can see that a command was offered even when the
// answer is 0.
inline int32_t Intercept(COM_GUI*, int32_t id) {
    g_windows.interceptCalls.push_back(id);
    for (int32_t c : g_windows.intercepts)
        if (c == id) return 1;
    return 0;
}
inline int32_t Notify(int32_t n) {
    for (int32_t c : g_windows.notifications)
        if (c == n) return 1;
    return 0;
}

// Each test starts from an empty registry, closed configuration and blank g_windows, with the
// callbacks above installed as the command services. Tests then build documents, tie pages to
// windows with Show and set further properties in g_windows directly.
class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.Make("views-"));
        // State left by an earlier test in the same process is cleared first, before the hooks are
        // installed or any object is made.
        CFG_CloseLib();
        OBJ_ResetRegistry();
        vx::later::Reset();
        DOC_InstallObjectHooks();
        os::window::ResetAll();
        g_windows = Windows{};
        // Value-initialized, so a service not assigned below is null rather than garbage.
        vx::views::CommandServices n{};
        n.activeDocwin = Active;
        n.windowGet = WindowGet;
        n.viewGet = ViewGet;
        n.viewSet = ViewSet;
        n.shown = Shown;
        n.recentFiles = Recent;
        n.menuIntercept = Intercept;
        n.notifyRequired = Notify;
        vx::views::SetCommandServices(n);
        // The services are in place before the command tables are built, and the accelerators come
        // after the command list; TearDown frees the two in the opposite order.
        ASSERT_EQ(CSL_CreateCommandList(), 0);
        ASSERT_EQ(CSU_InitCommandAccelerators(), 0);
    }
    void TearDown() override {
        CSU_FreeCommandAccelerators();
        CSL_DestroyCommandList();
        vx::views::ResetNeighbours();
        vx::later::Reset();
        MSG_Logout();
        os::window::ResetAll();
        // The window objects carry no id, so freeing the registry does not take them.
        for (OBJ_Object* w : windows_) OBJ_DestroyObjectTrace(w, VX_HERE);
        windows_.clear();
        CFG_CloseLib();
        OBJ_FreeRegistry();
        folders_.Release();
    }

    // A document window object; the test sets what it shows.
    OBJ_Object* Window() {
        OBJ_Object* w = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_COUNTED, 0, nullptr, VX_HERE);
        windows_.push_back(w);
        return w;
    }
    // A second call for the same window replaces property 107 with the new page, but the earlier
    // pair stays in shown, so Shown answers 1 for both pages.
    static void Show(OBJ_Object* w, OBJ_Object* page) {
        g_windows.window[{w, 107}] = VXLPARAM(page);
        g_windows.shown.push_back({w, page});
    }
    // A document with `pages` pages; page access `access` (documents grant all by default).
    OBJ_Object* Document(int pages) {
        OBJ_Object* doc = DOC_CreateNewDocument("Doc");
        for (int i = 0; i < pages; i++) {
            OBJ_Object* page = DOC_CreateNewPage();
            // EXPECT rather than ASSERT, because the fatal form returns without a value and works
            // only in void functions.
            EXPECT_EQ(OBJ_InsertObjectTrace(doc, doc, page, VX_HERE), 0);
        }
        docs_.push_back(doc);
        return doc;
    }
    // Tests count pages from 0 and the object call from 1, so page 0 is child 1.
    static OBJ_Object* PageOf(OBJ_Object* doc, int n) { return OBJ_GetNthChildTrace(doc, n + 1, VX_HERE); }
    // The layer goes into the page before its permissions are set and its edit data is made. By
    // default all eight low access bits are set and no edit data is created.
    static OBJ_Object* AddLayer(OBJ_Object* page, int32_t kind, int32_t access = 0xFF, bool editData = false) {
        OBJ_Object* layer = DOC_CreateNewLayer(kind, 0);
        EXPECT_NE(layer, nullptr);
        EXPECT_EQ(OBJ_InsertObjectTrace(page, page, layer, VX_HERE), 0);
        ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, access);
        if (editData) EXPECT_NE(vx::later::Get().elements.createEditData(layer), nullptr);
        return layer;
    }

    // The log is the process's: one file for every test, read from where this test began.
    void OpenLog() {
        static std::string path;
        if (path.empty()) {
            // Static so that the exit handler, which captures nothing, can name it. It is built
            // before the handler is registered and is therefore still alive when the handler runs.
            static std::string dir = vxtest::MakeTempDir("views-log-");
            ASSERT_FALSE(dir.empty());
            path = dir + "/views.log";
            atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(dir, ec);
            });
        }
        log_ = path;
        ASSERT_EQ(MSG_Login(log_.c_str(), MSG_MODE_LOG), 0);
        // Measured after the login, so anything the login already wrote to the file is left out of
        // LogText.
        logStart_ = Whole().size();
    }
    std::string Whole() const {
        // Binary mode keeps the length equal to the bytes in the file, on which the offset in
        // logStart_ depends. A file that cannot be opened reads as empty.
        std::ifstream in(log_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string LogText() const {
        std::string all = Whole();
        // With a start of 500 and a file of 620 bytes this gives the last 120; with nothing new it
        // gives an empty string, and substr is never called beyond the end.
        return all.size() > logStart_ ? all.substr(logStart_) : std::string();
    }
    static int Occurrences(const std::string& text, const std::string& part) {
        int n = 0;
        // The search resumes one character on, so overlapping matches count: "aa" occurs twice in
        // "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    vxtest::TempFolders folders_;
    std::string log_;
    size_t logStart_ = 0;
    std::vector<OBJ_Object*> windows_, docs_;
};

} // namespace viewstest
