// The timing log: sixteen timers, one per bit of the mask, adding up the time spent in
// named parts of the engine and writing it to the log file.
#include <cstdio>
#include <cstring>

#include "os/clock.h"
#include "vx/msg.h"
#include "vx/sel_os.h"

namespace {

// One timer. Start and Stop add spans to elapsed, and Write moves elapsed into total and clears
// pending. A timer may run several times between two writes, its spans adding up.
struct Timer {
    int32_t running;
    int32_t pending;
    int32_t starts;
    int32_t elapsed;   // ms since the last write
    int32_t total;     // ms written
    uint32_t startTick;
    char name[51];
};

static struct TimeState {
    uint32_t mask;
    Timer timers[16];
} g_time;

const char* const kLabel[16] = {"LoadTime", "Load",     "Paint",    "Draw",   "Render", "Utility",
                                "Print",    "Reserved3", "User_V1", "User_V1", "User_R1", "User_R2",
                                "TXTPARSE", "TXTFMT",    "User",    "System"};
constexpr uint16_t kMsgTimeLog = 34135;   // "\r\nTIME LOG: %s"

// A timer takes part only when both the caller's bits and the mask given to SEL_TIME_Init hold its
// bit.
bool Selected(uint32_t bits, int i) { return (bits & g_time.mask & (1u << i)) != 0; }

void Log(const char* text) { MSG_LogMsgLine(kMsgTimeLog, reinterpret_cast<VXLPARAM>(text), 0); }

} // namespace

extern "C" {

// Wipes all earlier times and totals. A mask of 0 switches the log off: the other calls then
// return -1 without reading the clock.
int32_t SEL_TIME_Init(uint32_t mask) {
    memset(&g_time, 0, sizeof g_time);
    g_time.mask = mask;
    if (mask) SEL_TIME_Start(SEL_TIME_SYSTEM, "System");
    return 0;
}

int32_t SEL_TIME_Start(uint32_t bits, const char* name) {
    if (!g_time.mask) return -1;
    uint32_t now = os::clock::GetTickCount();
    for (int i = 0; i < 16; ++i) {
        if (!Selected(bits, i)) continue;
        Timer& t = g_time.timers[i];
        ++t.starts;
        // A start on a running timer is counted but changes neither name nor start tick, and a
        // single Stop ends it. Starts at 100 and 150 with a stop at 300 give 200 ms and two
        // starts.
        if (t.running) continue;
        snprintf(t.name, sizeof t.name, "%s", name ? name : "");
        t.running = 1;
        t.pending = 1;
        t.startTick = now;
    }
    return 0;
}

int32_t SEL_TIME_Stop(uint32_t bits) {
    if (!g_time.mask) return -1;
    uint32_t now = os::clock::GetTickCount();
    for (int i = 0; i < 16; ++i) {
        Timer& t = g_time.timers[i];
        if (!Selected(bits, i) || !t.running) continue;
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        t.elapsed += static_cast<int32_t>(now - t.startTick);
        t.running = 0;
    }
    return 0;
}

int32_t SEL_TIME_Write(uint32_t bits) {
    if (!g_time.mask) return -1;
    uint32_t t0 = os::clock::GetTickCount();
    char line[200];
    for (int i = 0; i < 16; ++i) {
        if (!Selected(bits, i)) continue;
        Timer& t = g_time.timers[i];
        if (t.running) {
            snprintf(line, sizeof line, "***ERROR*** %s %s is still active on Write.", t.name, kLabel[i]);
            Log(line);
        } else if (t.pending) {
            t.total += t.elapsed;
            snprintf(line, sizeof line, "TIMING ,%20s,%10s,%6ld", t.name, kLabel[i], static_cast<long>(t.elapsed));
            Log(line);
            // Close reports a timer that is still pending, so each stopped timer needs a write
            // before then.
            t.pending = 0;
        }
        t.elapsed = 0;
    }
    // The time spent writing does not count.
    uint32_t spent = os::clock::GetTickCount() - t0;
    // A running timer keeps its start tick, so the writing time is taken off in advance: after 5
    // ms of writing, elapsed is -5 and the next Stop adds the whole span to it.
    for (int i = 0; i < 16; ++i)
        if (Selected(bits, i) && g_time.timers[i].running) g_time.timers[i].elapsed -= static_cast<int32_t>(spent);
    return 0;
}

int32_t SEL_TIME_Close(void) {
    if (!g_time.mask) return -1;
    // The system timer started by SEL_TIME_Init is stopped and written here, so that it shows a
    // total below. The other timers must be stopped and written by their callers.
    SEL_TIME_Stop(SEL_TIME_SYSTEM);
    SEL_TIME_Write(SEL_TIME_SYSTEM);
    Log("");
    Log("TIMING Totals:\r\n");
    char line[200];
    for (int i = 0; i < 16; ++i) {
        if (!(g_time.mask & (1u << i))) continue;
        const Timer& t = g_time.timers[i];
        if (t.running)
            snprintf(line, sizeof line, "***ERROR*** %s %s is still active on Close.", t.name, kLabel[i]);
        else if (t.pending)
            snprintf(line, sizeof line, "***ERROR*** %s %s is still pending a write on Close.", t.name, kLabel[i]);
        else
            snprintf(line, sizeof line, "TOTAL Timer, %10s, time %6ld, Num Starts %ld", kLabel[i],
                     static_cast<long>(t.total), static_cast<long>(t.starts));
        Log(line);
    }
    // From here on the calls return -1 until the next SEL_TIME_Init.
    g_time.mask = 0;
    return 0;
}

} // extern "C"
