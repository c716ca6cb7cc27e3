// Line-style resources: the name table, compound styles, line codes, point styles and their
// symbols, read whole and validated; the line codes become dash records.
#include "dgnlines.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/sel.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <new>
#include <string>

namespace {

// Compared with tags read lowest byte first, so the second byte in the file is 0x4c, the 'L' that
// readNameEntry looks for.
constexpr uint32_t kTagCompound = 0x6c734c53, kTagPoint = 0x6c734c50, kTagCode = 0x6c734c43;
constexpr size_t kNameEntry = 36, kCompoundEntry = 56, kStroke = 48, kSymbolEntry = 96;
constexpr size_t kCodeHeader = 208, kPointHeader = 168, kSymbolHeader = 328;
constexpr size_t kMostFiles = 127, kNameBytes = 128;
constexpr int kMostLengths = 40;  // a dash record's room

// The tables in `files` live from dgn_LoadLineStyles to dgn_ApplyLineStyles; `first` is kept after
// they are freed, for the lookup by name.
DgnLineStyleState g_lines;

// Built byte by byte, so neither the alignment of the data nor the byte order of the machine
// matters.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
double ieee(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    double d;
    memcpy(&d, &v, sizeof d);
    return d;
}

// Reads exactly n bytes of the current resource.
bool take(DGNRSC_Reader* r, uint8_t* out, size_t n) { return dgnrsc_Read(r, out, uint32_t(n)) == n; }

// Moves on by reading into a scratch buffer, so a resource that ends early is noticed: 600 bytes
// go as 256, 256 and 88.
bool skip(DGNRSC_Reader* r, size_t n) {
    uint8_t sink[256];
    while (n > 0) {
        const size_t step = std::min(n, sizeof sink);
        if (!take(r, sink, step)) return false;
        n -= step;
    }
    return true;
}

// Stands at the resource; its size, 0 when missing or empty.
uint32_t find(DGNRSC_Reader* r, const char* type, uint32_t id) { return dgnrsc_FindResource(r, type, id); }

// Expects `c->id` to be set. It moves the reader to another resource, so a caller in the middle of
// its own must find that one again afterwards.
bool readCode(DGNRSC_Reader* r, DgnLineCode* c) {
    const uint32_t size = find(r, "lsLC", c->id);
    uint8_t h[kCodeHeader];
    if (size == 0 || !take(r, h, sizeof h)) return false;
    c->value = ieee(h + 144);
    const uint32_t options = le32(h + 192);
    // The count at 196 is taken only when its option bit is set; otherwise it is 0.
    c->count = (options & 8) ? int32_t(le32(h + 196)) : 0;
    c->flag4 = (options & 16) != 0;
    const uint32_t strokes = le32(h + 204);
    // Held to what the resource has room for before anything is allocated: 400 bytes leave (400 -
    // 208) / 48 = 4 strokes.
    if (strokes > (size - kCodeHeader) / kStroke) return false;
    c->strokes.resize(strokes);
    for (DgnStroke& s : c->strokes) {
        uint8_t b[kStroke];
        if (!take(r, b, sizeof b)) return false;
        s.length = ieee(b);
        s.second = ieee(b + 8);
        s.third = ieee(b + 16);
        const uint32_t bits = le32(b + 44);
        s.dash = bits & 1;
        s.flag1 = (bits >> 1) & 1;
        s.flag2 = (bits >> 2) & 1;
        s.mode = uint8_t((bits >> 3) & 3);
        // Codes outside the accepted sets become 0. Bits of 0x1E0201 give a dash with code1 = 2
        // and code2 = 30, while a second byte of 7 would give code1 = 0.
        const uint8_t c1 = uint8_t(bits >> 8), c2 = uint8_t(bits >> 16);
        s.code1 = (c1 == 1 || c1 == 2 || c1 == 15) ? c1 : 0;
        s.code2 = ((c2 >= 1 && c2 <= 5) || c2 == 30) ? c2 : 0;
    }
    return true;
}

bool readPoint(DGNRSC_Reader* r, DgnPointStyle* p) {
    uint32_t size = find(r, "lsLP", p->id);
    uint8_t h[kPointHeader];
    if (size == 0 || !take(r, h, sizeof h)) return false;
    const uint32_t count = le32(h + 164);
    if (count > (size - kPointHeader) / kSymbolEntry) return false;
    p->code.id = le32(h + 156);
    if (!readCode(r, &p->code)) return false;
    // Reading the line code left this resource, so it is found again and its header passed before
    // the symbols are read.
    if (find(r, "lsLP", p->id) == 0 || !skip(r, kPointHeader)) return false;
    p->symbols.resize(count);
    for (DgnPointSymbol& s : p->symbols) {
        uint8_t b[kSymbolEntry];
        if (!take(r, b, sizeof b)) return false;
        s.symbol = le32(b + 4);
        s.stroke = le16(b + 8);
        s.placement = le16(b + 10);
        s.values[0] = ieee(b + 24);
        s.values[1] = ieee(b + 32);
        s.values[2] = ieee(b + 64);
    }
    // A second pass, since finding a symbol's resource would lose the place in the symbol list.
    for (DgnPointSymbol& s : p->symbols) {
        uint8_t b[kSymbolHeader];
        if (find(r, "lsPS", s.symbol) == 0 || !take(r, b, sizeof b)) return false;
        s.size = ieee(b + 216);
        // Only the low 16 bits of the length are used, so a symbol takes at most 65,535 bytes.
        s.data.resize(le32(b + 324) & 0xFFFF);
        if (!s.data.empty() && !take(r, s.data.data(), s.data.size())) return false;
    }
    return true;
}

// Collects the component list first and reads the components afterwards, because each of those
// reads moves the reader. Entries with other tags are passed over without failing the style.
bool readCompound(DGNRSC_Reader* r, DgnCompoundStyle* c) {
    const uint32_t size = find(r, "lsLS", c->id);
    uint8_t count[4];
    if (size == 0 || !skip(r, 172) || !take(r, count, 4)) return false;
    const uint32_t m = le32(count);
    // The list starts after 172 + 4 bytes: a resource of 288 bytes has room for (288 - 176) / 56 =
    // 2 components.
    if (m > (size - 176) / kCompoundEntry) return false;
    for (uint32_t i = 0; i < m; ++i) {
        uint8_t b[kCompoundEntry];
        if (!take(r, b, sizeof b)) return false;
        const uint32_t tag = le32(b);
        const double offset = ieee(b + 24);
        if (tag == kTagCode) {
            c->codes.emplace_back();
            c->codes.back().id = le32(b + 4);
            c->codes.back().offset = offset;
        } else if (tag == kTagPoint) {
            c->points.emplace_back();
            c->points.back().id = le32(b + 4);
        } else if (tag == 0) {
            c->internal.push_back({le16(b + 4), offset});
        }
    }
    for (DgnPointStyle& p : c->points)
        if (!readPoint(r, &p)) return false;
    for (DgnLineCode& code : c->codes)
        if (!readCode(r, &code)) return false;
    return true;
}

// One 36-byte name entry, found past up to nine filler bytes by the second letter of its tag.
bool readNameEntry(DGNRSC_Reader* r, uint8_t entry[kNameEntry]) {
    uint8_t b[kNameEntry + 9];
    if (!take(r, b, kNameEntry)) return false;
    size_t k = 0;
    // With three filler bytes the 'L' is at 8 instead of 5, so k = 3: three more bytes are read
    // and the entry is copied from the third on. Without an 'L' k stays 0, and the caller rejects
    // the tag.
    for (size_t at = 5; at <= 14; ++at)
        if (b[at] == 'L') {
            k = at - 5;
            break;
        }
    if (k > 0 && !take(r, b + kNameEntry, k)) return false;
    memcpy(entry, b + k, kNameEntry);
    return true;
}

// Leads the file callback to the vector of the running dgn_LoadLineStyles; null outside the
// enumeration.
std::vector<FLR_FileSpec>* g_found = nullptr;

int32_t lineStyleFileFound(const FLR_FileSpec* spec, VXLPARAM) {
    if (g_found && spec && g_found->size() < kMostFiles) g_found->push_back(*spec);
    return 0;
}

}  // namespace

