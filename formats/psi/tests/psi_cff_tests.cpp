// CFF font programs: the FontFile3 fonts Ghostscript writes for groff's PostScript, read as
// fontTools reads them (names, glyph order, charstrings, encoding), a small hand-made font
// for the defaults and string rules, and every cut of a real program refused or read safely.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pstype1.h"
#include "pstype1c.h"
#include "temp_dir.h"
#include "psi_ops_util.h"
#include "psi_peer_util.h"

namespace {
using psi_peer::shell;
// Lowercase digits without separators, the form Python's bytes.hex() prints, so both sides can be
// compared as text.
std::string hex(const uint8_t* p, size_t n) {
    static const char* h = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += h[p[i] >> 4], s += h[p[i] & 15];
    return s;
}
// An object that is not a name becomes "?", so a wrong type shows up as a text mismatch and its
// value is not read as a character pointer.
std::string nameText(const PsObject& o) { return o.type == PS_TNAME ? std::string(o.v.text, size_t(o.length)) : "?"; }

struct TempDir : psi_peer::PeerTempDir {
    TempDir() : PeerTempDir("psi_cff_") {}
};

// A tiny CFF font: three glyphs, a String INDEX with the FullName, options for the Top DICT.
std::vector<uint8_t> tinyFont(bool withMatrix, bool standardEncoding) {
    // The CFF header: major version 1, minor 0, a header of 4 bytes and an offset size of 1. The
    // Name INDEX therefore starts at byte 4, which the damaged fonts in
    // DefaultsStringsAndEncodings count on.
    std::vector<uint8_t> f = {1, 0, 4, 1};
    // Writes one INDEX: a two-byte count, the offset size, the offsets starting from 1, then the
    // data. "Tiny" gives 0 1, 1, 1 5 and its four letters. Offsets take one byte, so the items
    // together must stay below 255 bytes. An empty INDEX is the two count bytes alone.
    auto index = [&](const std::vector<std::vector<uint8_t>>& items) {
        f.push_back(0), f.push_back(uint8_t(items.size()));
        if (items.empty()) return;
        f.push_back(1);
        uint8_t o = 1;
        f.push_back(o);
        for (const auto& it : items) f.push_back(o = uint8_t(o + it.size()));
        for (const auto& it : items) f.insert(f.end(), it.begin(), it.end());
    };
    index({{'T', 'i', 'n', 'y'}});
    // The Top DICT's offsets are patched once the layout is known: CharStrings at 100,
    // FontMatrix [0.002 0 0 0.002 0 0] as reals, FullName SID 391, Encoding 0 or 200.
    std::vector<uint8_t> top = {0xf8, 0x1b /* 391 */, 2, 29, 0, 0, 0, 100, 17};
    // In a real, 30 is followed by nibbles: 0, a for the point, 0, 0, 2, and f for the end, which
    // reads 0.002. A byte of 139 is the integer 0, and 12 7 is the FontMatrix operator closing the
    // six operands.
    if (withMatrix)
        top.insert(top.end(), {30, 0x0a, 0x00, 0x2f, 139, 139, 30, 0x0a, 0x00, 0x2f, 139, 139, 12, 7});
    // Operator 16 with the 32-bit offset 200. Leaving it out selects the default,
    // StandardEncoding.
    if (!standardEncoding) top.insert(top.end(), {29, 0, 0, 0, 200, 16});
    index({top});
    // The standard strings take SIDs 0 to 390, so this first entry is SID 391. The Top DICT writes
    // it as f8 1b: (248 - 247) * 256 + 27 + 108 = 391.
    index({{'T', 'i', 'n', 'y', ' ', 'F', 'u', 'l', 'l'}});
    index({});  // global subroutines
    // Pads up to the offset written in the Top DICT. The parts before it take at most 63 bytes, so
    // resize never cuts any of them.
    f.resize(100, 0);
    index({{14}, {14}, {14}});  // CharStrings: three endchar glyphs
    // The CharStrings INDEX ends at byte 110, so this too just pads. The encoding table is
    // appended in either case, but the Top DICT points to it only when standardEncoding is false.
    f.resize(200, 0);
    f.insert(f.end(), {0, 2, 'A', 'B'});  // format 0: glyph 1 at 'A', glyph 2 at 'B'
    return f;
}
}  // namespace

