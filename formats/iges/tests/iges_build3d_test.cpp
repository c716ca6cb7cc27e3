// The 3D construction's calls of the conversion slots, caught by a recording medium: each made
// entity gives exactly its sequence of slots and arguments, and a whole installed model frees
// or converts every object it makes exactly once and hands no slot a freed one.
#include <gtest/gtest.h>

#include "build3d.h"
#include "drawctx.h"
#include "drawlib.h"
#include "getlib.h"
#include "iges_made.h"
#include "iges_pass.h"
#include "iges_peer.h"
#include "vx/en3d.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Named, not anonymous: the unity build joins the test files.
namespace build3dtest {

using igestest::MadeEntity;

// The recording medium: every creating slot answers a new handle (none where a needed object
// is none, as the real slots do) and logs one line.
struct Recorder {
    // One line per call, in call order. The tests compare the whole text, so a change in the order
    // of two slot calls fails a case just as a wrong argument does.
    std::string log;
    // The number of the last handle given out. It is raised before use, so the first handle is 1
    // and no made object can look like a null pointer.
    intptr_t next = 0;
    std::map<intptr_t, int> live;   // handle -> 1 while neither freed nor converted
    int misuse = 0;                  // a freed or unknown handle handed to a slot
    // Objects taken over through cadConvert. Those are marked dead in the map just like freed
    // ones, so this count is what tells a conversion from a free.
    int converted = 0;
} g_rec;

// Text for a number, stable enough to compare. Magnitudes below 1e-6 become a plain 0, which also
// removes rounding noise and the "-0" a negative zero would print; the rest keeps six significant
// digits, so atan(1/10) in degrees prints as 5.71059.
std::string Num(double v) {
    if (std::fabs(v) < 1e-6) v = 0;
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}
// Reads n triples of doubles, with commas inside a triple and a bar between triples: two points
// give "(0,0,0|1,2,3)". A null pointer gives "-", so an argument left out is visible in the log
// and is not dereferenced.
std::string Pts(const double* p, int n) {
    if (!p) return "-";
    std::string s = "(";
    for (int i = 0; i < 3 * n; i++) s += (i ? (i % 3 ? "," : "|") : "") + Num(p[i]);
    return s + ")";
}
// A null array prints "-" whatever n is, while an array of no elements prints "[]"; the expected
// strings tell the two apart.
std::string Ints(const int32_t* p, int n) {
    if (!p) return "-";
    std::string s = "[";
    for (int i = 0; i < n; i++) s += (i ? "," : "") + std::to_string(p[i]);
    return s + "]";
}
// The list form for values that are not points: knots, weights, coefficients and single bounds.
// Null gives "-", as in the helpers above.
std::string Dbl(const double* p, int n) {
    if (!p) return "-";
    std::string s = "[";
    for (int i = 0; i < n; i++) s += (i ? "," : "") + Num(p[i]);
    return s + "]";
}
// Prints a handle and checks it at the same time. A handle that was never made, or is already
// freed or converted, raises the misuse count; a null one prints "-" and is no misuse, because
// builders may hand on a member that could not be built. Call it before marking a handle dead.
std::string Name(const void* h) {
    if (!h) return "-";
    const intptr_t v = reinterpret_cast<intptr_t>(h);
    auto it = g_rec.live.find(v);
    if (it == g_rec.live.end() || !it->second) g_rec.misuse++;
    return "h" + std::to_string(v);
}
// Each element goes through Name and so is checked too. A null array is "-" only when elements
// were announced; with n = 0 it prints "[]", as in the line for slot 109 without inner boundaries.
std::string Handles(void* const* h, int n) {
    if (!h && n > 0) return "-";
    std::string s = "[";
    for (int i = 0; i < n; i++) s += (i ? "," : "") + Name(h[i]);
    return s + "]";
}
// Joins a double that arrives as two 32-bit halves, the low half first. The step through uint32_t
// keeps a negative low half from being sign-extended over the high one, and memcpy carries the
// bits over without any numeric conversion.
double Halves(int32_t lo, int32_t hi) {
    const uint64_t b = uint64_t(uint32_t(lo)) | uint64_t(uint32_t(hi)) << 32;
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// Ends a creating slot: a refused call logs "-> -" and answers null, an accepted one registers a
// live handle and logs its name. The caller has built `line` before this runs, so the argument
// handles are checked before the new one exists. Refused calls use up no number, which keeps the
// numbering in the expected strings dense.
void* Made(const std::string& line, bool ok = true) {
    if (!ok) {
        g_rec.log += line + " -> -\n";
        return nullptr;
    }
    const intptr_t h = ++g_rec.next;
    g_rec.live[h] = 1;
    g_rec.log += line + " -> h" + std::to_string(h) + "\n";
    return reinterpret_cast<void*>(h);
}

// True when no element is null. The loop is skipped for a null array, and the last line then
// accepts it only for a count of 0.
bool All(void* const* h, int n) {
    for (int i = 0; h && i < n; i++)
        if (!h[i]) return false;
    return h || n == 0;
}

// The one attribute value that Colour hands out for any index. Setting the current colour then
// logs just "colour", so the expected sequences show when a colour is set but not which one.
E3D_AttrValue g_value{};
E3D_AttrValue* Colour(E3D_Medium*, int32_t) { return &g_value; }
E3D_AttrValue* Current(E3D_Medium*, E3D_AttrValue*) {
    g_rec.log += "colour\n";
    return nullptr;
}
// The frame is three triples: a position, an axis and a reference direction. For the plain arc
// case they are (10,0,0), (0,0,1) and (1,0,0) with radius 1, the distance from the centre (10,0)
// to the start (11,0).
void* S86(E3D_Medium*, double r, const double* f) { return Made("86 " + Num(r) + " " + Pts(f, 3)); }
// Two lengths and a frame. The ellipse case, x² + 4y² - 4 = 0, has semi-axes 2 and 1 and so logs
// "87 2 1".
void* S87(E3D_Medium*, double a, double b, const double* f) { return Made("87 " + Num(a) + " " + Num(b) + " " + Pts(f, 3)); }
void* S88(E3D_Medium*, double a, double b, const double* f) { return Made("88 " + Num(a) + " " + Num(b) + " " + Pts(f, 3)); }
void* S89(E3D_Medium*, double a, const double* f) { return Made("89 " + Num(a) + " " + Pts(f, 3)); }
void* S90(E3D_Medium*, int32_t n, const double* p) { return Made("90 " + std::to_string(n) + " " + Pts(p, n)); }
// Weights, multiplicities and knots come as integers that hold addresses, hence the casts; 0
// becomes a null pointer and prints "-". The rational case with all weights equal to 1 expects
// exactly that "-" in the weights' place. Multiplicities and knots are both read to nk entries,
// poles and weights to n.
void* S91(E3D_Medium*, int32_t m, int32_t n, const double* p, intptr_t w, int32_t spec, int32_t nk, intptr_t mult,
          intptr_t knots, int32_t form, int32_t closed, int32_t last) {
    return Made("91 " + std::to_string(m) + " " + std::to_string(n) + " " + Pts(p, n) + " " +
                Dbl(reinterpret_cast<const double*>(w), n) + " " + std::to_string(spec) + " " + std::to_string(nk) + " " +
                Ints(reinterpret_cast<const int32_t*>(mult), nk) + " " + Dbl(reinterpret_cast<const double*>(knots), nk) +
                " " + std::to_string(form) + " " + std::to_string(closed) + " " + std::to_string(last));
}
// The two trim bounds are doubles split into halves, and either point may be null. In the arc case
// the bounds are 0 and 5.71059, the angles of (11,0) and (10,1) seen from the origin: atan2(1, 10)
// is 5.71059 degrees. The B-spline case trims by parameter instead and logs "0.2 0.8 - -". Without
// a curve the call is refused.
void* S92(E3D_Medium*, void* c, int32_t a0, int32_t a1, int32_t b0, int32_t b1, const double* p, const double* q,
          int32_t sense, int32_t master) {
    return Made("92 " + Name(c) + " " + Num(Halves(a0, a1)) + " " + Num(Halves(b0, b1)) + " " + Pts(p, 1) + " " +
                    Pts(q, 1) + " " + std::to_string(sense) + " " + std::to_string(master),
                c != nullptr);
}
// Refused as soon as one member is null, yet the full argument list is still logged. The composite
// case relies on this: "[h1,-]" shows that the second line could not be built and that the call
// was made nevertheless.
void* S93(E3D_Medium*, int32_t n, void* const* h, intptr_t senses, const int32_t* tr, intptr_t params, int32_t last) {
    return Made("93 " + std::to_string(n) + " " + Handles(h, n) + " " + Ints(reinterpret_cast<const int32_t*>(senses), n) +
                    " " + Ints(tr, n) + " " + Dbl(reinterpret_cast<const double*>(params), n) + " " + std::to_string(last),
                All(h, n));
}
void* S94(E3D_Medium*, void* s, void* b) { return Made("94 " + Name(s) + " " + Name(b), s && b); }
// The parameter-space curve is a handle passed as a 32-bit integer, with 0 for none. Widening it
// back gives the same handle because the recorder's handles are small counters. It is the one
// handle here that may be absent without the call being refused.
void* S95(E3D_Medium*, void* s, void* c, int32_t p, int32_t m) {
    return Made("95 " + Name(s) + " " + Name(c) + " " + (p ? Name(reinterpret_cast<void*>(intptr_t(p))) : "-") + " " +
                    std::to_string(m),
                s && c);
}
// Needs the surface and each edge. The senses arrive as an address in an integer, while the codes
// come as a plain pointer; both hold n entries.
void* S97(E3D_Medium*, void* s, int32_t n, void* const* h, intptr_t senses, const int32_t* codes) {
    return Made("97 " + Name(s) + " " + std::to_string(n) + " " + Handles(h, n) + " " +
                    Ints(reinterpret_cast<const int32_t*>(senses), n) + " " + Ints(codes, n),
                s && All(h, n));
}
// The offset distance is split into halves like the bounds of slot 92; 0.5 in the file must come
// out as 0.5 here, which also checks the order of the halves.
void* S99(E3D_Medium*, void* c, int32_t d0, int32_t d1, int32_t z, const double* v) {
    return Made("99 " + Name(c) + " " + Num(Halves(d0, d1)) + " " + std::to_string(z) + " " + Pts(v, 1), c != nullptr);
}
void* S100(E3D_Medium*, const double* f) { return Made("100 " + Pts(f, 3)); }
// The axis is logged as two triples, a point and a direction. Under the mirroring matrix the
// direction turns to (0,0,-1), which the matching case checks.
void* S105(E3D_Medium*, void* g, const double* a, int32_t type) {
    return Made("105 " + Name(g) + " " + Pts(a, 2) + " " + std::to_string(type), g != nullptr);
}
void* S106(E3D_Medium*, void* c, const double* d) { return Made("106 " + Name(c) + " " + Pts(d, 1), c != nullptr); }
// Logs just the first point of the first row and whether weights were given, so a wrong value
// deeper in the pole net does not show in this line. Both entries of g are read, so g must not be
// null.
void* S107(E3D_Medium*, int32_t m1, int32_t m2, int32_t k1, int32_t k2, const double* const* rows, intptr_t w, int32_t s1,
           int32_t s2, const intptr_t* g, int32_t last) {
    return Made("107 " + std::to_string(m1) + " " + std::to_string(m2) + " " + std::to_string(k1) + " " +
                    std::to_string(k2) + " " + (rows ? Pts(rows[0], 1) : "-") + " " + (w ? "w" : "-") + " " +
                    std::to_string(s1) + " " + std::to_string(s2) + " " + std::to_string(g[0]) + " " +
                    std::to_string(g[1]) + " " + std::to_string(last),
                rows != nullptr);
}
// Each bound is a pointer of its own, and null means the surface is not limited on that side. A
// surface of revolution gives "[0] [90] - -", a tabulated cylinder "- - [0] [1]".
void* S108(E3D_Medium*, void* s, const double* a, const double* b, const double* c, const double* d) {
    return Made("108 " + Name(s) + " " + Dbl(a, 1) + " " + Dbl(b, 1) + " " + Dbl(c, 1) + " " + Dbl(d, 1), s != nullptr);
}
// The outer boundary is a handle in a 32-bit integer, 0 for none, apart from the list of inner
// ones. An empty list is accepted, since All answers true for a count of 0.
void* S109(E3D_Medium*, void* s, int32_t n, void* const* h, int32_t outer) {
    return Made("109 " + Name(s) + " " + std::to_string(n) + " " + Handles(h, n) + " " +
                    (outer ? Name(reinterpret_cast<void*>(intptr_t(outer))) : "-"),
                s && All(h, n));
}
void* S110(E3D_Medium*, void* s, int32_t d0, int32_t d1, int32_t z) {
    return Made("110 " + Name(s) + " " + Num(Halves(d0, d1)) + " " + std::to_string(z), s != nullptr);
}
// The segment count travels in the pointer argument itself and is not an address. From it follow
// the sizes read: c + 1 breaks and 12 coefficients per segment, four for each of the three axes.
void* S111(E3D_Medium*, void* n, void* breaks, void* k) {
    const int c = int(reinterpret_cast<intptr_t>(n));
    return Made("111 " + std::to_string(c) + " " + Dbl(static_cast<const double*>(breaks), c + 1) + " " +
                Dbl(static_cast<const double*>(k), 12 * c));
}
// Both counts travel in pointer arguments. The coefficient block holds (a + 1) * (b + 1) patches
// of 48, so for 1 by 1 the last patch starts at 48 * 3 = 144.
void* S112(E3D_Medium*, void* m, void* n, void* u, void* v, void* k) {
    const int a = int(reinterpret_cast<intptr_t>(m)), b = int(reinterpret_cast<intptr_t>(n));
    const auto* p = static_cast<const double*>(k);
    // The last patch's first and last coefficients of each axis show the layout.
    const size_t last = 48 * size_t((a + 1) * (b + 1) - 1);
    // Offsets 0 and 15 are the ends of the patch's first block of 16, offset 16 begins the second
    // block and 47 ends the third. A layout that interleaves the axes would move these values.
    return Made("112 " + std::to_string(a) + " " + std::to_string(b) + " " + Dbl(static_cast<const double*>(u), a + 1) +
                " " + Dbl(static_cast<const double*>(v), b + 1) + " " + Num(p[last]) + "," + Num(p[last + 15]) + "," +
                Num(p[last + 16]) + "," + Num(p[last + 47]));
}
void* S113(E3D_Medium*, void* a, void* b, void* f, void* d) {
    return Made("113 " + Name(a) + " " + Name(b) + " " + std::to_string(reinterpret_cast<intptr_t>(f)) + " " +
                    std::to_string(reinterpret_cast<intptr_t>(d)),
                a && b);
}
// Takes the address of the caller's handle and clears it, so a second free through the same
// variable finds null and logs nothing. A copy kept elsewhere is still caught, since its handle is
// now dead in the map.
int32_t S114(E3D_Medium*, void** h) {
    if (h && *h) {
        // Must come before the handle is marked dead, or Name would count a proper free as misuse.
        g_rec.log += "free " + Name(*h) + "\n";
        g_rec.live[reinterpret_cast<intptr_t>(*h)] = 0;
        *h = nullptr;
    }
    return 0;
}
// Takes the handle by value, so the caller's variable keeps its number. Marking the handle dead
// makes a later free or use of it count as misuse. A null handle is logged as "convert -", fails
// with -1 and is not counted.
int32_t S115(E3D_Medium*, void* h) {
    g_rec.log += "convert " + Name(h) + "\n";
    if (!h) return -1;
    g_rec.live[reinterpret_cast<intptr_t>(h)] = 0;
    g_rec.converted++;
    return 0;
}

// Slots not set here stay null from the value initialisation. That includes quadStripFN, which
// Strips fills in for itself.
E3D_Medium RecordingMedium() {
    E3D_Medium t{};
    t.colour = &Colour, t.setCurrent = &Current;
    t.cad86 = &S86, t.cad87 = &S87, t.cad88 = &S88, t.cad89 = &S89, t.cad90 = &S90, t.cad91 = &S91, t.cad92 = &S92;
    t.cad93 = &S93, t.cad94 = &S94, t.cad95 = &S95, t.cad97 = &S97, t.cad99 = &S99, t.cad100 = &S100;
    t.cad105 = &S105, t.cad106 = &S106, t.cad107 = &S107, t.cad108 = &S108, t.cad109 = &S109, t.cad110 = &S110, t.cad111 = &S111;
    t.cad112 = &S112, t.cad113 = &S113, t.cadFree = &S114, t.cadConvert = &S115;
    return t;
}

// Runs `body` in a 3D drawing pass over the file's directory, recording the slots.
template <class Body>
void Recorded(const std::string& bytes, Body body) {
    // A fresh recorder restarts the numbering at h1, which the literal handle names in the
    // expected strings depend on. The record stays readable after the pass, until the next run.
    g_rec = Recorder{};
    igestest::Memory m(bytes);
    const int32_t last = utl_ReadSections(m.handle);
    // A failed assertion returns from this helper alone: the body does not run and the calling
    // test goes on. Built and Drawn then answer an empty string, and the comparison fails as well.
    ASSERT_GT(last, 0);
    ASSERT_EQ(gtl_BuildDirectory(last), 0);
    // A local whose address goes into the shared context, so the context must let go of it before
    // this function returns.
    E3D_Medium medium = RecordingMedium();
    {
        // The pass lives in a block of its own so that it ends before the directory its entities
        // were read from is freed.
        igestest::Pass pass;
        IgsContext& c = igs_Context();
        // Has the drawing take the 3D construction, the path that calls the recorded slots.
        c.Model3D = 1;
        c.Medium = &medium;
        body(last);
        c.Medium = nullptr;
    }
    gtl_FreeDirectory(last);
}

// Entry `seq` built; the built object's handle freed as a caller would.
std::string Built(const std::vector<MadeEntity>& entities, int32_t seq) {
    // Builds without drawing, so the test sees the returned object. A directory entry takes two
    // numbers: the first entity is 1, the second 3, the third 5, and that is what `seq` and the
    // pointers in the parameter texts count.
    std::string out;
    Recorded(igestest::MadeFile(entities), [&](int32_t) {
        IgesEntity e{};
        drw_ReadEntity(seq, &e);
        void* h = drw3d_Build(&e);
        drw_ReleaseEntity(&e);
        // The log is copied before the caller's own free below. The expected strings therefore end
        // with the result and show only the frees the builder did itself.
        out = g_rec.log + "=> " + (h ? "h" + std::to_string(reinterpret_cast<intptr_t>(h)) : "-") + "\n";
        IgsContext& c = igs_Context();
        if (h) c.Medium->cadFree(c.Medium, &h);
    });
    return out;
}
// Entry `seq` drawn through its converter.
std::string Drawn(const std::vector<MadeEntity>& entities, int32_t seq) {
    // The converter keeps the ownership here: no handle comes back, so the log must already hold
    // the conversion or the free of each object.
    std::string out;
    Recorded(igestest::MadeFile(entities), [&](int32_t) {
        IgesEntity e{};
        drw_ReadEntity(seq, &e);
        drw_DrawEntity(&e);
        drw_ReleaseEntity(&e);
        out = g_rec.log;
    });
    return out;
}

// Twelve numbers are three rows of four, with the shift last in each row. The quarter turn below
// thus gives x' = -y and y' = x, and takes the line (1,0,0) to (2,0,0) onto (0,1,0) to (0,2,0).
const char* kShift5 = "1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,5.;";        // z + 5
const char* kQuarter = "0.,-1.,0.,0.,1.,0.,0.,0.,0.,0.,1.,0.;";     // a quarter turn about z
const char* kMirrorX = "-1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;";     // x mirrored (form 1)
// Form 1 serves the cases that need a line the builder refuses.
MadeEntity Line(const char* params, int form = 0) { return {110, form, 0, params}; }

// `drawn` chooses between Drawn and Built. For a drawn case `expected` leaves out the leading
// "colour" line, which the loop over the cases puts in front.
struct Case {
    const char* name;
    std::vector<MadeEntity> entities;
    int32_t seq;
    bool drawn;
    const char* expected;
};

// A case fixes the whole log, so adding, dropping or reordering a slot call in a builder means
// changing the strings here.
TEST(IgesBuild3D, EachEntityMakesItsSlotSequence) {
    // After the four leading integers come the breaks 0 and 1 and the twelve coefficients of one
    // segment. The twelve zeros appended next do not reach the slot's log, which ends after the
    // coefficients.
    std::string spline112 = "6,3,3,1,0.,1.,0.,1.,0.,0.,0.,2.,0.,0.,0.,0.,0.,0.";
    for (int i = 0; i < 12; i++) spline112 += ",0.";
    spline112 += ";";
    // Coefficient a of patch p is p * 100 + a, so a value names its own place. The expected
    // 300,315,316,347 are then places 0, 15, 16 and 47 of patch 3, the last of four.
    std::string spline114 = "3,1,1,1,0.,1.,0.,1.";
    for (int p = 0; p < 4; p++)
        for (int a = 0; a < 48; a++) spline114 += "," + std::to_string(p * 100 + a) + ".";
    spline114 += ";";
    // Angles in the file are radians, those handed to the slots degrees: 1.5707963 becomes 90. The
    // last case also swaps and shifts coordinates. Its parameter line runs from (0, 0.5) to (1,
    // 3.6416), generatrix first and angle second, while the surface starts at angle 0.5. The slot
    // gets (0,0,0|180,1,0): angle first, less the start, and 3.6416 - 0.5 is half a turn. The
    // surface's own trim keeps the unshifted angles, 28.6479 and 114.592.
    const Case cases[] = {
        {"arc trimmed at angles seen from the origin, points the master",
         {{100, 0, 0, "0.,10.,0.,11.,0.,10.,1.;"}}, 1, false,
         "colour\n86 1 (10,0,0|0,0,1|1,0,0) -> h1\n92 h1 0 5.71059 (11,0,0) (10,1,0) 1 1 -> h2\nfree h1\n=> h2\n"},
        {"arc under its own matrix",
         {{124, 0, 0, kShift5}, {100, 0, 0, "0.,10.,0.,11.,0.,10.,1.;", "00000000", 1}}, 3, false,
         "colour\n86 1 (10,0,5|0,0,1|1,0,0) -> h1\n92 h1 0 5.71059 (11,0,5) (10,1,5) 1 1 -> h2\nfree h1\n=> h2\n"},
        {"arc under a mirroring matrix: the axis turned, so the arc keeps its points",
         {{124, 1, 0, kMirrorX}, {100, 0, 0, "0.,10.,0.,11.,0.,10.,1.;", "00000000", 1}}, 3, false,
         "colour\n86 1 (-10,0,0|0,0,-1|-1,0,0) -> h1\n92 h1 0 5.71059 (-11,0,0) (-10,1,0) 1 1 -> h2\nfree h1\n=> h2\n"},
        {"ellipse conic, no colour", {{104, 0, 0, "1.,0.,4.,0.,0.,-4.,0.,2.,0.,0.,1.;"}}, 1, false,
         "87 2 1 (0,0,0|0,0,1|1,0,0) -> h1\n92 h1 0 90 (2,0,0) (0,1,0) 1 1 -> h2\nfree h1\n=> h2\n"},
        {"parabola conic", {{104, 0, 0, "0.,0.,1.,-4.,0.,0.,0.,1.,2.,1.,-2.;"}}, 1, false,
         "89 -1 (0,0,0|0,0,1|1,0,0) -> h1\n92 h1 63.4349 296.565 (1,2,0) (1,-2,0) 1 1 -> h2\nfree h1\n=> h2\n"},
        {"copious data, planar pairs at ZT", {{106, 11, 0, "1,3,2.,0.,0.,1.,0.,1.,1.;"}}, 1, false,
         "90 3 (0,0,2|1,0,2|1,1,2) -> h1\n=> h1\n"},
        {"copious data, points", {{106, 12, 0, "2,2,0.,0.,0.,1.,2.,3.;"}}, 1, false, "90 2 (0,0,0|1,2,3) -> h1\n=> h1\n"},
        {"copious data of another form makes no polyline", {{106, 2, 0, "2,2,0.,0.,0.,1.,2.,3.;"}}, 1, false, "=> -\n"},
        {"plane at its symbol point", {{108, 0, 0, "0.,0.,1.,5.,0,1.,2.,5.,1.;"}}, 1, false,
         "colour\n100 (1,2,5|0,0,1|1,0,0) -> h1\n=> h1\n"},
        {"plane off its symbol point, normal along x", {{108, 0, 0, "2.,0.,0.,800.,0,0.,3.,4.,0.;"}}, 1, false,
         "colour\n100 (400,3,4|2,0,0|0,1,0) -> h1\n=> h1\n"},
        {"line under its own matrix", {{124, 0, 0, kQuarter}, {110, 0, 0, "1.,0.,0.,2.,0.,0.;", "00000000", 1}}, 3,
         false, "90 2 (0,1,0|0,2,0) -> h1\n=> h1\n"},
        {"line of another form is none", {Line("1.,0.,0.,2.,0.,0.;", 1)}, 1, false, "=> -\n"},
        {"parametric spline curve", {{112, 0, 0, spline112}}, 1, false,
         "colour\n111 1 [0,1] [0,1,0,0,0,2,0,0,0,0,0,0] -> h1\n=> h1\n"},
        {"parametric spline surface, every patch with x, y, z blocks", {{114, 0, 0, spline114}}, 1, false,
         "colour\n112 1 1 [0,1] [0,1] 300,315,316,347 -> h1\n=> h1\n"},
        {"ruled surface", {Line("0.,0.,0.,1.,0.,0.;"), Line("0.,1.,0.,1.,1.,0.;"), {118, 1, 0, "1,3,1,0;"}}, 5, false,
         "90 2 (0,0,0|1,0,0) -> h1\n90 2 (0,1,0|1,1,0) -> h2\ncolour\n113 h1 h2 1 1 -> h3\nfree h1\nfree h2\n=> h3\n"},
        {"surface of revolution trimmed to 0 ... 90 in its first parameter",
         {Line("0.,0.,0.,0.,0.,1.;"), Line("1.,0.,0.,1.,0.,1.;"), {120, 0, 0, "1,3,0.,1.5707963267949;"}}, 5, false,
         "90 2 (1,0,0|1,0,1) -> h1\ncolour\n105 h1 (0,0,0|0,0,1) 0 -> h2\nfree h1\n108 h2 [0] [90] - - -> h3\nfree h2\n"
         "=> h3\n"},
        {"surface of revolution under its own matrix",
         {{124, 0, 0, kQuarter}, Line("0.,0.,0.,0.,0.,1.;"), Line("1.,0.,0.,1.,0.,1.;"),
          {120, 0, 0, "3,5,0.,1.5707963267949;", "00000000", 1}},
         7, false,
         "90 2 (0,1,0|0,1,1) -> h1\ncolour\n105 h1 (0,0,0|0,0,1) 0 -> h2\nfree h1\n108 h2 [0] [90] - - -> h3\nfree h2\n"
         "=> h3\n"},
        {"surface of revolution under a mirroring matrix turns about the axis reversed",
         {{124, 1, 0, kMirrorX}, Line("0.,0.,0.,0.,0.,1.;"), Line("1.,0.,0.,1.,0.,1.;"),
          {120, 0, 0, "3,5,0.,1.5707963267949;", "00000000", 1}},
         7, false,
         "90 2 (-1,0,0|-1,0,1) -> h1\ncolour\n105 h1 (0,0,0|0,0,-1) 0 -> h2\nfree h1\n108 h2 [0] [90] - - -> h3\nfree h2\n"
         "=> h3\n"},
        {"surface of revolution about no line is none",
         {{116, 0, 0, "0.,0.,0.,0;"}, Line("1.,0.,0.,1.,0.,1.;"), {120, 0, 0, "1,3,0.,1.;"}}, 5, false, "=> -\n"},
        {"tabulated cylinder bounded 0 ... 1 along its extrusion",
         {Line("1.,0.,0.,2.,0.,0.;"), {122, 0, 0, "1,1.,0.,3.;"}}, 3, false,
         "90 2 (1,0,0|2,0,0) -> h1\ncolour\n106 h1 (0,0,3) -> h2\n108 h2 - - [0] [1] -> h3\nfree h2\nfree h1\n=> h3\n"},
        {"rational B-spline curve trimmed by parameters",
         {{126, 0, 0, "2,2,1,0,1,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,2.,0.,0.,0.2,0.8,0.,0.,1.;"}}, 1, false,
         "colour\n91 2 3 (0,0,0|1,1,0|2,0,0) - 2 6 [1,1,1,1,1,1] [0,0,0,1,1,1] 0 0 0 -> h1\n"
         "92 h1 0.2 0.8 - - 1 2 -> h2\nfree h1\n=> h2\n"},
        {"composite with a member that cannot be built is none",
         {Line("0.,0.,0.,1.,0.,0.;"), Line("1.,0.,0.,2.,0.,0.;", 1), {102, 0, 0, "2,1,3;"}}, 5, false,
         "90 2 (0,0,0|1,0,0) -> h1\n93 2 [h1,-] [1,1] [2,2] [0,0] 1 -> -\nfree h1\n=> -\n"},
        {"offset curve, a constant distance",
         {Line("0.,0.,0.,1.,0.,0.;"), {130, 0, 0, "1,1,0,0,0,0.5,0.,0.,0.,0.,0.,1.,0.,1.;"}}, 3, true,
         "90 2 (0,0,0|1,0,0) -> h1\n99 h1 0.5 0 (0,0,1) -> h2\nfree h1\nconvert h2\n"},
        {"offset curve of a varying distance is none",
         {Line("0.,0.,0.,1.,0.,0.;"), {130, 0, 0, "1,2,0,0,0,0.5,0.,0.,0.,0.,0.,1.,0.,1.;"}}, 3, true,
         "90 2 (0,0,0|1,0,0) -> h1\nfree h1\n"},
        {"offset surface", {{108, 0, 0, "0.,0.,1.,0.,0,0.,0.,0.,1.;"}, {140, 0, 0, "0.,0.,1.,2.,1;"}}, 3, true,
         "colour\n100 (0,0,0|0,0,1|1,0,0) -> h1\n110 h1 2 0 -> h2\nfree h1\nconvert h2\n"},
        {"bounded surface: a boundary curve that cannot be built is skipped",
         {{108, 0, 0, "0.,0.,1.,0.,0,0.,0.,0.,1.;"}, Line("0.,0.,0.,1.,0.,0.;"), Line("1.,0.,0.,0.,1.,0.;", 1),
          {141, 0, 0, "0,0,1,2,3,1,0,5,2,0;"}, {143, 0, 0, "0,1,1,7;"}},
         9, true,
         "colour\n100 (0,0,0|0,0,1|1,0,0) -> h1\n90 2 (0,0,0|1,0,0) -> h2\n93 1 [h2] [1] [2] [0] 1 -> h3\nfree h2\n"
         "95 h1 h3 - 1 -> h4\n97 h1 1 [h4] [1] [2] -> h5\ncolour\n109 h1 0 [] h5 -> h6\nconvert h6\nfree h3\nfree h4\n"
         "free h5\nfree h1\n"},
        {"curve in a surface of revolution's parameter space maps to angle and generatrix",
         {Line("0.,0.,0.,0.,0.,1.;"), Line("1.,0.,0.,1.,0.,1.;"), {120, 0, 0, "1,3,0.5,2.;"},
          Line("0.,0.5,0.,1.,3.64159265358979,0.;"), Line("1.,0.,0.,0.,1.,0.;"), {142, 0, 0, "0,5,7,9,1;"},
          {144, 0, 0, "5,1,0,11;"}},
         13, true,
         "90 2 (1,0,0|1,0,1) -> h1\ncolour\n105 h1 (0,0,0|0,0,1) 140 -> h2\nfree h1\n108 h2 [28.6479] [114.592] - - -> h3\n"
         "free h2\n90 2 (0,0,0|180,1,0) -> h4\n90 2 (1,0,0|0,1,0) -> h5\n94 h3 h4 -> h6\n95 h3 h5 h6 2 -> h7\n"
         "97 h3 1 [h7] [1] [2] -> h8\nfree h5\nfree h4\nfree h6\nfree h7\ncolour\n109 h3 0 [] h8 -> h9\nconvert h9\n"
         "free h3\nfree h8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A drawn entity first makes its own colour current.
        EXPECT_EQ(c.drawn ? Drawn(c.entities, c.seq) : Built(c.entities, c.seq),
                  std::string(c.drawn ? "colour\n" : "") + c.expected);
        // Checked inside the loop because the next case replaces the recorder.
        EXPECT_EQ(g_rec.misuse, 0);
    }
}

TEST(IgesBuild3D, TabulatedCylinderLeavesTheIdentityCurrent) {
    Recorded(igestest::MadeFile({Line("1.,0.,0.,2.,0.,0.;"), {122, 0, 0, "1,1.,0.,3.;"}}), [](int32_t) {
        IgsContext& c = igs_Context();
        // Without this shift the current matrix could already be the identity, and the comparison
        // below would prove nothing about the build.
        mtx_Translate(c.Current, 4, 0, 0);
        IgesEntity e{};
        drw_ReadEntity(3, &e);
        void* h = drw3d_Build(&e);
        drw_ReleaseEntity(&e);
        double id[16];
        mtx_Identity(id);
        // Exact equality is meant: the matrix has to be set to the identity, not multiplied back
        // to something near it.
        for (int i = 0; i < 16; i++) EXPECT_EQ(c.Current[i], id[i]) << i;
        c.Medium->cadFree(c.Medium, &h);
    });
}

TEST(IgesBuild3D, ModelsFreeOrConvertEveryObjectOnce) {
    // A status text whose subordinate digits are 01. Such entities are left to the parent that
    // refers to them and are not drawn by themselves. The parents point by directory number: 23 is
    // the twelfth entity, the plane, which the offset surface, the boundary and the bounded
    // surface share.
    const char* dep = "00010000";
    // Made: swept, offset and bounded surfaces and a conic, each drawn as a top-level entity.
    std::vector<std::pair<std::string, std::string>> files = {
        {"made", igestest::MadeFile({{110, 0, 0, "0.,0.,0.,0.,0.,1.;", dep}, {110, 0, 0, "1.,0.,0.,1.,0.,1.;", dep},
                                     {120, 0, 0, "1,3,0.5,2.;", dep}, {110, 0, 0, "0.,0.5,0.,1.,2.,0.;", dep},
                                     {110, 0, 0, "1.,0.,0.,0.,1.,1.;", dep}, {142, 0, 0, "0,5,7,9,1;", dep},
                                     {144, 0, 0, "5,1,0,11;"}, {122, 0, 0, "3,1.,0.,3.;"}, {118, 1, 0, "1,3,0,0;"},
                                     {104, 1, 0, "1.,0.,4.,0.,0.,-4.,2.,2.,0.,0.,1.;"},
                                     {130, 0, 0, "3,1,0,0,0,0.5,0.,0.,0.,0.,0.,1.,0.,1.;"},
                                     {108, 0, 0, "0.,0.,1.,0.,0,0.,0.,2.,1.;", dep}, {140, 0, 0, "0.,0.,1.,2.,23;"},
                                     {141, 0, 0, "0,0,23,2,1,1,0,3,2,0;", dep}, {143, 0, 0, "0,23,1,27;"}})}};
    // Installed models go through the same checks as the made file; where none are installed, the
    // made one still runs.
    for (const std::string& path : igestest::InstalledSamples()) files.emplace_back(path, igestest::Bytes(path));
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        Recorded(bytes, [](int32_t last) {
            for (int32_t seq = 1; seq <= last; seq += 2) {
                IgesEntity e{};
                drw_ReadEntity(seq, &e);
                // Types 144 and 514 are drawn even when marked as subordinate, so their
                // construction is exercised in models where only another entity refers to them.
                if (e.Subordinate == 0 || e.Type == 144 || e.Type == 514) drw_DrawEntity(&e);
                drw_ReleaseEntity(&e);
            }
        });
        // Guards the two checks below: a run that drew nothing would have no misuse and no leak
        // either.
        EXPECT_GT(g_rec.converted, 0);
        // A second free or conversion of a handle shows up here, since Name finds it already dead.
        EXPECT_EQ(g_rec.misuse, 0);
        int leaked = 0;
        // Live handles hold 1 and dead ones 0, so the sum is the number of objects neither freed
        // nor converted.
        for (const auto& [h, alive] : g_rec.live) leaked += alive;
        EXPECT_EQ(leaked, 0);
    }
}

// Swept surfaces the 3D construction refuses go as quad strips through the interface's slot,
// every strip point on the analytic surface: a ruled surface between rails of different
// lengths and depths, a cone of revolution and a quarter cylinder swept along z.
std::vector<std::vector<double>> g_strips;
// Copies the 3 * n coordinates at once, so the checks do not depend on how long the caller keeps
// its buffer. The last argument is not recorded.
int32_t Strip(E3D_Medium*, const double* p, int32_t n, const double*) {
    g_strips.emplace_back(p, p + 3 * n);
    return 0;
}
// These three stand in for slots 113, 105 and 106. They answer null and log nothing, which is what
// sends the drawing to the strips.
void* Refused(E3D_Medium*, void*, void*, void*, void*) { return nullptr; }
void* RefusedAxis(E3D_Medium*, void*, const double*, int32_t) { return nullptr; }
void* RefusedDirection(E3D_Medium*, void*, const double*) { return nullptr; }

// Draws one entity with the swept slots refusing and answers the strips it sent. Both globals are
// emptied first, since the tests call this several times in a row.
std::vector<std::vector<double>> Strips(const std::vector<MadeEntity>& entities, int32_t seq) {
    g_rec = Recorder{};
    g_strips.clear();
    igestest::Memory m(igestest::MadeFile(entities));
    const int32_t last = utl_ReadSections(m.handle);
    // A plain return, because gtest's ASSERT macros need a function that returns void.
    if (last <= 0 || gtl_BuildDirectory(last) != 0) return {};
    E3D_Medium medium = RecordingMedium();
    // Only the swept-surface slots are replaced. The others still make handles, so the rails and
    // generatrices can be built as usual.
    medium.cad113 = &Refused, medium.cad105 = &RefusedAxis, medium.cad106 = &RefusedDirection;
    medium.quadStripFN = &Strip;
    {
        igestest::Pass pass;
        IgsContext& c = igs_Context();
        c.Model3D = 1;
        c.Medium = &medium;
        IgesEntity e{};
        drw_ReadEntity(seq, &e);
        drw_DrawEntity(&e);
        drw_ReleaseEntity(&e);
        c.Medium = nullptr;
    }
    gtl_FreeDirectory(last);
    return g_strips;
}

TEST(IgesBuild3D, RefusedSweptSurfacesGoAsStripsOnTheirSurface) {
    // Ruling k joins (10 t, 0, 0) to (4 t, 5, 2), t = k / 100: one strip of 100 rulings.
    auto strips = Strips({Line("0.,0.,0.,10.,0.,0.;"), Line("0.,5.,2.,4.,5.,2.;"), {118, 0, 0, "1,3,0,0;"}}, 5);
    // The strip count is asserted before strips[0] is touched, and its size before the loop
    // indexes into it: 100 rulings of two points are 200 points, or 600 numbers.
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_EQ(strips[0].size(), 3u * 200);
    for (int k = 0; k < 100; k++) {
        // A ruling takes six numbers, its point on the first rail and then the one on the second.
        // Ruling 50 has t = 0.5 and joins (5, 0, 0) to (2, 5, 2).
        const double t = k / 100.0, *a = &strips[0][6 * k], *b = a + 3;
        EXPECT_NEAR(a[0], 10 * t, 1e-9) << k;
        EXPECT_NEAR(a[1], 0, 1e-9) << k;
        EXPECT_NEAR(a[2], 0, 1e-9) << k;
        EXPECT_NEAR(b[0], 4 * t, 1e-9) << k;
        EXPECT_NEAR(b[1], 5, 1e-9) << k;
        EXPECT_NEAR(b[2], 2, 1e-9) << k;
    }
    // A cone: the generatrix from (1, 0, 0) to (2, 0, 1) turned a quarter about z; the radius
    // is 1 + z and the angle within the quarter at every point. 21 rows of 5, 20 strips.
    strips = Strips({Line("0.,0.,0.,0.,0.,1.;"), Line("1.,0.,0.,2.,0.,1.;"), {120, 0, 0, "1,3,0.,1.5707963267948966;"}}, 5);
    ASSERT_EQ(strips.size(), 20u);
    for (const auto& strip : strips) {
        // A strip joins two neighbouring rows of 5 points: 10 points, 30 numbers.
        ASSERT_EQ(strip.size(), 30u);
        for (size_t i = 0; i < strip.size(); i += 3) {
            const double x = strip[i], y = strip[i + 1], z = strip[i + 2];
            // Holds at both ends of the generatrix: radius 1 at z = 0 and radius 2 at z = 1. The
            // bounds below add that z stays within 0 to 1 and that x and y are not negative, which
            // is the quarter turn.
            EXPECT_NEAR(std::hypot(x, y), 1 + z, 1e-9);
            EXPECT_GE(z, -1e-12);
            EXPECT_LE(z, 1 + 1e-12);
            EXPECT_GE(x, -1e-9);
            EXPECT_GE(y, -1e-9);
        }
    }
    // A quarter circle swept by 3 along z: 41 rulings, 40 strips of two rulings each.
    strips = Strips({{100, 0, 0, "0.,0.,0.,1.,0.,0.,1.;"}, {122, 0, 0, "1,1.,0.,3.;"}}, 3);
    ASSERT_EQ(strips.size(), 40u);
    for (size_t k = 0; k < strips.size(); k++) {
        // Four points: the feet of both rulings, then their tops in the same order.
        ASSERT_EQ(strips[k].size(), 12u);
        for (size_t i = 0; i < 12; i += 3) {
            EXPECT_NEAR(std::hypot(strips[k][i], strips[k][i + 1]), 1, 1e-9) << k;
            EXPECT_NEAR(strips[k][i + 2], i / 3 >= 2 ? 3 : 0, 1e-9) << k;  // both rulings' feet, then tops
        }
        // Numbers 3 and 4 are x and y of the second foot, so each strip must advance by 90 / 40 =
        // 2.25 degrees: strip 0 ends at 2.25 and strip 39 at 90. The radius check alone would
        // accept strips bunched together or out of order.
        EXPECT_NEAR(std::atan2(strips[k][4], strips[k][3]), (k + 1) / 40.0 * M_PI / 2, 1e-9) << k;
    }
    // Forms 2 and 3 and an axis that is not a line send no strip.
    EXPECT_TRUE(Strips({Line("0.,0.,0.,10.,0.,0.;"), Line("0.,5.,2.,4.,5.,2.;"), {118, 2, 0, "1,3,0,0;"}}, 5).empty());
    EXPECT_TRUE(Strips({Line("0.,0.,0.,10.,0.,0.;"), Line("0.,5.,2.,4.,5.,2.;"), {118, 3, 0, "1,3,0,0;"}}, 5).empty());
    EXPECT_TRUE(Strips({{116, 0, 0, "0.,0.,0.,0;"}, Line("1.,0.,0.,2.,0.,1.;"), {120, 0, 0, "1,3,0.,1.;"}}, 5).empty());
}

}  // namespace build3dtest
