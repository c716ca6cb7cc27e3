// Format ids, the master list of file formats, their lookups and the format report.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "fmt_internal.h"
#include "vx/later.h"
#include "vx/hel.h"
#include "vx/irpt.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/alloc_guard.h"


namespace {

// The rows hold their texts, not pointers to them: tables of pointers are written by the
// loader at every start of every program, and these are read only when the format list is
// built or reported. A longer text fails to compile.
template <size_t N>
struct RowText {
    // The zeros behind the copied characters are the terminator, so a 48-character field holds at
    // most 47.
    char text[N] = {};
    constexpr RowText(const char* t) {
        for (size_t i = 0; t && t[i]; ++i) {
            // The tables are constexpr, so reaching this throw stops the compiler. With N = 48 a
            // text of 47 characters passes, and a 48th fails at i = 47.
            if (i + 1 >= N) throw "a format row's text is longer than its field";
            text[i] = t[i];
        }
    }
    // No row's label is empty: an empty one stands for none (the label message).
    constexpr const char* label() const { return text[0] ? text : nullptr; }
};

// Carries no property words: FMT_BuildFormatList gives raster rows the required word 0x100000 and
// derives the supported word from the header library.
struct RasterRow {
    uint32_t id;
    RowText<48> text;   // none: the label message
    int32_t message;
    char extension[8];
    int32_t hint;
    char version[8];
    int32_t scope;
};
// Serves both kVector and k3D; the property words go into the master list as they stand.
struct VectorRow {
    uint32_t id;
    RowText<48> text;
    int32_t message;
    char extension[8];
    uint32_t required;
    uint32_t supported;
    int32_t hint;
    char version[8];
    int32_t scope;
};
// These rows never enter the master list. Their labels are kept in g_format under the same index
// as the row.
struct NamedRow {
    uint32_t id;
    RowText<48> text;
    int32_t message;
    char version[8];
    int32_t scope;
};

// The tables are one data file; each array takes its own rows from it.
#define FMT_SKIP(...)
// At each inclusion one row macro yields an initialiser and the others expand to nothing through
// FMT_SKIP. A new kind of row needs its own skip definition before every other inclusion, or the
// data file no longer compiles there.
#define FMT_RASTER_ROW(id, text, msg, ext, hint, ver, scope) {id, text, msg, ext, hint, ver, scope},
#define FMT_VECTOR_ROW FMT_SKIP
#define FMT_READONLY_ROW FMT_SKIP
#define FMT_NAME_ROW FMT_SKIP
#define FMT_3D_ROW FMT_SKIP
constexpr RasterRow kRaster[] = {
#include "fmt_tables.inc"
};
#undef FMT_RASTER_ROW
#undef FMT_VECTOR_ROW
#define FMT_RASTER_ROW FMT_SKIP
#define FMT_VECTOR_ROW(id, text, msg, ext, req, sup, hint, ver, scope) \
    {id, text, msg, ext, req, sup, hint, ver, scope},
constexpr VectorRow kVector[] = {
#include "fmt_tables.inc"
};
#undef FMT_VECTOR_ROW
#undef FMT_3D_ROW
#define FMT_VECTOR_ROW FMT_SKIP
#define FMT_3D_ROW(id, text, msg, ext, req, sup, hint, ver, scope) \
    {id, text, msg, ext, req, sup, hint, ver, scope},
constexpr VectorRow k3D[] = {
#include "fmt_tables.inc"
};
#undef FMT_3D_ROW
#undef FMT_READONLY_ROW
#define FMT_3D_ROW FMT_SKIP
#define FMT_READONLY_ROW(id, text, msg, ver, scope) {id, text, msg, ver, scope},
constexpr NamedRow kReadOnly[] = {
#include "fmt_tables.inc"
};
#undef FMT_READONLY_ROW
#undef FMT_NAME_ROW
#define FMT_READONLY_ROW FMT_SKIP
#define FMT_NAME_ROW(id, text, msg, ver, scope) {id, text, msg, ver, scope},
constexpr NamedRow kNames[] = {
#include "fmt_tables.inc"
#include "vx/fmt.h"
};
#undef FMT_RASTER_ROW
#undef FMT_VECTOR_ROW
#undef FMT_READONLY_ROW
#undef FMT_NAME_ROW
#undef FMT_3D_ROW
#undef FMT_SKIP

constexpr size_t kReadOnlyCount = sizeof kReadOnly / sizeof kReadOnly[0];
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
// The counts pin the data file: a lost row or a mixed-up macro stops the build, and adding a row
// means changing the number here.
static_assert(sizeof kRaster / sizeof kRaster[0] == 77);
static_assert(sizeof kVector / sizeof kVector[0] == 30);
static_assert(kReadOnlyCount == 299);
static_assert(kNameCount == 122);

constexpr uint32_t kPdfVector = FMT_PDF;
constexpr uint32_t kSourceFormat = 0x01130000u;
constexpr int32_t kReportKind = 1645;

// Owns the master array and the hint block of each entry in it. The two label arrays run parallel
// to kReadOnly and kNames, while labelBuffer and sourceHint are single buffers that the next call
// using them overwrites.
struct FormatState {
    FMT_FormatEntry* master = nullptr;
    char readOnlyLabels[kReadOnlyCount][81] = {};
    char nameLabels[kNameCount][81] = {};
    char labelBuffer[80] = "";
    char sourceHint[100] = "";
} g_format;

// A row's label: its text, else its message (at most size - 1 characters).
void RowLabel(const char* text, int32_t message, char* out, size_t size) {
    // Emptied first, so a row with neither text nor message gets an empty label.
    out[0] = 0;
    if (text)
        snprintf(out, size, "%s", text);
    else if (message)
        MSG_LoadStringEx(0, MSGID(message), out, int32_t(size));
}

std::string MessageText(int32_t message, size_t size) {
    if (!message) return std::string();
    std::string buf(size, '\0');
    MSG_LoadStringEx(0, MSGID(message), buf.data(), int32_t(size));
    // Rebuilt from the C string to drop the padding. Without this the result would always have the
    // full size, and the empty test in Insert would never succeed.
    return std::string(buf.c_str());
}

CFG_FileSettings* FileSettings() {
    return static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
}

bool PdfDisabled() {
    const CFG_FileSettings* f = FileSettings();
    // Only the value 1 switches PDF off; missing settings count as on.
    return f && f->pdfLibraryDisable == 1;
}

// The result points into the master array, so it is valid only until the next Insert or Clear.
FMT_FormatEntry* Find(uint32_t id) {
    FMT_FormatEntry* list = g_format.master;
    for (int32_t i = 0, n = LST_Count(list); i < n; ++i)
        if (list[i].id == id) return &list[i];
    return nullptr;
}

void FreeHints() {
    FMT_FormatEntry* list = g_format.master;
    for (int32_t i = 0, n = LST_Count(list); i < n; ++i) {
        // Insert allocated the text; the const is only the view given to readers of the list.
        RMM_Free(const_cast<char*>(list[i].hint));
        list[i].hint = nullptr;
    }
}

// The hints go first, because the entries hold the only pointers to them. The array block itself
// stays for the next build, and FMT_DestroyFormatList releases it.
void Clear() {
    FreeHints();
    int32_t n = LST_Count(g_format.master);
    if (n) LST_DeleteItems(reinterpret_cast<void**>(&g_format.master), sizeof(FMT_FormatEntry), 0, n);
}

// Sorted by label, ignoring case; an equal label goes in front.
void Insert(uint32_t id, const char* label, const char* extension, uint32_t required,
            uint32_t supported, int32_t hint) {
    // With "Alpha", "beta" and "Gamma" listed, "BETA" stops at index 1 and lands in front of
    // "beta".
    int32_t n = LST_Count(g_format.master), at = 0;
    while (at < n && strcasecmp(g_format.master[at].label, label) < 0) ++at;
    // When the array cannot grow, this format is left out and the build goes on with the next row.
    if (LST_InsertItems(reinterpret_cast<void**>(&g_format.master), sizeof(FMT_FormatEntry), at, 1) != 0)
        return;
    // Taken only after the insertion, which may have moved the array.
    FMT_FormatEntry& e = g_format.master[at];
    e.id = id;
    snprintf(e.label, sizeof e.label, "%s", label);
    snprintf(e.extension, sizeof e.extension, "%s", extension);
    e.required = required;
    e.supported = supported;
    e.extra = 0;
    e.hint = nullptr;
    std::string text = MessageText(hint, 200);
    // Without a message, or without memory for the copy, the hint stays NULL and the entry is
    // still valid.
    if (!text.empty()) {
        char* block = static_cast<char*>(RMM_AllocName(text.size() + 1, 1, __FILE__, __LINE__));
        if (block) {
            memcpy(block, text.c_str(), text.size() + 1);
            e.hint = block;
        }
    }
}

uint32_t RasterSupported(uint32_t id) {
    // The base bits are set for every raster format; the three tests add the colour depths, which
    // the report names Bilevel, 8-Bit and 24-Bit in the same order. A format with only the first
    // two gets 0x101003.
    uint32_t s = 0x101000u;
    if (HEL_TestAttrib(int32_t(id), 4)) s |= 0x1;
    if (HEL_TestAttrib(int32_t(id), 1)) s |= 0x2;
    if (HEL_TestAttrib(int32_t(id), 6)) s |= 0x4;
    return s;
}

// The default save formats and what the listed entry must offer to stay.
struct DefaultFormat {
    // A pointer to member lets CheckDefaultFormats read and replace each setting in one loop.
    int32_t CFG_FileSettings::*field;
    uint32_t request;
};
const DefaultFormat kDefaults[] = {
    {&CFG_FileSettings::outputRasterFormat, 0x100001},
    {&CFG_FileSettings::outputColorRasterFormat, 0x100002},
    {&CFG_FileSettings::outputDocumentFormat, 0x200400},
    {&CFG_FileSettings::outputVectorFormat, 0x100008},
    {&CFG_FileSettings::ocrRegionRasterFormat, 0x100001},
};

// Looser than CanHold. For 0x200400 either of its two bits is enough; other requests compare only
// the low four bits, so 0x100002 needs bit 0x2 and an entry that does not require 0x200000.
bool PassesDefaultTest(const FMT_FormatEntry& e, uint32_t request) {
    if (request == 0x200400) return (e.supported & 0x200400) != 0;
    return (e.supported & (request & 0xF)) && !(e.required & 0x200000);
}

void CheckDefaultFormats() {
    CFG_FileSettings* file = FileSettings();
    if (!file) return;
    bool changed = false;
    for (const DefaultFormat& d : kDefaults) {
        const FMT_FormatEntry* e = Find(uint32_t(file->*d.field));
        // A default is replaced when its format is no longer listed, as with PDF switched off, or
        // when it fails the test.
        if (e && PassesDefaultTest(*e, d.request)) continue;
        FMT_FormatEntry* possible = FMT_GetPossibleFormats(d.request);
        // With no candidate the old setting is kept.
        if (!possible) continue;
        // The list is sorted by label, so the replacement is the first matching format in that
        // order.
        file->*d.field = int32_t(possible[0].id);
        changed = true;
        LST_DeleteItems(reinterpret_cast<void**>(&possible), sizeof(FMT_FormatEntry), 0, LST_Count(possible));
    }
    // Saved once after the loop, and only when something was replaced.
    if (changed) CFG_SetDefaults(CFG_FILE, file, 1);
}

const char* ScopeWord(int32_t scope) {
    switch (scope) {
    case 1: return "Proprietary";
    case 2: return "Private";
    case 3: return "Public";
    default: return "";
    }
}

// Label of a header or compression part for the report; empty when none.
std::string PartLabel(uint32_t part) {
    if (!part) return std::string();
    for (size_t i = 0; i < kNameCount; ++i)
        if (kNames[i].id == part) return g_format.nameLabels[i];
    return std::string();
}

} // namespace

