// The registration table: every row after the header library opens, and a failing
// registration that keeps the rows before it.
#include "hdr_testutil.h"

#include "raster/headers/hel_internal.h"

using namespace hdrtest;

namespace {

// One table row as the test expects it, keyed by its format code. The three flags only say whether
// a reader, writer or page query is registered, not which function it is. A defaultSize of 0
// stands for a row without a default header.
struct Expected {
    int32_t format, name;
    uint16_t buffer;
    bool reader, writer, query;
    uint32_t defaultSize;
    // Only as many bytes as are given here get compared, so a short start is enough. A plain
    // literal converts up to its first zero byte; a start that must match past a zero needs the
    // pointer-and-length form, as in Bytes("\0HM_", 4).
    Bytes defaultStart;
};

// Buffer and default size are separate figures: format 3840 has a 32000-byte buffer but a
// 2048-byte default, and 16896 has no reader, writer or default at all. Changing a registration
// means changing its row here as well.
const Expected kRows[] = {
    {1024, 34547, 2048, true, true, false, 2048, "srcdocid: NONE "},
    {1536, 34558, 740, true, true, false, 740, Bytes("\0\0\0\0\xFF\xFD", 6)},
    {1792, 34526, 5000, true, false, false, 6, "\x7C\x3E\x24\x24\x27#"},
    {2048, 34527, 5000, true, true, false, 6, "\x7C\x3E\x24\x24\x27!"},
    {2304, 34537, 40, true, true, false, 40, "\x12\x34\x56\x78"},
    {2816, 1459, 8192, true, false, false, 256, "IIN1\x0A"},
    {3328, 1446, 8, true, true, false, 8, Bytes(8, '\0')},
    {3584, 1424, 256, true, true, false, 256, "HEADER"},
    {3840, 34523, 32000, true, true, false, 2048, "srcdocid: NONE "},
    {4096, 34553, 556, true, true, false, 556, Bytes(4, '\0')},
    {4864, 34543, 32000, true, true, true, 1024, Bytes("\x08\x09\xFE\x01\x18\x00\x03\x00", 8)},
    {5376, 34540, 16, true, true, false, 16, Bytes("\0\1\0\x08\0\1", 6)},
    {5632, 1479, 128, true, true, false, 128, Bytes("\x36\0\0\0", 4)},
    {5888, 1478, 128, true, true, false, 128, Bytes(4, '\0')},
    {6144, 1477, 128, true, true, false, 128, Bytes(4, '\0')},
    {6400, 34529, 164, true, true, true, 164, "DI\xC8\x07"},
    {6656, 34520, 5, true, true, true, 5, "\xA0\x81\x00\xA2\x0D"},
    {6912, 34525, 75, true, true, false, 75, "&&&&CALCOMP DEVICE CONTROL\nCCRF()\n"},
    {7168, 34556, 2048, true, true, false, 2048, "srcdocid: NONE "},
    {7424, 1451, 2520, true, true, false, 2520, "CADC/KR RST     030002/02/94"},
    {7680, 34557, 740, true, true, false, 740, Bytes("\0\0\0\0\xFD\xFF", 6)},
    {7936, 34554, 556, true, true, false, 556, Bytes(4, '\0')},
    {8192, 34555, 524, true, true, false, 524, "Sane"},
    {8704, 34538, 520, true, true, false, 520, Bytes("\0HM_", 4)},
    {8960, 34524, 2048, true, true, false, 2048, "specversion: MIL-R-28002A 19901130 "},
    {9216, 34544, 32000, true, true, false, 623, "\xFF\xD8\xFF\xE0\x00\x10JFIF"},
    {9472, 34564, 70, true, true, false, 70, Bytes("\0\0Xionics F", 11)},
    {9728, 34545, 512, true, true, false, 512, "\xDC\xDC"},
    {9984, 34549, 512, true, true, false, 512, Bytes(4, '\0')},
    {10240, 1426, 4096, true, true, false, 4096, Bytes("ARF0\0\0\0\x74", 8)},
    {10496, 34536, 5000, true, true, false, 5000, Bytes(4, '\0')},
    {11264, 1471, 32, true, true, false, 32, "\x59\xA6\x6A\x95"},
    {11520, 1428, 40, true, true, false, 40, "("},
    {11776, 1482, 300, true, true, false, 100, Bytes("\0\0\0d", 4)},
    {12800, 34535, 128, true, true, true, 128, "WTI"},
    {13056, 34534, 64000, true, true, false, 128, Bytes(128, '\0')},
    {13312, 34552, 32000, true, true, false, 10, "\x89PNG\r\n\x1A\n"},
    {13568, 34559, 18, true, false, false, 18, Bytes(18, '\0')},
    {13824, 34565, 40, true, true, true, 16, "\xDE\xBC\x9A\x78"},
    {14080, 34563, 18, true, true, false, 18, "\xFFWPC"},
    {14848, 34542, 296, true, false, false, 296, Bytes(296, '\0')},
    {15360, 34541, 1000, true, true, false, 1000, "GIF89a"},
    {15616, 34517, 128, true, false, false, 128, Bytes(128, '\0')},
    {16128, 34518, 2048, true, true, false, 2048, "specversion: MIL-PRF-28002B,0,19921214 "},
    {16384, 34519, 1024, true, false, false, 1024, Bytes(1024, '\0')},
    {16896, 34569, 1000, false, false, false, 0, ""},
    {17152, 34570, 54, false, false, false, 54, Bytes("BM\x36\0\0\0", 6)},
    {32768, 1476, 8, true, true, false, 8, "%PDF-1.4"},
};

TEST(HeaderTable, EveryRowAfterTheLibraryOpens) {
    OpenLib();
    for (const Expected& e : kRows) {
        const HEL_FORMAT* f = hel_FindFormat(e.format);
        // A missing row has to end the test, because the checks below dereference f. Those use
        // EXPECT, so a single run lists each field that differs, labelled with its format.
        ASSERT_NE(f, nullptr) << e.format;
        EXPECT_EQ(f->format, e.format);
        EXPECT_EQ(f->name, e.name) << e.format;
        EXPECT_EQ(f->headerSize, e.buffer) << e.format;
        EXPECT_EQ(f->reader != nullptr, e.reader) << e.format;
        EXPECT_EQ(f->writer != nullptr, e.writer) << e.format;
        EXPECT_EQ(f->counter != nullptr, e.query) << e.format;
        // A null default header counts as size 0, which is what row 16896 expects.
        const uint32_t size = f->defaultHeader ? f->defaultHeader->size : 0;
        EXPECT_EQ(size, e.defaultSize) << e.format;
        // The size test keeps the null default header from being dereferenced. The read takes
        // defaultStart.size() bytes, so a row's start must not be longer than its default header.
        if (size) EXPECT_EQ(Bytes(reinterpret_cast<const char*>(f->defaultHeader->bytes), e.defaultStart.size()), e.defaultStart) << e.format;
    }
    // The largest identification length of the mark library's rows.
    EXPECT_GE(vx::hel::g_hel.identLength, 5000);
    // The text headers' records sit where their writers print.
    const uint8_t* cals = hel_FindFormat(1024)->defaultHeader->bytes;
    // The text header is laid out in records of 128 bytes: 768 is the start of record 6 counted
    // from 0, 1024 of record 8 and 1152 of record 9.
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(cals) + 768, 8), "rtype: 1");
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(cals) + 1024, 22), "rpelcnt: 001744,002203");
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(cals) + 1152, 13), "rdensty: 0200");
    // The last of the 2048 bytes is a space, so the padding is blanks and not zeros.
    EXPECT_EQ(cals[2047], ' ');
}

