// Escapes in the instruction stream and raster data read as pastes: the skip rules, the row
// decoders, colours, and netpbm's and ghostscript's printer rasters read back bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "hpgl_memory.h"
#include "hpgl_test_dir.h"
#include "os/folders.h"
#include "rtlchar.h"
#include "hpglread.h"
#include "rtlread.h"
#include "rtl_pixels.h"
#include "vx/icl.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/trl.h"

namespace {

using namespace hpgl_rtl_pixels;

// What a command writes, bytes as they are.
std::string RunTool(const std::string& cmd, const std::string& out, int* status) {
    *status = std::system((cmd + " > " + out + " 2>/dev/null").c_str());
    return *status == 0 ? vxtest::ReadAll(out) : std::string();
}

const std::string Esc = "\x1b";

// The paste elements a loading parse made, in order.
std::vector<EEL_OBJECT*> Pastes(const HpglParsed& p) {
    std::vector<EEL_OBJECT*> out;
    for (EEL_OBJECT* e : p.Elements())
        if (EGF_GetObjectClass(e) == EEL_CLASS_PASTE) out.push_back(e);
    return out;
}

// The engine folder, so that the paste builder's library is found.
struct WithBuilder : ::testing::Test {
    void SetUp() override {
        os::folders::SetEngine(VX_ENGINE_DIR);
    }
};



// A netpbm header's first n fields (the magic number as 0); at is left on the byte after them.
std::vector<long> PnmHeader(const std::string& s, size_t n, size_t* at) {
    std::vector<long> fields;
    *at = 0;
    while (fields.size() < n && *at < s.size()) {
        if (s[*at] == '#') {
            *at = s.find('\n', *at);
            if (*at == std::string::npos) return {};
        } else if (std::isspace(uint8_t(s[*at]))) {
            ++*at;
        } else {
            const size_t end = s.find_first_of(" \t\r\n", *at);
            if (end == std::string::npos) return {};
            fields.push_back(fields.empty() ? 0 : std::stol(s.substr(*at, end - *at)));
            *at = end;
        }
    }
    if (fields.size() < n) return {};
    return fields;
}

std::string P4Rows(const std::string& pbm, int32_t* w, int32_t* h) {
    size_t at = 0;
    const std::vector<long> fields = PnmHeader(pbm, 3, &at);
    if (fields.empty()) return {};
    *w = int32_t(fields[1]);
    *h = int32_t(fields[2]);
    return pbm.substr(at + 1);
}

// The left `width` pixels of P4 rows `w` wide, as P4 rows; `outside` tells whether any ink lay
// to their right.
std::string LeftPart(const std::string& rows, int32_t w, int32_t h, int32_t width, bool* outside) {
    const size_t from = size_t((w + 7) / 8), to = size_t((width + 7) / 8);
    const uint8_t keep = uint8_t(0xFF << ((8 - width % 8) % 8));
    std::string out;
    *outside = false;
    for (int32_t y = 0; y < h && (size_t(y) + 1) * from <= rows.size(); y++) {
        std::string row = rows.substr(size_t(y) * from, to);
        *outside |= (uint8_t(row.back()) & ~keep) != 0 || rows.find_first_not_of('\0', size_t(y) * from + to) < size_t(y + 1) * from;
        row.back() = char(uint8_t(row.back()) & keep);
        out += row;
    }
    return out;
}

// P4 rows `w` wide with their first `n` columns cut off (still `w` wide, blank at the right).
std::string CutLeft(const std::string& rows, int32_t w, int32_t h, int32_t n) {
    const size_t rb = size_t((w + 7) / 8);
    std::string out(rows.size(), '\0');
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x + n < w; x++)
            if (uint8_t(rows[size_t(y) * rb + size_t(x + n) / 8]) & (0x80 >> ((x + n) % 8)))
                out[size_t(y) * rb + size_t(x) / 8] = char(uint8_t(out[size_t(y) * rb + size_t(x) / 8]) | (0x80 >> (x % 8)));
    return out;
}

// The first row where two P4 pictures `w` wide differ, or -1 when they are the same bytes.
int32_t FirstRowUnlike(const std::string& a, const std::string& b, int32_t w) {
    if (a == b) return -1;
    const size_t rb = size_t((w + 7) / 8);
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) at++;
    return int32_t(at / rb);
}

// P4 rows with every blank row after the last ink replaced by that ink's row: how a printer
// reads empty delta rows (each repeats the seed, the row before it).
std::string RepeatLastInk(std::string rows, int32_t w, int32_t h) {
    const size_t rb = size_t((w + 7) / 8);
    int32_t last = h - 1;
    while (last >= 0 && rows.find_first_not_of('\0', size_t(last) * rb) >= size_t(last + 1) * rb) last--;
    for (int32_t y = last + 1; last >= 0 && y < h; y++) rows.replace(size_t(y) * rb, rb, rows, size_t(last) * rb, rb);
    return rows;
}

