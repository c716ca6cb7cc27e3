// The text source: appends, the first-token skip, the memory check, long arrays, and
// delayed reading driven the way a document reader drives it.
#include "etx_reader_util.h"
#include "etxodoc.h"
#include "etxrdr.h"

#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::Word;

EtxToken W(const char* word, int16_t number = -1) { return EtxToken{Word(word), nullptr, 0, number, 0}; }
// The token only points at the characters and owns nothing, so they must stay alive while it can
// still be read. The string literals used here do.
EtxToken Text(const char* t) { return EtxToken{ETX_TOKEN_TEXT, t, int32_t(std::strlen(t)), 0, 0}; }
EtxToken Open() { return EtxToken{ETX_TOKEN_GROUP_START, nullptr, 0, 0, 0}; }
EtxToken Close() { return EtxToken{ETX_TOKEN_GROUP_END, nullptr, 0, 0, 0}; }

// A reader: its arrays handed over one by one, counting how often it was closed.
struct Reader {
    // A paused source may still have the tail of one of these arrays to read, so leave them
    // unchanged until the source has finished or been destroyed.
    std::vector<std::vector<EtxToken>> arrays;
    // Drive and Continue share this index, so a resumed read picks up at the array after the last
    // one Drive appended.
    size_t next = 0;
    int closes = 0;
    int asked = 0;
};
// Returns 0 with an array handed out and 1 once none are left. The count is 16-bit, so an array
// delivered this way can hold at most 32767 tokens.
int32_t Continue(void* r, const EtxToken** tokens, int16_t* count) {
    auto* reader = static_cast<Reader*>(r);
    ++reader->asked;
    if (reader->next >= reader->arrays.size()) return 1;
    // A reference, not a copy: the pointer handed out must still be valid after this function
    // returns.
    const auto& a = reader->arrays[reader->next++];
    *tokens = a.data();
    *count = int16_t(a.size());
    return 0;
}
void CloseReader(void* r) { ++static_cast<Reader*>(r)->closes; }

// Appends arrays until the source pauses; then the reader's callbacks are registered.
// Answers whether it paused.
bool Drive(EtxSource* s, Reader& r) {
    // The pause check comes after each append. Once the source has paused, the loop must not
    // append again, because the remaining arrays are then pulled through Continue.
    while (r.next < r.arrays.size()) {
        const auto& a = r.arrays[r.next++];
        EXPECT_EQ(EtxSrcAppendTokens(s, a.data(), int32_t(a.size())), 0);
        if (EtxObject* d = EtxSrcQueryDelay(s)) {
            EtxSrcCreateDelayObjB(Continue, CloseReader, &r, s, d);
            return true;
        }
    }
    // Reached only when nothing paused: the null append ends the source. On the paused path this
    // is left to the resumed read.
    EtxSrcAppendTokens(s, nullptr, 0);
    return false;
}

// Two one-column sections.
std::vector<EtxToken> TwoSections() {
    // Eight tokens. A pause after sect has used five and leaves three: the text "two", par and the
    // closing token.
    return {Open(),      W("cols", 1), Text("one"), W("par"), W("sect"),
            Text("two"), W("par"),     Close()};
}

// The text without resuming.
std::string RawText(EtxSource* s) {
    std::string out;
    for (EtxObject* o = etxobj_WalkNextRaw(s->root); o; o = etxobj_WalkNextRaw(o)) {
        int16_t n = 0;
        const char* t = o->kind == kGroup ? nullptr : etxobj_GetText(o, &n, nullptr);
        if (t) out.append(t, size_t(n));
    }
    return out;
}

// Unlike RawText, this walk resumes a paused source and so may call Continue and CloseReader. The
// Reader must still exist when it runs.
std::string Walked(EtxSource* s) {
    std::string out;
    for (EtxObject* o = etxobj_WalkNext(s->root); o; o = etxobj_WalkNext(o)) {
        int16_t n = 0;
        const char* t = o->kind == kGroup ? nullptr : etxobj_GetText(o, &n, nullptr);
        if (t) out.append(t, size_t(n));
    }
    return out;
}

TEST(EtxSource, AppendsAndEnds) {
    EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format, 0x32050000u);
    // The first token is skipped whatever it is.
    const EtxToken first[] = {Text("skipped"), Text("kept"), W("par")};
    EXPECT_EQ(EtxSrcAppendTokens(s, first, 3), 0);
    EXPECT_EQ(EtxSrcAppendTokens(s, first, 0), 0);
    EXPECT_EQ(EtxSrcAppendTokens(s, nullptr, 0), 0);
    EXPECT_EQ(etxtest::TreeText(s), "kept\r\n");
    EXPECT_EQ(etxobj_LastChild(s->root)->kind, kPageSetup) << "the end adds the document object";
    EXPECT_EQ(EtxSrcAppendTokens(s, first + 1, 2), -1) << "an ended source";
    EXPECT_EQ(EtxSrcQueryDelay(s), nullptr);
    EtxSrcDestroy(s);
    EtxSrcDestroy(nullptr);
}

