// IRasterTools: one engine command routine on the bound view's document window and its
// current page; a new revision is reported, some first taken out of the workspace list.
#include "edit_control.h"
#include "edit_engine.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace vx::edit {

using namespace os::com;

namespace {

// Carries out the raster tools by calling engine routines through the Engine() table. Most members
// go through Run, which fetches the owner's document window and current page, gives the routine an
// empty slot for a new object, hands that slot to the owner's Report and maps the result to an
// HRESULT. Rotation, the deskew dialog and the rasterize members do these steps themselves,
// because they must choose a routine or page first or act on the result afterwards. The binding
// lives in the owner, so each call works on whatever is bound at that moment.
constexpr const char* kSource = "RASTTOOL";
// The first code is returned bare and sets no error information; the other two go through
// SetEngineErrorInfo, so the host can also read a text for them.
constexpr int32_t kInvalidParameters = -4, kInvalidPage = -44, kInvalidParameter1 = -301;
constexpr int32_t kModes = 120, kGuiRecord = 102, kDeskewLinePending = 0x2;
constexpr int32_t kOverwriteRaster = 26;
// Compared with the low four bits of a merge type; higher bits do not affect the test.
constexpr int32_t kMultipage = 8;

uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, kSource, __LINE__) : 0; }
OBJ_Object* ObjectAt(int32_t id) { return id ? OBJ_GetObjectFromIDTrace(uint32_t(id), kSource, __LINE__) : nullptr; }
// Null reads as -1, so an id that finds nothing takes the "not a page" branch in the rasterize
// members without a check of its own.
int32_t Type(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, kSource, __LINE__) : -1; }

// The window handle of the window's GUI record (the engine's dialogs' owner); the engine's
// frame window when the record names none.
VXHANDLE Parent(OBJ_Object* window) {
    const auto* gui = window ? reinterpret_cast<const COM_GUI*>(ISL_GetProperty(window, kGuiRecord)) : nullptr;
    // Without a window or a record the dialog gets no owner at all; the frame window is used just
    // when a record exists and its handle is zero.
    if (!gui) return 0;
    return gui->hwnd ? gui->hwnd : COM_GetFrameWnd();
}

// Any non-zero input becomes -1, the one bit pattern COM defines as true.
int16_t Bool(VARIANT_BOOL b) { return b ? -1 : 0; }

} // namespace

// Asks the engine about one command for the bound window and page, then translates the flags into
// the value the host sees; flags of 0, for instance, come out as greyed.
HRESULT ToolsPart::Availability(int32_t command, int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!r) return E_POINTER;
        *r = ctl::CommandAvailability(
            uint32_t(Engine().checkCommandEnabling(owner_->Docwin(), owner_->CurrentPage(), command, 51)));
        return S_OK;
    });
}

// The slot starts as null because some routines take no output argument and others may leave it
// alone. Report runs before the result is mapped and whatever the result is, so an object made by
// a routine that also returned an error still reaches the owner.
template <class F>
HRESULT ToolsPart::Run(bool unlist, F&& routine) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* made = nullptr;
        const int32_t r = routine(owner_->Docwin(), owner_->CurrentPage(), &made);
        owner_->Report(made, unlist);
        return ctl::MapCommandResult(r);
    });
}

HRESULT ToolsPart::ActiveLayerDialog() {
    // This routine has no output argument; the slot is ignored and Report receives null.
    return Run(false, [](OBJ_Object* w, OBJ_Object* p, OBJ_Object**) { return Engine().layerActive(w, p); });
}

HRESULT ToolsPart::Banner(VARIANT_BOOL allPages) {
    return Run(false, [&](OBJ_Object* w, OBJ_Object* p, OBJ_Object** made) {
        // The page scope is 2 for all pages and 1 for the current one.
        return Engine().banner(w, p, allPages ? 2 : 1, Parent(w), made);
    });
}

