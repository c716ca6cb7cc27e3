// The markup control object: its life with the engine, binding to the view and document
// controls, the tool-type names, drawing, the late type library load and the window command.
#include "mark_control.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "os/dialog.h"
#include "os/icon.h"
#include "view_link.h"
#include "vx/com.h"
#include "vx/impl.h"
#include "vx/csl.h"
#include "vx/isl.h"
#include "vx/csl_handlers.h"

namespace vx::mark {

using namespace os::com;
namespace win = os::window;

// Raised at the start of the constructor body and lowered at the end of the destructor's, so a
// control is counted while its engine start and stop run.
int MarkCtrl::live = 0;

namespace {

constexpr int32_t kMarkControlCurrentPage = 107;
constexpr int32_t kMarkControlActiveEdit = 18;
constexpr uint32_t kGroupSelect = 1285;
// The id a dialog's Cancel button sends with WM_COMMAND; the destructor sends it to close the find
// dialog.
constexpr uintptr_t kCancel = 2;

struct TypeName {
    int32_t code;
    const char* name;
};
// Filled before any control exists and only read afterwards.
constexpr std::array<TypeName, 51> kMarkTypeNames{{
    {1, "GROUP"}, {2, "SYMBOL"}, {3, "BOX"}, {4, "ARC"}, {5, "LINE"}, {6, "ELLIPSE"}, {7, "ARROW"},
    {8, "POLYLINE"}, {9, "POLYGON"}, {10, "TEXT"}, {11, "ANNOTATION"}, {12, "PASTE"}, {13, "DIMENSION"},
    {14, "CIRCLE"}, {17, "SKETCH"}, {18, "ERASE PEN"}, {19, "HIGHLIGHT PEN"}, {24, "ICON"}, {25, "BOOKMARK"},
    {26, "STEXT"}, {40, "TOOL"}, {41, "GRID"}, {42, "3DSMPL"}, {64, "CUTCOPY"}, {65, "BOX"},
    {66, "CUT CIRCLE"}, {67, "CUT ELLIPSE"}, {68, "CUT POLYGON"}, {69, "COPY"}, {72, "ERASED AREA"},
    {73, "ERASED BOX"}, {74, "ERASED CIRCLE"}, {75, "ERASED ELLIPSE"}, {76, "ERASED POLYGON"},
    {80, "HIGHLIGHT AREA"}, {81, "HIGHLIGHT BOX"}, {82, "HIGHLIGHT CIRCLE"}, {83, "HIGHLIGHT ELLIPSE"},
    {84, "HIGHLIGHT POLYGON"}, {88, "MASK"}, {89, "MASK BOX"}, {90, "MASK CIRCLE"}, {91, "MASK ELLIPSE"},
    {92, "MASK POLYGON"}, {96, "HOTSPOT"}, {97, "HOTSPOT BOX"}, {98, "HOTSPOT CIRCLE"},
    {99, "HOTSPOT ELLIPSE"}, {100, "HOTSPOT POLYGON"}, {101, "HOTSPOT ICON"}, {102, "HOTSPOT SYMBOL"},
}};

// The control's icon: a pen over a page corner, 32 x 32.
os::Handle MakeIcon() {
    os::icon::Image image;
    image.width = image.height = MarkCtrl::kExtent;
    image.bitCount = 32;
    // Both arrays hold width * height entries, 32 * 32 = 1024 here, and the pixel (x, y) lies at y
    // * width + x.
    image.colour.assign(size_t(image.width * image.height), 0x00FFFFFFu);
    image.mask.assign(size_t(image.width * image.height), 0);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t& c = image.colour[size_t(y * image.width + x)];
            if (x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1) c = 0x00808080u;
            // The pen is a band three pixels wide from lower left to upper right: in row 10 its
            // centre is x = 31 - 10 = 21, so 20 to 22 are coloured. The limits 5 to 27 keep it off
            // the border.
            if (std::abs(x - (image.height - 1 - y)) <= 1 && x > 4 && x < 28) c = 0x000000C0u;
        }
    return os::icon::CreateIconFromImage(image);
}

} // namespace

// The result points at a string literal, so the caller must not free it. Codes 3 and 65 both give
// "BOX", so a name cannot be turned back into a code.
const char* MarkTypeName(int32_t code) {
    for (const TypeName& t : kMarkTypeNames)
        if (t.code == code) return t.name;
    return nullptr;
}

int32_t ElementTypeOfTool(int32_t tool) {
    for (const auto& row : MarkToolTable) {
        // A row of two zeros ends the table. Both must be zero: a row with a single zero is still
        // compared.
        if (row[0] == 0 && row[1] == 0) break;
        if (row[0] == tool) return row[1];
    }
    return 0;
}

int32_t ToolOfElementType(int32_t type) {
    for (const auto& row : MarkToolTable) {
        if (row[0] == 0 && row[1] == 0) break;
        if (row[1] == type) return row[0];
    }
    return 0;
}

