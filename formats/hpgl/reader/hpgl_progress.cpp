// Progress of a page load: a box named for the plot, one level of 100 steps advanced by the
// share of the data read at every refill.
#include "hpgl_parse.h"

#include "vx/sel_os.h"

void HpglStartProgress(const char* name) {
    HpglPageState& s = HpglState().S;
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(301, name ? name : "", 0, 1, 0);
    if (box == SEL_UPDATE_BUSY) box = nullptr;
    s.UpdateHandle = box;
    s.UpdateLevel = box ? SEL_UPDATE_StartLevel(box, 100, 1) : nullptr;
    s.UpdateMode = 2;
    s.LastPercent = 0;
}

void UpdateProgress() {
    HpglPageState& s = HpglState().S;
    if (s.FilePos <= s.ProgressStart || s.ProgressSize <= 0) return;
    const int32_t percent = int32_t(uint64_t(s.FilePos) * 100u / uint64_t(s.ProgressSize));
    if (percent == s.LastPercent || s.UpdateMode != 2) return;
    auto* level = static_cast<SEL_UPDATE_Level*>(s.UpdateLevel);
    if (level)
        for (int32_t k = s.LastPercent; k < percent && k < 100; k++) SEL_UPDATE_Hit(level);
    s.LastPercent = percent;
}

void HpglEndProgress() {
    HpglPageState& s = HpglState().S;
    auto* level = static_cast<SEL_UPDATE_Level*>(s.UpdateLevel);
    if (level) {
        for (int32_t k = s.LastPercent; k < 100; k++) SEL_UPDATE_Hit(level);
        SEL_UPDATE_End(level);
    }
    if (s.UpdateHandle) SEL_UPDATE_End(s.UpdateHandle);
    s.UpdateLevel = s.UpdateHandle = nullptr;
}
