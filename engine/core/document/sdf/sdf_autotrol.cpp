// DC lists: a page written as one line per raster layer (with its placing matrix) and per
// vector layer, naming each layer's file by drive and folder; and the recognition of DC
// lists and VIZ project files by their first bytes. The list is replaced whole, so a failed
// export leaves the old one as it was.
#include "doc_internal.h"
#include "sdf_internal.h"

#include "os/path.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/sel_num.h"

#include <cctype>
#include <climits>
#include <cwchar>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

namespace vx::doc {
namespace {

// Writes a page's DC list and recognises two kinds of list by their opening bytes.
// SDF_SaveAutotrolDC leads to writeDCFile, which opens a replacement through SaveTarget, saves the
// changed layers, writes a line for each layer that fits and commits only after a clean close. An
// error on the way returns before the commit. The two recognisers rewind the caller's handle and
// read from it, so they leave its position moved.
constexpr MSGID kMsgListFailed = 1147;
constexpr MSGID kMsgCannotOpen = 1284;
constexpr uint32_t kAutotrolRaster = 0x2800;
constexpr int32_t kAutotrolVector = FMT_ATTC;
constexpr int kVizLine = 128;

OBJ_Object* storageOf(OBJ_Object* o, int32_t id) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, id)); }

// Lower case as the locale has it, character by character of the multibyte text.
std::string lowered(const std::string& s) {
    std::string out;
    // Decoding and encoding each keep a shift state of their own.
    std::mbstate_t in{}, back{};
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        wchar_t w = 0;
        size_t n = mbrtowc(&w, p, size_t(end - p), &in);
        // A byte that does not decode, is cut short or is zero is lowered alone and the decoder
        // reset, so one bad byte does not spoil the rest and the loop still moves on.
        if (n == size_t(-1) || n == size_t(-2) || n == 0) {
            out += char(tolower(static_cast<unsigned char>(*p)));
            in = std::mbstate_t{};
            ++p;
            continue;
        }
        char buf[MB_LEN_MAX];
        size_t m = wcrtomb(buf, wchar_t(towlower(wint_t(w))), &back);
        // If the lower-case form cannot be encoded in this locale, the original bytes are kept.
        if (m == size_t(-1)) out.append(p, n);
        else out.append(buf, m);
        p += n;
    }
    return out;
}

VXSTATUS writeText(OBJ_Object* h, const std::string& s) {
    return FLR_Write(h, s.data(), int32_t(s.size())) == int32_t(s.size()) ? 0 : -2102;
}

VXSTATUS writeLine(OBJ_Object* h, char kind, int counter, OBJ_Object* file) {
    std::string folder = os::path::ToDrivePath(storageFolder(file));
    std::string drive = folder.substr(0, 2);
    // Skips the drive, its colon and the backslash; a root folder leaves nothing between the
    // brackets.
    std::string rest = folder.size() > 3 ? folder.substr(3) : std::string();
    std::string tail = std::string(1, char('0' + counter)) + "|" + drive + "::(" + rest + ")" + storageName(file) + "|";
    std::string line = std::string(1, kind) + lowered(tail);
    if (kind == 'R') line += "MATRIX|0.0254|";
    line += "\r\n";
    // The last three characters are the closing bar and the line end, so stopping short of them
    // misses no backslash.
    for (size_t i = 0; i + 3 < line.size(); ++i)
        if (line[i] == '\\') line[i] = '/';
    return writeText(h, line);
}

VXSTATUS writeMatrix(OBJ_Object* h, OBJ_Object* layer) {
    // The engine's raster headers hold no placing transform, so the identity is placed by
    // the layer's offset alone.
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Offsets are divided by 1200 and the second one changes sign: 2400 and 600 give 2.0 and -0.5,
    // in the last of the four rows written. Without an extent the identity goes out as it is.
    if (auto* ext = reinterpret_cast<const int32_t*>(ISL_GetProperty(layer, DOC_PROP_EXTENT))) {
        m[12] += double(ext[0]) * m[0] / 1200.0;
        m[13] += -double(ext[2]) * m[5] / 1200.0;
    }
    for (int row = 0; row < 4; ++row) {
        std::string line;
        for (int col = 0; col < 4; ++col) {
            char number[17] = {};
            if (!SEL_OS_ftoa(number, sizeof number, m[4 * row + col], -10)) return -1;
            line += number;
            line += '|';
        }
        line += "\r\n";
        if (writeText(h, line) != 0) return -1;
    }
    return 0;
}

bool changed(OBJ_Object* o) { return DOC_Validate(o, 7, 0, 0) || DOC_Validate(o, 6, 0, 0); }