HRESULT ToolsPart::Stamp(VARIANT_BOOL allPages) {
    return Run(false, [&](OBJ_Object* w, OBJ_Object* p, OBJ_Object** made) {
        return Engine().watermark(w, p, allPages ? 2 : 1, Parent(w), made);
    });
}

// The binding belongs to the owner, so binding here also changes the window that the control's
// other parts see.
HRESULT ToolsPart::BindToViewControl(IDispatch* viewDispatch) { return owner_->BindToViewControl(viewDispatch); }

// The routine already has the parameters Run passes, so its pointer goes in directly. It is read
// from the table on each call, which lets a replaced entry take effect at once.
HRESULT ToolsPart::CropAuto() { return Run(false, Engine().cropAuto); }
HRESULT ToolsPart::CropToMinimalSize() { return Run(false, Engine().cropMinimal); }
HRESULT ToolsPart::CropToUserDefinedSize() {
    return Run(false, [](OBJ_Object* w, OBJ_Object* p, OBJ_Object**) { return Engine().cropSet(w, p); });
}
HRESULT ToolsPart::CropToStandardSizeDialog() {
    return Run(false, [](OBJ_Object* w, OBJ_Object* p, OBJ_Object**) { return Engine().cropStandard(w, p); });
}
HRESULT ToolsPart::DataMirror() { return Run(true, Engine().dataMirror); }
HRESULT ToolsPart::DataNegate() { return Run(true, Engine().dataNegate); }
// The engine answers 0 when it measured no skew; the host reads anything but S_OK as its
// deskew warning, so a run that made no revision where one was due answers S_FALSE.
HRESULT ToolsPart::DeskewAuto() {
    // Set inside the routine, because the slot belongs to Run and is out of reach once Run
    // returns.
    bool none = false;
    const HRESULT hr = Run(true, [&](OBJ_Object* w, OBJ_Object* p, OBJ_Object** made) {
        const int32_t r = Engine().deskewAuto(w, p, made);
        // With the option non-zero an empty slot is no sign of a missing revision, and the mapped
        // result stands.
        none = r == 0 && !*made && Engine().uiConfigured(kOverwriteRaster) == 0;
        return r;
    });
    return none ? S_FALSE : hr;
}
HRESULT ToolsPart::DespeckleDialog() { return Run(true, Engine().despeckle); }
HRESULT ToolsPart::RasterizeDialog() {
    return Run(false, [](OBJ_Object* w, OBJ_Object* p, OBJ_Object** made) {
        return Engine().rasterizeDialog(w, p, Parent(w), made);
    });
}
HRESULT ToolsPart::ResizeDialog() {
    return Run(true, [](OBJ_Object* w, OBJ_Object* p, OBJ_Object** made) {
        return Engine().resizeDialog(w, p, Parent(w), made);
    });
}
HRESULT ToolsPart::Undo() {
    // Undo works on the page alone and yields no object to report.
    return Run(false, [](OBJ_Object*, OBJ_Object* p, OBJ_Object**) { return Engine().undo(p); });
}

