// Index files: a text file that lists the page files of a document in fixed-width columns.
// Each entry becomes a page on file whose storage names the listed file.
#include "doc_internal.h"
#include "doc_open_internal.h"

#include "os/path.h"
#include "vx/fmt.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"

#include <cctype>
#include <cstring>
#include <string>

namespace vx::doc {

// Turns a text index into pages of an open document. The header line gives the number of entries,
// how many lines to skip and where the name column lies; that position is then used to cut a
// folder and a name out of each following line. Each usable line yields a page with the "on file"
// load state, whose storage names the file found for it. The header must parse before any entry
// can be cut, because entries carry no layout of their own.
constexpr MSGID kMsgEmptyIndex = 99;
constexpr int kLineSize = 257;  // 256 characters and the terminator
constexpr size_t kEntryNameMax = 12;
constexpr size_t kEntryFolderMax = 256;

// A number of the header line: digits add up, a '-' anywhere makes it negative, anything
// else is passed over. Moves the cursor past the number.
static int32_t readNumber(const char*& p) {
    while (*p == ' ') ++p;
    // Digits are dropped once another could pass the int32_t range, so the largest result is
    // 2147483639. At the end of the line the cursor stays put and the result is 0, so missing
    // numbers read as zeros.
    int64_t v = 0;
    bool negative = false;
    for (; *p && *p != ' ' && *p != '\n' && *p != '\r'; ++p) {
        if (*p == '-') negative = true;
        else if (*p >= '0' && *p <= '9' && v < INT32_MAX / 10) v = v * 10 + (*p - '0');
    }
    return int32_t(negative ? -v : v);
}

// For example, "0 0 0 5 1 2 1 2 8 12" means 5 entries, 1 line to skip, 2 widths, 1 value, name
// column 2 and widths 8 and 12, giving nameStart 9 and nameWidth 12. An entry count below 1 still
// parses, so that the caller can report it.
bool parseIndexHeader(const char* line, IndexHeader& h) {
    const char* p = line;
    for (int i = 0; i < 3; ++i) readNumber(p);
    h.entries = readNumber(p);
    h.skip = readNumber(p);
    int32_t widths = readNumber(p);
    int32_t values = readNumber(p);
    // More than the reader keeps, or a name column that is none of the columns: the line
    // cannot be taken apart.
    if (widths < 1 || widths > kIndexMaxValues || values < 1 || values > kIndexMaxValues) return false;
    int32_t column = readNumber(p);
    for (int32_t i = 1; i < values; ++i) readNumber(p);
    int32_t start = 0, width = 0;
    for (int32_t i = 0; i < widths; ++i) {
        int32_t w = readNumber(p);
        if (w < 0 || w >= kLineSize) return false;
        // Columns count from 1, and one separator character follows each column before the name.
        if (i + 1 < column) start += w + 1;
        if (i + 1 == column) width = w;
    }
    if (column < 1 || column > widths || width < 1 || start >= kLineSize || h.skip < 0) return false;
    h.nameStart = start;
    h.nameWidth = width;
    return true;
}

// "C:\scans\p1.tif" gives folder "C:\scans" and name "p1.tif". A column that is blank or ends in a
// backslash gives no entry.
bool indexEntry(const char* line, const IndexHeader& h, std::string& folder, std::string& name) {
    size_t n = strnlen(line, kLineSize);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    // Must come before the subtraction below, which is unsigned and would wrap on a short line.
    if (size_t(h.nameStart) >= n) return false;
    std::string column(line + h.nameStart, std::min(n - size_t(h.nameStart), size_t(h.nameWidth)));
    while (!column.empty() && (column.back() == ' ' || column.back() == '\t')) column.pop_back();
    size_t lead = column.find_first_not_of(" \t");
    if (lead == std::string::npos) return false;
    column.erase(0, lead);
    size_t slash = column.rfind('\\');
    if (slash == std::string::npos) {
        folder.clear();
        name = column.substr(0, kEntryNameMax);
    } else {
        folder = column.substr(0, std::min(slash, kEntryFolderMax));
        name = column.substr(slash + 1, kEntryNameMax);
    }
    return !name.empty();
}

namespace {

bool isSelectionList(OBJ_Object* doc) {
    DocRecord* d = docRec(doc);
    char base[FLR_NAME_SIZE] = {};
    if (!d || !d->source) return false;
    FLR_GetBaseFilename(d->source, base);
    const char* dot = strchr(base, '.');
    return dot && strcasecmp(dot, ".sel") == 0;
}

// The entry's file in its own folder when it is there, else in the document's folder.
void entrySpec(OBJ_Object* doc, const std::string& folder, const std::string& name, FLR_FileSpec& spec) {
    std::string where;
    if (!folder.empty()) {
        std::string own = os::path::ResolveCase(os::path::FromWindows(folder + "\\" + name));
        if (os::path::Exists(own)) where = own;
    }
    // This fallback path is not tested for existence, so a page may name a file that is absent.
    if (where.empty()) {
        char home[FLR_FOLDER_SIZE] = {};
        if (DocRecord* d = docRec(doc); d && d->source) FLR_GetPath(d->source, home);
        where = os::path::ResolveCase(os::path::Join(home, os::path::FromWindows(name)));
    }
    snprintf(spec.folder, sizeof spec.folder, "%s", os::path::Dirname(where).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", os::path::Basename(where).c_str());
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

VXSTATUS DOC_LoadIndexFile(OBJ_Object* doc, OBJ_Object* handle) {
    if (!docRec(doc) || !handle) return -1;
    ShowBitScope scope;
    char line[kLineSize];
    if (FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET) != 0 || !FLR_GetLine(line, sizeof line, handle)) return -1;
    IndexHeader h{};
    bool parsed = parseIndexHeader(line, h);
    // The entry count can be set even when parsing fails, so it is trusted only together with the
    // parse result.
    if (parsed && h.entries < 1) {
        MSG_DispError(-1, -1, kMsgEmptyIndex, 0, 0);
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
        return -1;
    }
    if (!parsed) return -1;
    for (int32_t i = 0; i < h.skip; ++i)
        if (!FLR_GetLine(line, sizeof line, handle)) break;
    OBJ_Object* last = nullptr;
    // The count covers lines read, not pages made: 5 entries with one blank line give 4 pages. A
    // file that ends early is not an error.
    for (int32_t i = 0; i < h.entries && FLR_GetLine(line, sizeof line, handle); ++i) {
        std::string folder, name;
        if (!indexEntry(line, h, folder, name)) continue;
        OBJ_Object* page = DOC_CreateNewPage();
        if (!page) return -1;
        ISL_SetProperty(page, DOC_PROP_NAME, VXLPARAM(name.c_str()));
        ISL_SetProperty(page, DOC_PROP_LOAD_STATE, DOC_ON_FILE);
        ISL_SetProperty(page, DOC_PROP_INITIAL_LOAD_STATE, DOC_ON_FILE);
        FLR_FileSpec spec{};
        entrySpec(doc, folder, name, spec);
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        // Until the insertion succeeds the page belongs to this function, so both objects are
        // released on failure. Pages inserted earlier stay in the document.
        if (!storage || OBJ_InsertObjectTrace(doc, doc, page, VX_HERE) != 0) {
            release(storage);
            release(page);
            return -1;
        }
        ISL_SetProperty(page, DOC_PROP_SOURCE, VXLPARAM(storage));
        int32_t format = int32_t(FMT_DetermineFormat(&spec, 3));
        // An undetermined format leaves the page's format property untouched and keeps the page.
        if (format != -1) ISL_SetProperty(page, DOC_PROP_FORMAT, format);
        last = page;
    }
    if (last && isSelectionList(doc)) DOC_ChangeDocumentType(last, OBJ_TYPE_PAGESET);
    ISL_SetProperty(doc, DOC_PROP_LOAD_STATE, DOC_LOADED);
    return 0;
}
