// The kept device mode and the print setup: the setup through the core's stub on an A4 PDF
// printer and a Letter TIFF printer with the page printed from the stored mode read by
// tiffinfo and pdfinfo; the hand-over to a scripted print library; refused blocks; masked
// floating-point traps; and the remote print options.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cdl_supp.h"
#include "os/gmem.h"
#include "os/module.h"
#include "os/print.h"
#include "os/printer.h"
#include "platform/imh_internal.h"
#include "os/gdi.h"
#include "vx/com.h"
// after the records it names
#include "prefs_fixture.h"
#include "print_devmode.h"
#include "remote_print.h"
#include "vx/cfg_rec.h"
#include "vx/isl_print.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

extern "C" int32_t iCDL_FreeDevMode(void);

namespace {

using namespace vx::cdl;
namespace pr = os::print;
namespace od = os::dialog;

// Returns the standard output of a shell command. A command that cannot be started gives an empty
// string, so the caller's comparison fails instead of the test crashing. Lines longer than the
// buffer arrive in pieces and are joined again.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p)) out += line;
    if (p) pclose(p);
    return out;
}

// Sets up two printers that differ in driver, paper and output, so a stored mode shows which
// printer it came from. The helpers read the result back from the print context, the settings and
// a printed page.
class DevModes : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        for (const char* lib : {"VX2_cdlu.so", "VX2_prn.so"}) {
            std::error_code e;
            std::filesystem::copy_file(std::string(VX_ENGINE_DIR) + "/" + lib, dir_ + "/" + lib, e);
            ASSERT_FALSE(e) << e.message();
        }
        os::printer::Printer a;
        a.name = "A4 PDF", a.driver = "pdfdrv", a.port = "FILE:";
        // The default printer, and the one made current below; tests that move to the other
        // printer therefore see a real change.
        a.attributes = os::printer::ATTRIBUTE_DEFAULT;
        a.pageSizes = {{"A4", 2100, 2970, 9}, {"Letter", 2159, 2794, 1}};
        a.comment = "Second floor", a.status = pr::PRINTER_STATUS_PAUSED;
        os::printer::Printer t;
        // Letter is paper 1 here and in the first printer's list, so the same paper choice works
        // in the setup for both.
        t.name = "Letter TIFF", t.driver = "tiffdrv", t.port = "FILE:";
        t.paperSize = 1, t.output = os::printer::Output::Tiff, t.colourDevice = false, t.color = 1;
        t.pageSizes = {{"Letter", 2159, 2794, 1}, {"Legal", 2159, 3556, 5}};
        os::printer::Set({a, t});
        auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 1));
        ASSERT_NE(print, nullptr);
        ASSERT_EQ(ISL_SetPrinterName("A4 PDF", "pdfdrv", "FILE:"), 0);
        // The print context and the kept copy live outside the fixture, so both are cleared before
        // a test starts and again when it ends.
        PRN_FreePrintContext();
        cdl_DevModeFree();
    }
    void TearDown() override {
        // The hook goes first, so it is no longer set for whatever the rest of the teardown calls.
        pr::SetDriverHookForTests(nullptr);
        cdl_DevModeFree();
        PRN_FreePrintContext();
        os::printer::Reset();
        Preferences::TearDown();
    }
    // The context of a printer made current in the print library.
    void ContextFor(const char* printer) {
        // The block passes to the print library with the set call, so it is not freed here.
        void* b = PRN_CreatePrintContext(printer);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(PRN_SetPrintContext(b), 1);
    }
    pr::DevMode Context() {
        pr::DevMode d;
        const auto* b = static_cast<const uint8_t*>(PRN_GetPrintContext());
        // An EXPECT, since the fatal ASSERT form cannot be used in a function that returns a
        // value. After a failure the caller gets a default mode and its own checks go on.
        EXPECT_TRUE(b && pr::ReadDevMode(b, pr::kDevModeSize, &d));
        return d;
    }
    // One page printed through os/print with the context's device mode, into `file`.
    void PrintPage(const std::string& file) {
        // Both the printer's name and the device mode come from the context, so the page's size
        // shows what the setup really stored.
        const pr::DevMode d = Context();
        const auto* b = static_cast<const uint8_t*>(PRN_GetPrintContext());
        pr::HDC dc = pr::CreateDCA("", d.deviceName, "", b, pr::kDevModeSize);
        ASSERT_NE(dc, 0u);
        pr::DocInfo info;
        info.docName = "setup";
        info.output = file;
        ASSERT_GT(pr::StartDocA(dc, info), 0);
        ASSERT_GT(pr::StartPage(dc), 0);
        os::gdi::Rectangle(dc, 100, 100, 600, 400);
        ASSERT_GT(pr::EndPage(dc), 0);
        ASSERT_GT(pr::EndDoc(dc), 0);
        os::gdi::DeleteDC(dc);
    }
    // Reads one key of the settings file with a parser independent of the library. The key's case
    // is kept, and a missing key gives "-". The print adds a line end, so expected values end in
    // one.
    std::string Settings(const std::string& key) {
        return Capture("/usr/bin/python3 -c \"import configparser,sys\n"
                       "c=configparser.ConfigParser(interpolation=None,strict=False); c.optionxform=str; c.read(sys.argv[1])\n"
                       "print(c.get('Device Mode', sys.argv[2], fallback='-'))\" '" + ini_ + "' '" + key + "'");
    }
};

