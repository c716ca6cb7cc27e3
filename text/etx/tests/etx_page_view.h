// Laid-out pages as the picture, frame and footnote tests look at them: pages of pixels and
// the text pieces of a page with their positions.
#pragma once

#include "etxlayp.h"
#include "etxobj.h"
#include "etxopage.h"

#include "vx/eel.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace etxtest {

// 0xRRGGBB pixels by rows.
struct RgbPage {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    int Grey(int x, int y) const {
        const uint32_t c = At(x, y);
        return int(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3;
    }
};

// Every text piece of a laid-out page with its position in twips, pages of a sheet included.
inline void Pieces(const EEL_OBJECT* e, int32_t dx, int32_t dy, std::vector<std::tuple<int32_t, int32_t, std::string>>& out) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            Pieces(e->u.group.first, dx, dy, out);
        } else if (cls == EEL_CLASS_FTEXT) {
            auto* o = static_cast<etx::EtxObject*>(e->u.ftext.textObject);
            if (etx::EtxPage* p = etx::EtxPageOf(o)) {
                Pieces(p->group, dx + e->u.ftext.position.x, dy + e->u.ftext.position.y, out);
                continue;
            }
            int16_t n = 0, second = 0;
            const char* t = etx::etxobj_GetText(o, &n, &second);
            const int32_t unit = etx::EtxToElement(1440, 1);
            if (t && n > 0)
                out.emplace_back(int32_t(int64_t(dx + e->u.ftext.position.x) * 1440 / unit),
                                 int32_t(int64_t(dy + e->u.ftext.position.y) * 1440 / unit), std::string(t, size_t(n)));
        } else if (cls == EEL_CLASS_TEXT && e->u.text.text) {
            EEL_MER m;
            if (EEL_GetObjectMer(const_cast<EEL_OBJECT*>(e), &m, nullptr) != 0) continue;
            const int32_t unit = etx::EtxToElement(1440, 1);
            out.emplace_back(int32_t(int64_t(dx + std::min(m.x1, m.x2)) * 1440 / unit),
                             int32_t(int64_t(dy + std::min(m.y1, m.y2)) * 1440 / unit), std::string(e->u.text.text));
        }
    }
}

}  // namespace etxtest
