// The read and write hubs and the import mapping services, reached through the core's
// stubs with the other plug-ins absent, and the bounded reader of vx/efl_read.h.
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/efl_read.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using efltest::ReadAll;

class Hub : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = getenv("VX_TEST_TMP");
        std::string root = base && *base ? base : ::testing::TempDir();
        fs::create_directories(root);
        std::string tmpl = root + "/eflhub-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
        file_ = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        ASSERT_NE(file_, nullptr);
        saved_ = *file_;
    }
    void TearDown() override {
        if (file_) *file_ = saved_;
        for (OBJ_Object* o : owned_) OBJ_DestroyObjectTrace(o, __FILE__, __LINE__);
        MSG_Logout();
        MSG_Login(nullptr, MSG_MODE_QUIET);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Log() {
        std::string text = ReadAll(log_);
        return text.size() > logStart_ ? text.substr(logStart_) : std::string();
    }
    static FLR_FileSpec Spec(const std::string& path) {
        FLR_FileSpec s{};
        fs::path p(path);
        snprintf(s.name, sizeof s.name, "%s", p.filename().c_str());
        snprintf(s.folder, sizeof s.folder, "%s", p.parent_path().c_str());
        return s;
    }
    // A vector layer over a file holding `bytes`, with an open handle on it.
    OBJ_Object* Layer(const std::string& name, const std::string& bytes, OBJ_Object** handle) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        spec_ = Spec(path);
        OBJ_Object* storage = FLR_CreateFileStorage(&spec_, 0, 0);
        OBJ_Object* layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
        if (layer) owned_.push_back(layer);
        *handle = nullptr;
        if (storage && FLR_Open(storage, 1, handle) != 0) *handle = nullptr;
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);  // the layer and the handle hold their own
        return layer;
    }
    std::string dir_, log_;
    size_t logStart_ = 0;
    CFG_FileSettings* file_ = nullptr;
    CFG_FileSettings saved_{};
    FLR_FileSpec spec_{};
    std::vector<OBJ_Object*> owned_;
};

// ---- Import mapping ----

EFL_ImportInfo Record(double x1, double y1, double x2, double y2) {
    EFL_ImportInfo r{};
    r.xMin = x1, r.yMin = y1, r.xMax = x2, r.yMax = y2;
    return r;
}

TEST_F(Hub, NewRecordsCarryTheDefaultsAndTheFixedFactor) {
    file_->dxfInputUnits = 1;
    file_->dxfInputScaleFactor = 1.0;
    file_->dxfInputAutoScale = 1;  // a new record never fits
    auto* r = static_cast<EFL_ImportInfo*>(EFL_CreateInfo(nullptr, 0x08080000));
    ASSERT_NE(r, nullptr);
    ASSERT_GE(RMM_Size(r), sizeof(EFL_ImportInfo));
    EXPECT_EQ(r->format, 0x08080000);
    EXPECT_EQ(r->xScale, 1200.0);  // no target map: 1200 dpi
    EXPECT_EQ(r->yScale, 1200.0);
    EXPECT_EQ(r->xOffset, 0);
    EXPECT_EQ(r->yOffset, 0);
    EXPECT_EQ(r->xMin, 0.0);
    EXPECT_EQ(r->xMax, 1.0);
    EXPECT_EQ(r->yMax, 1.0);
    EXPECT_EQ(r->factorSet, 0);
    EXPECT_EQ(r->xResolution, 1200);
    EXPECT_EQ(r->readerFlag, 1);
    EXPECT_EQ(r->transform[4], 1.0);
    EXPECT_EQ(r->transform[1], 0.0);
    EXPECT_EQ(r->readerDoubles1[8], 1.0);
    EXPECT_EQ(r->readerDoubles2[21], 50.0);
    EXPECT_EQ(r->readerIntegers[1], 100);
    EXPECT_EQ(r->secondExtents[3], 1.0);
    EXPECT_EQ(file_->dxfInputAutoScale, 1);  // put back
    RMM_Free(r);
}

