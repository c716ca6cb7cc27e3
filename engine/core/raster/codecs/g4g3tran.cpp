// Fax-coded bilevel data to run tables: the decoding stage over a window of the coded bytes,
// and the check whether a buffer holds valid coded data.
#include "vx/msg.h"
#include "vx/rsl.h"
#include "vx/stubs.h"
#include "vx/trl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "fax_decoder.h"
#include "fax_tiles.h"

namespace {

using namespace vx::fax;

constexpr int32_t kWindow = 4096;
constexpr int32_t kMaxWindow = 1 << 20; // a line coded longer than this is bad data
constexpr MSGID kBadDataMsg = 34056;

enum Mode { kT6 = 1, kT4OneD = 3, kT4TwoD = 4, kVad = 7 };

enum Step { kStepLine, kStepNeedMore, kStepEnd };

struct Decoder {
    int32_t width = 0;
    int32_t length = 0; // lines to deliver; 0 or less: until the data ends
    int32_t mode = 0;
    bool byteAligned = false; // lines start on a byte boundary
    bool resync = false;      // skip to the next EOL before the next line
    bool reported = false;
    bool ended = false;       // no more lines come from the data
    bool stopped = false;     // the branch below is done
    int32_t lineCount = 0;
    std::vector<uint8_t> window; // valid bytes, then BitSource::kPad zero bytes
    int64_t valid = 0;
    uint64_t pos = 0;
    std::vector<int32_t> lineA, lineB;
    int32_t* cur = nullptr;
    int32_t* ref = nullptr;
    int32_t curCount = 0;
    int32_t vadMode = 2;        // the mode a VAD prefix of 1 repeats
    std::vector<uint8_t> packed; // a VAD PackBits line unpacked

    bool Init(int32_t w, int32_t l, int32_t m, bool aligned) {
        width = w;
        length = l;
        mode = m;
        byteAligned = aligned;
        window.assign(size_t(kWindow + BitSource::kPad), 0);
        // Only the start of the white line above the first is read before it is written;
        // buffers kept from an earlier strip of the same width are not filled again.
        const size_t cells = size_t(LineCap(w) + kTerminators + 2);
        for (std::vector<int32_t>* l : {&lineA, &lineB}) {
            if (l->size() == cells)
                std::fill(l->begin(), l->begin() + kTerminators + 2, w + 1);
            else
                l->assign(cells, w + 1);
        }
        cur = lineA.data();
        ref = lineB.data();
        if (m == kVad) packed.assign(size_t(w + 7) / 8 + 21, 0);
        return true;
    }
    int64_t Capacity() const { return int64_t(window.size()) - BitSource::kPad; }

    void Report(PipeLine* p) {
        p->dataError = 1;
        if (!reported) {
            reported = true;
            MSG_LogMsg(0, kBadDataMsg, lineCount + 1, 0);
        }
    }

