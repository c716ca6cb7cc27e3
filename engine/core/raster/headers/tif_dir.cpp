// Reading one TIFF directory into its native-order copy, bounded by the file.
#include <algorithm>

#include "tif_internal.h"

namespace vx::tif {

// Gives the TIFF readers 64-bit file positions and a checked, native-order copy of one directory.
// ReadDir pulls the raw entries through ReadAt, converts each one, and gathers values too long for
// their entry behind the entries, rewriting the value field to a place inside the copy. FindTag,
// Value and Rational then work on that copy alone and need neither the file nor its byte order.
// Strip or tile offsets and byte counts are also unpacked into vectors. Positions are built from
// two 32-bit halves; a negative high half means failure, while a negative low half is simply a
// position with bit 31 set.
int64_t Tell(OBJ_Object* f) {
    int32_t high = 0;
    int32_t low = FLR_Seek(f, 0, &high, FLR_SEEK_CUR);
    if (high < 0) return -1;
    return int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
}

// Succeeds only if the file layer reports exactly the position asked for.
bool SeekTo(OBJ_Object* f, int64_t pos) {
    if (pos < 0) return false;
    int32_t high = int32_t(pos >> 32);
    int32_t low = FLR_Seek(f, int32_t(uint32_t(pos)), &high, FLR_SEEK_SET);
    return high >= 0 && (int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low))) == pos;
}

int64_t FileSize(OBJ_Object* f) {
    int64_t at = Tell(f);
    if (at < 0) return -1;
    int32_t high = 0;
    int32_t low = FLR_Seek(f, 0, &high, FLR_SEEK_END);
    int64_t size = high < 0 ? -1 : int64_t(uint64_t(uint32_t(high)) << 32 | uint32_t(low));
    SeekTo(f, at);
    return size;
}

// Returns 0 for an unknown type, which callers treat as having no readable value.
uint32_t TypeSize(uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// Tells whether the values exceed the four bytes of the value field: two SHORTs fit, three do not.
// ReadDir and Value must share this test, since it decides whether the field holds data or a
// place.
bool OutOfLine(uint16_t type, uint32_t count) {
    switch (type) {
    case 3: case 8: return count > 2;
    case 4: case 9: return count >= 2;
    case 5: case 10: return true;
    case 1: case 2: case 6: case 7: return count >= 5;
    default: return false;
    }
}

// Returns the first entry with the tag, so a later duplicate is ignored. Only copies of 1 to 255
// entries are searched. Passing a null e makes it a plain presence test, and the returned pointer
// lasts only while the copy is not resized.
const uint8_t* FindTag(const uint8_t* copy, size_t size, uint16_t tag, Entry* e) {
    if (!copy || size < 2) return nullptr;
    uint16_t n;
    memcpy(&n, copy, 2);
    if (n == 0 || n >= 256 || size < 2 + size_t(n) * 12) return nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = copy + 2 + i * 12;
        uint16_t t;
        memcpy(&t, p, 2);
        if (t == tag) {
            if (e) {
                e->tag = t;
                memcpy(&e->type, p + 2, 2);
                memcpy(&e->count, p + 4, 4);
                memcpy(&e->value, p + 8, 4);
            }
            return p;
        }
    }
    return nullptr;
}

// Signed values are widened as unsigned, so a 16-bit -1 comes back as 65535. For a rational only
// the first word, the numerator, is returned; use Rational for the quotient.
uint32_t Value(const uint8_t* copy, size_t size, const Entry& e, uint32_t i, uint32_t def) {
    if (i >= e.count) return def;
    uint32_t ts = TypeSize(e.type);
    if (!ts) return def;
    const uint8_t* p;
    if (OutOfLine(e.type, e.count)) {
        // i is already below count, so i + 1 cannot wrap, and the 64-bit sum keeps a huge place
        // from passing.
        if (uint64_t(e.value) + uint64_t(i + 1) * ts > size) return def;
        p = copy + e.value + size_t(i) * ts;
    } else {
        if (uint64_t(i + 1) * ts > 4) return def;
        // The value word sits in the copy; find it through the entry itself.
        uint8_t word[4];
        memcpy(word, &e.value, 4);
        p = word + size_t(i) * ts;
        switch (ts) {
        case 1: return p[0];
        case 2: { uint16_t v; memcpy(&v, p, 2); return v; }
        default: { uint32_t v; memcpy(&v, p, 4); return v; }
        }
    }
    switch (ts) {
    case 1: return p[0];
    case 2: { uint16_t v; memcpy(&v, p, 2); return v; }
    default: { uint32_t v; memcpy(&v, p, 4); return v; }
    }
}

