// The advanced PDF settings over a colour folder of Debian's colord (RGB) and Ghostscript
// (CMYK) profiles: the lists hold the folder's display and output profiles, an added file
// joins once, a CMYK file offered for RGB is refused with its message, an unchanged OK
// writes nothing, and the stored names reach the settings file (read by configparser).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "files.h"
#include "advanced_pdf.h"
#include "objects/settings/cfg_internal.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/icm.h"
#include "viw_fixture.h"
#include "vx/cfg.h"
#include "vx/msg.h"

namespace {

using namespace viwtest;
using vx::cdl::SAdvancedPDFDlg;
namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;
namespace fs = std::filesystem;

// Both paths end in a separator because file names are appended to them directly.
const char* kColord = "/usr/share/color/icc/colord/";
const char* kGs = "/usr/share/color/icc/ghostscript/";

std::string Output(const std::string& command) { return vxtest::Shell(command); }

// Each test gets a colour folder with three RGB profiles and one CMYK profile, and a second folder
// with one of each. That lets the tests tell a profile of the folder from one added from outside.
class AdvancedPdf : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!fs::exists(std::string(kColord) + "sRGB.icc") || !fs::exists(std::string(kGs) + "ps_cmyk.icc"))
            GTEST_SKIP() << "colord-data or libgs-common missing";
        vx::cdl::SetInstanceForTests(0x0CD10507u);
        colour_ = dir_ + "/colour";
        other_ = dir_ + "/elsewhere";
        fs::create_directories(colour_);
        fs::create_directories(other_);
        for (const char* n : {"sRGB.icc", "AdobeRGB1998.icc", "ProPhotoRGB.icc"}) fs::copy_file(std::string(kColord) + n, colour_ + "/" + n);
        fs::copy_file(std::string(kGs) + "ps_cmyk.icc", colour_ + "/ps_cmyk.icc");
        fs::copy_file(std::string(kColord) + "Rec709.icc", other_ + "/Rec709.icc");
        fs::copy_file(std::string(kGs) + "default_cmyk.icc", other_ + "/default_cmyk.icc");
        // The colour library and its directory must be set before a dialog is constructed, since
        // the constructor already reads the folder's two lists.
        os::icm::SetAvailable(true);
        os::icm::SetColorDirectory(colour_);
        ASSERT_EQ(PIL_IsColorMgtAvailable(), 1);
        ini_ = dir_ + "/settings.ini";
        // The section and key are ones the dialog does not use; the second test looks for the key
        // again after the settings were written.
        std::ofstream(ini_) << "; kept\n[Elsewhere]\nUnknown Key=stays\n";
        vx::cfg::ChooseSettingsFile(ini_);
        file_ = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 1));
        ASSERT_NE(file_, nullptr);
        // A loaded name left here would be added by OnInitDialog and would change the lists the
        // tests compare.
        file_->pdfLoadedRgbProfile[0] = file_->pdfLoadedCmykProfile[0] = 0;
        // Answers are queued outside the fixture, so leftovers from another test would be taken by
        // the first file dialog of this one.
        od::ClearDialogAnswers();
        od::ClearFileAnswers();
    }
    void TearDown() override {
        od::SetDialogPresenter({});
        od::ClearDialogAnswers();
        od::ClearFileAnswers();
        vx::cfg::ChooseSettingsFile("");
        vx::cdl::SetInstanceForTests(0);
        ViewWindowTest::TearDown();
    }
    // The dialog runs; the step acts on it once it is up.
    intptr_t Run(SAdvancedPDFDlg& dlg, const std::function<void(ow::HWND)>& step) {
        bool done = false;
        // The flag lets the step run once however often the presenter is called. The return value
        // tells whether the dialog window still exists after its messages were handled.
        od::SetDialogPresenter([&](ow::HWND d) {
            if (!done) {
                done = true;
                step(d);
            }
            ow::PumpMessages();
            return ow::IsWindow(d) != 0;
        });
        const intptr_t r = dlg.DoModal();
        // The presenter holds references to this function's locals, so it is removed before they
        // go out of scope.
        od::SetDialogPresenter({});
        return r;
    }
    std::string Setting(const std::string& key) {
        // The file is read by a separate parser, not by the code under test. Key case is
        // preserved, and a missing key gives "-", which keeps it apart from a key stored with an
        // empty value.
        std::string v = Output("/usr/bin/python3 -c \"import configparser,sys\n"
                               "c=configparser.ConfigParser(interpolation=None,strict=False); c.optionxform=str; c.read(sys.argv[1])\n"
                               "print(c.get('File', sys.argv[2], fallback='-'))\" '" + ini_ + "' '" + key + "'");
        while (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    }
    // Keeps the order of the list, so the comparisons check order as well as content.
    static std::vector<std::string> Paths(vx::cdl::PdfProfileNode* n) {
        std::vector<std::string> out;
        for (; n; n = n->next) out.push_back(fs::path(n->path).filename().string());
        return out;
    }
    std::string colour_, other_, ini_;
    CFG_FileSettings* file_ = nullptr;
};

