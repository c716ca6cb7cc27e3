// The R13 to R2000 entity decoders at the bit level: fixed fields, lists and embedded data,
// proxy graphics, and counts the object cannot hold.
#include "dwg/dwg13prs_collect.h"
#include "dwg/dwg13prs_header.h"
#include "dwg/dwg13prs_objects.h"
#include "dwg_memory_file.h"
#include "dwg_object_bits.h"
#include "entities/acd_bodies.h"
#include "entities/acd_images.h"
#include "heap_peak.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dwgobj;

// The same r2000 value also goes to EntityStart and Load, so that the bits written, the state
// loaded and the decoder called belong to one format. 0 picks the R13/R14 decoder, any other value
// the R2000 one.
int32_t Decode(int32_t r2000) { return r2000 ? dwg15_DecodeEntity() : dwg13_DecodeEntity(); }

// One entity object: the start and common data, then what fields() writes.
struct Case {
    const char* name;
    int32_t r2000;
    // The object kind as Load takes it. One entity can have different numbers in the two formats:
    // a hatch is loaded as 0xFFFD for R13 and as 78 for R2000.
    uint16_t kind;
    // Writes straight into the bit stream after the common data. The order of the calls is the
    // order in which the decoder reads, so one field left out shifts each field behind it.
    std::function<void(W&)> fields;
    // Runs only where `result` is 0, and may be null. It is called before the lists are freed, so
    // it may follow pointers in the body but must not keep them.
    std::function<void(const Dwg13State&)> check;
    // The decoder's expected return: 0 for an entity that is kept, -1 for one that is dropped.
    int32_t result = 0;
};

// The heap a hostile object's decode may hold beyond 4 bytes for each of the object's: the
// reader's buffers are made before it.
constexpr int64_t kHostileConstant = 64 << 10;

// The heap bytes held at most while `decode` runs, checked against the hostile bound for an
// object of `size` bytes.
int32_t WithinBound(size_t size, const std::function<int32_t()>& decode) {
    // Measuring starts when the object has been written and loaded, so the bit writer's own buffer
    // is not part of what the decode is charged for.
    heaptest::Start();
    const int32_t result = decode();
    // Stopped before the printf and the EXPECTs, whose own allocations would otherwise fall within
    // the measured span.
    const int64_t peak = heaptest::Stop();
    // A negative peak would pass the upper bound below without notice, so the lower limit is
    // checked on its own.
    EXPECT_GE(peak, 0) << "the counter's table filled";
    printf("object %zu bytes, peak %lld\n", size, (long long)peak);
    // An object of 100 bytes may hold less than 65,536 + 4 * 100 = 65,936 bytes.
    EXPECT_LT(peak, kHostileConstant + 4 * int64_t(size));
    return result;
}

// One case decoded; `bounded` also holds its heap to the hostile bound.
void RunCase(const Case& c, bool bounded = false) {
    SCOPED_TRACE(std::string(c.name) + (c.r2000 ? " R2000" : " R13"));
    W w;
    // The handle 0x44 is written into the object here and given to Load again below; the two have
    // to agree.
    EntityStart(w, c.r2000, 0x44, 7);
    c.fields(w);
    Dwg13State& s = Load(c.r2000, w, c.kind, 3, 0x44);
    // Only one branch of the conditional runs, so the object is decoded once whether or not its
    // heap is measured.
    EXPECT_EQ(bounded ? WithinBound(w.bytes.size(), [&] { return Decode(c.r2000); }) : Decode(c.r2000), c.result);
    // An ASSERT that fails inside a check returns from that lambda alone, so the lists below are
    // still freed.
    if (c.result == 0 && c.check) c.check(s);
    // Reached after a dropped entity too, so lists read before the decoder gave up are handed back
    // as well.
    dwg13::FreeBodyLists(s);
    // The extended data hangs on the entity header and is freed apart from the body's lists. The
    // pointer is cleared because the state outlives the case and serves the next one.
    acd_FreeEedList(s.entity.eedList);
    s.entity.eedList = nullptr;
}

// No check ties T to the kind that was decoded, so the caller has to name the matching body type.
// The reference points into the state itself and shows the next object once that is decoded.
template <typename T> const T& Body(const Dwg13State& s) { return *reinterpret_cast<const T*>(s.body); }

// Each number becomes a BD of its own, so a 3D point is three values in a row: {0, 0, 0, 10, 10,
// 0} is two points.
void Bds(W& w, std::initializer_list<double> v) {
    for (double d : v) w.bd(d);
}

} // namespace