TEST_F(Hub, MapFactorsOfTheFixedScaleAndTheFit) {
    MPL_Map* map = MPL_AllocMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(MPL_SetElemMap(300, 200, 0, 0, map), 0);
    ASSERT_EQ(MPL_GetXres(map), 300);
    struct Case {
        const char* what;
        int32_t autoScale, units;
        double factor;
        EFL_ImportInfo r;
        double xScale, yScale;
        int32_t xOffset, yOffset;
    } cases[] = {
        {"dots per inch", 0, 1, 1.0, Record(0, 0, 0, 0), 300, 200, 0, 0},
        {"the factor itself", 0, 0, 2.5, Record(0, 0, 10, 4), 2.5, 2.5, 0, 10},
        {"centimetres", 0, 2, 2.54, Record(0, 0, 0, 0), 300, 200, 0, 0},
        {"wide drawing", 1, 0, 1.0, Record(0, 0, 100, 50), 527.99, 527.99, 0, -26399},
        {"tall drawing", 1, 0, 1.0, Record(0, 0, 50, 100), 407.99, 407.99, 0, -40799},
        {"point drawing", 1, 0, 1.0, Record(0, 5, 0, 5), 40799, 40799, 0, -203995},
    };
    file_->dxfPageSize = {};
    for (Case& c : cases) {
        file_->dxfInputAutoScale = c.autoScale;
        file_->dxfInputUnits = c.units;
        file_->dxfInputScaleFactor = c.factor;
        // DWG 2000 has no page size of its own.
        ASSERT_EQ(EFL_SetMapFactor2(-1, -1, nullptr, nullptr, map, &c.r, 0x28260000), 0);
        EXPECT_NEAR(c.r.xScale, c.xScale, 1e-9) << c.what;
        EXPECT_NEAR(c.r.yScale, c.yScale, 1e-9) << c.what;
        EXPECT_EQ(c.r.xOffset, c.xOffset) << c.what;
        EXPECT_EQ(c.r.yOffset, c.yOffset) << c.what;
        EXPECT_EQ(c.r.factorSet, 1) << c.what;
        EXPECT_EQ(c.r.format, 0x28260000) << c.what;
    }
    // Fitted to a raster: its work width over the drawing's.
    file_->dxfInputAutoScale = 1;
    EFL_ImportInfo r = Record(10, 0, 20, 5);
    MPL_Rect extent{0, 5000, 0, 3000};
    ASSERT_EQ(EFL_SetMapFactor2(400, 400, nullptr, &extent, map, &r, 0x28260000), 0);
    EXPECT_DOUBLE_EQ(r.xScale, 500.0);
    EXPECT_EQ(r.xOffset, -5000);
    EXPECT_EQ(r.yOffset, -2500);
    EXPECT_EQ(MPL_GetXres(map), 400);
    // Auto-trol divides by the larger side.
    file_->autoTrolInputAutoScale = 1;
    r = Record(0, 0, 10, 40);
    ASSERT_EQ(EFL_SetMapFactor2(-1, -1, nullptr, nullptr, map, &r, 0x080D0000), 0);
    EXPECT_NEAR(r.xScale, 40799.0 * 0.25 / 40, 1e-9);
    // An offset out of the 32-bit range is clamped by the fit.
    r = Record(1e15, 0, 1e15 + 1, 1);
    file_->dxfInputAutoScale = 1;
    ASSERT_EQ(EFL_SetMapFactor2(-1, -1, nullptr, nullptr, map, &r, 0x28260000), 0);
    EXPECT_DOUBLE_EQ(r.xScale, 40799.0);
    EXPECT_EQ(r.xOffset, INT32_MIN);
    EXPECT_EQ(r.yOffset, -40799);
    r = Record(-1e15 - 1, 0, -1e15, 1);
    ASSERT_EQ(EFL_SetMapFactor2(-1, -1, nullptr, nullptr, map, &r, 0x28260000), 0);
    EXPECT_EQ(r.xOffset, INT32_MAX);
    MPL_FreeMap(map);
}