TEST(RtlDecoders, RowsStopAtTheirEnd) {
    struct Case {
        const char* name;
        int method;
        std::vector<uint8_t> in, seed, want;
        int limit;
    };
    std::vector<uint8_t> run129(129, 0xAA), delta(300, 0);
    delta[291] = 0x42;
    const Case cases[] = {
        {"packbits -128 repeats 129 times", 2, {0x80, 0xAA}, {}, run129, 200},
        {"packbits run cut at the row's end", 2, {0x80, 0xAA}, {}, std::vector<uint8_t>(10, 0xAA), 10},
        {"packbits literal then run", 2, {0x01, 1, 2, 0xFE, 7}, {}, {1, 2, 7, 7, 7}, 5},
        {"packbits control last ends", 2, {0x00, 5, 0x03}, {}, {5}, 8},
        {"run-length pairs, odd byte dropped", 1, {2, 9, 0, 4, 7}, {}, {9, 9, 9, 4}, 8},
        {"delta offset 31 + 255 + 5", 3, {0x1F, 0xFF, 0x05, 0x42}, std::vector<uint8_t>(300, 0), delta, 300},
        {"delta beyond the row writes nothing", 3, {0xFF, 0xFF, 0xFF, 0x10, 1, 2, 3, 4, 5, 6, 7, 8}, std::vector<uint8_t>(4, 3), std::vector<uint8_t>(4, 3), 4},
        {"delta offsets count from the last replacement", 3, {0x21, 8, 9, 0x00, 5}, {0, 0, 0, 0, 0}, {0, 8, 9, 5, 0}, 5},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(size_t(c.limit) + 16, 0);
        if (!c.seed.empty()) std::copy(c.seed.begin(), c.seed.end(), out.begin());
        int32_t n = 0;
        if (c.method == 1) n = RtlDecodeRunLength(c.in.data(), int32_t(c.in.size()), out.data(), c.limit);
        if (c.method == 2) n = RtlDecodePackBits(c.in.data(), int32_t(c.in.size()), out.data(), c.limit);
        if (c.method == 3) n = RtlDecodeDeltaRow(c.in.data(), int32_t(c.in.size()), out.data(), c.limit, false);
        if (c.method != 3) EXPECT_EQ(n, int32_t(c.want.size())) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.want.size()), c.want) << c.name;
        for (size_t i = size_t(c.limit); i < out.size(); i++) EXPECT_EQ(out[i], 0) << c.name << " wrote past the row";
    }
}

// What the escape handler consumes: the instructions after each sequence are read as before.
TEST(HpglEscapes, SequencesAreSkippedByTheirRules) {
    struct Case {
        const char* name;
        std::string data;
        int unknown;
    };
    const std::string junk100(100, 'Q');
    const Case cases[] = {
        {"reset", Esc + "EIN;PD100,100;", 0},
        {"data count skips its bytes", "IN;" + Esc + "*b2m100W" + junk100 + "PD1,1;", 0},
        {"data letters of ampersand p", "IN;" + Esc + "&p5XQQQQQPD1,1;" + Esc + "&p0XPD2,2;", 0},
        {"font selection", "IN;" + Esc + "(8UPD1,1;", 0},
        {"parameterised ends at its letter", "IN;" + Esc + "*r1APD1,1;" + Esc + "*c100a5BPD1,2;" + Esc + "*p100xPD1,3;", 0},
        {"an escape inside a count is read again", "IN;" + Esc + "*b12" + Esc + "EPD1,1;", 0},
        {"device control", "IN;" + Esc + ".I81;;17:" + Esc + ".N;19:" + Esc + ".@;" + Esc + ".M:PD1,1;", 0},
        {"unknown escape", "IN;" + Esc + "!PD1,1;", 1},
        {"escape inside a parameterised sequence", "IN;" + Esc + "*c5" + Esc + "PD1,1;", 1},
    };
    for (const Case& c : cases) {
        const HpglParseOutcome o = HpglParseBytes(c.data, false);
        EXPECT_EQ(o.unknown, c.unknown) << c.name;
        EXPECT_TRUE(o.state.PageHasContent) << c.name;
    }
    // The scan pass: a raster block with a number and no LF after it is content.
    EXPECT_TRUE(HpglParseBytes(Esc + "%1AQ", false).state.PageHasContent);
    EXPECT_FALSE(HpglParseBytes(Esc + "%AQ", false).state.PageHasContent);
    EXPECT_FALSE(HpglParseBytes(Esc + "%1A\nQ", false).state.PageHasContent);
    // The universal exit at the end of the data ends the page.
    EXPECT_TRUE(HpglParseBytes("IN;PD1,1;" + Esc + "%-12345X", false).state.EndOfPage);
}

