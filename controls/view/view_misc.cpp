// Hotspots, the grid, the OLE copy, scroll bars, object extents, regions for text
// recognition, the view preferences and the windows linked to the view.
#include <algorithm>

#include "os/window.h"
#include "view_control.h"
#include "view_engine.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/stubs.h"

namespace vx::view {

using namespace os::com;

namespace {

constexpr const char* kSource = "misc";
// Returned as the HRESULT itself, without MapEngineResult. Being negative it counts as a failure,
// while the ready test's S_FALSE counts as a success.
constexpr int32_t kNotBound = -351;
constexpr int32_t kGuiRecord = 102;
// Property numbers for reading whether a bar is shown. Writing uses another code: 1 for the
// horizontal bar, 2 for the vertical one, added together.
constexpr int32_t kHorizontalBar = 12, kVerticalBar = 13;

// The property's value is itself the pointer, hence the cast. A null docwin gives null without
// asking the engine.
COM_GUI* Gui(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, kGuiRecord)) : nullptr;
}

} // namespace

#define VIEW_ENGINE_TEST                                                                          \
    if (!owner_->EngineReady()) return S_FALSE

HRESULT MiscPart::ActivateAllHotspots(int32_t layerID) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapEngineResult(IMPL_ActivateAllHotspots(owner_->DocwinId(), uint32_t(layerID)));
    });
}

HRESULT MiscPart::ActivateHotspot(int32_t layerID, BSTR hotspotID) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // The narrow copy needs a name so that c_str() stays valid until the engine call has
        // returned.
        const std::string id = ctl::ToNarrow(hotspotID);
        return ctl::MapEngineResult(IMPL_ActivateHotspot(owner_->DocwinId(), uint32_t(layerID), id.c_str()));
    });
}

HRESULT MiscPart::ActivateMeasureTool() { return S_FALSE; }

HRESULT MiscPart::get_ActivateMeasureToolAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!r) return E_POINTER;
        // With no page the answer is greyed with S_OK, and Availability is not asked.
        if (!owner_->CurrentPage()) {
            *r = VN_UI_GREYED;
            return S_OK;
        }
        return owner_->Availability(1410, r);
    });
}

HRESULT MiscPart::CopyDocumentToOleObject() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        // A zero result ends the copy with S_FALSE. OLE_Uninitialize is called on this return as
        // well as after the copy, so keep one on any return added below.
        if (OLE_Initialize(0, "", 0) == 0) {
            OLE_Uninitialize();
            return S_FALSE;
        }
        // The result is held while OLE is closed, and mapped only afterwards.
        const int32_t r = CSU_CopyToOleObject(owner_->Docwin(), owner_->CurrentPage());
        OLE_Uninitialize();
        return ctl::MapCommandResult(r);
    });
}

HRESULT MiscPart::get_CopyDocumentToOleObjectAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1082, r);
    });
}

HRESULT MiscPart::DisplayGrid() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_DisplayGrid(owner_->Docwin(), owner_->CurrentPage()));
    });
}

HRESULT MiscPart::get_DisplayGridAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1173, r);
    });
}

HRESULT MiscPart::MoveGrid() {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        return ctl::MapCommandResult(CSU_MoveGrid(owner_->Docwin(), owner_->CurrentPage()));
    });
}

HRESULT MiscPart::get_MoveGridAvailability(int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        return owner_->Availability(1170, r);
    });
}

// The value is the same sum that PutBars builds: 0 for no bars, 1 horizontal, 2 vertical, 3 both.
// It is passed on without a range check.
HRESULT MiscPart::put_DocumentScrollBars(int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!owner_->CurrentPage()) return kNotBound;
        return ctl::MapEngineResult(Engine().setDocumentScrollBars(owner_->DocwinId(), value));
    });
}

HRESULT MiscPart::put_PageScrollBars(int32_t pageID, int32_t value) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!owner_->CurrentPage()) return kNotBound;
        return ctl::MapEngineResult(Engine().setPageScrollBars(owner_->DocwinId(), uint32_t(pageID), value));
    });
}

