// Screen metrics, display parameter records, the assertion box, the floating-point switch
// and two numeric helpers.
#include <unistd.h>
#include <xmmintrin.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "os/dialog.h"
#include "os/sysinfo.h"
#include "selhooks.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

namespace {

// Answers questions about the screen, fills display parameter records and offers a few independent
// helpers. Resolution, aspect and colour count are kept in one shared record after the first
// useful answer, so a later change of the screen is not seen through them. Zero there means not
// yet known, and a zero answer is therefore asked for again on the next call. The screen's size
// and the device resolution are not kept but read on each call.
static struct ScreenState {
    int32_t dpi;
    double aspect;   // 0.0: not yet known
    int32_t colours;
} g_scrn;

// Linux names the tracing process in this line, 0 for none. The 10 skips "TracerPid:" and atoi
// passes over the blank after it. If the file cannot be read, the answer is no debugger.
bool DebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return atoi(line.c_str() + 10) != 0;
    return false;
}

} // namespace

extern "C" {

void SEL_SCRN_GetDimens(int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    vx::selhook::ScreenSize(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

int32_t SEL_SCRN_GetDPI(void) {
    if (!g_scrn.dpi) g_scrn.dpi = os::sysinfo::GetScreenDpi().x;
    return g_scrn.dpi;
}

double SEL_DEVICE_GetDPI(VXHANDLE) {
    // Without a drawing layer every device has the screen's resolution.
    return os::sysinfo::GetScreenDpi().y;
}

void SEL_SCRN_GetAspect(double* aspect) {
    if (g_scrn.aspect == 0.0) {
        os::sysinfo::ScreenDpi dpi = os::sysinfo::GetScreenDpi();
        // The cast forces a real division: 120 by 96 gives 1.25, not 1. A vertical resolution of
        // zero leaves the aspect at 0.0, which the caller then receives.
        if (dpi.y) g_scrn.aspect = static_cast<double>(dpi.x) / dpi.y;
    }
    if (aspect) *aspect = g_scrn.aspect;
}

int32_t SEL_SCRN_GetMaxDimen(void) {
    int32_t w = 0, h = 0;
    vx::selhook::ScreenSize(&w, &h);
    return w > h ? w : h;
}

int32_t SEL_SCRN_GetColours(void) {
    if (!g_scrn.colours) {
        int32_t c = vx::selhook::ScreenColours();
        g_scrn.colours = c == -1 ? 32768 : c;
    }
    return g_scrn.colours;
}

SEL_DSP* SEL_AllocDSP(void) {
    auto* dsp = static_cast<SEL_DSP*>(RMM_Alloc(1, sizeof(SEL_DSP)));
    // A failed allocation needs no test here, as SEL_InitDSP returns at once on null and the null
    // goes back to the caller.
    SEL_InitDSP(dsp);
    return dsp;
}

void SEL_InitDSP(SEL_DSP* dsp) {
    if (!dsp) return;
    // Clears the whole record first, so a field not set below starts as zero.
    memset(dsp, 0, sizeof *dsp);
    dsp->scale = 1.0;
    dsp->aspect = 1.0;
    dsp->colourMode = 2;
    dsp->overrideColour = 0x8000000;
    dsp->overrideSwitch = 0;
    dsp->greyThreshold = 128;
    dsp->gridColour = 0xFFFF;
    dsp->renderWord1 = 1;
    dsp->renderWord2 = 1;
}

void SEL_CopyDSP(SEL_DSP* destination, const SEL_DSP* source) {
    // memcpy must not be given overlapping blocks, hence the test for a copy onto itself.
    if (destination && source && destination != source) memcpy(destination, source, sizeof *destination);
}

void SEL_Assert(int32_t condition, const char* text, int32_t line, const char* file) {
    if (condition) return;
    char message[100];
    snprintf(message, sizeof message, "(%s)\nFile:%s Line:%d", text ? text : "", file ? file : "", line);
    using namespace os::dialog;
    int answer = MessageBox(0, message, "Vexilor Assert", MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_SYSTEMMODAL);
    // Ignore leaves here. Retry goes on to the trap if a debugger is attached and otherwise just
    // returns; abort may trap too, and then ends the process.
    if (answer == IDIGNORE) return;
    // Break into a debugger when one is watching; without one a trap would only kill us.
    if (DebuggerAttached()) raise(SIGTRAP);
    if (answer == IDABORT) {
        fputs("Exiting Vexilor at user request...\n", stderr);
        // _exit runs no exit handlers or static destructors, which could stumble over the state
        // that failed the assertion.
        _exit(3);
    }
}

uint32_t SEL_LOG(int32_t) {
    // Mask invalid, denormal, divide by zero, overflow, underflow and inexact for the x87
    // unit and for SSE alike.
    uint16_t cw = 0;
    asm volatile("fnstcw %0" : "=m"(cw));
    // The low six bits are the masks, so the precision and rounding bits stay as they were: 0x0340
    // becomes 0x037F. This new word, not the old one, is returned.
    cw = static_cast<uint16_t>(cw | 0x3F);
    asm volatile("fldcw %0" : : "m"(cw));
    _mm_setcsr(_mm_getcsr() | 0x1F80);
    return cw;
}

void SEL_MATH_DoubleToRational(double value, int32_t* numerator, int32_t* denominator, int32_t limit) {
    int32_t n = 0, d = 1;
    if (value < 0) {
        n = value > INT32_MIN ? static_cast<int32_t>(std::trunc(value)) : INT32_MIN;
    } else if (limit <= 0 || !(std::trunc(value) <= static_cast<double>(limit))) {
        // Only the integer part is held against the limit (NaN fails the test too).
        n = 1;
        // The pair 1/0 stands for a value too large, NaN or a limit of zero or less, so a caller
        // must test the denominator before dividing.
        d = 0;
    } else {
        double a = std::trunc(value);
        int64_t h = static_cast<int64_t>(a), k = 1, hPrev = 1, kPrev = 0;
        double r = value - a;
        // Each round takes one more term of the continued fraction. For 3.14159 and limit 200 it
        // goes from 3/1 to 22/7; the next numerator, 15 * 22 + 3 = 333, passes the limit, so 22/7
        // stays.
        while (k <= limit) {
            // A smaller remainder would make the next term larger than the limit; this also stops
            // a remainder of zero before the division.
            if (r < 1.0 / limit) break;
            r = 1.0 / r;
            a = std::trunc(r);
            if (a > limit) break;   // the next convergent would pass the limit anyway
            int64_t hNext = static_cast<int64_t>(a) * h + hPrev;
            int64_t kNext = static_cast<int64_t>(a) * k + kPrev;
            r -= a;
            if (hNext > limit) break;
            hPrev = h;
            kPrev = k;
            h = hNext;
            k = kNext;
        }
        // The denominator is tested only after it was taken over, so one step back may be needed.
        // With 0.4 and limit 4, 1/2 is followed by 2/5, and 1/2 is given.
        if (k > limit) {
            h = hPrev;
            k = kPrev;
        }
        n = static_cast<int32_t>(h);
        d = static_cast<int32_t>(k);
    }
    if (numerator) *numerator = n;
    if (denominator) *denominator = d;
}

// Measures to the segment between the two ends, not to the endless line. From (0,0)-(10,0) to
// (13,4), t is 1.3, cut to 1, and the distance is 5.
double SEL_MATH_DistancePointLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py) {
    double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
    double len2 = dx * dx + dy * dy;
    double t = 0.0;
    // When both ends are the same point, t stays 0, which avoids dividing by zero and gives the
    // distance to that point.
    if (len2 > 0.0) {
        t = (dx * (static_cast<double>(px) - x1) + dy * (static_cast<double>(py) - y1)) / len2;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    }
    double ex = x1 + t * dx - px, ey = y1 + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

} // extern "C"
