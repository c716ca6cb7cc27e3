// The RTF tokenizer: words, symbols, escapes, binary data, take-backs at buffer ends and the
// delete flag's temporary.
#include "txt_test_util.h"

#include "os/text.h"
#include "vx/sel_cp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using txttest::Token;

std::vector<Token> Tokens(const std::string& rtf, std::vector<int>* batches = nullptr) {
    OBJ_Object* h = nullptr;
    EXPECT_EQ(FLR_OpenMemory(rtf.data(), FLR_READ, int32_t(rtf.size()), &h), 0);
    txt::RtfReader* r = txt::RtfSrc_Open(h, nullptr, 0x7FFFFFFF, 0);
    FLR_Close(h);
    if (!r) return {};
    return txttest::Drain(r, txt::RtfSrc_NextBatch, batches);
}

std::string Runs(const std::vector<Token>& t) {
    std::string s;
    for (const Token& k : t)
        if (k.id == ETX_TOKEN_TEXT) s += k.text;
    return s;
}

TEST(RtfTokens, CasesGiveTheirTokens) {
    struct Case {
        const char* name;
        std::string rtf;
        std::vector<std::pair<int32_t, int16_t>> want;  // id and number, from the third token on
    };
    const std::vector<Case> cases = {
        {"fs24", "{\\rtf1\\fs24 x}", {{319, 24}, {818, -1}, {815, -1}}},
        {"b takes its default", "{\\rtf1\\b x}", {{ETX_TokenLookupInfoByName("b", 1)->tokenId, 1}, {818, -1}, {815, -1}}},
        {"par without parameter", "{\\rtf1\\par}", {{457, -1}, {815, -1}}},
        {"f-1", "{\\rtf1\\f-1 x}", {{273, -1}, {818, -1}, {815, -1}}},
        {"escaped brace", "{\\rtf1\\{\\}\\\\}", {{813, '{'}, {813, '}'}, {813, '\\'}, {815, -1}}},
        {"star unknown", "{\\rtf1{\\*\\foo x}}", {{814, -1}, {809, -1}, {817, -1}, {818, -1}, {815, -1}, {815, -1}}},
        {"star known", "{\\rtf1{\\*\\fldinst x}}", {{814, -1}, {809, -1}, {ETX_TokenLookupInfoByName("fldinst", 7)->tokenId, -1}, {818, -1}, {815, -1}, {815, -1}}},
        {"long name is unknown", "{\\rtf1\\" + std::string(28, 'a') + " x}", {{816, -1}, {818, -1}, {815, -1}}},
        {"empty name", "{\\rtf1\\;x}", {{816, -1}, {818, -1}, {815, -1}}},
        {"line end after backslash", "{\\rtf1\\\nx}", {{457, -1}, {818, -1}, {815, -1}}},
        {"tab and zero byte", std::string("{\\rtf1\tx\0}", 10), {{742, -1}, {818, -1}, {816, -1}, {815, -1}}},
    };
    for (const Case& c : cases) {
        const std::vector<Token> t = Tokens(c.rtf);
        ASSERT_GE(t.size(), 2u) << c.name;
        EXPECT_EQ(t[0].id, 814) << c.name;
        EXPECT_EQ(t[1].id, 594) << c.name;
        EXPECT_EQ(t[1].number, 1) << c.name;
        ASSERT_EQ(t.size(), c.want.size() + 2) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(t[i + 2].id, c.want[i].first) << c.name << " token " << i + 2;
            if (c.want[i].second != -1 || t[i + 2].id < 803) EXPECT_EQ(t[i + 2].number, c.want[i].second) << c.name << " token " << i + 2;
        }
    }
}

