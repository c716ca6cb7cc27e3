// The DSI reader over drawings its generator writes (dsi_make.py), in both real forms and
// both variants: each entity code as its elements, and the refusals.
#include <gtest/gtest.h>

#include "dsiformat.h"
#include "dsiread.h"
#include "dsiwrite.h"
#include "kill_points.h"
#include "vector_layer.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "os/module.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs generated and hand-built drawings through the DSI reader and writer and checks the
// elements, record bytes and result codes. Make has the Python generator write a drawing, Read
// opens it on a layer, calls one of the two read entry points and lists the root's elements, and
// OfType picks out one kind. Both Read and EmptyRoot leave their layer in layer_, which the writer
// tests then write and inspect record by record, so one of them has to run before a write. The
// listed pointers refer into the layer's own edit data and are not freed here.
class DsiRead : public vxtest::VectorReadTest {
protected:
    DsiRead() : VectorReadTest("dsi_read") {}
    std::string Make(const std::string& name) {
        const std::string path = (dir_ / (name + ".dsi")).string();
        // The name both selects the drawing the generator builds and names the file. A failing
        // generator is recorded without stopping, so the path is returned even then and the read
        // that follows shows the consequence.
        const std::string command = std::string("/usr/bin/python3 '") + VX_DSI_GENERATOR + "' " + name + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    // With `given`, the read maps through that record (the caller's).
    int32_t Read(const std::string& path, bool full, std::vector<const EEL_OBJECT*>* all, EflImportInfo** info,
                 EflImportInfo* given = nullptr) {
        OBJ_Object* handle = nullptr;
        layer_ = Layer(path, &handle);
        if (!layer_ || !handle) return -999;
        // The slot goes in holding the caller's record, or null so that the reader can supply one,
        // and is read again after the call.
        void* slot = given;
        const int32_t r = full ? iDSI_ReadFile(layer_, &slot, handle) : iDSI_ReadDWGFile(layer_, &slot, handle);
        // A record passed in was listed by the read that first returned it; adding it again would
        // enter the same pointer twice.
        if (slot && !given) infos_.push_back(slot);
        *info = static_cast<EflImportInfo*>(slot);
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        // Only the root's direct children are listed, in file order; a group would appear as one
        // element. A read that left no edit data or no root adds nothing. The list is appended to,
        // not cleared, so a test that reads twice into one vector has to empty it between.
        for (const EEL_OBJECT* e = d && d->root ? d->root->u.group.first : nullptr; e; e = e->next) all->push_back(e);
        return r;
    }
    OBJ_Object* layer_ = nullptr;
};

// Keeps the order of the list, so index 0 is the element of that kind that was read first.
std::vector<const EEL_OBJECT*> OfType(const std::vector<const EEL_OBJECT*>& all, OBJTYPE type) {
    std::vector<const EEL_OBJECT*> out;
    for (const EEL_OBJECT* e : all)
        if (e->type == type) out.push_back(e);
    return out;
}

TEST(DsiFormat, RealsColoursAndStyles) {
    // MBF: 1.0 is 0x81 with a zero mantissa, -2.5 has the sign in the third byte.
    const uint8_t one[4] = {0, 0, 0, 0x81}, minus[4] = {0, 0, 0xA0, 0x82}, zero[4] = {1, 2, 3, 0};
    EXPECT_EQ(dsi_RealFromMbf(one), 1.0f);
    // 0xA0 is the sign bit 0x80 plus the mantissa bits 0x20, which make 1.25 with the implied
    // leading one. Exponent 0x82 is one above the 0x81 of 1.0 and doubles that to 2.5.
    EXPECT_EQ(dsi_RealFromMbf(minus), -2.5f);
    // A zero exponent byte means 0.0 whatever the mantissa bytes hold, here 1, 2 and 3.
    EXPECT_EQ(dsi_RealFromMbf(zero), 0.0f);
    const struct {
        int32_t code;
        // Codes 6 and 100 must give the same colour although they are far apart, a negative code
        // has its own result, and 400 comes out as light grey.
        uint32_t colour;
    } colours[] = {{0, 0xFFFFFF}, {1, 0x000000}, {6, 0xFFFF00}, {-4, 0x0000FF}, {100, 0xFFFF00}, {130, 0x00FF00}, {400, 0xC0C0C0}};
    for (const auto& c : colours) EXPECT_EQ(dsi_Colour(c.code), c.colour) << c.code;
    // A line style cell carries the style in its thousands and the width in the remainder: 3002 /
    // 1000 is 3, which becomes engine style 2, and 3002 % 1000 leaves width 2.
    EXPECT_EQ(dsi_EngineStyle(3002 / 1000), 2);
    EXPECT_EQ(dsi_EngineStyle(1), 0);
    EXPECT_EQ(dsi_EngineStyle(7), 1);
}

TEST(DsiFormat, ChosenCellsReadAsTheWholeRecordGivesThem) {
    // Random bytes, so some cells are no numbers or infinite and read as 0 either way.
    std::mt19937 random(247);
    for (int k = 0; k < 200; k++) {
        uint8_t bytes[kDsiRecordBytes];
        for (uint8_t& b : bytes) b = uint8_t(random());
        const bool mbf = k % 2 == 1;
        // Bit i of the mask asks for cell i. The first two rounds ask for the full sixteen, once
        // in each real form because odd rounds use MBF; later rounds take a random subset.
        const uint32_t cells = k < 2 ? 0xFFFFu : uint32_t(random()) & 0xFFFFu;
        DsiRecord whole, chosen;
        dsi_ReadRecord(bytes, mbf, &whole);
        dsi_ReadCells(bytes, mbf, cells, &chosen);
        // The raw bytes have to be copied completely whatever the mask, since codes and strings
        // are taken from them and not from the cells.
        EXPECT_EQ(std::memcmp(whole.bytes, chosen.bytes, kDsiRecordBytes), 0);
        for (int i = 0; i < 16; i++) {
            const float want = (cells >> i) & 1 ? whole.cell[i] : 0.0f;
            // A cell that was not asked for has to be 0.0 and not left unset. Comparing bits
            // instead of values also tells -0.0 from 0.0.
            EXPECT_EQ(std::memcmp(&chosen.cell[i], &want, sizeof want), 0) << k << " cell " << i;
        }
    }
}

TEST_F(DsiRead, EveryCodeInBothRealFormsAndBothVariants) {
    for (const char* name : {"table_ieee", "table_mbf", "full_ieee", "full_mbf"}) {
        SCOPED_TRACE(name);
        // The drawing's name decides the entry point: the two full_ names go to iDSI_ReadFile, the
        // two table_ names to iDSI_ReadDWGFile.
        const bool full = name[0] == 'f';
        std::vector<const EEL_OBJECT*> all;
        EflImportInfo* info = nullptr;
        ASSERT_EQ(Read(Make(name), full, &all, &info), 0);
        ASSERT_NE(info, nullptr);
        // Expected positions are computed from the scale and offset the reader reported, so the
        // checks hold for whatever fit to the page it chose.
        const DsiMapping m{info->xScale, info->yScale, double(info->xOffset), double(info->yOffset)};
        auto at = [&](double x, double y) { return EEL_POINT{dsi_WorkX(m, x), dsi_WorkY(m, y)}; };
        // Code 3 with 0 and 359: an arc, colour 100 in band 6; with 0 and 360 an ellipse.
        const auto arcs = OfType(all, EEL_TYPE_ARC), ellipses = OfType(all, EEL_TYPE_ELLIPSE);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_EQ(arcs[0]->u.arc.line.colour, 0xFFFF00u);
        // Angles are held in millionths of a degree, so 359 becomes 359000000.
        EXPECT_EQ(arcs[0]->u.arc.endAngle, 359000000);
        EXPECT_EQ(arcs[0]->u.arc.centre.x, at(100, 100).x);
        // A length has no offset, only the scale: the radius of 10 times fx, times 4096 work
        // units. One work unit of slack covers the rounding.
        EXPECT_NEAR(arcs[0]->u.arc.radius.x, 10 * m.fx * 4096, 1);
        ASSERT_EQ(ellipses.size(), 1u);
        EXPECT_EQ(ellipses[0]->u.ellipse.area.lineColour, 0u);
        // The ellipse is held by its centre and a corner of its box, so the difference in x is the
        // horizontal radius.
        EXPECT_NEAR(ellipses[0]->u.ellipse.corner.x - ellipses[0]->u.ellipse.centre.x, 10 * m.fx * 4096, 1);
        // Style 3002: engine style 2, width 2; from the second point to the first.
        const auto lines = OfType(all, EEL_TYPE_LINE);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->u.line.line.lineStyle, 2u);
        EXPECT_EQ(lines[0]->u.line.line.width.value, 2.0);
        EXPECT_EQ(lines[0]->u.line.line.colour, 0xFF0000u);
        EXPECT_EQ(lines[0]->u.line.start.x, at(10, 10).x);
        EXPECT_EQ(lines[0]->u.line.end.y, at(20, 20).y);
        // Four chained segments: a polygon of four points; with code 15 after them, filled.
        const auto polygons = OfType(all, EEL_TYPE_POLYGON);
        ASSERT_EQ(polygons.size(), 2u);
        for (const EEL_OBJECT* p : polygons) {
            ASSERT_EQ(p->u.polygon.pointCount, 4u);
            EXPECT_EQ(p->u.polygon.area.lineColour, 0x0000FFu);
        }
        EXPECT_EQ(polygons[0]->u.polygon.points[0].x, at(0, 0).x);
        // The low four bits of areaFlags tell whether the area is filled: 0 for the plain chain, 1
        // once a code 15 record follows it.
        EXPECT_EQ(polygons[0]->u.polygon.area.areaFlags & 0xF, 0u);
        EXPECT_EQ(polygons[1]->u.polygon.area.areaFlags & 0xF, 1u);
        EXPECT_EQ(polygons[1]->u.polygon.area.fillColour, 0xFF0000u);
        // Both chains return to their first point, so none may be left over as an open polyline.
        EXPECT_TRUE(OfType(all, EEL_TYPE_POLYLINE).empty());
        // Two code-20 records over the same points in opposite directions: one arrow, two heads.
        const auto arrows = OfType(all, EEL_TYPE_ARROW);
        ASSERT_EQ(arrows.size(), 1u);
        // Bit 15 marks the second head. It is set because the second record runs over the same two
        // points backwards and is folded into the first arrow instead of adding another.
        EXPECT_NE(arrows[0]->u.arrow.arrowFlags & (1u << 15), 0u);
        EXPECT_EQ(arrows[0]->u.arrow.tip.y, at(300, 10).y);
        // A text from code 21 and the next record's string.
        const auto texts = OfType(all, EEL_TYPE_TEXT);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_STREQ(texts[0]->u.text.text, "HELLO DSI");
        EXPECT_STREQ(texts[0]->u.text.parms.fontName, "Arial");
        // The text height is 1.08 times the record's height of 10, scaled by fx.
        EXPECT_NEAR(texts[0]->u.text.parms.height.value, m.fx * 10 * 1.08, 1e-3);
        // The layer remembers which variant it was read as, which differs between the two entry
        // points even where the elements are the same.
        EXPECT_EQ(ISL_GetProperty(layer_, DOC_PROP_FORMAT), VXLPARAM(full ? kDsiFileFormat : kDsiDwgFormat));
    }
}

