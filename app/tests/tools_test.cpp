// Typed commands, the display and drawing tools, approval and the enhancement and edit
// commands, headless through the forms runtime and the dialog service.
#include "app_fixture.h"
#include "commands.h"
#include "os/forms.h"

namespace rttest {
namespace {

namespace forms = os::forms;
using os::com::Variant;

class ToolsTest : public AppTest {
protected:
    void Type(const std::string& keys) {
        for (char c : keys) window->KeyPress(c);
    }
    size_t Count(const std::string& kind, const std::string& text) {
        size_t n = 0;
        for (const auto& e : Journal(kind)) n += e == text;
        return n;
    }
    // A blank 850 x 1100 G4 page at 100 dpi in a folder of its own, and a copy of it.
    void BlankPage(const std::string& folder, std::string* dir, std::string* file, std::string* original) {
        *dir = AppEnvironment::dir + "/" + folder;
        fs::create_directories(*dir);
        *file = *dir + "/blank.tif", *original = *dir + "/original.tif";
        ASSERT_EQ(Sh("convert -size 850x1100 xc:white -monochrome -units PixelsPerInch -density 100 -compress Group4 '" + *file +
                     "' && cp '" + *file + "' '" + *original + "'"),
                  0);
    }
    int32_t ActiveTool() {
        return rt::VariantI4(window->Feature(window->QuorelMarkup1, rt::iid::UserTools, "IUserTools", "ActiveTool", {},
                                             os::com::DISPATCH_PROPERTYGET));
    }
};

// The column "Shown as" of the command table: what panel 2 holds once the shortest
// unambiguous prefix is typed.
const char* const kShown[] = {"LIne",    "CIrcle",  "ARC",     "ARRow",    "BOx",     "SKetch",    "TExt",
                              "DImension", "POlygon", "ELlipse", "Highlight", "Width",  "TOptions",  "ERase",
                              "MOve",    "COpy",    "CUt",     "PAste",    "RUbout",  "APprove",   "Undo",
                              "ROtate",  "DESKew",  "DESPeckle", "CRop",   "BAtch",   "Next",      "EXPort",
                              "Open",    "SAve",    "PRint",   "CLose",    "EXIt",    "ABout",     "MEasure",
                              "Zoom",    "REdraw",  "TUrn",    "Invert",   "Voptions", "LAyer"};

TEST_F(ToolsTest, EveryWordIsReachedByItsShortestPrefix) {
    rt::MainWindow& w = Start();
    rt::kwCommands& t = w.CmdList();
    ASSERT_EQ(t.Count(), 41);
    for (int i = 1; i <= t.Count(); ++i) {
        const std::string word = t.Item(i)->Command;
        // The shortest prefix that only this word begins with, found from the table itself.
        size_t n = 1;
        while (n < word.size() && t.ParseCommand(word.substr(0, n)) != 1) ++n;
        ASSERT_EQ(t.ParseCommand(word.substr(0, n)), 1) << word;
        EXPECT_EQ(t.ActiveCommand().Command, word);
        w.CommandText.clear(), w.TypedText.clear();
        w.ShowCMDString("");
        Type(word.substr(0, n));
        std::string shown = kShown[i - 1];
        EXPECT_EQ(w.PanelText(2), shown) << word;
        EXPECT_EQ(w.CommandText, shown) << word;
        Type("\x1b");
    }
    // No word is the beginning of another, and none starts with a character no word has.
    EXPECT_FALSE(t.IsLegalCharacter("q"));
    EXPECT_TRUE(t.IsLegalCharacter("DESP"));
    EXPECT_TRUE(t.ParseCommand("zoom") == 1 && t.ParseSubCommand("zoom", "IN"));
    EXPECT_FALSE(t.ParseSubCommand("zoom", "up"));
}

TEST_F(ToolsTest, TypingCompletesAndRunsWords) {
    const std::string file = Copy("one.tif", "typed/one.tif");
    rt::MainWindow& w = Start(file);
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 1");
    Type("l");
    EXPECT_EQ(w.PanelText(2), "L");   // line and layer
    Type("i");
    EXPECT_EQ(w.PanelText(2), "LIne");
    Type(" ");
    EXPECT_EQ(w.PanelText(2), "LIne:");
    EXPECT_EQ(w.PanelText(3), "Mouse down for start and mouse up for end point");
    if (w.QuorelMarkup1.Present()) EXPECT_EQ(ActiveTool(), 4);
    EXPECT_EQ(w.CurrentTool, "LIne");
    Type("\x1b");
    EXPECT_EQ(w.PanelText(2), "Zoom Window:");
    EXPECT_TRUE(w.CommandText.empty());

    os::journal::Clear();
    Type("q");
    EXPECT_EQ(Count("window", "beep 0"), 1u);
    EXPECT_TRUE(w.TypedText.empty());

    Type("a?");
    EXPECT_EQ(w.PanelText(3), "A>  Arc Arrow Approve About");
    Type("\x1b");

    os::journal::Clear();
    Type("desk\r");
    EXPECT_EQ(Count("control", "QuorelEdit1.IRasterTools.DeskewAuto"), w.QuorelEdit1.Present() ? 1u : 0u);
    EXPECT_EQ(w.PanelText(2), "DESKew:");
    Type("\r");
    EXPECT_EQ(w.PanelText(2), "Zoom Window:");

    // Backspace shows fewer letters, but the completed word still runs.
    os::journal::Clear();
    Type("desk\b ");
    EXPECT_EQ(Count("control", "QuorelEdit1.IRasterTools.DeskewAuto"), w.QuorelEdit1.Present() ? 1u : 0u);

    os::journal::Clear();
    Type("z ");
    EXPECT_EQ(w.PanelText(2), "Zoom In/Out/Ext/Win");
    EXPECT_EQ(Count("window", "beep 0"), 1u);
    for (const char* word : {"move", "approve", "redraw"}) EXPECT_FALSE(w.RunTypedCommand(word)) << word;
    EXPECT_FALSE(w.RunTypedCommand(""));
}

TEST_F(ToolsTest, TheCommandListShowsTheTable) {
    rt::MainWindow& w = Start();
    Type("?");
    ASSERT_NE(w.CommandRows(), nullptr);
    ASSERT_EQ(w.CommandRows()->size(), 41u);
    EXPECT_EQ(w.CommandRows()->front().first, "line");
    EXPECT_EQ(w.CommandRows()->back().second, "Displays layering information");
    w.CommandsExit();
    EXPECT_EQ(w.CommandRows(), nullptr);
}

// Help > Command Summary: the table in a report list of two columns and an "Exit" that hides
// it; the next choice of the item shows it again, as does one after the window was closed.
TEST_F(ToolsTest, CommandSummaryListsTheCommandsAndOpensAgain) {
    namespace win = os::window;
    rt::MainWindow& w = Start();
    auto shown = [&]() -> forms::Form* {
        for (forms::Form* f : forms::Forms())
            if (f->Name() == "frmCommands" && f->Loaded() && f->Visible()) return f;
        return nullptr;
    };
    auto child = [&](forms::Form* f, const std::string& cls, const std::string& text = {}) -> win::HWND {
        for (win::HWND c = win::GetFirstChild(f->hWnd()); c; c = win::GetNextSibling(c))
            if (win::GetClassName(c) == cls && (text.empty() || win::GetWindowText(c) == text)) return c;
        return 0;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(w.Form().ClickMenu("mnuCommands"));
        forms::Form* f = shown();
        ASSERT_NE(f, nullptr) << "the window is not shown";
        const win::HWND list = child(f, "SysListView32");
        ASSERT_NE(list, 0u);
        EXPECT_TRUE(win::IsWindowVisible(list));
        ASSERT_EQ(win::SendMessage(list, win::LVM_GETITEMCOUNT, 0, 0), 41);
        const char* const heads[] = {"Command", "Description"};
        for (int c = 0; c < 2; ++c) {
            win::LvColumn col;
            col.mask = win::LVCF_TEXT;
            ASSERT_EQ(win::SendMessage(list, win::LVM_GETCOLUMN, uintptr_t(c), intptr_t(&col)), 1);
            EXPECT_EQ(col.text, heads[c]);
        }
        win::LvItem item;
        item.subItem = 1;
        win::SendMessage(list, win::LVM_GETITEMTEXT, 0, intptr_t(&item));
        EXPECT_EQ(item.text, w.CmdList().Item(1)->Help);
        item.subItem = 0;
        win::SendMessage(list, win::LVM_GETITEMTEXT, 40, intptr_t(&item));
        EXPECT_EQ(item.text, w.CmdList().Item(41)->Command);
        if (round == 1) {
            f->Unload();   // closed by its frame
        } else {
            const win::HWND exit = child(f, "BUTTON", "Exit");
            ASSERT_NE(exit, 0u);
            ClickMiddle(exit);
        }
        EXPECT_EQ(shown(), nullptr) << "still shown after it was closed";
    }
}

// F4 and Edit > Edit Options open the options dialog on its edit page.
TEST_F(ToolsTest, EditOptionsOpensTheOptionsDialog) {
    const std::string file = Copy("one.tif", "options/one.tif");
    rt::MainWindow& w = Start(file);
    if (!w.QuorelMarkup1.Present()) GTEST_SKIP() << "no markup control";
    auto optionsOpened = [&] {
        for (const std::string& d : Journal("dialog"))
            if (d.find("template=\"#505\" modal") != std::string::npos) return true;
        return false;
    };
    os::journal::Clear();
    w.Form().HandleMessage(os::window::WM_KEYDOWN, 0x73, 0);   // F4
    EXPECT_EQ(Count("forms", "shortcut F4 mnuEditOptions"), 1u);
    EXPECT_TRUE(optionsOpened()) << "F4";
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuEditOptions"));
    EXPECT_TRUE(optionsOpened()) << "the menu item";
    EXPECT_EQ(w.PanelText(2), "Zoom Window:");
}

TEST_F(ToolsTest, WithNoDocumentNoToolWordDoesAnything) {
    rt::MainWindow& w = Start();
    os::journal::Clear();
    for (const char* word : {"zext", "zin", "rotate", "invert", "line", "box", "pan", "next", "layers"}) {
        w.KWDisplayTool(word);
        w.KWDrawTool(word);
    }
    EXPECT_TRUE(Journal("control").empty());
    EXPECT_TRUE(w.CurrentTool.empty());
}

TEST_F(ToolsTest, TheToolbarsHoldTheirButtons) {
    rt::MainWindow& w = Start();
    forms::Toolbar* d = w.Form().FindToolbar("TBDisplay");
    forms::Toolbar* v = w.Form().FindToolbar("tbView");
    ASSERT_EQ(d->buttons.size(), 17u);
    ASSERT_EQ(v->buttons.size(), 14u);
    EXPECT_TRUE(d->Find("zwin")->pressed);
    EXPECT_FALSE(d->Find("layers")->visible);
    EXPECT_FALSE(d->Find("next")->visible);
    EXPECT_TRUE(d->Find("next")->enabled);
    EXPECT_FALSE(v->Find("arc")->visible);
    EXPECT_FALSE(v->Find("moveresize")->visible);
    EXPECT_EQ(v->Find("fillarea")->tag, "box");
    EXPECT_EQ(v->Find("select")->menu.size(), 9u);
}

TEST_F(ToolsTest, PagesGridAndTheFillAreaDropDown) {
    const std::string file = Copy("scan.tif", "pages/scan.tif");
    rt::MainWindow& w = Start(file);
    ASSERT_EQ(w.PanelText(1), "Pg 1 of 3");
    forms::Toolbar* d = w.Form().FindToolbar("TBDisplay");
    w.KWDisplayTool("next");
    w.KWDisplayTool("next");
    EXPECT_EQ(w.PanelText(1), "Page 3 of 3");
    EXPECT_FALSE(d->Find("next")->enabled);
    EXPECT_TRUE(d->Find("prev")->enabled);
    EXPECT_TRUE(w.Form().ClickMenu("mnuViewOnlyNextPage"));
    EXPECT_EQ(w.CurrentPage, 3);
    EXPECT_EQ(w.ActivePageID(), w.QuorelDoc1.Present() ? rt::VariantI4(w.Get(w.QuorelDoc1, "pageID", {Variant::I2(3)})) : 0);
    for (int i = 0; i < 3; ++i) w.KWDisplayTool("prev");
    EXPECT_EQ(w.PanelText(1), "Page 1 of 3");
    EXPECT_FALSE(d->Find("prev")->enabled);
    EXPECT_TRUE(d->Find("next")->enabled);

    if (w.QuorelMarkup1.Present()) {
        bool handled = false;
        w.KeyDown('G', 2, &handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(w.PanelText(4), "Grid");
        w.KeyDown('G', 2, &handled);
        EXPECT_EQ(w.PanelText(4), "");
        // Polygon from the fill-area drop-down: tool 11 and the button says so.
        w.Form().FindToolbar("tbView")->menuClick(*w.Form().FindToolbar("tbView")->Find("fillarea"), 3);
        EXPECT_EQ(ActiveTool(), 11);
        EXPECT_EQ(w.Form().FindToolbar("tbView")->Find("fillarea")->toolTip, "Draw Polygon");
        w.ReleaseToolButtons();
        w.CurrentTool.clear();
        w.DrawButtonClick("fillarea");
        EXPECT_EQ(ActiveTool(), 11);
    }
}

TEST_F(ToolsTest, TheUndoRingMatchesWholeWords) {
    const std::string file = Copy("one.tif", "undo/one.tif");
    rt::MainWindow& w = Start(file);
    forms::MenuItem* undo = w.Form().Menu("mnuUndo");
    // An empty slot undoes nothing: neither control is asked.
    os::journal::Clear();
    w.UndoLast();
    EXPECT_EQ(Count("control", "QuorelEdit1.IRasterTools.Undo"), 0u);
    EXPECT_EQ(Count("control", "QuorelMarkup1.IVectorEdit.Undo"), 0u);
    EXPECT_FALSE(rt::IsRasterWord(""));
    EXPECT_FALSE(rt::IsRasterWord("rop"));
    EXPECT_TRUE(rt::IsRasterWord("despeckle"));
    // Three lines, three undos: each the markup control's; the third turns Undo off.
    for (int i = 0; i < 3; ++i) w.PushUndo("line");
    os::journal::Clear();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(undo->enabled);
        w.UndoLast();
    }
    EXPECT_FALSE(undo->enabled);
    EXPECT_EQ(Count("control", "QuorelMarkup1.IVectorEdit.Undo"), w.QuorelMarkup1.Present() ? 3u : 0u);
    // A raster word goes to the edit control, and an undone raster change is a change.
    w.PushUndo("despeckle");
    w.ChangesPending = false;
    os::journal::Clear();
    w.UndoLast();
    EXPECT_EQ(Count("control", "QuorelEdit1.IRasterTools.Undo"), w.QuorelEdit1.Present() ? 1u : 0u);
    EXPECT_EQ(w.ChangesPending, w.QuorelEdit1.Present());
    // 101 pushes reuse position 0; an undo at 0 goes on at 100.
    w.UndoIndex = 0;
    for (auto& s : w.UndoList) s.clear();
    for (int i = 1; i <= 101; ++i) w.PushUndo("w" + std::to_string(i));
    EXPECT_EQ(w.UndoIndex, 0);
    EXPECT_EQ(w.UndoList[0], "w101");
    w.UndoLast();
    EXPECT_EQ(w.UndoIndex, 100);
    EXPECT_TRUE(undo->enabled);
    EXPECT_TRUE(w.Form().Menu("mnuRedo")->enabled);
    EXPECT_EQ(w.Form().Menu("mnuRedo")->caption, "Redo w101");
}

// Escape on the despeckle and the crop-size dialogs leaves the page and the document's state
// as they were; Enter is despeckle's OK and despeckles.
TEST_F(ToolsTest, EscapeOnTheDespeckleAndCropSizeDialogsChangesNothing) {
    const std::string file = AppEnvironment::dir + "/despeckle/specks.tif";
    fs::create_directories(fs::path(file).parent_path());
    ASSERT_EQ(Sh("convert -size 640x480 xc:white -fill black -draw 'rectangle 40,40 300,60' -draw 'point 400,300' "
                 "-draw 'point 500,100' -type bilevel -depth 1 -compress Group4 '" + file + "'"),
              0);
    rt::MainWindow& w = Start(file);
    if (!w.QuorelEdit1.Present()) GTEST_SKIP() << "no edit control";
    w.ChangesPending = false;
    const int undo = w.UndoIndex;
    const std::string panel = w.PanelText(3);
    const struct {
        const char *word, *dialog;
    } escapes[] = {{"despeckle", "DESPECKLE"}, {"croptosize", "DLG_CROPTOSIZE_DLG"}};
    for (const auto& e : escapes) {
        SCOPED_TRACE(e.word);
        os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer(e.dialog).Key(os::window::VK_ESCAPE));
        w.EnhanceCmd(e.word);
        const auto runs = Journal("dialog");
        EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [&](const std::string& r) {
            return r.find(std::string("\"") + e.dialog + "\" modal") != std::string::npos;
        })) << "the dialog never ran: " << (runs.empty() ? "" : runs.back());
        EXPECT_FALSE(w.ChangesPending) << "Escape marked the document changed";
        EXPECT_EQ(w.UndoIndex, undo);
        EXPECT_EQ(w.PanelText(3), panel);
    }
    w.CloseCmd();
    EXPECT_TRUE(Journal("messagebox").empty()) << "the close asked: " << Journal("messagebox").back();
    w.KWLoadFile(file, true);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("DESPECKLE").Key(os::window::VK_RETURN));
    w.EnhanceCmd("despeckle");
    EXPECT_TRUE(w.ChangesPending);
    EXPECT_EQ(w.PanelText(3), "Image Despeckled");
    EXPECT_EQ(w.UndoList[size_t(w.UndoIndex)], "despeckle");
}

