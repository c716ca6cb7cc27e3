// The geometric parameter records: made fields for the counted arrays and the matrix's
// flatness, and the installed samples beside an independent reading of their fields.
#include <gtest/gtest.h>

#include "files.h"
#include "annorec.h"
#include "breprec.h"
#include "defnrec.h"
#include "instrec.h"
#include "geomrec.h"
#include "getlib.h"
#include "iges_made.h"
#include "utillib.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads one entity's parameters, given as text after the type field.
int32_t ReadText(int32_t type, const std::string& text, IgesEntity* e) {
    *e = IgesEntity{};
    // The reset above leaves Form at 0 and drops whatever Params held, so a caller must release a
    // record before reusing its entity. The text stays alive until the reader returns, since both
    // run inside this call.
    e->Type = type;
    utl_BeginText(text.data(), int32_t(text.size()));
    return gtl_ReaderFor(type)(e);
}

TEST(IgesGeometry, CountedArraysAndMatrices) {
    IgesEntity e;
    // K = 3 and M = 2 set the lengths: K + M + 2 = 7 knots (0, 0, 0, .5, 1, 1, 1), K + 1 = 4
    // weights and 4 points, then the range 0 to 1 and the normal (0, 0, 1). A count off by one
    // would shift every later field, which is why the last element of each list is checked.
    ASSERT_EQ(ReadText(126, "3,2,0,0,1,0,0.,0.,0.,.5,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,2.,0.,0.,"
                            "3.,1.,0.,0.,1.,0.,0.,1.;", &e), 1);
    auto* c = static_cast<IgesBSpline126*>(e.Params);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Knots[3], 0.5);
    EXPECT_EQ(c->Knots[6], 1.0);
    EXPECT_EQ(c->Weights[3], 1.0);
    EXPECT_EQ(c->Points[3].x, 3.0);
    EXPECT_EQ(c->Points[3].y, 1.0);
    // The text gives three coordinates per point, so w is filled in by the reader and not taken
    // from a point field.
    EXPECT_EQ(c->Points[3].w, 1.0);
    EXPECT_EQ(c->Range.y, 1.0);
    EXPECT_EQ(c->Normal.z, 1.0);
    gtl_ReleaseFor(126)(&e);
    EXPECT_EQ(e.Params, nullptr);

    // Counts the text cannot hold hang nothing.
    for (const char* huge : {"2000000000,2,0,0,1,0,1.,2.;", "-4,2,0,0,1,0;", "3,2147483647,0,0,1,0;"}) {
        // The first asks for two billion knots. The second has K + M + 2 = 0 knots but K + 1 = -3
        // points. In the third, K + M + 2 runs past the largest 32-bit integer, so a length worked
        // out in that width would wrap.
        EXPECT_EQ(ReadText(126, huge, &e), 0) << huge;
        EXPECT_EQ(e.Params, nullptr);
    }
    // Each knot list would need 1000002 entries, and the net 1000000 * 1000000 points, a product
    // that does not fit 32 bits.
    EXPECT_EQ(ReadText(128, "999999,999999,1,1,0,0,0,0,0,1.;", &e), 0);
    EXPECT_EQ(ReadText(106, "3,1000000000,1.,2.;", &e), 0);

    // The leading flag picks the layout. Flag 1 is a shared Z, here 7.5, followed by pairs, so the
    // third pair is (5, 6). Flag 3, further down, has no shared Z and takes six numbers per entry:
    // a point, then its vector.
    ASSERT_EQ(ReadText(106, "1,3,7.5,1.,2.,3.,4.,5.,6.;", &e), 1);
    auto* cd = static_cast<IgesCopious106*>(e.Params);
    EXPECT_EQ(cd->Z, 7.5);
    EXPECT_EQ(cd->Points2[2].y, 6.0);
    gtl_ReleaseFor(106)(&e);
    ASSERT_EQ(ReadText(106, "3,2,1.,2.,3.,0.,0.,1.,4.,5.,6.,1.,0.,0.;", &e), 1);
    cd = static_cast<IgesCopious106*>(e.Params);
    EXPECT_EQ(cd->Points3[1].x, 4.0);
    EXPECT_EQ(cd->Vectors[1].x, 1.0);
    EXPECT_EQ(cd->Vectors[0].z, 1.0);
    gtl_ReleaseFor(106)(&e);

    // The twelve numbers are three rows of rotation and shift. The first case turns about z and
    // moves by (5, 2, 0), which keeps the plane z = 0. The others break flatness in one way each:
    // a shift of 5 in z, a z scale of 0.5, and y exchanged with z.
    struct Matrix {
        const char* text;
        int32_t flat;
    } matrices[] = {
        {"0.,-1.,0.,5.,1.,0.,0.,2.,0.,0.,1.,0.;", 1},
        {"1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,5.;", 0},
        {"1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,0.5,0.;", 0},
        {"1.,0.,0.,0.,0.,0.,1.,0.,0.,1.,0.,0.;", 0},
    };
    for (const Matrix& m : matrices) {
        // The flag is shared state that reading a matrix can clear, so it is set before each case.
        // Otherwise one tilted matrix would decide the answer for those after it.
        gtl_FlatFlag() = 1;
        ASSERT_EQ(ReadText(124, m.text, &e), 1);
        EXPECT_EQ(gtl_FlatFlag(), m.flat) << m.text;
        auto* r = static_cast<IgesMatrix124*>(e.Params);
        // The file holds three rows; the fourth is supplied by the reader.
        EXPECT_EQ(r->M[3][3], 1.0);
        gtl_ReleaseFor(124)(&e);
    }
    // The last matrix left the flag at 0; put it back for whatever reads next.
    gtl_FlatFlag() = 1;

    // Analytic surfaces read their reference direction in form 1 only.
    struct Surface {
        // Field order differs by type: 192 gives location, axis, radius, while 196 gives location,
        // radius, axis. For 196 the axis too depends on the form, so form 0 of "3,2.5,5,9" stops
        // after 2.5 and leaves both Axis and Reference at 0.
        int32_t type, form;
        const char* text;
        IgesAnalytic19x want;
    } surfaces[] = {
        {192, 0, "3,5,2.5,9;", {3, 5, 2.5, 0, 0}},
        {192, 1, "3,5,2.5,9;", {3, 5, 2.5, 0, 9}},
        {194, 1, "3,5,2.5,0.5,9;", {3, 5, 2.5, 0.5, 9}},
        {196, 0, "3,2.5,5,9;", {3, 0, 2.5, 0, 0}},
        {196, 1, "3,2.5,5,9;", {3, 5, 2.5, 0, 9}},
        {190, 1, "3,5,9;", {3, 5, 0, 0, 9}},
    };
    for (const Surface& c : surfaces) {
        e = IgesEntity{};
        e.Type = c.type;
        e.Form = c.form;
        // The temporary string serves to measure the length; the pointer handed over is the
        // literal's own, which is still valid when the reader runs in the next statement.
        utl_BeginText(c.text, int32_t(std::string(c.text).size()));
        ASSERT_EQ(gtl_ReaderFor(c.type)(&e), 1);
        auto* r = static_cast<IgesAnalytic19x*>(e.Params);
        EXPECT_EQ(r->Location, c.want.Location) << c.type << " " << c.form;
        EXPECT_EQ(r->Axis, c.want.Axis) << c.type << " " << c.form;
        EXPECT_EQ(r->Radius, c.want.Radius) << c.type << " " << c.form;
        EXPECT_EQ(r->Second, c.want.Second) << c.type << " " << c.form;
        EXPECT_EQ(r->Reference, c.want.Reference) << c.type << " " << c.form;
        gtl_ReleaseFor(c.type)(&e);
    }
    // N = 1 gives two breaks, 0 and 1, then N + 1 groups of twelve coefficients, the last being
    // the terminal group. Within a group the file lists four for x, four for y and four for z,
    // while Coefs is indexed by 4 * group + power. So 1 to 4 are the x values of Coefs[0] to
    // Coefs[3], and 5 to 8 their y values.
    ASSERT_EQ(ReadText(112, "3,3,3,1,0.,1.,1.,2.,3.,4.,5.,6.,7.,8.,9.,10.,11.,12.,13.,14.,15.,16.,17.,18.,"
                            "19.,20.,21.,22.,23.,24.;", &e), 1);
    auto* sp = static_cast<IgesSpline112*>(e.Params);
    EXPECT_EQ(sp->Breaks[1], 1.0);
    EXPECT_EQ(sp->Coefs[1].x, 2.0);   // BX
    EXPECT_EQ(sp->Coefs[1].y, 6.0);   // BY
    EXPECT_EQ(sp->Coefs[7].z, 24.0);  // the terminal group's DZ
    gtl_ReleaseFor(112)(&e);
    EXPECT_EQ(ReadText(141, "1,1,5,100000,7,1,2,3,4;", &e), 0);
    // Two entries with counts of their own: curve 7, sense 1, two pointers 3 and 4; then curve 8,
    // sense 2, none. A count of zero leaves the inner list null, and the release has to cope with
    // that.
    ASSERT_EQ(ReadText(141, "1,1,5,2,7,1,2,3,4,8,2,0;", &e), 1);
    auto* b = static_cast<IgesBoundary141*>(e.Params);
    EXPECT_EQ(b->Curves[0].Curves[1], 4);
    EXPECT_EQ(b->Curves[1].Sense, 2);
    EXPECT_EQ(b->Curves[1].Curves, nullptr);
    gtl_ReleaseFor(141)(&e);
    // An answer of 1 does not promise a record: this type succeeds with Params still null, so
    // callers must test the pointer as well.
    EXPECT_EQ(ReadText(138, "1,2;", &e), 1);
    EXPECT_EQ(e.Params, nullptr);
}

