// What the page bench's loads share: a page of one layer with a file storage over a design,
// and page 0 loaded into the layer through the page resource.
#pragma once

#include "dgn8a.h"

#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace dgn8bench {

struct Page {
    OBJ_Object* page = nullptr;
    OBJ_Object* layer = nullptr;
    OBJ_Object* storage = nullptr;
};

inline Page NewPage(const std::string& path) {
    Page p;
    p.page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    p.layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(p.page, nullptr, p.layer, __FILE__, __LINE__);
    FLR_FileSpec spec{};
    const std::filesystem::path file(path);
    snprintf(spec.folder, sizeof spec.folder, "%s", file.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", file.filename().c_str());
    p.storage = FLR_CreateFileStorage(&spec, 0, 0);
    return p;
}

// Page 0 through a new resource context (left in *context): the loaded data, or NULL.
inline OBJ_Object* LoadPage0(const Page& p, void** context) {
    *context = dgn8a::CreateContext(p.storage, dgn8a::kFormatV8);
    if (!*context) return nullptr;
    intptr_t block[3] = {0, reinterpret_cast<intptr_t>(p.layer), 0};
    return dgn8a::DynaCallback(3, *context, reinterpret_cast<intptr_t>(block)) == 0 ? reinterpret_cast<OBJ_Object*>(block[2])
                                                                                    : nullptr;
}

}  // namespace dgn8bench
