// Structured storage: an in-memory tree loaded through the compound-file reader and
// written whole by the version 3 writer below. A storage opened for reading only keeps the
// compound file open and reads each stream from it when asked: its chain is checked at the
// open, as a loaded stream's is, but no byte is copied before a reader wants it.
#include "os/storage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "os/cfb.h"
#include "os/clipboard.h"
#include "os/never_destroyed.h"
#include "os/safefile.h"
#include "os/text.h"

namespace os::ole {

using com::E_INVALIDARG;
using com::E_NOINTERFACE;
using com::E_NOTIMPL;
using com::E_OUTOFMEMORY;
using com::E_POINTER;
using com::FAILED;
using com::IID_IUnknown;
using com::S_FALSE;
using com::S_OK;
using com::SUCCEEDED;
using com::SingleInterface;

namespace {

constexpr uint32_t kFree = 0xFFFFFFFFu, kEnd = 0xFFFFFFFEu, kFatSect = 0xFFFFFFFDu, kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
// A stream shorter than kCutoff is packed into 64-byte mini sectors; from 4096 bytes on it gets
// 512-byte sectors of its own.
constexpr uint32_t kSector = 512, kMini = 64, kCutoff = 4096;
constexpr size_t kMaxName = 31; // UTF-16 units, the terminator not counted

// One element of the tree, a storage or a stream. A stream's bytes are either in `data` or behind
// `source`, and Size, ReadAt and Materialize hide which. Interfaces and the parent's list share
// the node through shared_ptr.
struct Node {
    std::u16string name;
    uint32_t type = STGTY_STREAM;
    Guid clsid{};
    uint32_t stateBits = 0;
    std::vector<uint8_t> data;
    std::unique_ptr<cfb::Stream> source; // a read-only open's stream, read when asked (data stays empty)
    std::vector<std::shared_ptr<Node>> children;
    // StreamImpl and StorageImpl raise this while they live. Open, Create and DestroyElement
    // refuse an element where it is not zero, so an element has at most one interface at a time.
    int opened = 0; // open interfaces on this element

    uint64_t Size() const { return source ? source->Size() : data.size(); }
    // Up to `count` bytes from `at`; fewer only at the end.
    size_t ReadAt(uint64_t at, void* out, size_t count) {
        // This test also keeps the subtraction on the next line from wrapping when `at` lies past
        // the end.
        if (at >= Size() || !count) return 0;
        count = size_t(std::min<uint64_t>(count, Size() - at));
        if (!source) {
            memcpy(out, data.data() + at, count);
            return count;
        }
        // A page or more goes from the file straight into the caller's bytes: a reader with
        // buffers of its own asks most parts once, and copying them through pages of ours first
        // cost a fresh page (cleared by the system) for every 4 KB. Parts asked for again and
        // again are kept as before (Straight).
        const bool large = count >= kPage;
        if (large && Straight(at, count)) {
            if (source->Seek(int64_t(at), 0) != int64_t(at)) return 0;
            // All or nothing: `count` was already cut to the stream's size, so a shorter read is a
            // failure and gives 0.
            return source->Read(out, count) == count ? count : 0;
        }
        // Small reads bring following pages along. A large one that comes here was refused by
        // Straight and loads just its own pages.
        if (!Fill(at, count, !large)) return 0;
        memcpy(out, pages.get() + at, count);
        return count;
    }

private:
    static constexpr uint64_t kPage = 4096;
    // A source's bytes, each page read from the file when first asked for: readers that come
    // back to the same records (a fresh stream open each call) read the file once. The block
    // is left unwritten until a page is read into it, so pages never read cost no memory.
    std::unique_ptr<uint8_t[]> pages;
    std::vector<uint64_t> loaded; // a bit a page

