// The view control on a display (Xvfb): bound to a G4 page in a form that the presenter
// shows, the display's screenshot of the control's area equals the control's surface.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <QGuiApplication>
#include <QWindow>

#include "os/activex.h"
#include "os/gdi.h"
#include "os/present.h"
#include "os/window.h"
#include "view_fixture.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "xvfb.h"

namespace viewtest {
namespace {

namespace win = os::window;
constexpr win::Rect kPlace{30, 20, 350, 260};  // the view in the form's client area

struct Probe {
    std::string display, id, shot;
    int step = 0, rounds = 0, shots = 0;
    win::HWND form = 0, view = 0;
    std::vector<uint8_t> surface, rgb;
    int32_t sw = 0, sh = 0, w = 0, h = 0;
    int32_t ox = 0, oy = 0;  // the view's client origin in the form's shot
    uint32_t bits = 0;
    int wrong = -1;
} g_probe;

bool ReadPpm(const std::string& file, int32_t* w, int32_t* h, std::vector<uint8_t>* rgb) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> *w >> *h >> maxval) || magic != "P6" || maxval != 255) return false;
    in.get();
    rgb->assign(size_t(*w) * size_t(*h) * 3, 0);
    return bool(in.read(reinterpret_cast<char*>(rgb->data()), std::streamsize(rgb->size())));
}

// Pixels of the control's area that differ from its surface; -1 when either is missing.
int Compare(Probe& p) {
    if (p.bits != 32 || p.w < p.ox + p.sw || p.h < p.oy + p.sh) return -1;
    int wrong = 0;
    for (int32_t y = 0; y < p.sh; ++y)
        for (int32_t x = 0; x < p.sw; ++x) {
            const uint8_t* s = &p.surface[(size_t(y) * size_t(p.sw) + size_t(x)) * 4];  // B, G, R, -
            const uint8_t* d = &p.rgb[(size_t(y + p.oy) * size_t(p.w) + size_t(x + p.ox)) * 3];
            wrong += s[2] != d[0] || s[1] != d[1] || s[0] != d[2];
        }
    return wrong;
}

bool Script(intptr_t) {
    Probe& p = g_probe;
    if (++p.rounds > 3000 || !win::IsWindow(p.form)) return true;
    switch (p.step) {
    case 0:
        p.id = xvfb::FindWindow(p.display, "viewform", 100);
        if (p.id.empty()) return false;
        p.step = 1;
        p.rounds = 0;
        return false;
    case 1:
        // A few rounds for the first frames to reach the display, then a shot; a shot taken
        // before the display caught up is taken again.
        if (p.rounds < 20) return false;
        if (xvfb::Exec(p.display, {"import", "-window", p.id, "-depth", "8", p.shot}) == 0 &&
            ReadPpm(p.shot, &p.w, &p.h, &p.rgb)) {
            // The view's client area (its scroll bars are around it) in the form's picture.
            win::Point origin{0, 0}, form{0, 0};
            win::ClientToScreen(p.view, &origin);
            win::ClientToScreen(p.form, &form);
            p.ox = origin.x - form.x, p.oy = origin.y - form.y;
            if (os::gdi::HDC dc = os::gdi::GetDC(p.view)) {
                os::gdi::GetSurfaceBits(dc, &p.surface, &p.sw, &p.sh, &p.bits);
                os::gdi::ReleaseDC(p.view, dc);
            }
            p.wrong = Compare(p);
        }
        if (p.wrong != 0 && ++p.shots < 5) {
            p.rounds = 0;
            return false;
        }
        for (QWindow* w : QGuiApplication::topLevelWindows()) w->close();
        p.step = 2;
        return false;
    default:
        return false;
    }
}

class ViewDisplay : public ViewTest {};

TEST_F(ViewDisplay, TheDisplayShowsTheBoundViewsSurface) {
    if (!xvfb::Have("/usr/bin/xdotool") || !xvfb::Have("/usr/bin/import")) GTEST_SKIP() << "xdotool or import missing";
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string runtime = xvfb::UseDisplay(x, "vxview");
    ASSERT_TRUE(os::present::DisplayAvailable());

    const std::string tif = Tiff("shown", 1);
    win::RegisterClass("ViewDisplayForm", nullptr);
    g_probe = Probe{};
    g_probe.display = x.Display();
    g_probe.shot = runtime + "/shot.ppm";
    g_probe.form = win::CreateWindowEx(0, "ViewDisplayForm", "viewform", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 400,
                                       300, 0, 0, 0, nullptr);
    ASSERT_NE(g_probe.form, 0u);
    {
        Ptr<quoreldoc::IQuorelDoc> doc = Document(tif);
        Ptr<IQuorelView> view = MakeView();
        os::activex::Container box(g_probe.form);
        ASSERT_EQ(box.Add(view.get(), kPlace), 0);
        g_probe.view = Control(view)->ControlWindow();
        ASSERT_NE(g_probe.view, 0u);
        ASSERT_EQ(view->BindToDocumentControl(Dispatch(doc)), S_OK);
        VIW_ChangeDocwinSize(Control(view)->Docwin(), kPlace.right - kPlace.left, kPlace.bottom - kPlace.top);
        win::InvalidateRect(g_probe.view, nullptr, true);
        ASSERT_EQ(os::present::Run(Script, 0), 0);
        view->BindToDocumentControl(nullptr);
    }
    win::DestroyWindow(g_probe.form);
    win::PumpMessages();
    COM_SetFrameWnd(0);
    ASSERT_EQ(g_probe.step, 2) << "the script stopped at step " << g_probe.step;
    ASSERT_GT(g_probe.sw, (kPlace.right - kPlace.left) / 2);
    ASSERT_GT(g_probe.sh, (kPlace.bottom - kPlace.top) / 2);
    // The page is drawn: the surface is not one colour.
    const auto& s = g_probe.surface;
    ASSERT_FALSE(s.empty());
    bool varied = false;
    for (size_t i = 4; i < s.size() && !varied; i += 4) varied = s[i] != s[0];
    EXPECT_TRUE(varied) << "the view shows the page";
    EXPECT_EQ(g_probe.wrong, 0) << "pixels of the view's area differ from its surface";
    std::filesystem::remove_all(runtime);
}

} // namespace
} // namespace viewtest
