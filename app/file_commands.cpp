// The file commands: open, load and display, close, save, save as, export of a page to PDF,
// save as DXF, print, printer set-up, properties, recent files, drops, symbols, the batch
// save and the snap defaults.
#include <filesystem>

#include "app.h"
#include "os/journal.h"
#include "os/printer.h"
#include "vx/msg.h"

namespace rt {

using namespace os::com;
namespace forms = os::forms;

namespace {
// Each id below goes to Feature together with the interface name it belongs to, so the two must be
// changed as a pair. Members that sit on a control's main interface go through Call, Get or Let
// and need no id.
constexpr const char* kDocSave = "{E1628B13-9655-11D1-8114-020701190C00}";
constexpr const char* kDocContents = "{E1628B11-9655-11D1-8114-020701190C00}";
constexpr const char* kDocProperties = "{E1628B12-9655-11D1-8114-020701190C00}";
constexpr const char* kSimplifyView = "{A26D0E05-8D16-11D1-810B-020701190C00}";
constexpr const char* kCfgDialogs = "{DFB229C0-AC7B-11D5-B27F-0001032FEFD8}";
constexpr int32_t API_FF_PDFG4M = 80, API_FF_DXFASCII = 502, VN_LAYER_EDIT = 2;

// Extensions are held in lower case without the dot, and the lookups compare them exactly: "tif"
// matches, while ".tif" and "TIF" do not. This list decides whether KWDisplayFile tries to open a
// file.
const char* const kViewable[] = {"tif", "tiff", "cg4", "gp4", "mil", "cal", "jpg", "cit", "bmp", "gif", "pdf"};
// Separate from kViewable because the two answers differ: "dwg" may be printed but is not opened
// for display.
const char* const kPrintable[] = {"tif", "cg4", "cal", "gp4", "cit", "tiff", "mil", "tg4", "dwg", "dwf", "dxf",
                                  "plt", "dgn", "hpg", "hpgl", "prt", "doc", "txt", "xls", "htm", "ssi", "pdf"};

// Each step of a routine that passes over errors.
template <class F>
void Pass(F&& f) {
    // An error skips the rest of the same lambda, so steps that must run independently each need a
    // Pass of their own. Only forms::Error is swallowed; any other exception still leaves the
    // caller.
    try {
        f();
    } catch (const forms::Error&) {
    }
}

// A value that cannot be converted gives 0, the same as a real zero, so callers cannot tell the
// two apart.
int32_t AsI4(const Variant& v) {
    Variant out;
    return SUCCEEDED(VariantChangeType(&out, &v, 0, VT_I4)) ? out.lVal : 0;
}

// Changes only the look of the buttons. Callers that drop the tool itself clear CurrentTool as
// well.
void ReleaseDrawingButtons(forms::Form& f) {
    if (forms::Toolbar* t = f.FindToolbar("tbView"))
        for (forms::Button& b : t->buttons) b.pressed = false;
}

// A name with no menu item behind it is skipped, so one list can serve forms whose menus differ.
void Enable(forms::Form& f, std::initializer_list<const char*> names, bool on) {
    for (const char* n : names)
        if (forms::MenuItem* m = f.Menu(n)) m->enabled = on;
}
constexpr MSGID kMsgPrinted = 3990, kMsgNoPrinter = 3991;

// A text of the engine's language file, with the argument given.
std::string LanguageText(MSGID id, const std::string& argument = {}) {
    // The zeroed buffer leaves an empty string, and so an empty result, if the load writes
    // nothing.
    char format[512] = {};
    MSG_LoadStringEx(0, id, format, int32_t(sizeof format));
    char text[1024] = {};
    // The loaded text is itself the format. snprintf ignores an argument that the text has no
    // place for, which lets the empty default serve plain messages, and it cuts the result at 1023
    // characters.
    snprintf(text, sizeof text, format, argument.c_str());
    return text;
}

// What the status bar says of a file written: its name, then its folder.
std::string WrittenText(const std::string& path) {
    // For example, C:\out\a.pdf gives "Wrote a.pdf in C:\out".
    const std::filesystem::path p(path);
    return "Wrote " + p.filename().string() + " in " + p.parent_path().string();
}
} // namespace

// Labels and patterns alternate between the bars, and the patterns of one entry are parted by
// semicolons. The filter only narrows the listing: with All Files any name can come back, so
// KWDisplayFile checks the extension again.
const char* const kOpenFilter =
    "TIFF Images (tif,tiff)|*.tif;*.tiff|Cals (Type1/2 Mil-STD-1840b) (cg4,cal,mil,tg4)|*.cg4;*.cal;*.mil;*.tg4|"
    "CALS MIL-PRF 28002B|*.cal|"
    "Edmics (C4)|*.c4|Runlength (rle,rlc)|*.rle, *.rlc|"
    "Calcomp (ccrf)|*.ccrf|"
    "All Files (*.*)|*.*|";

bool IsViewable(const std::string& ext) {
    for (const char* e : kViewable)
        if (ext == e) return true;
    return false;
}
bool IsPrintable(const std::string& ext) {
    for (const char* e : kPrintable)
        if (ext == e) return true;
    return false;
}

// Splits an argument into a document and an optional markup file. "C:\a.tif|C:\b.edt" in quotes
// gives file C:\a.tif and markup C:\b.edt, while a|b.tif stays one file name because its last part
// is not an edt file.
CommandLine ParseCommandLine(const std::string& arg) {
    CommandLine out;
    std::string s = arg;
    // Quotes come off only as a pair. The size test keeps a single quote character from counting
    // as both the first and the last.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    // The last bar is taken, so bars earlier in the argument remain part of the document's name.
    const size_t bar = s.rfind('|');
    if (bar != std::string::npos) {
        std::string markup = s.substr(bar + 1);
        // A bar in first place leaves no document name before it, so the whole argument is then
        // kept as the file.
        if (OstrelSYS::Instance().GetExtension(markup) == "edt" && bar > 0) {
            out.file = s.substr(0, bar);
            out.markup = markup;
            return out;
        }
    }
    out.file = s;
    return out;
}

// Returns 0 both when the view is absent and when its answer is not a number. An error raised by
// the call itself goes on to the caller, and some callers wrap this in Pass for that reason.
int32_t MainWindow::ActivePageID() {
    if (!QuorelX.Present()) return 0;
    return AsI4(Get(QuorelX, "ActivePageID"));
}
// A result of 0 can mean an absent control as well as an empty document, so callers test for 2 or
// more pages and treat 0 like a single page.
int16_t MainWindow::NumberOfPages() {
    if (!QuorelDoc1.Present()) return 0;
    return int16_t(AsI4(Get(QuorelDoc1, "NumberOfPages")));
}

// ---- open, load, display ----
void MainWindow::OpenCmd() {
    try {
        // CloseCmd returns false when the document has to stay, and the command then ends with it
        // untouched. The close comes before the dialog, so cancelling the dialog leaves no
        // document open.
        if (!CurrentDocument.Path.empty() && !CloseCmd()) return;
        forms::CommonDialog cd;
        cd.owner = form_->hWnd();
        cd.DialogTitle = "Open Document";
        cd.Filter = kOpenFilter;
        // Turns the Cancel button into an error with kCancelError, which the inner handler ends
        // quietly. Other dialog errors are thrown again and reach Report below.
        cd.CancelError = true;
        cd.FileName.clear();
        try {
            cd.ShowOpen();
        } catch (const forms::Error& e) {
            if (e.number == forms::kCancelError) return;
            throw;
        }
        if (cd.FileName.empty()) {
            forms::MsgBox("No File was Chosen", forms::vbExclamation);
            return;
        }
        KWLoadFile(cd.FileName, true);
        if (!IsRecentFile(*this, cd.FileName)) PushRecentFile(*this, cd.FileName);
    } catch (const forms::Error& e) {
        Report("", e);
    }
}

// Opens one document and brings caption, menus and toolbar into line with it. Returns false with
// CurrentDocument.Path empty when the display fails. An empty name skips the display step and only
// sets up the controls. The second parameter has no effect.
bool MainWindow::KWLoadFile(const std::string& given, bool) {
    forms::Form& f = *form_;
    try {
        std::string path = given;
        std::vector<std::string> parts;
        // A '|' is a legal character of a file name here: only a markup file splits off.
        if (SplitString(given, parts, "|") == 2 && OstrelSYS::Instance().GetExtension(parts[1]) == "edt") {
            path = parts[0];
            PendingMarkupFile = parts[1];
        }
        if (QuorelX.window) os::window::ShowWindow(QuorelX.window, os::window::SW_SHOW);
        if (!path.empty()) {
            const OstrelSYS& sys = OstrelSYS::Instance();
            // The engine opens names relative to nothing in particular: give it the whole path.
            if (sys.IsRelative(path)) path = sys.QualifyPath(path);
            ShowDocString("Viewing " + sys.GetFile(path));
            // The record is filled before the display runs, because KWDisplayFile clears the path
            // again through KWClearFile when it fails.
            CurrentDocument.Title = sys.GetTitle(path);
            CurrentDocument.Extension = sys.GetExtension(path);
            CurrentDocument.Path = path;
            // A refusal left from an earlier file would otherwise suppress the general message for
            // this one.
            displayRefusal_.clear();
            // The two panel texts compared below must match those KWDisplayFile writes, letter for
            // letter. Its "File is not viewable" is not among them, so for an unsupported
            // extension the user ends up reading "Cannot Edit this File Type".
            if (!KWDisplayFile(path)) {
                // The display's own reason stays when the file is missing or empty, or when the
                // document control told why it refused the file.
                if (PanelText(3) != "File Does Not Exist" && PanelText(3) != "No filename to display" &&
                    displayRefusal_.empty())
                    ShowDocString("Cannot Edit this File Type");
                CurrentDocument.Path.clear();
                // No document is open now: the caption names none.
                f.SetCaption(kTitle);
                return false;
            }
            KWDrawTool("new");
            // Cleared after KWDrawTool, together with the buttons, so neither the field nor the
            // toolbar still names a tool chosen for the previous document.
            CurrentTool.clear();
            ReleaseDrawingButtons(f);
            SetSnapDefaults();
            ShowCMDString("Zoom Window:");
        }
        ShowCMDString("Zoom Win:");
        f.SetCaption(std::string(kTitle) + " - " + OstrelSYS::Instance().GetFile(CurrentDocument.Path));
        if (forms::Toolbar* t = f.FindToolbar("tbView"))
            for (const char* k : {"line", "arrow", "select", "text", "dimension", "fillarea", "erase", "rubout", "sketch", "approve"})
                if (forms::Button* b = t->Find(k)) b->enabled = true;
        Enable(f, {"mnuSave", "mnuSaveAs", "mnuExporttoPDF", "mnuSaveasDXF", "mnuEditLoadSymbol", "mnuSymbol", "mnuSaveSymbol",
                   "mnuEditThisPage", "mnuMeasure"},
               true);
        // KWDisplayFile leaves this name filled only when the opened document has an edt file
        // beside it, so here it serves as the sign that markup exists.
        if (!CurrentDocument.MarkupFile.empty()) {
            Enable(f, {"mnuApprove", "mnuSelect"}, true);
            if (forms::Toolbar* t = f.FindToolbar("tbView")) {
                t->Find("approve")->enabled = true;
                t->Find("select")->enabled = true;
            }
        }
        f.Show();
        Enable(f, {"mnuFileProperties"}, true);
        // Has to follow the enabling above, which switches items on without asking whether the
        // control behind them is present.
        DisableAbsentControls();
        return true;
    } catch (const forms::Error& e) {
        Report("KWLoadFile ", e);
        return false;
    }
}

// Shows the file in the view and imports its markup. The path must not be a reference to
// CurrentDocument.Path: KWClearFile empties that field, and path is still read afterwards to build
// the markup name. KWLoadFile passes a local copy.
bool MainWindow::KWDisplayFile(const std::string& path) {
    forms::Form& f = *form_;
    f.SetMousePointer(11);
    // The destructor puts the pointer back on every way out, the early returns and exceptions
    // included.
    struct Pointer {
        forms::Form& f;
        ~Pointer() { f.SetMousePointer(0); }
    } restore{f};
    if (path.empty()) {
        ShowDocString("No filename to display");
        KWClearFile();
        return false;
    }
    if (!FileIsPresent(path)) {
        ShowDocString("File Does Not Exist");
        KWClearFile();
        return false;
    }
    // The view is hidden while documents are exchanged. Each way out after this point has to show
    // it again.
    Pass([&] {
        if (QuorelX.window) os::window::ShowWindow(QuorelX.window, os::window::SW_HIDE);
    });
    bool result = false;
    if (IsViewable(OstrelSYS::Instance().GetExtension(path))) {
        // In its own Pass, so a failure to close the previous document does not keep the new one
        // from opening.
        Pass([&] { Call(QuorelDoc1, "CloseDocument", {Variant::Bool(false)}); });
        // Starts from the control's presence, so an absent control counts as a failed open even if
        // the call raises nothing.
        bool opened = QuorelDoc1.Present();
        try {
            Call(QuorelDoc1, "OpenFile", {Variant::Str(path)});
        } catch (const forms::Error& e) {
            // A file the engine cannot read is not shown as if it were.
            ShowDocString(e.description);
            // The framework's own text says only that the call failed; the control's says why.
            if (e.description.rfind("Method '", 0) != 0) displayRefusal_ = e.description;
            opened = false;
        }
        if (!opened) {
            KWClearFile();
            if (QuorelX.window) os::window::ShowWindow(QuorelX.window, os::window::SW_SHOW);
            return false;
        }
        // DoEvents runs waiting window messages, so other handlers of the form can run here,
        // before the page and the pending flags are set for the new document.
        forms::DoEvents();
        forms::DoEvents();
        CurrentPage = 1;
        int16_t pages = 0;
        // If the count cannot be read it stays 0: the bar then says "Pg 1 of 0", and the third
        // argument of SetBarState is false, as for a single page.
        Pass([&] { pages = NumberOfPages(); });
        ShowDBString("Pg " + std::to_string(CurrentPage) + " of " + std::to_string(pages));
        SetBarState(true, true, pages >= 2, false, true);
        SizeControls(10);
        Pass([&] {
            if (QuorelX.window) os::window::ShowWindow(QuorelX.window, os::window::SW_SHOW);
            Call(QuorelX, "Refresh");
        });
        // The menu is ticked in the same Pass as the property, so a refused setting leaves the
        // tick as it was.
        Pass([&] {
            Feature(QuorelX, kSimplifyView, "ISimplifyView", "ScaleToGray", {Variant::I4(ActivePageID()), Variant::I4(1)},
                    DISPATCH_PROPERTYPUT);
            f.Menu("mnuViewScaletoGrey")->checked = true;
        });
        Pass([&] { Call(QuorelX, "Refresh"); });
        result = true;
    } else {
        // This branch does not return: the shared tail below must still show the view again and
        // clear the markup name.
        KWClearFile();
        ShowDocString("File is not viewable");
    }
    if (QuorelX.window) os::window::ShowWindow(QuorelX.window, os::window::SW_SHOW);
    forms::DoEvents();
    if (result) Enable(f, {"mnuViewOnly", "mnuCloseFile", "mnuEdit", "mnuDraw", "mnumodify", "mnuEnhance", "mnuprint"}, true);
    DisableAbsentControls();
    // The markup file shares the document's name: plan.tif looks for plan.edt. The name is set
    // first and taken back below if there is no such file or the display failed.
    CurrentDocument.MarkupFile = OstrelSYS::Instance().StripExtension(path) + ".edt";
    // A fresh document has nothing to save. Flags left from the previous one would make CloseCmd
    // ask about changes that are not in this file.
    ChangesPending = AdditionsPending = false;
    if (result && FileIsPresent(CurrentDocument.MarkupFile)) {
        Pass([&] {
            // ImportLayer wants the engine's id of the page, not its number, so page 1 is
            // translated first. A failed import is passed over and the document stays open without
            // its markup.
            const int32_t page1 = AsI4(Get(QuorelDoc1, "pageID", {Variant::I2(1)}));
            Feature(QuorelDoc1, kDocContents, "IDocContents", "ImportLayer",
                    {Variant::I4(page1), Variant::I2(0), Variant::Str(CurrentDocument.MarkupFile)});
        });
    } else {
        CurrentDocument.MarkupFile.clear();
    }
    f.Refresh();
    if (result) KWDisplayTool("zwin");
    return result;
}

// An empty path is the sign for "no document" that the commands test. The other fields of the
// record stay; CloseCmd resets those itself.
void MainWindow::KWClearFile() {
    CurrentDocument.Path.clear();
    SetBarState(true, false, false, false, false);
}

// ---- close and save ----
bool MainWindow::CloseCmd() {
    forms::Form& f = *form_;
    try {
        if (ChangesPending && SaveChangesPrompt() == forms::vbCancel) return false;   // the save failed
        // Replaced only after the prompt, since a save started from there still needs the path.
        CurrentDocument = DocumentRecord{};
        ShowCMDString("");
        ShowDocString("");
        ShowDBString("");
        if (QuorelX.window) os::window::ShowWindow(QuorelX.window, os::window::SW_HIDE);
        KWClearFile();
        ChangesPending = AdditionsPending = false;
        // The closed file is not the window's any more: its caption names none, as after a
        // refused open.
        f.SetCaption(kTitle);
        Enable(f, {"mnuprint", "mnuCloseFile", "mnuSave", "mnuSaveAs", "mnuExporttoPDF", "mnuEdit", "mnuDraw", "mnumodify",
                   "mnuViewOnly", "mnuEnhance", "mnuFileProperties"},
               false);
        f.Refresh();
        return true;
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description + " " + std::to_string(e.number));
        return false;
    }
}

