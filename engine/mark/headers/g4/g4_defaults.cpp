// The template headers of the Group 4 document and engineering families, built at compile
// time: what a header converted to one of these formats starts from.
#include <array>

#include "g4_headers.h"

namespace vx::mark::hdr {
namespace {

// Builds each format's starting bytes in constant expressions and exposes them as pointer and size
// pairs. The helpers place numbers and text into zero-filled arrays, so a byte not set explicitly
// is zero. Offsets stored inside a template must agree with where its other parts are placed,
// since nothing here derives one from the other.
constexpr void Be32At(std::array<uint8_t, 520>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24), b[at + 1] = uint8_t(v >> 16), b[at + 2] = uint8_t(v >> 8), b[at + 3] = uint8_t(v);
}
// The terminating zero is not copied. Text that runs past the array stops the build, because the
// arrays are constant expressions.
template <size_t N> constexpr void Text(std::array<uint8_t, N>& b, size_t at, const char* s) {
    for (size_t i = 0; s[i]; ++i) b[at + i] = uint8_t(s[i]);
}
template <size_t N> constexpr void Le(std::array<uint8_t, N>& b, size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

constexpr std::array<uint8_t, 128> kC4Bytes{};
// The first four bytes are the magic that ReadImage in filenet.cpp tests, high byte first.
constexpr std::array<uint8_t, 40> kFileNetBytes = [] {
    std::array<uint8_t, 40> b{};
    b[0] = 0x12, b[1] = 0x34, b[2] = 0x56, b[3] = 0x78;
    return b;
}();
constexpr std::array<uint8_t, 8> kBandedBytes{};
constexpr std::array<uint8_t, 1> kGenericG4Bytes{};

// 198.99 as a big-endian IEEE double.
constexpr uint64_t k19899 = 0x4068DFAE147AE148ull;
constexpr std::array<uint8_t, 520> kFormtekBytes = [] {
    std::array<uint8_t, 520> b{};
    Text(b, 1, "HM_");
    Text(b, 9, "FD_");
    Text(b, 32, "198.99-esize");
    // The offsets form the path helftk_ReadHeader follows: 60 leads to the descriptor at 256,
    // whose field at 260 leads to the image record at 428. That record is 92 bytes long and ends
    // at 520, just where the tile records begin.
    Be32At(b, 60, 256);
    Text(b, 257, "AR_");
    Be32At(b, 260, 428);
    b[428] = 6;
    Text(b, 429, "RI_");
    Be32At(b, 432, 4);
    // Both resolutions, at 8 and 16 within the image record, high word first.
    for (size_t at : {436u, 444u}) {
        Be32At(b, at, uint32_t(k19899 >> 32));
        Be32At(b, at + 4, uint32_t(k19899));
    }
    // At 512 by 512, this size makes 18 tiles across and 14 down, 252 in all.
    Be32At(b, 492, 8756);
    Be32At(b, 496, 6766);
    Be32At(b, 500, 512);
    Be32At(b, 504, 512);
    Be32At(b, 516, 1);
    return b;
}();

constexpr std::array<uint8_t, 2520> kHirfBytes = [] {
    std::array<uint8_t, 2520> b{};
    Text(b, 0, "CADC/KR RST     0300");
    Text(b, 20, "02/02/94");
    Le(b, 272, 2368, 4);
    Le(b, 280, 2368, 4);
    Text(b, 1024, "_MANAGE");
    Text(b, 1088, "_LAYER0");
    for (size_t i = 2304; i < 2368; ++i) b[i] = 0xFF;
    // The fields at 272 and 280 hold this same number, so moving the block means changing them
    // too.
    constexpr size_t p = 2368;
    Le(b, p + 74, 1, 2);
    Le(b, p + 84, 200, 2);
    Le(b, p + 86, 200, 2);
    Le(b, p + 88, 32, 2);
    Le(b, p + 90, 32, 2);
    Le(b, p + 112, 400, 4);
    Le(b, p + 116, 320, 4);
    Le(b, p + 128, 3, 2);
    return b;
}();

constexpr std::array<uint8_t, 1024> kIntergraphBytes = [] {
    std::array<uint8_t, 1024> b{};
    const uint8_t start[8] = {0x08, 0x09, 0xFE, 0x01, 0x18, 0x00, 0x03, 0x00};
    for (size_t i = 0; i < 8; ++i) b[i] = start[i];
    // Stored in two's complement, low byte first: 38 FF.
    Le(b, 192, uint16_t(-200), 2);
    b[511] = 0x02;
    return b;
}();
constexpr std::array<uint8_t, 296> kIg4Bytes{};

// A one-strip file: 17 entries at 10, the rationals at 220 and 228, the text at 236 and
// the image data from 248.
constexpr std::array<uint8_t, 256> kNifBytes = [] {
    std::array<uint8_t, 256> b{};
    Text(b, 0, "IIN1");
    Le(b, 4, 10, 4);
    Le(b, 10, 17, 2);
    struct E {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // The tags ascend, as TIFF directories require. Types 5 and 2 do not fit the four-byte value
    // field, so their values are offsets: the 12 text bytes at 236 end at 248, where the strip
    // starts. The rows per strip of 0xFFFFFFFF keep the image in one strip whatever its length.
    const E entries[17] = {{254, 4, 1, 0},   {255, 3, 1, 1},   {256, 4, 1, 0},   {257, 4, 1, 0},   {258, 3, 1, 1},
                           {259, 3, 1, 4},   {262, 3, 1, 0},   {273, 4, 1, 248}, {274, 3, 1, 1},   {277, 3, 1, 1},
                           {278, 4, 1, 0xFFFFFFFFu}, {279, 4, 1, 0}, {282, 5, 1, 220}, {283, 5, 1, 228}, {293, 4, 1, 0},
                           {296, 3, 1, 2},   {305, 2, 12, 236}};
    for (size_t i = 0; i < 17; ++i) {
        const size_t at = 12 + 12 * i;
        Le(b, at, entries[i].tag, 2);
        Le(b, at + 2, entries[i].type, 2);
        Le(b, at + 4, entries[i].count, 4);
        Le(b, at + 8, entries[i].value, 4);
    }
    // The 17 entries of 12 bytes end at 216; a zero here means no further directory.
    Le(b, 216, 0, 4);
    Le(b, 220, 200, 4);
    Le(b, 224, 1, 4);
    Le(b, 228, 200, 4);
    Le(b, 232, 1, 4);
    Text(b, 236, "VEXILOR");
    return b;
}();

} // namespace

// The extern declarations in g4_headers.h give these constants external linkage, which const would
// otherwise deny them. Each size must equal the length of its array.
const HEL_DefaultHeader kC4Default{128, kC4Bytes.data()};
const HEL_DefaultHeader kFileNetDefault{40, kFileNetBytes.data()};
const HEL_DefaultHeader kBandedDefault{8, kBandedBytes.data()};
const HEL_DefaultHeader kGenericG4Default{1, kGenericG4Bytes.data()};
const HEL_DefaultHeader kFormtekDefault{520, kFormtekBytes.data()};
const HEL_DefaultHeader kHirfDefault{2520, kHirfBytes.data()};
const HEL_DefaultHeader kIntergraphDefault{1024, kIntergraphBytes.data()};
const HEL_DefaultHeader kIg4Default{296, kIg4Bytes.data()};
const HEL_DefaultHeader kNifDefault{256, kNifBytes.data()};

} // namespace vx::mark::hdr