TEST_F(ToolsTest, RasterCommandsMarkTheDocumentChanged) {
    const std::string file = Copy("one.tif", "changed/one.tif");
    rt::MainWindow& w = Start(file);
    if (!w.QuorelEdit1.Present()) GTEST_SKIP() << "no edit control";
    const int32_t layer = rt::VariantI4(w.Feature(w.QuorelDoc1, rt::iid::DocContents, "IDocContents", "layerID",
                                                   {Variant::I4(w.ActivePageID()), Variant::I2(1)}, os::com::DISPATCH_PROPERTYGET));
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
            {"despeckle", [&] { w.DespeckleLayer(layer, 20, 10); }},
            {"auto crop", [&] { w.EnhanceCmd("autocrop"); }},
            {"turn", [&] { w.Form().ClickMenu("mnuVOnlyRotate"); }},
    };
    for (const Case& c : cases) {
        w.ChangesPending = false;
        c.run();
        EXPECT_TRUE(w.ChangesPending) << c.what << " " << (Journal("messagebox").empty() ? "" : Journal("messagebox").back());
    }
    // A PDF's drawn page has no raster to turn: nothing changes, so the close asks nothing.
    if (access("/usr/bin/gs", X_OK) != 0) return;
    const std::string pdf = AppEnvironment::dir + "/changed/drawn.pdf";
    ASSERT_EQ(Sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o '" + pdf +
                 "' -c '/Helvetica findfont 24 scalefont setfont 72 700 moveto (Drawn) show showpage'"),
              0);
    ASSERT_TRUE(w.KWLoadFile(pdf, true));
    w.Form().ClickMenu("mnuVOnlyRotate");
    EXPECT_FALSE(w.ChangesPending);
    EXPECT_EQ(w.PanelText(3), "This operation is not allowed.") << "the refused turn says nothing";
    os::journal::Clear();
    w.CloseCmd();
    EXPECT_TRUE(Journal("messagebox").empty()) << "the close asked: " << Journal("messagebox").back();
}

