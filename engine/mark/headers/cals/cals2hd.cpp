// The binary document header of a CALS type 2 (tiled) page: built from the header record
// before the tiles are written, and read back (element by element on fixed paths) into one
// header record per page, with each page's tile table.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mark_headers.h"

using namespace vx::mark::hdr;

namespace {

// Writes and reads the tagged, nested elements that describe a tiled page. Building computes the
// inner lengths before the outer ones, emits all elements up to the open tile sequence and leaves
// the bytes in the header record for the caller to write. Reading loads a window of the file,
// walks its elements along fixed paths while collecting page values, and stops at the first tile.
// From there it hops from tile to tile in the file itself, since the pixels can reach far beyond
// the window, and then looks for a further page.
constexpr uint32_t kWork = 32000;
constexpr uint32_t kBlockRoom = 32000 - 2048;   // a definite length may not reach past this
constexpr uint32_t kMaxTiles = 16000;
constexpr uint32_t kTile = 512;

// The larger limits lie below the full range of two and three bytes, so values near the top get a
// leading zero byte: 300 takes two bytes, 0xFF80 takes three and is written 00 FF 80.
uint32_t IntegerSize(uint32_t v) { return v < 0x100 ? 1 : v < 0xFF80 ? 2 : v < 0xFF8000 ? 3 : 4; }

struct Out {
    std::vector<uint8_t> b;
    // Each value is cut to one byte, so lengths computed for this call must stay below 256. With S
    // and K at most 8, the largest, 2 * S + 133, is 149.
    void Bytes(std::initializer_list<uint32_t> v) {
        for (uint32_t x : v) b.push_back(uint8_t(x));
    }
    // Writes the low n bytes, highest first: Int(0x1234, 3) gives 00 12 34. The n must be the one
    // already counted into the enclosing lengths.
    void Int(uint32_t v, uint32_t n) {
        for (uint32_t i = n; i-- > 0;) b.push_back(uint8_t(v >> (8 * i)));
    }
    void Text(const char* t) {
        while (*t) b.push_back(uint8_t(*t++));
    }
};

// The pel spacing in 1/1200 inch: exact for the standard densities, the nearest of 6, 4
// and 3 for the others.
uint32_t PelSpacing(double xres) {
    // A density that is not positive, too large or NaN is taken as 200 before the cast, which
    // needs a value in range.
    const int32_t r = xres > 0 && xres < 1e7 ? int32_t(xres) : 200;
    switch (r) {
    case 200: case 240: case 300: case 400: case 600: case 1200: return uint32_t(1200 / r);
    default: return r < 250 ? 6 : r < 350 ? 4 : 3;
    }
}

// The sum is done in 64 bits so that sizes near the 32-bit limit do not wrap. 1728 becomes 2048, a
// multiple of 512 stays as it is, and 0 stays 0.
uint32_t RoundUp(uint32_t v) { return uint32_t(std::min<uint64_t>((uint64_t(v) + kTile - 1) / kTile * kTile, 0xFFFFFFFFu)); }

// One element of the buffer: where its contents begin and end.
struct Element {
    uint8_t cls = 0;          // 0 universal, 1 application, 2 context, 3 private
    bool constructed = false;
    uint8_t number = 0;
    bool indefinite = false;
    uint32_t at = 0, content = 0;
    // Length and end have 64 bits because a length of four bytes added to a position can pass the
    // 32-bit limit.
    uint64_t length = 0;
    uint64_t end = 0;         // past the element (for an indefinite one, past its two zero bytes)
};

struct Walker {
    // The buffer belongs to the caller and must outlive the walk. The values below start as -1 or
    // 0 for "not found", which lets the caller fall back to earlier pages or defaults.
    const uint8_t* b;
    uint32_t n;               // bytes in the buffer
    bool bad = false;
    // Page values.
    int32_t rotation = -1, coding = -1;
    uint32_t spacing = 0;
    uint32_t bmuWidth = 0, bmuLength = 0;
    uint32_t pixels = 0, lines = 0, tileWidth = 0, tileLength = 0;
    bool contentSeen = false;
    bool tilesFound = false;
    uint32_t firstTile = 0;   // buffer position of the first tile's contents
    uint64_t firstCount = 0;