TEST_F(Hub, AFixedOffsetOutOfRangeIsLoggedAndZero) {
    file_->dxfInputAutoScale = 0;
    file_->dxfInputUnits = 0;
    file_->dxfInputScaleFactor = 1e10;
    EFL_ImportInfo r = Record(0, 0, 1, 1);
    ASSERT_EQ(EFL_SetMapFactor2(-1, -1, nullptr, nullptr, nullptr, &r, 0x28220000), 0);
    EXPECT_EQ(r.yOffset, 0);
    EXPECT_NE(Log().find("Drawing extents to large to adjust offset.  Setting y offset to be zero"), std::string::npos)
        << Log();
    EXPECT_NE(Log().find("services"), std::string::npos);
}

// The refit after a read: a root group of one line whose extent is a share of what the
// record expects. The refit recomputes the factor from the elements' extents: with the fit
// on, a 1:1 drawing without a page gets 40799 over its width; with a fixed scale the factor
// stays, so only DGN's halving moves the elements.
TEST_F(Hub, RefitLeavesNearFitsAndScalesTheRest) {
    struct Case {
        double share;
        int32_t format;
        bool refit;
    } cases[] = {
        {0.96, 0x28260000, false},
        {1.0, 0x28260000, false},
        {0.94, 0x28260000, true},
        {0.5, 0x080C0000, true},
    };
    file_->dgnInputAutoScale = 0;
    file_->dgnInputUnits = 0;
    file_->dgnInputScaleFactor = 10.0;
    file_->dxfInputAutoScale = 1;
    for (const Case& c : cases) {
        EFL_ImportInfo r = Record(0, 0, 100, 100);
        r.xScale = r.yScale = 10.0;
        r.format = c.format;
        EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
        EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
        ASSERT_TRUE(root && line);
        const int32_t end = int32_t(std::lround(1000 * 4096 * c.share));
        line->u.line.start = {0, 0};
        line->u.line.end = {end, end};
        EEL_AppendObject(root, line);
        root->u.group.mer = {0, end, 0, end};
        EEL_EDTDESC edit{};
        edit.root = root;
        ASSERT_EQ(EFL_ForceScaleFit2(-1, -1, nullptr, nullptr, nullptr, &r, &edit, nullptr), 0);
        const double width = (end >> 12) / 10.0;
        if (!c.refit) {
            EXPECT_EQ(r.xMax, 100.0) << c.share;
            EXPECT_EQ(r.factorSet, 0) << c.share;
            EXPECT_EQ(line->u.line.end.x, end) << c.share;
        } else {
            EXPECT_EQ(r.factorSet, 1) << c.share;
            EXPECT_NEAR(r.xMax, width, 1e-9) << c.share;
            const double f = c.format == 0x080C0000 ? 0.5 : 40799.0 / width / 10.0;
            EXPECT_NEAR(double(line->u.line.end.x), end * f, 2.0) << c.share;
        }
        EEL_DestroyObject(root);
    }
}

// ---- Write hub ----

TEST_F(Hub, WritesGoToTheirFormatsWriterOrTheEnginesOwnFile) {
    struct Case {
        uint32_t format;
        int32_t status;
    } cases[] = {
        // The handle is open for reading: the engine's own file fails at its header.
        {0x08050000, 1},
        {0x08060000, 1},       // the DS2 writer: the read-only handle takes nothing
        {0x32060000, 0x1001},  // PDF has no writer: the engine's file
        {0x08080000, 0x1001},  // only 0x08090000 goes to the DXF writer
        {0x08090000, 1},       // the AutoCAD library's DXF writer, not built yet: nothing written
        {0x080C0000, 1},       // the DGN writer: the read-only handle takes none of its header
        {0x18150000, -1},      // the HP-GL/2 writer: the read-only handle takes no byte
        {0x080A0000, 1},       // the DSI writer: the read-only handle takes no record
        {0x18170000, 0},
        {0x28240000, 0},
        {0x32070000, 0},
        {0x08110000, 0},
    };
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer("w.vx", "", &handle);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(EEL_CreateEdtDesc(layer, 0, VX_HERE), nullptr);
    for (const Case& c : cases) {
        ASSERT_EQ(ISL_SetProperty(layer, DOC_PROP_SAVE_FORMAT, VXLPARAM(c.format)), 0);
        EXPECT_EQ(EFL_WriteEditFile(layer, handle, nullptr), c.status) << std::hex << c.format;
        EXPECT_EQ((EFL_WriteEditFile(layer, handle, nullptr) & EFL_WRITE_FAILURE_MASK) != 0, c.status == -1 || (c.status & 1))
            << std::hex << c.format;
    }
    if (handle) FLR_Close(handle);
}

