// Property sheets: pages made on first activation from their templates, the PSN_
// notifications in the platform's order, the answers OK, Cancel and an extra button give,
// a page that will not be left, and a stable picture.
#include "dialog_support.h"

#include <string>
#include <vector>

#include "os/propsheet.h"

using namespace os::dialog;
using namespace os::window;
using namespace os::controls;
namespace ps = os::propsheet;
using dlgtest::Control;
using dlgtest::DialogFixture;

namespace {

// Runs property sheets of three pages against queued answers and compares what the pages were
// told, in order. The fixture registers one template per page and hands out a fresh header;
// PageProc serves all three pages and appends a line to g_log for each notification it knows, so a
// test queues its answers, runs the sheet and compares the log as a whole. PictureHook leaves a
// hash of the drawn sheet in g_picture instead. These globals outlive a sheet, so a test that runs
// two sheets must clear what it compares in between.
std::vector<std::string> g_log;
bool g_refuseEmpty = false;   // page 1 is not left while its edit is empty
uint32_t g_picture = 0;

intptr_t PageProc(HWND page, uint32_t m, uintptr_t, intptr_t lp) {
    if (m == WM_INITDIALOG) {
        // The page is at hand in lParam just for this message, so its param is kept in DWLP_USER,
        // where later notifications find the number for their "p0", "p1" or "p2" prefix.
        const auto* p = reinterpret_cast<const ps::Page*>(lp);
        SetWindowLongPtr(page, DWLP_USER, p->param);
        g_log.push_back("p" + std::to_string(p->param) + " init");
        return 1;
    }
    if (m != WM_NOTIFY) return 0;
    const auto* n = reinterpret_cast<const ps::PshNotify*>(lp);
    const std::string who = "p" + std::to_string(GetWindowLongPtr(page, DWLP_USER));
    intptr_t answer = 0;
    switch (n->hdr.code) {
    case ps::PSN_SETACTIVE: g_log.push_back(who + " setactive"); break;
    case ps::PSN_KILLACTIVE:
        g_log.push_back(who + " kill");
        // The log line is written before the refusal, so a refused attempt to leave still shows as
        // "p1 kill". Control 311 is the edit of page 1.
        if (g_refuseEmpty && who == "p1" && GetDlgItemText(page, 311).empty()) answer = 1;
        break;
    case ps::PSN_APPLY: g_log.push_back(who + " apply " + std::to_string(n->lParam)); break;
    case ps::PSN_RESET: g_log.push_back(who + " reset"); break;
    case ps::PSN_QUERYCANCEL: g_log.push_back(who + " querycancel"); break;
    case ps::PSN_HELP: g_log.push_back(who + " help"); break;
    default: return 0;
    }
    // A dialog procedure's return value says whether the message was handled; the answer itself
    // travels in DWLP_MSGRESULT. Writing 0 as well clears a 1 left by an earlier refusal.
    SetWindowLongPtr(page, DWLP_MSGRESULT, answer);
    return 1;
}

// Before OK is handled, the sheet's picture, hashed.
intptr_t PictureHook(HWND sheet, uint32_t m, uintptr_t wp, intptr_t) {
    // The low word of wParam is the control id. Each path returns 0, so the sheet goes on to
    // handle OK itself.
    if (m != WM_COMMAND || (wp & 0xFFFF) != IDOK) return 0;
    Rect c;
    GetClientRect(sheet, &c);
    os::gdi::HDC screen = os::gdi::GetDC(0);
    os::gdi::HDC mem = os::gdi::CreateCompatibleDC(screen);
    os::gdi::BitmapInfoHeader hdr;
    // A negative height asks for rows from the top down.
    hdr.width = c.right, hdr.height = -c.bottom, hdr.bitCount = 24;
    os::gdi::HBITMAP bmp = os::bitmap::CreateDIBitmap(screen, &hdr, 0, nullptr, nullptr, 0);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(mem, bmp);
    EXPECT_TRUE(PrintDialog(sheet, mem));
    // GetDIBits needs a bitmap that is not selected into a device context, and a selected one
    // cannot be deleted, so the old object goes back first.
    os::gdi::SelectObject(mem, old);
    std::vector<uint8_t> bits(size_t(os::bitmap::DibRowBytes(c.right, 24)) * size_t(c.bottom));
    os::bitmap::GetDIBits(mem, bmp, 0, uint32_t(c.bottom), bits.data(), &hdr, nullptr, 0);
    os::gdi::DeleteObject(bmp);
    os::gdi::DeleteDC(mem);
    os::gdi::ReleaseDC(0, screen);
    uint32_t h = 2166136261u, colours = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
        h = (h ^ bits[i]) * 16777619u;
        // At three bytes a pixel, i - 3 is the same channel of the pixel before. A sheet of one
        // flat colour gives almost no changes and ends as 0 below.
        if (i >= 3 && bits[i] != bits[i - 3]) ++colours;
    }
    g_picture = colours > 100 ? h : 0;   // something was drawn
    return 0;
}

