// The text entry dialog through the core's stub: its answers for untouched, typed and
// emptied texts and for Cancel, the show-only mode, the Paste button following the
// clipboard, the kept window place and the record's character set.
#include <cstring>
#include <string>
#include <vector>

#include "dlg_supp.h"
#include "dlg_testutil.h"
#include "os/clipboard.h"
#include "os/controls.h"
#include "os/gmem.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;
namespace cb = os::clipboard;

enum : int32_t { kEdit = 5100, kPaste = 5105 };

void PutText(const std::string& text) {
    ASSERT_TRUE(cb::OpenClipboard(0));
    cb::EmptyClipboard();
    os::Handle block = os::gmem::GlobalAlloc(0x2, text.size() + 1);
    char* p = static_cast<char*>(os::gmem::GlobalLock(block));
    memcpy(p, text.c_str(), text.size() + 1);
    os::gmem::GlobalUnlock(block);
    cb::SetClipboardData(cb::CF_TEXT, block);
    cb::CloseClipboard();
}

void TakeOff() {
    ASSERT_TRUE(cb::OpenClipboard(0));
    cb::EmptyClipboard();
    cb::CloseClipboard();
}

class TextEntry : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033)
                        .Add(377, "OK")
                        .Add(151, "Cancel")
                        .Add(121, "Paste")
                        .Add(600, "Enter the text")
                        .Add(813, "The text is at its limit.")
                        .Add(814, "No more characters fit."),
                    "English");
        TakeOff();
        buffer_.assign(DLG_TEXT_ENTRY_SIZE, 0);
        info_ = {};
        info_.text = buffer_.data();
        info_.title = 600;
        info_.limit = 7998;
        auto* w = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
        ASSERT_NE(w, nullptr);
        memset(w->singleLineEditRect, 0, sizeof w->singleLineEditRect);
    }
    void TearDown() override {
        od::SetDialogPresenter({});
        TakeOff();
        Library::TearDown();
    }
    void SetText(const char* t) { snprintf(buffer_.data(), buffer_.size(), "%s", t); }
    int32_t Run(const od::DialogAnswer& a) {
        od::QueueDialogAnswer(a);
        return DLG_AcquireText(&gui_, &info_);
    }
    COM_GUI gui_{};
    std::vector<char> buffer_;
    DLG_TextEntryInfo info_{};
};

TEST_F(TextEntry, AnswersTellChangedAndNotEmpty) {
    struct Case {
        const char* start;
        int32_t flags;
        bool typed;
        const char* type;
        int32_t button;
        int32_t answer;
        const char* after;
    };
    const Case cases[] = {
        {"hello", 0, false, "", 1, 2, "hello"},
        {"hello", 0, true, "hello!", 1, 3, "hello!"},
        {"hello", 0, true, nullptr, 1, 1, ""},     // the first focus selects all: Delete empties it
        {"", 0, false, "", 1, 0, ""},
        {"hello", 0, true, "other", 2, 4, ""},       // Cancel empties the buffer
        {"one", 1, true, "one line", 1, 3, "one line"},
        {"one", 1, false, "", 2, 4, ""},
    };
    for (const Case& c : cases) {
        SetText(c.start);
        info_.flags = c.flags;
        od::DialogAnswer a(c.flags & 1 ? "DLG_TEXTENTRY_SINGLELINE" : "DLG_TEXTENTRY");
        if (c.typed && c.type) a.Type(kEdit, c.type);
        if (c.typed && !c.type) a.Key(ow::VK_DELETE);   // the edit has the focus from the start
        a.Click(c.button);
        EXPECT_EQ(Run(a), c.answer) << c.start << " -> " << (c.type ? c.type : "(deleted)");
        EXPECT_STREQ(buffer_.data(), c.after) << c.start << " -> " << (c.type ? c.type : "(deleted)");
    }
}