    bool Loaded(uint64_t p) const { return loaded[size_t(p / 64)] >> (p % 64) & 1; }
    // How often each page was read straight through (up to kStraightReads).
    std::vector<uint8_t> asked;
    static constexpr uint8_t kStraightReads = 4;
    // True, and the range counted, when it is not kept and was read straight through fewer
    // than kStraightReads times: a reader whose own buffers drop a part now and then reads it
    // again from the file, and one that keeps coming back gets it kept. A range stands for the
    // pages it covers whole (its first page when it covers none), so that reads going forward,
    // which share the pages at their ends, are not counted as coming back.
    bool Straight(uint64_t at, size_t count) {
        // Rounds the start up and the end down to whole pages. Reading 8192 bytes from 1000 ends
        // at 9192, so first is 1, last is 2 and only page 1 counts. Reading 4096 bytes from 1000
        // covers no whole page (first and last are both 1), so page 0 stands for it.
        uint64_t first = (at + kPage - 1) / kPage, last = (at + count) / kPage;
        if (first >= last) first = at / kPage, last = first + 1;
        if (asked.empty()) {
            try {
                asked.assign(size_t((source->Size() + kPage - 1) / kPage), 0);
            } catch (const std::bad_alloc&) {
                // Without room for the counters the read goes through the kept pages instead.
                return false;
            }
        }
        // The whole range is checked before anything is counted, so a refused range leaves the
        // counters as they were. One page that is kept or has used up its reads is enough to
        // refuse.
        for (uint64_t p = first; p < last; ++p)
            if (asked[size_t(p)] >= kStraightReads || (pages && Loaded(p))) return false;
        for (uint64_t p = first; p < last; ++p) ++asked[size_t(p)];
        return true;
    }
    // With `ahead`, unread pages after the asked ones come in the same read (see kAhead).
    bool Fill(uint64_t at, size_t count, bool ahead) {
        // Makes sure that every page touched by the range is in `pages`. Runs of missing pages are
        // read with one call each, and pages already there are skipped. The caller passes a count
        // above zero and a range inside the stream, or the last page below would be wrong.
        const uint64_t size = source->Size();
        if (!pages) {
            // The plain array new leaves the bytes uninitialised; a vector would write zeros to
            // the whole block and so touch every page of it.
            pages.reset(new (std::nothrow) uint8_t[size_t(size)]);
            if (!pages) return false;
            try {
                // One bit a page, rounded up twice: 10000 bytes are 3 pages, which need one 64-bit
                // word.
                loaded.assign(size_t((size + kPage - 1) / kPage + 63) / 64, 0);
            } catch (const std::bad_alloc&) {
                // The two are kept in step: a block without its bitmap would make the next call
                // skip this set-up and look into an empty vector.
                pages.reset();
                return false;
            }
        }
        const uint64_t last = (at + count - 1) / kPage, end = (size + kPage - 1) / kPage;
        for (uint64_t p = at / kPage; p <= last; ++p) {
            if (Loaded(p)) continue;
            uint64_t q = p; // pages not read yet that follow are read with it
            while (q < last && !Loaded(q + 1)) ++q;
            // Readers go forward through a stream, a few hundred bytes a call: the pages after
            // the asked ones come in the same read, up to kAhead pages in all, where each 4 KB
            // page took a system call of its own.
            if (q == last && ahead)
                while (q + 1 < end && q + 1 - p < kAhead && !Loaded(q + 1)) ++q;
            // The last page may be partial, so the end is cut to the stream's size. A 300-byte
            // read at 100 in a fresh stream of 100000 bytes extends q from 0 to 15 and reads bytes
            // 0 to 65536 at once.
            const uint64_t from = p * kPage, to = std::min(size, (q + 1) * kPage);
            Prefault(pages.get() + from, size_t(to - from));
            if (source->Seek(int64_t(from), 0) != int64_t(from) ||
                source->Read(pages.get() + from, size_t(to - from)) != size_t(to - from))
                return false;
            // Marked only after the full read succeeded, so a failed read is tried again on the
            // next request.
            for (uint64_t k = p; k <= q; ++k) loaded[size_t(k / 64)] |= uint64_t(1) << (k % 64);
            // Continues after the run just read.
            p = q;
        }
        return true;
    }
    static constexpr uint64_t kAhead = 16;
    // The pages a read is about to fill, made present in one call: faulting them in one by
    // one inside the read costs several times more. Where the system cannot, the read
    // faults them in as before.
    static void Prefault(uint8_t* at, size_t n) {
#ifdef MADV_POPULATE_WRITE
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        // madvise wants an address at a page boundary, and the block need not start at one. The
        // start is rounded down and the length grows by the same amount. The result is ignored
        // because the call only saves time.
        const uintptr_t start = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
        madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(at) + n - start, MADV_POPULATE_WRITE);
#else
        (void)at;
        (void)n;
#endif
    }

public:
    // Before a change the stream's bytes are taken into memory.
    bool Materialize() {
        // A stream already in memory has nothing to fetch, so this may be called before each
        // change.
        if (!source) return true;
        try {
            data.resize(size_t(source->Size()));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Size and ReadAt still go by `source` here, so it must stay until its bytes are all in
        // `data`.
        if (ReadAt(0, data.data(), data.size()) != data.size()) return false;
        // From here on `data` is the only copy, and the page cache and its counters have no
        // further use.
        source.reset();
        pages.reset();
        loaded.clear();
        asked.clear();
        return true;
    }
};

// One compound file: the tree, where it is written, and how it was opened.
struct Doc {
    // Empty for a storage on lock bytes. WriteOut chooses its destination by `bytes`, while
    // NewRoot registers only documents that have a path.
    std::string path;            // a file storage
    ILockBytes* bytes = nullptr; // a storage on lock bytes (referenced)
    std::unique_ptr<cfb::Reader> reader; // what a read-only open on lock bytes reads through
    std::unique_ptr<cfb::Storage> file;  // kept open by a read-only open; its streams read from it
    std::shared_ptr<Node> root;          // after the file: its streams point into it
    uint32_t mode = 0;
    bool dirty = false;
    ~Doc() {
        // Taken down from the user to the used: the nodes hold streams of the file, the file reads
        // through the reader, and the reader calls the lock bytes. Releasing the lock bytes
        // earlier would leave the reader with a pointer it does not own.
        root.reset();
        file.reset();
        reader.reset();
        if (bytes) bytes->Release();
    }
};

struct OpenFile {
    uint32_t mode;
    // Serves as the identity of one opening, not for access: the root's destructor finds its own
    // entry by it when several openings share a path.
    const Doc* doc;
};

struct StorageState {
    // A multimap, because openings that allow each other may hold the same path at the same time.
    std::multimap<std::string, OpenFile> files; // open file storages by resolved path
    size_t roots = 0;
};
os::BuiltAtLoad<StorageState> g_stgStore{};
StorageState& g_stg = g_stgStore.value();

uint32_t Access(uint32_t mode) { return mode & 3; }
uint32_t Share(uint32_t mode) { return mode & 0x70; }
// True for write-only and read-write access alike.
bool Writes(uint32_t mode) { return Access(mode) != STGM_READ; }

// Whether a new opening (mode) and an existing one allow each other.
bool Compatible(uint32_t existing, uint32_t wanted) {
    // What a share mode forbids to the other side, given what that side wants to do. Modes not
    // listed forbid nothing.
    auto denies = [](uint32_t share, bool read, bool write) {
        switch (share) {
        case STGM_SHARE_EXCLUSIVE: return true;
        case STGM_SHARE_DENY_WRITE: return write;
        case STGM_SHARE_DENY_READ: return read;
        default: return false;
        }
    };
    // Checked both ways, since either side may refuse the other. An existing read with deny-write
    // and a wanted read with deny-none agree; a wanted read-write fails, because the existing one
    // denies writing.
    bool eRead = Access(existing) != STGM_WRITE, eWrite = Writes(existing);
    bool wRead = Access(wanted) != STGM_WRITE, wWrite = Writes(wanted);
    return !denies(Share(existing), wRead, wWrite) && !denies(Share(wanted), eRead, eWrite);
}

// Looks at openings made through this process's table; `path` has to be the form PathOf gives, the
// key NewRoot stored.
bool ShareConflict(const std::string& path, uint32_t mode) {
    auto [a, b] = g_stg.files.equal_range(path);
    for (auto it = a; it != b; ++it)
        if (!Compatible(it->second.mode, mode)) return true;
    return false;
}

// Folds only the letters a to z; other letters compare exactly as they are.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// The directory's order: shorter names first, then by upper-cased units.
bool NameLess(const std::u16string& a, const std::u16string& b) {
    // Length decides before content, so "b" sorts before "aa". The balanced tree written to the
    // file depends on this order, because a reader searches it by the same rule.
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
    return false;
}

// The name in place, not copied: opening a stream by name needs no text of its own.
bool ValidName(const OLECHAR* name, std::u16string_view* out) {
    if (!name) return false;
    size_t n = 0;
    for (; name[n]; ++n) {
        // Reached only when a unit exists at this index, so 31 units pass and a 32nd fails. The
        // scan stops there and never runs on through a long text.
        if (n >= kMaxName) return false;
        const OLECHAR c = name[n];
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
    }
    // An empty name is refused too.
    if (n == 0) return false;
    *out = std::u16string_view(name, n);
    return true;
}

bool ValidName(const OLECHAR* name, std::u16string* out) {
    std::u16string_view v;
    if (!ValidName(name, &v)) return false;
    out->assign(v);   // one allocation, not one a few units
    return true;
}

// The result points into the parent's list and holds only until that list changes. Null means
// there is no such name; case does not matter for a to z.
const std::shared_ptr<Node>* Child(const Node& parent, std::u16string_view name) {
    for (const auto& c : parent.children)
        if (SameName(c->name, name)) return &c;
    return nullptr;
}

// Allocated with CoTaskMemAlloc because the text goes out in a STATSTG, whose receiver frees it
// with CoTaskMemFree. Gives null when memory runs out.
OLECHAR* TaskString(const std::u16string& s) {
    auto* p = static_cast<OLECHAR*>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
    if (!p) return nullptr;
    std::copy(s.begin(), s.end(), p);
    p[s.size()] = 0;
    return p;
}

void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
// The first three fields are stored little-endian and the last eight bytes as they stand: a data1
// of 0x11223344 becomes 44 33 22 11. GetGuid is the exact reverse.
void PutGuid(uint8_t* p, const Guid& g) {
    Put32(p, g.data1);
    Put16(p + 4, g.data2);
    Put16(p + 6, g.data3);
    memcpy(p + 8, g.data4, 8);
}
Guid GetGuid(const uint8_t* p) {
    Guid g;
    g.data1 = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    g.data2 = uint16_t(p[4] | p[5] << 8);
    g.data3 = uint16_t(p[6] | p[7] << 8);
    memcpy(g.data4, p + 8, 8);
    return g;
}

// ---- reading --------------------------------------------------------------------------

// With `onDemand` each stream keeps its checked chain and is read when asked, else its bytes
// are copied in now.
HRESULT LoadChildren(const cfb::Storage& file, int32_t parent, Node& into, int depth, bool onDemand) {
    // Bounds the recursion, so a deeply nested file ends in an error and does not exhaust the
    // stack.
    if (depth > 64) return STG_E_INVALIDHEADER;
    for (int32_t i : file.Children(parent)) {
        const cfb::Entry* e = file.At(i);
        // Entries that are neither storage nor stream are passed over and do not fail the load.
        if (!e || (e->type != cfb::kStorage && e->type != cfb::kStream)) continue;
        auto n = std::make_shared<Node>();
        n->name = text::Utf8ToUtf16(e->name);
        n->type = e->type == cfb::kStorage ? STGTY_STORAGE : STGTY_STREAM;
        n->clsid = GetGuid(e->classId);
        if (n->type == STGTY_STREAM) {
            // Held on the heap so that the node can take it over on demand; otherwise it goes away
            // once the bytes are copied. A kept stream reads through `file`, which must then
            // outlive the node.
            auto s = std::make_unique<cfb::Stream>();
            if (s->Open(file, i) != cfb::kOk) return STG_E_READFAULT;
            if (onDemand) {
                n->source = std::move(s);
            } else {
                n->data.resize(size_t(s->Size()));
                // A short read fails the load, so a tree never holds a partly filled stream.
                if (s->Read(n->data.data(), n->data.size()) != n->data.size()) return STG_E_READFAULT;
            }
        } else if (HRESULT hr = LoadChildren(file, i, *n, depth + 1, onDemand); FAILED(hr)) {
            return hr;
        }
        // Added only when complete, with its own children already loaded.
        into.children.push_back(std::move(n));
    }
    return S_OK;
}

HRESULT Load(cfb::Storage& file, Node& root, bool onDemand) {
    uint8_t id[16];
    // A root without a readable class id keeps the zeroed one from Node.
    if (file.ClassId(id)) root.clsid = GetGuid(id);
    try {
        return LoadChildren(file, 0, root, 0, onDemand);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Translates the reader's status into the codes a storage caller expects; a status not listed
// counts as a read fault.
HRESULT StatusError(int32_t status) {
    switch (status) {
    case cfb::kNotCompound: return STG_E_INVALIDHEADER;
    case cfb::kIo: return STG_E_FILENOTFOUND;
    case cfb::kNoMemory: return E_OUTOFMEMORY;
    default: return STG_E_READFAULT;
    }
}

// ---- writing --------------------------------------------------------------------------

struct Flat {
    // One directory entry in the making. Its index in the vector is its number in the file, and
    // left, right and child are such indexes. `start` is a mini sector or a normal sector,
    // depending on `size`, and stays kEnd for an empty stream.
    const Node* node;
    uint32_t left = kNoEntry, right = kNoEntry, child = kNoEntry;
    uint32_t start = kEnd;
    uint64_t size = 0;
};

// Entries of a balanced tree over the sorted children; gives the subtree's root index.
uint32_t Balanced(std::vector<Flat>& flat, const std::vector<uint32_t>& sorted, size_t lo, size_t hi) {
    if (lo >= hi) return kNoEntry;
    // The middle child becomes the subtree's root. Five sorted children give root 2, with 1 on its
    // left (and 0 under that) and 4 on its right (and 3 under that).
    size_t mid = lo + (hi - lo) / 2;
    uint32_t at = sorted[mid];
    flat[at].left = Balanced(flat, sorted, lo, mid);
    flat[at].right = Balanced(flat, sorted, mid + 1, hi);
    return at;
}

// Numbers the children of one storage in a row, links them, then goes down into the storages among
// them. It takes an index and not a reference, because the vector grows and may move its entries.
void Flatten(std::vector<Flat>& flat, uint32_t at) {
    // Points to the tree's node, not into the vector, so it survives the growth below.
    const Node* n = flat[at].node;
    // Sorted as a copy: the tree keeps its own order, which EnumElements shows.
    std::vector<std::shared_ptr<Node>> kids = n->children;
    std::sort(kids.begin(), kids.end(), [](const auto& a, const auto& b) { return NameLess(a->name, b->name); });
    std::vector<uint32_t> ids;
    for (const auto& k : kids) {
        ids.push_back(uint32_t(flat.size()));
        flat.push_back(Flat{k.get()});
    }
    // All siblings must be in the vector by now, as Balanced writes their links by index.
    flat[at].child = Balanced(flat, ids, 0, ids.size());
    for (uint32_t id : ids)
        if (flat[id].node->type == STGTY_STORAGE) Flatten(flat, id);
}

// Rounds up: 513 bytes need two 512-byte sectors and 0 bytes need none.
uint32_t Sectors(uint64_t bytes, uint32_t size) { return uint32_t((bytes + size - 1) / size); }

// The whole compound file of a tree.
std::vector<uint8_t> Serialize(const Node& root) {
    // The root is entry 0, and later steps rely on that for its name, type and mini stream.
    std::vector<Flat> flat{Flat{&root}};
    Flatten(flat, 0);

    // Mini stream first (small streams), then the big streams' sectors.
    std::vector<uint8_t> mini;
    std::vector<uint32_t> miniFat;
    for (Flat& f : flat) {
        if (f.node->type != STGTY_STREAM) continue;
        // Takes the size from `data`, not from `source`. That holds because only new trees and
        // documents opened for writing are written, and those are loaded with their bytes in
        // memory.
        f.size = f.node->data.size();
        if (f.size == 0 || f.size >= kCutoff) continue;
        uint32_t first = uint32_t(miniFat.size()), n = Sectors(f.size, kMini);
        // Mini sectors are handed out consecutively. A first stream of 100 bytes takes two: entry
        // 0 points to 1 and entry 1 is kEnd, so the next small stream starts at 2.
        for (uint32_t i = 0; i < n; ++i) miniFat.push_back(i + 1 == n ? kEnd : first + i + 1);
        f.start = first;
        mini.insert(mini.end(), f.node->data.begin(), f.node->data.end());
        // Pads to a whole mini sector so that the next stream's bytes begin where its number says:
        // 100 bytes become 128.
        mini.resize(size_t(miniFat.size()) * kMini, 0);
    }
    uint32_t bigSectors = 0;
    for (const Flat& f : flat)
        if (f.node->type == STGTY_STREAM && f.size >= kCutoff) bigSectors += Sectors(f.size, kSector);
    uint32_t miniSectors = Sectors(mini.size(), kSector);
    uint32_t dirSectors = Sectors(uint64_t(flat.size()) * 128, kSector);
    uint32_t miniFatSectors = Sectors(uint64_t(miniFat.size()) * 4, kSector);
    uint32_t fatSectors = 1, difSectors = 0;
    // The FAT describes its own sectors and the DIFAT's, so its size depends on itself and is
    // raised until it fits. With 129 other sectors the first round sees 130 and asks for two FAT
    // sectors; the second sees 131, which two still cover. The counts only grow, so the loop ends.
    for (;;) {
        uint64_t total = uint64_t(bigSectors) + miniSectors + dirSectors + miniFatSectors + fatSectors + difSectors;
        uint32_t needFat = Sectors(total * 4, kSector);
        // The header lists 109 FAT sectors and each DIFAT sector 127 more, rounded up: 110 need
        // one, 236 still one, 237 two.
        uint32_t needDif = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat <= fatSectors && needDif <= difSectors) break;
        fatSectors = std::max(fatSectors, needFat);
        difSectors = std::max(difSectors, needDif);
    }
    uint32_t total = bigSectors + miniSectors + dirSectors + miniFatSectors + fatSectors + difSectors;
    // 128 entries a sector. Those past the last sector in use keep kFree.
    std::vector<uint32_t> fat(size_t(fatSectors) * (kSector / 4), kFree);
    uint32_t next = 0;
    // Reserves `count` consecutive sectors and links them: from sector 5, three sectors give 5 to
    // 6, 6 to 7 and 7 to kEnd. A count of zero reserves nothing and returns kEnd. The calls must
    // add up to the counts summed in `total`.
    auto chain = [&](uint32_t count) {
        uint32_t first = count ? next : kEnd;
        for (uint32_t i = 0; i < count; ++i, ++next) fat[next] = i + 1 == count ? kEnd : next + 1;
        return first;
    };
    // One sector more than the FAT counts, for the header. Zero-filled, so the rest of each
    // stream's last sector is already padded.
    std::vector<uint8_t> out(size_t(total + 1) * kSector, 0);
    // Sector 0 starts right after the header, at byte 512.
    auto sector = [&](uint32_t s) { return out.data() + size_t(s + 1) * kSector; };
    for (Flat& f : flat) {
        if (f.node->type != STGTY_STREAM || f.size < kCutoff) continue;
        // The sectors are consecutive, so a whole stream can be copied in one piece.
        f.start = chain(Sectors(f.size, kSector));
        memcpy(sector(f.start), f.node->data.data(), f.node->data.size());
    }
    // The root entry's start and size describe the mini stream, in which all small streams lie.
    // Its start is kEnd when there are none.
    flat[0].start = chain(miniSectors);
    flat[0].size = mini.size();
    if (!mini.empty()) memcpy(sector(flat[0].start), mini.data(), mini.size());
    uint32_t dirStart = chain(dirSectors);
    uint32_t miniFatStart = chain(miniFatSectors);
    uint32_t fatStart = next;
    // FAT and DIFAT sectors are marked by kind and not chained; the header and the DIFAT say where
    // they are.
    for (uint32_t i = 0; i < fatSectors; ++i) fat[next++] = kFatSect;
    uint32_t difStart = next;
    for (uint32_t i = 0; i < difSectors; ++i) fat[next++] = kDifSect;

    // Directory, 128 bytes an entry; the free rest of its last sector stays empty entries.
    for (uint32_t i = 0; i < dirSectors * (kSector / 128); ++i) {
        uint8_t* e = sector(dirStart) + size_t(i) * 128;
        if (i >= flat.size()) {
            // Zero would be a link to the root entry, so an unused slot needs its links set to
            // none.
            Put32(e + 68, kNoEntry);
            Put32(e + 72, kNoEntry);
            Put32(e + 76, kNoEntry);
            continue;
        }
        const Flat& f = flat[i];
        const std::u16string name = i == 0 ? u"Root Entry" : f.node->name;
        for (size_t c = 0; c < name.size() && c < kMaxName; ++c) Put16(e + 2 * c, name[c]);
        // The length is in bytes and counts the terminator: the 10 units of "Root Entry" give 22.
        // The terminator itself is there from the zero fill.
        Put16(e + 64, uint16_t((std::min(name.size(), kMaxName) + 1) * 2));
        e[66] = uint8_t(i == 0 ? 5 : f.node->type);
        e[67] = 1; // black
        Put32(e + 68, f.left);
        Put32(e + 72, f.right);
        Put32(e + 76, f.child);
        // Streams have no class id, so theirs stays zero.
        if (f.node->type != STGTY_STREAM) PutGuid(e + 80, f.node->clsid);
        Put32(e + 96, f.node->stateBits);
        Put32(e + 116, f.start);
        Put32(e + 120, uint32_t(f.size));
    }
    for (size_t i = 0; i < miniFat.size(); ++i) Put32(sector(miniFatStart) + 4 * i, miniFat[i]);
    // The last mini FAT sector is filled up with free marks, because a zero would read as a link
    // to mini sector 0.
    if (miniFatSectors)
        for (size_t i = miniFat.size(); i < size_t(miniFatSectors) * 128; ++i) Put32(sector(miniFatStart) + 4 * i, kFree);
    for (size_t i = 0; i < fat.size(); ++i) Put32(sector(fatStart) + 4 * i, fat[i]);

    uint8_t* h = out.data();
    static constexpr uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    memcpy(h, kSig, 8);
    Put16(h + 24, 0x3E);
    Put16(h + 26, 3);
    Put16(h + 28, 0xFFFE);
    // Sector sizes are written as powers of two: 2 to the 9th is kSector and 2 to the 6th is
    // kMini. They have to change together with those constants.
    Put16(h + 30, 9);
    Put16(h + 32, 6);
    Put32(h + 44, fatSectors);
    Put32(h + 48, dirStart);
    Put32(h + 56, kCutoff);
    // Where there is no mini FAT, the start is kEnd and the count zero; the same goes for the
    // DIFAT below.
    Put32(h + 60, miniFatSectors ? miniFatStart : kEnd);
    Put32(h + 64, miniFatSectors);
    Put32(h + 68, difSectors ? difStart : kEnd);
    Put32(h + 72, difSectors);
    // The FAT sectors lie in a row from fatStart; header slots without one are marked free.
    for (uint32_t i = 0; i < 109; ++i) Put32(h + 76 + 4 * i, i < fatSectors ? fatStart + i : kFree);
    // The FAT sectors past 109 are listed in DIFAT sectors, 127 a sector and a link.
    for (uint32_t d = 0; d < difSectors; ++d) {
        uint8_t* s = sector(difStart + d);
        for (uint32_t k = 0; k < 127; ++k) {
            // Continues after the header's 109: the first slot of the second DIFAT sector (d = 1)
            // is FAT sector 236.
            uint32_t idx = 109 + d * 127 + k;
            Put32(s + 4 * k, idx < fatSectors ? fatStart + idx : kFree);
        }
        // The last four bytes lead to the next DIFAT sector, or end the list.
        Put32(s + 508, d + 1 < difSectors ? difStart + d + 1 : kEnd);
    }
    return out;
}

// Always writes the complete file, never a part. A path goes through safefile and is replaced as a
// whole; lock bytes are overwritten where they are.
HRESULT WriteOut(Doc& doc) {
    std::vector<uint8_t> bytes = Serialize(*doc.root);
    if (doc.bytes) {
        // Sized before the write, so that a smaller file leaves no tail of the earlier one behind.
        if (FAILED(doc.bytes->SetSize(bytes.size()))) return STG_E_WRITEFAULT;
        uint32_t wrote = 0;
        if (FAILED(doc.bytes->WriteAt(0, bytes.data(), uint32_t(bytes.size()), &wrote)) || wrote != bytes.size())
            return STG_E_WRITEFAULT;
        doc.bytes->Flush();
    } else if (!safefile::WriteWhole(doc.path, std::string(bytes.begin(), bytes.end()))) {
        return STG_E_WRITEFAULT;
    }
    // Cleared only after success: after a failed commit the root's destructor tries once more.
    doc.dirty = false;
    return S_OK;
}

// ---- interfaces -----------------------------------------------------------------------

// `len` bytes of a stream from `at` (inside its size): in place when in memory, else read into `buffer`.
HRESULT Piece(Node& n, uint64_t at, uint32_t len, std::vector<uint8_t>& buffer, const uint8_t** from) {
    // The pointer leads into the node's own bytes and holds only until they change. For a source
    // it points into `buffer` and holds until the next call with the same buffer.
    if (!n.source) {
        *from = n.data.data() + at;
        return S_OK;
    }
    try {
        buffer.resize(len);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (n.ReadAt(at, buffer.data(), len) != len) return STG_E_READFAULT;
    *from = buffer.data();
    return S_OK;
}

// A cursor over one stream node. Position and mode belong to the interface, bytes and size to the
// node, and the Doc is held so that a kept file stays open as long as the stream is.
class StreamImpl final : public SingleInterface<StreamImpl, IStream, IID_IStream> {
public:
    StreamImpl(std::shared_ptr<Doc> doc, std::shared_ptr<Node> node, uint32_t mode)
        : doc_(std::move(doc)), node_(std::move(node)), mode_(mode) {
        ++node_->opened;
    }
    HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override {
        if (read) *read = 0;
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        if (Access(mode_) == STGM_WRITE) return STG_E_ACCESSDENIED;
        // At or past the end this copies nothing, and the call returns S_OK with a count of 0.
        const size_t n = node_->ReadAt(pos_, buffer, count);
        pos_ += n;
        if (read) *read = uint32_t(n);
        return S_OK;
    }
    HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) override {
        if (written) *written = 0;
        if (!buffer && count) return STG_E_INVALIDPOINTER;
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        if (!count) return S_OK;
        // A change must start from the complete old content, since the write may cover only part
        // of it.
        if (!node_->Materialize()) return STG_E_WRITEFAULT;
        auto& d = node_->data;
        uint64_t end = pos_ + count;
        if (end > uint64_t(UINT32_MAX)) return STG_E_WRITEFAULT; // version 3 sizes are 32-bit
        try {
            // Writing past the end fills the gap with zeros: with 10 bytes, 4 written at 20 give a
            // size of 24, and bytes 10 to 19 are zero.
            if (end > d.size()) d.resize(size_t(end));
        } catch (const std::bad_alloc&) {
            return STG_E_WRITEFAULT;
        }
        memcpy(d.data() + pos_, buffer, count);
        pos_ = end;
        doc_->dirty = true;
        if (written) *written = count;
        return S_OK;
    }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
        int64_t base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = int64_t(pos_); break;
        case STREAM_SEEK_END: base = int64_t(node_->Size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // A target before the start is refused, and so is a sum beyond the 64-bit range. A
        // position past the end is allowed; only a later write makes the stream grow.
        if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) return STG_E_INVALIDFUNCTION;
        pos_ = uint64_t(base + move);
        if (position) *position = pos_;
        return S_OK;
    }
    HRESULT SetSize(uint64_t size) override {
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        // The position stays where it is, even when the stream becomes shorter than that.
        if (size > UINT32_MAX || !node_->Materialize()) return STG_E_WRITEFAULT;
        node_->data.resize(size_t(size));
        doc_->dirty = true;
        return S_OK;
    }
    HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) override {
        if (read) *read = 0;
        if (written) *written = 0;
        if (!target) return STG_E_INVALIDPOINTER;
        const uint64_t size = node_->Size();
        // Limited to what follows the position; from the end or past it nothing is copied, which
        // counts as success.
        uint64_t n = pos_ < size ? std::min<uint64_t>(count, size - pos_) : 0;
        uint64_t done = 0;
        std::vector<uint8_t> piece;
        while (done < n) {
            const uint8_t* from = nullptr;
            // Pieces of at most 1 MiB bound the buffer a file-backed stream needs: 2.5 MiB go in
            // three writes.
            uint32_t len = uint32_t(std::min<uint64_t>(n - done, 1u << 20)), put = 0;
            if (HRESULT hr = Piece(*node_, pos_ + done, len, piece, &from); FAILED(hr)) return hr;
            HRESULT hr = target->Write(from, len, &put);
            done += put;
            // What the target did take is counted and skipped over before the error is returned,
            // so the caller can see how far the copy came.
            if (FAILED(hr) || put != len) {
                pos_ += done;
                if (read) *read = done;
                if (written) *written = done;
                return FAILED(hr) ? hr : STG_E_WRITEFAULT;
            }
        }
        pos_ += n;
        if (read) *read = n;
        if (written) *written = n;
        return S_OK;
    }
    // Writes go straight into the shared node, so a stream has nothing of its own to commit. The
    // bytes reach the file when the root storage is written.
    HRESULT Commit(uint32_t) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* out, uint32_t flags) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = STATSTG{};
        out->type = STGTY_STREAM;
        out->cbSize = node_->Size();
        out->grfMode = mode_;
        if (!(flags & STATFLAG_NONAME) && !(out->pwcsName = TaskString(node_->name))) return E_OUTOFMEMORY;
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ~StreamImpl() { --node_->opened; }
    friend SingleInterface;  // its last Release deletes it
    std::shared_ptr<Doc> doc_;
    std::shared_ptr<Node> node_;
    uint32_t mode_;
    uint64_t pos_ = 0;
};