void MainWindow::SaveCmd() {
    if (CurrentDocument.Path.empty()) return;
    try {
        ApproveChanges();
        if (CurrentDocument.Extension == "pdf") {
            // A PDF is shown, not written back: the changes stay pending. Its pages are not images, so
            // the export cannot write them either and is not offered here.
            forms::MsgBox("PDF documents are not written back.", forms::vbInformation);
            return;
        }
        // KWImageSave has already shown its own error. Returning here keeps the pending flags set,
        // so closing the document asks about the changes again.
        if (!KWImageSave()) return;
        KWDrawTool("new");
        ChangesPending = AdditionsPending = false;
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description + " " + std::to_string(e.number));
    }
}

bool MainWindow::KWImageSave() {
    try {
        // Comes before the save call so that its effect is part of what is written; SaveAsCmd
        // keeps the same order.
        SettlePagesNotShown();
        Feature(QuorelDoc1, kDocSave, "IDocSave", "save",
                {Variant::I4(0), Variant::Bool(true), Variant::I4(0), Variant::Str(CurrentDocument.Path), Variant::Str("Saving File")});
        KWDisplayTool("zwin");
        ReleaseDrawingButtons(*form_);
        form_->Refresh();
        ShowDocString("Image Saved");
        return true;
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description + " " + std::to_string(e.number));
        return false;
    }
}