// The fixed-field kinds: widths, face corners, grid counts, R2000's scale and corner codes,
// the viewport scale and the dimension points by their group codes.
TEST(DwgEntities, FixedFieldEdgeCases) {
    const std::vector<Case> cases = {
        {"VERTEX -0.5", 0, 10, [](W& w) { w.bits(0, 8), Bds(w, {1, 2, 0, -0.5, 0.25, 0}); },
         [](const Dwg13State& s) {
             // A negative start width stands for both widths by its absolute value, and no end
             // width is stored. Of the BDs -0.5, 0.25, 0 the second is therefore already the
             // bulge.
             const auto& v = Body<AcdPolylineVertex>(s);
             EXPECT_FLOAT_EQ(v.startWidth, 0.5f);
             EXPECT_FLOAT_EQ(v.endWidth, 0.5f);
             EXPECT_FLOAT_EQ(v.bulge, 0.25f);   // one BD less before it
             EXPECT_DOUBLE_EQ(v.y, 2);
         }},
        {"PFACE FACE 3 7 0 0", 1, 14, [](W& w) { w.bs(3), w.bs(7), w.bs(0), w.bs(0); },
         [](const Dwg13State& s) {
             // Corners with index 0 do not count: 3 7 0 0 gives 2, while 1 2 3 4 in the next case
             // gives 4.
             EXPECT_EQ(Body<AcdPolylineVertex>(s).faceCount, 2);
             // The object holds just the four indices, so this value is set by the decoder and not
             // read.
             EXPECT_EQ(Body<AcdPolylineVertex>(s).flags, 128);
         }},
        {"PFACE FACE 1 2 3 4", 0, 14, [](W& w) { w.bs(1), w.bs(2), w.bs(3), w.bs(4); },
         [](const Dwg13State& s) { EXPECT_EQ(Body<AcdPolylineVertex>(s).faceCount, 4); }},
        {"MINSERT 0 x 3", 0, 8,
         [](W& w) { Bds(w, {5, 6, 0, 1, 1, 1, 0, 0, 0, 1}), w.b(0), w.bs(0), w.bs(3), w.bd(2), w.bd(3); },
         [](const Dwg13State& s) {
             // The grid is written as columns 0, rows 3, column spacing 2, row spacing 3. A count
             // of 0 is raised to 1, so the insert still appears once in that direction; the 3
             // stays as read.
             const auto& b = Body<AcdInsertBody>(s);
             EXPECT_EQ(b.columnCount, 1);
             EXPECT_EQ(b.rowCount, 3);
             EXPECT_DOUBLE_EQ(b.rowSpacing, 3);
             // No block is registered for this insert, and -1 is the index that says so.
             EXPECT_EQ(b.blockIndex, -1);
         }},
        {"INSERT scale 10", 1, 7, [](W& w) { Bds(w, {5, 6, 0}), w.bits(2, 2), w.rd(2.5), Bds(w, {0, 0, 0, 1}), w.b(0); },
         [](const Dwg13State& s) {
             // Scale code 10 stores one RD that serves x, y and z alike, so 2.5 has to turn up
             // three times.
             const auto& b = Body<AcdInsertBody>(s);
             for (double v : b.scale) EXPECT_DOUBLE_EQ(v, 2.5);
             // A plain INSERT stores no grid; the count is still 1, as for a single column.
             EXPECT_EQ(b.columnCount, 1);
         }},
        {"INSERT scale 01", 1, 7,
         [](W& w) { Bds(w, {5, 6, 0}), w.bits(1, 2), w.dd(1, 1), w.dd(4, 1), Bds(w, {0, 0, 0, 1}), w.b(0); },
         [](const Dwg13State& s) {
             // Scale code 01 leaves x out and takes it as 1. Then y and z follow as DDs with x as
             // their default, which gives 1, 1, 4.
             EXPECT_DOUBLE_EQ(Body<AcdInsertBody>(s).scale[0], 1);
             EXPECT_DOUBLE_EQ(Body<AcdInsertBody>(s).scale[2], 4);
         }},
        {"3DFACE corners 00", 1, 28,
         [](W& w) {
             // The first bit says that no edge flags are stored, which is why invisibleEdges is 0
             // below. The second says that z is not zero, so a third RD follows x and y.
             w.b(1), w.b(0), w.rd(1), w.rd(2), w.rd(3);
             // Three further corners of three coordinates, each a bare 2-bit code 0 without data:
             // the value is the default, taken from a corner read before. All four corners end up
             // at (1, 2, 3).
             for (int i = 0; i < 9; ++i) w.bits(0, 2);
         },
         [](const Dwg13State& s) {
             const auto& f = Body<AcdFaceBody>(s);
             for (int k = 1; k < 4; ++k)
                 for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(f.corners[k][i], i + 1.0);
             EXPECT_EQ(f.invisibleEdges, 0);
         }},
        {"SOLID elevation", 0, 31, [](W& w) { w.bd(0), w.bd(4), w.rd(1), w.rd(2), w.rd(3), w.rd(4), w.rd(5), w.rd(6), w.rd(7), w.rd(8), Bds(w, {0, 0, 1}); },
         [](const Dwg13State& s) {
             // The eight RDs are the x and y of four corners, so the last of them, 8, is the y of
             // corner 3.
             EXPECT_DOUBLE_EQ(Body<AcdTraceBody>(s).corners[3][1], 8);
             // The elevation 4 is stored once for the whole entity and becomes the z of the
             // corners.
             EXPECT_DOUBLE_EQ(Body<AcdTraceBody>(s).corners[2][2], 4);
         }},
        {"VIEWPORT view height 0", 1, 34,
         [](W& w) {
             // In order: the centre 10, 20, 0, the width 30, the height 40, the target 1, 2, 3,
             // the view direction 0, 0, 1, and six zeros, the view height among them.
             Bds(w, {10, 20, 0, 30, 40, 1, 2, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0});
             w.rd(7), w.rd(8);
             for (int i = 0; i < 6; ++i) w.rd(0);
             // The second BL is the status word, with bit 17 as its only set bit: 1 << 17 =
             // 131,072.
             w.bs(0), w.bl(0), w.bl(1u << 17), w.text(""), w.bits(0, 8), w.b(0), w.b(0);
             for (int i = 0; i < 10; ++i) w.bd(0);
             w.bs(0);
         },
         [](const Dwg13State& s) {
             const auto& v = Body<AcdViewportBody>(s);
             // A view height of 0 cannot serve as a divisor. The viewport's own height of 40
             // stands in for it, and 40 / 40 agrees with the factor 1.0.
             EXPECT_DOUBLE_EQ(v.scaleFactor, 1.0);
             EXPECT_DOUBLE_EQ(v.width, 30);
             EXPECT_DOUBLE_EQ(v.viewHeight, 40);
             EXPECT_DOUBLE_EQ(v.viewCentre[1], 8);
             EXPECT_DOUBLE_EQ(v.target[2], 3);
             EXPECT_EQ(v.status, 0);   // bit 17: off
         }},
        {"LINEAR points 13 14 10", 0, 21,
         [](W& w) {
             Bds(w, {0, 0, 1}), w.rd(5), w.rd(6), w.bd(0), w.bits(0, 8), w.text("<>"), w.bd(0), w.bd(0);
             Bds(w, {1, 1, 1}), w.bd(0), w.rd(9), w.rd(9);
             // The points are stored in the order 13, 14, 10, and each has its own numbers, as has
             // the point 9, 9 before them. A decoder that mixed up two of them would fail the
             // checks below.
             Bds(w, {1, 2, 0, 3, 4, 0, 5, 6, 0}), w.bd(0.5), w.bd(0.5);
         },
         [](const Dwg13State& s) {
             const auto& d = Body<AcdDimensionBody>(s);
             EXPECT_DOUBLE_EQ(d.definition2[0], 1);   // 13
             EXPECT_DOUBLE_EQ(d.definition3[0], 3);   // 14
             EXPECT_DOUBLE_EQ(d.definition[1], 6);    // 10
             EXPECT_DOUBLE_EQ(d.rotation, 0);
             EXPECT_DOUBLE_EQ(d.textMiddle[1], 6);
             EXPECT_STREQ(d.text, "<>");
             EXPECT_EQ(d.type, 0);
         }},
    };
    for (const Case& c : cases) RunCase(c);
}

