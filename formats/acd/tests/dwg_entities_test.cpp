// The R13 to R2000 entity decoders at the bit level: fixed fields, lists and embedded data,
// proxy graphics, and counts the object cannot hold.
#include "dwg/dwg13prs_collect.h"
#include "dwg/dwg13prs_objects.h"
#include "dwg_object_bits.h"
#include "entities/acd_bodies.h"
#include "entities/acd_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dwgobj;

int32_t Decode(int32_t r2000) { return r2000 ? dwg15_DecodeEntity() : dwg13_DecodeEntity(); }

// One entity object: the start and common data, then what fields() writes.
struct Case {
    const char* name;
    int32_t r2000;
    uint16_t kind;
    std::function<void(W&)> fields;
    std::function<void(const Dwg13State&)> check;
    int32_t result = 0;
};

void RunCase(const Case& c) {
    SCOPED_TRACE(std::string(c.name) + (c.r2000 ? " R2000" : " R13"));
    W w;
    EntityStart(w, c.r2000, 0x44, 7);
    c.fields(w);
    Dwg13State& s = Load(c.r2000, w, c.kind, 3, 0x44);
    EXPECT_EQ(Decode(c.r2000), c.result);
    if (c.result == 0 && c.check) c.check(s);
    dwg13::FreeBodyLists(s);
    acd_FreeEedList(s.entity.eedList);
    s.entity.eedList = nullptr;
}

