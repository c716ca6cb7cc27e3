// One progress level of 100 steps over a page read: the total, the range pass, the element
// share and the end.
#include "dgn8a.h"

#include <cstdint>

namespace dgn8a {

// Turns milestones into single hits on one level, moving only forward: the total brings it to 25,
// the range pass to 35, and the elements share the next 63 steps. The level must be started first,
// as the later calls count nothing without it.
void LoadProgress::StepTo(int32_t n) {
    while (level_ && steps_ < n) {
        SEL_UPDATE_Hit(level_);
        ++steps_;
    }
}

int32_t LoadProgress::StartProgress(const char* text) {
    box_ = SEL_UPDATE_Start(301, text, 0, 1, 0);
    if (box_ == SEL_UPDATE_BUSY) box_ = nullptr;
    level_ = SEL_UPDATE_StartLevel(box_, 100, 1);
    return 0;
}

int32_t LoadProgress::ProgressTotal(uint32_t total) {
    if (!level_) return -1;
    total_ = total ? int32_t(total > INT32_MAX ? INT32_MAX : total) : 1;
    StepTo(25);
    return 0;
}

int32_t LoadProgress::ProgressRangeDone() {
    if (!level_) return -1;
    StepTo(35);
    return 0;
}

int32_t LoadProgress::ProgressElement() {
    if (!level_) return -1;
    if (total_ == 0) return 0;
    if (count_ < INT32_MAX) ++count_;
    // With a total of 200, element 50 gives 35 + 15 = 50; the 64-bit product cannot overflow.
    StepTo(35 + int32_t(63 * int64_t(count_) / total_));
    return 0;
}

int32_t LoadProgress::FinishProgress() {
    if (level_) StepTo(101);
    count_ = total_ = steps_ = 0;
    if (level_) SEL_UPDATE_End(level_);
    if (box_) SEL_UPDATE_End(box_);
    level_ = nullptr;
    box_ = nullptr;
    return 0;
}

}  // namespace dgn8a
