// JFIF: the reader walks the markers up to the start of scan into the header record and
// the coding-table block the baseline decoder reads; the writer builds a whole JPEG header
// from the standard tables scaled by the quality factor (also inside a PDF image stream).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "jfif_tables.h"
#include "mark_headers.h"
#include "vx/jpeg_tables.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

// The block leaves this file through h->extraData with only its byte size beside it, so a changed
// field size or order stops the build here.
static_assert(sizeof(JPEG_TABLES) == 7932, "the coding-table block");
static_assert(offsetof(JPEG_TABLES, huff) == 32 && offsetof(JPEG_TABLES, quant) == 7410);

namespace {

constexpr const char kModule[] = "heljfif";
constexpr int32_t kFamily = 9216;

// The markers a resynchronisation may stop at. Where the stream already stands at a marker,
// NextMarker takes any code from C0 up, so FFC1 or FFED, not listed here, still reach Walk.
bool Known(uint32_t m) {
    switch (m) {
    case 0xFFC0: case 0xFFC2: case 0xFFC4: case 0xFFDA: case 0xFFDB: case 0xFFDD: case 0xFFE0: case 0xFFEE:
    case 0xFFFE: return true;
    default: return false;
    }
}

// The state of one walk. The file, header, raw buffer and table block belong to
// heljfif_ReadHeader, which also frees the block when the walk fails.
struct Reader {
    OBJ_Object* f = nullptr;
    Header* h = nullptr;
    uint8_t* raw = nullptr;
    uint32_t room = 0;
    int64_t start = 0, fileSize = 0;
    // It goes on counting past room, so it is clamped before it is reported as a size.
    uint32_t kept = 0;          // bytes copied into the raw buffer
    JPEG_TABLES* t = nullptr;
    std::string notes;
    // File position of an FF D8 pair found inside a Photoshop segment, -1 while there is none.
    int64_t photoshopImage = -1;
    // Set once Frame has accepted a frame; a scan reached without it is refused by
    // heljfif_ReadHeader.
    bool frame = false;

    void Keep(const uint8_t* p, uint32_t n) {
        // The inner min keeps the unsigned subtraction from wrapping once kept has passed room.
        // With room 1024, kept 1000 and n 100, 24 bytes are copied and kept becomes 1100; the next
        // call copies none.
        const uint32_t k = std::min(n, room - std::min(room, kept));
        if (k) memcpy(raw + kept, p, k);
        kept += k;
    }
    bool Read(uint8_t* to, uint32_t n) {
        if (!ReadExact(f, to, n)) return false;
        Keep(to, n);
        return true;
    }

    // The next marker, found byte by byte when the stream is not at one.
    bool NextMarker(uint32_t* m) {
        uint8_t b[2];
        if (!Read(b, 2)) return false;
        // FF 00 and FF FF are not taken as markers here and go on to the byte-wise search.
        if (b[0] == 0xFF && b[1] != 0xFF && b[1] != 0) {
            *m = 0xFF00u | b[1];
            if (Known(*m) || (b[1] >= 0xC0)) return true;
        }
        // Resynchronise: slide one byte at a time up to a marker this reader knows.
        uint8_t prev = b[1];
        // Since prev starts as the second byte of the pair, a marker straddling it is found: 00 FF
        // DB gives FFDB once DB is read. The bytes passed over are kept in the raw buffer too.
        for (int64_t pos = Tell(f); pos >= 0 && pos < fileSize; ++pos) {
            uint8_t c;
            if (!Read(&c, 1)) return false;
            if (prev == 0xFF && Known(0xFF00u | c)) {
                *m = 0xFF00u | c;
                return true;
            }
            prev = c;
        }
        return false;
    }

