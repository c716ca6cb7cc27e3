// The export of a document tree into one DS2 document: its pages, layers and elements read
// back through the DS2 reader; a layer of a kind the format cannot hold stops it before the
// target is touched.
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/egf_shapes.h"
#include "vx/cfg_rec.h"
#include "vx/hel.h"
#include "vx/pil_load.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sdf.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "vx/style.h"
#include "efl_paste_pixels.h"
#include "efl_test_env.h"
#include "kill_points.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <cstring>
#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

constexpr int32_t W = 4096;

using efltest::ReadAll;

class SdfWrite : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = efltest::CaseDir("sdf-");
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
    }
    void TearDown() override {
        for (OBJ_Object* l : layers_) OBJ_DestroyObjectTrace(l, VX_HERE);
        if (doc_) OBJ_DestroyObjectTrace(doc_, VX_HERE);
        MSG_Logout();
        MSG_Login(nullptr, MSG_MODE_QUIET);
        std::error_code ec;
        // VX_KEEP names a folder that keeps the files written (the shared folder goes at exit).
        if (const char* keep = getenv("VX_KEEP"); keep && *keep)
            fs::copy(dir_, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        fs::remove_all(dir_, ec);
    }
    std::string Log() {
        std::string text = ReadAll(log_);
        return text.size() > logStart_ ? text.substr(logStart_) : std::string();
    }
    static EEL_EDTDESC* Desc(OBJ_Object* l) {
        return EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_EDIT_DATA)));
    }
    // A document of `pages` pages, one vector layer each holding a line, the last layer of
    // kind `lastKind`.
    void Build(int pages, int32_t lastKind = 8) {
        doc_ = DOC_CreateNewDocument("book");
        ASSERT_NE(doc_, nullptr);
        ISL_SetProperty(doc_, DOC_PROP_SAVE_NAME, VXLPARAM("Atlas"));
        auto* t = static_cast<DOC_StyleRecord*>(RMM_CallocName(1, sizeof(DOC_StyleRecord), VX_HERE));
        for (int i = 0; i < 8; ++i) t->lists[i] = STYLE_Create();
        ISL_SetProperty(doc_, DOC_PROP_STYLES, VXLPARAM(t));
        OBJ_Object* after = nullptr;
        for (int i = 0; i < pages; ++i) {
            OBJ_Object* page = DOC_CreateNewPage();
            ASSERT_EQ(OBJ_InsertObjectTrace(doc_, after, page, VX_HERE), 0);
            after = page;
            const std::string name = "sheet" + std::to_string(i + 1);
            ISL_SetProperty(page, DOC_PROP_SAVE_NAME, VXLPARAM(name.c_str()));
            OBJ_Object* l = DOC_CreateLayer(name.c_str(), nullptr, DOC_LOADED, int16_t(i), 8, 0);
            ASSERT_NE(l, nullptr);
            ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, l, VX_HERE), 0);
            ASSERT_NE(EEL_CreateEdtDesc(l, 0, VX_HERE), nullptr);
            if (i == pages - 1) ISL_SetProperty(l, DOC_PROP_LAYER_KIND, lastKind);
            if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, l, DOC_VIEW_MAP))) MPL_SetElemMap(300, 300, 0, 0, map);
            EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
            e->u.line.end = {(i + 1) * W, 2 * W};
            e->u.line.line.colour = 0x102030u * uint32_t(i + 1);
            EEL_AppendObject(Desc(l)->root, e);
            EEL_CalcObjectMer(nullptr, e);
        }
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "book.ds2");
        OBJ_Object* target = FLR_CreateFileStorage(&spec, 0, 0);
        ASSERT_NE(target, nullptr);
        ISL_SetProperty(doc_, DOC_PROP_TARGET, VXLPARAM(target));
    }
    std::string dir_, log_;
    size_t logStart_ = 0;
    OBJ_Object* doc_ = nullptr;
    std::vector<OBJ_Object*> layers_;
};

