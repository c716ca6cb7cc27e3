// The record layer over made files in every record form, over the installed sample files,
// and the field reader over a table of fields.
#include <gtest/gtest.h>

#include "iges_made.h"
#include "utillib.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using igestest::Field8;
using igestest::Memory;
using igestest::Rec;

// Splits parameter text into P records of 64 columns, each pointing back at its entry.
std::vector<std::string> PRecords(const std::string& text, int de, int& seq) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); i += 64) {
        std::string part = text.substr(i, 64);
        // The last slice is usually shorter than 64 characters. Padding it keeps the entry pointer
        // in columns 65 to 72, just ahead of the section letter.
        part.resize(64, ' ');
        // The number advances through the caller's reference, so a second call carries on where
        // the first stopped and the P section stays numbered without gaps across entities.
        out.push_back(Rec(part + Field8(de), 'P', seq++));
    }
    return out;
}

// Records are held without line ends, so that one set of records can be written out in every
// record form and the results compared.
struct Made {
    std::vector<std::string> records;
    std::string Join(const std::string& end, bool blankBeforeT = false) const {
        std::string s;
        for (size_t i = 0; i < records.size(); i++) {
            // The extra line end falls right after the one that closed the record before, which
            // leaves an empty line ahead of the terminate record. With an empty `end` it would add
            // nothing.
            if (blankBeforeT && i + 1 == records.size()) s += end;
            s += records[i] + end;
        }
        return s;
    }
};

// A file of two entities: a line (110) and a copious data point list (106) whose text runs
// over several records.
Made MakeFile(const std::string& global = "") {
    std::string g = global.empty()
                        ? "1H,,1H;,4Hmade,8Hmade.igs,3Hsys,3H1.0,32,38,6,308,15,4Hmade,1.0,2,"
                          "2HMM,1,0.01,15H20270101.000000,0.001,100.0,6Hauthor,3Horg,11,0,"
                          "15H20270101.000000,4Htest;"
                        : global;
    Made m;
    m.records.push_back(Rec("made by the record tests", 'S', 1));
    int gs = 1;
    // The global text is cut at 72 columns wherever that falls, even inside a field, so the reader
    // has to join the records again. gs ends one past the last number used.
    for (size_t i = 0; i < g.size(); i += 72) m.records.push_back(Rec(g.substr(i, 72), 'G', gs++));
    int ps = 1;
    std::vector<std::string> p1 = PRecords("110,1.0,2.0D0,3.,4.5E1,-5,6;", 1, ps);
    std::string copious = "106,1,5";
    for (int i = 0; i < 5; i++) copious += "," + std::to_string(i) + ".5," + std::to_string(i * 10);
    copious += ";";
    std::vector<std::string> p2 = PRecords(copious, 3, ps);
    // Writes the two 80-column records of one directory entry. The parameter pointer is the second
    // field of the first record; the parameter record count and the form are the fourth and fifth
    // fields of the second.
    auto de = [&](int type, int ptr, int count, int form, int seq) {
        m.records.push_back(Rec(Field8(type) + Field8(ptr) + Field8(0) + Field8(1) + Field8(0) +
                                    Field8(0) + Field8(0) + Field8(0) + "00010001",
                                'D', seq));
        m.records.push_back(Rec(Field8(type) + Field8(0) + "        " + Field8(count) +
                                    Field8(form) + "                " + Field8(0) + Field8(0),
                                'D', seq + 1));
    };
    // Two records per entry give the entities the odd sequence numbers 1 and 3, the same numbers
    // PRecords was given as back pointers. The line's text fits in one P record, so the second
    // entity starts at P record 2.
    de(110, 1, int(p1.size()), 0, 1);
    de(106, 1 + int(p1.size()), int(p2.size()), 1, 3);
    m.records.insert(m.records.end(), p1.begin(), p1.end());
    m.records.insert(m.records.end(), p2.begin(), p2.end());
    char t[80];
    // Each count takes a letter and seven columns, a fixed layout that BrokenFilesAreRefused
    // relies on to overwrite one count. gs and ps are the next free numbers, hence the minus one.
    std::snprintf(t, sizeof t, "S%7dG%7dD%7dP%7d", 1, gs - 1, 4, ps - 1);
    m.records.push_back(Rec(t, 'T', 1));
    return m;
}

// Just the two members that locate parameter text are set and the rest is zero, so fields can be
// read without building a directory first.
IgesEntity Entry(int ptr, int count) {
    IgesEntity e{};
    e.ParamPointer = ptr;
    e.ParamLineCount = count;
    return e;
}