    // With mayRunPast the element may end outside the buffer, as the content element and the tiles
    // do; without it, an accepted element lies wholly inside.
    bool Parse(uint32_t at, Element* e, bool mayRunPast = false) {
        if (at + 2 > n) return false;
        const uint8_t t = b[at];
        e->at = at;
        e->cls = t >> 6;
        e->constructed = (t & 0x20) != 0;
        e->number = t & 0x1F;
        const uint8_t l = b[at + 1];
        uint32_t p = at + 2;
        if (l == 0x80) {
            e->indefinite = true;
            e->content = p;
            e->length = 0;
            if (!mayRunPast) {
                // Its end: the first two zero bytes.
                uint32_t q = p;
                while (q + 1 < n && !(b[q] == 0 && b[q + 1] == 0)) ++q;
                if (q + 1 >= n) return false;
                e->end = q + 2;
            } else {
                // The end is not known here, and this value makes Content refuse to step over such
                // an element.
                e->end = UINT64_MAX;
            }
            return true;
        }
        uint64_t len = l;
        if (l > 0x80) {
            const uint32_t k = l - 0x80;
            // The low bits tell how many length bytes follow, highest first: 82 01 2C means two
            // bytes and a length of 300.
            if (k > 4 || p + k > n) return false;
            len = 0;
            for (uint32_t i = 0; i < k; ++i) len = len << 8 | b[p + i];
            p += k;
        }
        e->indefinite = false;
        e->content = p;
        e->length = len;
        e->end = uint64_t(p) + len;
        // Two limits hold: the bytes really read, and 29952, even when the buffer is full.
        if (!mayRunPast && (e->end > kBlockRoom || e->end > n)) return false;
        return true;
    }

    // Calls f for each element inside e; false on a malformed one.
    template <class F> bool Children(const Element& e, F&& f) {
        // An element of indefinite length ends at two zero bytes, while one of definite length
        // must be filled exactly by its children. A false result from f stops the whole walk, so
        // callbacks return true for elements they do not care about.
        uint32_t p = e.content;
        for (;;) {
            if (e.indefinite) {
                if (p + 1 >= n) return false;
                if (b[p] == 0 && b[p + 1] == 0) return true;
            } else if (p >= e.end) {
                return p == e.end;
            }
            Element c;
            if (!Parse(p, &c)) return false;
            if (!e.indefinite && c.end > e.end) return false;
            if (!f(c)) return false;
            // The cast loses nothing, as Parse has checked this end against the buffer. It also
            // lies at least two bytes ahead, so the loop moves on each time.
            p = uint32_t(c.end);
        }
    }

    bool Unsigned(const Element& e, uint32_t* v) {
        // An empty element reads as 0. More than four bytes would not fit the result.
        if (e.constructed || e.indefinite || e.length > 4) return false;
        uint32_t x = 0;
        for (uint64_t i = 0; i < e.length; ++i) x = x << 8 | b[e.content + i];
        *v = x;
        return true;
    }

    // The first integers of a constructed element (a sequence of them).
    bool Integers(const Element& e, uint32_t* out, int count, int* got) {
        *got = 0;
        // On a malformed list some values may already be stored, so callers check the result as
        // well as the count. Integers beyond the wanted number are passed over.
        if (!e.constructed) return false;
        return Children(e, [&](const Element& c) {
            uint32_t v = 0;
            if (c.cls == 0 && c.number == 2 && *got < count && Unsigned(c, &v)) out[(*got)++] = v;
            return true;
        });
    }

