// Text search in elements: occurrences, word and case rules, occurrences across lines and
// elements, replacement over runs, selection and extraction by rectangle, and watermark texts
// over the shown part of a page.
#include "../eelint.h"
#include "document/doc/tests/docfixture.h"
#include "os/module.h"
#include "platform/imh_internal.h"
#include "vx/doc.h"
#include "vx/eel_search.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Widths {
    float w[256];
    Widths() {
        for (float& v : w) v = 8.0f;
        EEL_SetTextWidthsForTests(w);
    }
    ~Widths() { EEL_SetTextWidthsForTests(nullptr); }
};

struct Run {
    EEL_OBJECT* e;
    int first, count;
};
using Found = std::vector<std::vector<Run>>;

void Collect(VXLPARAM user, EEL_MATCH* m) {
    auto& f = *reinterpret_cast<Found*>(user);
    f.emplace_back();
    for (int i = 0; i < m->count; ++i) f.back().push_back({m->runs[i].element, m->runs[i].first, m->runs[i].count});
}

class Search : public ::testing::Test {
protected:
    Widths widths;
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    ~Search() override { EEL_DestroyObject(root); }
    EEL_OBJECT* Add(const char* s, uint8_t charset = 1, int32_t y = 0) {
        EEL_OBJECT* t = EEL_AllocObject(EEL_TYPE_TEXT);
        t->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 200.0};
        t->u.text.parms.charset = charset;
        t->u.text.anchor = {0, y};
        t->u.text.text = static_cast<char*>(RMM_CallocName(strlen(s) + 1, 1, VX_HERE));
        strcpy(t->u.text.text, s);
        EEL_AppendObject(root, t);
        return t;
    }
    Found Find(const char* pattern, uint32_t options = 0) {
        Found f;
        EXPECT_EQ(EEL_SearchText(nullptr, root, pattern, options, Collect, VXLPARAM(&f)), 0);
        return f;
    }
};

TEST_F(Search, OccurrencesDoNotOverlapAndPrefixesFallBack) {
    EEL_OBJECT* t = Add("aaaa");
    Found f = Find("aa");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0][0].first, 0);
    EXPECT_EQ(f[1][0].first, 2);
    EXPECT_EQ(f[1][0].count, 2);
    EXPECT_EQ(f[0][0].e, t);
    EXPECT_TRUE(Find("aab").empty());
    Add("aacab");
    EXPECT_TRUE(Find("aab").empty());
    Add("xxaabyaaab");
    EXPECT_EQ(Find("aab").size(), 2u);
    Add("abcabd");
    EXPECT_EQ(Find("abcabd").size(), 1u);
    EXPECT_EQ(EEL_SearchText(nullptr, root, "", 0, Collect, 0), -1);
    EXPECT_EQ(EEL_SearchText(nullptr, root, nullptr, 0, Collect, 0), -1);
}

TEST_F(Search, WholeWordsAndCase) {
    struct Case {
        const char* text;
        const char* pattern;
        uint32_t options;
        size_t found;
    } cases[] = {
        {"the cat.", "cat", 2, 1},      {"(cat)", "cat", 2, 1},         {"cats", "cat", 2, 0},
        {"concat", "cat", 2, 0},        {"cats", "cat", 0, 1},          {"a cat, cat", "cat", 2, 2},
        {"\xC9t\xE9", "\xE9T\xC9", 1, 1}, {"\xC9", "\xE9", 0, 0},       {"\xF7", "\xD7", 1, 0},
        {"\xFF", "\xDF", 1, 1},         {"CaT", "cAt", 1, 1},           {"CaT", "cAt", 0, 0},
        {"x \x93word\x94", "word", 2, 1}, {"catcat cat", "cat", 2, 1},
        // Code 128 drops whole words; code 37 drops folding.
        {"cats", "cat", 2u | (128u << 24), 1}, {"CAT", "cat", 1u | (37u << 24), 0},
    };
    for (const Case& c : cases) {
        EEL_OBJECT* t = Add(c.text);
        EXPECT_EQ(Find(c.pattern, c.options).size(), c.found) << c.text << " / " << c.pattern;
        EEL_DestroyObject(EEL_RemoveObject(root, t));
    }
}