TEST_F(ToolsTest, TheToolWidthPromptRefusesWhatIsNotANumber) {
    const std::string file = Copy("one.tif", "width/one.tif");
    rt::MainWindow& w = Start(file);
    w.settings.ToolWidth = 0.02;
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("InputBox").Type(101, "abc").Click(1));
    w.KWDisplayTool("width");
    const auto boxes = Journal("messagebox");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("'abc' is not a valid number, try again"), std::string::npos) << boxes.back();
    EXPECT_DOUBLE_EQ(w.settings.ToolWidth, 0.02);
    rt::Settings s;
    rt::ReadSettingsFile(&s);
    EXPECT_DOUBLE_EQ(s.ToolWidth, 0.02);
    if (!w.QuorelMarkup1.Present()) return;
    // Right after the open, before any drawing tool made the page's edit layer: the width
    // is taken, and the layer the line tool then makes draws with it.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("InputBox").Type(101, "0.01").Click(1));
    w.ToolWidthPrompt();
    EXPECT_EQ(w.PanelText(4), "Width = 0.01") << w.PanelText(3);
    w.KWDrawTool("line");
    double thickness = 0;
    int32_t units = 0;
    w.Feature(w.QuorelMarkup1, rt::iid::VectorProperties, "IVectorProperties", "GetLineThickness",
              {Variant::I4(4), Variant::I4(16), Variant::I4(0), Variant::I4(0), Variant::Ref(os::com::VT_R8, &thickness),
               Variant::Ref(os::com::VT_I4, &units)});
    EXPECT_DOUBLE_EQ(thickness, 0.01);
    EXPECT_EQ(units, 1) << "inches";
    w.SetToolWidth(true, 0);
    EXPECT_EQ(w.PanelText(4), "Width = 0.013") << w.PanelText(3);
}

} // namespace
} // namespace rttest