void MainWindow::SaveAsCmd() {
    try {
        // Set on each call, ahead of both branches, so it is in force whichever dialog opens.
        Feature(QuorelConfiguration1, kCfgDialogs, "ICFGDialogs", "SaveAsUsingStandardDlg", {Variant::Bool(false)},
                DISPATCH_PROPERTYPUT);
        // With no more than one page the layer export dialog is used. From two pages up the whole
        // document is saved, and changes are approved first.
        if (NumberOfPages() < 2) {
            Feature(QuorelDoc1, kDocSave, "IDocSave", "ExportLayerDialog", {Variant::I4(0)});
        } else {
            ApproveChanges();
            SettlePagesNotShown();
            // The save-as dialog asks for the name: a plain save first would write the
            // document over the file it was opened from, which Save As must leave as it was.
            Feature(QuorelDoc1, kDocSave, "IDocSave", "SaveAsDialog", {Variant::Bool(false)});
            KWDrawTool("new");
        }
        // The document now lives under the name it was saved as: the caption and the
        // status bar name it.
        std::string saved;
        // Asks the engine which name it now holds. An error, or an answer that is not a string,
        // leaves saved empty and the record as it was.
        Pass([&] {
            const Variant v = Feature(QuorelDoc1, kDocSave, "IDocSave", "filename", {Variant::I4(0)}, DISPATCH_PROPERTYGET);
            if (v.vt == VT_BSTR && v.bstrVal) saved = BstrToUtf8(v.bstrVal);
        });
        // The record moves only to a new name that exists on disk; an unchanged name needs no
        // update.
        if (!saved.empty() && saved != CurrentDocument.Path && FileIsPresent(saved)) {
            const OstrelSYS& sys = OstrelSYS::Instance();
            // Path, title and extension change together: SaveCmd writes to the path and uses the
            // extension to tell whether the document is a PDF.
            CurrentDocument.Path = saved;
            CurrentDocument.Title = sys.GetTitle(saved);
            CurrentDocument.Extension = sys.GetExtension(saved);
            form_->SetCaption(std::string(kTitle) + " - " + sys.GetFile(saved));
            ShowDocString(WrittenText(saved));
        }
    } catch (const forms::Error& e) {
        // Number -1 ends the command without a message; other errors are shown.
        if (e.number != -1) forms::MsgBox(e.description);
    }
}