HRESULT ToolsPart::DataRotate(int32_t angle) {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* window = owner_->Docwin();
        OBJ_Object* page = owner_->CurrentPage();
        // The view's rotation in quarter turns. The relative angles are meant as the user sees the
        // page, so this has to be taken out before a routine is chosen.
        const int16_t r = int16_t(ISL_GetViewProperty(window, page, DOC_VIEW_ROTATION));
        int32_t final = angle;
        if (angle == VN_ROTATION_0 || angle == VN_ROTATION_90_CW || angle == VN_ROTATION_90_CCW ||
            angle == VN_ROTATION_180_REL) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            // The extents matter just for the landscape or portrait choice. If nothing is written,
            // both stay zero and the choice falls to portrait, as it does for a square.
            Engine().visibleObjectMER(&x1, &y1, &x2, &y2, IdOf(window), 0, 1);
            int32_t e = 0;
            if (angle != VN_ROTATION_0) {
                // With the view at 0, a clockwise turn gives 4 - 0 + 1 = 5, remainder 1, so
                // clockwise. With the view at 3, a half turn gives 4 - 3 + 2 = 3, so
                // counter-clockwise. With the view at 1, clockwise gives 4, remainder 0, and the
                // extents decide.
                const int32_t d = int16_t(4 - r) + (angle == VN_ROTATION_90_CW ? 1 : angle == VN_ROTATION_90_CCW ? 3 : 2);
                e = d % 4; // a negative d stays negative: no valid angle
            }
            final = e == 1 ? VN_ROTATION_90_CW
                  : e == 2 ? VN_ROTATION_180
                  : e == 3 ? VN_ROTATION_90_CCW
                  : e == 0 ? ((x2 - x1) * (x2 - x1) > (y2 - y1) * (y2 - y1) ? VN_ROTATION_LANDSCAPE : VN_ROTATION_PORTRAIT)
                           : e;
        }
        decltype(Engine().rot90cw) routine = nullptr;
        // Absolute angles arrive here unchanged, while relative ones have been replaced by their
        // corrected form. An angle without a case is refused before any routine runs, so the page
        // stays as it was.
        switch (final) {
        case VN_ROTATION_90: case VN_ROTATION_90_CW: routine = Engine().rot90cw; break;
        case VN_ROTATION_270: case VN_ROTATION_90_CCW: routine = Engine().rot90ccw; break;
        case VN_ROTATION_180: case VN_ROTATION_180_REL: routine = Engine().rot180; break;
        case VN_ROTATION_LANDSCAPE: routine = Engine().rotLandscape; break;
        case VN_ROTATION_PORTRAIT: routine = Engine().rotPortrait; break;
        default: return ctl::SetEngineErrorInfo(kInvalidParameter1);
        }
        OBJ_Object* made = nullptr;
        const int32_t result = routine(window, page, &made);
        owner_->Report(made, false);
        return ctl::MapCommandResult(result);
    });
}

HRESULT ToolsPart::get_DataRotateAvailability(int32_t angle, int32_t* r) {
    int32_t command = 0;
    switch (angle) {
    case VN_ROTATION_90: case VN_ROTATION_90_CW: command = 1368; break;
    case VN_ROTATION_270: case VN_ROTATION_90_CCW: command = 1369; break;
    case VN_ROTATION_180: case VN_ROTATION_180_REL: command = 1367; break;
    case VN_ROTATION_LANDSCAPE: command = 1371; break;
    case VN_ROTATION_PORTRAIT: command = 1370; break;
    default:
        // An unknown angle fills the output, if there is one, and still fails. Known angles leave
        // the null check to Availability.
        return ctl::MemberFrame([&]() -> HRESULT {
            if (r) *r = 6;
            return ctl::SetEngineErrorInfo(kInvalidParameter1);
        });
    }
    return Availability(command, r);
}

HRESULT ToolsPart::DeskewDialog() {
    return ctl::MemberFrame([&]() -> HRESULT {
        OBJ_Object* window = owner_->Docwin();
        const int32_t result = Engine().deskewUI(window, owner_->CurrentPage());
        // Read after the dialog call, since that call may have left the window waiting for the
        // user to draw a line. In that case the angle is not fetched here.
        const int32_t modes = window ? int32_t(ISL_GetProperty(window, kModes)) : 0;
        if (!(modes & kDeskewLinePending) && Engine().uiConfigured(kOverwriteRaster) == 0) {
            // Starts at the cancelled value, so an entry that writes nothing leads to no deskew.
            double angle = 360.0;
            Engine().deskewAngle(&angle);
            // 360 is a cancelled line and 0 no line yet: nothing was measured, and an angle
            // of 0 would have the engine measure one by itself.
            if (angle < 360.0 && angle != 0.0) {
                OBJ_Object* made = nullptr;
                if (Engine().deskew(IdOf(window), angle, &made) != 0) {
                    // A failed deskew may still have made an object. It is destroyed here because
                    // it will not be reported, and nobody else would hold it.
                    if (made) OBJ_DestroyObjectTrace(made, kSource, __LINE__);
                    return S_FALSE;
                }
                owner_->Report(made, true);
            }
        }
        return ctl::MapCommandResult(result);
    });
}