namespace rttest {
namespace {

TEST_F(ToolsTest, APlacedElementIsPendingAndTheGateAsksBeforeAnEnhancement) {
    const std::string file = Copy("one.tif", "gate/one.tif");
    rt::MainWindow& w = Start(file);
    if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present()) GTEST_SKIP() << "no markup or edit control";
    w.KWDisplayTool("box");
    w.OnVectorObjectPlaced();
    EXPECT_EQ(w.PanelText(1), "Pending");
    EXPECT_TRUE(w.ChangesPending);
    EXPECT_TRUE(w.AdditionsPending);
    EXPECT_TRUE(w.Form().Menu("mnuApprove")->enabled);
    EXPECT_EQ(w.UndoList[w.UndoIndex], "box");
    // Yes merges first, then crops.
    os::journal::Clear();
    os::dialog::QueueAnswer(os::dialog::IDYES);
    ASSERT_TRUE(w.Form().ClickMenu("mnuAutoCrop"));
    ASSERT_FALSE(Journal("messagebox").empty());
    EXPECT_NE(Journal("messagebox")[0].find("OK to incorporate new additions?"), std::string::npos);
    EXPECT_EQ(Count("control", "QuorelEdit1.RasterizeEX"), 1u);
    EXPECT_EQ(Count("control", "QuorelEdit1.IRasterTools.CropAuto"), 1u);
    EXPECT_FALSE(w.AdditionsPending);
    EXPECT_EQ(w.PanelText(1), "Approved");
    // No: the deskew runs without merging, the next box stays on its layer.
    w.KWDisplayTool("box");
    w.OnVectorObjectPlaced();
    os::journal::Clear();
    os::dialog::QueueAnswer(os::dialog::IDNO);
    ASSERT_TRUE(w.Form().ClickMenu("mnuAutoDeskew"));
    ASSERT_FALSE(Journal("messagebox").empty());
    EXPECT_NE(Journal("messagebox")[0].find("OK to incorporate new additions?"), std::string::npos);
    EXPECT_EQ(Count("control", "QuorelEdit1.RasterizeEX"), 0u);
    EXPECT_EQ(Count("control", "QuorelEdit1.IRasterTools.DeskewAuto"), 1u);
    EXPECT_TRUE(w.AdditionsPending);
    w.AdditionsPending = false;
}

} // namespace
} // namespace rttest

