// Numbers in either byte order: converters, and readers and writers on a handle checked
// against python3's struct.
#include "flr_testutil.h"

#include <cmath>
#include <cstring>

using namespace flrtest;

namespace {

// One number as text, with the python struct format that fixes its byte order ('<' low byte first,
// '>' high byte first) and its type. Both sides parse the same text, so the expected value does
// not depend on the code under test.
struct Num {
    const char* fmt; // struct format
    const char* text;
};

// Widths, signs and edges of every form the readers and writers handle.
const Num kNumbers[] = {
    {"<h", "0"},         {"<h", "-1"},         {"<h", "32767"},       {"<h", "-32768"},
    {"<h", "4660"},      {">h", "4660"},       {">h", "-2"},          {">h", "-32768"},
    {"<i", "305419896"}, {"<i", "-1"},         {"<i", "-2147483648"}, {">i", "305419896"},
    {">i", "-19088744"}, {">i", "2147483647"}, {"<d", "3.141592653589793"},
    {"<d", "-1e308"},    {"<d", "-0.0"},       {"<d", "2.2250738585072014e-308"},
    {">d", "6.02214076e23"}, {">d", "-0.5"},   {">f", "1.5"},         {">f", "-3.4028234663852886e38"},
    {"<f", "0.1"},       {"<f", "-7.25"},
};

// Gives a read handle over a copy of the order in which the bytes stand in the string; the caller
// closes it.
OBJ_Object* OpenBytes(const std::string& bytes) {
    OBJ_Object* h = nullptr;
    EXPECT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &h), 0);
    return h;
}

} // namespace

