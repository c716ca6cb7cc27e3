// The page index: one pass over the file for its structuring comments and showpage words in
// a window of two halves, then the embedded documents, the resources, the page table and,
// for one page, the selection of entries that runs it.
#include "pspag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Turns a PostScript file into a table of entries, each a byte offset and a kind, and answers page
// requests as lists of byte ranges cut from it. PS_OpenPageIndex fills the window and runs scan;
// when scan finds the file usable, hideEmbedded, collectResources and buildPageTable follow in
// that order, since each depends on the kinds left by the step before. Resources, pages and the
// selection are stored as indexes into the entries, so the table must not be reordered or
// compacted. scan also writes what it learns about boxes, media and drivers into the shared
// context g_ps, where select reads the printer driver flag.
constexpr int32_t kHalf = PS_DSC_WINDOW / 2;

bool starts(const char* line, const char* text) { return std::strncmp(line, text, std::strlen(text)) == 0; }

void destroyIndex(PsManaged* m) {
    // The cast needs header to stay the first member of PsPageIndex. This also runs on half-built
    // indexes, so some of the pointers below can be null, as when a file has no resources.
    auto* x = reinterpret_cast<PsPageIndex*>(m);
    PS_Free(x->window);
    PS_Free(x->entries);
    PS_Free(x->resources);
    PS_Free(x->pageFirst);
    PS_Free(x->pageEntries);
    PS_Free(x->selection);
    PS_FreeObject(m);
}

// Call this after windowBase has moved. The half is zeroed first because the caller has just
// copied its old bytes down, and a short read or the end of the file would otherwise leave them to
// be scanned a second time.
void fillUpper(PsPageIndex* x) {
    std::memset(x->window + kHalf, 0, kHalf);
    const int64_t at = x->windowBase + kHalf;
    if (at >= x->fileSize) return;
    x->source->seek(x->source, at, 0);
    int32_t got = 0;
    // A stream may return fewer bytes than asked, so reading goes on until the half is full or a
    // read yields nothing.
    while (got < kHalf) {
        const int32_t k = x->source->read(x->source, x->window + kHalf + got, kHalf - got);
        if (k <= 0) break;
        got += k;
    }
}

// Overflow does not stop the scan. It sets a flag that makes PS_OpenPageIndex discard the whole
// index, so a truncated table is not used.
void addEntry(PsPageIndex* x, int64_t offset, int kind) {
    // One slot stays for the sentinel.
    if (x->entryCount >= PS_DSC_ENTRIES - 1) {
        x->overflow = 1;
        return;
    }
    x->entries[x->entryCount].offset = offset;
    x->entries[x->entryCount].kind = int16_t(kind);
    ++x->entryCount;
}

struct Kind {
    const char* text;
    int kind;
};
// Matching is by prefix, so text after the keyword does not matter. Later steps test these numbers
// directly: 0 and 1 in hideEmbedded, 6 and 7 for resources, 9 and 11 in buildPageTable. Kinds 12
// to 14, 16, 99 and 100 are assigned in scan itself.
const Kind kKinds[] = {
    {"%%BeginDocument", 0}, {"%%EndDocument", 1},  {"%%BeginData", 2},   {"%%EndData", 3},
    {"%%BeginBinary", 4},   {"%%EndBinary", 5},    {"%%BeginResource", 6}, {"%%EndResource", 7},
    {"%%BeginSetup", 8},    {"%%EndSetup", 9},     {"%%BeginProlog", 15}, {"%%EndProlog", 10},
    {"%%Trailer", 11},
};