// An RTL block: three rasters come as three pastes in order and the vectors after it are read,
// also when the raster data run past the input's buffer.
TEST_F(WithBuilder, RasterBlocksBecomePastesInOrder) {
    std::string rtl = "IN;PS4000,3000;" + Esc + "%1A" + Esc + "*t300R" + Esc + "*r16S";
    std::string big;
    for (int k = 0; k < 3; k++) {
        rtl += Esc + "*r1A";
        const int rows = k == 1 ? 2000 : 3;
        for (int y = 0; y < rows; y++) rtl += Esc + "*b2W" + std::string(1, char(0x80 + k)) + "\x0F";
        rtl += Esc + "*rC";
    }
    rtl += Esc + "%0BPU0,0;PD100,100;";
    HpglParsed p(rtl);
    const std::vector<EEL_OBJECT*> pastes = Pastes(p);
    ASSERT_EQ(pastes.size(), 3u);
    int32_t w = 0, h = 0;
    ASSERT_NE(pastes[1]->u.paste.raster, nullptr);
    const std::string bits = Bits(pastes[1]->u.paste.raster, &w, &h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 2000);
    EXPECT_EQ(uint8_t(bits[0]), 0x81);
    EXPECT_EQ(uint8_t(bits[1]), 0x0F);
    EXPECT_EQ(p.o.unknown, 0);
    EXPECT_NE(p.Kinds().find('L'), std::string::npos) << "the line after the raster";
    EXPECT_EQ(p.o.state.FormatFlags & 4, 4u);
}

// Colours: simple colour mode, palette entries, configure image data, push and pop.
TEST_F(WithBuilder, ColoursAndPalettes) {
    auto colours = [](const EEL_OBJECT* e) {
        std::vector<uint32_t> c;
        const auto* m = static_cast<const SEL_CLOR*>(e->u.paste.colourTable);
        for (int i = 0; m && i < std::min(m->coloursUsed, 16); i++)
            c.push_back(uint32_t(m->entries[i].red) << 16 | uint32_t(m->entries[i].green) << 8 | m->entries[i].blue);
        return c;
    };
    {
        HpglParsed p("IN;" + Esc + "%1A" + Esc + "*r8S" + Esc + "*r-3U" + Esc + "*r1A" + Esc + "*b1V\x80" + Esc + "*b1V\x40" + Esc + "*b1W\x20" + Esc + "*rC" + Esc + "%0B");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u);
        const std::vector<uint32_t> want = {0xFFFFFF, 0x00FFFF, 0xFF00FF, 0x0000FF, 0xFFFF00, 0x00FF00, 0xFF0000, 0x000000};
        std::vector<uint32_t> got = colours(pastes[0]);
        got.resize(8);
        EXPECT_EQ(got, want);
    }
    {
        HpglParsed p("IN;" + Esc + "%1A" + Esc + "*v6W" + std::string("\x00\x03\x08\x08\x08\x08", 6) + Esc + "*r8S" + Esc + "*r1A" +
                     Esc + "*b3W\x01\x02\x03" + Esc + "*rC" + Esc + "%0B");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u);
        const auto* m = static_cast<const SEL_CLOR*>(pastes[0]->u.paste.colourTable);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->bits, 24);
    }
    {
        HpglParsed p("IN;" + Esc + "%1A" + Esc + "*v255a0b0c5I" + Esc + "*l238O" + Esc + "*r8S" + Esc + "*r1A" + Esc + "*b1W\xF0" + Esc + "*rC" + Esc + "%0B");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u);
        EXPECT_EQ(pastes[0]->u.paste.colour, 0xFEFEFEu);
        EXPECT_EQ(pastes[0]->u.paste.rop2 & 7u, 1u);
    }
    {
        // The raster operation 170 drops the raster.
        HpglParsed p("IN;" + Esc + "%1A" + Esc + "*l170O" + Esc + "*r8S" + Esc + "*r1A" + Esc + "*b1W\xF0" + Esc + "*rC" + Esc + "%0B");
        EXPECT_EQ(Pastes(p).size(), 0u);
    }
    {
        // Out-of-range indexes, pops from none and a deep push touch nothing outside.
        std::string s = "IN;" + Esc + "%1A" + Esc + "*v1000I" + Esc + "*v-5S" + Esc + "*p1P" + Esc + "*p1P";
        for (int i = 0; i < 12; i++) s += Esc + "*p0P";
        s += Esc + "%0B";
        HpglParsed p(s);
        EXPECT_EQ(Pastes(p).size(), 0u);
    }
}

