// File streams over the engine's storages, the counting PDF variant, and the opening of a
// PostScript input file (plain, DOS EPS section, segmented font file).
#include <cstring>
#include <vector>

#include "FFs.h"
#include "pspag.h"
#include "vx/flr.h"

// ---- the file glue: thin calls on the storage layer ----
OBJ_Object* psi_FileOpen(const char* name, int mode) {
    FLR_FileSpec spec;
    std::memset(&spec, 0, sizeof spec);
    if (std::strlen(name) >= FLR_FULLNAME_SIZE || FLR_SplitPath(name, spec.folder, spec.name) != 0) return nullptr;
    int32_t m = FLR_READ;
    if (mode == 2) m = FLR_CREATE;
    else if (mode == 6) m = FLR_APPEND;
    else if (mode == 3) m = FLR_READWRITE;
    else if (mode != 1) m = FLR_CREATE;
    OBJ_Object* h = nullptr;
    if (FLR_OpenFile(&spec, m | FLR_RANDOM, &h) != 0) return nullptr;
    return h;
}
int psi_FileGetc(OBJ_Object* h) {
    unsigned char b;
    return FLR_Read(h, &b, 1) == 1 ? b : -1;
}
int32_t psi_FileRead(OBJ_Object* h, void* buf, int32_t n) {
    const int32_t k = n > 0 ? FLR_Read(h, buf, n) : 0;
    return k > 0 ? k : 0;
}
int64_t psi_FileTell(OBJ_Object* h) {
    int32_t high = 0;
    const uint32_t low = uint32_t(FLR_Seek(h, 0, &high, FLR_SEEK_CUR));
    return int64_t(uint64_t(uint32_t(high)) << 32 | low);
}
int psi_FileSeek(OBJ_Object* h, int64_t offset, int origin) {
    int32_t high = int32_t(offset >> 32);
    const int32_t r = FLR_Seek(h, int32_t(uint32_t(offset)), &high, origin == 0 ? FLR_SEEK_SET : origin == 1 ? FLR_SEEK_CUR : FLR_SEEK_END);
    (void)r;
    return 0;
}
void psi_FileClose(OBJ_Object* h) { FLR_Close(h); }