template <typename T> const T& Body(const Dwg13State& s) { return *reinterpret_cast<const T*>(s.body); }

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
             const auto& v = Body<AcdPolylineVertex>(s);
             EXPECT_FLOAT_EQ(v.startWidth, 0.5f);
             EXPECT_FLOAT_EQ(v.endWidth, 0.5f);
             EXPECT_FLOAT_EQ(v.bulge, 0.25f);   // one BD less before it
             EXPECT_DOUBLE_EQ(v.y, 2);
         }},
        {"PFACE FACE 3 7 0 0", 1, 14, [](W& w) { w.bs(3), w.bs(7), w.bs(0), w.bs(0); },
         [](const Dwg13State& s) {
             EXPECT_EQ(Body<AcdPolylineVertex>(s).faceCount, 2);
             EXPECT_EQ(Body<AcdPolylineVertex>(s).flags, 128);
         }},
        {"PFACE FACE 1 2 3 4", 0, 14, [](W& w) { w.bs(1), w.bs(2), w.bs(3), w.bs(4); },
         [](const Dwg13State& s) { EXPECT_EQ(Body<AcdPolylineVertex>(s).faceCount, 4); }},
        {"MINSERT 0 x 3", 0, 8,
         [](W& w) { Bds(w, {5, 6, 0, 1, 1, 1, 0, 0, 0, 1}), w.b(0), w.bs(0), w.bs(3), w.bd(2), w.bd(3); },
         [](const Dwg13State& s) {
             const auto& b = Body<AcdInsertBody>(s);
             EXPECT_EQ(b.columnCount, 1);
             EXPECT_EQ(b.rowCount, 3);
             EXPECT_DOUBLE_EQ(b.rowSpacing, 3);
             EXPECT_EQ(b.blockIndex, -1);
         }},
        {"INSERT scale 10", 1, 7, [](W& w) { Bds(w, {5, 6, 0}), w.bits(2, 2), w.rd(2.5), Bds(w, {0, 0, 0, 1}), w.b(0); },
         [](const Dwg13State& s) {
             const auto& b = Body<AcdInsertBody>(s);
             for (double v : b.scale) EXPECT_DOUBLE_EQ(v, 2.5);
             EXPECT_EQ(b.columnCount, 1);
         }},
        {"INSERT scale 01", 1, 7,
         [](W& w) { Bds(w, {5, 6, 0}), w.bits(1, 2), w.dd(1, 1), w.dd(4, 1), Bds(w, {0, 0, 0, 1}), w.b(0); },
         [](const Dwg13State& s) {
             EXPECT_DOUBLE_EQ(Body<AcdInsertBody>(s).scale[0], 1);
             EXPECT_DOUBLE_EQ(Body<AcdInsertBody>(s).scale[2], 4);
         }},
        {"3DFACE corners 00", 1, 28,
         [](W& w) {
             w.b(1), w.b(0), w.rd(1), w.rd(2), w.rd(3);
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
             EXPECT_DOUBLE_EQ(Body<AcdTraceBody>(s).corners[3][1], 8);
             EXPECT_DOUBLE_EQ(Body<AcdTraceBody>(s).corners[2][2], 4);
         }},
        {"VIEWPORT view height 0", 1, 34,
         [](W& w) {
             Bds(w, {10, 20, 0, 30, 40, 1, 2, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0});
             w.rd(7), w.rd(8);
             for (int i = 0; i < 6; ++i) w.rd(0);
             w.bs(0), w.bl(0), w.bl(1u << 17), w.text(""), w.bits(0, 8), w.b(0), w.b(0);
             for (int i = 0; i < 10; ++i) w.bd(0);
             w.bs(0);
         },
         [](const Dwg13State& s) {
             const auto& v = Body<AcdViewportBody>(s);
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
             EXPECT_EQ(Body<AcdHatchBody>(s).pathCount, 0);
             EXPECT_EQ(s.entity.layerIndex, 0);
             EXPECT_EQ(s.entity.ownerHandle.low, 0u);
         }},
        {"HATCH line and arc path, pattern", 1, 78,
         [](W& w) {
             w.bd(0), Bds(w, {0, 0, 1}), w.text("ANSI31"), w.b(0), w.b(0), w.bl(1);
             w.bl(1), w.bl(2);
             w.bits(1, 8), w.rd(0), w.rd(0), w.rd(10), w.rd(0);
             w.bits(2, 8), w.rd(5), w.rd(0), w.bd(5), w.bd(0), w.bd(3.14159), w.b(1);
             w.bl(0);
             w.bs(0), w.bs(1), w.bd(0.785), w.bd(1), w.b(0), w.bs(1);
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
             w.bs(2), w.bs(3), w.bd(0), Bds(w, {1, 0, 0, 1, 0, 0}), w.bs(3);
             Bds(w, {0, 0, 0, 5, 5, 0, 5, 5, 1});
         },
         [](const Dwg13State& s) { EXPECT_EQ(Body<AcdSplineBody>(s).fitCount, 2); }},
        {"SPLINE one fit point", 0, 36, [](W& w) { w.bs(2), w.bs(3), w.bd(0), Bds(w, {1, 0, 0, 1, 0, 0}), w.bs(1), Bds(w, {4, 4, 0}); },
         [](const Dwg13State& s) { EXPECT_EQ(Body<AcdSplineBody>(s).fitCount, 1); }},
        {"SPLINE control points", 0, 36,
         [](W& w) {
             w.bs(1), w.bs(2), w.b(1), w.b(0), w.b(0), w.bd(0), w.bd(0), w.bl(6), w.bl(3), w.b(1);
             Bds(w, {0, 0, 0, 1, 1, 1});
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
             w.b(1), w.b(1), w.bs(0), w.bd(0.18), w.b(0), w.b(0), w.bs(0), w.bs(0), w.b(0), w.b(0);
         },
         [](const Dwg13State& s) {
             const auto& l = Body<AcdLeaderBody>(s);
             ASSERT_EQ(l.vertexCount, 3);
             EXPECT_DOUBLE_EQ(l.vertices[1][0], 10.18);
             EXPECT_DOUBLE_EQ(l.vertices[1][1], 10);
             EXPECT_DOUBLE_EQ(l.vertices[2][0], 10);
             EXPECT_EQ(l.arrowheadFlag, 1);
         }},
        {"MLINE closed 2 x 3", 1, 47,
         [](W& w) {
             w.bd(1), w.bits(0, 8), Bds(w, {0, 0, 0}), Bds(w, {0, 0, 1}), w.bs(3), w.bits(2, 8), w.bl(3);
             for (int v = 0; v < 3; ++v) {
                 Bds(w, {double(v * 10), 0, 0}), Bds(w, {1, 0, 0}), Bds(w, {0, 1, 0});
                 for (double offset : {0.5, -0.5}) w.bs(1), w.bd(offset), w.bs(1), w.bd(2);
             }
         },
         [](const Dwg13State& s) {
             const auto& m = Body<AcdMlineBody>(s);
             ASSERT_EQ(m.vertexCount, 4);
             ASSERT_EQ(m.elementCount, 2);
             EXPECT_DOUBLE_EQ(m.points[3][0], m.points[0][0]);
             EXPECT_DOUBLE_EQ(m.points[0][1], 0.5);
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
             EXPECT_EQ(t.hJustify, 5);
             EXPECT_EQ(t.direction, 1);
             EXPECT_DOUBLE_EQ(t.widthFactor, 1.0);
             EXPECT_STREQ(t.mtext, "A\\Pline");
             EXPECT_EQ(t.mtextLength, 7u);
             EXPECT_DOUBLE_EQ(t.rectWidth, 20);
             EXPECT_EQ(t.styleIndex, 0);
         }},
        {"LWPOLYLINE bulged", 1, 77,
         [](W& w) {
             w.bs(0x200 | 16), w.bl(3), w.bl(3), w.rd(0), w.rd(0), w.dd(10, 0), w.dd(0, 0), w.dd(10, 10), w.dd(5, 0);
             w.bd(0), w.bd(1), w.bd(0);
         },
         [](const Dwg13State& s) {
             const auto& p = Body<AcdLwPolylineBody>(s);
             ASSERT_EQ(p.count, 3);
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
        w.h(0, 0x45), w.bits(2, 2), w.rl(0), w.bl(0), w.bl(30);
        w.rs(310), w.raw({3, 'a', 'b', 'c'});
        w.rs(1010), w.rd(1), w.rd(2), w.rd(3);
        Dwg13State& s = Load(0, w, 0xFFF6, 3, 0x45);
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
        w.bl(3), w.raw({0x3F, 0x09, 0x7E}), w.bl(0), w.b(0);
        Dwg13State& s = Load(r2000, w, 38, 3, 0x46);
        ASSERT_EQ(Decode(r2000), 0);
        const auto& list = Body<AcdChunkList>(s);
        ASSERT_EQ(list.count, 1);
        ASSERT_EQ(list.chunks[0]->byteCount, 3u);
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
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    uint32_t total = 8;
    for (const auto& r : records) total += 8 + uint32_t(r.second.size());
    put(uint32_t(int32_t(total) + slack)), put(uint32_t(records.size()));
    for (const auto& r : records) {
        put(8 + uint32_t(r.second.size())), put(r.first);
        out.insert(out.end(), r.second.begin(), r.second.end());
    }
    return out;
}

std::vector<uint8_t> Doubles(std::initializer_list<double> v) {
    std::vector<uint8_t> out;
    for (double d : v) {
        uint8_t b[8];
        memcpy(b, &d, 8);
        out.insert(out.end(), b, b + 8);
    }
    return out;
}

std::vector<uint8_t> Words(std::initializer_list<int32_t> v) {
    std::vector<uint8_t> out;
    for (int32_t d : v)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(d) >> (8 * i)));
    return out;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A proxy entity (kind 500) of the image, the common data after it and no references.