class PsiCffTest : public PsiOpsTest {};

// Both sides are written as the same lines of text, a name line, glyph lines and code lines, and
// compared as whole strings, so a missing glyph, a changed byte or a wrong code each fails the
// comparison.
TEST_F(PsiCffTest, GhostscriptFontsReadAsFontToolsReadsThem) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    // Backslashes pass through the C++ literal and then printf, so four here reach groff as one.
    // The output of mutool is discarded, which leaves the ls listing as the text to split into
    // file names.
    const std::string made = shell("cd '" + dir.path + "' && printf '.TH TEST 1\\n.SH NAME\\ntest \\\\- a page of "
                                   "\\\\fBbold\\\\fP and \\\\fIitalic\\\\fP words, digits 0123456789, (more) & "
                                   "\"quotes\".\\n' | groff -man -Tps > t.ps && ps2pdf t.ps t.pdf && mutool extract "
                                   "t.pdf >/dev/null 2>&1; ls *.cff");
    std::vector<std::string> fonts;
    std::istringstream lines(made);
    for (std::string l; std::getline(lines, l);)
        if (!l.empty()) fonts.push_back(l);
    // The text uses roman, bold and italic, so fewer than two font files means that a tool is
    // missing or failed.
    ASSERT_GE(fonts.size(), 2u) << "groff, ps2pdf or mutool did not answer";
    // fontTools: the font's name (BaseFontName, FamilyName, the Name INDEX entry), then one line per glyph (name and charstring bytes), then
    // the encoding's named codes.
    const std::string script =
        "import sys\n"
        "from fontTools.cffLib import CFFFontSet\n"
        "s = CFFFontSet(); s.decompile(open(sys.argv[1], 'rb'), None)\n"
        "t = s[s.fontNames[0]]\n"
        "print('name', getattr(t, 'BaseFontName', None) or getattr(t, 'FamilyName', None) or s.fontNames[0])\n"
        "for g in t.charset[:256]:\n"
        "    cs = t.CharStrings[g]; cs.compile()\n"
        "    print('glyph', g, cs.bytecode.hex())\n"
        "enc = t.Encoding\n"
        "for c in range(256):\n"
        "    if not isinstance(enc, str) and enc[c] != '.notdef': print('code', c, enc[c])\n";
    {
        // The temporary stream is closed at the end of the statement, so the script is complete on
        // disk before Python starts.
        std::ofstream(dir.path + "/peer.py") << script;
    }
    for (const std::string& name : fonts) {
        const std::string peer = shell("cd '" + dir.path + "' && /usr/bin/python3 peer.py " + name);
        ASSERT_FALSE(peer.empty()) << name;
        std::ifstream in(dir.path + "/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        PsObject buffer, dict;
        PS_MakeString(&buffer, bytes.data(), int32_t(bytes.size()));
        // Starts at a value other than 0, so the check for 0 below shows that the loader wrote it.
        int32_t error = -1;
        PsCffFont* font = PS_LoadCFFFont(&buffer, &dict, &error);
        ASSERT_NE(font, nullptr) << name;
        EXPECT_EQ(error, 0);
        EXPECT_EQ(font->charstringType, 2);
        std::ostringstream ours;
        PsObject v;
        ASSERT_EQ(PS_DictGetStr(PS_DictOf(&dict), "FontName", &v), 0);
        ours << "name " << nameText(v) << "\n";
        // The glyphs in the peer's order.
        std::istringstream pl(peer);
        // Follows the peer's glyph order and looks each name up, since the dictionary is read by
        // key. A glyph we lack writes no line, and the final comparison then fails.
        for (std::string l; std::getline(pl, l);) {
            if (l.rfind("glyph ", 0) != 0) continue;
            // Takes the word after "glyph ": for "glyph A 0e" the next space is at 7, so one
            // character is taken from position 6.
            const std::string glyph = l.substr(6, l.find(' ', 6) - 6);
            PsObject key, cs;
            PS_MakeName(&key, glyph.c_str());
            if (PS_DictGet(PS_DictOf(&font->charStrings), &key, &cs) == 0)
                ours << "glyph " << glyph << " " << hex(static_cast<const uint8_t*>(PS_Ptr(&cs)), size_t(cs.length)) << "\n";
        }
        PsObject enc, standard;
        // The script prints no codes when fontTools gives the encoding as a string. Our side
        // matches that by testing whether the Encoding entry is the same object as
        // StandardEncoding.
        const bool isStandard = PS_DictGetStr(PS_DictOf(&dict), "Encoding", &enc) == 0 &&
                                PS_LoadStr("StandardEncoding", &standard) == 0 && PS_SameObject(&enc, &standard);
        for (int c = 0; c < 256 && !isStandard; ++c)
            if (nameText(font->encoding[c]) != ".notdef") ours << "code " << c << " " << nameText(font->encoding[c]) << "\n";
        EXPECT_EQ(ours.str(), peer) << name;
        PS_FreeCFFFont(font);
        // Every cut of the program is refused or read without reading past it.
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 16) {
            PsObject part;
            PS_MakeString(&part, bytes.data(), int32_t(cut));
            PsObject d;
            int32_t e = 0;
            PsCffFont* f = PS_LoadCFFFont(&part, &d, &e);
            // A font is missing exactly when the error is 1. Since e starts at 0, a refusal that
            // does not report itself fails here.
            EXPECT_EQ(f == nullptr, e == 1);
            // Refused cuts pass null here, so the free function has to accept it.
            PS_FreeCFFFont(f);
        }
    }
}