TEST_F(Search, CharacterSetsThatAreSearched) {
    Add("cat", 2);
    EXPECT_TRUE(Find("cat").empty());
    EXPECT_EQ(Find("cat", 2u << 24).size(), 1u);
    Add("cat", 38);
    EXPECT_EQ(Find("cat").size(), 1u);
}

TEST_F(Search, OccurrencesAcrossLinesAndElements) {
    EEL_OBJECT* a = Add("one ca\r\ntwo");
    Found f = Find("catwo");
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].size(), 2u);
    EXPECT_EQ(f[0][0].first, 4);
    EXPECT_EQ(f[0][0].count, 2);
    EXPECT_EQ(f[0][1].first, 8);
    EXPECT_EQ(f[0][1].count, 3);
    EEL_OBJECT* b = Add("ne end");
    f = Find("twone");
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].size(), 2u);
    EXPECT_EQ(f[0][0].e, a);
    EXPECT_EQ(f[0][1].e, b);
}

TEST_F(Search, AnOccurrenceOverTwentyLinesIsReportedWhole) {
    std::string text, pattern;
    for (int i = 0; i < 20; ++i) {
        text += "ab\r";
        pattern += "ab";
    }
    Add(text.c_str());
    Found f = Find(pattern.c_str());
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(f[0][size_t(i)].first, 3 * i);
    // Forty one-character elements: the runs grow past their first block again.
    EEL_DestroyObject(EEL_RemoveObject(root, root->u.group.first));
    for (int i = 0; i < 40; ++i) Add(i % 2 ? "b" : "a");
    f = Find(pattern.c_str());
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].size(), 40u);
}

using Occurrences = std::vector<std::vector<std::tuple<EEL_OBJECT*, int, int>>>;

unsigned char FoldByte(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if ((c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) return c - 0x20;
    return c == 0xFF ? 0xDF : c;
}

// Every occurrence by a plain left-to-right comparison over the characters the search scans:
// the lines of the searched (character set 1) texts of the group, in order.
Occurrences PlainScan(EEL_OBJECT* root, const std::string& pattern, uint32_t options) {
    auto delim = [](unsigned char c) { return strchr(",: ;.()'\"\t\n\r", c) || (c >= 0x91 && c <= 0x94); };
    struct Char { EEL_OBJECT* e; int index; bool lineStart, lineEnd; unsigned char c; };
    std::vector<Char> scanned;
    for (EEL_OBJECT* e = root->u.group.first; e; e = e->next) {
        if (e->u.text.parms.charset != 1) continue;
        const std::string t = e->u.text.text;
        for (size_t i = 0; i < t.size();) {
            size_t end = t.find_first_of("\r\n", i);
            if (end == std::string::npos) end = t.size();
            for (size_t k = i; k < end; ++k)
                scanned.push_back({e, int(k), k == i, k + 1 == end, static_cast<unsigned char>(t[k])});
            i = t.find_first_not_of("\r\n", end);
            if (i == std::string::npos) break;
        }
    }
    const bool ic = options & EEL_SEARCH_IGNORE_CASE, whole = options & EEL_SEARCH_WHOLE_WORDS;
    Occurrences expected;
    const size_t m = pattern.size();
    for (size_t i = 0; i + m <= scanned.size();) {
        bool hit = true;
        for (size_t j = 0; j < m && hit; ++j) {
            unsigned char a = scanned[i + j].c, b = static_cast<unsigned char>(pattern[j]);
            hit = ic ? FoldByte(a) == FoldByte(b) : a == b;
        }
        if (hit && whole) {
            const Char& f = scanned[i];
            const Char& l = scanned[i + m - 1];
            const char* ft = f.e->u.text.text;
            const char* lt = l.e->u.text.text;
            hit = (f.lineStart || delim(static_cast<unsigned char>(ft[f.index - 1]))) &&
                  (l.lineEnd || delim(static_cast<unsigned char>(lt[l.index + 1])));
        }
        if (!hit) {
            ++i;
            continue;
        }
        expected.emplace_back();
        for (size_t j = i; j < i + m; ++j) {
            auto& runs = expected.back();
            if (!runs.empty() && std::get<0>(runs.back()) == scanned[j].e &&
                std::get<1>(runs.back()) + std::get<2>(runs.back()) == scanned[j].index)
                ++std::get<2>(runs.back());
            else
                runs.emplace_back(scanned[j].e, scanned[j].index, 1);
        }
        i += m;
    }
    return expected;
}

Occurrences Runs(const Found& f) {
    Occurrences got;
    for (auto& occurrence : f) {
        got.emplace_back();
        for (auto& r : occurrence) got.back().emplace_back(r.e, r.first, r.count);
    }
    return got;
}

// The scan skips, blocks and carries state; a plain left-to-right comparison over the scanned
// characters must find the same occurrences, runs and all, whatever the lengths, line ends and
// texts passed over.
TEST_F(Search, FindsWhatAPlainComparisonFinds) {
    const char alphabet[] = {'a', 'b', 'A', ' ', '.', '\r', '\n', char(0xE9), char(0xC9)};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int trial = 0; trial < 600; ++trial) {
        EEL_DestroyObject(root);
        root = EEL_AllocObject(EEL_TYPE_GROUP);
        for (int n = 1 + int(next() % 3); n > 0; --n) {
            std::string t(next() % 140, 'a');
            for (char& c : t) c = alphabet[next() % (next() % 4 == 0 ? sizeof alphabet : 3)];
            // A text of a set that is not searched is passed over, whatever state runs on.
            Add(t.c_str(), next() % 5 != 0 ? 1 : 2);
        }
        std::string pattern(1 + next() % (next() % 2 ? 4 : 20), 'a');
        for (char& c : pattern) c = alphabet[next() % 5];
        uint32_t options = next() % 4;
        ASSERT_EQ(Runs(Find(pattern.c_str(), options)), PlainScan(root, pattern, options))
            << "trial " << trial << " pattern \"" << pattern << "\" options " << options;
    }
}

