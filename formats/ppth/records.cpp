// Streams, record headers and the persist layer: the current user, the user edit chain and its
// persist directories, the master list, the document container and the slide lists. Every walk
// stops at its container's end and at the stream's end.
#include "ppth_internal.h"

#include "vx/flr.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace ppth {

void ForgetWindows(Stream& s) {
    for (Window& w : s.windows) w.length = 0;
    s.current = 0;
    ++s.generation;
}

// A stream opened again in the same storage keeps its windows when its size is unchanged: the
// reader takes the file as it was at its open (its persist table is read then), and each call
// opens the stream afresh, so a slide reads the document container and its master from
// memory, not again.
bool StreamOpen(Stream& s, OBJ_Object* storage, const char* name) {
    const uint64_t before = s.size;
    s.handle = nullptr;
    s.size = s.pos = 0;
    OBJ_Object* h = nullptr;
    uint64_t size = 0;
    bool ok = storage && FLR_OpenOleStreamInStorage(storage, name, FLR_READ, &h) == 0 && h;
    if (ok) {
        // Left at the end: every read from the file seeks to its place first.
        int32_t high = 0;
        const uint32_t low = uint32_t(FLR_Seek(h, 0, &high, FLR_SEEK_END));
        size = uint64_t(uint32_t(high)) << 32 | low;
        ok = !(int32_t(low) < 0 && high == 0);
        if (!ok) FLR_Close(h);
    }
    if (!ok || size != before || storage != s.storage) ForgetWindows(s);
    s.storage = storage;
    if (!ok) return false;
    s.size = size;
    s.handle = h;
    return true;
}

void StreamClose(Stream& s) {
    if (s.handle) FLR_Close(s.handle);
    s.handle = nullptr;
}

uint32_t StreamReadWindows(Stream& s, void* to, uint32_t n) {
    if (!s.handle || s.pos >= s.size) return 0;
    n = uint32_t(std::min<uint64_t>(n, s.size - s.pos));
    // Reads inside the current window leave no mark: it is marked when the reads leave it.
    s.windows[s.current].used = ++s.reads;
    auto* out = static_cast<uint8_t*>(to);
    uint32_t done = 0;
    while (done < n) {
        Window* at = nullptr;
        uint32_t oldest = 0;
        for (uint32_t k = 0; k < kWindows; ++k) {
            if (s.windows[k].Holds(s.pos, 1)) {
                at = &s.windows[k];
                s.current = k;
                break;
            }
            if (s.windows[k].used < s.windows[oldest].used) oldest = k;
        }
        if (at) {
            const uint32_t off = uint32_t(s.pos - at->start);
            const uint32_t c = std::min(n - done, at->length - off);
            memcpy(out + done, s.bytes[s.current] + off, c);
            done += c;
            s.pos += c;
            at->used = ++s.reads;
            continue;
        }
        const bool large = n - done >= kWindowBytes;
        // A walk steps over a record's body to the next header and comes back for the body: a
        // window filled from the header on would leave the body's start between it and the
        // window before, and that gap would cost a fill of its own. So a fill just past a held
        // window starts where that window ends.
        uint64_t from = s.pos;
        if (!large)
            for (const Window& w : s.windows) {
                const uint64_t end = w.start + w.length;
                if (w.length && end <= s.pos && s.pos - end <= kWindowReach && end < from) from = end;
            }
        int32_t high = int32_t(from >> 32);
        if (FLR_Seek(s.handle, int32_t(uint32_t(from)), &high, FLR_SEEK_SET) != int32_t(uint32_t(from))) break;
        if (large) {
            // Large reads go straight through.
            const int32_t got = FLR_HugeRead(s.handle, out + done, int32_t(n - done));
            if (got <= 0) break;
            done += uint32_t(got);
            s.pos += uint32_t(got);
            continue;
        }
        // The window least used takes the new bytes.
        s.current = oldest;
        Window& fresh = s.windows[oldest];
        const int32_t got = FLR_Read(s.handle, s.bytes[oldest], int32_t(kWindowBytes));
        fresh.start = from;
        fresh.length = got > 0 ? uint32_t(got) : 0;
        fresh.used = ++s.reads;
        if (!fresh.Holds(s.pos, 1)) break;
    }
    return done;
}

bool SeekAndFind(Stream& s, uint64_t at, uint16_t type, uint64_t limit, Header& h) {
    return StreamSeek(s, at) && FindRecord(s, type, limit, h);
}

