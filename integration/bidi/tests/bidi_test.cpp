// The right-to-left library through its plug-in: the keyboard's language, measuring, and
// its right-to-left text entry templates run headless.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/bitmap.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/module.h"
#include "os/rtl.h"
#include "os/sysinfo.h"
#include "os/window.h"
#include "platform/imh_internal.h"
#include "vx/stubs.h"

namespace {

namespace ow = os::window;

// Runs each test with the library loaded and entered in row 6 of the module table. The stubs are
// reset after each change of the row, and the row is cleared before the library is freed, so it
// never keeps the handle of a freed library.
class Bidi : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = os::module::LoadLibrary(VX_ENGINE_DIR "/VX2_bidi.so");
        // A failure here skips the test body, but TearDown still runs, which is why it checks the
        // handle before freeing.
        ASSERT_NE(lib_, 0u);
        vx::imh::SetRowModule(6, lib_);
        vx::imh::ResetStubModules();
    }
    void TearDown() override {
        // Language 0 hands the choice back to the locale. Clearing the answers keeps one that was
        // queued but not used from reaching the next test's dialog.
        os::sysinfo::SetKeyboardLanguage(0);
        os::dialog::ClearDialogAnswers();
        vx::imh::SetRowModule(6, 0);
        vx::imh::ResetStubModules();
        if (lib_) os::module::FreeLibrary(lib_);
    }
    os::Handle lib_ = 0;
};

TEST_F(Bidi, RightToLeftFollowsTheKeyboardLanguage) {
    struct Case {
        uint16_t language;
        int32_t rtl;
    } cases[] = {{1037, 1}, {1025, 1}, {1033, 0}, {1031, 0}};
    for (const Case& c : cases) {
        os::sysinfo::SetKeyboardLanguage(c.language);
        // The language is in the low 16 bits of the layout; checking it first separates a failed
        // setting from a wrong answer by the library.
        EXPECT_EQ(os::sysinfo::GetKeyboardLayout(0) & 0xFFFF, c.language);
        EXPECT_EQ(WIN_InRightToLeftMode(), c.rtl) << c.language;
    }
}

TEST(KeyboardLayout, FromTheLocaleUntilSet) {
    const char* saved = getenv("LC_ALL");
    // The text is copied before setenv, which may invalidate the pointer from getenv. The pointer
    // itself then only tells a variable that was unset from one that was empty.
    const std::string keep = saved ? saved : "";
    for (const auto& [locale, id] : {std::pair{"he_IL.UTF-8", 1037u}, {"ar_EG.UTF-8", 1025u}, {"en_US.UTF-8", 1033u},
                                     {"C", 1033u}}) {
        setenv("LC_ALL", locale, 1);
        // Without a set language both halves carry the id: 1033 is 0x0409, so the layout is
        // 0x04090409.
        EXPECT_EQ(os::sysinfo::GetKeyboardLayout(0), id << 16 | id) << locale;
    }
    os::sysinfo::SetKeyboardLanguage(1025);
    EXPECT_EQ(os::sysinfo::GetKeyboardLayout(0) & 0xFFFF, 1025u) << "a set language wins over the locale";
    // Needed because the setting is global: later tests would otherwise see 1025 instead of the
    // locale's language.
    os::sysinfo::SetKeyboardLanguage(0);
    if (saved) setenv("LC_ALL", keep.c_str(), 1);
    else unsetenv("LC_ALL");
}

