// Client ids and texts turned into engine objects and checked values. Nothing here reports
// an error of its own but the codes named by each helper; lookups answer NULL.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "os/window.h"

#include "vx/api.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/sel_num.h"

#include "impl/api_tables.h"

namespace {

// Values below this are read as page or layer numbers, not as object ids.
constexpr uint32_t kFirstObjectId = 1024;
constexpr int32_t kCurrentPage = 107;

// The {0, 0} row ends both conversion scans, so a zero on either side of an earlier row would hide
// the rows after it from one of them.
const vx::api::UiPair kUiPairs[] = {
#define VN_UICFG_ROW(engine, api) {engine, api},
#include "impl/api_uicfg.inc"
#undef VN_UICFG_ROW
    {0, 0},
};
// 182 rows plus the terminator; adding or dropping a row in the .inc file means changing this
// count too.
static_assert(std::size(kUiPairs) == 183);

// The order is the public colour index less one: index 3 is kColours[2], VN_RGB_RED. Both colour
// functions carry the length 15 as a literal.
const uint32_t kColours[] = {VN_RGB_BLUE,   VN_RGB_CYAN,   VN_RGB_RED,       VN_RGB_YELLOW,     VN_RGB_GREEN,
                             VN_RGB_MAGENTA, VN_RGB_GREY,  VN_RGB_DKBLUE,    VN_RGB_DKCYAN,     VN_RGB_DKRED,
                             VN_RGB_DKYELLOW, VN_RGB_DKGREEN, VN_RGB_DKMAGENTA, VN_RGB_DKGREY, VN_RGB_WHITE};

OBJ_Object* ObjectOf(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, VX_HERE) : nullptr; }
// -1 for NULL lets callers compare the type without a separate null test.
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }

// The file layer splits at the last "/" or "\"; the parts are measured before its copy cuts them.
size_t LastSeparator(const char* name, size_t n) {
    // The test sees i before the decrement, so the body runs for n - 1 down to 0 and not at all
    // for n = 0.
    for (size_t i = n; i-- > 0;)
        if (name[i] == '/' || name[i] == '\\') return i;
    return size_t(-1);
}
bool PartsFit(const char* name, size_t n) {
    const size_t k = LastSeparator(name, n);
    // The separator belongs to neither part, except that one at position 0 is itself the folder:
    // "ab/cde" gives 2 and 3, "/cde" gives 1 and 3.
    const size_t folder = k == size_t(-1) ? 0 : (k == 0 ? 1 : k);
    const size_t file = k == size_t(-1) ? n : n - k - 1;
    return folder <= 256 && file <= 256;
}
int32_t CheckName(const char* name, size_t limit, bool mustExist) {
    if (!name || !*name) return VN_ERR_INVALID_FILENAME;
    // Looking one character past the limit is enough to tell a name that is too long.
    const size_t n = strnlen(name, limit + 1);
    if (n > limit || !PartsFit(name, n)) return VN_ERR_INVALID_FILENAME;
    if (!mustExist) return 0;
    FLR_FileSpec spec{};
    if (FLR_SplitPath(name, spec.folder, spec.name) != 0) return VN_ERR_INVALID_FILENAME;
    return FLR_FileExists(&spec) == 1 ? 0 : VN_ERR_FILE_NO_EXIST;
}

} // namespace

const vx::api::UiPair* API_UiPairsForTests(size_t* count) {
    if (count) *count = std::size(kUiPairs) - 1;
    return kUiPairs;
}

uint32_t API_ActiveDocwinID(void) {
    namespace win = os::window;
    VXHANDLE frame = COM_GetFrameWnd();
    VXHANDLE client = frame ? win::GetFirstChild(frame) : 0;
    if (!client) return 0;
    auto active = VXHANDLE(win::SendMessage(client, win::WM_MDIGETACTIVE, 0, 0));
    if (!active) return 0;
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = active;
    OBJ_Object* docwin = COM_GetDocWinObject(&gui);
    return docwin ? OBJ_GetObjectIDTrace(docwin, VX_HERE) : 0;
}

// Id 0 stands for the active window. NULL comes back when none is active or the id names an object
// of another type.
OBJ_Object* API_DocwinFromID(uint32_t docwinID) {
    if (docwinID == 0) docwinID = API_ActiveDocwinID();
    OBJ_Object* o = ObjectOf(docwinID);
    return TypeOf(o) == OBJ_TYPE_DOCWIN ? o : nullptr;
}

OBJ_Object* API_DocumentFromID(uint32_t id) {
    OBJ_Object* o = ObjectOf(id);
    const int32_t t = TypeOf(o);
    return t >= 64 && t <= 127 ? o : nullptr;
}