// Block and adaptive rows (methods 4 and 5), written here to their layout since no Debian tool
// writes them; the first Y offset; eight planes at their highest index.
TEST_F(WithBuilder, BlockAdaptivePlanesAndYOffsets) {
    auto entry = [](int command, int v, const std::string& data = "") {
        return std::string{char(command), char(v >> 8), char(v & 255)} + data;
    };
    auto rows = [](const std::string& s) { return s; };
    const std::string adaptive = entry(0, 1, "\xA5") + entry(5, 3) + entry(4, 2) + entry(5, 1) + entry(9, 0) + entry(0, 1, "\x3C");
    const struct {
        const char* name;
        std::string body;
        std::string rows;
    } cases[] = {
        // One row, the seed three times, two zero rows clearing the seed, the cleared seed, an
        // unknown command passed over, one more row.
        {"adaptive", Esc + "*b5M" + Esc + "*b" + std::to_string(adaptive.size()) + "W" + adaptive,
         rows(std::string("\xA5\xA5\xA5\xA5\x00\x00\x00\x3C", 8))},
        {"block", Esc + "*b4M" + Esc + "*b7W" + std::string("\x00\x00\x00\x08\xF0\x0F\x81", 7), rows("\xF0\x0F\x81")},
        {"first Y offset kept, a later one adds rows", Esc + "*b3Y" + Esc + "*b1W\xF0" + Esc + "*b2Y" + Esc + "*b1W\x0F",
         rows(std::string("\xF0\x00\x00\x0F", 4))},
    };
    for (const auto& c : cases) {
        HpglParsed p("IN;" + Esc + "%1A" + Esc + "*r8S" + Esc + "*r1A" + c.body + Esc + "*rC" + Esc + "%0B");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u) << c.name;
        ASSERT_NE(pastes[0]->u.paste.raster, nullptr) << c.name;
        int32_t w = 0, h = 0;
        EXPECT_EQ(Bits(pastes[0]->u.paste.raster, &w, &h), c.rows) << c.name;
        EXPECT_EQ(h, int32_t(c.rows.size())) << c.name;
    }
    {
        // Eight planes all set: index 255 is kept as 254.
        std::string s = "IN;" + Esc + "%1A" + Esc + "*r8S" + Esc + "*r1A";
        for (int plane = 0; plane < 7; plane++) s += Esc + "*b1V\xFF";
        s += Esc + "*b1W\xFF" + Esc + "*rC" + Esc + "%0B";
        HpglParsed p(s);
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u);
        ASSERT_NE(pastes[0]->u.paste.raster, nullptr);
        int32_t w = 0, h = 0;
        EXPECT_EQ(Bits(pastes[0]->u.paste.raster, &w, &h), std::string(8, '\xFE'));
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 1);
    }
}

