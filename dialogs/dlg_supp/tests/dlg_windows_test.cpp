// The window wrappers reached through the core's stubs: a document window made, sized and
// destroyed through them alone, and the texts' directions, code pages and limits.
#include <cstring>
#include <vector>

#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/sysinfo.h"
#include "vx/dlg.h"
#include "vx/sel_os.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace oc = os::controls;

struct Seen {
    std::vector<uint32_t> messages;
    VXLPARAM setTextParam = -2;
    ow::Rect client;
} g_seen;

VXLPARAM DocwinProc(VXHANDLE w, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    g_seen.messages.push_back(m);
    if (m == ow::WM_SETTEXT) g_seen.setTextParam = lp;
    if (m == ow::WM_SIZE) ow::GetClientRect(w, &g_seen.client);
    return DLG_DefMDIChildProcUI(w, m, wp, lp);
}

bool Saw(uint32_t m) {
    for (uint32_t s : g_seen.messages)
        if (s == m) return true;
    return false;
}

using Wrappers = Library;

TEST_F(Wrappers, DocumentWindowLivesThroughTheWrappersAlone) {
    g_seen = {};
    ASSERT_NE(DLG_GetInstance(), 0u) << "the library is not in the engine folder";
    DLG_WndClassA cls{};
    cls.proc = DocwinProc;
    cls.windowExtra = 16;
    cls.className = "Vexilor:DocWin";
    uint32_t atom = DLG_RegisterClassUI(&cls);
    EXPECT_GE(atom, 0xC000u);
    VXHANDLE w = DLG_CreateWindowExUI(0, "Vexilor:DocWin", "Drawing 1", ow::WS_OVERLAPPEDWINDOW, 20, 30, 400, 300, 0,
                                      0, DLG_GetInstance(), nullptr);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(ow::GetClassName(w), "Vexilor:DocWin");
    EXPECT_EQ(ow::GetWindowText(w), "Drawing 1");
    EXPECT_TRUE(Saw(ow::WM_NCCREATE));
    EXPECT_TRUE(Saw(ow::WM_CREATE));
    // Default processing: the window keeps its text, answers hit tests and takes a new size.
    EXPECT_EQ(DLG_SetWindowTextUI(w, "Drawing 2"), 1);
    EXPECT_EQ(ow::GetWindowText(w), "Drawing 2");
    ow::Point centre{150, 100};
    ASSERT_TRUE(ow::ClientToScreen(w, &centre));
    EXPECT_EQ(DLG_SendMessageUI(w, ow::WM_NCHITTEST, 0, (centre.y << 16) | centre.x), ow::HTCLIENT);
    ASSERT_TRUE(ow::SetWindowPos(w, 0, 10, 10, 500, 350, ow::SWP_NOZORDER));
    ow::Rect r;
    ASSERT_TRUE(ow::GetWindowRect(w, &r));
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 350);
    EXPECT_GT(g_seen.client.right, 0);
    EXPECT_LT(g_seen.client.right, 500);   // the frame and caption are not client area
    // A wide window's default processing is the wide one: its text comes back in UTF-16.
    char16_t wide[32];
    EXPECT_EQ(os::dialog::GetWindowTextW(w, wide, 32), 9);
    EXPECT_EQ(std::u16string(wide), u"Drawing 2");
    g_seen.messages.clear();
    EXPECT_TRUE(ow::DestroyWindow(w));
    EXPECT_TRUE(Saw(ow::WM_DESTROY));
    EXPECT_TRUE(Saw(ow::WM_NCDESTROY));
    EXPECT_FALSE(ow::IsWindow(w));

    // The core's message box reaches the library's.
    os::dialog::QueueAnswer(os::dialog::IDCANCEL);
    EXPECT_EQ(DLG_MessageBoxUI(0, "Saved.\r\n", "Vexilor", os::dialog::MB_OKCANCEL), os::dialog::IDCANCEL);
    EXPECT_NE(Journal("messagebox").find("caption=\"Vexilor\" text=\"Saved.\""), std::string::npos)
        << Journal("messagebox");
}