// The name lies beside the document. Page 3 of a five-page plan.tif gives plan-Page3.pdf, so pages
// do not overwrite each other, while a one-page plan.tif gives plan.pdf.
std::string MainWindow::ExportPdfName() const {
    const OstrelSYS& sys = OstrelSYS::Instance();
    int16_t pages = 0;
    // NumberOfPages is not const, hence the cast. If the count fails it stays 0 and the
    // single-page name is used.
    Pass([&] { pages = const_cast<MainWindow*>(this)->NumberOfPages(); });
    if (pages >= 2) return sys.StripExtension(CurrentDocument.Path) + "-Page" + std::to_string(CurrentPage) + ".pdf";
    std::string ext = "pdf";
    return sys.RenameExtension(CurrentDocument.Path, ext);
}

void MainWindow::ExportPdfCmd() {
    if (CurrentDocument.Path.empty()) return;
    try {
        const std::string name = ExportPdfName();
        // Export takes a layer id, so the active page's id is first turned into the id of its
        // layer 1.
        const int32_t layer =
            AsI4(Feature(QuorelDoc1, kDocContents, "IDocContents", "layerID", {Variant::I4(ActivePageID()), Variant::I2(1)},
                         DISPATCH_PROPERTYGET));
        Feature(QuorelDoc1, kDocSave, "IDocSave", "Export",
                {Variant::I4(layer), Variant::Bool(false), Variant::I4(API_FF_PDFG4M), Variant::Str(name), Variant::Str("Ostrel Tovane")});
        if (FileIsPresent(name)) ShowDocString(WrittenText(name));
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
    }
}