    // One VAD line: its mode prefix, then the line by that mode. `step` other than kStepLine
    // when the bits run out in the prefix or the data ends there.
    LineResult DecodeVad(BitSource& in, LineOut& out, bool final, Step& step) {
        const uint64_t left = in.limit > in.pos ? in.limit - in.pos : 0;
        if (left == 0) {
            step = final ? kStepEnd : kStepNeedMore;
            return kLineDone;
        }
        const uint32_t v = in.Peek32();
        int32_t m = 0, len = 0;
        if (v >> 31) {
            m = vadMode, len = 1;
        } else if (v >> 29) {
            m = int32_t(v >> 29) + 2, len = 3; // 001, 010, 011: modes 3 to 5
        } else {
            static const int32_t kFive[4] = {0, 2, 1, 6}; // 00001, 00010, 00011
            m = kFive[(v >> 27) & 3], len = 5;
            if (m == 0) { // zeros: the end of the data, or nothing we know
                BitSource look = in;
                int32_t e = SkipEol(look);
                if (e < 0) {
                    step = final ? kStepEnd : kStepNeedMore;
                    return kLineDone;
                }
                if (e == 1) {
                    step = kStepEnd;
                    return kLineDone;
                }
                return kLineBad;
            }
        }
        if (uint64_t(len) > left) {
            step = final ? kStepEnd : kStepNeedMore;
            return kLineDone;
        }
        in.pos += uint64_t(len);
        vadMode = m;
        switch (m) {
        case 1: return kLineDone;
        case 2:
            for (int32_t i = 0; i < out.cap && ref[i] <= width; ++i) out.t[out.n++] = ref[i];
            return kLineDone;
        case 3: {
            LineResult r = Decode2D(in, out, ref, width);
            return r == kLineEol ? kLineBad : r;
        }
        case 4:
        case 5: {
            LineResult r = Decode1D(in, out, width);
            if (r == kLineEol) { // the EOL stands for the line's last white run
                int32_t e = SkipEol(in);
                if (e < 0) return kLineNeedMore;
                r = e == 1 ? kLineDone : kLineBad;
            }
            if (r != kLineDone || m == 4) return r;
            std::vector<int32_t> a(out.t, out.t + out.n), x(size_t(out.cap) + kTerminators + 2);
            int32_t refCount = 0;
            while (refCount < out.cap && ref[refCount] <= width) ++refCount;
            int32_t count = 0;
            if (TRL_XOR_TBL(x.data(), &count, a.data(), int32_t(a.size()), ref, refCount) < 0 || count < 0 ||
                count > out.cap)
                return kLineBad;
            out.n = 0;
            for (int32_t i = 0; i < count; ++i) out.t[out.n++] = x[size_t(i)];
            return kLineDone;
        }
        default: { // PackBits bytes from the next byte boundary
            in.pos = (in.pos + 7) & ~uint64_t(7);
            if (in.pos > in.limit) return kLineNeedMore;
            const int32_t have = int32_t((in.limit - in.pos) >> 3), need = (width + 7) / 8;
            int32_t consumed = 0, produced = 0, carry = 0;
            if (TRL_PBIT_to_MSB(in.data + (in.pos >> 3), packed.data(), have, need, &consumed, &produced, &carry) <
                    0 ||
                consumed < 0 || consumed > have)
                return kLineBad;
            if (produced < need) return kLineNeedMore;
            in.pos += uint64_t(consumed) * 8;
            // Transitions of the packed line, within the line buffer's bound.
            int32_t colour = 0;
            for (int32_t x = 0; x < width; ++x) {
                const int32_t bit = (packed[size_t(x >> 3)] >> (7 - (x & 7))) & 1;
                if (bit != colour) {
                    if (!out.Push(x + 1)) return kLineBad;
                    colour = bit;
                }
            }
            return kLineDone;
        }
        }
    }