// Covers what the small embedded fonts may not reach: a glyph count above 256 and both kinds of
// subroutine. The peer script extracts the CFF table to a file and prints its contents, so it must
// run before that file is read.
TEST_F(PsiCffTest, SubroutinesAndGlyphsPastTheNamedOnes) {
    // An OpenType font's CFF table: 855 glyphs, local and global subroutines.
    const char* source = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1])\n"
        "open(sys.argv[2], 'wb').write(f.reader['CFF '])\n"
        "c = f['CFF '].cff; t = c[c.fontNames[0]]\n"
        "print('glyphs', len(t.charset))\n"
        "for g in t.charset[:256]: print('glyph', g, t.CharStrings[g].bytecode.hex())\n"
        "for i, s in enumerate(t.Private.Subrs): print('subr', i, s.bytecode.hex())\n"
        "for i, s in enumerate(c.GlobalSubrs): print('gsubr', i, s.bytecode.hex())\n";
    {
        std::ofstream(dir.path + "/peer.py") << script;
    }
    const std::string cff = dir.path + "/font.cff";
    const std::string peer = shell("/usr/bin/python3 " + dir.path + "/peer.py " + source + " " + cff);
    ASSERT_FALSE(peer.empty());
    std::ifstream in(cff, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PsObject buffer, dict;
    PS_MakeString(&buffer, bytes.data(), int32_t(bytes.size()));
    int32_t error = -1;
    PsCffFont* font = PS_LoadCFFFont(&buffer, &dict, &error);
    ASSERT_NE(font, nullptr);
    std::ostringstream ours;
    // The full glyph count is compared, although charstring entries exist for the first 256 glyphs
    // alone.
    ours << "glyphs " << font->glyphCount << "\n";
    std::istringstream pl(peer);
    int32_t named = 0;
    for (std::string l; std::getline(pl, l);) {
        if (l.rfind("glyph ", 0) != 0) continue;
        const std::string glyph = l.substr(6, l.find(' ', 6) - 6);
        PsObject key, cs;
        PS_MakeName(&key, glyph.c_str());
        if (PS_DictGet(PS_DictOf(&font->charStrings), &key, &cs) == 0) {
            ours << "glyph " << glyph << " " << hex(static_cast<const uint8_t*>(PS_Ptr(&cs)), size_t(cs.length)) << "\n";
            ++named;
        }
    }
    // Local subroutines come before global ones, in the order the script prints them. A font
    // without one kind may hold something other than an array there, which then adds no lines.
    for (const PsObject* a : {&font->subrs, &font->globalSubrs})
        for (int32_t i = 0; a->type == PS_TARRAY && i < a->length; ++i) {
            PsObject e;
            PS_ArrayGet(a, i, &e);
            ours << (a == &font->subrs ? "subr " : "gsubr ") << i << " "
                 << hex(static_cast<const uint8_t*>(PS_Ptr(&e)), size_t(e.length)) << "\n";
        }
    EXPECT_EQ(ours.str(), peer);
    // Only the first 256 glyphs have names, and so entries.
    EXPECT_EQ(named, 256);
    // Together with the named count, this shows that the dictionary holds no entries beyond the
    // 256 names the peer listed.
    EXPECT_EQ(PS_DictLength(PS_DictOf(&font->charStrings)), 256);
    PS_FreeCFFFont(font);
}

