// Element data decoding: the fixed part of each type copied at its offsets (doubles are stored
// little-endian IEEE, as this platform holds them), every variable part moved into a block of
// its own that the decoded data points to. Every copy is bounded by the element's own data and
// linkage bytes; a count that claims more than they hold is cut to what they hold.
#include "dgn8h_internal.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace dgn8h {

// Turns the raw bytes of one element into a heap block laid out by its type, and frees such blocks
// again. The decoders wrap the bytes in a Source, copy the fixed part, then move lists and texts
// into further RMM blocks whose pointers sit at the DGN8H_PTR_ offsets. dgn8h_Release finds those
// pointers again by type and subtype, so its switch must stay in step with that of dgn8h_Decode: a
// pointer stored without a matching FreePtr leaks. No state is kept between calls.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "doubles are copied as stored");

namespace {

constexpr uint32_t kTextFieldCap = 65535;

// A view that does not own its bytes: the buffer must last for the decoding, but the decoded
// blocks hold copies and may outlive it.
struct Source {
    const uint8_t* p;
    uint64_t n;
    // The test comes before the subtraction because n - at would wrap past the end: with n = 10,
    // at = 8 gives 2 and at = 12 gives 0.
    uint64_t Avail(uint64_t at) const { return at < n ? n - at : 0; }
    // k bytes from `at` into `to`, zeros past the end; the bytes copied.
    uint64_t Copy(void* to, uint64_t at, uint64_t k) const {
        const uint64_t have = std::min(k, Avail(at));
        if (have) memcpy(to, p + at, have);
        // With n = 10, 8 bytes asked from 6 give 4 copied and 4 zeroed, so even a block from
        // RMM_Alloc, which is not cleared, ends up wholly written.
        if (have < k) memset(static_cast<uint8_t*>(to) + have, 0, k - have);
        return have;
    }
    uint8_t U8(uint64_t at) const { return at < n ? p[at] : 0; }
    uint16_t U16(uint64_t at) const { return U16At(p, n, at); }
    uint32_t U32(uint64_t at) const { return U32At(p, n, at); }
};

// Pointers go in and out by memcpy because the offsets follow the record layout and need not be
// aligned for a pointer.
void SetPtr(uint8_t* d, size_t at, void* v) { memcpy(d + at, &v, sizeof v); }
void* GetPtr(const uint8_t* d, size_t at) {
    void* v;
    memcpy(&v, d + at, sizeof v);
    return v;
}
// The slot is nulled so that it no longer names the freed block.
void FreePtr(uint8_t* d, size_t at) {
    RMM_Free(GetPtr(d, at));
    SetPtr(d, at, nullptr);
}

// The decoded data: `size` bytes, the first `fixed` copied from the data.
uint8_t* Fixed(const Source& s, size_t fixed, size_t size) {
    // The bytes from `fixed` to `size` stay zero, so a pointer slot reads as null until a decoder
    // fills it; dgn8h_Release relies on that. An element with no data still gets a block of 1
    // byte.
    auto* d = static_cast<uint8_t*>(RMM_Calloc(1, std::max<size_t>(size, 1)));
    if (d) s.Copy(d, 0, fixed);
    return d;
}

// `count` items of `item` bytes from `at`, cut to what the element holds; the items taken.
uint64_t Items(const Source& s, uint64_t at, uint64_t count, uint64_t item, uint8_t* d, size_t ptrAt,
               uint64_t extra = 0) {
    // Dividing what is left avoids multiplying a huge stored count. A count of 5 with 16-byte
    // items and 40 bytes left takes 40 / 16 = 2 items and ignores the odd 8 bytes.
    const uint64_t taken = std::min<uint64_t>(count, s.Avail(at) / item);
    // `extra` asks for zeroed room behind the items, so a block is made even when no item is
    // taken.
    const uint64_t bytes = taken * item + extra;
    if (bytes == 0) return taken;
    auto* block = static_cast<uint8_t*>(RMM_Calloc(1, bytes));
    if (!block) return count;   // no block: the count stays as stored
    s.Copy(block, at, taken * item);
    SetPtr(d, ptrAt, block);
    return taken;
}

// T must have the width of the stored field, as sizeof T bytes are overwritten at `at`.
template <typename T>
void Store(uint8_t* d, size_t at, uint64_t v) {
    const T t = T(v);
    memcpy(d + at, &t, sizeof t);
}

// A NUL-terminated text from `at` of at most `cap` characters into `to` (cap + 1 bytes); the
// position after its NUL in the data (or the end).
uint64_t Text(const Source& s, uint64_t at, char* to, uint64_t cap) {
    uint64_t k = 0;
    // k runs on past the cap, so the result lies behind the whole stored text. With a cap of 31, a
    // 40-character text at 100 leaves 31 characters and a NUL in `to` and returns 141. A null `to`
    // only measures.
    while (at + k < s.n && s.p[at + k] != 0) {
        if (k < cap && to) to[k] = char(s.p[at + k]);
        ++k;
    }
    if (to) to[std::min(k, cap)] = 0;
    return std::min(at + k + 1, s.n);
}

// The count at 0 is replaced by the number of points taken, so a reader of the block can trust it
// as the length of the point list; a point is `stride` bytes, 16 in 2D and 24 in 3D.
uint8_t* Points(const Source& s, size_t stride) {
    uint8_t* d = Fixed(s, 8, 16);
    if (d) Store<uint32_t>(d, 0, Items(s, 8, s.U32(0), stride, d, DGN8H_PTR_POINTS));
    return d;
}

uint8_t* TextElement(const Source& s, bool is3D) {
    // The fixed part takes in the four bytes at 66 (98 in 3D): they stand before the text when the
    // lead value is 1000 or more, and otherwise are already its first characters.
    const size_t fixed = is3D ? 102 : 70;
    const size_t ptrAt = is3D ? DGN8H_PTR_TEXT_3D : DGN8H_PTR_TEXT_2D;
    uint8_t* d = Fixed(s, fixed, ptrAt + sizeof(void*));
    if (!d) return nullptr;
    const int16_t lead = int16_t(s.U16(0));
    int32_t length = int16_t(s.U16(6));
    // A negative length would turn into a huge size in the allocation below.
    if (length < 0) length = 0;
    uint64_t start = is3D ? 98 : 66;
    int32_t chars = length;
    // Here the stored length also counts the four bytes before the text: a 2D length of 10 gives 6
    // characters from 70 instead of 10 from 66.
    if (lead >= 1000) {
        start += 4;
        chars = length >= 4 ? length - 4 : 0;
    }
    auto* text = static_cast<char*>(RMM_Calloc(1, size_t(length) + 1));
    if (text) {
        // The copy stops at the first NUL, the length or the end of the data; the zeroed block,
        // one byte longer than the length, supplies the terminator.
        for (int32_t k = 0; k < chars && start + k < s.n && s.p[start + k] != 0; ++k) text[k] = char(s.p[start + k]);
        SetPtr(d, ptrAt, text);
    }
    return d;
}

// There is no fixed part: the element is read as doubles from its first byte, and a remainder
// under 8 bytes is dropped, so 20 bytes give 2 values. The 16-byte result holds just the pointer
// and the count.
uint8_t* Doubles(const Source& s) {
    const uint64_t n = s.n / 8;
    uint8_t* d = Fixed(s, 0, 16);
    if (!d) return nullptr;
    auto* values = static_cast<uint8_t*>(RMM_Alloc(1, std::max<uint64_t>(n * 8, 1)));
    // Without its values this element has nothing to offer, so the outer block is freed too and
    // the caller gets null.
    if (!values) {
        RMM_Free(d);
        return nullptr;
    }
    s.Copy(values, 0, n * 8);
    SetPtr(d, DGN8H_PTR_DOUBLES, values);
    Store<uint32_t>(d, 8, n);
    return d;
}

uint8_t* Multiline(const Source& s) {   // type 33
    uint8_t* d = Fixed(s, 200, DGN8H_PTR_POINTS_33 + sizeof(void*));
    if (!d) return nullptr;
    const uint64_t n = s.U8(31);
    // The 32 extra bytes hold a text behind the points. With 3 points the block has 144 + 32
    // bytes, and the text is read from 200 + 144 + 20 = 364 and written at 144, at most 31
    // characters and a NUL.
    const uint64_t taken = Items(s, 200, n, 48, d, DGN8H_PTR_POINTS_33, 32);
    Store<uint8_t>(d, 31, taken);
    if (auto* block = static_cast<uint8_t*>(GetPtr(d, DGN8H_PTR_POINTS_33)))
        Text(s, 200 + 48 * taken + 20, reinterpret_cast<char*>(block + 48 * taken), 31);
    return d;
}

uint8_t* Named(const Source& s) {   // types 34, 35
    uint8_t* d = Fixed(s, 164, DGN8H_PTR_NAME_34 + sizeof(void*));
    if (!d) return nullptr;
    // The length is cut to the bytes behind 164 before it is stored back, so it matches the copied
    // name; the extra zero byte ends the name.
    const uint64_t n = std::min<uint64_t>(s.U32(160), s.Avail(164));
    Store<uint32_t>(d, 160, n);
    if (auto* name = static_cast<uint8_t*>(RMM_Calloc(1, n + 1))) {
        s.Copy(name, 164, n);
        SetPtr(d, DGN8H_PTR_NAME_34, name);
    }
    return d;
}

uint8_t* Profiled(const Source& s) {   // type 36
    uint8_t* d = Fixed(s, 152, DGN8H_PTR_POINTS_36 + sizeof(void*));
    if (!d) return nullptr;
    // The points start behind the profiles actually taken, so the profiles must be done first:
    // with 2 of them the points begin at 152 + 64 = 216. Both counts are read from the source, not
    // from the block being rewritten.
    const uint64_t p = Items(s, 152, s.U8(23), 32, d, DGN8H_PTR_PROFILES_36);
    Store<uint8_t>(d, 23, p);
    Store<uint16_t>(d, 20, Items(s, 152 + 32 * p, s.U16(20), 40, d, DGN8H_PTR_POINTS_36));
    return d;
}

uint8_t* Tag(const Source& s) {   // type 37
    uint8_t* d = Fixed(s, 216, DGN8H_PTR_TAIL_37 + sizeof(void*));
    if (!d) return nullptr;
    Store<uint16_t>(d, 208, Items(s, 216, s.U16(208), 1, d, DGN8H_PTR_BLOCK_37));
    if (auto* tail = static_cast<uint8_t*>(RMM_Calloc(1, 2))) {
        // These two bytes are placed from the end of the whole element, linkages included; a
        // shorter element leaves them zero.
        if (s.n >= 12) {
            tail[0] = s.p[s.n - 12];
            tail[1] = s.p[s.n - 11];
        }
        SetPtr(d, DGN8H_PTR_TAIL_37, tail);
    }
    return d;
}

// Type 39: entries of three texts in a text area of T bytes from 28, then a trailer.
uint8_t* TextList(const Source& s) {
    uint8_t* d = Fixed(s, 28, DGN8H_PTR_TRAILER_39 + sizeof(void*));
    if (!d) return nullptr;
    const uint64_t end = std::min<uint64_t>(28 + uint64_t(s.U32(24)), s.n);
    uint64_t count = 0, p = 28;
    // The first pass only counts, so that the entries can be allocated in one block. Two bytes
    // follow the first text and seven the second: an entry of "A", "B" and "C" at 28 passes 32, 34
    // and 41 and ends at 43.
    while (p < end && count < kTableCap) {
        p = Text(s, p, nullptr, 0) + 2;
        p = Text(s, p, nullptr, 0) + 7;
        p = Text(s, p, nullptr, 0);
        ++count;
    }
    const uint64_t after = p;
    auto* entries = count ? static_cast<uint8_t*>(RMM_Calloc(count, DGN8H_ENTRY_39)) : nullptr;
    if (entries) {
        p = 28;
        for (uint64_t i = 0; i < count; ++i) {
            uint8_t* e = entries + i * DGN8H_ENTRY_39;
            // The second pass takes the same steps but writes. An entry that the text area cuts
            // short is still counted, and its remaining fields stay zero.
            if (p >= end) break;
            p = Text(s, p, reinterpret_cast<char*>(e), 31);
            if (p >= end) break;
            s.Copy(e + 32, p, 2);
            p += 2;
            if (p >= end) break;
            p = Text(s, p, reinterpret_cast<char*>(e + 34), 255);
            if (p >= end) break;
            s.Copy(e + 290, p, 7);
            p += 7;
            if (p >= end) break;
            p = Text(s, p, reinterpret_cast<char*>(e + 297), 512);
        }
        SetPtr(d, DGN8H_PTR_ENTRIES_39, entries);
    }
    if (auto* t = static_cast<uint8_t*>(RMM_Calloc(1, DGN8H_TRAILER_39))) {
        // `after` comes from the counting pass, so the trailer is found even when the entries
        // could not be allocated.
        uint64_t q = after + 1;   // the NUL behind the entries
        s.Copy(t, q, 4);
        s.Copy(t + 8, q + 4, 4);
        s.Copy(t + 16, q + 8, 4);
        Text(s, q + 12, reinterpret_cast<char*>(t + 20), 31);
        Store<uint32_t>(t, 52, count);
        SetPtr(d, DGN8H_PTR_TRAILER_39, t);
    }
    return d;
}

uint8_t* Complex91(const Source& s) {
    uint8_t* d = Fixed(s, 8, DGN8H_PTR_SUBRECORD_91 + sizeof(void*));
    if (!d) return nullptr;
    const int16_t sub = int16_t(s.U16(0));
    size_t bytes = 0;
    switch (sub) {
    case 4: bytes = 8 + sizeof(void*); break;
    case 7: bytes = 72; break;
    case 8: bytes = 56; break;
    case 10: bytes = 232; break;
    // Other subtypes keep the 8 fixed bytes and a null pointer.
    default: return d;
    }
    auto* rec = static_cast<uint8_t*>(RMM_Calloc(1, bytes));
    if (!rec) return d;
    // Subtype 4 copies just 8 bytes because the next 8 of its record are the pointer slot that
    // Items fills; source bytes left there would later be freed as a pointer.
    s.Copy(rec, 8, sub == 4 ? 8 : bytes);
    if (sub == 4) Store<uint16_t>(rec, 2, Items(s, 16, s.U16(10), 16, rec, 8));
    SetPtr(d, DGN8H_PTR_SUBRECORD_91, rec);
    return d;
}

uint8_t* TableEntry(const Source& s, uint32_t subKind) {
    // The pointer slot stays null here: the file-level walk takes a level's name from the linkages
    // instead.
    if (subKind == 1) return Fixed(s, 64, DGN8H_PTR_95_LEVEL + sizeof(void*));
    if (subKind == 2) {
        uint8_t* d = Fixed(s, 16, DGN8H_PTR_95_FONT + sizeof(void*));
        if (!d) return nullptr;
        // The name starts at 14, inside the 16 fixed bytes, so its first two bytes appear in both
        // places. Two zero bytes end the copy.
        const uint64_t n = std::min<uint64_t>(s.U16(12), s.Avail(14));
        Store<uint16_t>(d, 12, n);
        if (auto* name = static_cast<uint8_t*>(RMM_Calloc(1, n + 2))) {
            s.Copy(name, 14, n);
            SetPtr(d, DGN8H_PTR_95_FONT, name);
        }
        return d;
    }
    if (subKind == 5) {
        // Under 744 bytes the last four are left out: of 300 bytes 296 are copied and the rest
        // stays zero.
        const uint64_t fixed = s.n < 744 ? (s.n >= 4 ? s.n - 4 : 0) : 740;
        uint8_t* d = Fixed(Source{s.p, std::min(s.n, fixed)}, 740, DGN8H_PTR_95_DIMSTYLE + sizeof(void*));
        if (!d) return nullptr;
        // The length comes from the decoded block rather than the source, so it sees that cut and
        // reads 0 for a short element.
        const uint64_t n = std::min<uint64_t>(U32At(d, 740, 736), s.Avail(740));
        if (n > 0) {
            if (auto* text = static_cast<uint8_t*>(RMM_Calloc(1, n + 2))) {
                s.Copy(text, 740, n);
                SetPtr(d, DGN8H_PTR_95_DIMSTYLE, text);
            }
        }
        return d;
    }
    // Other subtypes give no decoded data; the line-style entries are taken from the raw bytes by
    // the walk.
    return nullptr;
}

uint8_t* Counted(const Source& s, uint64_t item) {   // types 102, 103
    uint8_t* d = Fixed(s, 16, DGN8H_PTR_ITEMS + sizeof(void*));
    if (d) Store<uint32_t>(d, 4, Items(s, 16, s.U32(4), item, d, DGN8H_PTR_ITEMS));
    return d;
}

} // namespace

