// What the readers' entry tests read into: a vector layer with edit data on a page of its own,
// over a file, with a handle open on it. The page and the handle go to the caller's lists, to
// be destroyed and closed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vxtest {

inline OBJ_Object* VectorLayerOver(const std::string& path, OBJ_Object** handle, std::vector<OBJ_Object*>* pages,
                                   std::vector<OBJ_Object*>* handles) {
    namespace fs = std::filesystem;
    FLR_FileSpec spec{};
    std::snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
    std::snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
    if (!page || !layer) return nullptr;
    pages->push_back(page);
    EXPECT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
    EXPECT_NE(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__), nullptr);
    *handle = nullptr;
    if (storage && FLR_Open(storage, 1, handle) == 0 && *handle) handles->push_back(*handle);
    if (storage) OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    return layer;
}

}  // namespace vxtest

namespace vxtest {

// The fixture of a reader's entry tests: a folder of its own for the files they write, the
// File settings put back after each test, and the pages, handles and mapping records the
// reads made released.
class VectorReadTest : public ::testing::Test {
protected:
    explicit VectorReadTest(const char* folder) : folder_(folder) {}
    void SetUp() override {
        const char* tmp = getenv("VX_TEST_TMP");
        dir_ = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / (folder_ + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        file_ = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        ASSERT_NE(file_, nullptr);
        saved_ = *file_;
    }
    void TearDown() override {
        if (file_) *file_ = saved_;
        for (OBJ_Object* h : handles_) FLR_Close(h);
        for (OBJ_Object* o : owned_) OBJ_DestroyObjectTrace(o, __FILE__, __LINE__);
        for (void* p : infos_) RMM_Free(p);
        std::error_code ec;
        if (!getenv("VX_KEEP")) std::filesystem::remove_all(dir_, ec);  // VX_KEEP: look at the files after
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A vector layer with edit data on a page, over the file at `path`; `handle` open on it.
    OBJ_Object* Layer(const std::string& path, OBJ_Object** handle) {
        return VectorLayerOver(path, handle, &owned_, &handles_);
    }
    std::string folder_;
    std::filesystem::path dir_;
    CFG_FileSettings* file_ = nullptr;
    CFG_FileSettings saved_{};
    std::vector<OBJ_Object*> owned_, handles_;
    std::vector<void*> infos_;
};

}  // namespace vxtest
