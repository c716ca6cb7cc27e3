// Line styles: the eight standard codes and the stroke patterns of the resource files on the
// font path become dash records of the page's table; the handler maps style numbers to them.
#include "dgn8a.h"

#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dgn8a {

namespace {

// One standard style: the message whose text names its record, and its dash lengths, with gaps
// negative as in ReadStrokes.
struct StandardRow {
    int32_t message;
    std::vector<double> lengths;
};
// The index is the standard code, and RegisterStandard stores each record's id in standard_ at the
// same index, so the order of rows matters. Row 4 reads as a 7.5 dash, a gap of 6, a 0.05 dash and
// another gap of 6; row 0 has no lengths and gives a count of 0.
const StandardRow kStandard[8] = {
    {1077, {}},
    {1030, {0.05, -7.5}},
    {1064, {5, -5}},
    {1060, {10, -5}},
    {1031, {7.5, -6, 0.05, -6}},
    {1075, {4, -5}},
    {985, {0.05, -6, 7.5, -6, 0.05, -6}},
    {1061, {10, -6, 4, -6}},
};

constexpr uint32_t kMostFiles = 127;

// Copies through memcpy because the fields may lie at unaligned offsets; the value is taken in
// host byte order. The caller must ensure that the bytes from at onwards lie within the buffer.
uint32_t U32(const uint8_t* b, size_t at) {
    uint32_t v;
    memcpy(&v, b + at, 4);
    return v;
}
double F64(const uint8_t* b, size_t at) {
    double v;
    memcpy(&v, b + at, 8);
    return v;
}


// The user value must be the address of a FoundFile vector, as LoadResources passes it. Files past
// the limit are dropped and the result stays 0.
int32_t Found(const FLR_FileSpec* spec, VXLPARAM user) {
    auto* files = reinterpret_cast<std::vector<LineStyles::FoundFile>*>(user);
    if (files->size() < kMostFiles) files->push_back({*spec, {}});
    return 0;
}

}  // namespace

LineStyles::LineStyles() {
    for (int32_t& id : standard_) id = 0;
}

void LineStyles::FreeResources() { files_.clear(); }

// A stroke pattern's strokes as dash lengths: twice each stroke, gaps negative.
bool LineStyles::ReadStrokes(DgnResourceFile* f, uint32_t id, std::vector<double>* out) {
    // FindResource also places the file at the resource, so the reads below run on from there, and
    // a size of 0 means not found.
    const uint32_t size = FindResource(f, "lsLC", id);
    if (size == 0) return false;
    uint8_t head[208];
    ReadResource(f, head, sizeof head);
    // The stated count is capped by the whole 48-byte strokes that fit after the head: a size of
    // 400 leaves room for 4, whatever the head claims.
    const uint32_t room = size > 208 ? (size - 208) / 48 : 0;
    const uint32_t count = std::min(U32(head, 204), room);
    if (out) out->clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t s[48];
        ReadResource(f, s, sizeof s);
        const double length = 2 * F64(s, 0);
        // Bit 0 of the last word marks a drawn stroke: a length of 2.5 gives 5 with the bit set
        // and -5 without it. With a null out the call only checks that the pattern is there.
        if (out) out->push_back((U32(s, 44) & 1) ? length : -length);
    }
    return true;
}

// Succeeds only if the component, its stroke pattern and all the symbols it lists are in the same
// file.
bool LineStyles::ReadPointComponent(DgnResourceFile* f, uint32_t id) {
    const uint32_t size = FindResource(f, "lsLP", id);
    if (size == 0) return false;
    uint8_t head[168];
    ReadResource(f, head, sizeof head);
    const uint32_t room = size > 168 ? (size - 168) / 96 : 0;
    const uint32_t count = std::min(U32(head, 164), room);
    // The ids are collected first, since looking up the pattern or a symbol moves the file away
    // from this list.
    std::vector<uint32_t> symbols;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[96];
        ReadResource(f, e, sizeof e);
        symbols.push_back(U32(e, 4));
    }
    if (!ReadStrokes(f, U32(head, 156), nullptr)) return false;
    // Nothing draws the symbols: each must be there, its data is not kept.
    for (uint32_t s : symbols)
        if (FindResource(f, "lsPS", s) == 0) return false;
    return true;
}

