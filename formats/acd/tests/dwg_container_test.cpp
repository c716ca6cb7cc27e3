// The R2004 container's page decompressor: the stream's edge cases as a table, and a round trip
// through dwgmake.py's compressor (literal runs of every length form, near, two-byte and far
// back-references, overlapping runs) back to each page's source bytes.
#include "acd_test_env.h"
#include "dwg/cbuffer.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kAbcd = {'A', 'B', 'C', 'D'};

// 0x4004 distinct-ish bytes, and the literal run that writes them (0x00, then the extended
// length of 0x4004 - 18 as zeros of 255 each and the rest).
Bytes FarBytes() {
    Bytes b(0x4004);
    // The i / 251 term shifts the pattern, which would otherwise repeat every 256 bytes and hide a
    // wrong offset.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7 + i / 251);
    return b;
}
Bytes FarLiterals() {
    Bytes s = {0x00};
    uint32_t n = 0x4004 - 18;
    // 16388 - 18 = 16370 gives 64 zeros and a last byte of 50. The test is > and not >=, because a
    // final byte of 0 would be read as another 255.
    for (; n > 255; n -= 255) s.push_back(0);
    s.push_back(uint8_t(n));
    const Bytes b = FarBytes();
    s.insert(s.end(), b.begin(), b.end());
    return s;
}

TEST(DwgContainer, DecompressionEdgeCases) {
    const Bytes nineteen(19, 'x');
    // Reading the streams: 0x01 writes 1 + 3 = 4 literals, 0x28 copies 8 + 2 = 10 bytes, and 0x11
    // ends the page. At offset 1 each copied byte is the one just written, so the copy must run
    // byte by byte.
    struct Case {
        const char* what;
        Bytes stream;
        // The two kinds of copy meet the capacity differently: after ABCD an overlapping run of 10
        // is cut to 4 at capacity 8 and succeeds, while a plain copy of 3 needs 7 bytes and fails
        // at capacity 6.
        int32_t capacity;
        int32_t result;
        Bytes output;   // the bytes written (the rest of the capacity zero)
    } cases[] = {
        {"first byte 0x00: 18 + extended length literals", Cat({{0x00, 0x01}, nineteen, {0x11}}), 64, 0, nineteen},
        {"offset 1, length 10 repeats the last byte", Cat({{0x01}, kAbcd, {0x28, 0x00, 0x00, 0x11}}), 64, 0,
         Cat({kAbcd, Bytes(10, 'D')})},
        {"near match of the short form", Cat({{0x01}, kAbcd, {0x4C, 0x00, 0x11}}), 64, 0, Cat({kAbcd, {'A', 'B', 'C'}})},
        {"a match's low bits carry the next literals", Cat({{0x01}, kAbcd, {0x4D, 0x00, 'Z', 0x11}}), 64, 0,
         Cat({kAbcd, {'A', 'B', 'C', 'Z'}})},
        {"an early 0x11 ends the page", Cat({{0x01}, kAbcd, {0x11, 0x28, 0x00, 0x00}}), 64, 0, kAbcd},
        {"an offset beyond the output fails", Cat({{0x01}, kAbcd, {0x28, 0x10, 0x00, 0x11}}), 64, -1, {}},
        {"a literal run past the capacity fails", Cat({{0x01}, kAbcd, {0x11}}), 3, -1, {}},
        {"an extended length past the source fails", {0x00, 0x00, 0x00}, 64, -1, {}},
        {"an extended match length past the source fails", Cat({{0x01}, kAbcd, {0x20, 0x00}}), 64, -1, {}},
        {"a block copy past the capacity fails", Cat({{0x01}, kAbcd, {0x4C, 0x00, 0x11}}), 6, -1, {}},
        {"an overlapping run stops at the capacity", Cat({{0x01}, kAbcd, {0x28, 0x00, 0x00, 0x11}}), 8, 0,
         Cat({kAbcd, Bytes(4, 'D')})},
        {"an opcode below 0x10 after literals has a negative length", Cat({{0x01}, kAbcd, {0x4D, 0x00, 'Z', 0x05, 0x00}}),
         64, -1, {}},
        {"a far match reaches past 0x4000 back", Cat({FarLiterals(), {0x12, 0x08, 0x00, 0x11}}), 0x4100, 0,
         Cat({FarBytes(), {FarBytes()[2], FarBytes()[3], FarBytes()[4], FarBytes()[5]}})},
        {"an empty stream writes nothing", {}, 16, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with 0xEE so that the zeros expected behind the output must come from the
        // decompressor.
        std::vector<uint8_t> out(size_t(c.capacity), 0xEE);
        // No case expects -7, so a success that leaves the count unset is caught, even for the
        // empty stream.
        int32_t written = -7;
        EXPECT_EQ(cBuffer_Decompress(c.stream.data(), int32_t(c.stream.size()), out.data(), c.capacity, &written), c.result);
        // After a failure neither the buffer nor the count is checked.
        if (c.result != 0) continue;
        // Must stop the test on a mismatch, as the count bounds the range built next.
        ASSERT_EQ(written, int32_t(c.output.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), c.output);
        for (size_t i = size_t(written); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    }
}

TEST(DwgContainer, MadePagesDecompressToTheirSources) {
    const std::string dir = acdtest::SharedDir() + "/pages";
    std::filesystem::create_directories(dir);
    // The shell prints the exit status after the script's own output, so any message as well as a
    // nonzero status breaks the comparison.
    ASSERT_EQ(acdtest::Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dwgmake.py pages '" + dir + "' 2>&1; echo $?"), "0\n");
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Each page is a pair, name.src with the plain bytes and name.z with the compressed ones;
        // the loop goes by the first.
        if (entry.path().extension() != ".src") continue;
        SCOPED_TRACE(entry.path().stem().string());
        const std::string src = acdtest::ReadAll(entry.path().string());
        const std::string z = acdtest::ReadAll(dir + "/" + entry.path().stem().string() + ".z");
        std::vector<uint8_t> out(0x7400, 0xEE);
        int32_t written = 0;
        ASSERT_EQ(cBuffer_Decompress(reinterpret_cast<const uint8_t*>(z.data()), int32_t(z.size()), out.data(),
                                     int32_t(out.size()), &written),
                  0);
        ASSERT_EQ(written, int32_t(src.size()));
        EXPECT_EQ(std::string(out.begin(), out.begin() + written), src);
        // Every page but the random one is smaller compressed.
        if (entry.path().stem() != "noise") EXPECT_LT(z.size(), src.size());
        ++pages;
    }
    // Without this count an empty directory would pass with nothing decompressed.
    EXPECT_EQ(pages, 6);
}

} // namespace
