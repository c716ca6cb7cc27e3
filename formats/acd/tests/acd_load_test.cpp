// The load entries with a scripted DWG reader, the core's stubs reaching the plug-in, and
// allocation failures injected at every block of a load.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "driver/acd_entries.h"
#include "os/folders.h"
#include "scripted_reader.h"
#include "vx/stubs.h"

#include <sys/wait.h>
#include <unistd.h>
#include "temp_dir.h"

namespace {

using acdtest::BlocksInUse;

// Attribute names that a load leaves on its target layer. The tests expect each to hold a single
// blank, size 2 with the terminator, and to be there after a failed read as well.
const char* const kReports[] = {"*** External File Dependencies ***", "*** Font File Dependencies ***",
                                "*** Unresolved External File Dependencies ***", "*** DWG Block Attribute Data ***"};

class Load : public acdtest::Engine {
protected:
    // The script is shared state reached through TheScript(), so it is reset here; otherwise a
    // failure or throw set by one test would carry over into the next.
    void SetUp() override {
        Engine::SetUp();
        acdtest::TheScript() = acdtest::Script{};
        acd::SetDwgReaders(acdtest::ScriptedReaders());
        snprintf(spec_.folder, sizeof spec_.folder, "%s", acdtest::SharedDir().c_str());
        snprintf(spec_.name, sizeof spec_.name, "plan.dwg");
    }
    // Also runs after a failed ASSERT, so an allocation failure still armed or a scripted reader
    // still installed cannot reach later tests. Both are undone before the base class tears down.
    void TearDown() override {
        acd::ResetDwgReaders();
        acd_FailAllocationForTests(0);
        Engine::TearDown();
    }
    // A custom dash record that a drawing's line type meets.
    int32_t CustomDash(OBJ_Object* layer) {
        // Puts the record into the layer's dash table before any load and returns its id, so a
        // test can tell a reused record from a new one of the same name.
        auto* table = static_cast<CFG_DashRecord*>(Edit(layer)->dashTable);
        CFG_DashRecord* r = EGF_CreateDashRecord();
        snprintf(r->name, sizeof r->name, "ACDCUSTOM");
        EGF_AppendDashRecord(table, r);
        return r->id;
    }
    // Counts exact, case-sensitive matches, so "CONTINUOUS" and "Continuous" are counted apart and
    // a duplicate record shows as 2.
    static int Named(CFG_DashRecord* table, const char* name) {
        int n = 0;
        for (CFG_DashRecord* r = table; r; r = r->next) n += strcmp(r->name, name) == 0;
        return n;
    }
    // Answers "-" both for an index past the end and for an empty slot, so a test can name any
    // index without touching a null entry.
    static std::string CadName(EEL_EDTDESC* d, uint32_t i) {
        if (i >= d->cadLayerCount || !d->cadLayers[i]) return "-";
        return static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__))->name;
    }
    // Has no range or null check: use it only for slots that CadName has shown to be filled.
    static EEL_CADLAYER* Cad(EEL_EDTDESC* d, uint32_t i) {
        return static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[i], __FILE__, __LINE__));
    }
    FLR_FileSpec spec_{};
};

