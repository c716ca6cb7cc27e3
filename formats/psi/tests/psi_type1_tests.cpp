// Embedded Type 1 programs loaded through "type1.ps" into font records, and glyph access on
// the records, over the standard outlines of fonts-urw-base35.
#include <fstream>
#include <deque>
#include <filesystem>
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

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What t1disasm says of a program: FontMatrix, FontBBox, and the encoding's named codes.
struct Disasm {
    std::string matrix, box;
    bool standard = false;
    std::map<int, std::string> codes;
};
bool disassemble(const std::string& font, Disasm& d) {
    const std::string cmd = "t1disasm '" + font + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    if (pclose(p) != 0 || text.empty()) return false;
    auto array = [&](const char* key) {
        const size_t at = text.find(std::string("/") + key);
        if (at == std::string::npos) return std::string();
        const size_t open = text.find_first_of("[{", at), close = text.find_first_of("]}", open);
        std::istringstream words(text.substr(open + 1, close - open - 1));
        std::string out, w;
        while (words >> w) {
            std::ostringstream f;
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
        if (std::sscanf(line.c_str(), "dup %d /%199s put", &code, name) == 2) d.codes[code] = name;
    }
    return true;
}

std::string recordMatrix(const PsFontRecord* r) {
    std::string out;
    for (float v : r->info->fontMatrix) {
        std::ostringstream f;
        f << double(v);
        out += (out.empty() ? "" : " ") + f.str();
    }
    return out;
}

class PsiType1 : public PsiOpsTest {
protected:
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
    PsFontRecord* loadFromStack(const std::string& program) {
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
        for (int way = 0; way < 2; ++way) {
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

TEST_F(PsiType1, GlyphAccessOnARecord) {
    const std::string path = std::string(kUrw) + "/NimbusSans-Regular.t1";
    if (!std::ifstream(path)) GTEST_SKIP() << "fonts-urw-base35 missing";
    PsFontRecord* r = PS_LoadType1Font("NimbusSans-Regular.t1", kUrw, "K", "NimbusSans-Regular");
    ASSERT_NE(r, nullptr);
    // The record's Private is the font selection's: here the program's own lenIV of 4.
    EXPECT_EQ(PS_RunCharString(r, "A"), 667);
    EXPECT_EQ(PS_RunCharString(r, "no-such-glyph"), PS_RunCharString(r, ".notdef"));
    int32_t points[200][2];
    uint8_t kinds[200];
    PsOutlineRequest q{200, kinds, points, 0, 0, 0};
    const int32_t n = PS_GlyphOutline(r, "l", &q);
    // The glyph l of Nimbus Sans is one rectangle.
    ASSERT_EQ(n, 5);
    EXPECT_EQ(kinds[0], 0);
    PsOutlineRequest flat{200, kinds, points, 1, 0, 0};
    const int32_t o = PS_GlyphOutline(r, "o", &flat);
    EXPECT_GT(o, 8);
    for (int32_t i = 0; i < o; ++i) EXPECT_LE(kinds[i], 1) << i;
    PsOutlineRequest small{4, kinds, points, 0, 0, 0};
    EXPECT_EQ(PS_GlyphOutline(r, "o", &small), -1);
    // PostScript jobs name glyphs through the current font; PDF content through the record.
    clearStacks();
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
    EXPECT_NE(PS_DictGet(PS_DictOf(&dir), &key, &font), 0);
    EXPECT_EQ(run("(x) (y) definefont /FontName get"), "ERR /typecheck\n") << "definefont is itself again";
}
}  // namespace

namespace {
// Type 2 numbers and operators for a hand-made CFF record.
std::string t2(std::initializer_list<int> items) {
    std::string s;
    for (int v : items) {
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
    EXPECT_EQ(got, "0:0,0 1:10,0 1:10,10 1:0,10 0:21,32 1:26,37 ");
}
}  // namespace
