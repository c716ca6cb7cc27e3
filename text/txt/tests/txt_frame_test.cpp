// The reader frame against a scripted formatted-text library: one empty append at the end,
// a pause after the first batch that resumes to the same tokens, and close called once when
// the document is closed early.
#include "txt_script.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"

#include <cstring>

namespace {

using namespace txttest;

class Frame : public ScriptedEtx {
protected:
    int32_t Read(const std::string& name) {
        FLR_FileSpec spec = txttest::Spec(dir_, name);
        return iTXT_AscSrcRead(&g_source, &spec, nullptr);
    }
};

std::string Lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

TEST_F(Frame, AShortFileEndsWithOneEmptyAppend) {
    Write("a.txt", "hello\n");
    ASSERT_EQ(Read("a.txt"), 0);
    EXPECT_EQ(g.emptyAppends, 1);
    EXPECT_EQ(g.state, nullptr);
    ASSERT_GE(g.ids.size(), 2u);
    EXPECT_EQ(g.ids.front(), 814);
    EXPECT_EQ(g.ids.back(), 815);
    EXPECT_EQ(iTXT_AscSrcRead(nullptr, nullptr, nullptr), -1);
}

TEST_F(Frame, APauseResumesToTheSameTokens) {
    // 600 lines make more than one array of 300: mid-batch appends are bracketed.
    Write("long.txt", Lines(600));
    ASSERT_EQ(Read("long.txt"), 0);
    const std::vector<int32_t> whole = g.ids;
    EXPECT_GT(g.appends, 2);
    EXPECT_EQ(g.resetActive, g.setActive - 1) << "every mid-batch append is bracketed";

    g = Script{};
    g.delayAfter = 0;
    ASSERT_EQ(Read("long.txt"), 0);
    ASSERT_TRUE(g.state) << "the delay object holds the state";
    EXPECT_EQ(g.emptyAppends, 0);
    // The layout resumes batch by batch until the end, then calls close.
    for (;;) {
        const EtxToken* t = nullptr;
        int16_t n = 0;
        if (g.next(g.state, &t, &n) != 0) break;
        ASSERT_GT(n, 0) << "a batch is never empty";
        g.pausedNow = false;
        ScriptAppend(nullptr, t, n);
    }
    g.close(g.state);
    EXPECT_EQ(g.ids, whole);
}

TEST_F(Frame, AnEarlyCloseFreesTheStateOnce) {
    Write("long.txt", Lines(600));
    g.delayAfter = 0;
    ASSERT_EQ(Read("long.txt"), 0);
    ASSERT_TRUE(g.state);
    // Closing the document first: close once, and the file handle is released with it.
    g.close(g.state);
    EXPECT_EQ(g.emptyAppends, 0);
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::remove(dir_ + "/long.txt", ec));
}

TEST_F(Frame, TheAsciiTemplateGivesItsFontsAndSettings) {
    ASSERT_TRUE(Lookup());
    auto* ft = static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    ASSERT_TRUE(ft);
    const CFG_FormattedTextSettings saved = *ft;
    const std::string templ = Write("templ.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0\\fmodern Liberation Mono;}}\\f0\\fs20 }\r\n");
    snprintf(ft->asciiTemplate, sizeof ft->asciiTemplate, "%s", templ.c_str());
    Write("a.txt", "hello\n");
    const int32_t r = Read("a.txt");
    const std::vector<int32_t> withTemplate = g.ids;
    const std::string text = g.text;
    // A template that is not RTF falls back to the plain header.
    Write("templ.rtf", "plain words");
    g = Script{};
    Read("a.txt");
    *ft = saved;
    ASSERT_EQ(r, 0);
    EXPECT_EQ(text, "Liberation Mono;hello");
    // The template's closing group is dropped: the text goes on inside its outermost group,
    // which the reader's own last group end closes.
    int depth = 0;
    for (size_t i = 0; i < withTemplate.size(); ++i) {
        depth += withTemplate[i] == 814 ? 1 : withTemplate[i] == 815 ? -1 : 0;
        if (i + 1 < withTemplate.size()) EXPECT_GT(depth, 0) << i;
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(g.text, "hello");
    EXPECT_EQ(std::vector<int32_t>(g.ids.begin(), g.ids.begin() + 3), (std::vector<int32_t>{814, 594, 657}));
}

}  // namespace
