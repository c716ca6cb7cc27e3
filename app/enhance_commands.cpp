// Image enhancement and edit commands: approving the additions into the raster, the Enhance
// menu behind its additions gate, the batch despeckle, the undo and redo rings, cut, copy and
// paste, edit options and the tool width.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "app.h"
#include "commands.h"
#include "os/journal.h"

namespace rt {

using namespace os::com;
namespace forms = os::forms;

namespace {
constexpr int32_t VN_MERGE_DOCUMENT = 1, VN_COLORTYPE_BILEVEL = 1, VN_DESP_BLACKWHITE = 2, VN_PROPSCOPE_SESSION = 4,
                  VN_PROPSCOPE_ACTVEDIT = 16, VN_UNITS_INCH = 1, VN_TOOL_LINE = 4;
const char* const kRasterWords[] = {"rasterize", "approve", "crop", "deskew", "despeckle"};

// A member without arguments, with its own result: a success other than S_OK is a result too.
HRESULT InvokeRaw(IDispatch* object, const std::string& name) {
    std::u16string wide(name.begin(), name.end());
    const OLECHAR* names[] = {wide.c_str()};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    DispParams p;
    Variant result;
    ExcepInfo excep;
    uint32_t argErr = 0;
    return object->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &p, &result, &excep, &argErr);
}
} // namespace

bool IsRasterWord(const std::string& word) {
    // Whole words only: an empty slot or a markup word never reaches the raster undo.
    for (const char* w : kRasterWords)
        if (word == w) return true;
    return false;
}

// ---- approving ----
void MainWindow::ApproveChanges() {
    try {
        const int32_t page = ActivePageID();
        // Nothing placed, nothing to merge: the page is left as it is, and the undo list
        // gets no word, since the page's own undo has nothing new to take back. A page with
        // no edit layer has nothing either: the markup pending lies on another page, which
        // is merged when the file is written.
        int32_t layer = 0;
        const bool merged = AdditionsPending && EditLayerElements(&layer) >= 0;
        if (merged) {
            MergeShownPage();
            if (page) Feature(QuorelX, iid::ActivePage, "IActivePage", "GotoPage", {Variant::I4(page)});
        } else {
            DropEmptyAdditionsLayer();
        }
        for (const char* k : {"approve", "select"})
            if (forms::Button* b = ToolButton("tbView", k)) b->enabled = false, b->pressed = false;
        for (const char* m : {"mnuApprove", "mnuSelect", "mnuSelectAll2"})
            if (forms::MenuItem* item = form_->Menu(m)) item->enabled = false;
        if (CommandText != "pan") {
            Press("TBDisplay", "zwin", true);
            ShowCMDString("Zoom Window:");
        } else {
            ShowCMDString("Pan:");
        }
        form_->Refresh();
        ShowDocString("Changes Approved");
        ShowDBString("Approved");
        CommandText.clear(), TypedText.clear();
        if (merged) PushUndo("approve");
        AdditionsPending = false;
        if (!CurrentTool.empty()) {
            static const char* const kFilled[] = {"circle", "ellipse", "box", "polygon", "arc", "highlight", "symbol"};
            bool filled = false;
            for (const char* t : kFilled) filled = filled || CurrentTool == t;
            Press("tbView", filled ? "fillarea" : CurrentTool, false);
        }
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description + " " + std::to_string(e.number));
    }
}

// A drawing tool chosen and nothing drawn leaves an empty edit layer, which a raster file
// cannot hold: the save would refuse the page. Without a merge it goes; the next tool makes
// another.
void MainWindow::DropEmptyAdditionsLayer() {
    PassOver([&] {
        int32_t layer = 0;
        if (EditLayerElements(&layer) == 0) DeleteEditLayer(layer);
    });
}

void MainWindow::DeleteEditLayer(int32_t layer) {
    Feature(QuorelDoc1, iid::DocContents, "IDocContents", "DeleteObject", {Variant::I4(layer)});
    if (AdditionsLayerID == layer) AdditionsLayerID = 0;
}