// There is no ready test here, so the id is handed out whatever state the engine is in. The null
// test stands before the frame.
HRESULT MiscPart::get_DocwinID(int32_t* id) {
    if (!id) return E_POINTER;
    return ctl::MemberFrame([&]() -> HRESULT {
        *id = int32_t(owner_->DocwinId());
        return S_OK;
    });
}

HRESULT MiscPart::GetObjectExtents(int32_t docObjectID, int32_t units, double* pX1, double* pY1, double* pX2,
                                   double* pY2) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!pX1 || !pY1 || !pX2 || !pY2) return E_POINTER;
        return ctl::MapEngineResult(
            IMPL_GetVisibleObjectMER(pX1, pY1, pX2, pY2, owner_->DocwinId(), uint32_t(docObjectID), units));
    });
}

// A page's bars: one set to the value given, the other kept as the page shows it.
HRESULT MiscPart::PutBars(VARIANT_BOOL allPages, int32_t pageID, int32_t own, int32_t other, int32_t otherProperty) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!owner_->CurrentPage()) return kNotBound;
        // An id that names no object falls back to the current page, but only for reading the
        // other bar. The engine call at the end still gets pageID as the caller gave it.
        OBJ_Object* page = ViewControl::ObjectOf(pageID, kSource);
        if (!page) page = owner_->CurrentPage();
        // The engine takes both bars in one value, so the bar that is not being changed has to be
        // read and added back or it would be switched off. Turning the horizontal bar on while the
        // vertical one shows gives 1 + 2 = 3; turning it off gives 0 + 2 = 2.
        const int32_t value = own + (ISL_GetViewProperty(owner_->Docwin(), page, otherProperty) != 0 ? other : 0);
        // For the whole document the sum is still built from this one page: its other bar decides
        // the value sent, not each page's own.
        if (int16_t(allPages) != 0)
            return ctl::MapEngineResult(Engine().setDocumentScrollBars(owner_->DocwinId(), value));
        return ctl::MapEngineResult(Engine().setPageScrollBars(owner_->DocwinId(), uint32_t(pageID), value));
    });
}

HRESULT MiscPart::GetBar(int32_t pageID, int32_t property, VARIANT_BOOL* on) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (!on) return E_POINTER;
        OBJ_Object* page = ViewControl::ObjectOf(pageID, kSource);
        // The same fallback as in PutBars. If there is no current page either, kNotBound is
        // returned and the caller's value stays unwritten.
        if (!page) page = owner_->CurrentPage();
        if (!page) return kNotBound;
        *on = ISL_GetViewProperty(owner_->Docwin(), page, property) != 0 ? 1 : 0;
        return S_OK;
    });
}

// Own value 1, other value 2, and the property read is that of the vertical bar, because that is
// the one to be kept.
HRESULT MiscPart::put_HorizontalScrollBar(VARIANT_BOOL allPages, int32_t pageID, VARIANT_BOOL value) {
    return PutBars(allPages, pageID, value != 0 ? 1 : 0, 2, kVerticalBar);
}
// The allPages argument has no name because reading looks at one page only.
HRESULT MiscPart::get_HorizontalScrollBar(VARIANT_BOOL, int32_t pageID, VARIANT_BOOL* on) {
    return GetBar(pageID, kHorizontalBar, on);
}
// The mirror image of the horizontal setter: own value 2, other value 1, with the horizontal bar
// read. The numbers and the property have to be swapped together.
HRESULT MiscPart::put_VerticalScrollBar(VARIANT_BOOL allPages, int32_t pageID, VARIANT_BOOL value) {
    return PutBars(allPages, pageID, value != 0 ? 2 : 0, 1, kHorizontalBar);
}
HRESULT MiscPart::get_VerticalScrollBar(VARIANT_BOOL, int32_t pageID, VARIANT_BOOL* on) {
    return GetBar(pageID, kVerticalBar, on);
}

