// Typed commands: the command table, the key-press handling that completes a word in panel 2
// and runs it, and the window that lists the table.
#include <algorithm>
#include <cctype>

#include "app.h"
#include "commands.h"
#include "os/controls.h"
#include "os/font.h"
#include "os/journal.h"

namespace rt {

using namespace os::com;
namespace forms = os::forms;

namespace {
// The cast to unsigned char matters: a negative char passed straight to tolower is undefined, so
// letters outside ASCII would be a hazard.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// An empty prefix matches every word, and a prefix longer than the word never matches. Case counts
// here, so callers lower the input first and the table words are lower case.
bool Begins(const std::string& word, const std::string& prefix) { return word.compare(0, prefix.size(), prefix) == 0; }
std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
} // namespace

// A value that cannot be converted gives 0, so a caller cannot tell a failed conversion from a
// real zero. VariantR8 does the same.
int32_t VariantI4(const Variant& v) {
    Variant out;
    return SUCCEEDED(VariantChangeType(&out, &v, 0, VT_I4)) ? out.lVal : 0;
}
double VariantR8(const Variant& v) {
    Variant out;
    return SUCCEEDED(VariantChangeType(&out, &v, 0, VT_R8)) ? out.dblVal : 0;
}

// The handler sees the old and the new value before anything is stored and can set cancel to keep
// the old one. With no handler the value is simply taken.
void kwCommand::SetPropValue(const Variant& v) {
    bool cancel = false;
    if (ValChanged) ValChanged(&cancel, value_, v);
    if (!cancel) value_ = v;
}

// Each row is allocated on its own, so the returned reference and active_ stay good when rows_
// grows. Duplicate names are not refused; lookups by key then find the earliest.
kwCommand& kwCommands::Add(const std::string& CmdName, const std::string& cmdOptions, const std::string& cmdHelp,
                           bool RequiresPoints, bool HasSubCmds) {
    auto row = std::make_unique<kwCommand>();
    row->Key = row->Command = CmdName;
    row->Options = cmdOptions;
    row->Help = cmdHelp;
    row->GetPoints = RequiresPoints;
    row->HasSubCmds = HasSubCmds;
    rows_.push_back(std::move(row));
    return *rows_.back();
}
// Indexes run from 1, not 0. Anything outside 1 to the row count gives null.
kwCommand* kwCommands::Item(int index) {
    return index >= 1 && size_t(index) <= rows_.size() ? rows_[size_t(index - 1)].get() : nullptr;
}
kwCommand* kwCommands::Item(const std::string& key) {
    for (auto& r : rows_)
        if (r->Key == key) return r.get();
    return nullptr;
}
// active_ is cleared before the erase because it points into the row being destroyed. Rows behind
// it move down by one index but keep their addresses.
void kwCommands::Remove(int index) {
    if (kwCommand* r = Item(index)) {
        if (active_ == r) active_ = nullptr;
        rows_.erase(rows_.begin() + (index - 1));
    }
}
// Returns as soon as one row is gone, since the erase shifts the indexes under the loop. The i + 1
// turns the vector position into the index that Item expects.
void kwCommands::Remove(const std::string& key) {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->Key == key) return Remove(int(i + 1));
}
// Returns 0, 1 or 2, where 2 means two or more: "ci" gives 1 for circle, while "c" stops with 2 at
// copy. active_ moves to each match on the way, so it is the wanted row only when the result is 1;
// with no match it keeps its earlier value.
int kwCommands::ParseCommand(const std::string& incmd) {
    const std::string want = Lower(incmd);
    int matches = 0;
    for (auto& r : rows_) {
        if (!Begins(r->Command, want)) continue;
        active_ = r.get();
        if (++matches == 2) return 2;
    }
    return matches;
}
// Not a pure test: it moves active_ through ParseCommand, and the '?' key relies on that to read
// the help of the matched row right afterwards. An exact word is not needed, a unique beginning is
// enough.
bool kwCommands::IsCommand(const std::string& incmd) { return ParseCommand(incmd) == 1; }
// Unlike IsCommand this leaves active_ alone, so it can be asked at any moment.
bool kwCommands::IsLegalCharacter(const std::string& incmd) const {
    const std::string want = Lower(incmd);
    return std::any_of(rows_.begin(), rows_.end(), [&](const auto& r) { return Begins(r->Command, want); });
}
// Looks in the row that is active now, so the main command has to be parsed first. The first
// argument plays no part.
bool kwCommands::ParseSubCommand(const std::string&, const std::string& SubCmd) {
    return ActiveCommand().Options.find(Lower(SubCmd) + ",") != std::string::npos;
}
// The typed part comes back in capitals and each word has a space before it: "ar" gives " ARc
// ARrow". The words follow table order.
std::string kwCommands::GetCommands(const std::string& incmd) const {
    const std::string want = Lower(incmd);
    std::string out;
    for (const auto& r : rows_)
        if (Begins(r->Command, want)) out += " " + Upper(want) + r->Command.substr(want.size());
    return out;
}
bool kwCommands::HasActiveCmd() {
    const std::string& c = ActiveCommand().Command;
    return !c.empty() && c != std::string(1, '\0');
}
// Never null: without an active row the shared empty_ stands in, so callers read Help or GetPoints
// without a check.
kwCommand& kwCommands::ActiveCommand() { return active_ ? *active_ : empty_; }