// A layer of kind 11 is written as any vector layer with its own type character; the records
// before it, the last of the layer before, stay whole.
TEST_F(SdfWrite, ADocumentExportsAsOneDs2WithItsPagesAndElements) {
  std::string kind8;
  for (const int32_t lastKind : {8, 11}) {
    SCOPED_TRACE(lastKind);
    if (doc_) OBJ_DestroyObjectTrace(doc_, VX_HERE), doc_ = nullptr;
    Build(3, lastKind);
    ASSERT_EQ(EFL_ExportSDF(doc_), 0) << Log();
    const std::string bytes = ReadAll(dir_ + "/book.ds2");
    ASSERT_EQ(system(("/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/ds2decode.py' '" + dir_ + "/book.ds2' > '" + dir_ + "/book.txt'").c_str()), 0);
    if (lastKind == 8) {
        kind8 = bytes;
    } else {
        // The same file but for the last layer's type character (descriptor byte 90).
        const std::string listing = ReadAll(dir_ + "/book.txt");
        const size_t at = listing.rfind("\n2000 ");
        ASSERT_NE(at, std::string::npos);
        const size_t layer = std::stoul(listing.substr(listing.find(' ', listing.find(' ', listing.find(' ', at + 1) + 1) + 1)));
        ASSERT_EQ(bytes.size(), kind8.size());
        ASSERT_LT(layer + 8 + 90, bytes.size());
        EXPECT_EQ(kind8[layer + 8 + 90], 'E');
        EXPECT_EQ(bytes[layer + 8 + 90], 'e');
        std::string same = bytes;
        same[layer + 8 + 90] = 'E';
        EXPECT_TRUE(same == kind8) << "the layer before a kind-11 layer changed";
    }
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "book.ds2");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h), 0);
    uint16_t pages = 0;
    char* name = nullptr;
    EXPECT_EQ(EFL_QueryDS2DocInfo(h, &pages, &name), 0);
    EXPECT_EQ(pages, 3);
    EXPECT_STREQ(name, "Atlas");
    RMM_Free(name);
    OBJ_Object* probe = DOC_CreateNewPage();
    for (int i = 0; i < 3; ++i) {
        ISL_SetProperty(probe, DOC_PROP_PAGE_INDEX, i);
        uint16_t count = 0;
        uint32_t *offsets = nullptr, *lengths = nullptr;
        ASSERT_EQ(EFL_QueryDS2LayerInfo(h, probe, &count, &offsets, &lengths), 0);
        ASSERT_EQ(count, 1);
        OBJ_Object* back = DOC_CreateLayer("back", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_NE(EEL_CreateEdtDesc(back, 0, VX_HERE), nullptr);
        layers_.push_back(back);
        int32_t high = 0;
        FLR_Seek(h, int32_t(offsets[0]), &high, FLR_SEEK_SET);
        ASSERT_EQ(EFL_ReadDS2File(back, h, nullptr), 0);
        EEL_OBJECT* e = nullptr;
        ASSERT_TRUE(EEL_GetNextObject(Desc(back)->root, &e, EEL_FILTER_OWN_LIVE) && e);
        EXPECT_EQ(e->u.line.end.x, (i + 1) * W);
        EXPECT_EQ(e->u.line.line.colour, 0x102030u * uint32_t(i + 1));
        EXPECT_EQ(e->u.line.extraPointCount, 0u);
        RMM_Free(offsets);
        RMM_Free(lengths);
    }
    OBJ_DestroyObjectTrace(probe, VX_HERE);
    FLR_Close(h);
  }
}

// The bytes of a fixed export, as this writer has always written them: pages whose texts,
// polylines and polygons repeat their neighbours' styles and change them now and then (the
// collecting pass counts every use, the writing pass numbers every record).
TEST_F(SdfWrite, AFixedExportKeepsItsBytes) {
    Build(3);
    int page = 0;
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc_, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE), ++page) {
        OBJ_Object* l = OBJ_GetFirstChildTrace(p, VX_HERE);
        ASSERT_NE(l, nullptr);
        for (int i = 0; i < 24; ++i) {
            const bool odd = i % 7 == 5;   // now and then a style of its own
            EEL_OBJECT* e = nullptr;
            switch (i % 3) {
            case 0:
                e = EEL_AllocObject(EEL_TYPE_TEXT);
                e->u.text.text = static_cast<char*>(RMM_CallocName(1, 32, VX_HERE));
                snprintf(e->u.text.text, 32, odd ? "line %d\r\nand more" : "note %d", i + 100 * page);
                strcpy(e->u.text.parms.fontName, odd ? "Liberation Serif" : "Liberation Sans");
                e->u.text.parms.height = {0, 0, odd ? 5.0 : 3.0};
                e->u.text.parms.textFlags = odd ? 3u << 3 | 2u : 0;
                e->u.text.anchor = {i * W - 7, -i * W + 3};
                break;
            case 1: {
                e = EEL_AllocObject(EEL_TYPE_POLYLINE);
                auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(6, sizeof(EEL_POINT), VX_HERE));
                for (int k = 0; k < 6; ++k) pts[k] = {(i + k) * W, (k % 3) * W - i};
                e->u.polyline.points = pts, e->u.polyline.pointCount = 6;
                e->u.polyline.line.width = {0, 0, odd ? 2.0 : 0.0};
                e->u.polyline.line.colour = odd ? 0xFF0000u : 0;
                break;
            }
            default: {
                e = EEL_AllocObject(EEL_TYPE_POLYGON);
                auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(5, sizeof(EEL_POINT), VX_HERE));
                for (int k = 0; k < 5; ++k) pts[k] = {(i - k) * W, (k * k) * W + i};
                e->u.polygon.points = pts, e->u.polygon.pointCount = 5;
                e->u.polygon.area.fillColour = odd ? 0x00FF00u : 0x0000FFu;
                break;
            }
            }
            EEL_AppendObject(Desc(l)->root, e);
            EEL_CalcObjectMer(nullptr, e);
        }
    }
    ASSERT_EQ(EFL_ExportSDF(doc_), 0) << Log();
    const std::string bytes = ReadAll(dir_ + "/book.ds2");
    uint64_t hash = 0xcbf29ce484222325ull;   // FNV-1a
    for (const char c : bytes) hash = (hash ^ uint8_t(c)) * 0x100000001b3ull;
    EXPECT_EQ(bytes.size(), size_t(9415));
    EXPECT_EQ(hash, uint64_t(0x264ccf94979d138ull)) << std::hex << hash;
}

TEST_F(SdfWrite, ALayerOfAKindTheFormatCannotHoldLeavesTheTargetAsItWas) {
    Build(2, 9);
    std::ofstream(dir_ + "/book.ds2") << "previous";
    EXPECT_EQ(EFL_ExportSDF(doc_), -1);
    EXPECT_EQ(ReadAll(dir_ + "/book.ds2"), "previous");
    EXPECT_NE(Log().find("Chosen element type cannot be saved at this time."), std::string::npos) << Log();
}

