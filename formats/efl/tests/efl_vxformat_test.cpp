// The vector file's shared facts, written by vxformat and read back by a decoder in
// /usr/bin/python3 that knows only the file's published layout.
#include "vxformat.h"

#include "efl_test_env.h"
#include "vx/cfg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The decoder: tagged header, file header, then record headers (8 bytes after version
// 0x2C and always for 605-612 and 311, else 7 with a sign-extended attribute byte) until
// 32767; a file of measures is unit byte + i32 each.
const char* kDecoder = R"PY(
import struct, sys
data = open(sys.argv[2], 'rb').read()
if sys.argv[1] == 'file':
    assert data[:5] == bytes([0x7C, 0x3E, 0x24, 0x24, 0x27]), 'magic'
    kind, version = chr(data[5]), data[6]
    h = data[7:7 + 87]
    name = h[:81].split(b'\0')[0].decode('latin-1')
    assert h[81] == 1 and h[86] == 1
    res = struct.unpack('<I', h[82:86])[0]
    res = 200000 if res == 200 else res
    out = ['%s %#x %s %d' % (kind, version, name, res // 1000)]
    p = 7 + 87
    while p < len(data):
        code = struct.unpack('<H', data[p:p + 2])[0]
        if code == 0:
            break
        if version > 0x2C or 605 <= code <= 612 or code == 311:
            attr, length = struct.unpack('<HI', data[p + 2:p + 8]); p += 8
        else:
            attr = struct.unpack('<b', data[p + 2:p + 3])[0] & 0xFFFF
            length = struct.unpack('<I', data[p + 3:p + 7])[0]; p += 7
        if code == 32767:
            out.append('end')
            break
        out.append('%d %#x %s' % (code, attr, data[p:p + length].hex()))
        p += length
    print('\n'.join(out))
else:
    out = []
    for i in range(0, len(data) - 4, 5):
        unit, v = struct.unpack('<Bi', data[i:i + 5])
        out.append(('%d %.6f' % (unit, v / 4096.0)) if unit in (0, 14) else
                   ('%d %.6f' % (unit, v / 4096000.0)) if unit in (1, 2) else '%d ?' % unit)
    print('\n'.join(out))
)PY";

// Runs the decoder over the bytes in the given mode and returns what it printed. Standard error is
// folded in, so a failed assert in the script shows up as text in the comparison rather than as an
// empty string.
std::string Decode(const std::string& mode, const std::vector<uint8_t>& bytes) {
    const std::string dir = efltest::SharedDir();
    const std::string script = dir + "/vxdecode.py", data = dir + "/vx-" + mode + "-" +
                                                               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".bin";
    // Both streams are temporaries and close at the end of their statements, so the files are
    // complete before the child process opens them.
    std::ofstream(script) << kDecoder;
    std::ofstream(data, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string out;
    if (FILE* p = popen(("/usr/bin/python3 '" + script + "' " + mode + " '" + data + "' 2>&1").c_str(), "r")) {
        char buf[4096];
        // Reads until the child closes its output; append takes the exact byte count, so the
        // buffer needs no closing zero.
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    remove(data.c_str());
    return out;
}

// Lays out a whole file in memory: tagged header, file header, then records as header and body.
// The length in a record header is written as given and not checked against the body, so a caller
// keeps the two equal.
std::vector<uint8_t> File(char type, uint8_t version, const char* name, uint32_t res,
                          const std::vector<std::pair<vxformat::VxRecordHeader, std::vector<uint8_t>>>& records) {
    // The put functions write into raw memory, so the space for both headers has to exist before
    // they are called. Records are then appended behind it.
    std::vector<uint8_t> b(vxformat::kTaggedHeaderSize + vxformat::kFileHeaderSize);
    vxformat::PutTaggedHeader(b.data(), type, version);
    vxformat::PutFileHeader(b.data() + vxformat::kTaggedHeaderSize, name, res);
    for (const auto& [h, body] : records) {
        uint8_t head[8];
        // PutRecordHeader returns how many bytes it wrote, 7 or 8 depending on version and code,
        // and just that many are copied. Eight is the larger form, hence the size of the buffer.
        b.insert(b.end(), head, head + vxformat::PutRecordHeader(head, version, h));
        b.insert(b.end(), body.begin(), body.end());
    }
    return b;
}

TEST(VxFormat, HeadersAndFramingMatchTheLayout) {
    ASSERT_FALSE(efltest::SharedDir().empty());
    // Longer than the 81-byte name field, so the writer has to cut it to 80 characters and a
    // closing zero.
    const std::string longName(100, 'n');
    struct Case {
        char type;
        uint8_t version;
        std::string name;
        uint32_t res;
        // What the decoder prints: type, version, name and resolution divided by 1000, then one
        // line a record with code, attribute and body in hex. A resolution of 200 is a special
        // value which the decoder takes as 200000, so it prints 200 as well.
        std::string want;
    } cases[] = {
        {'E', vxformat::kVersionMain, "Layer A", 300000,
         "E 0x3c Layer A 300\n1001 0x1 07000000\n605 0xffff 0102\n1006 0x0 05\nend\n"},
        // Old files: 7-byte headers with a sign-extended attribute, except the tables.
        {'Y', 0x2C, "sym", 200, "Y 0x2c sym 200\n1001 0x1 07000000\n605 0xffff 0102\n1006 0x0 05\nend\n"},
        {'e', vxformat::kVersionStyles, longName, 96000,
         std::string("e 0x65 ") + std::string(80, 'n') + " 96\n1001 0x1 07000000\n605 0xffff 0102\n1006 0x0 05\nend\n"},
    };
    for (const Case& c : cases) {
        // The same records go into each file: one ordinary record on either side of a table
        // record, whose header form differs in old files. If a header's length were misjudged, the
        // record after it would decode wrongly.
        std::vector<uint8_t> bytes = File(c.type, c.version, c.name.c_str(), c.res,
                                          {{{1001, 1, 4}, {7, 0, 0, 0}},
                                           {{605, 0xFFFF, 2}, {1, 2}},
                                           {{1006, 0, 1}, {5}},
                                           {{vxformat::kRecEnd, 0, 0}, {}}});
        EXPECT_EQ(Decode("file", bytes), c.want) << c.type;
        // And back through the takes.
        efl_read::Body in(bytes.data(), bytes.size());
        char type = 0;
        uint8_t version = 0;
        vxformat::VxFileHeader fh{};
        ASSERT_TRUE(vxformat::TakeTaggedHeader(in, &type, &version));
        ASSERT_TRUE(vxformat::TakeFileHeader(in, &fh));
        EXPECT_EQ(type, c.type);
        // The take gives the resolution in whole units: 300000 in the file is read as 300, while a
        // stored 200 stays 200.
        EXPECT_EQ(fh.resolution, int32_t(c.res == 200 ? 200 : c.res / 1000));
        EXPECT_EQ(std::string(fh.name), c.name.substr(0, 80));
        std::vector<uint16_t> codes;
        vxformat::VxRecordHeader h{};
        // Stops at the end record or when a header cannot be taken. The body is skipped by its
        // length, as the next header starts right after it.
        while (vxformat::TakeRecordHeader(in, version, &h) && h.code != vxformat::kRecEnd) {
            codes.push_back(h.code);
            if (h.code == 605) EXPECT_EQ(h.attribute, 0xFFFF);
            ASSERT_TRUE(in.skip(h.length));
        }
        EXPECT_EQ(codes, (std::vector<uint16_t>{1001, 605, 1006}));
    }
    // A 7-byte header's attribute byte 0xFF reads as 0xFFFF.
    const uint8_t old[] = {10, 0, 0xFF, 0, 0, 0, 0};
    efl_read::Body in(old, sizeof old);
    vxformat::VxRecordHeader h{};
    ASSERT_TRUE(vxformat::TakeRecordHeader(in, 0x2C, &h));
    EXPECT_EQ(h.attribute, 0xFFFF);
    // Cut short: refused, not read past.
    efl_read::Body cut(old, 5);
    EXPECT_FALSE(vxformat::TakeRecordHeader(cut, 0x2C, &h));
    std::vector<uint8_t> bad = File('E', 0x3C, "x", 1000, {});
    // Spoils the first of the five magic bytes, so the header is long enough but not recognised.
    bad[0] = 0;
    efl_read::Body b(bad.data(), bad.size());
    char t;
    uint8_t v;
    EXPECT_FALSE(vxformat::TakeTaggedHeader(b, &t, &v));
}

TEST(VxFormat, MeasuresColoursAndKinds) {
    ASSERT_FALSE(efltest::SharedDir().empty());
    // A measure is stored as an i32: units 0 and 14 times 4096, units 1 and 2 times 4096000, so
    // 0.125 in unit 1 becomes 512000. For the clamped row, 2147483647 / 4096 gives 524287.999756.
    struct M {
        uint8_t unit;
        double value;
        const char* decoded;
    } measures[] = {
        {0, 1.5, "0 1.500000"}, {14, -2.25, "14 -2.250000"}, {1, 0.125, "1 0.125000"}, {2, 3.0, "2 3.000000"},
        {0, 1e9, "0 524287.999756"},  // clamped to the i32
    };
    std::vector<uint8_t> bytes;
    std::string want;
    for (const M& m : measures) {
        uint8_t b[vxformat::kMeasureSize];
        vxformat::PutMeasure(b, m.unit, m.value);
        bytes.insert(bytes.end(), b, b + sizeof b);
        want += std::string(m.decoded) + "\n";
    }
    EXPECT_EQ(Decode("measures", bytes), want);
    efl_read::Body in(bytes.data(), bytes.size());
    uint8_t unit;
    double value = -1;
    bool known = false;
    ASSERT_TRUE(vxformat::TakeMeasure(in, &unit, &value, &known));
    EXPECT_TRUE(known);
    EXPECT_EQ(value, 1.5);
    // Unit 7 has no meaning in the file. The take still succeeds, since all five bytes are there,
    // and reports the unit through known, leaving the value to the caller.
    const uint8_t other[] = {7, 1, 0, 0, 0};
    efl_read::Body o(other, sizeof other);
    value = -1;
    ASSERT_TRUE(vxformat::TakeMeasure(o, &unit, &value, &known));
    EXPECT_FALSE(known);
    EXPECT_EQ(value, -1);  // left at the default

    // Conversions into the file's units.
    auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    ASSERT_NE(locale, nullptr);
    // The locale settings are shared by the whole process, so they are copied here and put back
    // after the conversions, before other tests see them.
    const CFG_LocaleSettings keep = *locale;
    locale->custom[1] = {"yard", 5, 3.0};  // user unit 9: three feet
    // Expected results in the file's own units: lengths become unit 1 (inches) or 2 (centimetres),
    // scaled by 4096000, while units 0 and 14 keep their number and scale by 4096.
    struct C {
        int32_t unit;
        double value;
        uint8_t fileUnit;
        int32_t fixed;
    } conversions[] = {
        {0, 2.0, 0, 8192},
        {14, 0.5, 14, 2048},
        {3, 25.4, 2, 10403840},       // 2.54 cm
        {4, 0.01, 2, 4096000},        // 1 cm
        {5, 1.0, 1, 49152000},        // 12 in
        {6, 72.0, 1, 4096000},        // 1 in
        {7, 1440.0, 1, 4096000},      // 1 in
        {9, 1.0, 1, 147456000},       // 3 ft = 36 in
        {16, 90.0, 0, 0},             // degrees have no file form
    };
    for (const C& c : conversions) {
        // Starting values that no row expects, so an output the function failed to write would
        // show.
        uint8_t u = 99;
        int32_t v = -1;
        vxformat::ConvertMeasure(c.unit, c.value, &u, &v);
        EXPECT_EQ(u, c.fileUnit) << c.unit;
        // One step of tolerance, because values such as 25.4 have no exact binary form and may
        // round either way.
        EXPECT_NEAR(v, c.fixed, 1) << c.unit;
    }
    *locale = keep;

    uint8_t c[4];
    // The top byte goes last and the other three keep their order from high to low. Colour3 reads
    // the first three bytes and ignores the fourth; Colour4 puts the whole value together again.
    vxformat::PutColour4(c, 0x12345678);
    EXPECT_EQ(std::vector<uint8_t>(c, c + 4), (std::vector<uint8_t>{0x34, 0x56, 0x78, 0x12}));
    EXPECT_EQ(vxformat::Colour3(c), 0x345678u);
    EXPECT_EQ(vxformat::Colour4(c), 0x12345678u);
    uint32_t colour = 0;
    // A table index needs no colour bytes, so null is accepted with index 3. Index 255 means the
    // colour follows in the bytes, and 16 lies past the table and is refused.
    EXPECT_TRUE(vxformat::IndexedColour(3, nullptr, &colour));
    EXPECT_EQ(colour, 0xFF0000u);
    EXPECT_TRUE(vxformat::IndexedColour(255, c, &colour));
    EXPECT_EQ(colour, 0x345678u);
    EXPECT_FALSE(vxformat::IndexedColour(16, c, &colour));

    // The two lookups are independent: 'F' has a layer kind but no tagged type, and 'Q' has
    // neither, which both report as -1.
    struct K {
        char type;
        int32_t tagged, kind;
    } kinds[] = {{'e', 12, 3}, {'E', 14, 8}, {'F', -1, 8}, {'R', 16, 7}, {'Y', 17, 8}, {'h', 18, 6}, {'A', 20, 4}, {'Q', -1, -1}};
    for (const K& k : kinds) {
        EXPECT_EQ(vxformat::LayerKindOfType(k.type), k.kind) << k.type;
        EXPECT_EQ(vxformat::TaggedTypeOf(k.type), k.tagged) << k.type;
    }
    // These layer kinds have no letter in the file, which the reverse lookup reports as 0 rather
    // than -1.
    for (int32_t refused : {2, 5, 9, 10, 12}) EXPECT_EQ(vxformat::TypeOfLayerKind(refused), 0) << refused;
    // The lookups are not inverses. Kind 11 is written as 'e' though 'e' reads as kind 3, and kind
    // 8 is written as 'E' though 'F' and 'Y' read as kind 8 too.
    EXPECT_EQ(vxformat::TypeOfLayerKind(11), 'e');
    EXPECT_EQ(vxformat::TypeOfLayerKind(8), 'E');
}

} // namespace