// The outer Pass makes the command silent: an error in any of its calls ends it without a message.
void MainWindow::SaveAsDxfCmd() {
    Pass([&] {
        const int32_t layer2 = AsI4(Feature(QuorelDoc1, kDocContents, "IDocContents", "layerID",
                                            {Variant::I4(ActivePageID()), Variant::I2(2)}, DISPATCH_PROPERTYGET));
        // Goes on only if layer 2 of the active page is an edit layer. The return leaves the
        // lambda, and with it the command.
        if (AsI4(Feature(QuorelDoc1, kDocProperties, "IDocProperties", "LayerType", {Variant::I4(layer2)}, DISPATCH_PROPERTYGET)) !=
            VN_LAYER_EDIT)
            return;
        // Has its own Pass so that a refusal to activate the layer does not stop the export below.
        Pass([&] { Let(QuorelMarkup1, "ActiveLayer", {Variant::I4(layer2)}); });
        std::string ext = "dxf";
        Feature(QuorelDoc1, kDocSave, "IDocSave", "Export",
                {Variant::I4(AdditionsLayerID), Variant::Bool(false), Variant::I4(API_FF_DXFASCII),
                 Variant::Str(OstrelSYS::Instance().RenameExtension(CurrentDocument.Path, ext)), Variant::Str(CurrentDocument.Title)});
    });
}