    // Decodes the next line into cur. kStepLine with the line closed in cur.
    Step Next(PipeLine* p, bool final) {
        for (;;) {
            BitSource in{window.data(), uint64_t(valid) * 8, pos};
            LineOut out{cur, LineCap(width)};
            const uint64_t start = pos;
            LineResult r = kLineBad;
            bool skippedEol = false;
            if (mode == kT4OneD || mode == kT4TwoD) {
                if (resync) {
                    if (!SeekEol(in)) {
                        pos = in.pos; // zeros already passed need no second look
                        if (final) return kStepEnd;
                        return kStepNeedMore;
                    }
                    resync = false;
                    skippedEol = true;
                } else if (!byteAligned) {
                    int32_t e = SkipEol(in);
                    if (e < 0) return final ? kStepEnd : kStepNeedMore;
                    skippedEol = e == 1;
                    if (!skippedEol && mode == kT4TwoD) {
                        // every two-dimensional line needs its EOL
                        Report(p);
                        return kStepEnd;
                    }
                }
                bool oneD = true;
                if (mode == kT4TwoD) {
                    if (in.pos + 1 > in.limit) return final ? kStepEnd : kStepNeedMore;
                    oneD = (in.data[in.pos >> 3] >> (7 - (in.pos & 7))) & 1;
                    ++in.pos;
                }
                if (skippedEol) { // EOLs back to back end the data
                    BitSource look = in;
                    int32_t e = SkipEol(look);
                    if (e < 0 && !final) {
                        pos = start;
                        return kStepNeedMore;
                    }
                    if (e == 1) return kStepEnd;
                }
                r = oneD ? Decode1D(in, out, width) : Decode2D(in, out, ref, width);
                if (r == kLineEol && byteAligned) r = kLineBad;
                if (r == kLineEol) r = kLineDone; // an EOL inside a line ends it
            } else if (mode == kVad) {
                Step s = kStepLine;
                r = DecodeVad(in, out, final, s);
                if (s != kStepLine) {
                    if (s == kStepNeedMore) pos = start;
                    return s;
                }
            } else {
                r = Decode2D(in, out, ref, width);
                if (r == kLineEol) {
                    if (out.n == 0 && in.pos == start) {
                        int32_t e = SkipEol(in);
                        if (e < 0) return final ? kStepEnd : kStepNeedMore;
                        BitSource look = in;
                        e = SkipEol(look);
                        if (e < 0 && !final) return kStepNeedMore;
                        if (e == 1 || in.pos >= in.limit) return kStepEnd; // end of the block
                        pos = in.pos;
                        continue;
                    }
                    r = kLineBad;
                }
            }
            if (r == kLineNeedMore) {
                if (!final) {
                    pos = start;
                    return kStepNeedMore;
                }
                ended = true;
                if (out.n == 0) return kStepEnd;
                Report(p);
                curCount = CloseLine(cur, out.n, width);
                return kStepLine;
            }
            if (r == kLineBad) {
                Report(p);
                curCount = CloseLine(cur, out.n, width);
                if (mode == kT6 || mode == kVad || byteAligned) {
                    ended = true;
                } else {
                    resync = true;
                }
                pos = in.pos;
                return kStepLine;
            }
            // Finished lines of the one- and two-dimensional decoders rise throughout.
            curCount = CloseLine(cur, out.n, width, mode != kVad);
            pos = in.pos;
            if (byteAligned) pos = (pos + 7) & ~uint64_t(7);
            return kStepLine;
        }
    }
};

constexpr int32_t kRestartEvery = 64;

std::atomic<int64_t> g_decodedLines{0};

struct G4G3Context {
    Decoder d;
    RSL_Con* handle = nullptr;
    bool record = false;   // restart points go into the store's first strip
    bool append = false;   // the coded data goes into the store as it passes
    int64_t base = 0;      // strip offset of the first byte the stage was given
    int64_t fed = 0;       // bytes given to the window so far
    Trans* self = nullptr;
};

// A restart point after the line just decoded: where the next line starts, its number, the
// bit (with the VAD mode above it) and, for the coding that needs one, the line as state.
void AddRestart(G4G3Context* c) {
    Decoder& d = c->d;
    const int64_t at = c->base + c->fed - d.valid + int64_t(d.pos >> 3);
    if (at < 0 || at > INT32_MAX) return;
    int32_t bit = int32_t(d.pos & 7);
    if (d.mode == kVad) bit |= d.vadMode << 8;
    const int32_t entries = d.mode == kT4OneD ? 0 : d.curCount + kTerminators;
    // A point the store cannot take is only a missed shortcut for later reads.
    RSL_AddSS(c->handle, 0, int32_t(at), d.lineCount, bit, entries * 4, entries ? d.cur : nullptr);
}

// Starts at the store's restart point in use, when the read begins at one.
void StartAtRestart(G4G3Context* c) {
    Decoder& d = c->d;
    const RSL_SS* ss = RSL_GetUsingSSCon(c->handle, 0);
    if (!ss) return;
    c->base = int64_t(ss->block ? ss->block->offset : 0) + ss->byteOffset;
    d.pos = uint64_t(ss->bitOffset & 7);
    d.lineCount = ss->firstLine;
    if (d.length > 0) d.length += ss->firstLine;
    if (d.mode == kVad) {
        const int32_t m = (ss->bitOffset >> 8) & 0xFF;
        if (m >= 1 && m <= 6) d.vadMode = m;
    }
    if (d.mode != kT4OneD && ss->state && ss->stateLength >= 4) {
        // The line above, as it was decoded: increasing transitions up to the terminator.
        const int32_t cap = LineCap(d.width);
        const int32_t entries = ss->stateLength / 4;
        int32_t n = 0, prev = 0;
        for (; n < entries && n < cap; ++n) {
            int32_t v;
            memcpy(&v, ss->state + size_t(n) * 4, 4);
            if (v <= prev || v > d.width) break;
            d.ref[n] = prev = v;
        }
        CloseLine(d.ref, n, d.width);
    }
}

int32_t SendLine(PipeLine* p, G4G3Context* c, int32_t* line, int32_t n) {
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = reinterpret_cast<uint8_t*>(line);
    out->length = uint32_t(TRL_TBL_BYTES(n));
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    if (r) c->d.stopped = true;
    return r;
}

// Decodes the lines the window holds; 0 when more bytes are needed, else the stage result.
int32_t DecodeLines(PipeLine* p, G4G3Context* c, bool final) {
    Decoder& d = c->d;
    while (!d.ended) {
        if (d.length > 0 && d.lineCount >= d.length) {
            d.ended = true;
            return ICL_END;
        }
        Step s = d.Next(p, final);
        if (s == kStepNeedMore) return 0;
        if (s == kStepEnd) {
            d.ended = true;
            break;
        }
        ++d.lineCount;
        g_decodedLines.fetch_add(1, std::memory_order_relaxed);
        int32_t r = SendLine(p, c, d.cur, d.curCount);
        if (c->record && d.lineCount % kRestartEvery == 0) AddRestart(c);
        std::swap(d.cur, d.ref);
        if (r) return r;
        if (d.length > 0 && d.lineCount >= d.length) {
            d.ended = true;
            return ICL_END;
        }
    }
    return ICL_END;
}

int32_t TakeData(PipeLine* p, G4G3Context* c, const uint8_t* data, int64_t size) {
    Decoder& d = c->d;
    int64_t off = 0;
    for (;;) {
        int64_t drop = int64_t(d.pos >> 3);
        if (drop) {
            memmove(d.window.data(), d.window.data() + drop, size_t(d.valid - drop));
            d.valid -= drop;
            d.pos -= uint64_t(drop) * 8;
        }
        int64_t room = d.Capacity() - d.valid;
        if (room == 0 && off < size) {
            if (d.Capacity() >= kMaxWindow) { // one line longer than any sane coding
                d.Report(p);
                d.ended = true;
                return ICL_END;
            }
            d.window.resize(size_t(d.Capacity() * 2 + BitSource::kPad), 0);
            room = d.Capacity() - d.valid;
        }
        int64_t n = size - off < room ? size - off : room;
        if (n > 0) memcpy(d.window.data() + d.valid, data + off, size_t(n));
        d.valid += n;
        c->fed += n;
        off += n;
        memset(d.window.data() + d.valid, 0, BitSource::kPad);
        int32_t r = DecodeLines(p, c, false);
        if (r) return r;
        if (off >= size) return 0;
    }
}

int32_t G4G3Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<G4G3Context*>(context);
    Decoder& d = c->d;
    switch (message) {
    case ICL_MSG_DATA: {
        if (d.ended) return ICL_END;
        ICL_StartInList(p);
        Msg* in = ICL_GetNextInMsg(p);
        if (!in || !in->data || in->length == 0) {
            int32_t r = DecodeLines(p, c, true);
            return r ? r : ICL_END;
        }
        int32_t r = 0;
        for (; in && r == 0; in = ICL_GetNextInMsg(p)) {
            if (!in->data || !in->length) continue;
            if (c->append && RSL_AddBlock(c->handle, 0, int32_t(in->length), in->data) != 0) return -1;
            r = TakeData(p, c, in->data, in->length);
        }
        return r;
    }
    case ICL_MSG_END: {
        if (!d.ended && !d.stopped) DecodeLines(p, c, true);
        if (!d.stopped && d.length > 0 && d.lineCount < d.length) {
            d.Report(p);
            // The missing lines come out white, but no more of them than the coded bytes
            // could have held at one bit a line: a header claiming billions of lines over a
            // few bytes must not keep the run going long after the data ended.
            const int64_t held = (c->base + c->fed) * 8 + kRestartEvery;
            const int32_t last = int32_t(std::min<int64_t>(d.length, std::max<int64_t>(held, d.lineCount)));
            std::vector<int32_t> white(kTerminators + 1, d.width + 1);
            while (d.lineCount < last && !d.stopped) {
                ++d.lineCount;
                SendLine(p, c, white.data(), 0);
            }
        }
        ICL_SetCurTrans(p, c->self);
        return ICL_SendMsg(p, message);
    }
    case ICL_MSG_CLOSE: {
        int32_t r = ICL_SendMsg(p, message);
        delete c;
        return r;
    }
    default:
        return ICL_SendMsg(p, message);
    }
}