// Texts of words and line ends, as drawings hold them, mostly passed over whole by the exact
// search's one pass over windows and line ends: it must find what the plain comparison finds
// where an occurrence lies inside a line, runs over line ends of every kind (at every place
// of the 64-byte blocks, one running past a block's end), begins at a text's end and goes on
// into the next text, or is carried into a text and ends in its first line or a later one.
TEST_F(Search, WordTextsFindWhatAPlainComparisonFinds) {
    const char* const words[] = {"the", "door", "centre", "revision", "cloud", "vision", "re", "d", "sheet", "valve",
                                 "elevation", "rev", "ision", "clo", "ud", "r"};
    const char* const breaks[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\n\n"};
    const char* const patterns[] = {"revision cloud", "door", "re", "dr", "the door", "ision cloud", "rd",
                                    "cloudthe", "revisionrevisionrevisionrevision cloud"};
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int trial = 0; trial < 400; ++trial) {
        EEL_DestroyObject(root);
        root = EEL_AllocObject(EEL_TYPE_GROUP);
        for (int n = 1 + int(next() % 4); n > 0; --n) {
            std::string t;
            const size_t size = next() % 4 == 0 ? 300 : 16 + next() % 130;
            while (t.size() < size) {
                t += words[next() % (sizeof words / sizeof *words)];
                const uint32_t b = next() % 16;
                t += b < 3 ? breaks[next() % (sizeof breaks / sizeof *breaks)] : b < 4 ? "" : " ";
            }
            if (next() % 3 == 0) t.resize(next() % (t.size() + 1));
            Add(t.c_str(), next() % 8 != 0 ? 1 : 2);
        }
        const std::string pattern = patterns[next() % (sizeof patterns / sizeof *patterns)];
        for (uint32_t options : {0u, uint32_t(EEL_SEARCH_WHOLE_WORDS)})
            ASSERT_EQ(Runs(Find(pattern.c_str(), options)), PlainScan(root, pattern, options))
                << "trial " << trial << " pattern \"" << pattern << "\" options " << options;
    }
    // A run of line ends through the end of a 64-byte block, with an occurrence over it.
    for (int off = 40; off <= 70; ++off) {
        EEL_DestroyObject(root);
        root = EEL_AllocObject(EEL_TYPE_GROUP);
        Add((std::string(size_t(off), 'x') + " revi\r\n\r\n\r\n\r\nsion cloud " + std::string(40, 'y')).c_str());
        Add((std::string(size_t(off), 'x') + " revision\n\n\n\n\n\n\n\n cloud " + std::string(40, 'y')).c_str());
        ASSERT_EQ(Runs(Find("revision cloud")), PlainScan(root, "revision cloud", 0)) << off;
        EXPECT_EQ(Find("revision cloud").size(), 2u) << off;
    }
}

