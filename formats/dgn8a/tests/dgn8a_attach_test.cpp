// Embedded rasters through the converter: rows whole and in pieces reach the paste builder
// once each, read back from the paste's raster; its rectangle and colour map; rows that cannot
// be held.
#include "dgn8a_test_util.h"

#include "os/folders.h"
#include "vx/icl.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "vx/trl.h"

#include <fstream>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

// A raster header: row count, format, row length and origin; the range block's extents.
void* Header(uint32_t rows, uint8_t format, uint16_t length, double x, double y) {
    return Decoded(Le32(rows) + std::string(1, char(format)) + Zeros(5) + Le16(length) + Zeros(20) + Dbl({x, y, 0}) + Zeros(8));
}
std::string Extents(int64_t ex, int64_t ey, int32_t colour = 0) {
    std::string r = Range(colour);
    memcpy(&r[48], &ex, 8);
    memcpy(&r[56], &ey, 8);
    return r;
}
// A row element: its number, the pixels of this piece and the piece's bytes (a block of exactly
// that size, as the storage reader makes it).
void* Row(uint16_t number, uint16_t pixels, const std::string& bytes) {
    auto* d = static_cast<uint8_t*>(RMM_Calloc(1, DGN8H_PTR_BLOCK_88 + sizeof(void*)));
    memcpy(d + 8, &number, 2);
    memcpy(d + 10, &pixels, 2);
    void* b = RMM_Calloc(1, std::max<size_t>(bytes.size(), 1));
    memcpy(b, bytes.data(), bytes.size());
    memcpy(d + DGN8H_PTR_BLOCK_88, &b, sizeof b);
    return d;
}

struct Kept {
    std::vector<std::string> rows;
};
int32_t KeepRows(PipeLine* p, void* context, int32_t m) {
    if (m != ICL_MSG_DATA) return 0;
    ICL_StartInList(p);
    if (Msg* in = ICL_GetNextInMsg(p))
        static_cast<Kept*>(context)->rows.emplace_back(in->data ? reinterpret_cast<char*>(in->data) : "", in->data ? in->length : 0);
    return 0;
}
// The raster's rows as its reader gives them, each cut to `bytes`.
std::vector<std::string> RowsOf(OBJ_Object* store, int32_t width, int32_t height, size_t bytes) {
    Kept kept;
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect whole{0, width - 1, 0, height - 1};
    int32_t form = -1, n = 0, w = 0;
    int32_t rc = TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr);
    // Bilevel rasters read as run tables: packed again for the comparison.
    if (rc == 0 && form == TRL_TBL) rc = TRL_OpenTBLtoMSB(p, width);
    if (rc == 0) rc = ICL_AddTransToPipe(p, KeepRows, &kept, 0, ICL_KIND_SINK, form == TRL_TBL ? TRL_MSB : form);
    if (rc == 0) rc = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(rc, 0);
    for (std::string& r : kept.rows) r.resize(std::min(r.size(), bytes));
    return kept.rows;
}

class Dgn8EmbeddedRaster : public ::testing::Test {
protected:
    void SetUp() override { os::folders::SetEngine(VX_ENGINE_DIR); }
};

TEST_F(Dgn8EmbeddedRaster, ABilevelRasterOfWholeRows) {
    // Rows of 20 pixels: the storage reader copies 20 bytes a row, the packed bits first.
    const std::vector<std::string> source = {std::string("\xF0\x0F\xA0", 3), std::string("\x81\x42\x30", 3),
                                             std::string("\xFF\x00\xF0", 3)};
    MemoryReader m;
    m.Run(87, Header(3, 1, 20, 10, 20), Extents(40, 30, 3), nullptr, 1, 5);
    ASSERT_EQ(m.Count(), 1u);
    EEL_OBJECT* paste = m.Last();
    ASSERT_EQ(paste->type, uint32_t(EEL_TYPE_PASTE));
    EXPECT_EQ(paste->attribute, 5u);
    // The origin mapped, then the extents at 4096 work units a design unit.
    EXPECT_EQ(paste->u.paste.rect.x1, 10 * 4096);
    EXPECT_EQ(paste->u.paste.rect.x2, 50 * 4096);
    EXPECT_EQ(paste->u.paste.rect.y1, -20 * 4096);
    EXPECT_EQ(paste->u.paste.rect.y2, 10 * 4096);
    // The element's colour (entry 3 of the default table) for the set pixels.
    EXPECT_EQ(paste->u.paste.colour, 0xFF0000u);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(paste->u.paste.raster, nullptr);
        m.Run(88, Row(i, 20, source[i] + std::string(17, '\0')), Range(0), nullptr, 1);
        EXPECT_EQ(m.r.raster.row, nullptr);   // whole rows never use the buffer
    }
    ASSERT_NE(paste->u.paste.raster, nullptr);
    EXPECT_EQ(m.r.raster.builder, nullptr);
    EXPECT_EQ(RowsOf(paste->u.paste.raster, 20, 3, 3), source);
    // Rows with no header pending change nothing.
    m.Run(88, Row(0, 20, source[0]), Range(0), nullptr, 1);
    EXPECT_EQ(m.Count(), 1u);
}