int32_t DecodeProxy(int32_t r2000, const std::vector<uint8_t>& image) {
    W w;
    if (!r2000) {
        w.h(0, 0x47), w.bits(2, 2), w.b(1), w.rl(uint32_t(image.size()));
    } else {
        w.bits(2, 2), w.b(1), w.bits(0, 3), w.bits(0, 29);
    }
    for (uint8_t c : image) w.bits(c, 8);
    if (!r2000) w.rl(0), w.bits(2, 2), w.bits(0, 4), w.bs(5);
    else w.bits(2, 2), w.bl(0), w.b(0), w.bs(5), w.bd(1), w.b(0), w.bits(0, 3), w.bs(0), w.bits(0, 8);
    Load(r2000, w, 500, 3, 0x47);
    return Decode(r2000);
}

} // namespace

// Proxy graphics: a circle after a colour, a short text, R2000's extents record, a shell face
// of -4, sizes that do not add up, R13's size cap.
TEST(DwgEntities, ProxyGraphics) {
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
        Dwg13State& s = Reader(row.r2000);
        EXPECT_EQ(DecodeProxy(row.r2000, row.image), row.result);
        if (row.result == 0) {
            EXPECT_EQ(s.entity.kind, 0xFFFF);
            EXPECT_EQ(s.entity.colour, 5);
            if (row.check) row.check(*reinterpret_cast<const AcdProxyRecord*>(s.body));
            acd_FreePathList(reinterpret_cast<AcdProxyRecord*>(s.body));
        }
        memset(s.body, 0, sizeof s.body);
    }
}

// Counts the object cannot hold drop the entity at once: an LWPOLYLINE of 2^31 vertices in
// 100 bytes, a million hatch paths, 65,535 knots, an image graphic of a million points, a SAT
// block without end.
TEST(DwgEntities, HostileCountsDropTheEntity) {
    auto pad = [](W& w) {
        while (w.bytes.size() < 100) w.bits(0, 8);
    };
    const std::vector<Case> cases = {
        {"LWPOLYLINE 2^31", 1, 77, [&](W& w) { w.bs(0), w.bl(0x80000000u), pad(w); }, nullptr, -1},
        {"HATCH 1e6 paths", 0, 0xFFFD, [&](W& w) { w.bd(0), Bds(w, {0, 0, 1}), w.text(""), w.b(1), w.b(0), w.bl(1000000), pad(w); }, nullptr, -1},
        {"SPLINE 65,535 knots", 1, 36,
         [&](W& w) { w.bs(1), w.bs(3), w.b(0), w.b(0), w.b(0), w.bd(0), w.bd(0), w.bl(65535), w.bl(4), w.b(0), pad(w); }, nullptr, -1},
        {"SAT without end", 0, 38, [&](W& w) { w.b(0), w.b(1), w.bits(1, 2), w.bits(1, 8), w.bl(1000), pad(w); }, nullptr, -1},
        {"MLINE 255 lines", 0, 47,
         [&](W& w) { w.bd(1), w.bits(0, 8), Bds(w, {0, 0, 0, 0, 0, 1}), w.bs(0), w.bits(255, 8), w.bl(100000), pad(w); }, nullptr, -1},
    };
    for (const Case& c : cases) RunCase(c);
    // An IMAGE (which reads its own object start) with a graphic of 10^6 points.
    for (int32_t r2000 : {0, 1}) {
        W w;
        if (!r2000) w.h(0, 0x48);
        w.bits(2, 2), w.b(1), w.rl(40);
        w.rl(0), w.rl(1), w.rl(0), w.rl(0), w.rl(1000000);
        pad(w);
        Dwg13State& s = Load(r2000, w, 0xFFF9, 3, 0x48);
        EXPECT_EQ(Decode(r2000), -1);
        dwg13::FreeBodyLists(s);
    }
}
