// Open handles of a store: opening over a rectangle, adding and reading blocks and
// sub-strips, closing; and file-backed stores over an open file.
#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rsl_internal.h"

using vx::rsl::AsRast;

namespace {

// Entry 0 starts with the large read buffer and the others with 4 bytes; RSL_GetBlock enlarges a
// buffer when a strip of a multi-strip file needs more.
constexpr int32_t kFirstReadBuffer = 64100;
constexpr int32_t kOtherReadBuffer = 4;

RSL_ConEntry* Entry(RSL_Con* h, int32_t entry) {
    if (!h || entry < 0 || entry >= h->entryCount) return nullptr;
    return &h->entries[entry];
}

// Entries run over the opened strips of one plane, then the next plane. With 4 strips across,
// firstStrip 1 and count 2, entry 3 is plane 1, strip 2, so slot 1 * 4 + 2 = 6.
RSL_Slot* SlotOf(RSL_Con* h, Rast* r, int32_t entry) {
    int32_t plane = entry / h->count;
    int32_t strip = h->firstStrip + entry % h->count;
    return &r->slots[plane * r->stripsAcross + strip];
}

// The block comes back unlinked with length and offset 0; the caller fills it and hands it to
// Link.
RSL_Block* NewBlock(int32_t capacity) {
    auto* b = static_cast<RSL_Block*>(RMM_CallocName(1, sizeof(RSL_Block), VX_HERE));
    if (!b) return nullptr;
    b->data = static_cast<uint8_t*>(RMM_AllocName(size_t(capacity), 1, VX_HERE));
    if (!b->data) {
        RMM_Free(b);
        return nullptr;
    }
    return b;
}

// Appends a block and gives it its place in the slot's data: after a block at 4000 that holds 1000
// bytes, the new one gets 5000. The list is walked when the entry has no last block yet; later
// calls start from the one remembered here. The length of the block before must be final by now,
// as offsets are not recomputed.
void Link(RSL_Slot* slot, RSL_ConEntry* e, RSL_Block* b) {
    RSL_Block* last = e->lastBlock;
    if (!last) {
        for (last = slot->first; last && last->next; last = last->next) {
        }
    }
    b->offset = last ? last->offset + last->length : 0;
    if (last)
        last->next = b;
    else
        slot->first = b;
    e->lastBlock = b;
}

bool OpenFile(Rast* r, OBJ_Object** file) {
    FLR_FileSpec spec{};
    if (r->heldFile > 0) {
        // A handle of its own on the very file the store holds, whatever its name now is.
        snprintf(spec.folder, sizeof spec.folder, "/proc/self/fd");
        snprintf(spec.name, sizeof spec.name, "%d", r->heldFile - 1);
        return FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, file) == 0 && *file;
    }
    // Without a held descriptor the stored name is split at its last slash: /data/a.tif gives
    // /data and a.tif. The lengths must be strictly below the field sizes, because the terminating
    // zeros come from the zeroed spec.
    const char* slash = strrchr(r->fileName, '/');
    if (!slash) return false;
    size_t folder = size_t(slash - r->fileName);
    size_t name = strlen(slash + 1);
    if (folder >= sizeof spec.folder || name >= sizeof spec.name || name == 0) return false;
    memcpy(spec.folder, r->fileName, folder);
    memcpy(spec.name, slash + 1, name);
    return FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, file) == 0 && *file;
}

} // namespace

