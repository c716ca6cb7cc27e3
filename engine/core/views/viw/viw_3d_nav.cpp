// 3D navigation of a document window: the 3D message handler with its temporary tools, the
// drags by 3D tool (trackball rotation, dynamic pan and zoom, markups and picks through the
// 3D exchange plug-in) and the view changes that multiply the page's 3D model matrix.
#include <cmath>
#include <cstring>
#include <vector>

#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/viw_3d.h"
#include "views/viw/viw_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Carries window messages to changes of the page's 3D model matrix or to events for the exchange
// plug-in. Handle3DMessage sets up the trackball and any temporary tool, then Dispatch3DInput
// calls the press, move and release functions. A press records the kind of drag in the window's
// modeBits, which the later moves and the release read, while g_nav holds what is shared by the
// process. Rotation, shift, scale and fit all end in Apply3DMatrix, which updates the view record
// and redraws.
constexpr uint32_t kTrackball = 0x400, kZoom = 0x800, kPan = 0x1000, kMarkupText = 0x2000, kMeasure = 0x4000,
                   kPick = 0x8000;
constexpr int32_t kRotate = 1561, kPanTool = 1562, kZoomTool = 1563, kText = 1566, kMeasureTool = 1569,
                  kSelect = 1596, kDimension = 1597;
constexpr int32_t kFamilyText = 0, kFamilyDimension = 1, kFamilyPick = 3;
constexpr int kVkDelete = 0x2E;

// One trackball and one temporary tool for the process, as there is one pointer.
struct Navigation {
    Trackball ball;
    bool temporary = false;
    // Taken at each left press, but read back only when temporary is set.
    int32_t replaced = 0;
    bool interacting = false;  // a markup press waits for its release
};
Navigation g_nav;

// The cast to int16_t keeps the sign, as a drag can leave the window on the left or top: 0xFFF6
// becomes -10, not 65526.
int32_t Lo(VXLPARAM v) { return int16_t(uint32_t(v) & 0xFFFF); }
int32_t Hi(VXLPARAM v) { return int16_t((uint32_t(v) >> 16) & 0xFFFF); }

VXHANDLE WindowOfDocwin(DocwinRecord* d) { return d->gui.hwnd; }

// The page's 3D view record as the window shows it (NULL when there is none).
View3DHead* Record(OBJ_Object* docwin, OBJ_Object* page) {
    return page ? reinterpret_cast<View3DHead*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_RECORD)) : nullptr;
}

// Confines the pointer to the window while a drag runs.
void Confine(DocwinRecord* d) { COM_ClipDrawingArea(&d->gui); }
void Free() { win::ClipCursor(nullptr); }

void Redraw(OBJ_Object* docwin) {
    if (DocwinRecord* d = Docwin(docwin)) {
        win::InvalidateRect(WindowOfDocwin(d), nullptr, false);
        win::UpdateWindow(WindowOfDocwin(d));
    }
}


// A markup event to the 3D exchange plug-in, then the window redrawn.
void SendEvent(OBJ_Object* docwin, int32_t family, int32_t event, int32_t phase, double x, double y) {
    DocwinRecord* d = Docwin(docwin);
    // Nothing is sent or redrawn for a solid-model page; its kernel gets the window message itself
    // in Handle3DMessage.
    if (d && SolidModel(d->page)) return;
    uint8_t record[kMarkupRecordSize];
    MarkupRecord(record, OBJ_GetObjectIDTrace(docwin, VX_HERE), event, phase, x, y);
    EX3D_Process(family, record);
    Redraw(docwin);
}

// Release, move, double click and delete end what the press began first.
void EndStep(DocwinRecord* d) {
    // Clears every mode bit, so a drag that has to go on after this must set its own bit again, as
    // the text markup move does.
    d->modeBits = 0;
    Free();
    d->cursorTracking = 0;
}

} // namespace

// A solid-model file whose conversion is not deferred: its kernel draws and picks.
bool SolidModel(OBJ_Object* page) {
    const uint32_t format = page ? uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT)) : 0;
    const auto* s = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    // Both bits of the mask have to be set; one alone does not make a solid model. Missing
    // settings count as not deferred, and a null page has format 0 and gives false.
    return (format & 0x4800000u) == 0x4800000u && (!s || s->nativeAcisRender == 0);
}