TEST_F(Load, AScriptedDrawingMakesLayersDashRecordsAndReports) {
    // Loads once with frozen objects removed and once with them kept; of the values checked, only
    // property50 of the FROZEN layer follows the setting.
    for (int32_t hide : {1, 0}) {
        file_->removeFrozenObjects = hide;
        acdtest::TheScript().visRetain = 1;
        OBJ_Object* layer = NewLayer();
        ASSERT_NE(layer, nullptr);
        const int32_t custom = CustomDash(layer);
        ASSERT_GT(custom, 2);
        auto* table = static_cast<CFG_DashRecord*>(Edit(layer)->dashTable);
        // Taken before the load, because the later check is that this count has not changed,
        // whatever the table held at the start.
        const int upper = Named(table, "CONTINUOUS");
        ASSERT_EQ(Named(table, "Continuous"), 0);
        ASSERT_EQ(iACD_ReadDWGFile(layer, &spec_, nullptr), 0) << Log();
        EXPECT_EQ(acdtest::TheScript().beginResult, 0);
        EEL_EDTDESC* d = Edit(layer);
        // Layers keep their index from the drawing: slots 1 and 4 stay empty rather than closing
        // up, so five slots hold three layers.
        ASSERT_EQ(d->cadLayerCount, 5u);
        EXPECT_EQ(CadName(d, 0), "0");
        EXPECT_EQ(CadName(d, 1), "-");  // XREF|A: a layer of a reference
        EXPECT_EQ(CadName(d, 2), "FROZEN");
        EXPECT_EQ(CadName(d, 3), "OFF");
        EXPECT_EQ(CadName(d, 4), "-");  // the spare slot
        EXPECT_EQ(Cad(d, 2)->property50, uint32_t(hide));
        EXPECT_EQ(Cad(d, 2)->property51, 1u);
        EXPECT_EQ(Cad(d, 3)->visible, 0u);
        EXPECT_EQ(Cad(d, 3)->layerColour, 0x00FF00u);  // -3: off, ACI 3
        EXPECT_EQ(Cad(d, 0)->layerColour, 0xFFFFFFu);
        EXPECT_EQ(Cad(d, 0)->colour, 0x8000000u);
        EXPECT_EQ(d->open3, 3u);

        EXPECT_EQ(Named(table, "CONTINUOUS"), upper);  // drawn solid, no record of its own
        EXPECT_EQ(Named(table, "Continuous"), 1);
        CFG_DashRecord* lower = EGF_GetDashRecordByName(table, "Continuous");
        ASSERT_NE(lower, nullptr);
        EXPECT_EQ(lower->count, 0);
        EXPECT_EQ(lower->pattern, 1);
        CFG_DashRecord* dashed = EGF_GetDashRecordByName(table, "ACDCUSTOM");
        ASSERT_NE(dashed, nullptr);
        EXPECT_EQ(dashed->id, custom);
        EXPECT_EQ(dashed->count, 15);  // 40 elements claimed, 15 held
        EXPECT_DOUBLE_EQ(dashed->lengths[0], 0.5);
        EXPECT_DOUBLE_EQ(dashed->lengths[1], -0.25);
        EXPECT_EQ(Named(table, "ACDCUSTOM"), 1);  // reused, not added
        const std::string log = Log();
        EXPECT_NE(log.find("plan.dwg"), std::string::npos) << log;
        // The clash is the load's one warning: the language file holds its text, the log its entry.
        EXPECT_NE(log.find("encountered the following warnings"), std::string::npos) << log;

        for (const char* name : kReports) {
            int32_t size = 0;
            auto* value = static_cast<const char*>(ISL_GetUserAttribute(layer, name, &size));
            ASSERT_NE(value, nullptr) << name;
            EXPECT_EQ(size, 2) << name;
            EXPECT_STREQ(value, " ") << name;
        }
        EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND), 8);
        EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_FORMAT), 0x28220000);
        EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT), 0x28220000);
        // The property carries a pointer in integer form, so 0 means that the page has no mapping
        // record.
        auto* stored = reinterpret_cast<const EflImportInfo*>(ISL_GetProperty(page_, DOC_PROP_IMPORT_SETTINGS));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->format, 0x28220000);
        // Moves the start of the log to its present end, so the second pass must produce its own
        // warning and cannot pass on the first one's.
        logStart_ = acdtest::ReadAll(log_).size();
    }
}

TEST_F(Load, APagesMappingRecordIsReusedAndKept) {
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(iACD_ReadDWGFile(layer, &spec_, nullptr), 0);
    auto* stored = reinterpret_cast<EflImportInfo*>(ISL_GetProperty(page_, DOC_PROP_IMPORT_SETTINGS));
    ASSERT_NE(stored, nullptr);
    // A marker value: if the second load built a new record instead of reusing the page's, 777
    // would be gone.
    stored->xResolution = 777;
    stored->factorSet = 1;  // fitted already: no second fit
    // Copied out now, since the second load works on the same record and could change the scale in
    // place.
    const double scale = stored->xScale;
    ASSERT_EQ(iACD_ReadDWGFile(layer, &spec_, nullptr), 0);
    auto* again = reinterpret_cast<EflImportInfo*>(ISL_GetProperty(page_, DOC_PROP_IMPORT_SETTINGS));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->xResolution, 777);
    EXPECT_EQ(again->xScale, scale);
}