TEST_F(AdvancedPdf, ListsAddedProfilesAndTheWrongSpaceMessage) {
    SAdvancedPDFDlg dlg(0);
    std::vector<std::string> rgb, cmyk, rgbAfter;
    std::string error;
    const intptr_t r = Run(dlg, [&](ow::HWND d) {
        rgb = Paths(dlg.List(0));
        cmyk = Paths(dlg.List(1));
        EXPECT_EQ(ow::SendMessage(ow::GetDlgItem(d, 9159), oc::CB_GETCOUNT, 0, 0), intptr_t(rgb.size()));
        EXPECT_EQ(ow::SendMessage(ow::GetDlgItem(d, 9165), oc::CB_GETCOUNT, 0, 0), 4);
        // the same outside file twice: one entry
        for (int k = 0; k < 2; ++k) {
            // The answer is queued before the click, because SendMessage returns only after Browse
            // has run its file dialog.
            od::FileAnswer a;
            a.folder = other_;
            a.names = {"Rec709.icc"};
            od::QueueFileAnswer(a);
            ow::SendMessage(d, ow::WM_COMMAND, 9160, 0);
        }
        rgbAfter = Paths(dlg.List(0));
        // a CMYK file offered for RGB
        od::FileAnswer c;
        // The same RGB button is used as before; only the file's colour space differs, so the
        // refusal comes from the check for kind 0.
        c.folder = other_;
        c.names = {"default_cmyk.icc"};
        od::QueueFileAnswer(c);
        ow::SendMessage(d, ow::WM_COMMAND, 9160, 0);
        char text[512] = {};
        MSG_GetLastError(sizeof text, text);
        error = text;
        EXPECT_EQ(Paths(dlg.List(0)), rgbAfter) << "the wrong space adds nothing";
        // unticking colour management greys the colour controls
        ow::SendMessage(ow::GetDlgItem(d, 9157), oc::BM_SETCHECK, oc::BST_UNCHECKED, 0);
        // Setting the check mark is followed by a click notice sent by hand, as OnCommand is what
        // disables the controls. The plain id as first parameter means code 0 in its high word.
        ow::SendMessage(d, ow::WM_COMMAND, 9157, 0);
        EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, 9159)));
        EXPECT_FALSE(ow::IsWindowEnabled(ow::GetDlgItem(d, 5706)));
        EXPECT_TRUE(ow::IsWindowEnabled(ow::GetDlgItem(d, 1)));
        ow::SendMessage(d, ow::WM_COMMAND, od::IDOK, 0);
    });
    EXPECT_EQ(r, od::IDOK);
    // This is not the order in which SetUp copies the files, so the test also fixes the order the
    // library lists them in.
    EXPECT_EQ(rgb, (std::vector<std::string>{"AdobeRGB1998.icc", "ProPhotoRGB.icc", "sRGB.icc"}));
    EXPECT_EQ(cmyk, (std::vector<std::string>{"ps_cmyk.icc"}));
    // Three entries become four although the outside file was offered twice.
    EXPECT_EQ(rgbAfter.size(), rgb.size() + 1);
    EXPECT_EQ(std::count(rgbAfter.begin(), rgbAfter.end(), "Rec709.icc"), 1);
    EXPECT_EQ(error, vx::cdl::MessageText(3692, 512));
    // the outside profile is selected, so it is both the selected and the loaded one
    EXPECT_EQ(std::string(file_->pdfSelectedRgbProfile), other_ + "/Rec709.icc");
    EXPECT_EQ(std::string(file_->pdfLoadedRgbProfile), other_ + "/Rec709.icc");
    EXPECT_EQ(file_->pdfColorManagement, 0);
    // The CMYK choice was never touched, yet it is stored: one changed flag covers the whole
    // dialog, and OnOK then writes both kinds.
    EXPECT_EQ(std::string(file_->pdfSelectedCmykProfile), colour_ + "/ps_cmyk.icc");
    EXPECT_EQ(std::string(file_->pdfLoadedCmykProfile), "") << "a folder profile is not a loaded one";
    // OnOK passes 0 to CFG_SetDefaults when the feature is off, so the file's content is checked
    // only when it is on.
    if (CFG_UIconfigured(1013)) {
        EXPECT_EQ(Setting("PDF Selected RGB Color Profile"), other_ + "/Rec709.icc");
        EXPECT_EQ(Setting("PDF Color Management"), "0");
    }
}