TEST(IgesAnnotation, DefaultsAndCountedEntries) {
    IgesEntity e;
    // The second string leaves its font and slant fields empty, which yields font 1 and an upright
    // slant of pi / 2. An empty field still takes its place, or the start point would be read from
    // the wrong fields.
    ASSERT_EQ(ReadText(212, "2,3,1.,2.,5,0.5,0.,0,0,1.,2.,0.,3Habc,2,1.,2.,,,0.,0,0,4.,5.,0.,2Hde;", &e), 1);
    auto* n = static_cast<IgesNote212*>(e.Params);
    EXPECT_EQ(n->Strings[0].Font, 5);
    EXPECT_EQ(n->Strings[0].Slant, 0.5);
    EXPECT_STREQ(n->Strings[0].Text, "abc");
    EXPECT_EQ(n->Strings[1].Font, 1);
    EXPECT_EQ(n->Strings[1].Slant, 1.570796327);
    EXPECT_EQ(n->Strings[1].Start.x, 4.0);
    EXPECT_STREQ(n->Strings[1].Text, "de");
    gtl_ReleaseFor(212)(&e);
    EXPECT_EQ(ReadText(212, "99999,3,1.;", &e), 0);

    // The empty field after the spacing 2.5 is the angle, which defaults to pi / 4.
    ASSERT_EQ(ReadText(230, "7,1,0.,0.,0.,2.5,,2,11,13;", &e), 1);
    auto* h = static_cast<IgesSectioned230*>(e.Params);
    EXPECT_EQ(h->Angle, 0.7853981635);
    EXPECT_EQ(h->Islands[1], 13);
    gtl_ReleaseFor(230)(&e);

    ASSERT_EQ(ReadText(410, "1,,3,5,7,9,11,13;", &e), 1);
    auto* v = static_cast<IgesView410*>(e.Params);
    EXPECT_EQ(v->Scale, 1.0);
    EXPECT_EQ(v->Planes[5], 13);
    gtl_ReleaseFor(410)(&e);
    // An empty scale stays 0 here, while the empty scale of the 410 view above becomes 1: the
    // default belongs to the record, not to the field reader.
    ASSERT_EQ(ReadText(408, "5,1.,2.,3.,;", &e), 1);
    EXPECT_EQ(static_cast<IgesSubfigure408*>(e.Params)->Scale, 0.0);
    gtl_ReleaseFor(408)(&e);

    // The first edge ends with a count of 1 and the pair 1, 9; the second, "0,3,2,1,0", ends with
    // a count of 0 and so has a null curve list.
    ASSERT_EQ(ReadText(508, "2,0,3,1,1,1,1,9,0,3,2,1,0;", &e), 1);
    auto* l = static_cast<IgesLoop508*>(e.Params);
    EXPECT_EQ(l->Edges[0].Curves[0].Curve, 9);
    EXPECT_EQ(l->Edges[1].Index, 2);
    EXPECT_EQ(l->Edges[1].Curves, nullptr);
    gtl_ReleaseFor(508)(&e);
    EXPECT_EQ(ReadText(514, "2147483647,1,1;", &e), 0);
}