    // Context element number `k` inside e, by path.
    template <class F> bool Inside(const Element& e, int cls, int number, F&& f) {
        // A primitive element has nothing inside to find, and that is no error, since the values
        // sought are optional. When several children match, each is visited and the last value
        // stays.
        if (!e.constructed) return true;
        return Children(e, [&](const Element& c) {
            if (c.cls == cls && c.number == number) return f(c);
            return true;
        });
    }

    void Rotation(const Element& e) {
        uint32_t v = 0;
        // The codes 0 to 3 are quarter turns, the same ones BuildHeader writes; other codes leave
        // the rotation as it was.
        if (Unsigned(e, &v) && v <= 3) rotation = int32_t(v) * 90;
    }
    void Coding(const Element& e) {
        uint32_t v = 0;
        // BuildHeader writes 1 or 3 here, so a 3 comes back as 0.
        if (Unsigned(e, &v)) coding = v == 1 ? 1 : 0;
    }
    bool Spacing(const Element& e) {
        // Of the two integers that BuildHeader writes, the spacing and a 1, the first is taken.
        return Inside(e, 2, 0, [&](const Element& c) {
            uint32_t v[1];
            int got = 0;
            if (Integers(c, v, 1, &got) && got >= 1) spacing = v[0];
            return true;
        });
    }
    bool ImageSize(const Element& e) {
        return Inside(e, 2, 1, [&](const Element& c) {
            uint32_t v[2];
            int got = 0;
            if (Integers(c, v, 2, &got) && got >= 2) bmuWidth = v[0], bmuLength = v[1];
            return true;
        });
    }
    // Presentation attributes with the numbers of their place.
    bool Attributes(const Element& e, int rot, int cod, int size, int pel) {
        // The same attributes carry different numbers depending on where they stand, so the caller
        // passes them in; -1 stands for an attribute not looked for at that place.
        if (!e.constructed) return true;
        return Children(e, [&](const Element& c) {
            if (c.cls != 2) return true;
            if (c.number == rot) Rotation(c);
            else if (c.number == cod) Coding(c);
            else if (c.number == size && size >= 0) return ImageSize(c);
            else if (c.number == pel) return Spacing(c);
            return true;
        });
    }
    bool Set(const Element& e, int number, auto&& f) {
        if (!e.constructed) return true;
        return Children(e, [&](const Element& set) {
            // Class 0 with number 17 is the universal set, the byte 0x31 in a built header.
            if (set.cls == 0 && set.number == 17) return Inside(set, 2, number, f);
            return true;
        });
    }

