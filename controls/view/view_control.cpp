// The view control object: its life with the engine and its document window, its interfaces,
// binding to a document control, the persistent page, painting and the colour set.
#include "view_control.h"

#include <cstring>

#include "docpane.h"
#include "docpane_exports.h"
#include "os/dialog.h"
#include "os/print.h"
#include "os/window.h"
#include "view_engine.h"
#include "view_gl.h"
#include "os/gl.h"
#include "vx/viw.h"
#include "vx/viw_3d.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

namespace vx::view {

using namespace os::com;

namespace {

// Shows a page of a document control's document in an engine document window, docwin_. The
// constructor starts the engine and creates docwin_ before any system window exists; Bind chooses
// the page, takes a reference on its document and ties it to docwin_; the first Draw with a bound
// page finishes the setup that needs a window handle. The current page is stored as a property of
// docwin_, and pageReferenced_ records whether a document reference is owed. The GL context is
// held twice, in glContext_ and in the window's GUI record, and the two have to be kept in step.
constexpr const char* kViewControlSource = "VIEWCTL";
// Bind's answer when the engine refuses to tie the page to the document window.
constexpr int32_t kCannotBind = -353;
// Property numbers for ISL_GetProperty and ISL_SetProperty. kOwner is used on two kinds of object:
// on docwin_ it holds this view's token, on a document root it names the document control.
constexpr int32_t kOwner = 148, kCurrentPage = 107, kGuiRecord = 102, kWindowHandle = 109, kRedraw = 108;
constexpr uint32_t kUnset = 0x80000001u;
constexpr uint32_t kParentNotify = 0x0210;
// The rendering context's place in the window's GUI record (its twenty-first field).
constexpr size_t kGlField = 72;

OBJ_Object* RootOf(OBJ_Object* page) { return page ? OBJ_GetRootTrace(page, kViewControlSource, __LINE__) : nullptr; }

const SEL_DSP* Descriptor(OBJ_Object* docwin, OBJ_Object* page) {
    return reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_DISPLAY_PARAMS));
}

// A page without display parameters counts as not drawn with GL.
bool DrawsWithGl(OBJ_Object* docwin, OBJ_Object* page) {
    const SEL_DSP* d = Descriptor(docwin, page);
    return d && d->state3D == 1;
}

COM_GUI* Gui(OBJ_Object* docwin) { return reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, kGuiRecord)); }

// Does nothing when the window has no GUI record; StoredGl then answers 0, which the callers read
// as no context.
void StoreGl(OBJ_Object* docwin, uint32_t context) {
    if (COM_GUI* g = Gui(docwin)) std::memcpy(g->views + kGlField, &context, sizeof context);
}

uint32_t StoredGl(OBJ_Object* docwin) {
    uint32_t context = 0;
    if (COM_GUI* g = Gui(docwin)) std::memcpy(&context, g->views + kGlField, sizeof context);
    return context;
}

// The context the window's record holds is deleted and cleared there.
void DropGl(OBJ_Object* docwin) {
    if (!docwin) return;
    if (uint32_t c = StoredGl(docwin)) os::gl::DeleteContext(c);
    StoreGl(docwin, 0);
}

} // namespace

int ViewControl::live = 0;

IUnknown* ControllingOf(ViewControl* control) { return static_cast<os::activex::Control*>(control)->Controlling(); }

ViewControl::ViewControl(IUnknown* outer) : Control(outer, IID_IQuorelViewEvents, true) {
    ++live;
    for (int32_t& v : pendingArea_) v = int32_t(kUnset);
    ctl::MemberFrame([&] {
        // When the start fails the object still exists: Bind answers S_FALSE and Draw fills white.
        engineReady_ = ctl::StartEngine(start_) == 0;
        // The window does not exist yet: the engine's registration under no handle goes at once.
        if (VIW_CreateDocwin(0, &docwin_) != 0) docwin_ = nullptr;
        COM_UnregisterHWnd(0);
        // The window's owner property carries a token instead of this pointer, so the link can be
        // cut by forgetting the token.
        token_ = RegisterViewToken(this);
        if (docwin_) ISL_SetProperty(docwin_, kOwner, VXLPARAM(token_));
        LoadTypeInfo();
        return S_OK;
    });
}