DgnLineStyleState& dgn_LineStyleState() { return g_lines; }

bool dgn_ReadLineStyleNames(DGNRSC_Reader* r, std::vector<DgnStyleName>* names) try {
    const uint32_t size = find(r, "lsNM", 1);
    uint8_t head[8];
    if (size == 0 || !take(r, head, sizeof head)) return false;
    const uint32_t n = le32(head + 4);
    if (n > size / kNameEntry) return false;
    names->clear();
    names->resize(n);
    for (DgnStyleName& s : *names) {
        uint8_t e[kNameEntry];
        if (!readNameEntry(r, e)) return false;
        const uint32_t tag = le32(e + 4);
        s.id = le32(e + 8);
        if (tag == kTagCompound) s.compound = std::make_unique<DgnCompoundStyle>(), s.compound->id = s.id;
        else if (tag == kTagPoint) s.point = std::make_unique<DgnPointStyle>(), s.point->id = s.id;
        else if (tag == kTagCode) s.code = std::make_unique<DgnLineCode>(), s.code->id = s.id;
        else return false;
        const uint32_t length = le32(e + 32);
        const size_t kept = std::min<size_t>(length, kNameBytes);
        // A longer name is cut, but its remaining bytes are still consumed so that the next entry
        // starts in the right place.
        if (!take(r, reinterpret_cast<uint8_t*>(s.name), kept) || !skip(r, length - kept)) return false;
    }
    // Definitions are read only after the whole name table, since each one moves the reader.
    // Exactly one of the three pointers is set by now, so the last branch can rely on `code`.
    for (DgnStyleName& s : *names) {
        const bool ok = s.compound ? readCompound(r, s.compound.get())
                        : s.point  ? readPoint(r, s.point.get())
                                   : readCode(r, s.code.get());
        if (!ok) return false;
    }
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

// Answers 1 also when no resource file is found, but turns line styles off for later calls. One
// broken name table discards the tables of all files and gives 0; a file that has no name table is
// just passed over.
int32_t dgn_LoadLineStyles() try {
    DgnLineStyleState& s = g_lines;
    if (!s.enabled) return 0;
    dgn_FreeLineStyles();
    const char* system = SEL_GetSystemPath();
    const auto* settings = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    std::string list = std::string(system ? system : "") + "/fonts;";
    // The length is bounded by the field because the path may fill it without a terminator.
    if (settings) list.append(settings->fontSearchPath, strnlen(settings->fontSearchPath, sizeof settings->fontSearchPath));
    std::vector<FLR_FileSpec> found;
    g_found = &found;
    fnt_EnumRscFiles(list.c_str(), lineStyleFileFound, 0);
    g_found = nullptr;
    if (found.empty()) {
        s.enabled = false;
        return 1;
    }
    s.files.emplace();
    for (const FLR_FileSpec& spec : found) {
        DGNRSC_Reader* r = nullptr;
        if (!dgnrsc_OpenFile(&spec, &r)) continue;
        if (dgnrsc_ReadIndex(r) && dgnrsc_FindResource(r, "lsNM", 1) != 0) {
            std::vector<DgnStyleName> names;
            if (!dgn_ReadLineStyleNames(r, &names)) {
                dgnrsc_CloseFile(r);
                dgn_FreeLineStyles();
                return 0;
            }
            s.files->push_back(std::move(names));
        }
        dgnrsc_CloseFile(r);
    }
    return 1;
} catch (const std::bad_alloc&) {
    // The vector it pointed to is gone once the exception has left the function body.
    g_found = nullptr;
    dgn_FreeLineStyles();
    return 0;
}

// Only names with a line code become dash records; compound and point styles add none. The loaded
// tables are freed at the end, so a second call needs a new load.
void dgn_ApplyLineStyles(EEL_EDTDESC* edit, const int32_t*) {
    DgnLineStyleState& s = g_lines;
    s.first = nullptr;
    if (!s.enabled) return;
    if (s.files && edit) {
        for (std::vector<DgnStyleName>& names : *s.files)
            for (DgnStyleName& n : names) {
                if (!n.code) continue;
                CFG_DashRecord* rec = EGF_CreateDashRecord();
                if (!rec) {
                    dgn_FreeLineStyles();
                    return;
                }
                if (!s.first) s.first = rec;
                // The record's name keeps its terminator: 23 characters of the style's.
                snprintf(rec->name, sizeof rec->name, "%s", n.name);
                if (auto* table = static_cast<CFG_DashRecord*>(edit->dashTable)) {
                    EGF_AppendDashRecord(table, rec);
                } else {
                    edit->dashTable = rec;
                    rec->id = 1;
                }
                const int count = std::min<int>(int(n.code->strokes.size()), kMostLengths);
                for (int i = 0; i < count; ++i) {
                    const DgnStroke& k = n.code->strokes[size_t(i)];
                    // The sign tells dash from gap and the length is doubled: a dash of 0.5 is
                    // stored as 1.0, a gap of 0.25 as -0.5.
                    rec->lengths[i] = (k.dash ? 2.0 : -2.0) * k.length;
                }
                rec->unit = 1;
                rec->count = uint8_t(count);
                n.styleId = rec->id;
            }
    }
    dgn_FreeLineStyles();
}

void dgn_FreeLineStyles() { g_lines.files.reset(); }

// Gives 0 for an unknown name, and for every name until dgn_ApplyLineStyles has added a record.
// The search starts in the edit's own dash table, so that table must still exist.
uint16_t dgn_LineStyleByName(const char* name) {
    CFG_DashRecord* rec = g_lines.first ? EGF_GetDashRecordByName(g_lines.first, name) : nullptr;
    return rec ? uint16_t(rec->id) : 0;
}
