// The RTF scanner against a tokenizer written here in Python (re) over real RTF, whole and
// cut into pieces, and the settled edge cases as one table.
#include "etx_test_util.h"
#include "rtfctlwd.h"
#include "rtfscan.h"

#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Tok {
    int32_t id;
    int32_t number;  // words, characters; 0 for the rest
    int64_t offset;  // text and binary: offset in the input; -1 otherwise
    int32_t length;
    bool operator==(const Tok& o) const {
        return id == o.id && number == o.number && offset == o.offset && length == o.length;
    }
};

std::string Show(const std::vector<Tok>& v) {
    std::string s;
    for (const auto& t : v) {
        s += std::to_string(t.id);
        if (t.offset >= 0)
            s += "@" + std::to_string(t.offset) + "+" + std::to_string(t.length);
        else
            s += "(" + std::to_string(t.number) + ")";
        s += " ";
    }
    return s;
}

struct Sink {
    const char* base = nullptr;
    std::vector<Tok> tokens;
    std::vector<int32_t> batches;
};
int32_t Collect(void* source, const EtxToken* t, int32_t count) {
    auto* sink = static_cast<Sink*>(source);
    sink->batches.push_back(count);
    for (int32_t i = 0; i < count; ++i) {
        const bool pointed = t[i].id == ETX_TOKEN_TEXT || (t[i].id == ETX_TOKEN_BIN && t[i].text);
        const bool numbered = !pointed && (t[i].id < 803 || t[i].id == ETX_TOKEN_CHAR || t[i].id == ETX_TOKEN_UNKNOWN);
        if (t[i].id == ETX_TOKEN_UNICODE && !pointed) {
            // The first letter, low byte first.
            const auto* u = static_cast<const uint8_t*>(t[i].text);
            sink->tokens.push_back({t[i].id, u ? u[0] | (u[1] << 8) : -1, -1, 0});
        } else if (pointed) {
            const char* p = static_cast<const char*>(t[i].text);
            EXPECT_GE(p, sink->base);
            sink->tokens.push_back({t[i].id, 0, p - sink->base, t[i].length});
        } else {
            sink->tokens.push_back({t[i].id, numbered ? t[i].number : 0, -1, 0});
        }
    }
    return 0;
}

// Adjacent text (or binary) pieces that touch are one run.
std::vector<Tok> Merge(const std::vector<Tok>& in) {
    std::vector<Tok> out;
    for (const auto& t : in) {
        if (!out.empty() && t.offset >= 0 && out.back().id == t.id && out.back().offset + out.back().length == t.offset) {
            out.back().length += t.length;
            continue;
        }
        out.push_back(t);
    }
    return out;
}

std::vector<Tok> Scan(const std::string& bytes, const std::vector<size_t>& cuts, Sink* sink = nullptr) {
    Sink local;
    Sink& s = sink ? *sink : local;
    s.base = bytes.data();
    etx::ScannerHooks hooks{Collect, etx::rtfparse_TokenLookupInfoByName};
    etx::RtfScanner* scanner = etx::rtfparse_ScannerCreate(&s, hooks);
    EXPECT_NE(scanner, nullptr);
    size_t at = 0;
    for (size_t c : cuts) {
        EXPECT_EQ(etx::rtfparse_ScannerAppend(scanner, bytes.data() + at, int32_t(c - at)), 0);
        at = c;
    }
    EXPECT_EQ(etx::rtfparse_ScannerAppend(scanner, bytes.data() + at, int32_t(bytes.size() - at)), 0);
    etx::rtfparse_ScannerDestroy(scanner);
    return s.tokens;
}

const char* kReference = R"PY(
import re, sys
data = open(sys.argv[1], 'rb').read()
word = re.compile(rb'([A-Za-z]*)([0-9-]*)')
out = []
i, n, binary = 0, len(data), 0
depth, levels, left, drop = 0, [], 0, 0
def hexd(c):
    c = chr(c)
    return int(c, 16) if c in '0123456789abcdefABCDEF' else 0
