// WordPerfect 5: the byte reader, the colour list, the packet index and the function-code
// parse into a tree of nodes, and the entry that hands the tree's tokens to a text source.
#include "wpf.h"

#include "vx/msg.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

namespace txt::wpf {

namespace {

// Parses a WordPerfect 5 file into linked nodes and feeds the tokens of versions 5 and 6 to a text
// source. WpfDoc_Open reads the prefix, follows the index blocks to the packets and then parses
// the main text. Codes from packets and main text join one list, which is cut into chunks once
// everything has been read. The reads go through WpfStream, which relies on the storage standing
// at the end of its buffer, so the storage must not be moved behind its back. ReadAll passes on
// one batch after another and finishes with an empty append.
constexpr MSGID kMsgText = 34051;  // "%s"

// Fixed lengths of 0xC0-0xCF, code and closing byte included.
constexpr uint8_t kFixedLength[16] = {4, 9, 11, 3, 3, 5, 6, 7, 4, 5, 6, 6, 8, 10, 10, 12};

// Embedded sub-documents (headers, footers, comments) nest no deeper.
constexpr int kMaxDepth = 8;
// Index blocks followed at most.
constexpr int kMaxBlocks = 4096;

// The 64-bit offset travels as two halves: 0x100000002 goes out as high 1 and low 2. The low half
// comes back as a signed number and is made unsigned before joining, or a set top bit would spread
// into the high half.
int64_t StorageSeek(OBJ_Object* f, int64_t to, int32_t origin) {
    int32_t high = int32_t(to >> 32);
    const uint32_t low = uint32_t(FLR_Seek(f, int32_t(uint32_t(to)), &high, origin));
    return int64_t(uint64_t(uint32_t(high)) << 32 | low);
}

// A failed read becomes 0 bytes, the same as the end of the file, so callers can add the result to
// their counts unchecked.
int32_t StorageRead(OBJ_Object* f, void* out, int32_t n) {
    const int32_t got = FLR_Read(f, out, n);
    return got > 0 ? got : 0;
}

// Up to n bytes from the stream, no more than it delivers.
std::vector<uint8_t> ReadUpTo(WpfStream* s, int64_t n) {
    // The vector grows with what is actually read, so a length far beyond the file's end does not
    // allocate that much.
    std::vector<uint8_t> out;
    uint8_t part[4096];
    while (n > 0) {
        const uint16_t want = uint16_t(std::min<int64_t>(n, sizeof part));
        const uint16_t got = WpfStream_Read(s, part, want);
        out.insert(out.end(), part, part + got);
        n -= got;
        if (got < want) break;
    }
    return out;
}

// Cuts the summary into ten fields of fixed width; a last byte of 0xFF selects the first table of
// widths. The fields point into doc->summary, so this must run again whenever that vector is
// replaced. Fields past the end come out empty: 50 bytes under the second table give 26, then 24,
// then nothing.
void CutSummary(WpfDocument* doc) {
    static const uint16_t kFF[10] = {26, 68, 21, 161, 61, 61, 781, 161, 161, 10};
    static const uint16_t kOther[10] = {26, 41, 0, 40, 40, 40, 780, 0, 0, 0};
    const std::vector<uint8_t>& raw = doc->summary;
    const bool ff = !raw.empty() && raw.back() == 0xFF;
    size_t at = 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 9 && ff && at < raw.size()) ++at;  // one byte skipped before the last field
        const size_t take = std::min<size_t>(raw.size() - at, ff ? kFF[i] : kOther[i]);
        size_t len = take;
        while (len > 0 && raw[at + len - 1] == 0x20) --len;
        doc->fields[i] = {raw.data() + at, uint16_t(len)};
        at += take;
    }
}

// Links the new node at the tail and moves the tail to its next pointer. The deque only grows at
// its end, so earlier nodes keep their addresses and the links stay valid.
WpfNode* NewNode(WpfDocument* doc, WpfNode*** tail) {
    WpfNode* n = &doc->nodes.emplace_back();
    **tail = n;
    *tail = &n->next;
    return n;
}