TEST_F(DsiRead, TheHubReadsBothVariantsThroughThePlugin) {
    // The format number is what leads the hub to the right reader, so each drawing is paired with
    // the number of its own variant.
    for (const auto& [name, format] : {std::pair<const char*, uint32_t>{"table_mbf", kDsiDwgFormat}, {"full_ieee", kDsiFileFormat}}) {
        SCOPED_TRACE(name);
        const std::string path = Make(name);
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(path, &handle);
        ASSERT_TRUE(layer && handle);
        FLR_FileSpec spec{};
        std::snprintf(spec.name, sizeof spec.name, "%s", std::filesystem::path(path).filename().c_str());
        std::snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        void* info = nullptr;
        ASSERT_EQ(EFL_ReadFile(layer, handle, &spec, int32_t(format), &info), 0);
        if (info) infos_.push_back(info);
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        std::vector<const EEL_OBJECT*> all;
        for (const EEL_OBJECT* e = EEL_GetEdtDesc(data)->root->u.group.first; e; e = e->next) all.push_back(e);
        // Counts by kind are enough here: the elements' values are checked against the direct
        // entry points above, and this only has to show that the hub reaches the same reader.
        EXPECT_EQ(OfType(all, EEL_TYPE_POLYGON).size(), 2u);
        EXPECT_EQ(OfType(all, EEL_TYPE_ARROW).size(), 1u);
        EXPECT_EQ(OfType(all, EEL_TYPE_TEXT).size(), 1u);
    }
}

