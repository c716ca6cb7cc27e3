// The main window: its controls, menus, bars and panels, start-up, layout, the bar states,
// the save prompt and the way out.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app.h"
#include "batch.h"
#include "clip.h"
#include "commands.h"
#include "compare.h"
#include "host.h"
#include "os/journal.h"
#include "os/process.h"

namespace rt {

using namespace os::com;
namespace forms = os::forms;

namespace {

// All eleven fields must be read, or *g stays unchanged. The field widths keep each number within
// the type it is cast to: four hex digits for 16 bits, two for a byte.
bool ParseGuid(const char* s, Guid* g) {
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    if (sscanf(s, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
               &b[7]) != 11)
        return false;
    g->data1 = d1, g->data2 = uint16_t(d2), g->data3 = uint16_t(d3);
    for (int i = 0; i < 8; ++i) g->data4[i] = uint8_t(b[i]);
    return true;
}

// Ties a control's member in MainWindow to its class id and to the files that may supply the
// class, tried in the order listed.
struct ControlFile {
    Ctl MainWindow::*member;
    const char* name;
    std::vector<const char*> files;
    const char* clsid;
};

// The application's own files open with the desktop's viewer; headless only the journal
// sees it.
bool g_presented = false;

} // namespace

void SetPresented(bool on) { g_presented = on; }
bool Presented() { return g_presented; }

// Whether the desktop's opener took the file: it ends at once, failing, when nothing can open
// it; a viewer it runs in the foreground is left running after a short wait.
bool OpenOwnFile(const std::string& path) {
    // Headless counts as success, so ShellOpen shows no message that nothing could open the file.
    if (!g_presented) {
        os::journal::Record("spawn", "xdg-open " + os::journal::Quote(path) + " (headless: not started)");
        return true;
    }
    os::process::StartInfo info;
    info.program = "xdg-open";
    info.args = {path};
    os::Handle h = os::process::Start(info);
    if (!h) return false;
    constexpr uint32_t kOpenerAnswerMs = 2000;
    // The exit code counts only if the opener ended within the 2000 ms; one that is still running
    // is taken as a success.
    const bool failed = os::process::Wait(h, kOpenerAnswerMs) && os::process::ExitCode(h) != 0;
    os::process::Close(h);
    return !failed;
}

// The order matters: the bars and menus exist before they are wired, the handlers are set before
// the form is shown, and Load comes last because it shows the form, binds the controls and may
// open a file.
MainWindow::MainWindow(const StartOptions& options) {
    forms::SetAppTitle(kTitle);
    form_ = std::make_unique<forms::Form>("frmMain", kTitle, 15360, 11520);
    form_->KeyPreview = true;
    if (options.width > 0 && options.height > 0) {
        os::window::Rect outer{}, client{};
        os::window::GetWindowRect(form_->hWnd(), &outer);
        os::window::GetClientRect(form_->hWnd(), &client);
        // The options give the size of the client area, while MoveWindow wants the outer size.
        // With an outer width of 1000 and a client width of 990, a request for 800 makes the
        // window 810 wide.
        const int32_t extraW = (outer.right - outer.left) - client.right, extraH = (outer.bottom - outer.top) - client.bottom;
        os::window::MoveWindow(form_->hWnd(), 0, 0, options.width + extraW, options.height + extraH, false);
    }
    BuildMenus();
    BuildBars();
    WireToolMenus();
    WireEditMenus();
    cmdList_ = std::make_unique<kwCommands>();
    FillCommandTable(*cmdList_);
    form_->onKeyDown = [this](uint8_t vk, int shift, bool* handled) { KeyDown(vk, shift, handled); };
    form_->onKeyPress = [this](char ch, bool* handled) {
        KeyPress(ch);
        *handled = true;
    };
    container_ = std::make_unique<os::activex::Container>(form_->hWnd());
    CreateControls();
    form_->onResize = [this] { SizeControls(10); };
    form_->onDrop = [this](const std::vector<std::string>& files) { DropCmd(files); };
    form_->onMessage = [this](os::window::HWND to, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) {
        // The wheel goes to the focus window, which is the form more often than not: the page
        // in the view scrolls whichever has the focus.
        if (message == os::window::WM_MOUSEWHEEL && QuorelX.window && to != QuorelX.window &&
            os::window::IsWindowVisible(QuorelX.window) && !CurrentDocument.Path.empty()) {
            *result = os::window::SendMessage(QuorelX.window, message, wParam, lParam);
            return true;
        }
        // Every other message is offered to OnFrameMessage, whose false leaves it to the form.
        return OnFrameMessage(to, message, wParam, lParam, result);
    };
    form_->onQueryUnload = [this](bool* cancel) {
        // ended_ is already true when the unload comes from Exit, so the user is not asked about
        // changes a second time.
        if (!ended_ && !UnloadAll()) *cancel = true;
    };
    // Client programs of this user find the engine through a window of its frame's class;
    // the document windows they open show in the view's place, over the view.
    clientArea_ = os::window::CreateWindowEx(0, "MDICLIENT", "", os::window::WS_CHILD | os::window::WS_CLIPCHILDREN, 0, 0,
                                             1, 1, form_->hWnd(), 0, 0, nullptr);
    // 0 takes the form's place when the client area could not be created.
    clientWindow_ = vxhost::PublishClientWindow(kTitle, clientArea_ ? form_->hWnd() : 0);
    // And through COM: the engine's automation objects, which other processes' clients create.
    vxhost::StartAutomation("");
    Load(options.commandLine);
}

// The helper objects go first, then automation, so that no outside client is served while the
// windows and controls are taken down.
MainWindow::~MainWindow() {
    about_.reset();
    commands_.reset();
    batch_.reset();
    compare_.reset();
    clip_.reset();
    vxhost::StopAutomation();
    if (clientWindow_) os::window::DestroyWindow(clientWindow_);
    // Client programs' documents go with their windows while the engine is still there.
    if (clientArea_) os::window::DestroyWindow(clientArea_);
    // Their documents go while the engine is still there.
    CloseFrameWindows();
    // The container was made on the form's window, so it has to be released before form_ is.
    ReleaseControls();
    form_.reset();
}

namespace {
// CreateControls works in this order, so the document control comes before those that are bound to
// it. Where two spellings of a file are listed, both are tried, because file names here are
// case-sensitive.
const ControlFile kFiles[] = {
        {&MainWindow::QuorelDoc1, "QuorelDoc1", {"Docpane.so"}, "{895CDC65-8837-11D1-8109-020701190C00}"},
        {&MainWindow::QuorelX, "QuorelX", {"VIEW.so"}, "{1120C1B3-8768-11D1-8108-020701190C00}"},
        {&MainWindow::QuorelEdit1, "QuorelEdit1", {"EDIT.so", "Edit.so"}, "{22B7B2BE-4EFA-11D2-81FC-0000D1108734}"},
        {&MainWindow::QuorelMarkup1, "QuorelMarkup1", {"MARK.so", "Mark.so"}, "{CA5948FA-E0F8-11D1-9A59-0000929B58F0}"},
        {&MainWindow::QuorelMeasure1, "QuorelMeasure1", {"measpane.so"}, "{C3046A11-F09A-11D5-B28E-0001032FEFD8}"},
        {&MainWindow::QuorelConfiguration1, "QuorelConfiguration1", {"cfgpane.so"}, "{C8B15BE3-E8D8-11D1-818A-0000D1108734}"},
        {&MainWindow::QuorelSolidpane1, "QuorelSolidpane1", {"Solidpane.so"}, "{C1BF4570-AB54-11D4-B22B-0000929B7891}"},
};
} // namespace

void RevokeControlClasses() {
    // The registry holds each class's factory until it is revoked.
    for (const ControlFile& f : kFiles) {
        Guid clsid;
        if (ParseGuid(f.clsid, &clsid)) RevokeClassObject(clsid);
    }
}

// For each entry the class is asked for first, then after each candidate file is loaded, until one
// attempt succeeds. A control that cannot be made keeps an empty disp, which Call, Get, Let and
// Feature treat as "do nothing", so the program runs without it.
void MainWindow::CreateControls() {
    const std::string dir = ProgramFolder();
    for (const ControlFile& f : kFiles) {
        Ctl& c = this->*f.member;
        c.name = f.name;
        Guid clsid;
        if (!ParseGuid(f.clsid, &clsid)) continue;
        // A class already registered (by a file loaded before) needs no file.
        Ptr<IUnknown> unk;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unk.put_void());
        for (const char* file : f.files) {
            if (SUCCEEDED(hr)) break;
            const std::string path = dir + "/" + file;
            if (!std::filesystem::exists(path)) continue;
            HRESULT loaded = S_OK;
            // The library handle is kept in libraries_; the class is then asked for again, since
            // loading the file may have registered it.
            if (os::Handle lib = LoadControlLibrary(path, &loaded)) libraries_.push_back(lib);
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unk.put_void());
        }
        if (FAILED(hr) || !unk) {
            // An absent control is noted in the journal and is no error; DisableAbsentControls
            // later greys what depends on the edit and markup controls.
            os::journal::Record("control", std::string(f.name) + " absent");
            continue;
        }
        unk->QueryInterface(IID_IDispatch, c.disp.put_void());
        const bool isView = f.member == &MainWindow::QuorelX;
        HRESULT added = S_OK;
        // These sizes are only for the start: SizeControls gives the view its real place, and the
        // other controls' windows are hidden below.
        const int site = container_->Add(unk.get(), os::window::Rect{0, 0, isView ? 100 : 1, isView ? 100 : 1}, &added);
        if (site >= 0) {
            // The drawing reaches the window only through the view's events.
            if (isView) {
                os::activex::EventSink& sink = container_->Sink(site);
                sink.On(2, [this](std::vector<Variant>&) { OnVectorObjectPlaced(); });
                sink.On(6, [this](std::vector<Variant>&) { OnSelectVectorObject(); });
                // PrintComplete: the document window and whether the run failed.
                sink.On(5, [this](std::vector<Variant>& a) {
                    // The second argument is taken as a 16-bit or 32-bit integer. If it is missing
                    // or of another type, the state is 1: one argument alone gives 1, a second
                    // argument of VT_I2 0 gives 0.
                    const int16_t state = a.size() < 2 ? 1 : a[1].vt == VT_I2 ? a[1].iVal : a[1].vt == VT_I4 ? int16_t(a[1].lVal) : 1;
                    OnPrintComplete(state);
                });
                sink.On(-600, [](std::vector<Variant>&) {});
            }
            if (f.member == &MainWindow::QuorelEdit1)
                container_->Sink(site).On(1, [this](std::vector<Variant>&) { OnNewestPageID(); });
            Ptr<os::activex::IVxControl> vx;
            // A control without this interface gets no window here, so code that places or shows a
            // control tests c.window first.
            if (SUCCEEDED(unk->QueryInterface(os::activex::IID_IVxControl, vx.put_void()))) c.window = vx->Window();
            if (c.window && !isView) os::window::ShowWindow(c.window, os::window::SW_HIDE);
        }
    }
}

