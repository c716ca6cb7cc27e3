// Display and drawing tools: the display and drawing words, both toolbars and their drop-downs,
// the View, Draw, Modify and Edit menu handlers, page navigation, the key-downs and the view
// control's events.
#include <algorithm>
#include <cctype>

#include "app.h"
#include "commands.h"
#include "os/journal.h"

namespace rt {

using namespace os::com;
namespace forms = os::forms;

namespace {
// Turns toolbar clicks, menu choices, page moves and keys into calls on the view, markup and
// document controls. View words go to KWDisplayTool, which also passes drawing words on to
// KWDrawTool; some handlers call KWDrawTool directly. KWDrawTool looks the word up in kDrawRows
// and makes sure the page has an edit layer before it sets a tool. CurrentTool holds the active
// drawing word, while MarkupPageID and AdditionsLayerID record the page and layer being drawn on.
// Many calls sit in PassOver, so one refused call does not end the command around it.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
constexpr int32_t VN_ZOOM_IN = 1, VN_ZOOM_OUT = 2, VN_ZOOM_VERTFIT = 5, VN_ROTATION_90_CW = 4, VN_LAYER_EDIT = 2, VN_UI_ENABLED = 1,
                  VN_PROPSCOPE_SESSION = 4, VN_PROPSCOPE_FUTURE = 8, VN_PROPSCOPE_CURVECTS = 64, VN_TOOL_TEXT = 12;

// One drop-down entry: text is shown, key chooses the action in DropDownClick, and tag is the
// drawing word stored on the "fillarea" button.
struct DropItem {
    const char *text, *key, *tag;
    bool visible;
};
// The row's position is the entry number the toolbar reports, so this order is also the menu's
// order. That holds for the two tables below as well.
const DropItem kFillArea[] = {{"Box", "box", "box", true},
                              {"Circle", "circle", "circle", true},
                              {"Ellipse", "ellipse", "ellipse", true},
                              {"Polygon", "polygon", "polygon", true},
                              {"Arc", "arc", "arc", true}};
// The hidden rows still take up an entry number; see the menu helper in BuildBars.
const DropItem kErase[] = {{"Edit Options", "eraseoptions", "", true},
                           {"Box", "erasebox", "", false},
                           {"Circle", "erasecircle", "", false},
                           {"Polygon", "erasepoly", "", false}};
// The blank row and the "-" row carry keys that DropDownClick does not know, so choosing them does
// nothing.
const DropItem kSelect[] = {{"Move/Resize", "moveresize", "", true}, {"Rotate Selection", "rotate", "", true},
                            {"Tool Attributes", "attributes", "", true}, {"Change Text", "changetext", "", true},
                            {"", "", "", true},                      {"Delete", "delete", "", true},
                            {"-", "null", "", true},                 {"Select All", "selectall", "", true},
                            {"Deselect All", "deselectall", "", true}};
// Turns an entry number into its row, or null when it is out of range. kErase has four rows: entry
// 3 gives "Polygon", while 4 and -1 give null.
template <size_t N>
const DropItem* ItemAt(const DropItem (&items)[N], int entry) {
    return entry >= 0 && size_t(entry) < N ? &items[entry] : nullptr;
}

// One drawing word. KWDrawTool clears CurrentTool before it searches, so a row without setsCurrent
// leaves it empty.
struct ToolRow {
    const char* word;
    int32_t tool;        // -1: no tool set
    const char* prompt;  // nullptr: panel 2 unchanged
    bool setsCurrent;
};
// Words are lower case because KWDrawTool lowers its input before comparing. Two words may share a
// tool: "text" and "note" both set 12, "move" and "moveresize" both set 22. Number 12 is also
// VN_TOOL_TEXT, which OnSelectVectorObject compares with the selected object's type.
const ToolRow kDrawRows[] = {
        {"cut", 1, nullptr, false},           {"copy", 2, nullptr, false},         {"paste", 3, nullptr, false},
        {"line", 4, "Line:", true},           {"arc", 29, "ARC:", true},           {"arrow", 8, "ARRow:", true},
        {"circle", 6, "CIrcle:", true},       {"box", 5, "Box:", true},            {"erase", 18, "ERase Area:", true},
        {"ellipse", 7, "ELlipse:", true},     {"highlight", 31, "Highlight:", true}, {"text", 12, "Text:", true},
        {"note", 12, "Note:", true},          {"sketch", 9, "Sketch:", true},      {"symbol", 15, "Symbol:", true},
        {"rubout", 17, "Rubout:", true},      {"dimension", 14, "Dimension:", true}, {"changetext", 28, nullptr, false},
        {"polygon", 11, "POlygon:", true},    {"polyline", 10, nullptr, true},
        {"moveresize", 22, "Move/Resize Selection:", false}, {"move", 22, "Move/Resize Selection:", false},
        {"rotate", 23, "Rotate Selection:", false},
};
} // namespace

// ---- the toolbars ----
void MainWindow::BuildBars() {
    forms::Form& f = *form_;
    forms::Toolbar& display = f.AddToolbar("TBDisplay");
    struct B {
        const char *key, *tip;
    };
    const B kDisplay[] = {{"open", "Open File"},    {"print", "Print File"}, {"", ""},           {"zext", "Zoom Extents"},
                          {"zwin", "Zoom Window"},  {"zin", "Zoom In"},      {"zout", "Zoom Out"}, {"pan", "Pan"},
                          {"rotate", "Rotate"},     {"invert", "Invert"},    {"", ""},           {"layers", ""},
                          {"find", ""},             {"fprev", ""},           {"fnext", ""},      {"prev", "Previous Page"},
                          {"next", "Next Page"}};
    // An empty key makes a separator, which takes no image. Image numbers count from 1, so the
    // number is the list's size after the push: "open" gets 1, "print" gets 2, and "zext", after
    // the separator, gets 3.
    for (const B& d : kDisplay) {
        forms::Button b;
        b.key = b.tag = d.key;
        b.toolTip = d.tip;
        const std::string key = d.key;
        if (key.empty()) {
            b.style = forms::ButtonStyle::Separator;
        } else {
            b.style = key == "zwin" || key == "pan" ? forms::ButtonStyle::ButtonGroup : forms::ButtonStyle::Default;
            display.images.push_back(key.substr(0, 3));
            b.image = int(display.images.size());
        }
        // The other buttons start disabled, and the page buttons start enabled but hidden.
        b.enabled = key == "open" || key == "print" || key == "prev" || key == "next";
        b.visible = key != "layers" && key != "fprev" && key != "fnext" && key != "prev" && key != "next";
        // Zoom window is the tool in force at the start, so its button begins pressed.
        b.pressed = key == "zwin";
        display.buttons.push_back(b);
    }
    forms::Toolbar& draw = f.AddToolbar("tbView");
    const B kDraw[] = {{"line", "Draw Line"},       {"fillarea", "Draw Box"},  {"arc", "Draw Arc"},
                       {"sketch", "Draw Sketch"},   {"arrow", "Draw Arrow"},   {"dimension", "Draw Dimension"},
                       {"text", "Draw Text"},       {"", ""},                  {"rubout", "Rubout "},
                       {"erase", "Erase Area"},     {"", ""},                  {"select", "Select Edit"},
                       {"moveresize", "Move or Resize Edits"}, {"approve", "Approve Changes"}};
    for (const B& d : kDraw) {
        forms::Button b;
        const std::string key = d.key;
        b.key = b.tag = key;
        b.toolTip = d.tip;
        // Nothing can be drawn at first; EnableDrawButtons and EnableSelectionCommands switch
        // these on later.
        b.enabled = false;
        if (key.empty()) {
            b.style = forms::ButtonStyle::Separator;
        } else {
            b.style = forms::ButtonStyle::ButtonGroup;
            // "fillarea" takes the picture of a box, its first shape. DropDownClick looks images
            // up by the same three letters, so both places must shorten the key alike.
            draw.images.push_back((key == "fillarea" ? std::string("box") : key).substr(0, 3));
            b.image = int(draw.images.size());
        }
        // A hidden row is added as empty text and not left out, so that entry numbers keep
        // matching the table rows.
        auto menu = [&](const auto& items) {
            b.style = forms::ButtonStyle::DropDown;
            for (const DropItem& i : items) b.menu.push_back(i.visible ? i.text : std::string());
        };
        // The tag is the shape a plain click on the button draws; "box" stands until DropDownClick
        // stores another.
        if (key == "fillarea") menu(kFillArea), b.tag = "box";
        if (key == "erase") menu(kErase);
        if (key == "select") menu(kSelect);
        b.visible = key != "arc" && key != "moveresize";
        draw.buttons.push_back(b);
    }
    display.click = [this](forms::Button& b) { DisplayButtonClick(b.key); };
    draw.click = [this](forms::Button& b) { DrawButtonClick(b.key); };
    draw.menuClick = [this](forms::Button& b, int entry) {
        // Each drop-down button has its own table; an unknown button or an entry out of range
        // gives null and is ignored.
        const DropItem* item = b.key == "fillarea" ? ItemAt(kFillArea, entry)
                               : b.key == "erase"  ? ItemAt(kErase, entry)
                               : b.key == "select" ? ItemAt(kSelect, entry)
                                                   : nullptr;
        if (item) DropDownClick(item->key, item->text, item->tag);
    };
    forms::CoolBar& cool = f.Cool();
    forms::Band b1;
    // The bands keep pointers to the toolbars, so the form must keep both at the same address.
    b1.child = &display;
    b1.minHeight = 390;
    b1.minWidth = 3000;
    forms::Band b2;
    b2.child = &draw;
    b2.minHeight = 390;
    b2.minWidth = 2000;
    cool.bands = {b1, b2};
    f.Status().Add("Page Indicator").width = 1600;
    f.Status().panelClick = [this](int index) {
        if (index == 4) ToolWidthPrompt();
    };
}

// Null for an unknown toolbar or an empty key. The test on the key matters because separators have
// empty keys and could otherwise be found.
forms::Button* MainWindow::ToolButton(const char* toolbar, const std::string& key) {
    forms::Toolbar* t = form_->FindToolbar(toolbar);
    return t && !key.empty() ? t->Find(key) : nullptr;
}
void MainWindow::Press(const char* toolbar, const std::string& key, bool on) {
    // Asking for a button that does not exist is harmless: shapes such as "circle" have no button
    // of their own.
    if (forms::Button* b = ToolButton(toolbar, key)) b->pressed = on;
}

void MainWindow::DisplayButtonClick(const std::string& key) {
    PassOver([&] {
        // "open" runs before the path test at the end, so it works with no document loaded.
        // KWDisplayTool then gets the word too, but has no branch for it.
        if (key == "open") OpenCmd();
        if (key == "zwin") {
            ShowCMDString("Zoom Window:");
            // This clears the drawing toolbar only, so the zoom button on the other bar is pressed
            // separately.
            ReleaseToolButtons();
            Press("TBDisplay", "zwin", true);
        }
        if (!CurrentDocument.Path.empty()) KWDisplayTool(key);
    });
}

void MainWindow::DrawButtonClick(const std::string& key) {
    PassOver([&] {
        // These two go straight to KWDrawTool; the drawing keys below take the way through
        // KWDisplayTool, which also sets CommandText and TypedText.
        if (key == "select" || key == "moveresize") {
            ReleaseToolButtons();
            Press("tbView", key, true);
            Press("TBDisplay", "zwin", false);
            KWDrawTool(key);
        } else if (key == "approve") {
            ApproveChanges();
            Call(QuorelX, "ActivateZoomTool");
        } else if (key == "line" || key == "sketch" || key == "arc" || key == "arrow" || key == "rubout" || key == "text" ||
                   key == "dimension") {
            // ReleaseToolButtons lifts the whole drawing bar, including the button just clicked,
            // so the press has to come after it.
            ReleaseToolButtons();
            KWDisplayTool(key);
            Press("tbView", key, true);
            Press("TBDisplay", "pan", false);
            Press("TBDisplay", "zwin", false);
            form_->Refresh();
        } else if (key == "erase") {
            // A second click while erase is already current keeps the tool running and only
            // presses the button again.
            if (CurrentTool != key) {
                ReleaseToolButtons();
                KWDisplayTool("erase");
                Press("tbView", key, true);
                Press("TBDisplay", "zwin", false);
            } else {
                Press("tbView", key, true);
            }
        } else if (key == "fillarea") {
            forms::Button* b = ToolButton("tbView", "fillarea");
            // The tag holds the shape last chosen from the drop-down, for example "circle", and
            // that word is what is sent on as the tool.
            const std::string shape = b ? b->tag : "box";
            if (shape == CurrentTool) {
                ReleaseToolButtons();
                KWDisplayTool(shape);
            } else {
                ReleaseToolButtons();
                KWDisplayTool(shape);
                Press("tbView", "fillarea", true);
                Press("TBDisplay", "zwin", false);
                Press("tbView", "select", false);
            }
        }
    });
}

void MainWindow::DrawToolbarRightClick() {
    PassOver([&] {
        // Opens the preferences with VN_PROPSCOPE_FUTURE, where the "attributes" entry and
        // mnuToolOptions pass VN_PROPSCOPE_SESSION.
        Feature(QuorelMarkup1, iid::VectorProperties, "IVectorProperties", "ToolPreferencesDialog",
                {Variant::I4(VN_PROPSCOPE_FUTURE)});
    });
}

void MainWindow::DropDownClick(const std::string& keyIn, const std::string& text, const std::string& tag) {
    const std::string key = Lower(keyIn);
    PassOver([&] {
        if (key == "eraseoptions") {
            EditOptions();
        } else if (key == "delete") {
            Feature(QuorelMarkup1, iid::GroupFunctions, "IGroupFunctions", "DeleteSelectedObjects", {});
        } else if (key == "attributes") {
            Feature(QuorelMarkup1, iid::VectorProperties, "IVectorProperties", "ToolPreferencesDialog",
                    {Variant::I4(VN_PROPSCOPE_SESSION)});
        } else if (key == "moveresize" || key == "changetext" || key == "rotate" || key == "selectall" || key == "deselectall") {
            // Selection words go to KWDrawTool without releasing the buttons first.
            KWDrawTool(key);
        } else if (key == "box" || key == "circle" || key == "ellipse" || key == "polygon" || key == "arc") {
            ReleaseToolButtons();
            if (forms::Toolbar* t = form_->FindToolbar("tbView"))
                if (forms::Button* b = t->Find("fillarea")) {
                    // The button takes on the chosen shape: text "Circle" gives the tip "Draw
                    // Circle".
                    b->toolTip = "Draw " + text;
                    auto img = std::find(t->images.begin(), t->images.end(), key.substr(0, 3));
                    // push_back can invalidate img, so it is taken anew from the end. The bar
                    // starts with 12 images; the first "circle" adds "cir" as number 13 and a
                    // later choice finds it there. "arc" is already present as number 3.
                    if (img == t->images.end()) t->images.push_back(key.substr(0, 3)), img = t->images.end() - 1;
                    b->image = int(img - t->images.begin()) + 1;
                    b->tag = tag;
                }
            // The button is pressed after the tool is set, since ReleaseToolButtons above has
            // lifted it.
            KWDrawTool(tag);
            Press("tbView", "fillarea", true);
        }
    });
}

// ---- the display words ----
void MainWindow::KWDisplayTool(const std::string& toolIn) {
    // Page numbers start at 1, so 0 is taken to mean that no page has been set yet.
    if (CurrentPage == 0) CurrentPage = 1;
    // Every word is ignored without a document or while the view is hidden.
    if (CurrentDocument.Path.empty() || !QuorelX.window || !os::window::IsWindowVisible(QuorelX.window)) return;
    form_->Refresh();
    const std::string tool = Lower(toolIn);
    PassOver([&] {
        if (tool == "zext") {
            Let(QuorelX, "ZoomLevel", {Variant::I4(0), Variant::I4(VN_ZOOM_VERTFIT)});
        } else if (tool == "zwin") {
            Call(QuorelX, "ActivateZoomTool");
            // Zooming ends drawing, so no drawing word stays current.
            CurrentTool.clear();
            Press("TBDisplay", "zwin", true);
            Press("TBDisplay", "pan", false);
            form_->Refresh();
        } else if (tool == "zin") {
            Let(QuorelX, "ZoomLevel", {Variant::I4(0), Variant::I4(VN_ZOOM_IN)});
        } else if (tool == "zout") {
            Let(QuorelX, "ZoomLevel", {Variant::I4(0), Variant::I4(VN_ZOOM_OUT)});
        } else if (tool == "pan") {
            ReleaseToolButtons();
            Press("TBDisplay", "pan", true);
            Press("TBDisplay", "zwin", false);
            int32_t action = 0;
            // action stays 0 when the pane cannot be read, and the pane is then bound and set up
            // as if it were not panning. An action of 2 means that is already done.
            PassOver([&] { action = VariantI4(Get(QuorelSolidpane1, "ViewAction")); });
            if (action != 2) {
                Press("TBDisplay", "zext", false);
                PassOver([&] {
                    // The pane is bound to the view before its action is set. Both steps pass over
                    // their errors, so the prompt below appears in either case.
                    Call(QuorelSolidpane1, "BindToViewControl",
                         {Variant::OwnDispatch(QuorelX.disp ? Ptr<IDispatch>(QuorelX.disp.get()).Detach() : nullptr)});
                });
                PassOver([&] { Let(QuorelSolidpane1, "ViewAction", {Variant::I4(2)}); });
            }
            CommandText = toolIn;
            ShowCMDString("Pan:");
        } else if (tool == "next" || tool == "prev") {
            PageNavigation(tool);
        } else if (tool == "rotate") {
            // A turned page is a change of the data: the close asks for it. The engine turns no
            // page without a raster (a PDF's drawn page): that one has nothing to save, and the
            // user is told the turn was refused, in the engine's words for a refused operation.
            int32_t turns = 0;
            // Read before the turn. The answer is a set of bits: 3 has VN_UI_ENABLED (1) in it and
            // 2 does not. A failed read leaves 0 and counts as a refusal.
            PassOver([&] { turns = VariantI4(Get(QuorelEdit1, "DataRotateAvailability", {Variant::I4(VN_ROTATION_90_CW)})); });
            // If this raises, the whole branch ends here, with neither ChangesPending set nor the
            // message shown.
            Call(QuorelEdit1, "DataRotate", {Variant::I4(VN_ROTATION_90_CW)});
            if (turns & VN_UI_ENABLED) ChangesPending = true;
            else ShowDocString("This operation is not allowed.");
        } else if (tool == "print") {
            Call(QuorelX, "PrintDialog");
        } else if (tool == "invert") {
            // 30 is the value compare_window.cpp names VN_TOGGLE, so the same word switches the
            // inversion on and off.
            Let(QuorelX, "Invert", {Variant::I4(0), Variant::I4(30)});
        } else if (tool == "layers") {
            Call(QuorelX, "LayerDisplayDialog");
        } else if (tool == "line" || tool == "arc" || tool == "arrow" || tool == "sketch" || tool == "ellipse" || tool == "box" ||
                   tool == "text" || tool == "circle" || tool == "polygon" || tool == "moveresize" || tool == "rubout" ||
                   tool == "dimension") {
            CommandText = toolIn;
            TypedText = CommandText;
            // KWDrawTool clears this and sets it again for rows with setsCurrent; after
            // "moveresize" it is therefore empty.
            CurrentTool = toolIn;
            // Drops the tool in force before the new one is set. A refusal here does not stop the
            // drawing word.
            PassOver([&] { SetActiveTool(0); });
            KWDrawTool(toolIn);
        } else if (tool == "erase") {
            CurrentTool = toolIn;
            KWDrawTool(toolIn);
        } else if (tool == "approve") {
            ApproveChanges();
            Call(QuorelX, "ActivateZoomTool");
        } else if (tool == "highlight") {
            KWDrawTool("highlight");
        } else if (tool == "select") {
            // The old tool's button must be lifted now, because KWDrawTool clears CurrentTool, the
            // name needed to find it.
            if (!CurrentTool.empty()) Press("tbView", CurrentTool, false);
            KWDrawTool("select");
        } else if (tool == "mono") {
            Feature(QuorelX, iid::SimplifyView, "ISimplifyView", "Monochrome", {Variant::I4(0), Variant::I4(30)},
                    DISPATCH_PROPERTYPUT);
        } else if (tool == "width") {
            ToolWidthPrompt();
        }
    });
}

void MainWindow::SetActiveTool(int32_t tool) {
    // Raises when the control refuses. ReleaseToolButtons relies on that to notice that the edit
    // layer has to be set up again.
    Feature(QuorelMarkup1, iid::UserTools, "IUserTools", "ActiveTool", {Variant::I4(tool)}, DISPATCH_PROPERTYPUT);
}

// ---- the drawing words ----
void MainWindow::KWDrawTool(const std::string& toolIn) {
    // Runs one drawing word. Special words come first, the rest are searched in kDrawRows. A word
    // found in neither sets no tool but is still written to the journal.
    if (CurrentDocument.Path.empty()) return;
    CurrentTool.clear();
    const std::string tool = Lower(toolIn);
    try {
        // ActiveCommand returns the row of the last search, so IsCommand has to run first and
        // succeed.
        if (cmdList_ && cmdList_->IsCommand(tool)) ShowDocString(cmdList_->ActiveCommand().Help);
        if (tool == "new") {
            NewAdditionsLayer();
        } else if (tool == "none") {
            ShowCMDString("Zoom Window:");
            Call(QuorelX, "ActivateZoomTool");
            CurrentTool.clear();
        } else if (tool == "select") {
            SetActiveTool(19);
            ShowCMDString("Select Changes:");
            CurrentTool = "select";
            // Leaves nothing selected from before. The call may be refused, and select mode stays
            // on all the same.
            PassOver([&] { Feature(QuorelMarkup1, iid::GroupFunctions, "IGroupFunctions", "DeselectAll", {}); });
        } else if (tool == "selectall") {
            // The selection commands change after the call has gone through; an error jumps to the
            // catch and leaves them as they were.
            Feature(QuorelMarkup1, iid::GroupFunctions, "IGroupFunctions", "SelectAllObjectsOnLayer", {});
            EnableSelectionCommands(true);
        } else if (tool == "deselectall") {
            Feature(QuorelMarkup1, iid::GroupFunctions, "IGroupFunctions", "DeselectAll", {});
            EnableSelectionCommands(false);
        } else {
            for (const ToolRow& r : kDrawRows) {
                if (tool != r.word) continue;
                // Every tool works on the page's edit layer: cut, copy and paste too, which the
                // engine refuses on a page that has none yet.
                MakeAdditionsLayer();
                // Comes after MakeAdditionsLayer, which makes the page's edit layer the active one
                // in the markup control.
                SetActiveTool(r.tool);
                if (r.prompt) ShowCMDString(r.prompt);
                if (r.setsCurrent) CurrentTool = toolIn;
                // There is something to paste once a cut or copy has been started.
                if (tool == "cut" || tool == "copy")
                    if (forms::MenuItem* m = form_->Menu("mnuPaste")) m->enabled = true;
                break;
            }
        }
        os::journal::Record("forms", "draw tool " + toolIn);
        form_->Refresh();
    } catch (const forms::Error& e) {
        // The failed word still becomes current, and the user sees the engine's description.
        CurrentTool = toolIn;
        ShowDocString("Warning" + e.description);
    }
}

void MainWindow::NewAdditionsLayer() {
    if (!PendingMarkupFile.empty()) {
        PassOver([&] {
            // A waiting markup file is laid on the page now shown, and that page becomes the one
            // being marked up.
            MarkupPageID = ActivePageID();
            if (FileIsPresent(PendingMarkupFile))
                Feature(QuorelDoc1, iid::DocContents, "IDocContents", "ImportLayer",
                        {Variant::I4(MarkupPageID), Variant::I2(0), Variant::Str(PendingMarkupFile)});
            for (const char* k : {"select", "approve"})
                if (forms::Button* b = ToolButton("tbView", k)) b->enabled = true;
            for (const char* m : {"mnuSelect", "mnuApprove"})
                if (forms::MenuItem* item = form_->Menu(m)) item->enabled = true;
        });
        // Cleared whether the file was found, imported or refused, so it is tried once and later
        // calls take the other branch.
        PendingMarkupFile.clear();
    } else {
        const int32_t page = ActivePageID();
        // No page is shown: the stored ids and the selection commands stay as they are.
        if (page == 0) return;
        MarkupPageID = page;
        // The page's own edit layer is taken at once; a new one is made when the first
        // drawing tool needs it, since the engine cannot write a page with an empty one.
        AdditionsLayerID = HasEditLayer() ? VariantI4(Feature(QuorelDoc1, iid::DocContents, "IDocContents", "layerID",
                                                              {Variant::I4(page), Variant::I2(2)}, DISPATCH_PROPERTYGET))
                                          : 0;
    }
    // Nothing is selected when work on a page begins.
    EnableSelectionCommands(false);
}

void MainWindow::MakeAdditionsLayer() {
    const int32_t page = ActivePageID();
    if (page == 0) return;
    // The layer for this page is known already. The second line drawn on a page returns here,
    // while the first line after a page turn goes on.
    if (AdditionsLayerID != 0 && MarkupPageID == page) return;
    if (!HasEditLayer())
        Feature(QuorelDoc1, iid::DocContents, "IDocContents", "NewLayer", {Variant::I4(page), Variant::I4(VN_LAYER_EDIT)});
    MarkupPageID = page;
    AdditionsLayerID = VariantI4(Get(QuorelDoc1, "NewestObjectID"));
    // An id of 0 means that no layer came out, so one is requested and read again.
    if (AdditionsLayerID == 0) {
        Feature(QuorelDoc1, iid::DocContents, "IDocContents", "NewLayer", {Variant::I4(page), Variant::I4(VN_LAYER_EDIT)});
        AdditionsLayerID = VariantI4(Get(QuorelDoc1, "NewestObjectID"));
    }
    Feature(QuorelDoc1, iid::DocProperties, "IDocProperties", "label", {Variant::I4(AdditionsLayerID), Variant::Str("Additions Layer")},
            DISPATCH_PROPERTYPUT);
    // Without this the markup control would go on drawing on the layer it had before.
    Feature(QuorelMarkup1, iid::UserTools, "IUserTools", "ActiveLayer", {Variant::I4(AdditionsLayerID)}, DISPATCH_PROPERTYPUT);
    // Handles waiting messages, so other handlers may run here. Both ids are stored by now, and a
    // nested call for the same page returns at the top.
    forms::DoEvents();
}

bool MainWindow::HasEditLayer() {
    try {
        // Looks at the layer in position 2 of the shown page; a page without one makes the call
        // fail, and the catch answers false.
        const int32_t layer = VariantI4(Feature(QuorelDoc1, iid::DocContents, "IDocContents", "layerID",
                                                {Variant::I4(ActivePageID()), Variant::I2(2)}, DISPATCH_PROPERTYGET));
        if (VariantI4(Feature(QuorelDoc1, iid::DocProperties, "IDocProperties", "LayerType", {Variant::I4(layer)},
                              DISPATCH_PROPERTYGET)) != VN_LAYER_EDIT)
            return false;
        // More than a test: a layer that is found also becomes the active one. SetLayerVisibility
        // calls this method for that effect alone.
        Feature(QuorelMarkup1, iid::UserTools, "IUserTools", "ActiveLayer", {Variant::I4(layer)}, DISPATCH_PROPERTYPUT);
        return true;
    } catch (const forms::Error&) {
        return false;
    }
}

// ---- buttons and menus in step ----
void MainWindow::ReleaseToolButtons() {
    try {
        // Only the drawing bar is lifted; callers set "zwin" and "pan" on the display bar
        // themselves.
        if (forms::Toolbar* t = form_->FindToolbar("tbView"))
            for (forms::Button& b : t->buttons) b.pressed = false;
        SetActiveTool(0);
    } catch (const forms::Error&) {
        // A refused tool change leads to setting up the page's additions layer. The word "new"
        // does not come back to this method, so the two cannot call each other endlessly.
        KWDrawTool("new");
    }
}

void MainWindow::EnableDrawButtons(bool on) {
    // "moveresize" is missing on purpose of the split: EnableSelectionCommands governs it, since
    // it needs a selected object.
    for (const char* k : {"line", "arrow", "select", "text", "dimension", "fillarea", "erase", "rubout", "sketch", "approve"})
        if (forms::Button* b = ToolButton("tbView", k)) b->enabled = on;
}

void MainWindow::EnableSelectionCommands(bool on) {
    if (forms::Button* b = ToolButton("tbView", "moveresize")) b->enabled = on;
    for (const char* m : {"mnuMove", "mnuRotate", "mnuToolOptions", "mnuDeselectAll", "mnuSaveSymbol"})
        if (forms::MenuItem* item = form_->Menu(m)) item->enabled = on;
    // Off even when on is true, because whether text can be edited depends on the object's type.
    // OnSelectVectorObject decides that after calling this.
    if (forms::MenuItem* item = form_->Menu("mnuEditText")) item->enabled = false;
    selectionCommands_ = on;
}

void MainWindow::SetLayerVisibility(bool first, bool second) {
    PassOver([&] {
        const int32_t page = ActivePageID();
        // Works on the shown page's layers 1 and 2 in that order. On a page with one layer the
        // second lookup can fail, but layer 1 has been set by then.
        for (int16_t n : {int16_t(1), int16_t(2)}) {
            const int32_t layer = VariantI4(
                    Feature(QuorelDoc1, iid::DocContents, "IDocContents", "layerID", {Variant::I4(page), Variant::I2(n)}, DISPATCH_PROPERTYGET));
            Feature(QuorelX, iid::LayerDisplay, "ILayerDisplay", "Visible", {Variant::I4(layer), Variant::Bool(n == 1 ? first : second)},
                    DISPATCH_PROPERTYPUT);
        }
    });
    // A hidden layer stops being the one drawn on: shown again, the additions layer is.
    if (second) HasEditLayer();
}

// ---- pages ----
void MainWindow::PageNavigation(const std::string& word) {
    // Moves one page; any word other than "next" goes back. On page 2 of 3, "next" makes
    // CurrentPage 3 and disables the next button, as 3 < 3 is false, while the previous button is
    // enabled. At either end it returns without touching page or buttons.
    CurrentTool.clear();
    const int16_t pages = NumberOfPages();
    if (word == "next") {
        if (CurrentPage >= pages) return;
        if (forms::MenuItem* m = form_->Menu("mnuEditThisPage")) m->enabled = m->visible = true;
        ++CurrentPage;
        if (forms::Button* b = ToolButton("TBDisplay", "prev")) b->enabled = true;
        if (forms::Button* b = ToolButton("TBDisplay", "next")) b->enabled = CurrentPage < pages;
    } else {
        if (CurrentPage <= 1) return;
        --CurrentPage;
        if (forms::Button* b = ToolButton("TBDisplay", "next")) b->enabled = true;
        if (forms::Button* b = ToolButton("TBDisplay", "prev")) b->enabled = CurrentPage > 1;
    }
    // The page must be turned before KWDrawTool("new") below, which works on the page the view
    // reports as active.
    PassOver([&] { Feature(QuorelX, iid::ActivePage, "IActivePage", "GotoPage", {Variant::I4(CurrentPage)}); });
    ShowDBString("Page " + std::to_string(CurrentPage) + " of " + std::to_string(pages));
    // Every page can be drawn on: the page shown gets its additions layer as "Edit This
    // Page" gives it.
    KWDrawTool("new");
    // MarkupPageID equals the shown page once its additions layer was looked up; if that failed,
    // the drawing buttons go off.
    EnableDrawButtons(ActivePageID() == MarkupPageID);
    // The clean-up steps follow the reader forward through the file and are not applied when going
    // back. They run after the page is shown, since they work on the current one.
    if (word == "next" && ApplyToPages) {
        if (settings.DeskewImage) AutoDeskew();
        if (settings.CropImage) AutoCrop();
        if (settings.ManualDespeckle) DespeckleWithDialog();
        if (settings.ManualCrop) CropByWindow();
    }
}

// ---- keys ----
void MainWindow::KeyDown(uint8_t vk, int shift, bool* handled) {
    // The menus' shortcuts come first, as the runtime's accelerators do.
    if (form_->MenuShortcut(vk, shift)) {
        *handled = true;
        return;
    }
    // Exact comparisons: 2 is Ctrl and 4 is Alt, so Ctrl+Shift, which is 3, counts as neither.
    const bool ctrl = shift == 2, ctrlOrAlt = shift == 2 || shift == 4;
    // A case that does not want the key sets this to false. If a case raises, the value stays true
    // and the key counts as handled.
    bool used = true;
    PassOver([&] {
        switch (vk) {
        // Page Up and Page Down turn the pages of a multi-page file, as the view's keys do;
        // a single page zooms with them.
        case 0x21:
            if (!CurrentDocument.Path.empty() && NumberOfPages() >= 2) KWDisplayTool("prev");
            else form_->ClickMenu("mnuVOnlyZout");
            break;
        case 0x22:
            if (!CurrentDocument.Path.empty() && NumberOfPages() >= 2) KWDisplayTool("next");
            else form_->ClickMenu("mnuVOnlyZin");
            break;
        // The arrows scroll the page by the view's line step, wherever the focus is.
        case 0x25:
        case 0x26:
        case 0x27:
        case 0x28:
            // With a modifier, without a document, or when the view has the focus, the key is left
            // to its normal way.
            if (shift != 0 || !QuorelX.window || os::window::GetFocus() == QuorelX.window || CurrentDocument.Path.empty()) {
                used = false;
                break;
            }
            if (forwardingKey_) {   // the form previews the key it hands on: the view's own now
                used = false;
                break;
            }
            // SendMessage returns after the key has been processed, so a preview of the same key
            // arrives while the flag is set and is turned away above.
            forwardingKey_ = true;
            os::window::SendMessage(QuorelX.window, os::window::WM_KEYDOWN, vk, 1);
            forwardingKey_ = false;
            break;
        case 0x2E: PushUndo("Delete"); break;
        // The three letters choose the layers shown: B both, R the first, V the second. Ctrl or
        // Alt is needed, otherwise the letter is passed on.
        case 'B': ctrlOrAlt ? SetLayerVisibility(true, true) : void(used = false); break;
        case 'R': ctrlOrAlt ? SetLayerVisibility(true, false) : void(used = false); break;
        case 'V': ctrlOrAlt ? SetLayerVisibility(false, true) : void(used = false); break;
        case 'G':
            if (!ctrl) {
                used = false;
                break;
            }
            PassOver([&] { Call(QuorelX, "DisplayGrid"); });
            PassOver([&] {
                // 30 toggles the snap, so the new state is not known here; ShowSnapText reads it
                // back.
                Feature(QuorelMarkup1, iid::UserTools, "IUserTools", "SnapToGrid", {Variant::I4(30)}, DISPATCH_PROPERTYPUT);
            });
            ShowSnapText();
            break;
        case 'O':
            if (!ctrl) {
                used = false;
                break;
            }
            PassOver([&] {
                Feature(QuorelMarkup1, iid::UserTools, "IUserTools", "SnapToRightAngles", {Variant::I4(30)}, DISPATCH_PROPERTYPUT);
            });
            ShowSnapText();
            break;
        case 'L':
            if (!ctrl) {
                used = false;
                break;
            }
            Call(QuorelEdit1, "ActiveLayerDialog");
            break;
        default: used = false;
        }
    });
    // handled is never set to false, so a caller must start it that way.
    if (used) *handled = true;
}

void MainWindow::ShowSnapText() {
    ShowToolString("");
    // A state that cannot be read stays 0 and counts as off. With both snaps at 1 the text becomes
    // "Grid Ortho".
    int32_t grid = 0, ortho = 0;
    PassOver([&] { grid = VariantI4(Feature(QuorelMarkup1, iid::UserTools, "IUserTools", "SnapToGrid", {}, DISPATCH_PROPERTYGET)); });
    PassOver([&] {
        ortho = VariantI4(Feature(QuorelMarkup1, iid::UserTools, "IUserTools", "SnapToRightAngles", {}, DISPATCH_PROPERTYGET));
    });
    std::string text = grid == 1 ? "Grid" : "";
    if (ortho == 1) text += " Ortho";
    ShowToolString(text);
}

// ---- the view's events ----
void MainWindow::OnVectorObjectPlaced() {
    // A placed object is unsaved work: both flags are set, and approving and selecting become
    // possible.
    ChangesPending = AdditionsPending = true;
    if (forms::Button* b = ToolButton("tbView", "approve")) b->enabled = true;
    if (forms::Button* b = ToolButton("tbView", "select")) b->enabled = true;
    for (const char* m : {"mnuApprove", "mnuSelect", "mnuSelectAll2"})
        if (forms::MenuItem* item = form_->Menu(m)) item->enabled = true;
    // The undo entry is named after the drawing word in force, so this must run before CurrentTool
    // changes.
    PushUndo(CurrentTool);
    ShowDBString("Pending");
    if (CurrentTool == "cut" || CurrentTool == "copy" || CurrentTool == "paste") {
        Press("TBDisplay", "zwin", true);
        ShowCMDString("Zoom Window:");
    }
}

void MainWindow::OnSelectVectorObject() {
    // Comes first because it switches mnuEditText off; the last line here turns it on again for a
    // text object.
    EnableSelectionCommands(true);
    if (forms::Button* b = ToolButton("tbView", "approve")) b->enabled = true;
    // Stays 0 when the type cannot be read, which leaves text editing off.
    int32_t type = 0;
    PassOver([&] {
        type = VariantI4(Feature(QuorelMarkup1, iid::VectorProperties, "IVectorProperties", "VectorObjectType",
                                 {Variant::I4(VN_PROPSCOPE_CURVECTS), Variant::I4(0), Variant::I4(0)}, DISPATCH_PROPERTYGET));
    });
    if (forms::MenuItem* m = form_->Menu("mnuEditText")) m->enabled = type == VN_TOOL_TEXT;
}

// ---- the menus of this file ----
void MainWindow::WireToolMenus() {
    forms::Form& f = *form_;
    // Attaches a handler to a menu by name and skips names the form does not have. The handler is
    // wrapped in PassOver, so an error from a control ends that click quietly.
    auto on = [&](const char* name, std::function<void()> fn) {
        if (forms::MenuItem* m = f.Menu(name)) m->click = [fn](forms::MenuItem&) { PassOver(fn); };
    };
    const std::pair<const char*, const char*> kView[] = {
            {"mnuVOnlyZExt", "zext"},     {"mnuVOnlyZin", "zin"},          {"mnuVOnlyZout", "zout"},
            {"mnuVOnlyRotate", "rotate"}, {"mnuVOnlyInvert", "invert"},    {"mnuViewOnlyLayers", "layers"},
            {"mnuViewOnlyNextPage", "next"}, {"mnuViewOnlyPrevPage", "prev"}, {"mnuInvertImage", "invert"},
            {"mnuRotateImage", "rotate"}};
    for (const auto& [name, word] : kView) {
        // Each handler needs its own copy of the word, since the loop variable is gone when the
        // click comes.
        const std::string w = word;
        on(name, [this, w] { KWDisplayTool(w); });
    }
    on("mnuViewScaletoGrey", [this] {
        forms::MenuItem* m = form_->Menu("mnuViewScaletoGrey");
        Feature(QuorelX, iid::SimplifyView, "ISimplifyView", "ScaleToGray", {Variant::I4(ActivePageID()), Variant::I4(30)},
                DISPATCH_PROPERTYPUT);
        // A failed refresh is passed over so that the check mark still follows the setting. If the
        // put above raises, the mark is not changed.
        PassOver([&] { Call(QuorelX, "Refresh"); });
        m->checked = !m->checked;
    });
    on("mnuMonochrome", [this] { KWDisplayTool("mono"); });
    on("mnuViewOptions", [this] { Call(QuorelX, "ViewPreferencesDialog", {Variant::I4(0)}); });
    const std::pair<const char*, const char*> kDraw[] = {
            {"mnuLine", "line"},     {"mnuRectangle", "box"},  {"mnuCircle", "circle"},    {"mnuPolygon", "polygon"},
            {"mnuElllipse", "ellipse"}, {"mnuArc", "arc"},     {"mnuSketch", "sketch"},    {"mnuLeader", "arrow"},
            {"mnuDimension", "dimension"}, {"mnuSymbol", "symbol"}, {"mnuText", "text"}, {"mnuPolyline", "polyline"},
            {"mnuDrawHighliter", "highlight"}, {"mnuNote", "note"}};
    for (const auto& [name, word] : kDraw) {
        const std::string w = word;
        // Goes straight to KWDrawTool, so unlike a toolbar click it presses no button and leaves
        // CommandText alone.
        on(name, [this, w] {
            ReleaseToolButtons();
            KWDrawTool(w);
        });
    }
    on("mnuOptions", [this] {
        Feature(QuorelMarkup1, iid::VectorProperties, "IVectorProperties", "ToolPreferencesDialog", {Variant::I4(VN_PROPSCOPE_FUTURE)});
    });
    on("mnuMove", [this] { KWDrawTool("move"); });
    on("mnuRotate", [this] { KWDrawTool("rotate"); });
    on("mnuEditText", [this] {
        Feature(QuorelMarkup1, iid::VectorProperties, "IVectorProperties", "ChangeTextDialog",
                {Variant::I4(VN_PROPSCOPE_CURVECTS), Variant::I4(0), Variant::I4(0)});
    });
    on("mnuSelect", [this] { KWDrawTool("select"); });
    on("mnuSelectAll2", [this] { KWDrawTool("selectall"); });
    on("mnuDeselectAll", [this] { KWDrawTool("deselectall"); });
    on("mnuToolOptions", [this] {
        Feature(QuorelMarkup1, iid::VectorProperties, "IVectorProperties", "ToolPreferencesDialog", {Variant::I4(VN_PROPSCOPE_SESSION)});
    });
    on("mnuRubout", [this] {
        ReleaseToolButtons();
        KWDrawTool("rubout");
        CurrentTool.clear();
    });
    on("mnuEraseBox", [this] {
        ReleaseToolButtons();
        KWDrawTool("erase");
    });
    on("mnuMeasure", [this] { PassOver([&] { Let(QuorelMeasure1, "ShowMeasurementWindow", {Variant::I4(1)}); }); });
    on("mnuEditThisPage", [this] {
        // Takes the page's additions layer as PageNavigation does, then enables the drawing
        // buttons without comparing page ids.
        KWDrawTool("new");
        EnableDrawButtons(true);
        if (forms::Button* b = ToolButton("tbView", "approve")) b->enabled = true;
    });
}

} // namespace rt