ViewControl::~ViewControl() {
    // Forgotten first, so that a token lookup during the teardown below no longer finds this
    // object.
    ForgetViewToken(token_);
    ctl::MemberFrame([&] {
        if (engineReady_) {
            iDOCPANE_UpdateViewList(nullptr, ControllingOf(this), 0);
            DropGl(docwin_);
            if (glContext_) os::gl::DeleteContext(glContext_);
            glContext_ = 0;
            // The page is a property of docwin_, so this has to run before the window object is
            // destroyed further down.
            OBJ_Object* page = CurrentPage();
            if (!engineDraws_ && page && ISL_GetViewProperty(docwin_, page, DOC_VIEW_3D_MODE) == 1)
                Engine().acisPreProcess(2, intptr_t(ISL_GetProperty(docwin_, kWindowHandle)), 2, 0, 0, intptr_t(docwin_));
        }
        if (parentWindow_) COM_UnregisterHWnd(VXHANDLE(parentWindow_));
        if (docwin_) {
            // The engine must not find a control that is gone through its window.
            ISL_SetProperty(docwin_, kOwner, 0);
            if (engineReady_) {
                VIW_DetachFromDocwin(docwin_, 3);
                OBJ_DestroyObjectTrace(docwin_, kViewControlSource, __LINE__);
            }
            docwin_ = nullptr;
        }
        // Balances the AddRef that Bind made on the document control.
        if (boundDocControl_) boundDocControl_->Release();
        boundDocControl_ = nullptr;
        if (glPaletteHandle_) os::gdi::DeleteObject(glPaletteHandle_);
        glPaletteHandle_ = 0;
        // Stopped last, since the calls above still work on engine objects.
        ctl::StopEngine(start_);
        return S_OK;
    });
    --live;
}

// On failure typeLibLoaded_ stays false, so LoadProperties and ResetState try again.
void ViewControl::LoadTypeInfo() {
    Ptr<ITypeLib> lib;
    const TypeLibDesc& d = QUORELVIEWLib_Library();
    // Version 8.0 and locale 9 are fixed here; d supplies only the library id. A library
    // registered under another version would need this line changed as well.
    if (FAILED(LoadRegTypeLib(d.libid, 8, 0, 9, lib.put()))) {
        os::dialog::MessageBox(0, "Can't find type library view.tlb.", "", os::dialog::MB_OK);
        return;
    }
    typeLibLoaded_ = true;
    LoadInfo();
}

uint32_t ViewControl::DocwinId() const { return IdOf(docwin_, kViewControlSource); }

// Read from the window on every call and not cached, because page moves made by the engine change
// it there.
OBJ_Object* ViewControl::CurrentPage() const {
    return docwin_ ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, kCurrentPage)) : nullptr;
}

// Id 0 gives null without asking the engine, just as IdOf gives 0 for null, so "no page" passes
// through both unchanged.
OBJ_Object* ViewControl::ObjectOf(int32_t id, const char* source) {
    return id ? OBJ_GetObjectFromIDTrace(uint32_t(id), source, __LINE__) : nullptr;
}

uint32_t ViewControl::IdOf(OBJ_Object* object, const char* source) {
    return object ? OBJ_GetObjectIDTrace(object, source, __LINE__) : 0;
}

// Each half is skipped while its window does not exist, so this can be called at any stage of the
// control's life.
void ViewControl::RedrawAndInvalidate(bool erase) {
    if (docwin_) ISL_SetProperty(docwin_, kRedraw, 1);
    if (Window()) os::window::InvalidateRect(Window(), nullptr, erase);
}

int32_t ViewControl::Availability(int32_t command, int32_t* r) {
    if (!r) return E_POINTER;
    *r = ctl::CommandAvailability(uint32_t(CSL_CheckCommandEnabling(docwin_, CurrentPage(), command, 51)));
    return S_OK;
}