// Opens a handle over the strips that touch the rectangle. rect is both input and output: it comes
// back as the area the data will cover, which may begin above the line asked for, so the reader
// has to skip the lines in between. The store is not copied and must outlive the handle;
// RSL_CloseRast frees the handle.
RSL_Con* RSL_OpenRast(OBJ_Object* store, RSL_Rect* rect, int32_t flags) {
    Rast* r = AsRast(store);
    if (!r || !rect || !r->slots) return nullptr;
    if ((flags & RSL_OPEN_READ) && (flags & RSL_OPEN_WRITE)) return nullptr;
    // Kept because the rectangle is widened to strip edges below, while a file store gets the
    // asked one back.
    const RSL_Rect asked = *rect;
    const bool fileStore = r->kind == RSL_KIND_FILE;
    if (fileStore && (flags & RSL_OPEN_WRITE)) return nullptr;
    // With a single strip and no sub-strip starts there is nowhere to jump to, so the read covers
    // the store from its first line. The flag also permits RSL_AddSS, so the reader can record
    // starts on the way.
    if ((flags & RSL_OPEN_READ) && !r->slots[0].firstSS && r->stripsAcross == 1 && !fileStore)
        flags |= RSL_OPEN_WHOLE;
    if (flags & (RSL_OPEN_WHOLE | RSL_OPEN_WRITE)) {
        rect->firstPixel = 0;
        rect->lastPixel = r->width - 1;
        rect->firstLine = 0;
        rect->lastLine = r->length - 1;
    }
    int32_t first = 0, last = 0;
    if (r->stripsAcross >= 2) {
        int32_t x = 0;
        first = last = -1;
        for (int32_t s = 0; s < r->stripsAcross; ++s) {
            int32_t w = r->slots[s].stripWidth;
            // With strips of 1024, pixels 1500 to 1600 fall into strip 1 alone, and the rectangle
            // becomes 1024 to 2047. Pixels beyond the last strip pick the last strip. The widths
            // are read from the first plane.
            if (first < 0 && rect->firstPixel < x + w) first = s;
            if (last < 0 && rect->lastPixel < x + w) last = s;
            x += w;
        }
        if (first < 0) first = r->stripsAcross - 1;
        if (last < 0) last = r->stripsAcross - 1;
        if (last < first) last = first;
        int32_t left = 0;
        for (int32_t s = 0; s < first; ++s) left += r->slots[s].stripWidth;
        int32_t right = left;
        for (int32_t s = first; s <= last; ++s) right += r->slots[s].stripWidth;
        rect->firstPixel = left;
        rect->lastPixel = right - 1;
    }
    auto* h = static_cast<RSL_Con*>(RMM_CallocName(1, sizeof(RSL_Con), VX_HERE));
    if (!h) return nullptr;
    h->store = store;
    h->count = last - first + 1;
    h->firstStrip = first;
    h->entryCount = h->count * r->planes;
    h->entries = static_cast<RSL_ConEntry*>(
        RMM_CallocName(size_t(h->entryCount), sizeof(RSL_ConEntry), VX_HERE));
    if (!h->entries) {
        RMM_Free(h);
        return nullptr;
    }
    const int32_t wanted = rect->firstLine;
    const bool seek = (flags & RSL_OPEN_READ) && !(flags & RSL_OPEN_WHOLE) && wanted > 0;
    int32_t firstLine = seek ? wanted : 0;
    bool movedBySS = false;
    bool addWhole = false;
    for (int32_t i = 0; i < h->entryCount; ++i) {
        RSL_Slot* slot = SlotOf(h, r, i);
        RSL_ConEntry* e = &h->entries[i];
        e->nextBlock = slot->first;
        if (!seek) continue;
        RSL_SS* found = nullptr;
        for (RSL_SS* s = slot->firstSS; s; s = s->next)
            if (s->firstLine <= wanted) found = s;
        if (found) {
            e->ss = found;
            e->nextBlock = found->block ? found->block : slot->first;
            e->offset = found->byteOffset;
            firstLine = found->firstLine;
            movedBySS = true;
            if (!found->next && wanted >= found->firstLine + 64 && wanted < r->length) addWhole = true;
        } else if (!fileStore) {
            // A memory store with no usable start has to be read from the top, and the rectangle
            // says so.
            firstLine = 0;
        }
    }
    if (addWhole) flags |= RSL_OPEN_WHOLE;
    h->flags = flags;
    if (fileStore) {
        h->fileBacked = 1;
        if (!OpenFile(r, &h->file)) {
            // Works on a half-built handle because the entries were zeroed; what has been set up
            // so far is released.
            RSL_CloseRast(h);
            return nullptr;
        }
        *rect = asked;
        firstLine = std::max(asked.firstLine, 0);
        int32_t stripRow = 0;
        if (r->fileStrips > 1 && !movedBySS && r->dataType != TRL_FILERAW && r->tileLength > 0) {
            stripRow = firstLine / r->tileLength;
            firstLine = stripRow * r->tileLength;
        }
        for (int32_t i = 0; i < h->entryCount; ++i) {
            RSL_ConEntry* e = &h->entries[i];
            e->bufferSize = i == 0 ? kFirstReadBuffer : kOtherReadBuffer;
            e->readBuffer = static_cast<uint8_t*>(RMM_AllocName(size_t(e->bufferSize), 1, VX_HERE));
            if (!e->readBuffer) {
                RSL_CloseRast(h);
                return nullptr;
            }
            int32_t column = h->firstStrip + i % h->count;
            // File strips are numbered row by row: row 2 with 3 across, column 1, is strip 7.
            e->fileStrip = stripRow * std::max(r->fileStripsAcross, 1) + column;
            if (r->offsets && e->fileStrip < r->fileStrips) e->filePos = r->offsets[e->fileStrip];
            if (e->ss) e->filePos += e->ss->byteOffset;
        }
    }
    h->firstLine = firstLine;
    h->firstPixel = std::max(rect->firstPixel, 0);
    rect->firstPixel = h->firstPixel;
    // Reports the line where the data starts, which can lie above the one asked for. The far edges
    // are cut to the picture.
    rect->firstLine = std::max(firstLine, 0);
    rect->lastPixel = std::min(rect->lastPixel, r->width - 1);
    rect->lastLine = std::min(rect->lastLine, r->length - 1);
    return h;
}

