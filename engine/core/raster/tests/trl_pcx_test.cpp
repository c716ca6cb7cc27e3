// The PCX coder and decoder against netpbm, ImageMagick and a sample file from Debian.
#include "stage_testutil.h"

#include "vx/sel_clor.h"

using rastertest::Chunks;
using rastertest::ChunksProc;
using rastertest::Collected;
using rastertest::Path;

namespace {

// Codes one line through a pipe of its own, so no run can carry over from an earlier call. Only
// the first output message is returned, or an empty string if there was none.
std::string Code(const std::string& line, int32_t pixels, int32_t bits) {
    PipeLine* p = ICL_OpenPipeLine();
    Collected col;
    EXPECT_EQ(TRL_OpenReadBuff(p, int32_t(line.size()), line.data()) | TRL_OpenMSBtoPCX(p, pixels, bits) |
                  rastertest::AddCollect(p, &col),
              0);
    EXPECT_EQ(ICL_PoolCopy(p), 0);
    ICL_ClosePipeLine(p);
    return col.messages.empty() ? "" : col.messages[0];
}

TEST(Pcx, CoderTable) {
    struct Case {
        const char* name;
        std::string line;
        int32_t pixels, bits;
        std::string coded;
    };
    // The coded length is pixels * bits / 8, rounded up to an even number of bytes; missing bytes
    // are taken as 0xFF. A count byte is 0xC0 plus the run length, at most 63. So 130 pixels of 8
    // bits with no input give runs of 63, 63 and 4: FF FF, FF FF, C4 FF. A lone filler byte needs
    // a count as well, C1 FF, because its value is not below 192. The literal "\xC3" "ab" is split
    // because a and b would otherwise be read as further hex digits.
    const std::vector<Case> cases = {
        {"64 zero bytes: a full run of 63 and a single byte", std::string(64, '\0'), 512, 1,
         std::string("\xFF\x00\x00", 3)},
        {"a single byte of 192 or more gets a count", "\xC5\x01", 16, 1, "\xC1\xC5\x01"},
        {"three bytes padded to four", "\x01\x02\x03", 24, 1, "\x01\x02\x03\xC1\xFF"},
        {"runs and singles", "aaab", 4, 8, "\xC3" "ab"},
        {"a short line is filled with 0xFF runs", "", 130, 8, "\xFF\xFF\xFF\xFF\xC4\xFF"},
        {"bytes beyond the coded line are not coded", "abcdef", 16, 1, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Code(c.line, c.pixels, c.bits), c.coded);
    }
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(TRL_OpenMSBtoPCX(p, 100, 3), -1);
    EXPECT_EQ(TRL_OpenMSBtoPCX(p, 128001, 8), -1);
    EXPECT_EQ(TRL_OpenPCXtoMSB(p, 10, 128001, nullptr), -1);
    ICL_ClosePipeLine(p);
}

struct Decoded {
    std::vector<std::string> lines;
    int32_t result = 0;
};

// Each string in parts becomes a message of its own, so the caller chooses where the coded data is
// split. Each decoded line comes back as one message, and colours must outlive the call because
// callers read it afterwards.
Decoded Decode(const std::vector<std::string>& parts, int32_t lines, int32_t bpl, SEL_CLOR* colours) {
    Chunks src{parts};
    Decoded d;
    Collected col;
    PipeLine* p = ICL_OpenPipeLine();
    EXPECT_EQ(ICL_AddTransToPipe(p, ChunksProc, &src, 0, ICL_KIND_SOURCE, TRL_MSB) |
                  TRL_OpenPCXtoMSB(p, lines, bpl, colours) | rastertest::AddCollect(p, &col),
              0);
    d.result = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    d.lines = col.messages;
    return d;
}

TEST(Pcx, DecoderRuns) {
    SEL_CLOR* two = SEL_CLOR_Alloc(2);
    // A run that passes a line end goes on in the next line.
    Decoded d = Decode({"\xC5\x07\x01"}, 3, 2, two);
    // 0xC5 stands for five bytes of 07: two fill the first line, two the second, and the fifth
    // starts the third line before 01.
    EXPECT_EQ(d.lines, (std::vector<std::string>{"\x07\x07", "\x07\x07", "\x07\x01"}));
    // A count byte at the end of one message, its data byte in the next.
    d = Decode({"ab\xC3", "z", "q"}, 2, 3, two);
    // 0xC3 asks for three z: one completes "abz" and two begin the next line. The decoder has to
    // keep the count across the message boundary and the remainder across the line end.
    EXPECT_EQ(d.lines, (std::vector<std::string>{"abz", "zzq"}));
    // Data after the last line is not image data; a short image just ends.
    d = Decode({"abcdef"}, 1, 2, two);
    EXPECT_EQ(d.lines, (std::vector<std::string>{"ab"}));
    d = Decode({"abc"}, 5, 2, two);
    // Three bytes make one whole line of two; the single byte left over is not delivered as a
    // line.
    EXPECT_EQ(d.lines.size(), 1u);
    SEL_CLOR_Free(two);
}

// A PCX header of 128 bytes for one-plane 8-bit images.
std::string Header8(int w, int h, int bpl) {
    std::string s(128, '\0');
    // Stores the low byte first, as get16 in ParsePcx reads it.
    auto put16 = [&](int at, int v) {
        s[size_t(at)] = char(v & 255);
        s[size_t(at + 1)] = char(v >> 8);
    };
    s[0] = 10;
    s[1] = 5;
    s[2] = 1;
    s[3] = 8;
    // The header holds the last column and row, not the size. The first ones stay 0, so a width of
    // 201 is stored as 200 and ParsePcx gets it back as 200 - 0 + 1.
    put16(8, w - 1);
    put16(10, h - 1);
    put16(12, 72);
    put16(14, 72);
    s[65] = 1;
    put16(66, bpl);
    put16(68, 2);
    return s;
}

// bpl counts the bytes of one plane in a line, so a whole decoded line has bpl * planes bytes.
// data runs to the end of the file and so includes a palette stored after the image.
struct PcxFile {
    int w = 0, h = 0, bits = 0, planes = 0, bpl = 0;
    std::string data; // after the header
};

bool ParsePcx(const std::string& bytes, PcxFile& f) {
    if (bytes.size() < 128 || bytes[0] != 10) return false;
    // The casts matter where char is signed: a byte of 200 would otherwise enter the sum as a
    // negative number.
    auto get16 = [&](int at) { return int(uint8_t(bytes[size_t(at)])) | int(uint8_t(bytes[size_t(at + 1)])) << 8; };
    f.bits = uint8_t(bytes[3]);
    f.w = get16(8) - get16(4) + 1;
    f.h = get16(10) - get16(6) + 1;
    f.planes = uint8_t(bytes[65]);
    f.bpl = get16(66);
    f.data = bytes.substr(128);
    return true;
}

// Decodes a PCX file into RGB rows, in pieces of `piece` bytes.
std::string DecodeToRgb(const std::string& path, size_t piece) {
    PcxFile f;
    EXPECT_TRUE(ParsePcx(rastertest::ReadBytes(path), f)) << path;
    std::vector<std::string> parts;
    // piece must not be 0, or the loop would never advance.
    for (size_t at = 0; at < f.data.size(); at += piece) parts.push_back(f.data.substr(at, piece));
    SEL_CLOR* map = f.bits == 8 && f.planes == 1 ? SEL_CLOR_Alloc(256) : SEL_CLOR_Alloc(16777216);
    // Decode passes only the bytes per plane, so the number of planes reaches the decoder through
    // this field. It has to be set before the call.
    map->reserved = f.planes;
    Decoded d = Decode(parts, f.h, f.bpl, map);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(int(d.lines.size()), f.h);
    std::string rgb;
    for (auto& line : d.lines) {
        EXPECT_EQ(int(line.size()), f.bpl * f.planes);
        // A wrong line length is only reported by the check above, so the loop tests it again to
        // keep the indexes inside the line. Stopping at f.w leaves out padding: with a width of
        // 201 and 202 bytes per line the last byte is skipped.
        for (int x = 0; x < f.w && int(line.size()) == f.bpl * f.planes; ++x) {
            if (f.planes == 3) {
                // The planes lie one after another in the line: for pixel x, red is at x, green at
                // bpl + x and blue at 2 * bpl + x.
                for (int k = 0; k < 3; ++k) rgb.push_back(line[size_t(k * f.bpl + x)]);
            } else {
                // The entries were filled during Decode from the data after the image, so they can
                // be read only now.
                const SEL_CLOR_Entry& e = map->entries[uint8_t(line[size_t(x)])];
                rgb.push_back(char(e.red));
                rgb.push_back(char(e.green));
                rgb.push_back(char(e.blue));
            }
        }
    }
    SEL_CLOR_Free(map);
    return rgb;
}

std::string PeerRgb(const std::string& pcx) {
    std::string ppm = pcx + ".peer.ppm";
    EXPECT_EQ(rastertest::Run({"/usr/bin/convert", pcx, "-depth", "8", "ppm:" + ppm}), 0);
    rastertest::Pnm p = rastertest::ReadPnm(ppm);
    EXPECT_EQ(p.kind, '6');
    return p.raster;
}

TEST(Pcx, CoderOutputReadsInPeers) {
    REQUIRE_PEER("/usr/bin/pgmramp");
    REQUIRE_PEER("/usr/bin/pcxtoppm");
    REQUIRE_PEER("/usr/bin/identify");
    // bpl must equal the coder's padded line length, 201 rounded up to 202, or readers would lose
    // their place after the first line.
    const int w = 201, h = 53, bpl = 202;
    std::string pgm = Path("ramp.pgm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/pgmramp", "-diagonal", std::to_string(w), std::to_string(h)}, pgm), 0);
    rastertest::Pnm g = rastertest::ReadPnm(pgm);
    ASSERT_EQ(g.raster.size(), size_t(w * h));
    std::string file = Header8(w, h, bpl);
    for (int y = 0; y < h; ++y) file += Code(g.raster.substr(size_t(y * w), size_t(w)), w, 8);
    file.push_back(12);
    // Entry i is the grey (i, i, i), so each pixel's index is also its grey value and the expected
    // RGB is every ramp byte three times.
    for (int i = 0; i < 256; ++i) file += std::string(3, char(i));
    std::string pcx = Path("ours.pcx");
    rastertest::WriteBytes(pcx, file);

    std::string info = Path("ours.txt");
    ASSERT_EQ(rastertest::Run({"/usr/bin/identify", "-format", "%w %h", pcx}, info), 0);
    EXPECT_EQ(rastertest::ReadBytes(info), "201 53");
    std::string ppm = Path("ours.ppm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/pcxtoppm", pcx}, ppm), 0);
    rastertest::Pnm back = rastertest::ReadPnm(ppm);
    std::string expected;
    for (char v : g.raster) expected += std::string(3, v);
    EXPECT_TRUE(back.raster == expected);
    EXPECT_TRUE(PeerRgb(pcx) == expected);
    // And our decoder reads our coder, in pieces that split runs.
    EXPECT_TRUE(DecodeToRgb(pcx, 7) == expected);
}