// A range of 0 to 0 takes a standard bar away, as in Win32, so a bar shows only where its view
// property is 1. Positions then run from 0 to 10000.
void ViewControl::SetScrollRanges(OBJ_Object* page) {
    os::window::HWND w = Window();
    if (!w) return;
    os::window::SetScrollRange(w, os::window::SB_HORZ, 0, ISL_GetViewProperty(docwin_, page, DOC_VIEW_HORZ_BAR) == 1 ? 10000 : 0, true);
    os::window::SetScrollRange(w, os::window::SB_VERT, 0, ISL_GetViewProperty(docwin_, page, DOC_VIEW_VERT_BAR) == 1 ? 10000 : 0, true);
}

// Binds to a document control, or unbinds for null. A page already shown is kept if its id still
// names an object; otherwise the document's first page is taken. While pageReferenced_ is set, the
// window owes one reference on the root of its current page. A document without pages still gives
// S_OK.
HRESULT ViewControl::Bind(IDispatch* docDispatch) {
    return ctl::MemberFrame([&]() -> HRESULT {
        if (!engineReady_) return S_FALSE;
        IUnknown* self = ControllingOf(this);
        // Binding again to the same control, as Draw does, leaves its entry in the view list
        // alone.
        if (docDispatch != boundDocControl_) iDOCPANE_UpdateViewList(nullptr, self, 0);
        // Noted as an id and not as a pointer: the page may be gone after the releases below, and
        // an id can be looked up again.
        const uint32_t shown = IdOf(CurrentPage(), kViewControlSource);
        if (boundDocControl_) {
            boundDocControl_->Release();
            boundDocControl_ = nullptr;
        }
        // The reference a binding or the persistent page added goes with the page; a page
        // loaded before any binding would otherwise keep its document for good.
        OBJ_Object* released = nullptr;
        if (pageReferenced_) {
            // The root has to be found before the current page is cleared, as nothing leads to it
            // afterwards. The reference itself is given back later, in release.
            released = RootOf(CurrentPage());
            pageReferenced_ = false;
            ISL_SetProperty(docwin_, kCurrentPage, 0);
        }
        // The document control releases a reference for every window that views its
        // document: a window that gives its reference back stops viewing it first.
        auto release = [&](OBJ_Object* next) {
            if (!released) return;
            // If the next page belongs to the same document the window goes on viewing it, so its
            // descriptors stay. For a null page RootOf gives null and they go.
            if (RootOf(next) != released) DOC_DestroyViewDescriptors(docwin_, 0);
            OBJ_DestroyObjectTrace(released, kViewControlSource, __LINE__);
            released = nullptr;
        };
        boundDocControl_ = docDispatch;
        if (!docDispatch) {
            release(nullptr);
            ISL_SetProperty(docwin_, kCurrentPage, 0);
            if (os::window::HWND w = Window()) {
                // With nothing to show, both bars are taken away and the window is erased.
                os::window::SetScrollRange(w, os::window::SB_HORZ, 0, 0, true);
                os::window::SetScrollRange(w, os::window::SB_VERT, 0, 0, true);
                os::window::InvalidateRect(w, nullptr, true);
            }
            return S_OK;
        }
        docDispatch->AddRef();
        iDOCPANE_UpdateViewList(docDispatch, self, 1);
        OBJ_Object* page = shown ? ObjectOf(int32_t(shown), kViewControlSource) : nullptr;
        if (!page) {
            Ptr<quoreldoc::IDocContents> contents;
            int32_t first = 0;
            if (SUCCEEDED(docDispatch->QueryInterface(quoreldoc::IID_IDocContents, contents.put_void())) && contents)
                contents->get_FirstPageID(&first);
            if (glContext_) {
                os::gl::MakeCurrent(0, 0);
                // Avoids deleting one context twice: if the record holds the same context, DropGl
                // alone deletes it; if it holds another, both have to go.
                if (StoredGl(docwin_) != glContext_) os::gl::DeleteContext(glContext_);
                DropGl(docwin_);
                glContext_ = 0;
            }
            page = ObjectOf(first, kViewControlSource);
        }
        // Runs only now because whether the old document's descriptors go depends on the page just
        // chosen.
        release(page);
        if (page) {
            OBJ_Object* root = RootOf(page);
            // The control is taken from the page's root and not from docDispatch, since a page
            // kept from before may belong to another document.
            iDOCPANE_UpdateViewList(reinterpret_cast<void*>(ISL_GetProperty(root, kOwner)), self, 1);
            OBJ_AddReferenceTrace(root, kViewControlSource, __LINE__);
            pageReferenced_ = true;
            if (Engine().bindDocToDocwin(docwin_, page) != 0) {
                // The reference is taken back: no later binding would release it.
                DOC_DestroyViewDescriptors(docwin_, 0);
                OBJ_DestroyObjectTrace(root, kViewControlSource, __LINE__);
                pageReferenced_ = false;
                // The refused bind may already have made the page current; any other current page
                // is left alone.
                if (CurrentPage() == page) ISL_SetProperty(docwin_, kCurrentPage, 0);
                return kCannotBind;
            }
            // Until this is set Draw fills white, even when a current page exists.
            pageBound_ = true;
            VIW_CreateBmap(docwin_, 1);
            ISL_SetProperty(docwin_, kRedraw, 1);
            os::window::HWND w = Window();
            if (!glContext_ && ISL_Is3D(page) && w) {
                os::gdi::HDC dc = os::gdi::GetDC(w);
                // The context is made directly only if docwin_ already knows this window and the
                // device context has a pixel format. Otherwise PrepareViewGLContext takes over the
                // preparation.
                if (os::window::HWND(ISL_GetProperty(docwin_, kWindowHandle)) == w && os::gl::GetPixelFormat(dc)) {
                    glContext_ = os::gl::CreateContext(dc);
                    os::gl::MakeCurrent(dc, glContext_);
                } else {
                    PrepareViewGLContext(dc);
                }
                os::window::Rect r{};
                os::window::GetClientRect(w, &r);
                ISL_SetProperty(docwin_, kWindowHandle, VXLPARAM(w));
                VIW_trackball_Init(r.right - r.left, r.bottom - r.top);
                os::gdi::ReleaseDC(w, dc);
                // Covers both branches above, so the window's record and glContext_ agree.
                StoreGl(docwin_, glContext_);
            }
            VIW_UpdateDocwinPalette(docwin_, page, 1, 0);
            // Before the first paint this is left to Draw, which sets the ranges when it prepares
            // the window.
            if (windowPrepared_) SetScrollRanges(page);
            if (w) {
                os::window::InvalidateRect(w, nullptr, true);
                COM_SetFrameWnd(VXHANDLE(w));
                // Remembered so that the destructor can unregister the parent's handle, which is
                // registered for docwin_ below.
                parentWindow_ = os::window::GetParent(w);
                COM_RegisterHWnd(VXHANDLE(w), docwin_);
                if (parentWindow_) COM_RegisterHWnd(VXHANDLE(parentWindow_), docwin_);
                os::window::BringWindowToTop(w);
            }
        }
        if (VXHANDLE cross = COM_GetCrosSectionWnd())
            os::window::SendMessage(os::window::HWND(cross), kParentNotify, 0, 0);
        // Comes last because Refresh sends WM_PAINT at once, and a paint relies on the page,
        // context and ranges set above.
        if (page) activePage_.Refresh();
        return S_OK;
    });
}