// A top-level window and a list box of its, made by the window layer itself.
struct Windows {
    VXHANDLE top = 0, list = 0, combo = 0, drawn = 0;
    Windows() {
        ow::WndClass c;
        c.name = "DlgTestTop";
        c.proc = DocwinProc;
        ow::RegisterClassEx(c);
        top = ow::CreateWindowEx(0, "DlgTestTop", "", ow::WS_OVERLAPPED, 0, 0, 300, 200, 0, 0, 0, nullptr);
        list = ow::CreateWindowEx(0, "LISTBOX", "", uint32_t(ow::WS_CHILD) | uint32_t(ow::LBS_HASSTRINGS), 0, 0, 100, 100, top, 40, 0,
                                  nullptr);
        drawn = ow::CreateWindowEx(0, "LISTBOX", "", uint32_t(ow::WS_CHILD) | uint32_t(ow::LBS_OWNERDRAWFIXED), 0, 0, 100, 100, top, 42,
                                   0, nullptr);
        combo = ow::CreateWindowEx(0, "COMBOBOX", "", ow::WS_CHILD | oc::CBS_DROPDOWNLIST, 0, 0, 100, 100, top, 41, 0,
                                   nullptr);
    }
};

TEST_F(Wrappers, TextsInAndOut) {
    g_seen = {};
    Windows ws;
    ASSERT_NE(ws.list, 0u);
    // WM_SETTEXT without a text takes the 8-bit call: the procedure gets the 0 as it was.
    DLG_SendMessageUI(ws.top, ow::WM_SETTEXT, 0, 0);
    EXPECT_EQ(g_seen.setTextParam, 0);
    // A text ending in CR LF is shown without them.
    EXPECT_EQ(DLG_SetWindowTextUI(ws.top, "Layers\r\n"), 1);
    EXPECT_EQ(ow::GetWindowText(ws.top), "Layers");

    EXPECT_EQ(DLG_SendMessageUI(ws.list, ow::LB_ADDSTRING, 0, VXLPARAM("first")), 0);
    EXPECT_EQ(DLG_SendMessageUI(ws.list, ow::LB_ADDSTRING, 0, VXLPARAM("second")), 1);
    char buf[16];
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(DLG_SendMessageUI(ws.list, ow::LB_GETTEXT, 1, VXLPARAM(buf)), 6);
    EXPECT_STREQ(buf, "second");
    // Out of range: -1 and the caller's buffer as it was.
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(DLG_SendMessageUI(ws.list, ow::LB_GETTEXT, 7, VXLPARAM(buf)), -1);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 'X'));
    EXPECT_EQ(DLG_SendMessageUI(ws.list, ow::LB_FINDSTRINGEXACT, VXWPARAM(-1), VXLPARAM("second")), 1);
    // An owner-drawn list without strings holds item data where the texts would be.
    EXPECT_EQ(DLG_SendMessageUI(ws.drawn, ow::LB_ADDSTRING, 0, 0x1234), 0);
    EXPECT_EQ(DLG_SendMessageUI(ws.drawn, ow::LB_GETITEMDATA, 0, 0), 0x1234);

    // WM_GETTEXT never writes past the caller's count, and terminates.
    DLG_SetWindowTextUI(ws.top, "abcdefgh");
    memset(buf, 'X', sizeof buf);
    EXPECT_EQ(DLG_SendMessageUI(ws.top, ow::WM_GETTEXT, 4, VXLPARAM(buf)), 3);
    EXPECT_EQ(std::string(buf, 5), std::string("abc\0X", 5));
    // A count above the wrappers' buffer is taken as theirs.
    char big[3000];
    memset(big, 'X', sizeof big);
    EXPECT_EQ(DLG_SendMessageUI(ws.top, ow::WM_GETTEXT, sizeof big, VXLPARAM(big)), 8);
    EXPECT_STREQ(big, "abcdefgh");

    // A text longer than the buffers is cut and terminated.
    std::string longText(1500, 'q');
    EXPECT_EQ(DLG_SendMessageUI(ws.combo, oc::CB_ADDSTRING, 0, VXLPARAM(longText.c_str())), 0);
    memset(big, 'X', sizeof big);
    EXPECT_EQ(DLG_SendMessageUI(ws.combo, oc::CB_GETLBTEXT, 0, VXLPARAM(big)), 1023);
    EXPECT_EQ(std::string(big), std::string(1023, 'q'));
}