// ---- tile decoder: each message one coded tile; a data call a row of tiles ----

struct TileDecContext {
    int32_t width = 0, length = 0, tileWidth = 0, tileLength = 0;
    int32_t mode = kT6;
    int32_t rowLines = 0; // image lines before the current row of tiles
    // A file may hold its remainders in the first column and row: their width and lines.
    int32_t firstWidth = 0, firstRows = 0;
    bool reported = false;
    std::vector<std::vector<uint8_t>> out; // line records of each tile across
    std::vector<int32_t> lineA, lineB;     // the decoder's line buffers between tiles
    Trans* self = nullptr;
};

void PutRecord(std::vector<uint8_t>& o, const int32_t* t, int32_t n, int32_t origin, int32_t term) {
    const uint32_t table = uint32_t(TRL_TBL_BYTES(n));
    if (origin == 1) { // the line as it is, appended without clearing the room first
        const uint32_t head[3] = {12 + table, 0, 0};
        int32_t ends[TRL_TBL_TERMINATORS];
        for (int32_t& e : ends) e = term;
        const auto* h = reinterpret_cast<const uint8_t*>(head);
        const auto* l = reinterpret_cast<const uint8_t*>(t);
        const auto* e = reinterpret_cast<const uint8_t*>(ends);
        o.insert(o.end(), h, h + sizeof head);
        o.insert(o.end(), l, l + size_t(n) * 4);
        o.insert(o.end(), e, e + sizeof ends);
        return;
    }
    const size_t at = o.size();
    o.resize(at + 12 + table);
    uint8_t* d = o.data() + at;
    const uint32_t head[3] = {12 + table, 0, 0};
    memcpy(d, head, 12);
    d += 12;
    for (int32_t i = 0; i < n; ++i, d += 4) {
        int32_t v = t[i] + origin - 1;
        memcpy(d, &v, 4);
    }
    for (int32_t i = 0; i < TRL_TBL_TERMINATORS; ++i, d += 4) memcpy(d, &term, 4);
}