TEST(RtfTokens, RunsEscapesAndBinaryData) {
    // \'e9 is a one-byte run; \bin5 takes five bytes whatever they hold.
    std::vector<Token> t = Tokens("{\\rtf1 Hello \\'e9\\bin5 a{b}c}");
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[2].text, "Hello ");
    EXPECT_EQ(t[3].id, 818);
    EXPECT_EQ(t[3].text, "\xE9");
    EXPECT_EQ(t[4].id, 65);
    EXPECT_EQ(t[4].text, "a{b}c");
    EXPECT_EQ(t[5].id, 815);
    // A negative count has no data and one past the end gives what is there; reading goes on.
    t = Tokens("{\\rtf1\\bin-3 x}");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[2].id, 65);
    EXPECT_EQ(t[2].length, 0);
    EXPECT_EQ(t[3].text, "x");
    t = Tokens("{\\rtf1\\bin99999 ab}");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].text, "ab}");
    // 16-bit binary data counts units.
    t = Tokens(std::string("{\\rtf1\\quorelunicodebin4 A\0B\0}", 30));
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[2].id, 819);
    EXPECT_EQ(t[2].length, 2);
    // 16-bit data that ends on half a unit ends the reading instead of standing still.
    t = Tokens("{\\rtf1\\quorelunicodebin8 abcd}");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[2].id, 819);
    EXPECT_EQ(t[2].text, "abcd");
    EXPECT_EQ(t[3].length, 0);
}

TEST(RtfTokens, BufferEndsNeverSplitAToken) {
    // A 20,000-byte run ends at each buffer boundary, each piece its own batch.
    std::vector<int> batches;
    std::string rtf = "{\\rtf1 " + std::string(20000, 'x') + "}";
    std::vector<Token> t = Tokens(rtf, &batches);
    EXPECT_EQ(Runs(t), std::string(20000, 'x'));
    EXPECT_GE(batches.size(), 3u);
    // An escape, a word and a long binary run across a boundary come out whole.
    for (int shift = 0; shift < 6; ++shift) {
        const std::string pad(8000 - 7 - shift, 'p');
        rtf = "{\\rtf1 " + pad + "\\'e9\\fs24 \\bin9000 " + std::string(9000, 'b') + "q}";
        t = Tokens(rtf);
        std::string text, bin;
        bool fs = false;
        for (const Token& k : t) {
            if (k.id == ETX_TOKEN_TEXT) text += k.text;
            if (k.id == 65) bin += k.text;
            if (k.id == 319 && k.number == 24) fs = true;
        }
        EXPECT_EQ(text, pad + "\xE9q") << shift;
        EXPECT_EQ(bin, std::string(9000, 'b')) << shift;
        EXPECT_TRUE(fs) << shift;
    }
    // Batches hold at most 2,000 tokens.
    batches.clear();
    std::string many = "{\\rtf1";
    for (int i = 0; i < 3000; ++i) many += "\\b";
    many += "}";
    t = Tokens(many, &batches);
    EXPECT_EQ(t.size(), 3003u);
    for (int n : batches) EXPECT_LE(n, 2000);
}

TEST(RtfTokens, OnlyRtfOpens) {
    for (const char* text : {"", "hello", " {\\rtf1}", "{\\ansi}", "\xEF\xBB\xBF{\\rtf1}"}) {
        OBJ_Object* h = nullptr;
        ASSERT_EQ(FLR_OpenMemory(text, FLR_READ, int32_t(strlen(text)), &h), 0);
        EXPECT_EQ(txt::RtfSrc_Open(h, nullptr, 0x7FFFFFFF, 0), nullptr) << text;
        FLR_Close(h);
    }
    EXPECT_EQ(Tokens("\r\n{\\rtf1}").size(), 3u);
}

// LibreOffice's letters of a PDF it made, and officecat's of the same file: page breaks
// gone, CR read as a line end, trailing blank lines folded to one line end.
std::string TrimmedLines(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\f'), s.end());
    std::replace(s.begin(), s.end(), '\r', '\n');
    while (s.size() > 1 && s[s.size() - 2] == '\n') s.pop_back();
    return s;
}

class RtfFiles : public txttest::Folder {
protected:
    std::string Picture(const std::string& name, const char* ext = ".rtf") {
        const std::string png = dir_ + "/" + name + ext + ".png";
        etxtest::Output("cd " + dir_ + " && HOME=" + dir_ + " timeout 120 " VX_ENGINE_DIR "/vxhost --size 900x700 --png " +
                        png + " " + name + ext + " >/dev/null 2>&1");
        return etxtest::ReadAll(png);
    }
    std::string Officecat(const std::string& name, const char* ext = ".rtf") {
        return TrimmedLines(etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + dir_ + "/" + name + ext + " 2>/dev/null"));
    }
    // The files' PDFs (or another kind), made in one start with a private profile.
    void LibreOfficePdf(const std::string& list, const char* kind = "pdf") {
        etxtest::Output("cd " + dir_ + " && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                        "/profile --headless --norestore --convert-to " + kind + list + " >/dev/null 2>&1");
    }
    std::string PdfText(const std::string& name) {
        const std::string pdf = dir_ + "/" + name + ".pdf";
        return std::filesystem::exists(pdf) ? TrimmedLines(etxtest::Output("pdftotext " + pdf + " -")) : std::string();
    }
};

