// What the document tests share: documents written or fetched into a temporary folder,
// opened through the entry, and the elements of their pages.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "psi_peer_util.h"
#include "psidyna.h"
#include "vx/eel.h"
#include "vx/obj.h"
#include "vx/rmm.h"

namespace psi_doc {

inline FLR_FileSpec specOf(const std::string& path) {
    FLR_FileSpec s{};
    const size_t slash = path.rfind('/');
    std::snprintf(s.folder, sizeof s.folder, "%s", path.substr(0, slash).c_str());
    std::snprintf(s.name, sizeof s.name, "%s", path.substr(slash + 1).c_str());
    return s;
}

inline std::string write(const std::string& folder, const std::string& name, const std::string& text) {
    const std::string p = folder + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

inline int32_t blocksInUse() {
    int32_t blocks, all, peak, r1, r2;
    RMM_GetRMMStatistics(&blocks, &all, &peak, &r1, &r2);
    return blocks;
}

// Page n of a document through the page callback; the descriptor or NULL.
inline OBJ_Object* load(PsiDocument* d, int32_t n, OBJ_Object* layer = nullptr) {
    PsiPageRequest r{n, layer, nullptr};
    return psi_PageCallback(3, d, reinterpret_cast<intptr_t>(&r)) == 0 ? r.descriptor : nullptr;
}

inline EEL_OBJECT* rootOf(OBJ_Object* data) {
    EEL_EDTDESC* desc = data ? EEL_GetEdtDesc(data) : nullptr;
    return desc ? desc->root : nullptr;
}

// Every element under a group, depth first, with its depth.
inline void walk(EEL_OBJECT* group, const std::function<void(EEL_OBJECT*, int)>& f, int depth = 0) {
    if (!group) return;
    for (EEL_OBJECT* e = group->u.group.first; e; e = e->next) {
        f(e, depth);
        if (e->type == EEL_TYPE_GROUP) walk(e, f, depth + 1);
    }
}

// The drawn elements of a type (clip polygons left out).
inline std::vector<EEL_OBJECT*> ofType(OBJ_Object* data, OBJTYPE type) {
    std::vector<EEL_OBJECT*> out;
    walk(rootOf(data), [&](EEL_OBJECT* e, int) {
        if (e->type == type && EEL_FLAG_MSK(e->flags) == 0) out.push_back(e);
    });
    return out;
}

// The number of pages a file says it has: its "%%Page:" comments, else its showpage words.
inline int32_t pagesOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string line;
    int32_t pages = 0, shows = 0;
    while (std::getline(f, line)) {
        if (line.rfind("%%Page:", 0) == 0) ++pages;
        for (size_t at = line.find("showpage"); at != std::string::npos; at = line.find("showpage", at + 1)) ++shows;
    }
    return pages > 0 ? pages : shows > 0 ? shows : 1;
}

}  // namespace psi_doc