    bool Profile(const Element& e) {
        return Inside(e, 2, 2, [&](const Element& a) {
            return Inside(a, 2, 2, [&](const Element& c) {
                       return Inside(c, 2, 4, [&](const Element& d) { return Attributes(d, 9, 10, -1, 12); });
                   }) &&
                   Inside(a, 2, 10, [&](const Element& c) {
                       return Inside(c, 2, 2, [&](const Element& d) { return Attributes(d, 0, 1, -1, 5); });
                   });
        });
    }
    bool Layout(const Element& e) {
        // This path leads to the attributes in block F of a built header, the one place there with
        // the image size. It follows the profile in the file, so its values replace the profile's.
        return Set(e, 6, [&](const Element& c) {
            return Inside(c, 2, 1, [&](const Element& d) { return Attributes(d, 0, 1, 4, 5); });
        });
    }
    bool Seven(const Element& e) {
        return Inside(e, 2, 3, [&](const Element& c) {
            return Inside(c, 2, 1, [&](const Element& d) { return Attributes(d, 0, 1, 4, 5); });
        });
    }
    bool Dimensions(const Element& d) {
        if (!d.constructed) return true;
        return Children(d, [&](const Element& c) {
            uint32_t v = 0;
            if (c.cls != 2 || !Unsigned(c, &v)) return true;
            // Number 1 also resets both tile sides to 512, so explicit sides in numbers 4 and 5
            // count when they come after it. The sizes are rounded to whole 512-pel steps, which
            // makes them the padded size rather than the image's.
            if (c.number == 0) pixels = RoundUp(v);
            else if (c.number == 1) lines = RoundUp(v), tileWidth = tileLength = kTile;
            else if (c.number == 4) tileWidth = v;
            else if (c.number == 5) tileLength = v;
            return true;
        });
    }
    // The content element: the dimensions, then the tiles.
    bool Content(const Element& e) {
        // Set first, so that Page stops here whether or not tiles are found.
        contentSeen = true;
        uint32_t p = e.content;
        while (!tilesFound) {
            Element c;
            // Tiles may be longer than the window, so elements here may run past it; the test
            // further down still demands that those before the tiles end inside.
            if (!Parse(p, &c, true)) return false;
            if (c.cls == 0 && (c.number == 4 || c.number == 16)) {
                tilesFound = true;
                // This is what BuildHeader leaves open with its last two bytes, 30 80: the tiles
                // follow one after another as its elements.
                if (c.number == 16 && c.indefinite) {
                    // A sequence of tiles: the first tile is its first element.
                    Element t;
                    if (!Parse(c.content, &t, true)) return false;
                    firstTile = t.content;
                    firstCount = t.indefinite ? 0 : t.length;
                } else {
                    firstTile = c.content;
                    firstCount = c.indefinite ? 0 : c.length;
                }
                return true;
            }
            if (c.end == UINT64_MAX || c.end > n) return false;
            if (c.cls == 0 && c.number == 17 && !Inside(c, 2, 2, [&](const Element& d) { return Dimensions(d); }))
                return false;
            p = uint32_t(c.end);
        }
        return true;
    }

    // Top-level elements until the content element has been handled.
    bool Page() {
        uint32_t p = 0;
        while (!contentSeen) {
            Element e;
            // The content element is recognised before it is parsed, because it alone may run past
            // the buffer. The mask drops the constructed bit, so both 0x83 and 0xA3 match.
            const bool content = p + 1 < n && (b[p] & 0xDF) == 0x83;
            if (!Parse(p, &e, content)) return false;
            bool ok = true;
            if (e.cls == 2 && e.number == 0) ok = Profile(e);
            else if (e.cls == 2 && e.number == 2) ok = Layout(e);
            else if (e.cls == 2 && e.number == 3) ok = Content(e);
            else if (e.cls == 2 && e.number == 7) ok = Seven(e);
            if (!ok) return false;
            // Must come before the test of the end, which a content element full of pixels would
            // fail.
            if (contentSeen) break;
            if (e.end > n) return false;
            p = uint32_t(e.end);
        }
        return tilesFound;
    }
};

// A tile's tag and length at `at`: its contents' position and count.
bool NextTile(OBJ_Object* f, int64_t at, int64_t fileSize, int64_t* offset, uint32_t* count) {
    // Six bytes cover a tag, a length byte and the longest accepted length of four bytes. Near the
    // end of the file fewer are read, and the check of k against n refuses a length cut off there.
    uint8_t t[6] = {};
    if (at < 0 || at + 2 > fileSize || !SeekTo(f, at)) return false;
    const uint32_t n = uint32_t(std::min<int64_t>(6, fileSize - at));
    if (!ReadExact(f, t, n)) return false;
    uint64_t len = t[1];
    int64_t content = at + 2;
    if (t[1] == 0x80) {
        len = 0;
    } else if (t[1] > 0x80) {
        const uint32_t k = t[1] - 0x80;
        if (k > 4 || 2 + k > n) return false;
        len = 0;
        // For 04 82 01 2C at 1000 the length is 300 and the contents start at 1004, so the next
        // tile is looked for at 1304.
        for (uint32_t i = 0; i < k; ++i) len = len << 8 | t[2 + i];
        content += k;
    }
    if (content + int64_t(len) > fileSize || len > UINT32_MAX) return false;
    *offset = content;
    *count = uint32_t(len);
    return true;
}

} // namespace

