// The engine command line: which options a kind lets act, the token reader, file names with
// quotes, wildcards and the default folder, and the multi-page list. Nothing here runs a
// shell: names only ever reach the document openers.
#include <unistd.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vx/csl_handlers.h"
#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/sel.h"

namespace {

// One bit per option. A kind's mask decides which options take effect when Parser meets them.
enum : uint32_t {
    kG = 0x001, kI = 0x002, kB = 0x004, kF = 0x008, kD = 0x010, kQuit = 0x020, kCompile = 0x040,
    kAutomation = 0x080, kM = 0x100, kP = 0x200, kR = 0x400, kS = 0x800,
};
constexpr size_t kFolderMax = 255;
constexpr size_t kNamePartMax = 259;
constexpr size_t kListBytes = 4096;
constexpr int32_t kExtensionValue = 2048;

struct Kind {
    int32_t kind;
    bool initial;
    uint32_t mask;
};
// The mask is a sum of option bits: 0x8C3 is kS, kAutomation, kCompile, kI and kG. Kinds 1 and 3
// share no bit and together cover all twelve (0x8C3 + 0x73C = 0xFFF). A mask of 0 skips the parser
// and gives the result 0.
constexpr Kind kKinds[] = {
    {1, true, 0x8C3}, {2, true, 0}, {3, false, 0x73C}, {4, false, 0x11C}, {7, false, 0xFFF},
};

// Walks the text once, left to right, with i_ as the only cursor. Options change folder_ or
// result_, or open documents at once, so an option affects only what stands after it.
class Parser {
public:
    Parser(const std::string& text, uint32_t mask) : t_(text), mask_(mask) {}

    int32_t Run() {
        char cwd[4096];
        // The working folder is the first default folder; -B replaces it. If it can't be read or
        // is longer than kFolderMax, the default folder starts out empty.
        folder_ = getcwd(cwd, sizeof cwd) && strlen(cwd) <= kFolderMax ? cwd : "";
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == ' ') {
                ++i_;
            } else if (c == '-' || (c == '/' && !PathAhead())) {
                ++i_;
                Option();
            } else {
                FileName();
            }
        }
        return result_;
    }

