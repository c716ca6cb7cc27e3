// Files whose pages come from a count of their own: the model and paper spaces or the
// layouts of a drawing, the views of a design file, the drawings of an exchange file, the
// pages of a markup session and the sheets of a web drawing. The counts come from their
// plug-ins; a plug-in that is not there answers so that the file opens as one page.
#include "doc_internal.h"
#include "doc_open_internal.h"
#include "sdf_internal.h"

#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "vx/fmt.h"

namespace vx::doc {
namespace {

// Turns one file into a document of several pages when its format has a page count. hasFormatPages
// tells from the format, and for some formats a setting, whether to try; formatPages then gets the
// count, calls start to make the document, adds pages through Builder and lets finish hand over
// the result. A null result has two meanings: with *single true the file counts as one page, with
// *single false the opening failed.
constexpr int32_t kDwgR13 = FMT_DWG13, kDwg = FMT_DWG, kDwgR14 = FMT_DWG14;
constexpr int32_t kDwg2000 = FMT_DWG15, kDwg2002 = FMT_DWG15_2002, kDwg2004 = FMT_DWG_2004;
constexpr int32_t kDgn = FMT_DGN_3D, kDwf = FMT_DWF, kIges = FMT_IGS, kMarkup = FMT_XMS;
constexpr int32_t kAutocadLibrary = 13, kDwfLibrary = 51;
constexpr MSGID kMsgNoLayouts = 1284;
constexpr MSGID kMsgDgnView = 1098;
// The largest value an int16_t holds, since Builder::add narrows the page index to that type.
constexpr int32_t kMaxSheets = 0x7FFF;

const CFG_FileSettings* fileSettings() { return static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }

// The document's name followed by a text, the whole text kept within 80 characters.
void suffixed(const char* document, const char* suffix, char* out) {
    size_t s = strnlen(suffix, kNameMax);
    size_t n = strnlen(document, kNameMax);
    // The document's name gives way, not the suffix. Both lengths are capped at kNameMax, so the
    // subtraction cannot wrap. With a limit of 80, the 14 characters of " - Modelspace " cut a
    // 70-character name to 66.
    if (n + s >= size_t(kNameMax)) n = size_t(kNameMax) - s;
    // The two copies below bring no terminator; this zero fill supplies it.
    memset(out, 0, kNameSize);
    memcpy(out, document, n);
    memcpy(out + n, suffix, s);
}

// Carries the state shared by start, add and finish. A failure is remembered in failed, so the
// loops that add pages need no check of their own.
struct Builder {
    OBJ_Object* doc = nullptr;
    OBJ_Object* last = nullptr;
    OBJ_Object* storage = nullptr;
    int32_t format = 0;
    bool failed = false;

    void add(const char* name, int32_t index) {
        if (failed) return;
        OBJ_Object* p = DOC_CreatePage(name, storage, DOC_ON_FILE, int16_t(index));
        // Inserting after the last page keeps the pages in the order of the calls.
        if (!p || OBJ_InsertObjectTrace(doc, last, p, VX_HERE) != 0) {
            release(p);
            failed = true;
            return;
        }
        // A page builds its layer from its own format: without it the page looks for a
        // component list, finds none and stays empty.
        ISL_SetProperty(p, DOC_PROP_FORMAT, format);
        ISL_SetProperty(p, DOC_PROP_SAVE_FORMAT, format);
        last = p;
        DOC_Set(p, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    }
};

bool start(Builder& b, OBJ_Object* reuse, const char* name, OBJ_Object* storage, int32_t format) {
    b.doc = makeFileDocument(reuse, name, storage);
    if (!b.doc) return false;
    ISL_SetProperty(b.doc, DOC_PROP_FORMAT, format);
    b.format = format;
    // No page exists yet, so the document itself marks the place for the first one.
    b.last = b.doc;
    b.storage = storage;
    return true;
}

OBJ_Object* finish(Builder& b, OBJ_Object* reuse) {
    if (!b.failed) return b.doc;
    // An object passed in for reuse is the caller's and survives a failure; a document made here
    // is destroyed.
    if (b.doc && b.doc != reuse) OBJ_DestroyObjectTrace(b.doc, VX_HERE);
    return nullptr;
}

// An answer of the file's plug-in, read from the open file.
template <class Ask> int32_t askOpen(OBJ_Object* storage, Ask ask) {
    OBJ_Object* h = nullptr;
    // A file that does not open gives -1, the same channel as the plug-in's answers. The tile mode
    // and drawing count cases treat a negative value as failure, the markup case as a single page.
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) != 0 || !h) return -1;
    int32_t r = ask(h);
    FLR_Close(h);
    return r;
}

std::string fullName(OBJ_Object* storage) {
    char full[FLR_FULLNAME_SIZE] = {};
    FLR_GetFullFilename(storage, full);
    return full;
}

} // namespace