// Run by the destructor while form_ still exists. The view is unbound, the references are dropped,
// the container goes, and the document control is let go last, after everything that was bound to
// it.
void MainWindow::ReleaseControls() {
    // The view lets go of the document first; the engine stops with the last control.
    if (QuorelX.Present()) {
        try {
            // A null dispatch undoes the binding made in BindControls. An error here is swallowed
            // so that the rest of the release still takes place.
            forms::CallByName(QuorelX.disp.get(), "BindToDocumentControl", {Variant::OwnDispatch(nullptr)});
        } catch (const forms::Error&) {
        }
    }
    for (Ctl* c : {&QuorelSolidpane1, &QuorelMeasure1, &QuorelMarkup1, &QuorelEdit1, &QuorelX, &QuorelConfiguration1})
        c->disp = {};
    container_.reset();
    QuorelDoc1.disp = {};
    // Messages posted during the release are handled now, while the form's window is still there.
    os::window::PumpMessages();
}

// Call, Get and Let share one rule: an absent control is skipped without a record or an error, and
// Call and Get then return an empty Variant. Code that needs a real answer must test Present()
// first.
Variant MainWindow::Call(Ctl& c, const std::string& member, std::vector<Variant> args) {
    if (!c.Present()) return {};
    forms::RecordCall(c.name, member);
    return forms::CallByName(c.disp.get(), member, std::move(args));
}
Variant MainWindow::Get(Ctl& c, const std::string& member, std::vector<Variant> args) {
    if (!c.Present()) return {};
    forms::RecordCall(c.name, member);
    return forms::GetByName(c.disp.get(), member, std::move(args));
}
void MainWindow::Let(Ctl& c, const std::string& member, std::vector<Variant> args) {
    if (!c.Present()) return;
    // The "=" marks the entry as a property being set, to tell it from a call or a read.
    forms::RecordCall(c.name, member + "=");
    forms::LetByName(c.disp.get(), member, std::move(args));
}
// Reaches a member on a second interface of the control, found by its id. An absent control gives
// an empty Variant, but a present one that lacks the interface raises error 430. kind picks a
// property set, a property read or, for any other value, a method call.
Variant MainWindow::Feature(Ctl& c, const char* iidText, const std::string& iface, const std::string& member,
                            std::vector<Variant> args, uint16_t kind) {
    if (!c.Present()) return {};
    Guid iid;
    Ptr<IDispatch> feature;
    if (!ParseGuid(iidText, &iid) || FAILED(c.disp->QueryInterface(iid, feature.put_void())) || !feature)
        forms::Raise(430, "Class does not support Automation or does not support expected interface", iface);
    forms::RecordCall(c.name, iface + "." + member + (kind == DISPATCH_PROPERTYPUT ? "=" : ""));
    if (kind == DISPATCH_PROPERTYPUT) {
        forms::LetByName(feature.get(), member, std::move(args));
        return {};
    }
    if (kind == DISPATCH_PROPERTYGET) return forms::GetByName(feature.get(), member, std::move(args));
    return forms::CallByName(feature.get(), member, std::move(args));
}

