// Annotations, bookmarks and blocks: the prefix grammar as a table, the elements it gives,
// the label of a bookmark and a block laid out once for equal parameters.
#include "etxoatn.h"
#include "etxotext.h"
#include "etxostr.h"
#include "etxsrc.h"

#include "etx_reader_util.h"

#include "vx/egf_shapes.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace etx;

TEST(EtxAnnotationText, PrefixGrammar) {
    struct Case {
        const char* text;
        int form, marker, number;
        const char* shown;  // the text word, or the icon's absence of one
        const char* rest;
    } cases[] = {
        {"@@#12", 0, 2, 12, "", ""},
        {"@@.#7\r\nmore", 0, 0, 7, "", "more"},
        {"@@<'name\r\nsecond line", 1, 1, 0, "name", "second line"},
        {"@@>\x92quoted\nrest", 1, 2, 0, "quoted", "rest"},
        {"plain note", 2, 0, 0, "plain note", ""},
        {"@@neither form", 2, 0, 0, "@@neither form", ""},
        {"@@", 2, 0, 0, "@@", ""},  // not longer than the prefix
        {" \r\n\t ", 2, 0, 0, "", ""},
        {"", 2, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EtxAnnotationText t;
        etxoatn_Parse(c.text, int32_t(std::strlen(c.text)), "@@", 2, &t);
        EXPECT_EQ(t.form, c.form);
        EXPECT_EQ(t.marker, c.marker);
        EXPECT_EQ(t.number, c.number);
        EXPECT_EQ(std::string(t.text ? t.text : "", size_t(t.length)), c.shown);
        EXPECT_EQ(std::string(t.rest ? t.rest : "", size_t(t.restLength)), c.rest);
    }
}

struct Content {
    EtxSource* src = etxtest::ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24 x\\par}");
    EtxObject* font = nullptr;
    Content() {
        for (EtxObject* o = etxobj_FirstChild(src->root); o && o != src->root; o = etxobj_WalkNext(o))
            if (o->kind == kTextRun) {
                font = etxobj_GetFont(o);
                break;
            }
    }
    ~Content() { EtxSrcDestroy(src); }
    EtxObject* Group(const std::vector<std::string>& runs) {
        EtxObject* g = etxgroup_Create();
        for (const std::string& r : runs) etxobj_AppendChild(g, EtxTextRunCreate(r.data(), int32_t(r.size()), font, 0));
        return g;
    }
};

TEST(EtxAnnotation, ElementsByForm) {
    Content c;
    ASSERT_TRUE(c.font);
    etxoatn_SetPrefix("@@");
    struct Case {
        std::vector<std::string> runs;
        int kind;  // 0 none, 1 hotspot group, 2 annotation element
        const char* hotspot;
    } cases[] = {
        {{"@@#12"}, 1, ""},
        {{"@@<'name\r\n", "second line"}, 1, "second line"},
        {{"no prefix here"}, 2, nullptr},
        {{"  ", "\r\n"}, 0, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.runs[0]);
        EtxObject* a = etxoatn_Create(nullptr, nullptr, c.Group(k.runs), 3, 0);
        ASSERT_TRUE(a);
        EEL_OBJECT* e = etxoatn_Element(a);
        if (k.kind == 0) EXPECT_EQ(e, nullptr);
        if (k.kind == 1) {
            ASSERT_TRUE(e);
            EXPECT_EQ(EGF_GetObjectClass(e), EEL_CLASS_GROUP);
            EXPECT_NE(EEL_GROUP_HOT(e->u.group.groupFlags), 0u);
        }
        if (k.kind == 2) {
            ASSERT_TRUE(e);
            EXPECT_EQ(EGF_GetObjectClass(e), EEL_CLASS_ANNOTATION);
        }
        // Built once: the same element until the layout is reset.
        EXPECT_EQ(etxoatn_Element(a), e);
        EtxObject* copy = etxobj_Copy(a);
        ASSERT_TRUE(copy);
        EXPECT_EQ(etxoatn_Element(copy) == nullptr, e == nullptr);
        etxobj_Release(copy);
        etxobj_Release(a);
    }
    etxoatn_SetPrefix(nullptr);
}

