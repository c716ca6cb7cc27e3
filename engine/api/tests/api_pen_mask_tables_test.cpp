// Pen mapping tables and mask tables over files in the layouts the core's loaders read, and
// the file list of the mask tables.
#include "apitest.h"

#include "vx/impl.h"
#include "vx/rmm.h"

namespace {

// Writes v as four bytes, lowest first: 148 becomes 0x94, 0, 0, 0. The cast to unsigned keeps sign
// bits out of the shift. The string must already reach to at + 4, since operator[] does not grow
// it.
void Put32(std::string& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(uint32_t(v) >> (8 * i));
}

// One solid-colour entry of a mask table (148 bytes).
std::string SolidEntry(uint8_t r, uint8_t g, uint8_t b) {
    std::string e(148, '\0');
    Put32(e, 0, 148);
    e[4] = char(r), e[5] = char(g), e[6] = char(b);
    Put32(e, 40, 2);
    e[144] = 1, e[145] = 2, e[146] = 3;
    return e;
}

// A mask file of tables chained by the position of the next one.
std::string MaskFile(const std::vector<std::string>& labels) {
    // The explicit length 8 keeps the three zero bytes: built from the literal alone, the string
    // would end after the J.
    std::string file("|$$'J\0\0\0", 8);
    for (size_t i = 0; i < labels.size(); ++i) {
        const std::string body = SolidEntry(uint8_t(10 * i), 0, 250);
        std::string h(72, '\0');
        // The label goes in without a terminator; the zeroed header supplies it. A label has to
        // stay below 44 bytes, or the count written next at 44 would overwrite its end.
        memcpy(&h[0], labels[i].data(), labels[i].size());
        Put32(h, 44, 1);                                   // entries
        // Position of the following table from the start of the file: 8 + 72 + 148 = 228 after the
        // first, 448 after the second. It has to be worked out before file grows below. The last
        // table stores 0 instead.
        const size_t next = file.size() + h.size() + body.size();
        Put32(h, 48, i + 1 < labels.size() ? int32_t(next) : 0);
        Put32(h, 60, int32_t(body.size()));                // the body's length
        h[64] = 1;
        file += h + body;
    }
    return file;
}

// Loaded tables and the API's mask slots outlive a single test, so the fixture clears them; the
// slot positions checked in the tests rely on starting empty.
class Tables : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        API_ResetMaskTableSlotsForTests();
    }
    void TearDown() override {
        OBJ_Object** all = nullptr;
        int32_t n = 0;
        // Going through the core's list also catches tables that a failed test left loaded. These
        // calls bypass IMPL_UnloadMaskTable, so the slots are reset separately below.
        if (CFG_GetAvailableMaskTables(&all, &n) == 0) {
            for (int32_t i = 0; i < n; ++i) CFG_UnloadMaskTable(all[i]);
            RMM_Free(all);
        }
        CFG_UnloadAllPenMapTables(1);
        API_ResetMaskTableSlotsForTests();
        ApiTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }
    std::string PenFile() {
        return Write("pens.spm",
                     "[Table Information]\ntable title = Plotter pens\nnumber of pens = 9\n\n"
                     "[Pen 3]\nline color mapped on = 1,2,0\nline color = 10,20,30\n"
                     "weight mapped on = 1,0,1\nmap weight units = 2\nweight = 0.1\n");
    }
};

TEST_F(Tables, AFileOfThreeMaskTables) {
    const std::string path = Write("three.msk", MaskFile({"View", "Print", "Raster"}));
    int32_t count = 0;
    uint32_t* ids = nullptr;
    ASSERT_EQ(IMPL_LoadMaskTableFile(&count, &ids, path.c_str()), 0);
    ASSERT_EQ(count, 3);
    ASSERT_NE(ids, nullptr);
    uint32_t slots[20];
    EXPECT_EQ(API_MaskTableSlotsForTests(slots), 3);
    EXPECT_EQ(std::vector<uint32_t>(slots, slots + 3), std::vector<uint32_t>(ids, ids + 3));
    const char* label = nullptr;
    ASSERT_EQ(IMPL_GetMaskTableLabel(&label, ids[1]), 0);
    EXPECT_STREQ(label, "Print");

    // Unloading the second frees exactly its slot; the next load takes it first.
    ASSERT_EQ(IMPL_UnloadMaskTable(ids[1]), 0);
    // Two in use, yet three positions are read: the freed slot stays as a 0 between its
    // neighbours, which are not moved down.
    EXPECT_EQ(API_MaskTableSlotsForTests(slots), 2);
    EXPECT_EQ(slots[0], ids[0]);
    EXPECT_EQ(slots[1], 0u);
    EXPECT_EQ(slots[2], ids[2]);
    EXPECT_EQ(IMPL_UnloadMaskTable(ids[1]), VN_ERR_MASK_TABLE);
    int32_t one = 0;
    uint32_t* again = nullptr;
    ASSERT_EQ(IMPL_LoadMaskTableFile(&one, &again, Write("one.msk", MaskFile({"Alone"})).c_str()), 0);
    ASSERT_EQ(one, 1);
    API_MaskTableSlotsForTests(slots);
    EXPECT_EQ(slots[1], again[0]);

    int32_t n = 0;
    uint32_t* all = nullptr;
    ASSERT_EQ(IMPL_GetAvailableMaskTables(&n, &all), 0);
    EXPECT_EQ(n, 3);
    RMM_Free(all);
    RMM_Free(again);
    RMM_Free(ids);
}

