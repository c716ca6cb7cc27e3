// ACIS bodies: REGION, 3DSOLID and BODY entities that ezdxf writes, converted while the
// solid-model library is absent, and with a library of the tests' own bound; and the
// temporary SAT and SAB files their data goes through.
#include "acd_test_env.h"
#include "driver/acd_acis.h"
#include "driver/acd_driver.h"
#include "driver/acd_entries.h"
#include "os/module.h"
#include "scripted_reader.h"
#include "platform/imh_internal.h"

#include <sys/stat.h>

#include <fstream>
#include <set>

namespace {

std::set<std::string> TempFiles() {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(FLR_GetTempPath(), ec)) out.insert(e.path().string());
    return out;
}

class Acis : public acdtest::Engine {};

TEST_F(Acis, UnboundLibraryDrawsNoBodyLogsNothingAndLeavesNoFile) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string path = acdtest::SharedDir() + "/acis.dxf";
    acdtest::Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py acis " + path);
    const std::set<std::string> before = TempFiles();
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, path), 0) << Log();
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_TRUE(d && d->root);
    int lines = 0, others = 0;
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
        (EGF_GetObjectClass(e) == EEL_CLASS_LINE ? lines : others)++;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(Log().find("encountered the following warnings"), std::string::npos) << Log();
    EXPECT_EQ(TempFiles(), before);
}

TEST_F(Acis, TemporaryFilesAreNewOwnerOnlyAndHoldTheBytes) {
    const char text[] = "400 0 1 0\nEnd-of-ACIS-data\n";
    for (uint16_t format : {uint16_t(1), uint16_t(3)}) {
        SCOPED_TRACE(format);
        FLR_FileSpec spec{};
        OBJ_Object* file = acd_WriteSatTempFile(uint32_t(sizeof text - 1), reinterpret_cast<const uint8_t*>(text),
                                                &spec, format);
        ASSERT_NE(file, nullptr);
        FLR_Close(file);
        const std::string full = std::string(spec.folder) + "/" + spec.name;
        EXPECT_NE(full.find(format == 3 ? ".SAB" : ".SAT"), std::string::npos) << full;
        struct stat st{};
        ASSERT_EQ(lstat(full.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(acdtest::ReadAll(full), std::string(text));
        std::filesystem::remove(full);
    }
}

// With a solid-model library bound (the tests' own, answering a square picture for every
// body): the picture is centred on the chunk's anchor, or on its body's extent without one,
// and scaled to the picture size the library gives; no temporary file stays.
class AcisBound : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        module_ = os::module::LoadLibrary(VX_ACD_TEST_SAT);
        ASSERT_NE(module_, 0u);
        vx::imh::SetRowModule(72, module_);
        vx::imh::ResetStubModules();
    }
    void TearDown() override {
        vx::imh::SetRowModule(72, 0);
        vx::imh::ResetStubModules();
        if (module_) os::module::FreeLibrary(module_);
        Engine::TearDown();
    }
    int32_t Count(int32_t which) {
        auto f = reinterpret_cast<int32_t (*)(int32_t)>(os::module::GetProcAddress(module_, "sat_square_Count"));
        return f ? f(which) : -1;
    }
    os::Handle module_ = 0;
};

TEST_F(AcisBound, TheLibrarysPictureIsCentredOnTheAnchorAndScaledToItsSize) {
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(BeginDirect(layer), nullptr);
    AcdDriverState& s = acd::State();
    const std::set<std::string> before = TempFiles();
    uint8_t sat[] = "400 0 1 0\n";
    struct Case {
        int32_t anchorSet;
        double x, y;   // where the picture's centre lands, in drawing units
    };
    const int32_t calls = Count(0);
    for (const Case& c : {Case{1, 30, 40}, Case{0, 5, 3}}) {
        SCOPED_TRACE(c.anchorSet);
        AcdChunk chunk{};
        chunk.kind = 1;
        chunk.byteCount = sizeof sat - 1;
        chunk.bytes = sat;
        chunk.anchor[0] = 30, chunk.anchor[1] = 40;
        chunk.anchorSet = c.anchorSet;
        AcdChunk* chunks[] = {&chunk};
        AcdChunkList list{1, chunks};
        AcdEntityHeader h{};
        h.kind = 38;
        h.colour = 1;
        h.layerIndex = -1;
        h.extrusion[2] = 1;
        EEL_OBJECT* last = Edit(layer)->root->u.group.last;
        EXPECT_EQ(acd_ConvertAcisBody(&h, &list, nullptr, 0), 0);
        EEL_OBJECT* g = Edit(layer)->root->u.group.last;
        ASSERT_NE(g, last);
        ASSERT_EQ(EGF_GetObjectClass(g), uint32_t(EEL_CLASS_GROUP));
        const MPL_Point centre = acd_PointToWork(s.modelContext, c.x, c.y, 0);
        const EEL_MER& m = g->u.group.mer;
        EXPECT_NEAR((double(m.x1) + m.x2) / 2, centre.x, 4096 * 0.05);
        EXPECT_NEAR((double(m.y1) + m.y2) / 2, centre.y, 4096 * 0.05);
        EXPECT_NEAR(double(m.x2) - m.x1, 20 * 4096, 4096 * 0.05);
        EXPECT_NEAR(double(m.y2) - m.y1, 10 * 4096, 4096 * 0.05);
    }
    EXPECT_EQ(Count(0), calls + 2);
    EXPECT_EQ(TempFiles(), before);
    EndDirect();
}

