// Embedded Type 1 programs loaded through "type1.ps" into font records, and glyph access on
// the records, over the standard outlines of fonts-urw-base35.
#include <fstream>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "FFs.h"
#include "exec.h"
#include "pstype1.h"
#include "psi_ops_util.h"

namespace {
const char kUrw[] = "/usr/share/fonts/type1/urw-base35";
const char* const kFonts[] = {"NimbusRoman-Regular", "NimbusRoman-Italic",   "NimbusRoman-Bold",
                              "NimbusRoman-BoldItalic", "NimbusSans-Regular", "NimbusSans-Italic",
                              "NimbusSans-Bold",     "NimbusSans-BoldItalic", "NimbusMonoPS-Regular",
                              "NimbusMonoPS-Italic", "NimbusMonoPS-Bold",  "NimbusMonoPS-BoldItalic",
                              "StandardSymbolsPS"};

// Binary mode matters, as the encrypted part may hold any byte; a missing file gives an empty
// string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What t1disasm says of a program: FontMatrix, FontBBox, and the encoding's named codes.
struct Disasm {
    // Numbers as text, parted by single spaces, in the format recordMatrix gives, so that the two
    // compare as strings.
    std::string matrix, box;
    bool standard = false;
    std::map<int, std::string> codes;
};
// False if the tool cannot be started, ends with an error or prints nothing; d is then unchanged.
bool disassemble(const std::string& font, Disasm& d) {
    const std::string cmd = "t1disasm '" + font + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // The output is read to its end first: the tool could not finish while its pipe is full, and
    // pclose waits for it.
    if (pclose(p) != 0 || text.empty()) return false;
    // Takes what lies between the first bracket or brace after the key and the next closing one:
    // "/FontMatrix [0.001 0 0 0.001 0 0]" gives "0.001 0 0 0.001 0 0". A missing key gives an
    // empty string.
    auto array = [&](const char* key) {
        const size_t at = text.find(std::string("/") + key);
        if (at == std::string::npos) return std::string();
        const size_t open = text.find_first_of("[{", at), close = text.find_first_of("]}", open);
        std::istringstream words(text.substr(open + 1, close - open - 1));
        std::string out, w;
        while (words >> w) {
            std::ostringstream f;
            // Going through a number removes differences of spelling, so 0.00100 and .001 both
            // read 0.001.
            f << std::stod(w);
            out += (out.empty() ? "" : " ") + f.str();
        }
        return out;
    };
    d.matrix = array("FontMatrix");
    d.box = array("FontBBox");
    d.standard = text.find("/Encoding StandardEncoding") != std::string::npos;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        int code;
        char name[200];
        // "dup 65 /A put" enters A under 65. A line that begins with dup but has no name after the
        // number does not match.
        if (std::sscanf(line.c_str(), "dup %d /%199s put", &code, name) == 2) d.codes[code] = name;
    }
    return true;
}

std::string recordMatrix(const PsFontRecord* r) {
    std::string out;
    for (float v : r->info->fontMatrix) {
        std::ostringstream f;
        // The stream's six significant digits hide the float's rounding: 0.001f is about
        // 0.00100000005 as a double and prints as 0.001.
        f << double(v);
        out += (out.empty() ? "" : " ") + f.str();
    }
    return out;
}

class PsiType1 : public PsiOpsTest {
protected:
    // The base fixture goes first because the calls after it work on the interpreter it sets up;
    // TearDown undoes the steps before handing over to the base.
    void SetUp() override {
        PsiOpsTest::SetUp();
        PS_ResetCharFont();
        const std::string data = std::filesystem::canonical(std::string(VX_TEST_SOURCE_DIR) + "/../data").string();
        PS_SetFileFolders((std::string(kUrw) + "/doc.pdf").c_str(), data.c_str());
    }
    void TearDown() override {
        PS_SetFileFolders(nullptr, nullptr);
        PS_ResetCharFont();
        PsiOpsTest::TearDown();
    }
    // Loads a program as an embedded one: a file object over its bytes is pushed on the operand
    // stack, and the load is called with a null folder. The record is the caller's to free, and is
    // null when the load fails.
    PsFontRecord* loadFromStack(const std::string& program) {
        // The string stream is opened on the kept copy, not on the argument. A deque does not move
        // its elements when it grows at the end, so the pointers given to earlier streams stay
        // valid until the fixture is destroyed.
        kept.push_back(program);
        PsObject f;
        PS_MakeFile(&f, PS_OpenStringStream(kept.back().data(), int32_t(kept.back().size())));
        PS_Push(&f);
        return PS_LoadType1Font("FontFile", nullptr, "F1", "Embedded");
    }
    std::deque<std::string> kept;
};