TEST_F(AdvancedPdf, UnchangedOkWritesNothingAndAChoiceReachesTheFile) {
    const uint32_t feature = CFG_UIconfigured(1013);
    // Switched on so that a write caused by an unchanged OK would show up in the file; the saved
    // value is put back once both dialogs are done.
    CFG_UIsetConfigure(1013, 1);
    const std::string before = Output("cat '" + ini_ + "'");
    {
        // The inner block destroys this dialog, and with it its profile lists, before the second
        // one is built.
        SAdvancedPDFDlg dlg(0);
        Run(dlg, [&](ow::HWND d) { ow::SendMessage(d, ow::WM_COMMAND, od::IDOK, 0); });
    }
    EXPECT_EQ(Output("cat '" + ini_ + "'"), before) << "nothing changed, nothing written";
    {
        SAdvancedPDFDlg dlg(0);
        Run(dlg, [&](ow::HWND d) {
            // ProPhoto from the folder, the third intent, the embedded profile off
            ow::HWND list = ow::GetDlgItem(d, 9159);
            const intptr_t n = ow::SendMessage(list, oc::CB_GETCOUNT, 0, 0);
            // Looks the profile up by its index in the library's list. The same index is used as
            // the row below, which works because FillList adds the rows in list order.
            intptr_t at = -1;
            for (intptr_t i = 0; i < n && at < 0; ++i) {
                char p[261] = {};
                auto* head = dlg.List(0);
                PIL_GetProfileFromIndex(&head, int32_t(i), p, nullptr);
                if (fs::path(p).filename() == "ProPhotoRGB.icc") at = i;
            }
            ASSERT_GE(at, 0);
            ow::SendMessage(list, oc::CB_SETCURSEL, uintptr_t(at), 0);
            // The high word carries the notice and the low word the control id: 1 * 65536 + 9159 =
            // 74695. Without this message the changed flag would stay 0 and OK would store
            // nothing.
            ow::SendMessage(d, ow::WM_COMMAND, (uintptr_t(oc::CBN_SELCHANGE) << 16) | 9159, intptr_t(list));
            ow::HWND intents = ow::GetDlgItem(d, 9165);
            // Row 2 was added with data 2, so "2" is the value expected in the file.
            ow::SendMessage(intents, oc::CB_SETCURSEL, 2, 0);
            ow::SendMessage(d, ow::WM_COMMAND, (uintptr_t(oc::CBN_SELCHANGE) << 16) | 9165, intptr_t(intents));
            ow::SendMessage(ow::GetDlgItem(d, 5706), oc::BM_SETCHECK, oc::BST_UNCHECKED, 0);
            ow::SendMessage(d, ow::WM_COMMAND, 5706, 0);
            ow::SendMessage(d, ow::WM_COMMAND, od::IDOK, 0);
        });
    }
    CFG_UIsetConfigure(1013, feature);
    EXPECT_EQ(Setting("PDF Selected RGB Color Profile"), colour_ + "/ProPhotoRGB.icc");
    EXPECT_EQ(Setting("PDF Loaded RGB Color Profile"), "") << "inside the colour folder: not a loaded profile";
    EXPECT_EQ(Setting("PDF Rendering Intent"), "2");
    EXPECT_EQ(Setting("PDF Use Embedded Profile"), "0");
    // The count keeps its line break here because Output, unlike Setting, does not strip it.
    EXPECT_EQ(Output("grep -c 'Unknown Key=stays' '" + ini_ + "'"), "1\n") << "the settings writer keeps what it does not know";
}

} // namespace