// The kinds with lists: a hatch without paths, fit points sharing their end, the R13 hook
// line, a closed multiline, the MTEXT attachment, XRECORD items, SAT bytes.
TEST(DwgEntities, ListEdgeCases) {
    const std::vector<Case> cases = {
        {"HATCH 0 paths", 0, 0xFFFD, [](W& w) { w.bd(0), Bds(w, {0, 0, 1}), w.text("SOLID"), w.b(1), w.b(0), w.bl(0); },
         [](const Dwg13State& s) {
             // A hatch without paths is still a valid entity: the decode returns 0 and the path
             // list is just empty.
             EXPECT_EQ(Body<AcdHatchBody>(s).pathCount, 0);
             // With no layer registered the index falls back to 0, unlike an insert's block index,
             // which is then -1.
             EXPECT_EQ(s.entity.layerIndex, 0);
             EXPECT_EQ(s.entity.ownerHandle.low, 0u);
         }},
        {"HATCH line and arc path, pattern", 1, 78,
         [](W& w) {
             w.bd(0), Bds(w, {0, 0, 1}), w.text("ANSI31"), w.b(0), w.b(0), w.bl(1);
             // Path flags 1 lack the polyline bit, 2, so the path is a list of typed edges, here
             // two, and not a list of vertices.
             w.bl(1), w.bl(2);
             // Edge type 1 is a line: start x and y, then end x and y, all as RDs.
             w.bits(1, 8), w.rd(0), w.rd(0), w.rd(10), w.rd(0);
             // Edge type 2 is an arc: the centre as two RDs, then radius, start angle and end
             // angle as BDs and a bit for the direction.
             w.bits(2, 8), w.rd(5), w.rd(0), w.bd(5), w.bd(0), w.bd(3.14159), w.b(1);
             w.bl(0);
             // The solid bit above is 0, so angle, scale, the double bit and a count of definition
             // lines come after style and type. A solid hatch goes from style and type straight to
             // the seed points.
             w.bs(0), w.bs(1), w.bd(0.785), w.bd(1), w.b(0), w.bs(1);
             // One definition line: angle, base point, offset, then the dash count 2 and its two
             // lengths. A negative length is a gap and has to keep its sign.
             Bds(w, {0.785, 0, 0, -0.088, 0.088}), w.bs(2), w.bd(0.125), w.bd(-0.0625);
             w.bl(0);
         },
         [](const Dwg13State& s) {
             const auto& h = Body<AcdHatchBody>(s);
             ASSERT_EQ(h.pathCount, 1);
             ASSERT_EQ(h.paths[0].edgeCount, 2);
             EXPECT_DOUBLE_EQ(h.paths[0].edges[0].u.line.endX, 10);
             EXPECT_DOUBLE_EQ(h.paths[0].edges[1].u.arc.radius, 5);
             ASSERT_EQ(h.defLineCount, 1);
             EXPECT_EQ(h.defLines[0].dashCount, 2);
             EXPECT_DOUBLE_EQ(h.defLines[0].dashes[1], -0.0625);
             EXPECT_STREQ(h.patternName, "ANSI31");
         }},
        {"SPLINE fit end twice", 1, 36,
         [](W& w) {
             // Scenario 2 is the form with fit points: degree, tolerance, start and end tangent,
             // then the count. The last two points agree in x and y and differ in z, 0 against 1,
             // yet they count as one, so 3 becomes 2.
             w.bs(2), w.bs(3), w.bd(0), Bds(w, {1, 0, 0, 1, 0, 0}), w.bs(3);
             Bds(w, {0, 0, 0, 5, 5, 0, 5, 5, 1});
         },
         [](const Dwg13State& s) { EXPECT_EQ(Body<AcdSplineBody>(s).fitCount, 2); }},
        {"SPLINE one fit point", 0, 36, [](W& w) { w.bs(2), w.bs(3), w.bd(0), Bds(w, {1, 0, 0, 1, 0, 0}), w.bs(1), Bds(w, {4, 4, 0}); },
         [](const Dwg13State& s) { EXPECT_EQ(Body<AcdSplineBody>(s).fitCount, 1); }},
        {"SPLINE control points", 0, 36,
         [](W& w) {
             // Scenario 1 is the form with knots and control points. The counts fit each other: 3
             // control points + degree 2 + 1 = 6 knots. The last bit says that each control point
             // carries a weight.
             w.bs(1), w.bs(2), w.b(1), w.b(0), w.b(0), w.bd(0), w.bd(0), w.bl(6), w.bl(3), w.b(1);
             Bds(w, {0, 0, 0, 1, 1, 1});
             // Each weight stands right behind its point in the object, whereas the body keeps
             // points and weights in two arrays.
             Bds(w, {0, 0, 0, 0.5}), Bds(w, {5, 5, 0, 1}), Bds(w, {10, 0, 0, 0.5});
         },
         [](const Dwg13State& s) {
             const auto& b = Body<AcdSplineBody>(s);
             EXPECT_EQ(b.knotCount, 6);
             ASSERT_EQ(b.controlCount, 3);
             EXPECT_DOUBLE_EQ(b.weights[0], 0.5);
             EXPECT_DOUBLE_EQ(b.controlPoints[2][0], 10);
         }},
        {"LEADER hook line", 0, 45,
         [](W& w) {
             w.b(0), w.bs(0), w.bs(0), w.bs(2), Bds(w, {0, 0, 0, 10, 10, 0}), Bds(w, {0, 0, 0}), Bds(w, {0, 0, 1});
             w.bd(1), w.bd(0), w.bd(0);
             Bds(w, {0, 0, 0, 0, 0, 0});
             // The first bit asks for the hook line, the second for the arrowhead. The 0.18 is the
             // arrow size, from which the hook line takes its length.
             w.b(1), w.b(1), w.bs(0), w.bd(0.18), w.b(0), w.b(0), w.bs(0), w.bs(0), w.b(0), w.b(0);
         },
         [](const Dwg13State& s) {
             const auto& l = Body<AcdLeaderBody>(s);
             // Two points are stored and three come out. The corner of the hook line is put in
             // before the last point, one arrow size along the x direction: 10 + 0.18 = 10.18 at
             // the same y. The stored end moves to index 2.
             ASSERT_EQ(l.vertexCount, 3);
             EXPECT_DOUBLE_EQ(l.vertices[1][0], 10.18);
             EXPECT_DOUBLE_EQ(l.vertices[1][1], 10);
             EXPECT_DOUBLE_EQ(l.vertices[2][0], 10);
             EXPECT_EQ(l.arrowheadFlag, 1);
         }},
        {"MLINE closed 2 x 3", 1, 47,
         [](W& w) {
             // The BS of 3 marks the multiline as closed; the 8-bit 2 is the number of lines, and
             // the BL of 3 the number of vertices.
             w.bd(1), w.bits(0, 8), Bds(w, {0, 0, 0}), Bds(w, {0, 0, 1}), w.bs(3), w.bits(2, 8), w.bl(3);
             for (int v = 0; v < 3; ++v) {
                 // Vertex, direction and miter. A line's point is the vertex moved along the miter
                 // by the line's offset, so with the miter 0, 1, 0 only y changes.
                 Bds(w, {double(v * 10), 0, 0}), Bds(w, {1, 0, 0}), Bds(w, {0, 1, 0});
                 // Each line has two lists, a count before each: the first holds the offset, the
                 // second a fill parameter of 2 that must not end up in the points.
                 for (double offset : {0.5, -0.5}) w.bs(1), w.bd(offset), w.bs(1), w.bd(2);
             }
         },
         [](const Dwg13State& s) {
             const auto& m = Body<AcdMlineBody>(s);
             // Closing repeats the first vertex at the end, so 3 stored vertices give 4.
             ASSERT_EQ(m.vertexCount, 4);
             ASSERT_EQ(m.elementCount, 2);
             EXPECT_DOUBLE_EQ(m.points[3][0], m.points[0][0]);
             EXPECT_DOUBLE_EQ(m.points[0][1], 0.5);
             // Points lie line by line, vertexCount to a line: 4 + 2 is vertex 2 of the second
             // line. Its vertex (20, 0) and offset -0.5 give (20, -0.5).
             EXPECT_DOUBLE_EQ(m.points[4 + 2][0], 20);
             EXPECT_DOUBLE_EQ(m.points[4 + 2][1], -0.5);
         }},
        {"MTEXT attachment 5 direction 1", 1, 44,
         [](W& w) {
             Bds(w, {1, 2, 0, 0, 0, 1, 1, 0, 0}), w.bd(20), w.bd(2.5);
             w.bits(1, 2), w.bits(5, 8), w.bits(1, 2), w.bits(1, 8);   // the 8-bit forms
             w.bd(0), w.bd(0), w.text("A\\Pline"), w.bs(1), w.bd(1), w.b(0);
         },
         [](const Dwg13State& s) {
             const auto& t = Body<AcdTextBody>(s);
             // The attachment is kept in the field that other text uses for its horizontal
             // justification.
             EXPECT_EQ(t.hJustify, 5);
             EXPECT_EQ(t.direction, 1);
             EXPECT_DOUBLE_EQ(t.widthFactor, 1.0);
             EXPECT_STREQ(t.mtext, "A\\Pline");
             // The C++ literal doubles the backslash. The text is A, \, P, l, i, n, e: 7
             // characters, the end mark not counted.
             EXPECT_EQ(t.mtextLength, 7u);
             EXPECT_DOUBLE_EQ(t.rectWidth, 20);
             EXPECT_EQ(t.styleIndex, 0);
         }},
        {"LWPOLYLINE bulged", 1, 77,
         [](W& w) {
             // 0x200 is the closed bit and 16 says that bulges are stored, hence the second count.
             // The first vertex is two RDs, and each later coordinate is a DD with the vertex
             // before as its default.
             w.bs(0x200 | 16), w.bl(3), w.bl(3), w.rd(0), w.rd(0), w.dd(10, 0), w.dd(0, 0), w.dd(10, 10), w.dd(5, 0);
             w.bd(0), w.bd(1), w.bd(0);
         },
         [](const Dwg13State& s) {
             const auto& p = Body<AcdLwPolylineBody>(s);
             ASSERT_EQ(p.count, 3);
             // The stored flags 0x210 are translated and not copied: closed becomes 1, and the bit
             // for the bulges leaves no trace.
             EXPECT_EQ(p.flags, 1);
             EXPECT_DOUBLE_EQ(p.vertices[2].x, 10);
             EXPECT_DOUBLE_EQ(p.vertices[2].y, 5);
             EXPECT_FLOAT_EQ(p.vertices[1].bulge, 1.0f);
         }},
    };
    for (const Case& c : cases) RunCase(c);
}