// Returns 0 when the file can't be cut into pages, though pageCount may still hold a usable
// number. The window must already be loaded, because PS_NextDscLine reads the first bytes from
// there and not from the stream.
int scan(PsPageIndex* x) {
    PsContext* c = g_ps;
    unsigned char head[10] = {0};
    x->source->seek(x->source, 0, 0);
    const int32_t hn = x->source->read(x->source, head, 10);
    x->source->seek(x->source, 0, 0);
    static const unsigned char kPreview[8] = {0xC5, 0xD0, 0xD3, 0xC6, 0x1E, 0, 0, 0};
    // A file with this prefix starts at one page, which keeps the showpage tally at the end from
    // replacing the count.
    x->pageCount = hn >= 8 && std::memcmp(head, kPreview, 8) == 0 ? 1 : 0;
    const bool header = hn == 10 && std::memcmp(head, "%!PS-Adobe", 10) == 0;
    int32_t showpages = 0, pageLines = 0, pageTrailers = 0, pagesLines = 0;
    bool endComments = false;
    int result = 1;
    c->boundingBoxPresent = 0;
    char line[256];
    for (;;) {
        const int64_t at = PS_NextDscLine(x, line, int32_t(sizeof line));
        if (at < 0) break;
        bool matched = false;
        for (const Kind& k : kKinds)
            if (starts(line, k.text)) {
                addEntry(x, at, k.kind);
                matched = true;
                break;
            }
        if (matched) continue;
        // Box and media values count only within the first 1024 bytes of a file with the header,
        // before %%EndComments. Later ones, such as those of an embedded file, leave the context
        // alone.
        const bool early = !endComments && at < 1024 && header;
        if (starts(line, "%%Page:")) {
            addEntry(x, at, 12);
            ++pageLines;
        } else if (starts(line, "%%PageTrailer")) {
            addEntry(x, at, 13);
            ++pageTrailers;
        } else if (starts(line, "%%EndComments")) {
            endComments = true;
        } else if (starts(line, "%%BoundingBox:")) {
            float b[4];
            // The value starts at character 14, just past the colon. All four numbers must parse
            // before the context is touched, so a malformed line leaves an earlier box in place.
            if (!starts(line, "%%BoundingBox: (atend") && early &&
                std::sscanf(line + 14, "%f %f %f %f", &b[0], &b[1], &b[2], &b[3]) == 4) {
                std::memcpy(c->boundingBox, b, sizeof b);
                c->boundingBoxPresent = 1;
                addEntry(x, at, 14);
            }
        } else if (starts(line, "%%DocumentPaperSizes:") || starts(line, "%%DocumentMedia:")) {
            float w, h;
            char name[64];
            if (early && starts(line, "%%DocumentMedia:") &&
                std::sscanf(line + 16, "%63s %f %f", name, &w, &h) == 3) {
                c->mediaWidth = w;
                c->mediaHeight = h;
            }
        } else if (starts(line, "showpage")) {
            ++showpages;
        } else if (starts(line, "%%Start")) {
            // The made-up first line from PS_NextDscLine lands here and gives entry 0 the offset
            // 0, so the bytes ahead of the first real comment belong to a range too.
            addEntry(x, at, 99);
        } else if (starts(line, "%%Creator: Pro/ENGINEER")) {
            result = 0;
        } else if (starts(line, "%%Creator: ADOBEPS4.DRV")) {
            c->printerDriver = 1;
        } else if (starts(line, "%%Creator: PSCRIPT.DRV") || starts(line, "%%Creator: Windows NT ")) {
            // Kind 100 makes PS_OpenPageIndex negate the page count at the end, which turns off
            // single pages.
            addEntry(x, at, 100);
        } else if (starts(line, "%%PageOrder:")) {
            if (std::strstr(line, "Special")) c->specialPageOrder = 1;
        } else if (starts(line, "%%Pages:")) {
            // A deferred count adds nothing here; the %%Pages: line with the real number, usually
            // near the end of the file, makes the entry.
            if (!std::strstr(line, "(atend)")) {
                ++pagesLines;
                addEntry(x, at, 16);
            }
        }
    }
    // The sentinel sits at the file size, so the last real entry gets its length by the same
    // subtraction as the others. entryCount does not include it.
    x->entries[x->entryCount].offset = x->fileSize;
    x->entries[x->entryCount].kind = -1;
    // Page comments with neither page trailers nor a stated %%Pages: count are not relied on for
    // cutting.
    if (pageTrailers == 0 && pageLines >= 1 && pagesLines == 0) result = 0;
    // Seven showpage words and no preview prefix give -7: a count to report, but no pages to
    // select.
    if (x->pageCount == 0) x->pageCount = -showpages;
    return result;
}