TEST_F(PsiType1, ShippedOutlinesFillTheRecordBothWays) {
    if (!std::ifstream(std::string(kUrw) + "/NimbusRoman-Regular.t1") || system("command -v t1disasm >/dev/null") != 0)
        GTEST_SKIP() << "fonts-urw-base35 or t1utils missing";
    for (const char* name : kFonts) {
        const std::string path = std::string(kUrw) + "/" + name + ".t1";
        Disasm d;
        ASSERT_TRUE(disassemble(path, d)) << name;
        // Way 0 reads the file by name from its folder, way 1 takes the same bytes from the
        // operand stack; the records must agree with the disassembly in both.
        for (int way = 0; way < 2; ++way) {
            // Taken before the push, so an equal depth afterwards shows that the file object was
            // consumed.
            const int32_t depth = PS_StackCount(&ctx->ostack);
            PsFontRecord* r = way == 0 ? PS_LoadType1Font((std::string(name) + ".t1").c_str(), kUrw, "K", name)
                                       : loadFromStack(slurp(path));
            ASSERT_NE(r, nullptr) << name << " " << way;
            EXPECT_EQ(PS_StackCount(&ctx->ostack), depth) << name;
            EXPECT_EQ(recordMatrix(r), d.matrix) << name;
            std::ostringstream box;
            box << r->info->fontBBox[0] << " " << r->info->fontBBox[1] << " " << r->info->fontBBox[2] << " "
                << r->info->fontBBox[3];
            EXPECT_EQ(box.str(), d.box) << name;
            EXPECT_EQ(r->info->charstringType, 1);
            EXPECT_STREQ(r->info->fontName, way == 0 ? name : "Embedded");
            ASSERT_EQ(r->encodingCount, 256) << name;
            char glyph[48];
            for (int code = 0; code < 256; ++code) {
                // Answers 1 for a named code, 2 for one that is .notdef, and 0 for a code outside
                // 0 to 255.
                const int got = PS_GlyphNameOf(r, code, glyph, sizeof glyph);
                const char* std = PS_StandardGlyphName(code);
                const std::string want = d.standard ? (std ? std : ".notdef")
                                                    : (d.codes.count(code) ? d.codes[code] : ".notdef");
                EXPECT_EQ(glyph, want) << name << " " << code;
                EXPECT_EQ(got, want == ".notdef" ? 2 : 1) << name << " " << code;
            }
            EXPECT_EQ(PS_GlyphNameOf(r, 256, glyph, sizeof glyph), 0);
            EXPECT_EQ(PS_GlyphNameOf(r, -1, glyph, sizeof glyph), 0);
            PS_FreeFontRecord(r);
            if (HasFatalFailure()) return;
        }
    }
}