// `length` spans data and linkages. The result is null for bad arguments, a failed allocation or a
// table entry without a decoder. Otherwise it must go to dgn8h_Release with the same type, subtype
// and is3D.
void* dgn8h_Decode(const DGN8H_ElementHeader* header, uint64_t length, int32_t is3D, const uint8_t* buffer) {
    if (!header || (!buffer && length)) return nullptr;
    const Source s{buffer, length};
    const bool d3 = is3D != 0;
    switch (header->type) {
    case 2: return Fixed(s, d3 ? 152 : 88, d3 ? 152 : 88);
    case 3: return Fixed(s, d3 ? 48 : 32, d3 ? 48 : 32);
    case 4:
    case 6:
    case 11:
    case 21: return Points(s, d3 ? 24 : 16);
    case 7: return Fixed(s, d3 ? 96 : 64, d3 ? 96 : 64);
    case 12:
    case 14:
    case 105: return Fixed(s, 8, 8);
    case 15: return Fixed(s, d3 ? 72 : 40, d3 ? 72 : 40);
    case 16: return Fixed(s, d3 ? 88 : 56, d3 ? 88 : 56);
    case 17: return TextElement(s, d3);
    case 18:
    case 19:
    case 27: return Fixed(s, 16, 16);
    case 23: return Fixed(s, 104, 104);
    case 24: return Fixed(s, 40, 40);
    case 26:
    case 28: return Doubles(s);
    case 33: return Multiline(s);
    case 34:
    case 35: return Named(s);
    case 36: return Profiled(s);
    case 37: return Tag(s);
    case 39: return TextList(s);
    case 87: return Fixed(s, 64, 64);
    case 88: {
        // The count is also the piece's pixel count, which a bilevel piece holds in an eighth of
        // the bytes: it is kept, and the block zero-filled past what the element holds (the
        // copy writes all of it).
        uint8_t* d = Fixed(s, 12, DGN8H_PTR_BLOCK_88 + sizeof(void*));
        if (const uint16_t n = s.U16(10); d && n)
            if (auto* block = static_cast<uint8_t*>(RMM_Alloc(1, n))) {
                s.Copy(block, 12, n);
                SetPtr(d, DGN8H_PTR_BLOCK_88, block);
            }
        return d;
    }
    case 90: return Fixed(s, 88, 88);
    case 91: return Complex91(s);
    case 95: return TableEntry(s, header->subKind);
    case 98: return Fixed(s, 272, 272);
    case 100: return Fixed(s, 336, 336);
    case 101: return Fixed(s, 20, 20);
    case 102: return Counted(s, 4);
    case 103: return Counted(s, 8);
    // A type without a layout here is copied whole and holds no pointers, so releasing it frees
    // one block.
    default: return Fixed(s, length, length);
    }
}