TEST_F(RtfFiles, TheDeleteFlagOwnsTheTemporary) {
    for (const char* body : {"{\\rtf1 temp}", "not rtf"}) {
        Write("t.rtf", body);
        FLR_FileSpec spec = txttest::Spec(dir_, "t.rtf");
        txt::RtfReader* r = txt::RtfSrc_Open(nullptr, &spec, 0x7FFFFFFF, 1);
        if (r) {
            EXPECT_TRUE(std::filesystem::exists(dir_ + "/t.rtf"));
            txttest::Drain(r, txt::RtfSrc_NextBatch);
        }
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/t.rtf")) << body;
    }
    // Without the flag the file stays; a NULL source reads nothing.
    Write("k.rtf", "{\\rtf1 keep}");
    FLR_FileSpec spec = txttest::Spec(dir_, "k.rtf");
    txt::RtfReader* r = txt::RtfSrc_Open(nullptr, &spec, 0x7FFFFFFF, 0);
    ASSERT_TRUE(r);
    txttest::Drain(r, txt::RtfSrc_NextBatch);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/k.rtf"));
    EXPECT_EQ(iTXT_RtfSrcRead(nullptr, &spec, nullptr, 0), -1);
}

// A run in a face whose font-table entry names a national set: its bytes are that set's
// code page, read so (officecat gives LibreOffice's letters) and drawn so (the picture is
// that of the same bytes in the set's variant of the face, which is drawn in that page, and
// not that of the bytes in the Western face).
TEST_F(RtfFiles, AFontTableCharsetSelectsTheCodePageOfItsRun) {
    struct Case {
        int charset;
        const char* variant;
        const char* bytes;
        const char* letters;
    };
    static const Case kCases[] = {
        {161, "Arial Greek", "\\'c5\\'eb\\'eb\\'e7\\'ed\\'e9\\'ea\\'dc", "Ελληνικά"},
        {162, "Arial Tur", "T\\'fcrk\\'e7e \\'f0\\'fd\\'fe", "Türkçe ğış"},
        {186, "Arial Baltic", "\\'de\\'e0s\\'f8 \\'eb\\'e1\\'fb", "Žąsų ėįū"},
        {204, "Arial Cyr", "\\'ca\\'e8\\'f0\\'e8\\'eb\\'eb\\'e8\\'f6\\'e0", "Кириллица"},
        {238, "Arial CE", "Za\\'bf\\'f3\\'b3\\'e6 g\\'ea\\'9cl\\'b9", "Zażółć gęślą"},
    };
    auto rtf = [](const std::string& entry, const char* bytes) {
        return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1" + entry + ";}}\\f1\\fs40 " + bytes +
               "\\par\\f0 Latin\\par}";
    };
    std::string list;
    for (const Case& c : kCases) {
        const std::string n = std::to_string(c.charset);
        Write("set" + n + ".rtf", rtf("\\fcharset" + n + " Arial", c.bytes));
        Write("variant" + n + ".rtf", rtf(std::string(" ") + c.variant, c.bytes));
        Write("western" + n + ".rtf", rtf(" Arial", c.bytes));
        list += " set" + n + ".rtf";
    }
    LibreOfficePdf(list);
    for (const Case& c : kCases) {
        const std::string n = std::to_string(c.charset);
        const std::string expected = std::string(c.letters) + "\nLatin\n";
        const std::string lo = PdfText("set" + n);
        if (!lo.empty()) EXPECT_EQ(lo, expected) << n;
        EXPECT_EQ(Officecat("set" + n), expected) << n;
        const std::string drawn = Picture("set" + n);
        ASSERT_FALSE(drawn.empty()) << n;
        EXPECT_TRUE(drawn == Picture("variant" + n)) << n << ": not drawn as in its variant";
        EXPECT_FALSE(drawn == Picture("western" + n)) << n << ": drawn as in the Western face";
    }
}

