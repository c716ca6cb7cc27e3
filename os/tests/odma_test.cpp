// The connection manager stand-in through its ordinals, as a library binds it: registration,
// the document ids it accepts, the store's index kept whole, the answers to bad handles,
// unknown ids and short buffers, and results set by a test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/dialog.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/odma.h"
#include "test_support.h"

namespace {

namespace dm = os::odma;
namespace dlg = os::dialog;

// Runs each test against a connection manager whose AppData and Windows folders are one temporary
// directory. SetUp points the folders there, resets the manager, loads the module, binds five
// functions by ordinal and registers an application; the tests then pass the resulting handle_ to
// those functions. What a call did is checked through its return code, the buffers it filled, the
// dm:: functions that read the store, and the files themselves. Dialogs take their answers from a
// queue, so an answer has to be queued before the call that opens the dialog.
class OdmaManager : public ::testing::Test {
protected:
    void SetUp() override {
        os::folders::SetAppData(tmp_.path());
        os::folders::SetWindows(tmp_.path());
        dm::Reset();
        os::journal::Clear();
        // No such file is written to the directory. The module is a virtual one, found because the
        // path leads into the folder just set as the Windows folder, so SetWindows has to come
        // first.
        module_ = os::module::LoadLibrary(tmp_ / "ODMA32.DLL");
        ASSERT_NE(module_, 0u);
        registerApp_ = Entry<dm::RegisterAppFn>(dm::kOrdRegisterApp);
        openDoc_ = Entry<dm::OpenDocFn>(dm::kOrdOpenDoc);
        saveDoc_ = Entry<dm::SaveDocFn>(dm::kOrdSaveDoc);
        closeDoc_ = Entry<dm::CloseDocFn>(dm::kOrdCloseDoc);
        info_ = Entry<dm::GetDocInfoFn>(dm::kOrdGetDocInfo);
        ASSERT_TRUE(registerApp_ && openDoc_ && saveDoc_ && closeDoc_ && info_);
        // An ordinal without a function behind it answers null.
        ASSERT_EQ(os::module::GetProcAddressByOrdinal(module_, 10), nullptr);
        ASSERT_EQ(registerApp_(&handle_, 200, "Vexilor.App", 0, nullptr), dm::kSuccess);
        file_ = tmp_ / "page.tif";
        vxtest::WriteAll(file_, "not much of a file");
    }
    // GoogleTest calls this even when an ASSERT in SetUp failed, so module_ may still be 0 here.
    // The manager is reset while the folders still point at the temporary directory.
    void TearDown() override {
        dm::Reset();
        dlg::ClearDialogAnswers();
        os::module::FreeLibrary(module_);
        os::folders::SetAppData("");
        os::folders::SetWindows("");
    }
    template <class F>
    F Entry(uint16_t ordinal) {
        // The cast is unchecked: F has to be the signature that belongs to the ordinal. An ordinal
        // that is not found gives a null pointer, which SetUp asserts against for the five it
        // binds.
        return reinterpret_cast<F>(os::module::GetProcAddressByOrdinal(module_, ordinal));
    }
    // As a member, the directory exists before SetUp and is removed only after TearDown has
    // finished.
    vxtest::TempDir tmp_;
    os::Handle module_ = 0;
    uint32_t handle_ = 0;
    std::string file_;
    dm::RegisterAppFn registerApp_ = nullptr;
    dm::OpenDocFn openDoc_ = nullptr;
    dm::SaveDocFn saveDoc_ = nullptr;
    dm::CloseDocFn closeDoc_ = nullptr;
    dm::GetDocInfoFn info_ = nullptr;
};

TEST_F(OdmaManager, RegistrationChecksVersionAndName) {
    // Starts non-zero, so the 0 expected after the refused version shows that the call itself
    // cleared it.
    uint32_t h = 7;
    EXPECT_EQ(registerApp_(&h, 99, "Vexilor.App", 0, nullptr), dm::kVersion);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(registerApp_(&h, 200, "", 0, nullptr), dm::kFail);
    EXPECT_EQ(registerApp_(&h, 200, "tab\tinside", 0, nullptr), dm::kFail);
    EXPECT_EQ(registerApp_(nullptr, 200, "Vexilor.App", 0, nullptr), dm::kFail);
    const std::string huge(4000, 'a');
    EXPECT_EQ(registerApp_(&h, 200, huge.c_str(), 0, nullptr), dm::kFail);
    EXPECT_EQ(registerApp_(&h, 200, "Other.App", 0, nullptr), dm::kSuccess);
    EXPECT_NE(h, handle_);
    auto unregister = Entry<dm::UnRegisterAppFn>(dm::kOrdUnRegisterApp);
    EXPECT_EQ(unregister(h), dm::kSuccess);
    EXPECT_EQ(unregister(h), dm::kHandle);
    char file[dm::kIdBytes];
    // Document 1 does not exist either, yet the answer is kHandle and not kDocId: the handle is
    // judged before the id.
    EXPECT_EQ(openDoc_(h, dm::kModify, "::ODMA\\VXDMS\\1", file), dm::kHandle);
}

TEST_F(OdmaManager, DocumentIds) {
    // The prefix matches in either case. Numbers run from 1 to nine digits, and a leading zero is
    // refused, so a document's number has a single spelling.
    const struct {
        const char* id;
        uint32_t number;   // 0: refused
    } cases[] = {
        {"::ODMA\\VXDMS\\1", 1},
        {"::odma\\vxdms\\42", 42},
        {"::ODMA\\VXDMS\\999999999", 999999999},
        {"::ODMA\\VXDMS\\1000000000", 0},
        {"::ODMA\\VXDMS\\0", 0},
        {"::ODMA\\VXDMS\\01", 0},
        {"::ODMA\\VXDMS\\", 0},
        {"::ODMA\\VXDMS\\1 ", 0},
        {"::ODMA\\VXDMS\\-1", 0},
        {"::ODMA\\VXDMS\\..\\..\\etc\\passwd", 0},
        {"::ODMA\\VXDMS\\1/../../x", 0},
        {"::ODMA\\OTHER\\1", 0},
        {"/etc/passwd", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        uint32_t n = 0;
        EXPECT_EQ(dm::ParseDocId(c.id, dm::kIdBytes, &n), c.number != 0) << c.id;
        if (c.number) EXPECT_EQ(n, c.number) << c.id;
    }
    EXPECT_FALSE(dm::ParseDocId(nullptr, dm::kIdBytes, nullptr));
    // Not terminated within the buffer: refused, nothing read past it.
    char unterminated[dm::kIdBytes];
    memset(unterminated, '1', sizeof unterminated);
    // Copies the 13 characters of the prefix without a terminator, leaving digits up to the last
    // byte of the buffer.
    memcpy(unterminated, "::ODMA\\VXDMS\\", 13);
    EXPECT_FALSE(dm::ParseDocId(unterminated, sizeof unterminated, nullptr));
    // The limit of 14 covers the prefix and the first digit. Reading on would give 12 and cutting
    // there would give 1; both are wrong, because no terminator lies within the limit.
    EXPECT_FALSE(dm::ParseDocId("::ODMA\\VXDMS\\12", 14, nullptr)) << "the limit counts";
}

TEST_F(OdmaManager, OpenSaveCloseThroughTheStore) {
    // The tab and the newline matter because the index separates its fields by tabs and its
    // documents by lines. Each is stored as a space, giving "Plan A B".
    const std::string id = dm::AddDocument(file_, "Plan\tA\nB", "Title");
    ASSERT_EQ(id, "::ODMA\\VXDMS\\1");
    struct stat st {};
    ASSERT_EQ(stat(dm::StoreFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    char file[dm::kIdBytes], newId[dm::kIdBytes];
    EXPECT_EQ(saveDoc_(handle_, id.c_str(), newId), dm::kAccess) << "not open";
    EXPECT_EQ(openDoc_(handle_, 3, id.c_str(), file), dm::kFail) << "no such mode";
    EXPECT_EQ(openDoc_(handle_, dm::kModify, "::ODMA\\VXDMS\\2", file), dm::kDocId);
    // The buffer was never initialised, so an empty string here means the failed open wrote the
    // terminator.
    EXPECT_STREQ(file, "");
    ASSERT_EQ(openDoc_(handle_, dm::kModify, id.c_str(), file), dm::kSuccess);
    // The manager hands out its own copy, named by document number and the source's extension:
    // page.tif became 1.tif.
    EXPECT_EQ(std::string(file), dm::StoreFolder() + "/1.tif");
    EXPECT_EQ(vxtest::ReadAll(file), vxtest::ReadAll(file_));
    // The edit goes straight into the store's file. Saving then makes a new document, number 2 and
    // version 2, which takes over the title.
    vxtest::WriteAll(file, "edited");
    ASSERT_EQ(saveDoc_(handle_, id.c_str(), newId), dm::kSuccess);
    EXPECT_STREQ(newId, "::ODMA\\VXDMS\\2");
    EXPECT_EQ(vxtest::ReadAll(dm::FileOf(newId)), "edited");
    EXPECT_EQ(closeDoc_(handle_, id.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, 0), dm::kSuccess);
    EXPECT_EQ(closeDoc_(handle_, id.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr, 0), dm::kDocId) << "closed once";
    const auto docs = dm::Documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].name, "Plan A B") << "control characters cannot break the index";
    EXPECT_EQ(docs[1].version, 2u);
    EXPECT_EQ(docs[1].title, "Title");
    // Names in short buffers come back cut and terminated; none at all is a failure.
    char name[dm::kNameBytes];
    // Filled with a visible character so that the terminator can only come from the call. With a
    // size of 5, "Plan A B" is cut to four characters and a terminator.
    memset(name, 'x', sizeof name);
    EXPECT_EQ(info_(handle_, newId, dm::kItemName, name, 5), dm::kSuccess);
    EXPECT_STREQ(name, "Plan");
    EXPECT_EQ(info_(handle_, newId, dm::kItemTitle, name, sizeof name), dm::kSuccess);
    EXPECT_STREQ(name, "Title");
    // A size of 0 leaves no room even for the terminator, so this fails where the short buffer
    // succeeded.
    EXPECT_EQ(info_(handle_, newId, dm::kItemName, name, 0), dm::kFail);
    EXPECT_EQ(info_(handle_, newId, 77, name, sizeof name), dm::kFail);
    EXPECT_EQ(info_(handle_, "::ODMA\\VXDMS\\9", dm::kItemName, name, sizeof name), dm::kDocId);
    EXPECT_FALSE(os::journal::Of("odma").empty());
}

TEST_F(OdmaManager, IndexKeepsLinesItCannotRead) {
    dm::AddDocument(file_, "Plan");
    const std::string index = dm::StoreFolder() + "/index";
    std::string text = vxtest::ReadAll(index);
    // Three lines that must not count as documents: one without fields, one whose extension field
    // would lead out of the store, and one that repeats number 1.
    text += "not a document line\n7\t1\t../x\tTiff\tEvil\t\n1\t1\ttif\tTiff\tDuplicate\t\n";
    vxtest::WriteAll(index, text);
    ASSERT_EQ(dm::Documents().size(), 1u);
    // The next number is 2, so the 7 on the refused line does not push the numbering up.
    EXPECT_EQ(dm::AddDocument(file_, "Second"), "::ODMA\\VXDMS\\2");
    const std::string again = vxtest::ReadAll(index);
    EXPECT_NE(again.find("not a document line\n"), std::string::npos);
    EXPECT_NE(again.find("7\t1\t../x\tTiff\tEvil\t\n"), std::string::npos);
    EXPECT_EQ(dm::Documents().size(), 2u);
    // The refused line names no file the manager would hand out.
    EXPECT_EQ(dm::FileOf("::ODMA\\VXDMS\\7"), "");
}

TEST_F(OdmaManager, DialogsAndSetResults) {
    dm::AddDocument(file_, "Plan");
    auto select = Entry<dm::SelectDocFn>(dm::kOrdSelectDoc);
    auto newDoc = Entry<dm::NewDocFn>(dm::kOrdNewDoc);
    auto saveAs = Entry<dm::SaveAsFn>(dm::kOrdSaveAs);
    char id[dm::kIdBytes];
    uint32_t flags = 9;
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaSelect").Click(dlg::IDCANCEL));
    EXPECT_EQ(select(handle_, id, &flags), dm::kCancel);
    EXPECT_STREQ(id, "");
    // Picks the first row of list control 100, which is the only document in the store.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaSelect").SelectIndex(100, 0).Click(dlg::IDOK));
    EXPECT_EQ(select(handle_, id, &flags), dm::kSuccess);
    EXPECT_STREQ(id, "::ODMA\\VXDMS\\1");
    const std::string longName(300, 'n');
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaNewDoc").SetText(101, longName).Click(dlg::IDOK));
    EXPECT_EQ(newDoc(handle_, id, 0, "Tiff", nullptr), dm::kSuccess);
    EXPECT_STREQ(id, "::ODMA\\VXDMS\\2");
    // The 300 characters typed are cut to 79.
    EXPECT_EQ(dm::Documents().back().name, std::string(79, 'n'));
    // There is no source file to take an extension from here; "Tiff" gives .tif.
    EXPECT_EQ(dm::FileOf(id), dm::StoreFolder() + "/2.tif");
    char newId[dm::kIdBytes];
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaSaveAs").Click(dlg::IDOK));
    EXPECT_EQ(saveAs(handle_, "::ODMA\\VXDMS\\1", newId, "Tiff", nullptr, nullptr), dm::kSuccess);
    EXPECT_STREQ(newId, "::ODMA\\VXDMS\\1") << "the same name keeps the document";
    dlg::QueueDialogAnswer(dlg::DialogAnswer("OdmaSaveAs").Click(dlg::IDCANCEL));
    EXPECT_EQ(saveAs(handle_, "::ODMA\\VXDMS\\1", newId, "Tiff", nullptr, nullptr), dm::kCancel);
    // No dialog answer is queued for this call: the unknown id is refused without one.
    EXPECT_EQ(saveAs(handle_, "::ODMA\\VXDMS\\9", newId, "Tiff", nullptr, nullptr), dm::kDocId);
    // A set result answers the next call only, and does nothing else.
    dm::SetNextResult(dm::kOrdOpenDoc, dm::kInUse);
    char file[dm::kIdBytes];
    EXPECT_EQ(openDoc_(handle_, dm::kModify, "::ODMA\\VXDMS\\1", file), dm::kInUse);
    EXPECT_STREQ(file, "");
    // The same call now succeeds, so the forced kInUse was used up by the call before it.
    EXPECT_EQ(openDoc_(handle_, dm::kModify, "::ODMA\\VXDMS\\1", file), dm::kSuccess);
}

TEST_F(OdmaManager, SwitchedOffTheModuleDoesNotLoad) {
    os::module::SetSystemModule("ODMA32.DLL", false);
    EXPECT_EQ(os::module::LoadLibrary(tmp_ / "ODMA32.DLL"), 0u);
    // The switch outlives the test, and SetUp needs the module to load, so it is turned on again.
    // The check before it is an EXPECT, which lets this line run even when that check fails.
    os::module::SetSystemModule("ODMA32.DLL", true);
    const os::Handle again = os::module::LoadLibrary(tmp_ / "ODMA32.DLL");
    EXPECT_NE(again, 0u);
    os::module::FreeLibrary(again);
}

} // namespace
