// The comparison window: a second document against the main window's one, overlaid as a
// layer in its own colour or side by side, on document and view controls of its own.
#include <cstdio>

#include "app.h"
#include "commands.h"
#include "compare.h"
#include "os/journal.h"

namespace rt {

using namespace os::com;
namespace forms = os::forms;

namespace {
// Carries one comparison from the choice of a file to its display. MainWindow::CompareCmd stores
// the chosen path and calls Load, which binds the views and runs kwCompare; that opens and imports
// the files, then ends with Resize for the layout and OverlayColours for the colours. When started
// by Load, QuorelDoc1 holds the chosen file and the main window's current file is imported into
// it. Later clicks arrive in ToolbarClick, which switches the layout through OverlayMode.
constexpr int32_t VN_ZOOM_IN = 1, VN_ZOOM_OUT = 2, VN_ZOOM_HORIZFIT = 4, VN_ROTATION_90_CW = 4, VN_TOGGLE = 30, VN_OFF = 0;
constexpr Guid kDocClass{0x895CDC65, 0x8837, 0x11D1, {0x81, 0x09, 0x02, 0x07, 0x01, 0x19, 0x0C, 0x00}};
constexpr Guid kViewClass{0x1120C1B3, 0x8768, 0x11D1, {0x81, 0x08, 0x02, 0x07, 0x01, 0x19, 0x0C, 0x00}};

// A control that was never created yields a null dispatch, the value that also undoes a binding in
// the destructor.
Variant Disp(Ctl& c) { return Variant::OwnDispatch(c.disp ? Ptr<IDispatch>(c.disp.get()).Detach() : nullptr); }
} // namespace

CompareWindow::CompareWindow(MainWindow& owner) : main(owner) {
    form = std::make_unique<forms::Form>("frmCompare", "Compare Documents", 7635, 5655);
    container = std::make_unique<os::activex::Container>(form->hWnd());
    forms::Toolbar& t = form->AddToolbar("tbarview");
    // ToolbarClick branches on these keys, and Load looks up "print" and "color" without testing
    // the result, so those two have to stay in the list.
    for (const char* key : {"print", "zext", "zwin", "zin", "zout", "pan", "rotate", "invert", "sbys", "olay", "compare", "color"}) {
        forms::Button b;
        b.key = b.tag = key;
        t.buttons.push_back(b);
    }
    t.click = [this](forms::Button& b) { ToolbarClick(b.key); };
    form->Status().Add("");
    // On a failed creation the Ctl keeps its name but has no disp and no window; Show and Resize
    // therefore test the window first. The window is asked for after the container has accepted
    // the control.
    auto make = [&](Ctl& c, const char* name, const Guid& clsid, bool windowed) {
        c.name = name;
        Ptr<IUnknown> unk;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unk.put_void())) || !unk) return;
        unk->QueryInterface(IID_IDispatch, c.disp.put_void());
        if (container->Add(unk.get(), os::window::Rect{0, 0, windowed ? 100 : 1, windowed ? 100 : 1}) >= 0) {
            Ptr<os::activex::IVxControl> vx;
            if (SUCCEEDED(unk->QueryInterface(os::activex::IID_IVxControl, vx.put_void()))) c.window = vx->Window();
        }
    };
    make(QuorelDoc1, "QuorelDoc1", kDocClass, false);
    make(QuorelDoc2, "QuorelDoc2", kDocClass, false);
    make(CompareView1, "CompareView1", kViewClass, true);
    make(CompareView2, "CompareView2", kViewClass, true);
}

CompareWindow::~CompareWindow() {
    // The documents go before the views let go of them, so no document keeps a window a view
    // has already destroyed.
    for (Ctl* d : {&QuorelDoc1, &QuorelDoc2})
        PassOver([&] { main.Call(*d, "CloseDocument", {Variant::Bool(false)}); });
    // Both views are unbound before their references and the container go; the document references
    // are dropped last. An error on one view does not keep the other from being unbound.
    for (Ctl* v : {&CompareView1, &CompareView2})
        PassOver([&] { main.Call(*v, "BindToDocumentControl", {Variant::OwnDispatch(nullptr)}); });
    CompareView1.disp = {}, CompareView2.disp = {};
    container.reset();
    QuorelDoc1.disp = {}, QuorelDoc2.disp = {};
    if (form && form->Loaded()) form->Unload();
}

void CompareWindow::Show(bool visible, Ctl& view) {
    // Does nothing for a view that has no window.
    if (view.window) os::window::ShowWindow(view.window, visible ? os::window::SW_SHOW : os::window::SW_HIDE);
}