// The same letters as \quorelunicodebin data: UTF-8 to 16-bit units, low byte first.
std::string Wide(const std::string& utf8) {
    std::string bytes;
    auto unit = [&bytes](uint32_t u) { bytes += char(u & 0xFF), bytes += char(u >> 8); };
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t c = uint8_t(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) v = (v << 6) | (uint8_t(utf8[i + k]) & 0x3F);
        i += size_t(n);
        if (v >= 0x10000) {
            unit(0xD800 + ((v - 0x10000) >> 10));
            unit(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
            unit(v);
        }
    }
    return "\\quorelunicodebin" + std::to_string(bytes.size()) + " " + bytes;
}

// \uN letters with their fallbacks, as a modern writer makes them: LibreOffice's letters,
// and read and drawn as the same letters sent as 16-bit data.
TEST_F(RtfFiles, UnicodeEscapesGiveTheirLettersAndDropTheFallback) {
    struct Case {
        const char* name;
        std::string escaped, wide;
        const char* letters;
    };
    const Case kCases[] = {
        {"greek", "\\u922?\\u945?\\u955?\\u951?\\u956?\\u941?\\u961?\\u945?", Wide("Καλημέρα"), "Καλημέρα"},
        {"cyrillic", "\\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090? \\u1084?\\u1080?\\u1088?",
         Wide("Привет") + " " + Wide("мир"), "Привет мир"},
        {"polish", "Za\\u380?\\u243?\\u322?\\u263? g\\u281?\\u347?l\\u261?", "Za" + Wide("żółć") + " g" + Wide("ęś") + "l" + Wide("ą"),
         "Zażółć gęślą"},
        {"cjk", "\\u26085?\\u26412?\\u35486?", Wide("日本語"), "日本語"},
        {"negative", "\\u26085?\\u26412?\\u-30050?", Wide("日本語"), "日本語"},
        {"uc0", "{\\uc0 \\u922\\u945\\u955\\u951 x}", "{" + Wide("Καλη") + "x}", "Καληx"},
        {"uc2 pair fallback", "{\\uc2 \\u26085\\'93\\'fa\\u26412\\'96\\'7b} x", "{" + Wide("日本") + "} x", "日本 x"},
        {"fallback cut by a group", "{\\uc3 \\u922?}\\u945?x{\\u955}y", "{" + Wide("Κ") + "}" + Wide("α") + "x{" + Wide("λ") + "}y",
         "Καxλy"},
    };
    auto rtf = [](const std::string& body) {
        return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 " + body + "\\par Latin\\par}";
    };
    std::string list;
    for (const Case& c : kCases) {
        const std::string n = std::to_string(&c - kCases);
        Write("u" + n + ".rtf", rtf(c.escaped));
        Write("w" + n + ".rtf", rtf(c.wide));
        list += " u" + n + ".rtf";
    }
    LibreOfficePdf(list);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(&c - kCases);
        const std::string expected = std::string(c.letters) + "\nLatin\n";
        const std::string lo = PdfText("u" + n);
        if (!lo.empty()) EXPECT_EQ(lo, expected);
        const std::string ours = Officecat("u" + n);
        EXPECT_EQ(ours, Officecat("w" + n));
        EXPECT_EQ(ours, expected);
        const std::string drawn = Picture("u" + n);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == Picture("w" + n)) << "not drawn as the 16-bit letters";
    }
}

// Every letter as \\uN with a "?" fallback, as a modern writer escapes text outside its page.
std::string Escaped(const std::string& utf8) {
    std::string out;
    for (char16_t u : os::text::Utf8ToUtf16(utf8)) out += "\\u" + std::to_string(int16_t(u)) + "?";
    return out;
}