// Placeholders of OBJ_TYPE_UNKNOWN pass as pages. Small ids are refused before the lookup, which
// lets API_PageFromIDs read them as page numbers.
OBJ_Object* API_PageFromID(uint32_t id) {
    if (id < kFirstObjectId) return nullptr;
    OBJ_Object* o = ObjectOf(id);
    const int32_t t = TypeOf(o);
    return t == OBJ_TYPE_PAGE || t == OBJ_TYPE_UNKNOWN ? o : nullptr;
}

// An id that resolves to a page wins and the window is not consulted. Otherwise 0 means the page
// the window shows now, and a number such as 3 is looked up starting from that page.
OBJ_Object* API_PageFromIDs(uint32_t docwinID, uint32_t pageID) {
    if (OBJ_Object* page = API_PageFromID(pageID)) return page;
    OBJ_Object* docwin = API_DocwinFromID(docwinID);
    if (!docwin) return nullptr;
    auto* current = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, kCurrentPage));
    if (!current || pageID == 0) return current;
    return reinterpret_cast<OBJ_Object*>(DOC_Get(current, DOC_GET_PAGE_AT, VXLPARAM(pageID & 0xFFFFu), 0));
}

OBJ_Object* API_LayerFromID(uint32_t id) {
    OBJ_Object* o = ObjectOf(id);
    return TypeOf(o) == OBJ_TYPE_LAYER ? o : nullptr;
}

// A layerID below 1024 is a child number on the page; a larger one is looked up on its own, and
// the page then only has to be non-NULL.
OBJ_Object* API_LayerOfPage(OBJ_Object* page, uint32_t layerID) {
    if (!page || layerID == 0) return nullptr;
    if (layerID < kFirstObjectId) return OBJ_GetNthChildTrace(page, int32_t(layerID), VX_HERE);
    return API_LayerFromID(layerID);
}

OBJ_Object* API_LayerFromIDs(uint32_t docwinID, uint32_t pageID, uint32_t layerID) {
    return API_LayerOfPage(API_PageFromIDs(docwinID, pageID), layerID);
}

OBJ_Object* API_LoadedLayerFromIDs(uint32_t docwinID, uint32_t pageID, uint32_t layerID) {
    OBJ_Object* page = API_PageFromIDs(docwinID, pageID);
    if (!page || DOC_LoadAllData(page) != 0) return nullptr;
    // A page without children ends here too, since TypeOf(NULL) is -1.
    if (TypeOf(OBJ_GetFirstChildTrace(page, VX_HERE)) != OBJ_TYPE_LAYER) return nullptr;
    OBJ_Object* docwin = API_DocwinFromID(docwinID);
    if (!docwin) return nullptr;
    // The page needs a descriptor for this window; a view is made only when there is none yet.
    if (!DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0) && !DOC_NewView(docwin, page)) return nullptr;
    return API_LayerOfPage(page, layerID);
}

int32_t API_ChildNumber(OBJ_Object* object) { return OBJ_GetChildNumTrace(object, VX_HERE); }

int32_t API_FirstDocwinOfDocument(OBJ_Object** docwin, OBJ_Object* document) {
    if (docwin) *docwin = nullptr;
    auto* list = document ? reinterpret_cast<OBJ_Object*>(DOC_Get(document, DOC_GET_VIEW_LIST, 0, 0)) : nullptr;
    if (!list) return VN_ERR_INVALID_OBJECT;
    OBJ_Object* found = nullptr;
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(list, VX_HERE); i < n && !found; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        if (TypeOf(v) == OBJ_TYPE_DOCWIN) found = v;
    }
    // Only the list is released here; the window found in it stays in use and is handed to the
    // caller.
    OBJ_DestroyObjectTrace(list, VX_HERE);
    if (docwin) *docwin = found;
    return found ? 0 : VN_ERR_INVALID_OBJECT;
}

int32_t API_FirstDocwinOfDocumentID(OBJ_Object** docwin, uint32_t documentID) {
    OBJ_Object* document = API_DocumentFromID(documentID);
    if (!document) {
        if (docwin) *docwin = nullptr;
        return VN_ERR_INVALID_OBJECT;
    }
    return API_FirstDocwinOfDocument(docwin, document);
}

// Answers 1 for a usable location and 0 for a refused one, unlike the status codes nearby. 0 is
// accepted, 1 to 9 are refused, and ACL_Func decides the rest.
int32_t API_CheckLocation(int16_t location) {
    if (location == 0) return 1;
    if (location >= 1 && location <= 9) return 0;
    return ACL_Func(VXLPARAM(location), 4, 0, 0) != 0 ? 1 : 0;
}