// XRECORD (an object the entity dispatcher reads): a 310 chunk of three bytes is collected, an
// item of code 1010 stops the reading. SAT text: 0x3F, 0x09 and 0x7E become 0x60, 0x20, 0x7E.
TEST(DwgEntities, XrecordAndSatBytes) {
    {
        W w;
        // The object start is written by hand, without EntityStart, and its handle 0x45 has to
        // match the one given to Load.
        w.h(0, 0x45), w.bits(2, 2), w.rl(0), w.bl(0), w.bl(30);
        // A 310 item is a length byte, here 3, and then that many bytes.
        w.rs(310), w.raw({3, 'a', 'b', 'c'});
        w.rs(1010), w.rd(1), w.rd(2), w.rd(3);
        Dwg13State& s = Load(0, w, 0xFFF6, 3, 0x45);
        // Meeting the code 1010 ends the reading but is no failure, so the result is still 0.
        ASSERT_EQ(dwg13_DecodeEntity(), 0);
        const auto& b = Body<AcdXrecordBody>(s);
        EXPECT_EQ(b.word, 3u);
        EXPECT_NE(b.storage, nullptr);   // R13/R14 keep what came before the code
        dwg13::FreeBodyLists(s);
    }
    for (int32_t r2000 : {0, 1}) {
        W w;
        EntityStart(w, r2000, 0x46, 7);
        w.b(0), w.b(1), w.bits(1, 2), w.bits(1, 8);   // as a BS: 64, then a BD of 1.0
        // SAT text comes in blocks, each with its length in front, and a length of 0 ends them.
        // One block of 3 bytes therefore gives one chunk.
        w.bl(3), w.raw({0x3F, 0x09, 0x7E}), w.bl(0), w.b(0);
        Dwg13State& s = Load(r2000, w, 38, 3, 0x46);
        ASSERT_EQ(Decode(r2000), 0);
        const auto& list = Body<AcdChunkList>(s);
        ASSERT_EQ(list.count, 1);
        ASSERT_EQ(list.chunks[0]->byteCount, 3u);
        // 159 - 63 = 96, which is 0x60. The same subtraction would turn 0x7E into 33, so the third
        // byte checks that this character passes unchanged.
        EXPECT_EQ(list.chunks[0]->bytes[0], 0x60);
        EXPECT_EQ(list.chunks[0]->bytes[1], 0x20);
        EXPECT_EQ(list.chunks[0]->bytes[2], 0x7E);
        dwg13::FreeBodyLists(s);
    }
}