TEST_F(Load, FailingAbsentAndThrowingReadersGive6405) {
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    // Without a clashing line type the load has nothing to warn about.
    ASSERT_EQ(iACD_ReadDWGFile(layer, &spec_, nullptr), 0);
    EXPECT_EQ(Log().find("encountered the following warnings"), std::string::npos) << Log();
    // The layer may go once the load returns: the driver keeps no target past it.
    EXPECT_EQ(acd::State().targetLayer, nullptr);
    // The check further down that page_ holds no mapping needs a fresh target, as the successful
    // load above has stored one.
    layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    // The reader's own code does not reach the caller: -7 comes back as the load's general read
    // error, -6405.
    acdtest::TheScript().fail = -7;
    EXPECT_EQ(iACD_ReadDWGFile(layer, &spec_, nullptr), -6405);
    EXPECT_EQ(acd::State().targetLayer, nullptr);
    for (const char* name : kReports) EXPECT_EQ(ISL_GetUserAttributeSize(layer, name), 2) << name;
    EXPECT_EQ(ISL_GetProperty(page_, DOC_PROP_IMPORT_SETTINGS), 0);  // a failed read stores no mapping
    acdtest::TheScript().fail = 0;
    acdtest::TheScript().raise = true;
    // Skips what the earlier loads logged, so the text searched for below must come from the load
    // that throws.
    logStart_ = acdtest::ReadAll(log_).size();
    EXPECT_EQ(iACD_ReadDWGFile(layer, &spec_, nullptr), -6405);
    // The fault is shown and logged as routine -1, code 0 (message 2708).
    const std::string log = Log();
    // The routine number is printed unsigned: -1 as a 32-bit value reads 4294967295.
    EXPECT_NE(log.find("Routine 4294967295,  Error 0 -- "), std::string::npos) << log;
    EXPECT_NE(log.find("acd_entry.cpp"), std::string::npos) << log;
    acd::ResetDwgReaders();
    for (auto entry : {iACD_ReadDWGFile, iACD_ReadDWG13File, iACD_ReadDWG15File, iACD_ReadDWG2004File, iACD_ReadDXFFile})
        EXPECT_EQ(entry(layer, &spec_, nullptr), -6405);
    EXPECT_EQ(iACD_GetDWGTileMode(nullptr, 0x28220000), 0);
    // The outputs start with values that a failing call must overwrite: count goes from 5 to 0 and
    // names from a non-null dummy to null.
    int32_t count = 5;
    char** names = reinterpret_cast<char**>(1);
    int32_t saved = 3;
    EXPECT_EQ(iACD_ReadDWG15LayoutNames(nullptr, &count, &names, &saved), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    acd::SetDwgReaders(acdtest::ScriptedReaders());
    // With readers installed again the answer depends on the format code: the same call gave 0
    // without readers, and the second code gives 0 even with them.
    EXPECT_EQ(iACD_GetDWGTileMode(nullptr, 0x28220000), 1);
    EXPECT_EQ(iACD_GetDWGTileMode(nullptr, 0x28310000), 0);
}

// The solids-only entries: mode 0 probes (read mode 1), any other reads for the 3D model
// (read mode 2); the found flag says whether the drawing holds solids.
TEST_F(Load, TheSolidsEntriesAnswerWhetherADrawingHoldsSolids) {
    struct Case {
        bool solids;
        int32_t mode, readMode;
    };
    for (const Case& c : {Case{true, 0, 1}, Case{false, 0, 1}, Case{true, 1, 2}, Case{false, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.solids << " " << c.mode);
        OBJ_Object* layer = NewLayer();
        ASSERT_NE(layer, nullptr);
        acdtest::TheScript() = acdtest::Script{};
        acdtest::TheScript().solids = c.solids;
        // Starts at -1, which is neither valid answer, so an entry that leaves the flag untouched
        // fails the test.
        int32_t found = -1;
        EXPECT_EQ(iACD_ReadDWG13File_ForACIS(layer, &spec_, nullptr, c.mode, &found), 0);
        EXPECT_EQ(found, c.solids ? 1 : 0);
        EXPECT_EQ(acdtest::TheScript().readMode, c.readMode);
        // Without a target layer nothing of the load stays.
        const int32_t before = BlocksInUse();
        found = -1;
        EXPECT_EQ(iACD_ReadDWG13File_ForACIS(nullptr, &spec_, nullptr, c.mode, &found), 0);
        EXPECT_EQ(found, c.solids ? 1 : 0);
        EXPECT_EQ(BlocksInUse(), before);
    }
    // Readers that are not there, or that throw, answer their failure and find nothing.
    acd::ResetDwgReaders();
    int32_t found = -1;
    EXPECT_EQ(iACD_ReadDWG15File_ForACIS(NewLayer(), &spec_, nullptr, 0, &found), -1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(iACD_ReadDWG2004File_ForACIS(NewLayer(), &spec_, nullptr, 0, &found), -1);
    acd::SetDwgReaders(acdtest::ScriptedReaders());
    acdtest::TheScript().raise = true;
    // A throw gives -1 here, while the general load entries turn it into -6405.
    EXPECT_EQ(iACD_ReadDWG13File_ForACIS(NewLayer(), &spec_, nullptr, 0, &found), -1);
}

// A first load with no failure armed gives the number of allocations; the loop then repeats the
// load, failing allocation 1, 2, 3 and so on, and checks the result and the block balance each
// time.
TEST_F(Load, EveryAllocationThatFailsEndsTheLoadCleanly) {
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    acd_FailAllocationForTests(0);
    ASSERT_EQ(iACD_ReadDWGFile(layer, &spec_, nullptr), 0);
    const int32_t allocations = acd_AllocationsForTests();
    ASSERT_GT(allocations, 10);
    RecordProperty("allocations", allocations);
    for (int32_t n = 1; n <= allocations; ++n) {
        OBJ_Object* fresh = nullptr;
        // The old page goes before the blocks are counted and the new one is made after, so
        // destroying the new page at the end of the round must bring the count back to the same
        // figure. page_ is cleared first so that it never points at a destroyed page.
        OBJ_Object* oldPage = page_;
        page_ = nullptr;
        OBJ_DestroyObjectTrace(oldPage, __FILE__, __LINE__);
        const int32_t before = BlocksInUse();
        fresh = NewLayer();
        ASSERT_NE(fresh, nullptr);
        acdtest::TheScript() = acdtest::Script{};
        acdtest::TheScript().visRetain = 1;
        acd_FailAllocationForTests(n);
        const int32_t r = iACD_ReadDWGFile(fresh, &spec_, nullptr);
        // Disarmed straight after the load, so the checks and the clean-up below cannot meet the
        // injected failure.
        acd_FailAllocationForTests(0);
        if (n <= 3) {
            EXPECT_EQ(r, -6403) << n;  // the work buffer and the drawing records
        } else if (acdtest::TheScript().stopped != 0) {
            // Once the script records a stop, the load must report the read error and may not pass
            // as a success.
            EXPECT_EQ(r, -6405) << n;
        } else {
            // Other allocations may be ones the load can do without, so success and the read error
            // are both accepted; the block count below must balance either way.
            EXPECT_TRUE(r == 0 || r == -6405) << n << " " << r;
        }
        OBJ_DestroyObjectTrace(page_, __FILE__, __LINE__);
        page_ = nullptr;
        EXPECT_EQ(BlocksInUse(), before) << "allocation " << n;
    }
}

// The core's stubs reach the plug-in in the engine folder and answer 0 without it; loading
// it allocates nothing. Run in children, each of which binds the library once.
TEST(AcdBinding, TheCoresStubsReachThePlugin) {
    auto child = [](bool withPlugin) {
        const pid_t pid = fork();
        // The parent returns here with the child's pid. The child never returns: it leaves through
        // _exit, so it neither runs the remaining tests nor the parent's exit handlers.
        if (pid != 0) return pid;
        if (!withPlugin) {
            // The engine folder must point at the empty directory before the first stub call,
            // because the library is bound only once per process.
            std::string empty = vxtest::MakeTempDir("acd-engine-");
            if (empty.empty()) _exit(10);
            os::folders::SetEngine(empty);
        }
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "none.dwg");
        const int32_t before = BlocksInUse();
        // The first stub call is the one that binds the library, so the block counts on either
        // side of it show what loading allocates.
        const int32_t tile = ACD_GetDWGTileMode(nullptr, 0x28220000);
        const int32_t loaded = BlocksInUse();
        const int32_t dwg = ACD_ReadDWGFile(nullptr, &spec, nullptr);
        const int32_t dxf = ACD_ReadDXFFile(nullptr, &spec, nullptr);
        const int32_t write = ACD_WriteDXFFile(nullptr, nullptr, 4);
        // Done before the checks, so the temporary directory is removed whichever exit code
        // follows.
        if (!withPlugin) rmdir(os::folders::Engine().c_str());
        // Each check has its own exit code, 10 to 15, since an assertion failing in the child
        // would not reach the parent; the parent sees the code in the wait status.
        if (tile != 0) _exit(11);
        if (withPlugin) {
            if (loaded != before) _exit(12);
            // No readers are installed in the child, so -6405 proves that the plug-in itself
            // answered; an unbound stub would give 0. The tile mode is 0 in both cases and cannot
            // tell them apart.
            if (dwg != -6405 || dxf != -6405) _exit(13);
            if (write != EFL_WRITE_NO_EDIT_DATA) _exit(14);
        } else if (dwg != 0 || dxf != 0 || write != 0) {
            _exit(15);
        }
        _exit(0);
    };
    for (bool with : {true, false}) {
        const pid_t pid = child(with);
        ASSERT_GE(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << with;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "with the plug-in: " << with;
    }
}

} // namespace
