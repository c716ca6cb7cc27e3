// The recent-file list in the per-user settings store and the File menu's entries.
#include "app.h"
#include "os/forms.h"

namespace rt {

namespace {
// Keeps up to four recent files in two places: the settings keys RecentFile1 to RecentFile4, and
// the captions of mnuRecentFile entries 1 to 4, with entry 0 as the separator. AddRecentFile looks
// for the file among the captions, pushes a new one to the front of both places, then refills the
// menu from the settings. OpenHelp stands apart from the list.
constexpr const char* kApp = "Ostrel Tovane";
constexpr const char* kSection = "Recent Files";
} // namespace

bool IsRecentFile(MainWindow& w, const std::string& file) {
    // Compares captions, not stored keys, so a stored file counts only once the menu shows it.
    for (int i = 0; i <= 4; ++i)
        if (os::forms::MenuItem* m = w.Form().Menu("mnuRecentFile", i); m && m->caption == file) return true;
    return false;
}

void PushRecentFile(MainWindow& w, const std::string& file) {
    // Counts down so that each value is copied before its slot is overwritten: with A, B, C, D
    // stored, pushing E moves C to 4, B to 3 and A to 2, and D drops out.
    for (int i = 3; i >= 1; --i) {
        const std::string v = os::forms::GetSetting(kApp, kSection, "RecentFile" + std::to_string(i));
        if (v.empty()) continue;
        if (os::forms::MenuItem* next = w.Form().Menu("mnuRecentFile", i + 1)) {
            if (os::forms::MenuItem* cur = w.Form().Menu("mnuRecentFile", i)) next->caption = cur->caption;
            next->visible = true;
        }
        os::forms::SaveSetting(kApp, kSection, "RecentFile" + std::to_string(i + 1), v);
    }
    if (os::forms::MenuItem* first = w.Form().Menu("mnuRecentFile", 1)) {
        first->caption = file;
        first->visible = true;
    }
    // The list's separator shows with its first entry.
    if (os::forms::MenuItem* sep = w.Form().Menu("mnuRecentFile", 0)) sep->visible = true;
    os::forms::SaveSetting(kApp, kSection, "RecentFile1", file);
}

void FillRecentFiles(MainWindow& w) {
    if (os::forms::GetSetting(kApp, kSection, "RecentFile1").empty()) return;
    if (os::forms::MenuItem* sep = w.Form().Menu("mnuRecentFile", 0)) sep->visible = true;
    int n = 1;
    for (const auto& [key, value] : os::forms::GetAllSettings(kApp, kSection)) {
        if (n > 4) break;
        if (!FileIsPresent(value)) continue;
        if (os::forms::MenuItem* m = w.Form().Menu("mnuRecentFile", n)) {
            m->caption = value;
            m->visible = true;
        }
        // Advances only past a present file, so a missing one leaves no gap in the menu.
        ++n;
    }
}

void AddRecentFile(MainWindow& w, const std::string& file) {
    if (!IsRecentFile(w, file)) PushRecentFile(w, file);
    FillRecentFiles(w);
}

int OpenHelp(MainWindow&, int, const std::string&) {
    const std::string file = ProgramFolder() + "/OstrelTovane.hlp";
    if (!FileIsPresent(file)) {
        os::forms::MsgBox("The Help File is not installed.  If you would like to obtain it, \nvisit the Raster Tovane download page.",
                          os::forms::vbInformation);
        return 0;
    }
    // The old help viewer does not exist here: the file opens with the desktop's viewer.
    RunProgram({"xdg-open", file});
    return 1;
}

} // namespace rt