TEST_F(Tables, DefaultsAndTheirFileName) {
    const std::string path = Write("two.msk", MaskFile({"View", "Print"}));
    int32_t count = 0;
    uint32_t* ids = nullptr;
    ASSERT_EQ(IMPL_LoadMaskTableFile(&count, &ids, path.c_str()), 0);
    uint32_t got = 77;
    EXPECT_EQ(IMPL_GetDefaultMaskTable(&got, 2), VN_ERR_FAILURE) << "no default yet";
    EXPECT_EQ(IMPL_GetDefaultMaskTable(&got, 4), VN_ERR_MASK_TABLE_TYPE);
    EXPECT_EQ(IMPL_SetDefaultMaskTable(4, ids[0]), VN_ERR_MASK_TABLE_TYPE);
    EXPECT_EQ(IMPL_SetDefaultMaskTable(2, 123456), VN_ERR_MASK_TABLE);
    ASSERT_EQ(IMPL_SetDefaultMaskTable(2, ids[1]), 0);
    ASSERT_EQ(IMPL_GetDefaultMaskTable(&got, 2), 0);
    EXPECT_EQ(got, ids[1]);
    // Setting the default also writes the path of the table's file into the print settings.
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    EXPECT_EQ(std::string(print->penMaskTable), path);
    // Id 0 takes the default away instead of being looked up as a table.
    ASSERT_EQ(IMPL_SetDefaultMaskTable(2, 0), 0);
    EXPECT_EQ(IMPL_GetDefaultMaskTable(&got, 2), VN_ERR_FAILURE) << "cleared";
    RMM_Free(ids);
}

TEST_F(Tables, TheTwentyFirstMaskFileIsRefused) {
    const std::string path = Write("one.msk", MaskFile({"T"}));
    std::vector<uint32_t*> arrays;
    // Loading the same file again is no duplicate: each load takes a slot of its own, so twenty
    // one-table loads fill all twenty slots.
    for (int i = 0; i < 20; ++i) {
        int32_t count = 0;
        uint32_t* ids = nullptr;
        ASSERT_EQ(IMPL_LoadMaskTableFile(&count, &ids, path.c_str()), 0) << i;
        arrays.push_back(ids);
    }
    int32_t count = 0, before = 0;
    uint32_t* ids = nullptr;
    OBJ_Object** all = nullptr;
    // The core's count is taken on both sides of the refused load, because a table could stay
    // loaded there without holding a slot.
    CFG_GetAvailableMaskTables(&all, &before);
    RMM_Free(all);
    EXPECT_EQ(IMPL_LoadMaskTableFile(&count, &ids, path.c_str()), VN_ERR_FAILURE);
    EXPECT_EQ(ids, nullptr);
    int32_t after = 0;
    CFG_GetAvailableMaskTables(&all, &after);
    RMM_Free(all);
    EXPECT_EQ(after, before) << "no table stays loaded without its file";
    // A file of two tables with one slot left is refused whole.
    ASSERT_EQ(IMPL_UnloadMaskTable(arrays[5][0]), 0);
    // One slot is free and two are needed. The count staying at 19 shows that the first table did
    // not keep the free slot when the second found none.
    EXPECT_EQ(IMPL_LoadMaskTableFile(&count, &ids, Write("two.msk", MaskFile({"A", "B"})).c_str()), VN_ERR_FAILURE);
    EXPECT_EQ(API_MaskTableSlotsForTests(nullptr), 19);
    for (uint32_t* a : arrays) RMM_Free(a);
}