bool Rational(const uint8_t* copy, size_t size, const Entry& e, double* v) {
    if ((e.type != 5 && e.type != 10) || e.count < 1 || uint64_t(e.value) + 8 > size) return false;
    uint32_t num, den;
    memcpy(&num, copy + e.value, 4);
    memcpy(&den, copy + e.value + 4, 4);
    if (den == 0) return false;   // a zero denominator counts as absent
    *v = e.type == 10 ? double(int32_t(num)) / double(int32_t(den)) : double(num) / double(den);
    return true;
}

namespace {

uint32_t U16(const uint8_t* p, bool msb) { return msb ? FLR_FromM16(p) : FLR_FromI16(p); }
uint32_t U32(const uint8_t* p, bool msb) { return msb ? FLR_FromM32(p) : FLR_FromI32(p); }

// Checks the range against the file before seeking, then reads in pieces of at most 1 MiB; one
// short piece fails the whole read.
bool ReadAt(OBJ_Object* f, int64_t pos, void* buf, uint32_t n, int64_t fileSize) {
    if (pos < 0 || pos + int64_t(n) > fileSize || !SeekTo(f, pos)) return false;
    uint8_t* b = static_cast<uint8_t*>(buf);
    while (n) {
        int32_t chunk = int32_t(std::min<uint32_t>(n, 1u << 20));
        int32_t got = chunk >= 65536 ? FLR_HugeRead(f, b, chunk) : FLR_Read(f, b, chunk);
        if (got != chunk) return false;
        b += chunk;
        n -= uint32_t(chunk);
    }
    return true;
}

// Alignment is relative to vals only. The entries take 12n + 6 bytes, so places in the copy are
// still 2 off a multiple of four, and values must be fetched with memcpy.
void Align4(std::vector<uint8_t>& v) {
    while (v.size() % 4) v.push_back(0);
}

} // namespace

