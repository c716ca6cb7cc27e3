// The Hershey reader against an independent reading of the files of Debian's
// hershey-fonts-data, the built-in font, the ligature compositions and made files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/readers/fnt_hershey.h"
#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/readers/tests/fnt_reader_helpers.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "testsupport/temp_folders.h"

using namespace vx::fnt;
using namespace readertest;

namespace {

using Stroke = std::vector<std::pair<int32_t, int32_t>>;

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The folder of the Debian package's files, fetched and unpacked into scratch when the
// package is not installed; empty when neither works.
std::string HersheyFolder(const std::string& scratch) {
    const std::string installed = "/usr/share/hershey-fonts";
    if (std::filesystem::exists(installed + "/rowmans.jhf")) return installed;
    std::filesystem::create_directories(scratch);
    const std::string fetch = "cd '" + scratch +
                              "' && apt-get download hershey-fonts-data >/dev/null 2>&1 && dpkg -x hershey-fonts-data_*.deb x";
    if (system(fetch.c_str()) != 0) return "";
    const std::string unpacked = scratch + "/x/usr/share/hershey-fonts";
    return std::filesystem::exists(unpacked + "/rowmans.jhf") ? unpacked : "";
}

class HersheyFonts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folders_.Make("hershey"));
        ops_ = HersheyReaderOps();
        reader_ = ops_->create(nullptr);
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override {
        if (reader_) ops_->destroy(reader_);
    }
    FLR_FileSpec Spec(const std::string& folder, const std::string& name) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        return spec;
    }
    FLR_FileSpec Put(const std::string& name, const std::string& text) {
        FILE* f = fopen((folders_.dir() + "/" + name).c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) fwrite(text.data(), 1, text.size(), f), fclose(f);
        return Spec(folders_.dir(), name);
    }
    int32_t Sniff(const FLR_FileSpec& s) { return SniffFile(ops_, s); }
    void* Add(const FLR_FileSpec& s) {
        ops_->addFile(reader_, &s);
        return ops_->findFont(reader_, s.name, 0);
    }
    Tags Metrics(void* font) {
        Tags t;
        EXPECT_EQ(ops_->enumMetrics(reader_, font, Collect, &t), 0);
        return t;
    }
    // The strokes of a code in grid units (the fine flattening keeps 12 fraction bits).
    std::vector<Stroke> Strokes(void* font, uint16_t code, uint8_t charset = 0, int32_t missing = 0,
                                int32_t* rc = nullptr, int32_t unit = 4096) {
        std::vector<int32_t> xy(2 * 16384), counts(64);
        int32_t points = 16384, contours = 64;
        const int32_t r = ops_->glyphOutline(reader_, font, nullptr, 0, 0, 0.0, code, charset, xy.data(), &points,
                                             counts.data(), &contours, &missing, -1);
        if (rc) *rc = r;
        std::vector<Stroke> out;
        if (r != 0) return out;
        int32_t at = 0;
        for (int32_t c = 0; c < contours; ++c) {
            Stroke s;
            for (int32_t k = 0; k < counts[size_t(c)]; ++k, ++at) {
                EXPECT_EQ(xy[size_t(2 * at)] % unit, 0);
                s.push_back({xy[size_t(2 * at)] / unit, xy[size_t(2 * at + 1)] / unit});
            }
            // A single point is drawn as a dot of two equal points.
            if (s.size() == 2 && s[0] == s[1]) s.pop_back();
            out.push_back(s);
        }
        return out;
    }
    vxtest::TempFolders folders_;
    const FontReaderOps* ops_ = nullptr;
    void* reader_ = nullptr;
};

// Strokes of a glyph text, as the reader's rule reads it.
std::vector<Stroke> TextStrokes(const std::string& t) {
    std::vector<Stroke> out;
    Stroke s;
    for (size_t i = 2; i + 1 < t.size(); i += 2) {
        if (t[i] == ' ' && t[i + 1] == 'R') {
            if (!s.empty()) out.push_back(s), s.clear();
            continue;
        }
        s.push_back({t[i] - t[0], t[i + 1] - 94});
    }
    if (!s.empty()) out.push_back(s);
    return out;
}