// Checks a compound's direct parts. A part that is itself a compound, or of another type, is
// passed over, so the check never recurses.
bool LineStyles::ReadCompound(DgnResourceFile* f, uint32_t id) {
    const uint32_t size = FindResource(f, "lsLS", id);
    if (size == 0) return false;
    uint8_t head[176];
    ReadResource(f, head, sizeof head);
    const uint32_t room = size > 176 ? (size - 176) / 56 : 0;
    const uint32_t count = std::min(U32(head, 172), room);
    std::vector<std::pair<uint32_t, uint32_t>> parts;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[56];
        ReadResource(f, e, sizeof e);
        parts.push_back({U32(e, 0), U32(e, 4)});
    }
    for (auto [type, part] : parts) {
        if (type == kPointComponent && !ReadPointComponent(f, part)) return false;
        if (type == kStrokePattern && !ReadStrokes(f, part, nullptr)) return false;
    }
    return true;
}

// Expects the file at the start of the name map and returns false on the first malformed entry or
// missing component, which makes LoadResources drop everything it has read.
bool LineStyles::ReadNameMap(DgnResourceFile* f, uint32_t size, FoundFile& file) {
    uint8_t head[8];
    ReadResource(f, head, sizeof head);
    // Counts down the bytes of the map not yet read. An entry takes at least 36, so a size of 80
    // leaves 72 and allows two entries at most; names and stray bytes use it up too, hence the
    // second test in the loop.
    uint64_t left = size > 8 ? size - 8 : 0;
    const uint32_t count = uint32_t(std::min<uint64_t>(U32(head, 4), left / 36));
    for (uint32_t i = 0; i < count && left >= 36; ++i) {
        // The 9 extra bytes hold the tail of a head that starts late, 9 being the largest shift
        // the search below can find.
        uint8_t h[36 + 9];
        ReadResource(f, h, 36);
        left -= 36;
        // Stray bytes before an entry: the head starts at the letter "L" of its type code.
        uint32_t shift = 0;
        if (h[5] != 'L')
            for (uint32_t j = 6; j <= 14; ++j)
                if (h[j] == 'L') {
                    // With the letter at offset 7 the shift is 2: two more bytes are read behind
                    // the 36, then the head is moved down by two.
                    shift = j - 5;
                    break;
                }
        if (shift) {
            if (left < shift) return false;
            ReadResource(f, h + 36, shift);
            left -= shift;
            memmove(h, h + shift, 36);
        }
        NameEntry e{};
        e.kind = U32(h, 4);
        e.id = U32(h, 8);
        if (e.kind != kCompound && e.kind != kPointComponent && e.kind != kStrokePattern) return false;
        const uint32_t length = U32(h, 32);
        if (length > left) return false;
        // A long name is cut to fit, keeping its final zero; the rest is still read so that the
        // next head starts in the right place.
        const uint32_t keep = std::min<uint32_t>(length, sizeof e.name - 1);
        ReadResource(f, e.name, keep);
        for (uint32_t skip = length - keep; skip > 0;) {
            char junk[64];
            const uint32_t n = std::min<uint32_t>(skip, sizeof junk);
            ReadResource(f, junk, n);
            skip -= n;
        }
        left -= length;
        file.names.push_back(e);
    }
    // Components are found by their own resources, which moves the file: after the whole map.
    for (NameEntry& e : file.names) {
        bool ok = true;
        if (e.kind == kStrokePattern) ok = ReadStrokes(f, e.id, &e.strokes);
        else if (e.kind == kPointComponent) ok = ReadPointComponent(f, e.id);
        else ok = ReadCompound(f, e.id);
        if (!ok) return false;
    }
    return true;
}

