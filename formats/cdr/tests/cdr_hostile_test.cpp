// Damaged and hostile drawings: chains that leave their view, directories that run backwards,
// counts and lengths past their records, truncated files, and an allocation failure at each
// allocation of one read. Each read ends with 0 or -1 and leaves no block behind.
#include "cdr_test_env.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

// A reader over bytes in Intel order, with the table of its version, for the primitive loops.
struct Direct {
    CdrReader r{};
    Bytes bytes;
    Direct(int version, Bytes b, bool layoutSwitch = false) : bytes(std::move(b)) {
        r.data = bytes.data();
        r.size = int64_t(bytes.size());
        r.s.hdr.version = uint16_t(version);
        r.s.hdr.layoutSwitch = layoutSwitch;
        r.s.hdr.unitFactor = 1.0;
        r.s.hdr.textSize[0] = 0.156f, r.s.hdr.textSize[1] = 0.25f;
        r.s.scale = r.s.baseScale = 4915200;
        r.s.view.scalef = 1.0f;
        r.s.view.mirror[0] = r.s.view.mirror[1] = 1.0;
        r.table = cdr_BuildHandlerTable(version);
        r.s.recordPos = 0;
        r.s.primPos = 0;
        r.s.bodyEnd = int64_t(bytes.size());
        r.s.viewStart = 0;
        r.s.viewEnd = int64_t(bytes.size());
    }
    ~Direct() {
        cdr_ClearPrimitives(&r);
        cdr_Free(r.table);
    }
    int32_t Read(uint16_t count) {
        r.s.entity.count = count;
        return cdr_ReadPrimitives(&r);
    }
    int Listed() const {
        int n = 0;
        for (CdrPrimitive* p = r.list.head; p; p = p->next) ++n;
        return n;
    }
};

TEST(CdrPrimitives, TextsAdvanceByTheirFill) {
    // Version 8, switch 0: 2 bytes of header, 8 of position, 2 of length, 5 and 1 of fill.
    Bytes v8(40, 0);
    Put16(v8, 0, 5);
    Put16(v8, 10, 5);
    memcpy(&v8[12], "Hello", 5);
    Direct a(8, v8);
    ASSERT_EQ(a.Read(1), 0);
    EXPECT_EQ(a.r.s.primPos, 18);
    EXPECT_STREQ(static_cast<const char*>(a.r.list.head->block), "Hello");
    // Version 10, f32 form: 8 bytes of header, then a body of 24.
    Bytes v10(64, 0);
    Put16(v10, 0, 5);
    Put32(v10, 16, 5);
    memcpy(&v10[20], "Hello", 5);
    Direct b(10, v10);
    ASSERT_EQ(b.Read(1), 0);
    EXPECT_EQ(b.r.s.primPos, 32);
}

TEST(CdrPrimitives, APolylineOf300PointsEndsTheEntityWithoutPoints) {
    Bytes b(4096, 0);
    Put16(b, 0, 8);
    Put16(b, 2, 300);
    Direct d(8, b);
    EXPECT_EQ(d.Read(2), -1);
    ASSERT_EQ(d.Listed(), 1);
    EXPECT_EQ(d.r.list.head->count, 0u);
    EXPECT_EQ(d.r.list.head->block, nullptr);
}

TEST(CdrPrimitives, ACurveOf2SegmentsHas7Points) {
    Bytes b(2 + 2 + 2 + 8 + 7 * 8, 0);
    Put16(b, 0, 7);
    Put16(b, 2, 2);
    Direct d(8, b);
    ASSERT_EQ(d.Read(1), 0);
    EXPECT_EQ(d.r.list.head->count, 7u);
}

TEST(CdrPrimitives, Type13EndsAVersion10EntityAndWhatCameBeforeStays) {
    Bytes b(8 + 16 + 8 + 48 + 8 + 16, 0);
    Put16(b, 0, 2);
    Put16(b, 24, 13);
    Put16(b, 80, 2);
    Direct d(10, b);
    EXPECT_EQ(d.Read(3), -1);
    EXPECT_EQ(d.Listed(), 1);
    // A type outside the list ends it too, and is logged.
    Bytes u(16, 0);
    Put16(u, 0, 14);
    Direct e(10, u);
    EXPECT_EQ(e.Read(1), -1);
}