void MainWindow::MergeShownPage() {
    Call(QuorelEdit1, "RasterizeEX",
         {Variant::I4(VN_MERGE_DOCUMENT), Variant::I2(0), Variant::I2(0), Variant::I4(VN_COLORTYPE_BILEVEL), Variant::I2(0),
          Variant::I2(230), Variant::I4(0), Variant::I4(0), Variant::I4(0), Variant::I4(0)});
}

// Markup left on a page other than the one shown is settled before the file is written, as
// the approval settles the shown page: a raster file holds no edit layer, and the save would
// refuse the whole document. A layer with elements is merged, an empty one goes.
void MainWindow::SettlePagesNotShown() {
    const int32_t shown = ActivePageID();
    const int16_t pages = NumberOfPages();
    if (shown == 0 || pages < 2) return;
    bool moved = false;
    for (int16_t n = 1; n <= pages; ++n) {
        PassOver([&] {
            const int32_t page = VariantI4(Get(QuorelDoc1, "pageID", {Variant::I2(n)}));
            if (page == shown) return;
            int32_t layer = 0;
            const int32_t elements = EditLayerElements(&layer, page);
            if (elements == 0) {
                DeleteEditLayer(layer);
            } else if (elements > 0) {
                // The merge works on the page the view shows.
                moved = true;
                Feature(QuorelX, iid::ActivePage, "IActivePage", "GotoPage", {Variant::I4(page)});
                MergeShownPage();
                if (AdditionsLayerID == layer) AdditionsLayerID = 0;
                // Undone as an approval on the page shown is: the markup comes back there.
                PushUndo("approve", page);
            }
        });
    }
    if (moved)
        PassOver([&] {
            Feature(QuorelX, iid::ActivePage, "IActivePage", "GotoPage", {Variant::I4(shown)});
            HasEditLayer();
        });
}

// The elements on a page's edit layer (the shown page's when none is named), and the layer;
// -1 when it has none.
int32_t MainWindow::EditLayerElements(int32_t* layer, int32_t page) {
    constexpr int32_t kEditLayerType = 2;
    *layer = 0;
    if (page == 0) {
        page = ActivePageID();
        if (page == 0 || !HasEditLayer()) return -1;
    }
    try {
        const int32_t id = VariantI4(Feature(QuorelDoc1, iid::DocContents, "IDocContents", "layerID",
                                             {Variant::I4(page), Variant::I2(2)}, DISPATCH_PROPERTYGET));
        if (VariantI4(Feature(QuorelDoc1, iid::DocProperties, "IDocProperties", "LayerType", {Variant::I4(id)},
                              DISPATCH_PROPERTYGET)) != kEditLayerType)
            return -1;
        constexpr uint32_t kInfoFields = 18, kElements = 9;
        Variant info = Variant::OwnArray(SafeArrayCreateVector(VT_VARIANT, 0, kInfoFields), VT_VARIANT);
        Feature(QuorelDoc1, iid::DocProperties, "IDocProperties", "GetLayerInfo", {Variant::I4(id), Variant::Ref(VT_VARIANT, &info)});
        std::span<Variant> fields;
        if (!info.parray || !info.parray->As(&fields) || fields.size() < kInfoFields) return -1;
        *layer = id;
        return VariantI4(fields[kElements]);
    } catch (const forms::Error&) {
        return -1;
    }
}

// ---- the Enhance menu ----
void MainWindow::EnhanceCmd(const std::string& which) {
    if (AdditionsPending && forms::MsgBox("OK to incorporate new additions?", forms::vbYesNo) == forms::vbYes) {
        ApproveChanges();
        KWDrawTool("new");
    }
    if (which == "deskew") AutoDeskew();
    else if (which == "despeckle") DespeckleWithDialog();
    else if (which == "autocrop") ReleaseToolButtons(), AutoCrop();
    else if (which == "crop") ReleaseToolButtons(), CropByWindow(), ShowCMDString("Manual Crop");
    else if (which == "croptosize") ReleaseToolButtons(), CropToSize();
}