// A target that exists but cannot be written is refused with 2521 before anything is written.
// Permissions do not stop the superuser: the export then runs in a child as nobody.
TEST_F(SdfWrite, ATargetThatCannotBeWrittenIsRefused) {
    Build(2);
    const std::string out = dir_ + "/book.ds2";
    std::ofstream(out) << "previous";
    fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (geteuid() != 0) {
        EXPECT_EQ(EFL_ExportSDF(doc_), -1);
        EXPECT_NE(Log().find("Error 2521"), std::string::npos) << Log();
    } else {
        fs::permissions(dir_, fs::perms::all);
        // The process's one engine log takes the child's lines too.
        fs::permissions(log_, fs::perms::others_write | fs::perms::others_read, fs::perm_options::add);
        for (fs::path up = fs::path(dir_).parent_path(); up.has_relative_path(); up = up.parent_path())
            if (fs::exists(up) && (fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none)
                fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(EFL_ExportSDF(doc_) == -1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(Log().find("Error 2521"), std::string::npos) << Log();
    }
    EXPECT_EQ(ReadAll(out), "previous");
}

// A file that takes no more than n bytes (the process's file size limit): every export that
// cannot be written whole answers a failure, never success.
TEST_F(SdfWrite, AStorageThatFailsPartWayGivesAFailure) {
    Build(3);
    ASSERT_EQ(EFL_ExportSDF(doc_), 0) << Log();
    const size_t whole = ReadAll(dir_ + "/book.ds2").size();
    ASSERT_GT(whole, 300u);
    for (size_t n : {size_t(0), size_t(50), size_t(120), whole / 2, whole - 8}) {
        SCOPED_TRACE(n);
        std::ofstream(dir_ + "/book.ds2") << "previous";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            // The engine's log is past the limit already: only the answer is looked at.
            MSG_Login(nullptr, MSG_MODE_QUIET);
            struct rlimit r{rlim_t(n), rlim_t(n)};
            setrlimit(RLIMIT_FSIZE, &r);
            int code = EFL_ExportSDF(doc_) == 0 ? 0 : 1;
            // A layer written alone to a file that takes fewer bytes than it has: the short-write bit.
            if (n <= 120) {
                FLR_FileSpec one{};
                snprintf(one.folder, sizeof one.folder, "%s", dir_.c_str());
                snprintf(one.name, sizeof one.name, "one.ds2");
                OBJ_Object* h = nullptr;
                void* options[4] = {};
                OBJ_Object* layer = OBJ_GetFirstChildTrace(OBJ_GetFirstChildTrace(doc_, VX_HERE), VX_HERE);
                if (FLR_OpenFile(&one, FLR_WRITE | FLR_RANDOM, &h) != 0 || !h || !(EFL_WriteDS2File(layer, h, options) & 1))
                    code |= 2;
                if (h) FLR_Close(h);
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) & 1, 1) << "a short file reported as written";
        EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "a short layer write without the short-write bit";
        // The previous file stays, and no temporary is left beside it.
        EXPECT_EQ(ReadAll(dir_ + "/book.ds2"), "previous");
        for (const auto& e : fs::directory_iterator(dir_))
            EXPECT_TRUE(e.path().filename() == "book.ds2" || e.path().filename() == "one.ds2") << e.path();
    }
}

// Saved through the document model, the export writes a temporary renamed over the target: a
// save killed anywhere leaves the old file or the new one, never a mixture; so does the export
// called by itself, which replaces its target the same way.
TEST_F(SdfWrite, ASaveKilledAtTwentyPointsLeavesTheOldFileOrTheNewOne) {
    Build(3);
    ISL_SetProperty(doc_, DOC_PROP_SAVE_FORMAT, 0x08060000);
    // Layers holding their data in memory, as an edited document's do.
    for (OBJ_Object* page = OBJ_GetFirstChildTrace(doc_, VX_HERE); page; page = OBJ_GetNextSiblingTrace(page, VX_HERE))
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            ISL_SetProperty(l, DOC_PROP_DATA_PRESENT, 1);
    ASSERT_EQ(FMT_BuildFormatList(), 0);
    const std::string out = dir_ + "/book.ds2", old = "the old file, kept whole\n";
    auto put = [&](const std::string& bytes) { std::ofstream(out, std::ios::binary) << bytes; };
    put(old);
    const std::function<void()> savers[] = {[&] { DOC_SaveDocument(doc_, 2, 0); }, [&] { EFL_ExportSDF(doc_); }};
    for (const auto& save : savers) {
        SCOPED_TRACE(&save == &savers[0] ? "save" : "export");
        put(old);
        std::vector<vxtest::FileCall> calls;
        ASSERT_TRUE(vxtest::RunTraced(save, 0, &calls));
        const std::string saved = ReadAll(out);
        ASSERT_NE(saved, old) << "the save did not run to its end";
        EXPECT_EQ(saved.substr(0, 7), std::string("|>$$'j\x4B", 7));
        ASSERT_GE(calls.size(), 2u);
        const size_t points = std::min<size_t>(20, calls.size());
        for (size_t k = 0; k < points; ++k) {
            const size_t point = 1 + k * (calls.size() - 1) / std::max<size_t>(1, points - 1);
            SCOPED_TRACE(point);
            put(old);
            bool killed = false;
            ASSERT_TRUE(vxtest::RunTraced(save, point, nullptr, &killed));
            EXPECT_TRUE(killed);
            const std::string now = ReadAll(out);
            EXPECT_TRUE(now == old || now == saved) << "neither the old file nor the new one";
        }
    }
}

// A save points each layer's source at its bytes in the renamed file (never at the temporary);
// an export leaves the sources as they were.
TEST_F(SdfWrite, ASaveBindsEachLayerToItsBytesInTheFinalFileAndAnExportDoesNot) {
    Build(3);
    ISL_SetProperty(doc_, DOC_PROP_SAVE_FORMAT, 0x08060000);
    std::vector<OBJ_Object*> layers;
    for (OBJ_Object* page = OBJ_GetFirstChildTrace(doc_, VX_HERE); page; page = OBJ_GetNextSiblingTrace(page, VX_HERE))
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
            ISL_SetProperty(l, DOC_PROP_DATA_PRESENT, 1);
            layers.push_back(l);
        }
    ASSERT_EQ(layers.size(), 3u);
    ASSERT_EQ(EFL_ExportSDF(doc_), 0) << Log();
    for (OBJ_Object* l : layers) EXPECT_EQ(ISL_GetProperty(l, DOC_PROP_SOURCE), 0);
    ASSERT_EQ(FMT_BuildFormatList(), 0);
    ASSERT_EQ(DOC_SaveDocument(doc_, 2, 0), 0) << Log();
    for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().extension(), ".ds2") << e.path();
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layers[i], DOC_PROP_SOURCE));
        ASSERT_NE(source, nullptr);
        char name[FLR_FULLNAME_SIZE] = {};
        FLR_GetBaseFilename(source, name);
        EXPECT_STREQ(name, "book.ds2");
        EXPECT_GT(FLR_GetOffset(source), 100);
        OBJ_Object* h = nullptr;
        ASSERT_EQ(FLR_Open(source, FLR_READ | FLR_RANDOM, &h), 0);
        int32_t high = 0;
        FLR_Seek(h, FLR_GetOffset(source), &high, FLR_SEEK_SET);
        OBJ_Object* back = DOC_CreateLayer("back", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_NE(EEL_CreateEdtDesc(back, 0, VX_HERE), nullptr);
        layers_.push_back(back);
        ASSERT_EQ(EFL_ReadDS2File(back, h, nullptr), 0) << Log();
        FLR_Close(h);
        EEL_OBJECT* e = nullptr;
        ASSERT_TRUE(EEL_GetNextObject(Desc(back)->root, &e, EEL_FILTER_OWN_LIVE) && e);
        EXPECT_EQ(e->u.line.end.x, int32_t(i + 1) * W);
    }
    // The document model's export (mode 3) after the save: the layers keep the sources the save
    // gave them, the pages their changes.
    std::vector<VXLPARAM> sources;
    for (OBJ_Object* l : layers) sources.push_back(ISL_GetProperty(l, DOC_PROP_SOURCE));
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc_, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
        DOC_Set(p, DOC_SET_MODIFIED, 0, 0);
    ASSERT_EQ(DOC_SaveDocument(doc_, 3, 0), 0) << Log();
    for (size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(ISL_GetProperty(layers[i], DOC_PROP_SOURCE), sources[i]);
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc_, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
        EXPECT_EQ(ISL_GetProperty(p, DOC_PROP_STATE) & DOC_STATE_MODIFIED, DOC_STATE_MODIFIED);
}

