// The export of a document tree into one DS2 document: its pages, layers and elements read
// back through the DS2 reader; a layer of a kind the format cannot hold stops it before the
// target is touched.
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sdf.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "vx/style.h"
#include "efl_test_env.h"
#include "kill_points.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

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
        if (!getenv("VX_KEEP")) fs::remove_all(dir_, ec);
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
            if (auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, l, 24))) MPL_SetElemMap(300, 300, 0, 0, map);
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

TEST_F(SdfWrite, ADocumentExportsAsOneDs2WithItsPagesAndElements) {
    Build(3);
    ASSERT_EQ(EFL_ExportSDF(doc_), 0) << Log();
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
        ISL_SetProperty(probe, 146, i);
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
        RMM_Free(offsets);
        RMM_Free(lengths);
    }
    OBJ_DestroyObjectTrace(probe, VX_HERE);
    FLR_Close(h);
}

TEST_F(SdfWrite, ALayerOfAKindTheFormatCannotHoldLeavesTheTargetAsItWas) {
    Build(2, 9);
    std::ofstream(dir_ + "/book.ds2") << "previous";
    EXPECT_EQ(EFL_ExportSDF(doc_), -1);
    EXPECT_EQ(ReadAll(dir_ + "/book.ds2"), "previous");
    EXPECT_NE(Log().find("Chosen element type cannot be saved at this time."), std::string::npos) << Log();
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
        fs::remove(dir_ + "/book.ds2");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            // The engine's log is past the limit already: only the answer is looked at.
            MSG_Login(nullptr, MSG_MODE_QUIET);
            struct rlimit r{rlim_t(n), rlim_t(n)};
            setrlimit(RLIMIT_FSIZE, &r);
            _exit(EFL_ExportSDF(doc_) == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "a short file reported as written";
    }
}

// Saved through the document model, the export writes a temporary renamed over the target: a
// save killed anywhere leaves the old file or the new one, never a mixture.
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
    auto save = [&] { DOC_SaveDocument(doc_, 2, 0); };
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
}

} // namespace