TEST_F(DsiRead, Refusals) {
    std::vector<const EEL_OBJECT*> all;
    EflImportInfo* info = nullptr;
    // Fewer than two records: 6402, unchanged.
    EXPECT_EQ(Read(Make("few"), true, &all, &info), kDsiTooFewRecords);
    // Not "DI": 0 and nothing read.
    all.clear();
    // The table drawing is given to the full entry point on purpose. The result is 0, so only the
    // empty list tells this case from a successful read.
    EXPECT_EQ(Read(Make("table_ieee"), true, &all, &info), 0);
    EXPECT_TRUE(all.empty());
    // A count beyond the data reads only the records there are.
    std::string stream;
    {
        std::ifstream in(Make("table_ieee"), std::ios::binary);
        stream.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The header's first cell is the record count as a real. The value is written as an IEEE
    // float, which is why the drawing patched here has to be the table_ieee one.
    const float huge = 1e9f;
    std::memcpy(&stream[0], &huge, 4);
    const std::string path = (dir_ / "count.dsi").string();
    // Keeps the header, five whole records and 20 bytes of a sixth. The partial record must not
    // become an element. The stream is a temporary and closes at the end of the statement, so the
    // bytes are in the file before Read opens it.
    std::ofstream(path, std::ios::binary) << stream.substr(0, 64 * 6 + 20);
    all.clear();
    EXPECT_EQ(Read(path, false, &all, &info), 0);
    // The arc, the ellipse, the line, and the chain's two segments there are as a polyline.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3]->type, EEL_TYPE_POLYLINE);
    // Two chained segments share their middle point, which makes three points. Cut off before it
    // closes, the chain stays a polyline instead of a polygon.
    EXPECT_EQ(all[3]->u.polyline.pointCount, 3u);
}

TEST_F(DsiRead, ALongStreamKeepsEveryGroupWholeAcrossTheReadersRefills) {
    // 3,001 records in groups of eight (a line, an arc, a four-segment square, a text and its
    // string): the groups straddle every place where the reader fetches more of the file.
    const std::string path = (dir_ / "long.dsi").string();
    const std::string command = std::string("/usr/bin/python3 '") + VX_DSI_GENERATOR + "' --bench 3001 '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<const EEL_OBJECT*> all;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(path, false, &all, &info), 0);
    // The count includes the header: 3,000 records remain, 375 groups of eight, and each group
    // yields four elements because the square's four segments become one polygon and the text
    // takes two records.
    ASSERT_EQ(all.size(), 4u * 375);
    const OBJTYPE kinds[] = {EEL_TYPE_LINE, EEL_TYPE_ARC, EEL_TYPE_POLYGON, EEL_TYPE_TEXT};
    for (size_t i = 0; i < all.size(); i++) {
        ASSERT_EQ(all[i]->type, kinds[i % 4]) << i;
        if (all[i]->type == EEL_TYPE_POLYGON) ASSERT_EQ(all[i]->u.polygon.pointCount, 4u) << i;
        // The number in the string ties a text to its group, so a string record taken from a
        // neighbouring group shows up. Element 7, for example, is the text of group 1 and has to
        // read T1.
        if (all[i]->type == EEL_TYPE_TEXT) ASSERT_EQ(std::string(all[i]->u.text.text), "T" + std::to_string(i / 4)) << i;
    }
}

// The element as bytes: its block without the list links, owned pointers replaced by what
// they hold (points, a string with its block's size).
std::string Bytes(const EEL_OBJECT* e) {
    // Blocks are as long as their kind's body.
    size_t body = 0;
    // Copying sizeof(EEL_OBJECT) would read past the end of a block allocated for a smaller kind,
    // so the copied length follows the type. An unknown kind fails the test and contributes its
    // header alone.
    switch (e->type) {
    case EEL_TYPE_ARC: body = sizeof e->u.arc; break;
    case EEL_TYPE_LINE: body = sizeof e->u.line; break;
    case EEL_TYPE_ELLIPSE: body = sizeof e->u.ellipse; break;
    case EEL_TYPE_ARROW: body = sizeof e->u.arrow; break;
    case EEL_TYPE_POLYLINE: body = sizeof e->u.polyline; break;
    case EEL_TYPE_POLYGON: body = sizeof e->u.polygon; break;
    case EEL_TYPE_TEXT: body = sizeof e->u.text; break;
    default: ADD_FAILURE() << "kind " << e->type;
    }
    const size_t bytes = offsetof(EEL_OBJECT, u) + body;
    EEL_OBJECT c{};
    std::memcpy(static_cast<void*>(&c), e, bytes);
    // The links depend on the list an element sits in and would differ between two otherwise equal
    // elements.
    c.prev = c.next = c.parent = nullptr;
    std::string owned;
    // Takes the copy's pointer by reference, appends the points it leads to and then nulls it. The
    // element itself keeps its pointer, and the point count stays in the block and is compared
    // with it.
    auto points = [&](EEL_POINT*& p, uint32_t n) {
        if (p) owned.append(reinterpret_cast<const char*>(p), n * sizeof *p);
        p = nullptr;
    };
    if (e->type == EEL_TYPE_POLYLINE) points(c.u.polyline.points, c.u.polyline.pointCount);
    if (e->type == EEL_TYPE_POLYGON) points(c.u.polygon.points, c.u.polygon.pointCount);
    if (e->type == EEL_TYPE_TEXT) {
        // The block size is put before the string, so two equal strings in blocks of different
        // sizes count as different.
        if (c.u.text.text) owned = std::to_string(RMM_Size(c.u.text.text)) + ":" + c.u.text.text;
        c.u.text.text = nullptr;
    }
    return std::string(reinterpret_cast<const char*>(&c), bytes) + owned;
}

TEST_F(DsiRead, EveryElementReadIsWhatPuttingItMakes) {
    // The reader builds its elements in place: each must equal a put of itself into another
    // list under the same map, block, owned points and string alike, and the list's rectangle
    // the union the puts make. An open chain, a turned ellipse, an empty text and one of 64
    // characters without a zero byte besides.
    std::string empty(64 * 5, '\0');
    const float five = 5, height = 5;
    std::memcpy(&empty[0], &five, 4);
    for (size_t at : {64, 192}) {
        // Byte 20 is the low byte of the 16-bit entity code, here 21 for a text, and byte 12 is
        // cell 3, the height. Offsets 64 and 192 are records 1 and 3. Record 2 stays zero and
        // gives the empty string.
        empty[at + 20] = 21;
        std::memcpy(&empty[at + 12], &height, 4);
    }
    // Record 4 becomes 64 characters without a terminator, so the reader has to end the string
    // itself.
    std::fill(empty.begin() + 256, empty.end(), 'x');
    const std::string seeds = (dir_ / "seeds").string();
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + std::string(VX_DSI_GENERATOR) + "' --seeds '" + seeds + "'").c_str()), 0);
    for (const std::string& path : {Make("table_ieee"), Make("table_mbf"), seeds + "/chain.dsi", seeds + "/rotated.dsi",
                                    Write("empty.dsi", empty)}) {
        SCOPED_TRACE(path);
        std::vector<const EEL_OBJECT*> all;
        EflImportInfo* info = nullptr;
        ASSERT_EQ(Read(path, false, &all, &info), 0);
        ASSERT_FALSE(all.empty());
        // The puts need the map the reader worked with, since a different one could change sizes
        // or rectangles and the blocks would no longer match.
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP));
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA));
        const EEL_OBJECT* root = EEL_GetEdtDesc(data)->root;
        OBJ_Object* handle = nullptr;
        // The two-record drawing is opened but not read, so its layer offers an empty root to
        // collect the puts.
        OBJ_Object* other = Layer(Make("few"), &handle);
        EEL_OBJECT* into = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(other, DOC_PROP_EDIT_DATA)))->root;
        for (const EEL_OBJECT* e : all) {
            SCOPED_TRACE(e->type);
            const EEL_OBJECT* put = EEL_PutObject(into, const_cast<EEL_OBJECT*>(e), map);
            ASSERT_NE(put, nullptr);
            EXPECT_EQ(Bytes(e), Bytes(put));
        }
        // Compared after the last put, when the target's rectangle has grown over the same
        // elements. A rectangle the reader failed to extend for one element would show here.
        EXPECT_EQ(std::memcmp(&root->u.group.mer, &into->u.group.mer, sizeof root->u.group.mer), 0);
        EXPECT_EQ(root->flags, into->flags);
    }
}