// Ends a chunk after each node with one of the listed codes and starts the next at its successor.
// A list A, 0x0A, B gives the chunks A, 0x0A and B. Nothing is added for an empty rest. Children
// are not cut.
void Chunk(WpfDocument* doc, WpfNode* head) {
    WpfNode* first = head;
    for (WpfNode* n = head; n;) {
        WpfNode* next = n->next;
        const uint8_t c = n->code;
        if (c == 0x0A || c == 0x88 || c == 0xAF || c == 0xB0 || c == 0xDC || c == 0xDD) {
            n->next = nullptr;
            doc->chunks.push_back(first);
            first = next;
        }
        n = next;
    }
    if (first) doc->chunks.push_back(first);
}

}  // namespace

// ---- the byte reader ----

void WpfStream_Open(WpfStream* s, OBJ_Object* file) {
    *s = WpfStream{};
    s->file = file;
    FLR_Buffer(file);
    // The position at opening need not be 0. It is noted before the length is measured and
    // restored afterwards, and size counts from there.
    s->first = StorageSeek(file, 0, FLR_SEEK_CUR);
    const int64_t end = StorageSeek(file, 0, FLR_SEEK_END);
    s->size = std::max<int64_t>(0, end - s->first);
    StorageSeek(file, s->first, FLR_SEEK_SET);
}

// Delivers what the buffer holds and then turns to the storage. Fewer bytes than asked for mean
// that the storage gave no more.
uint16_t WpfStream_Read(WpfStream* s, void* out, uint16_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    const uint16_t have = std::min<uint16_t>(n, uint16_t(s->count - s->index));
    if (have) memcpy(dst, s->buf + s->index, have);
    s->index = uint16_t(s->index + have);
    uint16_t done = have;
    const uint16_t rest = uint16_t(n - have);
    if (rest == 0) return done;
    // The buffer is used up; the storage stands at its end.
    s->first += s->count;
    s->index = s->count = 0;
    // Short rests refill the whole buffer, longer ones go straight to the caller. With 10 bytes
    // buffered and 50 wanted, 40 remain: up to 256 are read and index ends at 40. On the direct
    // path the buffer stays empty and first moves past the bytes read.
    if (rest < 129) {
        s->count = uint16_t(StorageRead(s->file, s->buf, sizeof s->buf));
        const uint16_t take = std::min(rest, s->count);
        memcpy(dst + done, s->buf, take);
        s->index = take;
        return uint16_t(done + take);
    }
    const int32_t got = StorageRead(s->file, dst + done, rest);
    s->first += got;
    return uint16_t(done + got);
}

int64_t WpfStream_Seek(WpfStream* s, int64_t offset, int mode) {
    int64_t to = mode == 2 ? WpfStream_Tell(s) + offset : offset;
    // Targets are held between 0 and INT32_MAX, and the clamped position is what the caller gets
    // back.
    to = std::clamp<int64_t>(to, 0, INT32_MAX);
    // Inside the buffer only the index moves. Its end is included because the storage already
    // stands there, so the next read simply refills.
    if (to >= s->first && to <= s->first + s->count) {
        s->index = uint16_t(to - s->first);
        return to;
    }
    StorageSeek(s->file, to, FLR_SEEK_SET);
    s->first = to;
    s->index = s->count = 0;
    return to;
}

// Looks k bytes ahead without consuming anything. It returns 0 past the end or beyond the buffer's
// 256 bytes, which a caller cannot tell from a real zero byte.
uint8_t WpfStream_Peek(WpfStream* s, int k) {
    if (k < 0 || k >= int(sizeof s->buf)) return 0;
    if (s->index + k < s->count) return s->buf[s->index + k];
    const uint16_t unread = uint16_t(s->count - s->index);
    // Unread bytes move to the front to make room. With index 200, count 256 and k = 60, 56 bytes
    // are moved, first grows by 200 and up to 200 more are read behind them.
    memmove(s->buf, s->buf + s->index, unread);
    s->first += s->index;
    s->index = 0;
    s->count = unread;
    // The storage stands at first + count before the fill.
    s->count = uint16_t(s->count + StorageRead(s->file, s->buf + s->count, int32_t(sizeof s->buf - s->count)));
    return k < s->count ? s->buf[k] : 0;
}