while i < n:
    if binary:
        take = min(binary, n - i)
        if not drop: out.append('B %d %d' % (i, take))
        binary -= take; i += take
        if not binary: drop = 0
        continue
    c = data[i]
    if c in (0, 9) and left: left -= 1; i += 1
    elif c == 9: out.append('742 -1'); i += 1
    elif c in (10, 13): i += 1
    elif c == 0: out.append('816 -1'); i += 1
    elif c == 123: out.append('814 0'); i += 1; left = 0; depth += 1
    elif c == 125:
        out.append('815 0'); i += 1; left = 0
        while levels and levels[-1][0] >= depth: levels.pop()
        depth = max(depth - 1, 0)
    elif c == 92:
        if n - i < 2: break
        d = data[i + 1]
        if left and d != 0 and d in b"|_~-:*{}\\'":
            if d == 39 and n - i < 4: break
            left -= 1; i += 4 if d == 39 else 2
        elif d in b'|_~-:*': out.append('%d 0' % (804 + b'|_~-:*'.index(d))); i += 2
        elif d == 0: i += 2
        elif d in b'{}\\': out.append('813 %d' % d); i += 2
        elif d == 39:
            if n - i < 4: break
            out.append('813 %d' % ((hexd(data[i + 2]) * 16 + hexd(data[i + 3])) & 255)); i += 4
        else:
            m = word.match(data, i + 1)
            if m.end() == n: break
            name, param = m.group(1), m.group(2)
            mag = 0
            for ch in param:
                if 48 <= ch <= 57: mag = min(mag * 10 + ch - 48, 2**31 - 1)
            value = -mag if param[:1] == b'-' else mag
            unit = 65536 - mag if param[:1] == b'-' and 0 < mag <= 32768 else mag if param[:1] != b'-' and 0 < mag <= 65535 else 0
            if left:
                left -= 1
                if name in (b'bin', b'quorelunicodebin') and param and mag > 0: binary, drop = mag, 1
            elif name == b'u' and param and unit:
                out.append('U %d' % unit)
                left = levels[-1][1] if levels else 1
            elif name == b'bin' and param: binary = mag
            else:
                if name == b'uc' and param:
                    skip = 0 if param[:1] == b'-' else mag
                    if levels and levels[-1][0] == depth: levels[-1] = (depth, skip)
                    else: levels = (levels + [(depth, skip)])[-64:]
                num = -1 if not param else ((value & 0xFFFF) ^ 0x8000) - 0x8000
                shown = name.decode() if 0 < len(name) <= 51 else '-'
                out.append('W %s %d' % (shown, num))
            i = m.end()
            if i < n and data[i] == 32: i += 1
    else:
        m = re.compile(rb'[^\x00\t\n\r{}\\]+').match(data, i)
        if left:
            take = min(left, m.end() - i); left -= take; i += take
        else:
            out.append('T %d %d' % (i, m.end() - i)); i = m.end()
print('\n'.join(out))
)PY";

std::vector<Tok> Reference(const std::string& bytes) {
    static const std::string dir = etxtest::TempDir("etx-ref");
    static int serial = 0;
    const std::string script = dir + "/ref.py";
    etxtest::WriteAll(script, kReference);
    const std::string input = dir + "/in" + std::to_string(serial++) + ".rtf";
    etxtest::WriteAll(input, bytes);
    std::istringstream lines(etxtest::Output("/usr/bin/python3 " + script + " " + input));
    std::vector<Tok> out;
    for (std::string kind; lines >> kind;) {
        if (kind == "U") {
            int32_t unit;
            lines >> unit;
            out.push_back({ETX_TOKEN_UNICODE, unit, -1, 0});
        } else if (kind == "T" || kind == "B") {
            int64_t off;
            int32_t len;
            lines >> off >> len;
            out.push_back({kind == "T" ? ETX_TOKEN_TEXT : ETX_TOKEN_BIN, 0, off, len});
        } else if (kind == "W") {
            std::string name;
            int32_t num;
            lines >> name >> num;
            const int32_t id = name == "-" ? ETX_TOKEN_UNKNOWN
                                           : etx::rtfparse_TokenLookupInfoByName(name.data(), int32_t(name.size()))->tokenId;
            out.push_back({id, num, -1, 0});
        } else {
            int32_t num;
            lines >> num;
            out.push_back({std::stoi(kind), num, -1, 0});
        }
    }
    std::remove(input.c_str());
    return out;
}