TEST_F(Tables, BadMaskFilesAndNames) {
    int32_t count = 5;
    uint32_t* ids = nullptr;
    EXPECT_EQ(IMPL_LoadMaskTableFile(&count, &ids, (dir_ + "/none.msk").c_str()), VN_ERR_FILE_NO_EXIST);
    EXPECT_EQ(IMPL_LoadMaskTableFile(&count, &ids, ""), VN_ERR_INVALID_FILENAME);
    std::string cut = MaskFile({"A", "B"});
    // Two tables make 8 + 2 * 220 = 448 bytes. Cut to 408, the second header still announces a
    // body of 148 bytes but only 108 follow, and the file is refused although its first table is
    // whole.
    cut.resize(cut.size() - 40);
    EXPECT_EQ(IMPL_LoadMaskTableFile(&count, &ids, Write("cut.msk", cut).c_str()), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_LoadMaskTableFile(&count, &ids, Write("text.msk", "not a mask file").c_str()), VN_ERR_FAILURE);
    EXPECT_EQ(ids, nullptr);
    const char* label = nullptr;
    EXPECT_EQ(IMPL_GetMaskTableLabel(&label, 999), VN_ERR_MASK_TABLE);
}

TEST_F(Tables, PenTablesAttachedToADocument) {
    uint32_t table = 0;
    EXPECT_EQ(IMPL_LoadPenMappingFile(&table, (dir_ + "/none.spm").c_str()), VN_ERR_FILE_NO_EXIST);
    ASSERT_EQ(IMPL_LoadPenMappingFile(&table, PenFile().c_str()), 0);
    ASSERT_NE(table, 0u);
    OBJ_Object* doc = DOC_CreateNewDocument("pens");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(CFG_AddToWorkspace(doc), 0);
    const uint32_t docID = OBJ_GetObjectIDTrace(doc, VX_HERE);
    EXPECT_EQ(IMPL_AttachPenMappingTable(docID, 999999), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_AttachPenMappingTable(table, table), VN_ERR_INVALID_OBJECT) << "a table is no document";
    ASSERT_EQ(IMPL_AttachPenMappingTable(docID, table), 0);
    // The last argument decides what happens to a table in use: 0 refuses, 1 unloads it and drops
    // its links. After that the id is gone and even 1 fails.
    EXPECT_EQ(IMPL_UnloadPenMappingTable(table, 0), VN_ERR_PEN_TABLE_ATTACHED);
    EXPECT_EQ(IMPL_UnloadPenMappingTable(docID, 0), VN_ERR_INVALID_OBJECT) << "not a pen table";
    ASSERT_EQ(IMPL_UnloadPenMappingTable(table, 1), 0) << "the links go with it";
    EXPECT_EQ(IMPL_UnloadPenMappingTable(table, 1), VN_ERR_INVALID_OBJECT);

    // Attach and detach; unloading all.
    ASSERT_EQ(IMPL_LoadPenMappingFile(&table, PenFile().c_str()), 0);
    ASSERT_EQ(IMPL_AttachPenMappingTable(docID, table), 0);
    // Table id 0 detaches the document's table. In the unload that follows, id 0 means all tables,
    // and with nothing attached it succeeds without forcing.
    ASSERT_EQ(IMPL_AttachPenMappingTable(docID, 0), 0);
    EXPECT_EQ(IMPL_UnloadPenMappingTable(0, 0), 0);
    EXPECT_EQ(IMPL_UnloadPenMappingTable(table, 0), VN_ERR_INVALID_OBJECT);

    int32_t pens[256], count = -1;
    EXPECT_EQ(IMPL_EnumerateDocumentPens(nullptr, pens, docID), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_EnumerateDocumentPens(&count, pens, 999999), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_EnumerateDocumentPens(&count, pens, docID), VN_ERR_PEN_DATA_NOT_AVAILABLE) << "no vector layer";
    CFG_RemoveDocumentFromWorkspace(doc, 0);
    OBJ_DestroyObjectTrace(doc, VX_HERE);
}

// ---- Vector pens ---------------------------------------------------------------------------

class Pens : public ApiTest {
protected:
    static CFG_PenEntry Pen(int32_t n) {
        CFG_PenEntry p{};
        int32_t units = 0;
        EXPECT_EQ(IMPL_GetVectorPen(n, &p, &units), 0);
        return p;
    }
};