// The reader's bookmarks and annotations share their kinds with the layout's own: once a
// document holding them has been read, the layout's objects still copy and let go of what they hold.
TEST(EtxAnnotation, ReadBookmarksAndAnnotationsLeaveTheLayoutsOwnWhole) {
    EtxSource* read = etxtest::ReadRtf("{\\rtf1 a{\\*\\bkmkstart mark}b{\\*\\bkmkend mark}"
                                       "{\\*\\atnid JD}\\chatn{\\*\\annotation \\pard note}c\\par}");
    ASSERT_TRUE(read);
    EtxSrcDestroy(read);
    Content c;
    etxoatn_SetPrefix("@@");
    int32_t before = 0, allocations = 0, peak = 0;
    RMM_GetRMMStatistics(&before, &allocations, &peak, nullptr, nullptr);
    for (int round = 0; round < 2; ++round) {
        EtxObject* a = etxoatn_Create(nullptr, nullptr, c.Group({"@@#12"}), 3, 0);
        ASSERT_TRUE(a);
        ASSERT_TRUE(etxoatn_Element(a));
        EtxObject* copy = etxobj_Copy(a);
        ASSERT_TRUE(copy) << "the layout's annotation is copied by its own routine";
        EXPECT_TRUE(etxoatn_Element(copy));
        etxobj_Release(copy);
        etxobj_Release(a);
        EtxObject* b = etxobkmk_Create(0, EtxStringCreateText("mark", 4));
        ASSERT_TRUE(b);
        ASSERT_TRUE(etxobj_Routines()[kBookmark].getStdObj(b, 0, nullptr));
        EtxObject* bc = etxobj_Copy(b);
        ASSERT_TRUE(bc);
        etxobj_Release(bc);
        etxobj_Release(b);
    }
    int32_t after = 0;
    RMM_GetRMMStatistics(&after, &allocations, &peak, nullptr, nullptr);
    EXPECT_EQ(after, before) << "their texts, formats and elements are let go";
    etxoatn_SetPrefix(nullptr);
}

// The reader's marks are no layout objects: asked for their box, element or drawing they have
// none, rather than the layout's routines reading the larger body of theirs (a mark in a list
// number's text was measured so, past its end).
TEST(EtxAnnotation, ReadMarksHaveNoBoxElementOrDrawing) {
    EtxSource* read = etxtest::ReadRtf("{\\rtf1 a{\\*\\bkmkstart mark}b{\\*\\bkmkend mark}"
                                       "{\\*\\atnid JD}\\chatn{\\*\\annotation \\pard note}c\\par}");
    ASSERT_TRUE(read);
    int marks = 0;
    for (EtxObject* o = etxobj_FirstChild(read->root); o; o = etxobj_WalkNext(o)) {
        if (o->kind != kAnnotation && o->kind != kBookmark) continue;
        ++marks;
        const EtxBox* box = etxobj_GetBox(o);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->width, 0);
        EXPECT_EQ(box->ascent, 0);
        EXPECT_FALSE(etxobj_GetStdObj(o, 0, nullptr));
        EXPECT_EQ(etxobj_Render(o, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        etxobj_ResetLayout(o);
    }
    EXPECT_EQ(marks, 3);
    EtxSrcDestroy(read);
}

TEST(EtxBookmarkAndBlock, LabelsAndLayoutOnce) {
    Content c;
    EtxObject* b = etxobkmk_Create(0, EtxStringCreateText("mark", 4));
    ASSERT_TRUE(b);
    EEL_OBJECT* label = static_cast<EEL_OBJECT*>(etxobj_Routines()[kBookmark].getStdObj(b, 0, nullptr));
    ASSERT_TRUE(label);
    EXPECT_EQ(etxobj_Routines()[kBookmark].getStdObj(b, 0, nullptr), label);
    etxobj_Release(b);

    EtxSource* s = etxtest::ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24 "
                                    "one two three\\par four five\\par}");
    ASSERT_TRUE(s);
    EtxObject* block = etxobloc_Create(etxobj_Clone(s->root));
    ASSERT_TRUE(block);
    uint8_t params[kBlockParamBytes] = {1, 2, 3};
    ASSERT_EQ(etxobloc_SetParams(block, params), 0);
    ASSERT_EQ(etxobloc_Layout(block, 4000, 1, 1), 0);
    EXPECT_EQ(etxobloc_LaidOut(block), 1);
    EXPECT_TRUE(etxobj_Routines()[kBlock].getStdObj(block, 0, nullptr));
    // Two paragraphs of one line each, at least.
    EXPECT_GT(etxobj_Routines()[kBlock].getBox(block)->ascent, 400);
    // Equal parameters keep the block laid out; others ask for a new layout.
    ASSERT_EQ(etxobloc_SetParams(block, params), 0);
    EXPECT_EQ(etxobloc_LaidOut(block), 1);
    params[5] = 9;
    ASSERT_EQ(etxobloc_SetParams(block, params), 0);
    EXPECT_EQ(etxobloc_LaidOut(block), 0);
    etxobj_Release(block);
    EtxSrcDestroy(s);
}

}  // namespace
