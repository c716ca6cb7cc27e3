// The command door's entry for the commands that end in a merge.
#pragma once

#include <cstdint>

#include "vx/types.h"
#include "vx/obj.h"

struct EEL_OBJECT;
struct PrintState;

namespace vx::views {

// Rasterize (1364), watermark (1344, 1345, 1372) and banner (1346, 1347, 1373); extra: where
// a made document goes (NULL: it gets its windows). CSU_NOT_HANDLED for any other id.
int32_t MergeCommand(int32_t id, OBJ_Object* window, OBJ_Object* page, VXLPARAM extra);

// The document a window shows merged page by page at each page's own size; the window then
// shows the merged document (the same one when results stay in place), back on the page it
// was on. 0, or the merge's failure; *merged is the caller's to release (the window holds its
// own reference).
int32_t MergeShownDocument(OBJ_Object* window, OBJ_Object* view, OBJ_Object** merged);

// The print state a banner is made from: filled from the Print settings, naming the window,
// the banner switched on. NULL without Print settings or memory. FreeBannerState deletes
// its banner texts and the state.
PrintState* NewBannerState(OBJ_Object* window);
void FreeBannerState(PrintState* state);
// The formatted text a banner layer's edit data starts with; NULL when it starts with
// anything else.
EEL_OBJECT* BannerText(OBJ_Object* layer);
// The number of pages of the page's root document.
int32_t RootPageCount(OBJ_Object* page);

// Told after each page of a multi-page merge (tests press the progress box's cancel there).
struct PageMergeServices {
    void (*pageDone)(int32_t index);  // none by default
};
void SetPageMergeServices(const PageMergeServices& given, PageMergeServices* previous = nullptr);

} // namespace vx::views