// The exact search's pass over window ends alone: occurrences split by line ends just before
// their last character, texts whose last line is shorter than the pattern (its carried
// beginning over the line end before it or not), beginnings carried into a text that end at
// its first character or after line ends, and patterns either side of the 17 characters that
// pass takes, with and without whole words.
TEST_F(Search, WindowEndPassFindsWhatAPlainComparisonFinds) {
    const char* const words[] = {"r", "re", "rev", "revision", "cloud", "clou", "d", "ud", "sion", "x", "door",
                                 "revision cloud", "y.", "revisionrevision"};
    const char* const breaks[] = {"\r\n", "\n", "\r", "\r\n\r\n", "\n\r\n"};
    const char* const patterns[] = {"revision cloud", "re", "rd", "ud", "d r", "cloud", "revision revision",
                                    "revisionrevision c", "x\rx", "rrev", "rerev", "dd"};
    uint32_t seed = 4242;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int trial = 0; trial < 500; ++trial) {
        EEL_DestroyObject(root);
        root = EEL_AllocObject(EEL_TYPE_GROUP);
        for (int n = 1 + int(next() % 5); n > 0; --n) {
            std::string t;
            if (next() % 4 == 0) t += breaks[next() % (sizeof breaks / sizeof *breaks)];
            const size_t size = 20 + next() % 100;
            while (t.size() < size) {
                t += words[next() % (sizeof words / sizeof *words)];
                const uint32_t b = next() % 6;
                t += b < 2 ? breaks[next() % (sizeof breaks / sizeof *breaks)] : b < 3 ? "" : " ";
            }
            // Mostly a short last line: a word or two after a line end, or a line end alone.
            if (next() % 2) {
                t += breaks[next() % (sizeof breaks / sizeof *breaks)];
                for (int w = int(next() % 3); w > 0; --w) t += words[next() % (sizeof words / sizeof *words)];
            }
            Add(t.c_str(), next() % 10 != 0 ? 1 : 2);
        }
        const std::string pattern = patterns[next() % (sizeof patterns / sizeof *patterns)];
        for (uint32_t options : {0u, uint32_t(EEL_SEARCH_WHOLE_WORDS)})
            ASSERT_EQ(Runs(Find(pattern.c_str(), options)), PlainScan(root, pattern, options))
                << "trial " << trial << " pattern \"" << pattern << "\" options " << options;
    }
    const std::string pad(40, 'x');
    struct Case {
        std::vector<std::string> texts;
        const char* pattern;
        size_t found;
    } cases[] = {
        // A beginning over the line end before a short last line, ended in the next element.
        {{pad + " the rev\r\nis", "ion cloud " + pad}, "revision cloud", 1},
        {{pad + " the rev\r\nis\r\n", "\r\nion cloud " + pad}, "revision cloud", 1},
        {{pad + " the rex\r\nis", "ion cloud " + pad}, "revision cloud", 0},
        // A carried beginning that falls back to a shorter one at the next text's first character.
        {{pad + " aa", "ab " + pad}, "aab", 1},
        {{pad + " rere", "rev " + pad}, "rerev", 1},
        {{pad + " rere", "\nrev " + pad}, "rerev", 1},
        {{pad + " rere", "xrev " + pad}, "rerev", 0},
    };
    for (const Case& c : cases) {
        EEL_DestroyObject(root);
        root = EEL_AllocObject(EEL_TYPE_GROUP);
        for (const std::string& t : c.texts) Add(t.c_str());
        const Found f = Find(c.pattern);
        EXPECT_EQ(f.size(), c.found) << c.texts[0] << " / " << c.pattern;
        EXPECT_EQ(Runs(f), PlainScan(root, c.pattern, 0)) << c.texts[0] << " / " << c.pattern;
    }
}