TEST(Pcx, DecoderMatchesPeers) {
    REQUIRE_PEER("/usr/bin/ppmtopcx");
    REQUIRE_PEER("/usr/bin/convert");
    std::vector<std::string> files;
    // A photo-like colour page: 24-bit planes from netpbm, 8-bit palette from ImageMagick.
    std::string src = Path("colour.ppm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/convert", "-size", "97x41", "plasma:fractal", "-seed", "3", src}), 0);
    std::string p24 = Path("netpbm24.pcx");
    ASSERT_EQ(rastertest::Run({"/usr/bin/ppmtopcx", "-24bit", src}, p24), 0);
    files.push_back(p24);
    std::string p8 = Path("magick8.pcx");
    ASSERT_EQ(rastertest::Run({"/usr/bin/convert", src, "-colors", "200", "-type", "Palette", p8}), 0);
    files.push_back(p8);
    std::string n8 = Path("netpbm8.pcx");
    std::string few = Path("few.ppm");
    ASSERT_EQ(rastertest::Run({"/usr/bin/convert", src, "-colors", "60", "ppm:" + few}), 0);
    ASSERT_EQ(rastertest::Run({"/usr/bin/ppmtopcx", "-8bit", few}, n8), 0);
    files.push_back(n8);
    const char* sample = "/usr/libexec/installed-tests/SDL2_image/sample.pcx";
    // The sample is optional: where it is not readable, the three generated files are still
    // compared.
    if (rastertest::Have("/usr/bin/true") && access(sample, R_OK) == 0) files.push_back(sample);
    for (const std::string& pcx : files) {
        SCOPED_TRACE(pcx);
        PcxFile f;
        ASSERT_TRUE(ParsePcx(rastertest::ReadBytes(pcx), f));
        // DecodeToRgb treats everything but three planes as palette indexes, so other layouts are
        // reported here and left out of the comparison.
        if (!((f.bits == 8 && (f.planes == 1 || f.planes == 3)))) {
            ADD_FAILURE() << "layout " << f.bits << "x" << f.planes;
            continue;
        }
        std::string peer = PeerRgb(pcx);
        EXPECT_TRUE(DecodeToRgb(pcx, 4096) == peer);
        EXPECT_TRUE(DecodeToRgb(pcx, 3) == peer); // runs split over messages
    }
}

} // namespace