// Walks a snapshot that EnumElements took: later changes in the storage do not show. It owns the
// names in its items and frees them at the end.
class EnumImpl final : public IEnumSTATSTG {
public:
    explicit EnumImpl(std::vector<STATSTG> items) : items_(std::move(items)) {}
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
        *out = static_cast<IEnumSTATSTG*>(this);
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        uint32_t left = --refs_;
        if (!left) delete this;
        return left;
    }
    HRESULT Next(uint32_t count, STATSTG* out, uint32_t* fetched) override {
        if (fetched) *fetched = 0;
        // The count of delivered items may be left out only when one item is asked for, where the
        // result code already tells.
        if (!out || (!fetched && count != 1)) return STG_E_INVALIDPOINTER;
        uint32_t n = 0;
        for (; n < count && pos_ < items_.size(); ++n, ++pos_) {
            out[n] = items_[pos_];
            // Every item goes out with a name of its own, which the caller frees; the snapshot's
            // name stays for another pass after Reset.
            out[n].pwcsName = TaskString(std::u16string(items_[pos_].pwcsName));
            if (!out[n].pwcsName) return E_OUTOFMEMORY;
        }
        if (fetched) *fetched = n;
        // S_FALSE tells the caller that the list ended before `count` items.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(uint32_t count) override {
        // Skipping past the end stops at the end, so the next call to Next finds nothing.
        if (pos_ + count > items_.size()) {
            pos_ = items_.size();
            return S_FALSE;
        }
        pos_ += count;
        return S_OK;
    }
    HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumSTATSTG**) override { return E_NOTIMPL; }