// The pattern at every offset around the 16- and 32-byte blocks the scan compares, up to the
// text's end, with and without case; and line ends whose carried beginning ends at the next
// line's first character or goes on into it.
TEST_F(Search, PatternsAtBlockEndsAndOverLineEnds) {
    for (int fold = 0; fold <= 1; ++fold)
        for (int off = 0; off <= 50; ++off) {
            std::string text(64, 'x');
            text.replace(size_t(off), 14, fold ? "ReViSiOn ClOuD" : "revision cloud");
            EEL_OBJECT* t = Add(text.c_str());
            Found f = Find("revision cloud", fold ? EEL_SEARCH_IGNORE_CASE : 0);
            ASSERT_EQ(f.size(), 1u) << off << " " << fold;
            EXPECT_EQ(f[0].size(), 1u);
            EXPECT_EQ(f[0][0].first, off);
            // Lower case is found ignoring case too; mixed case is not found keeping it.
            EXPECT_EQ(Find("revision cloud", fold ? 0 : EEL_SEARCH_IGNORE_CASE).size(), size_t(1 - fold)) << off;
            EEL_DestroyObject(EEL_RemoveObject(root, t));
        }
    struct Case {
        const char* text;
        const char* pattern;
        uint32_t options;
        std::vector<int> firsts;   // the first index of each run of the one occurrence, or none
    } cases[] = {
        {"the door\r\nedge", "redge", 0, {7, 10}},
        {"the door\r\nxedge", "redge", 0, {}},
        {"the DOOR\r\n\r\nEdge", "redge", EEL_SEARCH_IGNORE_CASE, {7, 12}},
        {"the door\r\nredge", "redge", 0, {10}},
        {"centre\r\nvision", "revision", 0, {4, 8}},
        {"centre\r\nxvision", "revision", 0, {}},
        {"door\r\nrevision cloud", "revision cloud", 0, {6}},
        {"door\r\nrevision cloud\r\n", "revision cloud", EEL_SEARCH_WHOLE_WORDS, {6}},
    };
    for (const Case& c : cases) {
        EEL_OBJECT* t = Add(c.text);
        Found f = Find(c.pattern, c.options);
        std::vector<int> firsts;
        if (!f.empty())
            for (const auto& r : f[0]) firsts.push_back(r.first);
        EXPECT_LE(f.size(), 1u) << c.text;
        EXPECT_EQ(firsts, c.firsts) << c.text << " / " << c.pattern;
        EEL_DestroyObject(EEL_RemoveObject(root, t));
    }
    EXPECT_EQ(EEL_SearchText(nullptr, root, "", EEL_SEARCH_IGNORE_CASE, Collect, 0), -1);
}

