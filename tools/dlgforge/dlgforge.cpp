// dlgforge: compiles dialog template sources (.dlg) into a table of template bytes for a
// module's resources. A source holds dialogs of the form
//
//   DIALOG "NAME" x y cx cy
//   STYLE POPUP CAPTION SYSMENU MODALFRAME SETFONT
//   FONT 8 "MS Sans Serif"
//   CLASS "Vexilor:LayersClass"
//   CONTROL BUTTON 1 x y cx cy DEFPUSHBUTTON TABSTOP
//   END
//
// optionally with "EXSTYLE RIGHT RTLREADING LEFTSCROLLBAR" after STYLE, and on a CONTROL
// line a text in double quotes and the extended styles as "EX_RIGHT"-style words;
// in dialog units; '#' starts a comment. Usage: dlgforge <out.inc> <source.dlg>...; a
// malformed line stops it with its file and line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "os/controls.h"
#include "os/dialog.h"
#include "os/rtl.h"
#include "os/window.h"

namespace {

using namespace os::window;
using namespace os::controls;
using namespace os::dialog;

// Returned by reference to one static map, so the two calls in StyleOf, find() and end(), give
// iterators of the same container. Returning a copy would make that comparison meaningless.
const std::map<std::string, uint32_t>& Styles() {
    // One flat table serves STYLE and CONTROL lines, and a word is not checked against the
    // control's class: NOTIFY is accepted on a BUTTON line too. Keys must stay unique, because
    // std::map silently keeps the first of two equal ones. That is why SS_CENTER goes by
    // CENTERTEXT, with CENTER already standing for DS_CENTER.
    static const std::map<std::string, uint32_t> m = {
        // windows
        {"POPUP", WS_POPUP}, {"CHILD", WS_CHILD}, {"VISIBLE", WS_VISIBLE}, {"DISABLED", WS_DISABLED},
        {"CAPTION", WS_CAPTION}, {"BORDER", WS_BORDER}, {"DLGFRAME", WS_DLGFRAME}, {"VSCROLL", WS_VSCROLL},
        {"HSCROLL", WS_HSCROLL}, {"SYSMENU", WS_SYSMENU}, {"THICKFRAME", WS_THICKFRAME}, {"TABSTOP", WS_TABSTOP},
        {"GROUP", WS_GROUP}, {"CLIPCHILDREN", WS_CLIPCHILDREN}, {"CLIPSIBLINGS", WS_CLIPSIBLINGS},
        // dialogs
        {"MODALFRAME", DS_MODALFRAME}, {"SETFONT", DS_SETFONT}, {"CENTER", DS_CENTER}, {"CONTROL", DS_CONTROL},
        {"3DLOOK", DS_3DLOOK}, {"ABSALIGN", DS_ABSALIGN},
        // buttons
        {"PUSHBUTTON", BS_PUSHBUTTON}, {"DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"CHECKBOX", BS_CHECKBOX},
        {"AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"RADIOBUTTON", BS_RADIOBUTTON}, {"AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
        {"GROUPBOX", BS_GROUPBOX}, {"AUTO3STATE", BS_AUTO3STATE}, {"OWNERDRAWBUTTON", BS_OWNERDRAW},
        // statics
        {"LEFT", SS_LEFT}, {"CENTERTEXT", SS_CENTER}, {"RIGHT", SS_RIGHT}, {"NOPREFIX", SS_NOPREFIX},
        {"ETCHEDFRAME", SS_ETCHEDFRAME}, {"BLACKFRAME", SS_BLACKFRAME}, {"ICON", SS_ICON},
        // edits
        {"AUTOHSCROLL", ES_AUTOHSCROLL}, {"MULTILINE", ES_MULTILINE}, {"WANTRETURN", ES_WANTRETURN},
        {"READONLY", ES_READONLY}, {"NUMBER", ES_NUMBER}, {"AUTOVSCROLL", ES_AUTOVSCROLL},
        {"NOHIDESEL", ES_NOHIDESEL},
        // list boxes
        {"NOTIFY", LBS_NOTIFY}, {"SORT", LBS_SORT}, {"MULTIPLESEL", LBS_MULTIPLESEL},
        {"OWNERDRAWFIXED", LBS_OWNERDRAWFIXED}, {"HASSTRINGS", LBS_HASSTRINGS}, {"USETABSTOPS", LBS_USETABSTOPS},
        {"NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT}, {"EXTENDEDSEL", LBS_EXTENDEDSEL},
        // combo boxes
        {"SIMPLE", CBS_SIMPLE}, {"DROPDOWN", CBS_DROPDOWN}, {"DROPDOWNLIST", CBS_DROPDOWNLIST},
        // scroll bars
        {"VERT", SBS_VERT},
        // tree views
        {"HASBUTTONS", TVS_HASBUTTONS}, {"HASLINES", TVS_HASLINES}, {"LINESATROOT", TVS_LINESATROOT},
    };
    return m;
}

// Extended styles: by bare name on an EXSTYLE line, with "EX_" before it on a control.
const std::map<std::string, uint32_t>& ExStyles() {
    // RIGHT is also a key in Styles(), with another meaning. The EX_ prefix on a CONTROL line
    // tells the two apart.
    static const std::map<std::string, uint32_t> m = {
        {"RIGHT", os::rtl::WS_EX_RIGHT}, {"RTLREADING", os::rtl::WS_EX_RTLREADING},
        {"LEFTSCROLLBAR", os::rtl::WS_EX_LEFTSCROLLBAR},
        {"CLIENTEDGE", WS_EX_CLIENTEDGE}, {"TOOLWINDOW", WS_EX_TOOLWINDOW}, {"TOPMOST", WS_EX_TOPMOST},
    };
    return m;
}

// Being noreturn, it lets callers use a lookup result right after the check, with no else branch.
// The output file is opened after the last source is parsed, so stopping here leaves an existing
// table as it was.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "dlgforge: %s: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

// Words of a line: bare words and numbers, or texts in double quotes.
std::vector<std::string> Words(const std::string& line, const std::string& where) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        if (line[i] == '"') {
            // The search runs to the next quote whatever lies between, so blanks and '#' inside a
            // text are kept. There is no escape for a quote within a text.
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) Fail(where, "unterminated text");
            // The opening quote stays on the word as a marker and the closing one is dropped: "OK"
            // in the source becomes a quote followed by OK. Text, StyleOf and ClassName rely on it
            // to tell a text from a bare word. An empty text is the lone marker, so it still
            // counts as a word.
            out.push_back("\"" + line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        // A '#' ends a bare word even without a blank before it: 12#left gives 12, and the next
        // turn of the loop stops at the comment.
        size_t end = line.find_first_of(" \t\r#", i);
        if (end == std::string::npos) end = line.size();
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

int16_t Number(const std::string& w, const std::string& where) {
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 0);
    // strtol leaves end at the first character it could not use, so 12x fails on the x and a
    // quoted number on its marker. A value too large for long comes back clamped and fails the
    // range check. Base 0 also takes 0x10 as 16 and 010 as 8.
    if (w.empty() || *end || v < -32768 || v > 32767) Fail(where, "not a number: " + w);
    return int16_t(v);
}

std::string Text(const std::string& w, const std::string& where) {
    if (w.empty() || w[0] != '"') Fail(where, "expected a text in double quotes: " + w);
    return w.substr(1);
}

uint32_t ExStyleOf(const std::string& w, const std::string& where) {
    auto it = ExStyles().find(w);
    if (it == ExStyles().end()) Fail(where, "unknown extended style " + w);
    return it->second;
}

// A control's style words; its text and extended styles go to the pointers when given.
uint32_t StyleOf(const std::vector<std::string>& words, size_t from, const std::string& where,
                 std::string* text = nullptr, uint32_t* exStyle = nullptr) {
    uint32_t s = 0;
    for (size_t i = from; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Without a text pointer, as on a STYLE line, a quoted word falls through to the table
        // lookup and is reported as unknown. When a control has several texts, the last one stays.
        if (text && !w.empty() && w[0] == '"') {
            *text = w.substr(1);
            continue;
        }
        if (exStyle && w.rfind("EX_", 0) == 0) {
            *exStyle |= ExStyleOf(w.substr(3), where);
            continue;
        }
        // Raw hexadecimal bits cover styles that have no word in the table; they are combined with
        // the named ones.
        if (w.size() > 2 && w[0] == '0' && w[1] == 'x') {
            s |= uint32_t(std::strtoul(w.c_str(), nullptr, 16));
            continue;
        }
        auto it = Styles().find(w);
        if (it == Styles().end()) Fail(where, "unknown style " + w);
        s |= it->second;
    }
    return s;
}

// A standard class by keyword, or a registered class by its quoted name.
std::string ClassName(const std::string& w, const std::string& where) {
    // An empty quoted name is the marker alone, one character long, so it fails the size test and
    // ends as an unknown class below.
    if (w.size() >= 2 && w.front() == '"') return Text(w, where);
    static const std::map<std::string, const char*> m = {
        {"BUTTON", kButton}, {"EDIT", kEdit}, {"STATIC", kStatic}, {"COMBOBOX", kComboBox}, {"LISTBOX", kListBox},
        {"SCROLLBAR", kScrollBar}, {"TRACKBAR", kTrackbar}, {"UPDOWN", kUpDown}, {"PROGRESS", kProgress},
    };
    auto it = m.find(w);
    if (it == m.end()) Fail(where, "unknown control class " + w);
    return it->second;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dlgforge <out.inc> <source.dlg>...\n");
        return 2;
    }
    std::vector<std::pair<std::string, Template>> dialogs;
    for (int a = 2; a < argc; ++a) {
        std::ifstream in(argv[a]);
        if (!in) Fail(argv[a], "cannot read");
        std::string line;
        int n = 0;
        Template* t = nullptr;
        while (std::getline(in, line)) {
            // The count rises before blank and comment lines are skipped, so messages carry the
            // line number an editor shows.
            std::string where = std::string(argv[a]) + ":" + std::to_string(++n);
            std::vector<std::string> w = Words(line, where);
            if (w.empty()) continue;
            if (w[0] == "DIALOG") {
                if (t) Fail(where, "DIALOG inside a dialog");
                if (w.size() != 6) Fail(where, "DIALOG \"NAME\" x y cx cy");
                dialogs.emplace_back(Text(w[1], where), Template{});
                // This pointer into the vector would dangle if the vector grew. It holds because a
                // new DIALOG is refused until END has cleared it.
                t = &dialogs.back().second;
                // A dialog without a STYLE line starts from no bits, whatever default Template
                // has.
                t->style = 0;
                t->x = Number(w[2], where), t->y = Number(w[3], where);
                t->cx = Number(w[4], where), t->cy = Number(w[5], where);
                continue;
            }
            if (!t) Fail(where, "outside a dialog");
            if (w[0] == "END") {
                t = nullptr;
            } else if (w[0] == "STYLE") {
                // This assigns, while FONT adds its bit with |=. STYLE therefore belongs before
                // FONT: placed after it, it drops DS_SETFONT unless it names SETFONT itself.
                t->style = StyleOf(w, 1, where);
            } else if (w[0] == "EXSTYLE") {
                // Bits add up here, so a dialog may have several EXSTYLE lines.
                for (size_t i = 1; i < w.size(); ++i) t->exStyle |= ExStyleOf(w[i], where);
            } else if (w[0] == "FONT") {
                if (w.size() != 3) Fail(where, "FONT points \"face\"");
                t->pointSize = uint16_t(Number(w[1], where));
                t->face = Text(w[2], where);
                t->style |= DS_SETFONT;
            } else if (w[0] == "CLASS") {
                if (w.size() != 2) Fail(where, "CLASS \"name\"");
                t->className = Text(w[1], where);
            } else if (w[0] == "CONTROL") {
                // Seven words are the keyword, class, id and four coordinates; styles start at
                // index 7 and may be absent.
                if (w.size() < 7) Fail(where, "CONTROL class id x y cx cy styles...");
                Item it;
                it.className = ClassName(w[1], where);
                // The id passes through 16 bits unsigned, so -1 becomes 65535 rather than
                // 0xFFFFFFFF.
                it.id = uint32_t(uint16_t(Number(w[2], where)));
                it.x = Number(w[3], where), it.y = Number(w[4], where);
                it.cx = Number(w[5], where), it.cy = Number(w[6], where);
                // WS_CHILD and WS_VISIBLE are added to whatever the line names, so a source cannot
                // describe a hidden control.
                it.style = StyleOf(w, 7, where, &it.text, &it.exStyle) | WS_CHILD | WS_VISIBLE;
                t->items.push_back(it);
            } else {
                Fail(where, "unknown line " + w[0]);
            }
        }
        // Checked per source, so a dialog cannot run on into the next file.
        if (t) Fail(argv[a], "the last dialog has no END");
    }
    std::ostringstream out;
    out << "// dlgforge: made from the dialog sources; edit those, not this.\n";
    for (const auto& [name, t] : dialogs) {
        std::vector<uint8_t> b = BuildTemplate(t);
        out << "{\"" << name << "\", {";
        // The cast makes the stream print a number; a uint8_t would come out as a character. A new
        // row starts every 24 bytes.
        for (size_t i = 0; i < b.size(); ++i) out << (i % 24 == 0 ? "\n  " : "") << unsigned(b[i]) << ",";
        out << "}},\n";
    }
    // Written beside the target, synced and renamed over it: a killed build never leaves half a table.
    const std::string target = argv[1], temp = target + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return 1;
    const std::string text = out.str();
    // The order matters: fflush hands the stdio buffer to the system, and fsync can sync only what
    // has arrived there. A failed step skips the ones after it.
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
                         fsync(fileno(f)) == 0;
    // fclose stands first so that the file is closed even after a failed write, and its own error
    // counts too. The rename is reached only when all before it succeeded; otherwise the old
    // target stays and the temporary is removed.
    if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
