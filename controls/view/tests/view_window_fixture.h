// Views on a test form: a frame window with the minimal container, each view sited and bound
// to its own document control, events recorded from the site's sink. The engine's event
// entries reach this program's copies of the view file's exports through the module "View".
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "os/module.h"
#include "os/window.h"
#include "view_events.h"
#include "view_fixture.h"
#include "vx/viw.h"
#include "vx/com.h"

namespace viewtest {

namespace win = os::window;

struct Fired {
    int32_t dispid;
    std::vector<Variant> args;
};

class ViewWindowTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        win::RegisterClass("ViewTestFrame", nullptr);
        frame_ = win::CreateWindow("ViewTestFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
        container_ = new os::activex::Container(frame_);
        const std::pair<const char*, void*> entries[] = {
            {"iVIEWCTRL_FireUserScroll", reinterpret_cast<void*>(&iVIEWCTRL_FireUserScroll)},
            {"iVIEWCTRL_FireUserZoom", reinterpret_cast<void*>(&iVIEWCTRL_FireUserZoom)},
            {"iVIEWCTRL_FireChangePage", reinterpret_cast<void*>(&iVIEWCTRL_FireChangePage)},
            {"iVIEWCTRL_FireClickVectorObject", reinterpret_cast<void*>(&iVIEWCTRL_FireClickVectorObject)},
            {"iVIEWCTRL_FirePrintComplete", reinterpret_cast<void*>(&iVIEWCTRL_FirePrintComplete)},
            {"iVIEWCTRL_FireEditVectorObject", reinterpret_cast<void*>(&iVIEWCTRL_FireEditVectorObject)},
            {"iVIEWCTRL_FireHotspotHighlighted", reinterpret_cast<void*>(&iVIEWCTRL_FireHotspotHighlighted)},
            {"iVIEWCTRL_FireHotspotActivated", reinterpret_cast<void*>(&iVIEWCTRL_FireHotspotActivated)},
            {"iVIEWCTRL_FireSelectVectorObject", reinterpret_cast<void*>(&iVIEWCTRL_FireSelectVectorObject)}};
        for (const auto& e : entries) os::module::SetSystemEntry("View", e.first, e.second);
        os::module::SetSystemModule("View", true);
        module_ = os::module::LoadLibrary("View");
    }
    void TearDown() override {
        for (Site& s : sites_)
            if (s.view) s.view->BindToDocumentControl(nullptr);
        sites_.clear();
        delete container_;
        win::DestroyWindow(frame_);
        win::PumpMessages();
        COM_SetFrameWnd(0);
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule("View", false);
        ViewTest::TearDown();
    }
    struct Site {
        Ptr<quoreldoc::IQuorelDoc> doc;
        Ptr<IQuorelView> view;
        win::HWND window = 0;
        std::vector<Fired> fired;
    };
    // A view at (x, 0) bound to a new document control with the file open; its events are
    // recorded by the DISPIDs given.
    Site& Show(const std::string& file, int32_t x = 0, std::vector<DISPID> events = {}) {
        sites_.emplace_back();
        Site& s = sites_.back();
        s.doc = Document(file);
        s.view = MakeView();
        const int site = container_->Add(s.view.get(), win::Rect{x, 0, x + kWidth, kHeight});
        EXPECT_GE(site, 0);
        const size_t index = sites_.size() - 1;
        for (DISPID d : events)
            container_->Sink(site).On(d, [this, index, d](std::vector<Variant>& a) {
                sites_[index].fired.push_back({d, a});
            });
        s.window = Control(s.view)->ControlWindow();
        EXPECT_EQ(s.view->BindToDocumentControl(Dispatch(s.doc)), S_OK);
        VIW_ChangeDocwinSize(Control(s.view)->Docwin(), kWidth, kHeight);
        return s;
    }
    static std::vector<int32_t> Dispids(const Site& s) {
        std::vector<int32_t> out;
        for (const Fired& f : s.fired) out.push_back(f.dispid);
        return out;
    }
    // A screen point of a client point of the view.
    static win::Point Screen(const Site& s, int32_t x, int32_t y) {
        win::Point p{x, y};
        win::ClientToScreen(s.window, &p);
        return p;
    }
    static constexpr int32_t kWidth = 320, kHeight = 240;
    win::HWND frame_ = 0;
    os::activex::Container* container_ = nullptr;
    os::Handle module_ = 0;
    std::deque<Site> sites_;
};

} // namespace viewtest