namespace {
OBJ_Object* store(PsStream* s) { return static_cast<OBJ_Object*>(s->source); }

// Tagged binary protocol: control bytes dropped, byte 1 quotes the next.
bool commDropped(int c) { return c == 3 || c == 4 || c == 5 || c == 17 || c == 19 || c == 20 || c == 28; }
int fetch(PsStream* s) {
    for (;;) {
        int c = psi_FileGetc(store(s));
        if (c < 0 || s->commMode != 1) return c;
        if (commDropped(c)) continue;
        if (c != 1) return c;
        for (;;) {
            const int q = psi_FileGetc(store(s));
            if (q < 0) return -1;
            if (commDropped(q)) continue;
            if (std::strchr("ACDEQST[\\", q) && q) return q ^ 64;
            break;  // any other byte after the quote is dropped
        }
    }
}
int filePeek(PsStream* s) {
    if (s->pending > 0) return s->ahead[s->pending - 1];
    const int c = fetch(s);
    if (c < 0) return -1;
    s->ahead[0] = static_cast<unsigned char>(c);
    s->pending = 1;
    ++s->delivered;
    return c;
}
void fileAdvance(PsStream* s) {
    if (filePeek(s) >= 0) --s->pending;
}
void fileBackUp(PsStream* s) {
    if (s->pending == 0) {
        psi_FileSeek(store(s), -1, 1);
    } else if (psi_FileSeek(store(s), -1 - s->pending, 1) == 0) {
        s->pending = 0;  // the storage is stepped back over the pending bytes and one more
    }
}
int32_t filePeekAhead(PsStream* s, unsigned char* buf, int32_t n, int32_t skip) {
    int32_t k = 0, i = skip;
    for (; k < n && i < s->pending; ++i) buf[k++] = s->ahead[s->pending - 1 - i];
    int64_t ahead = i - s->pending;  // storage bytes to pass over first
    if (k < n) {
        unsigned char tmp[512];
        const int64_t want = ahead + (n - k);
        if (want > int64_t(sizeof tmp)) return k;
        const int32_t got = psi_FileRead(store(s), tmp, int32_t(want));
        psi_FileSeek(store(s), -got, 1);
        for (int64_t j = ahead; j < got; ++j) buf[k++] = tmp[j];
    }
    return k;
}
int32_t fileRead(PsStream* s, unsigned char* buf, int32_t n) {
    int32_t k = 0;
    while (k < n && s->pending > 0) buf[k++] = s->ahead[--s->pending];
    if (s->commMode == 1) {
        while (k < n) {
            const int c = fetch(s);
            if (c < 0) break;
            buf[k++] = static_cast<unsigned char>(c);
        }
    } else if (k < n) {
        k += psi_FileRead(store(s), buf + k, n - k);
    }
    return k;
}
int fileSeek(PsStream* s, int64_t offset, int origin) {
    if (origin == 1) offset -= s->pending;
    if (psi_FileSeek(store(s), offset, origin) != 0) return 0;
    s->pending = 0;
    return 1;
}
int64_t fileTell(PsStream* s) { return psi_FileTell(store(s)) - s->pending; }
int64_t fileSize(PsStream* s) {
    const int64_t at = psi_FileTell(store(s));
    psi_FileSeek(store(s), 0, 2);
    const int64_t n = psi_FileTell(store(s));
    psi_FileSeek(store(s), at, 0);
    return n;
}
int filePutc(PsStream* s, int b) {
    const unsigned char c = static_cast<unsigned char>(b);
    return FLR_Write(store(s), &c, 1) == 1;
}
int32_t fileWrite(PsStream* s, const unsigned char* buf, int32_t n) {
    const int32_t k = FLR_Write(store(s), buf, n);
    return k > 0 ? k : 0;
}
void fileFlushNone(PsStream*) {}
void fileClose(PsStream* s) {
    // The document storage is the PDF reader's: it stays open for the other streams over it.
    if (s->source && !s->sharedStorage) psi_FileClose(store(s));
    s->source = nullptr;
}
void* fileStorage(PsStream* s) { return s->source; }
void fileResetCount(PsStream* s) { s->delivered = 0; }
int32_t fileCount(PsStream* s) { return s->delivered; }

// The PDF file kind counts what it delivers from the storage; bytes it peeks at and gives
// back to the storage are not delivered.
int pdfPeek(PsStream* s) {
    if (s->pending > 0) return s->ahead[s->pending - 1];
    const int c = psi_FileGetc(store(s));
    if (c < 0) return -1;
    s->ahead[0] = static_cast<unsigned char>(c);
    s->pending = 1;
    ++s->delivered;
    return c;
}
void pdfAdvance(PsStream* s) {
    if (pdfPeek(s) >= 0) --s->pending;
}
int pdfGetc(PsStream* s) {
    if (s->pending > 0) return s->ahead[--s->pending];
    const int c = psi_FileGetc(store(s));
    if (c >= 0) ++s->delivered;
    return c;
}
int32_t pdfRead(PsStream* s, unsigned char* buf, int32_t n) {
    int32_t k = 0;
    while (k < n && s->pending > 0) buf[k++] = s->ahead[--s->pending];
    if (k < n) {
        const int32_t got = psi_FileRead(store(s), buf + k, n - k);
        s->delivered += got;
        k += got;
    }
    return k;
}
// Blanks (spaces too: "stream" lines often end in one) through the end of the line: after LF,
// or CR LF (one line end), the count of bytes consumed. Any other byte, also one after a lone
// CR, ends the call and stays to be read; the blanks and the CR before it stay consumed.
int32_t pdfSkipToLineEnd(PsStream* s) {
    int32_t n = 0;
    for (;;) {
        const int c = pdfPeek(s);
        if (c == 0 || c == 4 || c == 9 || c == 12 || c == 32) {
            --s->pending;
            ++n;
        } else if (c == 10) {
            --s->pending;
            return n + 1;
        } else if (c == 13) {
            --s->pending;
            ++n;
            if (pdfPeek(s) == 10) --s->pending;
            return n;
        } else {
            return n;
        }
    }
}

PsStream* openFile(const char* name, int mode, int kind) {
    // The document's own name reads through the document storage while the PDF reader has it
    // open.
    OBJ_Object* shared = g_ps && g_ps->documentStorage && name && std::strcmp(name, g_ps->documentPath) == 0
                             ? static_cast<OBJ_Object*>(g_ps->documentStorage)
                             : nullptr;
    OBJ_Object* h = shared ? shared : psi_FileOpen(name, mode);
    if (!h) return nullptr;
    PsStream* s = PS_NewStream(sizeof(PsStream), 2);
    if (!s) {
        if (!shared) psi_FileClose(h);
        return nullptr;
    }
    s->sharedStorage = shared ? 1 : 0;
    s->kind = kind;
    s->flags = uint8_t(mode == 6 ? 2 : mode & 3);
    s->source = h;
    s->peek = filePeek;
    s->advance = fileAdvance;
    s->backUp = fileBackUp;
    s->peekAhead = filePeekAhead;
    s->read = fileRead;
    s->seek = fileSeek;
    s->tell = fileTell;
    s->size = fileSize;
    s->putc = filePutc;
    s->write = fileWrite;
    s->flush = fileFlushNone;
    s->close = fileClose;
    s->storage = fileStorage;
    s->resetCount = fileResetCount;
    s->count = fileCount;
    return s;
}
}  // namespace

PsStream* PS_OpenFileStream(const char* name, int mode) { return openFile(name, mode, PSK_FILE); }