// An object as text, deep: its type and attributes, a name's, number's or string's value,
// an array's elements and a dictionary's entries (by key), to a few levels.
std::string deep(const PsObject& o, int level = 0) {
    // Each nesting raises the level, and past the limits only type and attributes are written,
    // which also ends the walk for a dictionary that contains itself.
    std::string t = "(" + std::to_string(o.type) + " " + std::to_string(o.attr) + " ";
    // %a writes a real in hexadecimal without rounding, so a difference in the last bit shows.
    char number[64];
    if (o.type == PS_TNAME) t += std::string(o.v.text, size_t(o.length));
    else if (o.type == PS_TINT || o.type == PS_TBOOL) t += std::to_string(o.v.i);
    else if (o.type == PS_TREAL) std::snprintf(number, sizeof number, "%a", double(o.v.r)), t += number;
    else if (o.type == PS_TSTRING) t += std::string(static_cast<const char*>(PS_Ptr(&o)), size_t(o.length));
    else if (o.type == PS_TARRAY && level < 8)
        for (int32_t i = 0; i < o.length; ++i) {
            PsObject e;
            PS_ArrayGet(&o, i, &e);
            t += deep(e, level + 1);
        }
    else if (o.type == PS_TDICT && level < 3) {
        // Sorted by key, because the order of the slots may differ between two dictionaries with
        // the same entries.
        std::map<std::string, std::string> entries;
        PsDict* d = PS_DictOf(&o);
        const int32_t count = PS_DictLength(d);
        // The index runs over slots, some of which may be empty, so the walk ends when as many
        // entries are found as the dictionary counts. The bound of 1 << 20 stops it if the count
        // is not reached.
        for (int32_t i = 0, found = 0; found < count && i < (1 << 20); ++i) {
            PsObject kv[2];
            if (PS_DictGetByIndex(d, i, kv) != 0) continue;
            ++found;
            // The key text holds type and attributes too, hence the searches instead of
            // comparisons. OtherSubrs contains Subrs and has to be let through by a second test;
            // CharStrings is kept with an empty value, so its presence still counts.
            const std::string key = deep(kv[0], level + 1);
            // Subrs and the glyphs are compared entry by entry.
            if (key.find("Subrs") == std::string::npos || key.find("OtherSubrs") != std::string::npos)
                entries[key] = key.find("CharStrings") == std::string::npos ? deep(kv[1], level + 1) : "";
        }
        for (const auto& [k, v] : entries) t += k + "=" + v + "\n";
    }
    return t + ")";
}

// A program's entries as loaded: each CharStrings key and Subrs index with its string's
// bytes and attributes, the dictionary and array sizes, the font and its Private deep (the
// procedures among them) and the record's absence.
std::string entriesOf(PsFontRecord* r) {
    if (!r) return "no record";
    std::map<std::string, std::string> out;
    auto text = [](const PsObject& o) {
        if (o.type == PS_TSTRING) return std::string(static_cast<const char*>(PS_Ptr(&o)), size_t(o.length));
        if (o.type == PS_TNAME) return std::string(o.v.text, size_t(o.length));
        return "type " + std::to_string(o.type);
    };
    PsDict* glyphs = PS_DictOf(r->glyphDict);
    const int32_t count = PS_DictLength(glyphs);
    for (int32_t i = 0, found = 0; found < count && i < (1 << 20); ++i) {
        PsObject kv[2];
        if (PS_DictGetByIndex(glyphs, i, kv) != 0) continue;
        ++found;
        // The slash keeps glyph names apart from the Subrs indexes that go into the same map: a
        // glyph called 1 is "/1".
        out["/" + text(kv[0])] = text(kv[1]) + " attr " + std::to_string(kv[1].attr);
    }
    std::string all = "glyphs " + std::to_string(count) + "\n";
    PsObject key, font, priv, subrs;
    // The font is reached through this name, so it has to be read before another program is
    // loaded. If a step on the way to Subrs fails, the text just lacks the font part.
    PS_MakeName(&key, "@t1_lastfont");
    if (PS_Load(&key, &font) == 0 && font.type == PS_TDICT && PS_DictGetStr(PS_DictOf(&font), "Private", &priv) == 0 &&
        priv.type == PS_TDICT && PS_DictGetStr(PS_DictOf(&priv), "Subrs", &subrs) == 0 && subrs.type == PS_TARRAY) {
        all += "subrs " + std::to_string(subrs.length) + " attr " + std::to_string(subrs.attr) + "\n";
        all += "font " + deep(font) + "\nprivate " + deep(priv) + "\n";
        for (int32_t i = 0; i < subrs.length; ++i) {
            PsObject e;
            PS_ArrayGet(&subrs, i, &e);
            out[std::to_string(i)] = text(e) + " attr " + std::to_string(e.attr);
        }
    }
    for (const auto& [k, v] : out) all += k + " " + v + "\n";
    return all;
}

