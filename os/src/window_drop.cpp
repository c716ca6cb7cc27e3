// Files dropped on a window: a drop block in global memory, posted as WM_DROPFILES.
// Layout, little-endian: offset of the names (32-bit), the drop point x and y (32-bit,
// client coordinates), a non-client flag and a wide-names flag (32-bit each), then the
// names, each ended by a zero (two bytes when wide), and one more zero after the last.
#include <cstring>

#include "os/gmem.h"
#include "os/text.h"
#include "window_internal.h"

namespace os::window {
namespace {

constexpr size_t kHeader = 20;

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The names of a drop block, each within the block; an unended last name is left out.
std::vector<std::string> Names(Handle drop) {
    std::vector<std::string> out;
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!gmem::Read(drop, &p, &n) || !p || n < kHeader) return out;
    size_t at = Get32(p);
    bool wide = Get32(p + 16) != 0;
    if (at < kHeader || at > n) return out;
    while (at < n) {
        if (wide) {
            std::u16string name;
            size_t i = at;
            while (i + 1 < n && (p[i] | p[i + 1])) {
                name.push_back(char16_t(p[i] | p[i + 1] << 8));
                i += 2;
            }
            if (i + 1 >= n || name.empty()) break;
            out.push_back(text::FromUtf16(text::GetACP(), name));
            at = i + 2;
        } else {
            const void* z = std::memchr(p + at, 0, n - at);
            if (!z) break;
            size_t len = size_t(static_cast<const uint8_t*>(z) - (p + at));
            if (!len) break;
            out.emplace_back(reinterpret_cast<const char*>(p + at), len);
            at += len + 1;
        }
    }
    return out;
}

bool Accepts(HWND h) {
    const detail::Extra* x = detail::ExtraOf(h);
    return x && (x->exStyle & WS_EX_ACCEPTFILES);
}

} // namespace

bool DragAcceptFiles(HWND window, bool accept) {
    detail::Extra* x = detail::ExtraOf(window);
    if (!x) return false;
    x->exStyle = accept ? x->exStyle | WS_EX_ACCEPTFILES : x->exStyle & ~WS_EX_ACCEPTFILES;
    return true;
}

uint32_t DragQueryFile(Handle drop, uint32_t index, char* buffer, uint32_t size) {
    std::vector<std::string> names = Names(drop);
    if (index == 0xFFFFFFFFu) return uint32_t(names.size());
    if (index >= names.size()) return 0;
    const std::string& name = names[index];
    if (!buffer) return uint32_t(name.size());
    if (size == 0) return 0;
    // A name longer than the buffer is cut and still ended.
    size_t len = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), len);
    buffer[len] = 0;
    return uint32_t(len);
}

bool DragQueryPoint(Handle drop, Point* out) {
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!out || !gmem::Read(drop, &p, &n) || !p || n < kHeader) return false;
    out->x = int32_t(Get32(p + 4));
    out->y = int32_t(Get32(p + 8));
    return Get32(p + 12) == 0;
}

void DragFinish(Handle drop) { gmem::GlobalFree(drop); }

namespace input {

bool DropFiles(int32_t x, int32_t y, const std::vector<std::string>& paths) {
    HWND target = WindowFromPoint(Point{x, y});
    while (target && !Accepts(target)) target = GetParent(target);
    if (!target) return false;
    std::vector<uint8_t> block(kHeader, 0);
    Point c{x, y};
    ScreenToClient(target, &c);
    Rect client;
    GetClientRect(target, &client);
    bool nc = c.x < 0 || c.y < 0 || c.x >= client.right || c.y >= client.bottom;
    uint32_t fields[5] = {uint32_t(kHeader), uint32_t(c.x), uint32_t(c.y), nc ? 1u : 0u, 0};
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) block[size_t(4 * i + b)] = uint8_t(fields[i] >> (8 * b));
    for (const std::string& path : paths) {
        std::string name = path.substr(0, path.find('\0'));
        if (name.empty()) continue;
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(0);
    }
    block.push_back(0);
    Handle drop = gmem::FromBytes(gmem::GMEM_MOVEABLE | gmem::GMEM_DDESHARE | gmem::GMEM_ZEROINIT, block.data(),
                                  block.size());
    if (!drop) return false;
    if (!PostMessage(target, WM_DROPFILES, drop, 0)) {
        gmem::GlobalFree(drop);
        return false;
    }
    return true;
}

} // namespace input

} // namespace os::window