// ---- Read hub ----

TEST_F(Hub, ReadsDispatchOrStopBeforeTheLog) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t format;
        int32_t result;
        bool logUntouched;
    } cases[] = {
        {"DXF reader not built yet in the AutoCAD library", "0\nSECTION\n", 0x28180000, -6405, false},
        {"DGN reader: not a design", "x", 0x281A0000, -1, false},
        {"Cadra reader: no header", "x", 0x28230000, -1, false},
        {"XML markup session reader absent", "x", 0x28240000, 0, false},
        {"DSI reader: no signature, nothing read", "x", 0x28190000, 0, false},
        {"unknown after recognition", std::string(64, '\0'), 0x24080000, -6405, true},
        {"no row", "x", 0x08000001, -6407, false},
        {"VX into a layer without edit data", "x", 0x08050000, -6407, false},
        {"short MI", std::string(99, 'M'), 0x080B0000, -1, false},
        {"MI reader: no end marker", "#~1" + std::string(200, ' '), 0x080B0000, -6401, false},
    };
    for (const Case& c : cases) {
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer("r.bin", c.bytes, &handle);
        ASSERT_NE(layer, nullptr) << c.what;
        ASSERT_NE(handle, nullptr) << c.what;
        EFL_LogError(941, "LEFT");
        const int32_t r = EFL_ReadFile(layer, handle, &spec_, int32_t(c.format), nullptr);
        FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET);
        EXPECT_EQ(r, c.result) << c.what << " recognised as " << std::hex << FMT_DetermineEditFile(handle, 3);
        FLR_Close(handle);
        // Stopping before the log leaves the report in it; a load empties it.
        EFL_TerminateErrorLog("probe");
        EXPECT_EQ(Log().find("Load of file probe") != std::string::npos, c.logUntouched) << c.what << Log();
        logStart_ = ReadAll(log_).size();
    }
}

TEST_F(Hub, AReadWithAMappingRecordKeepsItsScaleOnTheLayer) {
    OBJ_Object* handle = nullptr;
    // A design of no elements: the DGN reader answers 0 and leaves the scale to the hub. Not
    // fitted: a fitted read needs a page to fit on.
    file_->dgnInputAutoScale = 0;
    std::string design(1536, '\0');
    design[0] = 8, design[1] = 9, design[2] = char(0xFE), design[3] = 2;  // 766 words to follow
    design += "\xff\xff";
    OBJ_Object* layer = Layer("d.dgn", design, &handle);
    ASSERT_NE(layer, nullptr);
    void* none = nullptr;
    EXPECT_EQ(EFL_ReadFile(layer, handle, &spec_, 0x281A0000, &none), 0);
    EXPECT_EQ(ISL_GetUserAttribute(layer, "**Scale Factor**", nullptr), nullptr);
    auto* r = static_cast<EFL_ImportInfo*>(EFL_CreateInfo(nullptr, 0x28180000));
    ASSERT_NE(r, nullptr);
    r->xScale = 1.0 / 3;
    void* record = r;
    FLR_Seek(handle, 0, nullptr, FLR_SEEK_SET);
    EXPECT_EQ(EFL_ReadFile(layer, handle, &spec_, 0x281A0000, &record), 0);
    int32_t size = 0;
    const char* text = static_cast<const char*>(ISL_GetUserAttribute(layer, "**Scale Factor**", &size));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "0.3333333333");
    EXPECT_EQ(size, int32_t(strlen(text) + 1));
    RMM_Free(r);
    FLR_Close(handle);
}

