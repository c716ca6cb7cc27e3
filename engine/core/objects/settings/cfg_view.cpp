// The View and Initial Window categories, and recording the frame's state.
#include <cstring>

#include "objects/settings/cfg_neighbours.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/com.h"


using namespace vx::cfg;

namespace {

// One bit per category in the shared pending mask. The two must stay distinct, so that clearing or
// testing one category leaves the other's mark alone, and each must match the bit given to its
// Category record below.
constexpr uint32_t kPendingView = 0x4, kPendingWindow = 0x40;

// The single live copy of both records. ViewRead and WindowRead return pointers into it, so a
// caller holding one sees later reloads and writes. Each record has its own Flags, so one can be
// set up or closed without touching the other.
struct ViewCfgState {
    Flags viewFlags, windowFlags;
    CFG_ViewSettings view{};
    CFG_InitialWindowSettings window{};
} g_viewcfg;

// Pasting the id onto K_VIEW_ is what lets ids such as 3D_VIEW_MODE start with a digit: the joined
// name is still a valid identifier. The trailing arguments are designated initialisers for the
// default and its unit.
#define VK(id, kind, field, flags, ...) CFG_KEY(CFG_ViewSettings, S_VIEW, K_VIEW_##id, kind, field, flags, __VA_ARGS__)

// Holds SCALE_MODE, which must be read before the scale itself, because ReadView uses the mode to
// decide whether the stored scale counts. That dependency is why the view keys are split into
// groups.
const Key kViewA[] = {
    VK(INVERT, Int, invert, 0),
    VK(NEGATIVE, Int, negative, 0),
    VK(SAMPLE, Int, sample, 0),
    VK(MIRROR, Int, mirror, 0),
    VK(ROTATION, Int, rotation, 0),
    VK(SCALE_MODE, Int, scaleMode, 0, .number = 1),
    VK(CENTER_MODE, Int, centerMode, 0, .number = 5),
    VK(SHOW_ERASE_OUTLINES, Int, showEraseOutlines, 0),
    VK(SHOW_PASTE_OUTLINES, Int, showPasteOutlines, 0),
    VK(SHOW_ANNOTATIONS, Int, showAnnotations, 0, .number = 1),
};
// Kept out of the tables because it is read conditionally, yet it is defaulted and written like
// the rest.
const Key kScale = VK(SCALE, Double, scale, 0, .number = 1.0);
const Key kViewB[] = {
    VK(DETAIL_SCALE, Float, detailScale, 0, .number = 1.0f),
    VK(ZOOM_STEP, Float, zoomStep, 0, .number = 2.0f),
    VK(SCROLL_STEP, Float, scrollStep, 0, .number = 0.15f),
    VK(HORZBAR, Int, horzBar, 0, .number = 1),
    VK(VERTBAR, Int, vertBar, 0, .number = 1),
    VK(REFWIND, Int, refWind, 0),
    VK(RASTCOLOR, Colour, rastColor, 0, .number = 0xFFFFFF),
    VK(DISPLAY_USING_HAIRLINES, Int, hairlines, 0),
    VK(DISPLAY_USING_WIREFRAMES, Int, wireframes, 0),
    VK(DISPLAY_USING_MONOCHROME, Int, monochrome, 0),
    VK(SHOW_HOTSPOTS, Int, showHotspots, 0, .number = 1),
    VK(SINGLE_CLICK_ACTIVATION, Int, singleClickActivation, 0),
    VK(HIGHLIGHT_HOTSPOT_RANGE, Int, highlightHotspotRange, 0),
    VK(IGNORE_SCALE_MODE, Int, ignoreScaleMode, KEY_READ_ONLY),
    VK(SCALE_TO_GRAY, Int, scaleToGray, 0),
    VK(DISPLAY_ROW_AND_COLUMN, Int, displayRowColumn, 0, .number = 1),
    VK(ANNOTATION_DISPLAY_MODE, Int, annotationDisplayMode, 0),
    VK(CONFIRM_ZOOM_REGION, Int, confirmZoomRegion, KEY_READ_ONLY),
    VK(HIGHLIGHT_HOTSPOTS_WHEN_MOUSE_DOWN_IS_DRAGGED, Int, highlightHotspotsOnDrag, KEY_READ_ONLY),
};
// The two outline keys are defaulted and read but are not passed to the write calls in ViewWrite.
// They stand apart because the raster key is consulted only when the page key is 0.
const Key kPageOutline = VK(DISPLAY_PAGE_OUTLINE, Int, displayPageOutline, KEY_READ_ONLY, .number = 1);
const Key kRasterOutline = VK(DISPLAY_RASTER_PAGE_OUTLINE, Int, displayRasterPageOutline, KEY_READ_ONLY);
// The first keys share their fields with grid and snap keys in the edit section, so where this
// group falls in ReadView's order matters.
const Key kViewC[] = {
    VK(SNAP_TO_GRID, Int, snapToGrid, 0),
    VK(SNAP_ORTHOGONAL, Int, snapOrthogonal, 0),
    VK(GRID_DISPLAY, Int, gridDisplay, 0),
    VK(GRID_COLOUR, Colour, gridColour, 0, .number = 0xFF0000),
    VK(GRID_SIZE, Measure, gridSize, 0, .number = 0.25, .unit = CFG_UNIT_INCH),
    VK(SMOOTH_IMAGES, Int, smoothImages, 0, .number = 1),
    VK(SMOOTH_TEXT, Int, smoothText, 0),
    VK(SMOOTH_LINES, Int, smoothLines, 0),
    // Off unless asked for: line and page scrolls then stop at the page's extent, so a
    // page that fits is not scrolled out of the window and a scroll back returns.
    VK(ALLOW_SCROLL_OUTSIDE_IMAGE_EXTENTS, Int, allowScrollOutside, 0),
    VK(3D_VIEW_MODE, Int, view3DMode, 0, .number = 1),
    VK(3D_BOUNDING_BOX, Int, boundingBox3D, 0),
    VK(3D_AUTO_ROTATE, Int, autoRotate3D, 0),
    VK(3D_MODEL_INITIAL_VIEW, Int, modelInitialView3D, 0),
    VK(3D_ANIMATION_STYLE, Int, animationStyle3D, 0),
    VK(3D_DRAWING_STYLE, Int, drawingStyle3D, 0),
    VK(3D_ROTATE_STEP, Float, rotateStep3D, 0, .number = 15.0f),
    VK(3D_AUTO_ROTATE_STEP, Triple, autoRotateStep3D, 0),
    VK(3D_AUTO_ROTATE_INTERVAL, Float, autoRotateInterval3D, 0, .number = 0.1f),
    VK(3D_PERSPECTIVE_VIEW, Int, perspective3D, 0),
    VK(3D_DEFAULT_PART_COLOR, Colour, defaultPartColor3D, 0, .number = 0xC0C0C0),
    VK(3D_SURFACE_RENDERING, Int, surfaceRendering3D, 0, .number = 1),
};

// Clearing the whole record first also covers fields that no key describes, and stops values from
// an earlier session surviving.
void ViewDefaults(CFG_ViewSettings& v) {
    v = CFG_ViewSettings{};
    SetDefaults(kViewA, &v);
    SetDefault(kScale, &v);
    SetDefaults(kViewB, &v);
    SetDefault(kPageOutline, &v);
    SetDefault(kRasterOutline, &v);
    SetDefaults(kViewC, &v);
    // The table entry gives no number for this triple, so its first component is set by hand. It
    // has to follow the clear at the top, which would wipe it.
    v.autoRotateStep3D[0] = 5.0;
}

void ReadView(CFG_ViewSettings& v) {
    ReadKeys(kViewA, &v);
    // The stored scale is taken only in modes 2 and 7. In any other mode the key is skipped and
    // the record keeps the scale it already had.
    if (v.scaleMode == 2 || v.scaleMode == 7) v.scale = CFG_ReadIniReal(S_VIEW, K_VIEW_SCALE, 2.0, nullptr);
    ReadKeys(kViewB, &v);
    // Keeps the detail scale within 0.01 to 250: a stored 0 becomes 0.01 and a stored 400 becomes
    // 250.
    if (v.detailScale < 0.01f) v.detailScale = 0.01f;
    if (v.detailScale > 250.0f) v.detailScale = 250.0f;
    ReadKey(kPageOutline, &v);
    if (v.displayPageOutline == 0) ReadKey(kRasterOutline, &v);
    // The edit section can also supply snap and grid values. They are stored before kViewC is
    // read, so the view section's own keys for the same three fields are applied last; swapping
    // the steps would reverse that precedence.
    int32_t gridSnap = CFG_ReadIniInt(S_EDIT, K_EDIT_GRID_SNAP, v.snapToGrid, nullptr);
    int32_t orthoSnap = CFG_ReadIniInt(S_EDIT, K_EDIT_ORTHO_SNAP, v.snapOrthogonal, nullptr);
    CFG_Measure gridXY = CFG_ReadIniMeasure(S_EDIT, K_EDIT_GRIDXY, v.gridSize, nullptr);
    v.snapToGrid = gridSnap;
    v.snapOrthogonal = orthoSnap;
    v.gridSize = gridXY;
    ReadKeys(kViewC, &v);
}

// With reload at 0 this touches no settings file and just makes sure the record is set up before
// returning it. With a reload, file values are laid over what the record holds, provided a
// settings file exists.
void* ViewRead(uint32_t reload) {
    if (g_viewcfg.viewFlags.Begin(reload)) ViewDefaults(g_viewcfg.view);
    if (reload && SettingsExists()) {
        // The reload replaces what is in memory, so changes still waiting to be saved no longer
        // count as pending.
        ClearPending(kPendingView);
        ReadView(g_viewcfg.view);
    }
    return &g_viewcfg.view;
}

// A null record means the current values are to be written; passing the live record itself skips
// the copy. The new values are in memory even when WriteNow declines, and that case returns 0 like
// a successful write.
VXSTATUS ViewWrite(const void* record, uint32_t write) {
    // Sets the record up first. Otherwise a later first read could put defaults over the values
    // stored here.
    ViewRead(0);
    CFG_ViewSettings& v = g_viewcfg.view;
    if (record && record != &v) v = *static_cast<const CFG_ViewSettings*>(record);
    if (!WriteNow(write, kPendingView)) return 0;
    // The results are joined with &=, which does not short-circuit, so a failure in one group
    // still lets the remaining groups be written. Any failure makes the result -1.
    bool ok = WriteKeys(kViewA, &v);
    ok &= WriteKey(kScale, &v);
    ok &= WriteKeys(kViewB, &v);
    ok &= WriteKeys(kViewC, &v);
    return ok ? 0 : -1;
}

// Only the flags are reset; the record's bytes stay as they are until it is next set up.
void ViewClose() { g_viewcfg.viewFlags.Reset(); }

// ---- Initial Window -------------------------------------------------------------------

#define WK(id, kind, field, flags, ...) \
    CFG_KEY(CFG_InitialWindowSettings, S_INITWIN, K_INITWIN_##id, kind, field, flags, __VA_ARGS__)

// SAVE is read-only here: it is the user's switch that CFG_SetWindowSettings obeys.
// MEASUREMENT_WINDOW_LINEAR_UNITS has no default number, which lets WindowRead treat 0 as no unit
// chosen.
const Key kWindowA[] = {
    WK(X, Int, x, 0, .number = 1),
    WK(Y, Int, y, 0, .number = 1),
    WK(WIDTH, Int, width, 0, .number = 640),
    WK(HEIGHT, Int, height, 0, .number = 480),
    WK(RIBBON, Int, ribbon, 0, .number = 1),
    WK(STATUS, Int, status, 0, .number = 1),
    WK(TOOLBAR, Int, toolBar, 0, .number = 1),
    WK(3DBAR, Int, bar3D, 0, .number = 1),
    WK(SAVE, Int, save, KEY_READ_ONLY, .number = 1),
    WK(MAXIMIZED, Int, maximized, 0, .number = 1),
    WK(COLOR_PALETTE, Int, colorPalette, 0),
    WK(DETAIL_WINDOW, Int, detailWindow, 0),
    WK(TEXT_SEARCH_WINDOW, Int, textSearchWindow, 0),
    WK(LINE_WIDTH_WINDOW, Int, lineWidthWindow, 0),
    WK(LAYERS_WINDOW, Int, layersWindow, 0),
    WK(REFERENCE_WINDOW, Int, referenceWindow, 0),
    WK(FLOATING_REFERENCE_WINDOW, Int, floatingReferenceWindow, 0, .number = 1),
    WK(CROSS_SECTION_WINDOW, Int, crossSectionWindow, 0),
    WK(DETAIL_WINDOW_RECT, Rect, detailRect, 0),
    WK(LINE_WIDTH_WINDOW_RECT, Rect, lineWidthRect, 0),
    WK(LAYERS_WINDOW_RECT, Rect, layersRect, 0),
    WK(MEASUREMENT_WINDOW_RECT, Rect, measurementRect1, 0),
    WK(LAYER_COMPARE_WINDOW_RECT, Rect, layerCompareRect, 0),
    WK(SINGLE_LINE_EDIT_RECT, Rect, singleLineEditRect, 0),
    WK(REFERENCE_WINDOW_RECT, Rect, referenceRect, 0),
    WK(CROSS_SECTION_WINDOW_RECT, Rect, crossSectionRect, 0),
    WK(3D_MEASUREMENT_TOOL_WINDOW_RECT, Rect, measureTool3DRect, 0),
    WK(3D_MEASUREMENT_TOOL_WINDOW, Int, measureTool3DWindow, 0),
    WK(3D_MEASUREMENT_TOOL_LINEAR_UNITS, Unit, measureTool3DLinearUnits, 0, .number = CFG_UNIT_INCH),
    WK(3D_MEASUREMENT_TOOL_ANGULAR_UNITS, Unit, measureTool3DAngularUnits, 0, .number = CFG_UNIT_DEGREES),
    WK(TOOL_WINDOW_TYPE, Int, toolWindowType, 0, .number = 4),
    WK(RIBBON_WINDOW_TYPE, Int, ribbonWindowType, 0, .number = 1),
    WK(3D_WINDOW_TYPE, Int, bar3DWindowType, 0, .number = 1),
    WK(TOOL_WINDOW_LOCATION, Pair, toolWindowLocation, 0),
    WK(RIBBON_WINDOW_LOCATION, Pair, ribbonWindowLocation, 0),
    WK(3D_WINDOW_LOCATION, Pair, bar3DWindowLocation, 0),
    WK(SYMBOL_WINDOW_RECT, Rect, symbolRect, 0),
    WK(SYMBOL_WINDOW, Int, symbolWindow, 0),
    CFG_KEY(CFG_InitialWindowSettings, S_INITWIN, K_INITWIN_MEASUREMENT_WINDOW_RECT2, Rect, measurementRect2, 0),
    WK(MEASUREMENT_WINDOW, Int, measurementWindow, 0),
    WK(MEASUREMENT_WINDOW_LINEAR_UNITS, Unit, measurementLinearUnits, 0),
    WK(MEASUREMENT_WINDOW_ANGULAR_UNITS, Unit, measurementAngularUnits, 0, .number = CFG_UNIT_DEGREES),
};
const Key kWindowB[] = {
    WK(THUMBNAILS_WINDOW_RECT, Rect, thumbnailsRect, 0),
    WK(THUMBNAILS_WINDOW, Int, thumbnailsWindow, 0),
    WK(THUMBNAILS_WINDOW_DISPLAY_MODE, Int, thumbnailsDisplayMode, 0, .number = 1),
    WK(THUMBNAILS_WINDOW_THUMBNAIL_SIZE, Measure, thumbnailSize, 0, .number = 1.0, .unit = CFG_UNIT_INCH),
    WK(THUMBNAILS_WINDOW_TILE_MODE_RECT, Rect, thumbnailsTileModeRect, 0),
    WK(THUMBNAILS_WINDOW_PAGE_LOAD_MODE, Int, thumbnailsPageLoadMode, 0, .number = 2),
    WK(MODEL_EXPLORER_WINDOW_RECT, Rect, modelExplorerRect, 0),
    WK(MODEL_EXPLORER_WINDOW, Int, modelExplorerWindow, 0),
    WK(TRANSFORMATION_WINDOW_RECT, Rect, transformationRect, 0),
    WK(TRANSFORMATION_WINDOW, Int, transformationWindow, 0),
};

void WindowDefaults(CFG_InitialWindowSettings& w) {
    w = CFG_InitialWindowSettings{};
    SetDefaults(kWindowA, &w);
    SetDefaults(kWindowB, &w);
}

// Follows the same contract as ViewRead, with its own flags and pending bit.
void* WindowRead(uint32_t reload) {
    if (g_viewcfg.windowFlags.Begin(reload)) WindowDefaults(g_viewcfg.window);
    if (reload && SettingsExists()) {
        CFG_InitialWindowSettings& w = g_viewcfg.window;
        ClearPending(kPendingWindow);
        ReadKeys(kWindowA, &w);
        // A linear unit of 0 after the file is read is replaced by the remapped centimetre unit,
        // unless the UI switch asks for the choice to be kept. This happens only on a reload from
        // an existing file, so a record holding plain defaults is not altered.
        if (w.measurementLinearUnits == 0 && !CFG_UIconfigured(CFG_UISW_KEEP_UNIT_CHOICE))
            w.measurementLinearUnits = static_cast<int32_t>(CFG_RemapUnits(CFG_UNIT_CM));
        ReadKeys(kWindowB, &w);
    }
    return &g_viewcfg.window;
}

// Works as ViewWrite does: set up, copy unless null or the same record, then write only if
// WriteNow agrees.
VXSTATUS WindowWrite(const void* record, uint32_t write) {
    WindowRead(0);
    CFG_InitialWindowSettings& w = g_viewcfg.window;
    if (record && record != &w) w = *static_cast<const CFG_InitialWindowSettings*>(record);
    if (!WriteNow(write, kPendingWindow)) return 0;
    bool ok = WriteKeys(kWindowA, &w);
    ok &= WriteKeys(kWindowB, &w);
    return ok ? 0 : -1;
}

void WindowClose() { g_viewcfg.windowFlags.Reset(); }

} // namespace

// constinit makes the compiler prove that these are initialised at compile time, so code running
// during static initialisation elsewhere can already use them.
constinit const Category vx::cfg::kViewCategory{ViewRead, ViewWrite, ViewClose, kPendingView};
constinit const Category vx::cfg::kInitialWindowCategory{WindowRead, WindowWrite, WindowClose, kPendingWindow};

namespace {

// The frame and its tool windows as the UI layer's registry and the window table have them.
bool PlatformFrame(FrameState* out) {
    os::window::HWND frame = COM_GetFrameWnd();
    // Without a frame there is nothing to record, and out is left untouched.
    if (!frame) return false;
    out->minimised = os::window::IsIconic(frame);
    out->maximised = os::window::IsZoomed(frame);
    os::window::Rect r;
    // The rectangle gives edges, so the size is a difference: left 100 and right 740 give a width
    // of 640. If the call fails, the position and size in out are not set here.
    if (os::window::GetWindowRect(frame, &r)) {
        out->left = r.left;
        out->top = r.top;
        out->width = r.right - r.left;
        out->height = r.bottom - r.top;
    }
    // The order is a contract with CFG_SetWindowSettings, whose switches and before arrays pair
    // with these by index. Reordering one alone would record one window's state under another's
    // key.
    VXHANDLE (*const windows[12])(void) = {COM_GetStatusWnd,      COM_GetSymbolWnd,        COM_GetThumbnailWnd,
                                           COM_GetMeasurementWnd, COM_GetDetailWnd,        COM_GetFindWnd,
                                           COM_GetLayersWnd,      COM_GetReferenceWindow,  COM_GetCrosSectionWnd,
                                           COM_GetModelExplorerWnd, COM_Get3DTransformationWnd,
                                           COM_Get3DMeasurementTools};
    // A window counts as open if its handle exists; visibility is not checked.
    for (int i = 0; i < 12; ++i) out->windows[i] = windows[i]() != 0;
    return true;
}

} // namespace

// Compares the frame's present layout with the live Initial Window record and passes on an updated
// copy only if something differs or a change is already pending.
void CFG_SetWindowSettings(void) {
    FrameState frame;
    // A frameState hook, when set, replaces the platform query entirely.
    bool (*state)(FrameState*) = Nb().frameState ? Nb().frameState : PlatformFrame;
    // A minimised frame has no position or size worth restoring, so the record is left as it was.
    if (!state(&frame) || frame.minimised) return;
    auto* live = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    if (!live) return;
    // When saving is off, the pending mark is dropped too, so earlier unsaved changes in this
    // category are no longer flagged for writing.
    if (live->save != 1) {
        ClearPending(kPendingWindow);
        return;
    }
    // The work is done on a copy because live is the shared record and is still needed unchanged
    // for the comparison below.
    CFG_InitialWindowSettings copy = *live;
    int32_t* switches[12] = {&copy.status, &copy.symbolWindow, &copy.thumbnailsWindow, &copy.measurementWindow,
                             &copy.detailWindow, &copy.textSearchWindow, &copy.layersWindow,
                             &copy.referenceWindow, &copy.crossSectionWindow, &copy.modelExplorerWindow,
                             &copy.transformationWindow, &copy.measureTool3DWindow};
    for (int i = 0; i < 12; ++i) *switches[i] = frame.windows[i] ? 1 : 0;
    copy.maximized = frame.maximised ? 1 : 0;
    // A maximised frame's bounds are not stored, so the normal ones survive. With 640 by 480 on
    // record and the frame maximised, maximized becomes 1 and the size stays 640 by 480.
    if (!frame.maximised) {
        copy.x = frame.left;
        copy.y = frame.top;
        copy.width = frame.width;
        copy.height = frame.height;
    }
    bool changed = copy.x != live->x || copy.y != live->y || copy.width != live->width ||
                   copy.height != live->height || copy.maximized != live->maximized;
    const int32_t* before[12] = {&live->status, &live->symbolWindow, &live->thumbnailsWindow,
                                 &live->measurementWindow, &live->detailWindow, &live->textSearchWindow,
                                 &live->layersWindow, &live->referenceWindow, &live->crossSectionWindow,
                                 &live->modelExplorerWindow, &live->transformationWindow,
                                 &live->measureTool3DWindow};
    // Values are compared exactly, so a stored 2 differs from the 1 recorded for an open window
    // and counts as a change.
    for (int i = 0; i < 12; ++i) changed |= *switches[i] != *before[i];
    // An unchanged layout still goes on if the category is pending, so that changes made earlier
    // are not dropped.
    if (!(Pending() & kPendingWindow) && !changed) return;
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
}