std::string Num(double v) {
    char b[40];
    // Seventeen significant digits tell any two different doubles apart, so comparing the texts
    // compares the values exactly. Whole numbers print without a point, which lets integers and
    // reals share this path.
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

void Add(std::vector<std::string>& out, const IgesPoint2& p) {
    out.push_back(Num(p.x));
    out.push_back(Num(p.y));
}
void Add(std::vector<std::string>& out, const IgesPoint3& p) {
    out.push_back(Num(p.x));
    out.push_back(Num(p.y));
    out.push_back(Num(p.z));
}

// A record's numbers in file order.
std::vector<std::string> Flatten(const IgesEntity& e) {
    std::vector<std::string> o;
    auto n = [&](double v) { o.push_back(Num(v)); };
    // Each type in the sample test's list needs a case here. A type without one gives an empty
    // list, which would match the start of any other reading and pass unnoticed.
    switch (e.Type) {
    case 100: {
        auto* r = static_cast<IgesArc100*>(e.Params);
        n(r->Z);
        Add(o, r->Centre);
        Add(o, r->Start);
        Add(o, r->End);
        break;
    }
    case 104: {
        auto* r = static_cast<IgesConic104*>(e.Params);
        for (double v : {r->A, r->B, r->C, r->D, r->E, r->F, r->Z}) n(v);
        Add(o, r->Start);
        Add(o, r->End);
        break;
    }
    case 110: {
        auto* r = static_cast<IgesLine110*>(e.Params);
        Add(o, r->Start);
        Add(o, r->End);
        break;
    }
    case 112: {
        auto* r = static_cast<IgesSpline112*>(e.Params);
        for (int v : {r->SplineType, r->Degree, r->Dimensions, r->N}) n(v);
        for (int i = 0; i <= r->N; i++) n(r->Breaks[i]);
        // N segments plus the terminal group. The axis loop is outside the power loop because the
        // file stores a whole axis at a time, unlike Coefs.
        for (int g = 0; g <= r->N; g++)
            for (int axis = 0; axis < 3; axis++)
                for (int k = 0; k < 4; k++) {
                    const IgesCoef3& c = r->Coefs[4 * g + k];
                    n(axis == 0 ? c.x : axis == 1 ? c.y : c.z);
                }
        break;
    }
    case 124: {
        auto* r = static_cast<IgesMatrix124*>(e.Params);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 4; j++) n(r->M[i][j]);
        break;
    }
    case 126: {
        auto* r = static_cast<IgesBSpline126*>(e.Params);
        for (int v : {r->K, r->M, r->Planar, r->Closed, r->Polynomial, r->Periodic}) n(v);
        for (int i = 0; i < r->K + r->M + 2; i++) n(r->Knots[i]);
        for (int i = 0; i <= r->K; i++) n(r->Weights[i]);
        // The weights were written from their own list; neither Add overload writes a point's w.
        for (int i = 0; i <= r->K; i++) Add(o, r->Points[i]);
        Add(o, r->Range);
        Add(o, r->Normal);
        break;
    }
    case 128: {
        auto* r = static_cast<IgesBSplineSurface128*>(e.Params);
        for (int v : {r->K1, r->K2, r->M1, r->M2}) n(v);
        for (int v : r->Flags) n(v);
        for (int i = 0; i < r->K1 + r->M1 + 2; i++) n(r->Knots1[i]);
        for (int i = 0; i < r->K2 + r->M2 + 2; i++) n(r->Knots2[i]);
        // One count serves the weights and the points, which lie in the same order.
        const int np = (r->K1 + 1) * (r->K2 + 1);
        for (int i = 0; i < np; i++) n(r->Weights[i]);
        for (int i = 0; i < np; i++) Add(o, r->Points[i]);
        Add(o, r->URange);
        Add(o, r->VRange);
        break;
    }
    }
    return o;
}