int32_t ToolOfCommand(int32_t command) {
    for (const auto& row : MarkToolTable) {
        if (row[0] == 0 && row[1] == 0) break;
        // The table holds tool codes of the interface, so each is converted before it is compared
        // with the engine's command. The code returned is the unconverted one.
        if (IMPL_ConvertToolFromAPI(row[0]) == command) return row[0];
    }
    return 0;
}

IUnknown* ControllingOf(MarkCtrl* control) { return static_cast<os::activex::Control*>(control)->Controlling(); }

MarkCtrl::MarkCtrl(IUnknown* outer) : Control(outer, IID_IMarkupEvents, true) {
    ++live;
    ctl::MemberFrame([&] {
        ctl::StartEngine(start_);
        LoadTypeInfo("Can't find Markup type library. Re-register it");
        return S_OK;
    });
}

MarkCtrl::~MarkCtrl() {
    ctl::MemberFrame([&] {
        // The field is nulled before Release runs, so code reached from Release cannot find the
        // old pointer in it.
        if (view_) std::exchange(view_, nullptr)->Release();
        if (document_) std::exchange(document_, nullptr)->Release();
        // The find-text dialog this control may have opened goes with it.
        if (VXHANDLE find = COM_GetFindWnd(); find && win::IsWindow(win::HWND(find)))
            win::SendMessage(win::HWND(find), win::WM_COMMAND, kCancel, 0);
        if (icon_) os::icon::DestroyIcon(std::exchange(icon_, os::Handle(0)));
        // The engine stops last, after the find dialog has had its message, and gets the same
        // record that StartEngine filled in the constructor.
        ctl::StopEngine(start_);
        return S_OK;
    });
    --live;
}

void MarkCtrl::LoadTypeInfo(const char* failureText) {
    Ptr<ITypeLib> lib;
    const TypeLibDesc& d = QUORELMARKUPLib_Library();
    // Asks for version 8.0 of the library in locale 9. The pointer only proves that the library is
    // registered and is dropped on return; LoadInfo does the work for the base class.
    if (FAILED(LoadRegTypeLib(d.libid, 8, 0, 9, lib.put()))) {
        os::dialog::MessageBox(0, failureText, "", os::dialog::MB_OK);
        return;
    }
    // Set only on success. After a failure it stays false, so LoadProperties and ResetState try
    // again and show their own message.
    typeLibLoaded_ = true;
    LoadInfo();
}

HRESULT MarkCtrl::LoadProperties(const os::activex::PropertyBag&) {
    return ctl::MemberFrame([&] {
        if (!typeLibLoaded_) LoadTypeInfo("Can't find type library. Re-register it");
        return S_OK;
    });
}

HRESULT MarkCtrl::ResetState() {
    return ctl::MemberFrame([&] {
        if (!typeLibLoaded_) LoadTypeInfo("Can't find type library. Re-register it");
        return S_OK;
    });
}

OBJ_Object* MarkCtrl::Page() const {
    // The property comes back as an integer that carries the object's address, hence the cast.
    return docwin_ ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, kMarkControlCurrentPage)) : nullptr;
}

OBJ_Object* MarkCtrl::ActiveLayer() const {
    OBJ_Object* page = Page();
    // A page exists only when docwin_ is set, so this one test covers both.
    return page ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin_, page, kMarkControlActiveEdit)) : nullptr;
}

HRESULT MarkCtrl::Availability(int32_t command, int32_t* r) const {
    if (!r) return E_POINTER;
    *r = ctl::CommandAvailability(uint32_t(CSL_CheckCommandEnabling(docwin_, Page(), command, 51)));
    return S_OK;
}

HRESULT MarkCtrl::RunCommand(int32_t command) const {
    return ctl::MapCommandResult(CSU_ToolCommand(docwin_, Page(), command));
}

void MarkCtrl::FireVectorObjectInformation(int32_t objectId, const char* label, bool isGroup) {
    Variant text;
    text.vt = VT_BSTR;
    // A null label becomes a null BSTR, which COM treats as an empty string.
    text.bstrVal = label ? ctl::NewBstr(label) : nullptr;
    // The flag travels as 1, not as the platform's true, as hosts of the control read it.
    Variant group;
    group.vt = VT_BOOL;
    group.boolVal = VARIANT_BOOL(isGroup ? 1 : 0);
    Events().Fire(IMarkupEvents_Id::VectorObjectInformation, {Variant::I4(objectId), std::move(text), group});
}

void MarkCtrl::Command(uint32_t id) {
    if (id == kGroupSelect) tools_.put_ActiveTool(VN_TOOL_SELECT);
}

HRESULT MarkCtrl::BindToViewControl(IDispatch* viewDispatch) {
    return ctl::MemberFrame([&] {
        // The new reference is taken before the old one is given up. Binding the same object again
        // would otherwise let its count reach zero in between. A null argument unbinds.
        if (viewDispatch) viewDispatch->AddRef();
        if (view_) view_->Release();
        view_ = viewDispatch;
        // Cleared first, so a view without a usable window leaves the control unbound and not on
        // the former view's window.
        docwin_ = nullptr;
        // The window is taken once: a later change of the view's window is not followed.
        if (view_) {
            const uint32_t id = ctl::ViewDocwinId(view_);
            OBJ_Object* w = id ? OBJ_GetObjectFromIDTrace(id, __FILE__, __LINE__) : nullptr;
            // The id may name an object of another type; only a document window is kept. The call
            // returns S_OK in either case, so success does not prove that there is a window.
            docwin_ = w && OBJ_GetTypeTrace(w, __FILE__, __LINE__) == OBJ_TYPE_DOCWIN ? w : nullptr;
        }
        return S_OK;
    });
}