// The same program with its encrypted part in hexadecimal: the interpreter reads all of it.
std::string asHex(const std::string& program) {
    const size_t at = program.find("eexec");
    if (at == std::string::npos) return program;
    size_t from = at + 5;
    while (from < program.size() && (program[from] == '\r' || program[from] == '\n' || program[from] == ' ')) ++from;
    // The closing zeros and cleartomark are clear text and must not be turned into digits, so the
    // end is moved back over zeros and line ends.
    size_t to = program.rfind("cleartomark");
    if (to == std::string::npos) to = program.size();
    while (to > from && (program[to - 1] == '0' || program[to - 1] == '\n' || program[to - 1] == '\r')) --to;
    std::string out = program.substr(0, from);
    static const char digits[] = "0123456789abcdef";
    for (size_t i = from; i < to; ++i) {
        // High half first: the byte 0xA7 becomes a7. A line break follows each 32 bytes, that is
        // 64 digits.
        out += digits[uint8_t(program[i]) >> 4];
        out += digits[uint8_t(program[i]) & 15];
        if ((i - from) % 32 == 31) out += '\n';
    }
    return out + "\n" + program.substr(to);
}

// A PFB file's segments joined: the program as it is embedded.
std::string fromPfb(const std::string& pfb) {
    std::string out;
    // A segment starts with 0x80, a type and a four-byte length, low byte first: 80 01 10 02 00 00
    // announces 0x210 = 528 bytes. Type 3 marks the end and has no data.
    for (size_t i = 0; i + 6 <= pfb.size() && uint8_t(pfb[i]) == 0x80 && pfb[i + 1] != 3;) {
        // The top byte is widened before its shift, since as an int it would overflow from 0x80
        // on.
        const size_t n = uint8_t(pfb[i + 2]) | uint8_t(pfb[i + 3]) << 8 | uint8_t(pfb[i + 4]) << 16 |
                         size_t(uint8_t(pfb[i + 5])) << 24;
        if (i + 6 + n > pfb.size()) break;
        out += pfb.substr(i + 6, n);
        i += 6 + n;
    }
    return out;
}

// Where a program's encrypted part lies: after "eexec" and its line end, up to the zeros.
bool encryptedPart(const std::string& program, size_t* from, size_t* to) {
    const size_t at = program.find("eexec");
    // Without eexec, or without a cleartomark after it, there is no part to change, and edited
    // gives the program back as it was.
    if (at == std::string::npos) return false;
    *from = at + 5;
    while (*from < program.size() && (program[*from] == '\r' || program[*from] == '\n')) ++*from;
    *to = program.rfind("cleartomark");
    if (*to == std::string::npos || *to < *from) return false;
    while (*to > *from && (program[*to - 1] == '0' || program[*to - 1] == '\n' || program[*to - 1] == '\r')) --*to;
    return true;
}

// The program with its decrypted private part changed by edit, encrypted again.
std::string edited(const std::string& program, const std::function<void(std::string&)>& edit) {
    size_t from, to;
    if (!encryptedPart(program, &from, &to)) return program;
    std::string plain;
    // The starting key of Type 1's eexec encryption. Its high byte masks the next byte, at first
    // 0xD9, and it moves on by the cipher byte, in both directions, modulo 65536.
    uint16_t r = 55665;
    for (size_t i = from; i < to; ++i) {
        const uint8_t c = uint8_t(program[i]);
        plain += char(c ^ (r >> 8));
        r = uint16_t((c + r) * 52845u + 22719u);
    }
    // The leading random bytes are decrypted along with the rest, so edit finds them in front of
    // the text and has to leave them there.
    edit(plain);
    std::string cipher;
    // The key starts over. One changed byte alters the key for what follows, so the whole part is
    // encrypted again, not just the edited stretch.
    r = 55665;
    for (const char ch : plain) {
        const uint8_t c = uint8_t(uint8_t(ch) ^ (r >> 8));
        cipher += char(c);
        r = uint16_t((c + r) * 52845u + 22719u);
    }
    return program.substr(0, from) + cipher + "\n" + program.substr(to);
}
// A text that is not found leaves the string alone, so an edit meant for one font does nothing to
// another.
void replaceFirst(std::string& s, const std::string& a, const std::string& b) {
    const size_t at = s.find(a);
    if (at != std::string::npos) s.replace(at, a.size(), b);
}
void replaceAll(std::string& s, const std::string& a, const std::string& b) {
    for (size_t at = s.find(a); at != std::string::npos; at = s.find(a, at + b.size())) s.replace(at, a.size(), b);
}