// Sets every entry from a %%BeginDocument to its matching end to kind -1, so that page comments
// inside don't cut the outer file. The entries keep their offsets and still serve as ranges. Kinds
// 0 0 1 1 take the depth to 2 and back to 0, and all four are hidden. A missing end returns false,
// which rejects the file.
bool hideEmbedded(PsPageIndex* x) {
    for (int32_t i = 0; i < x->entryCount; ++i) {
        if (x->entries[i].kind != 0) continue;
        int32_t depth = 1, j = i + 1;
        for (; j < x->entryCount && depth > 0; ++j) {
            if (x->entries[j].kind == 0) ++depth;
            else if (x->entries[j].kind == 1) --depth;
        }
        if (depth > 0) return false;
        for (int32_t k = i; k < j; ++k) x->entries[k].kind = -1;
        i = j - 1;
    }
    return true;
}

// Lists the entries from each %%BeginResource up to, but not including, its %%EndResource; a begin
// at 4 and an end at 6 list 4 and 5. The first pass counts and the second fills, so both must walk
// the entries alike. Returns false for a resource that is not closed.
bool collectResources(PsPageIndex* x) {
    int32_t n = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        int32_t listed = 0;
        for (int32_t i = 0; i < x->entryCount; ++i) {
            if (x->entries[i].kind != 6) continue;
            int32_t j = i + 1;
            while (j < x->entryCount && x->entries[j].kind != 7) ++j;
            if (j >= x->entryCount) return false;
            for (int32_t k = i; k < j; ++k) {
                if (pass == 1) x->resources[listed] = uint16_t(k);
                ++listed;
            }
        }
        if (pass == 0) {
            n = listed;
            if (n == 0) return true;
            x->resources = static_cast<uint16_t*>(PS_Calloc(sizeof(uint16_t) * size_t(n)));
            if (!x->resources) return false;
        }
    }
    x->resourceCount = n;
    return true;
}

// Page n takes slot n - 1: its first entry in pageFirst and its number of entries in pageEntries.
// With no page comments or trailers left it succeeds without a table and keeps the count from
// scan.
bool buildPageTable(PsPageIndex* x) {
    int32_t P = 0, T = 0, first12 = -1, first9 = -1;
    bool pagesLine = false;
    for (int32_t i = 0; i < x->entryCount; ++i) {
        const int k = x->entries[i].kind;
        if (k == 12) {
            ++P;
            if (first12 < 0) first12 = i;
        } else if (k == 13) {
            ++T;
        } else if (k == 16) {
            pagesLine = true;
        } else if (k == 9 && first9 < 0) {
            first9 = i;
        }
    }
    // A stated page count stands in for missing trailers, so such a file passes the T == 0 test
    // below.
    if (T == 0 && pagesLine) T = P;
    const int32_t pages = P > T ? P : T;
    if (pages == 0) return true;
    x->pageCount = pages;
    x->pageFirst = static_cast<uint16_t*>(PS_Calloc(sizeof(uint16_t) * size_t(pages + 2)));
    x->pageEntries = static_cast<uint16_t*>(PS_Calloc(sizeof(uint16_t) * size_t(pages + 2)));
    if (!x->pageFirst || !x->pageEntries) return false;
    int32_t start = first12 >= 0 ? first12 : first9;
    if (T == 0 || start < 0) return false;
    int32_t closed = 0;
    // Writing stops at the end of the arrays but counting goes on, so surplus pages show up as a
    // mismatch in the final comparison.
    auto close = [&](int32_t at) {
        if (closed < pages + 2) {
            x->pageFirst[closed] = uint16_t(start);
            x->pageEntries[closed] = uint16_t(at - start);
        }
        ++closed;
        start = at;
    };
    bool trailerState = false;
    int32_t i = start + 1;
    for (; i < x->entryCount; ++i) {
        const int k = x->entries[i].kind;
        if (k == 11 && trailerState) break;
        if (k == 12) {
            close(i);
        } else if (k == 13) {
            // A trailer belongs to its page, so the page runs on to the next %%Page:. Setting i to
            // that entry keeps it from closing the page twice. For kinds 12 13 12 13 11 the first
            // page gets two entries; the second closes at its own trailer with one, and that
            // trailer begins the tail that select appends to every page.
            int32_t j = i + 1;
            while (j < x->entryCount && x->entries[j].kind != 12) ++j;
            if (j < x->entryCount) {
                close(j);
                i = j;
            } else {
                close(i);  // a provisional page follows
                trailerState = true;
            }
        }
    }
    if (i >= x->entryCount && !trailerState) close(x->entryCount);
    return closed == pages;
}