const FMT_FormatEntry* vx::fmt::MasterList() { return g_format.master; }

// May be run again, since it begins by emptying the list. The order of the tables does not affect
// the sorting, but the two last steps work on the finished list and have to stay at the end.
VXSTATUS FMT_BuildFormatList(void) {
    Clear();
    char label[80];
    for (const RasterRow& r : kRaster) {
        RowLabel(r.text.label(), r.message, label, sizeof label);
        Insert(r.id, label, r.extension, 0x100000u, RasterSupported(r.id), r.hint);
    }
    bool pdfOff = PdfDisabled();
    for (const VectorRow& r : kVector) {
        // Left out of the list altogether, so Find does not see it and CheckDefaultFormats moves
        // any default away from it.
        if (r.id == kPdfVector && pdfOff) continue;
        RowLabel(r.text.label(), r.message, label, sizeof label);
        Insert(r.id, label, r.extension, r.required, r.supported, r.hint);
    }
    for (const VectorRow& r : k3D) {
        RowLabel(r.text.label(), r.message, label, sizeof label);
        Insert(r.id, label, r.extension, r.required, r.supported, r.hint);
    }
    for (size_t i = 0; i < kReadOnlyCount; ++i)
        RowLabel(kReadOnly[i].text.label(), kReadOnly[i].message, g_format.readOnlyLabels[i], 80);
    for (size_t i = 0; i < kNameCount; ++i)
        RowLabel(kNames[i].text.label(), kNames[i].message, g_format.nameLabels[i], 80);
    // Configured extensions are read over those from the tables. The two offsets tell the reader
    // where the id and the extension lie in an entry.
    if (g_format.master)
        CFG_GetExtensionsFromIni(g_format.master, sizeof(FMT_FormatEntry), offsetof(FMT_FormatEntry, id),
                                 offsetof(FMT_FormatEntry, extension));
    CheckDefaultFormats();
    return 0;
}

