// The open and save wrappers: the caller's 8-bit record is carried over into a wide one
// whose texts live in blocks of the memory manager for the call, and the result comes back
// in the forms the 8-bit call gives. The result never passes the caller's buffer: one that
// is too small gets the result cut and terminated, and the call answers 0.
#include <algorithm>
#include <cstring>
#include <string>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "vx/rmm.h"
#include "vx/sel_cp.h"

namespace {

namespace od = os::dialog;

constexpr const char* kSaveTemplate = "VDSCN_SAVEASBROWSE";
constexpr uint32_t kOpenChars = 8000, kSaveChars = 1024;

// The blocks of one call, freed together.
struct Blocks {
    void* held[8] = {};
    int count = 0;
    bool failed = false;
    VXWCHAR* Take(size_t chars) {
        if (failed || chars == 0) return nullptr;
        auto* p = static_cast<VXWCHAR*>(RMM_AllocName(chars, sizeof(VXWCHAR), __FILE__, __LINE__));
        if (!p) {
            failed = true;
            return nullptr;
        }
        // Wholly cleared: a one-name result is read as a list up to its double NUL, which
        // a reused block's old names must not supply.
        std::memset(p, 0, chars * sizeof(VXWCHAR));
        held[count++] = p;
        return p;
    }
    char* TakeBytes(size_t bytes) {
        if (failed) return nullptr;
        auto* p = static_cast<char*>(RMM_AllocName(bytes, 1, __FILE__, __LINE__));
        if (!p) {
            failed = true;
            return nullptr;
        }
        std::memset(p, 0, bytes);
        held[count++] = p;
        return p;
    }
    ~Blocks() {
        for (int i = 0; i < count; ++i) RMM_Free(held[i]);
    }
};

// A text converted into a block of `chars` characters (its length + 1 when 0).
const VXWCHAR* Convert(Blocks& b, uint32_t codePage, const char* text, size_t chars = 0) {
    if (!text) return nullptr;
    if (chars == 0) chars = std::strlen(text) + 1;
    VXWCHAR* w = b.Take(chars);
    if (w) SEL_ToWideString(codePage, text, -1, w, int32_t(std::min<size_t>(chars, INT32_MAX)));
    return w;
}

// Bytes of a list of NUL-terminated texts ending with an empty one, terminators included.
size_t ListBytes(const char* list) {
    size_t n = 0;
    while (list[n]) n += std::strlen(list + n) + 1;
    return n + 1;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The index after the last separator before `end`.
uint16_t AfterLastSeparator(const char* text, size_t end) {
    size_t at = 0;
    for (size_t i = 0; i < end; ++i)
        if (IsSeparator(text[i])) at = i + 1;
    return uint16_t(std::min<size_t>(at, 0xFFFF));
}

// Copies `size` bytes of the result into the caller's buffer; a buffer too small gets what
// fits, terminated (twice for a list), and the call is refused.
bool Deliver(DLG_OpenFileNameA* r, const char* result, size_t size, bool list) {
    if (size <= r->maxFile) {
        std::memcpy(r->file, result, size);
        return true;
    }
    size_t keep = r->maxFile;
    std::memcpy(r->file, result, keep);
    r->file[keep - 1] = 0;
    if (list && keep >= 2) r->file[keep - 2] = 0;
    return false;
}

bool RunWide(DLG_OpenFileNameA* r, bool save) {
    const uint32_t ui = SEL_QueryUICodepage(), system = SEL_QueryOSCodepage();
    const uint32_t fileChars = save ? kSaveChars : kOpenChars;
    Blocks b;
    od::OpenFileNameW w;
    w.owner = r->owner;
    w.instance = r->instance;
    w.filterIndex = r->filterIndex;
    w.flags = r->flags;
    w.custData = r->custData;
    w.hook = reinterpret_cast<od::DlgProc>(r->hook);
    if (r->flags & od::OFN_ENABLETEMPLATE) {
        const char* name = save ? kSaveTemplate : r->templateName;
        if (name) w.templateName = Convert(b, system, name, 128);
    }
    VXWCHAR* file = nullptr;
    if (r->file) {
        file = b.Take(fileChars);
        if (file) {
            size_t have = r->maxFile ? strnlen(r->file, r->maxFile) : 0;
            SEL_ToWideString(system, r->file, int32_t(have), file, int32_t(fileChars));
        }
        w.file = file;
        w.fileSize = fileChars;
    }
    if (r->filter) {
        size_t bytes = ListBytes(r->filter);
        VXWCHAR* f = b.Take(bytes);
        if (f) SEL_ToWideStringTable(ui, r->filter, f, int32_t(std::min<size_t>(bytes, INT32_MAX)));
        w.filter = f;
    }
    if (r->customFilter && r->maxCustomFilter) {
        w.customFilter = const_cast<VXWCHAR*>(Convert(b, system, r->customFilter, r->maxCustomFilter));
        w.maxCustomFilter = r->maxCustomFilter;
    }
    if (r->fileTitle && r->maxFileTitle) {
        w.fileTitle = b.Take(r->maxFileTitle);
        w.fileTitleSize = r->maxFileTitle;
    }
    w.initialDir = Convert(b, system, r->initialDir);
    w.title = Convert(b, ui, r->title);
    w.defExt = Convert(b, system, r->defExt);
    if (b.failed) return false;   // no dialog without its texts

    bool ok = save ? od::GetSaveFileNameW(&w) : od::GetOpenFileNameW(&w);
    if (!ok) return false;
    r->filterIndex = w.filterIndex;
    if (!r->file) return true;
    r->fileOffset = 0;
    if (r->maxFile == 0) return false;

    const bool explorer = r->flags & od::OFN_EXPLORER;
    const size_t limit = save ? kSaveChars : kOpenChars;
    char* out = b.TakeBytes(limit + 1);
    if (!out) return false;
    size_t size = 0;
    bool list = false;
    if (save) {
        SEL_ToAnsiString(system, file, -1, out, int32_t(limit));
        size = std::strlen(out) + 1;
        r->fileOffset = AfterLastSeparator(out, size - 1);
    } else if (explorer) {
        if (r->flags & od::OFN_ALLOWMULTISELECT) {
            SEL_ToAnsiStringTable(system, file, out, int32_t(limit));
        } else {
            SEL_ToAnsiString(system, file, -1, out, int32_t(limit));
            size_t n = std::strlen(out);
            if (n + 1 < limit + 1) out[n + 1] = 0;   // a one-name list
        }
        size_t first = std::strlen(out);
        size = std::min(ListBytes(out), limit);
        list = true;
        r->fileOffset = AfterLastSeparator(out, first);
        if (first + 1 < size && out[first + 1]) r->fileOffset = uint16_t(std::min<size_t>(first + 1, 0xFFFF));
    } else {
        SEL_ToAnsiString(system, file, -1, out, int32_t(limit));
        size = std::strlen(out) + 1;
        size_t stop = 0;
        while (out[stop] && out[stop] != ' ') ++stop;
        r->fileOffset = AfterLastSeparator(out, stop);
        if (out[stop] == ' ') r->fileOffset = uint16_t(std::min<size_t>(stop + 1, 0xFFFF));
    }
    return Deliver(r, out, size, list);
}

// Before the NT family the record goes through unchanged.
bool RunNarrow(DLG_OpenFileNameA* r, bool save) {
    od::OpenFileName n;
    n.owner = r->owner;
    n.instance = r->instance;
    n.filter = r->filter;
    n.customFilter = r->customFilter;
    n.maxCustomFilter = r->maxCustomFilter;
    n.filterIndex = r->filterIndex;
    n.file = r->file;
    n.fileSize = r->maxFile;
    n.fileTitle = r->fileTitle;
    n.fileTitleSize = r->maxFileTitle;
    n.initialDir = r->initialDir;
    n.title = r->title;
    n.flags = r->flags;
    n.defExt = r->defExt;
    n.custData = r->custData;
    n.hook = reinterpret_cast<od::DlgProc>(r->hook);
    n.templateName = r->templateName;
    bool ok = save ? od::GetSaveFileName(&n) : od::GetOpenFileName(&n);
    r->filterIndex = n.filterIndex;
    r->fileOffset = n.fileOffset;
    r->fileExtension = n.extensionOffset;
    return ok;
}

int32_t Run(DLG_OpenFileNameA* r, bool save) {
    if (!r) return 0;
    return (dlg_WidePlatform() ? RunWide(r, save) : RunNarrow(r, save)) ? 1 : 0;
}

} // namespace

int32_t dlg_GetOpenFileNameUI(DLG_OpenFileNameA* record) { return Run(record, false); }
int32_t dlg_GetSaveFileNameUI(DLG_OpenFileNameA* record) { return Run(record, true); }

DLG_ENTRY int32_t iDLG_GetOpenFileNameUI(DLG_OpenFileNameA* record) { return dlg_GetOpenFileNameUI(record); }
DLG_ENTRY int32_t iDLG_GetSaveFileNameUI(DLG_OpenFileNameA* record) { return dlg_GetSaveFileNameUI(record); }
