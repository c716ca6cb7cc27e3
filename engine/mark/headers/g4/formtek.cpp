// Formtek: a big-endian record tree (header, descriptor, image record) followed by one
// 12-byte record per tile; doubles in big-endian order.
#include <cmath>
#include <cstring>
#include <vector>

#include "g4_headers.h"
#include "hel_bytes.h"
#include "mark_headers.h"

using namespace vx::mark::hdr;

namespace {

// Fills a header from a Formtek file and writes one back. The reader follows two offsets, raw
// header to descriptor to image record, each counted from where the file stood on entry, then
// takes the tile records lying directly behind the image record and turns each into one strip of
// the header's tables. The writer patches the kept raw header in place and puts a new tile table
// after it.
constexpr const char kFormtekModule[] = "helftk";
// The low byte is zero, so the reader can or in 65 or 24 and the writer can mask it out again.
constexpr int32_t kFormtekFamily = 8704;
constexpr uint32_t kFormtekHeader = 520;
constexpr uint32_t kDescriptor = 169;
constexpr uint32_t kImage = 92;
constexpr int32_t kMsgNotHandled = 1500;
// Where the default header's image record lies.
constexpr uint32_t kImageAt = 428;

double BeDouble(const uint8_t* b) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | b[i];
    double d;
    memcpy(&d, &v, 8);
    return d;
}

// NaN, infinities and values outside 1 to 100000 all become 200.
double Resolution(double v) { return std::isfinite(v) && v >= 1 && v <= 100000 ? v : 200; }

int32_t Refuse(ShowBitGuard& guard, int line) {
    ShowError(kMsgNotHandled, 0, 0, kFormtekModule, line);
    guard.Clear();
    return kShort;
}

// Codes 0 to 3 are quarter turns and 4 to 7 the same turns mirrored: 6 gives 180 with mirror 1.
// Larger codes give no turn and no mirror.
void Orientation(Header* h, uint32_t code) {
    h->rotation = code < 8 ? int32_t(code % 4) * 90 : 0;
    h->mirror = code >= 4 && code < 8 ? 1 : 0;
}

} // namespace

