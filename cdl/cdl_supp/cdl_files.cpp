// Typed lists of file extensions, folders picked into a ";" path list, symbol files by their
// stored id, and the combo of compiled UI configuration files.
#include <cstring>
#include <filesystem>
#include <vector>

#include "cdl_supp.h"
#include "os/controls.h"
#include "vx/com.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "vx/tfl.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;

namespace {
// Helps dialogs with file names: checks typed extensions, adds a picked folder to a ";" list,
// resolves and reads symbol files, and fills a combo with configuration files. Refusals of an
// extension list go through Refuse, which shows the message, puts the focus back in the edit and
// returns the 0 that the check passes on. Both symbol functions split the path with SplitName and
// check that the file exists before reading from it.
constexpr int32_t kNoText = 51, kBadPiece = 50, kOneOnly = 52, kInfoStyle = 17;
constexpr int32_t kNoSymbolId = 1321, kSymbolUnread = 1121;
constexpr size_t kPathList = 1025, kBrowserPath = 257, kSymbolName = 80;

int32_t Refuse(HWND edit, int32_t message, VXLPARAM argument, const std::string* piece) {
    MSG_DispInfo(MSGID(message), kInfoStyle, argument, piece ? VXLPARAM(piece->c_str()) : 0);
    ow::SetFocus(edit);
    return 0;
}

bool SplitName(const std::string& path, FLR_FileSpec* spec) {
    *spec = FLR_FileSpec{};
    const std::filesystem::path p(path);
    const std::string folder = p.parent_path().string(), name = p.filename().string();
    // A part that does not fit with its terminating zero is refused, because a shortened path
    // would name a different file.
    if (name.size() >= sizeof spec->name || folder.size() >= sizeof spec->folder) return false;
    memcpy(spec->name, name.c_str(), name.size() + 1);
    memcpy(spec->folder, folder.c_str(), folder.size() + 1);
    return true;
}

// A single buffer holds the returned name, so the next call of cdl_ResolveSymbolFile overwrites
// it; copy the text to keep it.
struct SymbolState {
    char16_t name[kSymbolName];
} g_symbol;
} // namespace

int32_t cdl_ValidateExtensionList(HWND edit, std::string* out, int32_t single, VXLPARAM argument) {
    char raw[1025] = {};
    cdl_GetWindowTextA(edit, raw, int32_t(sizeof raw));
    std::string text(raw);
    const size_t a = text.find_first_not_of(" \t"), b = text.find_last_not_of(" \t");
    text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
    if (text.empty()) return Refuse(edit, kNoText, argument, nullptr);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size();) {
        const size_t next = text.find(' ', at);
        const std::string piece = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        // Doubled blanks give empty pieces, which are dropped here.
        if (!piece.empty()) pieces.push_back(piece);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    std::string joined;
    for (std::string piece : pieces) {
        // One leading dot is forgiven, so ".txt" becomes "txt"; any further dot is forbidden, so
        // "..txt" and "a.b" are refused.
        if (!piece.empty() && piece[0] == '.') piece.erase(0, 1);
        // The wildcards * and ? are allowed in a list but not in a single extension.
        const char* forbidden = single ? "\\/:\"<>|.*?" : "\\/:\"<>|.";
        if (piece.empty() || piece.find_first_of(forbidden) != std::string::npos)
            return Refuse(edit, kBadPiece, argument, &piece);
        // A filled joined means an earlier piece was accepted: in single mode "txt log" is refused
        // at "log".
        if (single && !joined.empty()) return Refuse(edit, kOneOnly, argument, nullptr);
        joined += (joined.empty() ? "" : " ") + piece;
    }
    if (joined.empty()) return Refuse(edit, kNoText, argument, nullptr);
    // Written only on success; a refused list leaves the caller's string alone.
    if (out) *out = joined;
    return 1;
}

