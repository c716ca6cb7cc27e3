// Office drawing records read into plain records: containers hold records, atoms data. Every
// count and length is bounded by the bytes of its record before anything is allocated.
#include "escher.h"

#include "vx/flr.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace txt {
namespace {

// A chunk holds 8224 bytes of data and is followed by a four-byte continuation header, hence the
// step of 8228. A store entry needs 44 bytes: its eight-byte record header and the 36 bytes
// StoreEntry reads at once. kMaxDepth bounds the recursion into nested containers.
constexpr int32_t kChunk = 8224, kChunkStep = 8228, kStoreEntry = 44, kMaxDepth = 64;
// The order of these values matters: SpRecords takes the whole range from kSpgr to 0xF005 as
// containers.
constexpr uint16_t kDgg = 0xF000, kBstore = 0xF001, kDg = 0xF002, kSpgr = 0xF003, kSp = 0xF004;

// Built byte by byte as little-endian, so records may start at odd addresses and the host's byte
// order plays no part.
uint16_t U16At(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32At(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// The state handed down the recursion. Whatever must survive between calls, such as the held bytes
// and the current container, lives in the document instead.
struct Reader {
    OBJ_Object* f;
    EscherDocument* d;
    // Index into the document's drawings; -1 while the drawing group is read, which makes Drawing
    // return nullptr.
    int32_t drawing;
    // 0 reads the group and then its drawings from one stream, 1 reads a group cut into workbook
    // chunks, 2 reads one sheet's drawing into a document that exists already.
    int32_t mode;
};

// This is the position in the file alone. Bytes held in memory were read from before it and are
// not taken into account.
int32_t Pos(const Reader& r) { return FLR_Seek(r.f, 0, nullptr, FLR_SEEK_CUR); }
void SeekTo(const Reader& r, int32_t at) { FLR_Seek(r.f, at, nullptr, FLR_SEEK_SET); }

bool Held(const Reader& r) { return r.d->buffer && r.d->bufferPos < r.d->bufferEnd; }

// Frees the buffer only once it is used up; one that is partly read stays for the next Read or
// Skip.
void DropHeld(Reader& r) {
    if (r.d->buffer && r.d->bufferPos >= r.d->bufferEnd) {
        RMM_Free(r.d->buffer);
        r.d->buffer = nullptr;
        r.d->bufferPos = r.d->bufferEnd = 0;
    }
}

// Bytes from the record held in memory first, then from the file.
int32_t Read(Reader& r, void* to, int32_t n) {
    auto* out = static_cast<uint8_t*>(to);
    int32_t got = 0;
    // A read may cross from memory to file: with 3 bytes held, an eight-byte header takes those 3
    // and then 5 from the file.
    if (Held(r)) {
        const int32_t k = std::min(n, r.d->bufferEnd - r.d->bufferPos);
        std::memcpy(out, r.d->buffer + r.d->bufferPos, size_t(k));
        r.d->bufferPos += k;
        got = k;
        DropHeld(r);
    }
    if (got < n) {
        // A failed or short file read only lowers the result, so callers compare it with what they
        // asked for.
        const int32_t k = FLR_Read(r.f, out + got, n - got);
        if (k > 0) got += k;
    }
    return got;
}

// Held bytes count towards the skip first and the file moves only by what is left over; seeking by
// the full length would lose the place in the records.
void Skip(Reader& r, int32_t n) {
    if (n <= 0) return;
    if (Held(r)) {
        const int32_t k = std::min(n, r.d->bufferEnd - r.d->bufferPos);
        r.d->bufferPos += k;
        n -= k;
        DropHeld(r);
    }
    if (n > 0) FLR_Seek(r.f, n, nullptr, FLR_SEEK_CUR);
}

// A record's data, allocated (extra bytes zeroed after it); nullptr when it cannot be had.
uint8_t* Data(Reader& r, uint32_t length, uint32_t extra = 0) {
    // The one byte more lets a record of length zero still get an allocation, and puts a zero
    // after the data.
    auto* p = static_cast<uint8_t*>(RMM_Calloc(size_t(length) + extra + 1, 1));
    if (!p) return nullptr;
    // After a short read the caller gets nullptr and stores a length of zero, so a slot never
    // claims bytes that were not read.
    if (Read(r, p, int32_t(length)) != int32_t(length)) {
        RMM_Free(p);
        return nullptr;
    }
    return p;
}

// The slot takes ownership of the data and its old data is freed. Passing nullptr empties the
// slot.
void Replace(uint8_t** slot, uint8_t* data) {
    RMM_Free(*slot);
    *slot = data;
}

EscherDrawing* Drawing(Reader& r) {
    if (!r.d->drawings || r.drawing < 0 || uint32_t(r.drawing) >= r.d->drawingCount) return nullptr;
    return &r.d->drawings[r.drawing];
}

// The shape the records of a group container go to: the last slot taken.
EscherShape* CurrentShape(Reader& r) {
    EscherDrawing* g = Drawing(r);
    // With no shape taken yet there is no current one, and the caller then drops or frees what it
    // read.
    if (!g || !g->shapes || g->shapesRead == 0 || g->shapesRead > g->shapeCount) return nullptr;
    return &g->shapes[g->shapesRead - 1];
}

// The next slot, into which a group rectangle is written before its shape record takes it.
EscherShape* NextShape(Reader& r) {
    EscherDrawing* g = Drawing(r);
    // Once the slots are full this gives nullptr, which keeps surplus shapes from being written
    // past the array.
    if (!g || !g->shapes || g->shapesRead >= g->shapeCount) return nullptr;
    return &g->shapes[g->shapesRead];
}

// Decides where shape data goes: inside a group to a slot of the shapes array, outside one to the
// fields of the drawing itself.
bool InGroup(const Reader& r) { return r.d->parent == kSpgr; }

// Declared ahead because ReadContents and ReadRecord call each other, once per level of container.
void ReadContents(Reader& r, int32_t length);

// Frees what the shape owns but leaves the pointers set, so the array that holds it has to be
// freed or cleared next.
void FreeShape(EscherShape& s) {
    RMM_Free(s.opt);
    RMM_Free(s.tertiaryOpt);
    RMM_Free(s.textbox);
    RMM_Free(s.clientAnchor);
}

// Counts the records of the next length bytes, the position kept.
template <typename Count>
int32_t CountIn(OBJ_Object* f, int32_t length, Count count) {
    if (length <= 0) return 0;
    // Works on the file directly, so bytes held in memory are not part of the count.
    const int32_t start = FLR_Seek(f, 0, nullptr, FLR_SEEK_CUR);
    auto* bytes = static_cast<uint8_t*>(RMM_Alloc(size_t(length), 1));
    if (!bytes) return 0;
    const int32_t got = FLR_Read(f, bytes, length);
    // The position goes back before counting, as the caller reads the same records again
    // afterwards.
    FLR_Seek(f, start, nullptr, FLR_SEEK_SET);
    // Only the bytes really read are walked, which may be fewer than length.
    const int32_t n = got > 0 ? count(bytes, got) : 0;
    RMM_Free(bytes);
    return n;
}

int32_t SpRecords(const uint8_t* b, int32_t n, int depth) {
    int32_t at = 0, count = 0;
    while (n - at >= 8) {
        const uint16_t type = U16At(b + at + 2);
        const uint32_t len = U32At(b + at + 4);
        // The length is cut to what is left, so the walk cannot pass the end: with n 100 and at
        // 40, a length of 500 becomes 52 and at ends on 100.
        const int32_t size = int32_t(std::min<uint32_t>(len, uint32_t(n - at - 8)));
        if (type == 0xF00A) ++count;
        // Past the depth limit a container is stepped over as one record, and shapes inside it are
        // not counted.
        if (depth < kMaxDepth && (type == kBstore || (type >= kSpgr && type <= 0xF005)))
            count += SpRecords(b + at + 8, size, depth + 1);
        at += 8 + size;
    }
    return count;
}

// A picture store entry. With its picture data following in the same stream, the data is
// stepped over, across the workbook's continuation records in mode 1.
void StoreEntry(Reader& r, uint32_t length) {
    EscherDggInfo* dgg = r.d->dgg;
    uint8_t e[36] = {};
    // An entry shorter than its fixed part is not read at all; got stays 0 and the whole record is
    // skipped below.
    const int32_t got = length >= 36 ? Read(r, e, 36) : 0;
    // b is nullptr when there is no store or no free slot. The entry's bytes are still consumed,
    // so that the next record is found.
    EscherBlipEntry* b = dgg && dgg->blips && dgg->blipsUsed < dgg->blipCount ? &dgg->blips[dgg->blipsUsed] : nullptr;
    uint32_t consumed = uint32_t(std::max(got, 0));
    if (got == 36 && b) {
        ++dgg->blipsUsed;
        b->btWin32 = e[0], b->btMacOS = e[1];
        std::memcpy(b->uid, e + 2, 16);
        b->tag = U16At(e + 18);
        b->size = U32At(e + 20);
        b->refCount = U32At(e + 24);
        b->delayOffset = U32At(e + 28);
        b->reserved1 = e[32], b->nameLength = e[33];
        // A name that would run past the record is not read; its bytes are then skipped or counted
        // as picture data.
        if (b->nameLength > 0 && uint32_t(b->nameLength) <= length - 36) {
            b->name = Data(r, b->nameLength);
            consumed += b->nameLength;
        }
        // A zero offset means the picture follows here, so the file position after the name is
        // recorded in its place.
        if (b->delayOffset == 0) b->delayOffset = uint32_t(Pos(r));
    }
    const uint32_t size = got == 36 ? U32At(e + 20) : 0;
    // Taken from the raw bytes, since b->delayOffset may just have been replaced by a position.
    // The 1 sends an unread entry into the skipping branch.
    const uint32_t delay = got == 36 ? U32At(e + 28) : 1;
    if (got != 36 || delay != 0 || length <= consumed) {
        if (length > consumed) Skip(r, int32_t(length - consumed));
        return;
    }
    // The stated picture size is cut to the bytes left in the entry. The continuation headers read
    // below are not charged to it, because record lengths do not include them.
    uint32_t data = std::min(size, length - consumed);
    if (r.mode != 1) {
        Skip(r, int32_t(data));
        if (length > consumed + data) Skip(r, int32_t(length - consumed - data));
        return;
    }
    // Mode 1: where within the workbook's chunks the data starts.
    int32_t inChunk = Pos(r) - r.d->groupStart;
    while (inChunk > kChunkStep) inChunk -= kChunkStep;
    // Bytes of data before this chunk ends. At 10000 bytes from groupStart, one step is taken off
    // to give 1772, and 8224 - 1772 leaves 6452.
    int32_t left = kChunk - inChunk;
    if (int32_t(data) <= left) {
        Skip(r, int32_t(data));
        left -= int32_t(data);
        if (left >= 0 && left < kStoreEntry) {
            // The next entry's header and fixed part would be cut by the chunk's end: it is
            // kept whole in memory, the continuation header between its two parts left out.
            uint8_t next[48];
            // Remembered so that the look ahead can be undone when no store entry follows.
            const int32_t start = Pos(r);
            // 48 bytes are the 44 of an entry plus the continuation header in their midst. With
            // left at 20, bytes 0 to 19 and 24 to 47 are joined and 20 to 23 dropped.
            if (Read(r, next, 48) == 48) {
                auto* held = static_cast<uint8_t*>(RMM_Alloc(kStoreEntry, 1));
                if (held) {
                    std::memcpy(held, next, size_t(left));
                    std::memcpy(held + left, next + left + 4, size_t(kStoreEntry - left));
                    if (U16At(held + 2) == 0xF007) {
                        RMM_Free(r.d->buffer);
                        // The file now stands behind the entry, and ReadRecord will take its
                        // header and fixed part from this buffer before it touches the file again.
                        r.d->buffer = held, r.d->bufferPos = 0, r.d->bufferEnd = kStoreEntry;
                        return;
                    }
                    RMM_Free(held);
                }
            }
            SeekTo(r, start);
        }
        return;
    }
    // The picture runs past the chunk: the rest of this one is skipped, then the header of the
    // next is read.
    Skip(r, left);
    data -= uint32_t(left);
    uint8_t h[4] = {};
    if (Read(r, h, 4) != 4) return;
    // Steps over whole chunks. With 20000 bytes left, two rounds take it to 3552, and h then holds
    // the header of the chunk in which the data ends.
    while (data > uint32_t(kChunk)) {
        Skip(r, kChunk);
        data -= kChunk;
        if (Read(r, h, 4) != 4) return;
    }
    Skip(r, int32_t(data));
    if (U16At(h + 2) != kChunk) return;   // the last chunk was short: the entry is complete
    // What this chunk still holds behind the picture: 8224 - 3552 gives 4672 in the same example.
    const int32_t rest = kChunk - int32_t(data);
    const int32_t here = Pos(r);
    uint8_t next[4] = {};
    // Looks at the chunk's end for another continuation header. Without one, the following records
    // are not cut, and reading resumes right behind the picture.
    Skip(r, rest);
    if (Read(r, next, 4) != 4 || U16At(next) != 0x3C || rest == 0) {
        SeekTo(r, here);
        return;
    }
    // The next record straddles the chunk's end: the rest of this chunk and the next one's
    // first bytes, read across its header into memory.
    SeekTo(r, here);
    auto* tailBytes = static_cast<uint8_t*>(RMM_Alloc(size_t(rest), 1));
    if (!tailBytes || Read(r, tailBytes, rest) != rest) {
        RMM_Free(tailBytes);
        SeekTo(r, here);
        return;
    }
    // The type lies at bytes 2 and 3 of a record header, so four bytes are needed before it can be
    // tested.
    const bool store = rest >= 4 && U16At(tailBytes + 2) == 0xF007;
    // For a store entry cut by the chunk's end, 44 bytes are enough: with rest at 30, 14 more are
    // fetched. Otherwise the whole next chunk is joined to the rest.
    const int32_t want = store && rest < kStoreEntry ? kStoreEntry : rest + U16At(next + 2);
    auto* held = static_cast<uint8_t*>(RMM_Alloc(size_t(want), 1));
    if (!held || want < rest) {
        RMM_Free(held);
        RMM_Free(tailBytes);
        return;
    }
    std::memcpy(held, tailBytes, size_t(rest));
    RMM_Free(tailBytes);
    Skip(r, 4);
    // Read from the file itself, past any buffer, as this completes the buffer that replaces it.
    const int32_t more = FLR_Read(r.f, held + rest, want - rest);
    RMM_Free(r.d->buffer);
    // The end covers only bytes that were obtained, so a short read shortens the buffer and no
    // unset bytes are handed out.
    r.d->buffer = held, r.d->bufferPos = 0, r.d->bufferEnd = rest + std::max(more, 0);
}

// One record at the current position, within `left` bytes of its container.
void ReadRecord(Reader& r, int32_t* left) {
    uint8_t h[8];
    // Setting the count to zero ends the loop of the enclosing container, since no further header
    // can be found.
    if (*left < 8 || Read(r, h, 8) != 8) {
        *left = 0;
        return;
    }
    // The upper twelve bits of the first word: 0x00A2 gives 10. A store uses it as its entry
    // count, a shape record as its shape type.
    const uint16_t instance = U16At(h) >> 4;
    const uint16_t type = U16At(h + 2);
    uint32_t length = U32At(h + 4);
    // A record longer than its container has left is cut to it.
    length = std::min<uint32_t>(length, uint32_t(*left - 8));
    *left -= int32_t(length) + 8;
    EscherDocument* d = r.d;
    EscherDrawing* g = Drawing(r);
    const bool group = InGroup(r);
    const auto skip = [&] { Skip(r, int32_t(length)); };
    switch (type) {
    case kDgg: {
        // Only the first drawing group is kept; a later one is stepped over whole.
        if (d->dgg) return skip();
        d->dgg = static_cast<EscherDggInfo*>(RMM_Calloc(1, sizeof(EscherDggInfo)));
        if (!d->dgg) return skip();
        d->container = kDgg;
        // Goes back over the header just read, so that groupStart is the record's first byte.
        // StoreEntry measures its chunks from there.
        d->groupStart = Pos(r) - 8;
        ReadContents(r, int32_t(length));
        return;
    }
    case kBstore: {
        if (d->dgg && !d->dgg->blips) {
            // Entries are bounded by the bytes there are: each takes at least 44.
            const uint32_t want = std::min<uint32_t>(std::max<uint32_t>(instance, d->dgg->cspSaved), length / kStoreEntry + 1);
            // A store of 440 bytes gets at most 440 / 44 + 1 = 11 entries, whatever count it
            // states. The spare entry allocated on top is not included in blipCount.
            d->dgg->blips = static_cast<EscherBlipEntry*>(RMM_Calloc(want + 1, sizeof(EscherBlipEntry)));
            if (d->dgg->blips) d->dgg->blipCount = want;
        }
        ReadContents(r, int32_t(length));
        return;
    }
    case kDg:
        if (!g) return skip();
        d->container = kDg;
        // The limit is set in mode 2 alone; it is the sheet's data length, of which eight bytes
        // went to the header.
        if (d->limit > 8) length = std::min<uint32_t>(length, uint32_t(d->limit - 8));
        ReadContents(r, int32_t(length));
        return;
    case kSpgr: {
        if (!g || d->depth >= kMaxDepth) return skip();
        const uint16_t savedContainer = d->container, savedParent = d->parent;
        int32_t count = 0;
        // In mode 2 workbook records lie between the shapes, so a different counter is needed.
        // Without slots, 1 stands in for the count so that the group is still read.
        if (r.mode == 2) count = g->shapes ? Escher_CountShapesInBiff(r.f, int32_t(length), d->limit) : 1;
        else count = Escher_CountShapes(r.f, int32_t(length));
        if (count <= 0) return skip();
        // The slot the group's first shape will take. It has to be noted now, as nested groups
        // move shapesRead on.
        const uint32_t first = g->shapesRead;
        ++d->depth;
        d->parent = kSpgr;
        int32_t inner = int32_t(length);
        // Not left to ReadContents, because container and parent must be set afresh before each
        // record: a property table clears the container.
        while (inner >= 8) {
            d->container = savedContainer;
            d->parent = kSpgr;
            ReadRecord(r, &inner);
        }
        if (inner > 0) Skip(r, inner);
        --d->depth;
        if (g->shapes && first < g->shapeCount) {
            // Includes the shapes of nested groups. With first at 3 and shapesRead at 8, five were
            // read and the first gets a childCount of 4.
            const uint32_t read = g->shapesRead - first;
            const uint32_t shapes = r.mode == 2 ? uint32_t(count) : read;
            g->shapes[first].childCount = shapes > 0 ? shapes - 1 : 0;
        }
        d->container = savedContainer;
        d->parent = savedParent;
        return;
    }
    case kSp: {
        const uint16_t savedParent = d->parent;
        // Set only when there is no parent, so a shape inside a group keeps kSpgr and InGroup
        // stays true for its records.
        if (d->parent == 0) d->parent = kSp;
        if (d->limit > 8) length = std::min<uint32_t>(length, uint32_t(d->limit - 8));
        ReadContents(r, int32_t(length));
        d->parent = savedParent;
        return;
    }
    case 0xF005: ReadContents(r, int32_t(length)); return;
    case 0xF006: {
        if (!d->dgg || length < 16) return skip();
        uint8_t b[16];
        if (Read(r, b, 16) != 16) return;
        d->dgg->spidMax = U32At(b), d->dgg->cidcl = U32At(b + 4), d->dgg->cspSaved = U32At(b + 8), d->dgg->cdgSaved = U32At(b + 12);
        // Clusters are bounded by the record: eight bytes each.
        uint32_t clusters = d->dgg->cidcl > 1 ? d->dgg->cidcl - 1 : 0;
        // A record of 40 bytes has room for 3 clusters, so a cidcl of 100 yields 3 here.
        clusters = std::min(clusters, (length - 16) / 8);
        RMM_Free(d->dgg->clusters);
        d->dgg->clusters = nullptr;
        if (clusters > 0) {
            d->dgg->clusters = static_cast<uint32_t*>(RMM_Calloc(size_t(clusters) * 2, sizeof(uint32_t)));
            uint8_t c[8];
            for (uint32_t i = 0; d->dgg->clusters && i < clusters && Read(r, c, 8) == 8; ++i)
                d->dgg->clusters[2 * i] = U32At(c), d->dgg->clusters[2 * i + 1] = U32At(c + 4);
            if (d->dgg->clusters) Skip(r, int32_t(length - 16 - 8 * clusters));
            else Skip(r, int32_t(length - 16));
        } else {
            Skip(r, int32_t(length - 16));
        }
        // Stored back as the bounded number, 4 in that case, because Escher_Read sizes the
        // drawings array by it.
        d->dgg->cidcl = clusters + 1;
        if (!d->dgg->blips) d->dgg->blipCount = 0;   // a store read before keeps its entries
        return;
    }
    case 0xF007: StoreEntry(r, length); return;
    case 0xF008: {
        if (!g || length < 8) return skip();
        uint8_t b[8];
        if (Read(r, b, 8) != 8) return;
        Skip(r, int32_t(length - 8));
        g->shapeCount = U32At(b), g->lastSpid = U32At(b + 4);
        // The count the drawing gives may fall short of its shape records (a sheet's drawing
        // is read joined, so its records can be counted too).
        const int32_t counted = Escher_CountSpRecords(r.f, std::max(d->remaining, 0));
        // The larger number wins, so that shapes are not dropped merely because the drawing states
        // too few.
        g->shapeCount = std::max<uint32_t>(g->shapeCount, uint32_t(counted));
        // Every shape takes at least a 16-byte record: no more slots than the data could fill.
        FLR_StatusRecord st{};
        const uint64_t bytes = FLR_Stat(r.f, &st) == 0 ? st.size : 0;
        // A stream of 1600 bytes allows 101 slots at most, however many are stated.
        g->shapeCount = uint32_t(std::min<uint64_t>(g->shapeCount, bytes / 16 + 1));
        // A second drawing record starts the shapes again.
        for (uint32_t k = 0; g->shapes && k < g->shapesRead; ++k) FreeShape(g->shapes[k]);
        // Slots past shapesRead hold at most a group rectangle and own nothing, so freeing the
        // data of those read was enough.
        RMM_Free(g->shapes);
        // Zeroed, since Escher_Free walks all slots, including those no shape record ever took.
        g->shapes = g->shapeCount ? static_cast<EscherShape*>(RMM_Calloc(g->shapeCount, sizeof(EscherShape))) : nullptr;
        if (!g->shapes) g->shapeCount = 0;
        g->shapesRead = 0;
        return;
    }
    case 0xF009: {
        uint8_t b[16] = {};
        const int32_t n = Read(r, b, std::min<int32_t>(16, int32_t(length)));
        Skip(r, int32_t(length) - n);
        if (group) {
            // The rectangle comes before its shape record, so it goes into the slot not yet taken,
            // and shapesRead stays as it is.
            if (EscherShape* s = NextShape(r)) std::memcpy(s->groupRect, b, 16);
        } else if (g) {
            std::memcpy(g->groupRect, b, 16);
        }
        return;
    }
    case 0xF00A: {
        uint8_t b[8] = {};
        const int32_t n = Read(r, b, std::min<int32_t>(8, int32_t(length)));
        Skip(r, int32_t(length) - n);
        if (group) {
            // A shape record past the slots is dropped.
            if (EscherShape* s = NextShape(r)) {
                // Takes the slot: from here on CurrentShape returns this shape, and the records
                // that follow fill it.
                ++g->shapesRead;
                s->shapeType = instance, s->spid = U32At(b), s->spFlags = U32At(b + 4);
            }
        } else if (g) {
            g->spid = U32At(b), g->spFlags = U32At(b + 4);
        }
        return;
    }
    case 0xF00B: {
        // Read before its owner is known, so the stream moves on by the record even when the data
        // is then freed.
        uint8_t* data = Data(r, length);
        if (d->container == kDgg || !g) {
            if (d->dgg) Replace(&d->dgg->defaultOpt, data), d->dgg->defaultOptLength = data ? length : 0;
            else RMM_Free(data);
        } else if (group) {
            if (EscherShape* s = CurrentShape(r)) {
                Replace(&s->opt, data), s->optLength = data ? length : 0;
                s->tertiaryOptLength = 0;
            } else {
                RMM_Free(data);
            }
        } else {
            Replace(&g->opt, data), g->optLength = data ? length : 0;
        }
        d->container = 0;
        return;
    }
    case 0xF00C:
    case 0xF010: {
        // The eight zero bytes after a 0xF010 record let a reader go a little past short data; the
        // stored length leaves them out.
        uint8_t* data = Data(r, length, type == 0xF010 ? 8 : 0);
        EscherShape* s = group ? CurrentShape(r) : nullptr;
        // Slot and size are picked by the same tests and must stay in step, or a length would be
        // stored beside another record's data.
        uint8_t** slot = s ? (type == 0xF00C ? &s->textbox : &s->clientAnchor)
                           : g ? (type == 0xF00C ? &g->textbox : &g->clientAnchor) : nullptr;
        uint32_t* size = s ? (type == 0xF00C ? &s->textboxLength : &s->clientAnchorLength)
                           : g ? (type == 0xF00C ? &g->textboxLength : &g->clientAnchorLength) : nullptr;
        if (slot) Replace(slot, data), *size = data ? length : 0;
        else RMM_Free(data);
        return;
    }
    case 0xF00E:
    case 0xF00F: {
        uint8_t b[16] = {};
        // A record shorter than 16 bytes leaves the rest of the rectangle zero; a longer one has
        // its surplus skipped.
        const int32_t n = Read(r, b, std::min<int32_t>(16, int32_t(length)));
        Skip(r, int32_t(length) - n);
        EscherShape* s = group ? CurrentShape(r) : nullptr;
        if (s) std::memcpy(type == 0xF00E ? s->anchor : s->childAnchor, b, 16);
        else if (g) std::memcpy(type == 0xF00E ? g->anchor : g->childAnchor, b, 16);
        return;
    }
    case 0xF012:
    case 0xF013:
    case 0xF014:
    case 0xF017: {
        uint32_t* rule = !g ? nullptr : type == 0xF012 ? g->connectorRule : type == 0xF013 ? g->alignRule
                                      : type == 0xF014 ? g->arcRule : g->calloutRule;
        // Number of 32-bit words by type. The largest, 6, sets the 24 bytes of the buffer below.
        const uint32_t words = type == 0xF012 ? 6 : type == 0xF013 ? 3 : 2;
        uint8_t b[24] = {};
        const int32_t n = Read(r, b, std::min<int32_t>(int32_t(4 * words), int32_t(length)));
        Skip(r, int32_t(length) - n);
        for (uint32_t i = 0; rule && i < words; ++i) rule[i] = U32At(b + 4 * i);
        return;
    }
    case 0xF119: {
        uint8_t b[12] = {};
        const int32_t n = Read(r, b, std::min<int32_t>(12, int32_t(length)));
        Skip(r, int32_t(length) - n);
        // Allocated once and written over by later records of this type.
        if (!d->selection) d->selection = static_cast<uint32_t*>(RMM_Calloc(3, sizeof(uint32_t)));
        for (int i = 0; d->selection && i < 3; ++i) d->selection[i] = U32At(b + 4 * i);
        return;
    }
    case 0xF11D: {
        uint8_t b[4] = {};
        const int32_t n = Read(r, b, std::min<int32_t>(4, int32_t(length)));
        Skip(r, int32_t(length) - n);
        if (EscherShape* s = group ? CurrentShape(r) : nullptr) s->f11d = U32At(b);
        else if (g) g->f11d = U32At(b);
        return;
    }
    case 0xF122: {
        // Kept only for shapes in a group and only in mode 0; elsewhere the record is stepped
        // over.
        EscherShape* s = r.mode == 0 && group ? CurrentShape(r) : nullptr;
        if (!s) return skip();
        Replace(&s->tertiaryOpt, Data(r, length));
        s->tertiaryOptLength = s->tertiaryOpt ? length : 0;
        d->hasTertiary = 1;
        return;
    }
    default: return skip();
    }
}

void ReadContents(Reader& r, int32_t length) {
    // Each level keeps its own count in the shared field, so the outer one is saved here and put
    // back at the end.
    const int32_t saved = r.d->remaining;
    r.d->remaining = length;
    while (r.d->remaining >= 8) {
        // A copy is passed because nested containers overwrite remaining while the record is read.
        int32_t left = r.d->remaining;
        ReadRecord(r, &left);
        r.d->remaining = left;
    }
    // Fewer than eight bytes cannot hold a header; they are skipped so that the next record starts
    // in the right place.
    if (r.d->remaining > 0) Skip(r, r.d->remaining);
    r.d->remaining = saved;
}

// The top record of a mode: a container of the type given, else nothing.
bool Top(Reader& r, uint16_t want, int32_t length) {
    uint8_t h[8];
    const int32_t at = Pos(r);
    // The header is only looked at, then read again by ReadRecord. On a mismatch the position
    // stays where this read left it, and the callers stop reading there.
    if (length < 8 || FLR_Read(r.f, h, 8) != 8 || U16At(h + 2) != want) return false;
    SeekTo(r, at);
    int32_t left = length;
    ReadRecord(r, &left);
    return true;
}

}  // namespace

// Modes 0 and 1 return a new document, to be freed with Escher_Free, or nullptr on failure. Mode 2
// fills the first drawing of the document passed in and returns that same pointer, also when
// nothing could be read.
EscherDocument* Escher_Read(OBJ_Object* file, EscherDocument* document, int32_t offset, int32_t length, int32_t mode) {
    if (!file || length <= 0 || mode < 0 || mode > 2 || offset < 0) return nullptr;
    // The caller's length is cut to what the stream holds: the counters read their bytes whole.
    FLR_StatusRecord st{};
    if (FLR_Stat(file, &st) != 0 || uint64_t(offset) >= st.size) return mode == 2 ? document : nullptr;
    length = int32_t(std::min<uint64_t>(uint64_t(length), st.size - uint64_t(offset)));
    FLR_Seek(file, offset, nullptr, FLR_SEEK_SET);
    if (mode == 2) {
        // Mode 2 relies on an earlier call having made the drawings array.
        if (!document || !document->drawings || document->drawingCount == 0) return document;
        document->limit = length;
        document->remaining = 0;
        document->sheetMode = 1;
        Reader r{file, document, 0, mode};
        document->container = document->parent = 0;
        Top(r, kDg, length);
        return document;
    }
    auto* d = static_cast<EscherDocument*>(RMM_Calloc(1, sizeof(EscherDocument)));
    if (!d) return nullptr;
    // No drawing is chosen yet, so property tables met in the group become the document's
    // defaults.
    Reader r{file, d, -1, mode};
    d->remaining = 0;
    if (!Top(r, kDgg, length) || !d->dgg) {
        Escher_Free(d);
        return nullptr;
    }
    // One drawing for each cluster: a cidcl of 4 gives 3. In mode 1 they stay zeroed, ready for a
    // later call in mode 2.
    const uint32_t drawings = d->dgg->cidcl > 1 ? d->dgg->cidcl - 1 : 0;
    if (drawings > 0) {
        d->drawings = static_cast<EscherDrawing*>(RMM_Calloc(drawings, sizeof(EscherDrawing)));
        if (d->drawings) d->drawingCount = drawings;
    }
    if (mode == 0) {
        d->hasTertiary = 0;
        for (uint32_t i = 0; i < d->drawingCount; ++i) {
            const int32_t used = Pos(r) - offset;
            // One byte lies ahead of each drawing and is stepped over, so at least one more must
            // follow it.
            if (used + 1 >= length) break;
            Skip(r, 1);
            r.drawing = int32_t(i);
            d->container = d->parent = 0;
            // The first drawing that is not found ends the loop; the ones after it stay zeroed.
            if (!Top(r, kDg, length - used - 1)) break;
        }
    }
    return d;
}

void Escher_Free(EscherDocument* d) {
    if (!d) return;
    if (d->dgg) {
        // Goes up to blipCount and not just blipsUsed; entries never used were zeroed at
        // allocation.
        for (uint32_t i = 0; d->dgg->blips && i < d->dgg->blipCount; ++i) RMM_Free(d->dgg->blips[i].name);
        RMM_Free(d->dgg->blips);
        RMM_Free(d->dgg->clusters);
        RMM_Free(d->dgg->defaultOpt);
        RMM_Free(d->dgg);
    }
    for (uint32_t i = 0; d->drawings && i < d->drawingCount; ++i) {
        EscherDrawing& g = d->drawings[i];
        // Data owned by the shapes goes first, then the array, since the pointers to that data lie
        // inside it.
        for (uint32_t k = 0; g.shapes && k < g.shapeCount; ++k) FreeShape(g.shapes[k]);
        RMM_Free(g.shapes);
        RMM_Free(g.opt);
        RMM_Free(g.textbox);
        RMM_Free(g.clientAnchor);
    }
    RMM_Free(d->drawings);
    RMM_Free(d->selection);
    RMM_Free(d->buffer);
    RMM_Free(d);
}

void Escher_GetCropping(int32_t* top, int32_t* bottom, const uint8_t* table, int32_t length, int32_t, int32_t,
                        int32_t* left, int32_t* right) {
    int32_t values[4] = {};
    // Entries are six bytes, a 16-bit id and a 32-bit value; a cut entry at the end is ignored.
    for (int32_t at = 0; table && at + 6 <= length; at += 6) {
        // The top two bits are not part of the id: 0x4102 becomes 258, which sets the left value.
        const uint16_t id = U16At(table + at) & 0x3FFF;
        if (id == 261) break;
        // Ids 256 to 259 are top, bottom, left and right in that order. A repeated id overwrites
        // the earlier value, and a missing one leaves zero.
        if (id >= 256 && id <= 259) values[id - 256] = int32_t(U32At(table + at + 2));
    }
    if (top) *top = values[0];
    if (bottom) *bottom = values[1];
    if (left) *left = values[2];
    if (right) *right = values[3];
}

// Counts the shape containers directly within these bytes; nested groups are stepped over, not
// entered.
int32_t Escher_CountShapes(OBJ_Object* file, int32_t length) {
    return CountIn(file, length, [](const uint8_t* b, int32_t n) {
        int32_t at = 0, count = 0;
        while (n - at >= 8) {
            if (U16At(b + at + 2) == kSp) ++count;
            at += 8 + int32_t(std::min<uint32_t>(U32At(b + at + 4), uint32_t(n - at - 8)));
        }
        return count;
    });
}

// Unlike Escher_CountShapes this goes into nested containers, and it counts the 0xF00A records,
// each of which takes a slot.
int32_t Escher_CountSpRecords(OBJ_Object* file, int32_t length) {
    return CountIn(file, length, [](const uint8_t* b, int32_t n) { return SpRecords(b, n, 0); });
}

namespace {

// Shape containers of a sheet's drawing data, the workbook records between them stepped over.
int32_t BiffShapes(const uint8_t* b, int32_t n, int depth) {
    int32_t at = 0, count = 0;
    while (n - at >= 4) {
        const uint16_t biff = U16At(b + at);
        // Only the four-byte header is stepped over, because the drawing data carries on inside
        // these records.
        if (biff == 0xEC || biff == 0x3C) {
            at += 4;
            continue;
        }
        if (biff == 0x5D) {
            // Here the record's own data is passed over too: with 38 bytes of it, the walk moves
            // on by 42.
            at += 4 + U16At(b + at + 2);
            continue;
        }
        if (n - at < 8) break;
        const uint16_t type = U16At(b + at + 2);
        if (type < 0xF000 || type > 0xF122) break;   // a workbook record that ends the walk
        const int32_t size = int32_t(std::min<uint32_t>(U32At(b + at + 4), uint32_t(n - at - 8)));
        if (type == kSp) ++count;
        else if (type == kSpgr && depth < kMaxDepth) count += BiffShapes(b + at + 8, size, depth + 1);
        at += 8 + (type == kSpgr ? size : (type == kSp ? size : size));
    }
    return count;
}

}  // namespace

// Nested groups are counted as well, so the kSpgr case can derive a childCount in mode 2 from this
// number.
int32_t Escher_CountShapesInBiff(OBJ_Object* file, int32_t length, int32_t limit) {
    const int32_t want = limit > 0 ? std::min(length, limit * 10) : length;
    const int32_t n = CountIn(file, want, [](const uint8_t* b, int32_t k) { return BiffShapes(b, k, 0); });
    return std::max(n, 0);
}

}  // namespace txt