TEST_F(Dgn8EmbeddedRaster, ARowInThreePiecesReachesTheBuilderOnce) {
    const std::string rows[2] = {"\x01\x02\x03\x04\x05\x06", "\x10\x20\x30\x40\x50\x60"};
    MemoryReader m;
    m.Run(87, Header(2, 20, 6, 0, 0), Extents(6, 2), nullptr, 1);
    ASSERT_EQ(m.Count(), 1u);
    m.Run(88, Row(0, 6, rows[0]), Range(0), nullptr, 1);
    const int32_t before = m.r.stack.Counter();
    // The first two pieces wait (the transform stack stays where it is), the third completes it.
    m.Run(88, Row(1, 1, rows[1].substr(0, 1)), Range(0), nullptr, 1);
    m.Run(88, Row(1, 3, rows[1].substr(1, 3)), Range(0), nullptr, 1);
    EXPECT_EQ(m.r.stack.Counter(), before);
    EXPECT_NE(m.r.raster.row, nullptr);
    EXPECT_EQ(m.Last()->u.paste.raster, nullptr);
    m.Run(88, Row(1, 2, rows[1].substr(4, 2)), Range(0), nullptr, 1);
    EXPECT_EQ(m.r.raster.row, nullptr);
    ASSERT_NE(m.Last()->u.paste.raster, nullptr);
    EXPECT_EQ(RowsOf(m.Last()->u.paste.raster, 6, 2, 6), (std::vector<std::string>{rows[0], rows[1]}));
}

TEST_F(Dgn8EmbeddedRaster, TheColourMapPutsTheBackgroundFirstAndPassesItsRepeat) {
    MemoryReader m;
    // Entry 0 repeats the background (entry 255).
    memcpy(m.r.colours, m.r.colours + 3 * 255, 3);
    m.Run(87, Header(1, 20, 4, 0, 0), Extents(4, 1), nullptr, 1);
    ASSERT_EQ(m.Count(), 1u);
    const auto* map = static_cast<const SEL_CLOR*>(m.Last()->u.paste.colourTable);
    ASSERT_NE(map, nullptr);
    auto rgb = [&](int i) {
        const SEL_CLOR_Entry& e = map->entries[i];
        return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
    };
    auto table = [&](int i) {
        const uint8_t* t = m.r.colours + 3 * i;
        return uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
    };
    EXPECT_EQ(rgb(0), table(255));
    for (int i = 1; i < 255; ++i) EXPECT_EQ(rgb(i), table(i)) << i;   // table entry 0 passed over
    m.Run(88, Row(0, 4, "\x01\x02\x03\x04"), Range(0), nullptr, 1);
    ASSERT_NE(m.Last()->u.paste.raster, nullptr);
    EXPECT_EQ(RowsOf(m.Last()->u.paste.raster, 4, 1, 4), std::vector<std::string>{"\x01\x02\x03\x04"});
}

TEST_F(Dgn8EmbeddedRaster, PiecesPastTheRowBufferDropTheirRow) {
    MemoryReader m;
    m.Run(87, Header(2, 20, 40000, 0, 0), Extents(10, 10), nullptr, 1);
    ASSERT_EQ(m.Count(), 1u);
    // Two pieces of 20,000 bytes: the second would pass the buffer, and the row is dropped.
    m.Run(88, Row(0, 20000, std::string(20000, '\x07')), Range(0), nullptr, 1);
    m.Run(88, Row(0, 20000, std::string(20000, '\x07')), Range(0), nullptr, 1);
    EXPECT_EQ(m.r.raster.row, nullptr);
    m.Run(88, Row(1, 40000, std::string(40000, '\x09')), Range(0), nullptr, 1);
    ASSERT_NE(m.Last()->u.paste.raster, nullptr);
    const auto kept = RowsOf(m.Last()->u.paste.raster, 40000, 2, 40000);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept[0], std::string(40000, '\x09'));
    // A header without rows or one too large to hold makes nothing; one left open at the end
    // keeps its paste without a raster.
    MemoryReader e;
    e.Run(87, Header(0, 1, 20, 0, 0), Extents(1, 1), nullptr, 1);
    e.Run(87, Header(0xFFFFFFFF, 20, 65535, 0, 0), Extents(1, 1), nullptr, 1);
    EXPECT_EQ(e.Count(), 0u);
    e.Run(87, Header(5, 1, 20, 0, 0), Extents(1, 1), nullptr, 1);
    DropEmbeddedRaster(&e.r);
    ASSERT_EQ(e.Count(), 1u);
    EXPECT_EQ(e.Last()->u.paste.raster, nullptr);
}