private:
    ~EnumImpl() {
        for (STATSTG& s : items_) CoTaskMemFree(s.pwcsName);
    }
    uint32_t refs_ = 1;
    std::vector<STATSTG> items_;
    size_t pos_ = 0;
};

// Copies a storage's class and elements into another storage (of any implementation).
using NameFilter = std::function<bool(const std::u16string&)>;

// Goes through the target's interface alone, so the target may be any implementation. The
// exclusions apply to this level only. It stops at the first failure, and what was copied by then
// stays in the target.
HRESULT CopyNode(const Node& from, IStorage* target, bool skipStorages, bool skipStreams, const NameFilter& skip) {
    target->SetClass(from.clsid);
    // STGM_CREATE makes an element of the same name in the target give way to the copy.
    const uint32_t mode = STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE;
    for (const auto& c : from.children) {
        if (skip(c->name)) continue;
        if (c->type == STGTY_STREAM) {
            if (skipStreams) continue;
            com::Ptr<IStream> s;
            HRESULT hr = target->CreateStream(c->name.c_str(), mode, 0, 0, s.put());
            if (FAILED(hr)) return hr;
            const uint64_t size = c->Size();
            std::vector<uint8_t> piece;
            // Moves 1 MiB at a time, so a large stream still in the file is never held in memory
            // whole.
            for (uint64_t at = 0; at < size; at += 1u << 20) {
                const uint32_t len = uint32_t(std::min<uint64_t>(size - at, 1u << 20));
                const uint8_t* from = nullptr;
                if (hr = Piece(*c, at, len, piece, &from); FAILED(hr)) return hr;
                uint32_t put = 0;
                hr = s->Write(from, len, &put);
                if (FAILED(hr) || put != len) return FAILED(hr) ? hr : STG_E_WRITEFAULT;
            }
        } else {
            if (skipStorages) continue;
            com::Ptr<IStorage> s;
            HRESULT hr = target->CreateStorage(c->name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.put());
            if (FAILED(hr)) return hr;
            // Below the first level everything is copied: neither the skip flags nor the excluded
            // names are passed down.
            hr = CopyNode(*c, s.get(), false, false, [](const std::u16string&) { return false; });
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

// One storage of the tree. Root and sub-storages share the Doc and differ in `root_`: only the
// root writes the document and stands in the table of open files. Create and Open do the checks
// for both streams and storages, and the public methods wrap the node they give.
class StorageImpl final : public SingleInterface<StorageImpl, IStorage, IID_IStorage> {
public:
    StorageImpl(std::shared_ptr<Doc> doc, std::shared_ptr<Node> node, uint32_t mode, bool root)
        : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), root_(root) {
        ++node_->opened;
        if (root_) ++g_stg.roots;
    }
    HRESULT CreateStream(const OLECHAR* name, uint32_t mode, uint32_t, uint32_t, IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        std::shared_ptr<Node> n;
        if (HRESULT hr = Create(name, mode, STGTY_STREAM, &n); FAILED(hr)) return hr;
        *out = new StreamImpl(doc_, n, mode);
        return S_OK;
    }
    HRESULT OpenStream(const OLECHAR* name, void*, uint32_t mode, uint32_t, IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        std::shared_ptr<Node> n;
        if (HRESULT hr = Open(name, mode, STGTY_STREAM, &n); FAILED(hr)) return hr;
        *out = new StreamImpl(doc_, n, mode);
        return S_OK;
    }
    HRESULT CreateStorage(const OLECHAR* name, uint32_t mode, uint32_t, uint32_t, IStorage** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        std::shared_ptr<Node> n;
        if (HRESULT hr = Create(name, mode, STGTY_STORAGE, &n); FAILED(hr)) return hr;
        *out = new StorageImpl(doc_, n, mode, false);
        return S_OK;
    }
    HRESULT OpenStorage(const OLECHAR* name, IStorage*, uint32_t mode, OLECHAR**, uint32_t, IStorage** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        std::shared_ptr<Node> n;
        if (HRESULT hr = Open(name, mode, STGTY_STORAGE, &n); FAILED(hr)) return hr;
        *out = new StorageImpl(doc_, n, mode, false);
        return S_OK;
    }
    HRESULT CopyTo(uint32_t excludeCount, const IID* exclude, OLECHAR** excludeNames, IStorage* target) override {
        if (!target) return STG_E_INVALIDPOINTER;
        bool skipStorages = false, skipStreams = false;
        for (uint32_t i = 0; exclude && i < excludeCount; ++i) {
            // Excluding an interface leaves out the elements of that kind: IID_IStream skips the
            // streams and IID_IStorage the sub-storages.
            skipStorages = skipStorages || exclude[i] == IID_IStorage;
            skipStreams = skipStreams || exclude[i] == IID_IStream;
        }
        auto excluded = [&](const std::u16string& name) {
            // The list of names ends with a null pointer, and may be null itself.
            for (OLECHAR** p = excludeNames; p && *p; ++p)
                if (SameName(name, *p)) return true;
            return false;
        };
        return CopyNode(*node_, target, skipStorages, skipStreams, excluded);
    }
    HRESULT MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, uint32_t) override { return E_NOTIMPL; }
    HRESULT Commit(uint32_t) override {
        // A sub-storage's changes are already in the shared tree, so its commit has nothing to
        // write. The root writes the tree whether it is marked dirty or not.
        if (!root_ || !Writes(mode_)) return S_OK;
        return WriteOut(*doc_);
    }
    HRESULT Revert() override { return S_OK; }
    HRESULT EnumElements(uint32_t, void*, uint32_t, IEnumSTATSTG** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        std::vector<STATSTG> items;
        for (const auto& c : node_->children) {
            STATSTG s;
            s.pwcsName = TaskString(c->name);
            if (!s.pwcsName) {
                // The names copied so far belong to nobody yet, as the enumerator that would free
                // them is not made.
                for (STATSTG& i : items) CoTaskMemFree(i.pwcsName);
                return E_OUTOFMEMORY;
            }
            s.type = c->type;
            s.cbSize = c->type == STGTY_STREAM ? c->Size() : 0;
            s.clsid = c->clsid;
            items.push_back(s);
        }
        *out = new EnumImpl(std::move(items));
        return S_OK;
    }
    HRESULT DestroyElement(const OLECHAR* name) override {
        std::u16string n;
        if (!ValidName(name, &n)) return STG_E_INVALIDNAME;
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        auto& kids = node_->children;
        for (auto it = kids.begin(); it != kids.end(); ++it) {
            if (!SameName((*it)->name, n)) continue;
            // An element in use cannot be destroyed; its interface has to be released first.
            if ((*it)->opened) return STG_E_ACCESSDENIED;
            kids.erase(it);
            doc_->dirty = true;
            return S_OK;
        }
        return STG_E_FILENOTFOUND;
    }
    HRESULT RenameElement(const OLECHAR*, const OLECHAR*) override { return E_NOTIMPL; }
    HRESULT SetElementTimes(const OLECHAR*, const void*, const void*, const void*) override { return S_OK; }
    HRESULT SetClass(const Guid& clsid) override {
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        node_->clsid = clsid;
        doc_->dirty = true;
        return S_OK;
    }
    HRESULT SetStateBits(uint32_t bits, uint32_t mask) override {
        node_->stateBits = (node_->stateBits & ~mask) | (bits & mask);
        return S_OK;
    }
    HRESULT Stat(STATSTG* out, uint32_t flags) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = STATSTG{};
        out->type = STGTY_STORAGE;
        out->grfMode = mode_;
        out->clsid = node_->clsid;
        if (!(flags & STATFLAG_NONAME)) {
            // The root of a file storage reports its path as its name; other storages report the
            // element name.
            std::u16string name = root_ && !doc_->path.empty() ? text::Utf8ToUtf16(doc_->path) : node_->name;
            if (!(out->pwcsName = TaskString(name))) return E_OUTOFMEMORY;
        }
        return S_OK;
    }

private:
    ~StorageImpl() {
        // Written first and taken off the table after, so the path still counts as open while the
        // file is replaced.
        --node_->opened;
        if (root_) {
            // A storage opened for writing in direct mode keeps what was written.
            if (Writes(mode_) && doc_->dirty) WriteOut(*doc_);
            // Searched by document and not by path, since another opening of the same path must
            // keep its entry. A storage on lock bytes has none and removes nothing.
            for (auto it = g_stg.files.begin(); it != g_stg.files.end(); ++it)
                if (it->second.doc == doc_.get()) {
                    g_stg.files.erase(it);
                    break;
                }
            --g_stg.roots;
        }
    }
    HRESULT Create(const OLECHAR* name, uint32_t mode, uint32_t type, std::shared_ptr<Node>* out) {
        std::u16string n;
        if (!ValidName(name, &n)) return STG_E_INVALIDNAME;
        if (!Writes(mode_)) return STG_E_ACCESSDENIED;
        if (const std::shared_ptr<Node>* found = Child(*node_, n)) {
            // An existing element is replaced only when the caller asks with STGM_CREATE. It may
            // be of either kind, and an old storage goes with everything in it.
            if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
            if ((*found)->opened) return STG_E_ACCESSDENIED;
            // A copy of the pointer, because `found` points into the very list that is being
            // erased from.
            std::shared_ptr<Node> old = *found;
            std::erase(node_->children, old);
        }
        auto node = std::make_shared<Node>();
        node->name = n;
        node->type = type;
        node_->children.push_back(node);
        doc_->dirty = true;
        *out = node;
        return S_OK;
    }
    HRESULT Open(const OLECHAR* name, uint32_t mode, uint32_t type, std::shared_ptr<Node>* out) {
        // The view reads the caller's text in place and is not kept after the lookup.
        std::u16string_view n;
        if (!ValidName(name, &n)) return STG_E_INVALIDNAME;
        const std::shared_ptr<Node>* node = Child(*node_, n);
        // A stream asked for as a storage, or the reverse, counts as not found.
        if (!node || (*node)->type != type) return STG_E_FILENOTFOUND;
        // Write access cannot exceed the parent's. This also keeps changes out of trees loaded on
        // demand, whose streams still read from the file.
        if (Writes(mode) && !Writes(mode_)) return STG_E_ACCESSDENIED;
        if ((*node)->opened) return STG_E_ACCESSDENIED;
        *out = *node;
        return S_OK;
    }

    friend SingleInterface;  // its last Release deletes it
    std::shared_ptr<Doc> doc_;
    std::shared_ptr<Node> node_;
    uint32_t mode_;
    bool root_;
};