// Words must be lower case, because typed input is lowered before it is compared. The row order is
// also the order of the completions after '?' and of the list window. Adding a word can lengthen
// what must be typed before another becomes unique.
void FillCommandTable(kwCommands& t) {
    struct Row {
        const char *word, *options, *help;
        bool points, sub;
    };
    static const Row kRows[] = {
            {"line", "", "Mouse down for start and mouse up for end point", true, false},
            {"circle", "", "Mouse down for center then mouse up for radius", true, false},
            {"arc", "", "Enter Start, End, and Radius points of then arc point", true, false},
            {"arrow", "", "Mouse down for start and mouse up for end (arrow) point", true, false},
            {"box", "", "Mouse down for first corner, mouse up for second", true, false},
            {"sketch", "", "Mouse Down to begin, Mouse up ends", true, false},
            {"text", "", "Enter Text insertion", true, false},
            {"dimension", "", "Enter 2 Leader positions, text position, then text", true, false},
            {"polygon", "", "Enter multiple verticies", true, false},
            {"ellipse", "", "Mouse down for center point then mouse up for 2nd position", true, false},
            {"highlight", "", "Mouse down starts a highlight untill mouse up", true, false},
            {"width", "", "Enter the Tool thickness/width", false, false},
            {"toptions", "", "Tool width, fonts, style, etc.", false, false},
            {"erase", "Box Ellipse Circle Polygon", "Draw the object to erase", true, true},
            {"move", "", "Mouse Down to move, or adjust the grips", true, false},
            {"copy", "", "Select a region to copy", true, false},
            {"cut", "", "Select a region to cut", true, true},
            {"paste", "", "Select a position to paste into", true, false},
            {"rubout", "", "Mouse down to perform freehand erase", true, false},
            {"approve", "", "Approves changes into the image", false, false},
            {"undo", "", "Undo's the last edit or addition", false, false},
            {"rotate", "", "Rotate the selected object", false, false},
            {"deskew", "", "Straightens the image", false, false},
            {"despeckle", "", "Remove background noise (speckles)", true, false},
            {"crop", "", "Crop the user defined border", true, false},
            {"batch", "", "Invokes the Batch Manager", false, false},
            {"next", "", "Saves the active Batch Image and loads the next", false, false},
            {"export", "", "Export the active Page to PDF", false, false},
            {"open", "", "Select a file to open", false, false},
            {"save", "", "Saves the active file", false, false},
            {"print", "", "Prints the active image", false, false},
            {"close", "", "Close the active image", false, false},
            {"exit", "", "Exit the applicatin", false, false},
            {"about", "", "Show information about this application", false, false},
            {"measure", "", "Displays a Measurement Window with Calibration", false, false},
            {"zoom", ",in,out,ext,win", "Zoom magnification", false, true},
            {"redraw", "", "Refresh the screen", false, false},
            {"turn", "", "Turn the image 90 degrees", false, false},
            {"invert", "", "Reverse the foreground and background", false, false},
            {"voptions", "", "Viewing options (grids, display, pan, zoom)", false, false},
            {"layer", "", "Displays layering information", false, false},
    };
    for (const Row& r : kRows) t.Add(r.word, r.options, r.help, r.points, r.sub);
}

