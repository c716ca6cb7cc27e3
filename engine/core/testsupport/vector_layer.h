// What the readers' entry tests read into: a vector layer with edit data on a page of its own,
// over a file, with a handle open on it. The page and the handle go to the caller's lists, to
// be destroyed and closed when the test ends.
#pragma once

#include <gtest/gtest.h>

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstdio>
#include <filesystem>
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