IStorage* NewRoot(std::shared_ptr<Doc> doc) {
    auto* s = new StorageImpl(doc, doc->root, doc->mode, true);
    // The path is registered under the mode that ShareConflict will compare with later openings.
    // The entry lasts until the root's destructor.
    if (!doc->path.empty()) g_stg.files.emplace(doc->path, OpenFile{doc->mode, doc.get()});
    return s;
}

std::string PathOf(const OLECHAR* name) {
    std::string p = text::Utf16ToUtf8(name);
    std::string resolved;
    // Resolved so that two spellings of a path, or a link and its file, meet under one key in the
    // table. A path that cannot be resolved is used as given, and the file call then reports the
    // error.
    return safefile::Resolve(p, resolved) ? resolved : p;
}

// ---- lock bytes on a global block -------------------------------------------------------

class HGlobalBytes final : public SingleInterface<HGlobalBytes, ILockBytes, IID_ILockBytes> {
public:
    // `del` decides whether the block is freed with this object or stays with the caller.
    HGlobalBytes(gmem::HGLOBAL block, bool del) : block_(block), delete_(del) {}
    HRESULT ReadAt(uint64_t at, void* buffer, uint32_t count, uint32_t* read) override {
        if (read) *read = 0;
        const uint8_t* p = nullptr;
        size_t n = 0;
        if (!gmem::Read(block_, &p, &n)) return STG_E_READFAULT;
        // A read past the end gives fewer bytes or none, and still succeeds.
        size_t m = at < n ? size_t(std::min<uint64_t>(count, n - at)) : 0;
        if (m) memcpy(buffer, p + at, m);
        if (read) *read = uint32_t(m);
        return S_OK;
    }
    HRESULT WriteAt(uint64_t at, const void* buffer, uint32_t count, uint32_t* written) override {
        if (written) *written = 0;
        // Grows the block first when the write ends behind it. The lock comes after, because
        // resizing may move the memory.
        if (at + count > gmem::GlobalSize(block_) && FAILED(SetSize(at + count))) return STG_E_WRITEFAULT;
        auto* p = static_cast<uint8_t*>(gmem::GlobalLock(block_));
        // A block without memory is fine for an empty write only.
        if (!p) return count ? STG_E_WRITEFAULT : S_OK;
        memcpy(p + at, buffer, count);
        gmem::GlobalUnlock(block_);
        if (written) *written = count;
        return S_OK;
    }
    HRESULT Flush() override { return S_OK; }
    HRESULT SetSize(uint64_t size) override {
        // Limits the block to 2 GiB.
        if (size > (uint64_t(1) << 31)) return STG_E_WRITEFAULT;
        return gmem::GlobalReAlloc(block_, size_t(size), gmem::GMEM_ZEROINIT) ? S_OK : STG_E_WRITEFAULT;
    }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* out, uint32_t) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = STATSTG{};
        out->cbSize = gmem::GlobalSize(block_);
        return S_OK;
    }
    gmem::HGLOBAL Block() const { return block_; }

