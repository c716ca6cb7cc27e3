// Real RTF made at test time by Debian's writers, and the file settings for tracked changes,
// shared by the formatted-text tests.
#pragma once

#include "os/folders.h"
#include "vx/cfg.h"
#include "vx/msg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace etxtest {

// File settings that show tracked changes (and hidden text), put back when the test ends.
struct TrackedChanges {
    CFG_FileSettings* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    CFG_FileSettings saved = *f;
    TrackedChanges(int32_t linesMark, int32_t linesColour) {
        f->wordDisplayTrackedChanges = 1;
        f->wordChangedLinesMark = linesMark;
        f->wordChangedLinesColor = linesColour;
        f->wordShowHiddenText = 1;
    }
    ~TrackedChanges() { *f = saved; }
    TrackedChanges(const TrackedChanges&) = delete;
    TrackedChanges& operator=(const TrackedChanges&) = delete;
};

struct Sample {
    std::string name;
    std::string bytes;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string Output(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    return text;
}

inline std::string TempDir(const char* stem) {
    // Removed with everything in it when the process ends.
    return vxtest::MakeProcessTempDir(std::string(stem) + "-");
}

// A language file "langenu.lng" in dir for English (US) holding the given texts by id.
// A language file of the engine's format: its identifier, local and English names and
// language number, then the texts.
struct LanguageNames {
    const char* file = "langenu.lng";
    const char* identifier = "ENU";
    const char* local = "English";
    const char* english = "English (US)";
    uint16_t number = 1033;
};
inline void WriteLanguageFile(const std::string& dir, const std::vector<std::pair<uint16_t, std::string>>& texts,
                              const LanguageNames& names = {}) {
    std::string f("|>$$'Q\x01", 7);
    auto add = [&f](uint16_t id, const std::string& text) {
        f += char(id & 0xFF), f += char(id >> 8), f += char(text.size() & 0xFF), f += char(text.size() >> 8);
        f += text;
    };
    add(0xFFFF, names.identifier), add(0xFFFE, names.local), add(0xFFFD, names.english);
    add(0xFFF9, std::string(1, '\0')), add(0xFFF8, std::string(names.identifier) + ".hlp");
    add(0xFFF6, std::string{char(names.number & 0xFF), char(names.number >> 8)});
    for (const auto& [id, text] : texts) add(id, text);
    WriteAll(dir + "/" + names.file, f);
}

// A folder of language files that the engine's strings come from while it lives (English (US)
// loaded); afterwards the engine folder's own files are back and the folder is gone.
class LanguageFolder {
public:
    explicit LanguageFolder(const char* stem) : dir_(TempDir(stem)) {}
    ~LanguageFolder() {
        MSG_TermStringSubsystem();
        MSG_InitStringSubsystem();
        os::folders::SetEngine(VX_ENGINE_DIR);
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    LanguageFolder(const LanguageFolder&) = delete;
    LanguageFolder& operator=(const LanguageFolder&) = delete;
    const std::string& Dir() const { return dir_; }
    // Reads the files written into the folder; false when English (US) did not load.
    bool Load() const {
        os::folders::SetEngine(dir_);
        MSG_InitStringSubsystem();
        return MSG_AddStringFamily(0, dir_.c_str(), "lang*.lng") == 0 &&
               MSG_LoadLanguage("English (US)", MSG_LANG_ENGLISHNAME) == 1;
    }

private:
    std::string dir_;
};

// Writes the documents to in0.rtf, in1.rtf, ... in dir and has LibreOffice make in0.pdf, ...
// of them in one start.
inline void ConvertToPdf(const std::string& dir, const std::vector<std::string>& docs) {
    std::string names;
    for (size_t i = 0; i < docs.size(); ++i) {
        WriteAll(dir + "/in" + std::to_string(i) + ".rtf", docs[i]);
        names += " in" + std::to_string(i) + ".rtf";
    }
    Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
           "/profile --headless --convert-to pdf --outdir " + dir + names + " >/dev/null 2>&1");
}

// The words of a PDF's first page as pdftotext -bbox gives them: text, top-left corner and
// the bottom of the box in twips.
struct PdfWord {
    std::string text;
    int32_t x, y, bottom;
};
inline std::vector<PdfWord> PdfWords(const std::string& pdf) {
    std::vector<PdfWord> out;
    std::istringstream bbox(Output("pdftotext -bbox -f 1 -l 1 " + pdf + " - 2>/dev/null"));
    for (std::string line; std::getline(bbox, line);) {
        double x = 0, y = 0, x1 = 0, y1 = 0;
        const size_t at = line.find("xMin=\"");
        const size_t open = line.find('>'), close = line.rfind("</word>");
        if (line.find("<word") == std::string::npos || at == std::string::npos || close == std::string::npos) continue;
        if (std::sscanf(line.c_str() + at, "xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x, &y, &x1, &y1) == 4)
            out.push_back({line.substr(open + 1, close - open - 1), int32_t(x * 20), int32_t(y * 20), int32_t(std::lround(y1 * 20))});
    }
    return out;
}

// Has LibreOffice read dir/<stem>.html and write it as dir/lo/<stem>.rtf, then that RTF as
// dir/lo/<stem>.txt.
inline void HtmlToRtfAndText(const std::string& dir, const std::string& stem) {
    const std::string lo = "timeout 120 soffice -env:UserInstallation=file://" + dir + "/profile --headless ";
    Output("cd " + dir + " && " + lo + "--infilter=\"HTML (StarWriter)\" --convert-to \"rtf:Rich Text Format\" " +
           "--outdir " + dir + "/lo " + dir + "/" + stem + ".html >/dev/null 2>&1 && " + lo +
           "--convert-to \"txt:Text (encoded):UTF8\" --outdir " + dir + "/lo " + dir + "/lo/" + stem +
           ".rtf >/dev/null 2>&1");
}

// Letter and A4 pages with their usual margins, widow control on.
inline const char* kLetterPage =
    "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\\widowctrl ";
inline const char* kA4Page =
    "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417\\margb1417\\widowctrl ";

// The start of the shape tests' files: one serif font at 12 points on a letter page; and a
// shape property ("sp" group) of a name and value.
inline std::string ShapeHead() {
    return std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24") + kLetterPage;
}
inline std::string ShapeProperty(const std::string& name, const std::string& value) {
    return "{\\sp{\\sn " + name + "}{\\sv " + value + "}}";
}

inline const char* kMarkdown =
    "# Heading one\n\nSome *emphasis*, **strong** and `code` with caf\xc3\xa9 and \xe2\x82\xac.\n\n"
    "- item one\n- item two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n> quoted {braces} and \\\\ backslash\n";
inline const char* kHtml =
    "<html><body><h1>Title</h1><p style='color:#ff0000'>Red <b>bold</b> <i>italic</i> <u>under</u>"
    " caf\xc3\xa9 \xe2\x82\xac {x} \\ y</p><table border=1><tr><td bgcolor='#ffff00'>a</td><td>b</td></tr>"
    "</table><ol><li>one</li><li>two</li></ol><p align=center>centre</p></body></html>\n";
inline const char* kPython = "def f(x):\n    \"\"\"doc {string}\"\"\"\n    return x * 2  # comment \\\n\nclass A:\n\tpass\n";

// The files, made once per program; a writer that is missing adds nothing.
inline const std::vector<Sample>& SampleFiles() {
    static const std::vector<Sample> files = [] {
        std::vector<Sample> out;
        const std::string dir = TempDir("etx-rtf");
        if (dir.empty()) return out;
        WriteAll(dir + "/in.md", kMarkdown);
        WriteAll(dir + "/in.html", kHtml);
        WriteAll(dir + "/in.py", kPython);
        WriteAll(dir + "/in.txt", std::string(kPython) + "plain {text} with \\ and tabs\there\n");
        Output("pandoc -s -f markdown -t rtf -o " + dir + "/pandoc.rtf " + dir + "/in.md 2>/dev/null");
        Output("/usr/bin/python3 -m pygments -f rtf -l python -o " + dir + "/pygments.rtf " + dir + "/in.py 2>/dev/null");
        Output("enscript -q --language=rtf -o " + dir + "/enscript.rtf " + dir + "/in.txt 2>/dev/null");
        Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
               "/profile --headless --infilter=\"HTML (StarWriter)\" --convert-to \"rtf:Rich Text Format\" --outdir " + dir + "/lo " + dir + "/in.html >/dev/null 2>&1");
        for (const char* f : {"pandoc.rtf", "pygments.rtf", "enscript.rtf", "lo/in.rtf"}) {
            std::string bytes = ReadAll(dir + "/" + f);
            if (!bytes.empty()) out.push_back({f, bytes});
        }
        std::string dame = ReadAll("/usr/share/doc/librtf-writer-perl/examples/la_dame.rtf");
        if (!dame.empty()) out.push_back({"la_dame.rtf", dame});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return out;
    }();
    return files;
}

// The control words of a file (the letters after a backslash), escapes skipped.
inline std::vector<std::string> ControlWords(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '\\') continue;
        size_t j = i + 1;
        while (j < s.size() && isalpha(static_cast<unsigned char>(s[j]))) ++j;
        if (j > i + 1) out.push_back(s.substr(i + 1, j - i - 1));
        i = j > i + 1 ? j - 1 : i + 1;
    }
    return out;
}

}  // namespace etxtest
