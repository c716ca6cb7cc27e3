// Windows shown in another process's window: a local window of this process stands in for a
// published window of another, and after every paint of it or of one of its children the
// whole picture goes into a section named for the other window, whose owner copies it onto
// that window's surface as the message announcing it arrives. Both ends are this user's
// (the section is 0600 in the user's runtime folder, the packets carry their credentials).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "ipc_mirror.h"
#include "os/gdi.h"
#include "os/ipc.h"
#include "os/never_destroyed.h"
#include "os/shm.h"

namespace os::ipc {
namespace mirrors {
namespace {

constexpr const char* kClientSize = "os:ClientSize";
constexpr const char* kMirrored = "os:MirrorChanged";
constexpr uint32_t kMagic = 0x524D5856u;  // "VXMR"
constexpr size_t kHead = 16;              // magic, width, height, serial; then BGRX rows
constexpr int32_t kMaxSide = 16384;

struct Pair {
    HWND remote = 0;
    shm::Section section;
    int32_t width = 0, height = 0;
    uint32_t serial = 0;
};

struct State {
    std::map<window::HWND, Pair> mirrors;  // local stand-in -> the window it shows in
    window::PaintHook chained = nullptr;
    bool hooked = false;
};
os::BuiltAtLoad<State> gStore{};
State& g = gStore.value();

std::string SectionName(HWND remote) {
    char name[40];
    snprintf(name, sizeof name, "VexilorMirror:%08X", unsigned(remote));
    return name;
}

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The window's surface and its visible children's, each at its place, into BGRX rows.
void Compose(window::HWND w, int32_t ox, int32_t oy, int32_t width, int32_t height, uint8_t* rows) {
    gdi::SurfaceView v;
    if (gdi::GetWindowSurface(w, &v) && v.pixels)
        for (int32_t y = 0; y < v.height; ++y) {
            if (oy + y < 0 || oy + y >= height) continue;
            for (int32_t x = 0; x < v.width; ++x)
                if (ox + x >= 0 && ox + x < width) {
                    uint8_t* to = rows + (size_t(oy + y) * width + (ox + x)) * 4;
                    uint8_t rgb[3];
                    gdi::SurfaceRgb(v, x, y, rgb);
                    to[0] = rgb[2], to[1] = rgb[1], to[2] = rgb[0];
                }
        }
    window::Point base{0, 0};
    window::ClientToScreen(w, &base);
    for (window::HWND c = window::GetFirstChild(w); c; c = window::GetNextSibling(c)) {
        if (!window::IsWindowVisible(c)) continue;
        window::Point at{0, 0};
        window::ClientToScreen(c, &at);
        Compose(c, ox + at.x - base.x, oy + at.y - base.y, width, height, rows);
    }
}

window::HWND Root(window::HWND w) {
    for (window::HWND p = window::GetParent(w); p; p = window::GetParent(w)) w = p;
    return w;
}

void Push(window::HWND local, Pair& pair) {
    window::Rect r{};
    window::GetClientRect(local, &r);
    const int32_t width = std::min(r.right - r.left, kMaxSide), height = std::min(r.bottom - r.top, kMaxSide);
    if (width <= 0 || height <= 0) return;
    if (!pair.section.data || width != pair.width || height != pair.height) {
        shm::Close(&pair.section);
        const std::string name = SectionName(pair.remote);
        shm::Remove(name);
        if (!shm::Create(name, kHead + size_t(width) * height * 4, &pair.section)) return;
        pair.width = width, pair.height = height;
    }
    auto* p = static_cast<uint8_t*>(pair.section.data);
    std::vector<uint8_t> rows(size_t(width) * height * 4, 0xFF);
    Compose(local, 0, 0, width, height, rows.data());
    memcpy(p + kHead, rows.data(), rows.size());
    Put32(p, kMagic), Put32(p + 4, uint32_t(width)), Put32(p + 8, uint32_t(height)), Put32(p + 12, ++pair.serial);
    SendNotifyMessage(pair.remote, RegisterWindowMessage(kMirrored), uintptr_t(width), intptr_t(height));
}

void Painted(window::HWND w) {
    if (g.chained) g.chained(w);
    auto it = g.mirrors.find(Root(w));
    if (it != g.mirrors.end()) Push(it->first, it->second);
}

} // namespace
} // namespace mirrors

using mirrors::Get32;
using mirrors::kClientSize;
using mirrors::kHead;
using mirrors::kMaxSide;
using mirrors::kMirrored;
using mirrors::Painted;
using mirrors::Pair;
using mirrors::SectionName;

bool Mirror(window::HWND local, HWND remote) {
    if (!window::IsWindow(local) || !IsWindow(remote) || LocalOf(remote)) return false;
    if (!mirrors::g.hooked) {
        mirrors::g.chained = window::GetPaintHook();
        window::SetPaintHook(Painted);
        mirrors::g.hooked = true;
    }
    Pair& pair = mirrors::g.mirrors[local];
    pair.remote = remote;
    return true;
}

void Unmirror(window::HWND local) {
    auto it = mirrors::g.mirrors.find(local);
    if (it == mirrors::g.mirrors.end()) return;
    shm::Close(&it->second.section);
    shm::Remove(SectionName(it->second.remote));
    mirrors::g.mirrors.erase(it);
}

bool RemoteClientSize(HWND remote, int32_t* width, int32_t* height) {
    const intptr_t size = SendMessage(remote, RegisterWindowMessage(kClientSize), 0, 0);
    const int32_t w = int32_t(size & 0xFFFF), h = int32_t(size >> 16 & 0xFFFF);
    if (w <= 0 || h <= 0) return false;
    *width = w, *height = h;
    return true;
}

bool PutMirroredPicture(window::HWND local, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size < kHead || Get32(p) != mirrors::kMagic) return false;
    const uint32_t width = Get32(p + 4), height = Get32(p + 8);
    if (width == 0 || height == 0 || width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide) ||
        size - kHead < size_t(width) * height * 4)
        return false;
    gdi::SurfaceView v;
    if (!gdi::GetWindowSurface(local, &v) || !v.pixels || (v.bits != 32 && v.bits != 24)) return false;
    // Within both sizes: a window that changed size since shows what fits.
    const int32_t w = std::min(int32_t(width), v.width), h = std::min(int32_t(height), v.height);
    const uint32_t step = v.bits / 8;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* from = p + kHead + size_t(y) * width * 4;
        uint8_t* to = v.pixels + size_t(y) * v.rowBytes;
        for (int32_t x = 0; x < w; ++x) memcpy(to + size_t(x) * step, from + size_t(x) * 4, 3);
    }
    return true;
}

namespace detail {

bool ServeBuiltIn(const std::string& name, window::HWND local, uint64_t, int64_t, intptr_t* answer) {
    if (name == kClientSize) {
        window::Rect r{};
        window::GetClientRect(local, &r);
        *answer = intptr_t(std::min(r.right - r.left, 0xFFFF) & 0xFFFF) | intptr_t(std::min(r.bottom - r.top, 0xFFFF) & 0xFFFF) << 16;
        return true;
    }
    if (name != kMirrored) return false;
    // The owner's end: the picture onto the window's surface.
    *answer = 0;
    shm::Section s;
    const HWND shared = SharedOf(local);
    if (!shared || !shm::Open(SectionName(shared), &s)) return true;
    if (PutMirroredPicture(local, s.data, s.size)) window::InvalidateRect(local, nullptr, false);
    shm::Close(&s);
    return true;
}

} // namespace detail
} // namespace os::ipc