// A design written by the generator holding a bilevel raster and a 256-colour one, each with a
// row in three pieces (the bilevel pieces cut mid-byte, each element holding only its packed
// bits), loaded as a page: each paste's rows, written out as a PBM or PGM, are byte for byte the
// source picture numpy wrote, and its rectangle is numpy's from the fixture's origin and extents.
TEST_F(Dgn8EmbeddedRaster, DesignRastersLoadAsPastesOfTheirSourcePictures) {
    if (!dgn8test::HavePeers()) GTEST_SKIP() << "gsf and python3-olefile are needed";
    dgn8test::Folder dir;
    int rc = -1;
    const std::string script = dir / "pictures.py";
    {
        std::ofstream(script) << R"(import sys
import numpy as np
rng = np.random.default_rng(3)
bits = rng.integers(0, 2, (5, 24)).astype(np.uint8)
grey = rng.integers(0, 256, (3, 6)).astype(np.uint8)
with open(sys.argv[1] + "/bits.pbm", "wb") as f:
    f.write(b"P4\n24 5\n" + np.packbits(bits, axis=1).tobytes())
with open(sys.argv[1] + "/grey.pgm", "wb") as f:
    f.write(b"P5\n6 3\n255\n" + grey.tobytes())
# The rectangles: the origin at 4096 work units a design unit (y turned), the extents added.
for x, y, ex, ey in ((10.5, 20.25, 40, 30), (-7, 3, 6, 2)):
    X, Y = np.trunc(np.array([x * 4096, -y * 4096]))
    print(int(X), int(np.trunc(X + ex * 4096)), int(Y), int(np.trunc(Y + ey * 4096)))
# Row 2 of the bilevel picture in pieces of 5, 11 and 8 pixels, each packed on its own.
print(" ".join(np.packbits(bits[2, a:b]).tobytes().hex() for a, b in ((0, 5), (5, 16), (16, 24))))
)";
    }
    std::istringstream rects(Shell("/usr/bin/python3 '" + script + "' '" + dir.path() + "'", &rc));
    ASSERT_EQ(rc, 0);
    auto file = [&](const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string pbm = file("bits.pbm"), pgm = file("grey.pgm");
    const std::string bits = pbm.substr(pbm.size() - 15), grey = pgm.substr(pgm.size() - 18);
    auto header = [](uint32_t rows, uint8_t format, uint16_t length, double x, double y) {
        return Le32(rows) + std::string(1, char(format)) + Zeros(5) + Le16(length) + Zeros(20) + Dbl({x, y, 0}) + Zeros(8);
    };
    auto row = [](uint16_t number, uint16_t count, const std::string& bytes) {
        return Zeros(8) + Le16(number) + Le16(count) + bytes + std::string(bytes.size() % 2, '\0');
    };
    std::vector<dgn8test::El> els;
    // A colour table whose entry 0 repeats the background (entry 255, black) and entry 3 entry 2.
    auto entry = [](int i) {
        const int c = i == 3 ? 2 : i;
        return i == 0 || i == 255 ? std::string(3, '\0') : std::string{char(c), char(255 - c), char(c / 2)};
    };
    std::string table;
    for (int i = 0; i < 256; ++i) table += entry(i);
    dgn8test::El colours{5, Zeros(5) + table, ""};
    colours.subKind = 1;
    els.push_back(colours);
    els.push_back(dgn8test::El{87, header(5, 1, 24, 10.5, 20.25), "", {0, 0, 0, 0, 0, 0, 40, 30, 0}});
    // The storage reader copies as many bytes as a row's count: the packed bits, then zeros.
    // Whole rows as the generator's other designs hold them: the packed bits, then zeros to the
    // count; row 2's pieces hold only their packed bits.
    std::string pieces[3];
    {
        std::string all = rects.str();
        std::istringstream last(all.substr(all.rfind('\n', all.size() - 2) + 1));
        for (std::string& p : pieces) {
            std::string hex;
            last >> hex;
            for (size_t k = 0; k + 1 < hex.size(); k += 2) p += char(std::stoi(hex.substr(k, 2), nullptr, 16));
        }
    }
    ASSERT_EQ(pieces[0].size() + pieces[1].size() + pieces[2].size(), 4u);
    for (uint16_t i = 0; i < 5; ++i) {
        if (i != 2) {
            els.push_back(dgn8test::El{88, row(i, 24, bits.substr(3 * i, 3) + Zeros(21)), "", dgn8test::Unset()});
            continue;
        }
        const uint16_t widths[3] = {5, 11, 8};
        for (int k = 0; k < 3; ++k) els.push_back(dgn8test::El{88, row(i, widths[k], pieces[k]), "", dgn8test::Unset()});
    }
    els.push_back(dgn8test::El{87, header(3, 20, 6, -7, 3), "", {0, 0, 0, 0, 0, 0, 6, 2, 0}});
    els.push_back(dgn8test::El{88, row(0, 6, grey.substr(0, 6)), "", dgn8test::Unset()});
    els.push_back(dgn8test::El{88, row(1, 1, grey.substr(6, 1)), "", dgn8test::Unset()});
    els.push_back(dgn8test::El{88, row(1, 3, grey.substr(7, 3)), "", dgn8test::Unset()});
    els.push_back(dgn8test::El{88, row(1, 2, grey.substr(10, 2)), "", dgn8test::Unset()});
    els.push_back(dgn8test::El{88, row(2, 6, grey.substr(12, 6)), "", dgn8test::Unset()});
    dgn8test::Design d;
    d.index = dgn8test::Index({dgn8test::Model{0, 0, 0, "Pictures"}});
    d.models = {{0, {dgn8test::Parts({dgn8test::Part(els)}), ""}}};
    const std::string json = dir / "pictures.json", design = dir / "pictures.dgn";
    dgn8test::WriteAll(json, d.Json());
    Shell("/usr/bin/python3 '" + Generator() + "' make '" + json + "' '" + design + "'", &rc);
    ASSERT_EQ(rc, 0);
    dgn8test::FileSettings settings;
    settings.Set(1, 0);
    Resource res(design);
    PageLayer l;
    ASSERT_TRUE(MapAtScaleOne(l));
    OBJ_Object* data = res.Load(0, l.layer());
    ASSERT_TRUE(data);
    const auto made = Members(EEL_GetEdtDesc(data)->root);
    ASSERT_EQ(made.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(made[k]->type, uint32_t(EEL_TYPE_PASTE));
        const EEL_PASTE& p = made[k]->u.paste;
        int32_t want[4];
        rects >> want[0] >> want[1] >> want[2] >> want[3];
        EXPECT_EQ(p.rect.x1, want[0]) << k;
        EXPECT_EQ(p.rect.x2, want[1]) << k;
        EXPECT_EQ(p.rect.y1, want[2]) << k;
        EXPECT_EQ(p.rect.y2, want[3]) << k;
        ASSERT_NE(p.raster, nullptr) << k;
        if (k == 1) {
            // The background first; the table's entry 0, its repeat, passed over; every other
            // entry in its place, the repeated one and the last ones included.
            const auto* map = static_cast<const SEL_CLOR*>(p.colourTable);
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(map->coloursUsed, 256);
            EXPECT_EQ(map->entries[0].red | map->entries[0].green | map->entries[0].blue, 0);
            for (int i = 1; i < 256; ++i) {
                const std::string want = entry(i);
                EXPECT_EQ(map->entries[i].red, uint8_t(want[0])) << i;
                EXPECT_EQ(map->entries[i].green, uint8_t(want[1])) << i;
                EXPECT_EQ(map->entries[i].blue, uint8_t(want[2])) << i;
            }
        }
        const auto rows = k == 0 ? RowsOf(p.raster, 24, 5, 3) : RowsOf(p.raster, 6, 3, 6);
        std::string out = k == 0 ? "P4\n24 5\n" : "P5\n6 3\n255\n";
        for (const std::string& r : rows) out += r;
        const std::string written = dir / (k == 0 ? "out.pbm" : "out.pgm");
        std::ofstream(written, std::ios::binary) << out;
        Shell("cmp '" + written + "' '" + (dir / (k == 0 ? "bits.pbm" : "grey.pgm")) + "'", &rc);
        EXPECT_EQ(rc, 0) << k;
    }
}

}  // namespace
