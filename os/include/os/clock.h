// Tick count and local time. Virtual (driven by the caller) by default so that timers,
// self-closing boxes and timing logs are deterministic; a real host switches to the wall clock.
#pragma once

#include <cstdint>
#include <ctime>
#include "os/export.h"

OS_API_BEGIN
namespace os::clock {

// Milliseconds since the clock started; wraps at 2^32 like the platform's tick count.
uint32_t GetTickCount();
uint64_t GetTickCount64();

// Seconds since 1970 UTC and the broken-down local time of that moment.
int64_t Now();
std::tm LocalTime();

bool IsVirtual();
// Switch to the wall clock (the real host) or back to a virtual clock starting at
// `startTicks` ms with local time `startTime` (seconds since 1970).
void UseWallClock();
void UseVirtualClock(uint64_t startTicks = 0, int64_t startTime = 946684800);
// Advance the virtual clock; on the wall clock this sleeps.
void Advance(uint64_t milliseconds);

} // namespace os::clock
OS_API_END
