// The fixture of the document dialogs' tests: the views' window fixture (engine, frame,
// documents opened from files made by Debian's tools) with the dialog library bound by
// its library id, boxes shown, and a language whose every text is "M<id>" so that the
// journal names the message a box showed.
#pragma once

#include "viw_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "dlg_testutil.h"
#include "os/clock.h"
#include "vx/dlg.h"
#include "vx/stubs.h"

namespace dlgtest {

namespace win = os::window;

class DocumentDialogs : public viwtest::ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        MSG_ChangeMode(MSG_MODE_SHOW);
        os::dialog::ClearAnswers();
        os::dialog::ClearDialogAnswers();
        os::clock::UseVirtualClock();
        std::filesystem::create_directories(dir_);
        // The language is read from the engine folder: the test's own while it loads, the
        // build's for the libraries afterwards.
        lang_ = folders_.dir() + "/engine";
        os::folders::SetEngine(lang_);
        vx::imh::ResetFileNames();
        LangFile f = LangFile::Language("ENU", "English", 0, 1033);
        for (uint16_t id : kTexts) f.Add(id, "M" + std::to_string(id));
        f.Write(lang_ + "/langEnglish.lng");
        MSG_InitStringSubsystem();
        ASSERT_EQ(MSG_AddStringFamily(0, lang_.c_str(), "lang*.lng"), 0);
        ASSERT_EQ(MSG_LoadLanguage("English", 2), 1);
        os::folders::SetEngine(VX_ENGINE_DIR);
        vx::imh::ResetFileNames();
    }
    void TearDown() override {
        os::dialog::SetDialogPresenter({});
        MSG_TermStringSubsystem();
        ViewWindowTest::TearDown();
    }
    // The message ids of the boxes shown since the journal was last cleared.
    static std::vector<int> Boxes() {
        std::vector<int> out;
        for (const auto& e : os::journal::Of("messagebox")) {
            const size_t at = e.text.find("text=\"");
            if (at == std::string::npos) continue;
            const size_t m = e.text.find('M', at);
            if (m != std::string::npos) out.push_back(atoi(e.text.c_str() + m + 1));
        }
        return out;
    }
    static size_t Beeps() {
        size_t n = 0;
        for (const auto& e : os::journal::Of("window")) n += e.text.rfind("beep", 0) == 0;
        return n;
    }
    // Runs the next dialogs through `step`, called with the dialog and the call's count until
    // the dialog ends; a step that gives false closes it as Cancel.
    static void Drive(std::function<bool(win::HWND, int)> step) {
        auto calls = std::make_shared<int>(0);
        os::dialog::SetDialogPresenter([step, calls](win::HWND d) { return step(d, (*calls)++); });
    }
    static void Command(win::HWND d, int32_t id, int32_t code = 0) {
        win::SendMessage(d, win::WM_COMMAND, uintptr_t(uint32_t(id) | (uint32_t(code) << 16)),
                         intptr_t(win::GetDlgItem(d, id)));
    }
    // A G4 TIFF of `pages` pages, each with a bar at its own place, by ImageMagick.
    std::string G4Pages(const std::string& name, int pages, int dpi = 300) {
        std::vector<std::string> args{"convert"};
        for (int i = 0; i < pages; i++)
            args.insert(args.end(), {"(", "-size", "320x240", "xc:white", "-fill", "black", "-draw",
                                     "rectangle " + std::to_string(10 + 20 * i) + ",20 " + std::to_string(30 + 20 * i) +
                                         ",90",
                                     ")"});
        const std::string tif = dir_ + "/" + name + ".tif";
        args.insert(args.end(), {"-monochrome", "-density", std::to_string(dpi), "-compress", "Group4", tif});
        rastertest::RunMade(args);
        return tif;
    }
    static OBJ_Object* PageAt(OBJ_Object* any, int32_t n) {
        return reinterpret_cast<OBJ_Object*>(DOC_Get(any, DOC_GET_PAGE_AT, n, 0));
    }
    static const char* NameOf(OBJ_Object* o) { return reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_NAME)); }

    static constexpr uint16_t kTexts[] = {151, 309, 310, 311, 314, 318, 319, 320, 321, 322, 375, 376, 377, 394, 484,
                                          485, 486, 487, 488, 489, 534, 535, 537, 538, 586, 587, 588, 589, 590, 591,
                                          592, 593, 594, 595, 596, 597, 598, 599, 711, 1149, 1245, 1281, 2255, 2256,
                                          2499, 2503, 2505, 2552, 3090, 3091, 3634, 3635, 3636, 204, 205, 206,
                                          207, 208, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 223,
                                          225, 226, 455, 456, 457, 458, 459, 460, 461, 462, 463, 1322, 1323, 2554,
                                          2555, 2556, 2557, 2558, 2559, 2560, 2995, 3436, 962, 963, 976, 975,
                                          977, 1073, 981, 1091, 982, 1041, 978, 1062, 980, 979, 1042, 1038, 2963};
    std::string lang_;
};

} // namespace dlgtest