// What one read produced, copied into values of its own so that reads of different forms can be
// compared after later reads have replaced the shared section and global tables.
struct Reading {
    int32_t last = 0;
    int32_t recordLength = 0, lineMode = 0;
    std::string units, product;
    std::vector<double> line;
    std::vector<double> copious;
};

Reading Read(const std::string& bytes) {
    Memory m(bytes);
    Reading r;
    r.last = utl_ReadSections(m.handle);
    // A negative result is an error code. The tables are then not consulted, and the other members
    // keep their defaults.
    if (r.last < 0) return r;
    r.recordLength = utl_Sections().RecordLength;
    r.lineMode = utl_Sections().LineMode;
    r.units = utl_Global().UnitsName ? utl_Global().UnitsName : "";
    r.product = utl_Global().SenderProduct ? utl_Global().SenderProduct : "";
    // utl_BeginParameters leaves the reader past the entity type number: the first real read is
    // 1.0, not 110.
    if (utl_BeginParameters(Entry(1, 1)) == 0) {
        for (int i = 0; i < 6; i++) {
            double v = -1;
            utl_ReadRealAlways(&v);
            r.line.push_back(v);
        }
    }
    if (utl_BeginParameters(Entry(2, 2)) == 0) {
        int32_t form = 0, n = 0;
        utl_ReadInt(&form);
        utl_ReadInt(&n);
        IgesPoint2* pts = nullptr;
        EXPECT_EQ(utl_ReadPoint2Array(&pts, n), 0);
        // EXPECT_EQ does not stop the test, so the loop checks the pointer itself in case the
        // array was refused. The array belongs to the caller and goes back through RMM_Free.
        for (int i = 0; pts && i < n; i++) {
            r.copious.push_back(pts[i].x);
            r.copious.push_back(pts[i].y);
        }
        RMM_Free(pts);
    }
    return r;
}

TEST(IgesRecords, EveryRecordFormReadsTheSame) {
    const Made made = MakeFile();
    const Reading lf = Read(made.Join("\n"));
    // The result is the sequence number of the last directory entry: two entities at 1 and 3 give
    // 3.
    ASSERT_EQ(lf.last, 3);
    // The record length counts the line end: 80 columns and one LF make 81. CR LF makes 82, and no
    // line end leaves 80.
    EXPECT_EQ(lf.recordLength, 81);
    EXPECT_EQ(lf.units, "MM");
    EXPECT_EQ(lf.product, "made");
    // The fields mix notations on purpose: 2.0D0 has a D exponent, 4.5E1 is 45, and the integers
    // -5 and 6 are read as reals.
    EXPECT_EQ(lf.line, (std::vector<double>{1.0, 2.0, 3.0, 45.0, -5.0, 6.0}));
    ASSERT_EQ(lf.copious.size(), 10u);
    EXPECT_EQ(lf.copious[8], 4.5);
    EXPECT_EQ(lf.copious[9], 40.0);

    struct Form {
        const char* name;
        std::string bytes;
        int32_t length, lineMode;
    } forms[] = {
        {"CR LF", made.Join("\r\n"), 82, 0},
        {"no line ends", made.Join(""), 80, 0},
        {"empty line before T", made.Join("\n", true), 81, 1},
        {"empty line, CR LF", made.Join("\r\n", true), 82, 1},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        const Reading r = Read(f.bytes);
        EXPECT_EQ(r.last, lf.last);
        EXPECT_EQ(r.recordLength, f.length);
        EXPECT_EQ(r.lineMode, f.lineMode);
        EXPECT_EQ(r.units, lf.units);
        EXPECT_EQ(r.line, lf.line);
        EXPECT_EQ(r.copious, lf.copious);
    }
}

TEST(IgesRecords, BrokenFilesAreRefused) {
    const Made made = MakeFile();
    const std::string lf = made.Join("\n");
    std::string badLetter = lf;
    // Index 72 is column 73 of the first record, where its section letter S stands.
    badLetter[72] = 'X';
    std::string twoT = lf + made.records.back() + "\n";
    std::string hugeCounts = made.Join("");
    // The terminate record's counts must fit in the records present.
    hugeCounts.replace(hugeCounts.size() - 80 + 17, 7, "9999999");
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"LF cut at 70%", lf.substr(0, lf.size() * 7 / 10)},
        {"CR LF cut at 70%", made.Join("\r\n").substr(0, made.Join("\r\n").size() * 7 / 10)},
        {"no line ends cut at 70%", made.Join("").substr(0, made.Join("").size() * 7 / 10)},
        {"cut at a line end", lf.substr(0, lf.size() - 81)},
        {"short line", lf.substr(0, 81) + "short\n" + lf.substr(81)},
        {"unknown letter", badLetter},
        {"two terminate records", twoT},
        {"huge terminate counts", hugeCounts},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory m(c.bytes);
        const int32_t r = utl_ReadSections(m.handle);
        // Either code counts as a refusal; the test does not fix which one a given kind of damage
        // yields.
        EXPECT_TRUE(r == IGES_NOT_IGES || r == IGES_NO_RECORD) << r;
    }
}