// ---- the writer ----

class DsiWrite : public DsiRead {
protected:
    // An empty page's layer to put elements into.
    EEL_OBJECT* EmptyRoot() {
        OBJ_Object* handle = nullptr;
        layer_ = Layer(Make("few"), &handle);
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        return d ? d->root : nullptr;
    }
    // The layer written to a file: the result, and the file's records.
    int32_t Write(OBJ_Object* layer, const std::string& name, std::string* bytes, EflImportInfo* mapping = nullptr) {
        FLR_FileSpec spec{};
        std::snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        std::snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_CREATE, &h) != 0 || !h) return -999;
        void* slot = mapping;
        // Without a mapping the writer gets a null pointer, not a pointer to an empty slot, and
        // has to work out its own.
        const int32_t r = iDSI_WriteDWGFile(layer, h, mapping ? &slot : nullptr);
        // The handle is closed before the file is read back, so the bytes examined are those of
        // the finished file.
        FLR_Close(h);
        std::ifstream in(dir_ / name, std::ios::binary);
        bytes->assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }
    // Records are 64 bytes with 4-byte cells: cell 7 of record 1 lies at 64 + 28 = 92. memcpy
    // avoids reading a float through a pointer into character data.
    static float Cell(const std::string& b, size_t record, int32_t cell) {
        float f;
        std::memcpy(&f, b.data() + record * 64 + size_t(cell) * 4, 4);
        return f;
    }
    // Here the position is a byte offset within the record, not a cell index: Word(b, 1, 20) takes
    // bytes 84 and 85, the entity code of the first record after the header.
    static int16_t Word(const std::string& b, size_t record, int32_t at) {
        int16_t v;
        std::memcpy(&v, b.data() + record * 64 + size_t(at), 2);
        return v;
    }
};

