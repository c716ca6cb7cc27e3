// The proxy graphics stream: its records parsed, size-checked, into the record list a proxy
// entity's body starts; and the list's deep copy and release.
#include "acd_annotations.h"

#include <string.h>

namespace {

// Exclusive limit on the bytes after the 8-byte stream header, so at most 250000 are accepted. It
// also keeps every count derived from a parsed stream small enough for int32_t, such as a shell's
// index total at four bytes an index.
const size_t kMaxStream = 250001;

// Bounds-checked reader over bytes it does not own. The ok flag is sticky: once a read runs past
// the end, later take calls fail too, and the number readers return zero. Callers can therefore
// read a row of fields and test ok once at the end.
struct Cursor {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    // Takes all n bytes or none; a failed take leaves p and left where they were. A null out skips
    // the bytes under the same bounds check.
    bool take(void* out, size_t n) {
        if (!ok || n > left) {
            ok = false;
            return false;
        }
        if (out) memcpy(out, p, n);
        p += n, left -= n;
        return true;
    }
    int32_t i32() {
        // The zero fill is what makes a failed read come back as 0 instead of stack contents.
        uint8_t b[4] = {};
        take(b, 4);
        return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    double f64() {
        uint8_t b[8] = {};
        take(b, 8);
        uint64_t v = 0;
        // Builds the value from the last byte down, so the stream is read as little-endian on any
        // host. The bits then go into the double by memcpy, which avoids an aliasing cast.
        for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
        double d;
        memcpy(&d, &v, 8);
        return d;
    }
    void point(double* out) {
        for (int i = 0; i < 3; ++i) out[i] = f64();
    }
    // A zero-terminated string padded to a multiple of four bytes, kept in a 128-byte buffer.
    char* padded() {
        // Without a terminator in the remaining bytes the cursor fails, so the search cannot run
        // past the record.
        const void* end = left ? memchr(p, 0, left) : nullptr;
        if (!end) {
            ok = false;
            return nullptr;
        }
        const size_t n = size_t(static_cast<const uint8_t*>(end) - p);
        // Rounds the string and its zero up to whole words: 3 characters take 4 bytes, while 4
        // characters need 5 and take 8.
        const size_t whole = (n + 1 + 3) / 4 * 4;
        // The buffer has the full fixed size whatever the string's length, because the list copy
        // duplicates ACD_PROXY_TEXT bytes. The caller owns it.
        char* text = static_cast<char*>(acd_Calloc(ACD_PROXY_TEXT, 1));
        if (!text) {
            ok = false;
            return nullptr;
        }
        // Longer strings are cut to leave the last byte for the terminator, which comes from the
        // buffer's zero fill. The cursor still moves by the uncut length, so the next field is
        // found correctly.
        memcpy(text, p, n < ACD_PROXY_TEXT - 1 ? n : ACD_PROXY_TEXT - 1);
        if (whole > left) {
            acd_Free(text);
            ok = false;
            return nullptr;
        }
        p += whole, left -= whole;
        return text;
    }
};

template <typename T> T* array(Cursor& c, int64_t count, size_t each) {
    if (count < 0 || count > int64_t(c.left / each) + 1) {
        c.ok = false;
        return nullptr;
    }
    if (count == 0) return nullptr;
    auto* out = static_cast<T*>(acd_Calloc(size_t(count), sizeof(T)));
    if (!out) c.ok = false;
    return out;
}

double (*points(Cursor& c, int64_t count))[3] {
    // The count is checked against the remaining bytes at 24 a point before anything is allocated,
    // so a false count cannot ask for a huge block: with 100 bytes left, 4 points pass and 5 fail.
    // Zero points give null without failing the cursor.
    if (count <= 0 || count > int64_t(c.left / 24)) {
        if (count != 0) c.ok = false;
        return nullptr;
    }
    auto* out = static_cast<double(*)[3]>(acd_Calloc(size_t(count), sizeof(double[3])));
    if (!out) {
        c.ok = false;
        return nullptr;
    }
    for (int64_t i = 0; i < count; ++i) c.point(out[i]);
    return out;
}

int32_t* words(Cursor& c, int64_t count) {
    // Same contract as points, at four bytes an entry: null with ok still set means an empty
    // array, null with ok cleared means a bad count or no memory.
    if (count <= 0 || count > int64_t(c.left / 4)) {
        if (count != 0) c.ok = false;
        return nullptr;
    }
    auto* out = static_cast<int32_t*>(acd_Calloc(size_t(count), sizeof(int32_t)));
    if (!out) {
        c.ok = false;
        return nullptr;
    }
    for (int64_t i = 0; i < count; ++i) out[i] = c.i32();
    return out;
}

// Carries the optional per-edge arrays from edgeData to the mesh or shell record, which then owns
// them. It has no destructor, so a caller must hand the pointers over even when the cursor has
// failed. Null means the attribute was absent, empty or unreadable.
struct Edges {
    int32_t* colours = nullptr;
    int32_t* layers = nullptr;
    int32_t* linetypes = nullptr;
    uint8_t* visibility = nullptr;
};

void edgeData(Cursor& c, int64_t count, Edges& e) {
    // The flag word is present even when no attribute follows. Each set bit announces one block of
    // count entries, and the blocks must be consumed in this order because nothing in the stream
    // labels them.
    const uint32_t flags = uint32_t(c.i32());
    if (flags & 1) e.colours = words(c, count);
    if (flags & 2) e.layers = words(c, count);
    if (flags & 4) e.linetypes = words(c, count);
    // This block is stepped over and not kept, but it must be consumed or the visibility words
    // after it would be read from the wrong place.
    if (flags & 0x20) {
        if (count < 0 || count > int64_t(c.left / 4)) c.ok = false;
        else c.take(nullptr, size_t(count) * 4);
    }
    if (flags & 0x40) {
        if (count <= 0 || count > int64_t(c.left / 4)) {
            if (count != 0) c.ok = false;
        } else if ((e.visibility = static_cast<uint8_t*>(acd_Calloc(size_t(count), 1)))) {
            // Each four-byte word is reduced to one byte, 0 or 1, so this array is count bytes
            // long, unlike its int32_t neighbours.
            for (int64_t i = 0; i < count; ++i) e.visibility[i] = c.i32() != 0;
        } else {
            c.ok = false;
        }
    }
}

void skipWords(Cursor& c, int64_t count, size_t each) {
    // Dividing the remaining bytes, instead of multiplying the count, keeps the test free of
    // overflow. The entry size is each, which is 24 for some blocks despite the function's name.
    if (count < 0 || (count > 0 && size_t(count) > c.left / each)) {
        c.ok = false;
        return;
    }
    c.take(nullptr, size_t(count) * each);
}

void faceData(Cursor& c, int64_t faces) {
    // Face attributes are not kept; they are walked so that the vertex flags behind them are read
    // from the right position.
    const uint32_t flags = uint32_t(c.i32());
    if (flags & 1) skipWords(c, faces, 4);
    if (flags & 2) skipWords(c, faces, 4);
    if (flags & 0x20) skipWords(c, faces, 4);
    // Bit 0x80 is handled before 0x40 because the blocks lie in that order in the stream; sorting
    // these tests by bit value would misread any record that has both.
    if (flags & 0x80) skipWords(c, faces, 24);
    if (flags & 0x40) skipWords(c, faces, 4);
}

void vertexData(Cursor& c, int64_t vertices) {
    const uint32_t flags = uint32_t(c.i32());
    if (flags & 0x80) skipWords(c, vertices, 24);
    if (flags & 0x400) skipWords(c, vertices, 4);
}

void freeArrays(AcdProxyRecord* r) {
    // The type selects the live union member, so it must be set before any array is stored. A type
    // that gains an owned pointer needs a case here, in payload and in acd_CopyProxyRecords; the
    // types left to the default own nothing.
    switch (r->type) {
    case 6: case 7: acd_Free(r->u.polyline.points); break;
    case 8:
        acd_Free(r->u.mesh.points), acd_Free(r->u.mesh.edgeColours), acd_Free(r->u.mesh.edgeLayers);
        acd_Free(r->u.mesh.edgeLinetypes), acd_Free(r->u.mesh.edgeVisibility);
        break;
    case 9:
        acd_Free(r->u.shell.indices), acd_Free(r->u.shell.faceCounts), acd_Free(r->u.shell.vertices);
        acd_Free(r->u.shell.edgeColours), acd_Free(r->u.shell.edgeLayers), acd_Free(r->u.shell.edgeLinetypes);
        acd_Free(r->u.shell.edgeVisibility);
        break;
    case 10: acd_Free(r->u.text.text); break;
    case 11: acd_Free(r->u.styled.text), acd_Free(r->u.styled.fontName); break;
    default: break;
    }
}

// One drawable record's payload; false rejects the stream.
bool payload(Cursor& c, int32_t type, size_t size, AcdProxyRecord* r) {
    // The cursor passed in covers just this record's body. On failure, arrays already stored in r
    // stay there for the caller to release through the list.
    const size_t before = c.left;
    switch (type) {
    case 2:
        // Fixed-layout records must match their size exactly; here two points of 24 bytes and a
        // radius of 8 make 56.
        if (size != 56) return false;
        c.point(r->u.circle.centre), r->u.circle.radius = c.f64(), c.point(r->u.circle.normal);
        break;
    case 3:
        if (size != 72) return false;
        for (auto& p : r->u.circle3.points) c.point(p);
        break;
    case 4:
        if (size != 92) return false;
        c.point(r->u.arc.centre), r->u.arc.radius = c.f64(), c.point(r->u.arc.normal), c.point(r->u.arc.start);
        r->u.arc.sweep = c.f64(), r->u.arc.arcType = c.i32();
        break;
    case 5:
        if (size != 76) return false;
        for (auto& p : r->u.arc3.points) c.point(p);
        r->u.arc3.arcType = c.i32();
        break;
    case 6: case 7: {
        const int32_t n = c.i32();
        // The size must equal the count word plus its points: 3 points need 4 + 72 = 76 bytes.
        if (n < 0 || size != 4 + 24 * size_t(n)) return false;
        r->u.polyline.count = n;
        r->u.polyline.points = points(c, n);
        break;
    }
    case 8: {
        const int32_t rows = c.i32(), columns = c.i32();
        if (rows < 0 || columns < 0) return false;
        // Widened before multiplying, since two large int32_t values would overflow; points then
        // rejects a product that the body cannot hold.
        const int64_t count = int64_t(rows) * columns;
        r->u.mesh.rows = rows, r->u.mesh.columns = columns;
        r->u.mesh.points = points(c, count);
        // Edges between neighbouring rows plus edges between neighbouring columns. For 3 rows and
        // 4 columns that is 2 * 4 + 3 * 3 = 17 edges, beside 12 points and 2 * 3 = 6 faces. The
        // copy repeats this formula to size its arrays, so both must change together.
        const int64_t edges = int64_t(rows > 0 ? rows - 1 : 0) * columns + int64_t(columns > 0 ? columns - 1 : 0) * rows;
        Edges e;
        edgeData(c, edges, e);
        // Stored before any test of the cursor, so that arrays read ahead of a failure are still
        // released with the record.
        r->u.mesh.edgeColours = e.colours, r->u.mesh.edgeLayers = e.layers;
        r->u.mesh.edgeLinetypes = e.linetypes, r->u.mesh.edgeVisibility = e.visibility;
        faceData(c, int64_t(rows > 0 ? rows - 1 : 0) * (columns > 0 ? columns - 1 : 0));
        vertexData(c, count);
        break;
    }
    case 9: {
        const int32_t nv = c.i32();
        if (nv < 0) return false;
        r->u.shell.vertexCount = nv;
        r->u.shell.vertices = points(c, nv);
        const int32_t faces = c.i32();
        // Each face needs at least its own count word, which bounds the face count before its
        // array is allocated.
        if (faces < 0 || size_t(faces) > c.left / 4) return false;
        r->u.shell.faceCount = faces;
        r->u.shell.faceCounts = array<int32_t>(c, faces, 4);
        // The indices follow their face's count: read once to size, then kept.
        const uint8_t* mark = c.p;
        const size_t markLeft = c.left;
        int64_t total = 0;
        for (int32_t f = 0; f < faces && c.ok; ++f) {
            // Counts are stored negated, so a positive one is rejected. For the words -3, 0, 1, 2,
            // -4, 0, 1, 2, 3 the face counts are 3 and 4 and the total is 7. Negating in 64 bits
            // keeps the lowest int32_t from overflowing.
            const int64_t k = -int64_t(c.i32());
            if (k < 0 || uint64_t(k) > c.left / 4) return false;
            total += k;
            c.take(nullptr, size_t(k) * 4);
        }
        if (!c.ok) return false;
        // Back to the first face for the second walk, which stores the indices of all faces in one
        // flat array; at runs on across faces.
        c.p = mark, c.left = markLeft;
        r->u.shell.indexCount = int32_t(total);
        r->u.shell.indices = array<int32_t>(c, total, 4);
        int64_t at = 0;
        for (int32_t f = 0; f < faces && c.ok; ++f) {
            const int32_t k = int32_t(-int64_t(c.i32()));   // checked in the sizing walk above
            if (r->u.shell.faceCounts) r->u.shell.faceCounts[f] = k;
            for (int32_t i = 0; i < k && c.ok; ++i) {
                const int32_t idx = c.i32();
                if (r->u.shell.indices) r->u.shell.indices[at] = idx;
                ++at;
            }
        }
        Edges e;
        // A shell's edge arrays have one entry per index, not per face, so their length is the
        // index total.
        edgeData(c, total, e);
        r->u.shell.edgeColours = e.colours, r->u.shell.edgeLayers = e.layers;
        r->u.shell.edgeLinetypes = e.linetypes, r->u.shell.edgeVisibility = e.visibility;
        faceData(c, faces);
        vertexData(c, nv);
        break;
    }
    case 10:
        // The string's length varies, so the size is tested only against a lower bound; a body too
        // short for its string is caught by the cursor.
        if (size < 96) return false;
        c.point(r->u.text.position), c.point(r->u.text.normal), c.point(r->u.text.direction);
        r->u.text.height = c.f64(), r->u.text.widthFactor = c.f64(), r->u.text.oblique = c.f64();
        r->u.text.text = c.padded();
        break;
    case 11: {
        if (size < 136) return false;
        auto& t = r->u.styled;
        c.point(t.position), c.point(t.normal), c.point(t.direction);
        t.text = c.padded();
        t.length = c.i32();
        // The length field can cut the text shorter than its terminator did. Values outside the
        // buffer, negative ones included, leave the text as read.
        if (t.text && t.length >= 0 && t.length < ACD_PROXY_TEXT) t.text[t.length] = 0;
        t.raw = c.i32();
        t.height = c.f64(), t.widthFactor = c.f64(), t.oblique = c.f64(), t.tracking = c.f64();
        // Fields that are not kept still have to be read, because the font name follows them.
        c.f64(), c.f64();
        c.i32();
        t.fontName = c.padded();
        c.i32();
        break;
    }
    case 12: case 13:
        if (size != 48) return false;
        c.point(r->u.xline.points[0]), c.point(r->u.xline.points[1]);
        break;
    default: return false;
    }
    // A record whose payload is not what its size says rejects the stream.
    return c.ok && before - c.left <= size;
}

} // namespace

extern "C" {

void acd_FreePathList(AcdProxyRecord* list) {
    for (AcdProxyRecord* r = list; r;) {
        // The link is read before the record holding it is freed.
        AcdProxyRecord* next = r->next;
        freeArrays(r);
        // The head is the caller's storage: its arrays are released but the record is not.
        if (r != list) acd_Free(r);
        r = next;
    }
    if (list) {
        list->next = nullptr;
        // Type -1 marks an empty list, and it makes a second call on the same head harmless
        // because freeArrays then finds nothing to release.
        list->type = -1;
    }
}

// Fills first and chains further drawable records behind it; the caller later releases them with
// acd_FreePathList. On an error the list is already released. Success with first->type still -1
// means that the stream held no drawable record.
int32_t acd_ParseProxyGraphics(const uint8_t* data, size_t size, AcdProxyRecord* first) {
    if (!first) return ACD_ERR_FAILED;
    // The head is overwritten without being released, so it must not still own a list.
    memset(first, 0, sizeof *first);
    first->type = -1;
    if (!data || size < 8) return ACD_ERR_FAILED;
    Cursor c{data, size};
    const uint32_t total = uint32_t(c.i32());
    const uint32_t count = uint32_t(c.i32());
    // The total includes the 8 header bytes, and each record takes at least 12: its own 8-byte
    // header and a 4-byte body. A total of 32 leaves 24 bytes, so a count of 2 passes and 3 is
    // rejected.
    if (total < 8 || total - 8 >= kMaxStream || uint64_t(total - 8) < 12ull * count || total > size)
        return ACD_ERR_FAILED;
    // Bytes supplied beyond the stated total are ignored.
    c.left = total - 8;
    // Attributes in force until a record changes them. They are kept across the loop and stamped
    // on each drawable record, so the order of the records matters.
    int32_t colour = -1, layer = -1, linetype = 257, fill = 0;
    AcdProxyRecord* last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t recordSize = c.i32();
        const int32_t type = c.i32();
        if (!c.ok || recordSize < 8 || size_t(recordSize - 8) > c.left) {
            acd_FreePathList(first);
            return ACD_ERR_FAILED;
        }
        const size_t body = size_t(recordSize - 8);
        // Attribute records change this state and add nothing to the list. Type 19 is checked for
        // size and consumed, but its value is dropped.
        if (type == 14 || type == 16 || type == 18 || type == 19 || type == 20) {
            if (body != 4) {
                acd_FreePathList(first);
                return ACD_ERR_FAILED;
            }
            const int32_t v = c.i32();
            if (type == 14) colour = v;
            else if (type == 16) layer = v;
            else if (type == 18) linetype = v == -1 ? 257 : v == -2 ? 256 : v;
            else if (type == 20) fill = v;
            continue;
        }
        if (type == 21) {
            if (body != 8) {
                acd_FreePathList(first);
                return ACD_ERR_FAILED;
            }
            c.take(nullptr, 8);
            continue;
        }
        // The first drawable record goes into the caller's head, later ones into new blocks. The
        // zeroed memory matters: after a payload fails halfway, the pointers it never reached are
        // null.
        AcdProxyRecord* r = last ? static_cast<AcdProxyRecord*>(acd_Calloc(1, sizeof(AcdProxyRecord))) : first;
        if (!r) {
            acd_FreePathList(first);
            return ACD_ERR_NO_MEMORY;
        }
        // Linked before its payload is parsed, so that releasing the list on failure also reaches
        // this record and its partial arrays.
        if (last) last->next = r;
        r->type = type;
        const size_t start = c.left;
        // A separate cursor limited to the body keeps a payload from reading into the next record.
        Cursor sub{c.p, body};
        const bool ok = payload(sub, type, body, r);
        if (!ok) {
            acd_FreePathList(first);
            return ACD_ERR_FAILED;
        }
        // The main cursor moves by the stated body size, not by what the payload consumed, so an
        // unread tail does not shift the records after it.
        c.take(nullptr, body);
        (void)start;
        r->colour = colour, r->layer = layer, r->linetype = linetype, r->fill = fill;
        last = r;
    }
    return 0;
}

// Overwrites destination without releasing it, so it must not own a list, and it must be a
// different record from source. On failure, lack of memory included, the partial copy is released
// and destination is left marked empty.
int32_t acd_CopyProxyRecords(AcdProxyRecord* destination, const AcdProxyRecord* source) {
    if (!destination || !source) return ACD_ERR_FAILED;
    bool failed = false;
    auto dup = [&](const void* from, size_t n) -> void* {
        // Absent and empty arrays both become null and do not count as failures.
        if (!from || n == 0) return nullptr;
        void* to = acd_Alloc(1, n);
        if (!to) {
            failed = true;
            return nullptr;
        }
        memcpy(to, from, n);
        return to;
    };
    AcdProxyRecord* last = nullptr;
    for (const AcdProxyRecord* s = source; s; s = s->next) {
        AcdProxyRecord* d = last ? static_cast<AcdProxyRecord*>(acd_Alloc(1, sizeof(AcdProxyRecord))) : destination;
        if (!d) {
            failed = true;
            break;
        }
        *d = *s;
        // The struct copy brought the source's link along; left in place, a release after a
        // failure would walk into the source's records.
        d->next = nullptr;
        if (last) last->next = d;
        last = d;
        // Negative counts become zero, which keeps them from turning into enormous sizes when
        // converted to size_t.
        const auto n = [](int64_t k) { return k > 0 ? size_t(k) : 0; };
        switch (d->type) {
        case 6: case 7:
            // The struct copy also left d pointing at the source's arrays, so every owned pointer
            // in a case has to be replaced, by a duplicate or by null.
            d->u.polyline.points = static_cast<double(*)[3]>(dup(s->u.polyline.points, n(s->u.polyline.count) * 24));
            break;
        case 8: {
            const size_t count = n(int64_t(s->u.mesh.rows) * s->u.mesh.columns);
            const int64_t rows = s->u.mesh.rows, cols = s->u.mesh.columns;
            const size_t edges = n((rows > 0 ? rows - 1 : 0) * cols + (cols > 0 ? cols - 1 : 0) * rows);
            d->u.mesh.points = static_cast<double(*)[3]>(dup(s->u.mesh.points, count * 24));
            d->u.mesh.edgeColours = static_cast<int32_t*>(dup(s->u.mesh.edgeColours, edges * 4));
            d->u.mesh.edgeLayers = static_cast<int32_t*>(dup(s->u.mesh.edgeLayers, edges * 4));
            d->u.mesh.edgeLinetypes = static_cast<int32_t*>(dup(s->u.mesh.edgeLinetypes, edges * 4));
            d->u.mesh.edgeVisibility = static_cast<uint8_t*>(dup(s->u.mesh.edgeVisibility, edges));
            break;
        }
        case 9: {
            const size_t idx = n(s->u.shell.indexCount);
            d->u.shell.vertices = static_cast<double(*)[3]>(dup(s->u.shell.vertices, n(s->u.shell.vertexCount) * 24));
            d->u.shell.faceCounts = static_cast<int32_t*>(dup(s->u.shell.faceCounts, n(s->u.shell.faceCount) * 4));
            d->u.shell.indices = static_cast<int32_t*>(dup(s->u.shell.indices, idx * 4));
            d->u.shell.edgeColours = static_cast<int32_t*>(dup(s->u.shell.edgeColours, idx * 4));
            d->u.shell.edgeLayers = static_cast<int32_t*>(dup(s->u.shell.edgeLayers, idx * 4));
            d->u.shell.edgeLinetypes = static_cast<int32_t*>(dup(s->u.shell.edgeLinetypes, idx * 4));
            d->u.shell.edgeVisibility = static_cast<uint8_t*>(dup(s->u.shell.edgeVisibility, idx));
            break;
        }
        case 10: d->u.text.text = static_cast<char*>(dup(s->u.text.text, ACD_PROXY_TEXT)); break;
        case 11:
            d->u.styled.text = static_cast<char*>(dup(s->u.styled.text, ACD_PROXY_TEXT));
            d->u.styled.fontName = static_cast<char*>(dup(s->u.styled.fontName, ACD_PROXY_TEXT));
            break;
        default: break;
        }
        // Tested only after the switch: stopping between two arrays would leave the source's
        // pointers in d, and the release below would free them.
        if (failed) break;
    }
    if (failed) {
        acd_FreePathList(destination);
        return ACD_ERR_FAILED;
    }
    return 0;
}

} // extern "C"