// Each program is loaded twice, as it is and through asHex, which sends the whole encrypted part
// through the interpreter. The two results are compared as text, so no right answer has to be
// known beforehand.
TEST_F(PsiType1, EntriesReadInBulkAreTheInterpretersOwn) {
    std::vector<std::pair<std::string, std::string>> programs;
    for (const char* name : kFonts)
        if (std::ifstream(std::string(kUrw) + "/" + name + ".t1"))
            programs.emplace_back(name, slurp(std::string(kUrw) + "/" + name + ".t1"));
    const std::string tex = "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/";
    for (const char* name : {"cm/cmr10.pfb", "cm/cmmi10.pfb", "cm/cmsy10.pfb", "cm/cmex10.pfb", "symbols/msbm10.pfb"})
        if (std::ifstream(tex + name)) programs.emplace_back(name, fromPfb(slurp(tex + name)));
    if (programs.size() < 5) GTEST_SKIP() << "fonts-urw-base35 or texlive's fonts missing";
    // Real programs changed in what the bulk read must take or leave to the interpreter,
    // which decides what comes of each: both roads must give the same.
    using Edit = std::function<void(std::string&)>;
    // The edits work on the decrypted text by exact wording. What a replacement does not find in a
    // font it leaves, and the two roads are then compared on the program without that change.
    const std::vector<std::pair<std::string, Edit>> edits = {
        {"other names", [](std::string& p) {
             replaceAll(p, " RD ", " -| "), replaceAll(p, " ND", " |-"), replaceAll(p, " NP", " |");
             replaceAll(p, "/RD", "/-|"), replaceAll(p, "/ND", "/|-"), replaceAll(p, "/NP", "/|");
         }},
        {"readonly closers", [](std::string& p) { replaceAll(p, "{noaccess ", "{readonly "); }},
        {"bound", [](std::string& p) { replaceAll(p, "pop}executeonly", "pop}bind executeonly"), replaceAll(p, "pop} executeonly", "pop} bind executeonly"); }},
        {"another RD", [](std::string& p) { replaceAll(p, "readstring pop}", "readstring pop pop ( )}"); }},
        {"another ND", [](std::string& p) { replaceAll(p, "{noaccess def}", "{pop pop}"); }},
        {"glyphs named as the names", [](std::string& p) {
             // CharStrings is the current dictionary while its glyphs are defined. A glyph called
             // string, dup or RD therefore hides the operator or procedure of that name from code
             // that looks it up later.
             const size_t at = p.find("dict dup begin", p.find("/CharStrings"));
             if (at != std::string::npos) p.insert(p.find('\n', at) + 1, "/string 1 RD x ND\n/dup 1 RD y ND\n/RD 1 RD z ND\n");
         }},
        {"CR after RD", [](std::string& p) { replaceFirst(p, " RD ", " RD\r"); replaceFirst(p, " RD ", " RD\n"); }},
        {"tabs and two spaces", [](std::string& p) { replaceFirst(p, "dup 1 ", "dup\t 1  "); }},
        {"a comment between", [](std::string& p) { replaceFirst(p, "NP\n", "NP % a note\n"); }},
        {"a length past the data", [](std::string& p) { replaceFirst(p, "dup 2 ", "dup 2 6"); }},
        {"a length past the limit", [](std::string& p) { replaceFirst(p, "dup 1 ", "dup 1 9999"); }},
        {"an index past the array", [](std::string& p) { replaceFirst(p, "dup 3 ", "dup 999"); }},
        {"signed numbers", [](std::string& p) { replaceFirst(p, "dup 1 ", "dup +1 "), replaceFirst(p, "dup 2 ", "dup -2 "); }},
        {"a read-only array", [](std::string& p) { replaceFirst(p, " array\n", " array readonly\n"); }},
        {"a delimiter after the closer", [](std::string& p) { replaceFirst(p, "NP\n", "NP/x 1 def\n"); }},
        {"a long glyph name", [](std::string& p) { replaceFirst(p, "\n/A ", "\n/" + std::string(200, 'A') + " "); }},
        {"cut in a string", [](std::string& p) { p.resize(p.find("/CharStrings") + 300); }},
        // Procedure bodies: what the body reader takes, and what it leaves to the interpreter.
        {"numbers of every form in a procedure", [](std::string& p) {
             // 16#ff is 255 and 36#zz 1295; 2147483648 is one past the largest 32-bit integer and
             // becomes a real, and 1#2 has no valid base, so it is a name.
             replaceFirst(p, "{/flipXY -1 def}", "{/flipXY -1 def 16#ff 8#777 1e5 1E2 2147483648 -2147483649 .5 -.5e-3 +7 3. 99999999999 1.0e40 36#zz 1#2}");
             replaceFirst(p, "{/flipXY 1 def}", "{/flipXY 1 def 0.1 -0 +.2 1.5e-3 007}");
         }},
        {"an immediate name in a procedure", [](std::string& p) { replaceFirst(p, "{pop 0}", "{pop //true 0}"); }},
        {"a comment in a procedure", [](std::string& p) { replaceFirst(p, "{/flipXY 1 def}", "{/flipXY % note\n1 def}"); }},
        {"a string in a procedure", [](std::string& p) { replaceFirst(p, "{/flipXY 0 def}", "{/flipXY (0) cvi def}"); }},
        {"an array in a procedure", [](std::string& p) { replaceFirst(p, "{pop 0}", "{pop [0] 0 get}"); }},
        {"a long name in a procedure", [](std::string& p) {
             replaceFirst(p, "/erosion exch def}", "/erosion exch def /" + std::string(200, 'e') + " pop}");
         }},
        {"tabs, line ends and nesting in procedures", [](std::string& p) {
             replaceFirst(p, "/exdef {exch def} def", "/exdef {\texch\r\ndef\r} def");
             replaceFirst(p, "{pop 0}", "{{{{{{{{{{pop}}}}}}}}} pop 0}");
             replaceFirst(p, "{false PickCoords}", "{false{}pop{ }pop PickCoords}");
         }},
        {"a slash ending a procedure's name", [](std::string& p) { replaceFirst(p, "{/flipXY 1 def}", "{/flipXY 1 def/x/y pop pop}"); }},
        {"cut in a procedure", [](std::string& p) { p.resize(p.find("/PickCoords") + 30); }},
    };
    // A copy, since programs grows in the loop and may move its elements.
    const std::vector<std::pair<std::string, std::string>> real(programs.begin(), programs.end());
    for (const char* which : {"cm/cmr10.pfb", "NimbusSans-Regular"})
        for (const auto& [font, program] : real)
            if (font == which)
                for (const auto& [name, edit] : edits) programs.emplace_back(font + ": " + name, edited(program, edit));
    // The flex procedure a program leaves in the internal dictionary (defined once: taken away
    // before each load), as text.
    const std::string internal = "/internaldict where {pop 1183615869 internaldict dup /FlxProc known ";
    auto flex = [&]() {
        // Leaves one object in each case: the procedure, or null when internaldict or FlxProc is
        // absent. 1183615869 is the number internaldict asks for as its operand.
        if (!exec(internal + "{/FlxProc get} {pop null} ifelse} {null} ifelse").empty()) return std::string("failed");
        const std::string text = deep(*PS_StackAt(&ctx->ostack, 0));
        PS_Pop(1);
        return text;
    };
    // Each road from the same state: what a failed load leaves on the stack is taken away.
    auto load = [&](const std::string& text, int32_t* left) {
        // Without this the second load would find the procedure of the first and its own would go
        // unseen. When there is no internaldict, the closing if leaves nothing on the stack.
        EXPECT_EQ(exec(internal + "{/FlxProc undef} {pop} ifelse} if"), "");
        const int32_t depth = PS_StackCount(&ctx->ostack);
        PsFontRecord* r = loadFromStack(text);
        std::string all = entriesOf(r);
        PS_FreeFontRecord(r);
        *left = PS_StackCount(&ctx->ostack) - depth;
        PS_Pop(*left);
        // A program that failed may have run its bytes as tokens, which need not end alike.
        if (all != "no record") all += flex();
        return all;
    };
    for (const auto& [name, program] : programs) {
        int32_t bulkLeft = 0, readLeft = 0;
        const std::string got = load(program, &bulkLeft);
        const std::string want = load(asHex(program), &readLeft);
        EXPECT_EQ(got, want) << name;
        EXPECT_EQ(bulkLeft, readLeft) << name;
        // Only the changed procedures may make a load fail part way.
        if (name.find("procedure") == std::string::npos) EXPECT_EQ(bulkLeft, 0) << name;
        // No colon in the name means an unchanged font, which has to load; an edited one may fail,
        // provided it fails alike on both roads.
        if (name.find(':') == std::string::npos) EXPECT_NE(got, "no record") << name;
    }
}

