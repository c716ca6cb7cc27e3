// R2004's REGION, 3DSOLID and BODY from hand-made objects: text and binary blocks, the data
// after the first block, the owner and layer searched for in the handle data, and damaged
// data that must end bounded.
#include "driver/acd_driver.h"
#include "dwg/dwg13prs_fields.h"
#include "dwg/dwg13prs_objects.h"
#include "dwg_object_bits.h"
#include "dwg_r2004_bound.h"
#include "vx/rmm.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dwgobj::W;

// Two layers and a block header registered.
struct AcisBound : dwgtest::Bound2004 {
    AcisBound() {
        // The two counters number the records of each type, so handle 0x10 becomes layer index 0
        // and 0x11 becomes index 1. The tests compare layerIndex with these values.
        uint32_t layers = 0, blocks = 0;
        dwgobj::Register(1, 0x10, 51, &layers);
        dwgobj::Register(1, 0x11, 51, &layers);
        dwgobj::Register(1, 0x3F, 49, &blocks);
    }
    // AcisDecoded frees only the list of the decode before it, so the last one is freed here.
    ~AcisBound() {
        dwg13::FreeListBody(Dwg15());
        dwgobj::FreeRegistry(1);
    }
};

// The common data with entity mode bits mode (0: owned by a block, 2: model space).
void AcisCommon(W& w, uint32_t mode) {
    // The fields are packed bit by bit with no alignment, so one missing or of the wrong width
    // shifts the rest of the object.
    w.bs(0), w.b(0), w.bits(mode, 2), w.bl(0), w.b(1), w.bs(256), w.bd(1), w.bits(0, 2), w.bits(0, 2), w.bs(0),
        w.bits(0, 8);
}

// A text block of the given stored chunks; the mirrored form is written, so the block reads
// back as the chunks' bytes.
void AcisTextBlock(W& w, const std::vector<std::string>& chunks, bool stored = false) {
    // Layout: one bit, version 1, then chunks of a length and their bytes until a length of 0. 159
    // - ch undoes itself: 'A' (65) is written as 94 and read back as 159 - 94 = 65. With stored
    // set the bytes go out unchanged, so the reader's own mapping shows.
    w.b(0), w.bs(1);
    for (const std::string& c : chunks) {
        w.bl(uint32_t(c.size()));
        for (unsigned char ch : c) w.bits(stored || ch < 33 || ch > 125 ? ch : 159 - ch, 8);
    }
    w.bl(0);
}

// A binary block carries no length. Its end is found by the word End, after which 16 more bytes,
// 0xE0 to 0xEF, belong to it. With ended false both are left out.
void AcisBinaryBlock(W& w, const std::string& body, bool ended = true) {
    w.b(0), w.bs(2);
    for (char c : std::string("acis binaryfile")) w.bits(uint8_t(c), 8);
    w.bits(7, 8), w.bits(7, 8);
    for (char c : body) w.bits(uint8_t(c), 8);
    if (ended) {
        for (char c : std::string("End")) w.bits(uint8_t(c), 8);
        for (int i = 0; i < 16; ++i) w.bits(0xE0 + i, 8);
    }
}

// The wireframe with its anchor, one wire of two points and, with silhouettes, one silhouette
// with one wire.
void AcisWireframe(W& w, bool silhouettes) {
    // The last bit written here announces the silhouettes, although their list comes only after
    // the wires. The first block's reader has to step over each of these fields, or the next block
    // starts at the wrong bit.
    w.b(1), w.b(1), w.bd(1), w.bd(2), w.bd(3), w.bl(4), w.b(silhouettes ? 1 : 0);
    auto wire = [&] {
        // The last count, 2, is the number of points, hence the six reals below. The set bit after
        // them brings 13 more reals and three bits.
        w.bits(1, 8), w.bl(2), w.bs(3), w.bl(4), w.bl(2);
        for (int i = 0; i < 6; ++i) w.bd(i + 0.5);
        w.b(1);
        for (int i = 0; i < 13; ++i) w.bd(i);
        w.bits(5, 3);
    };
    w.bl(1), wire();
    if (silhouettes) {
        w.bl(1), w.bl(9);
        for (int i = 0; i < 9; ++i) w.bd(i);
        w.b(1), w.bl(1), wire();
    }
}

