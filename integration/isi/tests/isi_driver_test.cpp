// The driver walk and the selection dialog over stand-in drivers in the test's engine folder:
// a driver of another version contributes nothing, the scanner list names every scanner, a
// driver without a page scan gives -1 and no scan start, the SCSI address keeps its value on
// "auto", and the dialog writes the chosen scanner with its buttons following the driver.
#include "isi_test_support.h"

#include "os/controls.h"
#include "os/module.h"

namespace {

using namespace isitest;
namespace win = os::window;
namespace dlg = os::dialog;

const std::vector<std::string> kDrivers = {"v731.isd", "plain.isd", "kip.isd", "isis.isd"};

TEST(ScannerDrivers, TheWalkListsOurVersionsScannersOnly) {
    Session s(kDrivers);
    ASSERT_TRUE(s.Started());
    EXPECT_EQ(Param(ISI_PARAM_SCANNERS), "Isis Duplex,Kip Wide,Plain A,Plain B,");
    EXPECT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "future one"), -1) << "the 731 driver's scanner";
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "plain b"), 0);
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScannerType"), "Plain B");
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScanDriver"), "plain.isd");
}

// A driver that fills its whole info block with long names: each is cut to a list entry's 49
// characters, the walk ends inside the block, and the list stops at a whole name within the
// text buffer's limit.
TEST(ScannerDrivers, LongNamesToTheBlocksEndAreCutAndTheListStaysWithinItsLimit) {
    Session s({"many.isd"});
    ASSERT_TRUE(s.Started());
    const std::string list = Param(ISI_PARAM_SCANNERS);
    EXPECT_LT(list.size(), size_t(ISI_PARAMETER_TEXT_SIZE));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), ',');
    size_t names = 0;
    for (size_t at = 0; at < list.size();) {
        const size_t comma = list.find(',', at);
        EXPECT_EQ(comma - at, size_t(ISI_NAME_SIZE - 1));
        at = comma + 1;
        ++names;
    }
    EXPECT_EQ(names, size_t(ISI_PARAMETER_TEXT_SIZE - 1) / ISI_NAME_SIZE);
    // A cut name is the scanner's name from then on.
    const std::string first = list.substr(0, ISI_NAME_SIZE - 1);
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, first.c_str()), 0);
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScannerType"), first);
}

TEST(ScannerDrivers, ADriverWithoutAPageScanGivesMinusOneAndNoScanStart) {
    Session s(kDrivers, true);
    ASSERT_TRUE(s.Started());
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "Plain A"), 0);
    EXPECT_EQ(ISI_ScanOnePage(nullptr), -1);
    EXPECT_EQ(ReadAll(s.Record()).find("start"), std::string::npos);
    // The window was opened for the scan and is closed again.
    const std::string log = ReadAll(s.DriverLog());
    EXPECT_NE(log.find("open\nset 300 VISIBLE\nclose\n"), std::string::npos) << log;
    EXPECT_EQ(ISI_ISScanUIVisible(), 0);
}

TEST(ScannerDrivers, ScsiAutoWritesOnAndLeavesTheAddress) {
    Session s(kDrivers);
    ASSERT_TRUE(s.Started());
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "Kip Wide"), 0);
    EXPECT_EQ(Param(ISI_PARAM_SCSI), "AUTO") << "the default";
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCSI, "5"), 0);
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Kip Wide", "Auto SCSI Detect"), "OFF");
    EXPECT_EQ(Param(ISI_PARAM_SCSI), "5");
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCSI, "auto"), 0);
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Kip Wide", "Auto SCSI Detect"), "ON");
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Kip Wide", "SCSI Address"), "5");
    EXPECT_EQ(Param(ISI_PARAM_SCSI), "AUTO");
}