namespace {

// A graphic image: its records, each (type, data bytes).
std::vector<uint8_t> Image(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& records, int32_t slack = 0) {
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
        // Low byte first, so 300 is written as 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    // 8 bytes for the two words of the image header, then 8 more for the size and type in front of
    // each record's data. A single circle of 56 data bytes makes 8 + 8 + 56 = 72.
    uint32_t total = 8;
    for (const auto& r : records) total += 8 + uint32_t(r.second.size());
    // The slack changes the stated total and not the bytes that follow, which gives an image whose
    // sizes do not add up.
    put(uint32_t(int32_t(total) + slack)), put(uint32_t(records.size()));
    for (const auto& r : records) {
        // A record's size counts its own 8-byte header, so a record without data has size 8.
        put(8 + uint32_t(r.second.size())), put(r.first);
        out.insert(out.end(), r.second.begin(), r.second.end());
    }
    return out;
}

std::vector<uint8_t> Doubles(std::initializer_list<double> v) {
    std::vector<uint8_t> out;
    for (double d : v) {
        uint8_t b[8];
        // Copies the double in the machine's own byte order, which agrees with the low-byte-first
        // words around it on a little-endian machine.
        memcpy(b, &d, 8);
        out.insert(out.end(), b, b + 8);
    }
    return out;
}

std::vector<uint8_t> Words(std::initializer_list<int32_t> v) {
    std::vector<uint8_t> out;
    for (int32_t d : v)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(d) >> (8 * i)));
    // The cast to unsigned comes before the shift, so -4 is written as FC FF FF FF.
    return out;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    // `a` is taken by value, so the caller's vector stays as it was and calls can be nested.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A proxy entity (kind 500) of the image, the common data after it and no references, its heap
// held to the hostile bound.
int32_t DecodeProxy(int32_t r2000, const std::vector<uint8_t>& image) {
    W w;
    if (!r2000) {
        // R13 has the handle at the start of the object and states the image's size in front of
        // it.
        w.h(0, 0x47), w.bits(2, 2), w.b(1), w.rl(uint32_t(image.size()));
    } else {
        // 3 + 29 zero bits fill the place where R13 has the size. In this stream the image's
        // length is found only in its own first word.
        w.bits(2, 2), w.b(1), w.bits(0, 3), w.bits(0, 29);
    }
    // Written eight bits at a time because the image does not start on a byte boundary: in R2000
    // it follows 2 + 1 + 3 + 29 = 35 bits.
    for (uint8_t c : image) w.bits(c, 8);
    // The BS of 5 is the entity's colour. The caller checks for it, which shows that the reader
    // found its place again after the image.
    if (!r2000) w.rl(0), w.bits(2, 2), w.bits(0, 4), w.bs(5);
    else w.bits(2, 2), w.bl(0), w.b(0), w.bs(5), w.bd(1), w.b(0), w.bits(0, 3), w.bs(0), w.bits(0, 8);
    Load(r2000, w, 500, 3, 0x47);
    return WithinBound(w.bytes.size(), [&] { return Decode(r2000); });
}

} // namespace