// Does by hand what Feature leaves to CallByName, because the caller wants the HRESULT: success
// codes other than S_OK come back as they are, and failures are raised. An absent control also
// gives S_FALSE.
HRESULT MainWindow::FeatureResult(Ctl& c, const char* iidText, const std::string& iface, const std::string& member) {
    if (!c.Present()) return S_FALSE;
    Guid iid;
    Ptr<IDispatch> feature;
    if (!ParseGuid(iidText, &iid) || FAILED(c.disp->QueryInterface(iid, feature.put_void())) || !feature)
        forms::Raise(430, "Class does not support Automation or does not support expected interface", iface);
    forms::RecordCall(c.name, iface + "." + member);
    // Each char becomes one UTF-16 unit, which is right for ASCII member names. names points into
    // this string, so it must live until GetIDsOfNames returns.
    std::u16string wide(member.begin(), member.end());
    const OLECHAR* names[] = {wide.c_str()};
    DISPID id = 0;
    HRESULT hr = feature->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) forms::Raise(438, "Object doesn't support this property or method", iface);
    DispParams p;
    Variant result;
    ExcepInfo excep;
    uint32_t argErr = 0;
    hr = feature->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &p, &result, &excep, &argErr);
    if (FAILED(hr)) forms::Raise(hr, "Automation error", iface);
    return hr;
}