// Every element kind and table on a first page, a raster layer and a picture on a second, a
// plain page after: exported and opened again as a DS2 document, the pages, names, styles and
// elements are those written, the raster comes back pixel for pixel as one paste, and the
// export leaves the document's saved state and storages as they were.
class SdfRoundTrip : public SdfWrite {
protected:
    static EEL_POINT* Points(size_t n, int32_t step) {
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
        for (size_t i = 0; i < n; ++i) p[i] = {int32_t(i) * step, int32_t(i % 3) * step + step};
        return p;
    }
    static char* Text(const char* s) {
        char* t = static_cast<char*>(RMM_CallocName(1, int32_t(strlen(s) + 1), VX_HERE));
        strcpy(t, s);
        return t;
    }
    static EEL_OBJECT* Put(EEL_OBJECT* to, EEL_OBJECT* e) {
        e->flags |= EEL_FLAGS_VIS;
        EEL_AppendObject(to, e);
        EEL_CalcObjectMer(nullptr, e);
        return e;
    }
    OBJ_Object* Layer(OBJ_Object* page, const char* name, int32_t kind, int16_t index) {
        OBJ_Object* l = DOC_CreateLayer(name, nullptr, DOC_LOADED, index, kind == 1 ? 1 : 8, 0);
        EXPECT_NE(l, nullptr);
        ISL_SetProperty(l, DOC_PROP_NAME, VXLPARAM(name));
        ISL_SetProperty(l, DOC_PROP_DATA_PRESENT, 1);
        if (kind != 1) EXPECT_NE(EEL_CreateEdtDesc(l, 0, VX_HERE), nullptr);
        ISL_SetProperty(l, DOC_PROP_LAYER_KIND, kind);
        if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, l, DOC_VIEW_MAP))) MPL_SetElemMap(300, 300, 0, 0, map);
        OBJ_Object* last = nullptr;
        for (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) last = c;
        EXPECT_EQ(OBJ_InsertObjectTrace(page, last, l, VX_HERE), 0);
        return l;
    }
    OBJ_Object* Page(const char* name, OBJ_Object* after) {
        OBJ_Object* page = DOC_CreateNewPage();
        EXPECT_EQ(OBJ_InsertObjectTrace(doc_, after, page, VX_HERE), 0);
        ISL_SetProperty(page, DOC_PROP_SAVE_NAME, VXLPARAM(name));
        return page;
    }
    // Every element kind, with the line-style, CAD layer and hatch tables.
    void Kinds(OBJ_Object* layer, OBJ_Object* raster) {
        EEL_EDTDESC* d = Desc(layer);
        EEL_OBJECT* root = d->root;
        EEL_OBJECT* ln = Put(root, EEL_AllocObject(EEL_TYPE_LINE));
        ln->attribute = 4;
        ln->u.line.start = {W, 2 * W}, ln->u.line.end = {300 * W, 40 * W};
        ln->u.line.line.colour = 0x123456, ln->u.line.line.width = {0, 0, 1.5};
        EEL_OBJECT* ar = Put(root, EEL_AllocObject(EEL_TYPE_ARC));
        ar->u.arc.centre = {50 * W, 50 * W}, ar->u.arc.radius = {20 * W, 10 * W}, ar->u.arc.endAngle = 45000000;
        EEL_OBJECT* el = Put(root, EEL_AllocObject(EEL_TYPE_ELLIPSE));
        el->u.ellipse.centre = {10 * W, 10 * W}, el->u.ellipse.corner = {40 * W, 30 * W};
        el->u.ellipse.area.fillColour = 0x00AA00;
        EEL_OBJECT* aw = Put(root, EEL_AllocObject(EEL_TYPE_ARROW));
        aw->u.arrow.tail = {W, W}, aw->u.arrow.tip = {90 * W, 9 * W}, aw->u.arrow.colour = 0xAA0000;
        EEL_OBJECT* pl = EEL_AllocObject(EEL_TYPE_POLYLINE);
        pl->u.polyline.points = Points(6, 7 * W), pl->u.polyline.pointCount = 6;
        pl->u.polyline.line.colour = 0x0000AA;
        Put(root, pl);
        EEL_OBJECT* pg = EEL_AllocObject(EEL_TYPE_POLYGON);
        pg->u.polygon.points = Points(5, 9 * W), pg->u.polygon.pointCount = 5;
        pg->u.polygon.area.fillColour = 0x445566;
        Put(root, pg);
        EEL_OBJECT* tx = EEL_AllocObject(EEL_TYPE_TEXT);
        tx->u.text.text = Text("Survey");
        strcpy(tx->u.text.parms.fontName, "Courier");
        tx->u.text.parms.height = {0, 0, 4.0};
        tx->u.text.anchor = {20 * W, 80 * W};
        Put(root, tx);
        EEL_OBJECT* an = EEL_AllocObject(EEL_TYPE_ANNOTATION);
        an->u.annotation.text = Text("Check this");
        strcpy(an->u.annotation.parms.fontName, "Times");
        an->u.annotation.anchor = {60 * W, 70 * W};
        Put(root, an);
        EEL_OBJECT* ic = EEL_AllocObject(24);
        ic->u.icon.anchor = {5 * W, 6 * W}, ic->u.icon.iconValue = 3;
        Put(root, ic);
        EEL_OBJECT* cl = EEL_AllocObject(27);
        for (int i = 0; i < 4; ++i) cl->u.cloud.corners[i] = {(i + 1) * 11 * W, (i % 2 + 1) * 13 * W};
        Put(root, cl);
        EEL_OBJECT* cx = EEL_AllocObject(30);
        cx->u.crossout.stroke1[1] = {30 * W, 30 * W}, cx->u.crossout.stroke2[0] = {30 * W, 0};
        Put(root, cx);
        EEL_OBJECT* dm = EEL_AllocObject(29);
        dm->u.diamond.corners = Points(4, 5 * W);
        Put(root, dm);
        EEL_OBJECT* rg = EEL_AllocObject(35);
        rg->u.region.points = Points(4, 3 * W), rg->u.region.pointCount = 4;
        Put(root, rg);
        EEL_OBJECT* hs = EEL_AllocObject(96);
        hs->u.hotspot.data = Text("target-7"), hs->u.hotspot.dataSize = 8;
        Put(root, hs);
        EEL_OBJECT* g = Put(root, EEL_AllocObject(EEL_TYPE_GROUP));
        EEL_OBJECT* inner = EEL_AllocObject(EEL_TYPE_LINE);
        inner->u.line.end = {7 * W, 8 * W};
        Put(g, inner);
        EEL_CalcObjectMer(nullptr, g);
        EEL_OBJECT* path = EEL_AllocObject(EEL_TYPE_PATH);
        path->u.path.points = Points(3, 4 * W), path->u.path.pointCount = 3;
        Put(root, path);
        EEL_OBJECT* leg = EEL_AllocObject(EEL_TYPE_LINE);
        leg->u.line.end = {11 * W, 12 * W};
        Put(path, leg);
        EEL_CalcObjectMer(nullptr, path);
        EEL_OBJECT* ps = EEL_AllocObject(EEL_TYPE_PASTE);
        ps->u.paste.rect = EEL_MER{0, 64 * W - 1, 0, 32 * W - 1};
        ps->u.paste.raster = RSL_DupRast(raster);
        ps->u.paste.colourTable = colours_ ? SEL_CLOR_Copy(colours_) : nullptr;
        Put(root, ps);
        // The layer's tables: a line-style definition and a hatch.
        CFG_DashRecord* dash = EGF_CreateDashRecord();
        dash->id = 9;
        strcpy(dash->name, "Survey dash");
        dash->count = 2, dash->lengths[0] = 2.0, dash->lengths[1] = 1.0, dash->unit = 0;
        dash->next = static_cast<CFG_DashRecord*>(d->dashTable);
        d->dashTable = dash;
        auto* hatch = static_cast<HatchPattern*>(RMM_CallocName(1, sizeof(HatchPattern), VX_HERE));
        hatch->number = 12;
        strcpy(hatch->name, "Survey hatch");
        hatch->angle = 45, hatch->spacing = 2;
        hatch->nextPattern = static_cast<HatchPattern*>(d->hatchTable);
        d->hatchTable = hatch;
    }
    // A 1-bit raster drawn by ImageMagick as a PBM, read from its G4 TIFF.
    OBJ_Object* Raster(const std::string& pbm) {
        EXPECT_EQ(system(("convert -size 160x96 xc:white -fill black -draw 'circle 80,48 80,10' -draw 'rectangle 4,4 40,30' '" + pbm + "'").c_str()), 0);
        EXPECT_EQ(system(("convert '" + pbm + "' -compress Group4 'tiff:" + pbm + ".tif'").c_str()), 0);
        // Read from memory, so the store holds its strips itself.
        const std::string bytes = ReadAll(pbm + ".tif");
        OBJ_Object* h = nullptr;
        EXPECT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ | FLR_RANDOM, int32_t(bytes.size()), &h), 0);
        OBJ_Object* header = HEL_AllocateHeader();
        EXPECT_EQ(HEL_ReadHeader(header, h), 0);
        HEL_QueryUsefulInfo(header);
        int32_t high = 0;
        FLR_Seek(h, 0, &high, FLR_SEEK_SET);
        OBJ_Object* store = PIL_LoadRaster(h, header);
        EXPECT_NE(store, nullptr);
        const Rast* r = store ? static_cast<const Rast*>(OBJ_PrivateDataTrace(store, VX_HERE)) : nullptr;
        EXPECT_TRUE(r && r->kind != RSL_KIND_FILE);
        colours_ = HEL_Data(header)->colours ? SEL_CLOR_Copy(HEL_Data(header)->colours) : nullptr;
        OBJ_DestroyObjectTrace(header, VX_HERE);
        FLR_Close(h);
        return store;
    }
    SEL_CLOR* colours_ = nullptr;
};