TEST_F(Hub, AcisFileInfoWantsAKindCodeOfTheDrawingReaders) {
    OBJ_Object* handle = nullptr;
    ASSERT_NE(Layer("a.dwg", "AC1015", &handle), nullptr);
    struct Case {
        int32_t kind, result;
        bool answered;
    } cases[] = {{0x20, -1, false}, {0x11, 0, true}, {0x21, 0, true}, {0x41, 0, true}, {0x31, -1, false}};
    for (const Case& c : cases) {
        int32_t answer = 12345;
        EXPECT_EQ(EFL_GetFileInfo(handle, spec_, c.kind, &answer), c.result) << c.kind;
        // The AutoCAD plug-in's solids probe answers: no solids in a drawing that no DWG
        // reader reads.
        EXPECT_EQ(answer, c.answered ? 0 : 12345) << c.kind;
    }
    FLR_Close(handle);
}

TEST_F(Hub, AcisKernelAnswerIsCachedAndA3DReadNeedsItsDescriptor) {
    // No kernel file in the engine folder: absent, and asked once.
    EXPECT_EQ(EFL_isAcis_LibAvailable(), 0);
    EXPECT_EQ(EFL_isAcis_LibAvailable(), 0);
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer("b.dwg", "AC1015", &handle);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(EEL_CreateEdtDesc(layer, 0, VX_HERE), nullptr);
    EXPECT_EQ(EFL_Get3Ddata(layer, spec_, handle, 0x31), -1);
    EXPECT_EQ(Log().find("34603"), std::string::npos) << Log();
    // The 3D library of the engine folder makes the read's 3D root, which is freed after it.
    EXPECT_EQ(EFL_Get3Ddata(layer, spec_, handle, 0x21), 0);
    EXPECT_EQ(Log().find("34603"), std::string::npos) << Log();
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_3DMODEL), 1);
    auto* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->root3D, nullptr);
    FLR_Close(handle);
}

// A glyph of an outline font becomes the session's symbol, and with the File setting kept the
// Tool settings name it.
TEST_F(Hub, AFontGlyphBecomesTheSymbolAndIsRetained) {
    const char* ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(ttf, R_OK) != 0) GTEST_SKIP() << "no DejaVuSans.ttf";
    FLR_FileSpec spec{};
    FLR_SplitPath(ttf, spec.folder, spec.name);
    file_->retainLastActiveSymbol = 1;
    ASSERT_EQ(EFL_ReadSymbol(&spec, 65), 0) << Log();
    auto* session = static_cast<CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    ASSERT_NE(session->object, nullptr);
    EXPECT_EQ(ISL_GetProperty(session->object, DOC_PROP_LAYER_KIND), 8);
    auto* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(session->object, DOC_PROP_EDIT_DATA)));
    ASSERT_NE(d, nullptr);
    EEL_OBJECT* glyph = d->root->u.group.first;
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->next, nullptr);
    ASSERT_EQ(glyph->type, uint32_t(EEL_TYPE_POLYGON));
    const EEL_POLYGON& p = glyph->u.polygon;
    // 'A': an outer contour and its counter, filled, white line on black fill.
    EXPECT_EQ(p.partCount, 2u);
    EXPECT_EQ(p.curveFlags & 3u, 1u);
    EXPECT_EQ(p.area.lineColour, 0xFFFFFFu);
    EXPECT_EQ(p.hatchStyle, 0x12Fu);
    EXPECT_EQ(p.penNumber, 0xFFFF);
    ASSERT_GT(p.pointCount, 3u);
    // Moved by its MER's second bounds: no point lies beyond the origin.
    int32_t maxX = INT32_MIN, maxY = INT32_MIN;
    for (uint32_t i = 0; i < p.pointCount; ++i) maxX = std::max(maxX, p.points[i].x), maxY = std::max(maxY, p.points[i].y);
    EXPECT_LE(maxX, 0);
    EXPECT_LE(maxY, 0);
    const std::string ini = efltest::SharedDir() + "/settings.ini";
    const std::string py = "/usr/bin/python3 -c \"import configparser,sys; c=configparser.RawConfigParser(strict=False); "
                           "c.optionxform=str; c.read(sys.argv[1]); t=c['Tool']; "
                           "print(t['Symbol Filename']); print(t['Symbol Glyph'])\" '" + ini + "'";
    std::string out;
    if (FILE* f = popen(py.c_str(), "r")) {
        char b[512];
        while (fgets(b, sizeof b, f)) out += b;
        pclose(f);
    }
    EXPECT_EQ(out, std::string(ttf) + "\n65\n") << ReadAll(ini);
    // A code the font lacks and a file that is no drawing: nothing, the symbol stays.
    OBJ_Object* kept = session->object;
    EXPECT_EQ(EFL_ReadSymbol(&spec, 0xE0FF), -1);
    EXPECT_EQ(session->object, kept);
}