void MainWindow::Report(const std::string& prefix, const forms::Error& e, uint32_t flags) {
    forms::MsgBox(prefix + e.description, flags);
}

// ---- menus ----
void MainWindow::BuildMenus() {
    forms::Form& f = *form_;
    // The two flags are enabled, then visible: "false, true" is a greyed item, "true, false" a
    // hidden one that would work once shown.
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool enabled, visible;
    };
    auto add = [&](forms::MenuItem* parent, std::initializer_list<Row> rows) {
        for (const Row& r : rows) {
            forms::MenuItem& m = f.AddMenu(r.name, r.caption, r.shortcut, parent);
            m.enabled = r.enabled;
            m.visible = r.visible;
        }
    };
    // One counter serves all the menus, so names stay unique: File takes mnuSep1 to mnuSep4 and
    // Edit starts at mnuSep5. A separator added in between renumbers those after it.
    int sep = 0;
    auto separator = [&](forms::MenuItem* parent, bool visible = true) {
        forms::MenuItem& m = f.AddMenu("mnuSep" + std::to_string(++sep), "-", "", parent);
        m.visible = visible;
    };
    forms::MenuItem* file = &f.AddMenu("mnuFile", "&File");
    add(file, {{"mnuOPenFile", "&Open...", "Ctrl+O", true, true}, {"mnuCloseFile", "&Close", "", false, true}});
    separator(file);
    add(file, {{"mnuSaveBatch", "Load First in Batch", "", false, true}, {"mnuBatch", "Batch Manager...", "", true, true}});
    separator(file);
    add(file, {{"mnuSave", "&Save", "Ctrl+S", false, true},
               {"mnuSaveAs", "Save &As..", "", false, true},
               {"mnuExporttoPDF", "Export Page to PDF", "", false, true}});
    separator(file);
    add(file, {{"mnuPrinterSetup", "P&rinter Setup...", "", true, true},
               {"mnuprint", "&Print...", "Ctrl+P", false, true},
               {"mnuSaveasDXF", "Save as DXF", "", false, false},
               {"mnuFileProperties", "Properties", "", false, true}});
    // Five items share one name and differ by index: 0 is the dash above the list and has no
    // click, 1 to 4 stand for files. All start hidden.
    for (int i = 0; i <= 4; ++i) {
        forms::MenuItem& m = f.AddMenu("mnuRecentFile", i == 0 ? "-" : "", "", file, i);
        m.visible = false;
        // i is captured by value, since the handler runs long after the loop has ended.
        if (i > 0) m.click = [this, i](forms::MenuItem&) { RecentFileCmd(i); };
    }
    separator(file);
    add(file, {{"mnuExit", "E&xit", "", true, true}});

    forms::MenuItem* edit = &f.AddMenu("mnuEdit", "&Edit");
    add(edit, {{"mnuUndo", "&Undo", "", false, true}, {"mnuRedo", "Redo", "", false, false}});
    separator(edit);
    add(edit, {{"mnuCut", "Cu&t", "Ctrl+X", true, true},
               {"mnuCopy", "&Copy", "Ctrl+C", true, true},
               {"mnuPaste", "&Paste", "Ctrl+V", true, true},
               {"mnuCutFile", "Copy To File", "", false, false},
               {"mnuSaveClipboard", "Paste from File", "", true, false}});
    separator(edit);
    add(edit, {{"mnuEditThisPage", "Edit This Page", "", false, false},
               {"mnuEditLoadSymbol", "Load Symbol", "", true, true},
               {"mnuSaveSymbol", "Save Selection as Symbol", "", true, true},
               {"mnuMeasure", "Measure", "", true, true}});
    separator(edit);
    add(edit, {{"mnuRubout", "&Rubout", "", true, true}, {"mnuEraseBox", "Erase &Area", "", true, true}});
    separator(edit);
    add(edit, {{"mnuEditOptions", "Edit &Options", "F4", true, true}});

    forms::MenuItem* view = &f.AddMenu("mnuViewOnly", "&View");
    add(view, {{"mnuVOnlyZExt", "Zoom &Extents", "F2", true, true},
               {"mnuVOnlyZin", "Zoom &In", "", true, true},
               {"mnuVOnlyZout", "Zoom &Out", "", true, true}});
    separator(view);
    add(view, {{"mnuVOnlyRotate", "&Turn Image", "F9", true, true},
               {"mnuVOnlyInvert", "&Invert Image", "F8", true, true},
               {"mnuViewScaletoGrey", "Scale to Grey", "", true, true},
               {"mnuMonochrome", "Toggle &Monochrome", "", true, false},
               {"mnuViewOnlyLayers", "Layers...", "", true, true},
               {"mnuCompare", "Compare Drawings", "", true, false}});
    separator(view);
    add(view, {{"mnuViewOnlyNextPage", "&Next Page", "", true, true},
               {"mnuViewOnlyPrevPage", "&Previous Page", "", true, true}});
    separator(view);
    add(view, {{"mnuViewOptions", "View Options...", "", true, true}});

    forms::MenuItem* draw = &f.AddMenu("mnuDraw", "&Draw");
    add(draw, {{"mnuLine", "&Line", "", true, true},       {"mnuRectangle", "&Box", "", true, true},
               {"mnuCircle", "&Circle", "", true, true},   {"mnuPolygon", "Polygon", "", true, true},
               {"mnuElllipse", "&Ellipse", "", true, true}, {"mnuArc", "&Arc", "", true, true},
               {"mnuSketch", "&Sketch", "", true, true},   {"mnuLeader", "&Arrow", "", true, true},
               {"mnuDimension", "Dimension", "", true, true}, {"mnuSymbol", "Symbol", "", true, true},
               {"mnuText", "&Text", "", true, true},       {"mnuPolyline", "&Polyline", "", true, false},
               {"mnuDrawHighliter", "Highlight", "", true, false}, {"mnuNote", "&Note", "", true, false}});
    separator(draw);
    add(draw, {{"mnuThickerLines", "&Thicker Width", "", true, false},
               {"mnuThinnerWidth", "Tool Width", "", true, false},
               {"mnuOptions", "&Tool Options", "F3", true, true}});

    forms::MenuItem* modify = &f.AddMenu("mnumodify", "&Modify");
    add(modify, {{"mnuMove", "&Move/Resize", "", false, true},
                 {"mnuRotate", "&Rotate", "", false, true},
                 {"mnuEditText", "&Edit Text", "", false, true}});
    separator(modify);
    add(modify, {{"mnuApprove", "Approve Changes", "", false, true}});
    separator(modify);
    add(modify, {{"mnuSelect", "&Select Changes", "", false, true},
                 {"mnuSelectAll2", "Select &All", "", false, true},
                 {"mnuDeselectAll", "&Deselect All", "", false, true},
                 {"mnuToolOptions", "&Change Tool Attributes", "", false, false}});

    forms::MenuItem* enhance = &f.AddMenu("mnuEnhance", "E&nhance");
    add(enhance, {{"mnuAutoDeskew", "Auto &Deskew", "", true, true},
                  {"mnuDespeckle", "De&speckle", "", true, true},
                  {"mnuAutoCrop", "Auto &Crop", "", true, true},
                  {"mnuCrop", "Manual Crop", "", true, true},
                  {"mnuEnhanceCroptosize", "Crop to size", "", true, true},
                  {"mnuInvertImage", "Invert", "", true, false},
                  {"mnuRotateImage", "Rotate", "", true, false},
                  {"mnuClean", "&Clean", "", true, false}});

    forms::MenuItem* help = &f.AddMenu("mnuhelpman", "&Help");
    add(help, {{"mnuhelp", "&Help", "", true, true},
               {"mnuabout", "&About", "", true, true},
               {"mnuCommands", "Command Summary", "", true, true},
               {"mnuHelpUpdate", "Check for Updates", "", false, true}});

    // A name that is not in the menu is skipped without notice, so a misspelt one shows up only as
    // an item that does nothing. fn is copied into the handler, which outlives this method.
    auto on = [&](const char* name, std::function<void()> fn) {
        if (forms::MenuItem* m = f.Menu(name)) m->click = [fn](forms::MenuItem&) { fn(); };
    };
    on("mnuOPenFile", [this] { OpenCmd(); });
    on("mnuCloseFile", [this] { CloseCmd(); });
    on("mnuSave", [this] { SaveCmd(); });
    on("mnuSaveAs", [this] { SaveAsCmd(); });
    on("mnuExporttoPDF", [this] { ExportPdfCmd(); });
    on("mnuSaveasDXF", [this] { SaveAsDxfCmd(); });
    on("mnuPrinterSetup", [this] { PrinterSetupCmd(); });
    on("mnuprint", [this] { KWPrint(); });
    on("mnuFileProperties", [this] { PropertiesCmd(); });
    on("mnuExit", [this] { Exit(); });
    on("mnuEditLoadSymbol", [this] { LoadSymbolCmd(); });
    on("mnuSaveSymbol", [this] { SaveSymbolCmd(); });
    on("mnuhelp", [this] { HelpCmd(); });
    on("mnuabout", [this] { ShowAbout(); });
    on("mnuHelpUpdate", [this] { CheckForUpdates(); });
    on("mnuApprove", [this] { ApproveChanges(); });
    on("mnuBatch", [this] { BatchManagerCmd(); });
    on("mnuCompare", [this] { CompareCmd(); });
    on("mnuCutFile", [this] { CopyToFileCmd(); });
    // Caption and handler tell what this item does, not its name: it loads from the batch and
    // saves nothing.
    on("mnuSaveBatch", [this] { KWLoadNextBatch(); });
    on("mnuCommands", [this] { ShowCommands(true); });
}