TEST_F(SdfRoundTrip, ThreePagesComeBackWithTheirNamesStylesElementsAndRaster) {
    efltest::OpenHeaderFormatsOnce();
    // Pastes are written through the mark library's paste form, which the core's hooks reach.
    EEL_InstallCoreHooksForTests();
    doc_ = DOC_CreateNewDocument("survey");
    ASSERT_NE(doc_, nullptr);
    ISL_SetProperty(doc_, DOC_PROP_SAVE_NAME, VXLPARAM("Survey book"));
    auto* t = static_cast<DOC_StyleRecord*>(RMM_CallocName(1, sizeof(DOC_StyleRecord), VX_HERE));
    for (int i = 0; i < 8; ++i) t->lists[i] = STYLE_Create();
    ISL_SetProperty(doc_, DOC_PROP_STYLES, VXLPARAM(t));
    OBJ_Object* p1 = Page("plan", nullptr);
    OBJ_Object* p2 = Page("scan", p1);
    OBJ_Object* p3 = Page("notes", p2);
    const std::string pbm = dir_ + "/scan.pbm";
    OBJ_Object* store = Raster(pbm);
    ASSERT_NE(store, nullptr);
    OBJ_Object* kinds = Layer(p1, "kinds", 8, 0);
    Kinds(kinds, store);
    OBJ_Object* raster = Layer(p2, "scanned", 1, 1);
    ISL_SetProperty(raster, DOC_PROP_RASTER_DATA, VXLPARAM(store));
    if (colours_) ISL_SetViewProperty(nullptr, raster, DOC_VIEW_PALETTE, VXLPARAM(colours_));
    OBJ_Object* picture = Layer(p2, "picture", 8, 1);
    {
        const std::string wmf = dir_ + "/lines.wmf";
        ASSERT_EQ(system(("/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/wmfgen.py' scene '" + wmf + "'").c_str()), 0);
        const std::string bytes = ReadAll(wmf);
        EEL_OBJECT* m = EEL_AllocObject(32);
        m->u.metafile.bitsSize = uint32_t(bytes.size());
        m->u.metafile.bits = static_cast<uint8_t*>(RMM_CallocName(1, int32_t(bytes.size()), VX_HERE));
        memcpy(m->u.metafile.bits, bytes.data(), bytes.size());
        m->u.metafile.placement = EEL_MER{0, 300 * W, 0, 200 * W};
        Put(Desc(picture)->root, m);
    }
    OBJ_Object* notes = Layer(p3, "notes", 8, 2);
    EEL_OBJECT* last = Put(Desc(notes)->root, EEL_AllocObject(EEL_TYPE_LINE));
    last->u.line.end = {77 * W, 66 * W};
    last->u.line.line.colour = 0x0A0B0C;
    for (OBJ_Object* o : {doc_, p1, p2, p3, kinds, raster, picture, notes}) DOC_Set(o, DOC_SET_MODIFIED, 0, 0);
    const std::string out = dir_ + "/survey.ds2";
    OBJ_Object* target = efltest::FileStorage(out);
    ISL_SetProperty(doc_, DOC_PROP_TARGET, VXLPARAM(target));

    ASSERT_EQ(EFL_ExportSDF(doc_), 0) << Log();
    // Saved state and storages as they were.
    for (OBJ_Object* o : {doc_, p1, p2, p3, kinds, raster, picture, notes})
        EXPECT_EQ(ISL_GetProperty(o, DOC_PROP_STATE) & DOC_STATE_MODIFIED, DOC_STATE_MODIFIED);
    for (OBJ_Object* o : {kinds, raster, picture, notes}) EXPECT_EQ(ISL_GetProperty(o, DOC_PROP_SOURCE), 0);
    for (OBJ_Object* o : {kinds, picture, notes}) EXPECT_EQ(ISL_GetProperty(o, DOC_PROP_TARGET), 0);

    // The names in the file, by the independent decoder.
    ASSERT_EQ(system(("/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/ds2decode.py' '" + out + "' > '" + out + ".txt'").c_str()), 0);
    std::vector<std::string> pageNames, layerNames;
    std::istringstream lines(ReadAll(out + ".txt"));
    for (std::string l; std::getline(lines, l);) {
        std::istringstream f(l);
        std::string code, sub, length, at, word;
        f >> code >> sub >> length >> at >> word;
        long skip;
        std::string name;
        if (word == "page") f >> skip >> skip >> skip >> skip >> name, pageNames.push_back(name);
        if (word == "layer") f >> name, layerNames.push_back(name);
    }
    EXPECT_EQ(pageNames, (std::vector<std::string>{"plan", "scan", "notes"}));
    EXPECT_EQ(layerNames, (std::vector<std::string>{"kinds", "scanned", "picture", "notes"}));

    // Opened again as a document: its page count, name and shared styles.
    OBJ_Object* storage = efltest::FileStorage(out);
    OBJ_Object* back = DOC_CreateDocumentObj(nullptr, nullptr, storage, 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    ASSERT_NE(back, nullptr);
    int pages = 0;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(back, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) ++pages;
    EXPECT_EQ(pages, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(back, DOC_PROP_NAME)), "Survey book");
    auto* styles = reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(back, DOC_PROP_STYLES));
    ASSERT_NE(styles, nullptr);
    // Two text styles (the text's and the annotation's fonts differ), a fill of each colour.
    EXPECT_EQ(STYLE_QueryTotalStyleCount(styles->lists[7]), 2);
    EXPECT_GE(STYLE_QueryTotalStyleCount(styles->lists[5]), 4);
    EXPECT_GE(STYLE_QueryTotalStyleCount(styles->lists[4]), 2);
    OBJ_DestroyObjectTrace(back, VX_HERE);

    // Every layer read back, field by field.
    OBJ_Object* h = nullptr;
    OBJ_Object* readStorage = efltest::FileStorage(out);
    ASSERT_EQ(FLR_Open(readStorage, FLR_READ | FLR_RANDOM, &h), 0);
    OBJ_Object* probe = DOC_CreateNewPage();
    std::vector<std::vector<EEL_OBJECT*>> read;
    for (int i = 0; i < 3; ++i) {
        ISL_SetProperty(probe, DOC_PROP_PAGE_INDEX, i);
        uint16_t count = 0;
        uint32_t *offsets = nullptr, *lengths = nullptr;
        ASSERT_EQ(EFL_QueryDS2LayerInfo(h, probe, &count, &offsets, &lengths), 0);
        EXPECT_EQ(count, i == 1 ? 2 : 1);
        for (uint16_t k = 0; k < count; ++k) {
            OBJ_Object* l = DOC_CreateLayer("back", nullptr, DOC_LOADED, 0, 8, 0);
            ASSERT_NE(EEL_CreateEdtDesc(l, 0, VX_HERE), nullptr);
            layers_.push_back(l);
            int32_t high = 0;
            FLR_Seek(h, int32_t(offsets[k]), &high, FLR_SEEK_SET);
            ASSERT_EQ(EFL_ReadDS2File(l, h, nullptr), 0) << Log();
            std::vector<EEL_OBJECT*> els;
            EEL_OBJECT* e = nullptr;
            while (EEL_GetNextObject(Desc(l)->root, &e, EEL_FILTER_OWN_LIVE) && e) els.push_back(e);
            read.push_back(els);
            if (i == 0) {
                EXPECT_NE(EGF_GetDashRecordByName(static_cast<CFG_DashRecord*>(Desc(l)->dashTable), "Survey dash"), nullptr);
                bool hatch = false;
                // The hatch table keeps its names upper-cased.
                for (auto* p = static_cast<HatchPattern*>(Desc(l)->hatchTable); p; p = p->nextPattern)
                    hatch |= strcasecmp(p->name, "Survey hatch") == 0 && p->angle == 45 && p->spacing == 2;
                EXPECT_TRUE(hatch);
            }
        }
        RMM_Free(offsets);
        RMM_Free(lengths);
    }
    OBJ_DestroyObjectTrace(probe, VX_HERE);
    FLR_Close(h);
    OBJ_DestroyObjectTrace(readStorage, VX_HERE);
    ASSERT_EQ(read.size(), 4u);
    std::vector<uint32_t> types;
    for (EEL_OBJECT* e : read[0]) types.push_back(e->type);
    EXPECT_EQ(types, (std::vector<uint32_t>{5, 4, 6, 7, 8, 9, 10, 11, 24, 27, 30, 29, 35, 96, 1, 33, 12}));
    if (read[0].size() == 17) {
        const auto& k = read[0];
        EXPECT_EQ(k[0]->attribute, 4);
        EXPECT_EQ(k[0]->u.line.end.x, 300 * W);
        EXPECT_EQ(k[0]->u.line.line.colour, 0x123456u);
        EXPECT_DOUBLE_EQ(k[0]->u.line.line.width.value, 1.5);
        EXPECT_EQ(k[1]->u.arc.radius.x, 20 * W);
        EXPECT_EQ(k[1]->u.arc.endAngle, 45000000);
        EXPECT_EQ(k[2]->u.ellipse.corner.x, 40 * W);
        EXPECT_EQ(k[2]->u.ellipse.area.fillColour, 0x00AA00u);
        EXPECT_EQ(k[3]->u.arrow.tip.x, 90 * W);
        EXPECT_EQ(k[3]->u.arrow.colour, 0xAA0000u);
        ASSERT_EQ(k[4]->u.polyline.pointCount, 6u);
        EXPECT_EQ(k[4]->u.polyline.points[5].x, 35 * W);
        EXPECT_EQ(k[4]->u.polyline.line.colour, 0x0000AAu);
        ASSERT_EQ(k[5]->u.polygon.pointCount, 5u);
        EXPECT_EQ(k[5]->u.polygon.area.fillColour, 0x445566u);
        EXPECT_STREQ(k[6]->u.text.text, "Survey");
        EXPECT_STREQ(k[6]->u.text.parms.fontName, "Courier");
        EXPECT_STREQ(k[7]->u.annotation.text, "Check this");
        EXPECT_STREQ(k[7]->u.annotation.parms.fontName, "Times");
        EXPECT_EQ(k[8]->u.icon.iconValue, 3);
        EXPECT_EQ(k[9]->u.cloud.corners[3].x, 44 * W);
        EXPECT_EQ(k[10]->u.crossout.stroke1[1].y, 30 * W);
        ASSERT_NE(k[11]->u.diamond.corners, nullptr);
        EXPECT_EQ(k[11]->u.diamond.corners[3].x, 15 * W);
        ASSERT_EQ(k[12]->u.region.pointCount, 4u);
        EXPECT_EQ(k[12]->u.region.points[3].x, 9 * W);
        ASSERT_EQ(k[13]->u.hotspot.dataSize, 8u);
        EXPECT_EQ(memcmp(k[13]->u.hotspot.data, "target-7", 8), 0);
        EEL_OBJECT* m = nullptr;
        ASSERT_TRUE(EEL_GetNextObject(k[14], &m, EEL_FILTER_OWN_LIVE) && m);
        EXPECT_EQ(m->u.line.end.y, 8 * W);
        // A path's own points are read only with a list-3 style; its members come back.
        m = nullptr;
        ASSERT_TRUE(EEL_GetNextObject(k[15], &m, EEL_FILTER_OWN_LIVE) && m);
        EXPECT_EQ(m->u.line.end.x, 11 * W);
        EXPECT_EQ(k[16]->u.paste.rect.x2, 64 * W - 1);
    }
    // The raster layer: one paste whose pixels are the PBM's.
    ASSERT_EQ(read[1].size(), 1u);
    ASSERT_EQ(read[1][0]->type, uint32_t(EEL_TYPE_PASTE));
    ASSERT_TRUE(efltest::StoreToPbm(read[1][0]->u.paste.raster, dir_ + "/back.pbm"));
    ASSERT_EQ(system(("convert '" + pbm + "' 'pbm:" + dir_ + "/sent.pbm'").c_str()), 0);
    EXPECT_EQ(system(("cmp '" + dir_ + "/sent.pbm' '" + dir_ + "/back.pbm'").c_str()), 0);
    // The picture: one paste over the picture's rectangle.
    ASSERT_EQ(read[2].size(), 1u);
    EXPECT_EQ(read[2][0]->type, uint32_t(EEL_TYPE_PASTE));
    EXPECT_EQ(read[2][0]->u.paste.rect.x2, 300 * W);
    ASSERT_EQ(read[3].size(), 1u);
    EXPECT_EQ(read[3][0]->u.line.end.x, 77 * W);
    EXPECT_EQ(read[3][0]->u.line.line.colour, 0x0A0B0Cu);

    // The save marks the tree saved and points the vector layers at the file.
    ASSERT_EQ(EFL_WriteSDF(doc_, 0), 0) << Log();
    for (OBJ_Object* o : {doc_, p1, p2, p3, kinds, picture, notes})
        EXPECT_EQ(ISL_GetProperty(o, DOC_PROP_STATE) & DOC_STATE_MODIFIED, 0);
    for (OBJ_Object* o : {kinds, picture, notes}) {
        auto* tgt = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_TARGET));
        ASSERT_NE(tgt, nullptr);
        char name[FLR_FULLNAME_SIZE] = {};
        FLR_GetBaseFilename(tgt, name);
        EXPECT_STREQ(name, "survey.ds2");
    }
}

} // namespace