// Netpbm's and ghostscript's printer rasters, wrapped as a raster block, read back as the page.
TEST_F(WithBuilder, PrinterRastersReadBackAsTheirPage) {
    const std::string dir = HpglTestDir("hpgl-rtl");
    ASSERT_FALSE(dir.empty());
    const std::string ps = dir + "/page.ps", pbm = dir + "/page.pbm";
    {
        std::ofstream f(ps);
        f << "%!PS\n/Helvetica findfont 40 scalefont setfont 72 600 moveto (Raster page) show\n"
             "8 setlinewidth 72 72 moveto 500 700 lineto stroke 300 300 100 0 360 arc stroke showpage\n";
    }
    if (std::system(("gs -q -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r150 -sOutputFile=" + pbm + " " + ps + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no ghostscript";
    const std::string page = vxtest::ReadAll(pbm);
    int32_t pw = 0, ph = 0;
    const std::string want = P4Rows(page, &pw, &ph);
    const std::pair<const char*, std::string> peers[] = {
        {"pbmtolj", "pbmtolj -resolution 150 " + pbm},
        {"pbmtolj -packbits", "pbmtolj -packbits -resolution 150 " + pbm},
        {"pbmtolj -delta", "pbmtolj -delta -resolution 150 " + pbm},
        {"pbmtolj -compress", "pbmtolj -compress -resolution 150 " + pbm},
    };
    for (const auto& [name, cmd] : peers) {
        int status = 0;
        const std::string pcl = RunTool(cmd, dir + "/page.pcl", &status);
        if (status != 0 || pcl.empty()) {
            ADD_FAILURE() << name << " did not run";
            continue;
        }
        HpglParsed p("IN;" + Esc + "%1A" + pcl + Esc + "%0B");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u) << name;
        ASSERT_NE(pastes[0]->u.paste.raster, nullptr) << name;
        int32_t w = 0, h = 0;
        const std::string got = Bits(pastes[0]->u.paste.raster, &w, &h);
        // The file gives no source width: the raster is as wide as the plot and the page is
        // its left part, with nothing to its right.
        EXPECT_GE(w, pw) << name;
        EXPECT_EQ(h, ph) << name;
        // pbmtolj -delta sends the blank rows after the last ink as empty rows, the bytes it
        // also sends for a row equal to the one before: each repeats the seed, so they repeat
        // the last ink.
        bool outside = false;
        EXPECT_EQ(FirstRowUnlike(LeftPart(got, w, h, pw, &outside), std::string(name) == "pbmtolj -delta" ? RepeatLastInk(want, pw, ph) : want, pw), -1)
            << name;
        EXPECT_FALSE(outside) << name << ": ink right of the page";
    }
}

// A font descriptor whose text width is w quarter dots.
std::string FontDescriptor(int w) {
    std::string d(64, '\0');
    d[34] = char(w >> 8);
    d[35] = char(w & 255);
    return Esc + ")s64W" + d;
}

// A character descriptor of width x height dots and its rows.
std::string Character(int code, int width, int height, const std::string& rows) {
    std::string d(16, '\0');
    d[10] = char(width >> 8), d[11] = char(width & 255), d[12] = char(height >> 8), d[13] = char(height & 255);
    return Esc + "*c" + std::to_string(code) + "E" + Esc + "(s" + std::to_string(16 + rows.size()) + "W" + d + rows;
}

TEST_F(WithBuilder, DownloadedCharactersPrintAsPastes) {
    {
        // Two fonts with "A": the selected font's bitmap is printed.
        HpglParsed p("IN;" + Esc + "%1A" + FontDescriptor(40) + Esc + "*c1D" + Character(65, 8, 2, "\xF0\x0F") + Esc + "*c2D" +
                     Character(65, 8, 2, "\x81\x42") + Esc + "*c2DA" + Esc + "%0B");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u);
        int32_t w = 0, h = 0;
        ASSERT_NE(pastes[0]->u.paste.raster, nullptr);
        EXPECT_EQ(Bits(pastes[0]->u.paste.raster, &w, &h), std::string("\x81\x42"));
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(p.o.state.FormatFlags & 8, 8u) << "downloads are printer-only escapes";
    }
    {
        // Width 10 is kept as 16: rows of two bytes.
        HpglParsed p("IN;" + Esc + "%1A" + FontDescriptor(40) + Character(66, 10, 2, std::string("\xFF\xC0\x80\x40", 4)) + "B" + Esc + "%0B");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u);
        int32_t w = 0, h = 0;
        EXPECT_EQ(Bits(pastes[0]->u.paste.raster, &w, &h), std::string("\xFF\xC0\x80\x40", 4));
        EXPECT_EQ(w, 16);
    }
    {
        // A blank character (one data byte 0, 8 x 1 dots) takes a quarter of the text width.
        HpglParsed p("IN;" + Esc + "%1A" + FontDescriptor(40) + Character(66, 8, 1, std::string(1, '\0')) + "B" + Esc + "%0B");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u);
        int32_t w = 0, h = 0;
        ASSERT_NE(pastes[0]->u.paste.raster, nullptr);
        Bits(pastes[0]->u.paste.raster, &w, &h);
        EXPECT_EQ(w, 10);
        EXPECT_EQ(h, 1);
    }
    {
        // A download leaves the palette invalid: the next raster takes the default two-entry
        // map (black first), not the palette's blue.
        const std::string palette = Esc + "*v6W" + std::string("\x00\x00\x01\x08\x08\x08", 6) + Esc + "*v0a0b255c0I";
        const std::string raster = Esc + "*r8S" + Esc + "*r1A" + Esc + "*b1W\xF0" + Esc + "*rC";
        auto firstColour = [&](const std::string& between) -> int64_t {
            HpglParsed p("IN;" + Esc + "%1A" + palette + between + raster + Esc + "%0B");
            const auto pastes = Pastes(p);
            if (pastes.size() != 1) return -1;
            const auto* m = static_cast<const SEL_CLOR*>(pastes[0]->u.paste.colourTable);
            if (!m || m->coloursUsed < 1) return -2;
            return int64_t(m->entries[0].red) << 16 | int64_t(m->entries[0].green) << 8 | m->entries[0].blue;
        };
        EXPECT_EQ(firstColour(""), 0x0000FF);
        EXPECT_EQ(firstColour(FontDescriptor(40) + Character(67, 8, 1, "\xFF")), 0x000000);
    }
    {
        // Codes before any store, data before any code, and a huge character make nothing.
        HpglParsed p("IN;" + Esc + "%1A" + Character(67, 8, 1, "\xFF") + "C" + FontDescriptor(40) + Esc + "(s17W" + std::string(17, '\0') +
                     Character(68, 65535, 65535, std::string(64, '\xFF')) + "D" + Esc + "%0B");
        EXPECT_EQ(Pastes(p).size(), 0u);
    }
}

