// The DWG readers' probes, release table and state blocks, and the bit stream's field
// readers under both rule sets, as tables of byte strings.
#include "dwg_bit_writer.h"
#include "dwg/dwg13prs_state.h"
#include "dwg/dwgparse.h"
#include "dwg/dwgparse_releases.h"
#include "driver/acd_dwg_readers.h"
#include "vx/flr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A memory file over the bytes, closed on scope exit.
struct MemoryFile {
    // Stays null until an open succeeds, which is what the destructor tests and what the probe
    // table asserts before using the file.
    OBJ_Object* handle = nullptr;
    explicit MemoryFile(const Bytes& b) {
        FLR_OpenMemory(b.data(), FLR_READ | FLR_RANDOM, int32_t(b.size()), &handle);
    }
    ~MemoryFile() {
        if (handle) FLR_Close(handle);
    }
};

// A path that cannot be opened gives an empty vector instead of an error, so callers tell a
// missing file by its size.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string t = s.str();
    return Bytes(t.begin(), t.end());
}

// The first 25 bytes of a bit-stream file: version, byte 11 and the locator count.
Bytes Header25(const char* version, uint8_t maintenance, uint32_t locators) {
    // Bytes not set here stay zero. The locator count goes in low byte first, so 0x01010105
    // becomes 05 01 01 01 at bytes 21 to 24.
    Bytes b(25, 0);
    memcpy(b.data(), version, 6);
    b[11] = maintenance;
    for (int i = 0; i < 4; ++i) b[21 + i] = uint8_t(locators >> (8 * i));
    return b;
}

// One file and what the three probes must say about it. The last three fields are compared just
// after a probe that returned 0, so rows refused by all three leave them at zero or null.
struct ProbeRow {
    const char* what;
    Bytes file;
    int32_t r13, r14, r2000;   // 0 recognised, -1 not
    // Compared when r2000 is 0; the R13 and R14 rows carry 0 here as a filler.
    int32_t release;           // R2000 probe's release out
    uint16_t versionCode;
    const char* name;
    uint32_t formatId;
};

