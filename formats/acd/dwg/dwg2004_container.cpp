// The R2004 paged container. A read never trusts a stored count, size or offset: each is held
// against the bytes it was read from and against the file before anything is allocated or
// read, and the page map grows geometrically.
#include "dwg2004_container.h"
#include "cbuffer.h"
#include "dwgparse_releases.h"
#include "vx/flr.h"
#include "driver/acd_driver.h"

#include <stdio.h>
#include <string.h>

namespace {

// Opens a paged R2004 drawing and serves its decompressed contents as a stream of bits and bytes.
// The file header, the masked second header, the page map and the section map are read in that
// order, each needing what the one before it found. After that a named section can be opened, and
// reads pull in its pages on demand through a small ring of slots. The state field decides which
// call may come next, and the shared bit position and stream length say where a read stands and
// where it must stop.
constexpr uint32_t kSlot = DWG2004_SLOT_SIZE, kPage = DWG2004_PAGE_SIZE;

// Builds the word byte by byte, low byte first, so p needs no alignment and the host's byte order
// does not matter: 10 02 00 00 gives 0x210.
uint32_t word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// n bytes at a file offset: 0, or -1 for bytes the file does not hold.
int32_t readAt(Dwg2004Container& c, uint64_t offset, void* out, uint32_t n) {
    // The offset is tested first so that the subtraction cannot wrap. With a 100-byte file, 20
    // bytes at 90 are refused because 10 remain.
    if (!c.file || offset > c.fileSize || n > c.fileSize - offset) return -1;
    // The seek takes the offset in two halves: 0x100000010 goes as high 1 and low 0x10.
    int32_t high = int32_t(offset >> 32);
    if (FLR_Seek(c.file, int32_t(uint32_t(offset)), &high, FLR_SEEK_SET) < 0) return -1;
    return n == 0 || FLR_Read(c.file, out, int32_t(n)) == int32_t(n) ? 0 : -1;
}

// Forgets what the slots hold but keeps their buffers for reuse. With current at -1 the next
// takeSlot starts again at slot 0.
void emptySlots(Dwg2004Container& c) {
    for (Dwg2004Slot& s : c.slots) s.start = -1, s.length = 0;
    c.current = -1;
}

// The next slot in turn, holding at least n bytes (grown when a system page needs more).
int32_t takeSlot(Dwg2004Container& c, uint32_t n) {
    // Slots are reused in a ring, so taking one discards what it held. Pointers into a slot's data
    // stay good only until that slot is taken again.
    const int32_t i = (c.current + 1) % DWG2004_SLOTS;
    Dwg2004Slot& s = c.slots[i];
    const uint32_t want = n > kSlot ? n : kSlot;
    if (!s.data || uint32_t(s.capacity) < want) {
        void* grown = s.data ? acd_ReAlloc(s.data, want, 1) : acd_Alloc(want, 1);
        if (!grown) return DWG2004_NO_MEMORY;
        s.data = static_cast<uint8_t*>(grown);
        s.capacity = int32_t(want);
    }
    // The slot stays marked empty until the caller has filled it, so a failed read leaves nothing
    // that locate could find.
    s.start = -1, s.length = 0;
    c.current = i;
    return i;
}

// The page arrays go before the array that points to them. The open section points into that array
// too, so it is cleared along with it.
void freeSections(Dwg2004Container& c) {
    for (uint32_t i = 0; i < c.sectionCount; ++i)
        if (c.sections[i].pages) acd_Free(c.sections[i].pages);
    if (c.sections) acd_Free(c.sections);
    c.sections = nullptr, c.sectionCount = 0, c.open = nullptr;
}

// The slot holding a logical offset of the open page or section, loading the section's page
// when none does; -1 when no page can give it.
int32_t locate(Dwg2004Container& c, uint64_t offset);

// Finds the page covering the offset, reads its packed bytes into one slot and decompresses them
// into another, which becomes current. A negative return means no data, and an allocation failure
// passes through as its own code.
int32_t loadPage(Dwg2004Container& c, uint64_t offset) {
    Dwg2004Section* s = c.open;
    if (!s) return -1;
    // The page starting last at or before the offset: a page shorter than the page size is
    // followed by the next one, not read past.
    Dwg2004SectionPage* page = nullptr;
    // Testing offset against the start first keeps the unsigned difference from wrapping. Of two
    // pages with the same start, the first listed wins.
    for (uint32_t i = 0; i < s->pageCount; ++i)
        if (offset >= s->pages[i].start && offset - s->pages[i].start < kPage && (!page || s->pages[i].start > page->start))
            page = &s->pages[i];
    // The map must be asked first: cBuffer_PageOffset answers an unknown number with the end of
    // the last page, not with an error.
    if (!page || page->failed || !cBuffer_HasPage(&c, page->number)) return -1;
    const uint64_t at = cBuffer_PageOffset(&c, page->number);
    uint8_t head[32];
    if (readAt(c, at, head, sizeof head) != 0) return -1;
    // The header unmasks with the page's own file offset; its words are read and not used.
    (void)head;
    // A stored size above the slot size is cut to it, so one damaged entry cannot force a huge
    // scratch buffer.
    const uint32_t size = page->dataSize < kSlot ? page->dataSize : kSlot;
    const int32_t dest = takeSlot(c, DWG2004_PAGE_SIZE);
    if (dest < 0) return dest;
    const int32_t scratch = takeSlot(c, size);
    if (scratch < 0) return scratch;
    int32_t written = 0;
    const bool ok = readAt(c, at + 32, c.slots[scratch].data, size) == 0 &&
                    cBuffer_Decompress(c.slots[scratch].data, int32_t(size), c.slots[dest].data, DWG2004_PAGE_SIZE, &written) == 0;
    c.slots[scratch].start = -1;
    // Going back to dest makes the slot after it, the spent scratch, the next one taken, so packed
    // bytes do not push out a further page.
    c.current = dest;
    if (!ok) {
        // Objects on it are skipped: every later read of it fails at once.
        page->failed = 1;
        return -1;
    }
    // Only the bytes the page gave: past them is a hole no page holds.
    c.slots[dest].start = int64_t(page->start);
    // With a start of 1000 and 300 bytes written, 1000 to 1299 can be served from the slot. A
    // request for 1400 fails below, though the page stays loaded for other offsets.
    c.slots[dest].length = written;
    if (offset - page->start >= uint64_t(written)) return -1;
    return dest;
}

int32_t locate(Dwg2004Container& c, uint64_t offset) {
    // The search begins at the current slot, since consecutive reads mostly fall in the same page,
    // and then goes once around the ring.
    for (int32_t k = 0; k < DWG2004_SLOTS; ++k) {
        const int32_t i = ((c.current < 0 ? 0 : c.current) + k) % DWG2004_SLOTS;
        const Dwg2004Slot& s = c.slots[i];
        if (s.start >= 0 && offset >= uint64_t(s.start) && offset - uint64_t(s.start) < uint64_t(s.length)) {
            c.current = i;
            return i;
        }
    }
    // Headers and system pages lie whole in one slot, so a miss there is final. Only an open
    // section has further pages to load.
    return c.state == DWG2004_SECTION ? loadPage(c, offset) : -1;
}

} // namespace