HRESULT ViewControl::SaveProperties(os::activex::PropertyBag& bag) {
    return ctl::MemberFrame([&] {
        // The major version sits in the high word: 8 shifted by 16 is 524288, with a minor version
        // of 0.
        bag.Write("_Version", Variant::I4(int32_t(8u << 16)));
        return bag.Write("ActivePageID", Variant::I4(int32_t(IdOf(CurrentPage(), kViewControlSource))));
    });
}

// Restores the saved page without a document control. A missing or zero id, or one that no longer
// names a page, leaves the view as it was. pageBound_ is not touched, so Draw shows the page only
// once a Bind has succeeded.
HRESULT ViewControl::LoadProperties(const os::activex::PropertyBag& bag) {
    return ctl::MemberFrame([&] {
        Variant id;
        if (engineReady_ && SUCCEEDED(bag.Read("ActivePageID", VT_I4, &id)) && id.lVal) {
            // An id names something only while the engine that issued it runs.
            if (OBJ_Object* page = ObjectOf(id.lVal, kViewControlSource); page && OBJ_GetTypeTrace(page, kViewControlSource, __LINE__) == OBJ_TYPE_PAGE) {
                if (OBJ_Object* old = pageReferenced_ ? RootOf(CurrentPage()) : nullptr) {
                    // As in Bind, the descriptors go only when the window moves to a different
                    // document.
                    if (old != RootOf(page)) DOC_DestroyViewDescriptors(docwin_, 0);
                    OBJ_DestroyObjectTrace(old, kViewControlSource, __LINE__);
                }
                OBJ_AddReferenceTrace(RootOf(page), kViewControlSource, __LINE__);
                // Hands the reference to the next Bind or load, which gives it back.
                pageReferenced_ = true;
                ISL_SetProperty(docwin_, kCurrentPage, VXLPARAM(page));
                Engine().bindDocToDocwin(docwin_, page);
                VIW_CreateBmap(docwin_, 1);
                ISL_SetProperty(docwin_, kRedraw, 1);
                VIW_UpdateDocwinPalette(docwin_, page, 1, 0);
            }
        }
        if (!typeLibLoaded_) LoadTypeInfo();
        return S_OK;
    });
}