namespace rttest {
namespace {

// A straightened page is what Save writes: the file changes and reads as a TIFF.
TEST_F(ToolsTest, SaveAfterAutoDeskewWritesTheStraightenedPage) {
    const std::string dir = AppEnvironment::dir + "/deskewsave";
    fs::create_directories(dir);
    const std::string file = dir + "/turned.tif";
    ASSERT_EQ(Sh("convert -size 1275x1650 xc:white -fill black -draw 'rectangle 300,300 900,350' -draw 'circle 637,825 637,1100' "
                 "-rotate 3 -gravity center -extent 1275x1650 +repage -monochrome -units PixelsPerInch -density 150 "
                 "-compress Group4 '" + file + "'"),
              0);
    const std::string before = dir + "/before.tif";
    fs::copy_file(file, before);
    rt::MainWindow& w = Start(file);
    if (!w.QuorelEdit1.Present()) GTEST_SKIP() << "no edit control";
    w.EnhanceCmd("deskew");
    EXPECT_TRUE(w.ChangesPending);
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuSave")) << "Save is on";
    const auto boxes = Journal("messagebox");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(w.PanelText(3), "Image Saved");
    EXPECT_NE(Sh("cmp -s '" + before + "' '" + file + "'"), 0) << "the file is the one opened";
    // tiffcmp answers 0 for images of different sizes: the turned page is told by its width.
    EXPECT_NE(Sh("tiffinfo '" + file + "' | grep -q 'Image Width: 1275 '"), 0) << "the page was turned";
    EXPECT_EQ(Sh("tiffinfo -D '" + file + "' >/dev/null 2>&1"), 0);
}

// An undone raster change leaves the page as it was opened: Save writes it without a word.
// Undo after a despeckle, straight away or after an approval with nothing to approve, takes
// the despeckle back and leaves nothing more to undo; Save then writes the page as it was.
TEST_F(ToolsTest, SaveAfterAnUndoneDespeckleWritesThePageAsItWas) {
    for (const bool approved : {false, true}) {
        SCOPED_TRACE(approved ? "approved with nothing pending" : "undone at once");
        const std::string dir = AppEnvironment::dir + "/undosave" + (approved ? "-approved" : "");
        fs::create_directories(dir);
        const std::string file = dir + "/specks.tif", before = dir + "/before.tif";
        ASSERT_EQ(Sh("convert -size 640x480 xc:white -fill black -draw 'rectangle 40,40 300,60' -draw 'point 400,300' "
                     "-draw 'point 500,100' -type bilevel -depth 1 -compress Group4 '" + file + "'"),
                  0);
        fs::copy_file(file, before);
        rt::MainWindow& w = Start(file);
        if (!w.QuorelEdit1.Present()) GTEST_SKIP() << "no edit control";
        os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("DESPECKLE").Key(os::window::VK_RETURN));
        w.EnhanceCmd("despeckle");
        ASSERT_EQ(w.PanelText(3), "Image Despeckled");
        const int undo = w.UndoIndex;
        if (approved) {
            // As the approve button and Save run it: the menu item is off with nothing pending.
            w.ApproveChanges();
            ASSERT_EQ(w.PanelText(1), "Approved");
            EXPECT_EQ(w.UndoIndex, undo) << "an approval that merged nothing is on the undo list";
            EXPECT_EQ(w.UndoList[size_t(w.UndoIndex)], "despeckle");
        }
        ASSERT_TRUE(w.Form().ClickMenu("mnuUndo"));
        EXPECT_EQ(w.UndoIndex, undo - 1);
        EXPECT_FALSE(w.Form().Menu("mnuUndo")->enabled) << "something is left to undo";
        os::journal::Clear();
        ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
        const auto boxes = Journal("messagebox");
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(w.PanelText(3), "Image Saved");
        EXPECT_EQ(Sh("compare -metric AE '" + before + "' '" + file + "' null: 2>/dev/null"), 0) << "the specks are back";
        w.CloseCmd();
    }
}

// A raster change saved and then undone: the page on the screen is the one the next Save
// writes, not the file the first Save left. Each command changes the first of two pages.
class UndoneAfterSave : public ToolsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UndoneAfterSave, TheNextSaveWritesThePageAsItWas) {
    const std::string which = GetParam();
    const std::string dir = AppEnvironment::dir + "/undoneaftersave-" + which;
    fs::create_directories(dir);
    const std::string file = dir + "/page.tif", before = dir + "/before.tif";
    // Turned a little, speckled and with a wide margin, so each command has its work.
    ASSERT_EQ(Sh("convert \\( -size 1275x1650 xc:white -fill black -draw 'rectangle 300,300 900,350' "
                 "-draw 'circle 637,825 637,1100' -rotate 3 -gravity center -extent 1275x1650 +repage "
                 "-draw 'point 100,1500' -draw 'point 1100,120' -draw 'rectangle 1000,1400 1001,1401' \\) "
                 "\\( -size 1275x1650 xc:white -fill black -draw 'rectangle 100,100 400,140' \\) "
                 "-monochrome -units PixelsPerInch -density 150 -compress Group4 '" + file + "'"),
              0);
    fs::copy_file(file, before);
    rt::MainWindow& w = Start(file);
    if (!w.QuorelEdit1.Present()) GTEST_SKIP() << "no edit control";
    if (which == "despeckle")
        os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("DESPECKLE").Key(os::window::VK_RETURN));
    const int undo = w.UndoIndex;
    w.EnhanceCmd(which);
    ASSERT_EQ(w.UndoIndex, undo + 1) << "the command changed nothing";
    auto save = [&] {
        os::journal::Clear();
        ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
        const auto boxes = Journal("messagebox");
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(w.PanelText(3), "Image Saved");
    };
    auto ae = [&](int page) {
        return Sh("compare -metric AE '" + before + "[" + std::to_string(page) + "]' '" + file + "[" + std::to_string(page) +
                  "]' null: 2>/dev/null");
    };
    save();
    ASSERT_NE(ae(0), 0) << "the first save wrote the page unchanged";
    ASSERT_TRUE(w.Form().ClickMenu("mnuUndo"));
    save();
    EXPECT_EQ(Sh("test $(tiffinfo '" + file + "' 2>/dev/null | grep -c 'Image Width') = 2"), 0) << "two pages";
    EXPECT_EQ(ae(0), 0) << "the page undone on the screen is saved as changed";
    EXPECT_EQ(ae(1), 0) << "page 2";
    w.CloseCmd();
}

INSTANTIATE_TEST_SUITE_P(Enhance, UndoneAfterSave, ::testing::Values("deskew", "despeckle", "autocrop"));