TEST_F(PsiType1, GlyphAccessOnARecord) {
    const std::string path = std::string(kUrw) + "/NimbusSans-Regular.t1";
    if (!std::ifstream(path)) GTEST_SKIP() << "fonts-urw-base35 missing";
    PsFontRecord* r = PS_LoadType1Font("NimbusSans-Regular.t1", kUrw, "K", "NimbusSans-Regular");
    ASSERT_NE(r, nullptr);
    // The record's Private is the font selection's: here the program's own lenIV of 4.
    EXPECT_EQ(PS_RunCharString(r, "A"), 667);
    // A glyph that is not there runs as .notdef instead of failing.
    EXPECT_EQ(PS_RunCharString(r, "no-such-glyph"), PS_RunCharString(r, ".notdef"));
    int32_t points[200][2];
    uint8_t kinds[200];
    PsOutlineRequest q{200, kinds, points, 0, 0, 0};
    const int32_t n = PS_GlyphOutline(r, "l", &q);
    // The glyph l of Nimbus Sans is one rectangle.
    ASSERT_EQ(n, 5);
    EXPECT_EQ(kinds[0], 0);
    // The 1 asks for curves broken into lines: no kind above 1, a line, may then appear.
    PsOutlineRequest flat{200, kinds, points, 1, 0, 0};
    const int32_t o = PS_GlyphOutline(r, "o", &flat);
    EXPECT_GT(o, 8);
    for (int32_t i = 0; i < o; ++i) EXPECT_LE(kinds[i], 1) << i;
    PsOutlineRequest small{4, kinds, points, 0, 0, 0};
    // Four entries are too few for the o, and the call refuses with -1 rather than return a part
    // of it.
    EXPECT_EQ(PS_GlyphOutline(r, "o", &small), -1);
    // PostScript jobs name glyphs through the current font; PDF content through the record.
    clearStacks();
    // The current font says B for 65 and nothing for 66, while the record's own encoding says A
    // for 65. The two answers show which source is used in mode 0 and in mode 4.
    ASSERT_EQ(run("/E 256 array def E 65 /B put << /FontType 1 /FontMatrix [1 0 0 1 0 0] /Encoding E >> setfont"), "");
    char glyph[48];
    EXPECT_EQ(PS_GlyphNameOf(r, 65, glyph, sizeof glyph), 1);
    EXPECT_STREQ(glyph, "B");
    EXPECT_EQ(PS_GlyphNameOf(r, 66, glyph, sizeof glyph), 2);
    ctx->mode = 4;
    EXPECT_EQ(PS_GlyphNameOf(r, 65, glyph, sizeof glyph), 1);
    EXPECT_STREQ(glyph, "A");
    ctx->mode = 0;
    PS_FreeFontRecord(r);
    PS_FreeFontRecord(nullptr);
}

