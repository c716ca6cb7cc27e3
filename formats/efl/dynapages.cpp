// What the on-demand page resources of this library do alike with a page they built: its
// layer's component location from the page's elements, and its palette.
#include "efl_internal.h"

#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sel_clor.h"

namespace efl {

void PlacePage(OBJ_Object* layer, OBJ_Object* data) {
    auto* map = layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP)) : nullptr;
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    EEL_MER mer;
    if (!map || !d || !d->root || EEL_GetObjectMer(d->root, &mer, map) != 0 || mer.x1 == EEL_MER_EMPTY) return;
    MPL_Rect m{mer.x1, mer.x2, mer.y1, mer.y2}, w{};
    if (MPL_XWORKtoWORK(&m, &w) != 0) return;
    MPL_SetCOMPloc(w.x1, w.y1, w.x2 - w.x1 + 1, w.y2 - w.y1 + 1, map);
    if (auto* extent = reinterpret_cast<MPL_Rect*>(ISL_GetProperty(layer, DOC_PROP_EXTENT))) MPL_GetMER(extent, map);
}

void GivePalette(OBJ_Object* layer, void* colours) {
    if (layer && colours)
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(static_cast<SEL_CLOR*>(colours))));
}

int32_t UnloadPage(std::vector<OBJ_Object*>& pages, intptr_t i) {
    if (i < 0 || size_t(i) >= pages.size() || !pages[size_t(i)]) return -1;
    OBJ_DestroyObjectTrace(pages[size_t(i)], VX_HERE);
    pages[size_t(i)] = nullptr;
    return 0;
}

void ReleasePages(std::vector<OBJ_Object*>& pages) {
    for (size_t i = 0; i < pages.size(); ++i) UnloadPage(pages, intptr_t(i));
    pages.clear();
}

} // namespace efl