TEST_F(Bidi, TextExtentIsTheDeviceContextsOwn) {
    os::bitmap::HDC dc = os::bitmap::CreateCompatibleDC(0);
    ASSERT_NE(dc, 0u);
    for (const char* text : {"abc", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 123", ""}) {
        os::gdi::Size s{};
        // The expected width is measured on the same context, so the test depends on no particular
        // font.
        ASSERT_TRUE(os::font::GetTextExtentPoint32A(dc, text, int(strlen(text)), &s));
        EXPECT_EQ(WIN_GetTextExtentRtoL(dc, text, int32_t(strlen(text))), s.cx) << text;
    }
    // A null text returns 0 before anything is measured, whatever the length says.
    EXPECT_EQ(WIN_GetTextExtentRtoL(dc, nullptr, 3), 0);
    os::bitmap::DeleteDC(dc);
}

// What the dialog procedure saw of the template's controls.
struct Seen {
    // Filled by the dialog procedure while the controls exist and checked after the dialog call
    // has returned.
    uint32_t dialogEx = 0, editEx = 0, editStyle = 0;
    std::string texts;
    std::string typed;
    ow::Rect edit{}, ok{};
} g_seen;

VXLPARAM EntryProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM) {
    if (m == os::dialog::WM_INITDIALOG) {
        // Starts each dialog from empty values, so a case can't pass on what the previous one
        // left.
        g_seen = Seen{};
        g_seen.dialogEx = uint32_t(ow::GetWindowLongPtr(d, ow::GWL_EXSTYLE));
        const ow::HWND edit = ow::GetDlgItem(d, 5100);
        g_seen.editEx = uint32_t(ow::GetWindowLongPtr(edit, ow::GWL_EXSTYLE));
        g_seen.editStyle = uint32_t(ow::GetWindowLongPtr(edit, ow::GWL_STYLE));
        // Each text is followed by a bar, so three empty texts read "|||" and a missing caption
        // shows in its place.
        for (int32_t id : {1, 2, 5105}) g_seen.texts += ow::GetWindowText(ow::GetDlgItem(d, id)) + "|";
        ow::GetWindowRect(edit, &g_seen.edit);
        ow::GetWindowRect(ow::GetDlgItem(d, 1), &g_seen.ok);
        return 1;
    }
    // The low word of wp is the control's id; 1 is the button that the queued answer clicks.
    if (m == ow::WM_COMMAND && (wp & 0xFFFF) == 1) {
        g_seen.typed = ow::GetWindowText(ow::GetDlgItem(d, 5100));
        // The test expects 7 back from the dialog call, which sets a proper end apart from the -1
        // of an unknown template.
        os::dialog::EndDialog(d, 7);
        return 1;
    }
    return 0;
}

TEST_F(Bidi, RightToLeftTemplatesRunFromTheLibrary) {
    const uint32_t rtl = os::rtl::WS_EX_RIGHT | os::rtl::WS_EX_RTLREADING | os::rtl::WS_EX_LEFTSCROLLBAR;
    struct Case {
        const char* name;
        const char* texts;
        bool multiLine;
    } cases[] = {{"DLG_TEXTENTRY", "|||", true}, {"DLG_TEXTENTRY_SINGLELINE", "OK|Cancel|Paste|", false}};
    for (const Case& c : cases) {
        // The answer has to be queued first, since the dialog call doesn't return until the dialog
        // has ended.
        os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer(c.name).Type(5100, "abc 12").Click(1));
        EXPECT_EQ(WIN_BidiDialogBoxParam(c.name, 0, EntryProc, 0), 7) << c.name;
        // Compared with the whole mask, because a plain non-zero test would pass with just one of
        // the three styles set.
        EXPECT_EQ(g_seen.dialogEx & rtl, rtl) << c.name;
        EXPECT_EQ(g_seen.editEx & rtl, rtl) << c.name;
        EXPECT_EQ((g_seen.editStyle & os::controls::ES_MULTILINE) != 0, c.multiLine) << c.name;
        EXPECT_EQ(g_seen.editStyle & os::controls::ES_RIGHT, uint32_t(os::controls::ES_RIGHT)) << c.name;
        EXPECT_EQ(g_seen.texts, c.texts) << c.name;
        EXPECT_EQ(g_seen.typed, "abc 12") << c.name;
        EXPECT_GT(g_seen.ok.left, g_seen.edit.right) << "the buttons stand right of the edit";
    }
    EXPECT_EQ(WIN_BidiDialogBoxParam("NO_SUCH_DIALOG", 0, EntryProc, 0), -1);
}

// The edit's client area as drawn, pixel by pixel.
std::vector<uint32_t> Drawn(ow::HWND w) {
    ow::Rect r{};
    ow::GetClientRect(w, &r);
    os::bitmap::HDC dc = os::bitmap::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateCompatibleBitmap(dc, r.right, r.bottom);
    const os::Handle old = os::bitmap::SelectObject(dc, bm);
    // The control paints itself into the memory bitmap, so nothing has to be visible on a screen.
    ow::SendMessage(w, os::controls::WM_PRINTCLIENT, uintptr_t(dc), 0);
    std::vector<uint32_t> px;
    // Pixels are stored row by row without the width, so two results are comparable only for areas
    // of the same size.
    for (int32_t y = 0; y < r.bottom; ++y)
        for (int32_t x = 0; x < r.right; ++x) px.push_back(os::gdi::GetPixel(dc, x, y));
    // The old bitmap is selected again so that ours is free to be deleted.
    os::bitmap::SelectObject(dc, old);
    os::bitmap::DeleteObject(bm);
    os::bitmap::DeleteDC(dc);
    return px;
}