// Tiles decoded cleanly, kept for the next render: a pan or a new zoom of the same page
// decodes only the tiles it has not seen. An entry is found by a hash of the coded bytes and
// taken only when the bytes and the decoding's parameters are the same; the least recently
// used go first once the records pass the bound.
class TileCache {
public:
    static constexpr size_t kBound = size_t(96) << 20;

    bool Find(const uint8_t* coded, size_t n, const int32_t key[5], std::vector<uint8_t>& o) {
        std::lock_guard<std::mutex> lock(m_);
        auto [a, b] = index_.equal_range(Hash(coded, n, key));
        for (auto it = a; it != b; ++it) {
            Entry& e = *it->second;
            if (e.coded.size() != n || memcmp(e.key, key, sizeof e.key) != 0 || memcmp(e.coded.data(), coded, n) != 0)
                continue;
            lru_.splice(lru_.begin(), lru_, it->second);
            o = e.records;
            return true;
        }
        return false;
    }

    void Keep(const uint8_t* coded, size_t n, const int32_t key[5], const std::vector<uint8_t>& records) {
        const size_t cost = n + records.size() + sizeof(Entry);
        if (cost > kBound / 8) return;
        std::lock_guard<std::mutex> lock(m_);
        const uint64_t h = Hash(coded, n, key);
        lru_.emplace_front();
        Entry& e = lru_.front();
        e.hash = h;
        memcpy(e.key, key, sizeof e.key);
        e.coded.assign(coded, coded + n);
        e.records = records;
        index_.emplace(h, lru_.begin());
        bytes_ += cost;
        while (bytes_ > kBound && !lru_.empty()) {
            Entry& last = lru_.back();
            auto [a, b] = index_.equal_range(last.hash);
            for (auto it = a; it != b; ++it)
                if (&*it->second == &last) {
                    index_.erase(it);
                    break;
                }
            bytes_ -= last.coded.size() + last.records.size() + sizeof(Entry);
            lru_.pop_back();
        }
    }

private:
    struct Entry {
        uint64_t hash = 0;
        int32_t key[5] = {};
        std::vector<uint8_t> coded, records;
    };