TEST_F(WithBuilder, CountsFromTheFileStayWithinTheLimits) {
    {
        // Rows beyond the given height are not added.
        HpglParsed p("IN;" + Esc + "%1A" + Esc + "*r8S" + Esc + "*r4T" + Esc + "*r1A" + Esc + "*b1W\xFF" + Esc + "*b0Y" + Esc + "*b2000000000Y" +
                     Esc + "*rC" + Esc + "%0B");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u);
        int32_t w = 0, h = 0;
        EXPECT_EQ(Bits(pastes[0]->u.paste.raster, &w, &h), std::string("\xFF\0\0\0", 4));
    }
    {
        // A count beyond the data: the rows before it remain and the block ends with the data.
        HpglParsed p("IN;" + Esc + "%1A" + Esc + "*r8S" + Esc + "*r1A" + Esc + "*b1W\x3C" + Esc + "*b2000000000W\x11\x22");
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u);
        int32_t w = 0, h = 0;
        const std::string bits = Bits(pastes[0]->u.paste.raster, &w, &h);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(bits.substr(0, 1), "\x3C");
    }
}

// Ghostscript's laser printer drivers: the cursor goes to the page's top and the raster starts
// there (start mode 1), as wide as the ink needs (no source width). ljet2p (PackBits) sends the
// blank rows above the ink as empty rows and leaves the driver's left margin, half an inch, out
// of every row (nothing in the file moves the raster right); ljet4 (delta rows) sends whole rows,
// moves down past the blank ones with a relative ESC * p +n Y and starts with the page's row n.
// The printer's margin and registration escapes (ESC & l ... u, Z) are only flagged.
TEST_F(WithBuilder, GhostscriptPrinterPagesKeepTheirRowsAndPlace) {
    const std::string dir = HpglTestDir("hpgl-gs");
    ASSERT_FALSE(dir.empty());
    const std::string ps = dir + "/page.ps";
    {
        std::ofstream f(ps);
        f << "%!PS\n8 setlinewidth 72 72 moveto 500 700 lineto stroke 300 300 100 0 360 arc stroke showpage\n";
    }
    int status = 0;
    const std::string pbm = RunTool("gs -q -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r150 -sOutputFile=- " + ps, dir + "/page.pbm", &status);
    if (status != 0) GTEST_SKIP() << "no ghostscript";
    int32_t pw = 0, ph = 0;
    const std::string page = P4Rows(pbm, &pw, &ph);
    struct Read {
        std::string rows;
        int32_t w = 0, h = 0;
        EEL_MER rect{};
    };
    auto read = [&](const std::string& file) {
        HpglParsed p("IN;" + Esc + "%1A" + file + Esc + "%0B");
        EXPECT_EQ(p.o.unknown, 0);
        Read r;
        for (EEL_OBJECT* e : Pastes(p))
            if (e->u.paste.raster) {
                EXPECT_TRUE(r.rows.empty()) << "one raster";
                r.rows = Bits(e->u.paste.raster, &r.w, &r.h);
                r.rect = e->u.paste.rect;
            }
        return r;
    };
    for (const auto& [device, cut] : {std::pair<const char*, int32_t>{"ljet2p", 75}, {"ljet4", 0}}) {
        const std::string pcl =
            RunTool("gs -q -dBATCH -dNOPAUSE -sDEVICE=" + std::string(device) + " -r150 -sOutputFile=- " + ps, dir + "/page.pcl", &status);
        ASSERT_EQ(status, 0) << device;
        EXPECT_NE(pcl.find(Esc + (std::string(device) == "ljet4" ? "*b3M" : "*b2M")), std::string::npos) << device;
        const std::string move = Esc + "*p+";
        const size_t at = pcl.find(move), end = pcl.find('Y', at == std::string::npos ? 0 : at + move.size());
        const int32_t down = at == std::string::npos ? 0 : std::stoi(pcl.substr(at + move.size(), end - at - move.size()));
        const Read got = read(pcl);
        ASSERT_GT(got.h, 0) << device;
        ASSERT_GE(got.w, pw) << device;
        ASSERT_LE(down + got.h, ph) << device;
        // The raster laid on a blank page at row `down` is the page, byte for byte.
        bool outside = false;
        std::string laid(size_t(down) * size_t((pw + 7) / 8), '\0');
        laid += LeftPart(got.rows, got.w, got.h, pw, &outside);
        laid.resize(page.size(), '\0');
        EXPECT_EQ(FirstRowUnlike(laid, CutLeft(page, pw, ph, cut), pw), -1) << device;
        EXPECT_FALSE(outside) << device;
        if (at == std::string::npos) continue;
        // The move puts the raster `down` of its own rows lower than the cursor at the page's
        // top does (within the rounding of plotter units).
        const Read top = read(pcl.substr(0, at) + pcl.substr(end + 1));
        const double row = double(int64_t(got.rect.y2) - got.rect.y1) / got.h;
        EXPECT_EQ(top.rect.y2 - top.rect.y1, got.rect.y2 - got.rect.y1);
        EXPECT_NEAR(double(int64_t(top.rect.y1) - got.rect.y1) / row, down, 0.5);
        EXPECT_EQ(top.rect.x1, got.rect.x1);
    }
}