// Frees the handle and its buffers but leaves the store alone. After a write on a memory store it
// first gives back the unused ends of small blocks. Blocks added under RSL_OPEN_UNPACKED were
// allocated to measure and are skipped.
int32_t RSL_CloseRast(RSL_Con* h) {
    if (!h) return 0;
    Rast* r = AsRast(h->store);
    if (r && r->kind == RSL_KIND_MEMORY && (h->flags & RSL_OPEN_WRITE) &&
        !(h->flags & RSL_OPEN_UNPACKED)) {
        for (int32_t i = 0; i < h->entryCount; ++i) {
            for (RSL_Block* b = SlotOf(h, r, i)->first; b; b = b->next) {
                if (b->length <= 0 || b->length >= RSL_TRIM_BELOW) continue;
                if (RMM_Size(b->data) <= size_t(b->length)) continue;
                // A failed shrink is harmless, as the old buffer stays in place. The data may
                // move, which sub-strip starts survive because they refer to the block record and
                // not to its bytes.
                if (void* d = RMM_ReAllocName(b->data, size_t(b->length), 1, VX_HERE))
                    b->data = static_cast<uint8_t*>(d);
            }
        }
    }
    for (int32_t i = 0; i < h->entryCount; ++i) RMM_Free(h->entries[i].readBuffer);
    if (h->file) FLR_Close(h->file);
    RMM_Free(h->entries);
    RMM_Free(h);
    return 0;
}