// ---- the main window's side ----
bool MainWindow::RunTypedCommand(const std::string& word) {
    const std::string w = Lower(word);
    static const char* const kToolWords[] = {"line", "circle", "arc",     "arrow",   "box",      "sketch",
                                             "text", "dimension", "polygon", "ellipse", "highlight", "erase", "rubout", "invert"};
    for (const char* t : kToolWords)
        if (w == t) return KWDisplayTool(word), true;   // in the case typed: the prompt keeps it
    // Goes through the form's menu item, so the typed word takes the same path as a click on it.
    auto menu = [&](const char* name) {
        form_->ClickMenu(name);
        return true;
    };
    if (w == "width") return ToolWidthPrompt(), true;
    if (w == "toptions") return menu("mnuOptions");
    if (w == "copy" || w == "cut" || w == "paste") return KWDrawTool(w), true;
    if (w == "undo") return UndoLast(), true;
    // "rotate" goes to the drawing tool, while "turn" further down sends "rotate" to the display
    // tool. The two must not be merged.
    if (w == "rotate") return KWDrawTool("rotate"), true;
    if (w == "deskew") return EnhanceCmd("deskew"), true;
    if (w == "despeckle") return EnhanceCmd("despeckle"), true;
    if (w == "crop") return EnhanceCmd("crop"), true;
    if (w == "batch") return menu("mnuBatch");
    if (w == "next") return menu("mnuSaveBatch");
    if (w == "export") return menu("mnuExporttoPDF");
    if (w == "open") return OpenCmd(), true;
    if (w == "save") return menu("mnuSave");
    if (w == "print") return menu("mnuprint");
    if (w == "close") return menu("mnuCloseFile");
    if (w == "exit") return Exit(), true;
    if (w == "about") return ShowAbout(), true;
    if (w == "measure") return menu("mnuMeasure");
    if (w == "turn") return KWDisplayTool("rotate"), true;
    if (w == "voptions") return menu("mnuViewOptions");
    if (w == "layer") return KWDisplayTool("layers"), true;
    return false;   // move, approve, redraw, zoom, nothing typed
}

void MainWindow::KeyPress(char ch) {
    forms::Form& f = *form_;
    // The character of the key that opened a box comes in while the box waits: the window
    // stays as disabled as the box keeps it, or clicks and keys reach it behind the box.
    const bool wasDisabled = os::window::EnableWindow(f.hWnd(), false);
    try {
        HandleTypedKey(ch);
    } catch (const forms::Error& e) {
        forms::MsgBox(e.description);
        // Disarmed after an error, so the next Enter tries the command again instead of clearing
        // the line.
        EnterArmed = false;
    }
    // If the window was already disabled on entry, whoever disabled it still needs it so, and it
    // is left that way.
    if (!wasDisabled) os::window::EnableWindow(f.hWnd(), true);
}

