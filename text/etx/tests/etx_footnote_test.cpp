// Footnotes: their automatic marks and numbering, and the notes the page layout gathers into
// each page's footnote area, against LibreOffice's PDF of the same RTF.
#include "etxfdoc.h"
#include "etxlayd.h"
#include "etxoftn.h"
#include "etxofld.h"
#include "etxodoc.h"
#include "etxosect.h"
#include "etxofrm.h"
#include "etxopgh.h"

#include "etx_page_view.h"
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

const char* kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24"
                    "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 ";

std::string Note(const std::string& text) {
    return "{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} " + text + "}";
}

TEST(EtxFootnotes, NumbersInTheSixStyles) {
    struct Case {
        const char* style;
        int32_t n;
        const char* text;
    } cases[] = {{"ftnnar", 12, "12"},  {"ftnnalc", 3, "c"},  {"ftnnauc", 28, "AB"},
                 {"ftnnrlc", 4, "iv"},  {"ftnnruc", 9, "IX"}, {"ftnnchi", 1, "*"}};
    for (const Case& c : cases) {
        char out[40];
        etxoftn_NumberText(uint16_t(etxtest::Word(c.style)), c.n, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.style;
    }
}

// A \chftn inside the note or before it makes the automatic number; a note with a mark of
// its own has none.
TEST(EtxFootnotes, AutomaticMarksAndTheirText) {
    EtxSource* s = ReadRtf(std::string(kHead) + "\\pard a" + Note("one") + " {b\\chftn{\\footnote x}} c{\\footnote * own}\\par}");
    ASSERT_TRUE(s);
    std::vector<EtxObject*> notes;
    for (EtxObject* o = etxobj_FirstChild(s->root); o; o = etxobj_WalkNext(o))
        if (o->kind == kFootnote) notes.push_back(o);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(FootnoteOf(notes[0])->flags & 2u, 2u);
    EXPECT_EQ(FootnoteOf(notes[1])->flags & 2u, 2u);
    EXPECT_EQ(FootnoteOf(notes[2])->flags & 2u, 0u);
    EXPECT_TRUE(FootnoteOf(notes[0])->document);
    EtxLayoutContext c{};
    c.footnoteNumber = 4;
    ASSERT_EQ(etxoftn_MakeMark(notes[0], &c), 0);
    ASSERT_EQ(etxoftn_MakeMark(notes[0], &c), 0);  // made once
    EXPECT_EQ(c.footnoteNumber, 5);
    int16_t n = 0;
    const char* t = etxobj_GetText(notes[0], &n, nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(std::string(t, size_t(n)), "4");
    EXPECT_GT(etxobj_GetBox(notes[0])->width2, 0);
    // The note text now starts with the mark.
    std::string text;
    EtxTreeText(FootnoteOf(notes[0])->text, &text);
    EXPECT_EQ(text.substr(0, 1), "4");
    EXPECT_EQ(etxobj_GetText(notes[2], &n, nullptr), nullptr);
    EtxObject* copy = etxobj_Copy(notes[0]);
    ASSERT_TRUE(copy);
    EXPECT_NE(FootnoteOf(copy)->text, FootnoteOf(notes[0])->text);
    etxobj_Release(copy);
    EtxSrcDestroy(s);
}

// Notes read under an equal level share one page setup; a note after a word that changes the
// settings, or after a header, gets its own with them.
TEST(EtxFootnotes, NotesShareAPageSetupOnlyWhileTheirSettingsAreTheSame) {
    EtxSource* s = ReadRtf(std::string(kHead) + "\\pard a" + Note("zero") + " a" + Note("one") + " b" + Note("two") +
                           "\\par\\ftnnrlc c" + Note("three") + "\\par{\\header \\pard Head\\par} d" + Note("four") + " e" +
                           Note("five") + "\\par}");
    ASSERT_TRUE(s);
    std::vector<EtxObject*> notes;
    for (EtxObject* o = etxobj_FirstChild(s->root); o; o = etxobj_WalkNext(o))
        if (o->kind == kFootnote) notes.push_back(o);
    // The first note's setup makes the document's information, which its level did not hold.
    ASSERT_EQ(notes.size(), 6u);
    notes.erase(notes.begin());
    auto setup = [&](size_t i) { return PageSetupOf(FootnoteOf(notes[i])->document); };
    auto headers = [&](size_t i) {
        int32_t n = 0;
        for (EtxObject* h : SectionOf(setup(i)->section)->headers) n += h ? 1 : 0;
        return n;
    };
    for (size_t i = 0; i < notes.size(); ++i) ASSERT_TRUE(setup(i) && SectionOf(setup(i)->section)) << i;
    EXPECT_EQ(setup(0), setup(1)) << "the same settings";
    EXPECT_NE(setup(1), setup(2)) << "a numbering word between";
    EXPECT_EQ(setup(1)->noteStyle, 328);
    EXPECT_EQ(setup(2)->noteStyle, uint16_t(etxtest::Word("ftnnrlc")));
    EXPECT_NE(setup(2), setup(3)) << "a header between";
    EXPECT_EQ(headers(2), 0);
    EXPECT_GT(headers(3), 0);
    EXPECT_EQ(setup(3), setup(4));
    EXPECT_EQ(setup(3)->noteStyle, setup(2)->noteStyle);
    EtxSrcDestroy(s);
}

// The pages' text: every piece of each laid-out page, in reading order.
std::vector<std::vector<std::tuple<int32_t, int32_t, std::string>>> OurPages(const std::string& rtf, int32_t most = 10) {
    std::vector<std::vector<std::tuple<int32_t, int32_t, std::string>>> out;
    EtxSource* s = ReadRtf(rtf);
    if (!s) return out;
    EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
    for (int32_t page = 0; c && page < most; ++page) {
        int32_t w = 0, h = 0;
        EEL_OBJECT* e = nullptr;
        if (EtxPageLayout(c, &w, &h, &e, page) != 0) break;
        out.emplace_back();
        etxtest::Pieces(e, 0, 0, out.back());
        EEL_DestroyObject(e);
    }
    if (c) EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
    return out;
}

std::string Joined(const std::vector<std::tuple<int32_t, int32_t, std::string>>& pieces) {
    std::string t;
    for (auto& [x, y, s] : pieces) t += s + " ";
    return t;
}

int32_t YOf(const std::vector<std::tuple<int32_t, int32_t, std::string>>& pieces, const std::string& word) {
    for (auto& [x, y, s] : pieces)
        if (s.find(word) != std::string::npos) return y;
    return -1;
}

// Marks and notes stand on the pages LibreOffice prints them on, numbered per page, per
// section or through the document, in the order of their marks, at the page bottom or under
// the text.
TEST(EtxFootnotes, NotesStandOnThePagesLibreOfficePrintsThemOn) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    struct Case {
        const char* name;
        std::string rtf;
        std::vector<std::vector<std::string>> pageWords;  // words each page shows
        std::vector<std::string> order;                    // notes top to bottom on page 1
    } cases[] = {
        {"three notes",
         std::string(kHead) + "\\pard Alpha" + Note("NoteOne first.") + " beta" + Note("NoteTwo second.") + " gamma" +
             Note("NoteThree third.") + " end.\\par}",
         {{"Alpha", "NoteOne", "NoteTwo", "NoteThree"}},
         {"NoteOne", "NoteTwo", "NoteThree"}},
        {"restart per page, upper roman",
         std::string(kHead) + "\\ftnrstpg\\ftnnruc\\pard Alpha" + Note("NoteOne first.") + " beta" +
             Note("NoteTwo second.") + "\\page Gamma" + Note("NoteThree third.") + "\\par}",
         {{"Alpha", "NoteOne", "NoteTwo"}, {"Gamma", "NoteThree"}},
         {"NoteOne", "NoteTwo"}},
        {"numbered through the document",
         std::string(kHead) + "\\pard Alpha" + Note("NoteOne first.") + " beta" + Note("NoteTwo second.") + "\\page Gamma" +
             Note("NoteThree third.") + "\\par}",
         {{"Alpha", "NoteOne", "NoteTwo"}, {"Gamma", "NoteThree"}},
         {"NoteOne", "NoteTwo"}},
        {"under the text",
         std::string(kHead) + "\\ftntj\\pard Alpha" + Note("NoteOne first.") + " beta.\\par}",
         {{"Alpha", "NoteOne"}},
         {"NoteOne"}},
    };
    const std::string dir = etxtest::TempDir("etx-notes");
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> docs;
    for (const Case& c : cases) docs.push_back(c.rtf);
    etxtest::ConvertToPdf(dir, docs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::vector<std::string> peer;
        for (size_t p = 1; p <= c.pageWords.size() + 1; ++p)
            peer.push_back(etxtest::Output("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " + dir +
                                           "/in" + std::to_string(i) + ".pdf - 2>/dev/null"));
        if (peer[0].empty()) GTEST_SKIP() << "LibreOffice made no PDF";
        const auto ours = OurPages(c.rtf);
        ASSERT_GE(ours.size(), c.pageWords.size());
        for (size_t p = 0; p < c.pageWords.size(); ++p) {
            const std::string mine = Joined(ours[p]);
            SCOPED_TRACE("page " + std::to_string(p + 1) + " ours: " + mine + " | peer: " + peer[p]);
            for (const std::string& w : c.pageWords[p]) {
                EXPECT_NE(peer[p].find(w), std::string::npos) << "peer lacks " << w;
                EXPECT_NE(mine.find(w), std::string::npos) << "ours lacks " << w;
            }
        }
        // Numbers: through the document the second page goes on with 3, as LibreOffice's does.
        if (std::string(c.name) == "numbered through the document") {
            EXPECT_NE(peer[1].find("Gamma3"), std::string::npos) << peer[1];
            EXPECT_NE(Joined(ours[1]).find(" 3 "), std::string::npos);
            EXPECT_EQ(Joined(ours[1]).find(" 1 "), std::string::npos);
        }
        // Numbers: the restart per page shows I and II, then I again.
        else if (c.pageWords.size() == 2) {
            EXPECT_NE(Joined(ours[1]).find("I "), std::string::npos);
            EXPECT_EQ(Joined(ours[1]).find("II"), std::string::npos);
            EXPECT_NE(Joined(ours[0]).find("II"), std::string::npos);
        }
        // Notes top to bottom in the order of their marks, below the body's text.
        int32_t last = YOf(ours[0], "Alpha");
        for (const std::string& w : c.order) {
            const int32_t y = YOf(ours[0], w);
            EXPECT_GT(y, last) << w;
            last = y;
        }
        // At the page bottom the last note ends on the bottom margin; under the text it stands
        // close below the body.
        const int32_t bottom = YOf(ours[0], c.order.back().c_str());
        if (c.name == std::string("under the text")) EXPECT_LT(bottom, 1440 + 1500);
        else EXPECT_GT(bottom, 15840 - 1440 - 1200);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// A note's superscript mark, the first text of its size the line layout meets, leaves the
// widths of the text after it at their own size: the mark is as wide as its smaller font
// measures, the note's text as wide as its runs measure.
TEST(EtxFootnotes, AMarkLeavesTheWidthsOfLaterTextAlone) {
    // A size no other test lays out: the line layout keeps its widths per face and size.
    const std::string rtf = std::string(kHead) + "\\pard Alpha{\\super\\chftn}{\\footnote\\pard\\plain\\fs19{\\super\\chftn}"
                            "Quick brown{\\i x}}\\par}";
    EtxSource* s = ReadRtf(rtf);
    ASSERT_TRUE(s);
    EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
    ASSERT_TRUE(c);
    int32_t w = 0, h = 0;
    EEL_OBJECT* e = nullptr;
    ASSERT_EQ(EtxPageLayout(c, &w, &h, &e, 0), 0);
    std::vector<std::tuple<int32_t, int32_t, std::string>> pieces;
    etxtest::Pieces(e, 0, 0, pieces);
    EEL_DestroyObject(e);
    auto xOf = [&](const std::string& text, int32_t below) {
        for (auto& [x, y, t] : pieces)
            if (t == text && y > below) return std::pair<int32_t, int32_t>(x, y);
        return std::pair<int32_t, int32_t>(-1, -1);
    };
    int32_t markWidth = 0, runWidth = 0;
    for (EtxObject* o = etxobj_FirstChild(s->root); o; o = etxobj_WalkNext(o)) {
        if (o->kind != kFootnote) continue;
        markWidth = etxobj_GetBox(o)->width2;
        EtxObject* text = FootnoteOf(o)->text;
        for (EtxObject* k = etxobj_FirstChild(text); k && k != text; k = etxobj_WalkNext(k)) {
            int16_t n = 0;
            const char* t = k->kind == kTextRun ? etxobj_GetText(k, &n, nullptr) : nullptr;
            if (t && std::string(t, size_t(n)) == "Quick brown") runWidth = etxobj_GetBox(k)->width2;
        }
    }
    ASSERT_GT(markWidth, 0);
    ASSERT_GT(runWidth, 0);
    const int32_t body = xOf("Alpha", 0).second;
    const auto mark = xOf("1", body), quick = xOf("Quick brown", body), x = xOf("x", body);
    ASSERT_GE(mark.first, 0);
    ASSERT_GE(quick.first, 0);
    ASSERT_GE(x.first, 0);
    // The mark's font is 65 % of 9.5 pt.
    EXPECT_NEAR(quick.first - mark.first, markWidth, 3);
    EXPECT_NEAR(x.first - quick.first, runWidth, std::max(3.0, runWidth * 0.02));
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
}

// The page of each body line and note word, ours and LibreOffice's.
struct WordPages {
    std::map<std::string, int> ours, peer;
    std::map<std::string, int> oursCount;
};

// A full page ends its body above its notes, and a note too long for the room under its mark
// goes on on the next page: body lines and note words stand on the pages LibreOffice prints
// them on (a line either way), each note word once, no body line inside the notes.
TEST(EtxFootnotes, TheBodyEndsAboveTheNotesAndLongNotesGoOn) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    std::string longNote;
    for (int i = 0; i < 200; ++i) longNote += " NoteWord" + std::to_string(i);
    struct Case {
        const char* name;
        int markLine;
        std::string note;
        int notePages;  // pages the note's words stand on
    } cases[] = {
        {"two-line note at the top", 0, " NoteWord0 is a note long enough to take two lines of the area at the foot of the page, "
                                        "and then some more NoteWord1.", 1},
        {"long note near the foot", 38, longNote, 2},
        // No room under the mark: the area is made again taller, and the mark's line moves on.
        {"note on the last line", 45, " NoteWord0 is a note long enough to take two lines of the area at the foot of the page, "
                                      "and then some more NoteWord1.", 1},
    };
    std::vector<std::string> docs;
    for (const Case& c : cases) {
        std::string rtf = kHead;
        for (int i = 0; i < 60; ++i)
            rtf += "\\pard Line" + std::to_string(i) + " of the body" + (i == c.markLine ? Note(c.note) : "") + ".\\par";
        docs.push_back(rtf + "}");
    }
    const std::string dir = etxtest::TempDir("etx-notes-long");
    ASSERT_FALSE(dir.empty());
    etxtest::ConvertToPdf(dir, docs);
    const std::regex token("(Line|NoteWord)[0-9]+");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        WordPages w;
        for (int p = 1; p <= 4; ++p) {
            const std::string text = etxtest::Output("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " +
                                                     dir + "/in" + std::to_string(i) + ".pdf - 2>/dev/null");
            for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it)
                w.peer.emplace(it->str(), p);
        }
        if (w.peer.empty()) GTEST_SKIP() << "LibreOffice made no PDF";
        const auto pages = OurPages(docs[i]);
        ASSERT_GE(pages.size(), 2u);
        for (size_t p = 0; p < pages.size(); ++p) {
            int32_t lastBody = -1, firstNote = INT32_MAX;
            for (auto& [x, y, t] : pages[p]) {
                for (auto it = std::sregex_iterator(t.begin(), t.end(), token); it != std::sregex_iterator(); ++it) {
                    w.ours.emplace(it->str(), int(p) + 1);
                    ++w.oursCount[it->str()];
                }
                if (t.rfind("Line", 0) == 0) lastBody = std::max(lastBody, y);
                if (t.find("NoteWord") != std::string::npos) firstNote = std::min(firstNote, y);
            }
            if (firstNote != INT32_MAX) EXPECT_LT(lastBody + 240, firstNote) << "page " << p + 1;
        }
        std::set<int> notePages;
        for (auto& [word, page] : w.peer) {
            ASSERT_TRUE(w.ours.count(word)) << word;
            EXPECT_EQ(w.oursCount[word], 1) << word;
            if (word.rfind("NoteWord", 0) == 0) notePages.insert(page);
            if (word.rfind("Line", 0) == 0) {
                // A body line stands on LibreOffice's page, or the next or previous one when it
                // is within two lines of that page's end.
                const int n = std::atoi(word.c_str() + 4);
                const std::string before = "Line" + std::to_string(n - 2), after = "Line" + std::to_string(n + 2);
                const bool nearEnd = (w.peer.count(before) && w.peer[before] != page) || (w.peer.count(after) && w.peer[after] != page);
                if (nearEnd) EXPECT_LE(std::abs(w.ours[word] - page), 1) << word;
                else EXPECT_EQ(w.ours[word], page) << word;
            }
        }
        // The mark's line and the note's first words share the page.
        const std::string markLine = "Line" + std::to_string(c.markLine);
        EXPECT_EQ(w.ours[markLine], w.ours["NoteWord0"]);
        EXPECT_EQ(w.ours["NoteWord0"], w.peer["NoteWord0"]);
        EXPECT_EQ(int(notePages.size()), c.notePages);
        const std::string last = c.notePages == 1 ? "NoteWord1" : "NoteWord199";
        EXPECT_EQ(w.ours[last], w.peer[last]);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// A note of many paragraphs goes on over several pages, each page taking up where the last one
// stopped (inside a paragraph and inside a run among them): every word once, in order, and the
// body's lines each once.
TEST(EtxFootnotes, ANoteOfManyParagraphsGoesOnPageAfterPage) {
    std::string note;
    int words = 0;
    for (int p = 0; p < 70; ++p) {
        for (int i = 0; i < 9; ++i) note += " NoteWord" + std::to_string(words++);
        note += "\\par";
    }
    std::string rtf = kHead;
    for (int i = 0; i < 60; ++i) rtf += "\\pard Line" + std::to_string(i) + " of the body" + (i == 2 ? Note(note) : "") + ".\\par";
    const auto pages = OurPages(rtf + "}");
    ASSERT_GE(pages.size(), 4u);
    const std::regex token("(Line|NoteWord)([0-9]+)");
    std::map<std::string, int> count;
    int lastWord = -1, lastPage = 0;
    std::set<int> notePages;
    for (size_t p = 0; p < pages.size(); ++p)
        for (auto& [x, y, t] : pages[p])
            for (auto it = std::sregex_iterator(t.begin(), t.end(), token); it != std::sregex_iterator(); ++it) {
                ++count[it->str()];
                if ((*it)[1] != "NoteWord") continue;
                const int n = std::stoi((*it)[2]);
                notePages.insert(int(p));
                // In order over the pages; within a page the pieces may come in any order.
                if (int(p) != lastPage) {
                    EXPECT_GT(n, lastWord) << "page " << p + 1;
                    lastPage = int(p);
                }
                lastWord = std::max(lastWord, n);
            }
    EXPECT_GE(notePages.size(), 3u);
    for (int i = 0; i < words; ++i) EXPECT_EQ(count["NoteWord" + std::to_string(i)], 1) << "NoteWord" << i;
    for (int i = 0; i < 60; ++i) EXPECT_EQ(count["Line" + std::to_string(i)], 1) << "Line" << i;
}

// A long note going on over the pages while each page queues notes of its own goes into each
// area a part at a time, as it does alone: a page's work stays the same however much of the
// note is left, and every word of it and of the queued notes stands once.
TEST(EtxFootnotes, ALongNoteGoingOnBesideQueuedNotesIsNotCopiedWholeAtEveryPage) {
    struct Run {
        size_t pages = 0;
        int32_t allocations = 0;
    };
    auto run = [](int paragraphs) {
        std::string note;
        for (int p = 0; p < paragraphs; ++p) note += " LongWord" + std::to_string(p) + " of the note\\par";
        std::string rtf = kHead;
        for (int i = 0; i < 60; ++i)
            rtf += "\\pard Line" + std::to_string(i) + " of the body" + Note(i == 0 ? note : "Short" + std::to_string(i)) + ".\\par";
        RMM_FailAllocation(0);
        const auto pages = OurPages(rtf + "}", 400);
        Run r{pages.size(), RMM_FailAllocation(0)};
        const std::regex token("(LongWord|Short|Line)([0-9]+)");
        std::map<std::string, int> count;
        for (auto& page : pages)
            for (auto& [x, y, t] : page)
                for (auto it = std::sregex_iterator(t.begin(), t.end(), token); it != std::sregex_iterator(); ++it) ++count[it->str()];
        for (int p = 0; p < paragraphs; ++p) EXPECT_EQ(count["LongWord" + std::to_string(p)], 1) << "LongWord" << p;
        for (int i = 1; i < 60; ++i) EXPECT_EQ(count["Short" + std::to_string(i)], 1) << "Short" << i;
        for (int i = 0; i < 60; ++i) EXPECT_EQ(count["Line" + std::to_string(i)], 1) << "Line" << i;
        return r;
    };
    const Run shorter = run(150), longer = run(1200);
    ASSERT_GT(shorter.pages, 2u);
    ASSERT_GT(longer.pages, 4 * shorter.pages);
    const double each = double(shorter.allocations) / double(shorter.pages), eachLonger = double(longer.allocations) / double(longer.pages);
    EXPECT_LT(eachLonger, 2.5 * each) << shorter.pages << " pages: " << shorter.allocations << " allocations; " << longer.pages
                                    << " pages: " << longer.allocations;
}

// Endnotes kept for the end stand after the last text of the document, or of the first section
// from theirs on that asks for them, once each, in order, their marks leading them; footnotes
// stay on their pages, and an endnote placed on its page by a word of the document stays there.
TEST(EtxFootnotes, EndnotesKeptForTheEndStandAfterTheLastText) {
    auto endnote = [](const std::string& text) { return "{\\super\\chftn}{\\footnote\\ftnalt\\pard\\plain{\\super\\chftn} " + text + "}"; };
    auto body = [&](const std::string& section, int lines, int notedAt) {
        std::string t;
        for (int i = 0; i < lines; ++i)
            t += "\\pard " + section + "Line" + std::to_string(i) + (i == notedAt ? endnote(section + "Endnote") : "") +
                 (i == 1 ? Note(section + "Footnote") : "") + " of the body.\\par ";
        return t;
    };
    struct Case {
        const char* name;
        std::string rtf;
        // Per endnote: the page it stands on (0-based) and the text of the body it follows on it
        // (empty: the note stands in a footnote area, below every body line).
        std::vector<std::tuple<std::string, size_t, std::string>> notes;
        std::string lastMark;
    } cases[] = {
        {"to the document end, over pages", std::string(kHead) + "\\aenddoc\\aftnnrlc " + body("A", 70, 3) + body("B", 5, 2) + "}",
         {{"AEndnote", 1, "BLine4"}, {"BEndnote", 1, "BLine4"}}, "ii"},
        {"no word: the document end", std::string(kHead) + body("A", 10, 2) + "\\pard Last words" + endnote("BEndnote") + "}",
         {{"AEndnote", 0, "Last words"}, {"BEndnote", 0, "Last words"}}, "2"},
        {"beneath the text of its page", std::string(kHead) + "\\aftntj " + body("A", 70, 3) + "}", {{"AEndnote", 0, ""}}, "1"},
        {"to the first section that asks for them", std::string(kHead) + "\\aendnotes " + body("A", 4, 2) + "\\sect\\sectd\\endnhere " +
                                                        body("B", 3, 1) + "\\pard BLast" + "\\sect\\sectd " + body("C", 3, 0) + "}",
         {{"AEndnote", 1, "BLast"}, {"BEndnote", 1, "BLast"}, {"CEndnote", 2, "CLine2"}}, "3"},
    };
    for (const Case& c : cases) {
        const auto pages = OurPages(c.rtf);
        ASSERT_FALSE(pages.empty()) << c.name;
        int32_t previous = -1;
        size_t previousPage = 0;
        for (const auto& [note, page, after] : c.notes) {
            int count = 0;
            for (size_t p = 0; p < pages.size(); ++p) {
                const std::string text = Joined(pages[p]);
                for (size_t at = 0; (at = text.find(note, at)) != std::string::npos; ++at) ++count;
                if (text.find(note + " of the body") != std::string::npos) --count;
            }
            EXPECT_EQ(count, 1) << c.name << ": " << note;
            ASSERT_LT(page, pages.size()) << c.name;
            const int32_t y = YOf(pages[page], " " + note);
            EXPECT_GT(y, 0) << c.name << ": " << note << " not on page " << page + 1;
            if (!after.empty()) {
                // Right under the text it follows, in the order of the marks.
                EXPECT_GT(y, YOf(pages[page], after)) << c.name << ": " << note;
                EXPECT_LT(y, YOf(pages[page], after) + 800) << c.name << ": " << note;
                if (page == previousPage) EXPECT_GT(y, previous) << c.name << ": " << note;
                previous = y, previousPage = page;
            } else {
                for (auto& [x, ly, t] : pages[page])
                    if (t.find("of the body") != std::string::npos) EXPECT_LT(ly, y) << c.name << ": " << t;
            }
        }
        // The footnotes stay on the pages of their marks.
        EXPECT_NE(Joined(pages[0]).find("AFootnote"), std::string::npos) << c.name;
        std::string all;
        for (const auto& p : pages) all += Joined(p);
        EXPECT_NE(all.find(c.lastMark), std::string::npos) << c.name;
    }
}

// A note inside a note's text is laid out with it, not queued for the page: the page goes on
// after the area's copy of it is gone (ASan finds a queue left pointing into that copy).
TEST(EtxFootnotes, ANoteInsideANoteIsNoNoteOfThePage) {
    std::string rtf = std::string(kHead);
    for (int i = 0; i < 60; ++i)
        rtf += "\\pard Line" + std::to_string(i) + (i % 20 == 5 ? Note("Outer {\\super\\chftn}{\\footnote Inner}") : "") + "\\par ";
    const auto pages = OurPages(rtf + "}");
    ASSERT_GE(pages.size(), 2u);
    int outer = 0;
    for (const auto& p : pages) outer += Joined(p).find("Outer") != std::string::npos;
    EXPECT_GE(outer, 1);
}

// A note in a framed paragraph, without paragraph words of its own, goes on with the frame's
// words. Its paragraphs are the note's, no frame's: naming the frame from inside what the
// frame takes, they kept the frame, and with it the document, from ever being freed.
TEST(EtxFootnotes, ANoteInAFramedParagraphIsNoPartOfTheFrame) {
    EtxSource* s = ReadRtf(std::string(kHead) + "\\pard\\phpg\\posx2000\\posy3000\\absw3000 framed{\\footnote x\\par} words\\par"
                                                "\\pard body\\par}");
    ASSERT_TRUE(s);
    EtxObject* note = nullptr;
    for (EtxObject* o = etxobj_FirstChild(s->root); o && !note; o = etxobj_WalkNext(o))
        if (o->kind == kFootnote) note = o;
    ASSERT_TRUE(note && FootnoteOf(note)->text);
    const auto framedNoteParagraphs = [&] {
        int n = 0;
        std::vector<EtxObject*> groups{FootnoteOf(note)->text};
        for (size_t k = 0; k < groups.size(); ++k)
            for (EtxObject* o = etxobj_FirstChild(groups[k]); o; o = o == etxobj_LastChild(groups[k]) ? nullptr : etxobj_Next(o)) {
                if (o->kind == kParagraph && FrameOf(reinterpret_cast<EtxObject*>(EtxParaGetCallerWord(o)))) ++n;
                if (etxobj_FirstChild(o)) groups.push_back(o);
            }
        return n;
    };
    EXPECT_GT(framedNoteParagraphs(), 0);  // as read
    EtxFmtDoc* d = EtxFmtDocCreate(s, 0x32050000u, 1);
    ASSERT_TRUE(d);
    EEL_OBJECT* page = nullptr;
    ASSERT_EQ(EtxFmtDocSheet(d, 0, &page), 1);
    if (page) EEL_DestroyObject(page);
    EXPECT_EQ(framedNoteParagraphs(), 0);
    EtxFmtDocRelease(d);
}

}  // namespace