// The page's palette: pen and raster colours in one map of at most 256; the end of a read
// frees what it holds once, however often it runs.
TEST(HpglEndOfRead, PalettesMergeAndReleaseRunsTwice) {
    HpglModule& m = HpglState();
    m.S = HpglPageState{};
    m.R = HpglReadRecord{};
    SEL_CLOR* pens = SEL_CLOR_Alloc(256);
    SEL_CLOR* raster = SEL_CLOR_Alloc(256);
    ASSERT_TRUE(pens && raster);
    pens->coloursUsed = raster->coloursUsed = 0;
    for (uint32_t i = 0; i < 10; i++) SEL_CLOR_AddColour(pens, i * 0x010101);
    for (uint32_t i = 0; i < 250; i++) SEL_CLOR_AddColour(raster, 0x800000 + i);
    m.S.PenPalette = pens;
    m.S.RasterPalette = raster;
    HpglMergePalettes();
    auto* joined = static_cast<SEL_CLOR*>(m.S.PenPalette);
    ASSERT_NE(joined, nullptr);
    EXPECT_LE(joined->coloursUsed, 256);
    EXPECT_GT(joined->coloursUsed, 10) << "the raster colours joined the pens";
    EXPECT_EQ(raster->coloursUsed, 0);
    EXPECT_EQ(joined->displayFlag, 1);
    // Merged again: nothing more is added.
    const int32_t before = joined->coloursUsed;
    HpglMergePalettes();
    EXPECT_EQ(static_cast<SEL_CLOR*>(m.S.PenPalette)->coloursUsed, before);
    m.R.RtlPalette = SEL_CLOR_Alloc(2);
    HpglReleaseRead();
    HpglReleaseRead();
    EXPECT_EQ(m.R.RtlPalette, nullptr);
    SEL_CLOR_Free(static_cast<SEL_CLOR*>(m.S.PenPalette));
    SEL_CLOR_Free(raster);
    m.S = HpglPageState{};
}

// A read with raster colours and downloaded characters, ended at a page advance and again at
// the end of the data, gives back every block it took, and no block twice.
TEST_F(WithBuilder, EndingTwiceLeavesNoBlock) {
    const std::string plot = "IN;SP1;PD0,0,100,100;" + Esc + "%1A" + Esc + "*v6W" + std::string("\x00\x00\x01\x08\x08\x08", 6) +
                             Esc + "*v255a0b0c1I" + FontDescriptor(40) + Character(65, 8, 2, "\xF0\x0F") + "A" + Esc + "*r8S" + Esc +
                             "*r1A" + Esc + "*b1W\xF0" + Esc + "*rC" + Esc + "%0BPG;";
    auto blocks = [] {
        int32_t inUse = 0;
        RMM_GetRMMStatistics(&inUse, nullptr, nullptr, nullptr, nullptr);
        return inUse;
    };
    // The first read loads the paste builder and fills the caches that live as long as it.
    // A raster block with no characters after it: what a new raster context would free of an
    // earlier read is gone before counting.
    { HpglParsed warm(plot); }
    { HpglParsed plain("IN;" + Esc + "%1A" + Esc + "%0B"); }
    const int32_t before = blocks();
    {
        HpglParsed p(plot);
        EXPECT_EQ(Pastes(p).size(), 2u);
        HpglReleaseRead();
    }
    EXPECT_EQ(blocks(), before);
}

// A P6 image, its samples thresholded per channel as a printer of eight colours has them.

Rgb ReadThresholdedPpm(const std::string& bytes) {
    Rgb img;
    size_t at = 0;
    const std::vector<long> fields = PnmHeader(bytes, 4, &at);
    if (fields.empty()) return {};
    img.w = int32_t(fields[1]);
    img.h = int32_t(fields[2]);
    img.px = bytes.substr(at + 1, size_t(img.w) * size_t(img.h) * 3);
    for (char& c : img.px) c = uint8_t(c) >= 128 ? char(255) : char(0);
    return img;
}

// The ink's bounding box: x0, y0, x1, y1.
std::vector<int32_t> InkBox(const Rgb& img) {
    std::vector<int32_t> b{img.w, img.h, -1, -1};
    for (int32_t y = 0; y < img.h; y++)
        for (int32_t x = 0; x < img.w; x++)
            if (img.px.compare((size_t(y) * size_t(img.w) + size_t(x)) * 3, 3, "\xFF\xFF\xFF") != 0)
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
}