// A string whose lines no occurrence can cross is searched as one run; one that may be
// crossed, or whose end may run on into the next element, goes line by line. Both find the
// same: occurrences split by line ends of every kind at every place of the 16-byte loads,
// neighbours that join but do not match, and an occurrence begun at a string's end.
TEST_F(Search, LineEndsAnywhereInTheLoads) {
    for (int fold = 0; fold <= 1; ++fold)
        for (const char* br : {"\r\n", "\n", "\r\n\r\n", "\r"})
            for (int off = 0; off <= 40; ++off) {
                const uint32_t opt = fold ? EEL_SEARCH_IGNORE_CASE : 0;
                const std::string head(size_t(off), 'x'), b(br);
                // Split after "revi": one occurrence in two runs.
                std::string text = head + (fold ? "ReVi" : "revi") + b + "sion cloud" + b + "dog";
                EEL_OBJECT* t = Add(text.c_str());
                Found f = Find("revision cloud", opt);
                ASSERT_EQ(f.size(), 1u) << off << " " << fold;
                ASSERT_EQ(f[0].size(), 2u);
                EXPECT_EQ(f[0][0].first, off);
                EXPECT_EQ(f[0][1].first, off + 4 + int(b.size()));
                EEL_DestroyObject(EEL_RemoveObject(root, t));
                // Whole lines only, the string searched as one run.
                text = head + "revision cloud" + b + "dog" + b + (fold ? "REVISION CLOUD." : "revision cloud.");
                t = Add(text.c_str());
                f = Find("revision cloud", opt);
                ASSERT_EQ(f.size(), 2u) << off;
                EXPECT_EQ(f[0][0].first, off);
                EXPECT_EQ(f[1][0].first, off + 14 + 3 + 2 * int(b.size()));
                EEL_DestroyObject(EEL_RemoveObject(root, t));
                // Lines that may join and do not, around one that holds it whole.
                text = head + "revi" + b + "sioX" + b + "xx revision cloud" + b + "vision";
                t = Add(text.c_str());
                f = Find("revision cloud", opt);
                ASSERT_EQ(f.size(), 1u) << off;
                ASSERT_EQ(f[0].size(), 1u);
                EXPECT_EQ(f[0][0].first, off + 4 + int(b.size()) + 4 + int(b.size()) + 3);
                EEL_DestroyObject(EEL_RemoveObject(root, t));
                // Begun at the end of one element, ended in the next, with and without a line end.
                EEL_OBJECT* a = Add((head + b + "the rev" + (off % 2 ? b : "")).c_str());
                EEL_OBJECT* c = Add("ision cloud");
                f = Find("revision cloud", opt);
                ASSERT_EQ(f.size(), 1u) << off;
                ASSERT_EQ(f[0].size(), 2u);
                EXPECT_EQ(f[0][0].e, a);
                EXPECT_EQ(f[0][0].first, off + int(b.size()) + 4);
                EXPECT_EQ(f[0][1].e, c);
                EEL_DestroyObject(EEL_RemoveObject(root, a));
                EEL_DestroyObject(EEL_RemoveObject(root, c));
            }
    EEL_OBJECT* t = Add("\r\n\r\n\n");
    EXPECT_TRUE(Find("x").empty());
    EEL_DestroyObject(EEL_RemoveObject(root, t));
}

TEST_F(Search, MatchAreasFollowTheCharacters) {
    Add("abcdef");
    struct Keep {
        EEL_POINT c[4];
    } keep{};
    auto cb = [](VXLPARAM u, EEL_MATCH* m) { memcpy(reinterpret_cast<Keep*>(u)->c, m->runs[0].corners, sizeof(Keep)); };
    ASSERT_EQ(EEL_SearchText(nullptr, root, "cd", 0, cb, VXLPARAM(&keep)), 0);
    EEL_POINT expect[4];
    ASSERT_EQ(EGF_CalcTextRect(root->u.group.first, 2, 2, expect, nullptr), 0);
    EXPECT_EQ(memcmp(expect, keep.c, sizeof expect), 0);
    EXPECT_LT(keep.c[0].x, keep.c[2].x);
}

TEST_F(Search, ReplacementSpreadsOverTheRuns) {
    EEL_OBJECT* a = Add("xx ab\rcd");
    EEL_OBJECT* b = Add("e zz");
    EGF_CalcTextMer(b, nullptr);
    EEL_MER before = b->u.text.mer;
    struct Ctx {
        std::string with;
    } ctx{"PQRSTUVW"};
    auto cb = [](VXLPARAM u, EEL_MATCH* m) {
        auto& c = *reinterpret_cast<Ctx*>(u);
        EEL_ReplaceText(m, c.with.data(), int32_t(c.with.size()), nullptr);
    };
    ASSERT_EQ(EEL_SearchText(nullptr, root, "abcde", 0, cb, VXLPARAM(&ctx)), 0);
    EXPECT_STREQ(a->u.text.text, "xx PQ\rRS");
    EXPECT_STREQ(b->u.text.text, "TUVW zz");
    EXPECT_GT(b->u.text.mer.x2 - b->u.text.mer.x1, before.x2 - before.x1);   // the MER follows
    // A shorter text: the second run of the same element moves with the first.
    EEL_OBJECT* c = Add("ab\rab");
    ctx.with = "Z";
    Found f = Find("abab");
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(f[0].size(), 2u);
    ASSERT_EQ(EEL_SearchText(nullptr, root, "abab", 0, cb, VXLPARAM(&ctx)), 0);
    EXPECT_STREQ(c->u.text.text, "Z\r");
}