// Each row's file is opened once and put through the R13, R14 and R2000 probes in turn, so a row
// shows both who accepts a file and that the others refuse it. The release details are read from
// the reader's state straight after the probe that accepted.
TEST(DwgProbes, ProbesAndReleasesAsOneTable) {
    acd::ResetDwgReaders();
    dwg_JoinReaders();
    std::vector<ProbeRow> rows;
    for (int i = 1; i <= 5; ++i) {
        const std::string path = "/usr/share/z88/b16step" + std::to_string(i) + ".dwg";
        Bytes b = FileBytes(path);
        // A missing sample reads as empty and lands here too. The skip ends the whole test,
        // including the rows below that need no sample file.
        if (b.size() < 25) GTEST_SKIP() << "z88-data is not installed";
        rows.push_back({"b16step", b, -1, -1, 0, 2000, 7, " r15", 0x28260000});
    }
    // The release table knows this version as code 8, yet none of the three probes may accept it.
    rows.push_back({"AC1018", FileBytes("/usr/share/z88/b16_n.dwg"), -1, -1, -1, 0, 0, nullptr, 0});
    rows.push_back({"R13, byte 21 = 7", Header25("AC1012", 0, 7), -1, -1, -1, 0, 0, nullptr, 0});
    rows.push_back({"R13, 3 locators", Header25("AC1012", 0, 3), 0, -1, -1, 0, 5, " r13", 0x281E0000});
    rows.push_back({"R14, 6 locators", Header25("AC1014", 0, 6), -1, 0, -1, 0, 6, " r14", 0x28250000});
    // A second version string for the same release: AC1013 and AC1014 share code 6, name and
    // format id.
    rows.push_back({"R14 AC1013, 5 locators", Header25("AC1013", 0, 5), -1, 0, -1, 0, 6, " r14", 0x28250000});
    // Byte 21 is 5 here, a count the row above shows accepted, so the refusal has to come from the
    // three bytes after it.
    rows.push_back({"no zero among bytes 22 to 24", Header25("AC1014", 0, 0x01010105), -1, -1, -1, 0, 0, nullptr, 0});
    // Byte 11 moves the release from 2000 to 2002 and the format id from 0x28260000 to 0x28270000,
    // while version code and name stay as they were.
    rows.push_back({"AC1015, byte 11 = 13", Header25("AC1015", 13, 6), -1, -1, 0, 2002, 7, " r15", 0x28270000});
    rows.push_back({"AC1500, 3 locators", Header25("AC1500", 0, 3), -1, -1, 0, 2000, 7, " r15", 0x28260000});
    rows.push_back({"AC1015, 7 locators", Header25("AC1015", 0, 7), -1, -1, -1, 0, 0, nullptr, 0});
    // The version string alone would match R2000, but the file ends long before the locator count
    // at byte 21.
    rows.push_back({"short file", Bytes{'A', 'C', '1', '0', '1', '5'}, -1, -1, -1, 0, 0, nullptr, 0});
    const AcdDwgReaders& r = acd::DwgReaders();
    for (const ProbeRow& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryFile f(row.file);
        ASSERT_NE(f.handle, nullptr);
        // The probes take no file argument: they work on the file set here, so this has to come
        // first.
        ASSERT_EQ(r.dwg13_SetFile(f.handle), 1);
        int32_t word = 0;
        EXPECT_EQ(r.dwg13_IsR13File(&word), row.r13);
        // Checked before the R14 probe runs, because both probes report through the same Dwg13
        // state.
        if (row.r13 == 0) {
            EXPECT_EQ(dwg13_VersionCode(), row.versionCode);
            EXPECT_STREQ(dwg13_ReleaseName(), row.name);
            EXPECT_EQ(Dwg13().formatId, row.formatId);
        }
        // Runs on the same file without setting it again, so the R14 rows also show that a refused
        // R13 probe does not spoil the next one.
        EXPECT_EQ(r.dwg13_IsR14File(&word), row.r14);
        if (row.r14 == 0) {
            EXPECT_EQ(dwg13_VersionCode(), row.versionCode);
            EXPECT_STREQ(dwg13_ReleaseName(), row.name);
            EXPECT_EQ(Dwg13().formatId, row.formatId);
        }
        ASSERT_EQ(r.dwg15_SetFile(f.handle), 1);
        // A value no row expects, so a probe that reports success without writing its release
        // fails the comparison.
        int32_t release = -5;
        EXPECT_EQ(r.dwg15_IsR2000File(&release), row.r2000);
        if (row.r2000 == 0) {
            EXPECT_EQ(release, row.release);
            EXPECT_EQ(dwg15_VersionCode(), row.versionCode);
            EXPECT_STREQ(dwg15_ReleaseName(), row.name);
            EXPECT_EQ(Dwg15().formatId, row.formatId);
        }
    }
    // No file: SetFile gives 0 and the probes refuse.
    EXPECT_EQ(r.dwg13_SetFile(nullptr), 0);
    EXPECT_EQ(r.dwg13_IsR13File(nullptr), -1);
    EXPECT_EQ(r.dwg15_SetFile(nullptr), 0);
    EXPECT_EQ(r.dwg12_SetFile(nullptr), 0);
    EXPECT_EQ(r.dwg12_GetTileMode(nullptr), 0);
    acd::ResetDwgReaders();
}