// Proxy graphics: a circle after a colour, a short text, R2000's extents record, a shell face
// of -4, sizes that do not add up, R13's size cap (a proxy of 250,009 bytes); each decode's
// heap within the hostile bound.
TEST(DwgEntities, ProxyGraphics) {
    // Centre 1, 2, 0, radius 5 and normal 0, 0, 1: seven doubles, 56 bytes.
    const auto circle = Doubles({1, 2, 0, 5, 0, 0, 1});
    struct Row {
        const char* name;
        int32_t r2000;
        std::vector<uint8_t> image;
        int32_t result;
        std::function<void(const AcdProxyRecord&)> check;
    };
    const std::vector<Row> rows = {
        {"circle after colour", 0, Image({{14, Words({3})}, {2, circle}}), 0,
         [](const AcdProxyRecord& r) {
             // The colour record sets a property for what follows and is no entry of the list. The
             // circle is therefore the first record, carries colour 3 and has no successor.
             EXPECT_EQ(r.type, 2);
             EXPECT_EQ(r.colour, 3);
             EXPECT_EQ(r.layer, -1);
             EXPECT_EQ(r.linetype, 257);
             EXPECT_DOUBLE_EQ(r.u.circle.radius, 5);
             EXPECT_EQ(r.next, nullptr);
         }},
        {"text of 95", 1, Image({{10, std::vector<uint8_t>(95, 0)}}), -1, nullptr},
        {"R2000 extents first", 1, Image({{1, Doubles({0, 0, 0, 9, 9, 0})}, {2, circle}}), 0,
         [](const AcdProxyRecord& r) { EXPECT_EQ(r.type, 2); }},
        {"R13 extents first", 0, Image({{1, Doubles({0, 0, 0, 9, 9, 0})}, {2, circle}}), -1, nullptr},
        {"shell -4", 0,
         Image({{9, Cat(Cat(Cat(Words({4}), Doubles({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0})), Words({1, -4, 0, 1, 2, 3})),
                        Words({0, 0, 0}))}}),
         0,
         [](const AcdProxyRecord& r) {
             ASSERT_EQ(r.type, 9);
             // A face is its corner count followed by the indices. The count -4 is kept as 4 with
             // the indices 0 to 3, while the next row, the same bytes with +4, is refused.
             ASSERT_EQ(r.u.shell.faceCount, 1);
             EXPECT_EQ(r.u.shell.faceCounts[0], 4);
             EXPECT_EQ(r.u.shell.indexCount, 4);
         }},
        {"shell +4", 0,
         Image({{9, Cat(Cat(Cat(Words({4}), Doubles({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0})), Words({1, 4, 0, 1, 2, 3})),
                        Words({0, 0, 0}))}}),
         -1, nullptr},
        {"remainder not 0", 0, Cat(Image({{2, circle}}, 4), Words({0})), -1, nullptr},
        {"R13 past 250,008", 0, Image({{2, circle}, {19, std::vector<uint8_t>(250009 - 88, 0)}}), -1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken before the decode and read after it: DecodeProxy loads into this same state of the
        // format.
        Dwg13State& s = Reader(row.r2000);
        EXPECT_EQ(DecodeProxy(row.r2000, row.image), row.result);
        if (row.result == 0) {
            // The kind 500 of the object is replaced, which marks an entity that consists of
            // graphics records.
            EXPECT_EQ(s.entity.kind, 0xFFFF);
            EXPECT_EQ(s.entity.colour, 5);
            if (row.check) row.check(*reinterpret_cast<const AcdProxyRecord*>(s.body));
            // The first record lies in s.body itself, and the later ones hang on its next pointer.
            acd_FreePathList(reinterpret_cast<AcdProxyRecord*>(s.body));
        }
        // The next row of the same format gets this state again, and pointers to freed records
        // must not be left in it.
        memset(s.body, 0, sizeof s.body);
    }
}

// Counts the object cannot hold drop the entity at once, the heap held within a constant plus 4
// bytes for each of the object's: an LWPOLYLINE of 2^31 vertices in 100 bytes, a million hatch
// paths, 65,535 knots, an image graphic of a million points, a SAT block without end.
TEST(DwgEntities, HostileCountsDropTheEntity) {
    // Fills up to 100 bytes, which sets the bound at 65,936. It adds nothing to an object that is
    // already longer.
    auto pad = [](W& w) {
        while (w.bytes.size() < 100) w.bits(0, 8);
    };
    // Each count asks for far more than 100 bytes can hold. 65,535 knots at 8 bytes would take
    // 524,280 bytes, and 255 lines by 100,000 vertices would be 25.5 million points. 0x80000000 is
    // also negative as a signed 32-bit number, so a check for "too large" alone need not catch it.
    const std::vector<Case> cases = {
        {"LWPOLYLINE 2^31", 1, 77, [&](W& w) { w.bs(0), w.bl(0x80000000u), pad(w); }, nullptr, -1},
        {"HATCH 1e6 paths", 0, 0xFFFD, [&](W& w) { w.bd(0), Bds(w, {0, 0, 1}), w.text(""), w.b(1), w.b(0), w.bl(1000000), pad(w); }, nullptr, -1},
        {"SPLINE 65,535 knots", 1, 36,
         [&](W& w) { w.bs(1), w.bs(3), w.b(0), w.b(0), w.b(0), w.bd(0), w.bd(0), w.bl(65535), w.bl(4), w.b(0), pad(w); }, nullptr, -1},
        {"SAT without end", 0, 38, [&](W& w) { w.b(0), w.b(1), w.bits(1, 2), w.bits(1, 8), w.bl(1000), pad(w); }, nullptr, -1},
        {"MLINE 255 lines", 0, 47,
         [&](W& w) { w.bd(1), w.bits(0, 8), Bds(w, {0, 0, 0, 0, 0, 1}), w.bs(0), w.bits(255, 8), w.bl(100000), pad(w); }, nullptr, -1},
    };
    for (const Case& c : cases) RunCase(c, true);
    // An IMAGE (which reads its own object start) with a graphic of 10^6 points.
    for (int32_t r2000 : {0, 1}) {
        W w;
        if (!r2000) w.h(0, 0x48);
        // No extended data, then a graphic said to be 40 bytes long, which the million points
        // below cannot fit into.
        w.bits(2, 2), w.b(1), w.rl(40);
        w.rl(0), w.rl(1), w.rl(0), w.rl(0), w.rl(1000000);
        pad(w);
        Dwg13State& s = Load(r2000, w, 0xFFF9, 3, 0x48);
        EXPECT_EQ(WithinBound(w.bytes.size(), [&] { return Decode(r2000); }), -1);
        // The entity was dropped, but the state is used again, so its lists are released here as
        // well.
        dwg13::FreeBodyLists(s);
    }
}

namespace {

// The driver as a load of an R2000 drawing has it, without a target layer.
struct R2000Session {
    // Both references lead to states shared by the whole program, so no two sessions may be alive
    // at once.
    AcdDriverState& d = acd::State();
    Dwg13State& s = Dwg15();
    R2000Session() {
        // The reset comes first, since the two allocations below are stored in the very state it
        // resets.
        acd_ResetDriverState(&d);
        d.fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
        d.headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
        d.fileInfo->versionCode = 7;
        // The R2000 reader's state outlives a test, so each part a test relies on is set anew.
        s.info = AcdFileInfo{};
        s.info.versionCode = 7;
        s.header = AcdHeaderVars{};
        s.context.shared = DwgReaderState{};
        s.context.drawOrder = nullptr;
        s.context.setAside = nullptr;
    }
    ~R2000Session() {
        // Needs the pointers in `shared`, so it has to run before `shared` is overwritten. The
        // same holds for dwg13_EndRead, since the handle map is kept there.
        acd_FreeBlockTable(&s.context.shared, nullptr);
        dwg13_EndRead(1);   // the read buffer and the handle map
        s.context.shared = DwgReaderState{};
        sortents_Free(s.context.drawOrder);
        s.context.drawOrder = nullptr;
        // Takes out the converter that a test put in, which would otherwise be called in later
        // tests.
        acd::ResetConverters();
        acd_Free(d.fileInfo), acd_Free(d.headerVars);
        d.fileInfo = nullptr, d.headerVars = nullptr;
        acd_ResetDriverState(&d);
    }
};

AcdStoredEntity* Stored(uint16_t kind, uint32_t handle, uint8_t mode, uint32_t owner, size_t bodySize) {
    // Zeroed memory, so next and the fields not set here start as null or 0.
    auto* e = static_cast<AcdStoredEntity*>(acd_Calloc(1, sizeof(AcdStoredEntity)));
    e->header.kind = kind, e->header.handle = Handle{0, handle}, e->header.entityMode = mode;
    e->header.ownerHandle = Handle{0, owner};
    // The body is an allocation of its own, and bodySize has to be the size of the body type that
    // belongs to `kind`.
    e->body = acd_Calloc(1, bodySize);
    return e;
}

// The values are copied out during the conversion, so the checks do not depend on the body
// afterwards.
struct Seen {
    int16_t id;
    double width, height, centreX, viewCentreX;
};
// The converter is a plain function without a capture, so its results go through this pointer. It
// has to be set before the conversion starts.
std::vector<Seen>* g_seen = nullptr;

int32_t SeeViewport(AcdEntityHeader*, AcdEntityBody* body, int32_t*, int32_t) {
    const auto* b = static_cast<const AcdViewportBody*>(body);
    g_seen->push_back({b->id, b->width, b->height, b->centre[0], b->viewCentre[0]});
    return 0;
}

} // namespace

// The paper space's viewports: numbered 2, 1, 4 with the second main (the layout's viewport),
// 1, 2, 3 without a main one, the first then taking the paper's size with its centres swapped;
// none converted under TILEMODE 1.
TEST(DwgCollect, ViewportNumbersAndThePaperFixUp) {
    struct Row {
        const char* name;
        int16_t tileMode;
        bool main;
        std::vector<int16_t> ids;
    };
    for (const Row& row : {Row{"second main", 0, true, {2, 1, 4}}, Row{"no main", 0, false, {1, 2, 3}},
                           Row{"TILEMODE 1", 1, true, {}}}) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so that no viewport count or block table carries over from the
        // row before.
        R2000Session session;
        Dwg13State& s = session.s;
        DwgReaderState& shared = s.context.shared;
        s.header.tileMode = row.tileMode;
        s.header.pExtMin[0] = s.header.pExtMin[1] = 0;
        s.header.pExtMax[0] = 420, s.header.pExtMax[1] = 297;
        shared.paperBlockHandle = Handle{0, 0x20};
        // Each pair is a viewport handle and its layout's block handle. The second pair joins
        // viewport 0x32 to the paper block 0x20, which makes the second viewport of the list the
        // main one.
        Handle layouts[2][2] = {{{0, 0}, {0, 0x1F}}, {{0, 0x32}, {0, 0x20}}};
        s.context.blockControlPaper = Handle{0, 0x20};
        shared.layoutBlocks = row.main ? layouts : nullptr;
        s.context.layoutCapacity = row.main ? 2 : 0;
        AcdStoredEntity* header = Stored(49, 0x20, 3, 0, sizeof(AcdBlockBody));
        // `link` is the place where the next entity has to be hooked in, so the first viewport
        // needs no special case and the order 0x31, 0x32, 0x33 is kept.
        AcdStoredEntity** link = &header->next;
        for (uint32_t h : {0x31u, 0x32u, 0x33u}) {
            AcdStoredEntity* v = Stored(34, h, 3, 0x20, sizeof(AcdViewportBody));
            auto* b = static_cast<AcdViewportBody*>(v->body);
            // Width, height, view height and the two centres all differ, so a value taken from the
            // wrong field shows.
            b->width = 100, b->height = 50, b->viewHeight = 60, b->centre[0] = 1, b->viewCentre[0] = 7;
            *link = v, link = &v->next;
        }
        shared.pendingEntities = header;
        ASSERT_EQ(acd_BuildBlockTable(&shared, &s.info, &s.context.setAside, nullptr), 0);
        std::vector<Seen> seen;
        g_seen = &seen;
        acd::Converters()[ACD_CV_VIEWPORT] = SeeViewport;
        EXPECT_EQ(dwg15_ConvertViewports(), 0);
        g_seen = nullptr;
        // With a main viewport each gets its position plus one and the main one gets 1: 2, 1, 4,
        // count 4. Number 3, the main one's place, stays unused. Without one the numbers are the
        // positions 1, 2, 3, count 3.
        EXPECT_EQ(s.info.viewportCount, row.tileMode ? 0 : 4 - (row.main ? 0 : 1));
        ASSERT_EQ(seen.size(), row.ids.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].id, row.ids[i]) << i;
            // Number 1 is the viewport that takes the paper's size, whether it was named by the
            // layout or was just the first in the list.
            const bool main = seen[i].id == 1;
            EXPECT_DOUBLE_EQ(seen[i].width, main ? 420 : 100) << i;
            EXPECT_DOUBLE_EQ(seen[i].height, main ? 297 : 50) << i;   // the view height, H
            // The centres 1 and 7 change places for number 1 only.
            EXPECT_DOUBLE_EQ(seen[i].centreX, main ? 7 : 1) << i;
            EXPECT_DOUBLE_EQ(seen[i].viewCentreX, main ? 1 : 7) << i;
        }
        // The table is a local array. It must be out of `shared` before the session's destructor
        // passes that to acd_FreeBlockTable.
        shared.layoutBlocks = nullptr;
    }
}

