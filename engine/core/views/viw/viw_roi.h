// The region-of-interest windows' shared state: the thumbnail and detail window handles,
// their captions, the region file (the full-resolution image of a thumbnail page) and the
// thumbnail's click throttle. One per process, on the windows' thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vx/obj.h"
#include "vx/types.h"

namespace vx::views {

constexpr size_t kRoiCaptionSize = 512;      // each caption buffer, the NUL included
constexpr uintptr_t kRoiClickTimer = 1;      // the throttle's timer id
constexpr uint32_t kRoiClickPeriodMs = 100;

void roi_SetDetailWindow(VXHANDLE window);
VXHANDLE roi_GetDetailWindow();
void roi_SetThumbnailWindow(VXHANDLE window);
VXHANDLE roi_GetThumbnailWindow();
// Never NULL; the setters cut a text that does not fit, NULL empties.
const char* roi_GetThumbnailCaption();
const char* roi_GetDetailCaption();
void roi_SetThumbnailCaption(const char* text);
void roi_SetDetailCaption(const char* text);

OBJ_Object* roi_GetRegionFile();
void roi_ReleaseRegionFile();
// The region file of the window's current page: 0 found (it opens for reading), -1 not.
// Sets the detail caption from the page file's name either way once the page has a file.
int32_t roi_FindRegionFile(OBJ_Object* docwin);

int32_t roi_ClickTimerRunning();
void roi_StartClickTimer(VXHANDLE window);
void roi_ArmClick(VXWPARAM wp, VXLPARAM lp);
void roi_StopClickTimer(VXHANDLE window);
// The throttle's tick: stops the timer and sends an armed press again as WM_LBUTTONDOWN.
void roi_ClickTimerTick(VXHANDLE window);

// Clears every part of the state (windows forgotten, region file released).
void roi_Reset();
// The windows' part of it: the detail document window and the click fractions.
void ResetRoiWindows();

// The pure parts of the lookup. The folder of the region file for a thumbnail page's
// folder: a directory "scan" (any case) at the start or behind "\", "/" or ":", followed by
// a separator and "thumbnail" (this case), becomes ".../scan/complete_bitmap..."; false
// when the folder names no such directory.
bool RoiRegionFolder(std::string_view folder, std::string* out);
// A file name without its extension: the part before the last dot, the whole name when it
// has none or its only dot leads.
std::string_view RoiBaseName(std::string_view name);
// "<prefix> <base name without extension>", cut to fit a caption buffer.
std::string RoiCaption(std::string_view prefix, std::string_view fileName);

} // namespace vx::views