HRESULT ViewControl::ResetState() {
    return ctl::MemberFrame([&] {
        if (!typeLibLoaded_) LoadTypeInfo();
        return S_OK;
    });
}

// Builds a colour set in a block from RMM_CallocName and hands it to the caller; nothing here
// keeps or frees it. Null means no engine, page, display parameters or usable palette, or no
// memory.
void* ViewControl::ColourSet() {
    if (!engineReady_) return nullptr;
    OBJ_Object* page = CurrentPage();
    if (!page || !Descriptor(docwin_, page)) return nullptr;
    const auto* map = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(docwin_, page, DOC_VIEW_PALETTE));
    if (!map) return nullptr;
    // A map that counts no colours used holds all of its depth's.
    const int32_t n = map->coloursUsed > 0 ? map->coloursUsed : map->bits >= 1 && map->bits <= 8 ? 1 << map->bits : 0;
    // A map of 8 bits with no count gives 1 << 8 = 256 entries, the most accepted. A 24-bit map
    // with no count gives 0 and so no colour set.
    if (n <= 0 || n > 256 || !map->entries) return nullptr;
    // version, count, then red, green, blue, flags per entry
    auto* out = static_cast<uint8_t*>(RMM_CallocName(1, 4 + 4 * size_t(n), __FILE__, __LINE__));
    if (!out) return nullptr;
    // Words are written low byte first: the version is 0x0300, and a count of 256 becomes 0x00,
    // 0x01.
    out[0] = 0x00, out[1] = 0x03, out[2] = uint8_t(n & 0xFF), out[3] = uint8_t(n >> 8);
    for (int32_t i = 0; i < n; ++i) {
        const SEL_CLOR_Entry& c = map->entries[i];
        // Entries follow the four header bytes, so entry 2 fills bytes 12 to 15.
        out[4 + 4 * i] = c.red, out[5 + 4 * i] = c.green, out[6 + 4 * i] = c.blue, out[7 + 4 * i] = 0;
    }
    return out;
}

void ViewControl::FillWhite(os::gdi::HDC dc, const os::window::Rect& bounds) {
    os::gdi::Rect r{bounds.left, bounds.top, bounds.right, bounds.bottom};
    os::gdi::FillRect(dc, &r, os::gdi::HBRUSH(os::gdi::GetStockObject(os::gdi::WHITE_BRUSH)));
}