// A drawing tool chosen and nothing drawn: Save writes the page, and the next tool has an
// edit layer to draw on again.
TEST_F(ToolsTest, AToolChosenWithNothingDrawnLeavesThePageSavable) {
    const std::string file = Copy("one.tif", "emptylayer/one.tif");
    rt::MainWindow& w = Start(file);
    if (!w.QuorelMarkup1.Present()) GTEST_SKIP() << "no markup control";
    ASSERT_TRUE(w.Form().ClickMenu("mnuLine"));
    ASSERT_TRUE(w.HasEditLayer());
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
    const auto boxes = Journal("messagebox");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(w.PanelText(3), "Image Saved");
    EXPECT_EQ(Sh("tiffinfo -D '" + file + "' >/dev/null 2>&1"), 0);
    ASSERT_TRUE(w.Form().ClickMenu("mnuRectangle"));
    EXPECT_TRUE(w.HasEditLayer());
    EXPECT_NE(w.AdditionsLayerID, 0);
    EXPECT_EQ(ActiveTool(), 5);
}

// The same on a page of a three-page file, with and without the undo and with a drawing
// tool chosen first: every page is saved.
TEST_F(ToolsTest, ADespeckledPageOfAThreePageFileSaves) {
    for (const int round : {0, 1, 2}) {
        const bool undone = round == 1, drawing = round == 2;
        SCOPED_TRACE(undone ? "undone" : drawing ? "after the line tool" : "despeckled");
        const std::string file = Copy("scan.tif", "undosave/round" + std::to_string(round) + ".tif");
        const std::string before = file + ".before";
        fs::copy_file(file, before);
        rt::MainWindow& w = Start(file);
        if (!w.QuorelEdit1.Present()) GTEST_SKIP() << "no edit control";
        if (drawing) ASSERT_TRUE(w.Form().ClickMenu("mnuLine"));
        os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("DESPECKLE").Key(os::window::VK_RETURN));
        w.EnhanceCmd("despeckle");
        ASSERT_EQ(w.PanelText(3), "Image Despeckled");
        if (undone) ASSERT_TRUE(w.Form().ClickMenu("mnuUndo"));
        os::journal::Clear();
        ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
        const auto boxes = Journal("messagebox");
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(w.PanelText(3), "Image Saved");
        EXPECT_EQ(Sh("test $(tiffinfo '" + file + "' 2>/dev/null | grep -c 'Image Width') = 3"), 0) << "three pages";
        for (int page : {1, 2})
            EXPECT_EQ(Sh("compare -metric AE '" + before + "[" + std::to_string(page) + "]' '" + file + "[" +
                         std::to_string(page) + "]' null: 2>/dev/null"),
                      0)
                    << "page " << page + 1;
        w.CloseCmd();
    }
}

} // namespace
} // namespace rttest

namespace rttest {
namespace {

namespace win = os::window;

// The mouse as a person moves it over the view: a press, four moves and the release.
void DragOnView(win::HWND view, int x1, int y1, int x2, int y2) {
    auto move = [&](int x, int y) {
        win::Point p{x, y};
        win::ClientToScreen(view, &p);
        win::input::MouseMove(p.x, p.y);
        win::PumpMessages();
    };
    move(x1, y1);
    win::input::MouseButton(win::input::Button::Left, true);
    win::PumpMessages();
    for (int i = 1; i <= 4; ++i) move(x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4);
    win::input::MouseButton(win::input::Button::Left, false);
    win::PumpMessages();
}

// "li", a space and a line dragged across the view, its ends in tenths of the view's sides.
void LineInTenths(rt::MainWindow& w, int x1, int y1, int x2, int y2) {
    for (char c : std::string("li ")) w.KeyPress(c);
    win::Rect view{};
    ASSERT_TRUE(win::GetClientRect(w.QuorelX.window, &view));
    DragOnView(w.QuorelX.window, view.right * x1 / 10, view.bottom * y1 / 10, view.right * x2 / 10, view.bottom * y2 / 10);
}

// "li", a space and a drag in the view: the line tool takes the press (not the zoom window
// the view starts with) and the placed line is pending.
TEST_F(ToolsTest, ATypedLineIsDrawnWithTheMouse) {
    const std::string file = Copy("one.tif", "drawn/one.tif");
    rt::MainWindow& w = Start(file);
    if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present()) GTEST_SKIP() << "no markup or edit control";
    Type("li ");
    ASSERT_EQ(ActiveTool(), 4);
    win::Rect view{};
    ASSERT_TRUE(win::GetClientRect(w.QuorelX.window, &view));
    DragOnView(w.QuorelX.window, view.right * 3 / 10, view.bottom * 3 / 10, view.right * 6 / 10, view.bottom * 5 / 10);
    EXPECT_EQ(w.PanelText(1), "Pending");
    EXPECT_TRUE(w.ChangesPending);
    EXPECT_TRUE(w.AdditionsPending);
    EXPECT_EQ(w.UndoList[w.UndoIndex], "LIne");
}

} // namespace
} // namespace rttest