PsStream* pdf_OpenFileStream(const char* name, int mode) {
    PsStream* s = openFile(name, mode, PSK_PDFFILE);
    if (!s) return nullptr;
    s->peek = pdfPeek;
    s->advance = pdfAdvance;
    s->getc = pdfGetc;
    s->read = pdfRead;
    s->skipToLineEnd = pdfSkipToLineEnd;
    return s;
}

int (*PS_StreamExtentHook)(const void* record, int64_t* start, int64_t* length) = nullptr;

PsStream* PS_OpenSubFileRange(const char* name, int64_t start, int64_t length) {
    if (!name || start < 0) return nullptr;
    if (g_ps && g_ps->documentStorage && std::strcmp(name, g_ps->documentPath) == 0) {
        PsStream* s = pdf_OpenFileStream(name, 1);
        if (s && !s->seek(s, start, 0)) {
            PS_ReleaseStream(s);
            return nullptr;
        }
        return s;
    }
    PsStream* f = PS_OpenFileStream(name, 1);
    if (!f) return nullptr;
    const int64_t size = f->size(f);
    // Clipped to the file: a range past its end reads nothing.
    if (start > size) start = size;
    if (length <= 0 || length > size - start) length = size - start;
    PsStream* seg = PS_OpenOwnSegmentedStream(f, 1, &start, &length);
    PS_ReleaseStream(f);
    return seg;
}

PsStream* PS_OpenSubFileStream(const char* name, const void* record) {
    int64_t start = 0, length = 0;
    if (!PS_StreamExtentHook || !record || PS_StreamExtentHook(record, &start, &length) != 0) return nullptr;
    return PS_OpenSubFileRange(name, start, length);
}

void PS_SetCurrentFile(const char* name, void (*callback)()) {
    if (!g_ps) return;
    if (!name || !*name || std::strlen(name) > 255) {
        g_ps->currentFile[0] = 0;
        g_ps->progress = nullptr;
        return;
    }
    std::strcpy(g_ps->currentFile, name);
    g_ps->progress = callback;
}

PsStream* PS_OpenInputFile(const char* name, int32_t pageCount, void* pageIndex) {
    PsStream* f = PS_OpenFileStream(name, 1);
    if (!f) return nullptr;
    unsigned char h[12];
    const int32_t n = f->read(f, h, 12);
    const int64_t size = f->size(f);
    f->seek(f, 0, 0);
    if (n == 12 && h[0] == 0xC5 && h[1] == 0xD0 && h[2] == 0xD3 && h[3] == 0xC6) {
        // DOS EPS: only the PostScript section, clipped to the file.
        int64_t off = uint32_t(PS_GetInt32Low(h + 4)), len = uint32_t(PS_GetInt32Low(h + 8));
        if (off > size) off = size;
        if (len > size - off) len = size - off;
        PsStream* seg = PS_OpenOwnSegmentedStream(f, 1, &off, &len);
        PS_ReleaseStream(f);
        return seg;
    }
    if (n >= 6 && h[0] == 0x80 && (h[1] == 1 || h[1] == 2)) {
        // A segmented font file: the bodies of its text and binary segments, at most 16.
        int64_t offs[16], lens[16];
        int32_t count = 0;
        int64_t at = 0;
        while (count < 16 && at + 2 <= size) {
            unsigned char sh[6];
            f->seek(f, at, 0);
            if (f->read(f, sh, 2) != 2 || sh[0] != 0x80 || sh[1] == 3) break;
            if (f->read(f, sh + 2, 4) != 4 || (sh[1] != 1 && sh[1] != 2)) break;
            int64_t len = uint32_t(PS_GetInt32Low(sh + 2));
            if (len > size - (at + 6)) len = size - (at + 6);
            offs[count] = at + 6;
            lens[count] = len;
            ++count;
            at += 6 + len;
        }
        f->seek(f, 0, 0);
        if (count > 0) {
            PsStream* seg = PS_OpenOwnSegmentedStream(f, count, offs, lens);
            PS_ReleaseStream(f);
            return seg;
        }
    }
    f->seek(f, 0, 0);
    if (pageCount <= 0) return f;
    // One page with what precedes it: the ranges of the page index, given or made here.
    auto* index = static_cast<PsPageIndex*>(pageIndex);
    PsPageIndex* own = index ? nullptr : PS_OpenPageIndex(f);
    if (!index) index = own;
    const int32_t pages = PS_PageCount(index);
    const int32_t page = pageCount < pages ? pageCount : pages;
    PsStream* result = f;
    const int32_t ranges = page > 0 ? PS_PageRangeCount(index, page) : 0;
    if (ranges > 0) {
        std::vector<int64_t> at(static_cast<size_t>(ranges)), len(static_cast<size_t>(ranges));
        PS_PageRanges(index, page, at.data(), len.data());
        f->seek(f, 0, 0);
        if (PsStream* seg = PS_OpenOwnSegmentedStream(f, ranges, at.data(), len.data())) {
            PS_ReleaseStream(f);
            result = seg;
        }
    }
    if (own) PS_FreePageIndex(own);
    if (result == f) f->seek(f, 0, 0);
    return result;
}