    // One segment may hold several tables, each a class and id byte, 16 counts and then the
    // symbols.
    int32_t Huffman(const std::vector<uint8_t>& s) {
        for (size_t p = 0; p < s.size();) {
            if (p + 17 > s.size()) return kNotHandled;
            const uint8_t tc = s[p];
            if (tc != 0x00 && tc != 0x01 && tc != 0x10 && tc != 0x11) return kNotHandled;
            // Classes and ids map to four slots: 00 and 01 to 0 and 1, 10 and 11 to 2 and 3.
            JPEG_HUFF& hf = t->huff[(tc >> 4 ? 2 : 0) + (tc & 1)];
            uint32_t count = 0;
            for (int i = 0; i < 16; ++i) count += s[p + 1 + i];
            // Sixteen count bytes can add up to 4080, so the sum is held to 256 and to the
            // segment's end before any symbol is copied.
            if (count > 256 || p + 17 + count > s.size()) return kNotHandled;
            hf.symbolCount = count;
            memcpy(hf.counts, &s[p + 1], 16);
            for (uint32_t i = 0; i < count; ++i) hf.symbols[i] = s[p + 17 + i];
            p += 17 + count;
        }
        return 0;
    }

    // Tables follow one another, 65 bytes each at 8 bits and 129 at 16. A segment of 130 bytes
    // thus holds two 8-bit tables, at 0 and 65. Values stay in the order of the file.
    int32_t Quantisation(const std::vector<uint8_t>& s) {
        for (size_t p = 0; p < s.size();) {
            const uint32_t precision = s[p] >> 4, id = s[p] & 15;
            if (precision > 1 || id > 3) return kNotHandled;
            const size_t bytes = precision ? 128 : 64;
            if (p + 1 + bytes > s.size()) return kNotHandled;
            for (int k = 0; k < 64; ++k)
                t->quant[id][k] = precision ? uint16_t(s[p + 1 + 2 * k] << 8 | s[p + 2 + 2 * k]) : s[p + 1 + k];
            p += 1 + bytes;
        }
        return 0;
    }

    int32_t Frame(const std::vector<uint8_t>& s) {
        if (s.size() < 6) return kNotHandled;
        const uint32_t precision = s[0], components = s[5];
        // Only 8-bit frames of one or three components decode as baseline here.
        if (precision != 8 || (components != 1 && components != 3) || s.size() < 6 + 3 * components)
            return kNotHandled;
        t->height = uint16_t(s[1] << 8 | s[2]);
        t->width = uint16_t(s[3] << 8 | s[4]);
        t->components = uint8_t(components);
        for (uint32_t i = 0; i < components; ++i) {
            // The high half is the horizontal factor, the low half the vertical: 0x21 gives 2 and
            // 1. A zero factor is refused below.
            t->sampling[2 * i] = s[7 + 3 * i] >> 4;
            t->sampling[2 * i + 1] = s[7 + 3 * i] & 15;
            t->quantSelect[i] = s[8 + 3 * i] & 3;
            if (t->sampling[2 * i] == 0 || t->sampling[2 * i + 1] == 0) return kNotHandled;
        }
        frame = true;
        return 0;
    }

    int32_t Scan(const std::vector<uint8_t>& s) {
        // Three components need 1 + 6 + 3 = 10 bytes: the count, an id and table byte for each,
        // and the three closing parameters.
        if (s.empty() || s[0] < 1 || s[0] > 3 || s.size() < 1 + 2 * size_t(s[0]) + 3) return kNotHandled;
        t->scanComponents = s[0];
        for (int i = 0; i < s[0]; ++i) {
            t->scan[i].id = s[1 + 2 * i];
            t->scan[i].tables = s[2 + 2 * i];
        }
        const size_t e = 1 + 2 * size_t(s[0]);
        t->spectralStart = s[e];
        t->spectralEnd = s[e + 1];
        t->approximation = s[e + 2];
        return 0;
    }

