// WordPerfect 6: the packet index with the packets the token writer needs, and the code
// streams of the document area and of text-stream packets, as lists of nodes.
#include "wpf.h"
#include "wrd97ids.h"

#include <algorithm>
#include <new>

namespace txt::wpf {

using txt::w97::ids::Id;

namespace {

// The fixed-length codes 0xF0-0xFF, indexed by the code minus 0xF0. Each length counts the code
// byte itself, so 0xF0 takes 4 bytes in all.
constexpr uint8_t kFixed6[16] = {4, 5, 3, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 8, 8, 1};
constexpr size_t kMaxName = 117;

// Appends a node owned by the document. The tail is the address of the last next pointer and is
// moved on here, which is why the caller passes its own tail by address.
Wpf6Node* NewNode(Wpf6Document* doc, Wpf6Node*** tail) {
    Wpf6Node* n = &doc->nodes.emplace_back();
    **tail = n;
    *tail = &n->next;
    return n;
}

// Cuts the node list after each code that ends a paragraph or page, the ending code staying last
// in its chunk. A run, 0xCC and a second run become two chunks: run with 0xCC, then the second
// run. The next pointer is read first because the cut clears it.
void Chunk(Wpf6Document* doc, Wpf6Node* head) {
    Wpf6Node* first = head;
    for (Wpf6Node* n = head; n;) {
        Wpf6Node* next = n->next;
        const uint8_t c = n->code;
        if (c == 0x87 || (c >= 0xCA && c <= 0xCC && n->kind == k6Single) ||
            (n->kind == k6Variable && c == 0xD0 && n->sub >= 4 && n->sub <= 6)) {
            n->next = nullptr;
            doc->chunks.push_back(first);
            first = next;
        }
        n = next;
    }
    if (first) doc->chunks.push_back(first);
}

// A packet's header, read no further than its length; false when it does not fit.
struct PacketHeader {
    std::vector<uint16_t> children;
    // Tells a data offset of zero from a header that has no data part.
    bool hasData = false;
    // Counted from the start of the packet, not from the end of this header.
    uint32_t dataOffset = 0;
    std::vector<uint32_t> sizes;
    uint32_t read = 0;  // header bytes read
};

// Checks the packet length before the stream is touched, and adds to the count only after a full
// read, so the count stays comparable with the packet's length.
bool ReadU16(WpfStream* s, uint16_t* v, uint32_t* used, uint32_t length) {
    uint8_t b[2];
    if (*used + 2 > length || WpfStream_Read(s, b, 2) < 2) return false;
    *used += 2;
    *v = Le16(b);
    return true;
}

bool ReadU32(WpfStream* s, uint32_t* v, uint32_t* used, uint32_t length) {
    uint8_t b[4];
    if (*used + 4 > length || WpfStream_Read(s, b, 4) < 4) return false;
    *used += 4;
    *v = Le32(b);
    return true;
}

// Child ids come first, then the number of parts, the data offset and the part sizes. With flags
// 0x03, one child and one part, that is 2 + 2 + 2 + 4 + 4 = 14 bytes. On false the caller reads
// nothing more, but the packet keeps its place in the index.
bool ReadHeader(WpfStream* s, uint8_t flags, uint32_t length, PacketHeader* h) {
    if (flags & 0x01) {
        uint16_t n = 0;
        if (!ReadU16(s, &n, &h->read, length)) return false;
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t id = 0;
            if (!ReadU16(s, &id, &h->read, length)) return false;
            h->children.push_back(id);
        }
    }
    if (flags & 0x02) {
        uint16_t m = 0;
        if (!ReadU16(s, &m, &h->read, length) || !ReadU32(s, &h->dataOffset, &h->read, length)) return false;
        h->hasData = true;
        for (uint16_t i = 0; i < m; ++i) {
            uint32_t size = 0;
            if (!ReadU32(s, &size, &h->read, length)) return false;
            h->sizes.push_back(size);
        }
    }
    return true;
}

void ReadPacket(Wpf6Document* doc, WpfStream* s, Wpf6Packet* p, uint8_t flags, uint32_t length, int64_t start) {
    PacketHeader h;
    if (!ReadHeader(s, flags, length, &h)) return;
    switch (p->type) {
    case 0x08: {
        if (!h.hasData || h.dataOffset >= length) return;
        WpfStream_Seek(s, start + h.dataOffset, 1);
        // The parts lie inside the packet.
        int64_t left = int64_t(length) - h.dataOffset;
        // With a length of 100, an offset of 20 and sizes 50 and 50, the parts are 50 and 30
        // bytes. A part with nothing left still adds a null list, so the streams stay in step with
        // the sizes.
        for (uint32_t size : h.sizes) {
            const int64_t part = std::min<int64_t>(size, left);
            left -= part;
            const int64_t at = WpfStream_Tell(s);
            Wpf6Node* head = nullptr;
            Wpf6_ParseCodeStream(doc, s, part, &head);
            p->streams.push_back(head);
            // The parser can stop short of the part's end or run past it, so the next part is
            // found from the saved position.
            WpfStream_Seek(s, at + part, 1);
        }
        break;
    }
    case 0x25: {
        uint16_t size = 0;
        if (!h.children.empty()) p->firstChild = h.children[0], p->hasChild = true;
        // The constants multiply to 0.38 and the result is cut to a whole number: a size of 601
        // gives 228.
        if (ReadU16(s, &size, &h.read, length)) p->initialSize = int32_t(size * 1440 * 0.00026388888888888886);
        break;
    }
    // A fixed block of 24 bytes follows the header, with the family in byte 11, and then the name
    // as 16-bit characters of which the low byte is kept.
    case 0x55: {
        uint8_t head[24];
        if (h.read + 24 > length || WpfStream_Read(s, head, 24) < 24) return;
        uint32_t used = h.read + 24;
        switch (head[11]) {
        case 9: p->family = Id("froman"); break;
        case 0x41: case 0x91: p->family = Id("fswiss"); break;
        case 0x69: p->family = Id("fscript"); break;
        case 0x99: p->family = Id("fnil"), p->charset = 2; break;
        default: p->family = Id("fnil"); break;
        }
        bool joined = false;
        while (p->name.size() < kMaxName) {
            uint16_t ch = 0;
            if (!ReadU16(s, &ch, &used, length)) break;
            if (ch != 0) {
                p->name.push_back(char(ch & 0xFF));
                continue;
            }
            // A style name after the face name is joined to it once.
            uint16_t following = 0;
            // A zero followed by another character continues the name, so "Arial", 0, "Bold", 0
            // becomes "Arial Bold". That character has already been read here and must be added by
            // hand below.
            if (joined || !ReadU16(s, &following, &used, length) || following == 0) break;
            joined = true;
            p->name.push_back(' ');
            if (p->name.size() < kMaxName) p->name.push_back(char(following & 0xFF));
        }
        if (p->name.size() > kMaxName) p->name.resize(kMaxName);
        break;
    }
    default: break;
    }
}

}  // namespace