private:
    ~HGlobalBytes() {
        if (delete_) gmem::GlobalFree(block_);
    }
    friend SingleInterface;  // its last Release deletes it
    gmem::HGLOBAL block_;
    bool delete_;
};

// A reader over lock bytes for the compound-file reader.
class BytesReader final : public cfb::Reader {
public:
    // Borrows the pointer: the Doc holds the reference and lets go of the reader first. The size
    // is read once, so a later change of the lock bytes is not seen; if Stat fails, the size is 0.
    explicit BytesReader(ILockBytes* b) : b_(b) {
        STATSTG s;
        size_ = SUCCEEDED(b_->Stat(&s, STATFLAG_NONAME)) ? s.cbSize : 0;
    }
    uint64_t Size() override { return size_; }
    size_t ReadAt(uint64_t at, void* out, size_t count) override {
        uint32_t got = 0;
        // Lock bytes take 32-bit counts, so a larger request is cut and comes back short.
        return FAILED(b_->ReadAt(at, out, uint32_t(std::min<size_t>(count, UINT32_MAX)), &got)) ? 0 : got;
    }

private:
    ILockBytes* b_;
    uint64_t size_ = 0;
};

} // namespace

HRESULT CreateILockBytesOnHGlobal(gmem::HGLOBAL block, bool deleteOnRelease, ILockBytes** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // Without a block an empty one is allocated; the first write makes it grow.
    if (!block && !(block = gmem::GlobalAlloc(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE, 0))) return E_OUTOFMEMORY;
    *out = new HGlobalBytes(block, deleteOnRelease);
    return S_OK;
}