TEST_F(DsiWrite, EveryKindReadBackGivesTheSameElements) {
    std::vector<const EEL_OBJECT*> before;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(Make("table_ieee"), false, &before, &info), 0);
    // Written and read back through the first read's mapping, as the hub hands it on.
    std::string bytes;
    EXPECT_EQ(Write(layer_, "back.dsi", &bytes, info), 0);
    ASSERT_EQ(bytes.size() % 64, 0u);
    // The header's count is every record written.
    EXPECT_EQ(Cell(bytes, 0, 0), float(bytes.size() / 64));
    std::vector<const EEL_OBJECT*> after;
    EflImportInfo* again = nullptr;
    // The same mapping is used again so that both reads place the drawing alike and their
    // coordinates can be compared. This read moves layer_ to the new layer, while the pointers in
    // before still refer to the first one.
    ASSERT_EQ(Read((dir_ / "back.dsi").string(), false, &after, &again, info), 0);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) {
        SCOPED_TRACE(i);
        const EEL_OBJECT* a = before[i];
        const EEL_OBJECT* b = after[i];
        ASSERT_EQ(a->type, b->type);
        // Coordinates pass through 32-bit reals and back, so each axis may be off by 4096 work
        // units, which is one whole unit.
        auto near = [](EEL_POINT p, EEL_POINT q) { return std::abs(p.x - q.x) <= 4096 && std::abs(p.y - q.y) <= 4096; };
        switch (a->type) {
        case EEL_TYPE_LINE:
            EXPECT_TRUE(near(a->u.line.start, b->u.line.start));
            EXPECT_TRUE(near(a->u.line.end, b->u.line.end));
            EXPECT_EQ(a->u.line.line.lineStyle, b->u.line.line.lineStyle);
            EXPECT_EQ(a->u.line.line.colour, b->u.line.line.colour);
            break;
        case EEL_TYPE_ARC:
            EXPECT_TRUE(near(a->u.arc.centre, b->u.arc.centre));
            EXPECT_TRUE(near(a->u.arc.radius, b->u.arc.radius));
            // A slack of 1000 is a thousandth of a degree.
            EXPECT_NEAR(a->u.arc.endAngle, b->u.arc.endAngle, 1000);
            break;
        case EEL_TYPE_ELLIPSE:
            EXPECT_TRUE(near(a->u.ellipse.centre, b->u.ellipse.centre));
            EXPECT_TRUE(near(a->u.ellipse.corner, b->u.ellipse.corner));
            break;
        case EEL_TYPE_POLYGON:
            ASSERT_EQ(a->u.polygon.pointCount, b->u.polygon.pointCount);
            for (uint32_t k = 0; k < a->u.polygon.pointCount; k++) EXPECT_TRUE(near(a->u.polygon.points[k], b->u.polygon.points[k]));
            EXPECT_EQ(a->u.polygon.area.areaFlags & 0xF, b->u.polygon.area.areaFlags & 0xF);
            EXPECT_EQ(a->u.polygon.area.fillColour, b->u.polygon.area.fillColour);
            break;
        case EEL_TYPE_ARROW:
            EXPECT_TRUE(near(a->u.arrow.tip, b->u.arrow.tip));
            EXPECT_TRUE(near(a->u.arrow.tail, b->u.arrow.tail));
            EXPECT_EQ(a->u.arrow.arrowFlags & (1u << 15), b->u.arrow.arrowFlags & (1u << 15));
            break;
        case EEL_TYPE_TEXT:
            EXPECT_STREQ(a->u.text.text, b->u.text.text);
            EXPECT_NEAR(a->u.text.parms.height.value, b->u.text.parms.height.value, 1e-3);
            // The reader places a text at the record's first point, which the writer puts on the
            // base line: 0.825 x cell 3 x fx work units (0.825 / 1.08 of the height) lower.
            EXPECT_EQ(a->u.text.anchor.x, b->u.text.anchor.x);
            // With a height of 10.8, for example, the text comes back 0.825 / 1.08 * 10.8 = 8.25
            // units lower, or 33792 work units. Reading and writing are therefore not exact
            // inverses for a text's anchor, and a repeated round trip moves it again.
            EXPECT_NEAR(double(b->u.text.anchor.y) - a->u.text.anchor.y, 0.825 / 1.08 * a->u.text.parms.height.value * 4096, 4096);
            break;
        default: break;
        }
    }
}