TEST_F(Hub, ACompressedVrmlFileIsReadThroughATemporaryThatIsGone) {
    if (access("/usr/bin/gzip", X_OK) != 0) GTEST_SKIP() << "no gzip";
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer("m.wrl", "", &handle);
    ASSERT_NE(layer, nullptr);
    const std::string path = dir_ + "/m.wrl";
    std::ofstream(path) << "#VRML V2.0 utf8\nShape {}\n";
    ASSERT_EQ(system(("gzip -f '" + path + "' && mv '" + path + ".gz' '" + path + "'").c_str()), 0);
    const std::string tmp = FLR_GetTempPath();
    auto count = [&] {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(tmp, ec)) n += e.path().filename().string().rfind("vxwrl", 0) == 0;
        return n;
    };
    const size_t before = count();
    // Both the expander and the VRML reader are absent: the reader's default, nothing left.
    EXPECT_EQ(EFL_ReadFile(layer, handle, &spec_, 0x24070000, nullptr), -1);
    EXPECT_EQ(count(), before);
    FLR_Close(handle);
}

// ---- Bounded reading ----

TEST(EflRead, TakesStayInsideTheBody) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 'a', 'b', 0, 'c'};
    efl_read::Body b(bytes, sizeof bytes);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    ASSERT_TRUE(b.u16(&u16));
    EXPECT_EQ(u16, 0x0201);
    ASSERT_TRUE(b.u32be(&u32));
    EXPECT_EQ(u32, 0x03040506u);
    efl_read::Body part;
    ASSERT_TRUE(b.sub(2, &part));
    EXPECT_EQ(part.size(), 2u);
    EXPECT_FALSE(part.skip(3));
    EXPECT_EQ(part.code(), EFL_READ_BAD_RECORD);
    char text[8];
    ASSERT_TRUE(b.text(4, text, sizeof text));
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(b.left(), 0u);
    EXPECT_FALSE(b.u8(reinterpret_cast<uint8_t*>(text)));
    EXPECT_FALSE(b.ok());
    EXPECT_FALSE(b.seek(0));  // the failure sticks
    efl_read::Body c(bytes, sizeof bytes);
    EXPECT_FALSE(c.seek(sizeof bytes + 1));
    EXPECT_FALSE(efl_read::FitsCount(0x40000000u, 16, 0xFFFFFFFFu));
    EXPECT_TRUE(efl_read::FitsCount(3, 4, 12));
    EXPECT_FALSE(efl_read::FitsCount(UINT64_MAX, 2, UINT64_MAX));
}

TEST(EflRead, ARecordLongerThanTheLimitOrTheFileIsRefused) {
    const char data[] = "\x05\x00\x00\x00hello";
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenMemory(data, 1, 9, &h), 0);
    efl_read::Source s(h);
    uint32_t n = 0;
    ASSERT_TRUE(s.u32(&n));
    EXPECT_EQ(n, 5u);
    std::vector<uint8_t> body;
    EXPECT_FALSE(efl_read::Source(h).record(n, 4, &body));
    ASSERT_TRUE(s.record(n, 16, &body));
    EXPECT_EQ(std::string(body.begin(), body.end()), "hello");
    EXPECT_FALSE(s.record(1, 16, &body));
    EXPECT_EQ(s.code(), EFL_READ_BAD_RECORD);
    FLR_Close(h);
}

} // namespace