namespace vx::mark::hdr {

const uint8_t* Cals2Built(const Header* h, uint32_t* count) {
    *count = 0;
    // The block starts with its count in four bytes. The pointer returned leads into the header's
    // own block and is dead after the next BuildHeader, which frees it. A count larger than the
    // block is turned into 0.
    if (!h || !h->secondRaw || RMM_Size(h->secondRaw) < 4) return nullptr;
    memcpy(count, h->secondRaw, 4);
    if (*count > RMM_Size(h->secondRaw) - 4) *count = 0;
    return h->secondRaw + 4;
}

int32_t Cals2CodingFlag(const Header* h) {
    // Any other size is some other data, so it reads as no flag.
    if (!h || !h->extraData || h->extraSize != 4) return 0;
    int32_t v = 0;
    memcpy(&v, h->extraData, 4);
    return v;
}

} // namespace vx::mark::hdr

extern "C" {

int32_t cals2hd_BuildHeader(Header* h) {
    if (!h) return -1;
    const uint32_t P = PelSpacing(h->xres);
    // Negative sizes become 0 before the unsigned arithmetic.
    const uint32_t width = uint32_t(std::max(h->width, 0)), length = uint32_t(std::max(h->length, 0));
    const uint32_t W512 = RoundUp(width), L512 = RoundUp(length);
    // Sizes here are in 1/1200 inch. For 1728 by 2200 at 200 dpi, P is 6 and the padded page is
    // 2048 by 2560, which gives 12288 by 15360; nW and nH are 2 and S is 4.
    const uint32_t BW = uint32_t(std::min<uint64_t>(uint64_t(P) * W512, 0xFFFFFFFFu));
    const uint32_t BL = uint32_t(std::min<uint64_t>(uint64_t(P) * L512, 0xFFFFFFFFu));
    const uint32_t nW = IntegerSize(BW), nH = IntegerSize(BL), S = nW + nH;
    const int32_t rot = ((h->rotation % 360) + 360) % 360;
    const uint32_t O = rot == 0 ? 0 : rot == 90 ? 1 : rot == 180 ? 2 : rot == 270 ? 3 : 1;
    const uint32_t C = Cals2CodingFlag(h) == 1 ? 1 : 3;
    // Without an image size the page size stands in. T1 and T2 carry the true size next to the
    // padded one, and the reader divides them by the spacing again: 1728 * 6 = 10368, and 10368 /
    // 6 = 1728.
    const uint32_t iw = h->imageWidth ? h->imageWidth : width, il = h->imageLength ? h->imageLength : length;
    const uint32_t T1 = uint32_t(std::min<uint64_t>(uint64_t(iw) * P, 0xFFFFFFFFu));
    const uint32_t T2 = uint32_t(std::min<uint64_t>(uint64_t(il) * P, 0xFFFFFFFFu));
    const uint32_t m1 = IntegerSize(T1), m2 = IntegerSize(T2), K = m1 + m2;
    // The tile table must be set up before this call, because the header lists one kind for each
    // strip.
    const uint32_t N = h->stripCount;
    const uint32_t N3 = uint32_t(std::min<uint64_t>(uint64_t(N) * 3, 0xFFFFFFFFu));
    const uint32_t nb1 = IntegerSize(N3), nb2 = IntegerSize(W512), nb3 = IntegerSize(L512);
    // The lengths grow from the inside out: X is the contents of the dimensions element, Y those
    // of the set around it. For 20 tiles and 2048 by 2560 pels, X is 1 + 2 + 2 + 60 + 17 = 82 and
    // Y is 1 + 82 + 19 = 102. The 17 and 19 count the fixed bytes written further down, so a
    // change there has to change them too.
    const uint32_t X = nb1 + nb2 + nb3 + N3 + 17, nX = IntegerSize(X);
    const uint32_t Y = nX + X + 19, nY = IntegerSize(Y);
    if (N > kMaxTiles) return -1;
    Out o;
    o.b.reserve(512 + size_t(N) * 3);
    auto size = [&] {
        o.Bytes({0x80, nW});
        o.Int(BW, nW);
        o.Bytes({0x80, nH});
        o.Int(BL, nH);
    };
    // The sums in this part count the bytes that follow, up to the end of each element. Adding or
    // dropping a byte means adjusting every length around it, or the reader gets out of step.
    o.Bytes({0xA0, 0x81, 2 * S + 133});
    o.Bytes({0x81, 0x01, 0x31});
    o.Bytes({0xA2, 0x81, 2 * S + 105});
    o.Bytes({0x81, 0x01, 0x00});
    o.Bytes({0xA2, 2 * S + 39});
    o.Bytes({0xA2, S + 6, 0x30, S + 4});
    size();
    o.Bytes({0xA8, S + 11, 0x30, S + 9, 0x30, S + 4});
    size();
    // Block A: the profile's defaults and identification.
    o.Bytes({0x02, 0x01, 0x00, 0xA4, 0x10, 0x89, 0x01, O, 0x8A, 0x01, C, 0xA5, 0x08, 0xA0, 0x06, 0x02, 0x01, P,
             0x02, 0x01, 0x01, 0x84, 0x06, 0x2B, 0x0E, 0x0B, 0x00, 0x01, 0x01, 0xA5, 0x06, 0x06, 0x04, 0x58, 0x02,
             0x07, 0x02, 0x86, 0x01, 0x01, 0xA8, 0x16, 0x43, 0x08});
    o.Text("ISO 8613");
    o.Bytes({0x44, 0x0A});
    o.Text("1991-12-31");
    o.Bytes({0xAA, 0x10, 0xA0, 0x0E, 0x80, 0x04, 0x58, 0x02, 0x07, 0x02, 0xAA, 0x06, 0x86, 0x04, 0x58, 0x03, 0x07,
             0x05, 0xA3, 0x14, 0xA7, 0x12, 0xA5, 0x10, 0x43, 0x0E});
    // The fourteen zeros fill the length 0x0E announced just before.
    for (int i = 0; i < 14; ++i) o.Bytes({0x00});
    o.Bytes({0xA2, 0x0D, 0x02, 0x01, 0x00, 0x31, 0x08, 0x41, 0x01, 0x31, 0xA0, 0x03, 0x12, 0x01, 0x30});
    o.Bytes({0xA2, 2 * S + 40, 0x02, 0x01, 0x02, 0x31, 2 * S + 35, 0x41, 0x03, 0x31, 0x20, 0x30, 0xA0, 0x03, 0x12,
             0x01, 0x30, 0xAF, 0x06, 0x80, 0x01, 0x00, 0x80, 0x01, 0x00, 0xA4, S + 4});
    size();
    o.Bytes({0xB0, S + 9, 0x30, S + 4});
    size();
    o.Bytes({0x02, 0x01, 0x00});
    o.Bytes({0xA2, 0x11, 0x02, 0x01, 0x03, 0x31, 0x0C, 0x41, 0x05, 0x31, 0x20, 0x30, 0x20, 0x30, 0xA0, 0x03, 0x12,
             0x01, 0x30});
    // Block F: the layout object's presentation attributes.
    o.Bytes({0xA2, 0x81, 2 * K + 84, 0x02, 0x01, 0x04, 0x31, 0x81, 2 * K + 78, 0x41, 0x07, 0x31, 0x20, 0x30, 0x20,
             0x30, 0x20, 0x30, 0xA1, 0x03, 0x12, 0x01, 0x30, 0xA6, K + 48, 0x06, 0x04, 0x58, 0x02, 0x07, 0x02, 0xA1,
             K + 40, 0x80, 0x01, O, 0x81, 0x01, C, 0xA5, 0x08, 0xA0, 0x06, 0x02, 0x01, P, 0x02, 0x01, 0x01, 0xA6,
             0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01});
    o.Bytes({0xA4, K + 14, 0xA0, 0x06, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0xA1, K + 4});
    o.Bytes({0x02, m1});
    o.Int(T1, m1);
    o.Bytes({0x02, m2});
    o.Int(T2, m2);
    o.Bytes({0xA4, K + 4, 0x80, m1});
    o.Int(T1, m1);
    o.Bytes({0x80, m2});
    o.Int(T2, m2);
    o.Bytes({0xA3, 0x06, 0x80, 0x01, 0x00, 0x80, 0x01, 0x00});
    // The content element: the page's dimensions and tile kinds, then the tiles.
    o.Bytes({0xA3, 0x80, 0x31, 0x80 + nY});
    o.Int(Y, nY);
    o.Bytes({0x40, 0x09, 0x31, 0x20, 0x30, 0x20, 0x30, 0x20, 0x30, 0x20, 0x30, 0x86, 0x04, 0x58, 0x03, 0x07, 0x05,
             0xA2, 0x80 + nX});
    o.Int(X, nX);
    o.Bytes({0x82, 0x01, 0x01, 0x80, nb2});
    o.Int(W512, nb2);
    o.Bytes({0x81, nb3});
    o.Int(L512, nb3);
    o.Bytes({0xA8, 0x06, 0x80, 0x01, 0x00, 0x80, 0x01, 0x00, 0xA9, 0x80 + nb1});
    o.Int(N3, nb1);
    // Three bytes for each tile make up the N3 counted into X.
    for (uint32_t i = 0; i < N; ++i) o.Bytes({0x02, 0x01, 0x02});
    // Opens a sequence of indefinite length. The header ends here, and the tiles have to follow it
    // directly.
    o.Bytes({0x30, 0x80});
    // The count first, then the bytes (a block's own size may be rounded up).
    auto* built = static_cast<uint8_t*>(RMM_AllocName(o.b.size() + 4, 1, "cals2hd", __LINE__));
    // The old block is freed further down, once the new one is filled, so a failure here leaves
    // the former header in place.
    if (!built) return -1;
    const uint32_t count = uint32_t(o.b.size());
    memcpy(built, &count, 4);
    memcpy(built + 4, o.b.data(), o.b.size());
    RMM_Free(h->secondRaw);
    h->secondRaw = built;
    return 0;
}

int32_t cals2hd_ReadHeader(OBJ_Object* f, OBJ_Object* obj) {
    Header* h = HEL_Data(obj);
    const int64_t fileSize = FileSize(f);
    if (!h || fileSize < 0) return -1;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(kWork);
    } catch (...) {
        return -1;
    }
    int32_t pages = 0;
    Header* page = h;
    int64_t at = Tell(f);
    // These live outside the loop so that later pages inherit them. A further page starts directly
    // with its content element, where Page stops, so it brings dimensions and tiles but no
    // rotation, coding or spacing.
    double xres = 0, yres = 0;
    int32_t rotation = 0, coding = 0;
    while (page) {
        if (at < 0 || at >= fileSize) return -1;
        const uint32_t n = uint32_t(std::min<int64_t>(kWork, fileSize - at));
        if (!SeekTo(f, at) || !ReadExact(f, buffer.data(), n)) return -1;
        Walker w{buffer.data(), n};
        if (!w.Page()) return -1;
        if (w.rotation >= 0) rotation = w.rotation;
        if (w.coding >= 0) coding = w.coding;
        // The division is in whole numbers: a spacing of 5 gives 240 and 7 gives 171. Above 1200
        // it gives 0, which becomes 200 below.
        if (w.spacing > 0) xres = yres = double(1200 / w.spacing);
        page->rotation = rotation;
        page->xres = xres > 0 ? xres : 200.0;
        page->yres = yres > 0 ? yres : 200.0;
        page->width = int32_t(std::min<uint32_t>(w.pixels, INT32_MAX));
        page->length = int32_t(std::min<uint32_t>(w.lines, INT32_MAX));
        page->tileWidth = w.tileWidth ? w.tileWidth : kTile;
        page->tileLength = w.tileLength ? w.tileLength : kTile;
        if (page->width <= 0 || page->length <= 0) return -1;
        // Tiles: as many as the tiled size holds, each one at least a tag and a length
        // byte of the file.
        const uint64_t across = (uint64_t(page->width) + page->tileWidth - 1) / page->tileWidth;
        const uint64_t down = (uint64_t(page->length) + page->tileLength - 1) / page->tileLength;
        const uint64_t tiles = across * down;
        // Checked before the tables are allocated, so a header with absurd sizes cannot ask for
        // more tiles than the file has bytes for. A page of 2048 by 2560 with tiles of 512 has 4 *
        // 5 = 20.
        if (tiles == 0 || tiles > kMaxTiles || tiles * 2 > uint64_t(fileSize - at)) return -1;
        if (!NewTables(page, uint32_t(tiles))) return -1;
        // Turns the position in the window into one in the file. From here on the tiles are
        // followed in the file.
        int64_t offset = at + w.firstTile;
        uint64_t count = w.firstCount;
        if (offset + int64_t(count) > fileSize || offset > int64_t(UINT32_MAX)) return -1;
        page->stripOffsets[0] = uint32_t(offset);
        page->stripByteCounts[0] = uint32_t(count);
        for (uint32_t i = 1; i < tiles; ++i) {
            uint32_t c = 0;
            // The end of one tile is the start of the next, so a single wrong length fails the
            // page or shifts all later tiles.
            if (!NextTile(f, offset + int64_t(count), fileSize, &offset, &c) || offset > int64_t(UINT32_MAX)) return -1;
            count = c;
            page->stripOffsets[i] = uint32_t(offset);
            page->stripByteCounts[i] = c;
        }
        // The real image size, from its size in 1/1200 inch.
        const uint32_t px = uint32_t(std::max(1.0, std::trunc(1200 / page->xres)));
        const uint32_t py = uint32_t(std::max(1.0, std::trunc(1200 / page->yres)));
        // A later page has no size of its own to read, so both quotients are 0 there and the
        // padded size is used.
        page->imageWidth = w.bmuWidth / px;
        page->imageLength = w.bmuLength / py;
        if (page->imageWidth == 0 || page->imageLength == 0) {
            page->imageWidth = uint32_t(page->width);
            page->imageLength = uint32_t(page->length);
        }
        // Keeps the family that the caller put in the high byte, which is why it must be set
        // before this function is called.
        page->format = (page->format & 0xFF00) | 24;
        if (!SetColours(page, 1, true)) return -1;
        if (coding == 1) {
            auto* flag = static_cast<int32_t*>(RMM_AllocName(1, 4, "cals2hd", __LINE__));
            if (!flag) return -1;
            *flag = 1;
            RMM_Free(page->extraData);
            page->extraData = flag;
            page->extraSize = 4;
        }
        ++pages;
        // Another page begins four bytes past the last tile.
        const int64_t next = offset + int64_t(count) + 4;
        // The four bytes skipped are two pairs of zeros, closing the tile sequence and the content
        // element. A byte other than 0xA3 behind them ends the document normally, with the pages
        // counted so far.
        uint8_t mark = 0;
        if (next >= fileSize || !SeekTo(f, next) || !ReadExact(f, &mark, 1) || mark != 0xA3) break;
        OBJ_Object* more = HEL_AllocateHeader();
        if (!more) return -1;
        HEL_SetNext(obj, more);
        obj = more;
        Header* nh = HEL_Data(more);
        // The new record needs the family now, as the end of the next round keeps its high byte.
        nh->format = page->format;
        page = nh;
        at = next;
    }
    return pages;
}

} // extern "C"