// Every version string in the table with its code, name and format id, first for maintenance byte
// 0 and then for 13. The names start with a space, which is part of the expected string.
TEST(DwgProbes, TheReleaseTableExactly) {
    struct Row {
        const char* version;
        uint16_t code;
        const char* name;
        uint32_t id;
    } rows[] = {
        {"AC1002", 0, " r2.x", 0x28220000}, {"AC1003", 1, " r2.x", 0x28220000}, {"AC1004", 2, " r09", 0x28220000},
        {"AC1006", 3, " r10", 0x28220000},  {"AC1009", 4, " r12", 0x28220000},  {"AC1012", 5, " r13", 0x281E0000},
        {"AC1013", 6, " r14", 0x28250000},  {"AC1014", 6, " r14", 0x28250000},  {"AC1015", 7, " r15", 0x28260000},
        {"AC1500", 7, " r15", 0x28260000},  {"AC1018", 8, " r2004", 0x28310000}, {"AC1800", 8, " r2004", 0x28310000},
    };
    for (const Row& row : rows) {
        const DwgRelease* r = dwg_FindRelease(reinterpret_cast<const uint8_t*>(row.version));
        ASSERT_NE(r, nullptr) << row.version;
        EXPECT_EQ(r->code, row.code);
        EXPECT_STREQ(r->name, row.name);
        EXPECT_EQ(dwg_FormatId(r, 0), row.id);
        // Maintenance 13 changes the id for code 7 alone, that is for AC1015 and AC1500; the other
        // versions must ignore the byte.
        EXPECT_EQ(dwg_FormatId(r, 13), row.code == 7 ? 0x28270000u : row.id) << row.version;
    }
    // A well-formed but unlisted version gives null; the lookup does not settle for a neighbour
    // such as AC1009.
    EXPECT_EQ(dwg_FindRelease(reinterpret_cast<const uint8_t*>("AC1010")), nullptr);
    // The match is case-sensitive.
    EXPECT_EQ(dwg_FindRelease(reinterpret_cast<const uint8_t*>("ac1015")), nullptr);
}

// Save, change, restore: every reader's whole block comes back, and fits the driver's area.
TEST(DwgProbes, SaveAndRestoreCopyWholeStateBlocks) {
    acd::ResetDwgReaders();
    dwg_JoinReaders();
    const AcdDwgReaders& r = acd::DwgReaders();
    // One area of exactly the driver's size serves all three readers in turn; a state block larger
    // than the constant would write past its end.
    std::vector<uint8_t> area(ACD_DWG_SAVE_AREA_SIZE);
    struct Reader {
        // A std::function accepts a getter whose return type merely converts to DwgReaderState*,
        // which a plain function pointer would not.
        std::function<DwgReaderState*()> state;
        void (*save)(void*);
        void (*restore)(void*);
    } readers[] = {{r.dwg12_GetState, r.dwg12_SaveState, r.dwg12_RestoreState},
                   {r.dwg13_GetState, r.dwg13_SaveState, r.dwg13_RestoreState},
                   {r.dwg15_GetState, r.dwg15_SaveState, r.dwg15_RestoreState}};
    for (Reader& x : readers) {
        DwgReaderState* st = x.state();
        ASSERT_NE(st, nullptr);
        // Both values are exact in binary, so the comparisons after the restore can be for
        // equality.
        st->insBase[0] = 12.5, st->headerBase[2] = -3;
        x.save(area.data());
        st->insBase[0] = 99, st->headerBase[2] = 99;
        x.save(nullptr);      // nothing happens without an area
        x.restore(nullptr);
        // Still 99: had the null restore brought back the earlier save, this would read 12.5.
        EXPECT_EQ(st->insBase[0], 99);
        x.restore(area.data());
        EXPECT_EQ(st->insBase[0], 12.5);
        EXPECT_EQ(st->headerBase[2], -3);
    }
    acd::ResetDwgReaders();
}

// ---- Field readers ----

using dwgtest::BitWriter;

// One encoding case: write builds the stream, check reads it back, and the position afterwards
// catches a reader that returns the right value but consumes the wrong number of bits.
struct FieldRow {
    const char* what;
    std::function<void(BitWriter&)> write;
    std::function<void(bool r2000)> check;   // runs the reads and expectations
    // Counted from the start of the attached buffer, over everything check reads; the first row's
    // 19 is 1 + 2 + 16.
    uint32_t bitsAfter;                      // bit position afterwards
    // Rows that leave these out run under both rule sets; a trailing "false, true" limits a row to
    // R2000.
    bool r13 = true, r2000 = true;           // which rule sets the row holds for
};

// Takes callables, not values, so that one reader runs and the other's stream is left alone. The
// conditional needs both results to share a common type.
template <typename F13, typename F15>
auto Either(bool r2000, F13 a, F15 b) {
    return r2000 ? b() : a();
}