TEST(IgesGeometry, SamplesMatchAnIndependentReading) {
    const char* files[] = {"/usr/share/opencascade/data/iges/bearing.iges",
                           "/usr/share/opencascade/data/iges/hammer.iges",
                           "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"};
    // One list drives both sides: the script picks its entities by it and the loop below filters
    // the directory with it.
    const std::string types = "100,104,110,112,124,126,128";
    int compared = 0;
    for (const char* path : files) {
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(path);
        std::map<int, std::vector<std::string>> theirs;
        std::istringstream out(vxtest::Shell(std::string("/usr/bin/python3 '" VX_TEST_SOURCE_DIR "/iges_fields.py' '") +
                                             path + "' " + types));
        for (std::string line; std::getline(out, line);) {
            // Each output line is a directory sequence number followed by that entity's fields,
            // kept as text.
            std::istringstream l(line);
            int seq = 0;
            l >> seq;
            auto& v = theirs[seq];
            for (std::string s; l >> s;) v.push_back(s);
        }
        ASSERT_FALSE(theirs.empty());
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        igestest::Memory m(all.str());
        const int32_t last = utl_ReadSections(m.handle);
        ASSERT_GT(last, 0);
        ASSERT_EQ(gtl_BuildDirectory(last), 0);
        size_t seen = 0;
        // A directory entry takes two records, so entities sit at the odd numbers.
        for (int32_t seq = 1; seq <= last; seq += 2) {
            IgesEntity e{};
            gtl_FetchEntry(seq, &e);
            if (types.find(std::to_string(e.Type)) == std::string::npos) continue;
            seen++;
            ASSERT_EQ(utl_BeginParameters(e), 0);
            ASSERT_EQ(gtl_ReaderFor(e.Type)(&e), 1) << seq;
            // The numbers are copied out as text, so the record can be released before the
            // comparison.
            const std::vector<std::string> ours = Flatten(e);
            gtl_ReleaseFor(e.Type)(&e);
            const std::vector<std::string>& t = theirs[seq];
            // The other reading may go on past the record's own fields, so just the leading part
            // is compared. This check must come first, as it keeps the end iterator below inside
            // t.
            ASSERT_LE(ours.size(), t.size()) << seq;
            EXPECT_EQ(ours, std::vector<std::string>(t.begin(), t.begin() + long(ours.size()))) << seq;
            compared++;
        }
        // Catches entities that the script found and the directory walk did not.
        EXPECT_EQ(seen, theirs.size());
        gtl_FreeDirectory(last);
    }
    if (!compared) GTEST_SKIP() << "no samples installed";
}

}  // namespace