// ---- print ----
void MainWindow::KWPrint() {
    if (CurrentDocument.Path.empty()) {
        forms::MsgBox("No filename to Print", forms::vbExclamation);
        return;
    }
    try {
        SizeControls(10);
        // The extension is tested first, so a document that cannot be printed brings up neither
        // the missing-printer message nor the dialog.
        if (IsPrintable(CurrentDocument.Extension) && !NoPrinterSaysSo("print")) Call(QuorelX, "PrintDialog");
        if (QuorelX.window) os::window::ShowWindow(QuorelX.window, os::window::SW_SHOW);
    } catch (const forms::Error& e) {
        forms::MsgBox("KWPrint " + e.description, forms::vbCritical);
    }
}

void MainWindow::OnPrintComplete(int16_t state) {
    // The view reports 0 only when the pages went to the printer; a cancel or a failure has
    // been answered by the print library already.
    if (state != 0) return;
    ShowDocString(LanguageText(kMsgPrinted, std::filesystem::path(CurrentDocument.Path).filename().string()));
}

// Without a printer there is nothing to choose from or print on: the user is told so (the
// engine's own print errors are quiet in this application's message mode).
bool MainWindow::NoPrinterSaysSo(const char* what) {
    // A failed enumeration counts as having no printer. The result true means the user has been
    // told and the caller must stop.
    std::vector<os::printer::Printer> printers;
    uint32_t count = 0;
    if (os::printer::Enumerate(2, &printers, &count) && !printers.empty()) return false;
    os::journal::Record("print", std::string(what) + ": no printer");
    forms::MsgBox(LanguageText(kMsgNoPrinter), forms::vbExclamation);
    return true;
}