// Builds the entry list in file order: what precedes page one, what earlier pages must still
// supply, the page itself, then everything after the last page. PS_PageRangeCount has already
// checked that page is in range and that the page table exists.
bool select(PsPageIndex* x, int32_t page) {
    if (x->selectionLength > 0) return true;
    if (!x->selection) {
        x->selection = static_cast<uint16_t*>(PS_Calloc(sizeof(uint16_t) * PS_DSC_SELECTION));
        if (!x->selection) return false;
    }
    int32_t n = 0;
    bool full = false;
    auto add = [&](int32_t e) {
        if (n >= PS_DSC_SELECTION) full = true;
        else x->selection[n++] = uint16_t(e);
    };
    const int32_t s1 = x->pageFirst[0], sp = x->pageFirst[page - 1], np = x->pageEntries[page - 1];
    const int32_t last = x->pageCount - 1;
    const int32_t trailer = x->pageFirst[last] + x->pageEntries[last];
    const int32_t L = x->resourceCount > 0 ? x->resources[x->resourceCount - 1] : 0;
    if (!g_ps->printerDriver) {
        for (int32_t e = 0; e < s1; ++e) add(e);
        // Skipped pages still contribute their resources, since a later page may use what they
        // define. Here the %%EndResource entry is included. If page one starts at entry 5 and the
        // wanted page at 9, entries 5 to 8 are searched.
        for (int32_t e = s1; e < sp; ++e) {
            if (x->entries[e].kind != 6) continue;
            int32_t k = e;
            for (; k < sp; ++k) {
                add(k);
                if (x->entries[k].kind == 7) break;
            }
            e = k;
        }
        for (int32_t e = sp; e < sp + np; ++e) add(e);
    } else {
        // In this mode everything ahead of the last listed resource entry is kept, earlier pages
        // included. The page then starts at sp or L, whichever is greater, so nothing already
        // added is repeated: with sp 9, np 3 and L 10, entries 0 to 9 are followed by 10 and 11.
        for (int32_t e = 0; e < L; ++e) add(e);
        for (int32_t e = L; e < s1; ++e) add(e);
        for (int32_t e = sp > L ? sp : L; e < sp + np; ++e) add(e);
    }
    for (int32_t e = trailer; e < x->entryCount; ++e) add(e);
    if (full) {
        x->selectionLength = -1;  // too long: the page has no usable ranges
        return false;
    }
    x->selectionLength = n;
    x->selectedPage = page;
    return true;
}
}  // namespace

