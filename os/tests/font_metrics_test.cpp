// Metrics by the height rules (negative: character height, positive: cell height) against
// what python3-fonttools reads from the faces' hhea, OS/2, head and hmtx tables; extents as
// the sums of the advances.
#include "font_support.h"

#include <sstream>

namespace {

using namespace fonttest;

// The rules, written from the tables: prints the metrics and the advances of the text.
const char* kRules = R"(
import sys, math
from fontTools.ttLib import TTFont
def R(v): return math.floor(v + 0.5)
f = TTFont(sys.argv[1]); h = int(sys.argv[2]); text = sys.argv[3]
upem = f['head'].unitsPerEm; os2 = f['OS/2']; hh = f['hhea']
wa, wd = os2.usWinAscent, os2.usWinDescent
if h < 0:
    ppem = -h; s = ppem / upem; asc = R(wa * s); desc = R(wd * s)
else:
    cs = h / (wa + wd); ppem = max(1, R(upem * cs)); s = ppem / upem; asc = R(wa * cs); desc = h - asc
ext = max(0, R((hh.lineGap - ((wa + wd) - (hh.ascent - hh.descent))) * s))
cmap = f.getBestCmap(); hmtx = f['hmtx']
adv = [R(hmtx[cmap[ord(c)]][0] * s) for c in text]
print(asc, desc, asc + desc, asc + desc - ppem, ext, R(os2.xAvgCharWidth * s), R(hh.advanceWidthMax * s),
      os2.usWeightClass, *adv)
)";

// Each face and height is worked out twice, by the script from the font file's tables and by the
// metric calls on a canvas, and the two must agree to the pixel. For -12 in an em of 2,048 units
// the scale is 12 / 2048; for 100 it follows from 100 pixels over winAscent + winDescent, the
// descent taking what the rounded ascent leaves.
TEST(FontMetrics, TextMetricsFollowTheHeightRulesOfTheTables) {
    FixFolders();
    const std::string text = "Hello, World";
    for (const char* face : {"Liberation Sans", "Liberation Serif", "Liberation Mono"})
        for (int32_t height : {-12, -100, 100}) {
            TextCanvas c(4, 4, 1, Record(face, height));
            std::string path;
            // The script gets the very file this font was matched to, so the comparison holds
            // whichever installed file serves the face.
            ASSERT_TRUE(os::font::GetFontFile(c.font, &path, nullptr, nullptr));
            std::string out = RunProgram("/usr/bin/python3", {"-c", kRules, path, std::to_string(height), text});
            ASSERT_FALSE(out.empty()) << "python3-fonttools missing?";
            std::istringstream in(out);
            // These are read in the order the script prints them; the advances follow, one for
            // each character, so a repeated letter has repeated entries and adv[i] belongs to
            // text[i].
            int32_t asc, desc, h, intl, ext, ave, mx, weight;
            in >> asc >> desc >> h >> intl >> ext >> ave >> mx >> weight;
            std::vector<int32_t> adv(text.size());
            for (auto& a : adv) in >> a;
            SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
            os::font::TextMetricA tm;
            ASSERT_TRUE(os::font::GetTextMetricsA(c.dc, &tm));
            EXPECT_EQ(tm.ascent, asc);
            EXPECT_EQ(tm.descent, desc);
            EXPECT_EQ(tm.height, h);
            EXPECT_EQ(tm.internalLeading, intl);
            EXPECT_EQ(tm.externalLeading, ext);
            EXPECT_EQ(tm.aveCharWidth, ave);
            EXPECT_EQ(tm.maxCharWidth, mx);
            EXPECT_EQ(tm.weight, weight);
            EXPECT_TRUE(tm.pitchAndFamily & os::font::TMPF_TRUETYPE);
            // The flag's sense is the reverse of its name: a set bit means variable pitch, so the
            // one fixed face must have it clear.
            EXPECT_EQ((tm.pitchAndFamily & os::font::TMPF_FIXED_PITCH) == 0, std::string(face) == "Liberation Mono");
            if (height > 0) {
                EXPECT_EQ(tm.height, height);   // a cell height is kept exactly
            } else {
                // The internal leading is what the cell has beyond the em, so taking it off gives
                // back the requested character height: 12 for -12.
                EXPECT_EQ(tm.height - tm.internalLeading, -height);
            }
            // Advances are rounded one by one before they are added: two of 6.4 pixels make 12,
            // not the 13 that rounding their sum would give.
            int64_t sum = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                int32_t w = -1;
                ASSERT_TRUE(os::font::GetCharWidth32A(c.dc, static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i]), &w));
                EXPECT_EQ(w, adv[i]) << text[i];
                sum += adv[i];
            }
            os::gdi::Size sz;
            ASSERT_TRUE(os::font::GetTextExtentPoint32A(c.dc, text.data(), static_cast<int>(text.size()), &sz));
            EXPECT_EQ(sz.cx, sum);
            EXPECT_EQ(sz.cy, tm.height);
            std::u16string wide(text.begin(), text.end());
            os::gdi::Size wsz;
            ASSERT_TRUE(os::font::GetTextExtentPoint32W(c.dc, wide.data(), static_cast<int>(wide.size()), &wsz));
            EXPECT_EQ(wsz.cx, sum);
            // Character spacing adds to every character.
            os::font::SetTextCharacterExtra(c.dc, 2);
            ASSERT_TRUE(os::font::GetTextExtentPoint32A(c.dc, text.data(), static_cast<int>(text.size()), &sz));
            // The last character gets its spacing too: 12 characters at 2 pixels add 24, not 22.
            EXPECT_EQ(sz.cx, sum + 2 * static_cast<int64_t>(text.size()));
        }
}