// A solids-only load sends the library one final request without a file, marked to add
// to the model, when the drawing holds solids; none when it holds none.
TEST_F(AcisBound, ASolidsOnlyLoadEndsWithTheFinalRequestWhenItMetSolids) {
    acd::SetDwgReaders(acdtest::ScriptedReaders());
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", acdtest::SharedDir().c_str());
    snprintf(spec.name, sizeof spec.name, "solids.dwg");
    for (bool solids : {true, false}) {
        SCOPED_TRACE(solids);
        acdtest::TheScript() = acdtest::Script{};
        acdtest::TheScript().solids = solids;
        const int32_t finals = Count(1), added = Count(2);
        int32_t found = -1;
        EXPECT_EQ(iACD_ReadDWG13File_ForACIS(NewLayer(), &spec, nullptr, 1, &found), 0);
        EXPECT_EQ(found, solids ? 1 : 0);
        EXPECT_EQ(Count(1), finals + (solids ? 1 : 0));
        EXPECT_EQ(Count(2), added + (solids ? 1 : 0));
    }
    acd::ResetDwgReaders();
}

// A body in a block drawn at many inserts: the library reads the block's body once and its
// picture is placed at every insert; each placing counts against the expansion budget, so a
// fan of inserts past it draws only part of the bodies and says so.
TEST_F(AcisBound, ABlocksBodyIsReadOnceForAllItsInsertsWithinTheBudget) {
    auto encode = [](std::string text) {
        for (char& c : text)
            if (c != ' ') c = char(159 - uint8_t(c));
        return text;
    };
    auto insert = [](const char* name, int columns, int rows) {
        return "0\nINSERT\n8\n0\n2\n" + std::string(name) + "\n10\n0\n20\n0\n30\n0\n70\n" +
               std::to_string(columns) + "\n71\n" + std::to_string(rows) + "\n44\n20\n45\n20\n";
    };
    auto block = [](const char* name, const std::string& body) {
        return "0\nBLOCK\n8\n0\n2\n" + std::string(name) + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n" +
               body + "0\nENDBLK\n8\n0\n";
    };
    const std::string solid = "0\n3DSOLID\n8\n0\n70\n1\n1\n" + encode("400 0 1 0") + "\n1\n" +
                              encode("body $-1 -1 $-1 $1 $-1 $-1 #") + "\n";
    const std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
                             "0\nSECTION\n2\nBLOCKS\n" +
                             block("SOLID", solid) + block("FAN", insert("SOLID", 10, 10)) +
                             "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n200\n21\n100\n" +
                             insert("FAN", 1, 1) + insert("FAN", 1, 1) + insert("FAN", 1, 1) + insert("FAN", 1, 1) +
                             "0\nENDSEC\n0\nEOF\n";
    const std::string path = acdtest::SharedDir() + "/fan-of-solids.dxf";
    std::ofstream(path, std::ios::binary) << text;
    // The library's picture is one square: one polygon a placed body.
    auto pictures = [](EEL_OBJECT* first, auto& self) -> int {
        int n = 0;
        for (EEL_OBJECT* e = first; e; e = e->next) {
            const uint32_t cls = EGF_GetObjectClass(e);
            n += cls == EEL_CLASS_POLYGON ? 1 : cls == EEL_CLASS_GROUP ? self(e->u.group.first, self) : 0;
        }
        return n;
    };
    const std::set<std::string> before = TempFiles();
    struct Case {
        uint64_t budget;   // 0: the load's own
        int pictures;
        bool limited;
    };
    for (const Case& c : {Case{0, 400, false}, Case{1100, 200, true}}) {
        SCOPED_TRACE(c.budget);
        acd_SetExpansionBudgetForTests(c.budget);
        const int32_t calls = Count(0);
        const size_t logged = Log().size();
        OBJ_Object* layer = NewLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(acdtest::ReadDxfFile(layer, path), 0) << Log();
        EXPECT_EQ(Count(0), calls + 1) << "one request for the block's body";
        EXPECT_EQ(pictures(Edit(layer)->root->u.group.first, pictures), c.pictures);
        // The limit is one entry of the load's warnings.
        EXPECT_EQ(Log().substr(logged).find("encountered the following warnings") != std::string::npos, c.limited)
            << Log();
    }
    acd_SetExpansionBudgetForTests(0);
    EXPECT_EQ(TempFiles(), before);
}

} // namespace