// Fills files_ for MakeDashRecords. An override replaces both the system fonts folder and the
// configured path.
void LineStyles::LoadResources() {
    if (!enabled_) return;
    FreeResources();
    std::string search = searchOverride_;
    if (search.empty()) {
        char text[1024];
        const char* system = SEL_GetSystemPath();
        const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        snprintf(text, sizeof text, "%s%cfonts;%s", system ? system : "", '/', s ? s->fontSearchPath : "");
        search = text;
    }
    fnt_EnumRscFiles(search.c_str(), Found, reinterpret_cast<VXLPARAM>(&files_));
    if (files_.empty()) {
        // Finding no files switches the resource styles off, so later calls return at once without
        // searching again.
        enabled_ = 0;
        return;
    }
    for (FoundFile& file : files_) {
        DgnResourceFile* f = nullptr;
        // A file that does not open is skipped, and one without a name map adds no names; neither
        // counts as damage.
        if (!OpenResourceFile(&file.spec, &f)) continue;
        const uint32_t size = ReadDirectory(f) ? FindResource(f, "lsNM", 1) : 0;
        bool damaged = false;
        if (size) damaged = !ReadNameMap(f, size, file);
        CloseResourceFile(f);
        if (damaged) {
            // One damaged map discards the names of all files, not just its own. Clearing the
            // vector ends the loop's iterators, so the return must follow directly.
            FreeResources();
            return;
        }
    }
}

// Adds a record for each named stroke pattern, but only to a table that already exists; point
// components and compounds get none.
void LineStyles::MakeDashRecords(EEL_EDTDESC* desc) {
    firstMade_ = nullptr;
    auto* table = desc ? static_cast<CFG_DashRecord*>(desc->dashTable) : nullptr;
    if (!enabled_ || !table) return;
    for (FoundFile& file : files_)
        for (NameEntry& e : file.names) {
            if (e.kind != kStrokePattern) continue;
            CFG_DashRecord* d = EGF_CreateDashRecord();
            if (!d) return;
            snprintf(d->name, sizeof d->name, "%s", e.name);
            EGF_AppendDashRecord(table, d);
            d->unit = 1;
            const size_t most = sizeof d->lengths / sizeof d->lengths[0];
            // Strokes beyond the record's fixed array are left out.
            d->count = uint8_t(std::min(e.strokes.size(), most));
            for (size_t i = 0; i < d->count; ++i) d->lengths[i] = e.strokes[i];
            e.dashId = d->id;
            if (!firstMade_) firstMade_ = d;
        }
}

// Finds or creates the eight standard records. Records already in the table are reused, so a
// repeated call need not add duplicates. Returns -1 without a descriptor or when a record can't be
// created; rows done before that stay registered.
int32_t LineStyles::RegisterStandard(EEL_EDTDESC* desc) {
    if (!desc) return -1;
    for (int k = 0; k < 8; ++k) {
        char name[21] = {}, missing[21] = {};
        MSG_LoadStringEx(0, MSGID(kStandard[k].message), name, 20);
        // Without the language file every text is the same stand-in: no name to find a record by.
        MSG_LoadStringEx(0, MSGID(0xFFFF), missing, 20);
        if (strcmp(name, missing) == 0) name[0] = 0;
        // Read again for every row, because the first record made for a page without a table
        // becomes its table.
        auto* table = static_cast<CFG_DashRecord*>(desc->dashTable);
        CFG_DashRecord* d = name[0] ? EGF_GetDashRecordByName(table, name) : nullptr;
        if (!d) d = EGF_GetDashRecordByStringID(table, kStandard[k].message);
        if (!d) {
            d = EGF_CreateDashRecord();
            if (!d) return -1;
            snprintf(d->name, sizeof d->name, "%s", name);
            d->stringId = kStandard[k].message;
            if (table) EGF_AppendDashRecord(table, d);
            else desc->dashTable = d;
        }
        d->unit = 14;
        d->count = uint8_t(kStandard[k].lengths.size());
        // A record found in the table may hold a longer pattern, so its old lengths are cleared
        // before the standard ones go in.
        memset(d->lengths, 0, sizeof d->lengths);
        for (size_t i = 0; i < kStandard[k].lengths.size(); ++i) d->lengths[i] = kStandard[k].lengths[i];
        standard_[k] = d->id;
    }
    return 0;
}

int32_t LineStyles::PrepareLineStyles(EEL_EDTDESC* desc) {
    LoadResources();
    MakeDashRecords(desc);
    // The dash records hold their own copies of names and lengths, so the file data can go as soon
    // as they are made.
    FreeResources();
    return RegisterStandard(desc);
}

}  // namespace dgn8a