extern "C" {

int32_t helftk_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    ShowBitGuard guard;
    const int64_t start = Tell(f), fileSize = FileSize(f);
    if (start < 0 || fileSize < 0 || !ReadExact(f, raw, kFormtekHeader)) return kShort;
    *size = kFormtekHeader;
    uint8_t d[kDescriptor], im[kImage];
    if (!SeekTo(f, start + Be32(raw + 60)) || !ReadExact(f, d, kDescriptor)) return kShort;
    if (memcmp(d + 1, "AR_", 3) != 0) return Refuse(guard, __LINE__);
    const int64_t imageAt = start + Be32(d + 4);
    if (!SeekTo(f, imageAt) || !ReadExact(f, im, kImage)) return kShort;
    const uint32_t coding = Be32(im + 4);
    if (coding != 1 && coding != 4) return Refuse(guard, __LINE__);
    const uint32_t width = Be32(im + 64), lines = Be32(im + 68), tileLength = Be32(im + 72), tileWidth = Be32(im + 76);
    if (!width || !lines || !tileLength || !tileWidth || width > 0x7FFFFFFFu || lines > 0x7FFFFFFFu) return kOutOfRange;
    // Both counts round up, in 64 bits so that nothing wraps before the limits are tested: a width
    // of 8756 in tiles of 512 gives 18 across and a padded width of 9216.
    const uint64_t across = (uint64_t(width) + tileWidth - 1) / tileWidth, down = (uint64_t(lines) + tileLength - 1) / tileLength;
    if (across * down > kMaxTiles || across * tileWidth > 0x7FFFFFFFu || down * tileLength > 0x7FFFFFFFu) return kOutOfRange;
    const uint32_t n = uint32_t(across * down);
    h->format = kFormtekFamily | (coding == 1 ? 65 : 24);
    h->imageLength = lines;
    h->imageWidth = width;
    h->tileLength = tileLength;
    h->tileWidth = tileWidth;
    h->length = int32_t(down * tileLength);
    h->width = int32_t(across * tileWidth);
    h->xres = Resolution(BeDouble(im + 8));
    h->yres = Resolution(BeDouble(im + 16));
    Orientation(h, Be32(im + 88));
    int32_t word = 0;
    memcpy(h->formatArea, &word, 4);

    // The file already stands at the first tile record, since the image record was just read.
    // Testing the size first avoids allocating for a table the file cannot hold.
    if (imageAt + kImage + 12 * int64_t(n) > fileSize) return kShort;
    std::vector<uint8_t> t(size_t(n) * 12);
    if (!ReadExact(f, t.data(), n * 12)) return kShort;
    if (!NewTables(h, n)) return kShort;
    uint32_t tileTurn = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = t.data() + 12 * i;
        if (Be16(e + 8) != coding) return Refuse(guard, __LINE__);
        const int64_t at = start + Be32(e);
        const uint32_t bytes = Be32(e + 4);
        if (at + bytes > fileSize) return kShort;
        h->stripOffsets[i] = uint32_t(at);
        h->stripByteCounts[i] = bytes;
        tileTurn = Be16(e + 10);
    }
    // The last record's turn decides for the whole image; 0 or a value above 7 leaves the image
    // record's orientation standing.
    if (tileTurn == 2 || tileTurn == 3) {
        h->rotation = int32_t(tileTurn) * 90;
        h->mirror = 0;
    } else if (tileTurn >= 4 && tileTurn <= 7) {
        Orientation(h, tileTurn);
    } else if (tileTurn == 1) {
        // The tiles were stored turned: the grid turns back a quarter, the sizes exchange.
        h->rotation -= 90;
        const uint32_t D = uint32_t(down), A = uint32_t(across);
        std::vector<uint32_t> o(h->stripOffsets, h->stripOffsets + n), c(h->stripByteCounts, h->stripByteCounts + n);
        for (uint32_t r = 0; r < D; ++r)
            for (uint32_t col = 0; col < A; ++col) {
                // The rightmost column becomes the first row: tiles 0 1 2 over 3 4 5 become 2 5,
                // then 1 4, then 0 3. The copies are needed because the tables are overwritten as
                // the loop runs.
                const uint32_t from = r * A + (A - 1 - col), to = col * D + r;
                h->stripOffsets[to] = c[from] ? o[from] : 0;
                h->stripByteCounts[to] = c[from];
            }
        std::swap(h->length, h->width);
        std::swap(h->imageLength, h->imageWidth);
        // Padded length less real length after the exchange: 9216 - 8756 = 460.
        word = h->length - int32_t(h->imageLength);
        memcpy(h->formatArea, &word, 4);
    }
    return 0;
}

int32_t helftk_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return kWriteFailed;
    if (!h->rawHeader || h->rawSize < kFormtekHeader || RMM_Size(h->rawHeader) < kFormtekHeader) return kOutOfRange;
    const uint32_t n = h->stripCount;
    if (n > kMaxTiles || (n && (!h->stripOffsets || !h->stripByteCounts))) return kOutOfRange;
    uint8_t* b = h->rawHeader;
    const uint32_t coding = (h->format & 0xFF) == 65 ? 1 : 4;
    PutBe32(b + kImageAt + 68, h->imageLength);
    PutBe32(b + kImageAt + 64, h->imageWidth);
    PutBe32(b + kImageAt + 72, h->tileLength);
    PutBe32(b + kImageAt + 76, h->tileWidth);
    PutBe32(b + kImageAt + 4, coding);
    // The reader can leave a rotation of -90, and % keeps the sign, so 360 is added: -90 becomes
    // 270, code 3.
    const int32_t turn = ((h->rotation % 360) + 360) % 360;
    PutBe32(b + kImageAt + 88, uint32_t(turn / 90) + (h->mirror ? 4 : 0));
    if (int32_t r = WriteAll(f, b, kFormtekHeader, kFormtekModule, __LINE__, true)) return r;
    std::vector<uint8_t> t(size_t(n) * 12);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* e = t.data() + 12 * i;
        // Strip offsets are taken as counted from the end of the tile table: with two tiles,
        // offset 0 is written as 520 + 24 = 544. Bytes 10 and 11 stay zero, so the reader keeps
        // the image record's orientation.
        PutBe32(e, uint32_t(uint64_t(h->stripOffsets[i]) + kFormtekHeader + 12 * uint64_t(n)));
        PutBe32(e + 4, h->stripByteCounts[i]);
        PutBe16(e + 8, coding);
    }
    return n ? WriteAll(f, t.data(), uint32_t(t.size()), kFormtekModule, __LINE__, true) : 0;
}

} // extern "C"
