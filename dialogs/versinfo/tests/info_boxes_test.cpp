// The information boxes through the core's stubs: the about box's texts and its buttons,
// the legal notices, the file versions list against stat and readelf, and the version log
// (layout, replacement, and a saver killed at random moments).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dlg_testutil.h"
#include "info_boxes.h"
#include "os/controls.h"
#include "os/text.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;

// Drives the boxes by giving the dialog layer a presenter callback that receives a box's window,
// reads its controls and sends it the commands of its buttons. What the callbacks copy out is then
// compared with results found by other means: stat and readelf for the file list, text written out
// by hand for the log header, and the journal for which boxes ran. Two log tests call
// dlg_WriteVersionLog directly on the fixture's folder, and one of them kills a forked writer
// again and again to see that the log is never left half written.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The version readelf shows in our note, as "A.B.C.D", or "" without one.
std::string ReadelfVersion(const std::string& path) {
    std::string cmd = "readelf -n '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char line[512];
    // A file can hold several notes, so a data line counts only after a line naming VXVER; the
    // bytes of other notes are passed over.
    bool ours = false;
    while (fgets(line, sizeof line, p)) {
        std::string l = line;
        if (l.find("VXVER") != std::string::npos) {
            ours = true;
        } else if (ours && l.find("description data:") != std::string::npos) {
            std::istringstream bytes(l.substr(l.find(':') + 1));
            unsigned b[8] = {};
            for (unsigned& v : b) bytes >> std::hex >> v;
            out = std::to_string(b[0] | b[1] << 8) + "." + std::to_string(b[2] | b[3] << 8) + "." +
                  std::to_string(b[4] | b[5] << 8) + "." + std::to_string(b[6] | b[7] << 8);
            ours = false;
        }
    }
    pclose(p);
    return out;
}

std::string Today() {
    const time_t now = time(nullptr);
    struct tm t{};
    localtime_r(&now, &t);
    char b[16];
    strftime(b, sizeof b, "%m/%d/%y", &t);
    return b;
}

// Spelt out instead of calling dlg_VersionLogText, so a change in the real header or its column
// widths makes the tests fail.
std::string Header(const std::string& date) {
    return "Vexilor Version Log\r\n-----------------------\r\n\r\nDate:          " + date +
           "\r\nRD Release:    Unknown\r\n\r\nFile            Version              Size\r\n" + std::string(44, '-') + "\r\n";
}

class InfoBoxes : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033)
                        .Add(377, "OK")
                        .Add(101, "About %s")
                        .Add(103, "Copyright %d")
                        .Add(104, "All rights reserved.")
                        .Add(111, "build")
                        .Add(112, "Version %s (%s %s)")
                        .Add(697, "File Versions")
                        .Add(2914, "Notices")
                        .Add(2915, "Versions")
                        .Add(2916, "Legal Notices")
                        .Add(2197, "Saved %s")
                        .Add(2187, "Cannot write %s"),
                    "English");
    }
    void TearDown() override {
        // The presenters capture locals of the test by reference, so the last one is removed
        // before anything else is torn down.
        od::SetDialogPresenter({});
        Library::TearDown();
    }
    COM_GUI gui_{};
};

std::vector<std::string> ListOf(ow::HWND d) {
    std::vector<std::string> out;
    ow::HWND list = ow::GetDlgItem(d, 6323);
    const intptr_t n = ow::SendMessage(list, ow::LB_GETCOUNT, 0, 0);
    for (intptr_t i = 0; i < n; ++i) {
        char text[600] = {};
        ow::SendMessage(list, ow::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text));
        out.push_back(text);
    }
    return out;
}

