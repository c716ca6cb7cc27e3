// What the document tests share: documents written or fetched into a temporary folder,
// opened through the entry, and the elements of their pages.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <array>
#include <functional>
#include <sstream>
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

namespace psi_doc {

// The union of the drawn elements' rectangles, each cut to the clip of its group, in points
// (x1, y1, x2, y2, y up); false when nothing is drawn.
inline bool drawnBox(OBJ_Object* data, double out[4], bool withText = true) {
    bool any = false;
    std::function<void(EEL_OBJECT*, const EEL_MER*)> visit = [&](EEL_OBJECT* group, const EEL_MER* clip) {
        EEL_MER own{};
        const EEL_MER* cut = clip;
        if (EEL_GROUP_MSK(group->u.group.groupFlags) == 1)
            for (EEL_OBJECT* e = group->u.group.first; e; e = e->next)
                if (e->type == EEL_TYPE_POLYGON && EEL_FLAG_MSK(e->flags) == 1) {
                    own = e->u.polygon.mer;
                    if (clip) {
                        own.x1 = std::max(own.x1, clip->x1), own.x2 = std::min(own.x2, clip->x2);
                        own.y1 = std::max(own.y1, clip->y1), own.y2 = std::min(own.y2, clip->y2);
                    }
                    cut = &own;
                    break;
                }
        for (EEL_OBJECT* e = group->u.group.first; e; e = e->next) {
            if (e->type == EEL_TYPE_GROUP) {
                visit(e, cut);
                continue;
            }
            EEL_MER m;
            if (EEL_FLAG_MSK(e->flags) == 1) continue;
            if (e->type == EEL_TYPE_POLYGON) m = e->u.polygon.mer;
            else if (e->type == EEL_TYPE_POLYLINE) m = e->u.polyline.mer;
            else if (e->type == EEL_TYPE_PASTE) m = e->u.paste.rect;
            else if (e->type == EEL_TYPE_TEXT && withText) m = e->u.text.mer;
            else continue;
            if (m.x1 == EEL_MER_EMPTY) continue;
            if (cut) {
                m.x1 = std::max(m.x1, cut->x1), m.x2 = std::min(m.x2, cut->x2);
                m.y1 = std::max(m.y1, cut->y1), m.y2 = std::min(m.y2, cut->y2);
                if (m.x1 > m.x2 || m.y1 > m.y2) continue;
            }
            const double k = 72.0 / 400 / 4096;
            const double b[4] = {m.x1 * k, -m.y2 * k, m.x2 * k, -m.y1 * k};
            if (!any) {
                for (int i = 0; i < 4; ++i) out[i] = b[i];
                any = true;
            } else {
                out[0] = std::min(out[0], b[0]), out[1] = std::min(out[1], b[1]);
                out[2] = std::max(out[2], b[2]), out[3] = std::max(out[3], b[3]);
            }
        }
    };
    if (EEL_OBJECT* root = rootOf(data)) visit(root, nullptr);
    return any;
}

// Ghostscript's bounding boxes of a file's pages, in points.
inline std::vector<std::array<double, 4>> ghostscriptBoxes(const std::string& path) {
    const std::string out = psi_peer::shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=bbox '" + path + "' 2>&1");
    std::vector<std::array<double, 4>> boxes;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::array<double, 4> b{};
        if (std::sscanf(line.c_str(), "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]) == 4) boxes.push_back(b);
    }
    return boxes;
}

}  // namespace psi_doc
