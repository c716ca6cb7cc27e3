// Image lists: icons of one size kept as copies and drawn by index.
#include <map>
#include <vector>

#include "ctl_internal.h"
#include "os/icon.h"
#include "os/never_destroyed.h"

namespace os::controls {
namespace {

struct List {
    int32_t cx = 16, cy = 16;
    std::vector<Handle> icons;
};
struct ImageListState {
    std::map<HIMAGELIST, List> lists;
    HIMAGELIST next = 1;
};
os::BuiltAtLoad<ImageListState> g_listsStore{};
ImageListState& g_lists = g_listsStore.value();

} // namespace

HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t, int32_t, int32_t) {
    if (cx <= 0 || cy <= 0 || cx > os::icon::kMaxSide || cy > os::icon::kMaxSide) return 0;
    const HIMAGELIST h = g_lists.next++;
    g_lists.lists[h] = List{cx, cy, {}};
    return h;
}

int32_t ImageList_AddIcon(HIMAGELIST list, Handle icon) {
    auto it = g_lists.lists.find(list);
    os::icon::Image image;
    if (it == g_lists.lists.end() || !os::icon::GetIconImage(icon, &image)) return -1;
    const Handle copy = os::icon::CreateIconFromImage(os::icon::Resized(image, it->second.cx, it->second.cy));
    if (!copy) return -1;
    it->second.icons.push_back(copy);
    return int32_t(it->second.icons.size()) - 1;
}

int32_t ImageList_GetImageCount(HIMAGELIST list) {
    auto it = g_lists.lists.find(list);
    return it == g_lists.lists.end() ? 0 : int32_t(it->second.icons.size());
}

bool ImageList_GetIconSize(HIMAGELIST list, int32_t* cx, int32_t* cy) {
    auto it = g_lists.lists.find(list);
    if (it == g_lists.lists.end()) return false;
    if (cx) *cx = it->second.cx;
    if (cy) *cy = it->second.cy;
    return true;
}

bool ImageList_Draw(HIMAGELIST list, int32_t index, os::gdi::HDC dc, int32_t x, int32_t y, uint32_t) {
    auto it = g_lists.lists.find(list);
    if (it == g_lists.lists.end() || index < 0 || size_t(index) >= it->second.icons.size()) return false;
    return os::icon::DrawIconEx(dc, x, y, it->second.icons[size_t(index)], it->second.cx, it->second.cy, 0, 0, 0x3);
}

bool ImageList_Destroy(HIMAGELIST list) {
    auto it = g_lists.lists.find(list);
    if (it == g_lists.lists.end()) return false;
    for (Handle i : it->second.icons) os::icon::DestroyIcon(i);
    g_lists.lists.erase(it);
    return true;
}

} // namespace os::controls
