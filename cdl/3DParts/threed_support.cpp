#include "threed_support.h"

#include <algorithm>
#include <cstring>

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace vx::cdl {

namespace ow = os::window;
namespace og = os::gmem;

namespace {
constexpr VXLPARAM kSolidMask = 0x4800000;

int32_t* RectOf(CFG_InitialWindowSettings* s, int32_t which) {
    switch (which) {
    case kPlaceModelExplorer: return s->modelExplorerRect;
    case kPlaceTransformation: return s->transformationRect;
    case kPlaceCrossSection: return s->crossSectionRect;
    case kPlaceMeasureTool: return s->measureTool3DRect;
    default: return nullptr;
    }
}

void OwnSize(HWND w, int32_t c[5], int32_t corner, bool fixed) {
    ow::Rect r;
    ow::GetWindowRect(w, &r);
    c[0] = r.right - r.left;
    c[1] = fixed ? c[0] : -1;
    c[2] = r.bottom - r.top;
    c[3] = fixed ? c[2] : -1;
    c[4] = corner;
}
} // namespace

bool IsSolidModelPage(OBJ_Object* page) {
    if (!page || (ISL_GetProperty(page, DOC_PROP_FORMAT) & kSolidMask) != kSolidMask) return false;
    const auto* s = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    return !s || s->nativeAcisRender == 0;
}

bool In3DView(OBJ_Object* docwin, OBJ_Object* page) {
    return docwin && page && ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_MODE) == 1;
}

int32_t ObjectId(OBJ_Object* object) { return object ? int32_t(OBJ_GetObjectIDTrace(object, __FILE__, __LINE__)) : 0; }

OBJ_Object* PageOfDocwin(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE)) : nullptr;
}

void RestorePlacement(HWND window, int32_t which, int32_t corner) {
    auto* s = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    int32_t rect[4] = {};
    if (s)
        if (const int32_t* stored = RectOf(s, which)) std::memcpy(rect, stored, sizeof rect);
    int32_t c[5];
    OwnSize(window, c, corner, false);
    ISL_CheckWinCoords(rect, c);
    ow::SetWindowPos(window, 0, rect[0], rect[2], rect[1] - rect[0], rect[3] - rect[2],
                     ow::SWP_NOZORDER | ow::SWP_NOACTIVATE | ow::SWP_NOREDRAW);
}

void KeepPlacement(HWND window, int32_t which) {
    ow::Rect r;
    if (!ow::GetWindowRect(window, &r)) return;
    int32_t rect[4] = {r.left, r.right, r.top, r.bottom};
    int32_t c[5];
    OwnSize(window, c, 9, true);
    ISL_CheckWinCoords(rect, c);
    auto* s = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    if (!s || !RectOf(s, which) || std::memcmp(rect, RectOf(s, which), sizeof rect) == 0) return;
    CFG_InitialWindowSettings copy = *s;
    std::memcpy(RectOf(&copy, which), rect, sizeof rect);
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
}

std::vector<int32_t> WordsOf(const uint8_t* data, size_t size) {
    std::vector<int32_t> w(data ? size / 4 : 0);
    if (!w.empty()) std::memcpy(w.data(), data, w.size() * 4);
    return w;
}

std::vector<int32_t> BlockWords(og::HGLOBAL block) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!block || !og::Read(block, &data, &size)) return {};
    return WordsOf(data, size);
}

std::optional<std::vector<int32_t>> ParseIdList(const uint8_t* data, size_t size) {
    const std::vector<int32_t> w = WordsOf(data, size);
    if (w.empty() || w[0] < 0 || size_t(w[0]) > w.size() - 1) return std::nullopt;
    return std::vector<int32_t>(w.begin() + 1, w.begin() + 1 + w[0]);
}

std::optional<std::vector<int32_t>> BlockIdList(og::HGLOBAL block) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!block || !og::Read(block, &data, &size)) return std::nullopt;
    return ParseIdList(data, size);
}

std::string BlockName(og::HGLOBAL block) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!block || !og::Read(block, &data, &size) || !data) return {};
    const auto* text = reinterpret_cast<const char*>(data);
    return std::string(text, strnlen(text, size));
}

og::HGLOBAL NewIdList(const std::vector<int32_t>& ids) {
    std::vector<int32_t> w;
    w.reserve(ids.size() + 1);
    w.push_back(int32_t(ids.size()));
    w.insert(w.end(), ids.begin(), ids.end());
    return og::FromBytes(og::GHND, w.data(), w.size() * 4);
}

void FreeBlock(og::HGLOBAL block) {
    if (block) og::GlobalFree(block);
}

} // namespace vx::cdl