namespace {

// Two R2000 LINE objects as a file holds them, at the offsets given back.
dwgtest::Bytes TwoLines(uint32_t first, uint32_t second, uint32_t* offsets) {
    // 16 bytes in front, so that neither object lies at offset 0.
    dwgtest::Bytes file(16, 0);
    int k = 0;
    for (uint32_t handle : {first, second}) {
        W w;
        w.bs(19), w.rl(0), w.h(0, handle);
        EntityStart(w, 1, handle, 7);
        // The x values come from the handle, so the two lines differ: handle 0x50 gives a line
        // from x = 80 to x = 81 at y = 0. The first bit leaves out z, the last two stand for the
        // default thickness and extrusion.
        w.b(1), w.rd(handle), w.dd(handle + 1, handle), w.rd(0), w.dd(0, 0), w.b(1), w.b(1);
        // Taken before the size is written, so the offset points at the size and not at the
        // object's first byte.
        offsets[k++] = uint32_t(file.size());
        // The size takes two bytes, low byte first. With the high byte fixed at 0, an object may
        // have 255 bytes at most.
        file.push_back(uint8_t(w.bytes.size())), file.push_back(0);
        file.insert(file.end(), w.bytes.begin(), w.bytes.end());
        // Two bytes in the place of the checksum that follows an object.
        file.push_back(0), file.push_back(0);
    }
    return file;
}

} // namespace