void MainWindow::AutoDeskew() {
    if (CurrentDocument.Path.empty()) return;
    try {
        ChangesPending = true;
        if (!QuorelEdit1.Present()) forms::Raise(-1, "no edit control");
        Ptr<IDispatch> tools;
        Guid g{};
        (void)g;
        os::journal::Record("control", "QuorelEdit1.IRasterTools.DeskewAuto");
        const HRESULT hr = InvokeRaw(QuorelEdit1.disp.get(), "DeskewAuto");
        // Nothing straightened (S_FALSE) is as much a warning as a failure.
        if (hr != S_OK) forms::Raise(hr, "Deskew Warning");
        KWDrawTool("new");
        PushUndo("deskew");
    } catch (const forms::Error&) {
        ShowDocString("Deskew Warning");
    }
}

void MainWindow::DespeckleWithDialog() {
    if (CurrentDocument.Path.empty()) return;
    PassOver([&] {
        CurrentTool.clear();
        // Left by Cancel or Escape (S_FALSE) the page is as it was: nothing to save or undo.
        if (FeatureResult(QuorelEdit1, iid::RasterTools, "IRasterTools", "DespeckleDialog") != S_OK) return;
        ChangesPending = true;
        KWDrawTool("new");
        ShowDocString("Image Despeckled");
        PushUndo("despeckle");
    });
}

void MainWindow::AutoCrop() {
    if (CurrentDocument.Path.empty()) return;
    PassOver([&] {
        CurrentTool.clear();
        Feature(QuorelEdit1, iid::RasterTools, "IRasterTools", "CropAuto", {});
        ChangesPending = true;
        KWDrawTool("new");
        PushUndo("crop");
    });
}

void MainWindow::CropByWindow() {
    if (CurrentDocument.Path.empty()) return;
    PassOver([&] {
        CurrentTool.clear();
        Call(QuorelEdit1, "CropToUserDefinedSize");
        ShowDocString("Select a Crop Window");
    });
}

void MainWindow::CropToSize() {
    if (CurrentDocument.Path.empty()) return;
    PassOver([&] {
        CurrentTool.clear();
        // A cancelled size dialog (S_FALSE) starts no crop: nothing to save or undo.
        if (FeatureResult(QuorelEdit1, iid::RasterTools, "IRasterTools", "CropToStandardSizeDialog") != S_OK) return;
        ChangesPending = true;
        KWDrawTool("new");
        ShowDocString("Image Cropped");
        PushUndo("crop");
    });
}

void MainWindow::DespeckleLayer(int32_t layer, int16_t black, int16_t white) {
    if (CurrentDocument.Path.empty()) return;
    try {
        CurrentTool.clear();
        Call(QuorelEdit1, "Despeckle",
             {Variant::I4(layer), Variant::I2(black), Variant::I2(int16_t(black + 5)), Variant::I2(white),
              Variant::I2(int16_t(white + 5)), Variant::I4(VN_DESP_BLACKWHITE)});
        ChangesPending = true;
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
    }
}

// A new page revision from the edit control is a change to save, whatever made it.
void MainWindow::OnNewestPageID() { ChangesPending = true; }

// ---- undo and redo ----
void MainWindow::PushUndo(const std::string& word, int32_t page) {
    UndoIndex = UndoIndex >= 100 ? 0 : UndoIndex + 1;
    UndoList[size_t(UndoIndex)] = word;
    if (page == 0) PassOver([&] { page = ActivePageID(); });
    UndoPages[size_t(UndoIndex)] = page;
    if (forms::MenuItem* m = form_->Menu("mnuUndo")) m->caption = "Undo ", m->enabled = true;
}

void MainWindow::PushRedo(const std::string& word) {
    RedoIndex = RedoIndex >= 20 ? 0 : RedoIndex + 1;
    RedoList[size_t(RedoIndex)] = word;
    if (forms::MenuItem* m = form_->Menu("mnuRedo")) m->caption = "Redo " + word, m->enabled = true;
}