HRESULT GetHGlobalFromILockBytes(ILockBytes* bytes, gmem::HGLOBAL* out) {
    if (!bytes || !out) return E_INVALIDARG;
    com::Ptr<ILockBytes> check;
    if (FAILED(bytes->QueryInterface(IID_ILockBytes, check.put_void()))) return E_INVALIDARG;
    *out = static_cast<HGlobalBytes*>(bytes)->Block();
    return S_OK;
}

// S_FALSE means the file could be read but is no usable compound file; a file that cannot be read
// gives an error.
HRESULT StgIsStorageFile(const OLECHAR* name) {
    if (!name) return STG_E_INVALIDNAME;
    cfb::Storage s;
    int32_t st = s.OpenFile(text::Utf16ToUtf8(name));
    if (st == cfb::kOk) return S_OK;
    return st == cfb::kIo ? STG_E_FILENOTFOUND : S_FALSE;
}

HRESULT StgCreateDocfile(const OLECHAR* name, uint32_t mode, uint32_t, IStorage** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!name) return STG_E_INVALIDNAME;
    std::string path = PathOf(name);
    // Checked before the file is touched, so a refused creation leaves an open storage's file
    // alone.
    if (ShareConflict(path, mode)) return STG_E_SHAREVIOLATION;
    if (!(mode & STGM_CREATE) && access(path.c_str(), F_OK) == 0) return STG_E_FILEALREADYEXISTS;
    auto doc = std::make_shared<Doc>();
    doc->root = std::make_shared<Node>();
    doc->root->type = STGTY_STORAGE;
    doc->path = path;
    doc->mode = mode;
    // An empty compound file is written at once, so a path that cannot be written fails here and
    // not at the release. Registration follows only after success.
    if (HRESULT hr = WriteOut(*doc); FAILED(hr)) return hr;
    *out = NewRoot(doc);
    return S_OK;
}