// ---- start-up ----
void MainWindow::Load(const std::string& commandLine) {
    forms::Form& f = *form_;
    try {
        // BuildMenus made this item greyed; it is enabled from here on.
        if (forms::MenuItem* m = f.Menu("mnuHelpUpdate")) m->enabled = true;                      // 1
        cmdListBuilt_ = true;                                                                     // 2
        // These whole menus are off at start; their items keep their own flags underneath.
        for (const char* m : {"mnuEdit", "mnuDraw", "mnumodify", "mnuViewOnly", "mnuEnhance"})    // 3
            f.Menu(m)->enabled = false;
        f.Cool().visible = false;                                                                 // 4
        f.SetLeft(1000);
        // The status bar starts with panel 1, and the three Add calls below make panels 2, 3 and
        // 4. Panels are counted from 1, as in ShowDBString and the methods next to it.
        forms::StatusBar& s = f.Status();                                                         // 5
        s.PanelAt(1).width = 1600;
        forms::Panel& p2 = s.Add("");
        p2.width = 1700;
        p2.toolTip = "Type a Command and <space>";
        forms::Panel& p3 = s.Add("Raster Tovane Startup");
        // A first width only; SizeControls works it out again for the form's real width.
        p3.width = f.Width() - s.PanelAt(2).width - 2200;
        s.Add(" ");
        if (QuorelX.window) os::window::ShowWindow(QuorelX.window, os::window::SW_HIDE);          // 6
        FillRecentFiles(*this);                                                                   // 7
        f.Show();                                                                                 // 8
        os::window::SetFocus(f.hWnd());
        SizeControls(10);
        // Binding has to come before step 13, which may load a file into the view.
        BindControls();                                                                           // 9
        ReadSettingsFile(&settings);                                                              // 10
        s.PanelAt(4).toolTip = "Ctrl-G for Grid, Ctrl-O for Ortho";                               // 11
        for (int32_t setting : {67, 68, 66})                                                      // 12
            Let(QuorelConfiguration1, "ConfigurationSetting", {Variant::I4(setting), Variant::I4(0)});
        const CommandLine cl = ParseCommandLine(commandLine);                                     // 13
        // Drawing and markup travel as one text joined by "|", such as "a.tif|a.mrk". A markup
        // without a file is ignored.
        if (!cl.file.empty()) KWLoadFile(cl.markup.empty() ? cl.file : cl.file + "|" + cl.markup, true);
    } catch (const forms::Error& e) {
        Report("Raster Tovane Start-up ", e);
    }
    // Outside the try block, so it also runs when start-up broke off early.
    DisableAbsentControls();
    f.Refresh();
}