VXSTATUS FMT_DestroyFormatList(void) {
    // Has to come before Clear, which removes the entries whose extensions are written, including
    // those changed by FMT_EditMasterListFormat.
    if (g_format.master)
        CFG_WriteExtensionsToIni(g_format.master, sizeof(FMT_FormatEntry), offsetof(FMT_FormatEntry, id),
                                 offsetof(FMT_FormatEntry, extension));
    Clear();
    RMM_Free(g_format.master);
    // NULL makes MasterList report that there is no list, as before the first build.
    g_format.master = nullptr;
    return 0;
}

// Returns a new counted array that the caller releases, or NULL when nothing matches. It uses the
// property word as given, whereas FMT_IsFormatPossible first sends it through
// FMT_GetOutputProperties.
FMT_FormatEntry* FMT_GetPossibleFormats(uint32_t p) {
    FMT_FormatEntry* out = nullptr;
    bool pdfOn = !PdfDisabled();
    const FMT_FormatEntry* list = g_format.master;
    for (int32_t i = 0, n = LST_Count(list); i < n; ++i) {
        const FMT_FormatEntry& e = list[i];
        // For p = 0x100001 only bit 0x1 is compared with the supported word, because CanHold masks
        // off the upper half, but an entry requiring 0x100000 still finds that bit in p. One that
        // requires 0x200000 is dropped.
        if (!vx::fmt::CanHold(e.required, e.supported, p)) continue;
        // PDF is exempt from the family filter as long as it is switched on.
        if ((p & FMT_REQ_NO_RASTER_FAMILIES) && !(e.id == kPdfVector && pdfOn)) {
            if (FMT_IsRasterFormat(e.id) || (e.id & 0x08000000u) == 0x08000000u || (e.id & 0x02000000u))
                continue;
        }
        int32_t at = LST_Count(out);
        // Running out of memory ends the search, and the entries found so far are returned.
        if (LST_InsertItems(reinterpret_cast<void**>(&out), sizeof(FMT_FormatEntry), at, 1) != 0) break;
        FMT_FormatEntry& c = out[at];
        // The copy shares its hint text with the master entry. Releasing the result must leave the
        // hints alone, and they are no longer valid after the next build.
        c = e;
        // The conditions were tested above; the copy no longer shows them, and the master entry
        // keeps its own.
        c.required = 0;
    }
    return out;
}