TEST(EtxSource, RefusedMemoryCheckTurnsMessagesOff) {
    EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_TRUE(s && sys);
    ASSERT_EQ(MSG_Login(nullptr, MSG_MODE_SHOW), 0);
    // These settings are shared by the whole process, so the old threshold has to be put back
    // before other tests append.
    const auto kept = sys->lowMemoryStopThr;
    // A threshold this high makes the check fail whatever memory the machine has free.
    sys->lowMemoryStopThr = INT32_MAX / 2;
    const EtxToken t[] = {Open(), Text("x")};
    EXPECT_EQ(EtxSrcAppendTokens(s, t, 2), -1);
    EXPECT_EQ(MSG_GetCurMode() & 2, 0);
    sys->lowMemoryStopThr = kept;
    MSG_Logout();
    EXPECT_EQ(EtxSrcAppendTokens(s, t + 1, 1), 0) << "memory back: reading goes on";
    EtxSrcDestroy(s);
}

// More tokens than a 16-bit count holds, in one append.
TEST(EtxSource, LongArraysAreReadInSlices) {
    std::vector<EtxToken> t{Open()};
    for (int i = 0; i < 40000; ++i) {
        t.push_back(Text("ab"));
        t.push_back(W("tab"));
    }
    // The array comes to 1 + 80000 + 2 = 80003 tokens, beyond both the signed and the unsigned
    // 16-bit range.
    t.push_back(W("par"));
    t.push_back(Close());
    EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
    EXPECT_EQ(EtxSrcAppendTokens(s, t.data(), int32_t(t.size())), 0);
    EXPECT_EQ(s->stack, nullptr);
    const std::string text = etxtest::TreeText(s);
    // Each pair gives "ab" and a tab, three characters, and the final par adds "\r\n": 120002 in
    // all.
    EXPECT_EQ(text.size(), 40000u * 3 + 2);
    EtxSrcDestroy(s);
}

TEST(EtxDelay, PausesAfterTheFirstSectionAndResumesInTheWalk) {
    Reader r;
    r.arrays = {TwoSections()};
    EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
    // Bit 1 permits pausing. It is set before the first append, since the pause is decided while
    // tokens are read.
    s->delayFlags |= 1;
    ASSERT_TRUE(Drive(s, r));
    EtxObject* d = EtxSrcQueryDelay(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DelayOf(d)->count, 3) << "the second section is left unread";
    // This must come before Walked, which would read the second section in and leave nothing
    // paused to observe.
    EXPECT_EQ(RawText(s), "one\r\n") << "before the walk";
    EXPECT_EQ(Walked(s), "one\r\ntwo\r\n");
    EXPECT_EQ(EtxSrcQueryDelay(s), nullptr);
    EXPECT_EQ(s->stack, nullptr);
    EXPECT_EQ(r.closes, 1);
    EXPECT_EQ(r.asked, 0) << "the paused array held the rest";
    EtxSrcDestroy(s);
    // The resumed read has already closed the reader, so destroying the source must not close it
    // again.
    EXPECT_EQ(r.closes, 1);
}

TEST(EtxDelay, ResumingAsksTheReaderForItsNextArrays) {
    Reader r;
    // The array ends on sect, so a pause there leaves none of it unread and the walk has to fetch
    // the rest through Continue.
    r.arrays = {{Open(), W("cols", 1), Text("one"), W("par"), W("sect")},
                {Text("two"), W("par"), W("sect")},
                {Text("three"), W("par"), Close()}};
    EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
    s->delayFlags |= 1;
    ASSERT_TRUE(Drive(s, r));
    EXPECT_EQ(Walked(s), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(r.closes, 1);
    EtxSrcDestroy(s);
    EXPECT_EQ(r.closes, 1);
}

TEST(EtxDelay, DestroyedWhilePausedClosesTheReaderOnce) {
    Reader r;
    r.arrays = {TwoSections()};
    EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
    s->delayFlags |= 1;
    ASSERT_TRUE(Drive(s, r));
    EtxSrcDestroy(s);
    EXPECT_EQ(r.closes, 1);
}

TEST(EtxDelay, NoPauseWithoutDelayOrWithLogErrorsOff) {
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    // Variant 0 leaves the delay bit clear, 1 sets it but turns logErrors to -1, and 2 sets it and
    // appends RTF instead of tokens.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        Reader r;
        r.arrays = {TwoSections()};
        EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
        const int32_t kept = sys->logErrors;
        if (variant != 0) s->delayFlags |= 1;
        if (variant == 1) sys->logErrors = -1;
        // An RTF append reads to its end: its tokens do not outlive the call.
        if (variant == 2) {
            const std::string rtf = "{\\rtf1\\cols1 one\\par\\sect two\\par}";
            EXPECT_EQ(EtxSrcAppendRtf(s, rtf.data(), int32_t(rtf.size())), 0);
            EXPECT_EQ(EtxSrcQueryDelay(s), nullptr);
            EXPECT_EQ(etxtest::TreeText(s), "one\r\ntwo\r\n");
            EXPECT_EQ(s->delayFlags & 1, 1u) << "the mark stays";
        } else {
            EXPECT_FALSE(Drive(s, r));
            EXPECT_EQ(etxtest::TreeText(s), "one\r\ntwo\r\n");
        }
        sys->logErrors = kept;
        EtxSrcDestroy(s);
        // Without a pause Drive never registers the callbacks, so nothing may close the reader.
        EXPECT_EQ(r.closes, 0);
    }
}

