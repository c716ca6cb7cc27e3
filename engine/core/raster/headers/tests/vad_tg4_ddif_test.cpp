// The VAD, TG4 and DDIF headers: golden bytes of the writers, round trips through the
// readers, and hostile headers that must fail with the format's code.
#include "hel_testutil.h"

#include <cstring>

#include "raster/headers/vad_internal.h"
#include "vx/flr.h"
#include "vx/rmm.h"

using namespace heltest;

namespace {

// The attributes of a written VAD block, decoded by tag: id -> (kind, bytes of the value).
std::map<int, std::pair<int, std::string>> Tags(const std::string& file) {
    // A separate small decoder, so the writer is not checked only by its own reader. A repeated id
    // keeps the last value, and a file shorter than the 14 bytes before the attributes gives an
    // empty map.
    std::map<int, std::pair<int, std::string>> out;
    if (file.size() < 14) return out;
    const size_t count = uint8_t(file[11]);
    size_t at = 14;
    for (size_t i = 0; i < count && at < file.size(); ++i) {
        const uint8_t tag = uint8_t(file[at++]);
        // The top two bits are the kind and the low six the id: 0x4A is kind 1, id 10, and 0x8D is
        // kind 2, id 13.
        const int kind = tag >> 6, id = tag & 0x3F;
        // Kinds 0, 1 and 2 have fixed lengths of 1, 4 and 8 bytes. Kind 3 carries a length byte,
        // which must be consumed here before the value is cut out.
        const size_t n = kind == 0 ? 1 : kind == 1 ? 4 : kind == 2 ? 8 : uint8_t(file[at++]);
        out[id] = {kind, file.substr(at, n)};
        at += n;
    }
    return out;
}

// Packs each number into the given count of bytes, most significant first: Be({204, 196}, 2) is 00
// CC 00 C4. Higher bits are dropped, so 70000 needs the 4-byte form.
std::string Be(std::initializer_list<uint32_t> v, int bytes) {
    std::string s;
    for (uint32_t x : v)
        for (int i = bytes - 1; i >= 0; --i) s.push_back(char(uint8_t(x >> (8 * i))));
    return s;
}

TEST(VadHeader, WriterCodesResolutionSizeAndOrientation) {
    OpenLib();
    // In the rows with equal resolutions the code is dpi / 100 * 16 + 1: 300 gives 49, 200 gives
    // 33, 800 gives 129. 204 x 196 needs the exact pair in attribute 11 beside its code. Width
    // 70000 does not fit 16 bits, hence size kind 2. Without rotation and mirroring no orientation
    // is written.
    struct Case {
        double xres, yres;
        uint32_t width, lines;
        int32_t rotation, mirror;
        int code;                  // attribute 6
        bool pairOf11;
        int sizeKind;              // attribute 10's kind
        int orientation;           // attribute 4, -1 absent
    } cases[] = {
        {300, 300, 2550, 3300, 0, 0, 49, false, 1, -1},
        {204, 196, 1728, 2200, 0, 0, 1, true, 1, -1},
        {200, 100, 1728, 1100, 0, 0, 241, false, 1, -1},
        {200, 200, 70000, 10, 90, 1, 33, false, 2, 5},
        {800, 800, 5000, 7000, 270, 0, 129, false, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        NewHeader n;
        Header* h = n.h();
        h->format = 15104 | 53;
        h->xres = c.xres;
        h->yres = c.yres;
        h->imageWidth = c.width;
        h->imageLength = c.lines;
        h->rotation = c.rotation;
        h->mirror = c.mirror;
        h->stripOffsets[0] = 40;
        h->stripByteCounts[0] = 1234;
        // Starts at a value that is not success, so a result that was never stored cannot pass.
        int32_t r = -9;
        const std::string file = Written(vad_WriteHeader, h, &r);
        ASSERT_EQ(r, 0);
        ASSERT_GE(file.size(), 14u);
        // The explicit length keeps the embedded zero bytes. Six signature bytes are followed by
        // the block's offset, 10, as four bytes with the most significant first.
        EXPECT_EQ(file.substr(0, 10), std::string("VAD0 B\0\0\0\x0a", 10));
        EXPECT_EQ(uint8_t(file[10]), 4);
        auto tags = Tags(file);
        EXPECT_EQ(tags[6].second, std::string(1, char(c.code)));
        EXPECT_EQ(tags.count(11), c.pairOf11 ? 1u : 0u);
        if (c.pairOf11) EXPECT_EQ(tags[11].second, Be({204, 196}, 2));
        EXPECT_EQ(tags[10].first, c.sizeKind);
        EXPECT_EQ(tags[10].second, c.sizeKind == 1 ? Be({c.width, c.lines}, 2) : Be({c.width, c.lines}, 4));
        // The image data's place is always the 8-byte form, so a rewrite keeps the length.
        EXPECT_EQ(tags[13].first, 2);
        EXPECT_EQ(tags[13].second, Be({40, 1234}, 4));
        EXPECT_EQ(tags.count(4), c.orientation < 0 ? 0u : 1u);
        if (c.orientation >= 0) EXPECT_EQ(uint8_t(tags[4].second[0]), c.orientation);

        // The file read back: the writer's data offset points past the block here.
        std::string whole = file + std::string(1234 + 40, '\0');
        Direct back(vad_ReadHeader, whole);
        ASSERT_EQ(back.result, 0);
        Header* b = HEL_Data(back.obj);
        EXPECT_EQ(b->format, 15104 | 53);
        EXPECT_EQ(b->imageWidth, c.width);
        EXPECT_EQ(b->imageLength, c.lines);
        // For 204 x 196 this holds only if the reader takes the exact pair from attribute 11.
        EXPECT_EQ(b->xres, c.xres);
        EXPECT_EQ(b->yres, c.yres);
        EXPECT_EQ(b->rotation, c.rotation);
        EXPECT_EQ(b->mirror, c.mirror);
        EXPECT_EQ(b->stripOffsets[0], 40u);
        EXPECT_EQ(b->stripByteCounts[0], 1234u);
    }
}

// A VAD file of hand-made attributes.
std::string Vad(const std::string& attributes, int count, uint32_t dataBytes = 16) {
    // The layout is the signature and block offset (10 bytes), the byte 4, the attribute count,
    // the block length in 2 bytes, the attributes, then zeros as image data. The count is a
    // parameter of its own, so a test can make it disagree with the attributes.
    std::string s("VAD0 B\0\0\0\x0a", 10);
    s.push_back(4);
    s.push_back(char(count));
    s += Be({uint32_t(attributes.size())}, 2);
    s += attributes;
    return s + std::string(dataBytes, '\0');
}

TEST(VadHeader, ReaderTakesKindsSkipsUnknownIdsAndRefusesBadBlocks) {
    OpenLib();
    // The tag byte is 0x4A: kind 1, id 10, with 100 and 50 as 2-byte numbers. The next one is
    // 0x8D: kind 2, id 13, with offset 10 and length 8 in 4 bytes each.
    const std::string size = std::string(1, char(0x40 | 10)) + Be({100, 50}, 2);
    const std::string data = std::string(1, char(0x80 | 13)) + Be({10, 8}, 4);
    // Orientation 5, grey and negative photometric flags, PackBits, 8 bits: unknown ids 2
    // (a text) and 1+64 (an extended id) are skipped.
    const std::string extra = std::string("\xC2\x03" "abc", 5) + std::string("\x01\x05\x07", 3) +
                              std::string(1, char(4)) + "\x05" + std::string(1, char(5)) + "\x82" +
                              std::string(1, char(3)) + "\x02" + std::string(1, char(0x40 | 12)) + Be({8, 1}, 2);
    // The count is 8: size, data and six in extra, where the three bytes of the extended id count
    // as one attribute.
    Direct good(vad_ReadHeader, Vad(size + data + extra, 8, 16));
    ASSERT_EQ(good.result, 0);
    Header* h = HEL_Data(good.obj);
    EXPECT_EQ(h->format, 15104 | 12);
    EXPECT_EQ(h->rotation, 90);
    EXPECT_EQ(h->mirror, 1);
    EXPECT_EQ(h->negative, 1);
    EXPECT_EQ(h->colours->bits, 8);
    EXPECT_EQ(h->colours->greyKind, 1);
    // No attribute 6 or 11 is in this block, so 200 is what the reader assumes by itself.
    EXPECT_EQ(h->xres, 200);
    EXPECT_EQ(good.size, 10);

    // Each row breaks one rule. In the cut attribute only 5 of its 9 bytes belong to the block,
    // but zeros follow in the file, so a reader that checks just the file's end would read on and
    // miss the error.
    struct Bad {
        const char* name;
        std::string file;
    } bad[] = {
        {"short signature", std::string("VAD0 B\0", 7)},
        {"block past the file", std::string("VAD0 B\0\0\0\x0a\x04\x02\x00\x40", 14)},
        {"attribute past the block", Vad(size + data.substr(0, 5), 2)},
        {"more attributes than the block holds", Vad(size + data, 5)},
        {"no size", Vad(data, 1)},
        {"data past the file", Vad(size + std::string(1, char(0x80 | 13)) + Be({10, 4096}, 4), 2)},
        {"depth 3 x 3", Vad(size + data + std::string(1, char(0x40 | 12)) + Be({3, 3}, 2), 3)},
        {"block offset beyond", std::string("VAD0 B\xff\xff\xff\xff", 10) + std::string(8, '\0')},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Direct d(vad_ReadHeader, b.file);
        EXPECT_EQ(d.result, -2413);
    }
}

TEST(VadHeader, ResolutionCodeReplacesAResolutionText) {
    // A resolution (id 11) given as a text, then the resolution code (id 6): the code's
    // pair takes the slot and the text is freed.
    OpenLib();
    // 0xCB is kind 3, id 11, with a length of 4. The literal is split after \x04 because a hex
    // escape runs on through hex digits and would swallow "abcd".
    const std::string block = std::string("\xCB\x04" "abcd", 6) + std::string(1, char(6)) + std::string(1, char(33));
    int32_t before = 0, allocations = 0, peak = 0, r1 = 0, r2 = 0;
    RMM_GetRMMStatistics(&before, &allocations, &peak, &r1, &r2);
    {
        vx::vad::Attributes a;
        // The block goes in without the 14 bytes that precede it in a file, so the count of 2 is
        // passed separately.
        ASSERT_EQ(vx::vad::ReadAttributes(reinterpret_cast<const uint8_t*>(block.data()), block.size(), 2, &a), 0);
        // Code 33 stands for 200, and the slot changes from text to integer, so nothing would
        // point to the old text any more if it had not been freed.
        EXPECT_EQ(a.slots[11].kind, vx::vad::kInteger);
        EXPECT_EQ(a.slots[11].first, 200u);
        EXPECT_EQ(a.slots[11].text, nullptr);
        // Releases what the slots still hold before the second reading of the statistics;
        // otherwise a difference would not prove that the replaced text leaked.
        a.Clear();
    }
    int32_t after = 0;
    RMM_GetRMMStatistics(&after, &allocations, &peak, &r1, &r2);
    EXPECT_EQ(after, before);
}

// A TG4 file of lines x width with one tile entry a tile, each tile `bytes` long.
std::string Tg4(uint32_t lines, uint32_t width, uint16_t bytes, int badEntry = -1, uint16_t badValue = 0,
                bool badNumber = false) {
    // Builds a 128-byte header, a table of 4-byte entries (tile number, byte count) and
    // zero-filled tiles. Two-byte fields have the low byte first: 300 is stored as 44, 1.
    std::string s(128, '\0');
    s[0] = char(128);
    s[4] = char(lines & 0xFF);
    s[5] = char(lines >> 8);
    // The width is stored in whole bytes: 1000 pixels are 125. A width that is not a multiple of 8
    // would come back rounded up.
    s[6] = char(((width + 7) / 8) & 0xFF);
    s[7] = char(((width + 7) / 8) >> 8);
    s[36] = 4;
    s[38] = char(300 & 0xFF);
    s[39] = char(300 >> 8);
    // Tiles are 512 x 512 and partly filled ones count: 1000 x 1000 gives 2 x 2 = 4.
    const uint32_t n = ((lines + 511) / 512) * ((width + 511) / 512);
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t number = uint16_t(i), count = bytes;
        // Damages one field of one entry, the number or the count as badNumber says. With the
        // default of -1 no entry matches.
        if (int(i) == badEntry) (badNumber ? number : count) = badValue;
        s.push_back(char(number & 0xFF));
        s.push_back(char(number >> 8));
        s.push_back(char(count & 0xFF));
        s.push_back(char(count >> 8));
    }
    return s + std::string(size_t(n) * bytes, '\0');
}

TEST(Tg4Header, TilesAndRoundTrip) {
    OpenLib();
    Direct d(tg4_ReadHeader, Tg4(1000, 1000, 20));
    ASSERT_EQ(d.result, 0);
    Header* h = HEL_Data(d.obj);
    EXPECT_EQ(h->format, 12032 | 24);
    EXPECT_EQ(h->stripCount, 4u);
    // length and width cover the whole tiles, 2 x 512 = 1024, while imageLength and imageWidth
    // keep the real 1000.
    EXPECT_EQ(h->length, 1024);
    EXPECT_EQ(h->width, 1024);
    EXPECT_EQ(h->imageLength, 1000u);
    EXPECT_EQ(h->imageWidth, 1000u);
    EXPECT_EQ(h->xres, 300);
    // The tiles begin after the header and four table entries of 4 bytes, at 144. Tile 3 follows
    // three tiles of 20 bytes, at 204.
    EXPECT_EQ(h->stripOffsets[0], 128u + 16u);
    EXPECT_EQ(h->stripOffsets[3], 128u + 16u + 60u);
    // Written again from the record: the same header and table.
    int32_t r = -9;
    const std::string again = Written(tg4_WriteHeader, h, &r);
    ASSERT_EQ(r, 0);
    // Only the first 40 bytes of the header are compared; they include the size, the byte at 36
    // and the resolution at 38. The table is compared in full on the next line.
    EXPECT_EQ(again.substr(0, 128 + 16).substr(0, 40), Tg4(1000, 1000, 20).substr(0, 40));
    EXPECT_EQ(again.substr(128, 16), Tg4(1000, 1000, 20).substr(128, 16));
    // The 16-bit fields refuse what they cannot hold.
    h->stripByteCounts[1] = 0x8000;
    EXPECT_EQ(Written(tg4_WriteHeader, h, &r).size(), 0u);
    EXPECT_EQ(r, -1);
    // Cut to 16 bits this would be 4464, a count that looks valid and would misplace the tiles
    // after it.
    h->stripByteCounts[1] = 70000;
    Written(tg4_WriteHeader, h, &r);
    EXPECT_EQ(r, -1);
}

TEST(Tg4Header, HostileTablesFailWithTheirCodes) {
    OpenLib();
    // A tile number out of range or a reserved count gives -1, the other faults give -2404. A cut
    // at 140 leaves three of the four table entries; a cut at 160 leaves the table whole but only
    // 16 of the 80 tile bytes.
    struct Bad {
        const char* name;
        std::string file;
        int32_t code;
    } bad[] = {
        {"tile number 4 of 4", Tg4(1000, 1000, 20, 2, 4, true), -1},
        {"reserved byte count", Tg4(1000, 1000, 20, 1, 0x8000), -1},
        {"empty tile", Tg4(1000, 1000, 20, 3, 0), -2404},
        {"short header", std::string(100, '\0'), -2404},
        {"table past the file", Tg4(1000, 1000, 20).substr(0, 140), -2404},
        {"tiles past the file", Tg4(1000, 1000, 20).substr(0, 160), -2404},
        {"not G4", [] { std::string s = Tg4(512, 512, 8); s[36] = 3; return s; }(), -2404},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Direct d(tg4_ReadHeader, b.file);
        EXPECT_EQ(d.result, b.code);
    }
}

// BER pieces: a constructed element with indefinite length, a primitive one.
std::string C(uint8_t tag, const std::string& body) { return std::string{char(tag), char(0x80)} + body + std::string(2, '\0'); }
// Lengths below 128 take one byte. Longer ones take 0x82 and two bytes, most significant first:
// 200 becomes 82 00 C8. That covers values up to 65535 bytes.
std::string P(uint8_t tag, const std::string& value) {
    std::string s(1, char(tag));
    if (value.size() < 128) s.push_back(char(value.size()));
    else s += std::string{char(0x82), char(value.size() >> 8), char(value.size() & 0xFF)};
    return s + value;
}
std::string I(uint8_t tag, uint32_t v) { return P(tag, Be({v}, 4)); }

std::string Ddif(uint32_t compression, uint32_t width, uint32_t lines, const std::string& data) {
    const std::string descriptor = C(0xA0, I(0x80, 1) + I(0x81, 2) + P(0x82, "doc"));
    const std::string segment = C(0x62, C(0xA3, P(0x82, "$I") + C(0xB6, P(0x80, "x"))));
    // The line length is given in bits and padded to whole bytes: width 300 becomes 304.
    const std::string group = C(0xA0, I(0x81, width) + I(0x82, lines) + I(0x83, compression) + I(0x86, 1) +
                                          I(0x87, (width + 7) / 8 * 8) + C(0xAA, I(0x80, 0)));
    const std::string image = C(0x71, std::string{char(0x30), char(0x80)} + group + P(0x81, data));
    // FF FF 7F is a single long-form BER tag and 80 its indefinite length; these are the four
    // bytes that the test expects as raw header size.
    return std::string("\xFF\xFF\x7F\x80", 4) + descriptor + C(0xA2, segment + image);
}

TEST(DdifHeader, ImageElementAndBoundedLengths) {
    OpenLib();
    const std::string data(200, '\x55');
    const std::string file = Ddif(5, 300, 40, data);
    Direct d(ddif_ReadHeader, file);
    ASSERT_EQ(d.result, 0);
    Header* h = HEL_Data(d.obj);
    // Compression 5 in the file maps to 3 in the low byte of the format, and 2 maps to 11 in the
    // second file below.
    EXPECT_EQ(h->format, 15872 | 3);
    EXPECT_EQ(h->imageWidth, 300u);
    EXPECT_EQ(h->imageLength, 40u);
    // From the padded line of 304 bits, 304 / 8 = 38; the 300 visible pixels alone would be 37.5
    // bytes.
    EXPECT_EQ(h->bytesPerLine, 38u);
    EXPECT_EQ(h->stripByteCounts[0], 200u);
    // The offset must point behind the tag and length of the data element. With 200 bytes that
    // length is in the long form, so a reader that assumes one length byte would be off.
    EXPECT_EQ(file.substr(h->stripOffsets[0], 200), data);
    // The raw header stays the 4 bytes it was given room for.
    EXPECT_EQ(d.size, 4);
    Direct raw(ddif_ReadHeader, Ddif(2, 64, 8, std::string(64, '\0')));
    EXPECT_EQ(HEL_Data(raw.obj)->format, 15872 | 11);
    // A data length past the file is held to the file; a cut or foreign file keeps defaults.
    std::string cut = file.substr(0, file.size() - 150);
    Direct held(ddif_ReadHeader, cut);
    ASSERT_EQ(held.result, 0);
    // Added in 64 bits, so a huge offset or count cannot wrap around and slip under the limit.
    EXPECT_LE(uint64_t(HEL_Data(held.obj)->stripOffsets[0]) + HEL_Data(held.obj)->stripByteCounts[0], cut.size());
    // In turn: nothing at all, nested elements that never close, a length of 5 with no bytes
    // behind it, and a length byte 0xA0 that promises 32 more length bytes.
    for (const std::string& junk : {std::string(), std::string("\xFF\xFF\x7F\x80\xA0\x80\xA0\x80", 8),
                                    std::string("\xFF\xFF\x7F\x80\xA0\x05", 6), std::string(3, '\xA0')}) {
        Direct j(ddif_ReadHeader, junk);
        // Such input is not an error for this reader; an image width of 0 is the sign that no
        // image was found.
        EXPECT_EQ(j.result, 0);
        EXPECT_EQ(HEL_Data(j.obj)->imageWidth, 0u);
    }
}

TEST(CoreHeaders, RegisteredInTheLibrary) {
    OpenLib();
    for (int32_t family : {15104, 12032, 15872}) {
        const HEL_FORMAT* f = hel_FindFormat(family);
        ASSERT_NE(f, nullptr) << family;
        EXPECT_NE(f->reader, nullptr);
        // Compares two truths, so it fails both if 15872 gains a writer and if one of the other
        // two families loses its own.
        EXPECT_EQ(f->writer == nullptr, family == 15872);
    }
}

} // namespace