uint32_t ReadBody(Stream& s, const Header& h, uint8_t* to, uint32_t cap) {
    if (!StreamSeek(s, h.body)) return 0;
    return StreamRead(s, to, std::min(cap, h.length));
}

ChildList& Children(Reader* r, uint64_t container) {
    for (uint32_t i = 0; i < r->listCount; ++i)
        if (r->lists[i].container == container) return r->lists[i];
    ChildList& l = r->lists[r->listCount < kChildLists ? r->listCount++ : kChildLists - 1];
    l.container = container;
    l.count = l.next = 0;
    l.opened = StreamSeek(r->doc, container) && ReadHeader(r->doc, r->doc.size, l.self);
    l.whole = !l.opened;
    return l;
}

bool ChildFrom(Reader* r, ChildList& l, uint64_t from, uint16_t type, Header& h) {
    // A search mostly goes on after the child the last one found.
    uint32_t i = l.next < l.count && l.children[l.next].at <= from ? l.next : 0;
    for (; i < l.count; ++i) {
        const Header& c = l.children[i];
        if (c.at >= from && c.type == type) {
            h = c;
            l.next = i + 1;
            return StreamSeek(r->doc, c.body);
        }
    }
    if (l.whole) return false;
    // The walk goes on from the last child listed, no further than the search needs.
    Stream& s = r->doc;
    const uint64_t at = l.count ? l.children[l.count - 1].end : l.self.body;
    if (l.count == kListedChildren) return SeekAndFind(s, std::max(from, at), type, l.self.end, h);
    if (!StreamSeek(s, at)) return false;
    Header c;
    while (ReadHeader(s, l.self.end, c)) {
        l.children[l.count++] = c;
        if (c.at >= from && c.type == type) {
            h = c;
            return true;
        }
        if (l.count == kListedChildren) return SeekAndFind(s, std::max(from, c.end), type, l.self.end, h);
        if (!StreamSeek(s, c.end)) return false;
    }
    l.whole = true;
    return false;
}

bool FindChild(Reader* r, uint64_t container, uint16_t type, Header& h, Header* parent) {
    ChildList& l = Children(r, container);
    if (!l.opened) return false;
    if (parent) *parent = l.self;
    return ChildFrom(r, l, l.self.body, type, h);
}

int32_t ReadCurrentUser(Reader* r) {
    Stream s;
    if (!StreamOpen(s, r->storage, "Current User")) return -1;
    // The record's length also covers the user name that follows: only the fixed fields count.
    uint8_t head[8], b[20];
    if (StreamTake(s, head, 8) && StreamTake(s, b, 20)) {
        r->cuSize = U32(b);
        r->cuToken = U32(b + 4);
        r->cuEditOffset = U32(b + 8);
        r->cuNameLength = U16(b + 12);
        r->cuFileVersion = U16(b + 14);
        r->cuMajor = b[16];
        r->cuMinor = b[17];
        r->cuValid = r->cuSize == 20 && r->cuToken == kHeaderToken && r->cuNameLength <= 255;
    }
    StreamClose(s);
    return r->cuValid ? 0 : -1;
}

bool ReadUserEdit(Stream& s, uint64_t at, UserEdit& e) {
    Header h;
    uint8_t b[kEditLength];
    if (!StreamSeek(s, at) || !ReadHeader(s, s.size, h) || h.type != kUserEdit || h.length != kEditLength ||
        !StreamTake(s, b, kEditLength))
        return false;
    e.lastSlideId = U32(b);
    e.version = U16(b + 4);
    e.minor = b[6];
    e.major = b[7];
    e.previous = U32(b + 8);
    e.directory = U32(b + 12);
    e.documentId = U32(b + 16);
    e.seed = U32(b + 20);
    e.lastView = U16(b + 24);
    e.unused = U16(b + 26);
    return true;
}

namespace {

// Applies one persist directory: ids that have an offset already keep it.
void ApplyDirectory(Reader* r, Stream& s, uint64_t at) {
    Header h;
    if (!StreamSeek(s, at) || !ReadHeader(s, s.size, h)) return;
    uint64_t left = h.length;
    while (left >= 4) {
        uint8_t b[4];
        if (!StreamTake(s, b, 4)) return;
        left -= 4;
        const uint32_t word = U32(b);
        const uint32_t start = word & 0xFFFFF, count = word >> 20;
        if (uint64_t(count) * 4 > left) return;   // an entry that claims more than the body holds
        for (uint32_t k = 0; k < count; ++k) {
            if (!StreamTake(s, b, 4)) return;
            const uint64_t id = uint64_t(start) + k;
            if (id < r->persistCount && r->persist[id] == 0) r->persist[id] = U32(b);
        }
        left -= uint64_t(count) * 4;
    }
}

// The longest chain the stream could hold; a loop ends there too.
uint64_t ChainCap(const Stream& s) { return s.size / kEditLength + 1; }

} // namespace

