/*
 * Tells the time from one shared state that is either virtual or on the wall clock. Virtual time,
 * the mode it starts in, moves only through Advance or a new UseVirtualClock call. Switching modes
 * restarts the tick count, and Now and LocalTime follow whichever mode is on.
 */
#include "os/clock.h"

#include <chrono>
#include <thread>

namespace os::clock {
namespace {
struct ClockState {
    bool isVirtual = true;
    uint64_t ticks = 0;          // virtual: ms since start
    int64_t startTime = 946684800;
    std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
} g_clock;
} // namespace

uint64_t GetTickCount64() {
    if (g_clock.isVirtual) return g_clock.ticks;
    auto d = std::chrono::steady_clock::now() - g_clock.wallStart;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Keeps the low 32 bits, so 4294967296 ms, about 49.7 days, reads as 0 again.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

int64_t Now() {
    // Only whole seconds count: 1999 ticks add 1 to startTime.
    if (g_clock.isVirtual) return g_clock.startTime + static_cast<int64_t>(g_clock.ticks / 1000);
    return static_cast<int64_t>(::time(nullptr));
}

std::tm LocalTime() {
    time_t t = static_cast<time_t>(Now());
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

bool IsVirtual() { return g_clock.isVirtual; }

void UseWallClock() {
    g_clock.isVirtual = false;
    g_clock.wallStart = std::chrono::steady_clock::now();
}

void UseVirtualClock(uint64_t startTicks, int64_t startTime) {
    g_clock.isVirtual = true;
    g_clock.ticks = startTicks;
    g_clock.startTime = startTime;
}

void Advance(uint64_t milliseconds) {
    if (g_clock.isVirtual)
        g_clock.ticks += milliseconds;
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace os::clock