int32_t FMT_IsFormatPossible(uint32_t p, FMT_FormatId id) {
    const FMT_FormatEntry* e = Find(id);
    return e && vx::fmt::CanHold(e->required, e->supported, FMT_GetOutputProperties(p)) ? 1 : 0;
}

uint32_t FMT_GetOutputProperties(uint32_t p) {
    // The word is changed only when UI item 10 is configured.
    if (!CFG_UIconfigured(10)) return p;
    // A request with 0x8 and no colour depth is turned into a bilevel one, because the mask below
    // removes 0x8: 0x100008 becomes 0x100001, while 0x10000A just becomes 0x100002.
    if ((p & 0x8) && !(p & 0x7)) p |= 0x1;
    return p & 0x300407u;
}

// Describes one object and whether it has several children, without the children's own properties;
// FMT_GetDocumentProperties adds those.
uint32_t FMT_GetObjectProperties(OBJ_Object* object) {
    if (!object) return 0;
    uint32_t p = 0;
    switch (OBJ_GetTypeTrace(object, VX_HERE)) {
    case OBJ_TYPE_UNKNOWN:
    case OBJ_TYPE_DOCUMENT:
    case OBJ_TYPE_PAGE: p = FMT_PROP_DOCUMENT; break;
    case OBJ_TYPE_PAGESET: p = FMT_PROP_SET; break;
    case OBJ_TYPE_LAYER: {
        uint32_t format = uint32_t(ISL_GetProperty(object, DOC_PROP_FORMAT));
        int32_t kind = int32_t(ISL_GetProperty(object, DOC_PROP_LAYER_KIND));
        if (format == FMT_ATTC || format == 0x2827u) p |= FMT_PROP_AUTOTROL;
        if (kind == 12) p |= FMT_PROP_KIND12;
        p |= FMT_PROP_LAYER;
        // With no data present the listed properties of the format stand in for it, less the
        // single-layer bit. A format that is not listed adds nothing here.
        if (!ISL_GetProperty(object, DOC_PROP_DATA_PRESENT)) {
            p |= FMT_GetFormatProperties(format) & ~uint32_t(FMT_PROP_SINGLE_LAYER);
            if ((format & 0x08000000u) == 0x08000000u || (format & 0x02000000u)) p |= FMT_PROP_VECTOR;
        } else if (kind == 1 || kind == 10) {
            const auto* map = reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(nullptr, object, DOC_VIEW_PALETTE));
            // A layer without a colour map counts as 1 bit. Depths other than 8 and 24 also end up
            // as bilevel, so a 4-bit map gives FMT_PROP_BILEVEL.
            int32_t bits = map ? SEL_CLOR_GetNumBits(map) : 1;
            p |= bits == 8 ? FMT_PROP_8BIT : bits == 24 ? FMT_PROP_24BIT : FMT_PROP_BILEVEL;
        } else if (kind == 11) {
            // Both bits of 0x04800000 have to be set, and the view must agree as well. Native
            // layers get 0x4000 in place of 0x8, and 0x80 is set either way.
            bool native = (format & 0x04800000u) == 0x04800000u && vx::later::Get().views.shows3DNatively(object);
            p |= native ? 0x4080u : 0x88u;
        } else {
            p |= FMT_PROP_VECTOR;
        }
        break;
    }
    // Other types end here with 0, before their children are looked at.
    default: return 0;
    }
    OBJ_Object* child = OBJ_GetFirstChildTrace(object, VX_HERE);
    // Two children are needed for a multi bit, and the type of the first decides which one.
    if (child && OBJ_GetNextSiblingTrace(child, VX_HERE)) {
        int32_t t = OBJ_GetTypeTrace(child, VX_HERE);
        if (t == OBJ_TYPE_PAGE || t == OBJ_TYPE_DOCUMENT || t == OBJ_TYPE_UNKNOWN) p |= FMT_PROP_MULTI_PAGE;
        else if (t == OBJ_TYPE_LAYER) p |= FMT_PROP_MULTI_LAYER;
    }
    return p;
}