TEST(EtxScanner, RealFilesMatchTheReference) {
    const auto& files = etxtest::SampleFiles();
    ASSERT_GE(files.size(), 4u) << "RTF writers missing";
    std::mt19937 rng(140);
    for (const auto& f : files) {
        const std::vector<Tok> want = Reference(f.bytes);
        ASSERT_FALSE(want.empty()) << f.name;
        EXPECT_EQ(Merge(Scan(f.bytes, {})), want) << f.name;
        // Cut in two at every offset of a small file, or at 500 random offsets at once.
        if (f.bytes.size() <= 6000) {
            for (size_t cut = 1; cut < f.bytes.size(); ++cut) {
                const auto got = Merge(Scan(f.bytes, {cut}));
                if (!(got == want)) {
                    ADD_FAILURE() << f.name << " cut at " << cut;
                    break;
                }
            }
        }
        std::vector<size_t> cuts;
        for (int i = 0; i < 500; ++i) cuts.push_back(rng() % (f.bytes.size() + 1));
        std::sort(cuts.begin(), cuts.end());
        EXPECT_EQ(Merge(Scan(f.bytes, cuts)), want) << f.name << " in 501 pieces";
    }
}

TEST(EtxScanner, EdgeCases) {
    const std::string longWord = "\\" + std::string(100, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::vector<size_t> cuts;
        std::vector<Tok> want;
    } cases[] = {
        {"hello", "{\\rtf1\\ansi Hello}", {}, {{814, 0, -1, 0}, {594, 1, -1, 0}, {32, -1, -1, 0}, {818, 0, 12, 5}, {815, 0, -1, 0}}},
        {"split par", "\\par x", {3}, {{457, -1, -1, 0}, {818, 0, 5, 1}}},
        {"hex", "\\'e9\\'E9\\'zz", {}, {{813, 233, -1, 0}, {813, 233, -1, 0}, {813, 0, -1, 0}}},
        {"escapes", "\\{\\}\\\\\\~\\|\\*", {}, {{813, 123, -1, 0}, {813, 125, -1, 0}, {813, 92, -1, 0}, {806, 0, -1, 0}, {804, 0, -1, 0}, {809, 0, -1, 0}}},
        {"bin", "\\bin4 abcd}", {}, {{65, 0, 6, 4}, {815, 0, -1, 0}}},
        {"bin in pieces", "\\bin4 abcd}", {7, 8}, {{65, 0, 6, 1}, {65, 0, 7, 1}, {65, 0, 8, 2}, {815, 0, -1, 0}}},
        {"bin cut inside the word", "\\bin4 abcd}", {3, 5}, {{65, 0, 6, 4}, {815, 0, -1, 0}}},
        {"long word in many pieces", "\\" + std::string(60, 'a') + "-12 z", {10, 20, 55, 62, 63}, {{816, -12, -1, 0}, {818, 0, 65, 1}}},
        {"BIN4 is a word", "\\BIN4 abcd", {}, {{65, 4, -1, 0}, {818, 0, 6, 4}}},
        {"PAR", "\\PAR x", {}, {{457, -1, -1, 0}, {818, 0, 5, 1}}},
        {"li 70000", "\\li70000 ", {}, {{376, 4464, -1, 0}}},
        {"negative", "\\fi-360 ", {}, {{285, -360, -1, 0}}},
        {"backslash CR LF", "\\\r\nx", {}, {{816, -1, -1, 0}, {818, 0, 3, 1}}},
        {"tab", "\t", {}, {{742, -1, -1, 0}}},
        {"NUL takes one byte", std::string("ab\0cd", 5), {}, {{818, 0, 0, 2}, {816, -1, -1, 0}, {818, 0, 3, 2}}},
        {"NUL run at a piece end", std::string("a\0\0\0", 4), {2}, {{818, 0, 0, 1}, {816, -1, -1, 0}, {816, -1, -1, 0}, {816, -1, -1, 0}}},
        {"100 letters over a boundary", longWord + " y", {30}, {{816, -1, -1, 0}, {818, 0, 102, 1}}},
        {"long parameter over a boundary", "\\li" + std::string(80, '9') + " y", {40}, {{376, -1, -1, 0}, {818, 0, 84, 1}}},
        {"word at the end waits", "x\\par", {}, {{818, 0, 0, 1}}},
        {"bin count saturates", "\\bin99999999999 xyz", {}, {{65, 0, 16, 3}}},
        {"unknown word", "\\nosuchword5 ", {}, {{816, 5, -1, 0}}},
        {"CR LF vanish", "a\r\nb", {}, {{818, 0, 0, 1}, {818, 0, 3, 1}}},
        // \uN: one letter each, its fallback dropped; \uc stays an unknown word.
        {"u letters", "\\u922?\\u945?x", {3, 8}, {{819, 922, -1, 0}, {819, 945, -1, 0}, {818, 0, 12, 1}}},
        {"u negative pair", "\\u-10179?\\u-8704?", {}, {{819, 0xD83D, -1, 0}, {819, 0xDE00, -1, 0}}},
        {"uc2 hex fallback", "{\\uc2 \\u26085\\'93\\'fa}x", {9}, {{814, 0, -1, 0}, {816, 2, -1, 0}, {819, 26085, -1, 0}, {815, 0, -1, 0}, {818, 0, 22, 1}}},
        {"fallback cut by a group", "{\\uc3 \\u922?}\\u945?y", {}, {{814, 0, -1, 0}, {816, 3, -1, 0}, {819, 922, -1, 0}, {815, 0, -1, 0}, {819, 945, -1, 0}, {818, 0, 19, 1}}},
        {"uc0 and a word fallback", "\\uc0\\u922 x\\uc1\\u945\\par y", {}, {{816, 0, -1, 0}, {819, 922, -1, 0}, {818, 0, 10, 1}, {816, 1, -1, 0}, {819, 945, -1, 0}, {818, 0, 25, 1}}},
        {"u out of range keeps its fallback", "\\u70000?", {}, {{816, 4464, -1, 0}, {818, 0, 7, 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scan(c.text, c.cuts), c.want) << c.what << ": " << Show(Scan(c.text, c.cuts));
    }
}

TEST(EtxScanner, TokensGoInBatchesOf2048) {
    Sink sink;
    Scan(std::string(2049, '{'), {}, &sink);
    EXPECT_EQ(sink.batches, (std::vector<int32_t>{2048, 1}));
    Sink empty;
    Scan("", {}, &empty);
    EXPECT_TRUE(empty.batches.empty());
}

TEST(EtxScanner, BadArguments) {
    EXPECT_EQ(etx::rtfparse_ScannerAppend(nullptr, "x", 1), -1);
    etx::RtfScanner* s = etx::rtfparse_ScannerCreate(nullptr, etx::ScannerHooks{Collect, etx::rtfparse_TokenLookupInfoByName});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(etx::rtfparse_ScannerAppend(s, nullptr, 4), -1);
    EXPECT_EQ(etx::rtfparse_ScannerAppend(s, "x", -1), -1);
    etx::rtfparse_ScannerDestroy(s);
    etx::rtfparse_ScannerDestroy(nullptr);
}

// The scanner's own lookup goes through the core's stub into the bound library.
TEST(EtxScanner, LooksUpThroughTheStub) {
    Sink sink;
    std::string text = "\\qc\\b0 ";
    sink.base = text.data();
    etx::RtfScanner* s = etx::rtfparse_ScannerCreate(&sink, etx::ScannerHooks{Collect, ETX_TokenLookupInfoByName});
    ASSERT_NE(s, nullptr);
    etx::rtfparse_ScannerAppend(s, text.data(), int32_t(text.size()));
    etx::rtfparse_ScannerDestroy(s);
    EXPECT_EQ(sink.tokens, (std::vector<Tok>{{571, -1, -1, 0}, {52, 0, -1, 0}}));
}

}  // namespace