// ---- colours ----

WpfColour* WpfColour_Find(WpfColour* list, uint8_t r, uint8_t g, uint8_t b) {
    for (WpfColour* c = list; c; c = c->next)
        if (c->red == r && c->green == g && c->blue == b) return c;
    return nullptr;
}

// Puts the colour at the head without looking for duplicates, so callers use WpfColour_Find first.
// Without memory it returns null and leaves the list as it was.
WpfColour* WpfColour_Add(WpfColour** list, uint8_t r, uint8_t g, uint8_t b) {
    auto* c = new (std::nothrow) WpfColour{0, r, g, b, *list};
    if (c) *list = c;
    return c;
}

// Numbers run from the head, which is the newest colour: after adding A, B and C, a start of 1
// gives C 1, B 2 and A 3.
void WpfColour_Number(WpfColour* list, uint16_t first) {
    for (WpfColour* c = list; c; c = c->next) c->number = first++;
}

void WpfColour_Free(WpfColour** list) {
    while (WpfColour* c = *list) {
        *list = c->next;
        delete c;
    }
}

// ---- tokens ----

void TokenChain::Push(const EtxToken& t) {
    // New blocks go to the front because Next hands out the oldest from the back. A block is never
    // filled beyond the capacity reserved for it, so its tokens do not move.
    if (blocks.empty() || blocks.front().size() >= kBlockTokens) {
        blocks.emplace_front();
        blocks.front().reserve(kBlockTokens);
    }
    blocks.front().push_back(t);
}

void TokenChain::Text(const void* p, int32_t n) {
    // A length of 0 asks the library for the length of a NUL-terminated text: an empty run
    // points at one, not into the file's bytes.
    Push(EtxToken{ETX_TOKEN_TEXT, n > 0 ? p : "", n > 0 ? n : 0, -1, 0});
}

void LogEncrypted(const char* what) {
    char line[160];
    std::snprintf(line, sizeof line, "%s is encrypted and cannot be read", what);
    MSG_LogMsgLine(kMsgText, VXLPARAM(line), 0);
}

// ---- the document ----