// Only turns items off, never on, so calling it again does no harm. Names that the menu does not
// have are skipped.
void MainWindow::DisableAbsentControls() {
    forms::Form& f = *form_;
    auto off = [&](std::initializer_list<const char*> names) {
        for (const char* m : names)
            if (forms::MenuItem* item = f.Menu(m)) item->enabled = false;
    };
    // The raster edits are the edit control's, the drawing and its changes the markup control's.
    if (!QuorelEdit1.Present()) off({"mnuEnhance", "mnuRubout", "mnuEraseBox", "mnuUndo", "mnuRedo"});
    if (!QuorelMarkup1.Present()) {
        off({"mnuDraw", "mnumodify", "mnuEditLoadSymbol", "mnuSaveSymbol", "mnuSymbol"});
        if (forms::Toolbar* t = f.FindToolbar("tbView"))
            for (forms::Button& b : t->buttons) b.enabled = false;
    }
    f.Refresh();
}

// Links the controls so that they work on one document: view, edit and markup are bound to the
// document control, and edit, markup and measure to the view. A pair with either side absent is
// left out.
void MainWindow::BindControls() {
    // Detach hands the temporary Ptr's reference over to the Variant, so that the temporary does
    // not release it as well.
    auto disp = [](Ctl& c) { return Variant::OwnDispatch(c.disp ? Ptr<IDispatch>(c.disp.get()).Detach() : nullptr); };
    auto bind = [&](Ctl& c, const char* member, Ctl& other) {
        if (!c.Present() || !other.Present()) return;
        Call(c, member, {disp(other)});
    };
    bind(QuorelX, "BindToDocumentControl", QuorelDoc1);
    bind(QuorelEdit1, "BindToDocumentControl", QuorelDoc1);
    bind(QuorelEdit1, "BindToViewControl", QuorelX);
    bind(QuorelMarkup1, "BindToDocumentControl", QuorelDoc1);
    bind(QuorelMarkup1, "BindToViewControl", QuorelX);
    bind(QuorelMeasure1, "BindToViewControl", QuorelX);
    constexpr const char* kCfgDocument = "{E9B0E170-AD47-11D5-B27F-0001032FEFD8}";
    // Feature raises 430 if the configuration control is there without this interface; Load
    // catches that and skips its remaining steps.
    Feature(QuorelConfiguration1, kCfgDocument, "ICFGDocument", "BatchMessageMode", {Variant::Bool(true)}, DISPATCH_PROPERTYPUT);
    // The operation's number is the property's index and comes first; the value to set comes last.
    Feature(QuorelConfiguration1, kCfgDocument, "ICFGDocument", "RasterOperations", {Variant::I4(26), Variant::Bool(true)},
            DISPATCH_PROPERTYPUT);
    Feature(QuorelConfiguration1, kCfgDocument, "ICFGDocument", "RasterOperations", {Variant::I4(82), Variant::Bool(true)},
            DISPATCH_PROPERTYPUT);
}