extern "C" {

// Returns 0 for a match and -1 otherwise, also for a null file, whose size counts as 0. The local
// container takes no slot, so nothing needs freeing.
int32_t dwg2004_IsR2004File(OBJ_Object* file) {
    Dwg2004Container c{};
    c.file = file;
    c.fileSize = file ? dwg_FileSize(file) : 0;
    char v[6];
    if (readAt(c, 0, v, 6) != 0) return -1;
    return memcmp(v, "AC1018", 6) == 0 || memcmp(v, "AC1800", 6) == 0 ? 0 : -1;
}

// Frees all that the container owns, but does not close the file. The state left here is refused
// by the open calls until cBuffer_Attach sets it to closed.
void cBuffer_Reset(Dwg2004Container* c) {
    for (Dwg2004Slot& s : c->slots) {
        if (s.data) acd_Free(s.data);
        s = Dwg2004Slot{nullptr, 0, -1, 0};
    }
    if (c->pageMap) acd_Free(c->pageMap);
    c->pageMap = nullptr, c->pageMapCount = c->pageMapCapacity = 0;
    freeSections(*c);
    c->current = -1, c->openSystem = -1, c->openName[0] = 0;
    c->streamLength = 0, c->bitPosition = 0;
    c->state = DWG2004_RESET;
}

void cBuffer_Attach(Dwg2004Container* c, OBJ_Object* file) {
    // The old buffers must be freed before the memset wipes their pointers. The container must
    // therefore be zeroed or already in use when it comes here, since Reset frees whatever
    // pointers it finds.
    cBuffer_Reset(c);
    memset(c, 0, sizeof *c);
    for (Dwg2004Slot& s : c->slots) s.start = -1;
    c->current = -1, c->openSystem = -1;
    c->file = file;
    c->fileSize = file ? dwg_FileSize(file) : 0;
    c->state = DWG2004_CLOSED;
}

// Ends the current stream but keeps the page map, the sections and the slot buffers. The state is
// left as it was, because the next open call checks it to see which step came before. With the
// stream length at 0, reads fail until something is opened.
int32_t cBuffer_Close(Dwg2004Container* c) {
    emptySlots(*c);
    c->open = nullptr, c->openName[0] = 0, c->openSystem = -1;
    c->streamLength = 0, c->bitPosition = 0;
    return 0;
}

int32_t cBuffer_OpenFileHeader(Dwg2004Container* c) {
    if (c->state != DWG2004_CLOSED) return -1;
    const int32_t i = takeSlot(*c, 128);
    if (i < 0) return i;
    uint8_t* h = c->slots[i].data;
    if (readAt(*c, 0, h, 128) != 0) return -1;
    memcpy(c->version, h, 6), c->version[6] = 0;
    if (strcmp(c->version, "AC1018") != 0 && strcmp(c->version, "AC1800") != 0) return -1;
    // Two bytes, low one first: E4 04 gives 0x04E4, or 1252.
    c->codePage = uint16_t(h[0x13] | h[0x14] << 8);
    c->securityFlags = word(h + 0x18);
    c->slots[i].start = 0, c->slots[i].length = 128;
    c->streamLength = 128, c->bitPosition = 0;
    c->state = DWG2004_FILE_HEADER;
    return 0;
}

int32_t cBuffer_OpenSecondHeader(Dwg2004Container* c) {
    if (c->state != DWG2004_FILE_HEADER) return -1;
    const int32_t i = takeSlot(*c, 108);
    if (i < 0) return i;
    uint8_t* h = c->slots[i].data;
    if (readAt(*c, 0x80, h, 108) != 0) return -1;
    // The header is masked with a running generator whose 32-bit wraparound is part of the
    // sequence. The first step gives 2745024, and its bits from 16 up give 0x29 for byte 0. The
    // bytes are unmasked in place, so this must finish before any field is taken from h.
    uint32_t x = 1;
    for (int k = 0; k < 108; ++k) {
        x = x * 214013u + 2531011u;
        h[k] ^= uint8_t(x >> 16);
    }
    memcpy(c->fileId, h, 12), c->fileId[12] = 0;
    for (int k = 0; k < 3; ++k) c->gaps[k] = word(h + 0x18 + 4 * k);
    c->lastPageId = word(h + 0x28);
    c->lastPageEnd = word(h + 0x2C);
    c->secondHeaderAddress = word(h + 0x34);
    c->gapAmount = word(h + 0x3C);
    c->pageAmount = word(h + 0x40);
    c->pageMapId = word(h + 0x50);
    // The stored address counts from 0x100, so 0x400 means file offset 0x500. Widening before the
    // addition keeps a large address from wrapping.
    c->pageMapOffset = uint64_t(word(h + 0x54)) + 0x100;
    c->sectionMapId = word(h + 0x5C);
    c->sectionPageArraySize = word(h + 0x60);
    c->gapArraySize = word(h + 0x64);
    (void)word(h + 0x68);   // the checksum is not verified
    c->slots[i].start = 0, c->slots[i].length = 108;
    c->streamLength = 108, c->bitPosition = 0;
    c->state = DWG2004_SECOND_HEADER;
    return 0;
}

// Opens the page map (0) at the address from the second header, or the section map (1) by its page
// number. The second needs the page map already loaded, since its offset is looked up there.
int32_t cBuffer_OpenSystemPage(Dwg2004Container* c, int32_t which) {
    if (c->state != DWG2004_SECOND_HEADER && c->state != DWG2004_SYSTEM_PAGE) return -1;
    if (which != 0 && which != 1) return -1;
    if (which == 1 && !cBuffer_HasPage(c, int32_t(c->sectionMapId))) return -1;
    const uint64_t at = which == 0 ? c->pageMapOffset : cBuffer_PageOffset(c, int32_t(c->sectionMapId));
    uint8_t head[20];
    if (readAt(*c, at, head, sizeof head) != 0) return -1;
    // The header read above proved that at + 20 lies within the file, so the subtraction in the
    // next test cannot wrap.
    const uint32_t decompressed = word(head + 4), compressed = word(head + 8);
    // Bounded by the file: a system page larger than the slot grows it, up to the file's size.
    if (compressed > c->fileSize - (at + 20) || decompressed > (c->fileSize > kSlot ? c->fileSize : uint64_t(kSlot)))
        return -1;
    emptySlots(*c);
    const int32_t dest = takeSlot(*c, decompressed);
    if (dest < 0) return dest;
    const int32_t scratch = takeSlot(*c, compressed);
    if (scratch < 0) return scratch;
    int32_t written = 0;
    const bool ok = readAt(*c, at + 20, c->slots[scratch].data, compressed) == 0 &&
                    cBuffer_Decompress(c->slots[scratch].data, int32_t(compressed), c->slots[dest].data,
                                       int32_t(decompressed), &written) == 0;
    c->slots[scratch].start = -1;
    c->current = dest;
    if (!ok) return -1;
    c->slots[dest].start = 0, c->slots[dest].length = int32_t(decompressed);
    c->streamLength = decompressed, c->bitPosition = 0;
    c->openSystem = which;
    c->state = DWG2004_SYSTEM_PAGE;
    return 0;
}

// Closes whatever is open even when it is not the page named; the mismatch shows only in the
// result. The state stays at system page, which lets the section map or a section be opened next.
int32_t cBuffer_CloseSystemPage(Dwg2004Container* c, int32_t which) {
    const int32_t r = c->state == DWG2004_SYSTEM_PAGE && c->openSystem == which ? 0 : -1;
    cBuffer_Close(c);
    return r;
}

int32_t cBuffer_ReadPageMap(Dwg2004Container* c) {
    int32_t r = cBuffer_OpenSystemPage(c, 0);
    if (r != 0) return r;
    const Dwg2004Slot& s = c->slots[c->current];
    const uint8_t* p = s.data;
    const uint32_t n = uint32_t(s.length);
    // Entries store sizes, not offsets, so each offset is the sum of the sizes before it. Sizes
    // 0x80 and 0x40 put the pages at 0x100 and 0x180 and the next at 0x1C0.
    uint64_t offset = 0x100;
    for (uint32_t at = 0; at + 8 <= n;) {
        Dwg2004PageEntry e{};
        e.number = int32_t(word(p + at));
        e.size = word(p + at + 4);
        at += 8;
        // A negative number marks an entry with 16 more bytes, of which three words are kept. Its
        // size still counts towards the offsets of later pages. If the extra bytes are cut off,
        // the map ends before this entry.
        if (e.number < 0) {
            if (at + 16 > n) break;
            e.parent = int32_t(word(p + at)), e.left = int32_t(word(p + at + 4)), e.right = int32_t(word(p + at + 8));
            at += 16;
        }
        e.offset = offset;
        offset += e.size;
        // Capacity runs 14, 28, 56 and so on. The old pointer is replaced only after the
        // allocation succeeds, and the entries read so far stay with the container until Reset.
        if (c->pageMapCount == c->pageMapCapacity) {
            const uint32_t grown = c->pageMapCapacity ? c->pageMapCapacity * 2 : 14;
            void* more = c->pageMap ? acd_ReAlloc(c->pageMap, grown, sizeof(Dwg2004PageEntry))
                                    : acd_Alloc(grown, sizeof(Dwg2004PageEntry));
            if (!more) {
                cBuffer_CloseSystemPage(c, 0);
                return DWG2004_NO_MEMORY;
            }
            c->pageMap = static_cast<Dwg2004PageEntry*>(more);
            c->pageMapCapacity = grown;
        }
        c->pageMap[c->pageMapCount++] = e;
    }
    return cBuffer_CloseSystemPage(c, 0);
}

int32_t cBuffer_ReadSectionMap(Dwg2004Container* c) {
    int32_t r = cBuffer_OpenSystemPage(c, 1);
    if (r != 0) return r;
    const Dwg2004Slot& s = c->slots[c->current];
    const uint8_t* p = s.data;
    const uint32_t n = uint32_t(s.length);
    freeSections(*c);
    if (n < 20) {
        cBuffer_CloseSystemPage(c, 1);
        return -1;
    }
    // The count is the first word of a 20-byte head. A page of 500 bytes has room for (500 - 20) /
    // 96 = 5 descriptions, whatever count it claims.
    uint32_t count = word(p);
    // A description takes 96 bytes: no more than the page holds.
    if (count > (n - 20) / 96) count = (n - 20) / 96;
    if (count) {
        c->sections = static_cast<Dwg2004Section*>(acd_Alloc(count, sizeof(Dwg2004Section)));
        if (!c->sections) {
            cBuffer_CloseSystemPage(c, 1);
            return DWG2004_NO_MEMORY;
        }
        // Zeroed page pointers let freeSections run correctly if a later allocation stops the loop
        // halfway.
        memset(c->sections, 0, size_t(count) * sizeof(Dwg2004Section));
    }
    uint32_t at = 20;
    // The bound is tested again on each turn because the page lists between descriptions use up
    // room that the count limit did not allow for.
    for (uint32_t i = 0; i < count && at + 96 <= n; ++i) {
        // Counted before its pages are allocated, so freeSections also reaches a section left
        // incomplete.
        Dwg2004Section& d = c->sections[c->sectionCount++];
        d.size = word(p + at);
        d.pageCount = word(p + at + 8);
        d.maxPageSize = word(p + at + 12);
        d.compressed = word(p + at + 20);
        d.id = word(p + at + 24);
        d.encrypted = word(p + at + 28);
        memcpy(d.name, p + at + 32, 64), d.name[64] = 0;
        at += 96;
        // What is left of the page limits the list at 16 bytes an entry: 100 bytes allow 6. The
        // loop condition keeps at within n, so the subtraction does not wrap.
        if (d.pageCount > (n - at) / 16) d.pageCount = (n - at) / 16;
        if (d.pageCount) {
            d.pages = static_cast<Dwg2004SectionPage*>(acd_Alloc(d.pageCount, sizeof(Dwg2004SectionPage)));
            if (!d.pages) {
                // A count of 0 keeps loadPage from walking a page list that was not allocated.
                d.pageCount = 0;
                cBuffer_CloseSystemPage(c, 1);
                return DWG2004_NO_MEMORY;
            }
        }
        for (uint32_t k = 0; k < d.pageCount; ++k, at += 16)
            d.pages[k] = Dwg2004SectionPage{int32_t(word(p + at)), word(p + at + 4), word(p + at + 8), 0};
    }
    return cBuffer_CloseSystemPage(c, 1);
}

// Runs the four steps in their required order and returns the first failure. It works once per
// cBuffer_Attach, since the file header opens only from the closed state, and it ends in the state
// cBuffer_OpenSection accepts.
int32_t cBuffer_OpenContainer(Dwg2004Container* c) {
    int32_t r = cBuffer_OpenFileHeader(c);
    if (r == 0) cBuffer_Close(c), r = cBuffer_OpenSecondHeader(c);
    if (r == 0) cBuffer_Close(c), r = cBuffer_ReadPageMap(c);
    if (r == 0) r = cBuffer_ReadSectionMap(c);
    return r;
}

uint64_t cBuffer_PageOffset(const Dwg2004Container* c, int32_t number) {
    if (!c->pageMapCount) return 0;
    for (uint32_t i = 0; i < c->pageMapCount; ++i)
        if (c->pageMap[i].number == number) return c->pageMap[i].offset;
    // An unknown number gets the end of the last page: a last page at 0x180 with size 0x40 gives
    // 0x1C0. Callers that need a real page ask cBuffer_HasPage first.
    const Dwg2004PageEntry& last = c->pageMap[c->pageMapCount - 1];
    return last.offset + last.size;
}

// Returns 1 or 0 as a truth value, unlike the 0 or -1 of the open and read calls.
int32_t cBuffer_HasPage(const Dwg2004Container* c, int32_t number) {
    for (uint32_t i = 0; i < c->pageMapCount; ++i)
        if (c->pageMap[i].number == number) return 1;
    return 0;
}

// Opens the first section of that name without loading a page; the first read does that. A name
// not found, or a section without pages, returns -1 and leaves the present stream open.
int32_t cBuffer_OpenSection(Dwg2004Container* c, const char* name) {
    if ((c->state != DWG2004_SYSTEM_PAGE && c->state != DWG2004_SECTION) || !name) return -1;
    Dwg2004Section* found = nullptr;
    for (uint32_t i = 0; i < c->sectionCount && !found; ++i)
        if (strncmp(c->sections[i].name, name, 64) == 0) found = &c->sections[i];
    if (!found || found->pageCount == 0) return -1;
    // Close clears the open section, its name and the stream length, so it has to come before they
    // are set.
    cBuffer_Close(c);
    c->open = found;
    snprintf(c->openName, sizeof c->openName, "%s", name);
    c->streamLength = found->size, c->bitPosition = 0;
    c->state = DWG2004_SECTION;
    return 0;
}

// Closes even when the name does not match and reports that with -1. The state still allows
// another section to be opened.
int32_t cBuffer_CloseSection(Dwg2004Container* c, const char* name) {
    const int32_t r = c->state == DWG2004_SECTION && name && strncmp(c->openName, name, 256) == 0 ? 0 : -1;
    cBuffer_Close(c);
    return r;
}

int32_t cBuffer_Seek(Dwg2004Container* c, uint64_t offset) {
    // The offset is in bytes and may equal the stream length, which puts the position at the end,
    // where the next read fails. No page is loaded here.
    if (offset > c->streamLength) return -1;
    c->bitPosition = offset * 8;
    return 0;
}

// Fills all n bytes of out whatever happens: those that cannot be read become zero and the result
// is -1. The position stays past what was read.
int32_t cBuffer_ReadBytes(Dwg2004Container* c, uint8_t* out, uint32_t n) {
    // Off a byte boundary a byte spans two stored ones, so it is put together from bits.
    if (c->bitPosition % 8) {
        for (uint32_t i = 0; i < n; ++i) {
            int32_t ok = 0;
            out[i] = uint8_t(cBuffer_ReadBits(c, 8, &ok));
            if (!ok) {
                memset(out + i, 0, n - i);
                return -1;
            }
        }
        return 0;
    }
    uint32_t done = 0;
    while (done < n) {
        const uint64_t offset = c->bitPosition / 8;
        const int32_t i = offset < c->streamLength ? locate(*c, offset) : -1;
        if (i < 0) {
            memset(out + done, 0, n - done);
            return -1;
        }
        const Dwg2004Slot& s = c->slots[i];
        // Copies up to the nearest of three ends: the slot, the stream and the request. From a
        // slot covering 1000 to 1299, a 100-byte read at 1250 takes 50 and goes round again for
        // the next page.
        uint64_t take = uint64_t(s.start) + uint64_t(s.length) - offset;
        if (take > c->streamLength - offset) take = c->streamLength - offset;
        if (take > n - done) take = n - done;
        memcpy(out + done, s.data + (offset - uint64_t(s.start)), size_t(take));
        done += uint32_t(take);
        c->bitPosition += take * 8;
    }
    return 0;
}

// Takes bits from the high end of each byte: the first 4 bits of 0xB0 give 1011, or 11. More than
// 32 are cut to 32. A null ok is allowed, but then a short read cannot be told from a real value.
uint32_t cBuffer_ReadBits(Dwg2004Container* c, int32_t n, int32_t* ok) {
    uint32_t v = 0;
    if (ok) *ok = 1;
    if (n > 32) n = 32;
    for (int32_t k = 0; k < n; ++k) {
        const uint64_t offset = c->bitPosition / 8;
        const int32_t i = offset < c->streamLength ? locate(*c, offset) : -1;
        if (i < 0) {
            if (ok) *ok = 0;
            // The missing low bits read as zero: 3 bits 101 out of 8 give 0xA0. Shifting a 32-bit
            // value by 32 is undefined, so a 32-bit read that fails at once returns 0 directly.
            return n - k >= 32 ? 0 : v << (n - k);
        }
        const Dwg2004Slot& s = c->slots[i];
        const uint8_t byte = s.data[offset - uint64_t(s.start)];
        v = (v << 1) | ((byte >> (7 - c->bitPosition % 8)) & 1);
        ++c->bitPosition;
    }
    return v;
}

} // extern "C"