void MainWindow::PrinterSetupCmd() {
    if (NoPrinterSaysSo("printer setup")) return;
    try {
        forms::CommonDialog cd;
        cd.owner = form_->hWnd();
        cd.Flags = 0;
        // The dialog object is dropped afterwards and nothing is read from it, so an error here
        // needs no handling.
        cd.ShowPrinter();
    } catch (const forms::Error&) {
    }
}

void MainWindow::PropertiesCmd() {
    try {
        Feature(QuorelDoc1, kDocProperties, "IDocProperties", "DocumentPropertiesDialog", {});
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
    }
}

// ---- recent files and drops ----
void MainWindow::RecentFileCmd(int index) {
    try {
        if (!CurrentDocument.Path.empty() && !CloseCmd()) return;
        forms::MenuItem* m = form_->Menu("mnuRecentFile", index);
        if (!m) return;
        // The caption itself serves as the path, so the menu must show the bare file name with its
        // folder; a number or shortcut mark added to it would make the file check fail.
        const std::string path = m->caption;
        CurrentDocument.Path = path;
        if (FileIsPresent(path)) {
            KWLoadFile(path, true);
            SizeControls(10);
        } else {
            // The path was set before the check, so it has to be emptied again or the window would
            // count as having a document.
            CurrentDocument.Path.clear();
            forms::MsgBox("File does not exist " + path, forms::vbExclamation);
        }
    } catch (const forms::Error& e) {
        forms::MsgBox("Parsing error " + e.description);
    }
}