TEST_F(HersheyFonts, DebianFilesEqualAnIndependentReading) {
    const std::string folder = HersheyFolder(folders_.dir() + "/deb");
    if (folder.empty()) GTEST_SKIP() << "hershey-fonts-data is not available";
    if (system("/usr/bin/python3 -c 'pass' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is missing";
    const std::string peer = std::string(VX_CORE_SOURCE_DIR) + "/fonts/readers/tests/peers/hershey_read.py";
    // The files numbering their glyphs with three or four digits.
    const char* numbered[] = {"rowmans", "rowmand", "rowmant", "scripts", "scriptc", "greeks",
                              "greekc",  "gothgbt", "gothgrt", "gothitt", "cyrilc_1"};
    for (const char* base : numbered) {
        SCOPED_TRACE(base);
        const std::string name = std::string(base) + ".jhf";
        const FLR_FileSpec spec = Spec(folder, name);
        EXPECT_EQ(Sniff(spec), 1);
        void* font = Add(spec);
        ASSERT_NE(font, nullptr);
        std::istringstream in(Output("/usr/bin/python3 '" + peer + "' '" + folder + "/" + name + "'"));
        std::map<int32_t, int32_t> widths;
        std::map<int32_t, std::vector<Stroke>> strokes;
        std::vector<int32_t> m;
        std::string line;
        int32_t code = -1;
        while (std::getline(in, line)) {
            std::istringstream ls(line);
            std::string k;
            ls >> k;
            if (k == "G") {
                int32_t w;
                ls >> code >> w;
                widths[code] = w;
                strokes[code];
            } else if (k == "S") {
                Stroke s;
                int32_t x, y;
                while (ls >> x >> y) s.push_back({x, y});
                strokes[code].push_back(s);
            } else if (k == "M") {
                int32_t v;
                while (ls >> v) m.push_back(v);
            }
        }
        ASSERT_EQ(widths.size(), 96u);
        ASSERT_EQ(m.size(), 5u);
        Tags t = Metrics(font);
        EXPECT_EQ(Value(t[78]), 32);
        EXPECT_EQ(Value(t[79]), 127);
        ASSERT_EQ(t[80].size(), 96u * 2);
        for (const auto& [c, w] : widths) EXPECT_EQ(int16_t(t[80][size_t(2 * (c - 32))] | t[80][size_t(2 * (c - 32) + 1)] << 8), w) << c;
        EXPECT_EQ(Value(t[68]), m[0]);
        EXPECT_EQ(Value(t[69]), m[1]);
        EXPECT_EQ(Value(t[67]), m[0] + m[1]);
        EXPECT_EQ(Value(t[75]), m[2]);
        EXPECT_EQ(Value(t[70]), m[3]);
        EXPECT_EQ(Value(t[71]), m[4]);
        for (const auto& [c, s] : strokes) EXPECT_EQ(Strokes(font, uint16_t(c)), s) << c;
    }
    // The 21 files numbering every glyph "12345": all but japanese.jhf carry the sniffed mark,
    // but no line follows the glyph-line rule, so they give no glyph (the rule is kept).
    int32_t others = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        bool listed = false;
        for (const char* b : numbered) listed = listed || name == std::string(b) + ".jhf";
        if (listed || e.path().extension() != ".jhf") continue;
        SCOPED_TRACE(name);
        const FLR_FileSpec spec = Spec(folder, name);
        ++others;
        if (name == "japanese.jhf") {
            EXPECT_EQ(Sniff(spec), 0);
            continue;
        }
        EXPECT_EQ(Sniff(spec), 1);
        void* font = Add(spec);
        ASSERT_NE(font, nullptr);
        Tags t = Metrics(font);
        EXPECT_EQ(Value(t[79]), 31);
        int32_t rc = 0;
        EXPECT_TRUE(Strokes(font, 'A', 0, 0, &rc).empty());
        EXPECT_EQ(rc, -1);
    }
    EXPECT_EQ(others, 21);
}

TEST_F(HersheyFonts, BuiltInFontByItsExactNameOnly) {
    void* font = ops_->findFont(reader_, "ZARaraRuro", 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(ops_->findFont(reader_, "zararaRuro", 0), nullptr);
    EXPECT_EQ(ops_->findFont(reader_, "ZARARARURO", 0), nullptr);
    const struct {
        uint16_t code;
        const char* text;
    } rows[] = {
        {45, "CaELSL"},
        {72, "CaC8C\\ RCJUJ RU\\U8"},
        {79, "CaU>O8I8C>CVI\\O\\UVU>"},
        {95, "CaC^U^"},
        {103, "CaCbIhOhUbUPOJIJCPCVI\\O\\UW"},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(HersheyBuiltinText(r.code), r.text);
        EXPECT_EQ(Strokes(font, r.code), TextStrokes(r.text)) << r.code;
    }
    EXPECT_STREQ(HersheyBuiltinText(32), "Ca");
    int32_t rc = 0;
    EXPECT_TRUE(Strokes(font, 32, 0, 1, &rc).empty());
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(Strokes(font, 10, 0, 1, &rc).empty());   // a silent code: nothing
    EXPECT_EQ(rc, -1);
    // Code 200 is the missing-glyph box.
    std::vector<Stroke> box = Strokes(font, 200, 0, 1, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(box.empty());
    // Every text keeps the margins and the grid.
    for (uint32_t c = 32; c <= 126; ++c) {
        const char* t = HersheyBuiltinText(c);
        ASSERT_NE(t, nullptr) << c;
        EXPECT_EQ(std::string(t, 2), "Ca") << c;
        for (const Stroke& s : TextStrokes(t))
            for (auto [x, y] : s) {
                EXPECT_TRUE(x >= 0 && x <= 18 && y >= -38 && y <= 10) << c << " " << x << "," << y;
            }
        if (c != 32) {
            EXPECT_FALSE(Strokes(font, uint16_t(c)).empty()) << c;
        }
    }
    EXPECT_EQ(HersheyBuiltinText(31), nullptr);
    EXPECT_EQ(HersheyBuiltinText(127), nullptr);
    Tags t = Metrics(font);
    EXPECT_EQ(t.count(77), 1u);
    EXPECT_EQ(Value(t[78]), 32);
    EXPECT_EQ(Value(t[79]), 126);
    EXPECT_EQ(Value(t[75]), 30);
    EXPECT_EQ(Value(t[67]), 48);
    EXPECT_EQ(Value(t[68]), 38);
    EXPECT_EQ(Value(t[69]), 10);
    EXPECT_EQ(Value(t[70]), 9);
    EXPECT_EQ(Value(t[71]), 0);
    // The built-in font comes after the files in the family list.
    FLR_FileSpec s = Put("one.jhf", "  100  1JZ\n");
    ops_->addFile(reader_, &s);
    std::vector<std::string> names;
    ops_->enumFamilies(reader_, [](const void* lf, uint32_t kind, void* c) {
        EXPECT_EQ(kind, 0x20002u);
        static_cast<std::vector<std::string>*>(c)->push_back(static_cast<const char*>(lf) + 28);
        return 0;
    }, &names);
    EXPECT_EQ(names, (std::vector<std::string>{"one.jhf", "ZARaraRuro"}));
}

// Code 147 of the document character set: "f" and "i" narrowed to 9/16, the "i" moved
// right by 5/16 of the average width (no size record here: by 0).
TEST_F(HersheyFonts, FiAndFlCompositions) {
    void* font = ops_->findFont(reader_, "ZARaraRuro", 0);
    ASSERT_NE(font, nullptr);
    auto narrowed = [](std::vector<Stroke> v) {
        for (Stroke& s : v)
            for (auto& p : s) p.first = p.first * 9 / 16;
        return v;
    };
    for (auto [code, second] : {std::pair<uint16_t, uint16_t>{147, 'i'}, {148, 'l'}}) {
        std::vector<Stroke> want = narrowed(Strokes(font, 'f', 0, 0, nullptr, 1));
        for (const Stroke& s : narrowed(Strokes(font, second, 0, 0, nullptr, 1))) want.push_back(s);
        EXPECT_EQ(Strokes(font, code, 33, 0, nullptr, 1), want) << code;
        // In the Windows set 147 is an ordinary code the font lacks.
        int32_t rc = 0;
        Strokes(font, code, 0, 0, &rc);
        EXPECT_EQ(rc, -1);
    }
}

TEST_F(HersheyFonts, GlyphLineRuleAndBounds) {
    // Lines that are and are not glyph lines: one and two spaces before digits only.
    const struct {
        const char* line;
        bool glyph;
    } lines[] = {{"  12", true}, {" 123", true}, {"  1 ", true}, {"1234", false},
                 {"   1", false}, {"12345", false}, {" 1a", false}, {"", false}};
    for (const auto& l : lines) EXPECT_EQ(HersheyGlyphLine(l.line, int32_t(strlen(l.line))), l.glyph) << l.line;

    // 300 glyph lines: 256 glyphs, codes 32 to 287; the first is code 32 whatever its number.
    std::string text;
    for (int i = 0; i < 300; ++i) text += " 1900  3JZRFRT\n";
    void* font = Add(Put("many.jhf", text));
    ASSERT_NE(font, nullptr);
    Tags t = Metrics(font);
    EXPECT_EQ(Value(t[79]), 287);
    EXPECT_EQ(t[80].size(), 256u * 2);
    EXPECT_EQ(Strokes(font, 32), (std::vector<Stroke>{{{8, -24}, {8, -10}}}));

    // Data longer than any line and than 389 characters, a continuation line, an
    // incomplete last pair, and a name longer than the record holds.
    std::string big = " 1501 99JZ";
    for (int i = 0; i < 300; ++i) big += i % 2 ? "RF" : "SG";
    big += "\nTT R\n 1502  2JZRFS\n";
    const std::string longName = std::string(100, 'n') + ".jhf";
    const FLR_FileSpec s = Put(longName, big);
    ops_->addFile(reader_, &s);
    EXPECT_EQ(ops_->findFont(reader_, s.name, 0), nullptr);
    void* f2 = ops_->findFont(reader_, longName.substr(0, 83).c_str(), 0);
    ASSERT_NE(f2, nullptr);
    std::vector<Stroke> a = Strokes(f2, 32);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].size(), 301u);   // 300 pairs of the line and "TT" from the next
    EXPECT_EQ(a[0].back(), (std::pair<int32_t, int32_t>{10, -10}));
    EXPECT_EQ(Strokes(f2, 33), (std::vector<Stroke>{{{8, -24}}}));
}

TEST_F(HersheyFonts, MeasuresAndEnumGlyphs) {
    // 'X' and 'j' carry the font's measures; lines that do not begin with a space count.
    std::string text;
    for (int c = 32; c < 127; ++c) {
        if (c == 'X') text += " 1600  3JZRFR^\n";               // ascent 24, width 16
        else if (c == 'j') text += " 1601  3JZRPRU\nRa\n Rh\n";  // descent 3 counted, 10 not
        else if (c == 'A') text += " 1602  3H\\R8R^\n";          // ascent 38, width 20
        else text += " 1603  1JZ\n";
    }
    const FLR_FileSpec spec = Put("measured.jhf", text);
    void* font = Add(spec);
    ASSERT_NE(font, nullptr);
    Tags t = Metrics(font);
    EXPECT_EQ(Value(t[68]), 38);
    EXPECT_EQ(Value(t[69]), 3);
    EXPECT_EQ(Value(t[75]), 16);
    EXPECT_EQ(Value(t[70]), 6);
    EXPECT_EQ(Value(t[71]), 14);
    EXPECT_EQ(t.count(76), 1u);
    std::vector<int32_t> codes;
    EXPECT_EQ(ops_->enumGlyphs(&spec, 0, 200, 2.0, [](void* c, int32_t code, const void* g) {
        EXPECT_GT(static_cast<const EnumGlyph*>(g)->pointCount, 0);
        static_cast<std::vector<int32_t>*>(c)->push_back(code);
        return 0;
    }, &codes), 0);
    EXPECT_EQ(codes, (std::vector<int32_t>{'A', 'X', 'j'}));
    FLR_FileSpec gone = Spec(folders_.dir(), "gone.jhf");
    EXPECT_EQ(ops_->enumGlyphs(&gone, 0, 200, 1.0, nullptr, nullptr), -1);
    // A file removed after it was added: no metrics.
    void* later = Add(Put("later.jhf", text));
    ASSERT_NE(later, nullptr);
    std::filesystem::remove(folders_.dir() + "/later.jhf");
    Tags none;
    EXPECT_EQ(ops_->enumMetrics(reader_, later, Collect, &none), -1);
}

} // namespace