TEST_F(PsiType1, FailingProgramsGiveNoRecordAndRestoreThePdfState) {
    const std::string path = std::string(kUrw) + "/NimbusRoman-Regular.t1";
    if (!std::ifstream(path)) GTEST_SKIP() << "fonts-urw-base35 missing";
    const std::string whole = slurp(path);
    // The cut at half falls within the encrypted part, the one at 300 bytes before it. The last
    // program gets as far as definefont but gives its font no CharStrings.
    const struct {
        const char* what;
        std::string program;
        bool loads;
    } cases[] = {
        {"whole", whole, true},
        {"truncated in the encrypted part", whole.substr(0, whole.size() / 2), false},
        {"truncated in the clear part", whole.substr(0, 300), false},
        {"no font at all", "1 2 3 (x) pop", false},
        {"a font without CharStrings", "/X 5 dict dup begin /FontMatrix [1 0 0 1 0 0] def /FontBBox [0 0 1 1] def "
                                       "/Encoding StandardEncoding def end definefont pop", false},
    };
    for (const auto& c : cases) {
        // A PDF page's state: its dictionary fourth on the stack.
        PsObject page;
        ASSERT_EQ(PS_MakeDict(&page, 4), 0);
        ASSERT_EQ(PS_StackPush(&ctx->dstack, &page), 0);
        const int32_t dicts = PS_StackCount(&ctx->dstack), depth = PS_StackCount(&ctx->ostack);
        // A mode other than 0, so that a load which resets it instead of restoring it is noticed.
        ctx->mode = 2;
        PsFontRecord* r = loadFromStack(c.program);
        EXPECT_EQ(r != nullptr, c.loads) << c.what;
        EXPECT_EQ(ctx->mode, 2) << c.what;
        EXPECT_EQ(PS_StackCount(&ctx->dstack), dicts) << c.what;
        EXPECT_TRUE(PS_SameObject(PS_StackAt(&ctx->dstack, 0), &page)) << c.what;
        EXPECT_EQ(PS_StackCount(&ctx->ostack), depth) << c.what;
        PS_FreeFontRecord(r);
        ctx->mode = 0;
        ctx->error = 0;
        PS_ExecStackPopOne(&ctx->dstack);
        clearStacks();
    }
    // The font a program defines is caught: nothing is registered under its name.
    PsObject dir, key, font;
    ASSERT_EQ(PS_LoadStr("FontDirectory", &dir), 0);
    PS_MakeName(&key, "NimbusRoman-Regular");
    // A nonzero result means not found, although the first case did load a program with this name.
    EXPECT_NE(PS_DictGet(PS_DictOf(&dir), &key, &font), 0);
    // Two strings are no font, so the operator's own type error must come back, not the behaviour
    // that catches fonts during a load.
    EXPECT_EQ(run("(x) (y) definefont /FontName get"), "ERR /typecheck\n") << "definefont is itself again";
}
}  // namespace