// Joins the properties of the object and everything below it by recursion.
uint32_t FMT_GetDocumentProperties(OBJ_Object* object) {
    if (!object) return 0;
    uint32_t p = FMT_GetObjectProperties(object);
    if (!OBJ_IsFirstChildLoadedTrace(object, VX_HERE)) return p;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(object, VX_HERE); c;) {
        p |= FMT_GetDocumentProperties(c);
        // The walk ends at the first sibling not reported as loaded, so what lies beyond it is
        // missing from the result.
        if (!OBJ_IsNextSiblingLoadedTrace(c, VX_HERE)) break;
        c = OBJ_GetNextSiblingTrace(c, VX_HERE);
    }
    return p;
}

uint32_t FMT_GetFormatProperties(FMT_FormatId id) {
    const FMT_FormatEntry* e = Find(id);
    // Required and supported bits are merged, so the result cannot tell a condition from an
    // ability. An unlisted format gives 0.
    return e ? e->required | e->supported : 0;
}

// Looks at the low 16 bits only, the header part in the upper byte and the compression part in the
// lower. 0x0305 is complete, 0x0300 has only a header and 0x0005 only a compression; 0x4500 is
// past the header range and is none of these. FMT_NOT_RASTER has to stay 0, since
// FMT_GetPossibleFormats uses the result as a truth value.
int32_t FMT_IsRasterFormat(FMT_FormatId id) {
    uint32_t header = id & 0xFF00u, compression = id & 0xFFu;
    bool h = header >= 0x200 && header < 0x4500, c = compression >= 2 && compression < 0x4D;
    if (h && c) return FMT_RASTER_COMPLETE;
    if (h) return FMT_RASTER_HEADER_ONLY;
    if (c) return FMT_RASTER_COMPRESSION_ONLY;
    return FMT_NOT_RASTER;
}

int32_t FMT_IsWritableRasterFormat(FMT_FormatId id) {
    const FMT_FormatEntry* e = Find(id);
    // One colour depth among the low three bits is enough, as in 0x101002, unless the entry
    // requires 0x200000.
    return e && (e->supported & 0x7) && !(e->required & 0x200000) ? 1 : 0;
}

// Splits 0x0305 into 0x0300 and 0x05; either target may be NULL.
void FMT_GetRastSubFormats(FMT_FormatId id, uint32_t* header, uint32_t* compression) {
    if (header) *header = id & 0xFF00u;
    if (compression) *compression = id & 0x00FFu;
}