// Runs the hand-made font with and without its optional Top DICT entries. Without a matrix the
// scale is 0.001, and with it 0.002. The custom encoding sends code 65 to glyph 1, which is
// "space" in the default charset, whereas the standard one gives "A".
TEST_F(PsiCffTest, DefaultsStringsAndEncodings) {
    struct Case {
        bool matrix, standard;
        double m0;
        const char* code65;
    } cases[] = {{false, true, 0.001, "A"}, {true, true, 0.002, "A"}, {false, false, 0.001, "space"}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = tinyFont(c.matrix, c.standard);
        PsObject buffer, dict, v;
        PS_MakeString(&buffer, bytes.data(), int32_t(bytes.size()));
        int32_t error = -1;
        PsCffFont* font = PS_LoadCFFFont(&buffer, &dict, &error);
        ASSERT_NE(font, nullptr);
        EXPECT_NEAR(font->fontMatrix[0], c.m0, 1e-9);
        // The small font has no FontBBox entry, so 1000 comes from the loader's own default.
        EXPECT_EQ(font->fontBBox[2], 1000);
        EXPECT_EQ(font->glyphCount, 3);
        // ISOAdobe: glyph 1 "space", glyph 2 "exclam".
        PsObject key, cs;
        PS_MakeName(&key, "exclam");
        EXPECT_EQ(PS_DictGet(PS_DictOf(&font->charStrings), &key, &cs), 0);
        EXPECT_EQ(nameText(font->encoding[65]), c.code65);
        ASSERT_EQ(PS_DictGetStr(PS_DictOf(&dict), "Encoding", &v), 0);
        PsObject standard;
        // For the custom encoding, the check of code 65 above stands in for this identity test.
        if (c.standard) {
            ASSERT_EQ(PS_LoadStr("StandardEncoding", &standard), 0);
            EXPECT_TRUE(PS_SameObject(&v, &standard));
        }
        // FullName from the first String INDEX entry; FontName from the Name INDEX.
        PsObject info, full;
        ASSERT_EQ(PS_DictGetStr(PS_DictOf(&dict), "FontInfo", &info), 0);
        ASSERT_EQ(PS_DictGetStr(PS_DictOf(&info), "FullName", &full), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(PS_Ptr(&full)), size_t(full.length)), "Tiny Full");
        ASSERT_EQ(PS_DictGetStr(PS_DictOf(&dict), "FontName", &v), 0);
        EXPECT_EQ(nameText(v), "Tiny");
        ASSERT_EQ(PS_DictGetStr(PS_DictOf(&dict), "Device", &v), 0);
        EXPECT_EQ(v.type, PS_TBOOL);
        PS_FreeCFFFont(font);
    }
    // Refused: a Name INDEX count past 4 x 256, an offset size of 5, offsets that go back.
    std::vector<uint8_t> bad = tinyFont(false, true);
    // Pairs of byte position and new value within the header and Name INDEX. Byte 4 is the count's
    // high byte, so 5 there makes 0x0501 = 1281 names; byte 6 is the offset size; byte 8 is the
    // end offset, which at 0 lies before the start offset of 1.
    for (auto mend : {std::pair<size_t, uint8_t>{4, 5}, {6, 5}, {8, 0}}) {
        std::vector<uint8_t> b = bad;
        b[mend.first] = mend.second;
        PsObject buffer, dict;
        PS_MakeString(&buffer, b.data(), int32_t(b.size()));
        int32_t error = 0;
        EXPECT_EQ(PS_LoadCFFFont(&buffer, &dict, &error), nullptr) << mend.first;
        EXPECT_EQ(error, 1);
    }
}