bool hasFormatPages(int32_t format) {
    const CFG_FileSettings* f = fileSettings();
    switch (format) {
    case kDwgR13: case kDwg: case kDwgR14: case kDwg2000: case kDwg2002: case kDwg2004:
        // Missing settings, or any value but 1, leave these drawings unsplit.
        return f && f->dwgMultipage == 1;
    case kDgn: return f && f->dgnMultipage == 1;
    case kDwf: case kIges: case kMarkup: return true;
    default: return false;
    }
}

OBJ_Object* formatPages(OBJ_Object* reuse, const char* name, const char* display, OBJ_Object* storage,
                        int32_t format, bool* single) {
    *single = false;
    Builder b;
    char page[kNameSize];
    switch (format) {
    case kDwgR13: case kDwg: case kDwgR14: {
        int32_t tile = askOpen(storage, [&](OBJ_Object* h) { return ACD_GetDWGTileMode(h, format); });
        if (tile < 0 || !start(b, reuse, name, storage, format)) return nullptr;
        // Tile mode 1 puts model space first, any other non-negative answer paper space. The
        // indexes 1 and 2 follow this order, so index 1 is not tied to one kind of space.
        const char* first = tile == 1 ? " - Modelspace " : " - Paperspace ";
        const char* second = tile == 1 ? " - Paperspace " : " - Modelspace ";
        suffixed(name, first, page);
        b.add(page, 1);
        suffixed(name, second, page);
        b.add(page, 2);
        return finish(b, reuse);
    }
    case kDwg2000: case kDwg2002: case kDwg2004: {
        // Without the drawing library its layouts cannot be named: one page.
        if (!entryBound(kAutocadLibrary, format == kDwg2004 ? "iACD_ReadDWG2004LayoutNames" : "iACD_ReadDWG15LayoutNames")) {
            *single = true;
            return nullptr;
        }
        // These starting values also cover a file that does not open: the reader is then not run,
        // names stays null and the message below is shown.
        int32_t count = 0, current = -1;
        char** names = nullptr;
        askOpen(storage, [&](OBJ_Object* h) {
            return format == kDwg2004 ? ACD_ReadDWG2004LayoutNames(h, &count, &names, &current)
                                      : ACD_ReadDWG15LayoutNames(h, &count, &names, &current);
        });
        // The name strings and their array are owned here, so each return from this point on must
        // call this first.
        auto freeNames = [&] {
            for (int32_t i = 0; names && i < count; ++i) RMM_Free(names[i]);
            RMM_Free(names);
        };
        if (!names || count <= 0) {
            freeNames();
            MSG_DispError(0, -1, kMsgNoLayouts, display, 0);
            return nullptr;
        }
        if (!start(b, reuse, name, storage, format)) {
            freeNames();
            return nullptr;
        }
        // The attribute leaves out the name's first character, hence the test for more than one.
        // An 8-character name is stored with length 8: 7 characters and the terminator.
        if (current >= 0 && current < count && names[current] && strlen(names[current]) > 1)
            ISL_SetUserAttribute(b.doc, "*** AutoCAD Saved Layout ***", int32_t(strlen(names[current])),
                                 names[current] + 1);
        for (int32_t i = 0; i < count && i < kMaxSheets; ++i) {
            suffixed(name, names[i] ? names[i] : "", page);
            b.add(page, i + 1);
        }
        freeNames();
        return finish(b, reuse);
    }
    case kDgn:
        if (!start(b, reuse, name, storage, format)) return nullptr;
        // The eight views are fixed and not asked from the file; indexes run from 0 to 7, titles
        // from 1 to 8.
        for (int32_t i = 0; i < 8; ++i) {
            pageName(name, kMsgDgnView, i + 1, page);
            b.add(page, i);
        }
        return finish(b, reuse);
    case kIges: {
        int32_t drawings = askOpen(storage, [](OBJ_Object* h) { return IGES_DrawingCount(h); });
        // One drawing needs no splitting; a negative answer is a failure. Zero drawings fail too,
        // just below.
        if (drawings == 1 || drawings < 0) {
            *single = drawings == 1;
            return nullptr;
        }
        if (drawings == 0 || !start(b, reuse, name, storage, format)) return nullptr;
        for (int32_t i = 0; i < drawings && i < kMaxSheets; ++i) {
            char text[32];
            // Titles count from 1 but indexes from 0: "Drawing 1" is the page with index 0.
            snprintf(text, sizeof text, "Drawing %d", int(i + 1));
            suffixed(name, text, page);
            b.add(page, i);
        }
        return finish(b, reuse);
    }
    case kMarkup: {
        int32_t pages = askOpen(storage, [](OBJ_Object* h) { return XMS_PageCount(h); });
        if (pages < 2) {
            *single = true;
            return nullptr;
        }
        if (!start(b, reuse, name, storage, format)) return nullptr;
        for (int32_t i = 0; i < pages && i < kMaxSheets; ++i) {
            char text[32];
            snprintf(text, sizeof text, "Page %d", int(i + 1));
            suffixed(name, text, page);
            b.add(page, i);
        }
        return finish(b, reuse);
    }
    case kDwf: {
        char head[13] = {};
        // A short read gives -1, so the signature is compared only when all 12 bytes arrived.
        bool v6 = askOpen(storage, [&](OBJ_Object* h) { return FLR_Read(h, head, 12) == 12 ? 0 : -1; }) == 0 &&
                  memcmp(head, "(DWF V06.00)", 12) == 0;
        int32_t sheets = 0;
        std::string full = fullName(storage);
        if (v6 && entryBound(kDwfLibrary, "iDWF_GetPageInfo")) {
            int32_t count = 0;
            // Called without a buffer just for its return value, which is twice the number of
            // sheets: an answer of 6 means 3.
            sheets = DWF_GetPageInfo(full.c_str(), &count, nullptr) / 2;
        }
        // Another file version or an unbound library entry leaves sheets at 0 and ends here as
        // well.
        if (sheets < 2) {
            *single = true;
            return nullptr;
        }
        // The cap comes before the buffer is sized, so buffer, count and page loop agree on one
        // number.
        if (sheets > kMaxSheets) sheets = kMaxSheets;
        // The sheet names are read as the library gives them; the pages carry the
        // document's name.
        std::vector<char> buffer(size_t(sheets) * 100 + 1, 0);
        int32_t count = sheets;
        DWF_GetPageInfo(full.c_str(), &count, buffer.data());
        if (!start(b, reuse, name, storage, format)) return nullptr;
        ISL_SetProperty(b.doc, DOC_PROP_PAGE_INDEX, sheets);
        // All pages share one name, so the index, counted from 1, tells the sheets apart.
        for (int32_t i = 0; i < sheets; ++i) b.add(name, i + 1);
        return finish(b, reuse);
    }
    default:
        *single = true;
        return nullptr;
    }
}

} // namespace vx::doc