// Returns the file offset of the next structuring line or showpage word and copies its text, cut
// to n - 1 characters, into buffer; -1 means the end. The search starts in the lower half alone,
// while the upper half lets a match or its text run across the boundary.
int64_t PS_NextDscLine(PsPageIndex* x, char* buffer, int32_t n) {
    if (!x->started) {
        x->started = 1;
        std::snprintf(buffer, size_t(n), "%%%%Start");
        return 0;
    }
    unsigned char* w = x->window;
    for (;;) {
        const int64_t left = x->fileSize - x->windowBase;
        // For a 10000 byte file the window bases are 0, 4096 and 8192, and the last limit is 1808.
        const int32_t limit = int32_t(left < kHalf ? left : kHalf);
        int32_t p = x->windowPos, start = -1;
        bool word = false;
        for (; p < limit; ++p) {
            const unsigned char b = w[p];
            // The line break is part of the match, so a comment that begins the upper half is
            // found from the lower half's last byte. After the slide that break is gone and the
            // comment is not reported again.
            if ((b == '\n' || b == '\r' || b == '\f') && w[p + 1] == '%' && w[p + 2] == '%') {
                start = p + 1;
                break;
            }
            if (b == 's' && std::memcmp(w + p, "showpage", 8) == 0 && (p == 0 || w[p - 1] != '%')) {
                start = p;
                word = true;
                break;
            }
        }
        if (start < 0) {
            x->windowBase += limit;
            if (x->windowBase >= x->fileSize) return -1;
            std::memmove(w, w + kHalf, kHalf);
            fillUpper(x);
            x->windowPos = 0;
            continue;
        }
        int32_t end = start;
        const int64_t fileEnd = x->fileSize - x->windowBase;
        while (end < PS_DSC_WINDOW && end < fileEnd && w[end] != '\n' && w[end] != '\r' &&
               !(word && w[end] == ' '))
            ++end;
        int32_t k = end - start;
        if (k > n - 1) k = n - 1;
        std::memcpy(buffer, w + start, size_t(k));
        buffer[k] = 0;
        // The position moves past the full text even when the copy was cut, and by at least one
        // byte, so the search can't stall.
        x->windowPos = end > start ? end : start + 1;
        return x->windowBase + start;
    }
}

// The stream must be readable and seekable and must outlive the index, which keeps the pointer and
// does not close it. Returns null if the file can't be indexed or memory runs out.
PsPageIndex* PS_OpenPageIndex(PsStream* s) {
    if (!s || !s->readable(s) || !s->seekable(s)) return nullptr;
    // Fields such as started, windowBase and entryCount are used without being set here, so this
    // relies on zeroed memory from PS_NewObject.
    auto* x = reinterpret_cast<PsPageIndex*>(PS_NewObject(sizeof(PsPageIndex), destroyIndex));
    if (!x) return nullptr;
    x->source = s;
    s->seek(s, 0, 0);
    x->fileSize = s->size(s);
    x->window = static_cast<unsigned char*>(PS_Calloc(PS_DSC_WINDOW + 8));
    x->entries = static_cast<PsDscEntry*>(PS_Calloc(sizeof(PsDscEntry) * PS_DSC_ENTRIES));
    if (!x->window || !x->entries || x->fileSize < 0) {
        PS_FreePageIndex(x);
        return nullptr;
    }
    g_ps->dscConforming = 0;
    unsigned char first[256] = {0};
    const int32_t got = s->read(s, first, 255);
    s->seek(s, 0, 0);
    for (int32_t i = 0; i < got && i < 254; ++i) {
        if (first[i] == '\n' || first[i] == '\r') break;
        if (first[i] != '%') continue;
        // Only the first percent sign on the first line is tested, so other bytes may precede it.
        // The bound keeps the 11 byte comparison inside the buffer.
        if (i < 245 && std::memcmp(first + i, "%!PS-Adobe-", 11) == 0) g_ps->dscConforming = 1;
        break;
    }
    int32_t read = 0;
    while (read < PS_DSC_WINDOW) {
        const int32_t k = s->read(s, x->window + read, PS_DSC_WINDOW - read);
        if (k <= 0) break;
        read += k;
    }
    const int usable = scan(x);
    if (x->overflow) {
        PS_FreePageIndex(x);
        return nullptr;
    }
    if (!usable) {
        // The index survives just to report its count. It has no page table, so PS_PageRangeCount
        // answers 0 for every page.
        if (x->pageCount != 0) return x;
        PS_FreePageIndex(x);
        return nullptr;
    }
    if (!hideEmbedded(x) || !collectResources(x) || !buildPageTable(x) || x->pageCount == 0) {
        PS_FreePageIndex(x);
        return nullptr;
    }
    for (int32_t i = 0; i < x->entryCount; ++i)
        if (x->entries[i].kind == 100 && x->pageCount > 0) {
            x->pageCount = -x->pageCount;
            break;
        }
    return x;
}

