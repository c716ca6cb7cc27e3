// ChangePage events fired 100,000 times through the view file's entry, as the core calls it
// after a page change, to one and to four advised sinks, beside a bare std::function call
// per sink. Prints the time per event per sink and the ratio to the bare call.
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "os/activex.h"
#include "os/folders.h"
#include "view_control.h"
#include "view_events.h"
#include "vx/isl.h"
#include "vx/sel.h"

namespace {

using namespace os::com;
constexpr int kEvents = 100000;

// The steady clock never steps back when the system time is changed. Its epoch is arbitrary, so
// only the difference of two calls means anything.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

} // namespace

int main() {
    os::folders::SetEngine(VX_ENGINE_DIR);
    SEL_OpenLib("lang*.lng");
    if (ISL_InitializeSystem(3) != 0 || vx::view::RegisterView() != S_OK) return 1;
    long received = 0;
    // Each pass builds its own view and sinks, so the sink advised in the first pass is not called
    // in the second.
    for (int sinks : {1, 4}) {
        Ptr<vx::view::IQuorelView> view;
        CoCreateInstance(vx::view::CLSID_QuorelView, nullptr, CLSCTX_INPROC_SERVER, vx::view::IID_IQuorelView,
                         view.put_void());
        if (!view) return 1;
        auto* c = static_cast<vx::view::ViewControl*>(view.get());
        Ptr<os::activex::IConnectionPointContainer> points = view.As<os::activex::IConnectionPointContainer>(
            os::activex::IID_IConnectionPointContainer);
        Ptr<os::activex::IConnectionPoint> point;
        if (!points || FAILED(points->FindConnectionPoint(vx::view::IID_IQuorelViewEvents, point.put()))) return 1;
        std::vector<Ptr<os::activex::EventSink>> kept;
        for (int i = 0; i < sinks; ++i) {
            Ptr<os::activex::EventSink> sink = os::activex::MakeEventSink(vx::view::IID_IQuorelViewEvents);
            // Adding 1 makes an argument of 0 count too, and gives the handler the same small sum
            // as the bare functions below.
            sink->On(vx::view::IQuorelViewEvents_Id::ChangePage, [&](std::vector<Variant>& a) { received += a[2].iVal + 1; });
            uint32_t cookie = 0;
            point->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
            kept.push_back(sink);
        }
        // The handle is fetched before the clock starts, so the lookup stays out of the timed
        // loop.
        const VXLPARAM docwin = VXLPARAM(c->Docwin());
        const double t0 = Now();
        for (int i = 0; i < kEvents; ++i) iVIEWCTRL_FireChangePage(docwin, 0);
        // Dividing by events times sinks keeps the two passes comparable: with 4 sinks the elapsed
        // time is shared over 400,000 deliveries.
        const double fired = (Now() - t0) / (double(kEvents) * sinks);

        std::vector<std::function<void(int)>> bare(size_t(sinks), [&](int n) { received += n + 1; });
        const double t1 = Now();
        // The argument alternates between 0 and 1, so each call adds 1 or 2 to received.
        for (int i = 0; i < kEvents; ++i)
            for (auto& f : bare) f(i & 1);
        const double plain = (Now() - t1) / (double(kEvents) * sinks);
        printf("%d sink%s: %.3f us per event per sink (target < 2), bare std::function %.4f us, ratio %.1f\n", sinks,
               sinks == 1 ? "" : "s", fired * 1e6, plain * 1e6, fired / plain);
    }
    // The view, the connection point and the sinks are locals of the loop body, so their pointers
    // have let go before the engine shuts down.
    ISL_ShutdownSystem();
    SEL_CloseLib(0);
    return received > 0 ? 0 : 1;
}