private:
    // Names on this system begin with "/": a slash whose word holds another one is a path.
    bool PathAhead() const {
        // The search stops at the end of the word: "/home/a.tif" is a path, while in "/G /home/x"
        // the second slash belongs to the next word and "/G" stays an option. With no further
        // slash find gives npos, which is never below the end.
        const size_t end = t_.find(' ', i_);
        return t_.find('/', i_ + 1) < (end == std::string::npos ? t_.size() : end);
    }
    bool Has(uint32_t bit) const { return (mask_ & bit) != 0; }
    char At(size_t k) const { return k < t_.size() ? t_[k] : '\0'; }

    // The word starts at the letter ("-Automation") or after it and blanks ("-A Automation").
    bool Word(const char* word, bool withCase) {
        // i_ moves only on a match, just behind the word. A failed match leaves it on the letter,
        // so Run reads the same text again as a name.
        const size_t n = strlen(word);
        const auto at = [&](size_t k) {
            if (k + n > t_.size()) return false;
            const std::string got = t_.substr(k, n);
            if (withCase ? got != word : strcasecmp(got.c_str(), word) != 0) return false;
            i_ = k + n;
            return true;
        };
        if (at(i_)) return true;
        size_t k = i_ + 1;
        while (k < t_.size() && t_[k] == ' ') ++k;
        // At least one blank is required here: "-A Automation" matches, "-AAutomation" does not.
        return k > i_ + 1 && at(k);
    }

    // Skips one character, then blanks; a quoted token must close.
    bool Token(std::string* out) {
        // The skipped character is the option letter, or the blank behind the previous token when
        // MultiPage calls again. "-B/data" and "-B /data" therefore both give "/data".
        if (i_ < t_.size()) ++i_;
        while (i_ < t_.size() && t_[i_] == ' ') ++i_;
        if (i_ >= t_.size()) return false;
        if (t_[i_] == '"') {
            const size_t close = t_.find('"', i_ + 1);
            if (close == std::string::npos) {
                // An unclosed quote uses up the rest of the line, so nothing behind it is read.
                i_ = t_.size();
                return false;
            }
            *out = t_.substr(i_ + 1, close - i_ - 1);
            i_ = close + 1;
            return true;
        }
        size_t end = t_.find(' ', i_);
        if (end == std::string::npos) end = t_.size();
        *out = t_.substr(i_, end - i_);
        i_ = end;
        return true;
    }

    void SkipToBlank() {
        while (i_ < t_.size() && t_[i_] != ' ') ++i_;
    }

    void Option() {
        // At the end of the text At gives a zero character, so a lone trailing "-" falls to the
        // default case.
        const char letter = At(i_);
        std::string token;
        switch (letter) {
        case 'A':
            if (Word("Automation", true)) { if (Has(kAutomation)) result_ |= API_CMDLINE_AUTOMATION; }
            return;
        case 'E':
            if (Word("Embedding", true)) { if (Has(kAutomation)) result_ |= API_CMDLINE_AUTOMATION; }
            return;
        case 'C':
            if (Word("COMPILE_ONLY", true)) { if (Has(kCompile)) result_ |= API_CMDLINE_COMPILE_ONLY; }
            return;
        case 'q':
            if (Word("quit", true)) { if (Has(kQuit)) result_ |= API_CMDLINE_QUIT; }
            return;
        case 'P': case 'p':
            if (Word("print", false) && Has(kP)) IMPL_PrintDocumentWindow(0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0);
            return;
        case 'R': case 'r':
            if (Word("rasterize", false) && Has(kR)) {
                OBJ_Object* page = nullptr;
                IMPL_Merge(0, 1, 200, 200, 0, 0, 0, &page);
            }
            return;
        case 'S': case 's':
            if (Word("socketid", false) && Has(kS) && Token(&token)) (void)strtol(token.c_str(), nullptr, 10);
            return;
        case 'B': case 'b':
            if (Token(&token) && Has(kB) && token.size() <= kFolderMax) {
                folder_ = token;
                API_TraceInfo("_ProcessBaseDirectory", __FILE__, __LINE__, "szDfltDir=%s", folder_.c_str());
            }
            return;
        case 'G': case 'g':
            if (Token(&token) && Has(kG)) {
                CSL_SystemSetCFGFilename(token.c_str());
                API_TraceInfo("_ProcessCFGname", __FILE__, __LINE__, "pFileName=%s", token.c_str());
            }
            return;
        case 'I': case 'i':
            if (Token(&token) && Has(kI)) {
                SEL_SetINIFilename(token.c_str());
                API_TraceInfo("_ProcessINIname", __FILE__, __LINE__, "pFileName=%s", token.c_str());
            }
            return;
        case 'D': case 'd':
            if (Token(&token) && Has(kD)) {
                IMPL_OpenODMADocument(token.c_str(), nullptr);
                API_TraceInfo("_ProcessODMAdocument", __FILE__, __LINE__, "pFileName=%s", token.c_str());
            }
            return;
        case 'F': case 'f':
            ++i_;
            FileName();
            return;
        case 'M': case 'm':
            // i_ stays on the letter here, because the first Token call skips it.
            MultiPage();
            return;
        default:
            // A word option whose word did not match is read again as a plain word.
            SkipToBlank();
            return;
        }
    }

    // A name without folder is looked for in the default folder, then the File settings'.
    bool Resolve(const std::string& given, std::string* full) {
        char folder[FLR_FOLDER_SIZE] = {}, name[FLR_FOLDER_SIZE] = {};
        const size_t cut = given.find_last_of("/\\");
        const std::string part = cut == std::string::npos ? given : given.substr(cut + 1);
        const std::string dir = cut == std::string::npos ? std::string() : given.substr(0, cut);
        // A name ending in a separator, such as "/data/", has an empty last part and is refused.
        if (part.size() > kNamePartMax || dir.size() > kNamePartMax || part.empty()) return false;
        FLR_SplitPath(given.c_str(), folder, name);
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", name);
        if (folder[0]) {
            *full = given;
            return true;
        }
        snprintf(spec.folder, sizeof spec.folder, "%s", folder_.c_str());
        // The File settings' folder is only the second choice, and its file is not looked up: a
        // name found in neither folder still gives a full path, and the opener has to cope with
        // the missing file.
        if (!FLR_FileExists(&spec)) {
            auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
            if (file) snprintf(spec.folder, sizeof spec.folder, "%s", file->documentDir);
        }
        char buffer[FLR_FULLNAME_SIZE + 2] = {};
        if (FLR_FullFileName(buffer, spec.folder, spec.name) != 0) return false;
        *full = buffer;
        return true;
    }

    void FileName() {
        while (i_ < t_.size() && t_[i_] == ' ') ++i_;
        if (i_ >= t_.size()) return;
        std::string name;
        bool closed = true;
        if (t_[i_] == '"') {
            const size_t close = t_.find('"', i_ + 1);
            if (close == std::string::npos) {
                closed = false;
                i_ = t_.size();
            } else {
                name = t_.substr(i_ + 1, close - i_ - 1);
                i_ = close + 1;
            }
        } else {
            size_t end = t_.find(' ', i_);
            if (end == std::string::npos) end = t_.size();
            name = t_.substr(i_, end - i_);
            i_ = end;
        }
        // Tested only after i_ has passed the name. Returning earlier would leave Run on the same
        // character in an endless loop.
        if (!Has(kF) || !closed || name.empty()) return;
        if (name.find_first_of("*?") != std::string::npos) {
            std::string pattern = name;
            // A wildcard without a folder is searched in the default folder alone; the File
            // settings' folder is not tried.
            if (name.find_first_of("/\\") == std::string::npos) {
                char full[FLR_FULLNAME_SIZE + 2] = {};
                if (FLR_FullFileName(full, folder_.c_str(), name.c_str()) != 0) return;
                pattern = full;
            }
            // c_str() adds its own zero, so the pattern ends in two, like a list closed by an
            // empty entry.
            pattern.push_back('\0');
            // Scratch space for CommandLineMatchLoad, which overwrites it for each match.
            std::vector<char> nameBuffer(514, 0);
            FLR_EnumFileList(pattern.c_str(), CommandLineMatchLoad, 0, reinterpret_cast<VXLPARAM>(nameBuffer.data()));
            return;
        }
        std::string full;
        if (!Resolve(name, &full)) return;
        IMPL_OpenDocumentWindow(0, full.c_str(), 100, nullptr, nullptr);
        API_TraceInfo("_ProcessFileName", __FILE__, __LINE__, "pFileName=%s", full.c_str());
    }

    void MultiPage() {
        std::vector<char> list;
        std::string token;
        bool stop = false;
        while (!stop && Token(&token)) {
            if (!token.empty() && (token[0] == '-' || token[0] == '/')) break;
            // Without kM the names are still consumed, so Run does not open them one by one.
            if (!Has(kM)) continue;
            if (!token.empty() && token.front() == '"') token.erase(0, 1);
            if (!token.empty() && token.back() == '"') token.pop_back();
            std::string full;
            if (!Resolve(token, &full)) continue;
            // The 2 covers the zero behind this name and the one closing the list. With 4000 bytes
            // held, a name of 94 characters still fits and one of 95 ends the list; the names
            // gathered so far are still opened.
            if (list.size() + full.size() + 2 > kListBytes) {
                stop = true;
                break;
            }
            list.insert(list.end(), full.begin(), full.end());
            list.push_back('\0');
            API_TraceInfo("_ProcessMultiPage", __FILE__, __LINE__, "pFileName=%s", full.c_str());
        }
        if (list.empty()) return;
        list.push_back('\0');
        IMPL_OpenMultiPageDocument(nullptr, list.data());
    }

    // Only a reference: the text has to outlive the parser.
    const std::string& t_;
    uint32_t mask_;
    size_t i_ = 0;
    std::string folder_;
    int32_t result_ = 0;
};

} // namespace