// Expects a variable named r2000 in the calling scope. A comma outside parentheses would split an
// argument, hence the extra pair around comma expressions further down.
#define BOTH(call13, call15) Either(r2000, [&] { return call13; }, [&] { return call15; })

TEST(DwgBits, EveryEncodingUnderBothRuleSets) {
    const std::vector<FieldRow> rows = {
        {"B, BB, 16 raw bits", [](BitWriter& w) { w.bits(1, 1), w.bits(2, 2), w.bits(0xBEEF, 16); },
         [](bool r2000) {
             EXPECT_EQ(BOTH(dwg13_ReadBits(1), dwg15_ReadBits(1)), 1u);
             EXPECT_EQ(BOTH(dwg13_ReadBits(2), dwg15_ReadBits(2)), 2u);
             EXPECT_EQ(BOTH(dwg13_ReadBits(16), dwg15_ReadBits(16)), 0xBEEFu);
         }, 19},
        {"RC RS RL RD", [](BitWriter& w) {
             // Three leading bits make every raw field below straddle byte boundaries.
             w.bits(5, 3);   // unaligned
             // Multi-byte fields are stored low byte first: 34 12 is 0x1234, and the closing F0 3F
             // are the top bytes of the double 1.0.
             w.raw({0xFE, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
         },
         [](bool r2000) {
             BOTH(dwg13_ReadBits(3), dwg15_ReadBits(3));
             EXPECT_EQ(BOTH(dwg13_ReadRawChar(), dwg15_ReadRawChar()), 0xFE);
             EXPECT_EQ(BOTH(dwg13_ReadRawShort(), dwg15_ReadRawShort()), 0x1234);
             EXPECT_EQ(BOTH(dwg13_ReadRawLong(), dwg15_ReadRawLong()), 0x12345678u);
             EXPECT_EQ(BOTH(dwg13_ReadRawDouble(), dwg15_ReadRawDouble()), 1.0);
         }, 3 + 8 * 15},
        {"BS: RS, RC 0xFF as 255, 0, 256", [](BitWriter& w) {
             // The two-bit code picks the form: 0 a full short, 1 a single byte, 2 the value 0, 3
             // the value 256. The last two have no data behind them.
             w.bits(0, 2), w.raw({0x34, 0x12}), w.bits(1, 2), w.raw({0xFF}), w.bits(2, 2), w.bits(3, 2);
         },
         [](bool r2000) {
             EXPECT_EQ(BOTH(dwg13_ReadBitShort(), dwg15_ReadBitShort()), 0x1234);
             // The byte is widened without a sign; the signed reader further down turns the same
             // 0xFF into -1.
             EXPECT_EQ(BOTH(dwg13_ReadBitShort(), dwg15_ReadBitShort()), 255);
             EXPECT_EQ(BOTH(dwg13_ReadBitShort(), dwg15_ReadBitShort()), 0);
             EXPECT_EQ(BOTH(dwg13_ReadBitShort(), dwg15_ReadBitShort()), 256);
         }, 2 + 16 + 2 + 8 + 2 + 2},
        {"BL: RL, RC, 0, -1", [](BitWriter& w) {
             w.bits(0, 2), w.raw({1, 2, 3, 4}), w.bits(1, 2), w.raw({0x80}), w.bits(2, 2), w.bits(3, 2);
         },
         [](bool r2000) {
             EXPECT_EQ(BOTH(dwg13_ReadBitLong(), dwg15_ReadBitLong()), 0x04030201u);
             // 0x80 stays 128, with no sign extension from the byte form.
             EXPECT_EQ(BOTH(dwg13_ReadBitLong(), dwg15_ReadBitLong()), 0x80u);
             EXPECT_EQ(BOTH(dwg13_ReadBitLong(), dwg15_ReadBitLong()), 0u);
             // Code 3 yields all 32 bits set, which the cast shows as -1.
             EXPECT_EQ(int32_t(BOTH(dwg13_ReadBitLong(), dwg15_ReadBitLong())), -1);
         }, 2 + 32 + 2 + 8 + 2 + 2},
        {"BD: RD, 1.0, 0.0, 1.0", [](BitWriter& w) {
             // 04 40 are the top bytes of 2.5. Codes 1 and 3 both stand for 1.0 and take no data.
             w.bits(0, 2), w.raw({0, 0, 0, 0, 0, 0, 0x04, 0x40}), w.bits(1, 2), w.bits(2, 2), w.bits(3, 2);
         },
         [](bool r2000) {
             EXPECT_EQ(BOTH(dwg13_ReadBitDouble(), dwg15_ReadBitDouble()), 2.5);
             EXPECT_EQ(BOTH(dwg13_ReadBitDouble(), dwg15_ReadBitDouble()), 1.0);
             EXPECT_EQ(BOTH(dwg13_ReadBitDouble(), dwg15_ReadBitDouble()), 0.0);
             EXPECT_EQ(BOTH(dwg13_ReadBitDouble(), dwg15_ReadBitDouble()), 1.0);
         }, 2 + 64 + 6},
        {"DD: default, four bytes, six bytes, RD", [](BitWriter& w) {
             w.bits(0, 2);
             // Code 1 replaces the default's low four bytes and keeps its high four.
             w.bits(1, 2), w.raw({1, 0, 0, 0});
             // Code 2 sends its first two bytes to positions 4 and 5 of the double and the next
             // four to positions 0 to 3; the default keeps just its top two bytes.
             w.bits(2, 2), w.raw({0x22, 0x33}), w.raw({0, 0, 0, 0});
             w.bits(3, 2), w.raw({0, 0, 0, 0, 0, 0, 0x10, 0xC0});
         },
         [](bool) {
             EXPECT_EQ(dwg15_ReadBitDoubleDefault(7.0), 7.0);
             double d = 1.0;
             uint8_t img[8];
             memcpy(img, &d, 8);
             // The expected double is built in memory with the low byte first: 1.0 with its lowest
             // mantissa bit set.
             img[0] = 1, img[1] = img[2] = img[3] = 0;
             double want;
             memcpy(&want, img, 8);
             EXPECT_EQ(dwg15_ReadBitDoubleDefault(1.0), want);
             memcpy(img, &d, 8);
             img[4] = 0x22, img[5] = 0x33, img[0] = img[1] = img[2] = img[3] = 0;
             memcpy(&want, img, 8);
             EXPECT_EQ(dwg15_ReadBitDoubleDefault(1.0), want);
             // Code 3 carries the whole double, so the default of 1.0 plays no part.
             EXPECT_EQ(dwg15_ReadBitDoubleDefault(1.0), -4.0);
         }, 2 + 34 + 50 + 66, false, true},
        {"signed BS: RS, RC 0xFF as -1, 0, 0x7FFF", [](BitWriter& w) {
             w.bits(0, 2), w.raw({0xFE, 0xFF}), w.bits(1, 2), w.raw({0xFF}), w.bits(2, 2), w.bits(3, 2);
         },
         [](bool) {
             EXPECT_EQ(dwg15_ReadBitShortSigned(), -2);
             EXPECT_EQ(dwg15_ReadBitShortSigned(), -1);
             EXPECT_EQ(dwg15_ReadBitShortSigned(), 0);
             // Code 3 means 0x7FFF to the signed reader, where the unsigned one gives 256.
             EXPECT_EQ(dwg15_ReadBitShortSigned(), 0x7FFF);
         }, 32, false, true},
        {"T of 300 into 256: cut, the rest skipped", [](BitWriter& w) {
             // 0x012C is 300, the length in characters. The 0x5A behind the text marks where the
             // next field must begin.
             w.bits(0, 2), w.raw({0x2C, 0x01});
             for (int i = 0; i < 300; ++i) w.raw({uint8_t('a' + i % 26)});
             w.raw({0x5A});
             for (int i = 0; i < 50; ++i) w.raw({0});
         },
         [](bool r2000) {
             char buf[256];
             // Filled with a non-zero byte so that the terminator checked at buf[255] must have
             // been written by the reader.
             memset(buf, 0x7F, sizeof buf);
             EXPECT_EQ(BOTH(dwg13_ReadText(buf, 256), dwg15_ReadText(buf, 256)), 255);
             // 254 % 26 is 20, so the last character kept is 'u'.
             EXPECT_EQ(buf[254], char('a' + 254 % 26));
             EXPECT_EQ(buf[255], 0);
             // Found only if the 45 characters that did not fit were skipped.
             EXPECT_EQ(BOTH(dwg13_ReadRawChar(), dwg15_ReadRawChar()), 0x5A);
         }, 18 + 8 * 301},
        {"RC-length text", [](BitWriter& w) { w.raw({3, 'x', 'y', 'z'}); },
         [](bool) {
             char buf[3];
             // Two characters and the terminator fill the buffer. The expected 32 bits show that
             // the dropped 'z' is consumed as well.
             EXPECT_EQ(dwg15_ReadShortText(buf, 3), 2);
             EXPECT_STREQ(buf, "xy");
         }, 32, false, true},
        {"padded \"AB\": 4 bytes, reports 3", [](BitWriter& w) { w.raw({'A', 'B', 0, 0xEE, 0x42}); },
         [](bool r2000) {
             char buf[8];
             // The reported 3 counts the terminating zero. The text takes up an even 4 bytes, so
             // the filler 0xEE is passed over and the next read gets 0x42.
             EXPECT_EQ(BOTH(dwg13_ReadPaddedString(buf, 8), dwg15_ReadPaddedString(buf, 8)), 3);
             EXPECT_STREQ(buf, "AB");
             EXPECT_EQ(BOTH(dwg13_ReadRawChar(), dwg15_ReadRawChar()), 0x42);
         }, 40},
        {"H counts 0, 9, 2 and 8", [](BitWriter& w) {
             // A four-bit count comes first, then that many bytes with the most significant first.
             // A count of 9 exceeds the eight bytes a handle holds.
             w.bits(0, 4), w.bits(9, 4), w.bits(2, 4), w.raw({0x12, 0x34});
             w.bits(8, 4), w.raw({1, 2, 3, 4, 5, 6, 7, 8});
         },
         [](bool r2000) {
             Handle h{7, 7};
             // The comma expression yields an int 0 whatever dwg13_ReadHandle returns, giving both
             // sides of BOTH a common type.
             BOTH((dwg13_ReadHandle(&h), 0), dwg15_ReadHandle(&h));
             EXPECT_EQ(h.high, 0u); EXPECT_EQ(h.low, 0u);
             EXPECT_EQ(BOTH(dwg13_BitReader()->bitPosition, dwg15_BitReader()->bitPosition), 4u);
             // Set to non-zero again so the refused count of 9 must clear the handle itself; it
             // moves the position by its own four bits and takes no data.
             h = Handle{7, 7};
             BOTH((dwg13_ReadHandle(&h), 0), dwg15_ReadHandle(&h));
             EXPECT_EQ(h.low, 0u);
             EXPECT_EQ(BOTH(dwg13_BitReader()->bitPosition, dwg15_BitReader()->bitPosition), 8u);
             BOTH((dwg13_ReadHandle(&h), 0), dwg15_ReadHandle(&h));
             EXPECT_EQ(h.high, 0u); EXPECT_EQ(h.low, 0x1234u);
             BOTH((dwg13_ReadHandle(&h), 0), dwg15_ReadHandle(&h));
             EXPECT_EQ(h.high, 0x01020304u); EXPECT_EQ(h.low, 0x05060708u);
         }, 8 + 20 + 68},
        {"handle references: absolute and relative codes", [](BitWriter& w) {
             w.bits(5, 4), w.bits(1, 4), w.raw({0x2A});
             w.bits(6, 4), w.bits(0, 4);
             w.bits(0xC, 4), w.bits(1, 4), w.raw({3});
         },
         [](bool r2000) {
             Handle h{};
             EXPECT_EQ(BOTH(dwg13_ReadHandleRef(&h), dwg15_ReadHandleRef(&h)), 5);
             EXPECT_EQ(h.low, 0x2Au);
             EXPECT_EQ(BOTH(dwg13_ReadHandleRef(&h), dwg15_ReadHandleRef(&h)), 6);
             EXPECT_EQ(h.low, 0u);
             // The reader returns the code and the stored offset 3 untouched; turning a relative
             // code into a handle is a separate step.
             EXPECT_EQ(BOTH(dwg13_ReadHandleRef(&h), dwg15_ReadHandleRef(&h)), 0xC);
             EXPECT_EQ(h.low, 3u);
             // Resolved against the object's handle 0x100 with the driver's arithmetic.
             Handle base{0, 0x100}, out{};
             // 0x100 - 3 gives 0xFD.
             acd_SubtractHandles(base, h, &out);
             EXPECT_EQ(out.low, 0xFDu);
         }, 16 + 8 + 16},
        {"MC: 0x81 0x01 unsigned 129; 0x41 signed -1; 0xC1 0x00 signed 65", [](BitWriter& w) {
             // Each byte carries seven bits, lowest group first, and its top bit says another
             // follows: 0x81 0x01 is 1 + (1 << 7) = 129. In the signed form 0x40 of the last byte
             // is the sign, so 65 needs a second byte of zero to stay positive.
             w.raw({0x81, 0x01, 0x41, 0xC1, 0x00});
         },
         [](bool r2000) {
             Handle h{};
             int32_t n = 0;
             BOTH(dwg13_ReadModularChar(&h, &n), dwg15_ReadModularChar(&h, &n));
             EXPECT_EQ(h.low, 129u); EXPECT_EQ(n, 2);
             // With a null handle the value comes back as the signed result; n receives the bytes
             // consumed either way.
             EXPECT_EQ(BOTH(dwg13_ReadModularChar(nullptr, &n), dwg15_ReadModularChar(nullptr, &n)), -1);
             EXPECT_EQ(n, 1);
             EXPECT_EQ(BOTH(dwg13_ReadModularChar(nullptr, &n), dwg15_ReadModularChar(nullptr, &n)), 65);
         }, 40},
        {"MC of 16 bytes keeps its low 64 bits and stops", [](BitWriter& w) {
             // Every byte asks for another, so the reader's own limit has to end the loop: 16
             // bytes, or 128 bits, leaving four unread.
             for (int i = 0; i < 20; ++i) w.raw({0xFF});
         },
         [](bool r2000) {
             Handle h{};
             int32_t n = 0;
             BOTH(dwg13_ReadModularChar(&h, &n), dwg15_ReadModularChar(&h, &n));
             EXPECT_EQ(n, 16);
             EXPECT_EQ(h.high, 0xFFFFFFFFu); EXPECT_EQ(h.low, 0xFFFFFFFFu);
         }, 128},
    };
    for (const FieldRow& row : rows) {
        for (bool r2000 : {false, true}) {
            if ((r2000 && !row.r2000) || (!r2000 && !row.r13)) continue;
            SCOPED_TRACE(std::string(row.what) + (r2000 ? " (R2000)" : " (R13)"));
            BitWriter w;
            row.write(w);
            const Bytes data = w.bytes;
            // The reader gets exactly the bytes: no slack behind them.
            std::vector<uint8_t> exact(data.begin(), data.end());
            // Attaching also starts the position again at zero, which the bitsAfter values rely
            // on.
            if (r2000) dwg15_AttachBuffer(exact.data(), int32_t(exact.size()));
            else dwg13_AttachBuffer(exact.data(), int32_t(exact.size()));
            row.check(r2000);
            EXPECT_EQ(r2000 ? dwg15_BitReader()->bitPosition : dwg13_BitReader()->bitPosition, row.bitsAfter);
            // No row may run past its data, so the R2000 overrun flag must still be clear.
            if (r2000) EXPECT_EQ(dwg15_Overrun(), 0u);
        }
    }
}

TEST(DwgBits, EndOfDataRules) {
    const uint8_t two[2] = {0xAB, 0xCD};
    // Past the bytes held every bit is zero and no byte outside is read.
    dwg13_AttachBuffer(two, 2);
    EXPECT_EQ(dwg13_ReadRawShort(), 0xCDAB);
    // Both bytes are used up by now, so these reads lie wholly beyond the data.
    EXPECT_EQ(dwg13_ReadRawLong(), 0u);
    EXPECT_EQ(dwg13_ReadRawDouble(), 0.0);
    // R13: a handle reference read past the limit is no reference.
    const uint8_t shortRef[2] = {0x51, 0xFF};
    // The limit is one byte although the array has two: 0x51 says code 5 with one byte to follow,
    // and the 0xFF outside the limit must not reach the handle.
    dwg13_AttachBuffer(shortRef, 1);
    Handle h{1, 1};
    EXPECT_EQ(dwg13_ReadHandleRef(&h), 0xFF);
    EXPECT_EQ(h.low, 0u);
    // R2000: the overrun flag, cleared at the reset; a failed H reads nothing and gives code 0.
    dwg15_AttachBuffer(two, 2);
    // Reading exactly to the end is no overrun; the flag rises with the next read.
    dwg15_ReadRawShort();
    EXPECT_EQ(dwg15_Overrun(), 0u);
    dwg15_ReadRawChar();
    EXPECT_EQ(dwg15_Overrun(), 1u);
    dwg15_ResetBitReader();
    EXPECT_EQ(dwg15_Overrun(), 0u);
    const uint8_t ref[2] = {0x52, 0x12};   // code 5, count 2, one byte present
    dwg15_AttachBuffer(ref, 2);
    h = Handle{1, 1};
    // R13 reports 0xFF for the same situation. Here the code is 0 and the handle is cleared.
    EXPECT_EQ(dwg15_ReadHandleRef(&h), 0);
    EXPECT_EQ(h.low, 0u);
    // Code and count are consumed, the one byte present is not, and since no read went past the
    // end the flag stays clear.
    EXPECT_EQ(dwg15_BitReader()->bitPosition, 8u);
    EXPECT_EQ(dwg15_Overrun(), 0u);
    dwg15_AttachBuffer(ref + 1, 1);   // count 1 with nothing behind it
    // A plain H has no code, so the upper half of 0x12 is the count 1, and the four bits left
    // cannot supply a byte.
    EXPECT_EQ(dwg15_ReadHandle(&h), -1);
    // A T longer than the object is not skipped past.
    const uint8_t t[4] = {0x40 | 0x01, 0x40, 0x41, 0x42};   // BS 01 then RC 5, then "AB..."
    dwg13_AttachBuffer(t, 4);
    char buf[2];
    // A two-byte buffer keeps one character and the terminator.
    EXPECT_EQ(dwg13_ReadText(buf, 2), 1);
    // Ten bits of length and the one stored character. The four characters left need 32 bits but
    // 14 remain, so the position stays put.
    EXPECT_EQ(dwg13_BitReader()->bitPosition, 10u + 8u);
}

// Words are stored low byte first, each with 15 bits of value and a top bit that says another
// follows: 0x8001 then 0x0001 is 1 + (1 << 15) = 32769. Input that breaks off or does not end
// gives 0xFFFFFFFF.
TEST(DwgBits, ModularShortFromTheFile) {
    struct Row {
        Bytes words;
        uint32_t value;
    } rows[] = {
        {{0x01, 0x80, 0x01, 0x00}, 32769},
        {{0x34, 0x12}, 0x1234},
        {{0xFF, 0x7F}, 32767},
        {{0x01, 0x80}, 0xFFFFFFFFu},                    // the second word is missing
        {Bytes(32, 0xFF), 0xFFFFFFFFu},                 // 16 words that do not end
    };
    for (const Row& row : rows) {
        MemoryFile f(row.words);
        dwg13_SetFile(f.handle);
        EXPECT_EQ(dwg13_ReadModularShort(), row.value);
        dwg15_SetFile(f.handle);
        int32_t high = 0;
        // Both readers share one handle and the R13 read has moved its position, so it goes back
        // to the start for the R2000 read.
        FLR_Seek(f.handle, 0, &high, FLR_SEEK_SET);
        EXPECT_EQ(dwg15_ReadModularShort(), row.value);
    }
    // The last row's file was closed with its loop pass, so both readers are made to let go of
    // that handle.
    dwg13_SetFile(nullptr);
    dwg15_SetFile(nullptr);
}

} // namespace