    static uint64_t Hash(const uint8_t* d, size_t n, const int32_t key[5]) {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
        auto mix = [&h](uint64_t v) {
            h ^= v;
            h *= 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        };
        for (int i = 0; i < 5; ++i) mix(uint32_t(key[i]));
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            memcpy(&v, d + i, 8);
            mix(v);
        }
        uint64_t v = 0;
        memcpy(&v, d + i, n - i);
        mix(v);
        return h;
    }

    std::mutex m_;
    std::list<Entry> lru_;
    std::unordered_multimap<uint64_t, std::list<Entry>::iterator> index_;
    size_t bytes_ = 0;
};

TileCache& Tiles() {
    static TileCache* c = new TileCache; // outlives every render, also those at exit
    return *c;
}

// One tile's lines as records of absolute positions, ended by a record length of 0.
// `piece`, when given, takes the records decoded so far every kPieceLines lines, or sooner
// once they pass kPieceBytes (and may clear them); false from it ends the decoding. Such a
// tile is not kept in the cache: it passes a few lines at a time and is never whole. The
// byte bound keeps the records of busy lines (hatching) small enough to be reused.
constexpr int32_t kPieceLines = 64;
constexpr size_t kPieceBytes = size_t(64) << 10;

void DecodeTile(PipeLine* p, TileDecContext* c, const Msg* in, int32_t origin, int32_t tileWidth, int32_t lines,
                bool fill, std::vector<uint8_t>& o, const std::function<bool()>* piece = nullptr) {
    o.clear();
    const int32_t w = std::min(tileWidth, c->width - origin + 1);
    const int32_t term = origin + w;
    int32_t done = 0;
    const int32_t key[5] = {origin, w, lines, c->mode, fill ? 1 : 0};
    const bool clean = !p->dataError && !c->reported;
    if (!piece && w > 0 && in && in->data && in->length && clean && Tiles().Find(in->data, in->length, key, o)) return;
    if (w > 0 && in && in->data && in->length) {
        Decoder d;
        // The line buffers go from strip to strip.
        struct Lend {
            Decoder& d;
            TileDecContext* c;
            Lend(Decoder& dd, TileDecContext* cc) : d(dd), c(cc) { d.lineA.swap(c->lineA), d.lineB.swap(c->lineB); }
            ~Lend() { d.lineA.swap(c->lineA), d.lineB.swap(c->lineB); }
        } lend(d, c);
        d.Init(w, lines, c->mode, false);
        d.reported = c->reported;
        const int64_t n = in->length;
        d.window.assign(size_t(n) + BitSource::kPad, 0); // zeros behind: the last code reads
        memcpy(d.window.data(), in->data, size_t(n));
        d.valid = n;
        while (done < lines) {
            Step st = d.Next(p, true);
            if (st != kStepLine) break;
            PutRecord(o, d.cur, d.curCount, origin, term);
            std::swap(d.cur, d.ref);
            ++done;
            if (d.ended) break;
            if (piece && (done % kPieceLines == 0 || o.size() >= kPieceBytes) && done < lines && !(*piece)()) {
                g_decodedLines.fetch_add(done, std::memory_order_relaxed);
                c->reported = d.reported;
                return; // the branch below is done: the tile is not kept
            }
        }
        g_decodedLines.fetch_add(done, std::memory_order_relaxed);
        c->reported = d.reported;
    }
    if (fill) {
        const int32_t none = 0;
        for (; done < lines; ++done) PutRecord(o, &none, 0, origin, term);
    }
    const uint32_t zero[3] = {0, 0, 0};
    o.insert(o.end(), reinterpret_cast<const uint8_t*>(zero), reinterpret_cast<const uint8_t*>(zero) + 12);
    if (!piece && w > 0 && in && in->data && in->length && clean && !p->dataError && !c->reported)
        Tiles().Keep(in->data, in->length, key, o);
}