void MainWindow::HandleTypedKey(char ch) {
    const unsigned char code = static_cast<unsigned char>(ch);
    // These leave before any state is touched: no beep, and the word typed so far stays.
    if (code == 2 || code == 18 || code == 22 || ch == '+' || ch == ',' || ch == '-') return;
    if (code == 8) {
        if (!TypedText.empty()) {
            TypedText.pop_back();
            ShowCMDString(TypedText);
        }
        return;
    }
    if (code == 13) {
        // Enter works in two steps: the first arms and runs the word, the next one, while still
        // armed, clears the line and drops the tool. A space or colon disarms it.
        if (EnterArmed) {
            CommandText.clear(), TypedText.clear();
            ShowCMDString("");
            KWDrawTool("none");
            ReleaseToolButtons();
            EnterArmed = false;
            return;
        }
        EnterArmed = true;
        if (RunTypedCommand(TrimRight(CommandText))) {
            // A colon already in panel 2 counts as a prompt and the line is cleared. Otherwise the
            // word becomes the prompt: "Undo" shows as "Undo:".
            if (PanelText(2).find(':') == std::string::npos && !CommandText.empty()) {
                ShowCMDString(CommandText + ":");
            } else {
                ShowCMDString("");
                TypedText.clear();
            }
        } else if (Lower(TrimRight(CommandText)) == "zoom") {
            AppendCMDString(" In/Out/Ext/Win");
        }
        return;
    }
    if (code == 27) {
        // Goes further than the second Enter: the active command is cleared as well and the
        // selection commands are disabled.
        CommandText.clear(), TypedText.clear();
        cmdList_->ClearActiveCmd();
        ShowCMDString("");
        KWDrawTool("none");
        ReleaseToolButtons();
        EnableSelectionCommands(false);
        return;
    }
    if (ch == ' ' || ch == ':') {
        EnterArmed = false;
        const std::string word = TrimRight(CommandText);
        if (RunTypedCommand(word)) {
            // CommandText is tested after the run, so a command that emptied it gets no prompt.
            // "line" needs points, so "LIne:" stays up with its help; "undo" does not, and both
            // texts are cleared.
            if (!CommandText.empty() && cmdList_->ActiveCommand().GetPoints) {
                ShowCMDString(CommandText + ":");
                ShowDocString(cmdList_->ActiveCommand().Help);
            } else {
                CommandText.clear(), TypedText.clear();
                ShowCMDString("");
            }
        } else {
            if (Lower(word) == "zoom") {
                AppendCMDString(" In/Out/Ext/Win");
                // The trailing space is trimmed when the word is next read, so it is still
                // recognised as zoom.
                CommandText = "Zoom ";
            }
            forms::Beep();
        }
        return;
    }
    if (ch == '?') {
        // With nothing typed the list window opens. A unique beginning shows that command's help,
        // and an ambiguous one its completions: "AR" gives "AR>  ARc ARrow".
        if (TypedText.empty()) {
            ShowCommands(false);
        } else if (cmdList_->IsCommand(TypedText)) {
            ShowDocString(cmdList_->ActiveCommand().Help);
        } else {
            ShowDocString(Upper(TypedText) + "> " + cmdList_->GetCommands(TypedText));
        }
        return;
    }
    // Built beside TypedText, not in it, so a character that fits no command beeps and leaves the
    // word as it was.
    const std::string typed = Lower(TypedText + ch);
    const int found = cmdList_->ParseCommand(typed);
    if (found == 1) {
        TypedText = Upper(typed);
        // Typed letters are capitals and the completed rest is lower case: after "L", an "i"
        // leaves only line and shows "LIne". The substr cannot run past the end, because a match
        // is at least as long as what was typed.
        CommandText = TypedText + cmdList_->ActiveCommand().Command.substr(typed.size());
        ShowCMDString(CommandText);
    } else if (found >= 2) {
        // Still ambiguous, so only the typed letters are shown and nothing is completed.
        TypedText += char(std::toupper(code));
        ShowCMDString(TypedText);
    } else {
        forms::Beep();
    }
}

// ---- the list window ----