uint64_t PersistOffset(const Reader* r, uint32_t id) {
    return r->persist && id < r->persistCount ? r->persist[id] : 0;
}

int32_t ReadPersistLayer(Reader* r) {
    StreamHold hold(r->doc, r->storage, "PowerPoint Document");
    if (!hold.ok()) return -1;
    Stream& s = r->doc;
    ReadUserEdit(s, r->cuEditOffset, r->edit);
    // A seed the stream could not hold four bytes for is refused before anything is allocated.
    if (uint64_t(r->edit.seed) * 4 > s.size) return -1;
    r->persistCount = r->edit.seed + 1;
    r->persist = static_cast<uint32_t*>(RMM_Calloc(r->persistCount, sizeof(uint32_t)));
    if (!r->persist) {
        r->persistCount = 0;
        return -1;
    }
    UserEdit e = r->edit;
    ApplyDirectory(r, s, e.directory);
    for (uint64_t n = 1; e.previous != 0 && n < ChainCap(s); ++n) {
        UserEdit prev;
        if (!ReadUserEdit(s, e.previous, prev)) break;
        e = prev;
        ApplyDirectory(r, s, e.directory);
    }
    // The master list: the first slide list of the document container.
    Header doc, list;
    if (StreamSeek(s, PersistOffset(r, r->edit.documentId)) && ReadHeader(s, s.size, doc) &&
        FindRecord(s, kSlideList, doc.end, list)) {
        const uint32_t count = list.length / 28;
        if (count) {
            r->masters = static_cast<SlidePersist*>(RMM_Calloc(count, sizeof(SlidePersist)));
            if (!r->masters) return -1;
        }
        Header c;
        uint8_t b[20];
        while (r->masterCount < count && ReadHeader(s, list.end, c)) {
            if (c.type == kSlidePersist && c.length >= 20 && StreamTake(s, b, 20)) {
                SlidePersist& m = r->masters[r->masterCount++];
                m = {U32(b), U32(b + 4), U32(b + 8), U32(b + 12), U32(b + 16)};
            }
            if (!StreamSeek(s, c.end)) break;
        }
    }
    return 0;
}

uint64_t MasterOffset(const Reader* r, uint32_t slideId) {
    for (uint32_t i = 0; i < r->masterCount; ++i)
        if (r->masters[i].slideId == slideId) return PersistOffset(r, r->masters[i].persistId);
    return 0;
}

namespace {

// The first offset of an edit's persist directory: 0 when its body is 8 bytes or shorter.
uint64_t FirstDirectoryOffset(Stream& s, const UserEdit& e, bool allowShort) {
    Header h;
    uint8_t b[8];
    if (!StreamSeek(s, e.directory) || !ReadHeader(s, s.size, h)) return 0;
    if (!allowShort && h.length <= 8) return 0;
    if (h.length < 8 || !StreamTake(s, b, 8)) return 0;
    return U32(b + 4);
}

} // namespace

uint64_t DocumentOffset(Reader* r) {
    // Found once a call: every step of it would find the same.
    if (r->documentKnown) return r->document;
    UserEdit e;
    r->document = ReadUserEdit(r->doc, r->cuEditOffset, e) ? FirstDirectoryOffset(r->doc, e, true) : 0;
    r->documentKnown = true;
    return r->document;
}

bool FindMainMaster(Reader* r) {
    Stream& s = r->doc;
    UserEdit e;
    if (!ReadUserEdit(s, r->cuEditOffset, e)) return false;
    for (uint64_t n = 0; n < ChainCap(s); ++n) {
        const uint64_t doc = FirstDirectoryOffset(s, e, false);
        Header d, m;
        if (doc && StreamSeek(s, doc) && ReadHeader(s, s.size, d) && StreamSeek(s, d.end) && ReadHeader(s, s.size, m) &&
            m.type == kMainMaster) {
            r->mainMaster = m.at;
            r->mainMasterFound = true;
            return true;
        }
        UserEdit prev;
        if (e.previous == 0 || !ReadUserEdit(s, e.previous, prev)) break;
        e = prev;
    }
    // No edit has it right after its document: the first master of the list stands in.
    if (r->masterCount) {
        r->mainMaster = PersistOffset(r, r->masters[0].persistId);
        Header m;
        r->mainMasterFound = StreamSeek(s, r->mainMaster) && ReadHeader(s, s.size, m) && m.type == kMainMaster;
    }
    return r->mainMasterFound;
}