TEST_F(Search, ExtractionFillsTheBufferAndStops) {
    Add("ab", 1, 0);
    Add("cd", 1, -400000);
    char buf[8] = {};
    int16_t n = EEL_ExtractText(buf, 5, nullptr, root, 0, -INT32_MAX, -INT32_MAX, INT32_MAX, INT32_MAX);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::string(buf, 5), "ab\r\nc");
    EXPECT_EQ(EEL_ExtractText(buf, 8, nullptr, root, 0, INT32_MAX - 2, 0, INT32_MAX - 1, 1), 0);
}

TEST_F(Search, SelectionTakesTheCharactersReachingIntoTheRectangle) {
    EEL_OBJECT* t = Add("abcdefgh");
    EEL_POINT all[4], c[4], d[4];
    ASSERT_EQ(EGF_CalcTextRect(t, 0, 8, all, nullptr), 0);
    EGF_CalcTextRect(t, 2, 1, c, nullptr);
    EGF_CalcTextRect(t, 3, 1, d, nullptr);
    int32_t ymin = std::min({all[0].y, all[1].y, all[2].y, all[3].y});
    int32_t ymax = std::max({all[0].y, all[1].y, all[2].y, all[3].y});
    int32_t xa = std::min(c[0].x, c[1].x) + 10, xb = std::max(d[2].x, d[3].x) - 10;
    EEL_MATCH* m = EEL_SelectText(nullptr, root, 0, xa, ymin - 100, xb, ymax + 100);
    ASSERT_NE(m, nullptr);
    int first = 99, last = -1;
    for (int i = 0; i < m->count; ++i) {
        first = std::min<int>(first, m->runs[i].first);
        last = std::max<int>(last, m->runs[i].first + m->runs[i].count - 1);
    }
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    RMM_Free(m);
    EXPECT_EQ(EEL_SelectText(nullptr, root, 0, INT32_MAX - 2, 0, INT32_MAX - 1, 1), nullptr);
}

} // namespace

namespace {

// The test's formatted-text objects are their standard objects.
extern "C" void* StandardObject(void* object, int32_t, void*) { return object; }

// A page's layer in a document window that shows part of the page, and formatted texts whose
// standard objects the formatted-text library (a test entry here) hands out.
class Watermark : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        os::module::SetSystemEntry("VX_etxwatermark.dll", "iETX_ObjQueryStdObj", reinterpret_cast<void*>(&StandardObject));
        os::module::SetSystemModule("VX_etxwatermark.dll", true);
        etx = os::module::LoadLibrary("VX_etxwatermark.dll");
        vx::imh::SetRowModule(11, etx);
        vx::imh::ResetStubModules();
        page = DOC_CreateNewPage();
        layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        ASSERT_EQ(insert(page, page, layer), 0);
        d = EEL_GetEdtDesc(EEL_CreateEdtDesc(layer, 0, VX_HERE));
        ASSERT_NE(d, nullptr);
        void* priv = nullptr;
        win = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_COUNTED, 16, &priv, VX_HERE);
        map = MPL_AllocMap();
        MPL_SetMap(1.0, 1.0, 0, 0, map);
        ISL_SetViewProperty(win, layer, DOC_VIEW_MAP, VXLPARAM(map));   // the window's view owns it
        record = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(win, page, DOC_VIEW_DISPLAY_PARAMS));
        ASSERT_NE(record, nullptr);
        const int32_t shown[4] = {1000, 2000, 1000, 2000};   // page units: x1, x2, y1, y2
        memcpy(record->pageRect, shown, sizeof shown);
    }
    void TearDown() override {
        vx::imh::SetRowModule(11, 0);
        vx::imh::ResetStubModules();
        os::module::FreeLibrary(etx);
        os::module::SetSystemModule("VX_etxwatermark.dll", false);
        destroy(win);
        destroy(page);
        DocTest::TearDown();
    }
    // A formatted text over the page rectangle [x1, x2] x [y1, y2], standing for `standard`.
    EEL_OBJECT* Formatted(EEL_OBJECT* into, EEL_OBJECT* standard, int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
        EEL_OBJECT* f = EEL_AllocObject(EEL_CLASS_FTEXT);
        f->u.ftext.textObject = standard;
        MPL_Rect pg{x1, x2, y1, y2}, work{}, xw{};
        MPL_PAGEtoWORK(&pg, &work, map);
        MPL_WORKtoXWORK(&work, &xw);
        f->u.ftext.mer = EEL_MER{std::min(xw.x1, xw.x2), std::max(xw.x1, xw.x2), std::min(xw.y1, xw.y2),
                                 std::max(xw.y1, xw.y2)};
        EEL_AppendObject(into, f);
        return f;
    }
    os::Handle etx = 0;
    OBJ_Object *page = nullptr, *layer = nullptr, *win = nullptr;
    EEL_EDTDESC* d = nullptr;
    MPL_Map* map = nullptr;
    SEL_DSP* record = nullptr;
};