TEST(FlrByteOrder, Converters) {
    const uint8_t b[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(FLR_FromM32(b), 0x12345678u);
    EXPECT_EQ(FLR_FromI32(b), 0x78563412u);
    // The mask keeps the low 16 bits, so the comparison holds whether or not the converter's
    // result is sign-extended.
    EXPECT_EQ(FLR_FromM16(b) & 0xFFFF, 0x1234u);
    EXPECT_EQ(FLR_FromI16(b) & 0xFFFF, 0x3412u);
    // The high 16-bit word comes first, with the low byte first inside each word: 34 12 is 0x1234
    // and 78 56 is 0x5678.
    const uint8_t mid[] = {0x34, 0x12, 0x78, 0x56};
    EXPECT_EQ(FLR_FromMiddleEndian(mid), 0x12345678u);
    // A To form gives the file-order bytes: stored natively they read back in that order.
    uint32_t v = 0x12345678, swapped = FLR_ToM32(&v);
    EXPECT_EQ(memcmp(&swapped, b, 4), 0);

    // Denormals flush to the smallest normal double, whatever their sign; zero keeps its.
    struct {
        uint64_t bits, want;
    } flush[] = {{0x8000000000000001ull, 0x0010000000000000ull},
                 {0x000FFFFFFFFFFFFFull, 0x0010000000000000ull},
                 {0x8000000000000000ull, 0x8000000000000000ull},
                 {0x3FF0000000000000ull, 0x3FF0000000000000ull}};
    for (auto& c : flush) {
        uint8_t le[8];
        // The bytes are laid out by shifting, so the input is low byte first on a host of either
        // byte order.
        for (int i = 0; i < 8; ++i) le[i] = uint8_t(c.bits >> (8 * i));
        double d;
        FLR_FromIDouble(le, &d);
        uint64_t got;
        // The bits are compared rather than the doubles, because -0.0 == 0.0 would hide a lost
        // sign.
        memcpy(&got, &d, 8);
        EXPECT_EQ(got, c.want) << std::hex << c.bits;
    }

    // Microsoft binary format: exponent byte, sign bit 23, mantissa.
    struct {
        uint32_t mbf;
        float want;
    } mbf[] = {{0x81000000u, 1.0f}, {0x81800000u, -1.0f}, {0x84200000u, 10.0f},
               {0x7F000000u, 0.25f}, {0x00000000u, 0.0f}, {0x00123456u, 0.0f},
               {0x01400000u, 0.0f}};
    // Exponent 0x81 stands for 2^0. 0x84200000 has exponent 2^3 and mantissa 1.25, which makes 10.
    // A zero exponent means 0 whatever the mantissa says, and 0x01400000, 1.5 * 2^-128, is below
    // the normal float range and becomes 0 too.
    for (auto& c : mbf) {
        uint8_t le[4];
        for (int i = 0; i < 4; ++i) le[i] = uint8_t(c.mbf >> (8 * i));
        // Starts at a value no case expects, so a converter that leaves the output alone fails
        // even where 0 is wanted.
        float f = -99;
        EXPECT_EQ(FLR_FromFMSBIN(le, &f), 0);
        EXPECT_EQ(f, c.want) << std::hex << c.mbf;
    }
}

// Values packed by struct read back exactly; values written by our writers unpack in
// struct to the same numbers.
TEST(FlrByteOrder, AgreesWithPythonStruct) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    std::string table;
    for (const Num& n : kNumbers) table += std::string(n.fmt) + " " + n.text + "\n";
    WriteBytes(Path("nums.txt"), table);
    ASSERT_EQ(Peer({"pack", Path("nums.txt"), Path("nums.bin")}), 0);
    std::string packed = ReadBytes(Path("nums.bin"));

    OBJ_Object* in = OpenBytes(packed);
    OBJ_Object* out = nullptr;
    ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_WRITE, 0, &out), 0);
    // Both handles only move forward, so order matters: a value read or written with the wrong
    // width shifts the ones after it. Each pass adds to the output exactly as many bytes as it
    // takes from the input.
    for (const Num& n : kNumbers) {
        std::string f = n.fmt;
        SCOPED_TRACE(f + " " + n.text);
        if (f == "<h" || f == ">h") {
            int16_t v = 0, want = int16_t(strtol(n.text, nullptr, 0));
            ASSERT_EQ(f[0] == '<' ? FLR_ReadI16(in, &v) : FLR_ReadM16(in, &v), 0);
            EXPECT_EQ(v, want);
            EXPECT_EQ(f[0] == '<' ? FLR_WriteI16(out, v) : FLR_WriteM16(out, v), 2);
        } else if (f == "<i" || f == ">i") {
            int32_t v = 0, want = int32_t(strtoll(n.text, nullptr, 0));
            ASSERT_EQ(f[0] == '<' ? FLR_ReadI32(in, &v) : FLR_ReadM32(in, &v), 0);
            EXPECT_EQ(v, want);
            EXPECT_EQ(f[0] == '<' ? FLR_WriteI32(out, v) : FLR_WriteM32(out, v), 4);
        } else if (f == "<d") {
            double v = 0, want = strtod(n.text, nullptr);
            ASSERT_EQ(FLR_ReadIDouble(in, &v), 0);
            // Compared as bytes so that -0.0 has to keep its sign.
            EXPECT_EQ(memcmp(&v, &want, 8), 0) << v;
            EXPECT_EQ(FLR_WriteIDouble(out, v), 8);
        } else {
            // These forms are tested through the converters alone: the raw bytes are read,
            // converted in memory, and passed on unchanged to keep the output aligned with the
            // number list.
            uint8_t b[8];
            int w = f[1] == 'd' ? 8 : 4;
            ASSERT_EQ(FLR_Read(in, b, w), w);
            FLR_Write(out, b, w);
            if (f == ">d") {
                double v, want = strtod(n.text, nullptr);
                FLR_FromMDIEEE(b, &v);
                EXPECT_EQ(v, want);
            } else {
                float v, want = strtof(n.text, nullptr);
                if (f == ">f") FLR_FromMFIEEE(b, &v);
                else FLR_FromFIEEE(b, &v);
                EXPECT_EQ(v, want);
                uint8_t back[4];
                if (f == "<f") {
                    FLR_ToFIEEE(back, &v);
                    EXPECT_EQ(memcmp(back, b, 4), 0);
                }
            }
        }
    }
    // Everything consumed: a reader that read four bytes for a 16-bit value would not be.
    EXPECT_EQ(FLR_IsEof(in), 1);

    FLR_FileSpec s = Spec("ours.bin");
    FLR_Seek(out, 0, nullptr, FLR_SEEK_SET);
    std::string written = Drain(out);
    ASSERT_EQ(FLR_WriteFile(&s, written.data(), int32_t(written.size())), 0);
    std::string text;
    ASSERT_EQ(Peer({"unpack", Path("nums.txt"), Path("ours.bin")}, &text), 0);
    std::istringstream lines(text);
    for (const Num& n : kNumbers) {
        std::string got;
        std::getline(lines, got);
        std::string f = n.fmt;
        if (f.back() == 'd' || f.back() == 'f') {
            // A float has to be rounded before it is compared: 0.1 stored in four bytes is not the
            // double 0.1, but it does equal the double made from the float 0.1.
            double want = f.back() == 'd' ? strtod(n.text, nullptr) : double(strtof(n.text, nullptr));
            EXPECT_EQ(strtod(got.c_str(), nullptr), want) << f;
        } else {
            EXPECT_EQ(strtoll(got.c_str(), nullptr, 0), strtoll(n.text, nullptr, 0)) << f;
        }
    }
    FLR_Close(in);
    FLR_Close(out);
}

TEST(FlrByteOrder, ShortReadsAndSkips) {
    OBJ_Object* h = OpenBytes(std::string("\x01\x02\x03", 3));
    EXPECT_EQ(FLR_ReadI16(h, nullptr), 0); // skips two bytes
    int16_t v = 7;
    // One byte of the three is left after the skip, so the read fails and the variable keeps its
    // 7.
    EXPECT_EQ(FLR_ReadI16(h, &v), -1);
    EXPECT_EQ(v, 7);
    // Goes back to the start after a failed read, so what follows does not depend on where the
    // failure left the position.
    FLR_Seek(h, 0, nullptr, FLR_SEEK_SET);
    int32_t w = 0;
    EXPECT_EQ(FLR_ReadM32(h, &w), -1);
    double d;
    FLR_Seek(h, 0, nullptr, FLR_SEEK_SET);
    EXPECT_EQ(FLR_ReadIDouble(h, &d), -1);
    // From offset 1 the bytes 02 03 remain, just enough for one 16-bit value, which gives 0x0203
    // high byte first.
    FLR_Seek(h, 1, nullptr, FLR_SEEK_SET);
    int16_t m = 0;
    EXPECT_EQ(FLR_ReadM16(h, &m), 0);
    EXPECT_EQ(m, 0x0203);
    FLR_Close(h);
}