int32_t SendPiece(PipeLine* p, TileDecContext* c, uint8_t* data, size_t length) {
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = data;
    out->length = uint32_t(length);
    const int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    return r;
}

int32_t TileDecProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TileDecContext*>(context);
    switch (message) {
    case ICL_MSG_DATA: {
        if (c->length > 0 && c->rowLines >= c->length) return ICL_END;
        int32_t lines = c->length > 0 ? std::min(c->tileLength, c->length - c->rowLines) : c->tileLength;
        if (c->rowLines < c->firstRows) lines = std::min(lines, c->firstRows - c->rowLines);
        const int32_t rest = c->width - c->firstWidth;
        const int32_t across = rest > 0 ? 1 + int32_t((int64_t(rest) + c->tileWidth - 1) / c->tileWidth) : 1;
        ICL_StartInList(p);
        std::vector<const Msg*> tiles;
        while (const Msg* in = ICL_GetNextInMsg(p)) tiles.push_back(in);
        if (tiles.empty() || !tiles[0]->data || tiles[0]->length == 0) return ICL_END;
        const int32_t count = std::min<int32_t>(int32_t(tiles.size()), across);
        if (int32_t(c->out.size()) < count) try {
                c->out.resize(size_t(count));
            } catch (...) {
                return -1;
            }
        if (across == 1 && lines > kPieceLines) {
            // A strip as wide as the page goes down a few lines at a time and is not
            // cached: neither its decoded lines nor a second copy of them are held whole.
            std::vector<uint8_t>& o = c->out[0];
            size_t sent = 0;
            int32_t r = 0;
            const std::function<bool()> piece = [&] {
                r = SendPiece(p, c, o.data() + sent, o.size() - sent);
                o.clear();
                sent = 0;
                return r == 0;
            };
            try {
                DecodeTile(p, c, tiles[0], 1, c->firstWidth, lines, false, o, &piece);
            } catch (...) {
                return -1; // memory
            }
            c->rowLines += lines;
            if (r == 0 && o.size() > sent) r = SendPiece(p, c, o.data() + sent, o.size() - sent);
            ICL_SetCurTrans(p, c->self);
            return r;
        }
        try {
            for (int32_t t = 0; t < count; ++t)
                DecodeTile(p, c, tiles[size_t(t)], t ? 1 + c->firstWidth + (t - 1) * c->tileWidth : 1,
                           t ? c->tileWidth : c->firstWidth, lines, across > 1, c->out[size_t(t)]);
        } catch (...) {
            return -1; // memory
        }
        c->rowLines += lines;
        ICL_SetCurTrans(p, c->self);
        ICL_StartOutList(p);
        for (int32_t t = 0; t < count; ++t) {
            Msg* out = ICL_GetNextOutMsg(p);
            if (!out) return -1;
            out->owns = 0;
            out->data = c->out[size_t(t)].data();
            out->length = uint32_t(c->out[size_t(t)].size());
        }
        int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
        ICL_SetCurTrans(p, c->self);
        return r;
    }
    case ICL_MSG_CLOSE: {
        int32_t r = ICL_SendMsg(p, message);
        delete c;
        return r;
    }
    default:
        return ICL_SendMsg(p, message);
    }
}

} // namespace

