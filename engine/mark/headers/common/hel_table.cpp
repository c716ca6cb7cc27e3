// The mark library's raster formats: one row each, handed to the header library by the
// registration entries the core calls when it opens its header library. A row whose
// reader and writer are not in this library yet registers its id, name and sizes only.
#include <array>

#include "g4_headers.h"
#include "mark_headers.h"

namespace vx::mark::hdr {
namespace {

// A 2048-byte text header of 16 records of 128 bytes, each padded with blanks.
template <size_t N> constexpr std::array<uint8_t, 2048> TextHeader(const char* const (&records)[N]) {
    // Record r starts at byte r * 128, and its terminator is not copied. Text beyond 128
    // characters is cut, and slots without a record stay blank. More than 16 records would index
    // past the array and stop the compile-time evaluation.
    std::array<uint8_t, 2048> b{};
    for (auto& c : b) c = ' ';
    for (size_t r = 0; r < N; ++r)
        for (size_t i = 0; records[r][i] && i < 128; ++i) b[r * 128 + i] = uint8_t(records[r][i]);
    return b;
}

// The position in this list decides the byte offset: "rtype: 1" has index 6 and so starts at byte
// 768. Inserting or removing a record moves all that follow. Eleven records fill 1408 bytes, and
// the other 640 are blanks.
constexpr const char* kCals1Records[] = {
    "srcdocid: NONE", "dstdocid: NONE", "txtfilid: NONE", "figid: NONE", "srcgph: NONE", "doccls: NONE",
    "rtype: 1", "rorient: 270,270", "rpelcnt: 001744,002203", "rdensty: 0200", "notes: NONE",
};
// This list has its own order, so offsets can't be carried over from kCals1Records: "rorient" has
// index 5 here and starts at byte 640, against index 7 and byte 896 there.
constexpr const char* kCalsBRecords[] = {
    "specversion: MIL-R-28002A 19901130", "srcdocid: NONE", "dstdocid: NONE", "moduleid: NONE", "dtype: 1",
    "rorient: 000,270", "rpelcnt: 001744,002203", "rdensty: 0200", "didid: NONE", "doccls: NONE", "notes: NONE",
};
// Nine records fill 1152 bytes, which leaves seven blank slots. The final "notes:" has no value,
// so its slot is blank after the colon.
constexpr const char* kCal2BRecords[] = {
    "specversion: MIL-PRF-28002B,0,19921214", "srcdocid: SAMPLE-SOURCE-0001", "dstdocid: SAMPLE-DESTINATION-0001",
    "dtype: 1", "rorient: 090,270", "rpelcnt: 007040,008992", "rdensty: 0200", "doccls: UNCLASSIFIED", "notes:",
};
constexpr auto kCals1Bytes = TextHeader(kCals1Records);
constexpr auto kCalsBBytes = TextHeader(kCalsBRecords);
constexpr auto kCal2BBytes = TextHeader(kCal2BRecords);

constexpr uint8_t kAiimBytes[] = {0xA0, 0x81, 0x00, 0xA2, 0x0D};
constexpr uint8_t kPdfBytes[] = {'%', 'P', 'D', 'F', '-', '1', '.', '4'};
// An empty bitmap file header and information header.
constexpr std::array<uint8_t, 54> kJp2Bytes = [] {
    std::array<uint8_t, 54> b{};
    // These are the low bytes of little-endian fields. The file size and the pixel offset are both
    // 54, the 14-byte file header plus the 40-byte information header, with one plane of 24 bits.
    // Width and height stay zero.
    b[0] = 'B', b[1] = 'M', b[2] = 54, b[10] = 54, b[14] = 40, b[26] = 1, b[28] = 24;
    return b;
}();

// The workstation, PC bitmap and palette formats' template headers.
constexpr std::array<uint8_t, 1000> kGifBytes = [] {
    std::array<uint8_t, 1000> b{};
    b[0] = 'G', b[1] = 'I', b[2] = 'F', b[3] = '8', b[4] = '9', b[5] = 'a';
    return b;
}();
constexpr uint8_t kPngBytes[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
constexpr std::array<uint8_t, 32> kSunBytes = [] {
    std::array<uint8_t, 32> b{};
    b[0] = 0x59, b[1] = 0xA6, b[2] = 0x6A, b[3] = 0x95;
    return b;
}();
constexpr std::array<uint8_t, 18> kTargaBytes{};
constexpr std::array<uint8_t, 100> kXwdBytes = [] {
    std::array<uint8_t, 100> b{};
    // Each value sits in the last byte of a four-byte big-endian word. The first, 100, equals the
    // length of the array.
    b[3] = 100, b[7] = 7, b[11] = 2;
    return b;
}();
// Version 1, 8 header words, one plane, pattern length 1, 85-micron pixels (300 dpi).
constexpr uint8_t kGemBytes[] = {0, 1, 0, 8, 0, 1, 0, 1, 0, 85, 0, 85, 0, 0, 0, 0};
constexpr std::array<uint8_t, 40> kBltBytes = [] {
    std::array<uint8_t, 40> b{};
    // The fields of a bitmap information header without the file header before it, so each offset
    // is 14 lower than in kJp2Bytes: size at 0, planes at 12, bits per pixel at 14.
    b[0] = 40, b[12] = 1, b[14] = 1;
    return b;
}();
constexpr uint8_t kZgfBytes[] = {0xDE, 0xBC, 0x9A, 0x78, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kWpgBytes[] = {0xFF, 0x57, 0x50, 0x43, 16, 0, 0, 0, 1, 22, 1, 0, 0, 0, 0, 0, 15, 0};
constexpr std::array<uint8_t, 128> kIocaBytes{};
constexpr std::array<uint8_t, 1024> kVdsBytes{};

// Each default pairs a length with a pointer to a static array, so the pointer holds for the whole
// run. For the std::array templates the length is typed by hand and must change together with the
// array, or a reader of the default would run past its end or miss its tail.
const HEL_DefaultHeader kGifDefault{1000, kGifBytes.data()};
const HEL_DefaultHeader kPngDefault{sizeof kPngBytes, kPngBytes};
const HEL_DefaultHeader kSunDefault{32, kSunBytes.data()};
const HEL_DefaultHeader kTargaDefault{18, kTargaBytes.data()};
const HEL_DefaultHeader kXwdDefault{100, kXwdBytes.data()};
const HEL_DefaultHeader kGemDefault{sizeof kGemBytes, kGemBytes};
const HEL_DefaultHeader kBltDefault{40, kBltBytes.data()};
const HEL_DefaultHeader kZgfDefault{sizeof kZgfBytes, kZgfBytes};
const HEL_DefaultHeader kWpgDefault{sizeof kWpgBytes, kWpgBytes};
const HEL_DefaultHeader kIocaDefault{128, kIocaBytes.data()};
const HEL_DefaultHeader kVdsDefault{1024, kVdsBytes.data()};
const HEL_DefaultHeader kAiimDefault{sizeof kAiimBytes, kAiimBytes};
const HEL_DefaultHeader kPdfDefault{sizeof kPdfBytes, kPdfBytes};
const HEL_DefaultHeader kJp2Default{54, kJp2Bytes.data()};

// The scanner, fax and engineering formats' template headers.
constexpr std::array<uint8_t, 256> kAccessBytes = [] {
    std::array<uint8_t, 256> b{};
    b[0] = 'H', b[1] = 'E', b[2] = 'A', b[3] = 'D', b[4] = 'E', b[5] = 'R';
    b[12] = 13, b[18] = 1;
    return b;
}();
constexpr std::array<uint8_t, 512> kLaserBytes = [] {
    std::array<uint8_t, 512> b{};
    b[0] = b[1] = 0xDC;
    return b;
}();
constexpr std::array<uint8_t, 512> kMarsBytes{};
constexpr std::array<uint8_t, 5000> kPhotomatrixBytes{};
// The directory's first tag names the image block, the header's last 132 bytes.
template <bool Big> constexpr std::array<uint8_t, 740> SkantekBytes() {
    std::array<uint8_t, 740> b{};
    // The block offset is 740 - 132 = 608, or 0x0260, which needs two bytes.
    const uint32_t tag = 0xFFFD, at = 740 - 132;
    // The offset goes into the low half of a four-byte field at 52. In big-endian order that half
    // is the last two bytes, so b[54] = 0x02 and b[55] = 0x60. In little-endian order it is the
    // first two, so b[52] = 0x60 and b[53] = 0x02.
    if (Big) b[4] = uint8_t(tag >> 8), b[5] = uint8_t(tag), b[54] = uint8_t(at >> 8), b[55] = uint8_t(at);
    else b[4] = uint8_t(tag), b[5] = uint8_t(tag >> 8), b[52] = uint8_t(at), b[53] = uint8_t(at >> 8);
    return b;
}
constexpr auto kSkantekLsbBytes = SkantekBytes<false>();
constexpr auto kSkantekMsbBytes = SkantekBytes<true>();
constexpr std::array<uint8_t, 128> kVidarOriBytes = [] {
    std::array<uint8_t, 128> b{};
    b[0] = 0x36;
    return b;
}();
constexpr std::array<uint8_t, 128> kVidarBytes{};
constexpr std::array<uint8_t, 70> kXionicsBytes = [] {
    std::array<uint8_t, 70> b{};
    const char* t = "Xionics F";
    // The text starts at byte 2 and takes nine bytes, 2 to 10. The first two bytes and everything
    // after the text stay zero.
    for (int i = 0; t[i]; ++i) b[2 + i] = uint8_t(t[i]);
    return b;
}();
constexpr std::array<uint8_t, 128> kFileMagicBytes = [] {
    std::array<uint8_t, 128> b{};
    b[0] = 'W', b[1] = 'T', b[2] = 'I';
    return b;
}();
constexpr std::array<uint8_t, 4096> kAutotrolBytes = [] {
    std::array<uint8_t, 4096> b{};
    b[0] = 'A', b[1] = 'R', b[2] = 'F', b[3] = '0', b[7] = 116;
    return b;
}();
constexpr uint8_t kCimBytes[] = {0x7C, 0x3E, 0x24, 0x24, 0x27, 0x23};
constexpr uint8_t kCmpBytes[] = {0x7C, 0x3E, 0x24, 0x24, 0x27, 0x21};
constexpr std::array<uint8_t, 164> kDsiBytes = [] {
    std::array<uint8_t, 164> b{};
    constexpr uint8_t lead[] = {'D', 'I', 0xC8, 0x07, 0x09, 0x0B, 0x10, 0x05, 0xC8, 0x07, 0x09, 0x0B, 0x10, 0x05};
    for (size_t i = 0; i < sizeof lead; ++i) b[i] = lead[i];
    // Stores the low n bytes of v at offset at, lowest first: 264 with n = 2 becomes 0x08, 0x01.
    auto le = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    // Floating-point fields are given as their IEEE 754 bit patterns, so le can store them like
    // integers. Here the exponent gives 16384 and the fraction 1.02734375, and their product is
    // 16832.
    le(18, 0x46838000, 4);  // 16832.0
    le(22, 0x45C93000, 4);  // 6438.0
    le(38, 1, 2), le(40, 400, 2), le(42, 320, 2);
    // The 40 and 32 stored here as four-byte integers are stored again at 152 and 156 as floats,
    // so a change to one pair should be matched in the other.
    le(128, 497261, 4), le(132, 4, 2), le(134, 40, 4), le(138, 32, 4), le(142, 1, 2), le(144, 264, 2);
    le(152, 0x42200000, 4);  // 40.0
    le(156, 0x42000000, 4);  // 32.0
    return b;
}();
constexpr std::array<uint8_t, 75> kCcrfBytes = [] {
    std::array<uint8_t, 75> b{};
    const char* t = "&&&&CALCOMP DEVICE CONTROL\nCCRF()\n^^^^END OF FILE\n\x02";
    size_t n = 0;
    // The loop stops at the terminator without copying it and leaves n at the text length, 51,
    // which is where the binary records start.
    for (; t[n]; ++n) b[n] = uint8_t(t[n]);
    constexpr uint8_t records[] = {0, 6, 8, 0, 10, 0, 0, 8, 8, 0, 4, 0, 0, 0, 9, 0, 0, 12, 0, 0, 1, 0, 0, 0};
    // The 24 record bytes fill 51 to 74, exactly the rest of the array. A longer text would push
    // them past its end and fail to compile.
    for (size_t i = 0; i < sizeof records; ++i) b[n + i] = records[i];
    return b;
}();
constexpr std::array<uint8_t, 556> kRlcBytes{};
constexpr std::array<uint8_t, 524> kRlcxBytes = [] {
    std::array<uint8_t, 524> b{};
    b[0] = 'S', b[1] = 'a', b[2] = 'n', b[3] = 'e';
    return b;
}();
// Catches a change in the text length that shifts the records. With one character less, byte 51
// would hold the second record byte, 6, instead of 0.
static_assert(kCcrfBytes[51] == 0 && kCcrfBytes[60] == 0 && kCcrfBytes[61] == 4, "the CCRF text header is 51 bytes");

const HEL_DefaultHeader kAccessDefault{256, kAccessBytes.data()};
const HEL_DefaultHeader kLaserDefault{512, kLaserBytes.data()};
const HEL_DefaultHeader kMarsDefault{512, kMarsBytes.data()};
const HEL_DefaultHeader kPhotomatrixDefault{5000, kPhotomatrixBytes.data()};
const HEL_DefaultHeader kSkantekLsbDefault{740, kSkantekLsbBytes.data()};
const HEL_DefaultHeader kSkantekMsbDefault{740, kSkantekMsbBytes.data()};
const HEL_DefaultHeader kVidarOriDefault{128, kVidarOriBytes.data()};
const HEL_DefaultHeader kVidarDefault{128, kVidarBytes.data()};
const HEL_DefaultHeader kXionicsDefault{70, kXionicsBytes.data()};
const HEL_DefaultHeader kFileMagicDefault{128, kFileMagicBytes.data()};
const HEL_DefaultHeader kAutotrolDefault{4096, kAutotrolBytes.data()};
const HEL_DefaultHeader kCimDefault{sizeof kCimBytes, kCimBytes};
const HEL_DefaultHeader kCmpDefault{sizeof kCmpBytes, kCmpBytes};
const HEL_DefaultHeader kDsiDefault{164, kDsiBytes.data()};
const HEL_DefaultHeader kRlcDefault{556, kRlcBytes.data()};
const HEL_DefaultHeader kRlcxDefault{524, kRlcxBytes.data()};

} // namespace

// Three registrations share this template: formats 1024, 3840 and 7168. A change to its records
// reaches all of them.
const HEL_DefaultHeader kCals1Default{2048, kCals1Bytes.data()};
const HEL_DefaultHeader kCalsBDefault{2048, kCalsBBytes.data()};
const HEL_DefaultHeader kCal2BDefault{2048, kCal2BBytes.data()};
const HEL_DefaultHeader kCcrfDefault{75, kCcrfBytes.data()};

namespace {

// ROW fills this by position, so the field order is part of the contract with every entry below.
// All fields but module go on to the add step in the same order; module is used only for the log
// entry when that step fails.
struct Row {
    int32_t format;
    int32_t name;
    uint16_t ident;
    // Both sizes are 16-bit, which is enough for the 64000 of format 13056. A constant above 65535
    // would be a narrowing error in the braces of ROW.
    uint16_t buffer;
    HEL_ReadProc reader;
    HEL_WriteProc writer;
    HEL_CountProc query;
    const HEL_DefaultHeader* defaultHeader;
    const char* module;
};

// The registration's only state: where the rows go (the core's list; a test may
// put a failing step in its place).
struct TableState {
    AddFormatProc add = hel_AddFormat;
} g_table;

int32_t Register(const Row& r, int line) {
    // Any non-zero answer counts as failure. The caller gets kRegistration in its place, so the
    // add step's own code is not passed on.
    if (g_table.add(r.format, r.name, r.ident, r.buffer, r.reader, r.writer, r.query, r.defaultHeader) != 0) {
        // The log entry carries routine 0 for formats 13312 and 13824, and -1, the default of Log,
        // for the others.
        Log(kMsgInitError, 0, 0, r.module, line, r.format == 13312 || r.format == 13824 ? 0 : -1);
        return kRegistration;
    }
    return 0;
}

// A macro and not a function, so that __LINE__ is taken at the registration entry and the log
// names the row that failed. The braces keep the column commas together as one Row.
#define ROW(...) Register(Row{__VA_ARGS__}, __LINE__)

} // namespace

// A null argument restores hel_AddFormat. The replacement applies to every later registration in
// the process, so a test must reset it when it ends.
void SetAddFormatForTest(AddFormatProc add) { g_table.add = add ? add : hel_AddFormat; }

} // namespace vx::mark::hdr

using namespace vx::mark::hdr;

extern "C" {

VX_EXPORT int32_t ihel_AddCALS1Header(void) {
    return ROW(1024, 34547, 896, 2048, helcals1_ReadHeader, helcals1_WriteHeader, nullptr, &kCals1Default, "helcals1");
}
// Uses the big-endian template; format 7680 registers the little-endian one with its own reader
// and writer.
VX_EXPORT int32_t ihel_AddSKNmHeader(void) { return ROW(1536, 34558, 3, 740, helsknm_ReadHeader, helsknm_WriteHeader, nullptr, &kSkantekMsbDefault, "helsknm"); }
// A null writer registers the format with a reader only.
VX_EXPORT int32_t ihel_AddCIMHeader(void) { return ROW(1792, 34526, 5000, 5000, helcim_ReadHeader, nullptr, nullptr, &kCimDefault, "helcim"); }
VX_EXPORT int32_t ihel_AddCMPHeader(void) { return ROW(2048, 34527, 5000, 5000, helcmp_ReadHeader, helcmp_WriteHeader, nullptr, &kCmpDefault, "helcmp"); }
VX_EXPORT int32_t ihel_AddFNTHeader(void) {
    return ROW(2304, 34537, 8, 40, helfnt_ReadHeader, helfnt_WriteHeader, nullptr, &kFileNetDefault, "helfnt");
}
VX_EXPORT int32_t ihel_AddNIFHeader(void) { return ROW(2816, 1459, 4, 8192, helnif_ReadHeader, nullptr, nullptr, &kNifDefault, "helnif"); }
VX_EXPORT int32_t ihel_AddBandedHeader(void) {
    return ROW(3328, 1446, 8, 8, helband_ReadHeader, helband_WriteHeader, nullptr, &kBandedDefault, "helband");
}
VX_EXPORT int32_t ihel_AddACCESSHeader(void) { return ROW(3584, 1424, 8, 256, helacc_ReadHeader, helacc_WriteHeader, nullptr, &kAccessDefault, "helacc"); }
// The template is the 2048-byte one of format 1024, although the buffer asked for here is 32000
// bytes.
VX_EXPORT int32_t ihel_AddCALS2Header(void) {
    return ROW(3840, 34523, 896, 32000, helcals2_ReadHeader, helcals2_WriteHeader, nullptr, &kCals1Default, "helcals2");
}
VX_EXPORT int32_t ihel_AddRLCHeader(void) {
    // One entry registers two formats that share reader, sizes and template and differ in the
    // writer. The second is tried only if the first succeeded. If the second fails, the entry
    // returns the error while format 4096 stays registered.
    if (int32_t r = ROW(4096, 34553, 500, 556, helrlc_ReadHeader, helrlc_WriteHeader, nullptr, &kRlcDefault, "helrlc")) return r;
    return ROW(7936, 34554, 500, 556, helrlc_ReadHeader, helrlc_WriteHeader2, nullptr, &kRlcDefault, "helrlc");
}
VX_EXPORT int32_t ihel_AddIntergraphHeader(void) {
    return ROW(4864, 34543, 6, 32000, heligf_ReadHeader, heligf_WriteHeader, heligf_QueryPages, &kIntergraphDefault, "heligf");
}
VX_EXPORT int32_t ihel_AddGEMHeader(void) { return ROW(5376, 34540, 6, 16, helgem_ReadHeader, helgem_WriteHeader, nullptr, &kGemDefault, "helgem"); }
VX_EXPORT int32_t ihel_AddVIDARORIHeader(void) { return ROW(5632, 1479, 128, 128, helvidr0_ReadHeader, helvidr0_WriteHeader, nullptr, &kVidarOriDefault, "helvidr0"); }
// Shares the all-zero kVidarDefault with format 6144, while format 5632 has a template of its own.
VX_EXPORT int32_t ihel_AddVIDAREXTHeader(void) { return ROW(5888, 1478, 128, 128, helvidr1_ReadHeader, helvidr1_WriteHeader, nullptr, &kVidarDefault, "helvidr1"); }
VX_EXPORT int32_t ihel_AddVIDARv1Header(void) { return ROW(6144, 1477, 128, 128, helvidr2_ReadHeader, helvidr2_WriteHeader, nullptr, &kVidarDefault, "helvidr2"); }
VX_EXPORT int32_t ihel_AddDSIHeader(void) { return ROW(6400, 34529, 136, 164, heldsi_ReadHeader, heldsi_WriteHeader, heldsi_QueryPages, &kDsiDefault, "heldsi"); }
VX_EXPORT int32_t ihel_AddAIIMCALS2Header(void) {
    return ROW(6656, 34520, 1024, 5, helacal2_ReadHeader, helacal2_WriteHeader, helacal2_QueryPages, &kAiimDefault, "helacal2");
}
// 51 is the length of the text header and 75 the whole template with its records, so both must
// follow any change to kCcrfBytes.
VX_EXPORT int32_t ihel_AddCCRFHeader(void) { return ROW(6912, 34525, 51, 75, helccrf_ReadHeader, helccrf_WriteHeader, nullptr, &kCcrfDefault, "helccrf"); }
VX_EXPORT int32_t ihel_AddS6Header(void) {
    return ROW(7168, 34556, 6, 2048, hels6_ReadHeader, hels6_WriteHeader, nullptr, &kCals1Default, "hels6");
}
VX_EXPORT int32_t ihel_AddHIRFHeader(void) {
    return ROW(7424, 1451, 16, 2520, helhirf_ReadHeader, helhirf_WriteHeader, nullptr, &kHirfDefault, "helhirf");
}
VX_EXPORT int32_t ihel_AddSKNlHeader(void) { return ROW(7680, 34557, 3, 740, helsknl_ReadHeader, helsknl_WriteHeader, nullptr, &kSkantekLsbDefault, "helsknl"); }
VX_EXPORT int32_t ihel_AddRLCXHeader(void) { return ROW(8192, 34555, 4, 524, helrlcx_ReadHeader, helrlcx_WriteHeader, nullptr, &kRlcxDefault, "helrlcx"); }
VX_EXPORT int32_t ihel_AddFormtekHeader(void) {
    return ROW(8704, 34538, 520, 520, helftk_ReadHeader, helftk_WriteHeader, nullptr, &kFormtekDefault, "helftk");
}
VX_EXPORT int32_t ihel_AddCALSBHeader(void) {
    return ROW(8960, 34524, 768, 2048, helcalsb_ReadHeader, helcalsb_WriteHeader, nullptr, &kCalsBDefault, "helcalsb");
}
VX_EXPORT int32_t ihel_AddJFIFHeader(void) {
    return ROW(9216, 34544, 11, 32000, heljfif_ReadHeader, heljfif_WriteHeader, nullptr, &kJfifDefault, "heljfif");
}
VX_EXPORT int32_t ihel_AddXIONICSHeader(void) { return ROW(9472, 34564, 14, 70, helxion_ReadHeader, helxion_WriteHeader, nullptr, &kXionicsDefault, "helxion"); }
VX_EXPORT int32_t ihel_AddLASERDATAHeader(void) { return ROW(9728, 34545, 512, 512, hellaser_ReadHeader, hellaser_WriteHeader, nullptr, &kLaserDefault, "hellaser"); }
// The shared raw writer puts the header's raw buffer into the file unchanged, so the buffer must
// already hold the finished header. Formats 10240, 10752 and 11776 rely on it too.
VX_EXPORT int32_t ihel_AddPBITHeader(void) { return ROW(9984, 34549, 64, 512, helpbit_ReadHeader, helpbit_WriteRawHeader, nullptr, &kMarsDefault, "helpbit"); }
VX_EXPORT int32_t ihel_AddAutotrolHeader(void) { return ROW(10240, 1426, 128, 4096, heladx_ReadHeader, helpbit_WriteRawHeader, nullptr, &kAutotrolDefault, "heladx"); }
VX_EXPORT int32_t ihel_AddPhotomatrixHeader(void) { return ROW(10496, 34536, 42, 5000, helfmx_ReadHeader, helfmx_WriteHeader, nullptr, &kPhotomatrixDefault, "helfmx"); }
// The generic Group 4 formats take their sizes from configured descriptions, which the
// format's own module reads; until it is here the format stays unregistered, as with an
// empty list.
VX_EXPORT int32_t ihel_AddGENG4Header(void) {
    const int32_t largest = GenericG4Largest();
    // -2 is reported as an error, while any other negative value leaves the format unregistered
    // and still returns success, so the caller carries on.
    if (largest == -2) return -1;
    if (largest < 0) return 0;
    // The sizes are known only at run time, and braces reject narrowing an int32_t, hence the
    // casts. A largest size of 100 registers 10340 and 100.
    return ROW(10752, 1460, uint16_t(largest + 10240), uint16_t(largest), helgeng4_ReadHeader, helpbit_WriteRawHeader, nullptr,
               &kGenericG4Default, "helgeng4");
}
VX_EXPORT int32_t ihel_AddSUNHeader(void) { return ROW(11264, 1471, 32, 32, helsun_ReadHeader, helsun_WriteHeader, nullptr, &kSunDefault, "helsun"); }
VX_EXPORT int32_t ihel_AddBLTHeader(void) { return ROW(11520, 1428, 40, 40, helblt_ReadHeader, helblt_WriteHeader, nullptr, &kBltDefault, "helblt"); }
VX_EXPORT int32_t ihel_AddXWDHeader(void) { return ROW(11776, 1482, 100, 300, helxwd_ReadHeader, helpbit_WriteRawHeader, nullptr, &kXwdDefault, "helxwd"); }
VX_EXPORT int32_t ihel_AddFILEMAGICHeader(void) { return ROW(12800, 34535, 6, 128, helfmag_ReadHeader, helfmag_WriteHeader, helfmag_QueryPages, &kFileMagicDefault, "helfmag"); }
VX_EXPORT int32_t ihel_AddEDMICSHeader(void) {
    // 64000 is above the signed 16-bit limit, so code that handles the buffer size must keep it
    // unsigned.
    return ROW(13056, 34534, 128, 64000, helc4_ReadHeader, helc4_WriteHeader, nullptr, &kC4Default, "helc4");
}
VX_EXPORT int32_t ihel_AddPNGHeader(void) { return ROW(13312, 34552, 16, 32000, helpng_ReadHeader, helpng_WriteHeader, nullptr, &kPngDefault, "helpng"); }
VX_EXPORT int32_t ihel_AddTARGAHeader(void) { return ROW(13568, 34559, 18, 18, heltarga_ReadHeader, nullptr, nullptr, &kTargaDefault, "heltarga"); }
VX_EXPORT int32_t ihel_AddZGFHeader(void) { return ROW(13824, 34565, 8, 40, helzgf_ReadHeader, helzgf_WriteHeader, helzgf_QueryPages, &kZgfDefault, "helzgf"); }
// The writer registered here returns 0 without writing a byte, so its success does not mean that a
// header is in the file.
VX_EXPORT int32_t ihel_AddWPGHeader(void) { return ROW(14080, 34563, 12, 18, helwpg_ReadHeader, helwpg_WriteHeader, nullptr, &kWpgDefault, "helwpg"); }
VX_EXPORT int32_t ihel_AddIG4Header(void) { return ROW(14848, 34542, 296, 296, helig4_ReadHeader, nullptr, nullptr, &kIg4Default, "helig4"); }
VX_EXPORT int32_t ihel_AddGIFHeader(void) { return ROW(15360, 34541, 6, 1000, helgif_ReadHeader, helgif_WriteHeader, nullptr, &kGifDefault, "helgif"); }
VX_EXPORT int32_t ihel_AddIOCAHeader(void) { return ROW(15616, 34517, 70, 128, helioca_ReadHeader, nullptr, nullptr, &kIocaDefault, "helioca"); }
VX_EXPORT int32_t ihel_AddCALS2BHeader(void) {
    return ROW(16128, 34518, 768, 2048, helcal2b_ReadHeader, helcal2b_WriteHeader, nullptr, &kCal2BDefault, "helcal2b");
}
VX_EXPORT int32_t ihel_AddVDSHeader(void) { return ROW(16384, 34519, 70, 1024, helvds_ReadHeader, nullptr, nullptr, &kVdsDefault, "helvds"); }
// Reader, writer, page query and template are all null, so anything that looks up this format must
// test them before use.
VX_EXPORT int32_t ihel_AddSIDHeader(void) { return ROW(16896, 34569, 8, 1000, nullptr, nullptr, nullptr, nullptr, "helsid"); }
// Has a template but neither reader nor writer, so a non-null default header does not imply that
// the format can be read.
VX_EXPORT int32_t ihel_AddJP2Header(void) { return ROW(17152, 34570, 6, 54, nullptr, nullptr, nullptr, &kJp2Default, "heljp2"); }
VX_EXPORT int32_t ihel_AddPDFHeader(void) {
    // The registered reader returns 0 without touching the header, the file position or the size,
    // so success from it says nothing about the file's contents and the header keeps what it held
    // before.
    return ROW(32768, 1476, 8, 8, helpdf_ReadHeader, helpdf_WriteHeader, nullptr, &kPdfDefault, "helpdf");
}

} // extern "C"