// Appends a piece to the entry's slot, packing pieces into buffers of RSL_BUFFER_SIZE. An empty
// piece succeeds without effect. When memory runs out midway, -1 comes back and the bytes stored
// before that stay.
int32_t RSL_AddBlock(RSL_Con* h, int32_t entry, int32_t length, const void* data) {
    RSL_ConEntry* e = Entry(h, entry);
    Rast* r = h ? AsRast(h->store) : nullptr;
    if (!e || !r || !(h->flags & RSL_OPEN_WRITE) || r->kind != RSL_KIND_MEMORY) return -1;
    if (length < 0 || (length > 0 && !data)) return -1;
    if (length == 0) return 0;
    RSL_Slot* slot = SlotOf(h, r, entry);
    const auto* in = static_cast<const uint8_t*>(data);
    const bool lineData = vx::rsl::IsLineForm(r->dataType);
    // A line longer than a buffer stays whole in a block of its own: readers find every
    // record in one block.
    if ((h->flags & RSL_OPEN_UNPACKED) || (lineData && length > RSL_BUFFER_SIZE)) {
        RSL_Block* b = NewBlock(length);
        if (!b) return -1;
        memcpy(b->data, in, size_t(length));
        b->length = length;
        Link(slot, e, b);
        e->offset = RSL_BUFFER_SIZE; // the next piece starts a buffer of its own
        return 0;
    }
    RSL_Block* last = e->lastBlock;
    // With 100 bytes of room and a piece of 300, line data leaves the room unused and goes whole
    // into a new block; other data puts 100 here and 200 into the next.
    if (last && e->offset < RSL_BUFFER_SIZE) {
        int32_t room = RSL_BUFFER_SIZE - e->offset;
        if (length <= room || !lineData) {
            int32_t n = std::min(room, length);
            memcpy(last->data + e->offset, in, size_t(n));
            last->length += n;
            e->offset += n;
            in += n;
            length -= n;
        }
    }
    // Line data passes here at most once, since a line longer than a buffer was dealt with above.
    // Other data may fill several blocks.
    while (length > 0) {
        int32_t n = std::min(length, int32_t(RSL_BUFFER_SIZE));
        RSL_Block* b = NewBlock(RSL_BUFFER_SIZE);
        if (!b) return -1;
        memcpy(b->data, in, size_t(n));
        b->length = n;
        Link(slot, e, b);
        e->offset = n;
        in += n;
        length -= n;
    }
    return 0;
}

// Records a point from which decoding can resume: a byte, a bit, a line and the decoder's state,
// which is copied. byteOffset counts from the start of the slot's data, and the handle must carry
// RSL_OPEN_WHOLE.
int32_t RSL_AddSS(RSL_Con* h, int32_t entry, int32_t byteOffset, int32_t firstLine,
                  int32_t bitOffset, int32_t stateLength, const void* state) {
    RSL_ConEntry* e = Entry(h, entry);
    Rast* r = h ? AsRast(h->store) : nullptr;
    if (!e || !r || !(h->flags & RSL_OPEN_WHOLE)) return -1;
    if (stateLength < 0 || (stateLength > 0 && !state) || byteOffset < 0) return -1;
    RSL_Slot* slot = SlotOf(h, r, entry);
    RSL_Block* block = nullptr;
    int32_t inBlock = byteOffset;
    if (r->kind == RSL_KIND_MEMORY) {
        block = e->lastBlock;
        if (block) {
            // The start is kept relative to the current block: 4120 in a block at 4000 becomes
            // 120. Positions before that block are refused, because just the current block is at
            // hand.
            if (byteOffset < block->offset) return -1;
            inBlock = byteOffset - block->offset;
        } else if (byteOffset != 0) {
            return -1;
        }
    }
    auto* s = static_cast<RSL_SS*>(RMM_CallocName(1, sizeof(RSL_SS), VX_HERE));
    if (!s) return -1;
    if (stateLength > 0) {
        s->state = static_cast<uint8_t*>(RMM_AllocName(size_t(stateLength), 1, VX_HERE));
        if (!s->state) {
            RMM_Free(s);
            return -1;
        }
        memcpy(s->state, state, size_t(stateLength));
    }
    s->block = block;
    s->byteOffset = inBlock;
    s->firstLine = firstLine;
    s->bitOffset = bitOffset;
    s->stateLength = stateLength;
    // The start goes directly behind the entry's current one, which must be the end of the list,
    // or those after it would be lost. Without a current one the end is looked up.
    if (e->ss)
        e->ss->next = s;
    else {
        RSL_SS** tail = &slot->firstSS;
        while (*tail) tail = &(*tail)->next;
        *tail = s;
    }
    if (!slot->firstSS) slot->firstSS = s;
    e->ss = s;
    return 0;
}