TEST(IgesRecords, GlobalDelimitersChange) {
    // The first field defines the delimiter that ends it: 1H takes one character, the semicolon,
    // and the next semicolon already separates. The author holds a comma, which must now be plain
    // text. The parameter records still use commas, so the test stays with the global section.
    const Made made = MakeFile("1H;;1H/;4Hmade;8Hmade.igs;3Hsys;3H1.0;32;38;6;308;15;4Hmade;2.5;"
                               "4;2HIN;1;0.01;15H20270101.000000;0.001;100.0;6Hau,hor;3Horg;11;0;"
                               "15H20270101.000000;4Htest/");
    Memory m(made.Join("\n"));
    ASSERT_EQ(utl_ReadSections(m.handle), 3);
    const IgesGlobal& g = utl_Global();
    EXPECT_STREQ(g.ParamDelimiter, ";");
    EXPECT_STREQ(g.RecordDelimiter, "/");
    EXPECT_EQ(g.ModelScale, 2.5);
    EXPECT_EQ(g.UnitsFlag, 4);
    EXPECT_STREQ(g.UnitsName, "IN");
    EXPECT_STREQ(g.Author, "au,hor");
    EXPECT_STREQ(g.Protocol, "test");
    // The next read starts from the default delimiters again.
    Memory n(MakeFile().Join("\n"));
    ASSERT_EQ(utl_ReadSections(n.handle), 3);
    EXPECT_STREQ(utl_Global().ParamDelimiter, ",");
    EXPECT_STREQ(utl_Global().UnitsName, "MM");
}

TEST(IgesFields, TableOfFields) {
    const std::string text = "3HA,B,1.0D-3,42,,2.5,  7  ,1.5E2,D5,;";
    utl_BeginText(text.data(), int32_t(text.size()));
    char* s = nullptr;
    // The count 3 takes in the comma, so the string is A,B and the field ends at the comma after
    // it.
    utl_ReadString(&s);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "A,B");
    RMM_Free(s);
    double d = 0;
    EXPECT_EQ(utl_NextToken(), IGES_KIND_REAL);
    EXPECT_STREQ(utl_Token(), "1.0E-3");
    EXPECT_EQ(utl_NextToken(), IGES_KIND_INT);
    EXPECT_STREQ(utl_Token(), "42");
    // An empty field leaves the caller's integer as it was, so 99 survives. The next reads show
    // 2.5 cut to 2 and the blanks around 7 ignored.
    int32_t keep = 99;
    utl_ReadInt(&keep);
    EXPECT_EQ(keep, 99);
    utl_ReadInt(&keep);
    EXPECT_EQ(keep, 2);
    utl_ReadInt(&keep);
    EXPECT_EQ(keep, 7);
    utl_ReadReal(&d);
    EXPECT_EQ(d, 150.0);
    EXPECT_EQ(utl_NextToken(), IGES_KIND_REAL);
    EXPECT_STREQ(utl_Token(), "D5");  // a leading D is no exponent
    // Unlike utl_ReadInt, this reader overwrites on an empty field. Starting from 5 makes the
    // written 0 visible.
    d = 5;
    utl_ReadRealAlways(&d);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(utl_NextToken(), IGES_KIND_END);
    EXPECT_EQ(utl_NextToken(), IGES_KIND_END);  // the record delimiter is not passed

    const std::string more = "1.0D-3,2,,4.5,3HX;Y,0H,";
    utl_BeginText(more.data(), int32_t(more.size()));
    utl_ReadRealAlways(&d);
    EXPECT_DOUBLE_EQ(d, 0.001);
    // Every coordinate starts at 9 so that an untouched one would show. The empty second field
    // gives y = 0, and w becomes 1 although the text has no field for it.
    IgesPoint3 p{9, 9, 9, 9};
    utl_ReadPoint3(&p);
    EXPECT_EQ(p.x, 2.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.z, 4.5);
    EXPECT_EQ(p.w, 1.0);
    IgesValue v{};
    utl_ReadValue(&v);
    EXPECT_EQ(v.Kind, IGES_KIND_STRING);
    EXPECT_STREQ(v.Value.S, "X;Y");
    RMM_Free(v.Value.S);
    // A string of count zero comes back as null, not as an allocated empty string.
    utl_ReadString(&s);
    EXPECT_EQ(s, nullptr);
}