// The count goes up before it is compared, so g_failAt is 1-based: 3 fails the third call.
int g_calls = 0, g_failAt = 0;
// Stands in for the core's add function. Calls other than the chosen one go through to
// hel_AddFormat, so the rows before the failure really land in the table.
int32_t FailingAdd(int32_t format, int32_t name, uint16_t ident, uint16_t size, HEL_ReadProc r, HEL_WriteProc w,
                   HEL_CountProc c, const HEL_DefaultHeader* d) {
    if (++g_calls == g_failAt) return -2405;
    return hel_AddFormat(format, name, ident, size, r, w, c, d);
}

TEST(HeaderTable, AFailedRegistrationKeepsTheRowsBefore) {
    OpenLib();
    // OpenLib has filled the table, so it must be emptied first; otherwise the rows expected to be
    // absent below would still be found.
    HEL_CloseHeaderLib();
    using Entry = int32_t (*)();
    // The order matters: the first two entries make one call each, which puts the run-length entry
    // at call 3.
    const Entry entries[] = {ihel_AddCALS1Header, ihel_AddCALS2Header, ihel_AddRLCHeader, ihel_AddS6Header};
    // The third call is the run-length entry's first format: its second is not tried.
    g_calls = 0, g_failAt = 3;
    vx::mark::hdr::SetAddFormatForTest(FailingAdd);
    int32_t result = 0;
    // Stops at the first entry that fails, so ihel_AddS6Header is not called and its format 7168
    // stays absent.
    for (Entry e : entries)
        if ((result = e()) != 0) break;
    vx::mark::hdr::SetAddFormatForTest(nullptr);
    // The entry answers with a code of its own, not the -2405 the add call gave it.
    EXPECT_EQ(result, -2410);
    EXPECT_NE(hel_FindFormat(1024), nullptr);
    EXPECT_NE(hel_FindFormat(3840), nullptr);
    // Nothing from the failing call onwards may be in the table.
    EXPECT_EQ(hel_FindFormat(4096), nullptr);
    EXPECT_EQ(hel_FindFormat(7936), nullptr);
    EXPECT_EQ(hel_FindFormat(7168), nullptr);
    HEL_CloseHeaderLib();
    // OpenLib does its work once per program, so the test reopens the library itself; later tests
    // would otherwise run without the registered rows.
    ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    EXPECT_NE(hel_FindFormat(7168), nullptr);
}

} // namespace