void WpfDoc_ParseCodes(WpfDocument* doc, WpfStream* s, int64_t budget, WpfNode** head, int depth) {
    WpfNode** tail = head;
    while (*tail) tail = &(*tail)->next;
    // All nesting levels on a thread share this buffer. A node's bytes must be copied out before
    // the parser calls itself, since the inner level overwrites them.
    static thread_local uint8_t scratch[65540 + 4];
    while (budget >= 1) {
        const uint8_t c = WpfStream_Peek(s, 0);
        // A zero byte ends this level and is not consumed. Peek also gives 0 at the end of the
        // stream, so this test covers both.
        if (c == 0x00) break;
        if (c < 0x20 || (c >= 0x7F && c <= 0xBF)) {
            WpfStream_Read(s, scratch, 1);
            WpfNode* n = NewNode(doc, &tail);
            n->kind = c < 0x20 ? kControl : kSingle;
            n->code = c;
            n->length = 1;
            --budget;
        } else if (c <= 0x7E) {
            // Peek reaches no further than 256 bytes, which limits a run. A text of 300 characters
            // becomes two nodes of 256 and 44.
            const int most = int(std::min<int64_t>(budget, 256));
            int len = 1;
            while (len < most) {
                const uint8_t d = WpfStream_Peek(s, len);
                if (d < 0x20 || d > 0x7E) break;
                ++len;
            }
            WpfNode* n = NewNode(doc, &tail);
            n->kind = kRun;
            n->code = c;
            n->data.resize(size_t(len));
            n->length = WpfStream_Read(s, n->data.data(), uint16_t(len));
            n->data.resize(n->length);
            budget -= len;
        } else if (c <= 0xCF) {
            // The length includes the code byte itself. If the stream ends early, the node keeps
            // only the bytes that were read.
            const uint16_t len = kFixedLength[c - 0xC0];
            WpfNode* n = NewNode(doc, &tail);
            n->kind = kFixed;
            n->code = c;
            const uint16_t got = WpfStream_Read(s, scratch, len);
            n->data.assign(scratch, scratch + got);
            n->length = got;
            budget -= len;
        } else {
            const int64_t start = WpfStream_Tell(s);
            WpfNode* n = NewNode(doc, &tail);
            n->kind = kVariable;
            n->code = c;
            uint8_t head4[4];
            if (WpfStream_Read(s, head4, 4) < 4) continue;  // nothing kept; the end follows
            // The stored length leaves out the four bytes just read, hence the addition.
            const int32_t total = int32_t(Le16(head4 + 2)) + 4;
            // Taken as a signed 16-bit number, a total of 32768 or more is negative or wraps below
            // 4 and is refused. The node then stays in the list without data.
            if (int16_t(uint16_t(total)) < 4) continue;
            int32_t keep = total;
            int64_t subLength = 0;
            // An embedded document sits between a kept head and four closing bytes. For 0xD5 with
            // a total of 100, 22 bytes are kept, 74 are parsed as children and 4 are passed over.
            // For 0xD9 with a total of 40 the split is 6, 30 and 4.
            if (c == 0xD5 && total >= 29) keep = 22, subLength = total - 26;
            else if (c == 0xD9 && head4[1] == 2 && total >= 10) keep = 6, subLength = total - 10;
            memcpy(scratch, head4, 4);
            const uint16_t got = uint16_t(4 + WpfStream_Read(s, scratch + 4, uint16_t(keep - 4)));
            n->data.assign(scratch, scratch + got);
            n->length = got;
            if (subLength > 0 && got == keep && depth < kMaxDepth)
                WpfDoc_ParseCodes(doc, s, subLength, &n->children, depth + 1);
            // Goes to the end of the code whatever was read inside it. The inner parse may stop
            // early at a zero byte, and at the depth limit it does not run at all.
            WpfStream_Seek(s, start + total, 1);
            if (c == 0xD1 && n->sub() == 0 && Has(n->data, 10) &&
                !WpfColour_Find(doc->colours, n->data[7], n->data[8], n->data[9]))
                WpfColour_Add(&doc->colours, n->data[7], n->data[8], n->data[9]);
            budget -= total;
        }
    }
}