TEST(CdrPrimitives, TheF64FormFillsOnlyTheDoubleSlots) {
    Bytes b(8 + 32, 0);
    Put16(b, 0, 2);
    b[6] = 1;
    const double xs[4] = {1.5, 2.5, 3.5, 4.5};
    memcpy(&b[8], xs, sizeof xs);
    Direct d(11, b);
    ASSERT_EQ(d.Read(1), 0);
    const CdrPrimitive* p = d.r.list.head;
    EXPECT_EQ(p->pd[0][0], 1.5);
    EXPECT_EQ(p->pd[1][1], -4.5);
    EXPECT_EQ(p->pf[0][0], 0.0f);
    EXPECT_EQ(p->pf[1][1], 0.0f);
}

TEST(CdrPrimitives, AReferenceReadsTheCurveItNamesInsideTheView) {
    // A version-10 entity of type 12: a reference to offset 64, whose curve header lies 28
    // bytes further on, outside the entity's record but inside the view.
    auto drawing = [](uint32_t offset, uint16_t referencedType) {
        Bytes b(160, 0);
        Put16(b, 0, 100);
        Put16(b, 10, 1);
        Put32(b, 12, 1);
        Put32(b, 16, offset);
        if (offset + 28 + 16 <= b.size()) {
            Put16(b, offset + 28, referencedType);
            Put32(b, offset + 28 + 12, 1);  // one segment: 4 points
        }
        return b;
    };
    struct Case {
        uint32_t offset;
        uint16_t type;
        int32_t rc;
        int listed;
    } cases[] = {{64, 7, 0, 2}, {64, 3, 0, 2}, {64, 31, -1, 1}, {64, 104, -1, 1}, {0xFFFFFF00u, 7, -1, 1},
                 {100, 7, -1, 2}};  // the last one's points run past the view
    for (const Case& c : cases) {
        // The points read for a referenced primitive of another type are freed with the list.
        const int64_t live = cdr_LiveBlocks();
        struct Check {
            int64_t live;
            ~Check() { EXPECT_EQ(cdr_LiveBlocks(), live); }
        } check{live};
        Direct d(10, drawing(c.offset, c.type));
        d.r.s.entity.type = 12;
        d.r.s.entity.count = 1;
        d.r.s.bodyEnd = 20;
        EXPECT_EQ(cdr_ReadReferencedPrimitives(&d.r), c.rc) << c.offset << " " << c.type;
        EXPECT_EQ(d.Listed(), c.listed) << c.offset << " " << c.type;
        if (c.rc == 0) {
            EXPECT_EQ(d.r.list.head->next->count, 4u);
            EXPECT_EQ(d.r.s.primPos, 20);  // back after the reference
        }
    }
}

TEST(CdrPrimitives, CountsAndLengthsPastTheRecordEndTheEntity) {
    struct Case {
        const char* what;
        int version;
        Bytes body;
    };
    auto make = [](int, std::initializer_list<std::pair<size_t, uint32_t>> words32, size_t size,
                   uint16_t type) {
        Bytes b(size, 0);
        Put16(b, 0, type);
        for (auto [at, v] : words32) Put32(b, at, v);
        return b;
    };
    const Case cases[] = {
        {"curve of 2^32 - 1 segments", 10, make(10, {{12, 0xFFFFFFFFu}}, 96, 7)},
        {"polyline of 200 points in 40 bytes", 10, make(10, {{12, 200}}, 40, 8)},
        {"text longer than its record", 10, make(10, {{16, 0x7FFFFFFF}}, 40, 5)},
        {"property longer than its record", 10, make(10, {{12, 1000}}, 40, 103)},
        {"reference of 2^32 - 1 offsets", 10, make(10, {{12, 0xFFFFFFFFu}}, 40, 100)},
        {"tile longer than its record", 10, make(10, {{8, 5000}}, 40, 104)},
        {"line cut short", 10, make(10, {}, 20, 2)},
    };
    for (const Case& c : cases) {
        const int64_t live = cdr_LiveBlocks();
        {
            Direct d(c.version, c.body);
            EXPECT_EQ(d.Read(1), -1) << c.what;
        }
        EXPECT_EQ(cdr_LiveBlocks(), live) << c.what;
    }
}