// Decodes w as an object with the given handle. dataBits is the bit at which the handle data
// starts. The returned list lives in the shared state and holds until the next decode or
// FreeListBody.
const AcdChunkList& AcisDecoded(W& w, uint32_t dataBits, int32_t* result, uint32_t handle = 0x40) {
    dwg13::FreeListBody(Dwg15());
    Dwg13State& s = dwgobj::Load(1, w, 38, 3, handle);
    s.context.bits.objectDataSize = dataBits;
    // Preset to -1, which no layer has, so a test can tell whether the handle search stored a
    // layer.
    s.entity.layerIndex = -1;
    *result = dwg2004_DecodeAcis();
    return *reinterpret_cast<const AcdChunkList*>(s.body);
}

std::string ChunkText(const AcdChunk* c) { return std::string(reinterpret_cast<const char*>(c->bytes), c->byteCount); }

} // namespace

TEST(DwgR2004Acis, BlocksAndTheDataAfterTheFirst) {
    AcisBound bound;
    int32_t r = -1;
    {
        SCOPED_TRACE("empty flag");
        W w;
        // The set bit says that the object has no data, so the text block behind it must not
        // become a record.
        AcisCommon(w, 2), w.b(1), AcisTextBlock(w, {"body"});
        EXPECT_EQ(AcisDecoded(w, 0, &r).count, 0);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(Dwg15().entity.layerIndex, -1);   // no handle scan
    }
    {
        SCOPED_TRACE("0x41 0x09 0x80 and a block of two chunks");
        W w;
        // Written raw, the bytes come back mapped: 0x41 gives 0x5E, 0x09 gives a space and 0x80
        // stays. The chunks of 3 and 9 bytes join into one record of 12. The two closing bits mean
        // no wireframe and no further block.
        AcisCommon(w, 2), w.b(0), AcisTextBlock(w, {"\x41\x09\x80", "400 0 1 0"}, true), w.b(0), w.b(1);
        const AcdChunkList& l = AcisDecoded(w, 0, &r);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(l.count, 1);
        EXPECT_EQ(l.chunks[0]->kind, 1);
        EXPECT_EQ(ChunkText(l.chunks[0]).substr(0, 3), "\x5E\x20\x80");
        EXPECT_EQ(l.chunks[0]->byteCount, 12u);
        EXPECT_EQ(l.chunks[0]->anchorSet, 0);
    }
    for (bool silhouettes : {false, true}) {
        SCOPED_TRACE(silhouettes ? "two blocks, wires and a silhouette after the first" : "two blocks, wires");
        W w;
        AcisCommon(w, 2), w.b(0);
        AcisTextBlock(w, {"first "}), AcisWireframe(w, silhouettes), w.b(0);
        AcisTextBlock(w, {"second"}), w.b(1);
        // Taken before the reference is written, so the handle data starts exactly at the pointer
        // to layer 0x11.
        const uint32_t dataBits = uint32_t(w.used);
        w.h(5, 0x11);
        const AcdChunkList& l = AcisDecoded(w, dataBits, &r);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(l.count, 2);
        EXPECT_EQ(ChunkText(l.chunks[0]), "first ");
        EXPECT_EQ(ChunkText(l.chunks[1]), "second");
        // The wireframe stands between the blocks and its anchor (1, 2, 3) goes to the record
        // before it. The second block has only the end bit after it, so no anchor.
        EXPECT_EQ(l.chunks[0]->anchorSet, 1);
        EXPECT_EQ(l.chunks[0]->anchor[2], 3.0);
        EXPECT_EQ(l.chunks[1]->anchorSet, 0);
        EXPECT_EQ(Dwg15().entity.layerIndex, 1);
    }
    {
        SCOPED_TRACE("binary block");
        W w;
        // The body contains "En" without the "d", so a partial match must not end the block.
        AcisCommon(w, 2), w.b(0), AcisBinaryBlock(w, "\x04\x05xEnx");
        w.b(0), w.b(1);
        const AcdChunkList& l = AcisDecoded(w, uint32_t(w.used), &r);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(l.count, 1);
        const AcdChunk* c = l.chunks[0];
        EXPECT_EQ(c->kind, 3);
        // The 15 bytes of the signature and two more make 17, then come 6 of body, End and the 16
        // trailing bytes. The two bytes written as 7 come back as 188 and 2, and End starts at 17
        // + 6 = 23.
        ASSERT_EQ(c->byteCount, 17u + 6 + 3 + 16);
        EXPECT_EQ(c->bytes[15], 188);
        EXPECT_EQ(c->bytes[16], 2);
        EXPECT_EQ(ChunkText(c).substr(23, 3), "End");
        EXPECT_EQ(c->bytes[c->byteCount - 1], 0xEF);
    }
    // Damaged objects that all end with -1; count is the number of records complete before the
    // damage.
    struct AcisFailed {
        const char* what;
        W object;
        int32_t count;
    };
    std::vector<AcisFailed> failed;
    {
        W w;
        AcisCommon(w, 2), w.b(0), w.b(0), w.bs(7);
        failed.push_back({"version 7", w, 0});
    }
    {
        W w;
        AcisCommon(w, 2), w.b(0), w.b(0), w.bs(2);
        // This is 15 bytes long like the expected signature, so the text itself is what fails to
        // match.
        for (char c : std::string("ACIS TextFile  ")) w.bits(uint8_t(c), 8);
        failed.push_back({"not a binary file", w, 0});
    }
    {
        W w;
        AcisCommon(w, 2), w.b(0), AcisBinaryBlock(w, std::string(300, 'x'), false);
        failed.push_back({"binary without End", w, 0});
    }
    {
        W w;
        // The length claims far more than the 20 bytes that follow, and counted in bits it no
        // longer fits in 32.
        AcisCommon(w, 2), w.b(0), w.b(0), w.bs(1), w.bl(0x7FFFFFF0);
        for (int i = 0; i < 20; ++i) w.bits(0x41, 8);
        failed.push_back({"a chunk past the object", w, 0});
    }
    {
        W w;
        // After the first block come the no-wireframe bit, the bit for another block and the
        // unknown version. The result is -1, yet the first record stays in the list.
        AcisCommon(w, 2), w.b(0), AcisTextBlock(w, {"kept"}), w.b(0), w.b(0), w.b(0), w.bs(9);
        failed.push_back({"a second block of version 9", w, 1});
    }
    for (AcisFailed& c : failed) {
        SCOPED_TRACE(c.what);
        const AcdChunkList& l = AcisDecoded(c.object, uint32_t(c.object.used), &r);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(l.count, c.count);
        EXPECT_EQ(Dwg15().entity.layerIndex, -1);
    }
}