TEST(EtxDelay, TheFifthLimitedDelayIsRefused) {
    // Sized once and never grown: each paused source keeps the address of its Reader, which a
    // reallocation would invalidate.
    std::vector<Reader> readers(5);
    std::vector<EtxSource*> sources;
    for (auto& r : readers) {
        r.arrays = {TwoSections()};
        EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
        s->delayFlags |= 1;
        s->limitDelays = 1;
        sources.push_back(s);
    }
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Drive(sources[size_t(i)], readers[size_t(i)])) << i;
    // The count spans all sources, so a limited source left paused by another test would upset
    // these numbers.
    EXPECT_EQ(EtxLimitedDelayCount(), 4);
    EXPECT_FALSE(Drive(sources[4], readers[4])) << "read on without pausing";
    EXPECT_EQ(etxtest::TreeText(sources[4]), "one\r\ntwo\r\n");
    // Resuming one: the object being resumed does not count while it reads.
    EXPECT_EQ(Walked(sources[0]), "one\r\ntwo\r\n");
    EXPECT_EQ(EtxLimitedDelayCount(), 3);
    // Three sources are still paused here, and destroying them takes the count from 3 to 0.
    for (EtxSource* s : sources) EtxSrcDestroy(s);
    EXPECT_EQ(EtxLimitedDelayCount(), 0);
    // At most one, not exactly one: the fifth source never paused, so its reader was never
    // registered and stays at 0.
    for (auto& r : readers) EXPECT_LE(r.closes, 1);
}

// 500 tokens past the first paragraph end the outermost group pauses at a paragraph end,
// but not in deleted text.
TEST(EtxDelay, PausesFiveHundredTokensPastAParagraph) {
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted);
        std::vector<EtxToken> t{Open(), Text("x"), W("par")};
        if (deleted) t.push_back(W("deleted", 1));
        // 300 pairs make 600 tokens, enough to pass the 500 mark with a good part still unread.
        for (int i = 0; i < 300; ++i) {
            t.push_back(Text("word"));
            t.push_back(W("par"));
        }
        t.push_back(Close());
        Reader r;
        r.arrays = {t};
        EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
        s->delayFlags |= 1;
        EXPECT_EQ(Drive(s, r), !deleted);
        if (!deleted) {
            const int32_t left = DelayOf(EtxSrcQueryDelay(s))->count;
            // The array has 604 tokens. With 101 left, 604 - 1 - 101 = 502 were read; taking off
            // "x" and its par gives 500, the lower bound below.
            const int32_t read = int32_t(t.size()) - 1 - left;  // the skipped first token aside
            EXPECT_GE(read - 2, 500);
            // The small margin is there because the pause waits for a paragraph end, and par is
            // only every second token.
            EXPECT_LE(read - 2, 502);
            // "x\r\n" is 3 characters and each "word\r\n" is 6, so the resumed walk must yield
            // 1803 with nothing lost or repeated at the pause.
            EXPECT_EQ(Walked(s).size(), 3u + 300u * 6u);
        }
        EtxSrcDestroy(s);
    }
}

}  // namespace

namespace {

// The core's stubs reach the bound library's source.
TEST(EtxSource, ThroughTheCoresStubs) {
    void* s = ETX_SrcCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr) << "the formatted-text library was not bound";
    EXPECT_EQ(uint32_t(ETX_SrcQuerySourceFormat(s)), 0x32050000u);
    // Both delay settings are switched on so that the RTF append below is shown to run through
    // even when pausing is allowed.
    ETX_SrcSetDelayActive(s);
    ETX_SrcLimitDelays(s);
    const std::string rtf = "{\\rtf1\\cols1 one\\par\\sect two\\par}";
    EXPECT_EQ(ETX_SrcAppendRtf(s, rtf.data(), int32_t(rtf.size())), 0);
    EXPECT_EQ(ETX_SrcQueryDelay(s), nullptr) << "an RTF append reads to its end";
    ETX_SrcResetDelayActive(s);
    EXPECT_EQ(ETX_SrcAppendRtf(s, nullptr, 0), 0);
    EXPECT_EQ(ETX_SrcAppendRtf(s, "x", 1), 0) << "the scanner takes it; the ended source refuses its tokens";
    ETX_SrcDestroy(s);
}

}  // namespace