TEST_F(DsiWrite, RecordsOfLinesFillsTextsAndOpenPolygons) {
    EEL_POINT tri[3] = {{0, 0}, {409600, 0}, {0, 409600}};
    struct Case {
        const char* what;
        OBJTYPE type;
        uint32_t fill;
        size_t records;  // after the header
        int32_t result;
    } cases[] = {
        {"one line", EEL_TYPE_LINE, 0, 1, 0},
        {"a filled closed triangle", EEL_TYPE_POLYGON, 1, 4, 0},
        {"an open triangle", EEL_TYPE_POLYGON, 0, 2, 0},
        {"a 70-character text", EEL_TYPE_TEXT, 0, 2, kDsiWriteApproximated},
    };
    const std::string seventy(70, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EEL_OBJECT* root = EmptyRoot();
        ASSERT_NE(root, nullptr);
        EEL_OBJECT e{};
        e.type = c.type;
        EEL_SetObjectFlags(&e, 1);
        if (c.type == EEL_TYPE_LINE) {
            e.u.line.start = {4096, 4096};
            e.u.line.end = {409600, 409600};
        } else if (c.type == EEL_TYPE_POLYGON) {
            e.u.polygon.points = tri;
            e.u.polygon.pointCount = 3;
            // Bit 0 of curveFlags closes the outline. Without it the third side, from the last
            // point back to the first, is not written.
            e.u.polygon.curveFlags = c.fill ? 1u : 0u;
            e.u.polygon.area.areaFlags = c.fill;
            e.u.polygon.area.fillColour = 0xFF0000;
        } else {
            e.u.text.anchor = {40960, 40960};
            e.u.text.text = const_cast<char*>(seventy.c_str());
            e.u.text.parms.height.value = 10;
        }
        ASSERT_NE(EEL_PutObject(root, &e, nullptr), nullptr);
        std::string bytes;
        EXPECT_EQ(Write(layer_, "case.dsi", &bytes), c.result);
        // The size in bytes catches a stray record that the header's count alone might leave out.
        ASSERT_EQ(bytes.size(), 64 * (c.records + 1));
        EXPECT_EQ(Cell(bytes, 0, 0), float(c.records + 1));
        if (c.type == EEL_TYPE_LINE) EXPECT_EQ(Word(bytes, 1, 60), 0);
        if (c.fill) {
            // The sides of a filled polygon are numbered from 20001 in the word at byte 60, while
            // a line on its own has 0 there.
            for (int32_t k = 1; k <= 3; k++) EXPECT_EQ(Word(bytes, size_t(k), 60), 20000 + k);
            EXPECT_EQ(Word(bytes, 4, 20), kDsiFill);
        }
        if (c.type == EEL_TYPE_TEXT) {
            EXPECT_EQ(Word(bytes, 1, 20), kDsiText);
            // Byte 128 starts record 2, the string. It holds 63 characters and a zero byte, so 7
            // of the 70 are lost, which is what the approximated result reports.
            EXPECT_EQ(std::string(bytes.data() + 128, 64).find('\0'), 63u);
        }
    }
}