// ---- layout ----
void MainWindow::SizeControls(float) {
    forms::Form& f = *form_;
    if (!f.Loaded()) return;
    forms::CoolBar& cool = f.Cool();
    cool.left = 10, cool.top = 0, cool.width = f.ScaleWidth();
    if (forms::Toolbar* t = f.FindToolbar("tbView")) t->top = 0;
    if (forms::Toolbar* t = f.FindToolbar("TBDisplay")) {
        t->left = 20, t->top = 0;
        t->visible = true;
    }
    cool.visible = true;
    if (QuorelX.window) {
        const int32_t left = 10, width = f.ScaleWidth() - 120;
        const int32_t top = cool.top + cool.Height() + 10;
        const int32_t statusH = forms::ToTwipsY(f.Status().HeightPx());
        // With a scale height of 9000, a bar height of 600 and a status bar of 300, top is 0 + 600
        // + 10 = 610 and the height is 9000 - (610 + 300 + 30) = 8060 twips.
        const int32_t height = f.ScaleHeight() - (top + statusH + 30);
        f.Place(QuorelX.window, left, top, width, height);
        // Client programs' documents take the view's whole place, its bars too.
        os::window::Rect outer{};
        os::window::Point base{0, 0};
        // The client area is a child of the form and placed in pixels from the form's client
        // corner, so screen positions are made relative: a view at screen x 130 in a form whose
        // client area starts at 100 gives 30.
        if (clientArea_ && os::window::GetWindowRect(QuorelX.window, &outer) && os::window::ClientToScreen(form_->hWnd(), &base))
            os::window::MoveWindow(clientArea_, outer.left - base.x, outer.top - base.y, outer.right - outer.left,
                                   outer.bottom - outer.top, true);
    }
    forms::StatusBar& s = f.Status();
    // A resize may arrive before Load has added its panels.
    if (s.panels.size() >= 3) {
        const int32_t left3 = s.PanelAt(1).width + s.PanelAt(2).width;
        // Panel 3 takes what the first two leave, less 1500 for panel 4: with 1600 and 1700 in a
        // width of 15000 it gets 10200. A narrow form gives 0, not a negative width.
        s.PanelAt(3).width = std::max(0, f.ScaleWidth() - left3 - 1500);
    }
    f.Refresh();
}

// Gives the view's client area, without its borders and scroll bars, in pixels from the form's
// client corner. All zeros when there is no view window.
os::window::Rect MainWindow::ViewRect() {
    os::window::Rect r{};
    if (!QuorelX.window) return r;
    os::window::Rect client{};
    os::window::GetClientRect(QuorelX.window, &client);
    os::window::Point at{0, 0}, base{0, 0};
    os::window::ClientToScreen(QuorelX.window, &at);
    os::window::ClientToScreen(form_->hWnd(), &base);
    r.left = at.x - base.x, r.top = at.y - base.y;
    r.right = r.left + client.right, r.bottom = r.top + client.bottom;
    return r;
}

// Sets the bars and page items for one state of the program. The flags are independent, so a
// caller passes the whole state each time, not just what changed.
void MainWindow::SetBarState(bool showBars, bool display, bool multiPage, bool findVisible, bool drawing) {
    forms::Form& f = *form_;
    f.Cool().visible = showBars;
    forms::Toolbar* td = f.FindToolbar("TBDisplay");
    forms::Toolbar* tv = f.FindToolbar("tbView");
    for (const char* k : {"zext", "zin", "zout", "zwin", "invert", "pan", "rotate", "layers"})
        if (forms::Button* b = td->Find(k)) b->enabled = display;
    for (const char* k : {"next", "prev"})
        if (forms::Button* b = td->Find(k)) b->visible = multiPage, b->enabled = multiPage;
    // Band 1 is widened to make room for the page buttons, and the toolbar is kept 20 narrower
    // than its band, at 4480.
    if (multiPage) {
        f.Cool().BandAt(1).width = 4500;
        td->width = f.Cool().BandAt(1).width - 20;
    }
    for (const char* m : {"mnuEditThisPage", "mnuViewOnlyNextPage", "mnuViewOnlyPrevPage"})
        f.Menu(m)->visible = multiPage;
    // These two are hidden in every state, even when "find" is shown.
    for (const char* k : {"fnext", "fprev"}) td->Find(k)->visible = false;
    td->Find("find")->visible = findVisible;
    td->Find("find")->enabled = findVisible;
    for (const char* k : {"line", "arc", "text", "fillarea", "arrow", "sketch", "dimension", "erase", "rubout"})
        if (forms::Button* b = tv->Find(k)) b->enabled = drawing;
    // Off even when drawing is on: this method gives the state before there is anything to select.
    tv->Find("select")->enabled = false;
    tv->visible = drawing;
    tv->enabled = drawing;
    f.Cool().BandAt(2).visible = drawing;
    f.Refresh();
}