int32_t ReadDir(OBJ_Object* f, bool msb, int64_t base, uint32_t offset, int64_t fileSize, Dir* d) {
    *d = Dir();
    int64_t at = base + int64_t(offset);
    uint8_t c2[2];
    if (!ReadAt(f, at, c2, 2, fileSize)) return -1;
    uint32_t n = U16(c2, msb);
    if (n > kMaxEntries) return -1;
    std::vector<uint8_t> raw(size_t(n) * 12 + 4);
    int64_t left = fileSize - (at + 2);
    if (left < int64_t(n) * 12) return -1;
    // A file may end right after the last entry; the missing link to the next directory is then
    // taken as 0, the end of the chain.
    uint32_t want = uint32_t(std::min<int64_t>(left, int64_t(raw.size())));
    if (!ReadAt(f, at + 2, raw.data(), want, fileSize)) return -1;
    d->next = want == raw.size() ? U32(raw.data() + n * 12, msb) : 0;
    d->entries = uint16_t(n);
    std::vector<uint8_t>& c = d->copy;
    c.resize(2 + size_t(n) * 12 + 4);
    uint16_t n16 = uint16_t(n);
    memcpy(c.data(), &n16, 2);
    memcpy(c.data() + 2 + n * 12, &d->next, 4);
    // The copy may not outgrow the file by much, whatever the counts say.
    const uint64_t budget = uint64_t(fileSize) + 256000;
    std::vector<uint8_t> vals;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = raw.data() + i * 12;
        uint16_t tag = uint16_t(U16(p, msb)), type = uint16_t(U16(p + 2, msb));
        uint32_t count = U32(p + 4, msb);
        uint32_t value = U32(p + 8, msb);
        uint32_t ts = TypeSize(type);
        if (type == 0 || type > 20) d->badType = true;
        // The strip and tile tables are unpacked even when they fit in the entry, because later
        // code reads the vectors.
        bool table = tag == 273 || tag == 324 || tag == 279 || tag == 325;
        if (ts && type <= 10 && (table || OutOfLine(type, count))) {
            uint64_t bytes = uint64_t(count) * ts;
            bool inl = !OutOfLine(type, count);
            std::vector<uint8_t> data;
            if (inl) {
                data.assign(p + 8, p + 12);
            } else {
                // The size is tested before the allocation, so a false count cannot request more
                // memory than the file justifies.
                if (bytes > uint64_t(fileSize) || c.size() + vals.size() + bytes > budget) return -1;
                data.resize(size_t(bytes));
                if (!ReadAt(f, base + int64_t(value), data.data(), uint32_t(bytes), fileSize)) return -1;
            }
            if (table) {
                if (type != 3 && type != 4) return -1;
                std::vector<uint32_t>& t = (tag == 273 || tag == 324) ? d->offsets : d->counts;
                t.resize(count);
                for (uint32_t k = 0; k < count; ++k)
                    t[k] = type == 3 ? U16(data.data() + k * 2, msb) : U32(data.data() + k * 4, msb);
                ((tag == 273 || tag == 324) ? d->hasOffsets : d->hasCounts) = true;
                // An inline LONG is kept as its value; the SHORT case below packs one or two
                // values in the field, first value first.
                value = count == 1 ? t[0] : 0;
                if (count >= 1 && inl) {
                    // keep a native inline value for lookups
                    if (type == 3) {
                        uint16_t s[2] = {uint16_t(t[0]), uint16_t(count > 1 ? t[1] : 0)};
                        memcpy(&value, s, 4);
                    }
                }
                if (!inl) {
                    // Native values in the copy too, so lookups of later entries agree.
                    Align4(vals);
                    // The place is final already: c keeps its size during the loop and vals is
                    // appended at c.size() afterwards.
                    value = uint32_t(c.size() + vals.size());
                    for (uint32_t k = 0; k < count; ++k) {
                        if (type == 3) { uint16_t s = uint16_t(t[k]); vals.insert(vals.end(), (uint8_t*)&s, (uint8_t*)&s + 2); }
                        else vals.insert(vals.end(), (uint8_t*)&t[k], (uint8_t*)&t[k] + 4);
                    }
                }
            } else {
                Align4(vals);
                value = uint32_t(c.size() + vals.size());
                if (ts == 1) vals.insert(vals.end(), data.begin(), data.end());
                else for (uint64_t k = 0; k < bytes; k += ts) {
                    if (ts == 2) { uint16_t s = uint16_t(U16(&data[k], msb)); vals.insert(vals.end(), (uint8_t*)&s, (uint8_t*)&s + 2); }
                    else if (ts == 4) { uint32_t s = U32(&data[k], msb); vals.insert(vals.end(), (uint8_t*)&s, (uint8_t*)&s + 4); }
                    else { uint32_t a = U32(&data[k], msb), b = U32(&data[k + 4], msb);
                           vals.insert(vals.end(), (uint8_t*)&a, (uint8_t*)&a + 4);
                           vals.insert(vals.end(), (uint8_t*)&b, (uint8_t*)&b + 4); }
                }
            }
        } else if (ts == 2 && type <= 10 && count <= 2) {
            // Each SHORT is converted alone. Swapping the field as one word would turn the
            // big-endian bytes 0 1 0 0 into 65536, whose first half in little-endian memory is 0,
            // not 1.
            uint16_t s[2] = {uint16_t(U16(p + 8, msb)), uint16_t(count > 1 ? U16(p + 10, msb) : 0)};
            memcpy(&value, s, 4);
        } else if (ts == 1 && type <= 10) {
            memcpy(&value, p + 8, 4);   // bytes stay in file order
        }
        uint8_t* q = c.data() + 2 + i * 12;
        memcpy(q, &tag, 2);
        memcpy(q + 2, &type, 2);
        memcpy(q + 4, &count, 4);
        memcpy(q + 8, &value, 4);
    }
    c.insert(c.end(), vals.begin(), vals.end());
    // Byte counts larger than the file: the distance to the next strip (the file's end for
    // the last), when offsets are known.
    if (d->hasCounts && d->hasOffsets && d->counts.size() == d->offsets.size()) {
        size_t k = d->counts.size();
        // With offsets 100 and 600 in a 1000-byte file at base 0, two counts of 5000 become 500
        // and 400. A strip whose successor lies before it gets 0.
        for (size_t j = k; j-- > 0;) {
            int64_t own = base + int64_t(d->offsets[j]);
            if (int64_t(d->counts[j]) + own <= fileSize) continue;
            int64_t end = j + 1 < k ? base + int64_t(d->offsets[j + 1]) : fileSize;
            if (end < own || own > fileSize) d->counts[j] = 0;
            else d->counts[j] = uint32_t(std::min<int64_t>(end, fileSize) - own);
        }
    }
    return 0;
}

// Returns a copy of the format area; changes to it are lost unless SetArea stores them.
HEL_TiffArea Area(const Header* h) {
    HEL_TiffArea a;
    memcpy(&a, h->formatArea, sizeof a);
    return a;
}

void SetArea(Header* h, const HEL_TiffArea& a) { memcpy(h->formatArea, &a, sizeof a); }

static_assert(sizeof(HEL_TiffArea) <= 256, "format area");

} // namespace vx::tif