// is3D must be the value used for decoding, since a text's pointer sits at another offset in 2D
// than in 3D. Without a header only the outer block is freed, not what it points to.
void dgn8h_Release(const DGN8H_ElementHeader* header, int32_t is3D, void** data) {
    if (!data || !*data) return;
    auto* d = static_cast<uint8_t*>(*data);
    if (header) {
        switch (header->type) {
        case 4:
        case 6:
        case 11:
        case 21: FreePtr(d, DGN8H_PTR_POINTS); break;
        case 17: FreePtr(d, is3D ? DGN8H_PTR_TEXT_3D : DGN8H_PTR_TEXT_2D); break;
        case 26:
        case 28: FreePtr(d, DGN8H_PTR_DOUBLES); break;
        case 33: FreePtr(d, DGN8H_PTR_POINTS_33); break;
        case 34:
        case 35: FreePtr(d, DGN8H_PTR_NAME_34); break;
        case 36:
            FreePtr(d, DGN8H_PTR_PROFILES_36);
            FreePtr(d, DGN8H_PTR_POINTS_36);
            break;
        case 37:
            FreePtr(d, DGN8H_PTR_BLOCK_37);
            FreePtr(d, DGN8H_PTR_TAIL_37);
            break;
        case 39:
            FreePtr(d, DGN8H_PTR_ENTRIES_39);
            FreePtr(d, DGN8H_PTR_TRAILER_39);
            break;
        case 88: FreePtr(d, DGN8H_PTR_BLOCK_88); break;
        case 91: {
            auto* rec = static_cast<uint8_t*>(GetPtr(d, DGN8H_PTR_SUBRECORD_91));
            int16_t sub;
            memcpy(&sub, d, 2);
            // The item list goes first, because its pointer lies in the record that the next call
            // frees.
            if (rec && sub == 4) FreePtr(rec, 8);
            FreePtr(d, DGN8H_PTR_SUBRECORD_91);
            break;
        }
        case 95:
            if (header->subKind == 1) FreePtr(d, DGN8H_PTR_95_LEVEL);
            if (header->subKind == 2) FreePtr(d, DGN8H_PTR_95_FONT);
            if (header->subKind == 5) FreePtr(d, DGN8H_PTR_95_DIMSTYLE);
            break;
        case 102:
        case 103: FreePtr(d, DGN8H_PTR_ITEMS); break;
        default: break;
        }
    }
    RMM_Free(d);
    *data = nullptr;
}

void dgn8h_ReleaseLinkages(DGN8H_Linkage** first) {
    if (!first) return;
    for (DGN8H_Linkage* l = *first; l;) {
        // Read before the node is freed, since the link lies in it.
        DGN8H_Linkage* next = l->next;
        RMM_Free(l->data);
        RMM_Free(l);
        l = next;
    }
    *first = nullptr;
}

// header[2] is the number of models, and each owns two texts that must go before the array.
void FreeModelTable(DGN8H_ModelTable* table) {
    if (!table) return;
    if (table->models) {
        for (uint32_t i = 0; i < table->header[2]; ++i) {
            RMM_Free(table->models[i].name);
            RMM_Free(table->models[i].secondText);
        }
        RMM_Free(table->models);
    }
    RMM_Free(table);
}

} // namespace dgn8h