// A null command line or an unknown kind leaves *pResult untouched; pResult itself may be null.
void API_ProcessCommandLine(int32_t* pResult, const char* commandLine, int32_t kind) {
    if (!commandLine) return;
    const Kind* k = nullptr;
    for (const Kind& row : kKinds)
        if (row.kind == kind) k = &row;
    if (!k) return;
    if (k->initial)
        SELEXT_ProcessInitialCmdLine(kExtensionValue, commandLine);
    else
        SELEXT_ProcessCmdLine(kExtensionValue, commandLine);
    int32_t result = 0;
    // The temporary string lives until the end of this full expression, which is long enough for
    // Run to use the parser's reference to it.
    if (k->mask != 0) result = Parser(std::string(commandLine), k->mask).Run();
    if (pResult) *pResult = result;
}

int32_t CommandLineMatchLoad(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM nameBuffer) {
    char* buffer = reinterpret_cast<char*>(nameBuffer);
    // The folder's own entries "." and ".." also match a pattern like "*" and are no documents.
    if (!spec || !buffer || !strcmp(spec->name, ".") || !strcmp(spec->name, "..")) return 0;
    if (FLR_FullFileName(buffer, spec->folder, spec->name) != 0) return 0;
    IMPL_OpenDocumentWindow(0, buffer, 100, nullptr, nullptr);
    API_TraceInfo("_CommandLineMatchLoad", __FILE__, __LINE__, "pFileName=%s", buffer);
    return 0;
}