bool SlideLists(Reader* r, uint64_t* start, uint64_t* end) {
    Stream& s = r->doc;
    // The document's children are listed once for the other look-ups as well.
    ChildList& doc = Children(r, DocumentOffset(r));
    if (!doc.opened) return false;
    Header c;
    int lists = 0;
    for (uint64_t from = doc.self.body; ChildFrom(r, doc, from, kSlideList, c); from = c.end) {
        if (++lists == 1) {
            r->mastersListLength = c.length;
            r->titleMaster = c.length == 56;
            uint8_t b[28];
            const uint32_t n = StreamRead(s, b, std::min<uint32_t>(c.length, 28));
            r->firstMasterId = n >= 28 ? U32(b + 8 + 12) : 0;
            if (r->titleMaster && StreamTake(s, b, 28)) r->secondMasterId = U32(b + 8 + 12);
        } else {
            *start = c.body;
            *end = c.end;
            return true;
        }
    }
    return false;
}

int32_t CountSlides(Reader* r) {
    StreamHold hold(r->doc, r->storage, "PowerPoint Document");
    if (!hold.ok()) return 0;
    r->documentKnown = false;
    Stream& s = r->doc;
    Header doc, atom, c;
    int32_t count = 0, lists = 0;
    if (!StreamSeek(s, DocumentOffset(r)) || !ReadHeader(s, s.size, doc)) return 0;
    if (ReadHeader(s, doc.end, atom) && atom.type == kDocumentAtom && atom.length >= 8) {
        uint8_t b[8];
        if (StreamTake(s, b, 8)) {
            r->width = Inches(int32_t(U32(b)));
            r->height = Inches(int32_t(U32(b + 4)));
        }
    }
    if (!StreamSeek(s, doc.body)) return 0;
    while (FindRecord(s, kSlideList, doc.end, c)) {
        if (++lists == 2) {
            while (FindRecord(s, kSlidePersist, c.end, atom)) {
                ++count;
                if (!StreamSeek(s, atom.end)) break;
            }
            break;
        }
        if (!StreamSeek(s, c.end)) break;
    }
    r->slideCount = count;
    return count;
}

bool SelectSlide(Reader* r, uint32_t n) {
    Stream& s = r->doc;
    uint64_t start = 0, end = 0;
    r->textHeaderCount = 0;
    if (!SlideLists(r, &start, &end) || !StreamSeek(s, start)) return false;
    r->listEnd = end;
    Header c;
    uint32_t seen = 0;
    bool found = false;
    uint64_t after = 0;
    // Slides asked in order resume the walk where the one before ended.
    SelectionCache& cache = r->selection;
    if (cache.start == start && cache.end == end && cache.index > 0 && n > cache.index) {
        seen = cache.index;
        found = true;
        after = cache.after;
        r->slide = cache.entry;
        if (!StreamSeek(s, after)) return false;
    }
    while (seen < n && FindRecord(s, kSlidePersist, end, c)) {
        uint8_t b[20];
        if (c.length >= 20 && StreamTake(s, b, 20)) {
            r->slide = {U32(b), U32(b + 4), U32(b + 8), U32(b + 12), U32(b + 16)};
            found = true;
            after = c.end;
        }
        ++seen;
        if (!StreamSeek(s, c.end)) break;
    }
    if (!found) return false;
    cache = {start, end, seen, after, r->slide};
    // The text headers that follow the selected atom, up to the next one.
    if (StreamSeek(s, after)) {
        while (ReadHeader(s, end, c) && c.type != kSlidePersist) {
            if (c.type == kTextHeader) {
                if (r->textHeaderCount < 5) r->textHeaders[r->textHeaderCount] = c.at;
                ++r->textHeaderCount;
            }
            if (!StreamSeek(s, c.end)) break;
        }
    }
    r->slideOffset = PersistOffset(r, r->slide.persistId);
    return true;
}

} // namespace ppth
