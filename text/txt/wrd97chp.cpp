// Word 97 property bin tables and character runs: which 512-byte page holds the
// properties of a text position, and the character property group of its run.
#include "wrd97.h"

#include "vx/rmm.h"

#include <algorithm>

namespace txt::w97 {

// The table holds n + 1 file offsets followed by n page numbers, so n is (length - 4) / 8: 28
// bytes hold four offsets and three pages. Null comes back only when an allocation fails; a table
// that is too short or cannot be read whole gives count 0, in which PageOf and LoadPage find
// nothing. Streams and pieces are borrowed, and FreeBinTable leaves them alone.
BinTable* ReadBinTable(OBJ_Object* table, OBJ_Object* document, uint32_t offset, uint32_t length, PieceTable* pieces) {
    auto* t = static_cast<BinTable*>(RMM_Calloc(1, sizeof(BinTable)));
    if (!t) return nullptr;
    t->document = document;
    t->table = table;
    t->pieces = pieces;
    // -1 marks both page slots as empty; the zero left by RMM_Calloc would claim that page 0 is
    // loaded.
    t->cached = t->kept = -1;
    t->page = t->pageRoom[0], t->pageCps = t->cpRoom[0];
    t->keptPage = t->pageRoom[1], t->keptCps = t->cpRoom[1];
    const int32_t n = length >= 4 && length < 0x7FFFFFF0u ? int32_t((length - 4) / 8) : 0;
    t->pages = static_cast<uint32_t*>(RMM_Calloc(size_t(n) + 1, sizeof(uint32_t)));
    t->fcs = static_cast<uint32_t*>(RMM_Calloc(size_t(n) + 1, sizeof(uint32_t)));
    t->cps = static_cast<uint32_t*>(RMM_Calloc(size_t(n) + 1, sizeof(uint32_t)));
    auto* bytes = static_cast<uint8_t*>(RMM_Alloc(size_t(n) * 8 + 4, 1));
    if (!t->pages || !t->fcs || !t->cps || !bytes) {
        RMM_Free(bytes);
        FreeBinTable(t);
        return nullptr;
    }
    const int32_t want = n * 8 + 4;
    if (n > 0 && ReadAt(table, offset, bytes, want) == want) {
        for (int32_t i = 0; i <= n; ++i) {
            t->fcs[i] = U32(bytes + 4 * i);
            t->cps[i] = pieces ? FcToCpFirst(pieces, t->fcs[i]) : t->fcs[i];
        }
        for (int32_t i = 0; i < n; ++i) t->pages[i] = (U32(bytes + 4 * (n + 1) + 4 * i) & 0x3FFFFF) * kPage;
        t->count = n;
    }
    RMM_Free(bytes);
    return t;
}

void FreeBinTable(BinTable* t) {
    if (!t) return;
    RMM_Free(t->pages);
    RMM_Free(t->fcs);
    RMM_Free(t->cps);
    RMM_Free(t);
}

bool LoadPage(BinTable* t, int32_t page) {
    if (page < 0 || page >= t->count) return false;
    if (t->cached == page) return true;
    // Two pages stay loaded. With page 3 current and 2 kept, a call for 7 swaps them and reads 7
    // over 2, which leaves 3 kept. When the current slot is empty after a failed read, the kept
    // page is swapped in only if it is the one wanted.
    if (t->kept == page || t->cached >= 0) {
        std::swap(t->page, t->keptPage);
        std::swap(t->pageCps, t->keptCps);
        std::swap(t->cached, t->kept);
        if (t->cached == page) return true;
    }
    // Cleared before the read, because a failed read may leave the buffer half overwritten.
    t->cached = -1;
    if (ReadAt(t->document, t->pages[page], t->page, kPage) != kPage) return false;
    // The last byte counts the runs. The cut to 127 keeps the last boundary read, at bytes 508 to
    // 511, inside the page.
    const int32_t crun = std::min<int32_t>(t->page[kPage - 1], kPage / 4 - 1);
    for (int32_t j = 0; j <= crun; ++j) {
        const uint32_t fc = U32(t->page + 4 * j);
        t->pageCps[j] = t->pieces ? FcToCpFirst(t->pieces, fc) : fc;
    }
    t->cached = page;
    return true;
}

namespace {

// The page and run of a position; the run's end CP. -1 when no page holds it.
// The first page whose end lies beyond the position: the boundaries of a real file only grow,
// so a binary search finds it; a hostile file's disorder gives some page, checked as any.
int32_t PageOf(const uint32_t* bounds, int32_t count, uint32_t at) {
    // With bounds 0, 100 and 250, position 99 gives page 0, 100 gives page 1 and 250 gives -1. A
    // position below the first bound also gives page 0.
    const uint32_t* first = std::upper_bound(bounds + 1, bounds + count + 1, at);
    return first == bounds + count + 1 ? -1 : int32_t(first - (bounds + 1));
}

int32_t FindRun(Reader* r, BinTable* t, uint32_t cp, int32_t entrySize, uint32_t* end, int32_t* run) {
    int32_t page = -1;
    uint32_t fc = 0;
    const bool complex = r->fib.Complex();
    if (!complex) {
        page = PageOf(t->cps, t->count, cp);
    } else {
        fc = CpToFc(r->pieces, cp);
        page = PageOf(t->fcs, t->count, fc);
        if (page < 0 && entrySize == 13) {
            // Beyond the last page: the next piece that can end a paragraph is looked up instead.
            fc = CpToFc(r->pieces, NextParagraphPiece(r->pieces, cp));
            page = PageOf(t->fcs, t->count, fc);
        }
    }
    if (page < 0 || !LoadPage(t, page)) return -1;
    const int32_t crun = t->page[kPage - 1];
    // Boundaries and entries must end before the count byte: with 13-byte entries 29 runs need 497
    // bytes and pass, 30 need 514 and fail.
    if (crun < 1 || 4 * (crun + 1) + entrySize * crun > kPage - 1) return -1;
    int32_t j = 0;
    if (!complex) {
        while (j <= crun && t->pageCps[j] <= cp) ++j;
        if (j > crun) return -1;
        *end = t->pageCps[j];
    } else {
        while (j <= crun && U32(t->page + 4 * j) <= fc) ++j;
        if (j > crun) return -1;
        const uint32_t e = FcToCpNearest(r->pieces, U32(t->page + 4 * j));
        // A run of file offsets can reach past the piece that holds cp, so the nearer end counts:
        // with cp 40, a run end of 70 and a piece end of 50 give 50.
        const uint32_t p = PieceEndAt(r->pieces, cp);
        if (p > cp) *end = e > cp ? std::min(e, p) : p;
        else *end = e > cp ? e : cp + 1;
    }
    *run = std::max(0, j - 1);
    return page;
}

}  // namespace

int32_t CharRunAt(Reader* r, uint32_t cp, uint32_t* end, Grpprl* group, int8_t* special) {
    BinTable* t = r->chars;
    int32_t run = 0;
    if (!t || FindRun(r, t, cp, 1, end, &run) < 0) return -1;
    const int32_t crun = t->page[kPage - 1];
    const int32_t at = 2 * t->page[4 * (crun + 1) + run];
    *group = Grpprl{};
    if (at > 0 && at < kPage - 1) {
        // The length byte is cut to the room before the count byte: at 480 a length of 40 becomes
        // 30.
        const int32_t n = std::min<int32_t>(t->page[at], kPage - 1 - (at + 1));
        std::copy(t->page + at + 1, t->page + at + 1 + n, group->bytes);
        group->length = n;
    }
    if (special) *special = SpecialFlag(group->bytes, group->length);
    return 0;
}

int32_t ParagraphRunAt(Reader* r, uint32_t cp, uint32_t* end, Grpprl* group) {
    BinTable* t = r->paras;
    int32_t run = 0;
    if (!t || FindRun(r, t, cp, 13, end, &run) < 0) return -1;
    const int32_t crun = t->page[kPage - 1];
    const int32_t at = 2 * t->page[4 * (crun + 1) + 13 * run];
    *group = Grpprl{};
    if (at <= 0 || at + 4 >= kPage - 1) return 0;
    const uint8_t c = t->page[at];
    int32_t from = 0, n = 0;
    // A nonzero first byte c covers the style and 2c - 3 property bytes, so 5 gives 7; a zero
    // moves the count to the next byte, where 5 gives 8.
    if (c != 0) {
        group->style = U16(t->page + at + 1);
        from = at + 3, n = 2 * c - 3;
    } else {
        group->style = U16(t->page + at + 2);
        from = at + 4, n = 2 * t->page[at + 1] - 2;
    }
    // A count of 1 comes out as -1 in the first form and becomes 0 here. The early return on at +
    // 4 keeps the upper limit from falling below 0.
    n = std::clamp(n, 0, kPage - 1 - from);
    std::copy(t->page + from, t->page + from + n, group->bytes);
    group->length = n;
    return 0;
}

}  // namespace txt::w97