FMT_FormatId FMT_GetFormatFromSubFormats(FMT_FormatId id, uint32_t compression) {
    // The compression is not masked, so it has to lie within 0 to 0xFF or it would alter the
    // header part. Bits of the id above the low 16 are dropped.
    return (id & 0xFF00u) | compression;
}

// The master list comes first, so a label changed by FMT_EditMasterListFormat wins over the
// table's. Labels from the list last only until it is rebuilt.
const char* FMT_GetFormatLabel(FMT_FormatId id) {
    if (const FMT_FormatEntry* e = Find(id)) return e->label;
    for (size_t i = 0; i < kReadOnlyCount; ++i)
        if (kReadOnly[i].id == id) return g_format.readOnlyLabels[i];
    for (size_t i = 0; i < kNameCount; ++i)
        if (kNames[i].id == id) return g_format.nameLabels[i];
    // Reached for formats with a table row but no list entry, such as PDF when it is switched off.
    // The text is valid until the next call that comes this way.
    char* buf = g_format.labelBuffer;
    for (const RasterRow& r : kRaster)
        if (r.id == id) return RowLabel(r.text.label(), r.message, buf, sizeof g_format.labelBuffer), buf;
    for (const VectorRow& r : kVector)
        if (r.id == id) return RowLabel(r.text.label(), r.message, buf, sizeof g_format.labelBuffer), buf;
    for (const VectorRow& r : k3D)
        if (r.id == id) return RowLabel(r.text.label(), r.message, buf, sizeof g_format.labelBuffer), buf;
    return nullptr;
}

// Searches the master list only, so labels of read-only formats give 0. Insert places an equal
// label in front, so of two such entries the one inserted later is found.
FMT_FormatId FMT_GetFormatIDfromLabel(const char* label) {
    if (!label) return 0;
    const FMT_FormatEntry* list = g_format.master;
    for (int32_t i = 0, n = LST_Count(list); i < n; ++i)
        if (!strcasecmp(list[i].label, label)) return list[i].id;
    return 0;
}

const char* FMT_GetFormatExtension(FMT_FormatId id) {
    const FMT_FormatEntry* e = Find(id);
    return e ? e->extension : nullptr;
}

// NULL can mean an unlisted format or a listed one without a hint.
const char* FMT_GetFormatHints(FMT_FormatId id) {
    const FMT_FormatEntry* e = Find(id);
    return e ? e->hint : nullptr;
}

// A NULL text or a supported word of 0 leaves that field as it is. The return value is the
// supported argument, thus 0 when it was left alone, and -1 for an unlisted format. The entry
// keeps its place even if the new label would sort elsewhere.
int32_t FMT_EditMasterListFormat(FMT_FormatId id, const char* label, const char* extension,
                                 uint32_t supported) {
    FMT_FormatEntry* e = Find(id);
    if (!e) return -1;
    if (label) snprintf(e->label, sizeof e->label, "%s", label);
    if (extension) snprintf(e->extension, sizeof e->extension, "%s", extension);
    if (supported) e->supported = supported;
    return int32_t(supported);
}

// Puts the entry at the front of the caller's list, outside the label order.
void FMT_AddSourceFormat(FMT_FormatEntry** list) {
    if (!list || LST_InsertItems(reinterpret_cast<void**>(list), sizeof(FMT_FormatEntry), 0, 1) != 0) return;
    FMT_FormatEntry& e = (*list)[0];
    memset(&e, 0, sizeof e);
    e.id = kSourceFormat;
    MSG_LoadStringEx(0, 2853, e.label, 81);
    MSG_LoadStringEx(0, 2854, g_format.sourceHint, sizeof g_format.sourceHint);
    // Points to a static buffer, so whoever releases the list must not free this hint, just like
    // those from FMT_GetPossibleFormats.
    e.hint = g_format.sourceHint[0] ? g_format.sourceHint : nullptr;
}

int32_t FMT_IsDetalFormat(OBJ_Object* window) {
    if (!window) return 0;
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, ISL_WINPROP_PAGE));
    if (!page) return 0;
    uint32_t f = uint32_t(ISL_GetProperty(page, DOC_PROP_FORMAT));
    // In hexadecimal these are 0x4249, 0x434A and 0x434B, all complete raster ids by the ranges in
    // FMT_IsRasterFormat.
    return f == 16969 || f == 17226 || f == 17227 ? 1 : 0;
}