HRESULT MiscPart::OCRRegion(BSTR filename, int32_t formatID, int32_t units, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2) {
    return ctl::MemberFrame([&] {
        VIEW_ENGINE_TEST;
        const std::string name = ctl::ToNarrow(filename);
        // The format and the units are cut to 16 bits, so 65537 would arrive as 1. The coordinates
        // keep all 32 bits.
        return ctl::MapEngineResult(IMPL_OCRRegion(owner_->DocwinId(), name.c_str(), int16_t(formatID),
                                                   int16_t(units), x1, y1, x2, y2));
    });
}

// The scope is a set of bits. Bits 1 and 2 lead to the page preferences, a scope without them to
// the general options, and the bits from 16 to 256 are refused first. So 4 opens the options, 5
// the page preferences, and 17 gives S_FALSE with no dialog.
HRESULT MiscPart::ViewPreferencesDialog(int32_t scope) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        if (scope == 0) scope = VN_PROPSCOPE_CURVIEWPG;
        if (scope & (16 | 32 | 64 | 128 | 256)) return S_FALSE;
        int32_t r = 0;
        if (!(scope & 3)) {
            r = int32_t(CDL_Options(1, 0, 32, 0));
        } else {
            OBJ_Object* docwin = owner_->Docwin();
            OBJ_Object* page = owner_->CurrentPage();
            COM_GUI* gui = Gui(docwin);
            // Starting at -1 makes the 1140 dialog run when there is no page or the page is not
            // 3D. On a 3D page 1541 is tried first, and any nonzero result from it leads on to
            // 1140 as well.
            r = -1;
            if (page && ISL_Is3D(page)) r = CSU_PageViewPreferences(docwin, page, gui, 1541);
            if (r != 0) r = CSU_PageViewPreferences(docwin, page, gui, 1140);
        }
        // Only a zero result repaints the view; any other result leaves it as painted.
        if (r == 0) owner_->RedrawAndInvalidate(false);
        return ctl::MapCommandResult(r);
    });
}

HRESULT MiscPart::get_ViewPreferencesDialogAvailability(int32_t scope, int32_t* r) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        // A negative scope is turned away before r is looked at, so S_FALSE comes back even when r
        // is null.
        if (scope < 0) return S_FALSE;
        if (!r) return E_POINTER;
        if (scope == 0 || scope == 1) {
            OBJ_Object* page = owner_->CurrentPage();
            // Follows the dialog's own order: on a 3D page 1541 is asked first, and if it is not
            // enabled the answer for 1140 counts, since the dialog would fall back to that.
            if (page && ISL_Is3D(page) && CSL_CheckCommandEnabling(owner_->Docwin(), page, 1541, 51) == 1) {
                *r = VN_UI_ENABLED;
                return S_OK;
            }
            return owner_->Availability(1140, r);
        }
        if (scope == VN_PROPSCOPE_SESSION) return owner_->Availability(1381, r);
        // Any other scope gives S_FALSE with r left unwritten.
        return S_FALSE;
    });
}

HRESULT MiscPart::Add_Link_Ctrl(int32_t ctrl_hwnd, VARIANT_BOOL add_ctrl) {
    return ctl::MemberFrame([&]() -> HRESULT {
        VIEW_ENGINE_TEST;
        // This has to stay a reference; changes to a copy would be lost on return.
        auto& list = owner_->LinkedWindows();
        // The handle arrives as a signed 32-bit number. Going through uint32_t keeps a handle with
        // its top bit set from being sign-extended where HWND is wider.
        const auto w = os::window::HWND(uint32_t(ctrl_hwnd));
        auto it = std::find(list.begin(), list.end(), w);
        // A window is kept once however often it is added, so one removal takes it out. Removing a
        // window that is not in the list changes nothing and still returns S_OK.
        if (int16_t(add_ctrl) != 0) {
            if (it == list.end()) list.push_back(w);
        } else if (it != list.end()) {
            list.erase(it);
            // Erasing keeps the vector's capacity; this asks for the memory back once the last
            // window has gone.
            if (list.empty()) list.shrink_to_fit();
        }
        return S_OK;
    });
}

} // namespace vx::view