namespace {
// fontTools' outline of each of the first 256 glyphs of a CFF program, drawn with a recording
// pen: "name | contour / contour", a contour "M x,y L x,y C x,y x,y x,y ...", contours
// without segments left out and a last line back to the start counted once.
const char* const kPenScript =
    "import sys\n"
    "from fontTools.cffLib import CFFFontSet\n"
    "from fontTools.pens.recordingPen import RecordingPen\n"
    "s = CFFFontSet(); s.decompile(open(sys.argv[1], 'rb'), None)\n"
    "t = s[s.fontNames[0]]\n"
    "for g in t.charset[:256]:\n"
    "    pen = RecordingPen(); t.CharStrings[g].draw(pen)\n"
    "    out, contour = [], []\n"
    "    def flush():\n"
    "        if len(contour) > 1:\n"
    "            if contour[-1][0] == 'L' and contour[-1][1] == contour[0][1]: contour.pop()\n"
    "            out.append(' '.join(k + ' ' + ' '.join('%d,%d' % (round(x), round(y)) for x, y in p) for k, p in contour))\n"
    "        contour.clear()\n"
    "    for op, args in pen.value:\n"
    "        if op == 'moveTo': flush(); contour.append(('M', list(args)))\n"
    "        elif op == 'lineTo': contour.append(('L', list(args)))\n"
    "        elif op == 'curveTo': contour.append(('C', list(args)))\n"
    "        elif op in ('closePath', 'endPath'): flush()\n"
    "    flush()\n"
    "    w = t.CharStrings[g].width\n"
    "    print(g, '|', ' / '.join(out), '#%d' % round(w))\n";

// Our outline of a glyph in the pen script's form.
std::string outlineText(PsFontRecord* record, const std::string& glyph) {
    // Static buffers, overwritten by the next call, hold the largest outline the request allows
    // without using stack space. The text is built from them before returning, so nothing refers
    // to them afterwards.
    static int32_t points[PS_GLYPH_POINTS][2];
    static uint8_t kinds[PS_GLYPH_POINTS];
    PsOutlineRequest q{PS_GLYPH_POINTS, kinds, points, 0, 0, 0};
    // A failed glyph gives a line the peer cannot print, so the comparison names the glyph that
    // failed.
    if (PS_GlyphOutline(record, glyph.c_str(), &q) < 0) return glyph + " failed";
    std::vector<std::string> contours;
    std::vector<std::pair<char, std::vector<std::pair<int32_t, int32_t>>>> contour;
    auto flush = [&]() {
        // Applies the same rules as flush in the pen script: a lone move is dropped, and a last
        // line back to the starting point is removed. Both sides must agree on this, or equal
        // shapes would differ as text.
        if (contour.size() > 1) {
            if (contour.back().first == 'L' && contour.back().second[0] == contour[0].second[0]) contour.pop_back();
            std::string t;
            for (const auto& [k, ps] : contour) {
                if (!t.empty()) t += ' ';
                t += k;
                for (const auto& [x, y] : ps) t += ' ' + std::to_string(x) + ',' + std::to_string(y);
            }
            contours.push_back(t);
        }
        contour.clear();
    };
    for (int32_t i = 0; i < q.pointCount; ++i) {
        const std::pair<int32_t, int32_t> pt{points[i][0], points[i][1]};
        if (kinds[i] == PS_PT_MOVE) {
            // A move ends the contour before it, so that one is written out before the new one
            // starts.
            flush();
            contour.push_back({'M', {pt}});
        } else if (kinds[i] == PS_PT_LINE) {
            contour.push_back({'L', {pt}});
        } else if (!contour.empty() && contour.back().first == 'C' && contour.back().second.size() < 3) {
            // Curve points arrive singly, and three make one segment. Six in a row thus become two
            // C entries: the third fills the first entry, and the fourth opens another.
            contour.back().second.push_back(pt);
        } else {
            contour.push_back({'C', {pt}});
        }
    }
    // No move follows the last contour, so it has to be written out here.
    flush();
    std::string out = glyph + " | ";
    for (size_t i = 0; i < contours.size(); ++i) out += (i ? " / " : "") + contours[i];
    return out;
}

// Compares every glyph of the CFF file with fontTools; the glyphs drawn with ink.
int compareOutlines(const std::string& folder, const std::string& cff, bool needSubrs) {
    {
        std::ofstream(folder + "/pen.py") << kPenScript;
    }
    const std::string peer = shell("/usr/bin/python3 '" + folder + "/pen.py' '" + cff + "'");
    // The function returns a value, and gtest's ASSERT macros need a void function, so failures
    // are recorded with EXPECT and the null font is handled by an explicit return.
    EXPECT_FALSE(peer.empty()) << cff;
    std::ifstream in(cff, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PsObject buffer, dict;
    PS_MakeString(&buffer, bytes.data(), int32_t(bytes.size()));
    int32_t error = -1;
    PsCffFont* font = PS_LoadCFFFont(&buffer, &dict, &error);
    EXPECT_NE(font, nullptr) << cff;
    if (!font) return 0;
    PsFontRecord* record = PS_CffFontRecord(font, "F1", "Font");
    EXPECT_NE(record, nullptr) << cff;
    int drawn = 0;
    if (record) {
        // Makes sure the chosen font really has local and global subroutines; without this the
        // outlines could agree while neither kind was ever called.
        if (needSubrs) EXPECT_TRUE(record->type2->localSubrs.count > 0 && record->type2->globalSubrs.count > 0);
        std::istringstream pl(peer);
        for (std::string l; std::getline(pl, l);) {
            // The outline, then the advance width with the Private DICT's nominal and default widths.
            const std::string glyph = l.substr(0, l.find(' '));
            // Adds the advance width as " #" and a number, the way the script ends its lines, so
            // one comparison covers both shape and width. The width comes from a second run of the
            // same charstring.
            const std::string ours = outlineText(record, glyph) + " #" + std::to_string(PS_RunCharString(record, glyph.c_str()));
            EXPECT_EQ(ours, l) << cff;
            drawn += ours.size() > l.find('|') + 2;
        }
    }
    // The record was made from the font, so it is released first.
    PS_FreeFontRecord(record);
    PS_FreeCFFFont(font);
    return drawn;
}
}  // namespace

// Glyph outlines drawn by the Type 2 interpreter through CFF fonts' records, with their
// subroutines, and their advance widths equal fontTools' outlines and widths: the FontFile3 fonts Ghostscript writes for groff's
// PostScript, and an OpenType font's CFF table with local and global subroutines.
TEST_F(PsiCffTest, GlyphOutlinesEqualFontToolsPen) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    // The doubled percent sign is for printf, which would otherwise read it as the start of a
    // conversion; groff receives a single one. The symbols and digits bring more varied shapes
    // into the embedded fonts.
    const std::string made = shell("cd '" + dir.path + "' && printf '.TH TEST 1\\n.SH NAME\\ntest \\\\- outlines of "
                                   "\\\\fBbold\\\\fP and \\\\fIitalic\\\\fP glyphs: Quick brown fox, 0123456789 "
                                   "(&%%$#@!?).\\n' | groff -man -Tps > t.ps && ps2pdf t.ps t.pdf && mutool extract "
                                   "t.pdf >/dev/null 2>&1; ls *.cff");
    std::vector<std::string> fonts;
    std::istringstream lines(made);
    for (std::string l; std::getline(lines, l);)
        if (!l.empty()) fonts.push_back(l);
    ASSERT_GE(fonts.size(), 2u) << "groff, ps2pdf or mutool did not answer";
    // The embedded fonts need not contain subroutines, so that check is off here.
    for (const std::string& name : fonts) EXPECT_GT(compareOutlines(dir.path, dir.path + "/" + name, false), 0) << name;
    const char* source = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
    // The embedded fonts have been compared by now, so a missing system font skips just the part
    // below.
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    shell("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
          "open(sys.argv[2], 'wb').write(TTFont(sys.argv[1]).reader['CFF '])\" " + std::string(source) + " '" +
          dir.path + "/otf.cff'");
    // This font must have both kinds of subroutine, so the run also covers calls into them.
    EXPECT_GT(compareOutlines(dir.path, dir.path + "/otf.cff", true), 200);
}