void ViewControl::PaintLinked() {
    for (os::window::HWND w : linkedWindows_) {
        // The first empty slot ends the list; handles placed after it would not be painted.
        if (!w) break;
        // A control that went without unlinking leaves its handle: never paint what is no
        // longer a window.
        if (!os::window::IsWindow(w)) continue;
        os::window::InvalidateRect(w, nullptr, true);
        // Paints the linked window now and does not wait for its queue, so it keeps up with this
        // view.
        os::window::UpdateWindow(w);
    }
}

// Makes glContext_ current on dc and writes both into the window's GUI record, so the record
// matches what is current. The palette, if there is one, is realized on dc first.
void ViewControl::UseGl(os::gdi::HDC dc) {
    if (glPaletteHandle_) {
        os::gdi::SelectPalette(dc, glPaletteHandle_, false);
        os::gdi::RealizePalette(dc);
    }
    os::gl::MakeCurrent(dc, glContext_);
    StoreGl(docwin_, glContext_);
    if (COM_GUI* g = Gui(docwin_)) g->dc = VXHANDLE(dc);
}

void ViewControl::Draw(os::gdi::HDC dc, const os::window::Rect& bounds) {
    ctl::MemberFrame([&] {
        if (!engineReady_) {
            FillWhite(dc, bounds);
            return S_OK;
        }
        // For a raster printer only the size of the document window is changed; nothing is painted
        // on this path.
        if (os::gdi::GetDeviceCaps(dc, os::gdi::TECHNOLOGY) == os::print::DT_RASPRINTER) {
            VIW_ChangeDocwinSize(docwin_, bounds.right - bounds.left, bounds.bottom - bounds.top);
            return S_OK;
        }
        OBJ_Object* page = CurrentPage();
        if (!page && boundDocControl_) {
            // Lets a document opened after the binding appear: binding again to the same control
            // looks up its first page.
            if (Bind(boundDocControl_) != S_OK) return S_OK;
            page = CurrentPage();
        }
        if (!page || !pageBound_) {
            // Sends the next bound page through the format test below again.
            engineDraws_ = true;
            FillWhite(dc, bounds);
            PaintLinked();
            return S_OK;
        }
        const bool gl = DrawsWithGl(docwin_, page);
        os::window::HWND w = Window();
        // Done once, at the first paint with a bound page and a window; Bind may have run before
        // the window existed.
        if (!windowPrepared_ && w) {
            if (gl) UseGl(dc);
            if (COM_GUI* g = Gui(docwin_)) g->hwnd = VXHANDLE(w);
            COM_RegisterHWnd(VXHANDLE(w), docwin_);
            SetScrollRanges(page);
            windowPrepared_ = true;
        }
        if (engineDraws_) {
            const auto format = uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT));
            const auto* s = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
            // Both bits of 0x4800000 have to be set, so 0x4000000 alone is not enough, and native
            // ACIS rendering must be off. Once the page is handed over, engineDraws_ is false and
            // this step is not repeated on later paints.
            if ((format & 0x4800000u) == 0x4800000u && !(s && s->nativeAcisRender)) {
                engineDraws_ = false;
                char name[1024] = {};
                auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE));
                if (source) FLR_GetFullFilename(source, name);
                Engine().acisPreProcess(1, intptr_t(name), intptr_t(w), intptr_t(format),
                                        intptr_t(IdOf(page, kViewControlSource)), 0);
            }
        }
        if (gl) UseGl(dc);
        // A page that was handed over is still painted by VIW_PaintWindow unless its 3D mode is 1.
        if (!engineDraws_ && ISL_GetViewProperty(docwin_, page, DOC_VIEW_3D_MODE) == 1) {
            Engine().acisPreProcess(2, intptr_t(w), 15, 0, 0, intptr_t(docwin_));
        } else {
            // Starts zeroed and carries only the device context, the window and, for GL, the
            // context at the same offset as in the window's own record.
            COM_GUI paint{};
            paint.dc = VXHANDLE(dc);
            paint.hwnd = VXHANDLE(w);
            if (gl) std::memcpy(paint.views + kGlField, &glContext_, sizeof glContext_);
            VIW_PaintWindow(docwin_, &paint);
        }
        PaintLinked();
        return S_OK;
    });
}