// With no settings file named, the `Scan` section goes to the library's own ".INI" beside
// it, `SystemDir` with it. The engine keeps the name it was told for the process: the test
// runs in a process of its own.
TEST(ScannerDrivers, WithoutASettingsFileTheLibrarysOwnIniTakesTheScanSection) {
    if (!getenv("VX_ISI_OWN_INI_CHILD")) {
        Folder out;
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string text = out.Path("out.txt");
        EXPECT_EQ(Exec({self, "--gtest_filter=ScannerDrivers.WithoutASettingsFileTheLibrarysOwnIniTakesTheScanSection"},
                       {{"VX_ISI_OWN_INI_CHILD", "1"}, {"GTEST_TOTAL_SHARDS", ""}, {"GTEST_SHARD_INDEX", ""}}, text, text),
                  0)
            << ReadAll(text);
        EXPECT_NE(ReadAll(text).find("[  PASSED  ] 1 test"), std::string::npos) << ReadAll(text);
        return;
    }
    Session s(kDrivers, false, true);
    ASSERT_TRUE(s.Started());
    ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "plain a"), 0);
    std::filesystem::path own = os::module::GetModuleFileName(os::module::GetModuleHandle("VX2_isi"));
    ASSERT_FALSE(own.empty());
    own.replace_extension(".INI");
    EXPECT_EQ(own.parent_path().string(), s.Engine()) << "beside the library";
    EXPECT_EQ(Setting(s.Dir(), own.string(), "Scan", "ScannerType"), "Plain A");
    EXPECT_EQ(Setting(s.Dir(), own.string(), "Scan", "ScanDriver"), "plain.isd");
    EXPECT_EQ(Setting(s.Dir(), own.string(), "Scan", "SystemDir"), s.Engine() + "/");
    EXPECT_EQ(Param(ISI_PARAM_SCANNER), "Plain A") << "read back from there";
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScannerType"), "") << "nothing in the per-user file";
}

// Picks an entry of the combo box as a person would, with its notification.
void Pick(win::HWND d, const std::string& name) {
    const intptr_t at = dlg::SendDlgItemMessage(d, 1001, os::controls::CB_FINDSTRINGEXACT, uintptr_t(-1),
                                                reinterpret_cast<intptr_t>(name.c_str()));
    ASSERT_GE(at, 0) << name;
    dlg::SendDlgItemMessage(d, 1001, os::controls::CB_SETCURSEL, uintptr_t(at), 0);
    win::SendMessage(d, win::WM_COMMAND, uintptr_t(os::controls::CBN_SELCHANGE) << 16 | 1001,
                     intptr_t(win::GetDlgItem(d, 1001)));
}

TEST(ScannerDrivers, SelectionDialogButtonsFollowTheDriverAndOkWritesTheChoice) {
    Session s(kDrivers);
    ASSERT_TRUE(s.Started());
    struct Seen {
        bool setup, options;
    };
    std::map<std::string, Seen> seen;
    int32_t dialogId = 0;
    dlg::SetDialogPresenter([&](win::HWND d) {
        dialogId = COM_GetDialogId();
        for (const char* name : {"Kip Wide", "Isis Duplex", "Plain A"}) {
            Pick(d, name);
            seen[name] = {win::IsWindowEnabled(win::GetDlgItem(d, 1000)), win::IsWindowEnabled(win::GetDlgItem(d, 1004))};
        }
        // Plain A stays chosen: its setup is the driver's.
        win::SendMessage(d, win::WM_COMMAND, 1000, 0);
        win::SendMessage(d, win::WM_COMMAND, dlg::IDOK, 0);
        return false;
    });
    EXPECT_EQ(ISI_OnScanSetup(), 0);
    dlg::SetDialogPresenter({});
    EXPECT_EQ(dialogId, 1215);
    EXPECT_FALSE(seen["Kip Wide"].setup);
    EXPECT_FALSE(seen["Kip Wide"].options);
    EXPECT_TRUE(seen["Isis Duplex"].setup);
    EXPECT_TRUE(seen["Isis Duplex"].options);
    EXPECT_TRUE(seen["Plain A"].setup);
    EXPECT_FALSE(seen["Plain A"].options);
    EXPECT_NE(ReadAll(s.DriverLog()).find("setup Plain A"), std::string::npos);
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScannerType"), "Plain A");
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScanDriver"), "plain.isd");
}

TEST(ScannerDrivers, SelectionDialogAnsweredByScript) {
    Session s(kDrivers);
    ASSERT_TRUE(s.Started());
    dlg::QueueDialogAnswer(dlg::DialogAnswer("#100").SelectText(1001, "Isis Duplex").Click(dlg::IDOK));
    EXPECT_EQ(ISI_OnScanSetup(), 0);
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScannerType"), "Isis Duplex");
    EXPECT_EQ(Setting(s.Dir(), s.Ini(), "Scan", "ScanDriver"), "isis.isd");
    bool journalled = false;
    for (const auto& e : os::journal::Of("dialog")) journalled |= e.text.find("100") != std::string::npos;
    EXPECT_TRUE(journalled);
}

} // namespace