// Hands out the next piece of an entry's data, or null with length 0 at the end and on failure
// alike. For a memory store the pointer leads into the store's own block; for a file store it is
// the entry's read buffer, which the next call on that entry overwrites.
uint8_t* RSL_GetBlock(RSL_Con* h, int32_t entry, int32_t* length) {
    if (length) *length = 0;
    RSL_ConEntry* e = Entry(h, entry);
    Rast* r = h ? AsRast(h->store) : nullptr;
    if (!e || !r) return nullptr;
    if (r->kind == RSL_KIND_MEMORY) {
        while (RSL_Block* b = e->nextBlock) {
            // The start offset applies to the first block and is then cleared: offset 120 in a
            // block of 1000 gives 880 bytes. Blocks with nothing left after it are passed over.
            int32_t off = e->offset;
            e->offset = 0;
            // Remembers the block being read, so that RSL_AddSS can place a start in it.
            e->lastBlock = b;
            e->nextBlock = b->next;
            if (off < b->length) {
                if (length) *length = b->length - off;
                return b->data + off;
            }
        }
        return nullptr;
    }
    if (!h->file) return nullptr;
    int32_t want = e->bufferSize;
    int64_t at = e->filePos;
    if (r->fileStrips > 1) {
        if (e->fileStrip >= r->fileStrips || !r->offsets || !r->byteCounts) return nullptr;
        // A strip is delivered whole, so the buffer grows to its byte count. Counts that do not
        // fit a signed 32-bit length are refused.
        uint32_t count = r->byteCounts[e->fileStrip];
        if (count > uint32_t(INT32_MAX)) return nullptr;
        if (int32_t(count) > e->bufferSize) {
            void* grown = RMM_ReAllocName(e->readBuffer, count, 1, VX_HERE);
            if (!grown) return nullptr;
            e->readBuffer = static_cast<uint8_t*>(grown);
            e->bufferSize = int32_t(count);
        }
        want = int32_t(count);
        at = r->offsets[e->fileStrip];
        // Moves down one row in the same column: with 3 strips across, 7 is followed by 10. This
        // happens before the read, so a strip that yields nothing is not tried again.
        e->fileStrip += std::max(r->fileStripsAcross, 1);
    } else if (r->fileStrips == 1 && r->offsets && r->byteCounts && r->byteCounts[0] > 0) {
        // One strip ends where its byte count says, not at the file's end: a copy of the
        // coded data takes the strip alone.
        const int64_t end = r->offsets[0] + int64_t(r->byteCounts[0]);
        // For a strip at 1000 with 500 bytes, a read at 1400 is cut to 100 and one at 1500 reports
        // the end.
        if (at >= end) return nullptr;
        want = int32_t(std::min<int64_t>(want, end - at));
    }
    int32_t high = int32_t(at >> 32);
    if (FLR_Seek(h->file, int32_t(uint32_t(at)), &high, FLR_SEEK_SET) < 0 && at != 0) return nullptr;
    int32_t got = want > 0 ? FLR_HugeRead(h->file, e->readBuffer, want) : 0;
    if (got <= 0) return nullptr;
    // A single strip is read in pieces, so the position advances by what was really read, which
    // may be less than wanted.
    if (r->fileStrips <= 1) e->filePos += got;
    if (length) *length = got;
    return e->readBuffer;
}