TEST_F(DsiWrite, GroupsWriteTheirMembersAndPastesNothingAndWrittenElementsLoseTheirTwoMarkBits) {
    EEL_OBJECT* root = EmptyRoot();
    ASSERT_NE(root, nullptr);
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    ASSERT_NE(group, nullptr);
    EEL_AppendObject(root, group);
    for (int32_t k = 0; k < 2; k++) {
        EEL_OBJECT line{};
        line.type = EEL_TYPE_LINE;
        EEL_SetObjectFlags(&line, 1);
        line.u.line.start = {4096 * (k + 1), 4096};
        line.u.line.end = {409600, 409600 * (k + 1)};
        ASSERT_NE(EEL_PutObject(group, &line, nullptr), nullptr);
    }
    EEL_OBJECT paste{};
    paste.type = EEL_TYPE_PASTE;
    EEL_SetObjectFlags(&paste, 1);
    paste.u.paste.rect = {0, 40960, 0, 40960};
    EEL_OBJECT* pasted = EEL_PutObject(root, &paste, nullptr);
    ASSERT_NE(pasted, nullptr);
    // The two bits are set by hand on the group, its members and the paste, so that finding them
    // clear afterwards proves the writer cleared them.
    for (EEL_OBJECT* e : {group, group->u.group.first, group->u.group.last, pasted}) e->flags |= 3u << 10;
    const std::string log = (dir_ / "engine.log").string();
    // The log is open only around the write, so the message looked for below comes from it.
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG), 0);
    std::string bytes;
    const int32_t r = Write(layer_, "group.dsi", &bytes);
    MSG_Logout();
    // The paste cannot be held: flagged, and the file still complete with the two lines.
    EXPECT_EQ(r, kDsiWriteApproximated);
    // The header and the two lines: the group has no record of its own, and the paste adds none.
    ASSERT_EQ(bytes.size(), 64u * 3);
    EXPECT_EQ(Cell(bytes, 0, 0), 3.0f);
    EXPECT_EQ(Word(bytes, 1, 20), kDsiSegment);
    EXPECT_EQ(Word(bytes, 2, 20), kDsiSegment);
    // Written without a hard error: every element's two bits after the mask bits cleared.
    for (const EEL_OBJECT* e : {group, group->u.group.first, group->u.group.last, pasted}) EXPECT_EQ(e->flags & (3u << 10), 0u);
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("Failed writing entity PASTE."), std::string::npos) << text;
    std::vector<const EEL_OBJECT*> back;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read((dir_ / "group.dsi").string(), false, &back, &info), 0);
    // Grouping does not survive the file: the two lines come back directly under the root.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->type, EEL_TYPE_LINE);
    EXPECT_EQ(back[1]->type, EEL_TYPE_LINE);
}

// The formatted-text library, standing in: an object is its own plain form.
extern "C" void* DsiWritePlainForm(void* object, int32_t, void*) { return object; }