TEST(FontMetrics, OutlineMetricsAnswerSizeThenRecord) {
    TextCanvas c(4, 4, 1, Record("Arial", -100));
    uint32_t need = os::font::GetOutlineTextMetricsA(c.dc, 0, nullptr);
    ASSERT_GT(need, sizeof(os::font::OutlineTextMetricA));
    EXPECT_EQ(os::font::GetOutlineTextMetricsA(c.dc, need - 1, nullptr), need);
    // Sixteen bytes past the answered size keep their 0xCD unless the call writes too far; the
    // last check looks at the first of them.
    std::vector<uint8_t> buf(need + 16, 0xCD);
    auto* m = reinterpret_cast<os::font::OutlineTextMetricA*>(buf.data());
    EXPECT_EQ(os::font::GetOutlineTextMetricsA(c.dc, need - 1, m), 0u);
    EXPECT_EQ(buf[0], 0xCD);   // a short buffer is not written
    ASSERT_EQ(os::font::GetOutlineTextMetricsA(c.dc, need, m), need);
    EXPECT_EQ(m->size, need);
    EXPECT_EQ(m->emSquare, 2048u);
    os::font::TextMetricA tm;
    os::font::GetTextMetricsA(c.dc, &tm);
    EXPECT_EQ(m->tm.height, tm.height);
    EXPECT_LT(m->underscorePosition, 0);
    EXPECT_GT(m->strikeoutPosition, 0);
    // familyName is used as a byte offset from the start of the record, not as a pointer by
    // itself. The name is that of the face matched, not the "Arial" asked for.
    EXPECT_STREQ(reinterpret_cast<const char*>(buf.data() + m->familyName), "Liberation Sans");
    EXPECT_EQ(buf[need], 0xCD);
}

TEST(FontMetrics, ContextsWithoutAFontFailAndCharWidthRangesAreChecked) {
    FixFolders();
    os::font::TextMetricA tm;
    EXPECT_FALSE(os::font::GetTextMetricsA(0, &tm));
    EXPECT_FALSE(os::font::TextOutA(0, 0, 0, "a", 1));
    TextCanvas c(4, 4, 1, Record("Courier New", -20));
    int32_t w[3] = {0, 0, 0};
    EXPECT_FALSE(os::font::GetCharWidth32A(c.dc, 5, 4, w));
    // Such a range needs far more than the three entries of w, so it has to be refused before any
    // width is written.
    EXPECT_FALSE(os::font::GetCharWidth32A(c.dc, 0, 0x20000, w));
    // Both ends count: 'a' to 'c' fills the three entries exactly.
    ASSERT_TRUE(os::font::GetCharWidth32A(c.dc, 'a', 'c', w));
    EXPECT_EQ(w[0], w[2]);   // a fixed pitch
    os::gdi::Size sz;
    EXPECT_FALSE(os::font::GetTextExtentPoint32A(c.dc, nullptr, 3, &sz));
    // A null text is accepted with a count of 0, where there is nothing to read.
    EXPECT_TRUE(os::font::GetTextExtentPoint32A(c.dc, nullptr, 0, &sz));
    EXPECT_EQ(sz.cx, 0);
}

// Kerning pairs come from the face's kerning table in the font's units: Liberation Serif Italic
// at an em of 2,048 pixels gives its table's own values; a face without pairs gives none.
TEST(FontMetrics, KerningPairsAreTheFacesTable) {
    FixFolders();
    EXPECT_EQ(os::font::GetKerningPairsA(0, 0, nullptr), 0u);
    TextCanvas c(4, 4, 1, Record("Liberation Serif", -2048, 400, true));
    const uint32_t n = os::font::GetKerningPairsA(c.dc, 0, nullptr);
    ASSERT_GT(n, 100u);
    std::vector<os::font::KerningPair> pairs(n + 1);
    // The answer is the number of pairs written, so room for 3 gives 3 and room for n + 1 gives n.
    // The second call also leaves the whole table in pairs for the lookups below.
    ASSERT_EQ(os::font::GetKerningPairsA(c.dc, 3, pairs.data()), 3u);
    ASSERT_EQ(os::font::GetKerningPairsA(c.dc, n + 1, pairs.data()), n);
    // 0 stands for a pair that isn't there, as the (a, b) check relies on.
    auto amount = [&](char a, char b) {
        for (uint32_t i = 0; i < n; ++i)
            if (pairs[i].first == uint8_t(a) && pairs[i].second == uint8_t(b)) return pairs[i].amount;
        return 0;
    };
    // python3-fontTools: the kern table's (A, V) -102, (F, .) -264, (1, 1) -152; no (a, b).
    EXPECT_EQ(amount('A', 'V'), -102);
    EXPECT_EQ(amount('F', '.'), -264);
    EXPECT_EQ(amount('1', '1'), -152);
    EXPECT_EQ(amount('a', 'b'), 0);
    TextCanvas mono(4, 4, 1, Record("Liberation Mono", -2048));
    EXPECT_EQ(os::font::GetKerningPairsA(mono.dc, 0, nullptr), 0u);
}

} // namespace