// Appends to whatever list the head already holds. The budget is in bytes; parsing ends when it is
// used up, at the end of the stream, or at a variable code whose first five bytes are cut off.
void Wpf6_ParseCodeStream(Wpf6Document* doc, WpfStream* s, int64_t budget, Wpf6Node** head) {
    Wpf6Node** tail = head;
    while (*tail) tail = &(*tail)->next;
    int skip = 0;
    uint8_t one;
    while (budget >= 1) {
        const uint8_t c = WpfStream_Peek(s, 0);
        // The peeked byte can't show the end by itself, as 0x00 may also stand in the stream.
        if (s->index >= s->count) break;  // the end of the stream
        // 0x8E and 0x8D enclose bytes to leave out, and may nest. In 8E A 8E B 8D C 8D all but the
        // last 8D is dropped, and that one becomes a single node. Zero bytes are dropped anywhere.
        bool dropped = c == 0x8E || c == 0x00 || (skip > 0 && c != 0x8D);
        if (c == 0x8E) ++skip;
        if (c == 0x8D && skip > 0) dropped = --skip > 0;  // only the closing one is kept
        if (dropped) {
            WpfStream_Read(s, &one, 1);
            --budget;
            continue;
        }
        if (c <= 0x20 || (c >= 0x80 && c <= 0xCF)) {
            WpfStream_Read(s, &one, 1);
            Wpf6Node* n = NewNode(doc, &tail);
            n->kind = k6Single;
            n->code = c;
            --budget;
        } else if (c <= 0x7F) {
            const int most = int(std::min<int64_t>(budget, 256));
            int len = 1;
            while (len < most) {
                const uint8_t d = WpfStream_Peek(s, len);
                // 0x80 stays in the run because it is turned into a space below, which keeps a
                // line of words in one node.
                if (d < 0x21 || d > 0x80) break;
                ++len;
            }
            Wpf6Node* n = NewNode(doc, &tail);
            n->kind = k6Run;
            n->code = c;
            n->data.resize(size_t(len));
            // The second resize trims the run to the bytes the stream really gave.
            n->data.resize(WpfStream_Read(s, n->data.data(), uint16_t(len)));
            for (uint8_t& b : n->data)
                if (b == 0x80) b = ' ';
            budget -= len;
        } else if (c <= 0xEF) {
            // A variable code starts with its code, a subcode, a 16-bit total size and a flag
            // byte. The total counts from the code byte, so it includes these five.
            const int64_t start = WpfStream_Tell(s);
            Wpf6Node* n = NewNode(doc, &tail);
            n->kind = k6Variable;
            n->code = c;
            uint8_t h[5];
            if (WpfStream_Read(s, h, 5) < 5) break;
            n->sub = h[1];
            const uint16_t total = Le16(h + 2);
            if (total < 5) continue;
            // Prefix ids and data lie inside the code.
            int64_t used = 5;
            uint8_t b[2];
            // The high bit of the flag byte announces a count byte and that many 16-bit packet ids
            // ahead of the data.
            if (h[4] & 0x80) {
                uint8_t count = 0;
                if (used + 1 <= total && WpfStream_Read(s, &count, 1) == 1) {
                    ++used;
                    for (int i = 0; i < count && used + 2 <= total && WpfStream_Read(s, b, 2) == 2; ++i, used += 2)
                        n->ids.push_back(Le16(b));
                }
            }
            if (used + 2 <= total && WpfStream_Read(s, b, 2) == 2) {
                used += 2;
                // Without ids, 7 bytes are used by now, so a code with a total of 20 holds at most
                // 13 bytes of data.
                const uint16_t length = uint16_t(std::min<int64_t>(Le16(b), total - used));
                n->data.resize(length);
                n->data.resize(WpfStream_Read(s, n->data.data(), length));
            }
            // Moves past whatever follows the data inside the code, and makes up for any short
            // read above.
            WpfStream_Seek(s, start + total, 1);
            // Colours are gathered while parsing, each once, because the writer must put out the
            // whole colour table before the text that refers to it.
            if (c == 0xD4 && n->sub == 0x18 && n->data.size() >= 3 &&
                !WpfColour_Find(doc->colours, n->data[0], n->data[1], n->data[2]))
                WpfColour_Add(&doc->colours, n->data[0], n->data[1], n->data[2]);
            budget -= total;
        } else {
            const uint8_t len = kFixed6[c - 0xF0];
            Wpf6Node* n = NewNode(doc, &tail);
            n->kind = k6Fixed;
            n->code = c;
            // The code byte is stored as data[0], so operands start at data[1].
            n->data.resize(len);
            n->data.resize(WpfStream_Read(s, n->data.data(), len));
            budget -= len;
        }
    }
}