namespace rttest {
namespace {

// A line drawn with the mouse and approved is in the raster Save writes: the page differs
// from the original only inside the line's box and holds the line's ink there. (The
// markup's red pen once fell below the one-bit merge's threshold and came out as paper.)
TEST_F(ToolsTest, AnApprovedLineIsInTheSavedPage) {
    std::string dir, file, original;
    ASSERT_NO_FATAL_FAILURE(BlankPage("approved", &dir, &file, &original));
    rt::MainWindow& w = Start(file);
    if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present()) GTEST_SKIP() << "no markup or edit control";
    Type("li ");
    ASSERT_EQ(ActiveTool(), 4);
    win::Rect view{};
    ASSERT_TRUE(win::GetClientRect(w.QuorelX.window, &view));
    const int ax = view.right * 4 / 10, ay = view.bottom * 3 / 10, bx = view.right * 6 / 10, by = view.bottom * 6 / 10;
    DragOnView(w.QuorelX.window, ax, ay, bx, by);
    ASSERT_TRUE(w.AdditionsPending);
    // The drag's ends on the page, in the file's pixels, by the view's own conversion.
    auto onPage = [&](int x, int y, bool vertical) {
        return 100.0 * rt::VariantR8(w.Call(w.QuorelX, vertical ? "ConvertMousePointY" : "ConvertMousePointX",
                                            {Variant::I4(x), Variant::I4(y), Variant::I4(1)}));
    };
    const double px1 = onPage(ax, ay, false), py1 = onPage(ax, ay, true), px2 = onPage(bx, by, false), py2 = onPage(bx, by, true);
    ASSERT_GT(px2 - px1, 100);
    ASSERT_GT(py2 - py1, 100);
    ASSERT_TRUE(w.Form().ClickMenu("mnuApprove"));
    EXPECT_EQ(w.PanelText(1), "Approved");
    EXPECT_FALSE(w.AdditionsPending);
    ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
    const std::string info = ShOut("tiffinfo '" + file + "' 2>&1");
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 850 Image Length: 1100"), std::string::npos) << info;
    // The line's box, a pixel or two of pen and rounding around it.
    const int bx1 = int(px1) - 3, by1 = int(py1) - 3, bw = int(px2 - px1) + 7, bh = int(py2 - py1) + 7;
    const std::string box = std::to_string(bw) + "x" + std::to_string(bh) + "+" + std::to_string(bx1) + "+" + std::to_string(by1);
    auto ae = [&](const std::string& crop) -> long {
        const std::string c = crop.empty() ? "" : " -crop " + crop + " +repage";
        if (Sh("convert '" + file + "'" + c + " '" + dir + "/a.png' && convert '" + original + "'" + c + " '" + dir + "/b.png'") != 0)
            return -1;
        return atol(ShOut("compare -metric AE '" + dir + "/a.png' '" + dir + "/b.png' null: 2>&1").c_str());
    };
    const long all = ae(""), inside = ae(box);
    ASSERT_GE(inside, 0);
    EXPECT_EQ(all, inside) << "the page changed outside the line's box " << box;
    // At least a pixel of ink on every row the line crosses, and ink at its middle.
    EXPECT_GE(inside, long((py2 - py1) * 0.9)) << box;
    auto black = [&](const std::string& crop) {
        return atol(ShOut("convert '" + file + "' -crop " + crop + " +repage -negate -format '%[fx:mean*w*h]' info: 2>/dev/null").c_str());
    };
    const int mx = int((px1 + px2) / 2), my = int((py1 + py2) / 2);
    EXPECT_GT(black("7x7+" + std::to_string(mx - 3) + "+" + std::to_string(my - 3)), 0) << "no ink at the line's middle";
}

// An approval undone puts the line back as markup: Save approves it again and writes it,
// where it said "The file format is invalid." and wrote nothing.
TEST_F(ToolsTest, AnUndoneApprovalIsApprovedAgainBySave) {
    std::string dir, file, original;
    ASSERT_NO_FATAL_FAILURE(BlankPage("unapproved", &dir, &file, &original));
    rt::MainWindow& w = Start(file);
    if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present()) GTEST_SKIP() << "no markup or edit control";
    LineInTenths(w, 4, 3, 6, 6);
    ASSERT_TRUE(w.AdditionsPending);
    ASSERT_TRUE(w.Form().ClickMenu("mnuApprove"));
    ASSERT_TRUE(w.Form().ClickMenu("mnuUndo"));
    EXPECT_TRUE(w.AdditionsPending) << "the line is markup again";
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
    const auto boxes = Journal("messagebox");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(w.PanelText(3), "Image Saved");
    EXPECT_GT(atol(ShOut("compare -metric AE '" + file + "' '" + original + "' null: 2>&1").c_str()), 100) << "the line is in the file";
}

// A line saved on a fax page at 204 x 196 dpi, or a page at 196 or 72 dpi: the file keeps
// the page's size, its frame and its corner dots. (At a resolution that does not divide the
// page's unit, the save wrote the page a column and two rows short, its picture moved up
// and to the left.)
TEST_F(ToolsTest, ASavedLineKeepsThePagesSizeAndPixelsAtItsResolution) {
    struct Page {
        int w, h;
        const char* density;
    };
    for (const Page& p : {Page{1728, 2292, "204x196"}, Page{1728, 2292, "196"}, Page{640, 480, "72"}}) {
        SCOPED_TRACE(p.density);
        const auto n = [](int v) { return std::to_string(v); };
        const std::string dir = AppEnvironment::dir + "/resolution/" + p.density, file = dir + "/page.tif",
                          original = dir + "/original.tif";
        fs::create_directories(dir);
        ASSERT_EQ(Sh("convert -size " + n(p.w) + "x" + n(p.h) + " xc:white -fill none -stroke black -draw 'rectangle 0,0 " +
                     n(p.w - 1) + "," + n(p.h - 1) + "' -draw 'point 5,7' -draw 'point " + n(p.w - 3) + "," + n(p.h - 5) +
                     "' -monochrome -units PixelsPerInch -density " + p.density + " -compress Group4 '" + file +
                     "' && cp '" + file + "' '" + original + "'"),
                  0);
        rt::MainWindow& w = Start(file);
        if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present()) GTEST_SKIP() << "no markup or edit control";
        LineInTenths(w, 4, 4, 6, 6);
        ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
        EXPECT_EQ(w.PanelText(3), "Image Saved");
        EXPECT_EQ(ShOut("identify -format '%wx%h' '" + file + "'"), n(p.w) + "x" + n(p.h));
        // The page's middle, where the line lies, whitened in both.
        const std::string middle = "-fill white -draw 'rectangle " + n(p.w / 5) + "," + n(p.h / 5) + " " + n(p.w * 4 / 5) +
                                   "," + n(p.h * 4 / 5) + "' ";
        ASSERT_EQ(Sh("convert '" + file + "' " + middle + "'" + dir + "/saved.pbm' && convert '" + original + "' " + middle +
                     "'" + dir + "/before.pbm'"),
                  0);
        EXPECT_EQ(ShOut("compare -metric AE '" + dir + "/saved.pbm' '" + dir + "/before.pbm' null: 2>&1"), "0")
                << "the page outside the line changed";
        EXPECT_GT(atol(ShOut("compare -metric AE '" + file + "' '" + original + "' null: 2>&1").c_str()), 10) << "no line saved";
        w.CloseCmd();
    }
}