int32_t PS_PageCount(const PsPageIndex* x) { return x ? x->pageCount : 0; }

int32_t PS_PageRangeCount(PsPageIndex* x, int32_t page) {
    if (!x || page < 1 || page > x->pageCount || !x->pageFirst) return 0;
    // One index serves one page: after page 2 has been selected, a request for page 3 gets 0.
    if (x->selectionLength != 0 && x->selectedPage != page) return 0;  // built once
    if (!select(x, page)) return 0;
    return x->selectionLength;
}

// Both arrays need room for the number that PS_PageRangeCount returns for the same page. Entries
// at offsets 100 and 250 give the first a length of 150; neighbouring ranges are not merged.
int32_t PS_PageRanges(PsPageIndex* x, int32_t page, int64_t* offsets, int64_t* lengths) {
    const int32_t n = PS_PageRangeCount(x, page);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t e = x->selection[i];
        offsets[i] = x->entries[e].offset;
        lengths[i] = x->entries[e + 1].offset - x->entries[e].offset;
    }
    return n;
}

void PS_FreePageIndex(PsPageIndex* x) {
    if (x) destroyIndex(&x->header);
}

void PS_KeepPageIndex(const PsPageIndex* x, PsPageIndexImage* out) {
    out->fileSize = x->fileSize;
    out->pageCount = x->pageCount;
    out->entries.assign(x->entries, x->entries + x->entryCount + 1);
    out->resources.assign(x->resources, x->resources + (x->resources ? x->resourceCount : 0));
    // The count may have been negated after the table was built, so its magnitude gives the size,
    // plus the two spare slots allocated with it.
    const size_t table = x->pageFirst ? size_t(x->pageCount < 0 ? -x->pageCount : x->pageCount) + 2 : 0;
    out->pageFirst.assign(x->pageFirst, x->pageFirst + table);
    out->pageEntries.assign(x->pageEntries, x->pageEntries + (x->pageEntries ? table : 0));
}

PsPageIndex* PS_PageIndexFromImage(const PsPageIndexImage& image, PsStream* s) {
    // An image holds at least the sentinel, and no more entries than the fixed table allocated
    // below.
    if (!s || image.entries.empty() || image.entries.size() > PS_DSC_ENTRIES) return nullptr;
    auto* x = reinterpret_cast<PsPageIndex*>(PS_NewObject(sizeof(PsPageIndex), destroyIndex));
    if (!x) return nullptr;
    x->source = s;
    x->fileSize = image.fileSize;
    x->window = static_cast<unsigned char*>(PS_Calloc(PS_DSC_WINDOW + 8));
    x->entries = static_cast<PsDscEntry*>(PS_Calloc(sizeof(PsDscEntry) * PS_DSC_ENTRIES));
    auto copy = [](const std::vector<uint16_t>& v) -> uint16_t* {
        if (v.empty()) return nullptr;
        auto* p = static_cast<uint16_t*>(PS_Calloc(sizeof(uint16_t) * v.size()));
        if (p) std::memcpy(p, v.data(), sizeof(uint16_t) * v.size());
        return p;
    };
    x->resources = copy(image.resources);
    x->pageFirst = copy(image.pageFirst);
    x->pageEntries = copy(image.pageEntries);
    if (!x->window || !x->entries || (!image.resources.empty() && !x->resources) ||
        (!image.pageFirst.empty() && !x->pageFirst) || (!image.pageEntries.empty() && !x->pageEntries)) {
        PS_FreePageIndex(x);
        return nullptr;
    }
    std::memcpy(x->entries, image.entries.data(), sizeof(PsDscEntry) * image.entries.size());
    x->entryCount = int32_t(image.entries.size()) - 1;
    // With started set and the window placed at the end of the file, PS_NextDscLine returns -1 at
    // once instead of scanning the empty window.
    x->started = 1;
    x->windowBase = x->fileSize;
    x->resourceCount = int32_t(image.resources.size());
    x->pageCount = image.pageCount;
    return x;
}