// Null means that memory ran out. An encrypted document comes back with only its prefix and flag
// set, so callers must test the flag before using it.
Wpf6Document* Wpf6Doc_Open(OBJ_Object* file, int64_t limit) {
    WpfStream s;
    WpfStream_Open(&s, file);
    const int64_t base = s.first;
    auto* doc = new (std::nothrow) Wpf6Document;
    if (!doc) return nullptr;
    WpfStream_Read(&s, doc->prefix, 16);
    doc->encrypted = doc->prefix[12] != 0 || doc->prefix[13] != 0;
    if (doc->encrypted) return doc;
    // The index can't begin inside the 16-byte prefix, so a smaller position, such as 0, is raised
    // to 16.
    const uint16_t at = std::max<uint16_t>(Le16(doc->prefix + 14), 16);
    WpfStream_Seek(&s, base + at, 1);
    uint8_t header[14];
    if (WpfStream_Read(&s, header, 14) == 14) {
        const uint16_t entries = Le16(header + 2);
        int64_t entryAt = base + at + 14;
        for (uint16_t i = 0; i < entries; ++i, entryAt += 14) {
            uint8_t e[14];
            // Reading a packet moves the stream, so each entry is sought afresh.
            WpfStream_Seek(&s, entryAt, 1);
            if (WpfStream_Read(&s, e, 14) < 14) break;
            const uint8_t type = e[1];
            const uint32_t length = Le32(e + 6), offset = Le32(e + 10);
            if (length == 0) continue;
            if (type != 0x08 && type != 0x20 && type != 0x22 && type != 0x25 && type != 0x55) continue;
            // A packet is no longer than the file holds past its start.
            const int64_t start = base + offset;
            const uint32_t bounded = uint32_t(std::clamp<int64_t>(s.size - offset, 0, length));
            Wpf6Packet& p = doc->packets.emplace_back();
            p.type = type;
            // Numbers are one-based positions in the index and count skipped entries too, since
            // the ids in codes and child lists refer to them.
            p.number = uint16_t(i + 1);
            WpfStream_Seek(&s, start, 1);
            ReadPacket(doc, &s, &p, e[0], bounded, start);
        }
    }
    const uint32_t area = Le32(doc->prefix + 4);
    WpfStream_Seek(&s, base + area, 1);
    Wpf6Node* head = nullptr;
    Wpf6_ParseCodeStream(doc, &s, limit - int64_t(area), &head);
    // Numbering waits until both the packets and the document area have added their colours. It
    // starts at 1 because the writer puts an empty entry 0 first.
    WpfColour_Number(doc->colours, 1);
    Chunk(doc, head);
    return doc;
}

void Wpf6Doc_Free(Wpf6Document* doc) {
    if (!doc) return;
    WpfColour_Free(&doc->colours);
    delete doc;
}

}  // namespace txt::wpf