TEST_F(Pens, ChecksComeBeforeTheStore) {
    EXPECT_EQ(IMPL_SetVectorPen(256, -1, -1, -1, -1, -1, -1, -1, -1), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetVectorPen(-1, -1, -1, -1, -1, -1, -1, -1, -1), VN_ERR_INVALID_PARAMETERS);
    CFG_PenEntry p{};
    int32_t units = 0;
    EXPECT_EQ(IMPL_GetVectorPen(256, &p, &units), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_SetVectorPen(255, 0x123456, 2.5, VN_UNITS_POINTS, 2, 1.0, 2.0, -1, -1), 0);
    CFG_PenEntry before = Pen(255);
    EXPECT_EQ(before.colour, 0x123456u);
    EXPECT_EQ(before.width.value, 2.5);
    EXPECT_EQ(before.patternCount, 2);
    // Only exactly -1 means keep: -0.5 is refused as a width and as a length. The colour 0x1000000
    // is one above the largest, 0xFFFFFF.
    struct {
        int32_t colour;
        double width;
        int32_t units, count;
        double d[4];
    } refused[] = {
        {0x1000000, -1, -1, -1, {-1, -1, -1, -1}},  // a colour above 24 bits
        {-1, -0.5, -1, -1, {-1, -1, -1, -1}},       // a negative width
        {-1, -1, VN_UNITS_CM, -1, {-1, -1, -1, -1}}, // no pen width unit
        {-1, -1, -1, 5, {-1, -1, -1, -1}},          // five dashes
        {-1, -1, -1, 2, {1.0, 2.0, 3.0, -1}},       // the third length does not fit
        {-1, -1, -1, 0, {0.5, 0, 0, 0}},            // no dashes but a length
        {-1, -1, -1, 1, {-0.5, -1, -1, -1}},        // a negative length
    };
    for (auto& r : refused) {
        EXPECT_EQ(IMPL_SetVectorPen(255, r.colour, r.width, r.units, r.count, r.d[0], r.d[1], r.d[2], r.d[3]),
                  VN_ERR_INVALID_PARAMETERS);
        const CFG_PenEntry now = Pen(255);
        // Comparing the whole entry catches a call that stores its first arguments before it
        // refuses a later one.
        EXPECT_EQ(memcmp(&now, &before, sizeof now), 0) << "a refused call leaves the pen";
    }
}

TEST_F(Pens, KeptValuesAndUnits) {
    ASSERT_EQ(IMPL_SetVectorPen(7, 0xFF, 3.0, VN_UNITS_INCH, 3, 1.0, 2.0, 3.0, -1), 0);
    // The fourth length is 0, not -1, so it counts as given and exceeds the count of 3.
    EXPECT_EQ(IMPL_SetVectorPen(7, -1, -1, -1, 3, 1.0, 2.0, 3.0, 0), VN_ERR_INVALID_PARAMETERS)
        << "a fourth length past the count";
    // Width -1 with a unit keeps the width and changes its unit.
    ASSERT_EQ(IMPL_SetVectorPen(7, -1, -1, VN_UNITS_MM, -1, 9, 9, 9, 9), 0);
    CFG_PenEntry p{};
    int32_t units = 0;
    ASSERT_EQ(IMPL_GetVectorPen(7, &p, &units), 0);
    EXPECT_EQ(units, VN_UNITS_MM);
    // The number is kept, not converted: 3 inches become 3 mm, not 76.2.
    EXPECT_EQ(p.width.value, 3.0);
    EXPECT_EQ(p.colour, 0xFFu);
    EXPECT_EQ(p.patternCount, 3) << "count -1 keeps count and lengths";
    EXPECT_FLOAT_EQ(p.pattern[2], 3.0f);
    // Count 2 with the first and third lengths.
    ASSERT_EQ(IMPL_SetVectorPen(7, -1, -1, -1, 2, 1.5, -1, 4.5, -1), 0);
    p = Pen(7);
    EXPECT_EQ(p.patternCount, 2);
    EXPECT_FLOAT_EQ(p.pattern[0], 1.5f);
    EXPECT_FLOAT_EQ(p.pattern[1], 2.0f);
    EXPECT_FLOAT_EQ(p.pattern[2], 4.5f);
    ASSERT_EQ(IMPL_SetVectorPen(7, -1, -1, -1, 0, 0, 0, 0, 0), 0);
    p = Pen(7);
    EXPECT_EQ(p.patternCount, 0);
    EXPECT_EQ(p.pattern[0], 0.0f);
}

TEST_F(Pens, LoadingAndTheRasterMapping) {
    EXPECT_EQ(IMPL_LoadPenSettings(""), VN_ERR_INVALID_FILENAME);
    EXPECT_EQ(IMPL_LoadPenSettings(nullptr), VN_ERR_INVALID_FILENAME);
    // A missing pen settings file is no error, unlike a missing mask or pen mapping file, which
    // gives VN_ERR_FILE_NO_EXIST.
    EXPECT_EQ(IMPL_LoadPenSettings((dir_ + "/missing.pen").c_str()), 0);
    int32_t flag = 5;
    // The value 0 goes last, so that reading 0 at the end shows the refused 2 was not stored.
    for (int32_t v : {1, -1, 0}) {
        ASSERT_EQ(IMPL_SetVectorLoadRasterMapping(v), 0);
        ASSERT_EQ(IMPL_GetVectorLoadRasterMapping(&flag), 0);
        EXPECT_EQ(flag, v);
    }
    EXPECT_EQ(IMPL_SetVectorLoadRasterMapping(2), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_GetVectorLoadRasterMapping(&flag), 0);
    EXPECT_EQ(flag, 0);
}

} // namespace