std::string FribidiPrints(const std::string& logical) {
    std::string out;
    // The text stands in single quotes for the shell and so must not contain one. If fribidi is
    // missing, nothing is printed and the result is empty, on which the test skips.
    if (FILE* p = popen(("printf '%s\\n' '" + logical + "' | fribidi --nopad --nobreak 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The multi-line edit of the right-to-left template draws a logical Hebrew, digits and
// Latin text in fribidi's visual order, aligned right: the same pixels as a plain
// right-aligned edit holding the visual text.
const std::string kLogical = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 123 abc";
struct Pictures {
    std::vector<uint32_t> rtl, visual, logical;
} g_pictures;
// Set before the dialog is opened, as DrawProc reads it from here.
std::string g_visual;

ow::HWND PlainEdit(ow::HWND dialog, ow::HWND like, const std::string& text) {
    ow::Rect r{};
    ow::GetClientRect(like, &r);
    // Created without a border and with the client size of the other edit, so that both drawing
    // areas match.
    const ow::HWND e = ow::CreateWindowEx(0, "EDIT", text, ow::WS_CHILD | os::controls::ES_MULTILINE |
                                          os::controls::ES_RIGHT, 0, 0, r.right, r.bottom, dialog, 900, 0, nullptr);
    // Takes over the other edit's font; with a different one the pixels would differ whatever the
    // text order.
    ow::SendMessage(e, os::controls::WM_SETFONT, uintptr_t(ow::SendMessage(like, os::controls::WM_GETFONT, 0, 0)), 0);
    return e;
}

VXLPARAM DrawProc(VXHANDLE d, uint32_t m, VXWPARAM, VXLPARAM) {
    // All the work is done while the dialog initialises, and it ends there, so this test queues no
    // answer.
    if (m != os::dialog::WM_INITDIALOG) return 0;
    const ow::HWND edit = ow::GetDlgItem(d, 5100);
    ow::SetWindowText(edit, kLogical);
    g_pictures.rtl = Drawn(edit);
    for (auto [text, out] : {std::pair{g_visual, &g_pictures.visual}, {kLogical, &g_pictures.logical}}) {
        const ow::HWND plain = PlainEdit(d, edit, text);
        ow::Rect a{}, b{};
        // If the sizes differ, an empty picture is stored, which can't equal the template's
        // picture that the test requires to be non-empty.
        ow::GetClientRect(edit, &a);
        ow::GetClientRect(plain, &b);
        *out = a.right == b.right && a.bottom == b.bottom ? Drawn(plain) : std::vector<uint32_t>{};
        ow::DestroyWindow(plain);
    }
    os::dialog::EndDialog(d, 1);
    return 1;
}

TEST_F(Bidi, MixedTextIsDrawnInVisualOrder) {
    g_visual = FribidiPrints(kLogical);
    if (g_visual.empty()) GTEST_SKIP() << "fribidi is not installed";
    EXPECT_EQ(g_visual, os::rtl::VisualOrder(kLogical, true));
    // The Hebrew letters are reversed, 123 and abc keep their inner order, and the Latin word
    // moves to the left end.
    EXPECT_EQ(g_visual, "abc 123 \xd7\x9d\xd7\x95\xd7\x9c\xd7\xa9");
    ASSERT_EQ(WIN_BidiDialogBoxParam("DLG_TEXTENTRY", 0, DrawProc, 0), 1);
    ASSERT_FALSE(g_pictures.rtl.empty());
    EXPECT_TRUE(g_pictures.rtl == g_pictures.visual) << "drawn as fribidi orders it";
    // Shows that the order makes a visible difference, without which the match above would prove
    // nothing.
    EXPECT_FALSE(g_pictures.rtl == g_pictures.logical) << "not in logical order";
}

} // namespace