void MainWindow::DropCmd(const std::vector<std::string>& files) {
    // Only the first dropped file is used. It is checked before anything closes, so a drop that
    // cannot be opened leaves the current document alone.
    if (files.empty() || !FileIsPresent(files.front())) return;
    // Like Open: pending changes are asked about first, and a failed save keeps the document.
    if (!CurrentDocument.Path.empty() && !CloseCmd()) return;
    KWLoadFile(files.front(), true);
}

// ---- symbols ----
void MainWindow::LoadSymbolCmd() {
    try {
        Call(QuorelMarkup1, "LoadSymbolDialog", {Variant::I4(4), Variant::I4(0)});
        ReleaseDrawingButtons(*form_);
        // The symbol tool draws on the additions layer, as every drawing tool: without one
        // the markup control refuses the tool.
        MakeAdditionsLayer();
        Let(QuorelMarkup1, "ActiveTool", {Variant::I4(15)});
        // The tool was set directly on the markup control, so a tool name kept here from earlier
        // would no longer be true.
        CurrentTool.clear();
        ShowCMDString("Symbol:");
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
    }
}

void MainWindow::SaveSymbolCmd() {
    try {
        forms::CommonDialog cd;
        cd.owner = form_->hWnd();
        cd.DialogTitle = "Save Ostrel Symbol";
        cd.InitDir = settings.SymbolsDir;
        cd.Filter = "Ostrel Symbols (*.sbl)|*.sbl";
        // As in OpenCmd, Cancel arrives as an error and ends the command quietly.
        cd.CancelError = true;
        try {
            cd.ShowSave();
        } catch (const forms::Error& e) {
            if (e.number == forms::kCancelError) return;
            throw;
        }
        if (cd.FileName.empty()) return;
        Call(QuorelMarkup1, "SaveSymbol", {Variant::Str(cd.FileName), Variant::Str("Quorel Symbol")});
        // Remembered only after the symbol was saved, so the next save dialog starts in a folder
        // that worked.
        settings.SymbolsDir = OstrelSYS::Instance().GetFolder(cd.FileName);
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
    }
}

// ---- batch save and snap ----
void MainWindow::SaveAndClose() {
    // Unlike Pass, this shows each error and then goes on to the next step, so a failed save does
    // not keep the document from closing.
    auto step = [](auto&& f) {
        try {
            f();
        } catch (const forms::Error& e) {
            forms::MsgBox(e.description + " " + std::to_string(e.number));
        }
    };
    step([&] {
        Feature(QuorelDoc1, kDocSave, "IDocSave", "save",
                {Variant::I4(0), Variant::Bool(false), Variant::I4(0), Variant::Str(CurrentDocument.Path), Variant::Str("Saving File")});
    });
    step([&] { ShowDocString("Image Saved"); });
    // Must come before CloseCmd, which would otherwise stop the batch with its question about
    // unsaved changes.
    ChangesPending = AdditionsPending = false;
    step([&] { CloseCmd(); });
}

// KWLoadFile calls this after each successful display. The errors are passed over, so a
// configuration control that refuses the call does not spoil the load.
void MainWindow::SetSnapDefaults() {
    Pass([&] {
        Call(QuorelConfiguration1, "SetSnapToObject",
             {Variant::I4(255), Variant::I4(10), Variant::I4(10), Variant::I4(3), Variant::I4(255), Variant::I4(3), Variant::I4(5),
              Variant::I4(266), Variant::Bool(true)});
    });
}

} // namespace rt