void CompareWindow::Load() {
    try {
        // Both views stay hidden until kwCompare has something to show in them; a missing file
        // leaves them hidden.
        Show(false, CompareView1);
        Show(false, CompareView2);
        DocColor1 = 0xFF0000, DocColor2 = 255;
        // A reused window would keep colours picked earlier, so the defaults and their label
        // copies are set at each load.
        lblDoc1Color = DocColor1, lblDoc2Color = DocColor2;
        form->FindToolbar("tbarview")->Find("print")->visible = false;
        form->FindToolbar("tbarview")->Find("color")->enabled = true;
        main.Call(CompareView1, "BindToDocumentControl", {Disp(QuorelDoc1)});
        main.Call(CompareView2, "BindToDocumentControl", {Disp(QuorelDoc2)});
        OverlayMode = true;
        form->Show();
        // The chosen file comes first and becomes the opened document; the main window's file
        // comes second and is laid over it. Both bindings above must be in place, since kwCompare
        // asks the view for its page.
        kwCompare(CompareDocument.Path, main.CurrentDocument.Path, true);
    } catch (const forms::Error&) {
    }
}

int32_t CompareWindow::LayerOf(Ctl& doc, int32_t page, int16_t n) {
    // n is the layer's position on the page, counted from 1 by the callers here; the result is the
    // layer's id, which is what SetColor needs.
    return VariantI4(main.Feature(doc, iid::DocContents, "IDocContents", "layerID", {Variant::I4(page), Variant::I2(n)},
                                  DISPATCH_PROPERTYGET));
}
void CompareWindow::SetColor(Ctl& view, int32_t layer, int32_t colour) {
    // Raises when the view refuses the layer, so callers that can go on without the colour wrap
    // the call in PassOver.
    main.Feature(view, iid::LayerDisplay, "ILayerDisplay", "Color", {Variant::I4(layer), Variant::I4(colour)}, DISPATCH_PROPERTYPUT);
}
// Gives the page's id, not its number in the file.
int32_t CompareWindow::ShownPage(Ctl& view) { return VariantI4(main.Get(view, "ActivePageID")); }

void CompareWindow::kwCompare(const std::string& path1, const std::string& path2, bool overlay) {
    const OstrelSYS& sys = OstrelSYS::Instance();
    lblDoc1 = sys.GetTitle(path1);
    lblDoc2 = sys.GetTitle(path2);
    // Checked before anything is closed, so with one file missing the documents already open stay
    // open, though the two titles have changed.
    if (!FileIsPresent(path1) || !FileIsPresent(path2)) {
        forms::MsgBox("Document to Compare does not exist");
        return;
    }
    try {
        // The first comparison has nothing to close, and an error about that must not end the
        // load.
        PassOver([&] { main.Call(QuorelDoc1, "CloseDocument", {Variant::Bool(false)}); });
        PassOver([&] { main.Call(QuorelDoc2, "CloseDocument", {Variant::Bool(false)}); });
        // The base file is opened before the import, which needs the id of the page shown in the
        // view.
        main.Call(QuorelDoc1, "OpenFile", {Variant::Str(path1)});
        Show(true, CompareView1);
        // Adds the file at path as a layer on the page that the view shows at that moment.
        auto import = [&](Ctl& doc, Ctl& view, const std::string& path) {
            main.Feature(doc, iid::DocContents, "IDocContents", "ImportLayer",
                         {Variant::I4(ShownPage(view)), Variant::I2(0), Variant::Str(path)});
        };
        if (overlay) {
            import(QuorelDoc1, CompareView1, path2);
            Show(false, CompareView2);
        } else {
            Show(true, CompareView2);
            main.Call(QuorelDoc2, "OpenFile", {Variant::Str(path2)});
            import(QuorelDoc1, CompareView1, path2);
            import(QuorelDoc2, CompareView2, path1);
        }
        Resize();
        OverlayColours();
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
    }
}

void CompareWindow::OverlayColours() {
    main.Feature(CompareView1, iid::SimplifyView, "ISimplifyView", "Monochrome", {Variant::I4(0), Variant::I4(VN_OFF)},
                 DISPATCH_PROPERTYPUT);
    // A refusal here is passed over, while an error from the layer 1 colour below reaches
    // kwCompare and is shown to the user.
    PassOver([&] { SetColor(CompareView1, 0, DocColor1); });
    OverlayMode = true;
    const int32_t page = ShownPage(CompareView1);
    SetColor(CompareView1, LayerOf(QuorelDoc1, page, 1), DocColor2);
    // Stays 0 when the count cannot be read, and layer 2 is then left alone. With two layers on
    // the page, layer 1 has DocColor2 and layer 2 has DocColor1.
    int32_t layers = 0;
    PassOver([&] { layers = VariantI4(main.Get(QuorelDoc1, "NumberOfLayers", {Variant::I4(page)})); });
    if (layers > 1) SetColor(CompareView1, LayerOf(QuorelDoc1, page, 2), DocColor1);
}

void CompareWindow::CompareRight() {
    // The inner PassOver calls let a refused colour go by, but a failure to read or colour layer 1
    // in the first view ends the block, including the copy of the visible area.
    PassOver([&] {
        PassOver([&] { SetColor(CompareView1, 0, DocColor2); });
        const int32_t layer1 = LayerOf(QuorelDoc1, ShownPage(CompareView1), 1);
        SetColor(CompareView1, layer1, DocColor1);
        PassOver([&] { SetColor(CompareView2, layer1, DocColor1); });
        PassOver([&] { SetColor(CompareView2, LayerOf(QuorelDoc2, ShownPage(CompareView2), 1), DocColor2); });
        CopyVisibleArea(CompareView2, CompareView1);
    });
    // Stands outside the block, so the colour button goes off even when the recolouring failed.
    form->FindToolbar("tbarview")->Find("color")->enabled = false;
}