void Apply3DMatrix(OBJ_Object* docwin, const double matrix[16]) {
    DocwinRecord* d = Docwin(docwin);
    OBJ_Object* page = d ? d->page : nullptr;
    if (!page || !In3D(docwin, page)) return;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) {
        if (!ISL_GetProperty(c, DOC_PROP_3DMODEL)) continue;
        View3DHead* r = Record(docwin, page);
        // The record can exist before it has a model matrix; multiplying then would work on values
        // nobody has set.
        if (!r || !r->filled) continue;
        // A separate array is needed because MultiplyMatrix3D writes its result while it still
        // reads its inputs. The new matrix stands on the left, so it acts after the model's own,
        // along the axes of the view.
        double product[16];
        MultiplyMatrix3D(matrix, r->model, product);
        memcpy(r->model, product, sizeof product);
    }
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
    // Set before Redraw, which has the window painted at once and not at some later message.
    d->redrawPending = 1;
    Redraw(docwin);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 1);
}

} // namespace vx::views

using namespace vx::views;

// The shift of the model matrix serves as the centre. AboutCentre moves it to the origin, turns
// and moves it back, so a pure rotation leaves the model where it is: with the centre at (5, 0,
// 0), a quarter turn about z yields the shift (5, -5, 0), which brings the turned centre (0, 5, 0)
// back to (5, 0, 0). A record not yet filled is turned away later, in Apply3DMatrix.
void VIW_3DRotateByMatrix(OBJ_Object* docwin, const double* m) {
    DocwinRecord* d = Docwin(docwin);
    const View3DHead* r = d ? Record(docwin, d->page) : nullptr;
    if (!r || !m) return;
    // About the model's current centre.
    double turned[16];
    AboutCentre(m, r->model[3], r->model[7], r->model[11], turned);
    Apply3DMatrix(docwin, turned);
}

void VIW_3DTranslate(OBJ_Object* docwin, double dx, double dy, double dz) {
    MPL_Matrix3D shift;
    MPL_MTX3D_SetShift(&shift, dx, dy, dz);
    Apply3DMatrix(docwin, &shift.m[0][0]);
}

void VIW_3DRotate(OBJ_Object* docwin, double x, double y, double z) {
    MPL_Matrix3D turn;
    MPL_MTX3D_SetRotate(&turn, x, y, z);
    VIW_3DRotateByMatrix(docwin, &turn.m[0][0]);
}

// Scales about the origin of the view, not about the model's centre as rotation does: with factor
// 2 a model at (10, 0, 0) goes to (20, 0, 0). A factor of 0 flattens the matrix, after which
// FitMatrix refuses it. Scale mode 2 replaces the 1 that VIW_3DScaleFit leaves.
void VIW_3DScale(OBJ_Object* docwin, double factor) {
    MPL_Matrix3D scale;
    MPL_MTX3D_SetScale(&scale, factor, factor, factor);
    Apply3DMatrix(docwin, &scale.m[0][0]);
    if (DocwinRecord* d = Docwin(docwin); d && d->page) ISL_SetViewProperty(docwin, d->page, DOC_VIEW_SCALE_MODE, 2);
}

int32_t VIW_3DScaleFit(OBJ_Object* docwin, int32_t mode) {
    // Only the fit to the window does anything.
    if (mode != 1) return mode - 1;
    DocwinRecord* d = Docwin(docwin);
    const View3DHead* r = d ? Record(docwin, d->page) : nullptr;
    // Mode 1 answers 0 whether or not a fit took place, so the caller can't tell from the result
    // that the record was empty or the scale unusable.
    if (!r || !r->filled) return 0;
    double fit[16];
    if (!FitMatrix(r->model, fit)) return 0;
    Apply3DMatrix(docwin, fit);
    // Comes after Apply3DMatrix and needs no check of the page, since Record gives null without
    // one.
    ISL_SetViewProperty(docwin, d->page, DOC_VIEW_SCALE_MODE, 1);
    return 0;
}

void VIW_trackball_Init(int32_t width, int32_t height) { TrackballInit(g_nav.ball, width, height); }
// Keeps the ball's size and last pointer position, so a drag under way can go on; TrackballStep
// lifts both its points with the new width and height.
void VIW_trackball_Resize(int32_t width, int32_t height) { g_nav.ball.width = width, g_nav.ball.height = height; }
int32_t VIW_IsTrBal_Initialized(void) { return g_nav.ball.width > 0 && g_nav.ball.height > 0 ? 1 : 0; }

