// The progress box: one box at a time whose nested levels advance a percentage. Headless,
// the box shows itself in the journal ("progress"); a host's dialog service draws it.
#include <cstdio>
#include <cstring>
#include <string>

#include "os/clock.h"
#include "os/journal.h"
#include "vx/msg.h"
#include "platform/sel_progress.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

// Keeps one progress box with a chain of nested levels and writes what the box shows to the
// journal. A caller starts the box, starts levels below it, calls SEL_UPDATE_Hit for each finished
// step and ends what it started. A nested level covers the slice of its parent's range that
// belongs to the parent's current step, so inner work moves the overall percentage. g_upd holds
// the running box and the object used when a caller names none. Cancelling only sets a flag, which
// callers learn from the results of Hit and End.
struct SEL_UPDATE_Box {
    int32_t kind;    // -1
    int32_t depth;   // 0
    int32_t cancelled;
    int32_t shown;
    int32_t showPercent;
    int32_t cancelAllowed;
    char* text;
    uint16_t titleId;
    uint32_t startTick;
    int32_t delayed;
    SEL_UPDATE_Level* current;
    int32_t highestShown;
    SEL_UPDATE_Level* levels;   // every live level of the box
};

// kind and depth must stay the first two fields, as in SEL_UPDATE_Box: IsBox reads depth through
// the box type whichever object it gets, and 0 there means a box.
struct SEL_UPDATE_Level {
    int32_t kind;
    int32_t depth;   // 1 for a top level
    int32_t start, end;   // hundredths of a percent
    int32_t percent;
    int32_t steps, done;
    SEL_UPDATE_Level* child;
    SEL_UPDATE_Level* parent;
    SEL_UPDATE_Box* box;     // NULL once the box has ended
    SEL_UPDATE_Level* nextOfBox;
};

namespace {

static struct UpdateState {
    void* active;   // the box or its innermost level
    SEL_UPDATE_Box* box;
    SEL_UPDATE_Box* lastStart;
    SEL_UPDATE_Level* lastLevel;
} g_upd;

constexpr int32_t kCancelled = -2;

bool IsBox(const void* object) { return object && static_cast<const SEL_UPDATE_Box*>(object)->depth == 0; }

// SEL_UPDATE_BUSY must be caught before IsBox reads through the pointer. A caller that
// SEL_UPDATE_Start turned away can pass the result on: its levels join the running box, and ending
// it does nothing.
bool Invalid(const void* object) { return !object || object == SEL_UPDATE_BUSY; }

void Record(const SEL_UPDATE_Box* box, const std::string& what) {
    char head[32];
    snprintf(head, sizeof head, "%u ", box->titleId);
    os::journal::Record("progress", head + what);
}

// Show the box unless the work turns out quick enough: in delayed mode the box waits 500 ms
// and stays hidden for good when the work keeps ahead of 25 % per 500 ms.
void ShowBox(SEL_UPDATE_Box* box) {
    if (box->delayed) {
        // The unsigned difference stays right when the tick counter wraps.
        uint32_t elapsed = os::clock::GetTickCount() - box->startTick;
        int32_t percent = box->current ? box->current->percent : 0;
        if (elapsed <= 500) {
            if (percent > 25) box->delayed = 0;
            return;
        }
        box->delayed = 0;
        // At 800 ms the threshold is 40 %, so 40 or more keeps the box hidden. That is final,
        // because Hit and StartLevel come back here only while delayed is set. The 64-bit product
        // cannot overflow.
        if (percent >= static_cast<int64_t>(elapsed) * 25 / 500) return;
    }
    int32_t mode = MSG_GetCurMode();
    if ((mode & 0x01) || !(mode & 0x02)) return;
    box->shown = 1;
    Record(box, std::string("show ") + (box->text ? box->text : ""));
}

void Refresh(SEL_UPDATE_Level* level) {
    SEL_UPDATE_Box* box = level->box;
    if (!box || !box->shown || box->cancelled) return;
    char text[64];
    if (level->kind == 4) {
        // Kind 4 has no fixed total: while the box is shown, steps is kept one ahead of done so
        // that the next hit still counts.
        level->steps = level->done + 1;
        snprintf(text, sizeof text, "step %d", level->done + 1);
        Record(box, text);
    } else if (level->kind == 2 || level->kind == 3) {
        // The step now in work is named, capped at the total: after three hits of three the text
        // stays "3 of 3".
        int32_t n = level->done + 1 < level->steps ? level->done + 1 : level->steps;
        snprintf(text, sizeof text, "%d of %d", n, level->steps);
        Record(box, text);
    }
    // The recorded percentage only rises. highestShown starts at -1, so 0 % is recorded too.
    if (box->showPercent && level->percent > box->highestShown) {
        box->highestShown = level->percent;
        snprintf(text, sizeof text, "%d%%", level->percent);
        Record(box, text);
    }
}

SEL_UPDATE_Level* Innermost(SEL_UPDATE_Level* level) {
    while (level->child) level = level->child;
    return level;
}

void Unlist(SEL_UPDATE_Level* level) {
    if (!level->box) return;
    for (SEL_UPDATE_Level** p = &level->box->levels; *p; p = &(*p)->nextOfBox)
        if (*p == level) {
            *p = level->nextOfBox;
            break;
        }
}

int32_t Outcome(const SEL_UPDATE_Box* box) { return box && box->cancelAllowed && box->cancelled ? 254 : 0; }

void EndLevel(SEL_UPDATE_Level* level) {
    // Children end first because they point back to this level, which is freed below.
    if (level->child) EndLevel(level->child);
    SEL_UPDATE_Box* box = level->box;
    if (level->parent) level->parent->child = nullptr;
    if (box) {
        // Work falls back to the parent. Once the box has ended, active is left alone, as it may
        // belong to a newer box.
        if (level->parent) {
            box->current = level->parent;
            g_upd.active = level->parent;
        } else {
            if (box->current == level) box->current = nullptr;
            if (g_upd.active == level) g_upd.active = box;
        }
    }
    // SEL_UPDATE_End walks the box's list, so a level must leave it before its memory goes.
    Unlist(level);
    if (g_upd.lastLevel == level) g_upd.lastLevel = nullptr;
    RMM_Free(level);
}

} // namespace