TEST_F(DsiWrite, AFormattedTextIsWrittenAsItsPlacedPlainForm) {
    os::module::SetSystemEntry("VX2_etx.DLL", "iETX_ObjQueryStdObj", reinterpret_cast<void*>(&DsiWritePlainForm));
    os::module::SetSystemModule("VX2_etx.DLL", true);
    EEL_OBJECT* root = EmptyRoot();
    ASSERT_NE(root, nullptr);
    EEL_OBJECT* plain = EEL_AllocObject(EEL_TYPE_LINE);
    plain->u.line.start = {0, 0}, plain->u.line.end = {409600, 0};
    EEL_CalcObjectMer(nullptr, plain);
    EEL_OBJECT* f = EEL_AllocObject(OBJTYPE(EEL_CLASS_FTEXT));
    ASSERT_NE(f, nullptr);
    f->u.ftext.textObject = plain;
    f->u.ftext.position = {819200, 819200};
    // The angle is in tenths of a degree, so 900 is the quarter turn checked below.
    f->u.ftext.angle = 900;
    EEL_AppendObject(root, f);
    std::string bytes;
    EXPECT_EQ(Write(layer_, "formatted.dsi", &bytes), 0);
    // One segment from the text's position, turned a quarter; the library's form as it was.
    ASSERT_EQ(bytes.size(), 64u * 2);
    EXPECT_EQ(Cell(bytes, 0, 0), 2.0f);
    EXPECT_EQ(Word(bytes, 1, 20), kDsiSegment);
    // Cells 0 and 1 are one end of the segment and cells 7 and 8 the other. A horizontal line
    // turned a quarter has no extent left in x and some in y.
    const float dx = Cell(bytes, 1, 0) - Cell(bytes, 1, 7), dy = Cell(bytes, 1, 1) - Cell(bytes, 1, 8);
    EXPECT_NEAR(std::fabs(dx), 0.0, 1e-3);
    EXPECT_GT(std::fabs(dy), 0.0);
    EXPECT_EQ(plain->u.line.start.x, 0);
    EXPECT_EQ(plain->u.line.start.y, 0);
    EXPECT_EQ(plain->u.line.end.x, 409600);
    EXPECT_EQ(plain->u.line.end.y, 0);
    // The line is destroyed separately, so the element that stays in the layer must no longer
    // point to it.
    f->u.ftext.textObject = nullptr;
    EEL_DestroyObject(plain);
    os::module::SetSystemModule("VX2_etx.DLL", false);
}

// A save through the hub killed at 50 instants spread over its file calls (and chosen at
// random among them) leaves the old file or the whole new one.
TEST_F(DsiWrite, ASaveKilledAnywhereLeavesTheOldFileOrTheNewOne) {
    std::vector<const EEL_OBJECT*> all;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(Make("table_ieee"), false, &all, &info), 0);
    // The hub takes the format to write from this property, so it is set before the first save.
    ASSERT_EQ(ISL_SetProperty(layer_, DOC_PROP_SAVE_FORMAT, VXLPARAM(kDsiDwgFormat)), 0);
    const std::string out = (dir_ / "saved.dsi").string(), old = "the old drawing, kept whole\n";
    auto put = [&](const std::string& bytes) { std::ofstream(out, std::ios::binary) << bytes; };
    auto readAll = [&] {
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    OBJ_Object* layer = layer_;
    const std::function<void()> save = [&] {
        FLR_FileSpec spec{};
        std::snprintf(spec.name, sizeof spec.name, "saved.dsi");
        std::snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_CREATE, &h) != 0 || !h) return;
        EFL_WriteEditFile(layer, h, nullptr);
        FLR_Close(h);
    };
    put(old);
    std::vector<vxtest::FileCall> calls;
    // Point 0 kills nothing: this run lists the file calls and leaves the complete new file that
    // the killed saves are compared with.
    ASSERT_TRUE(vxtest::RunTraced(save, 0, &calls));
    const std::string saved = readAll();
    ASSERT_NE(saved, old) << "the save did not run to its end";
    ASSERT_EQ(saved.size() % 64, 0u);
    ASSERT_GE(calls.size(), 2u);
    std::mt19937 random(247);
    for (int k = 0; k < 50; ++k) {
        // Points count from 1, so the drawn index is shifted by one; 0 would be another
        // undisturbed run.
        const size_t point = 1 + std::uniform_int_distribution<size_t>(0, calls.size() - 1)(random);
        SCOPED_TRACE(point);
        // The old file is put back each time, because an earlier round may have left the new one
        // in its place.
        put(old);
        bool killed = false;
        ASSERT_TRUE(vxtest::RunTraced(save, point, nullptr, &killed));
        const std::string now = readAll();
        // The whole contents are compared, so a truncated or mixed file fails. This relies on each
        // save of the unchanged layer producing the same bytes.
        EXPECT_TRUE(now == old || now == saved) << "neither the old file nor the new one";
    }
}

}  // namespace