// A whole drawing, damaged by `edit`, read through the entry.
int32_t ReadDamaged(const std::string& name, const std::string& options, void (*edit)(std::string&)) {
    const std::string path = cdrtest::Make(name, options);
    std::string bytes = cdrtest::ReadAll(path);
    edit(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    cdrtest::Layer l(path);
    return l.Read();
}

uint32_t Get32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | uint8_t(b[at + k]);
    return v;
}
void Set32(std::string& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = char(v >> (8 * k));
}

TEST(CdrHostile, BrokenChainsAndDirectoriesEndTheirViews) {
    cdrtest::FileSettings settings;
    settings.f->cadraInputAutoScale = 0;
    struct Case {
        const char* what;
        void (*edit)(std::string&);
    } cases[] = {
        // The closing length at the view's end: past the view's start, and 0.
        {"closing length past the start", [](std::string& b) { Set32(b, b.size() - 4, 0x7FFFFFF0u); }},
        {"closing length 0", [](std::string& b) { Set32(b, b.size() - 4, 0); }},
        // The closing record's link: forward (it wraps) and onto itself.
        {"link forward", [](std::string& b) { Set32(b, b.size() - 12, 0xFFFFFFF0u); }},
        {"link of a byte", [](std::string& b) { Set32(b, b.size() - 12, 1); }},
        // The directory: the second view runs backwards, past the file, and the directory
        // itself lies past the file.
        {"view backwards", [](std::string& b) {
             const uint32_t dir = Get32(b, 128);
             Set32(b, dir + 8, Get32(b, dir + 4) - 100);
         }},
        {"view past the file", [](std::string& b) { Set32(b, Get32(b, 128) + 8, 0x7FFFFFF0u); }},
        {"directory past the file", [](std::string& b) { Set32(b, 128, 0xFFFFFF00u); }},
        {"data base past the file", [](std::string& b) { Set32(b, 144, 0xFFFFFF00u); }},
        {"tables past the file", [](std::string& b) {
             for (size_t at : {160u, 168u, 192u, 204u, 232u, 248u, 256u}) Set32(b, at, 0xFFFFFFF0u);
         }},
        {"every view index", [](std::string& b) { Set32(b, 8, 0xFFFF); }},
    };
    const int64_t live = cdr_LiveBlocks();
    for (const Case& c : cases) {
        const int32_t rc = ReadDamaged("h.cad", "--version 11", c.edit);
        EXPECT_TRUE(rc == 0 || rc == -1) << c.what;
        EXPECT_EQ(cdr_LiveBlocks(), live) << c.what;
    }
}

TEST(CdrHostile, ViewWhoseLastRecordIsTheRecordJustReadEndsThePass) {
    cdrtest::FileSettings settings;
    settings.f->cadraInputAutoScale = 0;
    // A version-8 view of its view record alone, closed by its own length.
    cdrtest::Dump().clear();
    cdr_SetTableHook(cdrtest::RecordingTable);
    const int32_t rc = ReadDamaged("e.cad", "--version 8 --motorola --views 2", [](std::string& b) {
        auto get = [&](size_t at) { return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
                                           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]); };
        auto set = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) b[at + k] = char(v >> (24 - 8 * k));
        };
        const uint32_t dir = get(128), base = get(144);
        // View 0 becomes its 200-byte view record and a closing length of 200.
        const uint32_t start = base + get(dir);
        b[start + 200] = 0, b[start + 201] = char(200);
        set(dir + 4, get(dir) + 202);
    });
    cdr_SetTableHook(nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(cdrtest::Dump(), "");
}