// The collected order: file order without a draw-order table; with one that gives the second
// entity a sort handle below the first's, the second first.
TEST(DwgCollect, DrawOrderWithAndWithoutSortentsTable) {
    for (bool table : {false, true}) {
        SCOPED_TRACE(table);
        R2000Session session;
        Dwg13State& s = session.s;
        uint32_t offsets[2];
        const dwgtest::Bytes bytes = TwoLines(0x50, 0x51, offsets);
        dwgtest::MemoryFile f(bytes);
        s.context.file = f.handle;
        s.context.fileSize = bytes.size();
        s.context.phase = 3;
        ASSERT_EQ(dwg13_BeginRead(1, f.handle), 0);
        s.context.shared.handleMap = acd_NewHandleMap();
        // The collector gets from a handle to its object through this map, so both lines have to
        // be entered with the offsets TwoLines gave back.
        acd_HandleMapAdd(s.context.shared.handleMap, Handle{0, 0x50}, offsets[0]);
        acd_HandleMapAdd(s.context.shared.handleMap, Handle{0, 0x51}, offsets[1]);
        if (table) {
            DrawOrderTable* t = sortents_New(2);
            // List 1 holds the sort handles and list 2 the entities, paired by position: 0x50 gets
            // 0x60 and 0x51 gets 0x10. As 0x10 is below 0x60, 0x51 is drawn first.
            sortents_Add(t, Handle{0, 0x60}, 1), sortents_Add(t, Handle{0, 0x10}, 1);
            sortents_Add(t, Handle{0, 0x50}, 2), sortents_Add(t, Handle{0, 0x51}, 2);
            sortents_Sort(t, 2);
            // From here the session's destructor frees the table.
            s.context.drawOrder = t;
        }
        ASSERT_EQ(dwg15_CollectEntities(), 0);
        std::vector<uint32_t> order;
        for (auto* e = static_cast<AcdStoredEntity*>(s.context.shared.pendingEntities); e; e = e->next)
            order.push_back(e->header.handle.low);
        const std::vector<uint32_t> want = table ? std::vector<uint32_t>{0x51, 0x50} : std::vector<uint32_t>{0x50, 0x51};
        EXPECT_EQ(order, want);
        for (auto* e = static_cast<AcdStoredEntity*>(s.context.shared.pendingEntities); e;) {
            // Read before the entity is freed, since its next pointer goes with it.
            auto* next = e->next;
            acd_FreeStoredEntity(e);
            e = next;
        }
        // The entities are gone, so the list must be empty before the session's destructor works
        // on `shared`.
        s.context.shared.pendingEntities = nullptr;
        s.context.file = nullptr;
    }
}

// Empty spaces: each list's box (minimum 1e20, maximum -1e20 in x and y, 0.0 in z) is empty
// and adds nothing, so the drawing's box stays empty.
TEST(DwgCollect, EmptySpacesLeaveTheBoxEmpty) {
    R2000Session session;
    double box[6];
    dwg15_ComputeExtents(box);
    // All three axes are checked, as z would give a wrong merge away: an empty list's 0.0 taken
    // into the minimum would leave 0 here and not 1e20.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(box[i], 1e20) << i;
    for (int i = 3; i < 6; ++i) EXPECT_EQ(box[i], -1e20) << i;
}

// A hatch of two paths whose second path is bounded by an MTEXT: R13/R14 clip that path into the
// box of the first, R2000 keeps it as read. An R13/R14 IMAGE without a graphic is dropped, an
// R2000 one kept.
TEST(DwgEntities, HatchClipAndImageWithoutGraphic) {
    for (int32_t r2000 : {0, 1}) {
        SCOPED_TRACE(r2000);
        uint32_t counter = 0;
        // Makes 0x70 known as an entity of kind 44, an MTEXT, before the hatch that refers to it
        // is decoded.
        Register(r2000, 0x70, 44, &counter);
        W w;
        EntityStart(w, r2000, 0x49, 7);
        w.bd(0), Bds(w, {0, 0, 1}), w.text("SOLID"), w.b(1), w.b(0), w.bl(2);
        w.bl(1), w.bl(4);
        // The four sides of a square from 0 to 10, each starting where the one before ends. This
        // is the box that the second path is clipped into.
        for (auto [x0, y0, x1, y1] : {std::array<double, 4>{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}})
            w.bits(1, 8), w.rd(x0), w.rd(y0), w.rd(x1), w.rd(y1);
        w.bl(0);
        // One edge from (20, 20) to (30, 30), wholly outside the square, and then a count of one
        // bounding object.
        w.bl(0), w.bl(1), w.bits(1, 8), w.rd(20), w.rd(20), w.rd(30), w.rd(30), w.bl(1);
        w.bs(0), w.bs(1), w.bl(0);
        // The reference to the bounding object stands after all the hatch data and not beside the
        // path it belongs to.
        w.h(4, 0x70);
        Dwg13State& s = Load(r2000, w, uint16_t(r2000 ? 78 : 0xFFFD), 3, 0x49);
        ASSERT_EQ(Decode(r2000), 0);
        const auto& h = Body<AcdHatchBody>(s);
        ASSERT_EQ(h.pathCount, 2);
        ASSERT_EQ(h.paths[1].edgeCount, 1);
        const auto& line = h.paths[1].edges[0].u.line;
        // Clipping moves both ends to the corner (10, 10), so R13 gives 10 for both values, and
        // R2000 the 30 and 20 that were read. The tolerance leaves room for the clipping's
        // arithmetic.
        EXPECT_NEAR(line.endX, r2000 ? 30 : 10, 1e-6);
        EXPECT_NEAR(line.startY, r2000 ? 20 : 10, 1e-6);
        dwg13::FreeBodyLists(s);
        FreeRegistry(r2000);

        W image;
        if (!r2000) image.h(0, 0x4A);
        image.bits(2, 2), image.b(0);   // no extended data, no graphic
        if (!r2000) {
            Load(0, image, 0xFFF9, 3, 0x4A);
            // The R13 object stops right after the bit that denies a graphic, and that bit is
            // enough to drop the image.
            EXPECT_EQ(Decode(0), -1);
            continue;
        }
        image.bits(2, 2), image.bl(0), image.b(0), image.bs(7), image.bd(1), image.b(0), image.bits(0, 3), image.bs(0),
            image.bits(0, 8);
        image.bs(0), Bds(image, {1, 2, 0, 1, 0, 0, 0, 1, 0}), image.rd(64), image.rd(32), image.bs(7), image.b(1);
        image.bits(50, 8), image.bits(50, 8), image.bits(0, 8), image.bs(1);
        // Clip type 1 is a rectangle given by two opposite corners, so two vertices are kept. They
        // lie half a pixel outside the outer pixel centres: 63.5 - (-0.5) = 64, the image's width.
        image.rd(-0.5), image.rd(-0.5), image.rd(63.5), image.rd(31.5);
        Dwg13State& t = Load(1, image, 0xFFF9, 3, 0x4A);
        ASSERT_EQ(Decode(1), 0);
        const auto& b = Body<AcdImageBody>(t);
        EXPECT_EQ(b.clipVertexCount, 2);
        EXPECT_DOUBLE_EQ(b.clipVertices[1][0], 63.5);
        EXPECT_DOUBLE_EQ(b.pixelWidth, 64);
        // An outline would come from the graphic, and this image has none.
        EXPECT_EQ(b.outlineCount, 0);
        EXPECT_EQ(t.entity.colour, 7);
        dwg13::FreeBodyLists(t);
    }
}