// Builds a read-only store over strips that stay in the file. The offsets in the layout count from
// the file's current position, so the caller must have placed the file at the start of the
// picture's data area. The strip arrays and tables are copied and may be released afterwards.
OBJ_Object* RSL_AllocFileRastLayout(OBJ_Object* file, const RSL_FileLayout* l) {
    if (!file || !l || l->width <= 0 || l->length <= 0 || l->tileWidth <= 0 ||
        l->tileLength <= 0 || l->strips <= 0 || !l->offsets || !l->byteCounts)
        return nullptr;
    int32_t bits = l->bitsPerSample;
    switch (l->dataType) {
    case TRL_FILERAW: case TRL_FILERAW2:
        if (bits != 1 && bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
            return nullptr;
        break;
    case TRL_LZW:
        if (bits != 1 && bits != 8 && bits != 24 && bits != 32) return nullptr;
        break;
    case TRL_G3: case TRL_PBIT: case TRL_MH: case TRL_G32D: case TRL_G4: case TRL_G4STRIP:
    case TRL_JPEG: case TRL_JPEGSTRIP: case TRL_MHLSB: case TRL_G32DLSB: case TRL_G4LSB:
    case TRL_G3LSB: case TRL_FLATE:
        if (bits <= 0 || bits > 32) return nullptr;
        break;
    default: return nullptr;
    }
    if (l->jpegTablesSize < 0 || (l->jpegTablesSize > 0 && !l->jpegTables)) return nullptr;
    int64_t across = (int64_t(l->width) + l->tileWidth - 1) / l->tileWidth;
    int64_t down = (int64_t(l->length) + l->tileLength - 1) / l->tileLength;
    // The strips must cover the picture: 2550 by 3300 in strips of 2550 by 256 needs 1 across and
    // 13 down, and a layout with 12 is refused. More than needed is accepted.
    if (across * down > l->strips) return nullptr;
    // Without a given line length, bits are rounded up to bytes: 2550 pixels of 1 bit take 319.
    int64_t lineBytes = l->bytesPerLine > 0 ? l->bytesPerLine : (int64_t(bits) * l->tileWidth + 7) / 8;
    if (lineBytes > INT32_MAX / 2) return nullptr;
    char name[RSL_NAME_SIZE];
    if (!FLR_GetFullFilename(file, name) || !name[0]) return nullptr;
    int32_t high = 0;
    int32_t low = FLR_Seek(file, 0, &high, FLR_SEEK_CUR);
    // The low half is made unsigned before joining, or a set top bit would spread into the high
    // half.
    int64_t base = (int64_t(high) << 32) | uint32_t(low);
    if (low == -1 && high == -1) return nullptr;
    OBJ_Object* o = RSL_AllocRast(l->width, l->length, l->tileWidth, 1);
    Rast* r = AsRast(o);
    if (!r) return nullptr;
    // The allocation made a memory store. From here it is a file store, whose slots keep the strip
    // widths but hold no blocks.
    r->kind = RSL_KIND_FILE;
    r->fileBacked = 1;
    r->tileLength = l->tileLength;
    r->dataType = l->dataType;
    r->bitsPerSample = bits;
    r->bytesPerLine = int32_t(lineBytes);
    r->basePosition = base;
    r->fileStrips = l->strips;
    r->fileStripsAcross = int32_t(across);
    r->negative = bits == 1 && l->negative == 1 ? 1 : 0;
    r->family = l->family;
    r->lzwFlags = l->lzwFlags;
    r->deflateMode = l->deflateMode;
    r->deflateParam = l->deflateParam;
    snprintf(r->fileName, sizeof r->fileName, "%s", name);
    // The description the caller opened, not whatever the name may point to by now.
    int fd = -1;
    if (int held = FLR_GetFileHandle(file); held > 0) {
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", held);
        // Opening through the descriptor's own entry gives a separate file position on the same
        // file, even if it was renamed. The name is tried when that does not work.
        fd = open(self, O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) fd = open(name, O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0) {
        // The store does not own the descriptor yet, so it is closed by hand here. Once heldFile
        // is set, destroying the store closes it.
        if (fd >= 0) close(fd);
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    r->heldFile = fd + 1;
    r->fileDevice = uint64_t(st.st_dev);
    r->fileInode = uint64_t(st.st_ino);
    r->offsets = static_cast<int64_t*>(RMM_AllocName(size_t(l->strips), sizeof(int64_t), VX_HERE));
    r->byteCounts = static_cast<uint32_t*>(RMM_AllocName(size_t(l->strips), sizeof(uint32_t), VX_HERE));
    if (l->colours) r->colours = SEL_CLOR_Duplicate(l->colours);
    if (!r->offsets || !r->byteCounts || (l->colours && !r->colours)) {
        OBJ_DestroyObjectTrace(o, VX_HERE);
        return nullptr;
    }
    for (int32_t i = 0; i < l->strips; ++i) {
        // Stored as absolute file positions, in 64 bits, so RSL_GetBlock can seek to them
        // directly.
        r->offsets[i] = base + l->offsets[i];
        r->byteCounts[i] = l->byteCounts[i];
    }
    if (l->jpegTables && l->jpegTablesSize > 0) {
        RSL_SetJpegTables(r, l->jpegTables, l->jpegTablesSize);
        // RSL_SetJpegTables returns nothing, so a missing copy is how a failure shows.
        if (!r->jpegTables) {
            OBJ_DestroyObjectTrace(o, VX_HERE);
            return nullptr;
        }
    }
    return o;
}