TEST_F(InfoBoxes, FileVersionsListTheEngineFolderAsStatAndReadelfSeeIt) {
    // A file of ours with a note, a plain file, a cut copy of ours, a hidden file and a folder.
    const std::string ours = dir_ + "/VX2_dlg.so";
    std::ofstream(dir_ + "/plain.txt") << "no version here";
    const std::string whole = Slurp(ours);
    // Cut inside its headers: neither readelf nor the box finds a note there.
    std::ofstream(dir_ + "/cut.so", std::ios::binary) << whole.substr(0, 100);
    std::ofstream(dir_ + "/.hidden") << "x";
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);

    // Built before the box opens, by the same rules as the box: dot files and folders are left
    // out, and a file without a note keeps an empty middle field.
    std::vector<std::string> expected;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' || !e.is_regular_file()) continue;
        struct stat st;
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        expected.push_back(name + "\t" + ReadelfVersion(e.path().string()) + "\t" + std::to_string(st.st_size));
    }
    // Makes sure the folder really has one file with a version and one without; otherwise the
    // comparison would not cover both forms.
    ASSERT_FALSE(ReadelfVersion(ours).empty());
    ASSERT_TRUE(ReadelfVersion(dir_ + "/cut.so").empty());
    std::sort(expected.begin(), expected.end());

    std::vector<std::string> listed;
    std::vector<int32_t> stops;
    std::string title;
    od::SetDialogPresenter([&](ow::HWND d) {
        title = ow::GetWindowText(d);
        listed = ListOf(d);
        ow::SendMessage(d, ow::WM_COMMAND, 6324, 0);
        ow::SendMessage(d, ow::WM_COMMAND, 1, 0);
        return true;
    });
    EXPECT_EQ(DLG_VersionInfoBox(&gui_), 0);
    EXPECT_EQ(title, "File Versions");
    // Directory order is not defined, so both sides are sorted; the unsorted list is kept because
    // the log is checked in its order.
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(Journal("messagebox").find("Saved " + dir_ + "/halcrest.log"), std::string::npos) << Journal("messagebox");

    // The log lists the entries in list order, the log itself saved after the list was made.
    std::string log = Header(Today());
    for (const std::string& e : listed) {
        // Splits name, version and size at the two tabs; with no version the tabs are adjacent and
        // the middle column is 20 spaces.
        const size_t a = e.find('\t'), b = e.find('\t', a + 1);
        char line[300];
        snprintf(line, sizeof line, "%-15s %-20s %s\r\n", e.substr(0, a).c_str(), e.substr(a + 1, b - a - 1).c_str(),
                 e.substr(b + 1).c_str());
        log += line;
    }
    EXPECT_EQ(Slurp(dir_ + "/halcrest.log"), log);
    EXPECT_EQ(DLG_VersionInfoBox(nullptr), -1);
}

TEST_F(InfoBoxes, VersionLogIsReplacedWholeAndSkipsEntriesWithoutTwoTabs) {
    std::string path;
    ASSERT_TRUE(dlg_WriteVersionLog(dir_, {"a.so\t1.2.3.4\t100", "b.txt\t\t7"}, &path));
    EXPECT_EQ(path, dir_ + "/halcrest.log");
    // Of these three only "c" has two tabs. Its name is padded to 15, then come a space, 20 blanks
    // for the version and another space, so 36 spaces stand between "c" and "1".
    ASSERT_TRUE(dlg_WriteVersionLog(dir_, {"c\t\t1", "no tabs", "one\ttab"}, &path));
    EXPECT_EQ(Slurp(path), Header(Today()) + "c                                    1\r\n");
    // Nothing but the log is left beside it.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    EXPECT_EQ(std::count(names.begin(), names.end(), "halcrest.log"), 1);
    for (const auto& n : names) EXPECT_EQ(n.find("halcrest.log.~"), std::string::npos) << n;

    // A folder of nothing but "." and ".." lists nothing: the log holds its header alone.
    const std::string empty = dir_ + "/empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    EXPECT_TRUE(dlg_FileVersionEntries(empty).empty());
    EXPECT_EQ(dlg_VersionLogText({}, "01/02/03"), Header("01/02/03"));
    // The folder must exist already: a save into a missing one returns false.
    EXPECT_FALSE(dlg_WriteVersionLog(dir_ + "/missing", {}, &path));
}

TEST_F(InfoBoxes, AKilledSaverLeavesTheOldLogOrTheNewOneWhole) {
    // Thousands of lines make a write long enough for a kill to land in the middle, and the
    // different names and sizes tell the two logs apart.
    std::vector<std::string> a, b;
    for (int i = 0; i < 3000; ++i) {
        a.push_back("old" + std::to_string(i) + "\t1.0.0." + std::to_string(i) + "\t" + std::to_string(i));
        b.push_back("new" + std::to_string(i) + "\t\t" + std::to_string(i * 7));
    }
    const std::string path = dir_ + "/halcrest.log";
    // A complete log must be in place first, since the first kill may come before the child has
    // written anything.
    ASSERT_TRUE(dlg_WriteVersionLog(dir_, a, nullptr));
    // Compares from "RD Release" on, which leaves out the date line, so a run that crosses
    // midnight still passes.
    auto body = [](const std::string& log) { return log.substr(log.find("RD Release")); };
    const std::string oldBody = body(dlg_VersionLogText(a, "")), newBody = body(dlg_VersionLogText(b, ""));
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the parent's half of the
            // test; b is written first, then a, in turn.
            for (int k = 0;; ++k) dlg_WriteVersionLog(dir_, k % 2 ? a : b, nullptr);
        }
        // Let the child run a random while, then kill it wherever it is.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 20000);
        while (std::chrono::steady_clock::now() < until) {
        }
        kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before the log is read, or it could still replace the file
        // meanwhile; waiting also keeps dead children from piling up over the 200 rounds.
        waitpid(child, &status, 0);
        const std::string now = Slurp(path);
        ASSERT_EQ(now.rfind("Vexilor Version Log\r\n", 0), 0u) << "round " << round;
        const std::string got = body(now);
        ASSERT_TRUE(got == oldBody || got == newBody) << "round " << round << ": " << got.size() << " bytes";
    }
}