namespace {
// Type 2 numbers and operators for a hand-made CFF record.
std::string t2(std::initializer_list<int> items) {
    std::string s;
    for (int v : items) {
        // Values from 1000 up are operators, 1021 being 21. Numbers up to 107 take one byte, v +
        // 139; larger ones two: 194 gives 247 and 86, read back as 86 + 108. Operands must lie
        // between -107 and 999.
        if (v >= 1000) {
            s.push_back(char(v - 1000));  // an operator
        } else if (v > 107) {
            s.push_back(char((v - 108) / 256 + 247));
            s.push_back(char((v - 108) % 256));
        } else {
            s.push_back(char(v + 139));
        }
    }
    return s;
}

TEST_F(PsiType1, Type2CompositeIsBaseThenMovedAccent) {
    // A: a 10-unit box; acute: a line; Aacute: endchar with base A (65) and acute (194).
    const std::string a = t2({0, 0, 1021, 10, 1006, 10, 1007, -10, 1006, 1014});
    const std::string acute = t2({1, 2, 1021, 5, 5, 1005, 1014});
    // Five operands to endchar: the width 100, the accent's shift 20, 30, then the codes of base
    // and accent.
    const std::string aacute = t2({100, 20, 30, 65, 194, 1014});
    PsObject dict;
    ASSERT_EQ(PS_MakeDict(&dict, 4), 0);
    for (const auto& [name, body] : {std::pair<const char*, const std::string*>{"A", &a}, {"acute", &acute},
                                     {"Aacute", &aacute}}) {
        PsObject k, v;
        PS_MakeName(&k, name);
        PS_MakeString(&v, body->data(), int32_t(body->size()));
        ASSERT_EQ(PS_DictPut(PS_DictOf(&dict), &k, &v), 0);
    }
    PsFontInfo info{};
    // Selects the Type 2 reading of the strings; the other fields of this hand-made info stay
    // zero.
    info.charstringType = 2;
    PsFontRecord r{};
    r.info = &info;
    r.glyphDict = &dict;
    int32_t points[50][2];
    uint8_t kinds[50];
    PsOutlineRequest q{50, kinds, points, 0, 0, 0};
    ASSERT_EQ(PS_GlyphOutline(&r, "Aacute", &q), 6);
    std::string got;
    for (int i = 0; i < 6; ++i)
        got += std::to_string(kinds[i]) + ":" + std::to_string(points[i][0]) + "," + std::to_string(points[i][1]) + " ";
    // The box comes first as kinds 0 and 1, move and line. The accent's start 1,2 moves by 20,30
    // to 21,32, and its line of 5,5 ends at 26,37.
    EXPECT_EQ(got, "0:0,0 1:10,0 1:10,10 1:0,10 0:21,32 1:26,37 ");
}
}  // namespace