int32_t cdl_BrowseForPath(HWND owner, HWND edit, int32_t selStart, int32_t selEnd) {
    char raw[kPathList + 1] = {};
    cdl_GetWindowTextA(edit, raw, int32_t(sizeof raw));
    const std::string text(raw);
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = owner;
    char folder[kBrowserPath] = {};
    if (DLG_PathBrowserDialog(&gui, folder) != 0 || !folder[0]) return 0;
    folder[sizeof folder - 1] = 0;
    std::string result;
    // A selection end of 0 or less means append: "A" with B picked becomes "A;B".
    if (selEnd <= 0) {
        result = text.empty() ? std::string(folder) : text + ";" + folder;
    } else {
        // Clamping keeps s <= e <= length, so reversed or oversized positions cannot make substr
        // throw. Positions count bytes of the UI code page text.
        const size_t s = std::min(size_t(std::max(selStart, 0)), text.size());
        const size_t e = std::min(std::max(size_t(selEnd), s), text.size());
        const std::string before = text.substr(0, s), after = text.substr(e);
        result = before;
        // Separators are added only where they are missing. Replacing 2 to 3 in "A;B;C" by D
        // leaves "A;" before and ";C" after, which gives "A;D;C" without doubled semicolons.
        if (!before.empty() && before.back() != ';') result += ';';
        result += folder;
        if (!after.empty() && after.front() != ';') result += ';';
        result += after;
    }
    ow::SetWindowText(edit, FromUiAnsi(result.c_str()));
    return 1;
}

const char16_t* cdl_ResolveSymbolFile(const char16_t* fileName) {
    // Clearing the buffer first makes each early return below an empty string, never null.
    g_symbol.name[0] = 0;
    if (!fileName || !*fileName) return g_symbol.name;
    const std::string path = cdl_ToAnsi(fileName) ? cdl_ToAnsi(fileName) : "";
    FLR_FileSpec spec;
    if (path.empty() || !SplitName(path, &spec) || !FLR_FileExists(&spec)) return g_symbol.name;
    char id[kSymbolName] = {};
    const int32_t r = COM_GetID(&spec, id, int32_t(sizeof id));
    // A file without a stored id gets one made from its path; another negative result empties the
    // id, and the text of message 1321 takes its place.
    if (r == COM_ERR_NO_ID) {
        char made[FLR_FULLNAME_SIZE] = {};
        COM_MakeID(path.c_str(), made);
        memcpy(id, made, std::min(strlen(made), sizeof id - 1));
        id[sizeof id - 1] = 0;
    } else if (r < 0) {
        id[0] = 0;
    }
    std::string utf8 = id[0] ? FromUiAnsi(id) : MessageText(kNoSymbolId, int32_t(kSymbolName) - 1);
    const std::u16string w = Wide(utf8);
    // Cut to 79 units, which leaves room for the zero.
    const size_t n = std::min(w.size(), kSymbolName - 1);
    std::copy(w.begin(), w.begin() + std::ptrdiff_t(n), g_symbol.name);
    g_symbol.name[n] = 0;
    return g_symbol.name;
}

int32_t cdl_LoadSymbolFile(const char16_t* fileName) {
    const char* a = fileName ? cdl_ToAnsi(fileName) : nullptr;
    const std::string path = a ? a : "";
    FLR_FileSpec spec;
    // This -1 comes without a message; a failed read shows one and returns its own code.
    if (path.empty() || !SplitName(path, &spec) || !FLR_FileExists(&spec)) return -1;
    const int32_t r = EFL_ReadSymbol(&spec, 0);
    if (r != 0) MSG_DispError_Named(-1, r, MSGID(kSymbolUnread), VXLPARAM(path.c_str()), 0, "cdl/cdl_supp", __LINE__);
    return r;
}

namespace {
int32_t AddConfiguration(FLR_FileSpec* spec, FLR_StatusRecord*, VXLPARAM user) {
    int32_t type = 0, result = 0;
    // The mask selects by extension only, so files of another type, or whose type cannot be
    // determined, are dropped here.
    if (TFL_DetermineFileType(spec, &type, &result) >= 0 && type == 25)
        reinterpret_cast<const SCfgFileCombo*>(user)->AddStringA(spec->name);
    return 1;
}
} // namespace

void SCfgFileCombo::Fill() const {
    // The two extra bytes leave room for the second zero that ends the list.
    char mask[FLR_FULLNAME_SIZE + 2] = {};
    const char* system = SEL_GetSystemPath();
    if (FLR_FullFileName(mask, system ? system : "", "*.cfg") >= 0) {
        mask[strlen(mask) + 1] = 0;   // a one-entry list ends with an empty entry
        FLR_EnumFileList(mask, &AddConfiguration, 0, VXLPARAM(this));
    }
    // With one entry or none there is nothing to choose, so the combo is disabled.
    Enable(Count() > 1);
}

} // namespace vx::cdl