void MainWindow::UndoLast() {
    PassOver([&] {
        forms::MenuItem* undo = form_->Menu("mnuUndo");
        const std::string word = UndoList[size_t(UndoIndex)];
        const int32_t page = UndoPages[size_t(UndoIndex)];
        UndoList[size_t(UndoIndex)].clear();
        UndoPages[size_t(UndoIndex)] = 0;
        PushRedo(word);
        --UndoIndex;
        if (undo) {
            if (UndoIndex < 0) {
                if (!UndoList[100].empty()) {
                    UndoIndex = 100;
                } else {
                    UndoIndex = 0;
                    undo->enabled = false;
                }
            }
            if (UndoIndex == 0) undo->enabled = false;
            undo->caption = "Undo ";
        }
        if (word.empty()) return;   // an empty slot undoes nothing
        // Both controls undo the page shown: the step's own page is shown first, and the
        // markup control takes its layer, whose own undo holds the markup's steps.
        const bool turn = page != 0 && page != ActivePageID();
        if (turn) ShowPageOf(page), HasEditLayer();
        if (IsRasterWord(word)) {
            Feature(QuorelEdit1, iid::RasterTools, "IRasterTools", "Undo", {});
            ChangesPending = true;
            // An undone approval puts the merged additions back on the page: they wait for the
            // next approval, which the save runs, as they did before it.
            int32_t layer = 0;
            if (word == "approve" && EditLayerElements(&layer) > 0) AdditionsPending = true;
            if (turn) HasEditLayer();
        } else {
            Feature(QuorelMarkup1, iid::VectorEdit, "IVectorEdit", "Undo", {});
        }
        if (forms::Button* b = ToolButton("tbView", "approve")) b->enabled = true;
        if (forms::MenuItem* m = form_->Menu("mnuApprove")) m->enabled = true;
        if (forms::Button* b = ToolButton("tbView", "select")) b->enabled = false;
    });
}

// Turns to the page as the page buttons do, one page at a time, without the steps a page
// turn runs on its own.
void MainWindow::ShowPageOf(int32_t pageID) {
    const int16_t pages = NumberOfPages();
    int16_t n = 1;
    while (n <= pages && VariantI4(Get(QuorelDoc1, "pageID", {Variant::I2(n)})) != pageID) ++n;
    if (n > pages) return;
    struct Kept {
        bool& flag;
        const bool was;
        ~Kept() { flag = was; }
    } kept{ApplyToPages, ApplyToPages};
    ApplyToPages = false;
    for (int16_t turns = 0; CurrentPage != n && turns < pages; ++turns) PageNavigation(CurrentPage < n ? "next" : "prev");
}

void MainWindow::RedoLast() {
    PassOver([&] {
        const std::string word = RedoList[size_t(RedoIndex)];
        PushUndo(UndoList[size_t(UndoIndex)].empty() ? word : UndoList[size_t(UndoIndex)]);
        RedoList[0].clear();
        if (forms::MenuItem* m = form_->Menu("mnuRedo")) m->caption = "Redo ", m->enabled = false;
        // The edit control has no redo: a raster word is not done again.
        if (!word.empty() && !IsRasterWord(word)) Feature(QuorelMarkup1, iid::VectorEdit, "IVectorEdit", "Redo", {});
    });
}

// ---- edit options and the tool width ----
void MainWindow::EditOptions() {
    Press("tbView", "erase", false);
    CurrentTool.clear();
    // With no tool to put down the markup control refuses: the dialog still opens.
    PassOver([&] { SetActiveTool(0); });
    ShowCMDString("Zoom Window:");
    PassOver([&] {
        Feature(QuorelMarkup1, iid::VectorProperties, "IVectorProperties", "EditPreferencesDialog",
                {Variant::I4(VN_PROPSCOPE_SESSION)});
    });
    PassOver([&] { KWDrawTool("new"); });
}