// 16-bit text in a Western face in letters of the other single-byte pages: read and drawn as
// LibreOffice shows them, as \\uN, as the system's own 16-bit data and in LibreOffice's Word
// file of the same text; a run in letters of two pages too. An emoji is in no code page: its
// run is written in one, so it is "?".
TEST_F(RtfFiles, LettersOfTheOtherLatinPagesReachTheTextAndThePicture) {
    struct Case {
        const char* name;
        const char* letters;
        int charset;  // the one set that holds them all, 0 for none
        const char* ours = nullptr;  // when not the letters
    };
    static const Case kCases[] = {
        {"polish", "Zażółć gęślą jaźń", 238},
        {"czech", "Příliš žluťoučký kůň", 238},
        {"hungarian", "Árvíztűrő tükörfúrógép", 238},
        {"turkish", "Ağaç İstanbul şişe", 162},
        {"lithuanian", "Žąsų ėįū", 186},
        {"czech and lithuanian", "Příliš ėįū", 0},
        {"emoji", "Hi 😀 ok", 0, "Hi ? ok"},
    };
    auto rtf = [](const std::string& fonts, const std::string& body) {
        return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}" + fonts + "}\\f0\\fs40 " + body + "\\par Latin\\par}";
    };
    std::string list;
    for (const Case& c : kCases) {
        const std::string n = std::to_string(&c - kCases);
        Write("u" + n + ".rtf", rtf("", Escaped(c.letters)));
        Write("w" + n + ".rtf", rtf("", Wide(c.letters)));
        if (c.charset) {
            // The same letters as bytes of the set's page.
            std::string bytes;
            char hex[8];
            const uint32_t page = SEL_XlatCharsetToCodepage(uint32_t(c.charset));
            for (unsigned char b : os::text::FromUtf16(page, os::text::Utf8ToUtf16(c.letters))) {
                std::snprintf(hex, sizeof hex, b < 0x80 ? "%c" : "\\'%02x", b);
                bytes += hex;
            }
            Write("set" + n + ".rtf", rtf("{\\f1\\fcharset" + std::to_string(c.charset) + " Arial;}", "\\f1 " + bytes + "\\f0"));
        }
        list += " u" + n + ".rtf";
    }
    LibreOfficePdf(list);
    LibreOfficePdf(list, "doc");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(&c - kCases);
        const std::string lo = PdfText("u" + n);
        if (!lo.empty()) EXPECT_EQ(lo, std::string(c.letters) + "\nLatin\n");
        const std::string expected = std::string(c.ours ? c.ours : c.letters) + "\nLatin\n";
        EXPECT_EQ(Officecat("u" + n), expected);
        EXPECT_EQ(Officecat("w" + n), expected);
        if (std::filesystem::exists(dir_ + "/u" + n + ".doc")) EXPECT_EQ(Officecat("u" + n, ".doc"), expected);
        const std::string drawn = Picture("u" + n);
        ASSERT_FALSE(drawn.empty());
        EXPECT_TRUE(drawn == Picture("w" + n)) << "not drawn as the 16-bit data";
        if (c.charset) EXPECT_TRUE(drawn == Picture("set" + n)) << "not drawn as the bytes in the set's page";
    }
}

// Tokens: a surrogate pair gives two adjacent units; a \bin in the fallback takes its data;
// out-of-range and bare \u stay unknown words that keep their fallback.
TEST(RtfTokens, UnicodeEscapesGiveUnits) {
    auto units = [](const std::string& body) {
        std::string s;
        for (const Token& k : Tokens("{\\rtf1 " + body + "}")) {
            if (k.id == ETX_TOKEN_UNICODE) {
                for (size_t i = 0; i + 1 < k.text.size(); i += 2) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "<%04X>", (uint8_t(k.text[i + 1]) << 8) | uint8_t(k.text[i]));
                    s += hex;
                }
            } else if (k.id == ETX_TOKEN_TEXT) {
                s += k.text;
            }
        }
        return s;
    };
    EXPECT_EQ(units("\\u-10179?\\u-8704?"), "<D83D><DE00>");
    EXPECT_EQ(units("\\u65535?\\u-32768?a"), "<FFFF><8000>a");
    EXPECT_EQ(units("{\\uc1 \\u922\\bin3 abcd}e"), "<039A>de");
    EXPECT_EQ(units("\\u922\\par x"), "<039A>x");
    EXPECT_EQ(units("\\u922\tx"), "<039A>x");
    EXPECT_EQ(units("\\u70000?\\u-40000?\\u0?\\u?"), "????");
    EXPECT_EQ(units("{\\uc2{\\uc0\\u922}\\u945 xyz}\\u955 ab"), "<039A><03B1>z<03BB>b");
    // A fallback longer than the buffer is dropped across the refill.
    EXPECT_EQ(units("{\\uc20000 \\u922 " + std::string(12000, 'f') + "}g"), "<039A>g");
}

}  // namespace