// Pixels of ours that differ from the reference with the inks' boxes laid on each other; the
// raster may leave out the page's margins and blank rows, nothing else.
int64_t Mismatches(const Rgb& ours, const Rgb& ref) {
    const std::vector<int32_t> a = InkBox(ours), b = InkBox(ref);
    if (a[2] < 0 || b[2] < 0 || a[2] - a[0] != b[2] - b[0] || a[3] - a[1] != b[3] - b[1]) return -1;
    const int32_t dx = b[0] - a[0], dy = b[1] - a[1];
    int64_t bad = 0;
    for (int32_t y = 0; y < ours.h; y++)
        for (int32_t x = 0; x < ours.w; x++) {
            const int32_t rx = x + dx, ry = y + dy;
            const bool inside = rx >= 0 && ry >= 0 && rx < ref.w && ry < ref.h;
            const std::string want = inside ? ref.px.substr((size_t(ry) * size_t(ref.w) + size_t(rx)) * 3, 3) : "\xFF\xFF\xFF";
            if (ours.px.compare((size_t(y) * size_t(ours.w) + size_t(x)) * 3, 3, want) != 0) bad++;
        }
    return bad;
}


// Printers' rasters from ghostscript and netpbm's colour converter: one paste each, of the form
// their colours need, no escape left unread, and the page's eight colours where ghostscript's
// own rendering has them.
TEST_F(WithBuilder, ColourPrinterRastersLoadAsOnePaste) {
    const std::string dir = HpglTestDir("hpgl-colour");
    ASSERT_FALSE(dir.empty());
    const std::string ps = dir + "/page.ps";
    {
        // Seven inks on white, their edges on pixel centres at 75 dpi so that a device's
        // margins do not move them across a pixel.
        std::ofstream f(ps);
        f << "%!PS\n/px { 72 mul 75 div } def 60.5 px 300.5 px translate\n"
             "[[1 0 0] [0 1 0] [0 0 1] [0 1 1] [1 0 1] [1 1 0] [0 0 0]] {\n"
             "aload pop setrgbcolor 0 0 50 px 100 px rectfill 70 px 0 translate } forall showpage\n";
    }
    int status = 0;
    const std::string gs = "gs -q -dBATCH -dNOPAUSE ";
    const std::string page75 = RunTool(gs + "-sDEVICE=ppmraw -r75 -sOutputFile=- " + ps, dir + "/page.ppm", &status);
    if (status != 0) GTEST_SKIP() << "no ghostscript";
    const std::string page90 = RunTool(gs + "-sDEVICE=ppmraw -r90 -sOutputFile=- " + ps, dir + "/page90.ppm", &status);
    ASSERT_EQ(status, 0);
    struct Peer {
        const char* name;
        std::string cmd;
        bool wrap;
        int planes;
        const std::string* reference;
    };
    const Peer peers[] = {
        {"ppmtolj -delta", "ppmtolj -delta " + dir + "/page.ppm", true, 3, &page75},
        {"paintjet", gs + "-sDEVICE=paintjet -r90 -sOutputFile=- " + ps, true, 1, &page90},
        {"dnj650c", gs + "-sDEVICE=dnj650c -r75 -sOutputFile=- " + ps, false, 1, &page75},
    };
    for (const Peer& peer : peers) {
        const std::string out = RunTool(peer.cmd, dir + "/peer.out", &status);
        ASSERT_EQ(status, 0) << peer.name;
        HpglParsed p(peer.wrap ? "IN;" + Esc + "%1A" + out + Esc + "%0B" : out);
        const auto pastes = Pastes(p);
        ASSERT_EQ(pastes.size(), 1u) << peer.name;
        ASSERT_NE(pastes[0]->u.paste.raster, nullptr) << peer.name;
        auto* r = static_cast<Rast*>(OBJ_PrivateDataTrace(pastes[0]->u.paste.raster, VX_HERE));
        EXPECT_EQ(r->planes, peer.planes) << peer.name;
        EXPECT_EQ(p.o.unknown, 0) << peer.name;
        EXPECT_EQ(p.o.state.FormatFlags & 4, 4u) << peer.name;
        const Rgb ours = PastePixels(pastes[0]->u.paste);
        ASSERT_EQ(ours.px.size(), size_t(ours.w) * size_t(ours.h) * 3) << peer.name;
        const Rgb ref = ReadThresholdedPpm(*peer.reference);
        if (std::string(peer.name) != "dnj650c") {
            EXPECT_EQ(Mismatches(ours, ref), 0) << peer.name;
            continue;
        }
        // The plotter driver's own dithering leaves a few pixels of another ink (six on this
        // page): the file, decoded on its own, is what the raster must equal, and its
        // differences from the page are exactly ours.
        const std::string file = dir + "/dnj650c.rtl", decoded = dir + "/dnj650c.ppm";
        std::ofstream(file, std::ios::binary) << out;
        ASSERT_EQ(std::system(("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/rtl_planes.py '" + file + "' '" + decoded + "'").c_str()), 0);
        const Rgb own = ReadThresholdedPpm(vxtest::ReadAll(decoded));
        EXPECT_EQ(Mismatches(ours, own), 0);
        EXPECT_EQ(Mismatches(ours, ref), Mismatches(own, ref));
        EXPECT_LT(Mismatches(own, ref), 50) << "the page's colours, but for the driver's dithering";
    }
}

}  // namespace