void ViewControl::OnAmbientPropertyChange(DISPID dispid) {
    // The ambient palette, or a change the container does not name.
    if (dispid != -726 && dispid != -1) return;
    ctl::MemberFrame([&] {
        OBJ_Object* page = CurrentPage();
        // Without a descriptor for this window the page has no view whose palette could be
        // renewed.
        if (engineReady_ && page && DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin_), 0))
            VIW_PaletteChanged(VXHANDLE(Window()), docwin_, 0);
        return S_OK;
    });
}

// The feature interfaces are answered with members of this object, so they live exactly as long as
// the control does. IDispatch leads to IQuorelView, the default interface.
void* ViewControl::LookupOwn(const IID& iid) {
    if (iid == IID_IDispatch || iid == IID_IQuorelView) return static_cast<IQuorelView*>(this);
    if (iid == IID_IActivePage) return static_cast<IActivePage*>(&activePage_);
    if (iid == IID_IScaleScrollRotation) return static_cast<IScaleScrollRotation*>(&scale_);
    if (iid == IID_ISimplifyView) return static_cast<ISimplifyView*>(&simplify_);
    if (iid == IID_ILayerDisplay) return static_cast<ILayerDisplay*>(&layers_);
    if (iid == IID_IMiscellaneous) return static_cast<IMiscellaneous*>(&misc_);
    if (iid == IID_IPrintView) return static_cast<IPrintView*>(&print_);
    if (iid == IID_IPicture) return static_cast<os::activex::IPicture*>(&picture_);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

// Both handles are those currently selected into the window's memory device context, and both are
// 0 when there is none.
void ViewControl::DisplayBitmap(uint32_t* bitmap, uint32_t* palette) const {
    const auto dc = os::gdi::HDC(docwin_ ? ISL_GetProperty(docwin_, ISL_WINPROP_MEMORY_DC) : 0);
    *bitmap = dc ? uint32_t(os::gdi::GetCurrentObject(dc, os::gdi::OBJ_BITMAP)) : 0;
    *palette = dc ? uint32_t(os::gdi::GetCurrentObject(dc, os::gdi::OBJ_PAL)) : 0;
}

// Wraps the display bitmap of the moment in a new picture for each call and drops it afterwards,
// so the getters follow the view and no picture is cached.
template <class F>
HRESULT PicturePart::With(F&& call) {
    return ctl::MemberFrame([&]() -> HRESULT {
        uint32_t bitmap = 0, palette = 0;
        owner_->DisplayBitmap(&bitmap, &palette);
        Ptr<os::activex::IPicture> p;
        const HRESULT hr = os::activex::CreatePicture(bitmap, palette, false, IID_IPicture, p.put_void());
        if (FAILED(hr)) return hr;
        return call(p.get());
    });
}
HRESULT PicturePart::get_Handle(uint32_t* out) { return With([&](os::activex::IPicture* p) { return p->get_Handle(out); }); }
HRESULT PicturePart::get_hPal(uint32_t* out) { return With([&](os::activex::IPicture* p) { return p->get_hPal(out); }); }
HRESULT PicturePart::get_Type(int16_t* out) { return With([&](os::activex::IPicture* p) { return p->get_Type(out); }); }
HRESULT PicturePart::get_Width(int32_t* out) { return With([&](os::activex::IPicture* p) { return p->get_Width(out); }); }
HRESULT PicturePart::get_Height(int32_t* out) { return With([&](os::activex::IPicture* p) { return p->get_Height(out); }); }

// S_FALSE tells COM callers not to expect an error object, whichever interface they ask about.
HRESULT ViewControl::InterfaceSupportsErrorInfo(const IID&) { return S_FALSE; }

HRESULT RegisterView() {
    return ctl::RegisterControl<ViewControl>({"About Quorel View", "Quorel View ActiveX Control", 1, ctl::AboutOwner::MainWindow}, QUORELVIEWLib_Library());
}

} // namespace vx::view