void CompareWindow::CopyVisibleArea(Ctl& from, Ctl& to) {
    // A hidden target is left as it is.
    if (!to.window || !os::window::IsWindowVisible(to.window)) return;
    PassOver([&] {
        // The Ref variants point at these locals, so they must outlive the first call. The type
        // read from one view is handed back with the corners, so the numbers are taken in the same
        // terms by the other. If the read raises, nothing is set.
        int32_t type = 0;
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        main.Feature(from, iid::ScaleScroll, "IScaleScrollRotation", "GetVisiblePageArea",
                     {Variant::I4(0), Variant::Ref(VT_I4, &type), Variant::Ref(VT_I4, &x1), Variant::Ref(VT_I4, &y1),
                      Variant::Ref(VT_I4, &x2), Variant::Ref(VT_I4, &y2)});
        main.Feature(to, iid::ScaleScroll, "IScaleScrollRotation", "SetVisiblePageArea",
                     {Variant::I4(0), Variant::I4(type), Variant::I4(x1), Variant::I4(y1), Variant::I4(x2), Variant::I4(y2)});
    });
}

void CompareWindow::Resize() {
    // Twips. On a form 7635 by 5655 the overlay view is 7435 by 4255. Side by side, W / 2 is 3817,
    // so both views are 3617 wide; the first ends at 3717 and the second starts at 3897, a gap of
    // 180.
    const int32_t W = form->Width(), H = form->Height();
    PassOver([&] {
        if (OverlayMode) {
            Show(false, CompareView2);
            if (CompareView1.window) form->Place(CompareView1.window, 100, 780, W - 200, H - 1400);
        } else {
            if (CompareView1.window) form->Place(CompareView1.window, 100, 780, W / 2 - 200, H - 1400);
            if (CompareView2.window) form->Place(CompareView2.window, W / 2 + 80, 780, W / 2 - 200, H - 1400);
            Show(true, CompareView2);
        }
    });
    form->Status().PanelAt(1).width = W - 600;
}

void CompareWindow::ToolbarClick(const std::string& key) {
    // The zoom keys act on the first view. Rotate and invert go to both, each with its own
    // PassOver, so an error in one view does not keep the other from turning.
    PassOver([&] {
        if (key == "compare") main.Feature(CompareView1, iid::LayerDisplay, "ILayerDisplay", "LayerCompareDialog", {});
        else if (key == "zext") main.Let(CompareView1, "ZoomLevel", {Variant::I4(0), Variant::I4(VN_ZOOM_HORIZFIT)});
        else if (key == "zin") main.Let(CompareView1, "ZoomLevel", {Variant::I4(0), Variant::I4(VN_ZOOM_IN)});
        else if (key == "zout") main.Let(CompareView1, "ZoomLevel", {Variant::I4(0), Variant::I4(VN_ZOOM_OUT)});
        else if (key == "rotate")
            for (Ctl* v : {&CompareView1, &CompareView2})
                PassOver([&] { main.Let(*v, "Rotation", {Variant::I4(0), Variant::I4(VN_ROTATION_90_CW)}); });
        else if (key == "invert")
            for (Ctl* v : {&CompareView1, &CompareView2})
                PassOver([&] { main.Let(*v, "Invert", {Variant::I4(0), Variant::I4(VN_TOGGLE)}); });
        else if (key == "olay") OverlayMode = true, Resize();
        else if (key == "sbys") OverlayMode = false, Resize(), CompareRight();
        else if (key == "color") {
            main.Feature(CompareView1, iid::LayerDisplay, "ILayerDisplay", "LayerColorDialog", {});
            DocColor1 = VariantI4(main.Feature(CompareView1, iid::LayerDisplay, "ILayerDisplay", "Color",
                                               {Variant::I4(LayerOf(QuorelDoc1, ShownPage(CompareView1), 1))}, DISPATCH_PROPERTYGET));
            Resize();
        } else if (key == "print") main.Call(CompareView1, "PrintDialog");
    });
}

// ---- the main window's side ----
void MainWindow::CompareCmd() {
    try {
        forms::CommonDialog d;
        d.DialogTitle = "Compare Document";
        const std::string e = CurrentDocument.Extension;
        // Offers files of the same kind as the open one: with Extension "tif" the filter reads
        // "tif Images|*.tif".
        d.Filter = e + " Images|*." + e;
        d.FileName.clear();
        // Cancel raises before compare_ is touched, so an earlier comparison window stays.
        d.CancelError = true;
        d.owner = form_->hWnd();
        d.ShowOpen();
        compare_ = std::make_unique<CompareWindow>(*this);
        // Load passes this path on to kwCompare, so it has to be set first.
        compare_->CompareDocument.Path = d.FileName;
        compare_->Load();
    } catch (const forms::Error&) {
    }
}

} // namespace rt
