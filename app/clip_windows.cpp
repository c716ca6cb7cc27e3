// The clipboard image windows: each holds a document, a view and a markup control of its
// own. frmClip opens an image and copies it to the clipboard as an embedded document;
// frmClipSave starts an empty document, pastes the clipboard onto a new markup layer and
// frames it with a box.
#include "clip.h"

#include "commands.h"

namespace rt {

using namespace os::com;
namespace forms = os::forms;

namespace {
// Runs both clipboard windows from one class, with saveBoard choosing the behaviour. The
// constructor builds the form and its controls, Load binds them, adds a markup layer and then
// copies an opened image out or takes the clipboard in, and the menu handlers work on the same
// controls later. Control calls go through the owning MainWindow and fail as forms::Error, which
// PassOver drops and the command handlers catch. MainWindow keeps a single window in clip_, so
// opening either kind closes the one before it.
constexpr int32_t VN_LAYER_EDIT = 2, VN_TOOL_COPY = 2, VN_UNITS_INCH = 1, VN_LINE_SOLID = 1, VN_JOIN_ROUND = 1,
                  VN_FILL_TRANSPARENT = 1, kNewAndVisible = 20, kFrameColour = 0x7F0000;
// The document and view ids are repeated in compare_window.cpp, so a change of control class has
// to be made in both files.
constexpr Guid kDocClass{0x895CDC65, 0x8837, 0x11D1, {0x81, 0x09, 0x02, 0x07, 0x01, 0x19, 0x0C, 0x00}};
constexpr Guid kViewClass{0x1120C1B3, 0x8768, 0x11D1, {0x81, 0x08, 0x02, 0x07, 0x01, 0x19, 0x0C, 0x00}};
constexpr Guid kMarkupClass{0xCA5948FA, 0xE0F8, 0x11D1, {0x9A, 0x59, 0x00, 0x00, 0x92, 0x9B, 0x58, 0xF0}};
// Kept as text, not as a Guid, because MainWindow::Feature takes its interface ids as strings,
// like those in the iid namespace.
constexpr const char* kBatchTools = "{CA5948FB-E0F8-11D1-9A59-0000929B58F0}";

// A control that could not be created gives a null dispatch, the same value the destructor passes
// to undo a binding.
Variant Disp(Ctl& c) { return Variant::OwnDispatch(c.disp ? Ptr<IDispatch>(c.disp.get()).Detach() : nullptr); }
} // namespace

// Label and pattern alternate between the bars, so entries have to be added or removed in pairs.
// The open filter starts with these same three pairs.
const char* const kClipSaveFilter =
    "TIFF Images (tif,tiff)|*.tif;*.tiff|Cals (Type1/2 Mil-STD-1840b) (cg4,cal,mil,tg4)|*.cg4;*.cal;*.mil;*.tg4|"
    "CALS MIL-PRF 28002B|*.cal|";
const char* const kClipOpenFilter =
    "TIFF Images (tif,tiff)|*.tif;*.tiff|Cals (Type1/2 Mil-STD-1840b) (cg4,cal,mil,tg4)|*.cg4;*.cal;*.mil;*.tg4|"
    "CALS MIL-PRF 28002B|*.cal|Edmics (C4)|*.c4|Runlength (rle,rlc)|*.rle, *.rlc|Calcomp (ccrf)|*.ccrf|";

ClipWindow::ClipWindow(MainWindow& owner, bool board) : main(owner), saveBoard(board) {
    // The size is in twips, the unit Resize works in; the rectangles given to the container below
    // are separate from it and are only starting sizes.
    form = std::make_unique<forms::Form>(board ? "frmClipSave" : "frmClip", "Ostrel Plenodraw", 4065, 3405);
    container = std::make_unique<os::activex::Container>(form->hWnd());
    forms::MenuItem* file = &form->AddMenu("mnuFile", "File");
    form->AddMenu("mnuSaveAs", "Save as", "", file).click = [this](forms::MenuItem&) { SaveAsCmd(); };
    form->AddMenu("mnuClose", "Close", "", file).click = [this](forms::MenuItem&) { CloseCmd(); };
    forms::MenuItem* edit = &form->AddMenu("mnuEdit", "Edit");
    form->AddMenu("mnuCopy", "Copy", "Ctrl+C", edit).click = [this](forms::MenuItem&) { CopyCmd(); };
    form->AddMenu("mnuCopyAll", "Copy All to Clipboard", "", edit).click = [this](forms::MenuItem&) { CopyAllCmd(); };
    form->AddMenu("mnuMeasure", "Measure", "", edit).click = [this](forms::MenuItem&) { MeasureCmd(); };
    form->Status().Add("");
    form->onResize = [this] { Resize(); };
    // Creates one control and fills its Ctl. A failed creation returns early with the name set but
    // disp and window empty, which is why later code tests ClipView.window before using it. The
    // view starts at 100 by 100 until Resize places it, while the document and markup controls get
    // 1 by 1.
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
    make(Doc, board ? "CopyDoc1" : "ClipDoc1", kDocClass, false);
    make(ClipView, "ClipView", kViewClass, true);
    make(ClipMarkup, "ClipMarkup", kMarkupClass, false);
}

ClipWindow::~ClipWindow() {
    // As the comparison window: the document closes before the view lets go of it.
    PassOver([&] { main.Call(Doc, "CloseDocument", {Variant::Bool(false)}); });
    // The markup control is bound to the view and to the document, so both ties are cut before the
    // view loses its own document. Each call has its own PassOver, so an error in one does not
    // keep the rest from running.
    PassOver([&] { main.Call(ClipMarkup, "BindToViewControl", {Variant::OwnDispatch(nullptr)}); });
    PassOver([&] { main.Call(ClipMarkup, "BindToDocumentControl", {Variant::OwnDispatch(nullptr)}); });
    PassOver([&] { main.Call(ClipView, "BindToDocumentControl", {Variant::OwnDispatch(nullptr)}); });
    // The references to the markup and view controls go before the container that hosts them, and
    // the document's goes after it.
    ClipMarkup.disp = {}, ClipView.disp = {};
    container.reset();
    Doc.disp = {};
    // CloseCmd may have unloaded the form already, hence the test.
    if (form && form->Loaded()) form->Unload();
}

void ClipWindow::Bind() {
    // The view gets its document before the markup control is tied to that same view.
    main.Call(ClipView, "BindToDocumentControl", {Disp(Doc)});
    main.Call(ClipMarkup, "BindToDocumentControl", {Disp(Doc)});
    main.Call(ClipMarkup, "BindToViewControl", {Disp(ClipView)});
}

void ClipWindow::NewMarkupLayer() {
    // The layer is made on the page the view shows, so a document must be open and bound by now.
    const int32_t page = VariantI4(main.Get(ClipView, "ActivePageID"));
    main.Feature(Doc, iid::DocContents, "IDocContents", "NewLayer", {Variant::I4(page), Variant::I4(VN_LAYER_EDIT)});
    // NewLayer's result is not used; the id is read back as the newest object. Nothing that
    // creates another object may come between the two calls, or ActiveLayer would name the wrong
    // one.
    ActiveLayer = VariantI4(main.Get(Doc, "NewestObjectID"));
    main.Let(ClipMarkup, "ActiveLayer", {Variant::I4(ActiveLayer)});
}

void ClipWindow::Load() {
    if (!saveBoard) {
        // A cancelled dialog or a control's error ends the load where it came.
        try {
            if (ClipView.window) os::window::ShowWindow(ClipView.window, os::window::SW_SHOW);
            Bind();
            forms::CommonDialog d;
            d.DialogTitle = "Open Image to Paste";
            d.InitDir = ProgramFolder();
            d.Filter = kClipOpenFilter;
            // Makes Cancel raise an error, which skips the Show below, so a cancelled choice
            // leaves the form unshown.
            d.CancelError = true;
            d.FileName.clear();
            d.owner = form->hWnd();
            d.ShowOpen();
            if (d.FileName.empty()) {
                forms::MsgBox("No File was Chosen", forms::vbExclamation);
            } else {
                main.Call(Doc, "OpenFile", {Variant::Str(d.FileName)});
            }
            form->Show();
            // Resize returns at once while the form is not loaded, so it has to follow Show.
            Resize();
            NewMarkupLayer();
            // CopyCmd catches its own errors and shows them, unlike the steps above, whose errors
            // end in the silent catch here.
            CopyCmd();
        } catch (const forms::Error&) {
        }
        return;
    }
    try {
        if (ClipView.window) os::window::ShowWindow(ClipView.window, os::window::SW_SHOW);
        // The document is created before Bind, and NewMarkupLayer further down needs its page.
        main.Feature(Doc, iid::DocContents, "IDocContents", "NewDocument", {});
        Bind();
        form->Show();
        Resize();
        NewMarkupLayer();
        // An empty clipboard fails inside the markup control: the frame still goes on.
        PassOver([&] { main.Call(ClipMarkup, "Paste"); });
        // PlaceBox takes the layer id that NewMarkupLayer stored in ActiveLayer, so it cannot move
        // above that call. The box comes after the paste, and a refused box leaves the pasted
        // content in place.
        PassOver([&] {
            main.Feature(ClipMarkup, kBatchTools, "IBatchTools", "PlaceBox",
                         {Variant::I4(ActiveLayer), Variant::I4(kNewAndVisible), Variant::I4(0), Variant::I4(0), Variant::R8(0),
                          Variant::R8(0), Variant::R8(0), Variant::R8(0), Variant::R8(0.005), Variant::I4(VN_UNITS_INCH),
                          Variant::I4(kFrameColour), Variant::I4(kFrameColour), Variant::I4(VN_LINE_SOLID),
                          Variant::I4(VN_JOIN_ROUND), Variant::I4(VN_FILL_TRANSPARENT)});
        });
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
    }
}

void ClipWindow::CopyCmd() {
    try {
        // Makes copy the active tool before the document is copied; CopyAllCmd copies without
        // touching the tool. Load also calls this method, right after making the markup layer.
        main.Feature(ClipMarkup, iid::UserTools, "IUserTools", "ActiveTool", {Variant::I4(VN_TOOL_COPY)}, DISPATCH_PROPERTYPUT);
        main.Call(ClipView, "CopyDocumentToOleObject");
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
    }
}

void ClipWindow::CopyAllCmd() {
    try {
        if (!saveBoard) {
            // The refresh applies to the image window; the copy-board window goes straight to the
            // copy.
            main.Call(ClipView, "Refresh");
            // The view ignores the put; kept for the order of the calls.
            PassOver([&] { main.Let(ClipView, "CopyDocumentToOleObjectAvailability", {Variant::I4(2)}); });
        }
        main.Call(ClipView, "CopyDocumentToOleObject");
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
    }
}

void ClipWindow::MeasureCmd() {
    // Both windows have the Measure entry, but it acts in the image window alone.
    if (saveBoard) return;
    PassOver([&] { main.Call(ClipView, "ActivateMeasureTool"); });
}

void ClipWindow::SaveAsCmd() {
    try {
        forms::CommonDialog d;
        d.DialogTitle = saveBoard ? "Save copyboard Image " : "Save Clipboard Image ";
        d.Filter = kClipSaveFilter;
        // Cancel raises, and the empty catch at the end turns it into no action and no message.
        d.CancelError = true;
        d.FileName = saveBoard ? "OstrelClip.tif" : "";
        d.owner = form->hWnd();
        d.ShowSave();
        if (d.FileName.empty()) {
            forms::MsgBox("No File was Chosen", forms::vbExclamation);
            return;
        }
        // The copy-board window only asks; the image window saves through the engine's own
        // save-as dialog, which asks for the name again.
        if (!saveBoard) main.Call(Doc, "SaveAsDialog", {Variant::Bool(false)});
    } catch (const forms::Error&) {
    }
}

void ClipWindow::CloseCmd() {
    // Unloads the form but keeps this object and its controls, which live until clip_ is reset by
    // the next clipboard command or by its owner.
    if (form && form->Loaded()) form->Unload();
}

void ClipWindow::Resize() {
    if (!form || !form->Loaded() || !ClipView.window) return;
    // The status bar reports pixels while Place works in twips. For a form 4065 by 3405 with a
    // status bar of 300 twips, the view becomes 3965 wide and 3405 - 300 - 650 = 2455 high.
    const int32_t statusH = forms::ToTwipsY(form->Status().HeightPx());
    PassOver([&] { form->Place(ClipView.window, 5, 5, form->Width() - 100, form->Height() - statusH - 650); });
}

// ---- the main window's side ----
void MainWindow::CopyToFileCmd() {
    // The old window is destroyed first, closing its document and unloading its form, before the
    // new one is built. Assigning alone would build the new window while the old one still
    // existed.
    clip_.reset();
    clip_ = std::make_unique<ClipWindow>(*this, true);
    clip_->Load();
}

void MainWindow::ClipImageCmd() {
    // Same order as in CopyToFileCmd, and the same clip_ slot.
    clip_.reset();
    clip_ = std::make_unique<ClipWindow>(*this, false);
    clip_->Load();
}

} // namespace rt