void MainWindow::ShowCommands(bool modal) {
    // A window the user closed is gone: the next show loads it again.
    if (commands_ && (commands_->dropped || !commands_->form->Loaded())) commands_.reset();
    if (!commands_) {
        namespace w = os::window;
        commands_ = std::make_unique<CommandsWindow>();
        CommandsWindow& c = *commands_;
        c.form = std::make_unique<forms::Form>("frmCommands", "Raster Tovane Commands", 6945, 7050);
        forms::Form& f = *c.form;
        const w::HWND parent = f.hWnd();
        // Positions and sizes are given in form units and turned into pixels here; InnerTopPx
        // moves the children below the top part of the form.
        auto child = [&](const char* cls, const std::string& text, uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy) {
            return w::CreateWindowEx(0, cls, text, w::WS_CHILD | w::WS_VISIBLE | style, forms::ToPixelsX(x),
                                     f.InnerTopPx() + forms::ToPixelsY(y), forms::ToPixelsX(cx), forms::ToPixelsY(cy), parent, 0, 0,
                                     nullptr);
        };
        // Static, so one font serves every later window. WM_SETFONT does not hand over ownership,
        // and the control needs the font for as long as it draws.
        static const os::font::HFONT bold =
                os::font::CreateFontA(-16, 0, 0, 0, os::font::FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
        const w::HWND title = child("STATIC", "Raster Tovane Commands", os::controls::SS_CENTER, 120, 120, 6500, 360);
        w::SendMessage(title, os::controls::WM_SETFONT, uintptr_t(bold), 1);
        child("STATIC", "(Type these commands then colon or space)", os::controls::SS_CENTER, 120, 500, 6500, 300);
        c.list = child("SysListView32", "", w::LVS_REPORT | w::LVS_SINGLESEL | w::WS_BORDER | w::WS_VSCROLL, 120, 880, 6500, 4900);
        w::SendMessage(c.list, w::LVM_SETEXTENDEDLISTVIEWSTYLE, 0, w::LVS_EX_FULLROWSELECT);
        const std::pair<const char*, int32_t> columns[] = {{"Command", 1500}, {"Description", 4900}};
        for (size_t i = 0; i < 2; ++i) {
            w::LvColumn col;
            col.mask = w::LVCF_TEXT | w::LVCF_WIDTH;
            col.text = columns[i].first;
            col.cx = forms::ToPixelsX(columns[i].second);
            w::SendMessage(c.list, w::LVM_INSERTCOLUMN, i, intptr_t(&col));
        }
        // The rows are copied once, when the window is built, so later table changes show only
        // after a rebuild. Item counts from 1 and the list view from 0, hence i - 1.
        for (int i = 1; i <= cmdList_->Count(); ++i) {
            kwCommand* r = cmdList_->Item(i);
            c.ListView1.emplace_back(r->Command, r->Help);
            w::LvItem item;
            item.mask = w::LVIF_TEXT;
            item.item = i - 1;
            item.text = r->Command;
            // The description is set on the index the control returns, which is where the row
            // really went.
            const auto at = w::SendMessage(c.list, w::LVM_INSERTITEM, 0, intptr_t(&item));
            item.subItem = 1;
            item.text = r->Help;
            w::SendMessage(c.list, w::LVM_SETITEMTEXT, uintptr_t(at), intptr_t(&item));
        }
        c.exit = child("BUTTON", "Exit", os::controls::BS_PUSHBUTTON, 2760, 5960, 1200, 420);
        f.onMessage = [this](w::HWND, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t*) {
            // Only a click on this window's Exit button is taken; false leaves every other message
            // to the form.
            if (message != w::WM_COMMAND || !commands_ || w::HWND(lParam) != commands_->exit ||
                ((wParam >> 16) & 0xFFFF) != os::controls::BN_CLICKED)
                return false;
            // Hidden now and dropped at the next show: the form is still inside its own procedure.
            commands_->form->Hide();
            commands_->dropped = true;
            return true;
        };
    }
    os::journal::Record("forms", std::string("show frmCommands") + (modal ? " modal" : ""));
    commands_->form->Show();
}

// Destroys the form at once, unlike the Exit button, so it must not be called from inside the
// form's own message handling.
void MainWindow::CommandsExit() {
    if (!commands_) return;
    commands_->form->Hide();
    commands_.reset();
}

// Null when no window is held. The pointer lasts only until commands_ is reset, by CommandsExit or
// by the next show after a close.
const std::vector<std::pair<std::string, std::string>>* MainWindow::CommandRows() const {
    return commands_ ? &commands_->ListView1 : nullptr;
}

} // namespace rt