// Changes printer, paper and orientation in one dialog and follows them through the context, the
// settings file and the printed page.
TEST_F(DevModes, SetupPicksTheTiffPrinterLetterLandscapeAndThePagePrintsSo) {
    // The context starts on the other printer, so storing has to make a new one for "Letter TIFF".
    ContextFor("A4 PDF");
    // Answers are queued before the call, because the dialog is modal and the call returns only
    // once it is closed.
    od::QueueDialogAnswer(
        od::DialogAnswer("#309").SelectText(pr::kPsPrinter, "Letter TIFF").SelectData(pr::kPsPaper, 1).Click(pr::kPsLandscape).Click(od::IDOK));
    EXPECT_EQ(CDL_PrintSetupDialog(0, "A4 PDF"), 1);
    const pr::DevMode d = Context();
    EXPECT_EQ(d.deviceName, "Letter TIFF");
    EXPECT_EQ(d.paperSize, pr::DMPAPER_LETTER);
    EXPECT_EQ(d.orientation, pr::DMORIENT_LANDSCAPE);
    EXPECT_EQ(d.output, 2u);
    // the device mode settings hold the fields
    EXPECT_EQ(Settings("Orientation"), "2\n");
    EXPECT_EQ(Settings("Paper Size"), "1\n");
    // The mask must be saved with the values, since saved values are applied only to a block with
    // an equal mask.
    EXPECT_NE(Settings("Fields"), "0\n");
    const std::string tif = dir_ + "/page.tif";
    PrintPage(tif);
    const std::string info = Capture("tiffinfo '" + tif + "' 2>/dev/null");
    // Letter is 8.5 by 11 inches; turned and at 300 dots per inch that is 11 * 300 = 3300 by 8.5 *
    // 300 = 2550.
    EXPECT_NE(info.find("Image Width: 3300 Image Length: 2550"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 300, 300"), std::string::npos) << info;

    // the PDF printer the same way: its Letter page turned is 792 by 612 points
    od::QueueDialogAnswer(
        od::DialogAnswer("#309").SelectText(pr::kPsPrinter, "A4 PDF").SelectData(pr::kPsPaper, 1).Click(pr::kPsLandscape).Click(od::IDOK));
    // No name this time: the setup starts from the context stored above, which is the TIFF
    // printer's, and the dialog changes it back.
    EXPECT_EQ(CDL_PrintSetupDialog(0, nullptr), 1);
    EXPECT_EQ(Context().deviceName, "A4 PDF");
    const std::string pdf = dir_ + "/page.pdf";
    PrintPage(pdf);
    const std::string pinfo = Capture("pdfinfo '" + pdf + "' 2>/dev/null");
    // At 72 points per inch, 11 * 72 = 792 and 8.5 * 72 = 612.
    EXPECT_NE(pinfo.find("792 x 612 pts"), std::string::npos) << pinfo;
}

// The entry returns 1 for cancel as well as for OK, so the context is what shows that nothing was
// stored.
TEST_F(DevModes, TheSetupShowsTheStatusAndCancelKeepsTheContext) {
    ContextFor("A4 PDF");
    std::string status, comment;
    od::QueueDialogAnswer(od::DialogAnswer("#309").Click(od::IDCANCEL));
    // Cleared just before the call, so the journal entry looked for below can only come from this
    // setup.
    os::journal::Clear();
    EXPECT_EQ(CDL_PrintSetupDialog(0, "A4 PDF"), 1);
    EXPECT_EQ(Context().paperSize, pr::DMPAPER_A4);
    EXPECT_NE(dlgtest::Journal("printdialog").find("template=\"#309\" printer=\"A4 PDF\""), std::string::npos)
        << dlgtest::Journal("printdialog");
    // the print library's printer setup passes its owner window there: never read as a name
    const os::window::HWND owner =
        os::window::CreateWindowEx(0, "STATIC", "", os::window::WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    od::QueueDialogAnswer(od::DialogAnswer("#309").Click(od::IDCANCEL));
    // A window id fits in 32 bits, which is how the entry tells it from a pointer to text. Read as
    // text it would be an access to a wild address.
    EXPECT_EQ(CDL_PrintSetupDialog(0, reinterpret_cast<const char*>(uintptr_t(owner))), 1);
    EXPECT_EQ(PRN_WinPrtSetup(0, owner, 0, 0), 0);   // unanswered: OK by default
    os::window::DestroyWindow(owner);
    pr::HPRINTER h = 0;
    ASSERT_TRUE(pr::OpenPrinterW(u"A4 PDF", &h));
    pr::PrinterInfo2 i2;
    ASSERT_TRUE(pr::GetPrinterW(h, 2, &i2));
    EXPECT_EQ(i2.comment, u"Second floor");
    EXPECT_EQ(i2.status, pr::PRINTER_STATUS_PAUSED);
    // A level other than the supported one must fail rather than fill the record.
    EXPECT_FALSE(pr::GetPrinterW(h, 4, &i2));
    pr::ClosePrinter(h);
}

// The print library under row 4, scripted: what it is handed is recorded.
struct Scripted {
    // The calls are kept in order, because the tests check the sequence of create and set, not
    // only the final block. The context is owned here.
    std::vector<std::string> calls;
    uint8_t* context = nullptr;
} g_prn;
void* ScriptedGet() { return g_prn.context; }
int32_t ScriptedSet(uint8_t* block) {
    pr::DevMode d;
    g_prn.calls.push_back("set " + std::string(pr::ReadDevMode(block, pr::kDevModeSize, &d) ? d.deviceName : "?"));
    // The store may hand back the very block it got from ScriptedGet; freeing that would leave the
    // context pointing at freed memory.
    if (g_prn.context && g_prn.context != block) RMM_Free(g_prn.context);
    g_prn.context = block;
    return 1;
}
// Gives a block with nothing set but the printer's name, so other values found later in the
// context came from the kept copy. The block is the caller's until ScriptedSet takes it.
void* ScriptedCreate(const char* printer) {
    g_prn.calls.push_back(std::string("create ") + printer);
    pr::DevMode d;
    d.deviceName = printer;
    auto* b = static_cast<uint8_t*>(RMM_Calloc(1, pr::kDevModeSize));
    pr::WriteDevMode(d, b, pr::kDevModeSize);
    return b;
}

// Puts the three scripted functions in place of the print library's context calls, so a test sees
// which block is handed over and when.
class ScriptedPrint : public DevModes {
protected:
    void SetUp() override {
        DevModes::SetUp();
        g_prn = Scripted{};
        // The entries are registered before the module is loaded and set as row 4, so the module
        // is complete when the first call goes through the table.
        os::module::SetSystemEntry(kName, "iPRN_GetPrintContext", reinterpret_cast<void*>(&ScriptedGet));
        os::module::SetSystemEntry(kName, "iPRN_SetPrintContext", reinterpret_cast<void*>(&ScriptedSet));
        os::module::SetSystemEntry(kName, "iPRN_CreatePrintContext", reinterpret_cast<void*>(&ScriptedCreate));
        os::module::SetSystemModule(kName, true);
        module_ = os::module::LoadLibrary(kName);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(4, module_);
        g_prn.context = static_cast<uint8_t*>(ScriptedCreate("A4 PDF"));
        // ScriptedCreate has just recorded its own call; clearing the list lets each test start
        // from an empty one.
        g_prn.calls.clear();
    }
    void TearDown() override {
        cdl_DevModeFree();
        // The table is cleared before the module is freed, so no row refers to a module that is
        // gone.
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(kName, false);
        // The last context set belongs to the script and has no other owner to free it.
        if (g_prn.context) RMM_Free(g_prn.context);
        g_prn.context = nullptr;
        DevModes::TearDown();
    }
    static constexpr const char* kName = "VX_prn_script.dll";
    os::Handle module_ = 0;
};

TEST_F(ScriptedPrint, StoringForAnotherPrinterMakesANewContext) {
    cdl_DevModeBegin(0, u"A4 PDF", kLocalPrinter);
    ASSERT_NE(cdl_DevModeGet(), nullptr);
    EXPECT_EQ(cdl_DevModeDeviceName(), "A4 PDF");
    cdl_DevModeStore(kLocalPrinter, "A4 PDF");
    EXPECT_EQ(g_prn.calls, (std::vector<std::string>{"set A4 PDF"}));   // the same context, no new one
    // Storing hands the values over and drops the copy, so the next use has to make a new one.
    EXPECT_EQ(cdl_DevModeGet(), nullptr);

    // With no copy kept, this reads the printer's default, whose marked fields decide whether the
    // orientation can be set on the next line.
    cdl_DevModeMakeCurrent(0, u"Letter TIFF", kLocalPrinter);
    cdl_DevModeSetField(pr::DM_ORIENTATION, pr::DMORIENT_LANDSCAPE);
    g_prn.calls.clear();
    cdl_DevModeStore(kLocalPrinter, "Letter TIFF");
    // The context still names "A4 PDF", so a new one is created and then set, in that order.
    EXPECT_EQ(g_prn.calls, (std::vector<std::string>{"create Letter TIFF", "set Letter TIFF"}));
    pr::DevMode d;
    ASSERT_TRUE(pr::ReadDevMode(g_prn.context, pr::kDevModeSize, &d));
    EXPECT_EQ(d.orientation, pr::DMORIENT_LANDSCAPE);
    // No line here set the paper: Letter is the printer's default and must have come through the
    // copy into the new context.
    EXPECT_EQ(d.paperSize, pr::DMPAPER_LETTER);

    // another kind only keeps the copy for the next use
    cdl_DevModeBegin(0, u"", 2);
    // The name is not used for this kind; only the keep flag is set.
    cdl_DevModeStore(2, "remote");
    EXPECT_TRUE(cdl_DevModeKeepFlag());
    // Uses up the keep flag and leaves the copy; the second release below finds no flag and drops
    // it.
    cdl_DevModeRelease();
    EXPECT_NE(cdl_DevModeGet(), nullptr);
    cdl_DevModeRelease();
    EXPECT_EQ(cdl_DevModeGet(), nullptr);
    EXPECT_EQ(iCDL_FreeDevMode(), 1);
    // A second free finds nothing kept and must still succeed.
    EXPECT_EQ(iCDL_FreeDevMode(), 1);
}

// Each refused block differs from an accepted one in a single respect, so each refusal has one
// cause.
TEST_F(ScriptedPrint, ShortOrOversizedBlocksAreRefusedAndNeverCopied) {
    std::vector<uint8_t> good(pr::kDevModeWSize);
    pr::DevMode d;
    d.deviceName = "Letter TIFF";
    ASSERT_TRUE(pr::WriteDevModeW(d, good.data(), good.size()));
    EXPECT_TRUE(cdl_DevModeReplace(good.data(), good.size()));
    std::vector<uint8_t> lying = good;
    // The two bytes read low first as 0x7FFF, a driver part of 32767 bytes.
    lying[70] = 0xFF, lying[71] = 0x7F;   // driver bytes far past the block
    EXPECT_FALSE(cdl_DevModeReplace(lying.data(), lying.size()));
    // The contents are good, but a stated size of 100 is below the minimum of 212 and is refused
    // before the lengths are read.
    EXPECT_FALSE(cdl_DevModeReplace(good.data(), 100));
    std::vector<uint8_t> small = good;
    small[68] = 20, small[69] = 0;   // a public part smaller than the minimum
    EXPECT_FALSE(cdl_DevModeReplace(small.data(), small.size()));
    EXPECT_EQ(cdl_DevModeDeviceName(), "Letter TIFF");   // the good one stays
    // a context the os/ reader refuses gives no copy
    memset(g_prn.context, 0xEE, pr::kDevModeSize);
    // The good copy from above is dropped first; otherwise the null check at the end could not
    // show that the bad context gave none.
    cdl_DevModeFree();
    EXPECT_FALSE(cdl_DevModeFromContext());
    EXPECT_EQ(cdl_DevModeGet(), nullptr);
}

// Plays the driver that turns traps on. feenableexcept is a glibc extension that adds to the
// exceptions already enabled.
void UnmaskTraps() { feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW); }

TEST_F(ScriptedPrint, ADriverThatUnmasksTrapsLeavesThemMasked) {
    pr::SetDriverHookForTests(&UnmaskTraps);
    size_t n = 0;
    uint8_t* b = cdl_DevModeReadDefault(u"A4 PDF", &n);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(n, kDevModeMinimum);
    // fegetexcept returns the set of enabled traps, so 0 means that all are masked.
    EXPECT_EQ(fegetexcept(), 0);
    RMM_Free(b);
    cdl_DevModeMakeCurrent(0, u"Letter TIFF", kLocalPrinter);
    // cdl_DevModeMakeCurrent has already masked the traps, so they are turned on again by hand;
    // the 0 below is then the work of cdl_DevModeValidate.
    UnmaskTraps();
    cdl_DevModeValidate(0, u"Letter TIFF", kLocalPrinter);
    EXPECT_EQ(fegetexcept(), 0);
    // Opening the printer fails, so there is no block to free.
    EXPECT_EQ(cdl_DevModeReadDefault(u"No such printer", &n), nullptr);
}

// The remote options as the dialog shows them.
class RemoteProbe : public SRemotePrintDlg {
public:
    using SRemotePrintDlg::SRemotePrintDlg;
    bool OnInitDialog() override {
        SRemotePrintDlg::OnInitDialog();
        // Recorded while the controls still exist, since they are gone once DoModal returns. The
        // order is that of the expected lists: scale, format, timestamp, banner and OK, whose id
        // is 1.
        for (int32_t id : {5049, 5076, 5048, 5047, 1}) enabled.push_back(os::window::IsWindowEnabled(Item(id)));
        return true;
    }
    std::vector<bool> enabled;
};

TEST_F(DevModes, RemoteOptionsOfferOnlyWhatThePrinterRecordHas) {
    // Set for the dialogs of this test and put back to 0 at its end, so later tests do not inherit
    // it.
    SetInstanceForTests(0x0CD10001u);
    struct Case {
        std::string choices, banner;
        int32_t stamp, format;
        std::vector<bool> enabled;   // scale, format, timestamp, banner, OK
    } const cases[] = {
        {"1:1,1:2", "none", -1, 9999, {true, false, false, false, true}},
        {"", "none", -1, 9999, {false, false, false, false, false}},
        {"", "Banner", -1, 9999, {false, false, false, true, true}},
        {"", "none", 1, 9999, {false, false, true, false, true}},
    };
    // Format 9999 matches no known format, so that box is off in each case. The second case offers
    // nothing at all, and there OK must be off too.
    for (const Case& c : cases) {
        RemoteProbe dlg(0);
        dlg.scaleChoices = c.choices, dlg.scale = "1:2", dlg.banner = c.banner, dlg.timestamp = c.stamp;
        dlg.format = c.format, dlg.printer = "Plotter";
        // Cancel works in each case, even where OK is disabled, and the states were recorded
        // before the answer.
        od::QueueDialogAnswer(od::DialogAnswer("#451").Click(od::IDCANCEL));
        EXPECT_EQ(dlg.DoModal(), od::IDCANCEL);
        EXPECT_EQ(dlg.enabled, c.enabled) << c.choices << c.banner << c.stamp;
    }
    RemoteProbe dlg(0);
    dlg.scaleChoices = "1:1,1:2,1:4", dlg.scale = "1:2", dlg.banner = "old", dlg.timestamp = 0, dlg.printer = "P";
    od::QueueDialogAnswer(od::DialogAnswer("#451").Type(5047, "new banner").Check(5048).Click(od::IDOK));
    EXPECT_EQ(dlg.DoModal(), od::IDOK);
    // The answer never touches the scale. It comes back as "1:2" because the dialog selected that
    // entry, not the first, when it opened.
    EXPECT_EQ(dlg.scale, "1:2");
    EXPECT_EQ(dlg.banner, "new banner");
    // It began as 0, offered but not ticked, and the answer ticked it.
    EXPECT_EQ(dlg.timestamp, 1);
    SetInstanceForTests(0);
}

} // namespace