// The first matching row wins; 0 means not found.
int32_t API_ConvertCFGNumberToAPI(int32_t number) {
    for (const vx::api::UiPair* p = kUiPairs; p->engine != 0; ++p)
        if (p->engine == number) return p->api;
    return 0;
}

int32_t API_ConvertAPINumberToCFG(int32_t id) {
    for (const vx::api::UiPair* p = kUiPairs; p->api != 0; ++p)
        if (p->api == id) return p->engine;
    return 0;
}

// Checks the form only, not the range: 0 when the text is acceptable, -1 for NULL, blank or
// malformed text.
int32_t API_CheckNumberText(const char* text, int32_t pointAllowed) {
    if (!text) return -1;
    const char* s = text;
    while (*s == ' ') ++s;
    if (!*s) return -1;
    if (*s == '+' || *s == '-') ++s;
    bool point = false, blank = false;
    for (; *s; ++s) {
        // After a blank only more blanks may follow: "12 " passes, "1 2" fails.
        if (*s == ' ') {
            blank = true;
        } else if (blank) {
            return -1;
        } else if (*s == '.') {
            if (!pointAllowed || point) return -1;
            point = true;
        } else if (*s < '0' || *s > '9') {
            return -1;
        }
    }
    return 0;
}

// Empty text is a valid 0, while NULL or blanks alone fail. On failure *value is left as it was.
int32_t API_TextToInt(int32_t* value, const char* text) {
    if (text && !*text) return *value = 0, 0;
    if (API_CheckNumberText(text, 0) != 0) return -1;
    *value = SEL_OS_atoi(text);
    return 0;
}

int32_t API_TextToLong(int32_t* value, const char* text) {
    if (text && !*text) return *value = 0, 0;
    if (API_CheckNumberText(text, 0) != 0) return -1;
    *value = SEL_OS_atol(text);
    return 0;
}

int32_t API_TextToReal(double* value, const char* text) {
    if (text && !*text) return *value = 0.0, 0;
    if (API_CheckNumberText(text, 1) != 0) return -1;
    double v = 0;
    SEL_OS_atof(text, &v);
    *value = v;
    return 0;
}

int32_t API_TextToLongOrZero(const char* text) {
    int32_t v = 0;
    return API_TextToLong(&v, text) == 0 ? v : 0;
}

// Takes the longest numeric start, so "12abc" gives 12. Text without a number, an overflow and
// "inf" give 0.
double API_TextToRealLoose(const char* text) {
    if (!text) return 0.0;
    char* end = nullptr;
    const double v = strtod(text, &end);
    return end == text || !std::isfinite(v) ? 0.0 : v;
}

int32_t API_CopyText(char* buffer, int32_t size, const char* text) {
    // No room for the terminator: nothing written.
    if (!buffer || size < 1) return VN_ERR_INVALID_PARAMETERS;
    if (!text) text = "";
    // With size 5, "hell" fits with its terminator; "hello" measures 5, is cut to "hell" and
    // returns the warning.
    const size_t n = strnlen(text, size_t(size));
    if (n < size_t(size)) {
        memcpy(buffer, text, n + 1);
        return 0;
    }
    memcpy(buffer, text, size_t(size) - 1);
    buffer[size - 1] = 0;
    return VN_WARN_BUFFER_TOO_SMALL;
}

// Success needs length below size: 3 bytes into 4 return 0, while 4 into 4 are all copied and
// return the warning. The count is set even when a pointer is NULL and nothing is copied.
int32_t API_CopyBytes(void* destination, int32_t* count, int32_t size, const void* source, int32_t length) {
    if (size < 0 || length < 0) return VN_ERR_INVALID_PARAMETERS;
    const int32_t n = length < size ? length : size;
    if (count) *count = n;
    if (n > 0 && destination && source) memcpy(destination, source, size_t(n));
    return length < size ? 0 : VN_WARN_BUFFER_TOO_SMALL;
}

// 513 leaves room for a folder of 256, a separator and a name of 256.
int32_t API_CheckFileName(const char* name, int32_t mustExist) { return CheckName(name, 513, mustExist != 0); }

int32_t API_CheckExistingFileName(const char* name) { return CheckName(name, 512, true); }

int32_t API_CheckDirectory(const char* folder) {
    if (!folder || !*folder || strnlen(folder, 257) > 256 || FLR_IsDir(folder) != 1) return VN_ERR_INVALID_DIRECTORY;
    return 0;
}

uint32_t API_ColorFromIndex(int32_t index) { return index >= 1 && index <= 15 ? kColours[index - 1] : 0; }

int32_t API_IndexFromColor(uint32_t colour) {
    for (int32_t i = 0; i < 15; ++i)
        if (kColours[i] == colour) return i + 1;
    return 0;
}