HRESULT ToolsPart::Rasterize(int32_t pageID, int32_t mergeType, int16_t xResolution, int16_t yResolution,
                             VARIANT_BOOL bColor, VARIANT_BOOL bDither, int16_t lighten) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const uint32_t window = IdOf(owner_->DocumentWindow());
        // The merge works from the window's current page, so the given page is made current first.
        // An id that is no page passes just for a multi-page merge: type 3 is refused, while 0x18
        // passes because its low four bits are 8.
        if (Type(ObjectAt(pageID)) == OBJ_TYPE_PAGE)
            Engine().gotoPageID(window, uint32_t(pageID));
        else if ((mergeType & 0xF) != kMultipage)
            return ctl::SetEngineErrorInfo(kInvalidPage);
        OBJ_Object* made = nullptr;
        const int32_t r = Engine().merge(window, mergeType, xResolution, yResolution, Bool(bColor), Bool(bDither),
                                         lighten, &made);
        owner_->Report(made, false);
        return ctl::MapEngineResult(r);
    });
}

HRESULT ToolsPart::RasterizeEX(int32_t mergeType, int16_t xResolution, int16_t yResolution, int32_t MergeColor,
                               int16_t brightness, int16_t threshold, int32_t orientation, int32_t xSize,
                               int32_t ySize, int32_t units) {
    // Object 0 stands for the current page.
    return RasterizeObject(0, mergeType, xResolution, yResolution, MergeColor, brightness, threshold, orientation,
                           xSize, ySize, units);
}

HRESULT ToolsPart::RasterizeObject(int32_t objectID, int32_t mergeType, int16_t xResolution, int16_t yResolution,
                                   int32_t MergeColor, int16_t brightness, int16_t threshold, int32_t orientation,
                                   int32_t xSize, int32_t ySize, int32_t units) {
    return ctl::MemberFrame([&]() -> HRESULT {
        const uint32_t window = IdOf(owner_->DocumentWindow());
        // The bounds are inclusive: brightness 150 and threshold 255 pass, 151 and 256 do not.
        if (brightness < -50 || brightness > 150 || threshold < 0 || threshold > 255) return kInvalidParameters;
        // The colour depth of each COLORTYPE; an unknown one is refused before anything moves.
        static constexpr int32_t kDepth[] = {4, 1, 6, 7, 2, 5, 3};
        // Also guards the table lookup, which has seven entries; the parameter is signed, so
        // negative values need their own test.
        if (MergeColor < 0 || MergeColor > 6) return kInvalidParameters;
        const int32_t depth = kDepth[MergeColor];
        OBJ_Object* object = nullptr;
        uint32_t id = 0;
        if (objectID == 0) {
            object = owner_->CurrentPage();
            id = IdOf(object);
        } else {
            object = ObjectAt(objectID);
            // The id is passed on as given; with a multi-page merge type it reaches the engine
            // even when it names no page, and the current page is not moved.
            id = uint32_t(objectID);
        }
        if (Type(object) == OBJ_TYPE_PAGE)
            Engine().gotoPageID(window, id);
        else if ((mergeType & 0xF) != kMultipage)
            return ctl::SetEngineErrorInfo(kInvalidPage);
        OBJ_Object* made = nullptr;
        const int32_t r = Engine().rasterize(window, id, mergeType, depth, brightness, threshold, xResolution,
                                             yResolution, orientation, double(xSize), double(ySize), units, &made, 2);
        owner_->Report(made, false);
        return ctl::MapEngineResult(r);
    });
}

} // namespace vx::edit
