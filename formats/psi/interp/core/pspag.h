// The page index of a PostScript file: its structuring comments, the pages they cut the file
// into, and for one page the byte ranges that run it alone.
#pragma once
#include <vector>

#include "FFs.h"

enum { PS_DSC_ENTRIES = 1400, PS_DSC_SELECTION = 1400, PS_DSC_WINDOW = 8192 };
struct PsDscEntry {
    int64_t offset;  // of the line's first "%"
    int16_t kind;
};
struct PsPageIndex {
    PsManaged header;
    PsStream* source;
    int32_t selectedPage;
    int64_t fileSize;
    int64_t windowBase;
    unsigned char* window;
    int32_t windowPos;
    int32_t started;
    int32_t entryCount;
    PsDscEntry* entries;
    int32_t overflow;  // more structuring lines than the table holds
    int32_t resourceCount;
    uint16_t* resources;
    int32_t pageCount;  // negative: not for single pages; its magnitude is the best count known
    uint16_t* pageFirst;
    uint16_t* pageEntries;
    int32_t selectionLength;
    uint16_t* selection;
};
PsPageIndex* PS_OpenPageIndex(PsStream* s);
int32_t PS_PageCount(const PsPageIndex* x);
int32_t PS_PageRangeCount(PsPageIndex* x, int32_t page);
int32_t PS_PageRanges(PsPageIndex* x, int32_t page, int64_t* offsets, int64_t* lengths);
void PS_FreePageIndex(PsPageIndex* x);
int64_t PS_NextDscLine(PsPageIndex* x, char* buffer, int32_t n);

// A finished index kept outside the interpreter's memory: a later context over the same,
// unchanged file takes a copy instead of reading the file again.
struct PsPageIndexImage {
    int64_t fileSize = 0;
    int32_t pageCount = 0;
    std::vector<PsDscEntry> entries;  // with the closing sentinel
    std::vector<uint16_t> resources, pageFirst, pageEntries;
};
void PS_KeepPageIndex(const PsPageIndex* x, PsPageIndexImage* out);
PsPageIndex* PS_PageIndexFromImage(const PsPageIndexImage& image, PsStream* s);