TEST(IgesFields, CountsAndStringsAreBoundedByTheText) {
    // A Hollerith count beyond the text ends the string at the text's end.
    const std::string text = "999999999Habc,1";
    utl_BeginText(text.data(), int32_t(text.size()));
    char* s = nullptr;
    utl_ReadString(&s);
    EXPECT_STREQ(s, "abc,1");
    RMM_Free(s);

    const std::string nums = "1,2,3,4;";
    struct Case {
        int32_t count;
        // A count of zero succeeds but yields no array, while a negative count or one the eight
        // characters cannot hold is refused.
        int32_t result;
    } cases[] = {{4, 0}, {-1, IGES_REFUSED}, {2000000000, IGES_REFUSED}, {0, 0}};
    for (const Case& c : cases) {
        utl_BeginText(nums.data(), int32_t(nums.size()));
        // A non-null start value proves that the reader sets the pointer to null itself, on
        // refusal as well as for a count of zero. RMM_Free below depends on that.
        double* a = reinterpret_cast<double*>(1);
        EXPECT_EQ(utl_ReadRealArray(&a, c.count), c.result) << c.count;
        if (c.count == 4) {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a[3], 4.0);
        } else {
            EXPECT_EQ(a, nullptr);
        }
        RMM_Free(a);
    }
    utl_BeginText(nums.data(), int32_t(nums.size()));
    IgesPoint3* p = nullptr;
    EXPECT_EQ(utl_ReadPoint3Array(&p, 3), IGES_REFUSED);  // nine fields in eight characters
    EXPECT_EQ(utl_FieldStatus(), IGES_REFUSED);
}

TEST(IgesFields, LongStringsAndMissingDelimitersStopAtTheSection) {
    // A 300-character Hollerith string over five records, then an entity without its record
    // delimiter: its fields read as empty at the last record.
    std::string longText(300, 'x');
    // The comma inside the string checks that the count, not the delimiter, decides where it ends.
    longText[100] = ',';
    const std::string g = "1H,,1H;,4Hmade,,,,,,,,,,1.0,2,2HMM;";
    Made m;
    m.records.push_back(Rec("", 'S', 1));
    m.records.push_back(Rec(g, 'G', 1));
    int ps = 1;
    auto p1 = PRecords("212,1," + std::to_string(longText.size()) + "H" + longText + ",7;", 1, ps);
    auto p2 = PRecords("110,1,2,3", 3, ps);
    m.records.push_back(Rec(Field8(212) + Field8(1), 'D', 1));
    m.records.push_back(Rec(Field8(212) + Field8(0) + "        " + Field8(int(p1.size())), 'D', 2));
    m.records.push_back(Rec(Field8(110) + Field8(1 + int(p1.size())), 'D', 3));
    m.records.push_back(Rec(Field8(110) + Field8(0) + "        " + Field8(1), 'D', 4));
    m.records.insert(m.records.end(), p1.begin(), p1.end());
    m.records.insert(m.records.end(), p2.begin(), p2.end());
    char t[80];
    std::snprintf(t, sizeof t, "S%7dG%7dD%7dP%7d", 1, 1, 4, ps - 1);
    m.records.push_back(Rec(t, 'T', 1));
    Memory f(m.Join("\n"));
    ASSERT_EQ(utl_ReadSections(f.handle), 3);
    // The entry announces one record while the text fills five (313 characters at 64 each). The
    // string and the 7 after it must still be read whole, without the pointer and sequence columns
    // between records.
    ASSERT_EQ(utl_BeginParameters(Entry(1, 1)), 0);
    int32_t n = 0;
    utl_ReadInt(&n);
    EXPECT_EQ(n, 1);
    char* s = nullptr;
    utl_ReadString(&s);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s), longText);
    RMM_Free(s);
    utl_ReadInt(&n);
    EXPECT_EQ(n, 7);

    ASSERT_EQ(utl_BeginParameters(Entry(1 + int(p1.size()), 1)), 0);
    // Three values are present. The fourth read finds nothing before the section ends and must
    // leave -9 in place.
    int32_t v[4] = {0, 0, 0, -9};
    for (int32_t& x : v) utl_ReadInt(&x);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], -9);
    EXPECT_EQ(utl_NextToken(), IGES_KIND_END);
    // The P section ends at record 6, so a pointer to 99 is reported instead of followed.
    EXPECT_EQ(utl_BeginParameters(Entry(99, 1)), IGES_NO_RECORD);
}

}  // namespace