WpfDocument* WpfDoc_Open(OBJ_Object* file, int64_t limit) {
    WpfStream s;
    WpfStream_Open(&s, file);
    const int64_t base = s.first;
    auto* doc = new (std::nothrow) WpfDocument;
    if (!doc) return nullptr;
    WpfStream_Read(&s, doc->prefix, 16);
    // A password-protected document's codes are scrambled: they are not read as plain codes.
    doc->encrypted = doc->prefix[12] != 0 || doc->prefix[13] != 0;
    // The caller gets a document with only the prefix and the flag set, so it has to test
    // encrypted before using the rest.
    if (doc->encrypted) return doc;
    WpfNode* head = nullptr;
    // Packets are read over no more bytes in all than the file holds, however often the
    // index names them.
    int64_t packetBudget = s.size;
    std::set<uint32_t> visited;
    uint32_t block = 16;
    // The chain ends at offset 0, at a block already visited or at the block limit, so an index
    // that points back to itself cannot loop forever.
    while (block != 0 && visited.insert(block).second && int(visited.size()) <= kMaxBlocks) {
        WpfStream_Seek(&s, base + block, 1);
        uint8_t raw[50];
        if (WpfStream_Read(&s, raw, 50) < 50) break;
        // The first ten bytes are the block's own head, with the entry count at 2 and the next
        // block's offset at 6. The count includes the head and is held to 5, as 5 * 10 bytes fill
        // the block.
        const int entries = std::min<int>(Le16(raw + 2), 5);
        block = Le32(raw + 6);
        for (int e = 1; e < entries; ++e) {
            const uint8_t* p = raw + 10 * e;
            const uint16_t type = Le16(p);
            const uint32_t length = Le32(p + 2), offset = Le32(p + 6);
            if (length == 0 || packetBudget <= 0) continue;
            // In a file of 1000 bytes, two packets that each claim 800 get 800 and then 200. Only
            // the types read below use up the budget.
            const uint32_t bounded = uint32_t(std::min<int64_t>(length, packetBudget));
            if (type == 1 || type == 2 || type == 15 || type == 3 || type == 7) packetBudget -= bounded;
            WpfStream_Seek(&s, base + offset, 1);
            if (type == 1) {
                doc->summary = ReadUpTo(&s, bounded);
                doc->hasSummary = true;
                CutSummary(doc);
            } else if (type == 2 || type == 15) {
                std::vector<WpfFont> fonts;
                for (uint32_t i = 0; i < bounded / 86; ++i) {
                    WpfFont f;
                    f.tag = type == 2 ? 50 : 51;
                    if (WpfStream_Read(&s, f.descriptor, 86) < 86) break;
                    fonts.push_back(f);
                }
                // A later font packet replaces the fonts of an earlier one.
                doc->fonts = std::move(fonts);
            } else if (type == 3) {
                WpfDoc_ParseCodes(doc, &s, bounded, &head, 0);
            } else if (type == 7) {
                doc->pool = ReadUpTo(&s, bounded);
            }
        }
    }
    const uint32_t area = Le32(doc->prefix + 4);
    WpfStream_Seek(&s, base + area, 1);
    // Both limit and area count from the start of the document: a limit of 5000 and an area of
    // 1200 leave 3800 bytes. An area beyond the limit leaves nothing to parse.
    WpfDoc_ParseCodes(doc, &s, limit - int64_t(area), &head, 0);
    // Numbering waits for all parsing, because each new colour goes to the head and would shift
    // the order. Chunk also comes last, as the parser finds its tail by walking the whole list.
    WpfColour_Number(doc->colours, 1);
    Chunk(doc, head);
    return doc;
}

void WpfDoc_Free(WpfDocument* doc) {
    if (!doc) return;
    // The nodes go with the document's deque, but the colours are separate allocations and need
    // their own release.
    WpfColour_Free(&doc->colours);
    delete doc;
}

}  // namespace txt::wpf

using namespace txt::wpf;

namespace {

// Opens the storage when none is given; the batches, then the empty append that ends the
// stream. The whole document is read in this one call.
template <typename Source, typename Create, typename Next, typename Free>
int32_t ReadAll(void* source, FLR_FileSpec* spec, OBJ_Object* storage, Create create, Next next, Free free) {
    if (!source) return -1;
    // Only a storage opened here is closed here; one passed in stays open for its owner.
    bool own = false;
    if (!storage) {
        if (!spec || FLR_OpenFile(spec, FLR_READ, &storage) != 0 || !storage) return -1;
        own = true;
    }
    int32_t result = -1;
    try {
        if (Source* src = create(storage)) {
            const EtxToken* tokens = nullptr;
            int16_t count = 0;
            while (next(src, &tokens, &count) == 0) ETX_SrcAppendTokens(source, tokens, count);
            ETX_SrcAppendTokens(source, nullptr, 0);
            // The source is freed after the last append, since the tokens point into its
            // document's bytes.
            free(src);
            result = 0;
        }
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    if (own) FLR_Close(storage);
    return result;
}

}  // namespace

// Both entries share ReadAll and differ only in the three functions that create, advance and free
// their source.
extern "C" VX_EXPORT int32_t iTXT_WpfSrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* storage) {
    return ReadAll<WpfSource>(source, spec, storage, WpfSrc_Create, WpfSrc_NextBatch, WpfSrc_Free);
}

extern "C" VX_EXPORT int32_t iTXT_Wpf6SrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* storage) {
    return ReadAll<Wpf6Source>(source, spec, storage, Wpf6Src_Create, Wpf6Src_NextBatch, Wpf6Src_Free);
}