void MainWindow::ToolWidthPrompt() {
    char current[64];
    snprintf(current, sizeof current, "%g", settings.ToolWidth);
    const std::string answer = forms::InputBox(std::string("Enter a new Tool Width\nWidth = ") + current);
    char* end = nullptr;
    const double value = answer.empty() ? 0 : strtod(answer.c_str(), &end);
    if (!answer.empty() && end && *end == '\0' && std::isfinite(value)) {
        settings.ToolWidth = value;
        SetToolWidth(false, settings.ToolWidth);
    } else {
        forms::MsgBox("'" + answer + "' is not a valid number, try again");
    }
    SaveToolWidth(settings.ToolWidth);
}

void MainWindow::SetToolWidth(bool thicker, double width) {
    try {
        // The page's edit layer is made only when a drawing tool first needs it: until then
        // the width goes to the session's and future layers' defaults, which that layer takes.
        const bool layer = AdditionsLayerID != 0 && MarkupPageID == ActivePageID();
        if (width == 0) {
            double value = 0;
            int32_t units = VN_UNITS_INCH;
            Feature(QuorelMarkup1, iid::VectorProperties, "IVectorProperties", "GetLineThickness",
                    {Variant::I4(VN_TOOL_LINE), Variant::I4(layer ? VN_PROPSCOPE_ACTVEDIT : VN_PROPSCOPE_SESSION),
                     Variant::I4(0), Variant::I4(0), Variant::Ref(VT_R8, &value), Variant::Ref(VT_I4, &units)});
            width = value * (thicker ? 1.3 : 0.7);
        }
        for (int32_t tool : {4, 5, 6, 7, 8, 11, 9, 14, 29, 10})
            Feature(QuorelMarkup1, iid::VectorProperties, "IVectorProperties", "SetLineThickness",
                    {Variant::I4(tool), Variant::I4(layer ? 28 : 12), Variant::I4(0), Variant::I4(0), Variant::R8(width),
                     Variant::I4(VN_UNITS_INCH)});
        char text[64];
        snprintf(text, sizeof text, "Width = %g", std::round(width * 1000) / 1000);
        ShowToolString(text);
    } catch (const forms::Error& e) {
        ShowDocString(e.description + " " + std::to_string(e.number));
    }
}

// ---- the menus of this file ----
void MainWindow::WireEditMenus() {
    forms::Form& f = *form_;
    auto on = [&](const char* name, std::function<void()> fn) {
        if (forms::MenuItem* m = f.Menu(name)) m->click = [fn](forms::MenuItem&) { fn(); };
    };
    on("mnuAutoDeskew", [this] { EnhanceCmd("deskew"); });
    on("mnuDespeckle", [this] { EnhanceCmd("despeckle"); });
    on("mnuAutoCrop", [this] { EnhanceCmd("autocrop"); });
    on("mnuCrop", [this] { EnhanceCmd("crop"); });
    on("mnuEnhanceCroptosize", [this] { EnhanceCmd("croptosize"); });
    on("mnuUndo", [this] { UndoLast(); });
    on("mnuRedo", [this] { RedoLast(); });
    for (const char* w : {"cut", "copy", "paste"}) {
        const std::string word = w;
        const std::string name = word == "cut" ? "mnuCut" : word == "copy" ? "mnuCopy" : "mnuPaste";
        if (forms::MenuItem* m = f.Menu(name))
            m->click = [this, word](forms::MenuItem&) {
                PassOver([&] {
                    ReleaseToolButtons();
                    KWDrawTool(word);
                    if (word == "copy")
                        if (forms::MenuItem* c = form_->Menu("mnuCutFile")) c->enabled = true;
                });
            };
    }
    on("mnuEditOptions", [this] { EditOptions(); });
    on("mnuThinnerWidth", [this] { ToolWidthPrompt(); });
    on("mnuThickerLines", [this] { SetToolWidth(true, 0); });
}

} // namespace rt