int64_t vx::fax::DecodedLines() { return g_decodedLines.load(std::memory_order_relaxed); }

int32_t vx::fax::OpenTileDecoderFrom(PipeLine* p, int32_t width, int32_t length, int32_t tileWidth,
                                     int32_t tileLength, int32_t form, int32_t firstWidth, int32_t firstRows) {
    if (!p || width <= 0 || width > kMaxWidth || tileWidth <= 0 || tileLength <= 0) return -1;
    if (form != TRL_G3TILE && form != TRL_G4STRIP) return -1;
    auto* c = new (std::nothrow) TileDecContext;
    if (!c) return -1;
    c->width = width, c->length = length;
    c->tileWidth = std::min(tileWidth, width), c->tileLength = tileLength;
    c->firstWidth = firstWidth > 0 ? std::min(firstWidth, c->tileWidth) : c->tileWidth;
    c->firstRows = std::max(firstRows, 0);
    c->mode = form == TRL_G3TILE ? kT4OneD : kT6;
    if (ICL_AddTransToPipe(p, TileDecProc, c, 0, ICL_KIND_INPLACE, form) != 0) {
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(p);
    return 0;
}

namespace {

bool ModeOf(int32_t form, int32_t& mode, bool& aligned) {
    aligned = false;
    switch (form) {
    case TRL_G3: mode = kT4OneD; return true;
    case TRL_MH: mode = kT4OneD; aligned = true; return true;
    case TRL_G32D: mode = kT4TwoD; return true;
    case TRL_G4: mode = kT6; return true;
    case TRL_G4SS: mode = kVad; return true;
    default: return false;
    }
}

} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenG4G3toTBL(PipeLine* pipeline, int32_t width, int32_t length,
                                    int32_t tileWidth, int32_t tileLength, int32_t form,
                                    RSL_Con* handle) {
    int32_t mode;
    bool aligned;
    if (!pipeline || width <= 0 || width > kMaxWidth) return -1;
    if (form == TRL_G3TILE || form == TRL_G4STRIP) {
        try {
            return OpenTileDecoderFrom(pipeline, width, length, tileWidth, tileLength, form, 0, 0);
        } catch (...) {
            return -1;
        }
    }
    if (!ModeOf(form, mode, aligned)) return -1;
    auto* c = new (std::nothrow) G4G3Context;
    if (!c) return -1;
    try {
        c->d.Init(width, length, mode, aligned);
    } catch (...) {
        delete c;
        return -1;
    }
    if (handle) {
        c->handle = handle;
        c->append = (handle->flags & RSL_OPEN_WRITE) != 0;
        c->record = (handle->flags & RSL_OPEN_WHOLE) != 0 && handle->entryCount > 0;
        if (!c->append) StartAtRestart(c);
    }
    if (ICL_AddTransToPipe(pipeline, G4G3Proc, c, 0, ICL_KIND_FILTER, TRL_TBL) != 0) {
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}

VX_EXPORT int32_t TRL_TestG4(const void* data, int32_t length, int32_t compression,
                             int32_t width, int32_t lines) {
    if (!data || length < 10 || width <= 0 || width > kMaxWidth) return -1;
    int32_t mode;
    switch (compression) {
    case 3: case 4: case 22: case 24: mode = kT6; break;
    case 15: mode = kT4OneD; break;
    default: return -1;
    }
    int32_t n = length < kWindow ? length : kWindow;
    Decoder d;
    d.reported = true; // a check, not a read: nothing goes to the log
    try {
        d.Init(width, lines, mode, false);
    } catch (...) {
        return -1;
    }
    memcpy(d.window.data(), data, size_t(n));
    if (compression == 3) icl_FlipBits(d.window.data(), n);
    d.valid = n;
    PipeLine scratch{};
    int32_t count = 0;
    for (;;) {
        if (lines > 0 && count >= lines) return 0;
        Step s = d.Next(&scratch, false);
        if (scratch.dataError) return -1;
        if (s != kStepLine) return 0;
        ++count;
        std::swap(d.cur, d.ref);
    }
}

} // extern "C"