TEST(DwgR2004Acis, OwnerAndLayerFromTheHandleData) {
    AcisBound bound;
    int32_t r = -1;
    // Codes 6, 8 and 12 are relative to the object's own handle: 0x40 - 1 and 0x60 - 0x21 both
    // give 0x3F, the registered block, while 0x80 + 1 names nothing. In that case the layer stays
    // -1 although a hard pointer to a LAYER follows, because an owned entity needs its owner found
    // first. Only code 5 counts as the layer: the references of code 3 and 4 to a LAYER are passed
    // over.
    struct AcisCase {
        const char* what;
        uint32_t mode;
        std::vector<std::pair<uint8_t, uint32_t>> refs;
        uint32_t handle;
        int16_t layer;
        uint32_t owner;
    } cases[] = {
        {"a soft pointer to one LAYER before the hard pointer to another", 2, {{3, 0x20}, {4, 0x10}, {5, 0x11}}, 0x40, 1, 0},
        {"a code-8 owner (own - 1)", 0, {{8, 0}, {5, 0x10}}, 0x40, 0, 0x3F},
        {"a code-6 reference that names no block", 0, {{6, 0}, {5, 0x10}}, 0x80, -1, 0},
        {"a code-12 owner (own - 0x21)", 0, {{12, 0x21}, {3, 0x11}, {5, 0x11}}, 0x60, 1, 0x3F},
    };
    for (const AcisCase& c : cases) {
        SCOPED_TRACE(c.what);
        W w;
        AcisCommon(w, c.mode), w.b(0), AcisTextBlock(w, {"x"}), w.b(0), w.b(1);
        // They are counted in dataBits, so the search must start there and not where the block
        // data ended.
        w.bits(0x3, 5);   // stray bits before the handle data
        const uint32_t dataBits = uint32_t(w.used);
        for (const auto& [code, value] : c.refs) w.h(code, value);
        // Nine bytes are the 72 bits of the search window, so a window that starts at the last
        // reference still lies inside the object.
        for (int i = 0; i < 9; ++i) w.bits(0, 8);
        const AcdChunkList& l = AcisDecoded(w, dataBits, &r, c.handle);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(l.count, 1);
        EXPECT_EQ(Dwg15().entity.layerIndex, c.layer);
        EXPECT_EQ(Dwg15().entity.ownerHandle.low, c.owner);
    }
    {
        SCOPED_TRACE("2,000 references without a LAYER");
        W w;
        AcisCommon(w, 2), w.b(0), AcisTextBlock(w, {"x"}), w.b(0), w.b(1);
        const uint32_t dataBits = uint32_t(w.used);
        // The handle names the block header, so no reference matches, and at two bytes each they
        // run far past the step limit.
        for (int i = 0; i < 2000; ++i) w.h(5, 0x3F);
        AcisDecoded(w, dataBits, &r);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(Dwg15().entity.layerIndex, -1);
        // The search stopped at its step limit: the window's 72 bits and 1,024 - 72 shifts on.
        EXPECT_EQ(Dwg15().context.bits.bitPosition, dataBits + 1024 + 1);
        static const uint32_t any[] = {0xFFFFFFFFu};
        // The decode left the position where its search stopped, so it is set back before the
        // direct call.
        dwg13::Bits{true}.seek(dataBits);
        EXPECT_EQ(dwg2004_ScanAcisHandles(any, 1, 51, 100), -1);
    }
}