HRESULT MarkCtrl::BindToDocumentControl(IDispatch* docDispatch) {
    return ctl::MemberFrame([&] {
        if (docDispatch) docDispatch->AddRef();
        if (document_) document_->Release();
        document_ = docDispatch;
        return S_OK;
    });
}

HRESULT MarkCtrl::get_ErrorMessage(int16_t errorID, BSTR* r) {
    return ctl::MemberFrame([&] { return ctl::EngineErrorText(errorID, r); });
}

HRESULT MarkCtrl::AboutBox() {
    return ctl::MemberFrame([] { return ctl::AboutBox(); });
}

// S_FALSE is the COM answer that an interface gives no rich error information; here it holds for
// every interface id.
HRESULT MarkCtrl::InterfaceSupportsErrorInfo(const IID&) { return S_FALSE; }

// Each cast matters, because the result is a void pointer and the interfaces lie at different
// addresses within the control. IDispatch is answered with IMarkup. No reference is added here.
void* MarkCtrl::LookupOwn(const IID& iid) {
    if (iid == IID_IDispatch || iid == IID_IMarkup) return static_cast<IMarkup*>(this);
    if (iid == IID_IUserTools) return static_cast<IUserTools*>(&tools_);
    if (iid == IID_IVectorEdit) return static_cast<IVectorEdit*>(&edit_);
    if (iid == IID_IVectorProperties) return static_cast<IVectorProperties*>(&properties_);
    if (iid == IID_IBatchTools) return static_cast<IBatchTools*>(&batch_);
    if (iid == IID_IGroupFunctions) return static_cast<IGroupFunctions*>(&groups_);
    if (iid == IID_IHotspots) return static_cast<IHotspots*>(&hotspots_);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

HRESULT MarkCtrl::Activate(win::HWND parent, const win::Rect& rect) {
    // Whatever size the site gives, the control keeps its icon's.
    win::Rect r{rect.left, rect.top, rect.left + kExtent, rect.top + kExtent};
    const HRESULT hr = Control::Activate(parent, r);
    // The window is subclassed once. A second pass would store WindowProc as its own base
    // procedure and make CallWindowProc recurse without end.
    if (SUCCEEDED(hr) && Window() && !baseProc_) {
        // The control's pointer goes in before the procedure is replaced, since WindowProc looks
        // it up for each message.
        win::SetWindowLongPtr(Window(), win::GWLP_USERDATA, reinterpret_cast<intptr_t>(this));
        baseProc_ = reinterpret_cast<win::WndProc>(
            win::SetWindowLongPtr(Window(), win::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&WindowProc)));
    }
    return hr;
}

intptr_t MarkCtrl::WindowProc(win::HWND w, uint32_t message, uintptr_t wp, intptr_t lp) {
    auto* self = reinterpret_cast<MarkCtrl*>(win::GetWindowLongPtr(w, win::GWLP_USERDATA));
    // Covers messages that arrive after the procedure is replaced but before baseProc_ has its
    // value.
    if (!self || !self->baseProc_) return win::DefWindowProc(w, message, wp, lp);
    // The low word of wp holds the command id; the high word, the notification code, is ignored.
    if (message == win::WM_COMMAND && (wp & 0xFFFF) == kGroupSelect) {
        ctl::MemberFrame([&] {
            self->Command(kGroupSelect);
            return S_OK;
        });
        return 0;
    }
    return win::CallWindowProc(self->baseProc_, w, message, wp, lp);
}

void MarkCtrl::OnDraw(os::gdi::HDC dc, const win::Rect& bounds) {
    if (Window()) {
        win::Rect r{};
        win::GetWindowRect(Window(), &r);
        if (r.right - r.left != kExtent || r.bottom - r.top != kExtent)
            win::SetWindowPos(Window(), 0, 0, 0, kExtent, kExtent, win::SWP_NOZORDER | win::SWP_NOMOVE);
    }
    // Made at the first drawing and kept for later ones; the destructor destroys it.
    if (!icon_) icon_ = MakeIcon();
    if (icon_) os::icon::DrawIconEx(dc, bounds.left, bounds.top, icon_, kExtent, kExtent, 0, 0, os::icon::DI_NORMAL);
}

HRESULT RegisterMarkup() {
    // The library descriptor is the one whose libid LoadTypeInfo looks up, so registration and
    // loading must go on using the same one.
    return ctl::RegisterControl<MarkCtrl>(
        {"About Quorel Markup", "Quorel Markup ActiveX Control", 1, ctl::AboutOwner::MainWindow},
        QUORELMARKUPLib_Library());
}

} // namespace vx::mark