// The return value says only whether the window's first layer has a detail range; *state tells
// where it stands, and is -1 on every early return.
int32_t FMT_IsRangeReached(OBJ_Object* window, int32_t* state) {
    if (state) *state = -1;
    if (!window) return 0;
    auto* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(window, ISL_WINPROP_PAGE));
    OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
    const auto* range = layer ? reinterpret_cast<const DOC_DetailLevel*>(ISL_GetProperty(layer, DOC_PROP_DETAIL_REGION)) : nullptr;
    if (!range) return 0;
    // A record as created (every word -1) holds no range.
    if (range->baseLevel == -1 && range->currentLevel == -1 && int16_t(range->active) == -1) return 0;
    int32_t s = -1;
    // With base level 5, current 5 gives 0, current 0 gives 1 and current 3 stays -1.
    if (range->currentLevel == range->baseLevel) s = 0;
    else if (range->currentLevel == 0) s = 1;
    // Overrides the result above, so base and current both 0 give 2 rather than 0.
    if (DOC_Validate(page, 5, 1, 0) == 0 || (range->baseLevel == 0 && range->currentLevel == 0)) s = 2;
    if (state) *state = s;
    return 1;
}

namespace {

// Declared separately to carry the attribute, with which the compiler checks the arguments against
// the format string.
void Line(OBJ_Object* h, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Line(OBJ_Object* h, const char* fmt, ...) {
    // Longer lines are cut to 511 characters; the widest rows of the report, in the raster
    // section, take about 210.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    IRPT_WriteLine(h, buf);
}

void SectionEnd(OBJ_Object* h) {
    IRPT_WriteLine(h, "************************");
    IRPT_WriteLine(h, "");
    IRPT_WriteLine(h, "");
}

// The label a report row shows: the listed one, else the row's own.
std::string ReportLabel(uint32_t id, const char* text, int32_t message) {
    // Prefers the list, so the report shows edited labels, and still has one for a row that was
    // left out of it.
    if (const FMT_FormatEntry* e = Find(id)) return e->label;
    char buf[80];
    RowLabel(text, message, buf, sizeof buf);
    return buf;
}

} // namespace

// Returns -1 when the report cannot be opened. The body is a function try block, so running out of
// memory while building its many strings is answered with VX_ERR_NOMEM.
VXSTATUS FMT_WriteFormatReport(OBJ_Object* storage, int32_t mode) try {
    const vx::later::Modules& s = vx::later::Get();
    OBJ_Object* h = IRPT_OpenStorage(storage, mode);
    if (!h) return -1;
    IRPT_WriteHeader(h, kReportKind);
    static const char* const kLegend[][2] = {
        {"FORMAT NAME", "The name used in save and doc-info dialogs."},
        {"HEADER NAME", "(Raster formats) The name of the header."},
        {"DATA FORMAT NAME", "(Raster formats) The name of the data format."},
        {"EXT", "The usual extension for the format."},
        {"API ID", "The identifier used by the API for this format."},
        {"     -1", "Missing an api id."},
        {"     -2", "No longer supported."},
        {"     -3", "Proprietary."},
        {"COLOURS", "(Raster formats) The number of colours supported by this format."},
        {"HINT", "The hint that appears with this format in the save dialog."},
        {"VERSION", "The first version this format appeared in."},
        {"SCOPE", "The owner/audience who has access to this format."},
        {"     Public", "The format can be read/written by many applications."},
        {"     Private", "The format was implemented for a specific customer, and can only be used by that customer."},
        {"     Proprietary", "The format is a Quorel format."},
        {"W4W", "The format is supported through the Word 4 Word library."},
        {"EXTERNAL", "(Complex Formats) TRUE if this format causes the document to be saved to a list of files."},
        {"PROPERTIES", "(Complex Formats) Lists the document types handled by the format."},
    };
    for (const auto& l : kLegend) Line(h, "%-25.25s%s", l[0], l[1]);
    IRPT_WriteLine(h, "");
    IRPT_WriteLine(h, "");

    IRPT_WriteLine(h, "***  RASTER FORMATS  ***");
    Line(h, "%-30.30s, %3.3s, %-35.35s, %-35.35s, %-7.7s, %-20.20s, %-30.30s, %-16.16s, %-17.17s",
         "FORMAT NAME", "EXT", "HEADER NAME", "DATA FORMAT NAME", "API ID", "COLOURS", "HINT", "VERSION", "SCOPE");
    // Rows come in table order, not sorted by label as in the master list.
    for (const RasterRow& r : kRaster) {
        std::string colours;
        if (HEL_TestAttrib(int32_t(r.id), 4)) colours += "Bilevel";
        if (HEL_TestAttrib(int32_t(r.id), 1)) colours += " 8-Bit";
        if (HEL_TestAttrib(int32_t(r.id), 6)) colours += " 24-Bit";
        // The precisions cut long texts so that the columns stay aligned. The temporary strings
        // behind the c_str calls live until Line returns.
        Line(h, "%-30.30s, %3.3s, %-35.35s, %-35.35s, %6d,  %-20.20s, %-30.30s, %-16.16s, %-17.17s",
             ReportLabel(r.id, r.text.label(), r.message).c_str(), r.extension, PartLabel(r.id & 0xFF00u).c_str(),
             PartLabel(r.id & 0xFFu).c_str(), s.api.formatToApi(int32_t(r.id)), colours.c_str(),
             MessageText(r.hint, 200).c_str(), r.version, ScopeWord(r.scope));
    }
    SectionEnd(h);

    IRPT_WriteLine(h, "***  VECTOR FORMATS  ***");
    Line(h, "%-30.30s, %3.3s, %-7.7s, %-6.6s, %-16.16s, %-17.17s", "FORMAT NAME", "EXT", "API ID", "HINT",
         "VERSION", "SCOPE");
    for (const VectorRow& r : kVector) {
        // The vector table is split by id: those below FMT_MPAGE_DAS are printed here, the others
        // under the complex formats.
        if (r.id >= FMT_MPAGE_DAS) continue;
        Line(h, "%-30.30s, %3.3s, %6d,  %-6.6s, %-16.16s, %-17.17s", ReportLabel(r.id, r.text.label(), r.message).c_str(),
             r.extension, s.api.formatToApi(int32_t(r.id)), MessageText(r.hint, 200).c_str(), r.version, ScopeWord(r.scope));
    }
    SectionEnd(h);

    IRPT_WriteLine(h, "***  COMPLEX FORMATS  ***");
    Line(h, "%-30.30s, %-3.3s, %-6.6s, %-8.8s, %-40.40s, %-30.30s, %-16.16s, %-17.17s", "FORMAT NAME", "EXT",
         "API ID", "EXTERNAL", "PROPERTIES", "HINT", "VERSION", "SCOPE");
    for (const VectorRow& r : kVector) {
        if (r.id < FMT_MPAGE_DAS || r.id == FMT_DOCUMENT_PACKAGE) continue;
        std::string props;
        // A supported word of 0x608 prints as " Vector Multi-Layer Multi_page".
        if (r.supported & 0x7) props += "Raster";
        if (r.supported & 0x8) props += " Vector";
        if (r.supported & 0x200) props += " Multi-Layer";
        if (r.supported & 0x400) props += " Multi_page";
        if (r.supported & 0x800) props += " Set";
        Line(h, "%-30.30s, %-3.3s, %5d,  %-8.8s, %-40.40s, %-30.30s, %-16.16s, %-17.17s",
             ReportLabel(r.id, r.text.label(), r.message).c_str(), r.extension, s.api.formatToApi(int32_t(r.id)),
             (r.supported & 0x2000) ? "Yes" : "No", props.c_str(), MessageText(r.hint, 200).c_str(), r.version,
             ScopeWord(r.scope));
    }
    SectionEnd(h);

    IRPT_WriteLine(h, "***  READ ONLY FORMATS  ***");
    Line(h, "%-40.40s, %-6.6s, %-3.3s, %-16.16s, %-17.17s", "FORMAT NAME", "API ID", "W4W", "VERSION", "SCOPE");
    for (size_t i = 0; i < kReadOnlyCount; ++i) {
        const NamedRow& r = kReadOnly[i];
        char label[81];
        // The labels are filled by FMT_BuildFormatList; before the first build they are empty and
        // the row's own text or message is used.
        if (g_format.readOnlyLabels[i][0]) snprintf(label, sizeof label, "%s", g_format.readOnlyLabels[i]);
        else RowLabel(r.text.label(), r.message, label, 80);
        // Membership goes by id range, both ends included, so a new row with an id in this range
        // is reported as W4W too.
        bool w4w = r.id >= 0x321D0000u && r.id <= 0x32500000u;
        Line(h, "%-40.40s, %5d,  %-3.3s, %-16.16s, %-17.17s", label, s.api.formatToApi(int32_t(r.id)), w4w ? "Yes" : "No",
             r.version, ScopeWord(r.scope));
    }
    SectionEnd(h);

    IRPT_WriteFooter(h);
    FLR_Close(h);
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