void VIW_3DLeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    // The window's tool for the page as shown: the pan and zoom tools are set on a page shown
    // flat too, and drag it.
    switch (VIW_GetCurrentTool(docwin)) {
    case kRotate:
        Confine(d);
        // Gives the first move its starting point; without it the model would jump by the distance
        // from the previous drag's end.
        TrackballStart(g_nav.ball, x, y);
        d->modeBits = kTrackball;
        break;
    // Pan and zoom set no mode bit here; the move and release functions expect kPan or kZoom in
    // modeBits to go on with them.
    case kPanTool: viw_DynamicPanStart(&d->gui, docwin, x, y); break;
    case kZoomTool: viw_DynamicZoomStart(docwin, &d->gui, x, y); break;
    case kText:
        d->modeBits = kMarkupText;
        Confine(d);
        d->cursorTracking = 0;
        // Set before the event goes out, and required at release: without it the release of a
        // markup tool sends nothing.
        g_nav.interacting = true;
        SendEvent(docwin, kFamilyText, 0, 0, x, y);
        break;
    case kMeasureTool: d->modeBits = kMeasure; break;
    case kSelect: {
        d->modeBits = kPick;
        Confine(d);
        d->cursorTracking = 0;
        // On a solid-model page no record is sent, but kPick is already set, so the release still
        // turns cursorTracking back on.
        if (SolidModel(d->page)) break;
        uint8_t record[kPickRecordSize];
        PickRecord(record, OBJ_GetObjectIDTrace(docwin, VX_HERE), x, y);
        EX3D_Process(kFamilyPick, record);
        Redraw(docwin);
        break;
    }
    // No mode bit marks this drag; move and release recognise it by tool3D, after the tests of the
    // mode bits.
    case kDimension:
        Confine(d);
        d->cursorTracking = 0;
        g_nav.interacting = true;
        SendEvent(docwin, kFamilyDimension, 0, 0, x, y);
        break;
    default: break;
    }
}

void VIW_3DMouseMoveLeftDown(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    if (d->modeBits & kTrackball) {
        double m[16];
        // False means the pointer has not moved or the ball has no size; m is then unset and must
        // not be used.
        if (TrackballStep(g_nav.ball, x, y, m)) {
            d->cursorTracking = 0;
            VIW_3DRotateByMatrix(docwin, m);
        }
    } else if (d->modeBits & kPan) {
        viw_DynamicPanMove(docwin, x, y);
    } else if (d->modeBits & kZoom) {
        viw_DynamicZoomMove(docwin, x, y);
    } else if (d->modeBits & kMarkupText) {
        EndStep(d);
        SendEvent(docwin, kFamilyText, 4, 0, x, y);
        // EndStep has just cleared the bit, and without it the next move would no longer be taken
        // as part of the text drag.
        d->modeBits = kMarkupText;
    } else if (d->tool3D == kDimension) {
        EndStep(d);
        SendEvent(docwin, kFamilyDimension, 4, 0, x, y);
    }
}

void VIW_3DMouseMove(OBJ_Object* docwin, int32_t keys, VXLPARAM point) {
    // Moves without the left button are dropped here. A point of 0x0014000A is x = 10, y = 20.
    if (keys & 0x0001 /* MK_LBUTTON */) VIW_3DMouseMoveLeftDown(docwin, Lo(point), Hi(point));
}

void VIW_3DLeftMouseUp(OBJ_Object* docwin, int32_t x, int32_t y) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    const bool interacting = g_nav.interacting;
    // The mode bits are tested before the tool because a temporary tool has already been put back
    // by now. With the text tool replaced by rotation for one drag, tool3D is kText again here,
    // but kTrackball still ends the drag as a rotation.
    if (d->modeBits & kTrackball) {
        Free();
        d->modeBits = 0;
    } else if (d->modeBits & kPan) {
        viw_DynamicPanEnd(docwin);
    } else if (d->modeBits & kZoom) {
        d->modeBits = 0;
        d->cursorTracking = 1;
    } else if ((d->tool3D == kText || d->tool3D == kDimension) && interacting) {
        EndStep(d);
        // Cleared so that a second release without a new press sends no end event.
        g_nav.interacting = false;
        SendEvent(docwin, d->tool3D == kText ? kFamilyText : kFamilyDimension, 1, 2, x, y);
    } else if (d->modeBits & kMeasure) {
        d->modeBits = 0;
    } else if (d->modeBits & kPick) {
        d->modeBits = 0;
        d->cursorTracking = 1;
    }
}