HRESULT StgOpenStorage(const OLECHAR* name, IStorage*, uint32_t mode, OLECHAR**, uint32_t, IStorage** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!name) return STG_E_INVALIDNAME;
    std::string path = PathOf(name);
    if (ShareConflict(path, mode)) return STG_E_SHAREVIOLATION;
    auto doc = std::make_shared<Doc>();
    doc->file = std::make_unique<cfb::Storage>();
    if (int32_t st = doc->file->OpenFile(path); st != cfb::kOk) return StatusError(st);
    doc->root = std::make_shared<Node>();
    doc->root->type = STGTY_STORAGE;
    doc->path = path;
    doc->mode = mode;
    // Only a document that will never be written may leave its bytes in the file, as Serialize
    // takes them from memory.
    const bool onDemand = !Writes(mode);
    if (HRESULT hr = Load(*doc->file, *doc->root, onDemand); FAILED(hr)) return hr;
    // All bytes are in memory by now, so the file is closed and can be replaced by the coming
    // write.
    if (!onDemand) doc->file.reset();
    *out = NewRoot(doc);
    return S_OK;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* bytes, uint32_t mode, uint32_t, IStorage** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!bytes) return STG_E_INVALIDPOINTER;
    auto doc = std::make_shared<Doc>();
    doc->root = std::make_shared<Node>();
    doc->root->type = STGTY_STORAGE;
    // Paired with the Release in the destructor of Doc, which also runs when a later step here
    // fails.
    bytes->AddRef();
    doc->bytes = bytes;
    doc->mode = mode;
    if (HRESULT hr = WriteOut(*doc); FAILED(hr)) return hr;
    *out = NewRoot(doc);
    return S_OK;
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* bytes, IStorage*, uint32_t mode, OLECHAR**, uint32_t, IStorage** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    if (!bytes) return STG_E_INVALIDPOINTER;
    auto doc = std::make_shared<Doc>();
    bytes->AddRef();
    doc->bytes = bytes;
    doc->mode = mode;
    doc->reader = std::make_unique<BytesReader>(bytes);
    doc->file = std::make_unique<cfb::Storage>();
    if (int32_t st = doc->file->Open(*doc->reader); st != cfb::kOk) return StatusError(st);
    doc->root = std::make_shared<Node>();
    doc->root->type = STGTY_STORAGE;
    const bool onDemand = !Writes(mode);
    if (HRESULT hr = Load(*doc->file, *doc->root, onDemand); FAILED(hr)) return hr;
    if (!onDemand) {
        // The same order as in Doc: the file reads through the reader and has to go before it.
        doc->file.reset();
        doc->reader.reset();
    }
    *out = NewRoot(doc);
    return S_OK;
}

HRESULT WriteClassStg(IStorage* storage, const Guid& clsid) {
    return storage ? storage->SetClass(clsid) : STG_E_INVALIDPOINTER;
}

HRESULT ReadClassStg(IStorage* storage, Guid* out) {
    if (!storage || !out) return STG_E_INVALIDPOINTER;
    STATSTG s;
    // Asks for no name, so there is no text to free afterwards.
    HRESULT hr = storage->Stat(&s, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    *out = s.clsid;
    return S_OK;
}

// "\1CompObj": a header, the user type, the clipboard format (a registered one by name),
// the program id (none) and the Unicode marker.
HRESULT WriteFmtUserTypeStg(IStorage* storage, uint32_t format, const OLECHAR* userType) {
    if (!storage) return STG_E_INVALIDPOINTER;
    STATSTG st;
    // The class id written below is the one the storage has now, so WriteClassStg has to come
    // before this call.
    HRESULT hr = storage->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
    auto ansi = [&](const std::string& s) {
        // The length counts the closing zero: "Ink" is written as 4, its three bytes and 0. A
        // missing user type becomes length 1 and a single 0.
        u32(uint32_t(s.size() + 1));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    };
    u32(0xFFFE0001u);
    u32(0x00000A03u);
    u32(0xFFFFFFFFu);
    uint8_t g[16];
    PutGuid(g, st.clsid);
    b.insert(b.end(), g, g + 16);
    ansi(userType ? text::Utf16ToUtf8(userType) : std::string());
    char name[256] = {};
    // A registered format is stored by name because its number may differ in another session. If
    // no name is found, the number is stored as for the standard formats.
    if (format >= clipboard::kFirstRegistered && clipboard::GetClipboardFormatName(format, name, sizeof name) > 0) {
        ansi(name);
    } else if (format) {
        u32(0xFFFFFFFFu);
        u32(format);
    } else {
        // No format at all is a single zero, without marker or number.
        u32(0);
    }
    u32(0); // no program id
    u32(0x71B239F4u);
    com::Ptr<IStream> s;
    // The literal is split because a hex escape takes every hex digit that follows, and the C of
    // CompObj is one.
    const OLECHAR kName[] = u"\x01" u"CompObj";
    hr = storage->CreateStream(kName, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.put());
    if (FAILED(hr)) return hr;
    uint32_t put = 0;
    hr = s->Write(b.data(), uint32_t(b.size()), &put);
    // A write that took fewer bytes than given counts as failed even when its code says success.
    return FAILED(hr) ? hr : put == b.size() ? S_OK : STG_E_WRITEFAULT;
}

// Counts root storages still alive; open streams and sub-storages are not included.
size_t OpenStorageCount() { return g_stg.roots; }

} // namespace os::ole
