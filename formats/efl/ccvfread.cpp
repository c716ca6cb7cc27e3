// The CalComp 906/907 plotter file reader's file level: the optional header block and
// metafile bracket, records framed by a sync string, the length of every instruction, and
// the two passes: one measuring the pen's extent, one drawing. The file is held in memory;
// every instruction's length is checked against its record and every step moves forward.
#include "ccv.h"

#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace ccvfread {

namespace {

using ccv::CcvReadState;

// Characters carry their value as an offset from the space: a space is 0, '!' is 1 and '_' is 63,
// the highest instruction code Length accepts.
constexpr int kBase = 0x20;
constexpr int32_t kInvalid = -1;

// `sync` leaves out the space that must follow it in the file, so NextRecord steps one character
// further to reach the instructions.
struct Framing {
    size_t start;          // the first record
    std::string sync;
};

// The length is compared before the loop, so `p + n` never passes `end`. An empty pattern finds
// nothing.
const uint8_t* Find(const uint8_t* from, const uint8_t* end, const char* what, size_t n) {
    if (n == 0 || size_t(end - from) < n) return nullptr;
    for (const uint8_t* p = from; p + n <= end; ++p)
        if (memcmp(p, what, n) == 0) return p;
    return nullptr;
}

// Past the rest of a line and the line ends and spaces after it.
size_t SkipLine(const std::vector<uint8_t>& f, size_t at, bool spaces) {
    while (at < f.size() && f[at] != '\n' && f[at] != '\r') ++at;
    while (at < f.size() && (f[at] == '\n' || f[at] == '\r' || (spaces && f[at] == ' '))) ++at;
    return at;
}

// The headers and the sync string; false when the file is not a CalComp file.
bool Frame(const std::vector<uint8_t>& f, Framing* out, bool* colourPen) {
    const uint8_t* b = f.data();
    const uint8_t* e = b + f.size();
    size_t at = 0;
    if (f.size() >= 4 && memcmp(b, "&&&&", 4) == 0) {
        const uint8_t* hat = Find(b + 4, e, "^^^^", 4);
        if (!hat) return false;
        // The search stops at the closing "^^^^", so the same word in the plot data does not set
        // the flag.
        if (Find(b, hat, "COLOR_PEN", 9)) *colourPen = true;
        at = SkipLine(f, size_t(hat - b) + 4, true);
    }
    if (f.size() - at >= 5 && memcmp(b + at, "BEGMF", 5) == 0) {
        const uint8_t* end = Find(b + at, e, "ENDMF;", 6);
        if (!end) return false;
        // Spaces are kept here because a sync string may itself begin with one.
        at = SkipLine(f, size_t(end - b) + 6, false);
    }
    if (f.size() - at < 3) return false;
    const uint8_t* p = b + at;
    const size_t left = f.size() - at;
    auto starts = [&](const char* s, size_t n) { return left >= n && memcmp(p, s, n) == 0; };
    size_t n;
    // In each form `n` counts the characters before the closing space: 02 20 20 gives 2. The
    // longer 02 form is tried first, since the shorter one is its prefix and would match it too.
    if (starts("\x02\x20\x20", 3)) n = 2;
    else if (starts("\x02\x20", 2)) n = 1;
    else if (starts("\x20\x16\x16\x20", 4)) n = 3;
    else if (starts("\x16\x16\x20", 3)) n = 2;
    else if (starts("%%  ", 4)) n = 3;
    else if (starts("\x2C\x20\x02\x20", 4)) n = 3;
    else {
        // Any other sync string is taken from the data: leading spaces, then characters up to the
        // next space. Two spaces, "AB" and a space give 4; eight or more characters are refused.
        n = 0;
        while (n < left && p[n] == ' ') ++n;
        while (n < left && p[n] != ' ' && n < 8) ++n;
        if (n >= 8) return false;
    }
    if (n >= left || p[n] != kBase) return false;
    out->start = at;
    out->sync.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

// One record: its instruction characters [begin, end) with NUL and BEL read as spaces.
struct Record {
    // `at` is where the sync string starts, and `end` is the first control character after the
    // instructions or the end of the file.
    size_t at, begin, end;
};

// The records from `from` on, each found at the next occurrence of the sync string.
bool NextRecord(std::vector<uint8_t>& f, const Framing& fr, size_t from, Record* r) {
    const uint8_t* b = f.data();
    const uint8_t* hit = Find(b + from, b + f.size(), fr.sync.data(), fr.sync.size());
    if (!hit) return false;
    r->at = size_t(hit - b);
    r->begin = r->at + fr.sync.size() + 1;
    // A sync string that ends the file would put `begin` one past the end; the clamp makes it an
    // empty record.
    if (r->begin > f.size()) r->begin = f.size();
    size_t k = r->begin;
    while (k < f.size()) {
        uint8_t& c = f[k];
        // The change is made in the file buffer itself, so pass two meets these characters already
        // as spaces.
        if (c == 0 || c == 7) c = ' ';
        if (c < kBase) break;
        ++k;
    }
    r->end = k;
    return true;
}

// The value of character `k`, or -1000 past the limit. That matches no code or argument, and the
// `< 0` tests on counts turn it into an invalid instruction.
int32_t V(const uint8_t* p, int32_t avail, int32_t k) { return k < avail ? int32_t(p[k]) - kBase : -1000; }

// The instruction at p: its length by the table (-1 invalid) and whether it is carried out.
int32_t Length(CcvReadState& s, const uint8_t* p, int32_t avail, bool firstRecord, bool* run) {
    *run = false;
    const int32_t code = V(p, avail, 0);
    const int32_t a1 = V(p, avail, 1), a2 = V(p, avail, 2), a4 = V(p, avail, 4);
    if (code < 0 || code > 63) return kInvalid;
    if (code >= 16) {
        *run = true;
        // Codes 16 to 63 are delta moves, whose length depends on the code alone.
        return ccv::DeltaLength(code);
    }
    switch (code) {
    case 0: {
        // A whole run of spaces is one instruction that is skipped, so padding costs a single
        // step.
        int32_t n = 0;
        while (n < avail && p[n] == kBase) ++n;
        return n;
    }
    case 1:
        *run = true;
        s.radixSinceCode1 = false;
        return avail > 4 && p[4] == '!' ? 5 : 4;
    case 2:
    case 3:
    case 6: *run = true; return 1;
    case 4: *run = true; return 2;
    // The argument counts the characters after it; the 2 covers the code and the count. An
    // argument of 3 gives 5.
    case 5: *run = true; return a1 < 0 ? kInvalid : a1 + 2;
    case 7:
        // After the first record, a code 7 that follows another 7 or a 15 with no code 1 between
        // is a single character and is not carried out. Otherwise it takes an argument and runs.
        if (s.radixSinceCode1 && !firstRecord) {
            s.radixSinceCode1 = true;
            return 1;
        }
        s.radixSinceCode1 = true;
        *run = true;
        return 2;
    case 8:
        if (a1 == 0 || a1 == 1 || (a1 >= 9 && a1 <= 13)) return 2;
        if (a1 == 2 || a1 == 3 || a1 == 7) return 3;
        // The count is of character pairs after three leading characters: a count of 4 gives 11.
        if (a1 == 4 || a1 == 5 || a1 == 6 || a1 == 8) return a2 < 0 ? kInvalid : 2 * a2 + 3;
        return kInvalid;
    case 9: return 2;
    case 10: return 1;
    case 11:
        if (a1 == 0) {
            if (a2 == 5) return *run = true, 7;
            return a2 == 8 || a2 == 9 ? 6 : 3;
        }
        if (a1 == 5) return a2 == 14 || a2 == 15 ? (*run = true, 3) : kInvalid;
        if (a1 == 7) return *run = true, 2;
        if (a1 == 8) {
            if (a2 == 0 || a2 == 1 || a2 == 3 || a2 == 5 || a2 == 7) return 3;
            return a2 == 8 ? 6 : kInvalid;
        }
        return kInvalid;
    case 12: return a1 >= 0 && a1 <= 15 ? (*run = true, 2) : kInvalid;
    case 13: *run = true; return 2;
    case 14:
        switch (a1) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 8: case 9: case 10: case 15: case 24: case 25: case 42:
            return 2;
        case 6:
        case 7: return a2 < 0 ? kInvalid : a2 + 3;
        case 11:
        case 12: return a2 == 14 ? 4 : 2;
        case 13: return a4 < 0 ? kInvalid : 2 * a4 + 5;
        case 17: case 26: case 27: case 29: case 36: return 3;
        case 18: case 37: case 41: return 5;
        case 19: return a2 == 0 || a2 == 1 ? 3 : kInvalid;
        case 20: case 31: case 38: return 4;
        case 21: case 32: case 44: *run = true; return 5;
        case 22: *run = true; return 12;
        case 30: *run = true; return 4;
        case 33: *run = true; return 7;
        case 34: return 13;
        case 35: *run = true; return 13;
        case 40: return 19;
        case 43: return a2 < 0 ? kInvalid : a2 + 4;
        default: return kInvalid;
        }
    case 15: {
        s.radixSinceCode1 = true;
        // Looks for a second 15 within the next six characters, followed by at least six spaces
        // among eight. Found at offset 2, it gives a length of 7. The six spaces must lie inside
        // the limit, so this length always fits.
        for (int32_t j = 1; j <= 6; ++j) {
            if (V(p, avail, j) != 15) continue;
            int32_t spaces = 0;
            for (int32_t k = j + 1; k <= j + 8; ++k) spaces += V(p, avail, k) == 0 ? 1 : 0;
            if (spaces > 5) return j + 5;
        }
        return 2;
    }
    default: return kInvalid;
    }
}

// Carries out the instructions of [p, p + avail); with `keep`, stops while `keep` or fewer
// characters remain and answers how many were used.
int32_t Run(CcvReadState& s, const uint8_t* p, int32_t avail, bool firstRecord, int32_t keep,
            const std::vector<int32_t>* bounds) {
    int32_t at = 0;
    while (at < avail && avail - at > keep) {
        // An instruction reads no further than its record (or, in a group, its record's end).
        int32_t limit = avail;
        // `bounds` holds the record ends in rising order, so the first one beyond `at` closes the
        // record being read.
        if (bounds)
            for (int32_t b : *bounds)
                if (b > at) {
                    limit = b;
                    break;
                }
        bool run = false;
        const bool inFirst = firstRecord && (!bounds || bounds->empty() || at < bounds->front());
        const int32_t n = Length(s, p + at, limit - at, inFirst, &run);
        // An invalid instruction, or one that would cross the limit, gives up the rest of its
        // record, since without a length the next instruction cannot be found.
        if (n <= 0 || at + n > limit) {
            if (!bounds || limit >= avail) return avail;
            at = limit;   // the record ends; the group goes on with the next
            continue;
        }
        int32_t used = 0;
        if (run) used = ccv::Execute(s, p + at, limit - at);
        // The executor may answer its own count of characters used, which then replaces the
        // table's length; zero or less falls back to the table.
        at += used > 0 ? used : n;
    }
    return at;
}

// Measures the extent and also leaves the record count and longest record that pass two needs for
// its grouping. Fails when there is no record or the first has fewer than 7 characters.
int32_t PassOne(CcvReadState& s, std::vector<uint8_t>& f, const Framing& fr) {
    Record r{};
    size_t from = fr.start;
    bool first = true;
    while (NextRecord(f, fr, from, &r)) {
        const int32_t len = int32_t(std::min<size_t>(r.end - r.begin, INT32_MAX));
        if (first && len < 7) return -1;
        ++s.records;
        // `size2` is twice the file size, so this pass covers 0 to 50: offset 1000 in a 2000-byte
        // file gives 25. Pass two adds 50.
        if (s.size2) s.progress.To(int64_t(r.at) * 100 / s.size2);
        s.longest = std::max(s.longest, len);
        Run(s, f.data() + r.begin, len, first, 0, nullptr);
        first = false;
        from = std::max(r.end, r.at + 1);
    }
    return first ? -1 : 0;
}

int32_t PassTwo(CcvReadState& s, std::vector<uint8_t>& f, const Framing& fr) {
    // Records per group, aimed at about 4096 characters: a longest record of 80 gives 51 - 1 = 50,
    // and one of 3000 gives 0, raised to 1.
    s.groupSize = std::max(1, 4096 / std::max(1, s.longest) - 1);
    Record r{};
    size_t from = fr.start;
    std::vector<uint8_t> group;
    std::vector<int32_t> bounds;
    int32_t left = s.records;
    bool first = true, firstGroup = true;
    while (left > 0) {
        int32_t inGroup = 0;
        while (inGroup < s.groupSize && left > 0 && NextRecord(f, fr, from, &r)) {
            if (s.size2) s.progress.To(50 + int64_t(r.at) * 100 / s.size2);
            // Must be settled before the first Run of this pass, as the executor receives it in
            // the state.
            if (first) s.mode = f.size() - r.at >= 3 && memcmp(f.data() + r.at, "\x20\x16\x16", 3) == 0 ? 1 : 0;
            // The eight spaces before each record count as part of it, and Length passes over them
            // as one run.
            group.insert(group.end(), 8, uint8_t(kBase));
            group.insert(group.end(), f.begin() + long(r.begin), f.begin() + long(r.end));
            // Taken after the insert, so the last bound always equals the group's size and Run
            // finds a limit for every position.
            bounds.push_back(int32_t(group.size()));
            from = std::max(r.end, r.at + 1);
            ++inGroup, --left;
            first = false;
        }
        if (inGroup == 0) break;
        // Run stops once ten or fewer characters remain, so the tail is read together with the
        // records that follow.
        const int32_t used = Run(s, group.data(), int32_t(group.size()), firstGroup, 10, &bounds);
        firstGroup = false;
        // What remains is carried to the front of the next group, with its record's end.
        group.erase(group.begin(), group.begin() + std::min<size_t>(size_t(used), group.size()));
        std::vector<int32_t> kept;
        // Bounds move with the erased text: with 193 characters used, a bound at 200 becomes 7,
        // and those at or below 193 go.
        for (int32_t b : bounds)
            if (b > used) kept.push_back(b - used);
        bounds.swap(kept);
    }
    return 0;
}

EEL_EDTDESC* EditData(OBJ_Object* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

// On return, a non-null `*mapping` still belongs to the caller, whether reading failed or the slot
// was already filled.
int32_t Read(OBJ_Object* layer, void** slot, OBJ_Object* handle, CcvReadState& s, EFL_ImportInfo** mapping) {
    s.edit = EditData(layer);
    if (!s.edit || !s.edit->root) return -1;
    s.root = s.edit->root;
    s.draw.layer = layer;
    s.draw.map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    if (s.draw.map) MPL_SetElemMap(2032, 2032, 0, 0, s.draw.map);
    *mapping = static_cast<EFL_ImportInfo*>(iEFL_CreateInfo(layer, plotread::kCalcompFormat));
    if (!*mapping) return EFL_READ_NO_MEMORY;
    s.draw.mapping = *mapping;
    s.firstOfPassTwo = true;
    s.mode = -1;
    std::vector<uint8_t> file;
    plotread::ReadRest(handle, &file);
    s.size2 = int64_t(file.size()) * 2;
    s.progress.Start(layer);
    Framing fr;
    s.pass = 1;
    // `r2` is the square of `r`, 64 * 64 = 4096. Both are set again before pass two, so that
    // drawing starts from the same radix as measuring.
    s.draw.r = 64, s.draw.r2 = 4096;
    if (!Frame(file, &fr, &s.colourPen) || PassOne(s, file, fr) != 0) return -1;
    s.pass = 2;
    s.draw.r = 64, s.draw.r2 = 4096;
    // Pass one may leave this set, which would make pass two skip a code 7 that pass one carried
    // out.
    s.radixSinceCode1 = false;
    PassTwo(s, file, fr);
    ccv::FinalFlush(s);
    SEL_CLOR* pal = SEL_CLOR_Alloc(256);
    if (!pal) return -1;
    SEL_CLOR_AddColour(pal, SEL_CLOR_EGFtoSEL(0));
    SEL_CLOR_AddColour(pal, SEL_CLOR_EGFtoSEL(0xFFFFFF));
    uint32_t first[256], second[256];
    for (int p = 0; p < 256; ++p) {
        first[p] = ccv::PenColour(s, p);
        second[p] = 0x08000000;
        // Black and white go in first; after them only the pens the plot used.
        if (s.penUsed[p]) SEL_CLOR_AddColour(pal, SEL_CLOR_EGFtoSEL(first[p]));
    }
    plotread::ReplaceAttributeTable(layer, s.penUsed, "Pen %d", first, second);
    pal->displayFlag = 1;
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(pal));
    // Handing over clears `*mapping`, which keeps the caller from freeing what the slot now holds.
    if (slot && !*slot) {
        *slot = *mapping;
        *mapping = nullptr;
    }
    return 0;
}

} // namespace

} // namespace ccvfread

EFL_EXPORT int32_t iEFL_ReadCalcompFile(OBJ_Object* layer, void** info, OBJ_Object* handle) {
    using namespace ccvfread;
    // The empty braces zero the flags, counters and pointers, so Read sets only what must start
    // otherwise.
    auto* s = new (std::nothrow) CcvReadState{};
    if (!s) return EFL_READ_NO_MEMORY;
    iEFL_InitializeErrorLog();
    EFL_ImportInfo* mapping = nullptr;
    int32_t result;
    // The vectors can throw when memory runs out; catching here keeps exceptions inside the
    // exported function and lets the cleanup below run.
    try {
        result = Read(layer, info, handle, *s, &mapping);
    } catch (...) {
        plotread::ReportFault();
        result = -1;
    }
    if (mapping) RMM_Free(mapping);
    s->progress.End();
    delete s;
    // Reached after failure as well as success, and the error log opened above is closed on both
    // paths.
    plotread::FinishLayer(layer, plotread::kCalcompFormat, plotread::kCalcompSavedAs);
    char base[FLR_NAME_SIZE + 2];
    plotread::SourceBaseName(layer, base, sizeof base);
    iEFL_TerminateErrorLog(base);
    return result;
}