namespace vx::views {

void Dispatch3DInput(OBJ_Object* docwin, uint32_t message, VXWPARAM wp, VXLPARAM lp) {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return;
    switch (message) {
    case win::WM_KEYDOWN:
        // Delete matters for the text tool alone; with the dimension tool the key is not looked
        // at.
        if ((d->tool3D == kText && int(wp) == kVkDelete) || d->tool3D == kDimension) {
            EndStep(d);
            SendEvent(docwin, d->tool3D == kText ? kFamilyText : kFamilyDimension, 5, 4, 0, 0);
        }
        break;
    case win::WM_MOUSEMOVE: VIW_3DMouseMove(docwin, int32_t(wp), lp); break;
    case win::WM_LBUTTONDOWN: VIW_3DLeftMouseDown(docwin, Lo(lp), Hi(lp)); break;
    case win::WM_LBUTTONUP: VIW_3DLeftMouseUp(docwin, Lo(lp), Hi(lp)); break;
    case win::WM_LBUTTONDBLCLK:
        if (d->tool3D == kText || d->tool3D == kDimension) {
            EndStep(d);
            SendEvent(docwin, d->tool3D == kText ? kFamilyText : kFamilyDimension, 2, 3, Lo(lp), Hi(lp));
        }
        break;
    default: break;
    }
}

int32_t Handle3DMessage(VXHANDLE window, uint32_t message, VXWPARAM wp, VXLPARAM lp, OBJ_Object* docwin) try {
    DocwinRecord* d = Docwin(docwin);
    if (!d) return 0;
    // The solid-model kernel sees every message of such a page too.
    if (SolidModel(d->page)) Services().solidModel(2, window, docwin, d->page);
    switch (message) {
    case win::WM_SIZE: VIW_trackball_Resize(Lo(lp), Hi(lp)); return 0;
    case win::WM_PAINT:
        // Done on a paint only while the ball has no usable size, so later paints don't reset it.
        if (!VIW_IsTrBal_Initialized()) {
            win::Rect r{};
            if (win::GetClientRect(window, &r)) VIW_trackball_Init(r.right - r.left, r.bottom - r.top);
        }
        return 0;
    case win::WM_KEYDOWN:
    case win::WM_MOUSEMOVE: Dispatch3DInput(docwin, message, wp, lp); return 1;
    case win::WM_LBUTTONDOWN: {
        // A held key of the User Interface Preferences picks a tool for this drag only (a
        // later key wins).
        g_nav.replaced = d->tool3D;
        int32_t tool = 0;
        if (const auto* p = static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0))) {
            const int32_t keys[3] = {p->rotateKey, p->panKey, p->zoomKey};
            const int32_t tools[3] = {kRotate, kPanTool, kZoomTool};
            // Keys set to 0 or less are skipped, and the bit 0x8000 means the key is down now.
            // With the rotate and zoom keys both held, kRotate is chosen first and then replaced
            // by kZoomTool.
            for (int i = 0; i < 3; i++)
                if (keys[i] > 0 && (win::GetKeyState(keys[i]) & 0x8000)) tool = tools[i];
        }
        // Has to come before the dispatch, since the press function asks for the current tool to
        // choose the drag. The flag tells the release that there is a tool to put back.
        if (tool) {
            CSL_SetDocwinTool(docwin, d->page, tool);
            d->tool3D = tool;
            g_nav.temporary = true;
        }
        Dispatch3DInput(docwin, message, wp, lp);
        return 1;
    }
    case win::WM_LBUTTONUP:
        if (g_nav.temporary) {
            g_nav.temporary = false;
            CSL_SetDocwinTool(docwin, d->page, g_nav.replaced);
            d->tool3D = g_nav.replaced;
            COM_UI_Refresh(docwin);
        }
        Dispatch3DInput(docwin, message, wp, lp);
        return 1;
    case win::WM_LBUTTONDBLCLK: Dispatch3DInput(docwin, message, wp, lp); return 1;
    // Answered with 1 like the drag input, though nothing is done with them here.
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
    case win::WM_RBUTTONDOWN: return 1;
    default: return 0;
    }
} VX_ON_ALLOC_FAILURE(0)

} // namespace vx::views