// The Show methods index their panel directly, so they need the four panels made in Load; each
// redraws the form so that the text appears at once.
void MainWindow::ShowDBString(const std::string& s) { form_->Status().PanelAt(1).text = s, form_->Refresh(); }
void MainWindow::ShowCMDString(const std::string& s) { form_->Status().PanelAt(2).text = s, form_->Refresh(); }
void MainWindow::AppendCMDString(const std::string& s) { form_->Status().PanelAt(2).text += s, form_->Refresh(); }
void MainWindow::ShowDocString(const std::string& s) { form_->Status().PanelAt(3).text = s, form_->Refresh(); }
void MainWindow::ShowToolString(const std::string& s) { form_->Status().PanelAt(4).text = s, form_->Refresh(); }
// Unlike the Show methods, this takes any number: 0, a negative one or one past the last panel
// gives empty text.
std::string MainWindow::PanelText(int i) {
    forms::StatusBar& s = form_->Status();
    return i >= 1 && size_t(i) <= s.panels.size() ? s.PanelAt(i).text : std::string();
}

// ---- the way out ----
int MainWindow::SaveChangesPrompt() {
    const int answer = forms::MsgBox("Raster changes have been made.\nSave Changes?", forms::vbYesNo, "Image Saver");
    if (answer == forms::vbYes) {
        ApproveChanges();
        // The pending flags are still set on this return, so the next attempt to close asks again.
        if (!KWImageSave()) return forms::vbCancel;
        KWDrawTool("new");
        ChangesPending = AdditionsPending = false;
        if (forms::MenuItem* m = form_->Menu("mnuToolOptions")) m->enabled = false;
    } else {
        // A No gives the changes up: with the flags cleared, UnloadAll does not ask about them
        // again.
        ChangesPending = AdditionsPending = false;
    }
    return answer;
}

// Returns false to keep the program open, and true once every form but the main one has been told
// to unload. The main form is left to the caller: Exit unloads it next, and in onQueryUnload it is
// already on its way out.
bool MainWindow::UnloadAll() {
    // Asked while every control is still there: a Yes saves through them, a failed save
    // keeps the program open.
    try {
        if (ChangesPending && SaveChangesPrompt() == forms::vbCancel) return false;
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description, forms::vbCritical);
        // An error while saving counts as a refusal, so the changes are not lost with the window.
        return false;
    }
    // Set before any form unloads, because onQueryUnload reads it to let the main form go without
    // calling back into this method.
    ended_ = true;
    // The walk uses a copy of the list, so forms that leave it while unloading do not disturb the
    // loop. It runs from the end to the start.
    std::vector<forms::Form*> loaded = forms::Forms();
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        if (*it != form_.get()) (*it)->Unload();
    return true;
}

// The document is closed first, and a false from CloseCmd or UnloadAll leaves the program running.
// Only then does the main form unload, with ended_ set.
void MainWindow::Exit() {
    if (!CurrentDocument.Path.empty() && !CloseCmd()) return;
    if (debugLogOpen_) debugLogOpen_ = false;
    if (!UnloadAll()) return;
    ended_ = true;
    form_->Unload();
}

void MainWindow::HelpCmd() {
    const std::string help = ProgramFolder() + "/RasterTovane.chm";
    // ProgramFolder may be just ".", so the path is made absolute before it is handed to another
    // program.
    ShellOpen(std::filesystem::absolute(help).string());
}

void ShellOpen(const std::string& path) {
    // The kind is the last three characters, not the text after the dot: "README.TXT" gives "txt",
    // while "page.html" gives "tml", which is not in the list. A shorter path is used whole.
    std::string kind = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : kind) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kKinds[] = {"pdf", "txt", "dwg", "dgn", "htm", "doc", "ppt", "xls",
                                         "tif", "cal", "cg4", "mil", "gp4", "chm"};
    // A kind outside the list is ignored without any message.
    if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds)) return;
    const std::string file = os::process::DesktopDocument(path);
    // The same message covers a missing or hidden file, which FileIsPresent turns down before any
    // program is started, and an opener that failed.
    if (!FileIsPresent(file) || !OpenOwnFile(file))
        forms::MsgBox("A Windows Registered application was not found for " + kind, forms::vbExclamation);
}

void MainWindow::CheckForUpdates() {
    // The updater belongs to another firm and is not part of this system.
    os::journal::Record("forms", "check for updates: no updater module");
}

} // namespace rt
