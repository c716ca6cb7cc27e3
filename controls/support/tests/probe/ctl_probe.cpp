// A second control file for the support tests: controls that only start and stop the engine,
// an about dialog of its own, and the file's conversions and start calls for the tests to see.
#include <cstring>
#include <string>
#include <vector>

#include "ctl_about.h"
#include "ctl_state.h"
#include "ctl_support.h"

#define PROBE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

std::vector<vx::ctl::EngineStart*> g_controls;
[[maybe_unused]] bool g_failNext = false;
std::vector<int32_t> g_levels;

int32_t FailingInitialize(int32_t reserved) {
    vx::ctl::RealStartCalls().initializeSystem(reserved);
    return -1; // counted by the engine like any start, then reported failed
}

int32_t RecordingClose(int32_t level) {
    g_levels.push_back(level);
    return vx::ctl::RealStartCalls().closeLib(level);
}

} // namespace

// A control: its index. fail makes its start report failure.
PROBE_ENTRY int32_t PROBE_Create(int32_t fail) {
    vx::ctl::SupportState& s = vx::ctl::State();
    s.start = vx::ctl::RealStartCalls();
    s.start.closeLib = RecordingClose;
    if (fail) s.start.initializeSystem = FailingInitialize;
    auto* start = new vx::ctl::EngineStart;
    vx::ctl::StartEngine(*start);
    g_controls.push_back(start);
    return int32_t(g_controls.size() - 1);
}

PROBE_ENTRY void PROBE_Destroy(int32_t control) {
    vx::ctl::EngineStart* start = g_controls.at(size_t(control));
    vx::ctl::StopEngine(*start);
    delete start;
    g_controls[size_t(control)] = nullptr;
}

// The levels the file's closes passed, oldest first; the count, copied up to max.
PROBE_ENTRY int32_t PROBE_CloseLevels(int32_t* levels, int32_t max) {
    for (int32_t i = 0; i < max && size_t(i) < g_levels.size(); ++i) levels[i] = g_levels[size_t(i)];
    return int32_t(g_levels.size());
}

PROBE_ENTRY void PROBE_ClearLevels() { g_levels.clear(); }

PROBE_ENTRY void PROBE_SetAbout(const char* caption, const char* nameLine, uint32_t templateId) {
    vx::ctl::SetAboutInfo({caption, nameLine, templateId, vx::ctl::AboutOwner::ActiveWindow});
}

PROBE_ENTRY int32_t PROBE_AboutBox() { return vx::ctl::MemberFrame([] { return vx::ctl::AboutBox(); }); }