    void Density(const std::vector<uint8_t>& s) {
        if (s.size() < 12) return;
        const uint32_t unit = s[7], x = uint32_t(s[8] << 8 | s[9]), y = uint32_t(s[10] << 8 | s[11]);
        // Unit 1 is dots per inch, unit 2 dots per centimetre: 118 becomes 299.72, rounded to 300.
        // Other units leave the resolution as it was.
        if (unit == 1) h->xres = x, h->yres = y;
        else if (unit == 2) h->xres = std::round(x * 2.54), h->yres = std::round(y * 2.54);
        // A zero in either direction discards both values.
        if (!(h->xres > 0) || !(h->yres > 0)) h->xres = h->yres = 200;
    }

    void Comment(const std::vector<uint8_t>& s) {
        if (notes.size() > jfif::kMaxComment) return;
        if (!notes.empty()) notes.push_back(' ');
        // Several comments are joined by a space. The cut to the maximum and to the first zero
        // byte is made after each one, so the next is appended to the text already trimmed.
        notes.append(s.begin(), s.end());
        if (notes.size() > jfif::kMaxComment) notes.resize(jfif::kMaxComment);
        // The text ends at its first zero byte.
        notes.resize(strnlen(notes.c_str(), notes.size()));
    }

    void Photoshop(const std::vector<uint8_t>& s, int64_t at) {
        static constexpr char kSig[] = "Photoshop 3.0";
        if (s.size() < sizeof kSig - 1 || memcmp(s.data(), kSig, sizeof kSig - 1) != 0) return;
        // Only even distances from the segment's start are tried, and the first hit is taken. The
        // position stored is absolute: a segment at 200 with the pair at 40 gives 240.
        for (size_t p = 0; p + 1 < s.size(); p += 2)
            if (s[p] == 0xFF && s[p + 1] == 0xD8) {
                photoshopImage = at + int64_t(p);
                return;
            }
    }

    int32_t Walk(bool embedded);
};

// Returns 0 at the start of scan, with the file just past the scan header, 1 at a progressive
// frame, and otherwise an error code. Tables may come in any order before the scan, a later one
// replacing an earlier one of the same slot.
int32_t Reader::Walk(bool embedded) {
    uint8_t soi[2];
    if (!Read(soi, 2)) return kShort;
    if (soi[0] != 0xFF || soi[1] != 0xD8) return kNotHandled;
    for (;;) {
        uint32_t m = 0;
        if (!NextMarker(&m)) return kShort;
        // Restart markers carry no length field, so reading one would swallow the bytes of the
        // next marker.
        if ((m >= 0xFFD0 && m <= 0xFFD7) || m == 0xFF01) continue;
        if (m == 0xFFD9 || m == 0xFFD8) return kNotHandled;
        uint8_t lb[2];
        if (!Read(lb, 2)) return kShort;
        const uint32_t len = uint32_t(lb[0] << 8 | lb[1]);
        if (len < 2) return kNotHandled;
        const int64_t at = Tell(f);
        // The length counts its own two bytes, so 67 means 65 bytes of data. It is checked against
        // the file before the vector is sized from it.
        if (at < 0 || at + int64_t(len) - 2 > fileSize) return kShort;
        std::vector<uint8_t> s(len - 2);
        if (!Read(s.data(), len - 2)) return kShort;
        int32_t r = 0;
        switch (m) {
        case 0xFFDD: if (s.size() >= 2) t->restartInterval = uint16_t(s[0] << 8 | s[1]); break;
        case 0xFFC0: case 0xFFC1: r = Frame(s); break;
        case 0xFFC2:
            // A family already set in the high byte is kept; otherwise 9216 is used, giving 9288
            // with 72. The walk ends here, before any dimensions are taken.
            h->format = ((h->format & 0xFF00) ? (h->format & 0xFF00) : kFamily) | 72;
            return 1;
        case 0xFFC3: case 0xFFC5: case 0xFFC6: case 0xFFC7: case 0xFFC9: case 0xFFCA: case 0xFFCB: case 0xFFCD:
        case 0xFFCE: case 0xFFCF: return kNotHandled;
        case 0xFFC4: r = Huffman(s); break;
        case 0xFFDB: r = Quantisation(s); break;
        case 0xFFE0: Density(s); break;
        case 0xFFED: Photoshop(s, at); break;
        case 0xFFEE:
            if (s.size() >= 12 && memcmp(s.data(), "Adobe", 5) == 0) {
                t->adobe = 1;
                t->colourTransform = s[11];
                // Transform 2 marks four-component YCCK data, which Frame refuses. The walk moves
                // to the image inside an earlier Photoshop segment instead, with the tables
                // cleared so that none of the outer image's remain. The embedded flag limits this
                // to one jump.
                if (s[11] == 2) {
                    if (embedded || photoshopImage < 0 || !SeekTo(f, photoshopImage)) return kNotHandled;
                    *t = JPEG_TABLES{};
                    t->colourTransform = 1;
                    frame = false;
                    return Walk(true);
                }
            }
            break;
        case 0xFFFE: Comment(s); break;
        case 0xFFDA:
            r = Scan(s);
            return r ? r : 0;
        default: break;
        }
        if (r) return r;
    }
}

} // namespace