VXSTATUS writeDCFile(OBJ_Object* page) {
    SaveTarget out;
    OBJ_Object* target = storageOf(page, DOC_PROP_TARGET);
    OBJ_Object* h = out.begin(target) == 0 ? out.open() : nullptr;
    if (!h) {
        MSG_LogMsg(0, kMsgCannotOpen, VXLPARAM(storageName(target).c_str()), 0);
        return SDF_ERR_OPEN;
    }
    // Holds h by reference, so an early return closes the file, while setting h to null hands the
    // close over to the code below.
    struct Closer {
        OBJ_Object*& h;
        ~Closer() {
            if (h) FLR_Close(h);
        }
    } closer{h};
    // Changed layers with permission bit 0x10 are saved before the first line is written, so a
    // failed layer save ends the export with the old list still in place.
    for (OBJ_Object* l = firstChild(page); l; l = nextSibling(l)) {
        if (!isLayer(l) || DOC_Validate(l, 8, 0, 0)) continue;
        if ((uint32_t(ISL_GetProperty(l, DOC_PROP_PERMISSIONS)) & 0x10) && changed(l))
            if (VXSTATUS r = DOC_SaveDocument(l, 1, 0)) return r;
    }
    int raster = 0, vector = 0;
    for (OBJ_Object* l = firstChild(page); l; l = nextSibling(l)) {
        if (!isLayer(l) || DOC_Validate(l, 8, 0, 0)) continue;
        uint32_t family = 0, compression = 0;
        // A raster layer is chosen by the family of its save format, a vector layer by its edit
        // data and current format. Layers that fit neither are passed over without an error.
        FMT_GetRastSubFormats(FMT_FormatId(ISL_GetProperty(l, DOC_PROP_SAVE_FORMAT)), &family, &compression);
        OBJ_Object* file = storageOf(l, DOC_PROP_TARGET);
        if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER && family == kAutotrolRaster) {
            // Rasters and vectors are numbered apart, each from 0: two rasters and one vector give
            // R0, R1 and W0.
            if (VXSTATUS r = writeLine(h, 'R', raster++, file)) return r;
            if (writeMatrix(h, l) != 0) return -1;
        } else if (ISL_GetProperty(l, DOC_PROP_EDIT_DATA) && ISL_GetProperty(l, DOC_PROP_FORMAT) == kAutotrolVector) {
            if (VXSTATUS r = writeLine(h, 'W', vector++, file)) return r;
        }
    }
    // The close is done by hand here because its result matters: a failed close must prevent the
    // commit.
    OBJ_Object* done = h;
    h = nullptr;
    if (FLR_Close(done) != 0) return -1;
    // A page with no fitting layer counts as a failure, so an empty list does not replace the old
    // one.
    if (raster + vector == 0) return -1;
    return out.commit() == 0 ? 0 : -1;
}

// The first line of the file, at most 128 characters.
std::string firstLine(OBJ_Object* h) {
    char line[kVizLine + 1] = {};
    if (FLR_Seek(h, 0, nullptr, FLR_SEEK_SET) != 0) return {};
    int32_t n = FLR_Read(h, line, kVizLine);
    if (n <= 0) return {};
    std::string s(line, size_t(n));
    size_t end = s.find_first_of("\r\n");
    if (end != std::string::npos) s.resize(end);
    return s;
}

// A colour name may stand anywhere in the word, but only in capitals: "RED,2" matches and "red"
// does not.
bool isVizColour(const std::string& word) {
    for (const char* c : {"RED", "YELLOW", "GREEN", "CYAN", "BLUE", "WHITE", "MAGENTA"})
        if (word.find(c) != std::string::npos) return true;
    return false;
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

// A failed write is shown to the user with the target's name and its status returned; something
// that is not a page gives -1 without a message.
extern "C" VXSTATUS SDF_SaveAutotrolDC(OBJ_Object* page) {
    if (!isPage(page)) return -1;
    VXSTATUS r = writeDCFile(page);
    if (r == 0) return 0;
    MSG_DispError(0, -1, kMsgListFailed, VXLPARAM(storageName(storageOf(page, DOC_PROP_TARGET)).c_str()), 0);
    return r;
}

// Matches what writeLine puts first: the kind letter and the counter, which is 0 on the first
// line. A file shorter than two bytes is no match.
extern "C" int32_t SDF_IsDCFormat(OBJ_Object* handle) {
    char head[2] = {};
    if (!handle || FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET) != 0 || FLR_Read(handle, head, 2) != 2) return 0;
    return (head[0] == 'R' || head[0] == 'W') && head[1] == '0' ? 1 : 0;
}

// Accepts a first line such as 1 RED BLUE C:\a.prj: four words, colours in the second and third,
// and a drive path in the fourth. Further words are ignored, so a path with spaces is judged by
// its first part.
extern "C" int32_t SDF_IsGTXPRJFormat(OBJ_Object* handle) {
    if (!handle) return 0;
    std::string line = firstLine(handle);
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size() && words.size() < 4) {
        while (i < line.size() && line[i] == ' ') ++i;
        // After trailing spaces i is at the end, j equals i and no empty word is added.
        size_t j = line.find(' ', i);
        if (j == std::string::npos) j = line.size();
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    if (words.size() < 4) return 0;
    if (!isVizColour(words[1]) || !isVizColour(words[2])) return 0;
    const std::string& path = words[3];
    return path.size() >= 3 && path[1] == ':' && path[2] == '\\' ? 1 : 0;
}