TEST_F(Watermark, OverlapOfAWatermarkTextWithTheShownPart) {
    EEL_OBJECT* text = EEL_AllocObject(EEL_TYPE_TEXT);
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    EXPECT_EQ(EEL_WatermarkIntersect(win, page, layer), 0);   // no elements
    Formatted(d->root, text, 100, 500, 100, 500);
    EXPECT_EQ(EEL_WatermarkIntersect(win, page, layer), 0) << "outside the shown part";
    // A standard object of another kind is no watermark text, but its members are looked at.
    Formatted(d->root, group, 1800, 2600, 1900, 2400);
    EXPECT_EQ(EEL_WatermarkIntersect(win, page, layer), 0);
    Formatted(group, text, 1900, 2100, 1500, 1600);
    EXPECT_EQ(EEL_WatermarkIntersect(win, page, layer), 1) << "found inside the standard group";
    Formatted(d->root, text, 1800, 2600, 1900, 2400);
    EXPECT_EQ(EEL_WatermarkIntersect(win, page, layer), 1);
    // Standard objects that hold their own formatted text end the walk, not the stack.
    EEL_OBJECT* loop = EEL_AllocObject(EEL_TYPE_GROUP);
    Formatted(loop, loop, 0, 10, 0, 10);
    EEL_DestroyObject(EEL_RemoveObject(d->root, d->root->u.group.last));
    EEL_DestroyObject(EEL_RemoveObject(d->root, d->root->u.group.last));
    Formatted(d->root, loop, 0, 10, 0, 10);
    EXPECT_EQ(EEL_WatermarkIntersect(win, page, layer), 0);
    record->pageRect[0] = 0, record->pageRect[1] = 600, record->pageRect[2] = 0, record->pageRect[3] = 600;
    EXPECT_EQ(EEL_WatermarkIntersect(win, page, layer), 1) << "the first text now shows";
    EXPECT_EQ(EEL_WatermarkIntersect(nullptr, page, layer), -1);
    EXPECT_EQ(EEL_WatermarkIntersect(win, nullptr, layer), -1);
    EXPECT_EQ(EEL_WatermarkIntersect(win, page, page), -1) << "a page has no edit data";
    // A print state shows its display rectangle, in display coordinates.
    void* priv = nullptr;
    OBJ_Object* print = OBJ_CreateObjectTrace(OBJ_TYPE_PRINTSTATE, OBJ_CREATE_COUNTED, 16, &priv, VX_HERE);
    MPL_Map* printMap = MPL_AllocMap();
    MPL_SetMap(1.0, 1.0, 0, 0, printMap);
    ISL_SetViewProperty(print, layer, DOC_VIEW_MAP, VXLPARAM(printMap));
    auto* printed = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(print, page, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(printed, nullptr);
    memcpy(printed->pageRect, record->pageRect, sizeof printed->pageRect);   // not what a print reads
    auto shows = [&](int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
        MPL_Rect pg{x1, x2, y1, y2}, disp{};
        MPL_PAGEtoDISP(&pg, &disp, printMap);
        const int32_t r[4] = {std::min(disp.x1, disp.x2), std::min(disp.y1, disp.y2), std::max(disp.x1, disp.x2),
                              std::max(disp.y1, disp.y2)};   // left, top, right, bottom
        memcpy(printed->displayRect, r, sizeof r);
        return EEL_WatermarkIntersect(print, page, layer);
    };
    EXPECT_EQ(shows(3000, 4000, 3000, 4000), 0);
    EXPECT_EQ(shows(300, 400, 300, 400), 1);
    destroy(print);
    EEL_DestroyObject(text);
    EEL_DestroyObject(group);
    EEL_DestroyObject(loop);
}

} // namespace