namespace vx::mark::hdr {

// The area begins 28 bytes into formatArea and is copied out, so changes to the copy reach the
// header only through SetJfifArea.
JfifArea GetJfifArea(const Header* h) {
    JfifArea a;
    memcpy(&a, h->formatArea + 7 * 4, sizeof a);
    return a;
}

void SetJfifArea(Header* h, const JfifArea& a) { memcpy(h->formatArea + 7 * 4, &a, sizeof a); }

} // namespace vx::mark::hdr

extern "C" {

int32_t heljfif_ReadHeader(OBJ_Object* obj, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(obj);
    if (!h || !f || !raw || !size) return kNotHandled;
    Reader r;
    r.f = f, r.h = h, r.raw = raw, r.room = *size, r.start = Tell(f), r.fileSize = FileSize(f);
    if (r.start < 0 || r.fileSize < 0) return kShort;
    // The block is freed on each early return below and passes to the header only at the end.
    auto* t = static_cast<JPEG_TABLES*>(RMM_CallocName(1, sizeof(JPEG_TABLES), kModule, __LINE__));
    if (!t) return kNoMemory;
    // Set before the walk, so that an Adobe segment can replace it.
    t->colourTransform = 1;
    r.t = t;
    h->format = ((h->format & 0xFF00) ? (h->format & 0xFF00) : kFamily) | 35;
    h->xres = h->yres = 200;
    JfifArea area = GetJfifArea(h);
    // A scan position set by the caller: the walk begins there (a header inside another file).
    if (area.scanPosition > 0 && area.scanPosition < r.fileSize) SeekTo(f, area.scanPosition);
    const int32_t walked = r.Walk(false);
    // A progressive file succeeds with its format and raw bytes only; strips, colours and tables
    // are not set.
    if (walked == 1) {
        RMM_Free(t);
        *size = uint16_t(std::min<uint32_t>(r.kept, *size));
        return 0;
    }
    if (walked != 0 || !r.frame) {
        RMM_Free(t);
        return walked ? walked : kNotHandled;
    }
    // A scan of one component is coded one block per MCU, whatever factors the frame gave.
    if (t->scanComponents == 1) t->sampling[0] = t->sampling[1] = 1;
    const bool colour = t->scanComponents == 3;
    if (!SetColours(h, colour ? 24 : 8, !colour)) {
        RMM_Free(t);
        return kNoMemory;
    }
    const int64_t pos = Tell(f);
    // The strip offset counts from where the file stood on entry, which need not be its beginning.
    const int64_t offset = pos - r.start;
    if (pos < 0 || offset > int64_t(UINT32_MAX) || (area.scanPosition <= 0 && pos + 5 > r.fileSize)) {
        RMM_Free(t);
        return kShort;
    }
    const uint32_t count = uint32_t(std::clamp<int64_t>(r.fileSize - pos, 0, UINT32_MAX));
    // Frame lets zero sizes through, so they are stopped here.
    if (t->width == 0 || t->height == 0) {
        RMM_Free(t);
        return kNotHandled;
    }
    if (!OneStrip(h, t->height, t->width, uint32_t(offset), count)) {
        RMM_Free(t);
        return kNoMemory;
    }
    h->rotation = 0;
    h->mirror = 0;
    if (!r.notes.empty()) {
        // The extra byte, zeroed by the allocation, ends the string.
        auto* text = static_cast<char*>(RMM_CallocName(1, r.notes.size() + 1, kModule, __LINE__));
        if (!text) {
            RMM_Free(t);
            return kNoMemory;
        }
        memcpy(text, r.notes.data(), r.notes.size());
        RMM_Free(h->text);
        h->text = text;
    }
    // Recovers the scale, 256 meaning unscaled, from the last entry of table 0. If the standard
    // entry is 99, a stored 50 gives (12800 + 49) / 99 = 129.
    area.quality = int32_t((uint32_t(t->quant[0][63]) * 256 + jfif::kLuminance[63] / 2) / jfif::kLuminance[63]);
    area.hSampling = t->sampling[0];
    area.vSampling = t->sampling[1];
    SetJfifArea(h, area);
    // The old block is released only now that nothing further can fail.
    RMM_Free(h->extraData);
    h->extraData = t;
    h->extraSize = sizeof(JPEG_TABLES);
    *size = uint16_t(std::min<uint32_t>(r.kept, *size));
    return 0;
}

int32_t heljfif_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    // JPEG stores both dimensions in 16 bits.
    if (h->width <= 0 || h->length <= 0 || h->width > 65535 || h->length > 65535) return kOutOfRange;
    const JfifArea area = GetJfifArea(h);
    jfif::Params p;
    p.width = uint32_t(h->width);
    p.height = uint32_t(h->length);
    // Resolutions outside the 16-bit density field fall back to 200, and a bad vertical one to the
    // horizontal.
    p.xdpi = h->xres > 0 && h->xres < 65536 ? uint32_t(h->xres) : 200;
    p.ydpi = h->yres > 0 && h->yres < 65536 ? uint32_t(h->yres) : p.xdpi;
    // The tables, sampling and components the encoding stages make of the same header.
    const int32_t words[3] = {area.quality, area.hSampling, area.vSampling};
    int32_t scale = 256, hs = 1, vs = 1;
    HEL_JpegSettings(words, &scale, &hs, &vs);
    p.quality = scale;
    p.hSampling = uint32_t(hs);
    p.vSampling = uint32_t(vs);
    p.colour = !HEL_JpegGrey(h);
    // One component is coded a block per MCU.
    if (!p.colour) p.hSampling = 1;
    if (h->text && h->text[0]) {
        p.notes = h->text;
        p.notesLength = strlen(h->text);
    }
    const size_t n = jfif::HeaderSize(p);
    // The buffer must be grown before Build writes into it; the size written out is what Build
    // returns, not the room asked for.
    if (!GrowRaw(h, uint32_t(n + (p.notesLength ? 10 : 0)))) return kNoMemory;
    h->rawSize = uint32_t(jfif::Build(h->rawHeader, p));
    return WriteAll(f, h->rawHeader, h->rawSize, kModule, __LINE__);
}

} // extern "C"

namespace vx::mark::hdr {
const HEL_DefaultHeader kJfifDefault{623, jfif::kDefaultHeader.data()};
} // namespace vx::mark::hdr

extern "C" VX_EXPORT int32_t ihel_JFIFHeaderRead(OBJ_Object* header, OBJ_Object* file, uint8_t* raw, uint16_t* size) {
    return heljfif_ReadHeader(header, file, raw, size);
}