TEST_F(TextEntry, ShowOnlyHidesCancelAndPasteAndKeepsTheText) {
    SetText("read me");
    info_.mode = 5;
    PutText("pasted");
    bool cancelShown = true, pasteShown = true, readOnly = false;
    od::SetDialogPresenter([&](ow::HWND d) {
        cancelShown = ow::IsWindowVisible(ow::GetDlgItem(d, 2));
        pasteShown = ow::IsWindowVisible(ow::GetDlgItem(d, kPaste));
        readOnly = ow::GetWindowLongPtr(ow::GetDlgItem(d, kEdit), ow::GWL_STYLE) & oc::ES_READONLY;
        ow::SendMessage(d, ow::WM_COMMAND, 1, 0);
        return true;
    });
    EXPECT_EQ(DLG_AcquireText(&gui_, &info_), 2);
    EXPECT_FALSE(cancelShown);
    EXPECT_FALSE(pasteShown);
    EXPECT_TRUE(readOnly);
    EXPECT_STREQ(buffer_.data(), "read me");
}

TEST_F(TextEntry, PasteFollowsTheClipboard) {
    SetText("");
    std::vector<bool> enabled;
    std::string afterPaste;
    od::SetDialogPresenter([&](ow::HWND d) {
        ow::HWND paste = ow::GetDlgItem(d, kPaste);
        enabled.push_back(ow::IsWindowEnabled(paste));
        PutText("from the clipboard");
        ow::SendMessage(d, ow::WM_NULL, 0, 0);   // any message makes the button follow
        enabled.push_back(ow::IsWindowEnabled(paste));
        ow::SendMessage(d, ow::WM_COMMAND, kPaste, VXLPARAM(paste));
        afterPaste = ow::GetWindowText(ow::GetDlgItem(d, kEdit));
        TakeOff();
        ow::SendMessage(d, ow::WM_NULL, 0, 0);
        enabled.push_back(ow::IsWindowEnabled(paste));
        ow::SendMessage(d, ow::WM_COMMAND, 1, 0);
        return true;
    });
    EXPECT_EQ(DLG_AcquireText(&gui_, &info_), 3);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(afterPaste, "from the clipboard");
    EXPECT_STREQ(buffer_.data(), "from the clipboard");
}

TEST_F(TextEntry, TheMovedWindowOpensWhereItWasLeft) {
    SetText("x");
    ow::Rect first{}, second{};
    od::SetDialogPresenter([&](ow::HWND d) {
        ow::GetWindowRect(d, &first);
        ow::MoveWindow(d, 40, 30, first.right - first.left, first.bottom - first.top, false);
        ow::SendMessage(d, ow::WM_COMMAND, 1, 0);
        return true;
    });
    EXPECT_EQ(DLG_AcquireText(&gui_, &info_), 2);
    auto* w = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    const int32_t width = first.right - first.left, height = first.bottom - first.top;
    EXPECT_EQ(w->singleLineEditRect[0], 40);
    EXPECT_EQ(w->singleLineEditRect[1], 40 + width);
    EXPECT_EQ(w->singleLineEditRect[2], 30);
    EXPECT_EQ(w->singleLineEditRect[3], 30 + height);
    od::SetDialogPresenter([&](ow::HWND d) {
        ow::GetWindowRect(d, &second);
        ow::SendMessage(d, ow::WM_COMMAND, 2, 0);
        return true;
    });
    EXPECT_EQ(DLG_AcquireText(&gui_, &info_), 4);
    EXPECT_EQ(second.left, 40);
    EXPECT_EQ(second.top, 30);
    EXPECT_EQ(second.right - second.left, width);   // the size stays the template's
}

TEST_F(TextEntry, TheTextRoundTripsInTheRecordsCharacterSet) {
    // "Привет" in Windows-1251, character set 204.
    const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
    SetText(cp1251.c_str());
    info_.charset = 204;
    std::string shown;
    od::SetDialogPresenter([&](ow::HWND d) {
        shown = ow::GetWindowText(ow::GetDlgItem(d, kEdit));
        ow::SendMessage(d, ow::WM_COMMAND, 1, 0);
        return true;
    });
    EXPECT_EQ(DLG_AcquireText(&gui_, &info_), 2);
    EXPECT_EQ(shown, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");   // UTF-8 inside the window
    EXPECT_EQ(std::string(buffer_.data()), cp1251);
}

TEST_F(TextEntry, TypingPastTheLimitLogsAndWarns) {
    SetText("");
    info_.limit = 3;
    EXPECT_EQ(Run(od::DialogAnswer("DLG_TEXTENTRY").Type(kEdit, "abcdef").Click(1)), 3);
    EXPECT_STREQ(buffer_.data(), "abc");
    EXPECT_NE(Journal("messagebox").find("No more characters fit."), std::string::npos) << Journal("messagebox");
}

} // namespace