// A line drawn on page 2, or only the line tool chosen there, and Save from page 1: the
// markup of the page not shown is merged (or its empty layer dropped) as the shown page's is,
// where the save said "The file format is invalid." and wrote nothing.
TEST_F(ToolsTest, MarkupOnAPageNotShownIsSaved) {
    for (const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "a line drawn" : "the line tool only");
        const std::string file = Copy("scan.tif", std::string("otherpage/") + (drawn ? "drawn" : "tool") + ".tif");
        const std::string before = file + ".before";
        fs::copy_file(file, before);
        rt::MainWindow& w = Start(file);
        if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present()) GTEST_SKIP() << "no markup or edit control";
        w.PageNavigation("next");
        ASSERT_EQ(w.PanelText(1), "Page 2 of 3");
        if (drawn) {
            Type("li ");
            win::Rect view{};
            ASSERT_TRUE(win::GetClientRect(w.QuorelX.window, &view));
            // Below and right of the page's black box, on paper.
            DragOnView(w.QuorelX.window, view.right * 7 / 10, view.bottom * 7 / 10, view.right * 9 / 10, view.bottom * 9 / 10);
            ASSERT_TRUE(w.AdditionsPending);
        } else {
            ASSERT_TRUE(w.Form().ClickMenu("mnuLine"));
            ASSERT_TRUE(w.HasEditLayer());
        }
        w.PageNavigation("prev");
        ASSERT_EQ(w.PanelText(1), "Page 1 of 3");
        os::journal::Clear();
        ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
        const auto boxes = Journal("messagebox");
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(w.PanelText(3), "Image Saved");
        EXPECT_EQ(w.ActivePageID(), rt::VariantI4(w.Get(w.QuorelDoc1, "pageID", {Variant::I2(1)}))) << "the save moved the view";
        auto ae = [&](int page) {
            const std::string n = std::to_string(page);
            return atol(ShOut("compare -metric AE '" + before + "[" + n + "]' '" + file + "[" + n + "]' null: 2>&1").c_str());
        };
        EXPECT_EQ(ae(0), 0);
        if (drawn) EXPECT_GT(ae(1), 100) << "the line is not on page 2";
        else EXPECT_EQ(ae(1), 0);
        EXPECT_EQ(ae(2), 0);
        w.CloseCmd();
    }
}

// The fixture's three-page scan.tif in a folder of its own, with a copy beside it
// (".before"), opened, a line dragged on page 2 and the view back on page 1.
class PageTwoLine : public ToolsTest {
protected:
    rt::MainWindow* Drawn(const std::string& folder, std::string* file, std::string* before) {
        *file = Copy("scan.tif", folder + "/scan.tif");
        *before = *file + ".before";
        fs::copy_file(*file, *before);
        rt::MainWindow& w = Start(*file);
        if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present()) return nullptr;
        w.PageNavigation("next");
        LineInTenths(w, 7, 7, 9, 9);
        EXPECT_TRUE(w.AdditionsPending) << "no line drawn";
        w.PageNavigation("prev");
        EXPECT_EQ(w.PanelText(1), "Page 1 of 3");
        return &w;
    }
    // Pixels unlike between a page of one file and the same page of another.
    long Unlike(const std::string& a, const std::string& b, int page) {
        const std::string n = std::to_string(page);
        return atol(ShOut("compare -metric AE '" + a + "[" + n + "]' '" + b + "[" + n + "]' null: 2>&1").c_str());
    }
};

// Saved from page 1, the line on page 2 is undone as one approved on the page shown: the
// first Undo turns to page 2 and gives the line back as markup, the second takes it away,
// and the next save writes page 2 as it was. (The save's merge of page 2 left no word on
// the undo list: Undo then did nothing there, and the line could not be taken back.)
TEST_F(PageTwoLine, SavedFromPageOneIsUndoneThere) {
    std::string file, before;
    rt::MainWindow* drawn = Drawn("otherundo", &file, &before);
    if (!drawn) GTEST_SKIP() << "no markup or edit control";
    rt::MainWindow& w = *drawn;
    const int32_t second = rt::VariantI4(w.Get(w.QuorelDoc1, "pageID", {Variant::I2(2)}));
    ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
    ASSERT_GT(Unlike(before, file, 1), 100) << "the line is not in the file";
    ASSERT_TRUE(w.Form().ClickMenu("mnuUndo"));
    EXPECT_EQ(w.ActivePageID(), second) << "the undo did not turn to page 2";
    EXPECT_EQ(w.PanelText(1), "Page 2 of 3");
    EXPECT_TRUE(w.AdditionsPending) << "the line is not markup again";
    int32_t layer = 0;
    EXPECT_EQ(w.EditLayerElements(&layer), 1);
    ASSERT_TRUE(w.Form().ClickMenu("mnuUndo"));
    EXPECT_LE(w.EditLayerElements(&layer), 0) << "the line is still there";
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuSave"));
    const auto boxes = Journal("messagebox");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    for (int page = 0; page < 3; ++page) EXPECT_EQ(Unlike(before, file, page), 0) << "page " << page + 1;
    w.CloseCmd();
}

// Save As: the dialog asks for the name, the copy holds every page with the line on page 2,
// and the file opened is left as it was. (A plain save was tried first, which wrote the
// document over the file opened and never asked.)
TEST_F(PageTwoLine, SaveAsAsksAndLeavesTheFileOpened) {
    std::string file, before;
    rt::MainWindow* drawn = Drawn("saveas", &file, &before);
    if (!drawn) GTEST_SKIP() << "no markup or edit control";
    rt::MainWindow& w = *drawn;
    const std::string copy = fs::path(file).parent_path().string() + "/copy.tif";
    constexpr int32_t kFileName = 5205;
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("*").Type(kFileName, copy).Click(os::dialog::IDOK));
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuSaveAs"));
    os::dialog::ClearDialogAnswers();
    const auto boxes = Journal("messagebox");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(Sh("cmp -s '" + file + "' '" + before + "'"), 0) << "the file opened was written";
    ASSERT_TRUE(fs::exists(copy)) << "no copy written";
    EXPECT_EQ(Sh("test $(tiffinfo '" + copy + "' 2>/dev/null | grep -c 'Image Width') = 3"), 0) << "three pages";
    EXPECT_EQ(Unlike(before, copy, 0), 0);
    EXPECT_GT(Unlike(before, copy, 1), 100) << "the line is not on page 2";
    EXPECT_EQ(Unlike(before, copy, 2), 0);
    EXPECT_EQ(w.Form().Caption(), "Raster Tovane - copy.tif");
    w.CloseCmd();
}

} // namespace
} // namespace rttest
