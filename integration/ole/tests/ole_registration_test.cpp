// The start's registry entries: with "OLE Auto Register" every entry of the tables lands in
// the user's classes, expanded, and an existing "Vexilor.App" stays as it was; without it
// nothing is written and the class objects still register; a failing registry ends the
// start with 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "os/com.h"
#include "os/module.h"
#include "os/ole.h"
#include "os/registry.h"
#include "viw_fixture.h"
#include "vx/cfg.h"
#include "vx/sel.h"
#include "vx/stubs.h"

namespace {

using namespace viwtest;
namespace reg = os::registry;

// Starts the OLE library against a test registry and checks what the start wrote and returned. The
// flag oleAutoRegister in the shared system_ record is set before OLE_Initialize, which acts on
// it; Value then reads the results under the user's classes. TearDown shuts the library down
// before it resets the class objects and the registry, and clears the flag while the base fixture
// is still up. kDocument is the binary form of the text in kDoc.
constexpr os::com::CLSID kDocument{0xB35B5100, 0x2901, 0x101B, {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
const std::string kDoc = "{B35B5100-2901-101B-A25F-04021C007002}";
const std::string kApp = "{B35B5103-2901-101B-A25F-04021C007002}";
const std::string kLib = "{B35B5102-2901-101B-A25F-04021C007002}";

class OleRegistration : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        reg::ResetAll();
    }
    void TearDown() override {
        OLE_Uninitialize();
        os::ole::ResetAll();
        reg::ResetAll();
        system_->oleAutoRegister = 0;
        ViewWindowTest::TearDown();
    }
    static std::string Value(const std::string& key) {
        char buf[1024] = {};
        int32_t size = int32_t(sizeof buf);
        return reg::RegQueryValueA(reg::HKEY_CURRENT_USER, "Software\\Classes\\" + key, buf, &size) ==
                       reg::ERROR_SUCCESS
                   ? buf
                   : "<none>";
    }
};

TEST_F(OleRegistration, EveryEntryIsWrittenExpandedAndAnExistingAppKeyStays) {
    system_->oleAutoRegister = 1;
    // The key has to exist before the start. It gets a default value but no CLSID below it, so the
    // last two rows show that neither was touched.
    reg::HKEY k = 0;
    ASSERT_EQ(reg::RegCreateKeyExA(reg::HKEY_CURRENT_USER, "Software\\Classes\\Vexilor.App", &k, nullptr), 0);
    ASSERT_EQ(reg::RegSetValueA(k, "", reg::REG_SZ, "Mine"), 0);
    reg::RegCloseKey(k);
    ASSERT_EQ(OLE_Initialize(0, "", 0), 1);

    std::string self = os::module::GetModuleFileName(0);
    // The entries name the program under the engine folder, so just the last part of the path is
    // kept. With no slash, npos + 1 wraps to 0 and the whole name stays.
    self = self.substr(self.find_last_of('/') + 1);
    const std::string engine = SEL_GetSystemPath();
    struct Row {
        std::string key, value;
    } rows[] = {
        {"Vexilor.Document", "Vexilor Document"},
        {"Vexilor.Document\\CLSID", kDoc},
        {"Vexilor.Document.38\\Insertable", ""},
        {"Vexilor.Document.38\\protocol\\StdFileEditing\\Verb\\0", "&Edit"},
        {"Vexilor.Document.38\\protocol\\StdFileEditing\\server", engine + "\\" + self},
        {"CLSID\\" + kDoc + "\\Verb\\-3", "Hide,0,1"},
        {"CLSID\\" + kDoc + "\\DataFormats\\GetSet\\1", "Embed Source,1,8,1"},
        {"CLSID\\" + kDoc + "\\LocalServer32", engine + "\\" + self},
        {"CLSID\\" + kDoc + "\\DefaultIcon", engine + "\\VX2_OEM.DLL,0"},
        {"CLSID\\{B35B5101-2901-101B-A25F-04021C007002}\\InprocServer32", engine + "\\VX2_TRAN.DLL"},
        {"CLSID\\" + kApp + "\\LocalServer32", engine + "\\" + self + " /Automation"},
        {"TypeLib\\" + kLib + "\\1.0", "Vexilor 1.0 Type Library"},
        {"Interface\\{B35B5106-2901-101B-A25F-04021C007002}", "ICAPI"},
        {"Interface\\{B35B5105-2901-101B-A25F-04021C007002}\\TypeLib", kLib},
        {"Vexilor.App", "Mine"},
        {"Vexilor.App\\CLSID", "<none>"},
    };
    for (const Row& r : rows) EXPECT_EQ(Value(r.key), r.value) << r.key;
    // Every line of the file is expanded and read back in a fresh registry.
    std::ifstream in(reg::FilePath());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    EXPECT_EQ(text.find("%C"), std::string::npos);
    EXPECT_EQ(text.find("%P"), std::string::npos);
    // The reset drops the state in memory but not the file, so the value found next must have been
    // read from disk.
    reg::ResetAll();
    EXPECT_EQ(Value("CLSID\\" + kDoc + "\\ProgID"), "Vexilor.Document.38");
}

TEST_F(OleRegistration, OffWritesNothingAndAFailingRegistryEndsTheStart) {
    system_->oleAutoRegister = 0;
    ASSERT_EQ(OLE_Initialize(0, "", 0), 1);
    EXPECT_FALSE(std::filesystem::exists(reg::FilePath()));
    os::com::Ptr<os::com::IClassFactory> factory;
    EXPECT_EQ(os::com::CoGetClassObject(kDocument, os::com::CLSCTX_INPROC_SERVER, os::com::IID_IClassFactory,
                                        factory.put_void()),
              os::com::S_OK);
    // The reference is given up before the library that supplied the factory is shut down.
    factory.reset();
    OLE_Uninitialize();

    system_->oleAutoRegister = 1;
    // The failure is injected after the first start has been undone, and the journal is emptied so
    // that a matching entry can come from the second start alone.
    reg::SetFailure(reg::ERROR_ACCESS_DENIED);
    os::journal::Clear();
    EXPECT_EQ(OLE_Initialize(0, "", 0), 0);
    EXPECT_EQ(OLE_IsOleAvailable(), 0);
    bool logged = false;
    // A find result of 0 means that the entry begins with this text; other entries may stand
    // around it.
    for (const auto& e : os::journal::Entries()) logged = logged || e.text.find("32893 Couldn't open registry key") == 0;
    EXPECT_TRUE(logged);
    // Neither start wrote anything: the first had the flag off and the second could not open a
    // key.
    EXPECT_FALSE(std::filesystem::exists(reg::FilePath()));
}

} // namespace
