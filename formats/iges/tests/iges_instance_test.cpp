// The annotation, definition and instance records whose layout hangs on the form, the
// counts they take from the file, and entities read whole through the directory: trailing
// pointer groups and attribute tables laid out by their definitions.
#include <gtest/gtest.h>

#include "annorec.h"
#include "defnrec.h"
#include "getlib.h"
#include "iges_made.h"
#include "instrec.h"
#include "utillib.h"

#include <string>
#include <vector>

namespace {

// Holds one record for the length of a scope. The form is set before the reader runs because it
// selects the layout, and the destructor skips the release when a failed read left Params null.
struct Read {
    IgesEntity e{};
    int32_t answer = 0;
    Read(int32_t type, int32_t form, const std::string& text) {
        e.Type = type;
        e.Form = form;
        utl_BeginText(text.data(), int32_t(text.size()));
        answer = gtl_ReaderFor(type)(&e);
    }
    ~Read() {
        if (e.Params) gtl_ReleaseFor(e.Type)(&e);
    }
    template <class T>
    const T& As() const {
        // The cast is unchecked: T must be the record of the type that was read, and Params must
        // not be null.
        return *static_cast<const T*>(e.Params);
    }
};

// A null list becomes an empty vector, so a list that was not filled fails its comparison instead
// of being dereferenced.
std::vector<int32_t> Ints(const int32_t* p, int32_t n) { return p ? std::vector<int32_t>(p, p + n) : std::vector<int32_t>{}; }

TEST(IgesInstances, AssociativityFormsFillTheirLists) {
    {
        // Both counts come first, then the lists back to back: two entries for A, five for B.
        Read r(402, 3, "2,5,11,13,21,23,25,27,29;");
        ASSERT_EQ(r.answer, 1);
        const auto& a = r.As<IgesAssoc402>();
        EXPECT_EQ(Ints(a.A, a.Ints[0]), (std::vector<int32_t>{11, 13}));
        EXPECT_EQ(Ints(a.B, a.Ints[1]), (std::vector<int32_t>{21, 23, 25, 27, 29}));
    }
    {
        Read r(402, 2, "2,2Hab,5,2Hcd,7;");
        const auto& a = r.As<IgesAssoc402>();
        EXPECT_STREQ(a.S[1], "cd");
        EXPECT_EQ(a.A[1], 7);
    }
    {
        // Here the second count follows the first list: one block of five (3, 1, 2, 3, 4), spread
        // over A to E, then the count 2 and its entries 8 and 9.
        Read r(402, 4, "1,3,1,2,3,4,2,8,9;");
        const auto& a = r.As<IgesAssoc402>();
        EXPECT_EQ((std::vector<int32_t>{a.A[0], a.B[0], a.C[0], a.D[0], a.E[0]}), (std::vector<int32_t>{3, 1, 2, 3, 4}));
        EXPECT_EQ(Ints(a.F, a.Ints[1]), (std::vector<int32_t>{8, 9}));
    }
    {
        Read r(402, 5, "1,3,1.,2.,3.,7,2,9;");
        const auto& a = r.As<IgesAssoc402>();
        EXPECT_EQ(a.P[0].z, 3.0);
        EXPECT_EQ((std::vector<int32_t>{a.A[0], a.B[0], a.C[0], a.D[0]}), (std::vector<int32_t>{3, 7, 2, 9}));
    }
    {
        // The flow form: the header's counts give the lengths of the six lists.
        Read r(402, 18, "1,1,2,0,1,1,1,5,6,10,20,21,4Hflow,30,40;");
        // Nine header integers, of which the second to seventh (1, 2, 0, 1, 1, 1) are the list
        // lengths. So 10 goes to the first list, 20 and 21 to B, nothing to C, then the name, 30,
        // and 40 to E. The 5 and 6 that close the header are values, not lengths.
        ASSERT_EQ(r.answer, 1);
        const auto& a = r.As<IgesAssoc402>();
        EXPECT_EQ(a.Ints[8], 6);
        EXPECT_EQ(Ints(a.B, 2), (std::vector<int32_t>{20, 21}));
        EXPECT_EQ(a.C, nullptr);
        EXPECT_STREQ(a.S[0], "flow");
        EXPECT_EQ(a.E[0], 40);
    }
    {
        Read r(402, 6, "2,5,2Hxy;");
        const auto& a = r.As<IgesAssoc402>();
        // This form comes back as tagged values; Kind says which member of Value may be read.
        EXPECT_EQ(a.V[0].Kind, IGES_KIND_INT);
        EXPECT_EQ(a.V[0].Value.I, 5);
        EXPECT_STREQ(a.V[1].Value.S, "xy");
    }
}

TEST(IgesInstances, PropertyFormsFillTheirSlots) {
    {
        Read r(406, 31, "4,1.,2.,3.,4.,5.,6.,7.,8.;");
        const auto& p = r.As<IgesProperty406>();
        EXPECT_EQ(p.P[3].x, 7.0);
        EXPECT_EQ(p.P[3].y, 8.0);
    }
    {
        // Each row interleaves its columns as number, text, number, text, so the rows are 1, a, 2,
        // b and 3, c, 4, d.
        Read r(406, 24, "2,2,1,1Ha,2,1Hb,3,1Hc,4,1Hd;");
        const auto& p = r.As<IgesProperty406>();
        EXPECT_EQ(Ints(p.A1, 2), (std::vector<int32_t>{1, 3}));
        EXPECT_EQ(Ints(p.A2, 2), (std::vector<int32_t>{2, 4}));
        EXPECT_STREQ(p.C1[1], "c");
        EXPECT_STREQ(p.C2[0], "b");
    }
    {
        // Each value is preceded by its type code: 1 before the integer 5, and 3 before the
        // string. W has no tag of its own, so the code decides which member is valid.
        Read r(406, 27, "3,4Hname,2,1,5,3,3Hxyz;");
        const auto& p = r.As<IgesProperty406>();
        EXPECT_STREQ(p.S[0], "name");
        EXPECT_EQ(p.W[0].I, 5);
        EXPECT_STREQ(p.W[1].S, "xyz");
    }
    {
        Read r(406, 11, "6,1,2,1,7,8,1.5,2.5,3.5,4.5;");
        const auto& p = r.As<IgesProperty406>();
        EXPECT_EQ(p.A2[0], 8);
        // The two real lists follow one another; if they were interleaved, B1[1] would be 3.5.
        EXPECT_EQ(p.B1[1], 2.5);
        EXPECT_EQ(p.B2[1], 4.5);
    }
    {
        Read r(406, 4711, "2,5,1.5;");
        const auto& p = r.As<IgesProperty406>();
        // The decimal point makes 1.5 a real, where the 5 before it would be an integer.
        EXPECT_EQ(p.V[1].Kind, IGES_KIND_REAL);
        EXPECT_EQ(p.V[1].Value.R, 1.5);
    }
}

TEST(IgesInstances, DefinitionsDrawingsAndNotesByForm) {
    {
        Read r(404, 1, "1,7,1.,2.,0.5,2,11,12;");
        const auto& d = r.As<IgesDrawing404>();
        EXPECT_EQ(d.Views[0].Angle, 0.5);
        EXPECT_EQ(Ints(d.Annotations, d.M), (std::vector<int32_t>{11, 12}));
    }
    {
        // The same type with two layouts: form 1 ends in a spacing and a scale, while form 2 is a
        // count, that many lengths and a pattern string.
        Read one(304, 1, "3,9,2.5,1.5;"), two(304, 2, "2,1.,2.,2H11;");
        EXPECT_EQ(one.As<IgesLineFont304>().Scale, 1.5);
        EXPECT_EQ(two.As<IgesLineFont304>().Lengths[1], 2.0);
        EXPECT_STREQ(two.As<IgesLineFont304>().Pattern, "11");
    }
    {
        // In form 2 a pointer follows each value, so the pairs are 1.5 with 9 and 2.5 with 10.
        Read r(322, 2, "4Hattr,1,1,5,2,2,1.5,9,2.5,10;");
        const auto& t = r.As<IgesAttrTableDef322>();
        ASSERT_EQ(t.N, 1);
        EXPECT_EQ(t.Attributes[0].Values[1].R, 2.5);
        EXPECT_EQ(t.Attributes[0].Pointers[1], 10);
    }
    {
        Read r(302, 0, "1,1,2,2,110,126;");
        EXPECT_EQ(Ints(r.As<IgesAssocDef302>().Classes[0].Types, 2), (std::vector<int32_t>{110, 126}));
    }
    {
        Read r(213, 0, "10.,5.,1,1.,2.,3.,0.5,4.,5.,6.,1,3,2.,3.,0.,1.,1,0.,4Hctrl,3,2.,3.,1001,1.5,0.,0,0,"
                       "7.,8.,9.,3Habc;");
        const auto& n = r.As<IgesNewNote213>();
        EXPECT_EQ(n.Rotation.x, 0.5);
        EXPECT_EQ(n.BaseZ, 6.0);
        ASSERT_EQ(n.N, 1);
        EXPECT_STREQ(n.Strings[0].Control, "ctrl");
        EXPECT_EQ(n.Strings[0].FontCode, 1001);
        EXPECT_EQ(n.Strings[0].Start.z, 9.0);
        EXPECT_STREQ(n.Strings[0].Text, "abc");
    }
    {
        // Equal text under two forms: a trailing field that the form does not have is left unread,
        // and its member keeps its empty value.
        Read zero(218, 0, "3,4,5;"), one(218, 1, "3,4,5;");
        EXPECT_EQ(zero.As<IgesOrdinate218>().Leader, 0);
        EXPECT_EQ(one.As<IgesOrdinate218>().Leader, 5);
        Read external(416, 0, "5Ha.igs,3Hsym;"), plain(416, 1, "5Ha.igs,3Hsym;");
        EXPECT_STREQ(external.As<IgesExternal416>().Name, "sym");
        EXPECT_EQ(plain.As<IgesExternal416>().Name, nullptr);
    }
}

TEST(IgesInstances, CountsTheTextCannotHoldHangNothing) {
    // The bad count sits at different depths: first in the text, inside a nested entry (322), or
    // after strings and numbers that were already read (406 form 30). In the later cases a
    // part-built record has to be given up too. Negative counts (316, 420) must fail like the huge
    // ones.
    struct Case {
        int32_t type, form;
        const char* text;
    } cases[] = {
        {208, 0, "0.,0.,0.,0.,1,99999,1;"},      {214, 0, "99999,1.,1.,0.,0.,0.;"},
        {228, 0, "1,1,2,2147483647,1;"},          {302, 0, "2147483647,1;"},
        {316, 0, "-1;"},                           {322, 1, "1Ha,1,1,1,1,99999,1;"},
        {402, 3, "2,99999,1,2;"},                  {402, 18, "1,1,2147483647,0,0,0,0,0,0,1;"},
        {402, 4, "99999,1;"},                      {402, 21, "1,99999,0,0,1.;"},
        {404, 0, "99999,1;"},                      {406, 24, "1,99999,1;"},
        {406, 27, "1,1Hn,2147483647,1;"},         {406, 30, "1,1,1,1,1Ha,1,1.,1,1,1,1,1.,99999,1;"},
        {412, 0, "1,1.,0.,0.,0.,1,1,1.,1.,0.,99999,0,1;"}, {420, 0, "1,0.,0.,0.,1.,1.,1.,0,1Ha,0,-7;"},
    };
    for (const Case& c : cases) {
        Read r(c.type, c.form, c.text);
        EXPECT_EQ(r.answer, 0) << c.type << " form " << c.form;
        EXPECT_EQ(r.e.Params, nullptr) << c.type << " form " << c.form;
    }
}

// Members initialise in the order declared, which matters here: the bytes must exist before m
// opens them, and m must be open before last is read through its handle. The destructor body frees
// the directory before m closes.
struct FileRead {
    std::string bytes;
    igestest::Memory m;
    int32_t last;
    explicit FileRead(const std::vector<igestest::MadeEntity>& es)
        : bytes(igestest::MadeFile(es)), m(bytes), last(utl_ReadSections(m.handle)) {
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(gtl_BuildDirectory(last), 0);
    }
    ~FileRead() { gtl_FreeDirectory(last); }
};

TEST(IgesInstances, EntitiesReadWholeWithTheirGroupsAndTables) {
    // Entities get the sequence numbers 1, 3, 5, 7, 9 and 11. A negative structure field points at
    // a directory entry, so -1 names the definition at 1, which describes two attributes: one
    // integer, then two strings.
    FileRead f({
        {322, 1, 0, "4Hattr,1,2,5,1,1,42,7,3,2,1Ha,1Hb;"},
        {422, 1, -1, "2,9,2Hxy,2Hzw,8,2Hpq,2Hrs;"},
        {422, 0, -3, "1,2;"},                    // names itself
        {110, 0, 0, "0.,0.,0.,1.,1.,1.,1,3,2,5,7;"},
        {422, 1, -7, "1,2;"},                    // names a line
        {422, 1, -1, "99999999,1;"},             // more rows than the text holds
    });
    ASSERT_EQ(f.last, 11);
    IgesEntity e{};
    gtl_ReadEntity(3, &e);
    ASSERT_NE(e.Params, nullptr);
    const auto& t = *static_cast<IgesAttrTable422*>(e.Params);
    // The table's text has no layout of its own. By the definition each row takes three fields, so
    // "9,xy,zw" is row 0 and "8,pq,rs" row 1, indexed as row, attribute, value.
    ASSERT_EQ(t.N, 2);
    ASSERT_EQ(t.RowCount, 2);
    EXPECT_EQ(t.Rows[0][0].Values[0].I, 9);
    EXPECT_STREQ(t.Rows[0][1].Values[1].S, "zw");
    EXPECT_EQ(t.Rows[1][0].Values[0].I, 8);
    EXPECT_STREQ(t.Rows[1][1].Values[0].S, "pq");
    gtl_ReleaseEntity(&e);

    // The structure fields here lead to entry 3, a 422 table, and entry 7, a line. Neither is a
    // 322 definition, so the record exists but has no rows.
    for (int32_t seq : {5, 9}) {
        gtl_ReadEntity(seq, &e);
        ASSERT_NE(e.Params, nullptr) << seq;
        EXPECT_EQ(static_cast<IgesAttrTable422*>(e.Params)->RowCount, 0) << seq;
        gtl_ReleaseEntity(&e);
    }
    // With a proper definition but 99999999 rows of three fields, the read is refused outright,
    // unlike the two above.
    gtl_ReadEntity(11, &e);
    EXPECT_EQ(e.Params, nullptr);

    gtl_ReadEntity(7, &e);
    ASSERT_NE(e.Params, nullptr);
    // After the line's six coordinates come two counted groups: "1,3" is one associativity, and
    // "2,5,7" two properties.
    EXPECT_EQ(Ints(e.Assocs, e.AssocCount), (std::vector<int32_t>{3}));
    EXPECT_EQ(Ints(e.Props, e.PropCount), (std::vector<int32_t>{5, 7}));
    gtl_ReleaseEntity(&e);
    // Releasing the whole entity clears the pointer groups as well as the record.
    EXPECT_EQ(e.Props, nullptr);
}

}  // namespace