// Each allocation of a decode refused in turn: a text block's buffer or a record's copy gives
// -6403, a binary block's buffer -1; the records kept are freed with the body, nothing leaks.
TEST(DwgR2004Acis, RefusedAllocations) {
    AcisBound bound;
    auto inUse = [] {
        int32_t n = 0;
        RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
        return n;
    };
    W text, binary;
    // Two blocks, so that a refusal can also hit after a first record has been kept.
    AcisCommon(text, 2), text.b(0), AcisTextBlock(text, {"first ", "block"}), text.b(0), text.b(0);
    AcisTextBlock(text, {"second"}), text.b(1);
    AcisCommon(binary, 2), binary.b(0), AcisBinaryBlock(binary, "body"), binary.b(0), binary.b(1);
    struct Case {
        const char* what;
        W* object;
        int32_t bufferFailure;
    } cases[] = {{"text", &text, -6403}, {"binary", &binary, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t r = -1;
        dwg13::FreeListBody(Dwg15());
        // Measured with the list already freed, so the records of the previous case are not in the
        // baseline.
        const int32_t before = inUse();
        std::vector<int32_t> results;
        // n moves the refusal one allocation further each time. Once the decode makes fewer than n
        // allocations it succeeds and the loop ends.
        for (int32_t n = 1; n < 20; ++n) {
            acd_FailAllocationForTests(n);
            AcisDecoded(*c.object, uint32_t(c.object->used), &r);
            acd_FailAllocationForTests(0);
            dwg13::FreeListBody(Dwg15());
            EXPECT_EQ(inUse(), before) << "allocation " << n;
            if (r == 0) break;
            results.push_back(r);
        }
        ASSERT_FALSE(results.empty());
        // Also shows that the loop ended by success and not by reaching 20.
        EXPECT_EQ(r, 0);   // the decode without a refusal
        EXPECT_EQ(results[0], c.bufferFailure);
        // For the binary object both codes can occur, -1 from the buffer and -6403 from the
        // record's copy; for text they are the same.
        for (int32_t v : results) EXPECT_TRUE(v == -6403 || v == c.bufferFailure) << v;
    }
}