namespace vx::update {

void PressCancel() {
    SEL_UPDATE_Box* box = g_upd.box;
    if (!box || !box->cancelAllowed) return;
    box->shown = 0;
    box->cancelled = 1;
    Record(box, "cancelled");
}

} // namespace vx::update

extern "C" {

int32_t SEL_UPDATE_Init(void) {
    // A running box is not touched, so SEL_UPDATE_Start still answers SEL_UPDATE_BUSY until that
    // box ends.
    g_upd.lastStart = nullptr;
    g_upd.lastLevel = nullptr;
    return 0;
}

SEL_UPDATE_Box* SEL_UPDATE_Start(uint16_t titleId, const char* text, int32_t cancelAllowed, int32_t showPercent,
                                 int32_t delayed) {
    if (g_upd.box) return SEL_UPDATE_BUSY;
    auto* box = static_cast<SEL_UPDATE_Box*>(RMM_Calloc(1, sizeof(SEL_UPDATE_Box)));
    if (!box) return nullptr;
    box->kind = -1;
    box->titleId = titleId;
    box->cancelAllowed = cancelAllowed;
    box->showPercent = showPercent;
    box->delayed = delayed;
    box->highestShown = -1;
    box->startTick = os::clock::GetTickCount();
    if (text) {
        size_t n = strlen(text) + 1;
        box->text = static_cast<char*>(RMM_Alloc(n, 1));
        // If the text cannot be allocated, the box runs without it.
        if (box->text) memcpy(box->text, text, n);
    }
    g_upd.box = box;
    g_upd.active = box;
    g_upd.lastStart = box;
    ShowBox(box);
    return box;
}

SEL_UPDATE_Box* SEL_UPDATE_GetStart(void) { return g_upd.lastStart; }

SEL_UPDATE_Level* SEL_UPDATE_StartLevel(void* parent, int32_t steps, int32_t kind) {
    if (Invalid(parent)) parent = g_upd.active;
    if (!parent) return nullptr;
    SEL_UPDATE_Box* box = IsBox(parent) ? static_cast<SEL_UPDATE_Box*>(parent)
                                        : static_cast<SEL_UPDATE_Level*>(parent)->box;
    if (!box) return nullptr;
    auto* level = static_cast<SEL_UPDATE_Level*>(RMM_Calloc(1, sizeof(SEL_UPDATE_Level)));
    if (!level) return nullptr;
    level->kind = kind;
    level->steps = steps < 1 ? 1 : steps;
    level->box = box;
    if (IsBox(parent) || static_cast<SEL_UPDATE_Level*>(parent)->kind == 0) {
        level->start = 0;
        level->end = 10000;
        level->depth = 1;
    } else {
        // A level has at most one child, so a new one goes below the deepest even when the caller
        // passes an outer level.
        SEL_UPDATE_Level* d = Innermost(static_cast<SEL_UPDATE_Level*>(parent));
        int32_t range = d->end - d->start;
        // A parent over 0 to 10000 with 1 of 4 steps done gives its child 2500 to 5000. With all 4
        // done the child gets an empty range at 10000.
        level->start = d->start + static_cast<int32_t>(static_cast<int64_t>(range) * d->done / d->steps);
        level->end = level->start + (d->done < d->steps ? range / d->steps : 0);
        level->depth = d->depth + 1;
        level->parent = d;
        d->child = level;
    }
    level->nextOfBox = box->levels;
    box->levels = level;
    box->current = level;
    g_upd.active = level;
    g_upd.lastLevel = level;
    level->percent = (level->start + 99) / 100;
    if (box->delayed) ShowBox(box);
    Refresh(level);
    return level;
}

SEL_UPDATE_Level* SEL_UPDATE_GetStartLevel(void) { return g_upd.lastLevel; }

int32_t SEL_UPDATE_Hit(SEL_UPDATE_Level* level) {
    void* object = level ? static_cast<void*>(level) : g_upd.active;
    if (Invalid(object)) return 0;
    if (IsBox(object)) level = static_cast<SEL_UPDATE_Box*>(object)->current;
    else level = static_cast<SEL_UPDATE_Level*>(object);
    if (!level || !level->box) return 0;
    SEL_UPDATE_Box* box = level->box;
    if (box->delayed) ShowBox(box);
    // Surplus hits are absorbed here, so the percentage cannot pass the level's end.
    if (level->done < level->steps) ++level->done;
    // Rounds up to a whole percent: over 2500 to 5000, the first of 2 steps reaches 3750, which
    // gives 38.
    int32_t percent = static_cast<int32_t>(
        (static_cast<int64_t>(level->end - level->start) * level->done / level->steps + level->start + 99) / 100);
    // Kinds 2, 3 and 4 show a step count, which has to be refreshed even when the percentage
    // stands still.
    if (percent > level->percent || level->kind == 2 || level->kind == 3 || level->kind == 4) {
        level->percent = percent;
        Refresh(level);
    }
    return box->cancelAllowed && box->cancelled ? kCancelled : 0;
}

int32_t SEL_UPDATE_End(void* object) {
    if (Invalid(object)) return 0;
    if (IsBox(object)) {
        auto* box = static_cast<SEL_UPDATE_Box*>(object);
        if (box != g_upd.box) return 0;
        int32_t result = Outcome(box);
        // Levels still held by callers outlive the box; they no longer reach it.
        for (SEL_UPDATE_Level* l = box->levels; l; l = l->nextOfBox) l->box = nullptr;
        if (box->shown) Record(box, "end");
        if (g_upd.active == box || (g_upd.active && !IsBox(g_upd.active))) g_upd.active = nullptr;
        if (g_upd.lastStart == box) g_upd.lastStart = nullptr;
        // The levels are only detached, not freed: each still needs its own SEL_UPDATE_End or that
        // of a level above it.
        g_upd.box = nullptr;
        RMM_Free(box->text);
        RMM_Free(box);
        return result;
    }
    auto* level = static_cast<SEL_UPDATE_Level*>(object);
    // The outcome is taken first because EndLevel frees the level.
    int32_t result = Outcome(level->box);
    EndLevel(level);
    return result;
}

} // extern "C"