struct Sheets : DialogFixture {
    void SetUp() override {
        DialogFixture::SetUp();
        g_log.clear();
        g_refuseEmpty = false;
        for (int i = 0; i < 3; ++i) {
            Template t;
            t.style = WS_CHILD | DS_SETFONT | WS_CAPTION;
            t.cx = int16_t(150 + 20 * i), t.cy = 80;
            t.caption = "Page " + std::to_string(i);
            // Ids step by ten per page: page 1 has label 310, edit 311 and check box 312, and page
            // 2's check box is 322.
            t.items = {Control(kStatic, uint32_t(300 + 10 * i), SS_LEFT, 7, 7, 60, 8, "Label " + std::to_string(i)),
                       Control(kEdit, uint32_t(301 + 10 * i), WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7, 20, 80, 12),
                       Control(kButton, uint32_t(302 + 10 * i), WS_TABSTOP | BS_AUTOCHECKBOX, 7, 40, 80, 10, "Keep")};
            dlgtest::RegisterTemplate("#" + std::to_string(201 + i), t);
        }
    }
    void TearDown() override {
        os::resource::Unregister(dlgtest::kModule);
        DialogFixture::TearDown();
    }
    ps::Header Header() {
        ps::Header h;
        h.caption = "Settings";
        h.name = "SHEET";
        // Gives the sheet the Help button that one test clicks as IDHELP.
        h.flags = ps::PSH_HASHELP;
        for (int i = 0; i < 3; ++i) {
            ps::Page p;
            p.instance = dlgtest::kModule;
            p.templateName = "#" + std::to_string(201 + i);
            p.proc = PageProc;
            p.param = i;
            // Both assignments belong to the if: the third page shows "Third" on its tab in place
            // of its template's caption "Page 2".
            if (i == 2) p.flags = ps::PSP_USETITLE, p.title = "Third";
            h.pages.push_back(p);
        }
        return h;
    }
};

TEST_F(Sheets, TabsTypingAndOkGiveTheNotificationsInOrder) {
    QueueDialogAnswer(DialogAnswer("SHEET").Page(1).Type(311, "12").Page(2).Check(322).Click(IDOK));
    EXPECT_EQ(ps::PropertySheet(Header()), IDOK);
    // A page is made when its tab is first chosen, after the page before has agreed to go. The
    // last page must also let go before any page hears apply.
    const std::vector<std::string> want = {
        "p0 init", "p0 setactive", "p0 kill", "p1 init", "p1 setactive", "p1 kill", "p2 init",
        "p2 setactive", "p2 kill", "p0 apply 1", "p1 apply 1", "p2 apply 1"};
    EXPECT_EQ(g_log, want);
}

TEST_F(Sheets, CancelResetsOnlyThePagesMadeAndTheExtraButtonEndsWithItsId) {
    QueueDialogAnswer(DialogAnswer("SHEET").Page(2).Click(IDCANCEL));
    EXPECT_EQ(ps::PropertySheet(Header()), IDCANCEL);
    // Page 1 was never shown, so it hears nothing. The question whether to cancel goes to the
    // active page alone, the reset to both pages made.
    EXPECT_EQ(g_log, (std::vector<std::string>{"p0 init", "p0 setactive", "p0 kill", "p2 init", "p2 setactive",
                                               "p2 querycancel", "p0 reset", "p2 reset"}));
    g_log.clear();
    ps::Header h = Header();
    // The extra button closes the sheet as OK does, with kill and apply, but its own id 8 is the
    // result.
    h.extraId = 8;
    h.extraText = "Save";
    QueueDialogAnswer(DialogAnswer("SHEET").Click(IDHELP).Click(8));
    EXPECT_EQ(ps::PropertySheet(h), 8);
    EXPECT_EQ(g_log, (std::vector<std::string>{"p0 init", "p0 setactive", "p0 help", "p0 kill", "p0 apply 1"}));
}

TEST_F(Sheets, APageThatRefusesKeepsItsTabAndTheDefaultAnswerIsOk) {
    g_refuseEmpty = true;
    // No closing click follows the last tab change, so the sheet ends by its default button with
    // page 2 active.
    QueueDialogAnswer(DialogAnswer("SHEET").Page(1).Page(2).Click(IDOK).Type(311, "x").Page(2));
    EXPECT_EQ(ps::PropertySheet(Header()), IDOK);
    // the second tab click and OK were refused by page 1; after typing it lets go
    const std::vector<std::string> want = {"p0 init", "p0 setactive", "p0 kill", "p1 init", "p1 setactive",
                                           "p1 kill", "p1 kill", "p1 kill", "p2 init", "p2 setactive",
                                           "p2 kill", "p0 apply 1", "p1 apply 1", "p2 apply 1"};
    EXPECT_EQ(g_log, want);
    // Refusal is still switched on, but page 1 is never made here, so nothing holds the sheet
    // open.
    EXPECT_EQ(ps::PropertySheet(Header()), IDOK);   // unanswered: the default button
}

TEST_F(Sheets, ThePictureIsTheSameRunToRunAndAMissingPageFails) {
    ps::Header h = Header();
    h.hook = PictureHook;
    EXPECT_EQ(ps::PropertySheet(h), IDOK);
    const uint32_t first = g_picture;
    EXPECT_NE(first, 0u);
    // Cleared so that a second run in which the hook did not draw cannot pass on the first hash.
    g_picture = 0;
    EXPECT_EQ(ps::PropertySheet(h), IDOK);
    EXPECT_EQ(g_picture, first);
    // With no answers queued page 1 would never be activated, yet its missing template fails the
    // whole sheet.
    h.pages[1].templateName = "#299";
    EXPECT_EQ(ps::PropertySheet(h), -1);
}

} // namespace