TEST(CdrHostile, TruncatedDrawingsReadWhatTheyHold) {
    cdrtest::FileSettings settings;
    settings.f->cadraInputAutoScale = 0;
    for (const char* form : {"--version 8", "--version 10 --motorola --f64", "--version 11 --f64"}) {
        const std::string path = cdrtest::Make("c.cad", form);
        const std::string whole = cdrtest::ReadAll(path);
        const int64_t live = cdr_LiveBlocks();
        for (size_t n : {size_t(0), size_t(100), size_t(263), size_t(264), whole.size() / 3, whole.size() / 2,
                         whole.size() - 5, whole.size() - 1}) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, n);
            cdrtest::Layer l(path);
            const int32_t rc = l.Read();
            EXPECT_TRUE(rc == 0 || rc == -1) << form << " " << n;
            if (n < 264) EXPECT_EQ(rc, -1) << form << " " << n;
        }
        EXPECT_EQ(cdr_LiveBlocks(), live) << form;
    }
}

TEST(CdrHostile, AnAllocationThatFailsGivesMinus1OrAPartialDrawingAndNoLeak) {
    cdrtest::FileSettings settings;
    settings.f->cadraInputAutoScale = 0;
    for (const char* form : {"--version 8 --switch", "--version 11 --f64"}) {
        const std::string path = cdrtest::Make("m.cad", form);
        int64_t total = 0;
        {
            cdrtest::Layer l(path);
            const int64_t before = cdr_Allocations();
            ASSERT_EQ(l.Read(), 0);
            total = cdr_Allocations() - before;
        }
        ASSERT_GT(total, 10) << form;
        for (int64_t n = 1; n <= total; ++n) {
            cdrtest::Layer l(path);
            const int64_t live = cdr_LiveBlocks();
            cdr_FailAllocationAt(n);
            const int32_t rc = l.Read();
            cdr_FailAllocationAt(0);
            EXPECT_TRUE(rc == 0 || rc == -1) << form << " allocation " << n;
            if (n <= 2) EXPECT_EQ(rc, -1) << form << " allocation " << n;  // the reader, the file's block
            EXPECT_EQ(cdr_LiveBlocks(), live) << form << " allocation " << n;
        }
    }
}

}  // namespace

namespace {

int32_t EngineBlocks() {
    int32_t inUse = 0, all = 0, peak = 0, r1 = 0, r2 = 0;
    RMM_GetRMMStatistics(&inUse, &all, &peak, &r1, &r2);
    return inUse;
}

// The same through the memory manager, with every draw slot in place: the engine's level
// objects, dash records, hatch patterns and elements of a read fail too, and no block is left.
TEST(CdrHostile, AnEngineAllocationThatFailsLeavesNoBlock) {
    cdrtest::FileSettings settings;
    settings.f->cadraInputAutoScale = 0;
    for (const char* form : {"--version 8 --switch", "--version 11 --f64 --kind geom", "--version 10 --kind text",
                             "--version 11 --kind fills", "--version 11 --kind markers",
                             "--version 10 --kind offsets"}) {
        SCOPED_TRACE(form);
        const std::string path = cdrtest::Make("e.cad", form);
        ASSERT_FALSE(path.empty());
        int32_t made = 0;
        {
            cdrtest::Layer l(path);
            RMM_FailAllocation(0);
            ASSERT_EQ(l.Read(), 0);
            made = RMM_FailAllocation(0);
        }
        ASSERT_GT(made, 10);
        const int32_t before = EngineBlocks();
        for (int32_t n = 1; n <= made; ++n) {
            {
                cdrtest::Layer l(path);
                RMM_FailAllocation(n);
                const int32_t rc = l.Read();
                RMM_FailAllocation(0);
                EXPECT_TRUE(rc == 0 || rc == -1) << "allocation " << n;
            }
            EXPECT_EQ(EngineBlocks(), before) << "allocation " << n;
        }
    }
}

}  // namespace