TEST_F(InfoBoxes, AboutBoxTextsAndItsButtonsOpenTheOtherBoxes) {
    std::string title, version, year, text, notices;
    od::SetDialogPresenter([&](ow::HWND d) {
        const std::string t = ow::GetWindowText(d);
        if (t.rfind("About", 0) == 0) {
            title = t;
            version = od::GetDlgItemText(d, 5702);
            year = od::GetDlgItemText(d, 5708);
            text = od::GetDlgItemText(d, 5712);
            // This send returns only when the box it opened has closed, so the callback is entered
            // again for the inner box before the next line runs.
            ow::SendMessage(d, ow::WM_COMMAND, 5714, 0);
            ow::SendMessage(d, ow::WM_COMMAND, 5715, 0);
            ow::SendMessage(d, ow::WM_COMMAND, 1, 0);
        } else if (t == "Legal Notices") {
            notices = od::GetDlgItemText(d, 6800);
            EXPECT_EQ(ow::GetFocus(), ow::GetDlgItem(d, 1));
            ow::SendMessage(d, ow::WM_COMMAND, 2, 0);
        } else {
            EXPECT_EQ(t, "File Versions");
            ow::SendMessage(d, ow::WM_COMMAND, 1, 0);
        }
        return true;
    });
    EXPECT_EQ(DLG_AboutBox(&gui_), 0);
    const char* product = CFG_GetWindowName(1);
    EXPECT_EQ(title, std::string("About ") + (product ? product : ""));
    EXPECT_EQ(version.rfind("Version ", 0), 0u) << version;
    EXPECT_NE(version.find(" (build "), std::string::npos) << version;
    const time_t now = time(nullptr);
    struct tm t{};
    localtime_r(&now, &t);
    EXPECT_EQ(year, "Copyright " + std::to_string(t.tm_year + 1900));
    EXPECT_EQ(text, "All rights reserved.");
    EXPECT_EQ(notices, dlg_NoticesText());
    // Three runs, the two boxes opened from the about box.
    const std::string runs = Journal("dialog");
    for (const char* name : {"AboutBox", "DLG_COPYRIGHTINFO_DLG", "FileVersions"})
        EXPECT_NE(runs.find(name), std::string::npos) << name << "\n" << runs;
    EXPECT_EQ(DLG_CopyrightInfoBox(nullptr), -1);
}

TEST_F(InfoBoxes, AJapaneseInterfaceBreaksTheAboutTextEvery28Characters) {
    // 40 kana in Shift-JIS: on a Western system font the text shows in lines of 28.
    std::u16string kana;
    for (int i = 0; i < 40; ++i) kana += char16_t(0x3042 + i % 20);
    const std::string sjis = os::text::FromUtf16(932, kana);
    ASSERT_EQ(sjis.size(), 80u);
    UseLanguage(LangFile::Language("JPN", "Japanese", 128, 1041).Add(104, sjis).Add(101, "About %s"), "Japanese");
    std::u16string shown;
    od::SetDialogPresenter([&](ow::HWND d) {
        char16_t w[600] = {};
        // Read as UTF-16, where a kana is one unit, so break positions count characters and not
        // the two bytes each has in Shift-JIS.
        od::GetDlgItemTextW(d, 5712, w, 600);
        shown = w;
        ow::SendMessage(d, ow::WM_COMMAND, 1, 0);
        return true;
    });
    EXPECT_EQ(DLG_AboutBox(&gui_), 0);
    // 40 characters give one line of 28, a carriage return and the other 12.
    EXPECT_EQ(shown, kana.substr(0, 28) + u"\r" + kana.substr(28));

    // The wrapped form is cut at 511 units, never inside a surrogate pair.
    char16_t out[kAboutWrapChars + 1];
    dlg_WrapAboutText(std::u16string(600, u'a'), out);
    // 600 units are cut to the limit with the breaks counted in it; the buffer's extra unit is for
    // the terminator.
    EXPECT_EQ(std::char_traits<char16_t>::length(out), kAboutWrapChars);
    EXPECT_EQ(out[28], u'\r');
    std::u16string pairs;
    // 300 emoji are 600 units, so the cut falls among pairs; a last unit from D800 to DBFF would
    // be a first half without its second.
    for (int i = 0; i < 300; ++i) pairs += u"\U0001F600";
    dlg_WrapAboutText(pairs, out);
    const size_t n = std::char_traits<char16_t>::length(out);
    EXPECT_FALSE(out[n - 1] >= 0xD800 && out[n - 1] < 0xDC00);
}

} // namespace