TEST_F(Wrappers, ItemTextsInACharacterSet) {
    os::dialog::Template t;
    t.style = ow::WS_POPUP;
    t.cx = 100;
    t.cy = 40;
    os::dialog::Item edit;
    edit.className = "EDIT";
    edit.id = 30;
    edit.cx = 80;
    edit.cy = 12;
    t.items.push_back(edit);
    std::vector<uint8_t> bytes = os::dialog::BuildTemplate(t);
    VXHANDLE d = os::dialog::CreateDialogIndirectParam(bytes.data(), bytes.size(), 0, nullptr, 0);
    ASSERT_NE(d, 0u);
    const char russian[] = "\xcf\xf0\xe8\xe2\xe5\xf2";   // cp1251, from Python's codec
    EXPECT_EQ(DLG_SetDlgItemTextInCharset(204, d, 30, russian), 1);
    char16_t wide[16];
    os::dialog::GetDlgItemTextW(d, 30, wide, 16);
    EXPECT_EQ(std::u16string(wide), u"\u041f\u0440\u0438\u0432\u0435\u0442");
    char back[16];
    EXPECT_EQ(DLG_GetDlgItemTextInCharset(204, d, 30, back, sizeof back), 6);
    EXPECT_STREQ(back, russian);
    memset(back, 'X', sizeof back);
    EXPECT_EQ(DLG_GetDlgItemTextInCharset(204, d, 30, back, 4), 3);
    EXPECT_EQ(std::string(back, 5), std::string(russian, 3) + std::string("\0X", 2));
    // Nothing to read: an empty text and 0.
    DLG_SetDlgItemTextInCharset(204, d, 30, "");
    memset(back, 'X', sizeof back);
    EXPECT_EQ(DLG_GetDlgItemTextInCharset(204, d, 30, back, sizeof back), 0);
    EXPECT_EQ(back[0], 0);
    ow::DestroyWindow(d);
}

// The Japanese texts of a language file, as Python's cp932 codec writes them.
std::string ShiftJis(const std::string& pythonLiteral) {
    std::string cmd = "/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write(" + pythonLiteral +
                      ".encode('cp932'))\"";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char c[256];
        size_t n;
        while ((n = fread(c, 1, sizeof c, p)) > 0) out.append(c, n);
        pclose(p);
    }
    return out;
}

TEST_F(Wrappers, JapaneseLanguageOnTheDefaultCodePage) {
    const std::string text = ShiftJis("'\\u65e5\\u672c\\u8a9e\\u306e\\u30c6\\u30ad\\u30b9\\u30c8'");
    ASSERT_EQ(text.size(), 16u) << "python3 did not encode";
    UseLanguage(LangFile::Language("JPN", "Japanese", 128, 1041).Add(500, text).Add(501, text + "\r\n"), "Japanese");
    ASSERT_EQ(SEL_QueryUICodepage(), 932u);
    ASSERT_EQ(os::text::GetACP(), 1252u);
    Windows ws;
    const std::u16string expected = u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8";
    EXPECT_EQ(DLG_SetWindowText(ws.top, 501), 1);
    char16_t wide[64];
    os::dialog::GetWindowTextW(ws.top, wide, 64);
    EXPECT_EQ(std::u16string(wide), expected);
    // Read back through the wrappers: the language file's bytes again.
    char back[64];
    EXPECT_EQ(DLG_SendMessageUI(ws.top, ow::WM_GETTEXT, sizeof back, VXLPARAM(back)), 8);
    EXPECT_EQ(std::string(back), text);
    EXPECT_EQ(DLG_AddComboBoxStr(ws.top, 41, 500), 0);
    memset(back, 0, sizeof back);
    EXPECT_EQ(DLG_SendMessageUI(ws.combo, oc::CB_GETLBTEXT, 0, VXLPARAM(back)), 8);
    EXPECT_EQ(std::string(back), text);
    // A control the dialog lacks gets nothing.
    EXPECT_EQ(DLG_SetControlText(ws.top, 77, 500), 0);
}

TEST_F(Wrappers, BeforeTheNtFamilyTheEightBitCallsRun) {
    os::sysinfo::Version v;
    v.major = 4;
    v.minor = 10;
    v.nt = false;
    os::sysinfo::SetVersion(v);
    vx::imh::ResetPlatform();
    ASSERT_LT(SEL_OS_GetPlatform(), 4);
    ASSERT_TRUE(os::text::SetACP(1251));
    ASSERT_EQ(SEL_QueryUICodepage(), 1252u);
    Windows ws;
    // The bytes are read in the process's code page, not the UI language's.
    EXPECT_EQ(DLG_SetWindowTextUI(ws.top, "\xcf\xf0"), 1);
    EXPECT_EQ(ow::GetWindowText(ws.top), "\xd0\x9f\xd1\x80");
    EXPECT_EQ(DLG_MessageBoxUI(0, "\xcf\xf0", "c", 0), 1);
    EXPECT_NE(Journal("messagebox").find("text=\"\xd0\x9f\xd1\x80\""), std::string::npos);
    os::sysinfo::SetVersion(os::sysinfo::Version{});
}

} // namespace
